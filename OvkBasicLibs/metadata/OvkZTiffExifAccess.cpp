// Typed accessors of the TIFF/Exif container and the Exif orientation
// functions. Every accessor is built on the generic getters or on a family's
// find: a missing tag and a tag of a form the accessor does not accept read
// alike.
#include "OvkZTiffExif.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {
namespace ovkz_tiff_exif_access {

typedef OvkZTiffExifTypeDefine T;

// Tag numbers that only the accessors use.
enum : uint16_t {
    kTagNewSubfileType = 254,
    kTagXResolution = 282,
    kTagYResolution = 283,
    kTagResolutionUnit = 296,
    kTagSoftware = 305,
    kTagDateTime = 306,
    kTagExposureTime = 33434,
    kTagFNumber = 33437,
    kTagExposureProgram = 34850,
    kTagIsoSpeed = 34855,
    kTagExifVersion = 36864,
    kTagDateTimeOriginal = 36867,
    kTagShutterSpeedValue = 37377,
    kTagApertureValue = 37378,
    kTagExposureBiasValue = 37380,
    kTagSubjectDistance = 37382,
    kTagMeteringMode = 37383,
    kTagFlash = 37385,
    kTagFocalLength = 37386,
    kTagSubSecTimeOriginal = 37521,
    kTagColorSpace = 40961,
    kTagPixelXDimension = 40962,
    kTagPixelYDimension = 40963,
    kTagCfaPattern = 41730,
    kTagExposureMode = 41986,
    // Tag numbers are unique only within a directory family: 1 and 2 here are also the GPS
    // latitude tags, so each constant has to be paired with its own family.
    kTagInteropIndex = 1,
    kTagInteropVersion = 2,
    kTagRelatedImageWidth = 4097,
    kTagRelatedImageLength = 4098,
    kTagGpsVersionId = 0,
    kTagGpsLatitudeRef = 1,
    kTagGpsLatitude = 2,
    kTagGpsLongitudeRef = 3,
    kTagGpsLongitude = 4,
    kTagGpsAltitudeRef = 5,
    kTagGpsAltitude = 6,
};

// The stored tag of directory d of a family, or null.
const OvkZTiffExifTag* Find(const OvkZTiffExifIfdFamily& family, int d, uint16_t number)
{
    // Gives the stored tag itself, not a copy, so the pointer should not be kept across changes to
    // the directory.
    const OvkZTiffExifIFD* ifd = family.At(d);
    return ifd ? ifd->FindTagPointer(number) : nullptr;
}

const OvkZTiffExifTag* FindTyped(const OvkZTiffExifIfdFamily& family, int d, uint16_t number, uint32_t type)
{
    const OvkZTiffExifTag* tag = Find(family, d, number);
    // A tag of the right number but another type, or one without values, is treated as absent.
    // Callers may therefore read the value data as the type they asked for, though they still
    // check its size.
    return tag && tag->GetType() == type && tag->HasValues() ? tag : nullptr;
}

int IntegerOr(const OvkZTiffExifIfdFamily& family, int d, uint16_t number, int missing)
{
    int value = 0;
    return family.GetTagInteger(&value, d, number) == kOvkOk ? value : missing;
}

double RealOr(const OvkZTiffExifIfdFamily& family, int d, uint16_t number)
{
    double value = 0;
    return family.GetTagReal(&value, d, number) == kOvkOk ? value : kOvkTiffExifMissingReal;
}

OvkZString AsciiOf(const OvkZTiffExifIfdFamily& family, int d, uint16_t number)
{
    OvkZString text;
    const OvkZTiffExifTag* tag = FindTyped(family, d, number, T::kTypeAscii);
    // A failed read may have left part of the text behind; clearing it makes failure look like a
    // missing tag.
    if (tag && tag->GetAscii(&text) != kOvkOk)
        text.Empty();
    return text;
}

OvkZResult AsciiInto(const OvkZTiffExifIfdFamily& family, int d, uint16_t number, OvkZString* out)
{
    const OvkZTiffExifTag* tag = FindTyped(family, d, number, T::kTypeAscii);
    // Unlike AsciiOf, the result code lets the caller tell a missing tag from an empty text. When
    // no such tag is found, out is not changed.
    if (!tag || !out)
        return kOvkFailed;
    return tag->GetAscii(out);
}

// Each byte of an UNDEFINED value as one character ("0220").
OvkZString UndefinedText(const OvkZTiffExifIfdFamily& family, int d, uint16_t number)
{
    OvkZString text;
    const OvkZTiffExifTag* tag = FindTyped(family, d, number, T::kTypeUndefined);
    if (!tag)
        return text;
    const uint8_t* bytes = tag->GetValueData();
    // UNDEFINED values have no terminating zero to look for, so the value's size alone ends the
    // loop.
    for (int i = 0; i < tag->GetValueDataSize(); ++i)
        text += static_cast<char>(bytes[i]);
    return text;
}

// StripOffsets and the like: LONG or IFD values only.
OvkZResult LongsOf(const OvkZTiffExifIfdFamily& family, int d, uint16_t number, OvkZTypedBuffer<uint32_t>* out)
{
    const OvkZTiffExifTag* tag = Find(family, d, number);
    // The type is tested before the values are fetched, so a refused tag leaves out as it was.
    if (!tag || !out || (tag->GetType() != T::kTypeLong && tag->GetType() != T::kTypeIfd))
        return kOvkFailed;
    return tag->GetLongs(out);
}

OvkZResult ShortsOf(const OvkZTiffExifIfdFamily& family, int d, uint16_t number, OvkZTypedBuffer<uint16_t>* out)
{
    const OvkZTiffExifTag* tag = Find(family, d, number);
    if (!tag || !out || tag->GetType() != T::kTypeShort)
        return kOvkFailed;
    return tag->GetShorts(out);
}

// An ASCII tag with the text and its terminating zero.
OvkZResult MakeAscii(OvkZTiffExifTag* tag, uint16_t number, const char* text)
{
    if (!text)
        return kOvkFailed;
    const size_t length = strlen(text);
    // The count passed below is length + 1 and must fit an int: the longest text accepted has
    // INT32_MAX - 1 characters.
    if (length >= (size_t)INT32_MAX)
        return kOvkFailed;
    // The terminating zero is part of an ASCII value's count: "abc" is stored with count 4, and an
    // empty text with count 1.
    return tag->SetValues(number, T::kTypeAscii, text, static_cast<int>(length) + 1);
}

// Degrees, minutes and seconds from the first three RATIONALs.
OvkZResult Dms(const OvkZTiffExifTag* tag, double* degrees, double* minutes, double* seconds)
{
    // Three RATIONALs of 8 bytes each need 24 bytes. The size is checked besides the count because
    // the loop below reads raw bytes.
    if (!tag || tag->GetType() != T::kTypeRational || tag->GetCount() < 3 || tag->GetValueDataSize() < 24)
        return kOvkFailed;
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        OvkZTiffExifRational r;
        // Copying into a local avoids reading a structure through a pointer that may not be
        // aligned for it.
        memcpy(&r, tag->GetValueData() + 8 * i, 8);
        // 4830 over 100 gives 48.3. A zero denominator counts as 0.0, so one unfilled part does
        // not spoil the others.
        parts[i] = r.denominator ? static_cast<double>(r.numerator) / static_cast<double>(r.denominator) : 0.0;
    }
    // Each output may be null; they are written only once the tag has been accepted.
    if (degrees)
        *degrees = parts[0];
    if (minutes)
        *minutes = parts[1];
    if (seconds)
        *seconds = parts[2];
    return kOvkOk;
}

