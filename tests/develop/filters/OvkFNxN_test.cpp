// The neighbourhood base against a plain convolution and against
// ImageMagick's: kernels of every size and shape (box kernels on the split
// lists, scattered ones on the sparse list, a 17 x 17 one past the lists'
// capacity on the whole difference kernel), both colour formats, pictures
// as narrow as one pixel; the block's clamps, the margins and the alpha
// modes.
#include "OvkFNxN.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "NeighbourhoodTestSupport.h"
#include "TestSupport.h"

using nxn_test::Row;

namespace {
namespace ovkf_nx_n_test {

struct KernelCase {
    const char* name;
    int n;
    int divisor;
    int multiplier;
    int offset;
    int shape;  // 0 box of ones, 1 random in -3 .. 3, 2 random dense in -50 .. 50, 3 disc of -1 with a centre
    OvkFNxN::Path path48;
};

OvkFNxNBlock MakeBlock(const KernelCase& c, uint32_t seed)
{
    OvkFNxNBlock b = nxn_test::DefaultBlock();
    std::mt19937 random(seed);
    b.size = c.n;
    b.maxSize = 63;
    b.divisor = c.divisor;
    b.multiplier = c.multiplier;
    b.offset = c.offset;
    b.kernel[1 * OvkFNxNBlock::kMaxSize + 1] = 0;
    const int half = c.n / 2;
    for (int y = 0; y < c.n; ++y)
        for (int x = 0; x < c.n; ++x) {
            int32_t v = 1;
            if (c.shape == 1)
                v = random() % 4 == 0 ? int32_t(random() % 7) - 3 : 0;
            else if (c.shape == 2)
                v = int32_t(random() % 101) - 50;
            else if (c.shape == 3)
                v = (x - half) * (x - half) + (y - half) * (y - half) <= half * half ? -1 : 0;
            b.kernel[y * OvkFNxNBlock::kMaxSize + x] = v;
        }
    if (c.shape == 3)
        b.kernel[half * OvkFNxNBlock::kMaxSize + half] = 4 * c.n * c.n;
    return b;
}

const KernelCase kKernels[] = {
    {"3x3 box", 3, 9, 1, 0, 0, OvkFNxN::Path::Whole},
    {"5x5 box", 5, 25, 1, 0, 0, OvkFNxN::Path::Split},
    {"7x7 scattered", 7, 5, 2, 100, 1, OvkFNxN::Path::Split},
    {"9x9 disc", 9, 100, 1, 0, 3, OvkFNxN::Path::Split},
    {"11x11 dense", 11, 700, 3, -20, 2, OvkFNxN::Path::Split},
    {"17x17 dense", 17, 1000, 1, 7, 2, OvkFNxN::Path::Whole},
    {"21x21 box", 21, 441, 1, 0, 0, OvkFNxN::Path::Split},
    // 3 x 3 kernels of 48-bit pixels are summed directly.
    {"3x3 dense", 3, 37, 2, -5, 2, OvkFNxN::Path::Whole},
    {"3x3 cross", 3, 12, 1, 0, 3, OvkFNxN::Path::Whole},
};

}  // namespace ovkf_nx_n_test
}  // namespace

TEST(OvkFNxN, MatchesThePlainConvolution)
{
    using namespace ovkf_nx_n_test;
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1, 1}, {2, 5}, {23, 9}, {40, 3}};
    for (const KernelCase& c : kKernels)
        for (int bits : {48, 64})
            for (const Size& s : sizes) {
                std::unique_ptr<OvkFNxN> f(new OvkFNxN);
                OvkFNxNBlock b = MakeBlock(c, uint32_t(c.n * 7 + bits));
                const int words = bits / 16;
                const std::vector<Row> in = nxn_test::Random(s.width, s.height, words, uint32_t(s.width + c.n));
                const std::vector<Row> out = stage_test::RunStage(f.get(), in, bits, s.width, words, &b);
                ASSERT_EQ(out.size(), in.size()) << c.name;
                EXPECT_EQ(out, nxn_test::Reference(in, words, b))
                    << c.name << " " << bits << " " << s.width << "x" << s.height;
                const OvkFNxN::Path path = bits == 48                         ? c.path48
                                           : c.path48 == OvkFNxN::Path::Split ? OvkFNxN::Path::Sparse
                                                                              : c.path48;
                EXPECT_EQ(f->ChoosePath(bits == 48), path) << c.name;
            }
}

