/*
 * Checks the CRC-32 routine against a known check value, against zlib and against itself when the
 * data arrives in two parts. Null, empty or negative-length input is expected to give 0.
 */
#include "OvkZCrc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

TEST(OvkZCrc32, PublishedCheckValue)
{
    EXPECT_EQ(OvkZCrc32::ComputeString("123456789"), 0xCBF43926u);
    EXPECT_EQ(OvkZCrc32::Compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(OvkZCrc32::ComputeString(""), 0u);
    EXPECT_EQ(OvkZCrc32::ComputeString(nullptr), 0u);
    EXPECT_EQ(OvkZCrc32::Compute(nullptr, 5), 0u);
    EXPECT_EQ(OvkZCrc32::Compute("x", -1), 0u);
}

// zlib's CRC-32 is the same published checksum: compare over odd lengths.
TEST(OvkZCrc32, AgreesWithZlib)
{
    std::vector<unsigned char> data(5000);
    unsigned int seed = 12345;
    for (auto& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    for (int n : {1, 2, 3, 7, 255, 256, 257, 4999, 5000}) {
        unsigned int expect = static_cast<unsigned int>(crc32(0, data.data(), static_cast<uInt>(n)));
        EXPECT_EQ(OvkZCrc32::Compute(data.data(), n), expect) << n;
        // Update continues from an earlier result. For n of 1 or 2 the first part is empty, so its
        // result of 0 must also work as a start value.
        unsigned int split = OvkZCrc32::Update(OvkZCrc32::Compute(data.data(), n / 3), data.data() + n / 3, n - n / 3);
        EXPECT_EQ(split, expect) << n;
    }
}
