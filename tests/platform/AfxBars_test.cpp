#include "afxbars.h"

#include <gtest/gtest.h>

#include <string>

#include "afx.h"
#include "afxext.h"

namespace {

// A bar of a fixed size, to see where the frame puts it.
class FixedBar : public CControlBar {
public:
    CSize size;
    int updates = 0;
    CSize CalcFixedLayout(BOOL, BOOL) override { return size; }
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override { ++updates; }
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
    void PostNcDestroy() override { }
};

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::string ChildRect(CWnd& child, CWnd& parent)
{
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return Text(r);
}

}  // namespace

TEST(CControlBar, FramePlacesBarsAlongTheirEdgesAndThePaneInTheRest)
{
    TestFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "bars", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
    FixedBar top, left;
    ASSERT_TRUE(top.Make(&frame, CBRS_ALIGN_TOP, CSize(32767, 24)));
    ASSERT_TRUE(left.Make(&frame, CBRS_ALIGN_LEFT, CSize(30, 32767)));
    CWnd pane;
    ASSERT_TRUE(pane.CreateEx(0, nullptr, "pane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), &frame, 0xE900));
    frame.RecalcLayout();
    CRect client;
    frame.GetClientRect(&client);
    EXPECT_EQ(ChildRect(top, frame), Text(CRect(0, 0, client.right, 24)));
    EXPECT_EQ(ChildRect(left, frame), Text(CRect(0, 24, 30, client.bottom)));
    EXPECT_EQ(ChildRect(pane, frame), Text(CRect(30, 24, client.right, client.bottom)));
    // The idle update reaches every bar.
    frame.SendIdleUpdate();
    EXPECT_EQ(top.updates, 0);  // hidden frame: its bars are not visible
    frame.ShowWindow(SW_SHOW);
    frame.SendIdleUpdate();
    EXPECT_EQ(top.updates, 1);
    EXPECT_EQ(left.updates, 1);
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
    BOOL maximized = TRUE;
    EXPECT_EQ(frame.MDIGetActive(&maximized), nullptr);
    EXPECT_FALSE(maximized);
    EXPECT_EQ(frame.GetActiveFrame(), &frame);
    frame.RecalcLayout();
    CRect client, mdi;
    frame.GetClientRect(&client);
    ::GetWindowRect(frame.m_hWndMDIClient, &mdi);
    EXPECT_EQ(mdi.Width(), client.Width());
    frame.DestroyWindow();
}

TEST(CProgressCtrl, RangesAndPositions)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "progress", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&init);
    CProgressCtrl bar;
    ASSERT_TRUE(bar.CreateEx(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 150, 20), &parent, 5));
    int low = -1, high = -1;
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
