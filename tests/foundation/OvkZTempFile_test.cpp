/*
 * Exercises writing a file by way of a new file beside it, on the real file system in a temporary
 * folder made for each test. OvkZCreateTempBeside gives an open handle and the new file's path;
 * after the bytes are written, OvkZReplaceWithTemp takes both and either moves the file over the
 * target or deletes it. OvkZReplacement offers the same sequence as Begin and Finish. The target
 * keeps its old bytes until that last step. Local helpers list the folder and read or write short
 * texts, so that tests can also see that no extra file stays behind.
 */
#include "OvkZTempFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

namespace {
namespace ovkz_temp_file_test {

// Cuts at the last backslash and drops it: "C:\a\b.tmp" gives "C:\a". A name with no backslash
// gives an empty string.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace ovkz_temp_file_test
}  // namespace

TEST(OvkZTempFile, NewFileBesideTheTargetOpenWithTheAccessGiven)
{
    corvane_test::TempFolder folder;
    const std::string target = folder.File("picture.bmp");
    char temp[kOvkTempPathSize];
    HANDLE file = OvkZCreateTempBeside(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, temp);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Windows paths ignore case, so the folders are compared the same way.
    EXPECT_EQ(_stricmp(ovkz_temp_file_test::FolderOf(temp).c_str(), folder.Path().c_str()), 0) << temp;
    EXPECT_FALSE(corvane_test::PathExists(target));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    // Unshared: nobody else opens it while it is being written.
    HANDLE other = CreateFileA(temp, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    // Closing an unexpected second handle keeps this one failure from also breaking the move
    // below.
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
    // The file was opened unshared, so the move would fail while this handle is open.
    CloseHandle(file);
    EXPECT_TRUE(MoveFileExA(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(corvane_test::PathExists(target));
    EXPECT_FALSE(corvane_test::PathExists(temp));
}

TEST(OvkZTempFile, BareNameGoesToTheCurrentFolder)
{
    corvane_test::TempFolder folder;
    char before[MAX_PATH];
    // The current folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, before), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path().c_str()));
    char temp[kOvkTempPathSize];
    HANDLE file = OvkZCreateTempBeside("settings.ini", GENERIC_WRITE, 0, temp);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // The returned path may be relative. It is resolved, and the file deleted, while the temporary
    // folder is still the current one; after the switch back the same path would mean another
    // place.
    char full[MAX_PATH];
    EXPECT_NE(GetFullPathNameA(temp, MAX_PATH, full, nullptr), 0u);
    EXPECT_EQ(_stricmp(ovkz_temp_file_test::FolderOf(full).c_str(), folder.Path().c_str()), 0) << full;
    DeleteFileA(temp);
    // Windows does not remove a folder that is a process's current one, so this has to come before
    // the folder object goes.
    SetCurrentDirectoryA(before);
}

TEST(OvkZTempFile, FailuresLeaveNoFile)
{
    corvane_test::TempFolder folder;
    char temp[kOvkTempPathSize];
    // A folder name longer than GetTempFileNameA takes.
    const std::string deep = folder.Path() + "\\" + std::string(MAX_PATH, 'd') + "\\picture.bmp";
    EXPECT_EQ(OvkZCreateTempBeside(deep.c_str(), GENERIC_WRITE, 0, temp), INVALID_HANDLE_VALUE);
    // A folder that does not exist.
    const std::string missing = folder.File("missing\\picture.bmp");
    EXPECT_EQ(OvkZCreateTempBeside(missing.c_str(), GENERIC_WRITE, 0, temp), INVALID_HANDLE_VALUE);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder.Path() + "\\*").c_str(), &found);
    // Even an empty folder yields "." here, so an invalid handle means that the search itself
    // failed.
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int entries = 0;
    do {
        // These two entries are in every listing and are not files left by the calls above.
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0)
            ++entries;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_EQ(entries, 0);
}

TEST(OvkZTempFile, ReplaceWithTempKeepsTheTargetUnlessWrittenWhole)
{
    corvane_test::TempFolder folder;
    const std::string target = folder.File("kept.txt");
    ASSERT_TRUE(corvane_test::WriteWholeFile(target, "old", 3));
    // The order matters: the false round must find the 3 bytes of "old" still there, and only then
    // may the true round put the 5 bytes of "newer" in place. The size alone tells the two apart.
    for (bool written : {false, true}) {
        char temp[kOvkTempPathSize];
        HANDLE file = OvkZCreateTempBeside(target.c_str(), GENERIC_WRITE, 0, temp);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(file, "newer", 5, &n, nullptr));
        // The call takes over the handle: the file is open unshared, so it must be closed inside
        // before the move or delete, and the test does not close it again. The result is false
        // when the caller says the write was not whole.
        EXPECT_EQ(OvkZReplaceWithTemp(file, temp, target.c_str(), written), written);
        EXPECT_FALSE(corvane_test::PathExists(temp)) << "the new file is moved or deleted";
        std::vector<uint8_t> now;
        ASSERT_TRUE(corvane_test::ReadWholeFile(target, &now));
        EXPECT_EQ(now.size(), written ? 5u : 3u);
    }
    // A target that does not exist yet is made.
    const std::string fresh = folder.File("fresh.txt");
    char temp[kOvkTempPathSize];
    HANDLE file = OvkZCreateTempBeside(fresh.c_str(), GENERIC_WRITE, 0, temp);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // With no old file to replace, the move simply creates the target.
    EXPECT_TRUE(OvkZReplaceWithTemp(file, temp, fresh.c_str(), true));
    EXPECT_TRUE(corvane_test::PathExists(fresh));
}

namespace {
namespace ovkz_temp_file_test {

// The names in the folder other than the ones given.
std::vector<std::string> OtherNames(const corvane_test::TempFolder& folder, std::initializer_list<const char*> known)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder.Path() + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        bool listed = strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0;
        // Known names match in any capitals, as they do in the file system.
        for (const char* k : known)
            listed = listed || _stricmp(found.cFileName, k) == 0;
        if (!listed)
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// An unreadable file gives "?", so a missing file differs from every text expected here and is not
// mistaken for an empty one.
std::string Text(const std::string& path)
{
    std::vector<uint8_t> bytes;
    return corvane_test::ReadWholeFile(path, &bytes) ? std::string(bytes.begin(), bytes.end()) : "?";
}

// True only if all bytes went out; the terminator is not written, so "half a picture" is 14 bytes.
bool Put(HANDLE file, const char* text)
{
    DWORD n = 0;
    return WriteFile(file, text, static_cast<DWORD>(strlen(text)), &n, nullptr) && n == strlen(text);
}

}  // namespace ovkz_temp_file_test
}  // namespace

// A write that never ended (its process killed: its file closed, neither
// moved nor deleted) leaves its new file; the next write of the same file
// finds it under the name fixed for the target, removes it and makes its
// own there. Another target's writes leave it alone.
TEST(OvkZTempFile, TheNextWriteOfTheSameFileRemovesALeftover)
{
    using namespace ovkz_temp_file_test;
    corvane_test::TempFolder folder;
    const std::string target = folder.File("Picture.JPG"), other = folder.File("other.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(target, "old", 3));
    char left[kOvkTempPathSize];
    HANDLE cut = OvkZCreateTempBeside(target.c_str(), GENERIC_WRITE, 0, left);
    ASSERT_NE(cut, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Put(cut, "half a picture"));
    // Only the handle is closed, with no move or delete, which is the state a killed process
    // leaves. The path in left serves the check further down.
    CloseHandle(cut);

    OvkZReplacement elsewhere;
    HANDLE file = elsewhere.Begin(other.c_str(), GENERIC_WRITE, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Put(file, "other"));
    ASSERT_TRUE(elsewhere.Finish(true));
    EXPECT_EQ(Text(left), "half a picture") << "another file's write keeps it";

    // The same file named in other capitals is the same file.
    const std::string same = folder.File("picture.jpg");
    OvkZReplacement next;
    file = next.Begin(same.c_str(), GENERIC_WRITE, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Put(file, "new"));
    ASSERT_TRUE(next.Finish(true));
    // Read through the first spelling: the write under the other capitals must have replaced this
    // very file.
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(OtherNames(folder, {"Picture.JPG", "other.jpg"}), std::vector<std::string>());
}

// Two writes of the same file at work at once: the second takes a name of
// its own, neither removes the other's file, both finish, the last one's
// bytes stay, and nothing is left.
TEST(OvkZTempFile, AWriteAtWorkKeepsItsFile)
{
    using namespace ovkz_temp_file_test;
    corvane_test::TempFolder folder;
    const std::string target = folder.File("list.txt");
    ASSERT_TRUE(corvane_test::WriteWholeFile(target, "old", 3));
    OvkZReplacement first, second;
    // Delete sharing means that the open handle alone would not stop someone else from deleting
    // this file. The second Begin has to leave it alone by itself.
    HANDLE a = first.Begin(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Put(a, "first"));
    HANDLE b = second.Begin(target.c_str(), GENERIC_WRITE, 0);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Put(b, "second"));
    // One new file per write at work, besides the target.
    EXPECT_EQ(OtherNames(folder, {"list.txt"}).size(), 2u);
    // The writes finish in the reverse of the order they began, so the text left at the end is
    // that of the last Finish, not the last Begin.
    ASSERT_TRUE(second.Finish(true));
    EXPECT_EQ(Text(target), "second");
    ASSERT_TRUE(first.Finish(true));
    EXPECT_EQ(Text(target), "first");
    EXPECT_EQ(OtherNames(folder, {"list.txt"}), std::vector<std::string>());
}
