// Development tags: the white-balance and placeholder texts, the exposure
// rational, and adjusted settings written into a copy of a file and read
// back, one mask bit at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "BaseTestApp.h"
#include "CBCT_Calc.h"
#include "CBCT_EditData.h"
#include "CBCT_FileData.h"
#include "OvkETalExifLib.h"
#include "TestSupport.h"

namespace {
namespace cbct_calc_raw_tag_test {

// Loads an application text by its number, so the expected values follow the loaded texts and are
// not tied to one wording.
std::string T(UINT n)
{
    return std::string(CBCT_ApplicationApp::LoadStringData(n));
}

// Puts one text into a format that must contain exactly one %s. The result is cut at 255
// characters, which is enough for the short captions used here.
std::string F(const char* format, const std::string& a)
{
    char text[256];
    snprintf(text, sizeof text, format, a.c_str());
    return text;
}

TEST(CBCT_CalcRawTag, WhiteBalanceTexts)
{
    CBCT_EditData edit;
    const std::string step = T(20187);
    // t is the colour temperature and s the step. A step other than 0 is added with its sign, so
    // 5300 and 2 give "5300 K ", the name in its frame, " +2" and the step text. Some temperatures
    // have no name and end after "K ". A temperature of -1 gives an empty text whatever the step.
    struct Case {
        long t, s;
        std::string text;
    } cases[] = {
        {5300, 2, "5300 K " + F(T(35028).c_str(), T(20026)) + " +2" + step},
        {5300, 0, "5300 K " + F(T(35028).c_str(), T(20026))},
        {5300, -3, "5300 K " + F(T(35028).c_str(), T(20026)) + " -3" + step},
        {3100, 0, "3100 K " + F(T(35028).c_str(), T(20026))},  // below 3300 but not 3000: class 8
        {3000, 0, "3000 K " + F(T(35028).c_str(), T(20022))},
        {3600, 1, "3600 K " + F(T(35028).c_str(), T(20023)) + " +1" + step},
        {3300, 0, "3300 K "},  // class 1: no name
        {4900, 0, "4900 K "},  // class 7
        {6600, 0, "6600 K " + F(T(35028).c_str(), T(10496))},
        {9000, 0, "9000 K " + F(T(35028).c_str(), T(20029))},
        {-1, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(CBCT_Calc::GetRawWhiteBalanceString(&edit, c.t, c.s)), c.text) << c.t << " " << c.s;
    // T = 0: the preset by the default raw white balance.
    struct Preset {
        // A code kept in the edit data and the text number it must select. The step follows after
        // three spaces here, but after one space when a temperature is given.
        long code;
        UINT text;
    } presets[] = {{0, 10506}, {256, 30132}, {257, 30133}, {258, 30134}, {259, 30135}};
    for (const Preset& p : presets) {
        edit.SetDefaultRawWhiteBalance(p.code);
        EXPECT_EQ(std::string(CBCT_Calc::GetRawWhiteBalanceString(&edit, 0, 0)), T(p.text));
        EXPECT_EQ(std::string(CBCT_Calc::GetRawWhiteBalanceString(&edit, 0, 2)), T(p.text) + "   +2" + step);
        EXPECT_EQ(std::string(CBCT_Calc::GetRawWhiteBalanceString(&edit, 0, -1)), T(p.text) + "   -1" + step);
    }
    // A code outside the table gives dashes, while missing edit data gives an empty text.
    edit.SetDefaultRawWhiteBalance(7);
    EXPECT_EQ(std::string(CBCT_Calc::GetRawWhiteBalanceString(&edit, 0, 0)), "---");
    EXPECT_EQ(std::string(CBCT_Calc::GetRawWhiteBalanceString(nullptr, 0, 0)), "");
}

TEST(CBCT_CalcRawTag, ExposureRationals)
{
    // The denominator is the first of 1, 10, 100 and 1000 that holds the value, and the fraction
    // is not reduced: 0.25 becomes 25/100 and 2.5 becomes 25/10. What does not fit into
    // thousandths is rounded, so -2/3 gives -667/1000. The sign is carried by the numerator.
    struct Case {
        double v;
        int32_t n, d;
    } cases[] = {{0.3, 3, 10},           {1.0, 1, 1}, {0.25, 25, 100}, {-0.7, -7, 10}, {1.0 / 3, 333, 1000},
                 {-2.0 / 3, -667, 1000}, {0.0, 0, 1}, {2.5, 25, 10}};
    for (const Case& c : cases) {
        int32_t n = 0, d = 0;
        CBCT_Calc::ExposureRational(c.v, &n, &d);
        EXPECT_EQ(n, c.n) << c.v;
        EXPECT_EQ(d, c.d) << c.v;
    }
}

TEST(CBCT_CalcRawTag, PlaceholderCaptions)
{
    // The position is the placeholder index and the value the number of its caption. The order is
    // part of what is tested, so a new placeholder has to be entered at its own index.
    static const UINT kItems[24] = {20101, 10097, 10098, 10099, 10100, 10101, 10103, 10108, 10104, 20033, 20040, 20012,
                                    20128, 30143, 30010, 30036, 20108, 20110, 20111, 20112, 20113, 20114, 20115, 20116};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(std::string(CBCT_Calc::GetPopupMenuString(i)), F(T(20189).c_str(), T(kItems[i]))) << i;
    // Indexes on either side of 0 to 23 give an empty text.
    EXPECT_EQ(CBCT_Calc::GetPopupMenuString(24).GetLength(), 0);
    EXPECT_EQ(CBCT_Calc::GetPopupMenuString(-1).GetLength(), 0);
}

TEST(CBCT_CalcRawTag, PlaceholderValuesFromARecord)
{
    CBCT_FileData record;
    // Every item gets its own number as text, so a value read from the wrong place shows which
    // item it came from. Placeholder 0 reads item 1 and placeholder 20 reads item 21, an offset of
    // one.
    for (int i = 0; i < CBCT_FileData::kDisplayItems; ++i)
        record.SetExifInfo(i, ("item " + std::to_string(i)).c_str());
    // The two dates differ in every field, so the result shows which of them was used.
    record.m_ShootDate = COleDateTime(2003, 12, 31, 10, 20, 30);
    record.m_FileDate = COleDateTime(2001, 2, 3, 4, 5, 6);
    EXPECT_EQ(std::string(CBCT_Calc::GetExifString_Ex(21, "", &record)), "2003/12/31 10:20:30");
    EXPECT_EQ(std::string(CBCT_Calc::GetExifString_Ex(22, "", &record)), "2003/12/31");
    EXPECT_EQ(std::string(CBCT_Calc::GetExifString_Ex(0, "", &record)), "item 1");
    EXPECT_EQ(std::string(CBCT_Calc::GetExifString_Ex(20, "", &record)), "item 21");
    // The text of item 23 decides between the dates: with dashes there the file date is taken,
    // even though m_ShootDate still holds a value.
    record.SetExifInfo(23, "---");  // no shooting date: the file date
    EXPECT_EQ(std::string(CBCT_Calc::GetExifString_Ex(21, "", &record)), "2001/02/03 04:05:06");
    EXPECT_EQ(CBCT_Calc::GetExifString_Ex(1, "", nullptr).GetLength(), 0);
}

// ---------------------------------------------------------------------------

class RawTagFile : public ::testing::Test {
protected:
    // Builds a fresh source file for each test. If a tool is missing, the skip in SetUp also keeps
    // the test body from running.
    void SetUp() override
    {
        if (!corvane_test::HostToolAvailable("exiftool") || !corvane_test::HostToolAvailable("convert"))
            GTEST_SKIP() << "exiftool or ImageMagick is missing";
        // The model name is written into the Exif data before the library opens the file, since
        // the later steps work on the file as it then stands.
        ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) +
                                               "' && convert -size 24x16 xc:gray s.jpg && exiftool -q "
                                               "-overwrite_original -Model=K7301 s.jpg"),
                  0);
        source = folder.File("s.jpg");
        target = folder.File("t.jpg");
        // The saturation setting a camera records (level 2, the neutral
        // one), as a raw file carries it.
        const OvkETalExifApi* api = OvkEGetTalExifLib();
        ASSERT_NE(api, nullptr);
        ITalUnknown* file = nullptr;
        ITalImgProperty* p = nullptr;
        ASSERT_EQ(api->openFile(&file, source.c_str(), 8), 0);
        ASSERT_EQ(api->getProperty(&p, file, 0, 0, 0, 0, 0), 0);
        // SetMakerValue is reached through the second property interface, so the pointer from
        // getProperty is cast; p2 is the same object and needs no release of its own.
        ITalImgProperty2* p2 = static_cast<ITalImgProperty2*>(p);
        EXPECT_EQ(p2->SetMakerValue(kTalMakerAdjSaturationSet, 0), 0);
        EXPECT_EQ(p2->SetMakerValue(kTalMakerAdjSaturation, 2), 0);
        // The property was obtained from the file, so the two are released in reverse order. Both
        // must be gone before a test hands the same file to CBCT_Calc.
        OvkETalRelease(p);
        OvkETalRelease(file);
    }
    corvane_test::TempFolder folder;
    std::string source, target;
};

