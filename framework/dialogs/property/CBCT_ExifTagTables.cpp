/*
 * Maps stored Exif values to numbers of the text library and finds, for a directory kind and tag,
 * the row that names an entry and says how to format it. g_fnFindExifTagRow scans the table that
 * g_fnGetExifTagTable chooses; the row's member pointer runs on a formatter holding the operator
 * and the entry. A mapping formatter reads the value, compares it with a small constant list and
 * sets the matching text; a value it cannot read or does not know goes to FormatDefault. The
 * tables are constant and the functions here store nothing in the object, so calls may come in any
 * order.
 */
#include "CBCT_ExifFormatter.h"

#include "CBCT_ExifInternal.h"

#include <string.h>

// The tag tables of the Exif information list, one per directory kind, and
// the formatters that map a value to a text of the text library.

using cbct_exif::Held;
using cbct_exif::SetText;

// Ends the function it is used in: the expansion holds the return, so nothing after it would run.
// The pairs are {stored value, text number} in a static array whose length sizeof takes, so a new
// pair needs no count. TextPair is private, which limits the macro to members of the class.
#define CBCT_PAIRS(...)                                                                                                \
    static const TextPair kPairs[] = {__VA_ARGS__};                                                                    \
    return MapInteger(out, kPairs, sizeof(kPairs) / sizeof(kPairs[0]))

// Linear search in which the first match wins, so a value listed twice would show its first text.
// A missing operator, an unreadable value and an unlisted one all end in FormatDefault:
// orientation 6 gives text 10309, while orientation 9 stored as a SHORT comes out as "9".
bool CBCT_ExifFormatter::MapInteger(CString& out, const TextPair* pairs, size_t n)
{
    int32_t v = 0;
    // GetInteger returns 0 for success. v is compared only then, since its initial 0 would
    // otherwise match the lists that have a pair for 0.
    if (m_pOperator != nullptr && m_pOperator->GetInteger(m_Entry, &v) == 0)
        for (size_t i = 0; i < n; ++i)
            if (pairs[i].value == v) {
                SetText(out, pairs[i].text);
                return true;
            }
    return FormatDefault(out);
}

// The comparison is case-sensitive and takes the whole string: "N" matches, while "n" and "North"
// go to the default. letters and texts run in parallel, so n must not exceed the length of either.
bool CBCT_ExifFormatter::MapText(CString& out, const char* const* letters, const int* texts, size_t n)
{
    // Holds the string the library hands out and releases it on every return, so its text pointer
    // must not be kept beyond this function.
    Held<ITalString> text;
    if (m_pOperator != nullptr && m_pOperator->GetText(m_Entry, &text.p) == 0 && text.p != nullptr &&
        text.p->GetText() != nullptr)
        for (size_t i = 0; i < n; ++i)
            if (strcmp(text.p->GetText(), letters[i]) == 0) {
                SetText(out, texts[i]);
                return true;
            }
    return FormatDefault(out);
}

// ---------------------------------------------------------------------------
// IFD0

bool CBCT_ExifFormatter::FormatCompression(CString& out)
{
    CBCT_PAIRS({1, 10422}, {6, 10423});
}

bool CBCT_ExifFormatter::FormatPhotometric(CString& out)
{
    CBCT_PAIRS({2, 10312}, {6, 10313});
}

bool CBCT_ExifFormatter::FormatOrientation(CString& out)
{
    CBCT_PAIRS({1, 10304}, {2, 10305}, {3, 10306}, {4, 10307}, {5, 10308}, {6, 10309}, {7, 10310}, {8, 10311});
}

bool CBCT_ExifFormatter::FormatPlanarConfiguration(CString& out)
{
    CBCT_PAIRS({1, 10424}, {2, 10425});
}

// Unit 1 (no absolute unit) is named too, where other programs show
// "None" rather than a bare 1.
bool CBCT_ExifFormatter::FormatResolutionUnit(CString& out)
{
    CBCT_PAIRS({1, 10633}, {2, 10430}, {3, 10431});
}

