// Quantisation requests and tables, the integer forward DCT in its portable
// and SSE2 forms, and the two quantiser paths.
#include <cmath>
#include <random>
#include <string.h>

#include <gtest/gtest.h>

#include "JpegEncodeTestSupport.h"
#include "OvkBHJCoefReader.h"
#include "OvkBHJHuffman.h"
#include "OvkBHJPEGEncoder.h"

using namespace jpeg_test;

namespace {

const uint16_t kK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                          14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                          18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                          49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// The scaled tables an encoding with the quality writes.
OvkBHJCodingInfo TablesOf(int quality)
{
    const std::vector<uint8_t> rgb = MakePicture(8, 8, 3);
    const Dib d = MakeDib(rgb, 8, 8);
    OvkBHJDIBReader source(&d.header, d.bits.data());
    OvkBHJpegWriteStorage w(&source);
    OvkBHJQuantTables q;
    q.mode = 1;
    q.quality = quality;  // Init refuses what lies outside 0..100; the encoder clamps it
    EXPECT_TRUE(w.EncodeWithApp(q, 1, false, 0, -1, nullptr, nullptr, true, true));
    return w.Coding();
}

}  // namespace

TEST(OvkBHJFDCT, QualityScalesTheBaseTables)
{
    const OvkBHJCodingInfo q50 = TablesOf(50);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(q50.quant[0][k], static_cast<int16_t>(kK1[k]));
    EXPECT_EQ(q50.quant[1][0], 17);
    const OvkBHJCodingInfo q100 = TablesOf(100);
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 64; ++k)
            EXPECT_EQ(q100.quant[t][k], 1);
    // Quality 1 and 0 and -5: s = 5000; the DC entry is limited to 64 first.
    for (int q : {1, 0, -5}) {
        const OvkBHJCodingInfo low = TablesOf(q);
        EXPECT_EQ(low.quant[0][0], 64) << q;
        for (int k = 1; k < 64; ++k)
            EXPECT_EQ(low.quant[0][k], 255) << q;
    }
    // Quality 90: s = 20, (20 x 11 + 50) / 100 = 2.
    EXPECT_EQ(TablesOf(90).quant[0][1], 2);
    OvkBHJQuantTables r;
    EXPECT_TRUE(r.Init(100));
    r.quality = 33;
    EXPECT_FALSE(r.Init(101));
    EXPECT_EQ(r.quality, 33);
    EXPECT_FALSE(r.Init(-1));
}

TEST(OvkBHJFDCT, CopyFromTakesTheDecodedTables)
{
    OvkBHJHeaderInfo h;
    h.componentCount = 3;
    h.colourKind = 1;
    h.precision = 8;
    for (int i = 0; i < 3; ++i)
        h.components[i].quantTable = i + 1;
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 64; ++k)
            h.quantTables[t][k] = static_cast<uint16_t>(t * 100 + k);
    OvkBHJQuantTables q;
    ASSERT_TRUE(q.CopyFrom(h));
    EXPECT_EQ(q.mode, 2);
    EXPECT_EQ(q.quality, -1);
    EXPECT_EQ(q.tableCount, 4);
    EXPECT_EQ(q.componentTable[2], 3);
    EXPECT_EQ(q.tables[3][5], 305);
    h.components[1].quantTable = 4;
    EXPECT_FALSE(OvkBHJQuantTables().CopyFrom(h));
    h.componentCount = 0;
    EXPECT_FALSE(OvkBHJQuantTables().CopyFrom(h));
}

TEST(OvkBHJFDCT, ReciprocalsAndFlatBlocks)
{
    OvkBHJFDCT f;
    int16_t table[64];
    for (int k = 0; k < 64; ++k)
        table[k] = static_cast<int16_t>(k == 0 ? 0 : 16);
    f.SetTable(table);
    EXPECT_EQ(f.Reciprocals()[0], 2048);  // 16384 / 8; an entry of 0 counts as 1
    EXPECT_EQ(f.Reciprocals()[1], static_cast<int32_t>(16384.0 / (16 * static_cast<double>(1.3870399f) * 8)));
    int32_t block[64] = {};
    OvkBHJFDCT::Forward(block);
    int16_t out[64];
    f.Quantize(block, out);
    for (int16_t v : out)
        EXPECT_EQ(v, 0);
    // A flat block of white: only DC, 64 x 32510 x 8 / 8 ... in the quantiser's units.
    for (int32_t& v : block)
        v = 32510;
    OvkBHJFDCT::Forward(block);
    EXPECT_EQ(block[0], 64 * 32510);
    for (int k = 1; k < 64; ++k)
        EXPECT_EQ(block[k], 0);
}

