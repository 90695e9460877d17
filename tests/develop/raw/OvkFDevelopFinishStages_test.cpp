// The finishing stages' defined cases: the sharpening's spike and limit,
// the noise cut's isolated pixel, the noise reduction's red pixel, chroma
// smoothing of a lone colour, the luma blend's plain luma and the low-pass
// on narrow rows.
#include <gtest/gtest.h>

#include "OvkFDevelopFinishStages.h"
#include "StageTestSupport.h"

using stage_test::Flat;
using stage_test::Row;
using stage_test::RunStage;

TEST(SmartSharpTest, AmountsOfTheDefinedDetails)
{
    const OvkFSmartSharpParams p;  // defaults: L 32, U 112, margin 200
    const int32_t small[8] = {10, 10, 10, 10, 10, 10, 10, 10};
    EXPECT_EQ(OvkFSmartSharp::Amount(p, 300, small), -80);  // a spike is lowered
    EXPECT_EQ(OvkFSmartSharp::Amount(p, 100, small), -10);  // limited to its neighbours, then flattened
    EXPECT_EQ(OvkFSmartSharp::Amount(p, 0, small), 0);
    // A detail above U among its like is raised by the large gain.
    const int32_t big[8] = {200, 200, 200, 200, 200, 200, 200, 200};
    EXPECT_EQ(OvkFSmartSharp::Amount(p, 200, big), (200 - 112) * 64 / 256);
}

TEST(SmartSharpTest, FourthChannelModeSharpensOnlyTheFourthSample)
{
    const int w = 9, h = 9;
    auto rows = Flat(w, h, Row{1000, 1000, 1000, 1000});
    rows[4][4 * 4 + 0] = 3000;
    rows[4][4 * 4 + 3] = 3000;
    OvkFImageDescription d = stage_test::Describe(64, w, h);
    d.channelMode = 5;
    OvkFSmartSharp sharp;
    OvkFSmartSharpParams p;
    const auto out = RunStage(&sharp, rows, 64, w, 4, &p, &d);
    ASSERT_EQ(out.size(), size_t(h));
    EXPECT_EQ(out[4][4 * 4 + 0], 3000);  // first sample copied
    EXPECT_LT(out[4][4 * 4 + 3], 3000);  // the spike lowered
}

TEST(NoiseCutTest, AnIsolatedPixelMovesTowardItsNeighbours)
{
    const int w = 9, h = 9;
    auto rows = Flat(w, h, Row{1000, 1000, 1000});
    for (int c = 0; c < 3; ++c)
        rows[4][3 * 4 + size_t(c)] = 3000;
    OvkFNoiseCut cut;
    OvkFNoiseCutParams p;
    p.strength = 0;
    p.isolatedStrength = 100;  // s = min(255, 5 x 100 / 3) = 166
    p.isolatedLevel = 10;
    const auto out = RunStage(&cut, rows, 48, w, 3, &p);
    ASSERT_EQ(out.size(), size_t(h));
    // New colour 1000 (the eight inner neighbours, all alike): 3000 - (254 + 166 x 2000) / 255.
    EXPECT_EQ(out[4][3 * 4], 3000 - (254 + 166 * 2000) / 255);
    EXPECT_EQ(out[0][0], 1000);
    // Strength 0 and no isolated rule: the output is the input.
    OvkFNoiseCut off;
    p.isolatedStrength = 0;
    EXPECT_EQ(RunStage(&off, rows, 48, w, 3, &p), rows);
    EXPECT_FALSE(OvkFNoiseCut::IsActive(p));
}

TEST(DevelopNRTest, ZigzagMeasure)
{
    EXPECT_EQ(OvkFDevelopNR::Zigzag(10, 30, 10, 30), 20);
    EXPECT_EQ(OvkFDevelopNR::Zigzag(30, 10, 30, 10), 20);
    EXPECT_LE(OvkFDevelopNR::Zigzag(10, 20, 30, 40), 0);
    EXPECT_EQ(OvkFDevelopNR::Zigzag(5, 5, 5, 5), 0);
}

