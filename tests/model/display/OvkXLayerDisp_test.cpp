/*
 * Draws small layers into a real window and compares the captured pixels with colours worked out
 * by hand. The fixture opens the window, attaches a display to its DC and builds pictures from a
 * per-pixel function, so a test can ask the same function what colour to expect. The pixel tests
 * fill a layer from the bottom object up, call a draw, scroll or move method of the layer display,
 * then grab the window. Blit hooks and update lists show how much was redrawn.
 */
#include "OvkXLayerDisp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../buffer/LayerTestSupport.h"
#include "OvkXTccbDisp.h"
#include "OvkZBSBase.h"
#include "OvkZLayer.h"
#include "OvkZLookUpTable.h"
#include "OvkZRectList.h"
#include "../../buffer/TccbTestSupport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace ovkx_layer_disp_test {

// COLORREF keeps red in its low byte, while a captured pixel has red in bits 16 to 23, so a
// comparison has to rebuild this colour as 0x204060.
const COLORREF kLayerBackground = RGB(0x20, 0x40, 0x60);

uint32_t LayerBgra(int b, int g, int r, int a)
{
    return static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16) |
           (static_cast<uint32_t>(a) << 24);
}

// Alpha 255 makes this the opaque lower picture. The channels change at different rates along x
// and y, so a pixel drawn at a shifted place shows a wrong colour.
uint32_t Under(int x, int y)
{
    return LayerBgra((x * 5) & 255, (y * 7) & 255, (x + y) & 255, 255);
}

// Alpha is x * 8 + y wrapped at 256, so one picture holds clear pixels such as (0, 0), opaque ones
// such as (31, 7), and the steps between.
uint32_t Over(int x, int y)
{
    return LayerBgra(200, (x * 3) & 255, 40, (x * 8 + y) & 255);
}

// The display's alpha rule at 24 and 32 bits.
uint32_t Blend(uint32_t d, uint32_t s)
{
    // 255 * 32897 is 8388735, just above 2^23, so the shift by 23 does the work of a division by
    // 255. The two weights add up to 8388735, which keeps the sum at or below 2139127425, inside
    // 32 bits.
    const uint32_t a = s >> 24, w = a * 32897u;
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const uint32_t sv = (s >> (8 * k)) & 255, dv = (d >> (8 * k)) & 255;
        // Alpha 255 and 0 take the source or the destination unchanged. The top byte of the result
        // stays 0, as in a captured pixel.
        out |= (a == 255 ? sv : a == 0 ? dv : (sv * w + dv * (8388735u - w)) >> 23) << (8 * k);
    }
    return out;
}

using layer_test::PictureObject;

// Draws a red frame around whatever it is given.
class FrameOverlay : public OvkXLayerOverlay {
public:
    bool Touches(OvkZRectList&, const OvkZZoomTransform&) override { return true; }
    void Draw(CDC* dc, const OvkZZoomTransform& t, OvkZRectList&) override
    {
        ++draws;
        const int x = t.intOriginX, y = t.intOriginY;
        // Placed from the view's origin, so the bar follows the picture. At origin (0, 0) it
        // covers x 5 to 44 and y 5 to 6.
        dc->FillSolidRect(x + 5, y + 5, 40, 2, RGB(255, 0, 0));
    }
    int draws = 0;
};

struct BlitLog {
    std::vector<OvkZRect> rects;
    // Adds the rectangles one by one, so overlapping blits count twice and repeated work gives a
    // larger area.
    int64_t Area() const
    {
        int64_t a = 0;
        for (const OvkZRect& r : rects)
            a += static_cast<int64_t>(r.Width()) * r.Height();
        return a;
    }
};

// The context is the BlitLog handed to SetBlitHook, so that log has to live until the hook is
// taken off.
uint32_t LogBlit(void* context, CDC*, const OvkZRect& rect, const OvkZPoint&, CDC*)
{
    static_cast<BlitLog*>(context)->rects.push_back(rect);
    return 1;
}

