// The camera develop set-up: white-balance modes, the PEF matrices and
// colour space, the PEF gamma by curve mode, the PEF sharpening table by
// exposure index, the .trf built-in tone curve, the members without output
// curves and the Mamiya matrix.
#include <gtest/gtest.h>

#include <math.h>

#include <memory>

#include "OvkFDevelop.h"
#include "OvkRawDevelopParams.h"
#include "OvkRawSourceCamera.h"
#include "OvkZCurve.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovk_raw_camera_setup_test {

// Runs OvkRawCameraSetupDevelop for several raw kinds and checks the develop block it fills, along
// with the colour space and code it returns. SetUpWith builds a fresh Result for each call and
// loads the default block before the set-up, so nothing carries over from one case to the next.
// Camera supplies values whose two matrices differ, which lets a test tell from one element which
// matrix was used. The sharpening table and the Mamiya matrix are also read directly, without a
// set-up.
struct Result {
    std::unique_ptr<OvkFDevelopParamBlock> block{new OvkFDevelopParamBlock};
    // Neither -7 is a value the tests expect, so a colour space or code that was never written
    // fails its comparison.
    int colorSpace = -7;
    OvkZResult code = -7;
};

Result SetUpWith(OvkRawSetupKind kind, const OvkRawCameraValues& camera, const OvkRawDevelopParams& params)
{
    Result r;
    // Must come before the set-up: the tests also read fields that a kind may leave alone, and
    // these need known values.
    OvkFDevelop::SetDefaultParamBlock(r.block.get());
    r.code = OvkRawCameraSetupDevelop(kind, camera, r.block.get(), &params, &r.colorSpace);
    return r;
}

OvkRawCameraValues Camera()
{
    OvkRawCameraValues c;
    c.red = 2.5;
    c.blue = 1.25;
    c.green = 1.0;
    for (int i = 0; i < 9; ++i) {
        // In a row-major 3x3 matrix, i % 4 == 0 picks entries 0, 4 and 8, the diagonal. 2.0 marks
        // the first matrix and 3.0 the second.
        c.matrix[i] = i % 4 == 0 ? 2.0 : 0.0;
        c.matrixB[i] = i % 4 == 0 ? 3.0 : 0.0;
    }
    c.iso = 100;
    return c;
}

TEST(OvkRawCameraSetup, WhiteBalanceModeZeroIsNeutralAndModeOneTheCameras)
{
    for (OvkRawSetupKind kind : {OvkRawSetupKind::kTrf, OvkRawSetupKind::kNef, OvkRawSetupKind::kPef}) {
        OvkRawDevelopParams params;
        const double r = 3.0, b = 4.0;
        // Gains of 3 and 4 are offered with mode 1, yet the block must show the camera's 2.5 and
        // 1.25.
        ASSERT_EQ(params.SetWhiteBalance(1, &r, &b, nullptr), kOvkOk);
        Result one = SetUpWith(kind, Camera(), params);
        ASSERT_EQ(one.code, kOvkOk);
        EXPECT_DOUBLE_EQ(one.block->gainRed, 2.5);
        EXPECT_DOUBLE_EQ(one.block->gainBlue, 1.25);
        params.wbMode = 0;
        Result zero = SetUpWith(kind, Camera(), params);
        EXPECT_DOUBLE_EQ(zero.block->gainRed, 1.0);
        EXPECT_DOUBLE_EQ(zero.block->gainBlue, 1.0);
        // Mode 3 multiplies the camera's gains by the set's: 2.5 * 2 = 5 and 1.25 * 2 = 2.5. The
        // fields are written directly, so no setter resets them.
        params.wbMode = 3;
        params.wbGainRed = 2.0;
        params.wbGainBlue = 2.0;
        Result times = SetUpWith(kind, Camera(), params);
        EXPECT_DOUBLE_EQ(times.block->gainRed, 5.0);
        EXPECT_DOUBLE_EQ(times.block->gainBlue, 2.5);
    }
}

TEST(OvkRawCameraSetup, PefColourSpaceChoosesTheSecondMatrixAndGammaFollowsTheCurveMode)
{
    OvkRawCameraValues c = Camera();
    c.colorSpace = 1;
    OvkRawDevelopParams params;
    const double gamma = 2.2;
    ASSERT_EQ(params.SetColorMatrix(1, nullptr, &gamma), kOvkOk);
    Result r = SetUpWith(OvkRawSetupKind::kPef, c, params);
    EXPECT_EQ(r.colorSpace, 1);
    // 3.0 can only come from the diagonal of matrixB; the first matrix would give 2.0.
    EXPECT_DOUBLE_EQ(r.block->colorMatrices[0][0][0], 3.0);
    EXPECT_EQ(r.block->matrixCount, 1);
    EXPECT_NEAR(r.block->gammaR, 1.0, 1e-12);  // 2.2 / 2.2

    // With this curve mode the set's gamma reaches the block undivided, where the case above
    // divided it by 2.2.
    params.curveMode = 20001;
    r = SetUpWith(OvkRawSetupKind::kPef, c, params);
    EXPECT_DOUBLE_EQ(r.block->gammaR, 2.2);

    c.colorSpace = 0;
    params.curveMode = 999;
    r = SetUpWith(OvkRawSetupKind::kPef, c, params);
    EXPECT_EQ(r.colorSpace, 0);
    EXPECT_DOUBLE_EQ(r.block->colorMatrices[0][0][0], 2.0);
    // PEF fixed presets and output curves from its tone table (none here:
    // the curve is skipped, the tables still switched on).
    EXPECT_EQ(r.block->demosaicThreshold, 100);
    EXPECT_EQ(r.block->outCurvesOn, 1);
}

