// The hue-selective saturation and value filter: its block and defaults,
// MapPixel against a plain reference built from the preset rows (each
// preset alone, several together, exaggerated), the hue wrap, greys, the
// 8-bit round trip of 48- and 64-bit rows, and presets read from
// configuration files: good, bad (rows outside the curves, unreadable
// lines), missing, unterminated names, strength 0.
#include "OvkFPGE7.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "OvkZPGCurve.h"
#include "FilterTestSupport.h"
#include "TestSupport.h"

using filter_test::RowDescription;

namespace {
namespace ovkf_pge7_test {

// The built-in rows, as a second copy written from the table of presets:
// preset, value table, first and last sector, a, b, g, h.
struct Row {
    // Presets are numbered 0 to 6, matching the index into the block's strength array; a row
    // applies only when its preset's strength is not zero.
    int preset;
    bool value;
    // Both ends are included, so 16, 17 fills two sectors. A sector is 8 hue steps wide, which
    // gives 32 of them over hues 0 to 255.
    int from, to;
    // Exponents at the last of a sector's sixteen curves. Curve j blends from 1 towards them by j
    // / 15, so .7 gives .8 at curve 10 and .7 at curve 15, while curve 0 stays at 1.
    double a, b;
    // Split points at curve 0 and curve 15, blended in whole numbers between them. RefCurve::Add
    // can only lower the split from 127, so a g of 192 leaves curve 0 at 127, while an h of 72
    // brings curve 15 down to 72.
    int g, h;
};
// Presets overlap: saturation sector 4, for one, has rows of both preset 2 and preset 3, and
// RefCurve merges them. No exponent here is above 1, so overlapping rows settle on the smallest
// exponent and the smallest split, whatever their order.
const Row kRows[] = {
    {0, 0, 28, 28, .9, .9, 192, 128},   {0, 0, 29, 29, .85, .85, 192, 112}, {0, 0, 30, 30, .8, .8, 192, 96},
    {0, 0, 31, 31, .75, .75, 192, 80},  {0, 0, 0, 0, .7, .7, 192, 72},      {0, 0, 1, 1, .85, .85, 192, 144},
    {0, 0, 2, 2, .95, .95, 192, 176},   {0, 1, 28, 28, .9, .9, 192, 160},   {0, 1, 29, 29, .8, .8, 192, 144},
    {0, 1, 30, 30, .75, .75, 192, 120}, {0, 1, 31, 31, .7, .7, 192, 96},    {0, 1, 0, 0, .7, .7, 192, 80},
    {0, 1, 1, 1, .85, .85, 192, 144},   {0, 1, 2, 2, .95, .95, 192, 176},   {1, 0, 0, 0, .9, .9, 192, 112},
    {1, 0, 1, 1, .8, .8, 192, 80},      {1, 0, 2, 2, .7, .7, 192, 72},      {1, 0, 3, 3, .85, .8, 192, 80},
    {1, 1, 0, 0, .95, .95, 192, 112},   {1, 1, 1, 1, .8, .8, 192, 90},      {1, 1, 2, 2, .7, .7, 192, 80},
    {1, 1, 3, 3, .8, .8, 192, 96},      {1, 1, 4, 4, .9, .9, 192, 112},     {2, 0, 2, 2, .95, .95, 128, 112},
    {2, 0, 3, 3, .9, .9, 128, 96},      {2, 0, 4, 4, .8, .8, 128, 80},      {2, 0, 5, 5, .7, .7, 128, 55},
    {2, 0, 6, 6, .7, .7, 128, 55},      {2, 0, 7, 7, .85, .85, 128, 80},    {2, 1, 2, 2, .9, .97, 128, 112},
    {2, 1, 3, 3, .8, .95, 128, 96},     {2, 1, 4, 4, .7, .9, 128, 80},      {2, 1, 5, 5, .6, .8, 128, 55},
    {2, 1, 6, 6, .65, .8, 128, 55},     {2, 1, 7, 7, .8, .95, 128, 80},     {2, 1, 8, 8, .9, .97, 128, 112},
    {3, 0, 4, 4, .9, .9, 128, 80},      {3, 0, 5, 5, .85, .85, 128, 70},    {3, 0, 6, 6, .82, .82, 128, 65},
    {3, 0, 7, 7, .8, .8, 128, 60},      {3, 0, 8, 8, .77, .77, 128, 55},    {3, 0, 9, 9, .75, .75, 128, 50},
    {3, 0, 10, 10, .72, .72, 128, 45},  {3, 0, 11, 11, .7, .7, 128, 40},    {3, 0, 12, 12, .72, .72, 128, 45},
    {3, 0, 13, 13, .75, .75, 128, 50},  {3, 0, 14, 14, .77, .77, 128, 55},  {3, 0, 15, 15, .85, .85, 128, 64},
    {3, 1, 4, 4, .9, .97, 128, 80},     {3, 1, 5, 5, .85, .95, 128, 70},    {3, 1, 6, 6, .8, .92, 128, 65},
    {3, 1, 7, 7, .75, .9, 128, 60},     {3, 1, 8, 8, .72, .87, 128, 55},    {3, 1, 9, 9, .7, .85, 128, 50},
    {3, 1, 10, 10, .68, .82, 128, 45},  {3, 1, 11, 11, .65, .8, 128, 40},   {3, 1, 12, 12, .68, .82, 128, 45},
    {3, 1, 13, 13, .7, .85, 128, 50},   {3, 1, 14, 14, .75, .87, 128, 55},  {3, 1, 15, 15, .85, .9, 128, 64},
    {4, 0, 13, 13, .85, .95, 128, 96},  {4, 0, 14, 14, .75, .85, 128, 80},  {4, 0, 15, 15, .7, .8, 96, 64},
    {4, 0, 16, 17, .65, .7, 96, 48},    {4, 0, 18, 18, .75, .8, 96, 64},    {4, 0, 19, 19, .8, .85, 128, 80},
    {4, 0, 20, 20, .82, .9, 128, 96},   {4, 0, 21, 21, .86, .95, 128, 112}, {4, 1, 14, 14, 1, .9, 64, 48},
    {4, 1, 15, 15, 1, .8, 64, 64},      {4, 1, 16, 17, 1, .8, 64, 64},      {4, 1, 18, 18, 1, .8, 64, 64},
    {4, 1, 19, 19, 1, .9, 64, 64},      {5, 0, 16, 16, .75, .95, 144, 128}, {5, 0, 17, 17, .7, .9, 144, 112},
    {5, 0, 18, 18, .65, .85, 144, 96},  {5, 0, 19, 19, .68, .82, 144, 80},  {5, 0, 20, 20, .7, .8, 144, 55},
    {5, 0, 21, 21, .7, .75, 144, 50},   {5, 0, 22, 22, .75, .8, 144, 80},   {5, 0, 23, 23, .8, .85, 144, 112},
    {5, 0, 24, 24, .85, .9, 144, 128},  {5, 0, 25, 25, .9, .95, 144, 144},  {5, 1, 17, 17, .9, .9, 144, 112},
    {5, 1, 18, 18, .85, .85, 144, 96},  {5, 1, 19, 19, .8, .82, 144, 80},   {5, 1, 20, 20, .75, .78, 144, 72},
    {5, 1, 21, 21, .7, .75, 144, 64},   {5, 1, 22, 22, .75, .78, 144, 68},  {5, 1, 23, 23, .8, .82, 144, 72},
    {5, 1, 24, 24, .85, .9, 144, 96},   {5, 1, 25, 25, .9, .95, 144, 112},  {6, 0, 24, 24, .95, .95, 192, 112},
    {6, 0, 25, 25, .9, .9, 192, 96},    {6, 0, 26, 26, .8, .8, 192, 80},    {6, 0, 27, 27, .8, .8, 192, 80},
    {6, 0, 28, 28, .9, .9, 192, 96},    {6, 0, 29, 29, .95, .95, 192, 112}, {6, 1, 24, 24, .95, .95, 192, 128},
    {6, 1, 25, 25, .85, .85, 192, 120}, {6, 1, 26, 26, .8, .8, 192, 112},   {6, 1, 27, 27, .8, .8, 192, 96},
    {6, 1, 28, 28, .9, .9, 192, 96},    {6, 1, 29, 29, .95, .95, 192, 112},
};

// One reference curve: its exponents and split, merged as the equalizer
// merges settings, and its table.
struct RefCurve {
    // With both exponents at 1 the curve is the identity, and the split has no influence until B
    // moves away from 1.
    double A = 1, B = 1;
    int split = 127;

