/*
 * Runs the pixel operations of OvkZTccbRaster on tiled image buffers: conversion to and from
 * packed colour data, mirroring, flipping and filling an area. The tests write known pixels, run
 * one operation and compare what they read back with a plain per-pixel calculation. For FillArea,
 * DiamondArea and FailingArea supply the runs of each row and CountingProgress supplies the
 * cancel. Buffers use four or eight bytes per pixel, and several cases pin down which sizes an
 * operation refuses.
 */
#include "OvkZTccbRaster.h"

#include "OvkZArea.h"
#include "OvkZProgress.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>
#include <math.h>
#include <vector>

namespace {
namespace ovkz_raster_pixels_test {

using raster_test::GetPx;
using raster_test::Picture;
using raster_test::Px;
using raster_test::Read;
using raster_test::SetPx;
using raster_test::Write;

class OvkZRasterPixelsTest : public raster_test::SectionFixture { };

TEST_F(OvkZRasterPixelsTest, PackedRgbFigure)
{
    OvkZTccb* b = Make(4);
    SetPx(b, 0, 0, Px(1, 2, 3, 4));
    SetPx(b, 1, 0, Px(5, 6, 7, 8));
    SetPx(b, 2, 0, Px(9, 10, 11, 12));
    OvkZTypedBuffer<uint8_t> packed;
    // A null rectangle stands for the image rectangle, which the three SetPx calls grew to 3 x 1.
    // Each pixel gives three bytes in reverse channel order and loses its fourth: Px(1, 2, 3, 4)
    // becomes 3, 2, 1.
    ASSERT_EQ(OvkZTccbRaster::CopyRectToRGB(b, &packed, nullptr), kOvkOk);
    const std::vector<uint8_t> expect = {3, 2, 1, 7, 6, 5, 11, 10, 9};
    ASSERT_EQ(packed.GetCount(), 9);
    EXPECT_EQ(std::vector<uint8_t>(packed.GetData(), packed.GetData() + 9), expect);

    OvkZTccb* c = Make(4);
    // Packed data carries no fourth channel, so the way back sets it to 255.
    ASSERT_EQ(OvkZTccbRaster::CopyRGBToRect(c, &packed, 3, 1), kOvkOk);
    EXPECT_EQ(GetPx(c, 0, 0), Px(1, 2, 3, 255));
    EXPECT_EQ(GetPx(c, 1, 0), Px(5, 6, 7, 255));
    EXPECT_EQ(GetPx(c, 2, 0), Px(9, 10, 11, 255));
}

TEST_F(OvkZRasterPixelsTest, PackedRoundTripsAcrossTiles)
{
    for (int32_t ps : {4, 8}) {
        OvkZTccb* b = Make(ps);
        const OvkZRect rect(0, 0, 45, 37);
        std::vector<uint8_t> pic = Picture(9, rect, ps);
        for (size_t i = 0; i < pic.size(); i += ps)  // opaque, as the way back makes it
            memset(&pic[i + ps - ps / 4], 0xFF, ps / 4);
        Write(b, rect, pic);
        OvkZTypedBuffer<uint8_t> packed;
        uint8_t* linked = nullptr;
        // The link is made while the buffer is still empty, so the conversion itself has to bring
        // the pointer up to date when it sizes the data.
        packed.SetLink(&linked);
        ASSERT_EQ(OvkZTccbRaster::CopyRectToRGB(b, &packed, &rect), kOvkOk);
        EXPECT_EQ(linked, packed.GetData()) << "the linked pointer follows the new data";
        // An eight-byte pixel has two bytes per channel, hence 6 packed bytes instead of 3: 45 x
        // 37 = 1665 pixels give 9990 or 4995 bytes.
        ASSERT_EQ(packed.GetCount(), rect.Width() * rect.Height() * (ps == 4 ? 3 : 6));
        OvkZTccb* c = Make(ps);
        ASSERT_EQ(OvkZTccbRaster::CopyRGBToRect(c, &packed, rect.Width(), rect.Height()), kOvkOk);
        EXPECT_EQ(Read(c, rect), pic) << ps;
    }
}

TEST_F(OvkZRasterPixelsTest, PackedArgumentsAreChecked)
{
    OvkZTccb* b = Make(4, Px(1, 1, 1, 1));
    OvkZTccb* two = Make(2);
    OvkZTypedBuffer<uint8_t> packed;
    // Four pixels at three bytes each need 12 bytes; this buffer holds 11.
    packed.SetSize(3 * 4 - 1, 1);
    memset(packed.GetData(), 9, packed.GetCount());
    EXPECT_EQ(OvkZTccbRaster::CopyRGBToRect(b, &packed, 2, 2), -1) << "one byte short";
    // The size is checked before anything is written: the image rectangle stays empty and the
    // pixel still reads as the colour the buffer was made with.
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 0, 0));
    EXPECT_EQ(GetPx(b, 0, 0), Px(1, 1, 1, 1));
    EXPECT_EQ(OvkZTccbRaster::CopyRGBToRect(b, &packed, 0, 2), -1);
    EXPECT_EQ(OvkZTccbRaster::CopyRGBToRect(two, &packed, 1, 1), -1);
    EXPECT_EQ(OvkZTccbRaster::CopyRGBToRect(nullptr, &packed, 1, 1), -1);
    OvkZTypedBuffer<uint8_t> empty;
    EXPECT_EQ(OvkZTccbRaster::CopyRGBToRect(b, &empty, 1, 1), -1);
    EXPECT_EQ(OvkZTccbRaster::CopyRectToRGB(b, &packed, nullptr), -1) << "an empty image rectangle";
    const OvkZRect r(0, 0, 2, 2);
    EXPECT_EQ(OvkZTccbRaster::CopyRectToRGB(two, &packed, &r), -1);
}

