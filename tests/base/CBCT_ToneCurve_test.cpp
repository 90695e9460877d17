// Tone curves: straight lines, splines through more points, curves whose
// spline cannot be built, and points given out of order.
#include <gtest/gtest.h>

#include "CBCT_ToneCurve.h"

namespace {
namespace cbct_tone_curve_test {

TEST(CBCT_ToneCurve, SizedCurveIsTheIdentity)
{
    CBCT_ToneCurve curve;
    curve.SetSize(256);
    ASSERT_EQ(curve.GetPointCount(), 2);
    curve.Build();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(curve.GetValue(i), i) << i;
}

TEST(CBCT_ToneCurve, TwoPointsMakeAStraightLine)
{
    CBCT_ToneCurve curve;
    curve.SetSize(256);
    curve.SetPoint(0, 0, 10);
    curve.SetPoint(1, 255, 245);
    curve.Build();
    // The line climbs from 10 to 245 over 255 steps, so at 128 it stands at 10 + 128 * 235 / 255 =
    // 127.96. The table has to round this, as cutting the fraction off would give 127.
    EXPECT_EQ(curve.GetValue(0), 10);
    EXPECT_EQ(curve.GetValue(128), 128);
    EXPECT_EQ(curve.GetValue(255), 245);
}

TEST(CBCT_ToneCurve, ThreePointsFollowASpline)
{
    CBCT_ToneCurve curve;
    curve.SetSize(256);
    // Moving the end point inwards and adding a new one at 255 keeps the points in rising order:
    // 0, 128, 255.
    curve.SetPoint(1, 128, 200);
    curve.AddPoint(255, 255);
    curve.Build();
    EXPECT_EQ(curve.GetValue(0), 0);
    EXPECT_EQ(curve.GetValue(255), 255);
    for (int i = 1; i < 128; ++i)
        EXPECT_GT(curve.GetValue(i), i) << i;
    // A spline can swing past the points it runs through, so the entries between them must be
    // checked against the limits as well.
    for (int i = 0; i < 256; ++i) {
        EXPECT_LE(curve.GetValue(i), 255) << i;
        EXPECT_GE(curve.GetValue(i), 0) << i;
    }
    EXPECT_NEAR(curve.GetValue(128), 200, 2);
}

TEST(CBCT_ToneCurve, OneSegmentKeepsTheLineOfTheFirstPass)
{
    // Second and third point coincide: one segment of non-zero length.
    CBCT_ToneCurve curve;
    curve.SetSize(256);
    curve.SetPoint(1, 200, 100);
    curve.AddPoint(200, 100);
    // Setup answers 0 when three points leave one segment with a length, so there is no spline for
    // the table to follow.
    CBCT_ToneSpline spline;
    const double x[3] = {0, 255, 255}, y[3] = {0, 100, 100};
    EXPECT_EQ(spline.Setup(3, x, y, 0.5, 0), 0);
    curve.Build();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(curve.GetValue(i), i) << i;
    // From the last point on its level holds: entry 199 is still 199 and entry 200 is already 100.
    for (int i = 200; i < 256; ++i)
        ASSERT_EQ(curve.GetValue(i), 100) << i;
}

TEST(CBCT_ToneCurve, EntriesBeforeTheFirstPointTakeItsLevel)
{
    CBCT_ToneCurve curve;
    curve.SetSize(256);
    curve.SetPoint(0, 20, 40);
    curve.Build();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(curve.GetValue(i), 40) << i;
    EXPECT_EQ(curve.GetValue(255), 255);
}

TEST(CBCT_ToneCurve, UnsortedAndOutOfRangePointsAreOrderedForTheTableOnly)
{
    CBCT_ToneCurve curve;
    curve.SetSize(256);
    curve.SetPoint(0, 0, 10);
    curve.SetPoint(1, 255, 245);
    curve.AddPoint(128, 140);
    curve.AddPoint(900, -50);  // held at the table's edges
    curve.Build();
    ASSERT_EQ(curve.GetPointCount(), 4);
    // The stored points keep their raw values and the order they were added in, so 255 still
    // stands before 128 and 900 is not cut.
    EXPECT_EQ(curve.GetPoint(1)->x, 255);
    EXPECT_EQ(curve.GetPoint(2)->x, 128);
    EXPECT_EQ(curve.GetPoint(3)->x, 900);
    EXPECT_EQ(curve.GetValue(0), 10);
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(curve.GetValue(i), 0) << i;
        EXPECT_LE(curve.GetValue(i), 255) << i;
    }
}

TEST(CBCT_ToneCurve, CopyIsIndependent)
{
    CBCT_ToneCurve a, b;
    a.SetSize(16);
    a.AddPoint(8, 3);
    b.Copy(&a);
    a.SetSize(4);
    EXPECT_EQ(b.GetSize(), 16);
    ASSERT_EQ(b.GetPointCount(), 3);
    EXPECT_EQ(b.GetPoint(2)->y, 3);
    // Build was not called on either curve, so entry 15 shows the identity that SetSize left.
    // Index 16 is one past the end and reads as 0.
    EXPECT_EQ(b.GetValue(15), 15);
    EXPECT_EQ(b.GetValue(16), 0);
}

TEST(CBCT_ToneSpline, SamplesEndExactlyAtOne)
{
    CBCT_ToneSpline spline;
    const double x[3] = {0, 10, 20}, y[3] = {0, 10, 0};
    int n = spline.Setup(3, x, y, 0, 5);
    EXPECT_EQ(n, 5);
    double sx = -1, sy = -1, lastX = 0;
    int samples = 0;
    // NextPoint returns false once the five samples promised by Setup are used up, and the fifth
    // lies on the end point, x = 20.
    while (spline.NextPoint(&sx, &sy)) {
        ++samples;
        lastX = sx;
    }
    EXPECT_EQ(samples, 5);
    EXPECT_NEAR(lastX, 20.0, 1e-9);
    EXPECT_EQ(spline.Setup(3, x, y, -1, 0), 0);
}

}  // namespace cbct_tone_curve_test
}  // namespace