    // The exponents come out of pow, so 1 is recognised with a tolerance. An exact comparison
    // could send an identity curve through the rounding in Apply, where a value may lose a step.
    static bool One(double e) { return fabs(e - 1) <= 1e-10; }
    // Keeps the stronger of two settings that bend the same way: .85 and .95 give .85, 1.2 and 1.4
    // give 1.4. An exponent of 1 counts as either direction, so a fresh curve takes whatever comes
    // first and a later 1 does not reset it.
    static double Merge(double old, double next)
    {
        if (old <= 1 && next <= 1)
            return std::min(old, next);
        if (old >= 1 && next >= 1)
            return std::max(old, next);
        // Only settings that bend in opposite directions arrive here, and the later one wins: .8
        // followed by 1.2 gives 1.2. For such pairs the order of the Add calls matters.
        return next;
    }
    void Add(double a, double b, int n)
    {
        A = Merge(A, a);
        B = Merge(B, b);
        split = std::min(split, n);
    }
    // Bends x about the split with B, then bends the whole range with A. With split 72 and both
    // exponents .7, an x of 36 first drops to about 27.7 and then rises to 53.9, which is cut to
    // 53. The order of the two steps changes the result.
    int Apply(int x) const
    {
        // The ends of the range are fixed points whatever the exponents are, so zero saturation
        // stays zero and full scale stays full.
        if ((One(A) && One(B)) || x == 0 || x == 255)
            return x;
        const double n = split;
        double u = x;
        // Each side of the split is scaled to 0 .. 1 by its own length, and the split itself maps
        // to itself. A B below 1 pushes values away from the split, one above 1 pulls them towards
        // it. The split must lie above 0 and below 255, or one of the lengths becomes zero.
        if (!One(B))
            u = x < split ? n - n * pow((n - x) / n, B) : n + (255 - n) * pow((x - n) / (255 - n), B);
        if (!One(A))
            u = 255 * pow(u / 255, A);
        // The fraction is cut, not rounded. The tests compare bytes exactly, so rounding here
        // would make results differ by one from the filter's.
        return u <= 0 ? 0 : u >= 255 ? 255 : int(u);
    }
};

// The saturation and value curves of a set of strengths, and MapPixel.
struct RefFilter {
    // The first index is the hue sector, the second a sixteenth of the other channel: saturation
    // curves are picked by the pixel's value, and value curves by its saturation.
    RefCurve sat[32][16], val[32][16];