// Mirror and flip against the plain rearrangement, odd sizes cutting tiles.
TEST_F(OvkZRasterPixelsTest, MirrorAndFlip)
{
    // The second rectangle starts at negative coordinates, and the last is a single pixel that
    // must map onto itself.
    const OvkZRect rects[] = {OvkZRect(3, 2, 40, 39), OvkZRect(-5, -7, 28, 30), OvkZRect(0, 0, 1, 1)};
    for (int32_t ps : {4, 8}) {
        for (const OvkZRect& r : rects) {
            OvkZTccb* b = Make(ps);
            // This area encloses all three rectangles, so comparing it whole also catches pixels
            // changed outside the one being mirrored or flipped.
            const OvkZRect area(-10, -10, 50, 50);
            const std::vector<uint8_t> pic = Picture(5, area, ps);
            Write(b, area, pic);
            ASSERT_EQ(OvkZTccbRaster::MirrorHorizontal(b, &r), kOvkOk);
            std::vector<uint8_t> expect = pic;
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x) {
                    // For the rectangle spanning 3 .. 40, column 3 takes column 39, and the middle
                    // column 21 takes itself.
                    const int32_t from = r.right - 1 - (x - r.left);
                    memcpy(&expect[(static_cast<size_t>(y - area.top) * area.Width() + (x - area.left)) * ps],
                           &pic[(static_cast<size_t>(y - area.top) * area.Width() + (from - area.left)) * ps], ps);
                }
            EXPECT_EQ(Read(b, area), expect) << "mirror " << ps << " " << r.left;

            // The mirror changed the buffer in place, so the picture is restored before the flip
            // is tried.
            Write(b, area, pic);
            ASSERT_EQ(OvkZTccbRaster::FlipVertical(b, &r), kOvkOk);
            expect = pic;
            for (int32_t y = r.top; y < r.bottom; ++y) {
                const int32_t from = r.bottom - 1 - (y - r.top);
                memcpy(&expect[(static_cast<size_t>(y - area.top) * area.Width() + (r.left - area.left)) * ps],
                       &pic[(static_cast<size_t>(from - area.top) * area.Width() + (r.left - area.left)) * ps],
                       static_cast<size_t>(r.Width()) * ps);
            }
            EXPECT_EQ(Read(b, area), expect) << "flip " << ps << " " << r.left;
        }
    }
    OvkZTccb* b = Make(4);
    // A null rectangle is refused on a buffer that nothing has been written to, and so is a null
    // buffer.
    EXPECT_EQ(OvkZTccbRaster::MirrorHorizontal(b, nullptr), -1);
    EXPECT_EQ(OvkZTccbRaster::FlipVertical(nullptr, nullptr), -1);
}

// An area shaped as a diamond around (cx, cy): its runs narrow away from
// the centre row.
class DiamondArea : public OvkZArea {
public:
    DiamondArea(double cx, double cy, double r) : m_cx(cx), m_cy(cy), m_r(r)
    {
        // The bounding rectangle reaches exactly to the four tips, so it encloses each run
        // reported below.
        SetRect(OvkZRectW(cx - r, cy - r, cx + r, cy + r));
    }
    bool IsShaped() const override { return true; }
    // Writes start and end of the single run and returns the number of values written, not the
    // number of runs. For centre (20, 20) and radius 8, row 14 has half = 8 - 6 = 2 and so the run
    // 18 .. 22. A row at or beyond a tip returns 0, and an array too small for the pair returns
    // -1.
    int GetRowSpans(double y, double* spans, int capacity) const override
    {
        if (capacity < 2)
            return -1;
        const double half = m_r - fabs(y - m_cy);
        if (half <= 0)
            return 0;
        spans[0] = m_cx - half;
        spans[1] = m_cx + half;
        return 2;
    }

private:
    double m_cx, m_cy, m_r;
};

