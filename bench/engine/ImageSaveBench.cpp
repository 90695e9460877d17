// Saving a 24-megapixel engine image (6,000 x 4,000, 8 bits a channel) with
// the maker's writers, side by side with the peers on the same pixels in
// the same run:
//   1. format 3, a JPEG at quality 75 with Exif and a thumbnail (4:2:2),
//      against `cjpeg -quality 75 -sample 2x1` (the same sampling) reading
//      the same picture as a PPM, twice over: the save as the program runs
//      it (its encoder's computing threads beside the coder, the thumbnail
//      on a thread of its own) against cjpeg's one thread, and the save
//      with the process held to one processor (its threads take turns on
//      it) against cjpeg held to the same processor; cjpeg's default 4:2:0
//      (a third fewer blocks) is shown beside without a goal;
//   2. format 1, an uncompressed 16-bit TIFF with Exif and a thumbnail (on
//      the caller's thread), against ImageMagick writing an uncompressed
//      16-bit TIFF of the same picture from its pixel cache on one thread
//      (its start-up and loading, measured apart, taken off).
// Before timing, both files are read back by the peers and compared; ours
// and the peers then run alternately (at least five pairs), every run's
// file checked (its size and depth as identify reads them). Medians, ranges,
// ratios and the load are printed.
// With a source's name and a count (`tccb 20`, `dib 20`) it only repeats
// the encoder at the save's settings (quality 75, 4:2:2, standard tables)
// into memory (a third word, `file`: into a file), from the engine image's
// tiles or from a DIB of the same pixels, and prints the best time, for a
// profiler.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BenchRepeat.h"
#include "BenchPeer.h"
#include "BenchSupport.h"
#include "EngineBenchSupport.h"
#include "PictureBenchSupport.h"
#include "OvkBHJImageReader.h"
#include "OvkBHJPEGEncoder.h"
#include "OvkBHJQuantTables.h"
#include "OvkBHJpegTools.h"
#include "OvkZStorage.h"
#include "OvkEImageOutput.h"
#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkFZoom.h"
#include "OvkZGeometry.h"
#include "OvkETalvornImageSettings.h"
#include "OvkTccbScanAccess.h"
#include "OvkXTccbHost.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::TimeCommand;

namespace {
namespace image_save_bench {

const int32_t kWidth = 6000;
const int32_t kHeight = 4000;

uint8_t Channel(int32_t x, int32_t y, int c)
{
    // Smooth with a little texture, as a photograph is.
    return static_cast<uint8_t>((x * (c + 1) / 31 + y * (3 - c) / 23 + ((x ^ y) & 3)) & 255);
}

OvkZTccb* MakePicture()
{
    OvkZTccbSection* section = OvkEGetDefaultSection();
    OvkZTccb* b = section != nullptr ? section->CreateTccb(4, nullptr, 0) : nullptr;
    if (b == nullptr)
        Fail("picture buffer");
    OvkTccbScanAccess writer;
    const OvkZRect rect(0, 0, kWidth, kHeight);
    if (writer.Open(b, 1, true, &rect) != 0)
        Fail("picture writer");
    std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 4);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c)
                row[static_cast<size_t>(x) * 4 + c] = c == 3 ? 255 : Channel(x, y, c);
        if (writer.WriteLine(row.data()) != 0)
            Fail("picture row");
    }
    (void)writer.Flush();
    return b;
}

// Whether identify reads the file (a Unix path) as the size (and depth)
// given, as "W H" or "W H D" with format "%w %h" or "%w %h %z".
bool Identified(const std::string& file, const std::string& format, const std::string& expected)
{
    std::string out;
    return bench::RunCommand("identify -format '" + format + "' '" + file + "'", &out) == 0 &&
           out.compare(0, expected.size(), expected) == 0;
}

// One save, in seconds, after the check of the file it wrote.
std::function<double()> TimedSave(OvkEImageServerTccb* image, const std::string& path, int format)
{
    return [image, path, format]() {
        (void)DeleteFileA(path.c_str());
        const double start = Now();
        if (OvkETalvorn_SaveFile(path.c_str(), image, format, 0, 1, 75) != 0)
            Fail("save");
        const double t = Now() - start;
        const std::string unix = corvane_test::UnixPath(path);
        if (format == 1 ? !Identified(unix + "[0]", "%w %h %z", "6000 4000 16")
                        : !Identified(unix, "%w %h", "6000 4000"))
            Fail("the saved file");
        return t;
    };
}

