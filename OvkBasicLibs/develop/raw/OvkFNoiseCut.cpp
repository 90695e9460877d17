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
#include "OvkFDevelopVector.h"

namespace {
namespace ovkf_noise_cut {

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

}  // namespace ovkf_noise_cut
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
    using namespace ovkf_noise_cut;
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
    // The isolated-pixel rule needs J >= 43, so at most six places whose
    // largest difference is at most t3, a fortiori at most six whose sum of
    // differences S is (the centre's own among them). Each of those weighs
    // at most T1 / 4 and each of the other 43 (S > t3) at most (T1 - t3 -
    // 1) / 4 (or nothing): a near weight sum above both together has seven
    // such places, and the rule cannot apply.
    m_manyClose = 6 * (m_t1 >> 2) + (kWindow * kWindow - 6) * (m_t1 - m_t3 - 1 > 0 ? (m_t1 - m_t3 - 1) >> 2 : 0);
    // The vector form's planes: without room for them the portable form runs.
    m_planeStride = description->width + 2 * (kWindow / 2) + 1;
    if (int64_t(m_planeStride) * 3 * kWindow > INT32_MAX || m_planes.SetSize(m_planeStride * 3 * kWindow, 1) == nullptr)
        m_planes.Free();
    // Eight pixels at a time read up to column x + 7 + 6 of a plane.
    m_shortStride = (description->width + 2 * (kWindow / 2) + 7) & ~7;
    m_shortRow = -1;
    for (PairKey& key : m_pairKey)
        key = PairKey();
    m_pairRows = 0;
    // Eight words beyond the last plane: the pair line of the line alone
    // reads one word past its plane. The pair lines hold four planes (the three
    // channels and their sum) of twice the stride each.
    const int64_t shortWords = int64_t(m_shortStride) * 3 * kWindow + 8;
    const int64_t pairWords = int64_t(m_shortStride) * 2 * 4 * kPairSlots;
    if (shortWords > INT32_MAX || pairWords > INT32_MAX ||
        m_short.SetSize(static_cast<int32_t>(shortWords), 1) == nullptr ||
        m_pairs.SetSize(static_cast<int32_t>(pairWords), 1) == nullptr) {
        m_short.Free();
        m_pairs.Free();
    }
    return SetLineWindow(description, pull, kWindow);
}

void OvkFNoiseCut::Accumulate(const uint16_t* const* lines, int32_t x, Sums* sums) const
{
    using namespace ovkf_noise_cut;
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
    using namespace ovkf_noise_cut;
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
namespace ovkf_noise_cut {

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

}  // namespace ovkf_noise_cut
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
    const int first = OvkFDevelopStageSupport::RollRowSlots(m_slotOf, m_slotSource, window, kWindow,
                                                            m_shortRow >= 0 && m_shortRow == m_rowIndex - 1);
    for (int i = first; i < kWindow; ++i) {
        const int32_t slot = m_slotOf[i];
        const uint16_t* in = window[i];
        int16_t* plane = m_short.GetData() + size_t(3 * slot) * stride;
        int32_t largest = 0;
        int32_t start = 0;
        if (step == 4) {
            // Eight pixels of four words at a time into the three planes;
            // any sample above the limit leaves a lane of `over` not 0.
            const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(kShortLimit));
            __m128i over = _mm_setzero_si128();
            for (; start + 8 <= w; start += 8) {
                const __m128i* at = reinterpret_cast<const __m128i*>(in + 4 * start);
                const __m128i v0 = _mm_loadu_si128(at), v1 = _mm_loadu_si128(at + 1);
                const __m128i v2 = _mm_loadu_si128(at + 2), v3 = _mm_loadu_si128(at + 3);
                // Pixels 0, 2 / 1, 3 / 4, 6 / 5, 7 by channel, then 0 .. 3 and
                // 4 .. 7 by channel.
                const __m128i a = _mm_unpacklo_epi16(v0, v1), b = _mm_unpackhi_epi16(v0, v1);
                const __m128i c = _mm_unpacklo_epi16(v2, v3), d = _mm_unpackhi_epi16(v2, v3);
                const __m128i e = _mm_unpacklo_epi16(a, b), f = _mm_unpackhi_epi16(a, b);
                const __m128i g = _mm_unpacklo_epi16(c, d), h = _mm_unpackhi_epi16(c, d);
                const __m128i channels[3] = {_mm_unpacklo_epi64(e, g), _mm_unpackhi_epi64(e, g),
                                             _mm_unpacklo_epi64(f, h)};
                for (int ch = 0; ch < 3; ++ch) {
                    over = _mm_or_si128(over, _mm_subs_epu16(channels[ch], limit));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(plane + size_t(ch) * stride + start + half),
                                     channels[ch]);
                }
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0xFFFF)
                largest = kShortLimit + 1;
        }
        for (int ch = 0; ch < 3; ++ch, plane += stride) {
            for (int32_t x = start; x < w; ++x) {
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
        m_slotConversion[slot] = ++m_conversions;
    }
    m_shortRow = m_rowIndex;
    bool fits = true;
    for (int i = 0; i < kWindow; ++i) {
        lines[i] = m_short.GetData() + size_t(3 * m_slotOf[i]) * stride;
        fits = fits && m_slotMax[m_slotOf[i]] <= kShortLimit;
    }
    return fits;
}

