#ifndef CORVANE_CATALOGUEFILES_H
#define CORVANE_CATALOGUEFILES_H
// Small helpers the catalogue's folder side files share: file times in whole
// seconds since 1601, reading and setting a file's times by path, the hidden attribute,
// and a lower-cased copy of a name (double-byte characters kept).
#include <windows.h>

#include <string>

#include "OvkZString.h"

namespace ovkn_files {

// Whole seconds since 1601 of a file time: the unit the side files' time
// rules compare in.
inline ULONGLONG FileTimeSeconds(const FILETIME& t)
{
    return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000000ULL;
}

inline FILETIME FileTimeFromSeconds(ULONGLONG seconds)
{
    const ULONGLONG ticks = seconds * 10000000ULL;
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return t;
}

// The last write time of the file or folder at path; false when it has none.
inline bool GetWriteTimeAt(const char* path, FILETIME* out)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    *out = data.ftLastWriteTime;
    return true;
}

// Sets the times given (null leaves one as it is) of the file at path;
// nothing happens when the file cannot be opened for it.
inline void SetFileTimesAt(const char* path, const FILETIME* creation, const FILETIME* access, const FILETIME* write)
{
    HANDLE h = CreateFileA(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    (void)SetFileTime(h, creation, access, write);
    CloseHandle(h);
}

// Adds the hidden attribute to an existing file or folder that lacks it.
inline void AddHiddenAttribute(const char* path)
{
    const DWORD a = GetFileAttributesA(path);
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_HIDDEN))
        (void)SetFileAttributesA(path, a | FILE_ATTRIBUTE_HIDDEN);
}

inline std::string LoweredCopy(const char* text)
{
    std::string s(text != nullptr ? text : "");
    OvkZMbcs::MakeLower(&s[0]);
    return s;
}

}  // namespace ovkn_files

#endif
