// Oriented line scanning over the tiles of a buffer. A line runs along a row
// or a column in either direction; it crosses a first tile (first segment),
// middle tiles (full segments) and a last tile (last segment). The tiles of
// the current line stay locked while following lines start in the same tile,
// which is the case until the lines cross a tile boundary across their
// direction.
#include "OvkTccbScanAccess.h"

#include "OvkZMemVirtual.h"
#include "OvkZTccb.h"
#include "OvkZTccbLocal.h"
#include "OvkZTccbSequential.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkt_ccb_scan_access {

using OvkZTccbLocal::FloorDiv;
using OvkZTccbLocal::IsEmpty;

// With a quotient rounded down, the rest stays in 0..b-1 for negative coordinates too: Mod(-1, 32)
// is -1 - (-1) * 32 = 31, where % would give -1.
inline int32_t Mod(int32_t a, int32_t b)
{
    return a - FloorDiv(a, b) * b;
}

// One way of walking a rectangle: the corner of the first pixel, the step along a line and the
// advance to the next line. Orientation 6 starts at the top right, runs down and moves left, so a
// rectangle 100 wide and 50 high gives 100 lines of 50 pixels.
struct Geometry {
    int startCorner;  // 0 (l, t), 1 (r-1, t), 2 (r-1, b-1), 3 (l, b-1)
    int stepX, stepY;
    bool horizontal;  // line length r - l, else b - t
    int advanceX, advanceY;
};

// Indexed by orientation - 1.
const Geometry kGeometry[8] = {
    {0, 1, 0, true, 0, 1},  {1, -1, 0, true, 0, 1},  {2, -1, 0, true, 0, -1},  {3, 1, 0, true, 0, -1},
    {0, 0, 1, false, 1, 0}, {1, 0, 1, false, -1, 0}, {2, 0, -1, false, -1, 0}, {3, 0, -1, false, 1, 0},
};

inline bool IsOrientation(int o)
{
    return o >= 1 && o <= 8;
}

}  // namespace ovkt_ccb_scan_access
}  // namespace

// Forgets the slots without unlocking their tiles, so Flush calls ReleaseSlots first.
void OvkTccbScanAccess::Clear()
{
    m_slots.SetSize(0, 1);
    delete[] m_rowLocks;
    m_rowLocks = nullptr;
    m_pinLine = m_pinnedLines = 0;
    m_buffer = nullptr;
    m_x = m_y = 0;
    m_tileWidth = m_tileHeight = 0;
    m_length = 0;
    m_tileCount = 0;
    m_stepX = m_stepY = 0;
    m_pixelSize = 0;
    m_byteStep = 0;
    m_firstSegment = m_fullSegment = m_lastSegment = 0;
    m_advanceX = m_advanceY = 0;
    m_write = false;
    m_wroteAny = false;
    m_written = OvkZRect();
    m_innerTiles = OvkZRect();
    m_firstOffset = m_entryOffset = 0;
}

OvkZResult OvkTccbScanAccess::Open(OvkZTccb* buffer, int orientation, bool write, const OvkZRect* rect)
{
    using namespace ovkt_ccb_scan_access;
    if (buffer == nullptr || !IsOrientation(orientation))
        return kOvkFailed;
    const OvkZRect r = rect ? *rect : buffer->GetRect();
    if (IsEmpty(r))
        return kOvkFailed;
    const Geometry& g = kGeometry[orientation - 1];
    const int32_t x = g.startCorner == 0 || g.startCorner == 3 ? r.left : r.right - 1;
    const int32_t y = g.startCorner <= 1 ? r.top : r.bottom - 1;
    const OvkZResult status = Start(buffer, x, y, g.horizontal ? r.right - r.left : r.bottom - r.top, orientation,
                                    write);
    // Set after Start, because the Flush of an earlier scan in there empties it. Pin uses it to
    // skip the old content of tiles that the scan covers entirely.
    if (status == kOvkOk)
        m_innerTiles = buffer->GetInnerTileRect(r);
    return status;
}

