// Refinement pass: the two interpolated channels of every pixel recomputed
// from its own sample and the colour differences of the nearest neighbours
// that hold the recomputed colour as a real sample, taking the difference of
// two colours as locally constant.
#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopNeighbourhood.h"

#include <stdint.h>

namespace Support = OvkFDevelopNeighbourhood;

namespace {
namespace ovkf_develop_refine {

// Which neighbours of the 3 x 3 block (index 3 x line + column, 4 the pixel)
// hold a colour as a sample: the four direct ones, the four diagonals, the
// pair above and below, the pair beside.
const int kCross[] = {1, 3, 5, 7};
const int kDiagonals[] = {0, 2, 6, 8};
const int kVertical[] = {1, 7};
const int kBeside[] = {3, 5};

struct Set {
    const int* at;
    int count;
};

// For each colour code, the neighbour set of channel 0, 1 and 2 (the own
// channel's is unused).
const Set kSets[4][3] = {
    {{nullptr, 0}, {kCross, 4}, {kDiagonals, 4}},
    {{kVertical, 2}, {nullptr, 0}, {kBeside, 2}},
    {{kBeside, 2}, {nullptr, 0}, {kVertical, 2}},
    {{kDiagonals, 4}, {kCross, 4}, {nullptr, 0}},
};

}  // namespace ovkf_develop_refine
}  // namespace

OvkZResult OvkFDevelopRefine::Setup(const OvkFImageDescription* description, OvkFImageDescription* out,
                                    OvkFPullFunc pull, void* /*block*/)
{
    return SetupWindow(description, out, pull, 3);
}

void OvkFDevelopRefine::MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out)
{
    using namespace ovkf_develop_refine;
    const OvkFDevelopPixel* lines[3];
    for (int32_t k = 0; k < 3; ++k)
        lines[k] = static_cast<const OvkFDevelopPixel*>(window[k]);
    const int32_t w = m_width;
    for (int32_t x = 0; x < w; ++x) {
        // Column -1 read as column 1, column w as w - 2 (held inside the row).
        const int32_t cols[3] = {OvkFDevelopCfa::Column(x - 1, w), x, OvkFDevelopCfa::Column(x + 1, w)};
        const OvkFDevelopPixel* block[9];
        for (int32_t k = 0; k < 3; ++k)
            for (int32_t c = 0; c < 3; ++c)
                block[3 * k + c] = &lines[k][cols[c]];
        const OvkFDevelopPixel& centre = *block[4];
        OvkFDevelopPixel p = centre;
        const int code = OvkFDevelopCfa::Code(r, x);
        const int own = OvkFDevelopCfa::Channel(code);
        const int32_t v = centre.Channel(own);
        for (int t = 0; t < 3; ++t) {
            const Set& set = kSets[code][t];
            if (set.count == 0)
                continue;
            int32_t sum = 0;
            for (int i = 0; i < set.count; ++i) {
                const OvkFDevelopPixel& n = *block[set.at[i]];
                sum += static_cast<int32_t>(n.Channel(own)) - n.Channel(t);
            }
            p.Channel(t) = Support::Limit(v - sum / set.count);
        }
        out[x] = p;
    }
}
