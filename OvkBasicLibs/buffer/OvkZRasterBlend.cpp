// The three row-blend routines and the blend of an array rectangle. Each
// routine gives its own bytes (the table one rounds up, the vector one
// divides by 256, the integer one by 255 in fixed point); pictures blended on
// one kind of processor must come out the same on the next run, so none of
// them may be "improved" towards another.
#include "OvkZTccbRaster.h"

#include "OvkCpuFeatures.h"
#include "OvkZToneTables.h"

#include <stddef.h>

#if defined(__MMX__)
#include <mmintrin.h>
#endif

namespace {
namespace ovkz_raster_blend {

const int32_t kVectorFull = 32640;      // 255 * 128
const uint32_t kIntegerUnit = 32897;    // 2^23 / 255, rounded up
const uint32_t kIntegerFull = 8388735;  // 255 * 32897

inline uint8_t BlendIntegerByte(uint32_t s, uint32_t d, uint32_t w)
{
    return static_cast<uint8_t>((s * w + d * (kIntegerFull - w)) >> 23);
}

#if defined(__MMX__)
// Two channels of one pixel per multiply-add: (s_k, d_k) pairs against the
// weights (w, 32640 - w) give s_k w + d_k (32640 - w) in 32 bits.
inline __m64 BlendPixelPairVector(__m64 s8, __m64 d8, __m64 weights0, __m64 weights1)
{
    const __m64 zero = _mm_setzero_si64();
    const __m64 s16lo = _mm_unpacklo_pi8(s8, zero);  // pixel 0: four channels
    const __m64 s16hi = _mm_unpackhi_pi8(s8, zero);  // pixel 1
    const __m64 d16lo = _mm_unpacklo_pi8(d8, zero);
    const __m64 d16hi = _mm_unpackhi_pi8(d8, zero);
    const __m64 p0a = _mm_srli_pi32(_mm_madd_pi16(_mm_unpacklo_pi16(s16lo, d16lo), weights0), 15);
    const __m64 p0b = _mm_srli_pi32(_mm_madd_pi16(_mm_unpackhi_pi16(s16lo, d16lo), weights0), 15);
    const __m64 p1a = _mm_srli_pi32(_mm_madd_pi16(_mm_unpacklo_pi16(s16hi, d16hi), weights1), 15);
    const __m64 p1b = _mm_srli_pi32(_mm_madd_pi16(_mm_unpackhi_pi16(s16hi, d16hi), weights1), 15);
    const __m64 r = _mm_packs_pu16(_mm_packs_pi32(p0a, p0b), _mm_packs_pi32(p1a, p1b));
    // The destination keeps its alpha bytes.
    const __m64 alphaMask = _mm_set_pi32(static_cast<int>(0xFF000000u), static_cast<int>(0xFF000000u));
    return _mm_or_si64(_mm_andnot_si64(alphaMask, r), _mm_and_si64(alphaMask, d8));
}

// (w, 32640 - w) repeated for one pixel's alpha; the difference saturates at 0.
inline __m64 VectorWeights(uint8_t alpha)
{
    const __m64 w = _mm_set1_pi16(static_cast<short>(alpha * 128));
    const __m64 rest = _mm_subs_pu16(_mm_set1_pi16(static_cast<short>(kVectorFull)), w);
    return _mm_unpacklo_pi16(w, rest);
}
#endif

// The vector formula for one channel, for processors without the unit (the
// bytes are the same).
[[maybe_unused]] inline uint8_t BlendVectorByte(uint32_t s, uint32_t d, uint32_t a)
{
    const int32_t w = static_cast<int32_t>(a * 128);
    const int32_t rest = kVectorFull - w > 0 ? kVectorFull - w : 0;
    return static_cast<uint8_t>((static_cast<int32_t>(s) * w + static_cast<int32_t>(d) * rest) >> 15);
}

}  // namespace ovkz_raster_blend
}  // namespace

uint8_t OvkZTccbRaster::BlendRowsTable(const uint8_t* src, int32_t width, int32_t srcSkip, uint8_t* dst, int32_t rows,
                                       int32_t dstSkip)
{
    OvkZBasicTables::Fill();
    const auto& P = OvkZBasicTables::product;
    const unsigned char* Q = OvkZBasicTables::div255Up;
    for (int32_t y = 0; y < rows; ++y, src += srcSkip, dst += dstSkip)
        for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
            const uint8_t a = src[3];
            for (int k = 0; k < 3; ++k)
                dst[k] = Q[P[a][src[k]] + P[255 - a][dst[k]]];
        }
    return 0;
}