    explicit RefFilter(const uint16_t strength[7])
    {
        // Presets are added in index order and their rows in table order, so that a merge which
        // depends on order has a defined result.
        for (int k = 0; k < 7; ++k)
            for (const Row& r : kRows) {
                if (r.preset != k || strength[k] == 0)
                    continue;
                // The strength works as a power on the exponent: 255 uses the row as written, 510
                // squares it (.7 becomes .49), and 128 takes roughly its square root (about .84).
                const double s = strength[k] / 255.0;
                for (int t = r.from; t <= r.to; ++t)
                    for (int j = 0; j < 16; ++j) {
                        // The blend by j is taken before the power. At j = 0 the base is exactly
                        // 1, so curve 0 is the identity at every strength, and this is what leaves
                        // greys alone.
                        const double A = pow((15 - j + j * r.a) / 15, s), B = pow((15 - j + j * r.b) / 15, s);
                        const int n = ((15 - j) * r.g + j * r.h) / 15;
                        (r.value ? val : sat)[t][j].Add(A, B, n);
                    }
            }
    }
    // Blends four curves per channel, from two neighbouring hue sectors and two neighbouring
    // sixteenths of the other channel. Both results are computed from the original S and V, so the
    // value curves do not see the changed saturation.
    void Map(uint8_t px[3]) const
    {
        uint8_t H, S, V;
        OvkRgbToHsv(px[0], px[1], px[2], &H, &S, &V);
        // The bucket is the upper four bits and the weight of the next one is the lower four times
        // 16, so 0 to 240. From 240 up there is no next bucket, and 15 is used twice, which keeps
        // the index inside the array.
        const int vb = V / 16, vb1 = V < 240 ? vb + 1 : vb, fv = V % 16 * 16;
        const int sb = S / 16, sb1 = S < 240 ? sb + 1 : sb, fs = S % 16 * 16;
        // Hue is a circle, so sector 31 is followed by sector 0. Hue 250 is sector 31 with a
        // weight of 2 * 32 = 64 for sector 0; hue 248 has weight 0 and takes sector 31 alone.
        const int t = H / 8, t1 = H <= 247 ? t + 1 : 0, fh = H % 8 * 32;
        // Each pair of weights sums to 255, so the whole sum is divided by 255 * 255 = 65025. When
        // all four curves return S, the division gives back exactly S. The largest sum, 255 *
        // 65025, fits an int.
        const int s2 = (fv * (sat[t][vb1].Apply(S) * (255 - fh) + sat[t1][vb1].Apply(S) * fh) +
                        (255 - fv) * (sat[t][vb].Apply(S) * (255 - fh) + sat[t1][vb].Apply(S) * fh)) /
                       65025;
        const int v2 = ((val[t][sb1].Apply(V) * (255 - fh) + val[t1][sb1].Apply(V) * fh) * fs +
                        (val[t][sb].Apply(V) * (255 - fh) + val[t1][sb].Apply(V) * fh) * (255 - fs)) /
                       65025;
        // The hue goes back as it came; only saturation and value are filtered.
        OvkHsvToRgb(H, uint8_t(s2), uint8_t(v2), &px[0], &px[1], &px[2]);
    }
};

// Sets the leading strengths and leaves the remaining ones at 0 with empty file names, since the
// block is cleared first. Callers pass at most seven values.
OvkFPGE7Block Strengths(std::initializer_list<uint16_t> s)
{
    OvkFPGE7Block b;
    EXPECT_EQ(OvkFPGE7::ClearBlock(&b), kOvkOk);
    int k = 0;
    for (uint16_t v : s)
        b.strength[k++] = v;
    return b;
}

// The filter set up for 32-bit rows with block.
void Prepare(OvkFPGE7* f, OvkFPGE7Block block, int32_t bits = 32)
{
    // A failed ASSERT leaves only this helper, not the test that called it. The block is a copy
    // that ends with this call, so a filter used afterwards has to work from what Setup took out
    // of it.
    ASSERT_EQ(f->GetParamInfo(nullptr), kOvkOk);
    OvkFImageDescription d = RowDescription(bits, 1);
    ASSERT_EQ(f->Setup(&d, nullptr, nullptr, &block), kOvkOk);
}

// A curve without a table stands for the identity, so a sector is untouched when all sixteen of
// its curves have none.
bool Identity(const OvkZPGCurveTable& t, int row)
{
    for (int j = 0; j < 16; ++j)
        if (t.curves[row][j].table != nullptr)
            return false;
    return true;
}

std::string WriteConfig(const corvane_test::TempFolder& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.File(name);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(corvane_test::WriteWholeFile(path, text.data(), text.size()));
    return path;
}

}  // namespace ovkf_pge7_test
}  // namespace

