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

// Row r of coefficients times row r of the table: 32-bit products of
// columns 0..3 (lo) and 4..7 (hi). A 32-bit table wraps its products as the
// portable form does; a 16-bit one gives them whole from one 16 x 16 product.
inline void Dequantise(const int32_t* quant, int r, __m128i c16, __m128i* lo, __m128i* hi)
{
    *lo = MulLow32(_mm_srai_epi32(_mm_unpacklo_epi16(c16, c16), 16),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + r * 8)));
    *hi = MulLow32(_mm_srai_epi32(_mm_unpackhi_epi16(c16, c16), 16),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + r * 8 + 4)));
}

inline void Dequantise(const int16_t* quant, int r, __m128i c16, __m128i* lo, __m128i* hi)
{
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + r * 8));
    const __m128i low = _mm_mullo_epi16(c16, q);
    const __m128i high = _mm_mulhi_epi16(c16, q);
    *lo = _mm_unpacklo_epi16(low, high);
    *hi = _mm_unpackhi_epi16(low, high);
}

inline int32_t DcProduct(const int32_t* quant, int16_t dc)
{
    return static_cast<int32_t>(static_cast<W>(dc) * static_cast<W>(quant[0]));
}

inline int32_t DcProduct(const int16_t* quant, int16_t dc)
{
    return static_cast<int32_t>(dc) * quant[0];
}

// Eight 32-bit values as the low 16 bits of each value >> 8.
inline __m128i Descale16(__m128i lo, __m128i hi)
{
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 8), 16), _mm_srai_epi32(_mm_slli_epi32(hi, 8), 16));
}

// Columns of eight 16-bit samples to rows, and stores them.
inline void StoreTransposed(const __m128i* c, int16_t* samples)
{
    const __m128i a0 = _mm_unpacklo_epi16(c[0], c[1]);
    const __m128i a1 = _mm_unpackhi_epi16(c[0], c[1]);
    const __m128i a2 = _mm_unpacklo_epi16(c[2], c[3]);
    const __m128i a3 = _mm_unpackhi_epi16(c[2], c[3]);
    const __m128i a4 = _mm_unpacklo_epi16(c[4], c[5]);
    const __m128i a5 = _mm_unpackhi_epi16(c[4], c[5]);
    const __m128i a6 = _mm_unpacklo_epi16(c[6], c[7]);
    const __m128i a7 = _mm_unpackhi_epi16(c[6], c[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
    const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
    const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
    const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
    const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
    __m128i* out = reinterpret_cast<__m128i*>(samples);
    _mm_storeu_si128(out + 0, _mm_unpacklo_epi64(b0, b4));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi64(b0, b4));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi64(b1, b5));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi64(b1, b5));
    _mm_storeu_si128(out + 4, _mm_unpacklo_epi64(b2, b6));
    _mm_storeu_si128(out + 5, _mm_unpackhi_epi64(b2, b6));
    _mm_storeu_si128(out + 6, _mm_unpacklo_epi64(b3, b7));
    _mm_storeu_si128(out + 7, _mm_unpackhi_epi64(b3, b7));
}

// The two passes once the coefficient rows are loaded. Lower: rows 4..7
// hold coefficients; Right: columns 4..7 do. Rows and columns known to be
// zero enter the passes as zero constants, which add nothing: the arithmetic
// and its wrapping are those of the whole pass.
template <int N, bool Lower, bool Right, typename Q>
void IdctPasses(const Q* quant, const __m128i* rows, int16_t* samples)
{
    enum { kEven = SpanRule<N>::kEven, kRows = Lower ? N : (N < 4 ? N : 4) };
    const __m128i zero = _mm_setzero_si128();
    __m128i left[8];   // columns 0..3 of row r
    __m128i right[8];  // columns 4..7 of row r
    for (int r = 0; r < 8; ++r) {
        left[r] = right[r] = zero;
        if (r < kRows) {
            __m128i hi;
            Dequantise(quant, r, rows[r], &left[r], &hi);
            if (Right)
                right[r] = hi;
        }
    }
    // Columns: lanes are columns, the eight vectors the rows.
    ovkbhj_idct::PassVector<true, kEven>(left);
    if (Right)
        ovkbhj_idct::PassVector<true, kEven>(right);
    // Rows: transpose so that lanes are rows (left rows 0..3, right rows
    // 4..7 of column c), then the same pass.
    if (Right) {
        ovkbhj_idct::Transpose8(left, right);
    } else {
        ovkbhj_idct::Transpose4(left[0], left[1], left[2], left[3]);
        ovkbhj_idct::Transpose4(left[4], left[5], left[6], left[7]);
        for (int c = 0; c < 4; ++c) {
            right[c] = left[c + 4];
            left[c + 4] = right[c + 4] = zero;
        }
    }
    ovkbhj_idct::PassVector<true, kEven>(left);
    ovkbhj_idct::PassVector<true, kEven>(right);
    __m128i columns[8];
    for (int c = 0; c < 8; ++c)
        columns[c] = Descale16(left[c], right[c]);
    StoreTransposed(columns, samples);
}

