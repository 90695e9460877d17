/*
 * Shows a real hint window owned by a recording window and checks its place, size, painting and
 * end, and who holds the mouse capture. The fixture creates the owner first and the hint second;
 * the tests then call ShowTip with a text, a screen point, a hot rectangle, a time and a placement
 * flag. While shown, the hint holds the capture, so mouse messages reach it first and go on to the
 * owner in the owner's client coordinates. Results are read back from the windows themselves and
 * from the owner's event list.
 */
#include "OvkYToolTip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OvkYBase.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace ovky_popup_wnd_test {

// The owner of the hint: records the mouse messages passed on to it.
class Owner : public CWnd {
public:
    struct Event {
        UINT message;
        UINT flags;
        POINT point;
    };
    std::vector<Event> events;

protected:
    afx_msg void OnRButtonDown(UINT flags, CPoint p) { events.push_back({WM_RBUTTONDOWN, flags, p}); }
    afx_msg void OnLButtonDown(UINT flags, CPoint p) { events.push_back({WM_LBUTTONDOWN, flags, p}); }
    afx_msg void OnMouseMove(UINT flags, CPoint p) { events.push_back({WM_MOUSEMOVE, flags, p}); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Owner, CWnd)
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

class OvkYToolTipWndShow : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        // The no-activate style and SW_SHOWNOACTIVATE keep the test from taking the focus. The
        // window covers 100..400 by 100..300 on the screen, so the hot rectangle used by several
        // tests, 100..200 by 100..150, lies over it.
        ASSERT_TRUE(owner.CreateEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, nullptr, "owner", WS_POPUP, 100, 100, 300, 200,
                                   nullptr, nullptr));
        owner.ShowWindow(SW_SHOWNOACTIVATE);
        ASSERT_TRUE(tip.Create(&owner, CRect(0, 0, 0, 0), nullptr, WS_POPUP));
        screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    void TearDown() override
    {
        // The hint goes first because destroying an owner also destroys the popups it owns. The
        // handle checks cover a SetUp that stopped before one of the windows existed.
        if (tip.GetSafeHwnd())
            tip.DestroyWindow();
        if (owner.GetSafeHwnd())
            owner.DestroyWindow();
        corvane_test::PumpUntil([] { return false; }, 0);
    }
    RECT TipRect()
    {
        RECT r;
        tip.GetWindowRect(&r);
        return r;
    }
    int WidestLine(const std::vector<const char*>& lines)
    {
        // Face and size have to match what the hint draws with, or the width check no longer
        // compares like with like. Byte escapes keep the name independent of the encoding of the
        // source file.
        const char face[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
        HDC dc = GetDC(tip.m_hWnd);
        int widest = 0;
        for (const char* line : lines) {
            const int w = OvkYBase::GetTextWidth(dc, line, 12, face);
            widest = w > widest ? w : widest;
        }
        ReleaseDC(tip.m_hWnd, dc);
        return widest;
    }

    Owner owner;
    OvkYToolTipWnd tip;
    SIZE screen = {0, 0};
};

}  // namespace ovky_popup_wnd_test
using ovky_popup_wnd_test::OvkYToolTipWndShow;
}  // namespace

TEST_F(OvkYToolTipWndShow, ThreeLinesAreFortyFourPixelsHigh)
{
    const RECT hot = {100, 100, 200, 150};
    tip.ShowTip("first line\nthe second, longer line\nthird", POINT{120, 110}, hot, 10000, FALSE);
    ASSERT_TRUE(tip.IsWindowVisible());
    ASSERT_EQ(tip.GetLines().GetSize(), 3);
    const RECT r = TipRect();
    EXPECT_EQ(r.bottom - r.top, 44);
    EXPECT_EQ(r.right - r.left, WidestLine({"first line", "the second, longer line", "third"}) + 4);
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 110 + 22);
    EXPECT_TRUE(tip.IsCapturing());
    EXPECT_EQ(GetCapture(), tip.m_hWnd);

    // Handles the pending paint at once; without it the picture could be taken before the hint has
    // drawn itself.
    tip.UpdateWindow();
    HDC dc = GetDC(tip.m_hWnd);
    const RECT client = {0, 0, r.right - r.left, r.bottom - r.top};
    const corvane_test::WindowPicture c = corvane_test::CaptureDC(dc, client);
    ReleaseDC(tip.m_hWnd, dc);
    EXPECT_FALSE(corvane_test::SavePicturePng(c, "hint_window").empty());
    // Framed in the pen's colour, filled with the hint colour.
    const COLORREF back = GetSysColor(COLOR_INFOBK);
    // One pixel in from the last column and row lies just inside the frame. COLORREF keeps red in
    // its low byte while the picture holds 0xRRGGBB, hence the swapped order.
    EXPECT_EQ(c.At(client.right - 2, client.bottom - 2),
              static_cast<uint32_t>(GetRValue(back) << 16 | GetGValue(back) << 8 | GetBValue(back)));
    EXPECT_NE(c.At(0, 0), c.At(client.right - 2, client.bottom - 2));

    tip.HideTip();
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_NE(GetCapture(), tip.m_hWnd);
    EXPECT_TRUE(tip.GetText().IsEmpty());
}

