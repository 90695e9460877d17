// Filling the develop block from the raw development settings: every group's
// setting codes over a preset block.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "OvkRawDevelopParams.h"

namespace {
namespace ovk_raw_develop_params_fill_test {

// A preset as a raw kind would leave it: two colour matrices, gammas,
// output tables, a few stage settings.
void Preset(OvkFDevelopParamBlock* b)
{
    // The two matrices have different diagonals, 1.5 and 1.2, so that a test can see whether each
    // was kept, multiplied or replaced.
    b->matrixCount = 2;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            b->colorMatrices[0][i][j] = i == j ? 1.5 : -0.25;
            b->colorMatrices[1][i][j] = i == j ? 1.2 : -0.1;
        }
    // 2.4 differs from the 1.0 and 2.2 that SetColorMatrix falls back to, so a kept gamma cannot
    // be mistaken for a default one.
    b->gammaB = b->gammaG = b->gammaR = 2.4;
    b->outCurvesOn = 1;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4088; ++i)
            b->outCurves[c][i] = uint16_t(i / 2);
    b->tmcParams.tmcCoefficient = 40;
    b->demosaicMethod = 4;
    b->nrLevel = 2;
    b->sharpParams[0] = 50;
    b->dgcOn = 1;
    b->highlightSoftClip = 0;
    // The noise cut level and the shading count are set to non-zero values because even a default
    // set must clear them.
    b->noiseCutLevel = 5;
    b->shadingParams.shadingCountG = 3;
}

}  // namespace ovk_raw_develop_params_fill_test
}  // namespace

TEST(OvkRawDevelopParamsFill, DefaultSetKeepsThePreset)
{
    // expected never goes through FillDevelopBlock; it stays as the reference for b.
    OvkFDevelopParamBlock expected, b;
    ovk_raw_develop_params_fill_test::Preset(&expected);
    ovk_raw_develop_params_fill_test::Preset(&b);
    // These three get values other than the expected results, which shows that the fill writes
    // them even when the set asks for nothing.
    b.olNoiseCut = 1;
    b.outputMode = 2;
    b.reduction = 4;
    OvkRawDevelopParams p;
    ASSERT_EQ(p.FillDevelopBlock(&b), kOvkOk);
    // A byte comparison, so the default set must leave the matrices bit for bit as they were,
    // without even a rounding difference.
    EXPECT_EQ(memcmp(b.colorMatrices, expected.colorMatrices, sizeof b.colorMatrices), 0);
    EXPECT_EQ(b.matrixCount, 2);
    EXPECT_EQ(b.gammaG, 2.4);
    EXPECT_EQ(memcmp(b.outCurves, expected.outCurves, sizeof b.outCurves), 0);
    EXPECT_EQ(b.outCurvesOn, 1);
    EXPECT_EQ(b.tmcParams.tmcCoefficient, 40);
    EXPECT_EQ(b.demosaicMethod, 4);
    EXPECT_EQ(b.nrLevel, 2);
    EXPECT_EQ(b.sharpParams[0], 50);
    EXPECT_EQ(b.dgcOn, 1);
    EXPECT_EQ(b.highlightSoftClip, 0);
    EXPECT_EQ(b.pointScaleR, 65535);
    // Shading and the noise cut are switched off; the always-written fields.
    EXPECT_EQ(b.shadingParams.shadingCountG, 0);
    EXPECT_EQ(b.noiseCutLevel, 0);
    EXPECT_EQ(b.noiseCut4, 255);
    EXPECT_EQ(b.olNoiseCut, 0);
    EXPECT_EQ(b.outputMode, 0);
    EXPECT_EQ(b.reduction, 1);
}

