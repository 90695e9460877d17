// Pentax maker notes (JPEG, TIFF and .pef raw files).
//
// Layout of the MakerNote value:
//   0      "AOC", 0
//   4      "MM" or "II" after the container's byte order (not examined when read)
//   6      the maker-note directory, offsets from the TIFF header
//   6 + n  when a preview is embedded: its bytes, described by tags 0x0002
//          (size), 0x0003 (byte count), 0x003E (padding) and 0x0004 (offset,
//          in the directory's own terms)
//
// Raw development takes white balance, colour matrices, black levels, tone
// table, gain and the defective-pixel lists from here; reading hands the
// tone table and the matrix of the chosen colour space to the colour
// transform.
#include "OvkZTiffExifMakerNote.h"

#include <memory>
#include <new>
#include <string.h>

#include "OvkZPixelDefectList.h"
#include "OvkZStorage.h"

namespace {
namespace ovkz_tiff_exif_pentax {

// Reads, interprets and rebuilds the Pentax maker note. Read lets the base class load the
// directory, then feeds the tone table and selected matrix to m_colorTransform and copies an
// embedded preview into m_embedded with its two rectangles. The camera-value getters look tags up
// in that directory when called, and most replace a missing tag by a neutral value or -1 instead
// of failing. For output, BuildMakerNoteData regenerates the four preview tags from m_embedded and
// the rectangles before the note is serialised, so those members, not the old tags, decide what is
// written. MarkOutput stamps quality and colour space on newly built directories.
typedef OvkZTiffExifTypeDefine T;

// The entries named by number alone have no row in the name table below; they are read by the
// getters of the same number.
enum : uint16_t {
    kTagEmbeddingImageXYSize = 0x0002,
    kTagEmbeddingImageCodeSize = 0x0003,
    kTagEmbeddingImageOffset = 0x0004,
    kTagImagQuality = 0x0008,
    kTag000C = 0x000C,
    kTag000D = 0x000D,
    kTag000E = 0x000E,
    kTag0014 = 0x0014,
    kTag0019 = 0x0019,
    kTag001F = 0x001F,
    kTag0020 = 0x0020,
    kTag0021 = 0x0021,
    kTag0033 = 0x0033,
    kTag0034 = 0x0034,
    kTagSensorSize = 0x0035,
    kTagColorSpaceUserSelect = 0x0037,
    kTagRawValidImageTopLeft = 0x0038,
    kTagRawValidImageXYSize = 0x0039,
    kTagDevelopGain = 0x003D,
    kTagEmbeddingImagePadding = 0x003E,
    kTag003F = 0x003F,
    kTagObCorrect = 0x0200,
    kTagWbGain = 0x0201,
    kTagColorMatrixSrgb = 0x0203,
    kTagColorMatrixAdobeRgb = 0x0204,
    kTagWbFine = 0x020D,
    kTagWbShady = 0x020E,
    kTagWbCloudy = 0x020F,
    kTagWbTungsten = 0x0210,
    kTagWbFluorescentDayLight = 0x0211,
    kTagWbFluorescentDayTimeWhite = 0x0212,
    kTagWbFluorescentWhite = 0x0213,
    kTagWbFlash = 0x0214,
    kTagPixelDefectsWhite = 0x0400,
    kTagPixelDefectsBlack = 0x0401,
    kTagToneTbl = 0x0402,
};

// The row with the null name ends the table and must stay last.
const OvkZTiffExifTagName kTagNames[] = {
    {0x0002, "EmbeddingImageXYSize"},
    {0x0003, "EmbeddingImageCodeSize"},
    {0x0004, "EmbeddingImageOffset"},
    {0x0008, "ImagQuality"},
    {0x000A, "ColorMode"},
    {0x0035, "SensorSize"},
    {0x0037, "ColorSpaceUserSelect"},
    {0x0038, "RawValidImageTopLeft"},
    {0x0039, "RawValidImageXYSize"},
    {0x003D, "DevelopGain"},
    {0x003E, "EmbeddingImagePadding"},
    {0x0200, "OB Correct"},
    {0x0201, "WB Gain"},
    {0x0202, "NoiseLevel"},
    {0x0203, "ColorMatrix for sRGB"},
    {0x0204, "ColorMatrix for adobeRGB"},
    {0x020D, "WB(Fine)"},
    {0x020E, "WB(Shady)"},
    {0x020F, "WB(Cloudy)"},
    {0x0210, "WB(Tungsten)"},
    {0x0211, "WB(FluorescentDayLight)"},
    {0x0212, "WB(FluorescentDayTimeWhite)"},
    {0x0213, "WB(FluorescentWhite)"},
    {0x0214, "WB(Flash)"},
    {0x0400, "PixelDefects(White)"},
    {0x0401, "PixelDefects(Black)"},
    {0x0402, "ToneTbl"},
    {0, nullptr},
};

// Indexed by the value of tag 0x0014: 0 is ISO 25, 6 is ISO 100, 24 is ISO 6400. GetIsoSpeed
// checks the index against 24, so a change of length needs a change there.
const int kIsoSpeeds[25] = {25,  32,  40,  50,   64,   80,   100,  125,  160,  200,  250,  320, 400,
                            500, 640, 800, 1000, 1250, 1600, 2000, 2500, 3200, 4000, 5000, 6400};

// One output byte for each of 4096 input levels; both the tag lookup and the copy in GetToneTbl
// use this size.
const int kToneTblSize = 4096;
const int kDefectCapacity = 65536;

// Reads in host byte order and checks no bounds: the caller must have made sure that the tag holds
// index + 1 values, here through the count given to FindMakerNoteTyped. The copy by memcpy needs
// no alignment of the value bytes.
uint16_t ShortAt(const OvkZTiffExifTag* tag, int index)
{
    uint16_t v = 0;
    memcpy(&v, tag->GetValueData() + 2 * index, 2);
    return v;
}

// Builds a complete tag first and hands it to the directory only if that worked, so a failed build
// leaves the directory as it was.
OvkZResult SetShorts(OvkZTiffExifWithMakerNote* exif, uint16_t number, const uint16_t* values, int n)
{
    OvkZTiffExifTag tag;
    OvkZResult result = tag.SetShorts(number, values, n);
    if (result == kOvkOk)
        result = exif->SetMakerNoteTag(tag, 0);
    return result;
}

OvkZResult SetLong(OvkZTiffExifWithMakerNote* exif, uint16_t number, uint32_t value)
{
    OvkZTiffExifTag tag;
    OvkZResult result = tag.SetLong(number, value);
    if (result == kOvkOk)
        result = exif->SetMakerNoteTag(tag, 0);
    return result;
}

// One defect list: a 32-bit count, then one 32-bit word per entry: x (bits
// 0..11), y (12..23), run length (24..27), kind (29..31).
OvkZResult ParseDefects(const OvkZTiffExifTag* tag, int order, int width, int height, OvkZPixelDefectList* list)
{
    // The entry's type is undefined, so its words are still in the file's byte order and every one
    // goes through GetU32 with the given order.
    const uint8_t* bytes = tag->GetValueData();
    const int length = tag->HasValues() ? tag->GetValueDataSize() : 0;
    // Too short even for the count: taken as an empty list, not as an error.
    if (length < 4)
        return kOvkOk;
    uint64_t n = OvkZTiffExifBasicFunctions::GetU32(bytes, order);
    // The count comes from the file and is cut to the words really present: 14 bytes claiming 5
    // entries hold (14 - 4) / 4 = 2. The 64-bit n keeps 4 + 4 * n from wrapping for a huge count.
    if (4 + 4 * n > static_cast<uint64_t>(length))
        n = (static_cast<uint64_t>(length) - 4) / 4;
    for (uint64_t i = 0; i < n; ++i) {
        // For example 0x2300A064 gives x = 0x064 = 100, y = 0x00A = 10, run 3 and kind 1: the
        // three pixels from (100, 10) to (102, 10). Bit 28 is ignored.
        const uint32_t entry = OvkZTiffExifBasicFunctions::GetU32(bytes + 4 + 4 * i, order);
        const int x = static_cast<int>(entry & 0xFFF);
        const int y = static_cast<int>((entry >> 12) & 0xFFF);
        const int r = static_cast<int>((entry >> 24) & 0xF);
        const int kind = static_cast<int>(entry >> 29);
        // Entries with no run, a start outside the image or kind 5 to 7 are skipped, and the rest
        // of the list is still read. The run must be nonzero even for a single point, which makes
        // no other use of it.
        if (r == 0 || x >= width || y >= height || kind > 4)
            continue;
        OvkZResult result = kOvkOk;
        switch (kind) {
        case 0:
            result = list->AddPoint(x, y);
            break;
        case 1:
            // The right and bottom edges are exclusive: a run of r pixels along the row is r wide
            // and 1 high. Kind 2 is the same down the column.
            result = list->AddRect(OvkZRect(x, y, x + r, y + 1));
            break;
        case 2:
            result = list->AddRect(OvkZRect(x, y, x + 1, y + r));
            break;
        case 3:
            // Marks every second pixel along the row: x = 100 with run 3 gives 100, 102 and 104.
            // The gaps rule out a rectangle, so the points go in one by one.
            for (int j = 0; j < r && result == kOvkOk; ++j)
                result = list->AddPoint(x + 2 * j, y);
            break;
        // Only kind 4 arrives here, since larger kinds were skipped above: every second pixel down
        // the column.
        default:
            for (int j = 0; j < r && result == kOvkOk; ++j)
                result = list->AddPoint(x, y + 2 * j);
            break;
        }
        if (result != kOvkOk)
            return result;
    }
    return kOvkOk;
}

}  // namespace ovkz_tiff_exif_pentax
}  // namespace