namespace {
namespace ovkf_noise_cut {

// The main rule's sums of four pixels in 32-bit lanes.
struct PairSums4 {
    __m128i near0, near1, near2, far0, far1, far2, wf, wn;
};

// The three channels' differences of one vector of a pair line from the
// centre samples c0 .. c2, summed: lane pair l holds two neighbours of
// pixel x + l, whose centre samples stand in both lanes of the pair. The
// samples go to p0 .. p2, the largest difference to *largest when asked.
template <bool kLargest>
__attribute__((always_inline)) inline __m128i DifferenceSum4(const int16_t* at, size_t plane, __m128i c0, __m128i c1,
                                                             __m128i c2, __m128i* p0, __m128i* p1, __m128i* p2,
                                                             __m128i* largest)
{
    *p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    *p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + plane));
    *p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2 * plane));
    const __m128i d0 = AbsDifference16(*p0, c0);
    const __m128i d1 = AbsDifference16(*p1, c1);
    const __m128i d2 = AbsDifference16(*p2, c2);
    if (kLargest)
        *largest = _mm_max_epi16(_mm_max_epi16(d0, d1), d2);
    return _mm_add_epi16(_mm_add_epi16(d0, d1), d2);
}

// The near part of one vector of a pair line: weighs its neighbours, adds
// both of a pair to the near sums with one multiply-add per channel (each
// product below 2^25) and their near weights to the 16-bit nearWeights,
// and keeps the smallest H = (T1 - S) >> 1 in *leastHalf (below -1 where a
// neighbour weighs negatively). With kFirstOnly the second neighbour of
// each pair is no neighbour and weighs nothing. baseLess is T1 - 1 + c0 +
// c1 + c2 (below 2^16).
template <bool kFirstOnly>
__attribute__((always_inline)) inline void WeighNear4(const int16_t* at, size_t plane, __m128i c0, __m128i c1,
                                                      __m128i c2, __m128i baseLess, PairSums4* s, __m128i* nearWeights,
                                                      __m128i* leastHalf)
{
    // |p - c| = 2 max(p, c) - p - c, so T1 - S = T1 + c0 + c1 + c2 + p0 +
    // p1 + p2 - 2 (max(p0, c0) + max(p1, c1) + max(p2, c2)), with p0 + p1
    // + p2 from the pair line's fourth plane: fewer operations than three
    // differences. Halved, (T1 - S) >> 1 is the unsigned average of
    // T1 - 1 + c0 + c1 + c2 and p0 + p1 + p2 (rounded up, so (T1 + c0 + c1 +
    // c2 + p0 + p1 + p2) >> 1; both below 2^16) less the sum of the larger
    // samples: one operation fewer than the whole. H (-10085 .. 6130)
    // fits the lanes, which wrap on the way, so it is exact.
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + plane));
    const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2 * plane));
    const __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 3 * plane));
    const __m128i highs = _mm_add_epi16(_mm_add_epi16(_mm_max_epi16(p0, c0), _mm_max_epi16(p1, c1)),
                                        _mm_max_epi16(p2, c2));
    __m128i half = _mm_sub_epi16(_mm_avg_epu16(baseLess, sum), highs);
    if (kFirstOnly)
        half = _mm_and_si128(half, _mm_set1_epi32(0xFFFF));  // 0: no weight, not far
    // w = (T1 - S) / 4 truncated: its positive part is H >> 1 where S < T1
    // (floor(floor(r / 2) / 2) = floor(r / 4)), else 0.
    const __m128i wp = _mm_srli_epi16(_mm_max_epi16(half, _mm_setzero_si128()), 1);
    s->near0 = _mm_add_epi32(s->near0, _mm_madd_epi16(wp, p0));
    s->near1 = _mm_add_epi32(s->near1, _mm_madd_epi16(wp, p1));
    s->near2 = _mm_add_epi32(s->near2, _mm_madd_epi16(wp, p2));
    *nearWeights = _mm_add_epi16(*nearWeights, wp);
    *leastHalf = _mm_min_epi16(*leastHalf, half);
    // The sums stay in registers, added vector by vector: left free, the
    // compiler keeps every product of the unrolled window in memory to add
    // them up later.
    __asm__("" : "+x"(s->near0), "+x"(s->near1), "+x"(s->near2), "+x"(*nearWeights), "+x"(*leastHalf));
}

