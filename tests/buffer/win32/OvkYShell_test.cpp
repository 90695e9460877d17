/*
 * Checks the wrappers around shell item lists, folders, shortcuts and the shell allocator. An item
 * list is a run of items, each opening with a two-byte count that covers the whole item, closed by
 * a count of zero. Some tests build such lists by hand with MakeList and compare sizes and bytes;
 * others get them for real files and folders through ListOf and follow them to parents, roots,
 * children and shortcut targets. New wrappers handed out by a call belong to the caller and are
 * held in a unique_ptr; null means that there is no answer.
 */
#include "OvkYShell.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <string.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {
namespace ovky_shell_test {

// Shell and COM calls need COM set up on the calling thread. The tests keep their wrappers as
// locals, so these are released before TearDown closes COM again; a wrapper held as a member of
// the fixture would outlive it.
class OvkYShell : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
};

// A list of items with the given byte counts (each filled with a recognisable
// pattern), in shell memory.
LPITEMIDLIST MakeList(const std::vector<USHORT>& counts)
{
    // Starts at 2 for the closing zero count. For {20, 14, 30} the block is 2 + 64 = 66 bytes.
    size_t total = 2;
    for (USHORT c : counts)
        total += c;
    BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(total));
    size_t at = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        memcpy(p + at, &counts[i], 2);
        // The count covers its own two bytes, so a count below 2 must not be passed: the length
        // here would go negative and turn into a huge size. The items are filled with 0x10, 0x20,
        // 0x30 and so on, which makes a misplaced item show up in a byte comparison.
        memset(p + at + 2, static_cast<int>(0x10 * (i + 1)), counts[i] - 2);
        at += counts[i];
    }
    p[at] = p[at + 1] = 0;
    return reinterpret_cast<LPITEMIDLIST>(p);
}

std::vector<BYTE> Bytes(const OvkYshShellItemIDList& l)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(l.Get());
    return std::vector<BYTE>(p, p + l.GetSize());
}

// The list of a file-system path, through the desktop folder.
std::unique_ptr<OvkYshShellItemIDList> ListOf(const std::string& path)
{
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)))
        return nullptr;
    // An ANSI text does not need more wide characters than it has bytes, so the byte length plus
    // the terminator is enough.
    std::vector<WCHAR> wide(path.size() + 1);
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    LPITEMIDLIST list = nullptr;
    // Parsing from the desktop folder gives a list that starts at the desktop, so it is complete
    // and not relative to some parent.
    HRESULT hr = desktop->ParseDisplayName(nullptr, nullptr, wide.data(), nullptr, &list, nullptr);
    desktop->Release();
    if (FAILED(hr))
        return nullptr;
    return std::unique_ptr<OvkYshShellItemIDList>(new OvkYshShellItemIDList(list));
}

// A shortcut file at linkPath that points to target.
bool MakeShortcut(const std::string& linkPath, const std::string& target)
{
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return false;
    link->SetPath(target.c_str());
    IPersistFile* file = nullptr;
    bool ok = false;
    // Saving goes through a second interface of the same object, which needs its own Release
    // besides the one for link. The result is true only after a successful Save.
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        std::vector<WCHAR> wide(linkPath.size() + 1);
        MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
        ok = SUCCEEDED(file->Save(wide.data(), TRUE));
        file->Release();
    }
    link->Release();
    return ok;
}

}  // namespace ovky_shell_test
using ovky_shell_test::OvkYShell;
}  // namespace

