// Path and name parts, words and quotes, numbers and picture kinds.
#include "CBCT_Calc.h"

#include <string.h>

#include "CBCT_CalcInternal.h"
#include "OvkZString.h"

namespace {
namespace cbct_calc_path {

// The cast comes first because a plain char may be signed: a byte such as 0x81 would otherwise
// arrive as a negative number.
bool IsLead(char c)
{
    return OvkZMbcs::IsLeadByteValue(static_cast<unsigned char>(c));
}

// Length of the longest prefix free of the given characters, stepping over
// double-byte characters (whose trail byte may equal one of them).
int SpanExcludingMb(const char* text, const char* forbidden)
{
    int i = 0;
    while (text[i] != 0) {
        if (IsLead(text[i])) {
            // A lead byte with nothing after it ends the span before the end of the text, so
            // NoUseString sees a span shorter than the name and answers 0.
            if (text[i + 1] == 0)
                break;
            i += 2;
            continue;
        }
        if (strchr(forbidden, text[i]) != nullptr)
            break;
        ++i;
    }
    return i;
}

bool EndsWith(const CString& text, const char* tail)
{
    int n = static_cast<int>(strlen(tail));
    // The length test has to come first: for a text shorter than the tail, the comparison would
    // start before the text.
    return text.GetLength() >= n && strcmp(static_cast<const char*>(text) + text.GetLength() - n, tail) == 0;
}

}  // namespace cbct_calc_path
}  // namespace

using OvkZMbcs::ReverseFindChar;

// ---------------------------------------------------------------------------
// Path and name parts

CString CBCT_Calc::GetEXT(CString path)
{
    int dot = ReverseFindChar(path, '.');
    return dot < 0 ? CString() : path.Mid(dot + 1);
}

CString CBCT_Calc::GetFolderPath(CString path)
{
    int slash = ReverseFindChar(path, '\\');
    if (slash < 0)
        return CString();
    CString folder = path.Left(slash);
    // "C:\a.jpg" is cut to "C:", which means the drive's current folder, hence the added
    // backslash. A deeper folder such as "C:\x" comes back without one.
    if (folder.GetLength() == 2)
        folder += '\\';  // a drive: its root
    return folder;
}

CString CBCT_Calc::GetFilePathResolveExt(CString path)
{
    int dot = ReverseFindChar(path, '.');
    return dot < 0 ? CString() : path.Left(dot);
}

CString CBCT_Calc::GetFileName(CString path)
{
    int slash = ReverseFindChar(path, '\\');
    CString name = slash < 0 ? path : path.Mid(slash + 1);
    // The folder is cut off before the dot is looked for, so "C:\a.b\c.jpg" gives "c" and the dot
    // in the folder name plays no part.
    int dot = ReverseFindChar(name, '.');
    return dot < 0 ? CString() : name.Left(dot);
}

CString CBCT_Calc::GetFileNameExt(CString path)
{
    int slash = ReverseFindChar(path, '\\');
    // A drive root such as "C:\" comes back whole, since nothing would be left after its
    // backslash.
    if (slash < 0 || (path.GetLength() == 3 && slash == 2))
        return path;
    return path.Mid(slash + 1);
}

int CBCT_Calc::CheckBackSlash(CString path)
{
    int length = path.GetLength();
    if (length < 3)
        return path == "\\" ? 1 : 0;
    if (OvkZMbcs::IsLeadByte(path, length - 2))
        return 0;  // the last byte is the second byte of a double-byte character
    return path[length - 1] == '\\' ? 1 : 0;
}

int CBCT_Calc::CheckFolderInFile(CString file, CString folder)
{
    int slash = ReverseFindChar(file, '\\');
    if (slash < 0)
        return 0;
    if (!CheckBackSlash(folder))
        folder += '\\';
    // Only a file directly in the folder matches: "C:\a\b\c.jpg" leaves "C:\a\b\", which differs
    // from "C:\a\".
    return OvkZMbcs::CompareNoCase(file.Left(slash + 1), folder) == 0 ? 1 : 0;
}

