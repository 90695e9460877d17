/*
 * Runs the static file functions of CBCT_Calc on real files in temporary folders: searching,
 * copying, moving, deleting, probing for write access, reading times, listing drives and resolving
 * shortcuts. Most tests create small files with Touch, call a function, then compare its answer
 * and what is left on disk. Searches go through the SearchTree fixture, which turns the filled
 * list into a set of relative names, so the order of the listing does not matter. Copies are
 * judged with ReadText, because the text shows which source ended up under which name. The
 * shortcut and shell folder tests need COM open around them.
 */
#include "CBCT_Calc.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "OvkNFolderUpdate.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

using corvane_test::PathExists;
using corvane_test::TempFolder;

namespace {
namespace cbct_calc_files_test {

// ASSERT_TRUE leaves only this helper when the write fails: the failure is recorded with its path,
// but the calling test runs on.
void Touch(const std::string& path, const std::string& text = "x")
{
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, text.data(), text.size())) << path;
}

std::string ReadText(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // The result of the read is not looked at; the text comparison in the calling test is the only
    // check.
    corvane_test::ReadWholeFile(path, &bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The names (relative to the folder) of the listed paths, in a set.
std::set<std::string> Names(const CStringArray& list, const std::string& folder)
{
    std::set<std::string> names;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        std::string path = static_cast<const char*>(list[i]);
        // The prefix is the folder plus one backslash: with folder "C:\T" the path
        // "C:\T\x.jpg\c.jpg" becomes "x.jpg\c.jpg". A path that does not start with it stays
        // whole. With an empty folder the prefix is a lone backslash, so a drive root such as
        // "C:\" is kept as it is.
        names.insert(path.compare(0, folder.size() + 1, folder + "\\") == 0 ? path.substr(folder.size() + 1) : path);
    }
    return names;
}

// A tree: a.jpg, b.JPG, img_0001.tif, notes.txt, ro.jpg (read-only), a
// folder named x.jpg holding c.jpg and deeper\d.png.
class SearchTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a.jpg", "b.JPG", "img_0001.tif", "notes.txt", "ro.jpg"})
            Touch(dir.File(name));
        SetFileAttributesA(dir.File("ro.jpg").c_str(), FILE_ATTRIBUTE_READONLY);
        CreateDirectoryA(dir.File("x.jpg").c_str(), nullptr);
        Touch(dir.File("x.jpg\\c.jpg"));
        CreateDirectoryA(dir.File("x.jpg\\deeper").c_str(), nullptr);
        Touch(dir.File("x.jpg\\deeper\\d.png"));
    }
    // Windows refuses to delete a read-only file, so the attribute goes before the member dir is
    // destroyed.
    void TearDown() override { SetFileAttributesA(dir.File("ro.jpg").c_str(), FILE_ATTRIBUTE_NORMAL); }
    std::set<std::string> Search(const char* filter, int recurse, int imagesOnly, int includeAll,
                                 const std::string& folder = std::string())
    {
        CStringArray list;
        // A temporary string chosen here lives until the call has returned, so its c_str() stays
        // valid throughout the search.
        CBCT_Calc::SearchFiles((folder.empty() ? dir.Path() : folder).c_str(), &list, filter, recurse, imagesOnly,
                               includeAll);
        // Names are cut relative to dir even when another folder was searched. A search that
        // doubled the backslash of a folder given with one would leave a name starting with "\"
        // and fail the comparison.
        return Names(list, dir.Path());
    }
    TempFolder dir;
};

typedef std::set<std::string> Set;

}  // namespace cbct_calc_files_test
using cbct_calc_files_test::SearchTree;
}  // namespace

