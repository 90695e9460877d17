#include "OvkZLookUpTable.h"

#include <gtest/gtest.h>

namespace {
namespace ovkz_color_range_test {

int At(int table, int valueCell, int satCell, int hueCell)
{
    return OvkColorRangeTable(table)[(valueCell * 16 + satCell) * 32 + hueCell];
}

}  // namespace ovkz_color_range_test
}  // namespace

TEST(OvkColorRange, TellingRows)
{
    using namespace ovkz_color_range_test;
    const int first[8] = {255, 255, 255, 146, 53, 11, 1, 0};
    const int second[8] = {231, 255, 240, 189, 125, 69, 32, 13};
    const int grey[8] = {66, 67, 67, 66, 65, 63, 61, 59};
    for (int h = 0; h < 8; ++h) {
        EXPECT_EQ(At(0, 8, 5, h), first[h]) << h;
        EXPECT_EQ(At(1, 8, 5, h), second[h]) << h;
        EXPECT_EQ(At(1, 15, 0, h), grey[h]) << h;
        // At cell corners the lookup is the table value itself.
        unsigned char a = 0, b = 0;
        OvkColorRangeLookup(h * 8, 5 * 16, 8 * 16, &a, &b);
        EXPECT_EQ(a, first[h]);
        EXPECT_EQ(b, second[h]);
    }
    for (int s = 0; s < 16; ++s)
        for (int h = 0; h < 32; ++h) {
            ASSERT_EQ(At(0, 0, s, h), 0);
            ASSERT_EQ(At(0, 1, s, h), 0);
        }
    EXPECT_EQ(OvkColorRangeTable(2), nullptr);
    EXPECT_EQ(OvkColorRangeTable(-1), nullptr);
}

// Warm hues at moderate saturation weigh most; cold hues and greys little.
TEST(OvkColorRange, WeightsFollowTheIntent)
{
    using namespace ovkz_color_range_test;
    for (int v = 4; v < 16; ++v)
        for (int h = 10; h < 24; ++h) {
            ASSERT_EQ(At(0, v, 5, h), 0) << v << "," << h;
            ASSERT_LE(At(1, v, 8, h), 5) << v << "," << h;
        }
    EXPECT_EQ(At(0, 10, 0, 1), 0);  // greys are never selected by the first table
    EXPECT_GT(At(0, 10, 5, 1), At(0, 10, 15, 1));
    EXPECT_GT(At(1, 10, 5, 1), At(1, 10, 15, 1));
    EXPECT_GT(At(1, 10, 5, 1), At(1, 2, 5, 1));
    EXPECT_GT(At(0, 8, 5, 31), 100);  // red leaning to magenta counts too
}

TEST(OvkColorRange, LookupInterpolatesWithoutHueWrap)
{
    using namespace ovkz_color_range_test;
    unsigned char a, b;
    // Half way between hue cells 0 and 1 of the second table.
    OvkColorRangeLookup(4, 80, 128, nullptr, &b);
    EXPECT_EQ(b, (231 + 255) / 2);
    // Hue 255 stays in cell 31 (first table 146 there, 255 in cell 0).
    OvkColorRangeLookup(255, 80, 128, &a, nullptr);
    EXPECT_EQ(a, At(0, 8, 5, 31));
    // Top saturation and value cells do not reach past cell 15.
    OvkColorRangeLookup(8, 255, 255, &a, &b);
    EXPECT_EQ(a, At(0, 15, 15, 1));
    EXPECT_EQ(b, At(1, 15, 15, 1));
    // A value between two value cells: the weights of both.
    OvkColorRangeLookup(8, 80, 8, nullptr, &b);
    EXPECT_EQ(b, (At(1, 0, 5, 1) * 8 + At(1, 1, 5, 1) * 8) / 16);
    EXPECT_NE(At(1, 0, 5, 1), At(1, 1, 5, 1));
}

TEST(OvkKneeCurve, IdentityUpToTruncation)
{
    int32_t curve[256];
    for (int knee : {0, 82, 160, 255}) {
        OvkBuildKneeCurveEx(curve, knee, 0, 0);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(curve[i] == i || curve[i] == i - 1 || curve[i] == i + 1) << knee << ":" << i;
        EXPECT_EQ(curve[knee], knee);
        EXPECT_EQ(curve[255], 255);
    }
    OvkBuildKneeCurve(curve, 82, 0);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[82], 82);
}

