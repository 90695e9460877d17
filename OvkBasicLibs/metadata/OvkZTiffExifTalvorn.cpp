// Maker note of the program's own cameras (JPEG, TIFF and .trf raw files).
//
// Layout of the MakerNote value:
//   0  "TALVO", 0
//   6  version
//   7  0 (not examined when read)
//   8  the maker-note directory, in the container's byte order, offsets from
//      the TIFF header
// Tag 0x2030 holds the application-mode directory as its value: a further
// TIFF directory at the place the tag's value offset names.
//
// Reading also gives the colour transform the camera's tone curve (one of
// three built-in tone tables, chosen by the tone mode) and colour matrix.
#include "OvkZTiffExifMakerNote.h"

#include <new>
#include <string.h>

#include "OvkZStorage.h"

namespace {
namespace ovkz_tiff_exif_talvorn {

// Recognises a maker note by its signature, keeps its version byte, and turns the stored tags into
// camera values. Read runs the base class's reading first, then sets the colour transform from the
// tone mode and colour matrix, and last reads the application-mode directory. The tone curves grow
// from a few built-in knots in two stages, integer tables and then curves with their inverses,
// which every object shares. Several getters answer with a neutral value and kOvkOk when their tag
// is absent, and Read relies on this to work without checking their results.
typedef OvkZTiffExifTypeDefine T;

// The tags this class looks up by number; kTagNames lists many more, for display.
enum : uint16_t {
    kTagThumbnailFile = 0x0100,
    kTagSpecialFunction = 0x0200,
    kTagMacroMode = 0x0202,
    kTagAngleOfView = 0x0205,
    kTagDistortion = 0x0206,
    kTagCameraId = 0x0209,
    kTagFocusMode = 0x100B,
    kTagColorMatrix = 0x1011,
    kTagObCorrect = 0x1012,
    kTagWbr = 0x1017,
    kTagWbb = 0x1018,
    kTagToneMode = 0x1029,
    kTagValidBitsPerPixel = 0x102C,
    kTagOutputImageWidth = 0x102E,
    kTagOutputImageHeight = 0x102F,
    kTagNumOfField = 0x103F,
    kTagApplicationMode = 0x2030,
};

// Handed on as a bare pointer without a count, so the closing {0, nullptr} row marks the end and
// new rows belong above it.
const OvkZTiffExifTagName kTagNames[] = {
    {0x0100, "ThumbnailFile"},
    {0x0200, "SpecialFunction"},
    {0x0201, "ResolutionMode"},
    {0x0202, "MacroMode"},
    {0x0203, "ColorMode"},
    {0x0204, "DigitalZoom"},
    {0x0205, "AngleOfView"},
    {0x0206, "Distortion"},
    {0x0207, "CameraType"},
    {0x0208, "PictureInfo"},
    {0x0209, "CameraID"},
    {0x0300, "PreCapture"},
    {0x0301, "WhiteBoard"},
    {0x0302, "LightSource"},
    {0x0303, "WBBracket"},
    {0x0304, "WBBiasValue"},
    {0x0E00, "PrintMaching"},
    {0x0F00, "Diagnostic"},
    {0x0FF0, "DiagnosticInfo"},
    {0x1000, "TimeValue"},
    {0x1001, "SensitiveValue"},
    {0x1002, "ApertureValue"},
    {0x1003, "BrightnessValue"},
    {0x1004, "FlashMode"},
    {0x1005, "FlashCondition"},
    {0x1006, "CompensationValue"},
    {0x1007, "SensorTemperature"},
    {0x1008, "LensTemperrature"},
    {0x1009, "LightCondition"},
    {0x100A, "FocusRange"},
    {0x100B, "FocusMode"},
    {0x100C, "Distance"},
    {0x100D, "ZoomStepCount"},
    {0x100E, "FocusStepCount"},
    {0x100F, "Sharpness"},
    {0x1010, "FlashChargeLevel"},
    {0x1011, "ColorMatrix"},
    {0x1012, "OB Correct"},
    {0x1013, "ColorTemperatureBG"},
    {0x1014, "ColorTemperatureRG"},
    {0x1015, "WBMode"},
    {0x1016, "WBAreaNumber"},
    {0x1017, "WBR"},
    {0x1018, "WBB"},
    {0x1019, "ColorMatrixNumber"},
    {0x101A, "SerialNumber"},
    {0x101B, "ExternalFlashAE1_0"},
    {0x101C, "ExternalFlashAE2_0"},
    {0x101D, "InternalFlashAE1_0"},
    {0x101E, "InternalFlashAE2_0"},
    {0x101F, "ExternalFlashAE1"},
    {0x1020, "ExternalFlashAE2"},
    {0x1021, "InternalFlashAE1"},
    {0x1022, "InternalFlashAE2"},
    {0x1023, "FlashCompensationValue"},
    {0x1024, "InternalFlashTable"},
    {0x1025, "ExternalFlashGValue"},
    {0x1026, "ExternalFlashBounce"},
    {0x1027, "ExternalFlashZoom"},
    {0x1028, "ExternalFlashMode"},
    {0x1029, "ToneMode"},
    {0x102A, "ValueOfEnhancer"},
    {0x102B, "ChromaSuppless"},
    {0x102C, "ValidBitsPerPixel"},
    {0x102D, "ValueOfCoring"},
    {0x102E, "OutputImageWidth"},
    {0x102F, "OutputImageHeight"},
    {0x1030, "SceneDetect"},
    {0x1031, "SceneArea"},
    {0x1032, "HAF FINAL"},
    {0x1033, "SceneDetectData"},
    {0x1034, "JpegCompensationRate"},
    {0x1035, "PlaypicFormat"},
    {0x1036, "PlaypicOffset"},
    {0x1037, "PlaypicLength"},
    {0x1038, "AF Result"},
    {0x1039, "CCD ScanMode"},
    {0x103A, "NoiseReduction"},
    {0x103B, "InfinityLensStep"},
    {0x103C, "NearLensStep"},
    {0x103D, "BrightnessValueCenter"},
    {0x103E, "BrightnessValueAround"},
    {0x103F, "NumOfField"},
    {0x2000, "ExtendedMakerNoteVersion"},
    {0x2010, "Hardware IFD"},
    {0x2020, "Cameramode IFD"},
    {0x2030, "ApplicationMode IFD"},
    {0x2040, "ImageProcessor IFD"},
    {0x2050, "Debug IFD"},
    {0, nullptr},
};

// The application-mode directory numbers its tags on its own: 0x0100 is AppExposureBias here but
// ThumbnailFile in kTagNames. DumpContents must therefore pass this table for those tags.
const OvkZTiffExifTagName kApplicationModeTagNames[] = {
    {0x0100, "AppExposureBias"},
    {0x0101, "AppColorTemp"},
    {0, nullptr},
};

// ---------------------------------------------------------------------------
// Tone tables
//
// The camera's three tone curves as 1,024 output levels (0..65535) for the
// inputs i / 1023. Each is known at its first eight entries and at entries
// 256, 512, 768 and 1023; the entries between are the monotone cubic
// (Fritsch-Carlson) through those knots, rounded, so that every table is
// non-decreasing and passes exactly through its knots.

const int kToneCount = 1024;
// The largest value a uint16_t entry can hold, and the divisor that brings levels to 0..1 for the
// curves.
const int kToneMax = 65535;
const int kKnotCount = 12;
// Must strictly increase, since the constructor of ToneTables divides by the gaps, and must end at
// kToneCount - 1 so that the last table entry is a knot.
const int kKnotInputs[kKnotCount] = {0, 1, 2, 3, 4, 5, 6, 7, 256, 512, 768, 1023};
// One row for each tone mode 0..2, in step with kKnotInputs. Levels must not fall from one knot to
// the next, or the tables would stop being non-decreasing.
const double kKnotLevels[3][kKnotCount] = {
    {0, 0, 1, 2, 4, 7, 11, 17, 23829, 45025, 57352, 65535},
    {0, 0, 2, 4, 8, 15, 24, 32, 23504, 43654, 56306, 65535},
    {0, 6, 22, 45, 74, 111, 148, 192, 23504, 41862, 55270, 65535},
};

// Indexed as table[mode][input], with input 0..1023.
struct ToneTables {
    uint16_t table[3][kToneCount];
    ToneTables();
};

// For each mode, takes the width and secant of every segment, derives a slope at every knot, then
// evaluates the cubic of the segment that holds each input.
ToneTables::ToneTables()
{
    for (int t = 0; t < 3; ++t) {
        const double* y = kKnotLevels[t];
        double h[kKnotCount - 1], delta[kKnotCount - 1], slope[kKnotCount];
        // Twelve knots make eleven segments, so h and delta are one shorter than slope. In mode 1
        // the segment from 7 to 256 has h = 249 and delta = (23504 - 32) / 249, about 94.27.
        for (int k = 0; k + 1 < kKnotCount; ++k) {
            h[k] = kKnotInputs[k + 1] - kKnotInputs[k];
            delta[k] = (y[k + 1] - y[k]) / h[k];
        }
        for (int k = 1; k + 1 < kKnotCount; ++k) {
            // Weighted harmonic mean of the neighbouring secants; flat where
            // either is flat.
            if (delta[k - 1] <= 0 || delta[k] <= 0) {
                // A nonzero slope beside a flat segment would make the cubic bulge past its knots.
                // In mode 0 the first two levels are both 0, so the curve leaves input 1 with
                // slope 0.
                slope[k] = 0;
            } else {
                // The weights pull the slope towards the secant of the shorter segment. At input 7
                // in mode 1 the secants are 8 over width 1 and 94.27 over width 249, so w1 = 499,
                // w2 = 251 and the slope is about 11.5.
                const double w1 = 2 * h[k] + h[k - 1], w2 = h[k] + 2 * h[k - 1];
                slope[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k]);
            }
        }
        // One-sided ends, kept within the monotone range.
        const int last = kKnotCount - 1;
        // An end knot has only one neighbouring secant and takes it as its slope.
        slope[0] = delta[0];
        slope[last] = delta[last - 1];
        for (int i = 0; i < kToneCount; ++i) {
            int k = 0;
            // Stopping at the last segment lets input 1023 be evaluated there with s = (1023 -
            // 768) / 255 = 1; one step further would read h past its end.
            while (k + 1 < last && i >= kKnotInputs[k + 1])
                ++k;
            // Position within the segment, from 0 at its left knot. At s = 0 the weights below
            // become 1, 0, 0, 0, which is why a knot's level comes out exactly.
            const double s = (i - kKnotInputs[k]) / h[k];
            const double s2 = s * s, s3 = s2 * s;
            // Cubic Hermite form. The slopes are per input step while s spans the whole segment,
            // hence the factor h[k].
            const double v = (2 * s3 - 3 * s2 + 1) * y[k] + (s3 - 2 * s2 + s) * h[k] * slope[k] +
                             (-2 * s3 + 3 * s2) * y[k + 1] + (s3 - s2) * h[k] * slope[k + 1];
            // Keeps rounding error in the arithmetic from leaving 0..65535, where the conversion
            // to uint16_t would be undefined.
            const double clamped = v < 0 ? 0 : (v > kToneMax ? kToneMax : v);
            // Adding 0.5 before the truncating cast rounds to the nearest level; at the top,
            // 65535.5 still truncates to 65535.
            table[t][i] = static_cast<uint16_t>(clamped + 0.5);
        }
    }
}

// As a function-local static the tables exist before whoever asks first, whatever the order of
// static initialisation, and C++ guards the construction against concurrent first calls.
const ToneTables& Tables()
{
    static const ToneTables tables;  // built once, on first use
    return tables;
}

// Each table as the colour transform's tone curve (the points (i / 1023,
// level / 65535)) with its inverse. Every reading of a file sets one of the
// three, and every file the maker's library opens is read as this class:
// the curves and their inverses are built once, on first use, and each
// reading only copies its mode's pair.
struct ToneCurves {
    // tone[t] and inverse[t] are a pair: an empty tone[t] says that neither may be used, so
    // readers need to test only the tone curve.
    OvkZCurvePoints tone[3];
    OvkZCurvePoints inverse[3];
    ToneCurves();
};

// Starts from the rounded tables, not from the knots, so the curves agree with what GetToneTable
// hands out. In mode 1, input 256 becomes the point (256 / 1023, 23504 / 65535), about (0.250,
// 0.359).
ToneCurves::ToneCurves()
{
    const ToneTables& tables = Tables();
    OvkZPointW points[kToneCount];
    for (int t = 0; t < 3; ++t) {
        for (int i = 0; i < kToneCount; ++i)
            points[i] = OvkZPointW(i / 1023.0, tables.table[t][i] / 65535.0);
        // Without memory a curve stays empty, and a reading sets none.
        if (tone[t].SetPoints(points, kToneCount, false) != kOvkOk || inverse[t].SetInverse(tone[t]) != kOvkOk)
            tone[t].RemoveAll();
    }
}

const ToneCurves& Curves()
{
    static const ToneCurves curves;  // built once, on first use
    return curves;
}

// Nine SHORTs read as signed and divided by the scale, stored row by row as
// m[r][c] = e[8 - 3c - r] / scale.
void MatrixFromValues(const uint8_t* values, double scale, double* matrix)
{
    // The nine values run backwards and by columns: the first row of the matrix takes e[8], e[5],
    // e[2], and its last element takes e[0].
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            int16_t e = 0;
            // memcpy avoids an unaligned read, and the signed target makes the bits 0xFF00 into
            // -256, which is -1.0 at scale 256. The caller must have made sure that nine values
            // are there.
            memcpy(&e, values + 2 * (8 - 3 * c - r), 2);
            matrix[3 * r + c] = e / scale;
        }
    }
}

