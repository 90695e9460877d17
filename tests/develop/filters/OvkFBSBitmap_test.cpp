// The zoomed bitmap object: quality codes map to zoom qualities, drawing
// hands the rectangle to the zoom unchanged (an empty one draws nothing),
// copies are objects of the same class, the catalogue's maker function, and
// a layer rendered through the object's drawing cache.
#include "OvkFBSBitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../buffer/RasterTestSupport.h"
#include "OvkFZoom.h"
#include "OvkXTccbFile.h"
#include "OvkZGeometry.h"
#include "OvkZLayer.h"
#include "OvkZTccb.h"

using raster_test::GetPx;
using raster_test::Px;
using raster_test::Read;

namespace {
namespace ovkfbs_bitmap_test {

class ZoomedBitmapTest : public raster_test::SectionFixture {
protected:
    OvkZTccb* Picture(int32_t pixelSize, int width, int height)
    {
        OvkZTccb* b = Make(pixelSize);
        raster_test::Write(b, OvkZRect(0, 0, width, height),
                           raster_test::Picture(7, OvkZRect(0, 0, width, height), pixelSize));
        return b;
    }
};

class ResamplingBitmapTest : public raster_test::SectionFixture {
protected:
    OvkZTccb* Ramp()
    {
        OvkZTccb* b = Make(4);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                raster_test::SetPx(b, x, y, Px(uint8_t(x * 4), uint8_t(y * 6), 90, 255));
        return b;
    }

    OvkZLayer layer;
};

}  // namespace ovkfbs_bitmap_test
using ovkfbs_bitmap_test::ResamplingBitmapTest;
using ovkfbs_bitmap_test::ZoomedBitmapTest;
}  // namespace

