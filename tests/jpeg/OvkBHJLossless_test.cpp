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

// Writes bits MSB first with byte stuffing.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>* out) : m_out(out) { }
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = static_cast<uint8_t>((m_byte << 1) | ((value >> i) & 1));
            if (++m_count == 8)
                Emit();
        }
    }
    // Pads the last byte with one bits.
    void Flush()
    {
        while (m_count != 0)
            Put(1, 1);
    }

private:
    void Emit()
    {
        m_out->push_back(m_byte);
        if (m_byte == 0xFF)
            m_out->push_back(0x00);
        m_byte = 0;
        m_count = 0;
    }
    std::vector<uint8_t>* m_out;
    uint8_t m_byte = 0;
    int m_count = 0;
};

struct LosslessCase {
    int precision;
    int predictor;
    int pointTransform;
    int components;
    int restartRows;  // restart interval in rows (0 none)
    int maxSample;
};

// The prediction rules the decoder follows: the first sample of the picture
// and of each restart interval from 2^(P - Pt - 1), the first row and the
// rows after a restart from the left, the first column from above.
int Predict(const LosslessCase& c, const std::vector<int>& rows, int width, int x, int y, bool first, bool hasPrevious)
{
    auto at = [&](int xx, int yy) { return rows[static_cast<size_t>(yy) * width + xx]; };
    if (first || (x == 0 && !hasPrevious))
        return 1 << (c.precision - c.pointTransform - 1);
    if (x == 0)
        return at(0, y - 1);
    if (!hasPrevious)
        return at(x - 1, y);
    const int ra = at(x - 1, y), rb = at(x, y - 1), rc = at(x - 1, y - 1);
    switch (c.predictor) {
    case 1:
        return ra;
    case 2:
        return rb;
    case 3:
        return rc;
    case 4:
        return ra + rb - rc;
    case 5:
        return ra + ((rb - rc) >> 1);
    case 6:
        return rb + ((ra - rc) >> 1);
    default:
        return (ra + rb) / 2;
    }
}

void Segment(std::vector<uint8_t>* out, int marker, const std::vector<uint8_t>& data)
{
    out->push_back(0xFF);
    out->push_back(static_cast<uint8_t>(marker));
    const size_t length = data.size() + 2;
    out->push_back(static_cast<uint8_t>(length >> 8));
    out->push_back(static_cast<uint8_t>(length));
    out->insert(out->end(), data.begin(), data.end());
}

// A lossless stream of the samples (one plane per component, reduced by the
// point transform as the encoder would).
std::vector<uint8_t> EncodeLossless(const LosslessCase& c, int width, int height,
                                    const std::vector<std::vector<int>>& planes)
{
    std::vector<uint8_t> out = {0xFF, 0xD8};
    std::vector<uint8_t> sof = {static_cast<uint8_t>(c.precision), static_cast<uint8_t>(height >> 8),
                                static_cast<uint8_t>(height),      static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(width),       static_cast<uint8_t>(c.components)};
    for (int i = 0; i < c.components; ++i) {
        sof.push_back(static_cast<uint8_t>(i + 1));
        sof.push_back(0x11);
        sof.push_back(0);
    }
    Segment(&out, 0xC3, sof);
    // Sizes 0 to 16, all coded in 5 bits.
    std::vector<uint8_t> dht = {0x00};
    for (int l = 1; l <= 16; ++l)
        dht.push_back(l == 5 ? 17 : 0);
    for (int s = 0; s <= 16; ++s)
        dht.push_back(static_cast<uint8_t>(s));
    Segment(&out, 0xC4, dht);
    const int interval = c.restartRows * width;
    if (interval > 0)
        Segment(&out, 0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)});
    std::vector<uint8_t> sos = {static_cast<uint8_t>(c.components)};
    for (int i = 0; i < c.components; ++i) {
        sos.push_back(static_cast<uint8_t>(i + 1));
        sos.push_back(0x00);
    }
    sos.push_back(static_cast<uint8_t>(c.predictor));
    sos.push_back(0);
    sos.push_back(static_cast<uint8_t>(c.pointTransform));
    Segment(&out, 0xDA, sos);

    std::vector<std::vector<int>> reduced(planes.size());
    for (size_t p = 0; p < planes.size(); ++p)
        for (int v : planes[p])
            reduced[p].push_back(v >> c.pointTransform);
    BitWriter bits(&out);
    bool first = true;
    bool hasPrevious = false;
    int position = 0;
    int restarts = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int comp = 0; comp < c.components; ++comp) {
                const int px = Predict(c, reduced[comp], width, x, y, first, hasPrevious);
                int diff = (reduced[comp][static_cast<size_t>(y) * width + x] - px) & 0xFFFF;
                if (diff >= 32768 && diff != 32768)
                    diff -= 65536;
                int size = 0;
                if (diff == 32768)
                    size = 16;
                else
                    for (int m = diff < 0 ? -diff : diff; m != 0; m >>= 1)
                        ++size;
                bits.Put(static_cast<uint32_t>(size), 5);
                if (size > 0 && size < 16)
                    bits.Put(static_cast<uint32_t>(diff < 0 ? diff + (1 << size) - 1 : diff), size);
            }
            first = false;
            ++position;
            if (interval > 0 && position % interval == 0 && position != width * height) {
                bits.Flush();
                out.push_back(0xFF);
                out.push_back(static_cast<uint8_t>(0xD0 + (restarts++ & 7)));
                first = true;
                hasPrevious = false;
            }
        }
        if (!first)
            hasPrevious = true;
    }
    bits.Flush();
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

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
    std::vector<LosslessCase> cases;
    for (int predictor = 1; predictor <= 7; ++predictor) {
        cases.push_back({8, predictor, 0, 2, 0, 255});
        cases.push_back({12, predictor, 2, 2, 0, 600});
        cases.push_back({8, predictor, 2, 3, 3, 255});
    }
    cases.push_back({16, 1, 0, 2, 0, 65535});
    cases.push_back({12, 4, 0, 2, 1, 511});  // every row an interval of its own
    const int width = 37, height = 23;
    std::mt19937 random(5);
    for (const LosslessCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "P " << c.precision << " predictor " << c.predictor << " Pt "
                                        << c.pointTransform << " components " << c.components << " restart "
                                        << c.restartRows);
        std::vector<std::vector<int>> planes(c.components);
        for (int comp = 0; comp < c.components; ++comp)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    int v = (x * 7 + y * 5 + comp * 40) % (c.maxSample + 1);
                    if (random() % 5 == 0)
                        v = static_cast<int>(random() % (c.maxSample + 1));
                    planes[comp].push_back(v);
                }
        if (c.precision == 16)
            planes[0][0] = 0;  // the first difference is 32768 (size 16)
        const std::vector<uint8_t> jpeg = EncodeLossless(c, width, height, planes);
        const std::vector<uint8_t> pixels = Decode(jpeg, width, height);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height * 4);
        for (int i = 0; i < width * height; ++i) {
            ASSERT_EQ(pixels[4 * i], Expected(planes[0][i], c.pointTransform)) << "pixel " << i;
            ASSERT_EQ(pixels[4 * i + 1], Expected(planes[1][i], c.pointTransform)) << "pixel " << i;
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
    std::vector<std::vector<int>> planes = {{600, 301, 1, 0}, {1, 301, 600, 0}};
    const std::vector<uint8_t> pixels = Decode(EncodeLossless(c, 4, 1, planes), 4, 1);
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[4], 150);
    EXPECT_EQ(pixels[8], 0);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[9], 255);
}

}  // namespace
