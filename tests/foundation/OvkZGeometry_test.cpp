#include "OvkZGeometry.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

TEST(OvkZMath, RoundsHalfUpAndSaturates)
{
    struct Case {
        double x;
        int want;
    };
    const Case kCases[] = {
        {2.5, 3},
        {-2.5, -2},
        {2.4999, 2},
        {-2.5001, -3},
        {0.0, 0},
        {-0.5, 0},
        {-0.50001, -1},
        {1e-300, 0},
        {3e9, INT32_MAX},
        {-3e9, INT32_MIN},
        {2147483647.4, INT32_MAX},
        {2147483646.6, INT32_MAX},
        {-2147483648.4, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {NAN, INT32_MIN},
        {INFINITY, INT32_MAX},
        {-INFINITY, INT32_MIN},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(OvkZMath::Round(c.x), c.want) << c.x;
}

TEST(OvkZRect, CenterPointTruncatesTowardZero)
{
    struct Case {
        OvkZRect r;
        int cx, cy;
    };
    const Case kCases[] = {
        {OvkZRect(0, 0, 5, 5), 2, 2},
        {OvkZRect(-5, -5, 0, 0), -3, -3},
        {OvkZRect(0, 0, -5, -3), -2, -1},
        {OvkZRect(10, 20, 11, 21), 10, 20},
    };
    for (const Case& c : kCases) {
        OvkZPoint p = c.r.CenterPoint();
        EXPECT_EQ(p.x, c.cx);
        EXPECT_EQ(p.y, c.cy);
    }
    OvkZRect a(1, 2, 3, 4);
    OvkZRect b;
    b = a;
    EXPECT_EQ(b, a);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 2);
    OvkZPointW d = OvkZPointW(1.5, 2.0) - OvkZPointW(0.25, 4.0);
    EXPECT_DOUBLE_EQ(d.x, 1.25);
    EXPECT_DOUBLE_EQ(d.y, -2.0);
    OvkZIntPair pair;
    EXPECT_EQ(pair.first, 0);
    EXPECT_EQ(pair.second, 0);
}

TEST(OvkZZoomTransform, DefaultsAndScales)
{
    OvkZZoomTransform z;
    EXPECT_EQ(z.scale, 1.0);
    EXPECT_EQ(z.fixedScale, 65536);
    EXPECT_EQ(z.fixedInvScale, 65536);
    EXPECT_EQ(z.intOriginX, 0);

    for (double bad : {0.0, -1.0, static_cast<double>(NAN)}) {
        EXPECT_EQ(z.SetScale(bad, 5, 5), kOvkErrBadArgument) << bad;
        EXPECT_EQ(z.SetScaleW(bad, 5.0, 5.0), kOvkErrBadArgument) << bad;
        EXPECT_EQ(z.scale, 1.0);
        EXPECT_EQ(z.intOriginX, 0);
    }

    ASSERT_EQ(z.SetScale(2.0, 2, 2), kOvkOk);
    EXPECT_EQ(z.fixedScale, 131072);
    EXPECT_EQ(z.fixedInvScale, 32768);
    OvkZPoint p = z.UnmapPoint(OvkZPoint(10, 10));
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 4);
    p = z.UnmapPoint(OvkZPoint(-1, 2));  // arithmetic shift floors
    EXPECT_EQ(p.x, -2);
    EXPECT_EQ(p.y, 0);

    ASSERT_EQ(z.SetScaleW(1.0 / 3.0, 10.5, -2.5), kOvkOk);
    EXPECT_EQ(z.fixedScale, 21845);
    EXPECT_EQ(z.fixedInvScale, 196608);
    EXPECT_EQ(z.intOriginX, 11);
    EXPECT_EQ(z.intOriginY, -2);

    // Large coordinates need the 64-bit product.
    ASSERT_EQ(z.SetScale(0.01, 0, 0), kOvkOk);
    p = z.UnmapPoint(OvkZPoint(1000000, -1000000));
    EXPECT_EQ(p.x, static_cast<int>((1000000LL * z.fixedInvScale) >> 16));
    EXPECT_EQ(p.y, static_cast<int>((-1000000LL * z.fixedInvScale) >> 16));
    // A tiny scale saturates the inverse.
    ASSERT_EQ(z.SetScale(1e-9, 0, 0), kOvkOk);
    EXPECT_EQ(z.fixedInvScale, INT32_MAX);
}

TEST(OvkZZoomTransform, TransformRectUsesTheDoubles)
{
    OvkZZoomTransform z;
    ASSERT_EQ(z.SetScaleW(1.5, 10.25, -4.0), kOvkOk);
    OvkZRectW out;
    z.TransformRect(OvkZRectW(0.0, 2.0, 4.0, -6.0), &out);
    EXPECT_DOUBLE_EQ(out.left, 10.25);
    EXPECT_DOUBLE_EQ(out.top, -1.0);
    EXPECT_DOUBLE_EQ(out.right, 16.25);
    EXPECT_DOUBLE_EQ(out.bottom, -13.0);
}

TEST(OvkZGeometry, OutwardRoundingSaturates)
{
    struct Case {
        double x;
        int floor, ceil;
    };
    const Case cases[] = {
        {2.0, 2, 2},
        {2.5, 2, 3},
        {-2.5, -3, -2},
        {2.99999999999, 3, 3},
        {3.00000000001, 3, 3},
        {-0.00000000001, 0, 0},
        {1e12, INT32_MAX, INT32_MAX},
        {-1e12, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OvkZFloorToLong(c.x), c.floor) << c.x;
        EXPECT_EQ(OvkZCeilToLong(c.x), c.ceil) << c.x;
    }
    EXPECT_EQ(OvkZFloorToLong(0.0 / 0.0), INT32_MIN);
}