// The far part of the same vector: the size of a negative weight is
// (S - T1) >> 2 where S > T1, 0 elsewhere.
template <bool kFirstOnly>
__attribute__((always_inline)) inline void WeighFar4(const int16_t* at, size_t plane, __m128i c0, __m128i c1,
                                                     __m128i c2, __m128i t1, PairSums4* s)
{
    __m128i p0, p1, p2;
    const __m128i sum = DifferenceSum4<false>(at, plane, c0, c1, c2, &p0, &p1, &p2, nullptr);
    __m128i wm = _mm_srli_epi16(_mm_subs_epu16(sum, t1), 2);
    if (kFirstOnly)
        wm = _mm_and_si128(wm, _mm_set1_epi32(0xFFFF));
    s->far0 = _mm_add_epi32(s->far0, _mm_madd_epi16(wm, p0));
    s->far1 = _mm_add_epi32(s->far1, _mm_madd_epi16(wm, p1));
    s->far2 = _mm_add_epi32(s->far2, _mm_madd_epi16(wm, p2));
    s->wf = _mm_add_epi32(s->wf, _mm_madd_epi16(wm, _mm_set1_epi16(1)));
}

// The far sums of pixels x .. x + 3 over the same vectors as SumPairs4.
// Kept out of line: inlined, the compiler would keep the near walk's
// differences for it, in memory, on every pixel.
__attribute__((noinline)) void SumFarPairs4(const int16_t* const* pairs, size_t plane, int32_t x, const __m128i* c,
                                            __m128i t1, PairSums4* s)
{
    constexpr int32_t kWindow = OvkFNoiseCut::kWindow;
    const __m128i c0 = c[0], c1 = c[1], c2 = c[2];
    for (int32_t q = 0; q < 3; ++q) {
        const int16_t* line = pairs[q] + 2 * size_t(x);
        for (int32_t k = 0; k < kWindow; ++k)
            WeighFar4<false>(line + 2 * k, plane, c0, c1, c2, t1, s);
    }
    const int16_t* last = pairs[3] + 2 * size_t(x);
    for (int32_t k = 0; k + 1 < kWindow; k += 2)
        WeighFar4<false>(last + 2 * k, plane, c0, c1, c2, t1, s);
    WeighFar4<true>(last + 2 * (kWindow - 1), plane, c0, c1, c2, t1, s);
}

// The main rule's sums over the 7 x 7 window of pixels x .. x + 3 from the
// pair lines (see BuildPairLines): three line pairs at each column, then
// the line alone's columns 0 and 1, 2 and 3, 4 and 5, and 6 alone.
// The near sums come first; the far sums, in a second walk over the same
// vectors, only when a neighbour weighs negatively (a sum of differences
// above T1 + 3), which smooth areas never have: each walk keeps its sums
// in registers. Near weights are added in 16 bits for at most seven
// vectors (7 x 3065 in a lane) and widened.
void SumPairs4(const int16_t* const* pairs, size_t plane, int32_t x, const __m128i* c, __m128i t1, PairSums4* out)
{
    constexpr int32_t kWindow = OvkFNoiseCut::kWindow;
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
    const __m128i c0 = c[0], c1 = c[1], c2 = c[2];
    PairSums4 s;
    s.near0 = s.near1 = s.near2 = s.far0 = s.far1 = s.far2 = s.wf = s.wn = zero;
    __m128i leastHalf = zero;
    const __m128i baseLess = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(t1, ones), c0), c1), c2);
    auto pairLine = [&](int32_t q) __attribute__((always_inline))
    {
        __m128i nearWeights = zero;
        const int16_t* line = pairs[q] + 2 * size_t(x);
        // The line's address made here, for each pair line: left free, the
        // compiler works out every vector's address of the window once per
        // call and keeps them all in memory, one more load a vector.
        __asm__("" : "+r"(line));
#pragma GCC unroll 7
        for (int32_t k = 0; k < kWindow; ++k)
            WeighNear4<false>(line + 2 * k, plane, c0, c1, c2, baseLess, &s, &nearWeights, &leastHalf);
        s.wn = _mm_add_epi32(s.wn, _mm_madd_epi16(nearWeights, ones));
    };
    for (int32_t q = 0; q < 3; ++q)
        pairLine(q);
    __m128i nearWeights = zero;
    const int16_t* last = pairs[3] + 2 * size_t(x);
    __asm__("" : "+r"(last));
