// The finishing stages' defined cases: the sharpening's spike and limit,
// the noise cut's isolated pixel, the noise reduction's red pixel, chroma
// smoothing of a lone colour, the luma blend's plain luma and the low-pass
// on narrow rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "OvkFDevelopFinishStages.h"
#include "StageTestSupport.h"

using stage_test::Describe;
using stage_test::Flat;
using stage_test::Row;
using stage_test::RunStage;
using stage_test::Words;

namespace {
namespace ovkf_develop_finish_stages_test {

// height random rows of width pixels of words samples below range.
std::vector<Row> RandomRows(int width, int height, int words, uint32_t range, uint32_t* seed)
{
    std::vector<Row> rows;
    for (int y = 0; y < height; ++y) {
        Row row(size_t(width) * size_t(words));
        for (uint16_t& v : row) {
            *seed = *seed * 1664525u + 1013904223u;
            v = uint16_t((*seed >> 8) % range);
        }
        rows.push_back(row);
    }
    return rows;
}

// The noise cut's vector forms and its portable form over the same rows.
void ExpectNoiseCutFormsAgree(const std::vector<Row>& rows, int bits, int width, OvkFNoiseCutParams p,
                              const std::string& what)
{
    OvkFNoiseCut vector, portable;
    portable.UseVectorPath(false);
    const auto a = RunStage(&vector, rows, bits, width, bits / 16, &p);
    const auto b = RunStage(&portable, rows, bits, width, bits / 16, &p);
    ASSERT_EQ(a.size(), rows.size()) << what;
    EXPECT_EQ(a, b) << what;
}

// The rows a noise cut puts out in its vector form (vector) or its portable
// form, skipping the output of the rows skip names.
std::vector<Row> NoiseCutSkipping(bool vector, const std::vector<Row>& rows, int bits, int width,
                                  const OvkFNoiseCutParams& p, const std::function<bool(int)>& skip)
{
    std::vector<Row> out;
    OvkFNoiseCut cut;
    cut.UseVectorPath(vector);
    Words source;
    source.rows = rows;
    const OvkFImageDescription d = Describe(bits, width, static_cast<int>(rows.size()));
    OvkFNoiseCutParams params = p;
    EXPECT_EQ(cut.Setup(&d, nullptr, Words::Pull, &params), kOvkOk);
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        Row row(size_t(width) * size_t(bits / 16), 0);
        const bool skipped = skip(y);
        EXPECT_EQ(cut.ProcessRow(&source, skipped ? nullptr : row.data()), kOvkOk);
        if (!skipped)
            out.push_back(row);
    }
    (void)cut.End();
    return out;
}

// Random develop pixels: samples below range, every flag and mark now and
// then, directions and diagonals across their whole range.
std::vector<OvkFDevelopPixel> RandomDevelopRow(int width, uint32_t range, uint32_t* seed)
{
    auto next = [seed] {
        *seed = *seed * 1664525u + 1013904223u;
        return *seed >> 8;
    };
    std::vector<OvkFDevelopPixel> row(static_cast<size_t>(width));
    for (OvkFDevelopPixel& p : row) {
        p.channel0 = uint16_t(next() % range);
        p.channel1 = uint16_t(next() % range);
        p.channel2 = uint16_t(next() % range);
        p.interpolated = next() % 12 == 0 ? 1 : 0;
        p.edgeStrength = uint8_t(next() % 3 == 0 ? 0 : next() % 256);
        p.direction = uint8_t(next() % 256);
        p.diagonal = uint8_t(next() % 4 == 0 ? 128 : next() % 256);
        p.markHorizontal = next() % 9 == 0 ? 1 : 0;
        p.markVertical = next() % 11 == 0 ? 1 : 0;
        p.markRising = next() % 13 == 0 ? 1 : 0;
        p.markFalling = next() % 13 == 0 ? 1 : 0;
    }
    return row;
}

// FNV-1a over the pixels' 14 bytes each.
uint32_t Checksum(const std::vector<OvkFDevelopPixel>& row, uint32_t h)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(row.data());
    for (size_t i = 0; i < row.size() * sizeof(OvkFDevelopPixel); ++i)
        h = (h ^ b[i]) * 16777619u;
    return h;
}

struct NRCase {
    int width;
    uint32_t range;
    int32_t lineLevel, diagonalLevel;
    bool plain;
};
const NRCase kNRCases[] = {{1, 4096, 15, 15, false},           {4, 4096, 15, 15, true},  {5, 64, 3, 3, false},
                           {37, 4096, 15, 15, false},          {37, 4096, 15, 15, true}, {40, 65536, 600, 900, false},
                           {33, 65536, 40, 2147483647, false}, {29, 300, 0, 0, true},    {64, 300, 0, 0, false},
                           {26, 4096, 200, 2147483647, true}};

// The row pass and the column-and-diagonal pass over 40 rows of a case,
// every row number parity, as one checksum.
uint32_t NRPassesChecksum(const NRCase& c)
{
    uint32_t seed = 1234u + uint32_t(c.width);
    std::vector<std::vector<OvkFDevelopPixel>> rows;
    for (int y = 0; y < 5; ++y)
        rows.push_back(RandomDevelopRow(c.width, c.range, &seed));
    uint32_t h = 2166136261u;
    std::vector<OvkFDevelopPixel> out(static_cast<size_t>(c.width));
    for (int y = 0; y < 40; ++y) {
        OvkFDevelopNR::RowPass(c.lineLevel, y, rows[size_t(y % 5)].data(), out.data(), c.width, c.plain);
        h = Checksum(out, h);
        const OvkFDevelopPixel* window[5];
        for (int i = 0; i < 5; ++i)
            window[i] = rows[size_t((y + i) % 5)].data();
        OvkFDevelopNR::ColumnPass(c.lineLevel, c.diagonalLevel, y, window, out.data(), c.width, c.plain);
        h = Checksum(out, h);
        rows[size_t(y % 5)] = RandomDevelopRow(c.width, c.range, &seed);
    }
    return h;
}

}  // namespace ovkf_develop_finish_stages_test
}  // namespace

TEST(SmartSharpTest, AmountsOfTheDefinedDetails)
{
    const OvkFSmartSharpParams p;  // defaults: L 32, U 112, margin 200
    const int32_t small[8] = {10, 10, 10, 10, 10, 10, 10, 10};
    EXPECT_EQ(OvkFSmartSharp::Amount(p, 300, small), -80);  // a spike is lowered
    EXPECT_EQ(OvkFSmartSharp::Amount(p, 100, small), -10);  // limited to its neighbours, then flattened
    EXPECT_EQ(OvkFSmartSharp::Amount(p, 0, small), 0);
    // A detail above U among its like is raised by the large gain.
    const int32_t big[8] = {200, 200, 200, 200, 200, 200, 200, 200};
    EXPECT_EQ(OvkFSmartSharp::Amount(p, 200, big), (200 - 112) * 64 / 256);
}

TEST(SmartSharpTest, FourthChannelModeSharpensOnlyTheFourthSample)
{
    const int w = 9, h = 9;
    auto rows = Flat(w, h, Row{1000, 1000, 1000, 1000});
    rows[4][4 * 4 + 0] = 3000;
    rows[4][4 * 4 + 3] = 3000;
    OvkFImageDescription d = stage_test::Describe(64, w, h);
    d.channelMode = 5;
    OvkFSmartSharp sharp;
    OvkFSmartSharpParams p;
    const auto out = RunStage(&sharp, rows, 64, w, 4, &p, &d);
    ASSERT_EQ(out.size(), size_t(h));
    EXPECT_EQ(out[4][4 * 4 + 0], 3000);  // first sample copied
    EXPECT_LT(out[4][4 * 4 + 3], 3000);  // the spike lowered
}

