// The application view under a real parent window: layout by status, the
// folder frame by pixel, pictures in the panes (reads, failed reads, stale
// background results, pins, arrows, swapping), stepping, and the shortcut
// list's drops and renaming.
#include "../base/EngineHost.h"
#include "../engine/readers/RawReaderTestSupport.h"
#include "AppTestApp.h"
#include "AppTestPictures.h"
#include "BrowseTestWindow.h"
#include "CBrowsePanes.h"
#include "CBCT_View.h"
#include "CAppDisplay1View.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_LinkListCtrl.h"
#include "CBCT_ThumbnailWnd.h"
#include "OvkEImageServer.h"
#include "OvkYTccb.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {
namespace cbct_application_view_test {

using app_test::WriteBmp;

RECT ChildRect(CWnd* parent, HWND child)
{
    RECT r = {};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, parent->GetSafeHwnd(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class AppViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        ASSERT_TRUE(host.Ready());
        app.ResetSettingsForTest();
        app.m_ShortCuts.clear();
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, 700,
                                    820, nullptr, nullptr));
        view = new CBCT_ApplicationView;
        ASSERT_TRUE(view->CreateView(&parent, CRect(0, 0, 300, 300), 101));
        // The image windows finish their set-up from a posted message.
        Pump();
    }
    void TearDown() override
    {
        if (view != nullptr) {
            if (view->GetSafeHwnd() != nullptr)
                view->DestroyWindow();
            delete view;
        }
        if (parent.GetSafeHwnd() != nullptr)
            parent.DestroyWindow();
        app.SetStatusForTest(0x201, 0x201);
        app.m_ShortCuts.clear();
    }
    void Status(int status)
    {
        app.SetStatusForTest(status, status);
        view->ChangeStatus(status);
    }
    void Pump()
    {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    std::string Picture(const char* name, int w = 40, int h = 30)
    {
        const std::string path = folder.File(name);
        WriteBmp(path, w, h, 200, 100, 50);
        return path;
    }

    EngineHost host;
    AppTestApp& app = TestApp();
    CWnd parent;
    CBCT_ApplicationView* view = nullptr;
    corvane_test::TempFolder folder;
};