#pragma GCC unroll 3
    for (int32_t k = 0; k + 1 < kWindow; k += 2)
        WeighNear4<false>(last + 2 * k, plane, c0, c1, c2, baseLess, &s, &nearWeights, &leastHalf);
    WeighNear4<true>(last + 2 * (kWindow - 1), plane, c0, c1, c2, baseLess, &s, &nearWeights, &leastHalf);
    s.wn = _mm_add_epi32(s.wn, _mm_madd_epi16(nearWeights, ones));
    // A negative weight needs S - T1 >= 4, that is H <= -2.
    if (__builtin_expect(_mm_movemask_epi8(_mm_cmplt_epi16(leastHalf, _mm_set1_epi16(-1))) != 0, 0))
        SumFarPairs4(pairs, plane, x, c, t1, &s);
    *out = s;
}

// The isolated-pixel rule's count J of pixels x .. x + 3 (the window places
// whose largest difference passes t3, in 16-bit lane pairs) over the same
// vectors as SumPairs4, and the largest differences of columns 2 .. 4 of
// the pair lines innerPair (inner[0 .. 2]) and innerPair + 1 (inner[3 ..
// 5]), which hold the inner 3 x 3's lines 2 .. 4 (and line 1 or 5, which
// is not inner).
__attribute__((noinline)) __m128i CountDifferent4(const int16_t* const* pairs, size_t plane, int32_t x,
                                                  const __m128i* c, __m128i t3, int innerPair, __m128i* inner)
{
    constexpr int32_t kWindow = OvkFNoiseCut::kWindow;
    const __m128i c0 = c[0], c1 = c[1], c2 = c[2];
    __m128i j = _mm_setzero_si128();
    auto largest = [&](const int16_t* at) {
        __m128i p0, p1, p2, d;
        (void)DifferenceSum4<true>(at, plane, c0, c1, c2, &p0, &p1, &p2, &d);
        return d;
    };
    for (int32_t q = 0; q < 3; ++q) {
        const int16_t* line = pairs[q] + 2 * size_t(x);
        for (int32_t k = 0; k < kWindow; ++k) {
            const __m128i d = largest(line + 2 * k);
            j = _mm_sub_epi16(j, _mm_cmpgt_epi16(d, t3));
            if (q >= innerPair && q <= innerPair + 1 && k >= 2 && k <= 4)
                inner[(q - innerPair) * 3 + k - 2] = d;
        }
    }
    const int16_t* last = pairs[3] + 2 * size_t(x);
    for (int32_t k = 0; k < kWindow; k += 2) {
        __m128i d = largest(last + 2 * k);
        if (k == kWindow - 1)
            d = _mm_and_si128(d, _mm_set1_epi32(0xFFFF));  // 0 never passes t3 >= 1
        j = _mm_sub_epi16(j, _mm_cmpgt_epi16(d, t3));
    }
    return j;
}

// Four int32 lanes as four int16 values at to (each inside int16).
inline void StoreShort4(int16_t* to, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packs_epi32(v, v));
}

}  // namespace ovkf_noise_cut
}  // namespace

