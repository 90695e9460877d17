/*
 * Tells whether an extension, in either letter case and with or without one leading dot, is in a
 * fixed list.
 */
#include "OvkZFileKind.h"

#include <string.h>

bool OvkZFileKind::IsOwnSideFileExt(const char* extension)
{
    static const char* const kKinds[] = {"daf", "ilf", "itf", "ibf", "iif", "dci", "dlf", "dhf", "ihf", "imf"};
    if (extension == nullptr)
        return false;
    if (*extension == '.')
        ++extension;
    for (const char* kind : kKinds)
        if (_stricmp(extension, kind) == 0)
            return true;
    return false;
}
