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

void OvkFNoiseCut::Finish(const Sums& sums, const uint16_t* c, uint16_t* o) const
{
    if (sums.we > 0 && sums.j >= kIsolatedCount) {
        const int32_t s = Clamp(
            static_cast<int32_t>((sums.j - kIsolatedCount) * int64_t(m_params.isolatedStrength) / 3), 0, 255);
        const int64_t g = sums.we - int64_t(sums.emin) * sums.n;
        for (int ch = 0; ch < 3; ++ch) {
            const int64_t v = g < 1 ? sums.inner[ch] / sums.n
                                    : (sums.weighted[ch] - int64_t(sums.emin) * sums.inner[ch]) / g;
            o[ch] = OvkFDevelopMath::BlendToward(c[ch], OvkFDevelopMath::ClampU16(v), s);
        }
        return;
    }
    int64_t far[3] = {sums.farSum[0], sums.farSum[1], sums.farSum[2]};
    int64_t wf = sums.wf;
    const int64_t wn = sums.wn;
    if (wf > wn / 4) {
        for (int ch = 0; ch < 3; ++ch)
            far[ch] = far[ch] * (wn / 4) / wf;
        wf = wn / 4;
    }
    const int64_t divisor = m_params.farDivisor;
    const int64_t denominator = wn - wf / divisor;
    if (denominator <= 0)
        return;
    const int32_t strength = m_params.strength & 0xFF;
    for (int ch = 0; ch < 3; ++ch) {
        const int64_t v = (sums.nearSum[ch] - far[ch] / divisor) / denominator;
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
    double* planes = m_planes.GetData();
    if (m_vector && planes != nullptr) {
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
