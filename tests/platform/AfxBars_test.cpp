/*
 * Checks how a frame lays out its control bars, how their places are saved to the profile and
 * restored, and a few basics of the MDI frame and the progress control. Bars of a fixed size hang
 * on a real frame window; RecalcLayout gives them strips along their edges and the pane what is
 * left. The bar state tests use BarFrame for the windows and ProfileApp for a registry key of
 * their own. The application object is created first there, as saving and loading go through its
 * profile.
 */
#include "afxbars.h"

#include <gtest/gtest.h>

#include <string>

#include "afx.h"
#include "afxext.h"

namespace {
namespace afx_bars_test {

// A bar of a fixed size, to see where the frame puts it.
class FixedBar : public CControlBar {
public:
    // Returned unchanged as the wanted size. 32767 along an edge stands for as long as possible;
    // the frame cuts it to the room it has.
    CSize size;
    int updates = 0;
    CSize CalcFixedLayout(BOOL, BOOL) override { return size; }
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override { ++updates; }
    // Sets up by hand what the layout reads: the alignment goes into m_dwStyle, which is separate
    // from the window style passed to CreateEx. The id is fixed, so a second bar whose state is to
    // be saved needs another way to be created.
    BOOL Make(CFrameWnd* frame, DWORD style, CSize s)
    {
        size = s;
        m_dwStyle = style;
        m_pDockSite = frame;
        return CreateEx(0, nullptr, "bar", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), frame, 0xE810);
    }
};

class TestFrame : public CFrameWnd {
protected:
    // CFrameWnd deletes itself here by default, which would be wrong for a frame that is a local
    // variable or a member.
    void PostNcDestroy() override { }
};

// Rectangles are compared as text so that a failed check prints all four edges.
std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Window rectangles come in screen coordinates; they are turned into the parent's client
// coordinates so that the place of the frame on the screen does not matter.
std::string ChildRect(CWnd& child, CWnd& parent)
{
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return Text(r);
}

}  // namespace afx_bars_test
}  // namespace

TEST(CControlBar, FramePlacesBarsAlongTheirEdgesAndThePaneInTheRest)
{
    using namespace afx_bars_test;
    TestFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "bars", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
    FixedBar top, left;
    ASSERT_TRUE(top.Make(&frame, CBRS_ALIGN_TOP, CSize(32767, 24)));
    ASSERT_TRUE(left.Make(&frame, CBRS_ALIGN_LEFT, CSize(30, 32767)));
    CWnd pane;
    // 0xE900 is the id of MFC's first pane, by which the frame knows the window that gets the rest
    // of the client area.
    ASSERT_TRUE(pane.CreateEx(0, nullptr, "pane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), &frame, 0xE900));
    frame.RecalcLayout();
    CRect client;
    frame.GetClientRect(&client);
    EXPECT_EQ(ChildRect(top, frame), Text(CRect(0, 0, client.right, 24)));
    // The top bar was created first and takes the full width, so the left bar starts below it at
    // 24.
    EXPECT_EQ(ChildRect(left, frame), Text(CRect(0, 24, 30, client.bottom)));
    EXPECT_EQ(ChildRect(pane, frame), Text(CRect(30, 24, client.right, client.bottom)));
    // The idle update reaches every bar.
    frame.SendIdleUpdate();
    EXPECT_EQ(top.updates, 0);  // hidden frame: its bars are not visible
    frame.ShowWindow(SW_SHOW);
    frame.SendIdleUpdate();
    EXPECT_EQ(top.updates, 1);
    EXPECT_EQ(left.updates, 1);
    // Takes the child windows along while the bar and pane objects still exist.
    frame.DestroyWindow();
}

TEST(CMDIFrameWnd, ClientFillsTheFrameAndAnswersTheActiveChild)
{
    class MdiFrame : public CMDIFrameWnd {
    protected:
        void PostNcDestroy() override { }
    } frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "mdi", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
    ASSERT_NE(frame.m_hWndMDIClient, nullptr);
    // Starts as TRUE, so the check below proves that the call wrote FALSE even without a child
    // window.
    BOOL maximized = TRUE;
    EXPECT_EQ(frame.MDIGetActive(&maximized), nullptr);
    EXPECT_FALSE(maximized);
    // With no active child the frame answers with itself.
    EXPECT_EQ(frame.GetActiveFrame(), &frame);
    frame.RecalcLayout();
    CRect client, mdi;
    frame.GetClientRect(&client);
    ::GetWindowRect(frame.m_hWndMDIClient, &mdi);
    // Only the widths are compared, because one rectangle is in screen and the other in client
    // coordinates.
    EXPECT_EQ(mdi.Width(), client.Width());
    frame.DestroyWindow();
}

TEST(CProgressCtrl, RangesAndPositions)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "progress", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
    // The window class of the progress bar has to be registered before a window of it can be
    // created.
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&init);
    CProgressCtrl bar;
    ASSERT_TRUE(bar.CreateEx(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 150, 20), &parent, 5));
    int low = -1, high = -1;
    // 70000 does not fit in 16 bits, so this range takes the 32-bit call; SetRange below takes
    // 16-bit limits.
    bar.SetRange32(0, 70000);
    bar.GetRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 70000);
    bar.SetRange(0, 1000);
    bar.GetRange(low, high);
    EXPECT_EQ(high, 1000);
    bar.SetPos(400);
    EXPECT_EQ(bar.GetPos(), 400);
    bar.SetStep(100);
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 500);
    parent.DestroyWindow();
}