// The sharpening's SSE2 form (its pre-pass's too) against the portable
// form: 48- and 64-bit rows and the fourth-channel mode (column sums run on
// from row to row over tall pictures, worked out afresh at the top; the
// pre-pass's compact rows from eight pixels wide, with the odd pixels after
// the last four and the plane's repeated ends), narrow and odd widths (the
// clamped columns and the padding after a row), rows of random samples, of
// extremes (0 or 65535: details at the ends of int16) and of small noise
// (whole blocks of details below the levels, which take the short form);
// settings at the ends of the vector form's range, random ones inside it,
// and some outside it (the portable form runs for them).
TEST(SmartSharpTest, VectorFormEqualsPortableForm)
{
    struct Shape {
        int bits, width, height;
        bool fourthOnly;
        uint32_t range;
        bool extremes;
    };
    const Shape shapes[] = {
        {48, 1, 3, false, 4096, false}, {64, 2, 4, true, 65536, false},   {48, 7, 6, false, 65536, true},
        {64, 8, 5, false, 4096, false}, {64, 9, 7, true, 65536, true},    {48, 17, 9, false, 300, false},
        {64, 33, 8, true, 4096, false}, {48, 40, 6, false, 65536, false}, {64, 23, 10, false, 65536, true},
        {64, 1, 4, false, 65536, true}, {64, 3, 5, false, 4096, false},   {64, 6, 3, false, 300, false},
        {64, 4, 5, true, 65536, true},  {64, 7, 6, true, 4096, false},    {64, 24, 6, false, 48, false},
        {48, 19, 5, false, 48, false},  {64, 16, 5, true, 48, false},     {64, 37, 19, true, 65536, false},
        {64, 14, 12, true, 65536, true}};
    std::vector<OvkFSmartSharpParams> settings(5);
    settings[1].sharpGain = 64;  // the pipeline's
    settings[2] = {8192, 3, 0, 32767, -8192, 8192, 65535, 8192, 256};
    settings[3] = {-8192, 3, 32767, 0, 8192, -8192, 0, 0, 100};
    settings[4] = {100, 3, 5, 40, 300, 200, 1, 8191, 7};
    // Outside the vector form's range.
    settings.push_back({9000, 3, 32, 112, 128, 64, 200, -1, 0});
    settings.push_back({64, 3, -3, 112, 128, 64, -5, -1, 0});
    settings.push_back({64, 3, 32, 40000, 128, 64, 70000, 9000, 0});
    uint32_t seed = 5150;
    auto next = [&seed](int32_t lo, int32_t hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + int32_t((seed >> 4) % uint32_t(hi - lo + 1));
    };
    for (int i = 0; i < 24; ++i)
        settings.push_back({next(-8192, 8192), 3, next(0, 300), next(0, 600), next(-8192, 8192), next(-8192, 8192),
                            next(0, 65535), next(-300, 8192), next(-20, 280)});
    for (size_t k = 0; k < settings.size(); ++k)
        for (const Shape& s : shapes) {
            const int words = s.bits / 16;
            std::vector<Row> rows = ovkf_develop_finish_stages_test::RandomRows(s.width, s.height, words, s.range,
                                                                                &seed);
            if (s.extremes)
                for (Row& row : rows)
                    for (uint16_t& v : row)
                        v = v & 1 ? 65535 : 0;
            OvkFImageDescription d = stage_test::Describe(s.bits, s.width, s.height);
            d.channelMode = s.fourthOnly ? 5 : 0;
            OvkFSmartSharp vector, portable;
            portable.UseVectorPath(false);
            OvkFSmartSharpParams p = settings[k];
            const auto a = RunStage(&vector, rows, s.bits, s.width, words, &p, &d);
            p = settings[k];
            const auto b = RunStage(&portable, rows, s.bits, s.width, words, &p, &d);
            ASSERT_EQ(a.size(), rows.size());
            EXPECT_EQ(a, b) << "settings " << k << ", " << s.bits << " bits, " << s.width << " wide"
                            << (s.fourthOnly ? ", fourth only" : "");
        }
}

// Rows skipped without output leave the sharpening's vector form with
// stale detail planes; the rows after them equal the portable form's.
// Widths around the blocks of eight, both formats, skips at the top, in
// the middle (one and two in a row) and at the bottom.
TEST(SmartSharpTest, VectorFormAfterSkippedRows)
{
    struct Case {
        int bits, width, height;
    };
    const Case cases[] = {{64, 9, 12}, {64, 20, 10}, {48, 17, 11}, {64, 8, 7}};
    uint32_t seed = 606;
    for (const Case& c : cases) {
        const int words = c.bits / 16;
        const std::vector<Row> rows = ovkf_develop_finish_stages_test::RandomRows(c.width, c.height, words, 4096,
                                                                                  &seed);
        std::vector<Row> outs[2];
        for (int form = 0; form < 2; ++form) {
            OvkFSmartSharp sharp;
            sharp.UseVectorPath(form == 0);
            OvkFSmartSharpParams p;
            p.sharpGain = 64;
            Words source;
            source.rows = rows;
            const OvkFImageDescription d = Describe(c.bits, c.width, c.height);
            ASSERT_EQ(sharp.Setup(&d, nullptr, Words::Pull, &p), kOvkOk);
            for (int y = 0; y < c.height; ++y) {
                Row row(size_t(c.width) * size_t(words), 0);
                const bool skipped = y == 0 || y == 4 || y == 6 || y == 7 || y == c.height - 1;
                ASSERT_EQ(sharp.ProcessRow(&source, skipped ? nullptr : row.data()), kOvkOk);
                if (!skipped)
                    outs[form].push_back(row);
            }
            (void)sharp.End();
        }
        EXPECT_EQ(outs[0], outs[1]) << c.bits << " bits, " << c.width << " x " << c.height;
    }
}

TEST(NoiseCutTest, AnIsolatedPixelMovesTowardItsNeighbours)
{
    const int w = 9, h = 9;
    auto rows = Flat(w, h, Row{1000, 1000, 1000});
    for (int c = 0; c < 3; ++c)
        rows[4][3 * 4 + size_t(c)] = 3000;
    OvkFNoiseCut cut;
    OvkFNoiseCutParams p;
    p.strength = 0;
    p.isolatedStrength = 100;  // s = min(255, 5 x 100 / 3) = 166
    p.isolatedLevel = 10;
    const auto out = RunStage(&cut, rows, 48, w, 3, &p);
    ASSERT_EQ(out.size(), size_t(h));
    // New colour 1000 (the eight inner neighbours, all alike): 3000 - (254 + 166 x 2000) / 255.
    EXPECT_EQ(out[4][3 * 4], 3000 - (254 + 166 * 2000) / 255);
    EXPECT_EQ(out[0][0], 1000);
    // Strength 0 and no isolated rule: the output is the input.
    OvkFNoiseCut off;
    p.isolatedStrength = 0;
    EXPECT_EQ(RunStage(&off, rows, 48, w, 3, &p), rows);
    EXPECT_FALSE(OvkFNoiseCut::IsActive(p));
}

TEST(DevelopNRTest, ZigzagMeasure)
{
    EXPECT_EQ(OvkFDevelopNR::Zigzag(10, 30, 10, 30), 20);
    EXPECT_EQ(OvkFDevelopNR::Zigzag(30, 10, 30, 10), 20);
    EXPECT_LE(OvkFDevelopNR::Zigzag(10, 20, 30, 40), 0);
    EXPECT_EQ(OvkFDevelopNR::Zigzag(5, 5, 5, 5), 0);
    // Every order of four samples (ties included, at two scales) against
    // the measure case by case: p3 below p1 or not, p1 below p2 or not, p2
    // below p0 or not.
    auto byCases = [](int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
        const bool low = p2 < p0;
        if (p3 < p1)
            return p1 < p2 ? (low ? p2 - p1 : p0 - p1) : (low ? p3 - p0 : p3 - p2);
        return p1 < p2 ? (low ? p2 - p3 : p0 - p3) : (low ? p1 - p0 : p1 - p2);
    };
    for (int32_t scale : {1, 9000})
        for (int32_t v = 0; v < 5 * 5 * 5 * 5; ++v) {
            const int32_t p0 = v % 5 * scale, p1 = v / 5 % 5 * scale, p2 = v / 25 % 5 * scale, p3 = v / 125 * scale;
            ASSERT_EQ(OvkFDevelopNR::Zigzag(p0, p1, p2, p3), byCases(p0, p1, p2, p3))
                << p0 << " " << p1 << " " << p2 << " " << p3;
        }
}

