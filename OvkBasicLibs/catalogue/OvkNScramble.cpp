// Scrambled pictures: the kind of the packed picture.
#include "OvkNScramble.h"

#include <initializer_list>

#include "OvkZString.h"

int32_t OvkNGetScrambledImageKind(const char* extension)
{
    if (extension == nullptr)
        return -2;
    const OvkZString e(extension);
    for (const char* jpeg : {"jpg", "jpeg", "jpe", "jfif"})
        if (e.CompareNoCase(jpeg) == 0)
            return 1;
    if (e.CompareNoCase("bmp") == 0)
        return 0;
    if (e.CompareNoCase("tif") == 0)
        return 18;
    return -2;
}
