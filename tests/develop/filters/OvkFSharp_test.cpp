// The sharpen and smooth filter: the disc kernels it builds for pictures of
// several sizes and blocks, strength 0 as the identity, flat areas kept,
// every accepted format and pictures down to one pixel.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "NeighbourhoodTestSupport.h"
#include "OvkFNxN.h"

using nxn_test::Row;

namespace {
namespace ovkf_sharp_test {

OvkFSharpBlock Defaults()
{
    OvkFSharpBlock b;
    OvkFSharp f;
    EXPECT_EQ(f.GetDefaultParameter(&b), kOvkOk);
    return b;
}

OvkFNxNBlock Kernel(const OvkFSharpBlock& b, int width, int height)
{
    const OvkFImageDescription d = stage_test::Describe(48, width, height);
    OvkFNxNBlock nb;
    OvkFSharp::BuildKernel(b, &d, &nb);
    return nb;
}

int32_t K(const OvkFNxNBlock& b, int i, int j)
{
    return b.kernel[i * OvkFNxNBlock::kMaxSize + j];
}

// Neighbours of weight w (not the centre) and the centre's weight.
void Count(const OvkFNxNBlock& b, int32_t w, int* count)
{
    *count = 0;
    for (int i = 0; i < b.size; ++i)
        for (int j = 0; j < b.size; ++j)
            if (!(i == b.size / 2 && j == b.size / 2) && K(b, i, j) == w)
                ++*count;
}

}  // namespace ovkf_sharp_test
}  // namespace

TEST(OvkFSharp, KernelOfASmallPicture)
{
    using namespace ovkf_sharp_test;
    const OvkFNxNBlock b = Kernel(Defaults(), 100, 100);
    EXPECT_EQ(b.size, 3);
    const int32_t expected[3][3] = {{0, -1, 0}, {-1, 12, -1}, {0, -1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(K(b, i, j), expected[i][j]) << i << "," << j;
    EXPECT_EQ(b.divisor, 8);
    EXPECT_EQ(b.multiplier, 1);
}

TEST(OvkFSharp, KernelOfALargePicture)
{
    using namespace ovkf_sharp_test;
    const OvkFNxNBlock b = Kernel(Defaults(), 3000, 2000);
    EXPECT_EQ(b.size, 9);
    int minusOnes = 0;
    Count(b, -1, &minusOnes);
    EXPECT_EQ(minusOnes, 80);
    EXPECT_EQ(K(b, 4, 4), 240);
    EXPECT_EQ(b.divisor, 160);
    OvkFSharp f;
    OvkZRect m;
    const OvkFImageDescription d = stage_test::Describe(48, 3000, 2000);
    ASSERT_EQ(f.GetMargins(&m, &d, nullptr), kOvkOk);
    EXPECT_EQ(m, OvkZRect(-4, -4, 5, 5));
}

TEST(OvkFSharp, FixedSizeThinningAndNegativeStrength)
{
    using namespace ovkf_sharp_test;
    OvkFSharpBlock s = Defaults();
    s.fixedSize = 8;
    OvkFNxNBlock b = Kernel(s, 3000, 2000);
    EXPECT_EQ(b.size, 9);
    EXPECT_EQ(K(b, 4, 0), -1);  // radius 4 reaches the middle of the edge
    EXPECT_EQ(K(b, 0, 0), 0);

    // Smoothing with thinning: the even rows weigh nothing.
    s = Defaults();
    s.sharpen = 0;
    s.fixedSize = 7;
    b = Kernel(s, 3000, 2000);
    ASSERT_EQ(b.size, 7);
    for (int j = 0; j < 7; ++j) {
        EXPECT_EQ(K(b, 0, j), 0);
        EXPECT_EQ(K(b, 2, j), 0);
        EXPECT_EQ(K(b, 4, j), 0);
    }
    EXPECT_EQ(K(b, 1, 3), 1);
    EXPECT_EQ(K(b, 3, 0), 1);

    // A negative strength: centre 1, divisor |1 - neighbours|.
    s = Defaults();
    s.strength = -3;
    b = Kernel(s, 100, 100);
    EXPECT_EQ(K(b, 1, 1), 1);
    EXPECT_EQ(b.divisor, 3);
}

// Strength 0 and a negative amount pass every pixel through unchanged, in
// both formats and at the picture's edges.
TEST(OvkFSharp, NothingToSharpenIsTheIdentity)
{
    for (int bits : {48, 64})
        for (int width : {1, 2, 13}) {
            const int words = bits / 16;
            const std::vector<Row> in = nxn_test::Random(width, 5, words, uint32_t(width), 65535);
            for (int variant = 0; variant < 2; ++variant) {
                OvkFSharpBlock s = ovkf_sharp_test::Defaults();
                if (variant == 0)
                    s.strength = 0;
                else
                    s.amount = -1;
                std::unique_ptr<OvkFSharp> f(new OvkFSharp);
                EXPECT_EQ(stage_test::RunStage(f.get(), in, bits, width, words, &s), in) << bits << " " << width;
            }
        }
}

// A flat picture stays flat under sharpening and smoothing of any size.
TEST(OvkFSharp, FlatPicturesStayFlat)
{
    for (int sharpen : {0, 1})
        for (int fixedSize : {0, 3, 5, 21}) {
            OvkFSharpBlock s = ovkf_sharp_test::Defaults();
            s.sharpen = uint8_t(sharpen);
            s.fixedSize = fixedSize;
            const std::vector<Row> in = stage_test::Flat(30, 7, {1234, 0, 4087, 999});
            std::unique_ptr<OvkFSharp> f(new OvkFSharp);
            EXPECT_EQ(stage_test::RunStage(f.get(), in, 64, 30, 4, &s), in) << sharpen << " " << fixedSize;
        }
}

// The filter is the base run with its kernel: the same as the plain
// convolution, also on tile-cutting rectangles of a larger picture.
TEST(OvkFSharp, RunsItsKernelThroughTheBase)
{
    OvkFSharpBlock s = ovkf_sharp_test::Defaults();
    s.amount = 2000;  // a disc of radius 24 for the whole buffer
    const std::vector<Row> in = nxn_test::Random(37, 11, 3, 9);
    OvkFImageDescription d = stage_test::Describe(48, 37, 11);
    d.imageWidth = 200;
    d.imageHeight = 120;
    std::unique_ptr<OvkFSharp> f(new OvkFSharp);
    const std::vector<Row> out = stage_test::RunStage(f.get(), in, 48, 37, 3, &s, &d);
    OvkFNxNBlock b;
    OvkFSharp::BuildKernel(s, &d, &b);
    EXPECT_EQ(b.size, 13);  // trunc(r / 2 + 1) with r = 24.4
    EXPECT_EQ(out, nxn_test::Reference(in, 3, b));
    s.sharpen = 0;
    OvkFSharp::BuildKernel(s, &d, &b);
    EXPECT_EQ(b.size, 21);
    EXPECT_EQ(stage_test::RunStage(f.get(), in, 48, 37, 3, &s, &d), nxn_test::Reference(in, 3, b));
}

TEST(OvkFSharp, RefusesOtherFormats)
{
    OvkFSharp f;
    for (int bits : {24, 32}) {
        const OvkFImageDescription d = stage_test::Describe(bits, 8, 8);
        EXPECT_EQ(f.Setup(&d, nullptr, stage_test::Words::Pull, nullptr), kOvkFErrBitsPerPixel);
    }
    int32_t info[2] = {};
    EXPECT_EQ(f.GetParamInfo(info), kOvkOk);
    EXPECT_EQ(info[0], 0);
    EXPECT_EQ(info[1], 256);
}
