// Commands of the grid: rotation, deletion (permanent with Shift, else to
// the trash), renaming in place, the grid's own menu items and a context
// menu closed from a timer; and a screenshot of a grid of pictures.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "OvkNShellItem.h"

namespace {
namespace ovkn_thumb_commands_test {

using grid_test::AddRecord;
using grid_test::LocalFolder;
using grid_test::Names;
using grid_test::Scene;

// What the grid is told about the Shift key. The high bit means pressed, as with GetKeyState.
SHORT g_shift = 0;
SHORT FakeKeys(int key)
{
    // Keys other than Shift count as up, so the real keyboard cannot change a test's outcome.
    return key == VK_SHIFT ? g_shift : 0;
}

// Fixture for the grid's commands: shared services, OLE for the shell calls, and a key state that
// the tests control through g_shift. The two hooks set on the grid class are static, so TearDown
// puts them back before the next test can meet them.
class GridCommands : public catalogue_test::ServicesFixture {
protected:
    grid_test::DefaultAccesses accesses;
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        OvkNThumbnailWnd2::SetKeyStateProc(&FakeKeys);
        // Shift starts as released even if the test before ended with it pressed.
        g_shift = 0;
    }
    void TearDown() override
    {
        OvkNThumbnailWnd2::SetKeyStateProc(nullptr);
        OvkNThumbnailWnd2::SetMenuAnswer(-1);
        OleUninitialize();
        ServicesFixture::TearDown();
    }
};

bool Exists(const std::string& path)
{
    // True for folders as well as files, and false also when the attributes cannot be read.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST_F(GridCommands, RotationWrapsAndTurnsTheThumbnail)
{
    Scene s(860, 600);
    struct Case {
        int from, to;
    };
    // Each item turns by 90 degrees from its own angle and wraps at 360: 270 + 90 = 360 gives 0,
    // and 300 + 90 = 390 gives 30. The last case shows that angles off the quarter turns are kept
    // and not rounded.
    const Case cases[] = {{0, 90}, {90, 180}, {270, 0}, {300, 30}};
    for (const Case& c : cases) {
        // The thumbnail is 40 wide and 30 high, unequal sides, so that a turn shows in its size.
        OvkNFileData* r = AddRecord(s.grid, "r" + std::to_string(c.from) + ".jpg", fx.section, 0x223344, 40, 30);
        r->m_nRotation = c.from;
    }
    s.Layout();
    s.grid.SelectAll();
    s.log.Clear();
    s.grid.RotateSelected();
    for (size_t i = 0; i < 4; ++i) {
        const OvkNFileData* r = s.grid.GetFileData(static_cast<int>(i));
        EXPECT_EQ(r->m_nRotation, cases[i].to) << cases[i].from;
        ASSERT_NE(r->m_pThumbnail, nullptr);
        // A quarter turn swaps 40 by 30 into 30 by 40. It is the same for all four items, since
        // the thumbnail turns by the step and not by the record's total angle.
        EXPECT_EQ(r->m_pThumbnail->GetRect().Width(), 30);
        EXPECT_EQ(r->m_pThumbnail->GetRect().Height(), 40);
    }
    // Four pictures are turned as one command: one selection report that counts 4, inside one pair
    // of operation brackets.
    ASSERT_EQ(s.log.selections.size(), 1u);
    EXPECT_EQ(s.log.selections[0].other, 4);
    EXPECT_EQ(s.log.Count(kOvkNNotifyOpBegin), 1);
    EXPECT_EQ(s.log.Count(kOvkNNotifyOpEnd), 1);
}

TEST_F(GridCommands, DeleteWithShiftIsPermanentElseToTheTrash)
{
    LocalFolder dir;
    char unique[64];
    // The trash folder is shared with other runs and is searched by name, so the names carry the
    // process id and the tick count.
    wsprintfA(unique, "trash%lu_%lu", GetCurrentProcessId(), GetTickCount());
    const std::string kept = std::string(unique) + "_kept.bmp", gone = std::string(unique) + "_gone.bmp";
    ASSERT_TRUE(dir.WriteBmp(kept, 8, 6));
    ASSERT_TRUE(dir.WriteBmp(gone, 8, 6));
    Scene s(860, 600);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    ASSERT_EQ(s.grid.GetFileCount(), 2);
    // Nothing selected: nothing to do.
    EXPECT_TRUE(s.grid.DeleteSelected());
    // Makes the named file the only selected one. The ASSERT inside leaves just this lambda and
    // not the test.
    auto select = [&](const std::string& name) {
        CStringArray one;
        one.Add(dir.File(name).c_str());
        s.grid.SetSelectedFiles(&one, TRUE);
        ASSERT_EQ(s.grid.GetSelectionCount(), 1);
    };
    // The shell asks before deleting: yes.
    corvane_test::DialogAnswerer yes(IDYES);
    // Without Shift: to the recycle bin, which Wine keeps as the desktop's
    // trash folder.
    select(kept);
    EXPECT_TRUE(s.grid.DeleteSelected());
    EXPECT_FALSE(Exists(dir.File(kept)));
    std::string out;
    // The pattern ends in a star because a trash folder may add a suffix when the name is already
    // taken.
    corvane_test::RunHostCommand("find \"$HOME/.local/share/Trash/files\" -name '" + kept + "*' 2>/dev/null", &out);
    EXPECT_NE(out.find(kept), std::string::npos) << out;
    // With Shift: gone for good.
    g_shift = static_cast<SHORT>(0x8000);
    select(gone);
    EXPECT_TRUE(s.grid.DeleteSelected());
    EXPECT_FALSE(Exists(dir.File(gone)));
    out.clear();
    corvane_test::RunHostCommand("find \"$HOME/.local/share/Trash/files\" -name '" + gone + "*' 2>/dev/null", &out);
    // Missing from the folder alone would also be true of a file in the trash, so the trash is
    // searched too.
    EXPECT_EQ(out.find(gone), std::string::npos) << out;
    // The shell's prompt windows are gone before the next test.
    s.Pump(500);
    // Removes what this run put into the trash, the file and its info entry alike, by the unique
    // beginning of the names.
    corvane_test::RunHostCommand("rm -f \"$HOME/.local/share/Trash/files/" + std::string(unique) +
                                 "\"* \"$HOME/.local/share/Trash/info/" + std::string(unique) + "\"*");
}

TEST_F(GridCommands, RenameInPlaceAndARefusedName)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("before.bmp", 8, 6));
    Scene s(860, 600);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    ASSERT_EQ(s.grid.GetFileCount(), 1);
    s.grid.SelectItem(0, TRUE);
    // Reports the selection before the log is cleared, so that the reports counted below come from
    // the rename alone.
    s.grid.NotifySelectionChange(0);
    s.log.Clear();
    s.grid.RenameItem(0, "after.bmp");
    EXPECT_TRUE(Exists(dir.File("after.bmp")));
    EXPECT_FALSE(Exists(dir.File("before.bmp")));
    EXPECT_EQ(Names(s.grid), std::vector<std::string>{"after.bmp"});
    // The stored shell path is in lower case, hence the comparison with the lowered path.
    EXPECT_EQ(std::string(s.grid.GetFileData(0)->m_strShellPath), grid_test::LowerPath(dir.File("after.bmp")));
    ASSERT_EQ(s.log.selections.size(), 1u);
    // A rename is reported as one change that takes the old name out and brings the new one in,
    // not as two separate reports.
    EXPECT_EQ(s.log.selections[0].removedNames, std::vector<std::string>{"before.bmp"});
    EXPECT_EQ(s.log.selections[0].addedNames, std::vector<std::string>{"after.bmp"});
    ASSERT_EQ(s.log.currentPaths.size(), 1u);
    EXPECT_EQ(grid_test::LowerPath(s.log.currentPaths[0]), grid_test::LowerPath(dir.File("after.bmp")));
    EXPECT_EQ(s.grid.GetUpdateLockCount(), 0);
    // A name that would leave the folder is refused: code 67 opens the
    // edit again, the file stays.
    s.log.Clear();
    // The edit is opened again for the pressed item, so a real click has to set the press index
    // first.
    grid_test::Click(s.grid, grid_test::CentreOf(s.grid.GetThumbnailRect(0, 0, 0)));  // the pressed item
    ASSERT_EQ(s.grid.GetPressIndex(), 0);
    s.grid.RenameItem(0, "..\\escaped.bmp");
    EXPECT_TRUE(Exists(dir.File("after.bmp")));
    // The edit comes back through a message handled later; without pumping it would not be visible
    // yet.
    s.Pump(100);
    EXPECT_TRUE(s.grid.GetRenameEdit().IsWindowVisible());
    // Closes the edit without a rename, so nothing is left open when the scene goes.
    s.grid.GetRenameEdit().Cancel();
    s.Pump(50);
}

