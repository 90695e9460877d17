/*
 * Tests the reduction of pictures to a palette of 256 entries by feeding small synthetic pictures
 * through callbacks and checking entries, indices, error codes and progress. Reduce points
 * g_picture at a Picture, registers the callbacks and runs PreScan, ScanHist, Scan, GetPalette and
 * Decolor in that order. FixedReds replaces chosen colours with a known palette, so the share of
 * error a pixel received can be read from its index. The callbacks reach their picture through one
 * global, which must be set before they run and must not outlast the picture it points to.
 */
#include "OvkZDecolor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {
namespace ovkz_decolor_test {

// The picture the callbacks see: RGB bytes, an optional weight per pixel and
// the indices written back.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // red, green, blue per pixel
    std::vector<int> weight;         // empty: every pixel weighs 1
    std::vector<int> index;
    // Pixels are numbered from 0, row by row, so -1 matches none and switches the failure off.
    int failReadAt = -1;  // pixel number whose read fails
    int failWriteAt = -1;
    std::vector<std::pair<int, int>> progress;

    // Indices start at -1, outside the palette, so a pixel that Decolor left unwritten shows up in
    // the tests.
    Picture(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3), index(w * h, -1) { }
    void Set(int x, int y, int r, int g, int b)
    {
        // Rows follow each other without padding: in a picture 5 wide, pixel (2, 1) is number 7
        // and its red byte is at 21.
        unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = static_cast<unsigned char>(r);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(b);
    }
    int At(int x, int y) const { return index[y * width + x]; }
};

// The callbacks get no context argument, so this is how they find the picture. It is not owned.
// Tests that call the phases themselves instead of using Reduce have to set it.
Picture* g_picture = nullptr;

// The return value has two uses: -1 reports a failed read, otherwise it is the pixel's weight. A
// weight of kOvkDecolorExcluded marks the pixel as transparent.
int ReadPixel(int x, int y, int* c0, int* c1, int* c2)
{
    const int n = y * g_picture->width + x;
    if (n == g_picture->failReadAt)
        return -1;
    const unsigned char* p = &g_picture->rgb[static_cast<size_t>(n) * 3];
    *c0 = p[0];
    *c1 = p[1];
    *c2 = p[2];
    return g_picture->weight.empty() ? 1 : g_picture->weight[n];
}

// A non-zero return reports a failed write; the index is then not stored and the pixel keeps its
// old value.
int WriteIndex(int x, int y, int index)
{
    const int n = y * g_picture->width + x;
    if (n == g_picture->failWriteAt)
        return 1;
    g_picture->index[n] = index;
    return 0;
}

void RecordProgress(int phase, int percent)
{
    g_picture->progress.push_back({phase, percent});
}

// An answer of 0 lets the phase go on. The -7 is expected back from the running phase unchanged.
int AbortAtFifty(int phase, int percent)
{
    g_picture->progress.push_back({phase, percent});
    return percent >= 50 ? -7 : 0;
}

// Runs every phase once and answers the palette.
std::vector<OvkZPixel32> Reduce(OvkZDecolor& d, Picture& pic, int scans = 1)
{
    // Repeated scans feed the same pixels again and their weights add up: two scans of 63 pixels
    // give a weight of 126.
    g_picture = &pic;
    d.SetFunc(ReadPixel, WriteIndex, RecordProgress);
    d.PreScan();
    // Only EXPECT works here: a failing ASSERT returns without a value, which a function answering
    // a palette cannot do.
    EXPECT_EQ(d.ScanHist(pic.width, pic.height), 0);
    for (int i = 0; i < scans; ++i)
        EXPECT_EQ(d.Scan(pic.width, pic.height), 0);
    std::vector<OvkZPixel32> palette(256);
    EXPECT_EQ(d.GetPalette(palette.data()), 256);
    EXPECT_EQ(d.Decolor(pic.width, pic.height), 0);
    return palette;
}

int CountKind(const OvkZDecolor& d, int kind)
{
    int n = 0;
    for (int i = 0; i < 256; ++i)
        n += d.GetEntry(i).kind == kind;
    return n;
}

// A fixed palette of reds (green and blue 0) on levels equal to bytes; the
// remaining entries are reserved so that Scan chooses nothing. Answers the
// index of each red.
std::vector<int> FixedReds(OvkZDecolor& d, const std::vector<int>& reds)
{
    // With gamma 1 and 256 levels a level equals its byte, so distances and errors can be worked
    // out directly in red values.
    EXPECT_EQ(d.SetGamma(1, 1, 1, 256, 256, 256), 0);
    std::vector<int> indexOf(256, -1);
    // The reds must be distinct and within 0 to 255, as each is a position in indexOf; with a
    // duplicate the later entry would win.
    for (int i = 0; i < 256; ++i) {
        if (i < static_cast<int>(reds.size())) {
            EXPECT_EQ(d.SetPalette(i, OvkZPixel32::Make(static_cast<unsigned char>(reds[i]), 0, 0), kOvkDecolorFixed),
                      0);
            indexOf[reds[i]] = i;
        } else {
            EXPECT_EQ(d.SetPalette(i, OvkZPixel32::Make(0, 0, 0), kOvkDecolorReserved), 0);
        }
    }
    return indexOf;
}

