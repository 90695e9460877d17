/*
 * Exercises the display object by drawing small synthetic pictures onto a 256 x 200 canvas,
 * capturing the canvas again and comparing pixels with values worked out here. The fixture owns
 * the picture section, the canvas and the display; its helper initialises the display for one
 * screen format and one of two modes, direct (0) or work buffer (1), before each draw. Hooks
 * record which rectangles the display copies and fills, so a test can check how an area was cut up
 * as well as what it shows. The expected colours come from independent copies of the conversion,
 * dithering and blending arithmetic, so a change to that arithmetic in the display has to be
 * matched here.
 */
#include "OvkXTccbDisp.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "OvkZLookUpTable.h"

using display_test::Bgra;
using display_test::Canvas;
using display_test::Placement;
using display_test::Section;

namespace {
namespace ovkx_tccb_disp_test {

const COLORREF kBackground = RGB(0x33, 0x66, 0x99);

// What the hooks saw.
struct HookLog {
    // One entry per call of RecordBlit, which also adds one entry each to points and palettes, so
    // equal indices in the three belong to the same patch.
    std::vector<OvkZRect> blits;
    std::vector<OvkZPoint> points;
    std::vector<OvkZRect> fills;
    std::vector<HGDIOBJ> palettes;
};

// The context is the address of the HookLog given to SetBlitHook, so that log has to be alive for
// each draw made while the hook is set.
uint32_t RecordBlit(void* context, CDC* target, const OvkZRect& rect, const OvkZPoint& point, CDC*)
{
    HookLog* log = static_cast<HookLog*>(context);
    log->blits.push_back(rect);
    log->points.push_back(point);
    // Read during the call because the palette is selected only for the draw; PaletteScreens
    // expects the previous one to be back in the device context afterwards.
    log->palettes.push_back(GetCurrentObject(target->GetSafeHdc(), OBJ_PAL));
    return 1;  // the display copies the patch
}

uint32_t RecordFill(void* context, CDC*, const OvkZRect& rect, COLORREF*)
{
    static_cast<HookLog*>(context)->fills.push_back(rect);
    return 1;  // the display fills it
}

// Neighbouring pixels differ by 5 in blue, 7 in green and 1 in red, so a picture drawn one pixel
// off does not match. For example (15, 12) gives blue 75, green 84, red 27. Alpha is 255, so
// blending leaves the colour unchanged.
uint32_t Pattern(int x, int y)
{
    return Bgra((x * 5) & 255, (y * 7) & 255, (x + y) & 255, 255);
}

// Palette index of the 8 x 6 x 5 cube for a colour, from the cube's own
// rule: Bt + Gt + Rt of the inverse gamma 1 / 1.8.
int CubeIndex(int b, int g, int r)
{
    // Adding 0.5 before the cast rounds to the nearest level. Blue 128 with top 4 gives 4 x 0.682
    // = 2.73, so level 3, where a linear scale would give 2.
    auto level = [](int v, int top) { return static_cast<int>(top * pow(v / 255.0, 1 / 1.8) + 0.5); };
    // Blue takes 0 to 4, red 0 to 5 in steps of 5 and green 0 to 7 in steps of 30, so the sums are
    // distinct and run from 0 to 4 + 25 + 210 = 239. Full blue with full red and no green is 4 +
    // 25 = 29.
    return level(b, 4) + 30 * level(g, 7) + 5 * level(r, 5);
}

// The screen value a source pixel takes at a format, for an unscaled
// picture whose tiles start at multiples of 32 (the whole-tile dither runs
// with column parity x & 1 and row parity (32 - y mod 32) & 1).
uint32_t ScreenValue(uint32_t format, uint32_t bgra, int x, int y)
{
    const int b = bgra & 255, g = (bgra >> 8) & 255, r = (bgra >> 16) & 255;
    switch (format) {
    case 8:
        return static_cast<uint32_t>(CubeIndex(b, g, r));
    case 16:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case 0x8010: {
        // Indexed by column parity, two-bit fraction and row parity; a 1 lowers the channel by one
        // step. Fraction 0 lowers it in three of the four parity cells, 1 in two, 2 in one and 3
        // in none, so the average over a 2 x 2 cell follows the bits that 5-6-5 drops.
        static const int kPattern[16] = {1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0};
        const int column = x & 1, row = (32 - (y & 31)) & 1;
        auto at = [&](int fraction) { return kPattern[(column << 3) | (fraction << 1) | row]; };
        // The fraction is the top two of the dropped bits: bits 1 and 2 for blue and red, which
        // lose three bits, and bits 0 and 1 for green, which loses two. Blue 13 has level 1 and
        // fraction 2, so it becomes 0 at even column and even row and stays 1 elsewhere.
        const int bb = (b >> 3) - at((b >> 1) & 3), gg = (g >> 2) - at(g & 3), rr = (r >> 3) - at((r >> 1) & 3);
        // A level of 0 can be lowered to -1; without the clamp its set bits would spill into the
        // other channels of the packed value.
        return ((rr < 0 ? 0 : rr) << 11) | ((gg < 0 ? 0 : gg) << 5) | (bb < 0 ? 0 : bb);
    }
    default:
        return bgra & 0xFFFFFF;
    }
}

int CaptureBits(uint32_t format)
{
    // Bit 0x8000 only selects a variant of the format, so 0x8010 is captured at 16 bits and 0x8008
    // at 8. The 15-bit format is captured at 16 because its direct bitmap is 5-6-5, as
    // FifteenBitDirectModeIsA565Bitmap checks.
    const uint32_t depth = format & 0x7FFF;
    return depth == 15 ? 16 : static_cast<int>(depth);
}

// The background is filled by GDI, never dithered.
uint32_t BackgroundValue(uint32_t format)
{
    // Dropping 0x8000 takes the plain 16-bit branch for 0x8010, and position (0, 0) is enough
    // because the undithered branches do not use it. At 16 bits the background is 6, 25 and 19 for
    // red, green and blue, packed as 0x3333. The channels are taken apart first because COLORREF
    // holds red in its low byte while Bgra holds blue there.
    return ScreenValue(format & 0x7FFF,
                       Bgra(GetBValue(kBackground), GetGValue(kBackground), GetRValue(kBackground), 255), 0, 0);
}

std::string Hex(uint32_t v)
{
    char text[16];
    snprintf(text, sizeof text, "%X", v);
    return text;
}

class DisplayDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        canvas.reset(new Canvas(256, 200));
        ASSERT_TRUE(canvas->Ok());
    }
    // The section maker is static and so shared by all displays; resetting it here keeps a failing
    // maker out of later tests even when an assertion ends a test early.
    void TearDown() override { OvkXTccbDisp::SetSectionMaker(nullptr); }

