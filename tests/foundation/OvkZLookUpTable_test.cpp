/*
 * Checks the tables that turn a destination and a source byte into a blended byte, and the rows
 * and pixels blended with them. A set holds three colour tables and a fourth with a weight for
 * each alpha. SetKind or SetTables builds the colour tables, SetOpacity changes the weights, and
 * BlendRow, CompositeRow and BlendPixel then apply the set. Tables can share one buffer, which the
 * tests check by comparing pointers. The last tests read a set from a file block, whole, cut short
 * and altered, and create and delete sets through an owner pointer.
 */
#include "OvkZLookUpTable.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "OvkZFileFormat.h"
#include "TestSupport.h"

namespace {
namespace ovkz_look_up_table_test {

// The destination picks a row of 256 entries and the source the place in it: d = 200, s = 100
// reads byte 51300. The channel must be 0 to 2 and its table built, as neither is checked.
int Entry(OvkZLookUpTableSet& set, int channel, int d, int s)
{
    return set.GetChannel(channel)->GetData()[d * 256 + s];
}

// Channel 3 holds one 32-bit weight for each alpha in a table of bytes, so alpha 3 starts at byte
// 12. memcpy reads it whatever the alignment.
uint32_t Weight(OvkZLookUpTableSet& set, int alpha)
{
    uint32_t w;
    memcpy(&w, set.GetChannel(3)->GetData() + 4 * alpha, 4);
    return w;
}

// Alpha mode 1, placed from bit 12 up; the low byte is left free for the blend kind.
const uint32_t kAlphaNormal = 0x1000;

}  // namespace ovkz_look_up_table_test
}  // namespace

TEST(OvkZLookUpTable, OwnsBorrowsAndCompares)
{
    OvkZLookUpTable a, b, c;
    EXPECT_FALSE(a.Allocate(0));
    EXPECT_FALSE(a.IsSameAs(b));  // both empty
    ASSERT_TRUE(a.Allocate(16));
    memset(a.GetMutableData(), 7, 16);
    // b now points into the buffer of a and is good only while a keeps that buffer.
    b.BorrowFrom(a);
    EXPECT_EQ(b.GetData(), a.GetData());
    EXPECT_FALSE(b.OwnsData());
    EXPECT_TRUE(b.IsSameAs(a));
    ASSERT_TRUE(c.CopyFrom(a));
    EXPECT_NE(c.GetData(), a.GetData());
    EXPECT_TRUE(c.IsSameAs(a));
    c.GetMutableData()[15] = 8;
    EXPECT_FALSE(c.IsSameAs(a));
    const unsigned char* kept = c.GetData();
    EXPECT_TRUE(c.EnsureSize(16));
    EXPECT_EQ(c.GetData(), kept);
    EXPECT_TRUE(b.EnsureSize(16));  // a borrower gets storage of its own
    EXPECT_TRUE(b.OwnsData());
    EXPECT_NE(b.GetData(), a.GetData());
    c.FreeTable();
    EXPECT_FALSE(c.HasData());
    EXPECT_EQ(c.GetSize(), 0u);
}

