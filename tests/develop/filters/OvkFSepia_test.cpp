// The sepia filters: both classes' defaults, every row format against a
// per-pixel reference written from the filter's formulas, stored blocks
// with values out of range, and a picture through the runner.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "../../buffer/TccbTestSupport.h"
#include "OvkFAutoCorrect.h"
#include "OvkFPointFilter.h"
#include "FilterTestSupport.h"

using filter_test::RowDescription;

namespace {
namespace ovkf_sepia_test {

// Hue, saturation and value back to blue, green, red: the 8-bit circle of
// 0 red, 43 yellow, 85 green, 128 cyan, 170 blue, 213 magenta.
void HsvToRgb(uint32_t h, uint32_t s, uint32_t v, uint32_t out[3])
{
    // Grey has no hue to place. The formulas below would agree, since m becomes 0 and lo becomes
    // v.
    if (s == 0) {
        out[0] = out[1] = out[2] = v;
        return;
    }
    // m is the spread between the highest and lowest channel, rounded up, so a nonzero saturation
    // on a nonzero value always shows: s 1 and v 245 give m 1, not 0.
    const uint32_t m = (s * v + 254) / 255, lo = v - m;
    // The six arcs are 43 or 42 steps wide, and adding 42 or 41 before dividing rounds the sliding
    // channel up. Neighbouring arcs meet without a jump: at hue 43 green reaches lo + m, which is
    // v, the level it keeps in the next branch.
    if (h <= 43) {
        out[0] = lo, out[1] = lo + (h * m + 42) / 43, out[2] = v;
    } else if (h < 85) {
        out[0] = lo, out[1] = v, out[2] = lo + ((85 - h) * m + 41) / 42;
    } else if (h <= 128) {
        out[0] = lo + ((h - 85) * m + 42) / 43, out[1] = v, out[2] = lo;
    } else if (h < 170) {
        out[0] = v, out[1] = lo + ((170 - h) * m + 41) / 42, out[2] = lo;
    } else if (h <= 213) {
        out[0] = v, out[1] = lo, out[2] = lo + ((h - 170) * m + 42) / 43;
    } else {
        // The last arc closes the circle: at hue 255 blue has fallen to lo, which is the same red
        // as hue 0.
        out[0] = lo + ((255 - h) * m + 41) / 42, out[1] = lo, out[2] = v;
    }
}

// The sepia of one 8-bit pixel.
void Sepia(int32_t hue, int32_t low, int32_t high, const uint32_t in[3], uint32_t out[3])
{
    const uint32_t v = std::max(in[0], std::max(in[1], in[2]));
    const uint32_t lo = std::min(in[0], std::min(in[1], in[2]));
    // The test for 0 keeps black from dividing by zero; black then counts as unsaturated.
    const uint32_t s = v == 0 ? 0 : 255 * (v - lo) / v;
    // The pixel's own saturation picks a point between low and high: grey gets low, full
    // saturation gets high. With -40 and 400, s 51 gives -40 + 440 * 51 / 255 = 48, while s 0
    // gives -40 and is clamped to 0. Subtracting in double keeps extreme limits from overflowing.
    double sat = low + (double(high) - low) * s / 255.0;
    sat = sat < 0 ? 0 : sat > 255 ? 255 : sat;
    // The hue wraps instead of clamping, so 300 becomes 44 and -1 becomes 255. The value drops by
    // 10 and stops at 0.
    HsvToRgb(uint32_t(hue) & 255, uint32_t(sat), v > 10 ? v - 10 : 0, out);
}

// Source of one row for the filter. Setup receives Pull, and the Row itself arrives later as the
// context passed to ProcessRow. Pull copies all of bytes, so out must have room for the whole row.
struct Row {
    std::vector<uint8_t> bytes;
    static OvkZResult Pull(void* context, void* out)
    {
        Row* r = static_cast<Row*>(context);
        memcpy(out, r->bytes.data(), r->bytes.size());
        return 0;
    }
};

}  // namespace ovkf_sepia_test
}  // namespace