int CBCT_Calc::GetLeadByte(BYTE first, int room)
{
    // The room must hold the whole character and one byte more: with a room of 2, a single-byte
    // character gives 1 and a lead byte gives 0.
    int needed = OvkZMbcs::IsLeadByteValue(first) ? 3 : 2;
    return room < needed ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Words and quotes

CString CBCT_Calc::GetSpaceString(CString text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n')
        ++p;
    size_t word = strcspn(p, " \t\r");
    return CString(p, static_cast<int>(word));
}

CString CBCT_Calc::GetDoubleString(CString text)
{
    int first = text.Find('"');
    int last = ReverseFindChar(text, '"');
    // The text between the outermost quotes is taken, so quotes further in are kept. With a single
    // quote both searches find the same place and the result is empty.
    if (first < 0 || last <= first)
        return CString();
    return text.Mid(first + 1, last - first - 1);
}

int CBCT_Calc::NoUseString(CString name, int allowPath)
{
    const char* forbidden = allowPath ? "*?\"<>|" : "\\/:;*?\"<>|";
    return cbct_calc_path::SpanExcludingMb(name, forbidden) == name.GetLength() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Numbers

CString CBCT_Calc::GetSequentialNumber(unsigned __int64 value, int width)
{
    CString text;
    if (value <= 0xFFFFFFFFull) {
        text.Format("%0*u", width, static_cast<unsigned>(value));
        return text;
    }
    // Larger values are printed in parts that each fit 32 bits: 12345678901234 splits into 1234
    // and 5678901234, and that remainder, still above 32 bits, into 56789 and 01234. The zero
    // padding keeps the inner zeros; the width is not used here.
    const unsigned __int64 kSplit = 10000000000ull;  // ten digits
    unsigned __int64 remainder = value % kSplit;
    text.Format("%u", static_cast<unsigned>(value / kSplit));
    if (remainder > 0xFFFFFFFFull)
        text.AppendFormat("%0*u%0*u", 5, static_cast<unsigned>(remainder / 100000), 5,
                          static_cast<unsigned>(remainder % 100000));
    else
        text.AppendFormat("%0*u", 10, static_cast<unsigned>(remainder));
    return text;
}

int CBCT_Calc::GetFileMaxCnt(int digits)
{
    switch (digits) {
    case 1:
        return 9;
    case 2:
        return 99;
    case 3:
        return 999;
    case 4:
        return 9999;
    default:
        return 0;
    }
}

unsigned __int64 CBCT_Calc::atoUint64(LPCSTR text)
{
    if (text == nullptr)
        return 0;
    const unsigned __int64 kMax = ~0ull;
    unsigned __int64 value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        // The limit is tested before multiplying, because an overflow would wrap unnoticed. After
        // 1844674407370955161 a digit 5 still passes and gives 2^64 - 1, while a digit 6 lowers
        // the limit by one and is refused.
        unsigned digit = static_cast<unsigned>(*p - '0');
        // A number above 2^64 - 1 is no number this type can hold.
        if (value > (kMax - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

// ---------------------------------------------------------------------------
// Picture kinds

int CBCT_Calc::CheckFileFormat(CString path)
{
    static const char* const kEndings[] = {".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".trf", ".png", ".psd", ".tef"};
    // The endings are compared byte for byte in lower case; path is a by-value parameter, so the
    // caller's text keeps its case.
    path.MakeLower();
    for (const char* ending : kEndings) {
        if (cbct_calc_path::EndsWith(path, ending))
            return 1;
    }
    return 0;
}

int CBCT_Calc::CheckFileType(CString path)
{
    struct Kind {
        const char* ext;
        int bit;
    };
    // Both spellings of a kind share one bit, so "a.TIF" and "a.tiff" both give 16.
    static const Kind kKinds[] = {{"jpg", 4},  {"jpeg", 4},  {"tif", 16},  {"tiff", 16}, {"bmp", 32},
                                  {"trf", 64}, {"png", 128}, {"psd", 256}, {"tef", 512}};
    CString ext = GetEXT(path);
    ext.MakeLower();
    for (const Kind& k : kKinds) {
        if (ext == k.ext)
            return k.bit;
    }
    return 0;
}