    // Initialises the display for the canvas in a format and mode.
    void Start(uint32_t format, int work)
    {
        // A failed assertion returns from this helper only, so the calling test runs on with the
        // failure recorded. Tests call this repeatedly on the same display to switch format or
        // mode.
        ASSERT_EQ(display.Init(&canvas->dc, nullptr, format, 192, 192, work), kOvkOk);
        display.SetBackgroundMode(1);
        display.SetBackgroundColor(kBackground);
    }
    corvane_test::DibPicture Grab(uint32_t format, const RECT& r)
    {
        // An 8-bit capture gets the display's own colour cube as its table, so that the captured
        // values can be compared with the indices from CubeIndex.
        return canvas->Grab(CaptureBits(format), r, (format & 0x7FFF) == 8 ? OvkXTccbDisp::GetColourCube() : nullptr);
    }
    void Shot(const std::string& name)
    {
        const RECT all = {0, 0, 256, 200};
        EXPECT_FALSE(corvane_test::SavePicturePng(corvane_test::CaptureDC(canvas->hdc, all), name).empty());
    }

    // Members are destroyed in reverse order, so the display goes before the canvas it was
    // initialised for, and the section holding the pictures goes last.
    Section pictures;
    std::unique_ptr<Canvas> canvas;
    OvkXTccbDisp display;
};

}  // namespace ovkx_tccb_disp_test
using ovkx_tccb_disp_test::DisplayDraw;
}  // namespace