OvkZResult OvkTccbScanAccess::Start(OvkZTccb* buffer, int32_t x0, int32_t y0, int32_t n, int orientation, bool write)
{
    using namespace ovkt_ccb_scan_access;
    // An earlier scan is finished while the fields still describe it, even if the new arguments
    // are then refused.
    if (m_buffer != nullptr)
        (void)Flush();
    if (buffer == nullptr || n < 1)
        return kOvkFailed;
    if (!IsOrientation(orientation)) {
        (void)Flush();
        return kOvkFailed;
    }
    const Geometry& g = kGeometry[orientation - 1];
    m_buffer = buffer;
    m_write = write;
    m_tileWidth = buffer->GetTileWidth();
    m_tileHeight = buffer->GetTileHeight();
    m_pixelSize = buffer->GetPixelSize();
    m_x = x0;
    m_y = y0;
    m_length = n;
    m_wroteAny = false;
    m_written = OvkZRect();
    m_stepX = g.stepX;
    m_stepY = g.stepY;
    m_advanceX = g.advanceX;
    m_advanceY = g.advanceY;
    // Distance in bytes between neighbouring pixels of the line within a tile. With 4-byte pixels
    // and tiles 32 wide it is 4 to the right, -4 to the left, 128 down and -128 up.
    m_byteStep = m_pixelSize * (m_stepX + m_tileWidth * m_stepY);

    const bool horizontal = m_stepX != 0;
    const int32_t size = horizontal ? m_tileWidth : m_tileHeight;
    const int32_t start = horizontal ? x0 : y0;
    const bool forward = (horizontal ? m_stepX : m_stepY) > 0;
    const int32_t last = forward ? start + (n - 1) : start - (n - 1);
    // Example with tiles of 32, forward from 10 for 100 pixels: last is 109, the tiles are 0 to 3,
    // so 4, and the segments are 22, 32, 32 and 109 - 96 + 1 = 14. Backward from 109 the same
    // pixels give 14, 32, 32 and 22.
    m_tileCount = forward ? FloorDiv(last, size) - FloorDiv(start, size) + 1
                          : FloorDiv(start, size) - FloorDiv(last, size) + 1;
    m_firstSegment = forward ? size - Mod(start, size) : Mod(start, size) + 1;
    if (n >= m_firstSegment) {
        m_fullSegment = size;
        m_lastSegment = forward ? Mod(last, size) + 1 : size - Mod(last, size);
    } else {
        m_firstSegment = n;
        m_fullSegment = 0;
        m_lastSegment = 0;
    }
    return kOvkOk;
}

// Unlocks the slots in reverse order of pinning and stores changed blocks in the buffer's cells.
// Each released slot is reset, so a second call passes over it.
OvkZResult OvkTccbScanAccess::ReleaseSlots(int32_t count)
{
    OvkZMemVirtual* vm = m_buffer ? m_buffer->GetVirtualMemory() : nullptr;
    OvkZResult status = kOvkOk;
    for (int32_t i = count - 1; i >= 0; --i) {
        OvkTccbScanSlot& s = m_slots[i];
        if (s.address == nullptr)
            continue;
        if (s.block < 0 || vm == nullptr) {
            status = kOvkErrTccbNoTile;
        } else if (s.write) {
            // This frame came uncleared: rows that no line has reached are zeroed before the tile
            // is unlocked as modified.
            if (s.uncleared)
                ClearUnwritten(s.address);
            // A copy, because UnlockWrite may answer another block number through the pointer and
            // s.block is needed for the comparison.
            int32_t block = s.block;
            if (vm->UnlockWrite(&block, s.address, true) != kOvkOk) {
                (void)vm->UnlockWrite(&block, s.address, false);
            } else if (block != s.block || m_buffer->GetTile(s.column, s.row) != block) {
                // Copy on write, or a cell that was empty and now holds its
                // own copy of the fill tile.
                if (m_buffer->SetTile(s.column, s.row, block) != kOvkOk)
                    (void)vm->Free(block);
            }
        } else {
            (void)vm->UnlockRead(s.block);
        }
        s = OvkTccbScanSlot();
    }
    return status;
}

