// Selection, keys, mouse, band and tool tips of the grid on real windows.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "OvkYToolTip.h"

namespace {
namespace ovkn_thumb_select_test {

using grid_test::AddRecord;
using grid_test::CentreOf;
using grid_test::Click;
using grid_test::Scene;
using grid_test::SelectedIndexes;

SHORT g_ctrl = 0, g_shift = 0;
SHORT FakeKeys(int key)
{
    if (key == VK_CONTROL)
        return g_ctrl;
    if (key == VK_SHIFT)
        return g_shift;
    return 0;
}

class GridSelect : public catalogue_test::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        OvkNThumbnailWnd2::SetKeyStateProc(&FakeKeys);
        g_ctrl = g_shift = 0;
    }
    void TearDown() override
    {
        OvkNThumbnailWnd2::SetKeyStateProc(nullptr);
        ServicesFixture::TearDown();
    }
};

// A grid of four columns without scrolling (846 pixels of cells).
void FourColumns(Scene& s, int count)
{
    for (int i = 0; i < count; ++i)
        AddRecord(s.grid, "item" + std::to_string(i) + ".jpg", nullptr);
    s.Layout();
}

TEST_F(GridSelect, ShiftClickSelectsABlockOfCells)
{
    Scene s(860, 600);
    FourColumns(s, 12);
    ASSERT_EQ(s.grid.GetColumns(), 4);
    s.grid.SetFolderPath("c:\\pictures");
    Click(s.grid, CentreOf(s.grid.GetThumbnailRect(2, 0, 0)));
    EXPECT_EQ(SelectedIndexes(s.grid), std::vector<int>{2});
    ASSERT_FALSE(s.log.currentPaths.empty());
    EXPECT_EQ(s.log.currentPaths.back(), "c:\\pictures\\item2.jpg");
    s.grid.SetFolderPath("c:\\pictures\\");
    s.grid.NotifySelectionChange(3);
    EXPECT_EQ(s.log.currentPaths.back(), "c:\\pictures\\item3.jpg");  // one separator either way
    s.log.Clear();
    Click(s.grid, CentreOf(s.grid.GetThumbnailRect(9, 0, 0)), MK_SHIFT);
    EXPECT_EQ(SelectedIndexes(s.grid), (std::vector<int>{1, 2, 5, 6, 9, 10}));
    ASSERT_EQ(s.log.selections.size(), 1u);
    EXPECT_EQ(s.log.selections[0].selected, 6);
    EXPECT_EQ(s.log.selections[0].added, 5);
    // Selecting the only selected item again sends no code 6.
    s.grid.SelectItem(3, TRUE);
    s.log.Clear();
    s.grid.SelectItem(3, TRUE);
    EXPECT_EQ(s.log.Count(kOvkNNotifySelection), 0);
    // A delta with one item leaving and one joining.
    s.grid.SelectItem(4, TRUE);
    ASSERT_EQ(s.log.selections.size(), 1u);
    EXPECT_EQ(s.log.selections[0].added, 1);
    EXPECT_EQ(s.log.selections[0].removed, 1);
    EXPECT_EQ(s.log.selections[0].selected, 1);
}

