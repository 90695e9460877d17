/*
 * Keeps its own copy of a picture's strip offsets, turns a strip and row into a storage position,
 * and maps a colour filter phase to a row and column shift.
 */
#include "OvkRawSourceCamera.h"

#include <new>

bool OvkRawStripTable::Set(const uint32_t* offsets, int count, int rowsPerStrip, int limit)
{
    // The table is emptied first, so after a refused Set the count is 0 and RowOffset rejects
    // every strip.
    m_offsets.reset();
    m_count = 0;
    m_rowsPerStrip = 0;
    if (offsets == nullptr || count < 1 || count > limit || rowsPerStrip < 1)
        return false;
    m_offsets.reset(new (std::nothrow) uint32_t[static_cast<size_t>(count)]);
    if (m_offsets == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
        m_offsets[static_cast<size_t>(i)] = offsets[i];
    m_count = count;
    m_rowsPerStrip = rowsPerStrip;
    return true;
}

bool OvkRawStripTable::RowOffset(int strip, int rowInStrip, int64_t rowBytes, int64_t* offset) const
{
    // A row whose strip lies beyond the table has no data.
    if (strip < 0 || strip >= m_count || rowInStrip < 0)
        return false;
    *offset = static_cast<int64_t>(m_offsets[static_cast<size_t>(strip)]) + rowInStrip * rowBytes;
    // Positions are passed to Seek as int, so larger ones are refused; the 64-bit sum itself
    // cannot wrap at the limit.
    return *offset <= INT32_MAX;
}

OvkRawCfaShift OvkRawCfaShift::ForPhase(int phase)
{
    switch (phase) {
    case 1:
        return {0, 1};  // GRBG: one column right
    case 2:
        return {1, 0};  // GBRG: one row down
    case 3:
        return {1, 1};  // BGGR: both
    default:
        return {0, 0};
    }
}
