/*
 * Tones pixels to one fixed hue. Setup turns the parameter block into two 256-entry tables, for
 * saturation and value, and must run before any pixels are changed. ChangePixels sends pixels
 * through TonePixel, which converts to HSV, looks both values up and converts back; 16-bit
 * channels reach it by way of ThroughEightBits.
 */
#include "OvkFPointFilter.h"

#include <string.h>

#include "OvkZPGCurve.h"

namespace {
namespace ovkf_sepia {

void FillDefaults(void* block, int32_t hue, int32_t saturationLow, int32_t saturationHigh)
{
    OvkFSepia::Block b;
    memset(&b, 0, sizeof b);
    b.hue = hue;
    b.saturationLow = saturationLow;
    b.saturationHigh = saturationHigh;
    memcpy(block, &b, sizeof b);
}

}  // namespace ovkf_sepia
}  // namespace

OvkZResult OvkFSepia::GetParamInfo(int32_t* info)
{
    return ParamInfo(info, 0, kBlockSize);
}

OvkZResult OvkFSepia::GetDefaultParameter(void* block)
{
    using namespace ovkf_sepia;
    if (block == nullptr)
        return kOvkFErrGeneral;
    FillDefaults(block, 23, 64, 255);
    return kOvkOk;
}

OvkZResult OvkFSepia2::GetDefaultParameter(void* block)
{
    using namespace ovkf_sepia;
    if (block == nullptr)
        return kOvkFErrGeneral;
    FillDefaults(block, 20, 80, 90);
    return kOvkOk;
}

OvkZResult OvkFSepia::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                            void* block)
{
    const OvkZResult r = TakeSetup(description, out, pull, false, block, &m_block, kBlockSize);
    if (r != kOvkOk)
        return r;
    const double low = m_block.saturationLow;
    // Subtracted as doubles because the int32_t difference could overflow.
    const double span = static_cast<double>(m_block.saturationHigh) - low;
    // With 64 and 255 as the limits, entry 128 is 64 + 191 x 128 / 255, cut to 159. Value drops by
    // 10 and stops at 0, so 255 becomes 245 and 7 becomes 0.
    for (int i = 0; i < 256; ++i) {
        // Held inside 0 .. 255 before the conversion: stored blocks may hold
        // any 32-bit value.
        double s = low + span * i / 255.0;
        s = s < 0.0 ? 0.0 : s > 255.0 ? 255.0 : s;
        m_saturationTable[i] = static_cast<uint8_t>(s);
        m_valueTable[i] = static_cast<uint8_t>(i > 10 ? i - 10 : 0);
    }
    return kOvkOk;
}

void OvkFSepia::TonePixel(uint8_t* blue, uint8_t* green, uint8_t* red) const
{
    unsigned char h, s, v;
    OvkRgbToHsv(*blue, *green, *red, &h, &s, &v);  // the pixel's own hue is not used
    // The cast keeps the low eight bits of the hue, so 279 acts as 23.
    OvkHsvToRgb(static_cast<uint8_t>(m_block.hue), m_saturationTable[s], m_valueTable[v], blue, green, red);
}

void OvkFSepia::ChangePixels(void* pixels, int32_t count)
{
    const int32_t bits = m_description.bitsPerPixel;
    if (bits == 24 || bits == 32) {
        // In 32-bit pixels the fourth byte is stepped over and left as it was.
        const int step = bits / 8;
        uint8_t* p = static_cast<uint8_t*>(pixels);
        for (int32_t i = 0; i < count; ++i, p += step)
            TonePixel(p, p + 1, p + 2);
        return;
    }
    ThroughEightBits(static_cast<uint16_t*>(pixels), count, bits / 16,
                     [this](uint8_t* blue, uint8_t* green, uint8_t* red) { TonePixel(blue, green, red); });
}