// Despite the name, gives the value at any index. Nothing is checked here: the caller must first
// have found the tag as SHORT with enough values.
uint16_t FirstShort(const OvkZTiffExifTag* tag, int index)
{
    uint16_t v = 0;
    memcpy(&v, tag->GetValueData() + 2 * index, 2);
    return v;
}

}  // namespace ovkz_tiff_exif_talvorn
}  // namespace

OvkZTiffExifTalvorn::OvkZTiffExifTalvorn()
{
    using namespace ovkz_tiff_exif_talvorn;
    // The table has static storage, so the pointer stays valid for as long as any object uses it.
    SetOwnTagNames(kTagNames);
}

// A constructor cannot return a failure, so Clone compares the application-mode tag counts
// afterwards to learn whether the copy is complete.
OvkZTiffExifTalvorn::OvkZTiffExifTalvorn(const OvkZTiffExifTalvorn& other)
    : OvkZTiffExifWithMakerNote(other), m_version(other.m_version), m_applicationMode(other.m_applicationMode)
{ }

const OvkZTiffExifTagName* OvkZTiffExifTalvorn::GetTagNames()
{
    using namespace ovkz_tiff_exif_talvorn;
    return kTagNames;
}

const OvkZTiffExifTagName* OvkZTiffExifTalvorn::GetApplicationModeTagNames()
{
    using namespace ovkz_tiff_exif_talvorn;
    return kApplicationModeTagNames;
}

