/*
 * Checks a sparse tile table that maps a column and row to a block number and answers -1 for a
 * cell without one. The first tests treat it as plain storage with made-up numbers: it grows in
 * each direction, keeps row arrays tight and refuses sizes it cannot hold. The later ones take
 * real blocks from the fixture's `vm`, because copying a table must also count a reference for
 * each copied cell. A plain map or the source table serves as the expected result.
 */
#include "OvkZTccb.h"

#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

#include "TccbTestSupport.h"

namespace {
namespace ovkz_tccb_block_test {

// A plain table to hold the tile table against.
typedef std::map<std::pair<int32_t, int32_t>, int32_t> Model;

// Both ends are inclusive here, unlike the half-open OvkZRect used further down. A cell missing
// from the model must read as -1, so stray values left by a growth step are caught as well as lost
// ones.
void ExpectMatches(const OvkZTccbBlock& table, const Model& model, int32_t c0, int32_t r0, int32_t c1, int32_t r1)
{
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            auto it = model.find({c, r});
            EXPECT_EQ(table.GetTile(c, r), it == model.end() ? -1 : it->second) << "cell " << c << ", " << r;
        }
}

TEST(OvkZTccbBlock, GrowingInEveryDirectionKeepsEveryCellAtItsPlace)
{
    // Rows and columns before, after and inside the table, negative ones too.
    const int32_t steps[][3] = {{3, 2, 10},   {1, 2, 11}, {6, 2, 12},  {3, -3, 13}, {-4, -3, 14},
                                {0, 7, 15},   {3, 2, 16}, {-9, 5, 17}, {8, 5, 18},  {2, -1, 19},
                                {-1, -1, 20}, {5, 0, 21}, {4, 7, 22}};
    OvkZTccbBlock table;
    Model model;
    EXPECT_EQ(table.GetTile(0, 0), -1);
    for (const auto& s : steps) {
        ASSERT_EQ(table.SetTile(s[0], s[1], s[2]), kOvkOk);
        model[{s[0], s[1]}] = s[2];
        // Compared after each step, so a growth that shifts older cells fails at the step that
        // caused it. The steps span columns -9 .. 8 and rows -3 .. 7; the window reaches at least
        // three cells beyond that on each side.
        ExpectMatches(table, model, -12, -6, 12, 10);
    }
    EXPECT_EQ(table.GetFirstRow(), -3);
    EXPECT_EQ(table.GetRowCount(), 11);  // rows -3 .. 7, exactly
    EXPECT_EQ(table.CountTiles(), 12);   // (3, 2) was overwritten
    table.Clear();
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.GetTile(3, 2), -1);
}

TEST(OvkZTccbBlock, RowArraysHaveNoSpareCells)
{
    OvkZTccbBlock table;
    ASSERT_EQ(table.SetTile(5, 0, 1), kOvkOk);
    ASSERT_EQ(table.SetTile(2, 0, 2), kOvkOk);  // before: 3 + 5 - 2 = 4 cells
    // Growing to the left moves the row's first column from 5 to 2, so the old tile goes from
    // index 0 to index 3.
    EXPECT_EQ(table.GetRowRecord(0).firstColumn, 2);
    EXPECT_EQ(table.GetRowRecord(0).cellCount, 4);
    ASSERT_EQ(table.SetTile(9, 0, 3), kOvkOk);  // after: 9 - 2 + 1 = 8 cells
    EXPECT_EQ(table.GetRowRecord(0).cellCount, 8);
    ASSERT_EQ(table.SetTile(0, 4, 4), kOvkOk);  // rows 0 .. 4, the ones between empty
    EXPECT_EQ(table.GetRowCount(), 5);
    EXPECT_EQ(table.GetRowRecord(2).cellCount, 0);
}

TEST(OvkZTccbBlock, ExtremeCoordinatesAreRefusedOrStoredWithoutWrapping)
{
    OvkZTccbBlock table;
    ASSERT_EQ(table.SetTile(INT32_MAX, INT32_MAX, 7), kOvkOk);
    EXPECT_EQ(table.GetTile(INT32_MAX, INT32_MAX), 7);
    // Subtracting the first column in 32 bits would wrap: INT32_MIN - INT32_MAX comes out as 1, a
    // plausible small index instead of a cell far to the left.
    EXPECT_EQ(table.GetTile(INT32_MIN, INT32_MIN), -1);
    // A row 2^32 away would need billions of records: refused, unchanged.
    EXPECT_EQ(table.SetTile(0, INT32_MIN, 8), kOvkErrNoMemory);
    EXPECT_EQ(table.GetTile(INT32_MAX, INT32_MAX), 7);
    EXPECT_EQ(table.GetRowCount(), 1);
    // Same row this time, so the row array itself would need 2^32 cells, a count that wraps to 0
    // in 32 bits. The refusal must leave the stored tile as it was.
    EXPECT_EQ(table.SetTile(INT32_MIN, INT32_MAX, 9), kOvkErrNoMemory);
    EXPECT_EQ(table.GetTile(INT32_MAX, INT32_MAX), 7);
}