namespace {
namespace afx_bars_test {

// An application whose profile lives in the registry under a test key.
class ProfileApp : public CWinApp {
public:
    ProfileApp() : CWinApp("Bar state test") { SetRegistryKey("CorvaneTest\\BarState"); }
    // Removes the whole test branch from the registry, so no saved state reaches the next test or
    // run.
    ~ProfileApp() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\CorvaneTest"); }
};

// Reads the registry directly, not through the application, so a save is checked apart from the
// code that loads it. The key is made of the registry key, the application name and the section. A
// missing value leaves 0xFFFFFFFF, which keeps it distinct from a stored 0.
DWORD ProfileValue(const char* section, const char* entry)
{
    CString key = CString("Software\\CorvaneTest\\BarState\\Bar state test\\") + section;
    DWORD value = 0xFFFFFFFF, size = sizeof(value);
    ::RegGetValueA(HKEY_CURRENT_USER, key, entry, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

// A frame with a top and a side bar in their starting places. The destructor destroys the window
// while the bars, which are members, still exist.
struct BarFrame {
    TestFrame frame;
    FixedBar top, side;
    BarFrame()
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(frame.CreateEx(0, nullptr, "bars", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
        EXPECT_TRUE(top.Make(&frame, CBRS_ALIGN_TOP, CSize(32767, 24)));
        // Built without Make because this bar needs an id of its own, 0xE811: saved state is
        // matched to bars by id.
        side.size = CSize(30, 32767);
        side.m_dwStyle = CBRS_ALIGN_LEFT;
        side.m_pDockSite = &frame;
        EXPECT_TRUE(side.CreateEx(0, nullptr, "side", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), &frame, 0xE811));
        frame.RecalcLayout();
    }
    ~BarFrame()
    {
        if (::IsWindow(frame.GetSafeHwnd()))
            frame.DestroyWindow();
    }
};

}  // namespace afx_bars_test
}  // namespace

TEST(CFrameWnd, BarStateRoundTripsThroughTheProfile)
{
    using namespace afx_bars_test;
    ProfileApp app;
    {
        // The scope ends this frame before the second one is made, whose bars stand in their
        // starting places again, so only the load can move them.
        BarFrame saved;
        // The side bar moves to the right and hides; the top bar floats.
        AfxDockControlBar(&saved.side, CBRS_ALIGN_RIGHT);
        saved.side.ShowWindow(SW_HIDE);
        AfxFloatControlBar(&saved.top, CPoint(60, 70));
        saved.frame.SaveBarState("Bars\\Main");
        // The summary holds the number of bars, and each bar has a section numbered from 0.
        EXPECT_EQ(ProfileValue("Bars\\Main-Summary", "Bars"), 2u);
        // The sections follow the bars in window order; find each by id.
        bool sawTop = false, sawSide = false;
        for (const char* section : {"Bars\\Main-Bar0", "Bars\\Main-Bar1"}) {
            const DWORD id = ProfileValue(section, "BarID");
            if (id == 0xE810) {
                sawTop = true;
                EXPECT_EQ(ProfileValue(section, "Floating"), 1u);
                EXPECT_EQ(ProfileValue(section, "Visible"), 1u);
                EXPECT_EQ(ProfileValue(section, "XPos"), 60u);
            } else if (id == 0xE811) {
                sawSide = true;
                EXPECT_EQ(ProfileValue(section, "Docking"), static_cast<DWORD>(CBRS_ALIGN_RIGHT));
                EXPECT_EQ(ProfileValue(section, "Visible"), 0u);
                EXPECT_EQ(ProfileValue(section, "Floating"), 0u);
            }
        }
        EXPECT_TRUE(sawTop);
        EXPECT_TRUE(sawSide);
        // The state is already saved and does not change by this; the bar just becomes a child of
        // the frame again before that is destroyed.
        AfxDockControlBar(&saved.top, CBRS_ALIGN_TOP);
    }
    BarFrame loaded;
    loaded.frame.LoadBarState("Bars\\Main");
    EXPECT_TRUE(loaded.top.IsFloating());
    // A floating bar is a child of its own mini frame, whose position on the screen is the one
    // that was saved.
    HWND mini = ::GetParent(loaded.top.GetSafeHwnd());
    ASSERT_NE(mini, loaded.frame.GetSafeHwnd());
    CRect at;
    ::GetWindowRect(mini, &at);
    EXPECT_EQ(at.left, 60);
    EXPECT_EQ(at.top, 70);
    EXPECT_EQ(loaded.side.GetBarStyle() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_RIGHT));
    EXPECT_EQ(loaded.side.GetStyle() & WS_VISIBLE, 0u);
    // Docked again, the bar returns to the frame and the mini frame goes.
    AfxDockControlBar(&loaded.top, CBRS_ALIGN_BOTTOM);
    EXPECT_EQ(::GetParent(loaded.top.GetSafeHwnd()), loaded.frame.GetSafeHwnd());
    EXPECT_FALSE(::IsWindow(mini));
}

TEST(CFrameWnd, MissingOrDamagedBarStateLeavesTheBars)
{
    using namespace afx_bars_test;
    ProfileApp app;
    // The same bars serve all cases below, so each refused state must leave them as they were for
    // the next.
    BarFrame bars;
    // Nothing saved.
    bars.frame.LoadBarState("Bars\\None");
    EXPECT_EQ(bars.top.GetBarStyle() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_TOP));
    EXPECT_NE(bars.side.GetStyle() & WS_VISIBLE, 0u);
    struct Case {
        int bars;
        int id;
        int docking;
        int floating, x, y;
    };
    const Case cases[] = {
        {100000, 0xE810, CBRS_ALIGN_BOTTOM, 0, 0, 0},            // a count past any frame's bars
        {-3, 0xE810, CBRS_ALIGN_BOTTOM, 0, 0, 0},                // negative
        {1, 0x1234, CBRS_ALIGN_BOTTOM, 0, 0, 0},                 // no bar of that id
        {1, 0xE810, CBRS_ALIGN_TOP | CBRS_ALIGN_LEFT, 0, 0, 0},  // two sides at once
        {1, 0xE810, 0, 0, 0, 0},                                 // no side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bars);
        app.WriteProfileInt("Bars\\Bad-Summary", "Bars", c.bars);
        app.WriteProfileInt("Bars\\Bad-Bar0", "BarID", c.id);
        app.WriteProfileInt("Bars\\Bad-Bar0", "Docking", c.docking);
        app.WriteProfileInt("Bars\\Bad-Bar0", "Floating", c.floating);
        bars.frame.LoadBarState("Bars\\Bad");
        // Compares the side and the floating flag together: the bar must still be docked, and at
        // the top only.
        EXPECT_EQ(bars.top.GetBarStyle() & (CBRS_ALIGN_ANY | CBRS_FLOATING), static_cast<DWORD>(CBRS_ALIGN_TOP));
    }
    // A floating position off every screen comes back onto the screen.
    app.WriteProfileInt("Bars\\Bad-Summary", "Bars", 1);
    app.WriteProfileInt("Bars\\Bad-Bar0", "BarID", 0xE810);
    // Docking still holds the 0 of the last case, so only the floating flag and the position
    // decide here.
    app.WriteProfileInt("Bars\\Bad-Bar0", "Floating", 1);
    app.WriteProfileInt("Bars\\Bad-Bar0", "XPos", 90000);
    app.WriteProfileInt("Bars\\Bad-Bar0", "YPos", -90000);
    bars.frame.LoadBarState("Bars\\Bad");
    ASSERT_TRUE(bars.top.IsFloating());
    CRect at;
    ::GetWindowRect(::GetParent(bars.top.GetSafeHwnd()), &at);
    // The virtual screen spans all monitors and may start at negative coordinates, so its limits
    // are asked for and not taken as 0.
    EXPECT_LT(at.left, ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_GE(at.top, ::GetSystemMetrics(SM_YVIRTUALSCREEN));
    AfxDockControlBar(&bars.top, CBRS_ALIGN_TOP);
}
