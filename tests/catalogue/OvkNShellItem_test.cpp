/*
 * Runs the shell helpers against hand-made item lists, temporary folders and the live shell. The
 * list arithmetic works on byte vectors built by MakeList and viewed through AsList, so sizes and
 * offsets are known exactly; the other tests let the shell produce the lists. Lists and interfaces
 * that come back belong to the test, which frees the lists with OvkNFreePidl and releases the
 * interfaces. The fixture starts COM before each test and stops it afterwards, so everything
 * obtained from the shell has to be given up inside the test body.
 */
#include "OvkNShellItem.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {
namespace ovkn_shell_item_test {

// A list built from item byte counts (each item filled with its index).
std::vector<BYTE> MakeList(const std::vector<USHORT>& counts)
{
    // An item is a 16-bit count followed by its data, and the count includes its own two bytes. A
    // count of 20 thus adds 2 + 18 bytes. Counts below 2 must not be passed, as the subtraction in
    // size_t would wrap to a huge length.
    std::vector<BYTE> bytes;
    for (size_t i = 0; i < counts.size(); ++i) {
        const USHORT n = counts[i];
        // Low byte first, the order in which the shell reads the count on a little-endian machine.
        bytes.push_back(BYTE(n & 0xFF));
        bytes.push_back(BYTE(n >> 8));
        bytes.insert(bytes.end(), size_t(n) - 2, BYTE(0x10 + i));
    }
    // A count of zero ends the list, so even a list without items is two bytes long.
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// A view and not a copy: the vector has to outlive the pointer and must not grow meanwhile. Such a
// list is also not shell memory, so it must not go to OvkNFreePidl.
LPCITEMIDLIST AsList(const std::vector<BYTE>& bytes)
{
    return reinterpret_cast<LPCITEMIDLIST>(bytes.data());
}

class ShellItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CoInitialize also succeeds when COM is already running on the thread, and each success
        // needs its own CoUninitialize, which TearDown makes.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        OvkNSetShellErrorReporting(FALSE);  // no message box in a test
    }
    void TearDown() override { CoUninitialize(); }
};

