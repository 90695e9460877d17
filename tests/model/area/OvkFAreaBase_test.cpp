// The area base: the request defaults, measuring source and target, the row
// ring with the first row above and the last row below the picture, skipping
// and rewinding the source, and the fill colours.
#include "OvkFAreaBase.h"

#include <gtest/gtest.h>

#include <vector>

#include "AreaTestSupport.h"
#include "OvkFGamma.h"

using namespace area_test;

namespace {
namespace ovkf_area_base_test {

// The base with its ring open to the tests.
class TestArea : public OvkFAreaBase {
public:
    using OvkFAreaBase::AllocateRing;
    // The source row held at window offset (its first sample: rows carry
    // their index there).
    int32_t RowAt(int32_t offset) const { return GetSample(0, offset, 0); }
};

// A grey picture whose row y holds y + 1 (16-bit samples: y + 1 as well).
Picture Rows(int32_t height, int32_t bits = 8)
{
    Picture p(2, height, bits);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < 2; ++x)
            p.Set(x, y, 0, y + 1);
    return p;
}

OvkFAreaParamBlock Defaults()
{
    TestArea a;
    OvkFAreaParamBlock b;
    a.GetDefaultParameter(&b);
    return b;
}

bool Open(TestArea* a, Picture* p, OvkFAreaParamBlock* b, int32_t ring, int32_t centre)
{
    b->context = p;
    p->next = 0;
    static OvkFImageDescription d;
    d = p->Description();
    return a->Setup(&d, nullptr, PullRow, b) == kOvkOk && a->AllocateRing(ring, centre);
}

}  // namespace ovkf_area_base_test
}  // namespace

