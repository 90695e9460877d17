/*
 * Opens a Nikon raw picture from its first sub-IFD and delivers whole rows of 12-bit samples,
 * shifted where the colour filter phase asks for it. Open gathers geometry and colour values and
 * settles on one of three layouts, which ReadRow then follows. Packed rows are each sought on
 * their own, while compressed rows must be decoded in order from the first. The decoder therefore
 * starts when stored row 0 is due and lives until Close or destruction.
 */
#include "OvkRawSourceCamera.h"

#include "OvkRawUnpack.h"
#include "OvkZDecompressor.h"
#include "OvkZTiffExifMakerNote.h"

#include <new>

// Kind 22. The raw picture is the first sub-IFD: 12-bit samples packed in
// strips (layout 1), packed with a padding byte after every 15 (34714, told
// from compressed data by its single strip's exact size), or compressed
// (34713) and decoded sequentially by the Nikon decompressor.

namespace {
namespace ovkr_aw_source_nef {

enum { kLayoutPacked = 1, kLayoutCompressed = 34713, kLayoutPadded = 34714 };

}  // namespace ovkr_aw_source_nef
}  // namespace

OvkRawSourceNef::~OvkRawSourceNef()
{
    // Closing here still reaches this class's Close and its decoder; once the base destructor
    // runs, a virtual call no longer would. The Release below also covers a source that is not
    // open.
    if (IsOpen())
        (void)Close();
    m_decoder.Release();
}

OvkZResult OvkRawSourceNef::Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                                 int* top)
{
    using namespace ovkr_aw_source_nef;
    OvkZResult result = AttachWhole(storage, crop, left, top);
    if (result != kOvkOk)
        return result;
    int compression = -1;
    uint32_t stripBytes = 0;
    int version = -1;
    {
        std::unique_ptr<OvkZTiffExifNikon> exif(new (std::nothrow) OvkZTiffExifNikon);
        result = ReadMetadata(exif.get(), storage);
        if (result != kOvkOk)
            return result;
        OvkZTypedBuffer<uint32_t> offsets;
        if (!TakeSize(exif->GetSubIfdImageWidth(0), exif->GetSubIfdImageLength(0)) ||
            exif->GetSubIfdBitsPerSample(0) != 12 || exif->GetSubIfdSamplesPerPixel(0) != 1 ||
            exif->GetSubIfdStripOffsets(&offsets, 0) != kOvkOk ||
            !m_strips.Set(offsets.GetData(), offsets.GetCount(), exif->GetSubIfdRowsPerStrip(0), kMaxStrips))
            return Refuse();
        m_camera = OvkRawCameraValues();
        if (exif->GetWhiteBalance(&m_camera.red, &m_camera.blue, &m_camera.green) != kOvkOk ||
            exif->GetColorMatrix(m_camera.matrix) != kOvkOk || exif->GetObCorrect(m_camera.black) != kOvkOk)
            return Refuse();
        // Scales the green just read, so it must come after GetWhiteBalance.
        m_camera.green *= exif->GetWhiteBalanceScale();
        m_camera.white = 4095;
        m_cfaPhase = CfaPhaseOf(*exif);
        compression = exif->GetSubIfdCompression(0);
        // The byte count serves only to tell padded rows from compressed data, which takes a
        // single strip holding the whole picture.
        if (compression == kLayoutCompressed) {
            OvkZTypedBuffer<uint32_t> counts;
            if (exif->GetSubIfdStripByteCounts(&counts, 0) != kOvkOk || counts.GetCount() != 1)
                return Refuse();
            stripBytes = counts.GetData()[0];
        }
        version = exif->GetVersion();
    }
    if (Seek(static_cast<int>(m_strips.First()), kOvkSeekStart) != kOvkOk || !SetCrop(nullptr))
        return Refuse();
    // Two samples take three bytes, rounded up for an odd width: 3 samples need 5 bytes, 4 need 6.
    m_readLength = (3 * m_width + 1) / 2;
    // A negative value, as from a missing tag, counts as plain packed data.
    if (compression == 1 || compression < 0) {
        m_layout = kLayoutPacked;
    } else if (compression == kLayoutCompressed) {
        m_layout = kLayoutCompressed;
        // Each started group of 15 bytes takes 16. A width of 3000 gives 4500 bytes, 300 groups
        // and 4800 stored bytes; with 2000 rows the strip must be exactly 9600000 bytes to count
        // as padded. The sums are 64-bit so that large sizes do not overflow.
        const int64_t padded = 16 * ((static_cast<int64_t>(m_readLength) + 14) / 15);
        if (version >= 200 && static_cast<int64_t>(stripBytes) == static_cast<int64_t>(m_height) * padded &&
            padded <= INT32_MAX) {
            m_layout = kLayoutPadded;
            m_readLength = static_cast<int>(padded);
        }
    } else {
        return Refuse();
    }
    // One spare sample: a row moved right by one column still fits.
    if (!Allocate(m_width + 1, m_readLength))
        return Refuse();
    m_rowCounter = 0;
    GiveCrop(width, height, nullptr, nullptr);
    return kOvkOk;
}

