// The separable 11-tap low-pass: each input row is filtered along its
// length once, as the 11-line window takes it in; each output row is the
// filter across the window's rows. The weights sum to 4109 / 4096, so flat
// areas rise by about 0.3 % per pass.
#include "OvkFDevelopFinishStages.h"

#include <string.h>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

const int32_t OvkFDevelopOLNoiseCut::kWeights[6] = {3495, 564, -492, 348, -225, 112};

namespace {

constexpr int32_t kHalf = OvkFDevelopOLNoiseCut::kTaps / 2;

}  // namespace

OvkZResult OvkFDevelopOLNoiseCut::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 0, 0);
}

OvkZResult OvkFDevelopOLNoiseCut::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopOLNoiseCut::Setup(const OvkFImageDescription* description, OvkFImageDescription* out,
                                        OvkFPullFunc pull, void* /*block*/)
{
    const OvkZResult r = Accept(description, out, false);
    if (r != kOvkOk)
        return r;
    if (int64_t(description->width) * 4 > INT32_MAX || m_work.SetSize(description->width * 4, 1) == nullptr)
        return kOvkErrNoMemory;
    m_upstream = pull;
    return SetLineWindow(description, PullStep, kTaps);
}

OvkZResult OvkFDevelopOLNoiseCut::PullStep(void* self, void* row)
{
    OvkFDevelopOLNoiseCut* s = static_cast<OvkFDevelopOLNoiseCut*>(self);
    uint16_t* in = s->m_work.GetData();
    if (in == nullptr || s->m_upstream == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = s->m_upstream(s->m_context, in);
    if (r != kOvkOk)
        return r;
    const int32_t w = s->m_input.width;
    uint16_t* out = static_cast<uint16_t*>(row);
    memcpy(out, in, size_t(w) * 8);
    if (w <= 2 * kHalf)
        return kOvkOk;
    for (int32_t x = kHalf; x < w - kHalf; ++x)
        for (int c = 0; c < 3; ++c) {
            const uint16_t* p = in + 4 * x + c;
            int64_t sum = int64_t(kWeights[0]) * p[0];
            for (int32_t k = 1; k <= kHalf; ++k)
                sum += int64_t(kWeights[k]) * (p[4 * k] + p[-4 * k]);
            out[4 * x + c] = OvkFDevelopMath::ClampU16(sum / 4096);
        }
    return kOvkOk;
}

OvkZResult OvkFDevelopOLNoiseCut::ProcessRow(void* context, void* row)
{
    m_context = context;
    void* window[kTaps];
    const OvkZResult r = NextLine(this, window);
    if (r != kOvkOk)
        return r;
    ++m_rowIndex;
    if (row == nullptr)
        return kOvkOk;
    const int32_t w = m_input.width;
    uint16_t* out = static_cast<uint16_t*>(row);
    const uint16_t* centre = static_cast<const uint16_t*>(window[kHalf]);
    memcpy(out, centre, size_t(w) * 8);
    if (w <= 2 * kHalf)
        return kOvkOk;
    const uint16_t* lines[kTaps];
    for (int i = 0; i < kTaps; ++i)
        lines[i] = static_cast<const uint16_t*>(window[i]);
    for (int32_t x = kHalf; x < w - kHalf; ++x)
        for (int c = 0; c < 3; ++c) {
            const int32_t i = 4 * x + c;
            int64_t sum = int64_t(kWeights[0]) * lines[kHalf][i];
            for (int32_t k = 1; k <= kHalf; ++k)
                sum += int64_t(kWeights[k]) * (lines[kHalf + k][i] + lines[kHalf - k][i]);
            out[i] = OvkFDevelopMath::ClampU16(sum / 4096);
        }
    return kOvkOk;
}

OvkZResult OvkFDevelopOLNoiseCut::End()
{
    m_work.Free();
    return OvkFBuffer::End();
}
