// Image writers: sample planes into image-buffer tiles, into a band of
// 24-bit rows, or into Y, Cb and Cr planes.
#include "OvkBHJImageWriter.h"

#include <new>
#include <string.h>

#include "OvkBHJError.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

namespace {
namespace ovkbhj_image_writer {

// w, h clipped to a picture of width x height from (x, y); false when
// nothing of the rectangle lies inside it.
bool Clip(int32_t x, int32_t y, int32_t w, int32_t h, int32_t width, int32_t height, int32_t* cw, int32_t* ch)
{
    // A negative origin is refused, not moved to 0, so callers can use x and y as offsets without
    // a sign check. The clipping subtracts x from width instead of adding w to x, which keeps a
    // large w from overflowing.
    if (x < 0 || y < 0 || w < 1 || h < 1)
        return false;
    *cw = w < width - x ? w : width - x;
    *ch = h < height - y ? h : height - y;
    // With width 100, x = 96 and w = 16 give cw = 4; x = 100 gives 0 and the rectangle is refused.
    return *cw > 0 && *ch > 0;
}

// A band of rows bytes x rows, or null.
uint8_t* NewBand(int64_t stride, int64_t rows)
{
    // The product is taken in 64 bits and limited to 2^31 bytes before it is narrowed to size_t.
    if (stride <= 0 || rows <= 0 || stride * rows > (int64_t(1) << 31))
        return nullptr;
    uint8_t* band = new (std::nothrow) uint8_t[static_cast<size_t>(stride * rows)];
    // Zeroed so that columns no block has written read as 0 and not as old heap contents.
    if (band != nullptr)
        memset(band, 0, static_cast<size_t>(stride * rows));
    return band;
}

// Moves a plane pointer on by n samples but keeps an absent plane null, so the converters can
// still tell that it is missing.
const int32_t* Offset(const int32_t* row, int64_t n)
{
    return row != nullptr ? row + n : nullptr;
}

}  // namespace ovkbhj_image_writer
}  // namespace

// Keeps the grid in MCUs and the MCU size in samples: factors of 2 x 2 give an MCU of 16 x 16.
void OvkBHJImageWriter::SetMcuGrid(int32_t columns, int32_t rows, int32_t maxH, int32_t maxV)
{
    mcuColumns = columns;
    mcuRows = rows;
    mcuWidth = 8 * maxH;
    mcuHeight = 8 * maxV;
}

// ---------------------------------------------------------------- image buffer

OvkBHJTccbWriter::OvkBHJTccbWriter(OvkBHJHeaderInfo* header, OvkZTccb* target, const char* text)
    : m_header(header), m_target(target)
{
    // The writer stores 4-byte pixels: a buffer of another pixel size would
    // be written past its tiles.
    if (header == nullptr || target == nullptr || target->GetPixelSize() != 4)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrTableClass));
    m_tileWidth = target->GetTileWidth();
    m_tileHeight = target->GetTileHeight();
    m_tileRowBytes = 4 * m_tileWidth;
    m_converter.Init(header);
    m_vector = OvkBHJVectorPath::Available();
    if (text != nullptr) {
        hasName = true;
        name = text;
    }
}

// Finish may still unlock a held tile through m_target, so the image buffer has to outlive the
// writer.
OvkBHJTccbWriter::~OvkBHJTccbWriter()
{
    (void)Finish();
    delete[] m_rowBuffer;
}

// Asking for the vector path has effect only where the processor offers it; otherwise the tables
// stay in use.
void OvkBHJTccbWriter::UseVectorPath(bool on)
{
    m_vector = on && OvkBHJVectorPath::Available();
}

// Keeps one tile locked from call to call, because neighbouring blocks mostly fall into the same
// one. On false no tile could be locked and the caller leaves those pixels out.
bool OvkBHJTccbWriter::TakeTile(int32_t column, int32_t row)
{
    if (m_tile.frame != nullptr && column == m_tile.column && row == m_tile.row)
        return true;
    // The old tile is given back before the next lock, so the writer holds one tile at a time.
    ReleaseTile();
    // An empty cell is written into a reference to the fill tile, which
    // becomes a block of its own when it is released.
    return m_target->LockTileWrite(column, row, false, &m_tile) == kOvkOk;
}