TEST_F(GridCommands, RenameSendsCurrentThenSelectionWhateverTheItemsState)
{
    LocalFolder dir;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        ASSERT_TRUE(dir.WriteBmp(name, 8, 6));
    Scene s(860, 600);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    ASSERT_EQ(s.grid.GetFileCount(), 3);
    // a selected and focused, b neither, c selected but not focused.
    CStringArray picked;
    picked.Add(dir.File("a.bmp").c_str());
    picked.Add(dir.File("c.bmp").c_str());
    s.grid.SetSelectedFiles(&picked, TRUE);
    s.grid.NotifySelectionChange(0);
    ASSERT_EQ(s.grid.GetFocusItem(), 0);
    struct Case {
        const char* from;
        const char* to;
    };
    // The order goes through the three states: b is neither selected nor focused, c is selected
    // only, a is both.
    const Case kCases[] = {{"b.bmp", "b2.bmp"}, {"c.bmp", "c2.bmp"}, {"a.bmp", "a2.bmp"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.from);
        int index = -1;
        // The index is looked up by name for each case, so the test does not assume that the items
        // keep their places after a rename.
        for (int i = 0; i < s.grid.GetFileCount(); ++i)
            if (std::string(s.grid.GetFileData(i)->m_strName) == c.from)
                index = i;
        ASSERT_GE(index, 0);
        // Taken before the rename to compare with the report after it: renaming must neither add
        // nor drop a selection, even for b, which has none.
        const int selected = s.grid.GetSelectionCount();
        s.log.Clear();
        s.grid.RenameItem(index, c.to);
        EXPECT_TRUE(Exists(dir.File(c.to)));
        // 3 with the renamed record, then 6 with its old and new copies.
        ASSERT_EQ(s.log.codes.size(), 2u);
        EXPECT_EQ(s.log.codes[0].first, static_cast<WPARAM>(kOvkNNotifyCurrent));
        EXPECT_EQ(s.log.codes[1].first, static_cast<WPARAM>(kOvkNNotifySelection));
        ASSERT_EQ(s.log.currentPaths.size(), 1u);
        EXPECT_EQ(grid_test::LowerPath(s.log.currentPaths[0]), grid_test::LowerPath(dir.File(c.to)));
        ASSERT_EQ(s.log.selections.size(), 1u);
        EXPECT_EQ(s.log.selections[0].removedNames, std::vector<std::string>{c.from});
        EXPECT_EQ(s.log.selections[0].addedNames, std::vector<std::string>{c.to});
        EXPECT_EQ(s.log.selections[0].selected, selected);
    }
    // The current path follows the focused item only.
    EXPECT_EQ(grid_test::LowerPath(std::string(s.grid.m_strCurrentPath)), grid_test::LowerPath(dir.File("a2.bmp")));
    EXPECT_EQ(s.grid.GetUpdateLockCount(), 0);
}

