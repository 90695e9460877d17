/*
 * Checks row-by-row access to a tiled pixel buffer by comparing it with whole-rectangle reads and
 * writes, with single pixels and with hand-computed values. Most tests follow one path: a buffer
 * creates an accessor for a rectangle and a direction, rows pass through it from top to bottom,
 * and the buffer closes it before the result is inspected. Closing matters, because a writer may
 * be stopped in the middle of a band of tile rows and the rows it took must still arrive. The
 * tests also pin what stays the same: neighbouring pixels, copies that share blocks, and cells
 * with no tile. The last group calls the static channel and tile-row copies directly on plain
 * arrays, without a buffer.
 */
#include "OvkZTccbSequential.h"

#include "OvkZLookUpTable.h"
#include "OvkZMemVirtual.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace ovkz_tccb_sequential_test {

using raster_test::GetPx;
using raster_test::Picture;
using raster_test::Px;
using raster_test::Read;
using raster_test::SetPx;
using raster_test::Write;

// Both helpers carry out a complete accessor life: create, one call per row, delete. WriteRows
// returns void because the ASSERT macros need that, and a failure in it ends the helper but not
// the calling test. ReadRows returns a value, so it uses EXPECT with explicit exits, and after a
// failure its result is shorter than the rectangle.
class OvkZTccbSequentialTest : public raster_test::SectionFixture {
protected:
    // Writes the rows of a picture into rect through a writer.
    void WriteRows(OvkZTccb* b, const OvkZRect& rect, const std::vector<uint8_t>& pixels, int optimise = 0,
                   bool compare = false, int32_t mode = kOvkChannelAll)
    {
        OvkZTccbSequential* w = b->CreateSequential(rect, true, optimise, compare, mode, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        const size_t rowBytes = static_cast<size_t>(rect.Width()) * b->GetPixelSize();
        // Rows lie packed in pixels without padding, so row y starts at y times rowBytes. For a
        // rectangle 30 pixels wide at 4 bytes that is 120 bytes a row, counted from the
        // rectangle's own top and not from row 0 of the buffer.
        for (int32_t y = 0; y < rect.Height(); ++y)
            ASSERT_EQ(w->WriteLine(pixels.data() + y * rowBytes), kOvkOk) << y;
        EXPECT_EQ(b->DeleteSequential(w), kOvkOk);
    }
    std::vector<uint8_t> ReadRows(OvkZTccb* b, const OvkZRect& rect)
    {
        std::vector<uint8_t> out;
        OvkZTccbSequential* r = b->CreateSequential(rect, false, 0, false, kOvkChannelAll, nullptr, nullptr);
        EXPECT_NE(r, nullptr);
        if (r == nullptr)
            return out;
        const size_t rowBytes = static_cast<size_t>(rect.Width()) * b->GetPixelSize();
        for (int32_t y = 0; y < rect.Height(); ++y) {
            const uint8_t* row = r->ReadLine();
            EXPECT_NE(row, nullptr) << y;
            if (row == nullptr)
                break;
            // The row is copied out before the next ReadLine call, so the result does not depend
            // on how long the returned pointer stays valid.
            out.insert(out.end(), row, row + rowBytes);
        }
        (void)b->DeleteSequential(r);
        return out;
    }
};

// Rectangles whose origins and sizes cut tiles of every geometry, with
// negative coordinates among them.
const OvkZRect kRects[] = {
    OvkZRect(0, 0, 1, 1),     OvkZRect(5, 3, 6, 40),     OvkZRect(-7, -19, 30, 2),
    OvkZRect(31, 15, 97, 50), OvkZRect(-40, 17, -1, 64), OvkZRect(3, 1, 140, 37),
};

// Each direction is checked against the independent rectangle access, so a mistake made alike by
// the row writer and the row reader cannot cancel itself out. Two buffers with different pictures
// and fills keep the directions apart.
TEST_F(OvkZTccbSequentialTest, RowsWrittenReadBackByRectangleAndTheReverse)
{
    for (int32_t ps : {4, 8}) {
        for (const OvkZRect& rect : kRects) {
            OvkZTccb* b = Make(ps, 0x11223344);
            const std::vector<uint8_t> pic = Picture(7, rect, ps);
            WriteRows(b, rect, pic);
            EXPECT_EQ(Read(b, rect), pic) << ps << " " << rect.left << "," << rect.top;
            // The buffer started without an image rectangle, so after the writer closes it must be
            // exactly the rectangle written, negative origins included.
            EXPECT_EQ(b->GetRect(), rect);

            OvkZTccb* c = Make(ps, 0x55667788);
            const std::vector<uint8_t> pic2 = Picture(8, rect, ps);
            Write(c, rect, pic2);
            EXPECT_EQ(ReadRows(c, rect), pic2) << ps << " " << rect.left << "," << rect.top;
            // A rectangle inside that cuts the written one differently.
            const OvkZRect inner(rect.left + rect.Width() / 3, rect.top + rect.Height() / 2, rect.right, rect.bottom);
            // The left edge moves in by a third and the top by half. For (-7, -19, 30, 2), 37 wide
            // and 21 high, the steps are 12 and 10, which gives (5, -9, 30, 2).
            if (inner.Width() > 0 && inner.Height() > 0) {
                EXPECT_EQ(ReadRows(c, inner), Read(c, inner));
            }
            // Both buffers go at the end of each round, so at most one pair is alive while the
            // loops run.
            EXPECT_EQ(section->DeleteTccb(b), kOvkOk);
            EXPECT_EQ(section->DeleteTccb(c), kOvkOk);
        }
    }
}

// Here the row writer is checked through the row reader, on one rectangle 73 pixels wide and 66
// high that starts left of column 0.
TEST_F(OvkZTccbSequentialTest, OtherPixelSizesRoundTripThroughRows)
{
    for (int32_t ps : {1, 2, 16}) {
        OvkZTccb* b = Make(ps, 0x01010101);
        const OvkZRect rect(-3, 5, 70, 71);
        const std::vector<uint8_t> pic = Picture(3, rect, ps);
        WriteRows(b, rect, pic);
        EXPECT_EQ(ReadRows(b, rect), pic) << ps;
    }
}

// A rectangle of zero width or zero height yields a null accessor for reading and writing alike.
// Deleting a null accessor reports success, so a caller can close what it got without testing for
// the empty case.
TEST_F(OvkZTccbSequentialTest, EmptyRectanglesGiveNoAccessor)
{
    OvkZTccb* b = Make(4);
    EXPECT_EQ(b->CreateSequential(OvkZRect(0, 0, 0, 5), false, 0, false, 17, nullptr, nullptr), nullptr);
    EXPECT_EQ(b->CreateSequential(OvkZRect(0, 5, 5, 5), true, 0, false, 17, nullptr, nullptr), nullptr);
    EXPECT_EQ(b->DeleteSequential(nullptr), kOvkOk);
}

TEST_F(OvkZTccbSequentialTest, NeverWrittenBufferReadsFill)
{
    OvkZTccb* b = Make(4, Px(1, 2, 3, 255));
    const std::vector<uint8_t> rows = ReadRows(b, OvkZRect(-50, -50, 13, 3));
    // The width is 13 + 50 = 63 and the height 3 + 50 = 53, which makes 13356 bytes. The size must
    // hold before the loop, since a failed read leaves the vector short and an empty one would
    // pass the loop unnoticed.
    ASSERT_EQ(rows.size(), 63u * 53 * 4);
    for (size_t i = 0; i < rows.size(); i += 4)
        ASSERT_EQ(Px(rows[i], rows[i + 1], rows[i + 2], rows[i + 3]), Px(1, 2, 3, 255)) << i;
    // Reading outside the image must leave no trace: the image rectangle stays empty and no tile
    // is stored to hold the fill that was returned.
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 0, 0));
    EXPECT_EQ(b->CountTiles(), 0);
}

