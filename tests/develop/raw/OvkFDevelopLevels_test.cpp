// Level tables of the development pipeline: the point-list path (black
// levels, scales, white clip, scales that reach beyond the table) and the
// curve path (gains, clip level, identity of empty curves).
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "OvkFDevelop.h"
#include "OvkRawDevelopParams.h"

namespace {
namespace ovkf_develop_levels_test {

const int kSize = OvkFDevelop::kLevelTableSize;

struct Tables {
    std::vector<uint16_t> t[3];
    Tables()
    {
        for (auto& v : t)
            v.assign(kSize + 16, 0xABCD);  // guard entries past the table
    }
    OvkZResult Build(const OvkFDevelopParamBlock& b)
    {
        uint16_t* const p[3] = {t[0].data(), t[1].data(), t[2].data()};
        return OvkFDevelop::BuildLevelTables(b, p);
    }
    bool GuardsIntact() const
    {
        for (const auto& v : t)
            for (int i = kSize; i < kSize + 16; ++i)
                if (v[size_t(i)] != 0xABCD)
                    return false;
        return true;
    }
};

}  // namespace ovkf_develop_levels_test
}  // namespace

TEST(OvkFDevelopLevels, DefaultBlockRisesToTheWorkingRange)
{
    using namespace ovkf_develop_levels_test;
    OvkFDevelopParamBlock b;
    Tables t;
    ASSERT_EQ(t.Build(b), kOvkOk);
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 65535; ++k)
            ASSERT_EQ(t.t[c][size_t(k)], 4087 * k / 65535) << c << " " << k;
        EXPECT_EQ(t.t[c][65535], 4087);
    }
    EXPECT_TRUE(t.GuardsIntact());
}

TEST(OvkFDevelopLevels, BlackLevelAndWhiteClip)
{
    using namespace ovkf_develop_levels_test;
    OvkFDevelopParamBlock b;
    b.blackB = b.blackG = b.blackR = 256;
    Tables t;
    ASSERT_EQ(t.Build(b), kOvkOk);
    for (int k = 0; k <= 256; ++k)
        ASSERT_EQ(t.t[1][size_t(k)], 0) << k;
    // The rise starts at 256: the line from (256, 0) to (65535, 4087).
    EXPECT_EQ(t.t[1][257], uint16_t(4087.0 / (65535 - 256)));
    EXPECT_EQ(t.t[1][30000], uint16_t((30000 - 256) * 4087.0 / (65535 - 256)));

    // Whites 1000 (and scales that differ by channel): every table is
    // clipped at the smallest of the three values at level 1000.
    OvkFDevelopParamBlock w;
    w.whiteB = w.whiteG = w.whiteR = 1000;
    w.pointScaleR = 30000;
    Tables u;
    ASSERT_EQ(u.Build(w), kOvkOk);
    const uint16_t clip = uint16_t(4087 * 1000 / 65535);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(u.t[c][1000], clip) << c;
        EXPECT_EQ(u.t[c][65535], clip) << c;
        EXPECT_EQ(u.t[c][100], c == 2 ? uint16_t(100 * 4087.0 / 30000) : uint16_t(100 * 4087 / 65535)) << c;
    }
}

TEST(OvkFDevelopLevels, PointListsScaledByChannel)
{
    using namespace ovkf_develop_levels_test;
    OvkFDevelopParamBlock b;
    b.pointCount = 2;
    for (int c = 0; c < 3; ++c) {
        b.Points(c)[0] = {1000, 500};
        b.Points(c)[1] = {4087, 4087};
    }
    b.pointScaleB = 4087;  // x as given
    b.pointScaleG = 8174;  // x doubled
    Tables t;
    ASSERT_EQ(t.Build(b), kOvkOk);
    EXPECT_EQ(t.t[0][500], 250);                                    // (0,0) to (1000, 500)
    EXPECT_EQ(t.t[0][1000], 500);                                   // the point itself
    EXPECT_EQ(t.t[0][2000], uint16_t(500 + 1000 * 3587.0 / 3087));  // next segment
    EXPECT_EQ(t.t[0][5000], 4087);                                  // end line continued, then clipped
    EXPECT_EQ(t.t[1][1000], 250);
    EXPECT_EQ(t.t[1][2000], 500);
}

