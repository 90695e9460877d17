/*
 * Implements a byte string that owns its text through one pointer, m_pchData, with length and
 * capacity stored just in front of the characters. Assign and Append store text, calling Reserve
 * for room and SetLength for the length and terminator; a string that never held text points to
 * one shared static block instead of the heap. Searches, trims and case changes step by whole
 * characters with the help of a process-wide lead-byte table. Code that writes through GetBuffer
 * must finish with ReleaseBuffer, because the write itself does not update the stored length.
 */
#include "afxstring.h"

#include <ctype.h>
#include <limits.h>
#include <oleauto.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>

namespace {
namespace afx_string {

// The shared empty text: a header with capacity 0 and a zero byte. Never
// written; Reserve() leaves it for a heap block before any write.
struct EmptyText {
    int length;
    // Capacity 0 marks the shared text for SetLength and ReleaseBuffer. No heap block has it,
    // since Reserve allocates only when more than the present capacity is asked for.
    int capacity;
    char text[8];
};
EmptyText g_empty = {0, 0, {0}};

char* EmptyChars()
{
    return g_empty.text;
}

// Frees the heap block of a text; the shared empty text is never freed.
void FreeChars(char* chars)
{
    // The pointer is to the characters, so the block from malloc starts two ints earlier. That
    // distance must equal sizeof(Data), which Reserve skips when it places the characters.
    if (chars != g_empty.text)
        free(chars - 2 * sizeof(int));
}

// Lead-byte table of the scanning code page, rebuilt when the code page changes.
struct LeadBytes {
    // Zero means not built yet; IsLead then builds the table for the ANSI code page.
    std::atomic<UINT> codePage{0};
    bool lead[256] = {};
    std::mutex lock;  // guards a rebuild of lead[]
};
LeadBytes& Leads()
{
    static LeadBytes leads;
    return leads;
}

// The table is collected in a local array and the code page number is stored last, so a thread
// that sees a nonzero number on first use finds the table filled. A single-byte or unknown code
// page has no lead bytes here, and each byte then counts as one character.
void BuildLeadBytes(LeadBytes& t, UINT codePage)
{
    std::lock_guard<std::mutex> guard(t.lock);
    bool lead[256] = {};
    CPINFO info;
    if (GetCPInfo(codePage, &info) && info.MaxCharSize > 1) {
        // LeadByte holds pairs of first and last value, ended by zero. Code page 932 has 0x81 to
        // 0x9F and 0xE0 to 0xFC, so i = 0 marks 31 entries and i = 2 marks 29. The inner counter
        // is an int because a byte would wrap in a range ending at 255.
        for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
            for (int b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b)
                lead[b] = true;
    }
    memcpy(t.lead, lead, sizeof(lead));
    t.codePage.store(codePage);
}

inline bool IsLead(unsigned char c)
{
    LeadBytes& t = Leads();
    if (t.codePage.load() == 0)
        BuildLeadBytes(t, GetACP());
    return t.lead[c];
}

// Length in bytes of the character at p (1 or 2; a lead byte before the
// terminator counts as one).
inline int CharLen(const char* p)
{
    // Without the test of p[1], a walk over text cut inside a two-byte character would step past
    // the terminator.
    return (IsLead(static_cast<unsigned char>(*p)) && p[1] != 0) ? 2 : 1;
}

// Null counts as empty, so constructors and assignments accept it.
inline int SafeLength(const char* text)
{
    return text ? static_cast<int>(strlen(text)) : 0;
}

// Whether a one- or two-byte character occurs in a set of characters.
bool InSet(const char* ch, int len, const char* set)
{
    // Whole characters are compared, so a trail byte in the set cannot match a single-byte
    // character of the same value. An empty set matches nothing.
    for (const char* s = set; *s; s += CharLen(s)) {
        int sl = CharLen(s);
        if (sl == len && memcmp(s, ch, len) == 0)
            return true;
    }
    return false;
}

inline bool IsSpaceChar(const char* p, int len)
{
    // isspace needs a value in the range of unsigned char; a plain char from 0x80 up could be
    // negative.
    return len == 1 && isspace(static_cast<unsigned char>(*p));
}

// The first character of text that does not match (match(p, len)).
template <class Match> const char* SkipMatching(const char* text, Match match)
{
    // The walk stops at the terminator at the latest, so callers can test the result for zero to
    // see whether the text ran out.
    while (*text && match(text, CharLen(text)))
        text += CharLen(text);
    return text;
}

// A match for the characters of a set.
auto InSetOf(const char* set)
{
    // The match keeps only the pointer, so the set must outlive it.
    return [set](const char* c, int len) { return InSet(c, len, set); };
}

auto NotInSetOf(const char* set)
{
    return [set](const char* c, int len) { return !InSet(c, len, set); };
}

// Where the trailing run of matching characters starts, or null. The walk
// goes forwards to keep to character starts.
template <class Match> const char* TrailingRun(const char* text, Match match)
{
    // In "ab  c  " the run starts at 2, is dropped at c and starts again at 5, which is returned.
    const char* runStart = nullptr;
    for (const char* p = text; *p; p += CharLen(p)) {
        if (match(p, CharLen(p))) {
            if (runStart == nullptr)
                runStart = p;
        } else {
            runStart = nullptr;
        }
    }
    return runStart;
}

char FoldAscii(char c)
{
    // Only A to Z change, whatever the locale.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace afx_string
}  // namespace

// Switches the table for the whole process, so existing strings are scanned by the new code page
// from then on. Zero selects the ANSI code page, and the returned value can be passed back to
// restore the former setting.
UINT AfxSetMultiByteCodePage(UINT codePage)
{
    UINT previous = AfxGetMultiByteCodePage();
    afx_string::BuildLeadBytes(afx_string::Leads(), codePage ? codePage : GetACP());
    return previous;
}

UINT AfxGetMultiByteCodePage()
{
    UINT cp = afx_string::Leads().codePage.load();
    return cp ? cp : GetACP();
}

BOOL AfxIsLeadByte(unsigned char ch)
{
    return afx_string::IsLead(ch);
}

// ---------------------------------------------------------------------------
// Storage

CString::CString() : m_pchData(afx_string::EmptyChars()) { }

// The pointer must be valid before Assign runs, because Assign reads the capacity from the header
// in front of it.
CString::CString(const CString& other) : m_pchData(afx_string::EmptyChars())
{
    Assign(other.m_pchData, other.GetLength());
}

// Takes over the block and leaves other on the shared empty text, so its destructor frees nothing
// and it can be used again.
CString::CString(CString&& other) noexcept : m_pchData(other.m_pchData)
{
    other.m_pchData = afx_string::EmptyChars();
}

CString::CString(const char* text) : m_pchData(afx_string::EmptyChars())
{
    Assign(text, afx_string::SafeLength(text));
}

CString::CString(const char* text, int length) : m_pchData(afx_string::EmptyChars())
{
    // Null text or a negative length gives an empty string; otherwise exactly length bytes are
    // copied, zero bytes included.
    if (text == nullptr || length < 0)
        length = 0;
    Assign(text, length);
}

CString::CString(const unsigned char* text) : CString(reinterpret_cast<const char*>(text)) { }

CString::CString(const wchar_t* text) : m_pchData(afx_string::EmptyChars())
{
    *this = text;
}

CString::CString(char ch, int repeat) : m_pchData(afx_string::EmptyChars())
{
    if (repeat > 0) {
        // Must come before memset, which would otherwise write into the shared empty text.
        Reserve(repeat, false);
        memset(m_pchData, ch, repeat);
        SetLength(repeat);
    }
}

CString::~CString()
{
    afx_string::FreeChars(m_pchData);
}

CString& CString::operator=(const CString& other)
{
    if (this != &other)
        Assign(other.m_pchData, other.GetLength());
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    // Without this test, a move to itself would free the text and end up empty.
    if (this != &other) {
        afx_string::FreeChars(m_pchData);
        m_pchData = other.m_pchData;
        other.m_pchData = afx_string::EmptyChars();
    }
    return *this;
}

CString& CString::operator=(const char* text)
{
    Assign(text, afx_string::SafeLength(text));
    return *this;
}

CString& CString::operator=(const unsigned char* text)
{
    return *this = reinterpret_cast<const char*>(text);
}

CString& CString::operator=(const wchar_t* text)
{
    Empty();
    if (text == nullptr || *text == 0)
        return *this;
    // The length -1 makes the count include the terminator: "ab" gives 3, so the buffer needs room
    // for 2 and the terminator uses Reserve's extra byte. A count of 1 is empty text and 0 a
    // failure. The ANSI code page is used, whatever AfxSetMultiByteCodePage has set.
    int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 1)
        return *this;
    char* buffer = GetBuffer(needed - 1);
    WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, needed, nullptr, nullptr);
    ReleaseBuffer(needed - 1);
    return *this;
}

