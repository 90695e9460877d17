// The zoom's set-up: the kernel choice, the staged chain, refusals, the
// derived output size, and skipping and seeking target rows.
#include "OvkFZoom.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "AreaTestSupport.h"

using namespace area_test;

namespace {
namespace ovkf_zoom_test {

struct Choice {
    int32_t bits, dstBits, mode;
    double rx, ry;
    int kernel;
};

std::string Describe(const Choice& c)
{
    return std::to_string(c.bits) + "->" + std::to_string(c.dstBits) + " mode " + std::to_string(c.mode) + " steps " +
           std::to_string(c.rx) + "/" + std::to_string(c.ry);
}

int Choose(OvkFZoom* z, const Choice& c)
{
    Picture s(16, 16, c.bits);
    OvkFAreaParamBlock b = Request(4, 4, c.mode, c.dstBits);
    b.xStep = c.rx;
    b.yStep = c.ry;
    b.context = &s;
    const OvkFImageDescription d = s.Description();
    const OvkZResult r = z->Setup(&d, nullptr, PullRow, &b);
    EXPECT_EQ(r, kOvkOk) << Describe(c);
    return z->GetKernel();
}

}  // namespace ovkf_zoom_test
}  // namespace

TEST(OvkFZoom, KernelChoice)
{
    using namespace ovkf_zoom_test;
    const Choice kChoices[] = {
        {24, -1, 0, 1.0, 1.0, 0},        {24, 48, 0, 1.0, 1.0, 0},
        {64, 32, 0, 1.0, 1.0, 0},        {24, -1, 4, 2.0, 2.0, 5},
        {24, -1, 4, 0.5, 0.5, 5},        {24, -1, 0, 0.5, 0.5, 18},
        {24, -1, 8, 0.5, 0.5, 17},       {24, -1, 64, 0.5, 0.5, 17},
        {24, -1, 16, 0.5, 0.5, 17},      {24, -1, 10, 0.5, 0.5, 17},
        {24, -1, 2, 0.5, 0.5, 18},       {24, -1, 12, 0.5, 0.5, 18},  // other modes: no flags
        {32, -1, 2, 0.5, 0.5, 3},        {32, -1, 10, 0.5, 0.5, 3},
        {32, -1, 32, 0.5, 0.5, 3},       {32, -1, 6, 0.5, 0.5, 18},
        {48, -1, 0, 0.5, 0.5, 1},        {24, 48, 0, 0.5, 0.5, 1},
        {48, 24, 8, 0.5, 0.5, 1},        {64, -1, 2, 0.5, 0.5, 3},
        {24, -1, 0, 0.5, 2.0, 18},       {24, -1, 0, 2.0, 0.5, 18},
        {24, -1, 0, 2.0, 2.0, 19},       {24, -1, 0, 2.0, 2.0001, 11},
        {32, -1, 0, 2.0, 2.0, 19},       {8, -1, 0, 2.0, 2.0, 7},
        {24, 48, 0, 2.0, 2.0, 19},       {24, -1, 0, 5.0, 5.0, 11},
        {24, -1, 0, 5.0001, 5.0, 12},    {32, -1, 0, 5.0, 5.0, 7},
        {32, -1, 0, 5.0, 5.0001, 8},     {24, -1, 16, 3.0, 3.0, 12},
        {32, -1, 16, 3.0, 3.0, 8},       {48, -1, 16, 3.0, 3.0, 15},
        {24, -1, 2, 3.0, 3.0, 11},       {32, -1, 2, 3.0, 3.0, 9},
        {32, -1, 10, 6.0, 6.0, 10},      {32, -1, 2, 200.0, 200.0, 8},
        {24, -1, 0, 4096.0, 2048.0, 13}, {24, -1, 0, 8388607.0, 1.0, 12},
        {32, -1, 2, 4096.0, 2048.0, 13}, {48, -1, 0, 3.0, 3.0, 15},
        {48, -1, 0, 6.0, 6.0, 16},       {48, -1, 0, 200.0, 200.0, 14},
        {64, -1, 0, 3.0, 3.0, 14},       {48, 24, 0, 3.0, 3.0, 15},
    };
    for (const Choice& c : kChoices) {
        OvkFZoom z;
        EXPECT_EQ(Choose(&z, c), c.kernel) << Describe(c);
    }
    // A second set-up on the same zoom chooses afresh.
    OvkFZoom z;
    EXPECT_EQ(Choose(&z, {24, -1, 0, 3.0, 3.0, 11}), 11);
    EXPECT_EQ(Choose(&z, {64, -1, 0, 3.0, 3.0, 14}), 14);
}