// Row by row, in the layout MatrixOf produces. Each column sums to 1 within rounding.
// GetColorMatrices falls back on it, and the Mamiya class returns it as its fixed matrix.
const double OvkZTiffExifPentax::kDefaultColorMatrix[9] = {1.2976,  -0.1125, -0.0202, -0.1976, 1.2135,
                                                           -0.7581, -0.0999, -0.101,  1.7783};

OvkZTiffExifPentax::OvkZTiffExifPentax()
{
    using namespace ovkz_tiff_exif_pentax;
    SetOwnTagNames(kTagNames);
}

OvkZTiffExifPentax::OvkZTiffExifPentax(const OvkZTiffExifPentax& other)
    : OvkZTiffExifWithMakerNote(other), m_embedded(other.m_embedded), m_imageRect(other.m_imageRect),
      m_validRect(other.m_validRect)
{ }

const OvkZTiffExifTagName* OvkZTiffExifPentax::GetTagNames()
{
    using namespace ovkz_tiff_exif_pentax;
    return kTagNames;
}

// The preview is a heap buffer whose copy can fail, so its count is compared with the source; a
// mismatch marks the copy as incomplete. The null test comes first because the allocation may have
// given no object.
OvkZTiffExif* OvkZTiffExifPentax::Clone() const
{
    OvkZTiffExifPentax* copy = new (std::nothrow) OvkZTiffExifPentax(*this);
    return KeepCompleteCopy(copy, !copy || copy->m_embedded.GetCount() == m_embedded.GetCount());
}

