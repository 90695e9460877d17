/*
 * Checks the texts for result codes, the test helpers for files and host commands, and the assert
 * hook. The hook keeps the reported line in g_reportLine, which the last test compares with the
 * line of the failing OVK_ASSERT. Both are global, so that test clears the line first and removes
 * the hook at its end.
 */
#include "OvkZError.h"

#include <gtest/gtest.h>
#include <string.h>

#include "TestSupport.h"

TEST(OvkZResultText, NamesEveryFamily)
{
    struct Case {
        int code;
        const char* text;
    };
    const Case kCases[] = {
        {0, "success"},
        {-10002, "bad argument"},
        {-10003, "out of memory"},
        {-10101, "singular matrix"},
        {-10605, "byte stream failure"},
        {-10708, "container file failure"},
        {-26002, "image host failure"},
        {12345, "unknown result"},
    };
    for (const Case& c : kCases)
        EXPECT_STREQ(OvkZResultText(c.code), c.text) << c.code;
}

TEST(TestSupport, RunsLinuxToolsAndMapsPaths)
{
    corvane_test::TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.txt"), "hello", 5));
    std::string out;
    EXPECT_EQ(corvane_test::RunHostCommand("cat '" + corvane_test::UnixPath(folder.File("a.txt")) + "'", &out), 0);
    EXPECT_EQ(out, "hello");
    EXPECT_EQ(corvane_test::RunHostCommand("exit 3"), 3);
}

namespace {
namespace ovkz_error_test {

int g_reportLine = 0;

void KeepLine(const char*, const char*, int line)
{
    g_reportLine = line;
}

}  // namespace ovkz_error_test
}  // namespace

TEST(OvkZAssert, HookTakesReportsUntilReplaced)
{
    using namespace ovkz_error_test;
    g_reportLine = 0;
    EXPECT_EQ(OvkZSetAssertHook(KeepLine), nullptr);
    // The assertion must stay on the very next line, or this number is wrong.
    const int line = __LINE__ + 1;
    OVK_ASSERT(line < 0);
    EXPECT_EQ(g_reportLine, line);
    OVK_ASSERT(line > 0);  // holds: no report
    EXPECT_EQ(g_reportLine, line);
    // Setting a hook answers the previous one, and null removes it.
    EXPECT_EQ(OvkZSetAssertHook(nullptr), KeepLine);
}
