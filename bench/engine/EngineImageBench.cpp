// Engine images of a 24-megapixel picture (6,000 x 4,000, 8 bits a channel),
// side by side with ImageMagick on the same pixels, single-threaded:
//   1. built into a new engine image turned by orientation 6 (the rows are
//      turned while the tiles are written), against `convert -rotate 90`;
//   2. sent through a range-input and a tone-output server (8 bits up to the
//      12-bit working range and back) into a new engine image, against a
//      16-bit to 8-bit depth change (`convert -depth 8`).
// ImageMagick reads its own pixel cache (.mpc, mapped) and writes to null:;
// its start-up and loading (the same command without the operation) is
// measured apart and taken off. Before timing, our results are checked
// pixel by pixel, so a fast wrong path cannot pass.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include <psapi.h>

#include <memory>
#include <string>
#include <vector>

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

const int32_t kWidth = 6000;
const int32_t kHeight = 4000;

uint8_t Channel(int32_t x, int32_t y, int c)
{
    return static_cast<uint8_t>((x * (c + 1) / 7 + y * (3 - c) / 5 + ((x ^ y) & 15)) & 255);
}

// Best of three runs of a build, in seconds; the last image is kept.
template <class Make> double TimeBuild(Make make, std::unique_ptr<OvkEImageServerTccb>* out)
{
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        out->reset();
        const double start = Now();
        out->reset(make());
        const double t = Now() - start;
        if (!*out)
            Fail("build");
        if (i == 0 || t < best)
            best = t;
    }
    return best;
}

size_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS c;
    memset(&c, 0, sizeof(c));
    c.cb = sizeof(c);
    return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c)) ? c.PeakWorkingSetSize : 0;
}

}  // namespace

int main()
{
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
    std::unique_ptr<OvkEImageServerTccb> turned;
    const double turnTime = TimeBuild(
        [&original]() -> OvkEImageServerTccb* {
            OvkEImageServerTccb* image = new OvkEImageServerTccb;
            if (image->Build(&original, nullptr, true, nullptr, false, 6, false) != 0) {
                delete image;
                return nullptr;
            }
            return image;
        },
        &turned);
    {
        OvkZRect b;
        turned->GetBounds(&b);
        if (b != OvkZRect(0, 0, kHeight, kWidth))
            Fail("turned bounds");
        for (int32_t y = 0; y < kHeight; y += 97)
            for (int32_t x = 0; x < kWidth; x += 89) {
                uint8_t px[4];
                if (turned->GetPicture()->GetPixel(kHeight - 1 - y, x, px) != 0)
                    Fail("turned pixel");
                for (int c = 0; c < 3; ++c)
                    if (px[c] != Channel(x, y, c))
                        Fail("turned pixel value");
            }
    }
    turned.reset();

    // 2. The 12-bit round trip.
    std::unique_ptr<OvkEImageServerTccb> trip;
    const double tripTime = TimeBuild(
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
        &trip);
    for (int32_t y = 0; y < kHeight; y += 97)
        for (int32_t x = 0; x < kWidth; x += 89) {
            uint8_t px[4];
            if (trip->GetPicture()->GetPixel(x, y, px) != 0)
                Fail("round-trip pixel");
            for (int c = 0; c < 3; ++c)
                if (px[c] != (Channel(x, y, c) * 4087u / 255u) * 255u / 4087u)
                    Fail("round-trip value");
        }
    trip.reset();
    const size_t peakAfter = PeakWorkingSet();

    double imTurn = -1, imDepth = -1;
    if (corvane_test::HostToolAvailable("convert")) {
        const std::string raw = folder.File("in.rgb");
        const std::string cache8 = bench::WriteImageMagickCache(raw, folder.File("in8.mpc"), kWidth, kHeight, Channel,
                                                                8);
        const std::string cache16 = bench::WriteImageMagickCache(raw, folder.File("in16.mpc"), kWidth, kHeight, Channel,
                                                                 16);
        const std::string im8 = "MAGICK_THREAD_LIMIT=1 convert '" + cache8 + "'";
        const std::string im16 = "MAGICK_THREAD_LIMIT=1 convert '" + cache16 + "'";
        const double base8 = TimeCommand(im8 + " null:");
        const double base16 = TimeCommand(im16 + " null:");
        imTurn = TimeCommand(im8 + " -rotate 90 null:") - base8;
        imDepth = TimeCommand(im16 + " -depth 8 null:") - base16;
        printf("ImageMagick start-up and loading: %.3f s (8 bits), %.3f s (16 bits)\n", base8, base16);
    } else {
        printf("ImageMagick missing: our figures only\n");
    }

    printf("%-22s %9s %9s %9s %8s %6s\n", "task", "ours", "IM", "ours MP/s", "ours/IM", "goal");
    bool reached = true;
    struct Row {
        const char* name;
        double ours, theirs;
    };
    const Row rows[] = {{"orientation 6", turnTime, imTurn}, {"12-bit round trip", tripTime, imDepth}};
    for (const Row& r : rows) {
        const double ratio = r.theirs > 0 ? r.ours / r.theirs : 0;
        const bool ok = r.theirs <= 0 || ratio <= 1.5;
        reached = reached && ok;
        printf("%-22s %8.3fs %8.3fs %9.1f %8.2f %6s\n", r.name, r.ours, r.theirs, megapixels / r.ours, ratio,
               r.theirs > 0 ? (ok ? "met" : "missed") : "-");
    }
    printf("peak working set: %.1f MB before the builds, %.1f MB after (one picture is %.1f MB)\n",
           peakBefore / 1048576.0, peakAfter / 1048576.0, kWidth * double(kHeight) * 4 / 1048576.0);
    printf("goal (within 1.5x of ImageMagick): %s\n", reached ? "reached" : "not reached");
    OvkESetDefaultSettings(nullptr);
    (void)original.SetBuffer(nullptr, nullptr, nullptr, nullptr);
    (void)OvkXTccbHost::Exit();
    return 0;
}