OvkZResult Rationals3(const OvkZTiffExifTag* tag, OvkZTypedBuffer<OvkZTiffExifRational>* out)
{
    // Passes the stored pairs on undivided, so a caller meets zero denominators itself, where Dms
    // would turn them into 0.0.
    if (!tag || !out || tag->GetType() != T::kTypeRational || tag->GetCount() < 3)
        return kOvkFailed;
    return tag->GetRationals(out);
}

// 0 for the first letter, 1 for the second (either case), -1 otherwise.
int Hemisphere(const OvkZTiffExifTag* tag, char first, char second)
{
    if (!tag || tag->GetType() != T::kTypeAscii || tag->GetValueDataSize() < 1)
        return -1;
    const char c = static_cast<char>(tag->GetValueData()[0]);
    // first and second must be capitals: adding 32 gives the small letter, as in 'N' (78) to 'n'
    // (110). Only the first character counts, so "North" is read as N.
    if (c == first || c == first + ('a' - 'A'))
        return 0;
    if (c == second || c == second + ('a' - 'A'))
        return 1;
    return -1;
}

// Rows first, columns second: orientation first followed by second.
const int8_t kCompose[8][8] = {
    {1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 4, 3, 8, 7, 6, 5}, {3, 4, 1, 2, 7, 8, 5, 6}, {4, 3, 2, 1, 6, 5, 8, 7},
    {5, 6, 7, 8, 1, 2, 3, 4}, {6, 5, 8, 7, 4, 3, 2, 1}, {7, 8, 5, 6, 3, 4, 1, 2}, {8, 7, 6, 5, 2, 1, 4, 3},
};

