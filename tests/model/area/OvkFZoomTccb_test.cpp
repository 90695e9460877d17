#include "OvkFZoom.h"

#include "OvkZTccb.h"
#include "OvkZTccbRaster.h"

#include "../../buffer/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <vector>

namespace {

using raster_test::GetPx;
using raster_test::Px;
using raster_test::SetPx;

class ZoomTccbTest : public raster_test::SectionFixture {
protected:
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

int Record(void* context, const OvkZRect& band, const OvkZRect& target)
{
    static_cast<std::vector<Band>*>(context)->push_back({band, target});
    return 0;
}

int Stop(void* /*context*/, const OvkZRect& /*band*/, const OvkZRect& /*target*/)
{
    return 7;
}

}  // namespace

// Quality 1 (or a unit scale) is the raster's nearest copy, pixel for pixel.
TEST_F(ZoomTccbTest, LowQualityIsTheRasterCopy)
{
    OvkZTccb* source = Make(4);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            SetPx(source, x, y, Px(uint8_t(x * 8), uint8_t(y * 12), uint8_t(x + y), 255));
    const OvkZZoomTransform t = Zoom(2.0, 3, 1);
    const OvkZRect rect(0, 0, 70, 45);
    OvkZTccb* ours = Make(4);
    OvkZTccb* raster = Make(4);
    ASSERT_EQ(OvkFZoom::ZoomTccb(source, ours, rect, &t, 0, 1, nullptr), kOvkOk);
    ASSERT_EQ(OvkZTccbRaster::BlendCopyRect(source, raster, rect, &t, 0, false, nullptr), kOvkOk);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ(GetPx(ours, x, y), GetPx(raster, x, y)) << x << "," << y;
    EXPECT_EQ(OvkFZoom::ZoomTccb(source, ours, OvkZRect(5, 5, 5, 9), &t, 0, 3, nullptr), kOvkOk);
}

// Resampling a uniform picture keeps its colour inside; a horizontal ramp
// stays a ramp. Both qualities, enlarging and reducing, odd offsets.
TEST_F(ZoomTccbTest, ResamplingKeepsUniformColoursAndRamps)
{
    const uint32_t colour = Px(40, 120, 200, 255);
    OvkZTccb* uniform = MakeFilled(OvkZRect(0, 0, 64, 48), colour);
    OvkZTccb* ramp = Make(4);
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
        EXPECT_EQ(out->GetRect(), inside);
        for (int y = inside.top; y < inside.bottom; ++y)
            for (int x = inside.left; x < inside.right; ++x)
                ASSERT_EQ(GetPx(out, x, y), colour) << c.quality << " " << c.scale << " " << x << "," << y;
        OvkZTccb* rampOut = Make(4);
        ASSERT_EQ(OvkFZoom::ZoomTccb(ramp, rampOut, inside, &t, 0, c.quality, nullptr), kOvkOk);
        const int y = (inside.top + inside.bottom) / 2;
        for (int x = inside.left + 1; x < inside.right; ++x)
            ASSERT_GE(GetPx(rampOut, x, y) & 0xFF, GetPx(rampOut, x - 1, y) & 0xFF) << c.quality << " " << x;
        EXPECT_LT(GetPx(rampOut, inside.left, y) & 0xFF, GetPx(rampOut, inside.right - 1, y) & 0xFF);
    }
}

// The driver reads only what the target needs plus its margin, with the
// zoom mode of the quality.
TEST_F(ZoomTccbTest, DriverRequestFollowsTheQuality)
{
    OvkZTccb* source = MakeFilled(OvkZRect(0, 0, 50, 50), Px(1, 2, 3, 255));
    const OvkZZoomTransform t = Zoom(2.0, 0, 0);
    const OvkZRect target(21, 11, 61, 41);  // source 10.5 .. 30.5, 5.5 .. 20.5
    struct Case {
        int quality;
        int margin;
        int32_t mode;
    };
    for (const Case& c : {Case{2, 1, kOvkZoomModeLinearAlpha}, Case{3, 3, kOvkZoomModeAlpha}}) {
        OvkFZoomDriver driver;
        ASSERT_TRUE(driver.BeginTransform(source, target, t, c.quality));
        EXPECT_FALSE(driver.BeginTransform(source, target, t, c.quality));  // already open
        EXPECT_EQ(driver.GetRequest().mode, c.mode);
        EXPECT_EQ(driver.GetDescription().left, 10 - c.margin);
        EXPECT_EQ(driver.GetDescription().top, 5 - c.margin);
        EXPECT_EQ(driver.GetDescription().width, 31 + 2 * c.margin - 10);
        EXPECT_DOUBLE_EQ(driver.GetRequest().xOrigin, 0.5 + c.margin);
        EXPECT_DOUBLE_EQ(driver.GetRequest().xStep, 0.5);
        EXPECT_EQ(driver.GetRequest().outputWidth, 40);
        driver.End();
        EXPECT_FALSE(driver.IsOpen());
    }
}

TEST_F(ZoomTccbTest, ResamplingNeedsFourBytePixels)
{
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
    const uint32_t colour = Px(200, 100, 50, 255);
    OvkZTccb* source = MakeFilled(OvkZRect(0, 0, 40, 30), colour);
    OvkZTccb* target = Make(4);
    const OvkZRect to(10, 20, 110, 160);
    std::vector<Band> bands;
    OvkZResult code = -5;
    ASSERT_TRUE(OvkFZoom::ZoomTccbRect(source, OvkZRect(0, 0, 40, 30), target, to, 2, &bands, Record, &code));
    EXPECT_EQ(code, kOvkOk);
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