// Both ends are included and the values go behind start: Range(11, 254, {0}) gives 0 and 11 to
// 254, which is 245 reds and fits the 256 entries.
std::vector<int> Range(int first, int last, std::vector<int> start = {})
{
    for (int v = first; v <= last; ++v)
        start.push_back(v);
    return start;
}

}  // namespace ovkz_decolor_test
}  // namespace

TEST(OvkZDecolor, GammaOneOnByteLevelsIsIdentity)
{
    OvkZDecolor d;
    ASSERT_EQ(d.SetGamma(1, 1, 1, 256, 256, 256), 0);
    // Other tests rely on this identity when they use the same numbers for colours and levels.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(d.GetLevel(k, i), i);
            ASSERT_EQ(d.GetInverse(k, i), i);
        }
}

TEST(OvkZDecolor, GammaTablesSpreadAndRoundTrip)
{
    OvkZDecolor d;  // gamma 1.5 over 4,096 levels
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(d.GetLevelCount(k), 4096);
        EXPECT_EQ(d.GetLevel(k, 0), 0);
        EXPECT_EQ(d.GetLevel(k, 255), 4095);
        // For 128 this is 0.3556 * 4095 + 0.5 = 1456.8, truncated to 1456.
        EXPECT_EQ(d.GetLevel(k, 128), static_cast<int>(pow(128 / 255.0, 1.5) * 4095 + 0.5));
        // Levels must rise strictly: if two bytes shared a level, the inverse could not give both
        // of them back.
        for (int i = 1; i < 256; ++i) {
            ASSERT_GT(d.GetLevel(k, i), d.GetLevel(k, i - 1)) << i;
            ASSERT_EQ(d.GetInverse(k, d.GetLevel(k, i)), i) << i;
        }
    }
    // Level counts are clamped; a gamma that is no positive number is refused.
    ASSERT_EQ(d.SetGamma(2, 1, 0.5, 10, 100000, 300), 0);
    // 10 is raised to 256 and 100000 is cut to 4096, while 300 lies between the limits and stays.
    EXPECT_EQ(d.GetLevelCount(0), 256);
    EXPECT_EQ(d.GetLevelCount(1), 4096);
    EXPECT_EQ(d.GetLevelCount(2), 300);
    // Gamma 2 puts byte 1 at 255 / (255 * 255) = 0.004, which would round to level 0 and coincide
    // with black.
    EXPECT_GE(d.GetLevel(0, 1), 1);  // raised to the input value
    EXPECT_EQ(d.SetGamma(0, 1, 1, 256, 256, 256), kOvkErrBadArgument);
    EXPECT_EQ(d.SetGamma(1, -1, 1, 256, 256, 256), kOvkErrBadArgument);
    // NAN makes every ordered comparison false, so a test for gamma <= 0 alone would let it
    // through.
    EXPECT_EQ(d.SetGamma(1, 1, NAN, 256, 256, 256), kOvkErrBadArgument);
    // The refused calls left the earlier tables in place.
    EXPECT_EQ(d.GetLevelCount(2), 300);
}

TEST(OvkZDecolor, ParametersAndPaletteArgumentsAreChecked)
{
    OvkZDecolor d;
    EXPECT_EQ(d.GetStrength(), 90);
    EXPECT_EQ(d.GetPattern(), 2);
    // Strength and tolerance are cut to the nearest end of their range. A target depth of 7
    // becomes 0 instead, although 3 is valid.
    d.SetParam(150, -5, 7, 9);
    EXPECT_EQ(d.GetStrength(), 100);
    EXPECT_EQ(d.GetTolerance(), 0);
    EXPECT_EQ(d.GetTargetDepth(), 0);
    EXPECT_EQ(d.GetPattern(), 2);
    // A pattern of -1 ends as 2 and not as 0, so the pattern is not cut to the nearest valid value
    // either.
    d.SetParam(-1, 80, 3, -1);
    EXPECT_EQ(d.GetStrength(), 0);
    EXPECT_EQ(d.GetTolerance(), 50);
    EXPECT_EQ(d.GetTargetDepth(), 3);
    EXPECT_EQ(d.GetPattern(), 2);

    const OvkZPixel32 c = OvkZPixel32::Make(10, 20, 30);
    struct Case {
        int index, kind;
        OvkZResult result;
    };
    // Indices are tried at both ends of 0 to 255 and one step beyond. Kinds 3 and 4 are refused
    // although 5 is accepted, so the kind check is not a plain range.
    const Case kCases[] = {{256, 1, kOvkErrDecolorBadIndex},
                           {-1, 1, kOvkErrDecolorBadIndex},
                           {0, 3, kOvkErrDecolorBadKind},
                           {0, 4, kOvkErrDecolorBadKind},
                           {0, -1, kOvkErrDecolorBadKind},
                           {0, 6, kOvkErrDecolorBadKind},
                           {0, 0, 0},
                           {1, 1, 0},
                           {2, 2, 0},
                           {255, 5, 0}};
    for (const Case& t : kCases)
        EXPECT_EQ(d.SetPalette(t.index, c, t.kind), t.result) << t.index << " kind " << t.kind;
}

