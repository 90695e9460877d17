/*
 * Checks servers that change the channel depth of image rows: 8 to 16 bits, 16 to 8, and 8-bit
 * pictures through 12-bit working rows and back. A pattern or picture image acts as source, a
 * converter or a range or tone server sits on top of it, and ReadRows pulls the rows into a
 * Picture that is compared with plain integer scaling. The remaining tests cover levels, colour
 * transforms and formats, and the order of AttachSource, BeginRows, NextRow and EndRows with the
 * refusals it brings.
 */
#include "OvkERangeToneServer.h"

#include "EngineTestSupport.h"
#include "OvkZColorTransform.h"

#include <gtest/gtest.h>

namespace {

using namespace engine_test;
namespace ovke_range_tone_server_test {

TEST(OvkERangeToneServer, ConvertEightOfASixtyFourBitImage)
{
    PatternServer deep(64, OvkZRect(0, 0, 21, 7), 65535);
    OvkEImageServerTccb source;
    ASSERT_EQ(source.Build(&deep, nullptr, true, nullptr, false, 1, false), kOvkOk);
    std::unique_ptr<OvkEImageServerTccb> eight(OvkEConvert8(&source, nullptr));
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->GetPixelFormat(), 32);
    Picture out;
    ASSERT_TRUE(ReadRows(eight.get(), &out));
    // The scaling truncates: a channel of 32768 gives 32768 * 255 / 65535 = 127.5, stored as 127.
    // All four channels are compared, so the fourth is scaled like the others.
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 21; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(out.At(x, y)[k], deep.Value(x, y, k) * 255u / 65535u) << x << "," << y << "," << k;
}

TEST(OvkERangeToneServer, ConvertEightRefusesThirtyTwoBitsAndNull)
{
    auto image = MakeImage(PatternPicture(OvkZRect(0, 0, 5, 5)));
    ASSERT_TRUE(image);
    EXPECT_EQ(OvkEConvert8(image.get(), nullptr), nullptr);
    EXPECT_EQ(OvkEConvert8(nullptr, nullptr), nullptr);
    EXPECT_EQ(OvkEConvert16(nullptr, nullptr), nullptr);
}

TEST(OvkERangeToneServer, ConvertSixteenGivesWhiteLevelsOfSixteenBits)
{
    const Picture picture = PatternPicture(OvkZRect(1, 1, 9, 6));
    auto image = MakeImage(picture);
    ASSERT_TRUE(image);
    std::unique_ptr<OvkEImageServerTccb> deep(OvkEConvert16(image.get(), nullptr));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->GetPixelFormat(), 64);
    OvkELevels white;
    deep->GetWhiteLevels(&white);
    EXPECT_EQ(white, OvkELevels::All(65535));
    Picture out;
    ASSERT_TRUE(ReadRows(deep.get(), &out));
    // The loops start at 1 because the picture's rectangle does; its right and bottom edges, 9 and
    // 6, are outside.
    for (int32_t y = 1; y < 6; ++y)
        for (int32_t x = 1; x < 9; ++x)
            for (int k = 0; k < 4; ++k) {
                const uint16_t* px = reinterpret_cast<const uint16_t*>(out.At(x, y));
                // 65535 / 255 is exactly 257, so nothing is lost on the way up: 128 becomes 32896
                // and 255 becomes 65535.
                ASSERT_EQ(px[k], picture.At(x, y)[k] * 65535u / 255u);
            }
}

TEST(OvkERangeToneServer, SetLevelsOnlyWhileTheLevelsAreEqual)
{
    OvkERangeInputServer s;
    EXPECT_EQ(s.SetLevels(OvkELevels::All(4087)), kOvkOk);
    EXPECT_EQ(s.SetLevels(OvkELevels::All(1000)), kOvkOk);
    EXPECT_EQ(s.SetLevels(OvkELevels(1, 2, 3, 4)), kOvkOk);
    // The call before installed four different levels, so this one is refused and must leave 1, 2,
    // 3, 4 in place.
    EXPECT_EQ(s.SetLevels(OvkELevels::All(255)), -1);
    OvkELevels white;
    s.GetWhiteLevels(&white);
    EXPECT_EQ(white, OvkELevels(1, 2, 3, 4));
    EXPECT_EQ(s.SetOutputFormat(32), -1);
    EXPECT_EQ(s.GetPixelFormat(), 48);
    OvkEToneOutputServer t;
    EXPECT_EQ(t.SetOutputFormat(48), -1);
    EXPECT_EQ(t.SetOutputFormat(64), kOvkOk);
}

