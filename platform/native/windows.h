/*
 * Maps a small part of the Win32 interface onto POSIX calls as inline functions, so callers build
 * unchanged. An open file travels as a descriptor cast to HANDLE: CreateFileA makes it, the
 * transfer, size and position calls turn it back through NativeFd, and CloseHandle ends it.
 * Failures are read from errno by GetLastError, so it must be asked before another call changes
 * errno. Mapped views are the one piece of shared state: a table under a mutex keeps each view's
 * length from MapViewOfFile until UnmapViewOfFile. Address space follows a fixed order of reserve,
 * commit, then decommit.
 */
#ifndef CORVANE_NATIVE_WINDOWS_H
#define CORVANE_NATIVE_WINDOWS_H
// Stands in for <windows.h> in the native Linux test build under the address
// and undefined-behaviour sanitizers (cmake/sanitize/): the Windows types and
// the few calls that the library's portable files use. The kernel calls of
// the file layer (a file handle is a POSIX descriptor), the spin lock's waits
// and the address-space reservation map onto POSIX; window, GDI and module
// types are only declared, for the owners in Win32Handles.h. Files that need
// more of Win32 are not built natively.
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <mutex>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Fixed at 32 bits because long is 64 bits wide on 64-bit Linux; the bitmap headers and
// LARGE_INTEGER below depend on this width.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int BOOL;
typedef char CHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef void* HANDLE;
typedef DWORD COLORREF;
typedef size_t SIZE_T;
// Pointers to distinct incomplete structs, so the compiler refuses an HDC where an HWND is due.
// The GDI objects below are plain void*, so each of them passes as an HGDIOBJ.
typedef struct NativeHdc* HDC;
typedef struct NativeHwnd* HWND;
typedef struct NativeHmodule* HMODULE;
typedef void* HGDIOBJ;
typedef void* HPEN;
typedef void* HBRUSH;
typedef void* HFONT;
typedef void* HBITMAP;
typedef void* HRGN;
typedef void* HPALETTE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#define WINAPI
#define CALLBACK

#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xFF))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xFF))
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
// The high word is widened to DWORD before the shift, so a set top bit does not shift into the
// sign of an int. MAKELONG(1, 2) gives 0x00020001.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// Red sits in the lowest byte: RGB(255, 128, 0) is 0x000080FF, and GetGValue takes 0x80 back out
// of it.
#define RGB(r, g, b)                                                                                                   \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) |                     \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (LOBYTE(c))
#define GetGValue(c) (LOBYTE(static_cast<WORD>(c) >> 8))
#define GetBValue(c) (LOBYTE((c) >> 16))

struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};
#pragma pack(push, 1)
// Blue comes first, the reverse of the byte order in a COLORREF, so the two cannot be copied into
// each other.
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
// Needs the one-byte packing: the fields add up to 14 bytes, as in a bitmap file. With natural
// alignment bfSize would move from offset 2 to 4 and the size would grow to 16.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1, bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
// Comes to 40 bytes without padding, so it can stay outside the packed region.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth, biHeight;
    WORD biPlanes, biBitCount;
    DWORD biCompression, biSizeImage;
    LONG biXPelsPerMeter, biYPelsPerMeter;
    DWORD biClrUsed, biClrImportant;
};
// bmiColors is the start of a colour table whose real length depends on the header; sizeof counts
// one entry only.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;
typedef BITMAPINFO* LPBITMAPINFO;
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L

// Windows, GDI and modules: declared for Win32Handles.h, never called here.
BOOL DeleteObject(HGDIOBJ);
HDC GetDC(HWND);
HDC GetWindowDC(HWND);
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))
BOOL DeleteDC(HDC);
int ReleaseDC(HWND, HDC);
HGDIOBJ SelectObject(HDC, HGDIOBJ);
BOOL FreeLibrary(HMODULE);
BOOL FindClose(HANDLE);
COLORREF SetTextColor(HDC, COLORREF);
COLORREF SetBkColor(HDC, COLORREF);
int SetBkMode(HDC, int);
struct IUnknown {
    virtual ULONG Release() = 0;
};

// Waits of the spin lock.
inline void Sleep(DWORD ms)
{
    usleep(ms * 1000u);
}
// TRUE says that sched_yield succeeded, not that another thread actually ran.
inline BOOL SwitchToThread()
{
    return sched_yield() == 0;
}
inline void YieldProcessor() { }

// Milliseconds since an arbitrary start, for the tests' deadlines and timings.
inline unsigned long long GetTickCount64()
{
    // The monotonic clock does not jump when the wall clock is set. A reading of 12 s and
    // 345678901 ns gives 12345.
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000u +
           static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
}
inline DWORD GetTickCount()
{
    // Keeps the low 32 bits, so the count wraps after about 49.7 days; an unsigned difference of
    // two readings stays right across one wrap.
    return static_cast<DWORD>(GetTickCount64());
}
inline void OutputDebugStringA(const char*) { }

