// Reading pictures by extension through the engine's entries: the request
// codes, the JPEG row in any case of its extension (judged by djpeg), a
// TIFF the maker's reader refuses, Photoshop files through the factory, the
// LZW refusal (tiffcp's output), upright reading by the Exif orientation
// (exiftool's tag), and the maker's raw files developed by the library.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../formats/HostileFiles.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkEExport.h"
#include "OvkEServices.h"
#include "OvkESourceReaderFactory.h"
#include "OvkETalExifLib.h"
#include "OvkETalvorn.h"
#include "OvkETalvornImageSettings.h"
#include "OvkETalvornParams.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "OvkZBlockPool.h"
#include "readers/RawReaderTestSupport.h"
#include "readers/ReaderTestSupport.h"
#include "readers/TalRawScript.h"

namespace {

using namespace reader_test;
namespace ovke_talvorn_read_test {
typedef std::unique_ptr<OvkEImageServerTccb> Image;

Image Read(const std::string& path, uint8_t upright = 0, uint8_t thumbnail = 0, uint8_t preview = 0)
{
    return Image(Tal_OvkETalvorn_Read(path.c_str(), nullptr, thumbnail, upright, -2, preview, nullptr));
}

bool MakeJpeg(const corvane_test::TempFolder& folder, const std::string& name, int w, int h)
{
    return WritePpm(folder.File("src.ppm"), RgbPattern(w, h), w, h) &&
           RunTool(folder, "cjpeg -quality 90 -sample 1x1 src.ppm > '" + name + "'") == 0;
}

TEST(OvkETalvornRead, RequestCodes)
{
    EXPECT_EQ(OvkETalvorn::RequestCode(1, 1), 241);
    EXPECT_EQ(OvkETalvorn::RequestCode(1, 0), 241);
    EXPECT_EQ(OvkETalvorn::RequestCode(0, 1), 1792);
    EXPECT_EQ(OvkETalvorn::RequestCode(0, 0), 0);
}

// The picture view drops one picture for the next. Opened again and again,
// a JPEG takes the frames the last one gave back: the memory the buffer
// system holds stays flat, and nothing is committed anew after the first
// open; every open reads the same pixels.
TEST(OvkETalvornRead, JpegsOpenedInARowReuseTheFramesOfTheLast)
{
    if (!corvane_test::HostToolAvailable("cjpeg"))
        GTEST_SKIP() << "libjpeg's tools are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(MakeJpeg(folder, "a.jpg", 301, 203));
    const OvkZBlockPool& pool = OvkXTccbHost::GetManager().GetRealMemory().GetPool();
    Bytes first;
    {
        Image image = Read(folder.File("a.jpg"));
        ASSERT_TRUE(image);
        Picture p;
        ASSERT_TRUE(ReadAll(image.get(), &p));
        first = ToRgb(p);
    }
    const int64_t commits = pool.GetCommits();
    const int committed = pool.GetCommitted();
    for (int i = 0; i < 6; ++i) {
        Image image = Read(folder.File("a.jpg"));
        ASSERT_TRUE(image);
        Picture p;
        ASSERT_TRUE(ReadAll(image.get(), &p));
        EXPECT_EQ(ToRgb(p), first) << i;
        image.reset();
        EXPECT_EQ(pool.GetCommitted(), committed) << i;
    }
    EXPECT_EQ(pool.GetCommits(), commits);
}

TEST(OvkETalvornRead, NullPathsAndMissingFiles)
{
    corvane_test::TempFolder folder;
    EXPECT_EQ(Tal_OvkETalvorn_Read(nullptr, nullptr, 0, 0, -2, 0, nullptr), nullptr);
    EXPECT_EQ(Tal_OvkETalvorn_ReadTRF(nullptr, nullptr, 0, 0, -2, 0, nullptr), nullptr);
    EXPECT_FALSE(Read(folder.File("none.jpg")));
    EXPECT_FALSE(Read(folder.File("none.tif")));
    EXPECT_FALSE(Read(folder.File("none.trf")));
    EXPECT_FALSE(OvkETalvorn_TestLzwTiff(nullptr));
    EXPECT_FALSE(OvkETalvorn_TestLzwTiff(folder.File("none.tif").c_str()));
}

namespace lzw_test {
int g_opens = 0;
int32_t CountedOpen(ITalUnknown** out, const char*, int32_t)
{
    ++g_opens;
    *out = nullptr;
    return 1;
}
}  // namespace lzw_test

TEST(OvkETalvornRead, LzwTestAnswersAJpegFromItsFirstBytes)
{
    // The metadata library is asked of a TIFF (whatever its name), never of
    // a file that begins as a JPEG stream (whatever its name).
    using namespace lzw_test;
    static OvkETalExifApi counted;
    counted.openFile = CountedOpen;
    struct StandIn {
        StandIn() { OvkESetTalExifApi(&counted); }
        ~StandIn() { OvkESetTalExifApi(nullptr); }
    } standIn;
    corvane_test::TempFolder folder;
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
    const std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::vector<uint8_t> soiOnly = {0xFF, 0xD8};
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        int opens;
    } cases[] = {{"a.jpg", &jpeg, 0}, {"a.tif", &jpeg, 0}, {"b.tif", &tiff, 1}, {"b.jpg", &tiff, 1},
                 {"c.jpg", &soiOnly, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(c.name), *c.bytes));
        g_opens = 0;
        EXPECT_FALSE(OvkETalvorn_TestLzwTiff(folder.File(c.name).c_str()));
        EXPECT_EQ(g_opens, c.opens);
    }
}

