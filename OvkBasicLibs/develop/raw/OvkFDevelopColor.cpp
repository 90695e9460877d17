// The colour-matrix step of the development pipeline and its way back from
// luma and colour differences.
//
// Rows are 64-bit pixels (four u16). The usual case, one matrix and no
// post-gamma tables, runs in 32-bit fixed point with 13 fractional bits;
// several matrices (one per hue sector, chosen by their selectors) and the
// post-gamma tables run in doubles.
#include "OvkFDevelop.h"

#include <emmintrin.h>
#include <math.h>

#include "OvkFDevelopMath.h"

namespace {
namespace ovkf_develop_color {

using OvkFDevelopMath::RoundClamp;
using OvkFDevelopMath::TruncU16;

int32_t Clamp(int64_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : int32_t(v);
}

uint16_t Signed16(int32_t v)
{
    return static_cast<uint16_t>(static_cast<int16_t>(v));
}

// Four 64-bit pixels (two vectors) as their four samples, each four 16-bit
// lanes of pixels 0 .. 3: s01 = (s0 of 0 .. 3, s1 of 0 .. 3), s23 likewise.
inline void Deinterleave4(__m128i a, __m128i b, __m128i* s01, __m128i* s23)
{
    const __m128i lo = _mm_unpacklo_epi16(a, b), hi = _mm_unpackhi_epi16(a, b);
    *s01 = _mm_unpacklo_epi16(lo, hi);
    *s23 = _mm_unpackhi_epi16(lo, hi);
}

// The way back: samples 0 .. 3 of four pixels (the low four 16-bit lanes of
// each) to two vectors of the pixels.
inline void Interleave4(__m128i s0, __m128i s1, __m128i s2, __m128i s3, __m128i* a, __m128i* b)
{
    const __m128i first = _mm_unpacklo_epi16(s0, s1), second = _mm_unpacklo_epi16(s2, s3);
    *a = _mm_unpacklo_epi32(first, second);
    *b = _mm_unpackhi_epi32(first, second);
}

// Lanes 0, 1 (half 0) or 2, 3 (half 1) of four int32 as doubles.
inline __m128d Half(__m128i v, int half)
{
    return _mm_cvtepi32_pd(half != 0 ? _mm_srli_si128(v, 8) : v);
}

// RoundClamp of two doubles, finite and inside the int32 range: the
// truncation of v + 0.5, one less where it lies above, then held inside lo
// .. hi (as doubles, exact), in the low two int32 lanes.
inline __m128i RoundClamp2(__m128d v, __m128d lo, __m128d hi)
{
    const __m128d u = _mm_add_pd(v, _mm_set1_pd(0.5));
    const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(u));
    const __m128d f = _mm_sub_pd(t, _mm_and_pd(_mm_cmpgt_pd(t, u), _mm_set1_pd(1.0)));
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(f, lo), hi));
}

// Two RoundClamp2 halves as four int32 lanes.
inline __m128i Join(__m128i low, __m128i high)
{
    return _mm_unpacklo_epi64(low, high);
}

// Four int32 lanes inside 0 .. 65535 as 16-bit lanes (the low four).
inline __m128i PackUnsigned(__m128i v)
{
    const __m128i offset = _mm_set1_epi32(32768);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(v, offset), v), _mm_set1_epi16(-32768));
}

}  // namespace ovkf_develop_color
}  // namespace

const OvkZMatrix3& OvkFDevelopColorStep::LumaChromaMatrix()
{
    // A function-local static: built once, on first use, safely from any thread.
    static const OvkZMatrix3 matrix = OvkZMatrix3::FromRows(
        OvkZVector3(0.114, 0.5, -0.08131), OvkZVector3(0.587, -0.33126, -0.41869), OvkZVector3(0.299, -0.16874, 0.5));
    return matrix;
}

void OvkFDevelopColorStep::Prepare(const OvkFDevelopParamBlock& block, const OvkFGamma12to12* postGamma,
                                   bool lumaChroma, bool fillLuma)
{
    int32_t n = block.matrixCount;
    m_count = n < 0 ? 0 : n > OvkFDevelopParamBlock::kMaxMatrices ? OvkFDevelopParamBlock::kMaxMatrices : n;
    for (int32_t i = 0; i < m_count; ++i) {
        m_matrix[i] = block.GetMatrix(i);
        m_selector[i] = block.GetSelector(i);
    }
    m_postGamma = postGamma;
    m_lumaChroma = lumaChroma;
    m_fillLuma = fillLuma;
    m_fixed = m_count == 1 && postGamma == nullptr;
    if (!m_fixed)
        return;
    const OvkZMatrix3 k = lumaChroma ? m_matrix[0].Then(LumaChromaMatrix()) : m_matrix[0];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_k[i][j] = OvkFDevelopMath::RoundInt32(k.row[i][j] * 8192.0);
}

