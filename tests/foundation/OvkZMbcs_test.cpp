/*
 * Exercises path splitting, case mapping, searching, comparison and encoder tables on byte strings
 * in which a Shift-JIS character may take two bytes. The recurring rule is that a trail byte is
 * part of its character, so 0x5C or 0x61 in that place must not act as a backslash or a letter.
 * Most tests walk a table of inputs and stream the failing row into the message. The expected
 * offsets are byte positions, not character counts. The two comparison families order high bytes
 * differently, so their tables cannot be exchanged.
 */
#include "OvkZString.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace ovkz_mbcs_test {

// Reduces a comparison result to -1, 0 or 1, because the tables fix the order and not the size of
// the difference: -3 gives 0 - 1 = -1, and 7 gives 1 - 0 = 1.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// A Shift-JIS character whose second byte is 0x5C ('\'): 0x95 0x5C.
const char kSjisBackslashTrail[] = "\x95\x5C";

}  // namespace ovkz_mbcs_test
}  // namespace

TEST(OvkZPath, FileNamesAndExtensions)
{
    struct Case {
        const char* path;
        const char* name;
        const char* stem;
        const char* ext;
        const char* dotExt;
    };
    // The last dot of the last component splits stem from extension, so b.tar.gz gives b.tar and
    // gz. A final dot starts no extension and stays in the stem, while a leading dot does, which
    // leaves .profile with an empty stem. Trailing separators are dropped before the name is
    // taken, and a dot in a directory, as in a.b\c, does not count.
    const Case kCases[] = {
        {"C:\\pics\\a.jpg", "a.jpg", "a", "jpg", ".jpg"},
        {"C:\\pics\\", "pics", "pics", "", ""},
        {"C:/pics/b.tar.gz", "b.tar.gz", "b.tar", "gz", ".gz"},
        {"C:\\pics/", "pics", "pics", "", ""},
        {"dir\\name.", "name.", "name.", "", ""},
        {"dir\\.profile", ".profile", "", "profile", ".profile"},
        {"plain", "plain", "plain", "", ""},
        {"", "", "", "", ""},
        {"\\", "", "", "", ""},
        {"a.b\\c", "c", "c", "", ""},
    };
    for (const Case& c : kCases) {
        EXPECT_STREQ(OvkZPath::GetFileName(c.path, false), c.name) << c.path;
        // The flag on GetFileName removes the extension; the one on GetFileExt below keeps the dot
        // in front of it.
        EXPECT_STREQ(OvkZPath::GetFileName(c.path, true), c.stem) << c.path;
        EXPECT_STREQ(OvkZPath::GetFileExt(c.path, false), c.ext) << c.path;
        EXPECT_STREQ(OvkZPath::GetFileExt(c.path, true), c.dotExt) << c.path;
    }
}

TEST(OvkZPath, ShiftJisTrailByteIsNoSeparator)
{
    using namespace ovkz_mbcs_test;
    // "C:\<sjis>\" ends in a real separator; "C:\<sjis>" ends in a trail 0x5C.
    std::string dir = std::string("C:\\") + kSjisBackslashTrail;
    std::string file = dir + "\\x.jpg";
    std::string name = std::string("ab") + kSjisBackslashTrail + "c.jpg";

    // The last byte here is 0x5C but belongs to the double-byte character, so nothing may be cut.
    // The next check adds a real separator, and exactly that one byte goes.
    EXPECT_STREQ(OvkZPath::RemoveTrailingSeparator(dir.c_str()), dir.c_str());
    EXPECT_STREQ(OvkZPath::RemoveTrailingSeparator((dir + "\\").c_str()), dir.c_str());
    EXPECT_STREQ(OvkZPath::RemoveTrailingSeparator("C:\\pics/"), "C:\\pics");
    // A path that is nothing but one separator keeps it, unlike the trailing separator of a longer
    // path.
    EXPECT_STREQ(OvkZPath::RemoveTrailingSeparator("\\"), "\\");
    EXPECT_STREQ(OvkZPath::RemoveTrailingSeparator("/"), "/");
    EXPECT_STREQ(OvkZPath::RemoveTrailingSeparator(""), "");

    const char* full = dir.c_str();
    // The result points into the argument: C, colon and backslash fill offsets 0 to 2, so the name
    // starts at 3. Taking the trail byte for a separator would give full + 5, an empty name.
    EXPECT_EQ(OvkZPath::FindFileName(full), full + 3);  // the whole double-byte name
    EXPECT_STREQ(OvkZPath::FindFileName(file.c_str()), "x.jpg");
    std::string inName = "C:\\d\\" + name;
    EXPECT_STREQ(OvkZPath::FindFileName(inName.c_str()), name.c_str());
    EXPECT_STREQ(OvkZPath::GetFileName(inName.c_str(), true), (std::string("ab") + kSjisBackslashTrail + "c").c_str());
    EXPECT_STREQ(OvkZPath::GetFileName(dir.c_str(), false), kSjisBackslashTrail);
    EXPECT_EQ(OvkZPath::FindFileName(static_cast<const char*>(nullptr)), nullptr);
    // A lone lead byte at the end ends the walk without reading past it.
    EXPECT_STREQ(OvkZPath::FindFileName("a\\b\x95"), "b\x95");
    // The backslash is at offset 1, so the name begins at offset 2 of this same array; the pointer
    // comparison shows that no copy is returned.
    char writable[] = "x\\y";
    EXPECT_EQ(OvkZPath::FindFileName(writable), writable + 2);
}

