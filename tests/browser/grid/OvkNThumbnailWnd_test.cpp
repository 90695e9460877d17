// The earlier grid on real windows: its 2-pixel cells, the hover tips in
// their own pop-up (the hover timer driven by WM_TIMER 4664, once by the
// clock), the Ctrl+click on the press, a double click on a folder, codes 26
// and 67, the update without argument, renaming by the shell's file
// operation, and a drag of its own items onto itself.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "OvkNThumbnailCache.h"
#include "OvkNThumbnailWnd.h"

namespace {
namespace ovkn_thumbnail_wnd_test {

using grid_test::AddRecord;
using grid_test::CentreOf;
using grid_test::LocalFolder;
using grid_test::Names;

// The earlier grid with its protected state in reach, and what a drag of
// its items saw just before the drag loop ran.
class OldGrid : public OvkNThumbnailWnd {
public:
    using OvkNThumbnailWnd::m_bShellEnum;
    using OvkNThumbnailWnd::m_bShowFolders;
    using OvkNThumbnailWnd::m_nMouseState;

    void BeforeDrag(OvkNOleDataSource*) override
    {
        ++drags;
        tipsDuringDrag = AreTipsEnabled();
        stateDuringDrag = GetMouseState();
        for (const CPoint& p : probes)
            effectsDuringDrag.push_back(GetDropEffectAt(p.x, p.y));
    }
    int drags = 0;
    BOOL tipsDuringDrag = -1;
    int stateDuringDrag = -2;
    std::vector<CPoint> probes;
    std::vector<DWORD> effectsDuringDrag;
};

// A visible parent that logs every code, with the earlier grid on it.
class OldScene {
public:
    OldScene(int width, int height)
    {
        grid.InstallThumbThread(nullptr);
        grid_test::CurrentLog() = &log;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &grid_test::ParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "CorvaneOldGridTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, wc.lpszClassName, "old grid", WS_POPUP | WS_VISIBLE, 0, 0, width + 40, height + 40,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        parentWnd.m_hWnd = parent;
        grid.CreateGrid(WS_VSCROLL | WS_VISIBLE, CRect(0, 0, width, height), &parentWnd, 100);
    }
    ~OldScene()
    {
        if (grid.m_hWnd != nullptr)
            grid.DestroyWindow();
        parentWnd.m_hWnd = nullptr;
        DestroyWindow(parent);
        grid_test::CurrentLog() = nullptr;
    }
    OldScene(const OldScene&) = delete;
    OldScene& operator=(const OldScene&) = delete;

    void Pump(DWORD ms = 50)
    {
        (void)corvane_test::PumpUntil([] { return false; }, ms);
    }
    void Layout()
    {
        grid.CheckSize();
        grid.UpdateVisibleRange();
    }
    // The cursor put on the client point, then the move reported.
    void MoveTo(CPoint p)
    {
        CPoint screen = p;
        grid.ClientToScreen(&screen);
        SetCursorPos(screen.x, screen.y);
        grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    }
    void FireHoverTimer() { grid.SendMessage(WM_TIMER, kOvkNTipTimer, 0); }
    bool TipShown() { return grid.GetToolTipWnd().m_hWnd != nullptr && grid.GetToolTipWnd().IsWindowVisible(); }
    std::string TipText() { return std::string(grid.GetToolTipWnd().GetText()); }
    void SendCode(WPARAM code, LPARAM data = 0) { grid.SendMessage(OvkNGetNotifyMessage(), code, data); }

