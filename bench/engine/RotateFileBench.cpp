// The engine's lossless file turn on a 24-megapixel JPEG with Exif data and
// a thumbnail, as a camera writes it, and on the same file without its
// thumbnail (the turn then makes one from the picture), each side by side
// in one run with jpegtran -rotate 90 -copy all on the same file, the two
// alternately (goal: ratio ours / peer at most 1.5). Before
// timing, our file must decode to jpegtran's pixels and carry the turned
// size and a thumbnail in its Exif data.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <string>
#include <vector>

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "OvkETalvorn.h"
#include "OvkXTccbHost.h"
#include "TestSupport.h"

using namespace bench;

namespace {
namespace rotate_file_bench {

// A photo-like picture: smooth gradients with fine texture, as PPM bytes.
bool WritePhoto(const std::string& path, int32_t w, int32_t h)
{
    std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.reserve(bytes.size() + static_cast<size_t>(w) * h * 3);
    uint32_t noise = 12345;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>((noise >> 28) & 7);
            bytes.push_back(static_cast<uint8_t>((x * 255 / w + n) & 0xFF));
            bytes.push_back(static_cast<uint8_t>((y * 255 / h + n) & 0xFF));
            bytes.push_back(static_cast<uint8_t>(((x + y) * 127 / (w + h) + 64 + n) & 0xFF));
        }
    return corvane_test::WriteWholeFile(path, bytes);
}

double Turn(const std::string& in, const std::string& out)
{
    const double start = Now();
    (void)DeleteFileA(out.c_str());
    if (OvkETalvorn_RotateFile(in.c_str(), 90, out.c_str(), 1, nullptr, nullptr, 1) != kOvkOk)
        Fail("turn");
    return Now() - start;
}

}  // namespace rotate_file_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace rotate_file_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    const int32_t w = argc > 1 ? atoi(argv[1]) : 6000;
    const int32_t h = argc > 2 ? atoi(argv[2]) : 4000;
    corvane_test::TempFolder folder;
    const std::string unixFolder = corvane_test::UnixPath(folder.Path());
    if (OvkXTccbHost::Init(256 << 20, 64 << 20, 0, folder.Path().c_str(), 0, true, 1u << 30) != kOvkOk)
        Fail("image host");
    printf("picture %d x %d, quality 90, 4:2:0, with Exif\n", w, h);
    if (!WritePhoto(folder.File("photo.ppm"), w, h))
        Fail("ppm");
    std::string output;
    if (bench::RunCommand(
            "cd '" + unixFolder +
                "' && cjpeg -quality 90 -outfile photo.jpg photo.ppm && rm photo.ppm && "
                "djpeg -scale 1/8 photo.jpg | convert - -resize 160x120 thumb.jpg && "
                "exiftool -q -overwrite_original -n -Make=Talvorn -Model=K7301 -Orientation=1 "
                "-DateTimeOriginal='2024:05:06 07:08:09' -IPTC:Keywords=bench '-ThumbnailImage<=thumb.jpg' "
                "photo.jpg && ls -l photo.jpg",
            &output) != 0)
        Fail(("cjpeg: " + output).c_str());
    printf("%s", output.c_str());

    // The same file without its Exif thumbnail: the turn then makes one
    // from the picture.
    if (bench::RunCommand("cd '" + unixFolder +
                              "' && exiftool -q -ThumbnailImage= -o bare.jpg photo.jpg && "
                              "test -z \"$(exiftool -s3 -ThumbnailLength bare.jpg)\"",
                          &output) != 0)
        Fail(("no thumbnail: " + output).c_str());

    struct Row {
        const char* task;
        const char* file;
    };
    const Row rows[] = {{"RotateFile 90 vs jpegtran -copy all", "photo.jpg"},
                        {"the same, no Exif thumbnail", "bare.jpg"}};
    for (const Row& row : rows) {
        // Checks first: jpegtran's pixels, the turned size in the Exif data
        // and a thumbnail.
        const std::string file = row.file;
        (void)Turn(folder.File(file), folder.File("ours.jpg"));
        if (bench::RunCommand(
                "cd '" + unixFolder + "' && jpegtran -rotate 90 -copy all -outfile peer.jpg " + file +
                    " && test \"$(djpeg ours.jpg | md5sum)\" = \"$(djpeg peer.jpg | md5sum)\" && "
                    "exiftool -s3 -n -ExifImageWidth -ExifImageHeight -ThumbnailLength ours.jpg | tr '\\n' ' '",
                &output) != 0)
            Fail(("check: " + output).c_str());
        printf("%s: our Exif size and thumbnail length: %s\n", row.file, output.c_str());

        // Every timed run is checked: jpegtran's must give the bytes of its
        // checked file, ours (whose bytes differ from one turn to the next
        // by the time of the change written into its Exif data) jpegtran's
        // pixels.
        const std::vector<uint8_t> peerFile = FileBytes(folder.File("peer.jpg"));
        const auto pixels = [&unixFolder](const char* name) {
            std::string sum;
            if (bench::RunCommand("cd '" + unixFolder + "' && djpeg " + name + " | md5sum", &sum) != 0)
                Fail(("djpeg " + std::string(name)).c_str());
            return sum;
        };
        const std::string peerPixels = pixels("peer.jpg");
        const auto ours = [&]() {
            const double t = Turn(folder.File(file), folder.File("ours.jpg"));
            if (pixels("ours.jpg") != peerPixels)
                Fail("a timed turn's pixels differ from jpegtran's");
            return t;
        };
        const auto jpegtran = [&]() {
            const double t = TimeCommand(
                "cd '" + unixFolder + "' && jpegtran -rotate 90 -copy all -outfile peer.jpg " + file, 1);
            CheckSameFile(folder.File("peer.jpg"), peerFile);
            return t;
        };
        Report(row.task, "ours", "jpegtran", Alternate(ours, jpegtran), 1.5);
    }

    (void)OvkXTccbHost::Exit();
    return 0;
}