// The pointer leads into the shared static tables and must not be freed. A mode outside 0..2 gets
// table 1 here, whereas Read takes table 2 for modes above 2. Both count and maximum may be null.
const uint16_t* OvkZTiffExifTalvorn::GetToneTable(int* count, int* maximum, int mode)
{
    using namespace ovkz_tiff_exif_talvorn;
    if (count)
        *count = kToneCount;
    if (maximum)
        *maximum = kToneMax;
    return Tables().table[mode >= 0 && mode <= 2 ? mode : 1];
}

OvkZTiffExif* OvkZTiffExifTalvorn::Clone() const
{
    // The nothrow form gives null when memory is short, so the completeness test below looks at
    // !copy before it touches the copy's directory.
    OvkZTiffExifTalvorn* copy = new (std::nothrow) OvkZTiffExifTalvorn(*this);
    return KeepCompleteCopy(copy, !copy || copy->m_applicationMode.GetTagCount() == m_applicationMode.GetTagCount());
}

OvkZResult OvkZTiffExifTalvorn::AssignFrom(const OvkZTiffExifTalvorn& other)
{
    // Copying the directories onto themselves is avoided by leaving early.
    if (&other == this)
        return kOvkOk;
    (void)CopyMakerNoteFrom(other);
    m_version = other.m_version;
    // Assign's result is compared with the number of source tags; any difference is reported as
    // kOvkFailed, though what was copied by then stays.
    return m_applicationMode.Assign(other.m_applicationMode) == other.m_applicationMode.GetTagCount()
               ? static_cast<OvkZResult>(kOvkOk)
               : kOvkFailed;
}

