// The image model's link descriptor and the path-form tests of links.
//
// Relative form: the base folder and the target are compared character by
// character (single-byte letters without regard to case, double-byte
// characters byte for byte); the common part ends at its last '/'. When that
// '/' lies at index 2 or later (a drive root "C:/", a server folder "//S/"
// or deeper), the target is stored as one "../" for every folder of the base
// below the common part, followed by the rest of the target.
#include "OvkFImageLink.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "OvkFImageLocal.h"

namespace {
namespace ovkf_image_link_descriptor {

// A lead byte directly before the terminating zero does not count as one. Loops that step over two
// bytes therefore cannot jump past the end of the string.
bool IsLead(const char* p)
{
    return OvkZMbcs::IsLeadByteValue(static_cast<unsigned char>(p[0])) && p[1] != 0;
}

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// '\' becomes '/', except as the second byte of a double-byte character.
std::string ToStored(const char* text)
{
    // Double-byte characters are copied whole because their second byte can have the value of '\',
    // as in Shift-JIS. Changing it would damage the character and create a false folder border.
    std::string s;
    for (const char* p = text; *p;) {
        if (IsLead(p)) {
            s += p[0];
            s += p[1];
            p += 2;
            continue;
        }
        s += *p == '\\' ? '/' : *p;
        ++p;
    }
    return s;
}

// Every '/' becomes '\' ('/' is never the second byte of a character).
OvkZString ToNative(const char* text)
{
    // Null gives an empty string, which lets Refresh and SetBaseFolder pass a member that is not
    // set.
    std::string s(text != nullptr ? text : "");
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return OvkZString(s.c_str());
}

// The copy comes from malloc and must be released with free, as the descriptor does. When memory
// runs out the result is null, which the descriptor treats as no target or no base folder.
char* Duplicate(const std::string& s)
{
    char* p = static_cast<char*>(malloc(s.size() + 1));
    if (p != nullptr)
        memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Asks for three known letters at the start, a ':' at index 15 and at least one character after
// it. The characters at 3 to 14 are not examined. Only the path is folded to upper case, so the
// prefix must be given in upper case. The length test comes first and makes indexes 15 and 16
// readable.
bool HasDiscPrefix(const char* path, const char* prefix)
{
    if (path == nullptr || strlen(path) < 17 || path[15] != ':')
        return false;
    for (int i = 0; i < 3; ++i)
        if (UpperAscii(path[i]) != prefix[i])
            return false;
    return true;
}

// Whether a path component names a device ("NUL", "com1.txt", "CON ").
bool IsDeviceName(const std::string& component)
{
    // The name ends at the first '.', and spaces before it are dropped, so "con .txt" becomes "con
    // " and then "CON", which matches. Without a '.' the whole component is taken.
    std::string name = component.substr(0, component.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (char& c : name)
        c = UpperAscii(c);
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* n : kNames)
        if (name == n)
            return true;
    // Exactly one digit from 1 to 9 may follow, so "LPT1" is a device name while "LPT0" and
    // "LPT10" are not.
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) && name[3] >= '1' &&
           name[3] <= '9';
}

}  // namespace ovkf_image_link_descriptor
}  // namespace

bool OvkIsDiscPath(const char* path)
{
    return OvkIsPcdDiscPath(path) || OvkIsFpxDiscPath(path) || OvkIsFcdDiscPath(path);
}

bool OvkIsPcdDiscPath(const char* path)
{
    return ovkf_image_link_descriptor::HasDiscPrefix(path, "PCD");
}

bool OvkIsFpxDiscPath(const char* path)
{
    return ovkf_image_link_descriptor::HasDiscPrefix(path, "FPX");
}

bool OvkIsFcdDiscPath(const char* path)
{
    return ovkf_image_link_descriptor::HasDiscPrefix(path, "FCD");
}

// The separator after the colon is required: "C:/a" is absolute, "C:a" is not. A single leading
// separator is not enough either; "/a" counts as relative.
bool OvkIsAbsolutePath(const char* path)
{
    using namespace ovkf_image_link_descriptor;
    if (path == nullptr || strlen(path) < 3)
        return false;
    if (path[1] == ':' && IsSeparator(path[2]))
        return true;
    if (IsSeparator(path[0]) && IsSeparator(path[1]))
        return true;
    // Index 16 exists here because a disc path has at least 17 characters.
    return OvkIsDiscPath(path) && IsSeparator(path[16]);
}