// An accessor works in the direction given at creation. The wrong call reports its refusal through
// its own return type: an error code from WriteLine, a null pointer from ReadLine.
TEST_F(OvkZTccbSequentialTest, WrongDirectionIsRefused)
{
    OvkZTccb* b = Make(4);
    OvkZTccbSequential* r = b->CreateSequential(OvkZRect(0, 0, 8, 8), false, 0, false, 17, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    uint32_t row[8] = {};
    EXPECT_EQ(r->WriteLine(row), kOvkErrTccbReadOnly);
    (void)b->DeleteSequential(r);
    OvkZTccbSequential* w = b->CreateSequential(OvkZRect(0, 0, 8, 8), true, 0, false, 17, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ReadLine(), nullptr);
    (void)b->DeleteSequential(w);
    EXPECT_EQ(b->CountTiles(), 0) << "a writer without rows writes nothing";
}

// The writer is opened for 100 rows but receives 10, which separates the rectangle asked for from
// the rows really taken.
TEST_F(OvkZTccbSequentialTest, ImageRectangleGrowsRowByRow)
{
    OvkZTccb* b = Make(4);
    OvkZTccbSequential* w = b->CreateSequential(OvkZRect(0, 0, 100, 100), true, 0, false, 17, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    std::vector<uint32_t> row(100, Px(9, 9, 9, 255));
    for (int y = 0; y < 10; ++y)
        ASSERT_EQ(w->WriteLine(row.data()), kOvkOk);
    // This is checked while the writer is still open, so the growth cannot be the work of the
    // close. The second check after the close shows that closing does not extend the rectangle to
    // the 90 rows that never came.
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 100, 10)) << "grows as rows are taken";
    (void)b->DeleteSequential(w);
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 100, 10));
    // Row 9 is the last row taken and lies inside the first tile row, so its pixels must arrive
    // although that tile row was never completed. Row 10 below it still reads as 0.
    EXPECT_EQ(GetPx(b, 99, 9), Px(9, 9, 9, 255));
    EXPECT_EQ(GetPx(b, 99, 10), 0u);
}