// The 100 x 100 picture at (10, 10) in (0, 0, 192, 192) is one block of 4 x
// 4 tiles and four background bands, in every screen format.
TEST_F(DisplayDraw, PictureAndBandsInEveryFormat)
{
    using namespace ovkx_tccb_disp_test;
    OvkZTccb* picture = pictures.Picture(OvkZRect(0, 0, 100, 100), Pattern);
    ASSERT_NE(picture, nullptr);
    for (const uint32_t format : {32u, 24u, 16u, 0x8010u, 8u}) {
        for (int work : {0, 1}) {
            if (work && (format == 0x8010u || format == 8u))
                continue;  // work-buffer mode dithers by the patch's origin, and always diffuses at 8 bits
            SCOPED_TRACE("format " + Hex(format) + (work ? " work" : " direct"));
            Start(format, work);
            // Magenta marks pixels the draw did not touch; the check right of the target relies on
            // it. Its value 0xFF00FF reads the same in COLORREF and in blue-first order.
            canvas->dc.FillSolidRect(0, 0, 256, 200, RGB(255, 0, 255));
            HookLog log;
            display.SetBlitHook(RecordBlit, &log);
            display.SetFillHook(RecordFill, &log);
            ASSERT_EQ(display.DrawTccb(&canvas->dc, OvkZRect(0, 0, 192, 192), picture, Placement(1.0, 10, 10)), kOvkOk);
            display.SetBlitHook(nullptr, nullptr);
            display.SetFillHook(nullptr, nullptr);

            // Four tiles of 32 make 128 pixels each way, which fits the 192 x 192 buffer, so one
            // copy is enough. Its rectangle ends at the picture's edge, 110, and not at the tile
            // edge, 138.
            ASSERT_EQ(log.blits.size(), 1u);
            EXPECT_EQ(log.blits[0], OvkZRect(10, 10, 110, 110));
            EXPECT_EQ(log.points[0], OvkZPoint(0, 0));
            // The top and bottom bands take the full width and the side bands only the picture's
            // rows, so nothing is filled twice: 1,920 + 1,000 + 8,200 + 15,744 pixels plus the
            // picture's 10,000 make 192 x 192. The comparison also fixes the order of the fills.
            const std::vector<OvkZRect> bands = {OvkZRect(0, 0, 192, 10), OvkZRect(0, 10, 10, 110),
                                                 OvkZRect(110, 10, 192, 110), OvkZRect(0, 110, 192, 192)};
            EXPECT_EQ(log.fills, bands);

            const RECT all = {0, 0, 192, 192};
            const corvane_test::DibPicture c = Grab(format, all);
            ASSERT_EQ(c.width, 192);
            int wrong = 0;
            for (int y = 0; y < 192; ++y)
                for (int x = 0; x < 192; ++x) {
                    const bool inside = x >= 10 && x < 110 && y >= 10 && y < 110;
                    // ScreenValue gets picture coordinates because the dither's parity counts from
                    // the tile's corner, not from the screen's.
                    const uint32_t e = inside ? ScreenValue(format, Pattern(x - 10, y - 10), x - 10, y - 10)
                                              : BackgroundValue(format);
                    if (c.At(x, y) != e && wrong++ < 5)
                        ADD_FAILURE() << "(" << x << ", " << y << ") " << Hex(c.At(x, y)) << " want " << Hex(e);
                }
            EXPECT_EQ(wrong, 0);
            // Outside the target rectangle nothing was touched.
            const RECT right = {192, 0, 256, 200};
            EXPECT_EQ(canvas->Grab(32, right).At(10, 10), 0xFF00FFu);
            // The file name holds the format but not the mode, so only the direct mode saves a
            // picture.
            if (work == 0)
                Shot("display_" + Hex(format));
        }
    }
}

