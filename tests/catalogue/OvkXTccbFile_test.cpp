// Picture files for the catalogue's bodies: ".iif" files through the
// section, other formats through the installed loader, saver and reader;
// saving beside the target and replacing it only when the new file is whole;
// targets that may not be replaced and paths that name no plain file.
#include "OvkXTccbFile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "CatalogueTestSupport.h"
#include "OvkYTccb.h"
#include "OvkXTccbHost.h"
#include "OvkZImageFileIO.h"
#include "OvkZProgress.h"
#include "WindowTestSupport.h"

using namespace catalogue_test;
using namespace tccb_test;

namespace {
namespace ovkx_tccb_file_test {

class XTccbFileTest : public ServicesFixture {
protected:
    void InstallRaw(OvkXImageFileSaver saver = SaveRaw)
    {
        OvkXImageFileServices s = OvkXGetImageFileServices();
        s.loader = LoadRaw;
        s.saver = saver;
        OvkXSetImageFileServices(s);
    }
    OvkZTccb* Picture(uint32_t seed, const OvkZRect& rect)
    {
        OvkZTccb* b = OvkXCreateImageBuffer(0, 0);
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(WritePicture(b, seed, rect), kOvkOk);
        return b;
    }
    // A picture of the seed over rect saved at path (the installed raw format).
    void SaveRawPicture(const std::string& path, uint32_t seed, const OvkZRect& rect)
    {
        InstallRaw();
        OvkZTccb* b = Picture(seed, rect);
        ASSERT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr, -1, nullptr), kOvkOk);
        Delete(b);
    }
    // Every file name in the test folder.
    std::vector<std::string> Names() { return FolderNames(folder); }
};

class SizeReader : public OvkZImageFileIORead {
public:
    OvkZResult Open(const char*) override { return kOvkOk; }

    OvkZResult GetLayerInfo(OvkZImageFileIOLayerInfo* info, int32_t) override
    {
        info->SetPosition(3, 4);
        EXPECT_EQ(info->SetImageCount(3), kOvkOk);
        EXPECT_EQ(info->SetImageSize(640, 480, 0), kOvkOk);
        EXPECT_EQ(info->SetImageSize(1600, 1200, 1), kOvkOk);
        EXPECT_EQ(info->SetImageSize(1600, 900, 2), kOvkOk);
        return kOvkOk;
    }
    OvkZResult Close() override
    {
        ++closes;
        return kOvkOk;
    }
    int closes = 0;
};

// Sizes as the image host's reader gives them: the full image and two
// stored sub-images of one width, at an origin.
struct HostSizeReader : OvkZImageFileIORead {
    int* opens = nullptr;  // counted over the fresh readers
    OvkZImageFileIORead* CreateInstance() override
    {
        HostSizeReader* r = new HostSizeReader;
        r->opens = opens;
        return r;
    }
    OvkZResult Open(const char* path) override
    {
        ++*opens;
        return corvane_test::PathExists(path) ? kOvkOk : kOvkErrNoStream;
    }
    OvkZResult GetLayerInfo(OvkZImageFileIOLayerInfo* info, int32_t) override
    {
        EXPECT_EQ(info->SetImageSize(400, 400, -1), kOvkOk);
        EXPECT_EQ(info->SetImageCount(2), kOvkOk);
        EXPECT_EQ(info->SetImageSize(800, 600, 0), kOvkOk);
        EXPECT_EQ(info->SetImageSize(800, 300, 1), kOvkOk);
        info->SetPosition(7, 8);
        return kOvkOk;
    }
    OvkZResult Close() override { return kOvkOk; }
};

// Without installed services, the picture files go through a started image
// host; it is stopped again after the test.
class HostFallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        OvkXSetImageFileServices(OvkXImageFileServices());
    }
    void TearDown() override
    {
        OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
        (void)OvkXTccbHost::Exit();
    }
    OvkZResult Start()
    {
        const int32_t kMiB = 1024 * 1024;
        return OvkXTccbHost::Init(10 * kMiB, 10 * kMiB, 0, swap.Path().c_str(), 0, true, 512u * kMiB);
    }
    void Delete(OvkZTccb* b)
    {
        if (b != nullptr) {
            ASSERT_EQ(OvkXTccbHost::GetDefaultSection()->DeleteTccb(b), kOvkOk);
        }
    }
    corvane_test::TempFolder folder;
    corvane_test::TempFolder swap;
};

}  // namespace ovkx_tccb_file_test
using ovkx_tccb_file_test::HostFallbackTest;
using ovkx_tccb_file_test::XTccbFileTest;
}  // namespace

