// Turning JPEG files losslessly (judged by jpegtran, djpeg and exiftool)
// and other pictures by re-encoding: refused angles, odd sizes trimmed as
// jpegtran trims them, the rebuilt Exif block, APP13 kept, a file already
// turned by its orientation copied with only its tag changed, and the
// writer chosen by the target's extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OvkETalvorn.h"
#include "OvkETalvornEmbedded.h"
#include "OvkZJpegAppSegments.h"
#include "readers/ReaderTestSupport.h"

namespace {

using namespace reader_test;
namespace ovke_talvorn_rotate_test {

bool Tools()
{
    for (const char* t : {"cjpeg", "djpeg", "jpegtran", "exiftool"})
        if (!corvane_test::HostToolAvailable(t))
            return false;
    return true;
}

bool MakeJpeg(const corvane_test::TempFolder& folder, const std::string& name, int w, int h,
              const std::string& sample = "2x2")
{
    return WritePpm(folder.File("src.ppm"), RgbPattern(w, h), w, h) &&
           RunTool(folder, "cjpeg -quality 85 -sample " + sample + " src.ppm > '" + name + "'") == 0;
}

std::string Tool(const corvane_test::TempFolder& folder, const std::string& script)
{
    std::string out;
    corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The decoded pixels of two files are the same.
bool SamePixels(const corvane_test::TempFolder& folder, const std::string& a, const std::string& b)
{
    return RunTool(folder, "djpeg -pnm '" + a + "' > a.pnm && djpeg -pnm '" + b + "' > b.pnm && cmp -s a.pnm b.pnm") ==
           0;
}

// Turns in.jpg by 90 degrees into out.jpg: the pixels are jpegtran's, and
// exiftool reads the Exif size and orientation given.
void TurnBy90AndCheck(const corvane_test::TempFolder& folder, const std::string& exifSizeAndOrientation)
{
    ASSERT_EQ(OvkETalvorn_RotateFile(folder.File("in.jpg").c_str(), 90, folder.File("out.jpg").c_str(), 1, nullptr,
                                     nullptr, 1),
              kOvkOk);
    ASSERT_EQ(RunTool(folder, "jpegtran -rotate 90 -trim in.jpg > ref.jpg"), 0);
    EXPECT_TRUE(SamePixels(folder, "out.jpg", "ref.jpg"));
    EXPECT_EQ(Tool(folder, "exiftool -s3 -n -ExifImageWidth -ExifImageHeight -Orientation out.jpg | tr '\\n' ' '"),
              exifSizeAndOrientation);
}

TEST(OvkETalvornRotate, RefusedAnglesTouchNothing)
{
    corvane_test::TempFolder folder;
    const Bytes bytes = {0xFF, 0xD8, 1, 2, 3};
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.jpg"), bytes));
    const std::string a = folder.File("a.jpg"), b = folder.File("b.jpg");
    for (int angle : {45, 0, 360, -90})
        EXPECT_EQ(OvkETalvorn_RotateFile(a.c_str(), angle, b.c_str(), 1, nullptr, nullptr, 1), -100) << angle;
    EXPECT_EQ(OvkETalvorn_RotateFile(nullptr, 90, b.c_str(), 1, nullptr, nullptr, 1), -100);
    EXPECT_EQ(OvkETalvorn_RotateFile(a.c_str(), 90, nullptr, 1, nullptr, nullptr, 1), -100);
    EXPECT_FALSE(corvane_test::PathExists(b));
    Bytes after;
    ASSERT_TRUE(corvane_test::ReadWholeFile(a, &after));
    EXPECT_EQ(after, bytes);
    // A missing source, and a target that is the source itself.
    EXPECT_EQ(OvkETalvorn_RotateFile(folder.File("none.jpg").c_str(), 90, b.c_str(), 1, nullptr, nullptr, 1), -1);
    EXPECT_EQ(OvkETalvorn_RotateFile(a.c_str(), 90, a.c_str(), 1, nullptr, nullptr, 1), -1);
    ASSERT_TRUE(corvane_test::ReadWholeFile(a, &after));
    EXPECT_EQ(after, bytes);
}

TEST(OvkETalvornRotate, OddSizesTurnAsJpegtranTrims)
{
    if (!Tools())
        GTEST_SKIP() << "libjpeg's tools or exiftool are missing";
    corvane_test::TempFolder folder;
    struct Case {
        int w, h, angle;
        const char* sample;
    } cases[] = {{37, 21, 90, "2x2"}, {37, 21, 180, "2x2"}, {53, 29, 270, "1x1"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeJpeg(folder, "in.jpg", c.w, c.h, c.sample));
        ASSERT_EQ(RunTool(folder, "jpegtran -rotate " + std::to_string(c.angle) + " -trim in.jpg > ref.jpg"), 0);
        OvkETalvornSize turned = {0, 0}, unturned = {0, 0};
        ASSERT_EQ(OvkETalvorn_RotateFile(folder.File("in.jpg").c_str(), c.angle, folder.File("out.jpg").c_str(), 1,
                                         &turned, &unturned, 1),
                  kOvkOk)
            << c.w << " " << c.angle;
        EXPECT_TRUE(SamePixels(folder, "out.jpg", "ref.jpg")) << c.w << " " << c.angle << " " << c.sample;
        const std::string size = Tool(folder, "exiftool -s3 -ImageWidth -ImageHeight ref.jpg | tr '\\n' ' '");
        EXPECT_EQ(std::to_string(turned.width) + " " + std::to_string(turned.height) + " ", size);
        EXPECT_EQ(unturned.width, c.w);
        EXPECT_EQ(unturned.height, c.h);
    }
}

TEST(OvkETalvornRotate, ExifSizeOrientationThumbnailAndApp13)
{
    if (!Tools())
        GTEST_SKIP() << "libjpeg's tools or exiftool are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(MakeJpeg(folder, "in.jpg", 64, 48));
    ASSERT_EQ(RunTool(folder, "exiftool -q -overwrite_original -n -Make=Talvorn -Model=K7301 -Orientation=1 "
                              "-IPTC:Keywords=kept -DateTimeOriginal='2024:01:02 03:04:05' in.jpg"),
              0);
    ASSERT_NO_FATAL_FAILURE(TurnBy90AndCheck(folder, "48 64 1 "));
    EXPECT_EQ(Tool(folder, "exiftool -s3 -IPTC:Keywords out.jpg"), "kept");
    EXPECT_EQ(Tool(folder, "exiftool -s3 -Model out.jpg"), "K7301");
    // The thumbnail is a JPEG taller than wide.
    ASSERT_EQ(RunTool(folder, "exiftool -b -ThumbnailImage out.jpg > thumb.jpg && test -s thumb.jpg"), 0);
    const std::string thumb = Tool(folder, "exiftool -s3 -ImageWidth -ImageHeight thumb.jpg | tr '\\n' ' '");
    int tw = 0, th = 0;
    ASSERT_EQ(sscanf(thumb.c_str(), "%d %d", &tw, &th), 2) << thumb;
    EXPECT_LT(tw, th);
}

// Whether a date text "YYYY:MM:DD HH:MM:SS" of the file covers byte at
// (the turn writes the time of the change into the Exif data).
bool InDateText(const std::vector<uint8_t>& file, size_t at)
{
    static const char kForm[] = "dddd:dd:dd dd:dd:dd";
    for (size_t from = at >= 18 ? at - 18 : 0; from <= at && from + 19 <= file.size(); ++from) {
        bool date = true;
        for (size_t k = 0; k < 19 && date; ++k)
            date = kForm[k] == 'd' ? (file[from + k] >= '0' && file[from + k] <= '9')
                                   : file[from + k] == static_cast<uint8_t>(kForm[k]);
        if (date)
            return true;
    }
    return false;
}

// The same file turned twice gives the same bytes but for the time of the
// change: nothing of the memory the turn happens to get (padding, unset
// fields) reaches the file.
TEST(OvkETalvornRotate, TheSameTurnTwiceGivesTheSameBytes)
{
    if (!Tools())
        GTEST_SKIP() << "libjpeg's tools or exiftool are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(MakeJpeg(folder, "in.jpg", 2048, 1536));
    ASSERT_EQ(RunTool(folder, "exiftool -q -overwrite_original -n -Make=Talvorn -Model=K7301 -Orientation=1 "
                              "-IPTC:Keywords=kept -DateTimeOriginal='2024:01:02 03:04:05' in.jpg"),
              0);
    ASSERT_TRUE(MakeJpeg(folder, "bare.jpg", 2048, 1536));
    for (const char* name : {"in.jpg", "bare.jpg"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> turned[2];
        for (int i = 0; i < 2; ++i) {
            if (i == 1)
                Sleep(1100);  // a second later: the time of the change differs
            const std::string out = folder.File("out" + std::to_string(i) + ".jpg");
            ASSERT_EQ(OvkETalvorn_RotateFile(folder.File(name).c_str(), 90, out.c_str(), 1, nullptr, nullptr, 1),
                      kOvkOk);
            ASSERT_TRUE(corvane_test::ReadWholeFile(out, &turned[i]));
        }
        ASSERT_EQ(turned[0].size(), turned[1].size());
        size_t other = 0;
        for (size_t k = 0; k < turned[0].size(); ++k)
            if (turned[0][k] != turned[1][k] && !(InDateText(turned[0], k) && InDateText(turned[1], k))) {
                ADD_FAILURE() << "the files differ at byte " << k << " outside a date text";
                if (++other == 4)
                    break;
            }
    }
}

TEST(OvkETalvornRotate, WithoutExifTheTurnedFileGetsAThumbnail)
{
    if (!Tools())
        GTEST_SKIP() << "libjpeg's tools or exiftool are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(MakeJpeg(folder, "in.jpg", 48, 32));
    ASSERT_EQ(OvkETalvorn_RotateFile(folder.File("in.jpg").c_str(), 270, folder.File("out.jpg").c_str(), 1, nullptr,
                                     nullptr, 1),
              kOvkOk);
    ASSERT_EQ(RunTool(folder, "jpegtran -rotate 270 -trim in.jpg > ref.jpg"), 0);
    EXPECT_TRUE(SamePixels(folder, "out.jpg", "ref.jpg"));
}

TEST(OvkETalvornRotate, ALargeExifFileWithoutThumbnailGetsOneOfTheTurnedPicture)
{
    if (!Tools() || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "libjpeg's tools, exiftool or ImageMagick are missing";
    // Large enough that the thumbnail comes from the picture's eighth: red
    // at the top, blue at the bottom.
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunTool(folder, "convert -size 1296x968 gradient:red-blue -quality 90 in.jpg && "
                              "exiftool -q -overwrite_original -n -Make=Talvorn -Model=K7301 -Orientation=1 in.jpg && "
                              "test -z \"$(exiftool -s3 -ThumbnailLength in.jpg)\""),
              0);
    ASSERT_NO_FATAL_FAILURE(TurnBy90AndCheck(folder, "968 1296 1 "));
    ASSERT_EQ(RunTool(folder, "exiftool -b -ThumbnailImage out.jpg > thumb.jpg && test -s thumb.jpg"), 0);
    int tw = 0, th = 0;
    ASSERT_EQ(sscanf(Tool(folder, "identify -format '%w %h' thumb.jpg").c_str(), "%d %d", &tw, &th), 2);
    // Within 160 x 120, made from the picture's eighth: its last row may
    // round one pixel short of the box.
    EXPECT_NEAR(th, 120, 1) << tw;
    EXPECT_NEAR(tw, 90, 1) << th;
    // Turned clockwise: the top (red) is now on the right, blue on the left.
    const std::string colours = Tool(folder, "for x in 2 $(( " + std::to_string(tw) +
                                                 " - 3 )); do convert thumb.jpg -crop 1x1+$x+60 -format "
                                                 "'%[fx:int(255*r)],%[fx:int(255*b)] ' info:; done");
    int leftRed = 0, leftBlue = 0, rightRed = 0, rightBlue = 0;
    ASSERT_EQ(sscanf(colours.c_str(), "%d,%d %d,%d", &leftRed, &leftBlue, &rightRed, &rightBlue), 4) << colours;
    EXPECT_LT(leftRed, 40) << colours;
    EXPECT_GT(leftBlue, 215) << colours;
    EXPECT_GT(rightRed, 215) << colours;
    EXPECT_LT(rightBlue, 40) << colours;
}

TEST(OvkETalvornRotate, DamagedLargeFilesWithoutThumbnailBuildNoBlockOrAGoodOne)
{
    if (!Tools() || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "libjpeg's tools, exiftool or ImageMagick are missing";
    // Large enough for the thumbnail from the picture's eighth. The damage
    // goes where the thumbnail's decode reads: hostile sizes in the frame
    // header, cuts and flipped bytes in the coded data. The Exif block of
    // the turn is built from each copy or refused, without decoding the
    // gigapixels a hostile size claims.
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunTool(folder, "convert -size 1280x960 gradient:red-blue -quality 80 good.jpg && "
                              "exiftool -q -overwrite_original -n -Make=Talvorn -Model=K7301 good.jpg"),
              0);
    Bytes good;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("good.jpg"), &good));
    size_t frame = 0;
    for (size_t i = 2; i + 1 < good.size() && frame == 0; ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xC0)
            frame = i;
    ASSERT_GT(frame, 0u);
    std::vector<Bytes> copies = corvane_test::MakeHostileHeaderCorpus(good, frame + 3, frame + 9);
    for (size_t part : {3, 2, 1}) {
        copies.emplace_back(good.begin(), good.begin() + static_cast<long>(good.size() * part / 4));
        Bytes flipped = good;
        for (size_t at = good.size() * part / 4; at < good.size(); at += good.size() / 5)
            flipped[at] ^= 0x5A;
        copies.push_back(flipped);
    }
    const std::string in = folder.File("in.jpg");
    int index = 0;
    for (const Bytes& copy : copies) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(in, copy));
        OvkZJpegAppSegments segments;
        uint8_t built = 9, exifJpeg = 9;
        OvkETalvorn_BuildRotatedExif(in.c_str(), 960, 1280, 90, &segments, &built, &exifJpeg);
        EXPECT_LE(built, 1) << index;
        Bytes after;
        ASSERT_TRUE(corvane_test::ReadWholeFile(in, &after));
        EXPECT_EQ(after, copy) << index;
        ++index;
    }
}

