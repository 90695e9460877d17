// Colour noise cut over a 7 x 7 window. Samples close in colour to the
// centre (the sum of three differences below T1) weigh by their closeness;
// the others weigh negatively, capped at a quarter of the near weight and
// divided by farDivisor. A pixel differing from nearly all of its window is
// replaced by a weighted mean of its inner 3 x 3 instead.
#include "OvkFDevelopFinishStages.h"

#include <emmintrin.h>
#include <stdlib.h>
#include <string.h>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

namespace {

constexpr int32_t kWhite = 4087;
constexpr int32_t kThreeWhites = 3 * kWhite;  // the largest sum of three differences
constexpr int32_t kIsolatedCount = OvkFNoiseCut::kWindow * OvkFNoiseCut::kWindow - 6;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// a / b truncated toward zero, for b > 0. Between whole numbers below 2^53
// the double quotient is never rounded across a whole number, so its
// truncation is the integer quotient; larger values divide as int64.
inline int64_t Quotient(int64_t a, int64_t b)
{
    const int64_t limit = int64_t(1) << 53;
    if (a > -limit && a < limit && b < limit)
        return static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
    return a / b;
}

}  // namespace

OvkZResult OvkFNoiseCut::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 0, static_cast<int32_t>(sizeof(OvkFNoiseCutParams)));
}

OvkZResult OvkFNoiseCut::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFNoiseCutParams*>(block) = OvkFNoiseCutParams();
    return kOvkOk;
}

bool OvkFNoiseCut::IsActive(const OvkFNoiseCutParams& params)
{
    return params.strength > 0 || params.isolatedStrength > 0;
}

OvkZResult OvkFNoiseCut::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 || bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFNoiseCut::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                               void* block)
{
    const OvkZResult r = Accept(description, out, false);
    if (r != kOvkOk)
        return r;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        m_params = OvkFNoiseCutParams();
    m_t1 = Clamp(static_cast<int32_t>(int64_t(m_params.colourLevel) * kThreeWhites / 255), 1, kThreeWhites);
    m_params.farDivisor = Clamp(m_params.farDivisor, 1, 255);
    m_t3 = Clamp(static_cast<int32_t>(int64_t(m_params.isolatedLevel) * kWhite / 255), 1, kWhite);
    // The vector form's planes: without room for them the portable form runs.
    m_planeStride = description->width + 2 * (kWindow / 2) + 1;
    if (int64_t(m_planeStride) * 3 * kWindow > INT32_MAX || m_planes.SetSize(m_planeStride * 3 * kWindow, 1) == nullptr)
        m_planes.Free();
    // Eight pixels at a time read up to column x + 7 + 6 of a plane.
    m_shortStride = (description->width + 2 * (kWindow / 2) + 7) & ~7;
    m_shortRow = -1;
    if (int64_t(m_shortStride) * 3 * kWindow > INT32_MAX || m_short.SetSize(m_shortStride * 3 * kWindow, 1) == nullptr)
        m_short.Free();
    return SetLineWindow(description, pull, kWindow);
}

void OvkFNoiseCut::Accumulate(const uint16_t* const* lines, int32_t x, Sums* sums) const
{
    const int32_t w = m_input.width;
    const int32_t step = m_input.bitsPerPixel / 16;
    const int32_t half = kWindow / 2;
    const bool isolatedRule = m_params.isolatedStrength > 0;
    const uint16_t* c = lines[half] + step * x;
    memset(sums, 0, sizeof *sums);
    sums->emin = kThreeWhites;
    for (int32_t i = 0; i < kWindow; ++i)
        for (int32_t dx = -half; dx <= half; ++dx) {
            const uint16_t* p = lines[i] + step * Clamp(x + dx, 0, w - 1);
            const int32_t dr = abs(p[0] - c[0]), dg = abs(p[1] - c[1]), db = abs(p[2] - c[2]);
            const int32_t weight = (m_t1 - dr - dg - db) / 4;
            if (weight > 0) {
                for (int ch = 0; ch < 3; ++ch)
                    sums->nearSum[ch] += int64_t(weight) * p[ch];
                sums->wn += weight;
            } else if (weight < 0) {
                for (int ch = 0; ch < 3; ++ch)
                    sums->farSum[ch] += int64_t(-weight) * p[ch];
                sums->wf += -weight;
            }
            const int32_t d = dr > dg ? (dr > db ? dr : db) : (dg > db ? dg : db);
            if (isolatedRule && d > m_t3) {
                ++sums->j;
                const int32_t e = (m_t3 - d + kWhite) / 16;
                if (e > 0 && i >= half - 1 && i <= half + 1 && dx >= -1 && dx <= 1) {
                    for (int ch = 0; ch < 3; ++ch) {
                        sums->inner[ch] += p[ch];
                        sums->weighted[ch] += int64_t(e) * p[ch];
                    }
                    ++sums->n;
                    sums->we += e;
                    if (e < sums->emin)
                        sums->emin = e;
                }
            }
        }
}

