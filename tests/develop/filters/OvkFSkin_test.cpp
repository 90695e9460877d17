// Skin smoothing: the disc and its count, the curves, the likeness tables'
// tuned rows, pixels without skin-like neighbours, edges above smooth 50,
// the layer output and pictures down to one pixel in both formats.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "NeighbourhoodTestSupport.h"
#include "OvkFNxN.h"
#include "OvkZPGCurve.h"

using nxn_test::Row;

namespace {
namespace ovkf_skin_test {

OvkFSkinBlock Defaults()
{
    OvkFSkinBlock b;
    std::unique_ptr<OvkFSkin> f(new OvkFSkin);
    EXPECT_EQ(f->GetDefaultParameter(&b), kOvkOk);
    return b;
}

// A skin tone in 16-bit levels (blue, green, red) and a pure green.
const Row kSkin = {1500, 2200, 3300};
const Row kGreen = {200, 3500, 200};

}  // namespace ovkf_skin_test
}  // namespace

TEST(OvkFSkin, DiscOfALargePicture)
{
    std::unique_ptr<OvkFSkin> f(new OvkFSkin);
    ASSERT_EQ(f->GetParamInfo(nullptr), kOvkOk);
    OvkFImageDescription d = stage_test::Describe(48, 40, 4);
    d.imageWidth = 3000;
    d.imageHeight = 2000;
    ASSERT_EQ(f->Setup(&d, nullptr, stage_test::Words::Pull, nullptr), kOvkOk);
    EXPECT_EQ(f->GetKernelSize(), 21);
    EXPECT_EQ(f->GetWeightCount(), 210);
    OvkZRect m;
    ASSERT_EQ(f->GetMargins(&m, &d, nullptr), kOvkOk);
    EXPECT_EQ(m, OvkZRect(-10, -10, 11, 11));
    // The centre row 10 is thinned away; row 11 is whole.
    EXPECT_EQ(f->GetBlock().kernel[10 * OvkFNxNBlock::kMaxSize + 10], 0);
    EXPECT_EQ(f->GetBlock().kernel[11 * OvkFNxNBlock::kMaxSize + 0], 1);
}

TEST(OvkFSkin, CurvesAndBlendTable)
{
    int32_t t[256];
    OvkFSkin::BuildCurve(t, 225, 150, 0);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[112], int32_t(225 * std::pow(112 / 225.0, 4.0)));
    EXPECT_EQ(t[225], 225);
    EXPECT_EQ(t[226], 255 - int32_t(30 * std::pow(29 / 30.0, 4.0)));
    EXPECT_EQ(t[254], 255);
    EXPECT_EQ(t[255], 255);
    // A steep negative exponent stays inside 0 .. 255.
    OvkFSkin::BuildCurve(t, 5, -300, 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(t[i], 0);
        EXPECT_LE(t[i], 255);
    }
    std::unique_ptr<OvkFSkin> f(new OvkFSkin);
    ASSERT_EQ(f->GetParamInfo(nullptr), kOvkOk);
    const OvkFImageDescription d = stage_test::Describe(48, 4, 4);
    ASSERT_EQ(f->Setup(&d, nullptr, stage_test::Words::Pull, nullptr), kOvkOk);
    OvkFSkin::BuildCurve(t, 225, 150, 0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(f->GetBlendTable()[i], t[i]) << i;
}

TEST(OvkFSkin, TunedRowsOfTheLikenessTables)
{
    const uint8_t* s = OvkSkinWeightTable::Smoothing();
    const uint8_t* t = OvkSkinWeightTable::Tone();
    const uint8_t s84[] = {255, 255, 251, 156, 70, 21};
    const uint8_t s84end[] = {11, 24, 58, 124, 213};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s[8 * 512 + 4 * 32 + i], s84[i]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s[8 * 512 + 4 * 32 + 27 + i], s84end[i]);
    EXPECT_EQ(t[12 * 512 + 4 * 32 + 3], 225);
    EXPECT_EQ(t[7 * 512 + 0 * 32 + 31], 37);
    for (int v = 0; v < 16; ++v)
        for (int sb = 0; sb < 16; ++sb)
            for (int h = 0; h < 32; ++h) {
                const int i = v * 512 + sb * 32 + h;
                if (v < 2 || (h >= 10 && h <= 21)) {
                    EXPECT_EQ(s[i], 0) << v << " " << sb << " " << h;
                }
                EXPECT_GT(t[i], 0);
            }
    EXPECT_EQ(OvkSkinWeightTable::Index(255, 255, 255), 15 * 512 + 14 * 32 + 31);
}

