#ifndef OVKBHJCOLORKERNELS_H
#define OVKBHJCOLORKERNELS_H
// Folder-internal: the clamps and the 16-bit product of the colour
// conversions, shared by the image writers' converter
// (OvkBHJPixelConverter.cpp) and the fast decoder's rows (OvkBHJYCbCrRows.cpp).
#include <stdint.h>

namespace ovkbhj_color {

// A 16.16 table sum as a level: below zero 0, from 2^24 on 255.
inline uint8_t ClampSum(int32_t sum)
{
    if (sum < 0)
        return 0;
    if (sum >= (1 << 24))
        return 255;
    return static_cast<uint8_t>(sum >> 16);
}

inline uint8_t Clamp255(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline int32_t Saturate16(int32_t v)
{
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

// floor(a x k / 65,536): the high half of a 16 x 16-bit product.
inline int32_t HighProduct(int32_t a, int32_t k)
{
    return (a * k) >> 16;
}

}  // namespace ovkbhj_color

#endif
