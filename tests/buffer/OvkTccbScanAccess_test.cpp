/*
 * Checks reading and writing of tiled pictures line by line in eight orientations. CopyOriented is
 * tested as a whole against the independent mapping in Landing, while Start, Open, ReadLine,
 * WriteLine and Flush are driven directly to check segment lengths, argument errors and the growth
 * of the image rectangle. An access is opened for either reading or writing, takes one line per
 * call, and must be flushed before the picture's rectangle shows what was written. Pictures come
 * from the section in the fixture, and tests that create many hand them back with DeleteTccb.
 */
#include "OvkTccbScanAccess.h"

#include "OvkZMemVirtual.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

namespace {
namespace ovk_tccb_scan_access_test {

using raster_test::GetPx;
using raster_test::Picture;
using raster_test::Px;
using raster_test::Read;
using raster_test::SetPx;
using raster_test::Write;

class OvkTccbScanAccessTest : public raster_test::SectionFixture { };

// Where source pixel (x, y) of a w x h picture lands when it is written
// with the orientation (reading straight), in a destination at the origin.
OvkZPoint Landing(int o, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Orientations 1 to 4 keep width and height, while 5 to 8 swap them, so there the new x comes
    // from y. With orientation 6 on a 2 x 3 picture, pixel (0, 2) lands at (3 - 1 - 2, 0) = (0,
    // 0).
    switch (o) {
    case 1:
        return OvkZPoint(x, y);
    case 2:
        return OvkZPoint(w - 1 - x, y);
    case 3:
        return OvkZPoint(w - 1 - x, h - 1 - y);
    case 4:
        return OvkZPoint(x, h - 1 - y);
    case 5:
        return OvkZPoint(y, x);
    case 6:
        return OvkZPoint(h - 1 - y, x);
    case 7:
        return OvkZPoint(h - 1 - y, w - 1 - x);
    default:
        return OvkZPoint(y, w - 1 - x);
    }
}

TEST_F(OvkTccbScanAccessTest, QuarterTurnOfATwoByThree)
{
    OvkZTccb* src = Make(4);
    OvkZTccb* dst = Make(4);
    // The first byte encodes the source position as 10 * y + x, so 21 can only have come from
    // column 1, row 2.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x)
            SetPx(src, x, y, Px(static_cast<uint8_t>(10 * y + x), 0, 0, 255));
    // The null rectangle selects the source's whole image rectangle. The fifth argument moves the
    // result to the origin; the last one selects whether reading, rather than writing, follows the
    // orientation.
    ASSERT_EQ(OvkTccbScanAccess::CopyOriented(dst, src, 6, nullptr, true, false), kOvkOk);
    EXPECT_EQ(dst->GetRect(), OvkZRect(0, 0, 3, 2));
    // The first row is the first column read bottom to top.
    EXPECT_EQ(GetPx(dst, 0, 0), Px(20, 0, 0, 255));
    EXPECT_EQ(GetPx(dst, 1, 0), Px(10, 0, 0, 255));
    EXPECT_EQ(GetPx(dst, 2, 0), Px(0, 0, 0, 255));
    EXPECT_EQ(GetPx(dst, 0, 1), Px(21, 0, 0, 255));
    EXPECT_EQ(GetPx(dst, 2, 1), Px(1, 0, 0, 255));
}

// Each orientation against the plain mapping, then back through the other
// flag; rectangles cut tiles and pixel sizes vary.
TEST_F(OvkTccbScanAccessTest, EveryOrientationMapsAndReturns)
{
    // The first rectangle starts and ends inside tiles. The second has negative coordinates: with
    // 32-pixel tiles, x = -33 lies in tile column -2. The third is a single pixel, where every
    // mapping must collapse to the same place.
    const OvkZRect rects[] = {OvkZRect(5, 3, 75, 40), OvkZRect(-33, -17, 2, 50), OvkZRect(0, 0, 1, 1)};
    for (int32_t ps : {4, 8, 1}) {
        for (const OvkZRect& rect : rects) {
            for (int o = 1; o <= 8; ++o) {
                // The three pictures get different fills, so a pixel the copy missed shows up as a
                // mismatch instead of agreeing by chance.
                OvkZTccb* src = Make(ps, 0x5A5A5A5A);
                OvkZTccb* turned = Make(ps, 0x01010101);
                OvkZTccb* back = Make(ps, 0x02020202);
                Write(src, rect, Picture(o, rect, ps));
                ASSERT_EQ(OvkTccbScanAccess::CopyOriented(turned, src, o, &rect, true, false), kOvkOk) << o;
                const OvkZRect out = OvkTccbScanAccess::TransformRect(rect, o, true);
                EXPECT_EQ(turned->GetRect(), out) << o;
                // One-byte pixels skip this direct comparison and are covered by the round trip
                // below.
                if (ps != 1) {
                    const std::vector<uint8_t> pic = Read(src, rect);
                    const std::vector<uint8_t> got = Read(turned, out);
                    for (int32_t y = 0; y < rect.Height(); ++y)
                        for (int32_t x = 0; x < rect.Width(); ++x) {
                            const OvkZPoint p = Landing(o, x, y, rect.Width(), rect.Height());
                            // Both buffers hold rows without gaps, so the offset is (row * width +
                            // column) * pixel size. For the 70 x 37 rectangle in orientation 6,
                            // pixel (0, 0) lands at (36, 0), which is byte 144 with four-byte
                            // pixels.
                            ASSERT_EQ(memcmp(&got[(static_cast<size_t>(p.y) * out.Width() + p.x) * ps],
                                             &pic[(static_cast<size_t>(y) * rect.Width() + x) * ps], ps),
                                      0)
                                << "o=" << o << " ps=" << ps << " at " << x << "," << y;
                        }
                }
                // Back through the inverse: read in the orientation, write straight.
                const OvkZRect backRect = OvkTccbScanAccess::TransformRect(out, o, false);
                ASSERT_EQ(OvkTccbScanAccess::CopyOriented(back, turned, o, &out, false, true), kOvkOk);
                EXPECT_EQ(back->GetRect(), backRect);
                // The round trip ends at the origin, not at the original rectangle. A straight
                // copy moved to the origin therefore serves as the reference, and both can be read
                // with the same coordinates.
                OvkZTccb* moved = Make(ps);
                ASSERT_EQ(OvkTccbScanAccess::CopyOriented(moved, src, 1, &rect, true, false), kOvkOk);
                for (int32_t y = 0; y < rect.Height(); ++y)
                    for (int32_t x = 0; x < rect.Width(); ++x) {
                        uint8_t a[16], b[16];
                        ASSERT_EQ(back->GetPixel(x, y, a), kOvkOk);
                        ASSERT_EQ(moved->GetPixel(x, y, b), kOvkOk);
                        ASSERT_EQ(memcmp(a, b, ps), 0) << "o=" << o << " ps=" << ps << " at " << x << "," << y;
                    }
                // The loops run 3 * 3 * 8 = 72 times with four pictures each, so they are released
                // in each round instead of piling up in the section.
                for (OvkZTccb* b : {src, turned, back, moved})
                    (void)section->DeleteTccb(b);
            }
        }
    }
}

TEST_F(OvkTccbScanAccessTest, OrientationOneIsAnExactCopyEitherWay)
{
    OvkZTccb* src = Make(8);
    const OvkZRect rect(-9, 4, 50, 33);
    Write(src, rect, Picture(3, rect, 8));
    // Orientation 1 is its own inverse, so the flag must make no difference. With the move to the
    // origin off, the rectangle keeps its negative left edge.
    for (bool readOriented : {false, true}) {
        OvkZTccb* dst = Make(8);
        ASSERT_EQ(OvkTccbScanAccess::CopyOriented(dst, src, 1, nullptr, false, readOriented), kOvkOk);
        EXPECT_EQ(dst->GetRect(), rect);
        EXPECT_EQ(Read(dst, rect), Read(src, rect));
    }
}

TEST_F(OvkTccbScanAccessTest, SegmentGeometry)
{
    OvkZTccb* b = Make(4);  // tiles 32 x 32
    OvkTccbScanAccess a;
    // Start takes a first pixel, a length and an orientation that gives the direction. A single
    // pixel touches one tile, and its segment is one pixel long.
    ASSERT_EQ(a.Start(b, 5, 5, 1, 1, false), kOvkOk);
    EXPECT_EQ(a.GetTileCount(), 1);
    EXPECT_EQ(a.GetFirstSegment(), 1);
    // Pixels 31 to 40 leave one pixel in tile 0 and nine in tile 1.
    ASSERT_EQ(a.Start(b, 31, 0, 10, 1, false), kOvkOk);
    EXPECT_EQ(a.GetTileCount(), 2);
    EXPECT_EQ(a.GetFirstSegment(), 1);
    EXPECT_EQ(a.GetLastSegment(), 9);
    // The line runs from -1 down to -70: 32 pixels in each of tiles -1 and -2, and the remaining 6
    // in tile -3.
    ASSERT_EQ(a.Start(b, -1, 0, 70, 2, false), kOvkOk);  // leftwards from -1: tiles -1, -2, -3
    EXPECT_EQ(a.GetTileCount(), 3);
    EXPECT_EQ(a.GetFirstSegment(), 32);
    EXPECT_EQ(a.GetLastSegment(), 6);
    // Rows 40 to 32 give nine pixels in the first tile and rows 31 to 21 give eleven in the next,
    // so the first segment belongs to the tile where the line starts, not to the topmost one.
    ASSERT_EQ(a.Start(b, 0, 40, 20, 7, false), kOvkOk);  // upwards from row 40 to row 21
    EXPECT_EQ(a.GetTileCount(), 2);
    EXPECT_EQ(a.GetFirstSegment(), 9);
    EXPECT_EQ(a.GetLastSegment(), 11);
    // A zero length, an orientation beyond 8 and a missing picture are each refused with -1.
    EXPECT_EQ(a.Start(b, 0, 0, 0, 1, false), -1);
    EXPECT_EQ(a.Start(b, 0, 0, 5, 9, false), -1);
    EXPECT_EQ(a.Start(nullptr, 0, 0, 5, 1, false), -1);
}

TEST_F(OvkTccbScanAccessTest, ModesAndArgumentsAreChecked)
{
    OvkZTccb* b = Make(4);
    OvkTccbScanAccess a;
    const OvkZRect r(0, 0, 4, 4);
    uint32_t line[4] = {};
    EXPECT_EQ(a.Open(nullptr, 1, false, &r), -1);
    EXPECT_EQ(a.Open(b, 0, false, &r), -1);
    // Without a rectangle, Open falls back to the picture's image rectangle, which is still empty
    // in a new picture.
    EXPECT_EQ(a.Open(b, 1, false, nullptr), -1) << "an empty image rectangle";
    ASSERT_EQ(a.Open(b, 1, false, &r), kOvkOk);
    EXPECT_EQ(a.WriteLine(line), -1);
    EXPECT_EQ(a.ReadLine(nullptr), -1);
    // The two refused calls before this one do not spoil the access; the next valid read still
    // succeeds.
    EXPECT_EQ(a.ReadLine(line), kOvkOk);
    // The same object is opened again in the other mode without an explicit close, and the
    // permitted call switches with it.
    ASSERT_EQ(a.Open(b, 1, true, &r), kOvkOk);
    EXPECT_EQ(a.ReadLine(line), -1);
    EXPECT_EQ(a.WriteLine(nullptr), -1);
}

TEST_F(OvkTccbScanAccessTest, FlushGrowsTheImageRectangleOnlyByLinesWritten)
{
    OvkZTccb* b = Make(4);
    const OvkZRect r(10, 20, 50, 90);
    {
        OvkTccbScanAccess a;
        ASSERT_EQ(a.Open(b, 1, false, &r), kOvkOk);
        // One line in orientation 1 is as long as the rectangle is wide: 50 - 10 = 40 pixels.
        uint32_t line[40];
        ASSERT_EQ(a.ReadLine(line), kOvkOk);
        EXPECT_EQ(a.Flush(), kOvkOk);
        // Reading lines and flushing must not make the picture claim any content.
        EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 0, 0));
    }
    OvkTccbScanAccess a;
    ASSERT_EQ(a.Open(b, 6, true, &r), kOvkOk);  // columns from the right, top down
    // In orientation 6 a line is a column, so it holds 90 - 20 = 70 pixels.
    std::vector<uint32_t> column(70, Px(1, 2, 3, 4));
    ASSERT_EQ(a.WriteLine(column.data()), kOvkOk);
    ASSERT_EQ(a.WriteLine(column.data()), kOvkOk);
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 0, 0)) << "grows at the flush";
    EXPECT_EQ(a.Flush(), kOvkOk);
    // The two lines written are columns 49 and 48, so the rectangle starts at 48 and not at the 10
    // given to Open.
    EXPECT_EQ(b->GetRect(), OvkZRect(48, 20, 50, 90));
    EXPECT_EQ(GetPx(b, 49, 89), Px(1, 2, 3, 4));
    // Column 47 shares a tile with column 48 but was never written, so it still reads as zero.
    EXPECT_EQ(GetPx(b, 47, 89), 0u);
}

