// The raw-side stages: the first raw stage's modes, radial shading and its
// measurement, red and blue rescaling and its measurement, listed defects.
#include <gtest/gtest.h>

#include <math.h>

#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopRawStages.h"
#include "StageTestSupport.h"

using stage_test::Describe;
using stage_test::Row;
using stage_test::RunStage;
using stage_test::Words;

namespace {
namespace ovkf_develop_raw_stages_test {

// Grey rows (the raw value in all three samples) from a value per pixel.
template <class F> std::vector<Row> Grey(int width, int height, F value)
{
    std::vector<Row> rows;
    for (int y = 0; y < height; ++y) {
        Row row;
        for (int x = 0; x < width; ++x) {
            const uint16_t v = uint16_t(value(x, y));
            row.insert(row.end(), {v, v, v});
        }
        rows.push_back(row);
    }
    return rows;
}

uint16_t At(const std::vector<Row>& rows, int x, int y, int c = 0)
{
    return rows[size_t(y)][size_t(3 * x + c)];
}

}  // namespace ovkf_develop_raw_stages_test
}  // namespace

TEST(DevelopTMCTest, ModesWeighTheirNeighbour)
{
    using namespace ovkf_develop_raw_stages_test;
    // Row y, column x holds 1000 + 10 y + x: the neighbours differ by known steps.
    const int w = 6, h = 4;
    const auto input = Grey(w, h, [](int x, int y) { return 1000 + 10 * y + x; });
    struct Case {
        int mode;
        int x, y;
        int expected;
    };
    // k = 128: s + (s - n) / 2.
    const Case cases[] = {
        {0, 2, 1, 1012 + 5},  // row above: 1002
        {0, 2, 0, 1002 - 5},  // first row mirrors: the row below stands above
        {1, 2, 1, 1012 - 5},  // row below
        {1, 2, 3, 1032 + 5},  // last row mirrors
        {2, 3, 1, 1013 + 0},  // left neighbour: (384 * 1013 - 128 * 1012) / 256 = 1013.5 truncated
        {2, 0, 2, 1020},      // pixel 0 copied
        {3, 3, 1, 1012},      // right: (384 * 1013 - 128 * 1014) / 256 = 1012.5
        {3, 5, 2, 1025},      // last pixel copied
    };
    for (const Case& c : cases) {
        OvkFDevelopTMC tmc;
        OvkFDevelopTMCParams p;
        p.tmcMode = c.mode;
        p.tmcCoefficient = 128;
        const auto out = RunStage(&tmc, input, 48, w, 3, &p);
        ASSERT_EQ(out.size(), size_t(h));
        EXPECT_EQ(At(out, c.x, c.y), c.expected) << "mode " << c.mode << " at " << c.x << ", " << c.y;
        EXPECT_EQ(At(out, c.x, c.y, 2), c.expected);
    }
}

