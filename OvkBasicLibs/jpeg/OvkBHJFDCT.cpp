// Forward DCT and quantisation of the JPEG encoder, and the quantisation
// request. The transform is the Arai-Agui-Nakajima factorisation in 32-bit
// integers with constants in 1/256 units, each product divided by 256 with
// truncation toward zero; rows first, then columns, no scaling between or
// after the passes, so an output carries 8 s(u) s(v), which the quantiser's
// multipliers take out. The SSE2 form performs the same operations four
// rows (then four columns) at a time and gives the same values.
//
// The quantiser rounds to the nearest coefficient. A quantiser that
// truncates toward zero moves every coefficient half a step toward zero on
// average: at the same quality the file comes out about a third smaller
// than other encoders' with the same tables and over a decibel worse, flat
// areas drift toward mid grey by up to a quantiser step, and a picture
// saved again at the same quality loses contrast with every save. The
// JPEG format leaves the choice to the encoder (a decoder multiplies the
// coefficient by the table entry whichever way it was found), so files
// written either way read the same everywhere.
#include "OvkBHJCoefReader.h"

#include "OvkCpuFeatures.h"

#include <emmintrin.h>
#include <string.h>

namespace {
namespace ovkb_hjfdct {

// AAN scale factors: the single-precision values of cos(k pi / 16) sqrt 2.
const double kScale[8] = {
    1.0, static_cast<double>(1.3870399f),  static_cast<double>(1.3065630f),  static_cast<double>(1.1758755f),
    1.0, static_cast<double>(0.78569496f), static_cast<double>(0.54119611f), static_cast<double>(0.27589938f)};

// c x / 256 truncated toward zero.
inline int32_t Mul(int32_t c, int32_t x)
{
    return (c * x) / 256;
}

// One pass over eight values d[0], d[step], ... d[7 step].
inline void Pass(int32_t* d, int step)
{
    const int32_t d0 = d[0], d1 = d[step], d2 = d[2 * step], d3 = d[3 * step];
    const int32_t d4 = d[4 * step], d5 = d[5 * step], d6 = d[6 * step], d7 = d[7 * step];
    const int32_t tmp0 = d0 + d7, tmp7 = d0 - d7, tmp1 = d1 + d6, tmp6 = d1 - d6;
    const int32_t tmp2 = d2 + d5, tmp5 = d2 - d5, tmp3 = d3 + d4, tmp4 = d3 - d4;
    // Even part.
    int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    d[0] = tmp10 + tmp11;
    d[4 * step] = tmp10 - tmp11;
    const int32_t z1 = Mul(181, tmp12 + tmp13);
    d[2 * step] = tmp13 + z1;
    d[6 * step] = tmp13 - z1;
    // Odd part.
    tmp10 = tmp4 + tmp5;
    tmp11 = tmp5 + tmp6;
    tmp12 = tmp6 + tmp7;
    const int32_t z5 = Mul(97, tmp10 - tmp12);
    const int32_t z2 = Mul(138, tmp10) + z5;
    const int32_t z4 = Mul(334, tmp12) + z5;
    const int32_t z3 = Mul(181, tmp11);
    const int32_t z11 = tmp7 + z3, z13 = tmp7 - z3;
    d[5 * step] = z13 + z2;
    d[3 * step] = z13 - z2;
    d[step] = z11 + z4;
    d[7 * step] = z11 - z4;
}

// c x / 256 truncated toward zero, four lanes, for a constant c below
// 2^15 held in both 16-bit halves of every lane. The low 32 bits of c x are
// c lo + (c hi << 16) with x = hi 2^16 + lo (lo unsigned): the low half of
// the 16-bit products gives c lo's low half and c hi's low half in place,
// the unsigned high half of c lo is shifted up into them. Then the bias
// that makes the arithmetic shift truncate toward zero.
inline __attribute__((always_inline)) __m128i MulV(__m128i c, __m128i x)
{
    const __m128i p = _mm_add_epi32(_mm_mullo_epi16(x, c), _mm_slli_epi32(_mm_mulhi_epu16(x, c), 16));
    const __m128i bias = _mm_and_si128(_mm_srai_epi32(p, 31), _mm_set1_epi32(255));
    return _mm_srai_epi32(_mm_add_epi32(p, bias), 8);
}

// The pass on eight vectors, lane i being line i of four. Kept inline: a
// call saves and restores the callee-saved XMM registers of the Windows
// calling convention and sends every vector through memory.
inline __attribute__((always_inline)) void PassV(__m128i* d)
{
    const __m128i tmp0 = _mm_add_epi32(d[0], d[7]), tmp7 = _mm_sub_epi32(d[0], d[7]);
    const __m128i tmp1 = _mm_add_epi32(d[1], d[6]), tmp6 = _mm_sub_epi32(d[1], d[6]);
    const __m128i tmp2 = _mm_add_epi32(d[2], d[5]), tmp5 = _mm_sub_epi32(d[2], d[5]);
    const __m128i tmp3 = _mm_add_epi32(d[3], d[4]), tmp4 = _mm_sub_epi32(d[3], d[4]);
    const __m128i c181 = _mm_set1_epi16(181);
    __m128i tmp10 = _mm_add_epi32(tmp0, tmp3), tmp13 = _mm_sub_epi32(tmp0, tmp3);
    __m128i tmp11 = _mm_add_epi32(tmp1, tmp2), tmp12 = _mm_sub_epi32(tmp1, tmp2);
    d[0] = _mm_add_epi32(tmp10, tmp11);
    d[4] = _mm_sub_epi32(tmp10, tmp11);
    const __m128i z1 = MulV(c181, _mm_add_epi32(tmp12, tmp13));
    d[2] = _mm_add_epi32(tmp13, z1);
    d[6] = _mm_sub_epi32(tmp13, z1);
    tmp10 = _mm_add_epi32(tmp4, tmp5);
    tmp11 = _mm_add_epi32(tmp5, tmp6);
    tmp12 = _mm_add_epi32(tmp6, tmp7);
    const __m128i z5 = MulV(_mm_set1_epi16(97), _mm_sub_epi32(tmp10, tmp12));
    const __m128i z2 = _mm_add_epi32(MulV(_mm_set1_epi16(138), tmp10), z5);
    const __m128i z4 = _mm_add_epi32(MulV(_mm_set1_epi16(334), tmp12), z5);
    const __m128i z3 = MulV(c181, tmp11);
    const __m128i z11 = _mm_add_epi32(tmp7, z3), z13 = _mm_sub_epi32(tmp7, z3);
    d[5] = _mm_add_epi32(z13, z2);
    d[3] = _mm_sub_epi32(z13, z2);
    d[1] = _mm_add_epi32(z11, z4);
    d[7] = _mm_sub_epi32(z11, z4);
}

inline __attribute__((always_inline)) void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
    const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
    const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}

// m[r][h]: row r, columns 4h to 4h + 3. Afterwards m[c][h] holds column c,
// rows 4h to 4h + 3.
inline __attribute__((always_inline)) void Transpose8(__m128i m[8][2])
{
    for (int h = 0; h < 2; ++h) {
        Transpose4(m[0][h], m[1][h], m[2][h], m[3][h]);
        Transpose4(m[4][h], m[5][h], m[6][h], m[7][h]);
    }
    // Now block (R, H) sits at rows 4R.., half H transposed; swap the
    // off-diagonal quarters.
    for (int i = 0; i < 4; ++i) {
        const __m128i t = m[i][1];
        m[i][1] = m[4 + i][0];
        m[4 + i][0] = t;
    }
}

}  // namespace ovkb_hjfdct
}  // namespace