TEST_F(AppViewTest, LayoutFollowsTheStatus)
{
    // Browse status with the shortcut area on a view 300 high: the list is
    // 100 high (a quarter would be 75), 3 pixels from the edges.
    Status(0x401);
    RECT list = ChildRect(view, view->GetShortcutList().GetSafeHwnd());
    EXPECT_EQ(list.bottom - list.top, 100);
    EXPECT_EQ(list.left, 3);
    EXPECT_EQ(list.right, 297);
    EXPECT_EQ(list.bottom, 297);
    RECT tree = ChildRect(view, view->GetFileTree().GetSafeHwnd());
    EXPECT_EQ(tree.left, 3);
    EXPECT_EQ(tree.top, 3);
    EXPECT_LT(tree.bottom, list.top);
    EXPECT_TRUE(::IsWindowVisible(view->GetShortcutList().GetSafeHwnd()));
    // Without the shortcut area the tree fills the view inset by 3.
    Status(0x201);
    tree = ChildRect(view, view->GetFileTree().GetSafeHwnd());
    EXPECT_EQ(tree.left, 3);
    EXPECT_EQ(tree.top, 3);
    EXPECT_EQ(tree.right, 297);
    EXPECT_EQ(tree.bottom, 297);
    EXPECT_FALSE(::IsWindowVisible(view->GetShortcutList().GetSafeHwnd()));

    // The light box: strip height by the thumbnail size step.
    view->MoveWindow(0, 0, 600, 800, TRUE);
    struct Case {
        int step;
        int strip;
    };
    const Case steps[] = {{0, 225}, {1, 265}, {2, 305}, {3, 345}, {4, 385}, {7, 225}};
    for (const Case& c : steps) {
        app.m_nThumbSize[2] = c.step;
        Status(0x404);
        RECT strip = ChildRect(view, view->GetStrip().GetSafeHwnd());
        EXPECT_EQ(strip.bottom - strip.top, c.strip) << c.step;
        EXPECT_EQ(strip.bottom, 800) << c.step;
        EXPECT_EQ(strip.right - strip.left, 600) << c.step;
    }
    // Four panes: w = 300, h = 800 - 305 - the mode bar's height; the mode
    // bar spans the width directly above the strip.
    app.m_nThumbSize[2] = 2;
    Status(0x404);
    HWND bar = view->GetModeBar().GetSafeHwnd();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(::IsWindowVisible(bar));
    const RECT barRect = ChildRect(view, bar);
    const int barHeight = barRect.bottom - barRect.top;
    EXPECT_GT(barHeight, 10);
    EXPECT_EQ(barRect.left, 0);
    EXPECT_EQ(barRect.right, 600);
    EXPECT_EQ(barRect.bottom, 800 - 305);
    // The application view's form: one row (zoom palette, gear and pin on
    // the left, the layout row on the right), the tallest control + 6 high.
    const RECT zoom = ChildRect(&view->GetModeBar(), view->GetModeBar().m_ViewZoom.GetSafeHwnd());
    EXPECT_EQ(zoom.left, 5);
    EXPECT_EQ(zoom.top, 3);
    EXPECT_TRUE(::IsWindowVisible(view->GetModeBar().m_BtnPin.GetSafeHwnd()));
    EXPECT_EQ(view->GetModeBar().GetLayout(), 0x400);
    const int w = 300;
    const int h = 800 - 305 - barHeight;
    const RECT panes[4] = {{5, 5, 5 + w - 7, 5 + (h - 2) / 2 - 7},
                           {w + 2, 5, w + 2 + w - 7, 5 + (h - 2) / 2 - 7},
                           {5, (h - 2) / 2 + 2, 5 + w - 7, (h - 2) / 2 + 2 + (h - 2) / 2 - 7},
                           {w + 2, (h - 2) / 2 + 2, w + 2 + w - 7, (h - 2) / 2 + 2 + (h - 2) / 2 - 7}};
    for (int pane = 0; pane < 4; ++pane) {
        RECT r = ChildRect(view, view->GetLightBoxPane(pane)->GetSafeHwnd());
        EXPECT_TRUE(::EqualRect(&r, &panes[pane]))
            << pane << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_TRUE(::IsWindowVisible(view->GetLightBoxPane(pane)->GetSafeHwnd())) << pane;
    }
    // Two panes; pane 3 current becomes pane 0.
    view->SetCurrentImage(3);
    Status(0x204);
    EXPECT_EQ(view->GetCurrentImage(), 0);
    RECT p1 = ChildRect(view, view->GetLightBoxPane(1)->GetSafeHwnd());
    EXPECT_EQ(p1.left, w + 2);
    EXPECT_EQ(p1.bottom - p1.top, h - 12);
    EXPECT_FALSE(::IsWindowVisible(view->GetLightBoxPane(2)->GetSafeHwnd()));
    EXPECT_FALSE(::IsWindowVisible(view->GetFileTree().GetSafeHwnd()));
    EXPECT_TRUE(::IsWindowVisible(bar));
    EXPECT_EQ(ChildRect(view, bar).bottom, 800 - 305);

    // Which panel each status shows; the one it shows fills the view
    // (strip and collections) or sits above the strip (mode bar).
    struct Shown {
        int status;
        bool tree, strip, bar, colA, colB;
    };
    const Shown table[] = {
        {0x201, true, false, false, false, false}, {0x401, true, false, false, false, false},
        {0x002, false, true, false, false, false}, {0x102, false, false, false, true, false},
        {0x202, false, false, false, false, true}, {0x402, false, false, false, false, false},
        {0x104, false, true, false, false, false}, {0x204, false, true, true, false, false},
        {0x404, false, true, true, false, false},
    };
    CDlgAppColA& colA = view->GetCollectionA();
    CDlgAppColB& colB = view->GetCollectionB();
    for (const Shown& c : table) {
        Status(c.status);
        EXPECT_EQ(::IsWindowVisible(view->GetFileTree().GetSafeHwnd()) != 0, c.tree) << std::hex << c.status;
        EXPECT_EQ(::IsWindowVisible(view->GetStrip().GetSafeHwnd()) != 0, c.strip) << std::hex << c.status;
        EXPECT_EQ(::IsWindowVisible(bar) != 0, c.bar) << std::hex << c.status;
        EXPECT_EQ(::IsWindowVisible(colA.GetSafeHwnd()) != 0, c.colA) << std::hex << c.status;
        EXPECT_EQ(::IsWindowVisible(colB.GetSafeHwnd()) != 0, c.colB) << std::hex << c.status;
        // The zoom palette and the two bars stay hidden in the view.
        EXPECT_FALSE(::IsWindowVisible(view->GetZoomPalette().GetSafeHwnd())) << std::hex << c.status;
        EXPECT_FALSE(::IsWindowVisible(view->GetClassBar().GetSafeHwnd())) << std::hex << c.status;
        EXPECT_FALSE(::IsWindowVisible(view->GetCollectionAddBar().GetSafeHwnd())) << std::hex << c.status;
        const RECT full = {0, 0, 600, 800};
        for (CWnd* filled : {c.colA ? static_cast<CWnd*>(&colA) : nullptr, c.colB ? static_cast<CWnd*>(&colB) : nullptr,
                             (c.status & 2) && c.strip ? static_cast<CWnd*>(&view->GetStrip()) : nullptr,
                             c.status == 0x104 ? static_cast<CWnd*>(&view->GetStrip()) : nullptr})
            if (filled != nullptr) {
                const RECT r = ChildRect(view, filled->GetSafeHwnd());
                EXPECT_TRUE(::EqualRect(&r, &full)) << std::hex << c.status;
            }
    }
    // The collection windows are the collections' strip windows.
    EXPECT_EQ(CDlgAppColA::GetStripWindow(0), &colA);
    EXPECT_EQ(CDlgAppColA::GetStripWindow(1), static_cast<CDlgAppColA*>(&colB));
    EXPECT_EQ(colA.GetViewMode(), 1);
    EXPECT_EQ(colB.GetViewMode(), 1);
}

