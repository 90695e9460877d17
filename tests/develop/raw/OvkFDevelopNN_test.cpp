// Nearest-neighbour demosaic: a mosaic of one colour comes out as that
// colour; every value comes from the right position and channel.
#include <gtest/gtest.h>

#include <vector>

#include "DevelopTestSupport.h"
#include "OvkFDevelopDemosaic.h"

using develop_test::Description;
using develop_test::Mosaic;
using develop_test::RowSource;

namespace {
namespace ovkf_develop_nn_test {

// All rows of a picture through nn.
std::vector<std::vector<OvkFDevelopPixel>> RunNearestRows(RowSource* s, int width, int height)
{
    OvkFDevelopNN nn;
    const OvkFImageDescription d = Description(48, width, height);
    EXPECT_EQ(nn.GetParamInfo(nullptr), kOvkOk);
    EXPECT_EQ(nn.Setup(&d, nullptr, RowSource::Pull, nullptr), kOvkOk);
    std::vector<std::vector<OvkFDevelopPixel>> rows;
    for (int y = 0; y < height; ++y) {
        std::vector<OvkFDevelopPixel> row(static_cast<size_t>(width));
        EXPECT_EQ(nn.ProcessRow(s, row.data()), kOvkOk) << y;
        rows.push_back(row);
    }
    EXPECT_EQ(nn.End(), kOvkOk);
    return rows;
}

}  // namespace ovkf_develop_nn_test
}  // namespace

TEST(OvkFDevelopNN, ConstantColourComesBackExactly)
{
    struct Case {
        int width, height;
    };
    const Case kCases[] = {{2, 2}, {5, 3}, {8, 8}, {7, 1}, {1, 4}, {1, 1}, {33, 9}};
    for (const Case& c : kCases) {
        RowSource s = Mosaic(c.width, c.height, 300, 2000, 4000);
        const auto rows = ovkf_develop_nn_test::RunNearestRows(&s, c.width, c.height);
        // Pictures one pixel wide or high lack the other colours' neighbours:
        // they only have to come through.
        if (c.width < 2 || c.height < 2)
            continue;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const OvkFDevelopPixel& p = rows[size_t(y)][size_t(x)];
                ASSERT_EQ(p.channel0, 300) << c.width << "x" << c.height << " " << x << "," << y;
                ASSERT_EQ(p.channel1, 2000) << x << "," << y;
                ASSERT_EQ(p.channel2, 4000) << x << "," << y;
                EXPECT_EQ(p.direction, 128);
                EXPECT_EQ(p.diagonal, 128);
                EXPECT_EQ(p.edgeStrength, 0);
                EXPECT_EQ(p.interpolated, 0);
                EXPECT_EQ(p.markFalling, 0);
            }
    }
}

TEST(OvkFDevelopNN, NeighboursComeFromTheRightPlaces)
{
    // Every raw sample distinct: value = 100 y + x.
    const int w = 4, h = 3;
    RowSource s;
    for (int y = 0; y < h; ++y) {
        std::vector<uint16_t> row(size_t(w) * 3);
        for (int x = 0; x < w; ++x)
            row[size_t(3 * x)] = row[size_t(3 * x + 1)] = row[size_t(3 * x + 2)] = uint16_t(100 * y + x);
        s.rows.push_back(row);
    }
    const auto rows = ovkf_develop_nn_test::RunNearestRows(&s, w, h);
    // The first pixel (red): green from row 1 column 0, blue from row 1 column 1.
    EXPECT_EQ(rows[0][0].channel2, 0);
    EXPECT_EQ(rows[0][0].channel1, 100);
    EXPECT_EQ(rows[0][0].channel0, 101);
    // (1, 0) green on a red row: blue from row 1 column 1, red from the left.
    EXPECT_EQ(rows[0][1].channel0, 101);
    EXPECT_EQ(rows[0][1].channel2, 0);
    // (0, 1) green on a blue row: blue from the right in the first column,
    // red from row 0.
    EXPECT_EQ(rows[1][0].channel0, 101);
    EXPECT_EQ(rows[1][0].channel2, 0);
    // (3, 1) blue: green above, red above-left.
    EXPECT_EQ(rows[1][3].channel0, 103);
    EXPECT_EQ(rows[1][3].channel1, 3);
    EXPECT_EQ(rows[1][3].channel2, 2);
    // (2, 2) red on the last row: row above is row 1.
    EXPECT_EQ(rows[2][2].channel2, 202);
    EXPECT_EQ(rows[2][2].channel1, 102);
    EXPECT_EQ(rows[2][2].channel0, 101);
}
