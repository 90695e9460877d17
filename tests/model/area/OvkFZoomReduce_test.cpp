// The reducing kernels: every kernel against a pixel-by-pixel reference of
// its rules on random pictures (portable and vector forms alike), the worked
// row and column cases, the alpha and halving cases, and box reductions
// judged by ImageMagick.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "AreaTestSupport.h"
#include "OvkFZoom.h"
#include "TestSupport.h"

using namespace area_test;

namespace {
namespace ovkf_zoom_reduce_test {

// Pixel of the source with rows repeated above and below the picture.
int32_t Src(const Picture& p, int32_t x, int32_t y, int c)
{
    y = y < 0 ? 0 : y >= p.height ? p.height - 1 : y;
    x = x < 0 ? 0 : x >= p.width ? p.width - 1 : x;
    return p.At(x, y, c);
}

int32_t Out(int32_t q, bool srcWide, bool dstWide)
{
    if (srcWide == dstWide)
        return q;
    if (!srcWide)
        return (q & 255) * 16 + 7;
    return std::min((q & 65535) >> 4, 255);
}

struct Row {
    int32_t y;
    int32_t weight;  // 1/256
};

// The rows of one target row for the partial-weight kernels.
std::vector<Row> AreaRows(double sY, double ry)
{
    const double Y0 = floor(sY), y1 = sY + ry, Y1 = floor(y1);
    const int32_t top = static_cast<int32_t>((1.0 - (sY - Y0)) * 256.0 + 0.5);
    const int32_t bottom = static_cast<int32_t>((y1 - Y1) * 256.0 + 0.5);
    std::vector<Row> rows;
    int32_t first = static_cast<int32_t>(Y0);
    if (top > 0)
        rows.push_back({first, top});
    else
        rows.push_back({++first, 256});
    for (int32_t y = first + 1; y <= static_cast<int32_t>(Y1) - 1; ++y)
        rows.push_back({y, 256});
    if (bottom > 0)
        rows.push_back({static_cast<int32_t>(Y1), bottom});
    return rows;
}

struct Column {
    int32_t x;
    int32_t weight;
};

// Column bounds and weights of the zoom's tables, then the columns of target
// column i.
struct Columns {
    std::vector<int32_t> bound, weight;
    std::vector<double> weightExact;
    Columns(int32_t W, int32_t Wt, double rx, bool partial)
    {
        bound.resize(Wt + 1);
        weight.assign(W + 1, 256);
        weightExact.assign(W + 1, 1.0);
        double p = 0.0;
        for (int32_t i = 0; i < Wt; ++i, p += rx) {
            bound[i] = partial ? static_cast<int32_t>(floor(p)) : static_cast<int32_t>(p + 0.5);
            if (partial) {
                weight[bound[i]] = static_cast<int32_t>((1.0 - (p - floor(p))) * 256.0 + 0.5);
                weightExact[bound[i]] = 1.0 - (p - floor(p));
            }
        }
        bound[Wt] = W;
    }
    std::vector<Column> Area(int32_t i, int32_t W) const
    {
        std::vector<Column> c;
        c.push_back({bound[i], weight[bound[i]]});
        for (int32_t j = bound[i] + 1; j < bound[i + 1]; ++j)
            c.push_back({j, weight[j]});
        if (bound[i + 1] < W && 256 - weight[bound[i + 1]] > 0)
            c.push_back({bound[i + 1], 256 - weight[bound[i + 1]]});
        return c;
    }
};

// The reference reduction of the kernels' rules, pixel by pixel.
Picture Reference(const Picture& s, int kernel, double rx, double ry, int32_t Wt, int32_t Ht, int32_t dstBits,
                  bool packed)
{
    Picture out(Wt, Ht, dstBits);
    const int ch = s.Channels();
    const bool partial = kernel == 7 || kernel == 9 || kernel == 11 || kernel == 13 || kernel == 14 || kernel == 15;
    const Columns cols(s.width, Wt, rx, partial);
    double sY = 0.0;
    for (int32_t t = 0; t < Ht; ++t, sY += ry) {
        const double Y0 = floor(sY), y1 = sY + ry, Y1 = floor(y1);
        for (int32_t i = 0; i < Wt; ++i) {
            int32_t v[4] = {0, 0, 0, 0};
            if (kernel == 19) {
                for (int c = 0; c < ch; ++c) {
                    const int y = static_cast<int>(Y0);
                    const int32_t a = Src(s, 2 * i, y, c), b = Src(s, 2 * i + 1, y, c);
                    const int32_t d = Src(s, 2 * i, y + 1, c), e = Src(s, 2 * i + 1, y + 1, c);
                    v[c] = packed ? (((a + d + 1) >> 1) + ((b + e + 1) >> 1) + 1) >> 1 : (a + b + d + e) >> 2;
                    v[c] = packed || dstBits < 48 ? v[c] : v[c] * 16 + 7;
                }
            } else if (kernel == 13 || kernel == 14) {
                const double top = 1.0 - (sY - Y0), bottom = y1 - Y1;
                double acc[5] = {0, 0, 0, 0, 0};
                for (int32_t y = static_cast<int32_t>(Y0); y <= static_cast<int32_t>(Y1); ++y) {
                    const double rw = y == Y0 ? top : y == Y1 ? bottom : 1.0;
                    if (y == Y1 && !(bottom > 0.0))
                        break;
                    const int32_t b0 = cols.bound[i], b1 = cols.bound[i + 1];
                    const double lw = b1 < s.width ? 1.0 - cols.weightExact[b1] : 0.0;
                    for (int32_t x = b0; x <= (lw > 0.0 ? b1 : b1 - 1); ++x) {
                        const double cw = x == b0 ? cols.weightExact[x] : x == b1 ? lw : 1.0;
                        const double w = rw * cw;
                        for (int c = 0; c < ch; ++c)
                            acc[c] += w * Src(s, x, y, c);
                        acc[ch] += w;
                    }
                }
                for (int c = 0; c < ch; ++c)
                    v[c] = Out(static_cast<int32_t>(acc[c] / acc[ch]), s.Wide(), dstBits >= 48);
            } else if (partial) {
                int64_t ws = 0, as = 0, sum[4] = {0, 0, 0, 0};
                for (const Row& r : AreaRows(sY, ry))
                    for (const Column& col : cols.Area(i, s.width)) {
                        const int32_t w = r.weight == 256 ? col.weight : col.weight * r.weight / 256;
                        ws += w;
                        if (kernel == 9) {
                            const int64_t wa = int64_t(w) * Src(s, col.x, r.y, 3);
                            as += wa;
                            for (int c = 0; c < 3; ++c)
                                sum[c] += wa * Src(s, col.x, r.y, c);
                        } else {
                            for (int c = 0; c < ch; ++c)
                                sum[c] += int64_t(w) * Src(s, col.x, r.y, c);
                        }
                    }
                if (kernel == 9) {
                    if (as != 0) {
                        for (int c = 0; c < 3; ++c)
                            v[c] = static_cast<int32_t>(sum[c] / as);
                        v[3] = static_cast<int32_t>(as / ws);
                        if (dstBits >= 48)
                            for (int c = 0; c < 4; ++c)
                                v[c] = (v[c] & 255) * 16 + 7;
                    }
                } else {
                    for (int c = 0; c < ch; ++c)
                        v[c] = Out(static_cast<int32_t>(sum[c] / ws), s.Wide(), dstBits >= 48);
                }
            } else {  // box kernels 8, 10, 12, 16
                const int32_t top = static_cast<int32_t>((1.0 - (sY - Y0)) * 256.0 + 0.5);
                const int32_t bottom = static_cast<int32_t>((y1 - Y1) * 256.0 + 0.5);
                const int32_t r0 = top >= 128 ? static_cast<int32_t>(Y0) : static_cast<int32_t>(Y0) + 1;
                const int32_t r1 = bottom >= 128 ? static_cast<int32_t>(Y1) : static_cast<int32_t>(Y1) - 1;
                int64_t n = 0, as = 0, sum[4] = {0, 0, 0, 0};
                for (int32_t y = r0; y <= r1; ++y)
                    for (int32_t x = cols.bound[i]; x < cols.bound[i + 1]; ++x) {
                        ++n;
                        if (kernel == 10) {
                            const int32_t a = Src(s, x, y, 3);
                            as += a;
                            for (int c = 0; c < 3; ++c)
                                sum[c] += int64_t(a) * Src(s, x, y, c);
                        } else {
                            for (int c = 0; c < ch; ++c)
                                sum[c] += Src(s, x, y, c);
                        }
                    }
                if (kernel == 10) {
                    if (as != 0) {
                        for (int c = 0; c < 3; ++c)
                            v[c] = static_cast<int32_t>(sum[c] / as);
                        v[3] = static_cast<int32_t>(as / n);
                        if (dstBits >= 48)
                            for (int c = 0; c < 4; ++c)
                                v[c] = (v[c] & 255) * 16 + 7;
                    }
                } else {
                    for (int c = 0; c < ch; ++c)
                        v[c] = Out(static_cast<int32_t>(sum[c] / n), s.Wide(), dstBits >= 48);
                }
            }
            for (int c = 0; c < ch; ++c)
                out.Set(i, t, c, v[c]);
        }
    }
    return out;
}

struct Case {
    int32_t w, h, bits;  // source
    int32_t tw, th;      // target
    double rx, ry;       // explicit steps (-1: from the sizes)
    int32_t mode, dstBits;
    int kernel;  // expected choice
};

std::string Describe(const Case& c)
{
    return std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.bits) + " -> " +
           std::to_string(c.tw) + "x" + std::to_string(c.th) + "@" + std::to_string(c.dstBits) + " mode " +
           std::to_string(c.mode) + " steps " + std::to_string(c.rx) + "/" + std::to_string(c.ry);
}

// The alphas of the alpha kernels' sources: mixed (transparent, opaque and
// partial throughout), opaque, or opaque but for one pixel in every fifth row
// (windows of opaque rows next to windows that are not).
enum class Alphas { kMixed, kOpaque, kMostlyOpaque };

void CompareWithReference(const Case& c, bool vector, uint32_t seed, Alphas alphas = Alphas::kMixed)
{
    Picture s(c.w, c.h, c.bits);
    Fill(&s, seed);
    if (c.bits == 32 && (c.kernel == 9 || c.kernel == 10))
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                int32_t a = (x + y) % 5 == 0 ? 0 : (x * 7 + y) % 3 == 0 ? 255 : s.At(x, y, 3);
                if (alphas == Alphas::kOpaque)
                    a = 255;
                else if (alphas == Alphas::kMostlyOpaque)
                    a = y % 5 == 2 && x == (y * 13) % c.w ? y % 2 * 128 : 255;
                s.Set(x, y, 3, a);
            }
    OvkFAreaParamBlock b = Request(c.tw, c.th, c.mode, c.dstBits);
    b.xStep = c.rx;
    b.yStep = c.ry;
    OvkFZoom z;
    z.SetProcessorFlags(vector, vector);
    Picture out;
    OvkZResult r = 0;
    ASSERT_TRUE(RunArea(&z, &s, &b, &out, false, &r)) << Describe(c) << " set-up " << r;
    EXPECT_EQ(z.GetKernel(), c.kernel) << Describe(c);
    const double rx = c.rx > 0 ? c.rx : double(c.w) / c.tw, ry = c.ry > 0 ? c.ry : double(c.h) / c.th;
    const Picture ref = Reference(s, c.kernel, rx, ry, c.tw, c.th, out.bits, vector && c.kernel == 19 && out.bits < 48);
    ExpectSamePictures(out, ref, Describe(c) + (vector ? " vector" : " portable"));
}