// One orientation taken apart into an angle in degrees and a mirror flag of 0 or 1.
struct Rotation {
    int16_t angle;
    uint8_t mirror;
};
// Indexed by orientation - 1. RotationToOrientation is the inverse written out as a switch: each
// of the eight rows leads back to its own orientation, so the two must be changed together.
const Rotation kRotations[8] = {{0, 0}, {0, 1}, {180, 0}, {180, 1}, {-90, 1}, {90, 0}, {90, 1}, {-90, 0}};

}  // namespace ovkz_tiff_exif_access
}  // namespace

// ---------------------------------------------------------------------------
// Main directory

int OvkZTiffExif::IsReducedResolution(int d) const
{
    using namespace ovkz_tiff_exif_access;
    const int value = IntegerOr(m_main, d, kTagNewSubfileType, kOvkTiffExifMissing);
    // TIFF keeps the reduced-resolution mark in bit 0 and other marks above it: 3 gives 1 and 2
    // gives 0. A missing tag gives -1, so the result is not a plain truth value.
    return value == kOvkTiffExifMissing ? -1 : (value & 1);
}

int OvkZTiffExif::GetImageWidth(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_main, d, kTagImageWidth, kOvkTiffExifMissing);
}
int OvkZTiffExif::GetImageLength(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_main, d, kTagImageLength, kOvkTiffExifMissing);
}
int OvkZTiffExif::GetBitsPerSample(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_main, d, kTagBitsPerSample, kOvkTiffExifMissing);
}
int OvkZTiffExif::GetCompression(int d) const
{
    // Tags that hold a code report a missing value as -1, while sizes and counts in this directory
    // use kOvkTiffExifMissing; a caller has to test for the right one.
    return ovkz_tiff_exif_access::IntegerOr(m_main, d, kTagCompression, -1);
}
int OvkZTiffExif::GetPhotometricInterpretation(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_main, d, kTagPhotometric, -1);
}

OvkZResult OvkZTiffExif::GetMake(OvkZString* out, int d) const
{
    return ovkz_tiff_exif_access::AsciiInto(m_main, d, kTagMake, out);
}
OvkZResult OvkZTiffExif::GetModel(OvkZString* out, int d) const
{
    return ovkz_tiff_exif_access::AsciiInto(m_main, d, kTagModel, out);
}

OvkZResult OvkZTiffExif::GetStripOffsets(OvkZTypedBuffer<uint32_t>* out, int d) const
{
    return ovkz_tiff_exif_access::LongsOf(m_main, d, kTagStripOffsets, out);
}

OvkZResult OvkZTiffExif::GetRotation(int* angle, uint8_t* mirror, int d) const
{
    // A missing orientation arrives as -1, which OrientationToRotation refuses, so angle and
    // mirror then keep their old values.
    return OrientationToRotation(GetOrientation(d), angle, mirror);
}

int OvkZTiffExif::GetOrientation(int d) const
{
    // The value comes back as stored, even outside 1 to 8; CheckOrientation is there to sort that
    // out.
    return ovkz_tiff_exif_access::IntegerOr(m_main, d, kTagOrientation, -1);
}

OvkZResult OvkZTiffExif::SetOrientation(int value, int d)
{
    int index = 0;
    // Only an existing tag is changed. Without one nothing is added and the result is 1; the null
    // argument is there because just the index is wanted.
    if (m_main.FindTag(nullptr, d, kTagOrientation, &index) != kOvkOk)
        return 1;
    OvkZTiffExifTag tag;
    // The value is not compared with 1 to 8 here, so that is up to the caller.
    if (tag.SetShort(kTagOrientation, static_cast<uint16_t>(value)) != kOvkOk)
        return kOvkFailed;
    // The index found above still fits, since nothing has changed the directory in between.
    return m_main.SetTagAt(tag, d, index);
}

int OvkZTiffExif::GetSamplesPerPixel(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_main, d, kTagSamplesPerPixel, kOvkTiffExifMissing);
}
int OvkZTiffExif::GetRowsPerStrip(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_main, d, kTagRowsPerStrip, kOvkTiffExifMissing);
}

OvkZResult OvkZTiffExif::GetStripByteCounts(OvkZTypedBuffer<uint32_t>* out, int d) const
{
    return ovkz_tiff_exif_access::LongsOf(m_main, d, kTagStripByteCounts, out);
}

OvkZResult OvkZTiffExif::GetMinSampleValue(OvkZTypedBuffer<uint16_t>* out, int d) const
{
    // Sample limits are accepted as SHORT only; another type reads as a missing tag.
    return ovkz_tiff_exif_access::ShortsOf(m_main, d, kTagMinSampleValue, out);
}

OvkZResult OvkZTiffExif::GetMaxSampleValue(OvkZTypedBuffer<uint16_t>* out, int d) const
{
    return ovkz_tiff_exif_access::ShortsOf(m_main, d, kTagMaxSampleValue, out);
}