void OvkFNoiseCut::BuildPairLines(const int16_t* const* lines)
{
    const size_t stride = size_t(m_shortStride), plane = 2 * stride;
    const uint64_t row = ++m_pairRows;
    // Rows take turns: lines 0 and 1, 2 and 3, 4 and 5 with line 6 alone,
    // then 1 and 2, 3 and 4, 5 and 6 with line 0 alone. A line pair then
    // serves two rows in a row and comes back for the next two as the
    // window moves down, so only every other row builds one besides the
    // line alone.
    m_singleFirst = (m_rowIndex & 1) != 0;
    const int shift = m_singleFirst ? 1 : 0;
    const int single = m_singleFirst ? 0 : 6;
    for (int q = 0; q < 4; ++q) {
        // The line alone pairs with itself one column on (reading one word
        // past its plane: the buffer has room for it; that lane is never
        // used as a neighbour).
        PairKey wanted;
        wanted.first = m_slotOf[q < 3 ? 2 * q + shift : single];
        wanted.second = q < 3 ? m_slotOf[2 * q + 1 + shift] : -1;
        wanted.firstConversion = m_slotConversion[wanted.first];
        wanted.secondConversion = wanted.second >= 0 ? m_slotConversion[wanted.second] : 0;
        wanted.used = row;
        int held = -1, oldest = -1;
        for (int k = 0; k < kPairSlots; ++k) {
            const PairKey& key = m_pairKey[k];
            if (key.first == wanted.first && key.second == wanted.second &&
                key.firstConversion == wanted.firstConversion && key.secondConversion == wanted.secondConversion) {
                held = k;
                break;
            }
            if (key.used != row && (oldest < 0 || key.used < m_pairKey[oldest].used))
                oldest = k;
        }
        const int k = held >= 0 ? held : oldest;
        m_pairKey[k] = wanted;
        int16_t* to = m_pairs.GetData() + size_t(4 * k) * plane;
        m_pairLine[q] = to;
        if (held >= 0)
            continue;
        // The three channels, then their sum (below 3 x 10810 < 2^15).
        const int16_t* a = lines[q < 3 ? 2 * q + shift : single];
        const int16_t* b = q < 3 ? lines[2 * q + 1 + shift] : a + 1;
        for (size_t col = 0; col < stride; col += 8) {
            __m128i sumLo = _mm_setzero_si128(), sumHi = _mm_setzero_si128();
            for (size_t ch = 0; ch < 3; ++ch) {
                const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + ch * stride + col));
                const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + ch * stride + col));
                const __m128i lo = _mm_unpacklo_epi16(va, vb), hi = _mm_unpackhi_epi16(va, vb);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + ch * plane + 2 * col), lo);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + ch * plane + 2 * col + 8), hi);
                sumLo = _mm_add_epi16(sumLo, lo);
                sumHi = _mm_add_epi16(sumHi, hi);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * plane + 2 * col), sumLo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * plane + 2 * col + 8), sumHi);
        }
    }
}