TEST(OvkETalvornRead, MixedCaseJpegEqualsDjpeg)
{
    if (!corvane_test::HostToolAvailable("cjpeg") || !corvane_test::HostToolAvailable("djpeg"))
        GTEST_SKIP() << "libjpeg's tools are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(MakeJpeg(folder, "a.JpG", 37, 21));
    ASSERT_EQ(RunTool(folder, "djpeg -nosmooth -pnm a.JpG | tail -c " + std::to_string(37 * 21 * 3) + " > ref.rgb"), 0);
    Bytes reference;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("ref.rgb"), &reference));
    Image image = Read(folder.File("a.JpG"));
    ASSERT_TRUE(image);
    EXPECT_EQ(BoundsOf(image), OvkZRect(0, 0, 37, 21));
    Picture p;
    ASSERT_TRUE(ReadAll(image.get(), &p));
    // The engine's decoder rounds its transform differently: a few levels,
    // more at the pattern's sharp edges, next to nothing on average.
    const Bytes ours = ToRgb(p);
    ASSERT_EQ(ours.size(), reference.size());
    EXPECT_LE(MaxDifference(ours, reference), 16);
    double sum = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        sum += ours[i] > reference[i] ? ours[i] - reference[i] : reference[i] - ours[i];
    EXPECT_LE(sum / ours.size(), 1.5);
}

// A baseline YCbCr JPEG opens through the fast path: the picture is the
// codec's fast decode of the file. A progressive one, which the fast decoder
// refuses, opens through the maker's JPEG reader.
TEST(OvkETalvornRead, BaselineJpegIsTheFastDecodeAndProgressiveIsRead)
{
    if (!corvane_test::HostToolAvailable("cjpeg") || !corvane_test::HostToolAvailable("djpeg"))
        GTEST_SKIP() << "libjpeg's tools are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(WritePpm(folder.File("src.ppm"), RgbPattern(53, 29), 53, 29));
    ASSERT_EQ(RunTool(folder, "cjpeg -quality 90 src.ppm > b.jpg && cjpeg -quality 90 -progressive src.ppm > p.jpg && "
                              "djpeg -nosmooth -pnm p.jpg | tail -c " +
                                  std::to_string(53 * 29 * 3) + " > p.rgb"),
              0);
    Image baseline = Read(folder.File("b.jpg"), 1);
    ASSERT_TRUE(baseline);
    Picture ours;
    ASSERT_TRUE(ReadAll(baseline.get(), &ours));
    OvkBHJpegRead reader;
    ASSERT_TRUE(reader.Open(folder.File("b.jpg").c_str()));
    OvkZTccb* want = OvkECreateBuffer(4);
    ASSERT_TRUE(reader.DecodeToTarget(8, nullptr, want, 1, false));
    Picture fast;
    {
        OvkEImageServerTccb image;
        ASSERT_EQ(image.SetBuffer(want, nullptr, nullptr, nullptr), kOvkOk);
        ASSERT_TRUE(ReadAll(&image, &fast));
    }
    OvkEFreeBuffer(want);
    EXPECT_EQ(ours.rect, OvkZRect(0, 0, 53, 29));
    EXPECT_EQ(ours.bytes, fast.bytes);

    Image progressive = Read(folder.File("p.jpg"), 1);
    ASSERT_TRUE(progressive);
    Picture p;
    ASSERT_TRUE(ReadAll(progressive.get(), &p));
    Bytes reference;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("p.rgb"), &reference));
    EXPECT_LE(MaxDifference(ToRgb(p), reference), 16);
}

