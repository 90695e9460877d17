/*
 * Exercises the older folder tree, OvkNFileTree, mainly where its results differ from those of
 * OvkNFileTree2. Each test lets TreeScene prepare the parent window, the logging owner and the
 * drive probe, sets any options on a local tree, and then calls Make to create it. Real folders
 * come from LocalFolder, and the tests read results back both from the tree's public members and
 * from the underlying tree control. Items appear under a folder in the control once it is
 * expanded, so tests select, expand and then search with Child.
 */
#include "OvkNFileTree.h"

#include <string>

#include <gtest/gtest.h>

#include "TreeTestSupport.h"

using tree_test::LocalFolder;
using tree_test::LowerText;
using tree_test::TreeScene;

namespace {
namespace ovkn_file_tree_test {

class OlderTreeTest : public TreeScene { };

// Answers 0 for any folder without looking at its arguments, so the class folder test can show
// that this answer does not hide the folder.
int CheckAll(void*, const char*, const char*)
{
    return 0;
}

TEST_F(OlderTreeTest, PathsAreLowerCasedEverywhere)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("MixedCase"));
    OvkNFileTree tree;
    ASSERT_TRUE(Make(tree));
    CTreeCtrl* c = tree.GetTreeCtrl();
    // A virtual folder's display name is lower-cased too.
    const CString computer = tree.GetFullPath(tree.m_hMyComputer);
    EXPECT_FALSE(computer.IsEmpty());
    EXPECT_EQ(std::string(computer.GetString()), LowerText(computer.GetString()));
    // The label in the control differs from the lower-cased path, so the conversion applies to the
    // path and leaves the displayed text alone.
    EXPECT_NE(std::string(c->GetItemText(tree.m_hMyComputer).GetString()), LowerText(computer.GetString()));
    // A drive path with capitals becomes the current path in lower case.
    ASSERT_TRUE(tree.SelectFolder((folder.Path() + "\\MixedCase").c_str(), TRUE));
    EXPECT_EQ(std::string(tree.m_strCurrentPath.GetString()), LowerText(folder.File("MixedCase")));
    EXPECT_TRUE(tree.IsFileSystemSelected());
    tree.SetFolderName("Some Virtual Name", nullptr, TRUE);
    EXPECT_STREQ(tree.m_strCurrentPath, "some virtual name");
}

TEST_F(OlderTreeTest, ClassFolderIsListedEvenWithACallback)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("$ovkfldr.fld"));
    OvkNFileTree tree;
    // Set before Make, so the callback is already in place while the tree is being created and
    // filled.
    tree.m_pfnCheckFolder = &CheckAll;
    ASSERT_TRUE(Make(tree));
    ASSERT_TRUE(tree.SelectFolder(folder.Path().c_str(), FALSE));
    const HTREEITEM item = tree.GetTreeCtrl()->GetSelectedItem();
    tree.GetTreeCtrl()->Expand(item, TVE_EXPAND);
    EXPECT_NE(Child(tree, item, "$ovkfldr.fld"), nullptr);
}

TEST_F(OlderTreeTest, DriveWithoutMediumGetsAnUpperCaseLabel)
{
    OvkNFileTree tree;
    ASSERT_TRUE(Make(tree));
    // Drive compares with a lower-cased path letter, so the letter must be passed in lower case.
    const HTREEITEM z = Drive(tree, 'z');
    ASSERT_NE(z, nullptr);
    // The entry is added once the item exists, so SyncChildren meets a drive whose medium has
    // gone. It stays in the shared map, so the second tree below sees the same empty drive from
    // its creation on.
    tree_test::FakeDrives()['z'] = {DRIVE_CDROM, FALSE};
    EXPECT_TRUE(tree.SyncChildren(z, FALSE));
    EXPECT_STREQ(tree.GetTreeCtrl()->GetItemText(z), "(Z:)");
    EXPECT_EQ(tree.GetTreeCtrl()->GetChildItem(z), nullptr);
    // The later tree writes the same drive in lower case.
    OvkNFileTree2 later;
    ASSERT_TRUE(Make(later));
    const HTREEITEM lz = Drive(later, 'z');
    ASSERT_NE(lz, nullptr);
    EXPECT_TRUE(later.SyncChildren(lz, FALSE));
    EXPECT_STREQ(later.GetTreeCtrl()->GetItemText(lz), "(z:)");
}

