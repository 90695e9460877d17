#include "OvkYToolTip.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace ovky_tool_tip_ctrl_test {

WINDOWPOS Proposal(int x, int y, int cx, int cy)
{
    WINDOWPOS p = {};
    p.x = x;
    p.y = y;
    p.cx = cx;
    p.cy = cy;
    p.flags = SWP_NOZORDER | SWP_NOREDRAW;
    return p;
}

}  // namespace ovky_tool_tip_ctrl_test
}  // namespace

TEST(OvkYToolTipCtrlArrange, SizeAndPlaceOfATallHint)
{
    using namespace ovky_tool_tip_ctrl_test;
    const SIZE grow = {2, 2}, screen = {800, 600};
    const POINT hot = {1, 1};
    RECT tip = {};
    // The proposal is tall enough: nothing changes.
    WINDOWPOS p = Proposal(100, 100, 200, 40);
    EXPECT_FALSE(OvkYToolTipCtrl::ArrangeTip(&p, RECT{0, 0, 180, 40}, grow, screen, hot, POINT{90, 90}, &tip));
    EXPECT_EQ(p.cy, 40);
    EXPECT_EQ(p.flags & SWP_NOREDRAW, static_cast<UINT>(SWP_NOREDRAW));

    struct Case {
        WINDOWPOS proposal;
        POINT last;
        RECT expected;
    };
    // The measured text is 100 x 60: the window 104 x 64.
    const Case cases[] = {
        {Proposal(100, 100, 80, 20), {90, 90}, {100, 100, 204, 164}},   // below and right of the point
        {Proposal(100, 100, 80, 20), {90, 150}, {100, 56, 204, 120}},   // the proposal above the point: bottom kept
        {Proposal(100, 560, 80, 20), {90, 550}, {100, 485, 204, 549}},  // no room below: above the point and hot spot
        {Proposal(50, 100, 80, 20), {90, 90}, {90, 100, 194, 164}},     // left of the point: at the point
        {Proposal(50, 100, 80, 20), {750, 90}, {695, 100, 799, 164}},   // no room right of it: against the edge
    };
    for (const Case& c : cases) {
        WINDOWPOS q = c.proposal;
        ASSERT_TRUE(OvkYToolTipCtrl::ArrangeTip(&q, RECT{0, 0, 100, 60}, grow, screen, hot, c.last, &tip));
        EXPECT_TRUE(EqualRect(&tip, &c.expected))
            << tip.left << " " << tip.top << " " << tip.right << " " << tip.bottom;
        EXPECT_EQ(q.cx, 104);
        EXPECT_EQ(q.cy, 64);
        EXPECT_EQ(q.flags & (SWP_NOSIZE | SWP_NOREDRAW), 0u);
    }
}

class OvkYToolTipCtrlInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        corvane_test::EmptyThreadToolTipSlot();
        ASSERT_TRUE(owner.CreateEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, nullptr, "owner", WS_POPUP, 50, 50, 300, 200,
                                   nullptr, nullptr));
        owner.ShowWindow(SW_SHOWNOACTIVATE);
        ASSERT_TRUE(child.CreateEx(0, nullptr, "child", WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, owner.m_hWnd,
                                   reinterpret_cast<HMENU>(7)));
    }
    void TearDown() override
    {
        corvane_test::EmptyThreadToolTipSlot();
        if (child.GetSafeHwnd())
            child.DestroyWindow();
        if (owner.GetSafeHwnd())
            owner.DestroyWindow();
        corvane_test::PumpUntil([] { return false; }, 0);
    }
    CWnd owner, child;
};

TEST_F(OvkYToolTipCtrlInstall, InstalledOncePerProcess)
{
    EXPECT_FALSE(OvkYToolTipCtrl::IsInstalled());
    OvkYToolTipCtrl::Install(&owner, 500);
    ASSERT_TRUE(OvkYToolTipCtrl::IsInstalled());
    CToolTipCtrl* first = AfxGetModuleThreadState()->m_pToolTip;
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<OvkYToolTipCtrl*>(first), nullptr);
    EXPECT_EQ(first->GetToolOwner(), CWnd::FromHandle(owner.m_hWnd));
    EXPECT_EQ(first->GetDelayTime(TTDT_INITIAL), 500);
    EXPECT_TRUE(first->GetStyle() & TTS_NOPREFIX);

    // While it exists, installing does nothing.
    OvkYToolTipCtrl::Install(&child, 100);
    EXPECT_EQ(AfxGetModuleThreadState()->m_pToolTip, first);

    // Its window destroyed, the next installation makes a new control.
    first->DestroyWindow();
    EXPECT_FALSE(OvkYToolTipCtrl::IsInstalled());
    const RECT position = OvkYToolTipCtrl::GetTipPosition();
    EXPECT_TRUE(IsRectEmpty(&position));
    OvkYToolTipCtrl::Install(&owner, 200);
    EXPECT_TRUE(OvkYToolTipCtrl::IsInstalled());
    ASSERT_NE(AfxGetModuleThreadState()->m_pToolTip, nullptr);
    EXPECT_EQ(AfxGetModuleThreadState()->m_pToolTip->GetDelayTime(TTDT_INITIAL), 200);

    // No owner and no main window: nothing.
    corvane_test::EmptyThreadToolTipSlot();
    EXPECT_FALSE(OvkYToolTipCtrl::IsInstalled());
    if (AfxGetMainWnd() == nullptr) {
        OvkYToolTipCtrl::Install(nullptr, 100);
        EXPECT_EQ(AfxGetModuleThreadState()->m_pToolTip, nullptr);
    }
}