// One encoding at the save's settings (quality 75, 4:2:2, standard tables)
// into the storage; the seconds it took.
double EncodeInto(OvkBHJImageReader* source, OvkZStorage* storage)
{
    const double start = Now();
    OvkBHJpegWriteStorage writer(source);
    OvkBHJQuantTables quant;
    if (!writer.Open(storage) || !quant.Init(75) ||
        !writer.EncodeWithApp(quant, kOvkBHJScanSequential, true, 0, kOvkBHJSampling422, nullptr, nullptr, true, true))
        Fail("encode");
    writer.Close();
    return Now() - start;
}

// The same into a new file at path, or (null) into memory reserved and
// touched beforehand.
double EncodeOnce(OvkBHJImageReader* source, const char* path)
{
    if (path != nullptr) {
        OvkZStorageFile file(path);
        if (file.OpenOrCreate(kOvkFileWrite) != 0)
            Fail("encoder file");
        const double start = Now();
        (void)EncodeInto(source, &file);
        (void)file.File().Close();
        return Now() - start;
    }
    OvkZStorageMemoryWrite memory;
    memory.SetInitialSize(static_cast<int>(kWidth) * kHeight);
    const uint8_t zero = 0;
    int one = 1;
    if (memory.Write(&zero, &one) != kOvkOk || memory.SetLength(0) != kOvkOk ||
        memory.SeekTo(0, kOvkSeekStart) != kOvkOk)
        Fail("memory");
    return EncodeInto(source, &memory);
}

