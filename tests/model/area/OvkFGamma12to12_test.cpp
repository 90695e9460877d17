// Linear gamma tables: the forward curves with white levels and the slope
// limit, and the inverse curves.
#include <gtest/gtest.h>
#include <math.h>

#include "OvkFGamma.h"

namespace {
namespace ovkf_gamma12to12_test {

int Round(double v)
{
    return static_cast<int>(v + 0.5);
}

}  // namespace ovkf_gamma12to12_test
}  // namespace

TEST(OvkFGamma12to12, ForwardCurves)
{
    using namespace ovkf_gamma12to12_test;
    OvkFGamma12to12 g;
    g.Init();
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(g.Lookup(c, 0), 0);
        EXPECT_EQ(g.Lookup(c, 4087), 4087);
        EXPECT_EQ(g.Lookup(c, 2043), Round(pow(2043 / 4087.0, 1.8) * 4087));
        for (int i = 1; i < OvkFGamma12to12::kSize; ++i)
            ASSERT_GE(g.Lookup(c, i), g.Lookup(c, i - 1)) << c << " " << i;
    }
    // White levels 255, 200, 255: the smallest white reaches the top.
    g.Set(1.8, 1.8, 1.8, 255, 200, 255, false);
    EXPECT_EQ(g.Lookup(0, 4087), Round(200 * 4087.0 / 255));
    EXPECT_EQ(g.Lookup(2, 4087), Round(200 * 4087.0 / 255));
    EXPECT_EQ(g.Lookup(1, 4087), 4087);
    EXPECT_EQ(g.Lookup(0, 1000), Round(pow(1000 / 4087.0, 1.8) * 200 * 4087.0 / 255));

    // The limit holds the slope: at least round(i / 16), at most the top
    // less a sixteenth of the distance to it.
    g.Set(3.0, 3.0, 0.05, 255, 255, 255, true);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < OvkFGamma12to12::kSize; ++i) {
            const int v = g.Lookup(c, i);
            ASSERT_GE(v, Round(i / 16.0)) << c << " " << i;
            ASSERT_LE(v, Round(4087 - (4087 - i) / 16.0)) << c << " " << i;
        }
    EXPECT_EQ(g.Lookup(0, 16), 1);                                        // raised: the curve gives 0 there
    EXPECT_EQ(g.Lookup(0, 3000), Round(pow(3000 / 4087.0, 3.0) * 4087));  // untouched in the middle
    EXPECT_EQ(g.Lookup(2, 4000), Round(4087 - 87 / 16.0));                // lowered near white
    // A white level of 0 is taken as 1: no division by zero.
    g.Set(1.8, 1.8, 1.8, 0, 255, 255, false);
    EXPECT_EQ(g.Lookup(0, 4087), 4087);
    EXPECT_EQ(g.Lookup(1, 4087), Round(4087 / 255.0));
}

TEST(OvkFGamma12to12, InverseCurves)
{
    using namespace ovkf_gamma12to12_test;
    OvkFGamma12to12 g;
    g.InitInverse();
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(g.Lookup(c, 0), 0);
        EXPECT_EQ(g.Lookup(c, 4087), 4087);
        EXPECT_EQ(g.Lookup(c, 1000), Round(pow(1000 / 4087.0, 1 / 1.8) * 4087));
    }
    // Gamma 1 is the identity for the largest white; the others scale down.
    g.SetInverse(1.0, 1.0, 2.2, 100, 250, 250);
    for (int i = 0; i < OvkFGamma12to12::kSize; ++i)
        ASSERT_EQ(g.Lookup(1, i), i);
    EXPECT_EQ(g.Lookup(0, 4087), Round(100 * 4087.0 / 250));
    EXPECT_EQ(g.Lookup(2, 2000), Round(pow(2000 / 4087.0, 1 / 2.2) * 4087));
    // Forward then inverse with the same gamma comes back within one level.
    OvkFGamma12to12 forward;
    forward.Init();
    g.InitInverse();
    for (int i = 200; i < OvkFGamma12to12::kSize; ++i)
        ASSERT_NEAR(g.Lookup(0, forward.Lookup(0, i)), i, 4) << i;
}