TEST(OvkFPGE7, BlockAndDefaults)
{
    using namespace ovkf_pge7_test;
    OvkFPGE7 f;
    int32_t info[2] = {-1, -1};
    ASSERT_EQ(f.GetParamInfo(info), kOvkOk);
    EXPECT_EQ(info[0], 0);
    EXPECT_EQ(info[1], 2062);
    OvkFPGE7Block b;
    // The fill pattern makes any byte that GetDefaultParameter leaves unwritten show up in the
    // checks below.
    memset(&b, 0xCC, sizeof b);
    ASSERT_EQ(f.GetDefaultParameter(&b), kOvkOk);
    const uint16_t want[7] = {255, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(memcmp(b.strength, want, sizeof want), 0);
    // The seven 16-bit strengths take the first 14 bytes; everything behind them has to be zero by
    // default.
    for (size_t i = 14; i < sizeof b; ++i)
        ASSERT_EQ(reinterpret_cast<uint8_t*>(&b)[i], 0) << i;
    EXPECT_TRUE(OvkFPGE7::HasEffect(&b));
    ASSERT_EQ(OvkFPGE7::ClearBlock(&b), kOvkOk);
    for (size_t i = 0; i < sizeof b; ++i)
        ASSERT_EQ(reinterpret_cast<uint8_t*>(&b)[i], 0) << i;
    EXPECT_FALSE(OvkFPGE7::HasEffect(&b));
    // The smallest strength in the last preset is already enough, which shows that HasEffect looks
    // at the whole array.
    b.strength[6] = 1;
    EXPECT_TRUE(OvkFPGE7::HasEffect(&b));

    for (int32_t bits : {32, 48, 64})
        EXPECT_EQ(f.CheckBitsPerPixel(bits), kOvkOk) << bits;
    for (int32_t bits : {0, 24, 16})
        EXPECT_EQ(f.CheckBitsPerPixel(bits), kOvkFErrBitsPerPixel) << bits;
    // The format is refused even when no block is given.
    OvkFImageDescription d = RowDescription(24, 1);
    EXPECT_EQ(f.Setup(&d, nullptr, nullptr, nullptr), kOvkFErrBitsPerPixel);
    EXPECT_EQ(f.PreScan(&d, nullptr, nullptr, &b, 0), kOvkFErrNotSupported);
    EXPECT_TRUE(f.IsPointFilter());

    // A cleared block: inactive, rows unchanged in every format.
    for (int32_t bits : {32, 48, 64}) {
        OvkFPGE7 g;
        Prepare(&g, Strengths({}), bits);
        EXPECT_FALSE(g.IsActive());
        uint8_t row[64];
        for (int i = 0; i < 64; ++i)
            row[i] = uint8_t(i * 37 + 5);
        uint8_t before[64];
        memcpy(before, row, sizeof row);
        // The 64 bytes hold 16 pixels of 32 bits, 10 of 48 bits (60 bytes, the last four left
        // over) or 8 of 64 bits. An active filter would requantise the 16-bit samples, so
        // unchanged bytes show that an inactive one skips even that.
        ASSERT_EQ(g.ProcessRowInPlace(row, 512 / bits), kOvkOk);
        EXPECT_EQ(memcmp(row, before, sizeof row), 0) << bits;
    }
}

// MapPixel against the reference over the whole colour circle.
TEST(OvkFPGE7, MapPixelTable)
{
    using namespace ovkf_pge7_test;
    struct Case {
        const char* name;
        std::vector<uint16_t> strength;
    };
    // Strengths not listed stay 0. Values above 255 are allowed and exaggerate: 400 raises the
    // exponents to the power 1.57, and 510 squares them.
    const Case cases[] = {
        {"defaults", {255, 0, 0, 255, 255, 255, 255}},
        {"preset 0", {255}},
        {"preset 1 half", {0, 128}},
        {"preset 2", {0, 0, 255}},
        {"preset 3", {0, 0, 0, 255}},
        {"preset 4 exaggerated", {0, 0, 0, 0, 400}},
        {"preset 5 weak", {0, 0, 0, 0, 0, 40}},
        {"preset 6", {0, 0, 0, 0, 0, 0, 255}},
        {"all, mixed", {100, 255, 510, 30, 255, 255, 1}},
    };
    std::vector<std::array<uint8_t, 3>> pixels;
    // A hue step of 3 does not divide the sector width of 8, so the samples fall on varying
    // positions inside the sectors and include 255, where the circle wraps. The high saturations
    // and values aim at the buckets that have no successor.
    for (int h = 0; h < 256; h += 3)
        for (int s : {20, 130, 255})
            for (int v : {17, 120, 250}) {
                uint8_t px[3];
                OvkHsvToRgb(uint8_t(h), uint8_t(s), uint8_t(v), &px[0], &px[1], &px[2]);
                pixels.push_back({px[0], px[1], px[2]});
            }
    // A fixed generator gives the same 500 pixels on every run. The bytes are taken from bit 8
    // upwards because the lowest bits of such a generator repeat after short periods.
    for (uint32_t seed = 1, i = 0; i < 500; ++i) {
        seed = seed * 1103515245u + 12345u;
        pixels.push_back({uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24)});
    }
    for (const Case& c : cases) {
        OvkFPGE7Block block = Strengths({});
        for (size_t k = 0; k < c.strength.size(); ++k)
            block.strength[k] = c.strength[k];
        OvkFPGE7 f;
        Prepare(&f, block);
        EXPECT_TRUE(f.IsActive());
        const RefFilter ref(block.strength);
        // Counts the pixels that really changed; without it, a filter and a reference that both
        // did nothing would pass.
        int changed = 0;
        for (const auto& p : pixels) {
            uint8_t got[3] = {p[0], p[1], p[2]}, want[3] = {p[0], p[1], p[2]};
            f.MapPixel(&got[0], &got[1], &got[2]);
            ref.Map(want);
            ASSERT_EQ(memcmp(got, want, 3), 0)
                << c.name << " pixel " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << " got " << int(got[0])
                << "," << int(got[1]) << "," << int(got[2]) << " want " << int(want[0]) << "," << int(want[1]) << ","
                << int(want[2]);
            changed += memcmp(got, p.data(), 3) != 0;
        }
        EXPECT_GT(changed, 20) << c.name;
        // 32-bit rows without a mask: every pixel as MapPixel makes it.
        std::vector<uint8_t> row;
        // The fourth byte carries a marker that the filter must leave alone.
        for (const auto& p : pixels)
            row.insert(row.end(), {p[0], p[1], p[2], 0x5A});
        ASSERT_EQ(f.ProcessRowInPlace(row.data(), int32_t(pixels.size())), kOvkOk);
        for (size_t i = 0; i < pixels.size(); ++i) {
            uint8_t want[3] = {pixels[i][0], pixels[i][1], pixels[i][2]};
            ref.Map(want);
            ASSERT_EQ(memcmp(&row[4 * i], want, 3), 0) << c.name << " " << i;
            ASSERT_EQ(row[4 * i + 3], 0x5A);
        }
    }

    // Fixed points: greys keep their value under every preset, and the
    // conversion back puts hue 43 at full yellow.
    OvkFPGE7 f;
    // A grey has saturation 0, which stays 0, and its value goes through curve 0 alone, which is
    // the identity in each preset. The values tried sit at the bucket edges, around the split at
    // 127 and at the 240 limit.
    Prepare(&f, Strengths({255, 255, 255, 255, 255, 255, 255}));
    for (int v : {0, 1, 16, 127, 128, 239, 240, 255}) {
        uint8_t px[3] = {uint8_t(v), uint8_t(v), uint8_t(v)};
        f.MapPixel(&px[0], &px[1], &px[2]);
        EXPECT_TRUE(px[0] == v && px[1] == v && px[2] == v) << v;
    }
    uint8_t b, g, r;
    OvkHsvToRgb(43, 255, 255, &b, &g, &r);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(r, 255);
}

