// The fast decoder's reduced inverse DCTs: the AAN pass of the general
// transform with every division by 16 and the final division by 256 taken
// as arithmetic shifts (rounding down). Span n reads only the top-left n x n
// coefficients and table entries: the column pass runs over columns 0..n-1,
// the row pass reads the first n values of each work row, and every term of
// a coefficient outside the square is zero. Spans 6 and 4 take the short
// even-part term (x2 / 16) x 6, span 2 none. Samples are stored as 16-bit
// values (the low 16 bits of the 32-bit result).
#include "OvkBHJYCbCr422Decoder.h"

#include <emmintrin.h>
#include <string.h>

#include "OvkBHJIdctKernels.h"
#include "OvkBHJImageWriter.h"

namespace {

using ovkbhj_idct::W;

template <int N> struct SpanRule {
    enum { kEven = N == 8 ? ovkbhj_idct::kEvenFull : (N >= 4 ? ovkbhj_idct::kEvenShort : ovkbhj_idct::kEvenNone) };
};

template <int N> void IdctPortable(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    W work[64];
    W v[8];
    for (int c = 0; c < N; ++c) {
        bool acZero = true;
        for (int r = 1; r < N; ++r)
            if (coef[r * 8 + c] != 0) {
                acZero = false;
                break;
            }
        if (acZero) {
            const W dc = static_cast<W>(coef[c]) * static_cast<W>(quant[c]);
            for (int r = 0; r < 8; ++r)
                work[r * 8 + c] = dc;
            continue;
        }
        for (int r = 0; r < 8; ++r)
            v[r] = r < N ? static_cast<W>(coef[r * 8 + c]) * static_cast<W>(quant[r * 8 + c]) : 0;
        ovkbhj_idct::Pass<true, SpanRule<N>::kEven>(v);
        for (int r = 0; r < 8; ++r)
            work[r * 8 + c] = v[r];
    }
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c)
            v[c] = c < N ? work[r * 8 + c] : 0;
        ovkbhj_idct::Pass<true, SpanRule<N>::kEven>(v);
        int16_t* row = samples + r * 8;
        for (int c = 0; c < 8; ++c)
            row[c] = static_cast<int16_t>(
                static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(v[c]) >> 8)));
    }
}

// The low 32 bits of the four signed products a x b.
inline __m128i MulLow32(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// x >> 8, kept to its low 16 bits, for eight lanes of two vectors.
inline __m128i Descale16(__m128i lo, __m128i hi)
{
    lo = _mm_srai_epi32(_mm_slli_epi32(_mm_srai_epi32(lo, 8), 16), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(_mm_srai_epi32(hi, 8), 16), 16);
    return _mm_packs_epi32(lo, hi);
}

template <int N> void IdctSse2(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    __m128i left[8];   // columns 0..3 of row r
    __m128i right[8];  // columns 4..7 of row r
    const __m128i zero = _mm_setzero_si128();
    // Columns n..7 of a row read as zero.
    const __m128i keep = N == 8   ? _mm_set1_epi32(-1)
                         : N == 6 ? _mm_set_epi16(0, 0, -1, -1, -1, -1, -1, -1)
                         : N == 4 ? _mm_set_epi16(0, 0, 0, 0, -1, -1, -1, -1)
                                  : _mm_set_epi16(0, 0, 0, 0, 0, 0, -1, -1);
    __m128i rows[8];
    __m128i any = _mm_setzero_si128();
    for (int r = 0; r < N; ++r) {
        rows[r] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8)), keep);
        any = _mm_or_si128(any,
                           r == 0 ? _mm_and_si128(rows[0], _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0)) : rows[r]);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) == 0xFFFF) {
        // The DC alone: every sample is the dequantised DC >> 8, as the two
        // passes give it.
        const W dc = static_cast<W>(coef[0]) * static_cast<W>(quant[0]);
        const __m128i v = _mm_set1_epi16(static_cast<int16_t>(static_cast<int32_t>(dc) >> 8));
        for (int r = 0; r < 8; ++r)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + r * 8), v);
        return;
    }
    for (int r = 0; r < 8; ++r) {
        if (r >= N) {
            left[r] = right[r] = zero;
            continue;
        }
        const __m128i c16 = rows[r];
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(c16, c16), 16);
        left[r] = MulLow32(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + r * 8)));
        if (N > 4) {
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(c16, c16), 16);
            right[r] = MulLow32(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + r * 8 + 4)));
        } else {
            right[r] = zero;
        }
    }
    // Columns: lanes are columns, the eight vectors the rows. Columns at or
    // past n are all zero and stay so through the pass.
    ovkbhj_idct::PassVector<true, SpanRule<N>::kEven>(left);
    if (N > 4)
        ovkbhj_idct::PassVector<true, SpanRule<N>::kEven>(right);
    // Rows: transpose so that lanes are rows, then the same pass.
    ovkbhj_idct::Transpose8(left, right);
    ovkbhj_idct::PassVector<true, SpanRule<N>::kEven>(left);
    ovkbhj_idct::PassVector<true, SpanRule<N>::kEven>(right);
    ovkbhj_idct::Transpose8(left, right);
    for (int r = 0; r < 8; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + r * 8), Descale16(left[r], right[r]));
}

}  // namespace

void OvkBHJYCbCr422Decoder::Idct8Portable(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    IdctPortable<8>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct6Portable(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    IdctPortable<6>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct4Portable(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    IdctPortable<4>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct2Portable(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    IdctPortable<2>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct8(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    if (OvkBHJVectorPath::Available())
        IdctSse2<8>(quant, coef, samples);
    else
        IdctPortable<8>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct6(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    if (OvkBHJVectorPath::Available())
        IdctSse2<6>(quant, coef, samples);
    else
        IdctPortable<6>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct4(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    if (OvkBHJVectorPath::Available())
        IdctSse2<4>(quant, coef, samples);
    else
        IdctPortable<4>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct2(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    if (OvkBHJVectorPath::Available())
        IdctSse2<2>(quant, coef, samples);
    else
        IdctPortable<2>(quant, coef, samples);
}