void OvkFDevelopColorStep::Apply(uint16_t* pixels, int32_t count) const
{
    if (m_fixed)
        ApplyFixed(pixels, count);
    else
        ApplyFloat(pixels, count);
}

void OvkFDevelopColorStep::ApplyFixed(uint16_t* pixels, int32_t count) const
{
    using namespace ovkf_develop_color;
    for (int32_t x = 0; x < count; ++x) {
        uint16_t* p = pixels + 4 * x;
        const int64_t b = p[0], g = p[1], r = p[2];
        // Sums in 64 bits: large coefficients over samples above the working
        // range would leave 32 bits.
        int64_t o[3];
        for (int j = 0; j < 3; ++j)
            o[j] = (b * m_k[0][j] + g * m_k[1][j] + r * m_k[2][j]) / 8192;
        if (m_lumaChroma) {
            p[0] = p[3] = uint16_t(Clamp(o[0], 0, 65535));
            p[1] = Signed16(Clamp(o[1], -32768, 32767));
            p[2] = Signed16(Clamp(o[2], -32768, 32767));
        } else {
            for (int j = 0; j < 3; ++j)
                p[j] = uint16_t(Clamp(o[j], 0, 65535));
            if (m_fillLuma)
                p[3] = uint16_t((int32_t(p[0]) + 6 * int32_t(p[1]) + 3 * int32_t(p[2])) / 10);
        }
    }
}

int32_t OvkFDevelopColorStep::ToLumaChroma4(uint16_t* pixels, int32_t count) const
{
    using namespace ovkf_develop_color;
    const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(65535.0);
    const __m128d low = _mm_set1_pd(-32768.0), high = _mm_set1_pd(32767.0);
    const __m128i none = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(pixels + 4 * x);
        __m128i s01, s23;
        Deinterleave4(_mm_loadu_si128(at), _mm_loadu_si128(at + 1), &s01, &s23);
        const __m128i b = _mm_unpacklo_epi16(s01, none), g = _mm_unpackhi_epi16(s01, none);
        const __m128i r = _mm_unpacklo_epi16(s23, none);
        __m128i y[2], cb[2], cr[2];
        for (int h = 0; h < 2; ++h) {
            const __m128d vb = Half(b, h), vg = Half(g, h), vr = Half(r, h);
            auto times = [](double k, __m128d v) { return _mm_mul_pd(_mm_set1_pd(k), v); };
            y[h] = RoundClamp2(_mm_add_pd(_mm_add_pd(times(0.114, vb), times(0.587, vg)), times(0.299, vr)), zero, top);
            cb[h] = RoundClamp2(_mm_sub_pd(_mm_sub_pd(times(0.5, vb), times(0.33126, vg)), times(0.16874, vr)), low,
                                high);
            cr[h] = RoundClamp2(_mm_sub_pd(_mm_sub_pd(times(0.5, vr), times(0.41869, vg)), times(0.08131, vb)), low,
                                high);
        }
        const __m128i luma = PackUnsigned(Join(y[0], y[1]));
        const __m128i blue = _mm_packs_epi32(Join(cb[0], cb[1]), none);
        const __m128i red = _mm_packs_epi32(Join(cr[0], cr[1]), none);
        __m128i a, c;
        Interleave4(luma, blue, red, luma, &a, &c);
        _mm_storeu_si128(at, a);
        _mm_storeu_si128(at + 1, c);
    }
    return x;
}

