// Display texts of Exif values: compact numbers for aperture, exposure time,
// bias, distance, focal length, ISO speed and GPS position, and Japanese
// terms for the enumerated values.
//
// The Japanese texts are Shift-JIS (code page 932) bytes, written here as
// escapes with their meaning beside them. A hexadecimal escape takes every
// hexadecimal digit that follows it, so an escape that a letter A to F or a
// digit follows ends its literal and the text goes on in the next one.
#include "OvkZTiffExif.h"

#include <ctype.h>
#include <math.h>
#include <string.h>

namespace {
namespace ovkz_tiff_exif_text {

// Full-width signs and the units of the GPS texts.
const char kPlusMinus[] = "\x81\x7d";        // plus-minus sign
const char kFullPlus[] = "\x81\x7b";         // full-width plus
const char kFullMinus[] = "\x81\x7c";        // full-width minus
// Stands for a value that is present but has no row in its table; a missing value gives an empty
// text instead.
const char kUnknown[] = "\x95\x73\x96\xbe";  // "unknown"

// Pairs a stored value with its text. Lookup compares the values one by one, so rows need neither
// order nor gapless numbers.
struct ValueText {
    int value;
    const char* text;
};

// ExposureProgram 1..8.
const ValueText kPrograms[] = {
    {1, "\x83\x7d\x83\x6a\x83\x85\x83\x41\x83\x8b"},                                  // manual
    {2, "\x83\x6d\x81\x5b\x83\x7d\x83\x8b\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80"},  // normal program
    {3, "\x8d\x69\x82\xe8\x97\x44\x90\xe6"},                                          // aperture priority
    {4, "\x83\x56\x83\x83\x83\x62\x83\x5e\x81\x5b\x91\xac\x93\x78\x97\x44\x90\xe6"},  // shutter priority
    // creative program (depth of field first)
    {5, "\x94\xed\x8e\xca\x8a\x45\x90\x5b\x93\x78\x97\x44\x90\xe6\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80"},
    // action program (fast shutter first)
    {6, "\x8d\x82\x91\xac\x83\x56\x83\x83\x83\x62\x83\x5e\x81\x5b\x97\x44\x90\xe6\x83\x76\x83\x8d\x83\x4f\x83\x89"
        "\x83\x80"},
    {7, "\x83\x7c\x81\x5b\x83\x67\x83\x8c\x83\x43\x83\x67\x83\x82\x81\x5b\x83\x68"},  // portrait mode
    {8, "\x95\x97\x8c\x69\x8e\xca\x90\x5e\x83\x82\x81\x5b\x83\x68"},                  // landscape mode
};

// MeteringMode 1..6 and 255.
const ValueText kMetering[] = {
    {1, "\x95\xbd\x8b\xcf\x91\xaa\x8c\xf5"},                                          // average
    {2, "\x92\x86\x89\x9b\x8f\x64\x93\x5f\x95\xbd\x8b\xcf\x91\xaa\x8c\xf5"},          // centre-weighted average
    {3, "\x83\x58\x83\x7c\x83\x62\x83\x67\x91\xaa\x8c\xf5"},                          // spot
    {4, "\x83\x7d\x83\x8b\x83\x60\x83\x58\x83\x7c\x83\x62\x83\x67\x91\xaa\x8c\xf5"},  // multi-spot
    {5, "\x83\x70\x83\x5e\x81\x5b\x83\x93\x91\xaa\x8c\xf5"},                          // pattern
    {6, "\x95\x94\x95\xaa\x91\xaa\x8c\xf5"},                                          // partial
    {255, "\x93\xc1\x8e\xea\x91\xaa\x8c\xf5"},                                        // other
};

// Fired and return bits (0..2) of Flash.
const ValueText kFlash[] = {
    {0, "\x94\xf1\x94\xad\x8c\xf5"},                                            // not fired
    {1, "\x94\xad\x8c\xf5"},                                                    // fired
    {5, "\x94\xad\x8c\xf5(\x83\x8a\x83\x5e\x81\x5b\x83\x93\x82\xc8\x82\xb5)"},  // fired, no return light
    {7, "\x94\xad\x8c\xf5(\x83\x8a\x83\x5e\x81\x5b\x83\x93\x82\xa0\x82\xe8)"},  // fired, return light
};

// The same padded for columns.
const ValueText kFlashShort[] = {
    {0, "\x94\xf1\x94\xad\x8c\xf5"},  // not fired
    {1, "\x94\xad\x8c\xf5  "},        // fired
    {5, "\x94\xad\x8c\xf5NG"},        // fired, no return light
    {7, "\x94\xad\x8c\xf5OK"},        // fired, return light
    {-1, "      "},
};

// Short program names.
const ValueText kProgramsShort[] = {
    {1, "Manual    "}, {2, "P  "}, {3, "Av "}, {4, "Tv "}, {5, "Cre"}, {6, "Act"}, {7, "Por"}, {8, "Lan"},
};

// Taking the array by reference lets the compiler deduce its size, so these tables need no closing
// row. The first matching row wins, and otherwise is returned when none matches.
template <size_t N> const char* Lookup(const ValueText (&table)[N], int value, const char* otherwise)
{
    for (const ValueText& row : table)
        if (row.value == value)
            return row.text;
    return otherwise;
}

// The format must hold exactly one conversion, and one for a double, since that is the only
// argument passed.
OvkZString Formatted(const char* format, double value)
{
    OvkZString text;
    text.Format(format, value);
    return text;
}

// Both texts must have at least length characters; the caller sees to that. The casts matter
// because tolower is undefined for negative values, which Shift-JIS bytes are where char is
// signed.
bool StartsWithNoCase(const char* text, const char* prefix, int length)
{
    for (int i = 0; i < length; ++i)
        if (tolower(static_cast<unsigned char>(text[i])) != tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// "%s %02.0lf deg %02.0lf min %05.2lf sec" with the hemisphere's word.
OvkZString GpsText(int hemisphere, OvkZResult dms, double degrees, double minutes, double seconds, const char* first,
                   const char* second)
{
    OvkZString text;
    // Hemisphere 0 takes the first word and 1 the second. Any other value, or a failed reading of
    // the position, gives an empty text.
    if ((hemisphere != 0 && hemisphere != 1) || dms != kOvkOk)
        return text;
    // Zero padding keeps the fields equally wide: 35, 5 and 9.5 print as 35, 05 and 09.50. A
    // percent sign is no hexadecimal digit, so the escapes before it end where they should.
    text.Format("%s %02.0lf\x81\x8b%02.0lf\x81\x8c%05.2lf\x81\x8d", hemisphere == 0 ? first : second, degrees, minutes,
                seconds);
    return text;
}

}  // namespace ovkz_tiff_exif_text
}  // namespace

// ---------------------------------------------------------------------------
// Number forms

OvkZString OvkZTiffExif::FormatFNumber(double f)
{
    using namespace ovkz_tiff_exif_text;
    // Each form fills four places after the F, padded on the right: 0.95 gives "F0.95", 2.8 gives
    // "F2.8 " and 11 gives "F11  ". The choice is made before rounding, so 9.96 prints as "F10.0",
    // still the same width.
    if (f < 1.0)
        return Formatted("F%-4.2f", f);
    if (f < 10.0)
        return Formatted("F%-4.1f", f);
    return Formatted("F%-4.0f", f);
}

OvkZString OvkZTiffExif::FormatExposureTime(double seconds)
{
    using namespace ovkz_tiff_exif_text;
    // All four forms come to seven characters for usual times: 0.008 gives "1/125  ", 0.4 gives
    // "1/2.5  ", 2 gives "2.0 sec" and 15 gives "15  sec". The limit 0.334 lies just above a
    // third, so 1/3 still prints as a whole fraction. The time must be positive, as it is divided
    // by here.
    if (seconds < 0.334)
        return Formatted("1/%-5.0f", 1.0 / seconds);
    if (seconds < 0.999)
        return Formatted("1/%-3.1f  ", 1.0 / seconds);
    if (seconds < 9.99)
        return Formatted("%-3.1f sec", seconds);
    return Formatted("%-3.0f sec", seconds);
}

OvkZString OvkZTiffExif::FormatExposureBias(double ev)
{
    using namespace ovkz_tiff_exif_text;
    OvkZString text;
    // Only an exact zero gets the plus-minus sign; 0.04 prints as a full-width plus and 0.0EV. The
    // sign takes two bytes, so the text is seven bytes long below 10 EV.
    if (ev == 0.0) {
        text = kPlusMinus;
        text += "0.0EV";
    } else if (ev > 0.0) {
        text = kFullPlus;
        text += Formatted("%3.1fEV", ev);
    } else {
        text = kFullMinus;
        // Printing the magnitude keeps an ASCII minus from appearing after the full-width one:
        // -0.3 becomes the sign and "0.3EV".
        text += Formatted("%3.1fEV", -ev);
    }
    return text;
}

// ---------------------------------------------------------------------------
// Value texts

OvkZString OvkZTiffExif::GetExposureTimeText(int) const
{
    const double t = GetExposureTime();
    // Testing for a positive time rules out missing values and a division by zero in
    // FormatExposureTime.
    return t > 0 ? FormatExposureTime(t) : OvkZString();
}

OvkZString OvkZTiffExif::GetFNumberText(int) const
{
    const double f = GetFNumber();
    return f > 0 ? FormatFNumber(f) : OvkZString();
}

OvkZString OvkZTiffExif::GetExposureProgramText() const
{
    using namespace ovkz_tiff_exif_text;
    const int program = GetExposureProgram();
    // -1 means no value and gives an empty text. Any other number outside 1..8, including 0, gives
    // the word for unknown.
    return program == -1 ? OvkZString() : OvkZString(Lookup(kPrograms, program, kUnknown));
}

OvkZString OvkZTiffExif::GetIsoSpeedText() const
{
    const int iso = GetIsoSpeed();
    // The cast is needed because the format expects a double; 100 gives "ISO100 ".
    return iso > 0 ? ovkz_tiff_exif_text::Formatted("ISO%-4.0f", static_cast<double>(iso)) : OvkZString();
}

OvkZString OvkZTiffExif::GetShutterSpeedText(int) const
{
    const double v = GetShutterSpeedValue();
    // The value is the negative base-2 logarithm of the time: 7 gives 1/128 second and the text
    // "1/128  ". Zero (one second) and negative values are valid, so the test is for the missing
    // marker, not for a positive number.
    return v != kOvkTiffExifMissingReal ? FormatExposureTime(pow(2.0, -v)) : OvkZString();
}

OvkZString OvkZTiffExif::GetApertureText(int) const
{
    const double v = GetApertureValue();
    // The value is twice the base-2 logarithm of the f-number: 5 gives 2^2.5, about 5.66, and the
    // text "F5.7 ".
    return v != kOvkTiffExifMissingReal ? FormatFNumber(pow(2.0, v / 2.0)) : OvkZString();
}

OvkZString OvkZTiffExif::GetExposureBiasText(int) const
{
    const double ev = GetExposureBiasValue();
    // Zero and negative biases are real values, so only the missing marker gives an empty text.
    return ev != kOvkTiffExifMissingReal ? FormatExposureBias(ev) : OvkZString();
}

OvkZString OvkZTiffExif::GetSubjectDistanceText() const
{
    const double d = GetSubjectDistance();
    if (d == kOvkTiffExifMissingReal)
        return OvkZString();
    // Two decimals below ten metres and one from there on: 2.5 gives "2.50m" and 12.34 gives
    // "12.3m".
    return ovkz_tiff_exif_text::Formatted(d < 10 ? "%4.2fm" : "%4.1fm", d);
}

OvkZString OvkZTiffExif::GetMeteringModeText() const
{
    using namespace ovkz_tiff_exif_text;
    const int mode = GetMeteringMode();
    return mode == -1 ? OvkZString() : OvkZString(Lookup(kMetering, mode, kUnknown));
}

OvkZString OvkZTiffExif::GetFlashText() const
{
    using namespace ovkz_tiff_exif_text;
    const int bits = GetFlash(nullptr, nullptr, nullptr);
    // The result is matched as a whole against 0, 1, 5 and 7, so any other combination of bits
    // reads as unknown.
    return bits == -1 ? OvkZString() : OvkZString(Lookup(kFlash, bits, kUnknown));
}

OvkZString OvkZTiffExif::GetFocalLengthText() const
{
    using namespace ovkz_tiff_exif_text;
    const double f = GetFocalLength();
    // Written as a negation so that a NaN is turned away together with zero and negative lengths.
    if (!(f > 0))
        return OvkZString();
    // Decimals shrink as the length grows: 7.1 gives "7.10mm", 50 gives "50.0mm" and 200 gives
    // "200 mm".
    if (f < 10)
        return Formatted("%-4.2fmm", f);
    if (f < 100)
        return Formatted("%-4.1fmm", f);
    return Formatted("%-4.0fmm", f);
}

OvkZString OvkZTiffExif::GetEffectiveExposureTimeText(int) const
{
    const double t = GetEffectiveExposureTime();
    return t > 0 ? FormatExposureTime(t) : OvkZString();
}

OvkZString OvkZTiffExif::GetEffectiveFNumberText(int) const
{
    const double f = GetEffectiveFNumber();
    return f > 0 ? FormatFNumber(f) : OvkZString();
}

OvkZString OvkZTiffExif::GetShootingDateText() const
{
    OvkZString date = GetDateTimeOriginal();
    // An Exif date and time, such as "2004:05:06 07:08:09", has 19 characters; any other length
    // gives an empty text.
    if (date.GetLength() != 19)
        return OvkZString();
    // Only the colons of the date become slashes. Mid(8) carries the day together with the time,
    // whose colons stay: "2004/05/06 07:08:09".
    if (date.GetAt(4) == ':' && date.GetAt(7) == ':')
        date = date.Left(4) + "/" + date.Mid(5, 2) + "/" + date.Mid(8);
    // The fraction of a second is a separate tag and is joined with a point, so "12" turns the
    // text into "2004/05/06 07:08:09.12".
    const OvkZString subSeconds = GetSubSecTimeOriginal();
    if (!subSeconds.IsEmpty()) {
        date += '.';
        date += subSeconds;
    }
    return date;
}

OvkZString OvkZTiffExif::GetExposureSummaryText(int) const
{
    OvkZString text;
    // An f-number text has five characters and gets one space after it; six blanks hold the same
    // place when there is none.
    const OvkZString f = GetEffectiveFNumberText();
    if (f.IsEmpty())
        text += "      ";
    else
        text += f + " ";
    const OvkZString t = GetEffectiveExposureTimeText();
    if (t.IsEmpty())
        text += "       ";
    else
        text += t + " ";
    return text;
}

OvkZString OvkZTiffExif::GetProgramAndBiasText(int) const
{
    using namespace ovkz_tiff_exif_text;
    const int program = GetExposureProgram();
    OvkZString text = Lookup(kProgramsShort, program, "   ");
    // The text for manual is ten characters long and so already fills the three of the program and
    // the seven of the bias.
    if (program == 1)
        return text;
    // Beyond 9.9 the number could need a fourth character and break the seven-byte column, so
    // blanks are printed there, as they are for a zero bias.
    const double bias = GetExposureBiasValue();
    // A missing value (-1e10) lies below -9.9 as well.
    if (bias == 0.0 || !(bias >= -9.9 && bias <= 9.9))
        text += "       ";
    else
        text += FormatExposureBias(bias);
    return text;
}

OvkZString OvkZTiffExif::GetCameraName() const
{
    OvkZString make, model;
    // Emptying the text on failure makes an unreadable tag and an empty one the same case for the
    // tests below.
    if (GetMake(&make, 0) != kOvkOk)
        make.Empty();
    if (GetModel(&model, 0) != kOvkOk)
        model.Empty();
    if (make.IsEmpty())
        return model;
    if (model.IsEmpty())
        return make;
    const int n = make.GetLength();
    // Avoids naming the maker twice: make "ABC" with model "Abc X1" gives "Abc X1", while model
    // "X1" gives "ABC X1". The length test comes first because StartsWithNoCase reads n characters
    // of the model.
    if (n < model.GetLength() && ovkz_tiff_exif_text::StartsWithNoCase(model, make, n))
        return model;
    return make + " " + model;
}

OvkZString OvkZTiffExif::GetFlashShortText() const
{
    using namespace ovkz_tiff_exif_text;
    const int bits = GetFlash(nullptr, nullptr, nullptr);
    // No test for -1 is needed as in GetFlashText: kFlashShort has a row of six blanks for it.
    // Every result, the fallback included, is six bytes wide.
    return Lookup(kFlashShort, bits, "\x95\x73\x96\xbe  ");  // "unknown" and two spaces
}

OvkZString OvkZTiffExif::GetGpsLatitudeText() const
{
    double d = 0, m = 0, s = 0;
    const int hemisphere = GetGpsLatitudeHemisphere();
    // The position is asked for only when the hemisphere is known; otherwise a failing result is
    // put in its place, and GpsText returns an empty text.
    const OvkZResult dms = hemisphere == 0 || hemisphere == 1 ? GetGpsLatitudeDms(&d, &m, &s)
                                                              : static_cast<OvkZResult>(-1);
    return ovkz_tiff_exif_text::GpsText(hemisphere, dms, d, m, s, "\x96\x6b\x88\xdc",
                                        "\x93\xec\x88\xdc");  // north, south latitude
}

OvkZString OvkZTiffExif::GetGpsLongitudeText() const
{
    double d = 0, m = 0, s = 0;
    // Works as in GetGpsLatitudeText, with 0 for east and 1 for west.
    const int hemisphere = GetGpsLongitudeHemisphere();
    const OvkZResult dms = hemisphere == 0 || hemisphere == 1 ? GetGpsLongitudeDms(&d, &m, &s)
                                                              : static_cast<OvkZResult>(-1);
    return ovkz_tiff_exif_text::GpsText(hemisphere, dms, d, m, s, "\x93\x8c\x8c\x6f",
                                        "\x90\xbc\x8c\x6f");  // east, west longitude
}

OvkZString OvkZTiffExif::GetGpsAltitudeText() const
{
    const double altitude = GetGpsAltitude();
    // Going by this test, 0 is the result of IsGpsAboveSeaLevel that lets the text through; any
    // other result gives an empty text, since the wording fits only heights above the sea.
    if (IsGpsAboveSeaLevel() != 0 || altitude == kOvkTiffExifMissingReal)
        return OvkZString();
    return ovkz_tiff_exif_text::Formatted("\x8a\x43\x94\xb2 %8.2lfm", altitude);  // "above sea level"
}
