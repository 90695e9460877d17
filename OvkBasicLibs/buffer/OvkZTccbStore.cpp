// Stored image buffers: a buffer written into and read back from a container
// block or a byte stream.
//
// Layout at the start position S (all values 32-bit little-endian):
//   48-byte header {version 1, pixel size, tile width, tile height, fill
//   coding, header size 48, left, top, width, height, mode, data offset};
//   the fill tile (a length and a DMH tile record, or 4,096 raw bytes);
//   at S + data offset the pixels of the image rectangle in the mode:
//     0 raw rows, 1 DMH rows (length + record per row),
//     2 the encode callback's colour data (length + bytes) and DMH alpha rows,
//     3 one entry per tile: a record length and the record, or with bit 31 set
//       a 31-bit signed offset from S to a tile record stored earlier.
// The data offset is written last, so an unfinished write leaves 0 there.
//
// Reading trusts nothing of the file: every length is checked against the
// 4,096-byte frames and rows it is decoded into and every record must decode
// to exactly its stored length; a buffer that fails to read is deleted again.
#include "OvkZTccbSection.h"

#include "OvkZKeyTable.h"
#include "OvkZMemVirtual.h"
#include "OvkZProgress.h"
#include "OvkZScratch.h"
#include "OvkZStorage.h"
#include "OvkZTccbCodec.h"
#include "OvkZTccbLocal.h"
#include "OvkZTccbSequential.h"
#include "OvkZTccbStoreStream.h"

#include <limits.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkz_tccb_store {

const int kHeaderSize = 48;
const int kTileBytes = 4096;
const int kTileGroups = kTileBytes / 4;
const int kTileRecordMax = kTileBytes + 1;
const int kReference = static_cast<int>(0x80000000u);
const int kProgressRows = 32;

enum { kModeDump = 0, kModeRows = 1, kModeJpeg = 2, kModeBlocks = 3 };

struct StoredHeader {
    int32_t version = 1;
    int32_t pixelSize = 0;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t fillCoding = 1;
    int32_t headerSize = kHeaderSize;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mode = 0;
    int32_t dataOffset = 0;

    void Encode(uint8_t out[kHeaderSize]) const
    {
        const int32_t v[12] = {version, pixelSize, tileWidth, tileHeight, fillCoding, headerSize,
                               left,    top,       width,     height,     mode,       dataOffset};
        for (int i = 0; i < 12; ++i)
            OvkZByteOrder::PutUInt32(out + 4 * i, static_cast<uint32_t>(v[i]), false);
    }
    void Decode(const uint8_t in[kHeaderSize])
    {
        int32_t* v[12] = {&version, &pixelSize, &tileWidth, &tileHeight, &fillCoding, &headerSize,
                          &left,    &top,       &width,     &height,     &mode,       &dataOffset};
        for (int i = 0; i < 12; ++i)
            *v[i] = static_cast<int32_t>(OvkZByteOrder::GetUInt32(in + 4 * i, false));
    }
};

OvkZResult WriteHeader(OvkZTccbStoreStream& s, const StoredHeader& h)
{
    uint8_t bytes[kHeaderSize];
    h.Encode(bytes);
    return s.Write(bytes, kHeaderSize);
}

