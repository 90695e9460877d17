#ifndef OVKBHJIDCTKERNELS_H
#define OVKBHJIDCTKERNELS_H
// Folder-internal: the one-dimensional pass of the AAN inverse DCT in 32-bit
// integers, shared by the general transform (OvkBHJIDCT.cpp, divisions by 16
// truncating toward zero) and the fast decoder's reduced transforms
// (OvkBHJYCbCrIdct.cpp, arithmetic shifts rounding down). Every product is
// the multiplier times the operand first divided by 16; the sums wrap modulo
// 2^32 in both the portable form and the SSE2 lanes, so the two agree on
// every input.
#include <emmintrin.h>
#include <stdint.h>

namespace ovkbhj_idct {

typedef uint32_t W;  // a 32-bit value with wrapping sums

// The even-part term tmp12 of a pass: the full form, the short form of the
// reduced transforms whose row or column 6 is never read ((x2 / 16) x 6),
// or none (rows and columns 2 and 6 are never read).
enum Even { kEvenFull, kEvenShort, kEvenNone };

template <bool Floor> inline W Mul(W x, int32_t k)
{
    const int32_t s = static_cast<int32_t>(x);
    return static_cast<W>(Floor ? s >> 4 : s / 16) * static_cast<W>(k);
}

// The pass on eight values v[0..7] (in place).
template <bool Floor, int EvenRule> inline void Pass(W* v)
{
    const W tmp10 = v[0] + v[4];
    const W tmp11 = v[0] - v[4];
    const W tmp13 = v[2] + v[6];
    W tmp12 = 0;
    if (EvenRule == kEvenFull)
        tmp12 = Mul<Floor>(v[2] - v[6], 22) - tmp13;
    else if (EvenRule == kEvenShort)
        tmp12 = Mul<Floor>(v[2], 6);
    const W tmp0 = tmp10 + tmp13;
    const W tmp3 = tmp10 - tmp13;
    const W tmp1 = tmp11 + tmp12;
    const W tmp2 = tmp11 - tmp12;

    const W z13 = v[5] + v[3];
    const W z10 = v[5] - v[3];
    const W z11 = v[1] + v[7];
    const W z12 = v[1] - v[7];
    const W tmp7 = z11 + z13;
    const W z5 = Mul<Floor>(z10 + z12, 29);
    const W tmp6 = z5 - Mul<Floor>(z10, 41) - tmp7;
    const W tmp5 = Mul<Floor>(z11 - z13, 22) - tmp6;
    const W tmp4 = Mul<Floor>(z12, 17) - z5 + tmp5;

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

// x / 16 (truncating toward zero, or rounding down with Floor).
template <bool Floor> inline __m128i Div16(__m128i x)
{
    if (Floor)
        return _mm_srai_epi32(x, 4);
    const __m128i bias = _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32(15));
    return _mm_srai_epi32(_mm_add_epi32(x, bias), 4);
}
// The multipliers built from shifts and adds, so that the lanes wrap as the
// portable form does.
template <bool Floor> inline __m128i Mul6(__m128i x)
{
    const __m128i t = Div16<Floor>(x);
    return _mm_add_epi32(_mm_slli_epi32(t, 2), _mm_slli_epi32(t, 1));
}
template <bool Floor> inline __m128i Mul22(__m128i x)
{
    const __m128i t = Div16<Floor>(x);
    return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(t, 4), _mm_slli_epi32(t, 2)), _mm_slli_epi32(t, 1));
}
template <bool Floor> inline __m128i Mul29(__m128i x)
{
    const __m128i t = Div16<Floor>(x);
    return _mm_sub_epi32(_mm_sub_epi32(_mm_slli_epi32(t, 5), _mm_slli_epi32(t, 1)), t);
}
template <bool Floor> inline __m128i Mul41(__m128i x)
{
    const __m128i t = Div16<Floor>(x);
    return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(t, 5), _mm_slli_epi32(t, 3)), t);
}
template <bool Floor> inline __m128i Mul17(__m128i x)
{
    const __m128i t = Div16<Floor>(x);
    return _mm_add_epi32(_mm_slli_epi32(t, 4), t);
}

// The pass of PassVector with v[4..7] taken as zero (UpperZero): the same
// sums with the zero terms left out, which give the same lanes.
template <bool UpperZero> __attribute__((always_inline)) inline __m128i Upper(const __m128i* v, int i)
{
    return UpperZero ? _mm_setzero_si128() : v[i];
}

