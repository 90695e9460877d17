/*
 * Checks interpolation between pixels, from the spline arithmetic up to whole buffers. SetSource
 * turns six samples into cubic coefficients, and Evaluate or Evaluate64 then gives the value
 * between the third and fourth sample at a fraction counted in 1/1024. SampleBlock32 and
 * SampleBlock64 interpolate in two directions on a square block, 2 x 2 or 6 x 6 here, and ZoomTccb
 * samples at a position in a buffer. After FreeTables, SetSource is called again before the next
 * evaluation.
 */
#include "OvkZRealZoom.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
namespace ovkz_real_zoom_test {

TEST(OvkZRealZoom, StraightSamplesGiveAStraightLine)
{
    const int32_t p[6] = {0, 10, 20, 30, 40, 50};
    OvkZRealZoom z;
    ASSERT_TRUE(z.SetSource(p));
    EXPECT_EQ(z.GetCubic(), 0);
    EXPECT_EQ(z.GetQuadratic(), 0);
    // The slope of 10 times 2^14. At fraction 512 it adds 163840 * 512 / 2^24 = 5 to the third
    // sample, 20.
    EXPECT_EQ(z.GetLinear(), 1280 * 128);
    EXPECT_EQ(z.Evaluate(0), 20);
    EXPECT_EQ(z.Evaluate(512), 25);
    EXPECT_EQ(z.Evaluate64(512), 25);
}

// A hard edge worked by hand through the fixed-point recipe: D3 = 32,640,
// A = 32,640, G = -41,310, E = 2,938, G = -11,848, A = 11,863, so c3 =
// -23,711, c2 = 4,555,392, c1 = 2,657,536.
TEST(OvkZRealZoom, HardEdgeCoefficientsAndValues)
{
    const int32_t p[6] = {0, 0, 0, 255, 255, 255};
    OvkZRealZoom z;
    ASSERT_TRUE(z.SetSource(p));
    EXPECT_EQ(z.GetCubic(), -23711);
    EXPECT_EQ(z.GetQuadratic(), 4555392);
    EXPECT_EQ(z.GetLinear(), 2657536);
    EXPECT_EQ(z.Evaluate(0), 0);
    // Taking c3 over 2^7 and c2 and c1 over 2^14, half way gives 81.1 + 69.5 - 23.2, which is 127
    // once cut.
    EXPECT_EQ(z.Evaluate(512), 127);
    EXPECT_EQ(z.Evaluate(1016), 253);
    EXPECT_EQ(z.Evaluate64(1016), 253);
    z.FreeTables();
    ASSERT_TRUE(z.SetSource(p));  // the arrays come back
    EXPECT_EQ(z.Evaluate(512), 127);
}

TEST(OvkZRealZoom, SixteenBitSamplesNeedTheWideEvaluation)
{
    // 65535 is 257 times 255, so the quadratic coefficient comes near 1.17 billion, and its
    // product with a fraction of 512 no longer fits 32 bits.
    const int32_t p[6] = {0, 0, 0, 65535, 65535, 65535};
    OvkZRealZoom z;
    ASSERT_TRUE(z.SetSource(p));
    // 256 times the 8-bit edge, give or take the truncations.
    const int32_t v = z.Evaluate64(512);
    EXPECT_GE(v, 127 * 256);
    EXPECT_LE(v, 129 * 256);
}

// Block of n x n 4-byte pixels from a per-pixel function.
template <typename F> std::vector<uint8_t> Block(int n, F f)
{
    // Rows follow each other without padding, so pixel (x, y) starts at byte (y * n + x) * 4.
    std::vector<uint8_t> b(static_cast<size_t>(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            f(x, y, &b[(static_cast<size_t>(y) * n + x) * 4]);
    return b;
}

void Set(uint8_t* p, int b, int g, int r, int a)
{
    p[0] = uint8_t(b);
    p[1] = uint8_t(g);
    p[2] = uint8_t(r);
    p[3] = uint8_t(a);
}

TEST(OvkZRealZoom, BilinearFigures)
{
    // Left column black, right column white, all opaque.
    auto edge = Block(2, [](int x, int, uint8_t* p) { Set(p, x * 255, x * 255, x * 255, 255); });
    uint8_t out[4];
    OvkZRealZoom::SampleBlock32(edge.data(), 2, 0, 0, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 255);
    OvkZRealZoom::SampleBlock32(edge.data(), 2, 512, 0, out);
    // 255 * 512 / 1024 is 127.5, cut to 127.
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[2], 127);
    EXPECT_EQ(out[3], 255);

    // Opaque white beside transparent black: colour stays white.
    auto fade = Block(2, [](int x, int, uint8_t* p) { Set(p, x ? 0 : 255, x ? 0 : 255, x ? 0 : 255, x ? 0 : 255); });
    // Colour is weighted by alpha, so the transparent black pixel adds none of its own. Only alpha
    // falls, to 255 * 324 / 1024 = 80.
    OvkZRealZoom::SampleBlock32(fade.data(), 2, 700, 300, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[3], (255 * (1024 - 700)) / 1024);
}

TEST(OvkZRealZoom, SixPointSmoothRampIsTheStraightLine)
{
    // Rows step by 20 (smooth), columns uniform.
    auto ramp = Block(6, [](int, int y, uint8_t* p) { Set(p, 40 + 20 * y, 40 + 20 * y, 0, 255); });
    uint8_t out[4];
    OvkZRealZoom::SampleBlock32(ramp.data(), 6, 0, 256, out);
    // Rows 2 and 3 hold 80 and 100 and enclose the position; a quarter of the way between them is
    // 85.
    EXPECT_EQ(out[0], (80 * 768 + 100 * 256) / 1024);
    EXPECT_EQ(out[2], 0);
}

TEST(OvkZRealZoom, SixPointHardEdgeFollowsTheSpline)
{
    auto edge = Block(6, [](int x, int, uint8_t* p) {
        // The same step from 0 to 255 as in the coefficient test, hence 127 again at half way.
        const int v = x >= 3 ? 255 : 0;
        Set(p, v, v, v, 255);
    });
    uint8_t out[4];
    OvkZRealZoom::SampleBlock32(edge.data(), 6, 512, 0, out);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[3], 255);
    // An overshooting spline is cut at both ends.
    auto spike = Block(6, [](int x, int, uint8_t* p) {
        // Green is the mirror image of blue and red, so an overshoot in one channel meets an
        // undershoot in another within the same call.
        const int v[6] = {255, 0, 0, 255, 255, 0};
        Set(p, v[x], 255 - v[x], v[x], 255);
    });
    for (int f = 0; f < 1024; f += 8) {
        OvkZRealZoom::SampleBlock32(spike.data(), 6, f, 0, out);
        EXPECT_EQ(out[3], 255);
    }
}

TEST(OvkZRealZoom, SixteenBitBlocksAreCappedAt4095)
{
    // 60000 lies above the limit, so each channel is capped, alpha included.
    std::vector<uint16_t> b(2 * 2 * 4, 60000);
    uint16_t out[4];
    OvkZRealZoom::SampleBlock64(b.data(), 2, 100, 900, out);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(out[k], 4095);
    // Alpha sits at the limit, column 0 holds 0 and column 1 holds 1000, so half way between them
    // is 500.
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint16_t>(i % 4 == 3 ? 4095 : (i / 4 % 2) * 1000);
    OvkZRealZoom::SampleBlock64(b.data(), 2, 512, 0, out);
    EXPECT_EQ(out[0], 500);
}

}  // namespace ovkz_real_zoom_test
}  // namespace