// Modes 0 .. 3 over random rows whose three samples differ (only the first
// is read), every pixel against the plain weighted difference, in the SSE2
// and portable forms: widths around the eight-pixel steps, coefficients at
// the ends of the vector form's range and one past each (portable then),
// samples at 0 and 65535 for both clamps.
TEST(DevelopTMCTest, VectorAndPortableFormsGiveThePlainDifference)
{
    using namespace ovkf_develop_raw_stages_test;
    const int widths[] = {1, 2, 3, 8, 9, 10, 17, 33};
    const int32_t coefficients[] = {8, 128, 0, -300, 32511, 32512, -32767, -32768, 5000};
    const int h = 3;
    uint32_t seed = 23;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const int w : widths)
        for (const int32_t k : coefficients) {
            std::vector<Row> input;
            for (int y = 0; y < h; ++y) {
                Row row;
                for (int i = 0; i < 3 * w; ++i) {
                    const uint32_t r = next();
                    row.push_back(uint16_t((r & 7) == 0 ? 65535 : (r & 7) == 1 ? 0 : (r >> 4) % 65536));
                }
                input.push_back(row);
            }
            for (int mode = 0; mode < 4; ++mode) {
                OvkFDevelopTMCParams p;
                p.tmcMode = mode;
                p.tmcCoefficient = k;
                std::vector<Row> outs[2];
                for (const bool vector : {true, false}) {
                    OvkFDevelopTMC tmc;
                    tmc.UseVectorPath(vector);
                    outs[vector ? 0 : 1] = RunStage(&tmc, input, 48, w, 3, &p);
                    ASSERT_EQ(outs[vector ? 0 : 1].size(), size_t(h));
                }
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const int ny = mode == 0 ? (y == 0 ? 1 : y - 1) : mode == 1 ? (y == h - 1 ? h - 2 : y + 1) : y;
                        const int nx = mode == 2 ? x - 1 : mode == 3 ? x + 1 : x;
                        for (int c = 0; c < 3; ++c) {
                            int64_t expected = At(input, x, y, c);
                            if (nx >= 0 && nx < w) {
                                const int64_t v =
                                    ((256 + k) * int64_t(At(input, x, y)) - k * int64_t(At(input, nx, ny))) / 256;
                                expected = v < 0 ? 0 : v > 65535 ? 65535 : v;
                            }
                            ASSERT_EQ(At(outs[0], x, y, c), expected)
                                << "mode " << mode << ", k " << k << ", width " << w << " at " << x << ", " << y;
                            ASSERT_EQ(At(outs[1], x, y, c), expected)
                                << "mode " << mode << ", k " << k << ", width " << w << " at " << x << ", " << y;
                        }
                    }
            }
        }
}

TEST(DevelopTMCTest, GreenBalanceAndItsSaturationFallback)
{
    using namespace ovkf_develop_raw_stages_test;
    const int w = 5, h = 3;
    // Greens 1000, reds 2000, blues 600; one saturated green at (1, 2).
    auto input = Grey(w, h, [](int x, int y) {
        const int code = OvkFDevelopCfa::Code(y, x);
        return code == 3 ? 2000 : code == 0 ? 600 : 1000;
    });
    OvkFDevelopTMCParams p;
    p.tmcMode = 4;
    p.tmcCoefficient = 1;
    p.tmcRedCoefficient = 1638;  // about 0.1
    p.tmcBlueCoefficient = 0;
    OvkFDevelopTMC tmc;
    auto out = RunStage(&tmc, input, 48, w, 3, &p);
    ASSERT_EQ(out.size(), size_t(h));
    // Green on a red row at (1, 1)? Row 1 is a blue row: (1, 1) is blue, passed on.
    EXPECT_EQ(At(out, 1, 1), 600);
    // (1, 0): code 1, H = 4000 reds, V = 1200 blues: 1000 + 4000 * 1638 / 16384 = 1399.
    EXPECT_EQ(At(out, 1, 0), 1000 + 4000 * 1638 / 16384);
    // (2, 1): code 2, H = 1200 blues, V = 4000 reds: 1000 - 4000 * 1638 / 16384 = 601.
    EXPECT_EQ(At(out, 2, 1), 1000 - 4000 * 1638 / 16384);
    // A green of 4056 takes the mean with its up-left green even at zero weights.
    input[1][3 * 2] = input[1][3 * 2 + 1] = input[1][3 * 2 + 2] = 4056;
    p.tmcRedCoefficient = 0;
    OvkFDevelopTMC again;
    out = RunStage(&again, input, 48, w, 3, &p);
    EXPECT_EQ(At(out, 2, 1), (1000 + 4056) / 2);
    // Edges keep their samples; a mode outside 0 .. 4 answers -1.
    EXPECT_EQ(At(out, 0, 1), 1000);
    OvkFDevelopTMC bad;
    p.tmcMode = 5;
    const OvkFImageDescription d = Describe(48, w, h);
    Words source;
    source.rows = input;
    ASSERT_EQ(bad.Setup(&d, nullptr, Words::Pull, &p), kOvkOk);
    Row row(size_t(w) * 3, 7);
    EXPECT_EQ(bad.ProcessRow(&source, row.data()), kOvkFErrGeneral);
    EXPECT_EQ(row[0], 7);
}

