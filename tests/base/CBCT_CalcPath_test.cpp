/*
 * Checks the text helpers of CBCT_Calc with tables of inputs and expected results. The path tests
 * walk Shift-JIS names as well as plain ones, because a byte of value 0x5C counts as a backslash
 * only where it is not the second half of a character. The remaining tests cover word and quote
 * extraction, forbidden characters, number texts, decimal parsing and picture kinds by extension.
 * The tests share only the constant kSjis and the PartsCase type, so they can run in any order.
 */
#include "CBCT_Calc.h"

#include <gtest/gtest.h>

#include <string>

#include "CBCT_CalcInternal.h"

namespace {
namespace cbct_calc_path_test {

// Shift-JIS: 0x95 0x5C is one character whose second byte is a backslash.
const std::string kSjis = "\x95\x5C";

// One path and the five texts expected from it. The dot is searched for in the whole path and not
// just after the last backslash, so ext and withoutExt may cut through a folder name.
struct PartsCase {
    std::string path;
    std::string ext;
    std::string folder;
    std::string withoutExt;
    std::string name;
    std::string nameExt;
};

}  // namespace cbct_calc_path_test
}  // namespace

TEST(CalcPath, PathPartsFollowTheLastBackslashAndDot)
{
    using namespace cbct_calc_path_test;
    const std::string longName(300, 'a');
    // In "C:\a.b\c" the last dot stands before the last backslash: the extension becomes "b\c",
    // the path without it "C:\a", and the bare name is empty, while the name with extension is
    // still "c". A path with no dot gives an empty name and an empty path without extension, as
    // the README row shows. The root "C:\" keeps its backslash as a folder, but "C:\dir\" loses
    // it.
    const PartsCase kCases[] = {
        {"C:\\photo.jpg", "jpg", "C:\\", "C:\\photo", "photo", "photo.jpg"},
        {"C:\\dir\\photo.jpg", "jpg", "C:\\dir", "C:\\dir\\photo", "photo", "photo.jpg"},
        {"photo.jpg", "jpg", "", "photo", "photo", "photo.jpg"},
        {"C:\\a.b\\c", "b\\c", "C:\\a.b", "C:\\a", "", "c"},
        {"C:\\dir\\README", "", "C:\\dir", "", "", "README"},
        {"C:\\dir\\a.b.jpg", "jpg", "C:\\dir", "C:\\dir\\a.b", "a.b", "a.b.jpg"},
        {"C:\\", "", "C:\\", "", "", "C:\\"},
        {"C:\\dir\\", "", "C:\\dir", "", "", ""},
        {"", "", "", "", "", ""},
        {"\\\\server\\share\\x.tif", "tif", "\\\\server\\share", "\\\\server\\share\\x", "x", "x.tif"},
        // The trail byte 0x5C of a double-byte character is no separator.
        {"C:\\dir\\" + kSjis + ".jpg", "jpg", "C:\\dir", "C:\\dir\\" + kSjis, kSjis, kSjis + ".jpg"},
        {"C:\\" + kSjis + "\\a.png", "png", "C:\\" + kSjis, "C:\\" + kSjis + "\\a", "a", "a.png"},
        // Longer than MAX_PATH: the same arithmetic, no limit.
        {"C:\\" + longName + "\\b.jpg", "jpg", "C:\\" + longName, "C:\\" + longName + "\\b", "b", "b.jpg"},
    };
    for (const PartsCase& c : kCases) {
        // Only the first 60 characters go into the trace, so the row with the 300-letter folder
        // stays readable when it fails.
        SCOPED_TRACE(c.path.size() > 60 ? c.path.substr(0, 60) + "..." : c.path);
        CString path(c.path.c_str());
        EXPECT_EQ(std::string(CBCT_Calc::GetEXT(path)), c.ext);
        EXPECT_EQ(std::string(CBCT_Calc::GetFolderPath(path)), c.folder);
        EXPECT_EQ(std::string(CBCT_Calc::GetFilePathResolveExt(path)), c.withoutExt);
        EXPECT_EQ(std::string(CBCT_Calc::GetFileName(path)), c.name);
        EXPECT_EQ(std::string(CBCT_Calc::GetFileNameExt(path)), c.nameExt);
    }
}