// Blend kinds at points worked out by hand; opacity 255.
TEST(OvkZLookUpTableSet, EveryBlendKind)
{
    using namespace ovkz_look_up_table_test;
    struct Case {
        uint32_t kind;
        int d, s, expected;
    };
    // Quotients are cut, not rounded: multiply of 100 and 50 is 5000 / 255 = 19.6 and gives 19,
    // dodge of 50 and 155 is 50 x 255 / 100 = 127.5 and gives 127. A divisor of 0 needs a fixed
    // answer: dodge with s = 255 gives 255, but 0 for d = 0; burn with s = 0 gives 0, but 255 for
    // d = 255; divide by 0 gives 255. Kinds without a formula, such as 0, 18 and 255, give the
    // source.
    const Case kCases[] = {
        {kOvkBlendMultiply, 128, 255, 128},
        {kOvkBlendMultiply, 100, 50, 19},
        {kOvkBlendScreen, 100, 50, 131},
        {kOvkBlendScreen, 0, 77, 77},
        {kOvkBlendOverlay, 100, 50, 39},
        {kOvkBlendOverlay, 200, 50, 166},
        {kOvkBlendOverlay, 127, 255, 255},
        {kOvkBlendHardLight, 100, 50, 39},
        {kOvkBlendHardLight, 100, 200, 188},
        {kOvkBlendHardLight, 0, 200, 145},
        {kOvkBlendSoftLight, 255, 10, 255},
        {kOvkBlendSoftLight, 0, 200, 0},
        {kOvkBlendSoftLight, 128, 0, 64},
        {kOvkBlendSoftLight, 128, 255, 180},
        {kOvkBlendColorDodge, 0, 255, 0},
        {kOvkBlendColorDodge, 1, 255, 255},
        {kOvkBlendColorDodge, 50, 155, 127},
        {kOvkBlendColorDodge, 100, 155, 255},
        {kOvkBlendColorBurn, 255, 0, 255},
        {kOvkBlendColorBurn, 254, 0, 0},
        {kOvkBlendColorBurn, 200, 100, 114},
        {kOvkBlendColorBurn, 100, 100, 0},
        {kOvkBlendDarken, 100, 50, 50},
        {kOvkBlendLighten, 100, 50, 100},
        {kOvkBlendDifference, 50, 100, 50},
        {kOvkBlendDifference, 100, 50, 50},
        {kOvkBlendExclusion, 100, 50, 110},
        {kOvkBlendExclusion, 200, 50, 172},
        {kOvkBlendExclusion, 0, 255, 255},
        {kOvkBlendMultiply, 255, 255, 255},
        {kOvkBlendAdd, 100, 50, 150},
        {kOvkBlendAdd, 200, 100, 255},
        {kOvkBlendSubtract, 100, 50, 50},
        {kOvkBlendSubtract, 50, 100, 0},
        {kOvkBlendDivide, 100, 200, 127},
        {kOvkBlendDivide, 100, 0, 255},
        {kOvkBlendDivide, 200, 100, 255},
        {0, 9, 200, 200},
        {1, 9, 200, 200},
        {2, 9, 200, 200},
        {16, 9, 200, 200},
        {18, 9, 200, 200},
        {255, 9, 200, 200},
    };
    for (const Case& c : kCases) {
        OvkZLookUpTableSet set;
        ASSERT_TRUE(set.SetKind(0x2000 | c.kind));  // 0x1000 alone would build nothing
        EXPECT_EQ(Entry(set, 0, c.d, c.s), c.expected) << "kind " << c.kind << " d " << c.d << " s " << c.s;
        EXPECT_EQ(Entry(set, 2, c.d, c.s), c.expected);
    }
}

TEST(OvkZLookUpTableSet, SetKindSharesOneTableAndFillsDefaults)
{
    using namespace ovkz_look_up_table_test;
    OvkZLookUpTableSet set;
    // In this mode each entry is simply its source byte. Steps of 17 take in both row 0 and row
    // 255.
    ASSERT_TRUE(set.SetKind(kOvkLutCompositeB));
    for (int d = 0; d < 256; d += 17)
        for (int s = 0; s < 256; ++s)
            ASSERT_EQ(Entry(set, 1, d, s), s);
    EXPECT_EQ(set.GetChannel(1)->GetData(), set.GetChannel(0)->GetData());
    EXPECT_EQ(set.GetChannel(2)->GetData(), set.GetChannel(0)->GetData());
    EXPECT_EQ(set.GetChannel(4), nullptr);
    EXPECT_EQ(set.GetChannel(-1), nullptr);
    EXPECT_EQ(Weight(set, 255), kOvkAlphaWeightFull);
    EXPECT_EQ(Weight(set, 3), 3 * kOvkAlphaWeightUnit);
    // The first table defaults to 255, and opacity table 2 borrows that same buffer.
    EXPECT_EQ(set.GetFirstTable(0)->GetData()[100], 255);
    EXPECT_EQ(set.GetOpacityTable(2)->GetData(), set.GetFirstTable(0)->GetData());
    EXPECT_EQ(set.GetColorRangeParameter(), 0);

    // 0x1000 alone stores the mode and builds nothing.
    OvkZLookUpTableSet none;
    // The parameter keeps its nonzero start value here, while a SetKind that builds tables sets it
    // to 0. The per-pixel path depends on that difference.
    EXPECT_TRUE(none.SetKind(kOvkLutNoBlend));
    EXPECT_FALSE(none.GetChannel(0)->HasData());
    EXPECT_NE(none.GetColorRangeParameter(), 0);
}

