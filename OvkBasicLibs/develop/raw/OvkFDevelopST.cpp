// Radial shading: per channel a point curve of gain against the squared
// distance from the centre (in full-picture pixels), and its measurement
// from a picture in rings around the centre.
#include "OvkFDevelopRawStages.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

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
    for (int32_t x = 0; x < m_description.width; ++x, p += 3) {
        const double dx = double(m_description.left) + x - m_centreX;
        const double d2 = dx * dx + dy2;
        for (int c = 0; c < 3; ++c)
            if (m_corrected[c])
                p[c] = OvkFDevelopMath::TruncU16(m_curves[c].Interpolate(d2) * p[c]);
    }
    ++m_rowIndex;
    return kOvkOk;
}