TEST(OvkFZoom, StagedChainOfHalvings)
{
    // 4000 -> 2000 -> 1000 -> 500 -> 250 -> 125 -> 100.
    OvkFImageDescription d;
    d.Init();
    d.width = d.imageWidth = d.height = d.imageHeight = 4000;
    OvkFAreaParamBlock b = Request(100, 100);
    OvkFZoom z;
    ASSERT_EQ(z.SetupStaged(&d, nullptr, PullRow, &b), kOvkOk);
    std::vector<int32_t> widths;
    for (OvkFZoom* s = &z; s != nullptr; s = s->GetFirstStage())
        widths.push_back(s->GetOutputWidth());
    EXPECT_EQ(widths, (std::vector<int32_t>{100, 125, 250, 500, 1000, 2000}));
    // The first stage halves exactly.
    OvkFZoom* last = &z;
    while (last->GetFirstStage() != nullptr)
        last = last->GetFirstStage();
    EXPECT_EQ(last->GetKernel(), kOvkZoomHalve);

    struct Case {
        int32_t target;
        std::vector<int32_t> chain;
    };
    const Case cases[] = {{150, {150, 200}}, {100, {100, 200}}, {201, {201}}};
    d.width = d.imageWidth = d.height = d.imageHeight = 400;
    for (const Case& c : cases) {
        OvkFAreaParamBlock r = Request(c.target, c.target);
        OvkFZoom s;
        ASSERT_EQ(s.SetupStaged(&d, nullptr, PullRow, &r), kOvkOk);
        std::vector<int32_t> w;
        for (OvkFZoom* t = &s; t != nullptr; t = t->GetFirstStage())
            w.push_back(t->GetOutputWidth());
        EXPECT_EQ(w, c.chain) << c.target;
    }
}

TEST(OvkFZoom, StagedChainPullsEverySourceRowOnceAndKeepsFlatAreasFlat)
{
    Picture s(400, 300, 24);
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x)
            for (int c = 0; c < 3; ++c)
                s.Set(x, y, c, 40 + 60 * c);
    // A target of another depth: the first stages keep 24 bits.
    OvkFAreaParamBlock b = Request(37, 29, 0, 48);
    OvkFZoom z;
    Picture out;
    ASSERT_TRUE(RunArea(&z, &s, &b, &out, true));
    ASSERT_NE(z.GetFirstStage(), nullptr);
    EXPECT_EQ(s.pulls, 300);
    EXPECT_EQ(out.bits, 48);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out.At(x, y, c), (40 + 60 * c) * 16 + 7) << Where(x, y, c);
}

