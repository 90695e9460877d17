/*
 * Turns the value of one Exif entry, m_Entry, read through m_pOperator, into display text in the
 * caller's CString. A formatter reads the entry in the form its rule needs (rational, integer,
 * byte or long array, raw bytes, or the Exif accessor) and builds the text from it. When the value
 * can't be read or doesn't suit the rule, the usual way out is FormatDefault, which lists the
 * stored elements by TIFF type through FormatByType. Fixed words and units come by number from the
 * text library through SetText and AppendText; numbers go through FormatText and AppendFormatted,
 * which share PutFormatted. A false result means there is no text to show, and the caller's string
 * is then unchanged.
 */
#include "CBCT_ExifFormatter.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_ExifInternal.h"
#include "CBCT_TextLibrary.h"

#include <math.h>
#include <new>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <vector>

// The value formatters that compute: the default formatter by TIFF type,
// the rational rules (exposure time, F-number and focal length as stored;
// exposure bias and directions; the APEX shutter and aperture values), the
// version, flash, maker-note, CFA and GPS degree and time rules. The
// enumerations and the tables are in CBCT_ExifTagTables.cpp.

using cbct_exif::AppendFormatted;
using cbct_exif::AppendText;
using cbct_exif::FormatText;
using cbct_exif::Held;
using cbct_exif::Load16;
using cbct_exif::Load32;
using cbct_exif::SetText;

// ---------------------------------------------------------------------------
// Texts into a kept CString

namespace {
namespace cbct_exif_formatter {

// The buffer CBCT_ApplicationApp::LoadStringData reads a text into: a text
// cut there is cut alike here.
const int kTextBytes = 1024;
// Formatted values of the list: the longest is a DOUBLE's "%f" (up to 317
// characters); anything longer goes through CString::Format.
const int kFormattedBytes = 512;

// The format's text into the buffer; false when it does not fit.
bool FormatInto(char (&text)[kFormattedBytes], const char* format, va_list args)
{
    // msvcrt's _vsnprintf answers -1, or the size without a NUL, when the
    // text does not fit.
    const int n = _vsnprintf(text, kFormattedBytes, format, args);
    // A result of exactly 512 means the buffer was filled with no room for the NUL, so it counts
    // as not fitting.
    return n >= 0 && n < kFormattedBytes;
}

// The formatted text in place of `out`'s (or after it when `append`),
// through the stack buffer when it fits there.
void PutFormatted(CString& out, bool append, const char* format, va_list args)
{
    char text[kFormattedBytes];
    va_list again;
    // The first formatting attempt uses up args, so the CString fallback needs its own copy, taken
    // before that attempt.
    va_copy(again, args);
    if (FormatInto(text, format, args)) {
        if (append)
            out += text;
        else
            out = text;
    } else if (append) {
        out.AppendFormatV(format, again);
    } else {
        out.FormatV(format, again);
    }
    va_end(again);
}

}  // namespace cbct_exif_formatter
}  // namespace

namespace cbct_exif {

void SetText(CString& out, UINT number)
{
    using namespace cbct_exif_formatter;
    char text[kTextBytes];
    // Starts the buffer as an empty string, so a lookup that writes nothing yields empty text and
    // not stack contents.
    text[0] = 0;
    CBCT_TextLibrary::GetText(number, text, kTextBytes);
    out = text;
}

void AppendText(CString& out, UINT number)
{
    using namespace cbct_exif_formatter;
    char text[kTextBytes];
    text[0] = 0;
    CBCT_TextLibrary::GetText(number, text, kTextBytes);
    out += text;
}

void FormatText(CString& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cbct_exif_formatter::PutFormatted(out, false, format, args);
    va_end(args);
}

void AppendFormatted(CString& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cbct_exif_formatter::PutFormatted(out, true, format, args);
    va_end(args);
}

}  // namespace cbct_exif