// 17 x 17 random coefficients leave nearly every difference entry non-zero:
// far more than the lists hold.
TEST(OvkFNxN, LargeKernelRunsOnTheWholeDifferenceKernel)
{
    using namespace ovkf_nx_n_test;
    std::unique_ptr<OvkFNxN> f(new OvkFNxN);
    OvkFNxNBlock b = MakeBlock(kKernels[5], 3);
    const OvkFImageDescription d = stage_test::Describe(48, 30, 4);
    ASSERT_EQ(f->Setup(&d, nullptr, stage_test::Words::Pull, &b), kOvkOk);
    int nonZero = 0;
    for (int y = 0; y < 17; ++y)
        for (int t = 0; t <= 17; ++t)
            nonZero += f->GetDifference(y, t) != 0;
    EXPECT_GT(nonZero, 252);
    EXPECT_FALSE(f->HasSparseList());
    EXPECT_FALSE(f->HasSplitLists());
    EXPECT_EQ(f->ChoosePath(true), OvkFNxN::Path::Whole);
}

// The identity passes every value through, 0 and the top included (the
// reciprocal division once made v - 1 of it).
TEST(OvkFNxN, DefaultBlockIsTheIdentity)
{
    std::vector<Row> in = nxn_test::Random(17, 6, 3, 5, 65535);
    in[0][0] = 0;
    in[0][1] = 1;
    in[0][2] = 65535;
    std::unique_ptr<OvkFNxN> f(new OvkFNxN);
    EXPECT_EQ(stage_test::RunStage(f.get(), in, 48, 17, 3, nullptr), in);
}