TEST_F(OvkYShell, SizesOfParentLastItemAndConcatenation)
{
    using namespace ovky_shell_test;
    OvkYshShellItemIDList three(MakeList({20, 14, 30}));
    EXPECT_EQ(three.GetCount(), 3);
    // 20 + 14 + 30, and 2 for the closing zero. Without the last item 20 + 14 + 2 = 36 remain, and
    // the last item alone takes 30 + 2 = 32.
    EXPECT_EQ(three.GetSize(), 66u);
    EXPECT_EQ(three.SizeOf(three.Get()), 66u);
    EXPECT_EQ(three.SizeWithoutLast(three.Get()), 36u);

    std::unique_ptr<OvkYshShellItemIDList> parent(three.GetParent());
    std::unique_ptr<OvkYshShellItemIDList> last(three.GetLastItem());
    ASSERT_TRUE(parent && last);
    EXPECT_EQ(parent->GetSize(), 36u);
    EXPECT_EQ(parent->GetCount(), 2);
    EXPECT_EQ(last->GetSize(), 32u);
    EXPECT_EQ(last->GetCount(), 1);

    // Joining drops the first list's closing zero: 36 + 32 - 2 = 66.
    OvkYshShellItemIDList joined(*parent, *last);
    EXPECT_EQ(joined.GetSize(), 66u);
    EXPECT_EQ(Bytes(joined), Bytes(three));

    OvkYshShellItemIDList copy(three);
    EXPECT_NE(copy.Get(), three.Get());
    EXPECT_EQ(Bytes(copy), Bytes(three));

    OvkYshShellItemIDList empty;
    OvkYshShellItemIDList withEmpty(empty, three), emptyAfter(three, empty);
    EXPECT_EQ(Bytes(withEmpty), Bytes(three));
    EXPECT_EQ(Bytes(emptyAfter), Bytes(three));

    OvkYshShellItemIDList one(MakeList({5}));
    // Count 05 00, three fill bytes 10, then the closing 00 00.
    EXPECT_STREQ(one.ToHexString(), "05001010100000");
    std::unique_ptr<OvkYshShellItemIDList> noItems(one.GetParent());
    ASSERT_TRUE(noItems);
    // The parent of a one-item list is an empty list, not null; null is the answer for a list that
    // is already empty.
    EXPECT_EQ(noItems->GetSize(), 2u);

    // Set copies, also from a pointer into the list itself.
    ASSERT_TRUE(copy.Set(copy.Get()));
    // Source and destination were the same block, so Set has to copy before it gives up the old
    // one.
    EXPECT_EQ(Bytes(copy), Bytes(three));
    ASSERT_TRUE(copy.Set(last->Get()));
    EXPECT_EQ(copy.GetSize(), 32u);
}

TEST_F(OvkYShell, EmptyAndMissingLists)
{
    // A default list owns a closing zero and measures 2 bytes. After Free, further down, there is
    // no block at all and the size is 0; the calls have to bear both states.
    OvkYshShellItemIDList empty;
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetSize(), 2u);
    EXPECT_EQ(empty.GetParent(), nullptr);
    EXPECT_EQ(empty.GetLastItem(), nullptr);
    EXPECT_EQ(empty.GetFsRoot(), nullptr);
    EXPECT_EQ(empty.SizeWithoutLast(empty.Get()), 0u);
    EXPECT_STREQ(empty.ToHexString(), "0000");
    // The empty list stands for the desktop, the root of the shell's tree, so it still has a
    // folder, and its parent folder is valid too.
    std::unique_ptr<OvkYshShellFolder> desktop(empty.GetFolder());
    ASSERT_TRUE(desktop && desktop->IsValid());
    std::unique_ptr<OvkYshShellFolder> parentFolder(empty.GetParentFolder());
    ASSERT_TRUE(parentFolder && parentFolder->IsValid());

    OvkYshShellItemIDList freed;
    freed.Free();
    EXPECT_EQ(freed.Get(), nullptr);
    EXPECT_EQ(freed.GetCount(), 0);
    EXPECT_EQ(freed.GetSize(), 0u);
    EXPECT_EQ(freed.SizeOf(nullptr), 0u);
    EXPECT_STREQ(freed.ToHexString(), "");
    SHFILEINFOA info;
    EXPECT_FALSE(freed.GetFileInfo(&info, SHGFI_DISPLAYNAME));
    EXPECT_STREQ(freed.GetDisplayName(), "");
    EXPECT_EQ(freed.GetAttributes(), 0u);
    EXPECT_EQ(freed.Allocate(0), nullptr);
    // The new block becomes the list of freed itself, which is why GetSize below answers for it: 2
    // and not 12, since the walk stops at the first zero count.
    BYTE* block = reinterpret_cast<BYTE*>(freed.Allocate(12));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(block[i], 0);
    EXPECT_EQ(freed.GetSize(), 2u);  // zero-filled: an empty list

    // A damaged count of 1 ends the walk instead of stepping in place.
    LPITEMIDLIST bad = ovky_shell_test::MakeList({6});
    // Byte 6 is the low byte of the closing count, right after the six-byte item. A count of 1
    // cannot even cover its own two bytes, so it is taken as the end, giving 6 + 2 = 8 bytes, and
    // the copy below gets a proper zero there.
    reinterpret_cast<BYTE*>(bad)[6] = 1;
    OvkYshShellItemIDList damaged(bad);
    EXPECT_EQ(damaged.GetCount(), 1);
    EXPECT_EQ(damaged.GetSize(), 8u);
    OvkYshShellItemIDList repaired(damaged);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(repaired.Get())[6], 0);
}