// A non-null frame is the mark that a tile is held; with none in hand this does nothing.
void OvkBHJTccbWriter::ReleaseTile()
{
    if (m_tile.frame != nullptr)
        (void)m_target->UnlockTileWrite(&m_tile, true);
}

// Gives back the held tile and passes the written rectangle to the target. PutBlock relies on
// this, since it only enlarges m_rect, while PutRows reports its band itself.
OvkZRect OvkBHJTccbWriter::Finish()
{
    if (m_tile.frame != nullptr) {
        ReleaseTile();
        if (m_rect.Width() > 0 && m_rect.Height() > 0)
            m_target->ExtendRect(m_rect);
    }
    return m_rect;
}

// Converts n pixels of one row for PutBlock. YCbCr has its own fast routines; every other colour
// kind goes through the general converter with 4 bytes a pixel.
void OvkBHJTccbWriter::ConvertBlockRow(const int32_t* const* rows, uint8_t* out, int32_t n)
{
    if (m_converter.kind == kOvkBHJColourYCbCr) {
        if (m_vector)
            OvkBHJConvert::VectorBGRA(rows[0], rows[1], rows[2], out, n);
        else
            OvkBHJConvert::TableBGRA(rows[0], rows[1], rows[2], out, n);
    } else {
        m_converter.ConvertRow(rows, out, n, 4);
    }
}

void OvkBHJTccbWriter::ConvertBandRow(const int32_t* const* rows, uint8_t* out, int32_t cw, int32_t w)
{
    if (m_converter.kind == kOvkBHJColourYCbCr) {
        // A whole band row: eight pixels a step through the vector unit and
        // the w mod 8 left over through the per-pixel arithmetic. A row cut
        // at the picture's right edge goes through the tables.
        if (m_vector && cw == w) {
            // For w = 20 this gives 16: two vector steps, then 4 pixels from sample 16 and output
            // byte 64 on.
            const int32_t whole = w & ~7;
            OvkBHJConvert::VectorBGRA(rows[0], rows[1], rows[2], out, whole);
            OvkBHJConvert::ArithmeticBGRA(rows[0] + whole, rows[1] + whole, rows[2] + whole, out + 4 * whole,
                                          w - whole);
        } else {
            OvkBHJConvert::TableBGRA(rows[0], rows[1], rows[2], out, cw);
        }
        return;
    }
    // The fourth byte is preset to 0xFF before the conversion, so it stays opaque wherever the
    // converter does not store it.
    for (int32_t i = 0; i < cw; ++i)
        out[4 * i + 3] = 0xFF;
    m_converter.ConvertRow(rows, out, cw, 4);
}