namespace {
namespace cbct_exif_formatter {

// A format made from a template and a decimal count ("%%.%df" and 1 give
// "%.1f").
struct Template {
    // The pattern is itself a format: "%%" becomes a single "%" and "%d" takes the decimal count.
    // The result must fit in 32 bytes. A Template made in a call's argument list lives until that
    // call returns, so the pointer from the conversion must not be kept longer.
    Template(const char* pattern, int decimals) { snprintf(text, sizeof text, pattern, decimals); }
    operator const char*() const { return text; }
    char text[32];
};

// floor(v) as an int when it fits (a hostile rational such as 2^31 / 1
// makes v x 100 too large for an integer); false otherwise.
bool FloorToInt(double v, int* out)
{
    // The condition is written negated so that a NaN, which fails both comparisons, is rejected
    // too. Casting a double outside the int range is undefined, so the test has to come before the
    // cast.
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return false;
    *out = static_cast<int>(floor(v));
    return true;
}

// The operator's Exif accessor (identifier of ordinal 103).
bool QueryAccessor(ITalTiffOperator* op, ITalExifAccessor** out)
{
    *out = nullptr;
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    // The null operator is caught here, which is why RuleR1 and the other callers go without their
    // own test. A false answer sends them to FormatDefault.
    if (op == nullptr || lib == nullptr || lib->exifAccessorId == nullptr)
        return false;
    return op->QueryInterface(*lib->exifAccessorId, reinterpret_cast<void**>(out)) == 0 && *out != nullptr;
}

}  // namespace cbct_exif_formatter
}  // namespace

// ---------------------------------------------------------------------------
// Default formatter

void CBCT_ExifFormatter::FormatByType(CString& out, bool intel, uint16_t type, uint32_t count, const void* value,
                                      size_t bytes)
{
    out.Empty();
    const uint8_t* v = static_cast<const uint8_t*>(value);
    if (v == nullptr)
        bytes = 0;
    if (type == 2) {
        // The characters up to the first NUL, at most count, inside the buffer.
        size_t n = count < bytes ? count : bytes;
        size_t length = 0;
        // Both limits matter: count 20 over an 8-byte buffer stops at 8, and "AB" followed by a
        // NUL stops at 2.
        while (length < n && v[length] != 0)
            ++length;
        out = CString(reinterpret_cast<const char*>(v), static_cast<int>(length));
        return;
    }
    // Bytes per element for the TIFF type. It stays nonzero past the switch, because an unknown
    // type returns from there, and the division below relies on that.
    size_t size = 0;
    switch (type) {
    case 1:
    case 6:
    case 7:
        size = 1;
        break;
    case 3:
    case 8:
        size = 2;
        break;
    case 4:
    case 9:
    case 11:
        size = 4;
        break;
    case 5:
    case 10:
    case 12:
        size = 8;
        break;
    default:
        return;  // unknown types list with an empty value
    }
    // The elements the buffer really holds: a count claiming more is cut.
    size_t n = bytes / size;
    // For type 3 with 6 bytes, a count of 100 is cut to 3 elements, while a count of 2 leaves the
    // last 2 bytes unread.
    if (count < n)
        n = count;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = v + i * size;
        if (i > 0)
            out += " ";
        switch (type) {
        case 1:
        case 7:
        case 6:
            AppendFormatted(out, "%u", static_cast<unsigned>(*p));
            break;
        case 3:
            AppendFormatted(out, "%u", static_cast<unsigned>(Load16(p, intel)));
            break;
        case 8:
            // The cast through int16_t brings back the sign: 0xFFFF prints as -1, not 65535.
            AppendFormatted(out, "%d", static_cast<int>(static_cast<int16_t>(Load16(p, intel))));
            break;
        case 4:
            AppendFormatted(out, "%u", Load32(p, intel));
            break;
        case 9:
            AppendFormatted(out, "%d", static_cast<int32_t>(Load32(p, intel)));
            break;
        case 5:
            // Rationals are listed as stored, such as "72/1", without dividing, so a zero
            // denominator does no harm here.
            AppendFormatted(out, "%u/%u", Load32(p, intel), Load32(p + 4, intel));
            break;
        case 10:
            AppendFormatted(out, "%d/%d", static_cast<int32_t>(Load32(p, intel)),
                            static_cast<int32_t>(Load32(p + 4, intel)));
            break;
        case 11: {
            const uint32_t bits = Load32(p, intel);
            float f;
            // Load32 has already put the bytes in host order; memcpy then reinterprets the bits
            // without breaking the aliasing rules.
            memcpy(&f, &bits, 4);
            AppendFormatted(out, "%e", static_cast<double>(f));
            break;
        }
        case 12: {
            uint8_t b[8];
            for (int k = 0; k < 8; ++k)
                b[k] = intel ? p[k] : p[7 - k];
            double d;
            memcpy(&d, b, 8);
            AppendFormatted(out, "%f", d);
            break;
        }
        default:
            break;
        }
    }
}

