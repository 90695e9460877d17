// Lossless frames built here (T.81 Annex H: predictors 1 to 7, precisions 8,
// 12 and 16, point transforms 0 and 2, restart intervals) decoded through
// DecodeToTarget into an image buffer.
#include <gtest/gtest.h>

#include <random>
#include <string.h>

#include "JpegTestSupport.h"
#include "OvkBHJLossless.h"
#include "OvkBHJPEGDecoder.h"

using namespace jpeg_test;

namespace {
namespace ovkbhj_lossless_test {

// The shifts down and up clear the low bits that the point transform drops; the result is then
// halved and clamped. With a sample of 77 and a transform of 2, 77 becomes 76 and the byte is 38.
// The halving does not depend on the precision, so samples from 510 up give 255.
uint8_t Expected(int sample, int pointTransform)
{
    const int v = ((sample >> pointTransform) << pointTransform) >> 1;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

class Lossless : public ::testing::Test {
protected:
    // DecodeToTarget into a new image buffer; the BGRA pixels, empty when
    // the decode fails.
    std::vector<uint8_t> Decode(const std::vector<uint8_t>& jpeg, int width, int height)
    {
        JpegStream stream(jpeg, false);
        OvkBHJpegReadStorage reader;
        EXPECT_TRUE(reader.Open(stream.Get()));
        OvkZTccb* b = m_buffers.Create();
        std::vector<uint8_t> pixels;
        // The resize happens only on success, so a refused decode leaves the vector empty. Callers
        // have to check the size before they index into it.
        if (reader.DecodeToTarget(8, nullptr, b, 1, false)) {
            pixels.resize(static_cast<size_t>(width) * height * 4);
            EXPECT_EQ(b->ReadRect(OvkZRect(0, 0, width, height), OvkZRect(0, 0, width, height), pixels.data(),
                                  OvkZArraySize(width, height)),
                      kOvkOk);
        }
        (void)m_buffers.section->DeleteTccb(b);
        return pixels;
    }

    Buffers m_buffers;
};

TEST_F(Lossless, PredictorsPrecisionsPointTransformsAndRestarts)
{
    // An entry holds precision, predictor, point transform, components, rows per restart interval
    // (0 for none) and largest sample. The loop adds 7 x 3 cases, the two after it bring the total
    // to 23.
    std::vector<LosslessCase> cases;
    for (int predictor = 1; predictor <= 7; ++predictor) {
        cases.push_back({8, predictor, 0, 2, 0, 255});
        cases.push_back({12, predictor, 2, 2, 0, 600});
        cases.push_back({8, predictor, 2, 3, 3, 255});
    }
    cases.push_back({16, 1, 0, 2, 0, 65535});
    cases.push_back({12, 4, 0, 2, 1, 511});  // every row an interval of its own
    const int width = 37, height = 23;
    // The fixed seed makes each run use the same samples. The generator runs on from case to case,
    // so a case inserted early changes the samples of those after it.
    std::mt19937 random(5);
    for (const LosslessCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "P " << c.precision << " predictor " << c.predictor << " Pt "
                                        << c.pointTransform << " components " << c.components << " restart "
                                        << c.restartRows);
        std::vector<std::vector<int>> planes(c.components);
        for (int comp = 0; comp < c.components; ++comp)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // A smooth ramp with about one sample in five replaced by a random one gives
                    // both small and large differences to code. The ramp peaks at 36 * 7 + 22 * 5
                    // + 80 = 442, below the clamp at 510, so a wrong ramp sample can show even at
                    // 16 bits.
                    int v = (x * 7 + y * 5 + comp * 40) % (c.maxSample + 1);
                    if (random() % 5 == 0)
                        v = static_cast<int>(random() % (c.maxSample + 1));
                    planes[comp].push_back(v);
                }
        // The prediction for the first sample is half the range, 32768; 0 - 32768 equals 32768
        // modulo 65536.
        if (c.precision == 16)
            planes[0][0] = 0;  // the first difference is 32768 (size 16)
        const std::vector<uint8_t> jpeg = EncodeLossless(c, width, height, planes);
        const std::vector<uint8_t> pixels = Decode(jpeg, width, height);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height * 4);
        for (int i = 0; i < width * height; ++i) {
            ASSERT_EQ(pixels[4 * i], Expected(planes[0][i], c.pointTransform)) << "pixel " << i;
            ASSERT_EQ(pixels[4 * i + 1], Expected(planes[1][i], c.pointTransform)) << "pixel " << i;
            // The third byte stays 0 even in the cases with three components, so the samples of
            // planes[2] are not compared.
            ASSERT_EQ(pixels[4 * i + 2], 0);
            ASSERT_EQ(pixels[4 * i + 3], 255);
        }
    }
}

TEST_F(Lossless, HeaderAndDecodeAndTheMissingSecondComponent)
{
    const LosslessCase c = {8, 1, 0, 2, 0, 255};
    std::vector<std::vector<int>> planes(2, std::vector<int>(8 * 4, 77));
    const std::vector<uint8_t> jpeg = EncodeLossless(c, 8, 4, planes);
    {
        JpegStream stream(jpeg, false);
        OvkBHJpegReadStorage reader;
        ASSERT_TRUE(reader.Open(stream.Get()));
        OvkBHJHeaderInfo h;
        ASSERT_TRUE(reader.ReadHeader(&h, false));
        EXPECT_EQ(h.frameMarker, 0xC3);
        // The header read succeeds for a lossless frame but reports no size, and Decode with a
        // writer returns false; the pixels in the other tests come through DecodeToTarget.
        EXPECT_EQ(h.width, 0);
        EXPECT_EQ(h.height, 0);
        reader.Rewind();
        OvkZTccb* b = m_buffers.Create();
        OvkBHJTccbWriter writer(&h, b, nullptr);
        EXPECT_FALSE(reader.Decode(&writer, false, false));
        (void)writer.Finish();
        (void)m_buffers.section->DeleteTccb(b);
    }
    // One component: the output's second byte would come from a component
    // the frame does not have; the decode is refused.
    const LosslessCase one = {8, 1, 0, 1, 0, 255};
    std::vector<std::vector<int>> plane(1, std::vector<int>(8 * 4, 77));
    EXPECT_TRUE(Decode(EncodeLossless(one, 8, 4, plane), 8, 4).empty());
}

TEST_F(Lossless, SampleToOutputByte)
{
    // 600 gives 255, 301 gives 150, 1 gives 0.
    const LosslessCase c = {12, 1, 0, 2, 0, 4095};
    // The second plane is the first with 600 and 1 exchanged, so swapped components would show in
    // pixels 0 and 2.
    std::vector<std::vector<int>> planes = {{600, 301, 1, 0}, {1, 301, 600, 0}};
    const std::vector<uint8_t> pixels = Decode(EncodeLossless(c, 4, 1, planes), 4, 1);
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[4], 150);
    EXPECT_EQ(pixels[8], 0);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[9], 255);
}

}  // namespace ovkbhj_lossless_test
}  // namespace
