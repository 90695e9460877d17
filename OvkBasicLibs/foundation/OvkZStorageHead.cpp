// The head of the file read last, kept once per process. Each module that
// links the library (Corvane.dll, the maker's metadata library, a test or
// benchmark program) has its own copy of this code, so the entry lives in a
// page-file-backed section named after the process and its layout, which
// every module of the process maps: one entry, under a spin lock held only
// for a path comparison or a copy, never across a file call.
//
// The native test build's stand-in for Win32 has no named sections; there
// nothing is kept and every stream reads its file.
#include "OvkZStorageHead.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#ifndef CORVANE_NATIVE_WINDOWS_H

#include <winternl.h>

namespace {

const int kHeadBytes = 256 << 10;
const int kHeadLayout = 1;  // in the section's name: a module of another layout maps another section
// Files whose times lie this close to now are not kept (FAT's last-write
// time has two-second steps; Linux's file times under Wine move by a tick of
// some milliseconds): a rewrite in the same step would leave the same state.
const unsigned long long kHeadSettle = 2ull * 10000000ull;

struct HeadSection {
    volatile LONG lock;   // 0 free, 1 taken; guards everything below
    unsigned generation;  // of the entry; 0 none yet
    char path[kOvkStorageFullPathBytes];
    OvkZStorageFileState state;
    int length;  // bytes of the head held
    unsigned char bytes[kHeadBytes];
};

HeadSection* MapHeadSection()
{
    char name[96];
    snprintf(name, sizeof name, "Local\\OvkZStorageHead.%d.%u.%lu", kHeadLayout,
             static_cast<unsigned>(sizeof(HeadSection)), static_cast<unsigned long>(GetCurrentProcessId()));
    // The section and its view stay until the process ends: any module may
    // map it first, and no module knows when the others are done with it.
    HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(sizeof(HeadSection)), name);
    if (section == nullptr)
        return nullptr;
    void* view = MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(HeadSection));
    if (view == nullptr) {
        CloseHandle(section);
        return nullptr;
    }
    return static_cast<HeadSection*>(view);  // a new section's pages are zero: no entry
}

// The section is named, so its bytes are checked before use as though
// another process had written them: a length within the bytes and a
// terminated path.
bool EntrySound(const HeadSection* s)
{
    return s->length >= 0 && s->length <= kHeadBytes && memchr(s->path, 0, sizeof s->path) != nullptr;
}

HeadSection* KeptHeadSection()
{
    static HeadSection* const section = MapHeadSection();
    return section;
}

// The section's lock, for the scope.
class HeadLock {
public:
    explicit HeadLock(HeadSection* s) : m_section(s)
    {
        for (int spins = 0; InterlockedCompareExchange(&m_section->lock, 1, 0) != 0; ++spins)
            if (spins > 64)
                SwitchToThread();
    }
    ~HeadLock() { InterlockedExchange(&m_section->lock, 0); }
    HeadLock(const HeadLock&) = delete;
    HeadLock& operator=(const HeadLock&) = delete;

private:
    HeadSection* m_section;  // not owned
};

unsigned long long HeadTime(const LARGE_INTEGER& t)
{
    return static_cast<unsigned long long>(t.QuadPart);
}

// A file's times by path without opening it: the kernel's query under
// GetFileAttributesEx, which also gives the change time, so that a tool that
// sets the last-write time back after a rewrite of the same size does not
// hide the rewrite. Resolved once from ntdll; without it nothing is kept.
struct HeadNtCalls {
    BOOLEAN(NTAPI* toNtPath)(PCWSTR, PUNICODE_STRING, PCWSTR*, VOID*) = nullptr;
    VOID(NTAPI* freeString)(PUNICODE_STRING) = nullptr;
    LONG(NTAPI* query)(POBJECT_ATTRIBUTES, PFILE_NETWORK_OPEN_INFORMATION) = nullptr;
};

HeadNtCalls LoadHeadNtCalls()
{
    HeadNtCalls calls;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr)
        return calls;
    calls.toNtPath = reinterpret_cast<decltype(calls.toNtPath)>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDosPathNameToNtPathName_U")));
    calls.freeString = reinterpret_cast<decltype(calls.freeString)>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlFreeUnicodeString")));
    calls.query = reinterpret_cast<decltype(calls.query)>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryFullAttributesFile")));
    if (!calls.toNtPath || !calls.freeString || !calls.query)
        calls = HeadNtCalls();
    return calls;
}

const HeadNtCalls& NtCalls()
{
    static const HeadNtCalls calls = LoadHeadNtCalls();
    return calls;
}

}  // namespace

