// BMP reader.
//
// Loading reads the 54-byte head (the 14-byte file header and a 40-byte
// information header, or 26 bytes for an OS/2 core header), builds a packed
// DIB with the header, masks and palette (OvkZDIB::NewPacked), then takes
// the pixel rows in one stream request and leaves them where the stream
// keeps them (its mapped view, memory block or scratch buffer). RLE8 and
// RLE4 data are expanded into the packed DIB instead, and rows stored
// without padding are copied into it padded. Rows are delivered
// from the stored rows through the OvkZDIB that describes them.
//
// Every size read from the file is outside input: counts, offsets and row
// bytes are checked in 64 bits against the file size before anything is
// allocated or read.
#include "OvkBGBmp.h"

#include "OvkBGAttr.h"
#include "OvkBMDevice.h"
#include "OvkZByteOrder.h"
#include "OvkZDIB.h"

#include <limits.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

const char kExtension[] = "bmp";
const char kFilterText[] = "Bitmap Image[*.bmp]";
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

}  // namespace

OvkBGIOR_BMP::~OvkBGIOR_BMP()
{
    FreeImage();
}

OvkBResult OvkBGIOR_BMP::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBBadArgument;
    strcpy(buffer, "OvkBGIOR_BMP");
    return kOvkBOk;
}

void OvkBGIOR_BMP::FreeImage()
{
    delete m_dib;  // it describes the packed block: it goes first
    m_dib = nullptr;
    OvkZDIB::FreePacked(m_packed);
    m_packed = nullptr;
    m_rows = nullptr;
    m_bmpLoaded = false;
}

