// Row access. The band (one tile row of the rectangle's tile columns) is the
// unit of tile traffic: tiles are locked once per band, not per row. A
// reader loads the band from the tiles when the next row leaves it. A writer
// of whole pixels without compare copies each row straight into the band's
// write-locked tiles, so its bytes move once, not twice through a band
// buffer of some 770 KB (for a 6,000-pixel row); writers of the other
// channel modes, or with compare, collect rows in the band and merge it into
// the tiles when the next row leaves it, or at closing.
#include "OvkZTccbSequential.h"

#include "OvkZFixedScale.h"
#include "OvkZLookUpTable.h"
#include "OvkZMemVirtual.h"
#include "OvkZTccb.h"
#include "OvkZTccbLocal.h"
#include "OvkZTccbSection.h"

#include <atomic>
#include <emmintrin.h>
#include <limits.h>
#include <memory>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkz_tccb_sequential {

using OvkZTccbLocal::FloorDiv;

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, 4);
}

// Modes 1, 16 and 17: compare up to the first difference in the masked bytes,
// then copy those bytes over the rest of the run.
bool CompareAndCopy32(const uint8_t* row, uint8_t* dst, int32_t n, uint32_t mask)
{
    int32_t i = 0;
    while (i < n && ((Load32(row + 4 * i) ^ Load32(dst + 4 * i)) & mask) == 0)
        ++i;
    if (i == n)
        return false;
    if (mask == 0xFFFFFFFFu) {
        memcpy(dst + 4 * i, row + 4 * i, static_cast<size_t>(n - i) * 4);
        return true;
    }
    for (; i < n; ++i)
        Store32(dst + 4 * i, (Load32(dst + 4 * i) & ~mask) | (Load32(row + 4 * i) & mask));
    return true;
}

bool CompareAndCopyBytes(const uint8_t* row, uint8_t* dst, size_t bytes)
{
    size_t i = 0;
    while (i < bytes && row[i] == dst[i])
        ++i;
    if (i == bytes)
        return false;
    memcpy(dst + i, row + i, bytes - i);
    return true;
}

// The blend by the row's alpha (mode 51). Over a partly transparent
// destination the result alpha grows and the colour is divided through the
// shared fixed-point divider, as every compositing path does.
void BlendOver(const uint8_t* row, uint8_t* dst, int32_t n)
{
    OvkZFixedScale divider;
    divider.SetDenominator(0);
    divider.SetDenominator(1);
    for (int32_t i = 0; i < n; ++i, row += 4, dst += 4) {
        const int32_t a = row[3];
        const int32_t c = dst[3];
        if (a == 0)
            continue;
        if (a == 255 || c == 0) {
            memcpy(dst, row, 4);
            continue;
        }
        if (c == 255) {
            for (int k = 0; k < 3; ++k)
                dst[k] = static_cast<uint8_t>((row[k] * a + dst[k] * (255 - a)) / 255);
            continue;
        }
        const int32_t D = (255 - a) * c + 255 * a;
        divider.SetDenominator(D);
        for (int k = 0; k < 3; ++k)
            dst[k] = divider.DivideToByte(dst[k] * c * (255 - a) + 255 * a * row[k]);
        dst[3] = static_cast<uint8_t>(D / 255);
    }
}

}  // namespace ovkz_tccb_sequential
}  // namespace