// Repeats one source's encoding count times; the best time.
double RepeatEncoding(OvkZTccb* picture, bool dib, int count, const char* path)
{
    BITMAPINFOHEADER header = {};
    std::vector<uint8_t> bits;
    if (dib) {
        bench::FillTopDownHeader(&header, kWidth, kHeight, 32);
        bits.resize(static_cast<size_t>(kWidth) * kHeight * 4);
        const OvkZRect rect(0, 0, kWidth, kHeight);
        if (picture->ReadRect(rect, rect, bits.data(), OvkZArraySize(kWidth, kHeight)) != kOvkOk)
            Fail("DIB copy");
    }
    double best = 1e9;
    for (int i = 0; i < count; ++i) {
        double t;
        if (dib) {
            OvkBHJDIBReader source(&header, bits.data());
            t = EncodeOnce(&source, path);
        } else {
            OvkBHJTccbReader source(picture);
            t = EncodeOnce(&source, path);
            (void)source.Finish();
        }
        best = t < best ? t : best;
    }
    return best;
}

}  // namespace image_save_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace image_save_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    corvane_test::TempFolder folder;
    bench::StartEngineHost(folder.Path(), new OvkETalvornImageSettings);
    const double megapixels = kWidth * double(kHeight) / 1.0e6;
    printf("image save benchmark: %d x %d, 8 bits a channel (%.1f megapixels)\n", kWidth, kHeight, megapixels);
    OvkEImageServerTccb image;
    {
        OvkZTccb* picture = MakePicture();
        if (image.SetBuffer(picture, nullptr, nullptr, nullptr) != 0)
            Fail("engine image");
        OvkEFreeBuffer(picture);
    }
    if (image.GetSettings() != nullptr)
        image.GetSettings()->SetSoftwareText("Corvane benchmark");
    if (argc > 2) {
        const bool dib = strcmp(argv[1], "dib") == 0;
        printf("%s: best %.3f s\n", dib ? "dib" : "tccb",
               RepeatEncoding(image.GetPicture(), dib, atoi(argv[2]),
                              argc > 3 ? folder.File("encoder.jpg").c_str() : nullptr));
        OvkESetDefaultSettings(nullptr);
        (void)image.SetBuffer(nullptr, nullptr, nullptr, nullptr);
        (void)OvkXTccbHost::Exit();
        return 0;
    }

    // The picture for the peers, and the check of our files.
    const bool tools = bench::ToolAvailable("convert") && bench::ToolAvailable("cjpeg");
    if (!tools)
        Fail("cjpeg or ImageMagick missing");
    const std::string jpg = folder.File("ours.jpg"), tif = folder.File("ours.tif");
    if (OvkETalvorn_SaveFile(jpg.c_str(), &image, 3, 0, 1, 75) != 0 ||
        OvkETalvorn_SaveFile(tif.c_str(), &image, 1, 0, 1, 75) != 0)
        Fail("first saves");
    const std::string dir = corvane_test::UnixPath(folder.Path());
    if (tools) {
        std::vector<uint8_t> ppm;
        const std::string head = "P6\n6000 4000\n255\n";
        ppm.assign(head.begin(), head.end());
        ppm.reserve(head.size() + static_cast<size_t>(kWidth) * kHeight * 3);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (int c = 2; c >= 0; --c)
                    ppm.push_back(Channel(x, y, c));
        if (!corvane_test::WriteWholeFile(folder.File("in.ppm"), ppm))
            Fail("writing the picture for the peers");
        std::string out;
        // Our TIFF, exactly: every sample widened by 257.
        if (bench::RunCommand("cd '" + dir +
                                  "' && convert in.ppm -depth 16 rgb:want.raw && "
                                  "convert 'ours.tif[0]' -depth 16 rgb:got.raw && cmp want.raw got.raw && "
                                  "convert in.ppm in.mpc && rm want.raw got.raw",
                              &out) != 0)
            Fail("our TIFF differs from the picture");
        // Our JPEG against cjpeg's at the same quality: as close to the
        // picture, within a decibel and a half.
        const std::string check = "cd '" + dir +
                                  "' && djpeg -pnm ours.jpg > ours.ppm && "
                                  "cjpeg -quality 75 in.ppm > peer.jpg && djpeg -pnm peer.jpg > peer.ppm && "
                                  "compare -metric PSNR in.ppm ours.ppm null: 2> ours.txt; "
                                  "compare -metric PSNR in.ppm peer.ppm null: 2> peer.txt; "
                                  "echo $(cat ours.txt) $(cat peer.txt) > psnr.txt; rm ours.ppm peer.ppm; "
                                  "cat psnr.txt; awk '{ exit !($1 >= $2 - 1.5) }' psnr.txt";
        const int worse = bench::RunCommand(check, &out);
        printf("PSNR against the picture (ours, cjpeg): %s", out.c_str());
        if (worse != 0)
            Fail("our JPEG is further from the picture than cjpeg's");
    }

    // Where the JPEG save's time goes: the encoder alone on the same buffer.
    const std::string encoded = folder.File("encoder.jpg");
    const auto encoder = [&]() {
        (void)DeleteFileA(encoded.c_str());
        OvkZStorageFile file(encoded.c_str());
        if (file.OpenOrCreate(kOvkFileWrite) != 0)
            Fail("encoder file");
        OvkBHJQuantTables quant;
        quant.Init(75);
        const double start = Now();
        if (OvkBHJpegTools::EncodeTccbWithAppData(image.GetPicture(), &file, quant, 1, nullptr, nullptr, 1, 0, true,
                                                  true) != 0)
            Fail("encoder");
        (void)file.File().Close();
        const double t = Now() - start;
        if (!Identified(corvane_test::UnixPath(encoded), "%w %h", "6000 4000"))
            Fail("the encoder's file");
        return t;
    };
    // The save's thumbnail: the picture reduced into 160 x 120 (quality 2,
    // alpha-weighted; the picture is opaque).
    const bench::Spread thumbnail = bench::Repeat([&]() {
        OvkZTccb* source = image.GetPicture();
        OvkZTccb* made = source->GetSection()->CreateTccb(4, nullptr, 0);
        OvkZZoomTransform transform;
        const OvkZRect box(0, 0, 160, 120);
        if (made == nullptr || transform.FitRect(source->GetRect(), box, 1e-9, 1e9) != 0)
            Fail("thumbnail set-up");
        OvkZRect target = transform.InverseMapRect(source->GetRect());
        target.Intersect(box);
        const double start = Now();
        if (OvkFZoom::ZoomTccb(source, made, target, &transform, 0, 2, nullptr) != 0)
            Fail("thumbnail");
        const double t = Now() - start;
        const OvkZRect got = made->GetRect();
        OvkEFreeBuffer(made);
        if (got.right - got.left != 160 || got.bottom - got.top > 120)
            Fail("the thumbnail's size");
        return t;
    });
    // The peers, each run's file checked. cjpeg with the save's own sampling
    // (4:2:2), and with its default 4:2:0 (a third fewer blocks); pinned,
    // held to the processor our one-processor saves are held to.
    const int pinnedCore = std::max(0, atoi(bench::HostOutput("nproc").c_str()) - 1);
    const auto cjpeg = [&](const std::string& options, bool pinned = false) {
        return [&, options, pinned]() {
            const std::string command = (pinned ? "taskset -c " + std::to_string(pinnedCore) + " " : std::string()) +
                                        "cjpeg -quality 75 ";
            const double t = TimeCommand(
                "cd '" + dir + "' && rm -f peer.jpg && " + command + options + "-outfile peer.jpg in.ppm", 1);
            if (t < 0 || !Identified(dir + "/peer.jpg", "%w %h", "6000 4000"))
                Fail("cjpeg");
            return t;
        };
    };
    // ImageMagick: its start-up and loading timed right before each run and
    // taken off.
    const std::string im = "cd '" + dir + "' && MAGICK_THREAD_LIMIT=1 convert in.mpc";
    bench::Series imBase;
    const auto magick = [&]() {
        const double base = TimeCommand(im + " null:", 1);
        const double whole = TimeCommand("rm -f '" + dir + "/peer.tif' && " + im + " -depth 16 -compress None peer.tif",
                                         1);
        if (base < 0 || whole < 0 || !Identified(dir + "/peer.tif", "%w %h %z", "6000 4000 16"))
            Fail("ImageMagick's TIFF");
        imBase.Add(base);
        return std::max(whole - base, 1e-6);
    };
    // Each round: the save as the program runs it, cjpeg at the same
    // sampling and at its default, the save held to one processor, cjpeg
    // held to the same one.
    DWORD_PTR processMask = 0, systemMask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask))
        Fail("the process's processors");
    const auto save = TimedSave(&image, jpg, 3);
    const auto saveOnOne = [&]() {
        if (!SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR(1) << pinnedCore))
            Fail("holding the process to one processor");
        const double t = save();
        if (!SetProcessAffinityMask(GetCurrentProcess(), processMask))
            Fail("giving the process its processors back");
        return t;
    };
    bench::Series jpegRuns, sameSampling, defaultSampling, oneRuns, pinnedSampling;
    for (int round = 0; round < bench::kPairs; ++round) {
        jpegRuns.Add(save());
        sameSampling.Add(cjpeg("-sample 2x1 ")());
        defaultSampling.Add(cjpeg("")());
        oneRuns.Add(saveOnOne());
        pinnedSampling.Add(cjpeg("-sample 2x1 ", true)());
    }
    const auto pair = [](const bench::Series& ours, const bench::Series& peer) {
        bench::Comparison c;
        c.ours = ours;
        c.peer = peer;
        return c;
    };
    const bench::Comparison jpeg[3] = {pair(jpegRuns, sameSampling), pair(jpegRuns, defaultSampling),
                                       pair(oneRuns, pinnedSampling)};
    const bench::Comparison encoding = bench::Alternate(encoder, cjpeg("-sample 2x1 "));
    const bench::Comparison tiff = bench::Alternate(TimedSave(&image, tif, 1), magick);

    // What differs in every JPEG row: cjpeg reads the picture from a PPM
    // file first, the save has it in memory; the save writes Exif and a
    // thumbnail besides.
    bench::Report(
        "format 3, JPEG quality 75 with Exif and a thumbnail, 4:2:2 both; ours on its threads, cjpeg on one"
        " (cjpeg also reads the picture from a PPM file; ours saves it from memory with Exif and a thumbnail)",
        "ours", "cjpeg -quality 75 -sample 2x1", jpeg[0], 1.3);
    bench::Report("format 3 held to one processor (ours: its threads take turns on it; cjpeg on the same one)", "ours",
                  "cjpeg -quality 75 -sample 2x1", jpeg[2], 1.3);
    bench::Report("format 3 against cjpeg's default 4:2:0 (differs: a third fewer blocks to code than ours)", "ours",
                  "cjpeg -quality 75", jpeg[1], 0);
    bench::Report("the encoder alone (its threads; cjpeg on one)", "ours", "cjpeg -quality 75 -sample 2x1", encoding,
                  0);
    bench::ReportAlone("the save's thumbnail alone", "ours", thumbnail);
    bench::Report("format 1, 16-bit TIFF with Exif and a thumbnail (ImageMagick without start-up and loading)", "ours",
                  "convert -depth 16 -compress None", tiff, 1.3);
    printf("  ImageMagick start-up and loading: median %.3f s (taken off); ours megapixels per second: JPEG %.1f,"
           " TIFF %.1f\n",
           imBase.Median(), megapixels / jpeg[0].ours.Median(), megapixels / tiff.ours.Median());
    printf("goal (ratio ours / peer at most 1.30 in each row with a goal): %s\n",
           jpeg[0].Ratio() <= 1.3 && jpeg[2].Ratio() <= 1.3 && tiff.Ratio() <= 1.3 ? "met" : "NOT met");
    OvkESetDefaultSettings(nullptr);
    (void)image.SetBuffer(nullptr, nullptr, nullptr, nullptr);
    (void)OvkXTccbHost::Exit();
    return 0;
}
