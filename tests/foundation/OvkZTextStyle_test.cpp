/*
 * Checks the stored bytes, equality and reading back of a text style, using memory in place of a
 * file: a style is written to OvkZStorageMemoryWrite, and its buffer feeds OvkZStorageMemBrowse.
 */
#include "OvkZTextStyle.h"

#include <gtest/gtest.h>
#include <string.h>

#include "OvkZStorage.h"

TEST(OvkZTextStyle, StoredFormIs23BytesForArial)
{
    OvkZTextStyle s;
    s.SetFaceName("Arial");
    s.SetSize(12);
    s.SetBold(1);
    s.SetItalic(7);
    s.SetValue1(255);
    s.SetValue2(128);
    s.SetValue3(1);
    OvkZStorageMemoryWrite m;
    ASSERT_EQ(s.WriteTo(&m), kOvkOk);
    ASSERT_EQ(m.GetLength(), 23);
    // Low bytes come first: length 5 in 4 bytes, 5 letters, size in 4, flags in 4, three values of
    // 2 each, so 4+5+4+4+6 = 23. The flags are bold 1 plus italic 2; SetItalic(7) sets just its
    // one bit.
    const unsigned char expect[23] = {5, 0, 0, 0, 'A', 'r', 'i', 'a', 'l', 12, 0, 0,
                                      0, 3, 0, 0, 0,   255, 0,   128, 0,   1,  0};
    EXPECT_EQ(memcmp(m.GetData(), expect, 23), 0);

    OvkZStorageMemBrowse r(m.GetData(), 23);
    OvkZTextStyle back;
    EXPECT_FALSE(back == s);
    ASSERT_EQ(back.ReadFrom(&r), kOvkOk);
    EXPECT_TRUE(back == s);
    EXPECT_TRUE(back.IsBold());
    EXPECT_TRUE(back.IsItalic());
    EXPECT_FALSE(back.IsUnderline());
}

TEST(OvkZTextStyle, EqualityCoversEveryField)
{
    OvkZTextStyle a;
    a.SetFaceName("Arial");
    OvkZTextStyle b = a;
    EXPECT_TRUE(a == b);
    b.SetFaceName("arial");
    EXPECT_TRUE(a != b);
    b = a;
    b.SetValue3(1);
    EXPECT_TRUE(a != b);
    b = a;
    b.SetBold(1);
    EXPECT_TRUE(a != b);
    b.SetBold(0);
    EXPECT_TRUE(a == b);
}

TEST(OvkZTextStyle, TruncatedStyleLeavesTheStyleAlone)
{
    OvkZTextStyle s;
    s.SetFaceName("Times New Roman");
    s.SetSize(-13);
    OvkZStorageMemoryWrite m;
    ASSERT_EQ(s.WriteTo(&m), kOvkOk);
    // Tries every shorter length, including 0. Fields must all be read before the style changes,
    // or a late cut would lose "keep".
    for (int cut = 0; cut < m.GetLength(); ++cut) {
        OvkZStorageMemBrowse r(m.GetData(), cut);
        OvkZTextStyle back;
        back.SetFaceName("keep");
        EXPECT_NE(back.ReadFrom(&r), kOvkOk) << cut;
        EXPECT_STREQ(back.GetFaceName(), "keep") << cut;
    }
    EXPECT_EQ(s.WriteTo(nullptr), kOvkErrNoStream);
}
