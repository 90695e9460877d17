#ifndef OVKFDEVELOPVECTOR_H
#define OVKFDEVELOPVECTOR_H
// SSE2 word moves and blends shared by the raw stages' vector forms
// (folder-internal).
#include <emmintrin.h>

namespace OvkFDevelopVector {

// Where mask holds (whole lanes of any width), a; elsewhere b.
inline __m128i Pick(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Words 0 .. 7 of v, each three times over, as 24 words in out[0 .. 2]: one
// value a pixel spread to the three samples of eight 48-bit pixels.
inline void SpreadEight(__m128i v, __m128i* out)
{
    const __m128i lo0 = _mm_shufflelo_epi16(v, _MM_SHUFFLE(1, 0, 0, 0));
    const __m128i lo1 = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 1, 1));
    const __m128i lo2 = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 2));
    const __m128i hi0 = _mm_shufflehi_epi16(v, _MM_SHUFFLE(1, 0, 0, 0));
    const __m128i hi1 = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 2, 1, 1));
    const __m128i hi2 = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 3, 3, 2));
    out[0] = _mm_unpacklo_epi64(lo0, lo1);
    out[1] = _mm_unpacklo_epi64(lo2, _mm_unpackhi_epi64(hi0, hi0));
    out[2] = _mm_unpackhi_epi64(hi1, hi2);
}

// Eight int32 values (two vectors) held inside 0 .. 65535, as 16-bit lanes:
// below 0 taken as 0, then shifted into the signed range, where the pack
// saturates, and back.
inline __m128i ClampToU16(__m128i lo, __m128i hi)
{
    const __m128i offset = _mm_set1_epi32(32768);
    lo = _mm_andnot_si128(_mm_srai_epi32(lo, 31), lo);
    hi = _mm_andnot_si128(_mm_srai_epi32(hi, 31), hi);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, offset), _mm_sub_epi32(hi, offset)), _mm_set1_epi16(-32768));
}

// (s x size + 254) / 255 for eight 16-bit sizes and s in 0 .. 255: the
// dividend z lies below 2^24, where with a = z + 1 and t = a + (a >> 8),
// (t + (t >> 16)) >> 8 is z / 255 exactly. With kSmall every size is below
// 2^15, and so is the quotient (at most size): the signed pack holds it.
template <bool kSmall> inline __m128i MovedBy(__m128i size, __m128i s)
{
    const __m128i lo = _mm_mullo_epi16(size, s), hi = _mm_mulhi_epu16(size, s);
    const __m128i bias = _mm_set1_epi32(255);
    __m128i q[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i a = _mm_add_epi32(h == 0 ? _mm_unpacklo_epi16(lo, hi) : _mm_unpackhi_epi16(lo, hi), bias);
        const __m128i t = _mm_add_epi32(a, _mm_srli_epi32(a, 8));
        q[h] = _mm_srli_epi32(_mm_add_epi32(t, _mm_srli_epi32(t, 16)), 8);
    }
    return kSmall ? _mm_packs_epi32(q[0], q[1]) : ClampToU16(q[0], q[1]);  // at most size
}

// OvkFDevelopMath::BlendToward for eight unsigned samples c and their new
// values v, with a strength s of 0 .. 255 a lane (0 keeps c, 255 gives v):
// the size of the change (the rise or the fall, the other being 0) moved by
// s / 255, then added where it rises and taken off where it falls (m ^ -1
// less -1 is -m). With kSmall, c and v lie below 2^15.
template <bool kSmall> inline __m128i BlendToward8(__m128i c, __m128i v, __m128i s)
{
    const __m128i rise = _mm_subs_epu16(v, c), fall = _mm_subs_epu16(c, v);
    const __m128i falls = _mm_cmpeq_epi16(rise, _mm_setzero_si128());  // also where v == c, which moves by 0
    const __m128i moved = MovedBy<kSmall>(_mm_or_si128(rise, fall), s);
    return _mm_sub_epi16(_mm_add_epi16(c, _mm_xor_si128(moved, falls)), falls);
}

}  // namespace OvkFDevelopVector

#endif
