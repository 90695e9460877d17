// Engine images of a 24-megapixel picture (6,000 x 4,000, 8 bits a channel),
// side by side with ImageMagick on the same pixels, single-threaded:
//   1. built into a new engine image turned by orientation 6 (the rows are
//      turned while the tiles are written), against `convert -rotate 90`;
//   2. sent through a range-input and a tone-output server (8 bits up to the
//      12-bit working range and back) into a new engine image, against a
//      16-bit to 8-bit depth change (`convert -depth 8`).
// ImageMagick reads its own pixel cache (.mpc, mapped) and prints the
// result's size (info:); its start-up and loading (the same command without
// the operation) is timed right before each of its runs and taken off.
// Ours and ImageMagick run alternately (at least five pairs); every run is
// checked, ours pixel by pixel on a grid, ImageMagick's printed size and
// depth, so a fast wrong path cannot pass.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "EngineBenchSupport.h"
#include "OvkERangeToneServer.h"
#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkTccbScanAccess.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::TimeCommand;

namespace {
namespace engine_image_bench {

const int32_t kWidth = 6000;
const int32_t kHeight = 4000;

uint8_t Channel(int32_t x, int32_t y, int c)
{
    return static_cast<uint8_t>((x * (c + 1) / 7 + y * (3 - c) / 5 + ((x ^ y) & 15)) & 255);
}

// One run of a build, in seconds, after the check of the image it made.
template <class Make, class Check> std::function<double()> TimedBuild(Make make, Check check)
{
    return [make, check]() {
        const double start = Now();
        std::unique_ptr<OvkEImageServerTccb> image(make());
        const double t = Now() - start;
        if (!image)
            Fail("build");
        check(*image);
        return t;
    };
}

size_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS c;
    memset(&c, 0, sizeof(c));
    c.cb = sizeof(c);
    return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c)) ? c.PeakWorkingSetSize : 0;
}

}  // namespace engine_image_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace engine_image_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    corvane_test::TempFolder folder;
    bench::StartEngineHost(folder.Path(), new OvkEImageSettings);
    printf("engine image benchmark: %d x %d, 8 bits a channel (%.1f megapixels)\n", kWidth, kHeight,
           kWidth * kHeight / 1.0e6);
    const double megapixels = kWidth * double(kHeight) / 1.0e6;
    OvkEImageServerTccb original;
    {
        OvkZTccb* picture = bench::MakeEnginePicture(kWidth, kHeight, Channel);
        if (original.SetBuffer(picture, nullptr, nullptr, nullptr) != 0)
            Fail("engine image");
        OvkEFreeBuffer(picture);
    }
    const size_t peakBefore = PeakWorkingSet();

    // 1. The turn by orientation 6.
    const auto turn = TimedBuild(
        [&original]() -> OvkEImageServerTccb* {
            OvkEImageServerTccb* image = new OvkEImageServerTccb;
            if (image->Build(&original, nullptr, true, nullptr, false, 6, false) != 0) {
                delete image;
                return nullptr;
            }
            return image;
        },
        [](OvkEImageServerTccb& turned) {
            OvkZRect b;
            turned.GetBounds(&b);
            if (b != OvkZRect(0, 0, kHeight, kWidth))
                Fail("turned bounds");
            for (int32_t y = 0; y < kHeight; y += 97)
                for (int32_t x = 0; x < kWidth; x += 89) {
                    uint8_t px[4];
                    if (turned.GetPicture()->GetPixel(kHeight - 1 - y, x, px) != 0)
                        Fail("turned pixel");
                    for (int c = 0; c < 3; ++c)
                        if (px[c] != Channel(x, y, c))
                            Fail("turned pixel value");
                }
        });

    // 2. The 12-bit round trip.
    const auto trip = TimedBuild(
        [&original]() -> OvkEImageServerTccb* {
            OvkERangeInputServer range;
            (void)range.SetFirstSwitch(0);
            (void)range.SetLevels(OvkELevels::All(4087));
            (void)range.AttachSource(&original);
            OvkEToneOutputServer tone;
            (void)tone.SetFirstSwitch(0);
            (void)tone.AttachSource(&range);
            OvkEImageServerTccb* image = new OvkEImageServerTccb;
            if (image->Build(&tone, nullptr, true, nullptr, false, 1, false) != 0) {
                delete image;
                return nullptr;
            }
            return image;
        },
        [](OvkEImageServerTccb& image) {
            for (int32_t y = 0; y < kHeight; y += 97)
                for (int32_t x = 0; x < kWidth; x += 89) {
                    uint8_t px[4];
                    if (image.GetPicture()->GetPixel(x, y, px) != 0)
                        Fail("round-trip pixel");
                    for (int c = 0; c < 3; ++c)
                        if (px[c] != (Channel(x, y, c) * 4087u / 255u) * 255u / 4087u)
                            Fail("round-trip value");
                }
        });

    if (!bench::ToolAvailable("convert"))
        Fail("ImageMagick missing");
    const std::string raw = folder.File("in.rgb");
    const std::string cache8 = bench::WriteImageMagickCache(raw, folder.File("in8.mpc"), kWidth, kHeight, Channel, 8);
    const std::string cache16 = bench::WriteImageMagickCache(raw, folder.File("in16.mpc"), kWidth, kHeight, Channel,
                                                             16);
    const std::string im8 = "MAGICK_THREAD_LIMIT=1 convert '" + cache8 + "'";
    const std::string im16 = "MAGICK_THREAD_LIMIT=1 convert '" + cache16 + "'";
    const std::string printed = folder.File("im.txt");
    const auto magick = [&printed](const std::string& load, const std::string& operation, const std::string& expected) {
        return bench::ImageMagickRun(load, operation, expected, printed);
    };
    const bench::Comparison turning = bench::Alternate(
        turn, magick(im8, "-rotate 90", std::to_string(kHeight) + " " + std::to_string(kWidth) + " 8"));
    const bench::Comparison tripping = bench::Alternate(
        trip, magick(im16, "-depth 8", std::to_string(kWidth) + " " + std::to_string(kHeight) + " 8"));
    const size_t peakAfter = PeakWorkingSet();

    bench::Report("orientation 6 (ImageMagick without start-up and loading)", "ours", "convert -rotate 90", turning,
                  1.5);
    bench::Report("12-bit round trip (ImageMagick without start-up and loading)", "ours", "convert -depth 8", tripping,
                  1.5);
    printf("ours megapixels per second: orientation 6 %.1f, round trip %.1f\n", megapixels / turning.ours.Median(),
           megapixels / tripping.ours.Median());
    printf("peak working set: %.1f MB before the builds, %.1f MB after (one picture is %.1f MB)\n",
           peakBefore / 1048576.0, peakAfter / 1048576.0, kWidth * double(kHeight) * 4 / 1048576.0);
    OvkESetDefaultSettings(nullptr);
    (void)original.SetBuffer(nullptr, nullptr, nullptr, nullptr);
    (void)OvkXTccbHost::Exit();
    return 0;
}
