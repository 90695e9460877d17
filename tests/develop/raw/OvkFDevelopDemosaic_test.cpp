// The demosaic stages' shared layout: colour codes, border substitution of
// the 3- and 5-line windows, the protocol answers and the row counter.
#include <math.h>
#include <stdio.h>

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

namespace {
namespace ovkf_develop_demosaic_test {

// The demosaic methods as chains of stages over a CFA mosaic; `flat`
// sets the SP0 direction pass's threshold (a negative one completes no
// inner pixel there, so the SP0 stage estimates them all).
enum class Method { NN, BL, RD, SP0, SP0Estimated, RDRefined };

std::vector<std::vector<OvkFDevelopPixel>> Demosaic(Method m, RowSource* s, int w, int h)
{
    OvkFDevelopNN nn;
    OvkFDevelopRD_DIR rdDir;
    OvkFDevelopBL bl;
    OvkFDevelopRD rd;
    OvkFDevelopSP0_DIR sp0Dir;
    OvkFDevelopSP0 sp0;
    OvkFDevelopRefine refine1, refine2;
    OvkFDevelopSP0DirParams negative;
    negative.flatThreshold = -8;
    switch (m) {
    case Method::NN:
        return develop_test::RunChain(s, w, h, {{&nn, nullptr}});
    case Method::BL:
        return develop_test::RunChain(s, w, h, {{&rdDir, nullptr}, {&bl, nullptr}});
    case Method::RD:
        return develop_test::RunChain(s, w, h, {{&rdDir, nullptr}, {&rd, nullptr}});
    case Method::SP0:
        return develop_test::RunChain(s, w, h, {{&sp0Dir, nullptr}, {&sp0, nullptr}});
    case Method::SP0Estimated:
        return develop_test::RunChain(s, w, h, {{&sp0Dir, &negative}, {&sp0, nullptr}});
    case Method::RDRefined:
        return develop_test::RunChain(s, w, h,
                                      {{&rdDir, nullptr}, {&rd, nullptr}, {&refine1, nullptr}, {&refine2, nullptr}});
    }
    return {};
}

const Method kInterpolating[] = {Method::BL, Method::RD, Method::SP0, Method::SP0Estimated, Method::RDRefined};

}  // namespace ovkf_develop_demosaic_test
}  // namespace

TEST(OvkFDevelopDemosaic, UniformColourComesOutExactly)
{
    using namespace ovkf_develop_demosaic_test;
    // Every width and height parity, so each colour code meets each edge.
    const uint16_t kColours[][3] = {{0, 0, 0}, {300, 2000, 900}, {4087, 10, 4087}, {65535, 0, 65535}};
    for (Method m : kInterpolating)
        for (int w : {2, 3, 4, 5, 8, 9})
            for (int h : {5, 6, 9})
                for (const auto& c : kColours) {
                    RowSource s = Mosaic(w, h, c[0], c[1], c[2]);
                    const auto rows = Demosaic(m, &s, w, h);
                    ASSERT_EQ(rows.size(), size_t(h));
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const OvkFDevelopPixel& p = rows[size_t(y)][size_t(x)];
                            ASSERT_TRUE(p.channel0 == c[0] && p.channel1 == c[1] && p.channel2 == c[2])
                                << int(m) << ": " << w << " x " << h << " at " << x << ", " << y << ": " << p.channel0
                                << " " << p.channel1 << " " << p.channel2;
                        }
                }
}