TEST(DevelopNRTest, RedPixelTakesTheMeanGreenOfItsRow)
{
    // Row 0: a red pixel at column 2 (code 3) whose green alternates by 20.
    const int w = 6;
    std::vector<OvkFDevelopPixel> in(w), out(w);
    const uint16_t greens[w] = {1020, 1000, 1020, 1000, 1020, 1000};
    for (int x = 0; x < w; ++x) {
        in[size_t(x)] = {};
        in[size_t(x)].channel0 = 500;
        in[size_t(x)].channel1 = greens[x];
        in[size_t(x)].channel2 = 2000;
        in[size_t(x)].direction = 100;
        in[size_t(x)].diagonal = 128;
    }
    OvkFDevelopNR::RowPass(15, 0, in.data(), out.data(), w, false);
    // Column 2, code 3: the green becomes the mean of columns 1 and 3; red untouched.
    EXPECT_EQ(out[2].channel1, 1000);
    EXPECT_EQ(out[2].channel2, 2000);
    EXPECT_EQ(out[2].markHorizontal, 1);
    // An interpolated pixel passes unchanged.
    in[2].interpolated = 1;
    OvkFDevelopNR::RowPass(15, 0, in.data(), out.data(), w, false);
    EXPECT_EQ(out[2].channel1, 1020);
    EXPECT_EQ(out[2].markHorizontal, 0);
}

// Both passes of both forms over random pixels (every flag, mark, direction
// and edge strength, narrow and wide rows, samples up to 65535, thresholds
// of 0, diagonals off), pinned: checksums of every pixel, mark and edge
// blend as the per-channel rules give them, so that a faster pass has to
// give the same rows.
TEST(DevelopNRTest, PassesOverRandomPixelsKeepTheirResults)
{
    using namespace ovkf_develop_finish_stages_test;
    const uint32_t pinned[] = {0x1B28AEFBu, 0x5801D6DDu, 0x35F5EE2Au, 0x7904D515u, 0xE766AACEu,
                               0x8F2EF45Bu, 0xB492CB96u, 0x37B8307Eu, 0xE2F4A25Au, 0xD2E51556u};
    static_assert(sizeof pinned / sizeof pinned[0] == sizeof kNRCases / sizeof kNRCases[0], "one sum a case");
    for (size_t i = 0; i < sizeof kNRCases / sizeof kNRCases[0]; ++i)
        EXPECT_EQ(NRPassesChecksum(kNRCases[i]), pinned[i]) << "case " << i << ", width " << kNRCases[i].width;
}

// The SSE2 form of the colour-aware column-and-diagonal pass and the row
// passes in place against the portable forms, through the stage (every
// mode): widths around its eight-column steps and its narrowest row, every
// flag, mark and lean, noisy samples (many pixels change, the adaptive
// thresholds climb) and nearly flat ones (few change, long runs of green
// pixels between them), thresholds of 0, beyond the samples' range and
// negative (the portable form's), diagonals off, and rows skipped on the
// way.
TEST(DevelopNRTest, VectorFormEqualsPortableForm)
{
    struct Levels {
        int32_t line, diagonal;
    };
    const Levels levels[] = {{15, 15}, {0, 0},    {40, OvkFDevelopNRParams::kDiagonalsOff}, {600, 900}, {70000, 15},
                             {15, -3}, {3, 70000}};
    const int widths[] = {3, 4, 15, 16, 17, 18, 25, 26, 41};
    uint32_t seed = 99;
    for (int mode : {1, 2, 3})
        for (const Levels& l : levels)
            for (int w : widths)
                for (uint32_t range : {65536u, 4096u, 24u}) {
                    const int height = 9;
                    std::vector<Row> rows;
                    for (int y = 0; y < height; ++y) {
                        const std::vector<OvkFDevelopPixel> pixels = ovkf_develop_finish_stages_test::RandomDevelopRow(
                            w, range, &seed);
                        Row row(size_t(w) * 7);
                        memcpy(row.data(), pixels.data(), row.size() * 2);
                        rows.push_back(row);
                    }
                    OvkFDevelopNRParams params;
                    params.nrMode = mode;
                    params.nrLineLevel = l.line;
                    params.nrDiagonalLevel = l.diagonal;
                    std::vector<Row> results[2];
                    for (int form = 0; form < 2; ++form) {
                        OvkFDevelopNR nr;
                        nr.UseVectorPath(form == 0);
                        Words source;
                        source.rows = rows;
                        const OvkFImageDescription d = Describe(112, w, height);
                        ASSERT_EQ(nr.Setup(&d, nullptr, Words::Pull, &params), kOvkOk);
                        for (int y = 0; y < height; ++y) {
                            Row row(size_t(w) * 7, 0xABCD);
                            const bool skip = y == 4;
                            ASSERT_EQ(nr.ProcessRow(&source, skip ? nullptr : row.data()), kOvkOk);
                            results[form].push_back(row);
                        }
                        (void)nr.End();
                    }
                    EXPECT_EQ(results[0], results[1]) << "mode " << mode << ", levels " << l.line << ", " << l.diagonal
                                                      << ", width " << w << ", range " << range;
                }
}

TEST(DevelopCCTest, ALoneColourTakesItsNeighboursChroma)
{
    const int w = 5, h = 5;
    auto rows = Flat(w, h, Row{1000, 1000, 1000});
    rows[2][3 * 2 + 0] = 400;  // a blue-poor pixel
    rows[2][3 * 2 + 2] = 1600;
    OvkFDevelopCC cc;
    const auto out = RunStage(&cc, rows, 48, w, 3, nullptr);
    ASSERT_EQ(out.size(), size_t(h));
    // Its neighbours are grey: chroma 0, so it becomes grey at its own luma.
    const int32_t luma = static_cast<int32_t>(0.299 * 1600 + 0.587 * 1000 + 0.114 * 400);
    EXPECT_EQ(out[2][3 * 2 + 0], luma);
    EXPECT_EQ(out[2][3 * 2 + 1], luma);
    EXPECT_EQ(out[2][3 * 2 + 2], luma);
    // 48-bit rows and 64-bit rows both; other formats refused.
    const OvkFImageDescription d32 = stage_test::Describe(32, w, h);
    EXPECT_EQ(cc.Setup(&d32, nullptr, stage_test::Words::Pull, nullptr), kOvkFErrBitsPerPixel);
}

TEST(DevelopDGCTest, PlainLumaAndNarrowRows)
{
    OvkFDevelopDGC dgc;
    OvkFDevelopDGCParams p;
    p.dgcParam = 0;
    const auto out = RunStage(&dgc, Flat(3, 3, Row{100, 200, 400, 9}), 64, 3, 5, &p);
    ASSERT_EQ(out.size(), size_t(3));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(out[1][5 * size_t(x) + 4], (100 + 6 * 200 + 3 * 400) / 10);
    OvkFDevelopDGC narrow;
    p.dgcParam = 200;
    const auto two = RunStage(&narrow, Flat(2, 2, Row{100, 200, 400, 9}), 64, 2, 5, &p);
    ASSERT_EQ(two.size(), size_t(2));
    EXPECT_EQ(two[0][4], 9);
    EXPECT_EQ(two[0][9], 9);
    EXPECT_EQ(OvkFDevelopDGC::Curve()[4087], 4087);
    EXPECT_EQ(OvkFDevelopDGC::Curve()[1], 64);  // sqrt(1 / 4087) x 4087 = 63.9
}

