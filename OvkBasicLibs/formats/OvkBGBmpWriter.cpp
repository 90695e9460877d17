// BMP writer.
//
// SetBitmapInfo builds the file head (the 14-byte file header followed by
// the caller's header, palette and masks, with the height made positive);
// the first WriteLines writes it, and the rows of each call go to their place
// in the file in bands of about 1 MiB, one seek and one write per band: rows
// arrive top row first and are stored bottom row first.
#include "OvkBGBmp.h"

#include "OvkBGAttr.h"
#include "OvkBMDevice.h"
#include "OvkZByteOrder.h"
#include "OvkZObject.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {
namespace ovkbg_bmp_writer {

const char kBmpExtension[] = "bmp";
const char kBmpFilterText[] = "Bitmap Image[*.bmp]";
const uint32_t kPixelFormats = 63;  // 1, 4, 8, 16, 24 and 32 bits per pixel
// Rows are written in bands of about this many bytes (at least one row).
const int kBandBytes = 1 << 20;

int DefaultPaletteCount(int bitCount)
{
    return bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
}

}  // namespace ovkbg_bmp_writer
}  // namespace

OvkBGIOW_BMP::~OvkBGIOW_BMP()
{
    free(m_fileHeader);
}

OvkBResult OvkBGIOW_BMP::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBBadArgument;
    strcpy(buffer, "OvkBGIOW_BMP");
    return kOvkBOk;
}

OvkBResult OvkBGIOW_BMP::GetInfoText(int index, OvkBGAttrValue* value)
{
    switch (index) {
    case 0:
        return GetAttribute(kOvkBGAttrExtension, value);
    case 1:
        return GetAttribute(kOvkBGAttrFilterText, value);
    case 2:
        return GetAttribute(kOvkBGAttrPixelFormats, value);
    default:
        return kOvkBFailed;
    }
}

OvkBResult OvkBGIOW_BMP::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    using namespace ovkbg_bmp_writer;
    if (!value)
        return kOvkBBadArgument;
    OvkZResult r;
    switch (key) {
    case kOvkBGAttrExtension:
        r = value->SetString(kBmpExtension, key);
        break;
    case kOvkBGAttrFilterText:
        r = value->SetString(kBmpFilterText, key);
        break;
    case kOvkBGAttrPixelFormats:
        r = value->SetULong(kPixelFormats, key);
        break;
    default:
        return kOvkBFailed;
    }
    return r == 0 ? kOvkBOk : kOvkBNoMemory;
}

OvkBResult OvkBGIOW_BMP::SetAttribute(uint32_t, const OvkBGAttrValue*)
{
    return kOvkBFailed;  // the BMP writer takes no attributes
}

OvkBResult OvkBGIOW_BMP::SetImageCount(int count)
{
    return count == 1 ? kOvkBOk : kOvkBFailed;
}

OvkBResult OvkBGIOW_BMP::BeginImage(int index)
{
    if (m_imageOpen || !GetStream() || index != 0)
        return kOvkBFailed;
    m_imageOpen = true;
    m_headerWritten = false;
    m_rowsWritten = 0;
    return kOvkBOk;
}

OvkBResult OvkBGIOW_BMP::SetImageBytes(int count)
{
    if (count < 1)
        return kOvkBFailed;
    m_imageBytes = count;
    return kOvkBOk;
}

bool OvkBGIOW_BMP::IsImageOpen(int* value)
{
    if (m_imageOpen && value)
        *value = 0;
    return m_imageOpen;
}

OvkBResult OvkBGIOW_BMP::EndImage()
{
    free(m_fileHeader);
    m_fileHeader = nullptr;
    m_imageOpen = false;
    return kOvkBOk;
}

OvkBResult OvkBGIOW_BMP::SetBitmapInfo(const void* info, int length)
{
    using namespace ovkbg_bmp_writer;
    if (!info || !m_imageOpen || !GetStream() || !CheckBitmapInfo(info))
        return kOvkBFailed;
    BITMAPINFOHEADER h;
    if (length < static_cast<int>(sizeof h))
        return kOvkBFailed;
    memcpy(&h, info, sizeof h);
    // The header must describe rows this writer can store as they come,
    // with its palette and masks inside the bytes given.
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return kOvkBFailed;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32)))
        return kOvkBFailed;
    if (h.biSize < sizeof h || h.biSize > static_cast<DWORD>(length))
        return kOvkBFailed;
    const int defaultCount = DefaultPaletteCount(bits);
    if (h.biClrUsed > static_cast<DWORD>(defaultCount))
        return kOvkBFailed;
    const long long paletteCount = h.biClrUsed ? h.biClrUsed : defaultCount;
    const long long needed = static_cast<long long>(h.biSize) +
                             (h.biCompression == BI_BITFIELDS && h.biSize == sizeof h ? 12 : 0) + paletteCount * 4;
    if (needed > length)
        return kOvkBFailed;

    const long long rowBytes = (static_cast<long long>(h.biWidth) * bits + 31) / 32 * 4;
    const long long rows = -static_cast<long long>(h.biHeight);
    const long long fileSize = rowBytes * rows + 14 + length;
    if (fileSize > INT_MAX)
        return kOvkBFailed;  // beyond what the stream's offsets can reach

    unsigned char* head = static_cast<unsigned char*>(malloc(static_cast<size_t>(length) + 14));
    if (!head)
        return kOvkBNoMemory;
    free(m_fileHeader);
    m_fileHeader = head;
    m_infoLength = length;
    memcpy(head + 14, info, static_cast<size_t>(length));
    reinterpret_cast<BITMAPINFOHEADER*>(head + 14)->biHeight = static_cast<LONG>(rows);
    head[0] = 'B';
    head[1] = 'M';
    OvkZByteOrder::PutUInt32(head + 2, static_cast<unsigned int>(fileSize), false);
    OvkZByteOrder::PutUInt16(head + 6, 0, false);
    OvkZByteOrder::PutUInt16(head + 8, 0, false);
    OvkZByteOrder::PutUInt32(head + 10, static_cast<unsigned int>(14 + length), false);
    m_rowBytes = static_cast<int>(rowBytes);
    m_height = h.biHeight;
    m_imageBytes = static_cast<int>(rowBytes * rows);
    m_headerWritten = false;
    m_rowsWritten = 0;
    return kOvkBOk;
}