TEST_F(DisplayDraw, ScaledDrawing)
{
    using namespace ovkx_tccb_disp_test;
    OvkZTccb* picture = pictures.Picture(OvkZRect(0, 0, 70, 50), Pattern);
    ASSERT_NE(picture, nullptr);
    for (int work : {0, 1}) {
        Start(32, work);
        ASSERT_EQ(display.DrawTccb(&canvas->dc, OvkZRect(0, 0, 200, 200), picture, Placement(2.0, 5, 3)), kOvkOk);
        const RECT all = {0, 0, 200, 200};
        const corvane_test::DibPicture c = Grab(32, all);
        int wrong = 0;
        // The 70 x 50 picture at scale 2 covers columns 5 to 144 and rows 3 to 102, each source
        // pixel filling a 2 x 2 square. The last one, (144, 102), takes source pixel (69, 49).
        for (int y = 3; y < 103; ++y)
            for (int x = 5; x < 145; ++x)
                wrong += c.At(x, y) != (Pattern((x - 5) / 2, (y - 3) / 2) & 0xFFFFFF);
        EXPECT_EQ(wrong, 0) << work;
        // Column 146 and row 104 lie just past the scaled picture, where the background has to
        // show.
        EXPECT_EQ(c.At(146, 50), BackgroundValue(32));
        EXPECT_EQ(c.At(50, 104), BackgroundValue(32));
        Shot("display_scaled");

        // Half size: every other pixel.
        ASSERT_EQ(display.DrawTccb(&canvas->dc, OvkZRect(0, 0, 200, 200), picture, Placement(0.5, 0, 0)), kOvkOk);
        const corvane_test::DibPicture h = Grab(32, all);
        wrong = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 35; ++x)
                wrong += h.At(x, y) != (Pattern(2 * x, 2 * y) & 0xFFFFFF);
        EXPECT_EQ(wrong, 0) << work;
    }
}

// A scale of exactly 16 still converts whole tiles; above it the patches are
// cut to the buffer size by the layer walk.
TEST_F(DisplayDraw, ScaleSixteenIsTheLastTiledScale)
{
    using namespace ovkx_tccb_disp_test;
    OvkZTccb* picture = pictures.Picture(OvkZRect(0, 0, 40, 40), Pattern);
    ASSERT_NE(picture, nullptr);
    Start(32, 0);
    HookLog tiled, layered;
    display.SetBlitHook(RecordBlit, &tiled);
    OvkZZoomTransform t;
    ASSERT_EQ(t.SetScaleW(16.0, 0, 0), kOvkOk);
    ASSERT_EQ(display.DrawTccbTiled(&canvas->dc, OvkZRect(0, 0, 256, 200), picture, t), kOvkOk);
    // Setting the hook again with another context replaces the first, so the two draws are logged
    // apart.
    display.SetBlitHook(RecordBlit, &layered);
    ASSERT_EQ(t.SetScaleW(16.0001, 0, 0), kOvkOk);
    ASSERT_EQ(display.DrawTccbTiled(&canvas->dc, OvkZRect(0, 0, 256, 200), picture, t), kOvkOk);
    display.SetBlitHook(nullptr, nullptr);
    ASSERT_EQ(tiled.blits.size(), 1u);
    // One 32-pixel tile at scale 16 is 512 pixels wide, so a single copy covers the whole target
    // although it is larger than the 192 x 192 requested in Start.
    EXPECT_EQ(tiled.blits[0], OvkZRect(0, 0, 256, 200));
    ASSERT_GT(layered.blits.size(), 1u);
    for (const OvkZRect& r : layered.blits) {
        EXPECT_LE(r.Width(), 192);
        EXPECT_LE(r.Height(), 192);
    }
    const RECT all = {0, 0, 256, 200};
    const corvane_test::DibPicture c = Grab(32, all);
    EXPECT_EQ(c.At(0, 0), Pattern(0, 0) & 0xFFFFFF);
    // The capture follows the second draw, so it shows the result of scale 16.0001: 255 / 16.0001
    // is 15.9 and 199 / 16.0001 is 12.4, cut down to source pixel (15, 12).
    EXPECT_EQ(c.At(255, 199), Pattern(15, 12) & 0xFFFFFF);
}