// Follows one two-item list through size, walking, joining, copying and parents. Copies are
// compared byte by byte and freed at once.
TEST_F(ShellItemTest, ListSizesAndArithmetic)
{
    const std::vector<BYTE> two = MakeList({20, 14});
    const std::vector<BYTE> one = MakeList({16});
    const std::vector<BYTE> empty = MakeList({});
    struct Case {
        const std::vector<BYTE>* list;
        UINT size;
    };
    // A size is the sum of the counts plus the two closing bytes: 20 + 14 + 2 = 36, 16 + 2 = 18,
    // and 2 for the empty list. Null gives 0, so the two can be told apart.
    const Case kSizes[] = {{&two, 36}, {&one, 18}, {&empty, 2}};
    for (const Case& c : kSizes)
        EXPECT_EQ(OvkNGetPidlSize(AsList(*c.list)), c.size);
    EXPECT_EQ(OvkNGetPidlSize(nullptr), 0u);

    // Walking.
    const LPCITEMIDLIST first = AsList(two);
    // The result points into the given list, 20 bytes on, and is not a copy, so it is not freed.
    const LPITEMIDLIST second = OvkNGetNextItemID(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(second) - two.data(), 20);
    // After the last item comes null and not a pointer to the closing zero, so a walk can stop on
    // null.
    EXPECT_EQ(OvkNGetNextItemID(second), nullptr);
    EXPECT_EQ(OvkNFindLastItemID(first), second);
    EXPECT_EQ(OvkNFindLastItemID(AsList(one)), AsList(one));
    EXPECT_EQ(OvkNGetNextItemID(AsList(empty)), nullptr);
    EXPECT_EQ(OvkNGetNextItemID(nullptr), nullptr);

    // Concatenation: 36 and 16 bytes of items give 50.
    const std::vector<BYTE> sixteen = MakeList({14});
    // The first list's closing zero is dropped, so the second starts at byte 34: 34 + 14 + 2 = 50.
    LPITEMIDLIST joined = OvkNConcatPidls(first, AsList(sixteen), nullptr);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(OvkNGetPidlSize(joined), 50u);
    EXPECT_EQ(memcmp(joined, two.data(), 34), 0);
    // Sixteen bytes take in the second list's closing zero as well, which shows that the joined
    // list is ended.
    EXPECT_EQ(memcmp(reinterpret_cast<BYTE*>(joined) + 34, sixteen.data(), 16), 0);
    OvkNFreePidl(joined, nullptr);
    // A null first list counts as nothing to put in front, and the result is a copy of the second
    // that still has to be freed.
    LPITEMIDLIST alone = OvkNConcatPidls(nullptr, AsList(sixteen), nullptr);
    EXPECT_EQ(OvkNGetPidlSize(alone), 16u);
    OvkNFreePidl(alone, nullptr);

    // The copied item is terminated, whatever follows it in the source.
    IMalloc* malloc = nullptr;
    // SHGetMalloc hands out a reference, released below after the last call that uses the
    // allocator.
    ASSERT_TRUE(SUCCEEDED(SHGetMalloc(&malloc)));
    // Takes the address of the allocator pointer, while OvkNCloneItemID and OvkNClonePidl take the
    // pointer itself. Both single-item forms give 20 + 2 = 22 bytes, the closing zero being added.
    LPITEMIDLIST copy = OvkNCopyItemID(&malloc, first);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(OvkNGetPidlSize(copy), 22u);
    EXPECT_EQ(memcmp(copy, two.data(), 20), 0);
    OvkNFreePidl(copy, &malloc);
    LPITEMIDLIST clone = OvkNCloneItemID(malloc, first);
    EXPECT_EQ(OvkNGetPidlSize(clone), 22u);
    OvkNFreePidl(clone, &malloc);
    // A whole list: every item and the zero count.
    LPITEMIDLIST whole = OvkNClonePidl(malloc, first);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(OvkNGetPidlSize(whole), 36u);
    EXPECT_EQ(memcmp(whole, two.data(), 36), 0);
    OvkNFreePidl(whole, &malloc);
    LPITEMIDLIST bare = OvkNClonePidl(malloc, AsList(empty));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(OvkNGetPidlSize(bare), 2u);
    OvkNFreePidl(bare, &malloc);
    EXPECT_EQ(OvkNClonePidl(malloc, nullptr), nullptr);

    // Parents: all but the last item; a one-item list's is empty.
    LPITEMIDLIST parent = OvkNClonePidlParent(first, &malloc);
    // Dropping the 14-byte item leaves 20 + 2 = 22.
    EXPECT_EQ(OvkNGetPidlSize(parent), 22u);
    OvkNFreePidl(parent, &malloc);
    LPITEMIDLIST none = OvkNClonePidlParent(AsList(one), nullptr);
    ASSERT_NE(none, nullptr);
    // The parent of a one-item list is an empty list of two bytes, which is a real allocation to
    // be freed. An empty or null list has no parent and gives null.
    EXPECT_EQ(OvkNGetPidlSize(none), 2u);
    OvkNFreePidl(none, nullptr);
    EXPECT_EQ(OvkNClonePidlParent(AsList(empty), nullptr), nullptr);
    EXPECT_EQ(OvkNClonePidlParent(nullptr, nullptr), nullptr);
    malloc->Release();

    // The memory comes back zeroed. The cast further down does not make it a list; it lets the
    // same freeing function take it.
    BYTE* zero = static_cast<BYTE*>(OvkNAllocShellMemory(64));
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(std::vector<BYTE>(zero, zero + 64), std::vector<BYTE>(64, 0));
    OvkNFreePidl(reinterpret_cast<LPITEMIDLIST>(zero), nullptr);
}

