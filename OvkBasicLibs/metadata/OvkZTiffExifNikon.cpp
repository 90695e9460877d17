// Nikon maker notes, in two forms:
//   plain:  a directory at the note's first byte, offsets from the TIFF header;
//   header: "Nikon", 0, version bytes up to byte 10, then a TIFF header ("II"
//           or "MM" as the container, 42, the directory's offset) whose
//           offsets the directory uses: they count from the note's byte 10.
// Tag 0x0011 points to a sub-image directory holding a JPEG preview.
//
// The header of a header-form note is kept as read and written back before
// the directory, so that a note read and written again keeps its form and
// its offsets. A note the class read no header from is written plain.
#include "OvkZTiffExifMakerNote.h"

#include <ctype.h>
#include <new>
#include <stdio.h>
#include <string.h>

#include "OvkZMapAnalize.h"
#include "OvkZStorage.h"

namespace {
namespace ovkz_tiff_exif_nikon {

const OvkZTiffExifTagName kTagNames[] = {
    {0x0001, "Version"},
    {0x0002, "ISO"},
    {0x0004, "FileFormat"},
    {0x0005, "WhiteBalance"},
    {0x0006, "EdgeEnhance"},
    {0x0007, "FocusMode"},
    {0x0008, "FlashSyncMode"},
    {0x0009, "FlashAutoMode"},
    {0x000B, "WhiteBalanceCompensation"},
    {0x000C, "WhiteBalanceGain"},
    {0x000D, "FlexibleProgram"},
    {0x000E, "ExposureDeviation"},
    {0x000F, "SensitibityMode"},
    {0x0011, "SubImageIFD Pointer"},
    {0x0080, "BRTCNTCompensation"},
    {0x0081, "GammaTable"},
    {0x0082, "ConverterLens"},
    {0x0083, "LensType"},
    {0x0084, "LensInfo"},
    {0x0086, "ElectricZoom"},
    {0x008A, "AFAreaMode"},
    {0x008B, "AFPreferedArea"},
    {0x008C, "UserDefinedCurve"},
    {0x008D, "ColorRecurrence"},
    {0x008E, "ColorMatrixModulus"},
    {0x0092, "ColorAdjustment"},
    {0x0094, "ChromaAdjustment"},
    {0x009D, "DateTimePrint"},
    {0, nullptr},
};

const uint16_t kTagVersion = 0x0001;
const uint16_t kTagWhiteBalanceGain = 0x000C;
const uint16_t kTagSubImage = 0x0011;
// The embedded TIFF header begins here.
const int kTiffHeaderInNote = 10;

}  // namespace ovkz_tiff_exif_nikon
}  // namespace

OvkZTiffExifNikon::OvkZTiffExifNikon()
{
    using namespace ovkz_tiff_exif_nikon;
    SetOwnTagNames(kTagNames);
}

OvkZTiffExifNikon::OvkZTiffExifNikon(const OvkZTiffExifNikon& other)
    : OvkZTiffExifWithMakerNote(other), m_headerResult(other.m_headerResult), m_subImage(other.m_subImage)
{
    memcpy(m_header, other.m_header, sizeof m_header);
}

const OvkZTiffExifTagName* OvkZTiffExifNikon::GetTagNames()
{
    using namespace ovkz_tiff_exif_nikon;
    return kTagNames;
}

OvkZTiffExif* OvkZTiffExifNikon::Clone() const
{
    OvkZTiffExifNikon* copy = new (std::nothrow) OvkZTiffExifNikon(*this);
    return KeepCompleteCopy(copy, !copy || copy->m_subImage.GetTagCount() == m_subImage.GetTagCount());
}

OvkZResult OvkZTiffExifNikon::AssignFrom(const OvkZTiffExifNikon& other)
{
    if (&other == this)
        return kOvkOk;
    OvkZResult result = CopyMakerNoteFrom(other);
    m_headerResult = other.m_headerResult;
    memcpy(m_header, other.m_header, sizeof m_header);
    if (m_subImage.Assign(other.m_subImage) != other.m_subImage.GetTagCount())
        result = kOvkFailed;
    return result;
}

int OvkZTiffExifNikon::FindMakerNoteDirectory(const uint8_t* bytes, int length)
{
    using namespace ovkz_tiff_exif_nikon;
    m_headerResult = 0;
    bool nikon = bytes && length >= 5;
    for (int i = 0; nikon && i < 5; ++i)
        nikon = tolower(bytes[i]) == "nikon"[i];
    if (!nikon)
        return 0;
    // The embedded TIFF header (byte order, 42, directory offset) must lie in
    // the note before its fields are read.
    m_headerResult = -1;
    if (length < kTiffHeaderInNote + 8)
        return -1;
    const uint8_t* tiff = bytes + kTiffHeaderInNote;
    int order = -1;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        order = 0;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        order = 1;
    if (order < 0 || order != (m_byteOrder ? 1 : 0))
        return -1;
    const uint32_t offset = OvkZTiffExifBasicFunctions::GetU32(tiff + 4, order);
    // The directory starts inside the note or at its end (a note that holds
    // its header alone), after a header short enough to be kept. Whether the
    // directory's own bytes lie in the note is the reader's check: a
    // directory without them reads as empty.
    if (offset > static_cast<uint32_t>(kMaxHeaderSize - kTiffHeaderInNote) ||
        static_cast<int64_t>(kTiffHeaderInNote) + offset > static_cast<int64_t>(length))
        return -1;
    m_headerResult = kTiffHeaderInNote + static_cast<int32_t>(offset);
    memcpy(m_header, bytes, static_cast<size_t>(m_headerResult));
    return m_headerResult;
}

