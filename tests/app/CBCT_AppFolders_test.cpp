/*
 * Checks which folders and registry keys the application answers with, and what it reads from or
 * deletes in them. The tests work on real files and keys through the one shared application
 * object. The kind number given to GetCommonFolderPath picks the place: 6 is the temporary folder,
 * 7 the registry key and 8 the folder that holds the thumbnail cache. Edition, faked path, clock
 * and registry values are put back or removed after use, because the next test meets the same
 * object.
 */
#include <gtest/gtest.h>

#include <string>

#include "AppTestApp.h"
#include "TestSupport.h"

namespace {
namespace cbct_app_folders_test {

bool IsFolder(const CString& path)
{
    // A missing path gives INVALID_FILE_ATTRIBUTES, which has all bits set, so the directory bit
    // alone would report it as a folder.
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void SetAccessTime(const std::string& path, ULONGLONG ticks)
{
    // Opens an existing file only, so the file must be written before its time is set.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // The null arguments leave the creation and last-write times as they are; only the access time
    // moves.
    EXPECT_TRUE(SetFileTime(file, nullptr, &time, nullptr));
    CloseHandle(file);
}

// FILETIME counts units of 100 ns, 10,000,000 to the second. An hour is 36,000,000,000 of them,
// too many for 32 bits, so the product starts from a ULL.
const ULONGLONG kTicksPerHour = 60ULL * 60 * 10000000;

}  // namespace cbct_app_folders_test
}  // namespace

// Returns 0 when the folder was deleted and -1 when it was refused, as the tests below expect.
int DeleteTempFolder();

TEST(AppFolders, KindsLieUnderTheTestRootWithTheEditionsFolder)
{
    using namespace cbct_app_folders_test;
    AppTestApp& app = TestApp();
    const CString root = TestRoot().c_str();
    struct Case {
        int kind;
        const char* tail;  // after the root
        bool created;
    };
    // Kind 3 is answered with a path but its folder is not made, and kind 6 is the one here whose
    // path ends in a backslash.
    const Case cases[] = {
        {1, "\\appdata\\TALVORN\\TALVORN Studio 1", true}, {2, "\\pictures", true},
        {3, "\\pictures\\TALVORN Studio 1", false},        {4, "\\common\\TALVORN\\TALVORN Studio 1", true},
        {6, "\\temp\\TALVORN Studio 1\\", true},           {8, "\\local\\TALVORN\\TALVORN Studio 1", true},
    };
    for (const Case& c : cases) {
        CString path;
        ASSERT_EQ(app.GetCommonFolderPath(c.kind, path), 1) << c.kind;
        EXPECT_STREQ(path, root + c.tail) << "kind " << c.kind;
        EXPECT_EQ(IsFolder(path), c.created) << "kind " << c.kind;
    }
    CString key;
    ASSERT_EQ(app.GetCommonFolderPath(7, key), 1);
    EXPECT_STREQ(key, CString("Software\\") + TestMakerKey().c_str() + "\\TALVORN Studio 1");
    CString program;
    ASSERT_EQ(app.GetCommonFolderPath(5, program), 1);
    EXPECT_NE(program.Right(1), "\\");
    EXPECT_TRUE(IsFolder(program));
    CString none;
    // An unknown kind is answered with 0.
    EXPECT_EQ(app.GetCommonFolderPath(9, none), 0);

    // The edition changes the last part of both the folder and the registry key.
    app.edition = 0;
    CString viewer;
    EXPECT_EQ(app.GetCommonFolderPath(1, viewer), 1);
    EXPECT_STREQ(viewer, root + "\\appdata\\TALVORN\\TALVORN Viewer 1");
    EXPECT_EQ(app.GetCommonFolderPath(7, viewer), 1);
    EXPECT_STREQ(viewer, CString("Software\\") + TestMakerKey().c_str() + "\\TALVORN Viewer 1");
    app.edition = 2;
}

TEST(AppFolders, TemporaryFolderIsDeletedOnlyWhenItIsTheEditionsOwn)
{
    using namespace cbct_app_folders_test;
    AppTestApp& app = TestApp();
    CString temp;
    ASSERT_EQ(app.GetCommonFolderPath(6, temp), 1);
    // The path already ends in a backslash, so the name is appended directly.
    std::string inside = std::string(temp) + "left.tmp";
    ASSERT_TRUE(corvane_test::WriteWholeFile(inside, "x", 1));

    // A kind-6 answer that is not the edition's folder deletes nothing.
    corvane_test::TempFolder other;
    std::string keep = other.File("keep.txt");
    ASSERT_TRUE(corvane_test::WriteWholeFile(keep, "k", 1));
    // From here GetCommonFolderPath answers kind 6 with fakePath, and returns 0 once that is
    // empty.
    app.fakeKind = 6;
    // Ends in a backslash like the real answer, so the two differ only in the folder they name.
    app.fakePath = CString(other.Path().c_str()) + "\\";
    EXPECT_EQ(DeleteTempFolder(), -1);
    app.fakePath.Empty();
    EXPECT_EQ(DeleteTempFolder(), -1) << "no temporary folder: nothing deleted";
    // The real answer must be back before the last deletion, which is expected to succeed.
    app.fakeKind = -1;
    EXPECT_TRUE(corvane_test::PathExists(keep));
    EXPECT_TRUE(corvane_test::PathExists(inside));

    EXPECT_EQ(DeleteTempFolder(), 0);
    EXPECT_FALSE(corvane_test::PathExists(inside));
    EXPECT_FALSE(IsFolder(temp.Left(temp.GetLength() - 1)));
    // The next request makes it again.
    ASSERT_EQ(app.GetCommonFolderPath(6, temp), 1);
    EXPECT_TRUE(IsFolder(temp));
}

TEST(AppFolders, ThumbnailCacheKeepsEntriesUsedWithinEightDays)
{
    using namespace cbct_app_folders_test;
    AppTestApp& app = TestApp();
    CString local;
    ASSERT_EQ(app.GetCommonFolderPath(8, local), 1);
    std::string cache = std::string(local) + "\\" + std::string(CBCT_ApplicationApp::LoadStringData(38008));
    CreateDirectoryA(cache.c_str(), nullptr);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The two halves are joined into one 64-bit number so that ages can be subtracted from it.
    const ULONGLONG nowTicks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    struct Case {
        const char* name;
        ULONGLONG ageHours;
        bool kept;
    };
    // The ages sit on both sides of the limit: 7 * 24 + 23 is 191 hours and stays, 8 * 24 is 192
    // hours and goes. The text file is 720 hours old and stays because of its format.
    const Case cases[] = {
        {"recent.jpg", 1, true},       {"week.jpg", 7 * 24 + 23, true},  {"old.jpg", 8 * 24, false},
        {"older.tif", 30 * 24, false}, {"old-notes.txt", 30 * 24, true},  // not a picture format
    };
    for (const Case& c : cases) {
        std::string path = cache + "\\" + c.name;
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, "jpeg", 4));
        SetAccessTime(path, nowTicks - c.ageHours * kTicksPerHour);
    }
    // The clock is held at the same moment the ages were counted from, so the 192-hour file is
    // exactly at the limit however long the setup took.
    CBCT_ApplicationApp::SetNowForTest(&now);
    app.DeleteThumbCache();
    CBCT_ApplicationApp::SetNowForTest(nullptr);
    for (const Case& c : cases)
        EXPECT_EQ(corvane_test::PathExists(cache + "\\" + c.name), c.kept) << c.name;
}

