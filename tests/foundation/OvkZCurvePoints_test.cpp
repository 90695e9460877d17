/*
 * Checks piecewise-linear curves: how points are stored and sorted, how a value is looked up
 * between them, and how new curves are built from old ones. Curves are stored through SetPoints,
 * by the builders or by Compose, and then probed with Interpolate or point by point. Lookup
 * remembers the segment it last used, so results are compared with a stateless scan under several
 * query orders. Operations that write a curve are also run with the source as the destination.
 */
#include "OvkZCurve.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace {
namespace ovkz_curve_points_test {

OvkZCurvePoints Curve(std::vector<OvkZPointW> points, bool sort = false)
{
    OvkZCurvePoints c;
    EXPECT_EQ(c.SetPoints(points.data(), static_cast<int>(points.size()), sort), 0);
    return c;
}

// Linear interpolation found by a plain scan, for comparison.
double Reference(const OvkZCurvePoints& c, double x)
{
    const OvkZPointW* p = c.GetPoints();
    int n = c.GetCount();
    int seg = 0;
    // A query exactly on a knot belongs to the segment on its right. Stopping at n - 2 keeps seg +
    // 1 inside the array, so values past the end use the last segment's slope.
    while (seg < n - 2 && x >= p[seg + 1].x)
        ++seg;
    double x0 = p[seg].x, x1 = p[seg + 1].x;
    // A segment of zero width has no slope; its left y is returned instead of dividing by zero.
    return x1 != x0 ? p[seg].y + (p[seg + 1].y - p[seg].y) * (x - x0) / (x1 - x0) : p[seg].y;
}

}  // namespace ovkz_curve_points_test
}  // namespace

TEST(OvkZCurvePoints, InterpolatesAndExtrapolates)
{
    using namespace ovkz_curve_points_test;
    OvkZCurvePoints c = Curve({{0, 0}, {1, 2}});
    EXPECT_DOUBLE_EQ(c.Interpolate(0.5), 1.0);
    // Outside the points the end segment is continued, not held level: slope 2 gives 4 at x 2 and
    // -2 at x -1.
    EXPECT_DOUBLE_EQ(c.Interpolate(2.0), 4.0);
    EXPECT_DOUBLE_EQ(c.Interpolate(-1.0), -2.0);
    OvkZCurvePoints empty;
    // An empty curve acts as the identity and returns its argument.
    EXPECT_EQ(empty.Interpolate(0.37), 0.37);
}

// The search that starts from the cached segment finds the same segment as
// a scan, for ascending, descending and scattered queries.
TEST(OvkZCurvePoints, CachedSearchMatchesAScan)
{
    using namespace ovkz_curve_points_test;
    for (int n : {2, 3, 4, 7, 64, 301}) {
        std::vector<OvkZPointW> pts;
        double x = -3;
        srand(n);
        for (int i = 0; i < n; ++i) {
            // The steps run from 0.01 to 1.01, so x rises and the points can be stored without
            // sorting.
            x += (rand() % 5) * 0.25 + 0.01;
            pts.push_back(OvkZPointW(x, (rand() % 1000) / 100.0));
        }
        OvkZCurvePoints c = Curve(pts);
        std::vector<double> queries;
        for (double q = -5; q < x + 2; q += 0.037)
            queries.push_back(q);
        std::vector<double> descending(queries.rbegin(), queries.rend());
        std::vector<double> scattered = queries;
        std::shuffle(scattered.begin(), scattered.end(), std::mt19937(n));
        // One curve object serves the three lists, so each search begins at the segment left by
        // the query before it, near or far away.
        for (const std::vector<double>* list : {&queries, &descending, &scattered})
            for (double q : *list)
                ASSERT_NEAR(c.Interpolate(q), Reference(c, q), 1e-12) << "n " << n << " x " << q;
        // Knots themselves, including repeated x.
        for (const OvkZPointW& p : pts)
            ASSERT_NEAR(c.Interpolate(p.x), Reference(c, p.x), 1e-12);
    }
}

