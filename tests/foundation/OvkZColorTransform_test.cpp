/*
 * Checks the colour transform's arithmetic on hand-worked numbers, from 3x3 matrices and
 * per-channel curves up to the baked integer tables. Settings go into an OvkZColorTransform
 * through its setters, BuildTables then bakes them, and the getters return null or report invalid
 * tables until that has happened. A colour is a row vector multiplied from the left, and channel 0
 * is the one that takes the last of the three channel arguments, so indices run opposite to
 * argument order. Refused input is expected to return an error and leave the earlier state
 * readable.
 */
#include "OvkZColorTransform.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

namespace {
namespace ovkz_color_transform_test {

// Takes the nine numbers row by row, so a matrix literal in a test reads in the same order as
// row[i][j].
OvkZMatrix3 M(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return OvkZMatrix3::FromRows(OvkZVector3(a, b, c), OvkZVector3(d, e, f), OvkZVector3(g, h, i));
}

// A tol of 0 asks for exact equality, since EXPECT_NEAR passes when the difference is not above
// the bound. Tests use that where values are merely stored or the same arithmetic is repeated.
void ExpectNear(const OvkZMatrix3& a, const OvkZMatrix3& b, double tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.row[i][j], b.row[i][j], tol) << i << "," << j;
}

void ExpectNear(const OvkZVector3& a, const OvkZVector3& b, double tol)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << i;
}

OvkZCurvePoints Curve(std::initializer_list<OvkZPointW> points)
{
    OvkZCurvePoints c;
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a curve.
    EXPECT_EQ(c.SetPoints(points.begin(), static_cast<int>(points.size()), true), 0);
    return c;
}

}  // namespace ovkz_color_transform_test
}  // namespace

TEST(OvkZMatrix3, ProductsInverseAndDeterminant)
{
    using namespace ovkz_color_transform_test;
    OvkZMatrix3 a = M(2, 1, 0, 0, 3, 1, 1, 0, 4), b = M(1, 2, 3, 0, 1, 4, 5, 6, 0);
    EXPECT_DOUBLE_EQ(a.Determinant(), 25.0);
    EXPECT_DOUBLE_EQ(b.Determinant(), 1.0);
    OvkZVector3 c(0.5, -2, 3);
    // c (A * B) = (c B) A: B is applied first.
    ExpectNear((a * b).MultiplyVector(c), a.MultiplyVector(b.MultiplyVector(c)), 1e-12);
    OvkZMatrix3 p = a;
    p *= b;
    // The in-place product must keep the operand order of a * b; matrix products do not commute,
    // so a swapped order would show here.
    ExpectNear(p, a * b, 0);
    // c M as a row vector: output j = sum c_i M[i][j].
    ExpectNear(a * c, OvkZVector3(1 + 0 + 3, 0.5 - 6 + 0, 0 - 2 + 12), 1e-12);
    ExpectNear(a * 2.0, M(4, 2, 0, 0, 6, 2, 2, 0, 8), 0);

    OvkZMatrix3 inv;
    ASSERT_EQ(a.Invert(&inv), 0);
    ExpectNear(a * inv, OvkZMatrix3::Identity(), 1e-12);
    ExpectNear(inv * a, OvkZMatrix3::Identity(), 1e-12);
    srand(3);
    for (int k = 0; k < 50; ++k) {
        OvkZMatrix3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.row[i][j] = (rand() % 2001 - 1000) / 100.0;
        // A matrix close to singular has huge entries in its inverse, and rounding alone could
        // then exceed the 1e-9 bound below, so such draws are skipped.
        if (fabs(r.Determinant()) < 1e-3)
            continue;
        ASSERT_EQ(r.Invert(&inv), 0);
        ExpectNear(r * inv, OvkZMatrix3::Identity(), 1e-9);
    }
    // The second row is twice the first, so the determinant is 0. The nines show that a failed
    // Invert does not write to its output.
    OvkZMatrix3 singular = M(1, 2, 3, 2, 4, 6, 0, 1, 1), untouched = M(9, 9, 9, 9, 9, 9, 9, 9, 9);
    EXPECT_EQ(singular.Invert(&untouched), kOvkErrSingularMatrix);
    EXPECT_EQ(untouched.row[1][1], 9.0);

    OvkZVector3 v(3, 4, 12);
    EXPECT_DOUBLE_EQ(v.Length(), 13.0);
    // Division in place changes v and also yields the new value, so both q.z and v.z are 12 / 2 =
    // 6.
    OvkZVector3 q = (v /= 2.0);
    EXPECT_EQ(q.z, 6.0);
    EXPECT_EQ(v.z, 6.0);
}

