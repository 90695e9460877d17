// The names of scrambled pictures.
#include "OvkNScrambleExt.h"

#include <string.h>

#include "OvkZScrambleFile.h"

// Cuts a closing ".$ovks1", in any letter case, and sets kind to 1: "a.jpg.$ovks1" gives "a.jpg".
// Other names, even the bare extension, come back whole with kind 0.
OvkZString OvkNStripScrambleExt(const char* path, int* kind)
{
    if (kind != nullptr)
        *kind = 0;
    if (path == nullptr)
        return OvkZString();
    const OvkZString text(path);
    const int n = text.GetLength();
    const int tail = static_cast<int>(strlen(kOvkScrambleExtension)) + 1;  // ".$ovks1"
    if (n <= tail || text.GetAt(n - tail) != '.' || text.Mid(n - tail + 1).CompareNoCase(kOvkScrambleExtension) != 0)
        return text;
    if (kind != nullptr)
        *kind = 1;
    return text.Left(n - tail);
}