#include "RasterTestSupport.h"

namespace {
namespace ovkz_real_zoom_test {

using raster_test::Px;
using raster_test::SetPx;

class OvkZRealZoomBufferTest : public raster_test::SectionFixture { };

TEST_F(OvkZRealZoomBufferTest, SamplesPositionsOfABuffer)
{
    OvkZTccb* b = Make(4, Px(0, 0, 0, 255));
    SetPx(b, 0, 0, Px(255, 255, 255, 255));
    SetPx(b, 5, 5, Px(10, 20, 30, 40));
    uint8_t out[4];
    // A whole-number position has no fraction, so the pixel comes back unchanged.
    ASSERT_EQ(OvkZRealZoom::ZoomTccb(5.0, 5.0, out, b, 0), 0);
    EXPECT_EQ(Px(out[0], out[1], out[2], out[3]), Px(10, 20, 30, 40));
    // (-0.5, 0): the pixels (-1, 0) .. (0, 1), fx = 512, the fill left of the image.
    ASSERT_EQ(OvkZRealZoom::ZoomTccb(-0.5, 0.0, out, b, 0), 0);
    // Half of the white pixel at (0, 0) and half of the black fill: 127.5, cut to 127.
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[3], 255);
    ASSERT_EQ(OvkZRealZoom::ZoomTccb(-0.5, 0.0, out, b, 1), 0);
    EXPECT_EQ(out[3], 255);
    OvkZTccb* two = Make(2);
    // A buffer with 2-byte pixels is refused with 1.
    EXPECT_EQ(OvkZRealZoom::ZoomTccb(1.0, 1.0, out, two, 0), 1);
}

TEST_F(OvkZRealZoomBufferTest, SixteenBitBuffersAreCapped)
{
    // Nothing is written to the buffer, so just the fill is sampled and the position does not
    // matter. 5000 and 65535 are cut to 4095, while 100 and 4095 pass unchanged.
    const uint16_t fill[4] = {5000, 100, 4095, 65535};
    OvkZTccb* b = section->CreateTccb(8, fill, 8);
    ASSERT_NE(b, nullptr);
    uint16_t out[4];
    ASSERT_EQ(OvkZRealZoom::ZoomTccb(3.25, 7.75, out, b, 1), 0);
    EXPECT_EQ(out[0], 4095);
    EXPECT_EQ(out[1], 100);
    EXPECT_EQ(out[2], 4095);
    EXPECT_EQ(out[3], 4095);
}

}  // namespace ovkz_real_zoom_test
}  // namespace