// White-balance gains below 1 (and a gain of 0) scale the points far past
// the table: the walk fills only the table, each entry on its own segment's
// line, and stops there.
TEST(OvkFDevelopLevels, ScalesBeyondTheTableStayInside)
{
    using namespace ovkf_develop_levels_test;
    struct Case {
        int32_t scale;
        int32_t count;
    };
    const Case kCases[] = {{65535 * 4, 0}, {INT32_MAX, 0}, {65535 * 4, 3}, {INT32_MAX, 3}, {2000000, 32}};
    for (const Case& c : kCases) {
        OvkFDevelopParamBlock b;
        b.pointScaleB = b.pointScaleG = b.pointScaleR = c.scale;
        b.pointCount = c.count;
        for (int i = 0; i < c.count; ++i)
            for (int ch = 0; ch < 3; ++ch)
                b.Points(ch)[i] = {4087 * (i + 1) / c.count, 4087 * (i + 1) / c.count};
        Tables t;
        ASSERT_EQ(t.Build(b), kOvkOk);
        ASSERT_TRUE(t.GuardsIntact()) << c.scale << " " << c.count;
        // The first segment runs from (0, 0) to the first scaled point.
        const double x1 = double(int64_t(c.count == 0 ? 4087 : 4087 / c.count) * c.scale / 4087);
        const double y1 = c.count == 0 ? 4087 : 4087 / c.count;
        for (int k : {1, 1000, 65535}) {
            if (k < x1) {
                EXPECT_EQ(t.t[0][size_t(k)], uint16_t(k * y1 / x1)) << c.scale << " " << k;
            }
        }
    }
}

// The same bound reached the way a development reaches it: camera gains
// below 1 (red a quarter, blue 0) divide the preset's point scales.
TEST(OvkFDevelopLevels, GainsBelowOneFromTheSettings)
{
    using namespace ovkf_develop_levels_test;
    OvkFDevelopParamBlock b;
    b.pointCount = OvkFDevelopParamBlock::kMaxLevelPoints;
    for (int i = 0; i < b.pointCount; ++i)
        for (int ch = 0; ch < 3; ++ch)
            b.Points(ch)[i] = {4087 * (i + 1) / 32, 4087 * (i + 1) / 32};
    OvkRawDevelopParams p;
    const double red = 0.25, blue = 0.0;
    ASSERT_EQ(p.SetWhiteBalance(2, &red, &blue, nullptr), kOvkOk);
    ASSERT_EQ(p.FillDevelopBlock(&b), kOvkOk);
    ASSERT_EQ(b.pointScaleR, 65535 * 4);
    ASSERT_EQ(b.pointScaleB, INT32_MAX);
    Tables t;
    ASSERT_EQ(t.Build(b), kOvkOk);
    EXPECT_TRUE(t.GuardsIntact());
    // Red: the eighth point (1021 -> 65487) lies inside, the ninth (1149 ->
    // 73697) beyond; the last entry lies on the line between them.
    EXPECT_EQ(t.t[2][65487], 1021);
    EXPECT_EQ(t.t[2][65535], uint16_t(1021 + 48 * 128.0 / (73697 - 65487)));
    EXPECT_EQ(t.t[2][8000], uint16_t(8000 * 127.0 / 8145));  // first segment: (0, 0) to (8145, 127)
    // Green keeps the preset's scale and rises to the working range.
    EXPECT_EQ(t.t[1][65535], 4087);
    // Blue: every point lies far past the table; the first segment barely rises.
    EXPECT_EQ(t.t[0][65535], 0);
}