bool CBCT_ExifFormatter::FormatDefault(CString& out)
{
    if (m_pOperator == nullptr)
        return false;
    uint32_t size = 0;
    // A null buffer asks for the size alone. This call fails on a negative answer, whereas the
    // reading call below must return exactly 0.
    if (m_pOperator->GetRawValue(m_Entry, nullptr, &size) < 0)
        return false;
    // Most values are a few numbers or a short text: those go on the stack.
    uint8_t small[256];
    std::vector<uint8_t> large;
    uint8_t* buffer = small;
    if (size > sizeof small) {
        // The size comes from the file and may be too large to allocate; the entry then gets no
        // text instead of an exception leaving the method.
        try {
            large.resize(size);
        } catch (...) {
            return false;
        }
        buffer = large.data();
    }
    uint32_t got = size;
    if (size > 0 && m_pOperator->GetRawValue(m_Entry, buffer, &got) != 0)
        return false;
    // Keeps the length handed to FormatByType inside the buffer, whatever the operator reports
    // back.
    if (got > size)
        got = size;
    uint8_t header[12];
    if (m_pOperator->GetEntryHeader(m_Entry, header) != 0)
        return false;
    const bool intel = m_pOperator->IsIntelOrder();
    // The header is a 12-byte TIFF directory entry in the file's byte order: tag at offset 0, type
    // at 2, count at 4.
    const uint16_t type = Load16(header + 2, intel);
    const uint32_t count = Load32(header + 4, intel);
    FormatByType(out, intel, type, count, size > 0 ? buffer : nullptr, got);
    // Drops the trailing blanks with which text values are often padded.
    out.TrimRight();
    return true;
}

// ---------------------------------------------------------------------------
// Rational rules

// Rule R1 for the Exif accessor's unsigned rationals: kind 0 exposure time,
// 1 F-number, 2 focal length.
bool CBCT_ExifFormatter::RuleR1(CString& out, int kind)
{
    using namespace cbct_exif_formatter;
    Held<ITalExifAccessor> exif;
    if (!QueryAccessor(m_pOperator, &exif.p))
        return FormatDefault(out);
    uint32_t n = 0, m = 0;
    const int32_t r = kind == 0   ? exif.p->GetExposureTime(&n, &m)
                      : kind == 1 ? exif.p->GetFNumber(&n, &m)
                                  : exif.p->GetFocalLength(&n, &m);
    if (r != 0)
        return FormatDefault(out);
    // Tested before the denominator, so 0/0 as an F-number gets this text and not the default
    // listing.
    if (kind == 1 && n == 0) {
        SetText(out, 10542);
        return true;
    }
    // The divisions and remainders below need a nonzero denominator.
    if (m == 0)
        return FormatDefault(out);
    auto decimals = [](uint32_t rest) { return rest == 0 ? 0 : (rest == 1 ? 0 : 1); };
    if (kind == 1) {
        // With 28/10 the remainder is 8, so one decimal is used: the template becomes "F%.1f" and
        // the text "F2.8".
        FormatText(out, Template("F%%.%df", decimals(n % m)), static_cast<double>(n) / m);
        return true;
    }
    // Values below one are shown as a reciprocal: 10/1250 has integer quotient 0, 1250 % 10 is 0,
    // and the text is "1/125". A zero numerator must take the first branch, since the other
    // divides by n.
    if (n == 0 || n / m >= 1)
        FormatText(out, Template("%%.%df", decimals(n % m)), static_cast<double>(n) / m);
    else
        FormatText(out, Template("1/%%.%df", decimals(m % n)), static_cast<double>(m) / n);
    out += " ";
    AppendText(out, kind == 0 ? 30078 : 10511);
    return true;
}