// A scratch block of size bytes, given back at the end of the scope.
class Scratch {
public:
    explicit Scratch(size_t size) : m_p(static_cast<uint8_t*>(OvkZScratchAlloc(size))) { }
    ~Scratch() { OvkZScratchFree(m_p); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    uint8_t* get() const { return m_p; }

private:
    uint8_t* m_p;
};

// Codes a 4,096-byte block and writes its length and record.
OvkZResult WriteTileRecord(OvkZTccbStoreStream& s, const uint8_t* tile, uint8_t* record)
{
    int len = OvkZTccbCodec::EncodeTile(tile, record, kTileGroups);
    if (len < 1 || len > kTileRecordMax)
        return kOvkFailed;
    OvkZResult r = s.WriteInt32(len);
    if (r == kOvkOk)
        r = s.Write(record, len);
    return r;
}

// Reads the fill tile's length and record at the current position into
// kTileBytes bytes.
OvkZResult ReadTileRecord(OvkZTccbStoreStream& s, uint8_t* tile, uint8_t* record)
{
    int len = 0;
    OvkZResult r = s.ReadInt32(&len);
    if (r != kOvkOk)
        return r;
    if (len < 1 || len > kTileRecordMax)
        return kOvkFailed;
    r = s.Read(record, len);
    if (r != kOvkOk)
        return r;
    return OvkZTccbCodec::DecodeTile(tile, record, kTileGroups, len) == len ? kOvkOk : -1;
}

// Progress of the row modes: 32 rows at a time; true when cancelled.
bool RowProgress(OvkZProgress* progress)
{
    if (progress == nullptr)
        return false;
    progress->SetPos(kProgressRows, true);
    return progress->IsCancelled();
}

// Progress of reading: the stream position; true when cancelled.
bool PositionProgress(OvkZProgress* progress, OvkZTccbStoreStream& s)
{
    if (progress == nullptr)
        return false;
    int pos = 0;
    if (s.Tell(&pos) == kOvkOk)
        progress->SetPos(pos, false);
    return progress->IsCancelled();
}

// ---------------------------------------------------------------- writing

OvkZResult WriteRows(OvkZTccb* buffer, OvkZTccbStoreStream& s, int mode, const OvkZRect& rect, OvkZProgress* progress)
{
    OvkZTccbSequential* seq = buffer->CreateSequential(rect, false, 0, false, 17, nullptr, nullptr);
    if (seq == nullptr)
        return kOvkErrTccbAccessor;
    const int width = rect.right - rect.left;
    const int rowBytes = width * buffer->GetPixelSize();
    Scratch record(mode == kModeDump ? 1 : static_cast<size_t>(rowBytes) + 1);
    OvkZResult r = record.get() != nullptr ? kOvkOk : kOvkErrNoMemory;
    for (int y = 0; r == kOvkOk && y < rect.bottom - rect.top; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(seq->ReadLine());
        if (row == nullptr) {
            r = kOvkErrTccbLock;
            break;
        }
        if (mode == kModeDump) {
            r = s.Write(row, rowBytes);
        } else {
            int len = mode == kModeRows ? OvkZTccbCodec::EncodeTile(row, record.get(), width)
                                        : OvkZTccbCodec::EncodeAlpha(row, record.get(), width);
            if (len < 1 || len > rowBytes + 1)
                r = kOvkFailed;
            if (r == kOvkOk)
                r = s.WriteInt32(len);
            if (r == kOvkOk)
                r = s.Write(record.get(), len);
        }
        if (r == kOvkOk && y % kProgressRows == 0 && RowProgress(progress))
            r = 1;
    }
    buffer->DeleteSequential(seq);
    return r;
}

OvkZResult WriteBlocks(OvkZTccb* buffer, OvkZTccbStoreStream& s, int start, const OvkZRect& rect, OvkZKeyTable* table)
{
    OvkZMemVirtual* vm = buffer->GetVirtualMemory();
    const OvkZRect tiles = buffer->GetTileRect(rect);
    Scratch record(kTileRecordMax);
    if (record.get() == nullptr)
        return kOvkErrNoMemory;
    for (int row = tiles.top; row < tiles.bottom; ++row) {
        for (int col = tiles.left; col < tiles.right; ++col) {
            int32_t block = buffer->GetTile(col, row);
            if (block < 0)
                block = buffer->GetFillTile();
            if (block < 0)
                return block;
            int32_t previous = 0;
            if (table->Find(block, &previous) == 0) {
                int64_t offset = int64_t(previous) - start;
                if (offset >= -(int64_t(1) << 30) && offset < (int64_t(1) << 30)) {
                    OvkZResult r = s.WriteInt32(
                        static_cast<int>((static_cast<uint32_t>(offset) & 0x7FFFFFFFu) | 0x80000000u));
                    if (r != kOvkOk)
                        return r;
                    continue;
                }
            }
            const uint8_t* frame = vm->LockRead(block);
            if (frame == nullptr)
                return kOvkFailed;
            int position = 0;
            OvkZResult r = s.Tell(&position);
            if (r == kOvkOk)
                r = WriteTileRecord(s, frame, record.get());
            vm->UnlockRead(block);
            if (r != kOvkOk)
                return r;
            (void)table->Add(block, position);  // a full table only costs sharing
        }
    }
    return kOvkOk;
}

OvkZResult WriteStored(OvkZTccbSection* section, OvkZTccb* buffer, OvkZTccbStoreStream& s, int mode,
                       OvkZProgress* progress, void* encoderParam, OvkZKeyTable* table)
{
    if (buffer == nullptr)
        return kOvkErrBadArgument;
    if (mode < kModeDump || mode > kModeBlocks)
        mode = kModeBlocks;
    // The row coder reads 4-byte pixels.
    if ((mode == kModeRows || mode == kModeJpeg) && buffer->GetPixelSize() != 4)
        return kOvkErrTccbPixelSize;
    if (mode == kModeJpeg && section->GetEncodeCallback() == nullptr)
        return kOvkErrNotSupported;

    const OvkZRect rect = buffer->GetRect();
    const bool empty = rect.right <= rect.left || rect.bottom <= rect.top;
    StoredHeader h;
    h.pixelSize = buffer->GetPixelSize();
    h.tileWidth = buffer->GetTileWidth();
    h.tileHeight = buffer->GetTileHeight();
    h.left = empty ? 0 : rect.left;
    h.top = empty ? 0 : rect.top;
    h.width = empty ? 0 : rect.right - rect.left;
    h.height = empty ? 0 : rect.bottom - rect.top;
    h.mode = mode;

    int start = 0;
    OvkZResult r = s.Tell(&start);
    if (r == kOvkOk)
        r = WriteHeader(s, h);
    if (r != kOvkOk)
        return r;

    // The buffer's own blocks, whichever section is asked to store it.
    OvkZMemVirtual* vm = buffer->GetVirtualMemory();
    {
        const int32_t fill = buffer->GetFillTile();
        const uint8_t* frame = fill >= 0 && vm != nullptr ? vm->LockRead(fill) : nullptr;
        if (frame == nullptr)
            return kOvkErrTccbLock;
        Scratch record(kTileRecordMax);
        r = record.get() != nullptr ? WriteTileRecord(s, frame, record.get()) : kOvkErrNoMemory;
        vm->UnlockRead(fill);
        if (r != kOvkOk)
            return r;
    }
    int position = 0;
    r = s.Tell(&position);
    if (r != kOvkOk)
        return r;
    h.dataOffset = position - start;

    if (!empty) {
        if (mode == kModeJpeg) {
            void* data = nullptr;
            int length = 0;
            r = section->GetEncodeCallback()(buffer, &data, &length, encoderParam);
            if (r == kOvkOk && (length < 0 || (length > 0 && data == nullptr)))
                r = kOvkFailed;
            if (r == kOvkOk)
                r = s.WriteInt32(length);
            if (r == kOvkOk && length > 0)
                r = s.Write(data, length);
            free(data);
            if (r != kOvkOk)
                return r;
        }
        if (mode == kModeBlocks) {
            OvkZKeyTable local;
            r = WriteBlocks(buffer, s, start, rect, table != nullptr ? table : &local);
        } else {
            r = WriteRows(buffer, s, mode, rect, progress);
        }
        if (r != kOvkOk)
            return r;
    }

    int end = 0;
    r = s.Tell(&end);
    if (r == kOvkOk)
        r = s.Seek(start);
    if (r == kOvkOk)
        r = WriteHeader(s, h);
    if (r == kOvkOk)
        r = s.Seek(end);
    return r;
}

// ---------------------------------------------------------------- reading

bool FitsInt(int64_t v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

// Decodes a tile record of length bytes into the cell (col, row), which is
// empty: its block starts as a new reference to the fill tile.
OvkZResult DecodeIntoCell(OvkZTccb* buffer, OvkZMemVirtual* vm, int col, int row, const uint8_t* record, int length)
{
    int32_t block = vm->DupBlock(buffer->GetFillTile());
    if (block < 0)
        return static_cast<OvkZResult>(block);
    // The buffer owns the reference from here on.
    OvkZResult r = buffer->SetTile(col, row, block);
    if (r != kOvkOk) {
        (void)vm->Free(block);
        return r;
    }
    uint8_t* frame = vm->LockWrite(block, true);  // every byte is decoded anew
    if (frame == nullptr)
        return kOvkFailed;
    const bool ok = OvkZTccbCodec::DecodeTile(frame, record, kTileGroups, length) == length;
    int32_t index = block;
    r = vm->UnlockWrite(&index, frame, ok);
    if (r != kOvkOk) {
        (void)vm->UnlockWrite(&index, frame, false);
        return r;
    }
    if (index != block) {
        // The cell exists, so storing into it cannot fail.
        const OvkZResult stored = buffer->SetTile(col, row, index);
        OVK_ASSERT(stored == kOvkOk);
        (void)stored;
    }
    return ok ? kOvkOk : -1;
}

OvkZResult ReadBlocks(OvkZTccb* buffer, OvkZTccbStoreStream& s, int start, const OvkZRect& rect, OvkZKeyTable* table,
                      OvkZProgress* progress)
{
    OvkZMemVirtual* vm = buffer->GetVirtualMemory();
    const OvkZRect tiles = buffer->GetTileRect(rect);
    Scratch record(kTileRecordMax);
    if (record.get() == nullptr)
        return kOvkErrNoMemory;
    for (int row = tiles.top; row < tiles.bottom; ++row) {
        for (int col = tiles.left; col < tiles.right; ++col) {
            int entryPos = 0;
            int entry = 0;
            OvkZResult r = s.Tell(&entryPos);
            if (r == kOvkOk)
                r = s.ReadInt32(&entry);
            if (r != kOvkOk)
                return r;
            if (entry & kReference) {
                // Bit 30 is the sign of the 31-bit offset.
                int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(entry) << 1) >> 1;
                int64_t target = int64_t(start) + offset;
                if (!FitsInt(target) || target < 0)
                    return kOvkFailed;
                int32_t shared = -1;
                if (table->FindKey(static_cast<int32_t>(target), &shared) == 0) {
                    int32_t block = vm->DupBlock(shared);
                    if (block < 0)
                        return static_cast<OvkZResult>(block);
                    r = buffer->SetTile(col, row, block);
                    if (r != kOvkOk) {
                        (void)vm->Free(block);
                        return r;
                    }
                    continue;
                }
                int back = 0;
                int len = 0;
                r = s.Tell(&back);
                if (r == kOvkOk)
                    r = s.Seek(static_cast<int>(target));
                if (r == kOvkOk)
                    r = s.ReadInt32(&len);
                if (r == kOvkOk && (len < 1 || len > kTileRecordMax))
                    r = kOvkFailed;
                if (r == kOvkOk)
                    r = s.Read(record.get(), len);
                if (r == kOvkOk)
                    r = s.Seek(back);
                if (r == kOvkOk)
                    r = DecodeIntoCell(buffer, vm, col, row, record.get(), len);
                if (r != kOvkOk)
                    return r;
                (void)table->Add(buffer->GetTile(col, row), static_cast<int32_t>(target));
                continue;
            }
            if (entry < 1 || entry > kTileRecordMax)
                return kOvkFailed;
            r = s.Read(record.get(), entry);
            if (r == kOvkOk)
                r = DecodeIntoCell(buffer, vm, col, row, record.get(), entry);
            if (r != kOvkOk)
                return r;
            (void)table->Add(buffer->GetTile(col, row), entryPos);
        }
        if (PositionProgress(progress, s))
            return 1;
    }
    buffer->ExtendRect(rect);
    return kOvkOk;
}

OvkZResult ReadRows(OvkZTccbSection* section, OvkZTccb* buffer, OvkZTccbStoreStream& s, const StoredHeader& h,
                    const OvkZRect& rect, int optimiseMode, OvkZProgress* progress)
{
    const int64_t rowBytes64 = int64_t(h.width) * h.pixelSize;
    if (rowBytes64 > INT_MAX - 1)
        return kOvkFailed;
    const int rowBytes = static_cast<int>(rowBytes64);
    int64_t blocks = int64_t(h.width) * h.height * h.pixelSize / kTileBytes;
    section->PrepareVirtualMemory(blocks > INT_MAX ? INT_MAX : static_cast<int>(blocks));
    OvkZTccbSequential* seq = buffer->CreateSequential(rect, true, optimiseMode, false, h.mode == kModeJpeg ? 16 : 17,
                                                       nullptr, nullptr);
    if (seq == nullptr)
        return kOvkErrTccbAccessor;
    // The row, and for the coded modes the record read before it.
    uint8_t* row = static_cast<uint8_t*>(calloc(static_cast<size_t>(rowBytes), 1));
    uint8_t* record = h.mode == kModeDump ? nullptr : static_cast<uint8_t*>(malloc(static_cast<size_t>(rowBytes) + 1));
    OvkZResult r = row != nullptr && (h.mode == kModeDump || record != nullptr) ? kOvkOk : kOvkErrNoMemory;
    for (int y = 0; r == kOvkOk && y < h.height; ++y) {
        if (h.mode == kModeDump) {
            r = s.Read(row, rowBytes);
        } else {
            int len = 0;
            r = s.ReadInt32(&len);
            if (r != kOvkOk)
                break;
            if (len == 0 && h.mode == kModeJpeg)
                break;  // the alpha rows end here; the colour decoder's alpha stays
            if (len < 1 || len > rowBytes + 1) {
                r = kOvkFailed;
                break;
            }
            r = s.Read(record, len);
            if (r == kOvkOk) {
                int used = h.mode == kModeRows ? OvkZTccbCodec::DecodeTile(row, record, h.width, len)
                                               : OvkZTccbCodec::DecodeAlpha(row, record, h.width, len);
                if (used != len)
                    r = kOvkFailed;
            }
        }
        if (r == kOvkOk)
            r = seq->WriteLine(row);
        if (r == kOvkOk && y % kProgressRows == 0 && PositionProgress(progress, s))
            r = 1;
    }
    free(record);
    free(row);
    buffer->DeleteSequential(seq);
    return r;
}

// Whether the header's rectangle, widened to whole tiles, has every edge in
// 32 bits: the row and band arithmetic of the accessors works on those edges.
bool TileRangeFits(const StoredHeader& h)
{
    const int64_t right = int64_t(h.left) + h.width;
    const int64_t bottom = int64_t(h.top) + h.height;
    if (!FitsInt(right) || !FitsInt(bottom))
        return false;
    const int64_t tileLeft = OvkZTccbLocal::FloorDiv(h.left, h.tileWidth) * int64_t(h.tileWidth);
    const int64_t tileTop = OvkZTccbLocal::FloorDiv(h.top, h.tileHeight) * int64_t(h.tileHeight);
    const int64_t tileRight = (OvkZTccbLocal::FloorDiv(static_cast<int>(right - 1), h.tileWidth) + int64_t(1)) *
                              h.tileWidth;
    const int64_t tileBottom = (OvkZTccbLocal::FloorDiv(static_cast<int>(bottom - 1), h.tileHeight) + int64_t(1)) *
                               h.tileHeight;
    return FitsInt(tileLeft) && FitsInt(tileTop) && FitsInt(tileRight) && FitsInt(tileBottom);
}

// Whether the data offset points past the header into the stream (an
// unfinished write leaves 0 there). Unknown lengths only check the start.
bool DataOffsetFits(OvkZTccbStoreStream& s, int start, const StoredHeader& h)
{
    if (h.dataOffset < h.headerSize || !FitsInt(int64_t(start) + h.dataOffset))
        return false;
    const int total = s.Length();
    return total < 0 || int64_t(start) + h.dataOffset <= total;
}

// The fewest bytes a coded row of width pixels takes: the marker byte and,
// for each plane coded, its first byte; a code of at least one bit covers at
// most 263 pixels (an escape and its count), so 4,096 pixels take at least
// one more byte.
int64_t MinimumCodedRow(int64_t width, int planes)
{
    return 1 + planes * (1 + (width - 1) / 4096);
}

// Whether the rest of the stream can hold the pixel data of the header's
// mode over the rectangle: 4 bytes per tile entry, a whole row per raw row,
// a length and the shortest record per coded row, and for the encoded mode
// the colour data's length, at least a byte for every 16 tiles (no colour
// coder packs a 4,096-byte tile into less than half a bit) and the length
// that ends the alpha rows. Unknown lengths let everything pass.
bool DataCanFill(OvkZTccbStoreStream& s, const StoredHeader& h, const OvkZRect& tiles)
{
    int here = 0;
    const int total = s.Length();
    if (total < 0 || s.Tell(&here) != kOvkOk)
        return true;
    const int64_t remaining = int64_t(total) - here;
    const int64_t tileCount = (int64_t(tiles.right) - tiles.left) * (int64_t(tiles.bottom) - tiles.top);
    int64_t needed = 0;
    switch (h.mode) {
    case kModeBlocks:
        needed = tileCount * 4;
        break;
    case kModeDump:
        needed = int64_t(h.width) * h.pixelSize * h.height;
        break;
    case kModeRows:
        needed = int64_t(h.height) * (4 + MinimumCodedRow(h.width, 4));
        break;
    case kModeJpeg:
        needed = 4 + (tileCount + 15) / 16 + 4;
        break;
    default:
        return false;
    }
    return needed <= remaining;
}

// Makes every row record of the tile range and every cell of each row
// (empty cells), so that storing the tiles never reallocates the table.
OvkZResult PresizeTable(OvkZTccb* buffer, const OvkZRect& tiles)
{
    if (tiles.right <= tiles.left || tiles.bottom <= tiles.top)
        return kOvkOk;
    OvkZResult r = buffer->SetTile(tiles.left, tiles.top, OvkZTccbBlock::kEmpty);
    if (r == kOvkOk)
        r = buffer->SetTile(tiles.left, tiles.bottom - 1, OvkZTccbBlock::kEmpty);
    for (int row = tiles.top; r == kOvkOk && row < tiles.bottom; ++row) {
        r = buffer->SetTile(tiles.right - 1, row, OvkZTccbBlock::kEmpty);
        if (r == kOvkOk)
            r = buffer->SetTile(tiles.left, row, OvkZTccbBlock::kEmpty);
    }
    return r;
}

OvkZTccb* ReadStored(OvkZTccbSection* section, OvkZTccbStoreStream& s, int optimiseMode, int position, int kind,
                     const char* name, OvkZProgress* progress, OvkZKeyTable* table)
{
    int start = 0;
    uint8_t bytes[kHeaderSize];
    if (s.Tell(&start) != kOvkOk || s.Read(bytes, kHeaderSize) != kOvkOk)
        return nullptr;
    StoredHeader h;
    h.Decode(bytes);
    if (h.version != 1)
        return nullptr;
    // The fill tile and every tile are 4,096-byte frames. Each factor is
    // bounded first, so that the product cannot overflow.
    if (h.pixelSize < 1 || h.pixelSize > kTileBytes || h.tileWidth < 1 || h.tileWidth > kTileBytes ||
        h.tileHeight < 1 || h.tileHeight > kTileBytes || h.pixelSize * h.tileWidth * h.tileHeight != kTileBytes)
        return nullptr;
    if (h.headerSize < kHeaderSize || !FitsInt(int64_t(start) + h.headerSize) || s.Seek(start + h.headerSize) != kOvkOk)
        return nullptr;

    uint8_t* fill = static_cast<uint8_t*>(OvkZScratchAlloc(kTileBytes));
    if (fill == nullptr)
        return nullptr;
    OvkZResult r;
    if (h.fillCoding == 1) {
        uint8_t* record = static_cast<uint8_t*>(malloc(kTileRecordMax));
        r = record != nullptr ? ReadTileRecord(s, fill, record) : kOvkErrNoMemory;
        free(record);
    } else if (h.fillCoding == 0) {
        r = s.Read(fill, kTileBytes);
    } else {
        r = -1;
    }
    OvkZTccb* buffer = nullptr;
    if (r == kOvkOk)
        buffer = section->CreateTccb(h.pixelSize, fill, kTileBytes, position, kind, name);
    OvkZScratchFree(fill);
    if (buffer == nullptr)
        return nullptr;

    if (h.width < 1 || h.height < 1)
        return buffer;  // the fill only
    if (!TileRangeFits(h))
        r = -1;
    const OvkZRect rect(h.left, h.top, static_cast<int>(int64_t(h.left) + h.width),
                        static_cast<int>(int64_t(h.top) + h.height));
    if (r == kOvkOk && (h.mode < kModeDump || h.mode > kModeBlocks))
        r = -1;  // an unknown mode, refused before anything is sized for it
    if (r == kOvkOk && (h.mode == kModeRows || h.mode == kModeJpeg) && h.pixelSize != 4)
        r = -1;
    if (r == kOvkOk && !DataOffsetFits(s, start, h))
        r = -1;
    if (r == kOvkOk)
        r = s.Seek(start + h.dataOffset);
    // Every tile (row) takes at least a few bytes of the stream: a rectangle
    // the remaining data cannot fill is refused before anything is made for
    // it, and the tile table is made whole at once rather than grown cell by
    // cell.
    if (r == kOvkOk && !DataCanFill(s, h, buffer->GetTileRect(rect)))
        r = -1;
    if (r == kOvkOk)
        r = PresizeTable(buffer, buffer->GetTileRect(rect));

    if (r == kOvkOk && h.mode == kModeJpeg) {
        int length = 0;
        r = s.ReadInt32(&length);
        int here = 0;
        int total = s.Length();
        if (r == kOvkOk && (length < 0 || s.Tell(&here) != kOvkOk || (total >= 0 && length > total - here)))
            r = -1;
        void* data = nullptr;
        if (r == kOvkOk) {
            data = malloc(length > 0 ? static_cast<size_t>(length) : 1);
            r = data != nullptr ? s.Read(data, length) : kOvkErrNoMemory;
        }
        if (r == kOvkOk)
            r = section->GetDecodeCallback() != nullptr
                    ? section->GetDecodeCallback()(buffer, data, length, h.left, h.top, 1)
                    : kOvkErrNotSupported;
        free(data);
    }
    if (r == kOvkOk) {
        switch (h.mode) {
        case kModeBlocks: {
            OvkZKeyTable local;
            r = ReadBlocks(buffer, s, start, rect, table != nullptr ? table : &local, progress);
            break;
        }
        case kModeDump:
        case kModeRows:
        case kModeJpeg:
            r = ReadRows(section, buffer, s, h, rect, optimiseMode, progress);
            break;
        default:
            r = -1;
            break;
        }
    }
    if (r != kOvkOk) {
        (void)section->DeleteTccb(buffer);
        return nullptr;
    }
    return buffer;
}

OvkZResult WriteEncoded(OvkZTccbStoreStream& s, int mode, const void* data, int length, int width, int height)
{
    if (length < 0 || (length > 0 && data == nullptr))
        return kOvkErrBadArgument;
    uint8_t* zero = static_cast<uint8_t*>(calloc(kTileBytes, 1));
    uint8_t* record = static_cast<uint8_t*>(malloc(kTileRecordMax));
    if (zero == nullptr || record == nullptr) {
        free(zero);
        free(record);
        return kOvkErrTccbLock;
    }
    int fillLength = OvkZTccbCodec::EncodeTile(zero, record, kTileGroups);
    StoredHeader h;
    h.pixelSize = 4;
    h.tileWidth = 32;
    h.tileHeight = 32;
    h.width = width;
    h.height = height;
    h.mode = mode;
    h.dataOffset = kHeaderSize + 4 + fillLength;
    OvkZResult r = WriteHeader(s, h);
    if (r == kOvkOk)
        r = s.WriteInt32(fillLength);
    if (r == kOvkOk)
        r = s.Write(record, fillLength);
    if (r == kOvkOk && width != 0 && height != 0) {
        r = s.WriteInt32(length);
        if (r == kOvkOk && length > 0)
            r = s.Write(data, length);
        if (r == kOvkOk)
            r = s.WriteInt32(0);  // no alpha rows
    }
    free(zero);
    free(record);
    return r;
}

}  // namespace ovkz_tccb_store
}  // namespace

