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
    const double r = floor(v + 0.5);
    if (!(r >= lo))
        return lo;
    return r > hi ? hi : static_cast<int32_t>(r);
}

// floor(v + 0.5) held inside the int32 range (NaN gives 0).
inline int32_t RoundInt32(double v)
{
    return v == v ? RoundClamp(v, INT32_MIN, INT32_MAX) : 0;
}

}  // namespace OvkFDevelopMath

#endif