TEST(OvkRawDevelopParamsFill, WhiteBalanceAndExposure)
{
    OvkFDevelopParamBlock b;
    b.pointScaleR = b.pointScaleB = 4095;
    b.gainRed = 3.0;
    OvkRawDevelopParams p;
    const double red = 2.0, blue = 0.5;
    ASSERT_EQ(p.SetWhiteBalance(2, &red, &blue, nullptr), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&b), kOvkOk);
    EXPECT_EQ(b.pointScaleR, 2048);  // floor(2047.5 + 0.5)
    // The point scale is divided by the gain: 4095 / 0.5 = 8190. A smaller gain therefore gives a
    // larger scale.
    EXPECT_EQ(b.pointScaleB, 8190);
    EXPECT_EQ(b.gainRed, 2.0);  // mode 2 replaces the camera's gains
    EXPECT_EQ(b.gainBlue, 0.5);

    // Mode 3 combines; a gain of 0 gives the extreme scale, not a crash.
    OvkFDevelopParamBlock c;
    // Under mode 3 this 3.0 is multiplied by the set's red gain of 2, giving the 6.0 checked
    // below.
    c.gainRed = 3.0;
    const double zero = 0.0;
    ASSERT_EQ(p.SetWhiteBalance(3, &red, &zero, nullptr), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&c), kOvkOk);
    EXPECT_EQ(c.gainRed, 6.0);
    EXPECT_EQ(c.pointScaleB, INT32_MAX);
    // The scale is divided by the set's own gain, not by the combined 6.0: 65535 / 2 = 32767.5,
    // which rounds up to 32768.
    EXPECT_EQ(c.pointScaleR, 32768);

    // Exposure: limited to 0 .. 65535 and truncated.
    struct Case {
        int setting;
        double gain;
        int32_t scale;
        int32_t expected;
        double overall;
    };
    // The scale is divided by the gain and then limited. 40000 / 0.5 = 80000 is held at 65535,
    // 1000 / 3 is cut to 333, and 1000 / -1 is raised to 0. A zero gain gives 65535 for a scale of
    // 1000, but 0 when the scale is 0 as well.
    const Case kCases[] = {{3, 0.5, 40000, 65535, 1.0}, {3, 4.0, 40000, 10000, 1.0}, {2, 3.0, 1000, 333, 1.0},
                           {3, -1.0, 1000, 0, 1.0},     {2, 0.0, 1000, 65535, 1.0},  {2, 0.0, 0, 0, 1.0}};
    for (const Case& k : kCases) {
        OvkFDevelopParamBlock e;
        e.pointScaleG = k.scale;
        // Starting from 2.0 separates multiplying from replacing; a start of 1.0 would give the
        // same result for both.
        e.gainOverall = 2.0;
        OvkRawDevelopParams q;
        ASSERT_EQ(q.SetExposure(k.setting, &k.gain), kOvkOk);
        ASSERT_EQ(q.FillDevelopBlock(&e), kOvkOk);
        EXPECT_EQ(e.pointScaleG, k.expected) << k.gain;
        // Setting 3 multiplies the block's overall gain and setting 2 replaces it: a gain of 0.5
        // gives 1.0 under 3, and a gain of 3 gives 3.0 under 2. The gain is stored unlimited, even
        // when negative.
        EXPECT_EQ(e.gainOverall, (k.setting == 2 ? 1.0 : 2.0) * k.gain) << k.gain;
    }
}

