// Direction pass of the RD and bilinear demosaics: measures, at every pixel
// but the first and last of a row, how strong an edge runs through it and
// whether it runs horizontally, vertically or diagonally.
#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopDirection.h"

#include <string.h>

namespace Direction = OvkFDevelopDirection;

OvkZResult OvkFDevelopRD_DIR::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        memset(block, 0, sizeof(OvkFDevelopRDDirParams));
    return kOvkOk;
}

OvkZResult OvkFDevelopRD_DIR::Setup(const OvkFImageDescription* description, OvkFImageDescription* out,
                                    OvkFPullFunc pull, void* block)
{
    const OvkZResult r = SetupWindow(description, out, pull, 5);
    if (r != kOvkOk)
        return r;
    m_flag = block != nullptr ? static_cast<const OvkFDevelopRDDirParams*>(block)->flag : 0;
    return AllocateSamples(3);
}

void OvkFDevelopRD_DIR::MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out)
{
    // Rows r - 1, r, r + 1 are lines 1, 2, 3 of the window.
    for (int32_t k = 0; k < 3; ++k)
        LoadCfaSamples(k, window[k + 1], r - 1 + k);
    const int32_t* above = Samples(0) + 2;
    const int32_t* mid = Samples(1) + 2;
    const int32_t* below = Samples(2) + 2;
    const uint16_t* in = static_cast<const uint16_t*>(window[2]);
    const int32_t w = m_width;
    const bool colourFirst = (r & 1) == 0;  // even rows start with red, a colour position
    for (int32_t x = 0; x < w; ++x) {
        OvkFDevelopPixel& p = out[x];
        p.channel0 = in[3 * x];
        p.channel1 = in[3 * x + 1];
        p.channel2 = in[3 * x + 2];
        p.interpolated = 0;
        p.markHorizontal = p.markVertical = p.markRising = p.markFalling = 0;
        Direction::Codes c;
        if (x > 0 && x < w - 1) {
            const Direction::Around n = {mid[x],       above[x],     below[x],     mid[x - 1],  mid[x + 1],
                                         above[x - 1], above[x + 1], below[x - 1], below[x + 1]};
            const bool colour = ((x & 1) == 0) == colourFirst;
            c = colour ? Direction::ColourPosition(n, Direction::SecondDifferenceTie)
                       : Direction::GreenPosition(n, Direction::SecondDifferenceTie, true);
        }
        p.edgeStrength = static_cast<uint8_t>(c.s);
        p.direction = static_cast<uint8_t>(c.d);
        p.diagonal = static_cast<uint8_t>(c.g);
    }
}