// The program that wrote the file is not shown.
bool CBCT_ExifFormatter::FormatSoftware(CString&)
{
    // False leaves the row out although the table has a name text for it. With a null formatter in
    // its table row the entry would appear with its default text.
    return false;
}

// Needs exactly two numbers and names just two pairs: 2,1 gives text 10426 and 2,2 gives 10427.
// Others, such as 1,1 or 4,1, go to the default.
bool CBCT_ExifFormatter::FormatYCbCrSubSampling(CString& out)
{
    Held<ITalLongArray> values;
    // The count is tested before v[0] and v[1] are read, so a value with a single element never
    // leads to a read past the array.
    if (m_pOperator != nullptr && m_pOperator->GetIntegerArray(m_Entry, &values.p) == 0 && values.p != nullptr &&
        values.p->GetCount() == 2 && values.p->GetData() != nullptr) {
        const uint32_t* v = values.p->GetData();
        if (v[0] == 2 && (v[1] == 1 || v[1] == 2)) {
            SetText(out, v[1] == 1 ? 10426 : 10427);
            return true;
        }
    }
    return FormatDefault(out);
}

bool CBCT_ExifFormatter::FormatYCbCrPositioning(CString& out)
{
    CBCT_PAIRS({1, 10428}, {2, 10429});
}

// ---------------------------------------------------------------------------
// Exif

bool CBCT_ExifFormatter::FormatColorSpace(CString& out)
{
    // 0xFFFF is compared as the int32_t 65535, so it matches an unsigned 16-bit reading of the
    // value; one sign-extended to -1 would miss and go to the default.
    CBCT_PAIRS({1, 20041}, {0xFFFF, 10433});
}

bool CBCT_ExifFormatter::FormatExposureProgram(CString& out)
{
    CBCT_PAIRS({0, 10462}, {1, 10463}, {2, 10464}, {3, 10465}, {4, 10466}, {5, 10467}, {6, 10468}, {7, 10469},
               {8, 10470});
}

bool CBCT_ExifFormatter::FormatMeteringMode(CString& out)
{
    CBCT_PAIRS({0, 10434}, {1, 10435}, {2, 10436}, {3, 10437}, {4, 10438}, {5, 10439}, {6, 10440}, {255, 10441});
}

bool CBCT_ExifFormatter::FormatLightSource(CString& out)
{
    // The values have gaps: 5 to 8, 16 and 25 to 254 have no pair and go to the default. Value 4
    // uses text 10357, which is also the name text of row 0x9209 in kExifRows, so rewording it
    // changes both places.
    CBCT_PAIRS({0, 10442}, {1, 10443}, {2, 10444}, {3, 10445}, {4, 10357}, {9, 10545}, {10, 10546}, {11, 10547},
               {12, 10548}, {13, 10549}, {14, 10550}, {15, 10551}, {17, 10446}, {18, 10447}, {19, 10448}, {20, 10449},
               {21, 10450}, {22, 10451}, {23, 10552}, {24, 10553}, {255, 10452});
}

// Shares texts 10430 and 10431 with FormatResolutionUnit but has no pair for 1, which therefore
// goes to the default.
bool CBCT_ExifFormatter::FormatFocalPlaneUnit(CString& out)
{
    CBCT_PAIRS({2, 10430}, {3, 10431});
}

bool CBCT_ExifFormatter::FormatSensingMethod(CString& out)
{
    CBCT_PAIRS({1, 10471}, {2, 10472}, {3, 10473}, {4, 10474}, {5, 10475}, {7, 10476}, {8, 10477});
}

