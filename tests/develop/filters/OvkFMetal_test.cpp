// The metallic look: its index with the reciprocal division and the folds
// at both ends, the colour and grey modes in every format, the alpha modes
// of 32-bit rows, and the analysis pass over rows of every depth.
#include "OvkFPointFilter.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "OvkZPGCurve.h"

namespace {
namespace ovkf_metal_test {

// The defaults can be read from a filter that has not been set up, so a throwaway one serves here
// and tests change single fields of the result.
OvkFMetal::Block Defaults()
{
    OvkFMetal::Block b;
    OvkFMetal f;
    EXPECT_EQ(f.GetDefaultParameter(&b), kOvkOk);
    return b;
}

// The row and the whole image get the same size; fields not named here keep what Init() gives
// them.
OvkFImageDescription Describe(int bits, int width, int height, uint8_t channelMode = 0)
{
    OvkFImageDescription d;
    d.Init();
    d.bitsPerPixel = bits;
    d.width = d.imageWidth = width;
    d.height = d.imageHeight = height;
    d.channelMode = channelMode;
    return d;
}

// Rows of bytes handed out one per pull.
struct Bytes {
    // Each row is as long as its own depth needs, with no padding, and Pull copies that length;
    // the receiver's buffer must hold a full row at the described depth.
    std::vector<std::vector<uint8_t>> rows;
    size_t next = 0;
    static OvkZResult Pull(void* context, void* row)
    {
        Bytes* s = static_cast<Bytes*>(context);
        // Running out answers a number picked to be recognisable, so a test can tell that the
        // filter passes the pull's own error on.
        if (s->next >= s->rows.size())
            return -4321;
        memcpy(row, s->rows[s->next].data(), s->rows[s->next].size());
        ++s->next;
        return kOvkOk;
    }
};

// Sets the filter up for a single row of count pixels and changes them in place, so no row is
// pulled. The filter stays set up afterwards, which lets callers ask it for MetalIndex or
// EffectColour with the same settings. A failed ASSERT leaves only this helper, not the calling
// test.
void RunPixels(OvkFMetal* f, int bits, void* pixels, int count, OvkFMetal::Block* b, uint8_t channelMode = 0)
{
    const OvkFImageDescription d = Describe(bits, count, 1, channelMode);
    ASSERT_EQ(f->Setup(&d, nullptr, Bytes::Pull, b), kOvkOk);
    ASSERT_EQ(f->ProcessRowInPlace(pixels, count), kOvkOk);
}

}  // namespace ovkf_metal_test
}  // namespace

TEST(OvkFMetal, DefaultsOnBlackAndWhite)
{
    OvkFMetal f;
    uint8_t p[6] = {0, 0, 0, 255, 255, 255};
    ovkf_metal_test::RunPixels(&f, 24, p, 2, nullptr);
    uint8_t e[3];
    // Black does not stay black under the defaults: it takes the colour of hue 35, saturation 255
    // and value 103.
    OvkHsvToRgb(35, 255, 103, &e[0], &e[1], &e[2]);
    EXPECT_EQ(p[0], e[0]);
    EXPECT_EQ(p[1], e[1]);
    EXPECT_EQ(p[2], e[2]);
    EXPECT_EQ(f.MetalIndex(255, 255, 255, false), 254);  // 2550 / 10 falls one short
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(p[4], 255);
    EXPECT_EQ(p[5], 255);
}

TEST(OvkFMetal, IndexFoldsAtBothEnds)
{
    using namespace ovkf_metal_test;
    struct Case {
        int offset;
        int c;
        bool sixteen;
        int index;
    };
    // weights 1, 0, 0 and divisor 1: the index is c (one short) plus the offset.
    const Case cases[] = {{300, 0, false, 210}, {-20, 0, false, 20},  {0, 255, false, 254}, {600, 0, false, 0},
                          {0, 4087, true, 255}, {5000, 0, true, 198}, {-160, 0, true, 10},  {0, 65535, true, 0}};
    // Past 255 the index folds back as 510 - index, and below 0 it changes sign: 300 gives 210,
    // -20 gives 20. What is still negative after the upper fold ends at 0, as with 510 - 600 =
    // -90. The 16-bit cases fit the same rule after a division by 16: 5000 / 16 = 312 and 510 -
    // 312 = 198, while -160 gives 10.
    for (const Case& c : cases) {
        OvkFMetal f;
        OvkFMetal::Block b = Defaults();
        b.weight0 = 1;
        b.weight1 = b.weight2 = 0;
        b.divisor = 1;
        b.offset = c.offset;
        // One 48-bit set-up serves the 8-bit cases too, because the last argument of MetalIndex
        // picks the scale, not the depth given here.
        const OvkFImageDescription d = Describe(48, 1, 1);
        ASSERT_EQ(f.Setup(&d, nullptr, Bytes::Pull, &b), kOvkOk);
        EXPECT_EQ(f.MetalIndex(c.c, 0, 0, c.sixteen), c.index) << c.offset << " " << c.c;
    }
}

