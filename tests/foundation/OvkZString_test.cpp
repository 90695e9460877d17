#include "OvkZString.h"

#include <gtest/gtest.h>

TEST(OvkZString, DefaultAndNullAreEmpty)
{
    OvkZString a;
    OvkZString b(static_cast<const char*>(nullptr));
    ASSERT_NE(static_cast<const char*>(a), nullptr);
    EXPECT_STREQ(a, "");
    EXPECT_STREQ(b, "");
    b = "x";
    b = static_cast<const char*>(nullptr);
    EXPECT_TRUE(b.IsEmpty());
}
