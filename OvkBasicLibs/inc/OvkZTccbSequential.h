#ifndef OVKZTCCBSEQUENTIAL_H
#define OVKZTCCBSEQUENTIAL_H
// Row access to an image buffer, a band of one tile height at a time across
// the rectangle's tile columns: a reader loads the band from the tiles; a
// writer of whole pixels copies each row into the band's locked tiles, one
// with other channel modes (or compare) collects the band's rows and merges
// them into the tiles when it is full.
#include <stddef.h>
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZTccb.h"

class OvkZLookUpTableSet;
class OvkZTccb;

// Channel modes of a writing accessor (bit patterns; only these are used).
// Every mode but 17 works on 4-byte pixels only; any other code acts as 17.
enum OvkZChannelMode : int32_t {
    kOvkChannelColour = 1,         // bytes 0 to 2 from the row, alpha kept
    kOvkChannelSetColour = 4,      // bytes 0 to 2 from the constant
    kOvkChannelAlpha = 16,         // byte 3 from the row, colour kept
    kOvkChannelAll = 17,           // the whole pixel from the row
    kOvkChannelBlend = 51,         // the row blended over the pixel by its alpha
    kOvkChannelSetAlpha = 64,      // byte 3 from the constant
    kOvkChannelSetAll = 68,        // all four bytes from the constant
    kOvkChannelComposite = 85,     // the row composited through a blend set
    kOvkChannelAlphaProduct = 96,  // alpha times the row's alpha / 255
};

// A row accessor over a rectangle of one buffer (not owned; it must outlive
// the accessor). Made by OvkZTccb::CreateSequential in reading or writing
// state and deleted by OvkZTccb::DeleteSequential; one thread uses it.
class OvkZTccbSequential {
public:
    // Closes: a writer writes its last band and, with an optimise mode,
    // makes identical tiles of its rectangle share blocks. Errors of closing
    // are not reported.
    virtual ~OvkZTccbSequential();
    OvkZTccbSequential(const OvkZTccbSequential&) = delete;
    OvkZTccbSequential& operator=(const OvkZTccbSequential&) = delete;

    // The next row's pixels inside the band (row width x pixel size bytes,
    // valid until the next call); null for a writer or when a tile cannot be
    // read.
    uint8_t* ReadLine();
    // The next row copied into row (row width x pixel size bytes; null only
    // advances): 0, or -10409 past the last row or when it cannot be read.
    // The form of a pull callback's body.
    [[nodiscard]] OvkZResult ReadLineInto(void* row);
    // Takes the next row (row width x pixel size bytes); null only advances.
    // -10407 for a reader, -10003 when the band cannot be allocated, else the
    // status of writing a full band into the tiles (the position stays then).
    [[nodiscard]] OvkZResult WriteLine(const void* row);

    const OvkZRect& GetRect() const { return m_rect; }
    int32_t GetRowsDone() const { return m_rowsDone; }
    bool IsWriting() const { return m_writing; }

    // The channel copy of a run of n pixels from a row into a destination:
    // answers whether the destination changed. Modes other than 17 change
    // nothing unless the pixel size is 4; the constant is 0 when null; mode
    // 85 without a blend set changes nothing.
    static bool CopyChannels(int32_t mode, const uint8_t* row, uint8_t* dst, int32_t n, int32_t pixelSize,
                             const uint32_t* constant, const OvkZLookUpTableSet* blend);

    // The bytes of one tile row (128 for a tile of 32 4-byte pixels) copied
    // between a tile and the band. A band's load or write copies 32 of them
    // a tile, some 750,000 for a 24-megapixel picture: a call of the
    // runtime's memcpy for each costs more than the bytes it moves, so the
    // accessor copies them in 16-byte moves, four at a time, and the tail
    // byte by byte. The portable form is the plain memcpy.
    static void CopyTileRow(uint8_t* dst, const uint8_t* src, size_t bytes);
    static void CopyTileRowPortable(uint8_t* dst, const uint8_t* src, size_t bytes);
    // The same bytes as CopyTileRow, the 16-byte moves into a 16-byte aligned
    // destination as streaming stores, which bypass the cache: the lines are
    // not read in before they are overwritten. The caller fences
    // (_mm_sfence) before anyone else may read dst; an unaligned destination
    // takes CopyTileRow.
    static void CopyTileRowStreaming(uint8_t* dst, const uint8_t* src, size_t bytes);

