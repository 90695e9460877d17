// The copy, nearest-neighbour and enlarging kernels: golden rows of the
// worked cases, edges and origins, the alpha rules, and the batch kernels
// against a reference that reads the source directly (no row ring).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "AreaTestSupport.h"
#include "OvkFZoom.h"
#include "OvkZRealZoom.h"

using namespace area_test;

namespace {
namespace ovkf_zoom_enlarge_test {

// Runs small pictures through OvkFZoom's copy, nearest-neighbour and enlarging kernels and
// compares the results with values worked out here. ReferenceEnlarge goes down the columns first,
// a batch of target rows at a time, then across each finished row; both passes gather six samples
// and hand them to Interpolate, which uses either Lin or the spline. The spline comes from
// OvkZRealZoom itself, so the reference checks where it is applied and with which weight, not its
// curve. Clamped limits 64-bit positions before narrowing them, so that rows outside the picture
// repeat its edge.
int32_t Clamped(const Picture& p, int64_t x, int64_t y, int c)
{
    y = y < 0 ? 0 : y >= p.height ? p.height - 1 : y;
    x = x < 0 ? 0 : x >= p.width ? p.width - 1 : x;
    return p.At(static_cast<int32_t>(x), static_cast<int32_t>(y), c);
}

// w counts 1024ths of the way from a to b, and the division drops the fraction: 160 and 210 at w =
// 256 give 172.5, returned as 172.
int32_t Lin(int32_t a, int32_t b, int32_t w)
{
    return a == b || w == 0 ? a : (a * (1024 - w) + b * w) / 1024;
}

// Linear, or the spline where the six samples are not smooth.
int32_t Interpolate(const int32_t* s, int32_t w, bool adaptive, bool wide)
{
    // s[2] and s[3] lie on either side of the position; the other four samples serve the
    // smoothness test and the spline. The wide limit 512 is 32 times 16, the same factor that
    // separates the two depths on output. Spline results are cut at zero here, but the upper limit
    // is left to the caller, so the down pass can hand values above the sample range to the across
    // pass.
    if (adaptive && !OvkZRealZoom::IsSmooth(s, wide ? 512 : 32)) {
        OvkZRealZoom spline;
        spline.SetSource(s);
        const int32_t v = wide ? spline.Evaluate64(w) : spline.Evaluate(w);
        return v < 1 ? 0 : v;
    }
    return Lin(s[2], s[3], w);
}

// Kernels 17, 18 and 1 (no alpha rules), reading the source directly.
Picture ReferenceEnlarge(const Picture& s, int32_t Wt, int32_t Ht, double rx, double ry, double x0, double y0,
                         bool adaptive, int32_t dstBits)
{
    const int ch = s.Channels();
    const bool wide = s.Wide();
    Picture out(Wt, Ht, dstBits);
    std::vector<std::vector<int32_t>> batch;
    size_t next = 0;
    double sY = y0;
    // The weight step is cut to whole 1024ths. It must not come out as 0, since the batch size
    // divides by it, so ry has to be at least 1/1024.
    const int32_t u = static_cast<int32_t>(ry * 1024.0);
    for (int32_t t = 0; t < Ht; ++t, sY += ry) {
        if (next >= batch.size()) {
            const double Y = floor(sY);
            const int32_t w0 = static_cast<int32_t>((sY - Y) * 1024.0);
            // Counts the rows whose weight w0 + k * u stays at or below 1023. For ry = 5/17, u is
            // 301 and a batch from w0 = 0 has 1023 / 301 + 1 = 4 rows, at 0, 301, 602 and 903.
            // When reducing down, u exceeds 1023 and each batch is a single row.
            const int32_t n = (1023 - w0) / u + 1;
            batch.assign(n, std::vector<int32_t>(size_t(s.width) * ch));
            for (int32_t j = 0; j < s.width; ++j)
                for (int c = 0; c < ch; ++c) {
                    int32_t six[6];
                    for (int k = 0; k < 6; ++k)
                        six[k] = Clamped(s, j, static_cast<int64_t>(Y) - 2 + k, c);
                    // Weights inside a batch advance by the truncated u, not by sY. The next batch
                    // starts again from the exact sY, so the lost fractions don't build up beyond
                    // one batch.
                    for (int32_t k = 0; k < n; ++k)
                        batch[k][size_t(j) * ch + c] = Interpolate(six, w0 + k * u, adaptive, wide);
                }
            next = 0;
        }
        const std::vector<int32_t>& line = batch[next++];
        // For small steps between 8-bit pictures the position is kept as a double. With 9 columns
        // enlarged to 500, the step is 1179.648 in 65536ths; cutting it to 1179 would put the last
        // column about 5 weight units too low.
        const bool useDouble = rx < 0.025 && !wide && dstBits < 48;
        int64_t p = static_cast<int64_t>(x0 * 65536.0);
        const int64_t step = static_cast<int64_t>(rx * 65536.0);
        double q = x0 * 1024.0;
        for (int32_t i = 0; i < Wt; ++i, p += step, q += rx * 1024.0) {
            int64_t X;
            int32_t f;
            if (useDouble) {
                const int64_t v = static_cast<int64_t>(floor(q));
                X = v >> 10;
                f = static_cast<int32_t>(v & 1023);
            } else {
                // Shift and mask both round down, so negative positions keep a weight from 0 to
                // 1023: -0.5 is -32768, which gives column -1 and weight 512.
                X = p >> 16;
                f = static_cast<int32_t>((p >> 6) & 1023);
            }
            for (int c = 0; c < ch; ++c) {
                int32_t six[6];
                for (int k = 0; k < 6; ++k) {
                    // Each of the six columns is limited on its own. Limiting X alone would shift
                    // the whole group and blend the wrong neighbours at the edges.
                    int64_t col = X - 2 + k;
                    col = col < 0 ? 0 : col >= s.width ? s.width - 1 : col;
                    six[k] = line[size_t(col) * ch + c];
                }
                int32_t v = Interpolate(six, f, adaptive, wide);
                // The range is cut only here, after both passes. Going from 16 to 8 bits divides
                // by 16 (4080 gives 255); going from 8 to 16 gives v * 16 + 7, so 255 becomes
                // 4087.
                if (dstBits < 48)
                    v = wide ? std::min(v >> 4, 255) : std::min(std::max(v, 0), 255);
                else
                    v = wide ? std::min(std::max(v, 0), 65535) : std::min(v, 255) * 16 + 7;
                out.Set(i, t, c, v);
            }
        }
    }
    return out;
}

// w, h and bits describe the source, tw, th and dstBits the request; x0 and y0 are the origin in
// source pixels.
struct Case {
    int32_t w, h, bits, tw, th, mode, dstBits;
    double x0, y0;
};

std::string Describe(const Case& c)
{
    return std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.bits) + " -> " +
           std::to_string(c.tw) + "x" + std::to_string(c.th) + "@" + std::to_string(c.dstBits) + " mode " +
           std::to_string(c.mode) + " origin " + std::to_string(c.x0) + "," + std::to_string(c.y0);
}

}  // namespace ovkf_zoom_enlarge_test
}  // namespace