TEST(OvkRawDevelopParamsFill, SaturationAndColourMatrices)
{
    using namespace ovk_raw_develop_params_fill_test;
    // Mode 0: saturation 100 gives no matrix stage; 50 gives diagonal 2/3
    // and 1/6 elsewhere.
    OvkFDevelopParamBlock b;
    Preset(&b);
    OvkRawDevelopParams p;
    // Mode 0 drops both preset matrices, and since no gamma is given it takes 1.0 in place of the
    // preset's 2.4.
    ASSERT_EQ(p.SetColorMatrix(0, nullptr, nullptr), kOvkOk);
    ASSERT_EQ(p.SetSaturation(2, 100), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&b), kOvkOk);
    EXPECT_EQ(b.matrixCount, 0);
    EXPECT_EQ(b.gammaR, 1.0);
    ASSERT_EQ(p.SetSaturation(2, 50), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&b), kOvkOk);
    ASSERT_EQ(b.matrixCount, 1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(b.colorMatrices[0][i][j], i == j ? 2.0 / 3 : 1.0 / 6, 1e-15) << i << j;

    // Mode 2: the user matrix times saturation replaces the kind's.
    OvkFDevelopParamBlock c;
    Preset(&c);
    OvkZMatrix3 user = OvkZMatrix3::Zero();
    user.row[0] = OvkZVector3(0, 0, 1);  // blue becomes red
    user.row[1] = OvkZVector3(0, 1, 0);
    user.row[2] = OvkZVector3(1, 0, 0);
    const double gamma = 2.0;
    ASSERT_EQ(p.SetColorMatrix(2, &user, &gamma), kOvkOk);
    ASSERT_EQ(p.SetSaturation(2, 0), kOvkOk);  // grey mean
    ASSERT_EQ(p.FillDevelopBlock(&c), kOvkOk);
    ASSERT_EQ(c.matrixCount, 1);
    // Saturation 0 turns every output into the mean of the channels, and reordering channels does
    // not change a mean, so the entry is 1/3. The preset would have left -0.25 here.
    EXPECT_NEAR(c.colorMatrices[0][0][2], 1.0 / 3, 1e-15);
    EXPECT_EQ(c.gammaB, 2.0);

    // Mode 150: every kind matrix times the user matrix (applied after it).
    OvkFDevelopParamBlock d;
    Preset(&d);
    ASSERT_EQ(p.SetColorMatrix(150, &user, nullptr), kOvkOk);
    // Setting 0 turns the saturation step off, so the value 0 beside it does not grey the result;
    // the exact checks below depend on that.
    ASSERT_EQ(p.SetSaturation(0, 0), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&d), kOvkOk);
    ASSERT_EQ(d.matrixCount, 2);
    // Row 0 of M0 U: M0's row 0 (1.5, -0.25, -0.25) with channels 0 and 2 swapped.
    EXPECT_EQ(d.colorMatrices[0][0][0], -0.25);
    EXPECT_EQ(d.colorMatrices[0][0][2], 1.5);
    // The user matrix swaps channels 0 and 2 only, so the middle column of the second matrix stays
    // at 1.2.
    EXPECT_EQ(d.colorMatrices[1][1][1], 1.2);
    EXPECT_EQ(d.gammaG, 2.2);

    // Any other mode keeps the kind's gammas and matrices (times S).
    OvkFDevelopParamBlock e;
    Preset(&e);
    // With no matrix in the block, mode 1 still yields one, and its centre is 1.0 where the preset
    // had stored 1.5. This differs from mode 0, which leaves the count at 0 when saturation
    // changes nothing.
    e.matrixCount = 0;
    ASSERT_EQ(p.SetColorMatrix(1, nullptr, nullptr), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&e), kOvkOk);
    EXPECT_EQ(e.matrixCount, 1);
    EXPECT_EQ(e.colorMatrices[0][1][1], 1.0);
    EXPECT_EQ(e.gammaG, 2.4);
}