    grid_test::ParentLog log;
    HWND parent = nullptr;
    CWnd parentWnd;
    OldGrid grid;
};

class OldGridTest : public catalogue_test::ServicesFixture {
protected:
    grid_test::DefaultAccesses accesses;
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    }
    void TearDown() override
    {
        OvkNThumbnailWnd2::SetMenuAnswer(-1);
        OleUninitialize();
        ServicesFixture::TearDown();
    }
};

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Items(OldScene& s, int count)
{
    for (int i = 0; i < count; ++i)
        AddRecord(s.grid, "item" + std::to_string(i) + ".jpg");
    s.Layout();
}

// Index of the item named name; -1 when none is.
int IndexNamed(OvkNThumbnailWnd2& grid, const std::string& name)
{
    for (int i = 0; i < grid.GetFileCount(); ++i)
        if (name == static_cast<const char*>(grid.GetFileData(i)->m_strName))
            return i;
    return -1;
}

TEST_F(OldGridTest, CellsOfThumbnailNameAndTwoPixels)
{
    OldScene s(860, 600);
    Items(s, 6);
    EXPECT_EQ(s.grid.GetMargin(), 2);
    // Type 0: thumbnails 200 x 140, names 190 x 16, gaps of 10.
    EXPECT_EQ(s.grid.GetCellSize(), CSize(200, 140 + 16 + 2));
    EXPECT_EQ(s.grid.GetItemRect(0), CRect(2, 2, 202, 160));
    EXPECT_EQ(s.grid.GetItemRect(1).left, 2 + 200 + 10);
    EXPECT_EQ(s.grid.GetFilenameRect(0), CRect(7, 2 + 2 + 140, 197, 2 + 2 + 140 + 16));
    ASSERT_EQ(s.grid.GetColumns(), 4);  // (860 - 2 * 2 + 10) / 210
    EXPECT_EQ(s.grid.GetItemRect(4).top, 2 + 158 + 10);
    // The window has no tool-tip control of its own and no tool for items.
    EXPECT_EQ(s.grid.OnToolHitTest(CentreOf(s.grid.GetItemRect(0)), nullptr), -1);
    EXPECT_NE(s.grid.GetToolTipWnd().m_hWnd, nullptr);
}

TEST_F(OldGridTest, TipAfterTheHoverDelayThenAfterAHundredAndAgainAfterEmptySpace)
{
    OldScene s(860, 600);
    Items(s, 8);
    const CPoint p0 = CentreOf(s.grid.GetThumbnailRect(0, 0, 0));
    const CPoint p1 = CentreOf(s.grid.GetThumbnailRect(1, 0, 0));
    const CPoint p2 = CentreOf(s.grid.GetThumbnailRect(2, 0, 0));
    const CPoint empty(p0.x, 590);  // below the two rows
    ASSERT_EQ(s.grid.HitTest(empty, FALSE), -1);

    s.MoveTo(p0);
    EXPECT_EQ(s.grid.GetTipCandidate(), 0);
    EXPECT_EQ(s.grid.GetTipDelay(), 500);
    EXPECT_TRUE(s.grid.IsTipTimerRunning());
    EXPECT_FALSE(s.TipShown());
    s.FireHoverTimer();
    EXPECT_FALSE(s.grid.IsTipTimerRunning());
    EXPECT_TRUE(s.TipShown());
    EXPECT_EQ(s.grid.GetTipItem(), 0);
    EXPECT_EQ(s.TipText().rfind("#1: item0.jpg", 0), 0u) << s.TipText();
    // Below the cursor.
    CRect tip;
    s.grid.GetToolTipWnd().GetWindowRect(&tip);
    CPoint screen0 = p0;
    s.grid.ClientToScreen(&screen0);
    EXPECT_GT(tip.top, screen0.y);

    // Moving within the item changes nothing; on to the next: 100 ms.
    s.MoveTo(p0 + CPoint(5, 5));
    EXPECT_FALSE(s.grid.IsTipTimerRunning());
    s.MoveTo(p1);
    EXPECT_EQ(s.grid.GetTipDelay(), 100);
    EXPECT_EQ(s.grid.GetTipCandidate(), 1);
    EXPECT_TRUE(s.grid.IsTipTimerRunning());
    s.FireHoverTimer();
    EXPECT_EQ(s.grid.GetTipItem(), 1);
    EXPECT_EQ(s.TipText().rfind("#2: item1.jpg", 0), 0u) << s.TipText();

    // Into empty space and back: 500 ms again.
    s.MoveTo(empty);
    s.MoveTo(empty + CPoint(3, 0));
    s.MoveTo(p2);
    EXPECT_EQ(s.grid.GetTipDelay(), 500);
    EXPECT_EQ(s.grid.GetTipCandidate(), 2);

    // The real timer shows the tip by itself.
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return s.grid.GetTipItem() == 2 && s.TipShown(); }, 5000));
    EXPECT_EQ(s.TipText().rfind("#3: item2.jpg", 0), 0u) << s.TipText();
    s.grid.HideToolTip(TRUE);
    EXPECT_FALSE(s.TipShown());
    EXPECT_EQ(s.grid.GetTipItem(), -1);
}