TEST(AppFolders, RegistryValuesGiveStartUpFolderAndUserName)
{
    AppTestApp& app = TestApp();
    CString key;
    ASSERT_EQ(app.GetCommonFolderPath(7, key), 1);
    corvane_test::TempFolder folder;
    HKEY setup = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key + "\\Setup", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &setup, nullptr),
        ERROR_SUCCESS);
    // The size of a REG_SZ value counts the terminating null, hence the + 1; sizeof on the arrays
    // below includes it already.
    RegSetValueExA(setup, "path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.Path().c_str()),
                   static_cast<DWORD>(folder.Path().size() + 1));
    app.LoadRegistry();
    EXPECT_STREQ(app.GetStartUpCurrentDirectory(), folder.Path().c_str());

    // A path that no longer exists, or none: the current directory.
    const char gone[] = "Z:\\no\\such\\folder";
    RegSetValueExA(setup, "path", 0, REG_SZ, reinterpret_cast<const BYTE*>(gone), sizeof(gone));
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof(current), current);
    app.LoadRegistry();
    EXPECT_STREQ(app.GetStartUpCurrentDirectory(), current);
    RegDeleteValueA(setup, "path");
    app.LoadRegistry();
    EXPECT_STREQ(app.GetStartUpCurrentDirectory(), current);
    RegCloseKey(setup);

    HKEY edition = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &edition, nullptr),
              ERROR_SUCCESS);
    // The line break splits the value into the two names.
    const char user[] = "Ada Example\r\nExample Labs";
    RegSetValueExA(edition, "user", 0, REG_SZ, reinterpret_cast<const BYTE*>(user), sizeof(user));
    app.InitUserName();
    EXPECT_STREQ(app.m_strUserName1, "Ada Example");
    EXPECT_STREQ(app.m_strUserName2, "Example Labs");
    // Far too long a value is no name at all.
    std::string huge(70000, 'u');
    RegSetValueExA(edition, "user", 0, REG_SZ, reinterpret_cast<const BYTE*>(huge.c_str()),
                   static_cast<DWORD>(huge.size() + 1));
    // The earlier call left "Ada Example" in the field, so an empty name here shows that the
    // rejected value also clears the old one.
    app.InitUserName();
    EXPECT_TRUE(app.m_strUserName1.IsEmpty());
    RegDeleteValueA(edition, "user");
    app.InitUserName();
    EXPECT_TRUE(app.m_strUserName1.IsEmpty());
    RegCloseKey(edition);
}
