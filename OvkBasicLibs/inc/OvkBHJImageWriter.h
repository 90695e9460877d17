#ifndef OVKBHJIMAGEWRITER_H
#define OVKBHJIMAGEWRITER_H
// Pixel sinks of the JPEG decoders: the image writers that turn sample planes
// into pixels of an image buffer (OvkBHJTccbWriter), rows of a 24-bit DIB
// (OvkBHJDIBWriter, read line by line) or Y, Cb and Cr planes
// (OvkBHJYCbCrWriter); the per-pixel converter with the process-wide
// YCbCr-to-RGB tables; and the key-driven block rotation of scrambled
// pictures (OvkBHXferTable).
//
// Samples arrive as the coefficient sinks deliver them (OvkBHJCoefWriter.h):
// a sample s stands for the level s / 4 + 128. Image-buffer pixels are 4
// bytes blue, green, red, alpha; DIB pixels 3 bytes blue, green, red.
#include <stdint.h>

#include "OvkBHJHeaderInfo.h"
#include "OvkZGeometry.h"
#include "OvkZString.h"
#include "OvkZTccb.h"

// The YCbCr-to-RGB lookup tables: 4,096 entries each, 16.16 fixed point,
// indexed by the low twelve bits of a sample. Process-wide, built once
// (thread-safely) on first use, never freed.
struct OvkBHJColorTables {
    int32_t y[4096];
    int32_t cbToG[4096];
    int32_t crToG[4096];
    int32_t crToR[4096];
    int32_t cbToB[4096];

    // The tables, complete before any thread can read them.
    static const OvkBHJColorTables& Get();
};

// Row conversions shared by the writers (OvkBHJPixelConverter.cpp). Each
// converts n pixels from component rows y, cb, cr into 3-byte (BGR) or 4-byte
// (BGRA, alpha 255) pixels.
namespace OvkBHJConvert {
// Through the colour tables.
void TableBGR(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n);
void TableBGRA(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n);
// The vector arithmetic: samples saturated to 16 bits, base = (y >> 2) + 128,
// blue = base + Cb x 29032, green = base - Cb x 5638 - Cr x 11700, red =
// base + Cr x 22970, each product keeping its high 16 bits (rounding down),
// levels saturated to 0..255. Vector routines use SSE2 when the processor
// has it, else the portable form; both give the same bytes.
void VectorBGR(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n);
void VectorBGRA(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n);
void VectorBGRPortable(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n);
// VectorBGR over h rows of n pixels: row r from y + r x inStride (and cb,
// cr alike) into out + r x outStride.
void VectorBGRRows(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t inStride, uint8_t* out,
                   int32_t outStride, int32_t n, int32_t h);
void VectorBGRAPortable(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n);
// VectorBGRA's bytes, with SSE2 stored past the caches where out + 16 k is
// 16-byte aligned (non-temporal stores: no read of the memory first), for a
// writer that fills fresh memory nobody reads soon. The writer ends with
// EndStreaming before the memory is read or handed to another thread.
void VectorBGRAStreaming(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n);
// VectorBGRAStreaming over h rows of n pixels: row r from y + r x inStride
// (and cb, cr alike) into out + r x outStride (bytes); one call for a block.
void VectorBGRAStreamingRows(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t inStride, uint8_t* out,
                             int32_t outStride, int32_t n, int32_t h);
// Orders the streamed stores before every later store (a store fence).
void EndStreaming();
// The per-pixel arithmetic (BGRA, alpha 255): base = y / 4 + 128, and the
// products of the vector arithmetic divided by 65,536, every division
// truncating toward zero; levels clamped to 0..255. It may differ from the
// vector arithmetic by a level or two where samples are negative.
void ArithmeticBGRA(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n);
// A sample as a level: s / 4 + 128 (truncating toward zero), clamped to 0..255.
inline uint8_t Level(int32_t s)
{
    const int32_t v = s / 4 + 128;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}
}  // namespace OvkBHJConvert

// Whether the vector (MMX) paths are taken: bit 11 of the processor feature
// word. Tests may turn them off for the whole process.
namespace OvkBHJVectorPath {
bool Available();
void SetDisabled(bool disabled);
}  // namespace OvkBHJVectorPath

// The per-pixel conversion of one sample from each component row it uses.
class OvkBHJPixelConverter {
public:
    // Settles colourKind 0 in the header (one component: grey; ids 'R', 'G',
    // 'B': RGB; other three components: YCbCr) and chooses the conversion.
    void Init(OvkBHJHeaderInfo* header);
    // Builds the colour tables unless built.
    static void BuildTables();
    // Converts one pixel into red, green, blue and advances the rows used.
    void Convert(const int32_t** rows);
    // Converts n pixels of rows into BGR or BGRA bytes; a BGRA conversion of
    // a grey or RGB picture leaves the alpha bytes alone.
    void ConvertRow(const int32_t* const* rows, uint8_t* out, int32_t n, int32_t bytesPerPixel) const;

