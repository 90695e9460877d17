// Nearest-neighbour demosaic: every missing channel is copied from the
// nearest sample of its colour in the row above or to the left.
#include "OvkFDevelopDemosaic.h"

#include <string.h>

OvkZResult OvkFDevelopNN::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                void* /*block*/)
{
    return SetupWindow(description, out, pull, 3);
}

void OvkFDevelopNN::MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out)
{
    // CFA rows: three u16 per pixel. Line 0 is the row above (row 1 for the
    // first row, which keeps the parity), line 1 the current row.
    const uint16_t* above = static_cast<const uint16_t*>(window[0]);
    const uint16_t* current = static_cast<const uint16_t*>(window[1]);
    const int32_t rowAbove = r ^ 1;  // only its parity is used
    for (int32_t x = 0; x < m_width; ++x) {
        // The left neighbour, or the right one in the first column.
        const int32_t left = OvkFDevelopCfa::Column(x - 1, m_width);
        const int32_t leftParity = x - 1;  // the left and right columns share a parity
        auto at = [](const uint16_t* line, int32_t row, int32_t column, int32_t parityColumn) {
            return line[3 * column + OvkFDevelopCfa::ChannelAt(row, parityColumn)];
        };
        OvkFDevelopPixel p;
        memset(&p, 0, sizeof p);
        const uint16_t own = at(current, r, x, x);
        switch (OvkFDevelopCfa::Code(r, x)) {
        case 0:
            p.channel0 = own;
            p.channel1 = at(above, rowAbove, x, x);
            p.channel2 = at(above, rowAbove, left, leftParity);
            break;
        case 1:
            p.channel0 = at(above, rowAbove, x, x);
            p.channel1 = own;
            p.channel2 = at(current, r, left, leftParity);
            break;
        case 2:
            p.channel0 = at(current, r, left, leftParity);
            p.channel1 = own;
            p.channel2 = at(above, rowAbove, x, x);
            break;
        default:
            p.channel0 = at(above, rowAbove, left, leftParity);
            p.channel1 = at(above, rowAbove, x, x);
            p.channel2 = own;
            break;
        }
        p.direction = 128;
        p.diagonal = 128;
        out[x] = p;
    }
}