TEST(OvkZMatrix3, IdentityTestIsRelative)
{
    EXPECT_TRUE(OvkZMatrix3::Identity().IsIdentity());
    EXPECT_FALSE(OvkZMatrix3::Zero().IsIdentity());
    OvkZMatrix3 m = OvkZMatrix3::Identity();
    // The tolerance lies between these two off-diagonal values: 1e-12 still counts as identity,
    // 1e-9 does not.
    m.row[1][2] = 1e-12;
    EXPECT_TRUE(m.IsIdentity());
    m.row[1][2] = 1e-9;
    EXPECT_FALSE(m.IsIdentity());

    // Vectors: relative to this one's length; a zero vector is near nothing.
    const OvkZVector3 big(1e6, 0, 0);
    // A difference of 1e-5 against a length of 1e6 is 1e-11 in relative terms and passes; 1e-3 is
    // 1e-9 and fails. An absolute tolerance could not be judged without the length.
    EXPECT_TRUE(big.IsNear(OvkZVector3(1e6, 1e-5, 0)));
    EXPECT_FALSE(big.IsNear(OvkZVector3(1e6, 1e-3, 0)));
    EXPECT_FALSE(OvkZVector3(0, 0, 0).IsNear(OvkZVector3(0, 0, 0)));

    // Then: the usual product, the left matrix applied first.
    const OvkZMatrix3 scale = OvkZMatrix3::Identity() * 2.0;
    OvkZMatrix3 swap = OvkZMatrix3::Zero();
    swap.row[0][1] = swap.row[1][0] = swap.row[2][2] = 1.0;
    const OvkZMatrix3 a = ovkz_color_transform_test::M(1, 2, 3, 0, 1, 0, 0, 0, 1);
    const OvkZVector3 c(1, 1, 1);
    // Traced: a turns (1, 1, 1) into (1, 3, 4), and swap then exchanges the first two to give (3,
    // 1, 4). With swap first the result would differ, so the order is really tested.
    const OvkZVector3 viaThen = a.Then(swap).MultiplyVector(c);
    const OvkZVector3 stepwise = swap.MultiplyVector(a.MultiplyVector(c));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(viaThen[i], stepwise[i]) << i;
    EXPECT_EQ(a.Then(scale).row[0][2], 6.0);
}

TEST(OvkGammaWithSlope, StraightNearBlack)
{
    // Exponent 1 returns the input unchanged; the slope of 16 must not act, or 0.5 would become 8.
    EXPECT_DOUBLE_EQ(OvkGammaWithSlope(0.5, 1.0, 16.0), 0.5);
    EXPECT_DOUBLE_EQ(OvkGammaWithSlope(0.001, 2.2, 1.0 / 16), 0.001 / 16);
    EXPECT_DOUBLE_EQ(OvkGammaWithSlope(0.5, 2.2, 1.0 / 16), pow(0.5, 2.2));
    // For the inverse exponent the comparison turns round: the power is about 0.043, steeper than
    // the line's 0.016, and the line limits it.
    EXPECT_DOUBLE_EQ(OvkGammaWithSlope(0.001, 1 / 2.2, 16.0), 0.016);
    EXPECT_DOUBLE_EQ(OvkGammaWithSlope(0.5, 1 / 2.2, 16.0), pow(0.5, 1 / 2.2));
}

