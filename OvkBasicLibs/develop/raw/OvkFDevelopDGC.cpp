// The luma blend and the luma difference that follows it. DGC appends to
// each pixel a luma blended toward a square-root-curve measure of its 3 x 3
// block; AVGC moves the colour samples by the 5 x 5 mean of the difference
// between the fourth sample (the luma before the final sharpening) and that
// value.
#include "OvkFDevelopFinishStages.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

namespace {
namespace ovkf_develop_dgc {

constexpr int32_t kWhite = 4087;

// (3 red + 6 green + blue) / 10 of a pixel (blue, green, red, ...).
inline int32_t Luma(const uint16_t* p)
{
    return (int32_t(p[0]) + 6 * int32_t(p[1]) + 3 * int32_t(p[2])) / 10;
}

// The blend of the pixels x = 1 .. (four at a time, while x + 4 < width)
// in SSE2; the first pixel it left. The product (s - m) x m of two whole
// numbers below 2^15 comes from _mm_madd_epi16 on their low halves; its
// quotient by 8 x 4087 is the quotient of its eighth (below 2^24, exact as
// a float) by 4087, and the blend's by 255 of a whole number below 2^24
// (its products are exact in floats too). Both are single-float quotients
// below 2^16 that lie at least 1 / 4087 (1 / 255) from the next whole
// number unless they are whole, while the float steps there are at most
// 2^-8 apart (2^-12 below 4096): their rounding never reaches one, so
// their truncations are C's.
int32_t BlendRow4(const int32_t* bent, const int32_t* columns, const int32_t* luma, int32_t w8, int32_t width,
                  uint16_t* out)
{
    auto at = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128 weight = _mm_set1_ps(float(w8)), rest = _mm_set1_ps(float(255 - w8));
    const __m128 white = _mm_set1_ps(float(kWhite)), full = _mm_set1_ps(255.0f);
    int32_t x = 1;
    for (; x + 4 < width; x += 4) {
        const __m128i m = at(bent + x);
        const __m128i s = _mm_add_epi32(_mm_add_epi32(at(columns + x - 1), at(columns + x)), at(columns + x + 1));
        const __m128i product = _mm_madd_epi16(_mm_sub_epi32(s, m), m);
        const __m128 k = _mm_cvtepi32_ps(
            _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_srli_epi32(product, 3)), white)));
        const __m128 blend = _mm_add_ps(_mm_mul_ps(weight, k), _mm_mul_ps(rest, _mm_cvtepi32_ps(at(luma + x))));
        alignas(16) int32_t q[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(q), _mm_cvttps_epi32(_mm_div_ps(blend, full)));
        for (int i = 0; i < 4; ++i)
            out[5 * (x + i) + 4] = static_cast<uint16_t>(q[i]);
    }
    return x;
}