TEST(OvkZMbcs, CaseMappingSkipsDoubleByteCharacters)
{
    // 0x82 0x61 is one character whose second byte looks like 'a'.
    char text[] = "Ab\x82\x61"
                  "Cd\x95";
    // The mapping works in place and returns its argument, which is why the text is a writable
    // array and not a pointer to a literal.
    EXPECT_EQ(OvkZMbcs::MakeUpper(text), text);
    // The literal is split after \x61 because the following C is a hex digit and would be read as
    // part of the escape.
    EXPECT_STREQ(text, "AB\x82\x61"
                       "CD\x95");
    OvkZMbcs::MakeLower(text);
    EXPECT_STREQ(text, "ab\x82\x61"
                       "cd\x95");
    char trailingLead[] = "A\x82";
    // The lead byte is followed by the terminator, which must not be consumed as a trail byte; the
    // letter before it is still mapped.
    OvkZMbcs::MakeLower(trailingLead);
    EXPECT_STREQ(trailingLead, "a\x82");
    EXPECT_EQ(OvkZMbcs::MakeLower(nullptr), nullptr);
}

TEST(OvkZMbcs, FindCharAndByteRoles)
{
    const char* text = "a\x95\x5C\\b";  // a, double-byte 95 5C, '\', b
    // Offsets are a 0, 0x95 1, 0x5C 2, backslash 3, b 4. A plain byte search would stop at 2,
    // inside the double-byte character.
    EXPECT_EQ(OvkZMbcs::FindChar(text, '\\'), 3);
    EXPECT_EQ(OvkZMbcs::FindChar(text, 'b'), 4);
    EXPECT_EQ(OvkZMbcs::FindChar(text, 'z'), -1);
    // A lead byte without a partner is not found even when it is the byte searched for.
    EXPECT_EQ(OvkZMbcs::FindChar("ab\x95", '\x95'), -1);
    EXPECT_EQ(OvkZMbcs::FindChar(nullptr, 'a'), -1);
    EXPECT_EQ(OvkZMbcs::ReverseFindChar("\\a\\b", '\\'), 2);
    EXPECT_EQ(OvkZMbcs::ReverseFindChar(text, '\\'), 3);
    EXPECT_EQ(OvkZMbcs::ReverseFindChar("a\x95\x5C", '\\'), -1);  // only the trail byte
    EXPECT_EQ(OvkZMbcs::ReverseFindChar("a.b\x95", '.'), 1);      // a lead byte at the end
    EXPECT_EQ(OvkZMbcs::ReverseFindChar(nullptr, 'a'), -1);

    struct Case {
        int index;
        int lead;
        int trail;
    };
    // Index 5 is the terminator, while -1 and 50 lie outside the text; all three must answer 0 for
    // both roles.
    const Case kCases[] = {{-1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {50, 0, 0}};
    for (const Case& c : kCases) {
        EXPECT_EQ(OvkZMbcs::IsLeadByte(text, c.index), c.lead) << c.index;
        EXPECT_EQ(OvkZMbcs::IsTrailByte(text, c.index), c.trail) << c.index;
    }
    // Two lead-range bytes in a row: the second is a trail byte, not a lead.
    const char* pair = "\x82\x82\x82\x41";
    EXPECT_EQ(OvkZMbcs::IsLeadByte(pair, 0), 1);
    EXPECT_EQ(OvkZMbcs::IsTrailByte(pair, 1), 1);
    // Bytes 0 and 1 already form a pair, so byte 2 starts a new character and the 0x41 after it is
    // a trail byte, although alone it would be the letter A.
    EXPECT_EQ(OvkZMbcs::IsLeadByte(pair, 2), 1);
    EXPECT_EQ(OvkZMbcs::IsTrailByte(pair, 3), 1);
    EXPECT_EQ(OvkZMbcs::IsLeadByte("a\x82", 1), 0);  // no second byte
}

TEST(OvkZMbcs, CompareNoCaseOrders)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case kCases[] = {
        {"photo", "PHOTO", 0},
        {"", "", 0},
        {"abc", "abd", -1},
        {"ABD", "abc", 1},
        {"ab", "abc", -1},
        {"abc", "AB", 1},
        {"_x", "ax", 1},  // '_' (0x5F) is above the upper-cased 'A' (0x41)
        {"\x82\xA0", "\x82\xA0", 0},
        {"\x82\xA0x", "\x82\xA0X", 0},
        {"\x82\xA0", "\x82\xA1", -1},  // trail bytes compared exactly, as signed
        {"\x82\xA0", "a", -1},         // a lead byte is negative as signed
        {"a", "\x82\xA0", 1},
        {"\x82\x61", "\x82\x41", 1},  // the trail byte keeps its case
        {"\x82", "\x82", 0},          // a lead byte at the end
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ovkz_mbcs_test::Sign(OvkZMbcs::CompareNoCase(c.a, c.b)), c.sign) << c.a << " / " << c.b;
    // A null on either side gives the same positive value, so the sign carries no order in that
    // case.
    EXPECT_EQ(OvkZMbcs::CompareNoCase(nullptr, "a"), 0x7FFFFFFF);
    EXPECT_EQ(OvkZMbcs::CompareNoCase("a", nullptr), 0x7FFFFFFF);
    // The exact differences of the signed steps.
    EXPECT_EQ(OvkZMbcs::CompareNoCase("\x82\xA0", "a"), -126 - 'A');
    // 0x82 as a signed byte is 130 - 256 = -126, so the difference is 66 + 126 = 192. The
    // lower-case b is upper-cased before the subtraction.
    EXPECT_EQ(OvkZMbcs::CompareNoCase("b", "\x82"), 'B' - (-126));
    EXPECT_EQ(OvkZMbcs::CompareNoCase("\x82\xA0", "\x83\xA0"), -126 - (-125));
}