// Four pixels at a time (x .. x + 3, then x + 4 .. x + 7) in 16-bit lane
// pairs. With samples up to kShortLimit (10810) every difference (below
// 2^15), sum of three differences (at most 32430) and weight fits in int16,
// and the products are summed in 32 bits (two neighbours a pixel per
// multiply-add): the near sums stay below 49 x 3065 x 10810 < 2^31 and the
// far sums below 49 x 8107 x 10810 < 2^32, which read back as unsigned, so
// the sums equal the portable form's.
void OvkFNoiseCut::Accumulate8(const int16_t* const* lines, int32_t x, Sums8* sums) const
{
    using namespace ovkf_noise_cut;
    const int32_t half = kWindow / 2;
    const size_t stride = size_t(m_shortStride), plane = 2 * stride;
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
    const __m128i t1 = _mm_set1_epi16(static_cast<int16_t>(m_t1)), t3 = _mm_set1_epi16(static_cast<int16_t>(m_t3));
    const bool isolatedRule = m_params.isolatedStrength > 0;
    const __m128i manyClose = _mm_set1_epi32(m_manyClose);
    const int16_t* pairs[4];
    for (int q = 0; q < 4; ++q)
        pairs[q] = m_pairLine[q];
    const int16_t* centre = lines[half] + x + half;
    for (int ch = 0; ch < 3; ++ch)
        _mm_store_si128(reinterpret_cast<__m128i*>(sums->centre[ch]),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + ch * stride)));
    for (int32_t h = 0; h < 8; h += 4) {
        __m128i c[3];
        for (int ch = 0; ch < 3; ++ch) {
            const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(centre + ch * stride + h));
            c[ch] = _mm_unpacklo_epi16(four, four);
        }
        PairSums4 s;
        SumPairs4(pairs, plane, x + h, c, t1, &s);
        void* const wide[8] = {sums->nearSum[0] + h, sums->nearSum[1] + h, sums->nearSum[2] + h, sums->farSum[0] + h,
                               sums->farSum[1] + h,  sums->farSum[2] + h,  sums->wn + h,         sums->wf + h};
        const __m128i values[8] = {s.near0, s.near1, s.near2, s.far0, s.far1, s.far2, s.wn, s.wf};
        for (int v = 0; v < 8; ++v)
            _mm_store_si128(static_cast<__m128i*>(wide[v]), values[v]);
        // Where every pixel's near weight sum shows seven places whose sum of
        // differences is at most t3 (as in any smooth area; see Setup), the
        // isolated-pixel rule applies to none of the four, and J and the
        // inner sums are not needed.
        if (!isolatedRule || _mm_movemask_epi8(_mm_cmpgt_epi32(s.wn, manyClose)) == 0xFFFF) {
            StoreShort4(sums->j + h, zero);
            StoreShort4(sums->we + h, zero);
            continue;
        }
        __m128i inner[6];
        // Lines 2 and 3, then 4 and 5 (line 5 outside), or with line 0 alone
        // 1 and 2 (line 1 outside), then 3 and 4.
        const int innerPair = m_singleFirst ? 0 : 1;
        StoreShort4(sums->j + h, _mm_madd_epi16(CountDifferent4(pairs, plane, x + h, c, t3, innerPair, inner), ones));
        // The inner 3 x 3: the inner sums (up to 9 x 10810) and e x sample
        // (e below 256) are summed in 32 bits, n, e and the smallest e in
        // 16-bit lane pairs.
        const __m128i white = _mm_set1_epi16(kWhite), largest = _mm_set1_epi16(kThreeWhites);
        const __m128i first = _mm_set1_epi32(0xFFFF), second = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
        __m128i in[3] = {zero, zero, zero}, we[3] = {zero, zero, zero};
        __m128i n = zero, eSum = zero, emin = largest;
        for (int v = 0; v < 6; ++v) {
            const int16_t* at = pairs[innerPair + v / 3] + 2 * size_t(x + h + half - 1 + v % 3);
            const __m128i d = inner[v];
            const __m128i e = TruncatingShift16<4>(_mm_add_epi16(_mm_sub_epi16(t3, d), white));
            __m128i take = _mm_and_si128(_mm_cmpgt_epi16(d, t3), _mm_cmpgt_epi16(e, zero));
            if (!m_singleFirst && v >= 3)
                take = _mm_and_si128(take, first);  // line 5 lies outside
            else if (m_singleFirst && v < 3)
                take = _mm_and_si128(take, second);  // line 1 lies outside
            const __m128i et = _mm_and_si128(take, e), taken = _mm_and_si128(take, ones);
            for (int ch = 0; ch < 3; ++ch) {
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + ch * plane));
                in[ch] = _mm_add_epi32(in[ch], _mm_madd_epi16(taken, p));
                we[ch] = _mm_add_epi32(we[ch], _mm_madd_epi16(et, p));
            }
            n = _mm_add_epi16(n, taken);
            eSum = _mm_add_epi16(eSum, et);
            emin = _mm_min_epi16(emin, _mm_or_si128(et, _mm_andnot_si128(take, largest)));
        }
        for (int ch = 0; ch < 3; ++ch) {
            _mm_store_si128(reinterpret_cast<__m128i*>(sums->inner[ch] + h), in[ch]);
            _mm_store_si128(reinterpret_cast<__m128i*>(sums->weighted[ch] + h), we[ch]);
        }
        StoreShort4(sums->n + h, _mm_madd_epi16(n, ones));
        StoreShort4(sums->we + h, _mm_madd_epi16(eSum, ones));
        // The smaller of each lane pair (both below 2^15).
        StoreShort4(sums->emin + h, _mm_min_epi16(_mm_and_si128(emin, first), _mm_srli_epi32(emin, 16)));
    }
}

namespace {
namespace ovkf_noise_cut {

// BlendToward for eight samples c of one channel and their new values
// (int32 lo and hi, clamped to 0 .. 65535 first). With kSmall the new
// values and the samples c lie in 0 .. kShortLimit already: the signed pack
// takes the values as they are, and the sizes stay below 2^15.
template <bool kSmall> inline __m128i Blend8(__m128i c, __m128i lo, __m128i hi, __m128i s)
{
    using namespace OvkFDevelopVector;
    return BlendToward8<kSmall>(c, kSmall ? _mm_packs_epi32(lo, hi) : ClampToU16(lo, hi), s);
}

}  // namespace ovkf_noise_cut
}  // namespace