TEST(OvkRawDevelopParamsFill, OutputTables)
{
    std::vector<uint16_t> identity(4088), reverse(4088);
    for (int i = 0; i < 4088; ++i) {
        identity[size_t(i)] = uint16_t(i);
        reverse[size_t(i)] = uint16_t(4087 - i);
    }
    // 20002 with identity tables and gamma 2.2: the identity within one unit.
    OvkFDevelopParamBlock b;
    OvkRawDevelopParams p;
    const double gamma = 2.2;
    ASSERT_EQ(p.SetColorMatrix(2, nullptr, &gamma), kOvkOk);
    // With 4087 as the last argument the samples are used directly and entry 4087 is read too, as
    // the reverse[4087] check below shows, so the arrays must hold 4088 entries.
    ASSERT_EQ(p.SetCurveTables(20002, identity.data(), identity.data(), identity.data(), 4087, 4087), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&b), kOvkOk);
    EXPECT_EQ(b.outCurvesOn, 1);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4088; ++i)
            ASSERT_NEAR(b.outCurves[c][i], i, 1) << c << " " << i;

    // 10000 over tables that run to 4095: 4095 looks up 4087, 1 looks up 0.
    OvkFDevelopParamBlock c;
    // Mode 10000 passes the block's existing output values through the set's table, so the block
    // needs curves of its own first.
    c.outCurvesOn = 1;
    c.outCurves[0][10] = 4095;
    c.outCurves[0][11] = 1;
    c.outCurves[0][12] = 65535;
    OvkRawDevelopParams q;
    ASSERT_EQ(q.SetCurveTables(10000, reverse.data(), reverse.data(), reverse.data(), 4087, 4087), kOvkOk);
    ASSERT_EQ(q.FillDevelopBlock(&c), kOvkOk);
    EXPECT_EQ(c.outCurves[0][10], 0);  // reverse[4087]
    // 1 * 4087 / 4095 is just under 1 and is cut to index 0, giving reverse[0] = 4087. Rounding
    // would pick index 1 and give 4086.
    EXPECT_EQ(c.outCurves[0][11], 4087);
    EXPECT_EQ(c.outCurves[0][12], 0);  // held at the table's end

    // 11000 without tables is as 20002; 20000 switches them off; a gamma of
    // 0 stays inside the set's table.
    OvkFDevelopParamBlock d;
    ASSERT_EQ(p.SetCurveTables(11000, reverse.data(), reverse.data(), reverse.data(), 4087, 4087), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&d), kOvkOk);
    EXPECT_NEAR(d.outCurves[1][0], 4087, 1);
    EXPECT_NEAR(d.outCurves[1][4087], 0, 1);
    const double zero = 0.0;
    ASSERT_EQ(p.SetColorMatrix(2, nullptr, &zero), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&d), kOvkOk);
    // Mode 20000 needs no arrays. The block still has its curves on from the fills above, so the 0
    // below shows that they are really switched off.
    ASSERT_EQ(p.SetCurveTables(20000, nullptr, nullptr, nullptr, 0, 0), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&d), kOvkOk);
    EXPECT_EQ(d.outCurvesOn, 0);
}