TEST_F(GridSelect, CtrlASelectsAllInOneNotification)
{
    Scene s(860, 600);
    FourColumns(s, 100);
    g_ctrl = static_cast<SHORT>(0x8000);
    MSG m = {s.grid.m_hWnd, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
    EXPECT_TRUE(s.grid.PreTranslateMessage(&m));
    ASSERT_EQ(s.log.Count(kOvkNNotifySelection), 1);
    EXPECT_EQ(s.log.selections[0].added, 100);
    EXPECT_EQ(s.grid.GetSelectionCount(), 100);
    // File operation brackets around it.
    EXPECT_EQ(s.log.Count(kOvkNNotifyOpBegin), 1);
    EXPECT_EQ(s.log.Count(kOvkNNotifyOpEnd), 1);
    // With failed items skipped.
    s.grid.GetFileData(7)->m_nState = kOvkNStateFailed;
    s.grid.SetSkipFailed(TRUE);
    s.grid.DeselectAll(TRUE);
    s.grid.NotifySelectionChange(-1);
    s.log.Clear();
    s.grid.PreTranslateMessage(&m);
    ASSERT_EQ(s.log.selections.size(), 1u);
    EXPECT_EQ(s.log.selections[0].added, 99);
}

TEST_F(GridSelect, ArrowsStopAtTheEdges)
{
    Scene s(900, 400);
    FourColumns(s, 10);  // rows 0..2 with vertical scrolling
    ASSERT_TRUE(s.grid.IsVScrollShown());
    ASSERT_EQ(s.grid.GetColumns(), 4);
    struct Case {
        int from;
        UINT key;
        int to;
    };
    const Case cases[] = {{3, VK_RIGHT, 3}, {0, VK_LEFT, 0}, {0, VK_UP, 0},    {8, VK_DOWN, 8},
                          {5, VK_DOWN, 9},  {6, VK_DOWN, 6}, {1, VK_RIGHT, 2}, {4, VK_UP, 0}};
    for (const Case& c : cases) {
        s.grid.SetFocusItem(c.from);
        MSG m = {s.grid.m_hWnd, WM_KEYDOWN, c.key, 0, 0, {0, 0}};
        EXPECT_TRUE(s.grid.PreTranslateMessage(&m));
        EXPECT_EQ(s.grid.GetFocusItem(), c.to) << c.from << " key " << c.key;
    }
}

TEST_F(GridSelect, TypeAheadFindsNamesSingleAndDoubleByte)
{
    Scene s(860, 600);
    for (const char* name : {"apple.jpg", "avocado.jpg", "banana.jpg", "\x83\x41\x83\x43.jpg", "cherry.jpg"})
        AddRecord(s.grid, name);
    s.Layout();
    s.grid.SelectItem(0, TRUE);
    auto type = [&](unsigned char ch) {
        MSG m = {s.grid.m_hWnd, WM_CHAR, ch, 0, 0, {0, 0}};
        EXPECT_TRUE(s.grid.PreTranslateMessage(&m));
    };
    type('a');
    EXPECT_EQ(SelectedIndexes(s.grid), std::vector<int>{1});
    type('a');  // the same letter again: the next item starting with it
    EXPECT_EQ(SelectedIndexes(s.grid), std::vector<int>{0});
    s.Pump(700);  // the word ends
    type('b');
    type('a');
    EXPECT_EQ(SelectedIndexes(s.grid), std::vector<int>{2});
    s.Pump(700);
    // A double-byte character (Shift-JIS) is searched once it is whole and
    // the timer fired.
    type(0x83);
    type(0x41);
    EXPECT_EQ(SelectedIndexes(s.grid), std::vector<int>{2});
    s.Pump(800);
    EXPECT_EQ(SelectedIndexes(s.grid), std::vector<int>{3});
}

TEST_F(GridSelect, DragStartsAtFourPixelsNotThree)
{
    Scene s(860, 600);
    FourColumns(s, 8);
    s.grid.SelectItem(1, TRUE);
    const CPoint p = CentreOf(s.grid.GetThumbnailRect(1, 0, 0));
    s.grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(s.grid.GetMouseState(), 6);  // a press on a selected item
    s.grid.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x + 3, p.y - 3));
    EXPECT_EQ(s.grid.drags, 0);
    s.grid.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x + 4, p.y));
    EXPECT_EQ(s.grid.drags, 1);
    EXPECT_EQ(s.grid.GetMouseState(), 1);
    s.grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x + 4, p.y));
    // A Ctrl press on an unselected item is toggled at button-up over it,
    // not over another item.
    const CPoint q = CentreOf(s.grid.GetThumbnailRect(5, 0, 0));
    const CPoint other = CentreOf(s.grid.GetThumbnailRect(6, 0, 0));
    Sleep(GetDoubleClickTime() + 50);
    s.grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(q.x, q.y));
    s.grid.SendMessage(WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(other.x, other.y));
    EXPECT_FALSE(s.grid.IsItemSelected(5));
    Sleep(GetDoubleClickTime() + 50);
    s.grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(q.x, q.y));
    s.grid.SendMessage(WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(q.x, q.y));
    EXPECT_TRUE(s.grid.IsItemSelected(5));
    EXPECT_TRUE(s.grid.IsItemSelected(1));
}

