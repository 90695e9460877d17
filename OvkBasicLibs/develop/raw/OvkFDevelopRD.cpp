// RD demosaic: every missing channel is the pixel's known value plus a colour
// difference estimated from sixteen sample differences of its 5 x 5
// neighbourhood, weighed by the smoothed direction code and, across strong
// edges, trimmed to the four middle differences.
#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopNeighbourhood.h"

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>

namespace Support = OvkFDevelopNeighbourhood;

OvkZResult OvkFDevelopRD::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFDevelopRDParams*>(block) = OvkFDevelopRDParams();
    return kOvkOk;
}

OvkZResult OvkFDevelopRD::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                void* block)
{
    const OvkZResult r = SetupWindow(description, out, pull, 5);
    if (r != kOvkOk)
        return r;
    m_params = block != nullptr ? *static_cast<const OvkFDevelopRDParams*>(block) : OvkFDevelopRDParams();
    return AllocateSamples(5);
}

int32_t OvkFDevelopRD::Estimate(const int32_t* w, const uint8_t* a, const uint8_t* b, int32_t base, int32_t d,
                                int32_t s, const OvkFDevelopRDParams& params)
{
    int32_t diff[16];
    int32_t sum1 = 0, sum2 = 0;
    for (int k = 0; k < 8; ++k) {
        diff[k] = w[a[k]] - w[b[k]];
        sum1 += diff[k];
    }
    for (int k = 8; k < 16; ++k) {
        diff[k] = w[a[k]] - w[b[k]];
        sum2 += diff[k];
    }
    // Set 2 (vertical pairs) weighs d / 256, set 1 the rest.
    const int32_t mean = ((256 - d) * sum1 + d * sum2) / 2048;
    if (s == 255)
        return base + mean;
    int32_t lo = diff[0], hi = diff[0];
    for (int k = 1; k < 16; ++k) {
        lo = diff[k] < lo ? diff[k] : lo;
        hi = diff[k] > hi ? diff[k] : hi;
    }
    if (hi - lo < params.threshold)
        return base + mean;

    // Tagged keys: a vertical difference sorts just above an equal
    // horizontal one, and the tag gives each key's weight back.
    int64_t keys[16];
    const int64_t scale = base > 400 ? base : 400;
    for (int k = 0; k < 16; ++k) {
        int64_t v = diff[k];
        if (params.ratioMode != 0) {
            const int32_t from = w[b[k]] > 400 ? w[b[k]] : 400;
            v = v * scale / from;
        }
        keys[k] = 2 * v + (k >= 8 ? 1 : 0);
    }
    std::nth_element(keys, keys + 6, keys + 16);
    std::nth_element(keys + 7, keys + 9, keys + 16);
    int64_t weighted = 0, weights = 0;
    for (int k = 6; k < 10; ++k) {
        const int64_t weight = (keys[k] & 1) != 0 ? d : 256 - d;
        weighted += (keys[k] >> 1) * weight;
        weights += weight;
    }
    // A direction of 0 (never written by the passes) could leave no weight:
    // then the four count alike.
    int64_t mid = 0;
    if (weights != 0) {
        mid = weighted / weights;
    } else {
        for (int k = 6; k < 10; ++k)
            mid += keys[k] >> 1;
        mid /= 4;
    }
    if (s == 0)
        return static_cast<int32_t>(base + mid);
    return static_cast<int32_t>(base + ((255 - s) * mid + s * static_cast<int64_t>(mean)) / 255);
}

void OvkFDevelopRD::MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out)
{
    const OvkFDevelopPixel* lines[5];
    for (int32_t k = 0; k < 5; ++k)
        lines[k] = static_cast<const OvkFDevelopPixel*>(window[k]);
    const int32_t w = m_width;

    // Pass 1: the analysis bytes smoothed over the neighbourhood (columns
    // held inside the row).
    for (int32_t x = 0; x < w; ++x) {
        OvkFDevelopPixel p = lines[2][x];
        Support::SmoothCodes(lines + 1, 3, x - 1, x + 1, w, 7, &p);
        p.edgeStrength = static_cast<uint8_t>(Support::SmoothStrength(lines, x, w));
        out[x] = p;
    }

    // Pass 2: the estimates from the 5 x 5 samples.
    for (int32_t k = 0; k < 5; ++k)
        LoadPixelSamples(k, lines[k], r - 2 + k);
    const int32_t* rows[5] = {Samples(0), Samples(1), Samples(2), Samples(3), Samples(4)};
    int32_t win[25];
    for (int32_t x = 0; x < w; ++x) {
        // Sample row entry x + c is column x - 2 + c.
        for (int32_t line = 0; line < 5; ++line)
            for (int32_t c = 0; c < 5; ++c)
                win[5 * line + c] = rows[line][x + c];
        OvkFDevelopPixel& p = out[x];
        const int code = OvkFDevelopCfa::Code(r, x);
        const int32_t own = win[12];
        const int32_t d = p.direction, s = p.edgeStrength;
        const Support::Plan& plan = Support::PlanFor(code);
        const int32_t first = Estimate(win, plan.first->a, plan.first->b, own, d, s, m_params);
        const int32_t second = Estimate(win, plan.second->a, plan.second->b, plan.secondFromFirst ? first : own, d, s,
                                        m_params);
        p.Channel(plan.firstChannel) = Support::Limit(first);
        p.Channel(plan.secondChannel) = Support::Limit(second);
    }
}
