/*
 * Builds a round convolution kernel that sharpens or smooths, and leaves the filtering to OvkFNxN.
 * Setup copies the parameters, BuildKernel fills an OvkFNxNBlock from them, and the base Setup
 * receives that block. KernelSize serves both BuildKernel and GetMargins, so one rule sizes the
 * window and its margins.
 */
#include "OvkFNxN.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

OvkZResult OvkFSharp::GetParamInfo(int32_t* info)
{
    (void)OvkFNxN::GetParamInfo(nullptr);
    return OvkFAnswerParamInfo(info, 0, kBlockSize);
}

OvkZResult OvkFSharp::GetDefaultParameter(void* block)
{
    if (block == nullptr)
        return kOvkFErrGeneral;
    OvkFSharpBlock* b = static_cast<OvkFSharpBlock*>(block);
    memset(b, 0, sizeof *b);
    b->amount = 96;
    b->strength = 85;
    b->sharpen = 1;
    b->thinSmooth = 1;
    b->thinSharpen = 0;
    b->thinSmoothSize = 7;
    b->thinSharpenSize = 7;
    b->maxSize = 21;
    b->fixedSize = 0;
    return kOvkOk;
}

int32_t OvkFSharp::KernelSize(const OvkFSharpBlock& block, const OvkFImageDescription* description, double* radius)
{
    const int32_t disc = DiscSize(block.amount, block.maxSize, block.sharpen == 1, description, radius);
    if (block.fixedSize < 1)
        return disc;
    int32_t m = 0;
    (void)ClampedSize(3, block.maxSize, &m);
    // A fixed size is held between 3 and m, then made odd so that the window has a centre cell: 8
    // becomes 9.
    const int32_t n = block.fixedSize < 3 ? 3 : block.fixedSize < m ? block.fixedSize : m;
    return n | 1;
}

void OvkFSharp::BuildKernel(const OvkFSharpBlock& block, const OvkFImageDescription* description, OvkFNxNBlock* nb)
{
    FillDefaults(nb);
    int32_t m = 0;
    (void)ClampedSize(3, block.maxSize, &m);
    nb->maxSize = m;
    double r = 1.0;
    const int32_t n = KernelSize(block, description, &r);
    // The factor 1.001 keeps cells lying exactly on the radius from dropping out by rounding. A
    // fixed size uses half the window, so n = 7 gives 3.
    const double rho = block.fixedSize < 1 ? r * 1.001 : (n - 1) / 2.0;
    const int32_t c = n / 2;
    memset(nb->kernel, 0, sizeof nb->kernel);
    int64_t sigma = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            if (i == c && j == c)
                continue;
            const double distance = sqrt(static_cast<double>((j - c) * (j - c) + (i - c) * (i - c)));
            int32_t w = 0;
            if (distance <= rho) {
                // Thinning empties the even rows once the kernel reaches the given size.
                const bool even = i % 2 == 0;
                if (block.sharpen == 1)
                    w = block.thinSharpen != 0 && n >= block.thinSharpenSize && even ? 0 : -1;
                else
                    w = block.thinSmooth != 0 && n >= block.thinSmoothSize && even ? 0 : 1;
            }
            // Rows are kMaxSize apart whatever n is.
            nb->kernel[i * OvkFNxNBlock::kMaxSize + j] = w;
            sigma += w;
        }
    // strength must not be 0 here; Setup handles that case before calling. For a fixed 3 x 3
    // sharpening kernel with strength 85, four neighbours of -1 give sigma -4, centre 4 x 256 / 85
    // = 12 and divisor 8, so a flat area keeps its level: (12 - 4) / 8 = 1.
    const int64_t centre = block.strength < 0 ? 1 : llabs(sigma) * 256 / block.strength;
    nb->kernel[c * OvkFNxNBlock::kMaxSize + c] = static_cast<int32_t>(centre);
    sigma += centre;
    nb->size = n;
    // At strength 256 a sharpening centre exactly cancels its neighbours; the divisor 1 then
    // avoids a division by zero.
    nb->divisor = sigma == 0 ? 1 : static_cast<int32_t>(llabs(sigma));
    nb->multiplier = 1;
    nb->offset = 0;
    nb->alphaOp = block.alphaOp;
}

OvkZResult OvkFSharp::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                            void* block)
{
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        (void)GetDefaultParameter(&m_params);
    // Nothing to sharpen: the base's identity kernel passes pixels through.
    if (m_params.strength == 0 || m_params.amount < 0)
        return OvkFNxN::Setup(description, out, pull, nullptr);
    int32_t m = 0;
    (void)ClampedSize(3, m_params.maxSize, &m);
    m_params.maxSize = m;
    OvkFNxNBlock nb;
    BuildKernel(m_params, description, &nb);
    return OvkFNxN::Setup(description, out, pull, &nb);
}

OvkZResult OvkFSharp::GetMargins(OvkZRect* out, const OvkFImageDescription* description, const void* block)
{
    // Works on a local copy, so asking for margins does not change m_params.
    OvkFSharpBlock b;
    if (block != nullptr)
        memcpy(&b, block, sizeof b);
    else
        (void)GetDefaultParameter(&b);
    // The window Setup opens: the identity's 3 x 3 when nothing is sharpened.
    return SquareMargins(out, b.strength == 0 || b.amount < 0 ? 3 : KernelSize(b, description, nullptr));
}