// Both pixels of a pair at once, one per lane, in doubles: every product
// and sum is an integer below 2^53, and the two truncating divisions (by 4
// and by 16) are exact quotients truncated by the conversion, so the sums
// equal the portable form's.
void OvkFNoiseCut::Accumulate2(int32_t x, Sums* sums) const
{
    const int32_t half = kWindow / 2;
    const int32_t stride = m_planeStride;
    const double* planes = m_planes.GetData();
    const bool isolatedRule = m_params.isolatedStrength > 0;
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d t1 = _mm_set1_pd(m_t1), t3 = _mm_set1_pd(m_t3);
    const __m128d quarter = _mm_set1_pd(0.25), sixteenth = _mm_set1_pd(0.0625);
    const __m128d white = _mm_set1_pd(kWhite), largest = _mm_set1_pd(kThreeWhites);
    const double* centre = planes + size_t(3 * half) * stride + x + half;
    const __m128d c0 = _mm_loadu_pd(centre), c1 = _mm_loadu_pd(centre + stride), c2 = _mm_loadu_pd(centre + 2 * stride);
    __m128d near0 = zero, near1 = zero, near2 = zero, far0 = zero, far1 = zero, far2 = zero, wn = zero, wf = zero;
    __m128d j = zero, in0 = zero, in1 = zero, in2 = zero, we0 = zero, we1 = zero, we2 = zero, n = zero, we = zero;
    __m128d emin = largest;
    for (int32_t i = 0; i < kWindow; ++i) {
        const double* line = planes + size_t(3 * i) * stride + x;
        const bool innerRow = i >= half - 1 && i <= half + 1;
        for (int32_t k = 0; k < kWindow; ++k) {
            const __m128d p0 = _mm_loadu_pd(line + k), p1 = _mm_loadu_pd(line + stride + k),
                          p2 = _mm_loadu_pd(line + 2 * stride + k);
            const __m128d d0 = _mm_andnot_pd(sign, _mm_sub_pd(p0, c0));
            const __m128d d1 = _mm_andnot_pd(sign, _mm_sub_pd(p1, c1));
            const __m128d d2 = _mm_andnot_pd(sign, _mm_sub_pd(p2, c2));
            const __m128d sum = _mm_add_pd(_mm_add_pd(d0, d1), d2);
            const __m128d weight = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(t1, sum), quarter)));
            const __m128d wp = _mm_max_pd(weight, zero), wm = _mm_max_pd(_mm_sub_pd(zero, weight), zero);
            near0 = _mm_add_pd(near0, _mm_mul_pd(wp, p0));
            near1 = _mm_add_pd(near1, _mm_mul_pd(wp, p1));
            near2 = _mm_add_pd(near2, _mm_mul_pd(wp, p2));
            far0 = _mm_add_pd(far0, _mm_mul_pd(wm, p0));
            far1 = _mm_add_pd(far1, _mm_mul_pd(wm, p1));
            far2 = _mm_add_pd(far2, _mm_mul_pd(wm, p2));
            wn = _mm_add_pd(wn, wp);
            wf = _mm_add_pd(wf, wm);
            if (!isolatedRule)
                continue;
            const __m128d d = _mm_max_pd(_mm_max_pd(d0, d1), d2);
            const __m128d differs = _mm_cmpgt_pd(d, t3);
            j = _mm_add_pd(j, _mm_and_pd(differs, one));
            if (!innerRow || k < half - 1 || k > half + 1)
                continue;
            const __m128d e = _mm_cvtepi32_pd(
                _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(_mm_sub_pd(t3, d), white), sixteenth)));
            const __m128d take = _mm_and_pd(differs, _mm_cmpgt_pd(e, zero));
            const __m128d et = _mm_and_pd(take, e);
            in0 = _mm_add_pd(in0, _mm_and_pd(take, p0));
            in1 = _mm_add_pd(in1, _mm_and_pd(take, p1));
            in2 = _mm_add_pd(in2, _mm_and_pd(take, p2));
            we0 = _mm_add_pd(we0, _mm_mul_pd(et, p0));
            we1 = _mm_add_pd(we1, _mm_mul_pd(et, p1));
            we2 = _mm_add_pd(we2, _mm_mul_pd(et, p2));
            n = _mm_add_pd(n, _mm_and_pd(take, one));
            we = _mm_add_pd(we, et);
            emin = _mm_min_pd(emin, _mm_or_pd(et, _mm_andnot_pd(take, largest)));
        }
    }
    alignas(16) double lanes[20][2];
    const __m128d all[20] = {near0, near1, near2, far0, far1, far2, in0, in1,  in2,  we0,
                             we1,   we2,   wn,    wf,   we,   j,    n,   emin, zero, zero};
    for (int v = 0; v < 20; ++v)
        _mm_store_pd(lanes[v], all[v]);
    for (int lane = 0; lane < 2; ++lane) {
        Sums& s = sums[lane];
        for (int ch = 0; ch < 3; ++ch) {
            s.nearSum[ch] = int64_t(lanes[ch][lane]);
            s.farSum[ch] = int64_t(lanes[3 + ch][lane]);
            s.inner[ch] = int64_t(lanes[6 + ch][lane]);
            s.weighted[ch] = int64_t(lanes[9 + ch][lane]);
        }
        s.wn = int64_t(lanes[12][lane]);
        s.wf = int64_t(lanes[13][lane]);
        s.we = int64_t(lanes[14][lane]);
        s.j = int32_t(lanes[15][lane]);
        s.n = int32_t(lanes[16][lane]);
        s.emin = int32_t(lanes[17][lane]);
    }
}