// The luma blend over random rows against the blend worked out plainly
// for every output row from its own three lines (the edge rows repeating),
// rows skipped without output on the way: the curved luma a row keeps from
// the rows before must be the row's own. Both forms, the SSE2 one over
// widths around its four-pixel steps and blocks of the largest curved
// sums and lumas (whole runs of white).
TEST(DevelopDGCTest, RandomRowsEqualThePlainBlend)
{
    auto luma = [](const uint16_t* p) { return (int32_t(p[0]) + 6 * int32_t(p[1]) + 3 * int32_t(p[2])) / 10; };
    const uint16_t* curve = OvkFDevelopDGC::Curve();
    auto bent = [&](const uint16_t* p) { return int64_t(curve[std::min(luma(p), 4087)]); };
    struct Case {
        int width, height;
        uint32_t range;
        int32_t weight;
    };
    const Case cases[] = {{1, 4, 4096, 128},   {2, 5, 4096, 255},   {3, 9, 65536, 128}, {9, 1, 4096, 1},
                          {17, 12, 4096, 300}, {31, 10, 65536, 77}, {8, 2, 5000, 254},  {5, 3, 65536, 255},
                          {6, 3, 65536, 255},  {40, 6, 65536, 255}, {37, 5, 4096, 1},   {64, 4, 65536, 200},
                          {24, 3, 60000, 128}};
    uint32_t seed = 91;
    for (bool vector : {true, false})
        for (const Case& c : cases) {
            std::vector<Row> rows = ovkf_develop_finish_stages_test::RandomRows(c.width, c.height, 4, c.range, &seed);
            for (Row& row : rows)
                for (uint16_t& v : row) {
                    seed = seed * 1664525u + 1013904223u;
                    if ((seed >> 29) == 0)
                        v = (seed >> 8) & 1 ? 65535 : 0;
                }
            OvkFDevelopDGC dgc;
            dgc.UseVectorPath(vector);
            OvkFDevelopDGCParams p;
            p.dgcParam = c.weight;
            Words source;
            source.rows = rows;
            const OvkFImageDescription d = Describe(64, c.width, c.height);
            ASSERT_EQ(dgc.Setup(&d, nullptr, Words::Pull, &p), kOvkOk);
            const int64_t w8 = std::min(c.weight, 255);
            for (int y = 0; y < c.height; ++y) {
                Row out(size_t(c.width) * 5, 0xABCD);
                const bool skip = y % 4 == 2;
                ASSERT_EQ(dgc.ProcessRow(&source, skip ? nullptr : out.data()), kOvkOk);
                if (skip)
                    continue;
                const uint16_t* line[3] = {rows[size_t(std::max(y - 1, 0))].data(), rows[size_t(y)].data(),
                                           rows[size_t(std::min(y + 1, c.height - 1))].data()};
                for (int x = 0; x < c.width; ++x) {
                    const uint16_t* centre = line[1] + 4 * x;
                    int32_t expected = centre[3];
                    if (x > 0 && x + 1 < c.width) {
                        int64_t sum = 0;
                        for (int i = 0; i < 3; ++i)
                            for (int dx = -1; dx <= 1; ++dx)
                                sum += bent(line[i] + 4 * (x + dx));
                        const int64_t m = bent(centre);
                        const int64_t k = (sum - m) * m / (8 * 4087);
                        expected = int32_t(std::min<int64_t>((w8 * k + (255 - w8) * luma(centre)) / 255, 65535));
                    }
                    for (int i = 0; i < 4; ++i)
                        ASSERT_EQ(out[5 * size_t(x) + size_t(i)], centre[i]) << "row " << y << ", x " << x;
                    ASSERT_EQ(out[5 * size_t(x) + 4], expected)
                        << c.width << " x " << c.height << (vector ? ", SSE2" : ", portable") << ", row " << y << ", x "
                        << x;
                }
            }
            (void)dgc.End();
        }
}

namespace {
namespace ovkf_develop_finish_stages_test {

// DGC over three alike rows at each weight, both forms: the middle row's
// luma word is the plain blend of the pixel's curve value k (from the bent
// lumas beside and at it) and its luma, at most 65535.
void ExpectPlainBlend(const std::vector<Row>& rows, int w, const std::vector<int64_t>& bent,
                      const std::vector<int64_t>& luma, std::initializer_list<int32_t> weights)
{
    for (int32_t weight : weights)
        for (bool vector : {true, false}) {
            OvkFDevelopDGC dgc;
            dgc.UseVectorPath(vector);
            OvkFDevelopDGCParams p;
            p.dgcParam = weight;
            const auto out = RunStage(&dgc, rows, 64, w, 5, &p);
            ASSERT_EQ(out.size(), size_t(3));
            for (int x = 1; x + 1 < w; ++x) {
                const int64_t m = bent[size_t(x)];
                const int64_t s = 3 * (bent[size_t(x) - 1] + m + bent[size_t(x) + 1]);
                const int64_t k = (s - m) * m / (8 * 4087);
                const int64_t expected = std::min<int64_t>((weight * k + (255 - weight) * luma[size_t(x)]) / 255,
                                                           65535);
                ASSERT_EQ(out[1][5 * size_t(x) + 4], expected)
                    << "weight " << weight << (vector ? ", SSE2" : ", portable") << ", x " << x;
            }
        }
}

}  // namespace ovkf_develop_finish_stages_test
}  // namespace

// The blend's two quotients at their edges, both forms against the plain
// blend: three alike rows of grey pixels in groups of three columns (luma
// A, M, A), so that a group's centre sees (s - m) x m = m (2 m + 6 a) in
// curved values. Every centre luma 0 .. 4087 with the luma beside it that
// brings the product nearest below a whole multiple of 8 x 4087 (where a
// float of the whole product rounds up) and with one that walks the curve,
// then every luma above 4087 alone (the largest lumas, blends just below a
// whole multiple of 255), with the smallest weights and the largest.
TEST(DevelopDGCTest, BlendQuotientsAtTheirEdges)
{
    const uint16_t* curve = OvkFDevelopDGC::Curve();
    std::vector<std::pair<int, int>> groups;  // lumas beside and at the centre
    for (int m = 0; m <= 4087; ++m) {
        // The luma beside that brings the product nearest below a multiple.
        int best = 0;
        int64_t nearest = -1;
        for (int a = 0; a <= 4087; ++a) {
            const int64_t product = int64_t(curve[m]) * (2 * curve[m] + 6 * curve[a]);
            if (product % (8 * 4087) > nearest) {
                nearest = product % (8 * 4087);
                best = a;
            }
        }
        groups.push_back({best, m});
        groups.push_back({(m * 37 + 1000) % 4088, m});
    }
    for (int l = 4088; l <= 65535; ++l)
        groups.push_back({l, l});
    const int w = int(3 * groups.size());
    Row row(size_t(w) * 4);
    for (size_t g = 0; g < groups.size(); ++g)
        for (int c = 0; c < 3; ++c) {
            const int l = c == 1 ? groups[g].second : groups[g].first;
            uint16_t* p = &row[4 * (3 * g + size_t(c))];
            p[0] = p[1] = p[2] = uint16_t(l);  // (l + 6 l + 3 l) / 10 = l
            p[3] = 7;
        }
    std::vector<int64_t> bent(static_cast<size_t>(w)), luma(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        luma[size_t(x)] = row[4 * size_t(x)];
        bent[size_t(x)] = curve[std::min<int64_t>(luma[size_t(x)], 4087)];
    }
    ovkf_develop_finish_stages_test::ExpectPlainBlend(std::vector<Row>(3, row), w, bent, luma, {1, 2, 255});
}

