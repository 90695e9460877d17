/*
 * Exercises the string class through its operators and methods, mostly by reading the text back as
 * a C string and comparing it with a literal. The tests share no state, and the table-driven ones
 * loop over rows of input and expected result. Together they fix the edge rules callers meet: null
 * and '\0' count as empty text, counts and positions are clamped, and a string may be its own
 * source. Formatting is compared with snprintf, then tried at lengths up to 250000 and on several
 * threads at once.
 */
#include "OvkZString.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

TEST(OvkZString, DefaultAndNullAreEmptyNeverNull)
{
    OvkZString a;
    OvkZString b(static_cast<const char*>(nullptr));
    // The count of 5 must not lead to a read through the null pointer.
    OvkZString c(static_cast<const char*>(nullptr), 5);
    for (const OvkZString* s : {&a, &b, &c}) {
        ASSERT_NE(static_cast<const char*>(*s), nullptr);
        EXPECT_STREQ(*s, "");
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_EQ(s->GetLength(), 0);
    }
    // The "x" gives the null assignment something to clear; an assignment that ignored null would
    // leave it in place.
    b = "x";
    b = static_cast<const char*>(nullptr);
    EXPECT_STREQ(b, "");
    b = 'q';
    EXPECT_STREQ(b, "q");
    b = '\0';
    EXPECT_STREQ(b, "");
    b = "abc";
    b.Empty();
    EXPECT_STREQ(b, "");
}

TEST(OvkZString, ConstructsFromCountedText)
{
    EXPECT_STREQ(OvkZString("abcdef", 3), "abc");
    EXPECT_STREQ(OvkZString("ab", 10), "ab");  // stops at the terminator
    EXPECT_STREQ(OvkZString("abc", 0), "");
    // A negative count acts as zero; it is not taken as a huge unsigned length.
    EXPECT_STREQ(OvkZString("abc", -4), "");
}

TEST(OvkZString, SubStringsClampTheirBounds)
{
    const OvkZString s("Hello");  // 5 bytes
    // op picks the call: 'L' is Left(a), 'R' is Right(a), 'M' is Mid(a) and 'm' is Mid(a, b). Only
    // 'm' uses b.
    struct Case {
        char op;
        int a;
        int b;
        const char* want;
    };
    // With 5 bytes in s, {'m', 1, 100} starts at 'e' and its count is cut to the 4 bytes left,
    // giving "ello". In {'m', -2, 2} the start is raised to 0 while the count stays 2, so the
    // result is "He", not "".
    const Case kCases[] = {
        {'L', -3, 0, ""},      {'L', 0, 0, ""},  {'L', 2, 0, "He"}, {'L', 5, 0, "Hello"},   {'L', 100, 0, "Hello"},
        {'R', -3, 0, ""},      {'R', 0, 0, ""},  {'R', 2, 0, "lo"}, {'R', 100, 0, "Hello"}, {'M', 0, 0, "Hello"},
        {'M', 3, 0, "lo"},     {'M', 5, 0, ""},  {'M', 7, 0, ""},   {'m', 7, 2, ""},        {'m', 1, 3, "ell"},
        {'m', 1, 100, "ello"}, {'m', 2, -1, ""}, {'m', 4, 1, "o"},  {'m', -2, 2, "He"},     {'M', -2, 0, "Hello"},
    };
    for (const Case& c : kCases) {
        OvkZString r;
        switch (c.op) {
        case 'L':
            r = s.Left(c.a);
            break;
        case 'R':
            r = s.Right(c.a);
            break;
        case 'M':
            r = s.Mid(c.a);
            break;
        default:
            r = s.Mid(c.a, c.b);
            break;
        }
        EXPECT_STREQ(r, c.want) << c.op << " " << c.a << " " << c.b;
    }
    EXPECT_STREQ(s, "Hello");  // the source is untouched
}

TEST(OvkZString, HexDigitLooksAtTheLowByte)
{
    struct Case {
        int value;
        const char* want;
    };
    // 0x10A has the low byte 0x0A, hence "A". 16, 255 and -1 (low byte 0xFF) lie above 15 and give
    // empty text.
    const Case kCases[] = {{0, "0"}, {9, "9"}, {10, "A"}, {15, "F"}, {16, ""}, {-1, ""}, {0x10A, "A"}, {255, ""}};
    for (const Case& c : kCases)
        EXPECT_STREQ(OvkZString::HexDigit(c.value), c.want) << c.value;
}

