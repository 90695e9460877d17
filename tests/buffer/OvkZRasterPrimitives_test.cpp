/*
 * Checks the copying of clipped rectangles between plain arrays of 32-bit and 64-bit elements, and
 * the fixed-point division of OvkZFixedScale. Each clipping case states its expected geometry by
 * hand; it is compared with ClipArrayRect and also drives a simple element loop, Expected, that
 * the real copies must match. Whole destination arrays are compared, so a stray write outside the
 * rectangle fails as well. The division tests use figures where the result differs from ordinary
 * integer division.
 */
#include "OvkZTccbRaster.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <vector>

namespace {
namespace ovkz_raster_primitives_test {

// Distinct element values: source elements carry their position, the
// destination starts with a fill that no source element has.
template <typename T> std::vector<T> Source(int w, int h)
{
    std::vector<T> v(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The low half holds row + 1 and column + 1, the high half its complement: element (0,
            // 0) is 0xFFFEFFFE00010001. A 32-bit T keeps the low half, and a 64-bit copy that
            // moves half an element shows up.
            const uint64_t p = (static_cast<uint64_t>(y + 1) << 16) | static_cast<uint64_t>(x + 1);
            v[static_cast<size_t>(y) * w + x] = static_cast<T>(p | ((~p & 0xFFFFFFFFull) << 32));
        }
    return v;
}

const uint64_t kFill = 0xEEEEEEEEEEEEEEEEull;

// dst after a copy of `c` (or none) from src into an array filled with kFill.
template <typename T>
std::vector<T> Expected(const std::vector<T>& src, int srcW, int dstW, int dstH, const OvkZArrayCopy* c)
{
    // With a null c the untouched fill is the whole expectation.
    std::vector<T> out(static_cast<size_t>(dstW) * dstH, static_cast<T>(kFill));
    if (c)
        for (int y = 0; y < c->height; ++y)
            for (int x = 0; x < c->width; ++x)
                out[static_cast<size_t>(c->dstY + y) * dstW + c->dstX + x] =
                    src[static_cast<size_t>(c->srcY + y) * srcW + c->srcX + x];
    return out;
}

// The expect member is read when copies is true; cases that copy nothing leave it empty.
struct ClipCase {
    const char* name;
    int srcW, srcH;
    OvkZRect rect;
    int dstW, dstH, dstX, dstY;
    bool copies;
    OvkZArrayCopy expect;  // srcX, srcY, dstX, dstY, width, height
};

OvkZRect R(int l, int t, int r, int b)
{
    OvkZRect rc;
    rc.left = l;
    rc.top = t;
    rc.right = r;
    rc.bottom = b;
    return rc;
}

// Clipping one side does not shift the other. With destination x = -3 and a width of 4, one column
// remains, and destination column 0 receives source column 2, not 5. Likewise a source start of -2
// is raised to 0 while the destination stays at 1. The cases near INT_MAX would overflow if the
// width were added to the point in 32 bits.
const ClipCase kClipCases[] = {
    {"inside both", 10, 8, R(2, 1, 6, 4), 7, 6, 3, 2, true, {2, 1, 3, 2, 4, 3}},
    {"negative destination point keeps the source start", 10, 8, R(2, 1, 6, 4), 7, 6, -3, -1, true, {2, 1, 0, 0, 1, 2}},
    {"source rectangle past the source array", 10, 8, R(8, 6, 15, 12), 7, 6, 0, 0, true, {8, 6, 0, 0, 2, 2}},
    {"negative source start", 10, 8, R(-2, -3, 3, 2), 7, 6, 1, 1, true, {0, 0, 1, 1, 3, 2}},
    {"destination cut at its edge", 10, 8, R(2, 1, 6, 4), 7, 6, 6, 5, true, {2, 1, 6, 5, 1, 1}},
    {"one by one arrays", 1, 1, R(0, 0, 1, 1), 1, 1, 0, 0, true, {0, 0, 0, 0, 1, 1}},
    {"wider than the narrow copies", 40, 3, R(1, 0, 39, 3), 50, 4, 5, 1, true, {1, 0, 5, 1, 38, 3}},
    {"source left of the array only", 10, 8, R(-5, 0, -1, 3), 7, 6, 0, 0, false, {}},
    {"source right of the array", 10, 8, R(12, 0, 15, 5), 7, 6, 0, 0, false, {}},
    {"empty source rectangle", 10, 8, R(3, 3, 3, 5), 7, 6, 0, 0, false, {}},
    {"destination just past the right edge", 10, 8, R(2, 1, 6, 4), 7, 6, 7, 0, false, {}},
    {"destination far right", 10, 8, R(2, 1, 6, 4), 7, 6, 20, 0, false, {}},
    {"destination point near the 32-bit end", 10, 8, R(0, 0, 10, 8), 7, 6, INT_MAX - 1, INT_MAX - 1, false, {}},
    {"destination point at the 32-bit start", 10, 8, R(0, 0, 10, 8), 7, 6, INT_MIN, 0, false, {}},
    {"rectangle spanning the whole range",
     10,
     8,
     R(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
     7,
     6,
     0,
     0,
     true,
     {0, 0, 0, 0, 7, 6}},
    {"empty destination array", 10, 8, R(0, 0, 4, 4), 0, 0, 0, 0, false, {}},
};

// T has to match the element size of the copy passed in: the arrays travel as void pointers, so
// the compiler does not catch a wrong pairing.
template <typename T>
void RunClipCase(const ClipCase& c,
                 void (*copy)(const void*, int32_t, int32_t, OvkZRect, void*, int32_t, int32_t, int32_t, int32_t))
{
    const std::vector<T> src = Source<T>(c.srcW, c.srcH);
    std::vector<T> dst(static_cast<size_t>(c.dstW) * c.dstH, static_cast<T>(kFill));
    copy(src.data(), c.srcW, c.srcH, c.rect, dst.data(), c.dstW, c.dstH, c.dstX, c.dstY);
    EXPECT_EQ(dst, Expected(src, c.srcW, c.dstW, c.dstH, c.copies ? &c.expect : nullptr))
        << c.name << " (" << sizeof(T) * 8 << "-bit)";
}

}  // namespace ovkz_raster_primitives_test
}  // namespace

TEST(OvkZTccbRaster, ArrayCopiesClipBothArrays)
{
    using namespace ovkz_raster_primitives_test;
    for (const ClipCase& c : kClipCases) {
        OvkZArrayCopy got;
        const bool copies = OvkZTccbRaster::ClipArrayRect(c.srcW, c.srcH, c.rect, c.dstW, c.dstH, c.dstX, c.dstY, &got);
        EXPECT_EQ(copies, c.copies) << c.name;
        // The fields are compared when both sides agree that something is copied; a disagreement
        // is already reported above.
        if (copies && c.copies) {
            EXPECT_EQ(got.srcX, c.expect.srcX) << c.name;
            EXPECT_EQ(got.srcY, c.expect.srcY) << c.name;
            EXPECT_EQ(got.dstX, c.expect.dstX) << c.name;
            EXPECT_EQ(got.dstY, c.expect.dstY) << c.name;
            EXPECT_EQ(got.width, c.expect.width) << c.name;
            EXPECT_EQ(got.height, c.expect.height) << c.name;
        }
        // Cases that copy nothing run as well, and must leave the destination as it was filled.
        RunClipCase<uint32_t>(c, &OvkZTccbRaster::CopyArrayRect32);
        RunClipCase<uint64_t>(c, &OvkZTccbRaster::CopyArrayRect64);
    }
}

// Every narrow width has its own copy; check each, and the first widths of
// the general move, at an odd offset and with rows of different lengths.
TEST(OvkZTccbRaster, EveryCopyWidth)
{
    using namespace ovkz_raster_primitives_test;
    for (int w = 1; w <= 40; ++w) {
        const int srcW = w + 3, srcH = 5, dstW = w + 7, dstH = 6;
        // Must describe the same copy as rect and the 5, 2 passed below: source start (2, 1),
        // destination start (5, 2), three rows. Both arrays have spare columns on either side, so
        // a copy one element too wide is noticed.
        const OvkZArrayCopy c{2, 1, 5, 2, w, 3};
        const OvkZRect rect = R(2, 1, 2 + w, 4);

        const std::vector<uint32_t> src32 = Source<uint32_t>(srcW, srcH);
        std::vector<uint32_t> dst32(static_cast<size_t>(dstW) * dstH, static_cast<uint32_t>(kFill));
        OvkZTccbRaster::CopyArrayRect32(src32.data(), srcW, srcH, rect, dst32.data(), dstW, dstH, 5, 2);
        EXPECT_EQ(dst32, Expected(src32, srcW, dstW, dstH, &c)) << "width " << w;

        const std::vector<uint64_t> src64 = Source<uint64_t>(srcW, srcH);
        std::vector<uint64_t> dst64(static_cast<size_t>(dstW) * dstH, kFill);
        OvkZTccbRaster::CopyArrayRect64(src64.data(), srcW, srcH, rect, dst64.data(), dstW, dstH, 5, 2);
        EXPECT_EQ(dst64, Expected(src64, srcW, dstW, dstH, &c)) << "width " << w;
    }
}

TEST(OvkZTccbRaster, NullArraysCopyNothing)
{
    using namespace ovkz_raster_primitives_test;
    std::vector<uint32_t> dst(4, 7);
    OvkZTccbRaster::CopyArrayRect32(nullptr, 2, 2, R(0, 0, 2, 2), dst.data(), 2, 2, 0, 0);
    EXPECT_EQ(dst, std::vector<uint32_t>(4, 7));
    const std::vector<uint32_t> src(4, 1);
    // There is no array to compare here; the check is that the call returns.
    OvkZTccbRaster::CopyArrayRect32(src.data(), 2, 2, R(0, 0, 2, 2), nullptr, 2, 2, 0, 0);
}

TEST(OvkZFixedScale, KeepsItsRounding)
{
    struct Case {
        int32_t d;
        int32_t n;
        int32_t quotient;
    };
    // The quotients follow from multiplying by 2^31 / d cut to an integer, then shifting right by
    // 31. For d = 10 the factor is 214748364, and 10 * 214748364 = 2147483640 is just below 2^31,
    // so 10 / 10 gives 0. Powers of two from 2 upwards divide evenly, so 8 / 2 gives 4.
    const Case kCases[] = {
        {1, 255, 254},
        {1, 1, 0},
        {1, 0, 0},
        {2, 7, 3},
        {2, 8, 4},
        {10, 10, 0},
        {10, 19, 1},
        {10, 20, 1},
        {255, 255, 0},
        {255, 256, 1},
        {255, 255 * 200, 199},
        {65025, 255 * 65025, 254},
        {65025, 1 * 65025, 0},
        {65025, 65024, 0},
        {3, -9, -3},
        {3, -10, -4},  // the shift is arithmetic: floor, not truncation
        {-1, 5, -5},
        {0, 1000, 0},
    };
    for (const Case& c : kCases) {
        OvkZFixedScale f;
        // Passing through 0 first shows that a zero denominator leaves nothing behind for the next
        // one.
        f.SetDenominator(0);
        f.SetDenominator(c.d);
        EXPECT_EQ(f.Divide(c.n), c.quotient) << c.n << " / " << c.d;
    }
}

TEST(OvkZFixedScale, ReciprocalsAndReuse)
{
    OvkZFixedScale f;
    // Before a denominator is set, the scale reports 0 and divides everything to 0, as it does
    // after SetDenominator(0).
    EXPECT_EQ(f.GetDenominator(), 0);
    EXPECT_EQ(f.Divide(12345), 0);
    struct Case {
        int32_t d;
        int32_t reciprocal;
    };
    // For d = 1 the exact 2^31 does not fit in 32 bits and one less is kept, which is why dividing
    // by 1 loses 1 from positive values. For d = -1 the value INT_MIN fits exactly.
    const Case kCases[] = {{1, 2147483647}, {2, 1073741824},   {3, 715827882}, {255, 8421504}, {65025, 33025},
                           {-1, INT_MIN},   {-2, -1073741824}, {INT_MAX, 1},   {0, 0}};
    for (const Case& c : kCases) {
        f.SetDenominator(c.d);
        EXPECT_EQ(f.GetDenominator(), c.d);
        EXPECT_EQ(f.GetReciprocal(), c.reciprocal) << c.d;
    }
    // A channel keeps the low byte of the quotient.
    f.SetDenominator(1);
    // 511 / 1 comes out as 510, and 510 - 256 = 254 is its low byte.
    EXPECT_EQ(f.DivideToByte(511), 254);
    EXPECT_EQ(f.DivideToByte(255), 254);
}