// Returns where the directory starts within the note, or -1 for a note of another kind. m_version
// changes only on a match.
int OvkZTiffExifTalvorn::FindMakerNoteDirectory(const uint8_t* bytes, int length)
{
    // The null and length tests must come first: they keep memcmp and the read of bytes[6] inside
    // the note.
    if (!bytes || length < GetMakerNoteHeaderSize() || memcmp(bytes, "TALVO\0", 6) != 0)
        return -1;
    m_version = bytes[6];
    return 8;
}

// The counterpart of FindMakerNoteDirectory: the buffer must have room for 8 bytes, and the
// version that was read goes back unchanged.
OvkZResult OvkZTiffExifTalvorn::WriteMakerNoteHeader(uint8_t* buffer) const
{
    if (!buffer)
        return kOvkFailed;
    memcpy(buffer, "TALVO\0", 6);
    buffer[6] = m_version;
    buffer[7] = 0;
    return kOvkOk;
}

// The base reading must succeed first, because the tone mode, the colour matrix and the
// application-mode pointer are all taken from the m_makerNote it fills.
OvkZResult OvkZTiffExifTalvorn::Read(OvkZStorage* storage)
{
    using namespace ovkz_tiff_exif_talvorn;
    const OvkZResult result = OvkZTiffExifWithMakerNote::Read(storage);
    if (result != kOvkOk)
        return result;

    uint16_t mode = 1;
    (void)GetToneMode(&mode);
    const ToneCurves& curves = Curves();
    // mode is unsigned, so only the upper side needs a limit: a stored 7 uses table 2.
    const int t = mode <= 2 ? mode : 2;
    // A curve that could not be built is empty, and the transform then keeps the tone curve it
    // has.
    if (curves.tone[t].GetCount() == kToneCount)
        m_colorTransform.SetToneCurve(curves.tone[t], curves.inverse[t]);

    // Left uninitialised because GetColorMatrix fills all nine elements for a non-null pointer,
    // with the identity if the tag is absent.
    double m[9];
    (void)GetColorMatrix(m);
    const OvkZMatrix3 matrix = OvkZMatrix3::FromRows(OvkZVector3(m[0], m[1], m[2]), OvkZVector3(m[3], m[4], m[5]),
                                                     OvkZVector3(m[6], m[7], m[8]));
    (void)m_colorTransform.SetMatrices(nullptr, &matrix);  // a singular matrix changes nothing

    // The application-mode directory lies where tag 0x2030's value lies;
    // the place is checked against the stream before it is read.
    m_applicationMode.RemoveAllTags();
    const OvkZTiffExifTag* pointer = m_makerNote.FindTagPointer(kTagApplicationMode);
    // The two bytes tested are the entry count that opens a TIFF directory. Offsets count from the
    // TIFF header, so its position is added before seeking.
    if (pointer && IsInStream(storage, m_tiffHeaderPosition, pointer->GetValueOffset(), 2) &&
        storage->SeekTo(static_cast<int>(m_tiffHeaderPosition + pointer->GetValueOffset()), kOvkSeekStart) == kOvkOk)
        (void)m_applicationMode.Read(storage, m_byteOrder, m_tiffHeaderPosition, true);
    // The application-mode directory is optional: if it is absent or cannot be read, the file
    // still counts as read.
    return kOvkOk;
}