// Rule R2: exposure bias ("+0.67 EV") or a GPS direction (degrees).
bool CBCT_ExifFormatter::RuleR2(CString& out, bool direction)
{
    using namespace cbct_exif_formatter;
    int32_t n = 0, m = 0;
    if (m_pOperator == nullptr || m_pOperator->GetRational(m_Entry, &n, &m) != 0 || m == 0)
        return FormatDefault(out);
    const double v = static_cast<double>(n) / m;
    int x = 0;
    // x is the value in hundredths, rounded. 2/3 gives floor(67.17) = 67, and -1/3 gives
    // floor(-32.83) = -33; floor keeps the rounding right below zero, where a plain cast would
    // give -32.
    if (!FloorToInt(v * 100 + 0.5, &x))
        return FormatDefault(out);
    // Uses as few decimals as the hundredths need: 100 gives none ("+1 EV"), 50 gives one ("+0.5
    // EV"), 67 gives two ("+0.67 EV").
    const int d = x % 100 == 0 ? 0 : (x % 10 == 0 ? 1 : 2);
    if (direction) {
        FormatText(out, Template("%%.%df", d), v);
        AppendText(out, 10586);
    } else {
        // A zero bias is printed without a sign, as "0 EV".
        FormatText(out, Template(n != 0 ? "%%+.%df EV" : "%%.%df EV", d), v);
    }
    return true;
}

bool CBCT_ExifFormatter::FormatExposureTime(CString& out)
{
    return RuleR1(out, 0);
}

bool CBCT_ExifFormatter::FormatFNumber(CString& out)
{
    return RuleR1(out, 1);
}

bool CBCT_ExifFormatter::FormatFocalLength(CString& out)
{
    return RuleR1(out, 2);
}

bool CBCT_ExifFormatter::FormatExposureBias(CString& out)
{
    return RuleR2(out, false);
}

bool CBCT_ExifFormatter::FormatDirection(CString& out)
{
    return RuleR2(out, true);
}

// Rule R3: the APEX shutter speed value as a time, 2 to the power |v|.
bool CBCT_ExifFormatter::FormatShutterSpeed(CString& out)
{
    int32_t n = 0, m = 0;
    if (m_pOperator == nullptr || m_pOperator->GetRational(m_Entry, &n, &m) != 0 || m == 0)
        return FormatDefault(out);
    const double v = static_cast<double>(n) / m;
    // The absolute value keeps e at 1 or more; the sign of v decides below whether it is shown as
    // "1/e" or as e. So 7/1 gives "1/128 " and -2/1 gives "4 ", each followed by the unit text.
    const double e = pow(2.0, fabs(v));
    int x = 0;
    // From about |v| = 24.4 upwards, e x 100 no longer fits an int: 25/1 would need 3355443200 and
    // is listed in the default form.
    if (!cbct_exif_formatter::FloorToInt(e * 100 + 0.5, &x))
        return FormatDefault(out);
    const int d = x % 10 != 0 ? 1 : (x % 100 != 0 ? 2 : 0);
    FormatText(out, cbct_exif_formatter::Template(v >= 0 ? "1/%%.%df " : "%%.%df ", d), e);
    AppendText(out, 30078);
    return true;
}

// Rule R4: the APEX aperture value as an F-number, 2 to the power n / 2m.
bool CBCT_ExifFormatter::FormatAperture(CString& out)
{
    int32_t n = 0, m = 0;
    if (m_pOperator == nullptr || m_pOperator->GetRational(m_Entry, &n, &m) != 0)
        return FormatDefault(out);
    // Comes before the denominator test, so a zero numerator gets this text even over a zero
    // denominator.
    if (n == 0) {
        SetText(out, 10542);
        return true;
    }
    if (m == 0)
        return FormatDefault(out);
    // 3/1 gives 2 to the power 1.5, about 2.828. In rounded tenths that is 28, not a whole number,
    // so one decimal is kept: "F2.8". 4/1 gives 40 tenths and prints "F4".
    const double c = pow(2.0, static_cast<double>(n) / (2.0 * m));
    int x = 0;
    // pow can overflow to infinity for large n / m; FloorToInt rejects that as well as values that
    // are merely too big.
    if (!cbct_exif_formatter::FloorToInt(c * 10 + 0.5, &x))
        return FormatDefault(out);
    FormatText(out, cbct_exif_formatter::Template("F%%.%df", x % 10 != 0 ? 1 : 0), c);
    return true;
}

bool CBCT_ExifFormatter::FormatBrightness(CString& out)
{
    int32_t n = 0, m = 0;
    // A numerator of -1 is the bit pattern 0xFFFFFFFF read as signed; the denominator is not
    // looked at.
    if (m_pOperator != nullptr && m_pOperator->GetRational(m_Entry, &n, &m) == 0 && n == -1) {
        SetText(out, 10542);
        return true;
    }
    // Other values take the exposure bias form, with sign and "EV". That call reads the rational
    // again, so a failed read here ends in its default listing.
    return FormatExposureBias(out);
}

