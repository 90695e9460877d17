// File kind by extension.
#include "OvkYFileKind.h"

namespace {
namespace ovky_file_kind {

struct KindEntry {
    const char* ext;
    int kind;
};

// Compared in this order, the first equal entry wins.
const KindEntry kKinds[] = {
    {"", kOvkYFileKindNone},          {".tif", kOvkYFileKindTiff},  {".tiff", kOvkYFileKindTiff},
    {".jpg", kOvkYFileKindJpeg},      {".jpeg", kOvkYFileKindJpeg}, {".thm", kOvkYFileKindThumbnail},
    {".psd", kOvkYFileKindPhotoshop}, {".trf", kOvkYFileKindTrf},   {".pef", kOvkYFileKindPef},
    {".nef", kOvkYFileKindNef},       {".mrw", kOvkYFileKindMrw},   {".raf", kOvkYFileKindRaf},
    {".crw", kOvkYFileKindCrw},       {".dcr", kOvkYFileKindDcr},   {".mef", kOvkYFileKindMef},
};

// Folds A to Z only and does not depend on the locale, so an extension compares the same on every
// system.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsAsciiNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (AsciiLower(*a) != AsciiLower(*b))
            return false;
    }
    // At least one text has ended here; they are equal only if both have. ".tif" against ".tiff"
    // stops at the terminator and 'f' and so differs.
    return *a == *b;
}

}  // namespace ovky_file_kind
}  // namespace

void OvkYPathSpecFileKind::Assign(const OvkYPathSpecFileKind& other)
{
    if (&other == this)
        return;
    m_text = other.m_text;
    m_kind = other.m_kind;
}

int OvkYPathSpecFileKind::Equals(const OvkYPathSpecFileKind& other) const
{
    // Only the text is compared; two objects with different stored kinds can be equal.
    return ovky_file_kind::EqualsAsciiNoCase(m_text, other.m_text) ? 1 : 0;
}

int OvkYPathSpecFileKind::NotEquals(const OvkYPathSpecFileKind& other) const
{
    return Equals(other) ? 0 : 1;
}

OvkZString OvkYPathSpecFileKind::GetNormalized() const
{
    OvkZString out(m_text);
    int len = out.GetLength();
    // Just one closing slash is dropped: "a/b//" becomes "a\b\", and "/" alone becomes empty.
    if (len > 0 && out.GetAt(len - 1) == '/')
        out = out.Left(len - 1);
    // '/' never occurs as the second byte of a double-byte character, so a
    // byte-wise replacement is safe.
    OvkZString result;
    for (int i = 0; i < out.GetLength(); ++i) {
        char c = out.GetAt(i);
        result += c == '/' ? '\\' : c;
    }
    return result;
}

void OvkYPathSpecFileKind::SetText(const char* text)
{
    SetTextOrClear(text);
}

void OvkYPathSpecFileKind::CopyTextTo(OvkZString* out) const
{
    if (out)
        *out = m_text;
}

void OvkYPathSpecFileKind::SetTextOrClear(const char* text)
{
    m_text = text;  // null gives the empty text
    // A stored kind belonged to the former text, so it is forgotten with it.
    m_kind = kOvkYFileKindUnknown;
}

OvkZString OvkYPathSpecFileKind::GetText() const
{
    return m_text;
}

void OvkYPathSpecFileKind::Clear()
{
    SetTextOrClear(nullptr);
}

// Compares the whole text with the table, so the text must be a bare extension: ".JPG" gives the
// JPEG kind, "photo.jpg" the unknown one, and an empty text the kind for none. The result is not
// stored; GetFileKind returns it only after a caller has passed it to SetFileKind.
int OvkYPathSpecFileKind::ComputeFileKind() const
{
    using namespace ovky_file_kind;
    for (const KindEntry& e : kKinds) {
        if (EqualsAsciiNoCase(m_text, e.ext))
            return e.kind;
    }
    return kOvkYFileKindUnknown;
}

void OvkYPathSpecFileKind::SetFileKind(int kind)
{
    m_kind = kind;
}

int OvkYPathSpecFileKind::GetFileKind() const
{
    return m_kind;
}
