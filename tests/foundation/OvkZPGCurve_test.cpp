/*
 * Checks tone curves held as 256-entry tables, the weighted mix of such curves over hue sectors
 * and levels, and the conversions between BGR and 8-bit HSV. Curves are built by hand with a
 * constant shift, so each expected blend can be worked out from a few sums. Curves left at their
 * defaults pass the value through, which supplies the neutral side of a blend. The HSV part holds
 * the single-pixel and row functions to identical results.
 */
#include "OvkZPGCurve.h"

#include "OvkZColorModel.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <vector>

namespace {
namespace ovkzpg_curve_test {

// A curve whose table adds delta (saturating).
void Shift(OvkZPGCurve& c, int delta)
{
    // Must come before the new table is stored, or the pointer to an earlier one would be lost.
    c.Free();
    c.table = new unsigned char[256];
    for (int x = 0; x < 256; ++x) {
        int y = x + delta;
        c.table[x] = static_cast<unsigned char>(y < 0 ? 0 : (y > 255 ? 255 : y));
    }
    // A fresh curve starts with identity true, so filling the table directly has to clear the flag
    // as well.
    c.identity = false;
}

}  // namespace ovkzpg_curve_test
}  // namespace

TEST(OvkZPGCurve, DefaultsApplyAndFree)
{
    OvkZPGCurve c;
    EXPECT_EQ(c.table, nullptr);
    EXPECT_EQ(c.gamma, 1.0);
    EXPECT_EQ(c.contrast, 1.0);
    EXPECT_EQ(c.split, 127);
    EXPECT_TRUE(c.identity);
    // Steps of 17 reach both ends, as 15 * 17 = 255.
    for (int x = 0; x < 256; x += 17)
        EXPECT_EQ(c.Apply(static_cast<unsigned char>(x)), x);
    ovkzpg_curve_test::Shift(c, 10);
    EXPECT_EQ(c.Apply(5), 15);
    EXPECT_EQ(c.Apply(250), 255);
    c.Free();
    EXPECT_EQ(c.table, nullptr);
    EXPECT_EQ(c.Apply(5), 5);
}

TEST(OvkZPGCurve, BlendWeighsSectorsAndLevels)
{
    using namespace ovkzpg_curve_test;
    OvkZPGCurveTable t;
    // Sector 31 adds 40 at every level, sector 0 adds 0, sector 5 level 3
    // adds 20 and level 4 adds 100.
    for (int i = 0; i < 16; ++i)
        Shift(t.curves[31][i], 40);
    Shift(t.curves[5][3], 20);
    Shift(t.curves[5][4], 100);
    Shift(t.curves[7][15], 60);
    struct Case {
        int value, h, wh, i, ws, expected;
    };
    // wh is the share out of 255 given to the next sector, ws the share given to the next level.
    // In the sixth row sector 5 gives 120 and 200 and sector 6 gives 100, so the sum is (38200 *
    // 128 + 28040 * 127) / 65025 = 129. Dividing once at the end avoids rounding twice.
    const Case kCases[] = {
        {100, 31, 0, 0, 0, 140},                             // all from sector 31
        {100, 31, 224, 0, 0, (140 * 31 + 100 * 224) / 255},  // sector 0 follows sector 31
        {100, 31, 64, 9, 160, (140 * 191 + 100 * 64) / 255},
        {100, 5, 0, 3, 0, 120},
        {100, 5, 0, 3, 240, (200 * 240 + 120 * 15) / 255},
        {100, 5, 128, 3, 128, ((200 * 127 + 100 * 128) * 128 + (120 * 127 + 100 * 128) * 127) / 65025},
        {100, 7, 0, 15, 240, 160},                                           // level 15 has no next level
        {0, 4, 224, 3, 240, ((100 * 224) * 240 + (20 * 224) * 15) / 65025},  // sector 4 gives 0
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(t.Blend(static_cast<unsigned char>(c.value), c.h, c.wh, c.i, c.ws), c.expected)
            << "h " << c.h << " wh " << c.wh << " i " << c.i << " ws " << c.ws;
    }
    // Out-of-range arguments stay within the block.
    EXPECT_EQ(t.Blend(100, 31 + 32, 0, 99, 0), t.Blend(100, 31, 0, 15, 0));
    // Negative arguments act as 0 and a weight above 255 acts as 255.
    EXPECT_EQ(t.Blend(100, 5, -7, -3, 999), t.Blend(100, 5, 0, 0, 255));
}

TEST(OvkZPGCurve, HsvConversionsFollowTheRowRules)
{
    struct Case {
        unsigned char b, g, r, h, s, v;
    };
    // Hue spans a byte instead of 360 degrees, so green is at 85 and blue at 170. Greys have no
    // hue or saturation and report 0 for both.
    const Case kCases[] = {
        {255, 0, 0, 170, 255, 255}, {0, 0, 255, 0, 255, 255}, {0, 255, 0, 85, 255, 255},
        {90, 90, 90, 0, 0, 90},     {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        unsigned char h, s, v;
        OvkRgbToHsv(c.b, c.g, c.r, &h, &s, &v);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
    // Every pixel of a grid agrees with the row conversions, and converting
    // back lands within a few steps of the pixel.
    std::vector<unsigned char> row;
    // Steps of 15 give 18 values per channel, 0 to 255, hence 18 * 18 * 18 = 5832 pixels.
    for (int b = 0; b < 256; b += 15)
        for (int g = 0; g < 256; g += 15)
            for (int r = 0; r < 256; r += 15) {
                row.push_back(static_cast<unsigned char>(b));
                row.push_back(static_cast<unsigned char>(g));
                row.push_back(static_cast<unsigned char>(r));
            }
    std::vector<unsigned char> hsv(row.size()), back(row.size());
    ASSERT_EQ(OvkRgbToHsv8(row.data(), hsv.data(), static_cast<int>(row.size() / 3), 3), 0);
    ASSERT_EQ(OvkHsvToRgb8(hsv.data(), back.data(), static_cast<int>(row.size() / 3), 3), 0);
    for (size_t p = 0; p < row.size(); p += 3) {
        unsigned char h, s, v, b, g, r;
        OvkRgbToHsv(row[p], row[p + 1], row[p + 2], &h, &s, &v);
        ASSERT_EQ(h, hsv[p]);
        ASSERT_EQ(s, hsv[p + 1]);
        ASSERT_EQ(v, hsv[p + 2]);
        // Starts from the rounded h, s and v, the same input the row function had, so the results
        // must match exactly.
        OvkHsvToRgb(h, s, v, &b, &g, &r);
        ASSERT_EQ(b, back[p]);
        ASSERT_EQ(g, back[p + 1]);
        ASSERT_EQ(r, back[p + 2]);
        // Rounding to 8-bit HSV loses detail, so the three channel errors together may reach 12.
        EXPECT_LE(abs(b - row[p]) + abs(g - row[p + 1]) + abs(r - row[p + 2]), 12) << p;
    }
    unsigned char b, g, r;
    OvkHsvToRgb(123, 0, 77, &b, &g, &r);  // no saturation: grey of the value
    EXPECT_EQ(b, 77);
    EXPECT_EQ(g, 77);
    EXPECT_EQ(r, 77);
}