TEST(OvkFZoomEnlarge, BatchKernelsMatchADirectReference)
{
    using namespace ovkf_zoom_enlarge_test;
    const Case kCases[] = {
        {7, 5, 24, 23, 17, 8, -1, 0, 0},     {7, 5, 24, 23, 17, 0, -1, 0, 0},
        {13, 9, 8, 40, 31, 0, -1, 0.3, 0.7}, {13, 9, 32, 40, 31, 0, -1, -1.5, -2.25},
        {9, 6, 24, 500, 19, 8, -1, 0, 0},    {9, 6, 24, 500, 19, 0, -1, 0, 0},  // rx below 0.025
        {11, 8, 48, 30, 25, 0, -1, 0, 0},    {11, 8, 48, 30, 25, 8, -1, 0, 0},
        {11, 8, 24, 30, 25, 0, 48, 0, 0},    {11, 8, 64, 30, 25, 0, 32, 0.5, 0},
        {12, 40, 24, 30, 10, 0, -1, 0, 0},  // enlarging across, reducing down
        {40, 3, 24, 10, 9, 0, -1, 0, 0},    // reducing across, enlarging a 3-row picture
        {2, 2, 24, 9, 9, 0, -1, 0, 0},       {1, 1, 24, 5, 5, 0, -1, 0, 0},
    };
    uint32_t seed = 100;
    for (const Case& c : kCases) {
        Picture s(c.w, c.h, c.bits);
        Fill(&s, seed++);
        OvkFAreaParamBlock b = Request(c.tw, c.th, c.mode, c.dstBits);
        b.xOrigin = c.x0;
        b.yOrigin = c.y0;
        OvkFZoom z;
        Picture out;
        ASSERT_TRUE(RunArea(&z, &s, &b, &out)) << Describe(c);
        const int kernel = z.GetKernel();
        // The reference knows the rules of these three kernels only, so a case that selects
        // another must stop here instead of failing on pixels.
        ASSERT_TRUE(kernel == 17 || kernel == 18 || kernel == 1) << Describe(c) << " kernel " << kernel;
        // Kernel 17 is always linear and kernel 18 adaptive; kernel 1 is adaptive unless the mode
        // is 8.
        const bool adaptive = kernel == 18 || (kernel == 1 && c.mode != 8);
        // Steps and target depth are taken from the zoom's own set-up, so the comparison is about
        // pixel rules, not about how the steps were derived.
        const Picture ref = ReferenceEnlarge(s, c.tw, c.th, z.GetXStep(), z.GetYStep(), c.x0, c.y0, adaptive, out.bits);
        ExpectSamePictures(out, ref, Describe(c));
    }
}