TEST(DevelopShadingTest, TwoPointCurveDoublesTheCorner)
{
    using namespace ovkf_develop_raw_stages_test;
    const int w = 8, h = 6;
    OvkFDevelopSTParams p;
    p.shadingCountB = p.shadingCountG = p.shadingCountR = 2;
    for (int c = 0; c < 3; ++c) {
        p.Points(c)[0] = {0.0, 1.0};
        p.Points(c)[1] = {1.0, 2.0};
    }
    OvkFDevelopST st;
    auto out = RunStage(&st, Grey(w, h, [](int x, int y) { return x == 0 && y == 0 ? 40000 : 1000; }), 48, w, 3, &p);
    ASSERT_EQ(out.size(), size_t(h));
    EXPECT_EQ(At(out, 0, 0), 65535);       // 40000 doubled, clamped
    EXPECT_EQ(At(out, 4, 3), 1000);        // the centre
    EXPECT_GT(At(out, 7, 5), 1000 * 1.4);  // (3, 2) from the centre of (4, 3): gain 1 + 13 / 25
}

// Every sample against its channel's curve read at its own squared
// distance (a curve of the test's own over the same points): pictures of
// odd and even widths, inside a larger one (offsets) or whole, centres of
// the picture, on a pixel, between pixels and off the half-pixel grid,
// channels sharing a curve or not, a channel left alone (one point) and
// bright samples whose products pass 65535. The stage reuses gains across
// columns at the same distance and across channels with the same curve;
// its SSE2 and portable forms run the same table (widths past eight samples
// for the vector loop and its tail). Grey rows (the three samples of a pixel
// alike, but in a few pixels with one sample off by one) take the SSE2
// form's shortcut for channels sharing a curve.
TEST(DevelopShadingTest, SamplesTakeTheirOwnDistancesGain)
{
    using namespace ovkf_develop_raw_stages_test;
    struct Case {
        int width, height, left, top, imageWidth, imageHeight;
        double centreX, centreY;
        bool shared;
        int alone;     // the channel with a single point, or -1
        int range;     // samples 0 .. range - 1
        double inner;  // the first point's radius (pixels nearer the centre lie below it)
        bool grey;     // pixels of three like samples
    };
    const Case cases[] = {{8, 6, 0, 0, 8, 6, -100000.0, -100000.0, true, -1, 5000},
                          {9, 5, 0, 0, 9, 5, -100000.0, -100000.0, false, -1, 5000},
                          {13, 4, 7, 3, 40, 30, -100000.0, -100000.0, true, -1, 5000},
                          {12, 3, 2, 1, 30, 9, 6.0, 2.0, false, -1, 5000},
                          {11, 3, 0, 0, 11, 3, 3.25, 1.0, true, -1, 5000},
                          {1, 2, 0, 0, 1, 2, -100000.0, -100000.0, false, -1, 5000},
                          {37, 3, 0, 0, 37, 3, -100000.0, -100000.0, true, 1, 65536},
                          {29, 4, 5, 2, 50, 9, 14.5, 3.0, false, 0, 65536},
                          {30, 2, 0, 0, 30, 2, -100000.0, -100000.0, true, 2, 40000},
                          {41, 5, 0, 0, 41, 5, -100000.0, -100000.0, false, -1, 30000, 0.3},
                          {24, 7, 3, 1, 30, 9, 10.0, 4.0, true, -1, 65536, 0.15},
                          {37, 5, 0, 0, 37, 5, -100000.0, -100000.0, true, -1, 65536, 0.0, true},
                          {53, 4, 6, 2, 64, 9, 29.5, 3.0, true, -1, 40000, 0.2, true},
                          {26, 3, 0, 0, 26, 3, -100000.0, -100000.0, false, -1, 65536, 0.0, true}};
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Case& k : cases) {
        OvkFDevelopSTParams p;
        p.shadingCentreX = k.centreX;
        p.shadingCentreY = k.centreY;
        for (int c = 0; c < 3; ++c) {
            const int n = c == k.alone ? 1 : k.shared ? 4 : 2 + c;
            p.Count(c) = n;
            for (int i = 0; i < n; ++i)
                p.Points(c)[i] = {k.inner + (1.0 - k.inner) * i / double(n < 2 ? 1 : n - 1),
                                  k.shared ? 1.0 + 0.3 * i : 0.8 + 0.37 * i * (c + 1)};
        }
        std::vector<Row> rows;
        for (int y = 0; y < k.height; ++y) {
            Row row;
            for (int x = 0; x < 3 * k.width; ++x)
                row.push_back(uint16_t(next() % uint32_t(k.range)));
            for (int x = 0; k.grey && x < k.width; ++x) {
                row[3 * x + 1] = row[3 * x + 2] = row[3 * x];
                if (x % 17 == y * 5 % 17)  // one sample a step off, at another place by row
                    row[3 * x + (x + y) % 3] ^= 1;
            }
            rows.push_back(row);
        }
        OvkFImageDescription d = Describe(48, k.width, k.height);
        d.left = k.left;
        d.top = k.top;
        d.imageWidth = k.imageWidth;
        d.imageHeight = k.imageHeight;
        const double hw = k.imageWidth * 0.5, hh = k.imageHeight * 0.5;
        const double cx = k.centreX <= -100000.0 ? hw : k.centreX, cy = k.centreY <= -100000.0 ? hh : k.centreY;
        const double full = sqrt(hw * hw + hh * hh);
        OvkZCurvePoints curves[3];
        for (int c = 0; c < 3; ++c) {
            if (c == k.alone)
                continue;
            OvkZPointW points[8];
            for (int i = 0; i < p.Count(c); ++i) {
                const double r = p.Points(c)[i].radius * full;
                points[i] = OvkZPointW(r * r, p.Points(c)[i].gain);
            }
            ASSERT_EQ(curves[c].SetPoints(points, p.Count(c), true), kOvkOk);
        }
        for (const bool vector : {true, false}) {
            OvkFDevelopST st;
            st.UseVectorPath(vector);
            const auto out = RunStage(&st, rows, 48, k.width, 3, &p, &d);
            ASSERT_EQ(out.size(), rows.size());
            for (int y = 0; y < k.height; ++y)
                for (int x = 0; x < k.width; ++x) {
                    const double dx = double(k.left) + x - cx, dy = double(k.top) + y - cy;
                    for (int c = 0; c < 3; ++c) {
                        uint16_t expected = At(rows, x, y, c);
                        if (c != k.alone) {
                            const double v = curves[c].Interpolate(dx * dx + dy * dy) * At(rows, x, y, c);
                            expected = v >= 65535.0 ? 65535 : uint16_t(v);
                        }
                        ASSERT_EQ(At(out, x, y, c), expected) << k.width << " x " << k.height << " at " << x << ", "
                                                              << y << ", channel " << c << (vector ? " (SSE2)" : "");
                    }
                }
        }
    }
}

