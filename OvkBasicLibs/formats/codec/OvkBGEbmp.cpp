// BMP encoder of the codec library.
//
// BeginWrite writes the head in one request: the 14-byte file header, the
// 40-byte information header, the masks (16 and 32 bits) and the palette (1,
// 4 and 8 bits). Rows arrive top row first and are stored bottom row first,
// so a band of rows taken one after the other is one contiguous block of the
// file in reverse order: WriteLine fills the band from its end and writes it
// whole when it is full (EndWrite writes the rest).
#include "OvkBGCodecBmp.h"

#include "OvkBGFio.h"
#include "OvkZByteOrder.h"
#include "OvkZDIB.h"

#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_ebmp {

const char kBmpExtension[] = "bmp";
const char kBmpFilterText[] = "Windows Bitmap[*.bmp]";
// A band small enough to be served from the heap again and again: fresh
// pages cost a fault each (about 12 µs under Wine), and writes of 256 kB
// already move bytes as fast as whole-file writes do.
const long long kBandBytes = 256 << 10;

}  // namespace ovkbg_ebmp
}  // namespace

OvkBGEbmp::~OvkBGEbmp()
{
    if (m_writing)
        FlushBand();
    free(m_band);
}

int OvkBGEbmp::Open(int mode)
{
    if (mode != 1)
        return -1;
    m_masksPresent = false;
    m_writing = false;
    m_open = true;
    return kOvkBGOk;
}

int OvkBGEbmp::Close()
{
    if (m_writing)
        EndWrite();
    m_open = false;
    return kOvkBGOk;
}

int OvkBGEbmp::SetImageInfo(int width, int height, int bitCount, int image)
{
    if (image != 0)
        return -1;
    const long long rows = height < 0 ? -static_cast<long long>(height) : height;
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return -1;  // no other depth is a Windows bitmap this encoder writes
    }
    // The file header holds the file size in 32 bits.
    const long long bytes = OvkBGImageBytes64(width, rows, bitCount);
    if (width < 1 || rows < 1 || bytes < 0 || bytes > kOvkBGMaxImageBytes - 54 - 12 - 1024)
        return -1;
    m_info.Set(width, static_cast<int>(rows), bitCount);  // rows stored bottom row first
    m_masksPresent = false;
    m_palette.Resize(0);
    if (bitCount <= 8) {
        m_palette.Resize(1 << bitCount);
    } else if (bitCount != 24) {
        m_masks.Set(bitCount);
        m_masksPresent = true;
    }
    return kOvkBGOk;
}

int OvkBGEbmp::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level)
{
    if (!ValidImageLevel(image, level))
        return -1;
    OvkBGFillImageInfo(width, height, rowBytes, bitCount, pixelKind, m_info.GetWidth(), m_info.GetHeight(),
                       m_info.GetRowBytes(), m_info.biBitCount, kOvkBGPlainPixels);
    return kOvkBGOk;
}

int OvkBGEbmp::SetAttribute(int type, const void* data, int, int image, int level)
{
    if (!ValidImageLevel(image, level))
        return -1;
    if (type == kOvkBGCodecMasks && data) {
        const DWORD* masks = static_cast<const DWORD*>(data);
        m_masks.red = masks[0];
        m_masks.green = masks[1];
        m_masks.blue = masks[2];
    } else if (type == kOvkBGCodecResolution && data) {
        const OvkBGResolution* res = static_cast<const OvkBGResolution*>(data);
        m_info.biXPelsPerMeter = res->Horizontal(OvkBGResolution::kPerMetre);
        m_info.biYPelsPerMeter = res->Vertical(OvkBGResolution::kPerMetre);
    }
    return kOvkBGOk;
}

int OvkBGEbmp::GetAttribute(int type, void* data, int index, int, int)
{
    using namespace ovkbg_ebmp;
    if (type >= 6 && type <= 9)
        return kOvkBGOk;  // known to the writer, nothing to give
    const int r = OvkBGNameAttribute(type, data, index, kBmpExtension, kBmpFilterText);
    return r == kOvkBGNotAName ? kOvkBGBadArgument : r;
}

