#ifndef OVKBHJIMAGEREADER_H
#define OVKBHJIMAGEREADER_H
// Pixel sources of the JPEG encoder: they describe the picture and its
// default coding in an OvkBHJHeaderInfo and deliver block areas of one
// colour component at a time, converted from RGB to level-shifted Y, Cb or
// Cr in 1/256 units; and the process-wide RGB-to-YCbCr tables they use.
#include <stdint.h>
#include <windows.h>

#include "OvkBHJError.h"
#include "OvkBHJHeaderInfo.h"
#include "OvkZTccb.h"

// Results of OvkBHJTccbReader's tile access.
enum : int32_t {
    kOvkBHJTileLockFailed = -10403,  // a direct-mode tile could not be locked (or copied)
    kOvkBHJTileNotHeld = -10408,     // released with no tile in hand
};

// The eight conversion tables Tk[x] = trunc(x * c_k * 256) for x = 0..255,
// c_k = 0.299, 0.587, 0.114, -0.16874, -0.33126, 0.5, -0.41869, -0.08131
// (single precision). Built once per process, the first time Get is called
// on any thread; read-only afterwards.
class OvkBHJYccTables {
public:
    // The R, G and B tables and the offset of one component (0 Y, 1 Cb, 2 Cr).
    struct Selector {
        const int32_t* r;
        const int32_t* g;
        const int32_t* b;
        int32_t offset;
        float cr, cg, cb;  // the coefficients times 256 (exact), for the vector form
    };

    static const OvkBHJYccTables& Get();
    Selector Select(int32_t component) const;
    // One component value of a pixel: R table[r] + G table[g] + B table[b] + offset.
    static int32_t Convert(const Selector& s, uint8_t r, uint8_t g, uint8_t b)
    {
        return s.r[r] + s.g[g] + s.b[b] + s.offset;
    }
    const int32_t* Table(int k) const { return m_tables[k]; }
    // One component of count pixels step bytes apart (blue, green, red
    // first) into out. The SSE2 form computes trunc(x c_k 256) in single
    // precision four pixels at a time, which is each table entry exactly
    // (256 c_k is exact, and scaling by 256 commutes with rounding); it
    // reads no byte past the first `readable` bytes at p (at least the
    // pixels' own; more lets it take the last group whole).
    static void ConvertRowPortable(const Selector& s, const uint8_t* p, int32_t step, int32_t count, int32_t* out);
    static void ConvertRowSse2(const Selector& s, const uint8_t* p, int32_t step, int32_t count, int32_t* out,
                               int64_t readable);
    // `rows` rows of `count` pixels, rowStride bytes apart, into out with
    // outStride values a row: ConvertRow's values, each row read as far as
    // `readable` bytes from its first pixel.
    static void ConvertRows(const Selector& s, const uint8_t* first, int64_t rowStride, int32_t step, int32_t count,
                            int32_t rows, int32_t* out, int32_t outStride, int64_t readable);
    // All three components of `rows` rows of `count` pixels at once, into
    // planes[0] (Y), planes[1] (Cb) and planes[2] (Cr), outStride values a
    // row: each plane holds ConvertRows' values of its component. The
    // pixels are read and split once for the three. The portable form takes
    // any pixel size; the SSE2 form 3- and 4-byte pixels (others go the
    // portable way), each row read as far as `readable` bytes.
    static void ConvertRowsYccPortable(const uint8_t* first, int64_t rowStride, int32_t step, int32_t count,
                                       int32_t rows, int32_t* const planes[3], int32_t outStride);
    static void ConvertRowsYcc(const uint8_t* first, int64_t rowStride, int32_t step, int32_t count, int32_t rows,
                               int32_t* const planes[3], int32_t outStride, int64_t readable);
    // The SSE2 form for 3- and 4-byte pixels, the portable one otherwise.
    static void ConvertRow(const Selector& s, const uint8_t* p, int32_t step, int32_t count, int32_t* out,
                           int64_t readable)
    {
        if (step == 3 || step == 4)
            ConvertRowSse2(s, p, step, count, out, readable);
        else
            ConvertRowPortable(s, p, step, count, out);
    }

private:
    OvkBHJYccTables();
    int32_t m_tables[8][256];
    float m_scaled[8];  // c_k 256
};

// The pixel source interface.
class OvkBHJImageReader {
public:
    enum { kMaxAreaRowsTogether = 8 };
    virtual ~OvkBHJImageReader() = default;
    // Writes width x height component values of the area at (x, y), row by
    // row, into out (width x height entries). 0, or a negative code when
    // the pixels could not be had; out is then filled with 0.
    [[nodiscard]] virtual int32_t GetBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component,
                                           int32_t* out) = 0;
    // Fills the picture's description and default coding; false for null.
    virtual bool GetHeader(OvkBHJHeaderInfo* header) = 0;
    // The areas the encoder takes its blocks from (its MCUs: width and
    // height 8 or 16, at multiples of themselves), or 0 x 0 for none. A
    // source may then convert the whole area around the first block asked
    // of it into all three components at once and answer the area's other
    // blocks from those planes: the same values, each pixel read once.
    // Every call drops whatever a source holds.
    virtual void SetCodingArea(int32_t width, int32_t height)
    {
        (void)width;
        (void)height;
    }
    // A second source over the same pixels giving the same answers, for
    // another thread to read while this one is used elsewhere (owned by the
    // caller, deleted before this source); null when the source has none.
    // Sources of a derived type answer null unless they give their own.
    virtual OvkBHJImageReader* NewPartner() const { return nullptr; }
    // How many rows of coding areas (of the height last given to
    // SetCodingArea) a caller best reads together, area column by area
    // column: a source held in tiles answers the areas a tile is tall, so
    // that each tile is taken once for all of them. 1 by default.
    virtual int32_t AreaRowsTogether() const { return 1; }