TEST(OvkZString, AssignmentAndAppendSurviveAliasing)
{
    OvkZString s("abcdef");
    // Releasing the old text before copying the new would lose it here, since both are the same
    // string.
    s = s;
    EXPECT_STREQ(s, "abcdef");
    // The source lies inside the text being replaced, so it has to be read before that text is
    // overwritten or released.
    s = static_cast<const char*>(s) + 2;  // a pointer into its own text
    EXPECT_STREQ(s, "cdef");
    s += s;
    EXPECT_STREQ(s, "cdefcdef");
    // Offset 6 of "cdefcdef" is "ef". The append may need a larger buffer, and the source pointer
    // still refers to the old one.
    s += static_cast<const char*>(s) + 6;
    EXPECT_STREQ(s, "cdefcdefef");
    s += 'x';
    // Neither a '\0' nor a null pointer adds anything: 10 bytes plus the 'x' make the 11 checked
    // below.
    s += '\0';
    s += static_cast<const char*>(nullptr);
    EXPECT_STREQ(s, "cdefcdefefx");
    EXPECT_EQ(s.GetLength(), 11);
    EXPECT_EQ(s.GetAt(0), 'c');
    // The index equal to the length is allowed and reads the terminator.
    EXPECT_EQ(s.GetAt(11), '\0');
}

TEST(OvkZString, ConcatenatesAndCompares)
{
    OvkZString a("ab");
    OvkZString b("cd");
    EXPECT_STREQ(a + b, "abcd");
    EXPECT_STREQ(a + "x", "abx");
    EXPECT_STREQ("x" + a, "xab");
    EXPECT_STREQ(a + static_cast<const char*>(nullptr), "ab");
    EXPECT_STREQ(static_cast<const char*>(nullptr) + b, "cd");
    EXPECT_TRUE(a == "ab");
    EXPECT_FALSE(a == "AB");
    EXPECT_FALSE(a == "abc");
    EXPECT_TRUE(a == OvkZString("ab"));
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a != OvkZString("ab"));
    EXPECT_TRUE(OvkZString() == static_cast<const char*>(nullptr));
}

// The sign is the reverse of strcmp(string, argument): 1 means the argument sorts after the
// string. For {"a", "\xE0"} the bytes are 0x41 (upper-cased) and 0xE0, giving 1; as signed chars
// 0xE0 would be -32 and sort first.
TEST(OvkZString, CompareNoCaseAnswersWhereTheArgumentSorts)
{
    struct Case {
        const char* s;
        const char* arg;
        int want;
    };
    const Case kCases[] = {
        {"Photo", "PHOTO", 0}, {"photo", "photo", 0},
        {"", nullptr, 0},      {"", "", 0},
        {"b", "A", -1},  // the argument sorts before the string
        {"a", "B", 1},   // ... after
        {"abc", "ab", -1},     {"ab", "abc", 1},
        {"x", nullptr, -1},    {"\x82\xA0", "\x82\xA1", 1},  // bytes compared unsigned
        {"a", "\xE0", 1},      {"[", "a", -1},               // '[' (0x5B) is after 'A' once upper-cased
    };
    for (const Case& c : kCases)
        EXPECT_EQ(OvkZString(c.s).CompareNoCase(c.arg), c.want) << c.s << " / " << (c.arg ? c.arg : "(null)");
}

TEST(OvkZString, ReverseFindIsByteWise)
{
    OvkZString s("a.b.c");
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.ReverseFind('a'), 0);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    // The terminator is not part of the searched text, unlike with strrchr, which would find it.
    EXPECT_EQ(s.ReverseFind('\0'), -1);
    EXPECT_EQ(OvkZString().ReverseFind('a'), -1);
}

