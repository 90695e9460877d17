// The rotation operation: angles and sizes, the kernels at exact positions,
// the edge test, the alpha-aware kernels, single pixels and the double path.
#include "OvkFRotate.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "AreaTestSupport.h"
#include "OvkZRealZoom.h"

using namespace area_test;

namespace {
namespace ovkf_rotate_test {

OvkFAreaParamBlock RotateRequest(int32_t side, double angle, int32_t mode)
{
    OvkFAreaParamBlock b = Request(side, side, mode);
    b.angle = angle;
    return b;
}

}  // namespace ovkf_rotate_test
}  // namespace

TEST(OvkFRotate, AnglesAndSizes)
{
    const double pi = 3.141592653589793;
    struct Case {
        double degrees, radians;
    };
    for (const Case& c : {Case{450, pi / 2}, Case{-270, pi / 2}, Case{-90, -pi / 2}, Case{180, pi}, Case{-180, -pi},
                          Case{30, pi / 6}, Case{-330, pi / 6}, Case{0, 0}})
        EXPECT_NEAR(OvkFRotate::AngleToRadians(c.degrees), c.radians, 1e-12) << c.degrees;
    EXPECT_EQ(OvkFRotate::DiagonalLength(300, 400), 500);
    EXPECT_EQ(OvkFRotate::DiagonalLength(1, 1), 2);

    // The automatic size is the diagonal whatever the angle; the default
    // request rotates bilinearly.
    for (double angle : {0.0, 33.0, 90.0, -200.0}) {
        Picture s(300, 400, 24);
        OvkFAreaParamBlock b = ovkf_rotate_test::RotateRequest(-1, angle, 8);
        OvkFRotate r;
        OvkFAreaParamBlock d;
        r.GetDefaultParameter(&d);
        EXPECT_EQ(d.mode & 8, 8);
        b.context = &s;
        const OvkFImageDescription desc = s.Description();
        OvkFImageDescription out;
        ASSERT_EQ(r.Setup(&desc, &out, PullRow, &b), kOvkOk);
        EXPECT_EQ(out.width, 500);
        EXPECT_EQ(out.height, 500);
        EXPECT_TRUE(r.IsBilinear());
    }
}

TEST(OvkFRotate, ModesChooseTheKernelAndOtherValuesKeepIt)
{
    Picture s(4, 4, 32);
    const OvkFImageDescription d = s.Description();
    OvkFRotate r;
    struct Case {
        int32_t mode;
        bool bilinear, alpha;
    };
    for (const Case& c : {Case{0, false, false}, Case{10, true, true}, Case{5, true, true}, Case{2, false, true},
                          Case{8, true, false}, Case{64, true, false}}) {
        OvkFAreaParamBlock b = ovkf_rotate_test::RotateRequest(4, 10, c.mode);
        b.context = &s;
        ASSERT_EQ(r.Setup(&d, nullptr, PullRow, &b), kOvkOk);
        EXPECT_EQ(r.IsBilinear(), c.bilinear) << c.mode;
        EXPECT_EQ(r.IsAlphaAware(), c.alpha) << c.mode;
    }
}

TEST(OvkFRotate, PositionsOnSourcePixelsTakeTheirValues)
{
    // No turn (0, 360, -720 degrees) with the side of the picture: every
    // target pixel lies on its source pixel (fractions 0) in every kernel.
    for (int32_t bits : {24, 32, 48, 64})
        for (int32_t mode : {0, 2, 8, 10})
            for (double angle : {0.0, 360.0, -720.0}) {
                Picture s(9, 9, bits);
                Fill(&s, 40 + bits);
                OvkFAreaParamBlock b = ovkf_rotate_test::RotateRequest(9, angle, mode);
                OvkFRotate r;
                Picture out;
                ASSERT_TRUE(RunArea(&r, &s, &b, &out));
                EXPECT_EQ(out.pixels, s.pixels) << bits << " mode " << mode << " angle " << angle;
            }
}