OvkBResult OvkBGIOW_BMP::WriteLines(int count, int* written, const void* rows)
{
    using namespace ovkbg_bmp_writer;
    if (written)
        *written = 0;
    OvkBMWrite* stream = GetStream();
    if (!stream || !m_fileHeader || !m_imageOpen || (count > 0 && !rows)) {
        if (written)
            *written = -1;
        return kOvkBFailed;
    }
    const int height = m_height < 0 ? -m_height : m_height;
    if (!m_headerWritten) {
        GetProgress()->SetRange(0, height);
        OvkBResult r = stream->Seek(0, kOvkBMSeekStart);
        int put = 0;
        if (r == kOvkBOk)
            r = stream->Write(14 + m_infoLength, &put, m_fileHeader);
        if (r == kOvkBOk && put != 14 + m_infoLength)
            r = kOvkBFailed;
        if (r != kOvkBOk) {
            if (written)
                *written = -1;
            return r;
        }
        m_headerWritten = true;
    }
    if (count > height - m_rowsWritten)
        count = height - m_rowsWritten;
    const unsigned char* in = static_cast<const unsigned char*>(rows);
    int done = 0;
    // Rows go out in bands: every file call is dear (more so under Wine), so
    // the rows of a band are put in file order in one buffer and written with
    // one seek and one write. A cancelled progress still writes the rows
    // before the cancel, as row-by-row writing did.
    const int bandRows = m_rowBytes > 0 ? (kBandBytes / m_rowBytes > 0 ? kBandBytes / m_rowBytes : 1) : 1;
    std::vector<unsigned char> band;
    bool cancelled = false;
    while (done < count && !cancelled) {
        const int first = m_rowsWritten;
        int n = 0;
        while (n < bandRows && done + n < count) {
            if (GetProgress()->Step(first + n) != 0) {
                cancelled = true;
                break;
            }
            ++n;
        }
        if (n == 0)
            break;
        const bool bottomUp = m_height < 0;
        const unsigned char* out = in;
        if (bottomUp) {
            // Top row first in, bottom row first in the file: reverse the band.
            if (!OvkZTryResize(&band, static_cast<size_t>(n) * static_cast<size_t>(m_rowBytes))) {
                if (written)
                    *written = -1;
                return kOvkBFailed;
            }
            for (int i = 0; i < n; ++i)
                memcpy(&band[static_cast<size_t>(n - 1 - i) * static_cast<size_t>(m_rowBytes)],
                       in + static_cast<size_t>(i) * static_cast<size_t>(m_rowBytes), static_cast<size_t>(m_rowBytes));
            out = band.data();
        }
        const long long firstFileRow = bottomUp ? static_cast<long long>(height) - first - n : first;
        const long long at = 14LL + m_infoLength + firstFileRow * m_rowBytes;
        const long long bytes = static_cast<long long>(n) * m_rowBytes;
        int put = 0;
        OvkBResult r = at + bytes <= INT_MAX ? stream->SeekTo(static_cast<int>(at)) : kOvkBFailed;
        if (r == kOvkBOk)
            r = stream->Write(static_cast<int>(bytes), &put, out);
        if (r != kOvkBOk || put != bytes) {
            if (written)
                *written = -1;
            return kOvkBFailed;
        }
        m_rowsWritten += n;
        done += n;
        in += static_cast<size_t>(n) * static_cast<size_t>(m_rowBytes);
    }
    if (cancelled) {
        // The caller learns the rows handled and stops.
        if (written)
            *written = done;
        return kOvkBFailed;
    }
    if (m_rowsWritten == height && done > 0)
        GetProgress()->Step(height);
    if (written)
        *written = done;
    return kOvkBOk;
}

OvkBResult OvkBGIOW_BMP::CopyBitmapInfo(void* destination)
{
    if (!destination)
        return kOvkBBadArgument;
    if (!m_fileHeader || m_infoLength < 40)
        return kOvkBFailed;
    memcpy(destination, m_fileHeader + 14, static_cast<size_t>(m_infoLength));
    static_cast<BITMAPINFOHEADER*>(destination)->biHeight = m_height;
    return kOvkBOk;
}

int OvkBGIOW_BMP::GetHeight()
{
    return m_height < 0 ? -m_height : m_height;
}

int OvkBGIOW_BMP::GetWidth()
{
    if (!m_fileHeader)
        return -1;
    return reinterpret_cast<const BITMAPINFOHEADER*>(m_fileHeader + 14)->biWidth;
}

int OvkBGIOW_BMP::GetBytesPerLine()
{
    return m_fileHeader ? m_rowBytes : -1;
}