// The byte itself is the index into kTexts, so 3 gives 10478. The value must be exactly one byte
// long, unlike in FormatSceneType, which accepts longer ones.
bool CBCT_ExifFormatter::FormatFileSource(CString& out)
{
    Held<ITalByteArray> bytes;
    // ReadBytes has to stay first in the condition: bytes.p is dereferenced only after it has
    // returned true.
    if (ReadBytes(&bytes.p) && bytes.p->GetSize() == 1 && bytes.p->GetData() != nullptr) {
        static const int kTexts[4] = {10554, 10555, 10556, 10478};
        const uint8_t b = bytes.p->GetData()[0];
        // This bound must stay equal to the length of kTexts. b is unsigned, so no lower check is
        // needed.
        if (b < 4) {
            SetText(out, kTexts[b]);
            return true;
        }
    }
    return FormatDefault(out);
}

// Only a first byte of 1 has a text. Later bytes are ignored, so 1,0,0,0 is accepted as well, and
// an empty value fails the size check before its first byte is read.
bool CBCT_ExifFormatter::FormatSceneType(CString& out)
{
    Held<ITalByteArray> bytes;
    if (ReadBytes(&bytes.p) && bytes.p->GetSize() >= 1 && bytes.p->GetData() != nullptr && bytes.p->GetData()[0] == 1) {
        SetText(out, 10479);
        return true;
    }
    return FormatDefault(out);
}

bool CBCT_ExifFormatter::FormatCustomRendered(CString& out)
{
    CBCT_PAIRS({0, 10557}, {1, 10558});
}

bool CBCT_ExifFormatter::FormatExposureMode(CString& out)
{
    CBCT_PAIRS({0, 10559}, {1, 10560}, {2, 10561});
}

bool CBCT_ExifFormatter::FormatWhiteBalance(CString& out)
{
    CBCT_PAIRS({0, 10562}, {1, 10563});
}

// Text 10565 for value 0 is shared with FormatContrast, FormatSaturation and FormatSharpness, so
// rewording it shows in four rows of the Exif table.
bool CBCT_ExifFormatter::FormatSceneCapture(CString& out)
{
    CBCT_PAIRS({0, 10565}, {1, 10566}, {2, 10567}, {3, 10568});
}

bool CBCT_ExifFormatter::FormatGainControl(CString& out)
{
    CBCT_PAIRS({0, 10569}, {1, 10570}, {2, 10571}, {3, 10572}, {4, 10573});
}

bool CBCT_ExifFormatter::FormatContrast(CString& out)
{
    CBCT_PAIRS({0, 10565}, {1, 10575}, {2, 10576});
}

bool CBCT_ExifFormatter::FormatSaturation(CString& out)
{
    CBCT_PAIRS({0, 10565}, {1, 10577}, {2, 10578});
}

bool CBCT_ExifFormatter::FormatSharpness(CString& out)
{
    CBCT_PAIRS({0, 10565}, {1, 10579}, {2, 10580});
}

bool CBCT_ExifFormatter::FormatSubjectDistanceRange(CString& out)
{
    CBCT_PAIRS({0, 10542}, {1, 10581}, {2, 10582}, {3, 10583});
}

// ---------------------------------------------------------------------------
// GPS

bool CBCT_ExifFormatter::FormatLatitudeRef(CString& out)
{
    // Row 0x0013 uses this formatter as well as row 0x0001, so a change to either text shows in
    // both.
    static const char* const kLetters[] = {"N", "S"};
    static const int kTexts[] = {10584, 10585};
    return MapText(out, kLetters, kTexts, 2);
}

bool CBCT_ExifFormatter::FormatLongitudeRef(CString& out)
{
    static const char* const kLetters[] = {"E", "W"};
    static const int kTexts[] = {10589, 10590};
    return MapText(out, kLetters, kTexts, 2);
}

bool CBCT_ExifFormatter::FormatAltitudeRef(CString& out)
{
    CBCT_PAIRS({0, 10591}, {1, 10592});
}

bool CBCT_ExifFormatter::FormatGpsStatus(CString& out)
{
    static const char* const kLetters[] = {"A", "V"};
    static const int kTexts[] = {10593, 10594};
    return MapText(out, kLetters, kTexts, 2);
}

