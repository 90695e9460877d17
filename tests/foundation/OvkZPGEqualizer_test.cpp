/*
 * Checks tone curves against values worked out independently here: single 256-entry tables first,
 * then rows of hue, saturation and value curves, then whole pixels. The setters take a row range,
 * a gamma, contrast and split value for the first and last column, and a strength; the tests read
 * the resulting curves straight from the equalizer's fields. Settings accumulate in one equalizer,
 * so the order of setter calls inside a test matters. The pixel tests repeat the conversion to
 * HSV, the integer blend of neighbouring curves and the conversion back, and compare bytes.
 */
#include "OvkZPGEqualizer.h"

#include "OvkZColorModel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <math.h>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace ovkzpg_equalizer_test {

using Eq = std::unique_ptr<OvkZPGEqualizer>;

Eq NewEqualizer()
{
    return Eq(new OvkZPGEqualizer());
}

// Plain reference of one curve entry.
int ReferenceEntry(int x, double g, double k, int n)
{
    // The end points stay fixed for all exponents. This also keeps the divisions below sound: n =
    // 0 never reaches the lower branch and n = 255 never reaches the upper one, so neither divisor
    // is zero.
    if (x == 0 || x == 255)
        return x;
    bool gOne = fabs(g - 1) <= 1e-10, kOne = fabs(k - 1) <= 1e-10;
    double y = x;
    // Contrast bends the two sides of n separately and leaves n itself in place. With n = 60, k =
    // 1.8 and x = 30 the lower branch gives 60 - 60 * pow(0.5, 1.8), about 42.8.
    if (!kOne) {
        if (x < n)
            y = n - n * pow((n - x) / static_cast<double>(n), k);
        else if (x == n)
            y = n;
        else
            y = n + (255 - n) * pow((x - n) / static_cast<double>(255 - n), k);
    }
    // Gamma works on the result of the contrast step, so swapping the two would give other entries
    // when both exponents differ from 1. For g = 0.5, k = 1 and x = 64 it gives about 127.75.
    if (!gOne)
        y = 255 * pow(y / 255, g);
    // Truncates instead of rounding, so 127.75 becomes 127; the comparison with the built table is
    // exact and depends on this.
    return static_cast<int>(y);
}

std::string WriteConfig(const corvane_test::TempFolder& dir, const std::string& name, const std::string& text)
{
    std::string path = dir.File(name);
    // A failed write is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(corvane_test::WriteWholeFile(path, text.data(), text.size()));
    return path;
}

// Takes a flat run of curves, so a caller can pass the first curve of a row and a count that spans
// several rows of 16. A curve passes if its flag is set and it owns no table.
bool AllIdentity(const OvkZPGCurve* curves, int n)
{
    for (int i = 0; i < n; ++i)
        if (!curves[i].identity || curves[i].table != nullptr)
            return false;
    return true;
}

}  // namespace ovkzpg_equalizer_test
}  // namespace

TEST(OvkZPGEqualizer, BuildFollowsTheExponents)
{
    struct Case {
        double g, k;
        int n;
    };
    // Covers each exponent alone, both together, and splits at the edges: with n = 255 there is no
    // upper side and with n = 0 no lower side.
    const Case kCases[] = {{0.5, 1, 127},   {2.2, 1, 127}, {1, 0.6, 127}, {1, 1.8, 60},
                           {0.8, 1.4, 200}, {1.3, 0.7, 1}, {1, 2, 255},   {1, 2, 0}};
    for (const Case& c : kCases) {
        OvkZPGCurve curve;
        curve.Build(c.g, c.k, static_cast<unsigned char>(c.n));
        ASSERT_NE(curve.table, nullptr) << c.g << " " << c.k << " " << c.n;
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(curve.Apply(static_cast<unsigned char>(x)),
                      ovkzpg_equalizer_test::ReferenceEntry(x, c.g, c.k, c.n))
                << "x " << x << " g " << c.g << " k " << c.k << " n " << c.n;
    }
    // One curve object is rebuilt several times, so a build that ends as the identity must also
    // drop the table left by the build before it.
    OvkZPGCurve curve;
    curve.Build(0.5, 1, 127);
    ASSERT_NE(curve.table, nullptr);
    curve.Build(1 + 1e-11, 1 - 1e-11, 127);  // within 1e-10 of 1: the identity
    EXPECT_EQ(curve.table, nullptr);
    // The exponent lifts an entry by less than 0.01 (about 0.009 near x = 94), and truncation to a
    // whole number takes that away again.
    curve.Build(0.9999, 1, 127);  // changes no entry: the table is dropped
    EXPECT_EQ(curve.table, nullptr);
    // No entry is compared for these three builds; they have to complete with exponents that are
    // not a number, negative or extreme.
    curve.Build(NAN, 1, 127);  // stays within bytes whatever the exponent
    curve.Build(-3, -2, 100);
    curve.Build(1e300, 1e-300, 7);
    SUCCEED();
}

