#include "OvkNFileReplace.h"

#include <windows.h>
#include <atomic>
#include <stdio.h>
#include <string.h>

#include "OvkZString.h"

namespace {
std::atomic<unsigned> g_counter{0};
}

OvkNFileReplace::OvkNFileReplace(const char* target) : m_target(target != nullptr ? target : "")
{
    const char* name = OvkZPath::FindFileName(m_target.c_str());
    const int dot = OvkZMbcs::ReverseFindChar(name, '.');
    const size_t cut = dot >= 0 ? size_t(name - m_target.c_str()) + size_t(dot) : m_target.size();
    char unique[40];
    snprintf(unique, sizeof unique, ".%lx%lx%x.tmp", GetCurrentProcessId(), GetCurrentThreadId(),
             g_counter.fetch_add(1));
    m_temp = m_target.substr(0, cut) + unique + m_target.substr(cut);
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