TEST(OvkZLookUpTableSet, OpacityWeights)
{
    using namespace ovkz_look_up_table_test;
    OvkZLookUpTableSet set;
    // Kind 1 is a threshold: alphas above 100 all get the weight of opacity 200, and those up to
    // and including 100 get none.
    EXPECT_TRUE(set.SetOpacity(1, 100, 200));  // creates the alpha table
    for (int a = 0; a < 256; ++a)
        ASSERT_EQ(Weight(set, a), a > 100 ? 200 * kOvkAlphaWeightUnit : 0u) << a;
    // Kind 0 scales alpha by opacity, and 77 does not act as a threshold: alpha 2 gives 2 x 128 /
    // 255 = 1.004, cut to 1, and alpha 1 gives 0.5, cut to 0.
    EXPECT_TRUE(set.SetOpacity(0, 77, 128));
    EXPECT_EQ(Weight(set, 255), 128 * kOvkAlphaWeightUnit);
    EXPECT_EQ(Weight(set, 2), 1 * kOvkAlphaWeightUnit);
    EXPECT_EQ(Weight(set, 1), 0u);
    EXPECT_TRUE(set.SetOpacity(7, 0, 0));  // other kinds change nothing
    EXPECT_EQ(Weight(set, 255), 128 * kOvkAlphaWeightUnit);
    EXPECT_TRUE(set.SetOpacity(0, 0, 1000));  // taken as a byte: 1000 & 255 = 232
    EXPECT_EQ(Weight(set, 255), 232 * kOvkAlphaWeightUnit);
}

