// The head of the file read last, kept once per process. Each module that
// links the library (Corvane.dll, the maker's metadata library, a plug-in, a
// test or benchmark program) has its own copy of this code, and every copy
// exports OvkZStorageHeadOwner: the entry belongs to the first module of the
// process, in load order, that exports it, and the others ask that module
// for it once through the call and keep its address. The entry is the
// process's private memory: no name and no handle another process could
// open, read or change. It lives until the process ends (any module may
// have asked for it, and no module knows when the others are done with it).
// One entry, under a spin lock held only for a path comparison or a copy,
// never across a file call; a thread that cannot take the lock within
// kHeadWaitMs does without the entry, and its stream reads its file.
//
// The native test build's stand-in for Win32 has no modules to ask; there
// nothing is kept and every stream reads its file.
#include "OvkZStorageHead.h"

#include <windows.h>

#include <string.h>

#ifndef CORVANE_NATIVE_WINDOWS_H

#include <psapi.h>
#include <winternl.h>

#include <vector>

namespace {
namespace ovkz_storage_head {

const int kHeadBytes = 256 << 10;
// Asked of the owner with the entry's size: an owner of another layout
// answers null, and the module asks the next one (or keeps its own entry).
const unsigned kHeadLayout = 2;
// Files whose times lie this close to now are not kept (FAT's last-write
// time has two-second steps; Linux's file times under Wine move by a tick of
// some milliseconds): a rewrite in the same step would leave the same state.
const unsigned long long kHeadSettle = 2ull * 10000000ull;
// The longest a thread waits for the entry's lock before it reads its file
// instead: the lock is held for microseconds, unless its holder was set
// aside by the scheduler.
const ULONGLONG kHeadWaitMs = 20;

struct HeadSection {
    volatile LONG lock;   // 0 free, 1 taken; guards everything below
    unsigned generation;  // of the entry; 0 none yet
    char path[kOvkStorageFullPathBytes];
    OvkZStorageFileState state;
    int length;  // bytes of the head held
    unsigned char bytes[kHeadBytes];
};

// This module's entry, made on the first call (zero pages: no entry yet);
// null when the memory cannot be had.
HeadSection* OwnHeadSection()
{
    static HeadSection* const section = static_cast<HeadSection*>(
        VirtualAlloc(nullptr, sizeof(HeadSection), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    return section;
}

}  // namespace ovkz_storage_head
}  // namespace

// The owner's entry for a module of the same layout, null for another.
extern "C" __declspec(dllexport) void* OvkZStorageHeadOwner(unsigned layout, unsigned size);

void* OvkZStorageHeadOwner(unsigned layout, unsigned size)
{
    using namespace ovkz_storage_head;
    if (layout != kHeadLayout || size != sizeof(HeadSection))
        return nullptr;
    return OwnHeadSection();
}

namespace {
namespace ovkz_storage_head {

typedef void* (*HeadOwnerCall)(unsigned layout, unsigned size);

// The entry of the first module that answers for this layout; this module's
// own when the modules cannot be listed.
HeadSection* FindHeadSection()
{
    std::vector<HMODULE> modules(64);
    DWORD needed = 0;
    for (;;) {
        const DWORD bytes = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
        if (!K32EnumProcessModules(GetCurrentProcess(), modules.data(), bytes, &needed))
            return OwnHeadSection();
        if (needed <= bytes)
            break;
        modules.resize(needed / sizeof(HMODULE) + 16);
    }
    modules.resize(needed / sizeof(HMODULE));
    for (HMODULE module : modules) {
        const HeadOwnerCall owner = reinterpret_cast<HeadOwnerCall>(
            reinterpret_cast<void*>(GetProcAddress(module, "OvkZStorageHeadOwner")));
        if (owner == nullptr)
            continue;
        if (void* section = owner(kHeadLayout, static_cast<unsigned>(sizeof(HeadSection))))
            return static_cast<HeadSection*>(section);
    }
    return OwnHeadSection();
}

// A length within the bytes and a terminated path: checked before the
// entry's bytes are used.
bool EntrySound(const HeadSection* s)
{
    return s->length >= 0 && s->length <= kHeadBytes && memchr(s->path, 0, sizeof s->path) != nullptr;
}

HeadSection* KeptHeadSection()
{
    static HeadSection* const section = FindHeadSection();
    return section;
}

// The entry's lock, for the scope, when it can be had within kHeadWaitMs.
class HeadLock {
public:
    explicit HeadLock(HeadSection* s) : m_section(s)
    {
        ULONGLONG since = 0;
        for (int spins = 0; InterlockedCompareExchange(&m_section->lock, 1, 0) != 0; ++spins) {
            if (spins < 64)
                continue;
            const ULONGLONG now = GetTickCount64();
            if (since == 0)
                since = now;
            else if (now - since > kHeadWaitMs)
                return;
            SwitchToThread();
        }
        m_held = true;
    }
    ~HeadLock()
    {
        if (m_held)
            InterlockedExchange(&m_section->lock, 0);
    }
    HeadLock(const HeadLock&) = delete;
    HeadLock& operator=(const HeadLock&) = delete;

    bool Held() const { return m_held; }

private:
    HeadSection* m_section;  // not owned
    bool m_held = false;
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

}  // namespace ovkz_storage_head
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
    using namespace ovkz_storage_head;
    HeadSection* s = KeptHeadSection();
    if (s == nullptr || full == nullptr || *full == 0)
        return false;
    OvkZStorageFileState kept;
    unsigned entry = 0;
    {
        HeadLock lock(s);
        if (!lock.Held() || s->generation == 0 || !EntrySound(s) || strcmp(s->path, full) != 0)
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
    using namespace ovkz_storage_head;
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
    using namespace ovkz_storage_head;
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
    using namespace ovkz_storage_head;
    if (KeptHeadSection() == nullptr || !NtCalls().query || state.size < 0)
        return false;
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    const unsigned long long now = (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return state.written + kHeadSettle <= now && state.changed + kHeadSettle <= now;
}

bool Copy(unsigned generation, int position, int count, void* data)
{
    using namespace ovkz_storage_head;
    HeadSection* s = KeptHeadSection();
    if (s == nullptr || generation == 0 || position < 0 || count <= 0)
        return false;
    HeadLock lock(s);
    if (!lock.Held() || s->generation != generation || !EntrySound(s) || position > s->length ||
        count > s->length - position)
        return false;
    memcpy(data, s->bytes + position, static_cast<size_t>(count));
    return true;
}

void HoldLockForTest(bool held)
{
    if (ovkz_storage_head::HeadSection* s = ovkz_storage_head::KeptHeadSection())
        InterlockedExchange(&s->lock, held ? 1 : 0);
}

void Keep(const char* full, const OvkZStorageFileState& state, int position, const void* data, int count,
          unsigned* generation)
{
    using namespace ovkz_storage_head;
    HeadSection* s = KeptHeadSection();
    if (s == nullptr || full == nullptr || position < 0 || count <= 0 || position >= kHeadBytes)
        return;
    const size_t pathBytes = strlen(full) + 1;
    if (pathBytes > sizeof s->path)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    HeadLock lock(s);
    if (!lock.Held())
        return;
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

void HoldLockForTest(bool) { }

void Keep(const char*, const OvkZStorageFileState&, int, const void*, int, unsigned*) { }

}  // namespace OvkZStorageHead

#endif
