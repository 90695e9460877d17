/*
 * Feeds text to the preference parser and checks both what lookups return and the exact bytes
 * written back. Each table case goes through a file: it is read by a read-only accessor, then
 * rewritten twice by writable ones, and both rewrites must give the same text. Since an unchanged
 * file is not written on its own, the rewrite first adds and removes a scratch section. The last
 * test applies the same idea of a stable second save to damaged files.
 */
#include "OvkZPref.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Reading and writing the text form of preference files.

namespace {
namespace ovkz_pref_data_test {

using corvane_test::ReadWholeFile;
using corvane_test::TempFolder;
using corvane_test::WriteWholeFile;

std::string FileText(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // A failed read is reported here and the comparison that follows then sees an empty string.
    EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path;
    return std::string(bytes.begin(), bytes.end());
}

// Makes the contents changed without changing them, so that ending the edit
// writes the file anew.
void Touch(OvkZPrefIO& io)
{
    // The section name must not occur in the file under test, because removing it would take real
    // entries along. An ASSERT that fails here leaves only this helper, not the test that called
    // it.
    ASSERT_EQ(io.SetString("~TOUCH", "k", "v"), 0);
    ASSERT_EQ(io.SetString("~TOUCH", nullptr, nullptr), 0);
}

// The file as the accessor writes it back after reading it.
std::string Rewrite(const std::string& path)
{
    OvkZPrefIO io(path.c_str(), false);
    EXPECT_EQ(io.BeginEdit(), 0);
    Touch(io);
    EXPECT_EQ(io.EndEdit(), 0);
    return FileText(path);
}

struct Lookup {
    const char* section;
    const char* key;
    const char* value;  // null: missing
};

// One input with its lookups and the exact text expected after a rewrite: upper-case section
// names, sorted sections and keys, CRLF endings and quotes only where the value needs them.
struct ParseCase {
    const char* name;
    std::string file;
    std::vector<Lookup> lookups;
    std::string written;
};

}  // namespace ovkz_pref_data_test
}  // namespace

