// Direction pass of the SP0 demosaic: the two pixels at each row end and
// every pixel of a flat neighbourhood are completed here by plain means and
// marked interpolated; the others get the analysis bytes for the SP0 stage.
#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopDirection.h"

#include <stdint.h>
#include <stdlib.h>

namespace Direction = OvkFDevelopDirection;

namespace {
namespace ovkf_develop_sp0_dir {

// The tolerance of the flat tests at level v: it grows with the signal.
inline int32_t Tolerance(int32_t t, int32_t v)
{
    return static_cast<int32_t>(static_cast<int64_t>(t) * v / 4087 + t / 4);
}

inline int32_t Spread(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return Direction::Max(Direction::Max(a, b), Direction::Max(c, d)) -
           Direction::Min(Direction::Min(a, b), Direction::Min(c, d));
}

}  // namespace ovkf_develop_sp0_dir
}  // namespace

OvkZResult OvkFDevelopSP0_DIR::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFDevelopSP0DirParams*>(block) = OvkFDevelopSP0DirParams();
    return kOvkOk;
}

OvkZResult OvkFDevelopSP0_DIR::Setup(const OvkFImageDescription* description, OvkFImageDescription* out,
                                     OvkFPullFunc pull, void* block)
{
    const OvkZResult r = SetupWindow(description, out, pull, 5);
    if (r != kOvkOk)
        return r;
    m_flatThreshold = block != nullptr ? static_cast<const OvkFDevelopSP0DirParams*>(block)->flatThreshold
                                       : OvkFDevelopSP0DirParams().flatThreshold;
    return AllocateSamples(3);
}

void OvkFDevelopSP0_DIR::MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out)
{
    using namespace ovkf_develop_sp0_dir;
    for (int32_t k = 0; k < 3; ++k)
        LoadCfaSamples(k, window[k + 1], r - 1 + k);
    const int32_t* above = Samples(0) + 2;
    const int32_t* mid = Samples(1) + 2;
    const int32_t* below = Samples(2) + 2;
    const uint16_t* in = static_cast<const uint16_t*>(window[2]);
    const int32_t w = m_width;
    const int32_t t = m_flatThreshold;
    const bool colourFirst = (r & 1) == 0;

    // Inner columns 2 .. w - 3 (none in rows narrower than five pixels); the
    // row ends do not touch them, so their order does not matter.
    for (int32_t x = 2; x < w - 2; ++x) {
        OvkFDevelopPixel& p = out[x];
        p.channel0 = in[3 * x];
        p.channel1 = in[3 * x + 1];
        p.channel2 = in[3 * x + 2];
        p.interpolated = 1;
        p.markHorizontal = p.markVertical = p.markRising = p.markFalling = 0;
        const Direction::Around n = {mid[x],       above[x],     below[x],     mid[x - 1],  mid[x + 1],
                                     above[x - 1], above[x + 1], below[x - 1], below[x + 1]};
        const int code = OvkFDevelopCfa::Code(r, x);
        const bool colour = ((x & 1) == 0) == colourFirst;
        Direction::Codes c;
        bool flat;
        if (colour) {
            flat = Spread(n.ul, n.ur, n.dl, n.dr) <= Tolerance(t, n.ul) &&
                   Spread(n.up, n.down, n.left, n.right) <= Tolerance(t, n.up);
            if (flat) {
                p.channel1 = static_cast<uint16_t>((n.up + n.down + n.left + n.right) / 4);
                p.Channel(code == 0 ? 2 : 0) = static_cast<uint16_t>((n.ul + n.ur + n.dl + n.dr) / 4);
            } else {
                c = Direction::ColourPosition(n, Direction::DiagonalTie);
            }
        } else {
            const int32_t q = abs(n.up - n.left) / 4;
            const int32_t tolA = Tolerance(t, n.a);
            flat = Spread(n.ul, n.ur, n.dl, n.dr) <= Tolerance(t, n.ul) && abs(n.up - n.down) <= Tolerance(t, n.up) &&
                   abs(n.left - n.right) <= Tolerance(t, n.left) && n.a - tolA - q <= n.ul && n.ul <= n.a + tolA + q;
            if (flat) {
                // Code 1 has red beside and blue above, code 2 the reverse.
                const int beside = code == 1 ? 2 : 0;
                p.channel1 = static_cast<uint16_t>((n.ul + n.ur + n.dl + n.dr + 4 * n.a) / 8);
                p.Channel(beside) = static_cast<uint16_t>((n.left + n.right) / 2);
                p.Channel(2 - beside) = static_cast<uint16_t>((n.up + n.down) / 2);
            } else {
                c = Direction::GreenPosition(n, Direction::DiagonalTie, false);
            }
        }
        p.interpolated = flat ? 1 : 0;
        p.edgeStrength = static_cast<uint8_t>(c.s);
        p.direction = static_cast<uint8_t>(c.d);
        p.diagonal = static_cast<uint8_t>(c.g);
    }

    // The row ends, in the order 0, 1, w - 2, w - 1 (a later one overwrites
    // an earlier one of the same column in rows narrower than four pixels):
    // plain means from the column itself and a side column (x - 1, or x + 1
    // in column 0, held inside the row).
    const int32_t ends[4] = {0, 1, w - 2, w - 1};
    for (int32_t x : ends) {
        if (x < 0 || x >= w)
            continue;
        const int32_t side = OvkFDevelopCfa::Column(x == 0 ? 1 : x - 1, w);
        OvkFDevelopPixel p = {};
        p.channel0 = in[3 * x];
        p.channel1 = in[3 * x + 1];
        p.channel2 = in[3 * x + 2];
        p.interpolated = 1;
        p.direction = 128;
        p.diagonal = 128;
        const int32_t vertical = (above[x] + below[x]) / 2;
        const int32_t diagonal = (above[side] + below[side]) / 2;
        switch (OvkFDevelopCfa::Code(r, x)) {
        case 0:
            p.channel1 = static_cast<uint16_t>(vertical);
            p.channel2 = static_cast<uint16_t>(diagonal);
            break;
        case 1:
            p.channel0 = static_cast<uint16_t>(vertical);
            p.channel2 = static_cast<uint16_t>(mid[side]);
            break;
        case 2:
            p.channel0 = static_cast<uint16_t>(mid[side]);
            p.channel2 = static_cast<uint16_t>(vertical);
            break;
        default:
            p.channel0 = static_cast<uint16_t>(diagonal);
            p.channel1 = static_cast<uint16_t>(vertical);
            break;
        }
        out[x] = p;
    }
}
