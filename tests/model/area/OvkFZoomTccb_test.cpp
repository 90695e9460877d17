/*
 * Checks the picture zoom at three levels: whole calls from buffer to buffer, the driver that
 * turns a target rectangle into a source request, and the box sums a strong reduction is built on.
 * Source pictures are written pixel by pixel or from a seed, zoomed, and read back. Where a second
 * way to the same result exists, such as the raster copy or the window sums, the two must agree
 * exactly; otherwise the tests use properties such as a uniform colour staying uniform. The
 * fixture supplies the buffers, and transforms map a source point to point * scale + origin.
 */
#include "OvkFZoom.h"

#include "../../../OvkBasicLibs/model/area/OvkFAreaLocal.h"

#include "OvkZTccb.h"
#include "OvkZTccbRaster.h"

#include "../../buffer/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <vector>

namespace {
namespace ovkf_zoom_tccb_test {

using raster_test::GetPx;
using raster_test::Px;
using raster_test::SetPx;

class ZoomTccbTest : public raster_test::SectionFixture {
protected:
    // Uses EXPECT because gtest's ASSERT macros need a function returning void; a refused scale is
    // therefore reported, but the test goes on with whatever transform is left.
    static OvkZZoomTransform Zoom(double scale, double x, double y)
    {
        OvkZZoomTransform t;
        EXPECT_EQ(t.SetScaleW(scale, x, y), kOvkOk);
        return t;
    }
};

struct Band {
    OvkZRect band;
    OvkZRect target;
};

// The context must point to a std::vector<Band>, since the cast is unchecked. Returning 0 lets the
// zoom carry on.
int Record(void* context, const OvkZRect& band, const OvkZRect& target)
{
    static_cast<std::vector<Band>*>(context)->push_back({band, target});
    return 0;
}

// Ignores its context, so it can be passed with a null one. The 7 is expected back unchanged as
// the result code of the zoom it stops.
int Stop(void* /*context*/, const OvkZRect& /*band*/, const OvkZRect& /*target*/)
{
    return 7;
}

}  // namespace ovkf_zoom_tccb_test
using ovkf_zoom_tccb_test::ZoomTccbTest;
}  // namespace

// Quality 1 (or a unit scale) is the raster's nearest copy, pixel for pixel.
TEST_F(ZoomTccbTest, LowQualityIsTheRasterCopy)
{
    using namespace ovkf_zoom_tccb_test;
    OvkZTccb* source = Make(4);
    // The largest values are 29 * 8 = 232, 19 * 12 = 228 and 48, so no channel wraps and each
    // pixel differs from its neighbours; a copy shifted by one source pixel would show.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            SetPx(source, x, y, Px(uint8_t(x * 8), uint8_t(y * 12), uint8_t(x + y), 255));
    const OvkZZoomTransform t = Zoom(2.0, 3, 1);
    // At scale 2 from (3, 1) the 30 x 20 picture covers x 3 to 63 and y 1 to 41. The rectangle
    // reaches past it on all four sides, so the comparison also covers what both calls leave
    // outside the picture.
    const OvkZRect rect(0, 0, 70, 45);
    OvkZTccb* ours = Make(4);
    OvkZTccb* raster = Make(4);
    ASSERT_EQ(OvkFZoom::ZoomTccb(source, ours, rect, &t, 0, 1, nullptr), kOvkOk);
    ASSERT_EQ(OvkZTccbRaster::BlendCopyRect(source, raster, rect, &t, 0, false, nullptr), kOvkOk);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ(GetPx(ours, x, y), GetPx(raster, x, y)) << x << "," << y;
    // Left equals right, so the rectangle is empty: that counts as success, even at a resampling
    // quality.
    EXPECT_EQ(OvkFZoom::ZoomTccb(source, ours, OvkZRect(5, 5, 5, 9), &t, 0, 3, nullptr), kOvkOk);
}