// Layers composed by the display equal the same layers blended by hand.
TEST_F(DisplayDraw, LayersEqualHandBlending)
{
    using namespace ovkx_tccb_disp_test;
    // The alpha sweeps the full range, so all three cases of the blend below occur: it is 0 at (0,
    // 0), 255 at (31, 7) and in between elsewhere.
    auto top = [](int x, int y) { return Bgra(200, (x * 3) & 255, 40, (x * 8 + y) & 255); };
    OvkZTccb* layers[2] = {pictures.Picture(OvkZRect(0, 0, 150, 120), Pattern),
                           pictures.Picture(OvkZRect(0, 0, 90, 90), top)};
    ASSERT_NE(layers[0], nullptr);
    ASSERT_NE(layers[1], nullptr);
    const OvkZZoomTransform at[2] = {Placement(1.0, 0, 0), Placement(1.0, 30, 20)};
    for (int work : {0, 1}) {
        Start(32, work);
        // Layers are given bottom first: the second one, placed at (30, 20), is blended over the
        // first.
        ASSERT_EQ(display.DrawLayers(&canvas->dc, OvkZRect(0, 0, 256, 200), layers, at, 2), kOvkOk);
        const RECT all = {0, 0, 256, 200};
        const corvane_test::DibPicture c = Grab(32, all);
        int wrong = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 150; ++x) {
                uint32_t e = Pattern(x, y) & 0xFFFFFF;
                if (x >= 30 && x < 120 && y >= 20 && y < 110) {
                    const uint32_t s = top(x - 30, y - 20);
                    // 32897 x 255 = 8388735, just above 2^23, so the shift by 23 replaces a
                    // division by 255. With alpha 128, source 200 and destination 100 the sum is
                    // 1259955100, which shifts down to 150. The largest sum, 255 x 8388735, still
                    // fits 32 bits.
                    const uint32_t a = s >> 24, w = a * 32897u;
                    uint32_t out = 0;
                    for (int k = 0; k < 3; ++k) {
                        const uint32_t sv = (s >> (8 * k)) & 255, dv = (e >> (8 * k)) & 255;
                        const uint32_t v = a == 255 ? sv : a == 0 ? dv : (sv * w + dv * (8388735u - w)) >> 23;
                        out |= v << (8 * k);
                    }
                    e = out;
                }
                if (c.At(x, y) != e && wrong++ < 5)
                    ADD_FAILURE() << work << " (" << x << ", " << y << ") " << Hex(c.At(x, y)) << " want " << Hex(e);
            }
        EXPECT_EQ(wrong, 0);
        // The fill tile of the first layer (all zero, so black) beyond its picture.
        EXPECT_EQ(c.At(200, 150), 0u);
        if (work)
            Shot("display_layers");
    }
}

// Work-buffer mode combines a layer with a table through its blend mode.
TEST_F(DisplayDraw, LayersThroughBlendTables)
{
    using namespace ovkx_tccb_disp_test;
    auto top = [](int x, int y) { return Bgra((x * 9) & 255, 128, (y * 4) & 255, (x * 5 + y * 3) & 255); };
    OvkZTccb* layers[2] = {pictures.Picture(OvkZRect(0, 0, 64, 64), Pattern),
                           pictures.Picture(OvkZRect(0, 0, 64, 64), top)};
    const OvkZZoomTransform at[2] = {Placement(1.0, 0, 0), Placement(1.0, 0, 0)};
    OvkZLookUpTableSet set;
    ASSERT_TRUE(set.SetKind(0x1000u | kOvkBlendMultiply));
    // The null entry leaves the bottom layer without a table; only the top layer is combined
    // through the set.
    OvkZLookUpTableSet* tables[2] = {nullptr, &set};
    Start(32, 1);
    ASSERT_EQ(display.DrawLayersWithTables(&canvas->dc, OvkZRect(0, 0, 64, 64), layers, at, tables, 2), kOvkOk);
    const RECT all = {0, 0, 64, 64};
    const corvane_test::DibPicture c = Grab(32, all);
    // Channel 3 holds no colour table here but 32-bit blend weights indexed by the source alpha,
    // on the same 8388735 scale as alpha x 32897.
    const uint32_t* weight = reinterpret_cast<const uint32_t*>(set.GetChannel(3)->GetData());
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t s = top(x, y), d = Pattern(x, y), w = weight[s >> 24];
            uint32_t e = 0;
            for (int k = 0; k < 3; ++k) {
                const uint32_t sv = (s >> (8 * k)) & 255, dv = (d >> (8 * k)) & 255;
                // The table's row is the destination value and its column the source value, so
                // destination 2 with source 5 reads entry 517. The result is then mixed with the
                // destination by the weight; swapping the two indices would break blend modes that
                // are not symmetric.
                const uint32_t t = set.GetChannel(k)->GetData()[dv * 256 + sv];
                e |= ((t * w + dv * (8388735u - w)) >> 23) << (8 * k);
            }
            wrong += c.At(x, y) != e;
        }
    EXPECT_EQ(wrong, 0);

    // Direct mode ignores the tables: plain alpha blending.
    Start(32, 0);
    ASSERT_EQ(display.DrawLayersWithTables(&canvas->dc, OvkZRect(0, 0, 64, 64), layers, at, tables, 2), kOvkOk);
    // At (5, 7) the source blue is 45 with alpha 46 over a destination blue of 25, which gives 28
    // by plain blending.
    const uint32_t s = top(5, 7), d = Pattern(5, 7), a = s >> 24, w = a * 32897u;
    const uint32_t blue = ((s & 255) * w + (d & 255) * (8388735u - w)) >> 23;
    EXPECT_EQ(Grab(32, all).At(5, 7) & 255, blue);
}