// Hues 248 .. 255 take part of sector 0's curves.
TEST(OvkFPGE7, HueWrapsFromSector31ToSector0)
{
    using namespace ovkf_pge7_test;
    corvane_test::TempFolder dir;
    // Only sector 0 has a row, and a file read without fault replaces the preset's own rows.
    // Sector 31 therefore stays the identity, and any change at its hues must come from the wrap.
    const std::string path = WriteConfig(dir, "sector0.cfg", "[STBL]\n0 0 1.0 0.4 1.0 0.4 128 128\n[END]\n");
    OvkFPGE7Block block = Strengths({255});
    strcpy(block.curveFile[0], path.c_str());
    OvkFPGE7 f;
    Prepare(&f, block);
    EXPECT_TRUE(Identity(f.GetEqualizer().saturation, 31));
    EXPECT_FALSE(Identity(f.GetEqualizer().saturation, 0));
    for (int h : {247, 248, 250, 255}) {
        uint8_t px[3];
        OvkHsvToRgb(uint8_t(h), 100, 220, &px[0], &px[1], &px[2]);
        uint8_t H, S, V;
        // The conversion to bytes can shift the hue, so the expectation follows the hue read back,
        // not the one asked for.
        OvkRgbToHsv(px[0], px[1], px[2], &H, &S, &V);
        f.MapPixel(&px[0], &px[1], &px[2]);
        // The comparison is with the pixel after a plain trip through HSV and back, so the
        // rounding of the conversions is not mistaken for an effect of the curves.
        uint8_t same[3];
        OvkHsvToRgb(H, S, V, &same[0], &same[1], &same[2]);
        if (H / 8 == 30 || H == 248) {
            // Sector 30 with 31, or sector 31 alone: identity curves.
            EXPECT_EQ(memcmp(px, same, 3), 0) << h;
        } else {
            uint8_t H2, S2, V2;
            OvkRgbToHsv(px[0], px[1], px[2], &H2, &S2, &V2);
            EXPECT_GT(S2, S) << h << " " << int(H);  // sector 0 or its share raises it
        }
    }
}

