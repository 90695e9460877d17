/*
 * Checks the conversion of pixel rows between 8-bit and 16-bit channels, where a value is scaled
 * from the source's white level to the destination's, cut off below and limited at the top. The
 * results are compared with plain formulas written out here, over whole value ranges where that is
 * practical. The later tests cover the row steps of a colour transform: the highlight knee, the
 * matrix and the output tables. Those work in place, so the expected values come from separate
 * copies or from the record's tables.
 */
#include "OvkEPixelRowConvert.h"

#include "OvkZColorTransform.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

namespace {
namespace ovke_pixel_row_convert_test {

using R = OvkEPixelRowConvert;

// White levels, not storage sizes: the 12-bit range ends at 4087 and not at 4095, though its
// values are stored in 16 bits.
const OvkELevels k8 = OvkELevels::All(255);
const OvkELevels k12 = OvkELevels::All(4087);
const OvkELevels k16 = OvkELevels::All(65535);

// The plain rule written out from the formulas: min(D, D x v / L), a level
// of 0 giving 0 for 0 and D otherwise.
uint32_t Reference(uint32_t v, uint32_t d, uint32_t l)
{
    if (l == 0)
        return v == 0 ? 0 : d;
    // Division cuts off: 2048 from level 4087 to 255 is 522240 / 4087, which gives 127. A value
    // above its level would pass d, so the next line limits it.
    const uint64_t q = static_cast<uint64_t>(d) * v / l;
    return q < d ? static_cast<uint32_t>(q) : d;
}

TEST(OvkEPixelRowConvert, TablesHoldTheirFormulas)
{
    const uint8_t* down = R::GetDownTable();
    // The table must have 4088 entries, since 4087 itself is a valid index.
    for (int i = 0; i <= 4087; ++i)
        ASSERT_EQ(down[i], i * 255 / 4087) << i;
    const uint16_t* up = R::GetUpTable();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(up[i], i * 4087 / 255) << i;
}

TEST(OvkEPixelRowConvert, TwelveBitToEightBitOverEveryValue)
{
    std::vector<uint16_t> src;
    // One channel falls while the others rise, so a mix-up with the middle channel would show.
    // Pixel v holds v in its first channel, which the two checks at the end rely on.
    for (uint32_t v = 0; v <= 4087; ++v)
        src.insert(src.end(), {static_cast<uint16_t>(v), static_cast<uint16_t>(4087 - v), static_cast<uint16_t>(v)});
    const int32_t n = static_cast<int32_t>(src.size() / 3);
    std::vector<uint8_t> dst(static_cast<size_t>(n) * 4);
    R::Convert48To32(src.data(), dst.data(), n, k12, k8);
    for (int32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(dst[i * 4 + c], src[i * 3 + c] * 255u / 4087u) << i;
        // The source has no fourth channel, so it is filled with full 255.
        ASSERT_EQ(dst[i * 4 + 3], 255);
    }
    EXPECT_EQ(dst[4087 * 4], 255);
    EXPECT_EQ(dst[2048 * 4], 127);
}

TEST(OvkEPixelRowConvert, ValuesPastTheTwelveBitRangeReadTheTablesLastEntry)
{
    // These values lie beyond the 4088 table entries, so they have to be limited before the
    // lookup; otherwise 65535 would read far outside the table.
    const uint16_t src[] = {4088, 5000, 65535};
    uint8_t dst[4] = {};
    R::Convert48To32(src, dst, 1, k12, k8);
    EXPECT_EQ(dst[0], 255);
    EXPECT_EQ(dst[1], 255);
    EXPECT_EQ(dst[2], 255);
}

TEST(OvkEPixelRowConvert, EightBitToTwelveBitOverEveryValue)
{
    std::vector<uint8_t> src;
    // The fourth byte, 7, has no place in a 48-bit pixel and must not leak into the next one.
    for (uint32_t v = 0; v < 256; ++v)
        src.insert(src.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v), 7});
    std::vector<uint16_t> dst(256 * 3);
    R::Convert32To48(src.data(), dst.data(), 256, k8, k12);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(dst[i * 3 + c], src[i * 4 + c] * 4087u / 255u) << i;
    EXPECT_EQ(dst[255 * 3], 4087);
    // 128 x 4087 / 255 is 2051.5, cut off to 2051.
    EXPECT_EQ(dst[128 * 3], 2051);
}