// Address space: reserved without access, committed read-write.
#define MEM_COMMIT 0x1000
#define MEM_RESERVE 0x2000
#define MEM_DECOMMIT 0x4000
#define MEM_RELEASE 0x8000
#define PAGE_READWRITE 0x04
// Reserving and committing are two calls: a type with MEM_RESERVE takes the first branch whatever
// else is set, and its pages stay without access until a MEM_COMMIT call. The protection argument
// is not read.
inline void* VirtualAlloc(void* address, SIZE_T size, DWORD type, DWORD)
{
    if (type & MEM_RESERVE) {
        // The address is only a hint, so the caller must use the returned one. MAP_NORESERVE lets
        // a large range be reserved without setting swap space aside for it.
        void* p = mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    // mprotect wants an address on a page boundary and a range that is already mapped; otherwise
    // the commit returns null.
    return mprotect(address, size, PROT_READ | PROT_WRITE) == 0 ? address : nullptr;
}
inline BOOL VirtualFree(void* address, SIZE_T size, DWORD type)
{
    if (type & MEM_RELEASE) {
        // The whole reservation goes; its size is not given, so the mapping
        // is left to the process's end (a test build only).
        return TRUE;
    }
    // Dropping the contents first means that pages committed again read as zeros; removing access
    // then makes a stray use of them fault. madvise refuses locked pages, so VirtualUnlock has to
    // come before a decommit.
    return madvise(address, size, MADV_DONTNEED) == 0 && mprotect(address, size, PROT_NONE) == 0;
}

// Locking committed pages into memory (mlock, as Wine does): the kernel
// maps them in; refused beyond the process's locked-memory limit.
inline BOOL VirtualLock(void* address, SIZE_T size)
{
    return mlock(address, size) == 0;
}
inline BOOL VirtualUnlock(void* address, SIZE_T size)
{
    return munlock(address, size) == 0;
}

// Files: a handle is a POSIX descriptor; sharing modes are not enforced.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
// Of these attributes, the queries below report only FILE_ATTRIBUTE_DIRECTORY or
// FILE_ATTRIBUTE_NORMAL.
#define FILE_ATTRIBUTE_READONLY 0x01
#define FILE_ATTRIBUTE_HIDDEN 0x02
#define FILE_ATTRIBUTE_SYSTEM 0x04
#define FILE_ATTRIBUTE_ARCHIVE 0x20
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x2000
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 1
#define FILE_SHARE_WRITE 2
#define FILE_SHARE_DELETE 4
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define MOVEFILE_REPLACE_EXISTING 1
#define MOVEFILE_COPY_ALLOWED 2
#define MOVEFILE_WRITE_THROUGH 8
#define MAXDWORD 0xFFFFFFFFu
struct FILETIME {
    DWORD dwLowDateTime, dwHighDateTime;
};
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    DWORD nFileSizeHigh, nFileSizeLow;
};
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };
// The number itself is stored in the pointer: descriptor 3 is the handle with value 3, and -1 is
// INVALID_HANDLE_VALUE. Descriptor 0 would be a null handle, so null does not mean failure for a
// file.
inline int NativeFd(HANDLE h)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(h));
}
// Only the path, the access and the disposition count; the unnamed arguments, flags among them,
// have no effect here.
inline HANDLE CreateFileA(const char* path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE)
{
    int flags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    // Other dispositions, OPEN_EXISTING among them, add no flag, so a missing file fails with
    // ENOENT. O_EXCL makes CREATE_NEW fail with EEXIST when the name is taken.
    if (disposition == CREATE_NEW)
        flags |= O_CREAT | O_EXCL;
    else if (disposition == CREATE_ALWAYS)
        flags |= O_CREAT | O_TRUNC;
    const int fd = open(path, flags | O_CLOEXEC, 0644);
    // Windows opens no folder as a file (that takes the backup flag, which
    // no portable file asks for).
    struct stat st;
    // POSIX lets a folder be opened for reading, so the check has to follow the open.
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        // Set after close, which may change errno itself.
        errno = EACCES;
        return INVALID_HANDLE_VALUE;
    }
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}
inline BOOL CloseHandle(HANDLE h)
{
    return close(NativeFd(h)) == 0;
}
// A positioned transfer when an OVERLAPPED is given, as on a synchronous handle.
struct OVERLAPPED {
    ULONG_PTR Internal, InternalHigh;
    DWORD Offset, OffsetHigh;
    HANDLE hEvent;
};
// LowPart comes first to match little-endian order: a QuadPart of 0x100000002 reads as HighPart 1
// and LowPart 2.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define ERROR_FILE_NOT_FOUND 2  // ENOENT, as GetLastError answers it
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_FILE_EXISTS 80
#define ERROR_ALREADY_EXISTS 183
// Only "exists" is translated; other failures keep their errno number, so EACCES answers 13. A
// missing folder in a path is also ENOENT and answers 2, not ERROR_PATH_NOT_FOUND. Success does
// not clear the value.
inline DWORD GetLastError()
{
    return errno == EEXIST ? ERROR_FILE_EXISTS : static_cast<DWORD>(errno);
}
inline off_t NativeOffset(const OVERLAPPED* at)
{
    // The high half is widened before the shift: OffsetHigh 1 and Offset 16 give 4294967312.
    return static_cast<off_t>((static_cast<uint64_t>(at->OffsetHigh) << 32) | at->Offset);
}
// A short write still returns TRUE, so the caller must compare *written with count. The written
// pointer is stored through in both modes and must not be null.
inline BOOL WriteFile(HANDLE h, const void* data, DWORD count, DWORD* written, OVERLAPPED* at)
{
    const ssize_t n = at ? pwrite(NativeFd(h), data, count, NativeOffset(at)) : write(NativeFd(h), data, count);
    if (at && n > 0)
        lseek(NativeFd(h), NativeOffset(at) + n, SEEK_SET);  // a synchronous handle's position follows the transfer
    *written = n < 0 ? 0 : static_cast<DWORD>(n);
    return n >= 0;
}
// At the end of the file this returns TRUE with *got at 0; FALSE is kept for errors.
inline BOOL ReadFile(HANDLE h, void* data, DWORD count, DWORD* got, OVERLAPPED* at)
{
    const ssize_t n = at ? pread(NativeFd(h), data, count, NativeOffset(at)) : read(NativeFd(h), data, count);
    // pread leaves the position alone, so it is moved by hand: 20 bytes read at offset 100 leave
    // it at 120.
    if (at && n > 0)
        lseek(NativeFd(h), NativeOffset(at) + n, SEEK_SET);
    *got = n < 0 ? 0 : static_cast<DWORD>(n);
    return n >= 0;
}
inline BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size)
{
    struct stat st;
    if (fstat(NativeFd(h), &st) != 0)
        return FALSE;
    size->QuadPart = st.st_size;
    return TRUE;
}
inline BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, LARGE_INTEGER* at, DWORD method)
{
    // A method other than FILE_BEGIN or FILE_END counts as FILE_CURRENT; a distance of 0 with it
    // just reads the position.
    const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_END ? SEEK_END : SEEK_CUR;
    const off_t r = lseek(NativeFd(h), static_cast<off_t>(distance.QuadPart), whence);
    if (r < 0)
        return FALSE;
    if (at)
        at->QuadPart = r;
    return TRUE;
}
inline BOOL SetEndOfFile(HANDLE h)
{
    // The cut falls at the current position, so the caller seeks first; beyond the old end the
    // file grows with zeros.
    const off_t at = lseek(NativeFd(h), 0, SEEK_CUR);
    return at >= 0 && ftruncate(NativeFd(h), at) == 0;
}
// The end of file set by handle: only the end-of-file class.
enum FILE_INFO_BY_HANDLE_CLASS { FileEndOfFileInfo = 6 };
struct FILE_END_OF_FILE_INFO {
    LARGE_INTEGER EndOfFile;
};
// Unlike SetEndOfFile, this neither uses nor moves the file position. A refused argument returns
// FALSE without touching errno, so GetLastError then tells nothing about it.
inline BOOL SetFileInformationByHandle(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size)
{
    if (kind != FileEndOfFileInfo || info == nullptr || size < sizeof(FILE_END_OF_FILE_INFO))
        return FALSE;
    const LONGLONG end = static_cast<FILE_END_OF_FILE_INFO*>(info)->EndOfFile.QuadPart;
    return end >= 0 && ftruncate(NativeFd(h), static_cast<off_t>(end)) == 0;
}