// The mode is matched as text, so the list holds the strings "2" and "3" and not integers.
bool CBCT_ExifFormatter::FormatMeasureMode(CString& out)
{
    static const char* const kLetters[] = {"2", "3"};
    static const int kTexts[] = {10595, 10596};
    return MapText(out, kLetters, kTexts, 2);
}

// Serves rows 0x000C and 0x0019, so the three texts have to suit both. A letter has its meaning
// only within its own list: M is text 10598 here and 10601 in FormatNorthRef.
bool CBCT_ExifFormatter::FormatSpeedRef(CString& out)
{
    static const char* const kLetters[] = {"K", "M", "N"};
    static const int kTexts[] = {10597, 10598, 10599};
    return MapText(out, kLetters, kTexts, 3);
}

bool CBCT_ExifFormatter::FormatNorthRef(CString& out)
{
    static const char* const kLetters[] = {"T", "M"};
    static const int kTexts[] = {10600, 10601};
    return MapText(out, kLetters, kTexts, 2);
}

bool CBCT_ExifFormatter::FormatDifferential(CString& out)
{
    CBCT_PAIRS({0, 10602}, {1, 10603});
}

#undef CBCT_PAIRS

// ---------------------------------------------------------------------------
// Tables: tag, name text (-1 never listed), formatter (null: default).

