// The sensor calibration stage: zone gains, the gain map, dark frames by
// exposure time and sensitivity band, seam profiles, defect classes and
// their replacement, the window's edges, and the stage reached through the
// library's stage table and pipeline.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CalibrationTestSupport.h"
#include "DevelopTestSupport.h"
#include "OvkFDevelop.h"

using calibration_test::Block;
using calibration_test::kSeam1;
using calibration_test::kSeam2;
using calibration_test::NewBlock;
using calibration_test::Shot;
using calibration_test::SmallLayout;

namespace {
namespace ovkf_develop_defect_test {

typedef std::vector<uint16_t> Row;

// Runs the stage over shot with block and the shooting record; the output
// rows (three samples a pixel).
std::vector<Row> Correct(Block* block, Shot* shot, const OvkFDevelopShotInfo* info = nullptr)
{
    OvkFDevelopDefect stage;
    std::vector<Row> out;
    EXPECT_EQ(stage.GetParamInfo(nullptr), kOvkOk);
    const OvkFImageDescription d = shot->Description();
    shot->pulls = 0;
    const OvkZResult setup = stage.SetupWithShotInfo(&d, nullptr, Shot::Pull, block, info);
    EXPECT_EQ(setup, kOvkOk);
    if (setup != kOvkOk)
        return out;
    for (int y = 0; y < shot->height; ++y) {
        Row row(size_t(shot->width) * 3, 0xABCD);
        const OvkZResult r = stage.ProcessRow(shot, row.data());
        EXPECT_EQ(r, kOvkOk) << "row " << y;
        if (r != kOvkOk)
            break;
        out.push_back(row);
    }
    EXPECT_EQ(shot->pulls, shot->height);
    EXPECT_EQ(stage.End(), kOvkOk);
    return out;
}

int At(const std::vector<Row>& rows, int x, int y, int c = 0)
{
    return rows[size_t(y)][size_t(3 * x + c)];
}

void AddDefect(Block* b, int column, int row, int ratio)
{
    b->defects[b->defectCount++] = {column, row, ratio};
}

}  // namespace ovkf_develop_defect_test
}  // namespace

TEST(DevelopDefectTest, ZoneGainsOverrideMapSeamsAndDarkFrames)
{
    using namespace ovkf_develop_defect_test;
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    SmallLayout(b.get());
    b->zoneGain2 = 8192;
    b->gainMapPresent = b->darkPresent = b->darkEnable = b->seamPresent = b->seamEnable = 1;
    for (int x = 0; x < 48; ++x)
        b->pixelMap[1][x][0] = 2048, b->pixelMap[1][x][1] = 100;
    b->darkCaptures[0].exposureTime = 1.0;
    b->darkCaptures[1].exposureTime = 2.0;
    OvkFDevelopShotInfo info = {};
    info.exposureTime = 1.0;
    Shot shot;
    shot.height = 3;
    shot.value = [](int x, int) { return x == 20 ? 40000 : 1000 + x; };
    const auto out = Correct(b.get(), &shot, &info);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(At(out, kSeam1 - 1, 1), 1000 + kSeam1 - 1);   // zone 1 copied
    EXPECT_EQ(At(out, kSeam1, 1, 2), 2 * (1000 + kSeam1));  // zone 2 doubled in every sample
    EXPECT_EQ(At(out, kSeam2 - 1, 1, 1), 2 * (1000 + kSeam2 - 1));
    EXPECT_EQ(At(out, 20, 1), 65535);              // held in range
    EXPECT_EQ(At(out, kSeam2, 1), 1000 + kSeam2);  // zone 3 at 4096

    b->zoneGain2 = 4096;
    b->zoneGain3 = 2048;
    const auto third = Correct(b.get(), &shot, &info);
    EXPECT_EQ(At(third, kSeam2, 1), (1000 + kSeam2) / 2);
    EXPECT_EQ(At(third, kSeam1, 1), 1000 + kSeam1);
}

