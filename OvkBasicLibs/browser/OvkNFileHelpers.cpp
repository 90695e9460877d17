// The browser's file helpers over the shell and the catalogue's shell links.
#include "OvkNFileHelpers.h"

#include <shellapi.h>
#include <string.h>

#include <new>
#include <vector>

// Each name goes in with its terminator and one extra zero character ends the list, two bytes when
// wide: "a" and "bc" give a 0 b c 0 0, length 6. The caller frees the result with delete[]. An
// empty list, a failed conversion or a failed allocation gives null with the length left at 0.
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
        // The -1 makes the count include the terminator, so w already ends in a zero.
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
