// The block rotation of scrambled pictures: turns that undo each other, and
// the key's permutation and codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string.h>

#include "OvkBHJImageWriter.h"

namespace {
namespace ovkbh_xfer_table_test {

void Fill(int16_t* block)
{
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<int16_t>(i * 3 - 50);
}

TEST(OvkBHXferTable, TurnsUndoEachOther)
{
    int16_t block[64], original[64];
    Fill(original);
    memcpy(block, original, sizeof block);
    OvkBHXferTable::RotateBlock(block, 2);
    EXPECT_EQ(block[1], -original[1]);  // (0, 1): odd
    EXPECT_EQ(block[9], original[9]);   // (1, 1): even
    OvkBHXferTable::RotateBlock(block, 2);
    EXPECT_EQ(memcmp(block, original, sizeof block), 0);

    OvkBHXferTable::RotateBlock(block, 1);
    EXPECT_EQ(block[1], -original[8]);  // transposed, odd column negated
    EXPECT_EQ(block[8], original[1]);
    OvkBHXferTable::RotateBlock(block, 3);
    EXPECT_EQ(memcmp(block, original, sizeof block), 0);

    OvkBHXferTable::RotateBlock(block, 0);
    EXPECT_EQ(memcmp(block, original, sizeof block), 0);
}

TEST(OvkBHXferTable, PermutationFromTheKey)
{
    OvkBHXferTable a, b;
    ASSERT_TRUE(a.Build("secret", 50));
    ASSERT_TRUE(b.Build("secret", 50));
    std::vector<int32_t> entries;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(a.Entry(i), b.Entry(i));
        entries.push_back(a.Entry(i));
    }
    std::sort(entries.begin(), entries.end());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(entries[i], i);
    EXPECT_EQ(a.Entry(-1), -1);
    EXPECT_EQ(a.Entry(50), 50);
    // Codes in turn, starting again after the last; the inverse swaps 1 and 3.
    for (int i = 0; i < 120; ++i) {
        const int code = a.Next();
        const int inverse = b.NextInverse();
        EXPECT_EQ(code, a.Entry(i % 50) & 3);
        EXPECT_EQ(inverse, code == 1 ? 3 : (code == 3 ? 1 : code));
    }
    EXPECT_FALSE(a.Build("secret", 0));
}

}  // namespace ovkbh_xfer_table_test
}  // namespace