bool OvkZTccbSequential::CopyChannels(int32_t mode, const uint8_t* row, uint8_t* dst, int32_t n, int32_t pixelSize,
                                      const uint32_t* constant, const OvkZLookUpTableSet* blend)
{
    using namespace ovkz_tccb_sequential;
    if (n < 1)
        return false;
    switch (mode) {
    case kOvkChannelColour:
    case kOvkChannelAlpha:
    case kOvkChannelSetColour:
    case kOvkChannelSetAlpha:
    case kOvkChannelSetAll:
    case kOvkChannelBlend:
    case kOvkChannelComposite:
    case kOvkChannelAlphaProduct:
        if (pixelSize != 4)
            return false;
        break;
    default:
        mode = kOvkChannelAll;
        break;
    }

    switch (mode) {
    case kOvkChannelColour:
        return CompareAndCopy32(row, dst, n, 0x00FFFFFFu);
    case kOvkChannelAlpha:
        return CompareAndCopy32(row, dst, n, 0xFF000000u);
    case kOvkChannelSetColour:
    case kOvkChannelSetAlpha:
    case kOvkChannelSetAll: {
        const uint32_t value = constant ? *constant : 0;
        const uint32_t mask = mode == kOvkChannelSetColour  ? 0x00FFFFFFu
                              : mode == kOvkChannelSetAlpha ? 0xFF000000u
                                                            : 0xFFFFFFFFu;
        for (int32_t i = 0; i < n; ++i)
            Store32(dst + 4 * i, (Load32(dst + 4 * i) & ~mask) | (value & mask));
        return true;
    }
    case kOvkChannelAlphaProduct: {
        bool changed = false;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t a = row[4 * i + 3];
            if (a != 255) {
                dst[4 * i + 3] = static_cast<uint8_t>(a * dst[4 * i + 3] / 255);
                changed = true;
            }
        }
        return changed;
    }
    case kOvkChannelBlend:
        BlendOver(row, dst, n);
        return true;
    case kOvkChannelComposite:
        if (blend == nullptr)
            return false;
        blend->CompositeRow(row, dst, n);
        return true;
    default:
        if (pixelSize == 4)
            return CompareAndCopy32(row, dst, n, 0xFFFFFFFFu);
        return CompareAndCopyBytes(row, dst, static_cast<size_t>(n) * static_cast<size_t>(pixelSize));
    }
}

void OvkZTccbSequential::CopyTileRowPortable(uint8_t* dst, const uint8_t* src, size_t bytes)
{
    memcpy(dst, src, bytes);
}

namespace {
namespace ovkz_tccb_sequential {

// The copy of CopyTileRow and CopyTileRowStreaming: 64 bytes a step, then 16,
// then byte by byte; kStream chooses stores that bypass the cache.
template <bool kStream> inline void Store16(uint8_t* dst, __m128i value)
{
    if (kStream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst), value);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), value);
}

template <bool kStream> void CopyRowSse2(uint8_t* dst, const uint8_t* src, size_t bytes)
{
    size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
        Store16<kStream>(dst + i, a);
        Store16<kStream>(dst + i + 16, b);
        Store16<kStream>(dst + i + 32, c);
        Store16<kStream>(dst + i + 48, d);
    }
    for (; i + 16 <= bytes; i += 16)
        Store16<kStream>(dst + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    for (; i < bytes; ++i)
        dst[i] = src[i];
}

}  // namespace ovkz_tccb_sequential
}  // namespace

void OvkZTccbSequential::CopyTileRow(uint8_t* dst, const uint8_t* src, size_t bytes)
{
    ovkz_tccb_sequential::CopyRowSse2<false>(dst, src, bytes);
}

void OvkZTccbSequential::CopyTileRowStreaming(uint8_t* dst, const uint8_t* src, size_t bytes)
{
    // Streaming stores need a 16-byte aligned destination.
    if ((reinterpret_cast<uintptr_t>(dst) & 15) != 0)
        ovkz_tccb_sequential::CopyRowSse2<false>(dst, src, bytes);
    else
        ovkz_tccb_sequential::CopyRowSse2<true>(dst, src, bytes);
}

// Band memory. A band is some 770 KB for a 6,000-pixel row of 4-byte
// pixels: more than the heap serves from its own pages, so every accessor's
// band came new from the system, and its first touch paid a page fault for
// each 4 KB (measured under Wine here: 2.5 to 7 ms a band, as long as
// reading the whole 24-megapixel picture row by row takes memcpy). The band
// of the accessor that closed last is therefore kept for the next one: one
// block for the process, taken and given back by an atomic exchange, so any
// thread may use it; a band past kMaxKeptBand is freed rather than held.
namespace {
namespace ovkz_tccb_sequential {

const size_t kMaxKeptBand = size_t(8) << 20;

// In front of the band's bytes; 16 bytes, so that the band stays aligned as
// the heap aligns it.
struct alignas(16) BandHeader {
    size_t bytes;
};

std::atomic<BandHeader*> g_keptBand{nullptr};

// Frees the kept band when the process ends.
struct KeptBandRelease {
    ~KeptBandRelease() { free(g_keptBand.exchange(nullptr)); }
} g_keptBandRelease;

uint8_t* TakeBand(size_t bytes)
{
    BandHeader* h = g_keptBand.exchange(nullptr, std::memory_order_acquire);
    if (h == nullptr || h->bytes < bytes) {
        free(h);
        if (bytes > SIZE_MAX - sizeof(BandHeader))
            return nullptr;
        h = static_cast<BandHeader*>(malloc(sizeof(BandHeader) + bytes));
        if (h == nullptr)
            return nullptr;
        h->bytes = bytes;
    }
    return reinterpret_cast<uint8_t*>(h + 1);
}

void GiveBackBand(uint8_t* band)
{
    if (band == nullptr)
        return;
    BandHeader* h = reinterpret_cast<BandHeader*>(band) - 1;
    if (h->bytes > kMaxKeptBand) {
        free(h);
        return;
    }
    free(g_keptBand.exchange(h, std::memory_order_acq_rel));
}

}  // namespace ovkz_tccb_sequential
}  // namespace