TEST(OvkZCurvePoints, SetPointsCountsAndFlatEnds)
{
    using namespace ovkz_curve_points_test;
    // Sorting must leave points of equal x in their given order. In a run at the start the first
    // point keeps its y and the later ones take the second's, so 0.3 becomes 0.1; the count does
    // not change.
    OvkZCurvePoints c = Curve({{0, 0.2}, {0, 0.1}, {0, 0.3}, {1, 1}}, true);
    ASSERT_EQ(c.GetCount(), 4);
    EXPECT_EQ(c.GetPoints()[0].y, 0.2);
    EXPECT_EQ(c.GetPoints()[1].y, 0.1);
    EXPECT_EQ(c.GetPoints()[2].y, 0.1);

    // At the end of the curve it works from the other side: the points of the run before the last
    // take the y next to the last, so 0.7 becomes 0.9.
    OvkZCurvePoints t = Curve({{0, 0}, {2, 0.7}, {2, 0.9}, {2, 0.8}});
    EXPECT_EQ(t.GetPoints()[1].y, 0.9);
    EXPECT_EQ(t.GetPoints()[2].y, 0.9);
    EXPECT_EQ(t.GetPoints()[3].y, 0.8);  // the last keeps its own

    OvkZPointW one(5, 5);
    // One point forms no segment and is refused, leaving the four stored points. No points at all
    // is a valid request to clear, while null with a count of 3 is an error.
    EXPECT_EQ(c.SetPoints(&one, 1, true), -1);
    EXPECT_EQ(c.GetCount(), 4);
    EXPECT_EQ(c.SetPoints(nullptr, 0, true), 0);
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.SetPoints(nullptr, 3, true), -1);
}

TEST(OvkZCurvePoints, SortsSmallAndLargeSets)
{
    using namespace ovkz_curve_points_test;
    for (int n : {15, 16, 40}) {
        std::vector<OvkZPointW> pts;
        for (int i = 0; i < n; ++i)
            pts.push_back(OvkZPointW((i * 7919) % n, i));
        OvkZCurvePoints c = Curve(pts, true);
        for (int i = 1; i < n; ++i)
            ASSERT_LE(c.GetPoints()[i - 1].x, c.GetPoints()[i].x) << n;
        // Each x is unique, so looking it up in the source shows whether its y moved along with
        // it.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(c.GetPoints()[i].y, (std::find_if(pts.begin(), pts.end(), [&](const OvkZPointW& p) {
                                              return p.x == c.GetPoints()[i].x;
                                          }))->y);
    }
    // Points from a damaged file may hold NaN; the sort still ends and keeps
    // the numbers in order.
    std::vector<OvkZPointW> bad;
    // A NaN compares false with everything, which breaks the ordering that std::sort requires.
    // Here 14 of the 40 points have one, and the rest run downwards.
    for (int i = 0; i < 40; ++i)
        bad.push_back(OvkZPointW(i % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : 40 - i, i));
    OvkZCurvePoints c = Curve(bad, true);
    double last = -1;
    for (int i = 0; i < c.GetCount(); ++i)
        if (!isnan(c.GetPoints()[i].x)) {
            ASSERT_GE(c.GetPoints()[i].x, last);
            last = c.GetPoints()[i].x;
        }
}

