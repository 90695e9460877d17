// Rebuilding edit-parameter files: the extension test, the stored
// pictures, the develop set chosen by rawApply, the trim mapping and text
// positions as tables, line breaking (double-byte characters kept whole,
// progress when nothing fits), the shadow's offset and drawText.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OvkEExport.h"
#include "OvkETalvorn.h"
#include "OvkETalvornEditFile.h"
#include "OvkETalvornParams.h"
#include "OvkXTccbFile.h"
#include "readers/RawReaderTestSupport.h"
#include "readers/ReaderTestSupport.h"
#include "readers/TalRawScript.h"

namespace {

using namespace reader_test;
namespace ovke_talvorn_rebuild_test {
using tal_raw_script::Calls;
using tal_raw_script::S;
// Owns the picture returned by the reader; a null result gives an empty handle, which is what the
// EXPECT_FALSE checks test for.
typedef std::unique_ptr<OvkEImageServerTccb> Image;

// Each test fills the parameter sets, has Write put them into a file, and reads that file back.
// Write takes the sets as they stand at the call, so a test may change one and write again under
// another name without touching the first file.
class Rebuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        trf = folder.File("a.trf");
        ASSERT_TRUE(corvane_test::WriteWholeFile(trf, raw_reader_test::TrfFile(raw_reader_test::TrfPlan())));
        stored.SetOutputMode(1);
        caller.SetOutputMode(1);
    }
    // Writes the edit file with the sets of the fixture.
    std::string Write(const char* name)
    {
        const std::string path = folder.File(name);
        // The sizes 8x6 and 20x15 differ from each other and from the 16x10 picture rebuilt from
        // the raw file, so the bounds alone tell which one came back. No pixels are filled in.
        OvkZTccb* thumb = OvkXCreateImageBuffer(8, 6);
        OvkZTccb* preview = OvkXCreateImageBuffer(20, 15);
        // EXPECT, not ASSERT: an ASSERT cannot return from a function that gives a string, and the
        // buffers below must be freed even when the write fails.
        EXPECT_EQ(OvkETalvornEditFile::Write(path.c_str(), &stored, &filter, &setting, trf.c_str(), preview, thumb),
                  kOvkOk);
        OvkEFreeBuffer(thumb);
        OvkEFreeBuffer(preview);
        return path;
    }
    Image ReadTef(const std::string& path, uint8_t thumbnail = 0, uint8_t preview = 0, int32_t drawText = 1,
                  OvkETalvornAppSettingParam* settingOut = nullptr)
    {
        return Image(Tal_OvkETalvorn_ReadTEF(path.c_str(), &caller, nullptr, settingOut, thumbnail, 0, -2, preview,
                                             nullptr, drawText));
    }
    // Declared first and so destroyed last, after the members that work with files in it.
    corvane_test::TempFolder folder;
    tal_raw_script::Installed script;
    std::string trf;
    // Write puts stored into the file, while ReadTef hands caller to the reader.
    OvkETalvornDevelopParameter stored, caller;
    OvkETalvornFilterParameter filter;
    OvkETalvornAppSettingParam setting;
};

TEST_F(Rebuild, ExtensionsAndStoredPictures)
{
    const std::string tsf = Write("a.TsF");
    // With both pictures asked for, the thumbnail wins. The mixed case of the extension must not
    // matter.
    EXPECT_EQ(BoundsOf(ReadTef(tsf, 1, 1)), OvkZRect(0, 0, 8, 6));
    EXPECT_EQ(BoundsOf(ReadTef(tsf, 0, 1)), OvkZRect(0, 0, 20, 15));
    EXPECT_EQ(BoundsOf(ReadTef(tsf)), OvkZRect(0, 0, 16, 10));
    // This file exists, so its refusal cannot come from a missing path, as the next one does.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.tif"), Bytes(300, 0)));
    EXPECT_FALSE(ReadTef(folder.File("a.tif"), 1));
    EXPECT_FALSE(ReadTef(folder.File("a.tef"), 1));  // missing
    // Called directly, because ReadTef takes a std::string, which cannot be made from null.
    EXPECT_EQ(Tal_OvkETalvorn_ReadTEF(nullptr, &caller, nullptr, nullptr, 0, 0, -2, 0, nullptr, 1), nullptr);
}

TEST_F(Rebuild, RawApplyChoosesTheDevelopSet)
{
    // Opposite values make the logged call show which set was applied.
    stored.SetContrast(1, 1);
    caller.SetContrast(1, -1);
    const unsigned char on = 1, off = 0;
    setting.SetRawApply(&on);
    const std::string withStored = Write("stored.tef");
    setting.SetRawApply(&off);
    const std::string withCaller = Write("caller.tef");
    // The log keeps growing across reads, and the check below expects exactly one entry.
    S().log.clear();
    ASSERT_TRUE(ReadTef(withStored));
    EXPECT_EQ(Calls("contrast "), std::vector<std::string>{"contrast 1"});
    S().log.clear();
    ASSERT_TRUE(ReadTef(withCaller));
    EXPECT_EQ(Calls("contrast "), std::vector<std::string>{"contrast -1"});
    // The caller's set is only read.
    int mode = 0, value = 0;
    caller.GetContrast(&mode, &value);
    EXPECT_EQ(value, -1);
}

