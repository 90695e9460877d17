// Refinement pass: constant colours stay, the interpolated channels follow
// the neighbours' colour differences, the first column reads column 1 on
// both sides, and results are held at 0.
#include <gtest/gtest.h>

#include <vector>

#include "DevelopTestSupport.h"
#include "OvkFDevelopDemosaic.h"

namespace {
namespace ovkf_develop_refine_test {

using Rows = std::vector<std::vector<OvkFDevelopPixel>>;

Rows Constant(int w, int h, int b, int g, int r)
{
    Rows rows(static_cast<size_t>(h), std::vector<OvkFDevelopPixel>(static_cast<size_t>(w)));
    for (auto& row : rows)
        for (OvkFDevelopPixel& p : row) {
            p = {};
            p.channel0 = uint16_t(b);
            p.channel1 = uint16_t(g);
            p.channel2 = uint16_t(r);
            p.edgeStrength = 9;
            p.direction = 140;
            p.diagonal = 128;
            p.markVertical = 1;
        }
    return rows;
}

Rows Refine(const Rows& rows)
{
    const int w = int(rows[0].size()), h = int(rows.size());
    develop_test::PixelRows source{rows};
    OvkFDevelopRefine refine;
    const OvkFImageDescription d = develop_test::Description(112, w, h);
    EXPECT_EQ(refine.Setup(&d, nullptr, develop_test::PixelRows::Pull, nullptr), kOvkOk);
    Rows out(static_cast<size_t>(h), std::vector<OvkFDevelopPixel>(static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(refine.ProcessRow(&source, out[size_t(y)].data()), kOvkOk);
    return out;
}

TEST(OvkFDevelopRefine, ConstantColourStays)
{
    for (int w : {1, 2, 3, 6})
        for (int h : {1, 2, 5}) {
            const Rows in = Constant(w, h, 700, 2100, 1300);
            const Rows out = Refine(in);
            for (int y = 0; y < h; ++y)
                EXPECT_EQ(memcmp(out[size_t(y)].data(), in[size_t(y)].data(), size_t(w) * sizeof(OvkFDevelopPixel)), 0)
                    << w << " x " << h << " row " << y;
        }
}

TEST(OvkFDevelopRefine, FollowsNeighbourDifferences)
{
    // Row 3, column 3 is blue (code 0). Its four green neighbours show
    // green - blue = 50: the new green is the own blue + 50. Its diagonal
    // neighbours show red - blue = -30, -10, -30, -10: the new red is own
    // blue - 20.
    Rows in = Constant(7, 7, 1000, 1000, 1000);
    for (auto [y, x] : {std::pair{2, 3}, std::pair{4, 3}, std::pair{3, 2}, std::pair{3, 4}}) {
        in[size_t(y)][size_t(x)].channel0 = 400;
        in[size_t(y)][size_t(x)].channel1 = 450;
    }
    int k = 0;
    for (auto [y, x] : {std::pair{2, 2}, std::pair{2, 4}, std::pair{4, 2}, std::pair{4, 4}}) {
        in[size_t(y)][size_t(x)].channel0 = 500;
        in[size_t(y)][size_t(x)].channel2 = uint16_t(k++ % 2 ? 490 : 470);
    }
    in[3][3].channel0 = 800;
    const Rows out = Refine(in);
    EXPECT_EQ(out[3][3].channel0, 800);
    EXPECT_EQ(out[3][3].channel1, 850);
    EXPECT_EQ(out[3][3].channel2, 780);
    EXPECT_EQ(out[3][3].direction, 140);  // analysis bytes copied
    EXPECT_EQ(out[3][3].markVertical, 1);
}

TEST(OvkFDevelopRefine, FirstColumnReadsColumnOneTwice)
{
    // Row 1, column 0 is green on a blue row (code 2): blue from left and
    // right, both column 1 here (green - blue = 100 there), red from above
    // and below (green - red = 300 and 500).
    Rows in = Constant(4, 3, 1000, 1000, 1000);
    in[1][1].channel0 = 900;
    in[1][2].channel0 = 0;  // column 2 is never read for column 0
    in[0][0].channel2 = 700;
    in[2][0].channel2 = 500;
    in[1][0].channel1 = 2000;
    const Rows out = Refine(in);
    EXPECT_EQ(out[1][0].channel0, 2000 - 100);
    EXPECT_EQ(out[1][0].channel2, 2000 - 400);
}

TEST(OvkFDevelopRefine, ResultsBelowZeroAreHeld)
{
    // A red (row 0, column 0) of 10 whose greens show green - red = 500.
    Rows in = Constant(4, 4, 0, 0, 0);
    in[0][0].channel2 = 10;
    for (auto& row : in)
        for (OvkFDevelopPixel& p : row)
            p.channel1 = 0, p.channel2 = p.channel2 ? p.channel2 : 500;
    const Rows out = Refine(in);
    EXPECT_EQ(out[0][0].channel1, 0);  // 10 - 500 held at 0
}

}  // namespace ovkf_develop_refine_test
}  // namespace
