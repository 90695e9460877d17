// Encoding a 24-megapixel picture (6000 x 4000, quality 90, 4:2:0; the first
// two arguments change the size) from a 24-bit DIB into memory, side by
// side with cjpeg on the same pixels in the same run:
//   standard tables   against cjpeg (its default Huffman tables),
//   optimal tables    against cjpeg -optimize,
//   progressive       against cjpeg -progressive (both with optimal tables).
// cjpeg reads the PPM and writes to /dev/null; its times are taken inside
// the shell around each run (best of several), ours around each encoding
// (best of several). Before any timing each of our files is decoded by
// djpeg and compared with the source, so a fast wrong path cannot pass.
// A third and fourth argument (a mode's name and a count) only repeat that
// mode's encoding, for a profiler, and print the best time.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include <windows.h>

#include "OvkBHJImageReader.h"
#include "OvkBHJPEGEncoder.h"
#include "OvkZStorage.h"

#include "BenchSupport.h"
#include "JpegBenchSupport.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;

namespace {

const int kRuns = 5;

struct Mode {
    const char* name;
    int scanMode;
    bool standard;
    const char* cjpeg;  // options of the peer
};

const Mode kModes[] = {
    {"standard", kOvkBHJScanSequential, true, ""},
    {"optimal", kOvkBHJScanSequential, false, "-optimize"},
    {"progressive", kOvkBHJScanSuccessive, false, "-progressive"},
};

// One encoding into memory; the seconds it took, the bytes in *out.
double Encode(const BITMAPINFOHEADER& header, const std::vector<uint8_t>& bits, const Mode& m,
              std::vector<uint8_t>* out)
{
    // The memory is reserved (and its pages touched) before the clock
    // starts, as cjpeg's /dev/null costs it nothing: one byte written takes
    // the whole initial size, which the storage zero-fills, and is taken
    // back.
    OvkZStorageMemoryWrite memory;
    memory.SetInitialSize(static_cast<int>(bits.size() / 4));
    const uint8_t zero = 0;
    int one = 1;
    if (memory.Write(&zero, &one) != kOvkOk || memory.SetLength(0) != kOvkOk || memory.SeekTo(0, kOvkSeekStart) != kOvkOk)
        Fail("memory");
    const double start = Now();
    OvkBHJDIBReader source(&header, bits.data());
    OvkBHJpegWriteStorage writer(&source);
    OvkBHJQuantTables q;
    if (!writer.Open(&memory) || !q.Init(90) ||
        !writer.EncodeWithApp(q, m.scanMode, true, 0, kOvkBHJSamplingSource, nullptr, nullptr, true, m.standard))
        Fail("encode");
    writer.Close();
    const double seconds = Now() - start;
    if (out)
        out->assign(memory.GetData(), memory.GetData() + memory.GetLength());
    return seconds;
}

bool ReadPpm(const std::string& path, int32_t w, int32_t h, std::vector<uint8_t>* rgb)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes))
        return false;
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    if (bytes.size() != header.size() + static_cast<size_t>(w) * h * 3)
        return false;
    rgb->assign(bytes.begin() + header.size(), bytes.end());
    return true;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * log10(255.0 * 255.0 / (sum / a.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    const int32_t w = argc > 1 ? atoi(argv[1]) : 6000;
    const int32_t h = argc > 2 ? atoi(argv[2]) : 4000;
    corvane_test::TempFolder folder;
    const std::string unixFolder = corvane_test::UnixPath(folder.Path());
    printf("picture %d x %d, quality 90, 4:2:0\n", w, h);
    const std::vector<uint8_t> rgb = bench::MakePhoto(w, h);
    if (!bench::WritePpm(folder.File("photo.ppm"), w, h, rgb))
        Fail("ppm");
    // The same pixels as a top-down 24-bit DIB.
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = w;
    header.biHeight = -h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 2835;
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> bits(stride * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                bits[y * stride + x * 3 + c] = rgb[(static_cast<size_t>(y) * w + x) * 3 + 2 - c];

    if (argc > 4) {
        double best = 1e9;
        for (const Mode& m : kModes)
            if (strcmp(m.name, argv[3]) == 0)
                for (int r = atoi(argv[4]); r > 0; --r) {
                    const double t = Encode(header, bits, m, nullptr);
                    best = t < best ? t : best;
                }
        printf("%s: best %.3f s\n", argv[3], best);
        return 0;
    }

    struct Result {
        double ours = 1e9;
        double peer = 0;
        size_t ourBytes = 0;
        size_t peerBytes = 0;
        double ourPsnr = 0;
        double peerPsnr = 0;
    } results[3];

    // Check first: each of our files decoded by djpeg against the source,
    // beside cjpeg's file of the same mode.
    std::string script;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> jpeg;
        Encode(header, bits, kModes[i], &jpeg);
        results[i].ourBytes = jpeg.size();
        const std::string n = kModes[i].name;
        if (!corvane_test::WriteWholeFile(folder.File("ours-" + n + ".jpg"), jpeg))
            Fail("write");
        script += "cjpeg -quality 90 " + std::string(kModes[i].cjpeg) + " -outfile peer-" + n +
                  ".jpg photo.ppm && djpeg -outfile ours-" + n + ".ppm ours-" + n + ".jpg && djpeg -outfile peer-" + n +
                  ".ppm peer-" + n + ".jpg && ";
    }
    std::string output;
    if (corvane_test::RunHostCommand("cd '" + unixFolder + "' && " + script + "true", &output) != 0)
        Fail(("cjpeg/djpeg: " + output).c_str());
    for (int i = 0; i < 3; ++i) {
        const std::string n = kModes[i].name;
        std::vector<uint8_t> ours, peer, peerJpeg;
        if (!ReadPpm(folder.File("ours-" + n + ".ppm"), w, h, &ours) ||
            !ReadPpm(folder.File("peer-" + n + ".ppm"), w, h, &peer) ||
            !corvane_test::ReadWholeFile(folder.File("peer-" + n + ".jpg"), &peerJpeg))
            Fail("decoded pictures");
        results[i].ourPsnr = Psnr(ours, rgb);
        results[i].peerPsnr = Psnr(peer, rgb);
        results[i].peerBytes = peerJpeg.size();
        printf("  check %-12s: djpeg of our file %.2f dB against the source, of cjpeg's %.2f dB\n", n.c_str(),
               results[i].ourPsnr, results[i].peerPsnr);
        if (results[i].ourPsnr < results[i].peerPsnr - 1.5)
            Fail("our file decodes far from the source");
    }

    // Timing: ours, then cjpeg in one shell loop.
    for (int i = 0; i < 3; ++i)
        for (int r = 0; r < kRuns; ++r) {
            const double t = Encode(header, bits, kModes[i], nullptr);
            results[i].ours = t < results[i].ours ? t : results[i].ours;
        }
    std::string loop;
    for (int i = 0; i < 3; ++i)
        loop += "best=0; for r in 1 2 3 4 5; do s=$(date +%s%N); cjpeg -quality 90 " + std::string(kModes[i].cjpeg) +
                " -outfile /dev/null photo.ppm; e=$(date +%s%N); t=$((e-s)); "
                "if [ $best = 0 ] || [ $t -lt $best ]; then best=$t; fi; done; echo " +
                kModes[i].name + " $best; ";
    if (corvane_test::RunHostCommand("cd '" + unixFolder + "' && " + loop, &output) != 0)
        Fail(("cjpeg timing: " + output).c_str());
    for (int i = 0; i < 3; ++i) {
        const size_t at = output.find(std::string(kModes[i].name) + " ");
        if (at == std::string::npos)
            Fail("cjpeg timing output");
        results[i].peer = atof(output.c_str() + at + strlen(kModes[i].name) + 1) / 1e9;
    }

    printf("\n%-12s %9s %9s %8s %12s %12s %8s %9s %9s\n", "mode", "ours s", "cjpeg s", "ratio", "ours bytes",
           "cjpeg bytes", "size", "ours dB", "cjpeg dB");
    for (int i = 0; i < 3; ++i) {
        const Result& r = results[i];
        printf("%-12s %9.3f %9.3f %8.2f %12zu %12zu %8.3f %9.2f %9.2f\n", kModes[i].name, r.ours, r.peer,
               r.ours / r.peer, r.ourBytes, r.peerBytes, static_cast<double>(r.ourBytes) / r.peerBytes, r.ourPsnr,
               r.peerPsnr);
    }
    const double mp = static_cast<double>(w) * h / 1e6;
    printf("\nours: %.1f Mpix/s standard, %.1f optimal, %.1f progressive\n", mp / results[0].ours, mp / results[1].ours,
           mp / results[2].ours);
    printf("goal: standard within 1.3x of cjpeg: %s; optimal and progressive no slower than cjpeg's: %s, %s; "
           "sizes within 2%%: %s\n",
           results[0].ours <= 1.3 * results[0].peer ? "met" : "NOT met",
           results[1].ours <= results[1].peer ? "met" : "NOT met",
           results[2].ours <= results[2].peer ? "met" : "NOT met",
           (results[0].ourBytes <= results[0].peerBytes * 1.02 && results[0].ourBytes >= results[0].peerBytes * 0.98 &&
            results[1].ourBytes <= results[1].peerBytes * 1.02 && results[1].ourBytes >= results[1].peerBytes * 0.98)
               ? "met"
               : "NOT met");
    return 0;
}
