/*
 * Runs a folder tree control on real windows against the live shell, the disk and the control's
 * own drive watcher. Each tree test sets options on a SpyTree, calls Make, which builds the items,
 * and opens folders by path; it then compares the control's items, the tree's members and the
 * codes logged by the owner and parent windows. Change notices come from the watcher, are posted,
 * or are handed straight to OnRDNotify, and tests that count refreshes or time them stop the
 * watcher or clear the record first. What is posted shows up only after messages are pumped. The
 * callback and menu reader have no object to write to, so they use globals that a test resets
 * before use.
 */
#include "OvkNFileTree.h"

#include "OvkNThumbnailCache.h"
#include "OvkYFile.h"
#include "OvkYToolTip.h"

#include <dbt.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TreeTestSupport.h"
#include "WindowTextCheck.h"

using tree_test::LocalFolder;
using tree_test::LowerText;
using tree_test::TreeScene;

namespace {
namespace ovkn_file_tree2_test {

// The classification callback of the tests: "$ovkfldr.fld" must never reach
// it; "marked" answers 2, "hidden" answers 1.
int g_checked = 0;
// CheckFolder only ever sets this to true, so a test has to clear it before it builds the tree it
// wants to judge.
bool g_sawClassFolder = false;
// Compares the lower-cased last part of the path, so the case used on disk does not matter; the
// other two arguments are ignored. In the class folder test an answer of 1 leaves the folder out,
// 2 lists it with an overlay and without children, and 0 lists it normally.
int CheckFolder(void*, const char* itemPath, const char*)
{
    ++g_checked;
    const std::string name = tree_test::LowerText(OvkYFile::GetFileTitle(itemPath, false).GetString());
    if (name == "$ovkfldr.fld")
        g_sawClassFolder = true;
    if (name == "marked")
        return 2;
    if (name == "hidden")
        return 1;
    return 0;
}

// A tree that counts drive refreshes and renames, and lists shortcuts when
// asked to.
class SpyTree : public OvkNFileTree2 {
public:
    // Records the slot and the tick before the delay and before the base class works, so changedAt
    // marks the beginning of a refresh and the time slept counts as part of it for whoever called.
    void OnDriveChanged(int slot) override
    {
        changed.push_back(slot);
        changedAt.push_back(GetTickCount());
        if (slowMs > 0)
            Sleep(slowMs);
        OvkNFileTree2::OnDriveChanged(slot);
    }
    // Only records: the base version is not called. The paths are copied into std::string because
    // the parameters end with the call. Both stay empty until a rename gets this far.
    void OnItemRenamed(HTREEITEM item, CString oldPath, CString newPath) override
    {
        renamedFrom = oldPath.GetString();
        renamedTo = newPath.GetString();
    }
    // An empty answer keeps the shortcut out of the tree. With listLinks on, the target is
    // resolved and then looked up on disk, so a shortcut to a folder that does not exist still
    // answers empty.
    CString GetLinkTarget(HTREEITEM parent, IShellFolder* folder, LPCITEMIDLIST relative) override
    {
        if (!listLinks)
            return CString();
        const CString target = OvkNGetLinkFolderTarget(folder, relative, &m_pMalloc);
        return GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES ? target : CString();
    }
    // Drive slots in the order they were refreshed. Entry i belongs to changedAt[i], so a test
    // that compares the two by index clears both together.
    std::vector<int> changed;
    std::vector<DWORD> changedAt;  // the tick each refresh began
    DWORD slowMs = 0;              // added to each refresh
    std::string renamedFrom, renamedTo;
    bool listLinks = false;
};

// The target need not exist: the shortcut test saves one to a folder it never made. The link
// object is released whether or not saving worked, and false comes back when there was no object
// or the save reported 0.
bool MakeShortcut(const std::string& target, const std::string& shortcut)
{
    IShellLinkA* link = OvkNNewShellLink();
    if (link == nullptr)
        return false;
    const int done = OvkNSaveShellLink(link, target.c_str(), shortcut.c_str(), "");
    link->Release();
    return done != 0;
}

// Lookup helpers shared by the tree tests. Both leave the folder as the selected item, which also
// adds to the visit history and matters to tests that count selections or visits.
class FileTreeTest : public TreeScene {
protected:
    // Opens the folder's item (selecting it without notification).
    HTREEITEM Open(SpyTree& t, const std::string& path)
    {
        // EXPECT and not ASSERT, because a fatal assertion of Google Test can only stand in a
        // function returning void. After a failed selection the helper therefore still returns
        // whatever item is selected.
        EXPECT_TRUE(t.SelectFolder(path.c_str(), FALSE)) << path;
        return t.GetTreeCtrl()->GetSelectedItem();
    }
    // TVE_EXPAND opens and never toggles, so calling this on a folder that is already open leaves
    // it open.
    HTREEITEM Expanded(SpyTree& t, const std::string& path)
    {
        HTREEITEM item = Open(t, path);
        if (item != nullptr)
            t.GetTreeCtrl()->Expand(item, TVE_EXPAND);
        return item;
    }
};

// ---- building ----

TEST_F(FileTreeTest, BuildsDesktopMyComputerAndDrivesWithoutRecycleBin)
{
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    CTreeCtrl* c = tree.GetTreeCtrl();
    ASSERT_NE(tree.m_hRoot, nullptr);
    EXPECT_EQ(c->GetRootItem(), tree.m_hRoot);
    // No sibling beside the first item: everything else in the tree hangs below the Desktop.
    EXPECT_EQ(c->GetNextSiblingItem(tree.m_hRoot), nullptr);
    ASSERT_NE(tree.m_hMyComputer, nullptr);
    EXPECT_EQ(c->GetParentItem(tree.m_hMyComputer), tree.m_hRoot);
    EXPECT_TRUE(tree.m_bTreeReady);
    EXPECT_STREQ(tree.m_strCurrentPath, "No Folders are selected.");
    // Wine's drives c: and z: are there, with lower-cased paths.
    ASSERT_NE(Drive(tree, 'c'), nullptr);
    ASSERT_NE(Drive(tree, 'z'), nullptr);
    EXPECT_STREQ(tree.GetFullPath(Drive(tree, 'c')), "c:\\");
    // No child of the Desktop is the Recycle Bin.
    LPITEMIDLIST bin = nullptr;
    // The list answered for a special folder starts at the desktop, so it can be compared with the
    // relative lists of the Desktop's direct children.
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &bin)));
    for (HTREEITEM i = c->GetChildItem(tree.m_hRoot); i != nullptr; i = c->GetNextSiblingItem(i)) {
        const OvkNTreeItem* record = tree.GetItemRecord(i);
        ASSERT_NE(record, nullptr);
        // CompareIDs puts the order into the code part of a successful HRESULT, 0 meaning equal. A
        // failed call says nothing about equality, which is why success is tested together with
        // the code.
        const HRESULT hr = tree.m_pDesktopFolder->CompareIDs(0, record->pidlRelative, bin);
        EXPECT_FALSE(SUCCEEDED(hr) && HRESULT_CODE(hr) == 0) << c->GetItemText(i).GetString();
    }
    // The shell allocated the list with the task allocator and the caller has to free it.
    CoTaskMemFree(bin);
    // The drive watch covers every drive slot plus the desktop.
    EXPECT_EQ(tree.m_nWatchHandles, int(tree.m_arrDriveRoots.GetSize()) + 1);
    EXPECT_GE(Slot(tree, 'c'), 0);
}