TEST(DevelopDefectTest, GainMapScalesEachPixel)
{
    using namespace ovkf_develop_defect_test;
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    b->gainMapPresent = 1;
    Shot shot;
    shot.width = 5;
    shot.height = 2;
    shot.value = [](int x, int y) { return y == 1 && x == 4 ? 60000 : 1001; };
    const uint16_t gains[5] = {0, 4096, 8192, 2048, 8192};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            b->pixelMap[y][x][0] = gains[x];
    auto out = Correct(b.get(), &shot);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(At(out, 0, 0), 1001);  // no gain: stays
    EXPECT_EQ(At(out, 1, 0), 1001);
    EXPECT_EQ(At(out, 2, 0, 2), 2002);
    EXPECT_EQ(At(out, 3, 1, 1), 500);  // truncated
    EXPECT_EQ(At(out, 4, 1), 65535);
    // Without the map's flag the rows pass unchanged.
    b->gainMapPresent = 0;
    out = Correct(b.get(), &shot);
    EXPECT_EQ(At(out, 2, 0), 1001);
}

TEST(DevelopDefectTest, DarkFramesByExposureTimeAndBand)
{
    using namespace ovkf_develop_defect_test;
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    b->gainMapPresent = b->darkPresent = b->darkEnable = 1;
    // Every band: A (short capture, 8 s) and B (long, 32 s) of its own.
    for (int k = 0; k < 6; ++k)
        b->darkCaptures[k].exposureTime = k % 2 == 0 ? 8.0 : 32.0;
    const uint16_t dark[3][2] = {{400, 1000}, {40, 100}, {4, 10}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int band = 0; band < 3; ++band) {
                b->pixelMap[y][x][1 + 2 * band] = dark[band][0];
                b->pixelMap[y][x][2 + 2 * band] = dark[band][1];
            }
    struct Case {
        uint8_t code;
        double time;
        int expected;  // of a sample of 1000
    };
    const Case cases[] = {
        {10, 4.0, 1000 - 200},                          // t below F: A / 2
        {12, 20.0, 1000 - 700},                         // on the line: A + (B - A) / 2
        {10, 8.0, 1000 - 400},                          // at F: A
        {10, 32.0, 1000 - 1000},                        // at F2: B
        {10, 56.0, 0},                                  // beyond B: below 0 held at 0
        {13, 4.0, 1000 - 20},                           // band 2
        {15, 20.0, 1000 - 70},   {16, 20.0, 1000 - 7},  // band 3
        {255, 4.0, 1000 - 2},    {10, 0.0, 1000},
    };
    Shot shot;
    shot.width = 4;
    shot.height = 2;
    shot.value = [](int, int) { return 1000; };
    for (const Case& c : cases) {
        OvkFDevelopShotInfo info = {};
        info.sensitivityCode = c.code;
        info.exposureTime = c.time;
        const auto out = Correct(b.get(), &shot, &info);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(At(out, 3, 1), c.expected) << int(c.code) << " at " << c.time;
        EXPECT_EQ(At(out, 0, 0, 2), c.expected) << int(c.code) << " at " << c.time;
    }
    // Subtraction comes after the gain (map 0: the sample stays, then the dark).
    b->pixelMap[0][1][0] = 8192;
    OvkFDevelopShotInfo info = {};
    info.exposureTime = 4.0;
    auto out = Correct(b.get(), &shot, &info);
    EXPECT_EQ(At(out, 1, 0), 2000 - 200);
    EXPECT_EQ(At(out, 2, 0), 1000 - 200);
    // Not enabled: nothing subtracted.
    b->darkEnable = 0;
    out = Correct(b.get(), &shot, &info);
    EXPECT_EQ(At(out, 2, 0), 1000);
}

