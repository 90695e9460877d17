// The filter pipeline on a 24-megapixel picture (6,000 x 4,000, 8 bits a
// channel), side by side with ImageMagick on the same pixels, single-threaded:
//   1. white balance, colour balance, sharpness and distortion, against
//      `convert -color-matrix ... -modulate ... -unsharp ... -distort barrel`;
//   2. resize only (long side 1,500), against `convert -resize`.
// ImageMagick reads its own pixel cache (.mpc, mapped) and prints the
// result's size (info:); its start-up and loading (the same command without
// the operations) is timed right before each of its runs and taken off.
// Ours and ImageMagick run alternately (at least five pairs); every run is
// checked: ours (the size, the corners filled, the colour moved the way the
// settings say), ImageMagick's printed size, so a fast wrong path cannot
// pass.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "EngineBenchSupport.h"
#include "OvkEFilterPipeline.h"
#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkETalvornParams.h"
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
namespace filter_pipeline_bench {

const int32_t kWidth = 6000;
const int32_t kHeight = 4000;

uint8_t Channel(int32_t x, int32_t y, int c)
{
    return static_cast<uint8_t>(60 + ((x * (c + 1) / 9 + y * (3 - c) / 7 + ((x ^ y) & 7)) % 140));
}

// One run of the pipeline, in seconds, after the check of its result.
std::function<double()> TimedPipeline(OvkEImageServerTccb* source, const OvkETalvornFilterParameter& p,
                                      const std::function<void(OvkEImageServerTccb*)>& check)
{
    return [source, &p, check]() {
        const double start = Now();
        std::unique_ptr<OvkEImageServerTccb> out(OvkEFilterPipeline(source, p, 0));
        const double t = Now() - start;
        if (!out)
            Fail("pipeline");
        check(out.get());
        return t;
    };
}

void Pixel(OvkEImageServerTccb* image, int32_t x, int32_t y, uint8_t px[4])
{
    if (image->GetPicture()->GetPixel(x, y, px) != 0)
        Fail("pixel");
}

}  // namespace filter_pipeline_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace filter_pipeline_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    corvane_test::TempFolder folder;
    bench::StartEngineHost(folder.Path(), new OvkEImageSettings);
    const double megapixels = kWidth * double(kHeight) / 1.0e6;
    printf("filter pipeline benchmark: %d x %d, 8 bits a channel (%.1f megapixels)\n", kWidth, kHeight, megapixels);
    OvkEImageServerTccb original;
    {
        OvkZTccb* picture = bench::MakeEnginePicture(kWidth, kHeight, Channel);
        if (original.SetBuffer(picture, nullptr, nullptr, nullptr) != 0)
            Fail("engine image");
        OvkEFreeBuffer(picture);
    }

    // 1. Colour, sharpness and distortion.
    OvkETalvornFilterParameter full;
    (void)full.SetWhiteBalancePreset(1, 5);
    (void)full.SetColorBalance(1, 10, 0, -10, 0);
    (void)full.SetSharpnessLevel(1, 4);
    (void)full.SetDistortion(1, 0, 100.0);
    const auto fullRun = TimedPipeline(&original, full, [](OvkEImageServerTccb* edited) {
        OvkZRect b;
        edited->GetBounds(&b);
        if (b != OvkZRect(0, 0, kWidth, kHeight))
            Fail("edited bounds");
        // The distortion fit fills the frame: no corner is empty.
        const int32_t xs[2] = {0, kWidth - 1}, ys[2] = {0, kHeight - 1};
        for (int32_t y : ys)
            for (int32_t x : xs) {
                uint8_t px[4];
                Pixel(edited, x, y, px);
                if (px[0] < 20 && px[1] < 20 && px[2] < 20)
                    Fail("empty corner");
            }
        // Red up and blue down by the balance: the mean moves that way.
        double sum[3] = {0, 0, 0}, was[3] = {0, 0, 0};
        for (int32_t y = kHeight / 4; y < kHeight * 3 / 4; y += 101)
            for (int32_t x = kWidth / 4; x < kWidth * 3 / 4; x += 97) {
                uint8_t px[4];
                Pixel(edited, x, y, px);
                for (int c = 0; c < 3; ++c) {
                    sum[c] += px[c];
                    was[c] += Channel(x, y, c);
                }
            }
        if (!(sum[2] / sum[1] > was[2] / was[1]) || !(sum[0] / sum[1] < was[0] / was[1]))
            Fail("colour balance direction");
    });

    // 2. Resize only.
    OvkETalvornFilterParameter small;
    (void)small.SetResize(1, 1500);
    const auto resizeRun = TimedPipeline(&original, small, [](OvkEImageServerTccb* resized) {
        OvkZRect b;
        resized->GetBounds(&b);
        if (b != OvkZRect(0, 0, 1500, 1000))
            Fail("resized bounds");
        if (resized->GetPixelFormat() != 32)
            Fail("resized format");
        uint8_t px[4];
        Pixel(resized, 750, 500, px);
        for (int c = 0; c < 3; ++c)
            if (px[c] < 50 || px[c] > 210)
                Fail("resized value");
    });

    if (!bench::ToolAvailable("convert"))
        Fail("ImageMagick missing");
    const std::string cache = bench::WriteImageMagickCache(folder.File("in.rgb"), folder.File("in.mpc"), kWidth,
                                                           kHeight, Channel, 8);
    const std::string im = "MAGICK_THREAD_LIMIT=1 convert '" + cache + "'";
    const std::string printed = folder.File("im.txt");
    const std::string size = std::to_string(kWidth) + " " + std::to_string(kHeight) + " 8";
    const bench::Comparison fullC = bench::Alternate(
        fullRun,
        bench::ImageMagickRun(im,
                              "-color-matrix '0.98 0.03 -0.01 0.01 1.02 -0.03 0.0 0.12 0.91' "
                              "-modulate 100,100,100 -unsharp 0x1+0.8+0.02 -distort barrel '0.0 0.0 0.05 0.95'",
                              size, printed));
    const bench::Comparison resizeC = bench::Alternate(
        resizeRun, bench::ImageMagickRun(im, "-resize 1500x1000", "1500 1000 8", printed));
    bench::Report("balance, sharpen, distortion (ImageMagick without start-up and loading)", "ours",
                  "convert -color-matrix -modulate -unsharp -distort", fullC, 2.0);
    bench::Report("resize to 1500 (ImageMagick without start-up and loading)", "ours", "convert -resize", resizeC, 1.5);
    printf("ours megapixels per second: %.1f, resize %.1f\n", megapixels / fullC.ours.Median(),
           megapixels / resizeC.ours.Median());
    OvkESetDefaultSettings(nullptr);
    (void)original.SetBuffer(nullptr, nullptr, nullptr, nullptr);
    (void)OvkXTccbHost::Exit();
    return 0;
}
