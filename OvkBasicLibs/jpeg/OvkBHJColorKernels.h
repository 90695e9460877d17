#ifndef OVKBHJCOLORKERNELS_H
#define OVKBHJCOLORKERNELS_H
// Folder-internal: the clamps, the 16-bit product and the 24-bit store of
// the colour conversions, shared by the image writers' converter
// (OvkBHJPixelConverter.cpp) and the fast decoder's rows (OvkBHJYCbCrRows.cpp).
#include <emmintrin.h>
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

// One pixel of the vector arithmetic on samples within 16 bits: base =
// (y >> 2) + 128; blue adds the Cb term, red the Cr term, green takes both
// its terms off, each term the high half of its product (rounding down).
// Levels clamped to 0..255. No sum leaves 16 bits, so this is also what the
// saturating 16-bit lanes below give.
inline void VectorLevels(int32_t y, int32_t cb, int32_t cr, uint8_t* b, uint8_t* g, uint8_t* r)
{
    const int32_t base = (y >> 2) + 128;
    *b = Clamp255(base + HighProduct(cb, 29032));
    *g = Clamp255(base - HighProduct(cb, 5638) - HighProduct(cr, 11700));
    *r = Clamp255(base + HighProduct(cr, 22970));
}

// The same for eight pixels of 16-bit samples: blue, green and red bytes in
// the low eight bytes of each result.
inline void VectorLevels8(__m128i y16, __m128i cb16, __m128i cr16, __m128i* b, __m128i* g, __m128i* r)
{
    const __m128i base = _mm_adds_epi16(_mm_srai_epi16(y16, 2), _mm_set1_epi16(128));
    const __m128i bw = _mm_adds_epi16(base, _mm_mulhi_epi16(cb16, _mm_set1_epi16(29032)));
    const __m128i gw = _mm_subs_epi16(_mm_subs_epi16(base, _mm_mulhi_epi16(cb16, _mm_set1_epi16(5638))),
                                      _mm_mulhi_epi16(cr16, _mm_set1_epi16(11700)));
    const __m128i rw = _mm_adds_epi16(base, _mm_mulhi_epi16(cr16, _mm_set1_epi16(22970)));
    *b = _mm_packus_epi16(bw, bw);
    *g = _mm_packus_epi16(gw, gw);
    *r = _mm_packus_epi16(rw, rw);
}

// A 24-bit row's eight pixels: lo (pixels 0..3) and hi (4..7) hold blue,
// green, red and a zero byte in each 32-bit lane; the zero bytes are
// squeezed out and the 24 bytes stored with two writes.
inline __m128i SqueezeBgr4(__m128i v)
{
    // Each 64-bit lane: its first pixel, then its second 24 bits higher.
    const __m128i first = _mm_and_si128(v, _mm_set_epi32(0, -1, 0, -1));
    const __m128i second = _mm_and_si128(
        _mm_srli_epi64(v, 8),
        _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF, static_cast<int>(0xFF000000u)));
    const __m128i pairs = _mm_or_si128(first, second);
    // The second lane's six bytes after the first lane's six.
    return _mm_or_si128(_mm_move_epi64(pairs), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
}

inline void StoreBgr8(__m128i lo, __m128i hi, uint8_t* out)
{
    const __m128i a = SqueezeBgr4(lo);
    const __m128i b = SqueezeBgr4(hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(b, 4));
}

}  // namespace ovkbhj_color

#endif
