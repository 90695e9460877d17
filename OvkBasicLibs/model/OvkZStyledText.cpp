// A run of styled text: counting and cutting in characters of its encoding.
#include "OvkZStyledText.h"

#include "OvkZStorage.h"

OvkZStyledText::OvkZStyledText() : m_encoder(OvkZTextEncode::GetEncoder(0)) { }

OvkZStyledText::OvkZStyledText(const OvkZStyledText& other)
    : m_text(other.m_text), m_style(other.m_style), m_encoder(other.m_encoder)
{ }

OvkZStyledText& OvkZStyledText::operator=(const OvkZStyledText& other)
{
    if (this != &other) {
        m_text = other.m_text;
        m_style = other.m_style;
        m_encoder = other.m_encoder;
    }
    return *this;
}

OvkZStyledText::~OvkZStyledText() { }

// Stores the text, then the style, in the order ReadFrom expects. The encoder is not stored, so a
// run that is read keeps the one it has.
OvkZResult OvkZStyledText::WriteTo(OvkZStorage* stream) const
{
    if (stream == nullptr)
        return kOvkErrNoStream;
    OvkZResult r = stream->WriteString(m_text);
    if (r != kOvkOk)
        return r;
    return m_style.WriteTo(stream);
}

OvkZResult OvkZStyledText::ReadFrom(OvkZStorage* stream)
{
    if (stream == nullptr)
        return kOvkErrNoStream;
    // ReadString refuses a negative length and one beyond the data before it
    // allocates anything.
    OvkZResult r = stream->ReadString(&m_text);
    if (r != kOvkOk)
        return r;
    // The text has been replaced by this point, so a failure here leaves the new text with
    // whatever the style reading left.
    return m_style.ReadFrom(stream);
}

// Gives 0 by 0 for any arguments, in line with the empty drawing methods below.
void OvkZStyledText::GetExtent(int* width, int* height, bool, bool, double)
{
    if (width != nullptr)
        *width = 0;
    if (height != nullptr)
        *height = 0;
}

void OvkZStyledText::RenderToTccb(const OvkZRect&, bool, double, OvkZTccb*) { }

void OvkZStyledText::Draw(const OvkZRect&, bool, double, HDC) { }

int OvkZStyledText::GetCharIndexAt(int, bool, double, uint8_t*)
{
    return 0;
}

int OvkZStyledText::GetCharOffset(int, bool, double)
{
    return 0;
}

int OvkZStyledText::GetCharCount() const
{
    // A lead byte followed by a trail byte is one character of two bytes;
    // every other byte, a lone lead byte included, is one character.
    int count = 0;
    // The walk relies on GetCharBytes returning at least 1 for a byte that is not zero.
    for (const char* p = m_text; *p != 0; p += m_encoder->GetCharBytes(p))
        ++count;
    return count;
}

// Turns a character index into a byte offset. For a one-byte character, a two-byte one and another
// one-byte one, n = 2 gives 3. An n past the end gives the full byte length, and a negative n
// gives 0.
int OvkZStyledText::CharToByte(int n) const
{
    const char* start = m_text;
    const char* p = start;
    for (int i = 0; i < n && *p != 0; ++i)
        p += m_encoder->GetCharBytes(p);
    return static_cast<int>(p - start);
}

void OvkZStyledText::Append(const char* text)
{
    m_text += text;
}

void OvkZStyledText::SetEncoder(OvkZTextEncode* encoder)
{
    // Null is ignored because the counting methods use m_encoder without a check.
    if (encoder != nullptr)
        m_encoder = encoder;
}

void OvkZStyledText::Split(int n, OvkZStyledText* first, OvkZStyledText* second) const
{
    const int count = GetCharCount();
    // Clamped, so n = 0 or less puts the whole text in the second part and n = count or more puts
    // it in the first.
    n = n < 0 ? 0 : (n > count ? count : n);
    const int cut = CharToByte(n);
    // Both parts are taken before either output is written: an output may be
    // this run.
    OvkZString head = m_text.Left(cut);
    OvkZString tail = m_text.Mid(cut);
    const OvkZTextStyle style = m_style;
    OvkZTextEncode* encoder = m_encoder;
    if (first != nullptr) {
        first->m_text = head;
        first->m_style = style;
        first->m_encoder = encoder;
    }
    if (second != nullptr) {
        second->m_text = tail;
        second->m_style = style;
        second->m_encoder = encoder;
    }
}

void OvkZStyledText::CopyRange(int first, int last, OvkZStyledText* out) const
{
    if (out == nullptr)
        return;
    // Taken before out is touched, since out may be this run.
    OvkZString text = Mid(first, last);
    out->m_style = m_style;
    out->m_encoder = m_encoder;
    out->m_text = text;
}

// Both ends are included and may come in either order: with 5 characters, Mid(3, 1) gives
// characters 1 to 3 and Mid(2, 9) gives 2 to 4.
OvkZString OvkZStyledText::Mid(int first, int last) const
{
    if (first > last) {
        const int t = first;
        first = last;
        last = t;
    }
    const int count = GetCharCount();
    // A negative lower end gives an empty string here, whereas LimitCharRange moves it up to 0.
    if (first < 0 || first > count || last < 0)
        return OvkZString();
    if (last > count - 1)
        last = count - 1;
    if (last < first)
        return OvkZString();
    const int from = CharToByte(first);
    const int to = CharToByte(last + 1);
    return m_text.Mid(from, to - from);
}

// Orders and clamps an inclusive range. With count 5, the pair 7 and -2 becomes 0 to 4. A range
// that starts at 5 is refused before lo and hi are written, and one wholly below 0 is refused at
// the end, where hi is still negative.
bool OvkZStyledText::LimitCharRange(int i, int j, int count, int* lo, int* hi)
{
    int a = i < j ? i : j;
    int b = i < j ? j : i;
    if (a >= count)
        return false;
    if (a < 0)
        a = 0;
    if (b > count - 1)
        b = count - 1;
    *lo = a;
    *hi = b;
    return b >= a;
}

void OvkZStyledText::DeleteRange(int i, int j)
{
    int lo = 0;
    int hi = 0;
    if (!LimitCharRange(i, j, GetCharCount(), &lo, &hi))
        return;
    // Cut on character starts, so a double-byte character goes whole.
    const int from = CharToByte(lo);
    // hi is included in the range, so the cut ends where character hi + 1 starts.
    const int to = CharToByte(hi + 1);
    m_text = m_text.Left(from) + m_text.Mid(to);
}