TEST_F(OldGridTest, APressedItemShowsNoTipUntilTheMouseLeftIt)
{
    OldScene s(860, 600);
    Items(s, 8);
    const CPoint p0 = CentreOf(s.grid.GetThumbnailRect(0, 0, 0));
    const CPoint p1 = CentreOf(s.grid.GetThumbnailRect(1, 0, 0));
    s.MoveTo(p0);
    ASSERT_TRUE(s.grid.IsTipTimerRunning());
    s.grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p0.x, p0.y));
    EXPECT_EQ(s.grid.GetTipItem(), 0);
    s.grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p0.x, p0.y));
    s.FireHoverTimer();  // the hover that began before the press
    EXPECT_FALSE(s.TipShown());
    s.MoveTo(p0 + CPoint(2, 2));
    EXPECT_FALSE(s.grid.IsTipTimerRunning());
    // Both buttons: a right click on item 1 (its menu answered at once).
    OvkNThumbnailWnd2::SetMenuAnswer(0);
    s.grid.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p1.x, p1.y));
    s.grid.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(p1.x, p1.y));
    EXPECT_EQ(s.grid.GetTipItem(), 1);
    EXPECT_EQ(s.grid.GetMouseState(), -1);
    s.MoveTo(p1 + CPoint(1, 1));
    EXPECT_FALSE(s.grid.IsTipTimerRunning());
    // Left behind: item 0 offers its tip again, 100 ms after the move.
    s.MoveTo(p0);
    EXPECT_TRUE(s.grid.IsTipTimerRunning());
    EXPECT_EQ(s.grid.GetTipDelay(), 100);
    s.FireHoverTimer();
    EXPECT_TRUE(s.TipShown());
    EXPECT_EQ(s.grid.GetTipItem(), 0);
    // A button held during a move offers nothing.
    s.grid.HideToolTip(TRUE);
    s.grid.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p1.x, p1.y));
    EXPECT_FALSE(s.grid.IsTipTimerRunning());
}

