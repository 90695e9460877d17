/*
 * Checks that a locked splitter can neither be dragged nor shows the sizing cursor, and that both
 * work again once it is unlocked. SplitterHost builds a splitter with two panes, and its helpers
 * send the mouse and cursor messages directly.
 */
#include <gtest/gtest.h>

#include "BaseTestApp.h"
#include "CBCT_SmallCtrls.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_splitter_test {

struct SplitterHost {
    CWnd parent;
    CBCT_Splitter splitter;
    CWnd left, right;
    // The order matters. The panes need the splitter as their parent and take their ids from it,
    // and RecalcLayout can run only when both panes exist.
    SplitterHost()
    {
        parent.CreateEx(0, nullptr, "splitter host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200, nullptr,
                        nullptr);
        splitter.CreateStatic(&parent, 1, 2);
        left.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), &splitter, splitter.IdFromRowCol(0, 0));
        right.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), &splitter,
                       splitter.IdFromRowCol(0, 1));
        splitter.SetColumnInfo(0, 100, 10);
        splitter.MoveWindow(0, 0, 380, 150);
        splitter.RecalcLayout();
    }
    ~SplitterHost() { parent.DestroyWindow(); }
    // The messages are sent, so the new column width can be read as soon as Drag returns.
    void Drag(int fromX, int toX)
    {
        splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(fromX, 50));
        splitter.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(toX, 50));
        splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(toX, 50));
    }
    int Ideal()
    {
        int ideal = 0, min = 0;
        splitter.GetColumnInfo(0, ideal, min);
        return ideal;
    }
    // The cursor the splitter sets with the mouse over its bar.
    HCURSOR CursorOverBar()
    {
        // The first column is 100 wide, so x = 102 lies on the bar. The arrow is set first, so
        // that a sizing cursor found afterwards must come from the answer to WM_SETCURSOR.
        POINT p = {102, 50};
        ::ClientToScreen(splitter.GetSafeHwnd(), &p);
        ::SetCursorPos(p.x, p.y);
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        splitter.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(splitter.GetSafeHwnd()),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return ::GetCursor();
    }
};

}  // namespace cbct_splitter_test
}  // namespace

TEST(CBCT_Splitter, LockedSplitterNeitherDragsNorShowsItsCursor)
{
    using namespace cbct_splitter_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    SplitterHost host;
    HCURSOR sizing = ::LoadCursor(nullptr, IDC_SIZEWE);

    host.splitter.SetSplitterLock(TRUE);
    host.Drag(102, 180);
    EXPECT_EQ(host.Ideal(), 100);
    EXPECT_FALSE(host.splitter.IsTracking());
    EXPECT_NE(host.CursorOverBar(), sizing);

    host.splitter.SetSplitterLock(FALSE);
    EXPECT_EQ(host.CursorOverBar(), sizing);
    host.Drag(102, 180);
    // The bar moves by the distance of the drag, not to the mouse position: 100 + (180 - 102) =
    // 178.
    EXPECT_EQ(host.Ideal(), 178);
    CRect r;
    host.left.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 178);
}