// The mode bar in the light box, by pixel: the layout buttons sit in the
// bar's row right of the zoom palette, the pane frames end above the bar,
// and a pinned current pane turns the pin-dependent controls off.
TEST_F(AppViewTest, ModeBarInTheLightBox)
{
    view->MoveWindow(0, 0, 600, 800, TRUE);
    app.m_nThumbSize[2] = 0;
    Status(0x204);
    const std::string a = Picture("a.bmp", 60, 40);
    view->DisplayImage(0, a.c_str(), nullptr);
    view->SetCurrentImage(0);
    CDlgVLBMode& bar = view->GetModeBar();
    ASSERT_TRUE(::IsWindowVisible(bar.GetSafeHwnd()));
    EXPECT_EQ(bar.GetLayout(), 0x200);
    EXPECT_TRUE(::IsWindowEnabled(bar.m_BtnNext.GetSafeHwnd()));
    view->TogglePin(0);
    EXPECT_FALSE(::IsWindowEnabled(bar.m_BtnNext.GetSafeHwnd()));
    EXPECT_FALSE(::IsWindowEnabled(bar.m_ChkOne.GetSafeHwnd()));
    EXPECT_FALSE(::IsWindowEnabled(bar.m_ChkSelect.GetSafeHwnd()));
    view->TogglePin(0);
    view->SetCurrentImage(0);
    EXPECT_TRUE(::IsWindowEnabled(bar.m_BtnNext.GetSafeHwnd()));
    // The image panes answer the view's own bar.
    EXPECT_EQ(view->GetVLBModeBar(), &bar);

    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    corvane_test::PumpUntil([] { return false; }, 200);
    // The image windows finish their set-up from posted messages, which
    // may move the current mark: pane 0 is made current for the picture.
    view->SetCurrentImage(0);
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const corvane_test::WindowPicture shot = corvane_test::CaptureWindow(view->GetSafeHwnd());
    ASSERT_EQ(shot.width, 600);
    const RECT barRect = ChildRect(view, bar.GetSafeHwnd());
    const RECT pane = ChildRect(view, view->GetLightBoxPane(0)->GetSafeHwnd());
    // The current pane's 2-pixel red frame (COLORREF 255) just outside it,
    // above the bar.
    EXPECT_EQ(shot.At(pane.left - 1, (pane.top + pane.bottom) / 2), 0xFF0000u) << view->GetCurrentImage();
    EXPECT_EQ(shot.At((pane.left + pane.right) / 2, pane.bottom + 1), 0xFF0000u);
    EXPECT_LT(pane.bottom + 2, barRect.top);
    // The bar is drawn over its own rectangle: its layout buttons' icons
    // leave non-face pixels in the row's right part.
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    int inked = 0;
    for (int y = barRect.top; y < barRect.bottom; ++y)
        for (int x = 300; x < 600; ++x)
            inked += shot.At(x, y) != faceRgb;
    EXPECT_GT(inked, 20);
    EXPECT_FALSE(corvane_test::SaveWindowPng(view->GetSafeHwnd(), "appview_modebar").empty());
}

// The zoom palette, the collection-add bar and the class bar are the
// view's children but belong to none of its layouts: shown by someone else,
// they are hidden again by the next status change, and the view's own
// background is painted where they were (the view status without strip,
// with 0x400, shows nothing else).
TEST_F(AppViewTest, ZoomPaletteAndBarsAreHiddenByEveryStatus)
{
    view->MoveWindow(0, 0, 600, 800, TRUE);
    CWnd* panels[3] = {&view->GetZoomPalette(), &view->GetCollectionAddBar(), &view->GetClassBar()};
    for (CWnd* panel : panels) {
        ASSERT_NE(panel->GetSafeHwnd(), nullptr);
        EXPECT_EQ(::GetParent(panel->GetSafeHwnd()), view->GetSafeHwnd());
    }
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const unsigned faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    auto showPanels = [&] {
        int y = 20;
        for (CWnd* panel : panels) {
            ::SetWindowPos(panel->GetSafeHwnd(), HWND_TOP, 20, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
            y += 80;
        }
    };
    auto inkIn = [&](const corvane_test::WindowPicture& shot, const RECT& r) {
        int inked = 0;
        for (int y = r.top; y < r.bottom && y < shot.height; ++y)
            for (int x = r.left; x < r.right && x < shot.width; ++x)
                inked += shot.At(x, y) != faceRgb;
        return inked;
    };
    auto redraw = [&] {
        view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        return corvane_test::CaptureWindow(view->GetSafeHwnd());
    };
    Status(0x402);
    showPanels();
    RECT where[3];
    corvane_test::WindowPicture shot = redraw();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(::IsWindowVisible(panels[i]->GetSafeHwnd())) << i;
        where[i] = ChildRect(view, panels[i]->GetSafeHwnd());
        // Shown, each draws its buttons, captions or icons.
        EXPECT_GT(inkIn(shot, where[i]), 10) << i;
    }
    Status(0x402);
    shot = redraw();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(::IsWindowVisible(panels[i]->GetSafeHwnd())) << i;
        EXPECT_EQ(inkIn(shot, where[i]), 0) << i;
    }
    // Every other status hides them as well.
    for (int status : {0x201, 0x401, 0x002, 0x102, 0x202, 0x104, 0x204, 0x404}) {
        showPanels();
        Status(status);
        for (CWnd* panel : panels)
            EXPECT_FALSE(::IsWindowVisible(panel->GetSafeHwnd())) << std::hex << status;
    }
}

TEST_F(AppViewTest, FolderPaneFrameIsDrawnWhenItIsCurrent)
{
    Status(0x201);
    app.SetCurrentViewForTest(0);
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Pump();
    corvane_test::WindowPicture shot = corvane_test::CaptureWindow(view->GetSafeHwnd());
    ASSERT_GT(shot.width, 10);
    // COLORREF 0xFF0000 is blue: 0x0000FF as 0x00RRGGBB.
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(shot.At(d, 150), 0x0000FFu) << d;
        EXPECT_EQ(shot.At(150, d), 0x0000FFu) << d;
        EXPECT_EQ(shot.At(299 - d, 150), 0x0000FFu) << d;
    }
    app.SetCurrentViewForTest(4);
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Pump();
    shot = corvane_test::CaptureWindow(view->GetSafeHwnd());
    EXPECT_NE(shot.At(1, 150), 0x0000FFu);
    app.SetCurrentViewForTest(0);
}

