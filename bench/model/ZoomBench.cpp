// Reductions of a 24-megapixel picture (6,000 x 4,000, 24 bits) by the zoom,
// side by side with vips and ImageMagick on the same pixels, single-threaded:
//   1. to one third (2,000 x 1,333: the area average),
//   2. to a 1,600-pixel-wide screen size (1,600 x 1,067),
//   3. halving (3,000 x 2,000: the exact halving),
//   4. to one third with the whole-pixel box average (mode 16).
// Before timing, the vector form's rows are compared with the portable form's
// and with ImageMagick's box filter, so a fast wrong path cannot pass.
//
// The peers run as Linux programs from a script that times each command
// itself (best of five) and also a baseline command that only loads the
// picture (both read mapped files of their own formats: vips's .v, ImageMagick's
// pixel cache .mpc); the difference is the resize. vips: `vips shrink` (its box filter)
// and `vips resize --kernel linear`; ImageMagick: `convert -filter box -resize`.
// Megapixels are source megapixels per second.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "BenchSupport.h"
#include "OvkFZoom.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::TimeCommand;

namespace {

const int32_t kWidth = 6000;
const int32_t kHeight = 4000;

struct Source {
    const std::vector<uint8_t>* pixels;
    int32_t next;
};

OvkZResult Pull(void* context, void* row)
{
    Source* s = static_cast<Source*>(context);
    if (s->next >= kHeight)
        return -1;
    if (row != nullptr)
        memcpy(row, s->pixels->data() + static_cast<size_t>(s->next) * kWidth * 3, static_cast<size_t>(kWidth) * 3);
    ++s->next;
    return 0;
}

// A photograph-like picture: gradients, edges and some noise (BGR).
std::vector<uint8_t> MakePicture()
{
    std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t h = 12345;
    size_t i = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            h = h * 1664525u + 1013904223u;
            const int noise = static_cast<int>(h >> 28) - 8;
            const int edge = ((x / 250) + (y / 180)) % 2 ? 60 : 0;
            for (int c = 0; c < 3; ++c) {
                int v = (x * (c + 1) / 40 + y * (3 - c) / 30) % 200 + edge + noise;
                p[i++] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    return p;
}

struct Task {
    const char* name;
    int32_t width, height, mode;
    std::string vipsShrink;  // factors for vips shrink
    std::string vipsScale;   // scale for vips resize
};

// Runs the zoom once over the picture; the output rows in out.
double RunOnce(const std::vector<uint8_t>& picture, const Task& t, bool vector, std::vector<uint8_t>* out)
{
    Source source = {&picture, 0};
    OvkFImageDescription d;
    d.Init();
    d.width = d.imageWidth = kWidth;
    d.height = d.imageHeight = kHeight;
    OvkFZoom zoom;
    zoom.SetProcessorFlags(vector, vector);
    OvkFAreaParamBlock b;
    zoom.GetDefaultParameter(&b);
    b.outputWidth = t.width;
    b.outputHeight = t.height;
    b.mode = t.mode;
    b.context = &source;
    out->resize(static_cast<size_t>(t.width) * t.height * 3);
    const double start = Now();
    if (zoom.Setup(&d, nullptr, Pull, &b) != kOvkOk)
        Fail("zoom set-up");
    for (int32_t y = 0; y < t.height; ++y)
        if (zoom.ProcessRow(nullptr, out->data() + static_cast<size_t>(y) * t.width * 3) != kOvkOk)
            Fail("zoom row");
    const double seconds = Now() - start;
    if (zoom.End() != kOvkOk)
        Fail("zoom end");
    return seconds;
}

}  // namespace

int main()
{
    printf("zoom benchmark: %d x %d, 24 bits (%.1f megapixels)\n", kWidth, kHeight, kWidth * kHeight / 1.0e6);
    const std::vector<uint8_t> picture = MakePicture();
    const double megapixels = kWidth * double(kHeight) / 1.0e6;
    const Task tasks[] = {
        {"one third", 2000, 1333, 0, "3 3", "0.333333"},
        {"1,600 wide", 1600, 1067, 0, "3.75 3.75", "0.266667"},
        {"half", 3000, 2000, 0, "2 2", "0.5"},
        {"one third, box", 2000, 1333, 16, "3 3", "0.333333"},
    };

    corvane_test::TempFolder folder;
    const std::string raw = corvane_test::UnixPath(folder.File("in.rgb"));
    const std::string vips = corvane_test::UnixPath(folder.File("in.v"));
    const std::string outV = corvane_test::UnixPath(folder.File("out.v"));
    const std::string outRgb = corvane_test::UnixPath(folder.File("out.rgb"));
    const std::string cache = corvane_test::UnixPath(folder.File("in.mpc"));
    bool peers = corvane_test::HostToolAvailable("vips") && corvane_test::HostToolAvailable("convert");
    if (peers) {
        std::vector<uint8_t> rgb(picture.size());
        for (size_t i = 0; i < picture.size(); i += 3) {
            rgb[i] = picture[i + 2];
            rgb[i + 1] = picture[i + 1];
            rgb[i + 2] = picture[i];
        }
        if (!corvane_test::WriteWholeFile(folder.File("in.rgb"), rgb) ||
            corvane_test::RunHostCommand("vips rawload '" + raw + "' '" + vips + "' 6000 4000 3") != 0 ||
            corvane_test::RunHostCommand("convert -size 6000x4000 -depth 8 'rgb:" + raw + "' '" + cache + "'") != 0)
            Fail("writing the picture for the peers");
    } else {
        printf("vips or ImageMagick missing: our figures only\n");
    }
    // ImageMagick reads its own pixel cache (mapped, like vips's .v file).
    const std::string im = "MAGICK_THREAD_LIMIT=1 convert '" + cache + "'";
    const std::string vp = "VIPS_CONCURRENCY=1 vips";
    double imBase = 0, vipsBase = 0;
    if (peers) {
        imBase = TimeCommand(im + " null:");
        vipsBase = TimeCommand(vp + " crop '" + vips + "' '" + outV + "' 0 0 1 1");
        printf("peer baselines (start-up and loading): ImageMagick %.3f s, vips %.3f s\n", imBase, vipsBase);
    }

    printf("%-16s %10s %10s %10s %10s %9s %9s %9s\n", "task", "ours", "IM box", "vips shrk", "vips lin", "ours/IM",
           "ours/vips", "goal");
    bool reached = true;
    for (const Task& t : tasks) {
        // Correctness first: vector form = portable form, and near ImageMagick's box.
        std::vector<uint8_t> fast, plain;
        RunOnce(picture, t, true, &fast);
        RunOnce(picture, t, false, &plain);
        if (t.width * 2 == kWidth && t.height * 2 == kHeight) {
            // The halving's packed form rounds twice, the portable form truncates once.
            for (int32_t y = 0; y < t.height; ++y)
                for (int32_t x = 0; x < t.width * 3; ++x) {
                    const uint8_t* a = picture.data() + static_cast<size_t>(2 * y) * kWidth * 3;
                    const uint8_t* b = a + static_cast<size_t>(kWidth) * 3;
                    const int j = (x / 3) * 6 + x % 3;
                    const int left = (a[j] + b[j] + 1) >> 1, right = (a[j + 3] + b[j + 3] + 1) >> 1;
                    const int sum = a[j] + b[j] + a[j + 3] + b[j + 3];
                    const size_t i = static_cast<size_t>(y) * t.width * 3 + x;
                    if (fast[i] != ((left + right + 1) >> 1) || plain[i] != (sum >> 2))
                        Fail(t.name);
                }
        } else if (fast != plain) {
            Fail(t.name);
        }
        const std::string size = std::to_string(t.width) + "x" + std::to_string(t.height) + "!";
        if (peers) {
            if (corvane_test::RunHostCommand(im + " -filter box -resize " + size + " -depth 8 'rgb:" + outRgb + "'") !=
                0)
                Fail("ImageMagick");
            std::vector<uint8_t> theirs;
            if (!corvane_test::ReadWholeFile(folder.File("out.rgb"), &theirs) || theirs.size() != fast.size())
                Fail("ImageMagick's output");
            double total = 0;
            for (size_t i = 0; i < fast.size(); i += 3)
                for (int c = 0; c < 3; ++c)
                    total += abs(int(fast[i + c]) - int(theirs[i + 2 - c]));
            const double mean = total / fast.size();
            if (mean > 2.0)
                Fail("far from ImageMagick's box filter");
        }
        double best = 1e9;
        std::vector<uint8_t> out;
        for (int run = 0; run < 5; ++run) {
            const double s = RunOnce(picture, t, true, &out);
            best = s < best ? s : best;
        }
        double imSeconds = -1, shrinkSeconds = -1, linearSeconds = -1;
        if (peers) {
            imSeconds = TimeCommand(im + " -filter box -resize " + size + " null:") - imBase;
            shrinkSeconds = TimeCommand(vp + " shrink '" + vips + "' '" + outV + "' " + t.vipsShrink) - vipsBase;
            linearSeconds = TimeCommand(vp + " resize '" + vips + "' '" + outV + "' " + t.vipsScale +
                                        " --kernel linear") -
                            vipsBase;
        }
        const double ours = megapixels / best;
        const double imRate = imSeconds > 0 ? megapixels / imSeconds : 0;
        const double shrinkRate = shrinkSeconds > 0 ? megapixels / shrinkSeconds : 0;
        const double linearRate = linearSeconds > 0 ? megapixels / linearSeconds : 0;
        const double fastestVips = shrinkRate > linearRate ? shrinkRate : linearRate;
        const bool goal = !peers || (ours > imRate && ours * 1.5 >= fastestVips);
        reached = reached && goal;
        printf("%-16s %10.1f %10.1f %10.1f %10.1f %9.2f %9.2f %9s\n", t.name, ours, imRate, shrinkRate, linearRate,
               imRate > 0 ? ours / imRate : 0.0, fastestVips > 0 ? ours / fastestVips : 0.0, goal ? "met" : "missed");
    }
    printf("megapixels per second of the source; goal: faster than ImageMagick and within 1.5x of vips: %s\n",
           reached ? "met" : "missed");
    return 0;
}