TEST(OvkZMbcs, CompareNoCaseNAndPrefix)
{
    // With a limit of 3 the differing x and y are not reached; with 4 they decide.
    EXPECT_EQ(OvkZMbcs::CompareNoCaseN("ABCx", "abcy", 3), 0);
    EXPECT_LT(OvkZMbcs::CompareNoCaseN("ABCx", "abcy", 4), 0);
    // Starts at -1 so that the 4 bytes of the matched prefix can only come from the call. An empty
    // prefix also matches and reports 0.
    int length = -1;
    EXPECT_EQ(OvkZMbcs::ComparePrefixNoCase("IMG_0001.JPG", "img_", &length), 0);
    EXPECT_EQ(length, 4);
    EXPECT_NE(OvkZMbcs::ComparePrefixNoCase("DSC0001.JPG", "img_", nullptr), 0);
    EXPECT_EQ(OvkZMbcs::ComparePrefixNoCase("abc", "", &length), 0);
    EXPECT_EQ(length, 0);
}

TEST(OvkZMbcs, CompareForSortOrders)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Classes of characters rank before byte values: '_' (0x5F) sorts ahead of '1' (0x31). High
    // bytes come after letters here, whereas CompareNoCase puts them first as negative values.
    const Case kCases[] = {
        {"abc", "abcd", 0},   {"abcd", "abc", 1},
        {"", "", 1},          {"abc", "", 1},
        {"", "abc", 0},       {"a", "B", -1},
        {"B", "a", 1},        {"a", "A", 0},
        {"_1", "1a", -1},     {"1a", "a1", -1},
        {"\x01", " ", -1},    {"z", "\x82\xA0", -1},
        {"\x82\xA0", "z", 1}, {"\x82\xA0", "\x82\xA1", -1},
        {"\x83", "\x82", 1},  {"file10", "file9", -1},  // byte order, not numeric
        {"Abc", "aBd", -1},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ovkz_mbcs_test::Sign(OvkZMbcs::CompareForSort(c.a, c.b)), c.sign) << c.a << " / " << c.b;

    // Sorting a set of names: control, punctuation, digits, letters, high bytes.
    std::vector<std::string> names = {"\x82\xA0.jpg", "beta.jpg", "Alpha.jpg", "2.jpg",
                                      "_x.jpg",       " a.jpg",   "alpha2.jpg"};
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
        return OvkZMbcs::CompareForSort(x.c_str(), y.c_str()) < 0;
    });
    // Alpha.jpg and alpha2.jpg agree up to the fifth letter, ignoring case; then '.' as
    // punctuation goes before the digit '2'.
    const std::vector<std::string> want = {" a.jpg",     "_x.jpg",   "2.jpg",       "Alpha.jpg",
                                           "alpha2.jpg", "beta.jpg", "\x82\xA0.jpg"};
    EXPECT_EQ(names, want);
}

