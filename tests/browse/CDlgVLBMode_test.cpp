// The view-mode panels: the zoom palette's row and modes, and the light-box
// mode bar's three layout forms.
#include "BrowseTestSupport.h"

#include "BrowseRes.h"
#include "CDlgVLBMode.h"

namespace {
namespace cdlg_vlb_mode_test {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        TestApp().SetStatusForTest(0x404);
        TestApp().SetVLBGearCheck(1);
        parent.reset(new PaneParent(700, 200));
    }
    void TearDown() override { parent.reset(); }
    CRect RectOf(CWnd* owner, CWnd* w)
    {
        CRect r;
        w->GetWindowRect(&r);
        owner->ScreenToClient(&r);
        return r;
    }
    static bool Visible(CWnd* w) { return w->GetSafeHwnd() != nullptr && (w->GetStyle() & WS_VISIBLE) != 0; }
    std::unique_ptr<PaneParent> parent;
};

TEST_F(PanelTest, ZoomPaletteRowAndModes)
{
    CDlgViewZoom zoom;
    ASSERT_TRUE(zoom.CreatePanel(parent.get()));
    zoom.ShowWindow(SW_SHOW);
    // One row from x 0 in the order fit, 1:1, out, in, scroll, normal.
    CWnd* order[6] = {&zoom.m_BtnFit, &zoom.m_BtnReal,   &zoom.m_BtnOut,
                      &zoom.m_BtnIn,  &zoom.m_BtnScroll, &zoom.m_BtnNormal};
    int x = 0;
    for (CWnd* b : order) {
        const CRect r = RectOf(&zoom, b);
        EXPECT_EQ(r.left, x);
        EXPECT_EQ(r.top, 0);
        x = r.right;
    }
    CRect w;
    zoom.GetWindowRect(&w);
    EXPECT_EQ(w.Width(), x);
    EXPECT_TRUE(zoom.m_BtnNormal.GetCheck());
    zoom.SetHideNormal(1);
    EXPECT_FALSE(Visible(&zoom.m_BtnNormal));

    // Modes reach the light-box panes in state 4 and the main pane in 2.
    ExposedPane* a = parent->AddPane(0, CRect(0, 0, 100, 100));
    ExposedPane* b = parent->AddPane(1, CRect(100, 0, 200, 100));
    ExposedPane* main = parent->AddPane(4, CRect(200, 0, 300, 100));
    CAppImageWnd* panes[2] = {a, b};
    zoom.SetTargetPanes(main, panes, 2);
    zoom.SetMouseMode(3);
    EXPECT_TRUE(zoom.m_BtnScroll.GetCheck());
    EXPECT_FALSE(zoom.m_BtnIn.GetCheck());
    EXPECT_EQ(a->GetMouseMode(), 3);
    EXPECT_EQ(b->GetMouseMode(), 3);
    EXPECT_EQ(main->GetMouseMode(), 0);
    TestApp().SetStatusForTest(2);
    zoom.SetMouseMode(2);
    EXPECT_EQ(main->GetMouseMode(), 2);
    EXPECT_EQ(a->GetMouseMode(), 3);
    zoom.SetMouseMode(7);  // no such mode: nothing
    EXPECT_EQ(main->GetMouseMode(), 2);
}

