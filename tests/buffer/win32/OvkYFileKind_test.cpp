/*
 * Checks a path-text class that maps a file extension to a number, compares texts without regard
 * to case and gives a backslash form of the text. Computing a kind and storing it are separate
 * steps: the caller hands the result of ComputeFileKind to SetFileKind, and a later change of the
 * text sets the stored value back to -1. The tables build a fresh object for each row, so no row
 * depends on another.
 */
#include "OvkYFileKind.h"

#include <gtest/gtest.h>

TEST(OvkYPathSpecFileKind, KindOfExtension)
{
    struct Case {
        const char* text;
        int kind;
    };
    // The whole text has to equal a listed extension, dot included, so "jpg", ".jpgx" and "a.jpg"
    // give -1. Empty text is a case of its own and gives 0.
    const Case kCases[] = {
        {"", 0},
        {".tif", 100},
        {".TIFF", 100},
        {".jpg", 101},
        {".JPG", 101},
        {".Jpeg", 101},
        {".thm", 102},
        {".PSD", 150},
        {".trf", 222},
        {".pef", 242},
        {".nef", 212},
        {".Mrw", 232},
        {".raf", 252},
        {".crw", 202},
        {".dcr", 272},
        {".mef", 282},
        {"jpg", -1},
        {".tif ", -1},
        {" .tif", -1},
        {".jp", -1},
        {".jpgx", -1},
        {"a.jpg", -1},
        {".", -1},
        {".png", -1},
        // Only ASCII letters fold: a full-width or Latin-1 letter is another text.
        {".j\xD0g", -1},
    };
    for (const Case& c : kCases) {
        OvkYPathSpecFileKind k(c.text);
        EXPECT_EQ(k.ComputeFileKind(), c.kind) << "'" << c.text << "'";
    }
    OvkYPathSpecFileKind none(nullptr);
    EXPECT_EQ(none.ComputeFileKind(), 0);
}

TEST(OvkYPathSpecFileKind, StoredKindIsTheOwnersAndResetsOnEveryTextChange)
{
    OvkYPathSpecFileKind k(".nef");
    EXPECT_EQ(k.GetFileKind(), -1);  // computing does not store
    k.ComputeFileKind();
    EXPECT_EQ(k.GetFileKind(), -1);
    k.SetFileKind(k.ComputeFileKind());
    EXPECT_EQ(k.GetFileKind(), 212);

    // Assign carries the stored kind over with the text, unlike SetText.
    OvkYPathSpecFileKind copy;
    copy.Assign(k);
    EXPECT_EQ(copy.GetFileKind(), 212);
    EXPECT_STREQ(copy.GetText(), ".nef");

    k.SetText(".nef");  // even the same text resets it
    EXPECT_EQ(k.GetFileKind(), -1);
    copy.SetTextOrClear(nullptr);
    EXPECT_EQ(copy.GetFileKind(), -1);
    EXPECT_STREQ(copy.GetText(), "");
    // The kind is already -1 here, so another value has to go in before Clear can be seen to reset
    // it.
    copy.SetFileKind(7);
    copy.Clear();
    EXPECT_EQ(copy.GetFileKind(), -1);

    k.Assign(k);  // self-assignment keeps the text
    EXPECT_STREQ(k.GetText(), ".nef");
}

TEST(OvkYPathSpecFileKind, EqualityIgnoresCase)
{
    OvkYPathSpecFileKind a(".JPG"), b(".jpg"), c(".jpeg"), e1, e2("");
    EXPECT_EQ(a.Equals(b), 1);
    EXPECT_EQ(a.NotEquals(b), 0);
    EXPECT_EQ(a.Equals(c), 0);
    EXPECT_EQ(a.NotEquals(c), 1);
    EXPECT_EQ(e1.Equals(e2), 1);
    EXPECT_EQ(e1.Equals(a), 0);
}

TEST(OvkYPathSpecFileKind, NormalizedTurnsSlashesIntoBackslashes)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Each slash becomes a backslash and a single trailing one is dropped: "a//" loses one of its
    // two and keeps the other.
    const Case kCases[] = {
        {"a/b/", "a\\b"}, {"", ""}, {"/", ""}, {"a//", "a\\"}, {"a\\b", "a\\b"}, {"/x/y", "\\x\\y"}, {"a/b", "a\\b"},
    };
    for (const Case& c : kCases) {
        OvkYPathSpecFileKind k(c.in);
        EXPECT_STREQ(k.GetNormalized(), c.out) << c.in;
        EXPECT_STREQ(k.GetText(), c.in);  // the text itself is untouched
    }
    OvkZString out("old");
    OvkYPathSpecFileKind k(".raf");
    k.CopyTextTo(&out);
    EXPECT_STREQ(out, ".raf");
    k.CopyTextTo(nullptr);
}
