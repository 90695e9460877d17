/*
 * Maps tile coordinates to 32-bit block indices through a sparse table: one contiguous span of row
 * records, each with its own contiguous span of cells. SetTile widens either span just far enough
 * to reach a new tile, and GetTile answers kEmpty outside them. CopyFrom and CopyRange both go
 * through CopySpan, which clips a source table and takes one reference per copied block from the
 * OvkZMemVirtual. The other methods handle plain indices, so replacing a tile or calling Clear
 * gives no block reference back; whoever owns the references has to do that first.
 */
#include "OvkZTccb.h"

#include <algorithm>
#include <stdlib.h>

#include "OvkZMemVirtual.h"

// The table is two levels of plain C arrays, each reallocated to exactly the
// size it needs: pictures grow tile row by tile row, and a sparse table of
// a few hundred rows costs less than any spare capacity would.

namespace {
namespace ovkz_tccb_block {

// Arrays are counted in 32-bit elements; anything larger is refused rather
// than wrapped.
template <class T> T* NewArray(int64_t count)
{
    // Callers see a refused count as a null pointer, just like a failed malloc. The division keeps
    // the byte size from wrapping: with a 32-bit size_t and 4-byte cells, the largest count
    // accepted is 1073741823.
    if (count <= 0 || count > INT32_MAX || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(T))
        return nullptr;
    // The memory comes back uninitialised, so callers fill it before use, and it must be released
    // with free.
    return static_cast<T*>(malloc(static_cast<size_t>(count) * sizeof(T)));
}

int32_t* NewCells(int64_t count)
{
    int32_t* cells = NewArray<int32_t>(count);
    if (cells)
        std::fill(cells, cells + count, static_cast<int32_t>(OvkZTccbBlock::kEmpty));
    return cells;
}

void SetEmptyRows(OvkZTccbBlockRow* rows, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        rows[i] = OvkZTccbBlockRow{0, 0, nullptr};
}

// Stores block at column in one row record, growing its cell array.
OvkZResult SetCell(OvkZTccbBlockRow* r, int32_t column, int32_t block)
{
    // An empty row has no meaningful first column, so the span starts at whichever column is
    // stored first.
    if (r->cellCount <= 0 || !r->cells) {
        int32_t* cells = NewCells(1);
        if (!cells)
            return kOvkErrNoMemory;
        free(r->cells);
        cells[0] = block;
        r->cells = cells;
        r->firstColumn = column;
        r->cellCount = 1;
        return kOvkOk;
    }
    const int64_t first = r->firstColumn;
    const int64_t last = first + r->cellCount - 1;
    if (column < first) {
        // With cells for columns 5 to 7 and a new column 2, count is 3 + 5 - 2 = 6. The old cells
        // move to index 3, and indices 1 and 2 stay kEmpty.
        const int64_t count = r->cellCount + first - column;
        int32_t* cells = NewCells(count);
        if (!cells)
            return kOvkErrNoMemory;
        std::copy(r->cells, r->cells + r->cellCount, cells + (first - column));
        cells[0] = block;
        free(r->cells);
        r->cells = cells;
        r->firstColumn = column;
        r->cellCount = static_cast<int32_t>(count);
    } else if (column > last) {
        const int64_t count = column - first + 1;
        int32_t* cells = NewCells(count);
        if (!cells)
            return kOvkErrNoMemory;
        std::copy(r->cells, r->cells + r->cellCount, cells);
        cells[count - 1] = block;
        free(r->cells);
        r->cells = cells;
        r->cellCount = static_cast<int32_t>(count);
    } else {
        r->cells[column - first] = block;
    }
    return kOvkOk;
}

}  // namespace ovkz_tccb_block
}  // namespace

int32_t OvkZTccbBlock::GetTile(int32_t column, int32_t row) const
{
    // The subtraction is done in 64 bits because row 2147483647 with a first row of -1 would
    // overflow 32.
    const int64_t ri = static_cast<int64_t>(row) - m_firstRow;
    if (ri < 0 || ri >= m_rowCount)
        return kEmpty;
    const OvkZTccbBlockRow& r = m_rows[ri];
    const int64_t ci = static_cast<int64_t>(column) - r.firstColumn;
    // An empty row has a cellCount of 0, so every column returns here and its null cell pointer is
    // not read.
    if (ci < 0 || ci >= r.cellCount)
        return kEmpty;
    return r.cells[ci];
}