TEST_F(SearchTree, FiltersFlagsAndSubFolders)
{
    using namespace cbct_calc_files_test;
    // The pattern ignores case, so "*.JPG" finds a.jpg as well as b.JPG. The read-only ro.jpg is
    // left out because the last flag is 0.
    EXPECT_EQ(Search("*.JPG", 0, 0, 0), (Set{"a.jpg", "b.JPG", "x.jpg"}));
    EXPECT_EQ(Search("*.JPG", 0, 0, 1), (Set{"a.jpg", "b.JPG", "ro.jpg", "x.jpg"})) << "read-only files with all";
    // A filter without wildcards need not cover the whole name, and case does not count here
    // either.
    EXPECT_EQ(Search("IMG", 0, 0, 0), (Set{"img_0001.tif"}));
    // Without recursion a folder is listed like a file: x.jpg passes the
    // picture test by its name.
    EXPECT_EQ(Search("*.*", 0, 1, 0), (Set{"a.jpg", "b.JPG", "img_0001.tif", "x.jpg"}));
    // With recursion the folder x.jpg is no entry of its own; its files appear instead, down to
    // the second level. The picture flag drops notes.txt, and the last flag lets ro.jpg in.
    EXPECT_EQ(Search("*.*", 1, 1, 1),
              (Set{"a.jpg", "b.JPG", "img_0001.tif", "ro.jpg", "x.jpg\\c.jpg", "x.jpg\\deeper\\d.png"}));
    EXPECT_EQ(Search("*.*", 1, 0, 0),
              (Set{"a.jpg", "b.JPG", "img_0001.tif", "notes.txt", "x.jpg\\c.jpg", "x.jpg\\deeper\\d.png"}));
    // The folder given with its backslash is the same folder.
    EXPECT_EQ(Search("*.png", 1, 0, 0, dir.Path() + "\\"), (Set{"x.jpg\\deeper\\d.png"}));
}

TEST_F(SearchTree, MissingFoldersAndOverlongPathsListNothing)
{
    EXPECT_TRUE(Search("*.*", 1, 0, 1, dir.File("missing")).empty());
    // The 300 letters alone exceed MAX_PATH (260), whatever the length of the temporary folder's
    // path.
    EXPECT_TRUE(Search("*.*", 1, 0, 1, dir.Path() + "\\" + std::string(300, 'q')).empty());
    CBCT_Calc::SearchFiles(dir.Path().c_str(), nullptr, "*.*", 1, 0, 1);  // no list: nothing happens
}

TEST(CalcFiles, NumberedCopiesTakeTheFirstFreeName)
{
    using namespace cbct_calc_files_test;
    TempFolder from, to;
    Touch(from.File("a.jpg"), "source a");
    Touch(from.File("README"), "source readme");
    Touch(to.File("a.jpg"), "old a");
    Touch(to.File("a_1.jpg"), "old a_1");
    Touch(to.File("README"), "old readme");
    CStringArray files;
    files.Add(from.File("a.jpg").c_str());
    files.Add(from.File("README").c_str());
    CPtrArray pairs;
    corvane_test::DialogAnswerer answer(IDYES);
    // The three flags as these tests use them: the first copies (1) or moves (0), the second asks
    // for numbered names, the third for the shell's own renaming. Here a.jpg and a_1.jpg are taken
    // in the target, so the source becomes a_2.jpg.
    CBCT_Calc::CopyFiles(&files, to.Path().c_str(), 1, 1, 0, &pairs);
    EXPECT_EQ(ReadText(to.File("a_2.jpg")), "source a");
    EXPECT_EQ(ReadText(to.File("a.jpg")), "old a");
    EXPECT_EQ(ReadText(to.File("a_1.jpg")), "old a_1");
    // A name without extension gets its number and no dot.
    EXPECT_EQ(ReadText(to.File("README_1")), "source readme");
    EXPECT_TRUE(PathExists(from.File("a.jpg"))) << "copied, not moved";
    // The pairs are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(pairs.GetSize(), 2);
    auto* first = static_cast<CBCT_CopyFilePair*>(pairs[0]);
    auto* second = static_cast<CBCT_CopyFilePair*>(pairs[1]);
    EXPECT_STREQ(first->m_strSource, from.File("a.jpg").c_str());
    // The source is recorded with its full path, the destination as a bare name without the
    // folder.
    EXPECT_STREQ(first->m_strDestName, "a_2.jpg");
    EXPECT_STREQ(second->m_strDestName, "README_1");
    // CPtrArray holds plain pointers and frees nothing, so the caller deletes each pair, through
    // its real type.
    delete first;
    delete second;
}

