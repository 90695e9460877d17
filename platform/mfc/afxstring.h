#ifndef CORVANE_AFXSTRING_H
#define CORVANE_AFXSTRING_H
// CString: a growable text in the system's multi-byte code page. The object
// is one pointer to the characters (a length and capacity header sits before
// them), so it has the size of a pointer; copies are deep. Searches, trims
// and case changes step over double-byte characters, so a trail byte is
// never taken for '\\' or a letter.
#include "afxcore.h"

#include <stdarg.h>

class CString {
public:
    CString();
    CString(const CString& other);
    CString(CString&& other) noexcept;
    CString(const char* text);  // null gives an empty text
    CString(const char* text, int length);
    CString(const unsigned char* text);
    CString(const wchar_t* text);  // converted to the ANSI code page
    explicit CString(char ch, int repeat = 1);
    ~CString();

    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* text);
    CString& operator=(const unsigned char* text);
    CString& operator=(const wchar_t* text);
    CString& operator=(char ch);

    // Size and access
    int GetLength() const { return Header()->length; }
    BOOL IsEmpty() const { return Header()->length == 0; }
    void Empty();
    char GetAt(int index) const;
    void SetAt(int index, char ch);
    char operator[](int index) const { return GetAt(index); }
    operator const char*() const { return m_pchData; }
    const char* GetString() const { return m_pchData; }

    // Appending
    CString& operator+=(const CString& other);
    CString& operator+=(const char* text);
    CString& operator+=(char ch);
    void Append(const char* text, int length);
    void Append(const char* text) { *this += text; }
    void AppendChar(char ch) { *this += ch; }
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);
    friend CString operator+(const CString& a, char b);
    friend CString operator+(char a, const CString& b);

    // Comparison: Compare is by bytes, CompareNoCase folds ASCII letters,
    // Collate* use the user's locale.
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;
    int Collate(const char* text) const;
    int CollateNoCase(const char* text) const;

    // Parts
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char* charSet) const;
    CString SpanExcluding(const char* charSet) const;
    CString Tokenize(const char* tokens, int& start) const;

    // Changes in place
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(char ch);
    CString& Trim(const char* charSet);
    CString& TrimLeft();
    CString& TrimLeft(char ch);
    CString& TrimLeft(const char* charSet);
    CString& TrimRight();
    CString& TrimRight(char ch);
    CString& TrimRight(const char* charSet);
    int Replace(char oldCh, char newCh);
    int Replace(const char* oldText, const char* newText);
    int Remove(char ch);
    int Insert(int index, char ch);
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);
    void Truncate(int length);

    // Searches: byte indexes of a character start, or -1.
    int Find(char ch, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* charSet) const;

    // Formatting (the CRT's printf rules). Pass a CString to %s as
    // (LPCTSTR)text or text.GetString().
    void Format(const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
    void Format(UINT formatId, ...);
    void FormatV(const char* format, va_list args);
    void AppendFormat(const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
    void AppendFormatV(const char* format, va_list args);
    // FormatMessageA inserts (%1, %2!d! ...).
    void FormatMessage(const char* format, ...);
    void FormatMessage(UINT formatId, ...);

    // Resources: the string table of AfxGetResourceHandle() (or the module given).
    BOOL LoadString(UINT id);
    BOOL LoadString(HINSTANCE module, UINT id);

    // Direct buffer access. GetBuffer gives room for at least minLength
    // characters and a terminator; ReleaseBuffer(-1) takes the length up to
    // the first zero byte.
    char* GetBuffer(int minLength);
    char* GetBuffer() { return GetBuffer(0); }
    char* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
    char* LockBuffer() { return GetBuffer(0); }
    void UnlockBuffer() { }
    void Preallocate(int length);
    void FreeExtra();

    BSTR AllocSysString() const;
    BOOL GetEnvironmentVariable(const char* name);

private:
    struct Data {
        int length;
        int capacity;  // characters, not counting the terminator; 0 for the shared empty text
    };
    Data* Header() const { return reinterpret_cast<Data*>(m_pchData) - 1; }
    void Assign(const char* text, int length);
    void Reserve(int capacity, bool keep);
    void SetLength(int length);
    void FormatFromResource(UINT formatId, va_list args);

    char* m_pchData;  // never null; the characters of this object only
};

inline bool operator==(const CString& a, const CString& b)
{
    return a.Compare(b) == 0;
}
inline bool operator==(const CString& a, const char* b)
{
    return a.Compare(b) == 0;
}
inline bool operator==(const char* a, const CString& b)
{
    return b.Compare(a) == 0;
}
inline bool operator!=(const CString& a, const CString& b)
{
    return a.Compare(b) != 0;
}
inline bool operator!=(const CString& a, const char* b)
{
    return a.Compare(b) != 0;
}
inline bool operator!=(const char* a, const CString& b)
{
    return b.Compare(a) != 0;
}
inline bool operator<(const CString& a, const CString& b)
{
    return a.Compare(b) < 0;
}
inline bool operator<(const CString& a, const char* b)
{
    return a.Compare(b) < 0;
}
inline bool operator<(const char* a, const CString& b)
{
    return b.Compare(a) > 0;
}
inline bool operator>(const CString& a, const CString& b)
{
    return a.Compare(b) > 0;
}
inline bool operator>(const CString& a, const char* b)
{
    return a.Compare(b) > 0;
}
inline bool operator>(const char* a, const CString& b)
{
    return b.Compare(a) < 0;
}
inline bool operator<=(const CString& a, const CString& b)
{
    return a.Compare(b) <= 0;
}
inline bool operator<=(const CString& a, const char* b)
{
    return a.Compare(b) <= 0;
}
inline bool operator<=(const char* a, const CString& b)
{
    return b.Compare(a) >= 0;
}
inline bool operator>=(const CString& a, const CString& b)
{
    return a.Compare(b) >= 0;
}
inline bool operator>=(const CString& a, const char* b)
{
    return a.Compare(b) >= 0;
}
inline bool operator>=(const char* a, const CString& b)
{
    return b.Compare(a) <= 0;
}

typedef CString CStringA;

// The code page whose lead bytes the layer's text scanning respects: the
// ANSI code page unless set (a program may set the code page its texts are
// in, as the CRT's _setmbcp does). Answers the previous one.
UINT AfxSetMultiByteCodePage(UINT codePage);
UINT AfxGetMultiByteCodePage();
// Whether a byte starts a double-byte character in that code page.
BOOL AfxIsLeadByte(unsigned char ch);

#endif