TEST_F(Rebuild, StoredSetsGoToTheCaller)
{
    const int bright = 17;
    setting.SetBright(&bright);
    filter.SetTrimming(1, OvkZRect(1, 2, 3, 4));
    const std::string path = Write("a.tef");
    OvkETalvornFilterParameter filterOut;
    OvkETalvornAppSettingParam settingOut;
    // Called directly, because ReadTef passes null for the filter set. Only the thumbnail is asked
    // for, yet the stored sets must still be handed out.
    Image image(Tal_OvkETalvorn_ReadTEF(path.c_str(), &caller, &filterOut, &settingOut, 1, 0, -2, 0, nullptr, 1));
    ASSERT_TRUE(image);
    EXPECT_EQ(settingOut.GetBright(), 17);
    unsigned char on = 0;
    OvkZRect r;
    filterOut.GetTrimming(&on, &r);
    EXPECT_EQ(r, OvkZRect(1, 2, 3, 4));
}

TEST(OvkETalvornMapTrim, ByExifAngleAndFlip)
{
    const OvkZRect trim(10, 20, 30, 60);
    const OvkZRect frame(0, 0, 100, 80);  // X 100, Z 80
    // At 90, x becomes 100 minus the old y: 100-60=40 to 100-20=80, and y takes the old x, 10 to
    // 30. At 270, x takes the old y and y becomes 80 minus the old x, 50 to 70. At 90, flips 1 and
    // 2 give the 270 result and flip 3 changes nothing; at 0 and 180, flip 1 has no effect. An
    // angle such as 45 leaves the trim as it is.
    struct Case {
        int angle, flip;
        OvkZRect expected;
    } cases[] = {
        {0, 0, trim},
        {0, 1, trim},
        {90, 0, OvkZRect(40, 10, 80, 30)},
        {180, 0, OvkZRect(70, 20, 90, 60)},
        {270, 0, OvkZRect(20, 50, 60, 70)},
        {90, 1, OvkZRect(20, 50, 60, 70)},
        {90, 2, OvkZRect(20, 50, 60, 70)},
        {90, 3, OvkZRect(40, 10, 80, 30)},
        {270, 1, OvkZRect(40, 10, 80, 30)},
        {180, 1, OvkZRect(70, 20, 90, 60)},
        {45, 0, trim},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OvkETalvornMapTrim(trim, c.angle, frame, c.flip), c.expected) << c.angle << " " << c.flip;
}