// The luma difference's output pixels x = 0 .. (four at a time, while x +
// 5 <= width) in SSE2: column[c] the column sums (two beyond each end),
// centre the 80-bit centre row; the first pixel it left. A block sum
// (below 2^21 in size) nudged half a step away from zero is exact in a
// float, and its product with the float 1 / 25 stays within 2^-7 of the
// true quotient (below 2^16), which lies at least 1 / 50 inside its whole
// numbers: the truncation is C's. Each pixel's samples 0 .. 2 and 4 come
// from one 16-byte read (which stays inside the row before the last
// pixel), move by (g, g, g, 0) in 32-bit lanes and are held in 0 .. 65535
// by a saturating pack of the values less 32768.
int32_t ShiftRow4(const int32_t* column, const uint16_t* centre, int32_t width, uint16_t* out)
{
    auto at = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    const __m128 half = _mm_set1_ps(0.5f), sign = _mm_set1_ps(-0.0f), fifth = _mm_set1_ps(1.0f / 25.0f);
    const __m128i first3 = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1), fourth = _mm_set_epi16(0, 0, 0, 0, -1, 0, 0, 0);
    const __m128i three = _mm_set_epi32(0, -1, -1, -1), shift = _mm_set1_epi32(32768);
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(-32768);
    int32_t x = 0;
    for (; x + 5 <= width; x += 4) {
        const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(at(column + x - 2), at(column + x - 1)),
                                                        _mm_add_epi32(at(column + x), at(column + x + 1))),
                                          at(column + x + 2));
        const __m128 v = _mm_cvtepi32_ps(sum);
        const __m128i g = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(v, _mm_or_ps(half, _mm_and_ps(v, sign))), fifth));
        const __m128i gs[4] = {_mm_shuffle_epi32(g, 0x00), _mm_shuffle_epi32(g, 0x55), _mm_shuffle_epi32(g, 0xAA),
                               _mm_shuffle_epi32(g, 0xFF)};
        for (int k = 0; k < 4; ++k) {
            const __m128i p = at(centre + 5 * (x + k));
            const __m128i samples = _mm_or_si128(_mm_and_si128(p, first3), _mm_and_si128(_mm_srli_si128(p, 2), fourth));
            const __m128i moved = _mm_add_epi32(_mm_unpacklo_epi16(samples, zero), _mm_and_si128(gs[k], three));
            const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(moved, shift), zero), top);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * (x + k)), packed);
        }
    }
    return x;
}

// Luma and curved luma of the pixels x = 0 .. (four at a time, while x + 4
// <= width) of a 64-bit row in SSE2; the first pixel it left. The samples
// less 32768 are signed words, so _mm_madd_epi16 gives b + 6 g and 3 r of
// each pixel less 7 x 32768 and 3 x 32768. The sum s (0 .. 655350) plus
// one half is exact in a float; its product with the float 1 / 10 is within
// 2^-23 x 65536 (below 1 / 100) of (s + 0.5) / 10, which lies at least 1 /
// 20 inside the whole numbers of s / 10: the truncation is C's.
int32_t LumaRow4(const uint16_t* row, const uint16_t* curve, int32_t width, int32_t* luma, int32_t* bent)
{
    const __m128i bias = _mm_set1_epi16(-32768), weights = _mm_set_epi16(0, 3, 6, 1, 0, 3, 6, 1);
    const __m128i unbias = _mm_set1_epi32(10 * 32768), white = _mm_set1_epi32(kWhite);
    const __m128 half = _mm_set1_ps(0.5f), tenth = _mm_set1_ps(0.1f);
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i* p = reinterpret_cast<const __m128i*>(row + 4 * x);
        // Per pixel: (b + 6 g, 3 r), less their biases; pixels 0, 1 then 2, 3.
        const __m128 low = _mm_castsi128_ps(_mm_madd_epi16(_mm_xor_si128(_mm_loadu_si128(p), bias), weights));
        const __m128 high = _mm_castsi128_ps(_mm_madd_epi16(_mm_xor_si128(_mm_loadu_si128(p + 1), bias), weights));
        const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(low, high, 0x88)),
                                                        _mm_castps_si128(_mm_shuffle_ps(low, high, 0xDD))),
                                          unbias);
        const __m128i y = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sum), half), tenth));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + x), y);
        const __m128i above = _mm_cmpgt_epi32(y, white);
        alignas(16) int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index),
                        _mm_or_si128(_mm_and_si128(above, white), _mm_andnot_si128(above, y)));
        for (int i = 0; i < 4; ++i)
            bent[x + i] = curve[index[i]];
    }
    return x;
}

}  // namespace ovkf_develop_dgc
}  // namespace

const uint16_t* OvkFDevelopDGC::Curve()
{
    using namespace ovkf_develop_dgc;
    // A function-local static is built exactly once even when several
    // pipelines start on different threads at the same time.
    struct Table {
        uint16_t entries[kCurveSize];
        Table()
        {
            for (int32_t i = 0; i < kCurveSize; ++i)
                entries[i] = static_cast<uint16_t>(floor(sqrt(i / double(kWhite)) * kWhite + 0.5));
        }
    };
    static const Table table;
    return table.entries;
}