TEST_F(FileTreeTest, SelectFolderExpandsMyComputerAndDriveAndAnswersTheItem)
{
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    // Asked for in mixed case on purpose: the paths read back below are all lower case.
    ASSERT_TRUE(tree.SelectFolder("C:\\Windows", TRUE));
    CTreeCtrl* c = tree.GetTreeCtrl();
    const HTREEITEM item = c->GetSelectedItem();
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(tree.GetFullPath(item), "c:\\windows");
    EXPECT_EQ(c->GetParentItem(item), Drive(tree, 'c'));
    EXPECT_NE(c->GetItemState(Drive(tree, 'c'), TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_NE(c->GetItemState(tree.m_hMyComputer, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_STREQ(tree.m_strCurrentPath, "c:\\windows");
    EXPECT_STREQ(tree.m_strCurrentRoot, "c:\\");
    EXPECT_TRUE(PumpUntil([&] { return owner.Count(0) > 0; }));
    // The record of code 0 names the folder and its lists.
    OvkNMFolderUpdate* update = reinterpret_cast<OvkNMFolderUpdate*>(owner.DataOf(0).back());
    // The code carries the address of the tree's own record, not a copy. The pointer is good only
    // while the tree lives, and the contents are those of the latest notification.
    EXPECT_EQ(update, &tree.m_folderUpdate);
    EXPECT_STREQ(update->m_strPath, "c:\\windows");
    EXPECT_NE(update->m_pParentFolder, nullptr);
    ASSERT_NE(update->m_pidlFull, nullptr);
    // The absolute list is the whole list from the desktop: it names the
    // folder, as the item's own does.
    char named[MAX_PATH] = {};
    ASSERT_TRUE(SHGetPathFromIDListA(update->m_pidlFull, named));
    EXPECT_EQ(LowerText(named), "c:\\windows");
    EXPECT_EQ(OvkNGetPidlSize(update->m_pidlFull), OvkNGetPidlSize(tree.GetItemRecord(item)->pidlFull));
    // A path that does not exist collapses what it opened and fails.
    EXPECT_FALSE(tree.SelectFolder("c:\\windows\\no such folder here", TRUE));
    // The failed search did not disturb the selection made before it.
    EXPECT_EQ(c->GetSelectedItem(), item);
    // Network paths and doubled backslashes are not searched.
    EXPECT_EQ(tree.GetSpecifiedFolderItem("\\\\server\\share", nullptr, nullptr), nullptr);
    EXPECT_EQ(tree.GetSpecifiedFolderItem("c:\\windows\\\\", nullptr, nullptr), nullptr);
}

TEST_F(FileTreeTest, RootFolderItemKeepsItsWholeListFromTheDesktop)
{
    // A tree rooted at a folder two levels below My Computer: the root
    // item's absolute list, and the record of code 0 made from it, name it.
    SpyTree tree;
    // Has to be set before Make, since the root item is created there.
    tree.m_strRootPath = "C:\\Windows";
    ASSERT_TRUE(Make(tree));
    ASSERT_NE(tree.m_hRoot, nullptr);
    const OvkNTreeItem* record = tree.GetItemRecord(tree.m_hRoot);
    ASSERT_NE(record, nullptr);
    char named[MAX_PATH] = {};
    ASSERT_TRUE(SHGetPathFromIDListA(record->pidlFull, named));
    EXPECT_EQ(LowerText(named), "c:\\windows");
    // Fills m_folderUpdate from the given item without any selection taking place, so the record
    // can be compared with the item's own list.
    tree.PostFolderNotify(tree.m_hRoot);
    // The buffer still holds the first answer. Emptying it means that the second comparison can
    // only succeed on text written by the second call.
    named[0] = 0;
    ASSERT_TRUE(SHGetPathFromIDListA(tree.m_folderUpdate.m_pidlFull, named));
    EXPECT_EQ(LowerText(named), "c:\\windows");
}

TEST_F(FileTreeTest, MouseMessagesOfTheControlGoToTheLibrarysToolTip)
{
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    // MFC keeps the thread's tool-tip control in this state. The slot is emptied first so that an
    // earlier test's control cannot pass for the new one, and emptied again at the end for the
    // tests that follow.
    AFX_MODULE_THREAD_STATE* state = AfxGetModuleThreadState();
    corvane_test::EmptyThreadToolTipSlot();
    ASSERT_FALSE(OvkYToolTipCtrl::IsInstalled());
    // A move over the tree's control, as the message loop hands it to the
    // tree: the library's control is installed for the tree's top level.
    MSG move = {tree.GetTreeCtrl()->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {0, 0}};
    // FALSE means the message was looked at but not used up, so the loop still dispatches it to
    // the tree control.
    EXPECT_FALSE(tree.PreTranslateMessage(&move));
    ASSERT_TRUE(OvkYToolTipCtrl::IsInstalled());
    ASSERT_NE(state->m_pToolTip, nullptr);
    // Owned by the top-level window and not by the tree, so the owner is compared with the tree's
    // top-level parent.
    EXPECT_EQ(::GetWindow(state->m_pToolTip->GetSafeHwnd(), GW_OWNER), tree.GetTopLevelParent()->m_hWnd);
    EXPECT_EQ(state->m_pToolTip->GetDelayTime(TTDT_INITIAL), 500);
    corvane_test::EmptyThreadToolTipSlot();
}

TEST_F(FileTreeTest, ClassFolderHiddenWithCallbackListedWithoutAndMarkedFolderCannotExpand)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("$ovkfldr.fld"));
    ASSERT_TRUE(folder.MakeFolder("plain"));
    ASSERT_TRUE(folder.MakeFolder("marked"));
    ASSERT_TRUE(CreateDirectoryA(folder.File("marked\\inner").c_str(), nullptr));
    ASSERT_TRUE(folder.MakeFolder("hidden"));
    {
        // The tree without a callback lives in its own block and is gone before the second is
        // built. It shows that both folders are listed by default, so their absence later is the
        // callback's doing.
        SpyTree tree;
        ASSERT_TRUE(Make(tree));
        const HTREEITEM item = Expanded(tree, folder.Path());
        ASSERT_NE(item, nullptr);
        EXPECT_NE(Child(tree, item, "$ovkfldr.fld"), nullptr);
        EXPECT_NE(Child(tree, item, "hidden"), nullptr);
    }
    g_checked = 0;
    g_sawClassFolder = false;
    SpyTree tree;
    // Set before Make so that every folder listed from the beginning passes through the callback.
    tree.m_pfnCheckFolder = &CheckFolder;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM item = Expanded(tree, folder.Path());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Child(tree, item, "$ovkfldr.fld"), nullptr);
    EXPECT_EQ(Child(tree, item, "hidden"), nullptr);
    EXPECT_NE(Child(tree, item, "plain"), nullptr);
    EXPECT_FALSE(g_sawClassFolder);
    // Without this the check above would also pass if the callback had never been called.
    EXPECT_GT(g_checked, 0);
    const HTREEITEM marked = Child(tree, item, "marked");
    ASSERT_NE(marked, nullptr);
    CTreeCtrl* c = tree.GetTreeCtrl();
    // The overlay index sits in bits 8 to 11 of the item state: INDEXTOOVERLAYMASK(2) is 2 << 8,
    // that is 0x200. Masking with TVIS_OVERLAYMASK hides the other state bits.
    EXPECT_EQ(c->GetItemState(marked, TVIS_OVERLAYMASK) & TVIS_OVERLAYMASK, UINT(INDEXTOOVERLAYMASK(2)));
    c->Expand(marked, TVE_EXPAND);
    // The folder does contain "inner" on disk, so having no children here shows that expanding was
    // refused and not that there was nothing to list.
    EXPECT_EQ(c->GetChildItem(marked), nullptr);
    EXPECT_EQ(c->GetItemState(marked, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
}

TEST_F(FileTreeTest, ShortcutFolderIsNotListedByTheBase)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("target"));
    ASSERT_TRUE(folder.MakeFolder("box"));
    ASSERT_TRUE(MakeShortcut(folder.File("target"), folder.File("box\\to target.lnk")));
    ASSERT_TRUE(MakeShortcut(folder.File("gone"), folder.File("box\\to nowhere.lnk")));
    // The first round runs with the shortcut answer switched off, the second with targets
    // resolved; the folder on disk is the same for both.
    for (int listLinks = 0; listLinks < 2; ++listLinks) {
        SpyTree tree;
        // Shortcuts are files to the file system, so files have to be listed for one to be
        // considered at all.
        tree.m_bListFiles = TRUE;
        tree.listLinks = listLinks != 0;
        ASSERT_TRUE(Make(tree));
        const HTREEITEM box = Expanded(tree, folder.File("box"));
        ASSERT_NE(box, nullptr);
        const std::vector<std::string> labels = Labels(tree, box);
        bool hasLink = false;
        // Only the beginning of the label is compared, so it counts with or without the extension
        // shown.
        for (const std::string& l : labels)
            hasLink = hasLink || l.find("to target") == 0;
        // The base never lists it; a tree that answers the target does (and
        // a shortcut to a missing folder is never listed).
        EXPECT_EQ(hasLink, listLinks != 0) << listLinks;
        for (const std::string& l : labels)
            EXPECT_NE(l.find("to nowhere"), 0u);
        if (listLinks != 0 && hasLink) {
            // The folder holds nothing but the two shortcuts, and the dead one is not listed, so
            // the first child is the live one.
            HTREEITEM link = tree.GetTreeCtrl()->GetChildItem(box);
            EXPECT_EQ(tree.GetTreeCtrl()->GetItemState(link, TVIS_OVERLAYMASK) & TVIS_OVERLAYMASK,
                      UINT(INDEXTOOVERLAYMASK(3)));
        }
    }
}

TEST_F(FileTreeTest, ScreenshotOfAnExpandedFolder)
{
    LocalFolder folder;
    for (const char* name : {"Holiday 2026", "Portraits", "Raw files", "Scans"})
        ASSERT_TRUE(folder.MakeFolder(name));
    ASSERT_TRUE(CreateDirectoryA(folder.File("Portraits\\Studio").c_str(), nullptr));
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM item = Expanded(tree, folder.Path());
    ASSERT_NE(item, nullptr);
    // Four direct children; "Studio" lies one level further down and is not among them.
    EXPECT_EQ(Labels(tree, item).size(), 4u);
    // Scrolls the parent to the top so that the opened folder and its children are in the picture.
    tree.GetTreeCtrl()->SelectSetFirstVisible(tree.GetTreeCtrl()->GetParentItem(item));
    // Paints what is still invalid at once, before the window is captured.
    UpdateWindow(parent);
    Pump(100);
    const std::string png = corvane_test::SaveWindowPng(tree.GetTreeCtrl()->m_hWnd, "folder_tree_expanded");
    EXPECT_FALSE(png.empty());
    EXPECT_TRUE(corvane_test::PathExists(png));
}

// A deep folder with long names brought into view: the tree stays at its
// left edge, so every name reads from its start and the expand boxes show.
TEST_F(FileTreeTest, ADeepFolderWithLongNamesLeavesTheTreeAtItsLeftEdge)
{
    LocalFolder folder;
    std::string path = folder.Path();
    // CreateDirectoryA makes one level per call, so the path grows by one name and is created
    // before the next is added.
    for (const char* name : {"a folder with a rather long name for a tree", "and below it another long folder name",
                             "and the folder of the pictures themselves"}) {
        path += std::string("\\") + name;
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    }
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    ASSERT_TRUE(tree.SelectFolder(path.c_str(), TRUE));
    Pump(50);
    CTreeCtrl* c = tree.GetTreeCtrl();
    RECT text = {}, client = {};
    // TRUE asks for the rectangle of the text alone and not of the whole row, whose right edge
    // would say nothing about the name's length.
    ASSERT_TRUE(c->GetItemRect(c->GetSelectedItem(), &text, TRUE));
    c->GetClientRect(&client);
    // The precondition of the test: if the name fitted into the window, a scroll position of 0
    // would prove nothing.
    ASSERT_GT(text.right, client.right) << "the name reaches past the tree's width";
    SCROLLINFO scroll = {};
    scroll.cbSize = sizeof(scroll);
    scroll.fMask = SIF_POS;
    ::GetScrollInfo(c->m_hWnd, SB_HORZ, &scroll);
    EXPECT_EQ(scroll.nPos, 0);
    for (const std::string& p : corvane_test::WindowTextProblems(c->m_hWnd, "deep folder"))
        ADD_FAILURE() << p;
}

// ---- watching ----

// Wine reports changes under a drive's whole subtree one level deep only,
// so the watcher is shown folders made in the root of c: (the test prefix's
// own drive); deeper folders follow code 7 as the watcher would post it.
TEST_F(FileTreeTest, FoldersMadeRemovedAndRenamedOutsideFollowCodeSeven)
{
    char base[64];
    // The process id in the names keeps runs of different processes from meeting each other's
    // folders in the root of the drive.
    wsprintfA(base, "c:\\ovkntree%lu", GetCurrentProcessId());
    const std::string one = std::string(base) + "one", two = std::string(base) + "two";
    // Drops the three characters "c:\" so that the bare folder name is left, which is what the
    // tree shows as the label.
    const std::string label1 = one.substr(3), label2 = two.substr(3);
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM c = Drive(tree, 'c');
    ASSERT_NE(c, nullptr);
    // Selecting a folder below the drive opens the drive's item, so its children are in the tree
    // to be resynchronised and its slot has a live watch handle.
    ASSERT_TRUE(tree.SelectFolder("c:\\windows", TRUE));
    const int slot = Slot(tree, 'c');
    ASSERT_GE(slot, 0);
    ASSERT_NE(tree.m_phWatch[slot], INVALID_HANDLE_VALUE);
    ASSERT_EQ(Child(tree, c, label1), nullptr);

    ASSERT_TRUE(CreateDirectoryA(one.c_str(), nullptr));
    EXPECT_TRUE(PumpUntil([&] { return Child(tree, c, label1) != nullptr; }, 8000));
    EXPECT_FALSE(tree.changed.empty());
    // The expectation above does not end the test when it fails, so the first element is read only
    // if there is one.
    EXPECT_EQ(tree.changed.empty() ? -1 : tree.changed[0], slot);
    // The watcher re-arms after its quiet time; Wine drops what changed in
    // between, so the next change waits for it.
    Pump(800);
    ASSERT_TRUE(MoveFileA(one.c_str(), two.c_str()));
    EXPECT_TRUE(
        PumpUntil([&] { return Child(tree, c, label1) == nullptr && Child(tree, c, label2) != nullptr; }, 8000));
    Pump(800);
    ASSERT_TRUE(RemoveDirectoryA(two.c_str()));
    EXPECT_TRUE(PumpUntil([&] { return Child(tree, c, label2) == nullptr; }, 8000));
    // The selected folder survived every resynchronisation.
    EXPECT_STREQ(tree.GetFullPath(tree.GetTreeCtrl()->GetSelectedItem()), "c:\\windows");
    // Covers a run in which one of the steps above failed and left a folder behind. After a good
    // run neither exists and both calls simply fail.
    RemoveDirectoryA(one.c_str());
    RemoveDirectoryA(two.c_str());

    // Deeper down: code 7 of the drive's slot resynchronises every opened
    // folder of the drive.
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("a"));
    ASSERT_TRUE(folder.MakeFolder("b"));
    const HTREEITEM item = Expanded(tree, folder.Path());
    ASSERT_NE(item, nullptr);
    // The item was opened before the three changes on disk, so its children are a stale list that
    // the notice has to bring up to date.
    tree.GetTreeCtrl()->Expand(item, TVE_EXPAND);
    ASSERT_TRUE(folder.MakeFolder("c"));
    ASSERT_TRUE(RemoveDirectoryA(folder.File("a").c_str()));
    ASSERT_TRUE(MoveFileA(folder.File("b").c_str(), folder.File("bee").c_str()));
    // Posted like a notice of the watcher, so it is handled only once the pump below runs.
    tree.PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyChanged, slot);
    // Waits for the new folder only; the comparison after it then shows that the same pass also
    // dropped "a" and replaced "b" by "bee".
    EXPECT_TRUE(PumpUntil([&] { return Child(tree, item, "c") != nullptr; }, 3000));
    EXPECT_EQ(Labels(tree, item), (std::vector<std::string>{"bee", "c"}));
}

