#include "OvkZBSBitmap.h"

#include "OvkZLayer.h"
#include "OvkZTccb.h"

#include "../buffer/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using raster_test::GetPx;
using raster_test::Px;
using raster_test::SetPx;

class ResamplingBitmapTest : public raster_test::SectionFixture {
protected:
    OvkZTccb* Ramp()
    {
        OvkZTccb* b = Make(4);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                SetPx(b, x, y, Px(uint8_t(x * 4), uint8_t(y * 6), 90, 255));
        return b;
    }

    OvkZLayer layer;
};

}  // namespace

// Render mode 2 at 2.5:1: the cache of the resampling bitmap is filled by
// the zoom and composes to the same pixels as the resampled picture drawn
// without a cache; the nearest-copy bitmap's cache differs from it.
TEST_F(ResamplingBitmapTest, CacheIsFilledByResampling)
{
    OvkFBSBitmap* b = new OvkFBSBitmap(Ramp());
    ASSERT_EQ(layer.InsertObject(b, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
    b->SetRenderMode(2);
    ASSERT_EQ(b->SetScale(2.5), kOvkOk);
    const OvkZRect area(0, 0, 150, 100);

    OvkZTccb* direct = Make(4);
    ASSERT_EQ(OvkZLayer::RenderToTccb(direct, area, &layer, nullptr, false, 0), kOvkOk);
    EXPECT_EQ(b->GetCacheTccb(), nullptr);

    b->BeginUpdate();
    OvkZTccb* cached = Make(4);
    ASSERT_EQ(OvkZLayer::RenderToTccb(cached, area, &layer, nullptr, false, 0), kOvkOk);
    ASSERT_NE(b->GetCacheTccb(), nullptr);
    int differs = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x) {
            ASSERT_EQ(GetPx(cached, x, y), GetPx(direct, x, y)) << x << "," << y;
            // Between source columns the ramp takes values a copy never has.
            if ((GetPx(cached, x, y) & 0xFF) % 4 != 0)
                ++differs;
        }
    EXPECT_GT(differs, 1000);

    std::unique_ptr<OvkZBSBase> copy(b->Clone());
    EXPECT_NE(dynamic_cast<OvkFBSBitmap*>(copy.get()), nullptr);
    EXPECT_EQ(b->EndUpdate(), 0);
}
