#ifndef OVKZSTRING_H
#define OVKZSTRING_H
// The imaging library's own text types: the heap string OvkZString, path
// helpers (OvkZPath), Shift-JIS aware helpers (OvkZMbcs) and the text
// encoders that tell single-byte from double-byte characters.
// Text is bytes in the system's multi-byte code page; every length, index and
// count here is a byte count.

#include <stddef.h>

#if defined(__GNUC__)
#define OVKZ_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define OVKZ_PRINTF_FORMAT(f, a)
#endif

// A zero-terminated byte string on the heap. The text pointer is never null;
// the buffer is exactly the text plus its terminator and is never shared.
class OvkZString {
public:
    OvkZString();
    OvkZString(const OvkZString& other);
    OvkZString(const char* text);             // null gives the empty string
    OvkZString(const char* text, int count);  // at most count bytes, stops at a zero byte
    ~OvkZString();

    int GetLength() const;
    bool IsEmpty() const { return m_text[0] == 0; }
    char GetAt(int index) const { return m_text[index]; }  // 0..length, unchecked
    operator const char*() const { return m_text; }

    void Empty();

    OvkZString& operator=(const OvkZString& other);
    OvkZString& operator=(const char* text);
    OvkZString& operator=(char c);  // the byte 0 gives the empty text
    OvkZString& operator+=(const OvkZString& other);
    OvkZString& operator+=(const char* text);
    OvkZString& operator+=(char c);

    friend OvkZString operator+(const OvkZString& a, const OvkZString& b);
    friend OvkZString operator+(const OvkZString& a, const char* b);
    friend OvkZString operator+(const char* a, const OvkZString& b);

    bool operator==(const OvkZString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const OvkZString& other) const { return !(*this == other); }

    // 0 when equal ignoring ASCII case, -1 when text sorts before this string,
    // +1 when after (bytes unsigned). Null counts as the empty text.
    int CompareNoCase(const char* text) const;

    OvkZString Mid(int start, int count) const;
    OvkZString Mid(int start) const;
    OvkZString Left(int count) const;
    OvkZString Right(int count) const;

    int ReverseFind(char c) const;  // index of the last occurrence, or -1

    // printf-style formatting; any length, safe on every thread.
    void Format(const char* format, ...) OVKZ_PRINTF_FORMAT(2, 3);

    void SetString(const void* bytes, int count);  // first count bytes, stops at a zero byte
    void SetPascalString(const void* bytes);       // length byte, then that many bytes

    static OvkZString HexDigit(int value);  // "0".."9", "A".."F"; empty for other values

private:
    void Adopt(char* buffer);  // frees the old text, keeps buffer
    void Assign(const char* a, size_t na, const char* b = nullptr, size_t nb = 0);

    char* m_text;
};

// Path helpers. '\' and '/' both separate components; a 0x5C that is the
// second byte of a Shift-JIS character is not a separator.
namespace OvkZPath {
// Points just after the last separator (the whole text when there is none);
// null for null.
const char* FindFileName(const char* path);
char* FindFileName(char* path);
OvkZString RemoveTrailingSeparator(const OvkZString& path);
OvkZString GetFileName(const OvkZString& path, bool dropExtension);
OvkZString GetFileExt(const OvkZString& path, bool withDot);
}  // namespace OvkZPath

// Functions on zero-terminated texts that keep Shift-JIS (code page 932)
// double-byte characters whole.
namespace OvkZMbcs {
char* MakeLower(char* text);
char* MakeUpper(char* text);
int FindChar(const char* text, char c);
// Byte index of the last c that is a character of its own (never the second
// byte of a double-byte character); -1 when there is none or text is null.
int ReverseFindChar(const char* text, char c);
int IsLeadByte(const char* text, int index);
int IsTrailByte(const char* text, int index);
int CompareNoCase(const char* a, const char* b);  // 0x7FFFFFFF when either is null
int CompareNoCaseN(const char* a, const char* b, int count);
int ComparePrefixNoCase(const char* text, const char* prefix, int* prefixLength);
int CompareForSort(const char* a, const char* b);
// Whether a byte value is a Shift-JIS lead byte (0x81..0x9F, 0xE0..0xFC).
bool IsLeadByteValue(unsigned char c);
}  // namespace OvkZMbcs

// Byte-class tables for text layout: bit 0x01 of an entry means the byte may
// start a double-byte character, bit 0x02 that it may end one. The encoders
// are shared, stateless objects (one of each kind for the process).
class OvkZTextEncode {
public:
    enum { kClassLead = 0x01, kClassTrail = 0x02 };

    virtual const unsigned char* GetClassTable() const;
    virtual ~OvkZTextEncode() { }
    virtual int GetMaxCharBytes() const { return 1; }

    // Bytes in the character at text: 2 for a lead byte followed by a trail
    // byte, 0 at the terminator, else 1.
    int GetCharBytes(const char* text) const;

    // 0 and 2: Shift-JIS; 1: plain bytes; any other kind null.
    static OvkZTextEncode* GetEncoder(int kind);
};

class OvkZTextEncode_SJIS : public OvkZTextEncode {
public:
    const unsigned char* GetClassTable() const override;
    int GetMaxCharBytes() const override { return 2; }
};

#endif