TEST_F(OvkYToolTipWndShow, PointOutsideTheHotRectangleShowsNothing)
{
    const RECT hot = {100, 100, 200, 150};
    tip.ShowTip("shown", POINT{120, 110}, hot, 10000, FALSE);
    const RECT before = TipRect();
    tip.ShowTip("other", POINT{250, 110}, hot, 10000, FALSE);
    EXPECT_EQ(tip.GetText(), "shown");
    const RECT after = TipRect();
    EXPECT_TRUE(EqualRect(&before, &after));
    tip.ShowTip("", POINT{120, 110}, hot, 10000, FALSE);
    EXPECT_EQ(tip.GetText(), "shown");
}

TEST_F(OvkYToolTipWndShow, PlacementNearTheScreenEdges)
{
    // On a screen 768 high this is 758. The usual place, 22 below the point, would start at 780
    // and miss the screen, so the hint goes above and ends at 756. With TRUE the top sits at 758
    // itself.
    const int bottomY = screen.cy - 10;
    const RECT low = {0, bottomY - 5, 50, bottomY + 5};
    tip.ShowTip("one\ntwo", POINT{10, bottomY}, low, 10000, FALSE);
    RECT r = TipRect();
    EXPECT_EQ(r.bottom, bottomY - 2);  // above the point
    tip.ShowTip("one\ntwo", POINT{10, bottomY}, low, 10000, TRUE);
    r = TipRect();
    EXPECT_EQ(r.top, bottomY);  // its top at the point

    const RECT right = {screen.cx - 20, 100, screen.cx, 200};
    tip.ShowTip("a hint near the right edge", POINT{screen.cx - 5, 150}, right, 10000, FALSE);
    r = TipRect();
    EXPECT_EQ(r.right, screen.cx);
}

TEST_F(OvkYToolTipWndShow, SecondHintKeepsTheFirstCapture)
{
    owner.SetCapture();
    const RECT hot = {100, 100, 200, 150};
    tip.ShowTip("first", POINT{120, 110}, hot, 10000, FALSE);
    EXPECT_EQ(GetCapture(), tip.m_hWnd);
    // The hint already holds the capture here. Were it to note itself as the previous holder, the
    // capture could not go back to the owner at the end.
    tip.ShowTip("second", POINT{130, 120}, hot, 30, FALSE);
    EXPECT_EQ(GetCapture(), tip.m_hWnd);
    EXPECT_EQ(tip.GetText(), "second");
    // The new, short time ends the hint; the capture goes back to the owner.
    struct Ctx {
        OvkYToolTipWnd* tip;
    } ctx = {&tip};
    EXPECT_TRUE(corvane_test::PumpUntil([&ctx] { return !ctx.tip->IsWindowVisible(); }, 3000));
    EXPECT_FALSE(tip.IsTimerRunning());
    EXPECT_EQ(GetCapture(), owner.m_hWnd);
    ReleaseCapture();
}

TEST_F(OvkYToolTipWndShow, ButtonPressesHideAndReachTheOwner)
{
    const RECT hot = {100, 100, 200, 150};
    tip.ShowTip("press me", POINT{120, 110}, hot, 10000, FALSE);
    const POINT inTip = {5, 6};
    POINT screenPoint = inTip;
    ClientToScreen(tip.m_hWnd, &screenPoint);
    tip.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(inTip.x, inTip.y));
    EXPECT_FALSE(tip.IsWindowVisible());
    ASSERT_EQ(owner.events.size(), 1u);
    EXPECT_EQ(owner.events[0].message, static_cast<UINT>(WM_RBUTTONDOWN));
    EXPECT_EQ(owner.events[0].flags, static_cast<UINT>(MK_RBUTTON));
    POINT atOwner = owner.events[0].point;
    ClientToScreen(owner.m_hWnd, &atOwner);
    EXPECT_EQ(atOwner.x, screenPoint.x);
    EXPECT_EQ(atOwner.y, screenPoint.y);

    // Moving out of the hot rectangle hides a shown hint; the move goes on.
    tip.ShowTip("move", POINT{120, 110}, hot, 10000, FALSE);
    POINT away = {400, 400};
    // Mouse messages carry client coordinates, so the screen point is turned into the hint's own.
    // 400 lies outside the hot rectangle both ways.
    ScreenToClient(tip.m_hWnd, &away);
    tip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(away.x, away.y));
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(owner.events.back().message, static_cast<UINT>(WM_MOUSEMOVE));
}
