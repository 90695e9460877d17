/*
 * Delivers the cropped sensor picture of a camera raw storage as rows of 16-bit samples. Open
 * collects the strip layout, sample format and camera values from the metadata, then sets the crop
 * and allocates the buffers. ReadRow computes the position of each row from that layout and seeks
 * to it, while SetupDevelop hands the collected camera values to the shared set-up, so both depend
 * on a successful Open.
 */
#include "OvkRawSourceCamera.h"

#include "OvkRawUnpack.h"
#include "OvkZTiffExifMakerNote.h"

#include <new>

// Kind 61. IFD0 holds the sensor picture (one sample a pixel, 12 bits packed
// or 16 bits), possibly as F interleaved fields: row r lies in field r mod F,
// whose strips start at strip (count x field) / F. The maker note gives the
// camera values of the develop set-up.

namespace {
namespace ovkr_aw_source_trf {

const int kMaxStrips = 256;

}  // namespace ovkr_aw_source_trf
}  // namespace

OvkZResult OvkRawSourceTrf::Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                                 int* top)
{
    using namespace ovkr_aw_source_trf;
    OvkZResult result = AttachCamera(storage);
    if (result != kOvkOk)
        return result;
    {
        // The metadata object lives only in this block; what later calls need is copied into
        // members before it is freed.
        std::unique_ptr<OvkZTiffExifTalvorn> exif(new (std::nothrow) OvkZTiffExifTalvorn);
        result = ReadMetadata(exif.get(), storage);
        if (result != kOvkOk)
            return result;
        if (!TakeStrips(*exif, 12, 16, kMaxStrips, &m_bits))
            return Refuse();
        m_camera = OvkRawCameraValues();
        if (exif->GetWhiteBalance(&m_camera.red, &m_camera.blue) != kOvkOk ||
            exif->GetColorMatrix(m_camera.matrix) != kOvkOk || exif->GetObCorrect(m_camera.black) != kOvkOk ||
            exif->GetToneMode(&m_camera.toneCurveNumber) != kOvkOk)
            return Refuse();
        m_camera.green = 1.0;
        const int iso = exif->GetIsoSpeed();
        // A missing or non-positive speed counts as ISO 100.
        m_camera.iso = iso < 1 ? 100 : iso;
        m_fields = exif->GetNumOfField();
        if (m_fields < 1)
            m_fields = 1;
        m_cfaPhase = CfaPhaseOf(*exif);
        int significant = exif->GetValidBitsPerPixel();
        if (significant < 1)
            significant = 10;
        // More significant bits than stored would shift by a negative count.
        if (significant > m_bits)
            significant = m_bits;
        // Stored 16-bit samples with 14 significant bits give a shift of 2 and a white level of
        // 16383.
        m_sampleShift = m_bits - significant;
        m_camera.white = (1 << significant) - 1;
        m_bigEndian = exif->GetByteOrder() != 0 ? 1 : 0;
    }
    if (Seek(static_cast<int>(m_strips.First()), kOvkSeekStart) != kOvkOk)
        return Refuse();
    // An odd left edge would change the colour filter phase.
    if (!SetCrop(crop) || (m_crop.left & 1) != 0)
        return Refuse();
    const int cropWidth = m_crop.Width();
    // Two packed 12-bit samples take three bytes, rounded up for an odd width: 5 samples need (15
    // + 1) / 2 = 8 bytes.
    m_readLength = m_bits == 16 ? cropWidth * 2 : (3 * cropWidth + 1) / 2;
    if (!Allocate(cropWidth, m_readLength))
        return Refuse();
    m_currentRow = m_crop.top;
    GiveCrop(width, height, left, top);
    return kOvkOk;
}

const uint16_t* OvkRawSourceTrf::ReadRow()
{
    if (!IsOpen() || m_row == nullptr || m_currentRow >= m_crop.bottom)
        return nullptr;
    const int cropWidth = m_crop.Width();
    const OvkRawCfaShift shift = OvkRawCfaShift::ForPhase(m_cfaPhase);
    // For phases 2 and 3 the picture moves down one row, so output row 1 shows stored row 0 and
    // output row 0, where r is -1, is filled with zeros.
    const int r = m_currentRow - shift.row;
    if (r < 0) {
        memset(m_row.get(), 0, static_cast<size_t>(cropWidth) * 2);
        ++m_currentRow;
        return m_row.get();
    }
    const int rps = m_strips.RowsPerStrip();
    int strip = 0, g = r;
    if (m_fields <= 1) {
        strip = r / rps;
    } else {
        const int field = r % m_fields;
        g = r / m_fields;
        // With 2 fields, 10 strips and 4 rows per strip, row 11 is row 5 of field 1 and lies in
        // strip 5 + 5 / 4 = 6, at row 1 of that strip.
        strip = static_cast<int>(static_cast<int64_t>(m_strips.Count()) * field / m_fields) + g / rps;
    }
    const int64_t rowBytes = (static_cast<int64_t>(m_width) * m_bits + 7) / 8;
    int64_t offset = 0;
    if (!m_strips.RowOffset(strip, g % rps, rowBytes, &offset))
        return nullptr;
    // Open accepts only an even left edge, so a 12-bit crop starts on a whole byte pair group:
    // left 6 is 72 bits, or 9 bytes.
    offset += (static_cast<int64_t>(m_bits) * m_crop.left + 7) / 8;
    if (offset > INT32_MAX || Seek(static_cast<int>(offset), kOvkSeekStart) != kOvkOk ||
        ReadAll(m_input.get(), m_readLength) != kOvkOk)
        return nullptr;
    uint16_t* row = m_row.get();
    if (m_bits == 12) {
        OvkRawUnpack12(m_input.get(), m_readLength, row, shift.column, cropWidth, false);
    } else {
        const uint8_t* in = m_input.get();
        for (int i = 0; i < shift.column && i < cropWidth; ++i)
            row[i] = 0;
        // Input starts at k = 0 while output starts at the shifted column, so a shift of 1 leaves
        // the last sample read unused.
        for (int i = shift.column, k = 0; i < cropWidth; ++i, k += 2) {
            const unsigned v = m_bigEndian ? (in[k] << 8 | in[k + 1]) : (in[k + 1] << 8 | in[k]);
            row[i] = static_cast<uint16_t>(v >> m_sampleShift);
        }
    }
    ++m_currentRow;
    return row;
}

OvkZResult OvkRawSourceTrf::SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params,
                                         int* colorSpace)
{
    return OvkRawCameraSetupDevelop(OvkRawSetupKind::kTrf, m_camera, block, params, colorSpace);
}
