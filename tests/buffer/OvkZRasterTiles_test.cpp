/*
 * Checks copying, blending, compositing and zooming of pixel rectangles between tiled buffers. A
 * typical test makes a source and a destination through the fixture, fills them from seeded
 * pictures or single pixels, runs one raster call and reads the result back. The expected bytes
 * come from a separate path: the source read beforehand, flat arrays run through the matching
 * array or row routine, or arithmetic written out in the test. Return codes, the destination's
 * rectangle and its tile count are checked where a call has to fail or do nothing.
 */
#include "OvkZTccbRaster.h"

#include "OvkZLookUpTable.h"
#include "OvkZMemVirtual.h"
#include "OvkZTccbSequential.h"
#include "RasterTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {
namespace ovkz_raster_tiles_test {

using raster_test::GetPx;
using raster_test::Picture;
using raster_test::Px;
using raster_test::Read;
using raster_test::SetPx;
using raster_test::Write;

class OvkZRasterTilesTest : public raster_test::SectionFixture {
protected:
    // Every pixel of rect of a 4-byte or 8-byte buffer, with the fill
    // showing where nothing was written.
    std::vector<uint8_t> Snapshot(OvkZTccb* b, const OvkZRect& rect) { return Read(b, rect); }
};

struct CopyCase {
    OvkZRect src;
    // Only the top left corner is given, as the size comes from src: (3, 5, 70, 41) sent to (-17,
    // 9) fills (-17, 9, 50, 45).
    OvkZPoint dst;
};
// A start at the origin, odd offsets, a source at negative coordinates, and a single pixel sent to
// a negative position. Keep each destination inside the area (-40, -40, 110, 90) used by the test,
// or stray writes around it go unnoticed.
const CopyCase kCopyCases[] = {
    {OvkZRect(0, 0, 64, 64), OvkZPoint(0, 0)},
    {OvkZRect(3, 5, 70, 41), OvkZPoint(-17, 9)},
    {OvkZRect(-9, -33, 11, 2), OvkZPoint(31, 15)},
    {OvkZRect(10, 10, 11, 11), OvkZPoint(-1, -1)},
};

TEST_F(OvkZRasterTilesTest, CopyTilesMovesEveryPixelOnce)
{
    for (int32_t ps : {4, 8}) {
        for (const CopyCase& c : kCopyCases) {
            OvkZTccb* src = Make(ps, 0x01020304);
            OvkZTccb* dst = Make(ps, 0xA0B0C0D0);
            const OvkZRect area(-40, -40, 110, 90);
            const std::vector<uint8_t> base = Picture(11, area, ps);
            Write(dst, area, base);
            // Leaves the two left columns and the bottom row of the source unwritten, so the copy
            // also has to carry fill pixels. The one-pixel case gives (12, 10, 11, 10), which is
            // empty, and its source stays pure fill.
            const OvkZRect written(c.src.left + 2, c.src.top, c.src.right, c.src.bottom - 1);
            if (written.Width() > 0 && written.Height() > 0)
                Write(src, written, Picture(12, written, ps));
            const OvkZRect dstRect(c.dst.x, c.dst.y, c.dst.x + c.src.Width(), c.dst.y + c.src.Height());
            // Read before the copy, with the fill standing in for unwritten pixels; the
            // destination must show exactly these bytes afterwards.
            const std::vector<uint8_t> expect = Read(src, c.src);
            ASSERT_EQ(OvkZTccbRaster::CopyTiles(src, c.src, dst, c.dst), kOvkOk);
            EXPECT_EQ(Read(dst, dstRect), expect) << ps << " " << c.src.left;
            // Outside the destination rectangle nothing moved.
            const std::vector<uint8_t> after = Read(dst, area);
            for (int32_t y = area.top; y < area.bottom; ++y)
                for (int32_t x = area.left; x < area.right; ++x) {
                    if (x >= dstRect.left && x < dstRect.right && y >= dstRect.top && y < dstRect.bottom)
                        continue;
                    // Row-major byte offset into the snapshot. The area is 150 pixels wide, so
                    // with 4-byte pixels (-39, -39) lies at (1 * 150 + 1) * 4 = 604.
                    const size_t i = (static_cast<size_t>(y - area.top) * area.Width() + (x - area.left)) * ps;
                    ASSERT_EQ(memcmp(&after[i], &base[i], ps), 0) << x << "," << y;
                }
            // The destination's rectangle may reach further than the copied pixels but must not be
            // narrower than them.
            const OvkZRect r = dst->GetRect();
            EXPECT_LE(r.left, dstRect.left);
            EXPECT_GE(r.right, dstRect.right);
            (void)section->DeleteTccb(src);
            (void)section->DeleteTccb(dst);
        }
    }
}

// Zero width, zero height and a right edge left of the left edge all count as nothing to do: the
// call succeeds and the destination gains neither a tile nor a rectangle.
TEST_F(OvkZRasterTilesTest, EmptyRectangleChangesNothing)
{
    OvkZTccb* src = Make(4);
    OvkZTccb* dst = Make(4);
    EXPECT_EQ(OvkZTccbRaster::CopyTiles(src, OvkZRect(5, 5, 5, 9), dst, OvkZPoint(0, 0)), kOvkOk);
    EXPECT_EQ(OvkZTccbRaster::CompositeOver(src, OvkZRect(5, 5, 9, 5), dst, OvkZPoint(0, 0)), kOvkOk);
    EXPECT_EQ(OvkZTccbRaster::ZoomCopyRect(src, dst, OvkZRect(3, 3, 2, 9), nullptr, 0, true), kOvkOk);
    EXPECT_EQ(OvkZTccbRaster::BlendCopyRect(src, dst, OvkZRect(3, 3, 9, 3), nullptr, 2, true, nullptr), kOvkOk);
    EXPECT_EQ(dst->GetRect(), OvkZRect(0, 0, 0, 0));
    EXPECT_EQ(dst->CountTiles(), 0);
}

TEST_F(OvkZRasterTilesTest, PixelSizesMustAgree)
{
    OvkZTccb* a = Make(4);
    OvkZTccb* b = Make(8);
    EXPECT_EQ(OvkZTccbRaster::CopyTiles(a, OvkZRect(0, 0, 4, 4), b, OvkZPoint(0, 0)), kOvkErrTccbPixelSize);
    // Both sides have 8-byte pixels, so the sizes agree, yet kind 1 is still refused: the blend
    // does not take 8-byte pixels.
    EXPECT_EQ(OvkZTccbRaster::CombineTiles(b, OvkZRect(0, 0, 4, 4), b, OvkZPoint(9, 0), 1, true), kOvkErrTccbPixelSize);
    EXPECT_EQ(OvkZTccbRaster::CompositeOver(b, OvkZRect(0, 0, 4, 4), a, OvkZPoint(0, 0)), kOvkErrTccbPixelSize);
    // An unknown kind gives -1 even though the pixel sizes agree.
    EXPECT_EQ(OvkZTccbRaster::CombineTiles(a, OvkZRect(0, 0, 4, 4), a, OvkZPoint(9, 0), 7, true), -1);
}

TEST_F(OvkZRasterTilesTest, OverlapInOneBufferCopiesFromAnUntouchedSource)
{
    const OvkZRect area(0, 0, 100, 80);
    for (int kind : {0, 1}) {
        // The first two moves overlap the source widely, one down and right, one up and left, so a
        // copy that read pixels it had already written would differ from the reference. The third
        // shares just the 10 x 10 corner from (50, 40) to (60, 50).
        for (const OvkZPoint& to : {OvkZPoint(7, 5), OvkZPoint(-6, -3), OvkZPoint(50, 40)}) {
            OvkZTccb* b = Make(4);
            OvkZTccb* ref = Make(4);
            const std::vector<uint8_t> pic = Picture(21, area, 4);
            Write(b, area, pic);
            Write(ref, area, pic);
            // Holds the same picture as ref but is not the destination, so ref is filled from a
            // source the call does not write to. b has to match that result although it is its own
            // source.
            OvkZTccb* untouched = section->DuplicateTccb(ref);
            const OvkZRect from(10, 10, 60, 50);  // touches (50, 40) at its corner
            ASSERT_EQ(OvkZTccbRaster::CombineTiles(b, from, b, to, kind, true), kOvkOk);
            ASSERT_EQ(OvkZTccbRaster::CombineTiles(untouched, from, ref, to, kind, true), kOvkOk);
            EXPECT_EQ(Read(b, OvkZRect(-10, -10, 110, 90)), Read(ref, OvkZRect(-10, -10, 110, 90)))
                << kind << " " << to.x;
            EXPECT_EQ(section->GetCount(), 3) << "the temporary buffer is gone";
            (void)section->DeleteTccb(b);
            (void)section->DeleteTccb(ref);
            (void)section->DeleteTccb(untouched);
            EXPECT_EQ(section->GetCount(), 0);
        }
    }
}

TEST_F(OvkZRasterTilesTest, BlendKindUsesTheChosenRoutine)
{
    const OvkZRect area(-5, 3, 50, 40);
    for (bool noVector : {true, false}) {
        OvkZTccb* src = Make(4);
        OvkZTccb* dst = Make(4);
        const std::vector<uint8_t> s = Picture(31, area, 4);
        const std::vector<uint8_t> d = Picture(32, area, 4);
        Write(src, area, s);
        Write(dst, area, d);
        ASSERT_EQ(OvkZTccbRaster::CombineTiles(src, area, dst, area.TopLeft(), 1, noVector), kOvkOk);
        std::vector<uint8_t> expect = d;
        // The same routine run over flat arrays gives the expected bytes, so cutting the area into
        // tiles must not change the result.
        const uint8_t v = OvkZTccbRaster::BlendArrayRect(
            s.data(), area.Width(), area.Height(), OvkZRect(0, 0, area.Width(), area.Height()), expect.data(),
            area.Width(), area.Height(), 0, 0, OvkZTccbRaster::ChooseBlendRoutine(noVector));
        // A nonzero result asks the caller of the array routine to end the vector state.
        // CombineTiles above needs no such step from its caller.
        if (v != 0)
            OvkZTccbRaster::EndVectorState();
        EXPECT_EQ(Read(dst, area), expect) << noVector;
    }
}

TEST_F(OvkZRasterTilesTest, CompositeOverFigures)
{
    OvkZTccb* src = Make(4);
    OvkZTccb* dst = Make(4);
    // In turn: a transparent source, an opaque source, a half-transparent source over a
    // transparent destination, the same over an opaque one, and two partly transparent pixels. The
    // outcomes are destination kept, source copied, source copied, a mean weighted by the source
    // alpha, and a mean weighted by both alphas.
    const uint32_t s[5] = {Px(10, 20, 30, 0), Px(10, 20, 30, 255), Px(100, 150, 200, 128), Px(100, 150, 200, 128),
                           Px(100, 150, 200, 100)};
    const uint32_t d[5] = {Px(1, 2, 3, 40), Px(1, 2, 3, 40), Px(9, 9, 9, 0), Px(0, 50, 250, 255), Px(40, 80, 120, 50)};
    for (int i = 0; i < 5; ++i) {
        SetPx(src, i, 0, s[i]);
        SetPx(dst, 30 + i, 20, d[i]);
    }
    ASSERT_EQ(OvkZTccbRaster::CompositeOver(src, OvkZRect(0, 0, 5, 1), dst, OvkZPoint(30, 20)), kOvkOk);
    EXPECT_EQ(GetPx(dst, 30, 20), d[0]);
    EXPECT_EQ(GetPx(dst, 31, 20), s[1]);
    EXPECT_EQ(GetPx(dst, 32, 20), s[2]) << "over a transparent destination the source is copied";
    // Over an opaque destination the weights are 128 and 127 out of 255 and alpha stays 255. The
    // channels come to 50, 100 and 224 after truncation.
    EXPECT_EQ(GetPx(dst, 33, 20),
              Px((100 * 128 + 0 * 127) / 255, (150 * 128 + 50 * 127) / 255, (200 * 128 + 250 * 127) / 255, 255));
    // The result's alpha times 255: 155 * 50 + 100 * 255 = 33250, which gives an alpha of 130.
    const int32_t n = 155 * 50 + 100 * 255;
    // Reciprocal of n with 31 fraction bits, 64585 here, so that each channel needs a
    // multiplication and a shift instead of a division.
    const int64_t R = (int64_t(1) << 31) / n;
    // The weights 100 * 255 and 50 * 155 add up to n. For the first channel 2860000 * 64585 >> 31
    // is 86, and that product needs 64 bits.
    auto c = [&](int64_t sv, int64_t dv) { return static_cast<uint8_t>(((sv * 100 * 255 + dv * 50 * 155) * R) >> 31); };
    EXPECT_EQ(GetPx(dst, 34, 20), Px(c(100, 40), c(150, 80), c(200, 120), static_cast<uint8_t>(n / 255)));
    const OvkZRect r = dst->GetRect();
    EXPECT_LE(r.left, 30);
    EXPECT_GE(r.right, 35);
}

TEST_F(OvkZRasterTilesTest, MissingTilesReadAsFillAndStartAsFill)
{
    // The fills differ so that a pixel shows which side it came from.
    OvkZTccb* src = Make(4, Px(5, 6, 7, 8));
    OvkZTccb* dst = Make(4, Px(1, 1, 1, 1));
    // Lies outside the copied rectangle, so the nine pixels copied are all source fill.
    SetPx(src, 40, 40, Px(9, 9, 9, 9));
    ASSERT_EQ(OvkZTccbRaster::CopyTiles(src, OvkZRect(0, 0, 3, 3), dst, OvkZPoint(70, 70)), kOvkOk);
    EXPECT_EQ(GetPx(dst, 70, 70), Px(5, 6, 7, 8));
    EXPECT_EQ(GetPx(dst, 73, 73), Px(1, 1, 1, 1)) << "the rest of the new tile is the destination's fill";
    EXPECT_EQ(GetPx(dst, 69, 69), Px(1, 1, 1, 1));
}

// A walk that cannot get a destination tile reports it instead of 0.
TEST_F(OvkZRasterTilesTest, WalkReportsATileItCannotGet)
{
    OvkZTccb* src = Make(4);
    OvkZTccb* dst = Make(4);
    Write(src, OvkZRect(0, 0, 40, 40), Picture(1, OvkZRect(0, 0, 40, 40), 4));
    // Kept so that it can be put back before the checks, because the last call needs a fill tile
    // again.
    const int32_t fill = dst->GetFillTile();
    dst->SetFillTile(-1);  // no fill tile: empty cells cannot be started
    const OvkZResult r = OvkZTccbRaster::CopyTiles(src, OvkZRect(0, 0, 40, 40), dst, OvkZPoint(0, 0));
    dst->SetFillTile(fill);
    EXPECT_LT(r, 0);
    EXPECT_EQ(dst->CountTiles(), 0);
    // The failed walk leaves both buffers usable: once the fill tile is back, the same area blends
    // without error.
    EXPECT_EQ(OvkZTccbRaster::CombineTiles(src, OvkZRect(0, 0, 40, 40), dst, OvkZPoint(0, 0), 1, true), kOvkOk);
}

TEST_F(OvkZRasterTilesTest, ZoomedCopyAtScaleTwoRepeatsPixels)
{
    OvkZTccb* src = Make(4);
    OvkZTccb* dst = Make(4);
    const OvkZRect area(0, 0, 10, 6);
    Write(src, area, Picture(41, area, 4));
    OvkZZoomTransform t;
    ASSERT_EQ(t.SetScale(2.0, 3, 1), kOvkOk);
    // The zoomed image covers (3, 1, 23, 13), so the target reaches past it on all four sides and
    // the edge handling is tested too.
    const OvkZRect target(-1, -1, 25, 15);
    ASSERT_EQ(OvkZTccbRaster::ZoomCopyRect(src, dst, target, &t, 0, true), kOvkOk);
    const OvkZRect cover = OvkZTccbRaster::CoverSourceRect(t, target);
    for (int32_t y = target.top; y < target.bottom; ++y)
        for (int32_t x = target.left; x < target.right; ++x) {
            // Maps back to the source in fixed point with 16 fraction bits: x = 5 gives 2 * 0.5 =
            // 1 and x = 4 gives 0.5, cut to 0. The shift rounds down, so x = 2 gives -1, not 0.
            int32_t sx = static_cast<int32_t>(((static_cast<int64_t>(x) - 3) * t.fixedInvScale) >> 16);
            int32_t sy = static_cast<int32_t>(((static_cast<int64_t>(y) - 1) * t.fixedInvScale) >> 16);
            // Positions outside the cover take its nearest edge pixel; right and bottom are
            // exclusive, hence the - 1.
            sx = std::max(cover.left, std::min(cover.right - 1, sx));
            sy = std::max(cover.top, std::min(cover.bottom - 1, sy));
            ASSERT_EQ(GetPx(dst, x, y), GetPx(src, sx, sy)) << x << "," << y;
        }
    EXPECT_EQ(GetPx(dst, 3, 1), GetPx(src, 0, 0));
    EXPECT_EQ(GetPx(dst, 4, 2), GetPx(src, 0, 0));
    EXPECT_EQ(GetPx(dst, 5, 1), GetPx(src, 1, 0));
    // Here the rectangle has to equal the target, not merely contain it.
    EXPECT_EQ(dst->GetRect(), target);
}

// Kind 1 blends at scale 1, but at scale 2 the same kind copies whole pixels. Both destinations
// start with alpha 77, so alpha tells the two apart: the blend keeps 77 and the copy brings 128.
TEST_F(OvkZRasterTilesTest, BlendKindDependsOnTheScale)
{
    OvkZTccb* src = Make(4, Px(200, 100, 50, 128));
    OvkZTccb* unit = Make(4, Px(0, 0, 0, 77));
    OvkZTccb* twice = Make(4, Px(0, 0, 0, 77));
    OvkZZoomTransform t1, t2;
    ASSERT_EQ(t1.SetScale(1.0, 0, 0), kOvkOk);
    ASSERT_EQ(t2.SetScale(2.0, 0, 0), kOvkOk);
    ASSERT_EQ(OvkZTccbRaster::ZoomCopyRect(src, unit, OvkZRect(0, 0, 4, 4), &t1, 1, true), kOvkOk);
    ASSERT_EQ(OvkZTccbRaster::ZoomCopyRect(src, twice, OvkZRect(0, 0, 4, 4), &t2, 1, true), kOvkOk);
    EXPECT_EQ(GetPx(twice, 1, 1), Px(200, 100, 50, 128)) << "whole pixels, alpha included";
    const uint32_t blended = GetPx(unit, 1, 1);
    EXPECT_EQ(blended >> 24, 77u) << "the destination keeps its alpha";
    // This byte started as 0 in the destination, so a nonzero value shows that source colour was
    // mixed in.
    EXPECT_NE(blended & 0xFF, 0u);
}

// Kind 3 multiplies the alphas and leaves the destination's colour alone: 128 * 200 / 255 is 100.
// The pixel (3, 3) lies just past the exclusive edge of the rectangle and keeps its 200.
TEST_F(OvkZRasterTilesTest, AlphaProductThroughTheZoomedPath)
{
    OvkZTccb* src = Make(4, Px(0, 0, 0, 128));
    OvkZTccb* dst = Make(4, Px(10, 20, 30, 200));
    ASSERT_EQ(OvkZTccbRaster::ZoomCopyRect(src, dst, OvkZRect(0, 0, 3, 3), nullptr, 3, true), kOvkOk);
    EXPECT_EQ(GetPx(dst, 2, 2), Px(10, 20, 30, 128 * 200 / 255));
    EXPECT_EQ(GetPx(dst, 3, 3), Px(10, 20, 30, 200));
}

TEST_F(OvkZRasterTilesTest, BlendCopyWithASetCompositesEveryRow)
{
    OvkZLookUpTableSet set;
    ASSERT_TRUE(set.SetKind(kOvkLutCompositeB));
    OvkZTccb* src = Make(4);
    OvkZTccb* dst = Make(4);
    const OvkZRect area(0, 0, 37, 21);
    const std::vector<uint8_t> s = Picture(51, area, 4);
    const std::vector<uint8_t> d = Picture(52, area, 4);
    Write(src, area, s);
    Write(dst, area, d);
    // Kind 2 with a set has to give what CompositeRow gives on flat rows, wherever the tile
    // borders fall.
    ASSERT_EQ(OvkZTccbRaster::BlendCopyRect(src, dst, area, nullptr, 2, true, &set), kOvkOk);
    std::vector<uint8_t> expect = d;
    for (int32_t y = 0; y < area.Height(); ++y)
        set.CompositeRow(&s[static_cast<size_t>(y) * area.Width() * 4],
                         &expect[static_cast<size_t>(y) * area.Width() * 4], area.Width());
    EXPECT_EQ(Read(dst, area), expect);
    // Kind 0 ignores the set: a plain copy.
    ASSERT_EQ(OvkZTccbRaster::BlendCopyRect(src, dst, area, nullptr, 0, true, &set), kOvkOk);
    EXPECT_EQ(Read(dst, area), s);
}

}  // namespace ovkz_raster_tiles_test
}  // namespace