TEST(OvkFSepia, Defaults)
{
    using namespace ovkf_sepia_test;
    OvkFSepia sepia;
    OvkFSepia2 sepia2;
    int32_t info[2] = {};
    EXPECT_EQ(sepia2.GetParamInfo(info), kOvkOk);
    EXPECT_EQ(info[0], 0);
    EXPECT_EQ(info[1], 268);
    OvkFSepia::Block a, b;
    // The fill makes any field that GetDefaultParameter leaves unwritten show up, including the
    // reserved bytes, which must come back as zeros.
    memset(&a, 0xCC, sizeof a);
    memset(&b, 0xCC, sizeof b);
    ASSERT_EQ(sepia.GetDefaultParameter(&a), kOvkOk);
    ASSERT_EQ(sepia2.GetDefaultParameter(&b), kOvkOk);
    EXPECT_EQ(a.hue, 23);
    EXPECT_EQ(a.saturationLow, 64);
    EXPECT_EQ(a.saturationHigh, 255);
    EXPECT_EQ(b.hue, 20);
    EXPECT_EQ(b.saturationLow, 80);
    EXPECT_EQ(b.saturationHigh, 90);
    EXPECT_EQ(std::vector<uint8_t>(a.reserved, a.reserved + 256), std::vector<uint8_t>(256, 0));
    EXPECT_TRUE(sepia.IsPointFilter());
    EXPECT_EQ(sepia.CheckBitsPerPixel(16), kOvkFErrBitsPerPixel);

    // Set up without a block: each class its own defaults.
    const OvkFImageDescription d = RowDescription(24, 4);
    ASSERT_EQ(sepia.Setup(&d, nullptr, Row::Pull, nullptr), kOvkOk);
    ASSERT_EQ(sepia2.Setup(&d, nullptr, Row::Pull, nullptr), kOvkOk);
    uint8_t black[3] = {0, 0, 0}, dim[3] = {10, 3, 7}, white[3] = {255, 255, 255}, red[3] = {0, 0, 255};
    sepia.TonePixel(&black[0], &black[1], &black[2]);
    EXPECT_EQ(std::vector<uint8_t>(black, black + 3), std::vector<uint8_t>(3, 0));
    // The largest channel is 10, so the lowered value is 0 and the pixel turns black whatever its
    // saturation.
    sepia.TonePixel(&dim[0], &dim[1], &dim[2]);
    EXPECT_EQ(std::vector<uint8_t>(dim, dim + 3), std::vector<uint8_t>(3, 0));
    sepia.TonePixel(&red[0], &red[1], &red[2]);  // saturation 255, value 245, hue 23
    EXPECT_EQ(red[2], 245);
    EXPECT_EQ(red[0], 0);
    // With m 245 and lo 0 this is 5677 / 43 = 132.
    EXPECT_EQ(red[1], (23 * 245 + 42) / 43);
    sepia2.TonePixel(&white[0], &white[1], &white[2]);  // value 245, saturation 80
    EXPECT_EQ(white[2], 245);
    // White is unsaturated and so takes the low limit, 80. The spread is 19854 / 255 = 77, which
    // leaves blue at 168.
    EXPECT_EQ(white[0], 245 - (80 * 245 + 254) / 255);
}