// Read-only views of whole files; the mapping handle is a second descriptor.
#define PAGE_READONLY 0x02
#define FILE_MAP_READ 4
// Remembers each view's length, since munmap needs it and UnmapViewOfFile is given only the
// address. The static inside an inline function is one table for the whole program; touch it only
// while holding NativeViewsLock.
inline std::map<const void*, size_t>& NativeViews()
{
    static std::map<const void*, size_t> views;
    return views;
}
inline std::mutex& NativeViewsLock()
{
    static std::mutex lock;
    return lock;
}
// The duplicate lets the file handle be closed while the mapping lives on, and needs its own
// CloseHandle. Failure is null here, not INVALID_HANDLE_VALUE. An empty file passes and is refused
// by MapViewOfFile.
inline HANDLE CreateFileMappingA(HANDLE file, void*, DWORD, DWORD, DWORD, const char*)
{
    const int fd = dup(NativeFd(file));
    return fd < 0 ? nullptr : reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}
inline void* MapViewOfFile(HANDLE mapping, DWORD, DWORD, DWORD, SIZE_T)
{
    struct stat st;
    if (fstat(NativeFd(mapping), &st) != 0 || st.st_size <= 0)
        return nullptr;
    // Covers the file's length at this moment, whatever range was asked for. The view outlives the
    // mapping handle, as mmap holds its own reference to the file.
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, NativeFd(mapping), 0);
    if (p == MAP_FAILED)
        return nullptr;
    std::lock_guard<std::mutex> guard(NativeViewsLock());
    NativeViews()[p] = static_cast<size_t>(st.st_size);
    return p;
}
inline BOOL UnmapViewOfFile(const void* view)
{
    // Held from the munmap to the erase: once unmapped, the address may be given to another
    // thread's view, whose new entry must not be recorded before the old one is gone.
    std::lock_guard<std::mutex> guard(NativeViewsLock());
    auto it = NativeViews().find(view);
    // An address that is not in the table, such as a view already unmapped, never reaches munmap.
    if (it == NativeViews().end())
        return FALSE;
    munmap(const_cast<void*>(view), it->second);
    NativeViews().erase(it);
    return TRUE;
}
inline BOOL FlushFileBuffers(HANDLE h)
{
    return fsync(NativeFd(h)) == 0;
}
inline DWORD GetFileAttributesA(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}
inline BOOL GetFileAttributesExA(const char* path, GET_FILEEX_INFO_LEVELS, void* out)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(out);
    // The three times are not filled in and stay zero.
    memset(data, 0, sizeof *data);
    data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    data->nFileSizeLow = static_cast<DWORD>(st.st_size);
    // A size of 5368709120 bytes splits into high 1 and low 1073741824.
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    return TRUE;
}
// Stores no attribute; TRUE only says that the path exists.
inline BOOL SetFileAttributesA(const char* path, DWORD)
{
    return access(path, F_OK) == 0;
}
inline BOOL DeleteFileA(const char* path)
{
    // The name goes at once, while descriptors still open on the file keep its data.
    return unlink(path) == 0;
}
inline BOOL MoveFileExA(const char* from, const char* to, DWORD)
{
    // Replaces an existing target whatever the flags say, and fails with EXDEV between file
    // systems.
    return rename(from, to) == 0;
}
// Uses at most three characters of the prefix. The file is created, not just named, which keeps
// the name taken; out needs room for MAX_PATH bytes.
inline UINT GetTempFileNameA(const char* folder, const char* prefix, UINT, char* out)
{
    char pattern[4096];
    snprintf(pattern, sizeof pattern, "%s/%.3sXXXXXX", folder, prefix);
    const int fd = mkstemp(pattern);
    if (fd < 0 || strlen(pattern) >= MAX_PATH)
        return 0;
    close(fd);
    strcpy(out, pattern);
    return 1;
}