namespace {
namespace cbct_exif_tag_tables {

// A row with name text -1 is known but hidden, which differs from an absent one:
// g_fnFindExifTagRow returns a row for 0x00FE and null for a tag without any. The hidden rows
// follow the named ones and are not in ascending order (0x014A comes after 0x0209), so a binary
// search would miss tags. The rows are built outside the class, so each formatter named in them
// must be public.
const CBCT_ExifTagRow kIfd0Rows[] = {
    {0x0100, 10314, nullptr},
    {0x0101, 10315, nullptr},
    {0x0102, 10316, nullptr},
    {0x0103, 10317, &CBCT_ExifFormatter::FormatCompression},
    {0x0106, 10318, &CBCT_ExifFormatter::FormatPhotometric},
    {0x010E, 10319, nullptr},
    {0x010F, 10320, nullptr},
    {0x0110, 10321, nullptr},
    {0x0111, 10322, nullptr},
    {0x0112, 10300, &CBCT_ExifFormatter::FormatOrientation},
    {0x0115, 10301, nullptr},
    {0x0116, 10323, nullptr},
    {0x0117, 10324, nullptr},
    {0x011A, 10325, nullptr},
    {0x011B, 10326, nullptr},
    {0x011C, 10327, &CBCT_ExifFormatter::FormatPlanarConfiguration},
    {0x0128, 10328, &CBCT_ExifFormatter::FormatResolutionUnit},
    {0x012D, 10329, nullptr},
    {0x0131, 10330, &CBCT_ExifFormatter::FormatSoftware},
    {0x0132, 10331, nullptr},
    {0x013B, 10332, nullptr},
    {0x013E, 10333, nullptr},
    {0x013F, 10334, nullptr},
    {0x0201, 10607, nullptr},
    {0x0202, 10608, nullptr},
    {0x0211, 10335, nullptr},
    {0x0212, 10336, &CBCT_ExifFormatter::FormatYCbCrSubSampling},
    {0x0213, 10337, &CBCT_ExifFormatter::FormatYCbCrPositioning},
    {0x0214, 10338, nullptr},
    {0x8298, 10339, nullptr},
    {0x8769, 10604, nullptr},
    {0x8825, 10605, nullptr},
    {0x00FE, -1, nullptr},
    {0x00FF, -1, nullptr},
    {0x0107, -1, nullptr},
    {0x0108, -1, nullptr},
    {0x0109, -1, nullptr},
    {0x010A, -1, nullptr},
    {0x010D, -1, nullptr},
    {0x0118, -1, nullptr},
    {0x0119, -1, nullptr},
    {0x011D, -1, nullptr},
    {0x011E, -1, nullptr},
    {0x011F, -1, nullptr},
    {0x0120, -1, nullptr},
    {0x0121, -1, nullptr},
    {0x0122, -1, nullptr},
    {0x0123, -1, nullptr},
    {0x0124, -1, nullptr},
    {0x0125, -1, nullptr},
    {0x0129, -1, nullptr},
    {0x013C, -1, nullptr},
    {0x013D, -1, nullptr},
    {0x0140, -1, nullptr},
    {0x0141, -1, nullptr},
    {0x0142, -1, nullptr},
    {0x0143, -1, nullptr},
    {0x0144, -1, nullptr},
    {0x0145, -1, nullptr},
    {0x014C, -1, nullptr},
    {0x014D, -1, nullptr},
    {0x014E, -1, nullptr},
    {0x0150, -1, nullptr},
    {0x0151, -1, nullptr},
    {0x0152, -1, nullptr},
    {0x0153, -1, nullptr},
    {0x0154, -1, nullptr},
    {0x0155, -1, nullptr},
    {0x0156, -1, nullptr},
    {0x0200, -1, nullptr},
    {0x0203, -1, nullptr},
    {0x0205, -1, nullptr},
    {0x0206, -1, nullptr},
    {0x0207, -1, nullptr},
    {0x0208, -1, nullptr},
    {0x0209, -1, nullptr},
    {0x014A, -1, nullptr},
    {0x0157, -1, nullptr},
    {0x0158, -1, nullptr},
    {0x0159, -1, nullptr},
    {0x015A, -1, nullptr},
    {0x015F, -1, nullptr},
    {0x800D, -1, nullptr},
    {0x84E3, -1, nullptr},
    {0x84E6, -1, nullptr},
    {0x83BB, -1, nullptr},
    {0x8649, -1, nullptr},
    {0x8773, -1, nullptr},
    {0x9216, -1, nullptr},
    {0xC4A5, -1, &CBCT_ExifFormatter::FormatMakerNote},
};

// Not in tag order either: 0xA000 stands before 0x9101. Some rows share their parts, so a change
// reaches both: 0x8828 and 0xA20B have the name text 10369, and 0x9202 and 0x9205 use
// FormatAperture.
const CBCT_ExifTagRow kExifRows[] = {
    {0x9000, 10344, &CBCT_ExifFormatter::FormatExifVersion},
    {0xA000, 10364, &CBCT_ExifFormatter::FormatFlashPixVersion},
    {0xA001, 10365, &CBCT_ExifFormatter::FormatColorSpace},
    {0xA500, 10628, nullptr},
    {0x9101, 10347, &CBCT_ExifFormatter::FormatComponents},
    {0x9102, 10348, nullptr},
    {0xA002, 10366, nullptr},
    {0xA003, 10367, nullptr},
    {0x927C, 10359, &CBCT_ExifFormatter::FormatMakerNote},
    {0x9286, 10360, &CBCT_ExifFormatter::FormatUserComment},
    {0xA004, 10368, nullptr},
    {0x9003, 10345, nullptr},
    {0x9004, 10346, nullptr},
    {0x9290, 10361, nullptr},
    {0x9291, 10362, nullptr},
    {0x9292, 10363, nullptr},
    {0x829A, 10302, &CBCT_ExifFormatter::FormatExposureTime},
    {0x829D, 10303, &CBCT_ExifFormatter::FormatFNumber},
    {0x8822, 10340, &CBCT_ExifFormatter::FormatExposureProgram},
    {0x8824, 10341, nullptr},
    {0x8827, 10342, nullptr},
    {0x8828, 10369, nullptr},
    {0x9201, 10349, &CBCT_ExifFormatter::FormatShutterSpeed},
    {0x9202, 10350, &CBCT_ExifFormatter::FormatAperture},
    {0x9203, 10351, &CBCT_ExifFormatter::FormatBrightness},
    {0x9204, 10352, &CBCT_ExifFormatter::FormatExposureBias},
    {0x9205, 10353, &CBCT_ExifFormatter::FormatAperture},
    {0x9206, 10354, &CBCT_ExifFormatter::FormatSubjectDistance},
    {0x9207, 10355, &CBCT_ExifFormatter::FormatMeteringMode},
    {0x9208, 10356, &CBCT_ExifFormatter::FormatLightSource},
    {0x9209, 10357, &CBCT_ExifFormatter::FormatFlash},
    {0x920A, 10358, &CBCT_ExifFormatter::FormatFocalLength},
    {0x9214, 10609, nullptr},
    {0xA20B, 10369, nullptr},
    {0xA20C, 10370, nullptr},
    {0xA20E, 10371, nullptr},
    {0xA20F, 10372, nullptr},
    {0xA210, 10373, &CBCT_ExifFormatter::FormatFocalPlaneUnit},
    {0xA214, 10374, nullptr},
    {0xA215, 10375, nullptr},
    {0xA217, 10376, &CBCT_ExifFormatter::FormatSensingMethod},
    {0xA300, 10377, &CBCT_ExifFormatter::FormatFileSource},
    {0xA301, 10378, &CBCT_ExifFormatter::FormatSceneType},
    {0xA302, 10379, &CBCT_ExifFormatter::FormatCfaPattern},
    {0xA401, 10615, &CBCT_ExifFormatter::FormatCustomRendered},
    {0xA402, 10616, &CBCT_ExifFormatter::FormatExposureMode},
    {0xA403, 10617, &CBCT_ExifFormatter::FormatWhiteBalance},
    {0xA404, 10618, &CBCT_ExifFormatter::FormatDigitalZoom},
    {0xA405, 10619, &CBCT_ExifFormatter::FormatFocalLength35},
    {0xA406, 10620, &CBCT_ExifFormatter::FormatSceneCapture},
    {0xA407, 10621, &CBCT_ExifFormatter::FormatGainControl},
    {0xA408, 10622, &CBCT_ExifFormatter::FormatContrast},
    {0xA409, 10623, &CBCT_ExifFormatter::FormatSaturation},
    {0xA40A, 10624, &CBCT_ExifFormatter::FormatSharpness},
    {0xA40B, 10625, nullptr},
    {0xA40C, 10626, &CBCT_ExifFormatter::FormatSubjectDistanceRange},
    {0xA420, 10627, nullptr},
    // The lens's name, which cameras after Exif 2.3 write here rather than
    // in their maker note.
    {0xA434, 10634, nullptr},
    {0xA005, 10606, nullptr},
};

// Tags 0x0001 and 0x0002 also occur in kGpsRows with other names and formatters, so a tag can be
// looked up only together with its directory kind.
const CBCT_ExifTagRow kInteropRows[] = {
    {0x0001, 10610, nullptr}, {0x0002, 10611, &CBCT_ExifFormatter::FormatInteropVersion},
    {0x1000, 10612, nullptr}, {0x1001, 10613, nullptr},
    {0x1002, 10614, nullptr},
};

// One formatter often serves several rows, and a change to it must suit them all: FormatDms
// handles 0x0002, 0x0004, 0x0014 and 0x0016. The reference letter of a coordinate is an entry of
// its own, as 0x0001 is for the latitude in 0x0002, and gets its own row.
const CBCT_ExifTagRow kGpsRows[] = {
    {0x0000, 10394, &CBCT_ExifFormatter::FormatGpsVersion},
    {0x0001, 10395, &CBCT_ExifFormatter::FormatLatitudeRef},
    {0x0002, 10396, &CBCT_ExifFormatter::FormatDms},
    {0x0003, 10397, &CBCT_ExifFormatter::FormatLongitudeRef},
    {0x0004, 10398, &CBCT_ExifFormatter::FormatDms},
    {0x0005, 10399, &CBCT_ExifFormatter::FormatAltitudeRef},
    {0x0006, 10400, nullptr},
    {0x0007, 10401, &CBCT_ExifFormatter::FormatGpsTime},
    {0x0008, 10402, nullptr},
    {0x0009, 10403, &CBCT_ExifFormatter::FormatGpsStatus},
    {0x000A, 10404, &CBCT_ExifFormatter::FormatMeasureMode},
    {0x000B, 10405, nullptr},
    {0x000C, 10406, &CBCT_ExifFormatter::FormatSpeedRef},
    {0x000D, 10407, nullptr},
    {0x000E, 10408, &CBCT_ExifFormatter::FormatNorthRef},
    {0x000F, 10409, &CBCT_ExifFormatter::FormatDirection},
    {0x0010, 10410, &CBCT_ExifFormatter::FormatNorthRef},
    {0x0011, 10411, &CBCT_ExifFormatter::FormatDirection},
    {0x0012, 10412, nullptr},
    {0x0013, 10413, &CBCT_ExifFormatter::FormatLatitudeRef},
    {0x0014, 10414, &CBCT_ExifFormatter::FormatDms},
    {0x0015, 10415, &CBCT_ExifFormatter::FormatLongitudeRef},
    {0x0016, 10416, &CBCT_ExifFormatter::FormatDms},
    {0x0017, 10417, &CBCT_ExifFormatter::FormatNorthRef},
    {0x0018, 10418, &CBCT_ExifFormatter::FormatDirection},
    {0x0019, 10419, &CBCT_ExifFormatter::FormatSpeedRef},
    {0x001A, 10420, nullptr},
    {0x001B, 10629, nullptr},
    {0x001C, 10630, nullptr},
    {0x001D, 10631, nullptr},
    {0x001E, 10632, &CBCT_ExifFormatter::FormatDifferential},
};

}  // namespace cbct_exif_tag_tables
}  // namespace

