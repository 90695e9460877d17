// The calibration block's defaults and the calibration scan on synthetic
// flat fields and dark frames.
#include <gtest/gtest.h>

#include "CalibrationTestSupport.h"

using calibration_test::Block;
using calibration_test::Flat;
using calibration_test::kHeight;
using calibration_test::kSeam1;
using calibration_test::kSeam2;
using calibration_test::kWidth;
using calibration_test::NewBlock;
using calibration_test::Shot;
using calibration_test::SmallLayout;
using calibration_test::ZoneOf;

TEST(DevelopDefectScanTest, BlockSizeAndDefaults)
{
    OvkFDevelopDefect stage;
    int32_t info[2] = {};
    ASSERT_EQ(stage.GetParamInfo(info), kOvkOk);
    EXPECT_EQ(info[0], 1);
    EXPECT_EQ(info[1], 88577088);
    EXPECT_EQ(stage.GetDefaultParameter(nullptr), kOvkFErrGeneral);

    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    // Defaults over a block that held something else.
    memset(b.get(), 0x5A, sizeof *b);
    ASSERT_EQ(stage.GetDefaultParameter(b.get()), kOvkOk);
    EXPECT_EQ(b->seamColumn1, 1045);
    EXPECT_EQ(b->seamColumn2, 2070);
    EXPECT_EQ(b->zoneRect2[0], 1541);
    EXPECT_EQ(b->zoneRect3[3], 1038);
    EXPECT_EQ(b->scanRight, 3008);
    EXPECT_EQ(b->scanBottom, 1982);
    EXPECT_EQ(b->detectThreshold, 8);
    EXPECT_EQ(b->classThreshold2, 12);
    EXPECT_EQ(b->classThreshold3, 50);
    EXPECT_EQ(b->edgeAcross, 1000);
    EXPECT_EQ(b->edgeBeside, 500);
    EXPECT_EQ(b->zoneGain2, 4096);
    EXPECT_EQ(b->zoneGain3, 4096);
    EXPECT_EQ(b->flatTargets[0], 125);
    EXPECT_EQ(b->flatTargets[3], 215);
    EXPECT_EQ(b->defectCount, 0);
    EXPECT_EQ(b->gainMapPresent, 0);
    EXPECT_EQ(b->pixelMap[2047][3071][6], 0);
    EXPECT_EQ(b->reserved[sizeof b->reserved - 1], 0);
}

TEST(DevelopDefectScanTest, ZoneMeansLeaveOutSeamsAndRowsAboveTheArea)
{
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    SmallLayout(b.get());
    Shot shot;
    // Zone z holds (z + 1) x the flat levels; the seam columns, the columns
    // and rows outside the area hold 4000.
    shot.value = [](int x, int y) {
        const int z = ZoneOf(x);
        if (z < 0 || y < 2 || y >= 22)
            return 4000;
        return (z + 1) * Flat(100, 200, 300)(x, y) + (y % 2 == 0 && x % 2 == 1 ? 1 : 0);
    };
    ASSERT_EQ(shot.Scan(b.get(), 0), kOvkOk);
    EXPECT_EQ(shot.pulls, 22);  // rows 0 .. scanBottom - 1
    for (int z = 0; z < 3; ++z) {
        EXPECT_EQ(b->zoneMeans[z][0], (z + 1) * 100) << z;
        EXPECT_EQ(b->zoneMeans[z][1], (z + 1) * 200 + 1) << z;  // green of the red rows
        EXPECT_EQ(b->zoneMeans[z][2], (z + 1) * 200) << z;
        EXPECT_EQ(b->zoneMeans[z][3], (z + 1) * 300) << z;
    }
}