TEST(OvkRawCameraSetup, PefSharpeningByExposureIndex)
{
    struct Case {
        int e, t, f;
    };
    // Each row is exposure index, then the expected t and f. 3199 and 3200 sit on either side of a
    // step: f goes from 127 to 128 there.
    const Case cases[] = {{1600, 115, 96}, {3199, 119, 127}, {3200, 120, 128}, {199, 40, 25}, {800, 85, 64}};
    for (const Case& c : cases) {
        int t = 0, f = 0;
        OvkRawPefNoiseSharpen(c.e, 100, &t, &f);
        EXPECT_EQ(t, c.t) << c.e;
        EXPECT_EQ(f, c.f) << c.e;
    }
    int t = 0, f = 0;
    // A second argument of 600 brings t down to 70, below the 120 found at 3200 with 100, while f
    // is again 128.
    OvkRawPefNoiseSharpen(5000, 600, &t, &f);
    EXPECT_EQ(t, 70);
    EXPECT_EQ(f, 128);

    // Through the set-up: ISO 1600 at exposure 1 gives E = 1600.
    OvkRawCameraValues c = Camera();
    c.iso = 1600;
    OvkRawDevelopParams params;
    const int strength = 100, size = 3, third = 10, fourth = 50;
    const uint8_t flag = 0;
    ASSERT_EQ(
        params.SetSharpen(10, &strength, &size, &third, &fourth, nullptr, nullptr, nullptr, &flag, nullptr, nullptr),
        kOvkOk);
    Result r = SetUpWith(OvkRawSetupKind::kPef, c, params);
    ASSERT_EQ(r.code, kOvkOk);
}

TEST(OvkRawCameraSetup, TrfBuiltInCurveAndMembersWithoutOutputCurves)
{
    OvkRawCameraValues c = Camera();
    c.toneCurveNumber = 1;
    OvkRawDevelopParams params;
    params.curveMode = 999;
    Result r = SetUpWith(OvkRawSetupKind::kTrf, c, params);
    ASSERT_EQ(r.code, kOvkOk);
    EXPECT_EQ(r.block->outCurvesOn, 1);
    int count = 0;
    // Fetches the same table number as toneCurveNumber, so the expected values follow the
    // library's table and are not copied into the test.
    const uint16_t* table = OvkZTiffExifTalvorn::GetToneTable(&count, nullptr, 1);
    ASSERT_EQ(count, 1024);
    // Entry 4087 is the curve's end; the middle follows the table.
    EXPECT_EQ(r.block->outCurves[0][4087], static_cast<uint16_t>(floor(table[1023] / 65535.0 * 4087 + 0.5)));
    // Output entry 2043 falls at 2043 / 4087 * 1023, about 511.37 in the 1024-entry table, so the
    // expected value lies some 37% of the way from entry 511 to 512.
    const double mid = table[511] / 65535.0 + (table[512] - table[511]) / 65535.0 * (2043.0 / 4087 * 1023 - 511);
    EXPECT_NEAR(r.block->outCurves[1][2043], mid * 4087, 1.0);
    EXPECT_EQ(r.block->demosaicThreshold, 300);
    EXPECT_EQ(r.block->rdRatioMode, 1);

    // The same camera and curve mode that switched the .trf curves on must leave these two kinds
    // without any.
    for (OvkRawSetupKind kind : {OvkRawSetupKind::kNef, OvkRawSetupKind::kMamiya}) {
        Result none = SetUpWith(kind, c, params);
        EXPECT_EQ(none.block->outCurvesOn, 0);
    }
}

TEST(OvkRawCameraSetup, MamiyaMatrixGammaAndSharpening)
{
    const double* t = OvkRawMamiyaMatrix();
    EXPECT_DOUBLE_EQ(t[1], -0.230441);
    EXPECT_DOUBLE_EQ(t[3], -1.096463);
    EXPECT_EQ(OvkRawMamiyaMatrix(), t);  // built once

    OvkRawCameraValues c;
    for (int i = 0; i < 9; ++i)
        c.matrix[i] = t[i];
    OvkRawDevelopParams params;
    const double gamma = 1.5;
    // The gamma of 1.5 given with mode 10 is not used: the block gets 2.2 and colour space 0.
    ASSERT_EQ(params.SetColorMatrix(10, nullptr, &gamma), kOvkOk);
    Result r = SetUpWith(OvkRawSetupKind::kMamiya, c, params);
    EXPECT_EQ(r.colorSpace, 0);
    EXPECT_DOUBLE_EQ(r.block->gammaG, 2.2);
    EXPECT_NEAR(r.block->colorMatrices[0][0][1], -0.230441, 1e-12);
    EXPECT_EQ(r.block->demosaicMethod, 4);
    EXPECT_EQ(r.block->sp0FlatThreshold, 150);

    // Mode 2 brings its own matrix, so its gamma of 1.5 is used and the colour space is reported
    // as -1.
    ASSERT_EQ(params.SetColorMatrix(2, &OvkZMatrix3::Identity(), &gamma), kOvkOk);
    r = SetUpWith(OvkRawSetupKind::kMamiya, c, params);
    EXPECT_EQ(r.colorSpace, -1);
    EXPECT_DOUBLE_EQ(r.block->gammaG, 1.5);
}

}  // namespace ovk_raw_camera_setup_test
}  // namespace