// ---------------------------------------------------------------- streams

OvkZResult OvkZTccbReadStoredHeader(OvkZTccbStoreStream& s, int* version, int* mode, OvkZRect* rect)
{
    using namespace ovkz_tccb_store;
    int start = 0;
    uint8_t bytes[kHeaderSize];
    OvkZResult r = s.Tell(&start);
    if (r == kOvkOk)
        r = s.Read(bytes, kHeaderSize);
    if (r != kOvkOk)
        return r;
    StoredHeader h;
    h.Decode(bytes);
    if (version != nullptr)
        *version = h.version;
    if (mode != nullptr)
        *mode = h.mode;
    if (rect != nullptr)
        *rect = OvkZRect(h.left, h.top, static_cast<int>(int64_t(h.left) + h.width),
                         static_cast<int>(int64_t(h.top) + h.height));
    return s.Seek(start);
}

OvkZResult OvkZTccbStoreStream::WriteInt32(int value)
{
    uint8_t b[4];
    OvkZByteOrder::PutUInt32(b, static_cast<uint32_t>(value), false);
    return Write(b, 4);
}

OvkZResult OvkZTccbStoreStream::ReadInt32(int* value)
{
    uint8_t b[4];
    OvkZResult r = Read(b, 4);
    if (r == kOvkOk)
        *value = static_cast<int>(OvkZByteOrder::GetUInt32(b, false));
    return r;
}

