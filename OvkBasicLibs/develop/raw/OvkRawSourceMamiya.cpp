/*
 * Reads three Mamiya storage layouts and hands out rows of 16-bit samples in m_row, which the next
 * row overwrites. The first layout fixes byte order and black within the row buffer itself. The
 * second takes its geometry and colour values from metadata in Open, then reads forward through
 * the strips, seeking only where a strip ends. The third has a fixed size and no metadata, so each
 * row is found by arithmetic from the crop and developing uses constant colour values.
 */
#include "OvkRawSourceCamera.h"

#include "OvkRawUnpack.h"
#include "OvkZTiffExifMakerNote.h"

#include <new>

// The Mamiya backs: kind 50 a headered file of fixed size whose rows lose
// their own black (the mean of their first three samples), kind 51 TIFF
// strips of 16-bit words, kind 52 a headerless sample array that crops.

// ---------------------------------------------------------------------------
// Kind 50

OvkZResult OvkRawSourceMamiya50::SeekToRows()
{
    // The rows start right after the header, whose contents are not read here.
    return Seek(kHeader, kOvkSeekStart);
}

void OvkRawSourceMamiya50::DeliveredSize(int32_t* width, int32_t* height) const
{
    *width = kWidth;
    *height = kHeight;
}

void OvkRawSourceMamiya50::ConvertRow()
{
    uint16_t* row = m_row.get();
    // The row buffer still holds the stored bytes, high byte first. Sample i uses only bytes 2i
    // and 2i + 1, the very ones it overwrites, so the swap needs no second buffer.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row);
    for (int i = 0; i < kWidth; ++i)
        row[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    // Taken before the loop below, which rewrites these three samples too. Samples 100, 101 and
    // 104 give 305 / 3 = 101 in whole numbers.
    const int black = (row[0] + row[1] + row[2]) / 3;
    for (int i = 0; i < kWidth; ++i) {
        int v = row[i] - black;
        // Samples darker than the black would turn negative and wrap in 16 bits, so they stop at
        // 0. The upper limit makes the largest result 2047 * 16 = 32752; a sample of 1101 with
        // black 101 gives 16000.
        v = v < 0 ? 0 : v > 2047 ? 2047 : v;
        row[i] = static_cast<uint16_t>(v * 16);
    }
}

// ---------------------------------------------------------------------------
// Kind 51

OvkZResult OvkRawSourceMamiya51::Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop,
                                      int* left, int* top)
{
    OvkZResult result = AttachWhole(storage, crop, left, top);
    if (result != kOvkOk)
        return result;
    {
        std::unique_ptr<OvkZTiffExifMamiya> exif(new (std::nothrow) OvkZTiffExifMamiya);
        result = ReadMetadata(exif.get(), storage);
        if (result != kOvkOk)
            return result;
        // Start from default values so that nothing from a picture opened earlier stays behind.
        // Every value asked for below is required: one failed getter refuses the picture.
        m_camera = OvkRawCameraValues();
        if (!TakeStrips(*exif, 16, 16, kMaxStrips, nullptr) ||
            exif->GetWhiteBalance(&m_camera.red, &m_camera.blue) != kOvkOk ||
            exif->GetColorMatrix(m_camera.matrix) != kOvkOk || exif->GetObCorrect(m_camera.black) != kOvkOk ||
            exif->GetToneMode(&m_camera.toneCurveNumber) != kOvkOk)
            return Refuse();
    }
    m_readLength = m_width * 2;
    // Rows are read straight into m_row, so no input buffer is asked for. This seek also matters
    // to ReadRow, which does not seek for the rows of the first strip.
    if (Seek(static_cast<int>(m_strips.First()), kOvkSeekStart) != kOvkOk || !SetCrop(nullptr) || !Allocate(m_width, 0))
        return Refuse();
    m_rowsDelivered = m_stripIndex = m_rowsInStrip = 0;
    GiveCrop(width, height, nullptr, nullptr);
    return kOvkOk;
}

const uint16_t* OvkRawSourceMamiya51::ReadRow()
{
    if (!IsOpen() || m_row == nullptr)
        return nullptr;
    // Within a strip the rows follow one another and need no seek. With 8 rows per strip, the
    // ninth call finds 8 here and moves to strip 1, row 0.
    if (m_rowsInStrip >= m_strips.RowsPerStrip()) {
        // The next strip must be in the table: rows past the last strip have
        // no data.
        int64_t offset = 0;
        if (!m_strips.RowOffset(m_stripIndex + 1, 0, 0, &offset))
            return nullptr;
        ++m_stripIndex;
        m_rowsInStrip = 0;
        if (Seek(static_cast<int>(offset), kOvkSeekStart) != kOvkOk)
            return nullptr;
    }
    // 16-bit words copied as stored (low byte first).
    if (ReadAll(m_row.get(), m_readLength) != kOvkOk)
        return nullptr;
    ++m_rowsDelivered;
    ++m_rowsInStrip;
    return m_row.get();
}

// ---------------------------------------------------------------------------
// Kind 52

OvkZResult OvkRawSourceMamiya52::Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop,
                                      int* left, int* top)
{
    if (IsOpen())
        (void)Close();
    // SetCrop is given no picture size, so the fixed size must be in place before it. A refused
    // crop returns before the storage is attached.
    m_width = kWidth;
    m_height = kHeight;
    if (!SetCrop(crop))
        return kOvkFailed;
    const OvkZResult result = AttachCamera(storage);
    if (result != kOvkOk)
        return result;
    if (!Allocate(m_crop.Width(), 0))
        return Refuse();
    // The counter holds a row number of the full picture, not of the crop, as the seek in ReadRow
    // needs.
    m_currentRow = m_crop.top;
    GiveCrop(width, height, left, top);
    return kOvkOk;
}

const uint16_t* OvkRawSourceMamiya52::ReadRow()
{
    if (!IsOpen() || m_row == nullptr || m_currentRow >= m_crop.bottom)
        return nullptr;
    const int cropWidth = m_crop.Width();
    uint16_t* row = m_row.get();
    // Each row is sought from the start of the data, two bytes a sample: left 10 in row 2 lies at
    // (10 + 2 * kWidth) * 2. A failed read does not advance m_currentRow, so the same row can be
    // asked for again.
    if (Seek((m_crop.left + kWidth * m_currentRow) * 2, kOvkSeekStart) != kOvkOk ||
        ReadAll(row, cropWidth * 2) != kOvkOk)
        return nullptr;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row);
    for (int i = 0; i < cropWidth; ++i) {
        const int v = bytes[2 * i] << 8 | bytes[2 * i + 1];
        // Limited to the white value that SetupDevelop passes on, 4095.
        row[i] = static_cast<uint16_t>(v > 4095 ? 4095 : v);
    }
    ++m_currentRow;
    return row;
}

OvkZResult OvkRawSourceMamiya52::SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params,
                                              int* colorSpace)
{
    // Open collects no colour values for this layout, so they are built afresh here from constants
    // and the Mamiya matrix table.
    OvkRawCameraValues camera;
    camera.red = 1.07;
    camera.blue = 1.7;
    const double* t = OvkRawMamiyaMatrix();
    for (int i = 0; i < 9; ++i)
        camera.matrix[i] = t[i];
    camera.white = 4095;
    return OvkRawCameraSetupDevelop(OvkRawSetupKind::kMamiya, camera, block, params, colorSpace);
}
