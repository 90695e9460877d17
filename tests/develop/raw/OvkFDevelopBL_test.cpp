// Bilinear demosaic: a mosaic of one colour comes out as that colour; the
// means and their edge forms read the right neighbours.
#include <gtest/gtest.h>

#include <vector>

#include "DevelopTestSupport.h"
#include "OvkFDevelopDemosaic.h"

using develop_test::Description;

namespace {
namespace ovkf_develop_bl_test {

// Rows of develop pixels as a direction pass leaves them: the sample in its
// own channel, the other channels 0, analysis bytes tagged.
struct PixelSource {
    std::vector<std::vector<OvkFDevelopPixel>> rows;
    size_t next = 0;

    static OvkZResult Pull(void* context, void* row)
    {
        PixelSource* s = static_cast<PixelSource*>(context);
        if (s->next >= s->rows.size())
            return -4321;
        memcpy(row, s->rows[s->next].data(), s->rows[s->next].size() * sizeof(OvkFDevelopPixel));
        ++s->next;
        return kOvkOk;
    }
};

template <class Value> PixelSource Pixels(int width, int height, Value value)
{
    PixelSource s;
    for (int y = 0; y < height; ++y) {
        std::vector<OvkFDevelopPixel> row(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x) {
            OvkFDevelopPixel p = {};
            p.Channel(OvkFDevelopCfa::ChannelAt(y, x)) = value(x, y);
            p.direction = uint8_t(x + 1);
            p.diagonal = uint8_t(y + 1);
            p.markRising = 1;
            row[size_t(x)] = p;
        }
        s.rows.push_back(row);
    }
    return s;
}

std::vector<std::vector<OvkFDevelopPixel>> RunRows(PixelSource* s, int width, int height)
{
    OvkFDevelopBL bl;
    const OvkFImageDescription d = Description(112, width, height);
    EXPECT_EQ(bl.Setup(&d, nullptr, PixelSource::Pull, nullptr), kOvkOk);
    std::vector<std::vector<OvkFDevelopPixel>> rows;
    for (int y = 0; y < height; ++y) {
        std::vector<OvkFDevelopPixel> row(static_cast<size_t>(width));
        EXPECT_EQ(bl.ProcessRow(s, row.data()), kOvkOk);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace ovkf_develop_bl_test
}  // namespace

TEST(OvkFDevelopBL, ConstantColourComesBackExactly)
{
    using namespace ovkf_develop_bl_test;
    const int sizes[][2] = {{2, 2}, {3, 3}, {8, 6}, {9, 5}, {16, 2}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        PixelSource s = Pixels(w, h, [](int x, int y) {
            const int code = OvkFDevelopCfa::Code(y, x);
            return uint16_t(code == 0 ? 1234 : code == 3 ? 3210 : 2222);
        });
        const auto rows = RunRows(&s, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const OvkFDevelopPixel& p = rows[size_t(y)][size_t(x)];
                ASSERT_EQ(p.channel0, 1234) << w << "x" << h << " " << x << "," << y;
                ASSERT_EQ(p.channel1, 2222) << x << "," << y;
                ASSERT_EQ(p.channel2, 3210) << x << "," << y;
                // The analysis bytes pass unchanged.
                EXPECT_EQ(p.direction, x + 1);
                EXPECT_EQ(p.diagonal, y + 1);
                EXPECT_EQ(p.markRising, 1);
            }
    }
}

TEST(OvkFDevelopBL, MeansAndTheirEdgeForms)
{
    using namespace ovkf_develop_bl_test;
    // Samples that grow by column and row: value = 10 x + 1000 y.
    const int w = 6, h = 4;
    PixelSource s = Pixels(w, h, [](int x, int y) { return uint16_t(10 * x + 1000 * y); });
    const auto rows = RunRows(&s, w, h);
    // (0, 0) red at the first column: three greens (up is row 1 twice) / 3,
    // blue from the two right-hand diagonals / 2.
    EXPECT_EQ(rows[0][0].channel1, (1000 + 1000 + 10) / 3);
    EXPECT_EQ(rows[0][0].channel0, (1010 + 1010) / 2);
    // (2, 2) red inside: four greens, four diagonal blues.
    EXPECT_EQ(rows[2][2].channel1, (1020 + 3020 + 2010 + 2030) / 4);
    EXPECT_EQ(rows[2][2].channel0, (1010 + 1030 + 3010 + 3030) / 4);
    // (5, 1) blue in the last column of an even width: three greens / 3, the
    // two left-hand red diagonals / 2.
    EXPECT_EQ(rows[1][5].channel1, (50 + 2050 + 1040) / 3);
    EXPECT_EQ(rows[1][5].channel2, (40 + 2040) / 2);
    // (1, 0) green on a red row: blue from rows 1 above and below, red from
    // both sides; the last row takes its lower neighbours from row h - 2.
    EXPECT_EQ(rows[0][1].channel0, (1010 + 1010) / 2);
    EXPECT_EQ(rows[0][1].channel2, (0 + 20) / 2);
    EXPECT_EQ(rows[3][0].channel2, (2000 + 2000) / 2);
    EXPECT_EQ(rows[3][0].channel0, 3010);  // one side only
}