OvkZResult OvkZTccbContainerStream::Write(const void* data, int count)
{
    return count == 0 ? kOvkOk : m_container->WriteData(data, count);
}

OvkZResult OvkZTccbContainerStream::Read(void* data, int count)
{
    return count == 0 ? kOvkOk : m_container->ReadData(data, count);
}

OvkZResult OvkZTccbContainerStream::Tell(int* position)
{
    return m_container->Tell(position);
}

OvkZResult OvkZTccbContainerStream::Seek(int position)
{
    return m_container->Seek(position);
}

int OvkZTccbContainerStream::Length()
{
    int length = -1;
    return m_container->GetFileLength(&length) == kOvkOk ? length : -1;
}

OvkZResult OvkZTccbStorageStream::Write(const void* data, int count)
{
    return count == 0 ? kOvkOk : m_storage->WriteExact(data, count);
}

OvkZResult OvkZTccbStorageStream::Read(void* data, int count)
{
    return count == 0 ? kOvkOk : m_storage->ReadExact(data, count);
}

OvkZResult OvkZTccbStorageStream::Tell(int* position)
{
    int p = m_storage->GetPosition();
    if (p < 0)
        return p;
    *position = p;
    return kOvkOk;
}

OvkZResult OvkZTccbStorageStream::Seek(int position)
{
    return m_storage->Seek(position, kOvkSeekStart);
}

