/*
 * Checks how a path is split into file name and extension, how the string object copies and
 * converts to a C string, and how double-byte characters affect the search for separators.
 * Expected parts are plain literals.
 */
#include "OvkZPathString.h"

#include <gtest/gtest.h>
#include <windows.h>

TEST(OvkZPathString, FileNameAndExtension)
{
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
    };
    // Dots in folder names do not count, only the last dot of the file name starts the extension,
    // and a name that begins with its only dot is all extension.
    const Case kCases[] = {
        {"C:\\dir.x\\file", "file", ""},
        {"a/b.c/d.JPG", "d.JPG", ".JPG"},
        {"plain", "plain", ""},
        {"", "", ""},
        {"C:\\pics\\", "", ""},
        {"x.tar.gz", "x.tar.gz", ".gz"},
        {"dir\\.hidden", ".hidden", ".hidden"},
        {"mixed/sep\\last.ext", "last.ext", ".ext"},
    };
    for (const Case& c : kCases) {
        OvkZPathString p(c.path);
        EXPECT_STREQ(p.GetFileName(), c.name) << c.path;
        EXPECT_STREQ(p.GetExtension(), c.ext) << c.path;
    }
}

TEST(OvkZPathString, CopiesAndConversion)
{
    OvkZPathString a("C:\\x\\y.bmp");
    OvkZPathString b(a);
    OvkZPathString c;
    EXPECT_STREQ(c, "");
    c = b;
    EXPECT_STREQ(c, "C:\\x\\y.bmp");
    OvkZPathString n(nullptr);
    EXPECT_STREQ(n, "");
}

// In a double-byte code page 0x95 0x5C is one character whose trail byte is
// no separator; in a single-byte code page 0x5C is a separator.
TEST(OvkZPathString, TrailByteOfTheSystemCodePage)
{
    OvkZPathString p("dir\\\x95\x5C.txt");
    // The expectation follows the code page of the running system, so the test holds on either
    // kind.
    if (IsDBCSLeadByte(0x95))
        EXPECT_STREQ(p.GetFileName(), "\x95\x5C.txt");
    else
        EXPECT_STREQ(p.GetFileName(), ".txt");
    EXPECT_STREQ(p.GetExtension(), ".txt");
}
