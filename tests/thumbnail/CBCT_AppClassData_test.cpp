// The application object's side of colour classes: classes carried into
// the folders of moved files, class files deleted (a file in use is
// skipped), the class icons and the collections' membership test.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_FileData.h"
#include "OvkZTccb.h"
#include "ThumbTestSupport.h"
#include "ThumbnailPictures.h"

namespace {
namespace cbct_app_class_data_test {

class AppClassTest : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        TestApp().m_ClassFolders.RemoveAll();
    }
    std::string Read(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        if (!corvane_test::ReadWholeFile(path, &bytes))
            return "<none>";
        return std::string(bytes.begin(), bytes.end());
    }
    void Write(const std::string& path, const std::string& text)
    {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, text.data(), text.size()));
    }
    uint32_t Pixel(OvkZTccb* icon, int x, int y)
    {
        uint32_t p = 0;
        EXPECT_EQ(icon->GetPixel(x, y, &p), 0);
        return p;
    }
};

}  // namespace cbct_app_class_data_test
using cbct_app_class_data_test::AppClassTest;
}  // namespace

// A moved file's class replaces its line and keeps the others; a new file
// is appended without line feed; class 128 and missing folders are skipped.
TEST_F(AppClassTest, SaveRandClassData)
{
    ThumbTestApp& app = TestApp();
    const std::string dir = folder.Path();
    const std::string file = dir + "\\ClassData.txt";
    Write(file, "a.jpg 2\nB.JPG 4\n");
    CBCT_FileData b((dir + "\\b.jpg").c_str()), c((dir + "\\c.jpg").c_str()), none((dir + "\\d.jpg").c_str()),
        lost("C:\\no\\such\\folder\\e.jpg");
    b.m_nColorClass = 8;
    c.m_nColorClass = 2;
    none.m_nColorClass = 128;
    lost.m_nColorClass = 2;
    CPtrArray records;
    for (CBCT_FileData* r : {&b, &none, &lost, &c})
        records.Add(r);
    app.SaveRandClassData(&records);
    EXPECT_EQ(Read(file), "a.jpg 2\nb.jpg 8\nc.jpg 2");
    ASSERT_EQ(app.m_ClassFolders.GetSize(), 1);
    EXPECT_STREQ(app.m_ClassFolders[0], dir.c_str());
    EXPECT_EQ(app.CheckCollection("x"), 0);
}

