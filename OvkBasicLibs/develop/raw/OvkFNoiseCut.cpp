// Colour noise cut over a 7 x 7 window. Samples close in colour to the
// centre (the sum of three differences below T1) weigh by their closeness;
// the others weigh negatively, capped at a quarter of the near weight and
// divided by farDivisor. A pixel differing from nearly all of its window is
// replaced by a weighted mean of its inner 3 x 3 instead.
#include "OvkFDevelopFinishStages.h"

#include <stdlib.h>
#include <string.h>

#include "OvkFDevelopMath.h"
#include "OvkZToneTables.h"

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
    OvkZToneTables::Init();
    if (info != nullptr) {
        info[0] = 0;
        info[1] = static_cast<int32_t>(sizeof(OvkFNoiseCutParams));
    }
    return kOvkOk;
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
    return SetLineWindow(description, pull, kWindow);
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
    const bool isolatedRule = m_params.isolatedStrength > 0;
    const int32_t strength = m_params.strength & 0xFF;
    const int64_t divisor = m_params.farDivisor;
    for (int32_t x = 0; x < w; ++x) {
        const uint16_t* c = lines[half] + step * x;
        int64_t near[3] = {0, 0, 0}, far[3] = {0, 0, 0}, inner[3] = {0, 0, 0}, weighted[3] = {0, 0, 0};
        int64_t wn = 0, wf = 0, we = 0;
        int32_t j = 0, n = 0, emin = kThreeWhites;
        for (int32_t i = 0; i < kWindow; ++i)
            for (int32_t dx = -half; dx <= half; ++dx) {
                const int32_t column = Clamp(x + dx, 0, w - 1);
                const uint16_t* p = lines[i] + step * column;
                const int32_t dr = abs(p[0] - c[0]), dg = abs(p[1] - c[1]), db = abs(p[2] - c[2]);
                const int32_t weight = (m_t1 - dr - dg - db) / 4;
                if (weight > 0) {
                    for (int ch = 0; ch < 3; ++ch)
                        near[ch] += int64_t(weight) * p[ch];
                    wn += weight;
                } else if (weight < 0) {
                    for (int ch = 0; ch < 3; ++ch)
                        far[ch] += int64_t(-weight) * p[ch];
                    wf += -weight;
                }
                const int32_t d = dr > dg ? (dr > db ? dr : db) : (dg > db ? dg : db);
                if (isolatedRule && d > m_t3) {
                    ++j;
                    const int32_t e = (m_t3 - d + kWhite) / 16;
                    if (e > 0 && i >= half - 1 && i <= half + 1 && dx >= -1 && dx <= 1) {
                        for (int ch = 0; ch < 3; ++ch) {
                            inner[ch] += p[ch];
                            weighted[ch] += int64_t(e) * p[ch];
                        }
                        ++n;
                        we += e;
                        if (e < emin)
                            emin = e;
                    }
                }
            }
        uint16_t* o = out + step * x;
        if (we > 0 && j >= kIsolatedCount) {
            const int32_t s = Clamp(static_cast<int32_t>((j - kIsolatedCount) * int64_t(m_params.isolatedStrength) / 3),
                                    0, 255);
            const int64_t g = we - int64_t(emin) * n;
            for (int ch = 0; ch < 3; ++ch) {
                const int64_t v = g < 1 ? inner[ch] / n : (weighted[ch] - int64_t(emin) * inner[ch]) / g;
                o[ch] = OvkFDevelopMath::BlendToward(c[ch], OvkFDevelopMath::ClampU16(v), s);
            }
            continue;
        }
        if (wf > wn / 4) {
            for (int ch = 0; ch < 3; ++ch)
                far[ch] = far[ch] * (wn / 4) / wf;
            wf = wn / 4;
        }
        const int64_t denominator = wn - wf / divisor;
        if (denominator <= 0)
            continue;
        for (int ch = 0; ch < 3; ++ch) {
            const int64_t v = (near[ch] - far[ch] / divisor) / denominator;
            o[ch] = OvkFDevelopMath::BlendToward(c[ch], OvkFDevelopMath::ClampU16(v), strength);
        }
    }
    return kOvkOk;
}