OvkZResult OvkTccbScanAccess::Pin()
{
    using namespace ovkt_ccb_scan_access;
    if (m_buffer == nullptr || m_tileCount < 1)
        return kOvkFailed;
    OvkZMemVirtual* vm = m_buffer->GetVirtualMemory();
    if (vm == nullptr)
        return kOvkErrTccbLock;
    const int32_t col = FloorDiv(m_x, m_tileWidth), row = FloorDiv(m_y, m_tileHeight);
    const int32_t ox = m_x - col * m_tileWidth, oy = m_y - row * m_tileHeight;
    // Both offsets are renewed for every line, also when the tiles stay locked. With 32 by 32
    // tiles, 4-byte pixels and a line from (70, 5), ox is 6 and oy 5, so the first offset is 4 *
    // (6 + 160) = 664. Later tiles are entered at 640 going right and at 4 * (160 + 31) = 764
    // going left.
    m_firstOffset = m_pixelSize * (ox + oy * m_tileWidth);
    if (m_stepX > 0)
        m_entryOffset = m_pixelSize * (oy * m_tileWidth);
    else if (m_stepX < 0)
        m_entryOffset = m_pixelSize * (oy * m_tileWidth + m_tileWidth - 1);
    else if (m_stepY > 0)
        m_entryOffset = m_pixelSize * ox;
    else
        m_entryOffset = m_pixelSize * (ox + (m_tileHeight - 1) * m_tileWidth);

    // Comparing the first slot is enough: the lines of a scan share direction and length, so the
    // same first tile means the same tiles throughout.
    if (m_slots.GetData() != nullptr && m_slots[0].address != nullptr && m_slots[0].column == col &&
        m_slots[0].row == row)
        return kOvkOk;
    if (m_slots.GetData() != nullptr)
        (void)ReleaseSlots(m_slots.GetCount());
    else if (m_slots.SetSize(m_tileCount, 1) == nullptr)
        return kOvkErrNoMemory;
    m_pinLine = m_stepY == 0 ? oy : ox;
    m_pinnedLines = 0;
    // Lines along rows try to lock the whole row of tiles in one call; when that fails, the loop
    // below pins them singly.
    if (m_write && m_stepY == 0 && PinRowWrite(col, row) == kOvkOk)
        return kOvkOk;

    for (int32_t i = 0; i < m_tileCount; ++i) {
        OvkTccbScanSlot& s = m_slots[i];
        s.column = col + i * m_stepX;
        s.row = row + i * m_stepY;
        OvkZResult failure = kOvkOk;
        if (!m_write) {
            s.block = m_buffer->GetTileOrFill(s.column, s.row);
            s.address = vm->LockRead(s.block);
            if (s.address == nullptr)
                failure = kOvkErrTccbLock;
        } else {
            int32_t block = m_buffer->GetTile(s.column, s.row);
            const bool wasEmpty = block < 0;
            if (wasEmpty) {
                // An empty cell has no block to write to, so the writer takes a further reference
                // to the fill tile; ReleaseSlots puts the resulting block into the cell.
                block = vm->DupBlock(m_buffer->GetFillTile());
                if (block < 0)
                    failure = static_cast<OvkZResult>(block);
            }
            if (failure == kOvkOk) {
                // A tile wholly inside the scanned rectangle is overwritten
                // by the scan: its old content need not be read.
                const bool inner = s.column >= m_innerTiles.left && s.column < m_innerTiles.right &&
                                   s.row >= m_innerTiles.top && s.row < m_innerTiles.bottom;
                s.block = block;
                s.write = 1;
                s.address = vm->LockWrite(block, inner);
                if (s.address == nullptr) {
                    if (wasEmpty)
                        (void)vm->Free(block);
                    failure = kOvkErrTccbLock;
                }
            }
        }
        if (failure != kOvkOk) {
            s = OvkTccbScanSlot();
            // Written tiles pinned so far hold nothing new yet: unlock them
            // unmodified, in reverse order.
            for (int32_t k = i - 1; k >= 0; --k) {
                OvkTccbScanSlot& p = m_slots[k];
                if (p.write) {
                    int32_t b = p.block;
                    (void)vm->UnlockWrite(&b, p.address, false);
                    if (m_buffer->GetTile(p.column, p.row) != p.block)
                        (void)vm->Free(p.block);  // the extra reference to the fill tile
                } else {
                    (void)vm->UnlockRead(p.block);
                }
                p = OvkTccbScanSlot();
            }
            m_slots.SetSize(0, 1);
            // With a tile count of 0, Pin refuses until Start sets up a new scan. m_buffer and
            // m_written stay, so Flush still reports the lines written before.
            m_tileCount = 0;
            return failure;
        }
    }
    return kOvkOk;
}

