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
namespace ovkb_hjidct {

using namespace ovkbhj_idct;

const float kAanScale[8] = {1.0f, 1.3870399f, 1.3065630f, 1.1758755f, 1.0f, 0.78569496f, 0.54119611f, 0.27589938f};

inline void Pass(W* v)
{
    ovkbhj_idct::Pass<false, kEvenFull>(v);
}

template <bool UpperZero> __attribute__((always_inline)) inline void PassVector(__m128i* v)
{
    ovkbhj_idct::PassVector<false, kEvenFull, UpperZero>(v);
}

inline __m128i Descale(__m128i x)
{
    const __m128i bias = _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32(255));
    return _mm_srai_epi32(_mm_add_epi32(x, bias), 8);
}

}  // namespace ovkb_hjidct
}  // namespace

void OvkBHJIDCT::SetQuantTable(const uint16_t quant[64])
{
    using namespace ovkb_hjidct;
    quantFits16 = true;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const double v = static_cast<double>(quant[r * 8 + c]) * kAanScale[c] * kAanScale[r] * 128.0;
            const int32_t e = static_cast<int32_t>(v);
            scaledQuant[r * 8 + c] = e;
            scaledQuant16[r * 8 + c] = static_cast<int16_t>(e);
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
    using namespace ovkb_hjidct;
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
    using namespace ovkb_hjidct;
    // Most blocks of a photograph have few coefficients: which rows and
    // columns hold none decides how much of the transform is done. Every
    // shortcut leaves out only sums with terms that are zero, so the samples
    // stay those of the whole transform.
    __m128i rows[8];
    for (int r = 0; r < 8; ++r)
        rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8));
    const __m128i lower = _mm_or_si128(_mm_or_si128(rows[1], rows[2]), rows[3]);
    const __m128i upper = _mm_or_si128(_mm_or_si128(rows[4], rows[5]), _mm_or_si128(rows[6], rows[7]));
    const __m128i zero = _mm_setzero_si128();
    const bool upperRowsZero = _mm_movemask_epi8(_mm_cmpeq_epi16(upper, zero)) == 0xFFFF;
    const bool acRowsZero = upperRowsZero && _mm_movemask_epi8(_mm_cmpeq_epi16(lower, zero)) == 0xFFFF;
    // Columns 4..7 of every row: the high halves.
    const int allRows = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(_mm_or_si128(lower, upper), rows[0]), zero));
    const bool rightColumnsZero = (allRows & 0xFF00) == 0xFF00;

    if (acRowsZero) {
        // Coefficients in row 0 only: the column pass gives every row row 0's
        // products, so every output row is the row pass of row 0.
        W v[8];
        for (int c = 0; c < 8; ++c)
            v[c] = static_cast<W>(coef[c]) * static_cast<W>(scaledQuant[c]);
        if ((allRows & 0xFFFC) == 0xFFFC) {
            // DC only: a flat block.
            const __m128i flat = _mm_set1_epi32(static_cast<int32_t>(v[0]) / 256);
            for (int r = 0; r < 8; ++r) {
                int32_t* row = out + r * stride;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row), flat);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4), flat);
            }
            return;
        }
        Pass(v);
        const __m128i a = _mm_setr_epi32(static_cast<int32_t>(v[0]) / 256, static_cast<int32_t>(v[1]) / 256,
                                         static_cast<int32_t>(v[2]) / 256, static_cast<int32_t>(v[3]) / 256);
        const __m128i b = _mm_setr_epi32(static_cast<int32_t>(v[4]) / 256, static_cast<int32_t>(v[5]) / 256,
                                         static_cast<int32_t>(v[6]) / 256, static_cast<int32_t>(v[7]) / 256);
        for (int r = 0; r < 8; ++r) {
            int32_t* row = out + r * stride;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4), b);
        }
        return;
    }

    __m128i left[8];   // columns 0..3 of row r
    __m128i right[8];  // columns 4..7 of row r
    if (quantFits16) {
        // 16 x 16 -> 32-bit products of one row of coefficients and table.
        for (int r = 0; r < 8; ++r) {
            const __m128i q = _mm_load_si128(reinterpret_cast<const __m128i*>(scaledQuant16 + r * 8));
            const __m128i lo = _mm_mullo_epi16(rows[r], q);
            const __m128i hi = _mm_mulhi_epi16(rows[r], q);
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
    // Columns: lanes are columns, the eight vectors the rows. Columns 4..7
    // without coefficients stay zero.
    if (upperRowsZero) {
        PassVector<true>(left);
        if (!rightColumnsZero)
            PassVector<true>(right);
    } else {
        PassVector<false>(left);
        if (!rightColumnsZero)
            PassVector<false>(right);
    }
    // Rows: transpose so that lanes are rows, then the same pass (columns
    // 4..7 are then the vectors 4..7).
    Transpose8(left, right);
    if (rightColumnsZero) {
        PassVector<true>(left);
        PassVector<true>(right);
    } else {
        PassVector<false>(left);
        PassVector<false>(right);
    }
    Transpose8(left, right);
    for (int r = 0; r < 8; ++r) {
        int32_t* row = out + r * stride;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row), Descale(left[r]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4), Descale(right[r]));
    }
}
