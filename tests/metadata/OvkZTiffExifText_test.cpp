// Display texts of Exif values: the number forms in tables of cases, the
// rules of the composed texts, and every Japanese term compared with what
// iconv makes of the term in code page 932.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "OvkZTiffExif.h"
#include "TestSupport.h"

namespace {
namespace ovkz_tiff_exif_text_test {

typedef OvkZTiffExifTypeDefine T;

// A container with IFD0, Exif directory 0 and GPS directory 0.
struct Exif {
    OvkZTiffExif exif;
    // EXPECT is used here because the ASSERT macros return from the function they stand in, which
    // a constructor does not allow. A failed insert is recorded and the test goes on.
    Exif()
    {
        EXPECT_EQ(exif.InsertIfd(OvkZTiffExifIFD(), -1), kOvkOk);
        EXPECT_EQ(exif.InsertExifIfd(OvkZTiffExifIFD(), -1), kOvkOk);
        EXPECT_EQ(exif.InsertGpsIfd(OvkZTiffExifIFD(), -1), kOvkOk);
    }
    // A failed ASSERT in these helpers leaves the helper, not the test that called it. Setting a
    // number a second time replaces the value; the tests below rely on that when they change one
    // tag and read the text again.
    void Short(uint16_t number, uint16_t value)
    {
        OvkZTiffExifTag tag;
        ASSERT_EQ(tag.SetShort(number, value), kOvkOk);
        ASSERT_EQ(exif.SetExifTag(tag, 0), kOvkOk);
    }
    void Rational(uint16_t number, uint32_t num, uint32_t den)
    {
        // A rational is two 32-bit words, numerator first. The count passed is 1 because it counts
        // rationals, not words.
        const uint32_t v[2] = {num, den};
        OvkZTiffExifTag tag;
        ASSERT_EQ(tag.SetValues(number, T::kTypeRational, v, 1), kOvkOk);
        ASSERT_EQ(exif.SetExifTag(tag, 0), kOvkOk);
    }
    void SRational(uint16_t number, int32_t num, int32_t den)
    {
        const int32_t v[2] = {num, den};
        OvkZTiffExifTag tag;
        ASSERT_EQ(tag.SetValues(number, T::kTypeSRational, v, 1), kOvkOk);
        ASSERT_EQ(exif.SetExifTag(tag, 0), kOvkOk);
    }
    void Ascii(uint16_t number, const char* text)
    {
        OvkZTiffExifTag tag;
        // The count of an Exif ASCII value includes the closing NUL, so "12" goes in with a count
        // of 3.
        ASSERT_EQ(tag.SetValues(number, T::kTypeAscii, text, static_cast<int>(strlen(text)) + 1), kOvkOk);
        ASSERT_EQ(exif.SetExifTag(tag, 0), kOvkOk);
    }
    // n counts values of the given type: a latitude of six words has n = 3, and the letter "N" has
    // n = 2 with its NUL.
    void Gps(uint16_t number, uint32_t type, const void* values, int n)
    {
        OvkZTiffExifTag tag;
        ASSERT_EQ(tag.SetValues(number, type, values, n), kOvkOk);
        ASSERT_EQ(exif.SetGpsTag(tag, 0), kOvkOk);
    }
};

// Copies the bytes up to the first NUL, so the result stays valid after a temporary OvkZString is
// gone.
std::string S(const OvkZString& s)
{
    return std::string(static_cast<const char*>(s));
}

TEST(OvkZTiffExifText, NumberFormsFollowTheirRanges)
{
    struct Case {
        double value;
        const char* text;
    };
    // Each text fills seven characters. The values near one third mark a change of form: 1/0.333 =
    // 3.003 is shown as the whole number 3, 1/0.334 = 2.994 as 3.0. From 0.999 on the text is in
    // seconds, and 9.99, which would round to 10.0, already takes the form without a decimal.
    const Case times[] = {{0.004, "1/250  "}, {0.333, "1/3    "}, {0.334, "1/3.0  "}, {0.5, "1/2.0  "},
                          {0.999, "1.0 sec"}, {2.0, "2.0 sec"},   {9.99, "10  sec"},  {30, "30  sec"}};
    for (const Case& c : times)
        EXPECT_EQ(S(OvkZTiffExif::FormatExposureTime(c.value)), c.text) << c.value;
    // Five characters each. Unlike the exposure time, 9.99 keeps its decimal and becomes F10.0,
    // while exactly 10 becomes F10 and two spaces.
    const Case numbers[] = {{0.95, "F0.95"}, {1.0, "F1.0 "}, {2.8, "F2.8 "}, {9.99, "F10.0"},
                            {10, "F10  "},   {11, "F11  "},  {22, "F22  "}};
    for (const Case& c : numbers)
        EXPECT_EQ(S(OvkZTiffExif::FormatFNumber(c.value)), c.text) << c.value;
    // The sign is a two-byte character of code page 932. The literals are split after it because a
    // hex escape takes in all hex digits that follow: "\x7d0" would be read as one escape.
    const Case biases[] = {{0.0, "\x81\x7d"
                                 "0.0EV"},
                           {-0.7, "\x81\x7c"
                                  "0.7EV"},
                           {1.3, "\x81\x7b"
                                 "1.3EV"},
                           {-2.0, "\x81\x7c"
                                  "2.0EV"}};
    for (const Case& c : biases)
        EXPECT_EQ(S(OvkZTiffExif::FormatExposureBias(c.value)), c.text) << c.value;
}

TEST(OvkZTiffExifText, ValueTextsOfAContainer)
{
    Exif e;
    e.Rational(33434, 1, 125);  // ExposureTime
    e.Rational(33437, 28, 10);  // FNumber
    e.Short(34855, 100);        // ISO speed
    e.SRational(37377, 7, 1);   // ShutterSpeedValue: 1/128 s
    // An APEX aperture of 3 stands for the F-number 2^(3/2) = 2.83, shown with one decimal as
    // F2.8.
    e.Rational(37378, 3, 1);    // ApertureValue: F2.83
    e.Rational(37382, 3456, 1000);
    e.Rational(37386, 58, 10);  // FocalLength
    EXPECT_EQ(S(e.exif.GetExposureTimeText()), "1/125  ");
    EXPECT_EQ(S(e.exif.GetFNumberText()), "F2.8 ");
    EXPECT_EQ(S(e.exif.GetIsoSpeedText()), "ISO100 ");
    EXPECT_EQ(S(e.exif.GetShutterSpeedText()), "1/128  ");
    EXPECT_EQ(S(e.exif.GetApertureText()), "F2.8 ");
    EXPECT_EQ(S(e.exif.GetSubjectDistanceText()), "3.46m");
    EXPECT_EQ(S(e.exif.GetFocalLengthText()), "5.80mm");
    EXPECT_EQ(S(e.exif.GetFocalLengthString()), "5.80mm");
    // F-number 2.8 and 1/125 s: F2.8, two spaces, 1/125 and three spaces.
    EXPECT_EQ(S(e.exif.GetExposureSummaryText()), "F2.8  1/125   ");

    // 12.34 m drops to one decimal, where 3.456 m above had two, so both texts are five characters
    // long. Focal lengths keep to six in the same way: 5.80mm, 50.0mm and, with a space in place
    // of the decimals, 200 mm.
    e.Rational(37382, 1234, 100);
    e.Rational(37386, 50, 1);
    EXPECT_EQ(S(e.exif.GetSubjectDistanceText()), "12.3m");
    EXPECT_EQ(S(e.exif.GetFocalLengthText()), "50.0mm");
    e.Rational(37386, 200, 1);
    EXPECT_EQ(S(e.exif.GetFocalLengthText()), "200 mm");

    // Missing values: empty texts, or the spaces of the padded forms.
    OvkZTiffExif bare;
    EXPECT_EQ(S(bare.GetExposureTimeText()), "");
    EXPECT_EQ(S(bare.GetIsoSpeedText()), "");
    EXPECT_EQ(S(bare.GetShutterSpeedText()), "");
    EXPECT_EQ(S(bare.GetExposureBiasText()), "");
    EXPECT_EQ(S(bare.GetSubjectDistanceText()), "");
    EXPECT_EQ(S(bare.GetExposureProgramText()), "");
    EXPECT_EQ(S(bare.GetFlashText()), "");
    EXPECT_EQ(S(bare.GetFlashShortText()), "      ");
    EXPECT_EQ(S(bare.GetExposureSummaryText()), std::string(13, ' '));
    // Three columns for the program and seven for the bias, as in the table of ProgramAndBias.
    EXPECT_EQ(S(bare.GetProgramAndBiasText()), std::string(10, ' '));
    EXPECT_EQ(S(bare.GetGpsLatitudeText()), "");
    EXPECT_EQ(S(bare.GetCameraName()), "");
}

TEST(OvkZTiffExifText, ShootingDateAndCameraName)
{
    Exif e;
    // A date of 19 characters with colons at positions 4 and 7 gets slashes there; the colons of
    // the time stay.
    e.Ascii(36867, "2004:05:06 07:08:09");
    EXPECT_EQ(S(e.exif.GetShootingDateText()), "2004/05/06 07:08:09");
    // Tag 37521 holds the fraction of the second. It is appended after a point and stays set for
    // the checks that follow.
    e.Ascii(37521, "12");
    EXPECT_EQ(S(e.exif.GetShootingDateString()), "2004/05/06 07:08:09.12");
    e.Ascii(36867, "2004-05-06 07:08:09");  // no colons at 4 and 7: kept
    EXPECT_EQ(S(e.exif.GetShootingDateText()), "2004-05-06 07:08:09.12");
    // A wrong length empties the whole text, although the fraction is still present.
    e.Ascii(36867, "2004:05:06 07:08:09 ");  // 20 characters
    EXPECT_EQ(S(e.exif.GetShootingDateText()), "");

    struct Case {
        const char* make;
        const char* model;
        const char* name;
    };
    // The maker goes in front unless the model already starts with it, compared without regard to
    // case. A model that equals the maker exactly still gets it, hence "Canon Canon".
    const Case names[] = {{"Canon", "Canon EOS 10D", "Canon EOS 10D"},
                          {"CANON", "Canon EOS 10D", "Canon EOS 10D"},
                          {"Nikon", "E990", "Nikon E990"},
                          {"", "E990", "E990"},
                          {"Nikon", "", "Nikon"},
                          {"Canon", "Canon", "Canon Canon"}};
    for (const Case& c : names) {
        OvkZTiffExif exif;
        ASSERT_EQ(exif.InsertIfd(OvkZTiffExifIFD(), -1), kOvkOk);
        // An empty string in the table means that the tag is left out, so these rows test a
        // missing tag and not an empty one.
        if (*c.make) {
            ASSERT_EQ(exif.SetMake(c.make, 0), kOvkOk);
        }
        if (*c.model) {
            ASSERT_EQ(exif.SetModel(c.model, 0), kOvkOk);
        }
        EXPECT_EQ(S(exif.GetCameraName()), c.name) << c.make << " / " << c.model;
    }
}

TEST(OvkZTiffExifText, ProgramAndBias)
{
    struct Case {
        int program;  // -1: none
        double bias;  // 99: none
        std::string text;
    };
    // The width of the bias part: two bytes of sign and five characters such as 0.7EV.
    const std::string seven(7, ' ');
    // The bias part is blank for a bias of zero and for 10.0 and -10.0, whose texts would need
    // eight columns instead of seven. Manual runs past the three program columns and shows no bias
    // even when one is set.
    const Case cases[] = {
        {2, 0.0, "P  " + seven},
        {1, 0.7, "Manual    "},
        {3, 0.7,
         "Av \x81\x7b"
         "0.7EV"},
        {4, 10.0, "Tv " + seven},
        {5, -9.9,
         "Cre\x81\x7c"
         "9.9EV"},
        {8, -10.0, "Lan" + seven},
        {0, 99, "   " + seven},
        {-1, 1.0,
         "   \x81\x7b"
         "1.0EV"},
    };
    for (const Case& c : cases) {
        Exif e;
        if (c.program >= 0)
            e.Short(34850, static_cast<uint16_t>(c.program));
        // The cast cuts toward zero, so the product has to reach the whole number of tenths: 0.7
        // becomes 7/10 and -9.9 becomes -99/10.
        if (c.bias != 99)
            e.SRational(37380, static_cast<int32_t>(c.bias * 10), 10);
        EXPECT_EQ(S(e.exif.GetProgramAndBiasText()), c.text) << c.program << " " << c.bias;
    }
}

// Japanese terms: ours against iconv's code page 932 form of the same text.
TEST(OvkZTiffExifText, JapaneseTermsAreCodePage932)
{
    struct Term {
        // The two sides are in different encodings: ours holds code page 932 bytes, utf8 the
        // literal as compiled, which must be UTF-8 because iconv is told so.
        std::string ours;
        const char* utf8;
    };
    // All terms are gathered first so that one run of iconv converts them. The position in this
    // vector is what later pairs a term with its line of output.
    std::vector<Term> terms;
    // Indexed by the value of the ExposureProgram tag. The values 0 and 9 share the text for
    // unknown, 9 being past the last named program.
    const char* programs[] = {"不明",
                              "マニュアル",
                              "ノーマルプログラム",
                              "絞り優先",
                              "シャッター速度優先",
                              "被写界深度優先プログラム",
                              "高速シャッター優先プログラム",
                              "ポートレイトモード",
                              "風景写真モード",
                              "不明"};
    for (int p = 0; p <= 9; ++p) {
        Exif e;
        e.Short(34850, static_cast<uint16_t>(p));
        terms.push_back({S(e.exif.GetExposureProgramText()), programs[p]});
    }
    const struct {
        int mode;
        const char* text;
    } metering[] = {{0, "不明"},         {1, "平均測光"},           {2, "中央重点平均測光"},
                    {3, "スポット測光"}, {4, "マルチスポット測光"}, {5, "パターン測光"},
                    {6, "部分測光"},     {255, "特殊測光"},         {7, "不明"}};
    for (const auto& m : metering) {
        Exif e;
        e.Short(37383, static_cast<uint16_t>(m.mode));
        terms.push_back({S(e.exif.GetMeteringModeText()), m.text});
    }
    // Bit 0 of the Flash tag says that it fired and bits 1 and 2 tell about the return light. 0x19
    // has just bit 0 of these three, so it reads like 1; 2 and 6 have return bits without the
    // fired bit and count as unknown. Short texts fill six bytes in code page 932, two per
    // Japanese character.
    const struct {
        int flash;
        const char* text;
        const char* shortText;
    } flashes[] = {{0, "非発光", "非発光"},
                   {1, "発光", "発光  "},
                   {0x19, "発光", "発光  "},  // fired in auto mode
                   {5, "発光(リターンなし)", "発光NG"},
                   {7, "発光(リターンあり)", "発光OK"},
                   {2, "不明", "不明  "},
                   {6, "不明", "不明  "}};
    for (const auto& f : flashes) {
        Exif e;
        e.Short(37385, static_cast<uint16_t>(f.flash));
        terms.push_back({S(e.exif.GetFlashText()), f.text});
        terms.push_back({S(e.exif.GetFlashShortText()), f.shortText});
    }
    {
        Exif e;
        e.SRational(37380, 13, 10);
        terms.push_back({S(e.exif.GetExposureBiasText()), "＋1.3EV"});
        e.SRational(37380, -7, 10);
        terms.push_back({S(e.exif.GetExposureBiasText()), "－0.7EV"});
        e.SRational(37380, 0, 10);
        terms.push_back({S(e.exif.GetExposureBiasText()), "±0.0EV"});
    }
    {
        Exif e;
        // Degrees, minutes and seconds as three fractions: 2916/100 gives 29.16 seconds. The 5/1
        // of the longitude shows that seconds are padded to two digits before the point, 05.00.
        const uint32_t latitude[6] = {35, 1, 39, 1, 2916, 100};
        const uint32_t longitude[6] = {139, 1, 44, 1, 5, 1};
        const uint32_t altitude[2] = {1234, 10};
        const uint8_t above = 0;
        e.Gps(1, T::kTypeAscii, "N", 2);
        e.Gps(2, T::kTypeRational, latitude, 3);
        e.Gps(3, T::kTypeAscii, "W", 2);
        e.Gps(4, T::kTypeRational, longitude, 3);
        e.Gps(5, T::kTypeByte, &above, 1);
        e.Gps(6, T::kTypeRational, altitude, 1);
        terms.push_back({S(e.exif.GetGpsLatitudeText()), "北緯 35°39′29.16″"});
        terms.push_back({S(e.exif.GetGpsLongitudeText()), "西経 139°44′05.00″"});
        terms.push_back({S(e.exif.GetGpsAltitudeText()), "海抜   123.40m"});
        // Just the reference letters change, so the numbers must stay and the leading word must
        // switch.
        e.Gps(1, T::kTypeAscii, "S", 2);
        e.Gps(3, T::kTypeAscii, "E", 2);
        terms.push_back({S(e.exif.GetGpsLatitudeText()), "南緯 35°39′29.16″"});
        terms.push_back({S(e.exif.GetGpsLongitudeText()), "東経 139°44′05.00″"});
        // Below sea level: no altitude text.
        const uint8_t below = 1;
        e.Gps(5, T::kTypeByte, &below, 1);
        EXPECT_EQ(S(e.exif.GetGpsAltitudeText()), "");
    }

    std::string input;
    for (const Term& t : terms)
        input += std::string(t.utf8) + "\n";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("terms.txt"), input.data(), input.size()));
    const std::string dir = corvane_test::UnixPath(folder.Path());
    std::string output;
    // Without -c, iconv ends with an error on a character that code page 932 lacks, so such a term
    // stops the test here.
    ASSERT_EQ(corvane_test::RunHostCommand("iconv -f UTF-8 -t CP932 '" + dir + "/terms.txt' > '" + dir + "/sjis.txt'",
                                           &output),
              0)
        << output;
    std::vector<uint8_t> sjis;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("sjis.txt"), &sjis));
    std::vector<std::string> expected;
    std::string line;
    // Splitting at the newline byte is sound because the second byte of a code page 932 character
    // is never below 0x40.
    for (uint8_t b : sjis) {
        if (b == '\n') {
            expected.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(b);
        }
    }
    // Checked before the loop, which indexes expected by the positions of terms.
    ASSERT_EQ(expected.size(), terms.size());
    for (size_t i = 0; i < terms.size(); ++i)
        EXPECT_EQ(terms[i].ours, expected[i]) << terms[i].utf8;
}

}  // namespace ovkz_tiff_exif_text_test
}  // namespace