TEST(CalcFiles, MissingSourcesTakeNoPartAndMovesLeaveTheSource)
{
    using namespace cbct_calc_files_test;
    TempFolder from, to;
    Touch(from.File("one.jpg"), "1");
    Touch(from.File("three.tif"), "3");
    CStringArray files;
    files.Add(from.File("one.jpg").c_str());
    files.Add(from.File("two.jpg").c_str());  // missing
    files.Add(from.File("three.tif").c_str());
    CPtrArray pairs;
    // With the first flag 0 the files are moved, so one.jpg must be gone from its old folder
    // afterwards.
    CBCT_Calc::CopyFiles(&files, to.Path().c_str(), 0, 0, 0, &pairs);
    EXPECT_EQ(ReadText(to.File("one.jpg")), "1");
    EXPECT_EQ(ReadText(to.File("three.tif")), "3");
    EXPECT_FALSE(PathExists(to.File("two.jpg")));
    EXPECT_FALSE(PathExists(from.File("one.jpg"))) << "moved";
    ASSERT_EQ(pairs.GetSize(), 2);
    // Pairs are made only for sources that exist, so their indexes do not follow the input list:
    // three.tif is files[2] but pairs[1].
    EXPECT_STREQ(static_cast<CBCT_CopyFilePair*>(pairs[1])->m_strDestName, "three.tif");
    for (INT_PTR i = 0; i < pairs.GetSize(); ++i)
        delete static_cast<CBCT_CopyFilePair*>(pairs[i]);

    // Nothing that exists: no operation at all.
    CStringArray none;
    none.Add(from.File("gone.jpg").c_str());
    // These two calls have no result to compare; they pass by returning, also with no list of
    // pairs to fill.
    CBCT_Calc::CopyFiles(&none, to.Path().c_str(), 1, 0, 0, nullptr);
    CBCT_Calc::CopyFiles(nullptr, to.Path().c_str(), 1, 0, 0, nullptr);
}

TEST(CalcFiles, ShellRenameModePredictsTheShellsName)
{
    using namespace cbct_calc_files_test;
    TempFolder from, to;
    Touch(from.File("a.jpg"), "new");
    Touch(to.File("a.jpg"), "old");
    Touch(to.File("Copy of a.jpg"), "older copy");
    CStringArray files;
    files.Add(from.File("a.jpg").c_str());
    CPtrArray pairs;
    corvane_test::DialogAnswerer answer(IDNO);  // should the shell ask, nothing is overwritten
    CBCT_Calc::CopyFiles(&files, to.Path().c_str(), 1, 0, 1, &pairs);
    ASSERT_EQ(pairs.GetSize(), 1);
    // "Copy of a.jpg" is already taken in the target, so the next name in that scheme carries the
    // number 2. The name is read from the pair, not from the disk.
    EXPECT_STREQ(static_cast<CBCT_CopyFilePair*>(pairs[0])->m_strDestName, "Copy (2) of a.jpg");
    delete static_cast<CBCT_CopyFilePair*>(pairs[0]);
    EXPECT_EQ(ReadText(to.File("Copy of a.jpg")), "older copy");
}

TEST(CalcFiles, RemoveFilesAnswersTheOperationsOutcome)
{
    TempFolder dir;
    cbct_calc_files_test::Touch(dir.File("a.jpg"));
    cbct_calc_files_test::Touch(dir.File("b.jpg"));
    corvane_test::DialogAnswerer answer(IDYES);
    CStringArray files;
    files.Add(dir.File("a.jpg").c_str());
    files.Add(dir.File("b.jpg").c_str());
    EXPECT_EQ(CBCT_Calc::RemoveFiles(&files, 0, nullptr, 0), 1);
    EXPECT_FALSE(PathExists(dir.File("a.jpg")));
    EXPECT_FALSE(PathExists(dir.File("b.jpg")));
    // A lock level left open by the removal would show here.
    EXPECT_FALSE(CBCT_Calc::IsModalLocked());

    // A failed operation is no success, aborted or not.
    CStringArray missing;
    missing.Add(dir.File("never-there.jpg").c_str());
    EXPECT_EQ(CBCT_Calc::RemoveFiles(&missing, 0, nullptr, 0), 0);
    CStringArray empty;
    // Nothing to delete counts as 0, the same answer as a failed operation, so callers cannot tell
    // the two apart.
    EXPECT_EQ(CBCT_Calc::RemoveFiles(&empty, 0, nullptr, 1), 0);
    EXPECT_EQ(CBCT_Calc::RemoveFiles(nullptr, 0, nullptr, 1), 0);
}