class OvkXLayerDispDraw : public ::testing::Test {
protected:
    // layers is given the address of display, which is declared before it and is therefore built
    // first and destroyed later.
    OvkXLayerDispDraw() : sections(1024, 4096ull * 8192), layers(&display) { }
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        window.reset(new corvane_test::PlainWindow(256, 200));
        ASSERT_NE(window->hwnd, nullptr);
        hdc = GetDC(window->hwnd);
        dc.Attach(hdc);
        ASSERT_EQ(display.Init(&dc, nullptr, 32, 192, 192, 0), kOvkOk);
        display.SetBackgroundMode(1);
        display.SetBackgroundColor(kLayerBackground);
        // Green marks the pixels that a redraw did not reach.
        dc.FillSolidRect(0, 0, 256, 200, RGB(0, 255, 0));
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp stopped early, so hdc may still be null. A DC from
        // GetDC must go back through ReleaseDC, so dc gives up the handle first and its destructor
        // finds none to delete.
        if (hdc) {
            dc.Detach();
            ReleaseDC(window->hwnd, hdc);
        }
    }
    OvkZTccb* Picture(int w, int h, uint32_t (*pixel)(int, int))
    {
        const uint8_t clear[4] = {0, 0, 0, 0};
        OvkZTccb* b = sections.section->CreateTccb(4, clear, 4);
        std::vector<uint32_t> v(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[static_cast<size_t>(y) * w + x] = pixel(x, y);
        // The ASSERT macros need a function that returns void, so a failed write is recorded here
        // and the test goes on.
        EXPECT_EQ(b->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), v.data(), OvkZArraySize(w, h)), kOvkOk);
        return b;
    }
    void Insert(OvkZLayer* layer, OvkZBSBase* object)
    {
        // kLast puts the object above those already there, so the order of calls is the stacking
        // order. A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_EQ(layer->InsertObject(object, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
    }
    corvane_test::WindowPicture Grab()
    {
        // GDI may still hold drawing calls in its batch, so they are flushed before the pixels are
        // read.
        GdiFlush();
        const RECT all = {0, 0, 256, 200};
        return corvane_test::CaptureDC(hdc, all);
    }

    tccb_test::SectionFixture sections;
    OvkXTccbDisp display;
    OvkXLayerDisp layers;
    std::unique_ptr<corvane_test::PlainWindow> window;
    HDC hdc = nullptr;
    CDC dc;
};

}  // namespace ovkx_layer_disp_test
using ovkx_layer_disp_test::OvkXLayerDispDraw;
}  // namespace

TEST_F(OvkXLayerDispDraw, LayersEqualHandBlending)
{
    using namespace ovkx_layer_disp_test;
    OvkZLayer layer;
    Insert(&layer, new PictureObject(Picture(150, 120, Under), 0, 0, false));
    Insert(&layer, new PictureObject(Picture(90, 90, Over), 30, 20, true));
    ASSERT_EQ(layers.DrawLayerRect(&dc, OvkZRect(0, 0, 256, 200), &layer), kOvkOk);
    const corvane_test::WindowPicture c = Grab();
    EXPECT_FALSE(corvane_test::SavePicturePng(c, "layer_display").empty());
    int wrong = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 150; ++x) {
            uint32_t e = Under(x, y) & 0xFFFFFF;
            // The 90 x 90 upper picture sits at (30, 20), so it covers x 30 to 119 and y 20 to 109
            // and its own coordinates start there.
            if (x >= 30 && x < 120 && y >= 20 && y < 110)
                e = Blend(e, Over(x - 30, y - 20));
            // wrong counts every mismatch, but just the first five print a message.
            if (c.At(x, y) != e && wrong++ < 5)
                ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << c.At(x, y) << " want " << e;
        }
    EXPECT_EQ(wrong, 0);

    // Through a view that moves the layer by (7, 4) and an opacity with
    // tables in work-buffer mode: the table's blend mode applies.
    ASSERT_EQ(display.Init(&dc, nullptr, 32, 192, 192, 1), kOvkOk);
    OvkZZoomTransform view;
    ASSERT_EQ(view.SetScale(1.0, 7, 4), kOvkOk);
    layers.SetView(view);
    OvkZBSBase* top = layer.GetObjectAt(1);
    top->GetOpacity()->SetOpacity(128);
    ASSERT_TRUE(top->GetOpacity()->ApplyOpacity());
    ASSERT_EQ(layers.DrawLayerRect(&dc, OvkZRect(0, 0, 256, 200), &layer), kOvkOk);
    const corvane_test::WindowPicture v = Grab();
    const OvkZLookUpTableSet* set = top->GetOpacity()->PeekSet();
    ASSERT_NE(set, nullptr);
    // Layer point (40, 50) is (10, 30) in the upper picture and (47, 54) in the window after the
    // view's shift. The source alpha there is 10 * 8 + 30 = 110, so w is entry 110 of the set's
    // weights.
    const uint32_t s = Over(40 - 30, 50 - 20), d = Under(40, 50);
    const uint32_t w = reinterpret_cast<const uint32_t*>(
        const_cast<OvkZLookUpTableSet*>(set)->GetChannel(3)->GetData())[s >> 24];
    const uint32_t blue = ((s & 255) * w + (d & 255) * (8388735u - w)) >> 23;  // normal kind: T[d][s] = s
    EXPECT_EQ(v.At(47, 54) & 255, blue);
    // Layer point (10, 10) lies outside the upper picture, so the lower one shows unblended.
    EXPECT_EQ(v.At(7 + 10, 4 + 10), Under(10, 10) & 0xFFFFFF);
}

