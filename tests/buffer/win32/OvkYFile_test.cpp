/*
 * Checks helpers that take path texts apart, the opening and sharing of files, file status, full
 * paths, the creation of folders and a latch for key presses. The text helpers run from tables of
 * input, flag and expected output on made-up paths. The file tests work in a temporary folder and
 * compare the results with the data they wrote, with system error codes or with the cause stored
 * in a CFileException. Some rows hold double-byte characters whose second byte is 0x5C, the code
 * of the backslash; these have to stay whole.
 */
#include "OvkYFile.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace {
namespace ovky_file_test {

// One row shape serves several functions, and the flag means something else for each: add a
// trailing backslash for GetRootPath and GetFolderPath, keep the dot for GetFileExt, cut the
// extension for GetFileTitle. The RemoveTrailingBackslash rows do not use it.
struct TextCase {
    const char* in;
    bool flag;
    const char* out;
};

void WriteFile(const std::string& path, const std::string& data)
{
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, data.data(), data.size())) << path;
}

// The fields are taken as UTC, since SystemTimeToFileTime makes no time zone conversion. The day
// of the week may stay 0 because that function ignores it.
FILETIME FileTimeOf(int year, int month, int day, int hour, int minute)
{
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    return ft;
}

}  // namespace ovky_file_test
}  // namespace

TEST(OvkYFile, RootPath)
{
    // A UNC root is found only when a separator follows the share name: "\\srv\share" alone gives
    // an empty root, to which the flag still adds its backslash. The same happens to a relative
    // path such as "pics\a.jpg". Texts shorter than two characters, "C" and "", stay empty even
    // with the flag.
    const ovky_file_test::TextCase kCases[] = {
        {"\\\\srv\\share\\dir", false, "\\\\srv\\share"},
        {"\\\\srv\\share\\dir", true, "\\\\srv\\share\\"},
        {"\\\\srv\\share", false, ""},
        {"\\\\srv\\share", true, "\\"},
        {"C:\\pics\\a.jpg", false, "C:"},
        {"C:\\pics\\a.jpg", true, "C:\\"},
        {"C:", true, "C:\\"},
        {"pics\\a.jpg", false, ""},
        {"pics\\a.jpg", true, "\\"},
        {"C", true, ""},
        {"", true, ""},
        // A share name whose last character ends in 0x5C is no separator.
        {"\\\\srv\\\x95\x5C\\d", false, "\\\\srv\\\x95\x5C"},
    };
    for (const ovky_file_test::TextCase& c : kCases)
        EXPECT_STREQ(OvkYFile::GetRootPath(c.in, c.flag), c.out) << c.in << " " << c.flag;
}

TEST(OvkYFile, NameAndExtensionParts)
{
    using namespace ovky_file_test;
    // Only a dot after the last separator starts an extension, so the one in "pics.d" does not
    // count. A final dot with nothing behind it gives an empty text even when the dot is asked
    // for.
    const TextCase kExt[] = {
        {"C:\\pics.d\\file", false, ""}, {"C:\\pics\\a.jpeg", true, ".jpeg"}, {"C:\\pics\\a.jpeg", false, "jpeg"},
        {"C:\\pics\\a.", true, ""},      {"a.b.tif", false, "tif"},           {".hidden", true, ".hidden"},
    };
    for (const TextCase& c : kExt)
        EXPECT_STREQ(OvkYFile::GetFileExt(c.in, c.flag), c.out) << c.in;
    // The extension is cut only when something follows the dot: "a." keeps its dot, while
    // ".hidden" is all extension and leaves an empty title. A trailing backslash does not give an
    // empty title; the name before it is used.
    const TextCase kTitle[] = {
        {"C:\\pics\\a.jpg", true, "a"}, {"C:\\pics\\a.jpg", false, "a.jpg"},
        {"C:\\pics\\", false, "pics"},  {"C:\\pics\\a.", true, "a."},
        {".hidden", true, ""},          {"C:/x/y.png", true, "y"},
        {"name", true, "name"},
    };
    for (const TextCase& c : kTitle)
        EXPECT_STREQ(OvkYFile::GetFileTitle(c.in, c.flag), c.out) << c.in;
    // One trailing separator of either kind is removed, but a text that is nothing except a
    // backslash stays as it is. The drive root loses its backslash too, so "C:\" turns into "C:"
    // and no longer names the root folder.
    const TextCase kTrail[] = {
        {"C:\\pics\\", false, "C:\\pics"},
        {"C:\\", false, "C:"},
        {"a/", false, "a"},
        {"\\", false, "\\"},
        {"", false, ""},
        {"C:\\pics", false, "C:\\pics"},
        // 0x95 0x5C is one double-byte character: its 0x5C stays.
        {"C:\\\x95\x5C", false, "C:\\\x95\x5C"},
        {"C:\\\x95\x5C\\", false, "C:\\\x95\x5C"},
    };
    for (const TextCase& c : kTrail)
        EXPECT_STREQ(OvkYFile::RemoveTrailingBackslash(c.in), c.out) << c.in;
    // With the flag the result can be joined to a file name directly. A bare name has no folder,
    // and the flag adds no backslash to the empty result, which would otherwise point at the root.
    const TextCase kFolder[] = {
        {"C:\\pics\\a.jpg", false, "C:\\pics"},
        {"C:\\pics\\a.jpg", true, "C:\\pics\\"},
        {"C:\\a.jpg", false, "C:"},
        {"C:\\a.jpg", true, "C:\\"},
        {"\\\\srv\\share\\x.jpg", false, "\\\\srv\\share"},
        {"a.jpg", true, ""},
    };
    for (const TextCase& c : kFolder)
        EXPECT_STREQ(OvkYFile::GetFolderPath(c.in, c.flag), c.out) << c.in;

    // A plain byte search for the last backslash would stop at the 0x5C inside the character and
    // return ".jpg". The expected name starts at the lead byte 0x95.
    const char* path = "C:\\d\\\x95\x5C.jpg";
    EXPECT_STREQ(OvkYFile::GetFileNamePart(path), "\x95\x5C.jpg");
    EXPECT_STREQ(OvkYFile::GetFileNamePart("C:/x/y"), "y");
    EXPECT_STREQ(OvkYFile::GetFileNamePart("plain"), "plain");
}