TEST_F(GridCommands, RenameToAnExtensionThatIsNoPictureLeavesTheItemToTheUpdate)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 8, 6));
    ASSERT_TRUE(dir.WriteBmp("b.bmp", 8, 6));
    Scene s(860, 600);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    ASSERT_EQ(s.grid.GetFileCount(), 2);
    // The item is selected so that the later update has a selection mark to take away together
    // with the record.
    s.grid.SelectItem(1, TRUE);
    s.log.Clear();
    s.grid.RenameItem(1, "b.txt");
    // The file has its new name; the record is as it was and nothing is
    // reported.
    EXPECT_TRUE(Exists(dir.File("b.txt")));
    EXPECT_FALSE(Exists(dir.File("b.bmp")));
    // The listing still shows b.bmp although the file is now b.txt; the record stays behind until
    // the folder is read again.
    EXPECT_EQ(Names(s.grid), (std::vector<std::string>{"a.bmp", "b.bmp"}));
    EXPECT_EQ(std::string(s.grid.GetFileData(1)->m_strShellPath), grid_test::LowerPath(dir.File("b.bmp")));
    EXPECT_EQ(s.log.Count(kOvkNNotifyCurrent), 0);
    EXPECT_EQ(s.log.Count(kOvkNNotifySelection), 0);
    EXPECT_EQ(s.grid.GetUpdateLockCount(), 0);
    // The folder update takes the item away (and its selection with it).
    s.grid.UpdateImageFiles(FALSE);
    EXPECT_EQ(Names(s.grid), std::vector<std::string>{"a.bmp"});
    EXPECT_EQ(s.grid.GetSelectionCount(), 0);
}