    int32_t red = 0;
    int32_t blue = 0;
    int32_t green = 0;
    int32_t kind = kOvkBHJColourGrey;
};

// The pixel sink interface.
class OvkBHJImageWriter {
public:
    OvkBHJImageWriter() { }
    virtual ~OvkBHJImageWriter() { }
    OvkBHJImageWriter(const OvkBHJImageWriter&) = delete;
    OvkBHJImageWriter& operator=(const OvkBHJImageWriter&) = delete;

    // A band of w x h samples per component at (x, y); rows are w samples
    // apart. Writers clip to the picture.
    virtual void PutRows(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) = 0;
    // One MCU area; the base forwards to PutRows.
    virtual void PutBlock(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows)
    {
        PutRows(x, y, w, h, rows);
    }
    virtual void PutMcu(int32_t x, int32_t y, const int16_t* blocks)
    {
        (void)x;
        (void)y;
        (void)blocks;
    }
    virtual bool CanPutMcu() { return false; }
    virtual void PutMcu2(int32_t x, int32_t y, const int16_t* blocks)
    {
        (void)x;
        (void)y;
        (void)blocks;
    }
    virtual bool CanPutMcu2() { return false; }
    // Whether the decoder must stop after each MCU row.
    virtual bool SuspendsPerRow() { return false; }
    // Copies the next buffered row; false when none is buffered.
    virtual bool GetLine(void* destination)
    {
        (void)destination;
        return false;
    }
    virtual bool HasLine() { return false; }
    virtual void SetMcuGrid(int32_t columns, int32_t rows, int32_t maxH, int32_t maxV);

    int32_t mcuColumns = -1;
    int32_t mcuRows = -1;
    int32_t mcuWidth = -1;
    int32_t mcuHeight = -1;
    bool hasName = false;
    OvkZString name;
};

// Writes 32-bit pixels straight into the tiles of an image buffer.
class OvkBHJTccbWriter : public OvkBHJImageWriter {
public:
    // Neither the header nor the buffer is owned; a null one throws
    // OvkBHJXERR 4100. The name is kept.
    OvkBHJTccbWriter(OvkBHJHeaderInfo* header, OvkZTccb* target, const char* name);
    // Finishes (releases the tile in hand).
    ~OvkBHJTccbWriter() override;

    // Row-by-row access over the band; the written rectangle becomes the band.
    void PutRows(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) override;
    // One MCU into the tile that holds it (kept locked for the next MCU).
    void PutBlock(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) override;
    // Releases the tile in hand and extends the buffer's image rectangle by
    // the written rectangle; answers the written rectangle.
    OvkZRect Finish();
    // Chooses the table path (false) or the vector path (true, when the
    // processor has it) for YCbCr pictures.
    void UseVectorPath(bool on);

private:
    void ReleaseTile();
    bool TakeTile(int32_t column, int32_t row);
    // n pixels of an MCU into a tile row (alpha 255 for YCbCr, else kept).
    void ConvertBlockRow(const int32_t* const* rows, uint8_t* out, int32_t n);
    // cw of w pixels of a band row (alpha 255).
    void ConvertBandRow(const int32_t* const* rows, uint8_t* out, int32_t cw, int32_t w);

    OvkBHJHeaderInfo* m_header;  // not owned
    OvkZTccb* m_target;          // not owned
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    int32_t m_tileRowBytes = 0;
    OvkBHJPixelConverter m_converter;
    OvkZTccbTileWrite m_tile;  // the tile in hand (frame null: none)
    OvkZRect m_rect;
    bool m_vector = false;
    uint8_t* m_rowBuffer = nullptr;  // owned, PutRows' row of pixels
    int32_t m_rowBufferPixels = 0;
};

// Keeps one MCU row of 24-bit pixel rows for line-by-line reading.
class OvkBHJDIBWriter : public OvkBHJImageWriter {
public:
    // The header is not owned. Throws OvkBHJXERR 4101 when the band cannot
    // be had.
    explicit OvkBHJDIBWriter(OvkBHJHeaderInfo* header);
    ~OvkBHJDIBWriter() override;

