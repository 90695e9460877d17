/*
 * Checks the conversion of 64-bit pixels, four 16-bit channels, into 32-bit ones. The first tests
 * work on one curve alone: its linear range, its gamma table, and what a copy owns. The others
 * switch stages on in a conversion description and compare whole pixels, from a new description
 * that merely clamps to one with curves, a matrix or separate output curves. Expected values are
 * worked out by hand, so they also pin down truncation and channel order.
 */
#include "OvkZConvertParam64to32.h"

#include <gtest/gtest.h>
#include <math.h>
#include <memory>
#include <string.h>

namespace {
namespace ovkz_convert_param64to32_test {

// The channels go in as blue, green, red, alpha, while OvkZPixel32::Make takes red first, so the
// expected pixels below read in the opposite colour order.
OvkZPixel32 Convert(const OvkZConvertParam64to32& d, uint16_t b, uint16_t g, uint16_t r, uint16_t a)
{
    const uint16_t px[4] = {b, g, r, a};
    return d.ConvertPixel(px);
}

TEST(OvkZCurveTable, StraightRangeMapping)
{
    OvkZCurveTable c;
    ASSERT_EQ(c.SetParameters(1.0, 4096.0, 61439.0, 0.0, 255.0, 65536), 0);
    EXPECT_TRUE(c.active);
    EXPECT_EQ(c.table, nullptr);
    EXPECT_EQ(c.Map(0.0), 0.0);
    EXPECT_EQ(c.Map(4096.0), 0.0);
    EXPECT_EQ(c.Map(61439.0), 255.0);
    EXPECT_EQ(c.Map(65535.0), 255.0);
    // The middle of the input range: (32767.5 - 4096) x 255 / 57343 = 127.5. Map keeps the
    // fraction.
    EXPECT_DOUBLE_EQ(c.Map(32767.5), 127.5);
}

TEST(OvkZCurveTable, EqualRangesOnlyClamp)
{
    OvkZCurveTable c;
    ASSERT_EQ(c.SetParameters(1.0, 10.0, 200.0, 10.0, 200.0, 65536), 0);
    // With gamma 1 and equal ranges there is nothing to scale, yet Map still has to hold values
    // within 10 to 200.
    EXPECT_FALSE(c.active);
    EXPECT_EQ(c.Map(5.0), 10.0);
    EXPECT_EQ(c.Map(77.25), 77.25);
    EXPECT_EQ(c.Map(300.0), 200.0);
}

TEST(OvkZCurveTable, GammaTable)
{
    OvkZCurveTable c;
    ASSERT_EQ(c.SetParameters(2.0, 0.0, 65535.0, 0.0, 65535.0, 65536), 0);
    EXPECT_TRUE(c.active) << "a gamma makes an identity range active";
    ASSERT_EQ(c.tableSize, 65536);
    // 32767 squared / 65535 is 16383.25, and the entry drops the fraction.
    EXPECT_EQ(c.table[32767], 16383);
    EXPECT_EQ(c.table[0], 0);
    EXPECT_EQ(c.table[65535], 65535);
    // Through the table: output min + entry x output span / 65535.
    EXPECT_DOUBLE_EQ(c.Map(32767.0), 16383.0);

    // Back to gamma 1: the table goes.
    ASSERT_EQ(c.SetParameters(1.0, 0.0, 65535.0, 0.0, 255.0, 65536), 0);
    EXPECT_EQ(c.table, nullptr);
    EXPECT_EQ(c.tableSize, 0);

    // A table of one entry cannot stand for a range; the old state stays.
    ASSERT_EQ(c.SetParameters(2.2, 0.0, 100.0, 0.0, 1.0, 5), 0);
    const uint16_t* before = c.table;
    EXPECT_EQ(c.SetParameters(2.2, 0.0, 100.0, 0.0, 1.0, 1), kOvkErrBadArgument);
    // The refused call must leave the very same array in place, not an equal one built anew.
    EXPECT_EQ(c.table, before);
    EXPECT_EQ(c.tableSize, 5);
}

TEST(OvkZCurveTable, CopiesOwnTheirTable)
{
    auto c = std::make_unique<OvkZCurveTable>();
    ASSERT_EQ(c->SetParameters(0.5, 0.0, 1000.0, 0.0, 255.0, 1001), 0);
    OvkZCurveTable copy(*c);
    ASSERT_NE(copy.table, c->table);
    const double before = c->Map(300.0);
    // The source goes before the copy is used again; a shared table would be freed memory by then.
    c.reset();
    EXPECT_EQ(copy.Map(300.0), before);
}

TEST(OvkZConvertParam64to32, NewDescriptionOnlyClampsToBytes)
{
    OvkZConvertParam64to32 d;
    EXPECT_FALSE(d.inputCurvesOn || d.outputCurvesOn || d.alphaCurveOn || d.matrixOn);
    EXPECT_TRUE(d.oneInputCurve && d.oneOutputCurve);
    // Values above 255 saturate: 256 becomes 255. Taking the high byte instead would give 1.
    EXPECT_EQ(Convert(d, 0, 17, 255, 256), OvkZPixel32::Make(255, 17, 0, 255));
    EXPECT_EQ(Convert(d, 65535, 254, 1, 4095), OvkZPixel32::Make(1, 254, 255, 255));
}

TEST(OvkZConvertParam64to32, LevelsMapSixteenBitsOntoBytes)
{
    OvkZConvertParam64to32 d;
    ASSERT_EQ(d.SetInputCurve(1.0, 4096.0, 61439.0, 0.0, 255.0), 0);
    ASSERT_EQ(d.SetAlphaCurve(0.0, 65535.0, 0.0, 255.0), 0);
    // Red is (32767 - 4096) x 255 / 57343 = 127.498, stored as 127. Blue and green sit exactly on
    // the two ends of the input range.
    EXPECT_EQ(Convert(d, 4096, 61439, 32767, 65535), OvkZPixel32::Make(127, 255, 0, 255));
    // Red shows that the result is cut, not rounded: 35904 x 255 / 57343 = 159.66 gives 159. Blue
    // and green lie outside the input range and clamp.
    EXPECT_EQ(Convert(d, 0, 65535, 40000, 0), OvkZPixel32::Make(159, 255, 0, 0));
}

TEST(OvkZConvertParam64to32, MatrixTakesTheColourAsARowVector)
{
    OvkZConvertParam64to32 d;
    d.matrixOn = true;
    // Output 0 takes channel 2, output 1 half of channel 0, output 2 channel 1.
    d.matrix = OvkZMatrix3::FromRows(OvkZVector3(0, 0.5, 0), OvkZVector3(0, 0, 1), OvkZVector3(1, 0, 0));
    // Channel 0 is blue, so (100, 20, 3) becomes blue 3, green 50, red 20. A column vector would
    // give blue 10, green 3, red 100 instead.
    EXPECT_EQ(Convert(d, 100, 20, 3, 9), OvkZPixel32::Make(20, 50, 3, 9));
    d.matrix = OvkZMatrix3::FromRows(OvkZVector3(-1, 0, 0), OvkZVector3(0, 1, 0), OvkZVector3(0, 0, 1));
    EXPECT_EQ(Convert(d, 100, 20, 3, 9).Blue(), 0) << "negative results become 0";
}

TEST(OvkZConvertParam64to32, SeparateOutputCurvesPerChannel)
{
    OvkZConvertParam64to32 d;
    d.outputCurvesOn = true;
    d.oneOutputCurve = false;
    // The curves end at 255, 155 and 55 for channels 0, 1 and 2, so equal inputs of 255 show which
    // curve each channel went through.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(d.EnsureOutputCurve(i)->SetParameters(1.0, 0.0, 255.0, 0.0, 255.0 - 100.0 * i, 2), 0);
    const OvkZPixel32 p = Convert(d, 255, 255, 255, 1);
    EXPECT_EQ(p, OvkZPixel32::Make(55, 155, 255, 1));
    EXPECT_EQ(d.EnsureOutputCurve(3), nullptr);
}

TEST(OvkZConvertParam64to32, ClonesAreDeepAndOutliveTheOriginal)
{
    auto d = std::make_unique<OvkZConvertParam64to32>();
    ASSERT_EQ(d->SetInputCurve(2.0, 0.0, 65535.0, 0.0, 255.0), 0);
    d->matrixOn = true;
    d->matrix = OvkZMatrix3::Identity() * 0.5;
    std::unique_ptr<OvkZConvertParam64to32> c(d->Clone());
    ASSERT_TRUE(c);
    // Both levels must be separate, the curve object and the table inside it, since the original
    // is destroyed before the clone converts.
    ASSERT_NE(c->inputCurves[0], d->inputCurves[0]);
    ASSERT_NE(c->inputCurves[0]->table, d->inputCurves[0]->table);
    uint16_t row[8] = {1000, 30000, 65535, 7, 40000, 200, 0, 65535};
    uint8_t a[8], b[8];
    // The length counts pixels, not channels: 2 pixels read 8 words and fill 8 bytes.
    EXPECT_EQ(d->ConvertRow(a, row, 2), 0);
    d.reset();
    EXPECT_EQ(c->ConvertRow(b, row, 2), 0);
    EXPECT_EQ(memcmp(a, b, 8), 0);
    // gamma 2 on 30000 -> table entry floor((30000/65535)^2 * 65535) -> x 255/65535, halved
    const double expect = floor(pow(30000.0 / 65535.0, 2.0) * 65535.0) * 255.0 / 65535.0 * 0.5;
    // Byte 1 is the green of the first pixel: entry 13733 gives 53.44, halved 26.72, stored as 26.
    EXPECT_EQ(b[1], static_cast<uint8_t>(expect));
}

}  // namespace ovkz_convert_param64to32_test
}  // namespace