// Kernels 7 to 16 and 19 over odd sizes, fractional and integer ratios and
// both depths; the steps come from the sizes unless given.
const Case kCases[] = {
    {61, 47, 24, 20, 15, -1, -1, 0, -1, 11},   // 3.05 x 3.13
    {61, 47, 32, 20, 15, -1, -1, 0, -1, 7},    // 4 channels
    {61, 47, 8, 25, 19, -1, -1, 0, -1, 7},     // grey
    {61, 47, 24, 20, 15, -1, -1, 16, -1, 12},  // box by mode
    {61, 47, 32, 20, 15, -1, -1, 16, -1, 8},
    {90, 60, 24, 30, 20, -1, -1, 0, -1, 11},  // exactly 3
    {90, 60, 24, 30, 20, -1, -1, 0, 48, 11},  // widened target
    {90, 64, 24, 15, 10, -1, -1, 0, -1, 12},  // 6 x 6.4: beyond 5
    {90, 64, 32, 15, 10, -1, -1, 0, -1, 8},
    {61, 47, 32, 20, 15, -1, -1, 2, -1, 9},  // alpha area
    {61, 47, 32, 20, 15, -1, -1, 2, 64, 9},
    {90, 64, 32, 15, 10, -1, -1, 10, -1, 10},  // alpha box
    {61, 47, 48, 20, 15, -1, -1, 0, -1, 15},   // 16-bit 3 channels
    {61, 47, 48, 20, 15, -1, -1, 0, 24, 15},
    {90, 64, 48, 15, 10, -1, -1, 0, -1, 16},
    {61, 47, 64, 20, 15, -1, -1, 0, -1, 14},  // 16-bit 4 channels: double precision
    {61, 47, 64, 20, 15, -1, -1, 0, 32, 14},
    {64, 48, 24, 32, 24, -1, -1, 0, -1, 19},  // exact halving
    {64, 48, 32, 32, 24, -1, -1, 0, -1, 19},
    {64, 48, 24, 32, 24, -1, -1, 0, 48, 19},  // halving to 16 bits: truncating form
    {40, 30, 24, 8, 6, 5.0, 5.0, 0, -1, 11},  // 5 counts as not above 5
    {40, 30, 24, 7, 5, 5.0001, 5.0001, 0, -1, 12},
    {100, 9000, 24, 50, 1, 2.0, 4096.0, 0, -1, 12},  // a tall box: many rows
    {37, 23, 24, 36, 22, 1.0, 1.0001, 0, -1, 11},    // ry just above 1
    {37, 23, 24, 12, 15, 3.0, 1.5, 0, -1, 11},
};

}  // namespace ovkf_zoom_reduce_test
}  // namespace