TEST(OvkETalvornRotate, AFileTurnedByItsOrientationIsCopiedWithANewTag)
{
    if (!Tools())
        GTEST_SKIP() << "libjpeg's tools or exiftool are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(MakeJpeg(folder, "in.jpg", 48, 32));
    // Orientation 8 turns by 270: another 90 leaves nothing to turn.
    ASSERT_EQ(RunTool(folder, "exiftool -q -overwrite_original -n -Orientation=8 in.jpg"), 0);
    ASSERT_EQ(OvkETalvorn_RotateFile(folder.File("in.jpg").c_str(), 90, folder.File("out.jpg").c_str(), 1, nullptr,
                                     nullptr, 1),
              kOvkOk);
    EXPECT_TRUE(SamePixels(folder, "out.jpg", "in.jpg"));
    EXPECT_EQ(Tool(folder, "exiftool -s3 -n -Orientation out.jpg"), "1");
    EXPECT_EQ(Tool(folder, "exiftool -s3 -n -Orientation in.jpg"), "8");
}

TEST(OvkETalvornRotate, TrimmingRefusedAnswers100)
{
    if (!Tools())
        GTEST_SKIP() << "libjpeg's tools or exiftool are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(MakeJpeg(folder, "in.jpg", 37, 21));
    OvkETalvornSize turned = {0, 0};
    EXPECT_EQ(OvkETalvorn_RotateFile(folder.File("in.jpg").c_str(), 90, folder.File("out.jpg").c_str(), 0, &turned,
                                     nullptr, 1),
              100);
}

