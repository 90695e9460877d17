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

#include "OvkBHJIdctKernels.h"
#include "OvkBHJImageWriter.h"

namespace {

using namespace ovkbhj_idct;

const float kAanScale[8] = {1.0f, 1.3870399f, 1.3065630f, 1.1758755f, 1.0f, 0.78569496f, 0.54119611f, 0.27589938f};

inline void Pass(W* v)
{
    ovkbhj_idct::Pass<false, kEvenFull>(v);
}

inline void PassVector(__m128i* v)
{
    ovkbhj_idct::PassVector<false, kEvenFull>(v);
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
