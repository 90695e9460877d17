// Decoding a 24-megapixel (6,000 x 4,000) compressed NEF-layout stream to raw
// samples through the NEF source and the Nikon decompressor, single-threaded,
// from memory; and a Canon-coded CRW of the same size through the CRW source.
// The peer is dcraw -D -4 (undemosaiced 16-bit samples) on files it reads:
// the same CRW (its own Huffman decoding of the same amount of data) and the
// mosaic as an uncompressed DNG. dcraw's figures include reading the file
// and writing its output to a file, which is checked after each run (its
// size and mean sample against the samples coded). Ours and the peers run
// in turn (at least five rounds); medians, ranges, ratios and the load are
// printed.
#include <stdint.h>
#include <stdio.h>

#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "../../tests/develop/raw/CameraRawTestSupport.h"
#include "../../tests/metadata/MakerNoteTestSupport.h"
#include "BenchPeer.h"
#include "BenchSupport.h"
#include "DevelopBenchSupport.h"
#include "OvkRawSourceCamera.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::TimeCommand;
using camera_raw_test::Bytes;

namespace {
namespace raw_decode_bench {

const int kWidth = 6000;
const int kHeight = 4000;

// A mosaic with smooth areas and noise, so that the codes have the lengths
// of a real picture.
std::vector<int> Mosaic(int maximum)
{
    std::mt19937 random(42);
    std::vector<int> v(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int base = (x * 3 + y * 2) % (maximum / 2) + maximum / 8;
            v[static_cast<size_t>(y) * kWidth + x] = base + static_cast<int>(random() % 24);
        }
    }
    return v;
}

Bytes NefFile(const Bytes& coded)
{
    metadata_test::TiffBytes t(false);
    camera_raw_test::RawTiffPlan plan;
    plan.data = coded;
    plan.subIfd = {t.Long(256, {kWidth}),
                   t.Long(257, {kHeight}),
                   t.Short(258, {12}),
                   t.Short(259, {34713}),
                   t.Short(277, {1}),
                   t.Long(278, {kHeight}),
                   t.Long(273, {camera_raw_test::kDataOffset}),
                   t.Long(279, {static_cast<uint32_t>(coded.size())})};
    plan.withNote = true;
    plan.note = {t.Bytes(0x0001, 7, {'0', '2', '0', '0'})};
    return camera_raw_test::BuildRawTiff(plan);
}

Bytes CrwFile(const Bytes& coded)
{
    using namespace maker_note_test;
    Bytes raw(514, 0);
    raw.insert(raw.end(), coded.begin(), coded.end());
    raw.resize(raw.size() + 64, 0);
    Bytes makeModel = {'C', 'a', 'n', 'o', 'n', 0, 'C', 'a', 'n', 'o', 'n', ' ', 'E', 'O', 'S', ' ', 'D', '3', '0', 0};
    Bytes size(12, 0);
    OvkZByteOrder::PutUInt16(&size[2], kWidth, false);
    OvkZByteOrder::PutUInt16(&size[4], kHeight, false);
    Bytes table(16, 0);
    OvkZByteOrder::PutUInt32(&table[8], 514, false);
    return CiffFile(
        false, {Value(0x2005, raw),
                Heap(0x300A, {Value(0x080A, makeModel), Heap(0x300B, {Value(0x1031, size), Value(0x1835, table)})})});
}

// Opens the source on the file and reads every row; the sum of the samples
// (0 on failure). The run's seconds go to *seconds.
template <class Source> uint64_t ReadAll(const Bytes& file, double* seconds)
{
    camera_raw_test::FileStream stream(file);
    Source source;
    const double start = Now();
    int w = 0, h = 0;
    if (source.Open(stream.Get(), &w, &h, nullptr, nullptr, nullptr) != kOvkOk || w != kWidth || h != kHeight)
        return 0;
    uint64_t sum = 0;
    for (int y = 0; y < h; ++y) {
        const uint16_t* row = source.ReadRow();
        if (row == nullptr)
            return 0;
        for (int x = 0; x < w; ++x)
            sum += row[x];
    }
    *seconds = Now() - start;
    return sum;
}

// Whether a 16-bit PGM holds about the picture: at least nine tenths of its
// samples, with a mean within 2 % of the given one.
bool PgmLike(const std::string& path, double mean)
{
    std::vector<uint8_t> b;
    if (!corvane_test::ReadWholeFile(path, &b))
        return false;
    int w = 0, h = 0, maximum = 0, header = 0;
    if (sscanf(reinterpret_cast<const char*>(b.data()), "P5 %d %d %d%n", &w, &h, &maximum, &header) != 3 ||
        maximum < 256 || static_cast<size_t>(w) * h * 2 + header + 1 > b.size())
        return false;
    if (static_cast<double>(w) * h < 0.9 * kWidth * kHeight)
        return false;
    const uint8_t* p = b.data() + header + 1;
    double sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        sum += p[2 * i] * 256 + p[2 * i + 1];
    const double theirs = sum / (static_cast<double>(w) * h);
    return theirs > mean * 0.98 && theirs < mean * 1.02;
}

}  // namespace raw_decode_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace raw_decode_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    printf("raw decoding benchmark: %d x %d samples (%.1f megapixels), single-threaded\n", kWidth, kHeight,
           kWidth * double(kHeight) / 1.0e6);
    const std::vector<int> nikon = Mosaic(4096);
    const Bytes nef = NefFile(camera_raw_test::EncodeNikon(nikon, kWidth, kHeight));
    uint64_t expected = 0;
    for (int v : nikon)
        expected += static_cast<uint64_t>(v) * 4;
    const auto ours = [&nef, expected]() {
        double seconds = -1;
        if (ReadAll<OvkRawSourceNef>(nef, &seconds) != expected)
            Fail("the NEF stream does not decode to its samples");
        return seconds;
    };

    const std::vector<int> canon = camera_raw_test::CanonValues(kWidth, kHeight, 5);
    const Bytes canonCoded = camera_raw_test::EncodeCanon(canon, kWidth, kHeight, 0);
    if (canonCoded.empty())
        Fail("encoding the Canon stream");
    const Bytes crw = CrwFile(canonCoded);
    uint64_t canonSum = 0;
    for (int v : canon)
        canonSum += static_cast<uint64_t>(v) * 4;
    const auto oursCrw = [&crw, canonSum]() {
        double seconds = -1;
        if (ReadAll<OvkRawSourceCrw>(crw, &seconds) != canonSum)
            Fail("the CRW stream does not decode to its samples");
        return seconds;
    };
    if (!bench::ToolAvailable("dcraw"))
        Fail("dcraw missing");
    corvane_test::TempFolder folder;
    const std::string crwPath = folder.File("mosaic.crw");
    if (!corvane_test::WriteWholeFile(crwPath, crw))
        Fail("writing the CRW");
    std::vector<uint16_t> mosaic(nikon.size());
    for (size_t i = 0; i < nikon.size(); ++i)
        mosaic[i] = static_cast<uint16_t>(nikon[i]);
    const std::string dngPath = folder.File("mosaic.dng");
    bench::WriteDng(mosaic.data(), kWidth, kHeight, dngPath);
    const double samples = static_cast<double>(kWidth) * kHeight;
    const auto dcraw = [&](const std::string& path, double mean) {
        return [&, path, mean]() {
            const std::string out = folder.File("dcraw.pgm");
            (void)DeleteFileA(out.c_str());
            const double seconds = TimeCommand("{ dcraw -D -4 -c '" + corvane_test::UnixPath(path) + "' > '" +
                                                   corvane_test::UnixPath(out) + "'; }",
                                               1);
            if (seconds <= 0 || !PgmLike(out, mean))
                Fail(("dcraw -D -4 on " + path).c_str());
            return seconds;
        };
    };
    const std::vector<bench::Comparison> c = bench::AlternateWithPeers(
        ours, {dcraw(crwPath, canonSum / 4 / samples), dcraw(dngPath, expected / 4 / samples), oursCrw});
    bench::Comparison crwAgainstDcraw;
    crwAgainstDcraw.ours = c[2].peer;
    crwAgainstDcraw.peer = c[0].peer;
    printf("NEF coded %.1f MB, CRW %.1f MB; ours NEF %.1f megapixels per second\n", nef.size() / 1.0e6,
           crw.size() / 1.0e6, samples / 1.0e6 / c[0].ours.Median());
    bench::Report("NEF compressed, ours; dcraw on the CRW (a compressed file it reads)", "ours", "dcraw -D -4, CRW",
                  c[0], 1.0);
    bench::Report("NEF compressed, ours; dcraw on the mosaic as a DNG", "ours", "dcraw -D -4, DNG", c[1], 0);
    bench::Report("CRW, both", "ours", "dcraw -D -4, CRW", crwAgainstDcraw, 0);
    return 0;
}