// ---- The accessor ----

OvkZTccbSequential* OvkZTccb::CreateSequential(const OvkZRect& rect, bool writing, int optimiseMode, bool compare,
                                               int32_t channelMode, const uint32_t* constant,
                                               const OvkZLookUpTableSet* blend)
{
    if (static_cast<int64_t>(rect.right) - rect.left < 1 || static_cast<int64_t>(rect.bottom) - rect.top < 1)
        return nullptr;
    if (!IsPixelSize(m_pixelSize))
        return nullptr;
    std::unique_ptr<OvkZTccbSequential> s(new (std::nothrow) OvkZTccbSequential);
    if (s == nullptr)
        return nullptr;
    if (!s->Setup(this, rect, writing, optimiseMode, compare, channelMode, constant, blend))
        return nullptr;
    if (writing && m_section != nullptr) {
        // Room in the real-memory budget for the whole rectangle, so that the
        // budget is not overrun by dirty blocks in the middle of a band.
        const int64_t blocks = (static_cast<int64_t>(rect.right) - rect.left) *
                               (static_cast<int64_t>(rect.bottom) - rect.top) * m_pixelSize / kTileBytes;
        (void)m_section->PrepareVirtualMemory(blocks > INT_MAX ? INT_MAX : static_cast<int>(blocks));
    }
    return s.release();  // the caller gives it back through DeleteSequential
}

OvkZResult OvkZTccb::DeleteSequential(OvkZTccbSequential* sequential)
{
    delete sequential;
    return kOvkOk;
}

bool OvkZTccbSequential::Setup(OvkZTccb* buffer, const OvkZRect& rect, bool writing, int optimiseMode, bool compare,
                               int32_t channelMode, const uint32_t* constant, const OvkZLookUpTableSet* blend)
{
    m_buffer = buffer;
    m_rect = rect;
    m_writing = writing;
    m_optimise = static_cast<uint8_t>(optimiseMode == 1 || optimiseMode == 2 ? optimiseMode : 0);
    m_compare = compare;
    m_mode = channelMode;
    if (constant != nullptr) {
        m_constantValue = *constant;
        m_constant = &m_constantValue;
    }
    m_blend = blend;
    m_tileWidth = buffer->GetTileWidth();
    m_tileHeight = buffer->GetTileHeight();
    m_pixelSize = buffer->GetPixelSize();
    m_rowWidth = rect.right - rect.left;
    m_tiles = buffer->GetTileRect(rect);
    // The band's top, its bottom and every row offset inside it are 32-bit
    // values: a rectangle whose tile range reaches past them is refused.
    if (m_tileWidth < 1 || m_tileHeight < 1 || static_cast<int64_t>(m_tiles.left) * m_tileWidth < INT_MIN ||
        static_cast<int64_t>(m_tiles.top) * m_tileHeight < INT_MIN ||
        static_cast<int64_t>(m_tiles.right) * m_tileWidth > INT_MAX ||
        static_cast<int64_t>(m_tiles.bottom) * m_tileHeight > INT_MAX)
        return false;
    m_tilePixels = buffer->TileRectToPixels(m_tiles);
    const int64_t bandWidth = (static_cast<int64_t>(m_tiles.right) - m_tiles.left) * m_tileWidth;
    const int64_t bandBytes = bandWidth * m_pixelSize * m_tileHeight;
    if (bandWidth > INT_MAX || bandBytes > (static_cast<int64_t>(1) << 40))
        return false;
    m_bandWidth = static_cast<int32_t>(bandWidth);
    m_rowOffset = static_cast<int32_t>(static_cast<int64_t>(rect.left) -
                                       static_cast<int64_t>(m_tiles.left) * m_tileWidth);
    m_direct = writing && !compare && channelMode == kOvkChannelAll;
    m_stream = m_direct &&
               static_cast<int64_t>(m_rowWidth) * m_pixelSize * (static_cast<int64_t>(rect.bottom) - rect.top) >=
                   kStreamBytes;
    return true;
}