TEST(DevelopDefectScanTest, OneBrightPixelGivesOneEntryAndEqualZonesUnitGains)
{
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    SmallLayout(b.get());
    Shot shot;
    shot.value = Flat(1000, 2000, 3000);
    ASSERT_EQ(shot.Scan(b.get(), 0), kOvkOk);
    // One green pixel of zone 2 at 150 % of its zone's mean.
    shot.value = [](int x, int y) { return x == 21 && y == 10 ? 3000 : Flat(1000, 2000, 3000)(x, y); };
    ASSERT_EQ(shot.Scan(b.get(), 1), kOvkOk);
    ASSERT_EQ(b->defectCount, 1);
    EXPECT_EQ(b->defects[0].column, 21);
    EXPECT_EQ(b->defects[0].row, 10);
    EXPECT_EQ(b->defects[0].ratio, 150);
    EXPECT_EQ(b->zoneGain2, 4096);
    EXPECT_EQ(b->zoneGain3, 4096);

    // A pixel 8 % off stays out of the list (the threshold is exclusive),
    // 9 % off is listed; a dark one has a ratio below 100.
    shot.value = [](int x, int y) {
        const int v = Flat(1000, 2000, 3000)(x, y);
        return x == 5 && y == 5 ? v * 108 / 100 : x == 7 && y == 5 ? v * 109 / 100 : x == 40 && y == 20 ? v / 2 : v;
    };
    ASSERT_EQ(shot.Scan(b.get(), 1), kOvkOk);
    ASSERT_EQ(b->defectCount, 2);
    EXPECT_EQ(b->defects[0].column, 7);
    EXPECT_EQ(b->defects[0].ratio, 109);
    EXPECT_EQ(b->defects[1].column, 40);
    EXPECT_EQ(b->defects[1].row, 20);
    EXPECT_EQ(b->defects[1].ratio, 50);
}

TEST(DevelopDefectScanTest, ZoneGainsFromTheRectangles)
{
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    SmallLayout(b.get());
    Shot shot;
    // Zone 2 half as bright, zone 3 three quarters: its gains bring them
    // to zone 1 (8192 and 5461.33 rounded). The zone means come from the
    // same shot, so nothing deviates.
    shot.value = [](int x, int y) {
        const int v = Flat(1000, 2000, 3000)(x, y);
        const int z = ZoneOf(x);
        return z == 1 ? v / 2 : z == 2 ? v * 3 / 4 : v;
    };
    ASSERT_EQ(shot.Scan(b.get(), 0), kOvkOk);
    ASSERT_EQ(shot.Scan(b.get(), 1), kOvkOk);
    EXPECT_EQ(b->defectCount, 0);
    EXPECT_EQ(b->zoneGain2, 8192);
    EXPECT_EQ(b->zoneGain3, 5461);
}

TEST(DevelopDefectScanTest, TheListKeepsTheFirstEntriesInRowOrder)
{
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    // A 202 x 152 shot, every pixel of the 200 x 150 area off its mean.
    Shot shot;
    shot.width = 202;
    shot.height = 152;
    b->seamColumn1 = 300;  // every column of the area in zone 1
    b->seamColumn2 = 400;
    b->scanLeft = 1;
    b->scanTop = 1;
    b->scanRight = 201;
    b->scanBottom = 151;
    for (auto& zone : b->zoneMeans)
        for (int32_t& mean : zone)
            mean = 1000;
    shot.value = [](int x, int) { return 2000 + x; };
    ASSERT_EQ(shot.Scan(b.get(), 1), kOvkOk);
    ASSERT_EQ(b->defectCount, 27000);
    // Entry 26,999 is the 27,000th pixel: row 1 + 26999 / 200, column 1 + 26999 % 200.
    EXPECT_EQ(b->defects[26999].row, 1 + 26999 / 200);
    EXPECT_EQ(b->defects[26999].column, 1 + 26999 % 200);
    EXPECT_EQ(b->defects[26999].ratio, (2000 + 200) * 100 / 1000);
    for (int i = 1; i < 27000; ++i)
        ASSERT_TRUE(b->defects[i - 1].row < b->defects[i].row ||
                    (b->defects[i - 1].row == b->defects[i].row && b->defects[i - 1].column < b->defects[i].column));
    // No rectangle sample: no number for the gains, which stay at 1.0.
    EXPECT_EQ(b->zoneGain2, 4096);
}

TEST(DevelopDefectScanTest, DefectsWithoutZoneMeansAreRefused)
{
    // Mode 0 never ran: every zone mean is 0, and one zero mean is enough.
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    SmallLayout(b.get());
    b->defectCount = 5;
    Shot shot;
    shot.value = Flat(1000, 2000, 3000);
    EXPECT_EQ(shot.Scan(b.get(), 1), kOvkFErrGeneral);
    EXPECT_EQ(shot.pulls, 0);
    EXPECT_EQ(b->defectCount, 5);
    ASSERT_EQ(shot.Scan(b.get(), 0), kOvkOk);
    b->zoneMeans[2][3] = 0;
    EXPECT_EQ(shot.Scan(b.get(), 1), kOvkFErrGeneral);
    EXPECT_EQ(shot.pulls, 0);
    EXPECT_EQ(b->defectCount, 5);
    EXPECT_EQ(b->zoneGain2, 4096);
}