bool CBCT_ExifFormatter::FormatSubjectDistance(CString& out)
{
    int32_t n = 0, m = 0;
    // Two numerators have their own texts, whatever the denominator; other distances are listed as
    // stored by FormatDefault.
    if (m_pOperator != nullptr && m_pOperator->GetRational(m_Entry, &n, &m) == 0 && (n == -1 || n == 0)) {
        SetText(out, n == -1 ? 10543 : 10542);
        return true;
    }
    return FormatDefault(out);
}

bool CBCT_ExifFormatter::FormatDigitalZoom(CString& out)
{
    int32_t n = 0, m = 0;
    // A zero numerator has its own text; other ratios go to the default listing undivided.
    if (m_pOperator != nullptr && m_pOperator->GetRational(m_Entry, &n, &m) == 0 && n == 0) {
        SetText(out, 10564);
        return true;
    }
    return FormatDefault(out);
}

// The 35 mm focal length: its own value in millimetres.
bool CBCT_ExifFormatter::FormatFocalLength35(CString& out)
{
    int32_t v = 0;
    if (m_pOperator == nullptr || m_pOperator->GetInteger(m_Entry, &v) != 0)
        return FormatDefault(out);
    if (v == 0) {
        SetText(out, 10542);
        return true;
    }
    FormatText(out, "%d ", v);
    AppendText(out, 10511);
    return true;
}

// ---------------------------------------------------------------------------
// Versions, flash, components, maker note, CFA pattern

namespace {
namespace cbct_exif_formatter {

// Reads exactly four characters, with no NUL expected, so callers must supply at least that many.
// "0230" gives major 2 and, as the last character is '0', minor 3: "2.3". "0221" uses both minor
// digits: "2.21".
bool VersionText(CString& out, const uint8_t* d)
{
    const int major = 10 * (d[0] - '0') + (d[1] - '0');
    const int minor = d[3] == '0' ? d[2] - '0' : 10 * (d[2] - '0') + (d[3] - '0');
    FormatText(out, "%d.%d", major, minor);
    return true;
}

}  // namespace cbct_exif_formatter
}  // namespace

bool CBCT_ExifFormatter::ReadBytes(ITalByteArray** out)
{
    *out = nullptr;
    // Success promises a byte array object but says nothing about its contents; callers check size
    // and data pointer themselves.
    return m_pOperator != nullptr && m_pOperator->GetByteArray(m_Entry, out) == 0 && *out != nullptr;
}

bool CBCT_ExifFormatter::FormatExifVersion(CString& out)
{
    Held<ITalExifAccessor> exif;
    char version[4];
    if (!cbct_exif_formatter::QueryAccessor(m_pOperator, &exif.p) || exif.p->GetVersion(version) != 0)
        return FormatDefault(out);
    return cbct_exif_formatter::VersionText(out, reinterpret_cast<const uint8_t*>(version));
}

bool CBCT_ExifFormatter::FormatFlashPixVersion(CString& out)
{
    Held<ITalByteArray> bytes;
    // VersionText reads four bytes, so a shorter value is listed by FormatDefault instead.
    if (!ReadBytes(&bytes.p) || bytes.p->GetSize() < 4 || bytes.p->GetData() == nullptr)
        return FormatDefault(out);
    return cbct_exif_formatter::VersionText(out, bytes.p->GetData());
}

bool CBCT_ExifFormatter::FormatInteropVersion(CString& out)
{
    Held<ITalByteArray> bytes;
    if (!ReadBytes(&bytes.p) || bytes.p->GetSize() < 4 || bytes.p->GetData() == nullptr)
        return FormatDefault(out);
    const uint8_t* c = bytes.p->GetData();
    out.Empty();
    // Copies the characters without converting them, dropping just a leading '0': "0100" becomes
    // "1.00", so both minor digits stay, unlike in VersionText.
    if (c[0] != '0')
        out += static_cast<char>(c[0]);
    out += static_cast<char>(c[1]);
    out += ".";
    out += static_cast<char>(c[2]);
    out += static_cast<char>(c[3]);
    return true;
}

bool CBCT_ExifFormatter::FormatGpsVersion(CString& out)
{
    Held<ITalByteArray> bytes;
    if (!ReadBytes(&bytes.p))
        return FormatDefault(out);
    out.Empty();
    const uint8_t* b = bytes.p->GetData();
    for (int i = 0; b != nullptr && i < bytes.p->GetSize(); ++i) {
        if (i > 0)
            out += ".";
        out += static_cast<char>('0' + b[i]);
    }
    return true;
}