// An unknown kind gives a null table and a count of 0, so a loop up to the count needs no null
// check. The rows are constants with static storage: the pointer stays valid and is not to be
// freed.
const CBCT_ExifTagRow* g_fnGetExifTagTable(int kind, int* rows)
{
    using namespace cbct_exif_tag_tables;
    const CBCT_ExifTagRow* table = nullptr;
    int n = 0;
    switch (kind) {
    case 1:
        table = kIfd0Rows;
        // The counts come from sizeof on the arrays themselves, so rows can be added or removed
        // without touching this switch.
        n = static_cast<int>(sizeof(kIfd0Rows) / sizeof(kIfd0Rows[0]));
        break;
    case 2:
        table = kExifRows;
        n = static_cast<int>(sizeof(kExifRows) / sizeof(kExifRows[0]));
        break;
    case 3:
        table = kInteropRows;
        n = static_cast<int>(sizeof(kInteropRows) / sizeof(kInteropRows[0]));
        break;
    case 4:
        table = kGpsRows;
        n = static_cast<int>(sizeof(kGpsRows) / sizeof(kGpsRows[0]));
        break;
    default:
        break;
    }
    // rows may be null when only the table is wanted. Otherwise it is written for an unknown kind
    // too, so the caller's variable does not keep an old count.
    if (rows != nullptr)
        *rows = n;
    return table;
}

// Walks the table from the top, so a second row for the same tag would never be found. Kind 1 with
// tag 0x0112 returns the row with name text 10300 and FormatOrientation.
const CBCT_ExifTagRow* g_fnFindExifTagRow(int kind, uint16_t tag)
{
    int n = 0;
    const CBCT_ExifTagRow* table = g_fnGetExifTagTable(kind, &n);
    // Only the low 16 bits of a stored tag count, as the tag sought has no more: a row written as
    // 0x00010112 would still match 0x0112.
    for (int i = 0; i < n; ++i)
        if ((table[i].tag & 0xFFFF) == tag)
            return &table[i];
    return nullptr;
}