TEST(OvkFSepia, EveryRowFormatAgainstTheFormulas)
{
    using namespace ovkf_sepia_test;
    const int32_t width = 300;
    struct Params {
        int32_t hue, low, high;
    };
    // After the two default sets come a wrapping hue with limits outside 0 to 255, reversed limits
    // that make saturated pixels paler, and zero saturation, where the hue no longer matters.
    const Params params[] = {{23, 64, 255}, {20, 80, 90}, {300, -40, 400}, {213, 255, 0}, {-1, 0, 0}};
    for (int32_t bits : {24, 32, 48, 64}) {
        const bool wide = bits > 32;
        const int samples = bits == 24 || bits == 48 ? 3 : 4;
        Row source{tccb_test::MakePixels(bits + 1, OvkZRect(0, 0, width, 1), bits / 8)};
        if (wide)  // levels up to 4200 (4080 and more count as 255)
            for (size_t i = 0; i < source.bytes.size(); i += 2) {
                // Unreduced 16-bit samples would mostly lie above 4080 and collapse to 255. The
                // remainder keeps most of them in the range where levels differ, with a few above
                // it.
                const uint16_t v = uint16_t((source.bytes[i] | (source.bytes[i + 1] << 8)) % 4201);
                memcpy(&source.bytes[i], &v, 2);
            }
        for (const Params& p : params) {
            OvkFSepia sepia;
            OvkFSepia::Block block = {};
            block.hue = p.hue;
            block.saturationLow = p.low;
            block.saturationHigh = p.high;
            const OvkFImageDescription d = RowDescription(bits, width);
            ASSERT_EQ(sepia.Setup(&d, nullptr, Row::Pull, &block), kOvkOk);
            std::vector<uint8_t> row(source.bytes.size());
            ASSERT_EQ(sepia.ProcessRow(&source, row.data()), kOvkOk);
            for (int32_t x = 0; x < width; ++x) {
                uint32_t in[4], want[3];
                for (int k = 0; k < samples; ++k) {
                    const size_t i = size_t(x) * samples + k;
                    in[k] = wide ? source.bytes[2 * i] | (source.bytes[2 * i + 1] << 8) : source.bytes[i];
                }
                // The reference works on 8 bits, so wide samples lose their low four bits: 4079
                // becomes 254. From 4080 up the result is held at 255, because 4200 >> 4 would
                // already be 262.
                uint32_t in8[3];
                for (int k = 0; k < 3; ++k)
                    in8[k] = wide ? (in[k] < 4080 ? in[k] >> 4 : 255) : in[k];
                Sepia(p.hue, p.low, p.high, in8, want);
                for (int k = 0; k < samples; ++k) {
                    const size_t i = size_t(x) * samples + k;
                    const uint32_t got = wide ? row[2 * i] | (row[2 * i + 1] << 8) : row[i];
                    // The fourth sample must pass through unchanged, at full width in the 64-bit
                    // format. Wide colours come back in the middle of their 16-level step: 245
                    // becomes 3927. in[3] is read only when the format has four samples.
                    const uint32_t expect = k == 3 ? in[3] : wide ? want[k] * 16 + 7 : want[k];
                    ASSERT_EQ(got, expect) << bits << " hue " << p.hue << " x " << x << " k " << k;
                }
            }
        }
    }
}

TEST(OvkFSepia, Sepia2GivesANarrowSaturation)
{
    using namespace ovkf_sepia_test;
    OvkFSepia2 sepia2;
    const OvkFImageDescription d = RowDescription(24, 1);
    ASSERT_EQ(sepia2.Setup(&d, nullptr, Row::Pull, nullptr), kOvkOk);
    for (uint32_t i = 0; i < 4096; ++i) {
        // The odd multipliers take each channel through all 256 byte values, in differing
        // combinations.
        uint8_t c[3] = {uint8_t(i * 37 + 20), uint8_t(i * 11 + 40), uint8_t(i * 5 + 60)};
        sepia2.TonePixel(&c[0], &c[1], &c[2]);
        const int v = std::max(c[0], std::max(c[1], c[2])), lo = std::min(c[0], std::min(c[1], c[2]));
        // The spread is a whole number of levels, so at value 5 a saturation of 80 becomes a
        // spread of 2 and measures as 102. The limit also keeps the division away from zero.
        if (v > 20) {  // small values round the saturation away
            EXPECT_NEAR(255 * (v - lo) / v, 85, 9) << i;
        }
    }
}

TEST(OvkFSepia, PictureThroughTheRunner)
{
    tccb_test::SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 33, 65);
    ASSERT_EQ(tccb_test::WritePicture(b, 41, area), kOvkOk);
    // The same seed and area as the written picture, so the expected result starts from the same
    // pixels.
    std::vector<uint8_t> want = tccb_test::MakePixels(41, area, 4);
    for (size_t i = 0; i < want.size(); i += 4) {
        const uint32_t in[3] = {want[i], want[i + 1], want[i + 2]};
        uint32_t out[3];
        // The runner gets no parameter values, so the expected numbers are the defaults of
        // OvkFSepia.
        ovkf_sepia_test::Sepia(23, 64, 255, in, out);
        for (int k = 0; k < 3; ++k)
            want[i + k] = uint8_t(out[k]);
    }
    OvkFSepia sepia;
    ASSERT_EQ(
        OvkFAutoCorrect::Shared().RunFilter(b, &sepia, nullptr, nullptr, nullptr, nullptr, 0, nullptr, false, nullptr),
        kOvkOk);
    std::vector<uint8_t> got(want.size());
    ASSERT_EQ(b->ReadRect(area, area, got.data(), OvkZArraySize(33, 65)), kOvkOk);
    // The loop above replaced only the colour bytes, so this also checks that the fourth byte of
    // each pixel is kept.
    EXPECT_EQ(got, want);
}