TEST(OvkZTccbBlock, CopiesTakeOneReferencePerCopiedCell)
{
    tccb_test::SectionFixture f;
    ASSERT_TRUE(f.vm);
    OvkZTccbBlock source;
    // A 4 x 3 table with a hole; rows 0 .. 2, columns 0 .. 3.
    std::vector<int32_t> blocks;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            if (r == 1 && c == 2)
                continue;
            // Each cell gets a block of its own, so a block's count speaks for exactly one cell.
            const int32_t b = f.vm->Alloc();
            ASSERT_GE(b, 0);
            blocks.push_back(b);
            ASSERT_EQ(source.SetTile(c, r, b), kOvkOk);
        }

    OvkZTccbBlock all;
    ASSERT_EQ(all.CopyFrom(f.vm, source), kOvkOk);
    for (int32_t b : blocks)
        EXPECT_EQ(f.vm->GetRefCount(b), 2);
    for (int r = -1; r < 4; ++r)
        for (int c = -1; c < 5; ++c)
            EXPECT_EQ(all.GetTile(c, r), source.GetTile(c, r));

    // Columns 2 .. 3 of rows 1 .. 5: row 1 keeps only (3, 1).
    OvkZTccbBlock part;
    // The right and bottom edges are exclusive. The source ends at row 2, so the result has rows 1
    // and 2 only, with (3, 1), (2, 2) and (3, 2) as its three tiles.
    ASSERT_EQ(part.CopyRange(f.vm, source, OvkZRect(2, 1, 4, 6)), kOvkOk);
    EXPECT_EQ(part.GetFirstRow(), 1);
    EXPECT_EQ(part.GetRowCount(), 2);
    EXPECT_EQ(part.CountTiles(), 3);
    EXPECT_EQ(part.GetTile(1, 1), -1);
    EXPECT_EQ(part.GetTile(3, 1), source.GetTile(3, 1));
    // Three references: the one from Alloc, one from `all` and one from `part`. Block (0, 1) lies
    // outside the copied columns and stays at 2.
    EXPECT_EQ(f.vm->GetRefCount(source.GetTile(3, 1)), 3);
    EXPECT_EQ(f.vm->GetRefCount(source.GetTile(0, 1)), 2);

    // A range whose columns miss a row copies it as an empty row.
    OvkZTccbBlock edge;
    ASSERT_EQ(edge.CopyRange(f.vm, source, OvkZRect(3, 0, 9, 2)), kOvkOk);
    EXPECT_EQ(edge.GetRowCount(), 2);
    EXPECT_EQ(edge.CountTiles(), 2);
    OvkZTccbBlock none;
    ASSERT_EQ(none.CopyRange(f.vm, source, OvkZRect(5, 0, 9, 3)), kOvkOk);
    EXPECT_EQ(none.CountTiles(), 0);
}

TEST(OvkZTccbBlock, AFailingReferenceStopsTheCopyWithOnlyCountedCellsKept)
{
    tccb_test::SectionFixture f;
    ASSERT_TRUE(f.vm);
    OvkZTccbBlock source;
    const int32_t good = f.vm->Alloc();
    const int32_t gone = f.vm->Alloc();
    ASSERT_EQ(f.vm->Free(gone), kOvkOk);  // a cell naming a free block
    ASSERT_EQ(source.SetTile(0, 0, good), kOvkOk);
    ASSERT_EQ(source.SetTile(1, 0, gone), kOvkOk);
    ASSERT_EQ(source.SetTile(2, 0, good), kOvkOk);
    OvkZTccbBlock copy;
    EXPECT_EQ(copy.CopyFrom(f.vm, source), kOvkErrVmBadBlock);
    EXPECT_EQ(copy.GetTile(0, 0), good);
    EXPECT_EQ(copy.GetTile(1, 0), -1);
    EXPECT_EQ(copy.GetTile(2, 0), -1);
    // SetTile takes no reference: `good` sits in two source cells, yet its count is 2, one from
    // Alloc and one from the copied cell (0, 0). Cell (2, 0) comes after the failure and must stay
    // empty, or releasing the copy would give back a reference it never took.
    EXPECT_EQ(f.vm->GetRefCount(good), 2);  // one reference, one counted cell
}

}  // namespace ovkz_tccb_block_test
}  // namespace