TEST(DevelopDefectScanTest, FlatFieldGainMap)
{
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    Shot shot;
    shot.width = 7;
    shot.height = 5;
    // Blue at 125 (gain 1.0), red at 430 (0.5), green at 41 (4.0) but 0 at
    // (1, 0) and 1 at (3, 0) (above 65535).
    shot.value = [](int x, int y) {
        if (y == 0 && x == 1)
            return 0;
        if (y == 0 && x == 3)
            return 1;
        return Flat(125, 41, 430)(x, y);
    };
    ASSERT_EQ(shot.Scan(b.get(), 2), kOvkOk);
    EXPECT_EQ(shot.pulls, 5);
    EXPECT_EQ(b->gainMapPresent, 1);
    EXPECT_EQ(b->pixelMap[0][0][0], 215 * 4096 / 430);  // red
    EXPECT_EQ(b->pixelMap[1][1][0], 4096);              // blue
    EXPECT_EQ(b->pixelMap[1][0][0], 164 * 4096 / 41);   // green
    EXPECT_EQ(b->pixelMap[0][1][0], 65535);             // sample 0
    EXPECT_EQ(b->pixelMap[0][3][0], 65535);             // beyond 65535
    EXPECT_EQ(b->pixelMap[4][6][0], 215 * 4096 / 430);
    EXPECT_EQ(b->pixelMap[0][7][0], 0);  // outside the shot: untouched
    EXPECT_EQ(b->pixelMap[1][1][1], 0);  // the dark values: untouched
}

TEST(DevelopDefectScanTest, DarkFramesRecordTheirConditions)
{
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    Shot shot;
    shot.width = 6;
    shot.height = 4;
    for (int mode = 3; mode <= 8; ++mode) {
        shot.value = [mode](int x, int y) { return mode * 100 + y * 10 + x; };
        ASSERT_EQ(shot.Scan(b.get(), mode), kOvkOk) << mode;
        EXPECT_EQ(b->darkCaptures[mode - 3].sensitivityCode, 10) << mode;
        EXPECT_EQ(b->darkCaptures[mode - 3].exposureTime, mode % 2 != 0 ? 8.0 : 32.0) << mode;
    }
    EXPECT_EQ(b->darkPresent, 1);
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(b->pixelMap[3][5][k], (k + 2) * 100 + 35) << k;
    EXPECT_EQ(b->pixelMap[3][5][0], 0);

    OvkFDevelopShotInfo info = {};
    info.sensitivityCode = 16;
    info.exposureTime = 4.0;
    shot.value = [](int, int) { return 7; };
    ASSERT_EQ(shot.Scan(b.get(), 7, &info), kOvkOk);
    EXPECT_EQ(b->darkCaptures[4].sensitivityCode, 16);
    EXPECT_EQ(b->darkCaptures[4].exposureTime, 4.0);
    EXPECT_EQ(b->pixelMap[0][0][5], 7);
    // PreScan: the same scan without a shooting record.
    OvkFDevelopDefect stage;
    const OvkFImageDescription d = shot.Description();
    shot.pulls = 0;
    ASSERT_EQ(stage.PreScan(&d, Shot::Pull, &shot, b.get(), 7), kOvkOk);
    EXPECT_EQ(b->darkCaptures[4].exposureTime, 8.0);
}

TEST(DevelopDefectScanTest, SeamCapturesKeepProfilesAndRectangleMeans)
{
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    SmallLayout(b.get());
    Shot shot;
    shot.value = [](int x, int y) { return 1000 * (ZoneOf(x) + 2) + 10 * y + x % 2 + (y % 2) * 2; };
    OvkFDevelopShotInfo info = {};
    info.sensitivityCode = 13;
    ASSERT_EQ(shot.Scan(b.get(), 10, &info), kOvkOk);
    EXPECT_EQ(shot.pulls, kHeight);
    EXPECT_EQ(b->seamCodes[1], 13);
    EXPECT_EQ(b->seamPresent, 1);
    for (int y : {0, 7, kHeight - 1})
        for (int d = -3; d <= 3; ++d) {
            EXPECT_EQ(b->seamProfiles[y][d + 3][0][1], shot.value(kSeam1 + d, y)) << y << " " << d;
            EXPECT_EQ(b->seamProfiles[y][d + 3][1][1], shot.value(kSeam2 + d, y)) << y << " " << d;
            EXPECT_EQ(b->seamProfiles[y][d + 3][0][0], 0);  // other captures untouched
        }
    // Rectangles rows 4 .. 11: mean of 10 y over them is 75, by row parity
    // 70 (even rows) and 80 (odd rows).
    for (int z = 0; z < 3; ++z) {
        const int base = 1000 * (z + 2);
        EXPECT_EQ(b->seamZoneMeans[z][3][1], base + 70) << z;      // red: even row, even column
        EXPECT_EQ(b->seamZoneMeans[z][1][1], base + 70 + 1) << z;  // green of the red rows
        EXPECT_EQ(b->seamZoneMeans[z][2][1], base + 80 + 2) << z;  // green of the blue rows
        EXPECT_EQ(b->seamZoneMeans[z][0][1], base + 80 + 3) << z;  // blue
    }
    ASSERT_EQ(shot.Scan(b.get(), 11), kOvkOk);
    EXPECT_EQ(b->seamCodes[2], 10);
}