int OvkZTiffExifNikon::GetMakerNoteHeaderSize() const
{
    return m_headerResult > 0 ? m_headerResult : 0;
}

OvkZResult OvkZTiffExifNikon::WriteMakerNoteHeader(uint8_t* buffer) const
{
    const int size = GetMakerNoteHeaderSize();
    if (size > 0) {
        if (!buffer)
            return kOvkFailed;
        memcpy(buffer, m_header, static_cast<size_t>(size));
    }
    return kOvkOk;
}

int OvkZTiffExifNikon::GetMakerNoteBase(int headerPosition, int valueOffset) const
{
    using namespace ovkz_tiff_exif_nikon;
    if (m_headerResult > 0)
        return static_cast<int>(static_cast<uint32_t>(headerPosition) + static_cast<uint32_t>(valueOffset) +
                                kTiffHeaderInNote);
    return headerPosition;
}

OvkZResult OvkZTiffExifNikon::Read(OvkZStorage* storage)
{
    using namespace ovkz_tiff_exif_nikon;
    const OvkZResult result = OvkZTiffExifWithMakerNote::Read(storage);
    if (result != kOvkOk)
        return result;
    m_subImage.RemoveAllTags();
    int offset = 0;
    if (GetMakerNoteInteger(&offset, 0, kTagSubImage) == kOvkOk &&
        IsInStream(storage, static_cast<uint32_t>(m_makerNoteBase), static_cast<uint32_t>(offset), 2) &&
        storage->SeekTo(m_makerNoteBase + offset, kOvkSeekStart) == kOvkOk)
        (void)m_subImage.Read(storage, m_byteOrder, static_cast<uint32_t>(m_makerNoteBase), true);
    return kOvkOk;
}

OvkZResult OvkZTiffExifNikon::CollectRegions(OvkZMapAnalize* map) const
{
    const OvkZResult result = OvkZTiffExifWithMakerNote::CollectRegions(map);
    if (result != kOvkOk || m_subImage.GetTagCount() == 0)
        return result;
    const OvkZResult added = AddDirectoryRegions(map, m_subImage, "SubImageIFD", static_cast<uint32_t>(m_makerNoteBase),
                                                 m_tagNameTable);
    return added != kOvkOk ? added : result;
}

const OvkZTiffExifIFD* OvkZTiffExifNikon::GetSubImageIfd(int* base, int directory) const
{
    if (directory != 0 || m_subImage.GetTagCount() == 0)
        return nullptr;
    if (base)
        *base = m_makerNoteBase;
    return &m_subImage;
}

OvkZResult OvkZTiffExifNikon::FindSubImageTag(OvkZTiffExifTag* out, int directory, int number, int* index) const
{
    if (directory != 0 || number < 0 || number > 0xFFFF)
        return kOvkFailed;
    return m_subImage.FindTag(out, static_cast<uint16_t>(number), index);
}

OvkZResult OvkZTiffExifNikon::GetSubImageInteger(int* out, int directory, int number) const
{
    if (directory != 0 || number < 0 || number > 0xFFFF)
        return kOvkFailed;
    return m_subImage.GetTagInteger(out, static_cast<uint16_t>(number));
}

int OvkZTiffExifNikon::GetVersion() const
{
    using namespace ovkz_tiff_exif_nikon;
    const OvkZTiffExifTag* tag = m_makerNote.FindTagPointer(kTagVersion);
    if (!tag || tag->GetType() != kTypeUndefined || tag->GetCount() != 4 || tag->GetValueDataSize() != 4)
        return -1;
    char text[5] = {};
    memcpy(text, tag->GetValueData(), 4);
    // Some cameras store the digits as the numbers 0..9.
    if (static_cast<signed char>(text[0]) < '0') {
        for (int i = 0; i < 4; ++i)
            text[i] = static_cast<char>(text[i] + '0');
    }
    int version = 0;
    return sscanf(text, "%d", &version) == 1 ? version : -1;
}

OvkZResult OvkZTiffExifNikon::GetObCorrect(uint16_t* levels) const
{
    for (int i = 0; levels && i < 4; ++i)
        levels[i] = 0;
    return kOvkOk;
}

OvkZResult OvkZTiffExifNikon::GetWhiteBalance(double* red, double* blue, double* green) const
{
    using namespace ovkz_tiff_exif_nikon;
    double r = 1.0, b = 1.0, g = 1.0;
    const OvkZTiffExifTag* gains = FindMakerNoteTyped(kTagWhiteBalanceGain, kTypeRational, 2);
    if (GetVersion() >= 101 && gains) {
        OvkZTiffExifRational v[2];
        memcpy(v, gains->GetValueData(), sizeof v);
        r = v[0].denominator ? static_cast<double>(v[0].numerator) / v[0].denominator : 0.0;
        b = v[1].denominator ? static_cast<double>(v[1].numerator) / v[1].denominator : 0.0;
    }
    if (red)
        *red = r;
    if (blue)
        *blue = b;
    if (green)
        *green = g;
    return kOvkOk;
}

OvkZResult OvkZTiffExifNikon::GetColorMatrix(double* matrix) const
{
    for (int i = 0; matrix && i < 9; ++i)
        matrix[i] = i % 4 == 0 ? 1.0 : 0.0;
    return kOvkOk;
}