TEST(OvkFZoomEnlarge, DoublingMakesBatchesOfTwoRows)
{
    // ry = 0.5 (u = 512): lower weights 0 and 512; the first row of each
    // batch is the upper source row, the second the mean of two rows.
    Picture s(4, 3, 8);
    Fill(&s, 8);
    OvkFAreaParamBlock b = Request(8, 6, 8);
    b.xStep = b.yStep = 0.5;
    OvkFZoom z;
    Picture out;
    ASSERT_TRUE(RunArea(&z, &s, &b, &out));
    EXPECT_EQ(z.GetKernel(), kOvkZoomEnlargeLinear);
    // Only even target columns are checked: with a step of 0.5 they fall exactly on source
    // columns, which leaves the row weights as the sole influence.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(out.At(2 * x, 2 * y, 0), s.At(x, y, 0)) << Where(x, y, 0);
            // Below the last row there is nothing to blend with, so row 2 is repeated and the last
            // target row equals it.
            const int32_t below = s.At(x, y + 1 < 3 ? y + 1 : 2, 0);
            EXPECT_EQ(out.At(2 * x, 2 * y + 1, 0), ovkf_zoom_enlarge_test::Lin(s.At(x, y, 0), below, 512))
                << Where(x, y, 0);
        }
}

TEST(OvkFZoomEnlarge, FlatAreasStayExactAndStepsUseTheSpline)
{
    for (int32_t mode : {0, 8}) {
        Picture flat(6, 6, 24);
        // Each channel has its own value, so a mix-up between channels would show as well as a
        // rounding error.
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x)
                for (int c = 0; c < 3; ++c)
                    flat.Set(x, y, c, 77 + c);
        OvkFAreaParamBlock b = Request(17, 23, mode);
        OvkFZoom z;
        Picture out;
        ASSERT_TRUE(RunArea(&z, &flat, &b, &out));
        for (int32_t y = 0; y < 23; ++y)
            for (int32_t x = 0; x < 17; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out.At(x, y, c), 77 + c) << Where(x, y, c);
    }
    // One row 0, 0, 0, d, d, d across: a step of 32 stays linear, of 33 takes the spline.
    for (int32_t step : {32, 33, 255}) {
        // With one source row and a vertical step of 1.0, the down pass changes nothing and any
        // difference comes from the across pass.
        Picture s(6, 1, 8);
        for (int x = 3; x < 6; ++x)
            s.Set(x, 0, 0, step);
        OvkFAreaParamBlock b = Request(24, 1);
        b.xStep = 0.25;
        b.yStep = 1.0;
        OvkFZoom z;
        Picture out;
        ASSERT_TRUE(RunArea(&z, &s, &b, &out));
        bool differs = false;
        for (int32_t i = 0; i < 24; ++i) {
            // A step of 0.25 gives four target columns per source column, at weights 0, 256, 512
            // and 768.
            const int32_t X = i / 4, f = (i % 4) * 256;
            const int32_t linear = ovkf_zoom_enlarge_test::Lin(s.At(X, 0, 0), s.At(X + 1 < 6 ? X + 1 : 5, 0, 0), f);
            differs = differs || out.At(i, 0, 0) != linear;
            EXPECT_GE(out.At(i, 0, 0), 0);
            EXPECT_LE(out.At(i, 0, 0), 255);
        }
        // One differing column is enough to show the spline at 33 and 255, while at 32 all 24
        // columns must equal the linear value.
        EXPECT_EQ(differs, step > 32) << step;
    }
}

