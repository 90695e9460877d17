/*
 * Runs Sort over a table of lists, the empty one included, and compares the exact spelling, so the
 * order of "alpha" and "ALPHA" is checked too.
 */
#include <gtest/gtest.h>

#include "CBCT_SmallCtrls.h"

TEST(CBCT_SortStringArray, SortsWithoutRegardToCase)
{
    struct Case {
        std::vector<const char*> in;
        std::vector<const char*> out;
    };
    // Digits are compared as characters, not as numbers: "folder10" comes before "Folder2" because
    // '1' is less than '2'.
    const Case kCases[] = {
        {{"b", "A", "c"}, {"A", "b", "c"}},
        {{}, {}},
        {{"only"}, {"only"}},
        {{"Zeta", "alpha", "ALPHA", "beta"}, {"alpha", "ALPHA", "beta", "Zeta"}},  // equal names keep their order
        {{"folder10", "Folder2", "folder1"}, {"folder1", "folder10", "Folder2"}},
    };
    for (const Case& c : kCases) {
        CBCT_SortStringArray a;
        for (const char* s : c.in)
            a.Add(s);
        a.Sort();
        ASSERT_EQ(a.GetSize(), static_cast<INT_PTR>(c.out.size()));
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_STREQ(a[static_cast<INT_PTR>(i)], c.out[i]);
    }
}