OvkZTccbSequential::~OvkZTccbSequential()
{
    Close();
}

void OvkZTccbSequential::Close()
{
    if (m_writing && m_bandLocked) {
        (void)FinishDirectBand(true);
        if (m_optimise != 0 && m_buffer->GetSection() != nullptr)
            (void)m_buffer->GetSection()->Optimize(m_buffer, nullptr, &m_rect, true, m_optimise == 2);
    } else if (m_writing && m_band != nullptr) {
        (void)WriteBand();
        if (m_optimise != 0 && m_buffer->GetSection() != nullptr)
            (void)m_buffer->GetSection()->Optimize(m_buffer, nullptr, &m_rect, true, m_optimise == 2);
    }
    ovkz_tccb_sequential::GiveBackBand(m_band);
    m_band = nullptr;
    free(m_row);
    m_row = nullptr;
    delete[] m_writeLocks;
    m_writeLocks = nullptr;
    free(m_writeFlags);
    m_writeFlags = nullptr;
    free(m_readBlocks);
    m_readBlocks = nullptr;
    free(m_readFrames);
    m_readFrames = nullptr;
}

// A writer's band starts zeroed: rows that it skips with a null row pointer
// before anything was written hold zeros, not stale bytes. A reader's band
// is wholly overwritten by each load.
bool OvkZTccbSequential::AllocateBand()
{
    const size_t bytes = static_cast<size_t>(m_bandWidth) * m_pixelSize * m_tileHeight;
    m_band = ovkz_tccb_sequential::TakeBand(bytes);
    if (m_band != nullptr && m_writing)
        memset(m_band, 0, bytes);
    return m_band != nullptr;
}

bool OvkZTccbSequential::AllocateRowState()
{
    const size_t columns = static_cast<size_t>(m_tiles.right - m_tiles.left);
    if (m_row == nullptr)
        m_row = static_cast<uint8_t*>(calloc(static_cast<size_t>(m_rowWidth) * m_pixelSize, 1));
    if (m_writeLocks == nullptr)
        m_writeLocks = new (std::nothrow) OvkZTccbTileWrite[columns];
    if (m_writeFlags == nullptr)
        m_writeFlags = static_cast<uint8_t*>(calloc(columns, 1));
    return m_row != nullptr && m_writeLocks != nullptr && m_writeFlags != nullptr;
}

template <class Segment> void OvkZTccbSequential::ForEachSegment(Segment segment) const
{
    int32_t x = m_rowOffset;  // inside the first tile
    size_t at = 0;            // bytes into the row
    for (int32_t i = 0, left = m_rowWidth; left > 0; ++i) {
        const int32_t n = m_tileWidth - x < left ? m_tileWidth - x : left;
        segment(i, static_cast<size_t>(x) * m_pixelSize, at, static_cast<size_t>(n) * m_pixelSize);
        at += static_cast<size_t>(n) * m_pixelSize;
        left -= n;
        x = 0;
    }
}

// A row's part in each of some 190 tiles is too many streams for the
// processor's prefetchers to follow: the same part of the next tile row is
// asked for while this row is copied.
namespace {
namespace ovkz_tccb_sequential {

inline void PrefetchTileRow(const uint8_t* p, size_t bytes)
{
    for (size_t o = 0; o < bytes; o += 64)
        _mm_prefetch(reinterpret_cast<const char*>(p + o), _MM_HINT_T0);
}

}  // namespace ovkz_tccb_sequential
}  // namespace

// ---- Reading: the band's tiles copied into the band, tile by tile, when
// the next row leaves it. (Copying each row out of the band's locked tiles
// instead was measured slower: a row's part in some 190 tiles is read as as
// many short runs, where the band's load reads each tile whole.) Each tile
// is a page of its own, where the processor's prefetcher stops: the next
// tile is locked before the one in hand is copied, and its lines are asked
// for a tile row at a time as the rows of the one in hand are copied.
//
// Measured slower as well, over a 24-megapixel picture:
// - the band loaded a slice of a few rows at a time, as the rows are asked
//   for, so that the caller's copy of a row finds it in the cache: some 1.2
//   to 1.3 times the band's time, whether the next slice's lines or the
//   band's whole tiles were asked for ahead. The caller's copy out of a
//   slice took 0.8 to 1.0 of its copy out of the band (it waits mostly for
//   its stores to memory), while a slice reads each tile in runs of a few
//   lines, which memory serves far slower than whole tiles;
// - the tiles locked sixteen at a time, the next group before the one in
//   hand is copied (some 1.2 times the load): the locks' misses in the
//   block table, which one lock at a time overlap a tile's copy, come one
//   after another.