// Behaves as a diamond until row 9, then answers -7, so a fill going down the rows fails after it
// has already painted some.
class FailingArea : public DiamondArea {
public:
    FailingArea() : DiamondArea(10, 10, 5) { }
    int GetRowSpans(double y, double* spans, int capacity) const override
    {
        return y >= 9 ? -7 : DiamondArea::GetRowSpans(y, spans, capacity);
    }
};

// Cancels as soon as more than stopAfter reports have arrived. The count grows in OnProgress
// alone, so a caller that never reports would never see a cancel.
class CountingProgress : public OvkZProgress {
public:
    explicit CountingProgress(int stopAfter) : m_stopAfter(stopAfter) { }
    void OnProgress(int32_t percent) override { percents.push_back(percent); }
    bool IsCancelled() override { return static_cast<int>(percents.size()) > m_stopAfter; }
    std::vector<int32_t> percents;

private:
    int m_stopAfter;
};

TEST_F(OvkZRasterPixelsTest, FillInsideARectangularArea)
{
    OvkZTccb* b = Make(4, Px(1, 2, 3, 4));
    OvkZArea area;
    area.SetRect(OvkZRectW(10.5, 3.0, 20.0, 7.25));  // buffer pixels 10..19 x 3..7
    const uint8_t colour[3] = {50, 60, 70};
    // A null colour or a null alpha leaves those bytes as they are; here the fourth byte stays 4.
    ASSERT_EQ(OvkZTccbRaster::FillArea(b, &area, nullptr, colour, nullptr, nullptr, true, nullptr), kOvkOk);
    // A rectangular area is widened to whole pixels: the left edge 10.5 goes down to 10 and the
    // bottom 7.25 still takes in row 7. The runs of a shaped area are rounded to the nearest
    // column instead.
    EXPECT_EQ(GetPx(b, 10, 3), Px(50, 60, 70, 4));
    EXPECT_EQ(GetPx(b, 19, 7), Px(50, 60, 70, 4));
    EXPECT_EQ(GetPx(b, 20, 7), Px(1, 2, 3, 4));
    EXPECT_EQ(GetPx(b, 10, 8), Px(1, 2, 3, 4));
    EXPECT_EQ(GetPx(b, 9, 3), Px(1, 2, 3, 4));

    // Through a transform of scale 2 (area = buffer x 2 + 4): pixels 3..7.
    OvkZZoomTransform t;
    ASSERT_EQ(t.SetScaleW(2.0, 4.0, 4.0), kOvkOk);
    const uint8_t alpha = 200;
    const OvkZRect limit(0, 0, 100, 5);
    // In x the edges 10.5 and 20 map back to 3.25 and 8. In y, 3 and 7.25 map back to -0.5 and
    // 1.625, so the limit cuts the top at row 0 and the fill ends with row 1.
    ASSERT_EQ(OvkZTccbRaster::FillArea(b, &area, &t, nullptr, &alpha, &limit, true, nullptr), kOvkOk);
    EXPECT_EQ(GetPx(b, 3, 0), Px(1, 2, 3, 200));
    EXPECT_EQ(GetPx(b, 7, 1), Px(1, 2, 3, 200));
    EXPECT_EQ(GetPx(b, 8, 1), Px(1, 2, 3, 4));
    EXPECT_EQ(GetPx(b, 3, 2), Px(1, 2, 3, 4)) << "limited to the given rectangle";
}

TEST_F(OvkZRasterPixelsTest, FillOutsidePaintsTheWholeImageRectangleAroundTheArea)
{
    OvkZTccb* b = Make(4);
    const OvkZRect image(0, 0, 90, 200);
    Write(b, image, std::vector<uint8_t>(static_cast<size_t>(image.Width()) * image.Height() * 4, 0x10));
    OvkZArea area;
    area.SetRect(OvkZRectW(20, 30, 40, 50));
    const uint8_t colour[3] = {0, 0, 0};
    const uint8_t alpha = 255;
    // With the inside flag false, the image rectangle bounds the fill, and the area's 20 .. 39 x
    // 30 .. 49 is left out.
    ASSERT_EQ(OvkZTccbRaster::FillArea(b, &area, nullptr, colour, &alpha, nullptr, false, nullptr), kOvkOk);
    EXPECT_EQ(GetPx(b, 0, 0), Px(0, 0, 0, 255));
    EXPECT_EQ(GetPx(b, 89, 199), Px(0, 0, 0, 255)) << "rows far from the area";
    EXPECT_EQ(GetPx(b, 19, 35), Px(0, 0, 0, 255));
    EXPECT_EQ(GetPx(b, 20, 35), Px(16, 16, 16, 16));
    EXPECT_EQ(GetPx(b, 39, 49), Px(16, 16, 16, 16));
    EXPECT_EQ(GetPx(b, 40, 49), Px(0, 0, 0, 255));
    EXPECT_EQ(GetPx(b, 25, 50), Px(0, 0, 0, 255));
    // The fill must not enlarge the image rectangle.
    EXPECT_EQ(b->GetRect(), image);
}

