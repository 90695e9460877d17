#ifndef OVKFAREALOCAL_H
#define OVKFAREALOCAL_H
// Helpers shared by the area operations: sample conversions, the linear and
// spline values, fixed-point positions and the reducing kernels' spans.
#include <math.h>
#include <stdint.h>

#include "OvkZGeometry.h"
#include "OvkZRealZoom.h"

class OvkZTccb;

namespace ovk_zoom {

// 8-bit to 16-bit (the library's 12-bit range) and back.
inline int32_t Widen(int32_t v)
{
    return v * 16 + 7;
}
inline int32_t Narrow(int32_t v)
{
    v >>= 4;
    return v > 255 ? 255 : v;
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Between a (upper or left) and b at fraction w in 1/1,024.
inline int32_t LinearValue(int32_t a, int32_t b, int32_t w)
{
    if (a == b || w == 0)
        return a;
    return (a * (1024 - w) + b * w) / 1024;
}

// The spline through six samples (fitted by spline, which keeps a pointer to
// them) at fraction w; 64-bit arithmetic for 16-bit samples. Below 1: 0.
inline int32_t SplineValue(const OvkZRealZoom& spline, int32_t w, bool wide)
{
    const int32_t v = wide ? spline.Evaluate64(w) : spline.Evaluate(w);
    return v < 1 ? 0 : v;
}

// Colour between two samples whose alphas differ: each side weighs by its
// alpha, so a transparent side lends no colour. divisor 32 for 16-bit samples.
inline int32_t AlphaWeightedValue(int32_t a, int32_t b, int64_t alphaA, int64_t alphaB, int32_t w, int32_t divisor)
{
    if (a == b)
        return a;
    const int64_t w1 = (1024 - w) * alphaA / divisor;
    const int64_t w2 = w * alphaB / divisor;
    if (w1 == 0)
        return b;
    if (w2 == 0)
        return a;
    return static_cast<int32_t>((a * w1 + b * w2) / (w1 + w2));
}

// floor(v / 2^shift) and the low bits, also for negative positions.
inline int64_t FloorShift(int64_t v, int shift)
{
    return v >= 0 ? v >> shift : -((-v + (int64_t(1) << shift) - 1) >> shift);
}

// The source columns of one target column of a reducing kernel: first (at
// firstWeight), the inner columns first + 1 .. end - 1 (full weight), and
// column end at lastWeight when that is above 0. Box kernels use first .. end
// - 1 at weight 1.
struct Span {
    int32_t first;
    int32_t firstWeight;
    int32_t end;
    int32_t lastWeight;
};

// Pixel weight of a column weight in a row weight (both in 1/256).
inline int32_t PixelWeight(int32_t columnWeight, int32_t rowWeight)
{
    return rowWeight == 256 ? columnWeight : columnWeight * rowWeight / 256;
}

// trunc(sum / weight) through the reciprocal: exact for every quotient of
// 0 .. 65,535 (an average of samples) and weights below 2^29, where the
// error of the product stays far below the bias and the bias below 1 / weight.
inline int32_t DivideByReciprocal(int64_t sum, double reciprocal)
{
    return static_cast<int32_t>(static_cast<double>(sum) * reciprocal + 9.313225746154785e-10);  // 2^-30
}

// Vector forms (SSE2) of the reducing kernels' row passes; the same values as
// the portable loops in OvkFZoomReduce.cpp.
// full: nFull 8-bit rows summed into F; V = 256 F + w1 p1 + w2 p2 (p1, p2 may
// be null when their weight is 0). n samples.
void VerticalAreaSums8Sse2(const uint8_t* const* full, int nFull, const uint8_t* p1, int32_t w1, const uint8_t* p2,
                           int32_t w2, int32_t* F, int32_t* V, int32_t n);
// S = the sum of nRows 8-bit rows, n samples.
void VerticalBoxSums8Sse2(const uint8_t* const* rows, int nRows, int32_t* S, int32_t n);
// The same for rows of 4-byte pixels (n a multiple of 4), in the same pass
// whether every pixel of those rows has alpha (byte 3) 255: RowOpaque4 of
// each row. S is written either way.
bool VerticalBoxSumsOpaque8Sse2(const uint8_t* const* rows, int nRows, int32_t* S, int32_t n);
// out = (a + b + 1) >> 1 for n bytes.
// The column sums of the 4-byte pixels of image-buffer rows straight from
// its tiles: rows first .. first + count - 1 of rect (clamped to its first
// and last row, as the zoom's window repeats them) summed per sample into
// S (rect width x 4 values), and whether every alpha byte of them is 255.
// The values of VerticalBoxSumsOpaque8Sse2 over the same rows; false when a
// tile cannot be read or the buffer's pixels are not 4 bytes.
bool TileBoxSumsOpaque8Sse2(OvkZTccb* buffer, const OvkZRect& rect, int32_t first, int32_t count, int32_t* S,
                            bool* opaque);
// The pixels of columns x0 .. x1 - 1 (within rect's width) of the same rows,
// row after row, into out ((x1 - x0) x 4 bytes a row); false as above.
bool TilePixels(OvkZTccb* buffer, const OvkZRect& rect, int32_t first, int32_t count, int32_t x0, int32_t x1,
                uint8_t* out);
void AverageRowsSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t n);
// Whether every pixel of a row of 4-byte pixels has alpha (byte 3) 255.
bool RowOpaque4(const uint8_t* row, int32_t pixels);
// 4-byte pixels: target pixel j = (in[2j] + in[2j + 1] + 1) >> 1 per byte.
void AveragePixelPairs4Sse2(const uint8_t* in, uint8_t* out, int32_t targetPixels);

}  // namespace ovk_zoom

#endif