TEST_F(GridCommands, RenameToAnotherPictureExtensionStartsTheRecordAgain)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 8, 6));
    ASSERT_TRUE(dir.WriteBmp("b.bmp", 20, 10));
    Scene s(860, 600);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    ASSERT_EQ(s.grid.GetFileCount(), 2);
    s.grid.SelectItem(1, TRUE);
    OvkNFileData* record = s.grid.GetFileData(1);
    // Three marks of the old file, each different from what a fresh record holds: a turn of 90,
    // caller's data 7 and a size of 1 byte, which no bitmap file has.
    record->m_nRotation = 90;
    record->m_dwItemData = 7;
    record->m_nFileSize = 1;
    s.log.Clear();
    s.grid.RenameItem(1, "b.jpg");
    ASSERT_TRUE(Exists(dir.File("b.jpg")));
    // What belonged to the old file (its turn, the caller's data) is gone;
    // the record describes the renamed file and keeps its selection mark.
    record = s.grid.GetFileData(1);
    EXPECT_EQ(std::string(record->m_strName), "b.jpg");
    EXPECT_EQ(std::string(record->m_strPath), grid_test::LowerPath(dir.File("b.jpg")));
    EXPECT_EQ(std::string(record->m_strShellPath), grid_test::LowerPath(dir.File("b.jpg")));
    // The folder of a record ends in a separator, unlike the path LocalFolder gives, so one is
    // added for the comparison.
    EXPECT_EQ(grid_test::LowerPath(std::string(record->m_strFolder)), grid_test::LowerPath(dir.Path() + "\\"));
    EXPECT_EQ(record->m_nIndex, 1);
    EXPECT_EQ(record->m_nRotation, 0);
    EXPECT_EQ(record->m_dwItemData, 0u);
    EXPECT_EQ(record->m_bSelected, 1);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExA(dir.File("b.jpg").c_str(), GetFileExInfoStandard, &data));
    // The size must come from the disk: the planted 1 is replaced by the real length of the file.
    EXPECT_EQ(record->m_nFileSize, static_cast<int>(data.nFileSizeLow));
    // -1 is the value of a time that was not set.
    EXPECT_NE(record->m_timeModified, -1);
    ASSERT_EQ(s.log.codes.size(), 2u);
    EXPECT_EQ(s.log.codes[0].first, static_cast<WPARAM>(kOvkNNotifyCurrent));
    EXPECT_EQ(s.log.codes[1].first, static_cast<WPARAM>(kOvkNNotifySelection));
    EXPECT_EQ(s.grid.GetUpdateLockCount(), 0);
    s.Pump(200);
}

