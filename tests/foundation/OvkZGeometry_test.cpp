/*
 * Checks the rounding, rectangle and zoom arithmetic against worked values. A zoom transform holds
 * its scale as a double and also as 16.16 fixed point together with the inverse. Mapping a
 * rectangle forward works in doubles, while unmapping a point subtracts the integer origin,
 * multiplies by the fixed inverse and shifts right by 16 with flooring. Results beyond the 32-bit
 * range end at its limits instead of wrapping.
 */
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
    // Halves go toward positive infinity, so 2.5 gives 3 but -2.5 gives -2. Results past either
    // end clamp, and NaN has a fixed result too, INT32_MIN.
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

TEST(OvkZRect, Size)
{
    OvkZIntPair size;
    // Size returns the pointer it was given, so the call can be used inside an expression.
    EXPECT_EQ(OvkZRect(5, 7, 5, 20).Size(&size), &size);
    EXPECT_EQ(size.first, 0);
    EXPECT_EQ(size.second, 13);
    OvkZRect(-3, -4, 10, 0).Size(&size);
    EXPECT_EQ(size.first, 13);
    EXPECT_EQ(size.second, 4);
}

TEST(OvkZRect, CenterPointTruncatesTowardZero)
{
    struct Case {
        OvkZRect r;
        int cx, cy;
    };
    // The truncation applies to half the extent, not to the centre: -5 + (0 - -5) / 2 is -5 + 2 =
    // -3, where (-5 + 0) / 2 would give -2. A reversed rectangle works the same way: 0 + -5 / 2 is
    // -2.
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

    // A refused scale must leave the earlier state whole, so neither the scale nor the origin may
    // change.
    for (double bad : {0.0, -1.0, static_cast<double>(NAN)}) {
        EXPECT_EQ(z.SetScale(bad, 5, 5), kOvkErrBadArgument) << bad;
        EXPECT_EQ(z.SetScaleW(bad, 5.0, 5.0), kOvkErrBadArgument) << bad;
        EXPECT_EQ(z.scale, 1.0);
        EXPECT_EQ(z.intOriginX, 0);
    }

    ASSERT_EQ(z.SetScale(2.0, 2, 2), kOvkOk);
    EXPECT_EQ(z.fixedScale, 131072);
    EXPECT_EQ(z.fixedInvScale, 32768);
    // (10 - 2) * 32768 >> 16 is 4.
    OvkZPoint p = z.UnmapPoint(OvkZPoint(10, 10));
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 4);
    // (-1 - 2) * 32768 is -98304, which is -1.5 in 16.16 and floors to -2; a truncating division
    // would give -1.
    p = z.UnmapPoint(OvkZPoint(-1, 2));  // arithmetic shift floors
    EXPECT_EQ(p.x, -2);
    EXPECT_EQ(p.y, 0);

    // 65536 / 3 is 21845.33 and is stored as 21845, while the inverse is exactly 3 * 65536. The
    // integer origin rounds halves up: 10.5 to 11 and -2.5 to -2.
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
    // The true inverse would be 65536 * 1e9, far beyond 32 bits.
    EXPECT_EQ(z.fixedInvScale, INT32_MAX);
}