CString& CString::operator=(char ch)
{
    Assign(&ch, 1);
    return *this;
}

// Copies length bytes of text (which may lie inside this object's buffer).
void CString::Assign(const char* text, int length)
{
    if (length <= 0 || text == nullptr) {
        SetLength(0);
        return;
    }
    // When the text fits, memmove is needed because it may overlap the buffer, as when TrimLeft
    // assigns its own tail. Otherwise the bytes are copied to a new block first, and the move then
    // frees the old one.
    if (length <= Header()->capacity) {
        memmove(m_pchData, text, length);
    } else {
        CString copy;
        copy.Reserve(length, false);
        memcpy(copy.m_pchData, text, length);
        *this = static_cast<CString&&>(copy);
    }
    SetLength(length);
}

// Makes room for capacity characters and a terminator; keeps the text when asked.
void CString::Reserve(int capacity, bool keep)
{
    if (capacity < 0)
        AfxThrowInvalidArgException();
    Data* old = Header();
    // A request that fits leaves the block alone, so pointers into the text stay valid; a larger
    // one moves the text and makes them invalid.
    if (capacity <= old->capacity)
        return;
    // Grow by half again so appends stay linear.
    long long grown = static_cast<long long>(old->capacity) + old->capacity / 2;
    // A block of 100 asked for 101 becomes 150, while a request for 400 gets 400. The sums are
    // made in 64 bits because half as much again could overflow an int; near the limit only the
    // requested size is taken.
    long long want = capacity > grown ? capacity : grown;
    if (want > INT_MAX - 64)
        want = capacity;
    Data* block = static_cast<Data*>(malloc(sizeof(Data) + static_cast<size_t>(want) + 1));
    if (block == nullptr)
        AfxThrowMemoryException();
    block->capacity = static_cast<int>(want);
    // Without keep the length stays 0, and the caller sets it after filling the block.
    block->length = 0;
    char* chars = reinterpret_cast<char*>(block + 1);
    int kept = 0;
    if (keep && old->length > 0) {
        memcpy(chars, m_pchData, old->length);
        kept = block->length = old->length;
    }
    // A caller that fills the buffer from GetBuffer() without a terminator
    // still finds zeros after its text.
    memset(chars + kept, 0, static_cast<size_t>(want) + 1 - kept);
    // Freed only now, since the kept text and the old header were read from this block.
    afx_string::FreeChars(m_pchData);
    m_pchData = chars;
}