TEST(OvkFBSBitmapQuality, CodesMapToZoomQualities)
{
    const struct {
        int32_t code;
        int quality;
    } cases[] = {{2, 2}, {3, 3}, {0, 1}, {1, 1}, {4, 1}, {-1, 1}, {INT32_MIN, 1}, {INT32_MAX, 1}, {258, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(OvkFBSBitmap::ZoomQuality(c.code), c.quality) << c.code;
}

TEST_F(ZoomedBitmapTest, DrawsThroughTheZoomAtTheMappedQuality)
{
    OvkZTccb* source = Picture(4, 40, 30);
    OvkFBSBitmap object(Make(4));
    OvkZZoomTransform half;
    ASSERT_EQ(half.SetScale(0.5, 0, 0), kOvkOk);
    const OvkZRect rect(2, 3, 17, 14);
    for (int32_t code : {0, 1, 2, 3, 4, -1}) {
        OvkZTccb* drawn = Make(4, Px(1, 2, 3, 4));
        OvkZTccb* expected = Make(4, Px(1, 2, 3, 4));
        const OvkZResult r = object.DrawZoomedRect(source, drawn, &rect, &half, code);
        const OvkZResult zoom = OvkFZoom::ZoomTccb(source, expected, rect, &half, 0, code == 2 || code == 3 ? code : 1,
                                                   nullptr);
        EXPECT_EQ(r, zoom) << code;
        EXPECT_EQ(Read(drawn, OvkZRect(0, 0, 20, 16)), Read(expected, OvkZRect(0, 0, 20, 16))) << code;
        if (code != 2 && code != 3) {
            EXPECT_EQ(r, kOvkOk);
            // Nearest pixel at one half: target (x, y) shows source (2x, 2y).
            EXPECT_EQ(raster_test::GetPx(drawn, 5, 7), raster_test::GetPx(source, 10, 14));
        }
    }
    // Without a scale the rectangle is copied 1:1.
    OvkZTccb* copied = Make(4);
    ASSERT_EQ(object.DrawZoomedRect(source, copied, &rect, nullptr, 3), kOvkOk);
    EXPECT_EQ(Read(copied, rect), Read(source, rect));
}

TEST_F(ZoomedBitmapTest, EmptyRectanglesAndMissingArguments)
{
    OvkZTccb* source = Picture(4, 10, 10);
    OvkZTccb* target = Make(4, Px(9, 9, 9, 9));
    OvkFBSBitmap object(nullptr);
    OvkZZoomTransform half;
    ASSERT_EQ(half.SetScale(0.5, 0, 0), kOvkOk);
    const std::vector<uint8_t> before = Read(target, OvkZRect(0, 0, 10, 10));
    const OvkZRect empty[] = {OvkZRect(4, 2, 4, 8), OvkZRect(1, 5, 6, 5), OvkZRect(6, 6, 2, 2)};
    for (const OvkZRect& r : empty)
        EXPECT_EQ(object.DrawZoomedRect(source, target, &r, &half, 2), kOvkOk);
    EXPECT_EQ(Read(target, OvkZRect(0, 0, 10, 10)), before);
    const OvkZRect r(0, 0, 4, 4);
    EXPECT_EQ(object.DrawZoomedRect(source, target, nullptr, &half, 2), kOvkFErrGeneral);
    EXPECT_EQ(object.DrawZoomedRect(nullptr, target, &r, &half, 2), kOvkFErrGeneral);
    EXPECT_EQ(object.DrawZoomedRect(source, nullptr, &r, &half, 2), kOvkFErrGeneral);
}

// A source of 8 bytes a pixel cannot be resampled: the zoom's refusal comes
// back and the target keeps its pixels.
TEST_F(ZoomedBitmapTest, WidePixelsAreRefusedUntouched)
{
    OvkZTccb* source = Picture(8, 12, 12);
    OvkZTccb* target = Make(4, Px(9, 9, 9, 9));
    OvkFBSBitmap object(nullptr);
    OvkZZoomTransform half;
    ASSERT_EQ(half.SetScale(0.5, 0, 0), kOvkOk);
    const OvkZRect r(0, 0, 6, 6);
    const std::vector<uint8_t> before = Read(target, r);
    const OvkZResult result = object.DrawZoomedRect(source, target, &r, &half, 2);
    EXPECT_NE(result, kOvkOk);
    EXPECT_EQ(Read(target, r), before);
}

TEST_F(ZoomedBitmapTest, ClonesAndTheMakerFunction)
{
    OvkZTccb* pixels = Picture(4, 8, 8);
    std::unique_ptr<OvkFBSBitmap> object(OvkXCreateBSBitmap(pixels, 4, nullptr, 0, 0, nullptr));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetTccb(), pixels);
    std::unique_ptr<OvkZBSBase> copy(object->Clone());
    ASSERT_NE(copy, nullptr);
    OvkFBSBitmap* same = dynamic_cast<OvkFBSBitmap*>(copy.get());
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GetTccb(), pixels);  // the elements are shared
    // Deleting through the serialisable-object base runs the same destructor.
    OvkZObjContents* contents = copy.release();
    delete contents;
    EXPECT_EQ(object->GetTccb(), pixels);
    // Without the image host there is no default section to make a buffer in.
    EXPECT_EQ(OvkXCreateBSBitmap(nullptr, 4, nullptr, 0, 0, nullptr), nullptr);
}

// The base bitmap object draws a zoomed rectangle by nearest pixel whatever
// the quality code: at one half, target (x, y) shows source (2x, 2y).
TEST_F(ZoomedBitmapTest, BaseObjectNeverResamples)
{
    OvkZTccb* source = Picture(4, 40, 30);
    OvkZBSBitmap object(Make(4));
    OvkZZoomTransform half;
    ASSERT_EQ(half.SetScale(0.5, 0, 0), kOvkOk);
    const OvkZRect rect(2, 3, 17, 14);
    for (int32_t code : {0, 1, 2, 3, 4, -1}) {
        OvkZTccb* drawn = Make(4, Px(1, 2, 3, 4));
        ASSERT_EQ(object.DrawZoomedRect(source, drawn, &rect, &half, code), kOvkOk) << code;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                ASSERT_EQ(GetPx(drawn, x, y), GetPx(source, 2 * x, 2 * y)) << code << ": " << x << "," << y;
    }
    const OvkZRect empty(4, 2, 4, 8);
    EXPECT_EQ(object.DrawZoomedRect(source, Make(4), &empty, &half, 2), kOvkOk);
    EXPECT_EQ(object.DrawZoomedRect(source, Make(4), nullptr, &half, 2), kOvkErrBadArgument);
}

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