TEST_F(AppViewTest, PicturesInThePanes)
{
    view->MoveWindow(0, 0, 600, 800, TRUE);
    Status(0x404);
    const std::string a = Picture("a.bmp");
    const std::string b = Picture("b.bmp", 64, 48);
    view->DisplayImage(0, a.c_str(), nullptr);
    ASSERT_NE(view->GetPaneTccb(0), nullptr);
    EXPECT_EQ(std::string(view->GetPanePath(0)), a);
    EXPECT_EQ(app.GetPublishedPanePath(0), CString(a.c_str()));
    EXPECT_TRUE(view->GetPaneImage(a.c_str()) == view->GetPaneTccb(0));
    // Showing the file already in a pane uses that pane; an unchanged
    // record is not read again.
    view->DisplayImage(2 + 6, b.c_str(), nullptr);
    ASSERT_NE(view->GetPaneTccb(2), nullptr);
    const int reads = view->m_nReadCount;
    CBCT_FileData same;
    same.CopyData(&view->GetPaneData(2));
    view->DisplayImage(0, b.c_str(), &same);
    EXPECT_EQ(view->m_nReadCount, reads);
    EXPECT_EQ(std::string(view->GetPanePath(0)), a);

    // A failed read keeps the pane's record and picture.
    OvkYTccb* before = view->GetPaneTccb(0);
    view->DisplayImage(0, folder.File("missing.bmp").c_str(), nullptr);
    EXPECT_EQ(view->GetPaneTccb(0), before);
    EXPECT_EQ(std::string(view->GetPanePath(0)), a);
    const std::string broken = folder.File("broken.bmp");
    std::ofstream(broken, std::ios::binary).write("BM\x10\0\0\0", 6);
    view->DisplayImage(0, broken.c_str(), nullptr);
    EXPECT_EQ(view->GetPaneTccb(0), before);
    EXPECT_EQ(app.GetPublishedPanePath(0), CString(a.c_str()));

    // A background result for a file the pane no longer shows is dropped;
    // one for the shown file is laid over, zoom kept.
    auto post = [&](int pane, const std::string& path, OvkYTccb* picture) {
        OvkEImageServerTccb* image = new OvkEImageServerTccb;
        OvkYTccb* copy = picture;
        EXPECT_EQ(image->SetBuffer(copy, nullptr, nullptr, nullptr), 0);
        CBCT_ReadResult* result = new CBCT_ReadResult;
        result->m_nPane = pane;
        result->m_strPath = path.c_str();
        view->SendMessage(WM_BCT_READIMAGEDONE, reinterpret_cast<WPARAM>(image), reinterpret_cast<LPARAM>(result));
    };
    post(0, b, view->GetPaneTccb(2));
    EXPECT_EQ(view->GetPaneTccb(0), before);
    const double zoom = view->GetLightBoxPane(0)->GetDispZoom();
    post(0, a, before);
    EXPECT_NE(view->GetPaneTccb(0), before);
    EXPECT_NE(view->GetPaneTccb(0), nullptr);
    EXPECT_DOUBLE_EQ(view->GetLightBoxPane(0)->GetDispZoom(), zoom);
    // Null results and missing pairs are taken in stride.
    view->SendMessage(WM_BCT_READIMAGEDONE, 0, reinterpret_cast<LPARAM>(new CBCT_ReadResult));
    view->SendMessage(WM_BCT_READIMAGEDONE, 0, 0);

    // Swapping exchanges records and pictures.
    OvkYTccb* img0 = view->GetPaneTccb(0);
    OvkYTccb* img2 = view->GetPaneTccb(2);
    view->SwapImages(0, 2);
    EXPECT_EQ(view->GetPaneTccb(0), img2);
    EXPECT_EQ(view->GetPaneTccb(2), img0);
    EXPECT_EQ(std::string(view->GetPanePath(0)), b);
    EXPECT_EQ(app.GetPublishedPanePath(2), CString(a.c_str()));

    // Clearing empties the pane unless pinned with keep-pinned.
    view->TogglePin(2);
    EXPECT_TRUE(view->IsPinned(2));
    view->ClearImage(2, 1);
    EXPECT_NE(view->GetPaneTccb(2), nullptr);
    view->ClearImage(2, 0);
    EXPECT_EQ(view->GetPaneTccb(2), nullptr);
    EXPECT_TRUE(view->GetPanePath(2).IsEmpty());
    EXPECT_FALSE(view->IsPinned(2));
    EXPECT_TRUE(app.GetPublishedPanePath(2).IsEmpty());
    // An empty pane cannot be pinned.
    view->TogglePin(2);
    EXPECT_FALSE(view->IsPinned(2));
    // Four pictures for the light box's picture.
    for (int pane = 0; pane < 4; ++pane) {
        const std::string name = "q" + std::to_string(pane) + ".bmp";
        const std::string path = folder.File(name);
        WriteBmp(path, 80 + 20 * pane, 60, static_cast<unsigned char>(60 * pane), 120, 200);
        view->DisplayImage(pane, path.c_str(), nullptr);
    }
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    corvane_test::PumpUntil([] { return false; }, 200);
    std::string shot = corvane_test::SaveWindowPng(view->GetSafeHwnd(), "appview_lightbox");
    EXPECT_FALSE(shot.empty());
}

TEST_F(AppViewTest, PinsMoveTheCurrentMarkOn)
{
    view->MoveWindow(0, 0, 600, 800, TRUE);
    const std::string a = Picture("p.bmp");
    struct Case {
        int status;
        int pane;
        int next;
    };
    const Case cases[] = {{0x404, 3, 0}, {0x404, 1, 2}, {0x404, 0, 1}, {0x204, 1, 0}, {0x204, 0, 1}};
    for (const Case& c : cases) {
        Status(c.status);
        for (int pane = 0; pane < 4; ++pane)
            view->ClearImage(pane, 0);
        view->DisplayImage(c.pane, a.c_str(), nullptr);
        view->SetCurrentImage(c.pane);
        view->TogglePin(c.pane);
        EXPECT_TRUE(view->IsPinned(c.pane));
        Pump();
        EXPECT_EQ(view->GetCurrentImage(), c.next) << std::hex << c.status << " pane " << c.pane;
        view->TogglePin(c.pane);
        EXPECT_FALSE(view->IsPinned(c.pane));
    }
}