TEST_F(FileTreeTest, NestedPausesRunAChangeOnceAtTheOuterEndAndDropTheDesktopSlot)
{
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const int slot = Slot(tree, 'c');
    ASSERT_GE(slot, 0);
    // The desktop's handle is the last one, after the drive slots.
    const int desktop = tree.m_nWatchHandles - 1;
    // Forgets refreshes made while the tree was built, so the sizes below count from here.
    tree.changed.clear();
    tree.BeginUpdate(kOvkNTreePauseDrag);
    tree.BeginUpdate(kOvkNTreePauseEdit);
    tree.OnRDNotify(kOvkNNotifyChanged, slot);
    // The same slot a second time: notices held during a pause are merged by slot. Of the four
    // sent here (two for the drive, one for the desktop, one past the last handle) a single
    // refresh remains.
    tree.OnRDNotify(kOvkNNotifyChanged, slot);
    tree.OnRDNotify(kOvkNNotifyChanged, desktop);
    tree.OnRDNotify(kOvkNNotifyChanged, tree.m_nWatchHandles + 5);
    // Ending the inner pause leaves the outer one in force, so nothing may run yet.
    tree.EndUpdate(kOvkNTreePauseEdit);
    EXPECT_TRUE(tree.changed.empty());
    tree.EndUpdate(kOvkNTreePauseDrag);
    ASSERT_EQ(tree.changed.size(), 1u);
    EXPECT_EQ(tree.changed[0], slot);
    EXPECT_EQ(tree.m_nUpdateLock, 0);
    // The list of held slots exists only while something is waiting and is gone once it has been
    // worked off.
    EXPECT_EQ(tree.m_pnPendingDrives, nullptr);
    // The pause told the parent: 18, 38 (4), 18, 38 (6), 39 (6), 19, 39 (4), 19.
    EXPECT_EQ(parentLog.Count(18), 2);
    EXPECT_EQ(parentLog.Count(19), 2);
    EXPECT_EQ(parentLog.DataOf(38), (std::vector<LPARAM>{4, 6}));
    EXPECT_EQ(parentLog.DataOf(39), (std::vector<LPARAM>{6, 4}));
    // An unbalanced end changes nothing.
    tree.EndUpdate(kOvkNTreePauseDrag);
    EXPECT_EQ(tree.m_nUpdateLock, 0);
    // Outside a pause a change runs at once.
    tree.OnRDNotify(kOvkNNotifyChanged, slot);
    EXPECT_EQ(tree.changed.size(), 2u);
}