TEST(CalcFiles, WriteProbeTimesAndDrives)
{
    using namespace cbct_calc_files_test;
    TempFolder dir;
    EXPECT_EQ(CBCT_Calc::IsWirteOKFolder(dir.Path().c_str()), 1);
    CStringArray left;
    // Recursion and the last flag make this search the widest one, so a leftover probe file would
    // be listed even if it were read-only.
    CBCT_Calc::SearchFiles(dir.Path().c_str(), &left, "*.*", 1, 0, 1);
    EXPECT_EQ(left.GetSize(), 0) << "the probe never stays behind";
    EXPECT_EQ(CBCT_Calc::IsWirteOKFolder(dir.File("missing").c_str()), 0);
    EXPECT_EQ(CBCT_Calc::IsWirteOKFolder((dir.Path() + "\\" + std::string(300, 'w')).c_str()), 0);

    Touch(dir.File("t.jpg"), "0123456789");
    // The attribute gives the status something to report besides the size, which is 10 for the ten
    // digits written above.
    SetFileAttributesA(dir.File("t.jpg").c_str(), FILE_ATTRIBUTE_READONLY);
    COleDateTime time;
    CFileStatus status;
    ASSERT_EQ(CBCT_Calc::GetUpdateTime(dir.File("t.jpg").c_str(), time, &status), 1);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(dir.File("t.jpg").c_str(), GetFileExInfoStandard, &data));
    // COleDateTime turns a FILETIME into local time, so the function has to answer in local time
    // as well.
    EXPECT_EQ(time, COleDateTime(data.ftLastWriteTime));
    EXPECT_EQ(status.m_size, 10);
    EXPECT_EQ(status.m_attribute & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(dir.File("t.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(CBCT_Calc::GetUpdateTime(dir.File("none.jpg").c_str(), time, nullptr), 0);
    // The pattern would match t.jpg if it were expanded, so 0 shows that the path is taken
    // literally.
    EXPECT_EQ(CBCT_Calc::GetUpdateTime(dir.File("*.jpg").c_str(), time, nullptr), 0) << "no wildcard match";
    EXPECT_EQ(CBCT_Calc::GetUpdateTime(nullptr, time, nullptr), 0);

    CStringArray drives;
    drives.Add("existing");
    int count = CBCT_Calc::GetEnableDrives(&drives);
    // The count is the size of the whole list after the call, not just the number of drives added
    // to it.
    EXPECT_EQ(count, drives.GetSize());
    std::set<std::string> roots = Names(drives, "");
    EXPECT_TRUE(roots.count("C:\\"));
    // The machine running the test needs both a C: and a Z: drive.
    EXPECT_TRUE(roots.count("Z:\\"));
    EXPECT_FALSE(roots.count("B:\\"));
    EXPECT_EQ(CBCT_Calc::GetEnableDrives(nullptr), 0);

    CString standard = CBCT_Calc::GetStanderdFolder();
    EXPECT_FALSE(standard.IsEmpty());
    EXPECT_TRUE(PathExists(static_cast<const char*>(standard))) << static_cast<const char*>(standard);
}

TEST(CalcFiles, ShortcutsResolveToTheirTarget)
{
    // The shell link object below needs COM on this thread. S_FALSE, for COM already open, also
    // passes and is likewise balanced by CoUninitialize at the end.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    TempFolder dir;
    cbct_calc_files_test::Touch(dir.File("target.jpg"));
    {
        IShellLinkA* link = nullptr;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                               reinterpret_cast<void**>(&link))));
        link->SetPath(dir.File("target.jpg").c_str());
        IPersistFile* file = nullptr;
        ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
        WCHAR wide[MAX_PATH];
        // IPersistFile takes wide paths only, while the rest of the test works with ANSI strings.
        MultiByteToWideChar(CP_ACP, 0, dir.File("t.lnk").c_str(), -1, wide, MAX_PATH);
        EXPECT_TRUE(SUCCEEDED(file->Save(wide, TRUE)));
        file->Release();
        link->Release();
    }
    std::string linkPath = dir.File("t.lnk");
    char target[MAX_PATH] = "";
    WIN32_FIND_DATAA find;
    // The function takes a non-const path, hence the address of the string's own first character
    // instead of c_str().
    EXPECT_EQ(CBCT_Calc::GetShortcutLink(&linkPath[0], target, MAX_PATH, &find), S_OK);
    EXPECT_STRCASEEQ(target, dir.File("target.jpg").c_str());

    std::string missing = dir.File("missing.lnk");
    // Any failure code will do for a missing link, whereas a null or overlong path must give
    // exactly E_INVALIDARG.
    EXPECT_TRUE(FAILED(CBCT_Calc::GetShortcutLink(&missing[0], target, MAX_PATH, &find)));
    std::string overlong = "C:\\" + std::string(400, 'l') + ".lnk";
    EXPECT_EQ(CBCT_Calc::GetShortcutLink(&overlong[0], target, MAX_PATH, &find), E_INVALIDARG);
    EXPECT_EQ(CBCT_Calc::GetShortcutLink(nullptr, target, MAX_PATH, &find), E_INVALIDARG);
    CoUninitialize();
}

