/*
 * Holds the steps that camera sources combine in their Open: attach, read metadata, accept the
 * size, set the crop and allocate buffers. It also keeps a copy of the strip offsets and maps a
 * CFA phase to a row and column shift. The order is binding, since SetCrop works on the size that
 * TakeSize stored. Some helpers close the source themselves on failure while others only return
 * false and leave that to the caller.
 */
#include "OvkRawSourceCamera.h"

#include "OvkZTiffExif.h"

#include <new>

// The old table is dropped first, so after a refusal the count is 0 and RowOffset fails for every
// strip. The limit keeps a count taken from a file from sizing the allocation freely.
bool OvkRawStripTable::Set(const uint32_t* offsets, int count, int rowsPerStrip, int limit)
{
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
    // Strip offset 5000, row 3 and 4000 bytes a row give 17000. Anything above INT32_MAX is
    // refused because storage positions are passed as int.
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
    // Phase 0 and unknown values need no move.
    default:
        return {0, 0};
    }
}

// ---------------------------------------------------------------------------
// Shared steps

OvkRawSourceCamera::~OvkRawSourceCamera()
{
    // Derived parts are already gone when this runs, so the call names this class's Close. A
    // subclass with more to shut down must close in its own destructor.
    if (IsOpen())
        (void)OvkRawSourceCamera::Close();
}

OvkZResult OvkRawSourceCamera::Close()
{
    m_row.reset();
    m_input.reset();
    return Detach();
}

OvkZResult OvkRawSourceCamera::GetSize(int* width, int* height)
{
    if (!IsOpen())
        return kOvkFailed;
    GiveCrop(width, height, nullptr, nullptr);
    return kOvkOk;
}

// Gives the uncropped size, and only for sources that can crop; GetSize gives the size of the
// crop.
OvkZResult OvkRawSourceCamera::GetFullSize(int* width, int* height)
{
    if (!m_crops || !IsOpen())
        return kOvkFailed;
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
    return kOvkOk;
}

// Undoes a half-finished Open and passes the code through, so a caller can clean up and return in
// one statement.
OvkZResult OvkRawSourceCamera::Refuse(OvkZResult code)
{
    (void)Close();
    return code;
}

OvkZResult OvkRawSourceCamera::AttachCamera(OvkZStorage* storage)
{
    if (IsOpen())
        (void)Close();
    Attach(storage);
    return IsOpen() ? static_cast<OvkZResult>(kOvkOk) : kOvkRawNoStorage;
}

// The request is clipped to the picture: on 100 by 80, a crop from (90, 70) to (120, 100) leaves
// 10 by 10. A null crop means the whole picture, and false means nothing was left.
bool OvkRawSourceCamera::SetCrop(const OvkRawCropRect* crop)
{
    m_crop = OvkZRect(0, 0, m_width, m_height);
    if (crop != nullptr)
        m_crop.Intersect(OvkZRect(crop->left, crop->top, crop->right, crop->bottom));
    return m_crop.Width() > 0 && m_crop.Height() > 0;
}

// An inputBytes of 0 or less means that no input buffer is wanted, which is not a failure.
bool OvkRawSourceCamera::Allocate(int rowSamples, int inputBytes)
{
    m_row.reset(new (std::nothrow) uint16_t[static_cast<size_t>(rowSamples)]);
    m_input.reset(inputBytes > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(inputBytes)] : nullptr);
    return m_row != nullptr && (inputBytes <= 0 || m_input != nullptr);
}

void OvkRawSourceCamera::GiveCrop(int* width, int* height, int* left, int* top) const
{
    if (width != nullptr)
        *width = m_crop.Width();
    if (height != nullptr)
        *height = m_crop.Height();
    if (left != nullptr)
        *left = m_crop.left;
    if (top != nullptr)
        *top = m_crop.top;
}

// Accepts null so that callers can pass the outcome of a nothrow allocation directly. On failure
// the source is already closed and the caller just returns the code.
OvkZResult OvkRawSourceCamera::ReadMetadata(OvkZTiffExif* exif, OvkZStorage* storage)
{
    if (exif == nullptr)
        return Refuse();
    const OvkZResult result = exif->Read(storage);
    return result == kOvkOk ? result : Refuse(result);
}

bool OvkRawSourceCamera::TakeSize(int width, int height)
{
    if (width < 1 || height < 1 || width > kOvkRawMaxSide || height > kOvkRawMaxSide)
        return false;
    m_width = width;
    m_height = height;
    return true;
}

// Reads the first directory only and accepts one sample per pixel at either of two depths,
// reporting through bitsOut which one was found. Unlike ReadMetadata it does not close the source
// on failure.
bool OvkRawSourceCamera::TakeStrips(const OvkZTiffExif& exif, int bits, int otherBits, int maxStrips, int* bitsOut)
{
    const int stored = exif.GetBitsPerSample(0);
    OvkZTypedBuffer<uint32_t> offsets;
    if (!TakeSize(exif.GetImageWidth(0), exif.GetImageLength(0)) || exif.GetSamplesPerPixel(0) != 1 ||
        (stored != bits && stored != otherBits) || exif.GetStripOffsets(&offsets, 0) != kOvkOk ||
        !m_strips.Set(offsets.GetData(), offsets.GetCount(), exif.GetRowsPerStrip(0), maxStrips))
        return false;
    if (bitsOut != nullptr)
        *bitsOut = stored;
    return true;
}

int OvkRawSourceCamera::CfaPhaseOf(const OvkZTiffExif& exif)
{
    const int phase = exif.GetCfaPatternKind();
    // A negative answer counts as phase 0, so the mosaic stays unshifted.
    return phase < 0 ? 0 : phase;
}