TEST(OvkZDecolor, GivenColoursComeBackFromThePalette)
{
    using namespace ovkz_decolor_test;
    OvkZDecolor d;  // 4,096 levels: reserved and transparent colours come back as given
    const OvkZPixel32 fixed = OvkZPixel32::Make(200, 100, 50);
    const OvkZPixel32 reserved = OvkZPixel32::Make(201, 101, 51);
    const OvkZPixel32 transparent = OvkZPixel32::Make(255, 0, 255);
    ASSERT_EQ(d.SetPalette(3, fixed, kOvkDecolorFixed), 0);
    ASSERT_EQ(d.SetPalette(4, reserved, kOvkDecolorReserved), 0);
    ASSERT_EQ(d.SetPalette(9, transparent, kOvkDecolorTransparent), 0);
    d.SetParam(90, 50, 0, 2);  // pixels within 50 levels join the fixed colour
    // At gamma 1.5 blue 52 is level 377 and the fixed 50 is level 356. The distance of 21 is
    // inside the tolerance of 50, so the pixels join entry 3 instead of getting an entry of their
    // own.
    Picture pic(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            pic.Set(x, y, 200, 100, 52);  // merges into the fixed colour
    std::vector<OvkZPixel32> palette = Reduce(d, pic);
    EXPECT_EQ(d.GetTransparentIndex(), 9);
    EXPECT_EQ(palette[3], fixed);  // a colour to keep is not moved by pixels near it
    EXPECT_EQ(palette[4], reserved);
    EXPECT_EQ(palette[9], transparent);
    EXPECT_EQ(palette[0], OvkZPixel32::Make(0, 0, 0));  // free entries stay zero
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(pic.index[i], 3);
}

TEST(OvkZDecolor, OneColourGivesOneEntry)
{
    using namespace ovkz_decolor_test;
    for (int size : {1, 7, 33}) {
        OvkZDecolor d;
        Picture pic(size, size + 2);
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x)
                pic.Set(x, y, 37, 180, 90);
        std::vector<OvkZPixel32> palette = Reduce(d, pic, 2);
        // Still 256 after one entry was chosen, so this number does not go down as entries are
        // taken.
        EXPECT_EQ(d.GetFreeEntries(), 256);
        EXPECT_EQ(CountKind(d, kOvkDecolorChosen), 1) << size;
        EXPECT_EQ(CountKind(d, kOvkDecolorMerged), 0);
        int levels[3] = {d.GetLevel(0, 37), d.GetLevel(1, 180), d.GetLevel(2, 90)};
        // The level space has 8 parts per channel, 512 cells in all, numbered with red as the
        // highest digit. The levels 226, 2429 and 859 fall into parts 0, 4 and 1, so the cell is 0
        // * 64 + 4 * 8 + 1 = 33.
        int cell = 0;
        for (int k = 0; k < 3; ++k)
            cell = cell * 8 + levels[k] * 8 / 4096;
        // The only cell with pixels gets all free entries as its quota but uses one, since equal
        // pixels join the entry that is already there.
        EXPECT_EQ(d.GetCell(cell).quota, 256);
        EXPECT_EQ(d.GetCell(cell).used, 1);
        EXPECT_EQ(d.GetEntry(0).weight, pic.width * pic.height * 2);  // two scans
        // The colour can return exactly because byte values survive the trip to levels and back.
        EXPECT_EQ(palette[0], OvkZPixel32::Make(37, 180, 90));
        for (int i : pic.index)
            ASSERT_EQ(i, 0);
    }
}

