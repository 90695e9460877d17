// Radial shading: per channel a point curve of gain against the squared
// distance from the centre (in full-picture pixels), and its measurement
// from a picture in rings around the centre.
#include "OvkFDevelopRawStages.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"
#include "OvkFDevelopVector.h"

namespace {
namespace ovkf_develop_st {

// Pixels begin .. count - 1 of p, each sample times its channel's gain
// (gains[c][x] for channel c of pixel x), truncated into 0 .. 65535 (a NaN
// product gives 0).
void ApplyGains(const double* const gains[3], uint16_t* p, int32_t begin, int32_t count)
{
    for (int32_t x = begin; x < count; ++x)
        for (int c = 0; c < 3; ++c)
            p[3 * x + c] = OvkFDevelopMath::TruncU16(gains[c][x] * p[3 * x + c]);
}

// ApplyGains eight pixels (24 samples) at a time in SSE2; answers the pixels
// done. The products are the same doubles; max against 0 (which takes 0 for
// a NaN, as the second operand) and min against 65535 leave the truncation
// in range.
int32_t ApplyGainsVector(const double* const gains[3], uint16_t* p, int32_t count)
{
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(-32768), half = _mm_set1_epi32(32768);
    const __m128d low = _mm_setzero_pd(), top = _mm_set1_pd(65535.0);
    // With one row of gains for all three channels a grey pixel (all three
    // samples alike, as the raw rows come before the level tables) has
    // three equal products: eight of them are worked out and spread.
    const bool oneRow = gains[0] == gains[1] && gains[1] == gains[2];
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        if (oneRow) {
            __m128i* at = reinterpret_cast<__m128i*>(p + 3 * x);
            const __m128i s[3] = {_mm_loadu_si128(at), _mm_loadu_si128(at + 1), _mm_loadu_si128(at + 2)};
            // Grey: each word of the 24 equals the next but at a pixel's
            // last sample (words 2, 5, 8, ..., 23); the last eight are
            // compared with the words before them, so that no read passes
            // word 23.
            const uint16_t* q = p + 3 * x;
            const __m128i other[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 9)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 15))};
            const __m128i need[3] = {_mm_setr_epi16(-1, -1, 0, -1, -1, 0, -1, -1),
                                     _mm_setr_epi16(0, -1, -1, 0, -1, -1, 0, -1),
                                     _mm_setr_epi16(-1, -1, 0, -1, -1, 0, -1, -1)};
            __m128i differ = zero;
            for (int v = 0; v < 3; ++v)
                differ = _mm_or_si128(differ, _mm_andnot_si128(_mm_cmpeq_epi16(s[v], other[v]), need[v]));
            if (_mm_movemask_epi8(differ) == 0) {
                // A sample of each pixel as doubles, taken from word 0 of a
                // 64-bit lane (2^52 + w as bits, less 2^52: w exactly) in
                // pairs: pixels 0, 1 (words 0, 4), 2, 4 (8, 12), 3, 5 (11,
                // 15) and 6, 7 (18, 22).
                const __m128i word0 = _mm_set_epi32(0, 0xFFFF, 0, 0xFFFF);
                const __m128i exponent = _mm_set_epi32(0x43300000, 0, 0x43300000, 0);
                const __m128d two52 = _mm_set1_pd(4503599627370496.0);
                auto value = [&](__m128i v) {
                    return _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(_mm_and_si128(v, word0), exponent)), two52);
                };
                const __m128d values[4] = {value(s[0]), value(s[1]), value(_mm_srli_epi64(s[1], 48)),
                                           value(_mm_srli_epi64(s[2], 32))};
                const double* g = gains[0] + x;
                const __m128d g23 = _mm_loadu_pd(g + 2), g45 = _mm_loadu_pd(g + 4);
                const __m128d pairs[4] = {_mm_loadu_pd(g), _mm_unpacklo_pd(g23, g45), _mm_unpackhi_pd(g23, g45),
                                          _mm_loadu_pd(g + 6)};
                __m128i r[4];
                for (int h = 0; h < 4; ++h)
                    r[h] = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(_mm_mul_pd(pairs[h], values[h]), low), top));
                // Pixels 0, 1 | 2, 4 | 3, 5 | 6, 7 back in order.
                const __m128i middle = _mm_unpacklo_epi32(r[1], r[2]);
                const __m128i lo = _mm_sub_epi32(_mm_unpacklo_epi64(r[0], middle), half);
                const __m128i hi = _mm_sub_epi32(_mm_unpackhi_epi64(middle, _mm_unpacklo_epi64(r[3], r[3])), half);
                __m128i spread[3];
                OvkFDevelopVector::SpreadEight(_mm_xor_si128(_mm_packs_epi32(lo, hi), bias), spread);
                for (int v = 0; v < 3; ++v)
                    _mm_storeu_si128(at + v, spread[v]);
                continue;
            }
        }
        // The gains in sample order, two at a time: pixels x + 2 k and x + 2
        // k + 1 are samples 6 k .. 6 k + 5, channels 0, 1, 2, 0, 1, 2.
        __m128d g[12];
        for (int k = 0; k < 4; ++k) {
            const __m128d g0 = _mm_loadu_pd(gains[0] + x + 2 * k), g1 = _mm_loadu_pd(gains[1] + x + 2 * k);
            const __m128d g2 = _mm_loadu_pd(gains[2] + x + 2 * k);
            g[3 * k] = _mm_unpacklo_pd(g0, g1);
            g[3 * k + 1] = _mm_shuffle_pd(g2, g0, 2);
            g[3 * k + 2] = _mm_unpackhi_pd(g1, g2);
        }
        for (int v = 0; v < 3; ++v) {
            __m128i* at = reinterpret_cast<__m128i*>(p + 3 * x + 8 * v);
            const __m128i s = _mm_loadu_si128(at);
            const __m128i words[2] = {_mm_unpacklo_epi16(s, zero), _mm_unpackhi_epi16(s, zero)};
            __m128i q[4];
            for (int h = 0; h < 4; ++h) {
                const __m128i w = h & 1 ? _mm_srli_si128(words[h / 2], 8) : words[h / 2];
                const __m128d t = _mm_mul_pd(g[4 * v + h], _mm_cvtepi32_pd(w));
                q[h] = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(t, low), top));
            }
            // 0 .. 65535 in int32 lanes, shifted into the signed range for the pack.
            const __m128i first = _mm_sub_epi32(_mm_unpacklo_epi64(q[0], q[1]), half);
            const __m128i second = _mm_sub_epi32(_mm_unpacklo_epi64(q[2], q[3]), half);
            _mm_storeu_si128(at, _mm_xor_si128(_mm_packs_epi32(first, second), bias));
        }
    }
    return x;
}

