// Bilinear demosaic: every missing channel is the mean of the nearest
// samples of its colour around the pixel.
#include "OvkFDevelopDemosaic.h"

OvkZResult OvkFDevelopBL::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                void* /*block*/)
{
    return SetupWindow(description, out, pull, 3);
}

void OvkFDevelopBL::MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out)
{
    const OvkFDevelopPixel* up = static_cast<const OvkFDevelopPixel*>(window[0]);
    const OvkFDevelopPixel* mid = static_cast<const OvkFDevelopPixel*>(window[1]);
    const OvkFDevelopPixel* down = static_cast<const OvkFDevelopPixel*>(window[2]);
    const int32_t w = m_width;
    const int32_t rowUpDown = r ^ 1;  // rows above and below share a parity
    for (int32_t x = 0; x < w; ++x) {
        // The columns beside x that exist; a picture one pixel wide reads its
        // own column in their place.
        int32_t sides[2];
        int32_t n = 0;
        if (x > 0)
            sides[n++] = x - 1;
        if (x < w - 1)
            sides[n++] = x + 1;
        if (n == 0)
            sides[n++] = x;
        const int32_t sideParity = x + 1;
        const int sideChannel = OvkFDevelopCfa::ChannelAt(r, sideParity);
        const int verticalChannel = OvkFDevelopCfa::ChannelAt(rowUpDown, x);
        const int diagonalChannel = OvkFDevelopCfa::ChannelAt(rowUpDown, sideParity);

        const uint32_t vertical = uint32_t(up[x].Channel(verticalChannel)) + down[x].Channel(verticalChannel);
        uint32_t side = 0, diagonal = 0;
        for (int32_t i = 0; i < n; ++i) {
            side += mid[sides[i]].Channel(sideChannel);
            diagonal += uint32_t(up[sides[i]].Channel(diagonalChannel)) + down[sides[i]].Channel(diagonalChannel);
        }
        // Green from four neighbours (three at an edge), the other colour
        // from the four diagonals (two at an edge).
        const uint32_t cross = (vertical + side) / uint32_t(2 + n);
        const uint32_t diagonals = diagonal / uint32_t(2 * n);

        OvkFDevelopPixel p = mid[x];  // the own sample and the analysis bytes
        switch (OvkFDevelopCfa::Code(r, x)) {
        case 0:
            p.channel1 = uint16_t(cross);
            p.channel2 = uint16_t(diagonals);
            break;
        case 1:
            p.channel0 = uint16_t(vertical / 2);
            p.channel2 = uint16_t(side / uint32_t(n));
            break;
        case 2:
            p.channel0 = uint16_t(side / uint32_t(n));
            p.channel2 = uint16_t(vertical / 2);
            break;
        default:
            p.channel0 = uint16_t(diagonals);
            p.channel1 = uint16_t(cross);
            break;
        }
        out[x] = p;
    }
}
