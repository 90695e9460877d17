/*
 * Holds a text as one zero-terminated heap buffer and stores no length, so each operation that
 * needs the length scans for the terminator. Most changes run through Assign, which joins up to
 * two pieces into a new buffer and passes it to Adopt, which swaps it in and frees the old one.
 * Substrings and sums are built the same way in a fresh result string. A failed allocation is not
 * reported: the target simply keeps its earlier text.
 */
#include "OvkZString.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Every operation that replaces the text allocates and fills the new buffer
// before it frees the old one, so a string may be assigned from itself or
// from a pointer into its own text.
//
// When the heap cannot give even one byte, a string points at a shared,
// never-freed empty buffer instead of null; an operation whose allocation
// fails leaves the string's text as it was.

namespace {
namespace ovkz_string {

// Shared by any number of strings, so it must never be written to or freed; FreeBuffer recognises
// it by address.
char g_emptyFallback[1] = {0};

char* NewEmptyBuffer()
{
    char* p = static_cast<char*>(malloc(1));
    if (p == nullptr)
        return g_emptyFallback;
    p[0] = 0;
    return p;
}

void FreeBuffer(char* p)
{
    if (p != g_emptyFallback)
        free(p);
}

// A null pointer counts as an empty text, which lets the callers pass one without a test of their
// own.
size_t LengthOf(const char* text)
{
    return text != nullptr ? strlen(text) : 0;
}

// Changes only a to z, whatever the locale; bytes above 127 stay as they are.
char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Bytes formatted on the stack before a heap buffer is needed.
const size_t kFormatStackBytes = 1024;

}  // namespace ovkz_string
}  // namespace

OvkZString::OvkZString() : m_text(ovkz_string::NewEmptyBuffer()) { }

// The string starts with a valid empty buffer because Assign frees the old one through Adopt, and
// because the copy stays empty if Assign cannot allocate.
OvkZString::OvkZString(const OvkZString& other) : m_text(ovkz_string::NewEmptyBuffer())
{
    Assign(other.m_text, strlen(other.m_text));
}

OvkZString::OvkZString(const char* text) : m_text(ovkz_string::NewEmptyBuffer())
{
    Assign(text, ovkz_string::LengthOf(text));
}

// Takes at most count bytes and stops at an earlier zero, so the source needs no terminator within
// count: "abc" with count 10 gives three characters.
OvkZString::OvkZString(const char* text, int count) : m_text(ovkz_string::NewEmptyBuffer())
{
    if (text != nullptr && count > 0)
        Assign(text, strnlen(text, static_cast<size_t>(count)));
}

OvkZString::~OvkZString()
{
    using namespace ovkz_string;
    FreeBuffer(m_text);
}

// Takes ownership of a buffer that must come from malloc or be the shared empty one.
void OvkZString::Adopt(char* buffer)
{
    using namespace ovkz_string;
    char* old = m_text;
    m_text = buffer;
    FreeBuffer(old);
}

void OvkZString::Assign(const char* a, size_t na, const char* b, size_t nb)
{
    // Refuses lengths whose sum plus the terminator would wrap around size_t and allocate too
    // little.
    if (na > SIZE_MAX - 1 - nb)
        return;
    char* buffer = static_cast<char*>(malloc(na + nb + 1));
    if (buffer == nullptr)
        return;
    // A null pointer is allowed with length 0, since memcpy is then skipped.
    if (na != 0)
        memcpy(buffer, a, na);
    if (nb != 0)
        memcpy(buffer + na, b, nb);
    buffer[na + nb] = 0;
    Adopt(buffer);
}

int OvkZString::GetLength() const
{
    return static_cast<int>(strlen(m_text));
}

void OvkZString::Empty()
{
    // A new buffer is taken instead of a zero written in place, which releases the memory of a
    // long text.
    Adopt(ovkz_string::NewEmptyBuffer());
}

OvkZString& OvkZString::operator=(const OvkZString& other)
{
    Assign(other.m_text, strlen(other.m_text));
    return *this;
}

OvkZString& OvkZString::operator=(const char* text)
{
    Assign(text, ovkz_string::LengthOf(text));
    return *this;
}

OvkZString& OvkZString::operator=(char c)
{
    // A zero character gives an empty string, not a text of one zero byte.
    Assign(&c, c != 0 ? 1 : 0);
    return *this;
}

// Each append allocates the exact new size and copies the whole text, so building a long text
// piece by piece costs more with every step.
OvkZString& OvkZString::operator+=(const OvkZString& other)
{
    Assign(m_text, strlen(m_text), other.m_text, strlen(other.m_text));
    return *this;
}

OvkZString& OvkZString::operator+=(const char* text)
{
    Assign(m_text, strlen(m_text), text, ovkz_string::LengthOf(text));
    return *this;
}

OvkZString& OvkZString::operator+=(char c)
{
    Assign(m_text, strlen(m_text), &c, c != 0 ? 1 : 0);
    return *this;
}