// The caller must have reserved at least length characters; the terminator goes into the extra
// byte that Reserve allocates.
void CString::SetLength(int length)
{
    if (Header()->capacity == 0)
        return;  // the shared empty text stays as it is
    Header()->length = length;
    m_pchData[length] = 0;
}

// Keeps a heap block for later text; FreeExtra gives it back.
void CString::Empty()
{
    SetLength(0);
}

char CString::GetAt(int index) const
{
    // An index equal to the length is allowed and reads the terminator. SetAt refuses it, which
    // also keeps the shared empty text from being written.
    if (index < 0 || index > GetLength())
        AfxThrowInvalidArgException();
    return m_pchData[index];
}

void CString::SetAt(int index, char ch)
{
    if (index < 0 || index >= GetLength())
        AfxThrowInvalidArgException();
    m_pchData[index] = ch;
}

// ---------------------------------------------------------------------------
// Appending

void CString::Append(const char* text, int length)
{
    if (text == nullptr || length <= 0)
        return;
    int old = GetLength();
    // Added in 64 bits, because an int sum could overflow before the test.
    if (static_cast<long long>(old) + length > INT_MAX - 64)
        AfxThrowMemoryException();
    if (old + length > Header()->capacity) {
        // text may point into this object's buffer: copy it out first.
        if (text >= m_pchData && text <= m_pchData + old) {
            CString copy(text, length);
            Reserve(old + length, true);
            memcpy(m_pchData + old, copy.m_pchData, length);
        } else {
            Reserve(old + length, true);
            memcpy(m_pchData + old, text, length);
        }
    } else {
        // The copy starts on the old terminator and SetLength writes the new one: "ab" appended to
        // itself lands at 2, with the terminator at 4.
        memmove(m_pchData + old, text, length);
    }
    SetLength(old + length);
}