TEST(OvkZPGEqualizer, ExponentsCombine)
{
    struct Case {
        double first, second, result;
    };
    // On the same side of 1 the exponent farther from 1 wins, whichever came first: 0.9 and 0.8
    // give 0.8. On opposite sides the later one replaces the earlier: 1.2 then 0.9 gives 0.9. An
    // exponent of 1 leaves the other as it is.
    const Case kCases[] = {{0.9, 0.8, 0.8}, {0.8, 0.9, 0.8}, {0.9, 1.2, 1.2}, {1.2, 0.9, 0.9},
                           {1.1, 1.2, 1.2}, {1.2, 1.1, 1.2}, {1.0, 0.7, 0.7}, {1.3, 1.0, 1.3}};
    for (int which = 0; which < 2; ++which) {  // contrast, then gamma exponents
        for (const Case& c : kCases) {
            ovkzpg_equalizer_test::Eq eq = ovkzpg_equalizer_test::NewEqualizer();
            // The exponent not under test is held at 1, so the last check in the loop can show
            // that it was not touched.
            double g1 = which ? c.first : 1, k1 = which ? 1 : c.first;
            double g2 = which ? c.second : 1, k2 = which ? 1 : c.second;
            // Equal values for both end columns and full strength keep interpolation and scaling
            // out of the result, so all 16 columns carry the exponent as written.
            ASSERT_EQ(eq->SetValueCurves(3, 4, g1, g1, k1, k1, 127, 127, 255), 0);
            ASSERT_EQ(eq->SetValueCurves(3, 4, g2, g2, k2, k2, 127, 127, 255), 0);
            // Rows 2 and 5 lie just outside the configured range 3..4. They must still hold
            // exponents of 1, which proves that both ends are inclusive and nothing spills over.
            for (int row = 2; row <= 5; ++row)
                for (int col = 0; col < 16; ++col) {
                    const OvkZPGCurve& curve = eq->value.curves[row][col];
                    const bool configured = row == 3 || row == 4;
                    EXPECT_DOUBLE_EQ(which ? curve.gamma : curve.contrast, configured ? c.result : 1.0)
                        << c.first << " then " << c.second << " row " << row;
                    EXPECT_DOUBLE_EQ(which ? curve.contrast : curve.gamma, 1.0);
                }
            // Each of the three curve sets has its own flag; setting value curves may clear only
            // that one.
            EXPECT_FALSE(eq->valueIdentity);
            EXPECT_TRUE(eq->hueIdentity);
            EXPECT_TRUE(eq->saturationIdentity);
        }
    }
}