double OvkZTiffExif::GetXResolution(int d) const
{
    using namespace ovkz_tiff_exif_access;
    return RealOr(m_main, d, kTagXResolution);
}
double OvkZTiffExif::GetYResolution(int d) const
{
    using namespace ovkz_tiff_exif_access;
    return RealOr(m_main, d, kTagYResolution);
}
int OvkZTiffExif::GetResolutionUnit(int d) const
{
    using namespace ovkz_tiff_exif_access;
    // TIFF assumes inches (2) when this tag is absent. That default is not applied here: the
    // caller sees -1 and decides.
    return IntegerOr(m_main, d, kTagResolutionUnit, -1);
}

OvkZString OvkZTiffExif::GetSoftware(int d) const
{
    using namespace ovkz_tiff_exif_access;
    return AsciiOf(m_main, d, kTagSoftware);
}

OvkZResult OvkZTiffExif::SetSoftware(const char* text, int d)
{
    using namespace ovkz_tiff_exif_access;
    OvkZTiffExifTag tag;
    // A null text fails at this point, before the directory is touched.
    if (MakeAscii(&tag, kTagSoftware, text) != kOvkOk)
        return kOvkFailed;
    return m_main.SetTag(tag, d);
}

OvkZString OvkZTiffExif::GetDateTime(int d) const
{
    using namespace ovkz_tiff_exif_access;
    return AsciiOf(m_main, d, kTagDateTime);
}

OvkZResult OvkZTiffExif::SetDateTime(const char* text, int d)
{
    using namespace ovkz_tiff_exif_access;
    OvkZTiffExifTag tag;
    // Here a null text means the current time, unlike in SetSoftware, SetMake and SetModel, where
    // it is a failure.
    const OvkZResult made = text ? MakeAscii(&tag, kTagDateTime, text) : tag.SetDateTimeNow(kTagDateTime);
    if (made != kOvkOk)
        return kOvkFailed;
    return m_main.SetTag(tag, d);
}

int OvkZTiffExif::GetJpegInterchangeFormat(int d) const
{
    // This is the offset as stored, which TIFF counts from its own header. In a JPEG file the
    // header's position has to be added to reach the data.
    return ovkz_tiff_exif_access::IntegerOr(m_main, d, kTagJpegInterchangeFormat, kOvkTiffExifMissing);
}

int OvkZTiffExif::GetJpegInterchangeFormatLength(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_main, d, kTagJpegInterchangeFormatLength, kOvkTiffExifMissing);
}

OvkZResult OvkZTiffExif::GetReferenceBlackWhite(OvkZTypedBuffer<uint32_t>* out, int d) const
{
    return ovkz_tiff_exif_access::LongsOf(m_main, d, kTagReferenceBlackWhite, out);
}

int OvkZTiffExif::GetExifIfdPointer(int d) const
{
    // Gives the offset stored in the main directory's tag; the overload with a header position
    // returns the parsed Exif directory itself.
    return ovkz_tiff_exif_access::IntegerOr(m_main, d, kTagExifIfdPointer, kOvkTiffExifMissing);
}

OvkZResult OvkZTiffExif::SetMake(const char* text, int d)
{
    OvkZTiffExifTag tag;
    // The tag is built completely before SetTag runs, so a failure here leaves the stored text in
    // place.
    if (ovkz_tiff_exif_access::MakeAscii(&tag, kTagMake, text) != kOvkOk)
        return kOvkFailed;
    return m_main.SetTag(tag, d);
}

OvkZResult OvkZTiffExif::SetModel(const char* text, int d)
{
    OvkZTiffExifTag tag;
    if (ovkz_tiff_exif_access::MakeAscii(&tag, kTagModel, text) != kOvkOk)
        return kOvkFailed;
    return m_main.SetTag(tag, d);
}

// ---------------------------------------------------------------------------
// Exif directory 0