TEST(OvkFZoomReduce, KernelsFollowThePixelRulesInBothForms)
{
    using namespace ovkf_zoom_reduce_test;
    uint32_t seed = 1;
    for (const Case& c : kCases)
        for (bool vector : {false, true})
            CompareWithReference(c, vector, seed++);
}

TEST(OvkFZoomReduce, OpaqueWindowsOfTheAlphaKernelsFollowTheAlphaRules)
{
    using namespace ovkf_zoom_reduce_test;
    // Opaque windows take the plain kernels' sums; the values stay those of
    // the weight x alpha rules, in 8 and 16 bits and both forms.
    const Case cases[] = {
        {61, 47, 32, 20, 15, -1, -1, 2, -1, 9},
        {61, 47, 32, 20, 15, -1, -1, 2, 64, 9},
        {90, 64, 32, 15, 10, -1, -1, 10, -1, 10},
        {90, 64, 32, 15, 10, -1, -1, 10, 64, 10},
        {9, 7, 32, 3, 3, 2.9985, 2.3, 2, -1, 9},
        {9, 7, 32, 3, 3, 2.9985, 2.3, 2, 64, 9},
        {600, 400, 32, 16, 11, 37.5, 37.5, 2, -1, 10},
        {601, 401, 32, 160, 107, 3.75, 3.75, 2, -1, 9},
        // Box windows whose rows end in pixels past the last whole 16 bytes
        // (the vector pass's sums and opacity test end in the portable loop).
        {603, 401, 32, 16, 11, 37.5, 37.5, 2, -1, 10},
        {607, 400, 32, 60, 40, 10.1, 10.0, 10, 64, 10},
        {5, 90, 32, 1, 9, 5.0, 10.0, 2, -1, 10},
    };
    uint32_t seed = 100;
    for (const Case& c : cases)
        for (Alphas alphas : {Alphas::kOpaque, Alphas::kMostlyOpaque})
            for (bool vector : {false, true})
                CompareWithReference(c, vector, seed++, alphas);
}