TEST_F(DisplayDraw, PaletteScreens)
{
    using namespace ovkx_tccb_disp_test;
    OvkZTccb* picture = pictures.Picture(OvkZRect(0, 0, 64, 64), Pattern);
    Start(8, 0);
    ASSERT_NE(display.GetPalette(), nullptr);
    const HGDIOBJ before = GetCurrentObject(canvas->hdc, OBJ_PAL);
    HookLog log;
    display.SetBlitHook(RecordBlit, &log);
    ASSERT_EQ(display.DrawTccb(&canvas->dc, OvkZRect(0, 0, 128, 128), picture, Placement(1.5, 0, 0)), kOvkOk);
    display.SetBlitHook(nullptr, nullptr);
    // Without this check the loop below would pass even if nothing had been drawn.
    ASSERT_FALSE(log.palettes.empty());
    for (HGDIOBJ p : log.palettes)
        EXPECT_EQ(p, display.GetPalette()->GetSafeHandle());
    EXPECT_EQ(GetCurrentObject(canvas->hdc, OBJ_PAL), before);
}

// The 5-6-5 dither and the palette screens draw tiles cut at the edge of a
// patch and blended tiles too (they drew nothing there).
TEST_F(DisplayDraw, ClippedAndBlendedEntriesDrawInEveryDirectFormat)
{
    using namespace ovkx_tccb_disp_test;
    OvkZTccb* bottom = pictures.Picture(OvkZRect(0, 0, 100, 100), [](int, int) { return Bgra(0, 0, 255, 255); });
    OvkZTccb* half = pictures.Picture(OvkZRect(0, 0, 100, 100), [](int, int) { return Bgra(255, 255, 255, 128); });
    OvkZTccb* layers[2] = {bottom, half};
    // The offset (3, 5) puts the last tiles at column 99 and row 101, and the target ends at (103,
    // 105), so they are cut to 4 x 4 pixels at the corner. Points (101, 103) and (40, 103) fall
    // into such cut tiles.
    const OvkZZoomTransform at[2] = {Placement(1.0, 3, 5), Placement(1.0, 3, 5)};
    for (const uint32_t format : {0x8010u, 8u, 0x8008u}) {
        SCOPED_TRACE(Hex(format));
        Start(format, 0);
        // On green, a tile that was not drawn reads red 0 and fails the first check below.
        canvas->dc.FillSolidRect(0, 0, 256, 200, RGB(0, 255, 0));
        ASSERT_EQ(display.DrawLayers(&canvas->dc, OvkZRect(0, 0, 103, 105), layers, at, 2), kOvkOk);
        const RECT all = {0, 0, 103, 105};
        const corvane_test::DibPicture c = canvas->Grab(32, all);
        // Red under half-transparent white: pink, at the cut tiles too.
        for (const OvkZPoint p : {OvkZPoint(4, 6), OvkZPoint(60, 60), OvkZPoint(101, 103), OvkZPoint(40, 103)}) {
            const uint32_t v = c.At(p.x, p.y);
            // Exact blending gives red 255 and blue 128. The limits are wide because dithering and
            // the colour cube move the captured values away from those.
            EXPECT_GT((v >> 16) & 255, 200u) << p.x << ", " << p.y;
            EXPECT_GT(v & 255, 60u) << p.x << ", " << p.y;
            EXPECT_LT(v & 255, 200u) << p.x << ", " << p.y;
        }
    }
}

