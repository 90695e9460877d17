#include "OvkNFileReplace.h"

#include <windows.h>
#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "OvkZString.h"

namespace {
namespace ovkn_file_replace {

std::atomic<unsigned> g_counter{0};

// Where the target's extension starts (its end when it has none).
size_t ExtensionAt(const std::string& target)
{
    const char* name = OvkZPath::FindFileName(target.c_str());
    const int dot = OvkZMbcs::ReverseFindChar(name, '.');
    return dot >= 0 ? size_t(name - target.c_str()) + size_t(dot) : target.size();
}

// The process that wrote a temporary file, from the unique part of its name
// ("<process>-<thread>-<counter>" in hex between the base and ".tmp"), or 0.
DWORD WriterOf(const char* name, size_t baseLength)
{
    const char* unique = name + baseLength;
    if (unique[0] != '.')
        return 0;
    char* end = nullptr;
    const unsigned long process = strtoul(unique + 1, &end, 16);
    if (end == unique + 1 || *end != '-')
        return 0;
    strtoul(end + 1, &end, 16);
    if (*end != '-')
        return 0;
    const char* counter = end + 1;
    strtoul(counter, &end, 16);
    if (end == counter || strncmp(end, ".tmp", 4) != 0)
        return 0;
    return static_cast<DWORD>(process);
}

// Whether the process is gone: no process has the id, or the one that had
// it has ended. One that cannot be asked (another user's) counts as running.
bool WriterGone(DWORD process)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, process);
    if (h == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

}  // namespace ovkn_file_replace
}  // namespace

OvkNFileReplace::OvkNFileReplace(const char* target) : m_target(target != nullptr ? target : "")
{
    using namespace ovkn_file_replace;
    const size_t cut = ExtensionAt(m_target);
    char unique[48];
    snprintf(unique, sizeof unique, ".%lx-%lx-%x.tmp", GetCurrentProcessId(), GetCurrentThreadId(),
             g_counter.fetch_add(1));
    m_temp = m_target.substr(0, cut) + unique + m_target.substr(cut);
}

void OvkNFileReplace::RemoveLeftovers(const char* target)
{
    using namespace ovkn_file_replace;
    if (target == nullptr || *target == 0)
        return;
    const std::string path(target);
    const size_t cut = ExtensionAt(path);
    const std::string pattern = path.substr(0, cut) + ".*.tmp" + path.substr(cut);
    const size_t folder = size_t(OvkZPath::FindFileName(path.c_str()) - path.c_str());
    const size_t baseLength = cut - folder;
    const std::string extension = path.substr(cut);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    const DWORD self = GetCurrentProcessId();
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        const size_t length = strlen(found.cFileName);
        // The pattern's wildcards also match names that only look alike
        // (short names among them): the base and the extension are checked.
        if (length <= baseLength + extension.size() ||
            _strnicmp(found.cFileName, path.c_str() + folder, baseLength) != 0 ||
            OvkZMbcs::CompareNoCase(found.cFileName + length - extension.size(), extension.c_str()) != 0)
            continue;
        const DWORD writer = WriterOf(found.cFileName, baseLength);
        if (writer != 0 && writer != self && WriterGone(writer))
            DeleteFileA((path.substr(0, folder) + found.cFileName).c_str());
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

bool OvkNFileReplace::Commit(bool written)
{
    if (!m_pending)
        return false;
    if (written && !m_target.empty() &&
        MoveFileExA(m_temp.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        m_pending = false;
        return true;
    }
    Abandon();
    return false;
}

void OvkNFileReplace::Abandon()
{
    if (m_pending) {
        DeleteFileA(m_temp.c_str());
        m_pending = false;
    }
}

bool OvkNFileReplace::IsTempName(const char* name)
{
    if (name == nullptr)
        return false;
    const size_t n = strlen(name);
    return strstr(name, ".tmp.") != nullptr || (n >= 4 && OvkZMbcs::CompareNoCase(name + n - 4, ".tmp") == 0);
}
