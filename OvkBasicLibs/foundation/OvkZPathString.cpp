/*
 * Cuts the file name and extension out of a path; dots in folder names do not count, as only the
 * name is searched.
 */
#include "OvkZPathString.h"

#include <windows.h>

OvkZString OvkZPathString::GetFileName() const
{
    const char* text = m_text;
    const char* name = text;
    for (const char* p = text; *p; ++p) {
        // A trail byte can equal a backslash, so both bytes are skipped together.
        if (IsDBCSLeadByte(static_cast<BYTE>(*p))) {
            if (!p[1])
                break;
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    return OvkZString(name);
}

OvkZString OvkZPathString::GetExtension() const
{
    OvkZString name = GetFileName();
    const char* text = name;
    const char* dot = nullptr;
    for (const char* p = text; *p; ++p) {
        if (*p == '.')
            dot = p;
    }
    // The dot is kept: "a.tar.gz" gives ".gz".
    return OvkZString(dot ? dot : "");
}