TEST(DevelopShadingTest, CountsAbove64AreRefused)
{
    OvkFDevelopSTParams p;
    p.shadingCountR = 65;
    OvkFDevelopST st;
    const OvkFImageDescription d = Describe(48, 4, 4);
    EXPECT_EQ(st.Setup(&d, nullptr, Words::Pull, &p), kOvkFErrGeneral);
}

TEST(DevelopShadingTest, PreScanOfAUniformPictureGivesGainsOfOne)
{
    struct Size {
        int w, h;
    };
    // The tiny sizes leave rings without a sample of some colour.
    const Size sizes[] = {{64, 48}, {1, 1}, {2, 2}, {3, 1}};
    for (const Size& s : sizes) {
        Words source;
        source.rows = ovkf_develop_raw_stages_test::Grey(s.w, s.h, [](int, int) { return 1234; });
        OvkFDevelopST st;
        OvkFDevelopSTParams p;
        const OvkFImageDescription d = Describe(48, s.w, s.h);
        ASSERT_EQ(st.PreScan(&d, Words::Pull, &source, &p, 0), kOvkOk);
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE(p.Count(c), 32);
            for (int i = 0; i < p.Count(c); ++i) {
                EXPECT_EQ(p.Points(c)[i].gain, 1.0) << s.w << "x" << s.h;
                EXPECT_TRUE(p.Points(c)[i].radius >= 0.0 && p.Points(c)[i].radius <= 1.0);
            }
        }
        if (s.w == 64) {
            EXPECT_GE(p.shadingCountG, 30);  // the outermost rings hold corners of other colours
        }
    }
}

