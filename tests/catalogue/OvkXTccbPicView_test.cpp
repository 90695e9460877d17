/*
 * Exercises zooming, fitting and dragging of layer objects through a picture view, against a real
 * 256 x 200 window. The fixture chains a buffer section, a display on the window's device context,
 * a layer display over it and the view, which is handed the layer display, its rectangles and the
 * window handle. A test adds pictures to a layer, draws it once, runs one view operation, then
 * checks the object's placement and the pixels on screen. That first full draw matters, because
 * the operations' own repaints are compared with a complete redraw of the same layer.
 */
#include "OvkXTccbPicView.h"

#include <windows.h>
#include <math.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../buffer/LayerTestSupport.h"
#include "../buffer/TccbTestSupport.h"
#include "OvkXLayerDisp.h"
#include "OvkXTccbDisp.h"
#include "OvkZLayer.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "WindowTestSupport.h"

namespace {
namespace ovkx_tccb_pic_view_test {

using layer_test::PictureObject;

// Colours change with x and y, so a picture drawn at a wrong offset shows up in a pixel
// comparison. Each channel wraps at 256: x = 60 gives 300 & 255 = 44 in the low byte. The top byte
// is 255 throughout.
uint32_t Pattern(int x, int y)
{
    return uint32_t((x * 5) & 255) | uint32_t((y * 7) & 255) << 8 | uint32_t((x + y) & 255) << 16 | 0xFF000000u;
}

// A real window of 256 x 200 with a layer display, and a picture view over it.
class PicViewTest : public ::testing::Test {
protected:
    PicViewTest() : sections(1024, 4096ull * 8192), layers(&display) { }
    void SetUp() override
    {
        // A skip here still runs TearDown, which is why hdc starts null and is tested there.
        CORVANE_REQUIRE_DISPLAY();
        window.reset(new corvane_test::PlainWindow(256, 200));
        ASSERT_NE(window->hwnd, nullptr);
        hdc = GetDC(window->hwnd);
        dc.Attach(hdc);
        ASSERT_EQ(display.Init(&dc, nullptr, 32, 192, 192, 0), kOvkOk);
        display.SetBackgroundMode(1);
        display.SetBackgroundColor(RGB(0x20, 0x40, 0x60));
        view.layerDisplay = &layers;
        view.view = OvkZRect(0, 0, 256, 200);
        view.dragBounds = OvkZRect(0, 0, 256, 200);
        view.window = window->hwnd;
    }
    void TearDown() override
    {
        if (hdc) {
            // Detach comes before the release so that dc does not keep a handle that has been
            // given back.
            dc.Detach();
            ReleaseDC(window->hwnd, hdc);
        }
    }
    OvkZTccb* Picture(int w, int h, bool fill = true)
    {
        // Four bytes per pixel, matching the uint32_t values written below.
        OvkZTccb* b = sections.section->CreateTccb(4, nullptr, 0);
        if (!fill) {
            b->ExtendRect(0, 0, w, h);  // its size only: every tile reads as the fill
            return b;
        }
        std::vector<uint32_t> v(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[size_t(y) * w + x] = Pattern(x, y);
        EXPECT_EQ(b->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), v.data(), OvkZArraySize(w, h)), kOvkOk);
        return b;
    }
    PictureObject* Add(OvkZTccb* picture, int x, int y, int32_t group = -1)
    {
        PictureObject* o = new PictureObject(picture, x, y, false);
        o->SetOwnerTag(group);
        // Inserted last, so the first picture added is index 0 and the second index 1, the numbers
        // the view calls use. The returned pointer serves to inspect the placement; no test
        // deletes it.
        EXPECT_EQ(layer.InsertObject(o, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
        return o;
    }
    static OvkZZoomTransform Placement(OvkZBSBase* o)
    {
        OvkZZoomTransform t;
        o->GetPlacement(&t, nullptr);
        return t;
    }
    corvane_test::WindowPicture Grab()
    {
        // GDI may batch drawing calls, so they are flushed before the pixels are read.
        GdiFlush();
        const RECT all = {0, 0, 256, 200};
        return corvane_test::CaptureDC(hdc, all);
    }
    // The window after the operation's own repaint equals a full redraw.
    void ExpectLikeFullRedraw(const char* what)
    {
        // Must be grabbed before the redraw below paints over what the operation left.
        const corvane_test::WindowPicture partial = Grab();
        ASSERT_EQ(layers.DrawLayerRect(&dc, OvkZRect(0, 0, 256, 200), &layer), kOvkOk);
        const corvane_test::WindowPicture full = Grab();
        ASSERT_EQ(partial.pixels.size(), full.pixels.size());
        size_t differ = 0;
        for (size_t i = 0; i < full.pixels.size(); ++i)
            differ += partial.pixels[i] != full.pixels[i];
        EXPECT_EQ(differ, 0u) << what;
    }

    // Members are destroyed in reverse order: the layer goes before the displays, and the section
    // that made the pictures goes last.
    tccb_test::SectionFixture sections;
    OvkXTccbDisp display;
    OvkXLayerDisp layers;
    OvkZLayer layer;
    OvkXTccbPicView view;
    std::unique_ptr<corvane_test::PlainWindow> window;
    HDC hdc = nullptr;
    CDC dc;
};

TEST_F(PicViewTest, ZoomAboutAPointAndAsAGroup)
{
    PictureObject* a = Add(Picture(120, 90), 0, 0, 7);
    ASSERT_EQ(layers.DrawLayerRect(&dc, OvkZRect(0, 0, 256, 200), &layer), kOvkOk);
    const OvkZPoint p(100, 100);
    // The point p stays fixed on screen: the origin moves from 0 to 100 - (100 - 0) * 2 = -100 on
    // both axes.
    EXPECT_EQ(view.ZoomTo(&dc, &layer, 2.0, &p, 0, false), kOvkOk);
    EXPECT_DOUBLE_EQ(Placement(a).scale, 2.0);
    EXPECT_DOUBLE_EQ(Placement(a).originX, -100.0);
    EXPECT_DOUBLE_EQ(Placement(a).originY, -100.0);
    ExpectLikeFullRedraw("zoom in");
    EXPECT_EQ(view.ZoomTo(&dc, &layer, 0.5, nullptr, 0, false), kOvkOk);  // about the centre: shrinks
    ExpectLikeFullRedraw("zoom out");

    // A group keeps its proportions: 1.0 and 0.5 become 2.0 and 1.0.
    OvkZLayer group;
    PictureObject* g1 = new PictureObject(Picture(40, 40), 10, 10, false);
    PictureObject* g2 = new PictureObject(Picture(40, 40), 60, 10, false);
    g1->SetOwnerTag(3);
    g2->SetOwnerTag(3);
    OvkZZoomTransform half;
    ASSERT_EQ(half.SetScale(0.5, 60, 10), kOvkOk);
    g2->SetPlacement(half, nullptr);
    ASSERT_EQ(group.InsertObject(g1, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
    ASSERT_EQ(group.InsertObject(g2, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
    // The last argument turns on group zooming. g2 shares owner tag 3 with g1, so it doubles from
    // 0.5 to 1.0 instead of also reaching 2.0.
    EXPECT_EQ(view.ZoomTo(&dc, &group, 2.0, &p, 0, true), kOvkOk);
    EXPECT_DOUBLE_EQ(Placement(g1).scale, 2.0);
    EXPECT_DOUBLE_EQ(Placement(g2).scale, 1.0);

    // Refusals change nothing.
    const OvkZZoomTransform before = Placement(a);
    EXPECT_EQ(view.ZoomTo(&dc, &layer, 0.0, &p, 0, false), kOvkErrBadArgument);
    // Index 5 is past the layer's single object. Only the low 16 bits of the result are compared.
    EXPECT_EQ(view.ZoomTo(&dc, &layer, 3.0, &p, 5, false) & 0xFFFF, 40536);
    EXPECT_EQ(view.FitObject(&dc, &layer, 5) & 0xFFFF, 40536);
    EXPECT_EQ(view.DragObject(&dc, 0, 0, &layer, 0, nullptr, 5, false) & 0xFFFF, 40536);
    EXPECT_EQ(Placement(a).scale, before.scale);
    corvane_test::SaveWindowPng(window->hwnd, "picture_view_zoom");
}

TEST_F(PicViewTest, FitFigures)
{
    view.view = OvkZRect(0, 0, 400, 400);
    PictureObject* big = Add(Picture(4000, 3000, false), 5, 5);
    // A null device context fits without drawing. The tighter side decides: 400 / 4000 = 0.1
    // against 400 / 3000 = 0.133. The height becomes 300, leaving (400 - 300) / 2 = 50 above; the
    // old origin of 5, 5 plays no part.
    EXPECT_EQ(view.FitObject(nullptr, &layer, 0), kOvkOk);
    EXPECT_NEAR(Placement(big).scale, 0.1, 1e-12);
    EXPECT_NEAR(Placement(big).originX, 0.0, 1e-9);
    EXPECT_NEAR(Placement(big).originY, 50.0, 1e-9);  // centred vertically
    PictureObject* small = Add(Picture(10, 10), 0, 0);
    // Filling the view would need 400 / 10 = 40, but fitting stops enlarging at 16.
    EXPECT_EQ(view.FitObject(nullptr, &layer, 1), kOvkOk);
    EXPECT_DOUBLE_EQ(Placement(small).scale, 16.0);  // not 40
    // Into the real window, drawn.
    view.view = OvkZRect(0, 0, 256, 200);
    ASSERT_EQ(layers.DrawLayerRect(&dc, OvkZRect(0, 0, 256, 200), &layer), kOvkOk);
    EXPECT_EQ(view.FitObject(&dc, &layer, 0), kOvkOk);
    ExpectLikeFullRedraw("fit");
}

TEST_F(PicViewTest, ADragStopsAtItsBoundAndADoubleClickEndsIt)
{
    PictureObject* a = Add(Picture(60, 60), 0, 0);
    ASSERT_EQ(layers.DrawLayerRect(&dc, OvkZRect(0, 0, 256, 200), &layer), kOvkOk);
    // A waiting double-click ends the drag before any move.
    PostMessageA(window->hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    // Starts at 9 so that the check for 0 proves the call wrote it.
    uint8_t moved = 9;
    EXPECT_EQ(view.DragObject(&dc, 10, 10, &layer, 0, &moved, 0, false), kOvkOk);
    EXPECT_EQ(moved, 0);
    MSG msg;
    // Empties the queue so that no leftover message can end the next drag early.
    while (PeekMessageA(&msg, window->hwnd, 0, 0, PM_REMOVE)) {
    }

    // The right side may go 20 pixels further at most, whatever the mouse does.
    view.dragBounds = OvkZRect(0, 0, 80, 200);
    POINT start = {20, 20};
    ClientToScreen(window->hwnd, &start);
    SetCursorPos(start.x, start.y);
    std::atomic<bool> pressed{false};
    // The mouse runs on its own thread because DragObject occupies this one during the drag. It
    // travels 100 pixels right and 20 down in ten steps, then releases the button.
    std::thread mouse([&]() {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        SendInput(1, &in, sizeof in);
        pressed = true;
        for (int i = 1; i <= 10; ++i) {
            Sleep(20);
            SetCursorPos(start.x + i * 10, start.y + i * 2);
            INPUT m = {};
            m.type = INPUT_MOUSE;
            // The event carries no displacement, so the cursor stays where SetCursorPos put it.
            m.mi.dwFlags = MOUSEEVENTF_MOVE;
            SendInput(1, &m, sizeof m);
        }
        Sleep(60);
        INPUT up = {};
        up.type = INPUT_MOUSE;
        up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(1, &up, sizeof up);
    });
    // The drag must not start until the system reports the button as down.
    ASSERT_TRUE(corvane_test::PumpUntil([&]() { return pressed && (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }));
    int calls = 0;
    view.movedCallback = [](void* data, OvkZLayer*) { ++*static_cast<int*>(data); };
    view.movedData = &calls;
    // 20, 20 is the press point in client coordinates, the same spot the cursor was set to on
    // screen.
    EXPECT_EQ(view.DragObject(&dc, 20, 20, &layer, 0, &moved, 0, false), kOvkOk);
    mouse.join();
    EXPECT_EQ(moved, 1);
    // The number of calls depends on timing, so only their presence is checked.
    EXPECT_GT(calls, 0);
    // The picture is 60 wide and the bound ends at 80, so x stops at 20 although the mouse went
    // 100. The y of 20 is the mouse's full 10 * 2, well inside the 200 high bound.
    EXPECT_EQ(Placement(a).intOriginX, 20);  // stopped at the bound
    EXPECT_EQ(Placement(a).intOriginY, 20);
    ExpectLikeFullRedraw("drag");
    corvane_test::SaveWindowPng(window->hwnd, "picture_view_drag");
}

}  // namespace ovkx_tccb_pic_view_test
}  // namespace
