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

// A table's pairs as offsets into sample rows stride apart (line x stride
// + column); with stride 5 they index a flat 5 x 5 array.
struct Offsets {
    int32_t a[16];
    int32_t b[16];
};
inline void MakeOffsets(const Table& t, size_t stride, Offsets* o)
{
    for (int k = 0; k < 16; ++k) {
        o->a[k] = static_cast<int32_t>((t.a[k] / 5) * stride + t.a[k] % 5);
        o->b[k] = static_cast<int32_t>((t.b[k] / 5) * stride + t.b[k] % 5);
    }
}

// The offsets of T1 .. T4 over sample rows stride apart: offsets[t][0] the
// a side, offsets[t][1] the b side.
inline void MakeAllOffsets(size_t stride, int32_t (*offsets)[2][16])
{
    static const Table* const kTables[4] = {&kT1, &kT2, &kT3, &kT4};
    for (int t = 0; t < 4; ++t) {
        Offsets o;
        MakeOffsets(*kTables[t], stride, &o);
        for (int k = 0; k < 16; ++k) {
            offsets[t][0][k] = o.a[k];
            offsets[t][1][k] = o.b[k];
        }
    }
}

// The two estimates of a colour code: their tables, the channels they fill,
// and whether the second takes the first (before limiting) as its base.
// Tables are numbered 0 .. 3 for T1 .. T4.
struct Plan {
    int first;
    int second;
    int firstChannel;
    int secondChannel;
    bool secondFromFirst;
};

inline const Plan& PlanFor(int code)
{
    static const Plan kPlans[4] = {
        {0, 1, 1, 2, true},   // 0 blue: green, then red
        {2, 3, 0, 2, false},  // 1 green on the red rows: blue above, red beside
        {3, 2, 0, 2, false},  // 2 green on the blue rows: blue beside, red above
        {0, 1, 1, 0, true},   // 3 red: green, then blue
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

// Stores the smoothed codes: the weaker of the two becomes neutral (the
// diagonal on a tie).
inline void SetCodes(int32_t direction, int32_t diagonal, OvkFDevelopPixel* p)
{
    const int32_t dFar = direction > 128 ? direction - 128 : 128 - direction;
    const int32_t gFar = diagonal > 128 ? diagonal - 128 : 128 - diagonal;
    if (dFar < gFar)
        direction = 128;
    else
        diagonal = 128;
    p->direction = static_cast<uint8_t>(direction);
    p->diagonal = static_cast<uint8_t>(diagonal);
}

// direction and diagonal of p from the trimmed means ((sum - minimum -
// maximum) / divisor) over `count` rows of lines and columns x0 .. x1 (held
// inside the row).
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
    SetCodes((dSum - dMin - dMax) / divisor, (gSum - gMin - gMax) / divisor, p);
}

// The edge strengths of lines 0 .. 4 summarised per column: entry c (for c
// in -2 .. width + 1, columns held inside the row) gets their sum, how many
// exceed 40 and the sum of those.
inline void SummariseStrength(const OvkFDevelopPixel* const* lines, int32_t width, int32_t* all, int32_t* count,
                              int32_t* strong)
{
    // Line by line, each read front to back (a column at a time would walk
    // five rows of 14-byte pixels at once).
    for (int32_t x = 0; x < width; ++x)
        all[x] = count[x] = strong[x] = 0;
    for (int32_t k = 0; k < 5; ++k) {
        const OvkFDevelopPixel* line = lines[k];
        for (int32_t x = 0; x < width; ++x) {
            const int32_t v = line[x].edgeStrength;
            const int32_t big = v > 40 ? 1 : 0;
            all[x] += v;
            count[x] += big;
            strong[x] += big * v;
        }
    }
    for (int32_t c = 1; c <= 2; ++c) {
        all[-c] = all[0];
        count[-c] = count[0];
        strong[-c] = strong[0];
        all[width - 1 + c] = all[width - 1];
        count[width - 1 + c] = count[width - 1];
        strong[width - 1 + c] = strong[width - 1];
    }
}

// The edge strength over the 5 x 5 pixels around column x from the column
// summaries: the plain mean where few are strong (above 40), the mean of
// the strong ones where many are, a blend between.
inline int32_t StrengthAt(const int32_t* all, const int32_t* count, const int32_t* strong, int32_t x)
{
    const int32_t a = all[x - 2] + all[x - 1] + all[x] + all[x + 1] + all[x + 2];
    const int32_t n = count[x - 2] + count[x - 1] + count[x] + count[x + 1] + count[x + 2];
    const int32_t st = strong[x - 2] + strong[x - 1] + strong[x] + strong[x + 1] + strong[x + 2];
    if (n < 6)
        return a / 25;
    if (n <= 8)
        return ((9 - n) * a / 25 + (n - 5) * (st / n)) / 4;
    return st / n;
}

}  // namespace OvkFDevelopNeighbourhood

#endif
