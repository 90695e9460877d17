// Windows paths split into root, folders and file name, tidied and joined.
//
// The splitter reads the path as UTF-16 (converted with the OEM code page) so
// that the separator and colon tests never look at the second byte of a
// double-byte character; every piece is converted back with the same code
// page.
#include "OvkYPathParts.h"

#include <string>

namespace {
namespace ovky_path_parts {

const char kRootComponent[] = "\\";
const char kDotComponent[] = ".\\";
const char kDotDotComponent[] = "..\\";

std::wstring ToWide(const char* text, UINT codePage)
{
    int n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &w[0], n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

CString FromWide(const std::wstring& w, UINT codePage)
{
    if (w.empty())
        return CString();
    int n = WideCharToMultiByte(codePage, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return CString();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, w.c_str(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return CString(s.c_str());
}

bool IsFolderName(const CString& component)
{
    return component != kRootComponent && component != kDotComponent && component != kDotDotComponent;
}

}  // namespace ovky_path_parts
}  // namespace

OvkYPathSpec::OvkYPathSpec(const char* path, bool tidy)
{
    if (path) {
        SplitPath(path, 1);
        if (tidy)
            Tidy();
    }
}

bool OvkYPathSpec::SplitPath(const char* path, int colonPos)
{
    return SplitPathInCodePage(path, colonPos, CP_OEMCP);
}

bool OvkYPathSpec::SplitPathInCodePage(const char* path, int colonPos, UINT codePage)
{
    using namespace ovky_path_parts;
    if (!path)
        return true;
    std::wstring w = ToWide(path, codePage);
    const size_t n = w.size();
    bool ok = true;
    bool appended = false;  // a component was appended by this parse
    std::wstring piece;
    size_t i = 0;

    if (n >= 2 && w[0] == L'\\' && w[1] == L'\\') {
        // UNC: both backslashes and the server name are the root, and the
        // path starts at the root of the server.
        size_t end = w.find(L'\\', 2);
        if (end == std::wstring::npos)
            end = n;
        m_components.RemoveAll();
        m_root = FromWide(w.substr(0, end), codePage);
        m_components.Add(kRootComponent);
        appended = true;
        i = end;
    }

    for (; i < n; ++i) {
        wchar_t c = w[i];
        if (c == L':') {
            if (static_cast<int>(i) == colonPos) {
                piece += L':';
                m_root = ovky_path_parts::FromWide(piece, codePage);
            } else {
                ok = false;
            }
            piece.clear();
        } else if (c == L'\\') {
            if (!piece.empty() || m_components.GetSize() == 0) {
                piece += L'\\';
                m_components.Add(ovky_path_parts::FromWide(piece, codePage));
                appended = true;
            } else if (!appended) {
                using namespace ovky_path_parts;
                // A separator before anything else of this parse: the path
                // starts at the root.
                m_components.RemoveAll();
                m_components.Add(kRootComponent);
                appended = true;
            }
            // A doubled separator later on is dropped.
            piece.clear();
        } else {
            piece += c;
        }
    }

    if (!piece.empty()) {
        if (piece == L"." || piece == L"..") {
            piece += L'\\';
            m_components.Add(ovky_path_parts::FromWide(piece, codePage));
        } else {
            m_fileName = ovky_path_parts::FromWide(piece, codePage);
        }
    }
    return ok;
}

int OvkYPathSpec::Append(const char* path, bool tidy)
{
    if (path) {
        OvkYPathSpec saved(*this);
        if (!SplitPath(path, -1)) {
            Assign(saved);
            return 0;
        }
    }
    if (tidy)
        Tidy();
    return 1;
}

OvkYPathSpec OvkYPathSpec::Combine(const OvkYPathSpec& base, const OvkYPathSpec& relative)
{
    using namespace ovky_path_parts;
    OvkYPathSpec result(base);
    // A first "\" of the relative path starts at the root again, as it does
    // when the relative text is appended.
    for (int i = 0; i < relative.GetComponentCount(); ++i) {
        const CString& c = relative.m_components.GetAt(i);
        if (i == 0 && c == kRootComponent)
            result.m_components.RemoveAll();
        result.m_components.Add(c);
    }
    if (!relative.m_fileName.IsEmpty())
        result.m_fileName = relative.m_fileName;
    result.Tidy();
    return result;
}

void OvkYPathSpec::Assign(const OvkYPathSpec& other)
{
    if (&other == this)
        return;
    m_root = other.m_root;
    m_components.RemoveAll();
    for (int i = 0; i < other.GetComponentCount(); ++i)
        m_components.Add(other.m_components.GetAt(i));
    m_fileName = other.m_fileName;
}

void OvkYPathSpec::Tidy()
{
    using namespace ovky_path_parts;
    for (int i = static_cast<int>(m_components.GetSize()) - 1; i >= 1; --i) {
        if (m_components.GetAt(i) == kDotComponent)
            m_components.RemoveAt(i);
    }
    for (;;) {
        bool removedAtRoot = false;
        while (m_components.GetSize() >= 2 && m_components.GetAt(0) == kRootComponent &&
               m_components.GetAt(1) == kDotDotComponent) {
            m_components.RemoveAt(1);  // ".." above the root stays at the root
            removedAtRoot = true;
        }
        int found = -1;
        for (int k = 1; k < static_cast<int>(m_components.GetSize()); ++k) {
            if (m_components.GetAt(k) == kDotDotComponent && m_components.GetAt(k - 1) != kRootComponent) {
                found = k;
                break;
            }
        }
        if (found >= 1 && IsFolderName(m_components.GetAt(found - 1))) {
            m_components.RemoveAt(found - 1, 2);
            continue;
        }
        if (!removedAtRoot)
            break;
    }
}

const char* OvkYPathSpec::JoinComponents(int count)
{
    int total = GetComponentCount();
    if (count < 0 || count > total)
        count = total;
    m_joined = m_root;
    for (int i = 0; i < count; ++i)
        m_joined += m_components.GetAt(i);
    return m_joined;
}

const char* OvkYPathSpec::GetFileName() const
{
    return m_fileName.IsEmpty() ? nullptr : static_cast<const char*>(m_fileName);
}

void OvkYPathSpec::SetRoot(const char* text)
{
    if (text)
        m_root = text;
    else
        m_root.Empty();
}