TEST_F(PanelTest, ModeBarForms)
{
    CDlgVLBMode bar;
    ASSERT_TRUE(bar.CreatePanel(parent.get()));
    bar.MoveWindow(0, 0, 700, 40);
    bar.ShowWindow(SW_SHOW);
    EXPECT_EQ(bar.GetLayout(), 0x400);

    auto tallest = [&]() {
        int t = 0;
        CWnd* all[9] = {&bar.m_ViewZoom,    &bar.m_ChkGear, &bar.m_BtnPin, &bar.m_BtnLayout4, &bar.m_BtnLayout2V,
                        &bar.m_BtnLayout2H, &bar.m_BtnNext, &bar.m_ChkOne, &bar.m_ChkSelect};
        for (CWnd* w : all)
            t = std::max(t, static_cast<int>(RectOf(&bar, w).Height()));
        return t;
    };
    CRect c;
    // Form 0: the zoom palette, gear and pin hidden; the row right-aligned
    // 5 from the edge, 3 between, bottom-aligned; height the row's + 3.
    bar.SetLayoutForm(0);
    bar.Layout();
    EXPECT_FALSE(Visible(&bar.m_ViewZoom));
    EXPECT_FALSE(Visible(&bar.m_ChkGear));
    EXPECT_FALSE(Visible(&bar.m_BtnPin));
    bar.GetClientRect(&c);
    EXPECT_EQ(RectOf(&bar, &bar.m_BtnLayout4).right, c.right - 5);
    EXPECT_EQ(RectOf(&bar, &bar.m_BtnLayout2V).right, RectOf(&bar, &bar.m_BtnLayout4).left - 3);
    EXPECT_EQ(RectOf(&bar, &bar.m_BtnLayout4).bottom, c.bottom);
    EXPECT_EQ(c.Height(), tallest() + 3);

    // Form 1 on a wide bar: one row, palette at (5, 3), gear and pin after it.
    bar.SetLayoutForm(1);
    bar.Layout();
    bar.GetClientRect(&c);
    EXPECT_TRUE(Visible(&bar.m_ViewZoom));
    EXPECT_EQ(RectOf(&bar, &bar.m_ViewZoom).TopLeft(), CPoint(5, 3));
    EXPECT_EQ(RectOf(&bar, &bar.m_ChkGear).left, RectOf(&bar, &bar.m_ViewZoom).right + 3);
    EXPECT_EQ(RectOf(&bar, &bar.m_BtnPin).left, RectOf(&bar, &bar.m_ChkGear).right + 3);
    EXPECT_EQ(RectOf(&bar, &bar.m_BtnLayout4).top, 3);
    EXPECT_EQ(c.Height(), tallest() + 6);
    // Narrow: the row goes to a second line.
    bar.MoveWindow(0, 0, 200, c.Height());
    bar.Layout();
    bar.GetClientRect(&c);
    EXPECT_EQ(RectOf(&bar, &bar.m_BtnLayout4).top, tallest() + 6);
    EXPECT_EQ(c.Height(), 2 * tallest() + 3 + 6);

    // Form 2: the layout buttons, next, one and select hidden.
    bar.MoveWindow(0, 0, 700, 10);
    bar.SetLayoutForm(2);
    bar.Layout();
    bar.GetClientRect(&c);
    EXPECT_FALSE(Visible(&bar.m_BtnLayout4));
    EXPECT_FALSE(Visible(&bar.m_BtnNext));
    EXPECT_FALSE(Visible(&bar.m_ChkSelect));
    EXPECT_TRUE(Visible(&bar.m_BtnPin));
    EXPECT_EQ(c.Height(), tallest() + 6);

    // Layout buttons: exactly one pressed; applying sets the status.
    bar.SetLayout(0x100, 1);
    EXPECT_EQ(bar.GetLayout(), 0x100);
    EXPECT_TRUE(TestApp().GetBrowseStatus() & 4);
    bar.EnablePinButton(FALSE);
    EXPECT_FALSE(bar.m_BtnPin.IsWindowEnabled());
    bar.EnablePinButton(TRUE);
    EXPECT_TRUE(bar.m_BtnPin.IsWindowEnabled());
    // The gear check box sets the application's gear.
    bar.m_ChkGear.SetCheck(BST_UNCHECKED);
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VLB_GEAR, BN_CLICKED),
                    reinterpret_cast<LPARAM>(bar.m_ChkGear.GetSafeHwnd()));
    EXPECT_EQ(TestApp().GetVLBGearCheck(), 0);
}

}  // namespace cdlg_vlb_mode_test
}  // namespace