void OvkFDevelopColorStep::ApplyFloat(uint16_t* pixels, int32_t count) const
{
    using namespace ovkf_develop_color;
    int32_t first = 0;
    if (m_vector && m_count == 0 && m_postGamma == nullptr && m_lumaChroma)
        first = ToLumaChroma4(pixels, count);
    for (int32_t x = first; x < count; ++x) {
        uint16_t* p = pixels + 4 * x;
        OvkZVector3 v(p[0], p[1], p[2]);
        if (m_count >= 2) {
            bool chosen = false;
            for (int32_t i = 0; i < m_count && !chosen; ++i) {
                const OvkZVector3 u = m_selector[i].MultiplyVector(v);
                if (u[1] >= -0.001 && u[2] >= -0.001) {
                    v = m_matrix[i].MultiplyVector(v);
                    chosen = true;
                }
            }
            if (!chosen)
                v = OvkZVector3(0, 0, 0);  // no sector takes the pixel
        } else if (m_count == 1) {
            v = m_matrix[0].MultiplyVector(v);
        }
        if (m_postGamma != nullptr) {
            for (int c = 0; c < 3; ++c) {
                const double t = v[c];
                if (!(t < 4088.0))
                    v[c] = !(t == t) ? m_postGamma->Lookup(c, 0) : 4087;  // NaN reads the first entry
                else if (t < 0.0)
                    v[c] = m_postGamma->Lookup(c, 0);
                else
                    v[c] = m_postGamma->Lookup(c, int(t));
            }
        }
        const double b = v[0], g = v[1], r = v[2];
        if (m_lumaChroma) {
            const int32_t y = RoundClamp(0.114 * b + 0.587 * g + 0.299 * r, 0, 65535);
            p[0] = p[3] = uint16_t(y);
            p[1] = Signed16(RoundClamp(0.5 * b - 0.33126 * g - 0.16874 * r, -32768, 32767));
            p[2] = Signed16(RoundClamp(0.5 * r - 0.41869 * g - 0.08131 * b, -32768, 32767));
        } else {
            p[0] = TruncU16(b);
            p[1] = TruncU16(g);
            p[2] = TruncU16(r);
            if (m_fillLuma)
                p[3] = uint16_t(RoundClamp(0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2], 0, 65535));
        }
    }
}

void OvkFDevelopColorStep::ToBlueGreenRed(uint16_t* pixels, int32_t count, bool vector)
{
    using namespace ovkf_develop_color;
    int32_t x = 0;
    if (vector) {
        // The same double operations as below, four pixels at a time.
        const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(65535.0);
        const __m128d kRcr = _mm_set1_pd(1.402), kGcb = _mm_set1_pd(0.34414), kGcr = _mm_set1_pd(0.71414);
        const __m128d kBcb = _mm_set1_pd(1.772);
        const __m128i none = _mm_setzero_si128();
        for (; x + 4 <= count; x += 4) {
            __m128i* at = reinterpret_cast<__m128i*>(pixels + 4 * x);
            __m128i s01, s23;
            Deinterleave4(_mm_loadu_si128(at), _mm_loadu_si128(at + 1), &s01, &s23);
            const __m128i cb = _mm_srai_epi32(_mm_unpackhi_epi16(s01, s01), 16);
            const __m128i cr = _mm_srai_epi32(_mm_unpacklo_epi16(s23, s23), 16);
            const __m128i luma = _mm_unpackhi_epi16(s23, none);
            __m128i r[2], g[2], b[2];
            for (int h = 0; h < 2; ++h) {
                const __m128d vcb = Half(cb, h), vcr = Half(cr, h), y = Half(luma, h);
                r[h] = RoundClamp2(_mm_add_pd(y, _mm_mul_pd(kRcr, vcr)), zero, top);
                g[h] = RoundClamp2(_mm_sub_pd(_mm_sub_pd(y, _mm_mul_pd(kGcb, vcb)), _mm_mul_pd(kGcr, vcr)), zero, top);
                b[h] = RoundClamp2(_mm_add_pd(y, _mm_mul_pd(kBcb, vcb)), zero, top);
            }
            __m128i a, c;
            Interleave4(PackUnsigned(Join(b[0], b[1])), PackUnsigned(Join(g[0], g[1])), PackUnsigned(Join(r[0], r[1])),
                        s01, &a, &c);
            _mm_storeu_si128(at, a);
            _mm_storeu_si128(at + 1, c);
        }
    }
    for (; x < count; ++x) {
        uint16_t* p = pixels + 4 * x;
        const uint16_t first = p[0];
        const double cb = int16_t(p[1]), cr = int16_t(p[2]), y = p[3];
        p[2] = uint16_t(RoundClamp(y + 1.402 * cr, 0, 65535));
        p[1] = uint16_t(RoundClamp(y - 0.34414 * cb - 0.71414 * cr, 0, 65535));
        p[0] = uint16_t(RoundClamp(y + 1.772 * cb, 0, 65535));
        p[3] = first;
    }
}