TEST(OvkYFile, IsExtensionOf)
{
    // The list of candidates has a variable length and has to end with nullptr. Candidates match
    // in any case and with or without their dot, but only as a whole: ".tif" does not match
    // "b.tiff".
    EXPECT_EQ(OvkYFile::IsExtensionOf("C:\\a\\B.JPG", ".jpg", ".jpeg", nullptr), 1);
    EXPECT_EQ(OvkYFile::IsExtensionOf("C:\\a\\b.jpeg", ".jpg", ".jpeg", nullptr), 1);
    EXPECT_EQ(OvkYFile::IsExtensionOf("C:\\a\\b.tif", "jpg", "TIF", nullptr), 1);
    EXPECT_EQ(OvkYFile::IsExtensionOf("C:\\a\\b.tiff", ".tif", nullptr), 0);
    EXPECT_EQ(OvkYFile::IsExtensionOf("C:\\a\\b", ".jpg", nullptr), 0);
    EXPECT_EQ(OvkYFile::IsExtensionOf("C:\\a.d\\b", ".jpg", nullptr), 0);
    EXPECT_EQ(OvkYFile::IsExtensionOf("b.jpg", nullptr), 0);
}

TEST(OvkYFile, OpenCreatesReadsAndReportsErrors)
{
    corvane_test::TempFolder dir;
    std::string path = dir.File("photo.dat");
    {
        OvkYFile f;
        CFileException e;
        // The scopes matter: each object closes its file at the end of its block, so the next one
        // opens a finished file and meets no sharing conflict.
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &e));
        f.Write("0123456789", 10);
        EXPECT_EQ(f.GetLength(), 10u);
    }  // closed with the object
    {
        OvkYFile f;
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
        char buf[16] = {};
        // 16 bytes are asked for and the 10 in the file are delivered. The zeroed buffer supplies
        // the terminator for the string comparison below.
        EXPECT_EQ(f.Read(buf, sizeof buf), 10u);
        EXPECT_STREQ(buf, "0123456789");
        // The name is the full path.
        EXPECT_EQ(std::string(f.GetFilePath()), path);
    }
    {
        OvkYFile f;  // create without truncation keeps the contents
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
        EXPECT_EQ(f.GetLength(), 10u);
    }
    {
        OvkYFile f;  // create truncates
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite));
        EXPECT_EQ(f.GetLength(), 0u);
    }

    struct ErrorCase {
        std::string path;
        UINT flags;
        int cause;
        LONG osError;
    };
    // A missing file in an existing folder and a missing folder are different causes. modeCreate
    // makes the file only, not the folders above it, so the last row still fails with badPath.
    const ErrorCase kErrors[] = {
        {dir.File("missing.jpg"), CFile::modeRead, CFileException::fileNotFound, ERROR_FILE_NOT_FOUND},
        {dir.File("no\\such\\x.jpg"), CFile::modeRead, CFileException::badPath, ERROR_PATH_NOT_FOUND},
        {dir.File("no\\such\\x.jpg"), CFile::modeCreate | CFile::modeWrite, CFileException::badPath,
         ERROR_PATH_NOT_FOUND},
    };
    for (const ErrorCase& c : kErrors) {
        OvkYFile f;
        CFileException e;
        EXPECT_FALSE(f.Open(c.path.c_str(), c.flags, &e)) << c.path;
        EXPECT_EQ(e.m_cause, c.cause) << c.path;
        EXPECT_EQ(e.m_lOsError, c.osError) << c.path;
        EXPECT_EQ(std::string(e.m_strFileName), c.path);
        // A failed open leaves no handle behind, so the same object can be used for the next
        // attempt.
        EXPECT_EQ(f.m_hFile, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(f.Open(c.path.c_str(), c.flags, nullptr));  // no record: still no throw
    }
}