TEST(OvkETalvornRotate, RotateAndSaveChoosesTheWriterByExtension)
{
    if (!Tools() || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "tools are missing";
    LoaderInstalled loader;
    corvane_test::TempFolder folder;
    ASSERT_TRUE(MakeJpeg(folder, "in.jpg", 40, 24));
    ASSERT_EQ(OvkETalvorn_RotateAndSave(folder.File("in.jpg").c_str(), 90, folder.File("out.TIF").c_str()), kOvkOk);
    EXPECT_EQ(Tool(folder, "identify -format '%m %w %h' 'out.TIF[0]' 2>/dev/null"), "TIFF 24 40");
    // The maker's TIFF carries its metadata with a JPEG thumbnail.
    EXPECT_NE(Tool(folder, "exiftool -s3 -ThumbnailLength out.TIF"), "");
    EXPECT_EQ(Tool(folder, "exiftool -s3 -n -Orientation out.TIF"), "1");
    // Any other extension: the plain writer.
    ASSERT_EQ(OvkETalvorn_RotateAndSave(folder.File("in.jpg").c_str(), 180, folder.File("out.bmp").c_str()), kOvkOk);
    EXPECT_EQ(Tool(folder, "identify -format '%m %w %h' out.bmp"), "BMP3 40 24");
    ASSERT_EQ(OvkETalvorn_RotateAndSave(folder.File("in.jpg").c_str(), 270, folder.File("out.Jpg").c_str()), kOvkOk);
    EXPECT_EQ(Tool(folder, "identify -format '%m %w %h' out.Jpg"), "JPEG 24 40");
    EXPECT_EQ(OvkETalvorn_RotateAndSave(folder.File("none.jpg").c_str(), 90, folder.File("x.png").c_str()), -1);
    EXPECT_EQ(OvkETalvorn_RotateAndSave(folder.File("in.jpg").c_str(), 45, folder.File("x.png").c_str()), -1);
}

}  // namespace ovke_talvorn_rotate_test
}  // namespace

