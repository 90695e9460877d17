// The coefficient store: block grids, the reduction of divided chroma
// (means or every second sample), and blocks that equal a plain transform
// of the source's samples.
#include <string.h>

#include <gtest/gtest.h>

#include "JpegEncodeTestSupport.h"
#include "OvkBHJCoefReader.h"
#include "OvkBHJPEGEncoder.h"

using namespace jpeg_test;

namespace {
namespace ovkbhj_coef_reader_test {

// A coding record for the source at 4:2:0 with flat tables of 1.
OvkBHJCodingInfo Record(OvkBHJImageReader& source)
{
    OvkBHJCodingInfo c;
    EXPECT_TRUE(source.GetHeader(&c));
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 64; ++k)
            c.quant[t][k] = 1;
    c.maxH = c.maxV = 2;
    c.h[0] = c.v[0] = 2;
    c.h[1] = c.v[1] = c.h[2] = c.v[2] = 1;
    c.mcusPerRow = (c.width + 15) / 16;
    c.mcuRows = (c.height + 15) / 16;
    return c;
}

// The expected block of a chroma component from the 16 x 16 area.
std::vector<int16_t> Expected(OvkBHJImageReader& source, const OvkBHJCodingInfo& c, int column, int row, int comp,
                              bool average)
{
    int32_t area[256];
    EXPECT_EQ(source.GetBlock(column * 16, row * 16, 16, 16, comp, area), 0);
    int32_t samples[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int32_t* p = area + y * 32 + x * 2;
            samples[y * 8 + x] = average ? (p[0] + p[1] + p[16] + p[17]) / 4 : p[0];
        }
    OvkBHJFDCT f;
    f.SetTable(c.quant[1]);
    OvkBHJFDCT::ForwardPortable(samples);
    std::vector<int16_t> out(64);
    f.Quantize(samples, out.data());
    return out;
}

}  // namespace ovkbhj_coef_reader_test
}  // namespace

TEST(OvkBHJCoefReader, StoreHoldsEveryBlockOfTheGrid)
{
    using namespace ovkbhj_coef_reader_test;
    const int w = 37, h = 21;
    const std::vector<uint8_t> rgb = MakePicture(w, h, 3);
    const Dib d = MakeDib(rgb, w, h);
    OvkBHJDIBReader source(&d.header, d.bits.data());
    const OvkBHJCodingInfo c = Record(source);
    for (bool average : {true, false}) {
        OvkBHJCoefReadBuffer store(&c, &source, average ? OvkBHJCoefReader::kAverage : OvkBHJCoefReader::kEverySecond);
        EXPECT_EQ(store.GetBlock(nullptr, 0, 0, 0), nullptr);  // nothing before Fill
        ASSERT_EQ(store.Fill(), 0);
        EXPECT_EQ(store.Columns(0), 6);
        EXPECT_EQ(store.Rows(0), 4);
        EXPECT_EQ(store.Columns(1), 3);
        EXPECT_EQ(store.Rows(2), 2);
        EXPECT_EQ(store.GetBlock(nullptr, 6, 0, 0), nullptr);
        EXPECT_EQ(store.GetBlock(nullptr, 0, 2, 1), nullptr);
        for (int comp = 1; comp < 3; ++comp)
            for (int row = 0; row < 2; ++row)
                for (int column = 0; column < 3; ++column) {
                    const int16_t* b = store.GetBlock(nullptr, column, row, comp);
                    ASSERT_NE(b, nullptr);
                    EXPECT_EQ(std::vector<int16_t>(b, b + 64), Expected(source, c, column, row, comp, average))
                        << comp << " " << column << "," << row << " " << average;
                }
        // The plain reader computes the same blocks.
        OvkBHJCoefReader plain(&c, &source, average ? OvkBHJCoefReader::kAverage : OvkBHJCoefReader::kEverySecond);
        int16_t buffer[64];
        const int16_t* p = plain.GetBlock(buffer, 5, 3, 0);
        ASSERT_EQ(p, buffer);
        EXPECT_EQ(0, memcmp(p, store.GetBlock(nullptr, 5, 3, 0), 128));
        // MCU addressing: block 3 of MCU 4 is (3, 3) of luma with 3 MCUs a row.
        store.SetScanGeometry(0, 2, 2, 3);
        EXPECT_EQ(store.GetMcuBlock(nullptr, 0, 4, 3), store.GetBlock(nullptr, 3, 3, 0));
    }
}

TEST(OvkBHJCoefReader, EverySecondSampleTakesEvenRowsAndColumns)
{
    using namespace ovkbhj_coef_reader_test;
    // Odd rows and columns differ wildly; every-second reduction must not see them.
    const int w = 16, h = 16;
    std::vector<uint8_t> rgb(w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(y * w + x) * 3 + c] = (x % 2 || y % 2) ? static_cast<uint8_t>(255 * c / 2) : 90;
    const Dib d = MakeDib(rgb, w, h);
    OvkBHJDIBReader source(&d.header, d.bits.data());
    const OvkBHJCodingInfo c = Record(source);
    OvkBHJCoefReadBuffer store(&c, &source, OvkBHJCoefReader::kEverySecond);
    ASSERT_EQ(store.Fill(), 0);
    for (int comp = 1; comp < 3; ++comp) {
        const int16_t* b = store.GetBlock(nullptr, 0, 0, comp);
        for (int k = 1; k < 64; ++k)
            EXPECT_EQ(b[k], 0) << comp << " " << k;  // a flat grey block
    }
}

// The SSE2 mean reduction gives the portable values on random areas of
// every divided shape, negative sums (truncation toward zero) included.
TEST(OvkBHJCoefReader, VectorAverageMatchesThePortableForm)
{
    struct Shape {
        int dh, dv;
    };
    const Shape shapes[] = {{2, 2}, {2, 1}, {1, 2}};
    uint32_t seed = 99;
    for (const Shape& shape : shapes)
        for (int round = 0; round < 200; ++round) {
            int32_t area[256];
            for (int32_t& v : area) {
                seed = seed * 1664525u + 1013904223u;
                // Level-shifted samples in 1/256 units, and small values near zero.
                v = round % 2 ? static_cast<int32_t>(seed >> 16) - 32768 : static_cast<int32_t>(seed >> 29) - 4;
            }
            int32_t a[64], b[64];
            OvkBHJCoefReader::AveragePortable(area, shape.dh, shape.dv, a);
            OvkBHJCoefReader::AverageSse2(area, shape.dh, shape.dv, b);
            ASSERT_EQ(0, memcmp(a, b, sizeof(a))) << shape.dh << "x" << shape.dv << " round " << round;
        }
}