namespace OvkZStorageHead {

bool FullPath(const char* path, char (&out)[kOvkStorageFullPathBytes])
{
    out[0] = 0;
    if (path == nullptr || *path == 0)
        return false;
    const DWORD n = GetFullPathNameA(path, static_cast<DWORD>(sizeof out), out, nullptr);
    if (n == 0 || n >= sizeof out) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool Find(const char* full, OvkZStorageFileState* state, unsigned* generation)
{
    HeadSection* s = KeptHeadSection();
    if (s == nullptr || full == nullptr || *full == 0)
        return false;
    OvkZStorageFileState kept;
    unsigned entry = 0;
    {
        HeadLock lock(s);
        if (s->generation == 0 || !EntrySound(s) || strcmp(s->path, full) != 0)
            return false;
        kept = s->state;
        entry = s->generation;
    }
    OvkZStorageFileState current;
    if (!StateByPath(full, &current) || !(current == kept))
        return false;
    *state = current;
    *generation = entry;
    return true;
}

bool StateByPath(const char* full, OvkZStorageFileState* state)
{
    const HeadNtCalls& calls = NtCalls();
    wchar_t wide[kOvkStorageFullPathBytes];
    if (!calls.query || MultiByteToWideChar(CP_ACP, 0, full, -1, wide, kOvkStorageFullPathBytes) == 0)
        return false;
    UNICODE_STRING name = {};
    if (!calls.toNtPath(wide, &name, nullptr, nullptr))
        return false;
    OBJECT_ATTRIBUTES attributes = {};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &name;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    FILE_NETWORK_OPEN_INFORMATION info = {};
    const LONG status = calls.query(&attributes, &info);
    calls.freeString(&name);
    if (status < 0 || (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    state->size = info.EndOfFile.QuadPart;
    state->created = HeadTime(info.CreationTime);
    state->written = HeadTime(info.LastWriteTime);
    state->changed = HeadTime(info.ChangeTime);
    return true;
}

bool StateOf(void* file, long long size, OvkZStorageFileState* state)
{
    FILE_BASIC_INFO info = {};
    if (!GetFileInformationByHandleEx(static_cast<HANDLE>(file), FileBasicInfo, &info, sizeof info))
        return false;
    state->size = size;
    state->created = HeadTime(info.CreationTime);
    state->written = HeadTime(info.LastWriteTime);
    state->changed = HeadTime(info.ChangeTime);
    return true;
}

bool MayKeep(const OvkZStorageFileState& state)
{
    if (KeptHeadSection() == nullptr || !NtCalls().query || state.size < 0)
        return false;
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    const unsigned long long now = (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return state.written + kHeadSettle <= now && state.changed + kHeadSettle <= now;
}

bool Copy(unsigned generation, int position, int count, void* data)
{
    HeadSection* s = KeptHeadSection();
    if (s == nullptr || generation == 0 || position < 0 || count <= 0)
        return false;
    HeadLock lock(s);
    if (s->generation != generation || !EntrySound(s) || position > s->length || count > s->length - position)
        return false;
    memcpy(data, s->bytes + position, static_cast<size_t>(count));
    return true;
}

void Keep(const char* full, const OvkZStorageFileState& state, int position, const void* data, int count,
          unsigned* generation)
{
    HeadSection* s = KeptHeadSection();
    if (s == nullptr || full == nullptr || position < 0 || count <= 0 || position >= kHeadBytes)
        return;
    const size_t pathBytes = strlen(full) + 1;
    if (pathBytes > sizeof s->path)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    HeadLock lock(s);
    if (position == 0) {
        s->generation = s->generation + 1 != 0 ? s->generation + 1 : 1;
        memcpy(s->path, full, pathBytes);
        s->state = state;
        s->length = count < kHeadBytes ? count : kHeadBytes;
        memcpy(s->bytes, bytes, static_cast<size_t>(s->length));
        *generation = s->generation;
        return;
    }
    if (*generation == 0 || s->generation != *generation || !EntrySound(s) || position > s->length ||
        count <= s->length - position)
        return;
    const int end = count < kHeadBytes - position ? position + count : kHeadBytes;
    memcpy(s->bytes + s->length, bytes + (s->length - position), static_cast<size_t>(end - s->length));
    s->length = end;
}

}  // namespace OvkZStorageHead

#else

namespace OvkZStorageHead {

bool FullPath(const char*, char (&out)[kOvkStorageFullPathBytes])
{
    out[0] = 0;
    return false;
}

bool Find(const char*, OvkZStorageFileState*, unsigned*)
{
    return false;
}

bool StateOf(void*, long long, OvkZStorageFileState*)
{
    return false;
}

bool StateByPath(const char*, OvkZStorageFileState*)
{
    return false;
}

bool MayKeep(const OvkZStorageFileState&)
{
    return false;
}

bool Copy(unsigned, int, int, void*)
{
    return false;
}

void Keep(const char*, const OvkZStorageFileState&, int, const void*, int, unsigned*) { }

}  // namespace OvkZStorageHead

#endif
