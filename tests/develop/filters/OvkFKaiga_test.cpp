// The painting filter: the derived window, band width, mask and favour;
// the bands' cells, picks and means; which band wins; the saturation and
// value lift; pictures down to one pixel.
#include "OvkFKaiga.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../raw/StageTestSupport.h"
#include "OvkZColorModel.h"

using stage_test::Row;

namespace {
namespace ovkf_kaiga_test {

OvkFKaigaBlock Defaults()
{
    OvkFKaigaBlock b;
    OvkFKaiga f;
    EXPECT_EQ(f.GetDefaultParameter(&b), kOvkOk);
    return b;
}

// Sets f up over an n-line window of width pixels and answers line pointers
// into lines (filled by the caller).
void SetUpWindow(OvkFKaiga* f, OvkFKaigaBlock* b, int width, std::vector<Row>* lines, std::vector<uint16_t*>* window)
{
    const OvkFImageDescription d = stage_test::Describe(48, width, 8);
    ASSERT_EQ(f->Setup(&d, nullptr, stage_test::Words::Pull, b), kOvkOk);
    lines->assign(size_t(f->GetWindow()), Row(size_t(width) * 3, 2000));
    window->clear();
    for (Row& r : *lines)
        window->push_back(r.data());
}

void Put(std::vector<Row>* lines, int line, int x, uint16_t c0, uint16_t c1, uint16_t c2)
{
    uint16_t* p = &(*lines)[size_t(line)][size_t(x) * 3];
    p[0] = c0, p[1] = c1, p[2] = c2;
}

}  // namespace ovkf_kaiga_test
}  // namespace