// The main rule's divisions for two pixels a vector, in doubles: each
// dividend is a whole number below 2^53 (the far sums times a quarter of
// the near weight below 2^32 x 2^16), so the truncated quotient equals the
// integer one (see Quotient). The divisions by farDivisor D multiply by
// 1 / D instead: for a whole a >= 0 below 2^33, (a + 1/2) / D lies at least
// 1 / (2 D) from every whole number, far more than the product's rounding
// (below 2^-19), so its truncation is a / D. The capped far sums are only
// worked out where a lane is capped, the far part only where a lane has
// far weight. The blend runs on the eight pixels of a channel at once; the
// isolated-pixel rule, where it applies, follows pixel by pixel.
void OvkFNoiseCut::Finish8(const Sums8& sums, const uint16_t* centre, uint16_t* out) const
{
    using namespace ovkf_noise_cut;
    const int32_t step = m_input.bitsPerPixel / 16;
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0), quarter = _mm_set1_pd(0.25);
    const __m128d wrap = _mm_set1_pd(4294967296.0), half = _mm_set1_pd(0.5), sign = _mm_set1_pd(-0.0);
    const __m128d inverse = _mm_set1_pd(1.0 / m_params.farDivisor);
    auto truncate = [](__m128d v) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(v)); };
    auto byDivisor = [&](__m128d a) { return truncate(_mm_mul_pd(_mm_add_pd(a, half), inverse)); };
    auto loadWide = [](const void* at) { return _mm_load_si128(static_cast<const __m128i*>(at)); };
    // The lower and upper pair of four int32 lanes as doubles.
    auto lowPair = [](__m128i v) { return _mm_cvtepi32_pd(v); };
    auto highPair = [](__m128i v) { return _mm_cvtepi32_pd(_mm_srli_si128(v, 8)); };
    // Two truncated pairs as the four int32 lanes of one vector: kept in
    // registers (stored by halves and read back whole, they would wait for
    // both stores).
    auto joined = [](__m128d lowQuotients, __m128d highQuotients) {
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lowQuotients), _mm_cvttpd_epi32(highQuotients));
    };
    const __m128i strength = _mm_set1_epi16(static_cast<int16_t>(m_params.strength & 0xFF));
    // Without far weight in the eight (as in smooth areas) the denominator
    // is wn and each numerator the near sum (not below 0): the same steps
    // with the far parts left out. Each quotient is then a weighted mean of
    // samples up to kShortLimit (or 0 where wn is 0), inside their range.
    const bool noFar = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(loadWide(sums.wf), loadWide(sums.wf + 4)),
                                                         _mm_setzero_si128())) == 0xFFFF;
    __m128i denominators[2], blends[3];
    if (noFar) {
        __m128i values[3][2];
        for (int h = 0; h < 2; ++h) {
            const __m128i wn = loadWide(sums.wn + 4 * h);
            denominators[h] = wn;
            const __m128d reciprocalLow = _mm_div_pd(one, _mm_max_pd(lowPair(wn), one));
            const __m128d reciprocalHigh = _mm_div_pd(one, _mm_max_pd(highPair(wn), one));
            for (int ch = 0; ch < 3; ++ch) {
                const __m128i nearSum = loadWide(sums.nearSum[ch] + 4 * h);
                values[ch][h] = joined(_mm_mul_pd(_mm_add_pd(lowPair(nearSum), half), reciprocalLow),
                                       _mm_mul_pd(_mm_add_pd(highPair(nearSum), half), reciprocalHigh));
            }
        }
        for (int ch = 0; ch < 3; ++ch)
            blends[ch] = Blend8<true>(loadWide(sums.centre[ch]), values[ch][0], values[ch][1], strength);
    } else {
        alignas(16) int32_t value[3][8];
        alignas(16) int32_t denominator[8];
        for (int g = 0; g < 8; g += 2) {
            auto load = [g](const int32_t* a) {
                return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + g)));
            };
            const __m128d wn = load(sums.wn), wf = load(sums.wf);
            const __m128d limit = truncate(_mm_mul_pd(wn, quarter));
            const __m128d cap = _mm_cmpgt_pd(wf, limit);
            const __m128d capped = _mm_or_pd(_mm_and_pd(cap, limit), _mm_andnot_pd(cap, wf));
            const __m128d d = _mm_sub_pd(wn, byDivisor(capped));
            // One reciprocal for the three channels: the numerators are whole
            // numbers below 2^33 in size, so their quotients nudged half a step
            // away from zero and multiplied by it lie at least 1 / (2 d) inside
            // the whole numbers of the true quotient, far more than the
            // product's and the reciprocal's rounding (below 2^-19 / d).
            const __m128d reciprocal = _mm_div_pd(one, _mm_max_pd(d, one));  // lanes with d <= 0 keep their centre
            _mm_storel_epi64(reinterpret_cast<__m128i*>(denominator + g), _mm_cvttpd_epi32(d));
            const bool anyFar = _mm_movemask_pd(_mm_cmpgt_pd(wf, zero)) != 0;
            const bool anyCap = _mm_movemask_pd(cap) != 0;
            const __m128d wfDivisor = _mm_max_pd(wf, one);  // only read where wf > limit >= 0
            for (int ch = 0; ch < 3; ++ch) {
                __m128d numerator = load(sums.nearSum[ch]);
                if (anyFar) {
                    // The far sums are unsigned: lanes that read as negative gain 2^32.
                    const __m128d farWord = load(reinterpret_cast<const int32_t*>(sums.farSum[ch]));
                    __m128d f = _mm_add_pd(farWord, _mm_and_pd(_mm_cmplt_pd(farWord, zero), wrap));
                    if (anyCap) {
                        const __m128d farCapped = truncate(_mm_div_pd(_mm_mul_pd(f, limit), wfDivisor));
                        f = _mm_or_pd(_mm_and_pd(cap, farCapped), _mm_andnot_pd(cap, f));
                    }
                    numerator = _mm_sub_pd(numerator, byDivisor(f));
                }
                const __m128d nudged = _mm_add_pd(numerator, _mm_or_pd(half, _mm_and_pd(numerator, sign)));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(value[ch] + g),
                                 _mm_cvttpd_epi32(_mm_mul_pd(nudged, reciprocal)));
            }
        }
        denominators[0] = loadWide(denominator);
        denominators[1] = loadWide(denominator + 4);
        for (int ch = 0; ch < 3; ++ch)
            blends[ch] = Blend8<false>(loadWide(sums.centre[ch]), loadWide(value[ch]), loadWide(value[ch] + 4),
                                       strength);
    }
    // 64-bit rows with no pixel for the isolated-pixel rule and every
    // denominator above 0 take all eight blends, the fourth samples from the centre line.
    const __m128i zero16 = _mm_setzero_si128();
    const __m128i isolated = _mm_and_si128(_mm_cmpgt_epi16(loadWide(sums.we), zero16),
                                           _mm_cmpgt_epi16(loadWide(sums.j), _mm_set1_epi16(kIsolatedCount - 1)));
    const __m128i positive = _mm_packs_epi32(_mm_cmpgt_epi32(denominators[0], zero16),
                                             _mm_cmpgt_epi32(denominators[1], zero16));
    if (step == 4 && _mm_movemask_epi8(_mm_andnot_si128(isolated, positive)) == 0xFFFF) {
        const __m128i b0 = blends[0], b1 = blends[1], b2 = blends[2];
        const __m128i fourth = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
        const __m128i lo01 = _mm_unpacklo_epi16(b0, b1), hi01 = _mm_unpackhi_epi16(b0, b1);
        const __m128i lo2 = _mm_unpacklo_epi16(b2, zero16), hi2 = _mm_unpackhi_epi16(b2, zero16);
        const __m128i pixels[4] = {_mm_unpacklo_epi32(lo01, lo2), _mm_unpackhi_epi32(lo01, lo2),
                                   _mm_unpacklo_epi32(hi01, hi2), _mm_unpackhi_epi32(hi01, hi2)};
        for (int v = 0; v < 4; ++v) {
            __m128i* at = reinterpret_cast<__m128i*>(out + 8 * v);
            const __m128i* from = reinterpret_cast<const __m128i*>(centre + 8 * v);
            _mm_storeu_si128(at, _mm_or_si128(pixels[v], _mm_and_si128(_mm_loadu_si128(from), fourth)));
        }
        return;
    }
    alignas(16) uint16_t blended[3][8];
    alignas(16) int32_t denominator[8];
    for (int ch = 0; ch < 3; ++ch)
        _mm_store_si128(reinterpret_cast<__m128i*>(blended[ch]), blends[ch]);
    _mm_store_si128(reinterpret_cast<__m128i*>(denominator), denominators[0]);
    _mm_store_si128(reinterpret_cast<__m128i*>(denominator + 4), denominators[1]);
    memcpy(out, centre, size_t(8 * step) * 2);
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
            o[ch] = blended[ch][k];
    }
}

void OvkFNoiseCut::Finish(const Sums& sums, const uint16_t* c, uint16_t* o) const
{
    using namespace ovkf_noise_cut;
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
    using namespace ovkf_noise_cut;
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
    Sums sums[2];
    int32_t x = 0;
    bool shortDone = false;
    if (m_vector && m_short.GetData() != nullptr) {
        Sums8 sums8;
        const int16_t* shortLines[kWindow];
        if (UpdateShortLines(lines, shortLines)) {
            BuildPairLines(shortLines);
            for (; x + 7 < w; x += 8) {
                Accumulate8(shortLines, x, &sums8);
                Finish8(sums8, lines[half] + step * x, out + step * x);
            }
            shortDone = true;
        }
    }
    // Pixels that keep their samples (and the fourth samples) come from the
    // centre line: Finish8 puts out whole blocks, the rest starts as a copy.
    memcpy(out + step * x, lines[half] + step * x, size_t(w - x) * size_t(step) * 2);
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
