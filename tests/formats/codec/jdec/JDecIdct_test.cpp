// The older JPEG decoder's inverse DCT and MCU assembly.
#include "../../../../OvkBasicLibs/formats/codec/jdec/JDecLocal.h"

#include <gtest/gtest.h>
#include <math.h>
#include <vector>

namespace {
namespace j_dec_idct_test {

const double kPi = 3.14159265358979323846;

// Records the rectangles handed to the pixel sink and the first plane's samples.
class RectRecorder : public JImageWriter {
public:
    // One WriteRect call; samples stays empty for a plane passed as null.
    struct Rect {
        int x, y, width, height;
        std::vector<int> samples[3];
    };
    void WriteRect(int x, int y, int width, int height, const JPlanes& planes) override
    {
        Rect r{x, y, width, height, {}};
        // Copies each plane as width × height values without gaps, so sample (x, y) is found at y
        // * width + x.
        for (int c = 0; c < 3; ++c)
            if (planes.plane[c])
                r.samples[c].assign(planes.plane[c], planes.plane[c] + width * height);
        rects.push_back(r);
    }
    std::vector<Rect> rects;
};

}  // namespace j_dec_idct_test
}  // namespace

TEST(JIDCT, DcOnlyBlockIsFlat)
{
    JIDCT idct;
    std::vector<uint16_t> q(64, 1);
    // A step other than 1 shows that the table given to SetQuant is really multiplied in.
    q[0] = 4;
    idct.SetQuant(q.data());
    int16_t block[64] = {2};  // d × q = 8
    int out[64];
    idct.Transform(block, out);
    for (int v : out)
        EXPECT_EQ(v, 4) << "trunc(8 × 0.5): one sample step at fourfold scale";
    block[0] = -3;  // -12 × 0.5 = -6
    idct.Transform(block, out);
    EXPECT_EQ(out[0], -6);
    EXPECT_EQ(out[63], -6);
}

// With every quantiser step at 1 the coefficients enter unscaled. They sit in row order, v * 8 +
// u, not in zigzag order: block[8] is the first vertical term and block[27] is u = 3, v = 3.
TEST(JIDCT, MatchesTheTransformItApproximates)
{
    using namespace j_dec_idct_test;
    // A few AC terms against the inverse DCT formula, at the fourfold scale.
    JIDCT idct;
    std::vector<uint16_t> q(64, 1);
    idct.SetQuant(q.data());
    int16_t block[64] = {};
    block[0] = 80;
    block[1] = -30;
    block[8] = 24;
    block[9] = 12;
    block[27] = -7;
    int out[64];
    idct.Transform(block, out);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    const double cu = u ? 1 : 1 / sqrt(2.0), cv = v ? 1 : 1 / sqrt(2.0);
                    sum += cu * cv * block[v * 8 + u] * cos((2 * x + 1) * u * kPi / 16) *
                           cos((2 * y + 1) * v * kPi / 16);
                }
            const double expected = sum / 4 * 4;  // f = sum / 4; samples at four times f
            // The results are whole numbers, so cutting off the fraction alone can cost almost 1;
            // the rest of the margin is for small arithmetic error.
            EXPECT_NEAR(out[y * 8 + x], expected, 1.01) << x << "," << y;
        }
}

// Four luma blocks in a 2 x 2 square and one block for each chroma component make a 16 x 16 MCU.
// The calls go in the order the writer needs: tables set, blocks fetched, coefficients filled in,
// then PutMcu with the same MCU number.
TEST(JCoefWriter, AssemblesA420Mcu)
{
    JHeaderInfo h = {};
    h.components = 3;
    h.component[0] = {1, 0, 0, 0, 1, 1};
    h.component[1] = {2, 0, 0, 0, 2, 2};
    h.component[2] = {3, 0, 0, 0, 2, 2};
    JMcuLayout f = {};
    f.blocksPerMcu = 6;
    f.hMax = f.vMax = 2;
    f.blocks[0] = 4, f.blocks[1] = f.blocks[2] = 1;
    f.h[0] = f.v[0] = 2;
    f.h[1] = f.v[1] = f.h[2] = f.v[2] = 1;
    f.mcusPerRow = 3;
    f.mcuRows = 2;
    j_dec_idct_test::RectRecorder sink;
    JCoefWriter w(h, f, &sink);
    std::vector<uint16_t> q(64, 1);
    for (int c = 0; c < 3; ++c)
        w.SetQuant(c, q.data());
    int16_t* blocks[kJMaxMcuBlocks];
    // Fills the array with pointers to storage that the test neither allocates nor frees. Only the
    // DC terms are set below, which relies on the other 63 being zero.
    w.GetBlocks(f, 4, blocks);
    // Y blocks carry DC 2, 4, 6, 8 (samples 1, 2, 3, 4); Cb 10 (5); Cr 12 (6).
    for (int b = 0; b < 6; ++b)
        blocks[b][0] = static_cast<int16_t>(2 * (b + 1));
    w.PutMcu(f, 4, blocks);
    ASSERT_EQ(sink.rects.size(), 1u);
    const j_dec_idct_test::RectRecorder::Rect& r = sink.rects[0];
    // MCU 4 with three to a row is column 4 % 3 = 1, row 4 / 3 = 1, hence (16, 16).
    EXPECT_EQ(r.x, 16);
    EXPECT_EQ(r.y, 16);
    EXPECT_EQ(r.width, 16);
    EXPECT_EQ(r.height, 16);
    EXPECT_EQ(r.samples[0][0], 1);
    EXPECT_EQ(r.samples[0][8], 2) << "the second Y block at (8, 0)";
    EXPECT_EQ(r.samples[0][8 * 16], 3) << "the third at (0, 8)";
    // Index 143 is row 8, column 15, inside the fourth luma block.
    EXPECT_EQ(r.samples[0][8 * 16 + 15], 4);
    for (int i : {0, 1, 16, 17, 255})
        EXPECT_EQ(r.samples[1][static_cast<size_t>(i)], 5) << "a chroma sample fills a 2 x 2 cell";
    EXPECT_EQ(r.samples[2][255], 6);

    // GetBlocks of this writer hands out cleared blocks.
    w.GetBlocks(f, 0, blocks);
    // This block held a DC of 2 for the last MCU. Without the clearing, old coefficients would
    // leak into the next one.
    EXPECT_EQ(blocks[0][0], 0);
}

// Each sample is spread over 3 columns and 2 rows, so 8 x 8 becomes 24 x 16 with a line step of
// 24. Sample (column, row) starts at row * 2 * 24 + column * 3: sample 8, the first of row 1,
// appears at index 48. The -1 fill would expose a checked cell left unwritten.
TEST(JCoefWriter, Replicate)
{
    int results[64];
    for (int i = 0; i < 64; ++i)
        results[i] = i;
    std::vector<int> area(24 * 16, -1);
    JCoefWriter::Replicate(results, area.data(), 3, 2, 24);
    EXPECT_EQ(area[0], 0);
    EXPECT_EQ(area[2], 0);
    EXPECT_EQ(area[3], 1);
    EXPECT_EQ(area[24 + 2], 0);
    EXPECT_EQ(area[2 * 24], 8);
    EXPECT_EQ(area[15 * 24 + 23], 63);
}