bool OvkIsPlainFilePath(const char* path)
{
    using namespace ovkf_image_link_descriptor;
    if (path == nullptr || path[0] == 0)
        return false;
    // With one kind of separator the tests below need only look for '/', and a '\' inside a
    // double-byte character is not mistaken for one.
    const std::string s = ToStored(path);
    // The device namespace "//./" and the literal namespace "//?/" (the
    // latter also falls to the '?' test below).
    if (s.compare(0, 3, "//.") == 0 && (s.size() == 3 || s[3] == '/'))
        return false;
    const bool disc = OvkIsDiscPath(s.c_str());
    std::string component;
    // The loop runs one step past the end with an assumed '/', so the last component goes through
    // the device test like the others.
    for (size_t i = 0; i <= s.size(); ++i) {
        const char c = i < s.size() ? s[i] : '/';
        // Both bytes are taken over untested, as the second may have the value of a forbidden
        // character such as '|'. IsLead has made sure that it exists.
        if (i < s.size() && IsLead(s.c_str() + i)) {
            component += s[i];
            component += s[i + 1];
            ++i;
            continue;
        }
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || strchr("?*<>|\"", c) != nullptr)
            return false;
        if (c == ':') {
            // A colon may stand at index 1 after a letter, or at index 15 of a disc path. In
            // "C:/a:b" the first colon passes and the one at index 4 rejects the path.
            const bool drive = i == 1 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
            if (!drive && !(disc && i == 15))
                return false;
        }
        if (c == '/') {
            if (IsDeviceName(component))
                return false;
            component.clear();
        } else {
            component += c;
        }
    }
    return true;
}

// The separator stays on the result: "C:\a\b.jpg" has its last one at index 4 and gives the five
// characters "C:\a\". A path without a separator gives an empty string.
OvkZString OvkFolderOfPath(const char* path)
{
    if (path == nullptr)
        return OvkZString();
    const int a = OvkZMbcs::ReverseFindChar(path, '\\');
    const int b = OvkZMbcs::ReverseFindChar(path, '/');
    const int last = a > b ? a : b;
    return last < 0 ? OvkZString() : OvkZString(path, last + 1);
}