// The C run-time's file names.
#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYNO 0x40
// Zero because POSIX descriptors do not translate line ends, so there is no mode to ask for.
#define _O_BINARY 0
#define _O_RDONLY O_RDONLY
#define _O_WRONLY O_WRONLY
#define _O_RDWR O_RDWR
#define _O_CREAT O_CREAT
#define _O_EXCL O_EXCL
inline FILE* _fsopen(const char* path, const char* mode, int)
{
    return fopen(path, mode);
}
inline FILE* _fdopen(int fd, const char* mode)
{
    return fdopen(fd, mode);
}
inline int _fileno(FILE* f)
{
    return fileno(f);
}
inline int _close(int fd)
{
    return close(fd);
}
inline int _fseeki64(FILE* f, int64_t offset, int origin)
{
    return fseeko(f, static_cast<off_t>(offset), origin);
}
inline int64_t _ftelli64(FILE* f)
{
    return ftello(f);
}
inline int64_t _filelengthi64(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
// As a macro it renames both the struct and the function, so either use compiles.
#define _stat64 stat
#define _S_IREAD S_IRUSR
#define _S_IWRITE S_IWUSR
inline int _sopen(const char* path, int flags, int, int mode)
{
    return open(path, flags | O_CLOEXEC, mode);
}
// Both names now stand for one descriptor: close it through one of them only, as a second close
// could hit a number already reused.
inline intptr_t _open_osfhandle(intptr_t handle, int)
{
    return handle;  // the handle is the descriptor already
}
// The copy comes from malloc and the caller releases it with free.
inline char* _strdup(const char* s)
{
    return strdup(s);
}

// The C run-time's names for case-blind comparison and the x87 reset.
inline int _stricmp(const char* a, const char* b)
{
    return strcasecmp(a, b);
}
inline int _strnicmp(const char* a, const char* b, size_t n)
{
    return strncasecmp(a, b, n);
}
inline void _fpreset() { }

#endif