CString& CString::operator+=(const CString& other)
{
    Append(other.m_pchData, other.GetLength());
    return *this;
}

CString& CString::operator+=(const char* text)
{
    Append(text, afx_string::SafeLength(text));
    return *this;
}

CString& CString::operator+=(char ch)
{
    Append(&ch, 1);
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    CString r;
    // Room for both parts is made at once, so the two appends need no further allocation.
    r.Preallocate(a.GetLength() + b.GetLength());
    r += a;
    r += b;
    return r;
}

CString operator+(const CString& a, const char* b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const char* a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, char b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(char a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

// ---------------------------------------------------------------------------
// Comparison

int CString::Compare(const char* text) const
{
    // Plain byte order up to the first zero byte; null counts as empty text.
    return strcmp(m_pchData, text ? text : "");
}

int CString::CompareNoCase(const char* text) const
{
    using namespace afx_string;
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_pchData);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
    // Both texts are walked character by character, so a trail byte is never
    // folded as a letter.
    while (*a && *b) {
        int la = CharLen(reinterpret_cast<const char*>(a));
        int lb = CharLen(reinterpret_cast<const char*>(b));
        if (la == 1 && lb == 1) {
            // Folding goes to lower case, so '_' (95) sorts before 'A', which is compared as 97.
            int ca = static_cast<unsigned char>(FoldAscii(static_cast<char>(*a))),
                cb = static_cast<unsigned char>(FoldAscii(static_cast<char>(*b)));
            if (ca != cb)
                return ca < cb ? -1 : 1;
        } else {
            // At least one side is a two-byte character. The bytes both have decide first; if
            // these are equal, the shorter character is the smaller one.
            int n = la < lb ? la : lb;
            int c = memcmp(a, b, n);
            if (c != 0)
                return c < 0 ? -1 : 1;
            if (la != lb)
                return la < lb ? -1 : 1;
        }
        a += la;
        b += lb;
    }
    // At least one text has ended here. If only one has, it is the smaller, because its terminator
    // is 0.
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

int CString::Collate(const char* text) const
{
    // CompareStringA returns 1, 2 or 3 for less, equal and greater, so subtracting CSTR_EQUAL,
    // which is 2, gives -1, 0 or 1. On failure it returns 0, and the byte order of Compare is used
    // instead.
    int r = CompareStringA(LOCALE_USER_DEFAULT, 0, m_pchData, -1, text ? text : "", -1);
    return r == 0 ? Compare(text) : r - CSTR_EQUAL;
}

int CString::CollateNoCase(const char* text) const
{
    int r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, m_pchData, -1, text ? text : "", -1);
    return r == 0 ? CompareNoCase(text) : r - CSTR_EQUAL;
}

// ---------------------------------------------------------------------------
// Parts

CString CString::Mid(int first) const
{
    return Mid(first, INT_MAX);
}

CString CString::Mid(int first, int count) const
{
    int length = GetLength();
    if (first < 0)
        first = 0;
    if (count < 0)
        count = 0;
    if (first > length)
        first = length;
    // Written as a subtraction because first + count could overflow when count is INT_MAX, as the
    // one-argument Mid passes it. Mid(3, 10) on "hello" has 2 bytes left and returns "lo".
    if (count > length - first)
        count = length - first;
    if (first == 0 && count == length)
        return *this;
    return CString(m_pchData + first, count);
}

CString CString::Left(int count) const
{
    if (count < 0)
        count = 0;
    if (count >= GetLength())
        return *this;
    return CString(m_pchData, count);
}

CString CString::Right(int count) const
{
    int length = GetLength();
    // The count is in bytes and is clamped at both ends: Right(9) of "abc" is "abc", and a
    // negative count gives empty text.
    if (count < 0)
        count = 0;
    if (count >= length)
        return *this;
    return CString(m_pchData + length - count, count);
}

CString CString::SpanIncluding(const char* charSet) const
{
    // A null or empty set matches nothing, so the result is empty; in SpanExcluding the same set
    // stops nothing.
    const char* p = afx_string::SkipMatching(m_pchData, afx_string::InSetOf(charSet ? charSet : ""));
    return CString(m_pchData, static_cast<int>(p - m_pchData));
}

CString CString::SpanExcluding(const char* charSet) const
{
    const char* p = afx_string::SkipMatching(m_pchData, afx_string::NotInSetOf(charSet ? charSet : ""));
    return CString(m_pchData, static_cast<int>(p - m_pchData));
}

// The scan position is carried between calls in start, and -1 means that no token was left. On
// "a,,b" with ",", calls from 0 return "a" with start 2, "b" with start 4, then empty text with
// start -1.
CString CString::Tokenize(const char* tokens, int& start) const
{
    using namespace afx_string;
    int length = GetLength();
    if (start < 0 || start >= length) {
        start = -1;
        return CString();
    }
    // Without delimiters the whole rest is one token.
    if (tokens == nullptr || *tokens == 0) {
        CString r = Mid(start);
        start = length;
        return r;
    }
    const char* p = SkipMatching(m_pchData + start, InSetOf(tokens));
    if (*p == 0) {
        start = -1;
        return CString();
    }
    const char* q = SkipMatching(p, NotInSetOf(tokens));
    // Steps over the delimiter that ended the token by its full width. At the end of the text
    // start becomes the length, so the next call reports the end.
    start = static_cast<int>(q - m_pchData) + (*q ? CharLen(q) : 0);
    return CString(p, static_cast<int>(q - p));
}

// ---------------------------------------------------------------------------
// Changes in place

namespace {
namespace afx_string {

// Letters beyond ASCII are changed through the system's tables, which know
// the ANSI code page only.
bool FoldsBeyondAscii()
{
    return AfxGetMultiByteCodePage() == GetACP();
}

// Single-byte letters change case; double-byte characters stay as they are.
void ChangeCase(char* text, bool upper)
{
    bool beyond = FoldsBeyondAscii();
    const char from = upper ? 'a' : 'A', to = upper ? 'A' : 'a';
    // Works in place without touching the stored length: 'b' to upper is 98 - 97 + 65 = 66, 'B'. A
    // two-byte character reaches the last test, where its lead byte lies outside the letter range.
    for (char* p = text; *p; p += CharLen(p))
        if (CharLen(p) == 1 && static_cast<unsigned char>(*p) >= 0x80) {
            if (beyond)
                (upper ? CharUpperBuffA : CharLowerBuffA)(p, 1);
        } else if (*p >= from && *p <= from + 25)
            *p = static_cast<char>(*p - from + to);
}

}  // namespace afx_string
}  // namespace

CString& CString::MakeUpper()
{
    afx_string::ChangeCase(m_pchData, true);
    return *this;
}

CString& CString::MakeLower()
{
    afx_string::ChangeCase(m_pchData, false);
    return *this;
}

CString& CString::MakeReverse()
{
    int length = GetLength();
    if (length < 2)
        return *this;
    CString r;
    // Filled from the end while the source is read forwards: "abc" puts a at 2, b at 1 and c at 0.
    // A two-byte character is copied as a unit, so its bytes keep their order.
    char* out = r.GetBuffer(length) + length;
    for (const char* p = m_pchData; *p;) {
        int n = afx_string::CharLen(p);
        out -= n;
        memcpy(out, p, n);
        p += n;
    }
    r.ReleaseBuffer(length);
    *this = static_cast<CString&&>(r);
    return *this;
}

CString& CString::TrimLeft()
{
    const char* p = afx_string::SkipMatching(m_pchData, afx_string::IsSpaceChar);
    // The pointer lies in this string's own buffer; the shorter text fits there, so Assign moves
    // it down in place.
    if (p != m_pchData)
        Assign(p, GetLength() - static_cast<int>(p - m_pchData));
    return *this;
}

CString& CString::TrimLeft(char ch)
{
    // A zero ch makes an empty set, and nothing is trimmed.
    char set[2] = {ch, 0};
    return TrimLeft(set);
}

CString& CString::TrimLeft(const char* charSet)
{
    if (charSet == nullptr || *charSet == 0)
        return *this;
    const char* p = afx_string::SkipMatching(m_pchData, afx_string::InSetOf(charSet));
    if (p != m_pchData)
        Assign(p, GetLength() - static_cast<int>(p - m_pchData));
    return *this;
}

CString& CString::TrimRight()
{
    // Null means that the text does not end in white space, so nothing is cut. Text of white space
    // alone gives a run from 0 and becomes empty.
    const char* runStart = afx_string::TrailingRun(m_pchData, afx_string::IsSpaceChar);
    if (runStart)
        SetLength(static_cast<int>(runStart - m_pchData));
    return *this;
}

CString& CString::TrimRight(char ch)
{
    char set[2] = {ch, 0};
    return TrimRight(set);
}

CString& CString::TrimRight(const char* charSet)
{
    if (charSet == nullptr || *charSet == 0)
        return *this;
    const char* runStart = afx_string::TrailingRun(m_pchData, afx_string::InSetOf(charSet));
    if (runStart)
        SetLength(static_cast<int>(runStart - m_pchData));
    return *this;
}

CString& CString::Trim()
{
    // The right end goes first, so TrimLeft has fewer bytes to move.
    return TrimRight().TrimLeft();
}
CString& CString::Trim(char ch)
{
    return TrimRight(ch).TrimLeft(ch);
}
CString& CString::Trim(const char* charSet)
{
    return TrimRight(charSet).TrimLeft(charSet);
}

int CString::Replace(char oldCh, char newCh)
{
    int count = 0;
    if (oldCh == newCh || oldCh == 0)
        return 0;
    for (char* p = m_pchData; *p; p += afx_string::CharLen(p))
        if (afx_string::CharLen(p) == 1 && *p == oldCh) {
            *p = newCh;
            ++count;
        }
    // A written zero ends the text early, so the length is cut to the first one: "abcb" with b
    // replaced by 0 becomes "a", while the count is 2.
    if (newCh == 0 && count)
        SetLength(static_cast<int>(strlen(m_pchData)));
    return count;
}

int CString::Replace(const char* oldText, const char* newText)
{
    using namespace afx_string;
    int oldLength = SafeLength(oldText);
    if (oldLength == 0)
        return 0;
    int newLength = SafeLength(newText);
    CString r;
    int count = 0;
    // Marks the start of the text not yet taken into r. Replacing "x" by "--" in "axb" appends
    // "a", "--" and, after the loop, "b". As the result is built apart, inserted text is not
    // searched again, and both arguments may point into this string.
    const char* copied = m_pchData;
    for (const char* p = m_pchData; *p;) {
        if (strncmp(p, oldText, oldLength) == 0) {
            r.Append(copied, static_cast<int>(p - copied));
            r.Append(newText, newLength);
            p += oldLength;
            copied = p;
            ++count;
        } else {
            p += CharLen(p);
        }
    }
    if (count) {
        r.Append(copied, GetLength() - static_cast<int>(copied - m_pchData));
        *this = static_cast<CString&&>(r);
    }
    return count;
}

int CString::Remove(char ch)
{
    int count = 0;
    // Follows behind p and takes the kept characters in one pass: "banana" without 'a' ends with
    // out at 3 and the text "bnn".
    char* out = m_pchData;
    for (char* p = m_pchData; *p;) {
        int n = afx_string::CharLen(p);
        if (n == 1 && *p == ch) {
            ++count;
        } else {
            memmove(out, p, n);
            out += n;
        }
        p += n;
    }
    if (count)
        SetLength(static_cast<int>(out - m_pchData));
    return count;
}

int CString::Insert(int index, char ch)
{
    char text[2] = {ch, 0};
    return Insert(index, text);
}

int CString::Insert(int index, const char* text)
{
    int length = GetLength();
    if (index < 0)
        index = 0;
    if (index > length)
        index = length;
    int n = afx_string::SafeLength(text);
    if (n == 0)
        return length;
    // Built apart because text may point into this string, where shifting the tail would change
    // it.
    CString r;
    r.Preallocate(length + n);
    r.Append(m_pchData, index);
    r.Append(text, n);
    r.Append(m_pchData + index, length - index);
    *this = static_cast<CString&&>(r);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    int length = GetLength();
    if (index < 0)
        index = 0;
    if (count > 0 && index < length) {
        // Cut by subtraction, so a huge count cannot overflow. Delete(1, 2) on "abcdef" moves 3
        // bytes from 3 to 1 and leaves "adef".
        if (count > length - index)
            count = length - index;
        memmove(m_pchData + index, m_pchData + index + count, length - index - count);
        SetLength(length - count);
    }
    return GetLength();
}

void CString::Truncate(int length)
{
    // Can only shorten: a length outside the text throws, where Left would clamp it.
    if (length < 0 || length > GetLength())
        AfxThrowInvalidArgException();
    SetLength(length);
}

// ---------------------------------------------------------------------------
// Searches

int CString::Find(char ch, int start) const
{
    using namespace afx_string;
    if (start < 0)
        start = 0;
    if (start >= GetLength())
        return -1;
    // Step from the beginning so that start inside a double-byte character
    // does not read its trail byte as a character of its own.
    const char* p = m_pchData;
    while (*p && p - m_pchData < start)
        p += CharLen(p);
    for (; *p; p += CharLen(p))
        if (CharLen(p) == 1 && *p == ch)
            return static_cast<int>(p - m_pchData);
    return -1;
}

int CString::Find(const char* text, int start) const
{
    if (text == nullptr)
        return -1;
    if (start < 0)
        start = 0;
    // Here start may equal the length, so empty text is found at the end: searching "abc" for ""
    // from 3 returns 3. The single-character search returns -1 there.
    if (start > GetLength())
        return -1;
    int n = static_cast<int>(strlen(text));
    const char* p = m_pchData;
    while (*p && p - m_pchData < start)
        p += afx_string::CharLen(p);
    if (n == 0)
        return static_cast<int>(p - m_pchData);
    for (; *p; p += afx_string::CharLen(p))
        if (strncmp(p, text, n) == 0)
            return static_cast<int>(p - m_pchData);
    return -1;
}

int CString::ReverseFind(char ch) const
{
    // Walks forwards and keeps the last match, because stepping backwards cannot tell a trail byte
    // from a character of its own.
    int found = -1;
    for (const char* p = m_pchData; *p; p += afx_string::CharLen(p))
        if (afx_string::CharLen(p) == 1 && *p == ch)
            found = static_cast<int>(p - m_pchData);
    return found;
}

int CString::FindOneOf(const char* charSet) const
{
    using namespace afx_string;
    if (charSet == nullptr)
        return -1;
    for (const char* p = m_pchData; *p; p += CharLen(p))
        if (InSet(p, CharLen(p), charSet))
            return static_cast<int>(p - m_pchData);
    return -1;
}

// ---------------------------------------------------------------------------
// Formatting

void CString::FormatV(const char* format, va_list args)
{
    if (format == nullptr)
        AfxThrowInvalidArgException();
    // Counting uses up its argument list, so it gets a copy and args stays fresh for the actual
    // formatting.
    va_list count;
    va_copy(count, args);
    int needed = _vscprintf(format, count);
    va_end(count);
    if (needed < 0)
        AfxThrowInvalidArgException();
    char* buffer = GetBuffer(needed);
    // The count leaves out the terminator, which goes into Reserve's extra byte.
    _vsnprintf(buffer, static_cast<size_t>(needed) + 1, format, args);
    ReleaseBuffer(needed);
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatFromResource(UINT formatId, va_list args)
{
    CString format;
    // LoadString returns FALSE for an empty resource as well as a missing one, so both throw here.
    if (!format.LoadString(formatId))
        AfxThrowResourceException();
    FormatV(format, args);
}

void CString::Format(UINT formatId, ...)
{
    va_list args;
    va_start(args, formatId);
    FormatFromResource(formatId, args);
    va_end(args);
}

void CString::AppendFormatV(const char* format, va_list args)
{
    // Formatted apart, so the arguments may point into this string, and its text is unchanged if
    // formatting throws.
    CString more;
    more.FormatV(format, args);
    *this += more;
}

void CString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void CString::FormatMessage(const char* format, ...)
{
    if (format == nullptr)
        AfxThrowInvalidArgException();
    va_list args;
    va_start(args, format);
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // text, hence the cast of a pointer to a pointer. Inserts are numbered, as in %1, and not in
    // printf order.
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                               reinterpret_cast<char*>(&text), 0, &args);
    va_end(args);
    if (n == 0 || text == nullptr)
        AfxThrowMemoryException();
    // Assign copies the text, so the system's block can be released right after.
    Assign(text, static_cast<int>(n));
    LocalFree(text);
}

void CString::FormatMessage(UINT formatId, ...)
{
    CString format;
    if (!format.LoadString(formatId))
        AfxThrowResourceException();
    va_list args;
    va_start(args, formatId);
    char* text = nullptr;
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format.GetString(), 0, 0,
                               reinterpret_cast<char*>(&text), 0, &args);
    va_end(args);
    if (n == 0 || text == nullptr)
        AfxThrowMemoryException();
    Assign(text, static_cast<int>(n));
    LocalFree(text);
}

