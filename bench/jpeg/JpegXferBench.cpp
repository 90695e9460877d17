// The lossless turn and the thumbnail tools on a 24-megapixel picture,
// alternately with jpegtran -rotate 90 -trim (file to file) and with
// vipsthumbnail -s 160 (goals: ratio ours / peer at most 1.0 each) and
// djpeg -scale 1/8 for a 160-pixel thumbnail.
// Outputs are checked before timing: the turned files must decode to the
// same pixels as jpegtran's, the thumbnail must have the right size; every
// timed run, ours and the peers', must then give the checked file's bytes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "JpegBenchSupport.h"
#include "OvkBHJpegTools.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TestSupport.h"

using namespace bench;

namespace {
namespace jpeg_xfer_bench {

// The lossless turn from file to file; seconds.
double TurnFile(const std::string& in, const std::string& out)
{
    const double start = Now();
    (void)DeleteFileA(out.c_str());
    OvkZStorageFile source(in.c_str());
    OvkZStorageFile target(out.c_str());
    if (source.Open(kOvkFileRead) != kOvkOk || target.Create(kOvkFileWrite) != kOvkOk)
        Fail("open");
    OvkBHJSize turned;
    if (OvkBHJpegTools::RotateLossless(&source, &target, 90, nullptr, true, &turned, nullptr, false, false, 0) != 0)
        Fail("turn");
    (void)target.Close();
    (void)source.Close();
    return Now() - start;
}

// A 160-pixel thumbnail of the file: the picture decoded at one eighth,
// scaled and encoded; seconds.
double Thumbnail(OvkZTccbSection* section, const std::string& in, const std::string& out)
{
    const double start = Now();
    (void)DeleteFileA(out.c_str());
    OvkZStorageFile source(in.c_str());
    OvkZStorageFile target(out.c_str());
    if (source.Open(kOvkFileRead) != kOvkOk || target.Create(kOvkFileWrite) != kOvkOk)
        Fail("open");
    const uint32_t fill = 0;
    OvkZTccb* b = section->CreateTccb(4, &fill, 4);
    if (b == nullptr || OvkBHJpegTools::DecodeStorageToTccb(&source, b, true) != 0)
        Fail("decode");
    const OvkBHJSize box{160, 160};
    if (OvkBHJpegTools::MakeThumbnailToStorage(b, &target, 0, &box, 0, 0, 0, true, false) != 0)
        Fail("thumbnail");
    (void)section->DeleteTccb(b);
    (void)target.Close();
    (void)source.Close();
    return Now() - start;
}

}  // namespace jpeg_xfer_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace jpeg_xfer_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    const int32_t w = argc > 1 ? atoi(argv[1]) : 6000;
    const int32_t h = argc > 2 ? atoi(argv[2]) : 4000;
    corvane_test::TempFolder folder;
    const std::string unixFolder = corvane_test::UnixPath(folder.Path());
    printf("picture %d x %d, quality 90, 4:2:0\n", w, h);
    if (!WritePpm(folder.File("photo.ppm"), w, h, MakePhoto(w, h)))
        Fail("ppm");
    std::string output;
    if (bench::RunCommand("cd '" + unixFolder +
                              "' && cjpeg -quality 90 -outfile photo.jpg photo.ppm && rm photo.ppm && "
                              "jpegtran -rotate 90 -trim -outfile peer.jpg photo.jpg && ls -l *.jpg",
                          &output) != 0)
        Fail(("cjpeg: " + output).c_str());
    printf("%s", output.c_str());

    OvkZTccbManager manager;
    if (manager.InitRealMem(int64_t(256) << 20, nullptr) != kOvkOk)
        Fail("real memory");
    OvkZTccbSection* section = manager.CreateSection(4096 * 16, "XferBench", folder.Path().c_str(), nullptr,
                                                     uint64_t(1) << 30);
    if (section == nullptr)
        Fail("section");

    // Checks first: the same pixels as jpegtran's turn, a 160-pixel thumbnail.
    const std::string photo = folder.File("photo.jpg");
    (void)TurnFile(photo, folder.File("ours.jpg"));
    (void)Thumbnail(section, photo, folder.File("thumb.jpg"));
    if (bench::RunCommand("cd '" + unixFolder +
                              "' && test \"$(djpeg ours.jpg | md5sum)\" = \"$(djpeg peer.jpg | md5sum)\" && "
                              "djpeg thumb.jpg | head -n 2 | tail -n 1 && "
                              "vipsthumbnail photo.jpg -s 160 -o vips.jpg && "
                              "djpeg -scale 1/8 -outfile eighth.ppm photo.jpg && "
                              "djpeg vips.jpg | head -n 2 | tail -n 1 && ls -l ours.jpg",
                          &output) != 0)
        Fail(("check: " + output).c_str());
    printf("thumbnail (ours, vipsthumbnail): %s\n", output.c_str());

    // Every timed run must give the bytes of the file checked above.
    const auto checked = [&folder](const char* name) {
        return [path = folder.File(name), bytes = bench::FileBytes(folder.File(name))](double seconds) {
            bench::CheckSameFile(path, bytes);
            return seconds;
        };
    };
    const auto peer = [&unixFolder](const std::string& command, const std::function<double(double)>& check) {
        return [&unixFolder, command, check]() {
            return check(bench::TimeCommand("cd '" + unixFolder + "' && " + command, 1));
        };
    };
    const auto turned = checked("ours.jpg");
    const auto thumb = checked("thumb.jpg");
    bench::Report("turn 90, file to file", "ours", "jpegtran -rotate 90 -trim",
                  bench::Alternate([&] { return turned(TurnFile(photo, folder.File("ours.jpg"))); },
                                   peer("jpegtran -rotate 90 -trim -outfile peer.jpg photo.jpg", checked("peer.jpg"))),
                  1.0);
    const std::vector<bench::Comparison> thumbs = bench::AlternateWithPeers(
        [&] { return thumb(Thumbnail(section, photo, folder.File("thumb.jpg"))); },
        {peer("vipsthumbnail photo.jpg -s 160 -o vips.jpg", checked("vips.jpg")),
         peer("djpeg -scale 1/8 -outfile eighth.ppm photo.jpg", checked("eighth.ppm"))});
    bench::Report("160-pixel thumbnail", "ours", "vipsthumbnail -s 160", thumbs[0], 1.0);
    bench::Report("160-pixel thumbnail", "ours", "djpeg -scale 1/8", thumbs[1], 0);
    return 0;
}
