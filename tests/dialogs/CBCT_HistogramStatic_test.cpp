// The tone bar's bitmap: the ring and the black-to-white ramp at margin 1,
// nothing before a colour, a too narrow window, the other modes, a resize,
// and the click message.
#include "CBCT_PropertyControls.h"
#include "DialogsTestApp.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_histogram_static_test {

// Owns a popup host that is not shown and the tone bar as its child, w by h pixels. The destructor
// takes the child down before its parent, while both handles are still valid.
struct Bar {
    Bar(int w, int h)
    {
        host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 100, nullptr, nullptr, nullptr, nullptr);
        tone.Create("", SS_LEFT | SS_NOTIFY, CRect(0, 0, w, h), CWnd::FromHandle(host), 1819);
    }
    ~Bar()
    {
        tone.DestroyWindow();
        DestroyWindow(host);
    }
    // The pixel of column x, row y from the top.
    uint32_t At(int x, int y) const
    {
        // The rows are stored bottom up, so row 0 from the top of a 10 high bitmap is stored row
        // 9. At 32 bits a pixel rows need no padding, so biWidth is the stride. Call it just when
        // GetPixels is not null.
        const BITMAPINFOHEADER& h = tone.GetHeader();
        return tone.GetPixels()[static_cast<size_t>(h.biHeight - 1 - y) * h.biWidth + x];
    }
    HWND host = nullptr;
    CBCT_HistogramStatic tone;
};

}  // namespace cbct_histogram_static_test
}  // namespace

TEST(CBCT_HistogramStatic, BlackRampWithRing)
{
    using namespace cbct_histogram_static_test;
    CORVANE_REQUIRE_DISPLAY();
    Bar b(202, 10);
    b.tone.SetMargin(1);
    b.tone.SetMode(1);
    EXPECT_EQ(b.tone.GetPixels(), nullptr);  // nothing before a colour
    b.tone.SetColor(0, 0, 0, 255);
    ASSERT_NE(b.tone.GetPixels(), nullptr);
    const BITMAPINFOHEADER& h = b.tone.GetHeader();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 202);
    EXPECT_EQ(h.biHeight, 10);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biSizeImage, 202u * 10 * 4);
    for (int x = 0; x < 202; ++x) {
        EXPECT_EQ(b.At(x, 0), 0xFF000000u);
        EXPECT_EQ(b.At(x, 9), 0xFF000000u);
    }
    EXPECT_EQ(b.At(0, 5), 0xFF000000u);
    EXPECT_EQ(b.At(201, 5), 0xFF000000u);
    for (int x = 1; x <= 200; ++x) {
        // The margin of 1 on both sides leaves 202 - 2 = 200 ramp pixels. Column 1 gives 0 and
        // column 200 gives 199 * 255 / 200 = 253, so the ramp stops short of full white.
        const uint32_t v = static_cast<uint32_t>((x - 1) * 255 / 200);
        ASSERT_EQ(b.At(x, 5), 0xFF000000u | v << 16 | v << 8 | v) << x;
    }
}

TEST(CBCT_HistogramStatic, ResizeRecomputesTheRampAndTooNarrowMakesNone)
{
    using namespace cbct_histogram_static_test;
    CORVANE_REQUIRE_DISPLAY();
    Bar b(100, 8);
    b.tone.SetMargin(1);
    b.tone.SetColor(0, 0, 0, 255);
    ASSERT_NE(b.tone.GetPixels(), nullptr);
    b.tone.SetWindowPos(nullptr, 0, 0, 52, 8, SWP_NOZORDER | SWP_NOMOVE);
    ASSERT_NE(b.tone.GetPixels(), nullptr);
    EXPECT_EQ(b.tone.GetHeader().biWidth, 52);
    // 52 - 2 leaves 50 ramp pixels; the last one, column 50, is 49 * 255 / 50 = 249.
    EXPECT_EQ(b.At(50, 4) & 0xFF, static_cast<uint32_t>(49 * 255 / 50));
    // A ramp of one pixel (W - 2m below 2) has no bitmap.
    b.tone.SetWindowPos(nullptr, 0, 0, 3, 8, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(b.tone.GetPixels(), nullptr);
    // Without a margin the 3 columns are all ramp, which is enough for a bitmap again.
    b.tone.SetMargin(0);
    b.tone.MakeBitmap();
    ASSERT_NE(b.tone.GetPixels(), nullptr);
    EXPECT_EQ(b.tone.GetHeader().biWidth, 3);
}

TEST(CBCT_HistogramStatic, OtherModesAndColours)
{
    using namespace cbct_histogram_static_test;
    CORVANE_REQUIRE_DISPLAY();
    Bar b(101, 4);
    b.tone.SetColor(255, 255, 255, 255);  // white to black
    EXPECT_EQ(b.At(0, 1), 0xFFFFFFFFu);
    // 100 * 255 / 101 is 252 in whole numbers, so the last column is 3, not quite black.
    EXPECT_EQ(b.At(100, 1) & 0xFF, static_cast<uint32_t>(255 - 100 * 255 / 101));
    b.tone.SetMode(0);
    EXPECT_EQ(b.At(37, 2), 0xFFFFFFFFu);
    b.tone.SetMode(4);  // green ramp
    EXPECT_EQ(b.At(50, 2), 0xFF000000u | static_cast<uint32_t>(50 * 255 / 101) << 8);
    b.tone.SetMode(2);  // no second-ramp colours set
    EXPECT_EQ(b.tone.GetPixels(), nullptr);
    b.tone.SetMode(1);
    b.tone.SetColor(200, 100, 0, 128);  // through the colour
    // The middle column, 50, holds the colour itself: alpha 0x80, then C8, 64 and 00 for 200, 100
    // and 0. Left of it the ramp rises from black, right of it red climbs the remaining 55 to 255
    // at column 100.
    const int f = 101 / 2;
    EXPECT_EQ(b.At(f, 0), 0x80C86400u);
    EXPECT_EQ(b.At(0, 0), 0x80000000u);
    EXPECT_EQ(b.At(100, 0) >> 16 & 0xFF, static_cast<uint32_t>(200 + 55.0 / f * (100 - f)));
}

TEST(CBCT_HistogramStatic, ClickPostsItsMessageToTheParent)
{
    using namespace cbct_histogram_static_test;
    CORVANE_REQUIRE_DISPLAY();
    Bar b(60, 10);
    b.tone.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 3));
    MSG msg;
    // SendMessage returns after the handler has run, so the posted message is already in the queue
    // and no waiting is needed. Column 7 comes as wParam, row 3 as lParam.
    ASSERT_TRUE(PeekMessageA(&msg, b.host, WM_USER + 500, WM_USER + 500, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.lParam, 3);
}