// The segment of the curve for squared distance d (OvkZCurvePoints::
// Interpolate's choice): the last point at or below d among points 0 .. n -
// 2 (point 0 below them all), walked to from segment *cursor, which is left
// on it. Neighbouring columns lie in the same or the next segment, so the
// walk is a step or none. n is 2 or more.
inline int SegmentAt(const OvkZPointW* p, int n, double d, int* cursor)
{
    int c = *cursor;
    while (c < n - 2 && d >= p[c + 1].x)
        ++c;
    while (c > 0 && p[c].x > d)
        --c;
    *cursor = c;
    return c;
}

// The gain of segment c at d (the curve's own arithmetic, inline).
inline double SegmentGain(const OvkZPointW* p, int c, double d)
{
    const double x0 = p[c].x, y0 = p[c].y, x1 = p[c + 1].x, y1 = p[c + 1].y;
    if (x1 != x0)
        return y0 + (y1 - y0) * (d - x0) / (x1 - x0);
    return y0;
}

// The curve's gains of columns begin .. end - 1 into g (column x at squared
// distance dx x dx + dy2, dx = left + x - centreX), the segments walked
// column by column from *cursor. The SSE2 form works out two columns with
// the same doubles: where neither would move the walk (the usual case: the
// segment changes a few times a row) from the segment's gain with one
// division, else column by column.
void CurveGains(const OvkZPointW* p, int n, double left, double centreX, double dy2, int32_t begin, int32_t end,
                double* g, int* cursor, bool vector)
{
    int32_t x = begin;
    if (vector) {
        const __m128d vLeft = _mm_set1_pd(left), vCentre = _mm_set1_pd(centreX), vDy2 = _mm_set1_pd(dy2);
        const __m128d two = _mm_set1_pd(2.0);
        __m128d columns = _mm_setr_pd(double(x), double(x) + 1.0);
        for (; x + 2 <= end; x += 2, columns = _mm_add_pd(columns, two)) {
            const __m128d dx = _mm_sub_pd(_mm_add_pd(vLeft, columns), vCentre);
            const __m128d d = _mm_add_pd(_mm_mul_pd(dx, dx), vDy2);
            const int c = *cursor;
            const double x0 = p[c].x, y0 = p[c].y, x1 = p[c + 1].x, y1 = p[c + 1].y;
            // SegmentAt's two loops, neither entered for either column.
            int moves = 0;
            if (c < n - 2)
                moves |= _mm_movemask_pd(_mm_cmpge_pd(d, _mm_set1_pd(x1)));
            if (c > 0)
                moves |= _mm_movemask_pd(_mm_cmpgt_pd(_mm_set1_pd(x0), d));
            if (moves == 0 && x1 != x0) {
                const __m128d step = _mm_mul_pd(_mm_set1_pd(y1 - y0), _mm_sub_pd(d, _mm_set1_pd(x0)));
                _mm_storeu_pd(g + x, _mm_add_pd(_mm_set1_pd(y0), _mm_div_pd(step, _mm_set1_pd(x1 - x0))));
                continue;
            }
            double both[2];
            _mm_storeu_pd(both, d);
            g[x] = SegmentGain(p, SegmentAt(p, n, both[0], cursor), both[0]);
            g[x + 1] = SegmentGain(p, SegmentAt(p, n, both[1], cursor), both[1]);
        }
    }
    for (; x < end; ++x) {
        const double dx = left + x - centreX, d = dx * dx + dy2;
        g[x] = SegmentGain(p, SegmentAt(p, n, d, cursor), d);
    }
}

}  // namespace ovkf_develop_st
}  // namespace