TEST_F(OldGridTest, NoTipWhileTheMenuOrADragRunsAndAScrollHidesIt)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 8, 6));
    ASSERT_TRUE(CreateDirectoryA(dir.File("sub").c_str(), nullptr));
    OldScene s(860, 600);
    s.grid.m_bShowFolders = 1;
    s.grid.SetFolderPath(dir.Path().c_str(), TRUE);
    ASSERT_EQ(Names(s.grid), (std::vector<std::string>{"sub", "a.bmp"}));
    s.Layout();
    const CPoint folder = CentreOf(s.grid.GetThumbnailRect(0, 0, 0));
    const CPoint file = CentreOf(s.grid.GetThumbnailRect(1, 0, 0));

    // The menu of the shown folder, closed from a timer.
    BOOL enabledInMenu = -1, timerInMenu = -1;
    bool shownInMenu = true;
    corvane_test::RunLater(300, [&] {
        enabledInMenu = s.grid.AreTipsEnabled();
        s.MoveTo(file);
        timerInMenu = s.grid.IsTipTimerRunning();
        s.FireHoverTimer();
        shownInMenu = s.TipShown();
        EndMenu();
    });
    s.grid.PopupMenu(-1, CPoint(400, 400));
    s.Pump(100);
    EXPECT_EQ(enabledInMenu, 0);
    EXPECT_EQ(timerInMenu, 0);
    EXPECT_FALSE(shownInMenu);
    EXPECT_TRUE(s.grid.AreTipsEnabled());

    // A drag of the file, dropped at once onto the grid itself (no button
    // is held): refused over the folder item and over empty space alike.
    s.grid.probes = {folder, CPoint(700, 500)};
    s.grid.SelectItem(1, TRUE);
    CPoint over = folder;
    s.grid.ClientToScreen(&over);
    SetCursorPos(over.x, over.y);
    s.log.Clear();
    // Should the drag loop wait for input, Escape ends it.
    const HWND gridWindow = s.grid.m_hWnd;
    corvane_test::RunLater(3000, [gridWindow] {
        if (IsWindow(gridWindow))
            PostMessageA(gridWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    s.grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(file.x, file.y));
    EXPECT_EQ(s.grid.GetMouseState(), 0);
    s.grid.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(file.x + 6, file.y));
    s.grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(file.x + 6, file.y));
    ASSERT_EQ(s.grid.drags, 1);
    EXPECT_EQ(s.grid.tipsDuringDrag, 0);
    EXPECT_EQ(s.grid.stateDuringDrag, 1);
    EXPECT_EQ(s.grid.effectsDuringDrag, (std::vector<DWORD>{0, 0}));
    EXPECT_EQ(s.log.Count(kOvkNNotifyMoved), 0);
    EXPECT_TRUE(s.grid.AreTipsEnabled());
    EXPECT_EQ(s.grid.GetMouseState(), -1);
    EXPECT_TRUE(Exists(dir.File("a.bmp")));
    EXPECT_FALSE(Exists(dir.File("sub\\a.bmp")));
    // Outside a drag of its own the grid takes drops everywhere inside.
    EXPECT_EQ(s.grid.GetDropEffectAt(folder.x, folder.y), 7u);
    EXPECT_EQ(s.grid.GetDropEffectAt(-5, 10), 0u);
    // Every drop goes to the shown folder, also over the folder item.
    IShellFolder* target = nullptr;
    LPITEMIDLIST relative = nullptr;
    EXPECT_EQ(std::string(s.grid.GetShownDropFolder(&target, &relative)), grid_test::LowerPath(dir.Path()));
    EXPECT_NE(target, nullptr);
    EXPECT_NE(relative, nullptr);
    if (target != nullptr)
        target->Release();
    OvkNFreePidl(relative, nullptr);

    // A scroll hides the tip (of the folder item: the file was pressed).
    s.MoveTo(folder);
    s.FireHoverTimer();
    ASSERT_TRUE(s.TipShown());
    s.grid.Scroll(0);
    EXPECT_FALSE(s.TipShown());
    EXPECT_EQ(s.grid.GetTipItem(), -1);
}

TEST_F(OldGridTest, CtrlClickTogglesOnThePress)
{
    OldScene s(860, 600);
    Items(s, 8);
    const CPoint p1 = CentreOf(s.grid.GetThumbnailRect(1, 0, 0));
    const CPoint p3 = CentreOf(s.grid.GetThumbnailRect(3, 0, 0));
    grid_test::Click(s.grid, p1);
    ASSERT_EQ(grid_test::SelectedIndexes(s.grid), std::vector<int>{1});
    Sleep(GetDoubleClickTime() + 50);
    s.log.Clear();
    s.grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(p3.x, p3.y));
    // Before the button is released.
    EXPECT_EQ(grid_test::SelectedIndexes(s.grid), (std::vector<int>{1, 3}));
    EXPECT_EQ(s.grid.GetFocusItem(), 3);
    EXPECT_EQ(s.grid.GetAnchor(), 3);
    EXPECT_EQ(s.grid.GetMouseState(), 0);
    ASSERT_EQ(s.log.selections.size(), 1u);
    EXPECT_EQ(s.log.selections[0].addedNames, std::vector<std::string>{"item3.jpg"});
    // Released over another item: nothing is left to apply.
    const CPoint p4 = CentreOf(s.grid.GetThumbnailRect(4, 0, 0));
    s.grid.SendMessage(WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(p4.x, p4.y));
    EXPECT_EQ(grid_test::SelectedIndexes(s.grid), (std::vector<int>{1, 3}));
    EXPECT_EQ(s.grid.GetMouseState(), -1);
    // The next Ctrl+press takes it out again, on the press.
    Sleep(GetDoubleClickTime() + 50);
    s.grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(p3.x, p3.y));
    EXPECT_EQ(grid_test::SelectedIndexes(s.grid), std::vector<int>{1});
    s.grid.SendMessage(WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(p3.x, p3.y));
    EXPECT_EQ(grid_test::SelectedIndexes(s.grid), std::vector<int>{1});
    // The second press of a right double click is no press for the grid.
    const CPoint p5 = CentreOf(s.grid.GetThumbnailRect(5, 0, 0));
    s.grid.SendMessage(WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(p5.x, p5.y));
    EXPECT_EQ(grid_test::SelectedIndexes(s.grid), std::vector<int>{1});
    EXPECT_EQ(s.grid.GetMouseState(), -1);
}

