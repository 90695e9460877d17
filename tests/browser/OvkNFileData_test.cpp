#include "OvkNFileData.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../catalogue/CatalogueTestSupport.h"
#include "OvkBGIOAccessAll.h"
#include "OvkBDLLAccess.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbFile.h"
#include "OvkYBase.h"
#include "OvkYFileTypes.h"
#include "OvkZTccb.h"
#include "PictureTestSupport.h"

namespace {

using browser_test::GetSamples;

class FileDataTest : public catalogue_test::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        OvkNSetDefaultAccesses(&readers, &writers, &devices);
        ASSERT_TRUE(GetSamples().ok) << GetSamples().log;
    }
    void TearDown() override
    {
        CoUninitialize();
        ServicesFixture::TearDown();
    }
    // The registered type name of the extension, or the extension upper-cased.
    static std::string TypeName(const char* ext)
    {
        OvkYFileTypes::BuildList();
        CString name;
        if (!OvkYFileTypes::FindTypeName(CString(".") + ext, &name) || name.IsEmpty())
            name = OvkYBase::MakeUpper(ext);
        return static_cast<const char*>(name);
    }

    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;
};

TEST(OvkNFileDataRotation, AnglesFoldIntoOneTurn)
{
    const int kCases[][2] = {{-90, 270}, {450, 90}, {0, 0}, {359, 359}, {360, 0}, {-360, 0}, {-1, 359}, {720, 0}};
    for (const auto& c : kCases)
        EXPECT_EQ(OvkNNormalizeRotation(c[0]), c[1]) << c[0];
    const int kOrientations[][2] = {{1, 0}, {3, 180}, {6, 90}, {8, 270}, {0, 0}, {9, 0}};
    for (const auto& c : kOrientations)
        EXPECT_EQ(OvkNRotationOfOrientation(c[0]), c[1]) << c[0];
}

TEST_F(FileDataTest, KindTextsAsShiftJisBytes)
{
    const browser_test::Samples& s = GetSamples();
    const std::string jpg = TypeName("jpg");
    const std::string prog = s.Word("w_prog");
    ASSERT_EQ(prog, "\xCC\xDF\xDB\xB8\xDE\xDA\xAF\xBC\xCC\xDE");
    struct Case {
        const char* file;
        DWORD flags;
        std::string text;
    };
    const Case kCases[] = {
        {"s420.jpg", 0, jpg + "(4:1:1)"},
        {"s422.jpg", 0, jpg + "(4:2:2)"},
        {"s444.jpg", 0, jpg + "(4:4:4)"},
        {"prog.jpg", 0, jpg + "(" + prog + " 4:1:1)"},
        {"exif.jpg", 0, jpg + "(Exif 4:2:0)"},
        {"exifprog.jpg", 0, jpg + "(Exif" + prog + " 4:2:0)"},
        {"camera.jpg", 0, jpg + "(Exif 4:2:0)"},  // an Exif picture's thumbnail is not named
        {"jfxx.jpg", 0, jpg + "(4:1:1)" + s.Word("w_thumb")},
        {"pic.bmp", 0, TypeName("bmp")},
        {"readme.xyz", 0, "XYZ" + s.Word("w_file")},
        {"", kOvkNFlagContainer, s.Word("w_folder")},
        {"", kOvkNFlagContainer | kOvkNFlagDrive, s.Word("w_drive")},
    };
    for (const Case& c : kCases) {
        OvkNFileData record;
        record.m_strPath = s.File(c.file).c_str();
        record.m_dwFlags = c.flags;
        const CString text = OvkNFileData::GetFileKindText(&record, &readers, nullptr, TRUE, "");
        EXPECT_EQ(std::string(text), c.text) << c.file;
        EXPECT_STREQ(record.m_strTypeText, text);
    }
}

TEST_F(FileDataTest, ReadersOrientationsAndTheSidecar)
{
    const browser_test::Samples& s = GetSamples();
    struct Case {
        const char* file;
        DWORD flags;
        int hasReader;
        int rotation;
    };
    const Case kCases[] = {
        {"exif.jpg", 0, 1, 90},
        {"rot270.jpg", 0, 1, 270},
        {"camera.jpg", 0, 1, 0},
        {"s420.jpg", 0, 0, 0},  // no Exif: no reader
        {"side.xyz", kOvkNFlagThmSidecar, 1, 90},
        {"side.xyz", 0, 0, 0},
        {"missing.jpg", 0, 0, 0},
    };
    for (const Case& c : kCases) {
        OvkNFileData record;
        record.m_strPath = s.File(c.file).c_str();
        record.m_dwFlags = c.flags;
        record.m_nRotation = 45;
        EXPECT_EQ(record.OpenReader("", -1), c.hasReader) << c.file;
        EXPECT_EQ(record.m_nHasReader, c.hasReader) << c.file;
        EXPECT_EQ(record.m_nRotation, c.rotation) << c.file;
        EXPECT_EQ(record.m_pReader != nullptr, c.hasReader == 1) << c.file;
        if (c.hasReader == 1) {
            record.m_nIsImage = 1;
            const SIZE size = OvkNFileData::GetFileImageSize(&record, &readers, nullptr, TRUE, "");
            EXPECT_EQ(size.cx, 320) << c.file;
            EXPECT_EQ(size.cy, 240) << c.file;
            EXPECT_EQ(record.m_rcImage.right, 320);
            // A copy has a reader of its own.
            OvkNFileData copy;
            copy.CopyFrom(&record, TRUE);
            EXPECT_NE(copy.m_pReader, nullptr);
            EXPECT_NE(copy.m_pReader, record.m_pReader);
            EXPECT_EQ(copy.m_nRotation, c.rotation);
        }
    }
}

