#ifndef OVKZTCCB_H
#define OVKZTCCB_H
// The tiled image buffer: a rectangle of 1-, 2-, 4-, 8- or 16-byte pixels cut
// into tiles of 4,096 bytes, each tile a block of the virtual memory of the
// buffer's section; and its sparse tile table.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "OvkZObject.h"

class OvkZMemVirtual;
class OvkZTccb;
class OvkZLookUpTableSet;
class OvkZTccbSection;
class OvkZTccbSequential;

// Size of a caller's pixel array, in pixels.
struct OvkZArraySize {
    int32_t width = 0;
    int32_t height = 0;

    OvkZArraySize() { }
    OvkZArraySize(int32_t w, int32_t h) : width(w), height(h) { }
};

// One row record of the tile table: the cells of one tile row from column
// firstColumn on.
struct OvkZTccbBlockRow {
    int32_t firstColumn;
    int32_t cellCount;  // 0 or less: an empty row
    int32_t* cells;     // block indexes, -1 = empty cell; owned by the table
};

// The tile table: a sparse two-level table of block indexes addressed by
// (tile column, tile row). Arrays are reallocated to exactly the size needed.
// The table owns its arrays but not the block references its cells stand
// for: those are its owner's business.
class OvkZTccbBlock {
public:
    enum { kEmpty = -1 };

    OvkZTccbBlock() { }
    ~OvkZTccbBlock() { Clear(); }
    OvkZTccbBlock(const OvkZTccbBlock&) = delete;
    OvkZTccbBlock& operator=(const OvkZTccbBlock&) = delete;

    // The block index of a cell; -1 outside the table or for an empty cell.
    int32_t GetTile(int32_t column, int32_t row) const;
    // Stores a block index, growing the table as needed. References are not
    // touched: the caller hands over the one the cell now holds and releases
    // the one it replaced. 0, or -10003 when the table cannot grow (nothing
    // changed then).
    [[nodiscard]] OvkZResult SetTile(int32_t column, int32_t row, int32_t block);
    // Makes this empty table a copy of source (over a tile rectangle, right
    // and bottom exclusive, for CopyRange), taking a new reference on every
    // copied non-empty cell. 0, or the first failing reference's code: the
    // copy stops there and only the cells that got a reference are kept.
    [[nodiscard]] OvkZResult CopyFrom(OvkZMemVirtual* vm, const OvkZTccbBlock& source);
    [[nodiscard]] OvkZResult CopyRange(OvkZMemVirtual* vm, const OvkZTccbBlock& source, const OvkZRect& tiles);
    // Frees the arrays; the table is empty afterwards.
    void Clear();

    int32_t GetFirstRow() const { return m_firstRow; }
    int32_t GetRowCount() const { return m_rowCount; }
    // Row record i (0 .. row count - 1), for walking every cell.
    const OvkZTccbBlockRow& GetRowRecord(int32_t i) const { return m_rows[i]; }
    // Number of non-empty cells.
    int32_t CountTiles() const;

protected:
    // The copy over an inclusive span of columns and rows.
    OvkZResult CopySpan(OvkZMemVirtual* vm, const OvkZTccbBlock& source, int64_t left, int64_t top, int64_t lastColumn,
                        int64_t lastRow);

    int32_t m_firstRow = 0;
    int32_t m_rowCount = 0;  // 0 = empty table
    OvkZTccbBlockRow* m_rows = nullptr;
};

// One tile of a buffer locked for writing in place (OvkZTccb::LockTileWrite).
struct OvkZTccbTileWrite {
    int32_t column = 0;
    int32_t row = 0;
    int32_t block = -1;        // the block the frame belongs to
    bool wasEmpty = false;     // the cell had no block: it borrows the fill tile's
    uint8_t* frame = nullptr;  // the tile's bytes while locked
};

// Memory callback of a buffer: asked to give memory back (the owner frees a
// cached picture, which may delete the buffer). False stops the round.
typedef bool (*OvkZTccbCallback)(void* data, OvkZTccb* buffer);

// The image buffer. Created, listed and deleted only by its section
// (OvkZTccbSection); reference holders (OvkZObjRef) share it through its
// OvkZObjContents part, and the last of them hands it back to the section.
// Every non-empty cell and the fill tile hold one reference to their block.
// A buffer has no lock: one thread at a time works on it.
class OvkZTccb : public OvkZListElement, public OvkZObjContents, public OvkZTccbBlock {
public:
    enum { kTileBytes = 4096 };

    // Listed nowhere, empty table, image rectangle (0, 0, 0, 0), no fill
    // tile, the next serial number, a heap copy of the name (none for null
    // or empty). Not usable before Init or InitCopyRect.
    OvkZTccb(OvkZTccbSection* section, int32_t kind, const char* name);
    // Releases every cell's and the fill tile's reference while the section
    // still has its virtual memory. Only the section deletes a buffer.
    ~OvkZTccb() override;

    // Hands the buffer back to its section, which unlists and deletes it;
    // answers false so that the last reference holder deletes nothing.
    bool Dispose() override;

