// The head of a BMP file and the loading of its picture, shared by the BMP
// reader, the codec library's BMP decoder and the BMP size probe.
//
// Loading reads the 54-byte head (the 14-byte file header and a 40-byte
// information header, or 26 bytes for an OS/2 core header), builds a packed
// DIB with the header, masks and palette (OvkZDIB::NewPacked), then takes
// the pixel rows in one request to the file interface and leaves them where
// it keeps them (its mapped view, memory block or read buffer). RLE8 and
// RLE4 data are expanded into the packed DIB instead, and rows stored
// without padding are copied into it padded.
//
// Every size read from the file is outside input: counts, offsets and row
// bytes are checked in 64 bits against the file size before anything is
// allocated or read.
#include "OvkBGBmp.h"

#include "OvkBGFio.h"
#include "OvkZByteOrder.h"
#include "OvkZDIB.h"

#include <limits.h>
#include <new>
#include <string.h>

namespace {
namespace ovkbg_bmp_layout {

const int kHeadBytes = 54;
const int kCoreHeadBytes = 26;  // file header and the OS/2 core header
const long long kRleFreeBytes = 16 << 20;
const long long kRleMostRatio = 256;

// Bytes of a stored row without padding; -1 for a bit count BMP files do
// not use.
long long UnpaddedRowBytes(long long width, int bitCount)
{
    switch (bitCount) {
    case 1:
        return (width + 7) / 8;
    case 4:
        return (width + 1) / 2;
    case 8:
        return width;
    case 16:
        return width * 2;
    case 24:
        return width * 3;
    case 32:
        return width * 4;
    case 48:
        return width * 6;
    default:
        return -1;
    }
}

unsigned char* PaletteOf(BITMAPINFOHEADER* packed)
{
    const int masks = packed->biCompression == BI_BITFIELDS ? 12 : 0;
    return reinterpret_cast<unsigned char*>(packed) + 40 + masks;
}

// Reads until count bytes arrived or the file has no more; the bytes read.
unsigned int ReadFull(OvkBGFioBase* file, void* destination, unsigned int count)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    unsigned int total = 0;
    while (total < count) {
        const unsigned int n = file->Read(out + total, count - total, nullptr);
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

// The fields of a Windows information header (40 bytes or longer): size,
// depth, coding, resolution and palette.
OvkBResult ParseInfoHeader(const unsigned char* head, unsigned int headerSize, OvkBGBmpLayout* l, long long* w,
                           long long* h)
{
    *w = static_cast<int>(OvkZByteOrder::GetUInt32(head + 18, false));
    *h = static_cast<int>(OvkZByteOrder::GetUInt32(head + 22, false));
    l->bitCount = static_cast<int>(OvkZByteOrder::GetUInt16(head + 28, false));
    l->compression = OvkZByteOrder::GetUInt32(head + 30, false);
    l->xPerMetre = static_cast<int>(OvkZByteOrder::GetUInt32(head + 38, false));
    l->yPerMetre = static_cast<int>(OvkZByteOrder::GetUInt32(head + 42, false));
    unsigned int coloursUsed = OvkZByteOrder::GetUInt32(head + 46, false);
    if (coloursUsed == 0xFFFFFF)
        coloursUsed = 0;
    if (l->bitCount == 24)
        coloursUsed = 0;
    if (coloursUsed > INT_MAX)
        return kOvkBGBmpNotUsable;
    l->paletteCount = OvkZDIB::PaletteCount(l->bitCount, static_cast<int>(coloursUsed));
    // Longer headers (108 and 124 bytes) keep their palette behind themselves.
    const long long at = headerSize > 40 ? 14 + static_cast<long long>(headerSize) : kHeadBytes;
    l->paletteOffset = static_cast<int>(at > INT_MAX ? INT_MAX : at);
    if (l->compression == BI_BITFIELDS && headerSize <= 40)
        l->paletteOffset += 12;
    l->paletteEntryBytes = 4;
    switch (l->compression) {
    case BI_RGB:
        return kOvkBOk;
    case BI_RLE8:
    case BI_RLE4:
        // Run-length data are stored bottom row first, at their own depth.
        if (l->bitCount != (l->compression == BI_RLE8 ? 8 : 4) || *h < 0)
            return kOvkBGBmpNotUsable;
        return kOvkBOk;
    case BI_BITFIELDS:
        if (l->bitCount != 16 && l->bitCount != 32)
            return kOvkBGBmpNotUsable;
        return kOvkBOk;
    default:
        return kOvkBGBmpNotUsable;  // JPEG, PNG and other codings inside a BMP
    }
}

}  // namespace ovkbg_bmp_layout
}  // namespace

OvkBResult OvkBGBmpLayout::Parse(const unsigned char* head, int headBytes, long long fileSize)
{
    using namespace ovkbg_bmp_layout;
    *this = OvkBGBmpLayout();
    if (headBytes < 2)
        return kOvkBFailed;
    if (head[0] != 'B' || head[1] != 'M')
        return kOvkBGBmpNotUsable;
    if (headBytes < 18)
        return kOvkBFailed;
    const unsigned int headerSize = OvkZByteOrder::GetUInt32(head + 14, false);
    core = headerSize == 12;
    if (headBytes < (core ? kCoreHeadBytes : kHeadBytes))
        return kOvkBFailed;
    if (fileSize < headBytes)
        return kOvkBFailed;

    const long long offset = OvkZByteOrder::GetUInt32(head + 10, false);
    long long w;
    long long h;
    if (core) {
        w = OvkZByteOrder::GetUInt16(head + 18, false);
        h = OvkZByteOrder::GetUInt16(head + 20, false);  // core bitmaps are always stored bottom row first
        bitCount = static_cast<int>(OvkZByteOrder::GetUInt16(head + 24, false));
        paletteCount = OvkZDIB::DefaultPaletteCount(bitCount);
        paletteOffset = kCoreHeadBytes;
        paletteEntryBytes = 3;
    } else {
        const OvkBResult r = ParseInfoHeader(head, headerSize, this, &w, &h);
        if (r != kOvkBOk)
            return r;
    }
    rle = compression == BI_RLE8 || compression == BI_RLE4;
    if (paletteCount < 0 || w < 1 || h == 0 || h == INT_MIN)
        return kOvkBGBmpNotUsable;
    const long long rows = h < 0 ? -h : h;
    if (paletteOffset + static_cast<long long>(paletteCount) * paletteEntryBytes > fileSize)
        return kOvkBGBmpNotUsable;  // a palette larger than the file

    // Row bytes: padded and unpadded; both must fit with every row.
    const long long unpadded = UnpaddedRowBytes(w, bitCount);
    if (unpadded < 0)
        return kOvkBGBmpNotUsable;
    const long long padded = (w * bitCount + 31) / 32 * 4;
    if (padded > INT_MAX || rows > INT_MAX / padded)
        return kOvkBGBmpNotUsable;  // rows whose bytes overflow
    if (offset > fileSize)
        return kOvkBGBmpNotUsable;  // a pixel offset past the end
    if (compression == BI_BITFIELDS && fileSize < padded * rows + 12 + kHeadBytes)
        return kOvkBFailed;
    long long stride = padded;
    if (fileSize != offset + padded * rows) {
        if (fileSize == offset + unpadded * rows)
            stride = unpadded;  // a file whose rows are not padded
        else if (!rle && fileSize < offset + padded * rows)
            return kOvkBGBmpNotUsable;  // shorter than its rows need
    }
    // Runs of at most 255 pixels in 2 bytes: a few bytes of run-length data
    // that claim a huge picture would only cost memory and time. Sparse
    // pictures (deltas, an early end) stay readable up to kRleFreeBytes.
    if (rle && padded * rows > kRleFreeBytes && padded * rows > (fileSize - offset) * kRleMostRatio)
        return kOvkBGBmpNotUsable;

    width = static_cast<int>(w);
    height = static_cast<int>(h);
    pixelOffset = static_cast<int>(offset);
    paddedRow = static_cast<int>(padded);
    storedRow = static_cast<int>(stride);
    return kOvkBOk;
}

void OvkBGBmpImage::Free()
{
    delete m_dib;  // it describes the packed block: it goes first
    m_dib = nullptr;
    OvkZDIB::FreePacked(m_packed);
    m_packed = nullptr;
    m_layout = OvkBGBmpLayout();
    m_rowsOffset = -1;
}

int OvkBGBmpImage::Load(OvkBGFioBase* file, bool masksFor32, bool rowsInFile)
{
    Free();
    if (!file)
        return kOvkBFailed;
    const int r = ReadPicture(file, masksFor32, rowsInFile);
    if (r != 0)
        Free();  // a failing load leaves nothing loaded
    return r;
}

int OvkBGBmpImage::ReadPicture(OvkBGFioBase* file, bool masksFor32, bool rowsInFile)
{
    using namespace ovkbg_bmp_layout;
    const long long fileSize = file->GetSize();
    int s = file->Seek(0, kOvkBGFioStart);
    if (s != 0)
        return s;
    unsigned char head[kHeadBytes] = {};
    const int got = static_cast<int>(ReadFull(file, head, kHeadBytes));
    OvkBGBmpLayout& l = m_layout;
    const OvkBResult parsed = l.Parse(head, got, fileSize);
    if (parsed != kOvkBOk)
        return parsed;
    const long long rows = l.height < 0 ? -static_cast<long long>(l.height) : l.height;

    // The packed DIB: header, masks, palette, and the pixels it owns.
    int packedBits = l.bitCount;
    if (l.bitCount == 32 && l.compression == BI_RGB && !masksFor32)
        packedBits |= OvkZDIB::kNoMasks;
    // Rows stored without padding are copied into padded rows of the
    // DIB: a caller may take a whole padded row from a row pointer, and
    // the last unpadded row can end at the very end of a mapped view.
    const bool ownPixels = l.rle || l.storedRow != l.paddedRow;
    const int parts = ownPixels ? OvkZDIB::kWholeBitmap : OvkZDIB::kHeaderAndPalette;
    m_packed = OvkZDIB::NewPacked(l.width, l.height, packedBits, parts, l.paletteCount);
    if (!m_packed)
        return kOvkBFailed;
    if (!l.core) {
        m_packed->biXPelsPerMeter = l.xPerMetre;
        m_packed->biYPelsPerMeter = l.yPerMetre;
    }
    if (l.bitCount == 16 && l.compression == BI_RGB) {
        // A plain 16-bit bitmap is 5-5-5; it is handed over with those masks.
        DWORD* masks = reinterpret_cast<DWORD*>(m_packed + 1);
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    if (l.compression == BI_BITFIELDS) {
        s = file->Seek(kHeadBytes, kOvkBGFioStart);
        if (s != 0)
            return s;
        if (ReadFull(file, m_packed + 1, 12) != 12)
            return kOvkBFailed;
    }
    if (l.paletteCount > 0) {
        const int bytes = l.paletteCount * l.paletteEntryBytes;
        unsigned char* palette = PaletteOf(m_packed);
        s = file->Seek(l.paletteOffset, kOvkBGFioStart);
        if (s != 0)
            return s;
        if (ReadFull(file, palette, static_cast<unsigned int>(bytes)) != static_cast<unsigned int>(bytes))
            return kOvkBFailed;
        if (l.paletteEntryBytes == 3) {
            // Widen blue, green, red to four bytes, from the last entry back.
            for (int i = l.paletteCount - 1; i >= 0; --i) {
                const unsigned char b = palette[i * 3], g = palette[i * 3 + 1], red = palette[i * 3 + 2];
                palette[i * 4] = b;
                palette[i * 4 + 1] = g;
                palette[i * 4 + 2] = red;
                palette[i * 4 + 3] = 0;
            }
        }
    }

    // The pixel rows in one request; they stay in the file interface's memory.
    const long long dataBytes = fileSize - l.pixelOffset;
    if (dataBytes < 1)
        return kOvkBFailed;
    if (rowsInFile && !ownPixels) {
        // Read later, band by band, straight where the caller wants them.
        if (dataBytes < static_cast<long long>(l.storedRow) * rows)
            return kOvkBFailed;
        m_dib = new (std::nothrow) OvkZDIB;
        if (!m_dib || !m_dib->Attach(m_packed))
            return kOvkBFailed;
        m_rowsOffset = l.pixelOffset;
        return kOvkBOk;
    }
    s = file->Seek(l.pixelOffset, kOvkBGFioStart);
    if (s != 0)
        return s;
    const void* data = nullptr;
    const unsigned int delivered = file->Read(nullptr, static_cast<unsigned int>(dataBytes), &data);
    if (!data || delivered < 1)
        return kOvkBFailed;
    if (l.rle) {
        m_packed->biCompression = l.compression;
        const int length = delivered > INT_MAX ? INT_MAX : static_cast<int>(delivered);
        if (!OvkZDIB::DecodeRLE(m_packed, m_packed, data, length))
            return kOvkBFailed;
    } else if (delivered < static_cast<long long>(l.storedRow) * rows) {
        return kOvkBFailed;
    }
    m_dib = new (std::nothrow) OvkZDIB;
    if (!m_dib || !m_dib->Attach(m_packed))
        return kOvkBFailed;
    if (!ownPixels) {
        m_dib->SetBits(const_cast<void*>(data));
    } else if (!l.rle) {
        const unsigned char* in = static_cast<const unsigned char*>(data);
        for (long long i = 0; i < rows; ++i)
            memcpy(m_dib->GetBits() + i * l.paddedRow, in + i * l.storedRow, static_cast<size_t>(l.storedRow));
    }
    return kOvkBOk;
}