// A free name is returned as it is; a taken one gets a number before the extension, starting at 2.
// Nothing is created by the call, so the test makes the files itself to move the number on.
TEST_F(ShellItemTest, UniqueNamesInAFolder)
{
    corvane_test::TempFolder folder;
    const std::string base = folder.File("Name");
    EXPECT_STREQ(OvkNMakeUniqueName(base.c_str(), ".jpg"), (base + ".jpg").c_str());
    ASSERT_TRUE(corvane_test::WriteWholeFile(base + ".jpg", std::vector<uint8_t>(3, 1)));
    EXPECT_STREQ(OvkNMakeUniqueName(base.c_str(), ".jpg"), (base + " (2).jpg").c_str());
    ASSERT_TRUE(CreateDirectoryA((base + " (2).jpg").c_str(), nullptr));  // a folder counts too
    EXPECT_STREQ(OvkNMakeUniqueName(base.c_str(), ".jpg"), (base + " (3).jpg").c_str());
    // A null extension means none, and the bare base is free because files so far carry ".jpg". A
    // null base gives an empty string, not null.
    EXPECT_STREQ(OvkNMakeUniqueName(base.c_str(), nullptr), base.c_str());
    EXPECT_STREQ(OvkNMakeUniqueName(nullptr, ".jpg"), "");

    // A folder where every number is taken gives up with an empty name.
    corvane_test::TempFolder full;
    const std::string b = full.File("x");
    ASSERT_TRUE(corvane_test::WriteWholeFile(b, std::vector<uint8_t>(1, 0)));
    for (int n = 2; n <= 20; ++n)
        ASSERT_TRUE(corvane_test::WriteWholeFile(b + " (" + std::to_string(n) + ")", std::vector<uint8_t>()));
    // The third argument is the last number tried. With the plain name and 2 to 20 taken, a limit
    // of 20 finds nothing, while 21 finds the next one.
    EXPECT_STREQ(OvkNMakeUniqueName(b.c_str(), "", 20), "");
    EXPECT_STREQ(OvkNMakeUniqueName(b.c_str(), "", 21), (b + " (21)").c_str());
}

// The answer is a set of bits. 0x80 is added to the first path's kind when the second lies on the
// same drive or share: 0x40 becomes 0xC0 and 0x04 becomes 0x84.
TEST_F(ShellItemTest, DriveKinds)
{
    struct Case {
        const char* path;
        const char* second;
        int kind;
    };
    const UINT cType = GetDriveTypeA("C:\\");
    ASSERT_EQ(cType, UINT(DRIVE_FIXED)) << "the Wine prefix's C: is a fixed drive";
    // Server names and drive letters are matched in any case. A second path on another drive adds
    // nothing, so the last row equals the one without a second path.
    const Case kCases[] = {
        {"\\\\server\\share\\a.jpg", nullptr, 0x40},
        {"\\\\server\\share\\a.jpg", "\\\\SERVER\\share\\b", 0xC0},
        {"C:\\a", nullptr, 0x04},
        {"C:\\a", "c:\\b", 0x84},
        {"C:\\a", "Z:\\b", 0x04},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(OvkNGetDriveKind(c.path, c.second), c.kind) << c.path;
    // A letter no drive has.
    char free[] = "Q:\\x";
    // Looks for the first unused letter from Q to Y and checks that one. If every letter is in
    // use, the check is left out and the test does not fail.
    for (char l = 'Q'; l <= 'Y'; ++l) {
        char root[] = {l, ':', '\\', 0};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) {
            free[0] = l;
            EXPECT_EQ(OvkNGetDriveKind(free, nullptr), 0x01);
            break;
        }
    }
}