TEST(OvkZRgbCurves, ApplyAndSetFromPoints)
{
    using namespace ovkz_color_transform_test;
    OvkZRgbCurves set;
    // The y values are stretched so that the last y meets the last x: 1000 becomes 2000, hence 500
    // becomes 1000, and both axes are then divided by 65535.
    const OvkZPointW pts[3] = {{0, 0}, {1000, 500}, {2000, 1000}};
    ASSERT_EQ(set.SetFromPoints(pts, 3, pts, 3, pts, 3), 0);
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(set.curve[c].GetCount(), 3);
        EXPECT_DOUBLE_EQ(set.curve[c].GetPoints()[1].x, 1000 / 65535.0);
        EXPECT_DOUBLE_EQ(set.curve[c].GetPoints()[1].y, 1000 / 65535.0);
        EXPECT_DOUBLE_EQ(set.curve[c].GetPoints()[2].y, 2000 / 65535.0);
    }
    EXPECT_EQ(set.SetFromPoints(pts, 3, pts, 0, pts, 3), -1);
    EXPECT_EQ(set.SetFromPoints(pts, 3, pts, 1, pts, 3), -1);  // a single point
    // The last y is 0, so there is no factor that could stretch it to the last x. The set must be
    // refused, and the stored curve must not pick up an infinity or NaN from a division by zero.
    const OvkZPointW dark[2] = {{0, 0}, {1000, 0}};
    EXPECT_EQ(set.SetFromPoints(pts, 3, pts, 3, dark, 2), -1);
    EXPECT_TRUE(isfinite(set.curve[2].GetPoints()[1].y));

    // S = overall x max x scale / 100; channels 0 and 2 with their factors.
    OvkZRgbCurves half;
    // The 4.0 belongs to channel 2 although it comes first of the three factors: channel 2 is
    // normalised by 4 x 100 = 400, channel 0 by 2 x 100 = 200.
    half.SetLevels(100.0, 50.0, 4.0, 2.0, 2.0);  // S = 100
    half.curve[0] = Curve({{0, 0}, {1, 0.5}});
    half.curve[2] = Curve({{0, 0}, {0.5, 0.5}, {1, 0.75}});
    OvkZVector3 out;
    half.Apply(OvkZVector3(100, 30, 300), &out);
    EXPECT_DOUBLE_EQ(out.x, 50.0);   // curve0(100 / 200) * 200
    EXPECT_DOUBLE_EQ(out.y, 30.0);   // empty curve
    EXPECT_DOUBLE_EQ(out.z, 250.0);  // curve2(300 / 400) * 400 = 0.625 * 400
}

TEST(OvkZColorTransform, TableSizes)
{
    struct Case {
        double max;
        int n;
    };
    // The size is the maximum level plus one entry for level 0, so 255 gives 256. A fraction takes
    // a further entry (255.5 gives 257), and the result is held between 1 and 65536 whatever the
    // maximum.
    const Case kCases[] = {{255.0, 256}, {65535.0, 65536}, {255.5, 257}, {0.0, 1}, {-5.0, 1}, {1e9, 65536}};
    for (const Case& c : kCases) {
        OvkZColorTransform t;
        t.SetMaxValue(c.max);
        t.BuildTables();
        ASSERT_TRUE(t.AreTablesValid());
        EXPECT_EQ(t.GetTableSize(), c.n) << c.max;
    }
}

TEST(OvkZColorTransform, ResetGivesIdentityTables)
{
    OvkZColorTransform t;
    t.BuildTables();
    ASSERT_EQ(t.GetTableSize(), 256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(t.GetLinearTable()[i], i);
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(t.GetCurveTableA(c)[i], i);
            ASSERT_EQ(t.GetCurveTableB(c)[i], i);
            ASSERT_EQ(t.GetOutputTable(c)[i], i);
        }
    }
    for (const int32_t* f : {t.GetFixedInputMatrix(), t.GetFixedColorMatrix(), t.GetFixedOutputMatrix()})
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(f[k], k % 4 == 0 ? 1024 : 0) << k;
    EXPECT_FALSE(t.IsColorMatrixActive());
    EXPECT_FALSE(t.IsInputMatrixActive());
    EXPECT_FALSE(t.IsOutputMatrixActive());
}

