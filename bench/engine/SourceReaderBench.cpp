// Opening pictures, side by side with the peers on the same files in the same
// run, single-threaded:
//   1. a 24-megapixel baseline JPEG (6,000 x 4,000, made by cjpeg) through
//      the engine's fast path (OvkEJpegFileServer) and through the factory's
//      JPEG reader, against `djpeg` decoding the same file;
//   2. the same picture as an uncompressed 8-bit RGB TIFF through the
//      factory, against `tiffcp` copying it;
//   3. the Exif thumbnails of 500 camera-like JPEGs through ReadPreviewFile,
//      against `exiftool -b -ThumbnailImage` over the same folder.
// Before timing, our decode is compared with djpeg's and ImageMagick's.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <windows.h>
#include <psapi.h>

#include "BenchSupport.h"
#include "EngineBenchSupport.h"
#include "OvkEImageSettings.h"
#include "OvkESourceReader.h"
#include "OvkESourceReaderFactory.h"
#include "OvkTccbScanAccess.h"
#include "OvkXTccbHost.h"
#include "OvkZObjRef.h"
#include "OvkZTccb.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::TimeCommand;

namespace {

const int32_t kWidth = 6000;
const int32_t kHeight = 4000;
const int kThumbnailFiles = 500;

uint8_t Channel(int32_t x, int32_t y, int c)
{
    return static_cast<uint8_t>((x * (c + 1) / 31 + y * (3 - c) / 23 + ((x ^ y) & 3)) & 255);
}

// The picture's rows as RGB bytes, from an engine image.
std::vector<uint8_t> RgbOf(OvkEImageServer* image)
{
    OvkZRect r;
    image->GetBounds(&r);
    std::vector<uint8_t> rgb, row(static_cast<size_t>(r.Width()) * 4);
    rgb.reserve(static_cast<size_t>(r.Width()) * r.Height() * 3);
    if (image->BeginRows(nullptr, nullptr) != 0)
        Fail("rows of our picture");
    for (int32_t y = r.top; y < r.bottom; ++y) {
        if (image->NextRow(row.data()) != 0)
            Fail("a row of our picture");
        for (int32_t x = 0; x < r.Width(); ++x)
            for (int c = 2; c >= 0; --c)
                rgb.push_back(row[static_cast<size_t>(x) * 4 + c]);
    }
    (void)image->EndRows();
    return rgb;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Our decode against djpeg's (box upsampling): the transforms differ by a
// level or two, by more only at the sharp edges of the pattern.
bool Close(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs)
{
    if (ours.size() != theirs.size() || ours.empty())
        return false;
    double sum = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        sum += std::abs(int(ours[i]) - int(theirs[i]));
    return MaxDifference(ours, theirs) <= 16 && sum / double(ours.size()) <= 1.5;
}

std::vector<uint8_t> ReadRgb(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes))
        Fail("reading the peer's decode");
    return bytes;
}

// The process's working set in megabytes: what it grows by across an open
// is the memory the open touched for the first time.
double WorkingSetMb()
{
    PROCESS_MEMORY_COUNTERS c;
    memset(&c, 0, sizeof(c));
    c.cb = sizeof(c);
    return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c)) ? c.WorkingSetSize / 1048576.0 : 0;
}

// The best of runs runs; the first run's time (whose buffers' pages are
// new to the process) through first when given.
template <class F> double BestOf(int runs, F body, double* first = nullptr)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double t0 = Now();
        body();
        const double t = Now() - t0;
        best = std::min(best, t);
        if (i == 0 && first != nullptr)
            *first = t;
    }
    return best;
}

}  // namespace

