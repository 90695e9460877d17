// SP0 direction pass: flat neighbourhoods completed by plain means within a
// tolerance that grows with the level, the worked codes of the others with
// the diagonal tie-break, and the completed row ends.
#include <gtest/gtest.h>

#include <vector>

#include "DevelopTestSupport.h"
#include "OvkFDevelopDemosaic.h"

using develop_test::RunChain;

namespace {
namespace ovkf_develop_sp0_dir_test {

using develop_test::Around;
using develop_test::Place;

TEST(OvkFDevelopSP0_DIR, WorkedNeighbourhoods)
{
    struct Case {
        const char* what;
        int x;  // 2: red (code 3); 3: green on a red row (code 1)
        int threshold;
        Around n;
        int interpolated, s, d, g;
        int c0, c1, c2;  // channels; -1: the sample
    };
    const Case kCases[] = {
        // Column gap 20 decides nothing at a strong edge: the diagonal
        // tie-break |0 - 40| - |20 - 20| + 128.
        {"tie-break 168", 2, 150, {100, 100, 100, 300, 300, 0, 20, 0, 20}, 0, 200, 168, 128, -1, -1, -1},
        // Tie-breaks are held in 65 .. 191: 126 + 128 and 0 - 126 + 128.
        {"tie-break held at 191", 2, 150, {100, 100, 100, 300, 300, 0, 63, 0, 63}, 0, 200, 191, 128, -1, -1, -1},
        {"tie-break held at 65", 2, 150, {100, 100, 100, 300, 300, 0, 0, 63, 63}, 0, 200, 65, 128, -1, -1, -1},
        {"wide column gap 228", 2, 150, {100, 100, 100, 300, 300, 0, 100, 0, 100}, 0, 200, 228, 128, -1, -1, -1},
        // At a green position a strong excess with a narrow column gap goes
        // to the diagonal tie-break too (|200 - 240| + 128).
        {"green tie-break", 3, 150, {300, 200, 200, 200, 200, 100, 120, 100, 120}, 0, 180, 168, 128, -1, -1, -1},
        // Flat within the tolerances (51 around 400, 59 around 600).
        {"flat colour", 2, 150, {500, 400, 404, 402, 406, 600, 610, 620, 630}, 1, 0, 128, 128, 615, 403, 500},
        {"flat green", 3, 150, {1000, 200, 200, 202, 206, 990, 1000, 1010, 1004}, 1, 0, 128, 128, 200, 1000, 204},
        // T = 0: only exactly equal neighbours are flat.
        {"T 0, greens apart by 4", 2, 0, {500, 400, 400, 404, 404, 600, 600, 600, 600}, 0, 4, 128, 128, -1, -1, -1},
        {"T 0, equal", 2, 0, {500, 400, 400, 400, 400, 600, 600, 600, 600}, 1, 0, 128, 128, 600, 400, 500},
    };
    for (const Case& c : kCases) {
        develop_test::RowSource s = develop_test::Samples(Place(c.n, c.x, 0));
        OvkFDevelopSP0_DIR dir;
        OvkFDevelopSP0DirParams record;
        record.flatThreshold = c.threshold;
        const auto rows = RunChain(&s, 7, 5, {{&dir, &record}});
        ASSERT_EQ(rows.size(), 5u) << c.what;
        const OvkFDevelopPixel& p = rows[2][size_t(c.x)];
        EXPECT_EQ(p.interpolated, c.interpolated) << c.what;
        EXPECT_EQ(p.edgeStrength, c.s) << c.what;
        EXPECT_EQ(p.direction, c.d) << c.what;
        EXPECT_EQ(p.diagonal, c.g) << c.what;
        EXPECT_EQ(p.channel0, c.c0 < 0 ? c.n.a : c.c0) << c.what;
        EXPECT_EQ(p.channel1, c.c1 < 0 ? c.n.a : c.c1) << c.what;
        EXPECT_EQ(p.channel2, c.c2 < 0 ? c.n.a : c.c2) << c.what;
    }
}

TEST(OvkFDevelopSP0_DIR, RowEndsAreCompleted)
{
    // Rows of every width from 1 to 7: the two pixels at each end are
    // interpolated with neutral codes; on a mosaic of one colour wide enough
    // for a side column of the other parity they come out as that colour.
    for (int w = 1; w <= 7; ++w) {
        develop_test::RowSource s = develop_test::Mosaic(w, 6, 300, 2000, 900);
        OvkFDevelopSP0_DIR dir;
        const auto rows = RunChain(&s, w, 6, {{&dir, nullptr}});
        ASSERT_EQ(rows.size(), 6u) << w;
        for (int y = 0; y < 6; ++y)
            for (int x : {0, 1, w - 2, w - 1}) {
                if (x < 0 || x >= w)
                    continue;
                const OvkFDevelopPixel& p = rows[size_t(y)][size_t(x)];
                EXPECT_EQ(p.interpolated, 1) << w << " " << y << " " << x;
                EXPECT_EQ(p.edgeStrength, 0);
                EXPECT_EQ(p.direction, 128);
                EXPECT_EQ(p.diagonal, 128);
                if (w >= 2) {
                    EXPECT_EQ(p.channel0, 300) << w << " " << y << " " << x;
                    EXPECT_EQ(p.channel1, 2000) << w << " " << y << " " << x;
                    EXPECT_EQ(p.channel2, 900) << w << " " << y << " " << x;
                }
            }
    }
}

TEST(OvkFDevelopSP0_DIR, DefaultsAndFormats)
{
    OvkFDevelopSP0_DIR dir;
    OvkFDevelopSP0DirParams record;
    record.flatThreshold = -5;
    EXPECT_EQ(dir.GetDefaultParameter(&record), kOvkOk);
    EXPECT_EQ(record.flatThreshold, 150);
    EXPECT_EQ(dir.CheckBitsPerPixel(48), kOvkOk);
    EXPECT_EQ(dir.CheckBitsPerPixel(112), kOvkFErrBitsPerPixel);
}

}  // namespace ovkf_develop_sp0_dir_test
}  // namespace