bool CBCT_ExifFormatter::FormatComponents(CString& out)
{
    Held<ITalByteArray> bytes;
    // Two exact four-byte orders have a text of their own; another order or length falls through
    // to the number listing.
    if (ReadBytes(&bytes.p) && bytes.p->GetSize() == 4 && bytes.p->GetData() != nullptr) {
        const uint8_t* b = bytes.p->GetData();
        if (b[0] == 1 && b[1] == 2 && b[2] == 3 && b[3] == 0) {
            SetText(out, 10313);
            return true;
        }
        if (b[0] == 4 && b[1] == 5 && b[2] == 6 && b[3] == 0) {
            SetText(out, 10312);
            return true;
        }
    }
    return FormatDefault(out);
}

bool CBCT_ExifFormatter::FormatFlash(CString& out)
{
    Held<ITalExifAccessor> exif;
    uint32_t f = 0;
    if (!cbct_exif_formatter::QueryAccessor(m_pOperator, &exif.p) || exif.p->GetFlash(&f) != 0)
        return FormatDefault(out);
    // With bit 0 clear, the remaining bits are ignored and one text serves them all.
    if ((f & 1) == 0) {
        SetText(out, 10453);
        return true;
    }
    static const int kTexts[8] = {10458, 10460, 10459, 10461, 10454, 10456, 10455, 10457};
    // Builds an index from 0 to 7: 4 when bits 3 and 4 hold the value 1, 2 when bit 6 is set, 1
    // when bits 1 and 2 hold 3. For 0x0F that is 4 + 0 + 1 = 5, text 10456. The order of kTexts
    // depends on these weights.
    const int k = 4 * (((f >> 3) & 3) == 1) + 2 * ((f & 0x40) != 0) + (((f >> 1) & 3) == 3);
    SetText(out, kTexts[k]);
    return true;
}

bool CBCT_ExifFormatter::FormatUserComment(CString& out)
{
    Held<ITalExifAccessor> exif;
    Held<ITalString> text;
    if (!cbct_exif_formatter::QueryAccessor(m_pOperator, &exif.p) || exif.p->GetUserComment(&text.p, 1) != 0 ||
        text.p == nullptr)
        return FormatDefault(out);
    const char* t = text.p->GetText();
    // A null text pointer is shown as an empty value, still with a true result.
    out = t != nullptr ? t : "";
    out.TrimRight();
    return true;
}

// The maker note shows the maker's name at its start: letters and digits
// up to a NUL inside the value; anything else leaves the row out.
bool CBCT_ExifFormatter::FormatMakerNote(CString& out)
{
    uint32_t size = 0;
    // Failures here return false and do not go to FormatDefault, because a raw listing of the note
    // is not wanted in the row.
    if (m_pOperator == nullptr || m_pOperator->GetRawValue(m_Entry, nullptr, &size) < 0)
        return false;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(size);
    } catch (...) {
        return false;
    }
    uint32_t got = size;
    if (size == 0 || m_pOperator->GetRawValue(m_Entry, buffer.data(), &got) != 0)
        return false;
    if (got > size)
        got = size;
    CString name;
    for (uint32_t i = 0; i < got; ++i) {
        const uint8_t c = buffer[i];
        // The name counts only once its NUL is reached: "Abc" and a NUL gives "Abc", while a NUL
        // in first place gives an empty text with a true result.
        if (c == 0) {
            out = name;
            return true;
        }
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
        name += static_cast<char>(c);
    }
    return false;  // no NUL within the value
}