TEST(OvkKneeCurve, PowerAndShift)
{
    int32_t curve[256];
    OvkBuildKneeCurveEx(curve, 100, 50, 0);  // e = 2
    EXPECT_EQ(curve[50], 25);
    EXPECT_EQ(curve[100], 100);
    EXPECT_EQ(curve[255 - 77], 255 - 38);    // 155 * (77/155)^2 = 38.25
    OvkBuildKneeCurveEx(curve, 100, 0, 10);  // knee moves to 110, all up by 10
    EXPECT_EQ(curve[0], 10);
    EXPECT_EQ(curve[110], 120);
    EXPECT_EQ(curve[255], 255);
    for (int i = 1; i < 256; ++i)
        ASSERT_GE(curve[i], curve[i - 1]) << i;
    OvkBuildKneeCurveEx(curve, 250, 0, 40);  // knee clamped to 255
    EXPECT_EQ(curve[255], 255);
    EXPECT_EQ(curve[0], 40);
    OvkBuildKneeCurve(curve, 10, -20);  // shift -20: knee 0, the low end clamps at 0
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[255], 235);
}

TEST(OvkBlendMasked32, WeightsAndMasks)
{
    const uint32_t all = 0x01010101u;
    const uint32_t n = 0xC8643210u, o = 0x20406080u;
    EXPECT_EQ(OvkBlendMasked32(n, o, 0xFFFFFFFFu, all), n);
    EXPECT_EQ(OvkBlendMasked32(n, o, 0x00FFFFFFu, all), o);
    EXPECT_FALSE(OvkMaskedBlendHasEffect(0x00FFFFFFu, all));

    uint32_t r = OvkBlendMasked32(n, o, 0xFF808080u, 0x00010101u);
    for (int c = 0; c < 3; ++c) {
        unsigned oc = (o >> (8 * c)) & 0xFF, nc = (n >> (8 * c)) & 0xFF;
        EXPECT_EQ((r >> (8 * c)) & 0xFF, (127 * oc + 128 * nc) / 255) << c;
    }
    EXPECT_EQ(r >> 24, o >> 24);  // alpha not selected

    // Only the selected bytes move; alpha by the weight alpha alone.
    r = OvkBlendMasked32(n, o, 0x80000000u, 0x01000100u);
    EXPECT_EQ(r & 0x00FF00FFu, o & 0x00FF00FFu);
    EXPECT_EQ((r >> 8) & 0xFF, (o >> 8) & 0xFF);  // weight colour 0: l = 0
    EXPECT_EQ(r >> 24, (127u * 0x20 + 0xC8 * 128u) / 255);

    EXPECT_TRUE(OvkMaskedBlendHasEffect(0x01000000u, 0x01000000u));
    EXPECT_FALSE(OvkMaskedBlendHasEffect(0x01FE0000u, 0x00FF0000u));  // 254 * 1
    EXPECT_TRUE(OvkMaskedBlendHasEffect(0x01FF0000u, 0x00FF0000u));   // 255 * 1
    EXPECT_FALSE(OvkMaskedBlendHasEffect(0xFFFF0000u, 0x000000FFu));  // unselected weight
}

TEST(OvkBlendMasked32, Rows)
{
    unsigned char newRow[12], oldRow[12], weightRow[12];
    for (int i = 0; i < 12; ++i) {
        newRow[i] = 200;
        oldRow[i] = 100;
        weightRow[i] = static_cast<unsigned char>(i < 4 ? 255 : 0);
    }
    ASSERT_TRUE(OvkBlendMaskedRow32(newRow, oldRow, weightRow, 2, 0x01010101u));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(oldRow[i], 200);
    for (int i = 4; i < 12; ++i)
        EXPECT_EQ(oldRow[i], 100);  // weight alpha 0, and the third pixel untouched
    EXPECT_FALSE(OvkBlendMaskedRow32(newRow, oldRow, weightRow, 0, 0x01010101u));
    EXPECT_FALSE(OvkBlendMaskedRow32(newRow, oldRow, nullptr, 1, 0x01010101u));
    EXPECT_FALSE(OvkBlendMaskedRow32(nullptr, oldRow, weightRow, 1, 0x01010101u));
}