// Resampling a uniform picture keeps its colour inside; a horizontal ramp
// stays a ramp. Both qualities, enlarging and reducing, odd offsets.
TEST_F(ZoomTccbTest, ResamplingKeepsUniformColoursAndRamps)
{
    using namespace ovkf_zoom_tccb_test;
    const uint32_t colour = Px(40, 120, 200, 255);
    OvkZTccb* uniform = MakeFilled(OvkZRect(0, 0, 64, 48), colour);
    OvkZTccb* ramp = Make(4);
    // The last column gives 63 * 4 = 252, so the ramp never wraps back to a small value, which
    // would break the rising order checked below.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            SetPx(ramp, x, y, Px(uint8_t(x * 4), 0, 0, 255));
    struct Case {
        int quality;
        double scale;
        double ox, oy;
    };
    const Case cases[] = {{2, 2.0, 0, 0}, {3, 2.0, 3.5, 1.25}, {2, 0.6, 1, 2}, {3, 0.45, 0, 0}, {2, 1.7, -5, 0}};
    for (const Case& c : cases) {
        const OvkZZoomTransform t = Zoom(c.scale, c.ox, c.oy);
        // The inside of the picture, away from its edges by the margin.
        const OvkZRect inside(int(c.ox + 4 * c.scale) + 4, int(c.oy + 4 * c.scale) + 4, int(c.ox + 60 * c.scale) - 4,
                              int(c.oy + 44 * c.scale) - 4);
        OvkZTccb* out = Make(4);
        ASSERT_EQ(OvkFZoom::ZoomTccb(uniform, out, inside, &t, 0, c.quality, nullptr), kOvkOk);
        // The buffer is new, so its rectangle shows that the zoom wrote the requested area and
        // nothing beyond it.
        EXPECT_EQ(out->GetRect(), inside);
        for (int y = inside.top; y < inside.bottom; ++y)
            for (int x = inside.left; x < inside.right; ++x)
                ASSERT_EQ(GetPx(out, x, y), colour) << c.quality << " " << c.scale << " " << x << "," << y;
        OvkZTccb* rampOut = Make(4);
        ASSERT_EQ(OvkFZoom::ZoomTccb(ramp, rampOut, inside, &t, 0, c.quality, nullptr), kOvkOk);
        const int y = (inside.top + inside.bottom) / 2;
        for (int x = inside.left + 1; x < inside.right; ++x)
            ASSERT_GE(GetPx(rampOut, x, y) & 0xFF, GetPx(rampOut, x - 1, y) & 0xFF) << c.quality << " " << x;
        // The loop above would also accept a row of one constant value; this demands a real rise
        // from left to right.
        EXPECT_LT(GetPx(rampOut, inside.left, y) & 0xFF, GetPx(rampOut, inside.right - 1, y) & 0xFF);
    }
}

// The driver reads only what the target needs plus its margin, with the
// zoom mode of the quality.
TEST_F(ZoomTccbTest, DriverRequestFollowsTheQuality)
{
    using namespace ovkf_zoom_tccb_test;
    OvkZTccb* source = MakeFilled(OvkZRect(0, 0, 50, 50), Px(1, 2, 3, 255));
    const OvkZZoomTransform t = Zoom(2.0, 0, 0);
    const OvkZRect target(21, 11, 61, 41);  // source 10.5 .. 30.5, 5.5 .. 20.5
    struct Case {
        int quality;
        int margin;
        int32_t mode;
    };
    // Both margins stay inside the 50 x 50 source (columns 7 to 34 at the widest), so the expected
    // numbers need no clipping at the picture's edges.
    for (const Case& c : {Case{2, 1, kOvkZoomModeLinearAlpha}, Case{3, 3, kOvkZoomModeAlpha}}) {
        OvkFZoomDriver driver;
        ASSERT_TRUE(driver.BeginTransform(source, target, t, c.quality));
        EXPECT_FALSE(driver.BeginTransform(source, target, t, c.quality));  // already open
        EXPECT_EQ(driver.GetRequest().mode, c.mode);
        // The source span 10.5 to 30.5 is widened to whole pixels, 10 to 31, and then by the
        // margin on each side. With margin 1 the request starts at 9 and is 31 + 2 - 10 = 23 wide;
        // with margin 3 it starts at 7 and is 27 wide.
        EXPECT_EQ(driver.GetDescription().left, 10 - c.margin);
        EXPECT_EQ(driver.GetDescription().top, 5 - c.margin);
        EXPECT_EQ(driver.GetDescription().width, 31 + 2 * c.margin - 10);
        // The origin counts from the request's own left edge, not from the buffer's: 10.5 - 9 =
        // 1.5 with margin 1. The step is source pixels per target pixel, the inverse of the scale.
        EXPECT_DOUBLE_EQ(driver.GetRequest().xOrigin, 0.5 + c.margin);
        EXPECT_DOUBLE_EQ(driver.GetRequest().xStep, 0.5);
        EXPECT_EQ(driver.GetRequest().outputWidth, 40);
        driver.End();
        EXPECT_FALSE(driver.IsOpen());
    }
}

// Either side having 8-byte pixels is enough for a refusal. The two entry points report it
// differently: ZoomTccb returns the pixel size error, while ZoomTccbRect returns false and puts
// the general failure in its code.
TEST_F(ZoomTccbTest, ResamplingNeedsFourBytePixels)
{
    using namespace ovkf_zoom_tccb_test;
    OvkZTccb* four = MakeFilled(OvkZRect(0, 0, 8, 8), Px(1, 2, 3, 255));
    OvkZTccb* eight = Make(8);
    const OvkZZoomTransform t = Zoom(2.0, 0, 0);
    EXPECT_EQ(OvkFZoom::ZoomTccb(four, eight, OvkZRect(0, 0, 16, 16), &t, 0, 2, nullptr), kOvkErrTccbPixelSize);
    EXPECT_EQ(OvkFZoom::ZoomTccb(eight, four, OvkZRect(0, 0, 16, 16), &t, 0, 3, nullptr), kOvkErrTccbPixelSize);
    OvkZResult code = kOvkOk;
    EXPECT_FALSE(
        OvkFZoom::ZoomTccbRect(four, OvkZRect(0, 0, 8, 8), eight, OvkZRect(0, 0, 4, 4), 2, nullptr, nullptr, &code));
    EXPECT_EQ(code, kOvkFailed);
}