TEST(OvkFZoomEnlarge, EdgesAndOriginsStayInsideThePicture)
{
    using namespace ovkf_zoom_enlarge_test;
    // Positions at or beyond the last column take that column (both samples
    // of a blend are limited); a negative origin takes the first column,
    // never a wrapped position.
    Picture s(5, 2, 8);
    const int values[5] = {10, 60, 110, 160, 210};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            s.Set(x, y, 0, values[x]);
    // Hides the Case of the namespace opened above, which has other fields.
    struct Case {
        double origin;
        int mode;
        std::vector<int32_t> expected;
    };
    // Origin 3.25 gives positions 3.25, 3.75, 4.25 and 4.75: 172.5 and 197.5 lose their fractions,
    // and the last two find column 4 on both sides. In 65536ths, -70000 is about -4.6 thousand
    // million, more than 32 bits can hold.
    const Case cases[] = {
        {4.0, 8, {210, 210, 210, 210}},  {9.0, 8, {210, 210, 210, 210}},  {100.0, 0, {210, 210, 210, 210}},
        {-3.0, 8, {10, 10, 10, 10}},     {-0.5, 8, {10, 10, 35, 60}},     {0.5, 8, {35, 60, 85, 110}},
        {-70000.0, 0, {10, 10, 10, 10}}, {3.25, 8, {172, 197, 210, 210}},
    };
    for (const Case& c : cases) {
        OvkFAreaParamBlock b = Request(4, 2, c.mode);
        b.xStep = 0.5;
        b.yStep = 1.0;
        b.xOrigin = c.origin;
        OvkFZoom z;
        Picture out;
        ASSERT_TRUE(RunArea(&z, &s, &b, &out));
        std::vector<int32_t> got;
        for (int x = 0; x < 4; ++x)
            got.push_back(out.At(x, 0, 0));
        EXPECT_EQ(got, c.expected) << "origin " << c.origin;
    }
}

TEST(OvkFZoomEnlarge, NearestRepeatsRowsAndCopyConvertsDepths)
{
    Picture s(3, 4, 24);
    Fill(&s, 12);
    OvkFAreaParamBlock b = Request(6, 8, kOvkZoomModeNearest);
    b.xStep = b.yStep = 0.5;
    OvkFZoom z;
    Picture out;
    ASSERT_TRUE(RunArea(&z, &s, &b, &out));
    EXPECT_EQ(z.GetKernel(), kOvkZoomNearest);
    // Eight target rows cost four pulls: a repeated row must not be fetched again.
    EXPECT_EQ(s.pulls, 4);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out.At(x, y, c), s.At(x / 2, y / 2, c)) << Where(x, y, c);
    // 32 to 64 bits: 255 -> 4087, 0 -> 7; and back.
    Picture p(2, 1, 32);
    for (int c = 0; c < 4; ++c) {
        p.Set(0, 0, c, 255);
        p.Set(1, 0, c, 0);
    }
    b = Request(2, 1, 0, 64);
    OvkFZoom copy;
    ASSERT_TRUE(RunArea(&copy, &p, &b, &out));
    EXPECT_EQ(copy.GetKernel(), kOvkZoomCopy);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(out.At(0, 0, c), 4087);
        EXPECT_EQ(out.At(1, 0, c), 7);
    }
    Picture back;
    b = Request(2, 1, 0, 32);
    // Converting back divides by 16, so 4087 returns to 255 and 7 to 0, and the round trip is
    // exact.
    ASSERT_TRUE(RunArea(&copy, &out, &b, &back));
    EXPECT_EQ(back.pixels, p.pixels);
    // Copy past the last row fails; the zoom stays set up.
    uint8_t row[16];
    // The first copy has already read p's only row, so its row position goes back to the start
    // before p serves as the source again.
    p.next = 0;
    b = Request(2, 1);
    b.context = &p;
    const OvkFImageDescription d = p.Description();
    ASSERT_EQ(copy.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    EXPECT_EQ(copy.ProcessRow(nullptr, row), kOvkOk);
    // The source has a single row, which the call before used up.
    EXPECT_EQ(copy.ProcessRow(nullptr, row), kOvkFErrGeneral);
}

