#include "OvkZTempFile.h"

#include "OvkZCrc32.h"
#include "OvkZString.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef CORVANE_NATIVE_WINDOWS_H
#include <winternl.h>
#endif

namespace {
namespace ovkz_temp_file {

// DELETE access: the new file is moved into the target's place through its
// own handle.
const DWORD kTempDeleteAccess = 0x00010000;

// The fixed name of a target's new file, in the target's folder: "ovk", the
// CRC-32 of the target's file name (its letters in capitals) in eight hex
// digits, ".tmp". A write that a kill cut short leaves it under that name,
// and the next write of the same file finds it. GetTempFileNameA's names
// have four hex digits, so the two never meet. False when it does not fit.
bool FixedTempName(const char* target, const char* name, char (&temp)[kOvkTempPathSize])
{
    const size_t folder = static_cast<size_t>(name - target);
    char upper[MAX_PATH];
    const size_t length = strlen(name);
    if (length >= sizeof upper || folder + 16 >= MAX_PATH)
        return false;
    for (size_t i = 0; i <= length; ++i)
        upper[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    const unsigned crc = OvkZCrc32::Update(0, upper, static_cast<int>(length));
    memcpy(temp, target, folder);
    snprintf(temp + folder, sizeof temp - folder, "ovk%08X.tmp", crc);
    return true;
}

// Moves the open file into the target's place (replacing it) through its
// handle: the bytes that take the place are the ones written through it,
// whatever happened to the file's name meanwhile.
bool MoveHeldTempOver(HANDLE file, const char* temp, const char* target)
{
#ifdef CORVANE_NATIVE_WINDOWS_H
    (void)file;
    return MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    (void)temp;
    typedef BOOLEAN(NTAPI * ToNtPath)(PCWSTR, PUNICODE_STRING, PCWSTR*, VOID*);
    typedef VOID(NTAPI * FreeString)(PUNICODE_STRING);
    typedef LONG(NTAPI * SetInformation)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr)
        return false;
    const ToNtPath toNtPath = reinterpret_cast<ToNtPath>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDosPathNameToNtPathName_U")));
    const FreeString freeString = reinterpret_cast<FreeString>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlFreeUnicodeString")));
    const SetInformation setInformation = reinterpret_cast<SetInformation>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetInformationFile")));
    if (toNtPath == nullptr || freeString == nullptr || setInformation == nullptr)
        return false;
    wchar_t wide[kOvkTempPathSize];
    if (MultiByteToWideChar(CP_ACP, 0, target, -1, wide, kOvkTempPathSize) == 0)
        return false;
    UNICODE_STRING name = {};
    if (!toNtPath(wide, &name, nullptr, nullptr))
        return false;
    const size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + name.Length + sizeof(wchar_t);
    FILE_RENAME_INFO* info = static_cast<FILE_RENAME_INFO*>(calloc(1, bytes));
    LONG status = -1;
    if (info != nullptr) {
        info->ReplaceIfExists = TRUE;
        info->RootDirectory = nullptr;
        info->FileNameLength = name.Length;
        memcpy(info->FileName, name.Buffer, name.Length);
        IO_STATUS_BLOCK io = {};
        const ULONG kFileRenameInformation = 10;
        status = setInformation(file, &io, info, static_cast<ULONG>(bytes), kFileRenameInformation);
        free(info);
    }
    freeString(&name);
    return status >= 0;
#endif
}

}  // namespace ovkz_temp_file
}  // namespace

HANDLE OvkZCreateTempBeside(const char* target, DWORD access, DWORD share, char (&temp)[kOvkTempPathSize])
{
    using namespace ovkz_temp_file;
    // GetTempFileNameA takes a folder of at most MAX_PATH - 14 characters.
    char folder[MAX_PATH];
    const char* name = OvkZPath::FindFileName(target);
    if (name == nullptr || *name == 0)
        return INVALID_HANDLE_VALUE;
    if (name == target) {
        strcpy(folder, ".");
    } else {
        const size_t length = static_cast<size_t>(name - target);
        if (length > MAX_PATH - 14)
            return INVALID_HANDLE_VALUE;
        memcpy(folder, target, length);
        folder[length] = 0;
    }
    // Never shared for deletion: a file that cannot be deleted is a writer's
    // at work, one that can is a leftover.
    access |= kTempDeleteAccess;
    share &= ~static_cast<DWORD>(FILE_SHARE_DELETE);
    if (FixedTempName(target, name, temp)) {
        HANDLE file = CreateFileA(temp, access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // Left by a write of the same file that never ended: removed,
            // unless a writer holds it (another write of the same file at
            // work, which keeps its name).
            if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && DeleteFileA(temp))
                file = CreateFileA(temp, access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        if (file != INVALID_HANDLE_VALUE)
            return file;
    }
    // The fixed name is taken by a writer at work (or cannot be had): a
    // name of its own for this write.
    if (GetTempFileNameA(folder, "ovk", 0, temp) == 0)
        return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileA(temp, access, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        DeleteFileA(temp);
    return file;
}

bool OvkZReplaceWithTemp(HANDLE file, const char* temp, const char* target, bool written)
{
    // The flush makes the new contents durable before they take the place of
    // a good file; a target that does not exist yet has nothing to lose.
    const bool replacing = GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES;
    const bool flushed = !replacing || FlushFileBuffers(file) != 0;
    // Moved while still held: between a close and a move by name another
    // write of the same file could take the fixed name (the held file keeps
    // it from removing this one as a leftover).
    const bool moved = written && flushed && ovkz_temp_file::MoveHeldTempOver(file, temp, target);
    CloseHandle(file);
    if (moved)
        return true;
    DeleteFileA(temp);
    return false;
}

namespace {
namespace ovkz_temp_file {

char* CopyText(const char* text)
{
    const size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

}  // namespace ovkz_temp_file
}  // namespace

HANDLE OvkZReplacement::Begin(const char* target, DWORD access, DWORD share)
{
    Abandon();
    char temp[kOvkTempPathSize];
    HANDLE file = OvkZCreateTempBeside(target, access, share, temp);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    m_temp = ovkz_temp_file::CopyText(temp);
    m_target = ovkz_temp_file::CopyText(target);
    if (!m_temp || !m_target) {
        CloseHandle(file);
        DeleteFileA(temp);
        Forget();
        return INVALID_HANDLE_VALUE;
    }
    m_file = file;
    return file;
}

bool OvkZReplacement::Finish(bool written)
{
    if (!IsActive())
        return false;
    const bool replaced = OvkZReplaceWithTemp(m_file, m_temp, m_target, written);
    Forget();
    return replaced;
}

void OvkZReplacement::Abandon()
{
    if (IsActive()) {
        CloseHandle(m_file);
        DeleteFileA(m_temp);
    }
    Forget();
}

void OvkZReplacement::Forget()
{
    m_file = INVALID_HANDLE_VALUE;
    free(m_temp);
    free(m_target);
    m_temp = m_target = nullptr;
}