TEST(DevelopDefectTest, DarkFramesWithoutALineDivideByNothing)
{
    using namespace ovkf_develop_defect_test;
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    b->gainMapPresent = b->darkPresent = b->darkEnable = 1;
    b->pixelMap[0][0][1] = 300;
    b->pixelMap[0][0][2] = 900;
    Shot shot;
    shot.width = 1;
    shot.height = 1;
    shot.value = [](int, int) { return 1000; };
    struct Case {
        double f, f2, t;
        int expected;
    };
    const Case cases[] = {
        {8.0, 8.0, 16.0, 1000 - 600},                         // both captures at 8 s: proportional, 2 A
        {8.0, 8.0, 4.0, 1000 - 150},  {0.0, 0.0, 0.0, 1000},  // no usable time: nothing subtracted
        {0.0, 32.0, 0.0, 1000},       {-1.0, -1.0, 5.0, 1000},
        {8.0, 32.0, 1e300, 0},       // far beyond: the dark level is held in range
        {8.0, 32.0, -1e300, 65535},  // a negative level lifts the sample
    };
    for (const Case& c : cases) {
        b->darkCaptures[0].exposureTime = c.f;
        b->darkCaptures[1].exposureTime = c.f2;
        OvkFDevelopShotInfo info = {};
        info.exposureTime = c.t;
        const auto out = Correct(b.get(), &shot, &info);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(At(out, 0, 0), c.expected) << c.f << " " << c.f2 << " " << c.t;
    }
}

TEST(DevelopDefectTest, SeamValueFollowsTheThreeCaptures)
{
    struct Case {
        int q0, q1, q2, p0, p1, p2;
        int64_t gain;
        int h, expected;
    };
    const Case cases[] = {
        {100, 200, 400, 50, 100, 200, 4096, 25, 100 * 25 / 50},               // below the first capture
        {100, 200, 400, 50, 100, 200, 4096, 50, 100},                         // at it
        {100, 200, 400, 50, 100, 200, 4096, 75, 100 + 100 * 25 / 50},         // between first and second
        {100, 200, 400, 50, 100, 200, 4096, 150, 200 + 200 * 50 / 100},       // beyond the second
        {100, 200, 400, 50, 100, 200, 8192, 40, 100 + 100 * (40 - 50) / 50},  // compared at twice the sample
        {100, 200, 400, 0, 100, 200, 4096, 0, 0},                             // no first capture
        {100, 200, 400, 50, 50, 200, 4096, 60, 200 + 200 * 10 / 150},
        {100, 200, 400, 50, 80, 70, 4096, 60, 100 + 100 * 10 / 30},
        {100, 200, 400, 50, 80, 80, 4096, 90, 200},  // p2 - p1 = 0
        {100, 200, 400, 50, 40, 200, 4096, 45, 90},  // p1 below p0
        {100, 60000, 400, 1, 2, 3, 4096, 1, 100},
        {60000, 60000, 65000, 1, 2, 3, 4096, 1000, 65535},  // held in range
        {-100, 0, 0, 1, 2, 3, 4096, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OvkFDevelopDefect::SeamValue(c.q0, c.q1, c.q2, c.p0, c.p1, c.p2, c.gain, c.h), c.expected)
            << c.q0 << " " << c.p0 << " " << c.p1 << " " << c.p2 << " " << c.gain << " " << c.h;
}

TEST(DevelopDefectTest, SeamColumnsComeFromTheirProfiles)
{
    using namespace ovkf_develop_defect_test;
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    SmallLayout(b.get());
    b->gainMapPresent = b->seamPresent = b->seamEnable = 1;
    b->seamCodes[0] = 13;  // the seam captures one stop above the shot: gain 8192
    for (int z = 0; z < 3; ++z)
        for (int k = 0; k < 4; ++k)
            for (int p = 0; p < 3; ++p)
                b->seamZoneMeans[z][k][p] = 1000 * (z + 1) + 100 * (p + 1) + k;
    // Row 0, every column of both seams: captures at 100, 200, 400.
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 2; ++s) {
            b->seamProfiles[0][d][s][0] = 100;
            b->seamProfiles[0][d][s][1] = 200;
            b->seamProfiles[0][d][s][2] = 400;
        }
    for (int x = 0; x < 48; ++x)
        b->pixelMap[0][x][0] = 8192;  // the map doubles, but not at the seams
    OvkFDevelopShotInfo info = {};
    info.sensitivityCode = 10;
    Shot shot;
    shot.height = 1;
    shot.value = [](int, int) { return 75; };  // 150 at the seam captures' sensitivity
    const auto out = Correct(b.get(), &shot, &info);
    ASSERT_EQ(out.size(), 1u);
    // Compared at 150: between the first and second capture; interpolated at 75.
    auto expect = [](int q0, int q1) { return q0 + (q1 - q0) * (75 - 100) / (200 - 100); };
    const int red = 3, green = 1;                                           // row 0: red at even columns, green at odd
    EXPECT_EQ(At(out, kSeam1 - 3, 0), expect(1100 + green, 1200 + green));  // zone 1
    EXPECT_EQ(At(out, kSeam1 + 2, 0, 1), expect(2100 + red, 2200 + red));   // zone 2
    EXPECT_EQ(At(out, kSeam1, 0), expect((1100 + 2100) / 2 + red, (1200 + 2200) / 2 + red));
    EXPECT_EQ(At(out, kSeam2 + 3, 0), expect(3100 + green, 3200 + green));  // zone 3
    EXPECT_EQ(At(out, kSeam2 - 1, 0), expect(2100 + green, 2200 + green));
    EXPECT_EQ(At(out, kSeam1 - 4, 0), 150);  // outside the seams: the map
    EXPECT_EQ(At(out, kSeam1 + 4, 0), 150);
    // Without the seam switch the map applies everywhere.
    b->seamEnable = 0;
    const auto plain = Correct(b.get(), &shot, &info);
    EXPECT_EQ(At(plain, kSeam1, 0), 150);
}

