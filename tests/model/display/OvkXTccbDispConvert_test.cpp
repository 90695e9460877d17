/*
 * Checks the colour tables and pixel converters of the display on plain memory buffers, without a
 * window. MakeConverters takes a screen format, a work-buffer flag and an instruction set and
 * returns a set of function pointers, which the tests call directly on 32 x 32 tiles of four-byte
 * pixels. The dither tables and the colour cube are shared by the whole class, so the fixture
 * builds them before each test that may need them. Expected values come from small formulas
 * written out in the tests, or from the basic set when the SSE set is checked.
 */
#include "OvkXTccbDisp.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
namespace ovkx_tccb_disp_convert_test {

const int kTile = 32;

// A tile of 32 x 32 pixels: pixel (x, y) is {blue x, green y, red seed, alpha}.
std::vector<uint8_t> CoordinateTile(uint8_t red = 7, uint8_t alpha = 255)
{
    std::vector<uint8_t> t(kTile * kTile * 4);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
            uint8_t* p = &t[(y * kTile + x) * 4];
            // Both coordinates are below 32 and fit in a byte, so the blue and green of an output
            // pixel tell which column and row were sampled.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = red;
            p[3] = alpha;
        }
    return t;
}

// The same seed gives the same bytes on each run, so a failure can be repeated. Every fourth pixel
// then gets alpha 0 or 255 in turn (byte 3 gets 0, byte 19 gets 255), which random bytes alone
// would seldom produce.
std::vector<uint8_t> RandomTile(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> t(kTile * kTile * 4);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<uint8_t>(rng());
    // Alpha 0 and 255 in a good share of the pixels, as pictures have them.
    for (size_t i = 3; i < t.size(); i += 16)
        t[i] = (i / 16) % 2 ? 255 : 0;
    return t;
}

struct OvkXTccbDispTables : ::testing::Test {
    void SetUp() override
    {
        OvkXTccbDisp::BuildDitherTables();
        // The three 1.8 values are exponents for the cube's levels. Blue step 1 of 4 gives 255 *
        // (1/4)^1.8 = 21 after rounding.
        OvkXTccbDisp::BuildColourCube(1.8, 1.8, 1.8);
    }
};

}  // namespace ovkx_tccb_disp_convert_test
using ovkx_tccb_disp_convert_test::OvkXTccbDispTables;
}  // namespace

TEST_F(OvkXTccbDispTables, ColourCubeLevelsAndIndexes)
{
    using namespace ovkx_tccb_disp_convert_test;
    const uint8_t* cube = OvkXTccbDisp::GetColourCube();
    const int blue[5] = {0, 21, 73, 152, 255};
    const int green[8] = {0, 8, 27, 55, 93, 139, 193, 255};
    const int red[6] = {0, 14, 49, 102, 171, 255};
    for (int g = 0; g < 8; ++g)
        for (int r = 0; r < 6; ++r)
            for (int b = 0; b < 5; ++b) {
                // Blue varies fastest, then red, then green: 8 x 6 x 5 gives 240 entries of four
                // bytes. The 16 entries left of the 256 are checked to be black below.
                const uint8_t* e = cube + (g * 30 + r * 5 + b) * 4;
                EXPECT_EQ(e[0], blue[b]);
                EXPECT_EQ(e[1], green[g]);
                EXPECT_EQ(e[2], red[r]);
                EXPECT_EQ(e[3], 0);
            }
    for (int i = 240; i < 256; ++i)
        EXPECT_EQ(cube[i * 4] | cube[i * 4 + 1] | cube[i * 4 + 2], 0) << i;

    // Index = Bt[blue] + Gt[green] + Rt[red] through the 8-bit converter.
    const OvkXDispConverters c = OvkXTccbDisp::MakeConverters(8, false, kOvkXDispBasic);
    struct Case {
        uint8_t b, g, r;
        int index;
    };
    // White uses the last level of each channel: 7 * 30 + 5 * 5 + 4 = 239. Grey 128 is nearest to
    // green 139, red 102 and blue 152, which gives 5 * 30 + 3 * 5 + 3 = 168.
    const Case cases[] = {{255, 255, 255, 239}, {0, 0, 0, 0}, {128, 128, 128, 168}};
    for (const Case& k : cases) {
        std::vector<uint8_t> tile(kTile * kTile * 4);
        for (size_t i = 0; i < tile.size(); i += 4) {
            tile[i] = k.b;
            tile[i + 1] = k.g;
            tile[i + 2] = k.r;
            tile[i + 3] = 255;
        }
        // 0xEE is 238, which is none of the expected indexes, so a byte the converter did not
        // write is noticed.
        std::vector<uint8_t> out(kTile * kTile, 0xEE);
        c.wholeTile(kTile, kTile, tile.data(), out.data(), kTile);
        EXPECT_EQ(out[0], k.index);
        EXPECT_EQ(out[kTile * kTile - 1], k.index);
    }
    const uint8_t* grey = cube + 168 * 4;
    EXPECT_EQ(grey[0], 152);
    EXPECT_EQ(grey[1], 139);
    EXPECT_EQ(grey[2], 102);
}