TEST_F(OvkYShell, RealFoldersThroughTheShell)
{
    using namespace ovky_shell_test;
    corvane_test::TempFolder dir;
    std::string sub = dir.Path() + "\\album";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    ASSERT_TRUE(corvane_test::WriteWholeFile(sub + "\\a.jpg", "x", 1));
    ASSERT_TRUE(corvane_test::WriteWholeFile(sub + "\\b.tif", "y", 1));
    ASSERT_TRUE(CreateDirectoryA((sub + "\\inner").c_str(), nullptr));

    std::unique_ptr<OvkYshShellItemIDList> list = ListOf(sub);
    ASSERT_TRUE(list);
    EXPECT_STREQ(list->GetPath(false), sub.c_str());
    EXPECT_TRUE(list->IsFsFolder());
    EXPECT_TRUE(list->IsFsItem());
    EXPECT_FALSE(list->IsFsFile());
    EXPECT_TRUE(list->HasSubfolder());
    EXPECT_STREQ(list->GetDisplayName(), "album");
    EXPECT_STRNE(list->GetTypeName(), "");
    // A renamable folder whose display name is its file name shows its path.
    if (list->GetAttributes() & SFGAO_CANRENAME) {
        EXPECT_STREQ(list->GetPath(true), sub.c_str());
    }

    // The sizes add up item by item.
    std::unique_ptr<OvkYshShellItemIDList> parent(list->GetParent());
    std::unique_ptr<OvkYshShellItemIDList> last(list->GetLastItem());
    ASSERT_TRUE(parent && last);
    EXPECT_EQ(parent->GetCount(), list->GetCount() - 1);
    // Both parts carry a closing zero and the whole has one, hence the 2 taken off.
    EXPECT_EQ(parent->GetSize() + last->GetSize() - 2, list->GetSize());
    EXPECT_EQ(list->SizeWithoutLast(list->Get()), parent->GetSize());
    EXPECT_STREQ(parent->GetPath(false), dir.Path().c_str());
    OvkYshShellItemIDList again(*parent, *last);
    EXPECT_EQ(Bytes(again), Bytes(*list));
    EXPECT_STREQ(again.GetPath(false), sub.c_str());

    // The file-system root is the drive.
    std::unique_ptr<OvkYshShellItemIDList> root(list->GetFsRoot());
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->GetPath(false), (dir.Path().substr(0, 2) + "\\").c_str());
    std::unique_ptr<OvkYshShellItemIDList> fileList = ListOf(sub + "\\a.jpg");
    ASSERT_TRUE(fileList);
    EXPECT_TRUE(fileList->IsFsFile());
    std::unique_ptr<OvkYshShellItemIDList> fileRoot(fileList->GetFsRoot());
    ASSERT_TRUE(fileRoot);
    EXPECT_STREQ(fileRoot->GetPath(false), root->GetPath(false));
    std::unique_ptr<OvkYshShellItemIDList> fsRootOfRoot(root->GetFsRoot());
    ASSERT_TRUE(fsRootOfRoot);
    EXPECT_EQ(Bytes(*fsRootOfRoot), Bytes(*root));

    // Enumeration: full and relative children, then nothing more.
    ASSERT_TRUE(list->BeginEnum(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, nullptr));
    // A set, because the order in which the shell lists children is not promised.
    std::set<std::string> paths;
    for (int guard = 0; guard < 10; ++guard) {
        std::unique_ptr<OvkYshShellItemIDList> child(list->NextItem(false));
        if (!child)
            break;
        // Without the relative flag a child comes as a complete list, one item longer than its
        // folder; with it, below, as a single item.
        EXPECT_EQ(child->GetCount(), list->GetCount() + 1);
        paths.insert(std::string(child->GetPath(false)));
    }
    EXPECT_EQ(paths, (std::set<std::string>{sub + "\\a.jpg", sub + "\\b.tif", sub + "\\inner"}));
    EXPECT_EQ(list->NextItem(false), nullptr);
    EXPECT_EQ(list->NextItem(true), nullptr);
    ASSERT_TRUE(list->BeginEnum(SHCONTF_FOLDERS, nullptr));
    std::unique_ptr<OvkYshShellItemIDList> relative(list->NextItem(true));
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->GetCount(), 1);
    EXPECT_EQ(list->NextItem(true), nullptr);  // only the one folder
    list->EndEnum();

    ULONG mask = SFGAO_FOLDER;
    ASSERT_TRUE(list->QueryAttributes(&mask));
    EXPECT_TRUE(mask & SFGAO_FOLDER);
    // The mask goes in as the question and comes back as the answer, so it has to be filled again
    // before the second query.
    mask = SFGAO_FOLDER;
    ASSERT_TRUE(fileList->QueryAttributes(&mask));
    EXPECT_FALSE(mask & SFGAO_FOLDER);
    EXPECT_FALSE(list->QueryAttributes(nullptr));

    std::unique_ptr<OvkYshShellFolder> folder(list->GetFolder());
    ASSERT_TRUE(folder && folder->IsValid());
    std::unique_ptr<OvkYshShellFolder> parentFolder(list->GetParentFolder());
    ASSERT_TRUE(parentFolder && parentFolder->IsValid());
}