TEST_F(AppViewTest, ArrowsMoveTheCurrentPane)
{
    struct Case {
        int status;
        int from;
        UINT key;
        int to;
    };
    const Case cases[] = {
        {0x204, 1, VK_RIGHT, 1}, {0x204, 1, VK_DOWN, 1}, {0x204, 1, VK_LEFT, 0}, {0x204, 0, VK_UP, 0},
        {0x404, 0, VK_RIGHT, 1}, {0x404, 0, VK_DOWN, 2}, {0x404, 3, VK_UP, 1},   {0x404, 3, VK_RIGHT, 3},
        {0x404, 1, VK_LEFT, 0},  {0x404, 2, VK_DOWN, 3}, {0x404, 0, VK_UP, 0},
    };
    for (const Case& c : cases) {
        app.SetStatusForTest(c.status, c.status);
        view->SetCurrentImage(c.from);
        view->MoveCurrentImage(c.key);
        EXPECT_EQ(view->GetCurrentImage(), c.to) << std::hex << c.status << std::dec << " " << c.from << " " << c.key;
    }
}

TEST_F(AppViewTest, StepsThroughTheStripWithAndWithoutWrap)
{
    for (const char* name : {"s1.bmp", "s2.bmp", "s3.bmp"})
        Picture(name);
    Status(2);
    CBCT_ThumbnailWnd* strip = view->GetStripGrid();
    ASSERT_NE(strip, nullptr);
    strip->SetFolderInfo(folder.Path().c_str(), 0);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return strip->GetFileCount() >= 3; }, 10000));
    Pump();
    int count = 0;
    int first = 0;
    CBCT_ApplicationView::GridFileRange(strip, &count, &first);
    ASSERT_GE(count - first, 3);
    // Pane 4 takes the strip's selected index as the view position.
    strip->SelectIndex(count - 1, 1);
    CBCT_FileData last;
    ASSERT_TRUE(strip->GetBCTFileData(&last, count - 1));
    view->DisplayImage(4, last.GetPath(), nullptr);
    EXPECT_EQ(view->GetNavigationPos(2), count - 1);
    EXPECT_EQ(view->SelectNextPicture(0), 0);
    EXPECT_EQ(view->GetNavigationPos(2), count - 1);
    EXPECT_TRUE(view->GetNextFullscreenFile(nullptr, 0).IsEmpty());
    // With wrap it goes to the first file, after the folders.
    EXPECT_EQ(view->SelectNextPicture(1), 1);
    EXPECT_EQ(view->GetNavigationPos(2), first);
    EXPECT_EQ(view->SelectPrevPicture(), 1);
    EXPECT_EQ(view->GetNavigationPos(2), count - 1);
    CBCT_FileData next;
    const CString path = view->GetNextFullscreenFile(&next, 1);
    EXPECT_FALSE(path.IsEmpty());
    EXPECT_EQ(path, next.GetPath());
}

TEST_F(AppViewTest, TheStripWindowHoldsTheStripGrid)
{
    for (const char* name : {"w1.bmp", "w2.bmp", "w3.bmp"})
        Picture(name);
    app.SetVLBOneCheck(0);
    Status(0x204);
    CDlgVLBThumb& strip = view->GetStrip();
    ASSERT_NE(strip.GetSafeHwnd(), nullptr);
    ASSERT_NE(strip.GetGrid(), nullptr);
    EXPECT_EQ(view->GetStripGrid(), strip.GetGrid());
    EXPECT_EQ(strip.GetGrid()->GetThumbFeather(), 1);
    EXPECT_TRUE(strip.GetStyle() & WS_VISIBLE);
    strip.GetGrid()->SetFolderInfo(folder.Path().c_str(), 0);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return strip.GetGrid()->GetFileCount() >= 3; }, 10000));
    int count = 0, first = 0;
    CBCT_ApplicationView::GridFileRange(strip.GetGrid(), &count, &first);
    strip.GetGrid()->SelectIndex(first + 1, 1);
    CBCT_FileData picked;
    ASSERT_TRUE(strip.GetGrid()->GetBCTFileData(&picked, first + 1));
    // The display pane and the image windows reach the strip through the view.
    view->DisplayStripSelection(1);
    EXPECT_EQ(view->GetPanePath(1), picked.GetPath());
    Status(0x201);
    EXPECT_FALSE(strip.GetStyle() & WS_VISIBLE);
}