    // A direct writer of a rectangle of at least this many bytes writes its
    // whole tiles with streaming stores: a picture past the caches' size
    // would only push its own first rows out of them.
    static constexpr int64_t kStreamBytes = int64_t(8) << 20;

private:
    friend class OvkZTccb;
    OvkZTccbSequential() { }
    // Fills the fields; false when the band geometry does not fit in memory.
    bool Setup(OvkZTccb* buffer, const OvkZRect& rect, bool writing, int optimiseMode, bool compare,
               int32_t channelMode, const uint32_t* constant, const OvkZLookUpTableSet* blend);
    bool AllocateBand();
    // A direct writer's row buffer and per-column lock tables; false
    // without memory.
    bool AllocateRowState();
    // Calls segment(column index, byte offset in the tile row, byte offset
    // in the rectangle's row, bytes) for the row's part in each tile column.
    template <class Segment> void ForEachSegment(Segment segment) const;
    OvkZResult LoadBand();
    // A writer without a band (see WriteLineDirect in the .cpp).
    OvkZResult WriteLineDirect(const uint8_t* row);
    OvkZResult LockWriteBand();
    OvkZResult FinishDirectBand(bool closing);
    OvkZResult ReadRowFromTiles(int32_t y, uint8_t* dst);
    OvkZResult WriteBand();
    OvkZResult WriteTile(int32_t column, int32_t tileRow, int32_t x0, int32_t w, int32_t firstRow, int32_t rowCount);
    void Close();

    enum : uint8_t { kWholeTile = 1, kTileChanged = 2, kStreamTile = 4 };  // m_writeFlags

    OvkZTccb* m_buffer = nullptr;  // not owned
    OvkZRect m_rect;
    OvkZRect m_tiles;       // tile range, right and bottom exclusive
    OvkZRect m_tilePixels;  // the tile range in pixels
    bool m_writing = false;
    uint8_t m_optimise = 0;  // 0 none, 1 resident blocks, 2 also from the swap file
    bool m_compare = false;  // always merge through the channel copy
    int32_t m_mode = kOvkChannelAll;
    uint32_t m_constantValue = 0;                 // the constant, taken when made
    const uint32_t* m_constant = nullptr;         // points at m_constantValue, or null
    const OvkZLookUpTableSet* m_blend = nullptr;  // not owned
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    int32_t m_rowWidth = 0;
    int32_t m_pixelSize = 0;
    int32_t m_bandWidth = 0;    // pixels
    int32_t m_rowOffset = 0;    // pixels from the band's left to the rectangle's
    uint8_t* m_band = nullptr;  // owned; bandWidth x pixelSize x tileHeight bytes (readers, merging writers)
    int32_t m_bandTop = 0;
    int32_t m_rowsDone = 0;
    bool m_direct = false;      // a writer of whole pixels without compare: rows straight into the tiles
    bool m_stream = false;      // a direct writer of kStreamBytes or more: whole tiles by streaming stores
    bool m_bandLocked = false;  // a direct writer holds the band's tiles locked
    uint8_t* m_row = nullptr;   // owned; rowWidth x pixelSize bytes (a skipped row's bytes)
    OvkZTccbTileWrite* m_writeLocks = nullptr;  // owned; a direct writer's lock of each tile column
    uint8_t* m_writeFlags = nullptr;            // owned; kWholeTile, kTileChanged of each
    int32_t m_lockedColumns = 0;
    int32_t* m_readBlocks = nullptr;   // owned (malloc); a reader's band: the block of each tile column
    uint8_t** m_readFrames = nullptr;  // owned (malloc); their frames while the band loads
};

// Holds a row accessor of a buffer and gives it back to that buffer
// (OvkZTccb::DeleteSequential) when it goes or is reset.
class OvkZTccbSequentialHolder {
public:
    OvkZTccbSequentialHolder() { }
    OvkZTccbSequentialHolder(OvkZTccb* buffer, OvkZTccbSequential* s) : m_buffer(buffer), m_s(s) { }
    ~OvkZTccbSequentialHolder() { Reset(); }
    OvkZTccbSequentialHolder(const OvkZTccbSequentialHolder&) = delete;
    OvkZTccbSequentialHolder& operator=(const OvkZTccbSequentialHolder&) = delete;

    OvkZTccbSequential* get() const { return m_s; }
    OvkZTccbSequential* operator->() const { return m_s; }
    explicit operator bool() const { return m_s != nullptr; }
    // Gives the held accessor back, then holds s of buffer (null: nothing).
    void Reset(OvkZTccb* buffer = nullptr, OvkZTccbSequential* s = nullptr)
    {
        if (m_s != nullptr)
            (void)m_buffer->DeleteSequential(m_s);
        m_buffer = buffer;
        m_s = s;
    }

private:
    OvkZTccb* m_buffer = nullptr;  // not owned
    OvkZTccbSequential* m_s = nullptr;
};

#endif
