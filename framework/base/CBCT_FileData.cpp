// The per-file metadata record's Exif values of the text layer, and the
// text-layer services handed to the engine's rebuild of edit-parameter
// files: the 24 captions and their values for a file (CBCT_CalcRawTag.cpp).
#include "CBCT_FileData.h"

#include <stdio.h>
#include <string.h>

#include "CBCT_Calc.h"
#include "OvkETalvorn.h"
#include "OvkZTiffExif.h"

namespace {
namespace cbct_file_data {

// Exif tag numbers.
enum : uint16_t {
    kOrientation = 274,
    kImageDescription = 270,
    kSoftware = 305,
    kDateTime = 306,
    kArtist = 315,
    kCopyright = 33432,
    kXResolution = 282,
    kExposureTime = 33434,
    kFNumber = 33437,
    kExposureProgram = 34850,
    kIso = 34855,
    kDateTimeOriginal = 36867,
    kExposureBias = 37380,
    kMeteringMode = 37383,
    kFlash = 37385,
    kFocalLength = 37386,
    kColorSpace = 40961,
    kPixelXDimension = 40962,
    kPixelYDimension = 40963,
    kWhiteBalance = 41987,
};

// Looks in the Exif directory when inExif is true, else in the main one. A missing directory, an
// absent tag and unreadable text all give an empty string, so callers cannot tell them apart.
CString AsciiTag(const OvkZTiffExif& exif, bool inExif, uint16_t number)
{
    OvkZTiffExifIFD ifd;
    const OvkZResult r = inExif ? exif.GetExifIfd(&ifd, 0) : exif.GetIfd(&ifd, 0);
    OvkZTiffExifTag tag;
    OvkZString text;
    if (r != kOvkOk || ifd.FindTag(&tag, number, nullptr) != kOvkOk || tag.GetAscii(&text) != kOvkOk)
        return CString();
    return CString(static_cast<const char*>(text));
}

// False means the caption is empty; out is written either way.
bool Caption(int32_t n, OvkZString* out)
{
    const CString c = CBCT_Calc::GetPopupMenuString(n);
    *out = OvkZString(static_cast<const char*>(c));
    return c.GetLength() > 0;
}

// Makes a new record and reads the file's metadata again on each call, so the cost grows with the
// number of values asked for.
bool Value(int32_t n, const char* path, OvkZString* out)
{
    CBCT_FileData data(path);
    // A failed read does not stop the call: the text is then made from the record's starting
    // values.
    static_cast<void>(data.ReadExifData(1));
    const CString v = CBCT_Calc::GetExifString_Ex(n, CString(path), &data);
    *out = OvkZString(static_cast<const char*>(v));
    return true;
}

int Fits(const OvkZRect& area, const OvkZTextStyle& style, const OvkZStringList& lines, unsigned char alpha)
{
    return CBCT_Calc::IsCreateTextLayer(area, style, lines, alpha);
}

// The order must match the members of OvkETextLayerServices. The table has static storage, so the
// pointer handed to the engine stays valid.
const OvkETextLayerServices kServices = {Caption, Value, Fits};

}  // namespace cbct_file_data
}  // namespace

BOOL CBCT_FileData::ReadTextLayerValues()
{
    using namespace cbct_file_data;
    OvkZTiffExif exif;
    // Failing here leaves the record's fields as they were.
    if (m_path.IsEmpty() || exif.ReadFile(m_path) != kOvkOk)
        return FALSE;
    int v = 0;
    double d = 0.0;
    // A missing value or one outside 1 to 8, such as 0 or 9, becomes 1, the upright orientation.
    orientation = exif.GetTagInteger(&v, 0, kOrientation) == kOvkOk && v >= 1 && v <= 8 ? v : 1;
    OvkZString text;
    if (exif.GetMake(&text, 0) == kOvkOk)
        maker = static_cast<const char*>(text);
    if (exif.GetModel(&text, 0) == kOvkOk)
        model = static_cast<const char*>(text);
    dateTime = AsciiTag(exif, true, kDateTimeOriginal);
    if (dateTime.IsEmpty())
        dateTime = AsciiTag(exif, false, kDateTime);
    software = AsciiTag(exif, false, kSoftware);
    artist = AsciiTag(exif, false, kArtist);
    copyright = AsciiTag(exif, false, kCopyright);
    description = AsciiTag(exif, false, kImageDescription);
    // d and v are reused from tag to tag, so the result is tested before they are used; otherwise
    // a failed read could store the previous tag's number.
    exposureTime = exif.GetExifTagReal(&d, 0, kExposureTime) == kOvkOk ? d : 0.0;
    fNumber = exif.GetExifTagReal(&d, 0, kFNumber) == kOvkOk ? d : 0.0;
    focalLength = exif.GetExifTagReal(&d, 0, kFocalLength) == kOvkOk ? d : 0.0;
    exposureBias = exif.GetExifTagReal(&d, 0, kExposureBias) == kOvkOk ? d : 0.0;
    iso = exif.GetExifTagInteger(&v, 0, kIso) == kOvkOk ? v : 0;
    // Missing is -1 from here on where 0 is itself a valid Exif value, as for a flash that did not
    // fire.
    flash = exif.GetExifTagInteger(&v, 0, kFlash) == kOvkOk ? v : -1;
    whiteBalance = exif.GetExifTagInteger(&v, 0, kWhiteBalance) == kOvkOk ? v : -1;
    meteringMode = exif.GetExifTagInteger(&v, 0, kMeteringMode) == kOvkOk ? v : -1;
    exposureProgram = exif.GetExifTagInteger(&v, 0, kExposureProgram) == kOvkOk ? v : -1;
    colorSpace = exif.GetExifTagInteger(&v, 0, kColorSpace) == kOvkOk ? v : -1;
    // The size comes from the tags alone, without decoding the picture; 0 means not stored.
    width = exif.GetExifTagInteger(&v, 0, kPixelXDimension) == kOvkOk ? v : 0;
    height = exif.GetExifTagInteger(&v, 0, kPixelYDimension) == kOvkOk ? v : 0;
    xResolution = exif.GetTagReal(&d, 0, kXResolution) == kOvkOk ? d : 0.0;
    return TRUE;
}

void CBCT_Calc::InstallTextLayerServices()
{
    using namespace cbct_file_data;
    OvkESetTextLayerServices(&kServices);
}
