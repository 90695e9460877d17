// SP0 demosaic: optional smoothing of isolated sample outliers and of flat
// areas, then for every pixel the direction pass left incomplete a robust
// horizontal and vertical colour-difference estimate blended by direction.
#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopNeighbourhood.h"

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <initializer_list>

namespace Support = OvkFDevelopNeighbourhood;

OvkZResult OvkFDevelopSP0::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFDevelopSP0Params*>(block) = OvkFDevelopSP0Params();
    return kOvkOk;
}

OvkZResult OvkFDevelopSP0::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                 void* block)
{
    const OvkZResult r = SetupWindow(description, out, pull, 5);
    if (r != kOvkOk)
        return r;
    m_params = block != nullptr ? *static_cast<const OvkFDevelopSP0Params*>(block) : OvkFDevelopSP0Params();
    const OvkZResult r2 = AllocateSamples(8);  // samples of lines 0 .. 4, strength summaries
    if (r2 != kOvkOk)
        return r2;
    const size_t stride = static_cast<size_t>(Samples(1) - Samples(0));
    Support::MakeAllOffsets(stride, m_offsets);
    return kOvkOk;
}

int32_t OvkFDevelopSP0::Cascade(const int32_t* w, const int32_t* a, const int32_t* b, int32_t base, int32_t t,
                                int32_t s)
{
    int32_t diff[8];
    int32_t sum = 0;
    int largest = 0, smallest = 0;
    for (int k = 0; k < 8; ++k) {
        diff[k] = w[a[k]] - w[b[k]];
        sum += diff[k];
        if (diff[k] > diff[largest])
            largest = k;
        if (diff[k] < diff[smallest])
            smallest = k;
    }
    // Of the first two pairs, equal and smallest, the second counts: so the
    // two dropped pairs differ even when all eight are equal.
    if (smallest == 0 && diff[1] == diff[0])
        smallest = 1;
    const int32_t mean8 = sum / 8;
    const int32_t farDiff = mean8 < 0 ? -mean8 : mean8;
    int64_t tolerance = t;
    if (s > 0 && farDiff < 510)
        tolerance = t + static_cast<int64_t>((510 - farDiff) * s / 510) * 4087 / 255;
    if (static_cast<int64_t>(diff[largest]) - diff[smallest] < tolerance)
        return mean8;

    // Each difference scaled to the base's level; six remain.
    const int64_t level = base > 256 ? base : 256;
    int64_t kept[6];
    int n = 0;
    for (int k = 0; k < 8; ++k) {
        if (k == largest || k == smallest)
            continue;
        const int32_t from = w[b[k]] > 256 ? w[b[k]] : 256;
        kept[n++] = diff[k] * level / from;
    }
    int64_t keptSum = 0, hi = kept[0], lo = kept[0];
    int hiAt = 0, loAt = 0;
    for (int k = 0; k < 6; ++k) {
        keptSum += kept[k];
        if (kept[k] > hi)
            hi = kept[k], hiAt = k;
        if (kept[k] < lo)
            lo = kept[k], loAt = k;
    }
    if (hi - lo < tolerance)
        return static_cast<int32_t>(keptSum / 6);
    // One largest and one smallest dropped (distinct even when all six are
    // equal); four remain.
    if (hiAt == loAt)
        loAt = hiAt == 0 ? 1 : 0;
    int64_t fourSum = 0, fourHi = INT64_MIN, fourLo = INT64_MAX;
    for (int k = 0; k < 6; ++k) {
        if (k == hiAt || k == loAt)
            continue;
        fourSum += kept[k];
        fourHi = kept[k] > fourHi ? kept[k] : fourHi;
        fourLo = kept[k] < fourLo ? kept[k] : fourLo;
    }
    if (fourHi - fourLo < tolerance)
        return static_cast<int32_t>(fourSum / 4);
    return static_cast<int32_t>((fourSum - fourHi - fourLo) / 2);
}

