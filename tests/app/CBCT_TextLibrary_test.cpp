// The text library's tables: every number the framework passes has a text,
// every text has a caller, the format texts take what their callers pass,
// the language values, and what reading a table costs.
#include "CBCT_TextLibrary.h"

#include "CBCT_ApplicationApp.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {
namespace cbct_text_library_test {

std::string Text(UINT number)
{
    char buffer[1024];
    EXPECT_TRUE(CBCT_TextLibrary::GetText(number, buffer, sizeof(buffer)));
    return buffer;
}

// Runs scripts/text-numbers.py with the arguments in the checkout; its
// standard output (and error) go to *output.
int RunScript(const std::string& arguments, std::string* output)
{
    const std::string source = corvane_test::UnixPath(corvane_test::SourceFolder());
    return corvane_test::RunHostCommand("cd '" + source + "' && python3 scripts/text-numbers.py " + arguments, output);
}

// The numbers the script finds the framework passing (run once).
const std::vector<UINT>& UsedNumbers()
{
    static std::vector<UINT> numbers;
    static bool read = false;
    if (!read) {
        read = true;
        std::string output;
        EXPECT_EQ(RunScript("", &output), 0) << output;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            numbers.push_back(static_cast<UINT>(atoi(line.c_str())));
    }
    return numbers;
}

// The kinds of a format text's items: s a text, d an integer, D a 64-bit
// integer, f a floating value ("%%" is none).
std::string ItemKinds(const std::string& text)
{
    std::string kinds;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        size_t j = i + 1;
        while (j < text.size() && strchr("-+ #0123456789.", text[j]) != nullptr)
            ++j;
        bool wide = false;
        if (text.compare(j, 3, "I64") == 0 || text.compare(j, 2, "ll") == 0) {
            wide = true;
            j += text[j] == 'I' ? 3 : 2;
        } else if (j < text.size() && (text[j] == 'l' || text[j] == 'h')) {
            ++j;
        }
        if (j >= text.size())
            return kinds + "?";
        const char c = text[j];
        if (c == '%' && j == i + 1)
            ;
        else if (c == 's')
            kinds += 's';
        else if (strchr("diuxXoc", c) != nullptr)
            kinds += wide ? 'D' : 'd';
        else if (strchr("feEgG", c) != nullptr)
            kinds += 'f';
        else
            kinds += '?';
        i = j;
    }
    return kinds;
}