int OvkZTccbStorageStream::Length()
{
    return m_storage->GetLength();
}

// ---------------------------------------------------------------- section

OvkZResult OvkZTccbSection::WriteTccb(OvkZTccb* buffer, OvkZFileFormat* container, int mode, OvkZProgress* progress,
                                      void* encoderParam, OvkZKeyTable* saveTable)
{
    if (container == nullptr)
        return kOvkErrBadArgument;
    OvkZTccbContainerStream s(container);
    return ovkz_tccb_store::WriteStored(this, buffer, s, mode, progress, encoderParam, saveTable);
}

OvkZResult OvkZTccbSection::WriteTccb(OvkZTccb* buffer, OvkZStorage* storage, int mode, OvkZProgress* progress,
                                      void* encoderParam, OvkZKeyTable* saveTable)
{
    if (storage == nullptr)
        return kOvkErrBadArgument;
    OvkZTccbStorageStream s(storage);
    return ovkz_tccb_store::WriteStored(this, buffer, s, mode, progress, encoderParam, saveTable);
}

OvkZTccb* OvkZTccbSection::ReadTccb(OvkZFileFormat* container, int optimiseMode, int position, int kind,
                                    const char* name, OvkZProgress* progress, OvkZKeyTable* saveTable)
{
    if (container == nullptr)
        return nullptr;
    OvkZTccbContainerStream s(container);
    return ovkz_tccb_store::ReadStored(this, s, optimiseMode, position, kind, name, progress, saveTable);
}