TEST_F(OvkZTccbSequentialTest, NullRowsAdvanceAndKeepTheBandsBytes)
{
    OvkZTccb* b = Make(4, Px(7, 7, 7, 7));
    const OvkZRect rect(0, 0, 40, 64);  // two bands of 32 rows
    const std::vector<uint8_t> pic = Picture(9, rect, 4);
    OvkZTccbSequential* w = b->CreateSequential(rect, true, 0, false, 17, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    const size_t rowBytes = 40 * 4;
    // The null row still counts as a row: row 38 of the picture must land in row 38 of the buffer,
    // not one row higher.
    for (int y = 0; y < 64; ++y)
        ASSERT_EQ(w->WriteLine(y == 37 ? nullptr : pic.data() + y * rowBytes), kOvkOk);
    EXPECT_EQ(b->GetRect(), rect) << "a null row still grows the image rectangle";
    (void)b->DeleteSequential(w);
    // Row 37 is band row 5 of the second band: it still holds row 5.
    const std::vector<uint8_t> got = Read(b, rect);
    // Row 37 minus the 32 rows of the first band is band row 5, last filled by picture row 5. The
    // skipped row therefore shows neither the fill of 7 nor its own picture row. Row 36, right
    // above, shows that its neighbour took its own data.
    EXPECT_EQ(memcmp(&got[37 * rowBytes], &pic[5 * rowBytes], rowBytes), 0);
    EXPECT_EQ(memcmp(&got[36 * rowBytes], &pic[36 * rowBytes], rowBytes), 0);
}

// Band memory is kept from one accessor for the next. A reader leaves its
// band full of picture bytes; a merging writer that then skips rows of its
// first band must still find zeros there, whatever the accessor before it
// held: its band starts zeroed.
TEST_F(OvkZTccbSequentialTest, ABandTakenOverFromAReaderStartsZeroedForAWriter)
{
    const OvkZRect rect(0, 0, 70, 40);
    const size_t rowBytes = 70 * 4;
    OvkZTccb* source = Make(4);
    const std::vector<uint8_t> pic = Picture(13, rect, 4);
    Write(source, rect, pic);
    // This read is more than a check: it opens and closes a reader, which leaves picture bytes in
    // the band memory that the writer below takes over.
    EXPECT_EQ(ReadRows(source, rect), pic);
    // The fill is 7 in every channel so that a zeroed band row can be told from a pixel that was
    // never written.
    OvkZTccb* b = Make(4, Px(7, 7, 7, 7));
    // Compare is switched on to send the rows through the band buffer; without it whole pixels go
    // straight into the tiles and the band's starting content would not be tested.
    OvkZTccbSequential* w = b->CreateSequential(rect, true, 0, true, 17, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    for (int y = 0; y < 40; ++y)
        ASSERT_EQ(w->WriteLine(y < 3 ? nullptr : pic.data() + y * rowBytes), kOvkOk);
    (void)b->DeleteSequential(w);
    const std::vector<uint8_t> got = Read(b, rect);
    // The three skipped rows, 3 x 280 = 840 bytes, are expected as zeros. Picture bytes there
    // would mean that the reader's band leaked through, and sevens would mean that the rows were
    // not merged at all.
    EXPECT_EQ(got, [&] {
        std::vector<uint8_t> want = pic;
        std::fill(want.begin(), want.begin() + 3 * rowBytes, 0);
        return want;
    }());
}

// The rectangle covers exactly one 32 x 32 tile and its rows repeat the fill, so the comparison
// finds no difference and the cell needs no block.
TEST_F(OvkZTccbSequentialTest, RewritingTheFillWithCompareStoresNoTile)
{
    OvkZTccb* b = Make(4, Px(7, 7, 7, 7));
    std::vector<uint32_t> row(32, Px(7, 7, 7, 7));
    OvkZTccbSequential* w = b->CreateSequential(OvkZRect(0, 0, 32, 32), true, 0, true, 17, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    for (int y = 0; y < 32; ++y)
        ASSERT_EQ(w->WriteLine(row.data()), kOvkOk);
    (void)b->DeleteSequential(w);
    // The image rectangle follows the rows taken, not the tiles stored, so it grows here even
    // though nothing is kept.
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 32, 32));
    EXPECT_EQ(b->CountTiles(), 0) << "an unchanged empty cell stays empty";
}

TEST_F(OvkZTccbSequentialTest, RowsAboveAnUnalignedTopStayUntouched)
{
    OvkZTccb* b = Make(4);
    const OvkZRect all(0, 0, 40, 40);
    const std::vector<uint8_t> base = Picture(1, all, 4);
    Write(b, all, base);
    // The rows 13 to 19 and columns 3 to 36 lie strictly inside the picture, so every side of the
    // rectangle has older pixels that a merge could damage.
    const OvkZRect part(3, 13, 37, 20);  // top inside tile row 0, tile height 32
    const std::vector<uint8_t> pic = Picture(2, part, 4);
    WriteRows(b, part, pic);
    // The expected picture is built by laying the part over the base. The first pixel copied, (3,
    // 13), sits at (13 x 40 + 3) x 4 = byte 2092, and each row brings 34 x 4 = 136 bytes.
    std::vector<uint8_t> expect = base;
    for (int32_t y = part.top; y < part.bottom; ++y)
        memcpy(&expect[(static_cast<size_t>(y) * 40 + part.left) * 4],
               &pic[static_cast<size_t>(y - part.top) * part.Width() * 4], static_cast<size_t>(part.Width()) * 4);
    EXPECT_EQ(Read(b, all), expect);
}

// The duplicate shares its blocks with the original, so a needless write shows up as a changed
// block number. The test first writes the same picture with compare and then without it.
TEST_F(OvkZTccbSequentialTest, CompareLeavesUnchangedTilesAlone)
{
    OvkZTccb* b = Make(4);
    const OvkZRect rect(0, 0, 96, 64);
    const std::vector<uint8_t> pic = Picture(4, rect, 4);
    WriteRows(b, rect, pic);
    OvkZTccb* copy = section->DuplicateTccb(b);
    ASSERT_NE(copy, nullptr);
    OvkZMemVirtual* vm = section->GetVirtualMemory();
    std::vector<int32_t> blocks;
    std::vector<int> states;
    // The picture of 96 x 64 pixels is 3 tiles wide and 2 high. Block numbers and states are
    // recorded row by row, and the check after the comparing write must walk the cells in the same
    // order to match them by index.
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            blocks.push_back(b->GetTile(c, r));
            states.push_back(vm->GetState(b->GetTile(c, r)));
        }
    WriteRows(b, rect, pic, 0, true);
    size_t i = 0;
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 3; ++c, ++i) {
            EXPECT_EQ(b->GetTile(c, r), blocks[i]) << "still shared with the copy";
            EXPECT_EQ(vm->GetState(b->GetTile(c, r)), states[i]);
        }
    // Without compare every whole tile is written anew (and so unshared).
    WriteRows(b, rect, pic, 0, false);
    // The copy still refers to the old block, so the rewritten tile has to be in another one even
    // though its bytes are equal. Both buffers must then read back the same picture.
    EXPECT_NE(b->GetTile(0, 0), blocks[0]);
    EXPECT_EQ(Read(b, rect), pic);
    EXPECT_EQ(Read(copy, rect), pic);
}