TEST(DevelopDefectTest, DefectClassesDecideReplacement)
{
    using namespace ovkf_develop_defect_test;
    // A 24 x 5 picture at 1000 but for row 2: the listed pixel at its
    // value, and from column edge on 1000 + rise. Replacing the pixel at
    // column 10 next to an edge at 12 of 3000 gives the mean of six 1000s
    // of rows 0 and 4, column 8 at 1000 and column 12 at 4000: 1375.
    struct Case {
        const char* what;
        int column, ratio, value, edge, rise, expected;
    };
    const Case cases[] = {
        {"class 3", 10, 160, 1600, 12, 3000, 1375},
        {"class 3 below its mean", 10, 40, 1600, 12, 3000, 1375},
        {"class 3 from d 51", 10, 151, 1600, 12, 3000, 1375},
        {"class 2 at d 50", 10, 150, 1600, 12, 3000, 1600},
        {"class 1 at the row's start", 1, 110, 1600, 100, 0, 1000},
        {"class 1 at the row's end", 20, 110, 1600, 100, 0, 1000},
        {"class 1 smooth", 8, 110, 1600, 100, 0, 1000},
        {"class 1 beside a rise of 500", 8, 110, 1600, 12, 500, 1000},
        {"class 1 beside a rise of 501", 8, 110, 1600, 12, 501, 1600},
        {"class 1 across an edge", 10, 110, 1600, 12, 3000, 1600},
        {"class 1 at d 12 stands out but stays", 10, 112, 5000, 12, 3000, 5000},
        {"class 2 from d 13 standing out", 10, 113, 5000, 12, 3000, 1375},
        {"class 2 below everything around", 10, 80, 10, 12, 3000, 1375},
        {"class 2 inside the range around", 10, 120, 1600, 12, 3000, 1600},
        {"class 2 smooth", 8, 120, 1600, 100, 0, 1000},
    };
    for (const Case& c : cases) {
        auto b = NewBlock();
        ASSERT_NE(b, nullptr);
        AddDefect(b.get(), 3, 0, 300);  // another row's entry
        AddDefect(b.get(), c.column, 2, c.ratio);
        AddDefect(b.get(), 40, 2, 300);  // beyond the row's end: ignored
        AddDefect(b.get(), 3, 4, 300);
        Shot shot;
        shot.width = 24;
        shot.height = 5;
        shot.value = [&c](int x, int y) {
            if (y != 2)
                return 1000;
            return x == c.column ? c.value : x >= c.edge ? 1000 + c.rise : 1000;
        };
        const auto out = Correct(b.get(), &shot);
        ASSERT_EQ(out.size(), 5u) << c.what;
        EXPECT_EQ(At(out, c.column, 2), c.expected) << c.what;
        EXPECT_EQ(At(out, c.column, 2, 2), c.expected) << c.what;
        EXPECT_EQ(At(out, c.column + 1, 2), c.column + 1 >= c.edge ? 1000 + c.rise : 1000) << c.what;
    }
}