TEST(OvkBHJFDCT, Sse2TransformEqualsThePortableOne)
{
    std::mt19937 rng(99);
    for (int n = 0; n < 4000; ++n) {
        int32_t a[64], b[64];
        const int range = n % 3 == 0 ? 65535 : (n % 3 == 1 ? 2000 : 300);
        for (int k = 0; k < 64; ++k)
            a[k] = b[k] = static_cast<int32_t>(rng() % (range + 1)) - (range + 1) / 2 - (n % 2 ? 0 : 200);
        OvkBHJFDCT::ForwardPortable(a);
        OvkBHJFDCT::ForwardSse2(b);
        ASSERT_EQ(0, memcmp(a, b, sizeof(a))) << n;
    }
}

// The transform and quantiser in one pass give what the transform and then
// the quantiser give, on both quantiser paths: random blocks of wide and
// narrow ranges, the extremes of the samples, and tables of quality 1, 50
// and 100 (reciprocals that saturate and ones that do not).
TEST(OvkBHJFDCT, TransformAndQuantiserInOnePassEqualTheTwoSteps)
{
    std::mt19937 rng(17);
    for (const int quality : {1, 50, 100}) {
        const OvkBHJCodingInfo coding = TablesOf(quality);
        for (const bool vector : {true, false}) {
            OvkBHJFDCT f;
            f.SetTable(coding.quant[quality == 50 ? 1 : 0]);
            f.SetVectorPath(vector);
            for (int n = 0; n < 3000; ++n) {
                int32_t a[64], b[64];
                const int range = n % 3 == 0 ? 65535 : (n % 3 == 1 ? 2000 : 300);
                for (int k = 0; k < 64; ++k) {
                    a[k] = static_cast<int32_t>(rng() % (range + 1)) - (range + 1) / 2 - (n % 2 ? 0 : 200);
                    if (n < 4)
                        a[k] = n % 2 ? -32768 : 32767;
                    if (n == 4)
                        a[k] = k % 2 ? -32768 : 32767;
                }
                memcpy(b, a, sizeof(a));
                int16_t want[64], got[64];
                OvkBHJFDCT::Forward(a);
                f.Quantize(a, want);
                f.ForwardQuantize(b, got);
                ASSERT_EQ(0, memcmp(want, got, sizeof(want))) << quality << " " << vector << " " << n;
            }
        }
    }
}

TEST(OvkBHJFDCT, TransformFollowsTheCosineTransform)
{
    // Outputs carry 8 s(u) s(v) over the orthonormal-free DCT sum.
    const double s[8] = {1.0, 1.3870399, 1.3065630, 1.1758755, 1.0, 0.78569496, 0.54119611, 0.27589938};
    std::mt19937 rng(5);
    int32_t block[64];
    double samples[64];
    for (int k = 0; k < 64; ++k) {
        block[k] = static_cast<int32_t>(rng() % 65536) - 32768;
        samples[k] = block[k];
    }
    OvkBHJFDCT::Forward(block);
    const double pi = 3.14159265358979;
    double expected[64], largest = 0;
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += samples[y * 8 + x] * std::cos((2 * y + 1) * u * pi / 16) *
                           std::cos((2 * x + 1) * v * pi / 16);
            const double cu = u == 0 ? 1 : std::sqrt(2.0), cv = v == 0 ? 1 : std::sqrt(2.0);
            expected[u * 8 + v] = sum * cu * cv * s[u] * s[v];
            largest = std::fabs(expected[u * 8 + v]) > largest ? std::fabs(expected[u * 8 + v]) : largest;
        }
    for (int k = 0; k < 64; ++k)
        EXPECT_NEAR(block[k], expected[k], largest * 0.005 + 64) << k;
}

TEST(OvkBHJFDCT, QuantiserPathsDifferOnlyForNegativeRemainders)
{
    OvkBHJFDCT f;
    int16_t table[64];
    for (int k = 0; k < 64; ++k)
        table[k] = static_cast<int16_t>(1 + (k * 7) % 90);
    f.SetTable(table);
    std::mt19937 rng(3);
    for (int n = 0; n < 2000; ++n) {
        int32_t in[64];
        for (int k = 0; k < 64; ++k)
            in[k] = static_cast<int32_t>(rng() % 400000) - 200000;
        if (n % 4 == 0)
            for (int32_t& v : in)
                v &= ~127;
        int16_t a[64], b[64];
        f.QuantizePortable(in, a);
        f.QuantizeVector(in, b);
        for (int k = 0; k < 64; ++k) {
            if (in[k] >= 0 || in[k] % 128 == 0) {
                ASSERT_EQ(a[k], b[k]) << in[k];
            } else {
                // x >> 7 is one below x / 128 here.
                const int32_t expected = static_cast<int32_t>(
                    (static_cast<int64_t>(in[k] / 128 - 1) * f.Reciprocals()[k]) / 32768);
                ASSERT_EQ(b[k], expected) << in[k];
            }
        }
    }
    // Truncation toward zero: 1.9 steps give 1, -1.9 steps give -1.
    int32_t in[64] = {};
    in[0] = static_cast<int32_t>(1.9 * 128 * 32768 / f.Reciprocals()[0]) + 128;
    int16_t out[64];
    f.QuantizePortable(in, out);
    EXPECT_EQ(out[0], 1);
}
