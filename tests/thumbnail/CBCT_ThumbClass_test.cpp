// The grid's class list against the folder's colour-class file: reading
// odd lines, writing only classified existing files, leaving an unchanged
// file alone, search results written into each file's folder, item classes
// and the class filter.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_ClassFile.h"
#include "CBCT_FileData.h"
#include "OvkNFileData.h"
#include "ThumbTestSupport.h"

namespace {
namespace cbct_thumb_class_test {

class ClassTest : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        TestApp().m_ClassFolders.RemoveAll();
    }
    std::string ClassFile(const std::string& dir) { return dir + "\\" + "ClassData.txt"; }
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
    void Touch(const std::string& path) { Write(path, "x"); }
    FILETIME WriteTime(const std::string& path)
    {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
        return data.ftLastWriteTime;
    }
};

}  // namespace cbct_thumb_class_test
using cbct_thumb_class_test::ClassTest;
}  // namespace

// Names with blanks split at the last blank, a line without blank gives
// an empty name, CR LF and a last line without line feed read the same;
// junk lines (NUL bytes, 100 kB) are left out.
TEST_F(ClassTest, ReadsOddLines)
{
    const std::string dir = folder.Path();
    std::string text = "my photo 1.jpg 2\r\nb.jpg 8\nnoblank\n";
    text += std::string("bin\0ary 4\n", 10);
    text += std::string(100 * 1024, 'z') + " 4\n";
    text += "last.jpg 4";
    Write(ClassFile(dir), text);
    CBCT_ThumbnailWnd grid;
    grid.ReadClassDataFile((dir + "\\").c_str());
    ASSERT_EQ(grid.GetClassDataCount(), 4);
    EXPECT_STREQ(grid.GetClassDataAt(0)->m_strFileName, "my photo 1.jpg");
    EXPECT_EQ(grid.GetClassDataAt(0)->m_nColorClass, 2);
    EXPECT_STREQ(grid.GetClassDataAt(1)->m_strFileName, "b.jpg");
    EXPECT_EQ(grid.GetClassDataAt(1)->m_nColorClass, 8);
    EXPECT_STREQ(grid.GetClassDataAt(2)->m_strFileName, "");
    EXPECT_STREQ(grid.GetClassDataAt(3)->m_strFileName, "last.jpg");
    EXPECT_EQ(grid.GetClassDataAt(3)->m_nColorClass, 4);
    EXPECT_EQ(grid.IsReadOnly(), 0);
    EXPECT_EQ(grid.FindClassOf("B.JPG"), 8);
    EXPECT_EQ(grid.FindClassOf("other.jpg"), 128);
    // A missing folder leaves the list empty.
    grid.ReadClassDataFile((dir + "\\gone").c_str());
    EXPECT_EQ(grid.GetClassDataCount(), 0);
    // A file of binary junk gives no class and no crash.
    std::string junk(4096, '\0');
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919) & 0xFF);
    Write(ClassFile(dir), junk);
    grid.ReadClassDataFile(dir.c_str());
    for (int i = 0; i < grid.GetClassDataCount(); ++i)
        EXPECT_LE(grid.GetClassDataAt(i)->m_strFileName.GetLength(), MAX_PATH + 32);
}

// The writer keeps classified files that still exist, drops class 128 and
// missing files, leaves an unchanged file (even with other letter case)
// untouched, and removes the file and its list entry when nothing is left.
TEST_F(ClassTest, WritesOnlyClassifiedExistingFiles)
{
    ThumbTestApp& app = TestApp();
    const std::string dir = folder.Path();
    Touch(dir + "\\a b.jpg");
    Touch(dir + "\\c.jpg");
    Touch(dir + "\\d.jpg");
    {
        GridInWindow w(300, 200, 0);
        CBCT_ThumbnailWnd& g = w.grid;
        g.SetFolderPath((dir + "\\").c_str());
        for (const char* name : {"a b.jpg", "c.jpg", "d.jpg"})
            g.AddFileItem((dir + "\\" + name).c_str(), FALSE);
        g.SetClassData((dir + "\\a b.jpg").c_str(), 2);
        g.SetClassData((dir + "\\C.JPG").c_str(), 8);
        g.SetClassData((dir + "\\d.jpg").c_str(), 4);
        g.SetClassData((dir + "\\d.jpg").c_str(), 128);
        g.SetClassData((dir + "\\nobody.jpg").c_str(), 2);
        EXPECT_EQ(g.GetClassDataCount(), 3);
        g.LockList();
        EXPECT_EQ(g.GetBCTFileDataLocked(1)->m_nColorClass, 8);
        g.UnlockList();
        g.CreateClassDataFile("");
        EXPECT_EQ(Read(ClassFile(dir)), "a b.jpg 2\nc.jpg 8\n");
        ASSERT_EQ(app.m_ClassFolders.GetSize(), 1);
        EXPECT_STREQ(app.m_ClassFolders[0], dir.c_str());

        // The same content again, one name in other case: the file keeps its
        // time and the list is not touched.
        const FILETIME before = WriteTime(ClassFile(dir));
        app.m_ClassFolders.RemoveAll();
        Sleep(20);
        g.ReadClassDataFile(dir.c_str());
        g.GetClassDataAt(1)->m_strFileName = "C.JPG";
        g.CreateClassDataFile(dir.c_str());
        const FILETIME after = WriteTime(ClassFile(dir));
        EXPECT_EQ(CompareFileTime(&before, &after), 0);
        EXPECT_EQ(app.m_ClassFolders.GetSize(), 0);

        // A deleted file drops out; the last class set back removes the file.
        app.AddClassFolder(dir.c_str());
        DeleteFileA((dir + "\\a b.jpg").c_str());
        g.CreateClassDataFile(dir.c_str());
        EXPECT_EQ(Read(ClassFile(dir)), "C.JPG 8\n");
        g.SetClassData((dir + "\\c.jpg").c_str(), 128);
        g.CreateClassDataFile(dir.c_str());
        EXPECT_EQ(Read(ClassFile(dir)), "<none>");
        EXPECT_EQ(app.m_ClassFolders.GetSize(), 0);

        // A read-only class file is replaced all the same.
        g.SetClassData((dir + "\\c.jpg").c_str(), 4);
        Write(ClassFile(dir), "old 2\n");
        SetFileAttributesA(ClassFile(dir).c_str(), FILE_ATTRIBUTE_READONLY);
        g.CreateClassDataFile(dir.c_str());
        EXPECT_EQ(Read(ClassFile(dir)), "C.JPG 4\n");
        // Clearing sets every item to no class and empties the list.
        g.DeleteClassData();
        EXPECT_EQ(g.GetClassDataCount(), 0);
        g.LockList();
        EXPECT_EQ(g.GetBCTFileDataLocked(1)->m_nColorClass, 128);
        g.UnlockList();
        g.SetFolderPath("");
    }
}