TEST_F(GridSelect, ClickOnANameBeforeAnyPressDoesNotRename)
{
    // The press index starts at -1: a press outside every thumbnail tests
    // no name box of a stale or missing item.
    Scene s(860, 600);
    FourColumns(s, 3);
    const CRect gap(s.grid.GetItemRect(3).left, 10, s.grid.GetItemRect(3).right, 20);
    EXPECT_EQ(s.grid.GetPressIndex(), -1);
    Click(s.grid, CentreOf(gap));
    EXPECT_FALSE(s.grid.GetRenameEdit().IsWindowVisible());
    EXPECT_EQ(s.grid.GetSelectionCount(), 0);
}

TEST_F(GridSelect, BandFromTheGapAndBack)
{
    Scene s(860, 600);
    FourColumns(s, 12);
    // Start in the gap right of thumbnail 0 (inside cell 0 but past its
    // box): the band starts at column 1.
    const CRect t0 = s.grid.GetThumbnailRect(0, 0, 0);
    const CPoint start(t0.right + 4, t0.top + 20);
    s.grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    ASSERT_EQ(s.grid.GetBandMode(), 0);
    const CPoint farPoint = CentreOf(s.grid.GetThumbnailRect(6, 0, 0));
    s.grid.TrackRubberBand(farPoint.x, farPoint.y, TRUE, FALSE, FALSE);
    EXPECT_EQ(SelectedIndexes(s.grid), (std::vector<int>{1, 2, 5, 6}));
    // Back towards the start: the cells left behind are cleared again.
    const CPoint nearPoint = CentreOf(s.grid.GetThumbnailRect(1, 0, 0));
    s.grid.TrackRubberBand(nearPoint.x, nearPoint.y, TRUE, FALSE, FALSE);
    EXPECT_EQ(SelectedIndexes(s.grid), std::vector<int>{1});
    s.log.Clear();
    s.grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(nearPoint.x, nearPoint.y));
    EXPECT_EQ(s.grid.GetBandMode(), -1);
    EXPECT_EQ(s.log.Count(kOvkNNotifySelection), 1);
    // A Ctrl band restores the marks it passed over.
    s.grid.SelectItem(9, TRUE);
    s.grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(start.x, start.y));
    ASSERT_EQ(s.grid.GetBandMode(), 2);
    const CPoint low = CentreOf(s.grid.GetThumbnailRect(9, 0, 0));
    s.grid.TrackRubberBand(low.x, low.y, TRUE, FALSE, FALSE);
    EXPECT_FALSE(s.grid.IsItemSelected(9));  // toggled off
    EXPECT_TRUE(s.grid.IsItemSelected(5));
    s.grid.TrackRubberBand(nearPoint.x, nearPoint.y, TRUE, FALSE, FALSE);
    EXPECT_TRUE(s.grid.IsItemSelected(9));  // restored
    EXPECT_FALSE(s.grid.IsItemSelected(5));
    s.grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(nearPoint.x, nearPoint.y));
}

TEST_F(GridSelect, MouseMessagesGoToTheLibrarysToolTip)
{
    Scene s(860, 600);
    FourColumns(s, 4);
    corvane_test::EmptyThreadToolTipSlot();
    ASSERT_FALSE(OvkYToolTipCtrl::IsInstalled());
    // A key is no mouse message: nothing.
    MSG key = {s.grid.m_hWnd, WM_KEYUP, 'Q', 0, 0, {0, 0}};
    s.grid.PreTranslateMessage(&key);
    EXPECT_FALSE(OvkYToolTipCtrl::IsInstalled());
    // A move over the grid installs the library's control for the grid's
    // top-level window, with the grid's delay.
    MSG move = {s.grid.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {0, 0}};
    EXPECT_FALSE(s.grid.PreTranslateMessage(&move));
    ASSERT_TRUE(OvkYToolTipCtrl::IsInstalled());
    CToolTipCtrl* tip = AfxGetModuleThreadState()->m_pToolTip;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(::GetWindow(tip->GetSafeHwnd(), GW_OWNER), s.parent);
    EXPECT_EQ(tip->GetDelayTime(TTDT_INITIAL), 500);
    corvane_test::EmptyThreadToolTipSlot();
}