TEST(OvkZColorTransform, GammaTwoTwo)
{
    OvkZColorTransform t;
    t.SetInput(2.2, 255.0, nullptr, 100.0, 1.0, 1.0, 1.0);
    t.BuildTables();
    EXPECT_EQ(t.GetLinearTable()[1], 0);  // (1/255)/16 x 255 = 0.0625
    // The power part rounds to nearest: (128/255)^2.2 x 255 is about 55.98, so the entry is 56.
    // Truncation would give 55.
    EXPECT_EQ(t.GetLinearTable()[128], static_cast<int>(floor(pow(128 / 255.0, 2.2) * 255 + 0.5)));
    EXPECT_EQ(t.GetLinearTable()[255], 255);
    // The plain power would give about 20.5 at level 1; the straight line holds it to 16.
    EXPECT_EQ(t.GetOutputTable(1)[1], 16);  // the slope-16 segment
    EXPECT_EQ(t.GetOutputTable(1)[128], static_cast<int>(floor(pow(128 / 255.0, 1 / 2.2) * 255 + 0.5)));
    // Every setter drops the tables.
    t.SetMaxValue(255.0);
    EXPECT_FALSE(t.AreTablesValid());
    // Dropped tables read as null, so a caller has to call BuildTables and fetch its pointers
    // again after changing a setting.
    EXPECT_EQ(t.GetLinearTable(), nullptr);
    t.BuildTables();
    // ResetScale is the exception to the rule above: tables built before it remain valid.
    t.ResetScale();
    EXPECT_TRUE(t.AreTablesValid());
}

