#include "OvkZTccb.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "OvkZMemVirtual.h"
#include "OvkZTccbRaster.h"
#include "OvkZTccbSection.h"

// Pixels live in tiles of 4,096 bytes, each tile one block of the section's
// virtual memory; a tile holds its pixels row by row. Tile columns and rows
// are floor divisions of pixel coordinates, so -1 lies in tile -1. A cell
// that was never written has no block: it reads as the fill tile, and the
// first write to it starts from a new reference to the fill tile, which the
// virtual memory turns into a block of the buffer's own when it is unlocked.
//
// Geometry is worked out in 64 bits: tile edges of coordinates near the ends
// of the 32-bit range lie outside it.

namespace {
namespace ovkz_tccb {

// The process-wide serial counter (read, then advanced, in one step).
uint32_t g_serialCounter = 0;

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int32_t Saturate(int64_t v)
{
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

int64_t Width64(const OvkZRect& r)
{
    return static_cast<int64_t>(r.right) - r.left;
}
int64_t Height64(const OvkZRect& r)
{
    return static_cast<int64_t>(r.bottom) - r.top;
}

// A rectangle of 64-bit edges; tiles near the ends of the 32-bit range have
// edges beyond it.
struct Span {
    int64_t left, top, right, bottom;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

Span Intersect(const Span& a, const OvkZRect& b)
{
    return Span{std::max<int64_t>(a.left, b.left), std::max<int64_t>(a.top, b.top), std::min<int64_t>(a.right, b.right),
                std::min<int64_t>(a.bottom, b.bottom)};
}

// Calls piece(column, row, tile, part) for every tile of the tile rectangle
// that rect meets, with the tile's pixels and the part of rect inside it,
// row by row; the first answer other than 0 ends the walk and is answered.
template <class Piece>
OvkZResult ForEachTilePart(const OvkZRect& tiles, int32_t tw, int32_t th, const OvkZRect& rect, Piece piece)
{
    for (int64_t row = tiles.top; row < tiles.bottom; ++row) {
        for (int64_t column = tiles.left; column < tiles.right; ++column) {
            const Span tile{column * tw, row * th, column * tw + tw, row * th + th};
            const Span part = Intersect(tile, rect);
            if (part.IsEmpty())
                continue;
            const OvkZResult r = piece(column, row, tile, part);
            if (r != kOvkOk)
                return r;
        }
    }
    return kOvkOk;
}

OvkZRect ToRect(int64_t l, int64_t t, int64_t r, int64_t b)
{
    return OvkZRect(Saturate(l), Saturate(t), Saturate(r), Saturate(b));
}

char* CopyName(const char* name)
{
    if (!name || !*name)
        return nullptr;
    const size_t n = strlen(name) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (copy)
        memcpy(copy, name, n);
    return copy;
}

}  // namespace ovkz_tccb
}  // namespace

OvkZTccb::OvkZTccb(OvkZTccbSection* section, int32_t kind, const char* name)
    : m_section(section), m_rect(0, 0, 0, 0), m_serial(NextSerialNumber()), m_kind(kind),
      m_name(ovkz_tccb::CopyName(name))
{ }

OvkZTccb::~OvkZTccb()
{
    if (OvkZMemVirtual* vm = GetVirtualMemory()) {
        // The tiles go back together: their frames are decommitted in runs.
        size_t tiles = 0;
        for (int32_t i = 0; i < m_rowCount; ++i)
            tiles += static_cast<size_t>(m_rows[i].cellCount);
        int32_t* blocks = tiles > 0 && tiles <= INT32_MAX ? static_cast<int32_t*>(malloc(tiles * sizeof(int32_t)))
                                                          : nullptr;
        int32_t count = 0;
        for (int32_t i = 0; i < m_rowCount; ++i) {
            const OvkZTccbBlockRow& row = m_rows[i];
            for (int32_t k = 0; k < row.cellCount; ++k) {
                if (row.cells[k] < 0)
                    continue;
                if (blocks != nullptr)
                    blocks[count++] = row.cells[k];
                else
                    (void)vm->Free(row.cells[k]);
            }
        }
        (void)vm->FreeMany(blocks, count);
        free(blocks);
        if (m_fillTile >= 0)
            (void)vm->Free(m_fillTile);
        m_fillTile = -1;
    }
    free(m_name);
    m_name = nullptr;
    Clear();
}

bool OvkZTccb::Dispose()
{
    // The section unlists and deletes the buffer; a buffer it does not list
    // is left alone. Either way the holder must not delete it again.
    if (m_section)
        (void)m_section->DeleteTccb(this);
    return false;
}

uint32_t OvkZTccb::NextSerialNumber()
{
    using namespace ovkz_tccb;
    return __atomic_fetch_add(&g_serialCounter, 1u, __ATOMIC_RELAXED);
}

bool OvkZTccb::IsPixelSize(int32_t pixelSize)
{
    return TileWidthOf(pixelSize) != 0;
}

int32_t OvkZTccb::TileWidthOf(int32_t pixelSize)
{
    switch (pixelSize) {
    case 1:
        return 64;
    case 2:
        return 64;
    case 4:
        return 32;
    case 8:
        return 32;
    case 16:
        return 16;
    default:
        return 0;
    }
}

OvkZMemVirtual* OvkZTccb::GetVirtualMemory() const
{
    return m_section ? m_section->GetVirtualMemory() : nullptr;
}

OvkZResult OvkZTccb::Init(int32_t pixelSize, const void* pattern, int32_t patternLength)
{
    OVK_ASSERT(m_fillTile < 0);
    SetRectEmpty();
    const int32_t tileWidth = TileWidthOf(pixelSize);
    if (tileWidth == 0)
        return kOvkErrTccbPixelSize;
    m_pixelSize = pixelSize;
    m_tileWidth = tileWidth;
    m_tileHeight = kTileBytes / tileWidth / pixelSize;

    OvkZMemVirtual* vm = GetVirtualMemory();
    if (!vm)
        return kOvkErrVmNoBlock;
    int32_t block = vm->Alloc();
    if (block < 0)
        return static_cast<OvkZResult>(block);
    uint8_t* frame = vm->LockWrite(block, true);
    if (!frame) {
        (void)vm->Free(block);
        return kOvkErrTccbLock;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(pattern);
    if (bytes && patternLength > 0) {
        // The pattern once, then the filled part copied after itself: the
        // same bytes as the pattern repeated byte by byte.
        const int first = patternLength < kTileBytes ? patternLength : kTileBytes;
        memcpy(frame, bytes, static_cast<size_t>(first));
        for (int filled = first; filled < kTileBytes;) {
            const int n = filled < kTileBytes - filled ? filled : kTileBytes - filled;
            memcpy(frame + filled, frame, static_cast<size_t>(n));
            filled += n;
        }
    } else {
        memset(frame, 0, kTileBytes);
    }
    const OvkZResult r = vm->UnlockWrite(&block, frame, true);
    m_fillTile = block;  // the destructor releases it also after a failed unlock
    return r;
}

OvkZResult OvkZTccb::InitCopyRect(OvkZTccb* source, const OvkZRect& rect, bool clear)
{
    OvkZMemVirtual* vm = GetVirtualMemory();
    // Block indexes only mean something inside one virtual memory.
    if (!source || source == this || !vm || source->GetVirtualMemory() != vm)
        return kOvkErrBadArgument;
    OVK_ASSERT(m_fillTile < 0 && m_rowCount == 0);
    m_pixelSize = source->m_pixelSize;
    m_tileWidth = source->m_tileWidth;
    m_tileHeight = source->m_tileHeight;

    const OvkZRect& s = source->m_rect;
    const OvkZRect common(std::max(rect.left, s.left), std::max(rect.top, s.top), std::min(rect.right, s.right),
                          std::min(rect.bottom, s.bottom));
    const bool empty = ovkz_tccb::Width64(common) < 1 || ovkz_tccb::Height64(common) < 1;
    m_rect = empty ? OvkZRect(0, 0, 0, 0) : common;

    if (source->m_fillTile >= 0) {
        const int32_t d = vm->DupBlock(source->m_fillTile);
        if (d < 0)
            return static_cast<OvkZResult>(d);
        m_fillTile = d;
    }
    if (empty || m_tileWidth <= 0) {
        SetRectEmpty();
        return kOvkOk;
    }
    // The tiles of rect itself, not of the intersection: the border tiles
    // may hold source pixels outside rect, which the clear step deals with.
    const OvkZRect tiles = GetTileRect(rect);
    const OvkZResult r = CopyRange(vm, *source, tiles);
    if (r != kOvkOk || !clear)
        return r;
    return ClearOutside(rect, tiles);
}

OvkZResult OvkZTccb::ClearOutside(const OvkZRect& rect, const OvkZRect& tiles)
{
    OvkZMemVirtual* vm = GetVirtualMemory();
    const uint8_t* fill = m_fillTile >= 0 ? vm->LockRead(m_fillTile) : nullptr;
    if (!fill)
        return kOvkFailed;
    const int32_t tw = m_tileWidth, th = m_tileHeight;
    const int64_t top = static_cast<int64_t>(rect.top) - static_cast<int64_t>(tiles.top) * th;
    const int64_t bottom = static_cast<int64_t>(tiles.bottom) * th - rect.bottom;
    const int64_t left = static_cast<int64_t>(rect.left) - static_cast<int64_t>(tiles.left) * tw;
    const int64_t right = static_cast<int64_t>(tiles.right) * tw - rect.right;

    // Cells outside the copied range do not exist; an empty cell reads as
    // the fill already, so only the cells of the table are visited.
    OvkZResult r = kOvkOk;
    auto stripOfRow = [&](int32_t tileRow, int32_t y0, int32_t y1) {
        const int64_t i = static_cast<int64_t>(tileRow) - m_firstRow;
        if (i < 0 || i >= m_rowCount)
            return;
        const OvkZTccbBlockRow& row = m_rows[i];
        for (int32_t k = 0; k < row.cellCount && r == kOvkOk; ++k)
            r = ClearRegion(row.firstColumn + k, tileRow, fill, 0, y0, tw, y1);
    };
    auto stripOfColumn = [&](int32_t tileColumn, int32_t x0, int32_t x1) {
        for (int32_t i = 0; i < m_rowCount && r == kOvkOk; ++i)
            r = ClearRegion(tileColumn, m_firstRow + i, fill, x0, 0, x1, th);
    };
    if (top > 0)
        stripOfRow(tiles.top, 0, static_cast<int32_t>(top));
    if (bottom > 0 && r == kOvkOk)
        stripOfRow(tiles.bottom - 1, th - static_cast<int32_t>(bottom), th);
    if (left > 0 && r == kOvkOk)
        stripOfColumn(tiles.left, 0, static_cast<int32_t>(left));
    if (right > 0 && r == kOvkOk)
        stripOfColumn(tiles.right - 1, tw - static_cast<int32_t>(right), tw);
    (void)vm->UnlockRead(m_fillTile);
    return r;
}

OvkZResult OvkZTccb::ClearRegion(int32_t column, int32_t row, const uint8_t* fill, int32_t x0, int32_t y0, int32_t x1,
                                 int32_t y1)
{
    int32_t block = GetTile(column, row);
    if (block < 0)
        return kOvkOk;
    OvkZMemVirtual* vm = GetVirtualMemory();
    uint8_t* frame = vm->LockWrite(block, false);
    if (!frame)
        return kOvkErrTccbLock;
    // Compared before copied: a border whose outside part already equals
    // the fill keeps its block shared and clean.
    bool modified = false;
    const size_t rowBytes = static_cast<size_t>(x1 - x0) * m_pixelSize;
    for (int32_t y = y0; y < y1; ++y) {
        const size_t at = (static_cast<size_t>(y) * m_tileWidth + x0) * m_pixelSize;
        if (!modified && memcmp(frame + at, fill + at, rowBytes) != 0)
            modified = true;
        if (modified)
            memcpy(frame + at, fill + at, rowBytes);
    }
    const int32_t old = block;
    const OvkZResult r = vm->UnlockWrite(&block, frame, modified);
    if (r != kOvkOk) {
        (void)vm->UnlockWrite(&block, frame, false);
        return r;
    }
    if (block != old) {
        // The cell exists, so storing into it cannot fail.
        const OvkZResult stored = SetTile(column, row, block);
        OVK_ASSERT(stored == kOvkOk);
        (void)stored;
    }
    return kOvkOk;
}

int32_t OvkZTccb::GetTileOrFill(int32_t column, int32_t row) const
{
    const int32_t block = GetTile(column, row);
    return block >= 0 ? block : m_fillTile;
}

OvkZResult OvkZTccb::GetPixel(int32_t x, int32_t y, void* destination)
{
    using namespace ovkz_tccb;
    OvkZMemVirtual* vm = GetVirtualMemory();
    if (!vm || m_tileWidth <= 0 || !destination)
        return kOvkErrTccbLock;
    const int64_t column = FloorDiv(x, m_tileWidth);
    const int64_t row = FloorDiv(y, m_tileHeight);
    const int32_t block = GetTileOrFill(static_cast<int32_t>(column), static_cast<int32_t>(row));
    const uint8_t* frame = vm->LockRead(block);
    if (!frame)
        return kOvkErrTccbLock;
    const int64_t at = ((y - row * m_tileHeight) * m_tileWidth + (x - column * m_tileWidth)) * m_pixelSize;
    memcpy(destination, frame + at, static_cast<size_t>(m_pixelSize));
    return vm->UnlockRead(block);
}

OvkZResult OvkZTccb::ReadRect(const OvkZRect& bufferRect, const OvkZRect& callerRect, void* pixels,
                              const OvkZArraySize& arraySize)
{
    using namespace ovkz_tccb;
    if (Width64(bufferRect) != Width64(callerRect) || Height64(bufferRect) != Height64(callerRect))
        return kOvkErrTccbRectSize;
    if (m_pixelSize != 4 && m_pixelSize != 8)
        return kOvkErrTccbPixelSize;
    if (Width64(bufferRect) < 1 || Height64(bufferRect) < 1)
        return kOvkOk;
    OvkZMemVirtual* vm = GetVirtualMemory();
    if (!vm)
        return kOvkErrTccbLock;
    const int32_t tw = m_tileWidth, th = m_tileHeight;
    const int64_t dx = static_cast<int64_t>(callerRect.left) - bufferRect.left;
    const int64_t dy = static_cast<int64_t>(callerRect.top) - bufferRect.top;
    const auto readPart = [&](int64_t column, int64_t row, const Span& tile, const Span& p) -> OvkZResult {
        const int32_t block = GetTileOrFill(static_cast<int32_t>(column), static_cast<int32_t>(row));
        const uint8_t* frame = vm->LockRead(block);
        if (!frame)
            return kOvkErrTccbLock;
        const OvkZRect inTile = ToRect(p.left - tile.left, p.top - tile.top, p.right - tile.left, p.bottom - tile.top);
        const int32_t toX = Saturate(p.left + dx), toY = Saturate(p.top + dy);
        if (m_pixelSize == 4)
            OvkZTccbRaster::CopyArrayRect32(frame, tw, th, inTile, pixels, arraySize.width, arraySize.height, toX, toY);
        else
            OvkZTccbRaster::CopyArrayRect64(frame, tw, th, inTile, pixels, arraySize.width, arraySize.height, toX, toY);
        (void)vm->UnlockRead(block);
        return kOvkOk;
    };
    return ForEachTilePart(GetTileRect(bufferRect), tw, th, bufferRect, readPart);
}

// Pixels move in the buffer's own pixel size: the tile is tile width x tile
// height pixels of that size, so no copy can leave its 4,096 bytes.
OvkZResult OvkZTccb::WriteRect(const OvkZRect& bufferRect, const OvkZRect& callerRect, const void* pixels,
                               const OvkZArraySize& arraySize)
{
    using namespace ovkz_tccb;
    if (Width64(bufferRect) != Width64(callerRect) || Height64(bufferRect) != Height64(callerRect))
        return kOvkErrTccbRectSize;
    if (Width64(bufferRect) < 1 || Height64(bufferRect) < 1)
        return kOvkOk;  // nothing to write, nothing to extend
    OvkZMemVirtual* vm = GetVirtualMemory();
    if (!vm || m_tileWidth <= 0)
        return kOvkErrTccbLock;
    const int32_t tw = m_tileWidth, th = m_tileHeight;
    const int64_t dx = static_cast<int64_t>(callerRect.left) - bufferRect.left;
    const int64_t dy = static_cast<int64_t>(callerRect.top) - bufferRect.top;
    const auto writePart = [&](int64_t column, int64_t row, const Span& tile, const Span& p) -> OvkZResult {
        const bool whole = p.left == tile.left && p.top == tile.top && p.right == tile.right && p.bottom == tile.bottom;
        OvkZTccbTileWrite lock;
        const OvkZResult locked = LockTileWrite(static_cast<int32_t>(column), static_cast<int32_t>(row), whole, &lock);
        if (locked != kOvkOk)
            return locked;
        const OvkZRect from = ToRect(p.left + dx, p.top + dy, p.right + dx, p.bottom + dy);
        OvkZTccbRaster::CopyArrayRectN(pixels, arraySize.width, arraySize.height, from, lock.frame, tw, th,
                                       static_cast<int32_t>(p.left - tile.left), static_cast<int32_t>(p.top - tile.top),
                                       m_pixelSize);
        return UnlockTileWrite(&lock, true);
    };
    const OvkZResult written = ForEachTilePart(GetTileRect(bufferRect), tw, th, bufferRect, writePart);
    if (written != kOvkOk)
        return written;
    ExtendRect(bufferRect);
    return kOvkOk;
}

OvkZResult OvkZTccb::LockTileWrite(int32_t column, int32_t row, bool noCopy, OvkZTccbTileWrite* lock)
{
    OvkZMemVirtual* vm = GetVirtualMemory();
    if (vm == nullptr || lock == nullptr)
        return kOvkErrTccbLock;
    lock->column = column;
    lock->row = row;
    lock->frame = nullptr;
    lock->block = GetTile(column, row);
    lock->wasEmpty = lock->block < 0;
    if (lock->wasEmpty) {
        // An empty cell starts as a copy of the fill tile.
        const int32_t dup = vm->DupBlock(m_fillTile);
        if (dup < 0)
            return static_cast<OvkZResult>(dup);
        lock->block = dup;
    }
    lock->frame = vm->LockWrite(lock->block, noCopy);
    if (lock->frame == nullptr) {
        if (lock->wasEmpty)
            (void)vm->Free(lock->block);
        lock->block = -1;
        return kOvkErrTccbLock;
    }
    return kOvkOk;
}

OvkZResult OvkZTccb::LockTileRowWrite(int32_t firstColumn, int32_t row, int32_t count, const OvkZRect& overwritten,
                                      OvkZTccbTileWrite* locks, bool keepPartial)
{
    OvkZMemVirtual* vm = GetVirtualMemory();
    if (vm == nullptr || locks == nullptr || count < 0 || m_tileWidth <= 0)
        return kOvkErrTccbLock;
    // The empty cells' new blocks in one call, then the others one by one.
    // Whether a tile is overwritten whole is decided on its pixel rectangle
    // here, never left to the caller's count of what it writes.
    const int64_t top = static_cast<int64_t>(row) * m_tileHeight, bottom = top + m_tileHeight;
    const bool rowsCovered = overwritten.top <= top && bottom <= overwritten.bottom;
    std::unique_ptr<int32_t[]> empty(new (std::nothrow) int32_t[count > 0 ? count : 1]);
    std::unique_ptr<int32_t[]> blocks(new (std::nothrow) int32_t[count > 0 ? count : 1]);
    std::unique_ptr<uint8_t*[]> frames(new (std::nothrow) uint8_t*[count > 0 ? count : 1]);
    std::unique_ptr<bool[]> whole(new (std::nothrow) bool[count > 0 ? count : 1]);
    std::unique_ptr<bool[]> wholeAt(new (std::nothrow) bool[count > 0 ? count : 1]);
    if (!empty || !blocks || !frames || !whole || !wholeAt)
        return kOvkErrTccbLock;
    int n = 0;
    for (int32_t i = 0; i < count; ++i) {
        OvkZTccbTileWrite& lock = locks[i];
        lock.column = static_cast<int32_t>(static_cast<int64_t>(firstColumn) + i);
        lock.row = row;
        lock.frame = nullptr;
        lock.block = GetTile(lock.column, row);
        lock.wasEmpty = lock.block < 0;
        const int64_t left = static_cast<int64_t>(lock.column) * m_tileWidth;
        wholeAt[i] = rowsCovered && overwritten.left <= left && left + m_tileWidth <= overwritten.right;
        // With keepPartial an empty cell's tile that is not overwritten whole
        // starts as the fill tile's copy, locked by itself below.
        if (lock.wasEmpty && (wholeAt[i] || !keepPartial)) {
            whole[n] = wholeAt[i];
            empty[n++] = i;
        }
    }
    OvkZResult status = kOvkOk;
    if (n > 0) {
        const int made = vm->AllocWrite(n, whole.get(), blocks.get(), frames.get());
        for (int k = 0; k < made; ++k) {
            locks[empty[k]].block = blocks[k];
            locks[empty[k]].frame = frames[k];
        }
        if (made < n)
            status = kOvkErrTccbLock;
    }
    for (int32_t i = 0; i < count && status == kOvkOk; ++i)
        if (locks[i].frame == nullptr)
            status = LockTileWrite(locks[i].column, row, keepPartial ? wholeAt[i] : true, &locks[i]);
    if (status == kOvkOk)
        return kOvkOk;
    // Nothing stays locked: the new blocks go back unwritten.
    for (int32_t i = 0; i < count; ++i)
        if (locks[i].frame != nullptr)
            (void)UnlockTileWrite(&locks[i], false);
    return status;
}

OvkZResult OvkZTccb::UnlockTileWrite(OvkZTccbTileWrite* lock, bool modified)
{
    OvkZMemVirtual* vm = GetVirtualMemory();
    if (vm == nullptr || lock == nullptr || lock->frame == nullptr)
        return kOvkErrTccbLock;
    const int32_t before = lock->block;
    int32_t block = lock->block;
    uint8_t* frame = lock->frame;
    lock->frame = nullptr;
    OvkZResult r = vm->UnlockWrite(&block, frame, modified);
    if (r != kOvkOk) {
        (void)vm->UnlockWrite(&block, frame, false);
        if (lock->wasEmpty)
            (void)vm->Free(block);
        return r;
    }
    if (lock->wasEmpty && !modified) {
        (void)vm->Free(block);  // the cell stays empty
        return kOvkOk;
    }
    if (lock->wasEmpty || block != before) {
        r = SetTile(lock->column, lock->row, block);
        if (r != kOvkOk) {
            (void)vm->Free(block);  // the table cannot hold it: the write is lost, not leaked
            return r;
        }
    }
    return kOvkOk;
}

OvkZRect OvkZTccb::GetRect() const
{
    if (m_rect.right < m_rect.left || m_rect.bottom < m_rect.top)
        return OvkZRect(0, 0, 0, 0);
    return m_rect;
}

void OvkZTccb::ExtendRect(const OvkZRect& rect)
{
    ExtendRect(rect.left, rect.top, rect.right, rect.bottom);
}

void OvkZTccb::ExtendRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    m_rect.left = std::min(m_rect.left, left);
    m_rect.top = std::min(m_rect.top, top);
    m_rect.right = std::max(m_rect.right, right);
    m_rect.bottom = std::max(m_rect.bottom, bottom);
}

void OvkZTccb::SetRectEmpty()
{
    m_rect.Set(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
}

OvkZPoint OvkZTccb::GetTileIndex(int32_t x, int32_t y) const
{
    using namespace ovkz_tccb;
    if (m_tileWidth <= 0)
        return OvkZPoint(0, 0);
    return OvkZPoint(static_cast<int>(FloorDiv(x, m_tileWidth)), static_cast<int>(FloorDiv(y, m_tileHeight)));
}

OvkZRect OvkZTccb::GetTileRect(const OvkZRect& pixels) const
{
    using namespace ovkz_tccb;
    if (m_tileWidth <= 0)
        return OvkZRect(0, 0, 0, 0);
    return ToRect(FloorDiv(pixels.left, m_tileWidth), FloorDiv(pixels.top, m_tileHeight),
                  FloorDiv(static_cast<int64_t>(pixels.right) - 1, m_tileWidth) + 1,
                  FloorDiv(static_cast<int64_t>(pixels.bottom) - 1, m_tileHeight) + 1);
}

OvkZRect OvkZTccb::GetInnerTileRect(const OvkZRect& pixels) const
{
    using namespace ovkz_tccb;
    if (m_tileWidth <= 0)
        return OvkZRect(0, 0, 0, 0);
    return ToRect(-FloorDiv(-static_cast<int64_t>(pixels.left), m_tileWidth),
                  -FloorDiv(-static_cast<int64_t>(pixels.top), m_tileHeight), FloorDiv(pixels.right, m_tileWidth),
                  FloorDiv(pixels.bottom, m_tileHeight));
}

OvkZRect OvkZTccb::TileRectToPixels(const OvkZRect& tiles) const
{
    return ovkz_tccb::ToRect(
        static_cast<int64_t>(tiles.left) * m_tileWidth, static_cast<int64_t>(tiles.top) * m_tileHeight,
        static_cast<int64_t>(tiles.right) * m_tileWidth, static_cast<int64_t>(tiles.bottom) * m_tileHeight);
}

OvkZTccb* OvkZTccb::Duplicate(int position, int32_t kind, const char* name)
{
    if (!m_section)
        return nullptr;
    // The rectangle (0, 0, 0, 0) meets no image rectangle: no tile is taken.
    return m_section->CopyTccbRect(OvkZRect(0, 0, 0, 0), this, false, position, kind, name);
}

void OvkZTccb::CopyGeometry(const OvkZTccb& source)
{
    m_pixelSize = source.m_pixelSize;
    m_tileWidth = source.m_tileWidth;
    m_tileHeight = source.m_tileHeight;
    m_rect = source.m_rect;
}
