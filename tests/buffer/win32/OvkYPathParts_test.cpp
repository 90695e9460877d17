/*
 * Checks a parser that splits a path into a root, a list of folder components and a file name, and
 * joins the folders again. Each component carries its own trailing backslash and a leading
 * backslash is a component by itself, so a join simply strings the root and the components
 * together. The tidy flag resolves "." and ".." on the way. Append and Combine go on from the
 * parts already held, so they follow the same rules.
 */
#include "OvkYPathParts.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace ovky_path_parts_test {

// The components joined with '|' for compact expectations.
std::string Components(const OvkYPathSpec& s)
{
    std::string out;
    for (int i = 0; i < s.GetComponentCount(); ++i) {
        if (i)
            out += '|';
        out += static_cast<const char*>(s.GetComponent(i));
    }
    return out;
}

// A path without a last piece has a null file name, and a std::string must not be built from null.
std::string FileName(const OvkYPathSpec& s)
{
    return s.GetFileName() ? s.GetFileName() : "(none)";
}

struct SplitCase {
    const char* path;
    bool tidy;
    const char* root;
    const char* components;
    const char* file;
};

void Check(const OvkYPathSpec& s, const SplitCase& c)
{
    EXPECT_STREQ(s.GetRoot(), c.root) << c.path << " tidy " << c.tidy;
    EXPECT_EQ(Components(s), c.components) << c.path << " tidy " << c.tidy;
    EXPECT_EQ(FileName(s), c.file) << c.path << " tidy " << c.tidy;
}

}  // namespace ovky_path_parts_test
}  // namespace

TEST(OvkYPathSpec, SplitAndTidyTable)
{
    using namespace ovky_path_parts_test;
    // In the first row "." is dropped and ".." removes "b\", which leaves "\", "a\" and "c\".
    // Above a leading backslash there is nothing to remove, so "C:\..\a" just loses its "..". In a
    // relative path an unmatched ".." has to stay: in "a\..\..\b" the first one removes "a\" and
    // the second is kept. A last piece of "." or ".." counts as a folder and not as a file name.
    const SplitCase kCases[] = {
        {"C:\\a\\.\\b\\..\\c\\f.jpg", true, "C:", "\\|a\\|c\\", "f.jpg"},
        {"C:\\a\\.\\b\\..\\c\\f.jpg", false, "C:", "\\|a\\|.\\|b\\|..\\|c\\", "f.jpg"},
        {"\\\\server\\share\\dir\\x", true, "\\\\server", "\\|share\\|dir\\", "x"},
        {"\\\\server", false, "\\\\server", "\\", "(none)"},
        {"\\\\server\\", false, "\\\\server", "\\", "(none)"},
        {"C:\\..\\a", true, "C:", "\\", "a"},
        {"C:\\..\\..\\a", true, "C:", "\\", "a"},
        {"C:\\a\\b\\..\\..\\..\\x", true, "C:", "\\", "x"},
        {"..\\..\\a\\b", true, "", "..\\|..\\|a\\", "b"},
        {"..\\..\\a\\b", false, "", "..\\|..\\|a\\", "b"},
        {"a\\..\\..\\b", true, "", "..\\", "b"},
        {"C:\\a\\..\\", true, "C:", "\\", "(none)"},
        {"a\\..", false, "", "a\\|..\\", "(none)"},
        {"a\\..", true, "", "", "(none)"},
        {"..", false, "", "..\\", "(none)"},
        {".", false, "", ".\\", "(none)"},
        {".\\a", true, "", ".\\", "a"},
        {"C:\\a\\.\\.\\b", true, "C:", "\\|a\\", "b"},
        {"C:\\\\a\\\\\\b", false, "C:", "\\|a\\", "b"},
        {"\\a", false, "", "\\", "a"},
        {"C:a.jpg", false, "C:", "", "a.jpg"},
        {"file.jpg", false, "", "", "file.jpg"},
        {"", false, "", "", "(none)"},
        {"dir\\", false, "", "dir\\", "(none)"},
        // '/' is no separator for this parser.
        {"C:\\a/b.jpg", false, "C:", "\\", "a/b.jpg"},
    };
    for (const SplitCase& c : kCases)
        Check(OvkYPathSpec(c.path, c.tidy), c);
    OvkYPathSpec none(nullptr, true);
    EXPECT_EQ(none.GetComponentCount(), 0);
    EXPECT_EQ(none.GetFileName(), nullptr);
}

TEST(OvkYPathSpec, JoinComponents)
{
    OvkYPathSpec s("C:\\a\\.\\b\\..\\c\\f.jpg", true);
    // The argument is the number of components to take: 0 gives the root alone, 2 gives "\" and
    // "a\", and -1 or a number that is too large gives them all. The file name is not part of the
    // result.
    EXPECT_STREQ(s.JoinComponents(-1), "C:\\a\\c\\");
    EXPECT_STREQ(s.JoinComponents(0), "C:");
    EXPECT_STREQ(s.JoinComponents(2), "C:\\a\\");
    EXPECT_STREQ(s.JoinComponents(99), "C:\\a\\c\\");
    OvkYPathSpec unc("\\\\server\\share\\dir\\x");
    EXPECT_STREQ(unc.JoinComponents(-1), "\\\\server\\share\\dir\\");
    s.SetRoot("D:");
    // The first component is the leading backslash, so a count of 1 gives the root folder of the
    // new drive.
    EXPECT_STREQ(s.JoinComponents(1), "D:\\");
    s.SetRoot(nullptr);
    EXPECT_STREQ(s.JoinComponents(-1), "\\a\\c\\");
}

