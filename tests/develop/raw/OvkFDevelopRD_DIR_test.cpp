// RD direction pass: the edge strength and direction codes of the worked
// neighbourhoods, neutral codes on flat patches and at the row ends, and the
// channels passed through.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "DevelopTestSupport.h"
#include "OvkFDevelopDemosaic.h"

using develop_test::ChainStage;
using develop_test::RunChain;

namespace {
namespace ovkf_develop_rd_dir_test {

using develop_test::Around;
using develop_test::Place;

OvkFDevelopPixel RunAt(const Around& n, int x)
{
    develop_test::RowSource s = develop_test::Samples(Place(n, x, 0));
    OvkFDevelopRD_DIR dir;
    const auto rows = RunChain(&s, 7, 5, {{&dir, nullptr}});
    EXPECT_EQ(rows.size(), 5u);
    return rows.empty() ? OvkFDevelopPixel{} : rows[2][size_t(x)];
}

TEST(OvkFDevelopRD_DIR, WorkedNeighbourhoods)
{
    struct Case {
        const char* what;
        int x;  // 2: a red position (code 3); 3: a green one (code 1)
        Around n;
        int s, d, g;
    };
    const Case kCases[] = {
        // Greens apart by 200, all diagonals equal: the second-difference
        // tie-break |200 - 600| - 0 + 128 held at 255.
        {"tie-break 255", 2, {100, 100, 100, 300, 300, 50, 50, 50, 50}, 200, 255, 128},
        // The vertical greens lie inside the horizontal ones by 50.
        {"V inside H", 2, {100, 100, 110, 50, 200, 80, 80, 80, 80}, 0, 178, 128},
        // The horizontal greens inside the vertical ones.
        {"H inside V", 2, {100, 50, 200, 100, 110, 80, 80, 80, 80}, 0, 78, 128},
        // Greens apart by 30, corners with a column gap of 20.
        {"moderate, column gap", 2, {100, 100, 100, 130, 130, 0, 20, 0, 20}, 30, 148, 128},
        // A green 180 above diagonals with a column gap of 20: at a green
        // position that gap decides directly.
        {"green, column gap", 3, {300, 200, 200, 200, 200, 100, 120, 100, 120}, 180, 148, 128},
        // A green inside its diagonals: only the diagonal gap counts.
        {"green inside", 3, {110, 50, 50, 50, 50, 100, 120, 120, 100}, 20, 128, 128},
        // A green far outside equal diagonals: the tie-break of the second
        // differences, |600 - 50 - 50| - |600 - 200 - 200| + 128 held at 255.
        {"green tie-break", 3, {300, 200, 200, 50, 50, 100, 100, 100, 100}, 200, 255, 128},
        {"flat", 2, {100, 100, 100, 100, 100, 100, 100, 100, 100}, 0, 128, 128},
    };
    for (const Case& c : kCases) {
        const OvkFDevelopPixel p = RunAt(c.n, c.x);
        EXPECT_EQ(p.edgeStrength, c.s) << c.what;
        EXPECT_EQ(p.direction, c.d) << c.what;
        EXPECT_EQ(p.diagonal, c.g) << c.what;
        EXPECT_EQ(p.interpolated, 0) << c.what;
        EXPECT_TRUE(p.direction == 128 || p.diagonal == 128) << c.what;
    }
}

TEST(OvkFDevelopRD_DIR, ChannelsPassAndRowEndsStayNeutral)
{
    // A noisy mosaic: every pixel keeps its three channels, the first and
    // last columns carry neutral codes, no pixel gets both codes.
    std::vector<std::vector<int>> samples(6, std::vector<int>(9));
    uint32_t h = 7;
    for (auto& row : samples)
        for (int& v : row) {
            h = h * 1103515245u + 12345u;
            v = int(h >> 20) % 4088;
        }
    develop_test::RowSource s = develop_test::Samples(samples);
    OvkFDevelopRD_DIR dir;
    const auto rows = RunChain(&s, 9, 6, {{&dir, nullptr}});
    ASSERT_EQ(rows.size(), 6u);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            const OvkFDevelopPixel& p = rows[size_t(y)][size_t(x)];
            EXPECT_EQ(p.channel0, samples[size_t(y)][size_t(x)]);
            EXPECT_EQ(p.channel1, samples[size_t(y)][size_t(x)]);
            EXPECT_EQ(p.channel2, samples[size_t(y)][size_t(x)]);
            EXPECT_TRUE(p.direction == 128 || p.diagonal == 128);
            EXPECT_GE(p.direction, 1);
            EXPECT_GE(p.diagonal, 1);
            EXPECT_EQ(p.markHorizontal + p.markVertical + p.markRising + p.markFalling, 0);
            if (x == 0 || x == 8) {
                EXPECT_EQ(p.edgeStrength, 0);
                EXPECT_EQ(p.direction, 128);
                EXPECT_EQ(p.diagonal, 128);
            }
        }
}

TEST(OvkFDevelopRD_DIR, RecordAndFormats)
{
    OvkFDevelopRD_DIR dir;
    OvkFDevelopRDDirParams record;
    record.flag = 0xAB;
    record.reserved[255] = 0xAB;
    EXPECT_EQ(dir.GetDefaultParameter(&record), kOvkOk);
    const std::vector<uint8_t> zeros(sizeof record, 0);
    EXPECT_EQ(memcmp(&record, zeros.data(), sizeof record), 0);
    EXPECT_EQ(dir.CheckBitsPerPixel(48), kOvkOk);
    EXPECT_EQ(dir.CheckBitsPerPixel(112), kOvkFErrBitsPerPixel);
    develop_test::RowSource s = develop_test::Mosaic(4, 4, 1, 2, 3);
    const OvkFImageDescription d = develop_test::Description(112, 4, 4);
    EXPECT_EQ(dir.Setup(&d, nullptr, develop_test::RowSource::Pull, nullptr), kOvkFErrBitsPerPixel);
}

// The SSE2 form (16-bit lanes, rows whose samples stay below 2^14) against
// the portable form, pixel by pixel: random mosaics of several ranges with
// distinct channels, widths around whole blocks of eight, samples at 16383
// and just above it (those rows take the portable form), extremes (each
// sample 0 or the range's top), and fields of small spread around the
// thresholds 64 and 65 where the chains and tie-breaks decide, and samples
// drawn from a few steps apart by exactly those thresholds.
TEST(OvkFDevelopRD_DIR, VectorFormEqualsPortableForm)
{
    enum Pattern { kRandom, kExtremes, kNearThresholds, kOneWideRow, kSteps, kFewSteps };
    struct Case {
        int width, height;
        uint32_t range;  // kSteps, kFewSteps: the lowest step
        Pattern pattern;
    };
    const Case kCases[] = {{10, 5, 4096, kRandom},        {11, 6, 4096, kRandom},          {17, 7, 16384, kRandom},
                           {18, 5, 16384, kExtremes},     {25, 8, 16385, kExtremes},       {33, 6, 140, kNearThresholds},
                           {40, 9, 70, kNearThresholds},  {41, 7, 200, kNearThresholds},   {26, 8, 16384, kOneWideRow},
                           {9, 5, 4096, kRandom},         {64, 6, 3, kRandom},             {57, 7, 65536, kRandom},
                           {19, 6, 16384, kNearThresholds}, {34, 5, 2, kExtremes},          {48, 12, 1000, kSteps},
                           {35, 10, 16255, kSteps},       {27, 9, 0, kSteps},              {256, 64, 500, kFewSteps},
                           {251, 61, 0, kFewSteps}};
    const uint32_t kStepValues[] = {0, 1, 63, 64, 65, 66, 128, 129, 130};
    const uint32_t kFewStepValues[] = {0, 63, 64, 65, 130};
    uint32_t seed = 4711;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Case& c : kCases) {
        develop_test::RowSource source;
        for (int y = 0; y < c.height; ++y) {
            std::vector<uint16_t> row(size_t(c.width) * 3);
            for (uint16_t& v : row) {
                uint32_t value = c.pattern == kSteps      ? c.range + kStepValues[next() % 9]
                                 : c.pattern == kFewSteps ? c.range + kFewStepValues[next() % 5]
                                                          : next() % c.range;
                if (c.pattern == kExtremes)
                    value = value * 2 >= c.range ? c.range - 1 : 0;
                else if (c.pattern == kNearThresholds)
                    value += 16383 - c.range;
                else if (c.pattern == kOneWideRow && y == 3)
                    value = 16384 + next() % 49152;
                v = uint16_t(value > 65535 ? 65535 : value);
            }
            source.rows.push_back(row);
        }
        develop_test::RowSource copy = source;
        OvkFDevelopRD_DIR vector, portable;
        portable.UseVectorPath(false);
        const auto a = RunChain(&source, c.width, c.height, {{&vector, nullptr}});
        const auto b = RunChain(&copy, c.width, c.height, {{&portable, nullptr}});
        ASSERT_EQ(a.size(), size_t(c.height)) << c.width << " wide";
        ASSERT_EQ(b.size(), size_t(c.height)) << c.width << " wide";
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const OvkFDevelopPixel &p = a[size_t(y)][size_t(x)], &q = b[size_t(y)][size_t(x)];
                ASSERT_EQ(memcmp(&p, &q, sizeof p), 0)
                    << c.width << " x " << c.height << ", range " << c.range << ", pattern " << c.pattern
                    << ": pixel " << x << ", row " << y << ": codes " << int(p.edgeStrength) << " "
                    << int(p.direction) << " " << int(p.diagonal) << " against " << int(q.edgeStrength) << " "
                    << int(q.direction) << " " << int(q.diagonal);
            }
    }
}

}  // namespace ovkf_develop_rd_dir_test
}  // namespace