TEST(DevelopNRTest, RedPixelTakesTheMeanGreenOfItsRow)
{
    // Row 0: a red pixel at column 2 (code 3) whose green alternates by 20.
    const int w = 6;
    std::vector<OvkFDevelopPixel> in(w), out(w);
    const uint16_t greens[w] = {1020, 1000, 1020, 1000, 1020, 1000};
    for (int x = 0; x < w; ++x) {
        in[size_t(x)] = {};
        in[size_t(x)].channel0 = 500;
        in[size_t(x)].channel1 = greens[x];
        in[size_t(x)].channel2 = 2000;
        in[size_t(x)].direction = 100;
        in[size_t(x)].diagonal = 128;
    }
    OvkFDevelopNR::RowPass(15, 0, in.data(), out.data(), w, false);
    // Column 2, code 3: the green becomes the mean of columns 1 and 3; red untouched.
    EXPECT_EQ(out[2].channel1, 1000);
    EXPECT_EQ(out[2].channel2, 2000);
    EXPECT_EQ(out[2].markHorizontal, 1);
    // An interpolated pixel passes unchanged.
    in[2].interpolated = 1;
    OvkFDevelopNR::RowPass(15, 0, in.data(), out.data(), w, false);
    EXPECT_EQ(out[2].channel1, 1020);
    EXPECT_EQ(out[2].markHorizontal, 0);
}

TEST(DevelopCCTest, ALoneColourTakesItsNeighboursChroma)
{
    const int w = 5, h = 5;
    auto rows = Flat(w, h, Row{1000, 1000, 1000});
    rows[2][3 * 2 + 0] = 400;  // a blue-poor pixel
    rows[2][3 * 2 + 2] = 1600;
    OvkFDevelopCC cc;
    const auto out = RunStage(&cc, rows, 48, w, 3, nullptr);
    ASSERT_EQ(out.size(), size_t(h));
    // Its neighbours are grey: chroma 0, so it becomes grey at its own luma.
    const int32_t luma = static_cast<int32_t>(0.299 * 1600 + 0.587 * 1000 + 0.114 * 400);
    EXPECT_EQ(out[2][3 * 2 + 0], luma);
    EXPECT_EQ(out[2][3 * 2 + 1], luma);
    EXPECT_EQ(out[2][3 * 2 + 2], luma);
    // 48-bit rows and 64-bit rows both; other formats refused.
    const OvkFImageDescription d32 = stage_test::Describe(32, w, h);
    EXPECT_EQ(cc.Setup(&d32, nullptr, stage_test::Words::Pull, nullptr), kOvkFErrBitsPerPixel);
}

TEST(DevelopDGCTest, PlainLumaAndNarrowRows)
{
    OvkFDevelopDGC dgc;
    OvkFDevelopDGCParams p;
    p.dgcParam = 0;
    const auto out = RunStage(&dgc, Flat(3, 3, Row{100, 200, 400, 9}), 64, 3, 5, &p);
    ASSERT_EQ(out.size(), size_t(3));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(out[1][5 * size_t(x) + 4], (100 + 6 * 200 + 3 * 400) / 10);
    OvkFDevelopDGC narrow;
    p.dgcParam = 200;
    const auto two = RunStage(&narrow, Flat(2, 2, Row{100, 200, 400, 9}), 64, 2, 5, &p);
    ASSERT_EQ(two.size(), size_t(2));
    EXPECT_EQ(two[0][4], 9);
    EXPECT_EQ(two[0][9], 9);
    EXPECT_EQ(OvkFDevelopDGC::Curve()[4087], 4087);
    EXPECT_EQ(OvkFDevelopDGC::Curve()[1], 64);  // sqrt(1 / 4087) x 4087 = 63.9
}

TEST(DevelopOLNoiseCutTest, NarrowRowsPassAndAlternationFlattens)
{
    OvkFDevelopOLNoiseCut narrow;
    const auto rows = Flat(10, 12, Row{1000, 3000, 500, 4});
    EXPECT_EQ(RunStage(&narrow, rows, 64, 10, 4, nullptr), rows);
    Row row;
    for (int x = 0; x < 40; ++x)
        row.insert(row.end(), {uint16_t(x % 2 ? 3000 : 1000), 2000, 2000, 5});
    OvkFDevelopOLNoiseCut cut;
    const auto out = RunStage(&cut, std::vector<Row>(12, row), 64, 40, 4, nullptr);
    ASSERT_EQ(out.size(), size_t(12));
    EXPECT_NEAR(out[6][4 * 20], 2000, 40);
    EXPECT_EQ(out[6][4 * 20 + 3], 5);
}
