// The colour servers: the fixed-point matrix pass, the descriptions the
// effect servers build (presets, sepia, balance) and the HSV server.
#include "OvkEColorServer.h"

#include "../EngineTestSupport.h"
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

using chain_test::ReadAll48;
using chain_test::Repeat;
using chain_test::Rows48;

namespace {
namespace ovke_color_server_test {

std::vector<uint16_t> Through(OvkEColorServer* server, const std::vector<uint16_t>& pixels)
{
    Rows48 source(static_cast<int32_t>(pixels.size() / 3), 1, pixels);
    EXPECT_EQ(server->AttachSource(&source), kOvkOk);
    std::vector<uint16_t> out = ReadAll48(server);
    (void)server->AttachSource(nullptr);
    return out;
}

bool SameMatrix(const OvkZMatrix3& a, const OvkZMatrix3& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.row[i][j] != b.row[i][j])
                return false;
    return true;
}

}  // namespace ovke_color_server_test
}  // namespace

TEST(OvkEColorServer, RefusesASourceThatIsNot48Bit)
{
    engine_test::PatternServer wide(64, OvkZRect(0, 0, 4, 1), 65535);
    engine_test::PatternServer narrow(32, OvkZRect(0, 0, 4, 1), 255);
    OvkEColorServer color;
    OvkEHsvServer hsv;
    EXPECT_EQ(color.AttachSource(&wide), kOvkFailed);
    EXPECT_EQ(color.AttachSource(&narrow), kOvkFailed);
    EXPECT_EQ(hsv.AttachSource(&narrow), kOvkFailed);
    EXPECT_EQ(color.GetSource(), nullptr);
}

TEST(OvkEColorServer, IdentityLeavesRowsAndClampsAtTheMaximum)
{
    OvkEColorServer color;
    const std::vector<uint16_t> in = {0, 1, 65535, 4087, 2048, 7};
    EXPECT_EQ(ovke_color_server_test::Through(&color, in), in);

    // Gains of 2 overflow the maximum: limited to 65,535, negatives to 0.
    OvkZColorTransform d;
    const OvkZMatrix3 m = OvkZMatrix3::FromRows(OvkZVector3(2, 0, 0), OvkZVector3(0, 2, 0), OvkZVector3(-1, 0, 2));
    const double one = 1.0;
    d.SetMatrix(&m, &one, &one, &one);
    ASSERT_EQ(color.SetColorDescription(d), kOvkOk);
    // Output 0 is 2 blue - red, 1 is 2 green, 2 is 2 red.
    const std::vector<uint16_t> out = ovke_color_server_test::Through(&color, {40000, 100, 10000, 10, 100, 1000});
    EXPECT_EQ(out, (std::vector<uint16_t>{65535, 200, 20000, 0, 200, 2000}));
}

TEST(OvkEMonochromeServer, WeightedRedAndTheMeanMode)
{
    OvkEMonochromeServer mono;
    EXPECT_EQ(mono.GetMode(), 0);
    // 0.3 becomes 307/1024: 4087 x 307 / 1024 truncates to 1225.
    EXPECT_EQ(ovke_color_server_test::Through(&mono, Repeat(3, 0, 0, 4087)), Repeat(3, 1225, 1225, 1225));
    ASSERT_EQ(mono.SetMode(1), kOvkOk);
    // A third is 341/1024 in fixed point: 1800 x 341 / 1024 truncates to 599.
    EXPECT_EQ(ovke_color_server_test::Through(&mono, Repeat(1, 300, 600, 900)), Repeat(1, 599, 599, 599));
    EXPECT_EQ(mono.SetMode(2), kOvkFailed);
    EXPECT_EQ(mono.GetMode(), 1);
}