TEST(OvkYPathSpec, MisplacedColon)
{
    OvkYPathSpec s;
    // The second argument is the index at which a colon is accepted. Here the colon is at 2 and
    // not at 1, so the result is false, yet the split runs on and fills in the parts behind it.
    EXPECT_FALSE(s.SplitPath("ab:c\\d", 1));
    EXPECT_EQ(ovky_path_parts_test::Components(s), "c\\");  // the piece before the colon is dropped
    EXPECT_EQ(ovky_path_parts_test::FileName(s), "d");
    OvkYPathSpec t;
    EXPECT_TRUE(t.SplitPath("ab:c", 2));
    EXPECT_STREQ(t.GetRoot(), "ab:");
    OvkYPathSpec u;
    EXPECT_FALSE(u.SplitPath("C:\\x", -1));  // no colon accepted anywhere
}

TEST(OvkYPathSpec, AppendAndCombine)
{
    using namespace ovky_path_parts_test;
    OvkYPathSpec s("C:\\a\\f.jpg");
    EXPECT_EQ(s.Append("b:\\c", true), 0);  // colon: parts unchanged
    EXPECT_EQ(Components(s), "\\|a\\");
    EXPECT_EQ(FileName(s), "f.jpg");

    EXPECT_EQ(s.Append("b\\", false), 1);  // no last piece: the file name stays
    EXPECT_EQ(Components(s), "\\|a\\|b\\");
    EXPECT_EQ(FileName(s), "f.jpg");

    // The parts are "\", "a\" and "b\" at this point. The two ".." remove "b\" and "a\", then "x\"
    // is added, and the new last piece replaces the file name.
    EXPECT_EQ(s.Append("..\\..\\x\\g.png", true), 1);
    EXPECT_EQ(Components(s), "\\|x\\");
    EXPECT_EQ(FileName(s), "g.png");

    EXPECT_EQ(s.Append("\\top\\h", false), 1);  // a leading '\' starts at the root again
    EXPECT_EQ(Components(s), "\\|top\\");
    EXPECT_STREQ(s.GetRoot(), "C:");

    EXPECT_EQ(s.Append(nullptr, false), 1);
    EXPECT_EQ(Components(s), "\\|top\\");

    OvkYPathSpec base("C:\\a\\b\\"), rel("..\\c\\f.jpg");
    // The ".." of the relative path acts on the components of the base: it removes "b\" before
    // "c\" is added.
    OvkYPathSpec joined = OvkYPathSpec::Combine(base, rel);
    EXPECT_STREQ(joined.JoinComponents(-1), "C:\\a\\c\\");
    EXPECT_EQ(FileName(joined), "f.jpg");
    EXPECT_EQ(Components(base), "\\|a\\|b\\");  // the inputs stay as they were

    OvkYPathSpec other("D:\\x\\y"), fromUnc("\\\\srv\\share\\z");
    // Without its root the second path still begins with a backslash, so it starts again at the
    // root of D: and the folder "x" is lost.
    OvkYPathSpec j2 = OvkYPathSpec::Combine(other, fromUnc);  // the relative root is dropped
    EXPECT_STREQ(j2.GetRoot(), "D:");
    EXPECT_STREQ(j2.JoinComponents(-1), "D:\\share\\");
    EXPECT_EQ(FileName(j2), "z");

    OvkYPathSpec copy;
    copy.Assign(joined);
    // Assigning an object to itself must not clear the parts before they are copied.
    copy.Assign(copy);
    EXPECT_STREQ(copy.JoinComponents(-1), "C:\\a\\c\\");
}

TEST(OvkYPathSpec, ShiftJisNamesStayWhole)
{
    using namespace ovky_path_parts_test;
    // U+8868 in code page 932 is 0x95 0x5C: its second byte is a backslash.
    const char* path = "C:\\\x95\x5C\\\x83\x5C\x83\x74\x83\x67.jpg";
    OvkYPathSpec s;
    // The code page is passed in, so 0x95 and 0x83 are taken as lead bytes whatever the system
    // setting is. Split byte by byte, the folder would break apart after 0x95.
    EXPECT_TRUE(s.SplitPathInCodePage(path, 1, 932));
    EXPECT_STREQ(s.GetRoot(), "C:");
    EXPECT_EQ(Components(s), "\\|\x95\x5C\\");
    EXPECT_EQ(FileName(s), "\x83\x5C\x83\x74\x83\x67.jpg");
    EXPECT_STREQ(s.JoinComponents(-1), "C:\\\x95\x5C\\");

    // In the OEM code page every byte is a character of its own: names
    // without a 0x5C trail byte keep their bytes.
    const char* plain = "C:\\\x93\xFA\x96\x7B\\\x8E\xCA\x90\x5E.jpg";
    OvkYPathSpec p(plain, true);
    EXPECT_EQ(Components(p), "\\|\x93\xFA\x96\x7B\\");
    EXPECT_EQ(FileName(p), "\x8E\xCA\x90\x5E.jpg");
}
