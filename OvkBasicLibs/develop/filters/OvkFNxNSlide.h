#ifndef OVKFNXNSLIDE_H
#define OVKFNXNSLIDE_H
// The neighbourhood base's sliding sums (folder-internal): the first pixel
// of a row sums the whole kernel, every further pixel adds the difference
// kernel's entries at x + t - n/2 - 1. Columns outside the row repeat the
// first or the last pixel, for the full sum and the updates alike, so the
// update is exact at the edges too.
//
// A pixel kind Px gives kBytes (the pixel's size in the line), kCount (how
// many values are summed) and Get(pixel, values).
#include <stdint.h>

#include "OvkFNxN.h"

namespace OvkFNxNSlideDetail {

inline int32_t ClampColumn(int32_t x, int32_t width)
{
    return x < 0 ? 0 : x >= width ? width - 1 : x;
}

// sums += sign x values over the list (sign 0: each entry's own value).
template <class Px, int Sign>
inline void AddList(const OvkFNxNEntry* list, int32_t count, uint8_t* const* lines, int32_t x, int32_t width,
                    int32_t centre, bool clampColumns, int64_t* sums)
{
    int64_t v[Px::kCount];
    for (int32_t e = 0; e < count; ++e) {
        int32_t column = x + list[e].t - centre - 1;
        if (clampColumns)
            column = ClampColumn(column, width);
        Px::Get(lines[list[e].y] + static_cast<intptr_t>(column) * Px::kBytes, v);
        for (int i = 0; i < Px::kCount; ++i) {
            if (Sign > 0)
                sums[i] += v[i];
            else if (Sign < 0)
                sums[i] -= v[i];
            else
                sums[i] += list[e].value * v[i];
        }
    }
}

}  // namespace OvkFNxNSlideDetail

template <class Px, class Emit>
void OvkFNxN::Slide(uint8_t* const* lines, int32_t width, bool splitAllowed, Emit& emit) const
{
    using namespace OvkFNxNSlideDetail;
    const int32_t n = m_block.size;
    const int32_t centre = n / 2;
    int64_t sums[Px::kCount] = {};
    int64_t v[Px::kCount];
    for (int32_t y = 0; y < n; ++y)
        for (int32_t j = 0; j < n; ++j) {
            const int32_t k = m_block.kernel[y * OvkFNxNBlock::kMaxSize + j];
            if (k == 0)
                continue;
            Px::Get(lines[y] + static_cast<intptr_t>(ClampColumn(j - centre, width)) * Px::kBytes, v);
            for (int i = 0; i < Px::kCount; ++i)
                sums[i] += static_cast<int64_t>(k) * v[i];
        }
    emit(0, sums);

    const Path path = ChoosePath(splitAllowed);
    // Columns x + t - centre - 1 for t = 0 .. n stay inside the row for these x.
    const int32_t firstInner = centre + 1;
    const int32_t lastInner = width - 1 - n + centre + 1;
    for (int32_t x = 1; x < width; ++x) {
        const bool clampColumns = x < firstInner || x > lastInner;
        switch (path) {
        case Path::Split:
            AddList<Px, 1>(m_plus, m_plusCount, lines, x, width, centre, clampColumns, sums);
            AddList<Px, -1>(m_minus, m_minusCount, lines, x, width, centre, clampColumns, sums);
            AddList<Px, 0>(m_other, m_otherCount, lines, x, width, centre, clampColumns, sums);
            break;
        case Path::Sparse:
            AddList<Px, 0>(m_sparse, m_sparseCount, lines, x, width, centre, clampColumns, sums);
            break;
        case Path::Whole:
            AddList<Px, 0>(m_whole, m_wholeCount, lines, x, width, centre, clampColumns, sums);
            break;
        }
        emit(x, sums);
    }
}

#endif
