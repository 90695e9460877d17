/*
 * Opens two camera formats along the same path: metadata gives the size, data offset and CFA
 * phase, the storage is moved to the data, and buffers are set up for reading. The CRW source gets
 * its samples from a decompressor, whereas the MRW source reads rows of fixed length and converts
 * them itself. Rows come out strictly in sequence, because neither ReadRow seeks. Both deliver as
 * many rows as the picture is high, even when the phase shifts the mosaic down.
 */
#include "OvkRawSourceCamera.h"

#include "OvkRawUnpack.h"
#include "OvkZCiff.h"
#include "OvkZByteOrder.h"
#include "OvkZDecompressor.h"
#include "OvkZTiffExifMakerNote.h"

#include <new>

// Kinds 220 (Canon CRW, Huffman-coded through the Canon decompressor) and 210
// (Minolta MRW, big-endian words). Both move the mosaic to red at even rows
// and columns by the file's CFA pattern and leave the camera values neutral.

namespace {
namespace ovkr_aw_source_crw_mrw {

OvkRawCameraValues NeutralCamera()
{
    OvkRawCameraValues camera;
    // 4095 is the largest 12-bit value; the other fields keep their defaults.
    camera.white = 4095;
    return camera;
}

// Fills the row for a source row before the picture: width zeros.
void ZeroRow(uint16_t* row, int width)
{
    memset(row, 0, static_cast<size_t>(width) * 2);
}

}  // namespace ovkr_aw_source_crw_mrw
}  // namespace

// ---------------------------------------------------------------------------
// CRW

OvkRawSourceCrw::~OvkRawSourceCrw()
{
    // Closing has to happen here, since the base destructor runs only the base Close and would not
    // end the decoder.
    if (IsOpen())
        (void)Close();
    m_table.reset();
    m_decoder.Release();
}

OvkZResult OvkRawSourceCrw::Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                                 int* top)
{
    OvkZResult result = AttachWhole(storage, crop, left, top);
    if (result != kOvkOk)
        return result;
    {
        std::unique_ptr<OvkZTiffExifCanon> exif(new (std::nothrow) OvkZTiffExifCanon);
        result = ReadMetadata(exif.get(), storage);
        if (result != kOvkOk)
            return result;
        m_dataOffset = exif->GetRawDataOffset();
        // An offset below 1 is taken as no raw data.
        if (!TakeSize(exif->GetRawWidth(), exif->GetRawHeight()) || m_dataOffset < 1)
            return Refuse();
        m_camera = ovkr_aw_source_crw_mrw::NeutralCamera();
        m_cfaPhase = CfaPhaseOf(*exif);
        OvkZTypedBuffer<uint8_t> table;
        result = exif->GetDecoderTable(&table);
        if (result != kOvkOk || table.GetData() == nullptr || table.GetCount() < 1)
            return Refuse(result != kOvkOk ? result : kOvkFailed);
        // The metadata object and its buffer end with this block, but StartDecoder needs the table
        // after it, hence the copy.
        m_table.reset(new (std::nothrow) uint8_t[static_cast<size_t>(table.GetCount())]);
        if (m_table == nullptr)
            return Refuse();
        memcpy(m_table.get(), table.GetData(), static_cast<size_t>(table.GetCount()));
        m_tableLength = table.GetCount();
        // The record is in the CRW's own byte order.
        OvkZObjRef crw;
        exif->GetCrw(&crw);
        // Without a CRW object the flag is 0 and the table entries are read as little-endian.
        m_tableBigEndian = !crw.IsEmpty() && crw.GetAs<OvkZCRW>()->GetByteOrder() == 1 ? 1 : 0;
    }
    // The storage is placed at the raw data before the decoder receives it. AttachWhole has
    // already turned away any crop request, so the crop is always the full picture.
    if (Seek(m_dataOffset, kOvkSeekStart) != kOvkOk || !SetCrop(nullptr))
        return Refuse();
    result = StartDecoder(GetStorage(), m_table.get(), m_tableLength);
    if (result != kOvkOk)
        return Refuse(result);
    // One spare sample: a row moved right by one column still fits.
    if (!Allocate(m_width + 1, 0))
        return Refuse();
    m_rowCounter = 0;
    GiveCrop(width, height, nullptr, nullptr);
    return kOvkOk;
}

// The decoder was given the storage, so it is ended before the base Close detaches it. The result
// is success whatever those two steps return.
OvkZResult OvkRawSourceCrw::Close()
{
    (void)EndDecoder();
    (void)OvkRawSourceCamera::Close();
    return kOvkOk;
}

const uint16_t* OvkRawSourceCrw::ReadRow()
{
    if (!IsOpen() || m_row == nullptr || m_rowCounter >= m_height)
        return nullptr;
    const OvkRawCfaShift shift = OvkRawCfaShift::ForPhase(m_cfaPhase);
    uint16_t* row = m_row.get();
    // With a row shift of 1, row 0 is zeros and nothing is decoded for it. A picture of height 4
    // thus delivers zeros and then stored rows 0, 1 and 2; stored row 3 is not delivered.
    if (m_rowCounter - shift.row < 0) {
        ovkr_aw_source_crw_mrw::ZeroRow(row, m_width);
    } else {
        for (int i = 0; i < shift.column; ++i)
            row[i] = 0;
        // With a column shift of 1 the decoder fills row[1] to row[m_width]. The last of these is
        // the spare sample, outside the width the caller uses.
        if (DecodeRow(row + shift.column, m_width, m_height) != kOvkOk)
            return nullptr;
    }
    ++m_rowCounter;
    return row;
}