TEST_F(GridSelect, ToolTipTextsAndHitTest)
{
    Scene s(860, 600);
    struct Case {
        int size;
        const char* kb;
    };
    const Case cases[] = {{1536000, "1,500KB"}, {2048, "2KB"}, {2049, "3KB"}, {0, "0KB"}};
    for (const Case& c : cases) {
        OvkNFileData* r = AddRecord(s.grid, "f" + std::to_string(c.size) + ".jpg", fx.section, 0x808080, 20, 20);
        r->m_nFileSize = c.size;
        r->m_strTypeText = "JPEG";
        r->m_rcImage = RECT{0, 0, 640, 480};
    }
    OvkNFileData* failed = AddRecord(s.grid, "bad.jpg");
    failed->m_nState = kOvkNStateFailed;
    failed->m_strTypeText = "JPEG";
    s.Layout();
    for (size_t i = 0; i < 4; ++i) {
        const std::string text(s.grid.GetToolTipText(static_cast<int>(i)));
        EXPECT_NE(text.find(std::string("JPEG, ") + cases[i].kb), std::string::npos) << text;
        EXPECT_EQ(text.find("#" + std::to_string(i + 1) + ": "), 0u) << text;
        EXPECT_NE(text.find("[640x480]"), std::string::npos) << text;
    }
    const std::string bad(s.grid.GetToolTipText(4));
    EXPECT_EQ(bad.find("#5: bad.jpg [\x93\xc7\x8d\x9e\x82\xdd"
                       "Error]"),
              0u)
        << bad;
    // The tool of a point and the text the tip asks for.
    TOOLINFOA info = {};
    info.cbSize = sizeof(info);
    const CPoint p = CentreOf(s.grid.GetThumbnailRect(1, 0, 0));
    EXPECT_EQ(s.grid.OnToolHitTest(p, &info), 2);
    EXPECT_EQ(info.uId, 1u);
    EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACKA);
    NMTTDISPINFOA need = {};
    need.hdr.hwndFrom = nullptr;
    need.hdr.idFrom = 1;
    need.hdr.code = TTN_NEEDTEXTA;
    EXPECT_EQ(s.grid.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&need)), 1);
    ASSERT_NE(need.lpszText, nullptr);
    EXPECT_NE(std::string(need.lpszText).find("2KB"), std::string::npos);
    // Outside every item: the window's own answer (no tool).
    EXPECT_EQ(s.grid.OnToolHitTest(CPoint(855, 595), &info), -1);
    // The class layer's filter puts the item under the mouse into the
    // thread's tool tip, one tool at a time, and takes it out again.
    HWND tip = CWnd::GetThreadToolTip();
    ASSERT_NE(tip, nullptr);
    MSG move = {s.grid.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y), 0, {0, 0}};
    EXPECT_FALSE(s.grid.PreTranslateMessage(&move));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    TTTOOLINFOA shown = {};
    shown.cbSize = sizeof(shown);
    ASSERT_TRUE(SendMessageA(tip, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&shown)));
    EXPECT_EQ(shown.hwnd, s.grid.m_hWnd);
    EXPECT_EQ(shown.uId, 1u);
    const CPoint q = CentreOf(s.grid.GetThumbnailRect(2, 0, 0));
    move.lParam = MAKELPARAM(q.x, q.y);
    s.grid.PreTranslateMessage(&move);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    ASSERT_TRUE(SendMessageA(tip, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&shown)));
    EXPECT_EQ(shown.uId, 2u);
    move.lParam = MAKELPARAM(855, 595);
    s.grid.PreTranslateMessage(&move);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

}  // namespace ovkn_thumb_select_test
}  // namespace