TEST_F(OvkXTccbDispTables, DitherPatternsAndProducts)
{
    const uint8_t expected[16] = {1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(OvkXTccbDisp::GetDitherPattern(), expected, 16), 0);
    // Aligned 16-byte SSE loads need an address that is a multiple of 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(OvkXTccbDisp::GetDitherPattern()) % 16, 0u);
}

// ChooseSet gets the processor word as an argument, so the choice for each word can be checked
// whatever processor runs the test.
TEST(OvkXTccbDispSet, ChoiceByProcessorWord)
{
    struct Case {
        uint32_t word;
        OvkXDispSet set;
    };
    const Case cases[] = {
        {0x1001F04, kOvkXDispSse},  {0x1005F04, kOvkXDispSse},   {0x1004F04, kOvkXDispP2}, {0x1000704, kOvkXDispCmov},
        {0x1004704, kOvkXDispCmov}, {0x2002B60, kOvkXDisp3DNow}, {0x2000B60, kOvkXDispK6}, {0x1000B03, kOvkXDispMmx},
        {0x1004B03, kOvkXDispMmx},  {0x1000303, kOvkXDispBasic}, {0x100, kOvkXDispBasic},  {0x2000FA0, kOvkXDispMmx},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OvkXTccbDisp::ChooseSet(c.word), c.set) << std::hex << c.word;
}