TEST(OvkZDecolor, RareCellStillGetsAnEntry)
{
    using namespace ovkz_decolor_test;
    // Weights stand for many pixels: two colours of weight 100,000 compress
    // to 3,162 each, so a colour of weight 1 in a third cell gets a share of
    // 256 / 6,325, truncated to 0; it still gets one entry.
    struct Case {
        const char* name;
        std::vector<int> weights;
    };
    // In the second case the rare share is 256 / 3,163, about 0.08, and truncates to 0 as well.
    const Case kCases[] = {{"beside two common cells", {100000, 100000, 1}},
                           {"the only cell without share", {100000, 1}}};
    // 250 falls into the highest eighth of a channel and 10 into the lowest, so the colours sit in
    // the separate cells 448, 56 and 7.
    const int colours[3][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}};
    for (const Case& c : kCases) {
        OvkZDecolor d;
        Picture pic(static_cast<int>(c.weights.size()), 1);
        // ReadPixel looks weights up by pixel number, so a table that is not empty needs one
        // weight per pixel.
        pic.weight = c.weights;
        // The rare colour is always the last one.
        for (int x = 0; x < pic.width; ++x) {
            // With two pixels the second takes colours[2], not colours[1], so the rare colour is
            // the same in both cases.
            const int* rgb = colours[x == pic.width - 1 ? 2 : x];
            pic.Set(x, 0, rgb[0], rgb[1], rgb[2]);
        }
        std::vector<OvkZPixel32> palette = Reduce(d, pic);
        EXPECT_EQ(CountKind(d, kOvkDecolorChosen), pic.width) << c.name;
        const OvkZPixel32 rare = OvkZPixel32::Make(10, 10, 250);
        bool found = false;
        for (const OvkZPixel32& p : palette)
            found = found || p == rare;
        EXPECT_TRUE(found) << c.name;
        // Being in the palette is not enough: the rare pixel must also be mapped to that entry.
        EXPECT_EQ(palette[pic.At(pic.width - 1, 0)], rare) << c.name;
    }
}

TEST(OvkZDecolor, ManyColoursInOneCellMergeToItsQuota)
{
    using namespace ovkz_decolor_test;
    // 4,096 greys of one cell, with fixed colours taking all entries but 3:
    // the cell may hold 3 entries and must merge to stay within them.
    OvkZDecolor d;
    // At 256 levels a cell spans 32 levels per channel, so the remainders modulo 32 below all stay
    // in cell 0.
    ASSERT_EQ(d.SetGamma(1, 1, 1, 256, 256, 256), 0);
    for (int i = 3; i < 256; ++i)
        ASSERT_EQ(d.SetPalette(i, OvkZPixel32::Make(255, 255, 255), kOvkDecolorReserved), 0);
    Picture pic(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pic.Set(x, y, (x * 7 + y * 3) % 32, (x * 5 + y) % 32, (x + y * 11) % 32);
    // The repeated scans keep offering colours to a cell whose 3 entries are already taken.
    std::vector<OvkZPixel32> palette = Reduce(d, pic, 3);
    // An entry can end as chosen or as merged, so both kinds are added up. The next check allows
    // at most one merged entry among the three.
    EXPECT_EQ(CountKind(d, kOvkDecolorChosen) + CountKind(d, kOvkDecolorMerged), 3);
    EXPECT_GE(CountKind(d, kOvkDecolorChosen), 2);
    EXPECT_EQ(d.GetCell(0).used, 3);
    // An index of 3 or more would mean that a pixel was mapped to a reserved entry.
    for (int i : pic.index)
        ASSERT_TRUE(i >= 0 && i < 3) << i;
}

TEST(OvkZDecolor, ErrorDiffusionSplits)
{
    using namespace ovkz_decolor_test;
    // Fixed reds with a gap: a red of 5 (or 27, 34) maps to 0 and leaves that
    // error; reds of 100 and more map exactly, so the index of a later pixel
    // shows the share it received.
    struct Case {
        const char* name;
        int strength, tolerance, pattern;
        std::vector<int> reds;
        std::vector<int> row0, row1;        // reds of the picture
        // Results are stated as reds and translated through indexOf, because the same red has
        // different entry numbers in the two palettes.
        std::vector<int> row0Out, row1Out;  // reds they map to
    };
    // The neighbour of 0 is 11, so 5 is nearer to 0 (distance 5 against 6). Reds from 11 to 254
    // map without an error of their own.
    const std::vector<int> dense = Range(11, 254, {0});
    // Here 27 and 34 go to 0, because 100 is 73 and 66 away. These larger errors divide into whole
    // shares.
    const std::vector<int> gap = Range(100, 255, {0});
    // Pattern 0 sends 5 / 2 = 2 to the right and the remaining 3 below, which turns 100 into 102
    // and 103. At 90% the error is first cut from 4.5 to 4, giving 2 and 2. An error within the
    // tolerance is dropped; a larger one is passed on whole, not just its excess. Pattern 1 splits
    // 27 into 10 right, 10 below and 7 below right. Pattern 2 splits 34 into 10 right, 10 below
    // and 7 to each lower diagonal; at the left edge the lower left 7 is lost.
    const Case kCases[] = {
        {"pattern 0, 100%: 2 right, 3 below", 100, 0, 0, dense, {5, 100}, {100, 100}, {0, 102}, {103, 100}},
        {"pattern 0, 90%: 2 right, 2 below", 90, 0, 0, dense, {5, 100}, {100, 100}, {0, 102}, {102, 100}},
        {"strength 0 diffuses nothing", 0, 0, 0, dense, {5, 100}, {100, 100}, {0, 100}, {100, 100}},
        {"tolerance 5 keeps an error of 5", 100, 5, 0, dense, {5, 100}, {100, 100}, {0, 100}, {100, 100}},
        {"tolerance 4 passes an error of 5", 100, 4, 0, dense, {5, 100}, {100, 100}, {0, 102}, {103, 100}},
        {"pattern 1: 10/27 right and below, the rest carried",
         100,
         0,
         1,
         gap,
         {27, 150, 150},
         {150, 150, 150},
         {0, 160, 150},
         {160, 157, 150}},
        {"pattern 2: 10/34 right and below, 7/34 below left",
         100,
         0,
         2,
         gap,
         {150, 34, 150},
         {150, 150, 150},
         {150, 0, 160},
         {157, 160, 157}},
        {"pattern 2 at the left edge", 100, 0, 2, gap, {34, 150, 150}, {150, 150, 150}, {0, 160, 150}, {160, 157, 150}},
    };
    for (const Case& c : kCases) {
        OvkZDecolor d;
        std::vector<int> indexOf = FixedReds(d, c.reds);
        // Target depth 0 leaves levels as they are, so no depth reduction adds an error of its own
        // to the expected shares.
        d.SetParam(c.strength, c.tolerance, 0, c.pattern);
        // The width comes from row0 alone, so the other rows of a case must have the same length.
        const int w = static_cast<int>(c.row0.size());
        Picture pic(w, 2);
        for (int x = 0; x < w; ++x) {
            pic.Set(x, 0, c.row0[x], 0, 0);
            pic.Set(x, 1, c.row1[x], 0, 0);
        }
        Reduce(d, pic);
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(pic.At(x, 0), indexOf[c.row0Out[x]]) << c.name << " row 0 x " << x;
            EXPECT_EQ(pic.At(x, 1), indexOf[c.row1Out[x]]) << c.name << " row 1 x " << x;
        }
    }
}

