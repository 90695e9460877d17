/*
 * Pins down how CString counts, searches, edits and converts text. Lengths and positions are in
 * bytes, so in a double-byte code page one character can take two positions, and searching,
 * trimming and case changes must go by whole characters. Two tests switch the code page through a
 * scope object that puts the old one back. Positions and counts out of range are clamped or find
 * nothing, while writing past the end throws.
 */
#include "afx.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {
namespace afx_string_test {

// Switches the layer's text scanning to a code page for one test.
class CodePageScope {
public:
    // The setter hands back the page it replaces, which the destructor restores; otherwise the
    // setting would leak into the tests that run later.
    explicit CodePageScope(UINT cp) : m_previous(AfxSetMultiByteCodePage(cp)) { }
    ~CodePageScope() { AfxSetMultiByteCodePage(m_previous); }

private:
    UINT m_previous;
};

// "表" in Shift-JIS: its trail byte is a backslash.
const char kHyo[] = "\x95\x5c";

}  // namespace afx_string_test
}  // namespace

TEST(CString, PartsClampToTheText)
{
    struct Case {
        const char* op;
        int a, b;
        const char* want;
    };
    const Case kCases[] = {
        {"Mid", 2, -1, "cdef"},     {"Mid", 2, 2, "cd"},  {"Mid", -3, 2, "ab"},      {"Mid", 4, 99, "ef"},
        {"Mid", 6, 1, ""},          {"Mid", 9, 1, ""},    {"Mid", 1, -5, ""},        {"Left", 3, 0, "abc"},
        {"Left", 0, 0, ""},         {"Left", -1, 0, ""},  {"Left", 99, 0, "abcdef"}, {"Right", 2, 0, "ef"},
        {"Right", 99, 0, "abcdef"}, {"Right", -2, 0, ""},
    };
    const CString s("abcdef");
    for (const Case& c : kCases) {
        CString got;
        // In the table a b of -1 stands for the one-argument Mid, which runs to the end, while -5
        // is passed on as a real negative count and must give an empty string.
        if (strcmp(c.op, "Mid") == 0)
            got = c.b < 0 && c.b != -5 ? s.Mid(c.a) : s.Mid(c.a, c.b);
        else if (strcmp(c.op, "Left") == 0)
            got = s.Left(c.a);
        else
            got = s.Right(c.a);
        EXPECT_STREQ(got, c.want) << c.op << "(" << c.a << ", " << c.b << ")";
    }
}

TEST(CString, FindsAndTrims)
{
    CString s("C:\\dir\\file.ext");
    EXPECT_EQ(s.Find('\\'), 2);
    EXPECT_EQ(s.Find('\\', 3), 6);
    EXPECT_EQ(s.Find("file"), 7);
    EXPECT_EQ(s.Find("file", 8), -1);
    // An empty needle matches at the start, whereas a start position past the end finds nothing.
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.Find('x', 99), -1);
    EXPECT_EQ(s.ReverseFind('\\'), 6);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    EXPECT_EQ(s.FindOneOf(".:"), 1);

    struct Case {
        const char* in;
        const char* both;
        const char* left;
        const char* right;
    };
    const Case kCases[] = {
        {"  a b \t\r\n", "a b", "a b \t\r\n", "  a b"},
        {"", "", "", ""},
        {" \t ", "", "", ""},
        {"x", "x", "x", "x"},
    };
    for (const Case& c : kCases) {
        // Trimming changes a CString in place, so the three variants need separate copies of the
        // input.
        CString both(c.in), left(c.in), right(c.in);
        EXPECT_STREQ(both.Trim(), c.both) << "[" << c.in << "]";
        EXPECT_STREQ(left.TrimLeft(), c.left) << "[" << c.in << "]";
        EXPECT_STREQ(right.TrimRight(), c.right) << "[" << c.in << "]";
    }
    CString slashes("\\\\a\\b\\\\");
    EXPECT_STREQ(CString(slashes).TrimRight('\\'), "\\\\a\\b");
    EXPECT_STREQ(CString(slashes).TrimLeft('\\'), "a\\b\\\\");
    // The argument is a set of characters, not a sequence: "yx" strips x and y from both ends in
    // whatever order they come.
    EXPECT_STREQ(CString("xyaxy").Trim("yx"), "a");
}

