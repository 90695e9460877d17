// The inverse DCT: the DC-only figure, the prescaled table, and the vector
// form against the portable form on every kind of block.
#include <gtest/gtest.h>

#include <random>

#include "OvkBHJCoefWriter.h"

namespace {
namespace ovkb_hjidct_test {

const uint16_t kLuminance[64] = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99,
};

TEST(OvkBHJIDCT, DcOnlyBlockGivesFourTimesTheSampleValue)
{
    OvkBHJIDCT idct;
    uint16_t quant[64];
    for (int i = 0; i < 64; ++i)
        quant[i] = 16;
    idct.SetQuantTable(quant);
    int16_t coef[64] = {};
    coef[0] = 10;
    int32_t out[64];
    for (int vector = 0; vector < 2; ++vector) {
        if (vector)
            idct.TransformVector(coef, out, 8);
        else
            idct.TransformPortable(coef, out, 8);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(out[i], 80) << i;
    }
}

TEST(OvkBHJIDCT, PrescaledTable)
{
    OvkBHJIDCT idct;
    uint16_t quant[64];
    for (int i = 0; i < 64; ++i)
        quant[i] = 1;
    idct.SetQuantTable(quant);
    EXPECT_EQ(idct.scaledQuant[0], 128);
    EXPECT_EQ(idct.scaledQuant[1], 177);  // 1.3870399 x 128
    EXPECT_EQ(idct.scaledQuant[9], 246);  // 1.3870399^2 x 128
    EXPECT_EQ(idct.scaledQuant[63], 9);   // 0.27589938^2 x 128
    EXPECT_TRUE(idct.quantFits16);
    // A quantiser of 255 at (1, 1) needs more than 16 bits.
    quant[9] = 255;
    idct.SetQuantTable(quant);
    EXPECT_EQ(idct.scaledQuant[9], 62795);
    EXPECT_FALSE(idct.quantFits16);
}

TEST(OvkBHJIDCT, VectorFormEqualsPortableForm)
{
    std::mt19937 random(1234);
    uint16_t tables[3][64];
    for (int i = 0; i < 64; ++i) {
        tables[0][i] = kLuminance[i];
        tables[1][i] = static_cast<uint16_t>(1 + random() % 255);  // some need 32 bits
        tables[2][i] = static_cast<uint16_t>(random());            // 16-bit DQT values
    }
    for (const uint16_t* quant : tables) {
        OvkBHJIDCT idct;
        idct.SetQuantTable(quant);
        // Blocks whose coefficients lie only where the vector form takes a
        // shorter way: row 0, rows 0..3, columns 0..3, the 4 x 4 corner;
        // with small values and with any value damaged data give.
        struct Region {
            int rows, columns;
        };
        const Region kRegions[] = {{1, 8}, {4, 8}, {8, 4}, {4, 4}, {1, 4}, {2, 1}};
        for (int n = 0; n < 6000; ++n) {
            int16_t coef[64] = {};
            const int kind = n % 8;
            const Region region = kind >= 4 ? kRegions[(n / 8) % 6] : Region{8, 8};
            for (int i = 0; i < 64; ++i) {
                if (kind == 0 && i > 0)
                    break;  // DC only
                if (i / 8 >= region.rows || i % 8 >= region.columns)
                    continue;
                if ((kind == 1 || kind == 6) && (random() % 4) != 0)
                    continue;                                                      // sparse
                coef[i] = kind == 3 || kind == 5 ? static_cast<int16_t>(random())  // anything damaged data give
                                                 : static_cast<int16_t>(static_cast<int>(random() % 129) - 64);
            }
            if (kind == 2)
                for (int r = 1; r < 8; ++r)
                    coef[r * 8 + (n % 8)] = 0;  // one column without AC
            int32_t a[64], b[64];
            idct.TransformPortable(coef, a, 8);
            idct.TransformVector(coef, b, 8);
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(a[i], b[i]) << "block " << n << " sample " << i;
        }
    }
}

}  // namespace ovkb_hjidct_test
}  // namespace