TEST(OvkEWhiteBalanceServer, PresetEightGainsAndRefusedIndices)
{
    OvkEWhiteBalanceServer wb;
    OvkZColorTransform d0;
    ASSERT_EQ(wb.GetColorDescription(&d0), kOvkOk);

    ASSERT_EQ(wb.SetPreset(8), kOvkOk);
    OvkZColorTransform d;
    ASSERT_EQ(wb.GetColorDescription(&d), kOvkOk);
    // k = 10 G / (3 w_red + 6 w_green + w_blue), w = (B, G, R) M.
    const double R = 1.483816, G = 1.471666, B = 1.566389;
    const double wBlue = B * 1.01494 + G * -0.051923 + R * 0.036983;
    const double wGreen = B * 0.072477 + G * 0.893475 + R * 0.034048;
    const double wRed = B * 0.086918 + G * -0.082404 + R * 0.995486;
    const double k = 10 * G / (3 * wRed + 6 * wGreen + wBlue);
    EXPECT_NEAR(d.GetGain(1), k, 1e-12);
    EXPECT_NEAR(d.GetGain(2) / d.GetGain(1), 1.00826, 1e-5);
    EXPECT_NEAR(d.GetGain(0) / d.GetGain(1), 1.0644, 1e-4);
    // The table's rows are output channels: M[input][output].
    EXPECT_DOUBLE_EQ(d.GetColorMatrix().row[2][0], 0.036983);
    EXPECT_DOUBLE_EQ(d.GetColorMatrix().row[0][2], 0.086918);

    for (int bad : {13, -1}) {
        OvkEWhiteBalanceServer fresh;
        EXPECT_EQ(fresh.SetPreset(bad), kOvkFailed) << bad;
        OvkZColorTransform kept;
        ASSERT_EQ(fresh.GetColorDescription(&kept), kOvkOk);
        EXPECT_TRUE(ovke_color_server_test::SameMatrix(kept.GetGainedMatrix(), d0.GetGainedMatrix())) << bad;
        EXPECT_EQ(fresh.GetPreset(), 0);
    }
    EXPECT_EQ(wb.SetPreset(13), kOvkFailed);
    EXPECT_EQ(wb.GetPreset(), 8);
}

TEST(OvkESepiaServer, NeutralGreyAndTheZeroColour)
{
    using namespace ovke_color_server_test;
    OvkESepiaServer sepia;
    const std::vector<uint16_t> out = Through(&sepia, Repeat(1, 1000, 1000, 1000));
    ASSERT_EQ(out.size(), 3u);
    // About (0.389, 1.014, 1.597) x v; the fixed-point matrix is within a
    // few levels of it.
    EXPECT_NEAR(out[0], 389, 3);
    EXPECT_NEAR(out[1], 1014, 3);
    EXPECT_NEAR(out[2], 1597, 3);
    // Red limited to the maximum.
    const std::vector<uint16_t> bright = Through(&sepia, Repeat(1, 50000, 50000, 50000));
    EXPECT_EQ(bright[2], 65535);
    EXPECT_NEAR(bright[0], 19444, 20);

    const double zero[3] = {0.0, 0.0, 0.0};
    EXPECT_EQ(sepia.SetColor(zero), kOvkFailed);
    double kept[3];
    sepia.GetColor(kept);
    EXPECT_EQ(kept[0], 56.0);
    EXPECT_EQ(kept[2], 230.0);
    EXPECT_EQ(Through(&sepia, Repeat(1, 1000, 1000, 1000)), out);

    // A colour given as HSV comes back through the 8-bit conversion.
    const double hsv[3] = {12.0, 100.0, 230.0};
    ASSERT_EQ(sepia.SetHsv(hsv), kOvkOk);
    double back[3];
    sepia.GetHsv(back);
    EXPECT_NEAR(back[0], 12.0, 1.0);
    EXPECT_NEAR(back[1], 100.0, 2.0);
    EXPECT_EQ(back[2], 230.0);
}

TEST(OvkEColorBalanceServer, GainsAndKeptLuminance)
{
    OvkEColorBalanceServer balance;
    ASSERT_EQ(balance.SetBalance(2.0, 1.0, 1.0, 1.0, 1), kOvkOk);
    OvkZColorTransform d;
    ASSERT_EQ(balance.GetColorDescription(&d), kOvkOk);
    EXPECT_NEAR(d.GetGain(2), 20.0 / 13.0, 1e-12);
    EXPECT_NEAR(d.GetGain(1), 10.0 / 13.0, 1e-12);
    EXPECT_NEAR(d.GetGain(0), 10.0 / 13.0, 1e-12);
    ASSERT_EQ(balance.SetBalance(1.0, 1.0, 1.0, 1.5, 0), kOvkOk);
    EXPECT_EQ(ovke_color_server_test::Through(&balance, Repeat(1, 100, 200, 300)), Repeat(1, 150, 300, 450));
    EXPECT_EQ(balance.SetBalance(0.0, 0.0, 0.0, 1.0, 1), kOvkFailed);
    double bright = 0;
    balance.GetBalance(nullptr, nullptr, nullptr, &bright, nullptr);
    EXPECT_EQ(bright, 1.5);
}