    // Sets the geometry of the pixel size and creates the fill tile: byte i
    // of the tile is pattern byte (i mod length), zeros without a pattern.
    // -10402 for a pixel size other than 1, 2, 4, 8, 16; -10403 when the
    // fill tile cannot be locked; codes of the virtual memory.
    [[nodiscard]] OvkZResult Init(int32_t pixelSize, const void* pattern, int32_t patternLength);
    // Makes this new buffer a copy of the source's pixels inside rect,
    // sharing tiles. With clear, the parts of the border tiles outside rect
    // are made equal to the fill tile.
    [[nodiscard]] OvkZResult InitCopyRect(OvkZTccb* source, const OvkZRect& rect, bool clear);

    // Copies the pixel size bytes of pixel (x, y) to destination.
    [[nodiscard]] OvkZResult GetPixel(int32_t x, int32_t y, void* destination);
    // Copies the pixels of bufferRect into the caller's array (arraySize
    // pixels, rows contiguous) at callerRect. 4- and 8-byte pixels only
    // (-10402); -10406 when the rectangles differ in size.
    [[nodiscard]] OvkZResult ReadRect(const OvkZRect& bufferRect, const OvkZRect& callerRect, void* pixels,
                                      const OvkZArraySize& arraySize);
    // The reverse copy, for every pixel size; extends the image rectangle
    // over bufferRect once every tile is written.
    [[nodiscard]] OvkZResult WriteRect(const OvkZRect& bufferRect, const OvkZRect& callerRect, const void* pixels,
                                       const OvkZArraySize& arraySize);

    // Locks the tile at (column, row) for writing: an empty cell first takes
    // a new reference to the fill tile, a shared block gives a private frame
    // (zeros with noCopy). 0; -10403 when it cannot be locked; the code of
    // the reference. Nothing stays locked or referenced after a failure.
    [[nodiscard]] OvkZResult LockTileWrite(int32_t column, int32_t row, bool noCopy, OvkZTccbTileWrite* lock);
    // Locks count tiles of tile row row from column firstColumn for writing
    // into locks[0 .. count - 1], as LockTileWrite with noCopy locks each; the
    // new blocks of the empty cells are taken at once (one hold of the
    // virtual memory's locks for the row). An empty cell's tile whose pixels
    // all lie inside overwritten comes uncleared (its frame may hold another
    // block's bytes): the caller writes every byte of it before it unlocks it
    // modified, or unlocks it unmodified (the cell stays empty). Every other
    // tile comes as LockTileWrite gives it (an empty cell's in zeros); with
    // keepPartial a tile not wholly inside overwritten comes as LockTileWrite
    // without noCopy gives it (an empty cell's as a copy of the fill tile, a
    // shared block's with its bytes). 0, or the code of the first tile that
    // cannot be locked: nothing stays locked then. Each lock ends with
    // UnlockTileWrite.
    [[nodiscard]] OvkZResult LockTileRowWrite(int32_t firstColumn, int32_t row, int32_t count,
                                              const OvkZRect& overwritten, OvkZTccbTileWrite* locks,
                                              bool keepPartial = false);
    // Ends the lock. Modified bytes of a shared block become a block of their
    // own entered in the table; an empty cell left unmodified stays empty. 0,
    // or the code of the failing step (the write is then lost, nothing leaks).
    OvkZResult UnlockTileWrite(OvkZTccbTileWrite* lock, bool modified);

    // The image rectangle, all zero while it is empty.
    OvkZRect GetRect() const;
    // Grows the image rectangle to hold rect (each edge by itself).
    void ExtendRect(const OvkZRect& rect);
    void ExtendRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Sets the image rectangle to the empty state, which only grows.
    void SetRectEmpty();
    // The image rectangle as stored (the empty state included).
    const OvkZRect& GetStoredRect() const { return m_rect; }

    // Tile geometry; every division rounds toward minus infinity.
    OvkZPoint GetTileIndex(int32_t x, int32_t y) const;
    OvkZRect GetTileRect(const OvkZRect& pixels) const;
    OvkZRect GetInnerTileRect(const OvkZRect& pixels) const;
    // Edges saturate at the 32-bit range.
    OvkZRect TileRectToPixels(const OvkZRect& tiles) const;

    // Row access over rect (OvkZTccbSequential.h): a reader, or a writer
    // with an optimise mode (0 none, 1 resident blocks, 2 also from the swap
    // file), compare, a channel mode and its constant or blend set (neither
    // owned). A writer first reserves real memory for the rectangle. Null for
    // a rectangle narrower or lower than 1 pixel, or when memory is short.
    OvkZTccbSequential* CreateSequential(const OvkZRect& rect, bool writing, int optimiseMode, bool compare,
                                         int32_t channelMode, const uint32_t* constant,
                                         const OvkZLookUpTableSet* blend);
    // Deletes an accessor (null is ignored); a writer writes its last band
    // first. Answers 0.
    OvkZResult DeleteSequential(OvkZTccbSequential* sequential);