TEST(OvkFZoomReduce, DoublePrecisionForVeryLargeRatiosOf8BitPictures)
{
    using namespace ovkf_zoom_reduce_test;
    // P = 4096 x 2048 = 2^23: kernel 13; one row of a tall, wide source.
    Picture s(4096, 2048, 24);
    Fill(&s, 7, 9);
    OvkFAreaParamBlock b = Request(1, 1);
    b.xStep = 4096.0;
    b.yStep = 2048.0;
    OvkFZoom z;
    Picture out;
    ASSERT_TRUE(RunArea(&z, &s, &b, &out));
    EXPECT_EQ(z.GetKernel(), kOvkZoomAreaAverageExact);
    const Picture ref = Reference(s, 13, 4096.0, 2048.0, 1, 1, 24, false);
    EXPECT_EQ(out.pixels, ref.pixels);
}

TEST(OvkFZoomReduce, RowWeightsOfTheWorkedCases)
{
    using namespace ovkf_zoom_reduce_test;
    // A 1-channel column of rows 10, 20, 30, 40, 50 reduced with the y origin
    // 0.5: ry = 1 takes rows 0 and 1 at 128 each (area) and both rows (box);
    // ry = 2 takes rows 0, 1, 2 at 128, 256, 128 (area) and all three (box).
    Picture s(4, 5, 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x)
            s.Set(x, y, 0, 10 * (y + 1) + (x == 3 ? 1 : 0));
    struct Case {
        double ry;
        int32_t mode, expected, kernel;
    };
    const Case cases[] = {
        {1.0, 0, (10 + 20) / 2, kOvkZoomAreaAverage},
        {1.0, 16, (10 + 20) / 2, kOvkZoomBoxAverage},
        {2.0, 0, (128 * 10 + 256 * 20 + 128 * 30) / 512, kOvkZoomAreaAverage},
        {2.0, 16, (10 + 20 + 30) / 3, kOvkZoomBoxAverage},
    };
    for (const Case& c : cases) {
        OvkFAreaParamBlock b = Request(2, 1, c.mode);
        b.xStep = 2.0;  // columns 0, 1 and 2, 3: the first pair all plain
        b.yStep = c.ry;
        b.yOrigin = 0.5;
        OvkFZoom z;
        Picture out;
        ASSERT_TRUE(RunArea(&z, &s, &b, &out));
        EXPECT_EQ(z.GetKernel(), c.kernel);
        EXPECT_EQ(out.At(0, 0, 0), c.expected) << c.ry << " mode " << c.mode;
    }
}