// Rectangle to rectangle: the uniform colour everywhere inside, progress in
// bands of 32 rows once 64 more rows are written, a nonzero answer stops.
TEST_F(ZoomTccbTest, RectangleOntoRectangleReportsBands)
{
    using namespace ovkf_zoom_tccb_test;
    const uint32_t colour = Px(200, 100, 50, 255);
    OvkZTccb* source = MakeFilled(OvkZRect(0, 0, 40, 30), colour);
    OvkZTccb* target = Make(4);
    const OvkZRect to(10, 20, 110, 160);
    std::vector<Band> bands;
    // A value no outcome here produces, so the check for kOvkOk proves that the call stores its
    // code on success too.
    OvkZResult code = -5;
    ASSERT_TRUE(OvkFZoom::ZoomTccbRect(source, OvkZRect(0, 0, 40, 30), target, to, 2, &bands, Record, &code));
    EXPECT_EQ(code, kOvkOk);
    // The target has 140 rows. Each further band comes 32 rows after the last, so a fourth would
    // need row 161; the last 44 rows, from 116 to 160, get no call of their own.
    ASSERT_EQ(bands.size(), 3u);  // after rows 65, 97 and 129
    EXPECT_EQ(bands[0].band, OvkZRect(10, 20, 110, 52));
    EXPECT_EQ(bands[2].band, OvkZRect(10, 84, 110, 116));
    EXPECT_EQ(bands[0].target, to);
    for (int y = to.top + 4; y < to.bottom - 4; ++y)
        for (int x = to.left + 4; x < to.right - 4; ++x)
            ASSERT_EQ(GetPx(target, x, y), colour) << x << "," << y;
    EXPECT_FALSE(OvkFZoom::ZoomTccbRect(source, OvkZRect(0, 0, 40, 30), target, to, 3, nullptr, Stop, &code));
    EXPECT_EQ(code, 7);
}

// The box sums straight from the tiles equal the window's vector sums of the
// same rows read through a row reader (rows above and below the rectangle
// repeating its first and last): rectangles off the tile grid and past the
// buffer, odd widths, one pixel, windows reaching over both ends, opaque,
// mostly opaque and translucent rows.
TEST_F(ZoomTccbTest, TileSumsEqualTheWindowsSums)
{
    using namespace ovkf_zoom_tccb_test;
    const OvkZRect picture(-3, 5, 190, 141);
    OvkZTccb* source = Make(4, Px(9, 8, 7, 255));
    std::vector<uint8_t> pixels = raster_test::Picture(11, picture, 4);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    // Array row 70 is picture row 5 + 70 = 75, and column 150 is x = 147. Alpha 254 is the
    // smallest step away from opaque. The windows of the sixth, eighth and ninth cases below take
    // in this pixel.
    pixels[(static_cast<size_t>(70) * picture.Width() + 150) * 4 + 3] = 254;  // one translucent pixel, row 75
    raster_test::Write(source, picture, pixels);
    struct Case {
        OvkZRect rect;
        int32_t first, count;
    };
    const Case cases[] = {
        {OvkZRect(-3, 5, 190, 141), 0, 38},  {OvkZRect(-4, 4, 191, 142), -5, 40},
        {OvkZRect(0, 0, 160, 128), 100, 60}, {OvkZRect(1, 33, 2, 90), 10, 5},
        {OvkZRect(7, 6, 40, 100), 90, 300},  {OvkZRect(-40, -40, 230, 200), 0, 240},
        {OvkZRect(31, 31, 97, 64), 0, 33},   {OvkZRect(5, 60, 180, 90), 3, 14},
        {OvkZRect(-3, 5, 190, 141), 60, 30},  // the translucent row
    };
    for (const Case& c : cases) {
        const int32_t W = c.rect.Width(), H = c.rect.Height();
        const std::vector<uint8_t> rows = raster_test::Read(source, c.rect);
        std::vector<const uint8_t*> window;
        // Row numbers count from the rectangle's top and are clamped to 0 .. H - 1. In the second
        // case k runs from -5 to 34, so the first row enters the sum six times; in the fifth, H is
        // 94 and k runs to 389, so the last row enters 297 times.
        for (int32_t k = c.first; k < c.first + c.count; ++k)
            window.push_back(rows.data() + static_cast<size_t>(k < 0 ? 0 : k >= H ? H - 1 : k) * W * 4);
        // Sums of bytes are never negative, so an entry left at -1 cannot pass as a result. They
        // need more than 16 bits: 300 rows of 255 make 76,500. The 16 spare entries at the end are
        // not compared.
        std::vector<int32_t> want(static_cast<size_t>(W) * 4 + 16), got(want.size(), -1);
        const bool wantOpaque = ovk_zoom::VerticalBoxSumsOpaque8Sse2(window.data(), c.count, want.data(), W * 4);
        // Starts as the opposite of the expected answer, so the check fails if the call leaves the
        // flag unset.
        bool gotOpaque = !wantOpaque;
        ASSERT_TRUE(ovk_zoom::TileBoxSumsOpaque8Sse2(source, c.rect, c.first, c.count, got.data(), &gotOpaque));
        EXPECT_EQ(gotOpaque, wantOpaque) << c.rect.left << "," << c.rect.top << " rows " << c.first;
        for (int32_t j = 0; j < W * 4; ++j)
            ASSERT_EQ(got[j], want[j]) << c.rect.left << "," << c.rect.top << " rows " << c.first << " sample " << j;
    }
    bool opaque = false;
    int32_t sums[20];
    EXPECT_FALSE(ovk_zoom::TileBoxSumsOpaque8Sse2(Make(8), OvkZRect(0, 0, 4, 4), 0, 1, sums, &opaque));
}

