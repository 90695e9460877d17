#include "OvkXTccbDisp.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "OvkZLookUpTable.h"

namespace {
namespace ovkx_tccb_disp_blend_test {

const int kTile = 32;
const uint32_t kFull = 8388735u;

uint8_t Table(int c, int d, int v)
{
    return static_cast<uint8_t>((d * 7 + v * 13 + c * 50) & 255);
}

// A set of the kind whose channel tables hold Table() and whose weights
// are all w.
void FillSet(OvkZLookUpTableSet* set, uint32_t kind, uint32_t w)
{
    ASSERT_TRUE(set->SetKind(kind));
    for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(set->GetChannel(c)->Allocate(65536));
        uint8_t* t = set->GetChannel(c)->GetMutableData();
        for (int d = 0; d < 256; ++d)
            for (int v = 0; v < 256; ++v)
                t[d * 256 + v] = Table(c, d, v);
    }
    ASSERT_TRUE(set->GetChannel(3)->Allocate(1024));
    uint32_t* weights = reinterpret_cast<uint32_t*>(set->GetChannel(3)->GetMutableData());
    for (int a = 0; a < 256; ++a)
        weights[a] = w;
}

// One pixel of source over one destination through the current blend entry.
std::vector<uint8_t> BlendOne(OvkXTccbDisp& display, const uint8_t src[4], const uint8_t dst[4])
{
    std::vector<uint8_t> tile(kTile * kTile * 4);
    for (size_t i = 0; i < tile.size(); i += 4)
        memcpy(&tile[i], src, 4);
    std::vector<uint8_t> out(dst, dst + 4);
    display.GetConverters().currentBlend(0, 0, 1, 1, kTile, kTile, tile.data(), kTile, kTile, out.data(), 4);
    return out;
}

class OvkXTccbDispBlendModes : public ::testing::Test {
protected:
    void SetUp() override { display.SelectConverters(32); }
    OvkXTccbDisp display;
    OvkZLookUpTableSet set;
    const uint8_t src[4] = {200, 17, 90, 128};
    const uint8_t dst[4] = {30, 240, 5, 66};
};

}  // namespace ovkx_tccb_disp_blend_test
using ovkx_tccb_disp_blend_test::OvkXTccbDispBlendModes;
}  // namespace

TEST_F(OvkXTccbDispBlendModes, ModeOneWeighsTheTableAgainstTheDestination)
{
    using namespace ovkx_tccb_disp_blend_test;
    FillSet(&set, 0x1000, 0);
    EXPECT_TRUE(display.SelectBlendMode(&set));
    std::vector<uint8_t> out = BlendOne(display, src, dst);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[k], dst[k]);  // weight 0 leaves the destination
    EXPECT_EQ(out[3], dst[3]);

    FillSet(&set, 0x1000, kFull);
    display.SelectBlendMode(&set);
    out = BlendOne(display, src, dst);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[k], Table(k, dst[k], src[k]));  // full weight: T[d][s]
    EXPECT_EQ(out[3], dst[3]);
}

TEST_F(OvkXTccbDispBlendModes, ModesTwoToFour)
{
    using namespace ovkx_tccb_disp_blend_test;
    const uint32_t w = 100 * 32897u;
    for (uint32_t mode = 2; mode <= 4; ++mode) {
        FillSet(&set, mode << 12, w);
        EXPECT_TRUE(display.SelectBlendMode(&set));
        const std::vector<uint8_t> out = BlendOne(display, src, dst);
        for (int k = 0; k < 3; ++k) {
            const uint32_t s = src[k];
            const uint32_t v = mode == 2   ? (s * w) >> 23
                               : mode == 3 ? ((255 - s) * w) >> 23
                                           : s + (((255 - s) * (kFull - w)) >> 23);
            EXPECT_EQ(out[k], Table(k, dst[k], v)) << mode;
        }
    }
    // Mode 4: weight 0 reads T[d][255], full weight T[d][s].
    FillSet(&set, 0x4000, 0);
    display.SelectBlendMode(&set);
    EXPECT_EQ(BlendOne(display, src, dst)[0], Table(0, dst[0], 255));
    FillSet(&set, 0x4000, kFull);
    display.SelectBlendMode(&set);
    EXPECT_EQ(BlendOne(display, src, dst)[0], Table(0, dst[0], src[0]));
    // Weights beyond full weight stay inside the table's row.
    FillSet(&set, 0x2000, 0xFFFFFFFFu);
    display.SelectBlendMode(&set);
    EXPECT_EQ(BlendOne(display, src, dst).size(), 4u);
}

