#ifndef CORVANE_THUMBNAILCACHETESTSUPPORT_H
#define CORVANE_THUMBNAILCACHETESTSUPPORT_H
// Helpers of the thumbnail cache tests: picture files with chosen times and
// sizes, a folder's file names, entries decoded by djpeg, and drive letters
// of a chosen kind over a folder, defined for the length of a test through
// Wine's mount manager (which records them in the Wine registry).
#include <windows.h>
#include <winioctl.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace cache_test {

// 1 January 2004 00:00 UTC as a Windows file time.
const uint64_t kJan2004 = 127173888000000000ull;

inline FILETIME ToFileTime(uint64_t t)
{
    FILETIME f;
    f.dwLowDateTime = static_cast<DWORD>(t);
    f.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return f;
}

inline bool SetTimes(const std::string& path, uint64_t creation, uint64_t write)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const FILETIME c = ToFileTime(creation), w = ToFileTime(write);
    const BOOL ok = SetFileTime(h, &c, nullptr, &w);
    CloseHandle(h);
    return ok != FALSE;
}

// A picture file of size bytes whose creation and write times are time.
inline bool MakePicture(const std::string& path, size_t size, uint64_t time = kJan2004)
{
    std::vector<uint8_t> bytes(size, 0x5A);
    return corvane_test::WriteWholeFile(path, bytes) && SetTimes(path, time, time);
}

inline uint64_t WriteTimeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d))
        return 0;
    return (uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
}

// The names of the files (not folders) of a folder, sorted.
inline std::vector<std::string> FilesOf(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.push_back(d.cFileName);
    } while (FindNextFileA(h, &d));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// Whether djpeg decodes the file whole (exit status 0, no warning).
inline bool DjpegDecodes(const std::string& path)
{
    std::string out;
    const int status = corvane_test::RunHostCommand(
        "djpeg -outfile /dev/null '" + corvane_test::UnixPath(path) + "' 2>&1", &out);
    return status == 0 && out.empty();
}

// A drive letter over a folder with a drive kind (DRIVE_REMOVABLE,
// DRIVE_FIXED, DRIVE_CDROM ...), defined through Wine's mount manager and
// removed again at the end.
class WineDrive {
public:
    WineDrive(char letter, const std::string& folder, unsigned kind) : m_letter(letter)
    {
        m_ok = Define(corvane_test::UnixPath(folder), kind);
    }
    ~WineDrive() { Define(std::string(), DRIVE_NO_ROOT_DIR); }
    WineDrive(const WineDrive&) = delete;
    WineDrive& operator=(const WineDrive&) = delete;

    bool Ok() const
    {
        const char root[4] = {m_letter, ':', '\\', 0};
        return m_ok && GetDriveTypeA(root) != DRIVE_NO_ROOT_DIR;
    }
    std::string Root() const { return std::string(1, m_letter) + ":\\"; }

private:
    // Wine's mount manager's request to define a drive: the record, then
    // the Unix mount point as a multi-byte text; the kind is a DRIVE_ value.
    struct Request {
        ULONG size;
        ULONG type;
        ULONG fsType;
        DWORD serial;
        ULONGLONG unixDev;
        WCHAR letter;
        USHORT mountPointOffset;
        USHORT deviceOffset;
        USHORT labelOffset;
    };
    bool Define(const std::string& unixFolder, unsigned kind)
    {
        std::vector<char> buffer(sizeof(Request) + unixFolder.size() + 1, 0);
        Request* r = reinterpret_cast<Request*>(buffer.data());
        r->size = static_cast<ULONG>(buffer.size());
        r->type = kind;
        r->letter = static_cast<WCHAR>(m_letter | 0x20);
        if (!unixFolder.empty()) {
            r->mountPointOffset = sizeof(Request);
            memcpy(buffer.data() + sizeof(Request), unixFolder.c_str(), unixFolder.size() + 1);
        }
        HANDLE h = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        DWORD got = 0;
        const BOOL ok = DeviceIoControl(h, CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS),
                                        buffer.data(), r->size, nullptr, 0, &got, nullptr);
        CloseHandle(h);
        return ok != FALSE;
    }

    char m_letter;
    bool m_ok = false;
};

}  // namespace cache_test

#endif
