// The flat settings record of a picture: its defaults, the default
// brightness block and the measured colour correction; and the automatic
// correction of whole buffers.
#include "OvkNImageInfo.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "OvkFAutoCorrect.h"
#include "OvkFCMY3.h"
#include "OvkFGamma.h"
#include "OvkFPGE7.h"
#include "OvkZTccb.h"

namespace {
namespace ovkn_image_info {

// The runners of the measurements and corrections, over tables of gamma
// 1.8 and white 255 made once; each call has a runner of its own, so
// threads do not meet.
const OvkFGamma8to12& ToLinear()
{
    static const OvkFGamma8to12 table;
    return table;
}

const OvkFGamma12to8& ToEncoded()
{
    static const OvkFGamma12to8 table;
    return table;
}

}  // namespace ovkn_image_info
}  // namespace

void OvkNResetImageInfo(OvkNImageInfo* info)
{
    if (info == nullptr)
        return;
    const double rawRotation = info->rawRotation;
    memset(info, 0, sizeof *info);
    info->colour[4] = 256;
    info->colourCenter = 2043;
    info->effect = -1;
    info->skin[2] = 25;
    info->userIndex[0] = info->userIndex[1] = -1;
    info->rawRotation = rawRotation;
    info->noiseCut[0] = 128;
    info->noiseCut[1] = 30;
    info->noiseCut[2] = 128;
    info->noiseCut[3] = 0;
    info->userData = nullptr;
    info->userRange[0] = info->userRange[1] = -1;
}

int OvkNSetDefaultBrightness(OvkZTccb* buffer, OvkNImageInfo* info)
{
    if (buffer == nullptr || info == nullptr)
        return 0;
    OvkFPGE7Block block;
    OvkFPGE7 filter;
    if (filter.GetDefaultParameter(&block) != kOvkOk)
        return 0;
    for (int i = 0; i < 7; ++i)
        info->brightness[i] = static_cast<int16_t>(block.strength[i]);
    info->brightnessPresent = 1;
    return 1;
}

int OvkNMeasureColour(OvkZTccb* buffer, OvkNImageInfo* info)
{
    if (buffer == nullptr || info == nullptr)
        return 0;
    OvkFCMY3Block block;
    if (OvkFCMY3::InitBlock(&block) != kOvkOk)
        return 0;
    OvkFCMY3 filter;
    OvkFAutoCorrect runner(&ovkn_image_info::ToLinear(), &ovkn_image_info::ToEncoded());
    if (runner.PreScanFilter(buffer, &filter, &block, nullptr) != kOvkOk)
        return 0;
    info->autoColour[0] = block.cyan;
    info->autoColour[1] = block.magenta;
    info->autoColour[2] = block.yellow;
    info->autoColour[3] = block.contrast;
    info->autoColour[4] = block.brightness;
    info->colourCenter = block.contrastCenter;
    info->autoPresent = 1;
    return 1;
}

int OvkNGetBrightnessParameters(const OvkNImageInfo* info, void* block)
{
    if (info == nullptr || block == nullptr)
        return 0;
    OvkFPGE7Block b;
    OvkFPGE7 filter;
    if (filter.GetDefaultParameter(&b) != kOvkOk)
        return 0;
    for (int i = 0; i < 7; ++i)
        b.strength[i] = static_cast<uint16_t>(info->brightness[i]);
    memcpy(block, &b, sizeof b);
    return 1;
}

int OvkNGetColourParameters(const OvkNImageInfo* info, void* block)
{
    if (info == nullptr || block == nullptr)
        return 0;
    OvkFCMY3Block b;
    if (OvkFCMY3::InitBlock(&b) != kOvkOk)
        return 0;
    b.cyan = info->colour[0];
    b.magenta = info->colour[1];
    b.yellow = info->colour[2];
    b.brightness = info->colour[3];
    b.contrast = info->colour[4];
    if (info->autoPresent != 0 && info->autoEnabled != 0) {
        // The measured block keeps contrast before brightness.
        b.cyan += info->autoColour[0];
        b.magenta += info->autoColour[1];
        b.yellow += info->autoColour[2];
        b.brightness += info->autoColour[4];
        const int32_t a = info->autoColour[3];
        if (a != 0) {
            // The two contrast gains meet half way on the angle of their
            // slopes (256 = a slope of 1, 45 degrees).
            const double pi = 3.14159265358979323846;
            const double slope = tan(atan(b.contrast / 256.0) + (atan(a / 256.0) - pi / 4) / 2) * 256.0;
            // Near a right angle the slope leaves 32 bits: kept at the ends.
            b.contrast = slope >= 2147483647.0    ? INT32_MAX
                         : slope <= -2147483648.0 ? INT32_MIN
                                                  : static_cast<int32_t>(slope);
        }
    }
    memcpy(block, &b, sizeof b);
    return 1;
}

int OvkNCompareImageInfo(const OvkNImageInfo* a, const OvkNImageInfo* b)
{
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);  // no record before any record
    const int c = memcmp(a, b, sizeof *a);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int OvkNHasColourChange(const OvkNImageInfo* info)
{
    if (info == nullptr)
        return 0;
    const int32_t defaults[5] = {0, 0, 0, 0, 256};
    if (info->autoEnabled != 0 || memcmp(info->colour, defaults, sizeof defaults) != 0 || info->colourCenter != 2043 ||
        info->autoColour[3] != 0 || info->autoColour[4] != 0)
        return 1;
    return 0;
}

bool OvkNAutoCorrectImageEx(OvkZTccb* buffer, void* colourBlock, int computeColour, void* hueBlock, int computeHue)
{
    // An empty buffer would only set the neutral blocks: nothing to correct.
    if (buffer == nullptr || buffer->GetRect().IsEmpty())
        return false;
    OvkFAutoCorrect runner(&ovkn_image_info::ToLinear(), &ovkn_image_info::ToEncoded());
    return runner.AutoCorrect(buffer, colourBlock, computeColour != 0, hueBlock, computeHue != 0, nullptr, nullptr,
                              nullptr, nullptr, 0, nullptr, nullptr, nullptr) == kOvkOk;
}

bool OvkNAutoCorrectImage(OvkZTccb* buffer, void* colourBlock, int computeColour)
{
    return OvkNAutoCorrectImageEx(buffer, colourBlock, computeColour, nullptr, 0);
}