// Drives the pacer with plain tick values and no window or clock, so each rule is checked exactly.
// WaitAt answers the milliseconds still to wait at a given tick after the refresh reported through
// Ran.
TEST(RefreshPacer, HoldsTheNextRefreshBackFourTimesASlowOnesTime)
{
    struct Case {
        DWORD start, end;  // the refresh that ran
        DWORD now;         // the next notice
        DWORD wait;        // what is still to wait
    };
    // A refresh of 250 ms or more is followed by a pause of four times its length, counted from
    // its end. From 1000 to 1250 gives 1000 ms, up to 2250, so 500 remain at 1750. From 1000 to
    // 3000 gives 8000, up to 11000, so 7000 remain at 4000. Twenty seconds would give 80000 but
    // are cut to 30000.
    const Case cases[] = {
        {1000, 1100, 1100, 0},          // quick: never held back
        {1000, 1249, 1250, 0},          // just under the slow mark
        {1000, 1250, 1250, 1000},       // slow: four times its time
        {1000, 1250, 1750, 500},        //
        {1000, 1250, 2250, 0},          // the pause over
        {1000, 3000, 4000, 7000},       // two seconds: eight seconds' pause
        {0, 20000, 20000, 30000},       // the longest pause
        {0xFFFFFF00u, 0x100, 0x200, 1792},  // the tick count wrapped
    };
    for (const Case& c : cases) {
        // A new pacer for each case, so no pause carries over from the one before.
        OvkNRefreshPacer pacer;
        EXPECT_EQ(pacer.WaitAt(c.now), 0u) << "nothing ran yet";
        // The last case passes the wrap of the tick count: 0xFFFFFF00 to 0x100 is 512 ms in
        // unsigned arithmetic, so the pause is 2048. At 0x200, 256 ms of it are over and 1792
        // remain. Comparing ticks directly instead of subtracting them would break here.
        pacer.Ran(c.start, c.end);
        EXPECT_EQ(pacer.WaitAt(c.now), c.wait) << c.start << " " << c.end << " " << c.now;
    }
}

TEST_F(FileTreeTest, NoticesAfterASlowRefreshGiveOneRefreshOnceThePaceAllows)
{
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const int slot = Slot(tree, 'c');
    ASSERT_GE(slot, 0);
    // The watcher's own notices would mix with the test's.
    tree.StopDriveWatch(TRUE);
    tree.changed.clear();
    tree.changedAt.clear();
    // A slow refresh runs at once ...
    tree.slowMs = 300;
    tree.OnRDNotify(kOvkNNotifyChanged, slot);
    // Read after the call returned, so the refresh and its pause have been counted from this tick
    // or slightly earlier.
    const DWORD end = GetTickCount();
    ASSERT_EQ(tree.changed.size(), 1u);
    // Only the first refresh is to be slow. The held one then runs quickly and starts no pause of
    // its own, which the last check relies on.
    tree.slowMs = 0;
    // ... the notices right after it wait: the thread is free meanwhile.
    tree.OnRDNotify(kOvkNNotifyChanged, slot);
    tree.OnRDNotify(kOvkNNotifyChanged, slot);
    EXPECT_EQ(tree.changed.size(), 1u) << "a notice right after a slow refresh ran at once";
    EXPECT_TRUE(PumpUntil([&] { return tree.changed.size() >= 2; }, 10000)) << "the held refresh never ran";
    // Gives a superfluous third refresh the time to show up before the count is checked.
    Pump(300);
    ASSERT_EQ(tree.changed.size(), 2u) << "two notices gave more than one refresh";
    EXPECT_EQ(tree.changed[1], slot);
    // The refresh slept 300 ms, so the pause is at least 1200. The 50 ms taken off allow for the
    // coarse steps of GetTickCount.
    EXPECT_GE(tree.changedAt[1] - end, 4 * 300u - 50u) << "the held refresh came before its pause ended";
    // Quick refreshes are not held back.
    tree.OnRDNotify(kOvkNNotifyChanged, slot);
    EXPECT_EQ(tree.changed.size(), 3u);
}

// Folders made above the selected one push it down; the refresh that lists
// them brings it back into view, the tree at its left edge.
TEST_F(FileTreeTest, ARefreshThatAddsFoldersAboveTheSelectedOneKeepsItInView)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("zz"));
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    // Small enough that forty new rows above the selected folder cannot fit, so without scrolling
    // it would end up outside the window.
    tree.MoveWindow(0, 0, 200, 220, TRUE);
    tree.StopDriveWatch(TRUE);
    ASSERT_TRUE(tree.SelectFolder(folder.File("zz").c_str(), FALSE));
    Pump(50);
    ASSERT_TRUE(tree.SelectionInView());
    // The temporary folder may lie on any drive, so the slot follows from its first letter. The
    // cast to unsigned char is needed because tolower is undefined for negative values.
    const int slot = Slot(tree, static_cast<char>(tolower(static_cast<unsigned char>(folder.Path()[0]))));
    ASSERT_GE(slot, 0);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(folder.MakeFolder("aa" + std::to_string(100 + i)));
    tree.OnRDNotify(kOvkNNotifyChanged, slot);
    // Awaited and not expected at once, because a slow earlier refresh could make the pacer hold
    // this notice back.
    EXPECT_TRUE(PumpUntil([&] { return !tree.changed.empty(); }, 10000));
    Pump(50);
    CTreeCtrl* c = tree.GetTreeCtrl();
    const HTREEITEM parent = c->GetParentItem(c->GetSelectedItem());
    ASSERT_NE(parent, nullptr);
    // Forty new folders, aa100 to aa139, and "zz" itself, which sorts after them all.
    EXPECT_EQ(Labels(tree, parent).size(), 41u) << "the refresh listed the new folders";
    EXPECT_EQ(LowerText(tree.GetFullPath(c->GetSelectedItem()).GetString()), LowerText(folder.File("zz")));
    EXPECT_TRUE(tree.SelectionInView()) << "the selected folder was pushed out of view";
    SCROLLINFO scroll = {};
    scroll.cbSize = sizeof(scroll);
    scroll.fMask = SIF_POS;
    ::GetScrollInfo(c->m_hWnd, SB_HORZ, &scroll);
    EXPECT_EQ(scroll.nPos, 0);
}

TEST_F(FileTreeTest, WithNothingExpandedOnlyTheCurrentDriveAndDesktopAreWatched)
{
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    ASSERT_TRUE(tree.SelectFolder("c:\\windows", TRUE));
    // Collapse c: (still the current drive) and start the watch again.
    tree.GetTreeCtrl()->Expand(Drive(tree, 'c'), TVE_COLLAPSE);
    // The choice of drives is made when the watch starts, so collapsing or expanding an item shows
    // in the handles only after another start.
    tree.StartDriveWatch("");
    // Stops one short of the end, because the last handle belongs to the desktop and has no entry
    // in m_arrDriveRoots.
    for (int i = 0; i < tree.m_nWatchHandles - 1; ++i) {
        // A slot without a watch may hold either value, so both are ruled out before it counts as
        // watched.
        const bool watched = tree.m_phWatch[i] != INVALID_HANDLE_VALUE && tree.m_phWatch[i] != nullptr;
        EXPECT_EQ(watched, tree.m_arrDriveRoots[i] == "c:\\") << tree.m_arrDriveRoots[i].GetString();
    }
    const HANDLE desktop = tree.m_phWatch[tree.m_nWatchHandles - 1];
    EXPECT_TRUE(desktop != INVALID_HANDLE_VALUE && desktop != nullptr);
    // Expanding another fixed drive adds its slot at the next start.
    const int z = Slot(tree, 'z');
    // Runs only where drive z: exists and is reported as a fixed disk; elsewhere this part is
    // passed over.
    if (z >= 0 && GetDriveTypeA("z:\\") == DRIVE_FIXED) {
        tree.GetTreeCtrl()->Expand(Drive(tree, 'z'), TVE_EXPAND);
        tree.StartDriveWatch("");
        EXPECT_NE(tree.m_phWatch[z], INVALID_HANDLE_VALUE);
    }
    // Stopping never hangs and closes every handle.
    tree.StopDriveWatch(TRUE);
    for (int i = 0; i < tree.m_nWatchHandles; ++i)
        EXPECT_EQ(tree.m_phWatch[i], nullptr);
    // A second stop with no watch running has to return as well.
    tree.StopDriveWatch(TRUE);
}

