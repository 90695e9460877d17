/*
 * Checks that file extensions match whole, in upper or lower case and with or without the leading
 * dot, and that null, empty and lone-dot input is refused.
 */
#include "OvkZFileKind.h"

#include <gtest/gtest.h>

TEST(OvkZFileKind, OwnSideFileExtensions)
{
    struct Case {
        const char* ext;
        bool own;
    };
    const Case kCases[] = {{".IIF", true},  {"dhf", true},    {"Daf", true}, {".imf", true}, {"jpg", false},
                           {".jpg", false}, {nullptr, false}, {"", false},   {".", false},   {"iiff", false}};
    for (const Case& c : kCases)
        EXPECT_EQ(OvkZFileKind::IsOwnSideFileExt(c.ext), c.own) << (c.ext ? c.ext : "null");
}