TEST(DevelopDefectScanTest, OtherModesDoNothing)
{
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    Shot shot;
    shot.value = Flat(1, 2, 3);
    for (int mode : {12, -1, 1000}) {
        EXPECT_EQ(shot.Scan(b.get(), mode), kOvkOk) << mode;
        EXPECT_EQ(shot.pulls, 0) << mode;
    }
    EXPECT_EQ(b->gainMapPresent + b->darkPresent + b->seamPresent, 0);
}

TEST(DevelopDefectScanTest, ShotsTheBlockCannotHoldAreRefused)
{
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    SmallLayout(b.get());
    struct Case {
        int width, height, bits, mode;
        OvkZResult result;
    };
    const Case cases[] = {
        {3073, 24, 48, 2, kOvkFErrGeneral},  // wider than the map
        {48, 2049, 48, 3, kOvkFErrGeneral},  // taller than the map
        {48, 2049, 48, 9, kOvkFErrGeneral},  // taller than the profiles
        {0, 24, 48, 2, kOvkFErrGeneral},     // empty
        {48, 24, 64, 2, kOvkFErrBitsPerPixel},
        {40, 24, 48, 0, kOvkFErrGeneral},  // the scan area reaches past the right edge
        {48, 20, 48, 0, kOvkFErrGeneral},  // ... and below the bottom
        {34, 24, 48, 9, kOvkFErrGeneral},  // the second seam's profile leaves the row
    };
    for (const Case& c : cases) {
        Shot shot;
        shot.width = c.width;
        shot.height = c.height;
        shot.value = Flat(1, 2, 3);
        OvkFDevelopDefect stage;
        const OvkFImageDescription d = shot.Description(c.bits);
        EXPECT_EQ(stage.Scan(&d, Shot::Pull, &shot, b.get(), c.mode, nullptr), c.result)
            << c.width << "x" << c.height << " mode " << c.mode;
        EXPECT_EQ(shot.pulls, 0);
    }
    EXPECT_EQ(b->gainMapPresent + b->darkPresent + b->seamPresent, 0);
    b->seamColumn1 = 2;  // the first seam's profile starts before column 0
    Shot shot;
    shot.value = Flat(1, 2, 3);
    EXPECT_EQ(shot.Scan(b.get(), 9), kOvkFErrGeneral);
    OvkFDevelopDefect stage;
    const OvkFImageDescription d = shot.Description();
    EXPECT_EQ(stage.Scan(&d, Shot::Pull, &shot, nullptr, 2, nullptr), kOvkFErrGeneral);
    EXPECT_EQ(stage.Scan(nullptr, Shot::Pull, &shot, b.get(), 2, nullptr), kOvkFErrGeneral);
    EXPECT_EQ(shot.pulls, 0);
}

TEST(DevelopDefectScanTest, APullErrorEndsTheScanWithWhatWasStored)
{
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    Shot shot;
    shot.width = 8;
    shot.height = 6;
    shot.value = [](int, int) { return 4096; };
    shot.failAt = 3;
    EXPECT_EQ(shot.Scan(b.get(), 2), -2345);
    EXPECT_EQ(b->gainMapPresent, 1);
    EXPECT_EQ(b->pixelMap[1][7][0], 125);  // blue: its flat target at 1.0 = 4096
    EXPECT_EQ(b->pixelMap[2][7][0], 164);  // green of row 2
    EXPECT_EQ(b->pixelMap[3][0][0], 0);    // row 3 never came
    SmallLayout(b.get());
    Shot flat;
    flat.value = Flat(100, 200, 300);
    ASSERT_EQ(flat.Scan(b.get(), 0), kOvkOk);
    flat.failAt = 21;
    flat.value = [](int x, int y) { return x == 3 && y == 3 ? 1000 : Flat(100, 200, 300)(x, y); };
    EXPECT_EQ(flat.Scan(b.get(), 1), -2345);
    EXPECT_EQ(b->defectCount, 1);  // found before the error
}