double OvkZTiffExif::GetExposureTime() const
{
    using namespace ovkz_tiff_exif_access;
    return RealOr(m_exif, 0, kTagExposureTime);
}
double OvkZTiffExif::GetFNumber() const
{
    using namespace ovkz_tiff_exif_access;
    return RealOr(m_exif, 0, kTagFNumber);
}
int OvkZTiffExif::GetExposureProgram() const
{
    using namespace ovkz_tiff_exif_access;
    // -1 marks a missing tag and keeps it apart from a stored 0.
    return IntegerOr(m_exif, 0, kTagExposureProgram, -1);
}
int OvkZTiffExif::GetPixelXDimension() const
{
    using namespace ovkz_tiff_exif_access;
    return IntegerOr(m_exif, 0, kTagPixelXDimension, kOvkTiffExifMissing);
}
int OvkZTiffExif::GetPixelYDimension() const
{
    using namespace ovkz_tiff_exif_access;
    return IntegerOr(m_exif, 0, kTagPixelYDimension, kOvkTiffExifMissing);
}
int OvkZTiffExif::GetIsoSpeed() const
{
    using namespace ovkz_tiff_exif_access;
    return IntegerOr(m_exif, 0, kTagIsoSpeed, kOvkTiffExifMissing);
}
OvkZString OvkZTiffExif::GetExifVersion() const
{
    using namespace ovkz_tiff_exif_access;
    // Exif stores the version as four UNDEFINED characters without a terminating zero, so the
    // ASCII helpers would not accept it.
    return UndefinedText(m_exif, 0, kTagExifVersion);
}
OvkZString OvkZTiffExif::GetDateTimeOriginal() const
{
    using namespace ovkz_tiff_exif_access;
    return AsciiOf(m_exif, 0, kTagDateTimeOriginal);
}
double OvkZTiffExif::GetShutterSpeedValue() const
{
    using namespace ovkz_tiff_exif_access;
    // This is the APEX value, a base-2 logarithm, and not a time in seconds;
    // GetEffectiveExposureTime does the conversion.
    return RealOr(m_exif, 0, kTagShutterSpeedValue);
}
double OvkZTiffExif::GetApertureValue() const
{
    using namespace ovkz_tiff_exif_access;
    // Also an APEX value, not an f-number; see GetEffectiveFNumber.
    return RealOr(m_exif, 0, kTagApertureValue);
}
double OvkZTiffExif::GetExposureBiasValue() const
{
    using namespace ovkz_tiff_exif_access;
    return RealOr(m_exif, 0, kTagExposureBiasValue);
}
double OvkZTiffExif::GetSubjectDistance() const
{
    using namespace ovkz_tiff_exif_access;
    return RealOr(m_exif, 0, kTagSubjectDistance);
}
int OvkZTiffExif::GetMeteringMode() const
{
    using namespace ovkz_tiff_exif_access;
    return IntegerOr(m_exif, 0, kTagMeteringMode, -1);
}

int OvkZTiffExif::GetFlash(int* mode, int* function, int* redEye) const
{
    using namespace ovkz_tiff_exif_access;
    int value = 0;
    if (m_exif.GetTagInteger(&value, 0, kTagFlash) != kOvkOk)
        return -1;
    // Exif packs several fields into this number. For 89 (binary 1011001) the mode is 3, the
    // function bit 0 and the red-eye bit 1, and the method returns 1.
    if (mode)
        *mode = (value >> 3) & 3;
    if (function)
        *function = (value >> 5) & 1;
    if (redEye)
        *redEye = (value >> 6) & 1;
    // The low three bits tell whether the flash fired and what was seen of its return light. They
    // lie in 0 to 7, so -1 is free to mean a missing tag.
    return value & 7;
}

int OvkZTiffExif::GetColorSpace() const
{
    using namespace ovkz_tiff_exif_access;
    // 0xFFFF is Exif's code for an uncalibrated colour space, so a missing tag and an uncalibrated
    // image read alike.
    return IntegerOr(m_exif, 0, kTagColorSpace, 0xFFFF);
}
double OvkZTiffExif::GetFocalLength() const
{
    using namespace ovkz_tiff_exif_access;
    return RealOr(m_exif, 0, kTagFocalLength);
}
OvkZString OvkZTiffExif::GetSubSecTimeOriginal() const
{
    using namespace ovkz_tiff_exif_access;
    return AsciiOf(m_exif, 0, kTagSubSecTimeOriginal);
}

OvkZResult OvkZTiffExif::GetCfaPattern(int* columns, int* rows, OvkZTypedBuffer<uint8_t>* out) const
{
    using namespace ovkz_tiff_exif_access;
    const OvkZTiffExifTag* tag = FindTyped(m_exif, 0, kTagCfaPattern, kTypeUndefined);
    if (!tag || !out)
        return kOvkFailed;
    const uint8_t* bytes = tag->GetValueData();
    const int size = tag->GetValueDataSize();
    // The value opens with two 16-bit numbers, columns and rows, and both must be there before
    // they are read.
    if (size < 4)
        return kOvkFailed;
    // Although the tag is UNDEFINED, its two numbers are read in the byte order of the file.
    int c = GetU16(bytes, m_byteOrder);
    int r = GetU16(bytes + 2, m_byteOrder);
    const uint8_t* pattern = bytes + 4;
    // The product is formed in 64 bits because 65535 times 65535 does not fit an int. Bytes beyond
    // the pattern are allowed; too few lead to the check below.
    if (static_cast<int64_t>(size) < static_cast<int64_t>(c) * r + 4) {
        // Cameras that write the two numbers big-endian into a little-endian
        // file: 2 and 2 read as 512 and 512.
        if (m_byteOrder != 0 || c != 512 || r != 512 || size != 8)
            return kOvkFailed;
        // The value is exactly 8 bytes here: 4 for the two numbers and 4 for a 2 by 2 pattern, so
        // the corrected numbers match the data.
        c = 2;
        r = 2;
    }
    // The product now fits an int, as it is at most size - 4.
    const int n = c * r;
    if (n > 0) {
        uint8_t* data = out->SetSize(n, out->IsOwned());
        if (!data)
            return kOvkFailed;
        memcpy(data, pattern, static_cast<size_t>(n));
    } else {
        // Zero columns or rows is a valid, empty pattern: out is emptied and the call still
        // succeeds.
        out->Free();
    }
    // Written after the correction above, so the caller gets 2 and 2 rather than 512 and 512, and
    // nothing at all on failure.
    if (columns)
        *columns = c;
    if (rows)
        *rows = r;
    return kOvkOk;
}

