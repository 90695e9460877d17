// Edge-adaptive sharpening and its pre-pass. The pre-pass runs one row
// ahead: the sharpening's 3-line window pulls pre-pass pixels (samples and
// details), which the pre-pass makes from a 5-line window of the input with
// one running 5 x 5 sum per channel.
#include "OvkFDevelopFinishStages.h"

#include <string.h>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

namespace {

// Fourth-channel mode: 64-bit rows whose channelMode names the fourth sample alone.
bool FourthOnly(const OvkFImageDescription& d)
{
    return d.bitsPerPixel == 64 && d.channelMode == 5;
}

}  // namespace

// ---- pre-pass ----

OvkZResult OvkFSmartSharpPreprocess::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 0, static_cast<int32_t>(sizeof(OvkFSmartSharpParams)));
}

OvkZResult OvkFSmartSharpPreprocess::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 || bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFSmartSharpPreprocess::GetMargins(OvkZRect* out, const OvkFImageDescription*, const void*)
{
    if (out != nullptr)
        out->Set(-2, -2, 3, 3);
    return kOvkOk;
}

OvkZResult OvkFSmartSharpPreprocess::Setup(const OvkFImageDescription* description, OvkFImageDescription* out,
                                           OvkFPullFunc pull, void* /*block*/)
{
    const OvkZResult r = Accept(description, out, false);
    if (r != kOvkOk)
        return r;
    if (m_columns.SetSize(description->width, 1) == nullptr)
        return kOvkErrNoMemory;
    return SetLineWindow(description, pull, 5);
}

OvkZResult OvkFSmartSharpPreprocess::ProcessRow(void* context, void* row)
{
    void* window[5];
    const OvkZResult r = NextLine(context, window);
    if (r != kOvkOk)
        return r;
    ++m_rowIndex;
    if (row == nullptr)
        return kOvkOk;
    const int32_t w = m_input.width;
    const int32_t step = m_input.bitsPerPixel / 16;
    const bool fourthOnly = FourthOnly(m_input);
    Pixel* out = static_cast<Pixel*>(row);
    const uint16_t* centre = static_cast<const uint16_t*>(window[2]);
    for (int32_t x = 0; x < w; ++x) {
        const uint16_t* p = centre + step * x;
        out[x].sample[0] = p[0];
        out[x].sample[1] = p[1];
        out[x].sample[2] = p[2];
        out[x].sample[3] = step == 4 ? p[3] : 4087;
    }
    int32_t* columns = m_columns.GetData();
    const int first = fourthOnly ? 3 : 0, last = fourthOnly ? 3 : 2;
    for (int c = first; c <= last; ++c) {
        for (int32_t x = 0; x < w; ++x) {
            int32_t sum = 0;
            for (int i = 0; i < 5; ++i)
                sum += static_cast<const uint16_t*>(window[i])[step * x + c];
            columns[x] = sum;
        }
        // 25 samples sum below 2^21: int32 holds the sums.
        const int32_t right = w - 1;
        int32_t sum = 3 * columns[0] + columns[1 < right ? 1 : right] + columns[2 < right ? 2 : right];
        const bool constant = c == 3 && step == 3;
        for (int32_t x = 0; x < w; ++x) {
            if (x > 0) {
                sum += columns[x + 2 < right ? x + 2 : right];
                sum -= columns[x - 3 > 0 ? x - 3 : 0];
            }
            const int32_t v = constant ? 4087 : centre[step * x + c];
            out[x].detail[c] = static_cast<int16_t>(v - (sum - v) / 24);
        }
    }
    return kOvkOk;
}

// ---- sharpening ----

OvkZResult OvkFSmartSharp::GetParamInfo(int32_t* info)
{
    (void)OvkFDevelopStageSupport::ParamInfo(info, 0, static_cast<int32_t>(sizeof(OvkFSmartSharpParams)));
    return m_pre.GetParamInfo(nullptr);
}

OvkZResult OvkFSmartSharp::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFSmartSharpParams*>(block) = OvkFSmartSharpParams();
    return kOvkOk;
}

OvkZResult OvkFSmartSharp::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 || bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFSmartSharp::GetMargins(OvkZRect* out, const OvkFImageDescription*, const void*)
{
    if (out != nullptr)
        out->Set(-1, -1, 2, 2);
    return kOvkOk;
}

OvkZResult OvkFSmartSharp::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                 void* block)
{
    OvkZResult r = Accept(description, out, false);
    if (r != kOvkOk)
        return r;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        m_params = OvkFSmartSharpParams();
    m_fourthOnly = FourthOnly(*description);
    if ((r = m_pre.Setup(description, nullptr, pull, nullptr)) != kOvkOk)
        return r;
    OvkFImageDescription prepass = *description;
    prepass.bitsPerPixel = 128;
    return SetLineWindow(&prepass, PullStep, 3);
}

OvkZResult OvkFSmartSharp::PullStep(void* self, void* row)
{
    OvkFSmartSharp* s = static_cast<OvkFSmartSharp*>(self);
    return s->m_pre.ProcessRow(s->m_context, row);
}