TEST(OvkYFile, SharingFlagsLockTheFile)
{
    using namespace ovky_file_test;
    corvane_test::TempFolder dir;
    std::string path = dir.File("locked.jpg");
    WriteFile(path, "data");
    OvkYFile holder;
    // An exclusive holder shuts out a second open even when that one denies nothing itself.
    ASSERT_TRUE(holder.Open(path.c_str(), CFile::modeRead | CFile::shareExclusive));
    OvkYFile other;
    CFileException e;
    EXPECT_FALSE(other.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone, &e));
    EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(e.m_lOsError, ERROR_SHARING_VIOLATION);
    // The lock lasts as long as the handle, so the same request from other succeeds once the
    // holder is closed.
    holder.Close();
    EXPECT_TRUE(other.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone, &e));

    // Deny-write lets readers in and keeps writers out.
    OvkYFile reader, writer;
    // The object other is still open here. It only reads and denies nothing, so the deny-write
    // request of reader is compatible with it.
    ASSERT_TRUE(reader.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite));
    OvkYFile reader2;
    EXPECT_TRUE(reader2.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    // The share mode of writer is not the obstacle; the one set earlier by reader refuses the
    // write access.
    EXPECT_FALSE(writer.Open(path.c_str(), CFile::modeWrite | CFile::shareDenyNone, &e));
    EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
}

