/*
 * Feeds OvkRawSourceRgb headerless data of three bytes a pixel and checks the one sample a pixel
 * that comes out. The size has to be set before Open, since the data carries none, and the gamma
 * is set there too. Rows are then read until the source returns null, and Close must put the
 * stream back at kBase.
 */
#include <gtest/gtest.h>

#include <vector>

#include "OvkRawSource.h"
#include "RawSourceTestSupport.h"

using namespace raw_source_test;

TEST(OvkRawSourceRgb, FirstByteThroughTheGammaTable)
{
    std::vector<uint8_t> file(size_t(352) * 287 * 3, 0);
    const uint8_t firsts[] = {255, 0, 128};
    for (size_t p = 0; p < size_t(352) * 287; ++p) {
        // 352 leaves a remainder of 1 when divided by 3, so each row starts with a different one
        // of the three values.
        file[3 * p] = firsts[p % 3];
        file[3 * p + 1] = uint8_t(p * 7);  // never seen in the output
        file[3 * p + 2] = uint8_t(p * 13);
    }
    PictureStream stream(file);
    OvkRawSourceRgb source;
    EXPECT_EQ(source.GetKind(), 1000);
    ASSERT_EQ(source.SetFixedSize(352, 287), 0);
    ASSERT_EQ(source.SetGamma(1.0), 0);
    int width = 0, height = 0;
    ASSERT_EQ(source.Open(stream.Get(), &width, &height, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 287);
    for (int y = 0; y < 287; ++y) {
        const uint16_t* row = source.ReadRow();
        ASSERT_NE(row, nullptr);
        for (int x : {0, 1, 2}) {
            const size_t p = size_t(y) * 352 + size_t(x);
            // At gamma 1.0 the table is linear: 128 x 4087 / 255 is 2051.5, rounded to 2052.
            EXPECT_EQ(row[x], firsts[p % 3] == 255 ? 4087 : firsts[p % 3] == 0 ? 0 : 2052);
        }
    }
    EXPECT_EQ(source.ReadRow(), nullptr);
    EXPECT_EQ(source.Close(), 0);
    EXPECT_EQ(stream.Get()->GetPosition(), kBase);
}

TEST(OvkRawSourceRgb, WithoutASizeOpenFails)
{
    PictureStream stream(std::vector<uint8_t>(30, 0));
    OvkRawSourceRgb source;
    EXPECT_EQ(source.Open(stream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_FALSE(source.IsOpen());
    // The setter accepts this width, but three bytes a pixel exceed the range of int, so Open has
    // to refuse it.
    ASSERT_EQ(source.SetFixedSize(0x7FFFFFFF, 1), 0);
    EXPECT_EQ(source.Open(stream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    ASSERT_EQ(source.SetFixedSize(4, 4), 0);
    ASSERT_EQ(source.Open(stream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_NE(source.ReadRow(), nullptr);
    EXPECT_NE(source.ReadRow(), nullptr);
    EXPECT_EQ(source.ReadRow(), nullptr);  // 30 bytes hold two rows and a half
}