void OvkZTiffExifPentax::AssignFrom(const OvkZTiffExifPentax& other)
{
    (void)CopyMakerNoteFrom(other);
    // Resizing the buffer while it is also the source could lose the bytes before they are copied,
    // so self-assignment leaves it alone.
    if (&other != this) {
        if (other.m_embedded.GetData() && other.m_embedded.GetCount() > 0) {
            uint8_t* bytes = m_embedded.SetSize(other.m_embedded.GetCount(), 1);
            if (bytes)
                memcpy(bytes, other.m_embedded.GetData(), static_cast<size_t>(other.m_embedded.GetCount()));
        } else {
            // A source without a preview must also clear the one held here, or BuildMakerNoteData
            // would write the old image into the new note.
            m_embedded.Free();
        }
    }
    m_imageRect = other.m_imageRect;
    m_validRect = other.m_validRect;
}

// Gives the directory's offset in the note, or -1 if the signature is missing. Six bytes are
// demanded though only four are compared, because the directory starts behind the two byte-order
// letters.
int OvkZTiffExifPentax::FindMakerNoteDirectory(const uint8_t* bytes, int length)
{
    if (!bytes || length < 6 || memcmp(bytes, "AOC\0", 4) != 0)
        return -1;
    return 6;
}

// The buffer must have room for 6 bytes, the same size that FindMakerNoteDirectory skips.
OvkZResult OvkZTiffExifPentax::WriteMakerNoteHeader(uint8_t* buffer) const
{
    if (!buffer)
        return kOvkFailed;
    memcpy(buffer, "AOC\0", 4);
    buffer[4] = buffer[5] = m_byteOrder ? 'M' : 'I';
    return kOvkOk;
}

// The user's selection in the maker note goes before the base class's answer: 0 gives kind 1 and 1
// gives kind 2. A missing tag reads as -1 and so ends in the base class, like any other value.
int OvkZTiffExifPentax::GetColorSpaceKind() const
{
    const int select = GetColorSpaceUserSelect();
    if (select == 0)
        return 1;
    if (select == 1)
        return 2;
    return OvkZTiffExif::GetColorSpaceKind();
}

// ---------------------------------------------------------------------------
// Reading