OvkZResult OvkFDevelopDGC::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 0, 0);
}

OvkZResult OvkFDevelopDGC::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFDevelopDGCParams*>(block) = OvkFDevelopDGCParams();
    return kOvkOk;
}

OvkZResult OvkFDevelopDGC::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopDGC::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                 void* block)
{
    const OvkZResult r = Accept(description, out, true);
    if (r != kOvkOk)
        return r;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        m_params = OvkFDevelopDGCParams();
    if (int64_t(description->width) * 6 > INT32_MAX || m_curved.SetSize(description->width * 6, 1) == nullptr ||
        m_columns.SetSize(description->width, 1) == nullptr)
        return kOvkErrNoMemory;
    m_curvedRow = -1;
    return SetLineWindow(description, pull, 3);
}

OvkZResult OvkFDevelopDGC::ProcessRow(void* context, void* row)
{
    using namespace ovkf_develop_dgc;
    void* window[3];
    const OvkZResult r = NextLine(context, window);
    if (r != kOvkOk)
        return r;
    ++m_rowIndex;
    if (row == nullptr)
        return kOvkOk;
    const int32_t w = m_input.width;
    const uint16_t* rows[3] = {static_cast<const uint16_t*>(window[0]), static_cast<const uint16_t*>(window[1]),
                               static_cast<const uint16_t*>(window[2])};
    uint16_t* out = static_cast<uint16_t*>(row);
    const int32_t weight = m_params.dgcParam;
    for (int32_t x = 0; x < w; ++x) {
        const uint16_t* p = rows[1] + 4 * x;
        uint16_t* o = out + 5 * x;
        memcpy(o, p, 8);
        o[4] = weight <= 0 ? static_cast<uint16_t>(Luma(p)) : p[3];
    }
    if (weight <= 0)
        return kOvkOk;
    int32_t* curved = m_curved.GetData();
    int32_t* columns = m_columns.GetData();
    if (curved == nullptr || columns == nullptr)
        return kOvkFErrGeneral;
    // Each input row's luma and curved luma once: after a step down by one
    // row, window lines 0 and 1 are the former lines 1 and 2, and the former
    // line 0's buffer holds the new row (or a copy of the last one).
    const int first = OvkFDevelopStageSupport::RollRowSlots(m_slotOf, m_slotSource, window, 3,
                                                            m_curvedRow >= 0 && m_curvedRow == m_rowIndex - 1);
    const size_t plane = size_t(w);
    const uint16_t* curve = Curve();
    for (int i = first; i < 3; ++i) {
        int32_t* luma = curved + 2 * plane * size_t(m_slotOf[i]);
        int32_t* bent = luma + plane;
        int32_t x = 0;
        if (m_vector)
            x = LumaRow4(rows[i], curve, w, luma, bent);
        for (; x < w; ++x) {
            const int32_t y = Luma(rows[i] + 4 * x);
            luma[x] = y;
            bent[x] = curve[y > kWhite ? kWhite : y];
        }
        m_slotSource[m_slotOf[i]] = rows[i];
    }
    m_curvedRow = m_rowIndex;
    const int32_t* centreLuma = curved + 2 * plane * size_t(m_slotOf[1]);
    const int32_t* bent[3];
    for (int i = 0; i < 3; ++i)
        bent[i] = curved + 2 * plane * size_t(m_slotOf[i]) + plane;
    for (int32_t x = 0; x < w; ++x)
        columns[x] = bent[0][x] + bent[1][x] + bent[2][x];
    // Curved values are at most 4087: the block sum less the centre, times
    // the centre, stays below 2^27, and the blend below 2^24.
    const int32_t w8 = weight > 255 ? 255 : weight;
    int32_t x = 1;
    if (m_vector)
        x = BlendRow4(bent[1], columns, centreLuma, w8, w, out);
    for (; x + 1 < w; ++x) {
        const int32_t m = bent[1][x];
        const int32_t s = columns[x - 1] + columns[x] + columns[x + 1];
        const int32_t k = (s - m) * m / (8 * kWhite);
        out[5 * x + 4] = OvkFDevelopMath::ClampU16((w8 * k + (255 - w8) * centreLuma[x]) / 255);
    }
    return kOvkOk;
}