// The names differ in case from those asked for later, so a lookup that compares exactly would
// fail here.
TEST_F(ShellItemTest, BindingPathsAndNamingChildren)
{
    corvane_test::TempFolder folder;
    const char* names[] = {"Alpha.jpg", "beta.JPG", "Gamma.txt"};
    for (const char* n : names)
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(n), std::vector<uint8_t>(10, 7)));

    // The parent of a file and its last item, named back.
    IShellFolder* parent = nullptr;
    LPITEMIDLIST child = nullptr;
    // On success both results belong to the caller: the folder is released and the item freed.
    ASSERT_EQ(OvkNBindToParent(nullptr, folder.File("Alpha.jpg").c_str(), nullptr, &parent, &child), 1);
    char name[MAX_PATH];
    ASSERT_EQ(OvkNGetDisplayName(parent, child, SHGDN_FORPARSING, name), 1);
    EXPECT_EQ(_stricmp(name, folder.File("Alpha.jpg").c_str()), 0) << name;
    // The next item is null and null has size 0, so the child is one item relative to its parent
    // and not a full path of items.
    EXPECT_EQ(OvkNGetPidlSize(OvkNGetNextItemID(child)), 0u);  // one item
    parent->Release();
    OvkNFreePidl(child, nullptr);
    // Both pointers still hold the released objects from above. A failed call has to overwrite
    // them with null, or a caller who cleans up by testing for null would release them again.
    EXPECT_EQ(OvkNBindToParent(nullptr, folder.File("missing.jpg").c_str(), nullptr, &parent, &child), 0);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(child, nullptr);

    // The folder itself from its absolute list.
    LPITEMIDLIST list = OvkNParseDisplayName(nullptr, folder.Path().c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    IShellFolder* shown = OvkNBindToFolder(list, nullptr);
    ASSERT_NE(shown, nullptr);
    const ULONG attributes = OvkNGetItemAttributes(list, SFGAO_FOLDER, nullptr);
    // -1 has every bit set, the folder bit included, so failure is ruled out before that bit is
    // tested.
    EXPECT_NE(attributes, ULONG(-1));
    EXPECT_NE(attributes & SFGAO_FOLDER, 0u);
    // The bound folder does not need the list any more; it is used until the end of the test.
    OvkNFreePidl(list, nullptr);
    EXPECT_EQ(OvkNBindToFolder(nullptr, nullptr), nullptr);

    // Names that differ from the shell's only in case are found, in the
    // order asked.
    CStringArray asked;
    asked.Add(folder.File("GAMMA.TXT").c_str());
    asked.Add(folder.File("alpha.jpg").c_str());
    // The array follows the order of the names and not that of the shell, as the two paths read
    // back below show.
    LPITEMIDLIST* items = OvkNMakeChildPidls(asked, shown, nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS);
    ASSERT_NE(items, nullptr);
    CStringArray paths;
    ASSERT_EQ(OvkNGetPidlPaths(shown, const_cast<LPCITEMIDLIST*>(items), 2, &paths), 1);
    ASSERT_EQ(paths.GetSize(), 2);
    EXPECT_EQ(_stricmp(paths[0], folder.File("Gamma.txt").c_str()), 0);
    EXPECT_EQ(_stricmp(paths[1], folder.File("Alpha.jpg").c_str()), 0);
    // The count has to match the number of names asked for, since the array is passed as a bare
    // pointer.
    OvkNFreePidlArray(items, 2, nullptr);
    EXPECT_EQ(OvkNGetPidlPaths(shown, nullptr, 2, &paths), 0);

    // One name that is not there: nothing at all.
    asked.Add(folder.File("delta.jpg").c_str());
    // Two of the three names exist, yet the result is null and not a shorter array, so a caller
    // need not look for gaps.
    EXPECT_EQ(OvkNMakeChildPidls(asked, shown, nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS), nullptr);
    CStringArray none;
    EXPECT_EQ(OvkNMakeChildPidls(none, shown, nullptr, SHCONTF_NONFOLDERS), nullptr);

    // A child by its name, without regard to case.
    LPITEMIDLIST found = nullptr;
    EXPECT_EQ(OvkNFindChildByName(nullptr, folder.File("BETA.jpg").c_str(), shown, &found), 1);
    ASSERT_NE(found, nullptr);
    // The shell may leave out the extension in this form of the name, so success is checked and
    // the text is not.
    ASSERT_EQ(OvkNGetDisplayName(shown, found, SHGDN_NORMAL, name), 1);
    OvkNFreePidl(found, nullptr);
    shown->Release();

    EXPECT_STRCASEEQ(OvkNNormalizePath(nullptr, folder.File("alpha.jpg").c_str(), nullptr),
                     folder.File("Alpha.jpg").c_str());
}