TEST_F(HostFallbackTest, AStartedImageHostServesWhenNothingIsInstalled)
{
    // An ".ipr" header (width, height, left, top) beside its ".rgb" rows.
    const int w = 6, h = 5;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 11);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("pic.rgb"), rgb));
    const char header[] = "6 5 2 1\n";
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("pic.ipr"), header, strlen(header)));
    const std::string pic = folder.File("pic.ipr");

    // A picture in another format, sized through a reader.
    const std::string other = folder.File("pic.fake");
    ASSERT_TRUE(corvane_test::WriteWholeFile(other, header, strlen(header)));

    // Nothing installed and no host: nothing can be made or read; the raw
    // pair's rectangle is its size line.
    OvkZRect r;
    EXPECT_EQ(OvkXCreateImageBuffer(2, 2), nullptr);
    EXPECT_EQ(LoadPicture(pic), nullptr);
    EXPECT_EQ(OvkXGetImageFileRect(&r, other.c_str()), kOvkXErrCannotRead);
    ASSERT_EQ(OvkXGetImageFileRect(&r, folder.File("pic.rgb").c_str()), kOvkOk);
    EXPECT_EQ(r, OvkZRect(2, 1, 8, 6));

    ASSERT_EQ(Start(), kOvkOk);
    OvkZTccb* white = OvkXCreateImageBuffer(4, 3);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->GetRect(), OvkZRect(0, 0, 4, 3));
    EXPECT_EQ(tccb_test::PixelOf(white, 3, 2), std::vector<uint8_t>({255, 255, 255, 0}));
    Delete(white);

    // The host's loader, with opaque pixels.
    OvkZTccb* b = LoadPicture(pic);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetRect(), OvkZRect(2, 1, 8, 6));
    const size_t at = (static_cast<size_t>(2) * w + 3) * 3;
    EXPECT_EQ(tccb_test::PixelOf(b, 2 + 3, 1 + 2), std::vector<uint8_t>({rgb[at + 2], rgb[at + 1], rgb[at], 255}));
    Delete(b);
    EXPECT_EQ(LoadPicture(folder.File("none.ipr")), nullptr);
    const char bad[] = "70000 70000 0 0";
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("bad.ipr"), bad, strlen(bad)));
    EXPECT_EQ(LoadPicture(folder.File("bad.ipr")), nullptr);

    // Sizes through the host's image-file reader: the widest stored image
    // (the first of equal widths) at the layer's origin.
    EXPECT_EQ(OvkXGetImageFileRect(&r, other.c_str()), kOvkXErrCannotRead);  // the host has no reader
    int opens = 0;
    ovkx_tccb_file_test::HostSizeReader reader;
    reader.opens = &opens;
    OvkXTccbHost::SetImageFileIO(&reader, nullptr);
    ASSERT_EQ(OvkXGetImageFileRect(&r, other.c_str()), kOvkOk);
    EXPECT_EQ(r, OvkZRect(7, 8, 807, 608));
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(OvkXGetImageFileRect(&r, folder.File("none.fake").c_str()), kOvkErrNoStream);

    // Saving other formats still needs an installed saver.
    b = OvkXCreateImageBuffer(2, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(OvkXSaveTccbFile(b, folder.File("out.raw").c_str(), nullptr, -1, nullptr), kOvkXErrCannotSave);
    EXPECT_FALSE(corvane_test::PathExists(folder.File("out.raw")));
    Delete(b);
}

TEST_F(XTccbFileTest, NewBuffersAreWhite)
{
    OvkZTccb* b = OvkXCreateImageBuffer(10, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPixelSize(), 4);
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 10, 5));
    EXPECT_EQ(PixelOf(b, 9, 4), std::vector<uint8_t>({255, 255, 255, 0}));
    Delete(b);
    OvkXSetImageFileServices(OvkXImageFileServices());
    EXPECT_EQ(OvkXCreateImageBuffer(1, 1), nullptr);
}