// Every member over the full range of its source against the reference,
// with unequal levels (the general path) per channel.
TEST(OvkEPixelRowConvert, GeneralPathsFollowThePlainRule)
{
    // Different levels per channel expose a member that uses the wrong one. Channel 2 goes from
    // 1000 to 300 here: 500 becomes 150, and anything above 1000 stays at 300.
    const OvkELevels from16(65535, 4000, 1000, 30000), to16(4087, 65535, 300, 1);
    const OvkELevels from8(255, 200, 100, 255), to8(250, 255, 17, 100);
    std::vector<uint16_t> wide;
    // A step of 7 keeps the run short and still gives 9363 pixels from 0 up to the top of the
    // range.
    for (uint32_t v = 0; v <= 65535; v += 7)
        wide.insert(wide.end(), {static_cast<uint16_t>(v), static_cast<uint16_t>(v / 3),
                                 static_cast<uint16_t>(65535 - v), static_cast<uint16_t>(v / 5)});
    const int32_t n = static_cast<int32_t>(wide.size() / 4);
    std::vector<uint16_t> out16(static_cast<size_t>(n) * 4);
    std::vector<uint8_t> out8(static_cast<size_t>(n) * 4);

    R::Convert64To64(wide.data(), out16.data(), n, from16, to16);
    for (int32_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(out16[i * 4 + c], Reference(wide[i * 4 + c], to16.c[c], from16.c[c])) << i << " " << c;
    R::Convert64To48(wide.data(), out16.data(), n, from16, to16);
    for (int32_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(out16[i * 3 + c], Reference(wide[i * 4 + c], to16.c[c], from16.c[c]));
    R::Convert64To32(wide.data(), out8.data(), n, from16, to8);
    for (int32_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(out8[i * 4 + c], Reference(wide[i * 4 + c], to8.c[c], from16.c[c]));
    // The same buffer is now read three values to a pixel; n pixels need 3n of its 4n values, so
    // the read stays inside.
    R::Convert48To64(wide.data(), out16.data(), n, from16, to16);
    for (int32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(out16[i * 4 + c], Reference(wide[i * 3 + c], to16.c[c], from16.c[c]));
        // With no fourth channel in the source, the destination's own level is stored as full.
        ASSERT_EQ(out16[i * 4 + 3], to16.c[3]);
    }

    std::vector<uint8_t> bytes;
    for (uint32_t v = 0; v < 256; ++v)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2),
                                   static_cast<uint8_t>(v)});
    R::Convert32To64(bytes.data(), out16.data(), 256, from8, to16);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(out16[i * 4 + c], Reference(bytes[i * 4 + c], to16.c[c], from8.c[c]));
    R::Convert32To48Reversed(bytes.data(), out16.data(), 256, from8, to16);
    // Only the position is reversed. The levels still go by the source channel, so channel 0 is
    // scaled with level 0 and then stored third.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(out16[i * 3 + 2 - c], Reference(bytes[i * 4 + c], to16.c[c], from8.c[c]));
    // The reciprocal path of 32 to 48: D x v x (2^31 / L) >> 31, then the clamp.
    R::Convert32To48(bytes.data(), out16.data(), 256, from8, to16);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            // The shortened reciprocal can end one below the plain rule, so Reference cannot be
            // used here. In channel 2, 100 of level 100 to level 300 should give 300, but 2^31 /
            // 100 is cut to 21474836 and the result is 299. A level of 1 would give 2^31 itself,
            // one more than fits in 31 bits, hence the special value.
            const uint64_t r = from8.c[c] == 1 ? 0x7FFFFFFF : 0x80000000ull / from8.c[c];
            const uint32_t q = static_cast<uint32_t>(uint64_t(bytes[i * 4 + c]) * to16.c[c] * r >> 31);
            ASSERT_EQ(out16[i * 3 + c], q < to16.c[c] ? q : to16.c[c]);
        }
}

TEST(OvkEPixelRowConvert, SixteenBitToEightBitAndEqualLevelsOnlyClamp)
{
    // 32768 is just over half of 65535 and comes to 127.5, which is cut off to 127.
    const uint16_t src[] = {65535, 32768, 0, 65535};
    uint8_t dst[4];
    R::Convert64To32(src, dst, 1, k16, k8);
    EXPECT_EQ(dst[0], 255);
    EXPECT_EQ(dst[1], 127);
    EXPECT_EQ(dst[2], 0);
    // Equal levels leave 1 and 4087 as they are; 5000 and 9000 come down to 4087.
    const uint16_t over[] = {5000, 4087, 1, 9000};
    uint16_t out[4];
    R::Convert64To64(over, out, 1, k12, k12);
    EXPECT_EQ(out[0], 4087);
    EXPECT_EQ(out[1], 4087);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 4087);
}

