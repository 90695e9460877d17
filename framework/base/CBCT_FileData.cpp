// The per-file metadata record and the text-layer placeholders built on it:
// the 24 captions the text-layer editor offers and their values for a
// file, handed to the engine's rebuild of edit-parameter files.
#include "CBCT_FileData.h"

#include <stdio.h>
#include <string.h>

#include "CBCT_Calc.h"
#include "OvkETalvorn.h"
#include "OvkZTiffExif.h"

namespace {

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

const char* const kCaptions[24] = {"<File name>",     "<Maker>",
                                   "<Model>",         "<Exposure time>",
                                   "<F-number>",      "<ISO speed>",
                                   "<Focal length>",  "<Exposure bias>",
                                   "<Flash>",         "<White balance>",
                                   "<Metering mode>", "<Exposure program>",
                                   "<Width>",         "<Height>",
                                   "<Software>",      "<Artist>",
                                   "<Copyright>",     "<Description>",
                                   "<Orientation>",   "<Resolution>",
                                   "<Colour space>",  "<Shooting date and time>",
                                   "<Shooting date>", "<Shooting time>"};

CString Format(const char* format, double value)
{
    char text[64];
    snprintf(text, sizeof text, format, value);
    return CString(text);
}

CString FormatInt(int value)
{
    char text[32];
    snprintf(text, sizeof text, "%d", value);
    return CString(text);
}

bool Caption(int32_t n, OvkZString* out)
{
    const CString c = CBCT_Calc::GetPopupMenuString(n);
    *out = OvkZString(static_cast<const char*>(c));
    return c.GetLength() > 0;
}

bool Value(int32_t n, const char* path, OvkZString* out)
{
    CBCT_FileData data(path);
    static_cast<void>(data.ReadTextLayerValues());
    const CString v = CBCT_Calc::GetExifString_Ex(n, CString(path), &data);
    *out = OvkZString(static_cast<const char*>(v));
    return true;
}

int Fits(const OvkZRect& area, const OvkZTextStyle& style, const OvkZStringList& lines, unsigned char alpha)
{
    return CBCT_Calc::IsCreateTextLayer(area, style, lines, alpha);
}

const OvkETextLayerServices kServices = {Caption, Value, Fits};

}  // namespace

BOOL CBCT_FileData::ReadTextLayerValues()
{
    OvkZTiffExif exif;
    if (m_path.IsEmpty() || exif.ReadFile(m_path) != kOvkOk)
        return FALSE;
    int v = 0;
    double d = 0.0;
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
    exposureTime = exif.GetExifTagReal(&d, 0, kExposureTime) == kOvkOk ? d : 0.0;
    fNumber = exif.GetExifTagReal(&d, 0, kFNumber) == kOvkOk ? d : 0.0;
    focalLength = exif.GetExifTagReal(&d, 0, kFocalLength) == kOvkOk ? d : 0.0;
    exposureBias = exif.GetExifTagReal(&d, 0, kExposureBias) == kOvkOk ? d : 0.0;
    iso = exif.GetExifTagInteger(&v, 0, kIso) == kOvkOk ? v : 0;
    flash = exif.GetExifTagInteger(&v, 0, kFlash) == kOvkOk ? v : -1;
    whiteBalance = exif.GetExifTagInteger(&v, 0, kWhiteBalance) == kOvkOk ? v : -1;
    meteringMode = exif.GetExifTagInteger(&v, 0, kMeteringMode) == kOvkOk ? v : -1;
    exposureProgram = exif.GetExifTagInteger(&v, 0, kExposureProgram) == kOvkOk ? v : -1;
    colorSpace = exif.GetExifTagInteger(&v, 0, kColorSpace) == kOvkOk ? v : -1;
    width = exif.GetExifTagInteger(&v, 0, kPixelXDimension) == kOvkOk ? v : 0;
    height = exif.GetExifTagInteger(&v, 0, kPixelYDimension) == kOvkOk ? v : 0;
    xResolution = exif.GetTagReal(&d, 0, kXResolution) == kOvkOk ? d : 0.0;
    return TRUE;
}

CString CBCT_Calc::GetPopupMenuString(int item)
{
    return item >= 0 && item < 24 ? CString(kCaptions[item]) : CString();
}

CString CBCT_Calc::GetExifString_Ex(int item, CString path, CBCT_FileData* data)
{
    if (data == nullptr)
        return CString();
    const CBCT_FileData& f = *data;
    switch (item) {
    case 0:
        return GetFileNameExt(path);
    case 1:
        return f.maker;
    case 2:
        return f.model;
    case 3:
        if (f.exposureTime <= 0.0)
            return CString();
        return f.exposureTime < 1.0 ? Format("1/%.0f", 1.0 / f.exposureTime) : Format("%.1f", f.exposureTime);
    case 4:
        return f.fNumber > 0.0 ? Format("F%.1f", f.fNumber) : CString();
    case 5:
        return f.iso > 0 ? FormatInt(f.iso) : CString();
    case 6:
        return f.focalLength > 0.0 ? Format("%.1fmm", f.focalLength) : CString();
    case 7:
        return Format("%+.1fEV", f.exposureBias);
    case 8:
        return f.flash < 0 ? CString() : CString((f.flash & 1) != 0 ? "On" : "Off");
    case 9:
        return f.whiteBalance < 0 ? CString() : CString(f.whiteBalance == 0 ? "Auto" : "Manual");
    case 10:
        return f.meteringMode < 0 ? CString() : FormatInt(f.meteringMode);
    case 11:
        return f.exposureProgram < 0 ? CString() : FormatInt(f.exposureProgram);
    case 12:
        return f.width > 0 ? FormatInt(f.width) : CString();
    case 13:
        return f.height > 0 ? FormatInt(f.height) : CString();
    case 14:
        return f.software;
    case 15:
        return f.artist;
    case 16:
        return f.copyright;
    case 17:
        return f.description;
    case 18:
        return FormatInt(f.orientation);
    case 19:
        return f.xResolution > 0.0 ? Format("%.0fdpi", f.xResolution) : CString();
    case 20:
        return f.colorSpace == 1 ? CString("sRGB") : (f.colorSpace < 0 ? CString() : CString("Uncalibrated"));
    case 21:
        return f.dateTime;
    case 22:
        return f.dateTime.GetLength() >= 10 ? f.dateTime.Left(10) : f.dateTime;
    case 23:
        return f.dateTime.GetLength() >= 19 ? f.dateTime.Mid(11, 8) : CString();
    default:
        return CString();
    }
}

void CBCT_Calc::InstallTextLayerServices()
{
    OvkESetTextLayerServices(&kServices);
}