TEST_F(XTccbFileTest, OwnPictureFiles)
{
    const std::string path = folder.File("a.IIF");
    OvkZTccb* b = Picture(4, OvkZRect(0, 0, 70, 30));
    ASSERT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr, -1, nullptr), kOvkOk);
    Delete(b);
    OvkZRect r;
    ASSERT_EQ(OvkXGetImageFileRect(&r, path.c_str()), kOvkOk);
    EXPECT_EQ(r, OvkZRect(0, 0, 70, 30));
    OvkZTccb* back = LoadPicture(path);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(ReadsPicture(back, 4, OvkZRect(0, 0, 70, 30)));
    Delete(back);
    EXPECT_EQ(LoadPicture(folder.File("none.iif")), nullptr);
    EXPECT_EQ(Names(), std::vector<std::string>({"a.IIF"}));
}

TEST_F(XTccbFileTest, OtherFormatsThroughTheInstalledServices)
{
    const std::string path = folder.File("b.raw");
    OvkZTccb* b = Picture(6, OvkZRect(0, 0, 9, 7));
    EXPECT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr, -1, nullptr), kOvkXErrCannotSave);  // no saver
    EXPECT_EQ(LoadPicture(path), nullptr);                                                   // no loader
    InstallRaw();
    ASSERT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr, -1, nullptr), kOvkOk);
    Delete(b);
    EXPECT_EQ(Names(), std::vector<std::string>({"b.raw"}));
    OvkZTccb* back = LoadPicture(path);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(ReadsPicture(back, 6, OvkZRect(0, 0, 9, 7)));
    Delete(back);

    OvkZRect r;
    EXPECT_EQ(OvkXGetImageFileRect(&r, path.c_str()), kOvkXErrCannotRead);  // no reader
    ovkx_tccb_file_test::SizeReader reader;
    OvkXImageFileServices s = OvkXGetImageFileServices();
    s.reader = &reader;
    OvkXSetImageFileServices(s);
    ASSERT_EQ(OvkXGetImageFileRect(&r, path.c_str()), kOvkOk);
    EXPECT_EQ(r, OvkZRect(3, 4, 1603, 1204));  // the widest, the first of equal widths
    EXPECT_EQ(reader.closes, 1);
}

namespace {
namespace ovkx_tccb_file_test {

// What the loader was last asked for.
struct LoadCall {
    int32_t mode = 0, maxWidth = 0, maxHeight = 0;
    uint8_t fourthByte = 0;
    OvkZProgress* progress = nullptr;
    OvkZResult answer = kOvkOk;
};
LoadCall g_loadCall;

OvkZResult RecordingLoad(OvkZTccb* target, const char* path, int32_t mode, uint8_t fourthByte, int32_t maxWidth,
                         int32_t maxHeight, OvkZProgress* progress)
{
    g_loadCall.mode = mode;
    g_loadCall.fourthByte = fourthByte;
    g_loadCall.maxWidth = maxWidth;
    g_loadCall.maxHeight = maxHeight;
    g_loadCall.progress = progress;
    if (g_loadCall.answer != kOvkOk)
        return g_loadCall.answer;
    return LoadRaw(target, path, mode, fourthByte, maxWidth, maxHeight, progress);
}

}  // namespace ovkx_tccb_file_test
}  // namespace