TEST(DevelopRescaleTest, FactorsOfOnePassEveryRow)
{
    const int w = 20, h = 12;
    const auto input = ovkf_develop_raw_stages_test::Grey(w, h, [](int x, int y) { return 100 * x + 7 * y; });
    OvkFDevelopRS rs;
    OvkFDevelopRSParams p;
    EXPECT_EQ(RunStage(&rs, input, 48, w, 3, &p), input);
}

TEST(DevelopRescaleTest, SourceColumnsFollowTheFadingScale)
{
    EXPECT_DOUBLE_EQ(OvkFDevelopRS::SourceOf(2000, 2000, 1000, 1.001), 2000.0);
    EXPECT_NEAR(OvkFDevelopRS::SourceOf(1000, 2000, 1000, 1.001), 1000.999, 1e-3);
    // Beyond the quarter the shift fades: less than the full 1/f scale.
    const double edge = OvkFDevelopRS::SourceOf(0, 2000, 1000, 1.001);
    EXPECT_GT(edge, 0.0);
    EXPECT_LT(edge, 2000 - 2000 / 1.001);
}

// The columns and blends worked out once against those worked out row by
// row: random rows, widths around the narrowest that resample and odd ones,
// factors that barely move the samples and factors that move them by
// whole columns (past the row's ends), one factor of 1. The SSE2 form (four
// targets at a time, horizontally and vertically) runs on the tables and
// gives the same rows; widths past eight pixels reach its steps and tails,
// and wide rows with factors near 1 its runs of sources that follow each
// other.
TEST(DevelopRescaleTest, ColumnTablesAndVectorFormGiveTheRowByRowResults)
{
    struct Case {
        int width, height;
        double red, blue;
    };
    const Case cases[] = {{3, 4, 1.0004, 0.9997},    {4, 12, 1.05, 0.93},   {9, 10, 0.8, 1.3},
                          {20, 11, 1.0004, 1.0},     {33, 9, 1.002, 0.998}, {2, 5, 1.1, 0.9},
                          {41, 13, 1.04, 0.97},      {64, 10, 0.9, 1.2},    {8, 9, 1.3, 0.75},
                          {150, 14, 1.0004, 0.9997}, {97, 12, 1.02, 1.0},   {121, 3, 0.99, 1.01}};
    uint32_t seed = 77;
    for (const Case& k : cases) {
        std::vector<Row> rows;
        for (int y = 0; y < k.height; ++y) {
            Row row;
            for (int x = 0; x < 3 * k.width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row.push_back(uint16_t((seed >> 8) % ((seed >> 30) == 0 ? 65536u : 4096u)));
            }
            rows.push_back(row);
        }
        OvkFDevelopRSParams p;
        p.redScale = k.red;
        p.blueScale = k.blue;
        // The tables in the SSE2 and portable forms, and row by row.
        OvkFDevelopRS tables, portable, rowByRow;
        portable.UseVectorPath(false);
        rowByRow.UseColumnTables(false);
        rowByRow.UseVectorPath(false);
        const auto a = RunStage(&tables, rows, 48, k.width, 3, &p);
        const auto c = RunStage(&portable, rows, 48, k.width, 3, &p);
        const auto b = RunStage(&rowByRow, rows, 48, k.width, 3, &p);
        ASSERT_EQ(a.size(), rows.size());
        EXPECT_EQ(a, b) << k.width << " x " << k.height << ", factors " << k.red << ", " << k.blue;
        EXPECT_EQ(c, b) << k.width << " x " << k.height << ", factors " << k.red << ", " << k.blue;
        if (k.width >= 4 && fabs(k.red - 1.0) >= 0.05) {
            EXPECT_NE(a, rows) << k.width << " x " << k.height;  // the factors moved samples
        }
    }
}