TEST_F(FileTreeTest, DriveWithoutMediumIsRelabelledThroughCodeTwentyThree)
{
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM z = Drive(tree, 'z');
    ASSERT_NE(z, nullptr);
    // The drive is opened while it is still readable, so that it has children to lose when the
    // medium goes.
    tree.GetTreeCtrl()->Expand(z, TVE_EXPAND);
    ASSERT_NE(tree.GetTreeCtrl()->GetChildItem(z), nullptr);
    tree_test::FakeDrives()['z'] = {DRIVE_CDROM, FALSE};
    // The answer depends on the path as well as on the drive: 7 for the root, 5 for a folder below
    // it, 0 for a drive that is not removable. The case of the letter does not matter.
    EXPECT_EQ(tree.GetRemovableKind("Z:\\"), 7);
    EXPECT_EQ(tree.GetRemovableKind("z:\\tmp"), 5);
    EXPECT_EQ(tree.GetRemovableKind("c:\\windows"), 0);
    EXPECT_EQ(tree.GetNetworkKind("\\\\server\\share\\x"), 16);
    EXPECT_EQ(tree.GetNetworkKind("c:\\x"), 0);
    // Device nodes changed: each local drive is refreshed, the CD without a
    // medium shows "(z:)" and loses its children.
    tree.OnRDNotify(kOvkNTreeDeviceChange, DBT_DEVNODES_CHANGED);
    EXPECT_STREQ(tree.GetTreeCtrl()->GetItemText(z), "(z:)");
    EXPECT_EQ(tree.GetTreeCtrl()->GetChildItem(z), nullptr);
    EXPECT_EQ(tree.GetTreeCtrl()->GetItemState(z, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    // An arrival with the medium back lists its folders again (the label
    // stays the shell's business); nothing without My Computer.
    tree_test::FakeDrives()['z'] = {DRIVE_CDROM, TRUE};
    tree.OnRDNotify(kOvkNTreeDeviceChange, DBT_DEVICEARRIVAL);
    // The children were removed together with the expanded state, so the item has to be opened
    // again before there is anything to find.
    tree.GetTreeCtrl()->Expand(z, TVE_EXPAND);
    EXPECT_NE(tree.GetTreeCtrl()->GetChildItem(z), nullptr);
}

TEST_F(FileTreeTest, CodeThirtyTwoSetsTheWatcherPriority)
{
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const HANDLE thread = tree.m_threadDriveWatch.GetThreadHandle();
    ASSERT_NE(thread, nullptr);
    // Data 1 raises the watcher thread to normal priority, 0 puts it below normal.
    tree.OnRDNotify(kOvkNTreeWatchPriority, 1);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    tree.OnRDNotify(kOvkNTreeWatchPriority, 0);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
    // With the option off the code is ignored: the 1 sent next leaves the thread at the lower
    // priority set before.
    tree.m_bAdjustWatchPriority = FALSE;
    tree.OnRDNotify(kOvkNTreeWatchPriority, 1);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
    // A code the tree does not know is answered with 0.
    EXPECT_EQ(tree.OnRDNotify(999, 1), 0);
}

// ---- selection and history ----

TEST_F(FileTreeTest, CodeZeroAtOnceByMouseAndHalfASecondLaterByKeyboard)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("a"));
    ASSERT_TRUE(folder.MakeFolder("b"));
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM item = Expanded(tree, folder.Path());
    ASSERT_NE(item, nullptr);
    CTreeCtrl* c = tree.GetTreeCtrl();
    const HTREEITEM a = Child(tree, item, "a");
    const HTREEITEM b = Child(tree, item, "b");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    c->EnsureVisible(b);
    Pump(50);
    // Codes and times are recorded side by side, so both are emptied for times.back() to belong to
    // the code being waited for.
    owner.received.clear();
    owner.times.clear();
    RECT rect = {};
    ASSERT_TRUE(c->GetItemRect(a, &rect, TRUE));
    const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    const DWORD clicked = GetTickCount();
    // Both messages are queued before either is handled. A control that waits inside the press for
    // the button to come up again then finds the release already there.
    c->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    c->PostMessage(WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(0) > 0; }, 3000));
    // Well under the half second that a keyboard selection waits, so the delayed path cannot have
    // been taken.
    EXPECT_LT(owner.times.back() - clicked, 400u);
    EXPECT_EQ(c->GetSelectedItem(), a);
    EXPECT_EQ(tree.m_strCurrentPath, LowerText(folder.File("a")).c_str());

    owner.received.clear();
    owner.times.clear();
    const DWORD pressed = GetTickCount();
    // Moves the selection from "a" to "b", its next sibling. The selection changes within this
    // call, while the owner hears nothing until the timer has run.
    c->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(c->GetSelectedItem(), b);
    EXPECT_TRUE(tree.m_bSelectTimer);
    EXPECT_EQ(owner.Count(0), 0);
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(0) > 0; }, 3000));
    // The delay is half a second; 50 ms are allowed for the coarse tick count.
    EXPECT_GE(owner.times.back() - pressed, 450u);
    EXPECT_EQ(owner.Count(0), 1);
    EXPECT_STREQ(tree.m_folderUpdate.m_strPath, LowerText(folder.File("b")).c_str());
}

TEST_F(FileTreeTest, MultiSelectStatusTexts)
{
    LocalFolder folder;
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(folder.MakeFolder(name));
    SpyTree tree;
    tree.m_bMultiSelect = TRUE;
    ASSERT_TRUE(Make(tree));
    // Looked up and not opened with Expanded, which would select the parent first; the three
    // folders are meant to be the whole selection.
    const HTREEITEM item = tree.GetSpecifiedFolderItem(folder.Path().c_str(), nullptr, nullptr);
    ASSERT_NE(item, nullptr);
    tree.GetTreeCtrl()->Expand(item, TVE_EXPAND);
    CTreeCtrl* c = tree.GetTreeCtrl();
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The high bit marks a key as down. Changing the thread's keyboard state makes Ctrl look held
    // to GetKeyState without any real input.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    for (const char* name : {"a", "b", "c"})
        c->SelectItem(Child(tree, item, name));
    // Ctrl has to be released again, or the single selection further down would add to the three
    // instead of replacing them.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_STREQ(tree.m_strCurrentPath, "3 Folders are selected.");
    EXPECT_EQ(tree.m_listSelected.GetCount(), 3);
    // With several folders selected there is no single parent to answer, even though these three
    // share one.
    EXPECT_EQ(tree.GetParentItem(), nullptr);
    for (const char* name : {"a", "b", "c"})
        EXPECT_NE(c->GetItemState(Child(tree, item, name), TVIS_SELECTED) & TVIS_SELECTED, 0u) << name;
    // Without Ctrl one folder is selected and is the current path.
    c->SelectItem(Child(tree, item, "a"));
    EXPECT_EQ(tree.m_listSelected.GetCount(), 1);
    EXPECT_EQ(tree.m_strCurrentPath, LowerText(folder.File("a")).c_str());
    EXPECT_EQ(tree.GetParentItem(), item);
}

TEST_F(FileTreeTest, HundredVisitsKeepNinetyNineEntries)
{
    LocalFolder folder;
    // Counting from 1000 gives every name the same length, so the sorted order in the tree is the
    // order of the numbers.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(folder.MakeFolder("f" + std::to_string(1000 + i)));
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM item = Expanded(tree, folder.Path());
    ASSERT_NE(item, nullptr);
    // Opening the parent already counted as a visit. Emptying the list and setting the position to
    // -1 lets the hundred visits below start from nothing.
    tree.m_arrHistory.RemoveAll();
    tree.m_nHistoryPos = -1;
    CTreeCtrl* c = tree.GetTreeCtrl();
    std::vector<HTREEITEM> visited;
    for (HTREEITEM i = c->GetChildItem(item); i != nullptr; i = c->GetNextSiblingItem(i)) {
        c->SelectItem(i);
        visited.push_back(i);
    }
    ASSERT_EQ(visited.size(), 100u);
    EXPECT_EQ(tree.m_arrHistory.GetSize(), 99);
    EXPECT_EQ(tree.m_nHistoryPos, 98);
    // One hundred visits leave 99 entries: the oldest is dropped, so entry 0 is visited[1] and
    // entry 98 is visited[99]. One step back from there is visited[98].
    EXPECT_EQ(tree.m_arrHistory[0], visited[1]);
    EXPECT_TRUE(tree.CanGoBack());
    EXPECT_FALSE(tree.CanGoForward());
    EXPECT_TRUE(tree.GoBack());
    EXPECT_EQ(c->GetSelectedItem(), visited[98]);
    EXPECT_TRUE(tree.CanGoForward());
    // A new visit after a step back drops the forward entry.
    c->SelectItem(visited[10]);
    EXPECT_FALSE(tree.CanGoForward());
    // Back at position 97 the entry behind it is dropped, which leaves 98, and the new visit makes
    // it 99 again.
    EXPECT_EQ(tree.m_arrHistory.GetSize(), 99);
}