TEST(OvkFZoomEnlarge, CopyIntoANarrowerTargetKeepsToTheTargetRow)
{
    // Steps of 1.0 with a target narrower than the source: the row is cut,
    // never written past the target's end.
    Picture s(8, 2, 24);
    Fill(&s, 13);
    OvkFAreaParamBlock b = Request(3, 2);
    b.xStep = b.yStep = 1.0;
    b.context = &s;
    const OvkFImageDescription d = s.Description();
    OvkFZoom z;
    ASSERT_EQ(z.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    EXPECT_EQ(z.GetKernel(), kOvkZoomCopy);
    // Three pixels of 3 bytes make the 9-byte target row; the 16 bytes of 0xCC behind it reveal
    // any write past its end. Calling Setup and ProcessRow directly lets the test supply this
    // buffer.
    std::vector<uint8_t> row(9 + 16, 0xCC);
    ASSERT_EQ(z.ProcessRow(nullptr, row.data()), kOvkOk);
    EXPECT_EQ(0, memcmp(row.data(), s.pixels.data(), 9));
    for (size_t i = 9; i < row.size(); ++i)
        ASSERT_EQ(row[i], 0xCC) << i;
}

TEST(OvkFZoomEnlarge, AlphaKernelTakesColourFromTheOpaqueSide)
{
    // Left pixels transparent red, right ones opaque blue: in between the
    // colour is blue, only alpha blends.
    for (int32_t bits : {32, 64}) {
        Picture s(4, 4, bits);
        // 4080 is 255 * 16, the 16-bit counterpart of a full 8-bit sample.
        const int32_t full = bits == 32 ? 255 : 4080;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const bool opaque = x >= 2;
                s.Set(x, y, 0, opaque ? full : 0);
                s.Set(x, y, 1, 0);
                // The transparent pixels carry full red on purpose: a plain blend would let it
                // leak into the columns in between.
                s.Set(x, y, 2, opaque ? 0 : full);
                s.Set(x, y, 3, opaque ? full : 0);
            }
        for (int32_t mode : {2, 10}) {
            OvkFAreaParamBlock b = Request(16, 4, mode);
            b.xStep = 0.25;
            b.yStep = 1.0;
            OvkFZoom z;
            Picture out;
            ASSERT_TRUE(RunArea(&z, &s, &b, &out));
            EXPECT_EQ(z.GetKernel(), kOvkZoomEnlargeAlpha);
            // These are positions 1.25, 1.5 and 1.75. Columns 4 and 8 fall exactly on a
            // transparent and an opaque pixel, so nothing is blended there.
            for (int32_t x = 5; x < 8; ++x) {  // between columns 1 and 2
                // Blending without regard to alpha would give about half blue and half red at x =
                // 6; here blue must be full and red zero.
                EXPECT_EQ(out.At(x, 1, 0), full) << bits << " " << x;
                EXPECT_EQ(out.At(x, 1, 2), 0) << bits << " " << x;
                EXPECT_GT(out.At(x, 1, 3), 0);
                EXPECT_LT(out.At(x, 1, 3), full);
            }
        }
    }
}