TEST(OvkZDecolor, TargetDepthReducesLikeTheDisplay)
{
    OvkZDecolor d;
    ASSERT_EQ(d.SetGamma(1, 1, 1, 256, 256, 256), 0);
    struct Case {
        int depth;
        int out[3];
    };
    // 13 is 1101 in binary. Depth 1 clears the low 3, 2 and 3 bits of the channels, which gives 8,
    // 12 and 8. Depth 2 clears 3 bits in all of them, depth 3 leaves nothing of 13, and depth 0
    // changes nothing.
    const Case kCases[] = {{0, {13, 13, 13}}, {1, {8, 12, 8}}, {2, {8, 8, 8}}, {3, {0, 0, 0}}};
    for (const Case& c : kCases) {
        d.SetParam(90, 0, c.depth, 2);
        const int in[3] = {13, 13, 13};
        int out[3];
        d.ReduceToDepth(in, out);
        EXPECT_EQ(out[0], c.out[0]) << c.depth;
        EXPECT_EQ(out[1], c.out[1]) << c.depth;
        EXPECT_EQ(out[2], c.out[2]) << c.depth;
    }
}

TEST(OvkZDecolor, TransparentPixelsTakeTheTransparentIndexAndStopDiffusion)
{
    using namespace ovkz_decolor_test;
    // Strength 0 maps without diffusion and 100 with it; excluded pixels must get the same index
    // both ways.
    for (int strength : {0, 100}) {
        OvkZDecolor d;
        // The range yields 244 reds in entries 0 to 243, so entry 250 is a reserved one and can
        // become transparent without losing a red.
        std::vector<int> indexOf = FixedReds(d, Range(11, 253, {0}));
        ASSERT_EQ(d.SetPalette(250, OvkZPixel32::Make(0, 255, 0), kOvkDecolorTransparent), 0);
        d.SetParam(strength, 0, 0, 0);
        Picture pic(3, 2);
        // The excluded pixel is number 1, at (1, 0). Its red of 100 would have an exact match, so
        // index 250 can only come from the exclusion.
        pic.weight = {1, kOvkDecolorExcluded, 1, 1, 1, 1};
        pic.Set(0, 0, 5, 0, 0);  // error 5: 2 to the transparent pixel, 3 below
        pic.Set(1, 0, 100, 0, 0);
        pic.Set(2, 0, 100, 0, 0);
        for (int x = 0; x < 3; ++x)
            pic.Set(x, 1, 100, 0, 0);
        Reduce(d, pic);
        EXPECT_EQ(pic.At(1, 0), 250) << strength;
        EXPECT_EQ(pic.At(2, 0), indexOf[100]) << strength;  // nothing carried past it
        EXPECT_EQ(pic.At(0, 1), indexOf[strength ? 103 : 100]) << strength;
        EXPECT_EQ(pic.At(1, 1), indexOf[100]) << strength;  // its column was reset
    }
}