TEST(OvkZPGEqualizer, SplitPointsInterpolateAndOnlyFall)
{
    ovkzpg_equalizer_test::Eq eq = ovkzpg_equalizer_test::NewEqualizer();
    // A split is lowered by a new setting but never raised, and a fresh curve starts at 127.
    ASSERT_EQ(eq->SetSaturationCurves(0, 0, 1, 1, 1.5, 1.5, 192, 192, 255), 0);
    for (int col = 0; col < 16; ++col)
        EXPECT_EQ(eq->saturation.curves[0][col].split, 127);  // 192 on a fresh curve gives 127
    // From 0 to 150 over 15 steps the split grows by 10 a column. Column 12 gets 120, while column
    // 13 would get 130 and therefore keeps 127.
    ASSERT_EQ(eq->SetSaturationCurves(1, 1, 1, 1, 1.5, 1.5, 0, 150, 255), 0);
    for (int col = 0; col < 16; ++col)
        EXPECT_EQ(eq->saturation.curves[1][col].split, col * 10 < 127 ? col * 10 : 127) << col;
    // The same row is set again with 100 throughout: column 3 keeps its lower 30, and column 12
    // falls from 120 to 100.
    ASSERT_EQ(eq->SetSaturationCurves(1, 1, 1, 1, 1.5, 1.5, 100, 100, 255), 0);
    EXPECT_EQ(eq->saturation.curves[1][3].split, 30);
    EXPECT_EQ(eq->saturation.curves[1][12].split, 100);
    // Exponents interpolate between the two columns.
    ASSERT_EQ(eq->SetHueCurves(2, 2, 0.5, 2.0, 1, 1, 127, 127, 255), 0);
    EXPECT_DOUBLE_EQ(eq->hue[2][0].gamma, 0.5);
    EXPECT_DOUBLE_EQ(eq->hue[2][15].gamma, 2.0);
    // Column 5 is a third of the way from column 0 to column 15, so the result is (5 + 10) / 15 =
    // 1.0.
    EXPECT_DOUBLE_EQ(eq->hue[2][5].gamma, (10 * 0.5 + 5 * 2.0) / 15);
}

TEST(OvkZPGEqualizer, StrengthScalesTheExponents)
{
    using namespace ovkzpg_equalizer_test;
    Eq eq = NewEqualizer();
    ASSERT_EQ(eq->SetValueCurves(0, 31, 0.5, 0.5, 1, 1, 127, 127, 0), 0);  // strength 0: nothing
    // The 32 rows of 16 value curves make 512, so this looks at the whole table.
    EXPECT_TRUE(AllIdentity(&eq->value.curves[0][0], 512));
    EXPECT_TRUE(eq->valueIdentity);
    ASSERT_EQ(eq->SetValueCurves(0, 0, 0.5, 0.5, 1, 1, 127, 127, 255), 0);
    EXPECT_DOUBLE_EQ(eq->value.curves[0][0].gamma, 0.5);  // 255 uses the exponent as written
    // Strength scales the exponent as a power, not as a distance from 1: 128 of 255 turns 0.5 into
    // pow(0.5, 0.502), about 0.706. Row 1 is used because row 0 was already set above and would
    // combine.
    ASSERT_EQ(eq->SetValueCurves(1, 1, 0.5, 0.5, 1, 1, 127, 127, 128), 0);
    EXPECT_DOUBLE_EQ(eq->value.curves[1][0].gamma, pow(0.5, 128 * (1.0 / 255)));
    // An empty range whose ends are both valid rows is accepted and answers 0. The check covers
    // rows 2 to 8, as rows 0 and 1 carry earlier settings.
    ASSERT_EQ(eq->SetValueCurves(9, 2, 0.5, 0.5, 1, 1, 127, 127, 255), 0);  // first above last: nothing
    EXPECT_TRUE(AllIdentity(&eq->value.curves[2][0], 7 * 16));
    // Exponents of 1 everywhere leave the curves without tables.
    Eq plain = NewEqualizer();
    ASSERT_EQ(plain->SetHueCurves(0, 15, 1, 1, 1, 1, 100, 100, 255), 0);
    EXPECT_TRUE(AllIdentity(&plain->hue[0][0], 256));
    EXPECT_TRUE(plain->hueIdentity);
}