OvkZResult OvkFDevelopST::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 1, static_cast<int32_t>(sizeof(OvkFDevelopSTParams)));
}

void OvkFDevelopST::SetDefaults(OvkFDevelopSTParams* params)
{
    *params = OvkFDevelopSTParams();
}

OvkZResult OvkFDevelopST::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        SetDefaults(static_cast<OvkFDevelopSTParams*>(block));
    return kOvkOk;
}

OvkZResult OvkFDevelopST::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopST::PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context,
                                  void* block, int32_t /*reserved*/)
{
    if (description == nullptr || block == nullptr || pull == nullptr)
        return kOvkFErrGeneral;
    const int32_t w = description->width, h = description->height;
    if (w < 1 || h < 1 || int64_t(w) * 6 > INT32_MAX)
        return kOvkFErrGeneral;
    OvkFDevelopSTParams* params = static_cast<OvkFDevelopSTParams*>(block);
    OvkZTypedBuffer<uint16_t> rowBuffer;
    uint16_t* row = rowBuffer.SetSize(w * 3, 1);
    if (row == nullptr)
        return kOvkFErrGeneral;
    const double cx = w * 0.5, cy = h * 0.5;
    const double rmax = sqrt(cx * cx + cy * cy);  // above 0 for any picture of one pixel or more
    double radius[3][kRings] = {}, level[3][kRings] = {};
    int64_t count[3][kRings] = {};
    int highest = 0;
    for (int32_t y = 0; y < h; ++y) {
        const OvkZResult r = pull(context, row);
        if (r != kOvkOk)
            return r;
        const double dy = y - cy;
        for (int32_t x = 0; x < w; ++x) {
            const int channel = OvkFDevelopCfa::ChannelAt(y, x);
            const double dx = x - cx;
            const double rr = sqrt(dx * dx + dy * dy) / rmax;
            const int ring = static_cast<int>(floor(rr * (kRings - 1) + 0.5));
            if (ring < 0 || ring >= kRings)
                continue;
            if (ring > highest)
                highest = ring;
            radius[channel][ring] += rr;
            level[channel][ring] += row[3 * x + channel];
            ++count[channel][ring];
        }
    }
    params->shadingCountB = params->shadingCountG = params->shadingCountR = 0;
    memset(params->shadingPointsB, 0, sizeof params->shadingPointsB);
    memset(params->shadingPointsG, 0, sizeof params->shadingPointsG);
    memset(params->shadingPointsR, 0, sizeof params->shadingPointsR);
    for (int c = 0; c < 3; ++c) {
        // The reference level is the innermost ring with samples of the
        // channel (ring 0 but in the smallest pictures); rings without a
        // sample of the channel have no level and are left out.
        double reference = -1.0;
        int32_t n = 0;
        OvkFDevelopShadingPoint* points = params->Points(c);
        for (int ring = 0; ring <= highest; ++ring) {
            if (count[c][ring] == 0)
                continue;
            const double mean = level[c][ring] / double(count[c][ring]);
            double gain = 1.0;
            if (reference < 0.0)
                reference = mean;
            else if (mean > 0.0)
                gain = reference / mean;
            points[n].radius = radius[c][ring] / double(count[c][ring]);
            points[n].gain = gain;
            ++n;
        }
        params->Count(c) = n;
    }
    return kOvkOk;
}

