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
namespace ovkbhjy_cb_cr_idct {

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

// Four 32-bit values as the low 16 bits of each value >> 8 (sign-extended,
// so that the pack that follows saturates nothing).
inline __m128i Descale(__m128i v)
{
    return _mm_srai_epi32(_mm_slli_epi32(v, 8), 16);
}

// Four rows of samples from the row pass of those rows: out[c] holds
// column c of the four rows (one row a lane). The columns packed to 16 bits
// in pairs (c, c + 4), then turned into rows and stored.
inline void StoreRows(const __m128i* out, int16_t* samples)
{
    const __m128i q0 = _mm_packs_epi32(Descale(out[0]), Descale(out[4]));
    const __m128i q1 = _mm_packs_epi32(Descale(out[1]), Descale(out[5]));
    const __m128i q2 = _mm_packs_epi32(Descale(out[2]), Descale(out[6]));
    const __m128i q3 = _mm_packs_epi32(Descale(out[3]), Descale(out[7]));
    const __m128i t0 = _mm_unpacklo_epi16(q0, q1);  // columns 0, 1 of the rows
    const __m128i t1 = _mm_unpackhi_epi16(q0, q1);  // columns 4, 5
    const __m128i t2 = _mm_unpacklo_epi16(q2, q3);  // columns 2, 3
    const __m128i t3 = _mm_unpackhi_epi16(q2, q3);  // columns 6, 7
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2);  // columns 0..3 of rows 0, 1
    const __m128i u1 = _mm_unpackhi_epi32(t0, t2);  // of rows 2, 3
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3);  // columns 4..7 of rows 0, 1
    const __m128i u3 = _mm_unpackhi_epi32(t1, t3);
    __m128i* o = reinterpret_cast<__m128i*>(samples);
    _mm_storeu_si128(o + 0, _mm_unpacklo_epi64(u0, u2));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi64(u0, u2));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi64(u1, u3));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi64(u1, u3));
}

// The column pass of four columns (Right: columns 4..7 of each row, else
// 0..3): lanes are columns, the eight vectors the rows; rows known to be
// zero enter as zero constants, which add nothing (the arithmetic and its
// wrapping are those of the whole pass). The result is turned so that
// upper[c] and lower[c] hold rows 0..3 and 4..7 of each column c of the
// four.
template <int N, bool Lower, bool Right, typename Q>
__attribute__((always_inline)) inline void ColumnPass(const Q* quant, const __m128i* rows, __m128i* upper,
                                                      __m128i* lower)
{
    enum { kEven = SpanRule<N>::kEven, kRows = Lower ? N : (N < 4 ? N : 4) };
    __m128i v[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        v[r] = _mm_setzero_si128();
        if (r < kRows) {
            __m128i lo, hi;
            Dequantise(quant, r, rows[r], &lo, &hi);
            v[r] = Right ? hi : lo;
        }
    }
    ovkbhj_idct::PassVector<true, kEven>(v);
    ovkbhj_idct::Transpose4(v[0], v[1], v[2], v[3]);
    ovkbhj_idct::Transpose4(v[4], v[5], v[6], v[7]);
#pragma GCC unroll 8
    for (int c = 0; c < 4; ++c) {
        upper[c] = v[c];
        lower[c] = v[c + 4];
    }
}

// The row pass of four rows: in[c] holds column c of them (columns 4..7
// zero constants unless Right), then their samples.
template <int N, bool Right> __attribute__((always_inline)) inline void RowPass(const __m128i* in, int16_t* samples)
{
    __m128i v[8];
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c)
        v[c] = c < 4 || Right ? in[c] : _mm_setzero_si128();
    ovkbhj_idct::PassVector<true, SpanRule<N>::kEven>(v);
    StoreRows(v, samples);
}

// The two passes once the coefficient rows are loaded. Lower: rows 4..7
// hold coefficients; Right: columns 4..7 do. The loops over the rows and
// columns of the block are unrolled (GCC keeps a loop of eight vectors
// rolled at -O2, with the vectors in memory), so that the rows and columns
// known to be zero are constants the passes fold away: a block whose
// coefficients lie in its upper left quarter then costs some 390
// instructions instead of 690. The column pass runs over four
// columns at a time and the row pass over four rows at a time, so that no
// more than eight vectors of the block are live in one pass.
template <int N, bool Lower, bool Right, typename Q>
void IdctPasses(const Q* quant, const __m128i* rows, int16_t* samples)
{
    __m128i upper[8];  // column c of rows 0..3 after the column pass
    __m128i lower[8];  // column c of rows 4..7
    ColumnPass<N, Lower, false>(quant, rows, upper, lower);
    if (Right)
        ColumnPass<N, Lower, true>(quant, rows, upper + 4, lower + 4);
    RowPass<N, Right>(upper, samples);
    RowPass<N, Right>(lower, samples + 32);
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
#pragma GCC unroll 8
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
#pragma GCC unroll 8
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

}  // namespace ovkbhjy_cb_cr_idct
}  // namespace

void OvkBHJYCbCr422Decoder::Idct8Portable(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    ovkbhjy_cb_cr_idct::IdctPortable<8>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct6Portable(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    ovkbhjy_cb_cr_idct::IdctPortable<6>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct4Portable(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    ovkbhjy_cb_cr_idct::IdctPortable<4>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct2Portable(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    ovkbhjy_cb_cr_idct::IdctPortable<2>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct8(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    if (OvkBHJVectorPath::Available())
        ovkbhjy_cb_cr_idct::IdctSse2<8>(quant, coef, samples);
    else
        ovkbhjy_cb_cr_idct::IdctPortable<8>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct6(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    if (OvkBHJVectorPath::Available())
        ovkbhjy_cb_cr_idct::IdctSse2<6>(quant, coef, samples);
    else
        ovkbhjy_cb_cr_idct::IdctPortable<6>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct4(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    if (OvkBHJVectorPath::Available())
        ovkbhjy_cb_cr_idct::IdctSse2<4>(quant, coef, samples);
    else
        ovkbhjy_cb_cr_idct::IdctPortable<4>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::Idct2(const int32_t* quant, const int16_t* coef, int16_t* samples)
{
    if (OvkBHJVectorPath::Available())
        ovkbhjy_cb_cr_idct::IdctSse2<2>(quant, coef, samples);
    else
        ovkbhjy_cb_cr_idct::IdctPortable<2>(quant, coef, samples);
}

void OvkBHJYCbCr422Decoder::IdctNarrow(int32_t span, const int16_t* quant, const int16_t* coef, int16_t* samples)
{
    const TransformKernel kernel = ChooseTransform(span, true, OvkBHJVectorPath::Available());
    if (kernel != nullptr)
        kernel(quant, coef, samples);
}

namespace {
namespace ovkbhjy_cb_cr_idct {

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

}  // namespace ovkbhjy_cb_cr_idct
}  // namespace

OvkBHJYCbCr422Decoder::TransformKernel OvkBHJYCbCr422Decoder::ChooseTransform(int32_t span, bool narrow, bool vector)
{
    using namespace ovkbhjy_cb_cr_idct;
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