TEST(OvkFZoom, SetupRefusals)
{
    Picture s(10, 10, 24);
    OvkFImageDescription d = s.Description();
    OvkFZoom z;
    EXPECT_EQ(z.Setup(&d, nullptr, PullRow, nullptr), kOvkFErrGeneral);
    OvkFAreaParamBlock b = Request(5, 5, 0, 32);
    EXPECT_EQ(z.Setup(&d, nullptr, PullRow, &b), kOvkFErrBitsPerPixel);  // 3 to 4 channels
    b = Request(5, 5, 0, 64);
    EXPECT_EQ(z.Setup(&d, nullptr, PullRow, &b), kOvkFErrBitsPerPixel);
    b = Request(0, 5);
    EXPECT_EQ(z.Setup(&d, nullptr, PullRow, &b), kOvkFErrGeneral);
    b = Request(5, 5);
    b.xStep = 0.0;
    b.yStep = 2.0;
    EXPECT_EQ(z.Setup(&d, nullptr, PullRow, &b), kOvkFErrGeneral);
    // A vertical enlargement beyond 1,024 times is refused, never a division by zero.
    b = Request(20, 20);
    b.xStep = 0.5;
    b.yStep = 1.0 / 2048;
    EXPECT_EQ(z.Setup(&d, nullptr, PullRow, &b), kOvkErrBadArgument);
    EXPECT_EQ(z.GetKernel(), kOvkZoomNone);
    uint8_t row[64];
    EXPECT_EQ(z.ProcessRow(nullptr, row), kOvkFErrGeneral);
    b.yStep = 1.0 / 1024;  // exactly 1,024 times: one row in each step
    EXPECT_EQ(z.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    // An 8-bit grey source becomes 16-bit grey.
    Picture g(10, 10, 8);
    d = g.Description();
    b = Request(5, 5, 0, 16);
    EXPECT_EQ(z.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    b = Request(5, 5, 0, 24);
    EXPECT_EQ(z.Setup(&d, nullptr, PullRow, &b), kOvkFErrBitsPerPixel);
    // A failed set-up after a good one leaves no kernel to run.
    b = Request(5, 5);
    ASSERT_EQ(z.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    OvkFImageDescription wide = d;
    wide.width = 1 << 30;
    EXPECT_EQ(z.Setup(&wide, nullptr, PullRow, &b), kOvkFErrGeneral);
    EXPECT_EQ(z.GetKernel(), kOvkZoomNone);
    EXPECT_EQ(z.ProcessRow(nullptr, row), kOvkFErrGeneral);
}

TEST(OvkFZoom, OutputSizeFromTheScaleTakesStepsFromThatSize)
{
    // Scale 0.5 halves the picture: the steps are source / output (2.0), not
    // the scale, so the result equals the request with the size given.
    for (int32_t w : {10, 11}) {
        Picture s(w, 8, 24);
        Fill(&s, 21);
        OvkFAreaParamBlock b = Request(-1, 0);
        b.scale = 0.5;
        OvkFZoom z;
        Picture out;
        ASSERT_TRUE(RunArea(&z, &s, &b, &out));
        EXPECT_EQ(out.width, (w + 1) / 2);
        EXPECT_EQ(out.height, 4);
        EXPECT_DOUBLE_EQ(z.GetXStep(), double(w) / out.width);
        OvkFAreaParamBlock e = Request(out.width, out.height);
        Picture expected;
        OvkFZoom y;
        ASSERT_TRUE(RunArea(&y, &s, &e, &expected));
        EXPECT_EQ(out.pixels, expected.pixels) << w;
    }
}

TEST(OvkFZoom, SkipRowsStopsAtTheBottomAndSeekGoesBack)
{
    Picture s(12, 40, 24);
    Fill(&s, 4);
    for (int32_t mode : {0, 8}) {
        for (bool enlarge : {false, true}) {
            const int32_t th = enlarge ? 80 : 10;
            OvkFAreaParamBlock b = Request(enlarge ? 24 : 4, th, mode);
            Picture all;
            OvkFZoom ref;
            ASSERT_TRUE(RunArea(&ref, &s, &b, &all));
            // Skip to row 3, make it, seek back to 1 and make rows 1 and 2 again.
            b.reset = ResetRows;
            b.context = &s;
            s.next = 0;
            const OvkFImageDescription d = s.Description();
            OvkFZoom z;
            ASSERT_EQ(z.Setup(&d, nullptr, PullRow, &b), kOvkOk);
            std::vector<uint8_t> row(all.RowBytes());
            // A reduced row depends on its position only; an enlarged row
            // after a skip starts a new batch, whose weights may differ by
            // the rounding of the batch's steps.
            EXPECT_EQ(z.SkipRows(3), 3);
            ASSERT_EQ(z.ProcessRow(nullptr, row.data()), kOvkOk);
            if (!enlarge) {
                EXPECT_EQ(0, memcmp(row.data(), &all.pixels[3 * all.RowBytes()], row.size()));
            }
            ASSERT_TRUE(z.SeekRow(1));
            for (int y = 1; y <= 2; ++y) {
                ASSERT_EQ(z.ProcessRow(nullptr, row.data()), kOvkOk);
                if (!enlarge) {
                    EXPECT_EQ(0, memcmp(row.data(), &all.pixels[y * all.RowBytes()], row.size())) << y;
                }
            }
            EXPECT_EQ(z.SkipRows(1000), th - 3);
            EXPECT_TRUE(z.SeekRow(th));  // the current row
            EXPECT_FALSE(z.SeekRow(th + 1));
        }
    }
}

TEST(OvkFZoom, YOriginBelowZeroRepeatsTheFirstRow)
{
    // An area reduction starting above the picture: the rows above are the
    // first row, so the first target row of a 2-row-high reduction from -2
    // is row 0 alone.
    Picture s(6, 6, 8);
    Fill(&s, 9);
    OvkFAreaParamBlock b = Request(3, 3);
    b.xStep = 2.0;
    b.yStep = 2.0;
    b.yOrigin = -2.0;
    OvkFZoom z;
    Picture out;
    ASSERT_TRUE(RunArea(&z, &s, &b, &out));
    EXPECT_EQ(z.GetKernel(), kOvkZoomAreaAverage);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(out.At(x, 0, 0), (s.At(2 * x, 0, 0) + s.At(2 * x + 1, 0, 0)) / 2) << x;
        EXPECT_EQ(out.At(x, 1, 0),
                  (s.At(2 * x, 0, 0) + s.At(2 * x + 1, 0, 0) + s.At(2 * x, 1, 0) + s.At(2 * x + 1, 1, 0)) / 4)
            << x;
    }
}