// Writes a band whose planes hold w samples a row, rows following each other without a gap.
// Clipping shortens what is written, never the step between input rows, which stays w.
void OvkBHJTccbWriter::PutRows(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows)
{
    using namespace ovkbhj_image_writer;
    int32_t cw, ch;
    if (!Clip(x, y, w, h, m_header->width, m_header->height, &cw, &ch))
        return;
    const OvkZPoint first = m_target->GetTileIndex(x, y);
    // The last pixel is inclusive, hence the - 1; without it a band ending exactly on a tile edge
    // would count as touching the next tile.
    const OvkZPoint last = m_target->GetTileIndex(x + cw - 1, y + ch - 1);
    if (first == last) {
        // A band inside one tile (an MCU of a progressive picture): straight
        // into the tile, which stays in hand for the next one.
        if (TakeTile(first.x, first.y)) {
            // Position inside the tile: with tiles 256 wide, x = 272 lies in tile 1 at ox = 16.
            const int32_t ox = x - first.x * m_tileWidth;
            const int32_t oy = y - first.y * m_tileHeight;
            for (int32_t r = 0; r < ch; ++r) {
                const int32_t* at[3] = {Offset(rows[0], int64_t(r) * w), Offset(rows[1], int64_t(r) * w),
                                        Offset(rows[2], int64_t(r) * w)};
                ConvertBandRow(at, m_tile.frame + (oy + r) * m_tileRowBytes + 4 * ox, cw, w);
            }
        }
    } else {
        // The accessor locks the tiles itself.
        ReleaseTile();
        OvkZTccbSequential* access = m_target->CreateSequential(OvkZRect(x, y, x + cw, y + ch), true, 1, false,
                                                                kOvkChannelAll, nullptr, nullptr);
        // Without an accessor the band is dropped, and m_rect keeps its former value.
        if (access == nullptr)
            return;
        // The row buffer only grows and is reused by later bands. A failed allocation records a
        // size of 0, so the next band tries again.
        if (m_rowBufferPixels < cw) {
            delete[] m_rowBuffer;
            m_rowBuffer = new (std::nothrow) uint8_t[static_cast<size_t>(cw) * 4];
            m_rowBufferPixels = m_rowBuffer != nullptr ? cw : 0;
        }
        if (m_rowBuffer != nullptr) {
            for (int32_t r = 0; r < ch; ++r) {
                const int32_t* at[3] = {Offset(rows[0], int64_t(r) * w), Offset(rows[1], int64_t(r) * w),
                                        Offset(rows[2], int64_t(r) * w)};
                memset(m_rowBuffer, 0xFF, static_cast<size_t>(cw) * 4);
                ConvertBandRow(at, m_rowBuffer, cw, w);
                // The first row that cannot be written ends the band; the accessor is still closed
                // below.
                if (access->WriteLine(m_rowBuffer) != kOvkOk)
                    break;
            }
        }
        (void)m_target->DeleteSequential(access);
    }
    // Replaces the rectangle where PutBlock forms a union: after this call m_rect describes this
    // band alone, and the target is told of it at once.
    m_rect.Set(x, y, x + cw, y + ch);
    m_target->ExtendRect(m_rect);
}

// Walks the clipped block tile by tile. With tiles 256 high, y = 248 and 16 rows are split into
// 248 to 255 and 256 to 263, each part converted into its own tile.
void OvkBHJTccbWriter::PutBlock(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows)
{
    using namespace ovkbhj_image_writer;
    int32_t cw, ch;
    if (!Clip(x, y, w, h, m_header->width, m_header->height, &cw, &ch))
        return;
    // An MCU lies in one tile when its size divides the tile's; otherwise it
    // is written tile by tile.
    for (int32_t ty = y; ty < y + ch;) {
        const OvkZPoint tile = m_target->GetTileIndex(x, ty);
        const int32_t yEnd = (tile.y + 1) * m_tileHeight < y + ch ? (tile.y + 1) * m_tileHeight : y + ch;
        for (int32_t tx = x; tx < x + cw;) {
            const OvkZPoint cell = m_target->GetTileIndex(tx, ty);
            const int32_t xEnd = (cell.x + 1) * m_tileWidth < x + cw ? (cell.x + 1) * m_tileWidth : x + cw;
            // A tile that cannot be locked is skipped; tx and ty move on all the same, so the
            // loops end.
            if (TakeTile(cell.x, cell.y)) {
                const int32_t ox = tx - cell.x * m_tileWidth;
                const int32_t oy = ty - cell.y * m_tileHeight;
                for (int32_t r = 0; r < yEnd - ty; ++r) {
                    // Index of the first input sample of this row, counted from the block's own
                    // corner. The step is the unclipped w, because the planes keep their full
                    // rows.
                    const int64_t at = int64_t(ty - y + r) * w + (tx - x);
                    const int32_t* in[3] = {Offset(rows[0], at), Offset(rows[1], at), Offset(rows[2], at)};
                    ConvertBlockRow(in, m_tile.frame + (oy + r) * m_tileRowBytes + 4 * ox, xEnd - tx);
                }
            }
            tx = xEnd;
        }
        ty = yEnd;
    }
    // The union with the written rectangle as it stands, all 0 at first.
    m_rect.Union(OvkZRect(x, y, x + cw, y + ch));
}