TEST_F(OldGridTest, DoubleClickOnAFolderSendsItsPathOnly)
{
    LocalFolder dir;
    ASSERT_TRUE(CreateDirectoryA(dir.File("Inner").c_str(), nullptr));
    ASSERT_TRUE(dir.WriteBmp("p.bmp", 8, 6));
    OldScene s(860, 600);
    s.grid.m_bShowFolders = 1;
    s.grid.SetFolderPath(dir.Path().c_str(), TRUE);
    const int inner = IndexNamed(s.grid, "Inner");
    ASSERT_GE(inner, 0);
    s.Layout();
    const CPoint p = CentreOf(s.grid.GetThumbnailRect(inner, 0, 0));
    // A double click reported by the system, then the grid's own detection
    // of two quick presses.
    for (int round = 0; round < 2; ++round) {
        s.log.Clear();
        if (round == 0) {
            s.grid.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        } else {
            Sleep(GetDoubleClickTime() + 50);
            grid_test::Click(s.grid, p);
            grid_test::Click(s.grid, p);
        }
        ASSERT_EQ(s.log.Count(kOvkNNotifyOpenPath), 1) << round;
        EXPECT_EQ(s.log.Count(kOvkNNotifyOpenPidl), 0) << round;
        for (const auto& c : s.log.codes) {
            if (c.first == kOvkNNotifyOpenPath) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.second)),
                          grid_test::LowerPath(dir.File("Inner")));
            }
        }
    }
    // Records of the earlier grid carry no shell handles; the third count
    // holds every item.
    for (int i = 0; i < s.grid.GetFileCount(); ++i) {
        EXPECT_EQ(s.grid.GetFileData(i)->m_pShellFolder, nullptr);
        EXPECT_EQ(s.grid.GetFileData(i)->m_pidlRelative, nullptr);
    }
    EXPECT_EQ(s.grid.GetFolderCountRecord().images, 2);
}

TEST_F(OldGridTest, CodeTwentySixListsFromScratchSixtySevenIsIgnored)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 8, 6));
    ASSERT_TRUE(dir.WriteBmp("b.bmp", 8, 6));
    OldScene s(860, 600);
    s.grid.SetFolderPath(dir.Path().c_str(), TRUE);
    ASSERT_EQ(s.grid.GetFileCount(), 2);
    s.Layout();
    // Marks on the records show which survive.
    for (int i = 0; i < 2; ++i)
        s.grid.GetFileData(i)->m_dwItemData = 0x5151;
    ASSERT_TRUE(dir.WriteBmp("c.bmp", 8, 6));
    s.SendCode(kOvkNNotifyChanged);  // 7: merged, the records stay
    ASSERT_EQ(s.grid.GetFileCount(), 3);
    int marked = 0;
    for (int i = 0; i < 3; ++i)
        marked += s.grid.GetFileData(i)->m_dwItemData == 0x5151 ? 1 : 0;
    EXPECT_EQ(marked, 2);
    ASSERT_TRUE(dir.WriteBmp("d.bmp", 8, 6));
    s.SendCode(kOvkNNotifyRefresh);  // 26: listed anew
    ASSERT_EQ(s.grid.GetFileCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(s.grid.GetFileData(i)->m_dwItemData, 0x5151u) << i;
    EXPECT_EQ(s.grid.GetFolderCountRecord().images, 4);

    // 67 opens no edit (the later grid opens one for the pressed item).
    s.Layout();
    grid_test::Click(s.grid, CentreOf(s.grid.GetThumbnailRect(0, 0, 0)));
    ASSERT_EQ(s.grid.GetPressIndex(), 0);
    s.SendCode(kOvkNNotifyRenameAgain);
    s.Pump(50);
    EXPECT_FALSE(s.grid.GetRenameEdit().IsWindowVisible());
}