bool CBCT_ExifFormatter::FormatCfaPattern(CString& out)
{
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    if (lib == nullptr || lib->createObject == nullptr || lib->tagId == nullptr || m_pOperator == nullptr)
        return FormatDefault(out);
    // The pattern is looked up by its tag path, 0x8769 and then 0xA302, not taken from m_Entry.
    // The FormatDefault fallbacks in this method still list m_Entry.
    Held<ITalStackExifID> path;
    if (lib->createObject(lib->tagId, reinterpret_cast<void**>(&path.p)) != 0 || path.p == nullptr)
        return FormatDefault(out);
    (void)path.p->Push(0x8769);
    (void)path.p->Push(0xA302);
    TalEntry entry{0, 0};
    if (m_pOperator->LocateEntry(path.p, &entry) != 0)
        return FormatDefault(out);
    uint32_t size = 0;
    // The value starts with two 16-bit counts, so fewer than 4 bytes can't be read as a pattern.
    // The same limit is tested again on the length really delivered.
    if (m_pOperator->GetRawValue(entry, nullptr, &size) < 0 || size < 4)
        return FormatDefault(out);
    std::vector<uint8_t> raw;
    try {
        raw.resize(size);
    } catch (...) {
        return FormatDefault(out);
    }
    uint32_t got = size;
    if (m_pOperator->GetRawValue(entry, raw.data(), &got) != 0 || got < 4)
        return FormatDefault(out);
    if (got > size)
        got = size;
    const bool intel = m_pOperator->IsIntelOrder();
    const int columns = Load16(raw.data(), intel);
    const int rows = Load16(raw.data() + 2, intel);
    // The pattern goes through the library's byte array, as the other
    // readers of the pattern take it.
    Held<ITalByteArray> pattern;
    // p and n first point at the raw bytes and move to the byte array only if that was created,
    // sized and filled; otherwise the loop below prints from raw.
    const uint8_t* p = raw.data() + 4;
    int32_t n = static_cast<int32_t>(got - 4);
    if (lib->byteArrayId != nullptr && lib->createObject(lib->byteArrayId, reinterpret_cast<void**>(&pattern.p)) == 0 &&
        pattern.p != nullptr && pattern.p->SetSize(n) == 0 && (n == 0 || pattern.p->GetData() != nullptr)) {
        if (n > 0)
            memcpy(pattern.p->GetData(), p, static_cast<size_t>(n));
        p = pattern.p->GetData();
        n = pattern.p->GetSize();
    }
    FormatText(out, "%d x %d : ", columns, rows);
    static const char* const kColours[7] = {"R ", "G ", "B ", "C ", "M ", "Y ", "W "};
    // Values 0 to 6 index kColours and higher ones print as numbers. Counts 2 and 2 with bytes 0,
    // 1, 1, 2 give "2 x 2 : R G G B" once the trailing blank is trimmed.
    for (int32_t i = 0; i < n; ++i) {
        if (p[i] < 7)
            out += kColours[p[i]];
        else
            AppendFormatted(out, "%d ", p[i]);
    }
    out.TrimRight();
    return true;
}

// ---------------------------------------------------------------------------
// GPS degrees and time

bool CBCT_ExifFormatter::DmsOrTime(CString& out, bool time)
{
    Held<ITalLongArray> values;
    // Six values are needed: three numerators, each followed by its denominator.
    if (m_pOperator == nullptr || m_pOperator->GetLongArray(m_Entry, &values.p) != 0 || values.p == nullptr ||
        values.p->GetCount() != 6 || values.p->GetData() == nullptr)
        return FormatDefault(out);
    const uint32_t* e = values.p->GetData();
    if (e[1] == 0 || e[3] == 0 || e[5] == 0)
        return FormatDefault(out);
    double part[3];
    int decimals[3];
    for (int i = 0; i < 3; ++i) {
        part[i] = static_cast<double>(e[2 * i]) / e[2 * i + 1];
        // The integer part of log10 of the denominator, counted exactly.
        decimals[i] = 0;
        // The denominator's size sets the decimals shown: 1 gives none, 100 gives two, and the
        // largest 32-bit value gives nine.
        for (uint32_t den = e[2 * i + 1]; den >= 10; den /= 10)
            ++decimals[i];
    }
    out.Empty();
    static const int kUnits[3] = {10586, 10587, 10588};
    for (int i = 0; i < 3; ++i) {
        // Times are joined by colons and padded to two digits: 9/1, 5/1, 3050/100 gives
        // "09:05:30.50". Degrees have no separator and no padding; the unit text after each part
        // divides them.
        if (time && i > 0)
            out += ":";
        AppendFormatted(out, cbct_exif_formatter::Template(time ? "%%02.%df" : "%%.%df", decimals[i]), part[i]);
        if (!time)
            AppendText(out, kUnits[i]);
    }
    return true;
}

bool CBCT_ExifFormatter::FormatDms(CString& out)
{
    return DmsOrTime(out, false);
}

bool CBCT_ExifFormatter::FormatGpsTime(CString& out)
{
    return DmsOrTime(out, true);
}