// Null counts as an empty name, so two nulls are the same.
bool OvkIsSameFileName(const char* a, const char* b)
{
    return OvkZMbcs::CompareNoCase(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// ---------------------------------------------------------------------------

OvkFImageLinkDescriptor::OvkFImageLinkDescriptor(const OvkFImageLinkDescriptor& other)
{
    *this = other;
}

OvkFImageLinkDescriptor& OvkFImageLinkDescriptor::operator=(const OvkFImageLinkDescriptor& other)
{
    if (this == &other)
        return *this;
    // The other's strings are read before this one is cleared: both may
    // share nothing, but keep the copies independent of the order anyway.
    const OvkZString base = other.m_nativeBaseFolder;
    const OvkZString full = other.m_nativeFullPath;
    const bool target = other.HasTarget();
    Clear();
    // The base folder has to be in place before the path, since SetPath makes the full path
    // relative to it. An empty native base stands for no base folder.
    SetBaseFolder(base.IsEmpty() ? nullptr : static_cast<const char*>(base));
    SetPath(target ? static_cast<const char*>(full) : nullptr, false);
    return *this;
}

OvkFImageLinkDescriptor::~OvkFImageLinkDescriptor()
{
    Clear();
}

// The pointers are nulled after being freed, so the descriptor can be cleared again or given a new
// path afterwards.
void OvkFImageLinkDescriptor::Clear()
{
    free(m_target);
    m_target = nullptr;
    free(m_baseFolder);
    m_baseFolder = nullptr;
    m_absolute = false;
    m_fullPath.Empty();
    m_nativeBaseFolder.Empty();
    m_nativeTarget.Empty();
    m_nativeFullPath.Empty();
}

// An absolute path is shortened against the base folder set at that time, so SetBaseFolder has to
// be called first. With base "C:/Photos/2001/" and path "C:/Photos/2002/a.jpg", the last common
// '/' is at index 9. The rest of the base, "2001/", holds one '/', so the target becomes
// "../2002/a.jpg". A null or empty path leaves the descriptor without a target.
void OvkFImageLinkDescriptor::SetPath(const char* path, bool keepAbsolute)
{
    using namespace ovkf_image_link_descriptor;
    free(m_target);
    m_target = nullptr;
    if (path != nullptr && path[0] != 0) {
        std::string target = ToStored(path);
        if (m_baseFolder == nullptr || keepAbsolute) {
            m_absolute = keepAbsolute;
        } else if (!OvkIsAbsolutePath(target.c_str())) {
            m_absolute = false;  // already relative to the base folder
        } else {
            const char* base = m_baseFolder;
            const char* t = target.c_str();
            // Stays -1 until both strings have matched up to and including a '/'. A partly equal
            // folder name, such as the "200" of 2001 and 2002, therefore does not move it.
            long last = -1;
            size_t i = 0;
            while (base[i] != 0 && t[i] != 0) {
                // A lead byte on either side makes both bytes count exactly. If the other string
                // has none there, or ends after this byte, the bytes differ and the loop stops, so
                // neither index can pass an end.
                if (IsLead(base + i) || IsLead(t + i)) {
                    if (base[i] != t[i] || base[i + 1] != t[i + 1])
                        break;
                    i += 2;
                    continue;
                }
                if (UpperAscii(base[i]) != UpperAscii(t[i]))
                    break;
                if (base[i] == '/')
                    last = static_cast<long>(i);
                ++i;
            }
            // Different drives share no '/', which leaves -1. "//S/x" and "//T/x" share only the
            // two leading ones, which gives 1. No relative form can reach across these, so the
            // whole path is kept.
            if (last < 2) {
                m_absolute = true;
            } else {
                std::string relative;
                // The base ends with '/', so a target directly inside it leaves nothing to count
                // here and is stored as the bare file name.
                for (const char* p = base + last + 1; *p; ++p)
                    if (*p == '/')
                        relative += "../";
                relative += target.substr(static_cast<size_t>(last) + 1);
                target = relative;
                m_absolute = false;
            }
        }
        m_target = Duplicate(target);
    }
    // Resolve must run before Refresh, which builds the native full path from the one resolved
    // here.
    Resolve();
    Refresh();
}

// Null, an empty string or a folder that is not absolute leaves no base folder. A target already
// stored keeps its text and is only resolved anew, so a relative one then points below the new
// folder.
void OvkFImageLinkDescriptor::SetBaseFolder(const char* folder)
{
    using namespace ovkf_image_link_descriptor;
    free(m_baseFolder);
    m_baseFolder = nullptr;
    if (folder != nullptr) {
        std::string stored = ToStored(folder);
        // Resolve appends the target directly to the base, and SetPath relies on the closing '/'
        // to recognise the base folder itself as common.
        if (!stored.empty() && stored.back() != '/')
            stored += '/';
        if (OvkIsAbsolutePath(stored.c_str()))
            m_baseFolder = Duplicate(stored);
    }
    Resolve();
    Refresh();
    m_nativeBaseFolder = ToNative(m_baseFolder);
}

void OvkFImageLinkDescriptor::Resolve()
{
    if (m_target == nullptr) {
        m_fullPath.Empty();
        return;
    }
    if (m_baseFolder == nullptr || m_absolute) {
        m_fullPath = m_target;
        return;
    }
    // Undoes the relative form: base "C:/Photos/2001/" with "../2002/a.jpg" has one step. The
    // first cut leaves "C:/Photos/2001", the second "C:/Photos", and joining the rest gives
    // "C:/Photos/2002/a.jpg".
    if (strncmp(m_target, "../", 3) == 0) {
        const char* rest = m_target;
        int steps = 0;
        while (strncmp(rest, "../", 3) == 0) {
            rest += 3;
            ++steps;
        }
        // The first cut drops the base folder's trailing '/'.
        std::string folder = m_baseFolder;
        for (int n = 0; n <= steps; ++n) {
            const size_t slash = folder.rfind('/');
            // With more steps than folders, the cutting stops at the drive: "C:/a/" and
            // "../../../x" give "C:/x".
            if (slash == std::string::npos)
                break;
            folder.erase(slash);
        }
        m_fullPath = (folder + "/" + rest).c_str();
        return;
    }
    m_fullPath = (std::string(m_baseFolder) + m_target).c_str();
}

void OvkFImageLinkDescriptor::Refresh()
{
    m_nativeTarget = ovkf_image_link_descriptor::ToNative(m_target);
    m_nativeFullPath = m_target != nullptr ? ovkf_image_link_descriptor::ToNative(m_fullPath) : OvkZString();
}

const char* OvkFImageLinkDescriptor::GetPath(bool native) const
{
    if (m_target == nullptr)
        return nullptr;
    return native ? static_cast<const char*>(m_nativeFullPath) : static_cast<const char*>(m_fullPath);
}

// The pointer belongs to the descriptor. Do not keep it across SetPath, Clear or an assignment,
// since these free the target.
const char* OvkFImageLinkDescriptor::GetTarget(bool native) const
{
    if (m_target == nullptr)
        return nullptr;
    return native ? static_cast<const char*>(m_nativeTarget) : m_target;
}

const char* OvkFImageLinkDescriptor::GetBaseFolder(bool native) const
{
    if (m_baseFolder == nullptr)
        return nullptr;
    return native ? static_cast<const char*>(m_nativeBaseFolder) : m_baseFolder;
}

// Two descriptors without a target are the same; one with and one without differ. Otherwise the
// full paths count, so links stored relative to different base folders can still be equal.
bool OvkFImageLinkDescriptor::IsSameTarget(const OvkFImageLinkDescriptor& other) const
{
    if (!HasTarget() || !other.HasTarget())
        return HasTarget() == other.HasTarget();
    return OvkIsSameFileName(m_nativeFullPath, other.m_nativeFullPath);
}

// The header holds the version at 0, the text's offset from the record start at 4 and its length,
// with the closing zero, at 8. On an error the present target is unchanged, as it is set in the
// last step only.
OvkZResult OvkFImageLinkDescriptor::ReadFrom(OvkZFileFormat* container, OvkZProgress* /*progress*/)
{
    ovk_image::RecordStart record;
    uint8_t header[kHeaderSize];
    OvkZResult r = ovk_image::ReadRecordHeader(container, &record, header, kHeaderSize, kVersion);
    if (r != kOvkOk)
        return r;
    const int32_t offset = ovk_image::Get32(header + 4);
    const int32_t length = ovk_image::Get32(header + 8);
    // Offset 0 marks a record without a link. That is a success, and the descriptor keeps what it
    // had.
    if (offset == 0)
        return kOvkOk;
    // The text lies after the header and inside the file, and holds at least
    // one character and its zero.
    if (length < 2 || !ovk_image::PartFits(record, offset, length, kHeaderSize))
        return kOvkErrContainerBadBlock;
    r = ovk_image::SeekTo(container, int64_t(record.start) + offset);
    if (r != kOvkOk)
        return r;
    std::vector<char> text(static_cast<size_t>(length));
    r = container->ReadData(text.data(), length);
    if (r != kOvkOk)
        return r;
    // A zero must lie within the bytes read, because the text is used as a C string from here on.
    // Bytes after the first zero are ignored.
    if (memchr(text.data(), 0, text.size()) == nullptr || text[0] == 0)
        return kOvkErrContainerBadBlock;
    // A stored link must name a plain file wherever it resolves to.
    OvkFImageLinkDescriptor probe;
    // The probe gets the same base folder, so it resolves the text just as this descriptor would,
    // while this one stays untouched if the path is refused.
    probe.SetBaseFolder(m_baseFolder);
    probe.SetPath(text.data(), false);
    if (!OvkIsPlainFilePath(probe.GetPath(false)))
        return kOvkErrContainerBadBlock;
    SetPath(text.data(), false);
    return kOvkOk;
}

// The text follows the header directly, so its offset equals the header size. For "a.jpg" the
// length is 6, with the zero. Without a target both fields are 0, which ReadFrom takes as no link.
OvkZResult OvkFImageLinkDescriptor::WriteTo(OvkZFileFormat* container, OvkZProgress* /*progress*/)
{
    if (container == nullptr)
        return kOvkErrBadArgument;
    const int32_t length = m_target != nullptr ? static_cast<int32_t>(strlen(m_target)) + 1 : 0;
    uint8_t header[kHeaderSize] = {};
    ovk_image::Put32(header, kVersion);
    ovk_image::Put32(header + 4, m_target != nullptr ? kHeaderSize : 0);
    ovk_image::Put32(header + 8, length);
    OvkZResult r = container->WriteData(header, kHeaderSize);
    if (r == kOvkOk && m_target != nullptr)
        r = container->WriteData(m_target, length);
    return r;
}