// Sends the base class's text first, then a heading and one text for each application-mode tag. On
// a failure the texts already sent are not taken back.
OvkZResult OvkZTiffExifTalvorn::DumpContents(OvkZTiffExifOutputProc callback, void* context) const
{
    using namespace ovkz_tiff_exif_talvorn;
    OvkZResult result = OvkZTiffExifWithMakerNote::DumpContents(callback, context);
    if (result != kOvkOk)
        return result;
    OvkZString text;
    text.Format("AppricationMode IFD (Tag Count = %d)\n", m_applicationMode.GetTagCount());
    Output(text, callback, context);
    for (int i = 0; i < m_applicationMode.GetTagCount(); ++i) {
        const OvkZTiffExifTag* tag = m_applicationMode.GetTagPointer(i);
        if (!tag || tag->Dump(&text, kApplicationModeTagNames) != kOvkOk)
            return kOvkFailed;
        Output(text, callback, context);
    }
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Camera values

OvkZResult OvkZTiffExifTalvorn::GetThumbnailFile(OvkZTypedBuffer<uint8_t>* out) const
{
    using namespace ovkz_tiff_exif_talvorn;
    // There is no neutral value for a thumbnail: a missing tag or a null out gives kOvkFailed.
    const OvkZTiffExifTag* tag = m_makerNote.FindTagPointer(kTagThumbnailFile);
    return tag && out ? tag->GetUndefined(out) : kOvkFailed;
}

// The three values may be stored as LONG or as IFD, both four bytes wide, so one copying loop
// serves either type. Null outputs are skipped.
OvkZResult OvkZTiffExifTalvorn::GetSpecialFunction(int* a, int* b, int* c) const
{
    using namespace ovkz_tiff_exif_talvorn;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTagSpecialFunction, T::kTypeLong, 3);
    if (!tag)
        tag = FindMakerNoteTyped(kTagSpecialFunction, T::kTypeIfd, 3);
    if (!tag)
        return kOvkFailed;
    int* outs[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        if (outs[i])
            memcpy(outs[i], tag->GetValueData() + 4 * i, 4);
    }
    return kOvkOk;
}