TEST(OvkFRotate, QuarterTurnMapsRowsToColumns)
{
    // 90 degrees of a square: target (x, y) reads source (c - y, x); the
    // first target row lies beyond the source's right edge.
    Picture s(6, 6, 24);
    Fill(&s, 3);
    for (int32_t mode : {0, 8}) {
        OvkFAreaParamBlock b = ovkf_rotate_test::RotateRequest(6, 90, mode);
        b.fillColor[0] = 1;
        b.fillColor[1] = 2;
        b.fillColor[2] = 3;
        OvkFRotate r;
        Picture out;
        ASSERT_TRUE(RunArea(&r, &s, &b, &out));
        for (int32_t y = 1; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out.At(x, y, c), s.At(6 - y, x, c)) << Where(x, y, c) << " mode " << mode;
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(out.At(x, 0, 2), 3);  // background
    }
}

TEST(OvkFRotate, EdgeTestOfSixSamples)
{
    const int32_t spline[6] = {10, 10, 10, 10, 10, 43}, linear[6] = {10, 10, 10, 10, 10, 42};
    EXPECT_FALSE(OvkZRealZoom::IsSmooth(spline, 32));
    EXPECT_TRUE(OvkZRealZoom::IsSmooth(linear, 32));
    const int32_t wide[6] = {0, 256, 512, 768, 1024, 1280}, wider[6] = {0, 256, 512, 768, 1024, 1281};
    EXPECT_TRUE(OvkZRealZoom::IsSmooth(wide, 512));
    EXPECT_FALSE(OvkZRealZoom::IsSmooth(wider, 512));
}

TEST(OvkFRotate, FlatPicturesStayFlatAndOutsideIsBackground)
{
    for (int32_t bits : {24, 32, 48, 64})
        for (int32_t mode : {0, 2, 8, 10}) {
            Picture s(20, 14, bits);
            const bool wide = s.Wide();
            for (int32_t y = 0; y < 14; ++y)
                for (int32_t x = 0; x < 20; ++x)
                    for (int c = 0; c < s.Channels(); ++c)
                        s.Set(x, y, c, wide ? 1000 + 500 * c : 60 + 50 * c);
            OvkFAreaParamBlock b = ovkf_rotate_test::RotateRequest(-1, 37.5, mode);
            OvkFRotate r;
            Picture out;
            ASSERT_TRUE(RunArea(&r, &s, &b, &out));
            ASSERT_EQ(out.width, 25);
            // The middle is inside, the corners outside. The plain bilinear
            // kernel's truncated 15-bit weights may sum to a little less than
            // one: a flat area may come out one level lower.
            const bool plainBilinear = mode == 8 || (mode == 10 && s.Channels() == 3);
            for (int c = 0; c < s.Channels(); ++c) {
                const int32_t flat = wide ? 1000 + 500 * c : 60 + 50 * c;
                EXPECT_LE(out.At(12, 12, c), flat) << bits << " mode " << mode;
                EXPECT_GE(out.At(12, 12, c), plainBilinear ? flat - 1 : flat) << bits << " mode " << mode;
                const int32_t background = wide ? (c < 3 ? 255 * 16 + 7 : 0) : (c < 3 ? 255 : 0);
                EXPECT_EQ(out.At(0, 0, c), background) << bits << " mode " << mode;
                EXPECT_EQ(out.At(24, 24, c), background);
            }
        }
}