OvkZResult OvkZTiffExifPentax::Read(OvkZStorage* storage)
{
    using namespace ovkz_tiff_exif_pentax;
    // Everything below looks tags up in the maker-note directory, so the base class has to load it
    // first. From here on a missing or unusable item is passed over and Read still succeeds.
    const OvkZResult result = OvkZTiffExifWithMakerNote::Read(storage);
    if (result != kOvkOk)
        return result;

    // Most notes carry no tone table: the 4,096 points (64 kB) are made only
    // for one that does, from the entry's own bytes.
    const OvkZTiffExifTag* toneTable = FindMakerNoteTyped(kTagToneTbl, T::kTypeByte, kToneTblSize);
    // Stays null both without a tone table and when the allocation fails; either way the tone
    // curve is left unchanged.
    std::unique_ptr<OvkZPointW[]> points(toneTable ? new (std::nothrow) OvkZPointW[kToneTblSize] : nullptr);
    if (points) {
        const uint8_t* tone = toneTable->GetValueData();
        // Scales both axes to 0..1: index 4095 becomes 1.0, and a table byte of 128 becomes about
        // 0.502.
        for (int i = 0; i < kToneTblSize; ++i)
            points[i] = OvkZPointW(i / 4095.0, tone[i] / 255.0);
        OvkZCurvePoints curve;
        if (curve.SetPoints(points.get(), kToneTblSize, false) == kOvkOk) {
            m_colorTransform.SetToneCurve(&curve);
            const double gain = 1.0;
            m_colorTransform.SetMatrix(nullptr, nullptr, nullptr, &gain);
        }
    }

    double m[9];
    // Fails if the selection is neither 0 nor 1 or the matching tag is absent; the transform then
    // keeps the matrix it has.
    if (GetColorMatrix(m) == kOvkOk) {
        const OvkZMatrix3 matrix = OvkZMatrix3::FromRows(OvkZVector3(m[0], m[1], m[2]), OvkZVector3(m[3], m[4], m[5]),
                                                         OvkZVector3(m[6], m[7], m[8]));
        (void)m_colorTransform.SetMatrices(nullptr, &matrix);  // a singular matrix changes nothing
    }

    // A preview the note embeds is kept, so that writing the container again
    // does not lose it: its bytes lie at the base + EmbeddingImageOffset.
    const OvkZTiffExifTag* size = FindMakerNoteTyped(kTagEmbeddingImageXYSize, T::kTypeShort, 2);
    int offset = 0, count = 0;
    // Size, offset and byte count must all be present and the range must lie in the stream before
    // the buffer is allocated, so a wrong count cannot ask for more memory than the file could
    // fill.
    if (size && GetMakerNoteInteger(&offset, 0, kTagEmbeddingImageOffset) == kOvkOk &&
        GetMakerNoteInteger(&count, 0, kTagEmbeddingImageCodeSize) == kOvkOk && count > 0 &&
        IsInStream(storage, static_cast<uint32_t>(m_makerNoteBase), static_cast<uint32_t>(offset),
                   static_cast<uint64_t>(count))) {
        OvkZTypedBuffer<uint8_t> image(count, 1);
        if (image.GetData() && storage->SeekTo(m_makerNoteBase + offset, kOvkSeekStart) == kOvkOk &&
            storage->ReadExact(image.GetData(), count) == kOvkOk) {
            const int w = ShortAt(size, 0), h = ShortAt(size, 1);
            const OvkZTiffExifTag* padding = FindMakerNoteTyped(kTagEmbeddingImagePadding, T::kTypeShort, 4);
            // Without a padding tag the whole image is valid. The tag's order is top, bottom,
            // left, right: for 640 x 480 with 4, 6, 8, 10 the rectangle is (8, 4, 630, 474).
            // BuildMakerNoteData does the reverse.
            OvkZRect valid(0, 0, w, h);
            if (padding)
                valid = OvkZRect(ShortAt(padding, 2), ShortAt(padding, 0), w - ShortAt(padding, 3),
                                 h - ShortAt(padding, 1));
            (void)SetEmbeddingImage(&image, w, h, &valid);
        }
    }
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Writing

OvkZResult OvkZTiffExifPentax::SetEmbeddingImage(const OvkZTypedBuffer<uint8_t>* image, int width, int height,
                                                 const OvkZRect* valid)
{
    // A null or empty image is the way to remove the preview; the rectangles go with it, and the
    // next BuildMakerNoteData drops the four tags.
    if (!image || !image->GetData() || image->GetCount() <= 0) {
        m_embedded.Free();
        m_imageRect = OvkZRect();
        m_validRect = OvkZRect();
        return kOvkOk;
    }
    // The caller may pass the member buffer itself to change only the rectangles; the bytes are
    // already in place then, and resizing would endanger them.
    if (image != &m_embedded) {
        uint8_t* bytes = m_embedded.SetSize(image->GetCount(), 1);
        if (!bytes)
            return kOvkFailed;
        memcpy(bytes, image->GetData(), static_cast<size_t>(image->GetCount()));
    }
    m_imageRect = OvkZRect(0, 0, width, height);
    // Without a valid rectangle the whole image counts as valid, which is written as four paddings
    // of 0.
    m_validRect = valid ? *valid : m_imageRect;
    return kOvkOk;
}

OvkZResult OvkZTiffExifPentax::BuildMakerNoteData(OvkZTypedBuffer<uint8_t>* out, int adjustment)
{
    using namespace ovkz_tiff_exif_pentax;
    // These tags describe bytes that lie outside the directory, so they are written or removed as
    // a group.
    static const uint16_t kEmbeddingTags[] = {kTagEmbeddingImageXYSize, kTagEmbeddingImageCodeSize,
                                              kTagEmbeddingImagePadding, kTagEmbeddingImageOffset};
    const int k = m_embedded.GetData() ? m_embedded.GetCount() : 0;
    // Without a preview, tags left over from a note that was read would point at bytes that are
    // not written, so they are removed before the base class builds the note.
    if (k <= 0) {
        for (uint16_t number : kEmbeddingTags)
            (void)RemoveMakerNoteTag(0, number);
        return OvkZTiffExifWithMakerNote::BuildMakerNoteData(out, adjustment);
    }
    if (!out)
        return kOvkFailed;
    const uint16_t size[2] = {static_cast<uint16_t>(m_imageRect.right - m_imageRect.left),
                              static_cast<uint16_t>(m_imageRect.bottom - m_imageRect.top)};
    // The margins between image and valid rectangle, in the order top, bottom, left, right that
    // Read expects.
    const uint16_t padding[4] = {static_cast<uint16_t>(m_validRect.top - m_imageRect.top),
                                 static_cast<uint16_t>(m_imageRect.bottom - m_validRect.bottom),
                                 static_cast<uint16_t>(m_validRect.left - m_imageRect.left),
                                 static_cast<uint16_t>(m_imageRect.right - m_validRect.right)};
    OvkZResult result = SetShorts(this, kTagEmbeddingImageXYSize, size, 2);
    if (result == kOvkOk)
        result = SetLong(this, kTagEmbeddingImageCodeSize, static_cast<uint32_t>(k));
    if (result == kOvkOk)
        result = SetShorts(this, kTagEmbeddingImagePadding, padding, 4);
    // The 0 only holds the place: the entry has to exist before the directory is measured, as it
    // adds to the size on which the real offset depends.
    if (result == kOvkOk)
        result = SetLong(this, kTagEmbeddingImageOffset, 0);
    if (result != kOvkOk)
        return result;
    // The image follows the directory: its offset is (directory size) minus
    // the origin (A - 6), as the directory's own value offsets are.
    const uint32_t n = m_makerNote.GetByteSize();
    // With a directory of 200 bytes and an adjustment of 0 the offset is 206, the six header bytes
    // plus the directory. Replacing one LONG by another leaves the measured size valid. Tags added
    // after this point would make the offset wrong.
    result = SetLong(this, kTagEmbeddingImageOffset, n + 6u - static_cast<uint32_t>(adjustment));
    if (result != kOvkOk)
        return result;
    return BuildMakerNoteValue(out, adjustment, m_embedded.GetData(), k);
}

// Takes the directories the base class has just built and returns the same pointer, so it can wrap
// the call directly. Null and objects of another kind pass through untouched; the kind test is
// what makes the cast below valid.
OvkZTiffExif* OvkZTiffExifPentax::MarkOutput(OvkZTiffExif* built, int quality, uint8_t adobeRgb) const
{
    using namespace ovkz_tiff_exif_pentax;
    if (!built || built->GetKind() != kKindPentax)
        return built;
    OvkZTiffExifPentax* pentax = static_cast<OvkZTiffExifPentax*>(built);
    // The 0 or 1 written here is the selection that GetColorMatrix and GetColorSpaceKind read
    // back: 1 stands for Adobe RGB.
    const uint16_t q = static_cast<uint16_t>(quality), space = adobeRgb ? 1 : 0;
    (void)SetShorts(pentax, kTagImagQuality, &q, 1);
    (void)SetShorts(pentax, kTagColorSpaceUserSelect, &space, 1);
    return built;
}

OvkZTiffExif* OvkZTiffExifPentax::BuildTiffIfds(int width, int height, int bitsPerSample, int samplesPerPixel,
                                                const uint16_t* minValues, const uint16_t* maxValues, int xResolution,
                                                int yResolution, int thumbnailWidth, int thumbnailHeight,
                                                const OvkZTypedBuffer<uint8_t>* thumbnail, uint8_t thumbnailIsJpeg,
                                                uint8_t exifOutput, uint8_t adobeRgb, int exifVersion) const
{
    // The base class does the whole build; this override only adds the two maker-note tags, with
    // quality 3 where BuildStandardIfds uses 2.
    return MarkOutput(OvkZTiffExif::BuildTiffIfds(width, height, bitsPerSample, samplesPerPixel, minValues, maxValues,
                                                  xResolution, yResolution, thumbnailWidth, thumbnailHeight, thumbnail,
                                                  thumbnailIsJpeg, exifOutput, adobeRgb, exifVersion),
                      3, adobeRgb);
}

OvkZTiffExif* OvkZTiffExifPentax::BuildStandardIfds(int width, int height, int xResolution, int yResolution,
                                                    int thumbnailWidth, int thumbnailHeight,
                                                    const OvkZTypedBuffer<uint8_t>* thumbnail, uint8_t thumbnailIsJpeg,
                                                    uint8_t exifOutput, uint8_t adobeRgb, int ycbcrPositioning,
                                                    int exifVersion) const
{
    return MarkOutput(OvkZTiffExif::BuildStandardIfds(width, height, xResolution, yResolution, thumbnailWidth,
                                                      thumbnailHeight, thumbnail, thumbnailIsJpeg, exifOutput, adobeRgb,
                                                      ycbcrPositioning, exifVersion),
                      2, adobeRgb);
}

// ---------------------------------------------------------------------------
// Camera values

int OvkZTiffExifPentax::GetEmbeddingImageOffset() const
{
    using namespace ovkz_tiff_exif_pentax;
    // The tag's own value, in the directory's terms: to reach the bytes, m_makerNoteBase must be
    // added as Read does. -1 if there is no such tag.
    return MakerNoteIntegerOr(kTagEmbeddingImageOffset, -1);
}

// Succeeds even without the tag, so the caller has to look at the value: -1 means missing, which
// no stored value from 0 to 65535 can be mistaken for.
OvkZResult OvkZTiffExifPentax::UnsignedShortOf(uint16_t number, int* out) const
{
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(number, ovkz_tiff_exif_pentax::T::kTypeShort, 1);
    if (out)
        *out = tag ? static_cast<int>(ovkz_tiff_exif_pentax::ShortAt(tag, 0)) : -1;
    return kOvkOk;
}

OvkZResult OvkZTiffExifPentax::GetImagQuality(int* out) const
{
    using namespace ovkz_tiff_exif_pentax;
    return UnsignedShortOf(kTagImagQuality, out);
}
OvkZResult OvkZTiffExifPentax::GetTag000C(int* out) const
{
    using namespace ovkz_tiff_exif_pentax;
    return UnsignedShortOf(kTag000C, out);
}
OvkZResult OvkZTiffExifPentax::GetTag000D(int* out) const
{
    using namespace ovkz_tiff_exif_pentax;
    return UnsignedShortOf(kTag000D, out);
}

// Signed, with 0 for a missing tag, so a missing tag and a stored 0 look the same.
OvkZResult OvkZTiffExifPentax::GetTag000E(int16_t* out) const
{
    using namespace ovkz_tiff_exif_pentax;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTag000E, T::kTypeShort, 1);
    if (out)
        *out = tag ? static_cast<int16_t>(ShortAt(tag, 0)) : 0;
    return kOvkOk;
}

