// The raw RGB format: ".rgb" pixels beside an ".ipr" header of four numbers
// "%d %d %d %d" (width, height, 0, 0) without a line end. Reading wants all
// four numbers (1011 otherwise); the last two are not used.
#include "OvkBGCodecRawPair.h"

#include "OvkBGRawPairLocal.h"

#include <stdio.h>

namespace {
namespace ovkb_grgb {

int ParseHeader(const char* text, int* width, int* height)
{
    int values[4] = {};
    if (OvkBGScanIntegers(text, values, 4) != 4)
        return kOvkBGUnsupported;
    *width = values[0];
    *height = values[1];
    return 0;
}

int FormatHeader(char* out, int width, int height)
{
    return snprintf(out, 128, "%d %d %d %d", width, height, 0, 0);
}

}  // namespace ovkb_grgb
}  // namespace

const OvkBGRawPairFormat kOvkBGRgbFormat = {
    ".rgb",
    ".ipr",
    3,
    "rgb",
    "Device Independent Bitmap[*.rgb]",
    "RGB [*.rgb]",
    ovkb_grgb::ParseHeader,
    ovkb_grgb::FormatHeader,
};