TEST(CalcFiles, AccessRightsListAShellFolderUnderTheLock)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    TempFolder dir;
    cbct_calc_files_test::Touch(dir.File("inside.jpg"));
    EXPECT_EQ(CBCT_Calc::IsAccessRights(nullptr, nullptr), 0);
    OvkNMFolderUpdate empty;
    EXPECT_EQ(CBCT_Calc::IsAccessRights(&empty, nullptr), 0);

    IShellFolder* desktop = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetDesktopFolder(&desktop)));
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, dir.Path().c_str(), -1, wide, MAX_PATH);
    LPITEMIDLIST full = nullptr;
    ASSERT_TRUE(SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, wide, nullptr, &full, nullptr)));
    OvkNMFolderUpdate source;
    LPCITEMIDLIST child = nullptr;
    // SHBindToParent returns the parent folder as an interface to be released, but child merely
    // points into full and must not be freed by itself.
    ASSERT_TRUE(
        SUCCEEDED(SHBindToParent(full, IID_IShellFolder, reinterpret_cast<void**>(&source.m_pParentFolder), &child)));
    source.m_strPath = dir.Path().c_str();
    // The record gets a clone of child, a block of its own, while full itself is handed over. The
    // test frees neither directly and leaves both to source.Clear().
    source.m_pidlRelative = ILClone(child);
    source.m_pidlFull = full;

    // The record copies as the browser sends it.
    OvkNMFolderUpdate record;
    EXPECT_EQ(record.Assign(&source), S_OK);
    EXPECT_STREQ(record.m_strPath, dir.Path().c_str());
    // Assign shares the folder interface but duplicates the item lists: the pointers differ while
    // the contents compare equal.
    EXPECT_EQ(record.m_pParentFolder, source.m_pParentFolder);
    ASSERT_NE(record.m_pidlRelative, nullptr);
    EXPECT_NE(record.m_pidlRelative, source.m_pidlRelative);
    EXPECT_TRUE(ILIsEqual(record.m_pidlFull, source.m_pidlFull));

    EXPECT_EQ(CBCT_Calc::IsAccessRights(&record, nullptr), 1);
    EXPECT_FALSE(CBCT_Calc::IsModalLocked());
    record.Clear();
    EXPECT_EQ(record.m_pParentFolder, nullptr);
    EXPECT_EQ(record.m_pidlFull, nullptr);
    // Both records let go of their shell objects before CoUninitialize closes COM.
    source.Clear();
    desktop->Release();
    CoUninitialize();
}
