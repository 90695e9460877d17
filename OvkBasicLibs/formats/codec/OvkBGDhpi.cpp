// HPI decoder: a 32-byte header, then rows of RGB or RGBX pixels without
// alignment. Each ReadLine reads one row into the caller's row and turns
// every pixel's red and blue around in place.
#include "OvkBGCodecSimple.h"

#include "OvkBGFio.h"
#include "OvkZByteOrder.h"

namespace {
namespace ovkbg_dhpi {

const char kHpiExtension[] = "hpi";
const char kHpiFilterText[] = "Device Independent Bitmap[*.hpi]";
const int kHeaderBytes = 32;
const int kPreambleBytes = 12000;

}  // namespace ovkbg_dhpi
}  // namespace

OvkBGDhpi::OvkBGDhpi(OvkBGFioBase* file)
    : OvkBGDecodeCommon(ovkbg_dhpi::kHpiExtension, ovkbg_dhpi::kHpiFilterText), m_file(file)
{ }

int OvkBGDhpi::ReadHeader()
{
    using namespace ovkbg_dhpi;
    if (!m_file)
        return kOvkBGNoSource;
    m_dataOffset = kHeaderBytes;
    m_pixelBytes = 3;
    m_row = 0;
    int r = m_file->Seek(0, kOvkBGFioStart);
    if (r != 0)
        return r;
    unsigned char header[kHeaderBytes];
    if (m_file->Read(header, kHeaderBytes, nullptr) != kHeaderBytes)
        return -1;
    const unsigned short flags = OvkZByteOrder::GetUInt16(header, false);
    if (flags & kRefusedFlags)
        return -1;
    if (flags & kLongPreamble)
        m_dataOffset += kPreambleBytes;
    if (flags & kFourBytes)
        m_pixelBytes = 4;
    const int width = OvkZByteOrder::GetUInt16(header + 2, false);
    const int height = OvkZByteOrder::GetUInt16(header + 4, false);
    // An empty picture has no rows to deliver; a huge one is refused before
    // a caller sizes a buffer by it.
    const long long bytes = OvkBGImageBytes64(width, height, m_pixelBytes * 8);
    if (width < 1 || height < 1 || bytes > kOvkBGMaxImageBytes)
        return -1;
    m_width = width;
    m_height = height;
    m_rowBytes = static_cast<int>(OvkBGImageBytes64(width, 1, m_pixelBytes * 8));
    return m_file->Seek(m_dataOffset, kOvkBGFioStart);
}

int OvkBGDhpi::Reset()
{
    m_open = false;
    return ResetRead();
}

int OvkBGDhpi::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level)
{
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, m_width, m_height, m_rowBytes,
                           m_pixelBytes * 8, kOvkBGPlainPixels);
}

int OvkBGDhpi::StartRows()
{
    return m_file->Seek(m_dataOffset, kOvkBGFioStart);
}

int OvkBGDhpi::ReadLine(void* destination)
{
    // The bytes after the last row are no pixels.
    const int r = RowReadState(destination, m_height);
    if (r != 0)
        return r;
    const unsigned int bytes = static_cast<unsigned int>(m_width * m_pixelBytes);
    unsigned char* row = static_cast<unsigned char*>(destination);
    if (m_file->Read(row, bytes, nullptr) != bytes)
        return -1;
    for (unsigned int i = 0; i < bytes; i += static_cast<unsigned int>(m_pixelBytes)) {
        const unsigned char red = row[i];
        row[i] = row[i + 2];
        row[i + 2] = red;
    }
    ++m_row;
    return kOvkBGOk;
}

int OvkBGDhpi::SetLine(int row)
{
    const int state = ReadingState();
    if (state != 0)
        return state;
    const long long at = m_dataOffset + static_cast<long long>(row) * m_width * m_pixelBytes;
    if (row < 0 || at > 0x7FFFFFFF)
        return -1;
    const int r = m_file->Seek(static_cast<int>(at), kOvkBGFioStart);
    if (r == 0)
        m_row = row;
    return r;
}