TEST(OvkXTccbDispFormat, ScreenFormatFromDevice)
{
    struct Case {
        int bits;
        bool probed;
        COLORREF stored;
        bool work;
        uint32_t given, expected;
    };
    // The 0x8000 bit asks for dithering. It survives in the 8-, 15- and 16-bit results and is
    // dropped for 32. For 15 and 16 bits the stored colour decides in work-buffer mode: a green of
    // 0xFB beside 0xFF in the other channels means 5-6-5, even when the device reports 15 bits.
    // Depths without a format of their own, such as 4, become 24.
    const Case cases[] = {
        {8, false, 0, false, 0x8000, 0x8008},        {8, false, 0, true, 0, 8},    {16, true, 0xFFFBFF, false, 0, 16},
        {16, true, 0xFFFFFF, false, 0x8000, 0x8010},  // direct mode always 5-6-5
        {16, true, 0xFFFFFF, true, 0x8000, 0x800F},   // a grey store in work-buffer mode: 5-5-5
        {15, true, 0xFFFBFF, true, 0, 16},           {16, false, 0, false, 0, 24},  // the probe failed
        {32, false, 0, false, 0x8000, 32},           {24, false, 0, false, 0, 24}, {4, false, 0, false, 0, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OvkXTccbDisp::FormatForDepth(c.bits, c.probed, c.stored, c.work, c.given), c.expected) << c.bits;
}

// Output column i of a scaled tile reads ((left + i) x step) >> 16 with the
// step (tile << 16) / output.
TEST_F(OvkXTccbDispTables, ScaledTileSamplesColumnsByStep)
{
    using namespace ovkx_tccb_disp_convert_test;
    const std::vector<uint8_t> tile = CoordinateTile();
    const OvkXDispConverters c = OvkXTccbDisp::MakeConverters(32, false, kOvkXDispBasic);
    struct Case {
        int out;
        std::vector<int> columns;  // the first ones read
    };
    // The step is truncated, and that shows in the columns. For 10 pixels it is 2097152 / 10 =
    // 209715, so column 5 reads 1048575 >> 16 = 15 where exact division gives 16. For 96 the step
    // is 21845 and column 3 reads 65535 >> 16 = 0 instead of 1.
    const Case cases[] = {
        {10, {0, 3, 6, 9, 12, 15, 19, 22, 25, 28}},
        {64, {0, 0, 1, 1, 2, 2, 3, 3}},
        {96, {0, 0, 0, 0, 1, 1, 1, 2}},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> out(static_cast<size_t>(k.out) * k.out * 4);
        c.scaledTile(kTile, kTile, tile.data(), k.out, k.out, out.data(), k.out * 4);
        for (size_t i = 0; i < k.columns.size(); ++i) {
            EXPECT_EQ(out[i * 4], k.columns[i]) << k.out << " column " << i;
            // The first pixel of output row i holds the source row in its green byte.
            EXPECT_EQ(out[(i * k.out) * 4 + 1], k.columns[i]) << k.out << " row " << i;  // square: same step
            EXPECT_EQ(out[i * 4 + 3], 0);  // the fourth byte is cleared at 32 bits
        }
    }
    // The clipped entry reads the same columns from its offsets on.
    std::vector<uint8_t> part(4 * 3 * 4);
    // Asks for 4 x 3 pixels from (4, 2) of the tile scaled to 10 x 10. The offset goes in before
    // the multiplication, so output column 0 is 4 * 209715 >> 16 = 12, column 3 is 7 * 209715 >>
    // 16 = 22, and row 0 is 2 * 209715 >> 16 = 6. Neighbouring clips therefore sample as one whole
    // tile would.
    c.scaledClipped(4, 2, 4, 3, kTile, kTile, tile.data(), 10, 10, part.data(), 16);
    EXPECT_EQ(part[0], 12);
    EXPECT_EQ(part[3 * 4], 22);
    EXPECT_EQ(part[1], 6);
}

// Palette screens sample by exact division: i x tile / output.
TEST_F(OvkXTccbDispTables, PaletteScreensSampleByDivision)
{
    using namespace ovkx_tccb_disp_convert_test;
    std::vector<uint8_t> tile(kTile * kTile * 4, 0);
    // Column x white when x is odd, black when even: the index tells the column's parity.
    for (int y = 0; y < kTile; ++y)
        for (int x = 1; x < kTile; x += 2)
            memset(&tile[(y * kTile + x) * 4], 255, 4);
    const OvkXDispConverters c = OvkXTccbDisp::MakeConverters(8, false, kOvkXDispBasic);
    std::vector<uint8_t> out(10 * 10);
    c.scaledTile(kTile, kTile, tile.data(), 10, 10, out.data(), 10);
    // Pixel 5 tells the two methods apart: 5 * 32 / 10 is 16, an even and black column, while a
    // truncated 16.16 step would read column 15, which is white.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], (i * 32 / 10) % 2 ? 239 : 0) << i;
}

TEST_F(OvkXTccbDispTables, AlphaBlendingAt24And32Bits)
{
    using namespace ovkx_tccb_disp_convert_test;
    const OvkXDispConverters c24 = OvkXTccbDisp::MakeConverters(24, false, kOvkXDispBasic);
    const OvkXDispConverters c32 = OvkXTccbDisp::MakeConverters(32, false, kOvkXDispBasic);
    // 0 and 255 take the unweighted cases, 1 and 254 are their nearest weighted neighbours, and
    // 128 lies in the middle.
    for (int alpha : {0, 1, 128, 254, 255}) {
        std::vector<uint8_t> tile(kTile * kTile * 4);
        for (size_t i = 0; i < tile.size(); i += 4) {
            tile[i] = 200;
            tile[i + 1] = 100;
            tile[i + 2] = 0;
            tile[i + 3] = static_cast<uint8_t>(alpha);
        }
        uint8_t d24[3] = {10, 20, 250};
        uint8_t d32[4] = {10, 20, 250, 77};
        c24.blended(0, 0, 1, 1, kTile, kTile, tile.data(), kTile, kTile, d24, 3);
        c32.blended(0, 0, 1, 1, kTile, kTile, tile.data(), kTile, kTile, d32, 4);
        const uint32_t w = alpha * 32897u;
        const uint8_t src[3] = {200, 100, 0}, dst[3] = {10, 20, 250};
        for (int k = 0; k < 3; ++k) {
            // With alpha 128 the blue channel mixes 200 over 10: w is 4210816, the sum is
            // 883942390, and the shift by 23 gives 105.
            const uint8_t e = alpha == 255 ? src[k]
                              : alpha == 0 ? dst[k]
                                           : (src[k] * w + dst[k] * (8388735u - w)) >> 23;
            EXPECT_EQ(d24[k], e) << alpha;
            EXPECT_EQ(d32[k], e) << alpha;
        }
        // An opaque pixel is written whole and clears the fourth byte, while a blended or skipped
        // pixel leaves the destination's 77 alone.
        EXPECT_EQ(d32[3], alpha == 255 ? 0 : 77) << alpha;
    }
}

TEST_F(OvkXTccbDispTables, AlphaBlendingAt565)
{
    using namespace ovkx_tccb_disp_convert_test;
    const OvkXDispConverters c = OvkXTccbDisp::MakeConverters(16, false, kOvkXDispBasic);
    // Blends one pixel of a uniform tile over dest and returns the 16-bit result. The destination
    // is passed as two bytes, low byte first, and put together again in the same order.
    auto blend = [&c](uint8_t alpha, uint16_t dest) {
        std::vector<uint8_t> tile(kTile * kTile * 4);
        for (size_t i = 0; i < tile.size(); i += 4) {
            tile[i] = 255;
            tile[i + 1] = 128;
            tile[i + 2] = 64;
            tile[i + 3] = alpha;
        }
        uint8_t d[2] = {static_cast<uint8_t>(dest), static_cast<uint8_t>(dest >> 8)};
        c.blended(0, 0, 1, 1, kTile, kTile, tile.data(), kTile, kTile, d, 2);
        return static_cast<uint16_t>(d[0] | (d[1] << 8));
    };
    // Red 20, green 40 and blue 10 in 5-6-5.
    const uint16_t dest = (20 << 11) | (40 << 5) | 10;
    EXPECT_EQ(blend(0, dest), dest);
    EXPECT_EQ(blend(1, dest), dest);
    // The opaque source is cut to its field widths: red 64 >> 3 = 8, green 128 >> 2 = 32, blue 255
    // >> 3 = 31.
    EXPECT_EQ(blend(255, dest), (8 << 11) | (32 << 5) | 31);
    // Alpha 2: k = 0, so the destination's fields come back as 63 x v >> 4,
    // then shifted: nearly unchanged.
    const uint16_t two = blend(2, dest);
    // Red and blue are doubled to six bits first, so 20 becomes 40 and 10 becomes 20. Then 63 * 40
    // >> 4 = 157 gives red 19 and green 39, and 63 * 20 >> 4 = 78 gives blue 9, each one below
    // where it started.
    EXPECT_EQ(two >> 11, ((63 * 40) >> 4) >> 3);
    EXPECT_EQ((two >> 5) & 0x3F, ((63 * 40) >> 4) >> 2);
    EXPECT_EQ(two & 0x1F, ((63 * 20) >> 4) >> 3);
}

// Dithering to 5-6-5 never goes below 0 and never above the truncation;
// fraction 0 lowers three of the four positions, fraction 3 none.
TEST_F(OvkXTccbDispTables, Dither565StaysWithinTruncation)
{
    using namespace ovkx_tccb_disp_convert_test;
    const OvkXDispConverters c = OvkXTccbDisp::MakeConverters(0x8010, false, kOvkXDispBasic);
    for (int v = 0; v < 256; ++v) {
        std::vector<uint8_t> tile(kTile * kTile * 4);
        for (size_t i = 0; i < tile.size(); i += 4) {
            tile[i] = tile[i + 1] = tile[i + 2] = static_cast<uint8_t>(v);
            tile[i + 3] = 255;
        }
        std::vector<uint8_t> out(kTile * kTile * 2);
        c.wholeTile(kTile, kTile, tile.data(), out.data(), kTile * 2);
        // Counts how many pixels of the top left 2 x 2 block have a blue one level below plain
        // truncation.
        int lowered = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                const unsigned w = out[(y * kTile + x) * 2] | (out[(y * kTile + x) * 2 + 1] << 8);
                const int blue = w & 0x1F, green = (w >> 5) & 0x3F;
                EXPECT_LE(blue, v >> 3);
                EXPECT_GE(blue, (v >> 3) - 1);
                EXPECT_LE(green, v >> 2);
                lowered += blue < (v >> 3);
            }
        const int kLowered[4] = {3, 2, 1, 0};
        // The fraction is bits 1 and 2 of v. For v = 20 the level is 2 and the fraction is 2, so
        // one pixel of the four drops to 1. Below 8 the level is already 0 and cannot drop, so the
        // count is not checked there.
        if (v >= 8) {
            EXPECT_EQ(lowered, kLowered[(v >> 1) & 3]) << v;
        }
    }
}

