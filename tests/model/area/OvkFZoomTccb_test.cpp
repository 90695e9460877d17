// Drawing one image buffer into another at a reducing scale: the zoom's
// area averaging over the source area that maps onto the target rectangle,
// and the pixel sizes and copy kinds it refuses.
#include <gtest/gtest.h>

#include "../../buffer/RasterTestSupport.h"
#include "OvkFZoom.h"
#include "OvkZGeometry.h"

using raster_test::GetPx;
using raster_test::Px;
using raster_test::SetPx;

namespace {

class ZoomTccb : public raster_test::SectionFixture { };

TEST_F(ZoomTccb, HalfScaleAveragesEachTwoByTwoArea)
{
    OvkZTccb* source = Make(4);
    OvkZTccb* target = Make(4, Px(9, 9, 9, 9));
    // Four quadrants of 8 x 8 with a checker of two values inside each.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t base = static_cast<uint8_t>((x / 8) * 100 + (y / 8) * 40);
            const uint8_t v = static_cast<uint8_t>(base + (((x + y) & 1) != 0 ? 10 : 0));
            SetPx(source, x, y, Px(v, static_cast<uint8_t>(255 - v), 200, 255));
        }
    OvkZZoomTransform half;
    ASSERT_EQ(half.SetScaleW(0.5, 0.0, 0.0), kOvkOk);
    const OvkZRect rect = half.InverseMapRect(source->GetRect());
    ASSERT_EQ(rect, OvkZRect(0, 0, 8, 8));
    ASSERT_EQ(OvkFZoom::ZoomTccb(source, target, rect, &half, 0, 2, nullptr), kOvkOk);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t v = static_cast<uint8_t>((x / 4) * 100 + (y / 4) * 40 + 5);
            EXPECT_EQ(GetPx(target, x, y), Px(v, static_cast<uint8_t>(255 - v), 200, 255)) << x << "," << y;
        }
    EXPECT_EQ(target->GetRect(), OvkZRect(0, 0, 8, 8));
}

TEST_F(ZoomTccb, ResamplingRefusals)
{
    OvkZTccb* source = Make(4, Px(1, 2, 3, 4));
    SetPx(source, 5, 5, Px(1, 2, 3, 4));
    OvkZTccb* wide = Make(8);
    OvkZZoomTransform third;
    ASSERT_EQ(third.SetScaleW(1.0 / 3.0, 0.0, 0.0), kOvkOk);
    EXPECT_NE(OvkFZoom::ZoomTccb(source, wide, OvkZRect(0, 0, 2, 2), &third, 0, 2, nullptr), kOvkOk);
    OvkZTccb* target = Make(4);
    EXPECT_EQ(OvkFZoom::ZoomTccb(source, target, OvkZRect(0, 0, 2, 2), &third, 1, 2, nullptr), kOvkErrNotSupported);
    // A rectangle outside the source: nothing to draw.
    EXPECT_EQ(OvkFZoom::ZoomTccb(source, target, OvkZRect(100, 100, 102, 102), &third, 0, 3, nullptr), kOvkOk);
}

}  // namespace
