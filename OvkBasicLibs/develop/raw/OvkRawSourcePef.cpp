/*
 * Reads Pentax raw pictures whose samples are plain 16-bit words in strips, and supports cropping.
 * Open collects geometry, colour values, presets and defect lists into m_camera and members it
 * refers to, and SetupDevelop later hands these on unchanged. ReadRow works out the place of each
 * cropped row from the strip table, so no row depends on the one before it.
 */
#include "OvkRawSourceCamera.h"

#include "OvkRawUnpack.h"
#include "OvkZTiffExifMakerNote.h"

#include <new>

// Kind 42. IFD0 holds one big-endian 16-bit word per sample (12 significant
// bits) in strips; the Pentax maker note gives the shot and preset white
// balances, two colour matrices, black levels, the tone table, the note's
// settings and the defective pixels.

namespace {
namespace ovkr_aw_source_pef {

const int kMaxStrips = 256;
const uint16_t kTagDefectsWhite = 0x0400;
const uint16_t kTagDefectsBlack = 0x0401;

}  // namespace ovkr_aw_source_pef
}  // namespace

OvkZResult OvkRawSourcePef::Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                                 int* top)
{
    using namespace ovkr_aw_source_pef;
    OvkZResult result = AttachCamera(storage);
    if (result != kOvkOk)
        return result;
    {
        std::unique_ptr<OvkZTiffExifPentax> exif(new (std::nothrow) OvkZTiffExifPentax);
        result = ReadMetadata(exif.get(), storage);
        if (result != kOvkOk)
            return result;
        if (!TakeStrips(*exif, 12, 12, kMaxStrips, nullptr))
            return Refuse();
        // Defaults first, so that values from an earlier picture do not survive a second Open.
        m_camera = OvkRawCameraValues();
        OvkRawCameraValues& c = m_camera;
        // One member pointer type fits all eight getters, so a single loop can fill the presets.
        // The position in the table is the index in c.presets; reordering the table would swap
        // presets.
        typedef OvkZResult (OvkZTiffExifPentax::*Preset)(double*, double*, double*) const;
        // Tags 525 to 532 in order.
        static const Preset kPresets[8] = {
            &OvkZTiffExifPentax::GetWbFine,
            &OvkZTiffExifPentax::GetWbShady,
            &OvkZTiffExifPentax::GetWbCloudy,
            &OvkZTiffExifPentax::GetWbTungsten,
            &OvkZTiffExifPentax::GetWbFluorescentDayLight,
            &OvkZTiffExifPentax::GetWbFluorescentDayTimeWhite,
            &OvkZTiffExifPentax::GetWbFluorescentWhite,
            &OvkZTiffExifPentax::GetWbFlash,
        };
        // A failed getter makes good false and the && chains stop calling further ones. The
        // verdict comes once, below, before any of the values is used.
        bool good = exif->GetWbGain(&c.red, &c.blue, &c.green) == kOvkOk &&
                    exif->GetColorMatrices(c.matrix, c.matrixB) == kOvkOk && exif->GetObCorrect(c.black) == kOvkOk &&
                    exif->GetToneTbl(m_toneTable) == kOvkOk;
        c.colorSpace = exif->GetColorSpaceUserSelect();
        good = good && c.colorSpace >= 0 && exif->GetZeroLevels(c.secondBlack) == kOvkOk;
        for (int i = 0; good && i < 8; ++i)
            good = ((*exif).*kPresets[i])(&c.presets[i][0], &c.presets[i][1], &c.presets[i][2]) == kOvkOk;
        int contrast = -1;
        good = good && exif->GetTag001F(&c.saturation) == kOvkOk && exif->GetTag0020(&contrast) == kOvkOk &&
               exif->GetTag0021(&c.sharpness) == kOvkOk;
        // The qualified name calls the base class version even if the Pentax class has one of its
        // own. A negative speed refuses the picture.
        c.iso = exif->OvkZTiffExif::GetIsoSpeed();
        if (!good || c.iso < 0)
            return Refuse();
        // The shot balance and every preset get the same factor on green, held at index 2, so that
        // switching to a preset does not change the scale. A green of 1.0 with a factor of 1.5
        // becomes 1.5 in all of them.
        const double greenScale = exif->GetDevelopGain();
        c.green *= greenScale;
        for (double* preset : c.presets)
            preset[2] *= greenScale;
        c.white = 4095;
        c.toneTable = m_toneTable;
        // This points at a member of this source, so m_camera must not be used after the source is
        // gone. The list is emptied next so that defects of an earlier picture are not kept.
        c.defects = &m_defects;
        m_defects = OvkZPixelDefectList();
        // Without the two defect lists the picture has none listed.
        OvkZTiffExifTag tag;
        // One of the two tags is enough to make the list required: if it then cannot be read, Open
        // fails with that result.
        if (exif->FindMakerNoteTag(&tag, kTagDefectsWhite) == kOvkOk ||
            exif->FindMakerNoteTag(&tag, kTagDefectsBlack) == kOvkOk) {
            result = exif->GetPixelDefects(&m_defects);
            if (result != kOvkOk)
                return Refuse(result);
        }
    }
    if (Seek(static_cast<int>(m_strips.First()), kOvkSeekStart) != kOvkOk || !SetCrop(crop))
        return Refuse();
    const int cropWidth = m_crop.Width();
    // Only the cropped part of a row is read, so both buffers are sized by the crop width.
    m_readLength = cropWidth * 2;
    if (!Allocate(cropWidth, m_readLength))
        return Refuse();
    m_currentRow = m_crop.top;
    GiveCrop(width, height, left, top);
    return kOvkOk;
}

const uint16_t* OvkRawSourcePef::ReadRow()
{
    if (!IsOpen() || m_row == nullptr || m_currentRow >= m_crop.bottom)
        return nullptr;
    const int rps = m_strips.RowsPerStrip();
    int64_t offset = 0;
    // The stride is the full stored row, not the crop. The left edge is added afterwards, two
    // bytes a column: a left of 100 moves the start by 200 bytes.
    if (!m_strips.RowOffset(m_currentRow / rps, m_currentRow % rps, static_cast<int64_t>(m_width) * 2, &offset))
        return nullptr;
    offset += static_cast<int64_t>(m_crop.left) * 2;
    // Seek takes an int, so a larger offset is refused before the cast could change it.
    if (offset > INT32_MAX || Seek(static_cast<int>(offset), kOvkSeekStart) != kOvkOk ||
        ReadAll(m_input.get(), m_readLength) != kOvkOk)
        return nullptr;
    OvkRawWordsBE(m_input.get(), m_row.get(), m_crop.Width());
    // Advances only after a good read, up to m_crop.bottom, which is itself not delivered.
    ++m_currentRow;
    return m_row.get();
}

OvkZResult OvkRawSourcePef::SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params,
                                         int* colorSpace)
{
    return OvkRawCameraSetupDevelop(OvkRawSetupKind::kPef, m_camera, block, params, colorSpace);
}