TEST(CString, StepsOverDoubleByteCharacters)
{
    using namespace afx_string_test;
    CodePageScope sjis(932);
    // Bytes 0 to 2 are the drive and its backslash, 3 and 4 the first character, 5 the real
    // separator, 6 and 7 the second character. The bytes at 4 and 7 equal a backslash but must not
    // count as one.
    CString name = CString("C:\\") + kHyo + "\\" + kHyo;  // C:\表\表
    EXPECT_EQ(name.GetLength(), 8);
    EXPECT_EQ(name.ReverseFind('\\'), 5);
    EXPECT_EQ(name.Find('\\', 3), 5);
    EXPECT_EQ(name.Find('\\', 4), 5) << "a start inside a character must not find its trail byte";
    EXPECT_STREQ(CString(name).TrimRight('\\'), name) << "a trail byte is not a backslash";
    CString replaced(name);
    EXPECT_EQ(replaced.Replace('\\', '/'), 2);
    EXPECT_STREQ(replaced, CString("C:/") + kHyo + "/" + kHyo);
    CString text = CString("ab") + kHyo + "c";
    EXPECT_STREQ(CString(text).MakeUpper(), CString("AB") + kHyo + "C");
    EXPECT_STREQ(CString(text).MakeReverse(), CString("c") + kHyo + "ba");
    // The trail bytes 0x41 and 0x61 are the codes of A and a, so folding byte by byte would make
    // these two different characters equal.
    EXPECT_NE(CString("\x95\x41").CompareNoCase("\x95\x61"), 0) << "a trail byte is not folded";
    EXPECT_STREQ(CString("\x95\x41").MakeLower(), "\x95\x41");
    EXPECT_EQ(CString(text).Remove('\\'), 0);
    EXPECT_EQ(CString(text).Find("\\"), -1);
}

TEST(CString, SingleByteCodePageSeesBackslashes)
{
    using namespace afx_string_test;
    CodePageScope latin(1252);
    // Under a single-byte page the same bytes are two characters, so the backslash at index 4 is a
    // real one.
    CString name = CString("C:\\") + kHyo;
    EXPECT_EQ(name.ReverseFind('\\'), 4);
}

TEST(CString, ComparesByBytesOrFoldedCase)
{
    struct Case {
        const char* a;
        const char* b;
        int cmp;
        int nocase;
    };
    // The underscore (0x5F) lies between the capitals and the small letters. "Z" (0x5A) sorts
    // before it by bytes but after it without case, which shows that folding goes to lower case.
    const Case kCases[] = {
        {"abc", "abc", 0, 0}, {"ABC", "abc", -1, 0}, {"abc", "abd", -1, -1}, {"ab", "abc", -1, -1},
        {"b", "A", 1, 1},     {"", "", 0, 0},        {"_", "a", -1, -1},     {"Z", "_", -1, 1},
    };
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const Case& c : kCases) {
        EXPECT_EQ(sign(CString(c.a).Compare(c.b)), c.cmp) << c.a << " " << c.b;
        EXPECT_EQ(sign(CString(c.a).CompareNoCase(c.b)), c.nocase) << c.a << " " << c.b;
    }
    EXPECT_TRUE(CString("x") == "x");
    EXPECT_TRUE("x" == CString("x"));
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE(CString("a") != "b");
}

