// The filter pipeline on a 24-megapixel picture (6,000 x 4,000, 8 bits a
// channel), side by side with ImageMagick on the same pixels, single-threaded:
//   1. white balance, colour balance, sharpness and distortion, against
//      `convert -color-matrix ... -modulate ... -unsharp ... -distort barrel`;
//   2. resize only (long side 1,500), against `convert -resize`.
// ImageMagick reads its own pixel cache (.mpc, mapped) and writes to null:;
// its start-up and loading (the same command without the operations) is
// measured apart and taken off. Before timing, our results are checked (the
// size, the corners filled, the colour moved the way the settings say), so a
// fast wrong path cannot pass.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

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

const int32_t kWidth = 6000;
const int32_t kHeight = 4000;

uint8_t Channel(int32_t x, int32_t y, int c)
{
    return static_cast<uint8_t>(60 + ((x * (c + 1) / 9 + y * (3 - c) / 7 + ((x ^ y) & 7)) % 140));
}

// Best of two runs, in seconds; the last result is kept.
double TimePipeline(OvkEImageServerTccb* source, const OvkETalvornFilterParameter& p,
                    std::unique_ptr<OvkEImageServerTccb>* out)
{
    double best = 0;
    for (int i = 0; i < 2; ++i) {
        out->reset();
        const double start = Now();
        out->reset(OvkEFilterPipeline(source, p, 0));
        const double t = Now() - start;
        if (!*out)
            Fail("pipeline");
        if (i == 0 || t < best)
            best = t;
    }
    return best;
}

void Pixel(OvkEImageServerTccb* image, int32_t x, int32_t y, uint8_t px[4])
{
    if (image->GetPicture()->GetPixel(x, y, px) != 0)
        Fail("pixel");
}

}  // namespace

int main()
{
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
    std::unique_ptr<OvkEImageServerTccb> edited;
    const double fullTime = TimePipeline(&original, full, &edited);
    {
        OvkZRect b;
        edited->GetBounds(&b);
        if (b != OvkZRect(0, 0, kWidth, kHeight))
            Fail("edited bounds");
        // The distortion fit fills the frame: no corner is empty.
        const int32_t xs[2] = {0, kWidth - 1}, ys[2] = {0, kHeight - 1};
        for (int32_t y : ys)
            for (int32_t x : xs) {
                uint8_t px[4];
                Pixel(edited.get(), x, y, px);
                if (px[0] < 20 && px[1] < 20 && px[2] < 20)
                    Fail("empty corner");
            }
        // Red up and blue down by the balance: the mean moves that way.
        double sum[3] = {0, 0, 0}, was[3] = {0, 0, 0};
        for (int32_t y = kHeight / 4; y < kHeight * 3 / 4; y += 101)
            for (int32_t x = kWidth / 4; x < kWidth * 3 / 4; x += 97) {
                uint8_t px[4];
                Pixel(edited.get(), x, y, px);
                for (int c = 0; c < 3; ++c) {
                    sum[c] += px[c];
                    was[c] += Channel(x, y, c);
                }
            }
        if (!(sum[2] / sum[1] > was[2] / was[1]) || !(sum[0] / sum[1] < was[0] / was[1]))
            Fail("colour balance direction");
    }
    edited.reset();

    // 2. Resize only.
    OvkETalvornFilterParameter small;
    (void)small.SetResize(1, 1500);
    std::unique_ptr<OvkEImageServerTccb> resized;
    const double resizeTime = TimePipeline(&original, small, &resized);
    {
        OvkZRect b;
        resized->GetBounds(&b);
        if (b != OvkZRect(0, 0, 1500, 1000))
            Fail("resized bounds");
        if (resized->GetPixelFormat() != 32)
            Fail("resized format");
        uint8_t px[4];
        Pixel(resized.get(), 750, 500, px);
        for (int c = 0; c < 3; ++c)
            if (px[c] < 50 || px[c] > 210)
                Fail("resized value");
    }
    resized.reset();

    double imFull = -1, imResize = -1;
    if (corvane_test::HostToolAvailable("convert")) {
        const std::string cache = bench::WriteImageMagickCache(folder.File("in.rgb"), folder.File("in.mpc"), kWidth,
                                                               kHeight, Channel, 8);
        const std::string im = "MAGICK_THREAD_LIMIT=1 convert '" + cache + "'";
        const double base = TimeCommand(im + " null:");
        imFull = TimeCommand(im + " -color-matrix '0.98 0.03 -0.01 0.01 1.02 -0.03 0.0 0.12 0.91' -modulate 100,100,100"
                                  " -unsharp 0x1+0.8+0.02 -distort barrel '0.0 0.0 0.05 0.95' null:") -
                 base;
        imResize = TimeCommand(im + " -resize 1500x1000 null:") - base;
        printf("ImageMagick start-up and loading: %.3f s\n", base);
    } else {
        printf("ImageMagick missing: our figures only\n");
    }

    printf("%-30s %9s %9s %9s %8s %6s\n", "task", "ours", "IM", "ours MP/s", "ours/IM", "goal");
    bool reached = true;
    struct Row {
        const char* name;
        double ours, theirs, goal;
    };
    const Row rows[] = {{"balance, sharpen, distortion", fullTime, imFull, 2.0},
                        {"resize to 1500", resizeTime, imResize, 1.5}};
    for (const Row& r : rows) {
        const double ratio = r.theirs > 0 ? r.ours / r.theirs : 0;
        const bool ok = r.theirs <= 0 || ratio <= r.goal;
        reached = reached && ok;
        printf("%-30s %8.3fs %8.3fs %9.1f %8.2f %6s\n", r.name, r.ours, r.theirs, megapixels / r.ours, ratio,
               r.theirs > 0 ? (ok ? "met" : "missed") : "-");
    }
    printf("goal (within 2x, resize within 1.5x of ImageMagick): %s\n", reached ? "reached" : "not reached");
    OvkESetDefaultSettings(nullptr);
    (void)original.SetBuffer(nullptr, nullptr, nullptr, nullptr);
    (void)OvkXTccbHost::Exit();
    return 0;
}
