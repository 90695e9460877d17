/*
 * Checks how a path is split into drive, directory, file name, base name and extension, how the
 * text is rebuilt when a part or a separator changes, and how parts compare. The getters take a
 * buffer or null and answer a string either way. The last test covers the file handle, which opens
 * or creates the file that a path object names.
 */
#include "OvkBMPathName.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(OvkBMPathName, SplitsIntoParts)
{
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* file;
        const char* base;
        const char* ext;
    };
    // The drive comes without its colon, and the directory keeps its leading and trailing
    // separators. The extension starts after the last dot, so file.name.jpg gives file.name and
    // jpg. A path that starts with two backslashes has no drive; server and share belong to the
    // directory.
    const Case kCases[] = {
        {"C:\\dir\\sub\\file.name.jpg", "C", "\\dir\\sub\\", "file.name.jpg", "file.name", "jpg"},
        {"file.jpg", "", "", "file.jpg", "file", "jpg"},
        {"file", "", "", "file", "file", ""},
        {"C:file.jpg", "C", "", "file.jpg", "file", "jpg"},
        {"C:", "C", "", "", "", ""},
        {"", "", "", "", "", ""},
        {"\\\\server\\share\\x.BMP", "", "\\\\server\\share\\", "x.BMP", "x", "BMP"},
        {"C:\\dir\\", "C", "\\dir\\", "", "", ""},
        {"C:\\dir\\.bmp", "C", "\\dir\\", ".bmp", "", "bmp"},
        {"C:\\dir\\x.", "C", "\\dir\\", "x.", "x", ""},
    };
    for (const Case& c : kCases) {
        const OvkBMPathName p(c.path);
        EXPECT_STREQ(p.GetPath(nullptr), c.path);
        EXPECT_STREQ(p.GetDrive(nullptr), c.drive) << c.path;
        EXPECT_STREQ(p.GetDirectory(nullptr), c.dir) << c.path;
        EXPECT_STREQ(p.GetFileName(nullptr), c.file) << c.path;
        EXPECT_STREQ(p.GetBaseName(nullptr), c.base) << c.path;
        EXPECT_STREQ(p.GetExtension(nullptr), c.ext) << c.path;
        char buffer[64];
        // A buffer that is passed in is filled and is also the return value.
        EXPECT_EQ(p.GetExtension(buffer), buffer);
        EXPECT_STREQ(buffer, c.ext);
    }
}

TEST(OvkBMPathName, ReplacesPartsAndRebuilds)
{
    OvkBMPathName empty;
    // The separator is added along with the extension, even when there is no base name.
    empty.SetExtension("bmp");
    EXPECT_STREQ(empty.GetPath(nullptr), ".bmp");

    OvkBMPathName p("C:\\dir\\x.jpg");
    p.SetFileName("");
    EXPECT_STREQ(p.GetPath(nullptr), "C:\\dir\\");
    // A new file name is split again at its last dot, so SetBaseName below keeps tif.
    p.SetFileName("a.b.tif");
    EXPECT_STREQ(p.GetBaseName(nullptr), "a.b");
    EXPECT_STREQ(p.GetExtension(nullptr), "tif");
    p.SetBaseName("photo");
    EXPECT_STREQ(p.GetPath(nullptr), "C:\\dir\\photo.tif");
    p.SetExtension("");
    EXPECT_STREQ(p.GetPath(nullptr), "C:\\dir\\photo.") << "an empty extension keeps its separator";
    // The colon goes away with the drive and returns when a drive is set again.
    p.SetDrive("");
    EXPECT_STREQ(p.GetPath(nullptr), "\\dir\\photo.");
    p.SetDrive("D");
    p.SetDirectory("\\other\\");
    EXPECT_STREQ(p.GetPath(nullptr), "D:\\other\\photo.");

    OvkBMPathName s("C:\\a\\b\\x");
    // The separators already in the path are replaced too, not just those added later.
    s.SetDirSeparator("/");
    EXPECT_STREQ(s.GetDirectory(nullptr), "/a/b/");
    EXPECT_STREQ(s.GetPath(nullptr), "C:/a/b/x");
    EXPECT_STREQ(s.GetDirSeparator(nullptr), "/");

    OvkBMPathName e("C:\\a\\x.jpg");
    e.SetExtSeparator("_");
    EXPECT_STREQ(e.GetPath(nullptr), "C:\\a\\x_jpg") << "the file name is rebuilt from base and extension";

    OvkBMPathName copy(p);
    // Changing the source must not reach the copy made before it.
    p.SetPath("Z:\\q");
    EXPECT_STREQ(copy.GetPath(nullptr), "D:\\other\\photo.");
    copy = p;
    EXPECT_STREQ(copy.GetFileName(nullptr), "q");
    copy.SetLabel("label");
    copy.SetTag(77);
    EXPECT_STREQ(copy.GetLabel(nullptr), "label");
    EXPECT_EQ(copy.GetTag(), 77u);
}