TEST(OvkFZoomReduce, ColumnOfZeroFirstWeightCountsNothing)
{
    // rx = 1.999: the third target column starts at p = 3.998, whose first
    // column weighs trunc(0.002 x 256 + 0.5) = 1, and p = 5.997 gives 1 too;
    // a step of 2.9985 makes p_1 = 2.9985 (weight 0 at column 2).
    Picture s(9, 1, 8);
    const int values[9] = {0, 0, 200, 40, 40, 40, 40, 40, 40};
    for (int x = 0; x < 9; ++x)
        s.Set(x, 0, 0, values[x]);
    OvkFAreaParamBlock b = Request(3, 1);
    b.xStep = 2.9985;
    b.yStep = 1.0;
    OvkFZoom z;
    Picture out;
    ASSERT_TRUE(RunArea(&z, &s, &b, &out));
    // Target column 1: column 2 at weight 0 (200 ignored), columns 3 and 4 at 256,
    // column 5 at 256 - weight[5].
    EXPECT_EQ(out.At(1, 0, 0), 40);
}

TEST(OvkFZoomReduce, TransparentBlockReducesToZeroInTheAlphaKernels)
{
    Picture s(4, 4, 32);
    Fill(&s, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            s.Set(x, y, 3, 0);
    for (int32_t mode : {2, 10}) {
        OvkFAreaParamBlock b = Request(2, 2, mode);
        b.xStep = b.yStep = 2.0;
        OvkFZoom z;
        Picture out;
        ASSERT_TRUE(RunArea(&z, &s, &b, &out));
        EXPECT_EQ(z.GetKernel(), kOvkZoomAreaAverageAlpha);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out.At(0, 0, c), 0) << "mode " << mode << " channel " << c;
        EXPECT_NE(out.At(1, 1, 3), 0);
    }
}