// A red channel shrunk about the centre by f: the measurement finds f and
// stores (f + 1) / 2.
TEST(DevelopRescaleTest, PreScanFindsAShiftedRedChannel)
{
    const double f = 1.0013;
    const int w = 1200, h = 6;
    const double c = w / 2.0, quarter = w / 4.0;
    auto pattern = [](double x) { return 2000.0 + 1500.0 * sin(x * 2.0 * 3.14159265358979323846 / 50.0); };
    Words source;
    for (int y = 0; y < h; ++y) {
        Row row(size_t(w) * 3);
        for (int x = 0; x < w; ++x) {
            double v = pattern(x);
            if ((y & 1) == 0 && (x & 1) == 0) {
                // The red seen at x is the green at the target whose source x is.
                double lo = 0.0, hi = w;
                for (int i = 0; i < 60; ++i) {
                    const double mid = (lo + hi) / 2;
                    (OvkFDevelopRS::SourceOf(mid, c, quarter, f) < x ? lo : hi) = mid;
                }
                v = pattern(lo);
            }
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint16_t(v);
        }
        source.rows.push_back(row);
    }
    OvkFDevelopRS rs;
    OvkFDevelopRSParams p;
    const OvkFImageDescription d = Describe(48, w, h);
    ASSERT_EQ(rs.PreScan(&d, Words::Pull, &source, &p, 0), kOvkOk);
    EXPECT_NEAR(p.redScale, (f + 1.0) / 2.0, 0.0001);
    EXPECT_NEAR(p.blueScale, 1.0, 0.0001);
}

TEST(DevelopRescaleTest, NarrowPicturesKeepTheirFactors)
{
    Words source;
    source.rows = ovkf_develop_raw_stages_test::Grey(20, 4, [](int x, int) { return 100 * x; });
    OvkFDevelopRS rs;
    OvkFDevelopRSParams p;
    p.redScale = 1.25;
    const OvkFImageDescription d = Describe(48, 20, 4);
    ASSERT_EQ(rs.PreScan(&d, Words::Pull, &source, &p, 0), kOvkOk);
    EXPECT_EQ(p.redScale, 1.25);
    EXPECT_EQ(p.blueScale, 1.0);
}

TEST(DevelopDefectTest, ListedPixelsTakeTheMeanOfTheirColour)
{
    using namespace ovkf_develop_raw_stages_test;
    const int w = 12, h = 8;
    // Values by position so every mean is known: 100 x + y.
    const auto input = Grey(w, h, [](int x, int y) { return 100 * x + y; });
    OvkZPixelDefectList list;
    ASSERT_EQ(list.Init(200, 200, 64), kOvkOk);
    ASSERT_EQ(list.AddPoint(5, 4), kOvkOk);    // middle: eight neighbours
    ASSERT_EQ(list.AddPoint(6, 4), kOvkOk);    // beside it, the other colour
    ASSERT_EQ(list.AddPoint(150, 4), kOvkOk);  // beyond the width: ignored
    // (6, 2) with all eight same-colour neighbours listed.
    for (int y = 0; y <= 4; y += 2)
        for (int x = 4; x <= 8; x += 2)
            if (!(y == 4 && x == 6) && list.AddPoint(x, y) != kOvkOk)
                FAIL();
    list.Finish();
    OvkFDevelopDefectOVK defect;
    const auto out = RunStage(&defect, input, 48, w, 3, &list);
    ASSERT_EQ(out.size(), size_t(h));
    // (5, 4): neighbours at x 3, 5, 7 and y 2, 4, 6, except listed ones
    // (none of x odd is listed but (5, 4) itself): mean of eight.
    EXPECT_EQ(At(out, 5, 4), 500 + 4);
    // (6, 2): every neighbour listed: one from each side along the row, x 2 and x 10.
    EXPECT_EQ(At(out, 6, 2), (202 + 1002) / 2);
    EXPECT_EQ(At(out, 7, 4), 704);  // unlisted pixels stay
}

