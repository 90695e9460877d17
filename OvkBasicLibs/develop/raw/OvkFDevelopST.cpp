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

namespace {

// Samples begin .. count - 1 of p times their gains, truncated into 0 ..
// 65535 (a NaN product gives 0).
void ApplyGains(const double* gains, uint16_t* p, int32_t begin, int32_t count)
{
    for (int32_t i = begin; i < count; ++i)
        p[i] = OvkFDevelopMath::TruncU16(gains[i] * p[i]);
}

// ApplyGains eight samples at a time in SSE2; answers the samples done. The
// products are the same doubles; max against 0 (which takes 0 for a NaN, as
// the second operand) and min against 65535 leave the truncation in range.
int32_t ApplyGainsVector(const double* gains, uint16_t* p, int32_t count)
{
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(-32768), half = _mm_set1_epi32(32768);
    const __m128d low = _mm_setzero_pd(), top = _mm_set1_pd(65535.0);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i words[2] = {_mm_unpacklo_epi16(s, zero), _mm_unpackhi_epi16(s, zero)};
        __m128i q[4];
        for (int h = 0; h < 4; ++h) {
            const __m128i w = h & 1 ? _mm_srli_si128(words[h / 2], 8) : words[h / 2];
            const __m128d v = _mm_mul_pd(_mm_loadu_pd(gains + i + 2 * h), _mm_cvtepi32_pd(w));
            q[h] = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, low), top));
        }
        // 0 .. 65535 in int32 lanes, shifted into the signed range for the pack.
        const __m128i first = _mm_sub_epi32(_mm_unpacklo_epi64(q[0], q[1]), half);
        const __m128i second = _mm_sub_epi32(_mm_unpacklo_epi64(q[2], q[3]), half);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_xor_si128(_mm_packs_epi32(first, second), bias));
    }
    return i;
}

// The curve's gain at squared distance d (OvkZCurvePoints::Interpolate's
// arithmetic, inline): the segment from the last point at or below d among
// points 0 .. n - 2 (point 0 below them all), walked to from segment
// *cursor, which is left on it. Neighbouring columns lie in the same or the
// next segment, so the walk is a step or none. n is 2 or more.
inline double GainAt(const OvkZPointW* p, int n, double d, int* cursor)
{
    int c = *cursor;
    while (c < n - 2 && d >= p[c + 1].x)
        ++c;
    while (c > 0 && p[c].x > d)
        --c;
    *cursor = c;
    const double x0 = p[c].x, y0 = p[c].y, x1 = p[c + 1].x, y1 = p[c + 1].y;
    if (x1 != x0)
        return y0 + (y1 - y0) * (d - x0) / (x1 - x0);
    return y0;
}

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
    // Without room for a row of gains they are worked out pixel by pixel.
    // Channels left alone keep a gain of 1 (p x 1 is p again).
    if (int64_t(description->width) * 3 > INT32_MAX || m_gains.SetSize(description->width * 3, 1) == nullptr)
        m_gains.Free();
    else
        for (int32_t x = 0; x < description->width; ++x)
            for (int c = 0; c < 3; ++c)
                m_gains.GetData()[3 * x + c] = 1.0;
    m_rowIndex = 0;
    return r;
}

OvkZResult OvkFDevelopST::ProcessRow(void* context, void* row)
{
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
    // an earlier channel's curve takes its gains.
    const double mirror = 2.0 * (m_centreX - double(m_description.left));
    const bool whole = mirror == floor(mirror) && mirror > -1.0e9 && mirror < 1.0e9;
    const int64_t m = whole ? static_cast<int64_t>(mirror) : -1;
    bool any = false;
    for (int c = 0; c < 3; ++c) {
        if (!m_corrected[c] || m_sameAs[c] != c)
            continue;
        any = true;
        // The channels that take this curve's gains besides c itself.
        int sharing[2], shared = 0;
        for (int e = c + 1; e < 3; ++e)
            if (m_corrected[e] && m_sameAs[e] == c)
                sharing[shared++] = e;
        const OvkZPointW* points = m_curves[c].GetPoints();
        const int count = m_curves[c].GetCount();
        int cursor = 0;
        for (int32_t x = 0; x < w; ++x) {
            const int64_t twin = m - x;
            double g;
            if (twin >= 0 && twin < x)
                g = gains[3 * twin + c];
            else {
                const double dx = double(m_description.left) + x - m_centreX;
                g = GainAt(points, count, dx * dx + dy2, &cursor);
            }
            gains[3 * x + c] = g;
            for (int e = 0; e < shared; ++e)
                gains[3 * x + sharing[e]] = g;
        }
    }
    if (any) {
        const int32_t count = 3 * w;
        const int32_t begin = m_vector ? ApplyGainsVector(gains, p, count) : 0;
        ApplyGains(gains, p, begin, count);
    }
    ++m_rowIndex;
    return kOvkOk;
}