// Five equal tiles stand side by side in one tile row, and the writer is asked to optimise.
// Sharing is judged by equal block numbers, and the read at the end shows that the shared block
// still gives the right pixels in every cell.
TEST_F(OvkZTccbSequentialTest, OptimiseMakesIdenticalTilesShareABlock)
{
    OvkZTccb* b = Make(4);
    const OvkZRect rect(0, 0, 32 * 5, 32);
    std::vector<uint8_t> white(static_cast<size_t>(rect.Width()) * rect.Height() * 4, 0xFF);
    WriteRows(b, rect, white, 1);
    const int32_t first = b->GetTile(0, 0);
    // The number must be zero or more before the others are compared with it; otherwise five equal
    // negative numbers would pass for a shared block.
    ASSERT_GE(first, 0);
    for (int32_t c = 1; c < 5; ++c)
        EXPECT_EQ(b->GetTile(c, 0), first) << c;
    EXPECT_EQ(Read(b, rect), white);
}

TEST_F(OvkZTccbSequentialTest, AlphaModeOnlyTouchesAlpha)
{
    OvkZTccb* b = Make(4);
    const OvkZRect rect(2, 2, 40, 9);
    const std::vector<uint8_t> base = Picture(5, rect, 4);
    Write(b, rect, base);
    const std::vector<uint8_t> pic = Picture(6, rect, 4);
    WriteRows(b, rect, pic, 0, false, kOvkChannelAlpha);
    const std::vector<uint8_t> got = Read(b, rect);
    // Alpha is the fourth byte of a 4-byte pixel, so the bytes at 3, 7, 11 and so on come from the
    // new picture and the rest must keep the old one.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], i % 4 == 3 ? pic[i] : base[i]) << i;

    OvkZTccb* wide = Make(8);
    const std::vector<uint8_t> base8 = Picture(5, rect, 8);
    Write(wide, rect, base8);
    // WriteRows still expects success from each row, so on wide pixels this mode is accepted
    // without effect and not reported as an error.
    WriteRows(wide, rect, Picture(6, rect, 8), 0, false, kOvkChannelAlpha);
    EXPECT_EQ(Read(wide, rect), base8) << "modes other than 17 change nothing on 8-byte pixels";
}

TEST_F(OvkZTccbSequentialTest, BlendModeFigures)
{
    OvkZTccb* b = Make(4, Px(200, 200, 200, 255));
    // The three pixels take the three cases of blending over an opaque 200: alpha 0 leaves the
    // destination alone, alpha 255 replaces it, and alpha 128 mixes. Black at 128 leaves 200 x 127
    // / 255 = 99.6, which is cut to 99, and the result stays opaque.
    const uint32_t row[3] = {Px(10, 20, 30, 0), Px(10, 20, 30, 255), Px(0, 0, 0, 128)};
    OvkZTccbSequential* w = b->CreateSequential(OvkZRect(0, 0, 3, 1), true, 0, false, kOvkChannelBlend, nullptr,
                                                nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->WriteLine(row), kOvkOk);
    (void)b->DeleteSequential(w);
    EXPECT_EQ(GetPx(b, 0, 0), Px(200, 200, 200, 255));
    EXPECT_EQ(GetPx(b, 1, 0), Px(10, 20, 30, 255));
    EXPECT_EQ(GetPx(b, 2, 0), Px(99, 99, 99, 255));
}