TEST(DevelopDefectTest, AFullyListedNeighbourhoodKeepsTheValue)
{
    using namespace ovkf_develop_defect_test;
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    Shot shot;
    shot.width = 5;
    shot.height = 5;
    shot.value = [](int x, int y) { return 100 * y + x; };
    // Every pixel of the colour of (2, 2) listed: columns 0, 2, 4 of rows 0, 2, 4.
    for (int y = 0; y <= 4; y += 2)
        for (int x = 0; x <= 4; x += 2)
            AddDefect(b.get(), x, y, x == 2 && y == 2 ? 110 : 200);
    const auto out = Correct(b.get(), &shot);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(At(out, 2, 2), 202);
    // A pixel of another colour is untouched.
    EXPECT_EQ(At(out, 1, 2), 201);
}

TEST(DevelopDefectTest, EdgeRowsTakeNeighboursOfTheirColour)
{
    using namespace ovkf_develop_defect_test;
    // Rows at 100 y. Defects of class 3 in rows 1, 4 (height - 2) and 5
    // (the last): rows two away outside the picture stand in as the row
    // itself, never as a row of the other colours.
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    Shot shot;
    shot.width = 9;
    shot.height = 6;
    shot.value = [](int, int y) { return 100 * y + 1; };
    AddDefect(b.get(), 4, 1, 300);
    AddDefect(b.get(), 4, 4, 300);
    AddDefect(b.get(), 4, 5, 300);
    const auto out = Correct(b.get(), &shot);
    ASSERT_EQ(out.size(), 6u);
    // Row 1: its own row counts twice (as itself and as row -1), row 3 once.
    EXPECT_EQ(At(out, 4, 1), (4 * 101 + 3 * 301) / 7);
    EXPECT_EQ(At(out, 4, 4), (3 * 201 + 4 * 401) / 7);
    EXPECT_EQ(At(out, 4, 5), (3 * 301 + 4 * 501) / 7);  // the last row from itself and row 3
    EXPECT_EQ(At(out, 4, 3), 301);
}

TEST(DevelopDefectTest, IsOutlierLooksAtThreeUnlistedPixelsASide)
{
    // Four u16 a pixel: sample, two unused, class.
    auto line = [](const std::vector<std::pair<int, int>>& pixels) {
        std::vector<uint16_t> l;
        for (const auto& p : pixels)
            l.insert(l.end(), {uint16_t(p.first), 0, 0, uint16_t(p.second)});
        return l;
    };
    // Column 8; same-colour pixels at 0, 2, 4, 6 and 10, 12, 14.
    auto l = line({{9, 0},
                   {0, 0},
                   {50, 0},
                   {0, 0},
                   {10, 0},
                   {0, 0},
                   {20, 1},
                   {0, 0},
                   {30, 2},
                   {0, 0},
                   {25, 0},
                   {0, 0},
                   {12, 0},
                   {0, 0},
                   {5, 1}});
    // Unlisted on the left: 4 (10), 2 (50), 0 (9) -- 6 is listed; right 10 (25), 12 (12).
    EXPECT_FALSE(OvkFDevelopDefect::IsOutlier(l.data(), 8, 15));
    l[4 * 8] = 51;
    EXPECT_TRUE(OvkFDevelopDefect::IsOutlier(l.data(), 8, 15));
    l[4 * 8] = 8;
    EXPECT_TRUE(OvkFDevelopDefect::IsOutlier(l.data(), 8, 15));
    // No unlisted neighbour: an outlier.
    auto lone = line({{5, 1}, {0, 0}, {7, 2}, {0, 0}, {5, 3}});
    EXPECT_TRUE(OvkFDevelopDefect::IsOutlier(lone.data(), 2, 5));
}