TEST(OvkZDecolor, FailuresAndProgress)
{
    using namespace ovkz_decolor_test;
    Picture pic(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pic.Set(x, y, x * 60, y * 60, 128);
    g_picture = &pic;
    {
        OvkZDecolor d;
        // A phase without its callbacks answers an error instead of calling a null pointer.
        EXPECT_EQ(d.ScanHist(4, 4), kOvkErrDecolorNoCallback);
        EXPECT_EQ(d.Scan(4, 4), kOvkErrDecolorNoCallback);
        // Decolor needs the writing callback as well as the reading one. The progress callback may
        // be null, as the failure cases below show.
        d.SetFunc(ReadPixel, nullptr, RecordProgress);
        EXPECT_EQ(d.Decolor(4, 4), kOvkErrDecolorNoCallback);
    }
    {
        OvkZDecolor d;
        pic.progress.clear();
        Reduce(d, pic);
        // Each phase: 0 at the start, 100 * row / height after every row, 100 at the end.
        std::vector<std::pair<int, int>> expected;
        // Phases are numbered in the order Reduce runs them: ScanHist, Scan, Decolor. A row
        // reports its own number, so row 0 repeats the 0 and a phase gives 0, 0, 25, 50, 75, 100.
        for (int phase = 0; phase < 3; ++phase) {
            expected.push_back({phase, 0});
            for (int row = 0; row < 4; ++row)
                expected.push_back({phase, row * 25});
            expected.push_back({phase, 100});
        }
        EXPECT_EQ(pic.progress, expected);
    }
    {
        OvkZDecolor d;
        // SetFunc2 takes the form of progress callback whose answer can stop a phase.
        d.SetFunc2(ReadPixel, WriteIndex, AbortAtFifty);
        d.PreScan();
        pic.progress.clear();
        EXPECT_EQ(d.ScanHist(4, 4), -7);
        // Row 2 of 4 reports 50 and nothing follows, so a stopped phase sends no closing 100.
        EXPECT_EQ(pic.progress.back(), std::make_pair(0, 50));
        // With both forms set only the first is called.
        d.SetFunc(ReadPixel, WriteIndex, RecordProgress);
        // If AbortAtFifty were still called, this would be -7 again.
        EXPECT_EQ(d.ScanHist(4, 4), 0);
    }
    // Mapping with and without diffusion must both pass on read and write failures.
    for (int strength : {0, 90}) {
        OvkZDecolor d;
        d.SetParam(strength, 0, 0, 2);
        // Pixel 6 is (2, 1) in a picture 4 wide, so the whole first row is read before the
        // failure.
        pic.failReadAt = 6;
        g_picture = &pic;
        d.SetFunc(ReadPixel, WriteIndex, nullptr);
        d.PreScan();
        EXPECT_EQ(d.ScanHist(4, 4), kOvkErrDecolorReadFailed);
        // Scan is called although ScanHist failed, and must report the read failure it meets
        // itself.
        EXPECT_EQ(d.Scan(4, 4), kOvkErrDecolorReadFailed);
        EXPECT_EQ(d.Decolor(4, 4), kOvkErrDecolorReadFailed);
        pic.failReadAt = -1;
        pic.failWriteAt = 9;
        // The same object is used again after its failures. Now reading works and pixel 9, at (1,
        // 2), refuses the index.
        EXPECT_EQ(d.Decolor(4, 4), kOvkErrDecolorWriteFailed);
        pic.failWriteAt = -1;
    }
}

TEST(OvkZDecolor, ChannelValuesOutsideBytesAreClamped)
{
    using namespace ovkz_decolor_test;
    OvkZDecolor d;
    Picture pic(2, 1);
    // The lambda does not use the global, but WriteIndex does.
    g_picture = &pic;
    // A lambda without captures converts to the plain function pointer SetFunc takes. Pixel 0 gets
    // red and green below the byte range, pixel 1 above it; blue is far too large in both.
    auto wild = [](int x, int, int* c0, int* c1, int* c2) -> int {
        *c0 = x ? 100000 : -100000;
        *c1 = x ? 256 : -1;
        *c2 = 0x7fffffff;
        return 1;
    };
    d.SetFunc(wild, WriteIndex, nullptr);
    d.PreScan();
    EXPECT_EQ(d.ScanHist(2, 1), 0);
    EXPECT_EQ(d.Scan(2, 1), 0);
    EXPECT_EQ(d.Decolor(2, 1), 0);
    OvkZPixel32 palette[256];
    d.GetPalette(palette);
    EXPECT_EQ(palette[pic.At(0, 0)], OvkZPixel32::Make(0, 0, 255));
    EXPECT_EQ(palette[pic.At(1, 0)], OvkZPixel32::Make(255, 255, 255));
    // GetNearest takes levels, not bytes: 99999 is cut to 4095, the level of blue 255, which makes
    // this the colour of pixel 0.
    EXPECT_EQ(d.GetNearest(-5, -5, 99999), pic.At(0, 0));  // levels are clamped too
}

// ---------------------------------------------------------------- a photograph

namespace {
namespace ovkz_decolor_test {

bool ReadPpm(const std::string& path, int* w, int* h, std::vector<unsigned char>* rgb)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes))
        return false;
    // sscanf needs a terminated string; the zero also stops it when the file ends inside the
    // header.
    bytes.push_back(0);
    int maxval = 0, consumed = 0;
    // The %n stores how many characters were read and is not counted in the result, so 3 means
    // width, height and maximum were found. With a maximum of 255 a sample takes one byte.
    if (sscanf(reinterpret_cast<const char*>(bytes.data()), "P6 %d %d %d%n", w, h, &maxval, &consumed) != 3 ||
        maxval != 255)
        return false;
    // One whitespace byte separates the maximum from the samples. Skipping more could swallow
    // samples that have the value of a blank.
    size_t start = static_cast<size_t>(consumed) + 1;
    size_t n = static_cast<size_t>(*w) * *h * 3;
    // The appended zero is not part of the file, so it is taken off before comparing lengths.
    if (bytes.size() - 1 < start + n)
        return false;
    rgb->assign(bytes.begin() + start, bytes.begin() + start + n);
    return true;
}

double Psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    // The size of a drives the loop, so b must hold at least as many samples.
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double e = static_cast<double>(a[i]) - b[i];
        sum += e * e;
    }
    double mse = sum / a.size();
    // Equal pictures would divide by zero, so 99 stands for them. A mean square error of 100 gives
    // 10 * log10(650.25) = 28.1 dB.
    return mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse);
}

}  // namespace ovkz_decolor_test
}  // namespace

TEST(OvkZDecolor, PhotographKeepsItsQualityAt256Colours)
{
    using namespace ovkz_decolor_test;
    // Both pictures are made by this tool, so without it the test is skipped and does not fail.
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder dir;
    const std::string original = dir.File("plasma.ppm");
    const std::string reference = dir.File("im256.ppm");
    std::string out;
    // The fixed seed asks for the same picture on each run, which keeps the quality limits below
    // meaningful.
    ASSERT_EQ(corvane_test::RunHostCommand(
                  "convert -seed 4711 -size 256x256 plasma: -depth 8 '" + corvane_test::UnixPath(original) + "'", &out),
              0)
        << out;
    ASSERT_EQ(corvane_test::RunHostCommand("convert '" + corvane_test::UnixPath(original) + "' -colors 256 -depth 8 '" +
                                               corvane_test::UnixPath(reference) + "'",
                                           &out),
              0)
        << out;
    int w = 0, h = 0, rw = 0, rh = 0;
    std::vector<unsigned char> rgb, im;
    ASSERT_TRUE(ReadPpm(original, &w, &h, &rgb));
    ASSERT_TRUE(ReadPpm(reference, &rw, &rh, &im));
    ASSERT_EQ(rw * rh, w * h);

    for (int strength : {0, 90}) {
        OvkZDecolor d;
        d.SetParam(strength, 0, 0, 2);
        Picture pic(w, h);
        // The constructor sized index for w * h pixels and ReadPpm delivered w * h * 3 bytes, so
        // the replaced buffer still matches.
        pic.rgb = rgb;
        std::vector<OvkZPixel32> palette = Reduce(d, pic, 2);
        std::vector<unsigned char> mapped(rgb.size());
        for (size_t i = 0; i < pic.index.size(); ++i) {
            // An unwritten pixel holds -1 and must stop the test before it is used as a palette
            // position.
            ASSERT_GE(pic.index[i], 0);
            const OvkZPixel32& p = palette[pic.index[i]];
            // A palette entry stores blue first and red last, the reverse of the picture's order.
            mapped[i * 3] = p.b[2];
            mapped[i * 3 + 1] = p.b[1];
            mapped[i * 3 + 2] = p.b[0];
        }
        const double ours = Psnr(rgb, mapped);
        const double theirs = Psnr(rgb, im);
        printf("256 colours, %s: PSNR ours %.2f dB, ImageMagick -colors 256 %.2f dB (%d entries chosen)\n",
               strength ? "diffused" : "plain", ours, theirs, CountKind(d, kOvkDecolorChosen));
        // 28 dB corresponds to a mean square error of about 103, or roughly 10 steps per channel
        // value.
        EXPECT_GE(ours, 28.0);
        // Diffusion raises the error of single pixels to keep the average of an area, yet it has
        // to stay within the same 2 dB of the reference.
        EXPECT_GE(ours, theirs - 2.0);
        EXPECT_GE(CountKind(d, kOvkDecolorChosen), 200);
    }
}