OvkZTccb* OvkZTccbSection::ReadTccb(OvkZStorage* storage, int optimiseMode, int position, int kind, const char* name,
                                    OvkZProgress* progress, OvkZKeyTable* saveTable)
{
    if (storage == nullptr)
        return nullptr;
    OvkZTccbStorageStream s(storage);
    return ovkz_tccb_store::ReadStored(this, s, optimiseMode, position, kind, name, progress, saveTable);
}

OvkZResult OvkZTccbSection::ReadTccbHeader(OvkZFileFormat* container, int* mode, OvkZRect* rect)
{
    if (container == nullptr)
        return kOvkErrBadArgument;
    OvkZTccbContainerStream s(container);
    return OvkZTccbReadStoredHeader(s, nullptr, mode, rect);
}

OvkZResult OvkZTccbSection::ReadTccbHeader(OvkZStorage* storage, int* mode, OvkZRect* rect)
{
    if (storage == nullptr)
        return kOvkErrBadArgument;
    OvkZTccbStorageStream s(storage);
    return OvkZTccbReadStoredHeader(s, nullptr, mode, rect);
}

OvkZResult OvkZTccbSection::WriteEncodedTccb(OvkZFileFormat* container, int mode, const void* data, int length,
                                             int width, int height)
{
    if (container == nullptr)
        return kOvkErrBadArgument;
    OvkZTccbContainerStream s(container);
    return ovkz_tccb_store::WriteEncoded(s, mode, data, length, width, height);
}

OvkZResult OvkZTccbSection::WriteEncodedTccb(OvkZStorage* storage, int mode, const void* data, int length, int width,
                                             int height)
{
    if (storage == nullptr)
        return kOvkErrBadArgument;
    OvkZTccbStorageStream s(storage);
    return ovkz_tccb_store::WriteEncoded(s, mode, data, length, width, height);
}