TEST(OvkZColorTransform, ChannelGainsMonochromeAndTone)
{
    OvkZColorTransform t;
    ASSERT_EQ(t.SetChannelGains(1, 1, 1, 1.0, true), 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(t.GetGain(c), 1.0);
    EXPECT_FALSE(t.IsColorMatrixActive());
    // With normalising on, the gains are divided by their weighted sum, 0.3 x 2 + 0.6 x 1 + 0.1 x
    // 1 = 1.3. The doubled first argument ends in channel 2 as 2 / 1.3 = 20 / 13, the others as 10
    // / 13.
    ASSERT_EQ(t.SetChannelGains(2, 1, 1, 1.0, true), 0);
    EXPECT_DOUBLE_EQ(t.GetGain(0), 10.0 / 13);
    EXPECT_DOUBLE_EQ(t.GetGain(1), 10.0 / 13);
    EXPECT_DOUBLE_EQ(t.GetGain(2), 20.0 / 13);
    EXPECT_TRUE(t.IsColorMatrixActive());
    // Here the weighted sum is 0.3 - 0.3 + 0 = 0, which cannot be divided by. The call fails and
    // the earlier gains stay.
    EXPECT_EQ(t.SetChannelGains(1, -0.5, 0, 1.0, true), -1);
    EXPECT_DOUBLE_EQ(t.GetGain(2), 20.0 / 13);
    // Without normalising, the common factor just multiplies: channel 0 takes the third argument,
    // 4 x 2 = 8.
    ASSERT_EQ(t.SetChannelGains(2, 3, 4, 2.0, false), 0);
    EXPECT_EQ(t.GetGain(0), 8.0);

    const double gain1 = 2.0, ratio2 = 1.5;
    t.ResetMatrices();
    t.SetMatrix(nullptr, nullptr, nullptr, &gain1);
    // Null arguments keep what an earlier call set. The gain of 2 therefore survives, and the
    // ratio applies on top of it for channel 2 alone: 2 x 1.5 = 3.
    t.SetMatrix(nullptr, &ratio2, nullptr, nullptr);
    EXPECT_EQ(t.GetGain(0), 2.0);
    EXPECT_EQ(t.GetGain(1), 2.0);
    EXPECT_EQ(t.GetGain(2), 3.0);

    ASSERT_EQ(t.SetMonochrome(nullptr), 0);
    const double w[3] = {0.1, 0.6, 0.3};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_DOUBLE_EQ(t.GetColorMatrix().row[i][j], w[i]);
    EXPECT_EQ(t.GetGain(2), 1.0);
    // Weights that add up to 0 cannot be normalised, so the call is refused and the default
    // weights stay in place.
    OvkZVector3 zero(1, -1, 0);
    EXPECT_EQ(t.SetMonochrome(&zero), -1);
    EXPECT_DOUBLE_EQ(t.GetColorMatrix().row[2][0], 0.3);

    ASSERT_EQ(t.SetToned(nullptr, nullptr), 0);
    OvkZVector3 grey = t.GetGainedMatrix().MultiplyVector(OvkZVector3(100, 100, 100));
    // The tone 56, 146, 230 adds up to 432 and is scaled so that the three outputs add up to the
    // 300 that went in; a grey input thus keeps its total while taking the tint.
    ovkz_color_transform_test::ExpectNear(grey, OvkZVector3(56, 146, 230) * (300.0 / 432.0), 1e-9);
    OvkZVector3 flat(1, 1, -2);
    EXPECT_EQ(t.SetToned(nullptr, &flat), -1);
}

TEST(OvkZColorTransform, InputAndOutputMatrices)
{
    using namespace ovkz_color_transform_test;
    OvkZColorTransform t;
    OvkZMatrix3 singular = M(1, 2, 3, 2, 4, 6, 0, 1, 1), cam = M(0.9, 0.1, 0, 0.2, 0.7, 0.1, 0, 0.05, 0.95);
    // With one matrix given, the other is derived as its inverse, so input and output cancel each
    // other.
    ASSERT_EQ(t.SetMatrices(nullptr, &cam), 0);
    ExpectNear(t.GetOutputMatrix(), cam, 0);
    ExpectNear(t.GetInputMatrix() * cam, OvkZMatrix3::Identity(), 1e-12);
    EXPECT_TRUE(t.IsInputMatrixActive());
    // The missing output matrix would need the inverse of a singular one. The call fails before
    // anything is stored, and the pair from the earlier call stays.
    EXPECT_EQ(t.SetMatrices(&singular, nullptr), kOvkErrSingularMatrix);
    ExpectNear(t.GetOutputMatrix(), cam, 0);
    ASSERT_EQ(t.SetMatrices(&cam, nullptr), 0);
    ExpectNear(t.GetInputMatrix(), cam, 0);
    ASSERT_EQ(t.SetMatrices(nullptr, nullptr), 0);
    EXPECT_FALSE(t.IsInputMatrixActive());
    EXPECT_FALSE(t.IsOutputMatrixActive());
    ASSERT_EQ(t.SetMatrices(&singular, &cam), 0);  // both given: stored as they are
    ExpectNear(t.GetInputMatrix(), singular, 0);

    // Fixed matrices by output channel, rounded to 1/1024.
    t.SetInputMatrix(&cam);
    t.BuildTables();
    // The fixed layout is transposed: f[3 * j + i] holds M[i][j], so the three factors of one
    // output channel lie side by side. For example f[1] is M[1][0] = 0.2, and 0.2 x 1024 = 204.8
    // rounds to 205.
    const int32_t* f = t.GetFixedInputMatrix();
    EXPECT_EQ(f[0], 922);  // M[0][0]
    EXPECT_EQ(f[1], 205);  // M[1][0]
    EXPECT_EQ(f[2], 0);    // M[2][0]
    EXPECT_EQ(f[5], 51);   // M[2][1] = 0.05 x 1024 = 51.2
    EXPECT_EQ(f[8], 973);  // M[2][2]
}

TEST(OvkZColorTransform, CurveSetCTakesTheOutputLevels)
{
    using namespace ovkz_color_transform_test;
    OvkZColorTransform t;
    OvkZRgbCurves set;
    // These levels are deliberately unlike the defaults, to show that set C does not keep them:
    // scale, maximum and factors are replaced by the transform's own output levels.
    set.SetLevels(1000.0, 50.0, 2.0, 3.0, 4.0);
    set.curve[1] = Curve({{0, 0}, {1, 0.5}});
    t.SetCurveSetC(&set);
    EXPECT_TRUE(t.IsCurveSetCInUse());
    EXPECT_EQ(t.GetCurveSetC().scale, 100.0);
    EXPECT_EQ(t.GetCurveSetC().maxLevel, 255.0);
    EXPECT_EQ(t.GetCurveSetC().factor0, 1.0);
    t.BuildTables();
    // Traced with the maximum of 255: curve(200 / 255) x 255 is half of 200. Channel 0 has an
    // empty curve and passes 200 through.
    EXPECT_EQ(t.GetOutputTable(1)[200], 100);
    EXPECT_EQ(t.GetOutputTable(0)[200], 200);
    t.ClearCurveSetC();
    EXPECT_FALSE(t.IsCurveSetCInUse());
    EXPECT_EQ(t.GetCurveSetC().curve[1].GetCount(), 0);
}

TEST(OvkZColorTransform, CombineAppliesTheOtherFirst)
{
    using namespace ovkz_color_transform_test;
    OvkZColorTransform a, b, result;
    ASSERT_EQ(a.SetChannelGains(2, 1, 0.5, 1.0, false), 0);  // red x2, blue x0.5
    OvkZMatrix3 swap = M(0, 0, 1, 0, 1, 0, 1, 0, 0);
    b.SetMatrix(&swap, nullptr, nullptr, nullptr);
    a.SetGamma(nullptr);
    // Traced: b swaps (10, 20, 30) to (30, 20, 10), then a's gains of 0.5, 1 and 2 give (15, 20,
    // 20). In the other order the result would be (60, 20, 5).
    a.Combine(b, &result);
    OvkZVector3 c(10, 20, 30);
    ExpectNear(result.GetGainedMatrix().MultiplyVector(c),
               a.GetGainedMatrix().MultiplyVector(b.GetGainedMatrix().MultiplyVector(c)), 1e-12);
    ExpectNear(result.GetGainedMatrix().MultiplyVector(c), OvkZVector3(15, 20, 20), 1e-12);
    // Combine folds the gains into the matrix and leaves the gains at 1; keeping them as well
    // would apply them twice.
    EXPECT_EQ(result.GetGain(0), 1.0);
    EXPECT_FALSE(result.AreTablesValid());
    // The result may be one of the operands, so a's values have to be read before they are
    // overwritten.
    a.Combine(b, &a);  // into itself
    ExpectNear(a.GetGainedMatrix(), result.GetGainedMatrix(), 0);
}

TEST(OvkZColorTransform, CopiesHaveNoTables)
{
    using namespace ovkz_color_transform_test;
    OvkZColorTransform t;
    const double g = 1.8;
    t.SetGamma(&g);
    OvkZCurvePoints tone = Curve({{0, 0}, {0.5, 0.7}, {1, 1}});
    t.SetToneCurve(&tone);
    t.BuildTables();
    OvkZColorTransform copy(t);
    EXPECT_FALSE(copy.AreTablesValid());
    EXPECT_EQ(copy.GetLinearTable(), nullptr);
    EXPECT_EQ(copy.GetGamma(), 1.8);
    EXPECT_TRUE(copy.GetToneCurve() == tone);
    // The inverse tone curve exchanges x and y: the middle point (0.5, 0.7) is found at x 0.7.
    EXPECT_EQ(copy.GetInverseToneCurve().GetPoints()[1].x, 0.7);
    copy.BuildTables();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(copy.GetOutputTable(0)[i], t.GetOutputTable(0)[i]);
    OvkZColorTransform other;
    other = t;
    EXPECT_FALSE(other.AreTablesValid());
    EXPECT_EQ(other.GetGamma(), 1.8);
    t.Reset();
    EXPECT_EQ(t.GetToneCurve().GetCount(), 0);
    EXPECT_EQ(t.GetGamma(), 1.0);
}

// Baked tables agree with the same stages in doubles within one step, and
// the fixed matrices with the double matrices within one step.
TEST(OvkZColorTransform, BakedTablesMatchTheDoubles)
{
    using namespace ovkz_color_transform_test;
    OvkZColorTransform t;
    OvkZCurvePoints tone = Curve({{0, 0}, {0.25, 0.35}, {0.75, 0.85}, {1, 1}});
    t.SetInput(2.2, 65535.0, &tone, 100.0, 1.0, 1.0, 1.0);
    OvkZRgbCurves a, b, c;
    a.curve[0] = Curve({{0, 0}, {0.5, 0.6}, {1, 1}});
    b.curve[1] = Curve({{0, 0.05}, {1, 0.9}});
    c.curve[2] = Curve({{0, 0}, {0.3, 0.2}, {1, 1}});
    // The curves are defined on 0 to 1, so sets A and B need the 65535 maximum to match the table
    // range. Set C needs no such call, because it takes the output levels.
    a.SetLevels(65535.0, 100.0, 1.0, 1.0, 1.0);
    b.SetLevels(65535.0, 100.0, 1.0, 1.0, 1.0);
    t.SetCurveSetA(&a);
    t.SetCurveSetB(&b);
    t.SetCurveSetC(&c);
    t.SetOutputExponent(0.9);
    // Each entry is an exact multiple of 1/1024 (1.5 is 1536, -0.0625 is -64). Rounding an entry
    // could cost up to 65535 / 2048, about 32 levels, and the one-step bound below would not hold.
    OvkZMatrix3 colour = M(1.5, -0.25, 0, -0.125, 1.25, -0.0625, 0, -0.5, 1.5);
    t.SetMatrix(&colour, nullptr, nullptr, nullptr);
    t.BuildTables();
    ASSERT_EQ(t.GetTableSize(), 65536);
    for (int i = 0; i < 65536; i += 7) {
        OvkZVector3 v(i, i, i), lin, ca, cb, out;
        t.Linearize(v, &lin);
        t.GetCurveSetA().Apply(v, &ca);
        t.ApplyCurveSetB(v, &cb);
        t.ToOutput(v, &out);
        ASSERT_NEAR(t.GetLinearTable()[i], lin.x, 0.5 + 1e-9) << i;
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(t.GetCurveTableA(k)[i], ca[k], 0.5 + 1e-9) << i;
            ASSERT_NEAR(t.GetCurveTableB(k)[i], cb[k], 0.5 + 1e-9) << i;
            // The table entries are held to 0..65535 but ToOutput is not, so the exact value is
            // clamped before comparing.
            ASSERT_NEAR(t.GetOutputTable(k)[i], fmin(fmax(out[k], 0), 65535), 0.5 + 1e-9) << i;
        }
    }
    // Guards against stages that do nothing, which would also agree with each other: curve A has
    // slope 1.2 here and moves 30000 to 36000.
    EXPECT_NE(t.GetCurveTableA(0)[30000], 30000);
    EXPECT_NE(t.GetOutputTable(2)[30000], t.GetOutputTable(0)[30000]);

    srand(11);
    const int32_t* f = t.GetFixedColorMatrix();
    for (int k = 0; k < 1000; ++k) {
        int px[3] = {rand() % 65536, rand() % 65536, rand() % 65536};
        OvkZVector3 exact = t.GetGainedMatrix().MultiplyVector(OvkZVector3(px[0], px[1], px[2]));
        for (int j = 0; j < 3; ++j) {
            // The integer division cuts toward zero, so for either sign the loss stays below one
            // level. The 1LL widens each product before it is formed.
            long long fixed = (1LL * px[0] * f[3 * j] + 1LL * px[1] * f[3 * j + 1] + 1LL * px[2] * f[3 * j + 2]) / 1024;
            ASSERT_LT(fabs(fixed - exact[j]), 1.0) << j;
        }
    }
}