TEST_F(DisplayDraw, FifteenBitDirectModeIsA565Bitmap)
{
    Start(15, 0);
    DIBSECTION ds = {};
    // GetObject fills a whole DIBSECTION only for a bitmap made as a DIB section, so the returned
    // size proves the kind of bitmap before its fields are read.
    ASSERT_EQ(GetObjectA(display.GetBitmap(), sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biBitCount, 16);
    EXPECT_EQ(ds.dsBitfields[0], 0xF800u);
    EXPECT_EQ(ds.dsBitfields[1], 0x07E0u);
    EXPECT_EQ(ds.dsBitfields[2], 0x001Fu);
    EXPECT_EQ(ds.dsBm.bmWidth, 512);
    // Work-buffer mode: about 2,048 bytes per row.
    Start(15, 1);
    ASSERT_EQ(GetObjectA(display.GetBitmap(), sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, 1024);
    // 1,024 pixels of 2 bytes each give exactly 2,048.
    EXPECT_EQ(display.GetTargetView().GetRowBytes(), 2048);
}

TEST_F(DisplayDraw, InitAnswersAFailedSection)
{
    // Stands in for a system that cannot create the bitmap. Init has to report it, leave the
    // display uninitialised and make later draws answer an error.
    OvkXTccbDisp::SetSectionMaker([](HDC, const BITMAPINFO*, void**) -> HBITMAP { return nullptr; });
    EXPECT_NE(display.Init(&canvas->dc, nullptr, 32, 192, 192, 0), kOvkOk);
    EXPECT_FALSE(display.IsInitialised());
    OvkZTccb* picture = pictures.Picture(OvkZRect(0, 0, 10, 10), ovkx_tccb_disp_test::Pattern);
    EXPECT_NE(display.DrawTccb(&canvas->dc, OvkZRect(0, 0, 10, 10), picture, Placement(1.0, 0, 0)), kOvkOk);
    OvkXTccbDisp::SetSectionMaker(nullptr);
    // The same display object has to recover once sections can be made again, with no cleanup call
    // between.
    EXPECT_EQ(display.Init(&canvas->dc, nullptr, 32, 192, 192, 0), kOvkOk);
    EXPECT_EQ(display.Init(&canvas->dc, nullptr, 12, 192, 192, 0), kOvkErrBadArgument);
}

TEST_F(DisplayDraw, BufferSizeAndEmptyTargets)
{
    using namespace ovkx_tccb_disp_test;
    ASSERT_EQ(display.Init(&canvas->dc, nullptr, 32, 100, 700, 0), kOvkOk);
    // The requested sizes are adjusted: a width of 100 becomes 128, four whole tiles, and a height
    // of 700 is brought down to 512.
    EXPECT_EQ(display.GetBufferSize().first, 128);
    EXPECT_EQ(display.GetBufferSize().second, 512);
    OvkZTccb* picture = pictures.Picture(OvkZRect(0, 0, 10, 10), Pattern);
    HookLog log;
    display.SetBlitHook(RecordBlit, &log);
    display.SetFillHook(RecordFill, &log);
    display.SetBackgroundMode(1);
    EXPECT_EQ(display.DrawTccb(&canvas->dc, OvkZRect(5, 5, 5, 50), picture, Placement(1.0, 0, 0)), kOvkOk);
    // An empty target succeeds without copying anything, and this has to be settled before the
    // transforms are looked at, since none are passed here.
    EXPECT_EQ(display.DrawLayers(&canvas->dc, OvkZRect(5, 5, 50, 5), &picture, nullptr, 1), kOvkOk);
    EXPECT_TRUE(log.blits.empty());
    // Buffers of other pixel sizes are refused, not read as 32-bit tiles.
    const uint8_t zero = 0;
    OvkZTccb* grey = pictures.section->CreateTccb(1, &zero, 1);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(display.DrawTccbTiled(&canvas->dc, OvkZRect(0, 0, 10, 10), grey, Placement(1.0, 0, 0)),
              kOvkErrTccbPixelSize);
}

// A picture scaled down, drawn whole and then patch by patch: every pixel a
// patch draws equals the whole draw's, wherever the patch's edges fall on
// the places where two scaled tiles meet.
TEST_F(DisplayDraw, PatchesOfAScaledPictureEqualTheWholeDraw)
{
    // A hash of the position makes neighbouring pixels unrelated, so choosing a source pixel one
    // place off shows up, which a smooth pattern might hide. The multiplications wrap in unsigned
    // arithmetic.
    auto noise = [](int x, int y) {
        uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return Bgra(h & 255, (h >> 8) & 255, (h >> 16) & 255, 255);
    };
    struct Case {
        int width, height;
        double scale, ox, oy;
    };
    // Scales and origins are chosen so that tile edges fall between screen pixels: at 0.27 a
    // 32-pixel tile covers 8.64 of them. Fractional and negative origins shift those edges
    // further, and the negative one also starts the picture outside the target.
    const Case cases[] = {
        {700, 500, 0.27, 0, 0},    {1203, 797, 0.2, 10, 20.5}, {333, 257, 0.333, 3.4, 7.6},
        {600, 421, 0.5, -37, -11}, {2000, 1300, 0.0731, 0.5, 0.5}, {400, 300, 0.61, 1.5, 2.25},
    };
    const RECT all = {0, 0, 256, 200};
    for (const Case& c : cases) {
        OvkZTccb* picture = pictures.Picture(OvkZRect(0, 0, c.width, c.height), noise);
        ASSERT_NE(picture, nullptr);
        OvkZZoomTransform t;
        ASSERT_EQ(t.SetScaleW(c.scale, c.ox, c.oy), kOvkOk);
        for (int work : {0, 1}) {
            Start(32, work);
            const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                                      std::to_string(c.scale) + (work ? " work" : " direct");
            ASSERT_EQ(display.DrawLayers(&canvas->dc, OvkZRect(0, 0, 256, 200), &picture, &t, 1), kOvkOk);
            // Taken in the same mode as the patches, so the test demands that the result does not
            // depend on the cutting, whatever the scaled picture looks like.
            const corvane_test::DibPicture whole = Grab(32, all);
            // Patches cut at every column and row by steps of 7 and 5 (a
            // cut lands on each place two tiles meet in some round).
            int wrong = 0;
            std::string first;
            for (int shift = 0; shift < 7; ++shift) {
                // Clears the previous round, so a pixel that no patch draws in this round cannot
                // pass on what an earlier one left there.
                canvas->dc.FillSolidRect(0, 0, 256, 200, RGB(255, 0, 255));
                for (int y = 0; y < 200;) {
                    // Heights vary from 5 to 15 and widths from 7 to 19 with the position and the
                    // round, cut at the canvas edge. In round 0 the columns are cut at 7, 21 and
                    // 36, in round 1 at 8 and 24. Each step moves forward by at least one pixel,
                    // so the loops end.
                    const int bottom = std::min(200, y + 5 + (y + shift) % 11);
                    for (int x = 0; x < 256;) {
                        const int right = std::min(256, x + 7 + (x + shift) % 13);
                        EXPECT_EQ(display.DrawLayers(&canvas->dc, OvkZRect(x, y, right, bottom), &picture, &t, 1),
                                  kOvkOk);
                        x = right;
                    }
                    y = bottom;
                }
                const corvane_test::DibPicture patched = Grab(32, all);
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 256; ++x)
                        if (patched.At(x, y) != whole.At(x, y) && wrong++ == 0)
                            first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ") in round " +
                                    std::to_string(shift);
            }
            EXPECT_EQ(wrong, 0) << where << ": " << first;
        }
        (void)pictures.section->DeleteTccb(picture);
    }
}