TEST(OvkEHsvServer, ShiftStoredInRangeAndIdentityUntouched)
{
    OvkEHsvServer hsv;
    int32_t hue = 0;
    ASSERT_EQ(hsv.SetAdjust(-30, 1.0, 1.0), kOvkOk);
    hsv.GetAdjust(&hue, nullptr, nullptr);
    EXPECT_EQ(hue, 330);
    ASSERT_EQ(hsv.SetAdjust(725, 1.0, 1.0), kOvkOk);
    hsv.GetAdjust(&hue, nullptr, nullptr);
    EXPECT_EQ(hue, 5);

    // Values that a round trip through 16-bit HSV would move stay as they
    // are: no conversion happens.
    ASSERT_EQ(hsv.SetAdjust(0, 1.0, 1.0), kOvkOk);
    const std::vector<uint16_t> odd = {1, 65534, 3, 40000, 7, 12345};
    Rows48 source(2, 1, odd);
    ASSERT_EQ(hsv.AttachSource(&source), kOvkOk);
    EXPECT_EQ(ReadAll48(&hsv), odd);

    // A third of the circle turns red into green.
    ASSERT_EQ(hsv.SetAdjust(120, 1.0, 1.0), kOvkOk);
    Rows48 red(1, 1, Repeat(1, 0, 0, 60000));
    ASSERT_EQ(hsv.AttachSource(&red), kOvkOk);
    const std::vector<uint16_t> out = ReadAll48(&hsv);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_LT(out[0], 100);
    EXPECT_GT(out[1], 59900);
    EXPECT_LT(out[2], 100);
    // Value factor 0.5 halves, saturation 0 greys.
    ASSERT_EQ(hsv.SetAdjust(0, 0.0, 0.5), kOvkOk);
    const std::vector<uint16_t> grey = ReadAll48(&hsv);
    EXPECT_EQ(grey, Repeat(1, 30000, 30000, 30000));
}

TEST(OvkEColorServer, FoldedEffectsEqualThreeSeparatePasses)
{
    // Mid-range values: no pass clips. Each pass truncates once and its
    // coefficients are rounded to 1/1024, so the folded pass may differ by a
    // few levels; 8 is the bound used.
    std::vector<uint16_t> in;
    for (int i = 0; i < 64; ++i) {
        in.push_back(static_cast<uint16_t>(400 + i * 37));
        in.push_back(static_cast<uint16_t>(900 + i * 23));
        in.push_back(static_cast<uint16_t>(1500 - i * 11));
    }
    OvkEMonochromeServer mono;
    OvkEWhiteBalanceServer wb;
    ASSERT_EQ(wb.SetPreset(5), kOvkOk);
    OvkESepiaServer sepia;

    OvkEColorServer folded;
    ASSERT_EQ(folded.FoldIn(mono), kOvkOk);
    ASSERT_EQ(folded.FoldIn(wb), kOvkOk);
    ASSERT_EQ(folded.FoldIn(sepia), kOvkOk);
    const std::vector<uint16_t> once = ovke_color_server_test::Through(&folded, in);

    Rows48 source(64, 1, in);
    ASSERT_EQ(mono.AttachSource(&source), kOvkOk);
    ASSERT_EQ(wb.AttachSource(&mono), kOvkOk);
    ASSERT_EQ(sepia.AttachSource(&wb), kOvkOk);
    const std::vector<uint16_t> thrice = ReadAll48(&sepia);
    ASSERT_EQ(once.size(), thrice.size());
    int worst = 0;
    for (size_t i = 0; i < once.size(); ++i)
        worst = std::max(worst, abs(static_cast<int>(once[i]) - static_cast<int>(thrice[i])));
    EXPECT_LE(worst, 8);
    // And it is not the identity.
    EXPECT_NE(once, in);
}