TEST(CalcPath, TrailingBackslashAndFolderMembership)
{
    using namespace cbct_calc_path_test;
    struct Case {
        std::string path;
        int ends;
    };
    // The expected value is 1 only for a real closing backslash. "C:\" followed by kSjis also ends
    // in the byte 0x5C, yet gives 0, so the check has to walk the text from its start and cannot
    // just look at the last byte.
    const Case kCases[] = {
        {"\\", 1},
        {"a\\", 0},  // shorter than three: only "\" itself
        {"", 0},
        {"C:\\", 1},
        {"C:\\dir", 0},
        {"C:\\dir\\", 1},
        {"C:\\" + kSjis, 0},  // the last byte is a trail byte
        {"C:\\" + kSjis + "\\", 1},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CBCT_Calc::CheckBackSlash(c.path.c_str()), c.ends) << c.path;

    // Membership means the file lies directly in the folder: letter case and a closing backslash
    // on the folder make no difference, but a file one level deeper, in "C:\dir\sub", gives 0.
    EXPECT_EQ(CBCT_Calc::CheckFolderInFile("C:\\Dir\\a.jpg", "c:\\dir"), 1);
    EXPECT_EQ(CBCT_Calc::CheckFolderInFile("C:\\Dir\\a.jpg", "c:\\dir\\"), 1);
    EXPECT_EQ(CBCT_Calc::CheckFolderInFile("C:\\dir\\sub\\a.jpg", "C:\\dir"), 0);
    EXPECT_EQ(CBCT_Calc::CheckFolderInFile("a.jpg", "C:\\"), 0);
    EXPECT_EQ(CBCT_Calc::CheckFolderInFile(("C:\\" + kSjis + "\\a.jpg").c_str(), ("C:\\" + kSjis).c_str()), 1);

    // 0x81 is a Shift-JIS lead byte and needs room for its second half, so it gets 1 at a count of
    // 3 but not at 2; the single-byte 'a' already gets 1 at 2.
    EXPECT_EQ(CBCT_Calc::GetLeadByte(0x81, 2), 0);
    EXPECT_EQ(CBCT_Calc::GetLeadByte(0x81, 3), 1);
    EXPECT_EQ(CBCT_Calc::GetLeadByte('a', 1), 0);
    EXPECT_EQ(CBCT_Calc::GetLeadByte('a', 2), 1);
}

TEST(CalcPath, WordsQuotesAndForbiddenCharacters)
{
    using namespace cbct_calc_path_test;
    // The characters skipped before a word differ from those that end it. A line feed is skipped
    // in front but kept inside, while a carriage return ends the word and is not skipped, which
    // leaves "\rword" empty.
    EXPECT_STREQ(CBCT_Calc::GetSpaceString("  \tword rest"), "word");
    EXPECT_STREQ(CBCT_Calc::GetSpaceString("\n\nword\tnext"), "word");
    EXPECT_STREQ(CBCT_Calc::GetSpaceString("\rword"), "") << "a leading carriage return is not skipped";
    EXPECT_STREQ(CBCT_Calc::GetSpaceString("word\nmore rest"), "word\nmore") << "a line feed does not end it";
    EXPECT_STREQ(CBCT_Calc::GetSpaceString("single"), "single");
    EXPECT_STREQ(CBCT_Calc::GetSpaceString(""), "");

    // The text runs from the first quote to the last one, so quotes in between stay in the result.
    // With a single quote there is no pair and the result is empty.
    EXPECT_STREQ(CBCT_Calc::GetDoubleString("say \"hi\" and \"bye\""), "hi\" and \"bye");
    EXPECT_STREQ(CBCT_Calc::GetDoubleString("one \"quote"), "");
    EXPECT_STREQ(CBCT_Calc::GetDoubleString("\"\""), "");
    EXPECT_STREQ(CBCT_Calc::GetDoubleString(""), "");

    struct Case {
        std::string name;
        int plain;
        int path;
    };
    const Case kCases[] = {
        {"a:b", 0, 1},          {"a*b", 0, 0}, {"C:\\dir\\a.jpg", 0, 1}, {"a/b", 0, 1},
        {"a;b", 0, 1},          {"a?b", 0, 0}, {"a\"b", 0, 0},           {"a<b", 0, 0},
        {"a>b", 0, 0},          {"a|b", 0, 0}, {"plain name.jpg", 1, 1}, {"", 1, 1},
        {kSjis + ".jpg", 1, 1},  // its 0x5C is a trail byte
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(CBCT_Calc::NoUseString(c.name.c_str(), 0), c.plain) << c.name;
        EXPECT_EQ(CBCT_Calc::NoUseString(c.name.c_str(), 1), c.path) << c.name;
    }
}