TEST(OvkFKaiga, DerivedSettings)
{
    struct Case {
        int windowSize, halfWidth, directions, preferred;
        int n, r, mask, favoured;
    };
    const Case cases[] = {{21, 1, 15, 1, 21, 1, 15, 1},
                          {20, 1, 0, -5, 21, 1, 1, -1},
                          {2, 9, 1, 7, 3, 1, 1, 3},
                          {100, -4, 31, 2, 63, 0, 15, 2},
                          {7, 3, 6, 0, 7, 3, 6, 0}};
    for (const Case& c : cases) {
        OvkFKaiga f;
        OvkFKaigaBlock b = ovkf_kaiga_test::Defaults();
        b.windowSize = c.windowSize;
        b.bandHalfWidth = c.halfWidth;
        b.directions = c.directions;
        b.preferred = c.preferred;
        const OvkFImageDescription d = stage_test::Describe(48, 10, 10);
        ASSERT_EQ(f.Setup(&d, nullptr, stage_test::Words::Pull, &b), kOvkOk);
        EXPECT_EQ(f.GetWindow(), c.n) << c.windowSize;
        EXPECT_EQ(f.GetWindowLines(), c.n);
        EXPECT_EQ(f.GetHalfWidth(), c.r);
        EXPECT_EQ(f.GetMask(), c.mask);
        EXPECT_EQ(f.GetPreferred(), c.favoured);
    }
    OvkFKaiga f;
    OvkFKaigaBlock b = ovkf_kaiga_test::Defaults();
    b.windowSize = 20;
    OvkZRect m;
    ASSERT_EQ(f.GetMargins(&m, nullptr, &b), kOvkOk);
    EXPECT_EQ(m, OvkZRect(-10, -10, 10, 10));
    ASSERT_EQ(f.GetMargins(&m, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(m, OvkZRect(-10, -10, 11, 11));
}

TEST(OvkFKaiga, BandsPickTheirMostColourfulCell)
{
    using namespace ovkf_kaiga_test;
    OvkFKaiga f;
    OvkFKaigaBlock b = Defaults();
    b.windowSize = 7;
    b.bandHalfWidth = 0;
    std::vector<Row> lines;
    std::vector<uint16_t*> window;
    SetUpWindow(&f, &b, 7, &lines, &window);
    // x = 3 sits in the middle: window column j is image column j.
    Put(&lines, 0, 0, 100, 200, 900);     // diagonal, chroma 800
    Put(&lines, 6, 0, 2000, 2000, 2500);  // anti-diagonal, chroma 500
    Put(&lines, 3, 6, 1000, 1000, 1300);  // horizontal, chroma 300
    Put(&lines, 1, 3, 1900, 2000, 2100);  // vertical, chroma 200
    const struct {
        int band;
        uint16_t pick[3];
        int sum0;
    } expect[] = {{0, {100, 200, 900}, 6 * 2000 + 100},
                  {1, {2000, 2000, 2500}, 7 * 2000},
                  {2, {1000, 1000, 1300}, 6 * 2000 + 1000},
                  {3, {1900, 2000, 2100}, 6 * 2000 + 1900}};
    for (const auto& e : expect) {
        OvkFKaiga::BandResult r;
        f.ScanBand(3, window.data(), e.band, &r);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(r.pick[c], e.pick[c]) << e.band;
        EXPECT_EQ(r.mean[0], e.sum0 / 7) << e.band;
    }
    // With the default favour the anti-diagonal wins (429 - 500); without
    // any, the vertical band's pick lies closest to its mean (171).
    uint16_t colour[3];
    EXPECT_EQ(f.ChooseBand(3, window.data(), colour), 1);
    b.preferred = -1;
    SetUpWindow(&f, &b, 7, &lines, &window);
    Put(&lines, 0, 0, 100, 200, 900);
    Put(&lines, 6, 0, 2000, 2000, 2500);
    Put(&lines, 3, 6, 1000, 1000, 1300);
    Put(&lines, 1, 3, 1900, 2000, 2100);
    EXPECT_EQ(f.ChooseBand(3, window.data(), colour), 3);
}

TEST(OvkFKaiga, GreyBandsAndTheLift)
{
    using namespace ovkf_kaiga_test;
    OvkFKaiga f;
    OvkFKaigaBlock b = Defaults();
    b.windowSize = 5;
    std::vector<Row> lines;
    std::vector<uint16_t*> window;
    SetUpWindow(&f, &b, 5, &lines, &window);
    // All grey: every band picks the centre, d = 0, band 0 wins; a grey
    // keeps its value (the saturation below 8,001 becomes 0).
    uint16_t colour[3];
    EXPECT_EQ(f.ChooseBand(2, window.data(), colour), 0);
    unsigned short g[3];
    OvkHsvToRgb16(0, 0, 2000, &g[0], &g[1], &g[2]);
    EXPECT_EQ(colour[0], g[0]);
    // A dark colourful pick (value up to 800) is painted as it is.
    for (Row& r : lines)
        for (int x = 0; x < 5; ++x)
            Put(&lines, int(&r - &lines[0]), x, 100, 300, 700);
    f.ChooseBand(2, window.data(), colour);
    unsigned short h, s, v;
    OvkRgbToHsv16(100, 300, 700, &h, &s, &v);
    OvkHsvToRgb16(h, s, v, &g[0], &g[1], &g[2]);
    EXPECT_EQ(colour[0], g[0]);
    EXPECT_EQ(colour[2], g[2]);
}

// Rows of every width, a one-pixel picture included, come out whole.
TEST(OvkFKaiga, RunsOverSmallPictures)
{
    for (int width : {1, 2, 9})
        for (int height : {1, 3}) {
            std::vector<Row> in = stage_test::Flat(width, height, {1000, 1500, 3000});
            std::unique_ptr<OvkFKaiga> f(new OvkFKaiga);
            const std::vector<Row> out = stage_test::RunStage(f.get(), in, 48, width, 3, nullptr);
            ASSERT_EQ(out.size(), in.size());
            // A flat colour is every band's pick: all pixels are painted alike.
            for (const Row& r : out)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(r[size_t(x) * 3 + c], out[0][size_t(c)]);
        }
    OvkFKaiga f;
    for (int bits : {24, 32, 64}) {
        const OvkFImageDescription d = stage_test::Describe(bits, 4, 4);
        EXPECT_EQ(f.Setup(&d, nullptr, stage_test::Words::Pull, nullptr), kOvkFErrBitsPerPixel);
    }
    EXPECT_EQ(f.PreScan(nullptr, nullptr, nullptr, nullptr, 0), kOvkFErrNotSupported);
}