// Error diffusion keeps cube colours exact and spreads the rest.
TEST_F(OvkXTccbDispTables, ErrorDiffusionToTheCube)
{
    using namespace ovkx_tccb_disp_convert_test;
    const OvkXDispConverters c = OvkXTccbDisp::MakeConverters(0x8008, false, kOvkXDispBasic);
    const uint8_t* cube = OvkXTccbDisp::GetColourCube();
    std::vector<uint8_t> tile(kTile * kTile * 4);
    for (size_t i = 0; i < tile.size(); i += 4) {
        // Entry 168 is copied exactly, so there is no error to pass on and each pixel has to map
        // back to 168.
        memcpy(&tile[i], cube + 168 * 4, 3);
        tile[i + 3] = 255;
    }
    std::vector<uint8_t> out(kTile * kTile);
    c.wholeTile(kTile, kTile, tile.data(), out.data(), kTile);
    for (uint8_t index : out)
        EXPECT_EQ(index, 168);

    // Grey 100 lies between cube levels: the mean of the chosen entries'
    // green stays near 100 although no entry holds it.
    for (size_t i = 0; i < tile.size(); i += 4)
        tile[i] = tile[i + 1] = tile[i + 2] = 100;
    c.wholeTile(kTile, kTile, tile.data(), out.data(), kTile);
    double sum = 0;
    int distinct = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        sum += cube[out[i] * 4 + 1];
        // Counts the pixels that differ from the first; a plain nearest-colour mapping of this
        // uniform tile would give 0.
        distinct += out[i] != out[0];
    }
    // Green 100 lies between the levels 93 and 139, so the mean can come near 100 only by mixing
    // entries.
    EXPECT_NEAR(sum / out.size(), 100.0, 8.0);
    EXPECT_GT(distinct, 0);

    // The row conversion of work-buffer mode diffuses in place.
    const OvkXDispConverters w = OvkXTccbDisp::MakeConverters(8, true, kOvkXDispBasic);
    std::vector<uint8_t> rows(tile);
    // Source and destination are the same buffer with the same stride. An index takes one byte
    // where a pixel took four, so row y still starts at y * kTile * 4 and its indexes fill the
    // first kTile bytes.
    w.finalRows(kTile, kTile, rows.data(), rows.data(), kTile * 4, kTile * 4);
    sum = 0;
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x)
            sum += cube[rows[y * kTile * 4 + x] * 4 + 1];
    EXPECT_NEAR(sum / (kTile * kTile), 100.0, 8.0);
}