TEST(CalcPath, SequentialNumbersAndDigitLimits)
{
    struct Case {
        unsigned __int64 value;
        int width;
        const char* text;
    };
    // The width is a minimum filled with zeros and never cuts digits: 12345 at width 3 stays
    // whole.
    const Case kCases[] = {
        {7, 4, "0007"},
        {12345, 3, "12345"},
        {0, 0, "0"},
        {4294967295ull, 12, "004294967295"},
        {4294967296ull, 20, "04294967296"},  // the width is not used from 2^32 on
        {10000000000ull, 1, "10000000000"},
        {99999999999ull, 1, "99999999999"},
        {18446744073709551615ull, 1, "18446744073709551615"},
    };
    for (const Case& c : kCases)
        EXPECT_STREQ(CBCT_Calc::GetSequentialNumber(c.value, c.width), c.text) << c.value;

    // The index is the number of digits and the value the largest number they can hold. Only 1 to
    // 4 digits are served; 0, 5 and negative counts give 0.
    const int kMax[] = {0, 9, 99, 999, 9999, 0};
    for (int digits = 0; digits < 6; ++digits)
        EXPECT_EQ(CBCT_Calc::GetFileMaxCnt(digits), kMax[digits]) << digits;
    EXPECT_EQ(CBCT_Calc::GetFileMaxCnt(-1), 0);
}

TEST(CalcPath, DecimalTextsToUnsigned64)
{
    struct Case {
        const char* text;
        unsigned __int64 value;
    };
    // The whole text must be digits, so a sign, a leading blank or a trailing letter gives 0. That
    // answer looks the same as a parsed zero. Leading zeros do not count towards the limit, which
    // is why the long text ending in 42 is still read.
    const Case kCases[] = {
        {"12a", 0},
        {"", 0},
        {"-1", 0},
        {" 1", 0},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615ull},
        // Above 2^64 - 1: no number, not the sum of its trailing digits.
        {"18446744073709551616", 0},
        {"99999999999999999999", 0},
        {"100000000000000000000", 0},
        {"000000000000000000000000042", 42},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CBCT_Calc::atoUint64(c.text), c.value) << c.text;
    EXPECT_EQ(CBCT_Calc::atoUint64(nullptr), 0u);
}

TEST(CalcPath, PictureKindsByExtension)
{
    struct Case {
        const char* path;
        int format;
        int type;
    };
    // The types are separate bits, and case does not matter. In the last row the text after the
    // last dot is "jpg\readme", which matches no kind, and "jpg" without a dot has no extension at
    // all.
    const Case kCases[] = {
        {"a.jpg", 1, 4},
        {"A.JPEG", 1, 4},
        {"b.Tif", 1, 16},
        {"b.tiff", 1, 16},
        {"c.bmp", 1, 32},
        {"d.trf", 1, 64},
        {"e.PNG", 1, 128},
        {"f.psd", 1, 256},
        {"g.tef", 1, 512},
        {"h.gif", 0, 0},
        {"jpg", 0, 0},
        {"", 0, 0},
        {"C:\\x.jpg\\readme", 0, 0},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(CBCT_Calc::CheckFileFormat(c.path), c.format) << c.path;
        EXPECT_EQ(CBCT_Calc::CheckFileType(c.path), c.type) << c.path;
    }
}

TEST(CalcPath, NumberTextsFromTheTextLibraryAreNeverFormats)
{
    using CBCT_CalcInternal::FormatNumberText;
    // Only the first %d takes the number and %% becomes a single percent sign; a second %d stays
    // as it is. No other conversion may be carried out, since there is no argument behind it to
    // read.
    EXPECT_STREQ(FormatNumberText("Copy (%d) of ", 3), "Copy (3) of ");
    EXPECT_STREQ(FormatNumberText("%d%% %d", 4), "4% %d");
    EXPECT_STREQ(FormatNumberText("%s %n %x", 5), "%s %n %x") << "other conversions stay text";
    EXPECT_STREQ(FormatNumberText("", 5), "");
}
