#include "OvkZSpline.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

namespace {
namespace ovkz_spline_test {

struct Sample {
    double x, y;
};

std::vector<Sample> Drain(OvkZSpline& spline)
{
    std::vector<Sample> out;
    Sample s;
    while (spline.Next(&s.x, &s.y) && out.size() < 100000)
        out.push_back(s);
    return out;
}

}  // namespace ovkz_spline_test
}  // namespace

TEST(OvkZSpline, SampleCountsAndPositions)
{
    struct Case {
        std::vector<double> xs, ys;
        double step;
        int count;
        int samples;
        std::vector<double> expectX, expectY;
    };
    const Case kCases[] = {
        // Collinear, evenly spaced, 5 samples by count.
        {{0, 1, 2}, {0, 1, 2}, 0.0, 5, 5, {0, 0.5, 1, 1.5, 2}, {0, 0.5, 1, 1.5, 2}},
        // Step 1 on a straight curve of length 2.5: d = 0.4, t = 0, .4, .8, 1.
        {{0, 0, 0}, {0, 1.5, 2.5}, 1.0, 0, 4, {0, 0, 0, 0}, {0, 1.0, 2.0, 2.5}},
        {{0, 1.5, 2.5}, {7, 7, 7}, 1.0, 0, 4, {0, 1.0, 2.0, 2.5}, {7, 7, 7, 7}},
        // Uneven spacing along a straight line stays on it (chord parameter).
        {{0, 3, 4}, {0, 0, 0}, 0.0, 3, 3, {0, 2, 4}, {0, 0, 0}},
    };
    for (const Case& c : kCases) {
        OvkZSpline spline;
        int n = static_cast<int>(c.xs.size());
        ASSERT_EQ(spline.SetUp(n, c.xs.data(), c.ys.data(), c.step, c.count), c.samples);
        std::vector<ovkz_spline_test::Sample> got = ovkz_spline_test::Drain(spline);
        ASSERT_EQ(got.size(), c.expectX.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.expectX[i], 1e-9) << i;
            EXPECT_NEAR(got[i].y, c.expectY[i], 1e-9) << i;
        }
        EXPECT_FALSE(spline.Next(&got[0].x, &got[0].y));  // exhausted
    }
}

// Through a bent curve: the spline passes through every point, its slope
// and curvature are continuous at inner points, and it is straight at the
// ends (natural end conditions).
TEST(OvkZSpline, InterpolatesSmoothly)
{
    const double xs[5] = {0, 40, 100, 180, 255};
    const double ys[5] = {0, 20, 120, 210, 255};
    OvkZSpline spline;
    ASSERT_GT(spline.SetUp(5, xs, ys, 1.0, 0), 0);
    double t[5] = {0};
    double length = 0;
    for (int i = 1; i < 5; ++i) {
        length += hypot(xs[i] - xs[i - 1], ys[i] - ys[i - 1]);
        t[i] = length;
    }
    EXPECT_NEAR(spline.GetLength(), length, 1e-9);
    for (int i = 0; i < 5; ++i) {
        double x, y;
        spline.Evaluate(t[i] / length, &x, &y);
        EXPECT_NEAR(x, xs[i], 1e-9) << i;
        EXPECT_NEAR(y, ys[i], 1e-9) << i;
    }
    const double e = 1e-7;
    for (int i = 1; i < 4; ++i) {
        double x0, y0, dx0, dy0, x1, y1, dx1, dy1;
        spline.Evaluate(t[i] / length - e, &x0, &y0, &dx0, &dy0);
        spline.Evaluate(t[i] / length + e, &x1, &y1, &dx1, &dy1);
        EXPECT_NEAR(dx0, dx1, 1e-3) << i;
        EXPECT_NEAR(dy0, dy1, 1e-3) << i;
    }
    // Zero curvature at the ends: the derivative barely changes there.
    double a, b, d0, d1, unused;
    spline.Evaluate(0.0, &a, &b, &d0, &unused);
    spline.Evaluate(1e-4, &a, &b, &d1, &unused);
    EXPECT_NEAR(d0, d1, 1e-2 * fabs(d0) + 1e-6);

    // Samples are evenly spaced in the parameter and end exactly at the end.
    std::vector<ovkz_spline_test::Sample> got = ovkz_spline_test::Drain(spline);
    EXPECT_EQ(static_cast<int>(got.size()), spline.GetSampleCount());
    EXPECT_DOUBLE_EQ(got.back().x, 255.0);
    EXPECT_DOUBLE_EQ(got.back().y, 255.0);
    EXPECT_DOUBLE_EQ(got.front().x, 0.0);
}