// ---------------------------------------------------------------------------
// Resources

BOOL CString::LoadString(UINT id)
{
    return LoadString(AfxGetResourceHandle(), id);
}

BOOL CString::LoadString(HINSTANCE module, UINT id)
{
    // LoadStringA truncates silently: grow until the text fits with room to spare.
    for (int size = 256; size <= 65536; size *= 4) {
        // The buffer has room for size characters and a terminator, so a count equal to size may
        // mean cut text. A string of 300 fills the first pass with 256; the next, with 1024,
        // returns 300.
        char* buffer = GetBuffer(size);
        int n = ::LoadStringA(module, id, buffer, size + 1);
        if (n < size) {
            // A missing or empty resource leaves this string empty.
            ReleaseBuffer(n > 0 ? n : 0);
            return n > 0;
        }
    }
    ReleaseBuffer();
    return TRUE;
}

// ---------------------------------------------------------------------------
// Direct buffer access

char* CString::GetBuffer(int minLength)
{
    if (minLength < 0)
        AfxThrowInvalidArgException();
    // At least 1 is asked for, so the caller gets a heap block to write to and not the shared
    // empty text. The old text is kept; later growth makes the pointer invalid.
    Reserve(minLength > 0 ? minLength : 1, true);
    return m_pchData;
}