TEST(OvkZCurvePoints, Builders)
{
    using namespace ovkz_curve_points_test;
    OvkZCurvePoints power;
    // The two halves mirror each other about the pivot. Below it, 0.5 x (0.25 / 0.5)^2 = 0.125;
    // above it, 1 - 0.5 x (0.25 / 0.5)^2 = 0.875.
    ASSERT_EQ(power.SetPowerCurve(5, 2.0, 0.5, 1.0), 0);
    const OvkZPointW expected[5] = {{0, 0}, {0.25, 0.125}, {0.5, 0.5}, {0.75, 0.875}, {1, 1}};
    ASSERT_EQ(power.GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(power.GetPoints()[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(power.GetPoints()[i].y, expected[i].y);
    }
    EXPECT_EQ(power.SetPowerCurve(3, 2.0, 0.5, 1.0), -1);
    // With the pivot at the maximum the upper half has no width, and the last point must still
    // come out as 1 and not as 0 / 0. Four points are accepted where three were not.
    ASSERT_EQ(power.SetPowerCurve(4, 2.0, 1.0, 1.0), 0);  // pivot at the top
    EXPECT_DOUBLE_EQ(power.GetPoints()[3].y, 1.0);

    OvkZCurvePoints odds, base = Curve({{0, 0.25}, {1, 0.5}});
    ASSERT_EQ(odds.SetOddsScaled(base, 1.0), 0);
    EXPECT_DOUBLE_EQ(odds.GetPoints()[0].y, 0.25);
    ASSERT_EQ(odds.SetOddsScaled(base, 2.0), 0);
    // The odds y / (1 - y) are divided by the factor: 0.5 has odds 1, halved to 0.5, and 0.5 / 1.5
    // = 1/3. The x values stay.
    EXPECT_DOUBLE_EQ(odds.GetPoints()[1].y, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(odds.GetPoints()[1].x, 1.0);

    OvkZCurvePoints scaled;
    // A negative x factor turns the order round, so the points are stored backwards to keep x
    // ascending: (4, 30) becomes (-8, 15) and comes first.
    ASSERT_EQ(scaled.SetScaled(Curve({{1, 10}, {2, 20}, {4, 30}}), -2.0, 0.5), 0);
    ASSERT_EQ(scaled.GetCount(), 3);
    EXPECT_EQ(scaled.GetPoints()[0].x, -8.0);
    EXPECT_EQ(scaled.GetPoints()[0].y, 15.0);
    EXPECT_EQ(scaled.GetPoints()[2].x, -2.0);
    ASSERT_EQ(scaled.SetScaled(scaled, 1.0, 2.0), 0);  // from itself
    EXPECT_EQ(scaled.GetPoints()[0].y, 30.0);

    OvkZCurvePoints inverse;
    // Exchanging x and y of a falling curve gives falling x, so the points are reversed here too:
    // (2, 0) becomes (0, 2) and leads.
    ASSERT_EQ(inverse.SetInverse(Curve({{0, 1}, {1, 0.5}, {2, 0}})), 0);
    EXPECT_EQ(inverse.GetPoints()[0].x, 0.0);
    EXPECT_EQ(inverse.GetPoints()[0].y, 2.0);
    EXPECT_EQ(inverse.GetPoints()[2].x, 1.0);

    OvkZCurvePoints single;
    EXPECT_EQ(scaled.SetInverse(single), 0);  // fewer than 2 points clear
    EXPECT_EQ(scaled.GetCount(), 0);
}

TEST(OvkZCurvePoints, SimplifyKeepsTheShape)
{
    using namespace ovkz_curve_points_test;
    std::vector<OvkZPointW> line;
    for (int i = 0; i < 11; ++i)
        line.push_back(OvkZPointW(i, 2 * i + 1));
    OvkZCurvePoints c = Curve(line);
    ASSERT_EQ(c.Simplify(0.001), 0);
    // On a straight line points 2 to 7 can go. Both points at each end remain, which keeps the
    // slope used for values outside the curve.
    ASSERT_EQ(c.GetCount(), 5);
    const double xs[5] = {0, 1, 8, 9, 10};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.GetPoints()[i].x, xs[i]);

    // A bent curve: wherever points go, the thinned curve stays within the
    // tolerance of every original point.
    std::vector<OvkZPointW> bent;
    for (int i = 0; i <= 200; ++i) {
        double x = i / 200.0;
        // The two formulas do not meet: y drops from 0.1975 at x 0.395 to 0.064 at x 0.4. Thinning
        // has to keep this step as well as the smooth part.
        bent.push_back(OvkZPointW(x, x < 0.4 ? x * 0.5 : pow(x, 3)));
    }
    OvkZCurvePoints full = Curve(bent), thin = full;
    ASSERT_EQ(thin.Simplify(1.0 / 512), 0);
    EXPECT_LT(thin.GetCount(), full.GetCount());
    EXPECT_GT(thin.GetCount(), 5);
    for (const OvkZPointW& p : bent)
        ASSERT_NEAR(thin.Interpolate(p.x), p.y, 1.0 / 512 + 1e-12) << p.x;

    OvkZCurvePoints small = Curve({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    // Four points are not thinned, however large the tolerance, and a tolerance of 0 below leaves
    // a curve as it was. Both count as success.
    EXPECT_EQ(small.Simplify(1.0), 0);
    EXPECT_EQ(small.GetCount(), 4);
    EXPECT_EQ(full.Simplify(0.0), 0);
    EXPECT_EQ(full.GetCount(), 201);
}

TEST(OvkZCurvePoints, ComposeIsExactForPiecewiseLines)
{
    using namespace ovkz_curve_points_test;
    OvkZCurvePoints outer = Curve({{0, 0}, {0.3, 0.6}, {1, 1}});
    OvkZCurvePoints inner = Curve({{0, 0}, {0.5, 0.2}, {0.8, 0.5}, {1, 1}});
    OvkZCurvePoints composed;
    ASSERT_EQ(outer.Compose(inner, &composed), 0);
    // Seven is the 4 inner plus the 3 outer knots. The outer bend at 0.3 needs a knot at x 0.6,
    // where the inner curve reaches 0.3; without it the result would cut that corner.
    EXPECT_EQ(composed.GetCount(), 7);
    for (double x = 0.0; x <= 1.0; x += 0.01)
        ASSERT_NEAR(composed.Interpolate(x), outer.Interpolate(inner.Interpolate(x)), 1e-12) << x;

    // Into one of its own operands.
    OvkZCurvePoints a = outer;
    // The destination is also the outer curve, so its points must stay readable until the result
    // is complete.
    ASSERT_EQ(a.Compose(inner, &a), 0);
    EXPECT_TRUE(a == composed);

    // An empty side passes the other through.
    OvkZCurvePoints empty, result;
    ASSERT_EQ(empty.Compose(inner, &result), 0);
    EXPECT_TRUE(result == inner);
    ASSERT_EQ(outer.Compose(empty, &result), 0);
    EXPECT_TRUE(result == outer);
    ASSERT_EQ(empty.Compose(empty, &result), 0);
    EXPECT_EQ(result.GetCount(), 0);
}

TEST(OvkZCurvePoints, Equality)
{
    using namespace ovkz_curve_points_test;
    OvkZCurvePoints a = Curve({{1, 1}, {2, 4}}), b = Curve({{1, 1}, {2, 4}});
    EXPECT_TRUE(a == b);
    OvkZCurvePoints c = Curve({{1, 1}, {2, 4 + 1e-9}});
    EXPECT_FALSE(a == c);
    OvkZCurvePoints d = Curve({{1 + 1e-9, 1}, {2, 4}});
    EXPECT_FALSE(d == b);
    EXPECT_FALSE(a == Curve({{1, 1}, {2, 4}, {3, 5}}));
    // Curves through the origin: the very same point is equal to itself.
    EXPECT_TRUE(Curve({{0, 0}, {1, 1}}) == Curve({{0, 0}, {1, 1}}));
    // Tiny values near 0 still count as different: a fixed absolute tolerance would take 1e-300
    // for 0.
    EXPECT_FALSE(Curve({{0, 0}, {1, 1}}) == Curve({{1e-300, 0}, {1, 1}}));
    EXPECT_TRUE(OvkZPointW(3, 4).IsEqual(OvkZPointW(3, 4 + 1e-11)));
}

TEST(OvkZCurvePoints, CopiesAreDeep)
{
    using namespace ovkz_curve_points_test;
    OvkZCurvePoints a = Curve({{0, 0}, {1, 3}});
    OvkZCurvePoints b(a);
    // Clearing the source shows that the copy owns its points.
    ASSERT_EQ(a.SetPoints(nullptr, 0, false), 0);
    EXPECT_EQ(b.GetCount(), 2);
    EXPECT_DOUBLE_EQ(b.Interpolate(0.5), 1.5);
    a = b;
    EXPECT_NE(a.GetPoints(), b.GetPoints());
    // Self-assignment must not release the points before they are copied.
    a = a;
    EXPECT_TRUE(a == b);
}