OvkZResult OvkZTccbSequential::LoadBand()
{
    using namespace ovkz_tccb_sequential;
    OvkZMemVirtual* vm = m_buffer->GetVirtualMemory();
    if (vm == nullptr)
        return kOvkErrTccbLock;
    const int32_t t = FloorDiv(m_rect.top + m_rowsDone, m_tileHeight);
    const size_t tileRowBytes = static_cast<size_t>(m_tileWidth) * m_pixelSize;
    const size_t bandRowBytes = static_cast<size_t>(m_bandWidth) * m_pixelSize;
    // The band's tiles locked at once (their moves in the resident list made
    // together); a band that cannot have them all at once is loaded a tile
    // at a time, two tiles locked at most.
    const int32_t columns = m_tiles.right - m_tiles.left;
    if (m_readBlocks == nullptr) {
        m_readBlocks = static_cast<int32_t*>(malloc(static_cast<size_t>(columns) * sizeof(int32_t)));
        m_readFrames = static_cast<uint8_t**>(malloc(static_cast<size_t>(columns) * sizeof(uint8_t*)));
    }
    if (m_readBlocks != nullptr && m_readFrames != nullptr) {
        for (int32_t i = 0; i < columns; ++i)
            m_readBlocks[i] = m_buffer->GetTileOrFill(m_tiles.left + i, t);
        const int locked = vm->LockReadMany(columns, m_readBlocks, m_readFrames);
        if (locked == columns) {
            for (int32_t i = 0; i < columns; ++i) {
                const uint8_t* tile = m_readFrames[i];
                const uint8_t* next = i + 1 < columns ? m_readFrames[i + 1] : nullptr;
                uint8_t* dst = m_band + static_cast<size_t>(i) * tileRowBytes;
                for (int32_t r = 0; r < m_tileHeight; ++r) {
                    if (next != nullptr)
                        PrefetchTileRow(next + r * tileRowBytes, tileRowBytes);
                    CopyTileRow(dst + r * bandRowBytes, tile + r * tileRowBytes, tileRowBytes);
                }
            }
        }
        OvkZResult status = kOvkOk;
        for (int32_t i = 0; i < locked; ++i) {
            const OvkZResult u = vm->UnlockRead(m_readBlocks[i]);
            if (status == kOvkOk)
                status = u;
        }
        if (locked == columns) {
            if (status != kOvkOk)
                return status;
            m_bandTop = t * m_tileHeight;
            return kOvkOk;
        }
    }
    int32_t block = m_buffer->GetTileOrFill(m_tiles.left, t);
    const uint8_t* tile = vm->LockRead(block);
    if (tile == nullptr)
        return kOvkErrTccbLock;
    for (int32_t c = m_tiles.left; c < m_tiles.right; ++c) {
        int32_t nextBlock = -1;
        const uint8_t* next = nullptr;
        if (c + 1 < m_tiles.right) {
            nextBlock = m_buffer->GetTileOrFill(c + 1, t);
            next = vm->LockRead(nextBlock);
            if (next == nullptr) {
                (void)vm->UnlockRead(block);
                return kOvkErrTccbLock;
            }
        }
        uint8_t* dst = m_band + static_cast<size_t>(c - m_tiles.left) * tileRowBytes;
        for (int32_t r = 0; r < m_tileHeight; ++r) {
            if (next != nullptr)
                PrefetchTileRow(next + r * tileRowBytes, tileRowBytes);
            CopyTileRow(dst + r * bandRowBytes, tile + r * tileRowBytes, tileRowBytes);
        }
        const OvkZResult u = vm->UnlockRead(block);
        if (u != kOvkOk) {
            if (next != nullptr)
                (void)vm->UnlockRead(nextBlock);
            return u;
        }
        block = nextBlock;
        tile = next;
    }
    // Only a band loaded whole is the band of its rows: after a failure the
    // next call loads it again instead of answering a half-loaded row.
    m_bandTop = t * m_tileHeight;
    return kOvkOk;
}

uint8_t* OvkZTccbSequential::ReadLine()
{
    if (m_writing)
        return nullptr;
    if (m_band == nullptr) {
        if (!AllocateBand())
            return nullptr;
        if (LoadBand() != kOvkOk) {
            ovkz_tccb_sequential::GiveBackBand(m_band);  // the next call starts over
            m_band = nullptr;
            return nullptr;
        }
    }
    const int32_t y = m_rect.top + m_rowsDone;
    if (y >= m_bandTop + m_tileHeight && LoadBand() != kOvkOk)
        return nullptr;
    ++m_rowsDone;
    return m_band + (static_cast<size_t>(y - m_bandTop) * m_bandWidth + m_rowOffset) * m_pixelSize;
}