OvkZResult OvkFDevelopST::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                void* block)
{
    const OvkZResult check = OvkFDevelopStageSupport::CheckInput(this, description, true);
    if (check != kOvkOk)
        return check;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        SetDefaults(&m_params);
    // The point tables hold 64 points each: a larger count would read past them.
    for (int c = 0; c < 3; ++c)
        if (m_params.Count(c) > OvkFDevelopSTParams::kMaxPoints)
            return kOvkFErrGeneral;
    m_pull = pull;
    m_description = *description;
    if (out != nullptr)
        *out = *description;
    // The centre and the half diagonal are those of the whole picture; a
    // description without one stands for the whole picture itself.
    const double hw = (description->imageWidth > 0 ? description->imageWidth : description->width) * 0.5;
    const double hh = (description->imageHeight > 0 ? description->imageHeight : description->height) * 0.5;
    if (m_params.shadingCentreX <= -100000.0) {
        m_centreX = hw;
        m_centreY = hh;
    } else {
        m_centreX = m_params.shadingCentreX;
        m_centreY = m_params.shadingCentreY;
    }
    const double full = sqrt(hw * hw + hh * hh);
    OvkZResult r = kOvkOk;
    for (int c = 0; c < 3; ++c) {
        const int32_t n = m_params.Count(c);
        m_corrected[c] = n > 1;
        if (!m_corrected[c])
            continue;
        OvkZPointW points[OvkFDevelopSTParams::kMaxPoints];
        const OvkFDevelopShadingPoint* source = m_params.Points(c);
        for (int32_t i = 0; i < n; ++i) {
            const double d = source[i].radius * full;
            points[i] = OvkZPointW(d * d, source[i].gain);
        }
        r = m_curves[c].SetPoints(points, n, true);
        if (r != kOvkOk) {
            m_corrected[c] = false;
            return r;
        }
    }
    // A channel whose curve has the very points of an earlier one takes its
    // gains.
    for (int c = 0; c < 3; ++c) {
        m_sameAs[c] = c;
        for (int e = 0; e < c && m_corrected[c]; ++e)
            if (m_corrected[e] && m_sameAs[e] == e && m_curves[e].GetCount() == m_curves[c].GetCount() &&
                memcmp(m_curves[e].GetPoints(), m_curves[c].GetPoints(),
                       sizeof(OvkZPointW) * size_t(m_curves[c].GetCount())) == 0) {
                m_sameAs[c] = e;
                break;
            }
    }
    // Without room for the rows of gains they are worked out pixel by
    // pixel. A channel left alone reads a row of gains of 1 (p x 1 is p
    // again) in its own slot.
    if (int64_t(description->width) * 3 > INT32_MAX || m_gains.SetSize(description->width * 3, 1) == nullptr)
        m_gains.Free();
    else
        for (int32_t i = 0; i < description->width * 3; ++i)
            m_gains.GetData()[i] = 1.0;
    m_rowIndex = 0;
    return r;
}