TEST(OvkFRotate, AlphaAwareKernelsTakeColourFromTheOpaqueSide)
{
    // Left half transparent red, right half opaque blue, turned slightly:
    // along the seam the colour stays blue while alpha blends.
    for (int32_t mode : {2, 10}) {
        Picture s(12, 12, 32);
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const bool opaque = x >= 6;
                s.Set(x, y, 0, opaque ? 255 : 0);
                s.Set(x, y, 1, 0);
                s.Set(x, y, 2, opaque ? 0 : 255);
                s.Set(x, y, 3, opaque ? 255 : 0);
            }
        OvkFAreaParamBlock b = ovkf_rotate_test::RotateRequest(12, 3, mode);
        OvkFRotate r;
        Picture out;
        ASSERT_TRUE(RunArea(&r, &s, &b, &out));
        int seam = 0;
        for (int32_t y = 3; y < 9; ++y)
            for (int32_t x = 3; x < 9; ++x) {
                const int32_t a = out.At(x, y, 3);
                // Partly covered pixels of the seam (the spline's ringing on
                // the transparent side stays below 8 and keeps that side's colour).
                if (a >= 8 && a < 255) {
                    ++seam;
                    EXPECT_EQ(out.At(x, y, 2), 0) << Where(x, y, 2) << " mode " << mode;
                    EXPECT_GE(out.At(x, y, 0), 250) << Where(x, y, 0) << " mode " << mode;
                }
            }
        EXPECT_GT(seam, 0);
    }
}

TEST(OvkFRotate, SinglePixels)
{
    Picture s(8, 8, 32);
    Fill(&s, 17);
    OvkFAreaParamBlock b = ovkf_rotate_test::RotateRequest(8, 0, 0);
    b.context = &s;
    const OvkFImageDescription d = s.Description();
    OvkFRotate r;
    ASSERT_EQ(r.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    const uint8_t* p = static_cast<const uint8_t*>(r.GetPixelAt(3, 5));
    ASSERT_NE(p, nullptr);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(p[c], s.At(3, 5, c));
    EXPECT_TRUE(r.HasPixelAccess());
    EXPECT_EQ(r.GetPixelAt(-2, 0), nullptr);
    EXPECT_EQ(r.GetPixelAt(0, 10), nullptr);
    EXPECT_NE(r.GetPixelAt(8, 8), nullptr);  // floor(x) = width is still inside the band
    EXPECT_EQ(s.pulls, 8);                   // read once
}

TEST(OvkFRotate, SourceThatCannotBeReadFailsTheRow)
{
    Picture s(8, 8, 24);
    s.height = 4;  // the pull runs dry after four rows
    OvkFAreaParamBlock b = ovkf_rotate_test::RotateRequest(8, 10, 8);
    b.context = &s;
    OvkFImageDescription d = s.Description();
    d.height = 8;
    OvkFRotate r;
    ASSERT_EQ(r.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    std::vector<uint8_t> row(8 * 3);
    EXPECT_EQ(r.ProcessRow(nullptr, row.data()), kOvkFErrSourceLoad);
    EXPECT_EQ(r.GetPixelAt(4, 4), nullptr);
    // A loaded rotation whose next set-up fails turns nothing.
    s.height = 8;
    s.next = 0;
    ASSERT_EQ(r.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    ASSERT_EQ(r.ProcessRow(nullptr, row.data()), kOvkOk);
    OvkFImageDescription wide = d;
    wide.width = 1 << 30;
    EXPECT_EQ(r.Setup(&wide, nullptr, PullRow, &b), kOvkFErrGeneral);
    EXPECT_EQ(r.ProcessRow(nullptr, row.data()), kOvkFErrGeneral);
    EXPECT_EQ(r.GetPixelAt(4, 4), nullptr);
}

TEST(OvkFRotate, LargeSidesRunInDoublePrecision)
{
    // A side of 65,536 leaves the integer path; with no turn the picture
    // sits in the middle of the square.
    Picture s(4, 4, 24);
    Fill(&s, 23);
    OvkFAreaParamBlock b = ovkf_rotate_test::RotateRequest(65536, 0, 0);
    b.context = &s;
    const OvkFImageDescription d = s.Description();
    OvkFRotate r;
    ASSERT_EQ(r.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    EXPECT_EQ(r.SkipOutputRows(32766), 32766);
    std::vector<uint8_t> row(size_t(65536) * 3);
    for (int32_t y = 0; y < 4; ++y) {
        ASSERT_EQ(r.ProcessRow(nullptr, row.data()), kOvkOk);
        for (int32_t x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(row[(32766 + x) * 3 + c], s.At(x, y, c)) << Where(x, y, c);
        EXPECT_EQ(row[(32765) * 3], 255);  // background left of it
    }
}