// The row conversions of work-buffer mode work in place.
TEST_F(OvkXTccbDispTables, FinalRowsInPlace)
{
    using namespace ovkx_tccb_disp_convert_test;
    // Stays unchanged as the reference, while each format converts a copy of its own.
    const std::vector<uint8_t> tile = RandomTile(5);
    struct Case {
        uint32_t format;
        int bytes;
    };
    for (const Case& k : {Case{16, 2}, Case{24, 3}, Case{15, 2}, Case{0x800F, 2}, Case{0x8010, 2}}) {
        const OvkXDispConverters w = OvkXTccbDisp::MakeConverters(k.format, true, kOvkXDispBasic);
        std::vector<uint8_t> rows(tile);
        // The origin is state of the class, not of the converters, so it is set before the call.
        // The dithered formats are checked to within one level, which holds wherever the pattern
        // starts.
        OvkXTccbDisp::SetDitherOrigin(3, 6);
        EXPECT_EQ(w.finalRows(kTile, kTile, rows.data(), rows.data(), kTile * 4, kTile * 4), 0);
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                const uint8_t* s = &tile[(y * kTile + x) * 4];
                // Pixels get narrower inside a row, but the rows keep the 32-bit stride.
                const uint8_t* d = &rows[y * kTile * 4 + x * k.bytes];
                if (k.format == 24) {
                    EXPECT_EQ(d[0], s[0]);
                    EXPECT_EQ(d[2], s[2]);
                    continue;
                }
                const unsigned v = d[0] | (d[1] << 8);
                const int red = v >> 11;
                if (k.format == 16) {
                    EXPECT_EQ(v, ((s[2] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[0] >> 3));
                } else if (k.format == 15) {
                    // The 15-bit format keeps 5-6-5 positions: green loses three bits and is
                    // shifted by 6, so green 255 becomes 31 << 6 = 0x7C0 and bit 5 stays clear.
                    EXPECT_EQ(v, ((s[2] >> 3) << 11) | ((s[1] >> 3) << 6) | (s[0] >> 3));
                } else {
                    // Dithering may lower red by one level and never raises it.
                    EXPECT_TRUE(red == s[2] >> 3 || red == (s[2] >> 3) - 1) << std::hex << k.format;
                }
                // Masking off the dither flag lets this hold for both 15 and 0x800F.
                if ((k.format & 0xFF) == 15) {
                    EXPECT_EQ(v & 0x20, 0u);  // green's lowest bit stays 0
                }
            }
    }
}

