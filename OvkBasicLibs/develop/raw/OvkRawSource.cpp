/*
 * Supplies the storage handling that raw sources share, plus a fixed sequence for reading
 * uncompressed rows. The base class answers most calls with failure until a subclass overrides
 * them, and it counts offsets from the stream position found at Attach, which Detach restores.
 * OvkRawSourceRows builds on this: Open attaches, seeks, settles the size and allocates, and
 * ReadRow then positions, reads and converts one row through hooks that the subclass fills in.
 */
#include "OvkRawSource.h"

#include <new>

OvkRawSource::~OvkRawSource()
{
    (void)Detach();
}

OvkZResult OvkRawSource::Open(OvkZStorage*, int*, int*, const OvkRawCropRect*, int*, int*)
{
    return kOvkFailed;
}

OvkZResult OvkRawSource::Close()
{
    return kOvkFailed;
}

const uint16_t* OvkRawSource::ReadRow()
{
    return nullptr;
}

// Skipping reads rows and drops them, so counters and stream position move exactly as in normal
// reading. A count of zero or less succeeds without reading.
OvkZResult OvkRawSource::SkipRows(int count)
{
    for (int i = 0; i < count; ++i) {
        if (ReadRow() == nullptr)
            return kOvkFailed;
    }
    return kOvkOk;
}

OvkZResult OvkRawSource::GetSize(int*, int*)
{
    return kOvkFailed;
}

OvkZResult OvkRawSource::GetFullSize(int*, int*)
{
    return kOvkFailed;
}

OvkZResult OvkRawSource::SetupDevelop(OvkFDevelopParamBlock*, const OvkRawDevelopParams*, int*)
{
    return kOvkFailed;
}

void OvkRawSource::Attach(OvkZStorage* storage)
{
    (void)Detach();
    if (storage == nullptr)
        return;
    m_storage = storage;
    m_basePosition = storage->GetPosition();
}

OvkZResult OvkRawSource::Detach()
{
    if (m_storage == nullptr)
        return kOvkOk;
    // The result is kept while the members are cleared, so the source ends up detached even when
    // the seek back fails.
    const OvkZResult result = m_storage->Seek(m_basePosition, kOvkSeekStart);
    m_storage = nullptr;
    m_basePosition = 0;
    return result;
}

OvkZResult OvkRawSource::Seek(int offset, int origin)
{
    if (m_storage == nullptr)
        return kOvkRawNoStorage;
    // With a base of 1000, offset 500 from the start becomes 1500. Other origins are passed on
    // unchanged.
    if (origin == kOvkSeekStart) {
        // Offsets from the start count from where the picture began, so a
        // picture inside a larger stream reads like a file of its own.
        const int64_t position = static_cast<int64_t>(offset) + m_basePosition;
        if (position < 0 || position > INT32_MAX)
            return kOvkFailed;
        offset = static_cast<int>(position);
    }
    return m_storage->Seek(offset, origin);
}

// A short read is not an error here; the caller sees it in got. ReadAll is the variant that
// insists on the full count.
OvkZResult OvkRawSource::Read(void* buffer, int count, int* got)
{
    if (m_storage == nullptr)
        return kOvkRawNoStorage;
    int moved = count;
    const OvkZResult result = m_storage->Read(buffer, &moved);
    if (got != nullptr)
        *got = moved;
    return result;
}

OvkZResult OvkRawSource::AttachWhole(OvkZStorage* storage, const OvkRawCropRect* crop, int* left, int* top)
{
    // The origin is zeroed before any check, so the caller gets defined values even when the call
    // fails.
    if (left != nullptr)
        *left = 0;
    if (top != nullptr)
        *top = 0;
    if (crop != nullptr)
        return kOvkFailed;  // these layouts cannot crop
    if (IsOpen())
        (void)Close();
    Attach(storage);
    return IsOpen() ? kOvkOk : kOvkFailed;
}

OvkZResult OvkRawSource::ReadAll(void* buffer, int count)
{
    int got = 0;
    const OvkZResult result = Read(buffer, count, &got);
    if (result != kOvkOk)
        return result;
    return got == count ? kOvkOk : kOvkFailed;
}

// Each three bytes hold two 12-bit samples, high bits first: 0x12 0x34 0x56 gives 0x123 and 0x456,
// each then multiplied by scale. Writing starts at column 1 and ends before the last column;
// CopyEdgeColumns fills both edges.
void OvkRawSource::UnpackShifted12(const uint8_t* in, int bytes, uint16_t* row, int width, int scale)
{
    int column = 1;
    for (int i = 0; i + 2 < bytes && column < width - 1; i += 3) {
        row[column++] = static_cast<uint16_t>((in[i] * 16 + in[i + 1] / 16) * scale);
        // With an odd width the second sample of the last group would land on the right edge
        // column.
        if (column >= width - 1)
            break;
        row[column++] = static_cast<uint16_t>(((in[i + 1] % 16) * 256 + in[i + 2]) * scale);
    }
    CopyEdgeColumns(row, width);
}

void OvkRawSource::CopyEdgeColumns(uint16_t* row, int width)
{
    if (width < 3)
        return;
    // The neighbour two columns away is used because in a two-column mosaic it has the same
    // colour; the adjacent one would not.
    row[0] = row[2];
    row[width - 1] = row[width - 3];
}

OvkRawSourceRows::~OvkRawSourceRows()
{
    if (IsOpen())
        (void)Close();
}

OvkZResult OvkRawSourceRows::Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                                  int* top)
{
    if (AttachWhole(storage, crop, left, top) != kOvkOk)
        return kOvkFailed;
    // The order matters: SeekToRows may record what DeliveredSize depends on, and GetSize sets
    // m_width and m_height, which the row length and the allocations below rely on.
    if (SeekToRows() != kOvkOk || GetSize(width, height) != kOvkOk) {
        (void)Close();
        return kOvkFailed;
    }
    m_readLength = StoredRowBytes();
    m_row.reset(new (std::nothrow) uint16_t[m_width]());
    if (!ReadsInPlace())
        m_input.reset(new (std::nothrow) uint8_t[m_readLength]);
    if (m_row == nullptr || (!ReadsInPlace() && m_input == nullptr)) {
        (void)Close();
        return kOvkFailed;
    }
    m_rowCounter = 0;
    return kOvkOk;
}

OvkZResult OvkRawSourceRows::Close()
{
    m_row.reset();
    m_input.reset();
    m_rowCounter = 0;
    return Detach();
}

const uint16_t* OvkRawSourceRows::ReadRow()
{
    if (!IsOpen() || m_row == nullptr || PositionRow() != kOvkOk)
        return nullptr;
    // Without an input buffer the stored bytes go straight into m_row and are converted there, so
    // such a row must not exceed m_width * 2 bytes.
    void* target = m_input != nullptr ? static_cast<void*>(m_input.get()) : static_cast<void*>(m_row.get());
    if (ReadAll(target, m_readLength) != kOvkOk)
        return nullptr;
    ConvertRow();
    // The counter moves only after ConvertRow, which may need the number of the row it is
    // converting.
    ++m_rowCounter;
    return m_row.get();
}

OvkZResult OvkRawSourceRows::GetSize(int* width, int* height)
{
    if (!IsOpen())
        return kOvkFailed;
    DeliveredSize(&m_width, &m_height);
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
    return kOvkOk;
}