TEST(OvkZPGEqualizer, RowsOutsideTheCurvesAreRefused)
{
    ovkzpg_equalizer_test::Eq eq = ovkzpg_equalizer_test::NewEqualizer();
    struct Case {
        int kind, first, last;
    };
    // Hue has 16 rows, saturation and value have 32. Both ends are checked before the order of the
    // range: 2147483647..0 is refused although first is above last, unlike 9..2 in the strength
    // test. The lowest int is written as a subtraction because 2147483648 does not fit an int
    // literal.
    const Case kCases[] = {{0, 0, 16},  {0, 16, 16}, {0, -1, 3},         {1, 0, 32},
                           {1, -5, -1}, {2, 31, 32}, {2, 2147483647, 0}, {2, -2147483647 - 1, 2}};
    for (const Case& c : kCases) {
        OvkZResult r = c.kind == 0   ? eq->SetHueCurves(c.first, c.last, 0.5, 0.5, 1, 1, 127, 127, 255)
                       : c.kind == 1 ? eq->SetSaturationCurves(c.first, c.last, 0.5, 0.5, 1, 1, 127, 127, 255)
                                     : eq->SetValueCurves(c.first, c.last, 0.5, 0.5, 1, 1, 127, 127, 255);
        EXPECT_EQ(r, kOvkErrBadArgument) << c.kind << " " << c.first << ".." << c.last;
    }
    // A refused call must leave no partial result, even where one end of its range was a valid
    // row.
    EXPECT_TRUE(eq->hueIdentity && eq->saturationIdentity && eq->valueIdentity);
    // The last valid row of each table is still accepted, which fixes the limits exactly.
    EXPECT_EQ(eq->SetHueCurves(15, 15, 0.5, 0.5, 1, 1, 127, 127, 255), 0);
    EXPECT_EQ(eq->SetValueCurves(31, 31, 0.5, 0.5, 1, 1, 127, 127, 255), 0);
}

TEST(OvkZPGEqualizer, ConfigurationFiles)
{
    using namespace ovkzpg_equalizer_test;
    corvane_test::TempFolder dir;
    Eq eq = NewEqualizer();
    // A path that cannot be opened and a null path answer the same error.
    EXPECT_EQ(eq->ReadConfiguration(dir.File("missing.cfg").c_str(), 255), kOvkErrNoStream);
    EXPECT_EQ(eq->ReadConfiguration(nullptr, 255), kOvkErrNoStream);
    EXPECT_EQ(eq->ReadConfiguration(dir.File("missing.cfg").c_str(), 0), 0);  // strength 0 reads nothing
    EXPECT_TRUE(eq->hueIdentity && eq->saturationIdentity && eq->valueIdentity);

    // Headers and end marks are matched in either case, text after the closing bracket of a header
    // is ignored, and both line endings occur in the same file.
    const std::string good = WriteConfig(dir, "good.cfg",
                                         "; equalizer\n"
                                         "0 0 0.5 0.5 1 1 127 127\n"  // outside a table: ignored
                                         "[vtbl] value curves\n"
                                         "; a remark inside\n"
                                         "\n"
                                         "2 3 0.8 0.8 1.0 1.0 127 127\n"
                                         "[END]\n"
                                         "[STBL]\r\n"
                                         "5 5 1 1 1.5 1.5 100 100\r\n"
                                         "[end]\n"
                                         "[VTBL]\n"
                                         "2 2 0.7 0.7 1 1 127 127\n");  // repeated table; the file ends inside it
    EXPECT_EQ(eq->ReadConfiguration(good.c_str(), 255), 0);
    // Row 2 is set twice, to 0.8 and then in the repeated table to 0.7; both lie below 1, so the
    // one farther from 1 stays. Row 3 appears only in the first table and keeps 0.8.
    EXPECT_DOUBLE_EQ(eq->value.curves[2][0].gamma, 0.7);
    EXPECT_DOUBLE_EQ(eq->value.curves[3][15].gamma, 0.8);
    EXPECT_EQ(eq->value.curves[0][0].table, nullptr);
    EXPECT_DOUBLE_EQ(eq->saturation.curves[5][7].contrast, 1.5);
    EXPECT_EQ(eq->saturation.curves[5][7].split, 100);
    EXPECT_TRUE(eq->hueIdentity);
    EXPECT_FALSE(eq->saturationIdentity);
    EXPECT_FALSE(eq->valueIdentity);

    // Bad lines are refused one by one; the good lines around them apply.
    Eq other = NewEqualizer();
    const std::string bad = WriteConfig(dir, "bad.cfg",
                                        "[HTBL]\n"
                                        "1 1 0.5 0.5 1 1 127\n"        // seven values
                                        "16 16 0.5 0.5 1 1 127 127\n"  // hue rows run 0..15
                                        "4 4 0.5 0.5 1 1 127 127\n"
                                        "  \n"  // blank, not skipped inside a table
                                        "-1 2 0.5 0.5 1 1 127 127\n"
                                        "99999999999 1 0.5 0.5 1 1 127 127\n"
                                        "[END]\n"
                                        "[VTBL]\n"
                                        "0 40 0.5 0.5 1 1 127 127\n"  // value rows run 0..31
                                        "31 31 2 2 1 1 127 127\n"
                                        "[END]\n");
    // One refused line is enough for the error answer, even though later lines and a whole later
    // table were applied.
    EXPECT_EQ(other->ReadConfiguration(bad.c_str(), 255), kOvkErrEqualizerBadLine);
    // Only row 4 came from a valid line. Row 2 still at 1 shows that the range -1..2 was refused
    // whole and not cut down to its valid part.
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col)
            EXPECT_EQ(other->hue[row][col].gamma, row == 4 ? 0.5 : 1.0) << row;
    EXPECT_DOUBLE_EQ(other->value.curves[31][0].gamma, 2.0);
    const std::string rowsOnly = WriteConfig(dir, "rows.cfg", "[STBL]\n0 32 0.5 0.5 1 1 127 127\n");
    // Here the last row 32 is one too many for saturation. The same equalizer is used again, so
    // the checks below also show that an error does not reset earlier settings.
    EXPECT_EQ(other->ReadConfiguration(rowsOnly.c_str(), 255), kOvkErrEqualizerBadLine);
    EXPECT_TRUE(other->saturationIdentity);
    EXPECT_EQ(other->value.curves[0][0].gamma, 1.0);
    EXPECT_FALSE(other->hueIdentity);
}