// The per-cell lists Decolor searches at tolerance 0 answer what the full
// search answers, for palettes chosen from noisy pictures at several level
// counts (cells of unequal size included), fixed entries, points outside
// the levels, and a palette that leaves most cells empty.
TEST(OvkZDecolor, NearestListsAnswerAsTheFullSearch)
{
    using namespace ovkz_decolor_test;
    struct Case {
        int levels[3];
        int colours;  // distinct random colours in the picture
        bool fixedReds;
    };
    // 300 and 4001 do not divide by 8, which gives the cells of unequal size; the case with 3
    // colours leaves most of the 512 cells empty.
    const Case kCases[] = {
        {{4096, 4096, 4096}, 5000, false}, {{256, 256, 256}, 3000, false}, {{300, 1000, 4001}, 5000, false},
        {{4096, 4096, 4096}, 3, false},    {{512, 512, 512}, 2000, true},
    };
    // The generator runs on across the cases, so adding or changing a case also changes the random
    // data of those after it.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        // Unsigned arithmetic wraps by definition. Dropping the low 8 bits, the least random ones,
        // leaves 24 bits, so the answer is not negative and % stays in range.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>(seed >> 8);
    };
    for (const Case& c : kCases) {
        OvkZDecolor d;
        ASSERT_EQ(d.SetGamma(1.5, 1.0, 2.2, c.levels[0], c.levels[1], c.levels[2]), 0);
        // Strength 0 selects the plain mapping that is compared pixel by pixel below, and
        // tolerance 0 is needed for Build to make lists.
        d.SetParam(0, 0, 0, 2);
        if (c.fixedReds) {
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(
                    d.SetPalette(i, OvkZPixel32::Make(static_cast<unsigned char>(i * 17), 0, 0), kOvkDecolorFixed), 0);
        }
        Picture pic(100, 60);
        std::vector<int> colours;
        for (int i = 0; i < c.colours; ++i)
            colours.push_back(next() & 0xFFFFFF);
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) {
                const int v = colours[static_cast<size_t>(next()) % colours.size()];
                pic.Set(x, y, v & 255, (v >> 8) & 255, v >> 16);
            }
        Reduce(d, pic);
        // The lists are built after Reduce, when the palette is complete.
        OvkZDecolor::NearestIndex lists;
        ASSERT_TRUE(lists.Build(d));
        for (int i = 0; i < 200000; ++i) {
            // With 4,096 levels the coordinates run from -20 to 4115, beyond both ends.
            const int p[3] = {next() % (c.levels[0] + 40) - 20, next() % (c.levels[1] + 40) - 20,
                              next() % (c.levels[2] + 40) - 20};
            // Indices are compared, not distances, so the lists must also settle ties the way the
            // full search does.
            ASSERT_EQ(lists.Find(p[0], p[1], p[2]), d.GetNearest(p[0], p[1], p[2]))
                << p[0] << "," << p[1] << "," << p[2] << " levels " << c.levels[0];
        }
        // Every palette colour finds itself or an entry at distance 0.
        for (int e = 0; e < 256; ++e) {
            const OvkZDecolor::Entry& entry = d.GetEntry(e);
            if (entry.kind == kOvkDecolorChosen || entry.kind == kOvkDecolorFixed) {
                ASSERT_EQ(lists.Find(entry.c[0], entry.c[1], entry.c[2]),
                          d.GetNearest(entry.c[0], entry.c[1], entry.c[2]));
            }
        }
        // Plain mapping writes what the full search answers for each pixel.
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) {
                // The search works in levels, so the picture's bytes go through GetLevel before
                // the comparison.
                const unsigned char* px = &pic.rgb[(static_cast<size_t>(y) * pic.width + x) * 3];
                ASSERT_EQ(pic.At(x, y), d.GetNearest(d.GetLevel(0, px[0]), d.GetLevel(1, px[1]), d.GetLevel(2, px[2])));
            }
    }
    // Above tolerance 0 there are no lists; the answers stay the full search's.
    OvkZDecolor d;
    d.SetParam(0, 5, 0, 2);
    OvkZDecolor::NearestIndex lists;
    // A false from Build does not make the object unusable: Find still answers, as the next line
    // shows.
    EXPECT_FALSE(lists.Build(d));
    EXPECT_EQ(lists.Find(100, 200, 300), d.GetNearest(100, 200, 300));
}