// In these modes the pixel value comes from the constant passed at creation, so a null row means a
// filled row here and not a skipped one.
TEST_F(OvkZTccbSequentialTest, ConstantModesFillWithoutRowData)
{
    OvkZTccb* b = Make(4, Px(1, 2, 3, 4));
    const uint32_t constant = Px(50, 60, 70, 80);
    struct Case {
        int32_t mode;
        uint32_t expect;
    };
    // The fill and the constant differ in every channel, so each expected value shows which
    // channels were replaced: the colour mode keeps the old alpha of 4, and the alpha mode keeps
    // the old colour of 1, 2, 3.
    const Case cases[] = {{kOvkChannelSetColour, Px(50, 60, 70, 4)},
                          {kOvkChannelSetAlpha, Px(1, 2, 3, 80)},
                          {kOvkChannelSetAll, Px(50, 60, 70, 80)}};
    int32_t x = 0;
    for (const Case& c : cases) {
        OvkZTccbSequential* w = b->CreateSequential(OvkZRect(x, 0, x + 5, 3), true, 0, true, c.mode, &constant,
                                                    nullptr);
        ASSERT_NE(w, nullptr);
        for (int y = 0; y < 3; ++y)
            ASSERT_EQ(w->WriteLine(nullptr), kOvkOk);
        (void)b->DeleteSequential(w);
        // The first pixel checked is the last one inside the rectangle, at its lower right corner;
        // the second is its right neighbour, which must keep the fill.
        EXPECT_EQ(GetPx(b, x + 4, 2), c.expect) << c.mode;
        EXPECT_EQ(GetPx(b, x + 5, 2), Px(1, 2, 3, 4)) << c.mode;
        // A step of 40 is wider than a tile of 32, so the cases at 0, 40 and 80 fall into
        // different tiles and none meets the result of the one before.
        x += 40;
    }
    // A null constant stands for 0.
    OvkZTccbSequential* w = b->CreateSequential(OvkZRect(0, 10, 1, 11), true, 0, false, kOvkChannelSetAll, nullptr,
                                                nullptr);
    ASSERT_EQ(w->WriteLine(nullptr), kOvkOk);
    (void)b->DeleteSequential(w);
    EXPECT_EQ(GetPx(b, 0, 10), 0u);
}

// A writer of whole pixels without compare writes its rows straight into the
// tiles; with compare it merges them through the band buffer. Their bytes are
// the same whatever the rows: rectangles that cut tiles, null rows in the
// first band and later ones, and closes before the last row, over a buffer
// that holds a picture shared with a copy, and over an empty one.
TEST_F(OvkZTccbSequentialTest, DirectWritesGiveTheBytesOfTheBand)
{
    struct Plan {
        std::vector<int32_t> nullRows;
        int32_t stopAfter;  // rows written before the close (-1: all)
    };
    // Row numbers count from the top of the rectangle. One list of plans serves all rectangles, so
    // entries past the last row simply do not come up: for the rectangle of 21 rows, the plan with
    // null rows 2 and 35 and stop 40 skips row 2 and writes to the end.
    const Plan kPlans[] = {{{}, -1}, {{0, 3, 33, 40, 65}, -1}, {{}, 7}, {{2, 35}, 40}, {{}, 32}};
    for (int32_t ps : {4, 8}) {
        for (const OvkZRect& rect : kRects) {
            for (const Plan& plan : kPlans) {
                for (bool shared : {false, true}) {
                    OvkZTccb* direct = Make(ps, 0x0A0B0C0D);
                    OvkZTccb* band = Make(ps, 0x0A0B0C0D);
                    OvkZTccb* copy = nullptr;
                    // The area compared reaches well past the rectangle on each side, so bytes
                    // spilled into the rest of a cut tile or into a neighbouring one are seen too.
                    const OvkZRect around(rect.left - 5, rect.top - 40, rect.right + 37, rect.bottom + 33);
                    if (shared) {
                        const std::vector<uint8_t> base = Picture(11, around, ps);
                        Write(direct, around, base);
                        Write(band, around, base);
                        // The copy is taken after the base picture is written and before the
                        // writer opens, so the direct writer meets shared blocks and must not
                        // write into them in place.
                        copy = section->DuplicateTccb(direct);
                        ASSERT_NE(copy, nullptr);
                    }
                    const std::vector<uint8_t> pic = Picture(12, rect, ps);
                    const size_t rowBytes = static_cast<size_t>(rect.Width()) * ps;
                    for (OvkZTccb* b : {direct, band}) {
                        // The compare flag alone picks the path: off for the direct buffer, on for
                        // the band buffer. The rectangle, rows, null rows and stop are the same
                        // for both.
                        OvkZTccbSequential* w = b->CreateSequential(rect, true, 0, b == band, kOvkChannelAll, nullptr,
                                                                    nullptr);
                        ASSERT_NE(w, nullptr);
                        // The stop is capped at the height, so the loop neither reads past the
                        // picture nor offers the writer more rows than it was opened for.
                        const int32_t rows = plan.stopAfter < 0 ? rect.Height()
                                                                : std::min(plan.stopAfter, rect.Height());
                        for (int32_t y = 0; y < rows; ++y) {
                            const bool skip = std::find(plan.nullRows.begin(), plan.nullRows.end(), y) !=
                                              plan.nullRows.end();
                            ASSERT_EQ(w->WriteLine(skip ? nullptr : pic.data() + y * rowBytes), kOvkOk);
                        }
                        ASSERT_EQ(b->DeleteSequential(w), kOvkOk);
                    }
                    const std::string what = std::to_string(ps) + " " + std::to_string(rect.left) + "," +
                                             std::to_string(rect.top) + " stop " + std::to_string(plan.stopAfter) +
                                             (shared ? " shared" : " empty");
                    EXPECT_EQ(Read(direct, around), Read(band, around)) << what;
                    EXPECT_EQ(direct->GetRect(), band->GetRect()) << what;
                    if (copy != nullptr) {
                        // The copy is compared with a freshly generated base picture and not with
                        // the buffer it came from, since that buffer has changed by now.
                        EXPECT_EQ(Read(copy, around), Picture(11, around, ps)) << what << ": the copy changed";
                        EXPECT_EQ(section->DeleteTccb(copy), kOvkOk);
                    }
                    EXPECT_EQ(section->DeleteTccb(direct), kOvkOk);
                    EXPECT_EQ(section->DeleteTccb(band), kOvkOk);
                }
            }
        }
    }
}