TEST_F(AppViewTest, ShortcutsFromDropsAndRenames)
{
    Status(0x401);
    const std::string target = folder.File("target");
    ::CreateDirectoryA(target.c_str(), nullptr);
    CBCT_LinkListCtrl& list = view->GetShortcutList();
    // A folder offered with "Preferred DropEffect" becomes a shortcut; a
    // file so offered adds nothing.
    CStringArray paths;
    paths.Add(target.c_str());
    EXPECT_EQ(list.DragOverEffect(TRUE, 0, CPoint(-50, -50)), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
    EXPECT_TRUE(list.DropPaths(paths, TRUE, TRUE, MK_LBUTTON, CPoint(5, 5)));
    ASSERT_EQ(app.m_ShortCuts.size(), 1u);
    EXPECT_EQ(std::string(app.m_ShortCuts[0].m_strPath), target);
    EXPECT_EQ(list.GetItemCount(), 1);
    CStringArray file;
    file.Add(Picture("f.bmp").c_str());
    EXPECT_TRUE(list.DropPaths(file, TRUE, TRUE, MK_LBUTTON, CPoint(5, 5)));
    EXPECT_EQ(app.m_ShortCuts.size(), 1u);
    // A missing folder is not added.
    view->AddShortcut(folder.File("gone").c_str());
    EXPECT_EQ(app.m_ShortCuts.size(), 1u);

    RECT item = {};
    ASSERT_TRUE(ListView_GetItemRect(list.GetSafeHwnd(), 0, &item, LVIR_BOUNDS));
    const CPoint over((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    const CPoint between(over.x, item.bottom + 40);
    struct Case {
        DWORD keys;
        CPoint at;
        DROPEFFECT effect;
    };
    const Case effects[] = {{MK_LBUTTON, over, DROPEFFECT_MOVE},
                            {MK_LBUTTON | MK_CONTROL, over, DROPEFFECT_COPY},
                            {MK_RBUTTON, over, DROPEFFECT_COPY},
                            {MK_RBUTTON | MK_SHIFT, over, DROPEFFECT_MOVE},
                            {MK_LBUTTON, between, DROPEFFECT_NONE}};
    for (const Case& c : effects)
        EXPECT_EQ(list.DragOverEffect(FALSE, c.keys, c.at), c.effect) << c.keys;

    // Pictures over an item: Ctrl copies, otherwise they move; between
    // items nothing happens.
    CStringArray one;
    one.Add(Picture("c.bmp").c_str());
    EXPECT_TRUE(list.DropPaths(one, TRUE, FALSE, MK_LBUTTON | MK_CONTROL, over));
    EXPECT_TRUE(corvane_test::PathExists(target + "\\c.bmp"));
    EXPECT_TRUE(corvane_test::PathExists(folder.File("c.bmp")));
    CStringArray two;
    two.Add(Picture("m.bmp").c_str());
    EXPECT_TRUE(list.DropPaths(two, TRUE, FALSE, MK_LBUTTON, between));
    EXPECT_FALSE(corvane_test::PathExists(target + "\\m.bmp"));
    EXPECT_TRUE(corvane_test::PathExists(folder.File("m.bmp")));
    EXPECT_TRUE(list.DropPaths(two, TRUE, FALSE, MK_LBUTTON, over));
    EXPECT_TRUE(corvane_test::PathExists(target + "\\m.bmp"));
    EXPECT_FALSE(corvane_test::PathExists(folder.File("m.bmp")));
    // Data without file names does nothing.
    CStringArray none;
    EXPECT_FALSE(list.DropPaths(none, FALSE, FALSE, MK_LBUTTON, over));
    EXPECT_EQ(app.m_nDragSource, -1);

    // Renaming: an empty or too long name keeps the old one.
    ListView_SetItemState(list.GetSafeHwnd(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetSelectionMark(list.GetSafeHwnd(), 0);
    const CString old = app.m_ShortCuts[0].m_strName;
    auto rename = [&](const std::string& text) {
        NMLVDISPINFOA info = {};
        info.item.pszText = const_cast<char*>(text.c_str());
        list.OnEndLabelEdit(&info);
    };
    {
        corvane_test::DialogAnswerer answer(IDOK);
        rename("");
        EXPECT_EQ(app.m_ShortCuts[0].m_strName, old);
        rename(std::string(247, 'n'));
        EXPECT_EQ(app.m_ShortCuts[0].m_strName, old);
    }
    rename("Holiday");
    EXPECT_EQ(app.m_ShortCuts[0].m_strName, CString("Holiday"));
    EXPECT_EQ(list.GetItemText(0), CString("Holiday"));
    EXPECT_EQ(list.m_bEditing, 0);
}

TEST(AppViewDropData, DropBlocksAreReadWithinTheirSize)
{
    auto block = [](const std::vector<unsigned char>& bytes) {
        HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
        void* p = ::GlobalLock(g);
        memcpy(p, bytes.data(), bytes.size());
        ::GlobalUnlock(g);
        return g;
    };
    auto dropfiles = [](bool wide, const std::string& names, int offset = sizeof(DROPFILES)) {
        std::vector<unsigned char> bytes(sizeof(DROPFILES), 0);
        DROPFILES* head = reinterpret_cast<DROPFILES*>(bytes.data());
        head->pFiles = static_cast<DWORD>(offset);
        head->fWide = wide;
        for (char c : names) {
            bytes.push_back(static_cast<unsigned char>(c));
            if (wide)
                bytes.push_back(0);
        }
        return bytes;
    };
    struct Case {
        std::vector<unsigned char> bytes;
        BOOL ok;
        int count;
    };
    const std::string two("C:\\a.jpg\0C:\\b.jpg\0\0", 20);
    const std::vector<Case> cases = {
        {dropfiles(false, two), TRUE, 2},
        {dropfiles(true, two), TRUE, 2},
        {dropfiles(false, std::string("C:\\unterminated", 15)), TRUE, 0},
        {dropfiles(false, two, 4000), FALSE, 0},
        {dropfiles(false, two, 2), FALSE, 0},
        {std::vector<unsigned char>(5, 0), FALSE, 0},
        {dropfiles(true, std::string("C:\\x\0", 5) + "\x01", sizeof(DROPFILES)), TRUE, 1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        HGLOBAL g = block(cases[i].bytes);
        CStringArray paths;
        EXPECT_EQ(CBCT_LinkListCtrl::ReadDropPaths(g, &paths), cases[i].ok) << i;
        EXPECT_EQ(paths.GetSize(), cases[i].count) << i;
        ::GlobalFree(g);
    }
    EXPECT_FALSE(CBCT_LinkListCtrl::ReadDropPaths(nullptr, nullptr));
}

}  // namespace cbct_application_view_test
using cbct_application_view_test::AppViewTest;
}  // namespace

// The maker's raw file on the quick path: the quick read takes the file's
// embedded preview, which this camera file has none of, so the pane is
// filled from the full development at once (no background read follows);
// a truncated copy changes nothing.
TEST_F(AppViewTest, RawFileWithoutPreviewIsDevelopedAtOnce)
{
    view->MoveWindow(0, 0, 600, 800, TRUE);
    Status(0x404);
    const std::string trf = folder.File("shot.trf");
    const raw_reader_test::Bytes bytes = raw_reader_test::TrfFile(raw_reader_test::TrfPlan());
    ASSERT_TRUE(corvane_test::WriteWholeFile(trf, bytes));
    const int reads = view->m_nReadCount;
    view->DisplayImage(1, trf.c_str(), nullptr);
    EXPECT_EQ(view->m_nReadCount, reads + 1);
    OvkYTccb* shown = view->GetPaneTccb(1);
    ASSERT_NE(shown, nullptr);
    const OvkZRect r = shown->GetRect();
    EXPECT_EQ(r.right - r.left, 58);  // the developed 64 x 48 samples
    EXPECT_EQ(r.bottom - r.top, 44);
    EXPECT_EQ(std::string(view->GetPanePath(1)), trf);
    EXPECT_EQ(app.GetPublishedPanePath(1), CString(trf.c_str()));
    EXPECT_FALSE(app.IsThreadRun());
    // A truncated raw file: the pane keeps its record and picture.
    const std::string cut = folder.File("cut.trf");
    ASSERT_TRUE(corvane_test::WriteWholeFile(cut, raw_reader_test::Bytes(bytes.begin(), bytes.begin() + 300)));
    view->DisplayImage(1, cut.c_str(), nullptr);
    EXPECT_EQ(view->GetPaneTccb(1), shown);
    EXPECT_EQ(std::string(view->GetPanePath(1)), trf);
}

// The maker's raw file with its camera preview: the quick read shows the
// embedded JPEG at once, enlarged to the file's pixel size, and publishes
// the pane; the background read develops the file and replaces the quick
// picture in the same pane.
TEST_F(AppViewTest, RawFileShowsItsEmbeddedPreviewFirst)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    view->MoveWindow(0, 0, 600, 800, TRUE);
    Status(0x404);
    const std::string dir = corvane_test::UnixPath(folder.Path());
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + dir +
                                           "' && convert -size 32x24 'xc:rgb(200,40,40)' -quality 95 preview.jpg"),
              0);
    raw_reader_test::TrfPlan plan;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("preview.jpg"), &plan.preview));
    const std::string trf = folder.File("shot.trf");
    ASSERT_TRUE(corvane_test::WriteWholeFile(trf, raw_reader_test::TrfFile(plan)));
    const int reads = view->m_nReadCount;
    view->DisplayImage(1, trf.c_str(), nullptr);
    EXPECT_EQ(view->m_nReadCount, reads + 1);
    OvkYTccb* quick = view->GetPaneTccb(1);
    ASSERT_NE(quick, nullptr);
    // The 32 x 24 preview doubled to the file's 64 x 48, in the preview's
    // colour (the developed samples are grey noise).
    const OvkZRect q = quick->GetRect();
    EXPECT_EQ(q.right - q.left, 64);
    EXPECT_EQ(q.bottom - q.top, 48);
    uint32_t pixel = 0;
    const int cx = (q.left + q.right) / 2, cy = (q.top + q.bottom) / 2;
    ASSERT_EQ(quick->ReadRect(OvkZRect(cx, cy, cx + 1, cy + 1), OvkZRect(0, 0, 1, 1), &pixel, OvkZArraySize(1, 1)),
              kOvkOk);
    const int red = (pixel >> 16) & 255, green = (pixel >> 8) & 255, blue = pixel & 255;
    EXPECT_NEAR(red, 200, 6) << std::hex << pixel;
    EXPECT_NEAR(green, 40, 6) << std::hex << pixel;
    EXPECT_NEAR(blue, 40, 6) << std::hex << pixel;
    EXPECT_EQ(std::string(view->GetPanePath(1)), trf);
    EXPECT_EQ(app.GetPublishedPanePath(1), CString(trf.c_str()));
    // The developed picture replaces the quick one.
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return view->GetPaneTccb(1) != quick; }, 30000));
    const OvkZRect r = view->GetPaneTccb(1)->GetRect();
    EXPECT_EQ(r.right - r.left, 58);
    EXPECT_EQ(r.bottom - r.top, 44);
    EXPECT_EQ(std::string(view->GetPanePath(1)), trf);
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return !app.IsThreadRun(); }, 10000));
}