namespace {

inline __m128i AbsDifference16(__m128i a, __m128i b)
{
    return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a));
}

// v / 2^shift truncated toward zero, as C divides (v in int16 lanes).
template <int shift> inline __m128i TruncatingShift16(__m128i v)
{
    const __m128i bias = _mm_and_si128(_mm_srai_epi16(v, 15), _mm_set1_epi16((1 << shift) - 1));
    return _mm_srai_epi16(_mm_add_epi16(v, bias), shift);
}

}  // namespace

bool OvkFNoiseCut::UpdateShortLines(const uint16_t* const* window, const int16_t** lines)
{
    const int32_t w = m_input.width;
    const int32_t step = m_input.bitsPerPixel / 16;
    const int32_t half = kWindow / 2;
    const size_t stride = size_t(m_shortStride);
    // The window moved down by one row since the last conversion: its lines
    // 0 .. 5 are the former lines 1 .. 6, and the buffer of the former line
    // 0 came back with the new row.
    bool moved = m_shortRow >= 0 && m_shortRow == m_rowIndex - 1;
    for (int i = 0; moved && i + 1 < kWindow; ++i)
        moved = window[i] == m_slotSource[m_slotOf[i + 1]];
    int first = 0;
    if (moved) {
        const int32_t recycled = m_slotOf[0];
        for (int i = 0; i + 1 < kWindow; ++i)
            m_slotOf[i] = m_slotOf[i + 1];
        m_slotOf[kWindow - 1] = recycled;
        first = kWindow - 1;
    } else {
        for (int i = 0; i < kWindow; ++i)
            m_slotOf[i] = i;
    }
    for (int i = first; i < kWindow; ++i) {
        const int32_t slot = m_slotOf[i];
        const uint16_t* in = window[i];
        int16_t* plane = m_short.GetData() + size_t(3 * slot) * stride;
        int32_t largest = 0;
        for (int ch = 0; ch < 3; ++ch, plane += stride) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t v = in[step * x + ch];
                largest = v > largest ? v : largest;
                plane[x + half] = static_cast<int16_t>(v);
            }
            for (int32_t k = 0; k < half; ++k) {
                plane[k] = plane[half];
                plane[w + half + k] = plane[w + half - 1];
            }
        }
        m_slotSource[slot] = in;
        m_slotMax[slot] = largest;
    }
    m_shortRow = m_rowIndex;
    bool fits = true;
    for (int i = 0; i < kWindow; ++i) {
        lines[i] = m_short.GetData() + size_t(3 * m_slotOf[i]) * stride;
        fits = fits && m_slotMax[m_slotOf[i]] <= kShortLimit;
    }
    return fits;
}