TEST_F(ShellItemTest, SpecialFoldersDeleteAndIcons)
{
    const CString personal = OvkNGetSpecialFolderPath(nullptr, CSIDL_PERSONAL);
    ASSERT_FALSE(personal.IsEmpty());
    // The first call leaves the desktop and personal folders out for good.
    EXPECT_FALSE(OvkNIsSpecialFolder(nullptr, personal, TRUE));
    // The state outlives the call, so this FALSE still gets the answer set up by the TRUE before
    // it. The two calls cannot change places.
    EXPECT_FALSE(OvkNIsSpecialFolder(nullptr, personal, FALSE));
    const CString sendTo = OvkNGetSpecialFolderPath(nullptr, CSIDL_SENDTO);
    // Not every system has this folder. Where it exists, the upper-case copy shows that the
    // comparison ignores case.
    if (!sendTo.IsEmpty()) {
        CString upper = sendTo;
        upper.MakeUpper();
        EXPECT_TRUE(OvkNIsSpecialFolder(nullptr, upper, FALSE));
    }

    corvane_test::TempFolder folder;
    for (const char* n : {"a.tmp", "b.tmp", "c.keep"})
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(n), std::vector<uint8_t>(4, 1)));
    // Windows does not delete a read-only file as it stands, so b.tmp disappearing means the
    // attribute does not stop the call.
    SetFileAttributesA(folder.File("b.tmp").c_str(), FILE_ATTRIBUTE_READONLY);
    // A folder whose name fits the pattern, to show that a match by name is not enough to be
    // deleted.
    ASSERT_TRUE(CreateDirectoryA(folder.File("d.tmp").c_str(), nullptr));
    EXPECT_EQ(OvkNDeleteFiles(folder.File("*.tmp").c_str()), 1);
    EXPECT_FALSE(corvane_test::PathExists(folder.File("a.tmp")));
    EXPECT_FALSE(corvane_test::PathExists(folder.File("b.tmp")));
    EXPECT_TRUE(corvane_test::PathExists(folder.File("c.keep")));
    EXPECT_TRUE(corvane_test::PathExists(folder.File("d.tmp")));  // folders stay
    // A pattern that matches nothing answers 0.
    EXPECT_EQ(OvkNDeleteFiles(folder.File("*.none").c_str()), 0);

    // The flags suppress the question, the progress window and the error box, any of which could
    // hold up an unattended run.
    EXPECT_EQ(OvkNShellDelete(nullptr, folder.File("c.keep").c_str(), FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI),
              1);
    EXPECT_FALSE(corvane_test::PathExists(folder.File("c.keep")));

    // -1, no valid index, gives null and not some default icon.
    EXPECT_EQ(OvkNGetSystemIcon(-1, TRUE), nullptr);
    const int index = OvkNGetFileIconIndex(folder.Path().c_str(), SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    // The handle belongs to the caller, hence the DestroyIcon below.
    HICON icon = OvkNGetSystemIcon(index, TRUE);
    EXPECT_NE(icon, nullptr);
    if (icon != nullptr)
        DestroyIcon(icon);
}

// Writes a shortcut, drops the link object and then reads the file back, so the target found comes
// from the disk and not from memory.
TEST_F(ShellItemTest, ShortcutTargetsAndDrops)
{
    corvane_test::TempFolder folder;
    const std::string target = folder.File("target.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(target, std::vector<uint8_t>(5, 3)));
    IShellLinkA* link = OvkNNewShellLink();
    ASSERT_NE(link, nullptr);
    const std::string shortcut = folder.File("target.lnk");
    EXPECT_EQ(OvkNSaveShellLink(link, target.c_str(), shortcut.c_str(), "a picture"), 1);
    link->Release();
    EXPECT_STRCASEEQ(OvkNGetLinkTarget(shortcut.c_str()), target.c_str());
    IShellFolder* parent = nullptr;
    LPITEMIDLIST child = nullptr;
    // Binding may fail without failing the test; when it succeeds, the folder and item have to
    // name the target and both are given up.
    if (OvkNBindToLinkTarget(shortcut.c_str(), &parent, &child) == 1) {
        char name[MAX_PATH];
        EXPECT_EQ(OvkNGetDisplayName(parent, child, SHGDN_FORPARSING, name), 1);
        EXPECT_STRCASEEQ(name, target.c_str());
        parent->Release();
        OvkNFreePidl(child, nullptr);
    }
    // A shortcut that does not exist answers 0, so there is nothing to release here.
    EXPECT_EQ(OvkNBindToLinkTarget(folder.File("none.lnk").c_str(), &parent, &child), 0);
    // Missing parts refuse a drop.
    EXPECT_EQ(OvkNShellDrop(nullptr, nullptr, nullptr, nullptr, DROPEFFECT_COPY, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(OvkNShellDropItems(nullptr, nullptr, 0, nullptr, nullptr, nullptr, DROPEFFECT_COPY, 0, 0, 0, nullptr), 0);
}

}  // namespace ovkn_shell_item_test
}  // namespace