// The panes' menu adds the pane's file to collection A or B (here no
// collection pane exists, so the view's own collection window takes it);
// the display pane's collection buttons reach the same operation.
TEST_F(AppViewTest, PaneMenuAddsToTheCollections)
{
    view->MoveWindow(0, 0, 600, 800, TRUE);
    Status(0x404);
    app.GetCollection(0).RemoveAll();
    app.GetCollection(1).RemoveAll();
    const std::string a = Picture("a.bmp");
    view->DisplayImage(2, a.c_str(), nullptr);
    ASSERT_NE(view->GetPaneTccb(2), nullptr);
    // The menu is opened for pane 2 and closed again from its own loop.
    corvane_test::RunLater(200, [] { ::EndMenu(); });
    view->SendMessage(WM_BCT_IMAGEWND_RBUTTONDOWN, 2, MAKELPARAM(10, 10));
    view->SendMessage(WM_COMMAND, 50041, 0);
    ASSERT_EQ(app.GetCollection(0).GetSize(), 1);
    EXPECT_EQ(app.GetCollection(0)[0].CompareNoCase(a.c_str()), 0);
    EXPECT_EQ(view->GetCollectionA().GetThumbWnd()->GetFileCount(), 1);
    // Twice: listed once.
    view->SendMessage(WM_COMMAND, 50041, 0);
    EXPECT_EQ(app.GetCollection(0).GetSize(), 1);
    view->SendMessage(WM_COMMAND, 50042, 0);
    EXPECT_EQ(app.GetCollection(1).GetSize(), 1);
    // Removing through the same operation.
    view->SetInCollection(1, a.c_str(), FALSE);
    EXPECT_EQ(app.GetCollection(1).GetSize(), 0);
    app.GetCollection(0).RemoveAll();
}