TEST(OvkFZoomReduce, HalvingRoundsInThePackedFormAndTruncatesInTheOther)
{
    // Rows 0, 0 over 0, 1 of one channel of two pixels.
    Picture s(2, 2, 24);
    for (int c = 0; c < 3; ++c)
        s.Set(1, 1, c, 1);
    for (bool vector : {true, false}) {
        OvkFAreaParamBlock b = Request(1, 1);
        OvkFZoom z;
        z.SetProcessorFlags(vector, vector);
        Picture out;
        ASSERT_TRUE(RunArea(&z, &s, &b, &out));
        EXPECT_EQ(z.GetKernel(), kOvkZoomHalve);
        EXPECT_EQ(out.At(0, 0, 0), vector ? 1 : 0);
    }
}

TEST(OvkFZoomReduce, OddSizesInAStagedChainTakeTheAreaAverage)
{
    // 401 -> 200 is slightly more than 2: not the halving.
    Picture s(401, 401, 24);
    Fill(&s, 5, 7);
    OvkFAreaParamBlock b = Request(200, 200);
    OvkFZoom z;
    Picture out;
    ASSERT_TRUE(RunArea(&z, &s, &b, &out));
    EXPECT_EQ(z.GetKernel(), kOvkZoomAreaAverage3);
}

// The box average (mode 16) of integer ratios is the mean of whole blocks:
// ImageMagick's box filter gives the same within its rounding.
TEST(OvkFZoomReduce, BoxReductionsAgreeWithImageMagick)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    Picture s(240, 180, 24);
    Fill(&s, 11, 40);
    // The picture as PPM (RGB order; ours is BGR).
    std::string ppm = "P6\n240 180\n255\n";
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            for (int c = 2; c >= 0; --c)
                ppm.push_back(static_cast<char>(s.At(x, y, c)));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("in.ppm"), ppm.data(), ppm.size()));
    struct Size {
        int32_t w, h, mode;
    };
    for (const Size& t : {Size{80, 60, 16}, Size{60, 45, 16}, Size{48, 36, 16}, Size{80, 60, 0}, Size{120, 90, 0}}) {
        OvkFAreaParamBlock b = Request(t.w, t.h, t.mode);
        OvkFZoom z;
        Picture out;
        ASSERT_TRUE(RunArea(&z, &s, &b, &out));
        const std::string name = "out" + std::to_string(t.w) + ".ppm";
        const std::string cmd = "convert '" + corvane_test::UnixPath(folder.File("in.ppm")) + "' -filter box -resize " +
                                std::to_string(t.w) + "x" + std::to_string(t.h) + "! '" +
                                corvane_test::UnixPath(folder.File(name)) + "'";
        std::string log;
        ASSERT_EQ(corvane_test::RunHostCommand(cmd, &log), 0) << log;
        std::vector<uint8_t> back;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(name), &back));
        const std::string header = "P6\n" + std::to_string(t.w) + " " + std::to_string(t.h) + "\n255\n";
        ASSERT_GE(back.size(), header.size() + size_t(t.w) * t.h * 3);
        ASSERT_EQ(std::string(back.begin(), back.begin() + header.size()), header);
        int worst = 0;
        for (int32_t y = 0; y < t.h; ++y)
            for (int32_t x = 0; x < t.w; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int theirs = back[header.size() + (size_t(y) * t.w + x) * 3 + (2 - c)];
                    worst = std::max(worst, std::abs(theirs - out.At(x, y, c)));
                }
        EXPECT_LE(worst, 1) << t.w << "x" << t.h << " mode " << t.mode;
    }
}
