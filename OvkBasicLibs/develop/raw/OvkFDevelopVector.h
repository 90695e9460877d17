#ifndef OVKFDEVELOPVECTOR_H
#define OVKFDEVELOPVECTOR_H
// SSE2 word moves shared by the raw stages' vector forms (folder-internal).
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

}  // namespace OvkFDevelopVector

#endif