TEST_F(OvkZRasterPixelsTest, FillShapedAreaInsideAndOutside)
{
    const DiamondArea diamond(20.0, 20.0, 8.0);
    for (bool inside : {true, false}) {
        OvkZTccb* b = Make(4);
        const OvkZRect image(0, 0, 40, 40);
        Write(b, image, std::vector<uint8_t>(40 * 40 * 4, 0));
        const uint8_t alpha = 255;
        ASSERT_EQ(OvkZTccbRaster::FillArea(b, &diamond, nullptr, nullptr, &alpha, nullptr, inside, nullptr), kOvkOk);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // Worked out without GetRowSpans, but with the same geometry. Rows 12 and 28 have
                // half = 0: nothing is painted there from inside, the full row from outside.
                const double half = 8.0 - fabs(y - 20.0);
                bool in = false;
                if (half > 0 && y >= 12 && y < 28)
                    in = x >= static_cast<int32_t>(floor(20.0 - half + 0.5)) &&
                         x < static_cast<int32_t>(floor(20.0 + half + 0.5));
                // One comparison serves both passes: a pixel is painted when its place in or out
                // of the diamond matches the requested side.
                const uint32_t expect = in == inside ? Px(0, 0, 0, 255) : 0u;
                ASSERT_EQ(GetPx(b, x, y), expect) << inside << " " << x << "," << y;
            }
    }
}

TEST_F(OvkZRasterPixelsTest, RunEndHalfWayGoesToTheHigherColumn)
{
    OvkZTccb* b = Make(4);
    Write(b, OvkZRect(0, 0, 10, 1), std::vector<uint8_t>(40, 0));
    // Both ends round upwards, 2.5 to 3 and 7.5 to 8. The end is exclusive, so columns 3 .. 7 are
    // painted and the run keeps its width of 5.
    const DiamondArea d(5.0, 0.0, 2.5);  // row 0: runs 2.5 .. 7.5
    const uint8_t alpha = 9;
    ASSERT_EQ(OvkZTccbRaster::FillArea(b, &d, nullptr, nullptr, &alpha, nullptr, true, nullptr), kOvkOk);
    EXPECT_EQ(GetPx(b, 2, 0), 0u);
    EXPECT_EQ(GetPx(b, 3, 0), Px(0, 0, 0, 9));
    EXPECT_EQ(GetPx(b, 7, 0), Px(0, 0, 0, 9));
    EXPECT_EQ(GetPx(b, 8, 0), 0u);
}

TEST_F(OvkZRasterPixelsTest, FillStopsWhenCancelledAndOnAreaErrors)
{
    OvkZTccb* b = Make(4);
    OvkZArea area;
    area.SetRect(OvkZRectW(0, 0, 10, 10));
    const uint8_t alpha = 77;
    CountingProgress progress(3);
    ASSERT_EQ(OvkZTccbRaster::FillArea(b, &area, nullptr, nullptr, &alpha, nullptr, true, &progress), kOvkOk);
    // Ten rows make each worth 10 percent. The fourth report exceeds the limit of 3, so the cancel
    // comes after the report for row 3 but before its painting. Cancelling still counts as
    // success.
    EXPECT_EQ(progress.percents, std::vector<int32_t>({0, 10, 20, 30}));
    EXPECT_EQ(GetPx(b, 9, 2), Px(0, 0, 0, 77)) << "rows before the cancel stay painted";
    EXPECT_EQ(GetPx(b, 0, 3), 0u);

    OvkZTccb* c = Make(4);
    FailingArea failing;
    // The area's own error code comes back unchanged, and row 8, filled before the error, stays
    // painted.
    EXPECT_EQ(OvkZTccbRaster::FillArea(c, &failing, nullptr, nullptr, &alpha, nullptr, true, nullptr), -7);
    EXPECT_EQ(GetPx(c, 10, 8), Px(0, 0, 0, 77));

    OvkZTccb* wide = Make(8);
    EXPECT_EQ(OvkZTccbRaster::FillArea(wide, &area, nullptr, nullptr, &alpha, nullptr, true, nullptr),
              kOvkErrTccbPixelSize);
    // With neither colour nor alpha there is nothing to paint, and that is not an error.
    EXPECT_EQ(OvkZTccbRaster::FillArea(b, &area, nullptr, nullptr, nullptr, nullptr, true, nullptr), kOvkOk);
}

}  // namespace ovkz_raster_pixels_test
}  // namespace
