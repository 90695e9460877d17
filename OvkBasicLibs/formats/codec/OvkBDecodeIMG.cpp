// Collage image decoder: reads the size header and then one row at a time.
#include "OvkBGImg.h"

#include <stdint.h>

namespace {
namespace ovkb_decode_img {

int32_t Int32At(const unsigned char* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace ovkb_decode_img
}  // namespace

bool OvkBDecodeIMG::ReadSize(int* width, int* height)
{
    unsigned char head[8];
    if (m_source->Seek(0, 0) != 0 || m_source->Read(head, 4) != 4 || m_source->Read(head + 4, 4) != 4)
        return false;
    *width = ovkb_decode_img::Int32At(head);
    *height = ovkb_decode_img::Int32At(head + 4);
    return true;
}

int OvkBDecodeIMG::Open()
{
    if (!m_source)
        return -1;
    m_open = false;
    int width = 0, height = 0;
    if (!ReadSize(&width, &height))
        return 0;  // a short file: the decoder stays closed
    m_width = width;
    m_height = height;
    // Kept within int for any header; IsValid decides whether the size is real.
    const long long rowBytes = (static_cast<long long>(width) * 3 + 3) & ~3LL;
    m_rowBytes = rowBytes > 0 && rowBytes <= 0x7FFFFFFF ? static_cast<int>(rowBytes) : 0;
    m_row = 0;
    m_open = true;
    return 0;
}

bool OvkBDecodeIMG::IsValid()
{
    if (!m_open || !m_source)
        return false;
    int width = 0, height = 0;
    if (!ReadSize(&width, &height))
        return false;
    if (width < 1 || height < 1)
        return false;  // a picture without pixels cannot be delivered
    // width × height × 3 + 8 bytes exactly; the product is compared against
    // the size in 64 bits without overflow (each factor is below 2^31).
    const long long size = m_source->GetSize();
    if (size < 8 || (size - 8) % 3 != 0)
        return false;
    return static_cast<long long>(width) * height == (size - 8) / 3;
}

int OvkBDecodeIMG::ReadRow(void* dst)
{
    if (!m_open || !m_source || !dst || m_row >= m_height || m_width < 1)
        return -1;
    const long long bytes = 3LL * m_width;
    if (bytes > 0x7FFFFFFF || m_source->Read(dst, static_cast<int>(bytes)) != bytes)
        return -1;
    ++m_row;
    return 0;
}

int OvkBDecodeIMG::Rewind()
{
    if (!m_open || !m_source || m_source->Seek(8, 0) != 0)
        return -1;
    m_row = 0;
    return 0;
}

int OvkBDecodeIMG::Close()
{
    m_open = false;
    return 0;
}