// The decoder was started on this storage, so it is ended before the base class closes. Its result
// is dropped; the caller gets that of the base.
OvkZResult OvkRawSourceNef::Close()
{
    (void)EndDecoder();
    return OvkRawSourceCamera::Close();
}

const uint16_t* OvkRawSourceNef::ReadRow()
{
    using namespace ovkr_aw_source_nef;
    if (!IsOpen() || m_row == nullptr || m_input == nullptr || m_rowCounter >= m_height)
        return nullptr;
    const OvkRawCfaShift shift = OvkRawCfaShift::ForPhase(m_cfaPhase);
    // With a row shift of 1 the first delivered row is all zero, stored row 0 comes second and the
    // last stored row is not delivered, so the height stays the same.
    const int row = m_rowCounter - shift.row;
    uint16_t* out = m_row.get();
    if (row < 0) {
        memset(out, 0, static_cast<size_t>(m_width) * 2);
    } else if (m_layout == kLayoutCompressed) {
        if (row == 0) {
            // Stored row 0 comes up before any other, so the decoder is ready for the later rows.
            // Until this point m_decoder may be empty, and DecodeRow answers -1 then.
            if (Seek(static_cast<int>(m_strips.First()), kOvkSeekStart) != kOvkOk || StartDecoder(GetStorage()) != 0)
                return nullptr;
        }
        for (int i = 0; i < shift.column; ++i)
            out[i] = 0;
        // With a column shift the decoder's last sample lands in the spare
        // sample after the row.
        if (DecodeRow(out + shift.column, m_width) != 0)
            return nullptr;
    } else {
        // Any row can be reached directly: with 16 rows per strip, row 35 is row 3 of strip 2.
        const int rps = m_strips.RowsPerStrip();
        int64_t offset = 0;
        if (!m_strips.RowOffset(row / rps, row % rps, m_readLength, &offset) ||
            Seek(static_cast<int>(offset), kOvkSeekStart) != kOvkOk || ReadAll(m_input.get(), m_readLength) != kOvkOk)
            return nullptr;
        OvkRawUnpack12(m_input.get(), m_readLength, out, shift.column, m_width, m_layout == kLayoutPadded);
    }
    // Reached only when the row is complete, so after a failure the counter still names the same
    // row.
    ++m_rowCounter;
    return out;
}

OvkZResult OvkRawSourceNef::SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params,
                                         int* colorSpace)
{
    return OvkRawCameraSetupDevelop(OvkRawSetupKind::kNef, m_camera, block, params, colorSpace);
}

int OvkRawSourceNef::StartDecoder(OvkZStorage* storage)
{
    OvkZDecompressorNikon* decoder = new (std::nothrow) OvkZDecompressorNikon;
    if (decoder == nullptr)
        return -1;
    // The holder takes the decoder before Init, so a failed Init needs only Release and leaves no
    // half-started decoder behind.
    m_decoder.AddRef(decoder);
    const int result = decoder->Init(storage);
    if (result != 0)
        m_decoder.Release();
    return result;
}

int OvkRawSourceNef::DecodeRow(uint16_t* destination, int count)
{
    if (m_decoder.IsEmpty())
        return -1;
    return m_decoder.GetAs<OvkZDecompressorNikon>()->DecodeRow(destination, count);
}

OvkZResult OvkRawSourceNef::EndDecoder()
{
    // Nothing to end is a success, so this may be called whether or not a compressed row was ever
    // read.
    if (m_decoder.IsEmpty())
        return kOvkOk;
    const OvkZResult result = m_decoder.GetAs<OvkZDecompressorNikon>()->End();
    m_decoder.Release();
    return result;
}
