// Dequantisation and the integer inverse DCT: the AAN factorisation carried
// out in 32-bit integers, every product taken as the multiplier times the
// operand first divided by 16 (truncating toward zero). A block with only a
// DC coefficient d and quantiser q gives d x q / 2 in every sample: four
// times the T.81 sample value.
//
// Damaged data can make the sums leave the 32-bit range; both forms wrap
// modulo 2^32 there (unsigned arithmetic in the portable form, the vector
// lanes in the SSE2 form), so they agree on every input.
#include "OvkBHJCoefWriter.h"

#include <emmintrin.h>
#include <string.h>

#include "OvkBHJIdctKernels.h"
#include "OvkBHJImageWriter.h"

namespace {
namespace ovkb_hjidct {

using namespace ovkbhj_idct;

const float kAanScale[8] = {1.0f, 1.3870399f, 1.3065630f, 1.1758755f, 1.0f, 0.78569496f, 0.54119611f, 0.27589938f};

inline void Pass(W* v)
{
    ovkbhj_idct::Pass<false, kEvenFull>(v);
}

}  // namespace ovkb_hjidct
}  // namespace

void OvkBHJIDCT::SetQuantTable(const uint16_t quant[64])
{
    using namespace ovkb_hjidct;
    quantFits16 = true;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const double v = static_cast<double>(quant[r * 8 + c]) * kAanScale[c] * kAanScale[r] * 128.0;
            const int32_t e = static_cast<int32_t>(v);
            scaledQuant[r * 8 + c] = e;
            scaledQuant16[r * 8 + c] = static_cast<int16_t>(e);
            if (e > 32767)
                quantFits16 = false;
        }
}

void OvkBHJIDCT::Transform(const int16_t* coef, int32_t* out, int32_t stride) const
{
    if (OvkBHJVectorPath::Available())
        TransformVector(coef, out, stride);
    else
        TransformPortable(coef, out, stride);
}

void OvkBHJIDCT::TransformPortable(const int16_t* coef, int32_t* out, int32_t stride) const
{
    using namespace ovkb_hjidct;
    W work[64];
    W v[8];
    for (int c = 0; c < 8; ++c) {
        bool acZero = true;
        for (int r = 1; r < 8; ++r)
            if (coef[r * 8 + c] != 0) {
                acZero = false;
                break;
            }
        if (acZero) {
            const W dc = static_cast<W>(coef[c]) * static_cast<W>(scaledQuant[c]);
            for (int r = 0; r < 8; ++r)
                work[r * 8 + c] = dc;
            continue;
        }
        for (int r = 0; r < 8; ++r)
            v[r] = static_cast<W>(coef[r * 8 + c]) * static_cast<W>(scaledQuant[r * 8 + c]);
        Pass(v);
        for (int r = 0; r < 8; ++r)
            work[r * 8 + c] = v[r];
    }
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c)
            v[c] = work[r * 8 + c];
        Pass(v);
        int32_t* row = out + r * stride;
        for (int c = 0; c < 8; ++c)
            row[c] = static_cast<int32_t>(v[c]) / 256;
    }
}

void OvkBHJIDCT::TransformVector(const int16_t* coef, int32_t* out, int32_t stride) const
{
    ovkbhj_idct::TransformBlock(coef, scaledQuant, scaledQuant16, quantFits16, ovkbhj_idct::StoreRowsAt{out, stride});
}