TEST(OvkZPrefData, ParseAndWriteCases)
{
    using namespace ovkz_pref_data_test;
    // Declared before the table because one lookup keeps a pointer into it and must not outlive
    // it.
    const std::string longValue(40000, 'x');  // longer than the write buffer
    // Three details are easy to miss. The *TIMESTAMP rule heeds case, so a section with only
    // *timestamp is written. In a continued value the blank before the backslash stays while blank
    // lines and leading blanks after it go, so "abc \" followed by "   def" reads as "abc def". An
    // unknown escape such as \q stays as two characters, and its backslash is doubled on writing.
    const ParseCase kCases[] = {
        {"header name is upper-cased and found in any case",
         "[Group]\r\nA=1\r\n",
         {{"group", "A", "1"}, {"Group", "a", "1"}, {"GROUP", "A", "1"}, {"other", "A", nullptr}},
         "[GROUP]\r\nA=1\r\n"},
        {"repeated headers merge; sections and keys sort",
         "[b]\ny=2\n[a]\nx=1\n[B]\nz=3\nw=0\n",
         {{"B", "y", "2"}, {"B", "z", "3"}, {"A", "x", "1"}, {"b", "w", "0"}},
         "[A]\r\nx=1\r\n[B]\r\nw=0\r\ny=2\r\nz=3\r\n"},
        {"duplicate keys keep file order; lookups find the first",
         "[S]\nk=first\nk=second\n",
         {{"S", "k", "first"}},
         "[S]\r\nk=first\r\nk=second\r\n"},
        {"a section holding only *TIMESTAMP is not written",
         "[T]\n*TIMESTAMP=5\n[U]\n*TIMESTAMP=6\nk=v\n[V]\n*timestamp=7\n",
         {{"T", "*TIMESTAMP", "5"}},
         "[U]\r\n*TIMESTAMP=6\r\nk=v\r\n[V]\r\n*timestamp=7\r\n"},
        {"blanks inside quotes stay, outside they go",
         "[S]\nq=\"ab  \"\nu=ab  \t\nlead=   x\n",
         {{"S", "q", "ab  "}, {"S", "u", "ab"}, {"S", "lead", "x"}},
         "[S]\r\nlead=x\r\nq=\"ab  \"\r\nu=ab\r\n"},
        {"two quoted parts join; a remark is cut",
         "[S]\nj=\"ab\" \"cd\"\nr=value ;remark\nc=;only remark\nz=\"x\" junk\n",
         {{"S", "j", "abcd"}, {"S", "r", "value"}, {"S", "c", ""}, {"S", "z", "x"}},
         "[S]\r\nc=\r\nj=abcd\r\nr=value\r\nz=x\r\n"},
        {"an escaped quote after a closed part is dropped text, not an opening quote",
         "[S]\nz=\"x\" \\\"y\n",
         {{"S", "z", "x"}},
         "[S]\r\nz=x\r\n"},
        {"escapes read as bytes and are written back in quotes",
         "[S]\nn=a\\nb\ne=\"q\\\"x\\\\y\\tz\\a\\b\\r\"\no=a\\qb\n",
         {{"S", "n", "a\nb"}, {"S", "e", "q\"x\\y\tz\a\b\r"}, {"S", "o", "a\\qb"}},
         "[S]\r\ne=\"q\\\"x\\\\y\\tz\\a\\b\\r\"\r\nn=\"a\\nb\"\r\no=\"a\\\\qb\"\r\n"},
        {"a trailing backslash continues on the next non-blank line",
         "[S]\nk=abc \\\r\n\r\n   \r\n   def\r\nm=2\nb=\\\n",
         {{"S", "k", "abc def"}, {"S", "m", "2"}, {"S", "b", "\\"}},
         "[S]\r\nb=\"\\\\\"\r\nk=abc def\r\nm=2\r\n"},
        {"a continuation can itself continue and quote",
         "[S]\nk=a\\\n\"b \"\\\nc\n",
         {{"S", "k", "ab "}},
         "[S]\r\nk=\"ab \"\r\n"},
        {"a continuation takes the next line whatever it holds",
         "[S]\nk=abc\\\nz=end\n",
         {{"S", "k", "abcz=end"}, {"S", "z", nullptr}},
         "[S]\r\nk=abcz=end\r\n"},
        {"a backslash before nothing but blanks ends the value",
         "[S]\nz=end\\\n   \n\t",
         {{"S", "z", "end"}},
         "[S]\r\nz=end\r\n"},
        {"a backslash at the very end stays", "[S]\nk=abc\\", {{"S", "k", "abc\\"}}, "[S]\r\nk=\"abc\\\\\"\r\n"},
        {"comments, stray items and lines without = are dropped",
         "x=1\n; comment\n[S]\n=bad\nnoequals\n;k=2\n  k  =  v  \n[broken\n",
         {{"S", "k", "v"}, {"S", "", nullptr}, {"S", "x", nullptr}},
         "[S]\r\nk=v\r\n"},
        {"blanks in a header are part of the name",
         "[ My Group ]\nk=v\n",
         {{" my group ", "k", "v"}, {"MY GROUP", "k", nullptr}},
         "[ MY GROUP ]\r\nk=v\r\n"},
        {"carriage returns alone end lines",
         "[S]\rk=v\rl=w",
         {{"S", "k", "v"}, {"S", "l", "w"}},
         "[S]\r\nk=v\r\nl=w\r\n"},
        {"a semicolon in a value is written in quotes",
         "[S]\nk=\"a;b\"\n",
         {{"S", "k", "a;b"}},
         "[S]\r\nk=\"a;b\"\r\n"},
        {"a header-like item line keeps its value quoted",
         "[S]\n[k]=\"[v]\"\n",
         {{"S", "[k]", "[v]"}},
         "[S]\r\n[k]=\"[v]\"\r\n"},
        {"double-byte characters are whole units",
         // 0x95 0x5C and 0x83 0x5D end in '\' and ']' as trail bytes.
         "[\x83\x5D\x83\x5D]\n[x\x83\x5D\nk=\x95\x5C\n\x95\x5C=\"\x95\x5C\"\n",
         {{"\x83\x5D\x83\x5D", "k", "\x95\x5C"}, {"\x83\x5D\x83\x5D", "\x95\x5C", "\x95\x5C"}},
         // Keys compare as signed bytes: the double-byte key sorts first.
         "[\x83\x5D\x83\x5D]\r\n\x95\x5C=\x95\x5C\r\nk=\x95\x5C\r\n"},
        {"a stray control byte drops only its line",
         std::string("[S]\r\na=1\r\nb=x\x01y\r\nc=3\r\n\x7f\r\n[T]\r\nd=") + '\0' + "z\r\ne=5",
         {{"S", "a", "1"}, {"S", "b", nullptr}, {"S", "c", "3"}, {"T", "d", nullptr}, {"T", "e", "5"}},
         "[S]\r\na=1\r\nc=3\r\n[T]\r\ne=5\r\n"},
        {"a value a caller could not set is left out, so that a save writes back what was read",
         // A lone lead byte before a tab: written as an escape, its backslash
         // would pair with the lead byte. A lead byte before a backslash is a
         // double-byte character, and a tab after one is kept.
         "[S]\nk=\x83\tx\nl=\x83\\tx\nm=\x83\a\nn=\x83x\t\x83\x5D\no=ok\n",
         {{"S", "k", nullptr},
          {"S", "l", "\x83\\tx"},
          {"S", "m", nullptr},
          {"S", "n", "\x83x\t\x83\x5D"},
          {"S", "o", "ok"}},
         "[S]\r\nl=\x83\\tx\r\nn=\"\x83x\\t\x83\x5D\"\r\no=ok\r\n"},
        {"a value longer than the write buffer is written whole",
         "[S]\nk=" + longValue + "\n",
         {{"S", "k", longValue.c_str()}},
         "[S]\r\nk=" + longValue + "\r\n"},
        {"an empty file", "", {{"S", "k", nullptr}}, ""},
    };
    TempFolder dir;
    int n = 0;
    for (const ParseCase& c : kCases) {
        // Each case gets its own file name, so no accessor can meet contents left by an earlier
        // case.
        const std::string path = dir.File("case" + std::to_string(n++) + ".dat");
        ASSERT_TRUE(WriteWholeFile(path, c.file.data(), c.file.size()));
        {
            // The inner block ends the read-only accessor before the rewrite opens the same path
            // for writing.
            OvkZPrefIO io(path.c_str(), true);
            ASSERT_TRUE(io.IsBound()) << c.name;
            for (const Lookup& l : c.lookups) {
                // The default text tells a missing key from one that is present but empty, as both
                // would otherwise read as "".
                OvkZString got = io.GetString(l.section, l.key, "<missing>");
                EXPECT_STREQ(got, l.value ? l.value : "<missing>") << c.name << ": [" << l.section << "] " << l.key;
            }
        }
        EXPECT_EQ(Rewrite(path), c.written) << c.name;
        // What was written reads back to the same file.
        EXPECT_EQ(Rewrite(path), c.written) << c.name << " (second round)";
    }
}