// ---------------------------------------------------------------- DIB rows

OvkBHJDIBWriter::OvkBHJDIBWriter(OvkBHJHeaderInfo* header) : m_header(header)
{
    // A negative size becomes 0, and Clip then refuses every block.
    m_width = header->width > 0 ? header->width : 0;
    m_height = header->height > 0 ? header->height : 0;
    m_rowBytes = 3 * m_width;
    // Rows are spaced by the width rounded up to 16 pixels plus 4 bytes: width 100 gives 112 * 3 +
    // 4 = 340 bytes, of which 300 are picture. Even width 0 leaves a stride of 4, so the band can
    // still be allocated.
    m_stride = 3 * ((m_width + 15) & ~15) + 4;
    m_band = ovkbhj_image_writer::NewBand(m_stride, m_bandRows);
    if (m_band == nullptr)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
    m_next = m_band;
    m_converter.Init(header);
    m_vector = OvkBHJVectorPath::Available();
}

OvkBHJDIBWriter::~OvkBHJDIBWriter()
{
    delete[] m_band;
}

void OvkBHJDIBWriter::UseVectorPath(bool on)
{
    m_vector = on && OvkBHJVectorPath::Available();
}

// Allocates the taller band before freeing the old one, so a failure leaves the writer as it was.
// The contents are not copied: rows not yet taken are lost, and pointers into the old band end
// here.
bool OvkBHJDIBWriter::GrowBand(int32_t rows)
{
    uint8_t* band = ovkbhj_image_writer::NewBand(m_stride, rows);
    if (band == nullptr)
        return false;
    delete[] m_band;
    m_band = band;
    m_bandRows = rows;
    m_next = m_band;
    m_rowsAvailable = 0;
    return true;
}

// The band holds one row of blocks. y serves only to clip; the block goes to band row 0 at byte 3
// * x, so blocks of the same row of MCUs land side by side. Each call makes the rows available
// again from the top, so lines are to be taken after the last block of the row and before the next
// row overwrites them.
void OvkBHJDIBWriter::PutBlock(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows)
{
    using namespace ovkbhj_image_writer;
    int32_t cw, ch;
    if (!Clip(x, y, w, h, m_width, m_height, &cw, &ch))
        return;
    // Blocks taller than the band (sampling factors above 2, or a one-eighth
    // picture handed over at once) need a taller band.
    if (ch > m_bandRows && !GrowBand(ch))
        ch = m_bandRows;
    if (m_converter.kind == kOvkBHJColourYCbCr && m_vector) {
        OvkBHJConvert::VectorBGRRows(rows[0], rows[1], rows[2], w, m_band + 3 * x, m_stride, cw, ch);
        m_rowsAvailable = ch;
        m_next = m_band;
        return;
    }
    for (int32_t r = 0; r < ch; ++r) {
        const int64_t at = int64_t(r) * w;
        const int32_t* in[3] = {Offset(rows[0], at), Offset(rows[1], at), Offset(rows[2], at)};
        uint8_t* out = m_band + r * m_stride + 3 * x;
        if (m_converter.kind == kOvkBHJColourYCbCr) {
            if (m_vector)
                OvkBHJConvert::VectorBGR(in[0], in[1], in[2], out, cw);
            else
                OvkBHJConvert::TableBGR(in[0], in[1], in[2], out, cw);
        } else {
            m_converter.ConvertRow(in, out, cw, 3);
        }
    }
    m_rowsAvailable = ch;
    m_next = m_band;
}

