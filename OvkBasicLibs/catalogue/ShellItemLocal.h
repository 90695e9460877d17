#ifndef OVKBROWSER_SHELLITEMLOCAL_H
#define OVKBROWSER_SHELLITEMLOCAL_H
// Helpers of the shell item files of this folder (the per-file record also
// frees its item ID lists through the allocator holder).
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <string>

#include "OvkZString.h"

// The allocator of an IMalloc** argument: the one it points to (lent), or
// one fetched for the call and released at the end of the scope.
class ShellAllocator {
public:
    explicit ShellAllocator(IMalloc** given)
    {
        if (given != nullptr && *given != nullptr) {
            m_malloc = *given;
        } else if (SUCCEEDED(SHGetMalloc(&m_malloc)) && m_malloc != nullptr) {
            m_owned = true;
        } else {
            m_malloc = nullptr;
        }
    }
    ~ShellAllocator()
    {
        if (m_owned)
            m_malloc->Release();
    }
    ShellAllocator(const ShellAllocator&) = delete;
    ShellAllocator& operator=(const ShellAllocator&) = delete;
    IMalloc* Get() const { return m_malloc; }

private:
    IMalloc* m_malloc = nullptr;
    bool m_owned = false;
};

// The path with one trailing backslash that is a character of its own (a
// second byte of a double-byte character does not count).
inline std::string WithBackslash(const char* path)
{
    std::string s(path != nullptr ? path : "");
    if (s.empty() || s.back() != '\\' || OvkZMbcs::IsTrailByte(s.c_str(), int(s.size()) - 1))
        s += '\\';
    return s;
}

// The text in lower case (double-byte characters left whole); "" for null.
inline std::string Lowered(const char* text)
{
    std::string s(text != nullptr ? text : "");
    if (!s.empty())
        OvkZMbcs::MakeLower(&s[0]);
    return s;
}

// Binds the parent folder of an absolute list and copies its last item, on
// the allocator of the IMalloc** argument (as ShellAllocator takes it): true
// with both given to the caller, false with nothing held.
bool BindParentAndLast(LPCITEMIDLIST list, IMalloc** allocator, IShellFolder** folder, LPITEMIDLIST* child);

#endif