// ---------------------------------------------------------------- request

bool OvkBHJQuantTables::CopyFrom(const OvkBHJHeaderInfo& header)
{
    if (header.componentCount <= 0 || header.componentCount > kOvkBHJMaxComponents)
        return false;
    int32_t largest = 0;
    for (int32_t i = 0; i < header.componentCount; ++i) {
        const int32_t t = header.components[i].quantTable;
        if (t < 0 || t > 3)
            return false;
        largest = t > largest ? t : largest;
    }
    Clear();
    mode = 2;
    quality = -1;
    tableCount = largest + 1;
    colourKind = header.colourKind;
    precision = header.precision;
    componentCount = header.componentCount;
    for (int32_t i = 0; i < header.componentCount; ++i)
        componentTable[i] = header.components[i].quantTable;
    for (int32_t t = 0; t < tableCount; ++t)
        for (int k = 0; k < 64; ++k)
            tables[t][k] = static_cast<int16_t>(header.quantTables[t][k]);
    return true;
}

// ---------------------------------------------------------------- transform

OvkBHJFDCT::OvkBHJFDCT() : m_vector((OvkCpuFeatures::Get() & kOvkCpuHasMmx) != 0) { }

void OvkBHJFDCT::SetTable(const int16_t table[64])
{
    using namespace ovkb_hjfdct;
    // A transform output carries 8 s(u) s(v) and the samples' 1/256 units.
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            const int32_t q = table[u * 8 + v] == 0 ? 1 : static_cast<uint16_t>(table[u * 8 + v]);
            m_multiplier[u * 8 + v] = static_cast<float>(1.0 / (2048.0 * q * kScale[u] * kScale[v]));
        }
}