// The light-box options on a real browse window: each setter ticks or
// clears its check box on every mode bar (the form view's, the display
// pane's, the application view's and the control view's); a click on one
// bar's box reaches the others through the application object.
TEST(AppViewOptions, LightBoxOptionsReachEveryModeBar)
{
    CORVANE_REQUIRE_DISPLAY();
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    AppTestApp& app = TestApp();
    app.ResetSettingsForTest();
    corvane_test::TempFolder root;
    const std::string a = root.File("a.bmp"), b = root.File("b.bmp");
    app_test::WriteBmp(a, 40, 30, 0x80, 0x80, 0x80);
    app_test::WriteBmp(b, 40, 30, 0x20, 0x20, 0x20);
    CString lastDir;
    app_test::BrowseWindow window;
    ASSERT_NO_FATAL_FAILURE(app_test::OpenBrowseWindow(app, root.Path(), a, b, &lastDir, &window));
    struct Closer {
        AppTestApp& app;
        CString& lastDir;
        ~Closer()
        {
            if (app.GetBrowseWnd() != nullptr)
                app.GetBrowseWnd()->SendMessage(WM_CLOSE);
            app.ResetSettingsForTest();
            app.m_strLastDir = lastDir;
        }
    } closer{app, lastDir};

    CDlgVLBMode* bars[4] = {};
    ASSERT_EQ(app.GetVLBModeBars(bars), 4);
    CBCT_View* form = dynamic_cast<CBCT_View*>(app.GetBCTView());
    CAppDisplay1View* display = dynamic_cast<CAppDisplay1View*>(app.GetDisplay1View());
    CAppCtrlView* control = dynamic_cast<CAppCtrlView*>(app.GetCtrlView());
    ASSERT_TRUE(form != nullptr && display != nullptr && control != nullptr);
    EXPECT_EQ(bars[0], &form->m_dlgVLBMode);
    EXPECT_EQ(bars[1], display->GetVLBModeBar());
    EXPECT_EQ(bars[2], &window.view->GetModeBar());
    EXPECT_EQ(bars[3], &control->GetModeBar());

    struct Option {
        const char* name;
        void (CBCT_ApplicationApp::*set)(int);
        int (CBCT_ApplicationApp::*get)() const;
        CBCT_NormalButton CDlgVLBMode::*box;
    };
    const Option options[] = {
        {"gear", &CBCT_ApplicationApp::SetVLBGearCheck, &CBCT_ApplicationApp::GetVLBGearCheck, &CDlgVLBMode::m_ChkGear},
        {"one", &CBCT_ApplicationApp::SetVLBOneCheck, &CBCT_ApplicationApp::GetVLBOneCheck, &CDlgVLBMode::m_ChkOne},
        {"select", &CBCT_ApplicationApp::SetVLBSelectCheck, &CBCT_ApplicationApp::GetVLBSelectCheck,
         &CDlgVLBMode::m_ChkSelect},
    };
    auto shown = [&](const Option& o, int bar) {
        return ::SendMessageA((bars[bar]->*o.box).GetSafeHwnd(), BM_GETCHECK, 0, 0);
    };
    for (const Option& o : options) {
        SCOPED_TRACE(o.name);
        for (int state : {1, 0, 1}) {
            (app.*o.set)(state);
            EXPECT_EQ((app.*o.get)(), state);
            for (int bar = 0; bar < 4; ++bar)
                EXPECT_EQ(shown(o, bar), state ? BST_CHECKED : BST_UNCHECKED) << bar << " " << state;
        }
        // A click on the application view's box clears the option and every
        // other bar follows; a click on the control view's sets it again.
        ::SendMessageA((bars[2]->*o.box).GetSafeHwnd(), BM_CLICK, 0, 0);
        EXPECT_EQ((app.*o.get)(), 0);
        for (int bar = 0; bar < 4; ++bar)
            EXPECT_EQ(shown(o, bar), BST_UNCHECKED) << bar;
        ::SendMessageA((bars[3]->*o.box).GetSafeHwnd(), BM_CLICK, 0, 0);
        EXPECT_EQ((app.*o.get)(), 1);
        for (int bar = 0; bar < 4; ++bar)
            EXPECT_EQ(shown(o, bar), BST_CHECKED) << bar;
    }
    // One option leaves the others' boxes as they were.
    app.SetVLBGearCheck(0);
    for (int bar = 0; bar < 4; ++bar) {
        EXPECT_EQ(shown(options[1], bar), BST_CHECKED) << bar;
        EXPECT_EQ(shown(options[2], bar), BST_CHECKED) << bar;
    }
}