// Signed, with -1 for a missing tag; GetIsoSpeed relies on that being outside its table.
OvkZResult OvkZTiffExifPentax::GetTag0014(int16_t* out) const
{
    using namespace ovkz_tiff_exif_pentax;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTag0014, T::kTypeShort, 1);
    if (out)
        *out = tag ? static_cast<int16_t>(ShortAt(tag, 0)) : -1;
    return kOvkOk;
}

// Unlike the plain tag getters, this one fails on a missing tag or an index outside 0..24 and then
// leaves the output alone. An index of 9 gives ISO 200.
OvkZResult OvkZTiffExifPentax::GetIsoSpeed(int* out) const
{
    using namespace ovkz_tiff_exif_pentax;
    int16_t index = -1;
    (void)GetTag0014(&index);
    if (index < 0 || index > 24)
        return kOvkFailed;
    if (out)
        *out = kIsoSpeeds[index];
    return kOvkOk;
}

OvkZResult OvkZTiffExifPentax::GetTag0019(int* out) const
{
    using namespace ovkz_tiff_exif_pentax;
    return UnsignedShortOf(kTag0019, out);
}
OvkZResult OvkZTiffExifPentax::GetTag001F(int* out) const
{
    using namespace ovkz_tiff_exif_pentax;
    return UnsignedShortOf(kTag001F, out);
}
OvkZResult OvkZTiffExifPentax::GetTag0020(int* out) const
{
    using namespace ovkz_tiff_exif_pentax;
    return UnsignedShortOf(kTag0020, out);
}
OvkZResult OvkZTiffExifPentax::GetTag0021(int* out) const
{
    using namespace ovkz_tiff_exif_pentax;
    return UnsignedShortOf(kTag0021, out);
}