TEST_F(OldGridTest, UpdateWithoutArgumentRebuildsTheIdentityAndWaitsForShellEnumeration)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 8, 6));
    OldScene s(860, 600);
    // Without a folder there is nothing to merge (not the current directory).
    s.grid.UpdateImageFiles();
    EXPECT_EQ(s.grid.GetFileCount(), 0);
    s.grid.SetFolderPath(dir.Path().c_str(), TRUE);
    ASSERT_EQ(s.grid.GetFileCount(), 1);
    ASSERT_TRUE(dir.WriteBmp("b.bmp", 8, 6));
    s.grid.m_bShellEnum = 1;
    s.grid.UpdateImageFiles();
    EXPECT_EQ(s.grid.GetFileCount(), 1);
    s.grid.m_bShellEnum = 0;
    s.grid.UpdateImageFiles();
    EXPECT_EQ(Names(s.grid), (std::vector<std::string>{"a.bmp", "b.bmp"}));
    // The identity made again from the path.
    const OvkNMFolderUpdate& identity = s.grid.GetShellIdentity();
    EXPECT_EQ(std::string(identity.m_strPath), grid_test::LowerPath(dir.Path()));
    EXPECT_NE(identity.m_pParentFolder, nullptr);
    EXPECT_NE(identity.m_pidlRelative, nullptr);
    EXPECT_NE(identity.m_pidlFull, nullptr);
    // A further update runs normally and nothing gets selected.
    ASSERT_TRUE(DeleteFileA(dir.File("a.bmp").c_str()));
    s.grid.UpdateImageFiles();
    EXPECT_EQ(Names(s.grid), std::vector<std::string>{"b.bmp"});
    EXPECT_EQ(s.grid.GetSelectionCount(), 0);
    EXPECT_EQ(s.grid.GetFolderCountRecord().images, 1);
}

TEST_F(OldGridTest, RenameByFileOperationAndAFailureReopensTheEditAtOnce)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("before.bmp", 8, 6));
    ASSERT_TRUE(dir.WriteBmp("taken.bmp", 8, 6));
    OldScene s(860, 600);
    s.grid.SetFolderPath(dir.Path().c_str(), TRUE);
    ASSERT_EQ(s.grid.GetFileCount(), 2);
    s.Layout();
    const int i = IndexNamed(s.grid, "before.bmp");
    ASSERT_GE(i, 0);
    grid_test::Click(s.grid, CentreOf(s.grid.GetThumbnailRect(i, 0, 0)));
    ASSERT_EQ(s.grid.GetPressIndex(), i);
    s.SendCode(kOvkNNotifyRenamed, reinterpret_cast<LPARAM>("after.bmp"));
    EXPECT_TRUE(Exists(dir.File("after.bmp")));
    EXPECT_FALSE(Exists(dir.File("before.bmp")));
    EXPECT_EQ(std::string(s.grid.GetFileData(i)->m_strName), "after.bmp");
    EXPECT_FALSE(s.grid.GetRenameEdit().IsWindowVisible());
    EXPECT_EQ(s.grid.GetUpdateLockCount(), 0);

    // A name the file operation refuses (another file has it) and one that
    // would leave the folder: the edit is open again at once with the
    // present name, nothing is posted, the files stay.
    const char* refused[] = {"taken.bmp", "..\\escaped.bmp"};
    for (const char* name : refused) {
        s.grid.GetRenameEdit().CancelIfOpen();
        s.Pump(20);
        corvane_test::DialogAnswerer answer(IDOK);
        s.SendCode(kOvkNNotifyRenamed, reinterpret_cast<LPARAM>(name));
        EXPECT_TRUE(s.grid.GetRenameEdit().IsWindowVisible()) << name;
        CString text;
        s.grid.GetRenameEdit().GetWindowText(text);
        EXPECT_EQ(std::string(text), "after.bmp") << name;
        EXPECT_EQ(std::string(s.grid.GetFileData(i)->m_strName), "after.bmp") << name;
        EXPECT_TRUE(Exists(dir.File("after.bmp"))) << name;
        EXPECT_TRUE(Exists(dir.File("taken.bmp"))) << name;
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, s.grid.m_hWnd, OvkNGetNotifyMessage(), OvkNGetNotifyMessage(), PM_NOREMOVE))
            << name;
    }
    s.grid.GetRenameEdit().Cancel();
    s.Pump(20);
    EXPECT_EQ(s.grid.GetUpdateLockCount(), 0);
}