TEST_F(OvkXLayerDispDraw, EmptyLayerAndRefusedRendering)
{
    using namespace ovkx_layer_disp_test;
    OvkZLayer empty;
    ASSERT_EQ(layers.DrawLayerRect(&dc, OvkZRect(10, 10, 60, 40), &empty), kOvkOk);
    corvane_test::WindowPicture c = Grab();
    EXPECT_EQ(c.At(20, 20), static_cast<uint32_t>(GetRValue(kLayerBackground) << 16 | GetGValue(kLayerBackground) << 8 |
                                                  GetBValue(kLayerBackground)));
    // (5, 5) is outside the rectangle asked for and keeps the green from SetUp.
    EXPECT_EQ(c.At(5, 5), 0x00FF00u);

    // While the layer is being rendered a redraw fills the DC's background colour.
    OvkZLayer layer;
    Insert(&layer, new PictureObject(Picture(64, 64, Under), 0, 0, false));
    ASSERT_EQ(layer.GetObjectAt(0)->BeginRender(1), kOvkOk);
    dc.SetBkColor(RGB(1, 2, 3));
    ASSERT_EQ(layers.DrawLayerRect(&dc, OvkZRect(0, 0, 30, 30), &layer), kOvkOk);
    c = Grab();
    EXPECT_EQ(c.At(15, 15), 0x010203u);
    (void)layer.GetObjectAt(0)->EndRender();
}

TEST_F(OvkXLayerDispDraw, OverlaysAreDrawnOverThePicture)
{
    using namespace ovkx_layer_disp_test;
    OvkZLayer layer;
    Insert(&layer, new PictureObject(Picture(100, 100, Under), 0, 0, false));
    FrameOverlay* overlay = new FrameOverlay;
    layers.AddOverlay(overlay);
    ASSERT_EQ(layers.DrawLayerRect(&dc, OvkZRect(0, 0, 100, 100), &layer), kOvkOk);
    EXPECT_GT(overlay->draws, 0);
    // Both hooks are null again after the call, so drawing overlays leaves no hook behind on the
    // display.
    EXPECT_EQ(display.GetBlitHook(), nullptr);
    EXPECT_EQ(display.GetFillHook(), nullptr);
    const corvane_test::WindowPicture c = Grab();
    EXPECT_EQ(c.At(10, 5), 0xFF0000u);
    EXPECT_EQ(c.At(10, 20), Under(10, 20) & 0xFFFFFF);
}