// Each output may be null and is then skipped. Without a tag of three bytes all the others get -1,
// which a byte cannot hold.
OvkZResult OvkZTiffExifPentax::GetTag0033(int* a, int* b, int* c) const
{
    using namespace ovkz_tiff_exif_pentax;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTag0033, T::kTypeByte, 3);
    int* outs[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        if (outs[i])
            *outs[i] = tag ? tag->GetValueData()[i] : -1;
    return kOvkOk;
}

OvkZResult OvkZTiffExifPentax::GetTag0034(int* a, int* b, int* c, int* d) const
{
    using namespace ovkz_tiff_exif_pentax;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTag0034, T::kTypeByte, 4);
    int* outs[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        if (outs[i])
            *outs[i] = tag ? tag->GetValueData()[i] : -1;
    return kOvkOk;
}

namespace {
namespace ovkz_tiff_exif_pentax {

// Takes the tag straight from a lookup, so null means missing and gives failure with both outputs
// untouched. A tag that is given must hold two values. They come out signed: 0xFFFF becomes -1.
OvkZResult TwoShorts(const OvkZTiffExifTag* tag, int16_t* first, int16_t* second)
{
    if (!tag)
        return kOvkFailed;
    if (first)
        *first = static_cast<int16_t>(ShortAt(tag, 0));
    if (second)
        *second = static_cast<int16_t>(ShortAt(tag, 1));
    return kOvkOk;
}

}  // namespace ovkz_tiff_exif_pentax
}  // namespace

OvkZResult OvkZTiffExifPentax::GetSensorSize(int16_t* width, int16_t* height) const
{
    using namespace ovkz_tiff_exif_pentax;
    return TwoShorts(FindMakerNoteTyped(kTagSensorSize, T::kTypeShort, 2), width, height);
}

// 0 selects the sRGB matrix, 1 the Adobe RGB one; -1 means the tag is missing.
int OvkZTiffExifPentax::GetColorSpaceUserSelect() const
{
    using namespace ovkz_tiff_exif_pentax;
    return MakerNoteIntegerOr(kTagColorSpaceUserSelect, -1);
}

// The tag holds the left edge first, then the top, the reverse of the padding tag, which starts
// with the top.
OvkZResult OvkZTiffExifPentax::GetRawValidImageTopLeft(int16_t* left, int16_t* top) const
{
    using namespace ovkz_tiff_exif_pentax;
    return TwoShorts(FindMakerNoteTyped(kTagRawValidImageTopLeft, T::kTypeShort, 2), left, top);
}