// A direct writer of a rectangle past kStreamBytes writes the whole tiles of
// a filled buffer by streaming stores: its bytes are still those of the
// band, with edges that cut tiles, null rows and a close inside a band.
TEST_F(OvkZTccbSequentialTest, StreamingDirectWritesGiveTheBytesOfTheBand)
{
    // The rectangle is 1030 pixels wide and 2047 high, 8433640 bytes at 4 bytes a pixel. Its left
    // edge at -13 and its top at 5 both cut tiles.
    const OvkZRect rect(-13, 5, 1030 - 13, 5 + 2047);
    // This guards the purpose of the test: if the threshold rises above the rectangle's size, the
    // test fails here instead of passing without any streaming store.
    ASSERT_GE(static_cast<int64_t>(rect.Width()) * rect.Height() * 4, OvkZTccbSequential::kStreamBytes);
    const OvkZRect around(rect.left - 3, rect.top - 5, rect.right + 9, rect.bottom + 2);
    const std::vector<uint8_t> base = Picture(21, around, 4);
    const std::vector<uint8_t> pic = Picture(22, rect, 4);
    const size_t rowBytes = static_cast<size_t>(rect.Width()) * 4;
    struct Plan {
        std::vector<int32_t> nullRows;
        int32_t stopAfter;  // rows written before the close (-1: all)
    };
    // The second plan ends at buffer row 5 + 1000 = 1005. The tile row holding it starts at 31 x
    // 32 = 992, so the close comes after 13 of its 32 rows.
    const Plan kPlans[] = {{{0, 40, 1001}, -1}, {{}, 1000}};
    for (const Plan& plan : kPlans) {
        std::vector<uint8_t> results[2];
        for (bool compare : {false, true}) {
            // Each path gets its own buffer with the same base picture, which puts blocks under
            // the whole area before the writer starts. The result is kept in slot 0 for direct and
            // slot 1 for compare, and the buffer is deleted before the next is made.
            OvkZTccb* b = Make(4, 0x01020304);
            Write(b, around, base);
            OvkZTccbSequential* w = b->CreateSequential(rect, true, 0, compare, kOvkChannelAll, nullptr, nullptr);
            ASSERT_NE(w, nullptr);
            const int32_t rows = plan.stopAfter < 0 ? rect.Height() : plan.stopAfter;
            for (int32_t y = 0; y < rows; ++y) {
                const bool skip = std::find(plan.nullRows.begin(), plan.nullRows.end(), y) != plan.nullRows.end();
                ASSERT_EQ(w->WriteLine(skip ? nullptr : pic.data() + y * rowBytes), kOvkOk) << y;
            }
            ASSERT_EQ(b->DeleteSequential(w), kOvkOk);
            results[compare ? 1 : 0] = Read(b, around);
            EXPECT_EQ(section->DeleteTccb(b), kOvkOk);
        }
        EXPECT_TRUE(results[0] == results[1]) << "stop " << plan.stopAfter;
    }
}

