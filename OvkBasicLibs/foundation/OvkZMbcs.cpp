/*
 * Handles paths and texts byte by byte without mistaking the second byte of a double-byte
 * character for a separator, a letter or a searched character. Such a byte cannot be recognised by
 * its value alone, so the searches and position tests walk forward from the start of the text,
 * even to find the last match. The path functions build on that walk to split off names and
 * extensions. The encoder classes answer character lengths from a table of byte classes, which the
 * derived class replaces. Indexes and lengths are in bytes throughout.
 */
#include "OvkZString.h"

#include <ctype.h>
#include <string.h>

// Shift-JIS (code page 932) helpers. The lead-byte ranges are fixed whatever
// the system's code page: names from the maker's cameras and older catalogues
// are Shift-JIS. A lead byte and the byte after it form one character; a lead
// byte just before the terminator ends every walk, so no walk reads past it.

namespace {
namespace ovkz_mbcs {

bool IsLead(char c)
{
    return OvkZMbcs::IsLeadByteValue(static_cast<unsigned char>(c));
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Index of the last single-byte character of text that matches (the second
// byte of a double-byte character is never looked at), or -1.
template <class Match> int LastMatch(const char* text, Match matches)
{
    // The bytes 0x83 0x5C form one character whose second byte equals a backslash. A search from
    // the end would stop on it, while this walk steps over both.
    int last = -1;
    for (int i = 0; text[i] != 0;) {
        if (IsLead(text[i])) {
            // Stepping by two here would jump over the terminator.
            if (text[i + 1] == 0)
                break;
            i += 2;
            continue;
        }
        if (matches(text[i]))
            last = i;
        ++i;
    }
    return last;
}

// Index of the last real separator of a path, or -1.
int LastSeparator(const char* path)
{
    return LastMatch(path, IsSeparator);
}

// Where the character holding byte index of text starts, and whether it is a
// double-byte one; -1 for an index at or past the terminator.
int CharacterAt(const char* text, int index, bool* doubleByte)
{
    for (int i = 0; text[i] != 0;) {
        const int n = IsLead(text[i]) && text[i + 1] != 0 ? 2 : 1;
        // A negative index would match the first character, so callers refuse it beforehand. The
        // doubleByte flag is written just when a character is found.
        if (index < i + n) {
            *doubleByte = n == 2;
            return i;
        }
        i += n;
    }
    return -1;
}

signed char UpperSigned(signed char c)
{
    // Changes ASCII letters alone; bytes from 0x80 up are negative here and pass through.
    return (c >= 'a' && c <= 'z') ? static_cast<signed char>(c - 'a' + 'A') : c;
}

// Sorting weight of a byte below 0x80: control characters first, then space
// and punctuation, then digits, then letters without regard to case.
unsigned SortWeight(unsigned char c)
{
    // The bases lie 0x1000 apart and c is below 0x80, so the groups cannot overlap. An underscore
    // gets 0x105F, the digit 0 gets 0x2030, and both A and a get 0x4041.
    if (c < 0x20)
        return c;
    if (c >= '0' && c <= '9')
        return 0x2000u + c;
    if (c >= 'A' && c <= 'Z')
        return 0x4000u + c;
    if (c >= 'a' && c <= 'z')
        return 0x4000u + (c - 'a' + 'A');
    return 0x1000u + c;
}

template <int (*Map)(int)> char* MapCase(char* text)
{
    if (text == nullptr)
        return nullptr;
    for (char* p = text; *p != 0;) {
        if (IsLead(*p)) {
            if (p[1] == 0)
                break;
            // The second byte may have the value of a letter, such as 0x61, and changing its case
            // would make a different character.
            p += 2;
            continue;
        }
        *p = static_cast<char>(Map(static_cast<unsigned char>(*p)));
        ++p;
    }
    return text;
}

struct ClassTable {
    unsigned char entry[256];
};

ClassTable BuildSjisTable()
{
    ClassTable t = {};
    for (int c = 0; c < 256; ++c) {
        // Lead values are also valid second bytes, so they carry both classes. 0x7F and the values
        // above 0xFC keep 0 and belong to neither.
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
            t.entry[c] = OvkZTextEncode::kClassLead | OvkZTextEncode::kClassTrail;
        else if ((c >= 0x40 && c <= 0x7E) || c == 0x80 || (c >= 0xA0 && c <= 0xDF))
            t.entry[c] = OvkZTextEncode::kClassTrail;
    }
    return t;
}

}  // namespace ovkz_mbcs
}  // namespace

// ---------------------------------------------------------------- paths

const char* OvkZPath::FindFileName(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // Without a separator the index is -1, and the sum gives the whole path. In C:\a\b.jpg the
    // last separator is at 4, so the name starts at 5. A path that ends in a separator gives an
    // empty name.
    return path + (ovkz_mbcs::LastSeparator(path) + 1);
}

char* OvkZPath::FindFileName(char* path)
{
    // The cast to const selects the other overload; without it the function would call itself.
    return const_cast<char*>(FindFileName(static_cast<const char*>(path)));
}

OvkZString OvkZPath::RemoveTrailingSeparator(const OvkZString& path)
{
    int length = path.GetLength();
    // A path that is just one separator is kept.
    if (length <= 1)
        return path;
    char last = path.GetAt(length - 1);
    // A slash is below the range of second bytes and needs no check. A backslash can be a second
    // byte, so the walk must confirm it.
    if (last == '/' || (last == '\\' && ovkz_mbcs::LastSeparator(path) == length - 1))
        return path.Left(length - 1);
    return path;
}

OvkZString OvkZPath::GetFileName(const OvkZString& path, bool dropExtension)
{
    OvkZString trimmed = RemoveTrailingSeparator(path);
    OvkZString name(FindFileName(static_cast<const char*>(trimmed)));
    if (dropExtension) {
        int dot = name.ReverseFind('.');
        // A dot at the very end starts no extension, so the name is kept whole. GetFileExt uses
        // the same rule, so the shortened name and the extension with its dot add up to the full
        // name.
        if (dot >= 0 && dot != name.GetLength() - 1)
            return name.Left(dot);
    }
    return name;
}

OvkZString OvkZPath::GetFileExt(const OvkZString& path, bool withDot)
{
    OvkZString name = GetFileName(path, false);
    int dot = name.ReverseFind('.');
    if (dot < 0 || dot == name.GetLength() - 1)
        return OvkZString();
    // For a.tar.gz this is .gz or gz, as the last dot decides.
    return name.Mid(withDot ? dot : dot + 1);
}

// ---------------------------------------------------------------- texts

bool OvkZMbcs::IsLeadByteValue(unsigned char c)
{
    // The gap from 0xA0 to 0xDF holds the single-byte half-width katakana.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

char* OvkZMbcs::MakeLower(char* text)
{
    return ovkz_mbcs::MapCase<tolower>(text);
}

char* OvkZMbcs::MakeUpper(char* text)
{
    return ovkz_mbcs::MapCase<toupper>(text);
}

int OvkZMbcs::FindChar(const char* text, char c)
{
    if (text == nullptr)
        return -1;
    // Searching for the terminator itself gives -1, as the loop ends before comparing it.
    for (int i = 0; text[i] != 0;) {
        if (ovkz_mbcs::IsLead(text[i])) {
            if (text[i + 1] == 0)
                break;
            i += 2;
            continue;
        }
        if (text[i] == c)
            return i;
        ++i;
    }
    return -1;
}

int OvkZMbcs::ReverseFindChar(const char* text, char c)
{
    if (text == nullptr)
        return -1;
    return ovkz_mbcs::LastMatch(text, [c](char x) { return x == c; });
}

int OvkZMbcs::IsLeadByte(const char* text, int index)
{
    if (text == nullptr || index < 0)
        return 0;
    bool doubleByte = false;
    // CharacterAt must run before doubleByte is read, which the order of && ensures. A lead byte
    // just before the terminator counts as a single byte and gives 0.
    return ovkz_mbcs::CharacterAt(text, index, &doubleByte) == index && doubleByte;
}

int OvkZMbcs::IsTrailByte(const char* text, int index)
{
    if (text == nullptr || index < 1)
        return 0;
    bool doubleByte = false;
    // In a double-byte character, its second byte is the one whose character starts one place
    // earlier.
    return ovkz_mbcs::CharacterAt(text, index, &doubleByte) == index - 1 && doubleByte;
}

// Bytes are taken as signed, so a name that starts with a double-byte
// character sorts before one that starts with a single-byte character.
int OvkZMbcs::CompareNoCase(const char* a, const char* b)
{
    using namespace ovkz_mbcs;
    // No byte difference reaches this value, so a null text cannot pass for equal, even against
    // another null.
    if (a == nullptr || b == nullptr)
        return 0x7FFFFFFF;
    const signed char* p = reinterpret_cast<const signed char*>(a);
    const signed char* q = reinterpret_cast<const signed char*>(b);
    for (;;) {
        if (*p == 0 && *q == 0)
            return 0;
        signed char x = *p;
        signed char y = *q;
        bool leadX = IsLead(x);
        bool leadY = IsLead(y);
        if (leadX) {
            // As a signed byte 0x83 is -125, so against A (65) the result is -190 and the
            // double-byte text comes first.
            if (!leadY)
                return x - UpperSigned(y);
            if (x != y)
                return x - y;
            // Second bytes are compared exactly, without regard to letters.
            if (p[1] != q[1])
                return p[1] - q[1];
            // Both texts end in a lone lead byte; stepping by two would pass their terminators.
            if (p[1] == 0)
                return 0;
            p += 2;
            q += 2;
            continue;
        }
        if (leadY)
            return UpperSigned(x) - y;
        signed char ux = UpperSigned(x);
        signed char uy = UpperSigned(y);
        if (ux != uy)
            return ux - uy;
        ++p;
        ++q;
    }
}

int OvkZMbcs::CompareNoCaseN(const char* a, const char* b, int count)
{
    if (a == nullptr || b == nullptr)
        return 0x7FFFFFFF;
    // A negative count would turn into a huge size_t in the cast below.
    if (count <= 0)
        return 0;
    return _strnicmp(a, b, static_cast<size_t>(count));
}

int OvkZMbcs::ComparePrefixNoCase(const char* text, const char* prefix, int* prefixLength)
{
    int length = prefix != nullptr ? static_cast<int>(strlen(prefix)) : 0;
    // Set before the null checks, so the caller gets a length on every path, 0 for a null prefix.
    if (prefixLength != nullptr)
        *prefixLength = length;
    if (text == nullptr || prefix == nullptr)
        return 0x7FFFFFFF;
    // Zero means that text starts with prefix; an empty prefix matches any text that is not null.
    return length > 0 ? _strnicmp(text, prefix, static_cast<size_t>(length)) : 0;
}

int OvkZMbcs::CompareForSort(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a != nullptr ? a : "");
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b != nullptr ? b : "");
    if (q[0] == 0)
        return 1;
    size_t lengthB = strlen(reinterpret_cast<const char*>(q));
    for (size_t i = 0; p[i] != 0; ++i) {
        if (i >= lengthB)
            return 1;
        unsigned char x = p[i];
        unsigned char y = q[i];
        if (x == y)
            continue;
        // Bytes from 0x80 up sort after the lower ones here, the reverse of CompareNoCase. Two of
        // them compare by raw value.
        if (x >= 0x80)
            return y >= 0x80 ? x - y : 1;
        if (y >= 0x80)
            return -1;
        unsigned wx = ovkz_mbcs::SortWeight(x);
        unsigned wy = ovkz_mbcs::SortWeight(y);
        // Equal weights mean the same letter in another case, so the scan goes on. An underscore
        // comes before the digit 1 here (0x105F against 0x2031), although its byte value is
        // higher.
        if (wx != wy)
            return static_cast<int>(wx) - static_cast<int>(wy);
    }
    return 0;
}

// ---------------------------------------------------------------- encoders

const unsigned char* OvkZTextEncode::GetClassTable() const
{
    // An all-zero table has no lead bytes, so GetCharBytes gives 1 for any text that is not empty.
    static const ovkz_mbcs::ClassTable kPlain = {};
    return kPlain.entry;
}

const unsigned char* OvkZTextEncode_SJIS::GetClassTable() const
{
    // Filled on the first call and kept for the life of the process, so the returned pointer stays
    // valid.
    static const ovkz_mbcs::ClassTable kSjis = ovkz_mbcs::BuildSjisTable();
    return kSjis.entry;
}

int OvkZTextEncode::GetCharBytes(const char* text) const
{
    if (text == nullptr || text[0] == 0)
        return 0;
    const unsigned char* table = GetClassTable();
    unsigned char first = static_cast<unsigned char>(text[0]);
    unsigned char second = static_cast<unsigned char>(text[1]);
    // Both bytes must fit: 0x83 followed by a space counts as 1 here, whereas the OvkZMbcs walks
    // step over both.
    if ((table[first] & kClassLead) != 0 && second != 0 && (table[second] & kClassTrail) != 0)
        return 2;
    return 1;
}

OvkZTextEncode* OvkZTextEncode::GetEncoder(int kind)
{
    // One of each for the process; they hold no state.
    static OvkZTextEncode s_plain;
    static OvkZTextEncode_SJIS s_sjis;
    // Kinds 0 and 2 share one encoder. The objects are static, so callers must not delete them,
    // and an unknown kind gives null, which callers have to check.
    switch (kind) {
    case 0:
    case 2:
        return &s_sjis;
    case 1:
        return &s_plain;
    default:
        return nullptr;
    }
}