TEST(OvkFNxN, SizesAreClampedAndMarginsFollow)
{
    struct Case {
        int size, maxSize, n;
    };
    const Case cases[] = {{2, 21, 3}, {40, 21, 21}, {40, 100, 40}, {100, 100, 63}, {9, 1, 3}, {-5, 21, 3}};
    for (const Case& c : cases) {
        std::unique_ptr<OvkFNxN> f(new OvkFNxN);
        OvkFNxNBlock b = nxn_test::DefaultBlock();
        b.size = c.size;
        b.maxSize = c.maxSize;
        const OvkFImageDescription d = stage_test::Describe(64, 8, 8);
        ASSERT_EQ(f->Setup(&d, nullptr, stage_test::Words::Pull, &b), kOvkOk);
        EXPECT_EQ(f->GetKernelSize(), c.n) << c.size << " " << c.maxSize;
        EXPECT_EQ(f->GetWindowLines(), c.n);
        OvkZRect m;
        ASSERT_EQ(f->GetMargins(&m, &d, &b), kOvkOk);
        EXPECT_EQ(m, OvkZRect(-(c.n / 2), -(c.n / 2), c.n - c.n / 2, c.n - c.n / 2));
    }
    std::unique_ptr<OvkFNxN> f(new OvkFNxN);
    OvkFNxNBlock b = nxn_test::DefaultBlock();
    b.size = 4;
    OvkZRect m;
    ASSERT_EQ(f->GetMargins(&m, nullptr, &b), kOvkOk);
    EXPECT_EQ(m, OvkZRect(-2, -2, 2, 2));
    ASSERT_EQ(f->GetMargins(&m, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(m, OvkZRect(-1, -1, 2, 2));
}

TEST(OvkFNxN, RefusesOtherFormatsAndAnalysis)
{
    std::unique_ptr<OvkFNxN> f(new OvkFNxN);
    for (int bits : {0, 24, 32, 80, 112}) {
        const OvkFImageDescription d = stage_test::Describe(bits, 8, 8);
        EXPECT_EQ(f->Setup(&d, nullptr, stage_test::Words::Pull, nullptr), kOvkFErrBitsPerPixel) << bits;
    }
    EXPECT_EQ(f->PreScan(nullptr, nullptr, nullptr, nullptr, 0), kOvkFErrNotSupported);
    EXPECT_EQ(f->ProcessRowInPlace(nullptr, 0), kOvkFErrNotSupported);
    EXPECT_FALSE(f->IsPointFilter());
    int32_t info[2] = {};
    EXPECT_EQ(f->GetParamInfo(info), kOvkOk);
    EXPECT_EQ(info[1], 16136);
}

// A divisor of 0 divides by 1 instead of faulting; huge coefficients and
// multipliers saturate instead of wrapping.
TEST(OvkFNxN, HostileBlocksGiveClampedResults)
{
    const std::vector<Row> in = stage_test::Flat(9, 4, {4000, 2000, 0});
    std::unique_ptr<OvkFNxN> f(new OvkFNxN);
    OvkFNxNBlock b = nxn_test::DefaultBlock();
    b.divisor = 0;
    EXPECT_EQ(stage_test::RunStage(f.get(), in, 48, 9, 3, &b), in);
    b = nxn_test::DefaultBlock();
    for (int i = 0; i < 9; ++i)
        b.kernel[(i / 3) * OvkFNxNBlock::kMaxSize + i % 3] = INT32_MAX;
    b.multiplier = INT32_MAX;
    const std::vector<Row> out = stage_test::RunStage(f.get(), in, 48, 9, 3, &b);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[1][0], 65535);
    EXPECT_EQ(out[1][2], 0);
    b.multiplier = -INT32_MAX;
    EXPECT_EQ(stage_test::RunStage(f.get(), in, 48, 9, 3, &b)[1][0], 0);
}

TEST(OvkFNxN, AlphaModes)
{
    using namespace ovkf_nx_n_test;
    // A 5 x 5 box over varying alpha.
    OvkFNxNBlock box = MakeBlock(kKernels[1], 1);
    std::vector<Row> in = nxn_test::Random(12, 7, 4, 11);
    {
        // Colour only: colour from the alpha-weighted sums, the centre's alpha.
        OvkFImageDescription d = stage_test::Describe(64, 12, 7);
        d.channelMode = 3;
        std::unique_ptr<OvkFNxN> f(new OvkFNxN);
        const std::vector<Row> out = stage_test::RunStage(f.get(), in, 64, 12, 4, &box, &d);
        ASSERT_EQ(out.size(), in.size());
        for (size_t y = 0; y < in.size(); ++y)
            for (int x = 0; x < 12; ++x) {
                EXPECT_EQ(out[y][size_t(x) * 4 + 3], in[y][size_t(x) * 4 + 3]);
                // The weighted mean lies inside the window's range.
                int64_t w = 0, t = 0;
                for (int i = -2; i <= 2; ++i)
                    for (int j = -2; j <= 2; ++j) {
                        const int yy = std::min(std::max(int(y) + i, 0), 6), xx = std::min(std::max(x + j, 0), 11);
                        const uint16_t* p = &in[size_t(yy)][size_t(xx) * 4];
                        w += p[3] / 64;
                        t += int64_t(p[3] / 64) * p[0];
                    }
                const int64_t v = w * 25 / 1 / 25;
                if (v != 0) {
                    EXPECT_EQ(out[y][size_t(x) * 4], nxn_test::Clamp16(t / v)) << x << "," << y;
                }
            }
    }
    {
        // Alpha only, keeping the smaller: alpha never rises, colour stays.
        OvkFImageDescription d = stage_test::Describe(64, 12, 7);
        d.channelMode = 5;
        box.alphaOp = 1;
        std::unique_ptr<OvkFNxN> f(new OvkFNxN);
        const std::vector<Row> out = stage_test::RunStage(f.get(), in, 64, 12, 4, &box, &d);
        ASSERT_EQ(out.size(), in.size());
        bool lowered = false;
        for (size_t y = 0; y < in.size(); ++y)
            for (int x = 0; x < 12; ++x) {
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(out[y][size_t(x) * 4 + c], in[y][size_t(x) * 4 + c]);
                EXPECT_LE(out[y][size_t(x) * 4 + 3], in[y][size_t(x) * 4 + 3]);
                lowered |= out[y][size_t(x) * 4 + 3] < in[y][size_t(x) * 4 + 3];
            }
        EXPECT_TRUE(lowered);
    }
    {
        // Alpha below 64 everywhere makes every weight 0: pixels are copied.
        OvkFImageDescription d = stage_test::Describe(64, 12, 7);
        d.channelMode = 4;
        const std::vector<Row> faint = stage_test::Flat(12, 7, {100, 2000, 3000, 63});
        std::unique_ptr<OvkFNxN> f(new OvkFNxN);
        EXPECT_EQ(stage_test::RunStage(f.get(), faint, 64, 12, 4, &box, &d), faint);
    }
}

TEST(OvkFNxN, PullFailureIsAnswered)
{
    std::unique_ptr<OvkFNxN> f(new OvkFNxN);
    stage_test::Words source;  // no rows: every pull fails
    const OvkFImageDescription d = stage_test::Describe(48, 4, 4);
    ASSERT_EQ(f->Setup(&d, nullptr, stage_test::Words::Pull, nullptr), kOvkOk);
    std::vector<uint16_t> row(12);
    EXPECT_EQ(f->ProcessRow(&source, row.data()), -4321);
}

// ImageMagick's unscaled correlation (edges repeated, results held in 16
// bits) judges a random 5 x 5 kernel with divisor 1 over a 16-bit picture.
TEST(OvkFNxN, ImageMagickConvolvesAlike)
{
    ASSERT_TRUE(corvane_test::HostToolAvailable("convert"));
    const int width = 29, height = 11;
    const std::vector<Row> in = nxn_test::Random(width, height, 3, 21);
    OvkFNxNBlock b = nxn_test::DefaultBlock();
    b.size = 5;
    std::mt19937 random(8);
    std::string kernel = "5x5:";
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const int32_t v = int32_t(random() % 9) - 3;
            b.kernel[y * OvkFNxNBlock::kMaxSize + x] = v;
            kernel += (y || x ? "," : "") + std::to_string(v);
        }
    std::unique_ptr<OvkFNxN> f(new OvkFNxN);
    const std::vector<Row> out = stage_test::RunStage(f.get(), in, 48, width, 3, &b);
    ASSERT_EQ(out.size(), size_t(height));

    // The picture as a 16-bit PPM: red, green, blue, most significant byte first.
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    std::vector<uint8_t> ppm(header.begin(), header.end());
    for (const Row& r : in)
        for (int x = 0; x < width; ++x)
            for (int c = 2; c >= 0; --c) {
                ppm.push_back(uint8_t(r[size_t(x) * 3 + c] >> 8));
                ppm.push_back(uint8_t(r[size_t(x) * 3 + c]));
            }
    corvane_test::TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("in.ppm"), ppm));
    const std::string command = "convert '" + corvane_test::UnixPath(folder.File("in.ppm")) +
                                "' -define convolve:scale=1 -virtual-pixel edge -morphology Correlate '" + kernel +
                                "' -depth 16 '" + corvane_test::UnixPath(folder.File("out.ppm")) + "'";
    std::string output;
    ASSERT_EQ(corvane_test::RunHostCommand(command, &output), 0) << output;
    std::vector<uint8_t> judged;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("out.ppm"), &judged));
    ASSERT_EQ(judged.size(), ppm.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t at = header.size() + (size_t(y * width + x) * 3 + size_t(2 - c)) * 2;
                const uint16_t v = uint16_t(judged[at] << 8 | judged[at + 1]);
                ASSERT_EQ(out[size_t(y)][size_t(x) * 3 + c], v) << x << "," << y << "," << c;
            }
}

