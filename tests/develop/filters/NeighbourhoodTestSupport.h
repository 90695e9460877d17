#ifndef CORVANE_NEIGHBOURHOODTESTSUPPORT_H
#define CORVANE_NEIGHBOURHOODTESTSUPPORT_H
// Pictures of 16-bit samples for the neighbourhood filters, and a plain
// reference convolution: every output pixel summed over the whole kernel,
// rows and columns outside the picture repeating its edges.
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "../raw/StageTestSupport.h"
#include "OvkFNxN.h"

namespace nxn_test {

using stage_test::Row;

// height rows of width pixels of words samples, each in 0 .. top.
inline std::vector<Row> Random(int width, int height, int words, uint32_t seed, int top = 4087)
{
    std::mt19937 random(seed);
    std::vector<Row> rows(size_t(height), Row(size_t(width) * words));
    for (Row& r : rows)
        for (uint16_t& v : r)
            v = uint16_t(random() % uint32_t(top + 1));
    return rows;
}

// The plain sum of kernel x channel c around (x, y).
inline int64_t Sum(const std::vector<Row>& rows, int words, const OvkFNxNBlock& b, int x, int y, int c)
{
    const int n = b.size, half = n / 2;
    const int height = int(rows.size()), width = int(rows[0].size()) / words;
    int64_t s = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int yy = std::min(std::max(y + i - half, 0), height - 1);
            const int xx = std::min(std::max(x + j - half, 0), width - 1);
            s += int64_t(b.kernel[i * OvkFNxNBlock::kMaxSize + j]) * rows[size_t(yy)][size_t(xx) * words + c];
        }
    return s;
}

inline uint16_t Clamp16(int64_t v)
{
    return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// Colour rows convolved as the neighbourhood base defines it: clamp16(m x
// S / divisor + offset), the division truncating.
inline std::vector<Row> Reference(const std::vector<Row>& rows, int words, const OvkFNxNBlock& b)
{
    std::vector<Row> out(rows.size(), Row(rows[0].size()));
    const int width = int(rows[0].size()) / words;
    const int64_t d = b.divisor == 0 ? 1 : b.divisor;
    for (size_t y = 0; y < rows.size(); ++y)
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                out[y][size_t(x) * words + c] = Clamp16(b.multiplier * Sum(rows, words, b, x, int(y), c) / d +
                                                        b.offset);
            if (words == 4)
                out[y][size_t(x) * 4 + 3] = rows[y][size_t(x) * 4 + 3];
        }
    return out;
}

inline OvkFNxNBlock DefaultBlock()
{
    OvkFNxNBlock b;
    std::unique_ptr<OvkFNxN> f(new OvkFNxN);
    EXPECT_EQ(f->GetDefaultParameter(&b), kOvkOk);
    return b;
}

inline void SetKernel(OvkFNxNBlock* b, int n, int y, int x, int32_t v)
{
    (void)n;
    b->kernel[y * OvkFNxNBlock::kMaxSize + x] = v;
}

}  // namespace nxn_test

#endif