TEST_F(OvkXTccbDispBlendModes, DissolveDrawsOnlyBetweenTheEnds)
{
    using namespace ovkx_tccb_disp_blend_test;
    FillSet(&set, 0x5000, kFull);
    display.SelectBlendMode(&set);
    srand(77);
    const int next = rand();
    srand(77);
    std::vector<uint8_t> out = BlendOne(display, src, dst);
    EXPECT_EQ(rand(), next);  // v = 255: no draw
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[k], Table(k, 0, src[k]));

    FillSet(&set, 0x5000, 0);
    display.SelectBlendMode(&set);
    srand(77);
    out = BlendOne(display, src, dst);
    EXPECT_EQ(rand(), next);  // v = 0: left alone, no draw
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), out);

    FillSet(&set, 0x5000, 128 * 32897u);
    display.SelectBlendMode(&set);
    srand(77);
    out = BlendOne(display, src, dst);
    EXPECT_NE(rand(), next);  // one draw for the pixel
}

TEST_F(OvkXTccbDispBlendModes, SelectionByKind)
{
    using namespace ovkx_tccb_disp_blend_test;
    FillSet(&set, 0x3000, kFull);
    EXPECT_TRUE(display.SelectBlendMode(&set));
    const OvkXDispClipProc three = display.GetConverters().currentBlend;
    EXPECT_EQ(three, display.GetConverters().blendModes[2]);

    FillSet(&set, 0x6000, kFull);  // group 0, mode 6: nothing changes
    EXPECT_FALSE(display.SelectBlendMode(&set));
    EXPECT_EQ(display.GetConverters().currentBlend, three);

    FillSet(&set, 0x0300, kFull);  // another group: true, unchanged
    EXPECT_TRUE(display.SelectBlendMode(&set));
    EXPECT_EQ(display.GetConverters().currentBlend, three);

    FillSet(&set, 0x1800, kFull);  // group 8 with a mode: false
    EXPECT_FALSE(display.SelectBlendMode(&set));
    EXPECT_EQ(display.GetConverters().currentBlend, three);

    // Group 8, mode 0: the general operation of a copy of the table.
    OvkZLookUpTableSet general;
    ASSERT_TRUE(general.SetKind(kOvkLutPerPixel | kOvkBlendMultiply));
    EXPECT_TRUE(display.SelectBlendMode(&general));
    EXPECT_EQ(display.GetConverters().currentBlend, &OvkXTccbDisp::BlendByTable);
    const std::vector<uint8_t> out = BlendOne(display, src, dst);
    uint32_t s, d;
    memcpy(&s, src, 4);
    memcpy(&d, dst, 4);
    const uint32_t e = general.BlendPixel(s, d);
    EXPECT_EQ(memcmp(out.data(), &e, 4), 0);

    // A set without tables blends as a normal layer instead of reading
    // tables that are not there.
    OvkZLookUpTableSet bare;
    ASSERT_TRUE(bare.SetKind(kOvkLutNoBlend));
    EXPECT_TRUE(display.SelectBlendMode(&bare));
    const std::vector<uint8_t> plain = BlendOne(display, src, dst);
    const uint32_t w = src[3] * 32897u;
    EXPECT_EQ(plain[0], (src[0] * w + dst[0] * (kFull - w)) >> 23);
}

// Mode 4 samples by exact division in the K6, MMX and basic sets and by
// 16.16 steps in the others; the two differ when the tile shrinks to 10.
TEST(OvkXTccbDispBlendSets, ModeFourSamplingBySet)
{
    const OvkXDispConverters stepped = OvkXTccbDisp::MakeConverters(32, true, kOvkXDispSse);
    const OvkXDispConverters divided = OvkXTccbDisp::MakeConverters(32, true, kOvkXDispBasic);
    EXPECT_EQ(stepped.blendModes[3], &OvkXTccbDisp::BlendMode4);
    EXPECT_NE(divided.blendModes[3], &OvkXTccbDisp::BlendMode4);
    EXPECT_EQ(stepped.blendModes[0], divided.blendModes[0]);
    EXPECT_EQ(OvkXTccbDisp::MakeConverters(32, true, kOvkXDispK6).blendModes[3], divided.blendModes[3]);
    EXPECT_EQ(OvkXTccbDisp::MakeConverters(32, true, kOvkXDisp3DNow).blendModes[3], stepped.blendModes[3]);
}
