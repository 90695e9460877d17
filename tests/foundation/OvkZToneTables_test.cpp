/*
 * Checks lookup tables for gamma, division rounded up, square roots, products and JPEG colour
 * terms against known entries. The tables are static and already filled when the tests start, so
 * the first two tests read them without calling Init. The last one calls Init from eight threads
 * and expects the same figures.
 */
#include "OvkZToneTables.h"

#include <gtest/gtest.h>
#include <math.h>

#include <thread>
#include <vector>

TEST(OvkZToneTables, FilledAtLoadWithTheirFigures)
{
    // No Init call first: the library's static instances filled them.
    EXPECT_EQ(OvkZBasicTables::filled, 1);
    EXPECT_EQ(OvkZToneTables::filled, 1);

    struct Case {
        const unsigned char* table;
        int index;
        int expected;
    };
    // The gamma entries are cut, not rounded: 255 * (128/255)^1.8 is about 73.7 and gives 73, and
    // with the exponent 1/1.8 about 173.9 gives 173. The "Up" tables round upward, so 11 / 10
    // gives 2 and 256 / 255 gives 2.
    const Case kCases[] = {
        {OvkZToneTables::gamma18, 0, 0},           {OvkZToneTables::gamma18, 128, 73},
        {OvkZToneTables::gamma18, 255, 255},       {OvkZToneTables::gamma18Inv, 128, 173},
        {OvkZToneTables::gamma18Inv, 255, 255},    {OvkZToneTables::div10Up, 0, 0},
        {OvkZToneTables::div10Up, 1, 1},           {OvkZToneTables::div10Up, 10, 1},
        {OvkZToneTables::div10Up, 11, 2},          {OvkZToneTables::div10Up, 2550, 255},
        {OvkZBasicTables::squareRoot, 0, 0},       {OvkZBasicTables::squareRoot, 3, 1},
        {OvkZBasicTables::squareRoot, 4, 2},       {OvkZBasicTables::squareRoot, 65024, 254},
        {OvkZBasicTables::squareRoot, 65025, 255}, {OvkZBasicTables::div255Up, 0, 0},
        {OvkZBasicTables::div255Up, 1, 1},         {OvkZBasicTables::div255Up, 255, 1},
        {OvkZBasicTables::div255Up, 256, 2},       {OvkZBasicTables::div255Up, 65025, 255},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.table[c.index], c.expected) << "index " << c.index;
    EXPECT_EQ(OvkZBasicTables::product[255][255], 65025);
    EXPECT_EQ(OvkZBasicTables::product[17][3], 51);

    // Every square-root entry is the integer root, exactly at the squares.
    for (int i = 0; i < OvkZBasicTables::kEntries; ++i) {
        int r = OvkZBasicTables::squareRoot[i];
        ASSERT_TRUE(r * r <= i && (r + 1) * (r + 1) > i) << i;
    }
    // The gamma pair is monotone and maps the ends to themselves.
    for (int i = 1; i < 256; ++i) {
        ASSERT_GE(OvkZToneTables::gamma18[i], OvkZToneTables::gamma18[i - 1]);
        ASSERT_GE(OvkZToneTables::gamma18Inv[i], OvkZToneTables::gamma18Inv[i - 1]);
    }
}

TEST(OvkZToneTables, JpegColourTermsTruncateTowardZero)
{
    struct Case {
        int index;
        int cbGreen, cbBlue, crRed, crGreen;
    };
    // The index is a byte read as signed: 127 stays 127, 128 means -128, 255 means -1. For 128,
    // 359 * -128 / 256 = -179.5 becomes -179. A right shift would round down instead, giving -180
    // here and -1 in place of the 0 for index 255.
    const Case kCases[] = {
        {0, 0, 0, 0, 0},         {1, 0, 1, 1, 0},              // 86/256, 454/256, 359/256, 183/256
        {127, 42, 225, 178, 90}, {128, -43, -227, -179, -91},  // d = -128
        {255, 0, -1, -1, 0},                                   // d = -1: -1.77 truncates to -1
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(OvkZToneTables::cbToGreen[c.index], c.cbGreen) << c.index;
        EXPECT_EQ(OvkZToneTables::cbToBlue[c.index], c.cbBlue) << c.index;
        EXPECT_EQ(OvkZToneTables::crToRed[c.index], c.crRed) << c.index;
        EXPECT_EQ(OvkZToneTables::crToGreen[c.index], c.crGreen) << c.index;
    }
    // The three y shares for 255 add up to 76+149+28 = 253, so a white pixel's sum stays within a
    // byte. The chroma shares are stored as positive amounts: red and green give 42+84 = 126 for
    // cb, against blue's 127.
    EXPECT_EQ(OvkZToneTables::redShare[255].y, 76);
    EXPECT_EQ(OvkZToneTables::redShare[255].cb, 42);
    EXPECT_EQ(OvkZToneTables::redShare[255].cr, 127);
    EXPECT_EQ(OvkZToneTables::greenShare[255].y, 149);
    EXPECT_EQ(OvkZToneTables::greenShare[255].cb, 84);
    EXPECT_EQ(OvkZToneTables::greenShare[255].cr, 106);
    EXPECT_EQ(OvkZToneTables::blueShare[255].y, 28);
    EXPECT_EQ(OvkZToneTables::blueShare[255].cb, 127);
    EXPECT_EQ(OvkZToneTables::blueShare[255].cr, 20);
    EXPECT_EQ(OvkZToneTables::blueShare[2].cb, 1);
}

TEST(OvkZToneTables, InitFromManyThreadsIsHarmless)
{
    std::vector<std::thread> threads;
    // The -1 marks a slot whose thread never stored a result. Each thread writes only its own
    // slot, so no lock is needed.
    std::vector<int> seen(8, -1);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &seen] {
            OvkZToneTables::Init();
            seen[i] = OvkZToneTables::gamma18[128] + OvkZBasicTables::div255Up[256];
        });
    for (std::thread& t : threads)
        t.join();
    for (int v : seen)
        EXPECT_EQ(v, 75);
}