TEST_F(OvkTccbScanAccessTest, RowWriterStoppedEarlyShowsNoReusedFrame)
{
    // A row writer takes the tiles a line crosses at once; those wholly
    // inside the rectangle come uncleared. Stopped before their last line,
    // they hold zeros in the rows never written, as a cleared tile does;
    // the tiles at the edges keep the fill. Each case runs twice, after the
    // section's frames held two different patterns: the tiles come out the
    // same and never show a pattern.
    struct Case {
        int orientation;
        // Number of lines written before the flush; the full height of the rectangle is 90.
        int lines;
        OvkZPoint written, inner, edge;  // a written pixel; unwritten ones in an inner and an edge tile
        uint32_t innerValue;             // 0, or the line's pixel once every line is written
    };
    const OvkZRect r(5, 7, 105, 97);  // inner tiles: columns and rows 1 and 2
    // In the first case 40 lines cover rows 7 to 46. Pixel (40, 46) is therefore in the last row
    // written, (40, 50) lies below it in the same inner tile, and (10, 50) lies in edge column 0.
    // Orientations 3 and 4 start at the bottom: 40 lines cover rows 96 down to 57, and 45 lines
    // reach row 52. In the complete case the edge pixel (2, 50) lies outside the rectangle.
    const Case kCases[] = {
        {1, 40, OvkZPoint(40, 46), OvkZPoint(40, 50), OvkZPoint(10, 50), 0},
        {2, 40, OvkZPoint(70, 40), OvkZPoint(70, 60), OvkZPoint(100, 60), 0},
        {3, 40, OvkZPoint(40, 57), OvkZPoint(40, 40), OvkZPoint(100, 40), 0},
        {4, 45, OvkZPoint(90, 52), OvkZPoint(90, 33), OvkZPoint(10, 33), 0},
        {1, 90, OvkZPoint(104, 96), OvkZPoint(40, 40), OvkZPoint(2, 50), Px(9, 8, 7, 6)},  // complete
    };
    const uint32_t kFill = Px(1, 2, 3, 4);
    // Neither pattern equals the fill, the line's pixel or zero, so finding one in a tile can only
    // mean leftover bytes.
    const uint32_t kPatterns[] = {0x5A5A5A5Au, 0xA5C3A5C3u};
    for (const Case& c : kCases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", " + std::to_string(c.lines) + " lines");
        std::vector<uint8_t> contents[2];
        for (int p = 0; p < 2; ++p) {
            // Covers 8 x 8 = 64 tiles, more than the 4 x 4 the rectangle touches. Deleting the
            // picture gives its frames back with the pattern still in them, ready for reuse by the
            // next one.
            OvkZTccb* dirty = MakeFilled(OvkZRect(0, 0, 256, 256), kPatterns[p]);
            ASSERT_EQ(section->DeleteTccb(dirty), kOvkOk);
            OvkZTccb* b = Make(4, kFill);
            OvkTccbScanAccess a;
            ASSERT_EQ(a.Open(b, c.orientation, true, &r), kOvkOk);
            std::vector<uint32_t> line(100, Px(9, 8, 7, 6));
            for (int i = 0; i < c.lines; ++i)
                ASSERT_EQ(a.WriteLine(line.data()), kOvkOk);
            EXPECT_EQ(a.Flush(), kOvkOk);
            EXPECT_EQ(GetPx(b, c.written.x, c.written.y), Px(9, 8, 7, 6));
            EXPECT_EQ(GetPx(b, c.inner.x, c.inner.y), c.innerValue);
            EXPECT_EQ(GetPx(b, c.edge.x, c.edge.y), kFill);
            OvkZMemVirtual* vm = b->GetVirtualMemory();
            // The rectangle touches tile columns and rows 0 to 3; the scan adds a ring of one tile
            // around them to catch tiles created outside it.
            for (int row = -1; row < 5; ++row)
                for (int column = -1; column < 5; ++column) {
                    const int32_t block = b->GetTile(column, row);
                    // The marker byte records whether the tile exists, so a tile present in only
                    // one of the two runs also makes the contents differ.
                    contents[p].push_back(block < 0 ? 0 : 1);
                    const uint8_t* frame = block < 0 ? nullptr : vm->LockRead(block);
                    if (frame == nullptr)
                        continue;
                    contents[p].insert(contents[p].end(), frame, frame + OvkZTccb::kTileBytes);
                    for (int i = 0; i < OvkZTccb::kTileBytes; i += 4)
                        if (memcmp(frame + i, &kPatterns[p], 4) == 0) {
                            ADD_FAILURE() << "a reused frame's bytes in tile " << column << ", " << row;
                            // Leaves only the byte loop: each tile is reported once and its read
                            // lock is still released below.
                            break;
                        }
                    (void)vm->UnlockRead(block);
                }
            // Released before the next round, so each run starts from frames given back to the
            // section.
            ASSERT_EQ(section->DeleteTccb(b), kOvkOk);
        }
        // Compares the tiles in full, which also covers bytes that changed between runs without
        // matching a whole pattern.
        EXPECT_TRUE(contents[0] == contents[1]);
    }
}

