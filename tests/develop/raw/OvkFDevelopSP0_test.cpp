// SP0 demosaic: the robust cascade's branches, the sample smoothing of
// isolated outliers, completed areas passing through, and the blend of the
// horizontal and vertical estimates.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "DevelopTestSupport.h"
#include "OvkFDevelopDemosaic.h"

namespace {
namespace ovkf_develop_sp0_test {

// Eight pairs (k, 8 + k) over a 16-entry sample array: w[k] = from + D[k],
// w[8 + k] = from.
struct Direct {
    int32_t a[8];
    int32_t b[8];
    int32_t w[16];
    Direct(const std::vector<int>& d, int from)
    {
        for (int k = 0; k < 8; ++k) {
            a[k] = k;
            b[k] = 8 + k;
            w[8 + k] = from;
            w[k] = from + d[size_t(k)];
        }
    }
};

TEST(OvkFDevelopSP0, CascadeBranches)
{
    struct Case {
        const char* what;
        std::vector<int> d;
        int base, from, t, s;
        int expected;
    };
    const Case kCases[] = {
        // Equal differences: their mean for any positive tolerance.
        {"equal", {30, 30, 30, 30, 30, 30, 30, 30}, 1000, 1000, 5, 0, 30},
        // T 0, s 0: even equal ones go through the trimming; the middle two.
        {"equal, T 0", {30, 30, 30, 30, 30, 30, 30, 30}, 1000, 1000, 0, 0, 30},
        // T 0: drop 80 and 10, then 70 and 20, then the middle two of 30..60.
        {"trimmed to the middle two", {10, 20, 30, 40, 50, 60, 70, 80}, 256, 0, 0, 0, 45},
        // The six after the first drop spread less than T: their mean.
        {"six", {-1000, 1000, 10, 20, 30, 40, 50, 60}, 256, 0, 100, 0, 35},
        // Six spread 180, four 60 < 100: their mean 60 / 4.
        {"four", {1000, -1000, 60, 60, 0, 0, 0, -120}, 256, 0, 100, 0, 15},
        // Edge strength 255 and mean 0 raise the tolerance by 4087.
        {"s 255 raises the tolerance", {1000, -1000, 60, 60, 0, 0, 0, -120}, 256, 0, 100, 255, 0},
        // Scaled to the base: a base of 512 over samples of 256 doubles.
        {"scaled", {10, 20, 30, 40, 50, 60, 70, 80}, 512, 256, 0, 0, 90},
    };
    for (const Case& c : kCases) {
        const Direct t(c.d, c.from);
        EXPECT_EQ(OvkFDevelopSP0::Cascade(t.w, t.a, t.b, c.base, c.t, c.s), c.expected) << c.what;
    }
}

// A 7 x 5 picture of develop pixels: every sample v at its position, the
// pixel at row 2, column x given `own`, and the interpolated bytes given.
std::vector<std::vector<OvkFDevelopPixel>> Picture(int x, int own, uint8_t centreDone, uint8_t othersDone)
{
    std::vector<std::vector<OvkFDevelopPixel>> rows(5, std::vector<OvkFDevelopPixel>(7));
    for (int y = 0; y < 5; ++y)
        for (int c = 0; c < 7; ++c) {
            OvkFDevelopPixel p = {};
            p.channel0 = p.channel1 = p.channel2 = 100;
            p.interpolated = othersDone;
            p.direction = p.diagonal = 128;
            rows[size_t(y)][size_t(c)] = p;
        }
    OvkFDevelopPixel& p = rows[2][size_t(x)];
    p.Channel(OvkFDevelopCfa::ChannelAt(2, x)) = uint16_t(own);
    p.interpolated = centreDone;
    return rows;
}

OvkFDevelopPixel RunCentre(const std::vector<std::vector<OvkFDevelopPixel>>& rows, int x, int limit)
{
    develop_test::PixelRows source{rows};
    OvkFDevelopSP0 sp0;
    OvkFDevelopSP0Params record;
    record.impulseLimit = limit;
    const OvkFImageDescription d = develop_test::Description(112, 7, 5);
    EXPECT_EQ(sp0.Setup(&d, nullptr, develop_test::PixelRows::Pull, &record), kOvkOk);
    std::vector<OvkFDevelopPixel> out(7);
    for (int y = 0; y <= 2; ++y)
        EXPECT_EQ(sp0.ProcessRow(&source, out.data()), kOvkOk);
    return out[size_t(x)];
}

TEST(OvkFDevelopSP0, SampleSmoothing)
{
    struct Case {
        const char* what;
        int x, own, limit;
        uint8_t done;
        int expected;
    };
    const Case kCases[] = {
        // A green (code 1) of 105 whose eight green neighbours are 100: all
        // close, (105 + 800) / 9.
        {"close greens", 3, 105, 10, 1, 100},
        // 200 above all eight in a completed pixel: their mean.
        {"impulse, completed", 3, 200, 10, 1, 100},
        // The same in a pixel still to interpolate keeps its sample.
        {"impulse, to interpolate", 3, 200, 10, 0, 200},
        // No smoothing with a limit of 0.
        {"limit 0", 3, 105, 0, 1, 105},
        // A red (code 3) among reds: (110 + 8 x 100) / 9 = 101.
        {"close reds", 2, 110, 20, 1, 101},
    };
    for (const Case& c : kCases) {
        const OvkFDevelopPixel p = RunCentre(Picture(c.x, c.own, c.done, 1), c.x, c.limit);
        EXPECT_EQ(p.Channel(OvkFDevelopCfa::ChannelAt(2, c.x)), c.expected) << c.what;
    }
}

TEST(OvkFDevelopSP0, CompletedAreasAreSmoothedAgain)
{
    // All nine pixels around the centre completed and a limit above 0. A red
    // centre (row 2, column 2): green = (8 x 100 + the eight greens two
    // columns or two rows off, 200 each) / 16.
    auto red = Picture(2, 100, 1, 1);
    for (auto [y, x] : {std::pair{1, 0}, std::pair{1, 4}, std::pair{3, 0}, std::pair{3, 4}, std::pair{0, 1},
                        std::pair{0, 3}, std::pair{4, 1}, std::pair{4, 3}})
        red[size_t(y)][size_t(x)].channel1 = 200;
    EXPECT_EQ(RunCentre(red, 2, 5).channel1, 150);
    // A green centre on a red row (row 2, column 3): red from the six reds
    // of columns 2 and 4 in rows 0, 2, 4; blue from the six blues of
    // columns 1, 3, 5 in rows 1 and 3.
    auto green = Picture(3, 100, 1, 1);
    for (int y : {0, 2, 4})
        for (int x : {2, 4})
            green[size_t(y)][size_t(x)].channel2 = y == 0 ? 160 : 115;  // (2 x 160 + 4 x 115) / 6 = 130
    for (int y : {1, 3})
        for (int x : {1, 3, 5})
            green[size_t(y)][size_t(x)].channel0 = 70;
    const OvkFDevelopPixel p = RunCentre(green, 3, 5);
    EXPECT_EQ(p.channel2, 130);
    EXPECT_EQ(p.channel0, 70);
    EXPECT_EQ(p.channel1, 100);
    // One neighbour still to interpolate: no re-smoothing.
    green[1][2].interpolated = 0;
    EXPECT_EQ(RunCentre(green, 3, 5).channel2, 100);
}

TEST(OvkFDevelopSP0, CompletedRowsPassThroughWithoutSmoothing)
{
    // Every pixel interpolated and a limit of 0: rows come out as they went
    // in, whatever their channels hold.
    std::vector<std::vector<OvkFDevelopPixel>> rows(6, std::vector<OvkFDevelopPixel>(9));
    uint32_t h = 99;
    for (auto& row : rows)
        for (OvkFDevelopPixel& p : row) {
            h = h * 1664525u + 1013904223u;
            p = {};
            p.channel0 = uint16_t(h >> 20);
            p.channel1 = uint16_t(h >> 8);
            p.channel2 = uint16_t(h >> 14);
            p.interpolated = 1;
            p.edgeStrength = uint8_t(h);
            p.direction = uint8_t(h >> 3) | 1;
            p.diagonal = 128;
        }
    develop_test::PixelRows source{rows};
    OvkFDevelopSP0 sp0;
    const OvkFImageDescription d = develop_test::Description(112, 9, 6);
    ASSERT_EQ(sp0.Setup(&d, nullptr, develop_test::PixelRows::Pull, nullptr), kOvkOk);
    for (size_t y = 0; y < rows.size(); ++y) {
        std::vector<OvkFDevelopPixel> out(9);
        ASSERT_EQ(sp0.ProcessRow(&source, out.data()), kOvkOk);
        EXPECT_EQ(memcmp(out.data(), rows[y].data(), 9 * sizeof(OvkFDevelopPixel)), 0) << y;
    }
}

TEST(OvkFDevelopSP0, DefaultsAndFormats)
{
    OvkFDevelopSP0 sp0;
    OvkFDevelopSP0Params record;
    record.threshold = 1;
    record.impulseLimit = 9;
    EXPECT_EQ(sp0.GetDefaultParameter(&record), kOvkOk);
    EXPECT_EQ(record.threshold, 200);
    EXPECT_EQ(record.impulseLimit, 0);
    EXPECT_EQ(sp0.CheckBitsPerPixel(112), kOvkOk);
    EXPECT_EQ(sp0.CheckBitsPerPixel(48), kOvkFErrBitsPerPixel);
}

}  // namespace ovkf_develop_sp0_test
}  // namespace