namespace {

// The file with its frame header's size set to width x height; false when
// it has no frame header.
bool DeclareSize(Bytes* jpeg, uint16_t width, uint16_t height)
{
    for (size_t i = 2; i + 9 < jpeg->size(); ++i) {
        const uint8_t m = (*jpeg)[i + 1];
        if ((*jpeg)[i] != 0xFF || m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC)
            continue;
        (*jpeg)[i + 5] = static_cast<uint8_t>(height >> 8);
        (*jpeg)[i + 6] = static_cast<uint8_t>(height);
        (*jpeg)[i + 7] = static_cast<uint8_t>(width >> 8);
        (*jpeg)[i + 8] = static_cast<uint8_t>(width);
        return true;
    }
    return false;
}

}  // namespace

// A JPEG whose frame header declares 65535 x 65535 in a few kilobytes of
// file: the engine's read refuses it once it has read the frame header,
// before any buffer is made (within 50 ms of the thread's processor time and
// 64 MB of memory), whether its scan is baseline or progressive, grey or in
// colour, a small picture's or one large enough for the split decode; with
// the thumbnail and preview requests too.
TEST(OvkETalvornRead, AHugeDeclaredSizeIsRefusedAtTheFrameHeader)
{
    if (!corvane_test::HostToolAvailable("cjpeg"))
        GTEST_SKIP() << "libjpeg's tools are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(WritePpm(folder.File("small.ppm"), RgbPattern(64, 48), 64, 48));
    ASSERT_TRUE(WritePpm(folder.File("large.ppm"), RgbPattern(1600, 1200), 1600, 1200));
    ASSERT_EQ(RunTool(folder, "cjpeg -quality 75 small.ppm > a.jpg && cjpeg -quality 75 -progressive small.ppm > "
                              "b.jpg && cjpeg -quality 75 -grayscale small.ppm > c.jpg && cjpeg -quality 75 "
                              "-sample 2x1 large.ppm > d.jpg && cjpeg -quality 75 -progressive large.ppm > e.jpg"),
              0);
    // The files as made open (and what a first read in the process loads
    // is loaded before the refusals are timed).
    EXPECT_EQ(BoundsOf(Read(folder.File("a.jpg"))), OvkZRect(0, 0, 64, 48));
    EXPECT_EQ(BoundsOf(Read(folder.File("e.jpg"))), OvkZRect(0, 0, 1600, 1200));
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        Bytes jpeg;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(std::string(name) + ".jpg"), &jpeg));
        ASSERT_TRUE(DeclareSize(&jpeg, 65535, 65535)) << name;
        const std::string huge = folder.File(std::string(name) + "-huge.jpg");
        ASSERT_TRUE(corvane_test::WriteWholeFile(huge, jpeg));
        for (uint8_t request : {0, 1, 2}) {
            corvane_test::MemoryPeakWatch memory;
            corvane_test::ThreadTimeWatch time;
            Image image = Read(huge, 1, request == 1, request == 2);
            const double seconds = time.Seconds();
            EXPECT_FALSE(image) << name << " " << int(request);
            EXPECT_LT(seconds, 0.05) << name << " " << int(request);
            EXPECT_LT(memory.Growth(), size_t(64) << 20) << name << " " << int(request);
        }
    }
}

