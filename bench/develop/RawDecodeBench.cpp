// Decoding a 24-megapixel (6,000 x 4,000) compressed NEF-layout stream to raw
// samples through the NEF source and the Nikon decompressor, single-threaded,
// from memory; and a Canon-coded CRW of the same size through the CRW source.
// The peer is dcraw -D -4 (undemosaiced 16-bit samples) on files it reads:
// the same CRW (its own Huffman decoding of the same amount of data) and the
// mosaic as an uncompressed DNG. dcraw's figures include reading the file
// and writing its output to /dev/null.
#include <stdint.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "../../tests/develop/raw/CameraRawTestSupport.h"
#include "../../tests/metadata/MakerNoteTestSupport.h"
#include "BenchSupport.h"
#include "DevelopBenchSupport.h"
#include "OvkRawSourceCamera.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::TimeCommand;
using camera_raw_test::Bytes;

namespace {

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
// (0 on failure). The best of three runs goes to *seconds.
template <class Source> uint64_t ReadAll(const Bytes& file, double* seconds)
{
    uint64_t sum = 0;
    *seconds = 1e30;
    for (int run = 0; run < 3; ++run) {
        camera_raw_test::FileStream stream(file);
        Source source;
        const double start = Now();
        int w = 0, h = 0;
        if (source.Open(stream.Get(), &w, &h, nullptr, nullptr, nullptr) != kOvkOk || w != kWidth || h != kHeight)
            return 0;
        sum = 0;
        for (int y = 0; y < h; ++y) {
            const uint16_t* row = source.ReadRow();
            if (row == nullptr)
                return 0;
            for (int x = 0; x < w; ++x)
                sum += row[x];
        }
        const double elapsed = Now() - start;
        if (elapsed < *seconds)
            *seconds = elapsed;
    }
    return sum;
}

}  // namespace

int main()
{
    printf("raw decoding benchmark: %d x %d samples (%.1f megapixels), single-threaded\n", kWidth, kHeight,
           kWidth * double(kHeight) / 1.0e6);
    const std::vector<int> nikon = Mosaic(4096);
    const Bytes nef = NefFile(camera_raw_test::EncodeNikon(nikon, kWidth, kHeight));
    uint64_t expected = 0;
    for (int v : nikon)
        expected += static_cast<uint64_t>(v) * 4;
    double oursNef = 0.0;
    if (ReadAll<OvkRawSourceNef>(nef, &oursNef) != expected)
        Fail("the NEF stream does not decode to its samples");

    const std::vector<int> canon = camera_raw_test::CanonValues(kWidth, kHeight, 5);
    const Bytes canonCoded = camera_raw_test::EncodeCanon(canon, kWidth, kHeight, 0);
    if (canonCoded.empty())
        Fail("encoding the Canon stream");
    const Bytes crw = CrwFile(canonCoded);
    uint64_t canonSum = 0;
    for (int v : canon)
        canonSum += static_cast<uint64_t>(v) * 4;
    double oursCrw = 0.0;
    if (ReadAll<OvkRawSourceCrw>(crw, &oursCrw) != canonSum)
        Fail("the CRW stream does not decode to its samples");

    printf("%-28s %9.3f s  (%.1f megapixels per second, %.1f MB coded)\n", "ours, NEF compressed", oursNef,
           kWidth * double(kHeight) / 1.0e6 / oursNef, nef.size() / 1.0e6);
    printf("%-28s %9.3f s  (%.1f MB coded)\n", "ours, CRW", oursCrw, crw.size() / 1.0e6);
    if (!corvane_test::HostToolAvailable("dcraw")) {
        printf("dcraw missing: our figures only\n");
        return 0;
    }
    corvane_test::TempFolder folder;
    const std::string crwPath = folder.File("mosaic.crw");
    if (!corvane_test::WriteWholeFile(crwPath, crw))
        Fail("writing the CRW");
    std::vector<uint16_t> mosaic(nikon.size());
    for (size_t i = 0; i < nikon.size(); ++i)
        mosaic[i] = static_cast<uint16_t>(nikon[i]);
    const std::string dngPath = folder.File("mosaic.dng");
    bench::WriteDng(mosaic.data(), kWidth, kHeight, dngPath);
    const double peerCrw = TimeCommand("dcraw -D -4 -c '" + corvane_test::UnixPath(crwPath) + "'");
    const double peerDng = TimeCommand("dcraw -D -4 -c '" + corvane_test::UnixPath(dngPath) + "'");
    if (peerCrw <= 0.0 || peerDng <= 0.0)
        Fail("dcraw -D -4 on the files");
    printf("%-28s %9.3f s\n", "dcraw -D -4, CRW", peerCrw);
    printf("%-28s %9.3f s\n", "dcraw -D -4, DNG", peerDng);
    printf("ours NEF / dcraw CRW: %.2f; ours CRW / dcraw CRW: %.2f; ours NEF / dcraw DNG: %.2f\n", oursNef / peerCrw,
           oursCrw / peerCrw, oursNef / peerDng);
    const bool reached = oursNef <= peerCrw;
    printf("goal (NEF decoding no slower than dcraw -D -4 on a compressed file it reads): %s\n",
           reached ? "met" : "missed");
    return 0;
}