OvkZString operator+(const OvkZString& a, const OvkZString& b)
{
    OvkZString r;
    r.Assign(a.m_text, strlen(a.m_text), b.m_text, strlen(b.m_text));
    return r;
}

OvkZString operator+(const OvkZString& a, const char* b)
{
    OvkZString r;
    r.Assign(a.m_text, strlen(a.m_text), b, ovkz_string::LengthOf(b));
    return r;
}

OvkZString operator+(const char* a, const OvkZString& b)
{
    OvkZString r;
    r.Assign(a, ovkz_string::LengthOf(a), b.m_text, strlen(b.m_text));
    return r;
}

bool OvkZString::operator==(const OvkZString& other) const
{
    return strcmp(m_text, other.m_text) == 0;
}

bool OvkZString::operator==(const char* text) const
{
    // Null compares equal to an empty string.
    return strcmp(m_text, text != nullptr ? text : "") == 0;
}

// Note the sign: -1 when the argument sorts before this string.
int OvkZString::CompareNoCase(const char* text) const
{
    // Unsigned bytes make characters above 127 sort after ASCII, whether or not char is signed.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_text);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(ovkz_string::UpperAscii(static_cast<char>(*a)));
        unsigned char y = static_cast<unsigned char>(ovkz_string::UpperAscii(static_cast<char>(*b)));
        // The result is the reverse of strcmp's: "abc" against "ABD" gives 1, as C sorts before D.
        // A shorter text stops here too, its terminator differing from the other's letter.
        if (x != y)
            return y < x ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

// Out-of-range arguments are clamped, never refused: on "abcdef", start 4 and count 10 give "ef",
// and a start past the end gives an empty string.
OvkZString OvkZString::Mid(int start, int count) const
{
    int length = GetLength();
    if (start < 0)
        start = 0;
    if (start > length)
        start = length;
    if (count < 0)
        count = 0;
    // Comparing with the remainder avoids start + count, which could overflow for a large count.
    if (count > length - start)
        count = length - start;
    OvkZString r;
    r.Assign(m_text + start, static_cast<size_t>(count));
    return r;
}

OvkZString OvkZString::Mid(int start) const
{
    int length = GetLength();
    if (start < 0)
        start = 0;
    if (start > length)
        start = length;
    return OvkZString(m_text + start);
}

OvkZString OvkZString::Left(int count) const
{
    return Mid(0, count);
}

OvkZString OvkZString::Right(int count) const
{
    int length = GetLength();
    if (count < 0)
        count = 0;
    if (count > length)
        count = length;
    return OvkZString(m_text + (length - count));
}

int OvkZString::ReverseFind(char c) const
{
    const char* p = strrchr(m_text, c);
    // strrchr finds the terminator when asked for a zero character; that counts as not found.
    return (p != nullptr && c != 0) ? static_cast<int>(p - m_text) : -1;
}

// Formats into a stack buffer and, for a longer text, into a heap buffer of
// the exact size, so no buffer is shared between threads and no text is too
// long to format.
void OvkZString::Format(const char* format, ...)
{
    using namespace ovkz_string;
    if (format == nullptr) {
        Empty();
        return;
    }
    char small[kFormatStackBytes];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass over the arguments needs its own copy.
    va_copy(again, args);
    int needed = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(again);
        Empty();
        return;
    }
    // The count excludes the terminator: 1023 characters still fit the stack buffer, 1024 go to
    // the heap.
    if (static_cast<size_t>(needed) < sizeof small) {
        va_end(again);
        Assign(small, static_cast<size_t>(needed));
        return;
    }
    char* buffer = static_cast<char*>(malloc(static_cast<size_t>(needed) + 1));
    if (buffer != nullptr) {
        int written = vsnprintf(buffer, static_cast<size_t>(needed) + 1, format, again);
        // Only a complete second pass replaces the text; otherwise, as when malloc fails, the old
        // text stays. A formatting error in the first pass empties it instead.
        if (written == needed)
            Adopt(buffer);
        else
            free(buffer);
    }
    va_end(again);
}

void OvkZString::SetString(const void* bytes, int count)
{
    const char* text = static_cast<const char*>(bytes);
    if (text == nullptr || count <= 0) {
        Empty();
        return;
    }
    Assign(text, strnlen(text, static_cast<size_t>(count)));
}

void OvkZString::SetPascalString(const void* bytes)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (p == nullptr) {
        Empty();
        return;
    }
    const char* text = reinterpret_cast<const char*>(p + 1);
    // The first byte is the length, 0 to 255, and the text follows it: 3, a, b, c, d gives "abc".
    // A zero byte before that ends it sooner.
    Assign(text, strnlen(text, p[0]));
}

OvkZString OvkZString::HexDigit(int value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    // Only the low byte counts: 0x10A gives "A", while 16 and -1 (255 after the mask) give an
    // empty string.
    unsigned v = static_cast<unsigned>(value) & 0xFFu;
    OvkZString r;
    if (v < 16)
        r = kDigits[v];
    return r;
}