OvkZResult OvkFDevelopAVGC::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 0, 0);
}

OvkZResult OvkFDevelopAVGC::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 80 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopAVGC::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                  void* /*block*/)
{
    const OvkZResult r = Accept(description, out, true);
    if (r != kOvkOk)
        return r;
    if (int64_t(description->width) * 5 > INT32_MAX || m_columns.SetSize(description->width + 4, 1) == nullptr ||
        m_differences.SetSize(description->width * 5, 1) == nullptr)
        return kOvkErrNoMemory;
    m_differencesRow = -1;
    return SetLineWindow(description, pull, 5);
}

OvkZResult OvkFDevelopAVGC::ProcessRow(void* context, void* row)
{
    void* window[5];
    const OvkZResult r = NextLine(context, window);
    if (r != kOvkOk)
        return r;
    ++m_rowIndex;
    if (row == nullptr)
        return kOvkOk;
    const int32_t w = m_input.width;
    uint16_t* out = static_cast<uint16_t*>(row);
    const uint16_t* centre = static_cast<const uint16_t*>(window[2]);
    // Column sums over the five rows, then a sliding sum of five columns
    // (the clamped ones counted again at the ends).
    int32_t* columns = m_columns.GetData();
    int32_t* differences = m_differences.GetData();
    if (columns == nullptr || differences == nullptr)
        return kOvkFErrGeneral;
    // Each input row's differences once: after a step down by one row,
    // window lines 0 .. 3 are the former lines 1 .. 4, and only line 4 is
    // new.
    const int first = OvkFDevelopStageSupport::RollRowSlots(
        m_slotOf, m_slotSource, window, 5, m_differencesRow >= 0 && m_differencesRow == m_rowIndex - 1);
    const size_t plane = size_t(w);
    for (int i = first; i < 5; ++i) {
        const uint16_t* p = static_cast<const uint16_t*>(window[i]);
        int32_t* d = differences + plane * size_t(m_slotOf[i]);
        for (int32_t x = 0; x < w; ++x)
            d[x] = int32_t(p[5 * x + 3]) - p[5 * x + 4];
        m_slotSource[m_slotOf[i]] = window[i];
    }
    m_differencesRow = m_rowIndex;
    const int32_t* lines[5];
    for (int i = 0; i < 5; ++i)
        lines[i] = differences + plane * size_t(m_slotOf[i]);
    // Column c at columns[2 + c], the two beyond each end repeating the end
    // columns.
    int32_t* column = columns + 2;
    for (int32_t x = 0; x < w; ++x)
        column[x] = lines[0][x] + lines[1][x] + lines[2][x] + lines[3][x] + lines[4][x];
    column[-2] = column[-1] = column[0];
    column[w] = column[w + 1] = column[w - 1];
    // A column sum lies within 5 x 65535 in size, the sum of five below
    // 2^21: int32 holds them.
    int32_t x = 0;
    if (m_vector)
        x = ovkf_develop_dgc::ShiftRow4(column, centre, w, out);
    int32_t difference = column[x - 2] + column[x - 1] + column[x] + column[x + 1] + column[x + 2];
    for (const int32_t start = x; x < w; ++x) {
        if (x > start)
            difference += column[x + 2] - column[x - 3];
        const int32_t g = difference / 25;
        const uint16_t* p = centre + 5 * x;
        uint16_t* o = out + 4 * x;
        o[0] = OvkFDevelopMath::ClampU16(p[0] + g);
        o[1] = OvkFDevelopMath::ClampU16(p[1] + g);
        o[2] = OvkFDevelopMath::ClampU16(p[2] + g);
        o[3] = p[4];
    }
    return kOvkOk;
}