TEST_F(FileDataTest, SizesAndEmbeddedThumbnails)
{
    const browser_test::Samples& s = GetSamples();
    struct Case {
        const char* file;
        long w, h;
        BOOL own;
    };
    const Case kCases[] = {
        {"s420.jpg", 320, 240, FALSE}, {"camera.jpg", 320, 240, TRUE}, {"jfxx.jpg", 320, 240, TRUE},
        {"pic.bmp", 320, 240, FALSE},  {"pic.tif", 320, 240, FALSE},   {"thin.jpg", 1, 300, FALSE},
        {"readme.xyz", 0, 0, FALSE},   {"missing.jpg", 0, 0, FALSE},
    };
    for (const Case& c : kCases) {
        const SIZE size = OvkNFileData::GetImageSize(s.File(c.file).c_str(), "", &readers, nullptr);
        EXPECT_EQ(size.cx, c.w) << c.file;
        EXPECT_EQ(size.cy, c.h) << c.file;
        EXPECT_EQ(OvkNFileData::HasOwnThumbnail(s.File(c.file).c_str(), &readers, nullptr, nullptr), c.own) << c.file;
    }
    OvkNFileData notPicture;
    notPicture.m_strPath = s.File("s420.jpg").c_str();
    notPicture.m_nIsImage = 0;
    const SIZE none = OvkNFileData::GetFileImageSize(&notPicture, &readers, nullptr, TRUE, "");
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(notPicture.m_rcImage.right, -1);
}

TEST_F(FileDataTest, ResetAndCopyKeepOwnershipStraight)
{
    OvkNFileData record;
    EXPECT_EQ(record.m_nIndex, -1);
    EXPECT_EQ(record.m_rcImage.right, -1);
    EXPECT_EQ(record.m_nHasReader, -1);
    record.m_strPath = "C:\\a.jpg";
    record.m_nState = kOvkNStateDone;
    record.m_pThumbnail = OvkXCreateImageBuffer(8, 6);
    ASSERT_NE(record.m_pThumbnail, nullptr);
    record.m_pLinkInfo = new OvkNLinkInfo;
    record.m_pLinkInfo->path = "C:\\target.jpg";
    record.m_bOwnLinkInfo = 1;
    ASSERT_TRUE(SUCCEEDED(SHGetDesktopFolder(&record.m_pShellFolder)));
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &record.m_pidlFull)));

    OvkNFileData copy;
    copy.CopyFrom(&record, TRUE);
    EXPECT_STREQ(copy.m_strPath, "C:\\a.jpg");
    ASSERT_NE(copy.m_pThumbnail, nullptr);
    EXPECT_NE(copy.m_pThumbnail, record.m_pThumbnail);
    EXPECT_EQ(copy.m_pThumbnail->GetRect().Width(), 8);
    EXPECT_NE(copy.m_pLinkInfo, record.m_pLinkInfo);
    EXPECT_STREQ(copy.m_pLinkInfo->path, "C:\\target.jpg");
    EXPECT_EQ(copy.m_pShellFolder, record.m_pShellFolder);
    EXPECT_NE(copy.m_pidlFull, record.m_pidlFull);
    EXPECT_TRUE(ILIsEqual(copy.m_pidlFull, record.m_pidlFull));
    OvkNFileData bare;
    bare.CopyFrom(&record, FALSE);
    EXPECT_EQ(bare.m_pThumbnail, nullptr);

    record.Reset();
    EXPECT_EQ(record.m_pThumbnail, nullptr);
    EXPECT_EQ(record.m_pShellFolder, nullptr);
    EXPECT_EQ(record.m_pLinkInfo, nullptr);
    EXPECT_STREQ(record.m_strPath, "");
    EXPECT_EQ(record.m_nState, 0);
    record.Reset();  // nothing left to free
    EXPECT_EQ(record.m_pidlFull, nullptr);
}

}  // namespace