TEST(OvkZPGEqualizer, PixelsFollowTheCurves)
{
    // Pixels of many colours, a fourth byte that must stay.
    std::vector<unsigned char> original;
    // The steps give 12 * 9 * 9 = 972 pixels. The fourth byte varies with the colour, so a write
    // to it or a shifted pixel would show.
    for (int b = 0; b < 256; b += 23)
        for (int g = 0; g < 256; g += 29)
            for (int r = 0; r < 256; r += 31) {
                original.push_back(static_cast<unsigned char>(b));
                original.push_back(static_cast<unsigned char>(g));
                original.push_back(static_cast<unsigned char>(r));
                original.push_back(static_cast<unsigned char>(b ^ r));
            }
    const int count = static_cast<int>(original.size() / 4);

    // All curves the same: every blend gives that curve's value.
    ovkzpg_equalizer_test::Eq eq = ovkzpg_equalizer_test::NewEqualizer();
    ASSERT_EQ(eq->SetHueCurves(0, 15, 0.6, 0.6, 1, 1, 127, 127, 255), 0);
    ASSERT_EQ(eq->SetSaturationCurves(0, 31, 1, 1, 1.4, 1.4, 127, 127, 255), 0);
    ASSERT_EQ(eq->SetValueCurves(0, 31, 0.8, 0.8, 1, 1, 127, 127, 255), 0);
    std::vector<unsigned char> pixels = original;
    // The pixels are changed in place, which is why the expected bytes are computed from the
    // untouched original.
    ASSERT_EQ(eq->ApplyToPixels(pixels.data(), count, nullptr), 0);
    for (int p = 0; p < count; ++p) {
        const unsigned char* o = &original[4 * p];
        unsigned char h, s, v, b, g, r;
        OvkRgbToHsv(o[0], o[1], o[2], &h, &s, &v);
        unsigned char h2 = eq->hue[0][0].Apply(h), s2 = eq->saturation.curves[0][0].Apply(s),
                      v2 = eq->value.curves[0][0].Apply(v);
        // The trip through HSV bytes can lose a colour's exact value, so a pixel whose three
        // levels stay the same is expected to keep its own bytes.
        if (h2 == h && s2 == s && v2 == v) {
            b = o[0], g = o[1], r = o[2];  // unchanged pixels are not rewritten
        } else {
            OvkHsvToRgb(h2, s2, v2, &b, &g, &r);
        }
        ASSERT_EQ(pixels[4 * p], b) << p;
        ASSERT_EQ(pixels[4 * p + 1], g) << p;
        ASSERT_EQ(pixels[4 * p + 2], r) << p;
        ASSERT_EQ(pixels[4 * p + 3], o[3]) << p;
    }
}