// With a null out this only tells whether the tag is there. The SHORT is handed out as signed, so
// 0xFFFF arrives as -1.
OvkZResult OvkZTiffExifTalvorn::GetMacroMode(int16_t* out) const
{
    using namespace ovkz_tiff_exif_talvorn;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTagMacroMode, T::kTypeShort, 1);
    if (!tag)
        return kOvkFailed;
    if (out)
        *out = static_cast<int16_t>(FirstShort(tag, 0));
    return kOvkOk;
}

// A RATIONAL is two 32-bit numbers, numerator first. They are not divided here, so a caller that
// divides must deal with a zero denominator.
OvkZResult OvkZTiffExifTalvorn::GetAngleOfView(int* numerator, int* denominator) const
{
    using namespace ovkz_tiff_exif_talvorn;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTagAngleOfView, T::kTypeRational, 1);
    if (!tag)
        return kOvkFailed;
    if (numerator)
        memcpy(numerator, tag->GetValueData(), 4);
    if (denominator)
        memcpy(denominator, tag->GetValueData() + 4, 4);
    return kOvkOk;
}

// The text is looked for as type UNDEFINED, not ASCII, so a terminating zero is not assured and
// the size is passed along.
OvkZResult OvkZTiffExifTalvorn::GetCameraId(OvkZString* out) const
{
    using namespace ovkz_tiff_exif_talvorn;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTagCameraId, T::kTypeUndefined, 1);
    if (!tag || !out)
        return kOvkFailed;
    // SetString stops at the first zero byte.
    out->SetString(tag->GetValueData(), tag->GetValueDataSize());
    return kOvkOk;
}

