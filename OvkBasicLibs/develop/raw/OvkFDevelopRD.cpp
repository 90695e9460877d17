// RD demosaic: every missing channel is the pixel's known value plus a colour
// difference estimated from sixteen sample differences of its 5 x 5
// neighbourhood, weighed by the smoothed direction code and, across strong
// edges, trimmed to the four middle differences.
#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopNeighbourhood.h"

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <utility>

namespace Support = OvkFDevelopNeighbourhood;

namespace {

// Sample rows of the stage: 0 .. 4 the samples of window lines 0 .. 4, then
// per-column summaries of the analysis bytes for pass 1.
enum {
    kSampleRows = 5,
    kDirSum = 5,  // direction over lines 1 .. 3: sum, minimum, maximum
    kDirMin,
    kDirMax,
    kDiagSum,  // diagonal the same
    kDiagMin,
    kDiagMax,
    kStrengthAll,  // edgeStrength over lines 0 .. 4: sum, count above 40, their sum
    kStrengthCount,
    kStrengthStrong,
    kRowCount
};

// The comparators of a network that sorts sixteen values (Batcher's
// odd-even merge sort) that the 7th to the 10th smallest depend on, worked
// out while compiling so that the keys stay in registers.
struct SelectNetwork {
    uint8_t lo[64] = {}, hi[64] = {};
    int count = 0;
};

constexpr SelectNetwork MakeSelectNetwork()
{
    const int n = 16;
    uint8_t allLo[64] = {}, allHi[64] = {};
    int all = 0;
    for (int p = 1; p < n; p <<= 1)
        for (int k = p; k >= 1; k >>= 1)
            for (int j = k % p; j + k < n; j += 2 * k)
                for (int i = 0; i < k && i < n - j - k; ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
                        allLo[all] = static_cast<uint8_t>(i + j);
                        allHi[all] = static_cast<uint8_t>(i + j + k);
                        ++all;
                    }
    // Walking back from the outputs, a comparator counts when it touches a
    // wire that reaches them.
    bool needed[16] = {};
    for (int k = 6; k < 10; ++k)
        needed[k] = true;
    bool keep[64] = {};
    for (int c = all - 1; c >= 0; --c)
        if (needed[allLo[c]] || needed[allHi[c]]) {
            keep[c] = true;
            needed[allLo[c]] = needed[allHi[c]] = true;
        }
    SelectNetwork net;
    for (int c = 0; c < all; ++c)
        if (keep[c]) {
            net.lo[net.count] = allLo[c];
            net.hi[net.count] = allHi[c];
            ++net.count;
        }
    return net;
}

constexpr SelectNetwork kNetwork = MakeSelectNetwork();

template <class Key, size_t... c> inline void RunNetwork(Key* keys, std::index_sequence<c...>)
{
    auto exchange = [](Key& a, Key& b) {
        const Key x = a, y = b;
        a = x < y ? x : y;
        b = x < y ? y : x;
    };
    (exchange(keys[kNetwork.lo[c]], keys[kNetwork.hi[c]]), ...);
}

// The middle-four estimate and its blend with mean (steps 6 to 8) over keys
// of type Key: int32 holds every key of unscaled differences, int64 those
// scaled by value ratios.
template <class Key> int32_t MiddleFour(Key* keys, int32_t base, int32_t mean, int32_t d, int32_t s)
{
    RunNetwork(keys, std::make_index_sequence<size_t(kNetwork.count)>());
    Key weighted = 0, weights = 0;
    for (int k = 6; k < 10; ++k) {
        const Key weight = (keys[k] & 1) != 0 ? d : 256 - d;
        weighted += (keys[k] >> 1) * weight;
        weights += weight;
    }
    // A direction of 0 (never written by the passes) could leave no weight:
    // then the four count alike.
    Key mid = 0;
    if (weights != 0) {
        mid = weighted / weights;
    } else {
        for (int k = 6; k < 10; ++k)
            mid += keys[k] >> 1;
        mid /= 4;
    }
    if (s == 0)
        return static_cast<int32_t>(base + mid);
    return static_cast<int32_t>(base + ((255 - s) * mid + s * static_cast<Key>(mean)) / 255);
}

}  // namespace

OvkZResult OvkFDevelopRD::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFDevelopRDParams*>(block) = OvkFDevelopRDParams();
    return kOvkOk;
}

OvkZResult OvkFDevelopRD::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                void* block)
{
    OvkZResult r = SetupWindow(description, out, pull, 5);
    if (r != kOvkOk)
        return r;
    m_params = block != nullptr ? *static_cast<const OvkFDevelopRDParams*>(block) : OvkFDevelopRDParams();
    if ((r = AllocateSamples(kRowCount)) != kOvkOk)
        return r;
    const size_t stride = static_cast<size_t>(Samples(1) - Samples(0));
    Support::MakeAllOffsets(stride, m_offsets);
    return kOvkOk;
}