TEST(OvkBMPathName, DirectoryLevels)
{
    const OvkBMPathName p("C:\\a\\b\\c\\x");
    EXPECT_STREQ(p.GetDirectory(nullptr), "\\a\\b\\c\\");
    // Each part that ends in a separator is a level: the root, a, b and c. Level 0 is the root
    // alone.
    EXPECT_EQ(p.GetDirectoryDepth(), 4);
    EXPECT_STREQ(p.GetDirectory(nullptr, 1, 1), "a\\");
    EXPECT_STREQ(p.GetDirectory(nullptr, 0, 1), "\\");
    EXPECT_STREQ(p.GetDirectory(nullptr, 1, 3), "a\\b\\c\\");
    // Ten levels are asked for from level 2, but only b and c exist, so the count is cut; a start
    // past the last level gives an empty string.
    EXPECT_STREQ(p.GetDirectory(nullptr, 2, 10), "b\\c\\");
    EXPECT_STREQ(p.GetDirectory(nullptr, 9, 1), "");
    EXPECT_EQ(OvkBMPathName("x.jpg").GetDirectoryDepth(), 0);
}

TEST(OvkBMPathName, ComparesIgnoringAsciiCase)
{
    EXPECT_EQ(OvkBMPathName("a.JPG").CompareExtension(OvkBMPathName("b.jpg")), 0);
    EXPECT_EQ(OvkBMPathName("C:\\Dir\\a.JPG").CompareDirectory(OvkBMPathName("c:\\dIR\\b.jpg")), 0);
    EXPECT_EQ(OvkBMPathName("c:x").CompareDrive(OvkBMPathName("C:y")), 0);
    // The sign gives the order, here bmp before jpg.
    EXPECT_LT(OvkBMPathName("a.bmp").CompareExtension(OvkBMPathName("a.jpg")), 0);
    EXPECT_GT(OvkBMPathName("a.jpg").CompareExtension(OvkBMPathName("a.bmp")), 0);
    EXPECT_NE(OvkBMPathName("a.jpg").CompareBaseName(OvkBMPathName("b.jpg")), 0);
    // A double-byte character whose second byte is an ASCII letter keeps it:
    // 0x83 0x41 and 0x83 0x61 are two different characters.
    EXPECT_NE(OvkBMPathName::CompareNoCase("x\x83\x41", "x\x83\x61"), 0);
    // After a double-byte character the walk goes on with single bytes, so Z and z still match.
    EXPECT_EQ(OvkBMPathName::CompareNoCase("\x83\x41Z", "\x83\x41z"), 0);
    EXPECT_NE(OvkBMPathName::CompareNoCase("ab", "abc"), 0);
    // Null compares as an empty string.
    EXPECT_EQ(OvkBMPathName::CompareNoCase(nullptr, ""), 0);
    // A lead byte at the very end stops the walk without reading past the text.
    EXPECT_EQ(OvkBMPathName::CompareNoCase("A\x83", "a\x83"), 0);
}

TEST(OvkBMFileHandle, CreatesReadsWritesAndSeeks)
{
    corvane_test::TempFolder folder;
    const OvkBMPathName path(folder.File("h.bin").c_str());
    OvkBMFileHandle f;
    EXPECT_EQ(f.IsOpen(), 0);
    // On a closed handle Close, GetSize and Read each answer -1.
    EXPECT_EQ(f.Close(), -1);
    EXPECT_EQ(f.GetSize(), -1);
    int done = 5;
    EXPECT_EQ(f.Read(&done, 1, &done), -1);
    EXPECT_EQ(f.Open(&path), -1) << "missing file";
    EXPECT_EQ(f.Create(nullptr), -1);
    ASSERT_EQ(f.Create(&path), 0);
    EXPECT_EQ(f.IsOpen(), 1);
    ASSERT_EQ(f.Write("hello world", 11, &done), 0);
    EXPECT_EQ(done, 11);
    EXPECT_EQ(f.GetSize(), 11);
    ASSERT_EQ(f.Seek(6), 0);
    char buf[16] = {};
    // Only 5 bytes follow position 6, and a short read is still a success. The zeroed buffer
    // supplies the terminator.
    ASSERT_EQ(f.Read(buf, 16, &done), 0);
    EXPECT_EQ(done, 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(f.Seek(-1), -1);
    EXPECT_EQ(f.Query1(0), -1);
    EXPECT_EQ(f.Close(), 0);

    ASSERT_EQ(f.Open(&path), 0);
    EXPECT_EQ(f.GetSize(), 11);
    // The handle is still open on the same file here; Create needs no Close first, and the 11
    // bytes are gone afterwards.
    ASSERT_EQ(f.Create(&path), 0) << "Create truncates";
    EXPECT_EQ(f.GetSize(), 0);
}
