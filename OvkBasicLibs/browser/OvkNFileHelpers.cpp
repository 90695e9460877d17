// The browser's file helpers over the shell and the catalogue's shell links.
#include "OvkNFileHelpers.h"

#include <shellapi.h>
#include <string.h>

#include <new>
#include <vector>

#include "OvkXShellLink.h"

namespace {

const char* const kInternalKinds[] = {"daf", "ilf", "itf", "ibf", "iif", "dci", "dlf", "dhf", "ihf", "imf"};
const int kMostUniqueNames = 9999;

}  // namespace

bool OvkNIsInternalImageFile(const char* extension)
{
    if (extension == nullptr)
        return false;
    if (extension[0] == '.')
        ++extension;
    for (const char* kind : kInternalKinds)
        if (OvkZMbcs::CompareNoCase(extension, kind) == 0)
            return true;
    return false;
}

char* OvkNMakeFileList(const CStringArray& names, bool wide, int* length)
{
    if (length != nullptr)
        *length = 0;
    if (names.GetSize() == 0)
        return nullptr;
    std::vector<char> bytes;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const char* name = names[i];
        if (!wide) {
            bytes.insert(bytes.end(), name, name + strlen(name) + 1);
            continue;
        }
        const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
        if (n <= 0)
            return nullptr;
        std::vector<WCHAR> w(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, name, -1, w.data(), n);
        const char* p = reinterpret_cast<const char*>(w.data());
        bytes.insert(bytes.end(), p, p + w.size() * sizeof(WCHAR));
    }
    bytes.insert(bytes.end(), wide ? 2 : 1, 0);
    char* out = new (std::nothrow) char[bytes.size()];
    if (out == nullptr)
        return nullptr;
    memcpy(out, bytes.data(), bytes.size());
    if (length != nullptr)
        *length = static_cast<int>(bytes.size());
    return out;
}

OvkZString OvkNMakeUniqueName(const char* pathWithoutExtension, const char* extension)
{
    const OvkZString base(pathWithoutExtension);
    const OvkZString ext(extension);
    OvkZString name = base + ext;
    for (int n = 2; GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; ++n) {
        if (n > kMostUniqueNames)
            return OvkZString();
        name.Format("%s (%d)%s", static_cast<const char*>(base), n, static_cast<const char*>(ext));
    }
    return name;
}

int OvkNShellDelete(HWND owner, const char* path, int flags)
{
    if (path == nullptr || path[0] == 0)
        return 0;
    CStringArray list;
    list.Add(path);
    int length = 0;
    char* names = OvkNMakeFileList(list, false, &length);
    if (names == nullptr)
        return 0;
    SHFILEOPSTRUCTA op = {};
    op.hwnd = owner;
    op.wFunc = FO_DELETE;
    op.pFrom = names;
    op.fFlags = static_cast<FILEOP_FLAGS>(flags);
    const int r = SHFileOperationA(&op);
    delete[] names;
    return r == 0 && !op.fAnyOperationsAborted ? 1 : 0;
}

IShellLinkA* OvkNLoadShellLink(const char* shortcutPath)
{
    return OvkXLoadShellLink(shortcutPath);
}

IShellLinkA* OvkNNewShellLink()
{
    return OvkXNewShellLink();
}

OvkZString OvkNGetShellLinkPath(IShellLinkA* link, DWORD flags)
{
    return OvkXGetShellLinkPath(link, flags);
}

int OvkNSaveShellLink(IShellLinkA* link, const char* targetPath, const char* shortcutPath, const char* description)
{
    return OvkXSaveShellLink(link, targetPath, shortcutPath, description);
}