TEST(OvkZMatrix3, TransformPointTakesTheTranslationFromTheLastRow)
{
    OvkZMatrix3 m = OvkZMatrix3::FromRows(OvkZVector3(2, 3, 0), OvkZVector3(5, 7, 0), OvkZVector3(11, 13, 1));
    OvkZPointW p;
    // The point is extended to (x, y, 1), so the last row is added once: x becomes 3 - 10 + 11 = 4
    // and y becomes 4.5 - 14 + 13 = 3.5.
    m.TransformPoint(&p, OvkZPointW(1.5, -2));
    EXPECT_DOUBLE_EQ(p.x, 2 * 1.5 + 5 * -2 + 11);
    EXPECT_DOUBLE_EQ(p.y, 3 * 1.5 + 7 * -2 + 13);
}

TEST(OvkZStepColorToward, RateShareRoundedAwayFromZero)
{
    struct Case {
        uint16_t current, target;
        int rate;
        uint16_t want;
        int answer;
    };
    const Case kCases[] = {
        {100, 101, 1, 101, 3},      // the smallest rate still moves
        {100, 90, 128, 94, 3},      // -10 at 128: 5.02 rounded away to 6
        {100, 90, 0, 100, 0},       // rate 0: nothing
        {100, 90, 255, 90, 3},      // rate 255: the target
        {100, 100, 200, 100, 0},    // no difference
        {0, 65535, 254, 65278, 3},  // the widest difference stays in range
        {65535, 0, 300, 0, 3},      // above 255 acts as 255
    };
    // The three channels get equal values, so the answer is 3 when they move and 0 when none does.
    // In the widest case 65535 x 254 / 255 is exactly 65278.
    for (const Case& c : kCases) {
        uint16_t cur[3] = {c.current, c.current, c.current};
        const uint16_t target[3] = {c.target, c.target, c.target};
        EXPECT_EQ(OvkZStepColorToward(cur, target, c.rate), c.answer) << c.current << "->" << c.target;
        EXPECT_EQ(cur[0], c.want) << c.current << "->" << c.target << " at " << c.rate;
    }
}