TEST(DevelopDefectTest, SetupRefusals)
{
    using namespace ovkf_develop_defect_test;
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    OvkFDevelopDefect stage;
    Shot shot;
    OvkFImageDescription d = shot.Description();
    d.reservedFlag = 1;
    EXPECT_EQ(stage.Setup(&d, nullptr, Shot::Pull, b.get()), kOvkFErrReservedFlag);
    d = shot.Description(64);
    EXPECT_EQ(stage.Setup(&d, nullptr, Shot::Pull, b.get()), kOvkFErrBitsPerPixel);
    d = shot.Description();
    EXPECT_EQ(stage.Setup(&d, nullptr, Shot::Pull, nullptr), kOvkFErrGeneral);
    // Larger than the map and the profiles.
    for (const auto& size : {std::make_pair(3073, 10), std::make_pair(10, 2049), std::make_pair(0, 10)}) {
        d.width = size.first;
        d.height = size.second;
        EXPECT_EQ(stage.Setup(&d, nullptr, Shot::Pull, b.get()), kOvkFErrGeneral) << size.first;
        Row row(3 * 3073);
        EXPECT_EQ(stage.ProcessRow(&shot, row.data()), kOvkFErrGeneral);  // nothing to pull through
        EXPECT_EQ(shot.pulls, 0);
    }
    // The largest picture the map holds is taken.
    d.width = 3072;
    d.height = 2048;
    OvkFImageDescription out = {};
    EXPECT_EQ(stage.Setup(&d, &out, Shot::Pull, b.get()), kOvkOk);
    EXPECT_EQ(out.width, 3072);
    EXPECT_EQ(stage.Abort(), kOvkOk);
    EXPECT_EQ(stage.End(), kOvkOk);
    EXPECT_FALSE(stage.IsPointFilter());
    EXPECT_EQ(stage.ProcessRowInPlace(nullptr, 0), kOvkFErrNotSupported);
}

TEST(DevelopDefectTest, LargestPictureRunsToItsLastRow)
{
    using namespace ovkf_develop_defect_test;
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    b->gainMapPresent = 1;
    b->pixelMap[2047][3071][0] = 8192;
    AddDefect(b.get(), 3071, 2047, 300);
    Shot shot;
    shot.width = 3072;
    shot.height = 2048;
    shot.value = [](int x, int y) { return (x + y) % 2 == 0 ? 1000 : 2000; };
    const auto out = Correct(b.get(), &shot);
    ASSERT_EQ(out.size(), 2048u);
    // (3071, 2047), blue, doubled by the map and then replaced by its
    // neighbours at 1000 (the columns past the edge read as its own column).
    EXPECT_EQ(At(out, 3071, 2047), 1000);
    EXPECT_EQ(At(out, 3070, 2047), 2000);
}

TEST(DevelopDefectTest, PullErrorsAreAnswered)
{
    using namespace ovkf_develop_defect_test;
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    OvkFDevelopDefect stage;
    Shot shot;
    shot.value = [](int, int) { return 5; };
    shot.failAt = 1;
    const OvkFImageDescription d = shot.Description();
    ASSERT_EQ(stage.Setup(&d, nullptr, Shot::Pull, b.get()), kOvkOk);
    Row row(size_t(shot.width) * 3);
    EXPECT_EQ(stage.ProcessRow(&shot, row.data()), -2345);
}

