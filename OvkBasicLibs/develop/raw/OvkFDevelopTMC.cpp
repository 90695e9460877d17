// The first raw stage: a weighted difference of each raw sample and one
// neighbour, or the green balance of mode 4 against the sums of the red and
// blue neighbours. Rows mirror at the picture's top and bottom.
#include "OvkFDevelopRawStages.h"

#include <string.h>

#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

namespace {

// The saturation limit of mode 4: 32 below the working white of 4087.
constexpr int32_t kGreenLimit = 4055;

inline uint16_t WeightedDifference(int32_t s, int32_t n, int32_t k)
{
    return OvkFDevelopMath::ClampU16((int64_t(256 + k) * s - int64_t(k) * n) / 256);
}

inline void PutGrey(uint16_t* out, int32_t x, uint16_t v)
{
    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
}

}  // namespace

OvkZResult OvkFDevelopTMC::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 1, static_cast<int32_t>(sizeof(OvkFDevelopTMCParams)));
}

OvkZResult OvkFDevelopTMC::PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void*, int32_t)
{
    return kOvkFErrNotSupported;
}

void OvkFDevelopTMC::SetDefaults(OvkFDevelopTMCParams* params)
{
    *params = OvkFDevelopTMCParams();
}

OvkZResult OvkFDevelopTMC::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        SetDefaults(static_cast<OvkFDevelopTMCParams*>(block));
    return kOvkOk;
}

OvkZResult OvkFDevelopTMC::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopTMC::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                 void* block)
{
    const OvkZResult check = OvkFDevelopStageSupport::CheckInput(this, description, true);
    if (check != kOvkOk)
        return check;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        SetDefaults(&m_params);
    if (out != nullptr)
        *out = *description;
    OvkFImageDescription window = *description;
    window.bitsPerPixel = 48;
    m_width = description->width;
    m_height = description->height;
    m_rowIndex = 0;
    if (m_height < 1)
        return kOvkFErrGeneral;
    return SetLineWindow(&window, pull, 3);
}

OvkZResult OvkFDevelopTMC::ProcessRow(void* context, void* row)
{
    void* window[3];
    const OvkZResult r = NextLine(context, window);
    if (r != kOvkOk)
        return r;
    const int32_t y = m_rowIndex++;
    const uint16_t* a = static_cast<const uint16_t*>(y == 0 ? window[2] : window[0]);
    const uint16_t* c = static_cast<const uint16_t*>(window[1]);
    const uint16_t* b = static_cast<const uint16_t*>(y == m_height - 1 ? window[0] : window[2]);
    if (y == 0 && y == m_height - 1)
        a = b = c;  // one row: the window's copies of itself
    const int32_t mode = m_params.tmcMode;
    if (mode < 0 || mode > 4)
        return kOvkFErrGeneral;
    if (row == nullptr)
        return kOvkOk;
    uint16_t* out = static_cast<uint16_t*>(row);
    const int32_t w = m_width;
    const int32_t k = m_params.tmcCoefficient;
    switch (mode) {
    case 0:
    case 1: {
        const uint16_t* n = mode == 0 ? a : b;
        for (int32_t x = 0; x < w; ++x)
            PutGrey(out, x, WeightedDifference(c[3 * x], n[3 * x], k));
        break;
    }
    case 2:
        if (w > 0)
            memcpy(out, c, 6);
        for (int32_t x = 1; x < w; ++x)
            PutGrey(out, x, WeightedDifference(c[3 * x], c[3 * (x - 1)], k));
        break;
    case 3:
        for (int32_t x = 0; x + 1 < w; ++x)
            PutGrey(out, x, WeightedDifference(c[3 * x], c[3 * (x + 1)], k));
        if (w > 0)
            memcpy(out + 3 * (w - 1), c + 3 * (w - 1), 6);
        break;
    default: {
        if (w < 1)
            break;
        PutGrey(out, 0, c[0]);
        PutGrey(out, w - 1, c[3 * (w - 1)]);
        const int64_t red = m_params.tmcRedCoefficient, blue = m_params.tmcBlueCoefficient;
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int code = OvkFDevelopCfa::Code(y, x);
            const int32_t s = c[3 * x];
            if (code == 0 || code == 3) {
                PutGrey(out, x, uint16_t(s));
                continue;
            }
            const int32_t h = c[3 * (x - 1)] + c[3 * (x + 1)];
            const int32_t v = a[3 * x] + b[3 * x];
            const int32_t upLeft = a[3 * (x - 1)];
            if (s > kGreenLimit || upLeft > kGreenLimit || h > 2 * kGreenLimit || v > 2 * kGreenLimit) {
                PutGrey(out, x, uint16_t((upLeft + s) / 2));
                continue;
            }
            // Code 1 sits between red neighbours along its row, code 2
            // between blue ones.
            const int64_t shift = code == 1 ? (h * red - v * blue) / 16384 : (h * blue - v * red) / 16384;
            PutGrey(out, x, OvkFDevelopMath::ClampU16(s + shift));
        }
        break;
    }
    }
    return kOvkOk;
}
