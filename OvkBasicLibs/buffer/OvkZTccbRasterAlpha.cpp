#include "OvkZTccbRaster.h"

#include <string.h>

// The display classifies tiles by alpha: eight pixels are folded into one
// word (AND for the opaque test, OR for the transparent one) and only the
// folded alpha byte is compared. Tile widths are multiples of eight, so a
// whole tile is whole groups; pixels past the last whole group of a call
// with another count are tested one by one, and nothing beyond the count is
// read.

namespace {
namespace ovkz_tccb_raster_alpha {

inline uint32_t Word(const uint8_t* p)
{
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

template <bool Opaque> bool AllAlpha(int32_t rowWidth, int32_t rowCount, const void* pixels)
{
    if (rowWidth <= 0 || rowCount <= 0 || !pixels)
        return true;
    const uint8_t* p = static_cast<const uint8_t*>(pixels);
    const int64_t count = static_cast<int64_t>(rowWidth) * rowCount;
    const int64_t groups = count / 8;
    for (int64_t g = 0; g < groups; ++g, p += 32) {
        uint32_t folded = Word(p);
        for (int k = 1; k < 8; ++k)
            folded = Opaque ? folded & Word(p + 4 * k) : folded | Word(p + 4 * k);
        if ((folded >> 24) != (Opaque ? 0xFFu : 0u))
            return false;
    }
    for (int64_t i = groups * 8; i < count; ++i, p += 4)
        if (p[3] != (Opaque ? 0xFF : 0))
            return false;
    return true;
}

}  // namespace ovkz_tccb_raster_alpha
}  // namespace

bool OvkZTccbRaster::IsAllOpaque(int32_t rowWidth, int32_t rowCount, const void* pixels)
{
    return ovkz_tccb_raster_alpha::AllAlpha<true>(rowWidth, rowCount, pixels);
}

bool OvkZTccbRaster::IsAllTransparent(int32_t rowWidth, int32_t rowCount, const void* pixels)
{
    return ovkz_tccb_raster_alpha::AllAlpha<false>(rowWidth, rowCount, pixels);
}