TEST(DevelopDefectTest, ReachedThroughTheLibrarysTableAndPipeline)
{
    using namespace ovkf_develop_defect_test;
    auto b = NewBlock();
    ASSERT_NE(b, nullptr);
    const OvkFDevelopStages& table = OvkFDevelopStages::Library();
    OvkFBase* created = nullptr;
    ASSERT_EQ(table.Create(OvkFDevelopStage::Defect, &created), kOvkOk);
    std::unique_ptr<OvkFBase> stage(created);
    ASSERT_NE(dynamic_cast<OvkFDevelopDefect*>(stage.get()), nullptr);

    // A scan through the pipeline's temporary stage writes the gain map.
    Shot shot;
    shot.width = 6;
    shot.height = 4;
    shot.value = [](int, int) { return 2048; };
    std::unique_ptr<OvkFDevelop> pipeline(new OvkFDevelop);
    const OvkFImageDescription d = shot.Description();
    ASSERT_EQ(pipeline->ScanDefects(&d, Shot::Pull, &shot, b.get(), 2, nullptr), kOvkOk);
    EXPECT_EQ(b->gainMapPresent, 1);
    EXPECT_EQ(b->pixelMap[1][1][0], 125 * 2);
    EXPECT_EQ(pipeline->ScanDefects(&d, Shot::Pull, &shot, nullptr, 2, nullptr), kOvkFErrGeneral);

    // The table sets the stage up with the calibration and the shot.
    OvkFDevelopParamBlock block;
    OvkFDevelopShotInfo info = {};
    info.exposureTime = 2.0;
    shot.pulls = 0;
    const OvkFDevelopStageRequest request = {OvkFDevelopStage::Defect, &block, &d, Shot::Pull, b.get(), &info};
    ASSERT_EQ(table.SetUp(stage.get(), request), kOvkOk);
    Row row(size_t(shot.width) * 3);
    ASSERT_EQ(stage->ProcessRow(&shot, row.data()), kOvkOk);
    EXPECT_EQ(row[3 * 1], 2048 * (164 * 2) / 4096);  // green at (1, 0) to its flat target
    (void)stage->End();

    // A developed picture: a grey picture whose middle zone reads at half
    // level develops even once the calibration's zone gain is applied, and
    // uneven without the calibration.
    auto flat = [](int x, int) { return x >= 8 ? 500 : 1000; };
    Shot raw;
    raw.width = 16;
    raw.height = 8;
    raw.value = flat;
    b->seamColumn1 = 8;
    b->seamColumn2 = 100;
    b->zoneGain2 = 8192;
    b->gainMapPresent = 0;
    std::unique_ptr<OvkFDevelop> develop(new OvkFDevelop);
    const OvkFImageDescription rd = raw.Description();
    (void)develop->GetParamInfo(nullptr);
    raw.pulls = 0;
    OvkFDevelopParamBlock plain;
    develop_test::PlainBlock(&plain);
    ASSERT_EQ(develop->BuildPipeline(&rd, nullptr, Shot::Pull, &plain, b.get(), &info), kOvkOk);
    std::vector<uint16_t> out(16 * 4);
    for (int y = 0; y < 8; ++y)
        ASSERT_EQ(develop->ProcessRow16(&raw, out.data()), kOvkOk) << y;
    EXPECT_EQ(out[4 * 2 + 1], out[4 * 13 + 1]);
    (void)develop->End();
    raw.pulls = 0;
    ASSERT_EQ(develop->BuildPipeline(&rd, nullptr, Shot::Pull, &plain, nullptr, nullptr), kOvkOk);
    for (int y = 0; y < 8; ++y)
        ASSERT_EQ(develop->ProcessRow16(&raw, out.data()), kOvkOk) << y;
    EXPECT_GT(out[4 * 2 + 1], out[4 * 13 + 1]);
    (void)develop->End();
}
