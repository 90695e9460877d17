// The level tables of the development pipeline: three tables of 65,536
// entries that carry black level, white balance, level curve and white clip
// in one lookup per sample. Two paths: point curves of doubles with gains,
// or integer point lists with black levels and scales.
#include "OvkFDevelop.h"

#include <string.h>

#include "OvkFDevelopMath.h"

namespace {
namespace ovkf_develop_levels {

const int32_t kSize = OvkFDevelop::kLevelTableSize;

// A real value as a table entry: 0 below 0 (and for NaN), 65535 above.
using OvkFDevelopMath::TruncU16;

OvkZResult BuildFromCurves(const OvkFDevelopParamBlock& block, uint16_t* const tables[3])
{
    const double w = block.whiteB > 0 ? double(block.whiteB) : 4087.0;
    // Working copies: evaluation moves a curve's cursor, and the block may be
    // the caller's.
    OvkZCurvePoints curve[3];
    for (int c = 0; c < 3; ++c) {
        const OvkZCurvePoints& from = block.curves.curve[c];
        if (from.GetCount() >= 2 && curve[c].SetPoints(from.GetPoints(), from.GetCount(), false) != kOvkOk)
            return kOvkErrNoMemory;
    }
    const double g1 = block.gainOverall * 4087.0 / w;
    const double gain[3] = {g1 * block.gainBlue, g1, g1 * block.gainRed};

    uint16_t clip = 65535;
    for (int c = 0; c < 3; ++c) {
        const uint16_t top = TruncU16(curve[c].Interpolate(w / w) * w * gain[c]);
        if (top < clip)
            clip = top;
    }
    // Each table rises along its curve and holds clip from the first level
    // where it reaches it.
    bool done[3] = {false, false, false};
    int doneCount = 0;
    int32_t j = 0;
    for (; j < kSize && doneCount < 3; ++j) {
        for (int c = 0; c < 3; ++c) {
            if (done[c]) {
                tables[c][j] = clip;
                continue;
            }
            uint16_t v = TruncU16(curve[c].Interpolate(j / w) * w * gain[c]);
            if (v >= clip) {
                v = clip;
                done[c] = true;
                ++doneCount;
            }
            tables[c][j] = v;
        }
    }
    for (; j < kSize; ++j)
        for (int c = 0; c < 3; ++c)
            tables[c][j] = clip;
    return kOvkOk;
}

struct ListPoint {
    int64_t x;
    int64_t y;
};

// One channel's table from its point list. Every product is taken in 64
// bits (128 for the end point's line), so scales that gains below 1 make
// huge stay exact. The walk writes only the table: a segment reaching
// beyond it fills up to entry 65535 along its own line and ends the fill.
void BuildFromPoints(int32_t black, int32_t scale, const OvkFDevelopLevelPoint* points, int32_t n, uint16_t* table)
{
    ListPoint list[OvkFDevelopParamBlock::kMaxLevelPoints + 3];
    int m = 0;
    list[m++] = {black, 0};
    if (n == 0) {
        list[m++] = {scale, 4087};
    } else {
        for (int32_t i = 0; i < n; ++i)
            list[m++] = {int64_t(points[i].x) * scale / 4087, points[i].y};
    }
    // The end point continues the line through the two points before it;
    // two points at one x continue level instead of dividing by zero.
    const ListPoint& a = list[m - 2];
    const ListPoint& b = list[m - 1];
    int64_t yEnd = b.y;
    if (b.x != a.x) {
        const __int128 rise = static_cast<__int128>(b.y - a.y) * static_cast<__int128>(kSize - a.x) /
                              static_cast<__int128>(b.x - a.x);
        const __int128 y = static_cast<__int128>(a.y) + rise;
        yEnd = y > static_cast<__int128>(INT64_MAX)   ? INT64_MAX
               : y < static_cast<__int128>(INT64_MIN) ? INT64_MIN
                                                      : static_cast<int64_t>(y);
    }
    list[m++] = {kSize, yEnd};

    memset(table, 0, sizeof(uint16_t) * kSize);
    ListPoint previous = {0, 0};
    for (int i = 0; i < m; ++i) {
        const ListPoint& p = list[i];
        if (p.x > previous.x) {
            const int64_t from = previous.x > 0 ? previous.x : 0;
            const int64_t to = p.x < kSize ? p.x : kSize;
            const double x0 = double(previous.x), y0 = double(previous.y);
            for (int64_t k = from; k < to; ++k)
                table[k] = TruncU16(y0 + (double(k) - x0) * (double(p.y) - y0) / (double(p.x) - x0));
            if (p.x >= kSize)
                break;  // the table is full
        }
        previous = p;
    }
}

void BuildFromPointLists(const OvkFDevelopParamBlock& block, uint16_t* const tables[3])
{
    int32_t n = block.pointCount;
    n = n < 0 ? 0 : n > OvkFDevelopParamBlock::kMaxLevelPoints ? OvkFDevelopParamBlock::kMaxLevelPoints : n;
    const int32_t black[3] = {block.blackB, block.blackG, block.blackR};
    const int32_t scale[3] = {block.pointScaleB, block.pointScaleG, block.pointScaleR};
    for (int c = 0; c < 3; ++c)
        BuildFromPoints(black[c], scale[c], block.Points(c), n, tables[c]);

    // White clip: the smallest of the three tables at their white levels
    // (levels beyond the table read its last entry).
    uint16_t clip = 4087;
    if (block.whiteB > 0 && block.whiteG > 0 && block.whiteR > 0) {
        const int32_t white[3] = {block.whiteB, block.whiteG, block.whiteR};
        clip = 65535;
        for (int c = 0; c < 3; ++c) {
            const uint16_t v = tables[c][white[c] < kSize ? white[c] : kSize - 1];
            if (v < clip)
                clip = v;
        }
    }
    for (int c = 0; c < 3; ++c)
        for (int32_t k = 0; k < kSize; ++k)
            if (tables[c][k] > clip)
                tables[c][k] = clip;
}

}  // namespace ovkf_develop_levels
}  // namespace

OvkZResult OvkFDevelop::BuildLevelTables(const OvkFDevelopParamBlock& block, uint16_t* const tables[3])
{
    if (tables == nullptr || tables[0] == nullptr || tables[1] == nullptr || tables[2] == nullptr)
        return kOvkFErrGeneral;
    if (block.curves.HasCurves())
        return ovkf_develop_levels::BuildFromCurves(block, tables);
    ovkf_develop_levels::BuildFromPointLists(block, tables);
    return kOvkOk;
}