TEST(OvkETalvornTextPosition, ByInsertMode)
{
    const OvkZRect area(10, 20, 210, 120);
    const int w = 400, hp = 30, sw = 5, sh = 7;
    // Modes 0 to 8 fill a grid row by row. The width 400 counts as 40 pixels: the middle column is
    // 10+(200-40)/2=90, the right one 210-5-40=165. Likewise the rows are 20+7=27,
    // 20+(100-30)/2=55 and 120-7-30=83. The other modes listed return the point passed in.
    struct Case {
        int mode;
        OvkZPoint expected;
    } cases[] = {
        {0, {15, 27}}, {1, {90, 27}}, {2, {165, 27}}, {3, {15, 55}}, {4, {90, 55}},  {5, {165, 55}},
        {6, {15, 83}}, {7, {90, 83}}, {8, {165, 83}}, {9, {-3, -4}}, {14, {-3, -4}}, {10, {-3, -4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OvkETalvornTextPosition(c.mode, area, w, hp, sw, sh, -3, -4), c.expected) << c.mode;
}

// Measures in bytes, so a double-byte character uses up two of the five.
bool FitsFive(void*, const char* line)
{
    return strlen(line) <= 5;
}
bool FitsNothing(void*, const char*)
{
    return false;
}

// Copies each line into a std::string, so the result does not depend on the list, which ends with
// this call.
std::vector<std::string> Lines(const char* text, bool (*fits)(void*, const char*))
{
    OvkZStringList list;
    OvkEBreakTextLines(text, fits, nullptr, &list);
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(static_cast<const char*>(list.GetAt(i)));
    return out;
}

TEST(OvkEBreakTextLines, TooWideLinesBreakWithoutLosingCharacters)
{
    // The empty line between two breaks is kept, as is the space that ends "last ".
    EXPECT_EQ(Lines("abcdefghij\r\nxy\r\n\r\nlast one", FitsFive),
              (std::vector<std::string>{"abcde", "fghij", "xy", "", "last ", "one"}));
    EXPECT_EQ(Lines("abc", FitsNothing), (std::vector<std::string>{"a", "b", "c"}));
    // The break after "b" ends that line and adds no empty one.
    EXPECT_EQ(Lines("ab\r\nc", FitsNothing), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(Lines("", FitsFive).empty());
}

TEST(OvkEBreakTextLines, DoubleByteCharactersStayWhole)
{
    // The code page outlives this call, so it is set back at the end for the tests that follow.
    OvkESetTextCodePage(932);
    // "ab", then three double-byte characters (0x82 0xA0 each).
    const char text[] = "ab\x82\xa0\x82\xa0\x82\xa0";
    // "ab" and one character make four bytes; a second would make six, so the cut comes before it.
    EXPECT_EQ(Lines(text, FitsFive), (std::vector<std::string>{"ab\x82\xa0", "\x82\xa0\x82\xa0"}));
    EXPECT_EQ(Lines("\x82\xa0\x82\xa0", FitsNothing), (std::vector<std::string>{"\x82\xa0", "\x82\xa0"}));
    // A trail byte that looks like a lead byte does not move the cut.
    EXPECT_EQ(Lines("a\x88\x88\x88\x88xyz", FitsFive), (std::vector<std::string>{"a\x88\x88\x88\x88", "xyz"}));
    OvkESetTextCodePage(0);
}

// The box of the pixels where two pictures differ.
OvkZRect Difference(const Picture& a, const Picture& b)
{
    const int w = a.rect.right - a.rect.left;
    // Starts inside out: when nothing differs, right stays below left and the caller's ASSERT_GT
    // fails.
    OvkZRect r(1 << 20, 1 << 20, -1, -1);
    for (size_t i = 0; i + 3 < a.bytes.size() && i + 3 < b.bytes.size(); i += 4)
        if (memcmp(&a.bytes[i], &b.bytes[i], 3) != 0) {
            // With a width of 240, byte 968 is pixel 242, so x is 2 and y is 1.
            const int x = static_cast<int>(i / 4) % w, y = static_cast<int>(i / 4) / w;
            r.left = std::min(r.left, x);
            r.top = std::min(r.top, y);
            // The right and bottom edges lie one past the last differing pixel.
            r.right = std::max(r.right, x + 1);
            r.bottom = std::max(r.bottom, y + 1);
        }
    return r;
}

TEST_F(Rebuild, TextShadowAndDrawText)
{
    S().width = 240;
    S().height = 90;
    const unsigned char on = 1, off = 0, white = 255, mode = 0;
    const int size = 240, weight = 700, space = 10;
    OvkZStringList lines;
    lines.AddTail("Corvane");
    setting.SetTextLines(lines);
    setting.SetFontFace("Arial");
    setting.SetFontSize(&size);
    setting.SetFontWeight(&weight);
    setting.SetTextRed(&white);
    setting.SetTextGreen(&white);
    setting.SetTextBlue(&white);
    setting.SetTextAlpha(&white);
    setting.SetInsertMode(&mode);
    setting.SetSpaceWidth(&space);
    setting.SetSpaceHeight(&space);
    // The same settings are written three times with only the text and shadow switches changed, so
    // differences between the pictures come from those alone.
    setting.SetTextApply(&off);
    const std::string none = Write("none.tef");
    setting.SetTextApply(&on);
    setting.SetTextShadow(&off);
    const std::string text = Write("text.tef");
    setting.SetTextShadow(&on);
    const std::string shadow = Write("shadow.tef");

    Picture plain, drawn, shaded, suppressed;
    OvkETalvornAppSettingParam out;
    // The temporary handle lives until the end of the full expression, so the pointer stays valid
    // while the rows are read.
    ASSERT_TRUE(engine_test::ReadRows(ReadTef(none, 0, 0, 1, &out).get(), &plain));
    ASSERT_TRUE(engine_test::ReadRows(ReadTef(text, 0, 0, 1, &out).get(), &drawn));
    ASSERT_TRUE(engine_test::ReadRows(ReadTef(shadow, 0, 0, 1, &out).get(), &shaded));
    ASSERT_TRUE(engine_test::ReadRows(ReadTef(shadow, 0, 0, 0, &out).get(), &suppressed));
    // drawText 0 gives the picture of a file without text.
    EXPECT_EQ(suppressed.bytes, plain.bytes);
    const OvkZRect t = Difference(plain, drawn);
    ASSERT_GT(t.right, t.left) << "no text was drawn";
    // Insert mode 0 starts at the top left corner plus the space of 10, so no pixel nearer to
    // those edges may change.
    EXPECT_GE(t.left, 10);
    EXPECT_GE(t.top, 10);
    // Compared with the picture that already has the text, so only shadow pixels count. Reaching
    // two pixels past the text at the right and bottom shows the shadow's offset.
    const OvkZRect s = Difference(drawn, shaded);
    ASSERT_GT(s.right, s.left);
    EXPECT_EQ(s.right, t.right + 2);
    EXPECT_EQ(s.bottom, t.bottom + 2);
}

}  // namespace ovke_talvorn_rebuild_test
}  // namespace