TEST_F(GridCommands, OwnMenuItemsAndAContextMenuClosedFromATimer)
{
    Scene s(860, 600);
    HMENU menu = CreatePopupMenu();
    // Stands for the entries the shell has put into the menu before the grid adds its own in
    // front.
    AppendMenuA(menu, MF_STRING, 1, "shell item");
    // The return value is the number of ids used from 9000 on: five, so 9000 to 9004, all of them
    // inside the submenu.
    EXPECT_EQ(s.grid.AddFolderMenuItems(menu, 9000), 5);
    EXPECT_EQ(s.grid.AddFolderMenuItems(menu, 9000), 0);  // once per menu
    // The submenu at position 0, the old item and one more entry between them; the refused second
    // call has added nothing.
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    HMENU arrange = GetSubMenu(menu, 0);
    ASSERT_NE(arrange, nullptr);
    EXPECT_EQ(GetMenuItemCount(arrange), 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(GetMenuItemID(arrange, k), UINT(9000 + k));
    DestroyMenu(menu);
    // The grid remembers the submenu it has added, which is why the second call answered 0.
    // DestroyMenu has destroyed that submenu too, so the handle is dropped before a new menu is
    // made.
    s.grid.ForgetMenuSub();
    // A real folder menu of a temp folder, dismissed from a timer: the file
    // operation brackets and code 10 come, nothing is invoked.
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("m.bmp", 8, 6));
    s.grid.SetFolderPath(dir.Path().c_str(), TRUE);
    ASSERT_EQ(s.grid.GetFileCount(), 1);
    // The real context menu comes from the shell's parent folder, so without it the rest of the
    // test would have nothing to open.
    ASSERT_NE(s.grid.GetShellIdentity().m_pParentFolder, nullptr);
    s.log.Clear();
    // Planned before PopupMenu, which blocks in the menu's own message loop; that loop then runs
    // the timer which ends the menu.
    corvane_test::RunLater(300, [] { EndMenu(); });
    // Index -1 asks for the menu of the folder itself instead of an item's.
    s.grid.PopupMenu(-1, CPoint(400, 400));
    s.Pump(100);
    EXPECT_EQ(s.log.Count(kOvkNNotifyMenuOpen), 1);
    EXPECT_EQ(s.log.Count(kOvkNNotifyOpBegin), 1);
    EXPECT_EQ(s.log.Count(kOvkNNotifyOpEnd), 1);
    EXPECT_EQ(Names(s.grid), std::vector<std::string>{"m.bmp"});
    EXPECT_EQ(s.grid.GetUpdateLockCount(), 0);
}