// Eight pixels at once in 16-bit lanes. With samples up to kShortLimit
// (10810) every difference (below 2^15), sum of three differences (at most
// 32430) and weight fits in int16, and the products are summed in 32 bits
// (two neighbours a pixel per multiply-add, each product below 2^31): the
// near sums stay below 49 x 3065 x 10810 < 2^31 and the far sums below
// 49 x 8107 x 10810 < 2^32, which read back as unsigned, so the sums equal
// the portable form's.
void OvkFNoiseCut::Accumulate8(const int16_t* const* lines, int32_t x, Sums8* sums) const
{
    const int32_t half = kWindow / 2;
    const size_t stride = size_t(m_shortStride);
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
    const __m128i t1 = _mm_set1_epi16(static_cast<int16_t>(m_t1)), t3 = _mm_set1_epi16(static_cast<int16_t>(m_t3));
    const bool isolatedRule = m_params.isolatedStrength > 0;  // J is read only then
    const int16_t* centre = lines[half] + x + half;
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + stride));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + 2 * stride));
    // near, far (three channels each), wn, wf; low and high four pixels.
    __m128i acc[8][2];
    for (auto& a : acc)
        a[0] = a[1] = zero;
    __m128i j = zero;
    struct Neighbour {
        __m128i p[3], wp, wm;
    };
    auto weigh = [&](int32_t n, Neighbour* out) {
        const int16_t* at = lines[n / kWindow] + x + n % kWindow;
        for (int ch = 0; ch < 3; ++ch)
            out->p[ch] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + ch * stride));
        const __m128i d0 = AbsDifference16(out->p[0], c0);
        const __m128i d1 = AbsDifference16(out->p[1], c1);
        const __m128i d2 = AbsDifference16(out->p[2], c2);
        // w = (T1 - S) / 4 truncated: its positive part is (T1 - S) >> 2
        // where S < T1, its negative part's size (S - T1) >> 2 where S > T1;
        // saturating subtractions give 0 elsewhere (S and T1 below 2^15).
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(d0, d1), d2);
        out->wp = _mm_srli_epi16(_mm_subs_epu16(t1, sum), 2);
        out->wm = _mm_srli_epi16(_mm_subs_epu16(sum, t1), 2);
        if (isolatedRule)
            j = _mm_sub_epi16(j, _mm_cmpgt_epi16(_mm_max_epi16(_mm_max_epi16(d0, d1), d2), t3));
    };
    const int32_t count = kWindow * kWindow;
    for (int32_t n = 0; n < count; n += 2) {
        Neighbour a, b;
        weigh(n, &a);
        if (n + 1 < count) {
            weigh(n + 1, &b);
        } else {
            b.p[0] = b.p[1] = b.p[2] = b.wp = b.wm = zero;
        }
        const __m128i wp[2] = {_mm_unpacklo_epi16(a.wp, b.wp), _mm_unpackhi_epi16(a.wp, b.wp)};
        // Smooth areas have no far neighbours: their sums are skipped then.
        const bool anyFar = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(a.wm, b.wm), zero)) != 0xFFFF;
        const __m128i wm[2] = {_mm_unpacklo_epi16(a.wm, b.wm), _mm_unpackhi_epi16(a.wm, b.wm)};
        for (int ch = 0; ch < 3; ++ch) {
            const __m128i p[2] = {_mm_unpacklo_epi16(a.p[ch], b.p[ch]), _mm_unpackhi_epi16(a.p[ch], b.p[ch])};
            for (int h = 0; h < 2; ++h) {
                acc[ch][h] = _mm_add_epi32(acc[ch][h], _mm_madd_epi16(wp[h], p[h]));
                if (anyFar)
                    acc[3 + ch][h] = _mm_add_epi32(acc[3 + ch][h], _mm_madd_epi16(wm[h], p[h]));
            }
        }
        for (int h = 0; h < 2; ++h) {
            acc[6][h] = _mm_add_epi32(acc[6][h], _mm_madd_epi16(wp[h], ones));
            if (anyFar)
                acc[7][h] = _mm_add_epi32(acc[7][h], _mm_madd_epi16(wm[h], ones));
        }
    }
    void* const wide[8] = {sums->nearSum[0], sums->nearSum[1], sums->nearSum[2], sums->farSum[0],
                           sums->farSum[1],  sums->farSum[2],  sums->wn,         sums->wf};
    for (int v = 0; v < 8; ++v) {
        _mm_store_si128(static_cast<__m128i*>(wide[v]), acc[v][0]);
        _mm_store_si128(static_cast<__m128i*>(wide[v]) + 1, acc[v][1]);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(sums->j), j);
    if (m_params.isolatedStrength <= 0) {
        _mm_store_si128(reinterpret_cast<__m128i*>(sums->we), zero);
        return;
    }
    {
        // The inner 3 x 3: the inner sums (up to 9 x 10810) and e x sample
        // (e below 256) are summed in 32 bits.
        const __m128i white = _mm_set1_epi16(kWhite), largest = _mm_set1_epi16(kThreeWhites);
        __m128i in[3][2] = {{zero, zero}, {zero, zero}, {zero, zero}};
        __m128i we[3][2] = {{zero, zero}, {zero, zero}, {zero, zero}};
        __m128i n = zero, eSum = zero, emin = largest;
        for (int32_t i = half - 1; i <= half + 1; ++i)
            for (int32_t k = half - 1; k <= half + 1; ++k) {
                const int16_t* at = lines[i] + x + k;
                __m128i p[3];
                for (int ch = 0; ch < 3; ++ch)
                    p[ch] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + ch * stride));
                const __m128i d = _mm_max_epi16(_mm_max_epi16(AbsDifference16(p[0], c0), AbsDifference16(p[1], c1)),
                                                AbsDifference16(p[2], c2));
                const __m128i e = TruncatingShift16<4>(_mm_add_epi16(_mm_sub_epi16(t3, d), white));
                const __m128i take = _mm_and_si128(_mm_cmpgt_epi16(d, t3), _mm_cmpgt_epi16(e, zero));
                const __m128i et = _mm_and_si128(take, e);
                for (int ch = 0; ch < 3; ++ch) {
                    const __m128i taken = _mm_and_si128(take, p[ch]);
                    in[ch][0] = _mm_add_epi32(in[ch][0], _mm_unpacklo_epi16(taken, zero));
                    in[ch][1] = _mm_add_epi32(in[ch][1], _mm_unpackhi_epi16(taken, zero));
                    const __m128i lo = _mm_mullo_epi16(et, p[ch]), hi = _mm_mulhi_epi16(et, p[ch]);
                    we[ch][0] = _mm_add_epi32(we[ch][0], _mm_unpacklo_epi16(lo, hi));
                    we[ch][1] = _mm_add_epi32(we[ch][1], _mm_unpackhi_epi16(lo, hi));
                }
                n = _mm_sub_epi16(n, take);
                eSum = _mm_add_epi16(eSum, et);
                emin = _mm_min_epi16(emin, _mm_or_si128(et, _mm_andnot_si128(take, largest)));
            }
        for (int ch = 0; ch < 3; ++ch) {
            _mm_store_si128(reinterpret_cast<__m128i*>(sums->inner[ch]), in[ch][0]);
            _mm_store_si128(reinterpret_cast<__m128i*>(sums->inner[ch] + 4), in[ch][1]);
            _mm_store_si128(reinterpret_cast<__m128i*>(sums->weighted[ch]), we[ch][0]);
            _mm_store_si128(reinterpret_cast<__m128i*>(sums->weighted[ch] + 4), we[ch][1]);
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(sums->n), n);
        _mm_store_si128(reinterpret_cast<__m128i*>(sums->we), eSum);
        _mm_store_si128(reinterpret_cast<__m128i*>(sums->emin), emin);
    }
}