TEST(OvkFPGE7, SixteenBitRowsGoThroughEightBits)
{
    using namespace ovkf_pge7_test;
    for (int32_t bits : {48, 64}) {
        OvkFPGE7 f;
        Prepare(&f, Strengths({255, 255, 255, 255, 255, 255, 255}), bits);
        const int step = bits / 16;
        // The levels straddle the conversion's limit: 4079 >> 4 is 254, while 4080 and everything
        // above count as 255. Without that limit 4096 >> 4 would be 256, which a byte holds as 0.
        // The third pixel has three different samples that all become 255, so it ends as a grey of
        // 4087.
        const uint16_t levels[][3] = {{0, 0, 0},         {4079, 4079, 4079}, {4080, 4090, 65535}, {2000, 2000, 2000},
                                      {300, 1200, 3900}, {3900, 1200, 300},  {100, 4000, 2000},   {4087, 16, 31}};
        const int n = int(sizeof levels / sizeof levels[0]);
        std::vector<uint16_t> row(size_t(n) * step);
        for (int i = 0; i < n; ++i) {
            memcpy(&row[size_t(i) * step], levels[i], 6);
            // The fourth sample differs from pixel to pixel, so a changed one and a swapped one
            // are both noticed.
            if (step == 4)
                row[size_t(i) * step + 3] = uint16_t(1000 + i);
        }
        ASSERT_EQ(f.ProcessRowInPlace(row.data(), n), kOvkOk);
        for (int i = 0; i < n; ++i) {
            uint8_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = levels[i][k] < 4080 ? uint8_t(levels[i][k] >> 4) : 255;
            // The expected colour comes from the same filter's MapPixel, so this test judges only
            // the conversion around it: four bits down, then back up to the middle of the step, as
            // 254 to 254 * 16 + 7 = 4071.
            f.MapPixel(&c[0], &c[1], &c[2]);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(row[size_t(i) * step + k], c[k] * 16 + 7) << bits << " " << i << " " << k;
            if (step == 4) {
                EXPECT_EQ(row[size_t(i) * step + 3], 1000 + i);
            }
        }
        // Greys: only the 8-bit round trip.
        EXPECT_EQ(row[0], 7);
        EXPECT_EQ(row[size_t(1) * step], (4079 >> 4) * 16 + 7);
        EXPECT_EQ(row[size_t(2) * step], 4087);
        EXPECT_EQ(row[size_t(2) * step + 2], 4087);
    }
}