TEST(OvkZLookUpTableSet, OpacityTablesAndSharing)
{
    using namespace ovkz_look_up_table_test;
    unsigned char opacity[256], half[256], first[256];
    for (int i = 0; i < 256; ++i) {
        opacity[i] = static_cast<unsigned char>(i == 40 ? 0 : 128);
        half[i] = 128;
        first[i] = static_cast<unsigned char>(i);
    }
    OvkZLookUpTableSet set;
    // Opacity is looked up by destination and mixes the blend with the destination. For d = 200, s
    // = 100 multiply gives 20000 / 255 = 78, then (78 x 128 + 127 x 200) / 255 = 138. The product
    // is cut to 78 before the weighting, so the order of the divisions matters.
    ASSERT_TRUE(set.SetTables(kAlphaNormal | kOvkBlendMultiply, nullptr, nullptr, nullptr, opacity, opacity, opacity));
    // Opacity 0 at d: the row has no effect.
    for (int s = 0; s < 256; ++s)
        ASSERT_EQ(Entry(set, 0, 40, s), 40);
    // Elsewhere the blend is weighted by the opacity.
    EXPECT_EQ(Entry(set, 0, 200, 100), (200 * 100 / 255 * 128 + 127 * 200) / 255);
    // Three identical opacity tables: one buffer, one blend table.
    EXPECT_EQ(set.GetOpacityTable(1)->GetData(), set.GetOpacityTable(0)->GetData());
    EXPECT_EQ(set.GetOpacityTable(2)->GetData(), set.GetOpacityTable(0)->GetData());
    EXPECT_EQ(set.GetChannel(1)->GetData(), set.GetChannel(0)->GetData());
    EXPECT_EQ(set.GetChannel(2)->GetData(), set.GetChannel(0)->GetData());
    EXPECT_FALSE(set.GetFirstTable(0)->HasData());

    // Different opacity per channel: separate blend tables; an opacity table
    // equal to a first table borrows it; an all-255 table is no table.
    unsigned char opaque[256];
    memset(opaque, 255, sizeof opaque);
    // The opacity of channel 0 equals the first table of channel 1 and the other way round, so
    // borrowing has to work across channels.
    ASSERT_TRUE(set.SetTables(kAlphaNormal | kOvkBlendMultiply, first, half, opaque, half, first, opaque));
    EXPECT_EQ(set.GetOpacityTable(0)->GetData(), set.GetFirstTable(1)->GetData());
    EXPECT_EQ(set.GetOpacityTable(1)->GetData(), set.GetFirstTable(0)->GetData());
    EXPECT_FALSE(set.GetOpacityTable(2)->HasData());
    EXPECT_FALSE(set.GetFirstTable(2)->HasData());
    EXPECT_NE(set.GetChannel(1)->GetData(), set.GetChannel(0)->GetData());
    EXPECT_EQ(Entry(set, 2, 200, 100), 200 * 100 / 255);
    EXPECT_EQ(Entry(set, 1, 0, 100), 0);

    // Bit 11: only the mode is stored.
    EXPECT_FALSE(set.SetTables(0x0801, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(set.GetMode(), 0x0801u);
}

// SetKind refills the first tables; an opacity table 0 that borrowed one of
// them keeps its own bytes.
TEST(OvkZLookUpTableSet, SetKindAfterSharedTablesKeepsOpacityZero)
{
    using namespace ovkz_look_up_table_test;
    unsigned char a[256], b[256];
    for (int i = 0; i < 256; ++i) {
        // b starts 255, 255, 255, 254, so it is not taken for an all-255 table, and entry 3 later
        // tells its old bytes from refilled ones.
        a[i] = static_cast<unsigned char>(i / 2);
        b[i] = static_cast<unsigned char>(255 - i / 3);
    }
    OvkZLookUpTableSet set;
    ASSERT_TRUE(set.SetTables(kAlphaNormal | kOvkBlendScreen, a, b, a, b, a, b));
    ASSERT_EQ(set.GetOpacityTable(0)->GetData(), set.GetFirstTable(1)->GetData());
    // First table 1 is refilled with 255. If opacity table 0 still borrowed that buffer, it would
    // change along with it.
    ASSERT_TRUE(set.SetKind(kAlphaNormal | kOvkBlendDarken));
    ASSERT_TRUE(set.GetOpacityTable(0)->HasData());
    EXPECT_EQ(memcmp(set.GetOpacityTable(0)->GetData(), b, 256), 0);
    EXPECT_EQ(set.GetFirstTable(1)->GetData()[3], 255);
    // The new table is not weighted by the opacity still held: b is 222 at d = 100, which would
    // give (50 x 222 + 33 x 100) / 255 = 56.
    EXPECT_EQ(Entry(set, 2, 100, 50), 50);

    // Copies follow the sharing of the source.
    OvkZLookUpTableSet copy(set);
    EXPECT_EQ(copy.GetMode(), set.GetMode());
    EXPECT_EQ(copy.GetChannel(2)->GetData(), copy.GetChannel(0)->GetData());
    // Sharing inside a copy is rebuilt on buffers of its own, so a change to one set does not
    // reach the other.
    EXPECT_NE(copy.GetChannel(0)->GetData(), set.GetChannel(0)->GetData());
    EXPECT_TRUE(copy.GetChannel(0)->IsSameAs(*set.GetChannel(0)));
    // Channels 0 and 1 now differ in opacity, so the assignment must replace one shared table with
    // separate ones.
    ASSERT_TRUE(set.SetTables(kAlphaNormal | kOvkBlendScreen, nullptr, nullptr, nullptr, a, b, a));
    copy = set;
    EXPECT_NE(copy.GetChannel(1)->GetData(), copy.GetChannel(0)->GetData());
    EXPECT_TRUE(copy.GetChannel(1)->IsSameAs(*set.GetChannel(1)));
    EXPECT_TRUE(copy.GetChannel(2)->IsSameAs(*set.GetChannel(2)));
}

TEST(OvkZLookUpTableSet, BlendRowAlphaModes)
{
    struct Case {
        uint32_t alphaMode;
        int d, s, sa, expected;
    };
    // Kind 2 blends to the source itself, so these cases show the alpha step alone. Mode 1 mixes
    // source and destination. Mode 2 scales the source and drops the destination: 200 x 128 / 255
    // = 100. Mode 3 gives 255 - 200 = 55 at full alpha and 0 at none. Mode 4 gives the source at
    // full alpha and 255 at none.
    const Case kCases[] = {
        {1, 10, 200, 255, 200}, {1, 10, 200, 0, 10},    {1, 0, 255, 128, 128}, {2, 10, 200, 255, 200},
        {2, 10, 200, 0, 0},     {2, 10, 200, 128, 100}, {3, 10, 200, 255, 55}, {3, 10, 200, 0, 0},
        {4, 10, 200, 255, 200}, {4, 10, 200, 0, 255},
    };
    for (const Case& c : kCases) {
        OvkZLookUpTableSet set;
        ASSERT_TRUE(set.SetKind((c.alphaMode << 12) | 2));  // kind 2 is normal; 0x1000 alone builds nothing
        unsigned char src[8] = {static_cast<unsigned char>(c.s),
                                static_cast<unsigned char>(c.s),
                                static_cast<unsigned char>(c.s),
                                static_cast<unsigned char>(c.sa),
                                1,
                                2,
                                3,
                                0};
        unsigned char dst[8] = {static_cast<unsigned char>(c.d),
                                static_cast<unsigned char>(c.d),
                                static_cast<unsigned char>(c.d),
                                33,
                                4,
                                5,
                                6,
                                44};
        ASSERT_TRUE(set.BlendRow(src, dst, 1));
        EXPECT_EQ(dst[0], c.expected) << "mode " << c.alphaMode << " sa " << c.sa;
        EXPECT_EQ(dst[2], c.expected);
        EXPECT_EQ(dst[3], 33);  // destination alpha kept
        EXPECT_EQ(dst[4], 4);   // one pixel only
    }

    OvkZLookUpTableSet set;
    ASSERT_TRUE(set.SetKind(kOvkLutCompositeB));
    unsigned char px[4] = {};
    EXPECT_FALSE(set.BlendRow(nullptr, px, 1));
    EXPECT_FALSE(set.BlendRow(px, nullptr, 1));
    // SetKind accepts alpha modes 6 and 0, but BlendRow refuses them.
    ASSERT_TRUE(set.SetKind(0x6002));
    EXPECT_FALSE(set.BlendRow(px, px, 1));
    ASSERT_TRUE(set.SetKind(0x0002));
    EXPECT_FALSE(set.BlendRow(px, px, 1));
}

TEST(OvkZLookUpTableSet, DissolveDrawsFromTheGenerator)
{
    // The highest draw misses even at full weight, and weight 0 misses even at the lowest draw.
    EXPECT_FALSE(OvkZLookUpTableSet::DissolveHits(RAND_MAX, kOvkAlphaWeightFull));
    EXPECT_TRUE(OvkZLookUpTableSet::DissolveHits(RAND_MAX - RAND_MAX / 200, kOvkAlphaWeightFull));
    EXPECT_TRUE(OvkZLookUpTableSet::DissolveHits(0, kOvkAlphaWeightFull));
    EXPECT_FALSE(OvkZLookUpTableSet::DissolveHits(0, 0));

    OvkZLookUpTableSet set;
    ASSERT_TRUE(set.SetKind(0x5000 | kOvkBlendMultiply));
    ASSERT_TRUE(set.SetOpacity(0, 0, 128));
    const int n = 2000;
    std::vector<unsigned char> src(4 * n), dst(4 * n, 200), before;
    for (int i = 0; i < n; ++i) {
        src[4 * i] = src[4 * i + 1] = src[4 * i + 2] = 100;
        src[4 * i + 3] = 255;
    }
    before = dst;
    // The same seed replays the same numbers for the check below. This works only while BlendRow
    // draws once for each of these pixels, in row order.
    srand(4321);
    ASSERT_TRUE(set.BlendRow(src.data(), dst.data(), n));
    srand(4321);
    int changed = 0;
    for (int i = 0; i < n; ++i) {
        bool hit = OvkZLookUpTableSet::DissolveHits(rand(), 128 * kOvkAlphaWeightUnit);
        // A hit reads the table row of destination 0: multiply gives 0 there.
        int expected = hit ? 0 : 200;
        ASSERT_EQ(dst[4 * i], expected) << i;
        ASSERT_EQ(dst[4 * i + 3], 200);
        changed += hit;
    }
    // About 2000 x 128 / 255 = 1004 hits are expected; the bounds 666 and 1333 leave room for
    // different generators.
    EXPECT_GT(changed, n / 3);
    EXPECT_LT(changed, 2 * n / 3);

    // The pixel form writes the source colour itself, keeping the alpha.
    srand(1);
    uint32_t out = set.BlendPixel(0xFF112233u, 0x80445566u);
    srand(1);
    bool hit = OvkZLookUpTableSet::DissolveHits(rand(), 128 * kOvkAlphaWeightUnit);
    EXPECT_EQ(out, hit ? 0x80112233u : 0x80445566u);
}

TEST(OvkZLookUpTableSet, CompositeRowOpaqueAndTransparent)
{
    OvkZLookUpTableSet set;
    ASSERT_TRUE(set.SetKind(kOvkLutCompositeB));
    // Opaque over transparent, opaque over partly covered, and a transparent source, which must
    // leave the destination alone.
    unsigned char src[12] = {255, 1, 0, 255, 128, 7, 255, 255, 9, 9, 9, 0};
    unsigned char dst[12] = {10, 20, 30, 0, 40, 50, 60, 200, 70, 80, 90, 100};
    ASSERT_TRUE(set.CompositeRow(src, dst, 3));
    // Opaque colours other than 0 come out one lower than the source. N is 65025 here and 2^31 / N
    // is cut to 33025, so 255 x 65025 x 33025 / 2^31 falls just short of 255 and is cut to 254.
    const unsigned char expected[12] = {254, 0, 0, 255, 127, 6, 254, 255, 70, 80, 90, 100};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(dst[i], expected[i]) << i;
    EXPECT_FALSE(set.CompositeRow(nullptr, dst, 1));
    EXPECT_FALSE(set.CompositeRow(src, nullptr, 1));
}

// Source and destination alphas across the range: the colour is (d W + s A)
// / N through the rounded-down reciprocal (the exact quotient or one lower),
// the alpha N / 255 rounded up.
TEST(OvkZLookUpTableSet, CompositeRowMatchesTheQuotient)
{
    OvkZLookUpTableSet set;
    ASSERT_TRUE(set.SetKind(kOvkLutCompositeA));
    const int sValues[] = {0, 1, 77, 200, 255};
    const int dValues[] = {0, 3, 128, 254, 255};
    // 5 and 3 both divide 255, so the loops reach 0 and 255 for either alpha.
    for (int sa = 0; sa < 256; sa += 5)
        for (int da = 0; da < 256; da += 3)
            for (int sv : sValues)
                for (int dv : dValues) {
                    unsigned char s[4] = {static_cast<unsigned char>(sv), 0, 0, static_cast<unsigned char>(sa)};
                    unsigned char d[4] = {static_cast<unsigned char>(dv), 0, 0, static_cast<unsigned char>(da)};
                    ASSERT_TRUE(set.CompositeRow(s, d, 1));
                    // A weighs the source, W the destination, and N is their sum. For sa = 5, da =
                    // 3: A = 1275, W = 750, N = 2025, and the new alpha is 2025 / 255 = 7.9,
                    // rounded up to 8.
                    uint64_t A = 255 * sa, W = (255 - sa) * da, N = 255 * da - da * sa + A;
                    // N is 0 only if both alphas are 0. There is nothing to divide by, and the
                    // pixel stays.
                    if (N == 0) {
                        ASSERT_EQ(d[0], dv);
                        ASSERT_EQ(d[3], da);
                        continue;
                    }
                    ASSERT_EQ(d[3], (N + 254) / 255);
                    // A transparent source must keep the colour exactly; going through the
                    // reciprocal could lower it by one.
                    if (A == 0) {
                        ASSERT_EQ(d[0], dv);
                        continue;
                    }
                    uint64_t x = dv * W + sv * A;
                    uint64_t q = x / N;
                    // 2^31 does not fit in 31 bits, so N = 1 takes the largest value that does.
                    // Otherwise r is less than one too small, and as x is at most 255 N the result
                    // loses at most 1.
                    uint64_t r = N == 1 ? 0x7FFFFFFFu : (1ull << 31) / N;
                    uint64_t got = d[0];
                    ASSERT_EQ(got, ((x * r) >> 31) & 0xFF) << "sa " << sa << " da " << da << " s " << sv << " d " << dv;
                    ASSERT_TRUE(got == q || got + 1 == q) << "sa " << sa << " da " << da;
                }
}

TEST(OvkZLookUpTableSet, CompositeOfOtherModesBlends)
{
    using namespace ovkz_look_up_table_test;
    OvkZLookUpTableSet set;
    ASSERT_TRUE(set.SetKind(kAlphaNormal | kOvkBlendMultiply));
    unsigned char src[4] = {255, 128, 0, 255};
    unsigned char dst[4] = {128, 255, 99, 0};
    // Outside the composite modes the row goes through the blend table, and the destination alpha
    // stays 0 where a composite would make it 255.
    ASSERT_TRUE(set.CompositeRow(src, dst, 1));
    EXPECT_EQ(dst[0], 128);
    EXPECT_EQ(dst[1], 128);
    EXPECT_EQ(dst[2], 0);
    EXPECT_EQ(dst[3], 0);
}

// The per-pixel path: a colour of the range moves toward its colour with the
// saturation curve applied; colours outside the range stay.
TEST(OvkZLookUpTableSet, ColorRangePixelPath)
{
    OvkZLookUpTableSet set;
    // Stores the mode but leaves the parameter nonzero, without which the path below would change
    // nothing.
    EXPECT_FALSE(set.SetTables(0x0801, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(set.BlendPixel(0, 0xFFC86428u), 0xFFC86428u);  // no alpha table yet: unchanged
    ASSERT_TRUE(set.SetOpacity(1, 0, 255));                  // every weight full: a = 255
    int32_t* saturation = set.GetSaturationCurve();
    int32_t* value = set.GetValueCurve();
    for (int i = 0; i < 256; ++i) {
        // Saturation 0 takes out the colour and the value curve changes nothing, so 40, 100, 200
        // becomes three times 200, the largest of them.
        saturation[i] = 0;
        value[i] = i;
    }
    // Orange (blue 40, green 100, red 200): becomes the grey of its value.
    EXPECT_EQ(set.BlendPixel(0, 0x7FC86428u), 0x7FC8C8C8u);
    // Saturated blue lies outside the range.
    EXPECT_EQ(set.BlendPixel(0, 0xFF2832C8u), 0xFF2832C8u);

    // Half weight: each channel moves half the way, rounded up.
    ASSERT_TRUE(set.SetOpacity(1, 0, 128));
    uint32_t half = set.BlendPixel(0, 0xFFC86428u);
    // Blue has 160 to go: (20480 + 254) / 255 = 81, giving 121. Green has 100 to go: (12800 + 254)
    // / 255 = 51, giving 151. Red is already at 200.
    EXPECT_EQ(half & 0xFF, 40u + (128 * 160 + 254) / 255);
    EXPECT_EQ((half >> 8) & 0xFF, 100u + (128 * 100 + 254) / 255);
    EXPECT_EQ((half >> 16) & 0xFF, 200u);

    // After a SetKind the parameter is 0 and the path leaves pixels alone.
    ASSERT_TRUE(set.SetKind(0x0801));
    EXPECT_EQ(set.BlendPixel(0, 0x7FC86428u), 0x7FC86428u);
}

namespace {
namespace ovkz_look_up_table_test {

// The mode comes first, low byte first, then a first table and an opacity table for each channel:
// 4 + 3 x 512 = 1540 bytes. The opacity rises by one per channel so that the tables differ; 255
// wraps to 0 and 1.
std::vector<unsigned char> StoredSet(uint32_t mode, unsigned char opacity)
{
    std::vector<unsigned char> bytes = {static_cast<unsigned char>(mode), static_cast<unsigned char>(mode >> 8),
                                        static_cast<unsigned char>(mode >> 16), static_cast<unsigned char>(mode >> 24)};
    for (int c = 0; c < 3; ++c) {
        bytes.insert(bytes.end(), 256, 255);                                      // first table
        bytes.insert(bytes.end(), 256, static_cast<unsigned char>(opacity + c));  // opacity table
    }
    return bytes;
}

// Writes one block holding the bytes and reopens the container at it.
bool OpenBlock(OvkZFileFormat& file, const std::string& path, const std::vector<unsigned char>& bytes)
{
    // The writer must be closed before the file is opened again. An empty block is made without a
    // WriteData call.
    OvkZFileFormat writer;
    if (writer.CreateAlways(path.c_str()) != 0 || writer.BeginBlock(7, 0) != 0 ||
        (!bytes.empty() && writer.WriteData(bytes.data(), static_cast<int>(bytes.size())) != 0) ||
        writer.EndBlock() != 0 || writer.Close() != 0)
        return false;
    int kind = 0, value = 0, length = 0;
    return file.Open(path.c_str()) == 0 && file.NextBlock(&kind, &value, &length) == 0 &&
           length == static_cast<int>(bytes.size());
}

}  // namespace ovkz_look_up_table_test
}  // namespace

TEST(OvkZLookUpTableSet, ReadsItsStoredForm)
{
    using namespace ovkz_look_up_table_test;
    corvane_test::TempFolder folder;
    std::vector<unsigned char> bytes = StoredSet(0x1000 | kOvkBlendScreen, 100);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(OvkZLookUpTableSet::kStoredSize));
    OvkZFileFormat file;
    ASSERT_TRUE(OpenBlock(file, folder.File("set.bin"), bytes));
    OvkZLookUpTableSet set;
    ASSERT_EQ(set.ReadFrom(&file), 0);
    EXPECT_EQ(set.GetMode(), 0x1000u | kOvkBlendScreen);
    EXPECT_FALSE(set.GetFirstTable(0)->HasData());  // all 255: no table
    EXPECT_EQ(set.GetOpacityTable(2)->GetData()[9], 102);
    // Screen of d = 0, s = 200 at opacity 101: (200 x 101 + 154 x 0) / 255.
    EXPECT_EQ(Entry(set, 1, 0, 200), 200 * 101 / 255);
    EXPECT_NE(set.GetChannel(1)->GetData(), set.GetChannel(0)->GetData());
    ASSERT_EQ(file.Close(), 0);

    // Bit 11: -1.
    ASSERT_TRUE(OpenBlock(file, folder.File("pixel.bin"), StoredSet(0x0801, 255)));
    EXPECT_EQ(set.ReadFrom(&file), -1);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(set.ReadFrom(nullptr), kOvkErrBadArgument);
}

// Every truncation of the stored form (the block is the last in the file)
// is an error and leaves the set as it was; flipped bytes give some set,
// never a crash.
TEST(OvkZLookUpTableSet, ShortOrDamagedStoredForms)
{
    using namespace ovkz_look_up_table_test;
    corvane_test::TempFolder folder;
    std::vector<unsigned char> good = StoredSet(0x2000 | kOvkBlendMultiply, 50);
    OvkZLookUpTableSet reference;
    ASSERT_TRUE(reference.SetKind(0x1000 | kOvkBlendDarken));
    // The cuts fall inside the mode (0, 1, 3), right after it (4), after the first table (260),
    // inside the second opacity table, which covers bytes 772 to 1027 (1000), and one byte before
    // the end.
    for (size_t length : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(260), size_t(1000), good.size() - 1}) {
        std::vector<unsigned char> cut(good.begin(), good.begin() + length);
        OvkZFileFormat file;
        ASSERT_TRUE(OpenBlock(file, folder.File("cut.bin"), cut)) << length;
        OvkZLookUpTableSet set;
        // Gives the set contents to lose: a read that changed it before all data had arrived would
        // show in the mode or the table.
        ASSERT_TRUE(set.SetKind(0x1000 | kOvkBlendDarken));
        OvkZResult status = set.ReadFrom(&file);
        EXPECT_LT(status, 0) << length;
        EXPECT_NE(status, -1) << length;  // a read failure, not a refused mode
        EXPECT_EQ(set.GetMode(), reference.GetMode());
        EXPECT_TRUE(set.GetChannel(0)->IsSameAs(*reference.GetChannel(0)));
        ASSERT_EQ(file.Close(), 0);
    }
    for (const std::vector<uint8_t>& variant : corvane_test::MakeMutationCorpus(good, 0, 40)) {
        OvkZFileFormat file;
        ASSERT_TRUE(OpenBlock(file, folder.File("flip.bin"), variant));
        OvkZLookUpTableSet set;
        OvkZResult status = set.ReadFrom(&file);
        // A flip in the mode can set bit 11, which gives -1. Flips in the tables only change
        // entries, and each byte value is allowed there.
        EXPECT_TRUE(status == 0 || status == -1);
        if (status == 0) {
            // The results are ignored, since a flipped mode may be one that BlendRow refuses.
            unsigned char px[8] = {1, 2, 3, 255, 4, 5, 6, 128};
            (void)set.BlendRow(px, px + 4, 1);
            (void)set.CompositeRow(px, px + 4, 1);
        }
        ASSERT_EQ(file.Close(), 0);
    }
}

TEST(OvkZSelectLookUpKind, OwnerPointerKinds)
{
    // 4097 deletes the set and 4096 leaves the pointer as it is; both answer 1 even without a set.
    OvkZLookUpTableSet* set = nullptr;
    EXPECT_EQ(OvkZSelectLookUpKind(&set, 4097), 1);  // nothing to delete
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(OvkZSelectLookUpKind(&set, 4096), 1);
    EXPECT_EQ(set, nullptr);
    // 4098 puts a new set into the empty pointer, and 4097 must later delete it.
    OvkZSelectLookUpKind(&set, 4098);
    ASSERT_NE(set, nullptr);
    OvkZLookUpTableSet* const made = set;
    OvkZSelectLookUpKind(&set, 4096);
    EXPECT_EQ(set, made);
    // Deletes the set and clears the owner pointer, so made now dangles and must not be read.
    EXPECT_EQ(OvkZSelectLookUpKind(&set, 4097), 1);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(OvkZSelectLookUpKind(nullptr, 4098), 0);
}