TEST(OvkFDevelopDemosaic, TinyPicturesKeepTheirSamples)
{
    using namespace ovkf_develop_demosaic_test;
    // Pictures of 1 to 3 pixels a side: every stage runs and each pixel
    // keeps its own sample; the methods of plain means (all there are in
    // rows this narrow, but for RD's estimates) stay inside the samples'
    // range.
    for (Method m : {Method::NN, Method::BL, Method::RD, Method::SP0, Method::SP0Estimated, Method::RDRefined})
        for (int w = 1; w <= 3; ++w)
            for (int h = 1; h <= 4; ++h) {
                std::vector<std::vector<int>> samples(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w)));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        samples[size_t(y)][size_t(x)] = 100 + 37 * (3 * y + x);
                RowSource s = develop_test::Samples(samples);
                const auto rows = Demosaic(m, &s, w, h);
                ASSERT_EQ(rows.size(), size_t(h)) << int(m) << ": " << w << " x " << h;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const OvkFDevelopPixel& p = rows[size_t(y)][size_t(x)];
                        if (m != Method::RDRefined) {
                            EXPECT_EQ(p.Channel(OvkFDevelopCfa::ChannelAt(y, x)), samples[size_t(y)][size_t(x)]);
                        }
                        if (m != Method::RD && m != Method::RDRefined) {
                            for (int c = 0; c < 3; ++c)
                                EXPECT_LE(p.Channel(c), 100 + 37 * 12) << int(m) << ": " << w << " x " << h;
                        }
                    }
            }
}

namespace {
namespace ovkf_develop_demosaic_test {

// A smooth scene with a soft diagonal edge whose colours are correlated, as
// in a photograph (blue, green, red in 0 .. 4087).
void Scene(int x, int y, int* rgb)
{
    const double l = 1800 + 900 * sin(x * 0.21 + y * 0.13) * cos(y * 0.17) + (x + y / 2 > 50 ? 700 : 0);
    const double v[3] = {0.6 * l + 200 + 3 * x, l, 0.8 * l + 100 + 4 * y};
    for (int c = 0; c < 3; ++c)
        rgb[c] = v[c] < 0 ? 0 : v[c] > 4087 ? 4087 : int(v[c]);
}

double Psnr(Method m, int w, int h)
{
    RowSource s;
    for (int y = 0; y < h; ++y) {
        std::vector<uint16_t> row(size_t(w) * 3);
        for (int x = 0; x < w; ++x) {
            int rgb[3];
            Scene(x, y, rgb);
            const uint16_t v = uint16_t(rgb[OvkFDevelopCfa::ChannelAt(y, x)]);
            row[3 * size_t(x)] = row[3 * size_t(x) + 1] = row[3 * size_t(x) + 2] = v;
        }
        s.rows.push_back(row);
    }
    const auto rows = Demosaic(m, &s, w, h);
    EXPECT_EQ(rows.size(), size_t(h));
    double error = 0;
    int count = 0;
    for (int y = 2; y < int(rows.size()) - 2; ++y)
        for (int x = 2; x < w - 2; ++x) {
            int rgb[3];
            Scene(x, y, rgb);
            for (int c = 0; c < 3; ++c) {
                const double d = double(rows[size_t(y)][size_t(x)].Channel(c)) - rgb[c];
                error += d * d;
                ++count;
            }
        }
    return count == 0 ? 0 : 10 * log10(4087.0 * 4087.0 / (error / count));
}

}  // namespace ovkf_develop_demosaic_test
}  // namespace

TEST(OvkFDevelopDemosaic, SmoothSceneComesBackCloserThanBilinear)
{
    using namespace ovkf_develop_demosaic_test;
    const double bl = Psnr(Method::BL, 96, 64);
    const double rd = Psnr(Method::RD, 96, 64);
    const double sp0 = Psnr(Method::SP0, 96, 64);
    const double sp0Estimated = Psnr(Method::SP0Estimated, 96, 64);
    const double refined = Psnr(Method::RDRefined, 96, 64);
    printf("PSNR BL %.2f, RD %.2f, SP0 %.2f (all estimated %.2f), RD refined twice %.2f dB\n", bl, rd, sp0,
           sp0Estimated, refined);
    EXPECT_GT(bl, 40.0);
    EXPECT_GT(rd, 47.0);
    EXPECT_GT(sp0, 50.0);
    EXPECT_GT(sp0Estimated, 50.0);
    EXPECT_GT(refined, 47.0);
    EXPECT_GT(rd, bl + 5.0);
    EXPECT_GT(sp0, bl + 5.0);
}
