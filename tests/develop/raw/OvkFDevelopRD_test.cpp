// RD demosaic: the estimate's branches (plain weighted mean, middle four,
// their blend, ratio scaling, the tag that orders equal differences of the
// two sets), limiting, and the smoothing of the analysis bytes.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "DevelopTestSupport.h"
#include "OvkFDevelopDemosaic.h"

using develop_test::RunChain;

namespace {
namespace ovkf_develop_rd_test {

// A table whose pair k is (k, 16 + k) of a 32-entry sample array, so the
// differences are set directly: w[k] = base + D[k], w[16 + k] = base.
struct Direct {
    int32_t a[16];
    int32_t b[16];
    int32_t w[32];
    Direct(const std::vector<int>& d, int from)
    {
        for (int k = 0; k < 16; ++k) {
            a[k] = k;
            b[k] = 16 + k;
            w[16 + k] = from;
            w[k] = from + d[size_t(k)];
        }
    }
};

int Estimate(const std::vector<int>& d, int base, int dir, int s, int threshold, int ratio = 0, int from = 1000)
{
    const Direct t(d, from);
    OvkFDevelopRDParams p;
    p.threshold = threshold;
    p.ratioMode = uint8_t(ratio);
    return OvkFDevelopRD::Estimate(t.w, t.a, t.b, base, dir, s, p);
}

TEST(OvkFDevelopRD, EstimateBranches)
{
    const std::vector<int> equal(16, 37);
    // Mean of set 1: 0 .. 70 step 10 (35); set 2: 100 .. 170 (135).
    std::vector<int> spread(16);
    for (int k = 0; k < 16; ++k)
        spread[size_t(k)] = k < 8 ? 10 * k : 100 + 10 * (k - 8);
    // The tie at the boundary of the 6th and 7th keys: 10 in both sets.
    const std::vector<int> tie = {0, 0, 0, 0, 0, 10, 100, 100, 10, 20, 20, 30, 100, 100, 100, 100};
    struct Case {
        const char* what;
        const std::vector<int>* d;
        int base, dir, s, threshold, ratio;
        int expected;
    };
    const Case kCases[] = {
        // Equal differences: base plus that difference whatever d and s.
        {"equal, d 1", &equal, 500, 1, 0, 0, 0, 537},
        {"equal, d 255, s 255", &equal, 500, 255, 255, 0, 0, 537},
        // Below the threshold: the weighted mean; d 128 gives the plain mean.
        {"threshold, d 128", &spread, 500, 128, 0, 1000, 0, 500 + 85},
        {"threshold, d 64", &spread, 500, 64, 0, 1000, 0, 500 + (192 * 280 + 64 * 1080) / 2048},
        // s 255 takes the mean even across a wide spread.
        {"s 255", &spread, 500, 128, 255, 0, 0, 585},
        // s 0: only the middle four, 60 and 70 of set 1 (weight 192 at d
        // 64), 100 and 110 of set 2 (weight 64): 38400 / 512 = 75.
        {"s 0, middle four", &spread, 500, 64, 0, 0, 0, 575},
        // s 51: (204 x 75 + 51 x 60) / 255 = 72, 60 the mean at d 64.
        {"blend", &spread, 500, 64, 51, 0, 0, 572},
        // The set-2 difference of an equal pair sorts above: 10, 20, 20, 30
        // of set 2 are the middle four.
        {"tie at the 6th and 7th", &tie, 0, 64, 0, 0, 0, 20},
        // Ratio scaling below 400 on both sides changes nothing.
        {"ratio, small values", &spread, 300, 128, 0, 0, 1, 385},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Estimate(*c.d, c.base, c.dir, c.s, c.threshold, c.ratio, c.ratio ? 300 : 1000), c.expected) << c.what;
    // Ratio scaling with a base of 800 over samples of 400 doubles the
    // middle four: 800 + 2 x 85.
    EXPECT_EQ(Estimate(spread, 800, 128, 0, 0, 1, 400), 970);
}

// The estimate worked out plainly: every key sorted, the 7th to the 10th.
int SortedEstimate(const std::vector<int>& d, int base, int dir, int s, int threshold)
{
    int sum1 = 0, sum2 = 0;
    for (int k = 0; k < 16; ++k)
        (k < 8 ? sum1 : sum2) += d[size_t(k)];
    const int mean = ((256 - dir) * sum1 + dir * sum2) / 2048;
    const auto range = std::minmax_element(d.begin(), d.end());
    if (s == 255 || *range.second - *range.first < threshold)
        return base + mean;
    std::vector<int> keys(16);
    for (int k = 0; k < 16; ++k)
        keys[size_t(k)] = 2 * d[size_t(k)] + (k >= 8 ? 1 : 0);
    std::sort(keys.begin(), keys.end());
    int weighted = 0, weights = 0, plain = 0;
    for (int k = 6; k < 10; ++k) {
        const int weight = (keys[size_t(k)] & 1) != 0 ? dir : 256 - dir;
        weighted += (keys[size_t(k)] >> 1) * weight;
        weights += weight;
        plain += keys[size_t(k)] >> 1;
    }
    const int mid = weights != 0 ? weighted / weights : plain / 4;
    return s == 0 ? base + mid : base + ((255 - s) * mid + s * mean) / 255;
}

// The middle four are found by a pruned comparator network: against the
// sorted keys for every pattern of two levels over the sixteen differences
// (each threshold of any input is one such pattern, so a network right for
// them all is right for every input), the levels of either set apart or
// equal (keys of set 2 sort above equal ones of set 1), and for random
// differences of few values (many ties) and of wide ones.
TEST(OvkFDevelopRD, MiddleFourOfEveryPattern)
{
    const int kLevels[][2] = {{0, 10}, {-7, 5}, {3, 4}};
    std::vector<int> d(16);
    for (const auto& level : kLevels)
        for (uint32_t pattern = 0; pattern < 65536; ++pattern) {
            for (int k = 0; k < 16; ++k)
                d[size_t(k)] = level[(pattern >> k) & 1];
            ASSERT_EQ(Estimate(d, 500, 64, 0, 0), SortedEstimate(d, 500, 64, 0, 0))
                << "levels " << level[0] << ", " << level[1] << ", pattern " << pattern;
        }
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 20000; ++round) {
        const int span = round % 2 == 0 ? 4 : 16383;
        for (int& v : d)
            v = int(next() % uint32_t(2 * span + 1)) - span;
        const int dir = 1 + int(next() % 255), s = int(next() % 256);
        ASSERT_EQ(Estimate(d, 1000, dir, s, 0), SortedEstimate(d, 1000, dir, s, 0)) << "round " << round;
    }
}

TEST(OvkFDevelopRD, AnalysisBytesAreSmoothed)
{
    // Develop pixels carrying a vertical code of 200 over a 3 x 3 area and
    // a strong edge strength of 100 in a 5 x 5 area: the centre keeps a
    // direction of (7 x 200) / 7 with the diagonal neutral; a lone code
    // elsewhere is trimmed away.
    const int w = 9, h = 7;
    std::vector<std::vector<OvkFDevelopPixel>> rows(static_cast<size_t>(h),
                                                    std::vector<OvkFDevelopPixel>(static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            OvkFDevelopPixel p = {};
            p.Channel(OvkFDevelopCfa::ChannelAt(y, x)) = 1000;
            p.direction = (y >= 2 && y <= 4 && x >= 3 && x <= 5) ? 200 : 128;
            p.diagonal = (y == 1 && x == 1) ? 20 : 128;
            p.edgeStrength = (y >= 1 && y <= 5 && x >= 2 && x <= 6) ? 100 : 0;
            rows[size_t(y)][size_t(x)] = p;
        }
    develop_test::PixelRows source{rows};
    OvkFDevelopRD rd;
    const OvkFImageDescription d = develop_test::Description(112, w, h);
    ASSERT_EQ(rd.Setup(&d, nullptr, develop_test::PixelRows::Pull, nullptr), kOvkOk);
    std::vector<std::vector<OvkFDevelopPixel>> out(static_cast<size_t>(h),
                                                   std::vector<OvkFDevelopPixel>(static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(rd.ProcessRow(&source, out[size_t(y)].data()), kOvkOk);
    EXPECT_EQ(out[3][4].direction, 200);
    EXPECT_EQ(out[3][4].diagonal, 128);
    EXPECT_EQ(out[3][4].edgeStrength, 100);  // all 25 strong: their mean
    EXPECT_EQ(out[1][1].diagonal, 128);      // one low value of nine is trimmed
    // Own channels stay; a uniform picture's missing channels come out equal.
    EXPECT_EQ(out[3][4].channel1, 1000);
    EXPECT_EQ(out[3][4].channel0, 1000);
    EXPECT_EQ(out[3][4].channel2, 1000);
}

TEST(OvkFDevelopRD, EstimatesAreLimited)
{
    // A blue of 0 among blues of 60000, greens of 1000 and reds of 51000,
    // every edge strength 255 (the weighted mean alone): its green estimate
    // 0 - 44000 is stored as 0, and the red estimate takes the unlimited
    // green as its base: -44000 + 50000 = 6000.
    const int w = 7, h = 7;
    std::vector<std::vector<OvkFDevelopPixel>> rows(static_cast<size_t>(h),
                                                    std::vector<OvkFDevelopPixel>(static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int code = OvkFDevelopCfa::Code(y, x);
            OvkFDevelopPixel p = {};
            p.Channel(OvkFDevelopCfa::Channel(code)) = code == 0 ? 60000 : code == 3 ? 51000 : 1000;
            p.edgeStrength = 255;
            p.direction = p.diagonal = 128;
            rows[size_t(y)][size_t(x)] = p;
        }
    rows[3][3].channel0 = 0;
    develop_test::PixelRows source{rows};
    OvkFDevelopRD rd;
    const OvkFImageDescription d = develop_test::Description(112, w, h);
    ASSERT_EQ(rd.Setup(&d, nullptr, develop_test::PixelRows::Pull, nullptr), kOvkOk);
    std::vector<OvkFDevelopPixel> out(static_cast<size_t>(w));
    for (int y = 0; y <= 3; ++y)
        ASSERT_EQ(rd.ProcessRow(&source, out.data()), kOvkOk);
    EXPECT_EQ(out[3].channel0, 0);
    EXPECT_EQ(out[3].channel1, 0);
    EXPECT_EQ(out[3].channel2, 6000);
}

// The SSE2 form (eight pixels of a parity at once, 16-bit lanes) against
// the portable form: random samples and runs of their extremes over ranges
// up to the widest the 16-bit lanes hold (16383) and beyond (the portable
// form then runs alone for some rows or all, rows lifted far above the
// others making some windows spread too far), random analysis bytes with 0
// and 255 strengths frequent, thresholds that pick each branch, both ratio
// modes, widths around the sixteen-column blocks and heights from one row
// (the window's border rows standing in) up, the three channels of a pixel
// drawn apart (each row's samples come from the channels of its colour
// codes, which the SSE2 form reads itself) and its interpolated flag and
// marks set (they pass through); the SSE2 form runs twice on one
// stage, set up again, so that nothing it keeps between rows outlives a
// development.
TEST(OvkFDevelopRD, VectorFormEqualsPortableForm)
{
    const int widths[] = {1, 2, 3, 5, 15, 16, 17, 31, 32, 33, 50};
    const int heights[] = {1, 2, 3, 4, 9, 14};
    struct Setting {
        int32_t threshold;
        uint8_t ratioMode;
        uint32_t range;      // samples in 0 .. range - 1
        uint32_t lift;       // added to the samples of rows 5, 11, ..: windows over them spread too far, others not
        bool edges;          // directions only 0, 1, 2, 254 and 255 (the smallest and largest weights)
        uint32_t floor = 0;  // added to every sample: estimates past 65535 to be limited
    };
    const Setting kSettings[] = {
        {100, 0, 4096, 0, false},       {0, 0, 4096, 0, false},         {3000, 0, 4096, 0, false},
        {100, 0, 16384, 0, false},      {0, 0, 16384, 0, false},        {100, 0, 17000, 0, false},
        {100, 0, 65536, 0, false},      {100, 1, 4096, 0, false},       {40, 0, 64, 0, false},
        {100, 0, 8000, 9000, false},    {0, 0, 8000, 57000, false},     {0, 0, 16384, 0, true},
        {-5, 0, 16384, 0, true},        {32766, 0, 16384, 0, false},    {40000, 0, 16384, 0, false},
        {0, 0, 16384, 0, false, 49152}, {200, 0, 16000, 0, true, 49535}};
    uint32_t seed = 77;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int w : widths)
        for (int h : heights)
            for (const Setting& setting : kSettings) {
                std::vector<std::vector<OvkFDevelopPixel>> rows(size_t(h),
                                                                std::vector<OvkFDevelopPixel>(static_cast<size_t>(w)));
                for (size_t y = 0; y < rows.size(); ++y)
                    for (OvkFDevelopPixel& p : rows[y]) {
                        p = {};
                        const uint32_t lift = setting.floor + (y % 6 == 5 ? setting.lift : 0);
                        auto draw = [&] {
                            const uint32_t pick = next() % 16;
                            return uint16_t(lift + (pick == 0   ? 0
                                                    : pick == 1 ? setting.range - 1
                                                                : next() % setting.range));
                        };
                        p.channel0 = draw();
                        p.channel1 = draw();
                        p.channel2 = draw();
                        const uint32_t strength = next() % 4;
                        p.edgeStrength = uint8_t(strength == 0 ? 0 : strength == 1 ? 255 : next() % 256);
                        static const uint8_t kEdgeDirections[] = {0, 1, 2, 254, 255};
                        p.direction = setting.edges     ? kEdgeDirections[next() % 5]
                                      : next() % 8 == 0 ? 0
                                                        : uint8_t(next() % 256);
                        p.diagonal = uint8_t(next() % 256);
                        // The flag and the marks pass through.
                        p.interpolated = uint8_t(next() % 2);
                        p.markHorizontal = uint8_t(next() % 256);
                        p.markFalling = uint8_t(next() % 256);
                    }
                OvkFDevelopRDParams params;
                params.threshold = setting.threshold;
                params.ratioMode = setting.ratioMode;
                // Runs 0 and 1 the SSE2 form on one stage, run 2 the portable form.
                std::vector<std::vector<OvkFDevelopPixel>> results[3];
                OvkFDevelopRD vectorStage;
                for (int run = 0; run < 3; ++run) {
                    develop_test::PixelRows source{rows};
                    OvkFDevelopRD portableStage;
                    OvkFDevelopRD& rd = run < 2 ? vectorStage : portableStage;
                    rd.UseVectorPath(run < 2);
                    const OvkFImageDescription d = develop_test::Description(112, w, h);
                    ASSERT_EQ(rd.Setup(&d, nullptr, develop_test::PixelRows::Pull, &params), kOvkOk);
                    for (int y = 0; y < h; ++y) {
                        std::vector<OvkFDevelopPixel> out(static_cast<size_t>(w));
                        ASSERT_EQ(rd.ProcessRow(&source, out.data()), kOvkOk);
                        results[run].push_back(out);
                    }
                    (void)rd.End();
                }
                for (int run = 0; run < 2; ++run)
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const OvkFDevelopPixel& a = results[run][size_t(y)][size_t(x)];
                            const OvkFDevelopPixel& b = results[2][size_t(y)][size_t(x)];
                            ASSERT_EQ(memcmp(&a, &b, sizeof a), 0)
                                << w << " x " << h << ", run " << run << ", threshold " << setting.threshold
                                << ", lift " << setting.lift << ", ratio " << int(setting.ratioMode) << ", range "
                                << setting.range << ", at " << x << ", " << y;
                        }
            }
}

// The smoothing of the analysis bytes over every value its quotients can
// see, the SSE2 form against the portable one: a picture of five rows in
// groups of five columns, each group's centre column alone in its windows.
// The 3 x 3 direction (then diagonal) bytes around it are a 0, a 255 and
// seven that make every trimmed sum 0 .. 1785 (seven times 255); its 5 x 5
// strengths have n = 0 .. 8 above 40 (where the plain mean and the blend are
// taken) and every sum those allow, and n = 9 .. 25 the strong ones' edges.
TEST(OvkFDevelopRD, CodeSmoothingOverEveryQuotient)
{
    struct Group {
        int dirSum, diagSum;  // trimmed sums; -1 neutral (all 128)
        int strong, all;      // n bytes above 40, the sum of all 25
    };
    std::vector<Group> groups;
    for (int t = 0; t <= 7 * 255; ++t) {
        groups.push_back({t, -1, 0, 0});
        groups.push_back({-1, t, 0, 0});
    }
    size_t g = 0;
    for (int n = 0; n <= 25; ++n) {
        const int least = 41 * n, most = 255 * n + 40 * (25 - n);
        const int step = n <= 8 ? 1 : 13;  // only the count's quotient past 8
        for (int all = least; all <= most; all += step) {
            if (g == groups.size())
                groups.push_back({-1, -1, 0, 0});
            groups[g].strong = n;
            groups[g++].all = all;
        }
    }
    const int w = int(5 * groups.size()), h = 5;
    std::vector<std::vector<OvkFDevelopPixel>> rows(size_t(h), std::vector<OvkFDevelopPixel>(static_cast<size_t>(w)));
    uint32_t seed = 5;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            OvkFDevelopPixel& p = rows[size_t(y)][size_t(x)];
            p = {};
            seed = seed * 1664525u + 1013904223u;
            p.channel0 = p.channel1 = p.channel2 = uint16_t((seed >> 8) % 4096);
            p.direction = p.diagonal = 128;
        }
    // Nine bytes: a 0, a 255, and seven that sum to t.
    auto nine = [](int t, int k) {
        if (k == 0)
            return 0;
        if (k == 1)
            return 255;
        const int before = std::min(t, 255 * (k - 2));
        return std::min(255, t - before);
    };
    for (size_t i = 0; i < groups.size(); ++i) {
        const Group& c = groups[i];
        const int x0 = int(5 * i);
        for (int k = 0; k < 9; ++k) {
            OvkFDevelopPixel& p = rows[size_t(1 + k / 3)][size_t(x0 + 1 + k % 3)];
            if (c.dirSum >= 0)
                p.direction = uint8_t(nine(c.dirSum, k));
            if (c.diagSum >= 0)
                p.diagonal = uint8_t(nine(c.diagSum, k));
        }
        // n strong bytes from 41 and the rest from 0, the excess over 41 n
        // given to the weak ones first (up to 40 each), then the strong.
        uint8_t e[25];
        int excess = c.all - 41 * c.strong;
        for (int k = 0; k < 25; ++k) {
            const bool strong = k < c.strong;
            e[k] = uint8_t(strong ? 41 : 0);
            if (!strong) {
                e[k] = uint8_t(std::min(40, excess));
                excess -= e[k];
            }
        }
        for (int k = 0; k < c.strong; ++k) {
            const int add = std::min(255 - 41, excess);
            e[k] = uint8_t(e[k] + add);
            excess -= add;
        }
        for (int k = 0; k < 25; ++k)
            rows[size_t(k / 5)][size_t(x0 + k % 5)].edgeStrength = e[k];
        ASSERT_EQ(excess, 0) << i;
    }
    std::vector<std::vector<OvkFDevelopPixel>> results[2];
    for (int run = 0; run < 2; ++run) {
        develop_test::PixelRows source{rows};
        OvkFDevelopRD rd;
        rd.UseVectorPath(run == 0);
        const OvkFImageDescription d = develop_test::Description(112, w, h);
        ASSERT_EQ(rd.Setup(&d, nullptr, develop_test::PixelRows::Pull, nullptr), kOvkOk);
        for (int y = 0; y < h; ++y) {
            std::vector<OvkFDevelopPixel> out(static_cast<size_t>(w));
            ASSERT_EQ(rd.ProcessRow(&source, out.data()), kOvkOk);
            results[run].push_back(out);
        }
        (void)rd.End();
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(
                memcmp(&results[0][size_t(y)][size_t(x)], &results[1][size_t(y)][size_t(x)], sizeof(OvkFDevelopPixel)),
                0)
                << "at " << x << ", " << y;
    // The centre of a group with trimmed direction sum t has t / 7.
    for (size_t i = 0; i < 2 * 1786; i += 2)
        ASSERT_EQ(results[1][2][5 * i + 2].direction, groups[i].dirSum / 7) << groups[i].dirSum;
}

TEST(OvkFDevelopRD, DefaultsAndFormats)
{
    OvkFDevelopRD rd;
    OvkFDevelopRDParams record;
    record.threshold = 1;
    record.ratioMode = 7;
    EXPECT_EQ(rd.GetDefaultParameter(&record), kOvkOk);
    EXPECT_EQ(record.threshold, 100);
    EXPECT_EQ(record.ratioMode, 0);
    EXPECT_EQ(rd.CheckBitsPerPixel(112), kOvkOk);
    EXPECT_EQ(rd.CheckBitsPerPixel(48), kOvkFErrBitsPerPixel);
}

}  // namespace ovkf_develop_rd_test
}  // namespace
