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
#include "OvkZImageFileIO.h"

using namespace catalogue_test;
using namespace tccb_test;

namespace {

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
    // Every file name in the test folder.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(folder.File("*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (strcmp(data.cFileName, ".") != 0 && strcmp(data.cFileName, "..") != 0)
                names.push_back(data.cFileName);
        } while (FindNextFileA(h, &data));
        FindClose(h);
        return names;
    }
};

class SizeReader : public OvkZImageFileIORead {
public:
    OvkZResult Open(const char*) override { return kOvkOk; }
    OvkZImageFileIOLayerInfo* NewLayerInfo() override { return new OvkZImageFileIOLayerInfo; }
    OvkZResult GetLayerInfo(OvkZImageFileIOLayerInfo* info, int32_t) override
    {
        info->SetPosition(3, 4);
        EXPECT_EQ(info->SetImageCount(3), kOvkOk);
        EXPECT_EQ(info->SetImageSize(640, 480, 0), kOvkOk);
        EXPECT_EQ(info->SetImageSize(1600, 1200, 1), kOvkOk);
        EXPECT_EQ(info->SetImageSize(1600, 900, 2), kOvkOk);
        return kOvkOk;
    }
    void DeleteLayerInfo(OvkZImageFileIOLayerInfo* info) override { delete info; }
    void Close() override { ++closes; }
    int closes = 0;
};

}  // namespace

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
    ASSERT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr), kOvkOk);
    Delete(b);
    OvkZRect r;
    ASSERT_EQ(OvkXGetImageFileRect(&r, path.c_str()), kOvkOk);
    EXPECT_EQ(r, OvkZRect(0, 0, 70, 30));
    OvkZTccb* back = OvkXLoadTccbFile(path.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(ReadsPicture(back, 4, OvkZRect(0, 0, 70, 30)));
    Delete(back);
    EXPECT_EQ(OvkXLoadTccbFile(folder.File("none.iif").c_str(), nullptr), nullptr);
    EXPECT_EQ(Names(), std::vector<std::string>({"a.IIF"}));
}

TEST_F(XTccbFileTest, OtherFormatsThroughTheInstalledServices)
{
    const std::string path = folder.File("b.raw");
    OvkZTccb* b = Picture(6, OvkZRect(0, 0, 9, 7));
    EXPECT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr), kOvkXErrCannotSave);  // no saver
    EXPECT_EQ(OvkXLoadTccbFile(path.c_str(), nullptr), nullptr);                // no loader
    InstallRaw();
    ASSERT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr), kOvkOk);
    Delete(b);
    EXPECT_EQ(Names(), std::vector<std::string>({"b.raw"}));
    OvkZTccb* back = OvkXLoadTccbFile(path.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(ReadsPicture(back, 6, OvkZRect(0, 0, 9, 7)));
    Delete(back);

    OvkZRect r;
    EXPECT_EQ(OvkXGetImageFileRect(&r, path.c_str()), kOvkXErrCannotRead);  // no reader
    SizeReader reader;
    OvkXImageFileServices s = OvkXGetImageFileServices();
    s.reader = &reader;
    OvkXSetImageFileServices(s);
    ASSERT_EQ(OvkXGetImageFileRect(&r, path.c_str()), kOvkOk);
    EXPECT_EQ(r, OvkZRect(3, 4, 1603, 1204));  // the widest, the first of equal widths
    EXPECT_EQ(reader.closes, 1);
}

TEST_F(XTccbFileTest, AFailedSaveLeavesThePictureWhole)
{
    const std::string path = folder.File("c.raw");
    InstallRaw();
    OvkZTccb* old = Picture(1, OvkZRect(0, 0, 4, 4));
    ASSERT_EQ(OvkXSaveTccbFile(old, path.c_str(), nullptr), kOvkOk);
    Delete(old);
    const std::string before = ReadText(path);

    InstallRaw(SaveHalfAndFail);
    OvkZTccb* b = Picture(2, OvkZRect(0, 0, 4, 4));
    EXPECT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr), -5);
    EXPECT_EQ(ReadText(path), before);
    EXPECT_EQ(Names(), std::vector<std::string>({"c.raw"}));  // no temporary file stays

    // A file of the temporary name is the user's: another name is taken.
    corvane_test::WriteWholeFile(folder.File("c.tmp.raw"), "mine", 4);
    InstallRaw();
    ASSERT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr), kOvkOk);
    EXPECT_EQ(ReadText(folder.File("c.tmp.raw")), "mine");
    EXPECT_NE(ReadText(path), before);
    OvkZTccb* back = OvkXLoadTccbFile(path.c_str(), nullptr);
    EXPECT_TRUE(ReadsPicture(back, 2, OvkZRect(0, 0, 4, 4)));
    Delete(back);

    // A read-only target is not replaced.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr), kOvkXErrTargetLocked);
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
        EXPECT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr), kOvkXErrCannotSave) << path;
        EXPECT_EQ(OvkXLoadTccbFile(path.c_str(), nullptr), nullptr) << path;
        OvkZRect r;
        EXPECT_EQ(OvkXGetImageFileRect(&r, path.c_str()), kOvkXErrCannotRead) << path;
    }
    EXPECT_TRUE(Names().empty());
    EXPECT_FALSE(corvane_test::PathExists("PCD123456789012"));
    Delete(b);
}
