// Output rows of the development pipeline: highlight compression, output
// curves, the 8- and 16-bit conversions and the inspection views, through
// pipelines of the library's own stages (nearest neighbour only).
#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <vector>

#include "DevelopTestSupport.h"
#include "OvkFDevelop.h"

using develop_test::Description;
using develop_test::Mosaic;
using develop_test::PlainBlock;
using develop_test::RowSource;

namespace {
namespace ovkf_develop_output_test {

struct Developed {
    std::unique_ptr<OvkFDevelop> pipeline{new OvkFDevelop};
    RowSource source;
    int width = 0;

    OvkZResult Build(const OvkFDevelopParamBlock& block, int w, int h)
    {
        width = w;
        const OvkFImageDescription d = Description(48, w, h);
        EXPECT_EQ(pipeline->GetParamInfo(nullptr), kOvkOk);
        return pipeline->BuildPipeline(&d, nullptr, RowSource::Pull, &block, nullptr, nullptr);
    }
    std::vector<uint8_t> Row8(OvkZResult expected = kOvkOk)
    {
        std::vector<uint8_t> row(size_t(width) * 4, 0xEE);
        EXPECT_EQ(pipeline->ProcessRow(&source, row.data()), expected);
        return row;
    }
    std::vector<uint16_t> Row16(OvkZResult expected = kOvkOk)
    {
        std::vector<uint16_t> row(size_t(width) * 4, 0xEEEE);
        EXPECT_EQ(pipeline->ProcessRow16(&source, row.data()), expected);
        return row;
    }
};

}  // namespace ovkf_develop_output_test
}  // namespace

TEST(OvkFDevelopOutput, HighlightCompression)
{
    struct Case {
        uint16_t in[3];
        uint16_t out[3];
    };
    const Case kCases[] = {
        {{5000, 4000, 3000}, {4087, 3781, 3218}},  // channel 0 replaced by 4543, the largest
        {{5000, 6000, 7000}, {4087, 4087, 4087}},  // all three above
        {{100, 4087, 200}, {100, 4087, 200}},      // none above: unchanged
        {{0, 0, 65535}, {0, 0, 4087}},
        {{4088, 0, 4088}, {4087, 0, 4087}},  // two above, the third kept
    };
    for (const Case& c : kCases) {
        uint16_t p[4] = {c.in[0], c.in[1], c.in[2], 9};
        OvkFDevelop::CompressHighlights(p);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p[i], c.out[i]) << c.in[0] << " " << i;
        EXPECT_EQ(p[3], 9);
    }
    // Whatever comes in, the largest ends at 4087 and nothing leaves 0 .. 4087.
    for (uint32_t seed = 1; seed < 3000; ++seed) {
        uint32_t v = seed * 2654435761u;
        uint16_t p[4] = {uint16_t(v & 0xFFFF), uint16_t((v >> 8) & 0x1FFF), uint16_t((v >> 16) & 0x3FFF), 0};
        const bool above = p[0] > 4087 || p[1] > 4087 || p[2] > 4087;
        OvkFDevelop::CompressHighlights(p);
        for (int i = 0; i < 3; ++i) {
            ASSERT_LE(p[i], above ? 4087 : 65535) << seed;
        }
        if (above) {
            ASSERT_TRUE(p[0] == 4087 || p[1] == 4087 || p[2] == 4087) << seed;
        }
    }
}

TEST(OvkFDevelopOutput, ConstantMosaicDevelopsToItsColour)
{
    using namespace ovkf_develop_output_test;
    // Identity levels, nearest neighbour, no matrix, gamma 1: the 16-bit
    // output is the colour scaled to 65535.
    OvkFDevelopParamBlock b;
    PlainBlock(&b);
    Developed d;
    d.source = Mosaic(6, 4, 300, 2000, 4000);
    ASSERT_EQ(d.Build(b, 6, 4), kOvkOk);
    const uint16_t expected[3] = {uint16_t(floor(300 * 65535.0 / 4087 + 0.5)),
                                  uint16_t(floor(2000 * 65535.0 / 4087 + 0.5)),
                                  uint16_t(floor(4000 * 65535.0 / 4087 + 0.5))};
    for (int y = 0; y < 4; ++y) {
        const auto row = d.Row16();
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(row[size_t(4 * x)], expected[0]) << x << "," << y;
            EXPECT_EQ(row[size_t(4 * x + 1)], expected[1]);
            EXPECT_EQ(row[size_t(4 * x + 2)], expected[2]);
            EXPECT_EQ(row[size_t(4 * x + 3)], 65535);
        }
    }
    EXPECT_EQ(d.pipeline->GetOutputRow(), 4);
    EXPECT_EQ(d.pipeline->End(), kOvkOk);
    EXPECT_EQ(d.pipeline->End(), kOvkOk);
}