// 3 x 3 kernels of multiplier 1 over 48-bit rows run in SSE2: against the
// portable form and the plain convolution over the whole sample range,
// widths around the eight-sample steps, negative divisors and offsets
// (both clamps), coefficients whose sizes sum to the form's limit (32767)
// and one past it (the portable form then). Kernels with zero taps (sides
// only, corners only, the centre and its sides, none, ramps without the
// top-left tap, and each with one to three of its sides dropped) read only
// the others. Samples over the whole range, at most 16383 (where a kernel of
// the centre and up to four taps of one weight adds those first), and at
// most 16383 but for one row (the windows that hold it do not).
// Without an offset, coefficients whose sizes sum to at most 256 take float
// quotients (positive and negative divisors, the sum at 256 and the divisor
// at 2^24, the float's limits); positive divisors otherwise take
// whole-number quotients: odd, power-of-two and large ones, sums of both
// signs up to the limit, and 257 and 2^24 + 1 just past the float's.
TEST(OvkFNxN, VectorFormOfThreeByThreeEqualsThePortableForm)
{
    struct Case {
        int32_t centre, side, corner;
        int divisor, offset;
        bool vector;
        int32_t ramp;  // added times 3 i + j to tap (i, j): a kernel that is not symmetric
    };
    const Case cases[] = {{68, -1, -1, 60, 0, true},
                          {4, 2, 1, 16, 0, true},
                          {-9, 3, -2, -7, 300, true},
                          {32759, -1, -1, 32751, -5, true},
                          {767, 4000, 4000, 1, 0, true},
                          {32760, -1, -1, 3, 0, false},
                          {1, 0, 0, 0, 0, true},
                          {0, -3000, 3000, 2, 40000, true},
                          {-9, 3, -2, 7, 0, true},
                          {32759, -1, -1, 32751, 0, true},
                          {-767, -4000, -4000, 1, 0, true},
                          {0, -3000, 3000, 5, 0, true},
                          {-20000, 1000, 1500, 3, 0, true},
                          {30000, -500, 150, 65536, 0, true},
                          {34, -1, 0, 30, 0, true},
                          {34, -1, 0, -30, 0, true},
                          {0, 5, 0, 20, 0, true},
                          {0, 0, -7, -3, 0, true},
                          {0, 0, 0, 9, 0, true},
                          {248, -1, -1, 3, 0, true},
                          {249, -1, -1, 3, 0, true},
                          {256, 0, 0, 16777216, 0, true},
                          {-256, 0, 0, -16777216, 0, true},
                          {2000, 7, 0, 16777217, 0, true},
                          {0, 0, 0, 20, 0, true, 1},
                          {-40, 0, 0, 3, 0, true, 5},
                          {0, 0, 0, 7, 0, true, 500}};
    const int widths[] = {1, 2, 3, 4, 5, 6, 7, 9, 13, 40};
    uint32_t seed = 11;
    for (const Case& c : cases)
        for (int w : widths)
            for (int samples = 0; samples < 3; ++samples)
                for (int dropped = 0; dropped < 4; ++dropped) {
                    OvkFNxNBlock b = nxn_test::DefaultBlock();
                    b.size = 3;
                    b.divisor = c.divisor;
                    b.offset = c.offset;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j)
                            b.kernel[i * OvkFNxNBlock::kMaxSize + j] = (i == 1 && j == 1   ? c.centre
                                                                        : i == 1 || j == 1 ? c.side
                                                                                           : c.corner) +
                                                                       c.ramp * (3 * i + j);
                    // The first sides dropped: groups of three, two and one.
                    const int sides[3][2] = {{0, 1}, {1, 0}, {1, 2}};
                    for (int d = 0; d < dropped; ++d)
                        b.kernel[sides[d][0] * OvkFNxNBlock::kMaxSize + sides[d][1]] = 0;
                    // Samples over the whole range, at most 16383, or at most
                    // 16383 but for one row.
                    const int top = samples == 0 ? 65535 : 16383;
                    std::vector<Row> in = nxn_test::Random(w, 5, 3, seed++, top);
                    for (size_t y = 0; y < in.size(); ++y)
                        for (uint16_t& v : in[y]) {
                            seed = seed * 1664525u + 1013904223u;
                            if ((seed >> 29) == 0)
                                v = (seed >> 8) & 1 ? uint16_t(samples == 2 && y == 3 ? 65535 : top) : 0;
                        }
                    std::unique_ptr<OvkFNxN> vector(new OvkFNxN), portable(new OvkFNxN);
                    portable->UseVectorPath(false);
                    const std::vector<Row> a = stage_test::RunStage(vector.get(), in, 48, w, 3, &b);
                    const std::vector<Row> r = stage_test::RunStage(portable.get(), in, 48, w, 3, &b);
                    if (dropped == 0) {
                        EXPECT_EQ(vector->HasVectorKernel(), c.vector) << c.centre << ", " << w;
                    }
                    ASSERT_EQ(a.size(), in.size());
                    const std::string what = "centre " + std::to_string(c.centre) + ", width " + std::to_string(w) +
                                             ", samples " + std::to_string(samples) + ", dropped " +
                                             std::to_string(dropped);
                    EXPECT_EQ(a, r) << what;
                    EXPECT_EQ(a, nxn_test::Reference(in, 3, b)) << what;
                }
}