TEST(OvkZString, SetStringAndPascalString)
{
    OvkZString s("old");
    s.SetString("abcdef", 4);
    EXPECT_STREQ(s, "abcd");
    // The count covers all 5 bytes, but the text ends at the '\0' inside it.
    s.SetString("ab\0cd", 5);
    EXPECT_STREQ(s, "ab");
    s.SetString("abc", 0);
    EXPECT_STREQ(s, "");
    s.SetString(nullptr, 3);
    EXPECT_STREQ(s, "");

    // The first byte is the length. The array has no terminator, so only the count of 3 stops the
    // copy before 'w'.
    const unsigned char pascalBytes[] = {3, 'x', 'y', 'z', 'w'};
    s.SetPascalString(pascalBytes);
    EXPECT_STREQ(s, "xyz");
    const unsigned char emptyPascal[] = {0, 'x'};
    s.SetPascalString(emptyPascal);
    EXPECT_STREQ(s, "");
    // 255 is the largest length one byte can hold; the vector is that byte plus 255 characters.
    std::vector<unsigned char> longest(256, 'q');
    longest[0] = 255;
    s.SetPascalString(longest.data());
    EXPECT_EQ(s.GetLength(), 255);
}

TEST(OvkZString, FormatMatchesTheCLibraryForTextsThatFit)
{
    struct Case {
        const char* format;
        int i;
        double d;
        const char* text;
    };
    const Case kCases[] = {
        {"%d-%s", 42, 0.0, "x"}, {"%5.2f|%08X", 255, 3.14159, ""}, {"%-6s|%+d", -7, 0.0, "ab"},
        {"%%%c", 'Z', 0.0, ""},  {"%g %s", 0, 1e-5, "tail"},
    };
    for (const Case& c : kCases) {
        char want[256];
        // The old text shows that Format replaces the string and does not append to it.
        OvkZString s("previous");
        // Variable arguments must match the conversions in order and type, so a marker in the
        // format picks the branch that passes them properly.
        if (strstr(c.format, "%5.2f")) {
            snprintf(want, sizeof want, c.format, c.d, c.i);
            s.Format(c.format, c.d, c.i);
        } else if (strstr(c.format, "%g")) {
            snprintf(want, sizeof want, c.format, c.d, c.text);
            s.Format(c.format, c.d, c.text);
        } else if (strstr(c.format, "%-6s")) {
            snprintf(want, sizeof want, c.format, c.text, c.i);
            s.Format(c.format, c.text, c.i);
        } else if (strstr(c.format, "%c")) {
            snprintf(want, sizeof want, c.format, c.i);
            s.Format(c.format, c.i);
        } else {
            snprintf(want, sizeof want, c.format, c.i, c.text);
            s.Format(c.format, c.i, c.text);
        }
        EXPECT_STREQ(s, want) << c.format;
    }
    OvkZString s("x");
    s.Format("%s", "");
    EXPECT_STREQ(s, "");
}

TEST(OvkZString, FormatTakesTextsOfAnyLength)
{
    // Around the stack buffer's edge, at the old 102,400-byte limit and past it.
    const size_t kLengths[] = {1022, 1023, 1024, 1025, 102399, 102400, 250000};
    for (size_t n : kLengths) {
        std::string body(n, 'k');
        // The odd letter in the middle exposes a piece that was lost, repeated or shifted, which a
        // run of equal letters would hide.
        body[n / 2] = 'm';
        OvkZString s;
        s.Format("<%s>", body.c_str());
        ASSERT_EQ(static_cast<size_t>(s.GetLength()), n + 2) << n;
        EXPECT_EQ(std::string(s), "<" + body + ">") << n;
    }
    OvkZString self("abc");
    // Both arguments point into the string being formatted, so the result must be complete before
    // the old text goes.
    self.Format("%s%s", static_cast<const char*>(self), static_cast<const char*>(self));
    EXPECT_STREQ(self, "abcabc");
}

TEST(OvkZString, FormatOnManyThreadsKeepsEachText)
{
    const int kThreads = 6;
    const int kRounds = 300;
    // Each thread counts in its own element, so no lock is needed, and the counts are read after
    // the joins.
    std::vector<int> bad(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &bad] {
            // Length and letter differ per thread, 3000 'a' up to 8000 'f', so text mixed in from
            // another thread cannot match.
            std::string filler(3000 + t * 1000, static_cast<char>('a' + t));
            for (int r = 0; r < kRounds; ++r) {
                OvkZString s;
                s.Format("%d:%s:%d", t, filler.c_str(), r);
                std::string want = std::to_string(t) + ":" + filler + ":" + std::to_string(r);
                if (want != static_cast<const char*>(s))
                    ++bad[t];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(bad[t], 0) << "thread " << t;
}