TEST_F(OvkYShell, ShortcutsResolveToTheirTarget)
{
    using namespace ovky_shell_test;
    corvane_test::TempFolder dir;
    std::string target = dir.File("target.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(target, "x", 1));
    std::string linkPath = dir.File("shortcut.lnk");
    ASSERT_TRUE(MakeShortcut(linkPath, target));

    std::unique_ptr<OvkYshShellItemIDList> link = ListOf(linkPath);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->IsFsLink());
    std::unique_ptr<OvkYshShellItemIDList> resolved(link->ResolveLink());
    ASSERT_TRUE(resolved);
    EXPECT_STREQ(resolved->GetPath(false), target.c_str());

    std::unique_ptr<OvkYshShellItemIDList> folder = ListOf(dir.Path());
    ASSERT_TRUE(folder);
    // For something that is not a shortcut the answer is null, not the item itself; the plain file
    // below is treated the same way.
    EXPECT_EQ(folder->ResolveLink(), nullptr);
    std::unique_ptr<OvkYshShellItemIDList> plain = ListOf(target);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->ResolveLink(), nullptr);

    OvkYshShellLink shellLink;
    ASSERT_TRUE(shellLink.IsValid());
    EXPECT_FALSE(shellLink.LoadFile(dir.File("none.lnk").c_str(), 0));
    ASSERT_TRUE(shellLink.LoadFile(linkPath.c_str(), 0));
    std::unique_ptr<OvkYshShellItemIDList> viaLink(shellLink.GetIDList());
    ASSERT_TRUE(viaLink);
    EXPECT_STREQ(viaLink->GetPath(false), target.c_str());
}

TEST_F(OvkYShell, WrappersAndTheirRegistry)
{
    OvkYshShellLink link;
    ASSERT_TRUE(link.IsValid());
    // The wrapper class is chosen by interface identifier from a registry and comes back as the
    // base type; the casts show which class was made.
    std::unique_ptr<OvkYshBase> file(link.QueryWrapped(IID_IPersistFile));
    ASSERT_TRUE(file);
    EXPECT_NE(dynamic_cast<OvkYshPersistFile*>(file.get()), nullptr);
    std::unique_ptr<OvkYshBase> again(link.QueryWrapped(IID_IShellLinkA));
    EXPECT_NE(dynamic_cast<OvkYshShellLink*>(again.get()), nullptr);
    // An interface without a registered wrapper class answers null.
    EXPECT_EQ(link.QueryWrapped(IID_IUnknown), nullptr);
    // The folder wrapper has no entry in the registry, so it is made directly, as desktop is
    // below.
    EXPECT_EQ(OvkYshBase::FindCreator(IID_IShellFolder), nullptr);

    OvkYshBase none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.AddRef(), 0u);
    EXPECT_EQ(none.QueryWrapped(IID_IPersistFile), nullptr);

    OvkYshShellFolder desktop;
    ASSERT_TRUE(desktop.IsValid());
    std::unique_ptr<OvkYshShellFolder> shared(OvkYshShellFolder::Share(&desktop));
    ASSERT_TRUE(shared);
    // Share gives a second wrapper over the same interface pointer, not a second folder object.
    EXPECT_EQ(shared->Folder(), desktop.Folder());
    EXPECT_EQ(OvkYshShellFolder::Share(nullptr), nullptr);

    OvkYshMalloc malloc;
    ASSERT_TRUE(malloc.IsValid());
    BYTE* p = static_cast<BYTE*>(malloc.Alloc(33));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(p[i], 0);
    malloc.Free(p);

    EXPECT_GT(OvkYshGetShellVersion(), 0x40045u);
}

TEST_F(OvkYShell, SpecialFolders)
{
    std::unique_ptr<OvkYshShellItemIDList> desktop(OvkYshShellItemIDList::FromSpecialFolder(CSIDL_DESKTOP, nullptr));
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->GetCount(), 0);
    std::unique_ptr<OvkYshShellItemIDList> computer(OvkYshShellItemIDList::FromSpecialFolder(CSIDL_DRIVES, nullptr));
    ASSERT_TRUE(computer);
    EXPECT_EQ(computer->GetCount(), 1);
    EXPECT_EQ(computer->GetSize(), 22u);  // one 20-byte item: type byte and class identifier
    // This is a virtual folder without a place on disk. GetPath(false) therefore answers an empty
    // text, and GetPath(true) falls back on the display name.
    EXPECT_FALSE(computer->IsFsItem());
    EXPECT_EQ(computer->GetFsRoot(), nullptr);
    EXPECT_STRNE(computer->GetDisplayName(), "");
    EXPECT_STREQ(computer->GetPath(false), "");
    EXPECT_STREQ(computer->GetPath(true), computer->GetDisplayName());
    EXPECT_EQ(OvkYshShellItemIDList::FromSpecialFolder(0xEE, nullptr), nullptr);
}