TEST(OvkYFile, StatusOfFilesAndFolders)
{
    using namespace ovky_file_test;
    corvane_test::TempFolder dir;
    std::string path = dir.File("Picture.JPG");
    WriteFile(path, std::string(1234, 'x'));
    FILETIME written = FileTimeOf(2021, 6, 15, 10, 30);
    {
        // FILE_WRITE_ATTRIBUTES is all the access SetFileTime needs. The two null arguments below
        // leave the creation and access times alone.
        HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        SetFileTime(h, nullptr, nullptr, &written);
        CloseHandle(h);
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);

    CFileStatus st;
    ASSERT_TRUE(OvkYFile::GetStatus(path.c_str(), st));
    EXPECT_EQ(st.m_size, 1234);
    EXPECT_TRUE(st.m_attribute & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(st.m_attribute & FILE_ATTRIBUTE_DIRECTORY);
    // The expected value is made by CTime from the same FILETIME, so the comparison is in whole
    // seconds.
    EXPECT_EQ(st.m_mtime.GetTime(), CTime(written).GetTime());
    EXPECT_NE(st.m_ctime.GetTime(), 0);
    EXPECT_NE(st.m_atime.GetTime(), 0);
    EXPECT_EQ(std::string(st.m_szFullName), path);
    // DeleteFile refuses a read-only file, so the attribute has to go before the file can be
    // removed.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    ASSERT_TRUE(OvkYFile::GetStatus(dir.Path().c_str(), st));
    EXPECT_TRUE(st.m_attribute & FILE_ATTRIBUTE_DIRECTORY);

    // Missing files and wildcard patterns are no status; the name is cleared.
    EXPECT_FALSE(OvkYFile::GetStatus(dir.File("missing.jpg").c_str(), st));
    // Picture.JPG would match this pattern in a directory search, so a status here would belong to
    // a file that was not named.
    EXPECT_FALSE(OvkYFile::GetStatus(dir.File("*.JPG").c_str(), st));
    // The successful call for the folder had filled in a name, so an empty one shows that a
    // failure does not leave the old name standing.
    EXPECT_STREQ(st.m_szFullName, "");
    EXPECT_FALSE(OvkYFile::GetStatus(nullptr, st));
}

TEST(OvkYFile, FullPathTakesTheSpellingOnDisk)
{
    using namespace ovky_file_test;
    corvane_test::TempFolder dir;
    WriteFile(dir.File("Photo.JPG"), "x");
    char out[MAX_PATH];
    // The Unix file system under Wine does not keep names in Unicode as far
    // as the volume flags say, so the name found on disk is used.
    DWORD fsFlags = 0;
    // The first two characters plus a backslash form the volume root, such as "C:\", so the
    // temporary folder has to be on a drive with a letter.
    GetVolumeInformationA((dir.Path().substr(0, 2) + "\\").c_str(), nullptr, 0, nullptr, nullptr, &fsFlags, nullptr, 0);
    ASSERT_TRUE(OvkYFile::GetFullPath(out, dir.File("photo.jpg").c_str()));
    // On a volume that reports Unicode names the spelling is left unchecked; only the success of
    // the call above counts there.
    if (!(fsFlags & FS_UNICODE_STORED_ON_DISK)) {
        EXPECT_EQ(std::string(out), dir.File("Photo.JPG"));
    }
    // A name that does not exist keeps the spelling it was given.
    ASSERT_TRUE(OvkYFile::GetFullPath(out, dir.File("new.Jpg").c_str()));
    EXPECT_EQ(std::string(out), dir.File("new.Jpg"));
    // Dots are resolved by the system.
    ASSERT_TRUE(OvkYFile::GetFullPath(out, (dir.Path() + "\\sub\\..\\x.jpg").c_str()));
    // No folder "sub" was made: "sub\.." drops out of the text whether or not it exists.
    EXPECT_EQ(std::string(out), dir.File("x.jpg"));
    EXPECT_FALSE(OvkYFile::GetFullPath(out, nullptr));
    EXPECT_FALSE(OvkYFile::GetFullPath(nullptr, "C:\\x"));
}

TEST(OvkYFile, CreateDirectories)
{
    using namespace ovky_file_test;
    corvane_test::TempFolder dir;
    // Three levels are missing and the text ends with a backslash. CreateDirectory makes one level
    // at a time, so the parents have to come first.
    std::string deep = dir.Path() + "\\one\\two\\three\\";
    EXPECT_TRUE(OvkYFile::CreateDirectories(deep.c_str()));
    DWORD a = GetFileAttributesA((dir.Path() + "\\one\\two\\three").c_str());
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(a & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(OvkYFile::CreateDirectories(deep.c_str()));  // already there

    WriteFile(dir.File("plain.jpg"), "x");
    // An existing file is no folder, neither as the last name nor as a parent in the middle of the
    // path.
    EXPECT_FALSE(OvkYFile::CreateDirectories(dir.File("plain.jpg").c_str()));
    EXPECT_FALSE(OvkYFile::CreateDirectories(dir.File("plain.jpg\\below").c_str()));
    EXPECT_FALSE(OvkYFile::CreateDirectories(""));
    EXPECT_FALSE(OvkYFile::CreateDirectories(nullptr));
    // A root counts as an existing folder.
    EXPECT_TRUE(OvkYFile::CreateDirectories(dir.Path().substr(0, 3).c_str()));
    // The bare "C:" has to count as well, although without its backslash it means the current
    // folder of that drive.
    EXPECT_TRUE(OvkYFile::CreateDirectories(dir.Path().substr(0, 2).c_str()));
}

TEST(OvkYAsyncKey, APressReachesEveryLatchOnce)
{
    const int key = VK_F24;  // no other program of the test run listens to it
    // Whichever object polls the system uses up the press, so the poll has to pass it on to the
    // other objects alive at that moment. Otherwise second would miss what first has picked up.
    OvkYAsyncKey first, second;
    first.GetKeyState(key);  // forget any earlier press
    second.GetKeyState(key);
    // The key goes down and up at once, so it is normally no longer held when polled. That is why
    // the test looks at bit 0, the press since the last call, and not at the sign bit.
    keybd_event(key, 0, 0, 0);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    // The system reports the press once; poll until it has arrived.
    SHORT s = 0;
    // 200 rounds with a pause of 5 ms allow about one second for the press to arrive, and the loop
    // ends at the first round that sees it.
    for (int i = 0; i < 200 && !(s & 1); ++i) {
        s = first.GetKeyState(key);
        if (!(s & 1))
            Sleep(5);
    }
    ASSERT_TRUE(s & 1);
    OvkYAsyncKey late;  // registered after the press: sees nothing of it
    EXPECT_TRUE(second.GetKeyState(key) & 1);
    // Reading a latch also clears it, so the second read by the same object finds nothing.
    EXPECT_FALSE(second.GetKeyState(key) & 1);
    EXPECT_FALSE(first.GetKeyState(key) & 1);
    EXPECT_FALSE(late.GetKeyState(key) & 1);
}
