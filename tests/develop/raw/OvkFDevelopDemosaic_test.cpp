// The demosaic stages' shared layout: colour codes, border substitution of
// the 3- and 5-line windows, the protocol answers and the row counter.
#include <gtest/gtest.h>

#include "DevelopTestSupport.h"
#include "OvkFDevelopDemosaic.h"

using develop_test::Description;
using develop_test::Mosaic;
using develop_test::RowSource;

TEST(OvkFDevelopDemosaic, ColourCodes)
{
    EXPECT_EQ(OvkFDevelopCfa::Code(0, 0), 3);
    EXPECT_EQ(OvkFDevelopCfa::Code(0, 1), 1);
    EXPECT_EQ(OvkFDevelopCfa::Code(1, 0), 2);
    EXPECT_EQ(OvkFDevelopCfa::Code(1, 1), 0);
    EXPECT_EQ(OvkFDevelopCfa::Code(7, 4), 2);
    EXPECT_EQ(OvkFDevelopCfa::ChannelAt(0, 0), 2);
    EXPECT_EQ(OvkFDevelopCfa::ChannelAt(3, 5), 0);
    EXPECT_EQ(OvkFDevelopCfa::ChannelAt(3, 4), 1);
    EXPECT_EQ(OvkFDevelopCfa::Column(-1, 10), 1);
    EXPECT_EQ(OvkFDevelopCfa::Column(10, 10), 8);
    EXPECT_EQ(OvkFDevelopCfa::Column(-1, 1), 0);  // held inside a one-pixel row
}

TEST(OvkFDevelopDemosaic, BorderSubstitution)
{
    // Window lines are tagged by the row they hold; each case lists the rows
    // after substitution for row r of a picture of h rows.
    struct Case {
        int lines, r, h;
        int rows[5];
    };
    const Case kCases[] = {
        {3, 0, 10, {1, 0, 1}},
        {3, 5, 10, {4, 5, 6}},
        {3, 9, 10, {8, 9, 8}},
        {5, 0, 10, {0, 1, 0, 1, 2}},
        {5, 1, 10, {1, 0, 1, 2, 3}},
        {5, 9, 10, {7, 8, 9, 8, 9}},
        {5, 8, 10, {6, 7, 8, 9, 8}},
        {5, 4, 10, {2, 3, 4, 5, 6}},
        // Four rows: the top rules win on rows 0 and 1, so those keep the
        // window's repeated rows at the bottom.
        {5, 1, 4, {1, 0, 1, 2, 3}},
        {5, 2, 4, {0, 1, 2, 3, 2}},
        {5, 3, 4, {1, 2, 3, 2, 3}},
    };
    for (const Case& c : kCases) {
        int rows[5];
        void* window[5];
        for (int i = 0; i < c.lines; ++i) {
            rows[i] = c.r - c.lines / 2 + i;  // what the window holds before
            window[i] = &rows[i];
        }
        OvkFDevelopDemosaic::SubstituteBorders(window, c.lines, c.r, c.h);
        for (int i = 0; i < c.lines; ++i)
            EXPECT_EQ(*static_cast<int*>(window[i]), c.rows[i]) << c.lines << " " << c.r << " " << c.h << " " << i;
    }
}

TEST(OvkFDevelopDemosaic, ProtocolAnswers)
{
    OvkFDevelopNN nn;
    OvkFDevelopBL bl;
    int32_t info[2] = {5, 5};
    EXPECT_EQ(nn.GetParamInfo(info), kOvkOk);
    EXPECT_EQ(info[0], 0);
    EXPECT_EQ(info[1], 0);
    EXPECT_EQ(bl.PreScan(nullptr, nullptr, nullptr, nullptr, 0), kOvkFErrNotSupported);
    EXPECT_EQ(bl.GetDefaultParameter(nullptr), kOvkOk);
    EXPECT_EQ(bl.ProcessRowInPlace(nullptr, 0), kOvkFErrNotSupported);
    EXPECT_FALSE(nn.IsPointFilter());

    RowSource s = Mosaic(4, 4, 1, 2, 3);
    OvkFImageDescription d48 = Description(48, 4, 4), d112 = Description(112, 4, 4), out;
    EXPECT_EQ(bl.Setup(&d48, nullptr, RowSource::Pull, nullptr), kOvkFErrBitsPerPixel);
    EXPECT_EQ(nn.Setup(&d112, nullptr, RowSource::Pull, nullptr), kOvkFErrBitsPerPixel);
    EXPECT_EQ(bl.Setup(&d112, &out, RowSource::Pull, nullptr), kOvkOk);
    EXPECT_EQ(out.bitsPerPixel, 112);
    EXPECT_EQ(bl.GetWindowLines(), 3);
    d48.reservedFlag = 1;
    EXPECT_EQ(nn.Setup(&d48, nullptr, RowSource::Pull, nullptr), kOvkFErrReservedFlag);
    EXPECT_EQ(nn.Setup(nullptr, nullptr, RowSource::Pull, nullptr), -1);
    d48.reservedFlag = 0;
    d48.height = 0;
    EXPECT_EQ(nn.Setup(&d48, nullptr, RowSource::Pull, nullptr), -1);
    d48.height = 4;
    d48.width = 0;
    EXPECT_EQ(nn.Setup(&d48, nullptr, RowSource::Pull, nullptr), -1);

    // A failing pull is answered unchanged and the row count stays.
    d48.width = 4;
    ASSERT_EQ(nn.Setup(&d48, nullptr, RowSource::Pull, nullptr), kOvkOk);
    OvkFDevelopPixel row[4];
    s.failAt = 2;
    EXPECT_EQ(nn.ProcessRow(&s, row), kOvkOk);  // pulls rows 0 and 1
    EXPECT_EQ(nn.GetRowIndex(), 1);
    EXPECT_EQ(nn.ProcessRow(&s, row), -1234);
    EXPECT_EQ(nn.GetRowIndex(), 1);
    EXPECT_EQ(nn.End(), kOvkOk);
    EXPECT_EQ(nn.ProcessRow(&s, row), -1);  // no window after End
}
