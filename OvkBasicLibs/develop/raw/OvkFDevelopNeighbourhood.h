#ifndef OVKFDEVELOPNEIGHBOURHOOD_H
#define OVKFDEVELOPNEIGHBOURHOOD_H
// What the RD and SP0 demosaics share (folder-internal): the difference
// tables over the 5 x 5 samples and which channel each estimates, and the
// smoothing of the direction passes' analysis bytes.
#include <stdint.h>

#include "OvkFDevelopDemosaic.h"

namespace OvkFDevelopNeighbourhood {

// Index pairs (a[k], b[k]) into the 5 x 5 samples (index 5 x line +
// column, 12 the pixel): a is a position of the colour estimated, b one of
// the colour it is estimated from. Pairs 0 .. 7 are horizontal neighbours,
// 8 .. 15 vertical ones.
struct Table {
    uint8_t a[16];
    uint8_t b[16];
};
// Green from a colour position.
constexpr Table kT1 = {{1, 3, 11, 11, 13, 13, 21, 23, 7, 5, 7, 9, 15, 17, 19, 17},
                       {2, 2, 10, 12, 12, 14, 22, 22, 2, 10, 12, 14, 10, 12, 14, 22}};
// The other colour from the green just estimated at a colour position.
constexpr Table kT2 = {{6, 6, 8, 8, 16, 16, 18, 18, 6, 8, 6, 8, 16, 18, 16, 18},
                       {5, 7, 7, 9, 15, 17, 17, 19, 1, 3, 11, 13, 11, 13, 21, 23}};
// At a green position: the colour of the horizontal neighbours ...
constexpr Table kT3 = {{5, 7, 7, 9, 15, 17, 17, 19, 7, 5, 7, 9, 15, 17, 19, 17},
                       {6, 6, 8, 8, 16, 16, 18, 18, 2, 10, 12, 14, 10, 12, 14, 22}};
// ... and of the vertical ones.
constexpr Table kT4 = {{1, 3, 11, 11, 13, 13, 21, 23, 1, 3, 11, 13, 11, 13, 21, 23},
                       {2, 2, 10, 12, 12, 14, 22, 22, 6, 8, 6, 8, 16, 18, 16, 18}};

// The two estimates of a colour code: their tables, the channels they fill,
// and whether the second takes the first (before limiting) as its base.
struct Plan {
    const Table* first;
    const Table* second;
    int firstChannel;
    int secondChannel;
    bool secondFromFirst;
};

inline const Plan& PlanFor(int code)
{
    static const Plan kPlans[4] = {
        {&kT1, &kT2, 1, 2, true},   // 0 blue: green, then red
        {&kT3, &kT4, 0, 2, false},  // 1 green on the red rows: blue above, red beside
        {&kT4, &kT3, 0, 2, false},  // 2 green on the blue rows: blue beside, red above
        {&kT1, &kT2, 1, 0, true},   // 3 red: green, then blue
    };
    return kPlans[code & 3];
}

inline uint16_t Limit(int64_t v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

inline int32_t Clamp(int32_t c, int32_t width)
{
    return c < 0 ? 0 : c >= width ? width - 1 : c;
}

// direction and diagonal of p from the trimmed means ((sum - minimum -
// maximum) / divisor) over `count` rows of lines and columns x0 .. x1 (held
// inside the row); then the weaker of the two becomes neutral (diagonal on
// a tie).
inline void SmoothCodes(const OvkFDevelopPixel* const* lines, int32_t count, int32_t x0, int32_t x1, int32_t width,
                        int32_t divisor, OvkFDevelopPixel* p)
{
    int32_t dSum = 0, dMin = 255, dMax = 0, gSum = 0, gMin = 255, gMax = 0;
    for (int32_t k = 0; k < count; ++k)
        for (int32_t x = x0; x <= x1; ++x) {
            const OvkFDevelopPixel& q = lines[k][Clamp(x, width)];
            dSum += q.direction;
            dMin = q.direction < dMin ? q.direction : dMin;
            dMax = q.direction > dMax ? q.direction : dMax;
            gSum += q.diagonal;
            gMin = q.diagonal < gMin ? q.diagonal : gMin;
            gMax = q.diagonal > gMax ? q.diagonal : gMax;
        }
    int32_t d = (dSum - dMin - dMax) / divisor;
    int32_t g = (gSum - gMin - gMax) / divisor;
    const int32_t dFar = d > 128 ? d - 128 : 128 - d;
    const int32_t gFar = g > 128 ? g - 128 : 128 - g;
    if (dFar < gFar)
        d = 128;
    else
        g = 128;
    p->direction = static_cast<uint8_t>(d);
    p->diagonal = static_cast<uint8_t>(g);
}

// The edge strength over the 5 x 5 pixels around column x (lines 0 .. 4,
// columns held inside the row): the plain mean where few are strong (above
// 40), the mean of the strong ones where many are, a blend between.
inline int32_t SmoothStrength(const OvkFDevelopPixel* const* lines, int32_t x, int32_t width)
{
    int32_t n = 0, strong = 0, all = 0;
    for (int32_t k = 0; k < 5; ++k)
        for (int32_t c = x - 2; c <= x + 2; ++c) {
            const int32_t v = lines[k][Clamp(c, width)].edgeStrength;
            all += v;
            if (v > 40) {
                ++n;
                strong += v;
            }
        }
    if (n < 6)
        return all / 25;
    if (n <= 8)
        return ((9 - n) * all / 25 + (n - 5) * (strong / n)) / 4;
    return strong / n;
}

}  // namespace OvkFDevelopNeighbourhood

#endif