protected:
    // The defaults both sources give: 8-bit precision, three components
    // (ids 1, 2, 3; tables 0, 1, 1; 4:2:0), the T.81 K.1 and K.2 tables,
    // YCbCr.
    static void FillDefaultHeader(OvkBHJHeaderInfo* header, int32_t width, int32_t height);
};

// One coding area of a source in its three component planes (Y, Cb, Cr),
// the columns and rows past the picture's edge repeating as in a block.
struct OvkBHJAreaPlanes {
    enum { kMaxSide = 16 };
    int32_t width = 0;  // the coding area's shape; 0: no planes kept
    int32_t height = 0;
    int32_t x = -1;  // the area held; -1: none
    int32_t y = -1;
    alignas(16) int32_t planes[3][kMaxSide * kMaxSide];

    // Takes the shape (dropped unless 1 to 16 each way) and drops the area held.
    void SetShape(int32_t w, int32_t h);
    // The corner of the area around the block (bx, by, bw, bh) of a
    // component, the block lying inside the picture's width x height at its
    // corner; false when planes serve no such block.
    bool AreaOf(int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t component, int32_t pictureWidth,
                int32_t pictureHeight, int32_t* ax, int32_t* ay) const;
    // The block at (bx, by) of the held area's component into out.
    void CopyBlock(int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t component, int32_t* out) const;
};

// A source over a 24-bit or 32-bit BI_RGB DIB in memory (neither owned).
class OvkBHJDIBReader : public OvkBHJImageReader {
public:
    // Throws OvkBHJXERR 4096 for a null header or bits, 4097 for any other
    // compression or bit count (or a size whose rows cannot be addressed).
    OvkBHJDIBReader(const BITMAPINFOHEADER* header, const void* bits);
    int32_t GetBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out) override;
    bool GetHeader(OvkBHJHeaderInfo* header) override;
    void SetCodingArea(int32_t width, int32_t height) override;
    // Another reader over the same header and bits.
    OvkBHJImageReader* NewPartner() const override;

private:
    OvkBHJAreaPlanes m_area;
    const BITMAPINFOHEADER* m_header;  // not owned
    const uint8_t* m_bits;             // not owned
    int32_t m_width = 0;
    int32_t m_height = 0;  // absolute
    int32_t m_bitCount = 0;
    int64_t m_stride = 0;            // bytes from one picture row to the next, top down
    const uint8_t* m_top = nullptr;  // the picture's top row
};

// A source over an image buffer (not owned), read through its tiles: in
// place when the image rectangle starts on a tile corner, else copied tile
// area by tile area into a scratch tile.
class OvkBHJTccbReader : public OvkBHJImageReader {
public:
    // Throws OvkBHJXERR 4096 for a null buffer, 4097 for pixels of fewer
    // than four bytes (the source reads three bytes per pixel).
    explicit OvkBHJTccbReader(OvkZTccb* buffer);
    ~OvkBHJTccbReader() override;
    int32_t GetBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out) override;
    bool GetHeader(OvkBHJHeaderInfo* header) override;
    // Kept only for areas that divide the tiles (an area never spans two).
    void SetCodingArea(int32_t width, int32_t height) override;
    // Another reader over the same buffer (its tiles are only read, under
    // the virtual memory's own locks).
    OvkBHJImageReader* NewPartner() const override;
    // The areas a tile is tall, when the tiles lie on the picture's grid.
    int32_t AreaRowsTogether() const override;
    // Gives back the tile still in hand. 0, -10408 when there is none, or
    // the unlock result.
    int32_t Finish();

private:
    int32_t TakeTile(int32_t column, int32_t row);
    // The tile under the area at (x, y) in hand: the first pixel, the
    // columns and rows inside both the picture and the tile, and the bytes
    // readable from the first pixel of a row. 0 or TakeTile's code.
    int32_t Locate(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t** first, int32_t* columns,
                   int32_t* rows, int64_t* readable);

    OvkBHJAreaPlanes m_area;
    OvkZTccb* m_buffer;  // not owned
    OvkZRect m_rect;     // the image rectangle at construction
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    int32_t m_pixelBytes = 0;
    int32_t m_tileRowBytes = 0;
    int32_t m_heldIndex = -1;         // direct mode: the locked block, -1 none
    const uint8_t* m_held = nullptr;  // the pixels of the tile in hand
    int32_t m_heldColumn = -1;        // tile column and row in hand, -1 none
    int32_t m_heldRow = -1;
    bool m_copyMode = false;
    uint8_t* m_scratch = nullptr;  // owned; copy mode only
};

#endif