// The SSE set's SSE2 copy and blend give the portable bytes.
TEST_F(OvkXTccbDispTables, Sse2FormsMatchThePortableForms)
{
    using namespace ovkx_tccb_disp_convert_test;
    const OvkXDispConverters portable = OvkXTccbDisp::MakeConverters(32, true, kOvkXDispBasic);
    const OvkXDispConverters sse = OvkXTccbDisp::MakeConverters(32, true, kOvkXDispSse);
    // If both sets shared one blend function, the comparison below would only test it against
    // itself.
    ASSERT_NE(portable.blended, sse.blended);
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const std::vector<uint8_t> tile = RandomTile(seed);
        // The seeds 101 to 108 keep the lower picture different from each tile used here.
        const std::vector<uint8_t> under = RandomTile(seed + 100);
        std::vector<uint8_t> a(under), b(under);
        portable.wholeTile(kTile, kTile, tile.data(), a.data(), kTile * 4);
        sse.wholeTile(kTile, kTile, tile.data(), b.data(), kTile * 4);
        EXPECT_EQ(a, b);
        struct Case {
            int left, top, width, height, scaled;
        };
        // Covers unscaled, enlarged and reduced tiles, with offsets and with odd widths such as 17
        // and 11 that do not divide into groups of four pixels. Each rectangle stays inside its
        // scaled tile: 7 + 11 = 18 of 20, for instance.
        for (const Case& k : {Case{0, 0, 32, 32, 32}, Case{3, 5, 17, 9, 32}, Case{0, 0, 31, 31, 64},
                              Case{7, 1, 11, 13, 20}, Case{0, 0, 5, 5, 5}}) {
            std::vector<uint8_t> p(under), q(under);
            portable.blended(k.left, k.top, k.width, k.height, kTile, kTile, tile.data(), k.scaled, k.scaled, p.data(),
                             kTile * 4);
            sse.blended(k.left, k.top, k.width, k.height, kTile, kTile, tile.data(), k.scaled, k.scaled, q.data(),
                        kTile * 4);
            // Compares the whole buffers, so a write outside the requested rectangle fails as well
            // as a wrong colour inside it.
            EXPECT_EQ(p, q) << seed << " " << k.scaled;
        }
    }
}