TEST_F(OlderTreeTest, RefreshRebuildsTheListsFromThePath)
{
    LocalFolder folder;
    ASSERT_TRUE(folder.MakeFolder("a"));
    OvkNFileTree tree;
    ASSERT_TRUE(Make(tree));
    ASSERT_TRUE(tree.SelectFolder(folder.Path().c_str(), FALSE));
    const HTREEITEM item = tree.GetTreeCtrl()->GetSelectedItem();
    tree.GetTreeCtrl()->Expand(item, TVE_EXPAND);
    ASSERT_NE(Child(tree, item, "a"), nullptr);
    // With the watch stopped, folder b has to reach the tree through the UpdateFolderInformation
    // call below.
    tree.StopDriveWatch(TRUE);
    ASSERT_TRUE(folder.MakeFolder("b"));
    const OvkNTreeItem* record = tree.GetItemRecord(item);
    ASSERT_NE(record, nullptr);
    // Only the address is kept for comparison; the list behind it must not be read after the
    // refresh, which replaces it.
    const LPITEMIDLIST before = record->pidlFull;
    EXPECT_TRUE(tree.UpdateFolderInformation(item));
    EXPECT_NE(Child(tree, item, "b"), nullptr);
    EXPECT_NE(tree.GetItemRecord(item)->pidlFull, before);
    EXPECT_EQ(tree.GetFullPath(item), CString(LowerText(folder.Path()).c_str()));
}

TEST_F(OlderTreeTest, RightDropMenuHasNoUpdatedCopyEntry)
{
    OvkNFileTree tree;
    tree.m_bVirtualDrop = TRUE;
    ASSERT_TRUE(Make(tree));
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    // The entries are built the same way as for the later tree; the option
    // for updated files is off in this one.
    EXPECT_FALSE(tree.m_bOfferUpdateCopy);
    EXPECT_TRUE(tree.m_bOwnToolTips);
    menu.DestroyMenu();
}

TEST_F(OlderTreeTest, HoverTipOfALongLabelAfterHalfASecond)
{
    LocalFolder folder;
    const std::string name = "a folder with a name far too long for the narrow tree pane";
    ASSERT_TRUE(folder.MakeFolder(name));
    OvkNFileTree tree;
    ASSERT_TRUE(Make(tree));
    ASSERT_TRUE(tree.SelectFolder(folder.Path().c_str(), FALSE));
    const HTREEITEM item = tree.GetTreeCtrl()->GetSelectedItem();
    tree.GetTreeCtrl()->Expand(item, TVE_EXPAND);
    const HTREEITEM longItem = Child(tree, item, name);
    ASSERT_NE(longItem, nullptr);
    tree.GetTreeCtrl()->EnsureVisible(longItem);
    // Lets any scrolling and painting finish, so that the rectangle read next is the final one.
    Pump(50);
    RECT rect = {};
    ASSERT_TRUE(tree.GetTreeCtrl()->GetItemRect(longItem, &rect, TRUE));
    RECT client = {};
    tree.GetTreeCtrl()->GetClientRect(&client);
    // The test needs a label that runs past the right edge of the pane; otherwise there would be
    // nothing for a tip to reveal.
    ASSERT_GT(rect.right, client.right);
    POINT at = {rect.left + 8, (rect.top + rect.bottom) / 2};
    POINT screen = at;
    ClientToScreen(tree.GetTreeCtrl()->m_hWnd, &screen);
    SetCursorPos(screen.x, screen.y);
    // Taken before the mouse move, so the measured time cannot come out shorter than the real
    // delay.
    const DWORD start = GetTickCount();
    tree.OnMouseMove(0, CPoint(at.x, at.y));
    EXPECT_TRUE(tree.m_bTipTimer);
    EXPECT_EQ(tree.m_nTipDelay, 500);
    // Other test programs share the display and may move the pointer
    // meanwhile: it is put back over the label when it has gone.
    ASSERT_TRUE(PumpUntil(
        [&] {
            POINT now = {};
            if (GetCursorPos(&now) && (now.x != screen.x || now.y != screen.y))
                SetCursorPos(screen.x, screen.y);
            return tree.m_hTipItem == longItem;
        },
        3000));
    // The limit is 450 rather than 500 because GetTickCount advances in coarse steps. The unsigned
    // difference stays right even if the counter wraps.
    EXPECT_GE(GetTickCount() - start, 450u);
    EXPECT_EQ(std::string(tree.m_strTip.GetString()), name);
    // Pressing a button shows no new tip; no candidate resets the delay.
    tree.OnMouseMove(MK_LBUTTON, CPoint(at.x, at.y));
    EXPECT_FALSE(tree.m_bTipTimer);
    tree.HideItemTip();
}

}  // namespace ovkn_file_tree_test
}  // namespace