// Takes an MCU of 16 x 8 pixels straight from its four blocks of 64: left luma, right luma, Cb at
// 128 and Cr at 192. Colour kinds other than YCbCr are ignored. The band is not grown here, so it
// must hold 8 rows already.
void OvkBHJDIBWriter::PutMcu(int32_t x, int32_t y, const int16_t* blocks)
{
    if (m_converter.kind != kOvkBHJColourYCbCr || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    const int32_t cw = m_width - x < 16 ? m_width - x : 16;
    const int32_t ch = m_height - y < 8 ? m_height - y : 8;
    const int16_t* cb = blocks + 128;
    const int16_t* cr = blocks + 192;
    for (int32_t r = 0; r < ch; ++r) {
        uint8_t* out = m_band + r * m_stride + 3 * x;
        for (int32_t c = 0; c < cw; ++c) {
            // Pixel c = 11 of row 2 reads sample 2 * 8 + 3 = 19 of the right luma block and chroma
            // sample 2 * 8 + 5 = 21, which it shares with c = 10.
            const int32_t ys = (c < 8 ? blocks : blocks + 64)[r * 8 + (c & 7)];
            const int32_t cbs = cb[r * 8 + c / 2];
            const int32_t crs = cr[r * 8 + c / 2];
            OvkBHJConvert::TableBGR(&ys, &cbs, &crs, out + 3 * c, 1);
        }
    }
    m_rowsAvailable = ch;
    m_next = m_band;
}

// Prepares the band for a caller that converts into it by itself and then calls CountRows. The
// band may be replaced here, so a pointer into it has to be taken afterwards. If it cannot grow,
// ch is cut to the rows it has.
bool OvkBHJDIBWriter::ClipBlock(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* cw, int32_t* ch)
{
    if (!ovkbhj_image_writer::Clip(x, y, w, h, m_width, m_height, cw, ch))
        return false;
    if (*ch > m_bandRows && !GrowBand(*ch))
        *ch = m_bandRows;
    return true;
}

// Makes the first ch rows available and sets reading back to the top, as PutBlock does after its
// own conversion.
void OvkBHJDIBWriter::CountRows(int32_t ch)
{
    m_rowsAvailable = ch;
    m_next = m_band;
}

void OvkBHJDIBWriter::BGRARow(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n) const
{
    if (m_vector)
        OvkBHJConvert::VectorBGRA(y, cb, cr, out, n);
    else
        OvkBHJConvert::TableBGRA(y, cb, cr, out, n);
}

void OvkBHJDIBWriter::BGRARowStreaming(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out,
                                       int32_t n) const
{
    if (m_vector)
        OvkBHJConvert::VectorBGRAStreaming(y, cb, cr, out, n);
    else
        OvkBHJConvert::TableBGRA(y, cb, cr, out, n);
}

// inStride counts samples and outStride counts bytes. Without the vector unit the rows go one by
// one through the tables, which give the same layout of 4 bytes a pixel.
void OvkBHJDIBWriter::BGRARowsStreaming(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t inStride,
                                        uint8_t* out, int32_t outStride, int32_t n, int32_t h) const
{
    if (m_vector) {
        OvkBHJConvert::VectorBGRAStreamingRows(y, cb, cr, inStride, out, outStride, n, h);
        return;
    }
    for (int32_t r = 0; r < h; ++r) {
        const int64_t at = int64_t(r) * inStride;
        OvkBHJConvert::TableBGRA(y + at, cb + at, cr + at, out + int64_t(r) * outStride, n);
    }
}

// Copies the 3 * width picture bytes without the spare bytes of the stride; the destination must
// have room for them.
bool OvkBHJDIBWriter::GetLine(void* destination)
{
    const uint8_t* line = TakeLine();
    if (line == nullptr)
        return false;
    memcpy(destination, line, static_cast<size_t>(m_rowBytes));
    return true;
}

// Hands out a row inside the band without copying. The pointer is good until the next block is
// put, which overwrites the band or may replace it. Null means that every available row has been
// taken.
const uint8_t* OvkBHJDIBWriter::TakeLine()
{
    if (m_rowsAvailable <= 0)
        return nullptr;
    const uint8_t* line = m_next;
    m_next += m_stride;
    --m_rowsAvailable;
    return line;
}

// ---------------------------------------------------------------- YCbCr planes

OvkBHJYCbCrWriter::OvkBHJYCbCrWriter(OvkBHJHeaderInfo* header) : m_header(header)
{
    m_width = header->width > 0 ? header->width : 0;
    m_height = header->height > 0 ? header->height : 0;
    if (header->componentCount >= 3) {
        // The steps are used as divisors below, so anything under 1 is taken as 1.
        m_cbH = header->components[1].hUpsample > 0 ? header->components[1].hUpsample : 1;
        m_cbV = header->components[1].vUpsample > 0 ? header->components[1].vUpsample : 1;
        m_crH = header->components[2].hUpsample > 0 ? header->components[2].hUpsample : 1;
        m_crV = header->components[2].vUpsample > 0 ? header->components[2].vUpsample : 1;
    }
    // Width 100 is aligned to 112. With Cb and Cr steps of 2 the chroma parts take 56 bytes each,
    // and a record is 112 + 56 + 56 = 224 bytes.
    m_aligned = (m_width + 15) & ~15;
    // Chroma parts hold one byte per step (rounded up for steps that do not
    // divide 16).
    m_cbBytes = (m_aligned + m_cbH - 1) / m_cbH;
    m_crBytes = (m_aligned + m_crH - 1) / m_crH;
    m_recordBytes = m_aligned + m_cbBytes + m_crBytes;
    m_band = ovkbhj_image_writer::NewBand(m_recordBytes, m_bandRows);
    if (m_band == nullptr)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
    m_next = m_band;
}

OvkBHJYCbCrWriter::~OvkBHJYCbCrWriter()
{
    delete[] m_band;
}

// Writes a block into records that hold the Y, Cb and Cr parts of one row one after another. The
// luma plane must be present; a null chroma plane leaves its part untouched.
void OvkBHJYCbCrWriter::PutBlock(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows)
{
    int32_t cw, ch;
    if (!ovkbhj_image_writer::Clip(x, y, w, h, m_width, m_height, &cw, &ch))
        return;
    // The new band is allocated before the old one goes, so a failure costs only the rows beyond
    // the old height.
    if (ch > m_bandRows) {
        uint8_t* band = ovkbhj_image_writer::NewBand(m_recordBytes, ch);
        if (band != nullptr) {
            delete[] m_band;
            m_band = band;
            m_bandRows = ch;
        } else {
            ch = m_bandRows;
        }
    }
    for (int32_t r = 0; r < ch; ++r) {
        uint8_t* record = m_band + int64_t(r) * m_recordBytes;
        const int32_t* ys = rows[0] + int64_t(r) * w;
        for (int32_t i = 0; i < cw; ++i)
            record[x + i] = OvkBHJConvert::Level(ys[i]);
        // Chroma is stored in every m_cbV-th record; the records between keep the Cb bytes they
        // had.
        if (rows[1] != nullptr && r % m_cbV == 0) {
            const int32_t* cb = rows[1] + int64_t(r) * w;
            // Takes one sample per step and does not average. With m_aligned = 112, a step of 2
            // and x = 16, the sample at i = 4 goes to byte 112 + 10 = 122.
            for (int32_t i = 0; i < cw; i += m_cbH)
                record[m_aligned + (x + i) / m_cbH] = OvkBHJConvert::Level(cb[i]);
        }
        if (rows[2] != nullptr && r % m_crV == 0) {
            const int32_t* cr = rows[2] + int64_t(r) * w;
            for (int32_t i = 0; i < cw; i += m_crH)
                record[m_aligned + m_cbBytes + (x + i) / m_crH] = OvkBHJConvert::Level(cr[i]);
        }
    }
    m_rowsAvailable = ch;
    m_next = m_band;
}

// Copies a whole record, alignment included, so the destination needs m_recordBytes and not just
// the picture width.
bool OvkBHJYCbCrWriter::GetLine(void* destination)
{
    if (m_rowsAvailable <= 0)
        return false;
    memcpy(destination, m_next, static_cast<size_t>(m_recordBytes));
    m_next += m_recordBytes;
    --m_rowsAvailable;
    return true;
}
