// Quantisation requests and tables, the integer forward DCT in its portable
// and SSE2 forms, and the two quantiser paths.
#include <algorithm>
#include <climits>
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
namespace ovkb_hjfdct_test {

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

}  // namespace ovkb_hjfdct_test
}  // namespace

TEST(OvkBHJFDCT, QualityScalesTheBaseTables)
{
    using namespace ovkb_hjfdct_test;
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

TEST(OvkBHJFDCT, MultipliersAndFlatBlocks)
{
    OvkBHJFDCT f;
    int16_t table[64];
    for (int k = 0; k < 64; ++k)
        table[k] = static_cast<int16_t>(k == 0 ? 0 : 16);
    f.SetTable(table);
    EXPECT_EQ(f.Multipliers()[0], 1.0f / 2048);  // an entry of 0 counts as 1
    EXPECT_EQ(f.Multipliers()[1], static_cast<float>(1.0 / (2048.0 * 16 * static_cast<double>(1.3870399f))));
    EXPECT_EQ(f.Multipliers()[63], static_cast<float>(1.0 / (2048.0 * 16 * static_cast<double>(0.27589938f) *
                                                             static_cast<double>(0.27589938f))));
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
        const OvkBHJCodingInfo coding = ovkb_hjfdct_test::TablesOf(quality);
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

// Both quantiser paths give the coefficient nearest x / (2048 q s(u) s(v)),
// the same on both, for inputs over the whole range the transform gives and
// beyond it (saturated to 16 bits). A truncating quantiser gave 1 for 1.9
// steps and 0 for 0.6; rounding gives 2 and 1, and the same with the sign.
TEST(OvkBHJFDCT, QuantiserRoundsToNearestOnBothPaths)
{
    const double s[8] = {
        1.0, static_cast<double>(1.3870399f),  static_cast<double>(1.3065630f),  static_cast<double>(1.1758755f),
        1.0, static_cast<double>(0.78569496f), static_cast<double>(0.54119611f), static_cast<double>(0.27589938f)};
    std::mt19937 rng(3);
    for (const int quality : {1, 30, 50, 75, 90, 100}) {
        const OvkBHJCodingInfo coding = ovkb_hjfdct_test::TablesOf(quality);
        for (int t = 0; t < 2; ++t) {
            OvkBHJFDCT portable, vector;
            portable.SetTable(coding.quant[t]);
            vector.SetTable(coding.quant[t]);
            portable.SetVectorPath(false);
            vector.SetVectorPath(true);
            for (int n = 0; n < 1500; ++n) {
                int32_t in[64];
                const int32_t range = n % 3 == 0 ? (1 << 23) : (n % 3 == 1 ? 200000 : 3000);
                for (int k = 0; k < 64; ++k)
                    in[k] = static_cast<int32_t>(rng() % (2u * range + 1)) - range;
                if (n == 0)
                    for (int k = 0; k < 64; ++k)
                        in[k] = k % 2 ? INT32_MIN : INT32_MAX;
                int16_t a[64], b[64];
                portable.Quantize(in, a);
                vector.Quantize(in, b);
                ASSERT_EQ(0, memcmp(a, b, sizeof(a))) << quality << " " << n;
                for (int k = 0; k < 64; ++k) {
                    const double q = coding.quant[t][k];
                    const double y = in[k] / (2048.0 * q * s[k / 8] * s[k % 8]);
                    const double nearest = std::max(-32768.0, std::min(32767.0, std::floor(y + 0.5)));
                    // Single precision may settle a value within a hair of a
                    // half either way.
                    if (std::fabs(y - std::floor(y) - 0.5) > 1e-3)
                        ASSERT_EQ(a[k], nearest) << quality << " " << k << " " << in[k];
                    else
                        ASSERT_LE(std::fabs(a[k] - y), 0.5 + 1e-3) << quality << " " << k << " " << in[k];
                }
            }
        }
    }
    OvkBHJFDCT f;
    int16_t table[64];
    for (int k = 0; k < 64; ++k)
        table[k] = 10;
    f.SetTable(table);
    const double step = 2048.0 * 10;  // at (0, 0)
    for (const bool vector : {false, true}) {
        f.SetVectorPath(vector);
        const struct {
            double steps;
            int16_t expected;
        } kCases[] = {{1.9, 2}, {-1.9, -2}, {0.6, 1}, {-0.6, -1}, {0.4, 0}, {-0.4, 0}, {1.4, 1}, {-2.6, -3}};
        for (const auto& c : kCases) {
            int32_t in[64] = {};
            in[0] = static_cast<int32_t>(std::lround(c.steps * step));
            int16_t out[64];
            f.Quantize(in, out);
            EXPECT_EQ(out[0], c.expected) << c.steps << " " << vector;
        }
    }
}