int32_t OvkFDevelopRD::Estimate(const int32_t* w, const int32_t* a, const int32_t* b, int32_t base, int32_t d,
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
        lo = std::min(lo, diff[k]);
        hi = std::max(hi, diff[k]);
    }
    if (hi - lo < params.threshold)
        return base + mean;

    // Tagged keys: a vertical difference sorts just above an equal
    // horizontal one, and the tag gives each key's weight back.
    if (params.ratioMode == 0) {
        int32_t keys[16];
        for (int k = 0; k < 16; ++k)
            keys[k] = 2 * diff[k] + (k >= 8 ? 1 : 0);
        return MiddleFour(keys, base, mean, d, s);
    }
    int64_t keys[16];
    const int64_t scale = base > 400 ? base : 400;
    for (int k = 0; k < 16; ++k) {
        const int32_t from = w[b[k]] > 400 ? w[b[k]] : 400;
        keys[k] = 2 * (diff[k] * scale / from) + (k >= 8 ? 1 : 0);
    }
    return MiddleFour(keys, base, mean, d, s);
}

void OvkFDevelopRD::MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out)
{
    const OvkFDevelopPixel* lines[5];
    for (int32_t k = 0; k < 5; ++k)
        lines[k] = static_cast<const OvkFDevelopPixel*>(window[k]);
    const int32_t w = m_width;

    // Pass 1: the analysis bytes smoothed over the neighbourhood, columns
    // held inside the row. Each column is summarised once (entry 2 + c),
    // the two columns beyond each end repeating the end column.
    int32_t* dirSum = Samples(kDirSum) + 2;
    int32_t* dirMin = Samples(kDirMin) + 2;
    int32_t* dirMax = Samples(kDirMax) + 2;
    int32_t* diagSum = Samples(kDiagSum) + 2;
    int32_t* diagMin = Samples(kDiagMin) + 2;
    int32_t* diagMax = Samples(kDiagMax) + 2;
    int32_t* all = Samples(kStrengthAll) + 2;
    int32_t* count = Samples(kStrengthCount) + 2;
    int32_t* strong = Samples(kStrengthStrong) + 2;
    for (int32_t c = -2; c < w + 2; ++c) {
        const int32_t x = Support::Clamp(c, w);
        const int32_t d0 = lines[1][x].direction, d1 = lines[2][x].direction, d2 = lines[3][x].direction;
        const int32_t g0 = lines[1][x].diagonal, g1 = lines[2][x].diagonal, g2 = lines[3][x].diagonal;
        dirSum[c] = d0 + d1 + d2;
        dirMin[c] = std::min(d0, std::min(d1, d2));
        dirMax[c] = std::max(d0, std::max(d1, d2));
        diagSum[c] = g0 + g1 + g2;
        diagMin[c] = std::min(g0, std::min(g1, g2));
        diagMax[c] = std::max(g0, std::max(g1, g2));
    }
    Support::SummariseStrength(lines, w, all, count, strong);
    for (int32_t x = 0; x < w; ++x) {
        OvkFDevelopPixel p = lines[2][x];
        const int32_t dir = (dirSum[x - 1] + dirSum[x] + dirSum[x + 1] -
                             std::min(dirMin[x - 1], std::min(dirMin[x], dirMin[x + 1])) -
                             std::max(dirMax[x - 1], std::max(dirMax[x], dirMax[x + 1]))) /
                            7;
        const int32_t diag = (diagSum[x - 1] + diagSum[x] + diagSum[x + 1] -
                              std::min(diagMin[x - 1], std::min(diagMin[x], diagMin[x + 1])) -
                              std::max(diagMax[x - 1], std::max(diagMax[x], diagMax[x + 1]))) /
                             7;
        Support::SetCodes(dir, diag, &p);
        p.edgeStrength = static_cast<uint8_t>(Support::StrengthAt(all, count, strong, x));
        out[x] = p;
    }

    // Pass 2: the estimates from the 5 x 5 samples; sample row k entry x + c
    // is column x - 2 + c of window line k.
    for (int32_t k = 0; k < 5; ++k)
        LoadPixelSamples(k, lines[k], r - 2 + k);
    const int32_t* samples = Samples(0);
    for (int32_t x = 0; x < w; ++x) {
        const int32_t* around = samples + x;
        OvkFDevelopPixel& p = out[x];
        const Support::Plan& plan = Support::PlanFor(OvkFDevelopCfa::Code(r, x));
        const int32_t own = Samples(2)[x + 2];
        const int32_t d = p.direction, s = p.edgeStrength;
        const int32_t first = Estimate(around, m_offsets[plan.first][0], m_offsets[plan.first][1], own, d, s, m_params);
        const int32_t second = Estimate(around, m_offsets[plan.second][0], m_offsets[plan.second][1],
                                        plan.secondFromFirst ? first : own, d, s, m_params);
        p.Channel(plan.firstChannel) = Support::Limit(first);
        p.Channel(plan.secondChannel) = Support::Limit(second);
    }
}