void OvkFDevelopSP0::MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out)
{
    const OvkFDevelopPixel* lines[5];
    for (int32_t k = 0; k < 5; ++k)
        lines[k] = static_cast<const OvkFDevelopPixel*>(window[k]);
    const int32_t w = m_width;
    // The row ends come complete from the direction pass.
    for (int32_t x : {0, 1, w - 2, w - 1})
        if (x >= 0 && x < w)
            out[x] = lines[2][x];
    if (w <= 4)
        return;

    for (int32_t k = 0; k < 5; ++k)
        LoadPixelSamples(k, lines[k], r - 2 + k);
    // Sample row k entry 2 + c is column c of row r - 2 + k.
    const int32_t* rows[5] = {Samples(0) + 2, Samples(1) + 2, Samples(2) + 2, Samples(3) + 2, Samples(4) + 2};
    int32_t* all = Samples(5) + 2;
    int32_t* count = Samples(6) + 2;
    int32_t* strong = Samples(7) + 2;
    Support::SummariseStrength(lines, w, all, count, strong);
    const int32_t limit = m_params.impulseLimit;
    const bool colourFirst = (r & 1) == 0;
    for (int32_t x = 2; x < w - 2; ++x) {
        const OvkFDevelopPixel& in = lines[2][x];
        OvkFDevelopPixel p = in;
        const int code = OvkFDevelopCfa::Code(r, x);
        const bool colour = ((x & 1) == 0) == colourFirst;
        const int ownChannel = OvkFDevelopCfa::Channel(code);

        if (limit > 0) {
            // A: an outlier sample drawn towards its close neighbours of the
            // same colour, or replaced by their mean when it stands alone
            // above or below all of them in a completed area.
            const int32_t c = rows[2][x];
            int32_t around[8];
            if (colour) {
                const int32_t v[8] = {rows[0][x - 2], rows[0][x],     rows[0][x + 2], rows[2][x - 2],
                                      rows[2][x + 2], rows[4][x - 2], rows[4][x],     rows[4][x + 2]};
                for (int k = 0; k < 8; ++k)
                    around[k] = v[k];
            } else {
                const int32_t v[8] = {rows[0][x],     rows[1][x - 1], rows[1][x + 1], rows[2][x - 2],
                                      rows[2][x + 2], rows[3][x - 1], rows[3][x + 1], rows[4][x]};
                for (int k = 0; k < 8; ++k)
                    around[k] = v[k];
            }
            int32_t closeSum = 0, close = 0, all = 0, above = 0, below = 0;
            for (int32_t v : around) {
                all += v;
                if (c - v > -limit && c - v < limit) {
                    closeSum += v;
                    ++close;
                }
                above += c > v ? 1 : 0;
                below += c < v ? 1 : 0;
            }
            if (close > 0)
                p.Channel(ownChannel) = static_cast<uint16_t>((c + closeSum) / (close + 1));
            else if (in.interpolated == 1 && (above == 8 || below == 8))
                p.Channel(ownChannel) = static_cast<uint16_t>(all / 8);

            // B: a completed 3 x 3 area smoothed once more.
            bool done = true;
            for (int32_t k = 1; k <= 3 && done; ++k)
                for (int32_t c2 = x - 1; c2 <= x + 1; ++c2)
                    done = done && lines[k][c2].interpolated == 1;
            if (done) {
                if (colour) {
                    const int32_t greens = rows[1][x - 2] + rows[1][x + 2] + rows[3][x - 2] + rows[3][x + 2] +
                                           rows[0][x - 1] + rows[0][x + 1] + rows[4][x - 1] + rows[4][x + 1];
                    p.channel1 = static_cast<uint16_t>((8 * p.channel1 + greens) / 16);
                } else {
                    const int beside = code == 1 ? 2 : 0;
                    const int32_t besideSum = rows[0][x - 1] + rows[0][x + 1] + rows[2][x - 1] + rows[2][x + 1] +
                                              rows[4][x - 1] + rows[4][x + 1];
                    const int32_t aboveSum = rows[1][x - 2] + rows[1][x] + rows[1][x + 2] + rows[3][x - 2] +
                                             rows[3][x] + rows[3][x + 2];
                    p.Channel(beside) = static_cast<uint16_t>(besideSum / 6);
                    p.Channel(2 - beside) = static_cast<uint16_t>(aboveSum / 6);
                }
            }
        }

        if (in.interpolated == 0) {
            // C: codes smoothed over the 4 x 4 block reaching one row down and
            // one column right, strength over the 5 x 5 block.
            Support::SmoothCodes(lines + 1, 4, x - 1, x + 2, w, 14, &p);
            p.edgeStrength = static_cast<uint8_t>(Support::StrengthAt(all, count, strong, x));
            const int32_t d = p.direction, s = p.edgeStrength;
            // Sample row k entry x + c is column x - 2 + c of window line k.
            const int32_t* around = Samples(0) + x;
            const Support::Plan& plan = Support::PlanFor(code);
            const int32_t t = m_params.threshold;
            auto estimate = [&](int table, int32_t base) {
                const int32_t* a = m_offsets[table][0];
                const int32_t* b = m_offsets[table][1];
                const int64_t hor = base + static_cast<int64_t>(Cascade(around, a, b, base, t, s));
                const int64_t ver = base + static_cast<int64_t>(Cascade(around, a + 8, b + 8, base, t, s));
                return (hor * (256 - d) + ver * d) / 256;
            };
            const int32_t own = rows[2][x];
            const int64_t first = estimate(plan.first, own);
            const int64_t firstBase = first < INT32_MIN ? INT32_MIN : first > INT32_MAX ? INT32_MAX : first;
            const int64_t second = estimate(plan.second, plan.secondFromFirst ? static_cast<int32_t>(firstBase) : own);
            p.Channel(plan.firstChannel) = Support::Limit(first);
            p.Channel(plan.secondChannel) = Support::Limit(second);
        }
        out[x] = p;
    }
}