TEST_F(FileTreeTest, BackAndForwardPassOverAFolderThatWasDeleted)
{
    LocalFolder folder;
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(folder.MakeFolder(name));
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM item = Expanded(tree, folder.Path());
    ASSERT_NE(item, nullptr);
    CTreeCtrl* c = tree.GetTreeCtrl();
    for (const char* name : {"a", "b", "c"})
        c->SelectItem(Child(tree, item, name));
    // Measured and not assumed, because opening the parent has added an entry of its own.
    const INT_PTR before = tree.m_arrHistory.GetSize();
    ASSERT_TRUE(RemoveDirectoryA(folder.File("b").c_str()));
    tree.StopDriveWatch(TRUE);  // the refresh below is the test's own
    EXPECT_TRUE(tree.UpdateFolderInformation(item));
    EXPECT_EQ(Child(tree, item, "b"), nullptr);
    // Removing the item takes its visit out of the history too. An entry left behind would hold a
    // handle to an item that no longer exists.
    EXPECT_EQ(tree.m_arrHistory.GetSize(), before - 1);
    // The visits were a, b, c; with b gone, one step back from c lands on a and one step forward
    // on c again.
    ASSERT_TRUE(tree.GoBack());
    EXPECT_EQ(c->GetSelectedItem(), Child(tree, item, "a"));
    EXPECT_EQ(tree.m_strCurrentPath, LowerText(folder.File("a")).c_str());
    ASSERT_TRUE(tree.GoForward());
    EXPECT_EQ(c->GetSelectedItem(), Child(tree, item, "c"));
    EXPECT_FALSE(tree.GoForward());
    // A whole rebuild forgets every entry.
    tree.RebuildTree("");
    EXPECT_EQ(tree.m_arrHistory.GetSize(), 0);
    EXPECT_FALSE(tree.GoBack());
    EXPECT_FALSE(tree.GoForward());
}

TEST_F(FileTreeTest, SelectItemByIDList)
{
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    LPITEMIDLIST list = OvkNParseDisplayName(nullptr, "C:\\windows\\system32", nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(tree.SelectItemByIDList(list, TRUE));
    EXPECT_STREQ(tree.GetFullPath(tree.GetTreeCtrl()->GetSelectedItem()), "c:\\windows\\system32");
    CoTaskMemFree(list);
    // A file is no folder; the empty list is the Desktop.
    list = OvkNParseDisplayName(nullptr, "C:\\windows\\win.ini", nullptr, nullptr, nullptr);
    // Skipped when no list could be made for the file, for instance because it is not there.
    if (list != nullptr) {
        EXPECT_FALSE(tree.SelectItemByIDList(list, TRUE));
        CoTaskMemFree(list);
    }
    // A size of zero is the terminator of an item list, so this lone zeroed entry is a complete
    // list with nothing in it.
    SHITEMID empty = {};
    EXPECT_TRUE(tree.SelectItemByIDList(reinterpret_cast<LPCITEMIDLIST>(&empty), TRUE));
    EXPECT_EQ(tree.GetTreeCtrl()->GetSelectedItem(), tree.m_hRoot);
    EXPECT_FALSE(tree.SelectItemByIDList(nullptr, TRUE));
}

// ---- rename ----

class RenameTest : public FileTreeTest {
protected:
    // Edits the item's label: TVM_EDITLABEL, the text typed into the edit,
    // then Enter.
    void Rename(SpyTree& tree, HTREEITEM item, const char* text)
    {
        HWND edit = tree.GetTreeCtrl()->EditLabel(item);
        // A failure here ends only this helper; the test that called it goes on.
        ASSERT_NE(edit, nullptr);
        // Selects the whole old label, so the first character typed replaces it.
        SendMessageA(edit, EM_SETSEL, 0, -1);
        // The cast keeps bytes above 0x7F from being sign-extended into the message parameter.
        for (const char* p = text; *p != 0; ++p)
            SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*p), 0);
        SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        SendMessageA(edit, WM_CHAR, VK_RETURN, 0);
        Pump(50);
        EXPECT_FALSE(tree.m_bEditing);
    }
};

TEST_F(RenameTest, RenamesTheFolderOnDiskAndCarriesItsCacheEntries)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("before"));
    ASSERT_TRUE(folder.MakeFolder("other"));
    const std::string picture = folder.File("before\\p.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(picture, std::vector<uint8_t>{1, 2, 3, 4}));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("thumb.jpg"), std::vector<uint8_t>{5, 6, 7}));
    // The cache is placed inside the test's own folder, apart from any other cache.
    OvkNThumbnailCache::Start(folder.File("cache").c_str(), 100, nullptr, nullptr);
    std::string entry;
    // Stores a thumbnail under the picture's old path; 0 stands for success here and in the lookup
    // further down.
    ASSERT_EQ(OvkNThumbnailCache::StoreFile(&entry, picture.c_str(), 1, folder.File("thumb.jpg").c_str(), true), 0);

    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM item = Expanded(tree, folder.Path());
    ASSERT_NE(item, nullptr);
    // Another folder is selected first, because renaming the selected one is reported differently,
    // as the second half shows.
    tree.GetTreeCtrl()->SelectItem(Child(tree, item, "other"));
    HTREEITEM before = Child(tree, item, "before");
    ASSERT_NE(before, nullptr);
    // Opening the folder may have logged codes; only those of the rename are to be compared.
    parentLog.codes.clear();
    Rename(tree, before, "after");
    EXPECT_TRUE(corvane_test::PathExists(folder.File("after")));
    EXPECT_FALSE(corvane_test::PathExists(folder.File("before")));
    EXPECT_STREQ(tree.GetTreeCtrl()->GetItemText(before), "after");
    EXPECT_STREQ(tree.GetFullPath(before), LowerText(folder.File("after")).c_str());
    EXPECT_EQ(tree.renamedTo, LowerText(folder.File("after")));
    std::string hit;
    // Found under the new path although it was stored under the old one, so the entry followed the
    // folder.
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, folder.File("after\\p.jpg").c_str(), -1, false, false), 0);
    // 38 (6) and 61, 58 before the rename, then 7 (2) posted for an item
    // that is not the selected one, 39 (6) at the end.
    EXPECT_EQ(parentLog.DataOf(38), (std::vector<LPARAM>{6}));
    EXPECT_EQ(parentLog.DataOf(61), (std::vector<LPARAM>{2}));
    EXPECT_EQ(parentLog.Count(58), 1);
    EXPECT_EQ(parentLog.DataOf(39), (std::vector<LPARAM>{6}));
    EXPECT_TRUE(PumpUntil([&] { return parentLog.Count(7) > 0; }, 2000));
    EXPECT_EQ(parentLog.DataOf(7), (std::vector<LPARAM>{2}));
    EXPECT_EQ(parentLog.Count(62), 0);

    // Renaming the selected item makes the new path current instead.
    tree.GetTreeCtrl()->SelectItem(before);
    parentLog.codes.clear();
    Rename(tree, before, "again");
    EXPECT_TRUE(corvane_test::PathExists(folder.File("again")));
    EXPECT_EQ(tree.m_strCurrentPath, LowerText(folder.File("again")).c_str());
    // The 7 would be posted, so the queue is pumped before its absence means anything.
    Pump(100);
    EXPECT_EQ(parentLog.Count(7), 0);
}

TEST_F(RenameTest, RefusedNameSendsSixtyTwoAndKeepsTheItem)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("keep"));
    ASSERT_TRUE(folder.MakeFolder("taken"));
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM item = Expanded(tree, folder.Path());
    ASSERT_NE(item, nullptr);
    const HTREEITEM keep = Child(tree, item, "keep");
    ASSERT_NE(keep, nullptr);
    parentLog.codes.clear();
    corvane_test::DialogAnswerer answer(IDOK);  // any prompt of the shell
    Rename(tree, keep, "taken");
    EXPECT_EQ(parentLog.DataOf(62), (std::vector<LPARAM>{2}));
    // The edit had shown the new text; after the refusal the item has its old label again.
    EXPECT_STREQ(tree.GetTreeCtrl()->GetItemText(keep), "keep");
    EXPECT_TRUE(corvane_test::PathExists(folder.File("keep")));
    EXPECT_EQ(parentLog.Count(39), 1);
    // A cancelled edit changes nothing and still ends the pause.
    parentLog.codes.clear();
    HWND edit = tree.GetTreeCtrl()->EditLabel(keep);
    ASSERT_NE(edit, nullptr);
    SendMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    Pump(50);
    // No rename was attempted, so its announcement is missing as well.
    EXPECT_EQ(parentLog.Count(61), 0);
    EXPECT_EQ(parentLog.Count(39), 1);
    EXPECT_EQ(tree.m_nUpdateLock, 0);
}