int OvkZTiffExif::GetCfaPatternKind() const
{
    int columns = 0, rows = 0;
    OvkZTypedBuffer<uint8_t> pattern;
    // Insisting on 2 by 2 also guarantees the four bytes that memcmp reads below.
    if (GetCfaPattern(&columns, &rows, &pattern) != kOvkOk || columns != 2 || rows != 2)
        return -1;
    // The row number is the result, so the order of the rows is part of what callers rely on: a
    // pattern of 1, 0, 2, 1 gives 1.
    static const uint8_t kKinds[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    for (int k = 0; k < 4; ++k)
        if (memcmp(pattern.GetData(), kKinds[k], 4) == 0)
            return k;
    return -1;
}

int OvkZTiffExif::GetExposureMode() const
{
    using namespace ovkz_tiff_exif_access;
    const OvkZTiffExifTag* tag = FindTyped(m_exif, 0, kTagExposureMode, kTypeShort);
    int value = 0;
    if (!tag || tag->GetInteger(&value) != kOvkOk)
        return -1;
    // Stored values 0 to 2 pass through and others become 3, so 7 gives 3. A missing tag or
    // another type has already returned -1.
    return value >= 0 && value <= 2 ? value : 3;
}

double OvkZTiffExif::GetEffectiveExposureTime() const
{
    const double time = GetExposureTime();
    // The limits drop implausible entries: a stored time of 0 is ignored and the shutter speed
    // value gets its turn.
    if (time != kOvkTiffExifMissingReal && time >= 0.00001 && time <= 10000)
        return time;
    const double shutter = GetShutterSpeedValue();
    if (shutter != kOvkTiffExifMissingReal) {
        // The APEX shutter value is the negative base-2 logarithm of the time: 5 gives 1/32 s, or
        // 0.03125.
        const double derived = pow(2.0, -shutter);
        // The derived time must meet the same limits: a shutter value of 20 gives about 0.00000095
        // and is refused.
        if (derived >= 0.00001 && derived <= 10000)
            return derived;
    }
    return kOvkTiffExifMissingReal;
}

double OvkZTiffExif::GetEffectiveFNumber() const
{
    const double f = GetFNumber();
    // A stored f-number wins if it is plausible; a 0, for one, falls through to the aperture
    // value.
    if (f != kOvkTiffExifMissingReal && f >= 0.1 && f <= 100)
        return f;
    const double aperture = GetApertureValue();
    if (aperture != kOvkTiffExifMissingReal) {
        // The APEX aperture value is twice the base-2 logarithm of the f-number: 4 gives f/4, and
        // 5 gives about f/5.66.
        const double derived = pow(2.0, aperture / 2.0);
        // An aperture value of 14 would give f/128, which is over the limit and counts as missing.
        if (derived >= 0.1 && derived <= 100)
            return derived;
    }
    return kOvkTiffExifMissingReal;
}

OvkZString OvkZTiffExif::GetInteropIndex() const
{
    using namespace ovkz_tiff_exif_access;
    return AsciiOf(m_interop, 0, kTagInteropIndex);
}
OvkZString OvkZTiffExif::GetInteropVersion() const
{
    using namespace ovkz_tiff_exif_access;
    return UndefinedText(m_interop, 0, kTagInteropVersion);
}
int OvkZTiffExif::GetRelatedImageWidth() const
{
    using namespace ovkz_tiff_exif_access;
    // Missing is -1 here, unlike the widths of the main and sub-directories, which use
    // kOvkTiffExifMissing.
    return IntegerOr(m_interop, 0, kTagRelatedImageWidth, -1);
}
int OvkZTiffExif::GetRelatedImageLength() const
{
    using namespace ovkz_tiff_exif_access;
    return IntegerOr(m_interop, 0, kTagRelatedImageLength, -1);
}

// ---------------------------------------------------------------------------
// Sub-directories

int OvkZTiffExif::GetSubIfdImageWidth(int d) const
{
    // The sub-directories use the same tag numbers as the main one; only the family differs, and d
    // picks the directory in it.
    return ovkz_tiff_exif_access::IntegerOr(m_sub, d, kTagImageWidth, kOvkTiffExifMissing);
}
int OvkZTiffExif::GetSubIfdImageLength(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_sub, d, kTagImageLength, kOvkTiffExifMissing);
}
int OvkZTiffExif::GetSubIfdBitsPerSample(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_sub, d, kTagBitsPerSample, kOvkTiffExifMissing);
}
int OvkZTiffExif::GetSubIfdCompression(int d) const
{
    // As in the main directory, a missing compression is -1 and not kOvkTiffExifMissing.
    return ovkz_tiff_exif_access::IntegerOr(m_sub, d, kTagCompression, -1);
}