// The size a picture of the default section may have: its 4-byte pixels
// within the section's largest size (2,097,152,000 bytes).
TEST(OvkETalvornRead, PicturesFitTheDefaultSection)
{
    struct Case {
        int64_t width, height;
        bool fits;
    };
    const Case cases[] = {
        {1, 1, true},          {64, 48, true},        {20000, 26214, true},  // 2,097,120,000 bytes
        {20000, 26215, false}, {65535, 65535, false}, {0, 10, false},       {10, -1, false}, {1ll << 32, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OvkEPictureFits(c.width, c.height), c.fits) << c.width << " x " << c.height;
}

TEST(OvkETalvornRead, UprightTurnsByTheExifOrientation)
{
    if (!corvane_test::HostToolAvailable("exiftool") || !corvane_test::HostToolAvailable("cjpeg"))
        GTEST_SKIP() << "exiftool or cjpeg is missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(MakeJpeg(folder, "six.jpg", 40, 24));
    ASSERT_EQ(RunTool(folder, "exiftool -q -overwrite_original -n -Orientation=6 six.jpg"), 0);
    EXPECT_EQ(BoundsOf(Read(folder.File("six.jpg"), 1)), OvkZRect(0, 0, 24, 40));
    EXPECT_EQ(BoundsOf(Read(folder.File("six.jpg"), 0)), OvkZRect(0, 0, 40, 24));
}

// The program reads with the maker's settings as the engine's defaults.
// Camera files (an Exif thumbnail, orientation 3, 6 or 8) read upright come
// out as ImageMagick's -auto-orient shows them, whether the fast decoder
// (baseline) or the maker's JPEG reader (progressive) reads them.
TEST(OvkETalvornRead, UprightWithTheMakersSettingsMatchesAutoOrient)
{
    if (!corvane_test::HostToolAvailable("exiftool") || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    struct MakerDefaults {
        MakerDefaults() { OvkESetDefaultSettings(new OvkETalvornImageSettings); }
        ~MakerDefaults() { OvkESetDefaultSettings(new OvkEImageSettings); }
    } defaults;
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunTool(folder, "convert -size 90x60 gradient:red-blue -fill yellow -draw 'rectangle 5,5 30,20' "
                              "-quality 95 base.jpg && convert base.jpg -interlace Plane -quality 95 prog.jpg && "
                              "convert -size 160x120 xc:green t.jpg"),
              0);
    for (const char* kind : {"base", "prog"})
        for (int orientation : {3, 6, 8}) {
            const std::string name = std::string(kind) + std::to_string(orientation) + ".jpg";
            ASSERT_EQ(RunTool(folder, "cp " + std::string(kind) + ".jpg " + name +
                                          " && exiftool -q -overwrite_original -n -Make=Cam -Model=Testcam "
                                          "-Orientation=" +
                                          std::to_string(orientation) + " '-ThumbnailImage<=t.jpg' " + name),
                      0);
            const bool turned = orientation != 3;
            Image image = Read(folder.File(name), 1);
            ASSERT_TRUE(image) << name;
            EXPECT_EQ(BoundsOf(image), turned ? OvkZRect(0, 0, 60, 90) : OvkZRect(0, 0, 90, 60)) << name;
            Picture p;
            ASSERT_TRUE(ReadAll(image.get(), &p)) << name;
            const Bytes ours = ToRgb(p), reference = MagickRgb(folder, name, "-auto-orient");
            ASSERT_EQ(ours.size(), reference.size()) << name;
            double sum = 0;
            for (size_t i = 0; i < ours.size(); ++i)
                sum += ours[i] > reference[i] ? ours[i] - reference[i] : reference[i] - ours[i];
            EXPECT_LE(sum / ours.size(), 2.0) << name;
            EXPECT_LE(MaxDifference(ours, reference), 48) << name;
            // Unturned when not asked.
            EXPECT_EQ(BoundsOf(Read(folder.File(name), 0)), OvkZRect(0, 0, 90, 60)) << name;
        }
}

TEST(OvkETalvornRead, RefusedTiffDoesNotFallBackToTheFactory)
{
    LoaderInstalled loader;
    corvane_test::TempFolder folder;
    TiffPlan p;
    p.pixels = Bytes(20, 100);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("plain.tif"), BuildTiff(p)));
    p.newSubfileType = 1;  // a reduced-resolution first picture
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("reduced.tif"), BuildTiff(p)));
    EXPECT_EQ(BoundsOf(Read(folder.File("plain.tif"))), OvkZRect(0, 0, 5, 4));
    EXPECT_FALSE(Read(folder.File("reduced.tif")));
    // The factory alone reads it.
    Image direct(
        OvkESourceReaderFactory::Read(folder.File("reduced.tif").c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
    EXPECT_TRUE(direct);
}

TEST(OvkETalvornRead, OldStyleJpegTiffOfSeveralStripsIsRefused)
{
    LoaderInstalled loader;
    corvane_test::TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("multi.tif"), hostile_files::OjpegTiff(false)));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("one.tif"), hostile_files::OjpegTiff(true)));
    // Never a picture whose rows after the first strip were not decoded:
    // with or without the thumbnail and preview requests.
    for (uint8_t thumbnail : {0, 1})
        for (uint8_t preview : {0, 1})
            EXPECT_FALSE(Read(folder.File("multi.tif"), 0, thumbnail, preview)) << int(thumbnail) << int(preview);
    EXPECT_EQ(BoundsOf(Read(folder.File("one.tif"))),
              OvkZRect(0, 0, hostile_files::kOjpegWidth, hostile_files::kOjpegHeight));
}