void OvkBHJFDCT::ForwardPortable(int32_t block[64])
{
    using namespace ovkb_hjfdct;
    for (int r = 0; r < 8; ++r)
        Pass(block + r * 8, 1);
    for (int c = 0; c < 8; ++c)
        Pass(block + c, 8);
}

namespace {
namespace ovkb_hjfdct {

// ForwardSse2's passes on the block's rows m[r][0..1] (columns 0-3 and
// 4-7); afterwards m[v][h] holds coefficients (v, 4h) to (v, 4h + 3).
inline __attribute__((always_inline)) void ForwardRows(__m128i m[8][2])
{
    // The pass over both halves: lanes are lines 4h to 4h + 3, vector k the
    // k-th value of each line.
    auto pass = [&m]() __attribute__((always_inline))
    {
        for (int h = 0; h < 2; ++h) {
            __m128i d[8];
            for (int k = 0; k < 8; ++k)
                d[k] = m[k][h];
            PassV(d);
            for (int k = 0; k < 8; ++k)
                m[k][h] = d[k];
        }
    };
    // Rows, then (transposed back) columns.
    Transpose8(m);
    pass();
    Transpose8(m);
    pass();
}

// QuantizeVector's arithmetic on eight coefficients in two vectors, with
// their eight multipliers: x converted to single precision (exact below
// 2^24), times the multiplier, converted back rounding to nearest (the
// processor's default mode, halves to even), saturated to 16 bits.
inline __attribute__((always_inline)) __m128i QuantizeEight(__m128i a, __m128i b, const float* multiplier)
{
    const __m128i qa = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(a), _mm_load_ps(multiplier)));
    const __m128i qb = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(b), _mm_load_ps(multiplier + 4)));
    return _mm_packs_epi32(qa, qb);
}

// The portable form of one coefficient: the same single-precision product,
// rounded to an integer by adding and taking away 1.5 x 2^23, which leaves
// no fraction below 2^22 and rounds in the same default mode as the vector
// conversion; beyond 2^22 the value saturates anyway.
inline int16_t QuantizeOne(int32_t x, float multiplier)
{
    const float y = static_cast<float>(x) * multiplier;
    if (y >= 32767.0f)
        return 32767;
    if (y <= -32768.0f)
        return -32768;
    const float rounded = (y + 12582912.0f) - 12582912.0f;
    return static_cast<int16_t>(static_cast<int32_t>(rounded));
}

}  // namespace ovkb_hjfdct
}  // namespace

void OvkBHJFDCT::ForwardSse2(int32_t block[64])
{
    __m128i m[8][2];
    for (int r = 0; r < 8; ++r) {
        m[r][0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + r * 8));
        m[r][1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + r * 8 + 4));
    }
    ovkb_hjfdct::ForwardRows(m);
    for (int r = 0; r < 8; ++r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + r * 8), m[r][0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + r * 8 + 4), m[r][1]);
    }
}

void OvkBHJFDCT::Forward(int32_t block[64])
{
    // Every x86-64 processor has SSE2.
    ForwardSse2(block);
}

void OvkBHJFDCT::QuantizePortable(const int32_t in[64], int16_t out[64]) const
{
    for (int k = 0; k < 64; ++k)
        out[k] = ovkb_hjfdct::QuantizeOne(in[k], m_multiplier[k]);
}

void OvkBHJFDCT::QuantizeVector(const int32_t in[64], int16_t out[64]) const
{
    for (int k = 0; k < 64; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         ovkb_hjfdct::QuantizeEight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 4)),
                                                    m_multiplier + k));
}

void OvkBHJFDCT::ForwardQuantize(int32_t block[64], int16_t out[64]) const
{
    if (!m_vector) {
        Forward(block);
        QuantizePortable(block, out);
        return;
    }
    __m128i m[8][2];
    for (int r = 0; r < 8; ++r) {
        m[r][0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + r * 8));
        m[r][1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + r * 8 + 4));
    }
    ovkb_hjfdct::ForwardRows(m);
    for (int r = 0; r < 8; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * 8),
                         ovkb_hjfdct::QuantizeEight(m[r][0], m[r][1], m_multiplier + r * 8));
}

void OvkBHJFDCT::Quantize(const int32_t in[64], int16_t out[64]) const
{
    if (m_vector)
        QuantizeVector(in, out);
    else
        QuantizePortable(in, out);
}