OvkZResult OvkZTiffExif::GetSubIfdStripOffsets(OvkZTypedBuffer<uint32_t>* out, int d) const
{
    return ovkz_tiff_exif_access::LongsOf(m_sub, d, kTagStripOffsets, out);
}

int OvkZTiffExif::GetSubIfdSamplesPerPixel(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_sub, d, kTagSamplesPerPixel, kOvkTiffExifMissing);
}
int OvkZTiffExif::GetSubIfdRowsPerStrip(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_sub, d, kTagRowsPerStrip, kOvkTiffExifMissing);
}

OvkZResult OvkZTiffExif::GetSubIfdStripByteCounts(OvkZTypedBuffer<uint32_t>* out, int d) const
{
    return ovkz_tiff_exif_access::LongsOf(m_sub, d, kTagStripByteCounts, out);
}

int OvkZTiffExif::GetSubIfdOrientation(int d) const
{
    // The stored value is not checked against 1 to 8, just as in GetOrientation.
    return ovkz_tiff_exif_access::IntegerOr(m_sub, d, kTagOrientation, -1);
}

int OvkZTiffExif::GetSubIfdJpegInterchangeFormat(int d) const
{
    return ovkz_tiff_exif_access::IntegerOr(m_sub, d, kTagJpegInterchangeFormat, kOvkTiffExifMissing);
}

// ---------------------------------------------------------------------------
// GPS directory 0

OvkZResult OvkZTiffExif::GetGpsVersionId(uint8_t out[4]) const
{
    using namespace ovkz_tiff_exif_access;
    const OvkZTiffExifTag* tag = FindTyped(m_gps, 0, kTagGpsVersionId, kTypeByte);
    // The caller's array must have room for four bytes; it is not written when the tag is missing,
    // of another type or too short.
    if (!tag || !out || tag->GetValueDataSize() < 4)
        return kOvkFailed;
    memcpy(out, tag->GetValueData(), 4);
    return kOvkOk;
}

OvkZString OvkZTiffExif::GetGpsVersionText() const
{
    OvkZString text;
    uint8_t v[4];
    // An empty text stands for a missing version.
    if (GetGpsVersionId(v) != kOvkOk)
        return text;
    char buffer[8];
    snprintf(buffer, sizeof buffer, "%c.%c.%c.%c", static_cast<char>(v[0] + 48), static_cast<char>(v[1] + 48),
             static_cast<char>(v[2] + 48), static_cast<char>(v[3] + 48));
    text = buffer;
    return text;
}

OvkZResult OvkZTiffExif::GetGpsLatitudeRef(OvkZString* out) const
{
    using namespace ovkz_tiff_exif_access;
    return AsciiInto(m_gps, 0, kTagGpsLatitudeRef, out);
}

int OvkZTiffExif::GetGpsLatitudeHemisphere() const
{
    using namespace ovkz_tiff_exif_access;
    // Gives 0 for north, 1 for south and -1 when it is unknown. Hemisphere checks null and the
    // type itself, so the plain Find is enough.
    return Hemisphere(Find(m_gps, 0, kTagGpsLatitudeRef), 'N', 'S');
}

OvkZResult OvkZTiffExif::GetGpsLatitude(OvkZTypedBuffer<OvkZTiffExifRational>* out) const
{
    using namespace ovkz_tiff_exif_access;
    return Rationals3(Find(m_gps, 0, kTagGpsLatitude), out);
}

OvkZResult OvkZTiffExif::GetGpsLatitudeDms(double* degrees, double* minutes, double* seconds) const
{
    using namespace ovkz_tiff_exif_access;
    // The parts carry no sign. With 48, 30 and 36 the latitude is 48 + 30/60 + 36/3600 = 48.51
    // degrees, to be negated when GetGpsLatitudeHemisphere gives 1.
    return Dms(Find(m_gps, 0, kTagGpsLatitude), degrees, minutes, seconds);
}

OvkZResult OvkZTiffExif::GetGpsLongitudeRef(OvkZString* out) const
{
    using namespace ovkz_tiff_exif_access;
    return AsciiInto(m_gps, 0, kTagGpsLongitudeRef, out);
}