TEST_F(RenameTest, ShortcutKeepsItsExtension)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("target"));
    ASSERT_TRUE(folder.MakeFolder("box"));
    ASSERT_TRUE(MakeShortcut(folder.File("target"), folder.File("box\\link.lnk")));
    SpyTree tree;
    tree.m_bListFiles = TRUE;
    tree.listLinks = true;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM box = Expanded(tree, folder.File("box"));
    ASSERT_NE(box, nullptr);
    const HTREEITEM link = tree.GetTreeCtrl()->GetChildItem(box);
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(tree_test::LowerText(tree.GetFullPath(link).GetString()), LowerText(folder.File("box\\link.lnk")));
    Rename(tree, link, "renamed");
    // The label was typed without an extension, yet the path ends in ".lnk". Without it the file
    // would no longer be a shortcut to the shell.
    EXPECT_EQ(tree.renamedTo, LowerText(folder.File("box\\renamed.lnk")));
    EXPECT_TRUE(corvane_test::PathExists(folder.File("box\\renamed.lnk")));
}

// ---- drops, the cut mark and the context menu ----

struct MenuSeen {
    // Filled in menu order together with ids, so the same index names the same entry in both.
    std::vector<std::string> texts;
    // GetMenuItemID answers 0 for a separator and UINT(-1) for an entry that opens a submenu, so
    // ids need not be unique.
    std::vector<UINT> ids;
    // The same value GetMenuDefaultItem returns when a menu has no default entry.
    UINT defaultId = UINT(-1);
    // Tells a menu that never opened from one that opened and had no entries.
    bool seen = false;
};
MenuSeen g_menu;
// The key that closes the menu: Escape to cancel, or the mnemonic letter of the entry to choose.
WPARAM g_menuKey = VK_ESCAPE;

// A thread timer's callback, run by the menu's own message loop while the code that opened the
// menu is still waiting. Until a menu window exists it returns and is called again at the next
// tick.
void CALLBACK ReadMenuAndAnswer(HWND, UINT, UINT_PTR id, DWORD)
{
    // "#32768" is the window class the system uses for menus.
    HWND menuWindow = FindWindowA("#32768", nullptr);
    if (menuWindow == nullptr)
        return;
    // Stops the timer once a menu is found, so it is read and answered a single time. The tests
    // stop it too, for the case that no menu came.
    KillTimer(nullptr, id);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
    g_menu.seen = true;
    for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
        char text[256] = {};
        // Read by position, because separators and entries with the same id could not be told
        // apart by id.
        GetMenuStringA(menu, UINT(i), text, sizeof(text), MF_BYPOSITION);
        g_menu.texts.push_back(text);
        g_menu.ids.push_back(GetMenuItemID(menu, i));
    }
    // FALSE asks for the identifier of the default entry and not for its position.
    if (menu != nullptr)
        g_menu.defaultId = GetMenuDefaultItem(menu, FALSE, 0);
    PostMessageA(menuWindow, WM_KEYDOWN, g_menuKey, 0);
    // A mnemonic is matched against the typed character, so a letter has to come as WM_CHAR too;
    // Escape works from the key press alone.
    if (g_menuKey != VK_ESCAPE)
        PostMessageA(menuWindow, WM_CHAR, g_menuKey, 0);
}

TEST_F(FileTreeTest, RightDropMenuCancelRecordsNothingAndMoveRunsAtCodeFiftySeven)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("into"));
    const std::string file = folder.File("photo.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, std::vector<uint8_t>{1, 2, 3}));
    SpyTree tree;
    tree.m_bOfferUpdateCopy = TRUE;
    tree.m_bVirtualDrop = TRUE;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM item = Expanded(tree, folder.Path());
    const HTREEITEM into = Child(tree, item, "into");
    ASSERT_NE(into, nullptr);
    tree.GetTreeCtrl()->EnsureVisible(into);
    RECT rect = {};
    tree.GetTreeCtrl()->GetItemRect(into, &rect, TRUE);
    const CPoint point((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    CStringArray files;
    files.Add(file.c_str());
    const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

    g_menu = MenuSeen();
    g_menuKey = VK_ESCAPE;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadMenuAndAnswer);
    // Returns only after the menu is closed. It answers 0 for a cancelled and for an accepted drop
    // alike, so the tree's members tell the two apart.
    EXPECT_EQ(tree._DropFiles(DROPEFFECT_COPY, all, point, &files, nullptr, MK_RBUTTON), 0u);
    KillTimer(nullptr, timer);
    ASSERT_TRUE(g_menu.seen);
    ASSERT_EQ(g_menu.ids.size(), 6u);
    // The ids 2, 1 and 4 equal the OLE effects for move, copy and link, in line with the "M"
    // chosen below ending up as DROPEFFECT_MOVE.
    EXPECT_EQ(g_menu.ids, (std::vector<UINT>{2, 1, 256, 4, 0, 0}));
    EXPECT_EQ(g_menu.texts[0], "\x82\xb1\x82\xb1\x82\xc9\x88\xda\x93\xae(&M)");
    EXPECT_EQ(g_menu.texts[5], "\xb7\xac\xdd\xbe\xd9");
    // Equals DROPEFFECT_COPY, the effect passed in as the default.
    EXPECT_EQ(g_menu.defaultId, 1u);
    EXPECT_FALSE(tree.m_bDropPending);
    EXPECT_EQ(tree.m_arrDropFiles.GetSize(), 0);
    Pump(100);
    EXPECT_EQ(parentLog.Count(54), 0);

    g_menu = MenuSeen();
    g_menuKey = 'M';
    timer = SetTimer(nullptr, 0, 50, ReadMenuAndAnswer);
    EXPECT_EQ(tree._DropFiles(DROPEFFECT_COPY, all, point, &files, nullptr, MK_RBUTTON), 0u);
    KillTimer(nullptr, timer);
    ASSERT_TRUE(g_menu.seen);
    // The drop is only noted down at this point; the files are moved later, when messages are
    // pumped.
    EXPECT_TRUE(tree.m_bDropPending);
    EXPECT_EQ(tree.m_dwDropEffect, DWORD(DROPEFFECT_MOVE));
    EXPECT_EQ(tree_test::LowerText(tree.m_strDropTarget.GetString()), LowerText(folder.File("into")));
    {
        corvane_test::DialogAnswerer answer(IDYES);
        // Code 54 comes twice for one operation, first with 0 and then with 1. Waiting for the
        // second makes sure the disk is looked at only afterwards.
        EXPECT_TRUE(PumpUntil([&] { return parentLog.DataOf(54).size() == 2; }, 8000));
    }
    EXPECT_EQ(parentLog.DataOf(54), (std::vector<LPARAM>{0, 1}));
    EXPECT_TRUE(corvane_test::PathExists(folder.File("into\\photo.jpg")));
    EXPECT_FALSE(corvane_test::PathExists(file));
    EXPECT_FALSE(tree.m_bDropPending);

    // Without the right button the default effect copies.
    tree.GetTreeCtrl()->EnsureVisible(into);
    // Measured again, because the tree may have changed or scrolled since the move.
    tree.GetTreeCtrl()->GetItemRect(into, &rect, TRUE);
    const CPoint again((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    const std::string second = folder.File("second.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(second, std::vector<uint8_t>{4}));
    files.RemoveAll();
    files.Add(second.c_str());
    EXPECT_EQ(tree._DropFiles(DROPEFFECT_COPY, all, again, &files, nullptr, MK_LBUTTON), 0u);
    EXPECT_EQ(tree_test::LowerText(tree.m_strDropTarget.GetString()), LowerText(folder.File("into")));
    EXPECT_EQ(tree.m_dwDropEffect, DWORD(DROPEFFECT_COPY));
    {
        corvane_test::DialogAnswerer answer(IDYES);
        // The log was not cleared, so the two codes of the move are still in it and the copy
        // brings the total to four.
        EXPECT_TRUE(PumpUntil([&] { return parentLog.DataOf(54).size() == 4; }, 8000));
    }
    EXPECT_TRUE(corvane_test::PathExists(folder.File("into\\second.jpg")));
    EXPECT_TRUE(corvane_test::PathExists(second));
}

TEST_F(FileTreeTest, ContextMenuHasNoLinkAndRenameFollowsDelete)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("menu"));
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM item = Expanded(tree, folder.Path());
    const HTREEITEM menu = Child(tree, item, "menu");
    ASSERT_NE(menu, nullptr);
    tree.GetTreeCtrl()->SelectItem(menu);
    RECT rect = {};
    tree.GetTreeCtrl()->GetItemRect(menu, &rect, TRUE);
    POINT at = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(tree.GetTreeCtrl()->m_hWnd, &at);
    // The notification passed below carries no position, so the cursor is put on the item the menu
    // is meant for.
    SetCursorPos(at.x, at.y);
    g_menu = MenuSeen();
    g_menuKey = VK_ESCAPE;
    parentLog.codes.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadMenuAndAnswer);
    NMHDR header = {tree.GetTreeCtrl()->m_hWnd, kOvkNTreeCtrlId, UINT(NM_RCLICK)};
    // Starts at 1 so that the 0 checked below must have been written by the handler.
    LRESULT result = 1;
    tree.OnContextMenu(&header, &result);
    KillTimer(nullptr, timer);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(g_menu.seen);
    const char kRename[] = "\x96\xbc\x91O\x82\xcc\x95\xcf\x8dX(&M)";
    const char kRefresh[] = "\x8d\xc5\x90V\x82\xcc\x8f\xee\x95\xf1\x82\xc9\x8dX\x90V(&U)";
    int rename = -1;
    for (size_t i = 0; i < g_menu.texts.size(); ++i) {
        if (g_menu.texts[i] == kRename)
            rename = int(i);
        EXPECT_EQ(LowerText(g_menu.texts[i]).find("link"), std::string::npos) << g_menu.texts[i];
        EXPECT_EQ(LowerText(g_menu.texts[i]).find("shortcut"), std::string::npos) << g_menu.texts[i];
    }
    // Greater than 0, not merely found, because the entry just above it is read next.
    ASSERT_GT(rename, 0);
    EXPECT_NE(LowerText(g_menu.texts[size_t(rename - 1)]).find("delete"), std::string::npos);
    EXPECT_EQ(g_menu.ids[size_t(rename)], kOvkNTreeMenuFirstId);
    EXPECT_EQ(g_menu.texts.back(), kRefresh);
    EXPECT_EQ(g_menu.ids.back(), kOvkNTreeMenuFirstId + 1);
    // One pause around the menu, begun and ended, so changes on disk do not rebuild items while it
    // is open.
    EXPECT_EQ(parentLog.Count(18), 1);
    EXPECT_EQ(parentLog.Count(19), 1);
    EXPECT_TRUE(PumpUntil([&] { return owner.Count(10) == 1; }, 2000));
    EXPECT_EQ(owner.DataOf(10)[0], reinterpret_cast<LPARAM>(tree.m_hWnd));
}

TEST_F(FileTreeTest, CutMarksAFolderAndANewClipboardContentUnmarksIt)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("cutme"));
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM item = Expanded(tree, folder.Path());
    const HTREEITEM cut = Child(tree, item, "cutme");
    ASSERT_NE(cut, nullptr);
    tree.GetTreeCtrl()->SelectItem(cut);
    tree.InvokeVerb("cut");
    if (!tree.m_bClipboardViewer) {
        // Wine's shell may not offer the verb; mark by hand to test the rest.
        tree.MarkCut(TRUE, cut);
    }
    EXPECT_EQ(tree.m_hCutItem, cut);
    EXPECT_NE(tree.GetTreeCtrl()->GetItemState(cut, TVIS_CUT) & TVIS_CUT, 0u);
    EXPECT_TRUE(tree.m_bClipboardViewer);
    ASSERT_TRUE(OpenClipboard(parent));
    EmptyClipboard();
    // The clipboard needs movable memory, and once SetClipboardData has succeeded the system owns
    // the block, so it is not freed here. Six bytes are the five letters and the ending zero.
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
    memcpy(GlobalLock(text), "hello", 6);
    GlobalUnlock(text);
    SetClipboardData(CF_TEXT, text);
    CloseClipboard();
    // The change reaches the tree as a window message, so it is seen only while messages are
    // pumped.
    EXPECT_TRUE(PumpUntil([&] { return tree.m_hCutItem == nullptr; }, 3000));
    EXPECT_EQ(tree.GetTreeCtrl()->GetItemState(cut, TVIS_CUT) & TVIS_CUT, 0u);
    EXPECT_FALSE(tree.m_bClipboardViewer);
    // Cutting again shows the state again; "copy" unmarks.
    tree.InvokeVerb("cut");
    // Depends on the shell offering the verb; where it does not, this part is passed over.
    if (tree.m_hCutItem == cut) {
        EXPECT_NE(tree.GetTreeCtrl()->GetItemState(cut, TVIS_CUT) & TVIS_CUT, 0u);
        tree.InvokeVerb("copy");
        EXPECT_EQ(tree.m_hCutItem, nullptr);
        EXPECT_EQ(tree.GetTreeCtrl()->GetItemState(cut, TVIS_CUT) & TVIS_CUT, 0u);
    }
    // Called without an item and whether or not anything is still marked; in both cases the tree
    // has to have left the clipboard chain.
    tree.MarkCut(FALSE);
    EXPECT_FALSE(tree.m_bClipboardViewer);
}