// A processing server without a source answers zero levels: no member may
// divide by them, in the plain or the reciprocal path.
TEST(OvkEPixelRowConvert, ZeroSourceLevelsGiveZeroOrTheDestinationLevel)
{
    const OvkELevels zero;
    const uint16_t wide[] = {0, 5, 65535, 9};
    const uint8_t bytes[] = {0, 5, 255, 9};
    uint8_t o8[4];
    uint16_t o16[4];
    // The first three values are read as one pixel. Zero stays zero, while 5 and 65535 both jump
    // to the full 200.
    R::Convert48To32(wide, o8, 1, zero, OvkELevels(200, 200, 200, 255));
    EXPECT_EQ(o8[0], 0);
    EXPECT_EQ(o8[1], 200);
    EXPECT_EQ(o8[2], 200);
    R::Convert32To48(bytes, o16, 1, zero, OvkELevels(4000, 4000, 4000, 0));
    EXPECT_EQ(o16[0], 0);
    EXPECT_EQ(o16[1], 4000);
    R::Convert64To64(wide, o16, 1, zero, k12);
    EXPECT_EQ(o16[0], 0);
    EXPECT_EQ(o16[3], 4087);
    R::Convert32To48Reversed(bytes, o16, 1, zero, k12);
    // The order is reversed, so the zero of channel 0 is found in the third place.
    EXPECT_EQ(o16[2], 0);
    EXPECT_EQ(o16[1], 4087);
}

TEST(OvkEPixelRowConvert, ConvertRefusesPairsNoMemberServes)
{
    // Eight bytes hold one pixel of the widest format used here, so the accepted call stays within
    // both buffers.
    uint8_t a[8] = {}, b[8] = {};
    EXPECT_EQ(R::Convert(a, 32, b, 32, 1, k8, k8), -1);
    EXPECT_EQ(R::Convert(a, 48, b, 48, 1, k8, k8), -1);
    EXPECT_EQ(R::Convert(a, 24, b, 48, 1, k8, k8), -1);
    EXPECT_EQ(R::Convert(a, 64, b, 32, 1, k16, k8), kOvkOk);
}

// The knee rule written out from its formulas, for comparison.
void KneeReference(int32_t v[3], int32_t h)
{
    // A value above h keeps half of its excess in k, while s adds the values limited to h. The
    // largest channel then becomes h and the other two share the rest of s, so the sum is kept
    // apart from cut-off fractions. For 1000, 2000, 5000 with h 4087: k[2] is 4543, s is 7087, s2
    // is -1087 and e is 6086, which gives 1074, 1925, 4087, with a sum of 7086.
    int64_t k[3], s = 0;
    int marked = 0;
    for (int c = 0; c < 3; ++c) {
        k[c] = v[c] > h ? h + (v[c] - h) / 2 : v[c];
        marked += v[c] > h;
        s += v[c] < h ? v[c] : h;
    }
    if (marked == 3) {
        k[0] = k[1] = k[2] = h;
    } else if (marked > 0) {
        const int64_t s2 = s - 2 * h, k0 = k[0], k1 = k[1], k2 = k[2];
        if (k2 >= k1 && k2 >= k0) {
            const int64_t e = 2 * k2 - k1 - k0;
            // Here e can be zero: with h, h and h + 1 the halved excess is lost, the three are
            // equal and they stay at h. In the other two branches one channel is strictly the
            // largest, so e is positive.
            if (e != 0)
                k[0] = (s2 * (k2 - k0) + h * (k2 - k1)) / e, k[1] = (s2 * (k2 - k1) + h * (k2 - k0)) / e, k[2] = h;
        } else if (k1 < k0) {
            const int64_t e = 2 * k0 - k2 - k1;
            k[1] = (h * (k0 - k2) + s2 * (k0 - k1)) / e, k[2] = (s2 * (k0 - k2) + h * (k0 - k1)) / e, k[0] = h;
        } else {
            const int64_t e = 2 * k1 - k2 - k0;
            k[0] = (h * (k1 - k2) + s2 * (k1 - k0)) / e, k[2] = (s2 * (k1 - k2) + h * (k1 - k0)) / e, k[1] = h;
        }
    }
    for (int c = 0; c < 3; ++c)
        v[c] = static_cast<int32_t>(k[c] < 0 ? 0 : k[c] > h ? h : k[c]);
}