TEST_F(OvkYToolTipCtrlInstall, MouseMessagesOfTheOwnerInstallIt)
{
    MSG msg = {};
    msg.hwnd = child.m_hWnd;
    msg.message = WM_LBUTTONDOWN;
    OvkYToolTipCtrl::OnMouseMessage(&msg, &owner, 300);
    EXPECT_FALSE(OvkYToolTipCtrl::IsInstalled());  // not a message it looks at

    // A window between with tool tips of its own ends it.
    msg.message = WM_MOUSEMOVE;
    child.EnableToolTips(TRUE);
    OvkYToolTipCtrl::OnMouseMessage(&msg, &owner, 300);
    EXPECT_FALSE(OvkYToolTipCtrl::IsInstalled());
    child.EnableToolTips(FALSE);

    // A message of a window that is not the owner's descendant ends it too.
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    msg.hwnd = other.m_hWnd;
    OvkYToolTipCtrl::OnMouseMessage(&msg, &owner, 300);
    EXPECT_FALSE(OvkYToolTipCtrl::IsInstalled());

    msg.hwnd = child.m_hWnd;
    OvkYToolTipCtrl::OnMouseMessage(&msg, &owner, 300);
    ASSERT_TRUE(OvkYToolTipCtrl::IsInstalled());
    EXPECT_EQ(AfxGetModuleThreadState()->m_pToolTip->GetToolOwner(), CWnd::FromHandle(owner.m_hWnd));
    other.DestroyWindow();
}

// A hint of several lines in a control that proposes one line grows to hold
// them and is painted by the control.
TEST_F(OvkYToolTipCtrlInstall, TallHintsGetTheirOwnSize)
{
    OvkYToolTipCtrl::Install(&owner, 100);
    ASSERT_TRUE(OvkYToolTipCtrl::IsInstalled());
    OvkYToolTipCtrl* tip = static_cast<OvkYToolTipCtrl*>(AfxGetModuleThreadState()->m_pToolTip);
    TOOLINFOA info = {};
    info.cbSize = sizeof info;
    info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = owner.m_hWnd;
    info.uId = 1;
    info.lpszText = const_cast<char*>("one\ntwo\nthree\nfour");
    ASSERT_TRUE(tip->SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
    tip->SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(200, 200));
    tip->SendMessage(TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    corvane_test::PumpUntil([] { return false; }, 0);
    CString text;
    tip->GetWindowText(text);
    if (text.IsEmpty())
        GTEST_SKIP() << "the tooltips control gives no text to measure";
    // A size too low for the four lines: the control takes its own.
    tip->SetWindowPos(nullptr, 300, 200, 60, 10, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r;
    tip->GetWindowRect(&r);
    HDC dc = GetDC(tip->m_hWnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(tip->SendMessage(WM_GETFONT)));
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(tip->m_hWnd, dc);
    EXPECT_GE(r.bottom - r.top, 4 * tm.tmHeight);
    EXPECT_TRUE(tip->IsOwnPaint());
    const RECT remembered = OvkYToolTipCtrl::GetTipPosition();
    EXPECT_EQ(remembered.bottom - remembered.top, r.bottom - r.top);
    EXPECT_EQ(remembered.left, 300);
    // The next move goes to the remembered place.
    tip->SetWindowPos(nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    tip->GetWindowRect(&r);
    EXPECT_EQ(r.left, remembered.left);
    EXPECT_EQ(r.top, remembered.top);
    tip->UpdateWindow();
    HDC own = GetDC(tip->m_hWnd);
    const RECT client = {0, 0, r.right - r.left, r.bottom - r.top};
    EXPECT_FALSE(corvane_test::SavePicturePng(corvane_test::CaptureDC(own, client), "tool_tip").empty());
    ReleaseDC(tip->m_hWnd, own);
    tip->SendMessage(TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
}