TEST(TextLibrary, EveryNumberTheFrameworkPassesHasATextAndEveryTextACaller)
{
    if (!corvane_test::HostToolAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed";
    std::string output;
    EXPECT_EQ(RunScript("--check platform/talgloss/TalGloss.en.tsv", &output), 0) << output;

    // The DLL answers a text of its own for each of them.
    CBCT_TextLibrary::Start("");
    for (UINT number : UsedNumbers()) {
        ASSERT_GT(number, 0u);
        const std::string text = Text(number);
        EXPECT_NE(text, "Text " + std::to_string(number)) << "number " << number << " has no text in the DLL";
        EXPECT_FALSE(text.empty()) << number;
    }
    EXPECT_GT(UsedNumbers().size(), 900u);
}

TEST(TextLibrary, EachFormatTextTakesWhatItsCallersPass)
{
    if (!corvane_test::HostToolAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed";
    std::string output;
    ASSERT_EQ(RunScript("--formats", &output), 0) << output;
    CBCT_TextLibrary::Start("");
    std::set<UINT> formats;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string number, kinds, place;
        ASSERT_TRUE(std::getline(fields, number, '\t') && std::getline(fields, kinds, '\t') &&
                    std::getline(fields, place))
            << line;
        const UINT n = static_cast<UINT>(atoi(number.c_str()));
        formats.insert(n);
        EXPECT_EQ(kinds.find_first_of("?S"), std::string::npos)
            << place << " passes text " << n << " an argument of a kind that cannot be told or a string object";
        EXPECT_EQ(ItemKinds(Text(n)), kinds) << "text " << n << " (\"" << Text(n) << "\") against " << place;
    }
    // The formats the program relies on, each met.
    for (UINT n : {10381u, 20189u, 35000u, 35028u, 35031u, 40022u, 40037u, 40091u, 40094u, 50009u})
        EXPECT_EQ(formats.count(n), 1u) << n;

    // Every other text shows as it stands: no format items.
    for (UINT n : UsedNumbers()) {
        if (formats.count(n) == 0) {
            EXPECT_EQ(ItemKinds(Text(n)), "") << "text " << n << " (\"" << Text(n) << "\") is not used as a format";
        }
    }
}

TEST(TextLibrary, ItemKindsReadsTheFormatItems)
{
    const struct {
        const char* text;
        const char* kinds;
    } cases[] = {{"%s:", "s"},  {"Copy (%d) of ", "d"}, {"100%% of %s", "s"}, {"%ld %I64d %.2f %-5s", "dDfs"},
                 {"plain", ""}, {"%lu / %c", "dd"}};
    for (const auto& c : cases)
        EXPECT_EQ(ItemKinds(c.text), c.kinds) << c.text;
}

TEST(TextLibrary, LanguagesAnswerTheEnglishTableOrTheNumbers)
{
    struct Case {
        const char* language;
        UINT number;
        const char* text;
    };
    const Case cases[] = {
        {"", 10013, "OK"},
        {"en", 10014, "Cancel"},
        {"EN", 38000, "Talvorn.ini"},
        {"fr", 10013, "OK"},  // no table of its own: English
        {"..\\en", 10013, "OK"},
        {"a-language-value-much-longer-than-any-resource-name", 10013, "OK"},
        {"", 12345, "Text 12345"},  // no caller: the placeholder
        {"numbers", 10013, "Text 10013"},
        {"numbers", 18001, "Text 18001"},
        {"numbers", 12345, "Text 12345"},
        // What the program relies on keeps its wording.
        {"numbers", 38000, "Talvorn.ini"},
        {"numbers", 38004, "ClassData.txt"},
        {"numbers", 11000, "TALVORN Studio"},
        {"numbers", 10380, "Copy of "},
        {"numbers", 35000, "%s:"},
        {"Numbers", 10014, "Text 10014"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(CBCT_TextLibrary::Start(c.language));
        EXPECT_EQ(Text(c.number), c.text) << "language \"" << c.language << "\", number " << c.number;
    }
    CBCT_TextLibrary::Start("");
    {
        corvane_test::TextNumbers numbers;
        EXPECT_EQ(Text(10014), "Text 10014");
    }
    EXPECT_EQ(Text(10014), "Cancel");
}

TEST(TextLibrary, ReadingATableIsQuickAndSmall)
{
    // Each start reads its table afresh; the quickest of a few starts
    // stands for the cost (the machine may be busy with other programs).
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        LARGE_INTEGER frequency, begin, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&begin);
        CBCT_TextLibrary::Start(i % 2 == 0 ? "numbers" : "en");
        Text(10013);
        QueryPerformanceCounter(&end);
        best = std::min(best, 1000.0 * static_cast<double>(end.QuadPart - begin.QuadPart) / frequency.QuadPart);
    }
    EXPECT_LT(best, 5.0) << "milliseconds";

    // What a table holds: the growth of the process's private memory when
    // the library, shut down, reads its table again.
    CBCT_TextLibrary::Stop();
    CBCT_TextLibrary::Start("en");
    CBCT_TextLibrary::Stop();
    PROCESS_MEMORY_COUNTERS_EX before = {}, after = {};
    before.cb = after.cb = sizeof(before);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&before), sizeof(before));
    Text(10013);  // read on first use after the end
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&after), sizeof(after));
    EXPECT_LT(static_cast<long long>(after.PrivateUsage) - static_cast<long long>(before.PrivateUsage), 1 << 20);

    // A lookup reads no file: a thousand of them cost far less than a read.
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    for (UINT n = 10000; n < 11000; ++n)
        CBCT_ApplicationApp::LoadStringData(n);
    QueryPerformanceCounter(&end);
    EXPECT_LT(1000.0 * static_cast<double>(end.QuadPart - begin.QuadPart) / frequency.QuadPart, 50.0)
        << "milliseconds for 1000 lookups";
    CBCT_TextLibrary::Start("");
}

}  // namespace cbct_text_library_test
}  // namespace
