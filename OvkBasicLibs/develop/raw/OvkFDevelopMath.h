#ifndef OVKFDEVELOPMATH_H
#define OVKFDEVELOPMATH_H
// Conversions of real values to samples shared by the raw development files
// (folder-internal). Gains of 0 and gammas of 0 make infinities and NaNs
// upstream, so every conversion holds its result inside the target range.
#include <math.h>
#include <stdint.h>

namespace OvkFDevelopMath {

// v truncated toward zero, held inside 0 .. 65535 (NaN gives 0).
inline uint16_t TruncU16(double v)
{
    if (!(v >= 0.0))
        return 0;
    return v >= 65535.0 ? 65535 : static_cast<uint16_t>(v);
}

// floor(v + 0.5) held inside lo .. hi (NaN gives lo).
inline int32_t RoundClamp(double v, int32_t lo, int32_t hi)
{
    const double u = v + 0.5;
    // Inside the int32 range the floor is the truncation, one less where
    // that lies above (no library call on a per-pixel path).
    if (u > -2147483648.0 && u < 2147483647.0) {
        const int32_t t = static_cast<int32_t>(u);
        const int32_t f = static_cast<double>(t) > u ? t - 1 : t;
        return f < lo ? lo : f > hi ? hi : f;
    }
    const double r = floor(u);
    if (!(r >= lo))
        return lo;
    return r > hi ? hi : static_cast<int32_t>(r);
}

// floor(v + 0.5) held inside the int32 range (NaN gives 0).
inline int32_t RoundInt32(double v)
{
    return v == v ? RoundClamp(v, INT32_MIN, INT32_MAX) : 0;
}

// v held inside 0 .. 65535.
inline uint16_t ClampU16(int64_t v)
{
    return v < 0 ? 0 : v > 65535 ? 65535 : static_cast<uint16_t>(v);
}

// Moves c toward v by strength s (0 .. 255): change x s / 255 taken to the
// next whole number away from zero; 0 keeps c, 255 and above give v.
// The size of the change is scaled and its sign put back without a branch:
// on noisy rows the direction of the move is a coin toss.
inline uint16_t BlendToward(uint16_t c, uint16_t v, int32_t s)
{
    if (s <= 0)
        return c;
    if (s >= 255)
        return v;
    const int32_t change = int32_t(v) - int32_t(c);
    const int32_t negative = change >> 31;  // 0 or -1
    const uint32_t size = static_cast<uint32_t>((change ^ negative) - negative);
    const int32_t moved = static_cast<int32_t>((uint32_t(s) * size + 254u) / 255u);  // 0 when c == v
    return static_cast<uint16_t>(c + ((moved ^ negative) - negative));
}

}  // namespace OvkFDevelopMath

#endif