// Amount's rule, inlined into the row loop (it runs three times a pixel).
__attribute__((always_inline)) inline int32_t OvkFSmartSharp::AmountOf(const OvkFSmartSharpParams& p, int32_t d,
                                                                       const int32_t* neighbours)
{
    const int32_t low = p.sharpLowLevel, high = p.sharpHighLevel, margin = p.sharpLimitMargin;
    int32_t limited = d, v;
    if (d < -low || d > low) {
        if (d < 0) {
            // The second-smallest neighbour: a detail below it stands out.
            int32_t m1 = INT32_MAX, m2 = INT32_MAX;
            for (int i = 0; i < 8; ++i) {
                const int32_t n = neighbours[i];
                if (n < m1) {
                    m2 = m1;
                    m1 = n;
                } else if (n < m2) {
                    m2 = n;
                }
            }
            if (d < m2) {
                if (m2 - d < margin)
                    limited = m2;
                else {
                    limited = m2 + (m2 - d - margin);
                    if (limited > -d)
                        limited = -d;
                }
            }
            v = -limited;
        } else {
            int32_t m1 = INT32_MIN, m2 = INT32_MIN;
            for (int i = 0; i < 8; ++i) {
                const int32_t n = neighbours[i];
                if (n > m1) {
                    m2 = m1;
                    m1 = n;
                } else if (n > m2) {
                    m2 = n;
                }
            }
            if (d > m2) {
                if (d - m2 < margin)
                    limited = m2;
                else {
                    limited = m2 - (d - m2 - margin);
                    if (limited < -d)
                        limited = -d;
                }
            }
            v = limited;
        }
    } else {
        v = d < 0 ? -d : d;
    }
    if (v <= 0)
        return limited;
    const bool dark = limited < 0 && p.sharpDarkGain >= 0;
    const int32_t gain = dark ? p.sharpDarkGain : p.sharpGain;
    const int32_t base = static_cast<int32_t>(int64_t(high - low) * gain / 256);
    const int32_t sign = limited < 0 ? -1 : 1;
    if (v > high) {
        const int64_t t = base + int64_t(v - high) * p.sharpLargeGain / 256;
        return t < 1 ? 0 : static_cast<int32_t>(sign * t);
    }
    if (v > low)
        return static_cast<int32_t>(sign * (int64_t(v - low) * gain / 256));
    const int64_t t = sign * (int64_t(v - low) * p.sharpSmallGain / 256);
    return static_cast<int32_t>(t < -v ? -v : t > v ? v : t);
}

int32_t OvkFSmartSharp::Amount(const OvkFSmartSharpParams& p, int32_t d, const int32_t* neighbours)
{
    return AmountOf(p, d, neighbours);
}

OvkZResult OvkFSmartSharp::ProcessRow(void* context, void* row)
{
    m_context = context;
    void* window[3];
    const OvkZResult r = NextLine(this, window);
    if (r != kOvkOk)
        return r;
    ++m_rowIndex;
    if (row == nullptr)
        return kOvkOk;
    const int32_t w = m_input.width;
    const int32_t step = m_input.bitsPerPixel / 16;
    typedef OvkFSmartSharpPreprocess::Pixel Pixel;
    const Pixel* rows[3] = {static_cast<const Pixel*>(window[0]), static_cast<const Pixel*>(window[1]),
                            static_cast<const Pixel*>(window[2])};
    const int32_t mix = m_params.sharpChannelMix < 0     ? 0
                        : m_params.sharpChannelMix > 256 ? 256
                                                         : m_params.sharpChannelMix;
    const int first = m_fourthOnly ? 3 : 0, last = m_fourthOnly ? 3 : 2;
    uint16_t* out = static_cast<uint16_t*>(row);
    for (int32_t x = 0; x < w; ++x) {
        const int32_t left = x > 0 ? x - 1 : 0, right = x + 1 < w ? x + 1 : w - 1;
        const Pixel& centre = rows[1][x];
        int32_t amount[4] = {0, 0, 0, 0};
        for (int c = first; c <= last; ++c) {
            const int32_t d = centre.detail[c];
            int32_t neighbours[8] = {};
            if (d < -m_params.sharpLowLevel || d > m_params.sharpLowLevel) {
                const int32_t columns[3] = {left, x, right};
                int k = 0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        if (i != 1 || j != 1)
                            neighbours[k++] = rows[i][columns[j]].detail[c];
            }
            amount[c] = AmountOf(m_params, d, neighbours);
        }
        if (mix > 0 && !m_fourthOnly) {
            const int64_t total = int64_t(amount[0]) + amount[1] + amount[2];
            for (int c = 0; c < 3; ++c)
                amount[c] = static_cast<int32_t>((int64_t(amount[c]) * (768 - 3 * mix) + mix * total) / 768);
        }
        uint16_t* o = out + step * x;
        for (int c = 0; c < step; ++c)
            o[c] = c >= first && c <= last ? OvkFDevelopMath::ClampU16(int64_t(centre.sample[c]) + amount[c])
                                           : centre.sample[c];
    }
    return kOvkOk;
}

OvkZResult OvkFSmartSharp::End()
{
    (void)m_pre.End();
    return OvkFBuffer::End();
}

OvkZResult OvkFSmartSharp::Abort()
{
    (void)m_pre.Abort();
    (void)m_pre.End();
    return OvkFBuffer::End();
}
