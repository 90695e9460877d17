// Dequantisation and the integer inverse DCT: the AAN factorisation carried
// out in 32-bit integers, every product taken as the multiplier times the
// operand first divided by 16 (truncating toward zero). A block with only a
// DC coefficient d and quantiser q gives d x q / 2 in every sample: four
// times the T.81 sample value.
//
// Damaged data can make the sums leave the 32-bit range; both forms wrap
// modulo 2^32 there (unsigned arithmetic in the portable form, the vector
// lanes in the SSE2 form), so they agree on every input.
#include "OvkBHJCoefWriter.h"

#include <emmintrin.h>
#include <string.h>

#include "OvkBHJImageWriter.h"

namespace {

const float kAanScale[8] = {1.0f, 1.3870399f, 1.3065630f, 1.1758755f, 1.0f, 0.78569496f, 0.54119611f, 0.27589938f};

typedef uint32_t W;  // a 32-bit value with wrapping sums

inline W Mul(W x, int32_t k)
{
    return static_cast<W>(static_cast<int32_t>(x) / 16) * static_cast<W>(k);
}

// The one-dimensional pass on eight values v[0..7] (in place).
inline void Pass(W* v)
{
    const W tmp10 = v[0] + v[4];
    const W tmp11 = v[0] - v[4];
    const W tmp13 = v[2] + v[6];
    const W tmp12 = Mul(v[2] - v[6], 22) - tmp13;
    const W tmp0 = tmp10 + tmp13;
    const W tmp3 = tmp10 - tmp13;
    const W tmp1 = tmp11 + tmp12;
    const W tmp2 = tmp11 - tmp12;

    const W z13 = v[5] + v[3];
    const W z10 = v[5] - v[3];
    const W z11 = v[1] + v[7];
    const W z12 = v[1] - v[7];
    const W tmp7 = z11 + z13;
    const W z5 = Mul(z10 + z12, 29);
    const W tmp6 = z5 - Mul(z10, 41) - tmp7;
    const W tmp5 = Mul(z11 - z13, 22) - tmp6;
    const W tmp4 = Mul(z12, 17) - z5 + tmp5;

    v[0] = tmp0 + tmp7;
    v[7] = tmp0 - tmp7;
    v[1] = tmp1 + tmp6;
    v[6] = tmp1 - tmp6;
    v[2] = tmp2 + tmp5;
    v[5] = tmp2 - tmp5;
    v[4] = tmp3 + tmp4;
    v[3] = tmp3 - tmp4;
}

// ---------------------------------------------------------------- SSE2

// x / 16 truncating toward zero, times k (k built from shifts and adds, so
// the lanes wrap as the portable form does).
inline __m128i Div16(__m128i x)
{
    const __m128i bias = _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32(15));
    return _mm_srai_epi32(_mm_add_epi32(x, bias), 4);
}
inline __m128i Mul22(__m128i x)
{
    const __m128i t = Div16(x);
    return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(t, 4), _mm_slli_epi32(t, 2)), _mm_slli_epi32(t, 1));
}
inline __m128i Mul29(__m128i x)
{
    const __m128i t = Div16(x);
    return _mm_sub_epi32(_mm_sub_epi32(_mm_slli_epi32(t, 5), _mm_slli_epi32(t, 1)), t);
}
inline __m128i Mul41(__m128i x)
{
    const __m128i t = Div16(x);
    return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(t, 5), _mm_slli_epi32(t, 3)), t);
}
inline __m128i Mul17(__m128i x)
{
    const __m128i t = Div16(x);
    return _mm_add_epi32(_mm_slli_epi32(t, 4), t);
}

inline void PassVector(__m128i* v)
{
    const __m128i tmp10 = _mm_add_epi32(v[0], v[4]);
    const __m128i tmp11 = _mm_sub_epi32(v[0], v[4]);
    const __m128i tmp13 = _mm_add_epi32(v[2], v[6]);
    const __m128i tmp12 = _mm_sub_epi32(Mul22(_mm_sub_epi32(v[2], v[6])), tmp13);
    const __m128i tmp0 = _mm_add_epi32(tmp10, tmp13);
    const __m128i tmp3 = _mm_sub_epi32(tmp10, tmp13);
    const __m128i tmp1 = _mm_add_epi32(tmp11, tmp12);
    const __m128i tmp2 = _mm_sub_epi32(tmp11, tmp12);

    const __m128i z13 = _mm_add_epi32(v[5], v[3]);
    const __m128i z10 = _mm_sub_epi32(v[5], v[3]);
    const __m128i z11 = _mm_add_epi32(v[1], v[7]);
    const __m128i z12 = _mm_sub_epi32(v[1], v[7]);
    const __m128i tmp7 = _mm_add_epi32(z11, z13);
    const __m128i z5 = Mul29(_mm_add_epi32(z10, z12));
    const __m128i tmp6 = _mm_sub_epi32(_mm_sub_epi32(z5, Mul41(z10)), tmp7);
    const __m128i tmp5 = _mm_sub_epi32(Mul22(_mm_sub_epi32(z11, z13)), tmp6);
    const __m128i tmp4 = _mm_add_epi32(_mm_sub_epi32(Mul17(z12), z5), tmp5);

    v[0] = _mm_add_epi32(tmp0, tmp7);
    v[7] = _mm_sub_epi32(tmp0, tmp7);
    v[1] = _mm_add_epi32(tmp1, tmp6);
    v[6] = _mm_sub_epi32(tmp1, tmp6);
    v[2] = _mm_add_epi32(tmp2, tmp5);
    v[5] = _mm_sub_epi32(tmp2, tmp5);
    v[4] = _mm_add_epi32(tmp3, tmp4);
    v[3] = _mm_sub_epi32(tmp3, tmp4);
}

inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
    const __m128i t0 = _mm_unpacklo_epi32(a, b);
    const __m128i t1 = _mm_unpacklo_epi32(c, d);
    const __m128i t2 = _mm_unpackhi_epi32(a, b);
    const __m128i t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}

// An 8 x 8 transpose of lanes held as left[r] (columns 0..3) and right[r]
// (columns 4..7).
inline void Transpose8(__m128i* left, __m128i* right)
{
    Transpose4(left[0], left[1], left[2], left[3]);
    Transpose4(right[4], right[5], right[6], right[7]);
    Transpose4(right[0], right[1], right[2], right[3]);
    Transpose4(left[4], left[5], left[6], left[7]);
    for (int i = 0; i < 4; ++i) {
        const __m128i t = right[i];
        right[i] = left[i + 4];
        left[i + 4] = t;
    }
}

inline __m128i Descale(__m128i x)
{
    const __m128i bias = _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32(255));
    return _mm_srai_epi32(_mm_add_epi32(x, bias), 8);
}

}  // namespace

void OvkBHJIDCT::SetQuantTable(const uint16_t quant[64])
{
    quantFits16 = true;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const double v = static_cast<double>(quant[r * 8 + c]) * kAanScale[c] * kAanScale[r] * 128.0;
            const int32_t e = static_cast<int32_t>(v);
            scaledQuant[r * 8 + c] = e;
            if (e > 32767)
                quantFits16 = false;
        }
}

void OvkBHJIDCT::Transform(const int16_t* coef, int32_t* out, int32_t stride) const
{
    if (OvkBHJVectorPath::Available())
        TransformVector(coef, out, stride);
    else
        TransformPortable(coef, out, stride);
}

void OvkBHJIDCT::TransformPortable(const int16_t* coef, int32_t* out, int32_t stride) const
{
    W work[64];
    W v[8];
    for (int c = 0; c < 8; ++c) {
        bool acZero = true;
        for (int r = 1; r < 8; ++r)
            if (coef[r * 8 + c] != 0) {
                acZero = false;
                break;
            }
        if (acZero) {
            const W dc = static_cast<W>(coef[c]) * static_cast<W>(scaledQuant[c]);
            for (int r = 0; r < 8; ++r)
                work[r * 8 + c] = dc;
            continue;
        }
        for (int r = 0; r < 8; ++r)
            v[r] = static_cast<W>(coef[r * 8 + c]) * static_cast<W>(scaledQuant[r * 8 + c]);
        Pass(v);
        for (int r = 0; r < 8; ++r)
            work[r * 8 + c] = v[r];
    }
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c)
            v[c] = work[r * 8 + c];
        Pass(v);
        int32_t* row = out + r * stride;
        for (int c = 0; c < 8; ++c)
            row[c] = static_cast<int32_t>(v[c]) / 256;
    }
}

void OvkBHJIDCT::TransformVector(const int16_t* coef, int32_t* out, int32_t stride) const
{
    __m128i left[8];   // columns 0..3 of row r
    __m128i right[8];  // columns 4..7 of row r
    if (quantFits16) {
        // 16 x 16 -> 32-bit products of one row of coefficients and table.
        for (int r = 0; r < 8; ++r) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8));
            const __m128i q = _mm_packs_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(scaledQuant + r * 8)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(scaledQuant + r * 8 + 4)));
            const __m128i lo = _mm_mullo_epi16(c, q);
            const __m128i hi = _mm_mulhi_epi16(c, q);
            left[r] = _mm_unpacklo_epi16(lo, hi);
            right[r] = _mm_unpackhi_epi16(lo, hi);
        }
    } else {
        alignas(16) W w[64];
        for (int i = 0; i < 64; ++i)
            w[i] = static_cast<W>(coef[i]) * static_cast<W>(scaledQuant[i]);
        for (int r = 0; r < 8; ++r) {
            left[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(w + r * 8));
            right[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(w + r * 8 + 4));
        }
    }
    // Columns: lanes are columns, the eight vectors the rows.
    PassVector(left);
    PassVector(right);
    // Rows: transpose so that lanes are rows, then the same pass.
    Transpose8(left, right);
    PassVector(left);
    PassVector(right);
    Transpose8(left, right);
    for (int r = 0; r < 8; ++r) {
        int32_t* row = out + r * stride;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row), Descale(left[r]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4), Descale(right[r]));
    }
}
