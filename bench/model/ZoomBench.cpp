// Reductions of a 24-megapixel picture (6,000 x 4,000, 24 bits) by the zoom,
// side by side with vips and ImageMagick on the same pixels, single-threaded:
//   1. to one third (2,000 x 1,333: the area average),
//   2. to a 1,600-pixel-wide screen size (1,600 x 1,067),
//   3. halving (3,000 x 2,000: the exact halving),
//   4. to one third with the whole-pixel box average (mode 16).
// Before timing, the vector form's rows are compared with the portable form's
// and with ImageMagick's box filter, so a fast wrong path cannot pass.
//
// Ours and the peers run in turn (ours, ImageMagick, vips shrink, vips
// linear, five rounds at least). The peers run as Linux programs; each run
// of a peer times a baseline command that only loads the picture right
// before the command (both read mapped files of their own formats: vips's
// .v, ImageMagick's pixel cache .mpc) and answers the difference, the
// resize. vips: `vips shrink` (its box filter) and `vips resize --kernel
// linear`; ImageMagick: `convert -filter box -resize`. Every run's output is
// checked: ours against the checked rows, the peers' sizes.
// Megapixels are source megapixels per second.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "OvkFZoom.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::TimeCommand;

namespace {
namespace zoom_bench {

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

}  // namespace zoom_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace zoom_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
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
    if (!bench::ToolAvailable("vips") || !bench::ToolAvailable("convert"))
        Fail("vips or ImageMagick missing");
    {
        std::vector<uint8_t> rgb(picture.size());
        for (size_t i = 0; i < picture.size(); i += 3) {
            rgb[i] = picture[i + 2];
            rgb[i + 1] = picture[i + 1];
            rgb[i + 2] = picture[i];
        }
        if (!corvane_test::WriteWholeFile(folder.File("in.rgb"), rgb) ||
            bench::RunCommand("vips rawload '" + raw + "' '" + vips + "' 6000 4000 3") != 0 ||
            bench::RunCommand("convert -size 6000x4000 -depth 8 'rgb:" + raw + "' '" + cache + "'") != 0)
            Fail("writing the picture for the peers");
    }
    // ImageMagick reads its own pixel cache (mapped, like vips's .v file).
    const std::string im = "MAGICK_THREAD_LIMIT=1 convert '" + cache + "'";
    const std::string vp = "VIPS_CONCURRENCY=1 vips";
    // A peer's run: its baseline, then the command, answering the
    // difference (at least a microsecond) after the check of its output.
    const auto peer = [](const std::string& base, const std::string& command, const std::function<void()>& check) {
        return [base, command, check]() {
            const double loading = TimeCommand(base, 1), whole = TimeCommand(command, 1);
            if (loading < 0 || whole < 0)
                Fail(command.c_str());
            check();
            return std::max(whole - loading, 1e-6);
        };
    };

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
        {
            if (bench::RunCommand(im + " -filter box -resize " + size + " -depth 8 'rgb:" + outRgb + "'") != 0)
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
        const std::vector<uint8_t> checked = fast;
        const auto ours = [&]() {
            std::vector<uint8_t> out;
            const double seconds = RunOnce(picture, t, true, &out);
            if (out != checked)
                Fail(t.name);
            return seconds;
        };
        const auto imCheck = [&]() {
            std::vector<uint8_t> theirs;
            if (!corvane_test::ReadWholeFile(folder.File("out.rgb"), &theirs) || theirs.size() != checked.size())
                Fail("ImageMagick's output");
        };
        const auto vipsCheck = [&]() {
            std::string w, h;
            if (bench::RunCommand("vipsheader -f width '" + outV + "'", &w) != 0 ||
                bench::RunCommand("vipsheader -f height '" + outV + "'", &h) != 0 ||
                abs(atoi(w.c_str()) - t.width) > 1 || abs(atoi(h.c_str()) - t.height) > 1)
                Fail("vips's output");
        };
        const std::string vipsLoad = vp + " crop '" + vips + "' '" + outV + "' 0 0 1 1";
        const std::vector<bench::Comparison> c = bench::AlternateWithPeers(
            ours, {peer(im + " null:", im + " -filter box -resize " + size + " -depth 8 'rgb:" + outRgb + "'", imCheck),
                   peer(vipsLoad, vp + " shrink '" + vips + "' '" + outV + "' " + t.vipsShrink, vipsCheck),
                   peer(vipsLoad, vp + " resize '" + vips + "' '" + outV + "' " + t.vipsScale + " --kernel linear",
                        vipsCheck)});
        const std::string title = std::string(t.name) + " (" + std::to_string(t.width) + " x " +
                                  std::to_string(t.height) + "), the resize without start-up and loading";
        bench::Report(title, "ours", "convert -filter box", c[0], 1.0);
        bench::Report(title, "ours", "vips shrink", c[1], 0);
        bench::Report(title, "ours", "vips resize --kernel linear", c[2], 0);
        const double fastestVips = std::min(c[1].peer.Median(), c[2].peer.Median());
        const double ourTime = c[0].ours.Median();
        const bool goal = ourTime < c[0].peer.Median() && ourTime <= 1.5 * fastestVips;
        reached = reached && goal;
        printf("  megapixels per second: ours %.1f, ImageMagick %.1f, vips shrink %.1f, vips linear %.1f;"
               " ours / fastest vips %.2f (goal at most 1.50; ours / ImageMagick below 1.00): %s\n",
               megapixels / ourTime, megapixels / c[0].peer.Median(), megapixels / c[1].peer.Median(),
               megapixels / c[2].peer.Median(), ourTime / fastestVips, goal ? "met" : "missed");
    }
    printf("megapixels per second of the source; goal: ratio ours / ImageMagick below 1.00 and ours / fastest vips at"
           " most 1.50: %s\n",
           reached ? "met" : "missed");
    return 0;
}