    void PutRows(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) override
    {
        PutBlock(x, y, w, h, rows);
    }
    // Converts the block into the band at its columns (the band grows for
    // blocks taller than 16 rows; rows it cannot hold are dropped).
    void PutBlock(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) override;
    // MCUs of two luminance blocks, one Cb and one Cr block (16 x 8 pixels).
    void PutMcu(int32_t x, int32_t y, const int16_t* blocks) override;
    bool CanPutMcu() override { return true; }
    bool SuspendsPerRow() override { return true; }
    // 3 x width bytes of the next band row.
    bool GetLine(void* destination) override;
    bool HasLine() override { return m_rowsAvailable > 0; }
    // The next band row where it lies (3 x width bytes, good until the next
    // block is put), moved past as GetLine does; null when none is ready. A
    // derived GetLine takes it to convert the row without copying it first.
    const uint8_t* TakeLine();
    void UseVectorPath(bool on);

protected:
    // For a derived PutBlock that places a block's pixels itself: the rows of
    // the block that PutBlock would keep (clipped to the picture and to what
    // the band can be grown to hold), false for a block outside the picture.
    bool ClipBlock(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* cw, int32_t* ch);
    // Counts ch rows (ClipBlock's) as the band's rows, the band left as it
    // is: GetLine and TakeLine walk them as after PutBlock.
    void CountRows(int32_t ch);
    // Whether BGRARow converts this picture (YCbCr pictures only).
    bool HasBGRARow() const { return m_converter.kind == kOvkBHJColourYCbCr; }
    // n pixels of component rows as 4-byte pixels, alpha 255, by the same
    // arithmetic PutBlock uses for its 3-byte pixels (the same first three
    // bytes). YCbCr pictures only.
    void BGRARow(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n) const;
    // BGRARow's bytes, streamed past the caches on the vector path
    // (OvkBHJConvert::VectorBGRAStreaming: EndStreaming before a read).
    void BGRARowStreaming(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n) const;
    // BGRARowStreaming over h rows of n pixels (component rows inStride
    // samples apart, pixel rows outStride bytes apart).
    void BGRARowsStreaming(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t inStride, uint8_t* out,
                           int32_t outStride, int32_t n, int32_t h) const;

private:
    bool GrowBand(int32_t rows);

    OvkBHJHeaderInfo* m_header;  // not owned
    int32_t m_width;
    int32_t m_height;
    int32_t m_rowBytes;
    int32_t m_stride;
    int32_t m_bandRows = 16;
    uint8_t* m_band = nullptr;  // owned
    int32_t m_rowsAvailable = 0;
    uint8_t* m_next = nullptr;
    bool m_vector = false;
    OvkBHJPixelConverter m_converter;
};

// Keeps one MCU row as 8-bit Y, Cb and Cr planes (YCbCr pictures).
class OvkBHJYCbCrWriter : public OvkBHJImageWriter {
public:
    // The header is not owned. Throws OvkBHJXERR 4101 when the band cannot
    // be had.
    explicit OvkBHJYCbCrWriter(OvkBHJHeaderInfo* header);
    ~OvkBHJYCbCrWriter() override;

    void PutRows(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) override
    {
        PutBlock(x, y, w, h, rows);
    }
    void PutBlock(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) override;
    bool SuspendsPerRow() override { return true; }
    // One row record: A bytes of Y, A / Cb step bytes of Cb, A / Cr step of Cr.
    bool GetLine(void* destination) override;
    bool HasLine() override { return m_rowsAvailable > 0; }
    int32_t GetRecordBytes() const { return m_recordBytes; }

private:
    OvkBHJHeaderInfo* m_header;  // not owned
    int32_t m_width;
    int32_t m_height;
    int32_t m_cbH = 1, m_cbV = 1, m_crH = 1, m_crV = 1;
    int32_t m_aligned;
    int32_t m_cbBytes;
    int32_t m_crBytes;
    int32_t m_recordBytes;
    int32_t m_bandRows = 16;
    uint8_t* m_band = nullptr;  // owned
    int32_t m_rowsAvailable = 0;
    uint8_t* m_next = nullptr;
};

// Key-driven block rotation of scrambled pictures: a permutation of the MCU
// positions derived from a key text, whose entries modulo 4 are also the
// rotation codes of the blocks.
class OvkBHXferTable {
public:
    OvkBHXferTable() { }
    ~OvkBHXferTable() { delete[] m_entries; }
    OvkBHXferTable(const OvkBHXferTable&) = delete;
    OvkBHXferTable& operator=(const OvkBHXferTable&) = delete;

    // A permutation of 0..count - 1 from the key; false when memory is
    // refused or the count is below 1.
    bool Build(const char* key, int32_t count);
    // The entries in turn modulo 4, starting again after the last.
    int32_t Next();
    // The same code with 1 and 3 exchanged.
    int32_t NextInverse();
    // Entry i (the destination of item i); i itself outside the table.
    int32_t Entry(int32_t i) const { return i >= 0 && i < m_count ? m_entries[i] : i; }
    int32_t GetCount() const { return m_count; }
    // Turns 64 coefficients in natural order: 0 none, 1 a quarter turn
    // clockwise, 2 a half turn, 3 a quarter turn counter-clockwise.
    static void RotateBlock(int16_t* block, int32_t code);

private:
    int32_t* m_entries = nullptr;  // owned
    int32_t m_count = 0;
    int32_t m_next = 0;
};

#endif