TEST(OvkFMetal, GreyModeOnWideRowsAndTheFourthChannel)
{
    OvkFMetal::Block b = ovkf_metal_test::Defaults();
    // A hue of -1 selects the grey mode, in which all three channels receive the same table value.
    b.hue = -1;
    for (int bits : {48, 64}) {
        OvkFMetal f;
        const int words = bits / 16;
        std::vector<uint16_t> p = {1000, 2000, 3000, 1234, 4087, 4087, 4087, 555};
        p.resize(size_t(2 * words));
        // Cutting the eight words to six would leave 1234, meant as a fourth channel, as the first
        // colour of the second pixel, so the three-word list is written out afresh.
        if (words == 3)
            p = {1000, 2000, 3000, 4087, 4087, 4087};
        ovkf_metal_test::RunPixels(&f, bits, p.data(), 2, &b);
        // The original colour is spelled out because p has already been overwritten, and the index
        // is asked after the run because it depends on the settings from Setup.
        const int i0 = f.MetalIndex(1000, 2000, 3000, true);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(p[size_t(c)], OvkFMetal::kValueTable[i0] * 16 + 7) << bits;
        if (words == 4) {
            EXPECT_EQ(p[3], 1234);
        }
    }
}

TEST(OvkFMetal, AlphaModesOfThirtyTwoBitRows)
{
    const uint8_t pixel[4] = {40, 90, 200, 0};
    // Mode 1 blends the effect in by alpha and mode 2 by 255 - alpha. Mode 0 does not blend: alpha
    // scales the index before the colour is looked up.
    for (uint8_t mode : {1, 2, 0}) {
        for (int a : {0, 128, 255}) {
            OvkFMetal f;
            uint8_t p[4] = {pixel[0], pixel[1], pixel[2], uint8_t(a)};
            ovkf_metal_test::RunPixels(&f, 32, p, 1, nullptr, mode);
            uint8_t e[3];
            const int index = f.MetalIndex(pixel[0], pixel[1], pixel[2], false);
            EXPECT_EQ(p[3], a);
            if (mode == 0) {
                // With an index of 100 and alpha 128 the colour is that of 100 x 128 / 255 = 50.
                // At alpha 0 it is the colour of index 0, not the original pixel.
                f.EffectColour(index * a / 255, false, e);
                EXPECT_EQ(0, memcmp(p, e, 3)) << a;
                continue;
            }
            f.EffectColour(index, false, e);
            const int weight = mode == 1 ? a : 255 - a;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(p[c], OvkFMetal::BlendToward(pixel[c], e[c], weight)) << int(mode) << " " << a;
            // Weight 0 comes up for mode 1 at alpha 0 and mode 2 at alpha 255. Comparing with the
            // source pixel itself keeps this check independent of BlendToward.
            if (weight == 0) {
                EXPECT_EQ(0, memcmp(p, pixel, 3));
            }
        }
    }
    EXPECT_EQ(OvkFMetal::BlendToward(10, 20, 128), 16);  // ceil(128 x 10 / 255) = 6
    // Going down, the size of the step is rounded up as well: 20 - 6 = 14, the mirror of the step
    // above.
    EXPECT_EQ(OvkFMetal::BlendToward(20, 10, 128), 14);
}