TEST_F(XTccbFileTest, LoadArgumentsShapeTheNewBuffer)
{
    using namespace ovkx_tccb_file_test;
    const std::string path = folder.File("c.raw");
    SaveRawPicture(path, 8, OvkZRect(0, 0, 5, 4));
    OvkXImageFileServices s = OvkXGetImageFileServices();
    s.loader = RecordingLoad;
    OvkXSetImageFileServices(s);

    // The pixel size, fill, kind and name make the buffer; the rest goes to
    // the loader (the fourth byte cut to its low 8 bits).
    const uint8_t fill[4] = {1, 2, 3, 4};
    OvkZProgress progress;
    const int before = fx.section->GetCount();
    OvkZTccb* b = OvkXLoadTccbFile(path.c_str(), 3, 0x1C0, 4, fill, 4, 9, "named", 640, 480, &progress);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_loadCall.mode, 3);
    EXPECT_EQ(g_loadCall.fourthByte, 0xC0);
    EXPECT_EQ(g_loadCall.maxWidth, 640);
    EXPECT_EQ(g_loadCall.maxHeight, 480);
    EXPECT_EQ(g_loadCall.progress, &progress);
    EXPECT_EQ(b->GetPixelSize(), 4);
    EXPECT_EQ(b->GetKind(), 9);
    ASSERT_NE(b->GetName(), nullptr);
    EXPECT_STREQ(b->GetName(), "named");
    EXPECT_TRUE(ReadsPicture(b, 8, OvkZRect(0, 0, 5, 4)));
    EXPECT_EQ(PixelOf(b, 40, 40), std::vector<uint8_t>({1, 2, 3, 4}));  // a tile the file did not write
    Delete(b);

    // Without a fill pattern unwritten pixels are zero.
    b = OvkXLoadTccbFile(path.c_str(), 1, 511, 4, nullptr, 4, 0, nullptr, 0, 0, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(PixelOf(b, 40, 40), std::vector<uint8_t>({0, 0, 0, 0}));
    EXPECT_EQ(b->GetName(), nullptr);
    Delete(b);

    // A failed load, or a pixel size no buffer has, leaves no buffer behind.
    g_loadCall.answer = -7;
    EXPECT_EQ(OvkXLoadTccbFile(path.c_str(), 1, 255, 4, fill, 4, 0, nullptr, 0, 0, nullptr), nullptr);
    g_loadCall.answer = kOvkOk;
    EXPECT_EQ(OvkXLoadTccbFile(path.c_str(), 1, 255, 3, nullptr, 0, 0, nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(fx.section->GetCount(), before);
}

// The fourth byte reaches every pixel of a raw pair read by the host's
// loader; a buffer whose pixels are not 4 bytes is refused and deleted.
TEST_F(XTccbFileTest, RawPairsTakeTheFourthByte)
{
    const std::string rgb = folder.File("d.rgb");
    OvkZTccb* b = Picture(5, OvkZRect(2, 3, 9, 8));
    ASSERT_EQ(OvkXSaveTccbFile(b, rgb.c_str(), nullptr, -1, nullptr), kOvkOk);
    const std::vector<uint8_t> want = PixelOf(b, 4, 5);
    Delete(b);
    OvkXImageFileServices s = OvkXGetImageFileServices();
    s.loader = OvkXTccbHost::LoadImage;
    OvkXSetImageFileServices(s);
    const struct {
        int32_t given;
        uint8_t stored;
    } kCases[] = {{511, 255}, {0x140, 0x40}, {-1, 255}, {0, 0}, {0x7F, 0x7F}};
    for (const auto& c : kCases) {
        b = OvkXLoadTccbFile(rgb.c_str(), 1, c.given, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr);
        ASSERT_NE(b, nullptr) << c.given;
        EXPECT_EQ(b->GetRect(), OvkZRect(2, 3, 9, 8));
        EXPECT_EQ(PixelOf(b, 4, 5), std::vector<uint8_t>({want[0], want[1], want[2], c.stored})) << c.given;
        EXPECT_EQ(PixelOf(b, 8, 7)[3], c.stored) << c.given;
        Delete(b);
    }
    const int before = fx.section->GetCount();
    const uint8_t grey = 0;
    EXPECT_EQ(OvkXLoadTccbFile(rgb.c_str(), 1, 255, 1, &grey, 1, 0, nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(fx.section->GetCount(), before);
}

// An ".iif" file takes the kind and name; its reading reports against the
// file's length.
TEST_F(XTccbFileTest, OwnPictureFilesTakeKindNameAndProgress)
{
    const std::string path = folder.File("e.iif");
    WriteIif(path, 12, OvkZRect(0, 0, 90, 70));
    std::vector<uint8_t> file;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &file));
    OvkZProgress progress;
    ASSERT_EQ(progress.Begin(0), 0);
    OvkZTccb* b = OvkXLoadTccbFile(path.c_str(), 1, 0, 4, nullptr, 0, 21, "stored", 0, 0, &progress);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(ReadsPicture(b, 12, OvkZRect(0, 0, 90, 70)));
    EXPECT_EQ(b->GetKind(), 21);
    ASSERT_NE(b->GetName(), nullptr);
    EXPECT_STREQ(b->GetName(), "stored");
    EXPECT_EQ(progress.GetTotal(), static_cast<int32_t>(file.size()));
    EXPECT_GT(progress.GetPos(), 0);
    EXPECT_LE(progress.GetPos(), progress.GetTotal());
    Delete(b);
    // A file that is not there answers null with or without a progress object.
    EXPECT_EQ(OvkXLoadTccbFile(folder.File("none.iif").c_str(), 1, 0, 4, nullptr, 0, 0, nullptr, 0, 0, &progress),
              nullptr);
}

TEST_F(XTccbFileTest, AFailedSaveLeavesThePictureWhole)
{
    const std::string path = folder.File("c.raw");
    SaveRawPicture(path, 1, OvkZRect(0, 0, 4, 4));
    const std::string before = ReadText(path);

    InstallRaw(SaveHalfAndFail);
    OvkZTccb* b = Picture(2, OvkZRect(0, 0, 4, 4));
    EXPECT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr, -1, nullptr), -5);
    EXPECT_EQ(ReadText(path), before);
    EXPECT_EQ(Names(), std::vector<std::string>({"c.raw"}));  // no temporary file stays

    // A file of the temporary name is the user's: another name is taken.
    corvane_test::WriteWholeFile(folder.File("c.tmp.raw"), "mine", 4);
    InstallRaw();
    ASSERT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr, -1, nullptr), kOvkOk);
    EXPECT_EQ(ReadText(folder.File("c.tmp.raw")), "mine");
    EXPECT_NE(ReadText(path), before);
    OvkZTccb* back = LoadPicture(path);
    EXPECT_TRUE(ReadsPicture(back, 2, OvkZRect(0, 0, 4, 4)));
    Delete(back);

    // A read-only target is not replaced.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr, -1, nullptr), kOvkXErrTargetLocked);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    Delete(b);
}