TEST_F(FileTreeTest, DragOfTheRootDoesNothingAndDropEffectsFollowPaths)
{
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    NMTREEVIEWA view = {};
    view.hdr.code = TVN_BEGINDRAGA;
    view.itemNew.hItem = tree.m_hRoot;
    LRESULT result = 1;
    tree.OnBeginDrag(&view.hdr, &result);
    EXPECT_EQ(result, 0);
    // No 38 was sent, so the drag pause was never begun for the root.
    EXPECT_EQ(parentLog.Count(38), 0);
    const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // An item that stands for a real folder passes on what the source allows: the Desktop and a
    // drive keep all three effects. My Computer gets none, and with nothing allowed the answer is
    // 0 even for a drive.
    EXPECT_EQ(tree.GetDropEffect(tree.m_hRoot, all), all);
    EXPECT_EQ(tree.GetDropEffect(tree.m_hMyComputer, all), 0u);
    EXPECT_EQ(tree.GetDropEffect(Drive(tree, 'c'), all), all);
    EXPECT_EQ(tree.GetDropEffect(Drive(tree, 'c'), 0), 0u);
}

// ---- bad input ----

TEST_F(FileTreeTest, VanishedExpandedFolderAndShiftJisNamesAreResynchronised)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("outer"));
    ASSERT_TRUE(CreateDirectoryA(folder.File("outer\\inner").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder.File("outer\\inner\\deep").c_str(), nullptr));
    // "表" ends in the byte 0x5C.
    const std::string sjis = "\x95\x5c\x8e\xa6";
    // Whether a name in these bytes can be created depends on the system's code page, so the
    // result is kept and the checks on it are made only if it worked.
    const bool made = folder.MakeFolder(sjis);
    SpyTree tree;
    ASSERT_TRUE(Make(tree));
    // The removal is to be handled by the explicit call below and not by a notice that arrives
    // earlier.
    tree.StopDriveWatch(TRUE);
    HTREEITEM deep = Expanded(tree, folder.File("outer\\inner\\deep"));
    ASSERT_NE(deep, nullptr);
    const HTREEITEM top = Open(tree, folder.Path());
    // Opening the parent had moved the selection there. Putting it back on the deepest folder
    // means that the selected item itself vanishes with its two parents.
    tree.GetTreeCtrl()->SelectItem(deep);
    tree_test::LocalFolder::RemoveTree(folder.File("outer"));
    // Refreshes only the surviving parent. Everything below "outer" was open in the tree and has
    // to go with it, including the items the selection list points to.
    EXPECT_TRUE(tree.UpdateFolderInformation(top));
    EXPECT_EQ(Child(tree, top, "outer"), nullptr);
    // The selection moved to a live item.
    for (POSITION pos = tree.m_listSelected.GetHeadPosition(); pos != nullptr;) {
        // Each entry left in the list must still answer a path, and that path must lie outside the
        // removed folder.
        const HTREEITEM live = static_cast<HTREEITEM>(tree.m_listSelected.GetNext(pos));
        EXPECT_EQ(tree_test::LowerText(tree.GetFullPath(live).GetString()).find(LowerText(folder.File("outer"))),
                  std::string::npos);
    }
    if (made) {
        const HTREEITEM jp = Child(tree, top, sjis);
        ASSERT_NE(jp, nullptr);
        EXPECT_EQ(tree_test::LowerText(tree.GetFullPath(jp).GetString()), LowerText(folder.File(sjis)));
        EXPECT_TRUE(tree.SelectFolder(folder.File(sjis).c_str(), TRUE));
        EXPECT_EQ(tree.GetTreeCtrl()->GetSelectedItem(), jp);
    }
    // An unreadable drive root and a missing folder leave things as they are.
    EXPECT_FALSE(tree.SelectFolder("q:\\nothing", TRUE));
    // An empty path names no item; it is not taken for the root or the current directory.
    EXPECT_EQ(tree.GetSpecifiedFolderItem("", nullptr, nullptr), nullptr);
}

}  // namespace ovkn_file_tree2_test
}  // namespace
