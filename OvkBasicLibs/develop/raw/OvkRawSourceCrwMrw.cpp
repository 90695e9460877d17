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

OvkRawCameraValues NeutralCamera()
{
    OvkRawCameraValues camera;
    camera.white = 4095;
    return camera;
}

// Fills the row for a source row before the picture: width zeros.
void ZeroRow(uint16_t* row, int width)
{
    memset(row, 0, static_cast<size_t>(width) * 2);
}

}  // namespace

// ---------------------------------------------------------------------------
// CRW

OvkRawSourceCrw::~OvkRawSourceCrw()
{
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
        if (exif == nullptr) {
            (void)Close();
            return kOvkFailed;
        }
        result = exif->Read(storage);
        if (result != kOvkOk) {
            (void)Close();
            return result;
        }
        m_width = exif->GetRawWidth();
        m_height = exif->GetRawHeight();
        m_dataOffset = exif->GetRawDataOffset();
        if (m_width < 1 || m_height < 1 || m_dataOffset < 1 || m_width > kOvkRawMaxSide || m_height > kOvkRawMaxSide) {
            (void)Close();
            return kOvkFailed;
        }
        m_camera = NeutralCamera();
        m_cfaPhase = exif->GetCfaPatternKind();
        if (m_cfaPhase < 0)
            m_cfaPhase = 0;
        OvkZTypedBuffer<uint8_t> table;
        result = exif->GetDecoderTable(&table);
        if (result != kOvkOk || table.GetData() == nullptr || table.GetCount() < 1) {
            (void)Close();
            return result != kOvkOk ? result : kOvkFailed;
        }
        m_table.reset(new (std::nothrow) uint8_t[static_cast<size_t>(table.GetCount())]);
        if (m_table == nullptr) {
            (void)Close();
            return kOvkFailed;
        }
        memcpy(m_table.get(), table.GetData(), static_cast<size_t>(table.GetCount()));
        m_tableLength = table.GetCount();
        // The record is in the CRW's own byte order.
        OvkZObjRef crw;
        exif->GetCrw(&crw);
        m_tableBigEndian = !crw.IsEmpty() && crw.GetAs<OvkZCRW>()->GetByteOrder() == 1 ? 1 : 0;
    }
    if (Seek(m_dataOffset, kOvkSeekStart) != kOvkOk) {
        (void)Close();
        return kOvkFailed;
    }
    result = StartDecoder(GetStorage(), m_table.get(), m_tableLength);
    if (result != kOvkOk) {
        (void)Close();
        return result;
    }
    m_row.reset(new (std::nothrow) uint16_t[static_cast<size_t>(m_width) + 1]);
    if (m_row == nullptr) {
        (void)Close();
        return kOvkFailed;
    }
    m_rowCounter = 0;
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
    return kOvkOk;
}

OvkZResult OvkRawSourceCrw::Close()
{
    m_row.reset();
    (void)EndDecoder();
    (void)Detach();
    return kOvkOk;
}

const uint16_t* OvkRawSourceCrw::ReadRow()
{
    if (!IsOpen() || m_row == nullptr || m_rowCounter >= m_height)
        return nullptr;
    const OvkRawCfaShift shift = OvkRawCfaShift::ForPhase(m_cfaPhase);
    uint16_t* row = m_row.get();
    if (m_rowCounter - shift.row < 0) {
        ZeroRow(row, m_width);
    } else {
        for (int i = 0; i < shift.column; ++i)
            row[i] = 0;
        if (DecodeRow(row + shift.column, m_width, m_height) != kOvkOk)
            return nullptr;
    }
    ++m_rowCounter;
    return row;
}

OvkZResult OvkRawSourceCrw::GetSize(int* width, int* height)
{
    if (!IsOpen())
        return kOvkFailed;
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
    return kOvkOk;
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
    m_decoder.AddRef(decoder);
    // The three entries of the record in the file's byte order.
    uint32_t info[OvkZDecompressorCanon::kInfoEntries] = {};
    const int usable = table == nullptr || length < 0 ? 0 : length;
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

OvkRawSourceMrw::~OvkRawSourceMrw()
{
    if (IsOpen())
        (void)Close();
}

OvkZResult OvkRawSourceMrw::Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                                 int* top)
{
    OvkZResult result = AttachWhole(storage, crop, left, top);
    if (result != kOvkOk)
        return result;
    {
        std::unique_ptr<OvkZTiffExifMinolta> exif(new (std::nothrow) OvkZTiffExifMinolta);
        if (exif == nullptr) {
            (void)Close();
            return kOvkFailed;
        }
        result = exif->Read(storage);
        if (result != kOvkOk) {
            (void)Close();
            return result;
        }
        m_width = exif->GetRawWidth();
        m_height = exif->GetRawHeight();
        m_dataOffset = exif->GetRawImageOffset();
        if (m_width < 1 || m_height < 1 || m_dataOffset < 1 || m_width > kOvkRawMaxSide || m_height > kOvkRawMaxSide) {
            (void)Close();
            return kOvkFailed;
        }
        m_camera = NeutralCamera();
        m_cfaPhase = exif->GetCfaPatternKind();
        if (m_cfaPhase < 0)
            m_cfaPhase = 0;
    }
    if (Seek(m_dataOffset, kOvkSeekStart) != kOvkOk) {
        (void)Close();
        return kOvkFailed;
    }
    m_inputLength = m_width * 2;
    m_row.reset(new (std::nothrow) uint16_t[static_cast<size_t>(m_width)]);
    m_input.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_inputLength)]);
    if (m_row == nullptr || m_input == nullptr) {
        (void)Close();
        return kOvkFailed;
    }
    m_rowCounter = 0;
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
    return kOvkOk;
}

OvkZResult OvkRawSourceMrw::Close()
{
    m_row.reset();
    m_input.reset();
    (void)Detach();
    return kOvkOk;
}

const uint16_t* OvkRawSourceMrw::ReadRow()
{
    if (!IsOpen() || m_row == nullptr || m_rowCounter >= m_height)
        return nullptr;
    const OvkRawCfaShift shift = OvkRawCfaShift::ForPhase(m_cfaPhase);
    uint16_t* row = m_row.get();
    if (m_rowCounter - shift.row < 0) {
        ZeroRow(row, m_width);
    } else {
        if (ReadAll(m_input.get(), m_inputLength) != kOvkOk)
            return nullptr;
        // The last column stays 0; with a shift the row's last two words go.
        int column = 0;
        if (shift.column == 1 && column < m_width)
            row[column++] = 0;
        const int words = m_width - 1 - column;
        if (words > 0)
            OvkRawWordsBE(m_input.get(), row + column, words);
        for (column += words > 0 ? words : 0; column < m_width; ++column)
            row[column] = 0;
    }
    ++m_rowCounter;
    return row;
}

OvkZResult OvkRawSourceMrw::GetSize(int* width, int* height)
{
    if (!IsOpen())
        return kOvkFailed;
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
    return kOvkOk;
}

OvkZResult OvkRawSourceMrw::SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params,
                                         int* colorSpace)
{
    return OvkRawCameraSetupDevelop(OvkRawSetupKind::kNef, m_camera, block, params, colorSpace);
}