OvkZResult OvkZTccbBlock::SetTile(int32_t column, int32_t row, int32_t block)
{
    using namespace ovkz_tccb_block;
    if (m_rowCount <= 0 || !m_rows) {
        OvkZTccbBlockRow* rows = NewArray<OvkZTccbBlockRow>(1);
        if (!rows)
            return kOvkErrNoMemory;
        SetEmptyRows(rows, 1);
        if (SetCell(&rows[0], column, block) != kOvkOk) {
            free(rows);
            return kOvkErrNoMemory;
        }
        free(m_rows);
        m_rows = rows;
        m_firstRow = row;
        m_rowCount = 1;
        return kOvkOk;
    }
    const int64_t first = m_firstRow;
    const int64_t last = first + m_rowCount - 1;
    // The row may be a gap record without cells, which SetCell then starts.
    if (row >= first && row <= last)
        return SetCell(&m_rows[row - first], column, block);

    // The new row record is filled first, so that a failure leaves the
    // table as it was.
    OvkZTccbBlockRow added{0, 0, nullptr};
    if (SetCell(&added, column, block) != kOvkOk)
        return kOvkErrNoMemory;
    // With rows 4 to 6 present, adding row 1 gives 3 + 4 - 1 = 6 records, and adding row 9 gives 9
    // - 4 + 1 = 6. Those in between remain empty.
    const int64_t count = row < first ? m_rowCount + first - row : row - first + 1;
    OvkZTccbBlockRow* rows = NewArray<OvkZTccbBlockRow>(count);
    if (!rows) {
        free(added.cells);
        return kOvkErrNoMemory;
    }
    SetEmptyRows(rows, count);
    if (row < first) {
        // The old records keep their tile rows: they move to the end.
        std::copy(m_rows, m_rows + m_rowCount, rows + (first - row));
        rows[0] = added;
        m_firstRow = row;
    } else {
        std::copy(m_rows, m_rows + m_rowCount, rows);
        rows[count - 1] = added;
    }
    // Only the old record array goes; the cell arrays now belong to the copied records.
    free(m_rows);
    m_rows = rows;
    m_rowCount = static_cast<int32_t>(count);
    return kOvkOk;
}

OvkZResult OvkZTccbBlock::CopyFrom(OvkZMemVirtual* vm, const OvkZTccbBlock& source)
{
    return CopySpan(vm, source, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
}

OvkZResult OvkZTccbBlock::CopyRange(OvkZMemVirtual* vm, const OvkZTccbBlock& source, const OvkZRect& tiles)
{
    // The right and bottom edges are exclusive: left 2 and right 5 copy columns 2 to 4. Widening
    // comes before the subtraction so that INT32_MIN - 1 can't overflow.
    return CopySpan(vm, source, tiles.left, tiles.top, static_cast<int64_t>(tiles.right) - 1,
                    static_cast<int64_t>(tiles.bottom) - 1);
}

OvkZResult OvkZTccbBlock::CopySpan(OvkZMemVirtual* vm, const OvkZTccbBlock& source, int64_t left, int64_t top,
                                   int64_t lastColumn, int64_t lastRow)
{
    using namespace ovkz_tccb_block;
    OVK_ASSERT(m_rowCount == 0);
    if (source.m_rowCount <= 0)
        return kOvkOk;
    const int64_t firstRow = std::max<int64_t>(source.m_firstRow, top);
    lastRow = std::min<int64_t>(static_cast<int64_t>(source.m_firstRow) + source.m_rowCount - 1, lastRow);
    if (firstRow > lastRow)
        return kOvkOk;
    const int64_t count = lastRow - firstRow + 1;
    OvkZTccbBlockRow* rows = NewArray<OvkZTccbBlockRow>(count);
    if (!rows)
        return kOvkErrNoMemory;
    SetEmptyRows(rows, count);
    Clear();
    // The rows are attached before they are filled. If a later step fails, the references taken so
    // far can still be found in this table, and the owner must release them.
    m_rows = rows;
    m_rowCount = static_cast<int32_t>(count);
    m_firstRow = static_cast<int32_t>(firstRow);

    for (int64_t i = 0; i < count; ++i) {
        // If the source starts at row 3 and the copy at row 5, i = 0 reads source record 2.
        const OvkZTccbBlockRow& from = source.m_rows[firstRow + i - source.m_firstRow];
        if (from.cellCount <= 0 || !from.cells)
            continue;
        const int64_t first = std::max<int64_t>(from.firstColumn, left);
        const int64_t last = std::min<int64_t>(static_cast<int64_t>(from.firstColumn) + from.cellCount - 1, lastColumn);
        if (first > last)
            continue;  // an empty row
        const int64_t n = last - first + 1;
        int32_t* cells = NewCells(n);
        if (!cells)
            return kOvkErrNoMemory;
        OvkZTccbBlockRow& to = rows[i];
        to.cells = cells;
        to.cellCount = static_cast<int32_t>(n);
        to.firstColumn = static_cast<int32_t>(first);
        // A cell gets its index only once it holds its own reference, so
        // that a failure leaves nothing the owner would release twice.
        for (int64_t k = 0; k < n; ++k) {
            const int32_t b = from.cells[first + k - from.firstColumn];
            if (b < 0)
                continue;
            const int32_t d = vm ? vm->DupBlock(b) : kOvkErrVmBadBlock;
            if (d < 0)
                return static_cast<OvkZResult>(d);
            cells[k] = b;
        }
    }
    return kOvkOk;
}

void OvkZTccbBlock::Clear()
{
    for (int32_t i = 0; i < m_rowCount; ++i)
        free(m_rows[i].cells);
    free(m_rows);
    m_rows = nullptr;
    m_rowCount = 0;
    m_firstRow = 0;
}

int32_t OvkZTccbBlock::CountTiles() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < m_rowCount; ++i)
        for (int32_t k = 0; k < m_rows[i].cellCount; ++k)
            n += m_rows[i].cells[k] >= 0;
    return n;
}