TEST(OvkERangeToneServer, RangeInputFollowsEachNewSourceUntilSetColorTransform)
{
    PatternServer a(32, OvkZRect(0, 0, 2, 2), 255), b(32, OvkZRect(0, 0, 2, 2), 255);
    // The two maximum values serve as marks: reading one back tells which source the server's
    // transform came from.
    a.GetSettings()->GetColorTransform()->SetMaxValue(111.0);
    b.GetSettings()->GetColorTransform()->SetMaxValue(222.0);
    OvkERangeInputServer s;
    ASSERT_EQ(s.AttachSource(&a), kOvkOk);
    ASSERT_NE(s.GetColorTransform(), nullptr);
    EXPECT_EQ(s.GetColorTransform()->GetMaxValue(), 111.0);
    EXPECT_EQ(s.GetFirstSwitch(), 1);
    ASSERT_EQ(s.AttachSource(&b), kOvkOk);
    EXPECT_EQ(s.GetColorTransform()->GetMaxValue(), 222.0);
    OvkZColorTransform own;
    own.SetMaxValue(333.0);
    ASSERT_EQ(s.SetColorTransform(&own), kOvkOk);
    // Setting a transform of one's own drops the switch from 1 to 0, and attaching a source
    // afterwards no longer replaces that transform.
    EXPECT_EQ(s.GetFirstSwitch(), 0);
    ASSERT_EQ(s.AttachSource(&a), kOvkOk);
    EXPECT_EQ(s.GetColorTransform()->GetMaxValue(), 333.0);
}

TEST(OvkERangeToneServer, RowsRefusedWithoutSourceOrWithTheWrongFormat)
{
    OvkEToneOutputServer tone;
    EXPECT_EQ(tone.BeginRows(nullptr, nullptr), -1);
    PatternServer eight(32, OvkZRect(0, 0, 3, 3), 255);
    (void)tone.AttachSource(&eight);
    // A 32-bit source is refused at BeginRows with the same -1 as no source at all.
    EXPECT_EQ(tone.BeginRows(nullptr, nullptr), -1);
    OvkERangeInputServer range;
    (void)range.SetFirstSwitch(0);
    PatternServer rgb(48, OvkZRect(0, 0, 3, 3), 4087);
    (void)range.AttachSource(&rgb);
    // With a 48-bit source the range server begins well; the refusal comes only at NextRow, and
    // EndRows still answers kOvkOk.
    ASSERT_EQ(range.BeginRows(nullptr, nullptr), kOvkOk);
    uint16_t row[3 * 3];
    EXPECT_EQ(range.NextRow(row), -1);
    EXPECT_EQ(range.EndRows(), kOvkOk);
    EXPECT_EQ(range.NextRow(row), -1);  // no rows after the end
}

// The engine's 12-bit round trip: 8-bit in, 12-bit working rows, 8-bit out.
TEST(OvkERangeToneServer, TwelveBitRoundTripWithoutRecords)
{
    const Picture picture = PatternPicture(OvkZRect(0, 0, 33, 9));
    auto image = MakeImage(picture);
    ASSERT_TRUE(image);
    OvkERangeInputServer range;
    (void)range.SetFirstSwitch(0);
    (void)range.SetLevels(OvkELevels::All(4087));
    (void)range.AttachSource(image.get());
    OvkEToneOutputServer tone;
    (void)tone.SetFirstSwitch(0);
    (void)tone.AttachSource(&range);
    Picture out;
    ASSERT_TRUE(ReadRows(&tone, &out));
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 33; ++x) {
            for (int k = 0; k < 3; ++k) {
                // Both steps truncate, so the result can be one below the input: 100 goes up to
                // 100 * 4087 / 255 = 1602 and comes back as 1602 * 255 / 4087 = 99. The expected
                // value therefore repeats both divisions instead of comparing with the input.
                const uint32_t up = picture.At(x, y)[k] * 4087u / 255u;
                ASSERT_EQ(out.At(x, y)[k], up * 255u / 4087u);
            }
            ASSERT_EQ(out.At(x, y)[3], 255);  // the working rows have no alpha
        }
}

TEST(OvkERangeToneServer, SetToneKeepsTheGammaAndClearsTheThirdSet)
{
    OvkEToneOutputServer t;
    ASSERT_EQ(t.SetTone(1.0, nullptr, 0), kOvkOk);
    ASSERT_NE(t.GetColorTransform(), nullptr);
    EXPECT_EQ(t.GetColorTransform()->GetGamma(), 1.0);
    EXPECT_FALSE(t.GetColorTransform()->IsCurveSetCInUse());
    // A second call on the same server replaces the gamma of the first.
    ASSERT_EQ(t.SetTone(2.0, nullptr, 0), kOvkOk);
    EXPECT_EQ(t.GetColorTransform()->GetGamma(), 2.0);
}

}  // namespace ovke_range_tone_server_test
}  // namespace