TEST(CString, FormatsBuildsAndReplaces)
{
    CString s;
    // The field %05.1f pads 3.1 with zeros to five places, and %I64d takes the full 64 bits: 1
    // shifted by 40 is 1099511627776.
    s.Format("%d-%s-%05.1f-%I64d", 42, "x", 3.14159, static_cast<long long>(1) << 40);
    EXPECT_STREQ(s, "42-x-003.1-1099511627776");
    std::string longText(5000, 'q');
    s.Format("[%s]", longText.c_str());
    EXPECT_EQ(s.GetLength(), 5002);
    s.AppendFormat("%c", '!');
    EXPECT_EQ(s.Right(2), CString("]!"));

    CString t("one two one");
    EXPECT_EQ(t.Replace("one", "three"), 2);
    EXPECT_STREQ(t, "three two three");
    EXPECT_EQ(t.Replace("", "x"), 0);
    // The needle ends in a space, so the last "three" does not match and one replacement is made.
    EXPECT_EQ(t.Replace("three ", ""), 1);
    EXPECT_STREQ(t, "two three");
    // Insert and Delete return the new length: 9 grows to 10 and 11, with position 99 clamped to
    // the end, then removing "two " leaves 7.
    EXPECT_EQ(t.Insert(0, ">"), 10);
    EXPECT_EQ(t.Insert(99, '<'), 11);
    EXPECT_STREQ(t, ">two three<");
    EXPECT_EQ(t.Delete(1, 4), 7);
    EXPECT_STREQ(t, ">three<");
    EXPECT_EQ(t.Delete(5, 99), 5);

    CString self("ab");
    // The appended text lies in the string's own buffer, so it has to survive that buffer being
    // enlarged. The steps give "abab", then "abab" plus "bab".
    self += self;
    self += self.GetString() + 1;
    EXPECT_STREQ(self, "ababbab");
    EXPECT_STREQ(CString('-', 3) + "x" + 'y', "---xy");
    EXPECT_STREQ(CString("abc", 2), "ab");
    EXPECT_STREQ(CString(static_cast<const char*>(nullptr)), "");
    EXPECT_STREQ(CString(L"wide"), "wide");

    CString m;
    m.FormatMessage("%1 and %2!d!", "it", 7);
    EXPECT_STREQ(m, "it and 7");
}

TEST(CString, TokenizesAndSpans)
{
    CString s(";a;;bc;");
    int pos = 0;
    std::string joined;
    // Leading and doubled separators give no empty tokens. pos carries the scan from call to call
    // and turns -1 when no token is left, which ends the loop before that last empty result is
    // added.
    for (CString tok = s.Tokenize(";", pos); pos != -1; tok = s.Tokenize(";", pos))
        joined += std::string(tok) + "|";
    EXPECT_EQ(joined, "a|bc|");
    EXPECT_STREQ(CString("123abc").SpanIncluding("0123456789"), "123");
    EXPECT_STREQ(CString("abc;def").SpanExcluding(";"), "abc");
}

TEST(CString, GivesItsBufferAndTakesItBack)
{
    CString s;
    char* p = s.GetBuffer(10);
    strcpy(p, "abc");
    // Text written through the raw pointer does not update the length; without an argument the
    // release measures it up to the terminator.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 3);
    p = s.GetBuffer(100);
    EXPECT_STREQ(p, "abc");
    p[1] = 'X';
    // An explicit length cuts "aXc" down to two characters.
    s.ReleaseBuffer(2);
    EXPECT_STREQ(s, "aX");
    // Filled to the brim without a terminator: the length stops at the capacity.
    p = s.GetBufferSetLength(4);
    memcpy(p, "wxyz", 4);
    s.ReleaseBuffer(4);
    EXPECT_STREQ(s, "wxyz");
    CString empty;
    EXPECT_NE(empty.GetBuffer(), nullptr);
    empty.ReleaseBuffer();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(sizeof(CString), sizeof(char*));
}

TEST(CString, BadArgumentsThrowAndLoadStringFails)
{
    CString s("abc");
    bool thrown = false;
    try {
        s.SetAt(3, 'x');
    } catch (CInvalidArgException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    CString missing("keep");
    // A failed load does not keep the old text: the string ends up empty.
    EXPECT_FALSE(missing.LoadString(65001));
    EXPECT_TRUE(missing.IsEmpty());
}