TEST(OvkRawDevelopParamsFill, ShadingDemosaicAndStages)
{
    // A fall-off of 0.8 becomes a block gain of 1.25; strength 0 flattens.
    OvkZCurvePoints curve;
    const OvkZPointW points[2] = {{0.0, 1.0}, {0.5, 0.8}};
    ASSERT_EQ(curve.SetPoints(points, 2, false), kOvkOk);
    OvkRawDevelopParams p;
    // Without a strength the fall-off applies in full. The curves are passed in the order blue,
    // green, red, so the last null leaves red with no points.
    ASSERT_EQ(p.SetShading(2, nullptr, &curve, &curve, nullptr), kOvkOk);
    OvkFDevelopParamBlock b;
    ASSERT_EQ(p.FillDevelopBlock(&b), kOvkOk);
    EXPECT_EQ(b.shadingParams.shadingCountB, 2);
    EXPECT_EQ(b.shadingParams.shadingCountR, 0);
    EXPECT_EQ(b.shadingParams.shadingPointsG[1].radius, 0.5);
    // The gain is the inverse of the fall-off: 1 / 0.8 = 1.25.
    EXPECT_DOUBLE_EQ(b.shadingParams.shadingPointsG[1].gain, 1.25);
    const double none = 0.0;
    ASSERT_EQ(p.SetShading(2, &none, &curve, nullptr, nullptr), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&b), kOvkOk);
    EXPECT_EQ(b.shadingParams.shadingPointsB[1].gain, 1.0);

    // Curves longer than the block's 64 points give their first 64.
    std::vector<OvkZPointW> many(100);
    // Radii run from 0 to 1 and fall-off from 1.0 to 0.505, so every point is distinct and a wrong
    // one would be noticed.
    for (int i = 0; i < 100; ++i)
        many[size_t(i)] = {i / 99.0, 1.0 - i / 200.0};
    ASSERT_EQ(curve.SetPoints(many.data(), 100, false), kOvkOk);
    ASSERT_EQ(p.SetShading(2, nullptr, &curve, &curve, &curve), kOvkOk);
    OvkFDevelopParamBlock c;
    c.reserved[0] = 0x77;
    ASSERT_EQ(p.FillDevelopBlock(&c), kOvkOk);
    EXPECT_EQ(c.shadingParams.shadingCountR, 64);
    // Point 63 keeps its own radius of 63 / 99. Spreading 64 points over the whole curve would
    // have put the last one at 1.0.
    EXPECT_EQ(c.shadingParams.shadingPointsR[63].radius, 63 / 99.0);
    EXPECT_EQ(c.shadingParams.reserved[0], 0);  // nothing past the arrays
    EXPECT_EQ(c.redScale, 1.0);

    // Demosaic, NR, sharpening, noise cut, DGC, highlight, reduction.
    OvkFDevelopParamBlock d;
    OvkRawDevelopParams q;
    ASSERT_EQ(q.SetDemosaic(4, nullptr, nullptr, nullptr, 0), kOvkOk);
    ASSERT_EQ(q.SetNoiseReduction(0), kOvkOk);
    const int strength = 70, size = 2;
    ASSERT_EQ(q.SetSharpen(3, &strength, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              kOvkOk);
    ASSERT_EQ(q.SetOLNoiseCut(5), kOvkOk);
    ASSERT_EQ(q.SetReduction(3), kOvkOk);
    // These settings are plain fields without a setter call here, so each setting code and its
    // value must be written together.
    q.noiseCutSetting = 2;
    q.noiseCutStrength = 12;
    q.noiseCut2Setting = 0;
    q.dgcSetting = 2;
    q.dgcParam = 7;
    q.highlightSetting = 1;
    q.outputMode = 3;
    ASSERT_EQ(q.FillDevelopBlock(&d), kOvkOk);
    EXPECT_EQ(d.demosaicMethod, 2);
    // Demosaic setting 4 is translated, not copied: the block gets method 2 with 4 refinement
    // passes.
    EXPECT_EQ(d.refinePasses, 4);
    EXPECT_EQ(d.nrLevel, 0);
    EXPECT_EQ(d.sharpParams[0], 70);
    EXPECT_EQ(d.sharpParams[1], 2);
    // Plain sharpening with setting 3 takes strength and size only; the third value reaches the
    // block as -1.
    EXPECT_EQ(d.sharpParams[2], -1);
    EXPECT_EQ(d.sharpOnLuma, 0);
    // The setting 5 is reduced to a flag of 1.
    EXPECT_EQ(d.olNoiseCut, 1);
    EXPECT_EQ(d.noiseCutLevel, 12);
    EXPECT_EQ(d.noiseCut2, 30);
    EXPECT_EQ(d.noiseCut3, 128);
    // Setting 0 for the second noise cut brings this to 0, whereas the default set leaves 255.
    EXPECT_EQ(d.noiseCut4, 0);
    EXPECT_EQ(d.dgcOn, 1);
    EXPECT_EQ(d.dgcParam, 7);
    EXPECT_EQ(d.highlightSoftClip, 0);
    EXPECT_EQ(d.reduction, 3);
    EXPECT_EQ(d.outputMode, 3);
}

TEST(OvkRawDevelopParamsFill, LevelCurvesReplaceTheGains)
{
    OvkRawDevelopParams p;
    const OvkZPointW line[2] = {{0.0, 0.0}, {1.0, 0.9}};
    // One filled curve out of the record is enough for the block to report that it has curves.
    ASSERT_EQ(p.levelRecord.curve[1].SetPoints(line, 2, false), kOvkOk);
    const double red = 1.5, blue = 1.25, exposure = 0.75;
    ASSERT_EQ(p.SetWhiteBalance(3, &red, &blue, nullptr), kOvkOk);
    ASSERT_EQ(p.SetExposure(3, &exposure), kOvkOk);
    OvkFDevelopParamBlock b;
    b.gainRed = 4.0;
    ASSERT_EQ(p.FillDevelopBlock(&b), kOvkOk);
    EXPECT_TRUE(b.curves.HasCurves());
    EXPECT_TRUE(b.curves.curve[1] == p.levelRecord.curve[1]);
    // Mode 3 would normally combine to 4.0 * 1.5 = 6. With level curves present the set's gain
    // replaces the block's, so the result is 1.5.
    EXPECT_EQ(b.gainRed, 1.5);
    EXPECT_EQ(b.gainBlue, 1.25);
    EXPECT_EQ(b.gainOverall, 0.75);
    // A null block is refused with -1 and is not dereferenced.
    EXPECT_EQ(p.FillDevelopBlock(nullptr), -1);
}