// Always inlined: a call would keep the eight vectors in memory.
template <bool Floor, int EvenRule, bool UpperZero = false>
__attribute__((always_inline)) inline void PassVector(__m128i* v)
{
    const __m128i v4 = Upper<UpperZero>(v, 4);
    const __m128i v5 = Upper<UpperZero>(v, 5);
    const __m128i v6 = Upper<UpperZero>(v, 6);
    const __m128i v7 = Upper<UpperZero>(v, 7);
    const __m128i tmp10 = UpperZero ? v[0] : _mm_add_epi32(v[0], v4);
    const __m128i tmp11 = UpperZero ? v[0] : _mm_sub_epi32(v[0], v4);
    const __m128i tmp13 = UpperZero ? v[2] : _mm_add_epi32(v[2], v6);
    __m128i tmp12 = _mm_setzero_si128();
    if (EvenRule == kEvenFull)
        tmp12 = _mm_sub_epi32(Mul22<Floor>(UpperZero ? v[2] : _mm_sub_epi32(v[2], v6)), tmp13);
    else if (EvenRule == kEvenShort)
        tmp12 = Mul6<Floor>(v[2]);
    const __m128i tmp0 = _mm_add_epi32(tmp10, tmp13);
    const __m128i tmp3 = _mm_sub_epi32(tmp10, tmp13);
    const __m128i tmp1 = _mm_add_epi32(tmp11, tmp12);
    const __m128i tmp2 = _mm_sub_epi32(tmp11, tmp12);

    const __m128i z13 = UpperZero ? v[3] : _mm_add_epi32(v5, v[3]);
    const __m128i z10 = _mm_sub_epi32(v5, v[3]);
    const __m128i z11 = UpperZero ? v[1] : _mm_add_epi32(v[1], v7);
    const __m128i z12 = UpperZero ? v[1] : _mm_sub_epi32(v[1], v7);
    const __m128i tmp7 = _mm_add_epi32(z11, z13);
    const __m128i z5 = Mul29<Floor>(_mm_add_epi32(z10, z12));
    const __m128i tmp6 = _mm_sub_epi32(_mm_sub_epi32(z5, Mul41<Floor>(z10)), tmp7);
    const __m128i tmp5 = _mm_sub_epi32(Mul22<Floor>(_mm_sub_epi32(z11, z13)), tmp6);
    const __m128i tmp4 = _mm_add_epi32(_mm_sub_epi32(Mul17<Floor>(z12), z5), tmp5);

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

// ---------------------------------------------------------------- whole block

// x / 256 truncating toward zero, the general transform's last step.
inline __m128i Descale256(__m128i x)
{
    const __m128i bias = _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32(255));
    return _mm_srai_epi32(_mm_add_epi32(x, bias), 8);
}

// TransformBlock's store of the rows where they lie: row r at out + r x
// stride.
struct StoreRowsAt {
    int32_t* out;
    int32_t stride;
    __attribute__((always_inline)) void operator()(int r, __m128i a, __m128i b) const
    {
        int32_t* row = out + r * stride;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4), b);
    }
};

// The general transform's SSE2 form (OvkBHJIDCT::TransformVector) of one
// block: dequantisation by the prescaled table (scaled16 when fits16, its
// entries as 16 bits), both passes and the division by 256; store(r, a, b)
// takes output row r, columns 0..3 in a and 4..7 in b. Inlined into the
// caller, so that a loop over the blocks of an MCU keeps its registers and
// the caller can place the rows as it needs them (each sample twice across
// for a chroma block).
//
// Most blocks of a photograph have few coefficients: which rows and columns
// hold none decides how much of the transform is done. Every shortcut
// leaves out only sums with terms that are zero, so the samples stay those
// of the whole transform.
template <typename Store>
__attribute__((always_inline)) inline void TransformBlock(const int16_t* coef, const int32_t* scaled,
                                                          const int16_t* scaled16, bool fits16, Store store)
{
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
            v[c] = static_cast<W>(coef[c]) * static_cast<W>(scaled[c]);
        if ((allRows & 0xFFFC) == 0xFFFC) {
            // DC only: a flat block.
            const __m128i flat = _mm_set1_epi32(static_cast<int32_t>(v[0]) / 256);
            for (int r = 0; r < 8; ++r)
                store(r, flat, flat);
            return;
        }
        Pass<false, kEvenFull>(v);
        const __m128i a = _mm_setr_epi32(static_cast<int32_t>(v[0]) / 256, static_cast<int32_t>(v[1]) / 256,
                                         static_cast<int32_t>(v[2]) / 256, static_cast<int32_t>(v[3]) / 256);
        const __m128i b = _mm_setr_epi32(static_cast<int32_t>(v[4]) / 256, static_cast<int32_t>(v[5]) / 256,
                                         static_cast<int32_t>(v[6]) / 256, static_cast<int32_t>(v[7]) / 256);
        for (int r = 0; r < 8; ++r)
            store(r, a, b);
        return;
    }

    __m128i left[8];   // columns 0..3 of row r
    __m128i right[8];  // columns 4..7 of row r
    if (fits16) {
        // 16 x 16 -> 32-bit products of one row of coefficients and table.
        for (int r = 0; r < 8; ++r) {
            const __m128i q = _mm_load_si128(reinterpret_cast<const __m128i*>(scaled16 + r * 8));
            const __m128i lo = _mm_mullo_epi16(rows[r], q);
            const __m128i hi = _mm_mulhi_epi16(rows[r], q);
            left[r] = _mm_unpacklo_epi16(lo, hi);
            right[r] = _mm_unpackhi_epi16(lo, hi);
        }
    } else {
        alignas(16) W w[64];
        for (int i = 0; i < 64; ++i)
            w[i] = static_cast<W>(coef[i]) * static_cast<W>(scaled[i]);
        for (int r = 0; r < 8; ++r) {
            left[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(w + r * 8));
            right[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(w + r * 8 + 4));
        }
    }
    // Columns: lanes are columns, the eight vectors the rows. Columns 4..7
    // without coefficients stay zero.
    if (upperRowsZero) {
        PassVector<false, kEvenFull, true>(left);
        if (!rightColumnsZero)
            PassVector<false, kEvenFull, true>(right);
    } else {
        PassVector<false, kEvenFull, false>(left);
        if (!rightColumnsZero)
            PassVector<false, kEvenFull, false>(right);
    }
    // Rows: transpose so that lanes are rows, then the same pass (columns
    // 4..7 are then the vectors 4..7).
    Transpose8(left, right);
    if (rightColumnsZero) {
        PassVector<false, kEvenFull, true>(left);
        PassVector<false, kEvenFull, true>(right);
    } else {
        PassVector<false, kEvenFull, false>(left);
        PassVector<false, kEvenFull, false>(right);
    }
    Transpose8(left, right);
    for (int r = 0; r < 8; ++r)
        store(r, Descale256(left[r]), Descale256(right[r]));
}

}  // namespace ovkbhj_idct

#endif