TEST_F(OldGridTest, RequestRulesAndTipsForEveryRecord)
{
    grid_test::IdleWorker worker;  // takes nothing: the states stay as the grid set them
    {
        OldScene s(860, 600);
        s.grid.InstallThumbThread(&worker);
        OvkNFileData* r = AddRecord(s.grid, "q.jpg");
        s.Layout();
        // Never queued paused; a queued record takes a higher kind but moves
        // for a higher level only.
        s.grid.PauseAll(FALSE);
        EXPECT_EQ(s.grid.RequestThumbnail(r, 3, 0, FALSE), 1);
        EXPECT_EQ(r->m_nState, kOvkNStateQueued);
        EXPECT_GE(worker.GetQueue().Find(r), 0);
        EXPECT_EQ(s.grid.RequestThumbnail(r, 3, 2, TRUE), 1);
        EXPECT_EQ(r->m_nSourceKind, 2);
        EXPECT_EQ(r->m_nLevel, 3);
        EXPECT_EQ(s.grid.RequestThumbnail(r, 4, 0, FALSE), 1);
        EXPECT_EQ(r->m_nLevel, 4);
        s.grid.ResumeAll();
        s.grid.StopThumbnails();
        // Being made again (state 9): level and kind stay.
        r->m_nState = kOvkNStateRemakeAsked;
        r->m_nLevel = 2, r->m_nSourceKind = 0;
        EXPECT_EQ(s.grid.RequestThumbnail(r, 4, 2, TRUE), 1);
        EXPECT_EQ(r->m_nState, kOvkNStateRemakeAsked);
        EXPECT_EQ(r->m_nLevel, 2);
        EXPECT_EQ(r->m_nSourceKind, 0);
        s.grid.StopThumbnails();
        // A record kept over updates still has its tip text.
        r->m_nState = kOvkNStateDone;
        r->m_dwFlags |= kOvkNFlagKeepOnUpdate;
        EXPECT_EQ(std::string(s.grid.GetToolTipText(0)).rfind("#1: q.jpg", 0), 0u);
        s.grid.RemoveAllFiles();
        s.grid.InstallThumbThread(nullptr);
    }
    worker.Stop();
}

TEST_F(OldGridTest, AFailedReportKeepsItsImageAndATouchedFileWithoutCacheEntryWaits)
{
    grid_test::IdleWorker worker;
    {
        OldScene s(860, 600);
        s.grid.InstallThumbThread(&worker);
        OvkNFileData* failed = AddRecord(s.grid, "failed.jpg", fx.section, 0x112233, 40, 30);
        OvkNFileData* touched = AddRecord(s.grid, "touched.jpg", fx.section, 0x445566, 40, 30);
        s.Layout();
        failed->m_nState = kOvkNStateFailed;
        s.SendCode(kOvkNNotifyThumbFailed, reinterpret_cast<LPARAM>(failed));
        EXPECT_NE(failed->m_pThumbnail, nullptr);
        // No cache holds the picture: code 51 asks for nothing.
        std::string entry;
        ASSERT_NE(OvkNThumbnailCache::Lookup(&entry, touched->m_strPath, -1, false, false), 0);
        s.SendCode(kOvkNNotifyFileTouched, reinterpret_cast<LPARAM>(touched));
        EXPECT_EQ(touched->m_nState, kOvkNStateDone);
        EXPECT_LT(worker.GetQueue().Find(touched), 0);
        s.grid.StopThumbnails();
        s.grid.RemoveAllFiles();
        s.grid.InstallThumbThread(nullptr);
    }
    worker.Stop();
}

}  // namespace ovkn_thumbnail_wnd_test
}  // namespace