    // A new buffer of the same section with this buffer's pixel size and
    // fill tile and no pixels; kind below 1 or a null name take this
    // buffer's. Null on failure.
    OvkZTccb* Duplicate(int position = -1, int32_t kind = 0, const char* name = nullptr);

    OvkZTccbSection* GetSection() const { return m_section; }  // not owned
    // The section's virtual memory; null once the section is closed.
    OvkZMemVirtual* GetVirtualMemory() const;
    int32_t GetPixelSize() const { return m_pixelSize; }
    int32_t GetTileWidth() const { return m_tileWidth; }
    int32_t GetTileHeight() const { return m_tileHeight; }
    int32_t GetFillTile() const { return m_fillTile; }
    // Replaces the fill tile's index; the caller hands over its reference
    // and releases the old one.
    void SetFillTile(int32_t block) { m_fillTile = block; }
    // The block that stands for a tile: the cell, or the fill tile.
    int32_t GetTileOrFill(int32_t column, int32_t row) const;

    uint32_t GetSerialNumber() const { return m_serial; }
    void SetSerialNumber(uint32_t serial) { m_serial = serial; }
    // Stamps the buffer with the next number of the process-wide counter.
    void Restamp() { m_serial = NextSerialNumber(); }
    // Takes a number from the process-wide counter (read, then advanced, in
    // one indivisible step). Other library objects draw from it as well.
    static uint32_t NextSerialNumber();

    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    const char* GetName() const { return m_name; }  // null when none

    void SetCallback(OvkZTccbCallback callback, void* data)
    {
        m_callback = callback;
        m_callbackData = data;
    }
    OvkZTccbCallback GetCallback() const { return m_callback; }
    void* GetCallbackData() const { return m_callbackData; }

    // Takes the pixel size, tile size and image rectangle of source (a
    // duplicate's geometry, before its table is copied).
    void CopyGeometry(const OvkZTccb& source);
    // Whether the pixel size is one a buffer can have.
    static bool IsPixelSize(int32_t pixelSize);
    // The tile width of a pixel size; 0 for any other size.
    static int32_t TileWidthOf(int32_t pixelSize);

protected:
    // Writes the fill tile's bytes over the parts of the border tiles of
    // the tile rectangle that lie outside rect (InitCopyRect's clear step).
    OvkZResult ClearOutside(const OvkZRect& rect, const OvkZRect& tiles);
    // Makes one region of one tile (tile-local pixels) equal to the fill
    // tile's bytes when it is not already.
    OvkZResult ClearRegion(int32_t column, int32_t row, const uint8_t* fill, int32_t x0, int32_t y0, int32_t x1,
                           int32_t y1);

    OvkZTccbSection* m_section;  // not owned; holds the virtual memory of every block
    int32_t m_pixelSize = 0;
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    int32_t m_fillTile = -1;  // -1 = none
    OvkZRect m_rect;          // right and bottom exclusive
    OvkZTccbCallback m_callback = nullptr;
    void* m_callbackData = nullptr;  // not owned
    uint32_t m_serial;
    int32_t m_kind;
    char* m_name = nullptr;  // owned heap copy; null = none
};

// Random pixel access to one buffer (not owned) by its tiles: Position
// locks for reading the tile that holds a pixel (a pixel outside the
// buffer's tiles reads the fill tile) and keeps it locked until the next
// Position, Release, Attach, Detach or the end of the cursor, so that
// neighbouring pixels cost no further lock. One thread uses a cursor.
class OvkZTccbTileCursor {
public:
    OvkZTccbTileCursor() { }
    explicit OvkZTccbTileCursor(OvkZTccb* buffer) { Attach(buffer); }
    ~OvkZTccbTileCursor() { Release(); }
    OvkZTccbTileCursor(const OvkZTccbTileCursor&) = delete;
    OvkZTccbTileCursor& operator=(const OvkZTccbTileCursor&) = delete;

    // Releases what it held and works on buffer (null: none).
    void Attach(OvkZTccb* buffer);
    // Releases the held tile and forgets the buffer.
    void Detach();
    // Unlocks the held tile, if any.
    void Release();
    // Holds the tile of pixel (x, y), the tile index rounded toward minus
    // infinity. 0, or -10403 without a buffer or when the tile cannot be
    // locked (nothing is held then).
    [[nodiscard]] OvkZResult Position(int32_t x, int32_t y);
    // The address of pixel (x, y) in the held tile; null when no tile is
    // held or the pixel lies outside it.
    const uint8_t* PixelAddress(int32_t x, int32_t y) const;

    OvkZTccb* GetBuffer() const { return m_buffer; }
    int32_t GetBytesPerPixel() const { return m_bytesPerPixel; }
    // The held tile's pixels; all zero when none is held.
    const OvkZRect& GetTileRect() const { return m_tileRect; }

private:
    OvkZTccb* m_buffer = nullptr;  // not owned
    int32_t m_bytesPerPixel = 0;
    int32_t m_block = -1;  // the tile locked for reading, -1 none
    OvkZRect m_tileRect;
    const uint8_t* m_data = nullptr;  // the locked tile's bytes
};

#endif