// Pins one row of tiles through LockTileRowWrite and fills the slots from its answers. The lock
// array is allocated once and lives until Clear.
OvkZResult OvkTccbScanAccess::PinRowWrite(int32_t col, int32_t row)
{
    if (m_rowLocks == nullptr)
        m_rowLocks = new (std::nothrow) OvkZTccbTileWrite[m_tileCount];
    if (m_rowLocks == nullptr)
        return kOvkErrNoMemory;
    // The tiles wholly inside the opened rectangle are overwritten by the
    // lines (each line spans the rectangle's width): their new blocks come
    // uncleared. Every other tile comes as the tile-by-tile path gives it.
    const int32_t first = m_stepX > 0 ? col : col - (m_tileCount - 1);
    const OvkZRect inner = m_innerTiles.right > m_innerTiles.left && m_innerTiles.bottom > m_innerTiles.top
                               ? m_buffer->TileRectToPixels(m_innerTiles)
                               : OvkZRect();
    const OvkZResult status = m_buffer->LockTileRowWrite(first, row, m_tileCount, inner, m_rowLocks, true);
    if (status != kOvkOk)
        return status;
    for (int32_t i = 0; i < m_tileCount; ++i) {
        // The locks lie from left to right, the slots in line order: for a leftward line over 4
        // tiles, slot 0 takes lock 3.
        const OvkZTccbTileWrite& lock = m_rowLocks[m_stepX > 0 ? i : m_tileCount - 1 - i];
        OvkTccbScanSlot& s = m_slots[i];
        s.column = lock.column;
        s.row = row;
        s.block = lock.block;
        s.address = lock.frame;
        s.write = 1;
        s.uncleared = lock.wasEmpty && s.column >= m_innerTiles.left && s.column < m_innerTiles.right &&
                      row >= m_innerTiles.top && row < m_innerTiles.bottom;
    }
    return kOvkOk;
}

// Zeroes the rows of an uncleared tile that no line has reached. Pinned at row 31 and advancing
// up, 10 lines fill rows 31 to 22 (since is 0 to 9) and rows 21 to 0 are cleared.
void OvkTccbScanAccess::ClearUnwritten(uint8_t* frame) const
{
    // The lines written since the pin run from m_pinLine in the direction
    // of the advance; a row writer's lines are the tile's rows.
    const int32_t forward = m_advanceY > 0 ? 1 : -1;
    const size_t rowBytes = static_cast<size_t>(m_tileWidth) * m_pixelSize;
    for (int32_t y = 0; y < m_tileHeight; ++y) {
        const int32_t since = (y - m_pinLine) * forward;
        if (since < 0 || since >= m_pinnedLines)
            memset(frame + static_cast<size_t>(y) * rowBytes, 0, rowBytes);
    }
}

// Copies one line between the packed buffer and the pinned tiles. The lambdas move packed onward,
// so the segments must be handled in line order.
void OvkTccbScanAccess::MoveLine(uint8_t* packed, bool toTiles)
{
    const size_t ps = static_cast<size_t>(m_pixelSize);
    auto movePixel = [&](uint8_t* tilePixel) {
        if (toTiles)
            memcpy(tilePixel, packed, ps);
        else
            memcpy(packed, tilePixel, ps);
        packed += ps;
    };
    auto moveRun = [&](uint8_t* p, int32_t count) {
        // Equal steps mean that the run lies in memory in line order, as for a line going right,
        // and is copied in one piece. Otherwise p strides by m_byteStep, backward if negative,
        // while packed still moves forward.
        if (m_byteStep == m_pixelSize) {
            // A run is at most one tile row (128 bytes for 4-byte pixels):
            // the accessor's tile-row copy, not a runtime call per run.
            const size_t bytes = ps * static_cast<size_t>(count);
            if (toTiles)
                OvkZTccbSequential::CopyTileRow(p, packed, bytes);
            else
                OvkZTccbSequential::CopyTileRow(packed, p, bytes);
            packed += bytes;
            return;
        }
        for (int32_t k = 0; k < count; ++k, p += m_byteStep)
            movePixel(p);
    };

    moveRun(m_slots[0].address + m_firstOffset, m_firstSegment);
    for (int32_t i = 1; i < m_tileCount - 1; ++i)
        moveRun(m_slots[i].address + m_entryOffset, m_fullSegment);
    // The count is tested because m_lastSegment can be set for a single tile too: 22 pixels from
    // 10 in a tile of 32 end at 31, which gives a last segment of 32 that must not be moved.
    if (m_tileCount > 1)
        moveRun(m_slots[m_tileCount - 1].address + m_entryOffset, m_lastSegment);
}

// Reads the current line into dst, which must hold m_length pixels, and moves to the next. A
// failure leaves the position unchanged. Lines are not counted here, so the caller stops after the
// last one.
OvkZResult OvkTccbScanAccess::ReadLine(void* dst)
{
    if (m_write || dst == nullptr)
        return kOvkFailed;
    const OvkZResult r = Pin();
    if (r != kOvkOk)
        return r;
    MoveLine(static_cast<uint8_t*>(dst), false);
    m_x += m_advanceX;
    m_y += m_advanceY;
    return kOvkOk;
}