// The SSE2 and portable forms over rows whose three samples differ (so a
// sample moved to the wrong word shows), widths around the vector steps
// (two pixels in, four out) and their tails, with listed pixels at the
// ends, inside a step and side by side: the same rows, unlisted pixels as
// they came in, listed ones replaced.
TEST(DevelopDefectTest, VectorAndPortableFormsAgree)
{
    using namespace ovkf_develop_raw_stages_test;
    const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 17, 30};
    const int h = 6;
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const int w : widths) {
        std::vector<Row> input;
        for (int y = 0; y < h; ++y) {
            Row row;
            for (int i = 0; i < 3 * w; ++i)
                row.push_back(uint16_t(next() % 65536));
            input.push_back(row);
        }
        OvkZPixelDefectList list;
        ASSERT_EQ(list.Init(100, 100, 64), kOvkOk);
        const int points[][2] = {{0, 1}, {w - 1, 2}, {w / 2, 3}, {w / 2 + 1, 3}, {5, 4}, {2, 0}};
        bool listed[h][64] = {};
        for (const auto& q : points)
            if (q[0] >= 0 && q[0] < w) {
                ASSERT_EQ(list.AddPoint(q[0], q[1]), kOvkOk);
                listed[q[1]][q[0]] = true;
            }
        list.Finish();
        std::vector<Row> outs[2];
        for (const bool vector : {true, false}) {
            OvkFDevelopDefectOVK defect;
            defect.UseVectorPath(vector);
            outs[vector ? 0 : 1] = RunStage(&defect, input, 48, w, 3, &list);
            ASSERT_EQ(outs[vector ? 0 : 1].size(), size_t(h)) << "width " << w;
        }
        for (int y = 0; y < h; ++y) {
            EXPECT_EQ(outs[0][size_t(y)], outs[1][size_t(y)]) << "width " << w << ", row " << y;
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    if (!listed[y][x])
                        EXPECT_EQ(At(outs[0], x, y, c), At(input, x, y, c)) << w << " at " << x << ", " << y;
                    else
                        EXPECT_NE(At(outs[0], x, y, c), 0xABCD) << w << " at " << x << ", " << y;
        }
    }
}

TEST(DevelopDefectTest, ALongListRowIsReadWhole)
{
    using namespace ovkf_develop_raw_stages_test;
    // More entries on one row than the picture is wide (repeats of column
    // 0, which sort before column 2).
    const int w = 4, h = 3;
    OvkZPixelDefectList list;
    ASSERT_EQ(list.Init(100, 100, 64), kOvkOk);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(list.AddPoint(0, 1), kOvkOk);
    ASSERT_EQ(list.AddPoint(2, 1), kOvkOk);
    ASSERT_EQ(list.AddPoint(2, 2), kOvkOk);
    list.Finish();
    OvkFDevelopDefectOVK defect;
    const auto out = RunStage(&defect, Grey(w, h, [](int x, int y) { return 100 * x + y; }), 48, w, 3, &list);
    ASSERT_EQ(out.size(), size_t(h));
    // (2, 1) is corrected, so its listing after the repeats was read: from
    // column 3 of row 1 (twice: row -1 stands in as row 1) and columns 0
    // and 3 of row 2 (repeated below the last row).
    EXPECT_EQ(At(out, 2, 1), (301 + 301 + 2 + 302) / 4);
}