TEST(OvkZZoomTransform, TransformRectUsesTheDoubles)
{
    OvkZZoomTransform z;
    ASSERT_EQ(z.SetScaleW(1.5, 10.25, -4.0), kOvkOk);
    OvkZRectW out;
    // Each edge is edge * scale + origin, so left is 0 * 1.5 + 10.25; the rounded integer origin
    // would lose the .25. The bottom lies above the top and stays so, because the edges are not
    // reordered.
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
    // Values within a tiny distance of an integer count as that integer in both directions.
    // Without this, noise such as 3.00000000001 would enlarge an outward-rounded rectangle by a
    // whole pixel.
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

// The value operations of rectangles and zoom transforms as one table.
TEST(OvkZRect, IntersectionsKeepZeroHeightAndDropTouchingEdges)
{
    struct Case {
        OvkZRect a, b, intersect, overlap;
    };
    // Intersect and operator& differ only in the second row: a shared horizontal edge leaves a
    // zero-height rectangle for Intersect but the default rectangle for operator&. A shared
    // vertical edge gives the default rectangle for both.
    const Case kCases[] = {
        {OvkZRect(0, 0, 10, 10), OvkZRect(10, 0, 20, 10), OvkZRect(), OvkZRect()},
        {OvkZRect(0, 0, 10, 10), OvkZRect(0, 10, 10, 20), OvkZRect(0, 10, 10, 10), OvkZRect()},
        {OvkZRect(0, 0, 10, 10), OvkZRect(5, -5, 15, 5), OvkZRect(5, 0, 10, 5), OvkZRect(5, 0, 10, 5)},
        {OvkZRect(0, 0, 10, 10), OvkZRect(0, 11, 10, 20), OvkZRect(), OvkZRect()},
        {OvkZRect(-5, -5, 5, 5), OvkZRect(-5, -5, 5, 5), OvkZRect(-5, -5, 5, 5), OvkZRect(-5, -5, 5, 5)},
    };
    for (const Case& c : kCases) {
        // The output starts at values that no row expects, so a result that was never written
        // shows up.
        OvkZRect r = c.a, out(9, 9, 9, 9);
        r.Intersect(c.b, &out);
        EXPECT_EQ(r, c.intersect);
        EXPECT_EQ(out, c.intersect);
        const OvkZRect a = c.a, b = c.b;
        EXPECT_EQ(a & b, c.overlap);
        EXPECT_EQ(a, c.a);  // operands unchanged
        EXPECT_EQ(b, c.b);
    }
    OvkZRect moved(1, 2, 3, 4), copy;
    moved.Offset(OvkZPoint(10, 20), &copy);
    EXPECT_EQ(moved, OvkZRect(11, 22, 13, 24));
    EXPECT_EQ(copy, moved);
    moved.OffsetNeg(OvkZPoint(10, 20), nullptr);
    EXPECT_EQ(moved, OvkZRect(1, 2, 3, 4));
    // The width here does not fit in an int, so emptiness has to come from comparing edges; a
    // wrapped difference would be -1 and look empty.
    EXPECT_TRUE(OvkZRect(INT32_MIN, 0, INT32_MAX, 0).IsEmpty());
    EXPECT_FALSE(OvkZRect(INT32_MIN, 0, INT32_MAX, 1).IsEmpty());
    // The left and top edges belong to the rectangle, the right edge does not.
    EXPECT_TRUE(OvkZRect(0, 0, 1, 1).Contains(0, 0));
    EXPECT_FALSE(OvkZRect(0, 0, 1, 1).Contains(1, 0));
}

TEST(OvkZZoomTransform, UnmapRectIdentityEnlargingAndSmallScales)
{
    OvkZZoomTransform identity;
    const OvkZRect r(-7, 3, 250, 91);
    EXPECT_EQ(identity.UnmapRect(r), r);

    // Scale 4 (enlarging): a partly covered image pixel is included.
    const OvkZZoomTransform four = identity.Compose(4.0, 0.0, 0.0);
    EXPECT_EQ(four.scale, 4.0);
    // 9 / 4 is 2.25, so the right edge goes up to 3; at the left and top, -1 / 4 goes down to -1
    // and -5 / 4 to -2.
    EXPECT_EQ(four.UnmapRect(OvkZRect(0, 0, 9, 8)), OvkZRect(0, 0, 3, 2));
    EXPECT_EQ(four.UnmapRect(OvkZRect(-1, -5, 4, 4)), OvkZRect(-1, -2, 1, 1));

    // Scale 1/20,000 (a 32-bit product overflows): image coordinates in the
    // hundreds of millions come back without wrapping, negatives floored.
    const OvkZZoomTransform tiny = identity.Compose(1.0 / 20000.0, 0.0, 0.0);
    const OvkZRect back = tiny.UnmapRect(OvkZRect(-3, 0, 10000, 20000));
    EXPECT_EQ(back.left, -60000);
    EXPECT_GT(back.right, 190000000);
    EXPECT_GT(back.bottom, 390000000);

    // Composition: scale x s, origin x s + offset; a non-positive product
    // gives the identity.
    OvkZZoomTransform t = identity.Compose(2.0, 3.0, 4.0);
    // The scale is 2 * 0.5 = 1, and the origin is 3 * 0.5 + 1 = 2.5 and 4 * 0.5 - 1 = 1.
    const OvkZZoomTransform c = t.Compose(0.5, 1.0, -1.0);
    EXPECT_EQ(c.scale, 1.0);
    EXPECT_EQ(c.originX, 2.5);
    EXPECT_EQ(c.originY, 1.0);
    const OvkZZoomTransform none = t.Compose(-1.0, 5.0, 5.0);
    EXPECT_EQ(none.scale, 1.0);
    EXPECT_EQ(none.originX, 0.0);
    EXPECT_EQ(OvkZFloorShift16(-1), -1);
    EXPECT_EQ(OvkZFloorShift16(-65536), -1);
    EXPECT_EQ(OvkZFloorShift16(-65537), -2);
    EXPECT_EQ(OvkZFloorShift16(65535), 0);
}
