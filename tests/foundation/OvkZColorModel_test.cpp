/*
 * Checks colour conversion to hue, saturation and value and back, in 16 and 8 bits, and the
 * conversion of pixels to grey. Channels come in the order blue, green, red. Fixed colours pin the
 * exact numbers, random ones check that a round trip stays close, and the 8-bit pixel function is
 * compared with a plain reference for all possible colours. The row functions also get tests for
 * working in place, for bytes they must leave alone and for pixel sizes they must refuse.
 */
#include "OvkZColorModel.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

TEST(OvkZColorModel, Hsv16KnownColours)
{
    struct Case {
        unsigned short b, g, r, h, s, v;
    };
    // The hue circle spans 0 to 65535, with a third of it, 21845, between red, green and blue.
    // Yellow lies at a sixth, 10922.5, rounded up to 10923. Grey has no hue, so both hue and
    // saturation are 0, and these rows must come back exactly.
    const Case kCases[] = {
        {0, 0, 65535, 0, 65535, 65535},          // red
        {0, 65535, 65535, 10923, 65535, 65535},  // yellow
        {0, 65535, 0, 21845, 65535, 65535},      // green
        {65535, 0, 0, 43690, 65535, 65535},      // blue
        {1000, 1000, 1000, 0, 0, 1000},          // grey
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        unsigned short h, s, v;
        OvkRgbToHsv16(c.b, c.g, c.r, &h, &s, &v);
        EXPECT_EQ(h, c.h) << c.b << "," << c.g << "," << c.r;
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
        unsigned short b, g, r;
        OvkHsvToRgb16(c.h, c.s, c.v, &b, &g, &r);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(r, c.r);
    }
}

// Every one of the six hue cases (and the grey case) comes back close to
// the colour it started from.
TEST(OvkZColorModel, Hsv16RoundTripsAcrossEverySector)
{
    srand(99);
    for (int i = 0; i < 20000; ++i) {
        unsigned short b = static_cast<unsigned short>((rand() << 8) ^ rand());
        unsigned short g = static_cast<unsigned short>((rand() << 8) ^ rand());
        unsigned short r = static_cast<unsigned short>((rand() << 8) ^ rand());
        // Random draws seldom give equal channels, so ties are forced: every 7th colour has blue
        // equal to green, every 11th red equal to green, and every 77th is grey.
        if (i % 7 == 0)
            g = b;
        if (i % 11 == 0)
            r = g;
        unsigned short h, s, v, b2, g2, r2;
        OvkRgbToHsv16(b, g, r, &h, &s, &v);
        OvkHsvToRgb16(h, s, v, &b2, &g2, &r2);
        ASSERT_LE(abs(b - b2), 8) << b << "," << g << "," << r;
        ASSERT_LE(abs(g - g2), 8) << b << "," << g << "," << r;
        ASSERT_LE(abs(r - r2), 8) << b << "," << g << "," << r;
    }
}

TEST(OvkZColorModel, Hsv8RowsKnownColoursAndInPlace)
{
    struct Case {
        unsigned char b, g, r, h, s, v;
    };
    // The six pure hues lie 255 / 6 = 42.5 apart, with halves rounded up: 43, 85, 128, 170, 213.
    const Case kCases[] = {
        {0, 0, 255, 0, 255, 255},     {0, 255, 255, 43, 255, 255}, {0, 255, 0, 85, 255, 255},
        {255, 255, 0, 128, 255, 255}, {255, 0, 0, 170, 255, 255},  {255, 0, 255, 213, 255, 255},
        {90, 90, 90, 0, 0, 90},
    };
    for (const Case& c : kCases) {
        // Source and target are the same pixel, so the function must read all three channels
        // before it writes the first. The fourth byte, 77, has to come through both directions
        // unchanged.
        unsigned char px[4] = {c.b, c.g, c.r, 77};
        ASSERT_EQ(OvkRgbToHsv8(px, px, 1, 4), 0);
        EXPECT_EQ(px[0], c.h) << int(c.b) << "," << int(c.g) << "," << int(c.r);
        EXPECT_EQ(px[1], c.s);
        EXPECT_EQ(px[2], c.v);
        EXPECT_EQ(px[3], 77);
        ASSERT_EQ(OvkHsvToRgb8(px, px, 1, 4), 0);
        EXPECT_EQ(px[0], c.b);
        EXPECT_EQ(px[1], c.g);
        EXPECT_EQ(px[2], c.r);
        EXPECT_EQ(px[3], 77);
    }
}