TEST_F(OvkTccbScanAccessTest, DifferentPixelSizesAreRefused)
{
    OvkZTccb* src = Make(8);
    OvkZTccb* dst = Make(4);
    const OvkZRect r(0, 0, 8, 8);
    Write(src, r, Picture(1, r, 8));
    EXPECT_EQ(OvkTccbScanAccess::CopyOriented(dst, src, 6, &r, true, false), kOvkErrTccbPixelSize);
    // The refusal comes before anything is written, so the destination still has its empty
    // rectangle.
    EXPECT_EQ(dst->GetRect(), OvkZRect(0, 0, 0, 0));
    EXPECT_EQ(OvkTccbScanAccess::CopyOriented(nullptr, src, 6, &r, true, false), -1);
}

TEST(OvkTccbScanAccessRect, TransformRect)
{
    // The rectangle is 5 wide and 7 high, so a swap of the sides is visible in the results.
    const OvkZRect r(10, 20, 15, 27);
    EXPECT_EQ(OvkTccbScanAccess::TransformRect(r, 3, false), r);
    EXPECT_EQ(OvkTccbScanAccess::TransformRect(r, 3, true), OvkZRect(0, 0, 5, 7));
    // Orientation 5 swaps the sides while the top left corner stays: 10 + 7 = 17 and 20 + 5 = 25.
    EXPECT_EQ(OvkTccbScanAccess::TransformRect(r, 5, false), OvkZRect(10, 20, 17, 25));
    EXPECT_EQ(OvkTccbScanAccess::TransformRect(r, 8, true), OvkZRect(0, 0, 7, 5));
}

}  // namespace ovk_tccb_scan_access_test
}  // namespace