TEST(OvkZTextEncode, EncodersAndClassTables)
{
    // Number 2 selects the double-byte encoder and 0 yields the same object; 1 is the single-byte
    // one, and the other numbers tried give null.
    OvkZTextEncode* sjis = OvkZTextEncode::GetEncoder(2);
    ASSERT_NE(sjis, nullptr);
    EXPECT_EQ(OvkZTextEncode::GetEncoder(0), sjis);
    OvkZTextEncode* plain = OvkZTextEncode::GetEncoder(1);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain, sjis);
    EXPECT_EQ(OvkZTextEncode::GetEncoder(3), nullptr);
    EXPECT_EQ(OvkZTextEncode::GetEncoder(-1), nullptr);
    EXPECT_EQ(sjis->GetMaxCharBytes(), 2);
    EXPECT_EQ(plain->GetMaxCharBytes(), 1);

    const unsigned char* t = sjis->GetClassTable();
    int counts[4] = {0, 0, 0, 0};
    for (int c = 0; c < 256; ++c)
        ++counts[t[c]];
    // Class 3 holds 31 + 29 = 60 bytes, the lead bytes. Class 2 holds 63 + 1 + 64 = 128, which can
    // be trail bytes but not lead bytes.
    EXPECT_EQ(counts[3], (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1));
    EXPECT_EQ(counts[2], (0x7E - 0x40 + 1) + 1 + (0xDF - 0xA0 + 1));
    EXPECT_EQ(counts[1], 0);
    struct Probe {
        int c;
        int cls;
    };
    // The totals alone would also fit shifted ranges, so these probes pin both sides of the range
    // edges.
    const Probe kProbes[] = {{0x00, 0}, {0x3F, 0}, {0x40, 2}, {0x7E, 2}, {0x7F, 0}, {0x80, 2}, {0x81, 3},
                             {0x9F, 3}, {0xA0, 2}, {0xDF, 2}, {0xE0, 3}, {0xFC, 3}, {0xFD, 0}, {0xFF, 0}};
    for (const Probe& p : kProbes)
        EXPECT_EQ(t[p.c], p.cls) << std::hex << p.c;
    const unsigned char* u = plain->GetClassTable();
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(u[c], 0) << c;

    EXPECT_EQ(sjis->GetCharBytes("\x82\xA0"), 2);
    // A lead byte counts as 2 only with a valid trail byte after it. The terminator, a space and
    // 0x7F are all class 0, so each leaves a length of 1.
    EXPECT_EQ(sjis->GetCharBytes("\x82"), 1);
    EXPECT_EQ(sjis->GetCharBytes("\x82 "), 1);
    EXPECT_EQ(sjis->GetCharBytes("\x82\x7F"), 1);
    EXPECT_EQ(sjis->GetCharBytes("a"), 1);
    EXPECT_EQ(sjis->GetCharBytes(""), 0);
    EXPECT_EQ(plain->GetCharBytes("\x82\xA0"), 1);
}