TEST(OvkFDevelopOutput, EightBitsWithHighlightsAndCurves)
{
    using namespace ovkf_develop_output_test;
    // A matrix of 2 x identity pushes 3000 to 6000, past the working range.
    OvkFDevelopParamBlock b;
    PlainBlock(&b);
    b.matrixCount = 1;
    b.SetMatrix(0, OvkZMatrix3::Identity() * 2.0);
    b.highlightSoftClip = 0;
    b.gammaB = b.gammaG = b.gammaR = 1.8;
    Developed d;
    d.source = Mosaic(4, 2, 3000, 1000, 500);
    ASSERT_EQ(d.Build(b, 4, 2), kOvkOk);
    auto row = d.Row8();
    EXPECT_EQ(row[0], 255);  // 6000 without the soft clip
    EXPECT_EQ(row[1], uint8_t(floor(255 * pow(2000 / 4087.0, 1 / 1.8) + 0.5)));
    EXPECT_EQ(row[3], 255);

    // With output curves the sample first becomes outCurves[c][4087].
    b.outCurvesOn = 1;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4088; ++i)
            b.outCurves[c][i] = uint16_t(i / 2);
    Developed e;
    e.source = Mosaic(4, 2, 3000, 1000, 500);
    ASSERT_EQ(e.Build(b, 4, 2), kOvkOk);
    row = e.Row8();
    EXPECT_EQ(row[0], uint8_t(floor(255 * pow(2043 / 4087.0, 1 / 1.8) + 0.5)));
    EXPECT_EQ(row[1], uint8_t(floor(255 * pow(1000 / 4087.0, 1 / 1.8) + 0.5)));
}

// The 8-bit conversion of output mode 0 against a plain one (highlights
// compressed, then each sample through its own channel's table, 255 above
// 4087), in its SSE2 and portable forms: widths around the four-pixel
// groups, with and without compression, rows of working-range samples
// where a few pixels (alone or in runs) pass 4087.
TEST(OvkFDevelopOutput, EightBitFormsMatchThePlainConversion)
{
    OvkFGamma12to8 gamma;
    gamma.Set(1.8, 2.2, 1.0, 255, 240, 200, false);
    const int widths[] = {1, 3, 4, 5, 8, 13, 37};
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const int w : widths)
        for (const bool clip : {true, false}) {
            std::vector<uint16_t> pixels(size_t(w) * 4);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = uint16_t(next() % 4088);
            for (int x = 0; x < w; ++x)
                if (next() % 5 == 0 || (x >= 8 && x < 12))
                    pixels[size_t(4 * x + next() % 4)] = uint16_t(4088 + next() % (65536 - 4088));
            std::vector<uint16_t> plain = pixels;
            std::vector<uint8_t> expected(size_t(w) * 4);
            for (int x = 0; x < w; ++x) {
                uint16_t* p = &plain[size_t(4 * x)];
                if (clip && (p[0] > 4087 || p[1] > 4087 || p[2] > 4087))
                    OvkFDevelop::CompressHighlights(p);
                for (int c = 0; c < 3; ++c)
                    expected[size_t(4 * x + c)] = p[c] > 4087 ? 255 : gamma.Lookup(c, p[c]);
                expected[size_t(4 * x + 3)] = 255;
            }
            for (const bool vector : {true, false}) {
                std::vector<uint16_t> row = pixels;
                std::vector<uint8_t> out(size_t(w) * 4, 0xEE);
                OvkFDevelop::ToEightBits(row.data(), w, clip, gamma, out.data(), vector);
                EXPECT_EQ(out, expected) << w << (clip ? " compressed" : "") << (vector ? " (SSE2)" : "");
                EXPECT_EQ(row, plain) << w << (clip ? " compressed" : "") << (vector ? " (SSE2)" : "");
            }
        }
}

