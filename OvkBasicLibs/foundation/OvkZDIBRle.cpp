// Run-length expansion of RLE8 and RLE4 bitmaps into uncompressed ones.
//
// The data are byte pairs read from the bottom row up (the first row in
// memory of the bottom-up picture):
//   n c        (n >= 1) a run of n pixels of value c (4 bits: the two nibbles
//              of c alternate);
//   0 0        end of line;   0 1  end of bitmap;   0 2 dx dy  delta;
//   0 n ...    (n >= 3) n literal pixels, padded to a 16-bit boundary.
// Every read is checked against the data length and every write against the
// destination rows: hostile data can end the expansion, never reach outside.
#include "OvkZDIB.h"

#include "OvkZDIBLayout.h"

#include <limits.h>
#include <string.h>

namespace {
namespace ovkzdib_rle {

// Writes pixels into one destination row, dropping what lies beyond the
// row's bytes (padding included) or beyond the last row.
class RowWriter {
public:
    RowWriter(unsigned char* pixels, int rowBytes, int rows, bool fourBit)
        : m_pixels(pixels), m_rowBytes(rowBytes), m_rows(rows), m_fourBit(fourBit)
    { }

    void Put(long long x, long long row, int value) const
    {
        if (row < 0 || row >= m_rows || x < 0)
            return;
        unsigned char* line = m_pixels + row * m_rowBytes;
        if (!m_fourBit) {
            if (x < m_rowBytes)
                line[x] = static_cast<unsigned char>(value);
            return;
        }
        if (x >= 2LL * m_rowBytes)
            return;
        unsigned char& b = line[x / 2];
        if ((x & 1) == 0)
            b = static_cast<unsigned char>((value & 0x0F) << 4);  // the low nibble is cleared
        else
            b = static_cast<unsigned char>((b & 0xF0) | (value & 0x0F));
    }

private:
    unsigned char* m_pixels;
    int m_rowBytes;
    int m_rows;
    bool m_fourBit;
};

}  // namespace ovkzdib_rle
}  // namespace

bool OvkZDIB::DecodeRLE(const void* source, void* destination, const void* data, int dataLength)
{
    using namespace ovkzdib_rle;
    if (!source || !destination)
        return false;
    const BITMAPINFOHEADER* src = static_cast<const BITMAPINFOHEADER*>(source);
    if (src->biSize != 40 || src->biHeight < 0 || src->biWidth < 1)
        return false;
    const bool rle8 = src->biCompression == BI_RLE8 && src->biBitCount == 8;
    const bool rle4 = src->biCompression == BI_RLE4 && src->biBitCount == 4;
    if (!rle8 && !rle4)
        return false;
    if (src->biClrUsed > INT_MAX)
        return false;
    const int palette = PaletteCount(src->biBitCount, static_cast<int>(src->biClrUsed));
    if (palette < 0)
        return false;
    const long long rowBytes = ovkz_dib::RowBytes64(src->biWidth, src->biBitCount);
    const long long rows = src->biHeight;
    if (rowBytes * rows > INT_MAX)
        return false;

    const unsigned char* in = data ? static_cast<const unsigned char*>(data)
                                   : static_cast<const unsigned char*>(source) + 40 + palette * 4;
    // Without a length of its own, an RLE header's image size is the length
    // of the compressed data; without either there is no safe bound.
    const long long length = dataLength >= 0 ? dataLength : static_cast<long long>(src->biSizeImage);
    if (length <= 0)
        return false;

    BITMAPINFOHEADER* dst = static_cast<BITMAPINFOHEADER*>(destination);
    if (dst != src)
        memmove(dst, src, 40);
    dst->biCompression = BI_RGB;
    dst->biSizeImage = static_cast<DWORD>(rowBytes * rows);
    if (static_cast<const unsigned char*>(source) + 40 != reinterpret_cast<unsigned char*>(dst) + 40)
        memmove(reinterpret_cast<unsigned char*>(dst) + 40, static_cast<const unsigned char*>(source) + 40,
                palette * 4);
    unsigned char* pixels = reinterpret_cast<unsigned char*>(dst) + 40 + palette * 4;

    const RowWriter writer(pixels, static_cast<int>(rowBytes), static_cast<int>(rows), rle4);
    const long long rowPixels = rle4 ? 2 * rowBytes : rowBytes;
    long long pos = 0, x = 0, row = 0;
    while (true) {
        if (pos + 2 > length)
            return false;  // the data end before the bitmap does
        const int n = in[pos];
        const int c = in[pos + 1];
        pos += 2;
        if (n > 0) {
            // An encoded run, cut at the end of the row's bytes.
            for (int i = 0; i < n && x < rowPixels; ++i, ++x)
                writer.Put(x, row, rle4 ? ((i & 1) ? c & 0x0F : c >> 4) : c);
            continue;
        }
        if (c == 0) {  // end of line
            ++row;
            x = 0;
            if (row >= rows)
                return true;
            continue;
        }
        if (c == 1)  // end of bitmap
            return true;
        if (c == 2) {  // delta
            if (pos + 2 > length)
                return false;
            x += in[pos];
            row += in[pos + 1];
            pos += 2;
            if (row >= rows)
                return true;  // nothing more can be written
            continue;
        }
        // An absolute run of c pixels, padded to a 16-bit boundary.
        const long long bytes = rle4 ? (c + 1) / 2 : c;
        if (pos + bytes > length)
            return false;
        for (int i = 0; i < c; ++i, ++x) {
            if (x >= rowPixels)
                continue;
            int v = rle4 ? ((i & 1) ? in[pos + i / 2] & 0x0F : in[pos + i / 2] >> 4) : in[pos + i];
            writer.Put(x, row, v);
        }
        pos += (bytes + 1) / 2 * 2;
    }
}