OvkZResult OvkFDevelopST::ProcessRow(void* context, void* row)
{
    using namespace ovkf_develop_st;
    if (m_pull == nullptr || row == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = m_pull(context, row);
    if (r != kOvkOk)
        return r;
    uint16_t* p = static_cast<uint16_t*>(row);
    const double dy = double(m_description.top) + m_rowIndex - m_centreY;
    const double dy2 = dy * dy;
    const int32_t w = m_description.width;
    double* gains = m_gains.GetData();
    if (gains == nullptr) {
        for (int32_t x = 0; x < w; ++x, p += 3) {
            const double dx = double(m_description.left) + x - m_centreX;
            const double d2 = dx * dx + dy2;
            for (int c = 0; c < 3; ++c)
                if (m_corrected[c])
                    p[c] = OvkFDevelopMath::TruncU16(m_curves[c].Interpolate(d2) * p[c]);
        }
        ++m_rowIndex;
        return kOvkOk;
    }
    // The gain depends on the squared distance alone: columns x and mirror -
    // x lie at distances of opposite sign from the centre, whose squares are
    // the same double, so the second takes the first's gain. A channel with
    // an earlier channel's curve reads its gains.
    const double mirror = 2.0 * (m_centreX - double(m_description.left));
    const bool whole = mirror == floor(mirror) && mirror > -1.0e9 && mirror < 1.0e9;
    const int64_t m = whole ? static_cast<int64_t>(mirror) : -1;
    // Columns up to half are worked out, half + 1 .. m take their twin's
    // gain, the columns past m are worked out again.
    const int32_t half = m < 0 ? w - 1 : m / 2 >= w ? w - 1 : static_cast<int32_t>(m / 2);
    const int32_t copied = m < 0 ? half : m >= w ? w - 1 : static_cast<int32_t>(m);
    const double left = double(m_description.left);
    const double* rowGains[3];
    bool any = false;
    for (int c = 0; c < 3; ++c) {
        // An uncorrected channel reads its own row of ones; its slot is
        // used by no curve.
        rowGains[c] = gains + size_t(w) * size_t(m_corrected[c] ? m_sameAs[c] : c);
        if (!m_corrected[c] || m_sameAs[c] != c)
            continue;
        any = true;
        double* g = gains + size_t(w) * size_t(c);
        const OvkZPointW* points = m_curves[c].GetPoints();
        const int count = m_curves[c].GetCount();
        int cursor = 0;
        CurveGains(points, count, left, m_centreX, dy2, 0, half + 1, g, &cursor, m_vector);
        for (int32_t x = half + 1; x <= copied; ++x)
            g[x] = g[m - x];
        CurveGains(points, count, left, m_centreX, dy2, copied + 1, w, g, &cursor, m_vector);
    }
    if (any) {
        const int32_t begin = m_vector ? ApplyGainsVector(rowGains, p, w) : 0;
        ApplyGains(rowGains, p, begin, w);
    }
    ++m_rowIndex;
    return kOvkOk;
}