TEST_F(RawTagFile, WrittenSettingsComeBackForEachMaskBit)
{
    // Nothing adjusted yet: answer 0.
    CBCT_EditData plain;
    // SetUp has already written saturation values into this file, yet the answer is 0: the neutral
    // level does not count as an adjustment.
    EXPECT_EQ(CBCT_Calc::GetRawTagParam(source.c_str(), &plain), 0);

    // set changes one setting and check looks for that one after the round trip through the file.
    // set gets both objects because some settings are taken from the develop parameter and others,
    // such as the second mode, from the edit data.
    struct Case {
        const char* what;
        std::function<void(OvkETalvornDevelopParameter&, CBCT_EditData&)> set;
        std::function<void(const CBCT_EditData&)> check;
    } cases[] = {
        {"exposure", [](OvkETalvornDevelopParameter& d, CBCT_EditData&) { (void)d.SetExposure(1, 0.3); },
         [](const CBCT_EditData& e) {
             // The starting values differ from the expected ones, so a getter that writes nothing
             // makes the check fail.
             int mode = 0;
             double bias = 0;
             (void)e.m_Develop.GetExposure(&mode, &bias);
             EXPECT_EQ(mode, 1);
             EXPECT_DOUBLE_EQ(bias, 0.3);
         }},
        {"temperature",
         [](OvkETalvornDevelopParameter& d, CBCT_EditData&) { (void)d.SetWhiteBalanceTemperature(5300, 2); },
         [](const CBCT_EditData& e) {
             // Besides the values, the change flag for white balance must be set again by the
             // read.
             EXPECT_TRUE(e.m_nChange[CBCT_EditData::kChangeWhiteBalance]);
             EXPECT_EQ(e.m_nCurrentWhiteTemperature, 5300);
             EXPECT_EQ(e.m_nCurrentWhiteStep, 2);
         }},
        {"gains",
         [](OvkETalvornDevelopParameter& d, CBCT_EditData& e) {
             (void)d.SetWhiteBalanceGains(1.5, 0.5);
             // The grey sample matches the gains: 150 / 100 = 1.5 for red and 50 / 100 = 0.5 for
             // blue, with green as the base.
             const unsigned char r = 150, g = 100, b = 50;
             e.m_Setting.SetGreyRed(&r);
             e.m_Setting.SetGreyGreen(&g);
             e.m_Setting.SetGreyBlue(&b);
         },
         [](const CBCT_EditData& e) {
             int mode = 0, step = 0;
             double red = 0, blue = 0, t = 0;
             (void)e.m_Develop.GetWhiteBalance(&mode, &red, &blue, &t, &step);
             EXPECT_DOUBLE_EQ(red, 1.5);
             EXPECT_DOUBLE_EQ(blue, 0.5);
             EXPECT_EQ(e.m_nWhiteBalanceGains, 1);
             EXPECT_EQ(e.m_Setting.GetGreyRed(), 150);
         }},
        {"saturation level", [](OvkETalvornDevelopParameter& d, CBCT_EditData&) { (void)d.SetSaturation(13); },
         [](const CBCT_EditData& e) { EXPECT_EQ(e.m_nCurrentSaturation, 13); }},
        {"saturation mode", [](OvkETalvornDevelopParameter& d, CBCT_EditData&) { (void)d.SetSaturation(22); },
         [](const CBCT_EditData& e) { EXPECT_EQ(e.m_nCurrentSaturation, 22); }},
        {"contrast", [](OvkETalvornDevelopParameter& d, CBCT_EditData&) { (void)d.SetContrast(1, -2); },
         [](const CBCT_EditData& e) { EXPECT_EQ(e.m_nCurrentContrast, -2); }},
        {"sharpness", [](OvkETalvornDevelopParameter& d, CBCT_EditData&) { (void)d.SetSharpness(1, 3); },
         [](const CBCT_EditData& e) { EXPECT_EQ(e.m_nCurrentSharp, 3); }},
        {"colour space", [](OvkETalvornDevelopParameter& d, CBCT_EditData&) { (void)d.SetColorSpace(1); },
         [](const CBCT_EditData& e) {
             // -1 is no value the case writes, so a colour space that was not read cannot pass for
             // 1.
             int space = -1;
             (void)e.m_Develop.GetColorSpace(&space);
             EXPECT_EQ(space, 1);
         }},
        {"output mode", [](OvkETalvornDevelopParameter& d, CBCT_EditData&) { (void)d.SetOutputMode(2); },
         [](const CBCT_EditData& e) {
             int mode = 0;
             (void)e.m_Develop.GetOutputMode(&mode);
             EXPECT_EQ(mode, 2);
         }},
        {"second mode", [](OvkETalvornDevelopParameter&, CBCT_EditData& e) { e.m_nSecondMode = 2; },
         [](const CBCT_EditData& e) { EXPECT_EQ(e.m_nSecondMode, 2); }},
    };
    // Each round uses new edit and develop objects, so one setting cannot carry over into the next
    // case and hide a value that was not written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBCT_EditData edit;
        OvkETalvornDevelopParameter develop;
        (void)develop.SetColorSpace(3);  // 3: not adjusted
        c.set(develop, edit);
        // The file from the round before has to go first; otherwise the check for its existence
        // would pass even if no copy was made.
        DeleteFileA(target.c_str());
        // The call reports nothing that is used here, so success is judged by the copy on disk and
        // by what can be read back from it.
        CBCT_Calc::ChangeRowTag(source.c_str(), target.c_str(), &develop, &edit, 0);
        ASSERT_TRUE(corvane_test::PathExists(target));
        CBCT_EditData read;
        // Reads into a separate, empty object, so the values checked can only come from the file
        // and not from the objects used for writing.
        EXPECT_EQ(CBCT_Calc::GetRawTagParam(target.c_str(), &read), 1);
        c.check(read);
    }
    // The source itself was never changed.
    CBCT_EditData again;
    EXPECT_EQ(CBCT_Calc::GetRawTagParam(source.c_str(), &again), 0);
}

