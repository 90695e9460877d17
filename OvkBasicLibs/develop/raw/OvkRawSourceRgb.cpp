/*
 * Turns raw data of three bytes per pixel into rows of 16-bit samples, passing one byte of each
 * pixel through a gamma table. SetGamma and SetFixedSize only store their values, so both belong
 * before Open, which builds the table and sizes the row buffers from them. ReadRow then reads on
 * from the current storage position, so rows come strictly in order.
 */
#include "OvkRawSource.h"

#include <new>

OvkRawSourceRgb::~OvkRawSourceRgb()
{
    if (IsOpen())
        (void)Close();
}

OvkZResult OvkRawSourceRgb::SetGamma(double gamma)
{
    m_gamma = gamma;
    return kOvkOk;
}

OvkZResult OvkRawSourceRgb::SetFixedSize(int width, int height)
{
    m_width = width;
    m_height = height;
    return kOvkOk;
}

OvkZResult OvkRawSourceRgb::Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                                 int* top)
{
    OvkZResult result = AttachWhole(storage, crop, left, top);
    if (result == kOvkOk)
        result = GetSize(width, height);
    // A stored row must fit an int32 byte count.
    if (result == kOvkOk && (m_width < 1 || m_height < 1 || m_width > INT32_MAX / 3))
        result = kOvkFailed;
    if (result == kOvkOk) {
        // Both buffers use the non-throwing new, so lack of memory ends in kOvkFailed and not in
        // an exception.
        m_row.reset(new (std::nothrow) uint16_t[m_width]());
        m_input.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_width) * 3]);
        if (m_row == nullptr || m_input == nullptr)
            result = kOvkFailed;
    }
    m_rowCounter = 0;
    m_table.Set(m_gamma, m_gamma, m_gamma, 255, 255, 255, false);
    // Close also undoes a half-finished Open, so that no buffer or attached storage is left
    // behind.
    if (result != kOvkOk)
        (void)Close();
    return result;
}

OvkZResult OvkRawSourceRgb::Close()
{
    m_row.reset();
    m_input.reset();
    m_rowCounter = 0;
    (void)Detach();
    return kOvkOk;
}

const uint16_t* OvkRawSourceRgb::ReadRow()
{
    if (!IsOpen() || m_row == nullptr)
        return nullptr;
    // One read per row; only the first byte of each pixel is used.
    if (ReadAll(m_input.get(), m_width * 3) != kOvkOk)
        return nullptr;
    const uint8_t* in = m_input.get();
    uint16_t* row = m_row.get();
    for (int x = 0; x < m_width; ++x)
        row[x] = m_table.Lookup(0, in[3 * x]);
    ++m_rowCounter;
    // The row belongs to this object and is overwritten by the next call.
    return row;
}

OvkZResult OvkRawSourceRgb::GetSize(int* width, int* height)
{
    if (!IsOpen())
        return kOvkFailed;
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
    return kOvkOk;
}