OvkZResult OvkZTccbSequential::ReadLineInto(void* row)
{
    if (m_rowsDone >= m_rect.Height())
        return kOvkErrTccbAccessor;
    const uint8_t* line = ReadLine();
    if (line == nullptr)
        return kOvkErrTccbAccessor;
    if (row != nullptr)
        memcpy(row, line, static_cast<size_t>(m_rowWidth) * m_pixelSize);
    return kOvkOk;
}

// ---- Writing

OvkZResult OvkZTccbSequential::WriteLine(const void* row)
{
    using namespace ovkz_tccb_sequential;
    if (!m_writing)
        return kOvkErrTccbReadOnly;
    if (m_direct)
        return WriteLineDirect(static_cast<const uint8_t*>(row));
    if (m_band == nullptr) {
        if (!AllocateBand())
            return kOvkErrNoMemory;
        m_bandTop = FloorDiv(m_rect.top, m_tileHeight) * m_tileHeight;
    }
    const int32_t y = m_rect.top + m_rowsDone;
    m_buffer->ExtendRect(m_rect.left, y, m_rect.right, y + 1);
    if (y >= m_bandTop + m_tileHeight) {
        const OvkZResult r = WriteBand();
        if (r != kOvkOk)
            return r;
    }
    ++m_rowsDone;
    if (row != nullptr)
        memcpy(m_band + (static_cast<size_t>(y - m_bandTop) * m_bandWidth + m_rowOffset) * m_pixelSize, row,
               static_cast<size_t>(m_rowWidth) * m_pixelSize);
    return kOvkOk;
}

// A writer of whole pixels without compare writes every row straight into
// the band's tiles, write-locked from the band's first row to the row that
// leaves it (or the close): what the band buffer would hold is never made.
// (Collecting the rows in a band, or in slices of a few rows, and streaming
// each tile's rows together, for longer runs into each page, was measured
// some 1.2 times slower over a 24-megapixel picture: the extra copy costs
// more than the longer runs save.)
// The bytes come out the same as through the band:
// - a tile wholly inside the rectangle is locked as wholly overwritten and
//   its rows copied; one the rectangle cuts is locked with its bytes and
//   merged by the channel copy, which tells whether it changed;
// - a null row stands for the band row it skips, which holds the row one
//   band up (written by this writer, so read back from the tiles), or zeros
//   when that row lies above the rectangle;
// - a band left before its end (a close in the middle) gets back the bytes
//   of its unwritten rows from the block as it was.
OvkZResult OvkZTccbSequential::WriteLineDirect(const uint8_t* row)
{
    using namespace ovkz_tccb_sequential;
    if (!AllocateRowState())
        return kOvkErrNoMemory;
    if (!m_bandLocked && m_rowsDone == 0)
        m_bandTop = FloorDiv(m_rect.top, m_tileHeight) * m_tileHeight;
    const int32_t y = m_rect.top + m_rowsDone;
    m_buffer->ExtendRect(m_rect.left, y, m_rect.right, y + 1);
    if (m_bandLocked && y >= m_bandTop + m_tileHeight) {
        const OvkZResult r = FinishDirectBand(false);
        if (r != kOvkOk)
            return r;
    }
    if (!m_bandLocked) {
        const OvkZResult r = LockWriteBand();
        if (r != kOvkOk)
            return r;
    }
    if (row == nullptr) {
        if (y - m_tileHeight >= m_rect.top) {
            const OvkZResult r = ReadRowFromTiles(y - m_tileHeight, m_row);
            if (r != kOvkOk)
                return r;
        } else {
            memset(m_row, 0, static_cast<size_t>(m_rowWidth) * m_pixelSize);
        }
        row = m_row;
    }
    const size_t rowInTile = static_cast<size_t>(y - m_bandTop) * m_tileWidth * m_pixelSize;
    const bool next = y + 1 < m_bandTop + m_tileHeight;
    ForEachSegment([&](int32_t i, size_t inTile, size_t at, size_t bytes) {
        uint8_t* to = m_writeLocks[i].frame + rowInTile + inTile;
        const bool whole = (m_writeFlags[i] & kWholeTile) != 0;
        if ((m_writeFlags[i] & kStreamTile) != 0) {
            CopyTileRowStreaming(to, row + at, bytes);
            return;
        }
        if (next)
            PrefetchTileRow(to + static_cast<size_t>(m_tileWidth) * m_pixelSize, bytes);
        if (whole)
            CopyTileRow(to, row + at, bytes);
        else if (CopyChannels(kOvkChannelAll, row + at, to, static_cast<int32_t>(bytes / m_pixelSize), m_pixelSize,
                              nullptr, nullptr))
            m_writeFlags[i] |= kTileChanged;
    });
    ++m_rowsDone;
    return kOvkOk;
}