// The luma (b + 6 g + 3 r) / 10 under the blend, both forms against the
// plain blend: one pixel for every sum 0 .. 655350 (each quotient's both
// edges and the samples' whole range, past the curve's top), in three alike
// rows, with the smallest weight (the luma counts 254 / 255) and the largest.
TEST(DevelopDGCTest, LumaOfEverySum)
{
    const uint16_t* curve = OvkFDevelopDGC::Curve();
    const int w = 655351;
    Row row(size_t(w) * 4);
    std::vector<int64_t> luma(static_cast<size_t>(w)), bent(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        // Green takes what it can, then red, then blue the rest.
        const int g = std::min(x / 6, 65535), r = std::min((x - 6 * g) / 3, 65535), b = x - 6 * g - 3 * r;
        uint16_t* p = &row[4 * size_t(x)];
        p[0] = uint16_t(b);
        p[1] = uint16_t(g);
        p[2] = uint16_t(r);
        p[3] = 9;
        luma[size_t(x)] = x / 10;
        bent[size_t(x)] = curve[std::min<int64_t>(x / 10, 4087)];
    }
    ovkf_develop_finish_stages_test::ExpectPlainBlend(std::vector<Row>(3, row), w, bent, luma, {1, 255});
}

TEST(DevelopOLNoiseCutTest, NarrowRowsPassAndAlternationFlattens)
{
    OvkFDevelopOLNoiseCut narrow;
    const auto rows = Flat(10, 12, Row{1000, 3000, 500, 4});
    EXPECT_EQ(RunStage(&narrow, rows, 64, 10, 4, nullptr), rows);
    Row row;
    for (int x = 0; x < 40; ++x)
        row.insert(row.end(), {uint16_t(x % 2 ? 3000 : 1000), 2000, 2000, 5});
    OvkFDevelopOLNoiseCut cut;
    const auto out = RunStage(&cut, std::vector<Row>(12, row), 64, 40, 4, nullptr);
    ASSERT_EQ(out.size(), size_t(12));
    EXPECT_NEAR(out[6][4 * 20], 2000, 40);
    EXPECT_EQ(out[6][4 * 20 + 3], 5);
}

// Chroma smoothing over random rows of both formats, with rows skipped
// without output on the way: a checksum of every delivered row pins the
// results (colour differences kept from row to row must be the rows' own).
TEST(DevelopCCTest, RandomRowsKeepTheirResults)
{
    struct Case {
        int bits, width, height;
        uint32_t range;
        uint32_t checksum;
    };
    const Case cases[] = {{48, 23, 9, 65536, 12406853u},
                          {64, 17, 12, 4096, 482723986u},
                          {64, 1, 5, 65536, 1012429614u},
                          {48, 6, 1, 4096, 893327445u}};
    uint32_t seed = 3;
    for (const Case& c : cases) {
        const int words = c.bits / 16;
        const std::vector<Row> rows = ovkf_develop_finish_stages_test::RandomRows(c.width, c.height, words, c.range,
                                                                                  &seed);
        OvkFDevelopCC cc;
        Words source;
        source.rows = rows;
        const OvkFImageDescription d = Describe(c.bits, c.width, c.height);
        ASSERT_EQ(cc.Setup(&d, nullptr, Words::Pull, nullptr), kOvkOk);
        uint32_t checksum = 0;
        for (int y = 0; y < c.height; ++y) {
            Row row(size_t(c.width) * size_t(words), 0);
            const bool skip = y == 3 || y == 7;
            ASSERT_EQ(cc.ProcessRow(&source, skip ? nullptr : row.data()), kOvkOk);
            for (uint16_t v : row)
                checksum = checksum * 31u + v;
        }
        (void)cc.End();
        EXPECT_EQ(checksum, c.checksum) << c.bits << " bits, " << c.width << " x " << c.height;
    }
}

// The SSE2 form of chroma smoothing against the portable form: widths
// around the four-pixel steps and the mirrored ends, the whole sample range
// (clamps in the back conversion), rows of extremes (the closeness limit's
// both sides, n on either side of four) and the edge rows, in pictures of
// one and two rows too (the closeness kept from the row above never holds
// for them).
TEST(DevelopCCTest, VectorFormEqualsPortableForm)
{
    const int widths[] = {1, 2, 3, 5, 6, 7, 9, 10, 13, 31};
    const uint32_t ranges[] = {65536, 4096, 200};
    uint32_t seed = 57;
    for (int bits : {48, 64})
        for (int w : widths)
            for (uint32_t range : ranges)
                for (int height : {1, 2, 7}) {
                    const int words = bits / 16;
                    std::vector<Row> rows = ovkf_develop_finish_stages_test::RandomRows(w, height, words, range, &seed);
                    for (Row& row : rows)
                        for (uint16_t& v : row) {
                            seed = seed * 1664525u + 1013904223u;
                            if ((seed >> 29) == 0)
                                v = (seed >> 8) & 1 ? 65535 : 0;
                        }
                    OvkFDevelopCC vector, portable;
                    portable.UseVectorPath(false);
                    const auto a = RunStage(&vector, rows, bits, w, words, nullptr);
                    const auto b = RunStage(&portable, rows, bits, w, words, nullptr);
                    ASSERT_EQ(a.size(), rows.size());
                    EXPECT_EQ(a, b) << bits << " bits, " << w << " x " << height << ", range " << range;
                }
}