// Greens have no skin likeness: with the tone step off they pass unchanged,
// in both formats, at the picture's edges and in a one-pixel picture.
TEST(OvkFSkin, PixelsWithoutSkinLikeNeighboursAreCopied)
{
    using namespace ovkf_skin_test;
    for (int bits : {48, 64})
        for (int width : {1, 2, 17}) {
            const int words = bits / 16;
            Row pixel = kGreen;
            if (words == 4)
                pixel.push_back(3000);
            std::vector<Row> in = stage_test::Flat(width, 5, pixel);
            in[2][0] = 250;  // a little texture
            std::unique_ptr<OvkFSkin> f(new OvkFSkin);
            EXPECT_EQ(stage_test::RunStage(f.get(), in, bits, width, words, nullptr), in) << bits << " " << width;
        }
}

// A noisy skin patch is smoothed (its spread shrinks); with smooth above 50
// any edge stops the smoothing and the patch passes unchanged.
TEST(OvkFSkin, SmoothsSkinUnlessEdgesStopIt)
{
    using namespace ovkf_skin_test;
    std::vector<Row> in = stage_test::Flat(24, 12, kSkin);
    std::mt19937 random(4);
    for (Row& r : in)
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = uint16_t(r[i] + int(random() % 161) - 80);
    auto spread = [](const std::vector<Row>& rows) {
        int lo = 65535, hi = 0;
        for (size_t y = 4; y < 8; ++y)
            for (int x = 4; x < 20; ++x) {
                lo = std::min<int>(lo, rows[y][size_t(x) * 3 + 2]);
                hi = std::max<int>(hi, rows[y][size_t(x) * 3 + 2]);
            }
        return hi - lo;
    };
    OvkFSkinBlock b = Defaults();
    b.amount = 4000;  // radius 5.8 over this picture
    std::unique_ptr<OvkFSkin> f(new OvkFSkin);
    const std::vector<Row> smoothed = stage_test::RunStage(f.get(), in, 48, 24, 3, &b);
    ASSERT_EQ(smoothed.size(), in.size());
    EXPECT_LT(spread(smoothed), spread(in) / 2);
    b.smooth = 60;
    EXPECT_EQ(stage_test::RunStage(f.get(), in, 48, 24, 3, &b), in);
}

TEST(OvkFSkin, ToneStepShiftsSkinHues)
{
    using namespace ovkf_skin_test;
    OvkFSkinBlock b = Defaults();
    b.hueShift = 128;
    b.smooth = 60;  // no smoothing over the edges of the texture below
    std::vector<Row> in = stage_test::Flat(9, 5, kSkin);
    in[0][0] = 1490;
    std::unique_ptr<OvkFSkin> f(new OvkFSkin);
    const std::vector<Row> out = stage_test::RunStage(f.get(), in, 48, 9, 3, &b);
    ASSERT_EQ(out.size(), in.size());
    // Red no longer leads: the hue went to the other side of the circle.
    EXPECT_LT(out[2][4 * 3 + 2], out[2][4 * 3 + 0]);
    // A green keeps most of itself where its tone weight is low.
    std::vector<Row> green = stage_test::Flat(9, 5, kGreen);
    const std::vector<Row> g = stage_test::RunStage(f.get(), green, 48, 9, 3, &b);
    EXPECT_GT(g[2][4 * 3 + 1], g[2][4 * 3 + 2]);
}

TEST(OvkFSkin, LayerOutput)
{
    using namespace ovkf_skin_test;
    OvkFSkinBlock b = Defaults();
    b.layerOutput = 1;
    // Neither smoothed nor toned: colour kept, fourth channel 0.
    std::vector<Row> in = stage_test::Flat(6, 4, {200, 3500, 200, 4000});
    std::unique_ptr<OvkFSkin> f(new OvkFSkin);
    std::vector<Row> out = stage_test::RunStage(f.get(), in, 64, 6, 4, &b);
    ASSERT_EQ(out.size(), in.size());
    for (const Row& r : out)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(r[size_t(x) * 4 + 1], 3500);
            EXPECT_EQ(r[size_t(x) * 4 + 3], 0);
        }
    // A flat skin patch is smoothed onto itself: its fourth channel says how strongly.
    in = stage_test::Flat(6, 4, {kSkin[0], kSkin[1], kSkin[2], 4000});
    out = stage_test::RunStage(f.get(), in, 64, 6, 4, &b);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_GT(out[1][3], 7);
    EXPECT_EQ((out[1][3] - 7) % 16, 0);
    // 48-bit rows ignore the flag.
    std::vector<Row> in48 = stage_test::Flat(6, 4, kGreen);
    EXPECT_EQ(stage_test::RunStage(f.get(), in48, 48, 6, 3, &b), in48);
}

TEST(OvkFSkin, RefusesOtherFormats)
{
    std::unique_ptr<OvkFSkin> f(new OvkFSkin);
    for (int bits : {24, 32, 80}) {
        const OvkFImageDescription d = stage_test::Describe(bits, 8, 8);
        EXPECT_EQ(f->Setup(&d, nullptr, stage_test::Words::Pull, nullptr), kOvkFErrBitsPerPixel);
    }
    int32_t info[2] = {};
    EXPECT_EQ(f->GetParamInfo(info), kOvkOk);
    EXPECT_EQ(info[1], 260);
}