// A close in the middle of a band over empty cells: rows equal to the fill
// leave the cells empty, other rows take a block for their tile only.
TEST_F(OvkZTccbSequentialTest, DirectWriterClosedInABandKeepsUnchangedCellsEmpty)
{
    OvkZTccb* b = Make(4, Px(7, 7, 7, 7));
    std::vector<uint32_t> row(96, Px(7, 7, 7, 7));
    OvkZTccbSequential* w = b->CreateSequential(OvkZRect(0, 0, 96, 64), true, 0, false, 17, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    for (int y = 0; y < 5; ++y)
        ASSERT_EQ(w->WriteLine(row.data()), kOvkOk);
    // Pixel 40 lies in the second tile column, which spans 32 to 63. The sixth row therefore
    // differs from the fill in one of the three tiles it crosses.
    row[40] = Px(1, 2, 3, 4);
    ASSERT_EQ(w->WriteLine(row.data()), kOvkOk);
    (void)b->DeleteSequential(w);
    EXPECT_EQ(b->CountTiles(), 1) << "only the tile of the changed pixel";
    EXPECT_EQ(GetPx(b, 40, 5), Px(1, 2, 3, 4));
    // Row 6 was never written but shares the tile that has just received a block, so the new block
    // must carry the fill in the rows the writer did not reach.
    EXPECT_EQ(GetPx(b, 40, 6), Px(7, 7, 7, 7));
    EXPECT_EQ(GetPx(b, 40, 4), Px(7, 7, 7, 7));
}

// A reader and a writer over the same rows of one buffer, a row at a time
// (a filter working in place): each row read is the row as it was, and the
// rows written all arrive.
TEST_F(OvkZTccbSequentialTest, ReaderAndWriterInStepOverOneBuffer)
{
    OvkZTccb* b = Make(4);
    const OvkZRect rect(-9, 3, 150, 101);
    const std::vector<uint8_t> pic = Picture(21, rect, 4);
    Write(b, rect, pic);
    OvkZTccb* copy = section->DuplicateTccb(b);  // shares the blocks at first
    ASSERT_NE(copy, nullptr);
    const size_t rowBytes = static_cast<size_t>(rect.Width()) * 4;
    // The original is inverted first and the copy second. When the copy's turn comes its rows must
    // still be the original picture, which proves that the first round did not write into the
    // shared blocks.
    for (OvkZTccb* target : {b, copy}) {
        OvkZTccbSequential* r = target->CreateSequential(rect, false, 0, false, 17, nullptr, nullptr);
        OvkZTccbSequential* w = target->CreateSequential(rect, true, 0, false, 17, nullptr, nullptr);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(w, nullptr);
        std::vector<uint8_t> line(rowBytes);
        for (int32_t y = 0; y < rect.Height(); ++y) {
            // Reader and writer are open together, and each row is read before the writer receives
            // it. Were the written rows to reach the reader early, the comparison below would meet
            // inverted bytes.
            ASSERT_EQ(r->ReadLineInto(line.data()), kOvkOk) << y;
            ASSERT_EQ(memcmp(line.data(), &pic[y * rowBytes], rowBytes), 0) << y;
            for (uint8_t& v : line)
                v = static_cast<uint8_t>(~v);
            ASSERT_EQ(w->WriteLine(line.data()), kOvkOk) << y;
        }
        // The 98 rows of the rectangle are used up, so one more read must return an error instead
        // of wrapping round or repeating the last row.
        EXPECT_EQ(r->ReadLineInto(line.data()), kOvkErrTccbAccessor) << "past the last row";
        (void)target->DeleteSequential(w);
        (void)target->DeleteSequential(r);
        std::vector<uint8_t> inverted = pic;
        for (uint8_t& v : inverted)
            v = static_cast<uint8_t>(~v);
        EXPECT_EQ(Read(target, rect), inverted);
    }
}

// The channel copy on plain arrays, one run per case.
TEST(OvkZTccbSequentialChannels, EachModeOnARun)
{
    const uint32_t row[4] = {Px(1, 2, 3, 255), Px(4, 5, 6, 128), Px(7, 8, 9, 0), Px(10, 11, 12, 64)};
    // Pixel 0 has the row's colour but another alpha, pixels 1 and 2 differ throughout, and pixel
    // 3 is equal to the row's. The colour mode thus has pixels that need no change next to pixels
    // that do.
    const uint32_t dst[4] = {Px(1, 2, 3, 200), Px(40, 50, 60, 100), Px(70, 80, 90, 255), Px(10, 11, 12, 64)};
    const uint32_t k = Px(0xA1, 0xA2, 0xA3, 0xA4);
    struct Case {
        int32_t mode;
        bool changed;
        uint32_t expect[4];
    };
    // The flag tells whether the run as a whole changed, so it is true even where single pixels
    // stay as they were. The alpha product multiplies both alphas and divides by 255, cutting the
    // fraction: 100 x 128 / 255 gives 50, 64 x 64 / 255 gives 16, and 200 x 255 / 255 stays 200.
    const Case cases[] = {
        {kOvkChannelAll, true, {row[0], row[1], row[2], row[3]}},
        {12345, true, {row[0], row[1], row[2], row[3]}},  // unknown codes copy whole pixels
        {kOvkChannelColour, true, {dst[0], Px(4, 5, 6, 100), Px(7, 8, 9, 255), dst[3]}},
        {kOvkChannelAlpha, true, {Px(1, 2, 3, 255), Px(40, 50, 60, 128), Px(70, 80, 90, 0), dst[3]}},
        {kOvkChannelSetColour,
         true,
         {Px(0xA1, 0xA2, 0xA3, 200), Px(0xA1, 0xA2, 0xA3, 100), Px(0xA1, 0xA2, 0xA3, 255), Px(0xA1, 0xA2, 0xA3, 64)}},
        {kOvkChannelSetAlpha,
         true,
         {Px(1, 2, 3, 0xA4), Px(40, 50, 60, 0xA4), Px(70, 80, 90, 0xA4), Px(10, 11, 12, 0xA4)}},
        {kOvkChannelSetAll, true, {k, k, k, k}},
        {kOvkChannelAlphaProduct, true, {dst[0], Px(40, 50, 60, 50), Px(70, 80, 90, 0), Px(10, 11, 12, 16)}},
    };
    for (const Case& c : cases) {
        uint32_t d[4];
        // Each case starts from a fresh copy of the destination, because the call changes it in
        // place.
        memcpy(d, dst, sizeof d);
        EXPECT_EQ(OvkZTccbSequential::CopyChannels(c.mode, reinterpret_cast<const uint8_t*>(row),
                                                   reinterpret_cast<uint8_t*>(d), 4, 4, &k, nullptr),
                  c.changed)
            << c.mode;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(d[i], c.expect[i]) << c.mode << " pixel " << i;
    }
    // Identical runs count as unchanged in the comparing modes.
    uint32_t same[4];
    memcpy(same, row, sizeof same);
    for (int32_t mode : {kOvkChannelAll, kOvkChannelColour, kOvkChannelAlpha})
        EXPECT_FALSE(OvkZTccbSequential::CopyChannels(mode, reinterpret_cast<const uint8_t*>(row),
                                                      reinterpret_cast<uint8_t*>(same), 4, 4, nullptr, nullptr));
    // A row alpha of 255 is the neutral factor of the product: the destination alphas 255 and 128
    // stay as they are, so the run must count as unchanged although the colours differ.
    const uint32_t opaque[2] = {Px(1, 1, 1, 255), Px(2, 2, 2, 255)};
    EXPECT_FALSE(OvkZTccbSequential::CopyChannels(kOvkChannelAlphaProduct, reinterpret_cast<const uint8_t*>(opaque),
                                                  reinterpret_cast<uint8_t*>(same), 2, 4, nullptr, nullptr));
}

TEST(OvkZTccbSequentialChannels, BlendOverPartlyTransparentDivides)
{
    // a = 100, c = 50: D = 155 x 50 + 255 x 100 = 33250; alpha 130.
    const uint32_t row = Px(200, 100, 0, 100);
    uint32_t d = Px(40, 80, 120, 50);
    ASSERT_TRUE(OvkZTccbSequential::CopyChannels(kOvkChannelBlend, reinterpret_cast<const uint8_t*>(&row),
                                                 reinterpret_cast<uint8_t*>(&d), 1, 4, nullptr, nullptr));
    const int64_t D = 155 * 50 + 255 * 100;
    // The division is done by multiplying with a truncated reciprocal, 2147483648 / 33250 = 64585,
    // and shifting right by 31. Since the reciprocal is rounded down, an exact quotient could come
    // out one lower, so the expected values are computed the same way.
    const int64_t R = (int64_t(1) << 31) / D;
    // Red is (40 x 50 x 155 + 25500 x 200) / 33250 = 5410000 / 33250, which gives 162; green gives
    // 95 and blue 27. The product with the reciprocal passes 32 bits, hence the 64-bit arguments.
    auto ch = [&](int64_t s, int64_t dd) { return static_cast<uint8_t>(((dd * 50 * 155 + 255 * 100 * s) * R) >> 31); };
    EXPECT_EQ(d, Px(ch(200, 40), ch(100, 80), ch(0, 120), static_cast<uint8_t>(D / 255)));
    // Over a transparent destination the row pixel is taken whole.
    uint32_t clear = Px(1, 2, 3, 0);
    ASSERT_TRUE(OvkZTccbSequential::CopyChannels(kOvkChannelBlend, reinterpret_cast<const uint8_t*>(&row),
                                                 reinterpret_cast<uint8_t*>(&clear), 1, 4, nullptr, nullptr));
    EXPECT_EQ(clear, row);
}

// The expected bytes come from calling the table set directly on a copy of the destination. What
// is tested is therefore that the composite mode hands the run on unchanged, not the blending
// formula itself.
TEST(OvkZTccbSequentialChannels, CompositeGoesThroughTheBlendSet)
{
    OvkZLookUpTableSet set;
    ASSERT_TRUE(set.SetKind(kOvkLutCompositeB));
    std::vector<uint8_t> row(16 * 4), dst(16 * 4), expect;
    for (size_t i = 0; i < row.size(); ++i) {
        row[i] = static_cast<uint8_t>(i * 37 + 5);
        dst[i] = static_cast<uint8_t>(i * 11 + 90);
    }
    expect = dst;
    set.CompositeRow(row.data(), expect.data(), 16);
    EXPECT_TRUE(OvkZTccbSequential::CopyChannels(kOvkChannelComposite, row.data(), dst.data(), 16, 4, nullptr, &set));
    EXPECT_EQ(dst, expect);
    std::vector<uint8_t> untouched = dst;
    // Without a table set the composite mode has nothing to blend with: it reports no change and
    // must leave the destination as it was.
    EXPECT_FALSE(
        OvkZTccbSequential::CopyChannels(kOvkChannelComposite, row.data(), dst.data(), 16, 4, nullptr, nullptr));
    EXPECT_EQ(dst, untouched);
}

// The vector copies of a tile row (plain and streaming) against the portable
// one: every length up to two 128-byte rows and a tail, from and to addresses
// of every alignment, and not a byte beside the run touched.
TEST(OvkZTccbSequentialChannels, VectorTileRowCopyEqualsThePortableOne)
{
    using Copy = void (*)(uint8_t*, const uint8_t*, size_t);
    const size_t kGuard = 32;
    // The farthest read ends at offset 15 + 272 = 287, well inside the 364 bytes of the source.
    std::vector<uint8_t> source(300 + 2 * kGuard);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 131 + 7);
    for (size_t bytes = 0; bytes <= 272; ++bytes)
        for (size_t from = 0; from < 16; from += 3)
            for (size_t to : {0, 5, 10, 15, 16})
                for (Copy copy : {&OvkZTccbSequential::CopyTileRow, &OvkZTccbSequential::CopyTileRowStreaming}) {
                    // Both targets start with the same filler. The largest offset of 16 still
                    // leaves 32 filler bytes behind the run, so a store that is too wide lands in
                    // the vector and is found.
                    std::vector<uint8_t> vector(bytes + 2 * kGuard + 16, 0xA5), portable = vector;
                    copy(vector.data() + kGuard + to, source.data() + from, bytes);
                    OvkZTccbSequential::CopyTileRowPortable(portable.data() + kGuard + to, source.data() + from, bytes);
                    // Whole buffers are compared, filler included. The two checks that follow look
                    // at the bytes right beside the run, because equality alone would miss an
                    // overrun made by both copies alike.
                    ASSERT_EQ(vector, portable) << bytes << " " << from << " " << to;
                    ASSERT_EQ(vector[kGuard + to - 1], 0xA5);
                    ASSERT_EQ(vector[kGuard + to + bytes], 0xA5);
                }
}

}  // namespace ovkz_tccb_sequential_test
}  // namespace