// The main rule's divisions for two pixels a vector, in doubles: each
// dividend is a whole number below 2^53 (the far sums times a quarter of
// the near weight below 2^32 x 2^16), so the truncated quotient equals the
// integer one (see Quotient). The blend and the isolated-pixel rule, where
// it applies, follow pixel by pixel.
void OvkFNoiseCut::Finish8(const Sums8& sums, const uint16_t* centre, uint16_t* out) const
{
    const int32_t step = m_input.bitsPerPixel / 16;
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0), quarter = _mm_set1_pd(0.25);
    const __m128d wrap = _mm_set1_pd(4294967296.0);
    const __m128d divisor = _mm_set1_pd(m_params.farDivisor);
    alignas(16) int32_t value[3][8];
    alignas(16) int32_t denominator[8];
    auto truncate = [](__m128d v) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(v)); };
    for (int g = 0; g < 8; g += 2) {
        auto load = [g](const int32_t* a) {
            return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + g)));
        };
        const __m128d wn = load(sums.wn), wf = load(sums.wf);
        const __m128d limit = truncate(_mm_mul_pd(wn, quarter));
        const __m128d cap = _mm_cmpgt_pd(wf, limit);
        const __m128d capped = _mm_or_pd(_mm_and_pd(cap, limit), _mm_andnot_pd(cap, wf));
        const __m128d wfDivisor = _mm_max_pd(wf, one);  // only read where wf > limit >= 0
        const __m128d d = _mm_sub_pd(wn, truncate(_mm_div_pd(capped, divisor)));
        const __m128d dDivisor = _mm_max_pd(d, one);  // lanes with d <= 0 keep their centre
        _mm_storel_epi64(reinterpret_cast<__m128i*>(denominator + g), _mm_cvttpd_epi32(d));
        for (int ch = 0; ch < 3; ++ch) {
            // The far sums are unsigned: lanes that read as negative gain 2^32.
            const __m128d farWord = load(reinterpret_cast<const int32_t*>(sums.farSum[ch]));
            const __m128d farSums = _mm_add_pd(farWord, _mm_and_pd(_mm_cmplt_pd(farWord, zero), wrap));
            const __m128d farCapped = truncate(_mm_div_pd(_mm_mul_pd(farSums, limit), wfDivisor));
            const __m128d f = _mm_or_pd(_mm_and_pd(cap, farCapped), _mm_andnot_pd(cap, farSums));
            const __m128d v = _mm_div_pd(_mm_sub_pd(load(sums.nearSum[ch]), truncate(_mm_div_pd(f, divisor))),
                                         dDivisor);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(value[ch] + g), _mm_cvttpd_epi32(v));
        }
    }
    const int32_t strength = m_params.strength & 0xFF;
    for (int k = 0; k < 8; ++k) {
        const uint16_t* c = centre + step * k;
        uint16_t* o = out + step * k;
        if (sums.we[k] > 0 && sums.j[k] >= kIsolatedCount) {
            Sums isolated = {};
            for (int ch = 0; ch < 3; ++ch) {
                isolated.inner[ch] = sums.inner[ch][k];
                isolated.weighted[ch] = sums.weighted[ch][k];
            }
            isolated.we = sums.we[k];
            isolated.j = sums.j[k];
            isolated.n = sums.n[k];
            isolated.emin = sums.emin[k];
            Finish(isolated, c, o);
            continue;
        }
        if (denominator[k] <= 0)
            continue;
        for (int ch = 0; ch < 3; ++ch)
            o[ch] = OvkFDevelopMath::BlendToward(c[ch], OvkFDevelopMath::ClampU16(value[ch][k]), strength);
    }
}