// Fails when the tag is absent and then leaves out untouched, unlike GetToneMode, which supplies a
// default.
OvkZResult OvkZTiffExifTalvorn::GetFocusMode(int16_t* out) const
{
    using namespace ovkz_tiff_exif_talvorn;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTagFocusMode, T::kTypeShort, 1);
    if (!tag)
        return kOvkFailed;
    if (out)
        *out = static_cast<int16_t>(FirstShort(tag, 0));
    return kOvkOk;
}

OvkZResult OvkZTiffExifTalvorn::GetWhiteBalance(double* red, double* blue) const
{
    using namespace ovkz_tiff_exif_talvorn;
    const uint16_t numbers[2] = {kTagWbr, kTagWbb};
    double* outs[2] = {red, blue};
    for (int i = 0; i < 2; ++i) {
        const OvkZTiffExifTag* tag = FindMakerNoteTyped(numbers[i], T::kTypeShort, 2);
        // The factor is the product of two fixed-point numbers in which 256 and 64 stand for one:
        // stored 384 and 64 give 1.5 * 1.0 = 1.5. A missing tag gives 1.0, for each channel on its
        // own.
        const double factor = tag ? (FirstShort(tag, 0) / 256.0) * (FirstShort(tag, 1) / 64.0) : 1.0;
        if (outs[i])
            *outs[i] = factor;
    }
    return kOvkOk;
}

// The output must hold nine doubles. Only a null pointer fails; a missing tag yields the identity,
// which Read depends on.
OvkZResult OvkZTiffExifTalvorn::GetColorMatrix(double* matrix) const
{
    using namespace ovkz_tiff_exif_talvorn;
    if (!matrix)
        return kOvkFailed;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTagColorMatrix, T::kTypeShort, 9);
    if (tag) {
        MatrixFromValues(tag->GetValueData(), 256.0, matrix);
    } else {
        // Row by row, the diagonal lies at indices 0, 4 and 8, the multiples of 4.
        for (int i = 0; i < 9; ++i)
            matrix[i] = i % 4 == 0 ? 1.0 : 0.0;
    }
    return kOvkOk;
}

// levels must hold four entries; without the tag all four become 0.
OvkZResult OvkZTiffExifTalvorn::GetObCorrect(uint16_t* levels) const
{
    using namespace ovkz_tiff_exif_talvorn;
    if (!levels)
        return kOvkFailed;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTagObCorrect, T::kTypeShort, 4);
    for (int i = 0; i < 4; ++i)
        levels[i] = tag ? FirstShort(tag, i) : 0;
    return kOvkOk;
}

// A missing tag reads as mode 1 and still gives kOvkOk. A stored value is passed on as it is, not
// limited to 0..2, so users of the mode must limit it themselves.
OvkZResult OvkZTiffExifTalvorn::GetToneMode(uint16_t* out) const
{
    using namespace ovkz_tiff_exif_talvorn;
    const OvkZTiffExifTag* tag = FindMakerNoteTyped(kTagToneMode, T::kTypeShort, 1);
    if (out)
        *out = tag ? FirstShort(tag, 0) : 1;
    return kOvkOk;
}