OvkZResult OvkRawSourceCrw::SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params,
                                         int* colorSpace)
{
    return OvkRawCameraSetupDevelop(OvkRawSetupKind::kNef, m_camera, block, params, colorSpace);
}

OvkZResult OvkRawSourceCrw::StartDecoder(OvkZStorage* storage, const uint8_t* table, int length)
{
    OvkZDecompressorCanon* decoder = new (std::nothrow) OvkZDecompressorCanon;
    if (decoder == nullptr)
        return kOvkFailed;
    // The decoder is handed to m_decoder before Init, so one Release covers the failure path.
    m_decoder.AddRef(decoder);
    // The three entries of the record in the file's byte order.
    uint32_t info[OvkZDecompressorCanon::kInfoEntries] = {};
    const int usable = table == nullptr || length < 0 ? 0 : length;
    // Only entries that lie wholly inside the table are read; the rest stay 0. A length of 10
    // fills the first two and leaves the third, which would need 12 bytes.
    for (int i = 0; i < OvkZDecompressorCanon::kInfoEntries && 4 * i + 4 <= usable; ++i)
        info[i] = OvkZByteOrder::GetUInt32(table + 4 * i, m_tableBigEndian != 0);
    const OvkZResult result = decoder->Init(storage, info, static_cast<uint32_t>(usable));
    if (result != kOvkOk)
        m_decoder.Release();
    return result;
}

OvkZResult OvkRawSourceCrw::DecodeRow(uint16_t* destination, int count, int height)
{
    if (m_decoder.IsEmpty())
        return kOvkFailed;
    return m_decoder.GetAs<OvkZDecompressorCanon>()->DecodeRow(destination, count, height);
}

// Having no decoder counts as success, so Close can run after an Open that failed early, or twice
// in a row.
OvkZResult OvkRawSourceCrw::EndDecoder()
{
    if (m_decoder.IsEmpty())
        return kOvkOk;
    const OvkZResult result = m_decoder.GetAs<OvkZDecompressorCanon>()->End();
    m_decoder.Release();
    return result;
}

// ---------------------------------------------------------------------------
// MRW

OvkZResult OvkRawSourceMrw::Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                                 int* top)
{
    OvkZResult result = AttachWhole(storage, crop, left, top);
    if (result != kOvkOk)
        return result;
    {
        std::unique_ptr<OvkZTiffExifMinolta> exif(new (std::nothrow) OvkZTiffExifMinolta);
        result = ReadMetadata(exif.get(), storage);
        if (result != kOvkOk)
            return result;
        m_dataOffset = exif->GetRawImageOffset();
        if (!TakeSize(exif->GetRawWidth(), exif->GetRawHeight()) || m_dataOffset < 1)
            return Refuse();
        m_camera = ovkr_aw_source_crw_mrw::NeutralCamera();
        m_cfaPhase = CfaPhaseOf(*exif);
    }
    // Each sample is a 16-bit word, so a width of 2000 reads 4000 bytes a row. SetCrop and
    // Allocate below both need the size accepted by TakeSize.
    m_readLength = m_width * 2;
    if (Seek(m_dataOffset, kOvkSeekStart) != kOvkOk || !SetCrop(nullptr) || !Allocate(m_width, m_readLength))
        return Refuse();
    m_rowCounter = 0;
    GiveCrop(width, height, nullptr, nullptr);
    return kOvkOk;
}

OvkZResult OvkRawSourceMrw::Close()
{
    (void)OvkRawSourceCamera::Close();
    return kOvkOk;
}

const uint16_t* OvkRawSourceMrw::ReadRow()
{
    if (!IsOpen() || m_row == nullptr || m_rowCounter >= m_height)
        return nullptr;
    const OvkRawCfaShift shift = OvkRawCfaShift::ForPhase(m_cfaPhase);
    uint16_t* row = m_row.get();
    // The zero row consumes no input, so the first stored row is still next in the stream.
    if (m_rowCounter - shift.row < 0) {
        ovkr_aw_source_crw_mrw::ZeroRow(row, m_width);
    } else {
        if (ReadAll(m_input.get(), m_readLength) != kOvkOk)
            return nullptr;
        // The last column stays 0; with a shift the row's last two words go.
        int column = 0;
        if (shift.column == 1 && column < m_width)
            row[column++] = 0;
        // For width 6 with a shift, column is 1 and words is 4: row[1] to row[4] are filled and
        // row[5] becomes 0. Without a shift, 5 words fill row[0] to row[4].
        const int words = m_width - 1 - column;
        if (words > 0)
            OvkRawWordsBE(m_input.get(), row + column, words);
        // For very narrow pictures words can be 0 or less; column then stays put and the loop
        // zeroes what remains.
        for (column += words > 0 ? words : 0; column < m_width; ++column)
            row[column] = 0;
    }
    ++m_rowCounter;
    return row;
}

OvkZResult OvkRawSourceMrw::SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params,
                                         int* colorSpace)
{
    // Uses the same setup kind as the CRW source, with the neutral camera values set in Open.
    return OvkRawCameraSetupDevelop(OvkRawSetupKind::kNef, m_camera, block, params, colorSpace);
}