TEST(OvkETalvornRead, PhotoshopFilesGoToTheFactory)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is missing";
    LoaderInstalled loader;
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunTool(folder, "convert -size 19x11 gradient:red-blue -depth 8 a.psd"), 0);
    EXPECT_EQ(BoundsOf(Read(folder.File("a.psd"))), OvkZRect(0, 0, 19, 11));
}

TEST(OvkETalvornRead, LzwTiffIsRefused)
{
    if (!corvane_test::HostToolAvailable("tiffcp"))
        GTEST_SKIP() << "tiffcp is missing";
    LoaderInstalled loader;
    corvane_test::TempFolder folder;
    TiffPlan p;
    p.width = 16;
    p.height = 8;
    p.rowsPerStrip = 8;
    p.pixels = Bytes(128, 77);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("plain.tif"), BuildTiff(p)));
    ASSERT_EQ(RunTool(folder, "tiffcp -c lzw plain.tif lzw.tif && tiffcp -c none plain.tif none.tif"), 0);
    EXPECT_TRUE(OvkETalvorn_TestLzwTiff(folder.File("lzw.tif").c_str()));
    EXPECT_FALSE(OvkETalvorn_TestLzwTiff(folder.File("none.tif").c_str()));
    EXPECT_FALSE(Read(folder.File("lzw.tif")));
    EXPECT_EQ(BoundsOf(Read(folder.File("none.tif"))), OvkZRect(0, 0, 16, 8));
}

TEST(OvkETalvornRead, RawFilesThroughTheLibrary)
{
    tal_raw_script::Installed script;
    corvane_test::TempFolder folder;
    const std::string path = folder.File("a.trf");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, raw_reader_test::TrfFile(raw_reader_test::TrfPlan())));
    OvkETalvornDevelopParameter develop;
    develop.SetOutputMode(1);
    Image image(Tal_OvkETalvorn_ReadTRF(path.c_str(), &develop, 0, 0, -2, 0, nullptr));
    ASSERT_TRUE(image);
    EXPECT_EQ(BoundsOf(image), OvkZRect(0, 0, 16, 10));
    Picture p;
    ASSERT_TRUE(ReadAll(image.get(), &p));
    EXPECT_EQ(p.bytes[0], 255);
    EXPECT_EQ(p.bytes[4], 127);
    // 64-bit rows.
    image.reset(Tal_OvkETalvorn_ReadTRF(path.c_str(), &develop, 0, 0, 64, 0, nullptr));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixelFormat(), 64);
    // The file has no embedded picture: both flags ask for the thumbnail,
    // which is not there.
    EXPECT_FALSE(Image(Tal_OvkETalvorn_ReadTRF(path.c_str(), &develop, 1, 0, -2, 1, nullptr)));
}

TEST(OvkETalvornRead, RawFilesThroughTheRealLibrary)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("a.trf");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, raw_reader_test::TrfFile(raw_reader_test::TrfPlan())));
    OvkETalvornDevelopParameter develop;
    develop.SetOutputMode(1);
    Image image(Tal_OvkETalvorn_ReadTRF(path.c_str(), &develop, 0, 0, -2, 0, nullptr));
    ASSERT_TRUE(image);
    EXPECT_EQ(BoundsOf(image), OvkZRect(0, 0, 58, 44));
    develop.SetOutputMode(0);
    raw_reader_test::TrfPlan plan;
    plan.model = "K7302";
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, raw_reader_test::TrfFile(plan)));
    image.reset(Tal_OvkETalvorn_ReadTRF(path.c_str(), &develop, 0, 0, -2, 0, nullptr));
    ASSERT_TRUE(image);
    EXPECT_EQ(BoundsOf(image), OvkZRect(3, 2, 61, 46));
}

}  // namespace ovke_talvorn_read_test
}  // namespace