char* CString::GetBufferSetLength(int length)
{
    // The length is set at once, so the caller must fill the bytes beyond the old text.
    GetBuffer(length);
    SetLength(length);
    return m_pchData;
}

void CString::ReleaseBuffer(int newLength)
{
    int capacity = Header()->capacity;
    if (capacity == 0)
        return;
    // A negative length means that the text is measured up to its terminator; strnlen stops at the
    // capacity in case the caller wrote none.
    if (newLength < 0)
        newLength = static_cast<int>(strnlen(m_pchData, static_cast<size_t>(capacity)));
    if (newLength > capacity)
        newLength = capacity;
    SetLength(newLength);
}

void CString::Preallocate(int length)
{
    Reserve(length, true);
}

void CString::FreeExtra()
{
    // The copy gets a block of exactly the text's length. For an empty string it stays on the
    // shared text, and the move just frees the heap block.
    if (Header()->capacity > GetLength()) {
        CString copy(m_pchData, GetLength());
        *this = static_cast<CString&&>(copy);
    }
}

BSTR CString::AllocSysString() const
{
    // The explicit length leaves out the terminator, which SysAllocStringLen adds itself. Empty
    // text gives an empty BSTR. The caller owns the result and must free it with SysFreeString.
    int wide = MultiByteToWideChar(CP_ACP, 0, m_pchData, GetLength(), nullptr, 0);
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(wide));
    if (result == nullptr)
        AfxThrowMemoryException();
    if (wide > 0)
        MultiByteToWideChar(CP_ACP, 0, m_pchData, GetLength(), result, wide);
    return result;
}

BOOL CString::GetEnvironmentVariable(const char* name)
{
    // Without a buffer the call returns the size including the terminator, 4 for "abc", while the
    // second call returns the length without it, 3.
    DWORD n = ::GetEnvironmentVariableA(name, nullptr, 0);
    if (n == 0) {
        Empty();
        return FALSE;
    }
    char* buffer = GetBuffer(static_cast<int>(n));
    DWORD got = ::GetEnvironmentVariableA(name, buffer, n + 1);
    ReleaseBuffer(got <= n ? static_cast<int>(got) : 0);
    return TRUE;
}