TEST(OvkFAreaBase, ProtocolAnswers)
{
    ovkf_area_base_test::TestArea a;
    const OvkFAreaParamBlock b = ovkf_area_base_test::Defaults();
    EXPECT_EQ(b.outputWidth, -1);
    EXPECT_EQ(b.outputBitsPerPixel, -1);
    EXPECT_EQ(b.scale, 1.0);
    EXPECT_EQ(b.angle, 0.0);
    EXPECT_EQ(b.sourceObject, nullptr);
    EXPECT_EQ(b.mode, 0);
    EXPECT_EQ(b.fillColor[0], 255);
    EXPECT_EQ(b.fillColor[3], 0);
    EXPECT_EQ(b.subclassValue, 1);
    EXPECT_EQ(b.xStep, -1.0);
    EXPECT_EQ(b.yStep, -1.0);
    EXPECT_EQ(b.fillColor16[2], 4087);
    EXPECT_EQ(b.fillColor16[3], 0);
    EXPECT_EQ(b.gamma, 1.8);
    int32_t info[2] = {-1, -1};
    EXPECT_EQ(a.GetParamInfo(info), kOvkOk);
    EXPECT_EQ(info[0], 0);
    EXPECT_EQ(info[1], int32_t(sizeof(OvkFAreaParamBlock)));
    EXPECT_EQ(a.GetParamInfo(nullptr), kOvkOk);
    EXPECT_EQ(a.PreScan(nullptr, nullptr, nullptr, nullptr, 0), kOvkFErrNotSupported);
    EXPECT_EQ(a.ProcessRowInPlace(nullptr, 0), kOvkFErrNotSupported);
    EXPECT_FALSE(a.IsPointFilter());
    EXPECT_FALSE(a.HasPixelAccess());
    OvkZRect m;
    EXPECT_EQ(a.GetMargins(&m, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(m, OvkZRect(0, 0, 1, 1));
    for (int32_t bits : {8, 24, 32, 48, 64})
        EXPECT_EQ(a.CheckBitsPerPixel(bits), kOvkOk) << bits;
    for (int32_t bits : {0, 1, 16, 40, 96})
        EXPECT_EQ(a.CheckBitsPerPixel(bits), kOvkFErrBitsPerPixel) << bits;
    OvkFAreaParamBlock c = b;
    c.mode = 0x35;
    OvkFAreaBase::SetModeBits(&c, 0x0F, 0x0A);
    EXPECT_EQ(c.mode, 0x3A);
}

TEST(OvkFAreaBase, MeasuresSourceAndTarget)
{
    using namespace ovkf_area_base_test;
    struct Case {
        int32_t w, h, tw, th;
        double xStep, yStep;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1.0, 1.0}, {10, 10, 4, 4, 2.5, 2.5}, {4, 4, 10, 10, 3.0 / 9, 3.0 / 9}, {1, 7, 5, 3, 0.2, 7.0 / 3}};
    for (const Case& c : cases) {
        Picture p(c.w, c.h, 24);
        OvkFAreaParamBlock b = Defaults();
        b.outputWidth = c.tw;
        b.outputHeight = c.th;
        TestArea a;
        const OvkFImageDescription d = p.Description();
        OvkFImageDescription out;
        ASSERT_EQ(a.Setup(&d, &out, PullRow, &b), kOvkOk);
        EXPECT_DOUBLE_EQ(a.GetXStep(), c.xStep);
        EXPECT_DOUBLE_EQ(a.GetYStep(), c.yStep);
        EXPECT_EQ(out.width, c.tw);
        EXPECT_EQ(out.imageHeight, c.th);
        EXPECT_EQ(out.left, 0);
        EXPECT_EQ(out.bitsPerPixel, 24);
    }
    // Explicit steps, and a scale with an explicit size, are taken as given.
    Picture p(10, 10, 24);
    const OvkFImageDescription d = p.Description();
    OvkFAreaParamBlock b = Defaults();
    b.outputWidth = b.outputHeight = 4;
    b.xStep = 1.5;
    b.yStep = 2.0;
    TestArea a;
    ASSERT_EQ(a.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    EXPECT_EQ(a.GetXStep(), 1.5);
    EXPECT_EQ(a.GetYStep(), 2.0);
    b.xStep = -1.0;
    b.scale = 3.0;
    ASSERT_EQ(a.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    EXPECT_EQ(a.GetXStep(), 3.0);
    // Depths: no change of the channel count; 8-bit grey to 16-bit grey.
    b = Defaults();
    b.outputBitsPerPixel = 32;
    EXPECT_EQ(a.Setup(&d, nullptr, PullRow, &b), kOvkFErrBitsPerPixel);
    b.outputBitsPerPixel = 48;
    ASSERT_EQ(a.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    EXPECT_TRUE(a.IsSourceNarrow());
    EXPECT_FALSE(a.IsOutputNarrow());
    Picture g(10, 10, 8);
    const OvkFImageDescription gd = g.Description();
    b.outputBitsPerPixel = 16;
    ASSERT_EQ(a.Setup(&gd, nullptr, PullRow, &b), kOvkOk);
    EXPECT_EQ(a.GetChannels(), 1);
    EXPECT_FALSE(a.IsOutputNarrow());
    EXPECT_EQ(a.Setup(&gd, nullptr, PullRow, nullptr), kOvkFErrGeneral);
    OvkFImageDescription empty = d;
    empty.width = 0;
    b = Defaults();
    EXPECT_EQ(a.Setup(&empty, nullptr, PullRow, &b), kOvkFErrGeneral);
    b.scale = -2.0;
    EXPECT_EQ(a.Setup(&d, nullptr, PullRow, &b), kOvkFErrGeneral);
}

TEST(OvkFAreaBase, WindowRepeatsTheLastRowBelowThePicture)
{
    using namespace ovkf_area_base_test;
    // 100 rows, a window of 6: after every advance the newest row sits at
    // offset centre - 1 and the window holds consecutive rows, the last one
    // repeated past the bottom.
    Picture p = Rows(100);
    OvkFAreaParamBlock b = Defaults();
    TestArea a;
    ASSERT_TRUE(Open(&a, &p, &b, 6, 3));
    int32_t advanced = 0;
    for (int32_t n : {6, 1, 1, 5, 30, 7, 1, 1, 50, 3, 2, 1}) {
        ASSERT_TRUE(a.AdvanceWindow(n)) << n;
        advanced += n;
        EXPECT_EQ(a.GetRowsRead(), advanced);
        for (int32_t k = 0; k < 6; ++k) {
            const int32_t row = advanced - 6 + k;  // 0-based source row of window line k
            const int32_t expected = (row < 0 ? 0 : row > 99 ? 99 : row) + 1;
            ASSERT_EQ(a.RowAt(k - 6 + 3), expected) << "after " << advanced << " line " << k;
        }
    }
    EXPECT_EQ(p.pulls, 100);  // every row read once, none past the end
}

TEST(OvkFAreaBase, FirstFillRepeatsTheFirstRowAbove)
{
    using namespace ovkf_area_base_test;
    // 3 rows into a ring of 6 with centre 4: ring rows 3 to 5 copy the first
    // row, and offset -1 addresses a copy of it.
    Picture p = Rows(20);
    OvkFAreaParamBlock b = Defaults();
    TestArea a;
    ASSERT_TRUE(Open(&a, &p, &b, 6, 4));
    ASSERT_TRUE(a.AdvanceWindow(3));
    for (int32_t i = 3; i < 6; ++i)
        EXPECT_EQ(a.GetRingRow(i)[0], 1) << i;
    EXPECT_EQ(a.RowAt(-1), 1);
    EXPECT_EQ(a.RowAt(3), 3);  // newest at centre - 1
    EXPECT_EQ(a.RowAt(2), 2);
    EXPECT_EQ(a.RowAt(1), 1);
    // The next rows follow in order.
    ASSERT_TRUE(a.AdvanceWindow(2));
    EXPECT_EQ(a.RowAt(3), 5);
    EXPECT_EQ(a.RowAt(2), 4);
    EXPECT_EQ(a.RowAt(1), 3);
    EXPECT_EQ(a.RowAt(0), 2);
    EXPECT_EQ(a.RowAt(-1), 1);
    EXPECT_EQ(a.RowAt(-2), 1);
    // Offsets of any distance wrap.
    EXPECT_EQ(a.WrapRing(-13), 5);
    EXPECT_EQ(a.WrapRing(25), 1);
    EXPECT_EQ(a.WrapRing(-6), 0);
    EXPECT_EQ(a.RowAt(3 + 6 * 7), 5);
}

TEST(OvkFAreaBase, ShortSourcesRepeatTheLastRowOnTheFirstFill)
{
    using namespace ovkf_area_base_test;
    // A 2-row picture asked for 5 rows at once: rows 1, 2, 2, 2, 2 (newest
    // last), and the row above is the first.
    Picture p = Rows(2);
    OvkFAreaParamBlock b = Defaults();
    TestArea a;
    ASSERT_TRUE(Open(&a, &p, &b, 6, 3));
    ASSERT_TRUE(a.AdvanceWindow(5));
    EXPECT_EQ(a.GetRowsRead(), 5);
    const int32_t expected[6] = {1, 1, 2, 2, 2, 2};  // offsets -3 .. 2
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(a.RowAt(k - 3), expected[k]) << k;
    ASSERT_TRUE(a.AdvanceWindow(4));
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(a.RowAt(k - 3), 2) << k;
    EXPECT_EQ(p.pulls, 2);
}

TEST(OvkFAreaBase, SkippingThroughCallbacksSourceObjectsAndReads)
{
    using namespace ovkf_area_base_test;
    for (int how = 0; how < 3; ++how) {
        Picture p = Rows(50);
        OvkFAreaParamBlock b = Defaults();
        TestArea source;  // an area operation in front: it delivers and skips rows
        if (how == 1) {
            b.skip = SkipRows;
        } else if (how == 2) {
            // The chained operation is a pass-through zoom (steps 1).
            static OvkFZoom front;
            static OvkFAreaParamBlock fb;
            front.GetDefaultParameter(&fb);
            fb.context = &p;
            static OvkFImageDescription fd;
            fd = p.Description();
            ASSERT_EQ(front.Setup(&fd, nullptr, PullRow, &fb), kOvkOk);
            b.sourceObject = &front;
        }
        TestArea a;
        b.context = &p;
        p.next = 0;
        const OvkFImageDescription d = p.Description();
        ASSERT_EQ(a.Setup(&d, nullptr, how == 2 ? nullptr : PullRow, &b), kOvkOk);
        ASSERT_TRUE(a.AllocateRing(4, 2));
        // 20 rows in one step: the first 16 are passed over, rows 17 to 20 read.
        ASSERT_TRUE(a.AdvanceWindow(20)) << how;
        EXPECT_EQ(a.GetRowsRead(), 20);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(a.RowAt(k - 2), 17 + k) << how;
        EXPECT_EQ(a.SkipSourceRows(10), 10);
        // Past the bottom: the last row is read, never skipped, and repeats.
        ASSERT_TRUE(a.AdvanceWindow(100)) << how;
        EXPECT_EQ(a.GetRowsRead(), 130);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(a.RowAt(k - 2), 50) << how;
    }
}

TEST(OvkFAreaBase, FailedReadEndsTheAdvance)
{
    using namespace ovkf_area_base_test;
    Picture p = Rows(10);
    OvkFAreaParamBlock b = Defaults();
    TestArea a;
    ASSERT_TRUE(Open(&a, &p, &b, 6, 3));
    p.height = 4;  // the pull fails from row 5 on
    EXPECT_FALSE(a.AdvanceWindow(6));
    EXPECT_EQ(a.GetRowsRead(), 4);
}

TEST(OvkFAreaBase, SeekSkipAndRewind)
{
    using namespace ovkf_area_base_test;
    Picture p = Rows(10);
    OvkFAreaParamBlock b = Defaults();
    b.outputWidth = 2;
    b.outputHeight = 5;
    TestArea a;
    ASSERT_TRUE(Open(&a, &p, &b, 6, 3));
    EXPECT_EQ(a.SkipOutputRows(3), 3);
    EXPECT_DOUBLE_EQ(a.GetYPosition(), 6.0);
    EXPECT_EQ(a.SkipOutputRows(9), 2);
    EXPECT_TRUE(a.SeekRow(5));  // the current row
    EXPECT_FALSE(a.SeekRow(6));
    EXPECT_FALSE(a.SeekRow(1));  // backwards needs a reset callback
    EXPECT_FALSE(a.Rewind());
    b.reset = ResetRows;
    ASSERT_TRUE(Open(&a, &p, &b, 6, 3));
    ASSERT_TRUE(a.AdvanceWindow(6));
    EXPECT_EQ(a.SkipOutputRows(4), 4);
    EXPECT_TRUE(a.SeekRow(2));
    EXPECT_EQ(a.GetRowsDone(), 2);
    EXPECT_EQ(a.GetRowsRead(), 0);
    EXPECT_DOUBLE_EQ(a.GetYPosition(), 4.0);
    EXPECT_EQ(p.next, 0);
}

TEST(OvkFAreaBase, FillColours)
{
    Picture p(4, 4, 32);
    const OvkFImageDescription d = p.Description();
    OvkFAreaParamBlock b = ovkf_area_base_test::Defaults();
    b.fillColor[0] = 10;
    b.fillColor[1] = 20;
    b.fillColor[2] = 30;
    b.fillColor[3] = 40;
    ovkf_area_base_test::TestArea a;
    ASSERT_EQ(a.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    EXPECT_EQ(a.GetFillColor16()[0], 10 * 16 + 7);
    EXPECT_EQ(a.GetFillColor16()[2], 30 * 16 + 7);
    EXPECT_EQ(a.GetFillColor16()[3], 40 * 16);
    b.fillColorMode = 2;
    b.fillColor16[0] = 1;
    b.fillColor16[3] = 4000;
    ASSERT_EQ(a.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    EXPECT_EQ(a.GetFillColor16()[0], 1);
    EXPECT_EQ(a.GetFillColor16()[3], 4000);
    b.fillColorMode = 1;
    b.gamma = 2.2;
    ASSERT_EQ(a.Setup(&d, nullptr, PullRow, &b), kOvkOk);
    OvkFGamma8to12 table;
    table.Set(2.2, 2.2, 2.2, 255, 255, 255, true);
    EXPECT_EQ(a.GetFillColor16()[0], table.Lookup(2, 10));
    EXPECT_EQ(a.GetFillColor16()[1], table.Lookup(1, 20));
    EXPECT_EQ(a.GetFillColor16()[2], table.Lookup(0, 30));
    EXPECT_EQ(a.GetFillColor16()[3], 40 * 16 + 7);
}

TEST(OvkFAreaBase, SamplesOfWideRows)
{
    using namespace ovkf_area_base_test;
    Picture p(3, 2, 64);
    for (int c = 0; c < 4; ++c) {
        p.Set(2, 1, c, 1000 * c + 5);
        p.Set(0, 0, c, 17);
    }
    OvkFAreaParamBlock b = Defaults();
    TestArea a;
    ASSERT_TRUE(Open(&a, &p, &b, 2, 1));
    ASSERT_TRUE(a.AdvanceWindow(2));
    int32_t s[4];
    a.GetPixelSamples(2, 0, s);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(s[c], 1000 * c + 5);
        EXPECT_EQ(a.GetSampleNarrow(2, 0, c), (1000 * c + 5) >> 4);
    }
    EXPECT_EQ(a.GetSample(0, -1, 3), 17);
    EXPECT_EQ(a.GetSample(7, 0, 0), 5);  // pixel indexes stay on the row
}