TEST(OvkZPGEqualizer, HueBlendsSaturationAndValueLevels)
{
    // Hue curves that differ by value level (columns) and by saturation
    // level (rows): each pixel's hue comes from the four curves around it.
    ovkzpg_equalizer_test::Eq eq = ovkzpg_equalizer_test::NewEqualizer();
    // Rows 0..7 run from 0.5 to 2.0 across the columns and rows 8..15 from 1.5 to 0.7, so a mix-up
    // of rows and columns or a wrong weight changes the result.
    ASSERT_EQ(eq->SetHueCurves(0, 7, 0.5, 2.0, 1, 1, 127, 127, 255), 0);
    ASSERT_EQ(eq->SetHueCurves(8, 15, 1.5, 0.7, 1, 1, 127, 127, 255), 0);
    int checked = 0;
    for (int S = 1; S < 256; S += 7)
        for (int V = 3; V < 256; V += 11) {
            unsigned char px[4];
            OvkHsvToRgb(60, static_cast<unsigned char>(S), static_cast<unsigned char>(V), &px[0], &px[1], &px[2]);
            unsigned char H, s, v;
            // The levels are read back from the bytes, because those may differ from the S and V
            // that made the colour and the equalizer sees nothing else.
            OvkRgbToHsv(px[0], px[1], px[2], &H, &s, &v);
            // Each level splits into an index and a weight in steps of 16. For s = 100 the row is
            // 6 with weight 64; for v = 200 the column is 12 with weight 128.
            const int i = s / 16, ws = (s % 16) * 16, j = v / 16, wv = (v % 16) * 16;
            // From 240 up there is no further row or column, so the last one serves as its own
            // neighbour.
            const int i1 = s < 240 ? i + 1 : i, j1 = v < 240 ? j + 1 : j;
            auto c = [&](int row, int col) { return eq->hue[row][col].Apply(H); };
            // Each pair of weights adds up to 255, such as 191 and 64, so the four products add up
            // to 255 * 255 = 65025. Dividing once at the end truncates once; dividing after each
            // blend could give a smaller hue.
            const int expectedH = ((c(i, j1) * (255 - ws) + c(i1, j1) * ws) * wv +
                                   (c(i, j) * (255 - ws) + c(i1, j) * ws) * (255 - wv)) /
                                  65025;
            unsigned char b = px[0], g = px[1], r = px[2];
            if (expectedH != H)
                OvkHsvToRgb(static_cast<unsigned char>(expectedH), s, v, &b, &g, &r);
            ASSERT_EQ(eq->ApplyToPixels(px, 1, nullptr), 0);
            ASSERT_EQ(px[0], b) << "S " << S << " V " << V;
            ASSERT_EQ(px[1], g);
            ASSERT_EQ(px[2], r);
            checked += expectedH != H;
        }
    // Guards against a test that passes because the curves hardly moved any hue.
    EXPECT_GT(checked, 100);
}

