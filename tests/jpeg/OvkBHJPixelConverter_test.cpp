// Colour conversion: the lookup tables' values and their one-time build
// across threads, the vector arithmetic in SSE2 against its portable form,
// and the per-pixel converter of grey and RGB pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string.h>
#include <thread>
#include <vector>

#include "OvkBHJImageWriter.h"

namespace {

TEST(OvkBHJColorTables, EntriesAsGiven)
{
    const OvkBHJColorTables& t = OvkBHJColorTables::Get();
    struct Row {
        const int32_t* table;
        int32_t k, a, b;
    };
    const Row kRows[] = {
        {t.y, 16384, 8380416, -25182208},   {t.cbToG, -5637, -2818, 11547394},  {t.crToG, -11699, -5849, 23965401},
        {t.crToR, 22970, 11485, -47054045}, {t.cbToB, 29032, 14516, -59472052},
    };
    for (const Row& r : kRows) {
        EXPECT_EQ(r.table[0], r.a);
        EXPECT_EQ(r.table[1], r.a + r.k);
        EXPECT_EQ(r.table[2047], r.a + 2047 * r.k);
        EXPECT_EQ(r.table[2048], r.b);
        EXPECT_EQ(r.table[4095], r.b + 2047 * r.k);
    }
}

TEST(OvkBHJColorTables, CompleteForEveryThreadOfAFirstDecode)
{
    std::atomic<int> ready(0);
    std::atomic<int> bad(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < 8) {
            }
            OvkBHJPixelConverter::BuildTables();
            const OvkBHJColorTables& t = OvkBHJColorTables::Get();
            for (int n = 0; n < 4096; ++n)
                if (t.cbToB[n] != (n < 2048 ? 14516 + n * 29032 : -59472052 + (n - 2048) * 29032))
                    ++bad;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(OvkBHJConvert, TableConversion)
{
    // Sample 0: (8,380,416 + 14,516) >> 16 = 128 blue, (8,380,416 - 2,818 -
    // 5,849) >> 16 = 127 green, 128 red; clamping at both ends.
    const int32_t y[3] = {0, 4 * 200, -4 * 200};
    const int32_t cb[3] = {0, 0, 0};
    const int32_t cr[3] = {0, 0, 0};
    uint8_t out[12];
    OvkBHJConvert::TableBGRA(y, cb, cr, out, 3);
    const uint8_t kExpected[12] = {128, 127, 128, 255, 255, 255, 255, 255, 0, 0, 0, 255};
    EXPECT_EQ(memcmp(out, kExpected, 12), 0);
}

TEST(OvkBHJConvert, VectorArithmetic)
{
    // base = (y >> 2) + 128; blue + (cb x 29032) >> 16; products round down.
    const int32_t y[2] = {-3, 0};
    const int32_t cb[2] = {-1, 100};
    const int32_t cr[2] = {0, -100};
    uint8_t out[6];
    OvkBHJConvert::VectorBGRPortable(y, cb, cr, out, 2);
    EXPECT_EQ(out[0], 127 - 1);  // (-3 >> 2) + 128 = 127, (-29032 >> 16) = -1
    EXPECT_EQ(out[1], 127 + 0 - 0);
    EXPECT_EQ(out[2], 127);
    EXPECT_EQ(out[3], 128 + (100 * 29032 >> 16));
    EXPECT_EQ(out[4], 128 + ((100 * -5638) >> 16) + ((-100 * -11700) >> 16));
    EXPECT_EQ(out[5], 128 + ((-100 * 22970) >> 16));
}

TEST(OvkBHJConvert, Sse2EqualsThePortableForm)
{
    if (!OvkBHJVectorPath::Available())
        GTEST_SKIP() << "no vector unit";
    std::mt19937 random(77);
    for (int n = 0; n <= 40; ++n)
        for (int round = 0; round < 50; ++round) {
            std::vector<int32_t> y(n), cb(n), cr(n);
            for (int i = 0; i < n; ++i) {
                // Samples of pictures, and of damaged data beyond 16 bits.
                const bool wild = random() % 8 == 0;
                y[i] = wild ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 4096) - 2048;
                cb[i] = wild ? -static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 4096) - 2048;
                cr[i] = static_cast<int32_t>(random() % 4096) - 2048;
            }
            std::vector<uint8_t> a(4 * n + 4), b(4 * n + 4);
            OvkBHJConvert::VectorBGRA(y.data(), cb.data(), cr.data(), a.data(), n);
            OvkBHJConvert::VectorBGRAPortable(y.data(), cb.data(), cr.data(), b.data(), n);
            ASSERT_EQ(a, b) << n;
            OvkBHJConvert::VectorBGR(y.data(), cb.data(), cr.data(), a.data(), n);
            OvkBHJConvert::VectorBGRPortable(y.data(), cb.data(), cr.data(), b.data(), n);
            ASSERT_EQ(memcmp(a.data(), b.data(), 3 * n), 0) << n;
        }
}

TEST(OvkBHJPixelConverter, ColourKindsAndLevels)
{
    // Grey and RGB samples are at the sinks' scale: s stands for s / 4 + 128.
    EXPECT_EQ(OvkBHJConvert::Level(80), 148);  // DC 10, quantiser 16
    EXPECT_EQ(OvkBHJConvert::Level(-3), 128);  // truncation toward zero
    EXPECT_EQ(OvkBHJConvert::Level(-5), 127);
    EXPECT_EQ(OvkBHJConvert::Level(600), 255);
    EXPECT_EQ(OvkBHJConvert::Level(-600), 0);

    struct Case {
        int components;
        int ids[3];
        int kind;
    };
    const Case kCases[] = {
        {1, {1, 0, 0}, kOvkBHJColourGrey},  {3, {'R', 'G', 'B'}, kOvkBHJColourRGB}, {3, {1, 2, 3}, kOvkBHJColourYCbCr},
        {3, {0, 1, 2}, kOvkBHJColourYCbCr}, {2, {1, 2, 0}, kOvkBHJColourOther},
    };
    for (const Case& c : kCases) {
        OvkBHJHeaderInfo h;
        h.componentCount = c.components;
        for (int i = 0; i < 3; ++i)
            h.components[i].id = c.ids[i];
        OvkBHJPixelConverter converter;
        converter.Init(&h);
        EXPECT_EQ(h.colourKind, c.kind);
    }

    OvkBHJHeaderInfo rgb;
    rgb.colourKind = kOvkBHJColourRGB;
    OvkBHJPixelConverter converter;
    converter.Init(&rgb);
    const int32_t r[1] = {4 * 10}, g[1] = {4 * 20}, b[1] = {-4 * 30};
    const int32_t* rows[3] = {r, g, b};
    converter.Convert(rows);
    EXPECT_EQ(converter.red, 138);
    EXPECT_EQ(converter.green, 148);
    EXPECT_EQ(converter.blue, 98);
    EXPECT_EQ(rows[0], r + 1);  // the rows advance
}

}  // namespace