void OvkFNoiseCut::Finish(const Sums& sums, const uint16_t* c, uint16_t* o) const
{
    if (sums.we > 0 && sums.j >= kIsolatedCount) {
        const int32_t s = Clamp(
            static_cast<int32_t>((sums.j - kIsolatedCount) * int64_t(m_params.isolatedStrength) / 3), 0, 255);
        const int64_t g = sums.we - int64_t(sums.emin) * sums.n;
        for (int ch = 0; ch < 3; ++ch) {
            const int64_t v = g < 1 ? Quotient(sums.inner[ch], sums.n)
                                    : Quotient(sums.weighted[ch] - int64_t(sums.emin) * sums.inner[ch], g);
            o[ch] = OvkFDevelopMath::BlendToward(c[ch], OvkFDevelopMath::ClampU16(v), s);
        }
        return;
    }
    int64_t farSums[3] = {sums.farSum[0], sums.farSum[1], sums.farSum[2]};
    int64_t wf = sums.wf;
    const int64_t wn = sums.wn;
    if (wf > wn / 4) {
        for (int ch = 0; ch < 3; ++ch)
            farSums[ch] = Quotient(farSums[ch] * (wn / 4), wf);
        wf = wn / 4;
    }
    const int64_t divisor = m_params.farDivisor;
    const int64_t denominator = wn - wf / divisor;
    if (denominator <= 0)
        return;
    const int32_t strength = m_params.strength & 0xFF;
    for (int ch = 0; ch < 3; ++ch) {
        const int64_t v = Quotient(sums.nearSum[ch] - Quotient(farSums[ch], divisor), denominator);
        o[ch] = OvkFDevelopMath::BlendToward(c[ch], OvkFDevelopMath::ClampU16(v), strength);
    }
}