// The quotients of the 3 x 3 SSE2 form over every sample value: a kernel of
// the centre alone over rows holding each of 0 .. 65535 in some inner
// column (the SSE2 form's), with the centre at the float quotients' limit
// (256, both signs) and just past it (257, whole-number quotients), over
// divisors that keep the quotients inside 0 .. 65535 and under which a
// quotient through the float reciprocal, or a float quotient of 257 s,
// would be truncated wrong.
TEST(OvkFNxN, VectorFormDividesEverySampleValue)
{
    struct Case {
        int32_t centre, divisor;
    };
    const Case cases[] = {{256, 328}, {256, 332}, {-256, -328}, {255, 330}, {257, 257}, {257, 264}};
    const int width = 1025, words = 3, height = 24;  // 1023 inner pixels a row
    std::vector<Row> in(height, Row(size_t(width) * words));
    int32_t next = 0;
    for (Row& row : in)
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = i < 3 || i >= row.size() - 3 ? uint16_t(65535) : uint16_t(next++ & 0xFFFF);
    ASSERT_GE(next, 65536);
    for (const Case& c : cases) {
        OvkFNxNBlock b = nxn_test::DefaultBlock();
        b.size = 3;
        b.divisor = c.divisor;
        b.kernel[1 * OvkFNxNBlock::kMaxSize + 1] = c.centre;
        std::unique_ptr<OvkFNxN> f(new OvkFNxN);
        const std::vector<Row> out = stage_test::RunStage(f.get(), in, 48, width, words, &b);
        EXPECT_TRUE(f->HasVectorKernel());
        EXPECT_EQ(out, nxn_test::Reference(in, words, b)) << c.centre << " / " << c.divisor;
    }
}

