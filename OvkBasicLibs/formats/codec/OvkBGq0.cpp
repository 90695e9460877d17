// The Q0 format: ".q0" pixels beside a ".fal" description of three CR LF
// lines: a version tag, " %4d %4d %4d %4d" with width, height, 0, 0, and a
// fixed line. Reading skips the tag and takes the first two numbers; a
// description without them gives a 0 × 0 picture.
#include "OvkBGCodecRawPair.h"

#include "OvkBGRawPairLocal.h"

#include <stdio.h>

namespace {
namespace ovkb_gq0 {

int ParseDescription(const char* text, int* width, int* height)
{
    // CR and LF count as blanks; the first word is the version tag, not compared.
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        ++p;
    int values[4] = {};
    if (OvkBGScanIntegers(p, values, 4) >= 2) {
        *width = values[0];
        *height = values[1];
    } else {
        *width = *height = 0;
    }
    return 0;
}

int FormatDescription(char* out, int width, int height)
{
    return snprintf(out, 128, "%s\r\n %4d %4d %4d %4d\r\n   1.00   255   255   255   0\r\n", "F_ALL(V1.00)", width,
                    height, 0, 0);
}

}  // namespace ovkb_gq0
}  // namespace

const OvkBGRawPairFormat kOvkBGQ0Format = {
    ".q0",
    ".fal",
    2,
    "q0",
    "Device Independent Bitmap[*.q0]",
    "Q0 [*.q0]",
    ovkb_gq0::ParseDescription,
    ovkb_gq0::FormatDescription,
};