// The only, opaque object moves by scrolling the window's pixels: only the
// strip the scroll uncovers is drawn again.
TEST_F(OvkXLayerDispDraw, MovingTheTopOpaqueObjectScrolls)
{
    using namespace ovkx_layer_disp_test;
    OvkZLayer layer;
    Insert(&layer, new PictureObject(Picture(100, 80, Under), 20, 30, false));
    const OvkZRect clip(0, 0, 256, 200);
    ASSERT_EQ(layers.DrawLayerRect(&dc, clip, &layer), kOvkOk);
    BlitLog log;
    display.SetBlitHook(LogBlit, &log);
    ASSERT_EQ(layers.MoveObject(&dc, &layer, 10, 0, clip, nullptr, 0), kOvkOk);
    // The hook comes off before log goes out of scope.
    display.SetBlitHook(nullptr, nullptr);
    EXPECT_LE(log.Area(), 10 * 80);  // the strip, not the 110 x 80 of both places
    EXPECT_GT(log.Area(), 0);
    const corvane_test::WindowPicture c = Grab();
    int wrong = 0;
    // Checks the whole new place, so both the scrolled pixels and the freshly drawn strip have to
    // be right.
    for (int y = 30; y < 110; ++y)
        for (int x = 30; x < 130; ++x)
            wrong += c.At(x, y) != (Under(x - 30, y - 30) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(layers.GetLayerRect(layer.GetObjectAt(0)), OvkZRect(30, 30, 130, 110));
    EXPECT_FALSE(corvane_test::SavePicturePng(c, "layer_display_moved").empty());
}

TEST_F(OvkXLayerDispDraw, MovingATransparentObjectRepaintsBothPlaces)
{
    using namespace ovkx_layer_disp_test;
    OvkZLayer layer;
    Insert(&layer, new PictureObject(Picture(200, 150, Under), 0, 0, false));
    Insert(&layer, new PictureObject(Picture(40, 40, Over), 50, 50, true));
    const OvkZRect clip(0, 0, 256, 200);
    ASSERT_EQ(layers.DrawLayerRect(&dc, clip, &layer), kOvkOk);
    OvkZRectList update;
    ASSERT_EQ(layers.ScrollObject(&dc, &layer, 15, 5, clip, nullptr, &update, 1), kOvkOk);
    int64_t area = 0;
    for (int i = 0; i < update.GetCount(); ++i)
        area += static_cast<int64_t>(update.GetAt(i).Width()) * update.GetAt(i).Height();
    // The object goes from (50, 50) to (65, 55), so the places share 25 x 35 pixels and the union
    // is 3200 - 875 = 2325. The sum matches it only if the rectangles in the list do not overlap.
    EXPECT_EQ(area, 40 * 40 * 2 - 25 * 35);  // the union of the old and new places
    ASSERT_EQ(layers.DrawLayerRegion(&dc, &update, &layer), kOvkOk);
    const corvane_test::WindowPicture c = Grab();
    EXPECT_EQ(c.At(55, 52), Under(55, 52) & 0xFFFFFF);  // the old place shows what lies below again
    EXPECT_EQ(c.At(70, 60), Blend(Under(70, 60) & 0xFFFFFF, Over(5, 5)));
}

TEST_F(OvkXLayerDispDraw, PositionsThatNameNothing)
{
    using namespace ovkx_layer_disp_test;
    OvkZLayer empty;
    OvkZRectList update;
    EXPECT_EQ(layers.ScrollObject(&dc, &empty, 1, 1, OvkZRect(0, 0, 10, 10), nullptr, &update, 0),
              kOvkErrLayerNoObject);
    OvkZLayer layer;
    Insert(&layer, new PictureObject(Picture(20, 20, Under), 0, 0, false));
    EXPECT_EQ(layers.MoveObject(&dc, &layer, 3, 3, OvkZRect(0, 0, 100, 100), nullptr, 4), kOvkErrLayerNoObject);
    // The refused move left the object where it was.
    EXPECT_EQ(layers.GetLayerRect(layer.GetObjectAt(0)), OvkZRect(0, 0, 20, 20));
    EXPECT_EQ(update.GetCount(), 0);

    // A group with no member: nothing is drawn, the empty redraw's 0.
    BlitLog log;
    display.SetBlitHook(LogBlit, &log);
    EXPECT_EQ(layers.MoveGroup(&dc, &layer, 3, 3, OvkZRect(0, 0, 100, 100), 7, nullptr), kOvkOk);
    display.SetBlitHook(nullptr, nullptr);
    EXPECT_TRUE(log.rects.empty());

    // Members of the group move together.
    layer.GetObjectAt(0)->SetOwnerTag(7);
    EXPECT_EQ(layers.MoveGroup(&dc, &layer, 3, 4, OvkZRect(0, 0, 100, 100), 7, nullptr), kOvkOk);
    // Starting from (0, 0), this also shows that the earlier move of the memberless group did not
    // shift the object.
    EXPECT_EQ(layers.GetLayerRect(layer.GetObjectAt(0)), OvkZRect(3, 4, 23, 24));
}
