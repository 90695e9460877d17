// Gamma tables: the defaults' end points, the formula, the limit flag's
// bounds, and white levels that would divide by zero.
#include "OvkFGamma.h"

#include <gtest/gtest.h>
#include <math.h>

TEST(OvkFGamma, DefaultsMapTheEndPoints)
{
    OvkFGamma8to12 up;
    OvkFGamma12to8 down;
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(up.Lookup(c, 0), 0);
        EXPECT_EQ(up.Lookup(c, 255), 4087);
        EXPECT_EQ(down.Lookup(c, 0), 0);
        EXPECT_EQ(down.Lookup(c, 4087), 255);
    }
    // The formula at a few points: round((i / 255)^1.8 x 4087).
    for (int i : {1, 17, 128, 254})
        EXPECT_EQ(up.Lookup(1, uint8_t(i)), int(pow(i / 255.0, 1.8) * 4087 + 0.5)) << i;
    for (int i : {1, 300, 2048, 4000})
        EXPECT_EQ(down.Lookup(2, i), int(pow(i / 4087.0, 1 / 1.8) * 255 + 0.5)) << i;
    // Going up and down again returns every byte within one level (the
    // darkest bytes share 12-bit values).
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(down.Lookup(0, up.Lookup(0, uint8_t(i))), i, i < 8 ? 1 : 0) << i;
}

TEST(OvkFGamma, WhiteLevelsAndTheLimit)
{
    OvkFGamma8to12 up;
    up.Set(2.2, 1.0, 1.8, 200, 255, 255, true);
    // m = 200 x 4087: the red table reaches 4087, the others 200 x 4087 / 255.
    EXPECT_EQ(up.Lookup(0, 255), 4087);
    EXPECT_EQ(up.Lookup(1, 255), int(200 * 4087.0 / 255 + 0.5));
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            EXPECT_GE(up.Lookup(c, uint8_t(i)), i) << c << " " << i;  // raised to at least i
            if (i > 0) {
                EXPECT_GE(up.Lookup(c, uint8_t(i)), up.Lookup(c, uint8_t(i - 1)));
            }
        }
    OvkFGamma12to8 down;
    down.Set(2.2, 1.0, 1.8, 255, 100, 255, true);
    EXPECT_EQ(down.Lookup(0, 4087), 255);
    EXPECT_EQ(down.Lookup(1, 4087), 100);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            EXPECT_LE(down.Lookup(c, i), i) << c << " " << i;  // lowered to at most i
    // White levels of 0 are taken as 1: no division by zero, tables in range.
    up.Set(1.8, 1.8, 1.8, 0, 0, 0, false);
    down.Set(1.8, 0.0, -1.0, 0, 0, 0, true);
    EXPECT_EQ(up.Lookup(0, 255), 4087);
    EXPECT_EQ(down.Lookup(0, 4087), 255);
}