TEST(OvkZColorModel, Hsv8RoundTripAndPixelSizes)
{
    std::vector<unsigned char> in(3 * 4096), hsv(in.size()), back(in.size());
    srand(5);
    for (unsigned char& x : in)
        x = static_cast<unsigned char>(rand());
    ASSERT_EQ(OvkRgbToHsv8(in.data(), hsv.data(), 4096, 3), 0);
    ASSERT_EQ(OvkHsvToRgb8(hsv.data(), back.data(), 4096, 3), 0);
    // Hue has only 255 steps for the whole circle and the divisions drop fractions, so an exact
    // return cannot be expected; 8 is the allowed error per channel.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_LE(abs(in[i] - back[i]), 8) << i;

    unsigned char row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Only pixels of 3 or 4 bytes are accepted. The check has to come before any write, since the
    // row must still hold 1 to 8 afterwards.
    for (int bad : {0, 1, 2, 5, 8}) {
        EXPECT_EQ(OvkRgbToHsv8(row, row, 2, bad), kOvkErrBadArgument);
        EXPECT_EQ(OvkHsvToRgb8(row, row, 2, bad), kOvkErrBadArgument);
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(row[i], i + 1);
}

TEST(OvkZColorModel, GreyConversionsHonourTheStep)
{
    // Two pixels 5 bytes apart; the bytes between them stay as they were.
    struct Case {
        OvkZResult (*fn)(unsigned char*, int, int);
        int first, second;
    };
    // The 8-bit weighted form rounds to nearest, so 137.5 becomes 138 and 0.6 becomes 1, but the
    // average cuts off: 365 / 3 = 121.67 gives 121, and 1 / 3 gives 0.
    const Case kCases[] = {
        {OvkGrayWeighted8, 138, 1},  // (10 + 6 * 100 + 3 * 255) / 10 = 137.5 up; 6 / 10 up
        {OvkGrayAverage8, 121, 0},
        {OvkGrayMaximum8, 255, 1},
    };
    for (const Case& c : kCases) {
        unsigned char row[10] = {10, 100, 255, 9, 9, 0, 1, 0, 9, 9};
        EXPECT_EQ(c.fn(row, 2, 5), 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(row[k], c.first);
            EXPECT_EQ(row[5 + k], c.second);
        }
        EXPECT_EQ(row[3], 9);
        EXPECT_EQ(row[4], 9);
        EXPECT_EQ(row[8], 9);
        EXPECT_EQ(row[9], 9);
    }

    unsigned short wide[8] = {1000, 2000, 60000, 7, 1, 1, 2, 7};
    unsigned short copy[8];
    memcpy(copy, wide, sizeof wide);
    // The step is in bytes in the 16-bit versions too, so 8 means four values per pixel. This
    // weighted form cuts off where the 8-bit one rounds: 13 / 10 gives 1. The functions overwrite
    // their input, so each call needs a fresh copy.
    EXPECT_EQ(OvkGrayWeighted16(copy, 2, 8), 0);
    EXPECT_EQ(copy[0], (1000 + 12000 + 180000) / 10);
    EXPECT_EQ(copy[4], (1 + 6 + 6) / 10);
    EXPECT_EQ(copy[3], 7);
    memcpy(copy, wide, sizeof wide);
    EXPECT_EQ(OvkGrayAverage16(copy, 2, 8), 0);
    EXPECT_EQ(copy[1], 21000);
    EXPECT_EQ(copy[6], 1);
    memcpy(copy, wide, sizeof wide);
    EXPECT_EQ(OvkGrayMaximum16(copy, 2, 8), 0);
    EXPECT_EQ(copy[2], 60000);
    EXPECT_EQ(copy[5], 2);
}

namespace {
namespace ovkz_color_model_test {

// The hue table in its own words: the first row whose order holds.
void HsvByTable(int b, int g, int r, int* h, int* s, int* v)
{
    // Each branch covers one sixth of the circle, starting from a primary hue (0, 85, 170 or 255)
    // and moving up to 43 or down to 42 by where the middle channel lies. For b, g, r = 10, 20,
    // 30: d is 20, saturation 255 * 20 / 30 = 170, hue 43 * 10 / 20 = 21. Divisions cut off, and
    // multiplying first keeps the precision.
    const int mx = std::max(b, std::max(g, r)), mn = std::min(b, std::min(g, r)), d = mx - mn;
    *v = mx;
    *s = mx == 0 ? 0 : 255 * d / mx;
    // Grey must be handled first, as d is the divisor below. The order of the branches also
    // settles ties: yellow, with red equal to green, falls in the first one and gets 43.
    if (d == 0)
        *h = 0;
    else if (r >= g && g >= b && r > b)
        *h = 43 * (g - b) / d;
    else if (r > b && b > g)
        *h = 255 - 42 * (b - g) / d;
    else if (g >= b && b >= r && g > r)
        *h = 85 + 43 * (b - r) / d;
    else if (g > r && r > b)
        *h = 85 - 42 * (r - b) / d;
    else if (b >= r && r >= g && b > g)
        *h = 170 + 43 * (r - g) / d;
    else
        *h = 170 - 42 * (g - r) / d;  // b > g > r
}

}  // namespace ovkz_color_model_test
}  // namespace

// The fixed rows come first because the reference alone would not reveal a mistake that it shares
// with the function.
TEST(OvkZColorModel, Hsv8PixelFollowsTheHueTableForEveryColour)
{
    struct Case {
        unsigned char b, g, r, h, s, v;
    };
    const Case kCases[] = {
        {0, 0, 255, 0, 255, 255},     {0, 255, 255, 43, 255, 255}, {255, 255, 0, 128, 255, 255},
        {255, 0, 255, 213, 255, 255}, {0, 255, 0, 85, 255, 255},   {255, 0, 0, 170, 255, 255},
        {100, 100, 100, 0, 0, 100},   {0, 0, 1, 0, 255, 1},        {10, 20, 30, 21, 170, 30},
    };
    for (const Case& c : kCases) {
        unsigned char h, s, v;
        OvkRgbToHsv8Pixel(c.b, c.g, c.r, &h, &s, &v);
        EXPECT_EQ(h, c.h) << int(c.b) << "," << int(c.g) << "," << int(c.r);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
    int bad = 0;
    // This goes through all 256 * 256 * 256 colours, about 16.8 million. After five mismatches the
    // inner loop no longer runs, so a broken conversion does not flood the output; the outer loops
    // just run out.
    for (int b = 0; b < 256; ++b)
        for (int g = 0; g < 256; ++g)
            for (int r = 0; r < 256 && bad < 5; ++r) {
                int h, s, v;
                ovkz_color_model_test::HsvByTable(b, g, r, &h, &s, &v);
                unsigned char ph, ps, pv;
                OvkRgbToHsv8Pixel(static_cast<unsigned char>(b), static_cast<unsigned char>(g),
                                  static_cast<unsigned char>(r), &ph, &ps, &pv);
                if (ph != h || ps != s || pv != v) {
                    ++bad;
                    ADD_FAILURE() << b << "," << g << "," << r << ": " << int(ph) << " " << int(ps) << " " << int(pv)
                                  << " != " << h << " " << s << " " << v;
                }
            }
}