// The SSE2 form of the low-pass against the portable form: random rows
// over the whole sample range (both clamps), widths around the eleven taps
// and the eight-pixel steps, and past the 256-pixel runs of the filter
// across the rows, pictures shorter than the window (its lines repeated),
// the fourth sample passing through.
TEST(DevelopOLNoiseCutTest, VectorFormEqualsPortableForm)
{
    const int widths[] = {10, 11, 12, 13, 15, 19, 27, 40, 267, 531};
    const uint32_t ranges[] = {65536, 4096, 2};
    uint32_t seed = 31;
    for (int w : widths)
        for (uint32_t range : ranges) {
            std::vector<Row> rows;
            const int height = range == 2 ? 4 : 14;
            for (int y = 0; y < height; ++y) {
                Row row(size_t(w) * 4);
                for (uint16_t& v : row) {
                    seed = seed * 1664525u + 1013904223u;
                    // Runs of extremes as well as noise, so that sums leave the range.
                    v = uint16_t((seed >> 30) == 0 ? ((seed >> 8) & 1) * 65535 : (seed >> 8) % range);
                }
                rows.push_back(row);
            }
            OvkFDevelopOLNoiseCut vector, portable;
            portable.UseVectorPath(false);
            const auto a = RunStage(&vector, rows, 64, w, 4, nullptr);
            const auto b = RunStage(&portable, rows, 64, w, 4, nullptr);
            ASSERT_EQ(a.size(), rows.size());
            EXPECT_EQ(a, b) << w << " wide, range " << range;
            for (size_t y = 0; y < a.size(); ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(a[y][size_t(4 * x + 3)], rows[y][size_t(4 * x + 3)]);
        }
}

// Rows whose colour words are all at most 16383 take the vector form's
// shorter filter (the two words at each distance added first); a row with
// larger words (here half of them 65535, so that added to another they
// leave 16 bits) keeps the filter off the short form along it and for the
// eleven output rows whose window holds it. Pictures all of small rows
// (colour words up to 16383, fourth words over the whole range), with a
// large row at the top, in the middle and last (repeated below the
// picture), against the portable form. Colour words up to 8191 keep most
// rows small after the filter along them too, so that the filter across
// the rows takes its short form there.
TEST(DevelopOLNoiseCutTest, SmallRowsEqualThePortableForm)
{
    struct Case {
        int width, height, largeRow;
    };
    const Case cases[] = {{13, 16, -1}, {40, 20, 7},  {27, 18, 0},   {19, 14, 13},
                          {12, 3, -1},  {24, 30, 15}, {300, 24, 11}, {35, 5, 4}};
    uint32_t seed = 77;
    for (const uint32_t colourWords : {16384u, 8192u})
        for (const Case& c : cases) {
            std::vector<Row> rows;
            for (int y = 0; y < c.height; ++y) {
                Row row(size_t(c.width) * 4);
                for (size_t i = 0; i < row.size(); ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    const bool fourth = i % 4 == 3;
                    if (y == c.largeRow && !fourth)
                        row[i] = uint16_t((seed >> 31) != 0 ? 65535 : (seed >> 8) % colourWords);
                    else
                        row[i] = uint16_t(fourth ? (seed >> 8) % 65536 : (seed >> 8) % colourWords);
                }
                rows.push_back(row);
            }
            OvkFDevelopOLNoiseCut vector, portable;
            portable.UseVectorPath(false);
            const auto a = RunStage(&vector, rows, 64, c.width, 4, nullptr);
            const auto b = RunStage(&portable, rows, 64, c.width, 4, nullptr);
            ASSERT_EQ(a.size(), rows.size());
            EXPECT_EQ(a, b) << c.width << " wide, " << c.height << " high, large row " << c.largeRow
                            << ", colour words below " << colourWords;
        }
}

// The SSE2 forms of the noise cut (16-bit lanes for samples up to 10810,
// doubles above) against the portable form, over random rows of both
// formats, narrow and odd widths, both rules, the closeness and isolation
// limits at their ends, and windows that mix small and large samples.
TEST(NoiseCutTest, VectorFormEqualsPortableForm)
{
    struct Case {
        int bits, width, height, isolated, level, colour;
        uint16_t range;
        int wideEvery;  // every wideEvery-th row of samples up to 65535 (0: none)
    };
    const Case cases[] = {
        {48, 1, 3, 0, 30, 30, 4096, 0},      {64, 2, 5, 200, 10, 30, 4096, 0},    {48, 7, 9, 255, 30, 30, 65535, 0},
        {64, 33, 10, 255, 30, 30, 4096, 0},  {48, 34, 8, 0, 60, 30, 300, 0},      {64, 17, 12, 90, 5, 30, 65535, 0},
        {48, 8, 9, 255, 30, 30, 4096, 0},    {64, 23, 11, 255, 0, 255, 4096, 0},  {48, 40, 10, 0, 30, 0, 4096, 0},
        {64, 16, 14, 255, 255, 30, 4096, 0}, {48, 41, 20, 255, 30, 120, 4096, 5}, {64, 31, 17, 50, 20, 30, 4096, 9},
        {48, 64, 12, 255, 30, 30, 2, 0},     {64, 25, 9, 255, 100, 255, 4096, 0}};
    uint32_t seed = 77;
    for (const Case& c : cases) {
        const int words = c.bits / 16;
        std::vector<Row> rows;
        for (int y = 0; y < c.height; ++y) {
            const uint32_t range = c.wideEvery > 0 && y % c.wideEvery == 2 ? 65536 : c.range;
            rows.push_back(ovkf_develop_finish_stages_test::RandomRows(c.width, 1, words, range, &seed)[0]);
        }
        OvkFNoiseCutParams p;
        p.strength = 200;
        p.colourLevel = c.colour;
        p.isolatedStrength = c.isolated;
        p.isolatedLevel = c.level;
        ovkf_develop_finish_stages_test::ExpectNoiseCutFormsAgree(
            rows, c.bits, c.width, p, std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " wide");
    }
}

// Samples above 4095, as shading lifts them: the 16-bit form holds up to
// 10810 (the far sums then approach 2^32), the rows above it take the
// doubles. Random rows over several ranges, rows of extremes (each sample
// 0 or the range's top: the largest differences and far weights) and
// black dots in a field at the top (far sums above 2^31 that decide the
// dots' values), against the portable form, with every closeness level's
// end.
TEST(NoiseCutTest, WideSamplesEqualThePortableForm)
{
    enum Pattern { kRandom, kExtremes, kDots };
    struct Case {
        int bits, width;
        uint32_t top;  // the largest sample
        Pattern pattern;
        int colour, isolated, level, farDivisor;
    };
    const Case cases[] = {{48, 27, 5600, kRandom, 30, 0, 30, 128},       {64, 19, 8191, kRandom, 128, 200, 10, 128},
                          {48, 16, 10810, kRandom, 255, 255, 30, 1},     {64, 33, 10810, kExtremes, 255, 255, 0, 1},
                          {48, 24, 10810, kExtremes, 128, 90, 255, 255}, {48, 17, 10810, kExtremes, 0, 255, 30, 128},
                          {64, 9, 10811, kExtremes, 255, 255, 30, 1},    {48, 40, 10811, kRandom, 200, 0, 30, 3},
                          {64, 31, 65535, kExtremes, 255, 255, 30, 1},   {48, 12, 10810, kExtremes, 60, 30, 100, 2},
                          {48, 26, 10810, kDots, 255, 0, 30, 1},         {64, 26, 9000, kDots, 200, 0, 30, 7}};
    uint32_t seed = 4242;
    for (const Case& c : cases) {
        const int words = c.bits / 16, height = 12;
        std::vector<Row> rows = ovkf_develop_finish_stages_test::RandomRows(c.width, height, words, c.top + 1, &seed);
        for (int y = 0; y < height; ++y) {
            Row& row = rows[size_t(y)];
            for (size_t i = 0; i < row.size(); ++i) {
                if (c.pattern == kExtremes)
                    row[i] = row[i] * 2 > c.top ? uint16_t(c.top) : 0;
                else if (c.pattern == kDots)
                    row[i] = y == 5 && i / size_t(words) % 8 == 4 ? 0 : uint16_t(c.top);
            }
            // One sample at the top in every row.
            row[size_t(seed++ % row.size())] = uint16_t(c.top);
        }
        OvkFNoiseCutParams p;
        p.strength = 255;
        p.colourLevel = c.colour;
        p.isolatedStrength = c.isolated;
        p.isolatedLevel = c.level;
        p.farDivisor = c.farDivisor;
        ovkf_develop_finish_stages_test::ExpectNoiseCutFormsAgree(
            rows, c.bits, c.width, p,
            std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " wide, top " + std::to_string(c.top) +
                ", pattern " + std::to_string(c.pattern));
    }
}

// Every far divisor (the divisions by it are exact only if no quotient
// falls short of a whole number), and the blend's strengths (the low byte
// only: 263 blends by 7, -1 by 255), vector forms against the portable
// form.
TEST(NoiseCutTest, DivisorsAndStrengthsEqualThePortableForm)
{
    const int32_t strengths[] = {1, 2, 127, 128, 254, 255, 263, -1};
    uint32_t seed = 31337;
    for (int32_t divisor = 1; divisor <= 255; ++divisor) {
        const int bits = divisor % 2 == 1 ? 48 : 64, width = 16 + divisor % 9;
        const std::vector<Row> rows = ovkf_develop_finish_stages_test::RandomRows(
            width, 8, bits / 16, divisor % 3 == 0 ? 10811 : 4096, &seed);
        OvkFNoiseCutParams p;
        p.strength = strengths[divisor % 8];
        p.colourLevel = 60;
        p.farDivisor = divisor;
        ovkf_develop_finish_stages_test::ExpectNoiseCutFormsAgree(
            rows, bits, width, p, "divisor " + std::to_string(divisor) + ", strength " + std::to_string(p.strength));
    }
}

// Rows skipped without output leave the vector form's converted lines
// stale; the rows after them still equal the portable form's.
TEST(NoiseCutTest, VectorFormAfterSkippedRows)
{
    using namespace ovkf_develop_finish_stages_test;
    const int w = 29, h = 16;
    uint32_t seed = 9;
    const std::vector<Row> rows = RandomRows(w, h, 3, 4096, &seed);
    OvkFNoiseCutParams p;
    p.isolatedStrength = 255;
    const auto skip = [](int y) { return y == 1 || y == 6 || y == 7; };
    EXPECT_EQ(NoiseCutSkipping(true, rows, 48, w, p, skip), NoiseCutSkipping(false, rows, 48, w, p, skip));
}

// The 16-bit form keeps each window line converted while it stays in the
// window. Against the portable form, with the isolated-pixel rule off and
// on: widths around whole blocks of eight, short pictures, rows skipped
// without output and rows above the 16-bit limit in the middle of a
// picture, extremes (the largest far weights), every closeness level's
// end, isolation limits at both ends.
TEST(NoiseCutTest, SkippedAndWideRowsEqualThePortableForm)
{
    using namespace ovkf_develop_finish_stages_test;
    struct Case {
        int bits, width, height, colour;
        uint32_t range;
        int skipEvery, wideRow;  // a row skipped every skipEvery (0: none); a row of samples up to 65535 (-1: none)
        bool extremes;
        int isolatedLevel;
    };
    const Case cases[] = {{48, 24, 12, 30, 4096, 0, -1, false, 30},   {64, 25, 9, 30, 4096, 0, -1, false, 30},
                          {48, 31, 14, 60, 4096, 5, -1, false, 5},    {64, 40, 16, 30, 10811, 0, -1, false, 255},
                          {48, 41, 3, 30, 4096, 0, -1, false, 30},    {64, 57, 11, 255, 4096, 0, 6, false, 0},
                          {48, 64, 13, 0, 4096, 4, 9, false, 100},    {64, 33, 10, 255, 10810, 0, -1, true, 30},
                          {48, 48, 15, 128, 10810, 3, -1, true, 255}, {64, 71, 12, 30, 300, 7, 2, false, 1},
                          {48, 40, 12, 30, 60, 0, -1, false, 0},      {64, 32, 14, 30, 4096, 0, -1, false, 2}};
    uint32_t seed = 2718;
    for (const Case& c : cases) {
        const int words = c.bits / 16;
        std::vector<Row> rows = RandomRows(c.width, c.height, words, c.range, &seed);
        for (int y = 0; y < c.height; ++y) {
            Row& row = rows[size_t(y)];
            if (y == c.wideRow)
                row = RandomRows(c.width, 1, words, 65536, &seed)[0];
            else if (c.extremes)
                for (uint16_t& v : row)
                    v = v * 2 >= c.range ? uint16_t(c.range) : 0;
        }
        for (int isolated : {0, 200}) {
            OvkFNoiseCutParams p;
            p.strength = 255;
            p.colourLevel = c.colour;
            p.farDivisor = 3;
            p.isolatedStrength = isolated;
            p.isolatedLevel = c.isolatedLevel;
            const auto skip = [&c](int y) { return c.skipEvery > 0 && y % c.skipEvery == c.skipEvery - 1; };
            const std::vector<Row> outs[2] = {NoiseCutSkipping(true, rows, c.bits, c.width, p, skip),
                                              NoiseCutSkipping(false, rows, c.bits, c.width, p, skip)};
            EXPECT_EQ(outs[0], outs[1]) << c.bits << " bits, " << c.width << " x " << c.height << ", isolated "
                                        << isolated;
        }
    }
}

// A single sample above the 16-bit form's limit anywhere in a 64-bit
// picture of whole blocks of eight (the conversion takes eight pixels at a
// time, with no pixel left over to find it): the window holding it takes
// the wide form and every row equals the portable form's.
TEST(NoiseCutTest, OneLargeSampleInAWholeBlockEqualsThePortableForm)
{
    struct Case {
        int width, row, column, channel;
        uint16_t value;
    };
    const Case cases[] = {{16, 4, 0, 0, 40000}, {24, 0, 7, 1, 65535},   {32, 9, 13, 2, 32768},
                          {8, 5, 3, 0, 20000},  {24, 11, 23, 1, 10811}, {40, 6, 36, 2, 50000}};
    uint32_t seed = 1618;
    for (const Case& c : cases) {
        std::vector<Row> rows = ovkf_develop_finish_stages_test::RandomRows(c.width, 12, 4, 4096, &seed);
        rows[size_t(c.row)][size_t(4 * c.column + c.channel)] = c.value;
        for (int isolated : {0, 255}) {
            OvkFNoiseCutParams p;
            p.strength = 255;
            p.isolatedStrength = isolated;
            ovkf_develop_finish_stages_test::ExpectNoiseCutFormsAgree(
                rows, 64, c.width, p,
                std::to_string(c.width) + " wide, " + std::to_string(c.value) + " at row " + std::to_string(c.row) +
                    ", column " + std::to_string(c.column));
        }
    }
}

// The isolated-pixel rule at the edge of its count: a pixel differing from
// its field by 1500 in one channel, with n of its window's places holding
// samples `offset` from its own (in that channel). With offsets 0 and t3
// (480) those places are not different, so the rule takes the pixel while
// n is at most 5 (J = 48 - n >= 43), and moves it while n is at most 4 (at
// J = 43 it blends by 0, and the main rule is not applied); with t3 + 1
// they are different, and it always does. Closeness level 0 leaves the
// main rule no weight, so the pixel keeps its samples unless the rule moves
// it; at levels 10 (T1 = 480, as low as t3) and 30 the main rule would
// move it. Vector forms against the portable form.
TEST(NoiseCutTest, TheIsolatedRuleAtTheEdgeOfItsCount)
{
    const int t3 = 30 * 4087 / 255;
    const int places[][2] = {{-3, -3}, {3, 3}, {0, 1}, {-1, 0}, {2, -2}, {3, -1}, {-2, 3}, {1, 1}, {0, -3}, {-3, 0}};
    const int width = 20, height = 11, row = 5, column = 9;
    for (int bits : {48, 64})
        for (int colour : {0, 10, 30})
            for (int offset : {0, t3, t3 + 1})
                for (int n : {4, 5, 6, 7, 10}) {
                    const int words = bits / 16;
                    std::vector<Row> rows = Flat(width, height, Row(size_t(words), 1000));
                    rows[size_t(row)][size_t(words * column)] = 2500;
                    for (int i = 0; i < n; ++i)
                        rows[size_t(row + places[i][0])][size_t(words * (column + places[i][1]))] = uint16_t(2500 -
                                                                                                             offset);
                    OvkFNoiseCutParams p;
                    p.strength = 255;
                    p.colourLevel = colour;
                    p.isolatedStrength = 255;
                    p.isolatedLevel = 30;
                    const std::string what = std::to_string(bits) + " bits, colour " + std::to_string(colour) +
                                             ", offset " + std::to_string(offset) + ", " + std::to_string(n) +
                                             " places";
                    ovkf_develop_finish_stages_test::ExpectNoiseCutFormsAgree(rows, bits, width, p, what);
                    if (colour != 0)
                        continue;
                    OvkFNoiseCut cut;
                    const auto out = RunStage(&cut, rows, bits, width, words, &p);
                    ASSERT_EQ(out.size(), rows.size()) << what;
                    const bool moved = n <= 4 || offset > t3;
                    EXPECT_EQ(out[size_t(row)][size_t(words * column)] != 2500, moved) << what;
                }
}

// The near weight sum that lets the vector form pass over the isolated-pixel
// rule (seven places whose sum of differences is at most t3): a pixel t3 +
// 1 above its field in one channel, with `alike` places of its window
// equal to it. Its 48 - alike field places differ (each weighing (T1 - t3 -
// 1) / 4), the centre and its alike places weigh T1 / 4 each: with five
// alike the sum sits exactly on the bound, J = 43 and the rule keeps the
// pixel (it blends by 0); with six, J = 42 and the main rule moves it. At
// colour level 20 (T1 = 961) T1 - t3 - 1 is a multiple of 4. Vector forms
// against the portable form.
TEST(NoiseCutTest, TheNearWeightBoundOfTheIsolatedRule)
{
    const int t3 = 30 * 4087 / 255;
    const int places[][2] = {{0, 1}, {1, 0}, {-1, -1}, {2, 2}, {-3, 3}, {3, -2}};
    const int width = 21, height = 11, row = 5, column = 10;
    for (int bits : {48, 64})
        for (int colour : {20, 30, 60})
            for (int alike : {5, 6}) {
                const int words = bits / 16;
                std::vector<Row> rows = Flat(width, height, Row(size_t(words), 1000));
                const uint16_t raised = uint16_t(1000 + t3 + 1);
                rows[size_t(row)][size_t(words * column)] = raised;
                for (int i = 0; i < alike; ++i)
                    rows[size_t(row + places[i][0])][size_t(words * (column + places[i][1]))] = raised;
                OvkFNoiseCutParams p;
                p.strength = 255;
                p.colourLevel = colour;
                p.isolatedStrength = 255;
                p.isolatedLevel = 30;
                const std::string what = std::to_string(bits) + " bits, colour " + std::to_string(colour) + ", " +
                                         std::to_string(alike) + " alike";
                ovkf_develop_finish_stages_test::ExpectNoiseCutFormsAgree(rows, bits, width, p, what);
                OvkFNoiseCut cut;
                const auto out = RunStage(&cut, rows, bits, width, words, &p);
                ASSERT_EQ(out.size(), rows.size()) << what;
                EXPECT_EQ(out[size_t(row)][size_t(words * column)] != raised, alike == 6) << what;
            }
}

// The luma difference against a plain 5 x 5 sum over random rows (odd
// width, the clamped columns and repeated rows at the edges).
// One neighbour whose sum of differences lies just past the closeness
// limit T1 (1442 at colour level 30): T1 + 3 weighs 0, T1 + 4 weighs -1,
// the smallest far weight, which a flat field of 1000 still shows (with far
// divisor 1 the pixel three rows up and three columns left of it, which
// sees it in the last column of its window's last line, falls to 999 in
// that channel). The raised sample sits at every column of a block of
// eight and near both ends; vector forms against the portable form.
TEST(NoiseCutTest, TheSmallestFarWeightCountsInEveryWindowPlace)
{
    const int32_t t1 = 30 * 12261 / 255;
    const int32_t rises[] = {t1 + 3, t1 + 4, t1 + 5, t1 + 8};
    const int width = 27, height = 11, row = 6;
    for (int bits : {48, 64})
        for (int32_t rise : rises)
            for (int column = 0; column < width; column += column < 3 || column > 20 ? 1 : 3) {
                const int words = bits / 16;
                std::vector<Row> rows = Flat(width, height, Row(size_t(words), 1000));
                const int channel = column % 3;
                rows[size_t(row)][size_t(words * column + channel)] = uint16_t(1000 + rise);
                OvkFNoiseCutParams p;
                p.strength = 255;
                p.farDivisor = 1;
                const std::string what = std::to_string(bits) + " bits, rise " + std::to_string(rise) + " at column " +
                                         std::to_string(column);
                ovkf_develop_finish_stages_test::ExpectNoiseCutFormsAgree(rows, bits, width, p, what);
                if (column < 6)
                    continue;
                OvkFNoiseCut cut;
                const auto out = RunStage(&cut, rows, bits, width, words, &p);
                ASSERT_EQ(out.size(), rows.size()) << what;
                const uint16_t* seen = &out[size_t(row - 3)][size_t(words * (column - 3))];
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(seen[ch], ch == channel && rise > t1 + 3 ? 999 : 1000) << what << ", channel " << ch;
            }
}

// The luma difference over random rows against the 5 x 5 mean worked out
// plainly (rows and columns beyond the ends repeating the end ones), with
// rows skipped without output on the way: the differences a row keeps from
// the rows before must be the row's own. Narrow rows, one row, and the
// whole range (both clamps), on both forms. Range 0: groups of five alike
// columns whose block sums are 25 c and 25 c +- 1 (the centre's difference
// one off) for c over the whole range of differences, samples 0, 32768 and
// 65535 around them (the quotient's edges, both clamps).
TEST(DevelopAVGCTest, ShiftsByTheBlockMeanOfTheDifference)
{
    struct Case {
        int width, height;
        uint32_t range;
    };
    std::vector<int> differences;
    for (int c = -65535; c <= 65535; c += 97)
        differences.push_back(c);
    for (int c : {-65535, -65534, -30, -1, 0, 1, 2, 24, 25, 26, 30, 65534, 65535})
        differences.push_back(c);
    const Case cases[] = {{7, 6, 4088},    {1, 5, 65536}, {2, 9, 65536},  {3, 1, 4096},
                          {12, 11, 65536}, {5, 7, 300},   {13, 6, 65536}, {int(15 * differences.size()), 5, 0}};
    uint32_t seed = 5;
    for (bool vector : {true, false})
        for (const Case& c : cases) {
            const int w = c.width, h = c.height;
            std::vector<Row> rows = ovkf_develop_finish_stages_test::RandomRows(w, h, 5, c.range == 0 ? 1 : c.range,
                                                                                &seed);
            if (c.range == 0)
                for (size_t i = 0; i < differences.size(); ++i)
                    for (int off = -1; off <= 1; ++off)
                        for (int y = 0; y < h; ++y)
                            for (int k = 0; k < 5; ++k) {
                                const int d = differences[i] + (y == 2 && k == 2 ? off : 0);
                                uint16_t* p = &rows[size_t(y)][5 * (15 * i + 5 * size_t(off + 1) + size_t(k))];
                                p[0] = 0;
                                p[1] = 32768;
                                p[2] = 65535;
                                p[3] = uint16_t(std::min(std::max(d, 0), 65535));
                                p[4] = uint16_t(std::min(std::max(-d, 0), 65535));
                            }
            OvkFDevelopAVGC avgc;
            avgc.UseVectorPath(vector);
            Words source;
            source.rows = rows;
            const OvkFImageDescription d = Describe(80, w, h);
            ASSERT_EQ(avgc.Setup(&d, nullptr, Words::Pull, nullptr), kOvkOk);
            for (int y = 0; y < h; ++y) {
                Row out(size_t(w) * 4, 0xABCD);
                const bool skip = y % 4 == 2;
                ASSERT_EQ(avgc.ProcessRow(&source, skip ? nullptr : out.data()), kOvkOk);
                if (skip)
                    continue;
                for (int x = 0; x < w; ++x) {
                    int64_t sum = 0;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int yy = std::min(std::max(y + dy, 0), h - 1);
                            const int xx = std::min(std::max(x + dx, 0), w - 1);
                            sum += int64_t(rows[size_t(yy)][size_t(5 * xx + 3)]) - rows[size_t(yy)][size_t(5 * xx + 4)];
                        }
                    const int64_t g = sum / 25;
                    for (int k = 0; k < 3; ++k) {
                        const int64_t v = std::min<int64_t>(
                            std::max<int64_t>(rows[size_t(y)][size_t(5 * x + k)] + g, 0), 65535);
                        ASSERT_EQ(out[size_t(4 * x + k)], v)
                            << w << " x " << h << (vector ? ", SSE2" : ", portable") << " at " << x << ", " << y;
                    }
                    ASSERT_EQ(out[size_t(4 * x + 3)], rows[size_t(y)][size_t(5 * x + 4)]);
                }
            }
            (void)avgc.End();
        }
}