// Zooms taking their sums from the tiles make the rows of zooms taking them
// from their window: the thumbnail's ratios, odd offsets, windows opaque,
// mostly opaque (rows of both kinds in turn) and translucent.
TEST_F(ZoomTccbTest, ZoomsWithTileSumsMakeTheWindowsRows)
{
    struct Case {
        int32_t w, h;
        double scale, ox, oy;
        int alphas;  // 0 opaque, 1 a translucent pixel every 37 rows, 2 random
    };
    const Case cases[] = {
        {600, 400, 16.0 / 600, 0, 0, 0}, {600, 400, 16.0 / 600, 0, 0, 1}, {603, 401, 1.0 / 10.1, 0.3, 0.7, 1},
        {601, 333, 1.0 / 37.5, 0, 0, 2}, {1, 400, 1.0 / 6, 0, 0, 0},      {97, 601, 1.0 / 150, 0, 0, 0},
    };
    uint32_t seed = 40;
    for (const Case& c : cases) {
        const OvkZRect from(0, 0, c.w, c.h);
        std::vector<uint8_t> pixels = raster_test::Picture(seed++, from, 4);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                uint8_t& a = pixels[(static_cast<size_t>(y) * c.w + x) * 4 + 3];
                // With alphas 1 the random alpha survives at a single pixel in rows 5, 42, 79 and
                // so on, at a column that moves with the row: x = 35 in row 5 and 294 in row 42 of
                // a 600-wide picture. With alphas 2 nothing is overwritten.
                if (c.alphas == 0 || (c.alphas == 1 && !(y % 37 == 5 && x == (y * 7) % c.w)))
                    a = 255;
            }
        OvkZTccb* source = Make(4);
        raster_test::Write(source, from, pixels);
        const OvkZZoomTransform t = Zoom(c.scale, c.ox, c.oy);
        OvkZRect rect = t.InverseMapRect(from);
        rect.Intersect(OvkZRect(0, 0, 1000, 1000));
        std::vector<uint8_t> rows[2];
        for (int tiles = 0; tiles < 2; ++tiles) {
            OvkFZoomDriver driver;
            // Chosen before BeginTransform opens the driver. It is the only difference between the
            // two passes, so differing rows can only come from the source of the sums.
            driver.SetTileSums(tiles == 1);
            ASSERT_TRUE(driver.BeginTransform(source, rect, t, 2));
            // If another kernel were chosen, the two passes could agree without running any box
            // sums, so a new case must reduce enough to get this one.
            EXPECT_EQ(driver.GetZoom().GetKernel(), kOvkZoomBoxAverageAlpha) << c.w << " x " << c.h;
            const size_t rowBytes = static_cast<size_t>(rect.Width()) * 4;
            rows[tiles].resize(rowBytes * rect.Height());
            // Each call makes the next row down, so the rows are taken in order from the top and
            // packed without padding.
            for (int32_t y = 0; y < rect.Height(); ++y)
                ASSERT_EQ(driver.GetZoom().ProcessRow(nullptr, rows[tiles].data() + rowBytes * y), kOvkOk);
            driver.End();
        }
        EXPECT_TRUE(rows[0] == rows[1]) << c.w << " x " << c.h << " at " << c.scale << " alphas " << c.alphas;
    }
}
