#include "OvkZTempFile.h"

#include "OvkZString.h"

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