OvkZResult OvkZTccbSequential::LockWriteBand()
{
    using namespace ovkz_tccb_sequential;
    if (m_buffer->GetSection() != nullptr)
        (void)m_buffer->GetSection()->PrepareVirtualMemory(m_tiles.right - m_tiles.left);
    const int32_t t = FloorDiv(m_bandTop, m_tileHeight);
    const bool allRows = m_bandTop >= m_rect.top && static_cast<int64_t>(m_bandTop) + m_tileHeight <= m_rect.bottom;
    int32_t locked = 0;
    OvkZResult status = kOvkOk;
    ForEachSegment([&](int32_t i, size_t, size_t, size_t bytes) {
        if (status != kOvkOk)
            return;
        const bool whole = allRows && bytes == static_cast<size_t>(m_tileWidth) * m_pixelSize;
        status = m_buffer->LockTileWrite(m_tiles.left + i, t, whole, &m_writeLocks[i]);
        if (status == kOvkOk) {
            // A tile that was empty has a frame cleared just now, still in
            // the cache: plain stores overwrite it there.
            const bool stream = whole && m_stream && !m_writeLocks[i].wasEmpty;
            m_writeFlags[i] = static_cast<uint8_t>((whole ? kWholeTile : 0) | (stream ? kStreamTile : 0));
            locked = i + 1;
        }
    });
    if (status != kOvkOk) {
        // Nothing was written into them yet.
        for (int32_t k = locked - 1; k >= 0; --k)
            (void)m_buffer->UnlockTileWrite(&m_writeLocks[k], false);
        return status;
    }
    m_lockedColumns = locked;
    m_bandLocked = true;
    return kOvkOk;
}

OvkZResult OvkZTccbSequential::FinishDirectBand(bool closing)
{
    using namespace ovkz_tccb_sequential;
    OvkZMemVirtual* vm = m_buffer->GetVirtualMemory();
    const int32_t written = m_rect.top + m_rowsDone - m_bandTop;  // rows of the band written (from its top)
    const size_t tileRowBytes = static_cast<size_t>(m_tileWidth) * m_pixelSize;
    OvkZResult status = kOvkOk;
    // The streaming stores reach memory before the tiles are let go: another
    // thread (a swap-out, a reader) may read them as soon as they are.
    if (m_stream)
        _mm_sfence();
    for (int32_t i = 0; i < m_lockedColumns; ++i) {
        OvkZTccbTileWrite& lock = m_writeLocks[i];
        bool modified = (m_writeFlags[i] & (kWholeTile | kTileChanged)) != 0;
        if ((m_writeFlags[i] & kWholeTile) != 0 && written < m_tileHeight && vm != nullptr) {
            // Left in the middle: the unwritten rows as the block held them,
            // and changed only if a written row differs from its old bytes.
            const uint8_t* old = vm->LockRead(lock.block);
            if (old != nullptr && old != lock.frame) {
                const size_t head = static_cast<size_t>(written) * tileRowBytes;
                memcpy(lock.frame + head, old + head, m_tileHeight * tileRowBytes - head);
                modified = memcmp(lock.frame, old, head) != 0;
            }
            if (old != nullptr)
                (void)vm->UnlockRead(lock.block);
        }
        const OvkZResult r = m_buffer->UnlockTileWrite(&lock, modified);
        if (status == kOvkOk)
            status = r;
    }
    m_lockedColumns = 0;
    m_bandLocked = false;
    const int32_t t = FloorDiv(m_bandTop, m_tileHeight);
    m_bandTop += m_tileHeight;
    if (status == kOvkOk && m_optimise != 0 && m_buffer->GetSection() != nullptr && !closing) {
        const OvkZRect tileRow(m_tiles.left, t, m_tiles.right, t + 1);
        const OvkZRect pixels = m_buffer->TileRectToPixels(tileRow);
        return m_buffer->GetSection()->Optimize(m_buffer, nullptr, &pixels, true, m_optimise == 2);
    }
    return status;
}