// Each output array holds three (x, y) pairs, six doubles. An absent or unsuitable tag is no
// error: the counts become 0 and the arrays stay untouched, so callers must look at the counts.
OvkZResult OvkZTiffExifTalvorn::GetDistortion(double* macro, int* macroCount, double* normal, int* normalCount) const
{
    using namespace ovkz_tiff_exif_talvorn;
    const OvkZTiffExifTag* tag = m_makerNote.FindTagPointer(kTagDistortion);
    // Six signed 16-bit values take 12 bytes; the size is tested as well as the count because the
    // loop below copies straight from the data.
    const bool ok = tag && tag->GetType() == T::kTypeSShort && tag->GetCount() == 6 && tag->HasValues() &&
                    tag->GetValueDataSize() >= 12;
    if (!ok) {
        if (macroCount)
            *macroCount = 0;
        if (normalCount)
            *normalCount = 0;
        return kOvkOk;
    }
    // The x positions are constants; the tag stores only the y values.
    static const double kX[3] = {0.6, 0.9, 1.0};
    double* sets[2] = {macro, normal};
    int* counts[2] = {macroCount, normalCount};
    for (int s = 0; s < 2; ++s) {
        // Testing sets[s] in the loop condition skips a null array, while its count is still
        // reported below.
        for (int i = 0; sets[s] && i < 3; ++i) {
            int16_t v = 0;
            // Values 0..2 belong to the macro set and 3..5 to the normal set.
            memcpy(&v, tag->GetValueData() + 2 * (3 * s + i), 2);
            sets[s][2 * i] = kX[i];
            // Stored in ten-thousandths: -250 becomes -0.025.
            sets[s][2 * i + 1] = v / 10000.0;
        }
        if (counts[s])
            *counts[s] = 3;
    }
    return kOvkOk;
}

// Picks one of the two sets from GetDistortion by the macro mode. Without distortion data the
// curve is emptied and the call succeeds.
OvkZResult OvkZTiffExifTalvorn::GetDistortionCurve(OvkZCurvePoints* curve) const
{
    if (!curve)
        return kOvkFailed;
    double sets[2][6];
    int counts[2] = {0, 0};
    (void)GetDistortion(sets[0], &counts[0], sets[1], &counts[1]);
    int16_t macroMode = 0;
    if (GetMacroMode(&macroMode) != kOvkOk)
        macroMode = 0;
    // Index 0 is the macro set. Any nonzero macro mode selects it, and a missing macro tag counts
    // as 0 and so selects the normal set.
    const int chosen = macroMode != 0 ? 0 : 1;
    if (counts[chosen] <= 0) {
        curve->RemoveAll();
        return kOvkOk;
    }
    OvkZPointW points[3];
    for (int i = 0; i < 3; ++i)
        points[i] = OvkZPointW(sets[chosen][2 * i], sets[chosen][2 * i + 1]);
    return curve->SetPoints(points, 3, true);
}

// This and the three getters after it pass -1 as the fallback, which cannot be mistaken for a real
// size or count.
int OvkZTiffExifTalvorn::GetOutputImageWidth() const
{
    using namespace ovkz_tiff_exif_talvorn;
    return MakerNoteIntegerOr(kTagOutputImageWidth, -1);
}

int OvkZTiffExifTalvorn::GetOutputImageHeight() const
{
    using namespace ovkz_tiff_exif_talvorn;
    return MakerNoteIntegerOr(kTagOutputImageHeight, -1);
}

int OvkZTiffExifTalvorn::GetNumOfField() const
{
    using namespace ovkz_tiff_exif_talvorn;
    return MakerNoteIntegerOr(kTagNumOfField, -1);
}

int OvkZTiffExifTalvorn::GetValidBitsPerPixel() const
{
    using namespace ovkz_tiff_exif_talvorn;
    return MakerNoteIntegerOr(kTagValidBitsPerPixel, -1);
}