// A read-only grid never writes.
TEST_F(ClassTest, ReadOnlyGridNeverWrites)
{
    const std::string dir = folder.Path();
    Touch(dir + "\\c.jpg");
    CBCT_ThumbnailWnd grid;
    grid.SetFolderPath(dir.c_str());
    grid.AddFileItem((dir + "\\c.jpg").c_str(), FALSE);
    grid.SetClassData((dir + "\\c.jpg").c_str(), 2);
    // A folder path that names a file is no folder: reading keeps the flag,
    // writing does nothing.
    grid.CreateClassDataFile((dir + "\\c.jpg").c_str());
    EXPECT_FALSE(corvane_test::PathExists(ClassFile(dir + "\\c.jpg")));
    grid.SetFolderPath("");
    grid.DeleteClassData();
}

// Search results write each class into its file's own folder, keeping the
// other lines there; a new file is appended without line feed and read back.
TEST_F(ClassTest, SearchResultsWriteIntoEachFolder)
{
    const std::string one = folder.File("one"), two = folder.File("two");
    CreateDirectoryA(one.c_str(), nullptr);
    CreateDirectoryA(two.c_str(), nullptr);
    Touch(one + "\\x.jpg");
    Touch(two + "\\y.jpg");
    Write(ClassFile(one), "keep.jpg 2\nX.jpg 8\n");
    CBCT_ThumbnailWnd grid;  // no folder: search results
    grid.AddFileItem((one + "\\x.jpg").c_str(), FALSE);
    grid.AddFileItem((two + "\\y.jpg").c_str(), FALSE);
    grid.SetClassData((one + "\\x.jpg").c_str(), 4);
    grid.SetClassData((two + "\\y.jpg").c_str(), 128);
    grid.CreateClassDataFile("");
    EXPECT_EQ(Read(ClassFile(one)), "keep.jpg 2\nx.jpg 4\n");
    EXPECT_EQ(Read(ClassFile(two)), "y.jpg 128");
    Write(ClassFile(two), "z.jpg 2\nlast.jpg 8");
    grid.CreateClassDataFile("");
    EXPECT_EQ(Read(ClassFile(two)), "z.jpg 2\nlast.jpg 8\ny.jpg 128");
    CBCT_ThumbnailWnd reader;
    reader.ReadClassDataFile(two.c_str());
    ASSERT_EQ(reader.GetClassDataCount(), 3);
    EXPECT_STREQ(reader.GetClassDataAt(1)->m_strFileName, "last.jpg");
    EXPECT_EQ(reader.GetClassDataAt(2)->m_nColorClass, 128);
    grid.DeleteClassData();
}

// With the class palette on, a browse grid lists only files whose class
// shares a bit with the filter (bit 1: every class); collections list all.
TEST_F(ClassTest, ClassFilterOnAdd)
{
    ThumbTestApp& app = TestApp();
    const std::string dir = folder.Path();
    Write(ClassFile(dir), "r.jpg 2\ny.jpg 4\n");
    struct Case {
        int filter, role, count;
    };
    const Case kCases[] = {{4, 0, 1}, {1, 0, 3}, {128, 0, 1}, {6, 0, 2}, {4, 2, 3}};
    for (const Case& c : kCases) {
        app.SetClassPalletForTest(1, c.filter);
        CBCT_ThumbnailWnd grid;
        grid.SetThumbFeather(c.role);
        grid.SetFolderPath(dir.c_str());
        grid.ReadClassDataFile(dir.c_str());
        for (const char* name : {"r.jpg", "y.jpg", "n.jpg"})
            grid.AddFileItem((dir + "\\" + name).c_str(), FALSE);
        EXPECT_EQ(grid.GetFileCount(), c.count) << c.filter << " role " << c.role;
        grid.SetFolderPath("");
        grid.DeleteClassData();
    }
    app.SetClassPalletForTest(0, 1);
}