TEST(OvkFPGE7, PresetsFromConfigurationFiles)
{
    using namespace ovkf_pge7_test;
    corvane_test::TempFolder dir;
    const std::string good = WriteConfig(dir, "good.cfg",
                                         "; sector 0 saturation only\n"
                                         "[STBL]\n"
                                         "0 0 1.0 0.5 1.0 0.5 128 128\n"
                                         "[END]\n");
    const std::string bad = WriteConfig(dir, "bad.cfg",
                                        "[STBL]\n"
                                        "0 0 1.0 0.5 1.0 0.5 128 128\n"
                                        "40 41 1.0 0.5 1.0 0.5 128 128\n"  // sectors beyond the curves
                                        "-1 3 1.0 0.5 1.0 0.5 128 128\n"
                                        "this is no table line\n"
                                        "[END]\n"
                                        "[VTBL]\n"
                                        "5 5 1.0 0.6 1.0 0.6 128 128\n"  // still read after the bad lines
                                        "[END]\n");
    const std::string missing = dir.File("none.cfg");

    OvkFPGE7 builtIn;
    Prepare(&builtIn, Strengths({255}));
    const OvkZPGEqualizer& plain = builtIn.GetEqualizer();
    ASSERT_FALSE(Identity(plain.saturation, 28));

    struct Case {
        const char* name;
        std::string file;
        bool builtInRows;  // the preset's own rows were applied
        // Expected gamma of sector 0's last saturation curve, which tells whose row is in force:
        // the files ask for 0.5, the built-in row for 0.7.
        double sector0Gamma15;
        // Whether the value row for sector 5 took effect; only the file with bad lines has one,
        // placed after them.
        bool sector5Value;
    };
    // With bad lines the good rows of the file stay and the built-in ones are added on top, so
    // sector 0 merges 0.5 with 0.7 and keeps the smaller. A missing file leaves the 0.7 of the
    // built-in row.
    const Case cases[] = {
        {"good file", good, false, 0.5, false},
        {"bad lines", bad, true, 0.5, true},
        {"missing file", missing, true, 0.7, false},
    };
    for (const Case& c : cases) {
        OvkFPGE7Block block = Strengths({255});
        strcpy(block.curveFile[0], c.file.c_str());
        OvkFPGE7 f;
        Prepare(&f, block);
        const OvkZPGEqualizer& eq = f.GetEqualizer();
        EXPECT_TRUE(f.IsActive()) << c.name;
        // Saturation sector 28 and value sector 30 appear in preset 0's built-in rows and in none
        // of these files, so they show whether those rows were added.
        EXPECT_EQ(!Identity(eq.saturation, 28), c.builtInRows) << c.name;
        EXPECT_EQ(!Identity(eq.value, 30), c.builtInRows) << c.name;
        EXPECT_NEAR(eq.saturation.curves[0][15].gamma, c.sector0Gamma15, 1e-12) << c.name;
        EXPECT_EQ(!Identity(eq.value, 5), c.sector5Value) << c.name;
        EXPECT_TRUE(Identity(eq.saturation, 10)) << c.name;
        // No file here names sector 29, so its curves must equal the plain preset's bit for bit.
        for (int j = 0; j < 16 && c.builtInRows; ++j)
            ASSERT_EQ(eq.saturation.curves[29][j].gamma, plain.saturation.curves[29][j].gamma) << c.name;
    }

    // A name that fills its 256 bytes without a terminator is not a path,
    // even when the next preset's name would complete one: the built-in rows
    // serve.
    {
        // Builds a valid path of exactly 258 characters. Each round adds two, so the loop stops at
        // 250 or 251 depending on the folder's length, and a file name of eight or seven
        // characters makes up the rest.
        std::string path = dir.Path() + "\\";
        while (path.size() + 8 < 258)
            path += ".\\";
        path += path.size() + 8 == 258 ? "good.cfg" : "goo.cfg";  // the same table under a shorter name
        (void)WriteConfig(dir, "goo.cfg", "[STBL]\n0 0 1.0 0.5 1.0 0.5 128 128\n[END]\n");
        ASSERT_EQ(path.size(), 258u);
        OvkFPGE7Block block = Strengths({255});
        memcpy(block.curveFile[0], path.data(), 256);
        // The last two characters land at the start of the next name, where the cleared block
        // supplies the terminator. Reading on past the first field would thus find a real file,
        // and gamma would be 0.5 instead of 0.7.
        memcpy(block.curveFile[1], path.data() + 256, 2);
        OvkFPGE7 f;
        Prepare(&f, block);
        EXPECT_FALSE(Identity(f.GetEqualizer().saturation, 28));
        EXPECT_NEAR(f.GetEqualizer().saturation.curves[0][15].gamma, 0.7, 1e-12);
        // The same path within its field is read.
        OvkFPGE7Block whole = Strengths({255});
        // A short path with the same dot folders is accepted, so the refusal above is due to the
        // length and not to the spelling.
        strcpy(whole.curveFile[0], (dir.Path() + "\\.\\.\\good.cfg").c_str());
        OvkFPGE7 g;
        Prepare(&g, whole);
        EXPECT_TRUE(Identity(g.GetEqualizer().saturation, 28));
        EXPECT_NEAR(g.GetEqualizer().saturation.curves[0][15].gamma, 0.5, 1e-12);
    }
    {
        // Presets 0 and 3 are both on, and saturation sectors 28 and 11 are each set by just one
        // of the two. Both must get their built-in rows, so an unusable name for one preset does
        // not stop a later one.
        OvkFPGE7Block block = Strengths({255, 0, 0, 255});
        memset(block.curveFile[0], 'a', sizeof block.curveFile[0]);
        memset(block.curveFile[1], 'b', sizeof block.curveFile[1]);
        OvkFPGE7 f;
        Prepare(&f, block);
        EXPECT_FALSE(Identity(f.GetEqualizer().saturation, 28));
        EXPECT_FALSE(Identity(f.GetEqualizer().saturation, 11));
    }
    // Strength 0: the file is not read and no row applies.
    {
        OvkFPGE7Block block = Strengths({});
        strcpy(block.curveFile[0], good.c_str());
        strcpy(block.curveFile[3], bad.c_str());
        OvkFPGE7 f;
        Prepare(&f, block);
        EXPECT_FALSE(f.IsActive());
        EXPECT_TRUE(f.GetEqualizer().saturationIdentity);
        EXPECT_TRUE(f.GetEqualizer().valueIdentity);
    }
    // A second Setup merges into the curves of the first: a weaker preset
    // does not undo a stronger one.
    {
        OvkFPGE7 f;
        Prepare(&f, Strengths({255}));
        const double strong = f.GetEqualizer().saturation.curves[0][15].gamma;
        OvkFImageDescription d = RowDescription(32, 1);
        // Strength 60 gives .7 to the power 60 / 255, about .92, and merging that with .7 keeps
        // .7. The comparison can be exact because the stored value is not replaced.
        OvkFPGE7Block weak = Strengths({60});
        ASSERT_EQ(f.Setup(&d, nullptr, nullptr, &weak), kOvkOk);
        EXPECT_EQ(f.GetEqualizer().saturation.curves[0][15].gamma, strong);
    }
}