// The analysis reads rows at their real depth (it once read every row as
// 24 bits into a buffer too small for wider pixels): the same picture gives
// the same offset in every format.
TEST(OvkFMetal, PreScanOverEveryDepth)
{
    using namespace ovkf_metal_test;
    // At 24 bits a row takes 111 bytes, which is not a multiple of four, so code that assumes
    // padded rows would go wrong.
    const int width = 37, height = 5;
    std::vector<uint8_t> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            colours.push_back(uint8_t(120 + x));
            colours.push_back(uint8_t(150 + y * 3));
            // All three channels stay inside a byte over this size: up to 156, 162 and 246.
            colours.push_back(uint8_t(210 + (x % 40)));
        }
    int offsets[4];
    int k = 0;
    for (int bits : {24, 32, 48, 64}) {
        Bytes source;
        for (int y = 0; y < height; ++y) {
            std::vector<uint8_t> row;
            for (int x = 0; x < width; ++x) {
                const uint8_t* c = &colours[size_t(y * width + x) * 3];
                if (bits <= 32) {
                    row.insert(row.end(), c, c + 3);
                    if (bits == 32)
                        row.push_back(255);
                } else {
                    for (int i = 0; i < bits / 16; ++i) {
                        // Widening by 16 and adding 7 is undone by a division by 16, so each depth
                        // carries the same colours; 4087 is 255 x 16 + 7, the wide form of the
                        // opaque 255 used at 32 bits. The low byte goes first.
                        const uint16_t v = i < 3 ? uint16_t(c[i] * 16 + 7) : 4087;
                        row.push_back(uint8_t(v));
                        row.push_back(uint8_t(v >> 8));
                    }
                }
            }
            source.rows.push_back(row);
        }
        OvkFMetal f;
        OvkFMetal::Block b = Defaults();
        // A marker value: if PreScan left the offset alone, all four results would agree at 77, so
        // the first one is also checked to differ from it.
        b.offset = 77;
        const OvkFImageDescription d = Describe(bits, width, height);
        ASSERT_EQ(f.PreScan(&d, Bytes::Pull, &source, &b, 0), kOvkOk) << bits;
        EXPECT_EQ(source.next, size_t(height));
        offsets[k++] = b.offset;
    }
    EXPECT_NE(offsets[0], 77);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(offsets[i], offsets[0]) << i;
}

TEST(OvkFMetal, FlatSkinLandsOnTheTarget)
{
    using namespace ovkf_metal_test;
    Bytes source;
    source.rows.assign(4, std::vector<uint8_t>());
    for (auto& r : source.rows)
        for (int x = 0; x < 8; ++x)
            r.insert(r.end(), {110, 150, 220});
    OvkFMetal f;
    OvkFMetal::Block b = Defaults();
    const OvkFImageDescription d = Describe(24, 8, 4);
    ASSERT_EQ(f.PreScan(&d, Bytes::Pull, &source, &b, 0), kOvkOk);
    // Every pixel has the same index, so the offset found is simply its distance from 160; an
    // index of 140 would need 20. The index includes the filter's offset, so it is asked before b
    // with its new offset goes into a Setup.
    EXPECT_EQ(b.offset, 160 - f.MetalIndex(110, 150, 220, false));
}

TEST(OvkFMetal, RefusalsAndBadDivisors)
{
    using namespace ovkf_metal_test;
    OvkFMetal f;
    for (int bits : {8, 16, 80}) {
        const OvkFImageDescription d = Describe(bits, 4, 4);
        EXPECT_EQ(f.Setup(&d, nullptr, Bytes::Pull, nullptr), kOvkFErrBitsPerPixel);
        OvkFMetal::Block b = Defaults();
        // The context is null and Pull would dereference it, so the depth has to be refused before
        // the first pull.
        EXPECT_EQ(f.PreScan(&d, Bytes::Pull, nullptr, &b, 0), kOvkFErrBitsPerPixel);
    }
    for (int divisor : {0, -1, INT32_MIN}) {
        OvkFMetal::Block b = Defaults();
        b.divisor = divisor;
        const OvkFImageDescription d = Describe(24, 4, 4);
        EXPECT_EQ(f.Setup(&d, nullptr, Bytes::Pull, &b), kOvkFErrGeneral) << divisor;
        uint8_t p[3] = {1, 2, 3};
        EXPECT_EQ(f.ProcessRowInPlace(p, 1), kOvkFErrBitsPerPixel);  // nothing was kept
        Bytes source;
        EXPECT_EQ(f.PreScan(&d, Bytes::Pull, &source, &b, 0), kOvkFErrGeneral);
        // The divisor is checked before any row is taken, so a refused analysis leaves the source
        // at its start.
        EXPECT_EQ(source.next, 0u);
    }
    Bytes empty;
    OvkFMetal::Block b = Defaults();
    const OvkFImageDescription d = Describe(24, 4, 4);
    // The first pull fails here, and its own code must come back rather than one of the filter's.
    EXPECT_EQ(f.PreScan(&d, Bytes::Pull, &empty, &b, 0), -4321);
}