OvkZResult OvkZTiffExifPentax::GetRawValidImageXYSize(int16_t* width, int16_t* height) const
{
    using namespace ovkz_tiff_exif_pentax;
    return TwoShorts(FindMakerNoteTyped(kTagRawValidImageXYSize, T::kTypeShort, 2), width, height);
}

// Fixed point with 8192 as 1.0, so 12288 gives 1.5. Without the tag the gain is 1.0, which changes
// nothing.
double OvkZTiffExifPentax::GetDevelopGain() const
{
    using namespace ovkz_tiff_exif_pentax;
    int value = 0;
    return GetMakerNoteInteger(&value, 0, kTagDevelopGain) == kOvkOk ? value / 8192.0 : 1.0;
}

// Missing values come out as 0 here, not as the -1 of most byte and short getters, because the
// second output is unsigned.
OvkZResult OvkZTiffExifPentax::GetTag003F(int* first, uint8_t* second) const
{
    using namespace ovkz_tiff_exif_pentax;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTag003F, T::kTypeByte, 2);
    if (first)
        *first = tag ? tag->GetValueData()[0] : 0;
    if (second)
        *second = tag ? tag->GetValueData()[1] : 0;
    return kOvkOk;
}

// Needs room for four levels. A missing tag gives four zeros and success.
OvkZResult OvkZTiffExifPentax::GetObCorrect(uint16_t* levels) const
{
    using namespace ovkz_tiff_exif_pentax;
    if (!levels)
        return kOvkFailed;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTagObCorrect, T::kTypeShort, 4);
    for (int i = 0; i < 4; ++i)
        levels[i] = tag ? ShortAt(tag, i) : 0;
    return kOvkOk;
}

// Shared by all the white-balance getters, which differ only in the tag. The four values are red,
// green, green, blue; red and blue come out relative to green, and green itself is given as well.
// A missing tag gives 1.0 for all three.
OvkZResult OvkZTiffExifPentax::WbGainOf(uint16_t number, double* red, double* blue, double* green) const
{
    using namespace ovkz_tiff_exif_pentax;
    double r = 1.0, b = 1.0, g = 1.0;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(number, T::kTypeShort, 4);
    // Two green values of 0 give no gains to divide by: the entry counts as
    // missing.
    if (tag && (ShortAt(tag, 1) + ShortAt(tag, 2)) > 0) {
        // The mean of the two greens in units of 8192, hence 2 * 8192 = 16384. For 16384, 4096,
        // 4096, 12288: green 0.5, red 2.0 / 0.5 = 4.0, blue 1.5 / 0.5 = 3.0.
        g = (ShortAt(tag, 1) + ShortAt(tag, 2)) / 16384.0;
        r = (ShortAt(tag, 0) / 8192.0) / g;
        b = (ShortAt(tag, 3) / 8192.0) / g;
    }
    if (red)
        *red = r;
    if (blue)
        *blue = b;
    if (green)
        *green = g;
    return kOvkOk;
}

OvkZResult OvkZTiffExifPentax::GetWbGain(double* red, double* blue, double* green) const
{
    using namespace ovkz_tiff_exif_pentax;
    return WbGainOf(kTagWbGain, red, blue, green);
}
OvkZResult OvkZTiffExifPentax::GetWbFine(double* red, double* blue, double* green) const
{
    using namespace ovkz_tiff_exif_pentax;
    return WbGainOf(kTagWbFine, red, blue, green);
}
OvkZResult OvkZTiffExifPentax::GetWbShady(double* red, double* blue, double* green) const
{
    using namespace ovkz_tiff_exif_pentax;
    return WbGainOf(kTagWbShady, red, blue, green);
}
OvkZResult OvkZTiffExifPentax::GetWbCloudy(double* red, double* blue, double* green) const
{
    using namespace ovkz_tiff_exif_pentax;
    return WbGainOf(kTagWbCloudy, red, blue, green);
}
OvkZResult OvkZTiffExifPentax::GetWbTungsten(double* red, double* blue, double* green) const
{
    using namespace ovkz_tiff_exif_pentax;
    return WbGainOf(kTagWbTungsten, red, blue, green);
}
OvkZResult OvkZTiffExifPentax::GetWbFluorescentDayLight(double* red, double* blue, double* green) const
{
    using namespace ovkz_tiff_exif_pentax;
    return WbGainOf(kTagWbFluorescentDayLight, red, blue, green);
}
OvkZResult OvkZTiffExifPentax::GetWbFluorescentDayTimeWhite(double* red, double* blue, double* green) const
{
    using namespace ovkz_tiff_exif_pentax;
    return WbGainOf(kTagWbFluorescentDayTimeWhite, red, blue, green);
}
OvkZResult OvkZTiffExifPentax::GetWbFluorescentWhite(double* red, double* blue, double* green) const
{
    using namespace ovkz_tiff_exif_pentax;
    return WbGainOf(kTagWbFluorescentWhite, red, blue, green);
}
OvkZResult OvkZTiffExifPentax::GetWbFlash(double* red, double* blue, double* green) const
{
    using namespace ovkz_tiff_exif_pentax;
    return WbGainOf(kTagWbFlash, red, blue, green);
}