int main()
{
    corvane_test::TempFolder folder;
    bench::StartEngineHost(folder.Path(), new OvkEImageSettings);
    if (!corvane_test::HostToolAvailable("cjpeg") || !corvane_test::HostToolAvailable("tiffcp") ||
        !corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        Fail("the peers (cjpeg, djpeg, tiffcp, ImageMagick, exiftool) are needed");
    const double megapixels = kWidth * double(kHeight) / 1.0e6;
    printf("source reader benchmark: %d x %d, 8 bits a channel (%.1f megapixels)\n", kWidth, kHeight, megapixels);

    // The files.
    {
        std::vector<uint8_t> ppm;
        const std::string head = "P6\n6000 4000\n255\n";
        ppm.assign(head.begin(), head.end());
        ppm.reserve(head.size() + static_cast<size_t>(kWidth) * kHeight * 3);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (int c = 2; c >= 0; --c)
                    ppm.push_back(Channel(x, y, c));
        if (!corvane_test::WriteWholeFile(folder.File("in.ppm"), ppm))
            Fail("writing the picture");
    }
    const std::string dir = corvane_test::UnixPath(folder.Path());
    if (corvane_test::RunHostCommand(
            "cd '" + dir +
            "' && cjpeg -quality 90 -outfile big.jpg in.ppm && "
            "convert in.ppm -compress none big.tif && djpeg -nosmooth -outfile want.ppm big.jpg && "
            "convert want.ppm rgb:want.rgb && convert big.tif rgb:tif.rgb") != 0)
        Fail("making the files");
    const std::string jpg = folder.File("big.jpg"), tif = folder.File("big.tif");

    // The first open in the process, through the fast path: every page its
    // buffers take is new to the process.
    double processFirst = 0, processFirstGrowth = 0;
    {
        const double before = WorkingSetMb();
        const double t0 = Now();
        OvkZObjRef server(new OvkEJpegFileServer);
        if (server.GetAs<OvkEJpegFileServer>()->OpenPath(jpg.c_str(), -2) != 0)
            Fail("fast path");
        processFirst = Now() - t0;
        processFirstGrowth = WorkingSetMb() - before;
    }

    // Checks before timing.
    {
        std::unique_ptr<OvkEImageServerTccb> image(
            OvkESourceReaderFactory::Read(jpg.c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
        if (!image)
            Fail("our JPEG decode");
        const std::vector<uint8_t> ours = RgbOf(image.get()), theirs = ReadRgb(folder.File("want.rgb"));
        if (!Close(ours, theirs))
            Fail("our JPEG decode differs from djpeg's");
        OvkZObjRef fast(new OvkEJpegFileServer);
        if (fast.GetAs<OvkEJpegFileServer>()->OpenPath(jpg.c_str(), -2) != 0 ||
            !Close(RgbOf(fast.GetAs<OvkEImageServer>()), theirs))
            Fail("the fast path's decode differs from djpeg's");
        std::unique_ptr<OvkEImageServerTccb> t(
            OvkESourceReaderFactory::Read(tif.c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
        if (!t || MaxDifference(RgbOf(t.get()), ReadRgb(folder.File("tif.rgb"))) != 0)
            Fail("our TIFF decode differs from ImageMagick's");
    }

    double fastFirst = 0;
    const double timedBefore = WorkingSetMb();
    const double fast = BestOf(
        3,
        [&]() {
            OvkZObjRef server(new OvkEJpegFileServer);
            if (server.GetAs<OvkEJpegFileServer>()->OpenPath(jpg.c_str(), -2) != 0)
                Fail("fast path");
        },
        &fastFirst);
    const double timedGrowth = WorkingSetMb() - timedBefore;
    const double reader = BestOf(3, [&]() {
        std::unique_ptr<OvkEImageServerTccb> image(
            OvkESourceReaderFactory::Read(jpg.c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
        if (!image)
            Fail("JPEG reader");
    });
    const double djpeg = TimeCommand("cd '" + dir + "' && djpeg -outfile /dev/null big.jpg");
    const double tiff = BestOf(3, [&]() {
        std::unique_ptr<OvkEImageServerTccb> image(
            OvkESourceReaderFactory::Read(tif.c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
        if (!image)
            Fail("TIFF reader");
    });
    const double tiffcp = TimeCommand("cd '" + dir + "' && tiffcp big.tif copy.tif");
    if (djpeg <= 0 || tiffcp <= 0)
        Fail("the peers' runs");
    // The engine's own share: building an engine image from one already in
    // memory (rows through the row protocol into new tiles), no file read.
    std::unique_ptr<OvkEImageServerTccb> held(
        OvkESourceReaderFactory::Read(tif.c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
    const double copy = BestOf(3, [&]() {
        OvkEImageServerTccb image;
        if (!held || image.Build(held.get(), nullptr, true, nullptr, false, 6, false) != 0)
            Fail("engine image copy");
    });
    held.reset();
    printf("JPEG fast path   %7.3f s  %6.1f Mpix/s   djpeg %7.3f s   ratio %.2f\n", fast, megapixels / fast, djpeg,
           fast / djpeg);
    printf("JPEG reader      %7.3f s  %6.1f Mpix/s   djpeg %7.3f s   ratio %.2f\n", reader, megapixels / reader, djpeg,
           reader / djpeg);
    printf("(the fast path's first timed open: %.3f s, ratio %.2f; the three grew the working set by %.1f MB)\n",
           fastFirst, fastFirst / djpeg, timedGrowth);
    printf("(the first open in the process: %.3f s, ratio %.2f; it grew the working set by %.1f MB)\n", processFirst,
           processFirst / djpeg, processFirstGrowth);
    printf("TIFF reader      %7.3f s  %6.1f Mpix/s   tiffcp %6.3f s   ratio %.2f\n", tiff, megapixels / tiff, tiffcp,
           tiff / tiffcp);

    printf("(engine image rebuilt in memory, turned: %.3f s, %.1f Mpix/s)\n", copy, megapixels / copy);

    // 500 camera-like JPEGs with Exif thumbnails.
    if (corvane_test::RunHostCommand("cd '" + dir +
                                     "' && mkdir thumbs && convert -size 640x480 gradient:red-blue p.jpg && "
                                     "convert -size 160x120 gradient:green-yellow t.jpg && "
                                     "exiftool -q -overwrite_original -Make=TALVORN '-ThumbnailImage<=t.jpg' p.jpg") !=
        0)
        Fail("making the camera file");
    std::vector<uint8_t> camera;
    if (!corvane_test::ReadWholeFile(folder.File("p.jpg"), &camera))
        Fail("reading the camera file");
    for (int i = 0; i < kThumbnailFiles; ++i) {
        char name[64];
        snprintf(name, sizeof name, "thumbs\\c%03d.jpg", i);
        if (!corvane_test::WriteWholeFile(folder.File(name), camera))
            Fail("writing the camera files");
    }
    OvkZObjRef readerRef(new OvkEJpegReader);
    OvkEJpegReader* jpegReader = readerRef.GetAs<OvkEJpegReader>();
    const double thumbs = BestOf(3, [&]() {
        for (int i = 0; i < kThumbnailFiles; ++i) {
            char name[64];
            snprintf(name, sizeof name, "thumbs\\c%03d.jpg", i);
            OvkZObjRef holder;
            jpegReader->ReadPreviewFile(&holder, folder.File(name).c_str(), 0x0001);
            OvkZRect r;
            if (holder.IsEmpty() || (holder.GetAs<OvkEImageServer>()->GetBounds(&r), r.Width() != 160))
                Fail("a thumbnail");
        }
    });
    const double exiftool = TimeCommand("cd '" + dir + "' && exiftool -q -b -ThumbnailImage thumbs > /dev/null");
    printf("500 thumbnails   %7.3f s  %6.1f files/s   exiftool %5.3f s   ratio %.2f\n", thumbs,
           kThumbnailFiles / thumbs, exiftool, thumbs / exiftool);
    (void)OvkXTccbHost::Exit();
    return 0;
}