TEST(OvkZPGEqualizer, MaskAndTheSaturationValuePath)
{
    ovkzpg_equalizer_test::Eq eq = ovkzpg_equalizer_test::NewEqualizer();
    // Exponents of 1 must not clear the flag, since the row is then still the identity.
    ASSERT_EQ(eq->SetSaturationCurves(31, 31, 1, 1, 1, 1, 127, 127, 255), 0);
    ASSERT_TRUE(eq->saturationIdentity);
    // Hue 250 lies in sector 31 and blends it with sector 0.
    ASSERT_EQ(eq->SetSaturationCurves(31, 31, 0.5, 0.5, 1, 1, 127, 127, 255), 0);
    unsigned char px[4];
    OvkHsvToRgb(250, 100, 200, &px[0], &px[1], &px[2]);
    unsigned char h, s, v;
    OvkRgbToHsv(px[0], px[1], px[2], &h, &s, &v);
    ASSERT_EQ(h >> 3, 31);
    px[3] = 9;
    unsigned char copy[4] = {px[0], px[1], px[2], px[3]};
    // A hue of 250 has a remainder of 2 within its sector of 8, so the weight of the next sector
    // is 64 and that of sector 31 is 191.
    const int wh = (h & 7) * 32;
    // The row was set with equal end columns, so column 0 stands for any of its columns. Sector 0
    // was never set and passes s through, which is why plain s appears in the blend below.
    const int s31 = eq->saturation.curves[31][0].Apply(s);
    const int expectedS = (s31 * (255 - wh) + s * wh) / 255;
    // Without a real change here the mask checks below could not tell an applied pixel from a
    // skipped one.
    ASSERT_NE(expectedS, s);
    const unsigned char maskOff[4] = {0, 255, 255, 255};
    ASSERT_EQ(eq->ApplyToPixels(px, 1, maskOff), 0);
    EXPECT_EQ(memcmp(px, copy, 4), 0);  // only the mask's first byte counts
    const unsigned char maskOn[4] = {1, 0, 0, 0};
    ASSERT_EQ(eq->ApplyToPixels(px, 1, maskOn), 0);
    unsigned char h2, s2, v2;
    OvkRgbToHsv(px[0], px[1], px[2], &h2, &s2, &v2);
    unsigned char eb, eg, er;
    OvkHsvToRgb(h, static_cast<unsigned char>(expectedS), v, &eb, &eg, &er);
    EXPECT_EQ(px[0], eb);
    EXPECT_EQ(px[1], eg);
    EXPECT_EQ(px[2], er);
    EXPECT_EQ(px[3], 9);

    // Without a mask the run goes through the row conversions in bulk; it
    // agrees with the masked path on every changed pixel.
    std::vector<unsigned char> run, masked, mask;
    // The 52 hues and 6 saturations give 312 pixels, most far from the one configured sector, so
    // both changed and unchanged pixels occur.
    for (int hue = 0; hue < 256; hue += 5)
        for (int sat = 0; sat < 256; sat += 51) {
            unsigned char b, g, r;
            OvkHsvToRgb(static_cast<unsigned char>(hue), static_cast<unsigned char>(sat), 180, &b, &g, &r);
            run.insert(run.end(), {b, g, r, 77});
            mask.insert(mask.end(), {1, 1, 1, 1});
        }
    masked = run;
    const std::vector<unsigned char> before = run;
    const int count = static_cast<int>(run.size() / 4);
    ASSERT_EQ(eq->ApplyToPixels(run.data(), count, nullptr), 0);
    ASSERT_EQ(eq->ApplyToPixels(masked.data(), count, mask.data()), 0);
    // In the bulk path a pixel that the curves leave alone still goes to HSV and back. Its
    // expected bytes are therefore those of the plain round trip, not the original ones.
    std::vector<unsigned char> roundTrip = before;
    ASSERT_EQ(OvkRgbToHsv8(roundTrip.data(), roundTrip.data(), count, 4), 0);
    ASSERT_EQ(OvkHsvToRgb8(roundTrip.data(), roundTrip.data(), count, 4), 0);
    int changed = 0;
    for (int p = 0; p < count; ++p) {
        bool same = memcmp(&masked[4 * p], &before[4 * p], 4) == 0;
        const std::vector<unsigned char>& expected = same ? roundTrip : masked;
        changed += !same;
        EXPECT_EQ(memcmp(&run[4 * p], &expected[4 * p], 4), 0) << p;
    }
    // Both groups have to be present, otherwise one of the two expectations above would never have
    // been used.
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, count);
}