TEST_F(RawTagFile, CopyFailuresChangeNothing)
{
    CBCT_EditData edit;
    OvkETalvornDevelopParameter develop;
    (void)develop.SetContrast(1, 1);
    // A destination folder that does not exist.
    CBCT_Calc::ChangeRowTag(source.c_str(), folder.File("no\\t.jpg").c_str(), &develop, &edit, 0);
    // The missing folder is not created and no partial copy is left in its place.
    EXPECT_FALSE(corvane_test::PathExists(folder.File("no\\t.jpg")));
    // A missing file yields no settings.
    CBCT_EditData none;
    EXPECT_EQ(CBCT_Calc::GetRawTagParam(folder.File("none.trf").c_str(), &none), 0);
    CBCT_FileData record;
    EXPECT_EQ(CBCT_Calc::GetRawTagParam(folder.File("none.trf").c_str(), &record), 0);
    // The cast chooses the overload that takes a record; a bare nullptr would fit the edit data
    // version just as well and would not compile.
    EXPECT_EQ(CBCT_Calc::GetRawTagParam(source.c_str(), static_cast<CBCT_FileData*>(nullptr)), 0);
}

TEST_F(RawTagFile, RecordItemsOfAnAdjustedFile)
{
    CBCT_EditData edit;
    OvkETalvornDevelopParameter develop;
    (void)develop.SetColorSpace(3);
    (void)develop.SetWhiteBalanceGains(1.2, 0.8);
    // These greys match the gains set above: 120 / 100 = 1.2 and 80 / 100 = 0.8.
    const unsigned char r = 120, g = 100, b = 80;
    edit.m_Setting.SetGreyRed(&r);
    edit.m_Setting.SetGreyGreen(&g);
    edit.m_Setting.SetGreyBlue(&b);
    (void)develop.SetContrast(1, 2);
    (void)develop.SetSaturation(21);
    // Several settings go into one copy here, unlike the test with one setting per file, so this
    // also shows that they do not overwrite each other.
    CBCT_Calc::ChangeRowTag(source.c_str(), target.c_str(), &develop, &edit, 0);
    CBCT_FileData record;
    EXPECT_EQ(CBCT_Calc::GetRawTagParam(target.c_str(), &record), 1);
    // Items 9, 10 and 11 are the display texts for white balance, saturation and contrast.
    // Saturation 21 must come out as "CM2", and contrast 2 with a plus sign in front.
    EXPECT_EQ(std::string(record.GetExifInfo(9)), T(20030));
    EXPECT_EQ(std::string(record.GetExifInfo(10)), "CM2");
    EXPECT_EQ(std::string(record.GetExifInfo(11)), "+2");
}

}  // namespace cbct_calc_raw_tag_test
}  // namespace
