/*
 * Checks three routines that blend rows of four-byte pixels, each against its own formula written
 * out per byte. The fourth source byte is the alpha, and the fourth destination byte has to
 * survive unchanged. The formulas round differently, so the routines are not interchangeable byte
 * for byte. The later tests cover BlendArrayRect, which clips a rectangle and hands the rows to a
 * routine, and the choice of a routine from the processor's feature word.
 */
#include "OvkZTccbRaster.h"

#include "OvkCpuFeatures.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <vector>

namespace {
namespace ovkz_raster_blend_test {

// The three formulas written out plainly, per colour byte.
int TableByte(int s, int d, int a)
{
    // Adding 254 before the division rounds up: source 1 over 0 at alpha 1 gives n = 1 and (1 +
    // 254) / 255 = 1, not 0.
    const int n = a * s + (255 - a) * d;
    return (n + 254) / 255;
}
// The two weights add up to 32640, not 32768, so the result falls slightly low at both ends of
// alpha: at alpha 0 a destination byte of 40 becomes 40 * 32640 >> 15 = 39.
int VectorByte(int s, int d, int a)
{
    return (s * 128 * a + d * (32640 - 128 * a)) >> 15;
}
// The weights add up to 255 * 32897 = 8388735, just over 2^23 = 8388608, so equal source and
// destination bytes come back unchanged. The early returns agree with what the weighted form gives
// for alpha 0 and 255.
int IntegerByte(int s, int d, int a)
{
    if (a == 255)
        return s;
    if (a == 0)
        return d;
    const int64_t w = int64_t(a) * 32897;
    return static_cast<int>((s * w + d * (8388735 - w)) >> 23);
}

struct Routine {
    const char* name;
    OvkZBlendRowsProc proc;
    int (*expect)(int, int, int);
    uint8_t answer;
};
// The order is relied on: the expected figures in FiguresOfTheThreePaths are matched to these
// entries by index.
const Routine kRoutines[] = {
    {"table", OvkZTccbRaster::BlendRowsTable, TableByte, 0},
    {"vector", OvkZTccbRaster::BlendRowsVector, VectorByte, 1},
    {"integer", OvkZTccbRaster::BlendRowsInteger, IntegerByte, 0},
};

// Every alpha against a spread of source and destination bytes, in rows of
// odd width so that the vector routine's single last pixel is covered.
TEST(OvkZRasterBlend, EachRoutineGivesItsFormulasBytes)
{
    const int values[] = {0, 1, 2, 50, 100, 127, 128, 200, 254, 255};
    for (const Routine& r : kRoutines) {
        for (int a = 0; a < 256; ++a) {
            const int width = 7;
            std::vector<uint8_t> src, dst, before;
            for (int s : values)
                for (int d : values) {
                    src.insert(src.end(), {uint8_t(s), uint8_t(255 - s), uint8_t(s / 2), uint8_t(a)});
                    dst.insert(dst.end(), {uint8_t(d), uint8_t(d / 3), uint8_t(255 - d), uint8_t(d ^ 0x5A)});
                }
            // The 10 x 10 value pairs make 100 pixels, which rows of 7 do not divide; five filler
            // pixels bring them to 105, or 15 rows. The fillers are compared too.
            while (src.size() % (width * 4) != 0) {
                src.insert(src.end(), {1, 2, 3, uint8_t(a)});
                dst.insert(dst.end(), {9, 8, 7, 6});
            }
            before = dst;
            const int rows = static_cast<int>(src.size() / (width * 4));
            EXPECT_EQ(r.proc(src.data(), width, 0, dst.data(), rows, 0), r.answer);
            OvkZTccbRaster::EndVectorState();
            for (size_t i = 0; i < dst.size(); ++i) {
                // The blend works in place, so the expected byte has to come from the copy taken
                // before the call.
                const int expect = (i % 4 == 3) ? before[i] : r.expect(src[i], before[i], a);
                ASSERT_EQ(dst[i], expect) << r.name << " a=" << a << " byte " << i;
            }
        }
    }
}

TEST(OvkZRasterBlend, FiguresOfTheThreePaths)
{
    const uint8_t src[4] = {100, 100, 100, 128};
    // The exact value is 100 * 128 / 255 = 50.2: the table path rounds up, the other two cut off.
    const int expect[3] = {51, 50, 50};
    for (int i = 0; i < 3; ++i) {
        uint8_t dst[4] = {0, 0, 0, 77};
        kRoutines[i].proc(src, 1, 0, dst, 1, 0);
        OvkZTccbRaster::EndVectorState();
        EXPECT_EQ(dst[0], expect[i]) << kRoutines[i].name;
        EXPECT_EQ(dst[3], 77) << kRoutines[i].name;
    }
    // Full alpha: the vector path stops one short.
    const uint8_t white[4] = {255, 255, 255, 255};
    // On the vector path 255 * 128 * 255 = 8323200, and shifted right by 15 that is 254.
    const int full[3] = {255, 254, 255};
    for (int i = 0; i < 3; ++i) {
        uint8_t dst[4] = {0, 0, 0, 3};
        kRoutines[i].proc(white, 1, 0, dst, 1, 0);
        OvkZTccbRaster::EndVectorState();
        EXPECT_EQ(dst[0], full[i]) << kRoutines[i].name;
        EXPECT_EQ(dst[3], 3) << kRoutines[i].name;
    }
}

TEST(OvkZRasterBlend, RectangleBlendHonoursClipAndSkips)
{
    // 5 x 4 source, 6 x 5 destination; blend (1,1)-(4,3) to (3,3): the clip
    // keeps 3 x 2 source pixels, the destination cuts it to 3 x 2.
    const int sw = 5, sh = 4, dw = 6, dh = 5;
    std::vector<uint8_t> src(sw * sh * 4), dst(dw * dh * 4, 40);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i % 4 == 3 ? 64 + i : 200 + i % 50);
    for (const Routine& r : kRoutines) {
        std::vector<uint8_t> out = dst;
        EXPECT_EQ(
            OvkZTccbRaster::BlendArrayRect(src.data(), sw, sh, OvkZRect(1, 1, 4, 3), out.data(), dw, dh, 3, 3, r.proc),
            r.answer);
        OvkZTccbRaster::EndVectorState();
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                for (int k = 0; k < 4; ++k) {
                    const size_t di = (size_t(y) * dw + x) * 4 + k;
                    int expect = 40;
                    if (k < 3 && x >= 3 && y >= 3) {
                        // Source pixel (1, 1) lands on (3, 3), so the source position is the
                        // destination position less 2 on both axes.
                        const size_t si = (size_t(y - 2) * sw + (x - 2)) * 4;
                        expect = r.expect(src[si + k], 40, src[si + 3]);
                    }
                    ASSERT_EQ(out[di], expect) << r.name << " " << x << "," << y << "," << k;
                }
    }
    // Without a routine: the integer formula.
    std::vector<uint8_t> out = dst;
    EXPECT_EQ(
        OvkZTccbRaster::BlendArrayRect(src.data(), sw, sh, OvkZRect(0, 0, 5, 4), out.data(), dw, dh, 0, 0, nullptr), 0);
    EXPECT_EQ(out[0], IntegerByte(src[0], 40, src[3]));
    EXPECT_EQ(out[3], 40);
}

TEST(OvkZRasterBlend, ChoiceFollowsTheFeatureWord)
{
    const uint32_t intelP6 = (kOvkCpuVendorIntel << kOvkCpuVendorShift) | kOvkCpuClassP6;
    // For the P6 class the routine depends on both the flag and the MMX bit: vector needs MMX and
    // a false flag, otherwise the integer routine is expected. The K7 and later Intel classes get
    // the table routine with the flag set, and the K7's MMX bit does not change that.
    EXPECT_EQ(OvkZTccbRaster::ChooseBlendRoutine(false, intelP6 | kOvkCpuHasMmx), OvkZTccbRaster::BlendRowsVector);
    EXPECT_EQ(OvkZTccbRaster::ChooseBlendRoutine(true, intelP6 | kOvkCpuHasMmx), OvkZTccbRaster::BlendRowsInteger);
    EXPECT_EQ(OvkZTccbRaster::ChooseBlendRoutine(false, intelP6), OvkZTccbRaster::BlendRowsInteger);
    const uint32_t amdK7 = (kOvkCpuVendorAmd << kOvkCpuVendorShift) | kOvkCpuClassAmdK7;
    EXPECT_EQ(OvkZTccbRaster::ChooseBlendRoutine(true, amdK7 | kOvkCpuHasMmx), OvkZTccbRaster::BlendRowsTable);
    const uint32_t intelLater = (kOvkCpuVendorIntel << kOvkCpuVendorShift) | kOvkCpuClassLater;
    EXPECT_EQ(OvkZTccbRaster::ChooseBlendRoutine(true, intelLater), OvkZTccbRaster::BlendRowsTable);
}

}  // namespace ovkz_raster_blend_test
}  // namespace
