// Saving a 24-megapixel engine image (6,000 x 4,000, 8 bits a channel) with
// the maker's writers, side by side with the peers on the same pixels in
// the same run, single-threaded:
//   1. format 3, a JPEG at quality 75 with Exif and a thumbnail, against
//      `cjpeg -quality 75` reading the same picture as a PPM;
//   2. format 1, an uncompressed 16-bit TIFF with Exif and a thumbnail,
//      against ImageMagick writing an uncompressed 16-bit TIFF of the same
//      picture from its pixel cache (its start-up and loading, measured
//      apart, taken off).
// Before timing, both files are read back by the peers and compared.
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

#include <string>
#include <vector>

#include "BenchSupport.h"
#include "EngineBenchSupport.h"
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

double TimeSave(OvkEImageServerTccb* image, const std::string& path, int format)
{
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        const double start = Now();
        if (OvkETalvorn_SaveFile(path.c_str(), image, format, 0, 1, 75) != 0)
            Fail("save");
        const double t = Now() - start;
        if (i == 0 || t < best)
            best = t;
    }
    return best;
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
    if (memory.Write(&zero, &one) != kOvkOk || memory.SetLength(0) != kOvkOk || memory.SeekTo(0, kOvkSeekStart) != kOvkOk)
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

double BestOf3(const std::string& command)
{
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        const double t = TimeCommand(command);
        if (t < 0)
            return -1;
        if (best < 0 || t < best)
            best = t;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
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
        printf("%s: best %.3f s\n", dib ? "dib" : "tccb", RepeatEncoding(image.GetPicture(), dib, atoi(argv[2]),
                                                                    argc > 3 ? folder.File("encoder.jpg").c_str() : nullptr));
        OvkESetDefaultSettings(nullptr);
        (void)image.SetBuffer(nullptr, nullptr, nullptr, nullptr);
        (void)OvkXTccbHost::Exit();
        return 0;
    }

    // The picture for the peers, and the check of our files.
    const bool tools = corvane_test::HostToolAvailable("convert") && corvane_test::HostToolAvailable("cjpeg");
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
        if (corvane_test::RunHostCommand("cd '" + dir +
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
        const int worse = corvane_test::RunHostCommand(check, &out);
        printf("PSNR against the picture (ours, cjpeg): %s", out.c_str());
        if (worse != 0)
            Fail("our JPEG is further from the picture than cjpeg's");
    }

    const double jpegTime = TimeSave(&image, jpg, 3);
    const double tiffTime = TimeSave(&image, tif, 1);
    // Where the JPEG save's time goes: the encoder alone on the same buffer.
    double encodeTime = 0;
    for (int i = 0; i < 3; ++i) {
        OvkZStorageFile file(folder.File("encoder.jpg").c_str());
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
        if (i == 0 || t < encodeTime)
            encodeTime = t;
    }
    printf("the encoder alone: %.3f s\n", encodeTime);
    // The save's thumbnail: the picture reduced into 160 x 120 (quality 2,
    // alpha-weighted; the picture is opaque).
    double thumbnailTime = 0;
    for (int i = 0; i < 3; ++i) {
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
        OvkEFreeBuffer(made);
        if (i == 0 || t < thumbnailTime)
            thumbnailTime = t;
    }
    printf("the thumbnail alone: %.3f s\n", thumbnailTime);
    double cjpegTime = -1, imTime = -1, imBase = -1;
    if (tools) {
        cjpegTime = BestOf3("cd '" + dir + "' && cjpeg -quality 75 in.ppm > peer.jpg");
        // The save's own sampling (4:2:2, a third more blocks than the
        // peer's default 4:2:0), beside the encoder alone.
        const double cjpeg422 = BestOf3("cd '" + dir + "' && cjpeg -quality 75 -sample 2x1 in.ppm > peer.jpg");
        printf("cjpeg -quality 75 -sample 2x1 (the save's 4:2:2): %.3f s; the encoder alone against it: %.2f\n",
               cjpeg422, cjpeg422 > 0 ? encodeTime / cjpeg422 : 0);
        const std::string im = "cd '" + dir + "' && MAGICK_THREAD_LIMIT=1 convert in.mpc";
        imBase = BestOf3(im + " null:");
        imTime = BestOf3(im + " -depth 16 -compress None peer.tif") - imBase;
        printf("ImageMagick start-up and loading: %.3f s (taken off)\n", imBase);
    } else {
        printf("cjpeg or ImageMagick missing: our figures only\n");
    }

    printf("%-26s %9s %9s %9s %8s %6s\n", "task", "ours", "peer", "ours MP/s", "ours/peer", "goal");
    bool reached = true;
    struct Row {
        const char* name;
        double ours, theirs;
    };
    const Row rows[] = {{"format 3 / cjpeg -q 75", jpegTime, cjpegTime},
                        {"format 1 / IM 16-bit TIFF", tiffTime, imTime}};
    for (const Row& r : rows) {
        const double ratio = r.theirs > 0 ? r.ours / r.theirs : 0;
        const bool ok = r.theirs <= 0 || ratio <= 1.3;
        reached = reached && ok;
        printf("%-26s %8.3fs %8.3fs %9.1f %8.2f %6s\n", r.name, r.ours, r.theirs, megapixels / r.ours, ratio,
               r.theirs > 0 ? (ok ? "met" : "missed") : "-");
    }
    printf("goal (within 1.3x of each peer): %s\n", reached ? "reached" : "not reached");
    OvkESetDefaultSettings(nullptr);
    (void)image.SetBuffer(nullptr, nullptr, nullptr, nullptr);
    (void)OvkXTccbHost::Exit();
    return 0;
}