OvkZResult OvkTccbScanAccess::WriteLine(const void* src)
{
    if (!m_write || src == nullptr)
        return kOvkFailed;
    const OvkZResult r = Pin();
    if (r != kOvkOk)
        return r;
    MoveLine(static_cast<uint8_t*>(const_cast<void*>(src)), true);
    ++m_pinnedLines;

    const int32_t ex = m_x + (m_length - 1) * m_stepX;
    const int32_t ey = m_y + (m_length - 1) * m_stepY;
    // Covers the line whichever way it runs: 10 pixels leftward from (9, 3) end at ex 0 and give
    // (0, 3, 10, 4), right and bottom exclusive.
    const OvkZRect line(m_x < ex ? m_x : ex, m_y < ey ? m_y : ey, (m_x > ex ? m_x : ex) + 1, (m_y > ey ? m_y : ey) + 1);
    if (!m_wroteAny) {
        m_written = line;
        m_wroteAny = true;
    } else {
        m_written.left = line.left < m_written.left ? line.left : m_written.left;
        m_written.top = line.top < m_written.top ? line.top : m_written.top;
        m_written.right = line.right > m_written.right ? line.right : m_written.right;
        m_written.bottom = line.bottom > m_written.bottom ? line.bottom : m_written.bottom;
    }
    m_x += m_advanceX;
    m_y += m_advanceY;
    return kOvkOk;
}

// Ends the scan: unlocks the tiles, extends the buffer's rectangle once by all lines written, and
// only then lets Clear forget the buffer that both steps need.
OvkZResult OvkTccbScanAccess::Flush()
{
    OvkZResult status = kOvkOk;
    if (m_buffer != nullptr) {
        if (m_slots.GetData() != nullptr)
            status = ReleaseSlots(m_slots.GetCount());
        if (m_write && m_wroteAny)
            m_buffer->ExtendRect(m_written);
    }
    Clear();
    return status;
}

// Orientations 5 to 8 swap width and height and keep the top left corner: (10, 20, 110, 70)
// becomes (10, 20, 60, 120), or (0, 0, 50, 100) with toOrigin.
OvkZRect OvkTccbScanAccess::TransformRect(const OvkZRect& rect, int orientation, bool toOrigin)
{
    OvkZRect r = rect;
    if (toOrigin)
        r = OvkZRect(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    if (orientation >= 5 && orientation <= 8)
        r = OvkZRect(r.left, r.top, r.left + (r.bottom - r.top), r.top + (r.right - r.left));
    return r;
}

// Copies line by line, with the orientation applied on one side and plain rows on the other. For 6
// and 8 the side matters: reading with 6 turns the picture a quarter to the left, writing with 6 a
// quarter to the right. The other orientations give the same result either way.
OvkZResult OvkTccbScanAccess::CopyOriented(OvkZTccb* dst, OvkZTccb* src, int orientation, const OvkZRect* rect,
                                           bool toOrigin, bool readOriented)
{
    if (dst == nullptr || src == nullptr)
        return kOvkFailed;
    // The line buffer is sized by the source: a destination of another
    // pixel size would read or write past it.
    if (dst->GetPixelSize() != src->GetPixelSize())
        return kOvkErrTccbPixelSize;
    const OvkZRect srcRect = rect ? *rect : src->GetRect();
    const OvkZRect dstRect = TransformRect(srcRect, orientation, toOrigin);

    OvkTccbScanAccess reader, writer;
    OvkZResult status = reader.Open(src, readOriented ? orientation : 1, false, &srcRect);
    if (status != kOvkOk)
        return status;
    status = writer.Open(dst, readOriented ? 1 : orientation, true, &dstRect);
    if (status != kOvkOk)
        return status;
    const size_t bytes = static_cast<size_t>(reader.m_pixelSize) * static_cast<size_t>(reader.m_length);
    uint8_t* line = static_cast<uint8_t*>(malloc(bytes));
    if (line == nullptr)
        return kOvkFailed;
    // Counts the rows of the side walked with orientation 1; the other side has equally many
    // lines.
    const int32_t lines = readOriented ? dstRect.bottom - dstRect.top : srcRect.bottom - srcRect.top;
    // Stops at the first failure. Lines copied before it stay in dst, since the writer is flushed
    // in either case.
    for (int32_t i = 0; i < lines && status == kOvkOk; ++i) {
        status = reader.ReadLine(line);
        if (status == kOvkOk)
            status = writer.WriteLine(line);
    }
    free(line);
    (void)reader.Flush();
    (void)writer.Flush();
    return status;
}