TEST_F(GridCommands, ScreenshotOfAGridOfPictures)
{
    LocalFolder dir;
    const unsigned colours[] = {0xCC3333, 0x33CC33, 0x3333CC, 0xCCCC33, 0x33CCCC, 0xCC33CC, 0x999999};
    int n = 0;
    for (unsigned c : colours) {
        ++n;
        // The sizes go from wide to high: the first picture is 150 by 95, the seventh 160 - 70 =
        // 90 by 90 + 35 = 125, so both shapes appear in the grid.
        ASSERT_TRUE(dir.WriteBmp("picture" + std::to_string(n) + ".bmp", 160 - 10 * n, 90 + 5 * n, c));
    }
    Scene s(700, 420, WS_VSCROLL, true);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    ASSERT_EQ(s.grid.GetFileCount(), 7);
    // Every visible picture gets its thumbnail from the grid's worker, and
    // the grid has taken the worker's reports (the states are set before
    // the gathered reports reach the grid).
    const bool done = corvane_test::PumpUntil(
        [&] {
            if (s.log.Count(kOvkNNotifyProgress) == 0)
                return false;
            // Looks at the visible items only, from the top index to the bottom one inclusive. A
            // failed picture counts as finished, otherwise one bad file would use up the whole
            // time limit.
            for (int i = s.grid.GetTopIndex(); i <= s.grid.GetBottomIndex(); ++i)
                if (s.grid.GetFileData(i)->m_nState != kOvkNStateDone &&
                    s.grid.GetFileData(i)->m_nState != kOvkNStateFailed)
                    return false;
            return true;
        },
        15000);
    EXPECT_TRUE(done);
    s.grid.SelectItem(1, TRUE);
    s.grid.SetFocus();
    s.grid.Invalidate();
    // Paints at once what Invalidate has marked, so that the picture saved next shows the
    // thumbnails, the selection and the focus.
    s.grid.UpdateWindow();
    EXPECT_FALSE(corvane_test::SaveWindowPng(s.grid.m_hWnd, "grid_pictures").empty());
    EXPECT_GT(s.log.Count(kOvkNNotifyProgress), 0);
    int made = 0;
    for (int i = 0; i < s.grid.GetFileCount(); ++i)
        made += s.grid.GetFileData(i)->m_pThumbnail != nullptr ? 1 : 0;
    // Pictures below the visible part may still be without a thumbnail, and failed ones have none,
    // so at least one is asked for and not all seven.
    EXPECT_GT(made, 0);
}

// Finds an item by name without regard to case and returns -1 when there is none. The tests use it
// because the place of a folder among the pictures is not theirs to assume.
int IndexNamed(OvkNThumbnailWnd2& grid, const std::string& name)
{
    for (int i = 0; i < grid.GetFileCount(); ++i)
        if (grid_test::LowerPath(std::string(grid.GetFileData(i)->m_strName)) == grid_test::LowerPath(name))
            return i;
    return -1;
}

// The lower-case file system path of an item list. A null list, or one that names no place in the
// file system, gives an empty string, which then differs from any expected path.
std::string PidlPath(LPCITEMIDLIST list)
{
    char path[MAX_PATH] = "";
    if (list == nullptr || !SHGetPathFromIDListA(list, path))
        return std::string();
    return grid_test::LowerPath(path);
}

