// The readers' shared 3-to-4-byte expansion: the SSE2 form against the
// portable one, byte for byte, in both byte orders, at every length around
// the vector steps, from unaligned sources, with the bytes behind the row
// left alone; and the portable form's own figures.
#include <gtest/gtest.h>

#include <vector>

#include "OvkESourceReader.h"

TEST(OvkERowPixels, VectorExpansionEqualsThePortableOne)
{
    std::vector<uint8_t> source(3 * 80 + 16);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 53 + (i >> 2));
    const size_t kGuard = 16;
    for (bool swap : {false, true})
        for (int64_t n = 0; n <= 70; ++n)
            for (int from = 0; from < 4; ++from)
                for (uint8_t fourth : {uint8_t(0), uint8_t(255), uint8_t(0xA5)}) {
                    std::vector<uint8_t> vector(static_cast<size_t>(n) * 4 + kGuard, 0xEE);
                    std::vector<uint8_t> portable = vector;
                    OvkEThreeToFourBytes(source.data() + from, vector.data(), n, swap, fourth);
                    OvkEThreeToFourBytesPortable(source.data() + from, portable.data(), n, swap, fourth);
                    ASSERT_EQ(vector, portable) << "swap " << swap << " n " << n << " from " << from;
                    for (size_t k = static_cast<size_t>(n) * 4; k < vector.size(); ++k)
                        ASSERT_EQ(vector[k], 0xEE) << "written past the row, n " << n;
                }
}

TEST(OvkERowPixels, PortableExpansionKeepsOrSwapsTheBytes)
{
    const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
    uint8_t out[8];
    OvkEThreeToFourBytesPortable(in, out, 2, false, 9);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>({1, 2, 3, 9, 4, 5, 6, 9}));
    OvkEThreeToFourBytesPortable(in, out, 2, true, 7);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>({3, 2, 1, 7, 6, 5, 4, 7}));
}