TEST(OvkFDevelopOutput, SixteenBitEnds)
{
    using namespace ovkf_develop_output_test;
    for (double gamma : {1.0, 1.8, 0.45, 2.4}) {
        OvkFDevelopParamBlock b;
        PlainBlock(&b);
        b.gammaB = b.gammaG = b.gammaR = gamma;
        Developed d;
        d.source = Mosaic(2, 2, 0, 4087, 4087);
        ASSERT_EQ(d.Build(b, 2, 2), kOvkOk);
        const auto row = d.Row16();
        EXPECT_EQ(row[0], 0) << gamma;
        EXPECT_EQ(row[1], 65535) << gamma;
        EXPECT_EQ(row[2], 65535) << gamma;
    }
}

TEST(OvkFDevelopOutput, ColourFilterArrayView)
{
    using namespace ovkf_develop_output_test;
    OvkFDevelopParamBlock b;
    PlainBlock(&b);
    b.outputMode = 1;
    Developed d;
    d.source = Mosaic(4, 2, 1000, 2000, 4087);
    ASSERT_EQ(d.Build(b, 4, 2), kOvkOk);
    auto row = d.Row16();
    // Even row, even column: red only.
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 65535);
    EXPECT_EQ(row[3], 65535);
    EXPECT_EQ(row[5], 2000 * 65535 / 4087);  // green next to it
    row = d.Row16();
    EXPECT_EQ(row[4], 1000 * 65535 / 4087);  // odd row, odd column: blue
    EXPECT_EQ(row[5], 0);

    // 8 bits: scaled by whiteB, or by the working range without one.
    Developed e;
    e.source = Mosaic(4, 2, 1000, 2000, 4087);
    ASSERT_EQ(e.Build(b, 4, 2), kOvkOk);
    auto row8 = e.Row8();
    EXPECT_EQ(row8[2], 255);
    EXPECT_EQ(row8[5], 2000 * 255 / 4087);
    b.whiteB = 1000;
    Developed f;
    f.source = Mosaic(4, 2, 1000, 500, 4087);
    ASSERT_EQ(f.Build(b, 4, 2), kOvkOk);
    row8 = f.Row8();
    EXPECT_EQ(row8[2], 255);  // limited
    EXPECT_EQ(row8[5], 127);

    // At a reduction the raw rows would not fit: the view is refused.
    b.reduction = 2;
    Developed g;
    g.source = Mosaic(8, 4, 1000, 500, 4087);
    ASSERT_EQ(g.Build(b, 4, 2), kOvkOk);
    g.Row8(-1);
    g.Row16(-1);
    EXPECT_EQ(g.source.pulls, 0);
}

TEST(OvkFDevelopOutput, InspectionViewsAndRefusals)
{
    using namespace ovkf_develop_output_test;
    OvkFDevelopParamBlock b;
    PlainBlock(&b);
    // Mode 2: nearest neighbour's neutral analysis bytes.
    b.outputMode = 2;
    Developed d;
    d.source = Mosaic(4, 2, 1, 2, 3);
    ASSERT_EQ(d.Build(b, 4, 2), kOvkOk);
    auto row = d.Row8();
    EXPECT_EQ(row[0], 128);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 128);
    EXPECT_EQ(row[3], 255);
    d.Row16(-1);  // 16 bits only for modes 0 and 1

    // Mode 6: the reduced rows before the level tables, / 16.
    b.outputMode = 6;
    b.reduction = 2;
    Developed e;
    e.source = Mosaic(8, 4, 160, 320, 8000);
    ASSERT_EQ(e.Build(b, 4, 2), kOvkOk);
    row = e.Row8();
    EXPECT_EQ(row[0], 10);
    EXPECT_EQ(row[1], 20);
    EXPECT_EQ(row[2], 255);

    // Modes 3 (no NR), 4, 5 (no DGC) and others deliver nothing; outputRow
    // advances only on success for 8 bits, on every call for 16.
    for (int mode : {3, 4, 5, 7, -1, 100}) {
        b.outputMode = mode;
        b.reduction = 1;
        Developed f;
        f.source = Mosaic(4, 2, 1, 2, 3);
        ASSERT_EQ(f.Build(b, 4, 2), kOvkOk);
        const auto refused = f.Row8(-1);
        EXPECT_EQ(refused[0], 0xEE) << mode;
        EXPECT_EQ(f.pipeline->GetOutputRow(), 0);
        f.Row16(-1);
        EXPECT_EQ(f.pipeline->GetOutputRow(), 1);
        EXPECT_EQ(f.source.pulls, 0);
    }

    // Nothing built: refused.
    OvkFDevelop empty;
    uint8_t out[16];
    EXPECT_EQ(empty.ProcessRow(nullptr, out), -1);
    EXPECT_EQ(empty.ProcessRow16(nullptr, out), -1);
}