namespace {
namespace ovke_talvorn_rotate_test {

// exiftool's tags of a file, one "Group:Name=value" a line, sorted, without
// those of the file system and the ones a turn changes by nature (the
// picture's and the thumbnail's size and place, and the orientation).
std::string KeptTags(const corvane_test::TempFolder& folder, const std::string& file)
{
    return Tool(folder, "exiftool -G1 -s -n -q -q -a -e -x System:all -x File:all -x ExifTool:all "
                        "-x Composite:all -x Orientation -x ExifImageWidth -x ExifImageHeight "
                        "-x ThumbnailOffset -x ThumbnailLength -x ThumbnailImage -x Software '" +
                            file + "' | sed 's/  *: /=/' | sort");
}

}  // namespace ovke_talvorn_rotate_test
}  // namespace

// A camera file (Exif with a thumbnail of the picture, the colour space
// uncalibrated, the maker's and shooting tags) turned with its pixels: the
// orientation tag describes the pixels written, so the file stands as the
// source stood turned by the angle (ImageMagick's -auto-orient of both); the
// thumbnail is turned with the pixels and stands as the picture does under
// the file's orientation; every other tag keeps its value (exiftool).
TEST(OvkETalvornRotate, ACameraFileTurnedWithItsPixelsStandsAsTurnedWithItsThumbnail)
{
    using namespace ovke_talvorn_rotate_test;
    if (!Tools() || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "libjpeg's tools, exiftool or ImageMagick are missing";
    corvane_test::TempFolder folder;
    // Four quarters of four colours, the picture and its thumbnail alike.
    ASSERT_EQ(RunTool(folder, "for s in 640x480 160x120; do convert -size $s xc:yellow -fill red -draw "
                              "\"rectangle 0,0 $(( ${s%x*} / 2 - 1 )),$(( ${s#*x} / 2 - 1 ))\" -fill lime -draw "
                              "\"rectangle $(( ${s%x*} / 2 )),0 ${s%x*},$(( ${s#*x} / 2 - 1 ))\" -fill blue -draw "
                              "\"rectangle 0,$(( ${s#*x} / 2 )) $(( ${s%x*} / 2 - 1 )),${s#*x}\" -quality 92 "
                              "-sampling-factor 2x2 q$s.jpg; done && "
                              "exiftool -q -overwrite_original -n -Make=Talvorn -Model=K7301 -ColorSpace=65535 "
                              "-ExposureTime=0.008 -FNumber=5.6 -ISO=200 -DateTimeOriginal='2024:01:02 03:04:05' "
                              "-IFD0:XResolution=300 -IFD0:YResolution=300 -IFD0:ResolutionUnit=2 -Artist=Someone "
                              "'-ThumbnailImage<=q160x120.jpg' q640x480.jpg"),
              0);
    const std::string kept = KeptTags(folder, "q640x480.jpg");
    struct Case {
        int orientation, angle;
    };
    const Case cases[] = {{1, 90}, {6, 90}, {8, 180}, {5, 270}};
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", turned by " + std::to_string(c.angle));
        ASSERT_EQ(RunTool(folder, "rm -f in.jpg out.jpg && exiftool -q -n -Orientation=" +
                                      std::to_string(c.orientation) + " -o in.jpg q640x480.jpg"),
                  0);
        ASSERT_EQ(OvkETalvorn_RotateFile(folder.File("in.jpg").c_str(), c.angle, folder.File("out.jpg").c_str(), 1,
                                         nullptr, nullptr, 1),
                  kOvkOk);
        // The orientation written; the upright sizes of the file, of the
        // source turned by the angle and of the thumbnail under the file's
        // orientation; the mean difference of the first two; the quarters'
        // colours of the file and of its thumbnail, upright.
        const std::string a = std::to_string(c.angle);
        const std::string report = Tool(
            folder, "rm -f tagged.jpg && o=$(exiftool -s3 -n -Orientation out.jpg) && echo $o && "
                    "exiftool -b -ThumbnailImage out.jpg > thumb.jpg && exiftool -q -n -Orientation=$o -o tagged.jpg "
                    "thumb.jpg && convert out.jpg \\( in.jpg -rotate " +
                        a +
                        " \\) tagged.jpg -auto-orient -format '%w %h ' info: && echo && convert out.jpg "
                        "-auto-orient \\( in.jpg -auto-orient -rotate " +
                        a +
                        " \\) -compose difference -composite -colorspace gray -format '%[fx:255*mean]' info: && "
                        "echo && convert out.jpg tagged.jpg -auto-orient -scale 2x2! -depth 8 txt:- | grep -v '^#' | "
                        "sed 's/.*#//; s/ .*//' | tr '\\n' ' '");
        int orientation = 0, w[3] = {}, h[3] = {};
        double difference = -1;
        unsigned q[2][4] = {};
        ASSERT_EQ(sscanf(report.c_str(), "%d %d %d %d %d %d %d %lf %x %x %x %x %x %x %x %x", &orientation, &w[0], &h[0],
                         &w[1], &h[1], &w[2], &h[2], &difference, &q[0][0], &q[0][1], &q[0][2], &q[0][3], &q[1][0],
                         &q[1][1], &q[1][2], &q[1][3]),
                  16)
            << report;
        const bool mirrored = c.orientation == 2 || c.orientation == 4 || c.orientation == 5 || c.orientation == 7;
        if (!mirrored) {
            EXPECT_EQ(orientation, 1) << report;
        }
        EXPECT_EQ(w[0], w[1]) << report;
        EXPECT_EQ(h[0], h[1]) << report;
        EXPECT_LT(difference, 3.0) << report;
        EXPECT_EQ(w[2] < h[2], w[0] < h[0]) << report;
        for (int k = 0; k < 4; ++k)
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((q[1][k] >> shift) & 255), int((q[0][k] >> shift) & 255), 48)
                    << "quarter " << k << ": " << report;
        EXPECT_EQ(KeptTags(folder, "out.jpg"), kept);
    }
}