// Samples at most 16383 under kernels of the centre and taps of one weight
// (one tap of 4 beside a centre of 252, the sizes' 256; the pre-sharpening's
// four sides of -1 beside 34) take their quotients as products with the
// least float at or above 1 / |divisor|: over many sums, for divisors
// under which the nearest float to 1 / |divisor| would truncate some wrong.
TEST(OvkFNxN, VectorFormOfSmallSamplesDividesExactly)
{
    struct Case {
        int32_t centre, side;
        bool oneSide;
        int divisor;
    };
    const Case cases[] = {{252, 4, true, 82},  {252, 4, true, 109}, {252, 4, true, -115},
                          {34, -1, false, 30}, {34, -1, false, 83}, {-252, -4, true, -94}};
    const int width = 1025, words = 3, height = 24;
    uint32_t seed = 4242;
    for (const Case& c : cases) {
        std::vector<Row> in = nxn_test::Random(width, height, words, seed++, 16383);
        OvkFNxNBlock b = nxn_test::DefaultBlock();
        b.size = 3;
        b.divisor = c.divisor;
        b.kernel[1 * OvkFNxNBlock::kMaxSize + 1] = c.centre;
        b.kernel[0 * OvkFNxNBlock::kMaxSize + 1] = c.side;
        if (!c.oneSide) {
            b.kernel[1 * OvkFNxNBlock::kMaxSize + 0] = c.side;
            b.kernel[1 * OvkFNxNBlock::kMaxSize + 2] = c.side;
            b.kernel[2 * OvkFNxNBlock::kMaxSize + 1] = c.side;
        }
        std::unique_ptr<OvkFNxN> f(new OvkFNxN);
        const std::vector<Row> out = stage_test::RunStage(f.get(), in, 48, width, words, &b);
        EXPECT_EQ(out, nxn_test::Reference(in, words, b)) << c.centre << ", " << c.side << " / " << c.divisor;
    }
}