// Configuration files cut, with flipped bytes and with hostile numbers: a
// file that reads without fault sets the curves alone, any other adds the
// built-in rows; nothing crashes and every pixel still maps.
TEST(OvkFPGE7, DamagedConfigurationFiles)
{
    using namespace ovkf_pge7_test;
    const std::string good = "; three tables\n"
                             "[HTBL]\n"
                             "2 5 1.0 0.8 1.0 0.9 128 100\n"
                             "[END]\n"
                             "[STBL]\n"
                             "0 3 1.0 0.5 1.0 0.7 160 96\n"
                             "20 22 1.0 1.4 1.0 1.2 100 140\n"
                             "[END]\n"
                             "[VTBL]\n"
                             "8 12 1.0 0.6 1.0 0.8 128 64\n"
                             "[END]\n";
    std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(
        std::vector<uint8_t>(good.begin(), good.end()), 30, 60);
    // Splits of 0 that would divide by zero, sectors and splits of -1, numbers at and beyond the
    // ends of 32 bits (4294967295 turns into -1 when cut), zero, negative, enormous and non-finite
    // exponents, and a range that runs backwards. Each goes into each of the three tables, which
    // makes 36 files.
    const char* hostile[] = {"0 0 1.0 0.5 1.0 0.5 0 0",
                             "1 1 1.0 0.5 1.0 0.5 1 1",
                             "-1 -1 1.0 0.5 1.0 0.5 -1 -1",
                             "2147483647 2147483647 1.0 0.5 1.0 0.5 2147483647 2147483647",
                             "2147483648 0 1.0 0.5 1.0 0.5 128 128",
                             "-2147483648 31 1.0 0.5 1.0 0.5 -2147483648 128",
                             "4294967295 4294967295 1.0 0.5 1.0 0.5 4294967295 0",
                             "0 31 0 0 0 0 128 128",
                             "0 31 -1 -1 -1 -1 128 128",
                             "0 31 1e308 1e308 1e-308 1e308 255 255",
                             "0 31 nan inf -inf nan 128 128",
                             "5 3 1.0 0.5 1.0 0.5 128 128"};
    for (const char* line : hostile)
        for (const char* table : {"[HTBL]\n", "[STBL]\n", "[VTBL]\n"}) {
            const std::string text = std::string(table) + line + "\n[END]\n";
            corpus.emplace_back(text.begin(), text.end());
        }
    corvane_test::TempFolder dir;
    // One path serves for every file: each round overwrites it before it is read.
    const std::string path = dir.File("mutant.cfg");
    std::vector<std::array<uint8_t, 3>> pixels;
    for (int h = 0; h < 256; h += 5)
        for (int s : {0, 90, 255}) {
            uint8_t px[3];
            OvkHsvToRgb(uint8_t(h), uint8_t(s), 200, &px[0], &px[1], &px[2]);
            pixels.push_back({px[0], px[1], px[2]});
        }
    for (size_t m = 0; m < corpus.size(); ++m) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, corpus[m]));
        // A fresh equalizer reads the file directly, and its return code decides which outcome the
        // filter must show. Which damaged files still count as readable is thus not fixed here.
        OvkZPGEqualizer alone;
        const bool clean = alone.ReadConfiguration(path.c_str(), 255) == kOvkOk;
        OvkFPGE7Block block = Strengths({255});
        strcpy(block.curveFile[0], path.c_str());
        OvkFPGE7 f;
        Prepare(&f, block);
        const OvkZPGEqualizer& eq = f.GetEqualizer();
        if (!clean) {
            // Sector 28 has a built-in saturation row, so a curve there shows that the fallback
            // was applied after the fault.
            EXPECT_FALSE(Identity(eq.saturation, 28)) << m;
        } else {
            for (int t = 0; t < 32; ++t)
                for (int j = 0; j < 16; ++j) {
                    const OvkZPGCurve& a = eq.saturation.curves[t][j];
                    const OvkZPGCurve& b = alone.saturation.curves[t][j];
                    // Splits and the presence of a table are compared, not the exponents, where a
                    // nan would not even equal itself.
                    ASSERT_TRUE(a.split == b.split && (a.table == nullptr) == (b.table == nullptr)) << m;
                    const OvkZPGCurve& c = eq.value.curves[t][j];
                    const OvkZPGCurve& d = alone.value.curves[t][j];
                    ASSERT_TRUE(c.split == d.split && (c.table == nullptr) == (d.table == nullptr)) << m;
                }
        }
        // No result is checked. The loop drives lookups around the whole hue circle, at zero,
        // middle and full saturation, so that a damaged curve would fail while in use.
        for (const auto& p : pixels) {
            uint8_t px[3] = {p[0], p[1], p[2]};
            f.MapPixel(&px[0], &px[1], &px[2]);
        }
    }
}