TEST(OvkEPixelRowConvert, HighlightKneeWithNoneOneAndThreeChannelsAboveWhite)
{
    const int32_t h = 4087;
    struct Case {
        int32_t in[3];
        int32_t out[3];  // -1: compare with the reference only
    };
    const Case kCases[] = {
        {{100, 2000, 4000}, {100, 2000, 4000}},  // none above: unchanged
        {{5000, 5000, 6000}, {h, h, h}},         // all three above: white
        {{1000, 2000, 5000}, {-1, -1, h}},       // one above, the third
        {{5000, 2000, 1000}, {h, -1, -1}},       // one above, the first
        {{1000, 4500, 2000}, {-1, h, -1}},       // one above, the second
        {{4200, 4600, 100}, {-1, -1, -1}},       // two above
    };
    for (const Case& c : kCases) {
        // The knee changes its argument in place, so the tested function and the reference start
        // from separate copies.
        int32_t v[3] = {c.in[0], c.in[1], c.in[2]};
        int32_t ref[3] = {c.in[0], c.in[1], c.in[2]};
        OvkEHighlightKnee(v, h);
        KneeReference(ref, h);
        for (int k = 0; k < 3; ++k) {
            // For 4200, 4600, 100 both should give 3907, 4087, 279: the second channel is the
            // largest and becomes white, and the third rises from 100.
            EXPECT_EQ(v[k], ref[k]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
            if (c.out[k] >= 0) {
                EXPECT_EQ(v[k], c.out[k]);
            }
            EXPECT_GE(v[k], 0);
            EXPECT_LE(v[k], h);
        }
    }
    // One channel above white: the other two are recomputed, not kept.
    int32_t v[3] = {1000, 2000, 5000};
    OvkEHighlightKnee(v, h);
    // The first channel goes from 1000 to 1074.
    EXPECT_NE(v[0], 1000);
}

TEST(OvkEPixelRowConvert, ForwardMatrixStoresZeroForNegativeSums)
{
    OvkZColorTransform record;
    // The record is reset first, then given its range and its matrix, before a row is put through
    // it.
    record.Reset();
    record.SetMaxValue(4087.0);
    // Output channel 0 takes -c1: a negative sum for any grey.
    const OvkZMatrix3 m = OvkZMatrix3::FromRows(OvkZVector3(1, 0, 0), OvkZVector3(-1, 1, 0), OvkZVector3(0, 0, 1));
    record.SetMatrix(&m, nullptr, nullptr, nullptr);
    // Two pixels of three values. In the first, channel 1 is larger than channel 0, so the
    // difference is negative; in the second they are equal and the difference is zero.
    uint16_t row[] = {1000, 3000, 2000, 4000, 4000, 4000};
    ASSERT_EQ(OvkEApplyTransformRow(&record, row, 2, 3, true, false), kOvkOk);
    // The values pass through the linear table before the matrix. Outputs 1 and 2 each take a
    // single channel with weight 1, so they must equal the table entries exactly.
    const uint16_t* lin = record.GetLinearTable();
    // Output 0 = c0 - c1 (row 0 of the fixed matrix), negative -> 0.
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], lin[3000]);
    EXPECT_EQ(row[2], lin[2000]);
    EXPECT_EQ(row[3], 0);
    EXPECT_EQ(OvkEApplyTransformRow(nullptr, row, 1, 3, true, false), -1);
    // Five values a pixel are refused; this file uses 3 here and 4 in the next test.
    EXPECT_EQ(OvkEApplyTransformRow(&record, row, 1, 5, true, false), -1);
}

TEST(OvkEPixelRowConvert, ToneOutputMapsThroughTheOutputTablesAndCutsAtWhite)
{
    OvkZColorTransform record;
    record.Reset();
    record.SetMaxValue(4087.0);
    // One pixel of four values: an ordinary one, the last valid index, one beyond the range, and a
    // fourth that is not a colour. The 9000 has to be limited to 4087 before it can index its
    // table.
    uint16_t row[] = {100, 4087, 9000, 77};
    ASSERT_EQ(OvkEApplyToneOutputRow(&record, row, 1, 4, false, false), kOvkOk);
    // Each colour has its own output table, so the table number must follow the channel.
    EXPECT_EQ(row[0], record.GetOutputTable(0)[100]);
    EXPECT_EQ(row[1], record.GetOutputTable(1)[4087]);
    EXPECT_EQ(row[2], record.GetOutputTable(2)[4087]);
    EXPECT_EQ(row[3], 77);  // the fourth value is left alone
}

}  // namespace ovke_pixel_row_convert_test
}  // namespace