OvkBResult OvkBGIOR_BMP::Load()
{
    OvkBMRead* stream = GetStream();
    if (!stream)
        return kOvkBFailed;
    const long long fileSize = stream->GetSize();
    OvkBResult r = stream->Seek(0, kOvkBMSeekStart);
    if (r != kOvkBOk)
        return r;
    unsigned char head[kHeadBytes] = {};
    int got = 0;
    stream->ReadAll(kHeadBytes, &got, head);
    if (got < 2)
        return kOvkBFailed;
    if (head[0] != 'B' || head[1] != 'M')
        return kOvkBGBmpNotUsable;
    if (got < 18)
        return kOvkBFailed;
    const unsigned int headerSize = OvkZByteOrder::GetUInt32(head + 14, false);
    const bool core = headerSize == 12;
    if (got < (core ? kCoreHeadBytes : kHeadBytes))
        return kOvkBFailed;
    if (fileSize < got)
        return kOvkBFailed;

    FreeImage();
    const long long pixelOffset = OvkZByteOrder::GetUInt32(head + 10, false);
    long long width;
    long long height;  // signed: negative for rows stored top row first
    int bitCount;
    unsigned int compression = BI_RGB;
    int paletteCount;
    long long paletteOffset;
    int paletteEntryBytes;

    if (core) {
        width = OvkZByteOrder::GetUInt16(head + 18, false);
        height = OvkZByteOrder::GetUInt16(head + 20, false);  // core bitmaps are always stored bottom row first
        bitCount = static_cast<int>(OvkZByteOrder::GetUInt16(head + 24, false));
        paletteCount = OvkZDIB::DefaultPaletteCount(bitCount);
        paletteOffset = kCoreHeadBytes;
        paletteEntryBytes = 3;
    } else {
        width = static_cast<int>(OvkZByteOrder::GetUInt32(head + 18, false));
        height = static_cast<int>(OvkZByteOrder::GetUInt32(head + 22, false));
        bitCount = static_cast<int>(OvkZByteOrder::GetUInt16(head + 28, false));
        compression = OvkZByteOrder::GetUInt32(head + 30, false);
        unsigned int coloursUsed = OvkZByteOrder::GetUInt32(head + 46, false);
        if (coloursUsed == 0xFFFFFF)
            coloursUsed = 0;
        if (bitCount == 24)
            coloursUsed = 0;
        if (coloursUsed > INT_MAX)
            return kOvkBGBmpNotUsable;
        paletteCount = OvkZDIB::PaletteCount(bitCount, static_cast<int>(coloursUsed));
        // Longer headers (108 and 124 bytes) keep their palette behind themselves.
        paletteOffset = headerSize > 40 ? 14 + static_cast<long long>(headerSize) : kHeadBytes;
        if (compression == BI_BITFIELDS && headerSize <= 40)
            paletteOffset += 12;
        paletteEntryBytes = 4;
        switch (compression) {
        case BI_RGB:
            break;
        case BI_RLE8:
        case BI_RLE4:
            // Run-length data are stored bottom row first, at their own depth.
            if (bitCount != (compression == BI_RLE8 ? 8 : 4) || height < 0)
                return kOvkBGBmpNotUsable;
            break;
        case BI_BITFIELDS:
            if (bitCount != 16 && bitCount != 32)
                return kOvkBGBmpNotUsable;
            break;
        default:
            return kOvkBGBmpNotUsable;  // JPEG, PNG and other codings inside a BMP
        }
    }
    const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
    if (paletteCount < 0 || width < 1 || height == 0 || height == INT_MIN)
        return kOvkBGBmpNotUsable;
    const long long rows = height < 0 ? -height : height;
    if (paletteOffset + static_cast<long long>(paletteCount) * paletteEntryBytes > fileSize)
        return kOvkBGBmpNotUsable;  // a palette larger than the file

    // Row bytes: padded e, unpadded d; both must fit with every row.
    const long long unpadded = UnpaddedRowBytes(width, bitCount);
    if (unpadded < 0)
        return kOvkBGBmpNotUsable;
    const long long padded = (width * bitCount + 31) / 32 * 4;
    if (padded > INT_MAX || rows > INT_MAX / padded)
        return kOvkBGBmpNotUsable;  // rows whose bytes overflow
    if (pixelOffset > fileSize)
        return kOvkBGBmpNotUsable;  // a pixel offset past the end
    if (compression == BI_BITFIELDS && fileSize < padded * rows + 12 + kHeadBytes)
        return kOvkBFailed;
    long long stride = padded;
    if (fileSize == pixelOffset + padded * rows)
        stride = padded;
    else if (fileSize == pixelOffset + unpadded * rows)
        stride = unpadded;  // a file whose rows are not padded
    else if (!rle && fileSize < pixelOffset + padded * rows)
        return kOvkBGBmpNotUsable;  // shorter than its rows need
    // Runs of at most 255 pixels in 2 bytes: a few bytes of run-length data
    // that claim a huge picture would only cost memory and time. Sparse
    // pictures (deltas, an early end) stay readable up to kRleFreeBytes.
    if (rle && padded * rows > kRleFreeBytes && padded * rows > (fileSize - pixelOffset) * kRleMostRatio)
        return kOvkBGBmpNotUsable;

    // The packed DIB: header, masks, palette, and the pixels for RLE files.
    int packedBits = bitCount;
    if (bitCount == 32 && compression == BI_RGB)
        packedBits |= OvkZDIB::kNoMasks;
    // Rows stored without padding are copied into padded rows of the DIB:
    // a caller may take GetBytesPerLine bytes from a row pointer, and the
    // last unpadded row can end at the very end of a mapped view.
    const bool ownPixels = rle || stride != padded;
    const int parts = ownPixels ? OvkZDIB::kWholeBitmap : OvkZDIB::kHeaderAndPalette;
    m_packed = OvkZDIB::NewPacked(static_cast<int>(width), static_cast<int>(height), packedBits, parts, paletteCount);
    if (!m_packed)
        return kOvkBFailed;
    if (!core) {
        m_packed->biXPelsPerMeter = static_cast<int>(OvkZByteOrder::GetUInt32(head + 38, false));
        m_packed->biYPelsPerMeter = static_cast<int>(OvkZByteOrder::GetUInt32(head + 42, false));
    }
    if (bitCount == 16 && compression == BI_RGB) {
        // A plain 16-bit bitmap is 5-5-5; it is handed over with those masks.
        DWORD* masks = reinterpret_cast<DWORD*>(m_packed + 1);
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    if (compression == BI_BITFIELDS) {
        r = stream->Seek(kHeadBytes, kOvkBMSeekStart);
        if (r != kOvkBOk)
            return r;
        stream->ReadAll(12, &got, m_packed + 1);
        if (got != 12)
            return kOvkBFailed;
    }
    if (paletteCount > 0) {
        const int bytes = paletteCount * paletteEntryBytes;
        unsigned char* palette = PaletteOf(m_packed);
        r = stream->Seek(static_cast<int>(paletteOffset), kOvkBMSeekStart);
        if (r != kOvkBOk)
            return r;
        stream->ReadAll(bytes, &got, palette);
        if (got != bytes)
            return kOvkBFailed;
        if (paletteEntryBytes == 3) {
            // Widen blue, green, red to four bytes, from the last entry back.
            for (int i = paletteCount - 1; i >= 0; --i) {
                const unsigned char b = palette[i * 3], g = palette[i * 3 + 1], red = palette[i * 3 + 2];
                palette[i * 4] = b;
                palette[i * 4 + 1] = g;
                palette[i * 4 + 2] = red;
                palette[i * 4 + 3] = 0;
            }
        }
    }

    // The pixel rows in one request; they stay in the stream's memory.
    const long long dataBytes = fileSize - pixelOffset;
    if (dataBytes < 1)
        return kOvkBFailed;
    r = stream->Seek(static_cast<int>(pixelOffset), kOvkBMSeekStart);
    if (r != kOvkBOk)
        return r;
    short status = 0;
    const void* data = stream->Read(static_cast<int>(dataBytes), &got, nullptr, &status);
    if (!data || got < 1)
        return kOvkBFailed;
    if (rle) {
        m_packed->biCompression = compression;
        if (!OvkZDIB::DecodeRLE(m_packed, m_packed, data, got))
            return kOvkBFailed;
    } else if (got < stride * rows) {
        return kOvkBFailed;
    }
    m_dib = new (std::nothrow) OvkZDIB;
    if (!m_dib || !m_dib->Attach(m_packed))
        return kOvkBFailed;
    if (!ownPixels) {
        m_dib->SetBits(const_cast<void*>(data));
    } else if (!rle) {
        const unsigned char* in = static_cast<const unsigned char*>(data);
        for (long long i = 0; i < rows; ++i)
            memcpy(m_dib->GetBits() + i * padded, in + i * stride, static_cast<size_t>(stride));
    }
    m_rows = m_dib->GetBits();
    GetProgress()->SetRange(0, static_cast<int>(rows));
    m_bmpLoaded = true;
    SetCurrentRow(0);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_BMP::LoadImage(int index)
{
    if (index != 0 || m_bmpLoaded)
        return kOvkBFailed;
    const OvkBResult r = Load();
    if (r != kOvkBOk)
        FreeImage();  // a failing load leaves the reader unloaded
    return r;
}

OvkBResult OvkBGIOR_BMP::UnloadImage()
{
    FreeImage();
    return kOvkBOk;
}

OvkBResult OvkBGIOR_BMP::SetOutputSize(int, int)
{
    return kOvkBOk;  // the full size is always delivered
}

OvkBResult OvkBGIOR_BMP::GetImageDimensions(int* width, int* height, int selector)
{
    if (selector < -3 || selector > 0 || !m_bmpLoaded)
        return kOvkBFailed;
    if (!width || !height)
        return kOvkBBadArgument;
    *width = m_dib->GetWidth();
    *height = m_dib->GetAbsHeight();
    return kOvkBOk;
}

int OvkBGIOR_BMP::GetBitmapInfoSize()
{
    if (!m_bmpLoaded)
        return -1;
    return m_dib->GetHeaderSize(1 | 2);
}

OvkBResult OvkBGIOR_BMP::CopyBitmapInfo(void* destination)
{
    if (!destination)
        return kOvkBBadArgument;
    const int size = GetBitmapInfoSize();
    if (size < 40)
        return kOvkBFailed;
    // The packed block keeps header, masks and palette in the order callers expect.
    memcpy(destination, m_dib->GetHeader(), static_cast<size_t>(size));
    BITMAPINFOHEADER* h = static_cast<BITMAPINFOHEADER*>(destination);
    const int rows = m_dib->GetAbsHeight();
    h->biHeight = m_order == 1 ? -rows : rows;
    h->biSizeImage = static_cast<DWORD>(GetImageBytes());  // rows are delivered padded
    return kOvkBOk;
}

OvkBResult OvkBGIOR_BMP::SetRowOrder(int order)
{
    if (order != 1 && order != 2)
        return kOvkBBadArgument;
    m_order = static_cast<unsigned char>(order);
    return OvkBGIOR::SetRowOrder(order);
}

OvkBResult OvkBGIOR_BMP::StartRead()
{
    if (!GetStream())
        return kOvkBFailed;
    SetCurrentRow(0);
    return kOvkBOk;
}

void* OvkBGIOR_BMP::ReadLines(int count, int* done, void* destination)
{
    const int rows = m_bmpLoaded ? m_dib->GetAbsHeight() : 0;
    int row = GetCurrentRow();
    if (!m_bmpLoaded || row < 0 || row >= rows || count < 1) {
        if (done)
            *done = -1;
        return nullptr;
    }
    if (count > rows - row)
        count = rows - row;
    if (!destination) {
        unsigned char* at = m_dib->GetRowPtr(row);
        SetCurrentRow(row + count);
        if (done)
            *done = at ? count : -1;
        return at;
    }
    const int bytesPerLine = GetBytesPerLine();
    unsigned char* out = static_cast<unsigned char*>(destination);
    int copied = 0;
    for (; copied < count; ++copied, ++row) {
        if (GetProgress()->Step(row) != 0)
            break;  // cancelled: the rows copied so far are reported
        const int stored = m_order == 1 ? row : rows - 1 - row;
        if (!m_dib->GetRow(stored, out)) {
            SetCurrentRow(row);
            if (done)
                *done = copied;
            return nullptr;
        }
        out += bytesPerLine;
    }
    SetCurrentRow(row);
    if (row == rows)
        GetProgress()->Step(rows);
    if (done)
        *done = copied;
    return copied > 0 ? out : nullptr;
}

int OvkBGIOR_BMP::GetHeight()
{
    return m_bmpLoaded ? m_dib->GetAbsHeight() : 0;
}

int OvkBGIOR_BMP::GetWidth()
{
    return m_bmpLoaded ? m_dib->GetWidth() : 0;
}

int OvkBGIOR_BMP::GetBytesPerLine()
{
    return m_bmpLoaded ? OvkZDIB::CalcRowBytes(m_dib->GetWidth(), m_dib->GetBitCount()) : 0;
}

int OvkBGIOR_BMP::GetImageBytes()
{
    return GetHeight() * GetBytesPerLine();  // bounded when the image was loaded
}

OvkBResult OvkBGIOR_BMP::GetInfoText(int index, OvkBGAttrValue* value)
{
    switch (index) {
    case 0:
        return GetAttribute(kOvkBGAttrExtension, value);
    case 1:
        return GetAttribute(kOvkBGAttrFilterText, value);
    default:
        return kOvkBFailed;
    }
}

OvkBResult OvkBGIOR_BMP::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    if (!value)
        return kOvkBBadArgument;
    switch (key) {
    case kOvkBGAttrExtension:
        return value->SetString(kExtension, key) == 0 ? kOvkBOk : kOvkBNoMemory;
    case kOvkBGAttrFilterText:
        return value->SetString(kFilterText, key) == 0 ? kOvkBOk : kOvkBNoMemory;
    default:
        return kOvkBFailed;
    }
}
