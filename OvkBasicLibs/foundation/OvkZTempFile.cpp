#include "OvkZTempFile.h"

#include "OvkZString.h"

#include <stdlib.h>
#include <string.h>

HANDLE OvkZCreateTempBeside(const char* target, DWORD access, DWORD share, char (&temp)[kOvkTempPathSize])
{
    // GetTempFileNameA takes a folder of at most MAX_PATH - 14 characters.
    char folder[MAX_PATH];
    const char* name = OvkZPath::FindFileName(target);
    if (name == nullptr || name == target) {
        strcpy(folder, ".");
    } else {
        const size_t length = static_cast<size_t>(name - target);
        if (length > MAX_PATH - 14)
            return INVALID_HANDLE_VALUE;
        memcpy(folder, target, length);
        folder[length] = 0;
    }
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
    const bool closed = CloseHandle(file) != 0;
    if (written && flushed && closed &&
        MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0)
        return true;
    DeleteFileA(temp);
    return false;
}

namespace {

char* CopyText(const char* text)
{
    const size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

}  // namespace

HANDLE OvkZReplacement::Begin(const char* target, DWORD access, DWORD share)
{
    Abandon();
    char temp[kOvkTempPathSize];
    HANDLE file = OvkZCreateTempBeside(target, access, share, temp);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    m_temp = CopyText(temp);
    m_target = CopyText(target);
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