TEST(OvkFDevelopLevels, HostileListsNeitherDivideByZeroNorOverflow)
{
    using namespace ovkf_develop_levels_test;
    // A scale of 0 puts two points at x 0: the end continues level.
    OvkFDevelopParamBlock zero;
    zero.pointScaleB = zero.pointScaleG = zero.pointScaleR = 0;
    Tables t;
    ASSERT_EQ(t.Build(zero), kOvkOk);
    EXPECT_EQ(t.t[0][0], 4087);
    EXPECT_EQ(t.t[0][65535], 4087);

    // Negative blacks and scales, counts outside 0 .. 32, huge coordinates,
    // white levels past the table.
    OvkFDevelopParamBlock b;
    b.blackB = INT32_MIN;
    b.blackG = INT32_MAX;
    b.pointScaleR = INT32_MIN;
    b.pointCount = 1000;
    for (int i = 0; i < OvkFDevelopParamBlock::kMaxLevelPoints; ++i)
        for (int ch = 0; ch < 3; ++ch)
            b.Points(ch)[i] = {i % 2 ? INT32_MAX : INT32_MIN, i % 3 ? INT32_MAX : -5};
    b.whiteB = b.whiteG = b.whiteR = INT32_MAX;
    ASSERT_EQ(t.Build(b), kOvkOk);
    EXPECT_TRUE(t.GuardsIntact());
    b.pointCount = -3;
    ASSERT_EQ(t.Build(b), kOvkOk);
    EXPECT_TRUE(t.GuardsIntact());
}

TEST(OvkFDevelopLevels, CurvePath)
{
    using namespace ovkf_develop_levels_test;
    // One curve with two points selects the curve path; the empty curves
    // are the identity: u16(j x g) up to the clip level.
    OvkFDevelopParamBlock b;
    const OvkZPointW half[2] = {{0.0, 0.0}, {1.0, 0.5}};
    ASSERT_EQ(b.curves.curve[1].SetPoints(half, 2, false), kOvkOk);
    b.whiteB = 4087;
    b.gainBlue = 2.0;
    Tables t;
    ASSERT_EQ(t.Build(b), kOvkOk);
    // Clip: the smallest of blue 8174, green 2043.5, red 4087 -> 2043.
    const uint16_t clip = 2043;
    EXPECT_NEAR(t.t[1][1000], 500, 1);
    EXPECT_NEAR(t.t[0][1000], 2000, 1);
    EXPECT_NEAR(t.t[2][1000], 1000, 1);
    EXPECT_NEAR(t.t[0][1020], 2040, 1);
    EXPECT_EQ(t.t[0][1022], clip);  // blue reaches the clip at 1021.5 and holds it
    EXPECT_EQ(t.t[0][5000], clip);
    EXPECT_EQ(t.t[2][2044], clip);
    EXPECT_NEAR(t.t[2][2042], 2042, 1);
    EXPECT_EQ(t.t[1][4085], 2042);
    EXPECT_EQ(t.t[1][4087], clip);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(t.t[c][65535], clip);

    // Without a white level the curves are normalised at 4087; overall gain.
    OvkFDevelopParamBlock g;
    ASSERT_EQ(g.curves.curve[0].SetPoints(half, 2, false), kOvkOk);
    g.gainOverall = 0.5;
    ASSERT_EQ(t.Build(g), kOvkOk);
    EXPECT_NEAR(t.t[2][2000], 1000, 1);
    EXPECT_NEAR(t.t[0][2000], 500, 1);
    EXPECT_EQ(t.t[0][65535], 1021);  // the clip: blue's 1021.75 at the white level
}

TEST(OvkFDevelopLevels, OnePointCurvesTakeThePointLists)
{
    using namespace ovkf_develop_levels_test;
    // Curves of one point are empty (a copy keeps fewer than two points as
    // none), so the point-list path runs.
    OvkFDevelopParamBlock b;
    EXPECT_FALSE(b.curves.HasCurves());
    b.pointScaleG = 4087;
    Tables t;
    ASSERT_EQ(t.Build(b), kOvkOk);
    EXPECT_EQ(t.t[1][2000], 2000);
}
