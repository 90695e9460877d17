// The flat settings record: its defaults, the default brightness block and
// the measured colour correction.
#include "OvkNImageInfo.h"

#include <gtest/gtest.h>
#include <string.h>

#include "CatalogueTestSupport.h"
#include "OvkFAutoCorrect.h"
#include "OvkFCMY3.h"

using namespace catalogue_test;

namespace {

class ImageInfoRecordTest : public ServicesFixture {
protected:
    OvkZTccb* Picture(uint32_t seed, int width, int height)
    {
        OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
        EXPECT_EQ(tccb_test::WritePicture(b, seed, OvkZRect(0, 0, width, height)), kOvkOk);
        return b;
    }
};

TEST_F(ImageInfoRecordTest, ResetGivesTheDefaultsAndKeepsTheRawRotation)
{
    OvkNImageInfo info;
    memset(&info, 0x5A, sizeof info);
    info.rawRotation = 12.5;
    OvkNResetImageInfo(&info);
    const int32_t colour[5] = {0, 0, 0, 0, 256};
    EXPECT_EQ(memcmp(info.colour, colour, sizeof colour), 0);
    EXPECT_EQ(info.colourCenter, 2043);
    EXPECT_EQ(info.saturation, 0);
    EXPECT_EQ(info.brightOffset, 0);
    for (int v : info.autoColour)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(info.autoEnabled, 0);
    EXPECT_EQ(info.autoPresent, 0);
    EXPECT_EQ(info.rotation, 0);
    EXPECT_EQ(info.effect, -1);
    EXPECT_EQ(info.sharpness, 0);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(info.skin[0], 0);
    EXPECT_EQ(info.skin[1], 0);
    EXPECT_EQ(info.skin[2], 25);
    EXPECT_EQ(info.skinSize[0], 0);
    EXPECT_EQ(info.skinSize[1], 0);
    EXPECT_EQ(info.skinEnabled, 0);
    for (int v : info.brightness)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(info.brightnessEnabled, 0);
    EXPECT_EQ(info.brightnessPresent, 0);
    EXPECT_EQ(info.userIndex[0], -1);
    EXPECT_EQ(info.userIndex[1], -1);
    EXPECT_EQ(info.noiseCut[0], 128);
    EXPECT_EQ(info.noiseCut[1], 30);
    EXPECT_EQ(info.noiseCut[2], 128);
    EXPECT_EQ(info.noiseCut[3], 0);
    EXPECT_EQ(info.userData, nullptr);
    EXPECT_EQ(info.userRange[0], -1);
    EXPECT_EQ(info.userRange[1], -1);
    EXPECT_EQ(info.userState, 0);
    EXPECT_EQ(info.rawRotation, 12.5);
    OvkNResetImageInfo(nullptr);  // nothing happens
}

TEST_F(ImageInfoRecordTest, DefaultBrightnessIsTheFiltersDefaultStrengths)
{
    OvkZTccb* b = Picture(3, 8, 8);
    OvkNImageInfo info;
    OvkNResetImageInfo(&info);
    EXPECT_EQ(OvkNSetDefaultBrightness(b, &info), 1);
    const int16_t expected[7] = {255, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(memcmp(info.brightness, expected, sizeof expected), 0);
    EXPECT_EQ(info.brightnessPresent, 1);
    EXPECT_EQ(info.brightnessEnabled, 0);
    EXPECT_EQ(OvkNSetDefaultBrightness(nullptr, &info), 0);
    EXPECT_EQ(OvkNSetDefaultBrightness(b, nullptr), 0);
    Delete(b);
}

TEST_F(ImageInfoRecordTest, MeasuredColourIsTheAnalysisResultInTheRecordsOrder)
{
    OvkZTccb* b = Picture(7, 96, 64);
    OvkNImageInfo info;
    OvkNResetImageInfo(&info);
    ASSERT_EQ(OvkNMeasureColour(b, &info), 1);
    EXPECT_EQ(info.autoPresent, 1);
    EXPECT_EQ(info.autoEnabled, 0);

    // The same analysis run directly.
    OvkFCMY3Block block;
    ASSERT_EQ(OvkFCMY3::InitBlock(&block), kOvkOk);
    OvkFCMY3 filter;
    const OvkFGamma8to12 toLinear;
    const OvkFGamma12to8 toEncoded;
    OvkFAutoCorrect runner(&toLinear, &toEncoded);
    ASSERT_EQ(runner.PreScanFilter(b, &filter, &block, nullptr), kOvkOk);
    EXPECT_EQ(info.autoColour[0], block.cyan);
    EXPECT_EQ(info.autoColour[1], block.magenta);
    EXPECT_EQ(info.autoColour[2], block.yellow);
    EXPECT_EQ(info.autoColour[3], block.contrast);
    EXPECT_EQ(info.autoColour[4], block.brightness);
    EXPECT_EQ(info.colourCenter, block.contrastCenter);
    // The second colour block is not touched.
    EXPECT_EQ(info.colour[4], 256);

    EXPECT_EQ(OvkNMeasureColour(nullptr, &info), 0);
    EXPECT_EQ(OvkNMeasureColour(b, nullptr), 0);
    Delete(b);
}

}  // namespace