uint8_t OvkZTccbRaster::BlendRowsVector(const uint8_t* src, int32_t width, int32_t srcSkip, uint8_t* dst, int32_t rows,
                                        int32_t dstSkip)
{
    using namespace ovkz_raster_blend;
    for (int32_t y = 0; y < rows; ++y, src += srcSkip, dst += dstSkip) {
        int32_t x = 0;
#if defined(__MMX__)
        for (; x + 2 <= width; x += 2, src += 8, dst += 8) {
            __m64 s8, d8;
            __builtin_memcpy(&s8, src, 8);
            __builtin_memcpy(&d8, dst, 8);
            const __m64 r = BlendPixelPairVector(s8, d8, VectorWeights(src[3]), VectorWeights(src[7]));
            __builtin_memcpy(dst, &r, 8);
        }
        if (x < width) {
            // An odd last pixel: the same weights, the other half unused.
            uint32_t s32, d32;
            __builtin_memcpy(&s32, src, 4);
            __builtin_memcpy(&d32, dst, 4);
            const __m64 w = VectorWeights(src[3]);
            const __m64 r = BlendPixelPairVector(_mm_cvtsi32_si64(static_cast<int>(s32)),
                                                 _mm_cvtsi32_si64(static_cast<int>(d32)), w, w);
            const uint32_t out = static_cast<uint32_t>(_mm_cvtsi64_si32(r));
            __builtin_memcpy(dst, &out, 4);
            ++x;
            src += 4;
            dst += 4;
        }
#else
        for (; x < width; ++x, src += 4, dst += 4)
            for (int k = 0; k < 3; ++k)
                dst[k] = BlendVectorByte(src[k], dst[k], src[3]);
#endif
    }
    return 1;
}

uint8_t OvkZTccbRaster::BlendRowsInteger(const uint8_t* src, int32_t width, int32_t srcSkip, uint8_t* dst, int32_t rows,
                                         int32_t dstSkip)
{
    using namespace ovkz_raster_blend;
    for (int32_t y = 0; y < rows; ++y, src += srcSkip, dst += dstSkip)
        for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
            const uint32_t a = src[3];
            if (a == 255) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            } else if (a != 0) {
                const uint32_t w = a * kIntegerUnit;
                for (int k = 0; k < 3; ++k)
                    dst[k] = BlendIntegerByte(src[k], dst[k], w);
            }
        }
    return 0;
}

OvkZBlendRowsProc OvkZTccbRaster::ChooseBlendRoutine(bool noVector, uint32_t features)
{
    if (!noVector && (features & kOvkCpuHasMmx) != 0) {
#if defined(__MMX__)
        return BlendRowsVector;
#endif
    }
    const uint32_t vendor = (features & kOvkCpuVendorMask) >> kOvkCpuVendorShift;
    if (vendor == kOvkCpuVendorIntel && (features & kOvkCpuClassMask) == kOvkCpuClassP6)
        return BlendRowsInteger;
    return BlendRowsTable;
}

OvkZBlendRowsProc OvkZTccbRaster::ChooseBlendRoutine(bool noVector)
{
    return ChooseBlendRoutine(noVector, OvkCpuFeatures::Get());
}

void OvkZTccbRaster::EndVectorState()
{
#if defined(__MMX__)
    _mm_empty();
#endif
}

uint8_t OvkZTccbRaster::BlendArrayRect(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect,
                                       void* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY,
                                       OvkZBlendRowsProc routine)
{
    using namespace ovkz_raster_blend;
    OvkZArrayCopy c;
    if (!ClipArrayRect(srcWidth, srcHeight, srcRect, dstWidth, dstHeight, dstX, dstY, &c) || !src || !dst)
        return 0;
    const ptrdiff_t srcStride = static_cast<ptrdiff_t>(srcWidth) * 4;
    const ptrdiff_t dstStride = static_cast<ptrdiff_t>(dstWidth) * 4;
    const uint8_t* s = static_cast<const uint8_t*>(src) + c.srcY * srcStride + c.srcX * 4;
    uint8_t* d = static_cast<uint8_t*>(dst) + c.dstY * dstStride + c.dstX * 4;
    if (routine != nullptr)
        return routine(s, c.width, (srcWidth - c.width) * 4, d, c.height, (dstWidth - c.width) * 4);

    // The integer formula without its shortcuts gives the same bytes.
    for (int32_t y = 0; y < c.height; ++y, s += srcStride, d += dstStride)
        for (int32_t x = 0; x < c.width; ++x) {
            const uint32_t w = s[4 * x + 3] * kIntegerUnit;
            for (int k = 0; k < 3; ++k)
                d[4 * x + k] = BlendIntegerByte(s[4 * x + k], d[4 * x + k], w);
        }
    return 0;
}