OvkZResult OvkFNoiseCut::ProcessRow(void* context, void* row)
{
    void* window[kWindow];
    const OvkZResult r = NextLine(context, window);
    if (r != kOvkOk)
        return r;
    ++m_rowIndex;
    if (row == nullptr)
        return kOvkOk;
    const int32_t w = m_input.width;
    const int32_t step = m_input.bitsPerPixel / 16;
    const int32_t half = kWindow / 2;
    const uint16_t* lines[kWindow];
    for (int i = 0; i < kWindow; ++i)
        lines[i] = static_cast<const uint16_t*>(window[i]);
    uint16_t* out = static_cast<uint16_t*>(row);
    memcpy(out, lines[half], size_t(w) * size_t(step) * 2);
    Sums sums[2];
    int32_t x = 0;
    bool shortDone = false;
    if (m_vector && m_short.GetData() != nullptr) {
        Sums8 sums8;
        const int16_t* shortLines[kWindow];
        if (UpdateShortLines(lines, shortLines)) {
            for (; x + 7 < w; x += 8) {
                Accumulate8(shortLines, x, &sums8);
                Finish8(sums8, lines[half] + step * x, out + step * x);
            }
            shortDone = true;
        }
    }
    double* planes = m_planes.GetData();
    if (m_vector && !shortDone && planes != nullptr) {
        // The lines as planes of doubles with their clamped columns.
        for (int i = 0; i < kWindow; ++i)
            for (int ch = 0; ch < 3; ++ch) {
                double* plane = planes + size_t(3 * i + ch) * m_planeStride;
                for (int32_t k = 0; k < m_planeStride; ++k)
                    plane[k] = lines[i][step * Clamp(k - half, 0, w - 1) + ch];
            }
        for (; x + 1 < w; x += 2) {
            Accumulate2(x, sums);
            Finish(sums[0], lines[half] + step * x, out + step * x);
            Finish(sums[1], lines[half] + step * (x + 1), out + step * (x + 1));
        }
    }
    for (; x < w; ++x) {
        Accumulate(lines, x, sums);
        Finish(sums[0], lines[half] + step * x, out + step * x);
    }
    return kOvkOk;
}