int OvkZTiffExif::GetGpsLongitudeHemisphere() const
{
    using namespace ovkz_tiff_exif_access;
    // 0 is east and 1 is west; a west longitude is negative in signed degrees.
    return Hemisphere(Find(m_gps, 0, kTagGpsLongitudeRef), 'E', 'W');
}

OvkZResult OvkZTiffExif::GetGpsLongitude(OvkZTypedBuffer<OvkZTiffExifRational>* out) const
{
    using namespace ovkz_tiff_exif_access;
    return Rationals3(Find(m_gps, 0, kTagGpsLongitude), out);
}

OvkZResult OvkZTiffExif::GetGpsLongitudeDms(double* degrees, double* minutes, double* seconds) const
{
    using namespace ovkz_tiff_exif_access;
    return Dms(Find(m_gps, 0, kTagGpsLongitude), degrees, minutes, seconds);
}

int OvkZTiffExif::IsGpsAboveSeaLevel() const
{
    using namespace ovkz_tiff_exif_access;
    const OvkZTiffExifTag* tag = FindTyped(m_gps, 0, kTagGpsAltitudeRef, kTypeByte);
    // 0 is the answer for above sea level. Another reference byte and a missing tag both give -1,
    // so compare the result with 0 instead of using it as a truth value.
    return tag && tag->GetValueDataSize() >= 1 && tag->GetValueData()[0] == 0 ? 0 : -1;
}

double OvkZTiffExif::GetGpsAltitude() const
{
    using namespace ovkz_tiff_exif_access;
    const OvkZTiffExifTag* tag = FindTyped(m_gps, 0, kTagGpsAltitude, kTypeRational);
    if (!tag || tag->GetValueDataSize() < 8)
        return kOvkTiffExifMissingReal;
    OvkZTiffExifRational r;
    memcpy(&r, tag->GetValueData(), 8);
    // 12345 over 100 gives 123.45. The stored fraction has no sign, as Exif keeps below sea level
    // in the reference tag, and a zero denominator gives 0.0 rather than the missing value.
    return r.denominator ? static_cast<double>(r.numerator) / static_cast<double>(r.denominator) : 0.0;
}

int OvkZTiffExif::GetColorSpaceKind() const
{
    // The interoperability index is asked first and settles the matter by itself; other index
    // texts fall through to the ColorSpace tag.
    if (m_streamKind == 0 && GetInteropIndex() == "R98")
        return 1;
    // A missing ColorSpace reads as 0xFFFF and so ends as -1, like an uncalibrated one.
    return GetColorSpace() == 1 ? 1 : -1;
}

// ---------------------------------------------------------------------------
// Orientation

int OvkZTiffExif::ComposeOrientation(int first, int second)
{
    using namespace ovkz_tiff_exif_access;
    // Both values index an 8 by 8 table after subtracting 1, so this check keeps the access in
    // range. It also turns a missing orientation (-1) into -1.
    if (!IsValidOrientation(first) || !IsValidOrientation(second))
        return -1;
    // Two turns of 90 degrees, 6 and 6, give 3, which is 180. The order matters once a mirror is
    // involved: 2 then 6 gives 7, but 6 then 2 gives 5.
    return kCompose[first - 1][second - 1];
}

OvkZResult OvkZTiffExif::OrientationToRotation(int orientation, int* angle, uint8_t* mirror)
{
    using namespace ovkz_tiff_exif_access;
    if (!IsValidOrientation(orientation))
        return kOvkFailed;
    // Orientation 5 uses row 4 and gives -90 with the mirror flag set. Either output may be null.
    if (angle)
        *angle = kRotations[orientation - 1].angle;
    if (mirror)
        *mirror = kRotations[orientation - 1].mirror;
    return kOvkOk;
}

int OvkZTiffExif::RotationToOrientation(int angle, uint8_t mirror)
{
    // Angles are matched as they are and not reduced to one turn: 360 and -180 give -1.
    switch (angle) {
    case 0:
        return mirror ? 2 : 1;
    case 90:
        return mirror ? 7 : 6;
    case 180:
        return mirror ? 4 : 3;
    // 270 and -90 are the same turn; OrientationToRotation reports it as -90.
    case 270:
    case -90:
        return mirror ? 5 : 8;
    default:
        return -1;
    }
}

int OvkZTiffExif::IsValidOrientation(int value)
{
    return value >= 1 && value <= 8 ? 1 : 0;
}

int OvkZTiffExif::CheckOrientation(int value, uint8_t fallBack)
{
    if (IsValidOrientation(value))
        return value;
    // With fallBack set an invalid value becomes 1, the upright orientation; otherwise the caller
    // gets -1. A stored 0 thus gives 1 or -1.
    return fallBack ? 1 : -1;
}