int OvkBGEbmp::BeginWrite(int image)
{
    using namespace ovkbg_ebmp;
    if (image != 0 || !m_open || !m_file || m_info.biBitCount == 0)
        return -1;
    // A palette shorter than the depth's default is declared as the colours
    // used; a longer one is cut to the default.
    int entries = 0;
    if (m_info.biBitCount <= 8) {
        const int byDefault = 1 << m_info.biBitCount;
        entries = m_palette.Count() < byDefault ? m_palette.Count() : byDefault;
        m_info.biClrUsed = entries == byDefault ? 0 : static_cast<DWORD>(entries);
    }
    const int maskBytes = m_masksPresent ? 12 : 0;
    m_pixelOffset = static_cast<unsigned int>(54 + maskBytes + 4 * entries);
    const int headBytes = static_cast<int>(m_pixelOffset);
    unsigned char* head = static_cast<unsigned char*>(calloc(1, static_cast<size_t>(headBytes)));
    if (!head)
        return -1;
    head[0] = 'B';
    head[1] = 'M';
    OvkZByteOrder::PutUInt32(head + 2, m_info.biSizeImage + m_pixelOffset, false);
    OvkZByteOrder::PutUInt32(head + 10, m_pixelOffset, false);
    memcpy(head + 14, static_cast<const BITMAPINFOHEADER*>(&m_info), 40);
    if (m_masksPresent)
        m_masks.Write(head + 54);
    if (entries > 0)
        memcpy(head + 54 + maskBytes, m_palette.Entries(), static_cast<size_t>(entries) * 4);
    const bool written = m_file->Seek(0, kOvkBGFioStart) == 0 &&
                         m_file->Write(head, static_cast<unsigned int>(headBytes)) ==
                             static_cast<unsigned int>(headBytes);
    free(head);
    if (!written)
        return -1;

    const long long rowBytes = m_info.GetRowBytes();
    const int height = m_info.GetHeight();
    long long bandRows = kBandBytes / rowBytes;
    if (bandRows < 1)
        bandRows = 1;
    if (bandRows > height)
        bandRows = height;
    free(m_band);
    m_band = static_cast<unsigned char*>(malloc(static_cast<size_t>(bandRows * rowBytes)));
    if (!m_band)
        return -1;
    m_bandRows = static_cast<int>(bandRows);
    m_bandFirst = 0;
    m_bandTaken = 0;
    m_row = 0;
    m_writing = true;
    return kOvkBGOk;
}

int OvkBGEbmp::FlushBand()
{
    if (m_bandTaken == 0)
        return kOvkBGOk;
    const long long rowBytes = m_info.GetRowBytes();
    const int height = m_info.GetHeight();
    // The band's last row taken is the lowest of the band in the picture and
    // the first of the band in the file.
    const long long fileRow = height - 1 - (m_bandFirst + m_bandTaken - 1);
    const long long at = m_pixelOffset + fileRow * rowBytes;
    const unsigned int bytes = static_cast<unsigned int>(m_bandTaken * rowBytes);
    const unsigned char* from = m_band + (m_bandRows - m_bandTaken) * rowBytes;
    const bool ok = at <= 0x7FFFFFFF && m_file->Seek(static_cast<int>(at), kOvkBGFioStart) == 0 &&
                    m_file->Write(from, bytes) == bytes;
    m_bandFirst += m_bandTaken;
    m_bandTaken = 0;
    return ok ? kOvkBGOk : -1;
}

int OvkBGEbmp::WriteLine(const void* row)
{
    if (!m_open || !m_writing || !row || m_row >= m_info.GetHeight())
        return -1;
    const long long rowBytes = m_info.GetRowBytes();
    memcpy(m_band + (m_bandRows - 1 - m_bandTaken) * rowBytes, row, static_cast<size_t>(rowBytes));
    ++m_bandTaken;
    ++m_row;
    if (m_bandTaken == m_bandRows || m_row == m_info.GetHeight()) {
        const int first = m_bandFirst;
        if (FlushBand() != 0) {
            m_row = first;  // the band's rows did not reach the file
            m_bandFirst = first;
            return -1;
        }
    }
    return kOvkBGOk;
}

int OvkBGEbmp::EndWrite()
{
    const int r = m_writing ? FlushBand() : 0;
    m_writing = false;
    free(m_band);
    m_band = nullptr;
    return r;
}

int OvkBGEbmp::SetPalette(const void* bytes, int byteCount)
{
    m_palette.SetBytes(bytes, byteCount);
    return kOvkBGOk;
}

int OvkBGEbmp::GetPaletteCount(int image, int level)
{
    return ValidImageLevel(image, level) ? m_palette.Count() : -1;
}

int OvkBGEbmp::GetPalette(void* destination, int image, int level)
{
    if (!destination || !ValidImageLevel(image, level))
        return -1;
    m_palette.CopyOut(destination);
    return kOvkBGOk;
}