template <int N, typename Q> void IdctSse2(const Q* quant, const int16_t* coef, int16_t* samples)
{
    const __m128i zero = _mm_setzero_si128();
    // Columns n..7 of a row read as zero.
    const __m128i keep = N == 8   ? _mm_set1_epi32(-1)
                         : N == 6 ? _mm_set_epi16(0, 0, -1, -1, -1, -1, -1, -1)
                         : N == 4 ? _mm_set_epi16(0, 0, 0, 0, -1, -1, -1, -1)
                                  : _mm_set_epi16(0, 0, 0, 0, 0, 0, -1, -1);
    __m128i rows[8];
    __m128i upper = zero;  // rows 0..3 but the DC
    __m128i lower = zero;  // rows 4..7
    for (int r = 0; r < N; ++r) {
        rows[r] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8)), keep);
        if (r == 0)
            upper = _mm_and_si128(rows[0], _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0));
        else if (r < 4)
            upper = _mm_or_si128(upper, rows[r]);
        else
            lower = _mm_or_si128(lower, rows[r]);
    }
    const __m128i any = _mm_or_si128(upper, lower);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) == 0xFFFF) {
        // The DC alone: every sample is the dequantised DC >> 8, as the two
        // passes give it.
        const __m128i v = _mm_set1_epi16(static_cast<int16_t>(DcProduct(quant, coef[0]) >> 8));
        for (int r = 0; r < 8; ++r)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + r * 8), v);
        return;
    }
    if (N <= 4) {
        IdctPasses<N, false, false>(quant, rows, samples);
        return;
    }
    const bool hasLower = _mm_movemask_epi8(_mm_cmpeq_epi16(lower, zero)) != 0xFFFF;
    const bool hasRight = (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) & 0xFF00) != 0xFF00;
    if (hasRight) {
        if (hasLower)
            IdctPasses<N, true, true>(quant, rows, samples);
        else
            IdctPasses<N, false, true>(quant, rows, samples);
    } else if (hasLower) {
        IdctPasses<N, true, false>(quant, rows, samples);
    } else {
        IdctPasses<N, false, false>(quant, rows, samples);
    }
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

void OvkBHJYCbCr422Decoder::IdctNarrow(int32_t span, const int16_t* quant, const int16_t* coef, int16_t* samples)
{
    const TransformKernel kernel = ChooseTransform(span, true, OvkBHJVectorPath::Available());
    if (kernel != nullptr)
        kernel(quant, coef, samples);
}

namespace {

template <int N, bool Narrow> void VectorKernel(const void* quant, const int16_t* coef, int16_t* samples)
{
    if (Narrow)
        IdctSse2<N>(static_cast<const int16_t*>(quant), coef, samples);
    else
        IdctSse2<N>(static_cast<const int32_t*>(quant), coef, samples);
}

template <int N, bool Narrow> void PortableKernel(const void* quant, const int16_t* coef, int16_t* samples)
{
    if (!Narrow) {
        IdctPortable<N>(static_cast<const int32_t*>(quant), coef, samples);
        return;
    }
    int32_t wide[64];
    for (int i = 0; i < 64; ++i)
        wide[i] = static_cast<const int16_t*>(quant)[i];
    IdctPortable<N>(wide, coef, samples);
}

}  // namespace

OvkBHJYCbCr422Decoder::TransformKernel OvkBHJYCbCr422Decoder::ChooseTransform(int32_t span, bool narrow, bool vector)
{
#define OVKBHJ_KERNELS(N)                                                                                              \
    {                                                                                                                  \
        PortableKernel<N, false>, PortableKernel<N, true>, VectorKernel<N, false>, VectorKernel<N, true>               \
    }
    static const TransformKernel kernels[4][4] = {OVKBHJ_KERNELS(8), OVKBHJ_KERNELS(6), OVKBHJ_KERNELS(4),
                                                  OVKBHJ_KERNELS(2)};
#undef OVKBHJ_KERNELS
    const int s = span == 8 ? 0 : span == 6 ? 1 : span == 4 ? 2 : span == 2 ? 3 : -1;
    if (s < 0)
        return nullptr;
    return kernels[s][(vector ? 2 : 0) + (narrow ? 1 : 0)];
}