TEST(OvkZSpline, RefusedSetUps)
{
    const double xs[3] = {0, 0, 1}, ys[3] = {0, 0, 0};
    const double good[3] = {0, 1, 2};
    OvkZSpline spline;
    EXPECT_EQ(spline.SetUp(3, xs, ys, 0.0, 5), 0);      // one moving segment
    EXPECT_EQ(spline.SetUp(3, good, good, 0.0, 2), 0);  // step 0 with count 2
    EXPECT_EQ(spline.SetUp(3, good, good, -1.0, 5), 0);
    EXPECT_EQ(spline.SetUp(3, good, good, 0.0, -1), 0);
    EXPECT_EQ(spline.SetUp(2, good, good, 0.0, 5), 0);     // fewer than 3 points
    EXPECT_EQ(spline.SetUp(3, good, good, 1e-300, 0), 0);  // more samples than can be counted
    const double same[3] = {5, 5, 5};
    EXPECT_EQ(spline.SetUp(3, same, same, 0.0, 5), 0);  // zero length
    double x = 1, y = 1, dx = 1, dy = 1;
    EXPECT_FALSE(spline.Next(&x, &y));
    spline.Evaluate(0.5, &x, &y, &dx, &dy);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(dy, 0.0);

    // A failed set-up after a good one leaves the spline not set up rather
    // than sampling half-replaced points.
    ASSERT_EQ(spline.SetUp(3, good, good, 0.0, 3), 3);
    EXPECT_EQ(spline.SetUp(3, xs, ys, 0.0, 3), 0);
    EXPECT_FALSE(spline.IsSetUp());
    EXPECT_FALSE(spline.Next(&x, &y));
    // Arguments refused before anything changes keep the earlier set-up.
    ASSERT_EQ(spline.SetUp(3, good, good, 0.0, 3), 3);
    EXPECT_EQ(spline.SetUp(3, good, good, -2.0, 3), 0);
    EXPECT_TRUE(spline.Next(&x, &y));
}

TEST(OvkZSpline, RepeatedPointsAreMerged)
{
    const double xs[4] = {0, 0, 1, 2}, ys[4] = {0, 0, 0, 1};
    OvkZSpline spline;
    ASSERT_GT(spline.SetUp(4, xs, ys, 0.0, 9), 0);
    for (const ovkz_spline_test::Sample& s : ovkz_spline_test::Drain(spline)) {
        ASSERT_TRUE(isfinite(s.x) && isfinite(s.y));
        ASSERT_GE(s.x, -0.1);
        ASSERT_LE(s.x, 2.0 + 1e-9);
    }
}

TEST(OvkZSpline2, TwoPointsYieldTheEndOnce)
{
    const double xs[2] = {1, 4}, ys[2] = {2, 6};
    OvkZSpline2 spline;
    EXPECT_EQ(spline.SetUp(2, xs, ys, 0.0, 0), 2);
    EXPECT_DOUBLE_EQ(spline.GetLength(), 5.0);
    double x, y, dx, dy;
    ASSERT_TRUE(spline.Next(&x, &y, &dx, &dy));
    EXPECT_EQ(x, 4.0);
    EXPECT_EQ(y, 6.0);
    EXPECT_EQ(dx, 3.0);
    EXPECT_EQ(dy, 4.0);
    EXPECT_FALSE(spline.Next(&x, &y, &dx, &dy));

    // More points: the ordinary spline.
    const double px[3] = {0, 1, 2};
    EXPECT_EQ(spline.SetUp(3, px, px, 0.0, 5), 5);
    EXPECT_EQ(ovkz_spline_test::Drain(spline).size(), 5u);
}

TEST(OvkZSpline, ReuseWithTheSameCount)
{
    const double a[3] = {0, 1, 2}, b[3] = {0, 2, 4};
    OvkZSpline spline;
    ASSERT_EQ(spline.SetUp(3, a, a, 0.0, 3), 3);
    ASSERT_EQ(spline.SetUp(3, a, b, 0.0, 3), 3);
    std::vector<ovkz_spline_test::Sample> got = ovkz_spline_test::Drain(spline);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[1].x, 1.0, 1e-9);
    EXPECT_NEAR(got[1].y, 2.0, 1e-9);
    spline.FreeArrays();
    EXPECT_EQ(spline.GetPointCount(), 0);
    EXPECT_FALSE(spline.Next(&got[0].x, &got[0].y));
}