// Fills the folder with a sub-folder "Inner" and a picture "p.bmp" and
// shows it in the grid with its shell identity, as a browser view hands it
// over; the cells are laid out.
void ShowFolderWithInner(Scene& s, const LocalFolder& dir)
{
    // A failed ASSERT in this helper ends the helper only. The callers go on, and their check of
    // the index found for "Inner" stops the test.
    ASSERT_TRUE(CreateDirectoryA(dir.File("Inner").c_str(), nullptr));
    ASSERT_TRUE(dir.WriteBmp("p.bmp", 8, 6));
    OvkNThumbnailWnd2& grid = s.grid;
    const std::string& path = dir.Path();
    OvkNMFolderUpdate identity;
    identity.m_strPath = path.c_str();
    IMalloc* allocator = nullptr;
    ASSERT_TRUE(
        OvkNBindToParent(nullptr, path.c_str(), &allocator, &identity.m_pParentFolder, &identity.m_pidlRelative));
    identity.m_pidlFull = OvkNParseDisplayName(nullptr, path.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(identity.m_pidlFull, nullptr);
    // Set before the folder is listed, since otherwise "Inner" would not get a record.
    grid.SetShowFolders(TRUE);
    ASSERT_TRUE(grid.SetFolder(path.c_str(), TRUE, TRUE));
    // Handed over after SetFolder, so that it belongs to the folder now shown; the item lists sent
    // and returned in the tests below build on it.
    grid.SetShellFolder(&identity);
    grid.StopFolderWatch(TRUE);
    s.Layout();
}

TEST_F(GridCommands, DoubleClickOnAFolderSendsItsItemList)
{
    LocalFolder dir;
    Scene s(860, 600);
    ShowFolderWithInner(s, dir);
    const int inner = IndexNamed(s.grid, "Inner");
    ASSERT_GE(inner, 0);
    const CPoint p = grid_test::CentreOf(s.grid.GetThumbnailRect(inner, 0, 0));
    s.log.Clear();
    // Handled before SendMessage returns, so the log is complete on the next line.
    s.grid.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    ASSERT_EQ(s.log.Count(kOvkNNotifyOpenPidl), 1);
    EXPECT_EQ(s.log.Count(kOvkNNotifyOpenPath), 0);
    for (const auto& c : s.log.codes)
        if (c.first == kOvkNNotifyOpenPidl) {
            // The list is read straight from the logged parameter and turned into a path, since
            // two item lists for one folder need not be the same bytes.
            EXPECT_EQ(PidlPath(reinterpret_cast<LPCITEMIDLIST>(c.second)), grid_test::LowerPath(dir.File("Inner")));
        }
    // A double click on empty space opens nothing.
    s.log.Clear();
    // The point lies near the lower right corner of the 860 by 600 window, away from the two cells
    // at the beginning.
    s.grid.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(855, 595));
    EXPECT_EQ(s.log.Count(kOvkNNotifyOpenPidl) + s.log.Count(kOvkNNotifyOpenPath), 0);
}

TEST_F(GridCommands, DropFolderIsTheFolderUnderThePointElseTheShownOne)
{
    LocalFolder dir;
    Scene s(860, 600);
    ShowFolderWithInner(s, dir);
    const int inner = IndexNamed(s.grid, "Inner"), picture = IndexNamed(s.grid, "p.bmp");
    ASSERT_GE(inner, 0);
    ASSERT_GE(picture, 0);
    struct Case {
        CPoint at;
        std::string folder;
    };
    // Only a folder item takes the drop itself. Over a picture, or over empty space near the
    // corner, the drop goes to the folder shown.
    const Case cases[] = {
        {grid_test::CentreOf(s.grid.GetThumbnailRect(inner, 0, 0)), grid_test::LowerPath(dir.File("Inner"))},
        {grid_test::CentreOf(s.grid.GetThumbnailRect(picture, 0, 0)), grid_test::LowerPath(dir.Path())},
        {CPoint(855, 595), grid_test::LowerPath(dir.Path())},
    };
    for (const Case& c : cases) {
        // The two shell results are optional: with null for both, the path alone comes back.
        EXPECT_EQ(grid_test::LowerPath(std::string(s.grid.GetDropFolderAt(c.at.x, c.at.y, nullptr, nullptr))),
                  c.folder);
        // The shell pair names the same folder: the parent and its child.
        IShellFolder* folder = nullptr;
        LPITEMIDLIST child = nullptr;
        (void)s.grid.GetDropFolderAt(c.at.x, c.at.y, &folder, &child);
        ASSERT_NE(folder, nullptr) << c.folder;
        ASSERT_NE(child, nullptr) << c.folder;
        STRRET name = {};
        ASSERT_TRUE(SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_FORPARSING, &name)));
        char text[MAX_PATH] = "";
        // A STRRET can hold its text in more than one form, one of them an offset into the item
        // list, so the child is passed along. The call also frees a string the shell has
        // allocated.
        ASSERT_TRUE(SUCCEEDED(StrRetToBufA(&name, child, text, MAX_PATH)));
        EXPECT_EQ(grid_test::LowerPath(text), c.folder);
        // Both results belong to the caller: the item list goes back to the task allocator and the
        // folder's reference is released, once for each case.
        CoTaskMemFree(child);
        folder->Release();
    }
}

}  // namespace ovkn_thumb_commands_test
}  // namespace