// Gives four zeros whatever the note holds, where GetObCorrect reads the tag.
OvkZResult OvkZTiffExifPentax::GetZeroLevels(uint16_t* levels) const
{
    if (!levels)
        return kOvkFailed;
    for (int i = 0; i < 4; ++i)
        levels[i] = 0;
    return kOvkOk;
}

// Nine SSHORTs stored row by row as m[r][c] = e[8 - 3c - r] / 8192.
OvkZResult OvkZTiffExifPentax::MatrixOf(uint16_t number, double* matrix) const
{
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(number, ovkz_tiff_exif_pentax::T::kTypeSShort, 9);
    if (!tag || !matrix)
        return kOvkFailed;
    // The tag runs backwards and by columns: m[0][0] is e[8], m[0][1] is e[5], m[1][0] is e[7] and
    // m[2][2] is e[0]. ShortAt gives unsigned values, so the cast restores the sign: 0xF000 is
    // -4096, or -0.5.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            matrix[3 * r + c] = static_cast<int16_t>(ovkz_tiff_exif_pentax::ShortAt(tag, 8 - 3 * c - r)) / 8192.0;
    }
    return kOvkOk;
}

OvkZResult OvkZTiffExifPentax::GetColorMatrices(double* srgb, double* adobeRgb) const
{
    using namespace ovkz_tiff_exif_pentax;
    if (!srgb || !adobeRgb)
        return kOvkFailed;
    // Both tags must be there; if one is missing, both outputs get the default, so a matrix from
    // the note is not paired with the default one. After this test and the null test, the two
    // MatrixOf calls have all they need, so their results are dropped.
    if (!FindMakerNoteTyped(kTagColorMatrixSrgb, T::kTypeSShort, 9) ||
        !FindMakerNoteTyped(kTagColorMatrixAdobeRgb, T::kTypeSShort, 9)) {
        memcpy(srgb, kDefaultColorMatrix, sizeof kDefaultColorMatrix);
        memcpy(adobeRgb, kDefaultColorMatrix, sizeof kDefaultColorMatrix);
        return kOvkOk;
    }
    (void)MatrixOf(kTagColorMatrixSrgb, srgb);
    (void)MatrixOf(kTagColorMatrixAdobeRgb, adobeRgb);
    return kOvkOk;
}

// Follows the user's selection and, unlike GetColorMatrices, has no default: a missing selection
// or matrix is a failure, which Read takes as a sign to leave the colour transform alone.
OvkZResult OvkZTiffExifPentax::GetColorMatrix(double* matrix) const
{
    using namespace ovkz_tiff_exif_pentax;
    const int select = GetColorSpaceUserSelect();
    if (select == 0)
        return MatrixOf(kTagColorMatrixSrgb, matrix);
    if (select == 1)
        return MatrixOf(kTagColorMatrixAdobeRgb, matrix);
    return kOvkFailed;
}

// The table must have room for 4096 bytes. The values are the raw bytes, not the 0..1 scale that
// Read gives the tone curve.
OvkZResult OvkZTiffExifPentax::GetToneTbl(uint8_t* table) const
{
    using namespace ovkz_tiff_exif_pentax;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTagToneTbl, T::kTypeByte, kToneTblSize);
    if (!tag || !table)
        return kOvkFailed;
    memcpy(table, tag->GetValueData(), kToneTblSize);
    return kOvkOk;
}

// Merges the white and black lists into one, which does not tell them apart. Both tags must be
// present, even if one of them holds no entries.
OvkZResult OvkZTiffExifPentax::GetPixelDefects(OvkZPixelDefectList* list) const
{
    using namespace ovkz_tiff_exif_pentax;
    if (!list)
        return kOvkFailed;
    // Looked up without an expected count, since the length varies with the number of defects;
    // ParseDefects checks the length itself.
    const OvkZTiffExifTag* white = m_makerNote.FindTagPointer(kTagPixelDefectsWhite);
    const OvkZTiffExifTag* black = m_makerNote.FindTagPointer(kTagPixelDefectsBlack);
    if (!white || !black || white->GetType() != T::kTypeUndefined || black->GetType() != T::kTypeUndefined)
        return kOvkFailed;
    const int w = GetImageWidth(0);
    const int h = GetImageLength(0);
    if (w <= 0 || h <= 0)
        return kOvkFailed;
    // The list takes the largest valid coordinates, not the size, hence the - 1, while
    // ParseDefects compares against the full width and height. Init has to come before the first
    // entry is added.
    OvkZResult result = list->Init(w - 1, h - 1, kDefectCapacity);
    if (result != kOvkOk)
        return result;
    result = ParseDefects(white, m_byteOrder, w, h, list);
    if (result == kOvkOk)
        result = ParseDefects(black, m_byteOrder, w, h, list);
    // Runs even when parsing stopped early, so the list is closed in either case; the result still
    // tells the caller that entries may be missing.
    list->Finish();
    return result;
}