OvkZResult OvkZTccbSequential::ReadRowFromTiles(int32_t y, uint8_t* dst)
{
    using namespace ovkz_tccb_sequential;
    OvkZMemVirtual* vm = m_buffer->GetVirtualMemory();
    if (vm == nullptr)
        return kOvkErrTccbLock;
    const int32_t t = FloorDiv(y, m_tileHeight);
    const size_t rowInTile = static_cast<size_t>(y - t * m_tileHeight) * m_tileWidth * m_pixelSize;
    OvkZResult status = kOvkOk;
    ForEachSegment([&](int32_t i, size_t inTile, size_t at, size_t bytes) {
        const int32_t block = m_buffer->GetTileOrFill(m_tiles.left + i, t);
        const uint8_t* frame = status == kOvkOk ? vm->LockRead(block) : nullptr;
        if (frame == nullptr) {
            status = kOvkErrTccbLock;
            return;
        }
        CopyTileRow(dst + at, frame + rowInTile + inTile, bytes);
        (void)vm->UnlockRead(block);
    });
    return status;
}

OvkZResult OvkZTccbSequential::WriteBand()
{
    using namespace ovkz_tccb_sequential;
    const int32_t s = m_rect.top - m_bandTop;
    const int32_t firstRow = s < 0 ? 0 : s;
    const int32_t rowCount = s < 0 ? s + m_rowsDone : m_rowsDone;
    const int32_t t = FloorDiv(m_rect.top + m_rowsDone - 1, m_tileHeight);
    if (m_buffer->GetSection() != nullptr)
        (void)m_buffer->GetSection()->PrepareVirtualMemory(m_tiles.right - m_tiles.left);

    // A failure leaves the band where it is, so that the same rows are
    // written again by the next call (or at closing).
    for (int32_t c = m_tiles.left; c < m_tiles.right; ++c) {
        const int32_t x0 = c == m_tiles.left ? m_rowOffset : 0;
        const int64_t toRight = static_cast<int64_t>(m_rect.right) - static_cast<int64_t>(c) * m_tileWidth - x0;
        const int32_t w = static_cast<int32_t>(toRight < m_tileWidth - x0 ? toRight : m_tileWidth - x0);
        if (w < 1)
            break;
        const OvkZResult status = WriteTile(c, t, x0, w, firstRow, rowCount);
        if (status != kOvkOk)
            return status;
    }
    m_bandTop += m_tileHeight;
    if (m_optimise != 0 && m_buffer->GetSection() != nullptr) {
        const OvkZRect tileRow(m_tiles.left, t, m_tiles.right, t + 1);
        const OvkZRect pixels = m_buffer->TileRectToPixels(tileRow);
        return m_buffer->GetSection()->Optimize(m_buffer, nullptr, &pixels, true, m_optimise == 2);
    }
    return kOvkOk;
}

OvkZResult OvkZTccbSequential::WriteTile(int32_t column, int32_t tileRow, int32_t x0, int32_t w, int32_t firstRow,
                                         int32_t rowCount)
{
    const bool whole = w == m_tileWidth && rowCount == m_tileHeight && !m_compare && m_mode == kOvkChannelAll;
    OvkZTccbTileWrite lock;
    const OvkZResult locked = m_buffer->LockTileWrite(column, tileRow, whole, &lock);
    if (locked != kOvkOk)
        return locked;
    uint8_t* tile = lock.frame;

    const size_t tileRowBytes = static_cast<size_t>(m_tileWidth) * m_pixelSize;
    const size_t bandRowBytes = static_cast<size_t>(m_bandWidth) * m_pixelSize;
    const uint8_t* band = m_band + (static_cast<size_t>(column - m_tiles.left) * m_tileWidth + x0) * m_pixelSize;
    bool modified = false;
    if (whole) {
        for (int32_t r = 0; r < m_tileHeight; ++r)
            CopyTileRow(tile + r * tileRowBytes, band + r * bandRowBytes, tileRowBytes);
        modified = true;
    } else {
        for (int32_t r = firstRow; r < firstRow + rowCount; ++r)
            if (CopyChannels(m_mode, band + r * bandRowBytes,
                             tile + r * tileRowBytes + static_cast<size_t>(x0) * m_pixelSize, w, m_pixelSize,
                             m_constant, m_blend))
                modified = true;
    }

    return m_buffer->UnlockTileWrite(&lock, modified);
}