// Deleting every listed folder's class file skips a file held open and
// goes on with the rest; the list empties either way.
TEST_F(AppClassTest, DeleteAllSkipsFileInUse)
{
    ThumbTestApp& app = TestApp();
    const std::string one = folder.File("one"), two = folder.File("two");
    CreateDirectoryA(one.c_str(), nullptr);
    CreateDirectoryA(two.c_str(), nullptr);
    Write(one + "\\ClassData.txt", "a.jpg 2\n");
    Write(two + "\\ClassData.txt", "b.jpg 4\n");
    app.AddClassFolder(one.c_str());
    app.AddClassFolder(two.c_str());
    HANDLE held = CreateFileA((one + "\\ClassData.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    app.DeleteAllClassDataFile();
    CloseHandle(held);
    EXPECT_TRUE(corvane_test::PathExists(one + "\\ClassData.txt"));
    EXPECT_FALSE(corvane_test::PathExists(two + "\\ClassData.txt"));
    EXPECT_EQ(app.m_ClassFolders.GetSize(), 0);
}

// Deleting under a folder finds class files in sub-folders and takes their
// folders off the list; the dated form keeps files written after the date.
TEST_F(AppClassTest, DeleteUnderFolder)
{
    ThumbTestApp& app = TestApp();
    const std::string sub = folder.File("sub");
    CreateDirectoryA(sub.c_str(), nullptr);
    Write(sub + "\\ClassData.txt", "a.jpg 2\n");
    Write(folder.File("ClassData.txt"), "b.jpg 2\n");
    app.AddClassFolder(sub.c_str());
    app.AddClassFolder("C:\\elsewhere");
    COleDateTime past(2001, 1, 1, 0, 0, 0);
    app.DeleteClassDataFile(folder.Path().c_str(), past, 0);
    EXPECT_TRUE(corvane_test::PathExists(sub + "\\ClassData.txt"));
    EXPECT_EQ(app.m_ClassFolders.GetSize(), 2);
    app.DeleteClassDataFile((folder.Path() + "\\").c_str(), 0);
    EXPECT_FALSE(corvane_test::PathExists(sub + "\\ClassData.txt"));
    EXPECT_FALSE(corvane_test::PathExists(folder.File("ClassData.txt")));
    ASSERT_EQ(app.m_ClassFolders.GetSize(), 1);
    EXPECT_STREQ(app.m_ClassFolders[0], "C:\\elsewhere");
}

// Colour icons: 0..2 full squares, 3..5 a bar of four rows. Bitmap icons:
// a 12 x 9 bitmap fills rows 3..11, columns 2..13; white becomes the mark
// colour (own class) or transparent (other places), black white.
TEST_F(AppClassTest, ClassIcons)
{
    ThumbTestApp& app = TestApp();
    app.SetClassIcon(1, RGB(10, 20, 30));
    app.SetClassIcon(4, RGB(10, 20, 30));
    ASSERT_NE(app.GetClassIcon(1), nullptr);
    EXPECT_EQ(Pixel(app.GetClassIcon(1), 15, 15), 0xFF0A141Eu);
    EXPECT_EQ(Pixel(app.GetClassIcon(4), 15, 3), 0xFF0A141Eu);
    EXPECT_EQ(Pixel(app.GetClassIcon(4), 15, 4), 0u);

    const std::string bmp = folder.File("mark.bmp");
    thumb_test::WriteBmp(bmp, 12, 9, 0x000000);
    app.SetClassIcon(0, CString(bmp.c_str()));
    app.SetClassIcon(3, CString(bmp.c_str()));
    OvkZTccb* own = app.GetClassIcon(0);
    OvkZTccb* other = app.GetClassIcon(3);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(own->GetRect().Width(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = y >= 3 && y <= 11 && x >= 2 && x <= 13;
            // Black picture pixels turn white in the own-class icon; the
            // white surround becomes the mark colour.
            EXPECT_EQ(Pixel(own, x, y) & 0xFFFFFF, inside ? 0xFFFFFFu : 0x0A246Au) << x << "," << y;
            EXPECT_EQ(Pixel(other, x, y) & 0xFFFFFF, inside ? 0x000000u : 0xFFFFFFu) << x << "," << y;
            if (!inside) {
                EXPECT_EQ(Pixel(other, x, y) >> 24, 0u);
            }
        }
    // A bitmap that cannot be read leaves the icon empty.
    app.SetClassIcon(0, CString(folder.File("missing.bmp").c_str()));
    EXPECT_EQ(app.GetClassIcon(0), nullptr);
    // "ClassType" beyond 0 and 1: no icons.
    app.GetOptionData().m_nClassType = 2;
    app.ChangeClassIcon();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(app.GetClassIcon(i), nullptr);
    app.GetOptionData().m_nClassType = 0;
}

TEST_F(AppClassTest, CheckCollection)
{
    ThumbTestApp& app = TestApp();
    app.GetCollection(0).Add("C:\\p\\a.jpg");
    app.GetCollection(1).Add("c:\\P\\A.JPG");
    app.GetCollection(1).Add("C:\\p\\b.jpg");
    EXPECT_EQ(app.CheckCollection("C:\\p\\a.jpg"), 3);
    EXPECT_EQ(app.CheckCollection("C:\\p\\b.jpg"), 2);
    EXPECT_EQ(app.CheckCollection("C:\\p\\c.jpg"), 0);
    app.GetCollection(0).RemoveAll();
    app.GetCollection(1).RemoveAll();
}

// The class-folder list file: line feeds only and no trailing backslash
// when written, CR LF lines and a last line without line feed when read,
// binary junk read without harm, and no file for an empty list.
TEST_F(AppClassTest, ClassFolderListFile)
{
    ThumbTestApp& app = TestApp();
    app.commonFolder = folder.Path().c_str();
    const std::string list = app.GetClassFolderFilePath().GetString();
    ASSERT_EQ(list.rfind(folder.Path(), 0), 0u) << list;
    app.AddClassFolder("C:\\Pics\\One\\");
    app.AddClassFolder("c:\\pics\\ONE");  // the same folder
    app.AddClassFolder("D:\\Two With Blanks");
    app.CreateClassFolderFile();
    EXPECT_EQ(Read(list), "C:\\Pics\\One\nD:\\Two With Blanks\n");

    Write(list, "E:\\A\r\nF:\\B b\r\nG:\\C");
    app.ReadClassFolderFile();
    ASSERT_EQ(app.m_ClassFolders.GetSize(), 3);
    EXPECT_STREQ(app.m_ClassFolders[0], "E:\\A");
    EXPECT_STREQ(app.m_ClassFolders[1], "F:\\B b");
    EXPECT_STREQ(app.m_ClassFolders[2], "G:\\C");

    std::string junk(100 * 1024, 'x');
    junk[7] = '\0';
    junk += "\nH:\\D\n";
    Write(list, junk);
    app.ReadClassFolderFile();
    ASSERT_EQ(app.m_ClassFolders.GetSize(), 1);  // the line holding a NUL names no folder
    EXPECT_STREQ(app.m_ClassFolders[0], "H:\\D");

    app.m_ClassFolders.RemoveAll();
    app.CreateClassFolderFile();
    EXPECT_FALSE(corvane_test::PathExists(list));
    app.commonFolder.Empty();
}