TEST(OvkZPrefData, ParseTakesABufferDirectly)
{
    // The path names no real file; it only identifies the object, and the text comes from the
    // buffer.
    OvkZPrefData data("Z:\\nowhere\\parse.dat");
    const char text[] = "[A]\nk=1\n[B]\nk=2\n";
    // Parse is handed a writable heap copy, not the constant array. The length of 16 leaves out
    // the terminating zero of the 17-byte array.
    char* buffer = static_cast<char*>(malloc(sizeof text));
    memcpy(buffer, text, sizeof text);
    data.Parse(buffer, static_cast<int>(sizeof text - 1));
    EXPECT_EQ(data.GetSectionCount(), 2);
    EXPECT_STREQ(data.GetSectionName(0), "A");
    EXPECT_STREQ(data.GetSectionName(1), "B");
    // An index past the last section answers null, which is how a caller can find the end.
    EXPECT_EQ(data.GetSectionName(2), nullptr);
    EXPECT_STREQ(data.GetValue("b", "K", nullptr), "2");
    // A missing value with a null default gives an empty string, never a null pointer.
    EXPECT_STREQ(data.GetValue("c", "K", nullptr), "");
    // Parsing alone must not mark the contents changed, or opening and closing a file would
    // rewrite it.
    EXPECT_FALSE(data.IsChanged());
}

TEST(OvkZPrefData, MutatedFilesLoadAndWriteStably)
{
    using namespace ovkz_pref_data_test;
    // The sample mixes the features that damage can upset: quotes, an escape with a remark, a
    // continuation, a timestamp and a double-byte value.
    const std::string good =
        "; group file\r\n[Group]\r\nIMG_0001.JPG=1\r\nIMG_0002.JPG=\"two words \"\r\nnote=a\\nb ;x\r\n"
        "[Other]\r\nlong=abc\\\r\n   def\r\n*TIMESTAMP=12345\r\nk=\x95\x5C\r\n";
    std::vector<uint8_t> bytes(good.begin(), good.end());
    TempFolder dir;
    const std::string path = dir.File("mutant.dat");
    int i = 0;
    for (const std::vector<uint8_t>& m : corvane_test::MakeMutationCorpus(bytes, 30, 90)) {
        ASSERT_TRUE(WriteWholeFile(path, m));
        std::string first, second;
        {
            OvkZPrefIO io(path.c_str(), false);
            ASSERT_EQ(io.BeginEdit(), 0) << i;
            // Adding a section makes the contents changed, so the save really writes what the
            // parser made of the damaged text.
            ASSERT_EQ(io.SetString("ADDED", "k", "v"), 0) << i;
            ASSERT_EQ(io.EndEdit(), 0) << i;
            first = FileText(path);
        }
        {
            OvkZPrefIO io(path.c_str(), true);
            // Whatever the damage was, an entry added afterwards has to be found again, here by
            // names in another case.
            EXPECT_STREQ(io.GetString("added", "K", nullptr), "v") << i;
        }
        second = Rewrite(path);
        // The first save may drop or tidy damaged lines, but reading its output and saving again
        // must change nothing more. A difference means that something was written in a form the
        // parser reads differently.
        EXPECT_EQ(first, second) << "mutant " << i;
        ++i;
    }
}