TEST_F(XTccbFileTest, PathsThatNameNoPlainFile)
{
    InstallRaw();
    OvkZTccb* b = Picture(2, OvkZRect(0, 0, 4, 4));
    const std::string kRefused[] = {
        folder.File("noextension"),       folder.File("d.raw:stream"),
        folder.File("NUL.raw"),           folder.File("com1.raw"),
        "\\\\.\\" + folder.File("e.raw"), "\\\\?\\" + folder.File("e.raw"),
        "PCD123456789012:\\e.raw",        folder.Path(),
    };
    for (const std::string& path : kRefused) {
        EXPECT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr, -1, nullptr), kOvkXErrCannotSave) << path;
        EXPECT_EQ(LoadPicture(path), nullptr) << path;
        OvkZRect r;
        EXPECT_EQ(OvkXGetImageFileRect(&r, path.c_str()), kOvkXErrCannotRead) << path;
    }
    EXPECT_TRUE(Names().empty());
    EXPECT_FALSE(corvane_test::PathExists("PCD123456789012"));
    Delete(b);
}

TEST_F(XTccbFileTest, RawPairsAreWrittenWholeAndReplacedFileByFile)
{
    OvkZTccb* b = Picture(3, OvkZRect(10, 20, 110, 70));
    const std::string path = folder.File("x.rgb");
    // Only the pixel file of an old pair: replaced by a new pair.
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, "old", 3));
    ASSERT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr, -1, nullptr), kOvkOk);
    EXPECT_EQ(ReadText(folder.File("x.ipr")), " 100   50   10   20");
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &rgb));
    ASSERT_EQ(rgb.size(), 15000u);
    for (const OvkZPoint p : {OvkZPoint(0, 0), OvkZPoint(99, 49), OvkZPoint(37, 11)}) {
        const std::vector<uint8_t> px = PixelOf(b, 10 + p.x, 20 + p.y);
        const size_t at = (static_cast<size_t>(p.y) * 100 + p.x) * 3;
        EXPECT_EQ(std::vector<uint8_t>(&rgb[at], &rgb[at] + 3), std::vector<uint8_t>({px[2], px[1], px[0]}));
    }
    EXPECT_EQ(Names(), std::vector<std::string>({"x.ipr", "x.rgb"}));
    OvkZRect r;
    ASSERT_EQ(OvkXGetImageFileRect(&r, folder.File("x.IPR").c_str()), kOvkOk);
    EXPECT_EQ(r, OvkZRect(10, 20, 110, 70));

    // A read-only file of the pair refuses the save and changes nothing.
    ASSERT_TRUE(SetFileAttributesA(folder.File("x.ipr").c_str(), FILE_ATTRIBUTE_READONLY));
    OvkZTccb* other = Picture(4, OvkZRect(0, 0, 3, 3));
    EXPECT_EQ(OvkXSaveTccbFile(other, path.c_str(), nullptr, -1, nullptr), kOvkXErrTargetLocked);
    ASSERT_TRUE(SetFileAttributesA(folder.File("x.ipr").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(ReadText(folder.File("x.ipr")), " 100   50   10   20");

    // An empty buffer writes nothing, in any format.
    OvkZTccb* empty = OvkXCreateImageBuffer(0, 0);
    ASSERT_NE(empty, nullptr);
    InstallRaw();
    for (const char* name : {"x.rgb", "y.ipr", "z.raw", "w.iif"})
        EXPECT_EQ(OvkXSaveTccbFile(empty, folder.File(name).c_str(), nullptr, -1, nullptr), kOvkXErrCannotSave) << name;
    EXPECT_EQ(Names(), std::vector<std::string>({"x.ipr", "x.rgb"}));
    Delete(empty);
    Delete(other);
    Delete(b);
}

TEST(OvkXTccbHostRawPair, SizeLinesAreChecked)
{
    struct Case {
        const char* line;
        bool ok;
        int32_t v[4];
    };
    const Case cases[] = {
        {" 100   50   10   20", true, {100, 50, 10, 20}},
        {"6 5 2 1\n", true, {6, 5, 2, 1}},
        {"0 0 0 0", true, {0, 0, 0, 0}},
        {"6 5 2", false, {}},
        {"6 5 -2 1", false, {}},
        {"-6 5 2 1", false, {}},
        {"6 5 2 1 9", false, {}},
        {"6 5 2 x", false, {}},
        {"4294967296 1 0 0", false, {}},
        {"2147483647 1 1 0", false, {}},  // left + width past 32 bits
        {"1 2147483647 0 1", false, {}},
        {"2147483647 2147483647 0 0", false, {}},  // width x height x 3 past 63 bits
        {"2147483647 1 0 0", true, {2147483647, 1, 0, 0}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        int32_t v[4] = {-7, -7, -7, -7};
        EXPECT_EQ(OvkXTccbHost::ParseRawPairHeader(c.line, v), c.ok) << c.line;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v[i], c.ok ? c.v[i] : -7) << c.line;
    }
    int32_t v[4];
    EXPECT_FALSE(OvkXTccbHost::ParseRawPairHeader(nullptr, v));
}

TEST_F(XTccbFileTest, CheckerboardBuffers)
{
    const uint8_t odd[4] = {1, 2, 3, 4}, even[4] = {200, 201, 202, 203};
    OvkZTccb* b = OvkXCreateCheckerTccb(odd, even);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPixelSize(), 4);
    const std::vector<uint8_t> first(odd, odd + 4), second(even, even + 4);
    struct Case {
        int x, y;
        bool isOdd;
    };
    const Case cases[] = {{0, 0, false},   {15, 15, false}, {16, 0, true},  {0, 16, true},
                          {16, 16, false}, {31, 0, true},   {32, 0, false}, {48, 33, true}};
    for (const Case& c : cases)
        EXPECT_EQ(PixelOf(b, c.x, c.y), c.isOdd ? first : second) << c.x << ", " << c.y;
    Delete(b);
    OvkXSetImageFileServices(OvkXImageFileServices());
    EXPECT_EQ(OvkXCreateCheckerTccb(odd, even), nullptr);
}
