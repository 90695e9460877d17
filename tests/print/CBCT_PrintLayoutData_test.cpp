/*
 * Checks that a print layout record survives the trip through an ini file, and that missing,
 * out-of-range or older entries come back as usable values. The file tests work on a settings.ini
 * in a temporary folder: WriteSettings usually fills it, Put then changes or deletes single keys
 * where a test needs that, and ReadSettings loads it into a second record. That second record gets
 * SetDefault before the read, so a field the read leaves alone still has a known value. The header
 * and footer queries are tested on a record in memory, without a file.
 */
#include "CBCT_PrintLayoutData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
namespace cbct_print_layout_data_test {

// A null value deletes the key, which is how the tests make an entry missing rather than empty.
void Put(const std::string& ini, const char* section, const char* key, const char* value)
{
    ::WritePrivateProfileStringA(section, key, value, ini.c_str());
}

// A whole stored record, then the test's changes to the file.
struct IniCase {
    const char* name;
    // When false, no record is written, so the file holds only the keys that edit puts there.
    bool storeFirst;
    // Runs after the optional store and before the read; check then gets the record that was read
    // back.
    std::function<void(const std::string&)> edit;
    std::function<void(const CBCT_PrintLayoutData&)> check;
};

}  // namespace cbct_print_layout_data_test
}  // namespace

TEST(PrintLayoutData, DefaultsAndHeaderQueries)
{
    CBCT_PrintLayoutData r;
    r.SetDefault();
    EXPECT_EQ(r.m_nCopies, 1);
    EXPECT_EQ(r.m_nOrientation, 1);
    EXPECT_EQ(r.m_nMaintainAspect, 1);
    EXPECT_EQ(r.m_nCopiesPerPicture, 1);
    EXPECT_EQ(r.m_lfPhotoDate.lfHeight, 200);
    EXPECT_EQ(r.m_crPhotoDate, RGB(255, 255, 255));
    EXPECT_EQ(r.m_lfIndexText.lfHeight, 120);
    EXPECT_NE(r.m_lfIndexText.lfFaceName[0], 0);

    // Slot 1 counts towards the header and slot 4 towards the footer. The query's argument picks
    // the page kind: 1 looks at the index slots, 2 at the contact slots.
    r.m_nIndexSlot[1] = 3;
    r.m_nContactSlot[4] = 2;
    EXPECT_FALSE(r.HasHeader(1)) << "header and footer switch off";
    r.m_nIndexHeaderFooter = 1;
    r.m_nContactHeaderFooter = 1;
    EXPECT_TRUE(r.HasHeader(1));
    EXPECT_FALSE(r.HasFooter(1));
    EXPECT_FALSE(r.HasHeader(2));
    EXPECT_TRUE(r.HasFooter(2));
    // Fills a header slot and a footer slot while the index switch is on, so kind 0 would answer
    // true if it fell through to the index data.
    r.m_nIndexSlot[0] = r.m_nIndexSlot[4] = 1;
    EXPECT_FALSE(r.HasHeader(0)) << "photo prints have no header";
    EXPECT_FALSE(r.HasFooter(0));
}

TEST(PrintLayoutData, SettingsFileCases)
{
    using namespace cbct_print_layout_data_test;
    const IniCase cases[] = {
        {"only COPIES 3: the missing face name resets", false,
         [](const std::string& ini) { Put(ini, "PRINTER", "COPIES", "3"); },
         [](const CBCT_PrintLayoutData& r) {
             // The file says 3, but a record without its face name is dropped as a whole, so the
             // default 1 comes back.
             EXPECT_EQ(r.m_nCopies, 1);
             EXPECT_EQ(r.m_nOrientation, 1);
             EXPECT_EQ(r.m_nMaintainAspect, 1);
         }},
        {"both orientation keys 0 keep landscape", true,
         [](const std::string& ini) {
             Put(ini, "PRINTER", "ORIENTATION_PORTRAIT", "0");
             Put(ini, "PRINTER", "ORIENTATION_LANDSCAPE", "0");
         },
         [](const CBCT_PrintLayoutData& r) { EXPECT_EQ(r.m_nOrientation, 1); }},
        {"both orientation keys 1 give landscape", true,
         [](const std::string& ini) {
             Put(ini, "PRINTER", "ORIENTATION_PORTRAIT", "1");
             Put(ini, "PRINTER", "ORIENTATION_LANDSCAPE", "1");
         },
         [](const CBCT_PrintLayoutData& r) { EXPECT_EQ(r.m_nOrientation, 1); }},
        {"portrait alone", true,
         [](const std::string& ini) {
             // Of the three combinations tried, only portrait 1 with landscape 0 gives orientation
             // 0; both 0 and both 1 end as landscape.
             Put(ini, "PRINTER", "ORIENTATION_PORTRAIT", "1");
             Put(ini, "PRINTER", "ORIENTATION_LANDSCAPE", "0");
         },
         [](const CBCT_PrintLayoutData& r) { EXPECT_EQ(r.m_nOrientation, 0); }},
        {"missing switches read as the record's defaults", true,
         [](const std::string& ini) {
             // The defaults are 1, so a read that took a missing key as 0 would fail here.
             Put(ini, "PRINTER-PHOTO", "MAINTAIN_ASPECT_RATIO", nullptr);
             Put(ini, "PRINTER-PHOTO", "ADD_SHADOW", nullptr);
             Put(ini, "PRINTER-PHOTO", "NUMBER_OF_PRINTED_COPIES", nullptr);
         },
         [](const CBCT_PrintLayoutData& r) {
             EXPECT_EQ(r.m_nMaintainAspect, 1);
             EXPECT_EQ(r.m_nDateShadow, 1);
             EXPECT_EQ(r.m_nCopiesPerPicture, 1);
         }},
        {"hostile grids and copies are brought into range", true,
         [](const std::string& ini) {
             Put(ini, "PRINTER-PHOTO", "ROWS", "0");
             Put(ini, "PRINTER-PHOTO", "COLUMNS", "2147483647");
             Put(ini, "PRINTER-INDEX", "ROWS", "-1");
             // One past the limit of 12 index columns, while the photo grid stops at 4 columns.
             Put(ini, "PRINTER-INDEX", "COLUMNS", "13");
             Put(ini, "PRINTER-CONTACT", "ROWS", "-2147483648");
             Put(ini, "PRINTER-CONTACT", "COLUMNS", "x");
             Put(ini, "PRINTER-PHOTO", "NUMBER_OF_PRINTED_COPIES", "0");
             Put(ini, "PRINTER", "COPIES", "-5");
             Put(ini, "PRINTER", "AREA_TYPE", "7");
             Put(ini, "PRINTER-INDEX", "DATE-FONT-HEIGHT", "-40");
         },
         [](const CBCT_PrintLayoutData& r) {
             EXPECT_EQ(r.m_nPhotoRows, 1);
             EXPECT_EQ(r.m_nPhotoColumns, 4);
             EXPECT_EQ(r.m_nIndexRows, 1);
             EXPECT_EQ(r.m_nIndexColumns, 12);
             EXPECT_EQ(r.m_nContactRows, 1);
             EXPECT_EQ(r.m_nContactColumns, 1);
             EXPECT_EQ(r.m_nCopiesPerPicture, 1);
             EXPECT_EQ(r.m_nCopies, 1);
             EXPECT_EQ(r.m_nAreaType, 2);
             // The height -40 is not moved to the nearest limit but replaced by the default 120,
             // unlike the grid values above, where -1 becomes 1 and 13 becomes 12.
             EXPECT_EQ(r.m_lfIndexText.lfHeight, 120);
         }},
        {"a long face name is cut at 31 characters", true,
         [](const std::string& ini) { Put(ini, "PRINTER-PHOTO", "DATE-FONT-FACENAME", std::string(200, 'F').c_str()); },
         [](const CBCT_PrintLayoutData& r) {
             // lfFaceName has room for 32 characters with the closing null, so 31 of the 200
             // remain.
             EXPECT_EQ(std::string(r.m_lfPhotoDate.lfFaceName), std::string(31, 'F'));
         }},
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps one case's keys out of the next.
        corvane_test::TempFolder folder;
        std::string ini = folder.File("settings.ini");
        CBCT_PrintLayoutData stored;
        stored.SetDefault();
        if (c.storeFirst)
            stored.WriteSettings(ini.c_str());
        c.edit(ini);
        CBCT_PrintLayoutData read;
        read.SetDefault();
        read.ReadSettings(ini.c_str());
        c.check(read);
    }
}

TEST(PrintLayoutData, EveryStoredFieldRoundTrips)
{
    corvane_test::TempFolder folder;
    std::string ini = folder.File("settings.ini");
    CBCT_PrintLayoutData r;
    r.SetDefault();
    r.m_nAreaType = 1;
    r.m_nMakeMarginsUniform = 1;
    // Copies, orientation, aspect and date shadow are set away from their default of 1. If one
    // were not stored, the defaults in the second record would show through and fail the
    // comparison.
    r.m_nCopies = 3;
    r.m_nOrientation = 0;
    r.m_nPaper = 1;
    r.m_nPhotoRows = 2;
    r.m_nPhotoColumns = 3;
    r.m_nPrecutType = 1;
    r.m_nPrintSizePortrait = 700;
    r.m_nMaintainAspect = 0;
    r.m_nCopiesPerPicture = 2;
    r.m_nDateFormat = 1;
    r.m_nDateShadow = 0;
    r.m_nIndexRows = 12;
    // Bit 24 is set beside bits 0 and 1, so a value cut to 16 bits on the way would be noticed.
    r.m_dwContactItems = 0x1000003;
    r.m_nTextPlacement = 1;
    r.m_crContactHeader = RGB(1, 2, 3);
    r.m_lfContactText.lfWeight = 700;
    lstrcpynA(r.m_lfIndexHeader.lfFaceName, "Courier New", LF_FACESIZE);
    // Codes from 4 up select one of the slot's own texts: 6 takes index 2, "third", and the 4 in
    // slot 5 takes index 0, "footer".
    r.m_nIndexSlot[0] = 6;
    r.m_aIndexSlotText[0].Add("first");
    r.m_aIndexSlotText[0].Add("second");
    r.m_aIndexSlotText[0].Add("third");
    r.m_nIndexSlot[5] = 4;
    r.m_aIndexSlotText[5].Add("footer");
    r.m_nContactSlot[2] = 3;
    r.WriteSettings(ini.c_str());

    // Slot 0 has three texts and slot 5 has one, yet this shared key must read 1. The three texts
    // can only come back through the count kept for each slot under HEADERDATA-SNAPSIZE-0 to -5.
    char count[16] = {};
    ::GetPrivateProfileStringA("PRINTER-INDEX", "HEADERDATA-SNAPSIZE", "", count, sizeof count, ini.c_str());
    EXPECT_STREQ(count, "1") << "the section's count still carries slot 5's length";

    CBCT_PrintLayoutData back;
    back.SetDefault();
    back.ReadSettings(ini.c_str());
    EXPECT_EQ(back.m_nAreaType, 1);
    EXPECT_EQ(back.m_nMakeMarginsUniform, 1);
    EXPECT_EQ(back.m_nCopies, 3);
    EXPECT_EQ(back.m_nOrientation, 0);
    EXPECT_EQ(back.m_nPaper, 1);
    EXPECT_EQ(back.m_nPhotoRows, 2);
    EXPECT_EQ(back.m_nPhotoColumns, 3);
    EXPECT_EQ(back.m_nPrecutType, 1);
    EXPECT_EQ(back.m_nPrintSizePortrait, 700);
    EXPECT_EQ(back.m_nMaintainAspect, 0);
    EXPECT_EQ(back.m_nCopiesPerPicture, 2);
    EXPECT_EQ(back.m_nDateFormat, 1);
    EXPECT_EQ(back.m_nDateShadow, 0);
    EXPECT_EQ(back.m_nIndexRows, 12);
    EXPECT_EQ(back.m_dwContactItems, 0x1000003u);
    EXPECT_EQ(back.m_nTextPlacement, 1);
    EXPECT_EQ(back.m_crContactHeader, RGB(1, 2, 3));
    EXPECT_EQ(back.m_lfContactText.lfWeight, 700);
    EXPECT_STREQ(back.m_lfIndexHeader.lfFaceName, "Courier New");
    // Asserted, not expected, because the next line indexes the third text.
    ASSERT_EQ(back.m_aIndexSlotText[0].GetSize(), 3);
    EXPECT_EQ(back.m_aIndexSlotText[0][2], CString("third"));
    ASSERT_NE(back.SlotText(1, 0), nullptr);
    EXPECT_EQ(*back.SlotText(1, 0), CString("third"));
    ASSERT_EQ(back.m_aIndexSlotText[5].GetSize(), 1);
    EXPECT_EQ(*back.SlotText(1, 5), CString("footer"));
    EXPECT_EQ(back.m_aIndexSlotText[1].GetSize(), 0) << "no text key means no text";
    EXPECT_EQ(back.m_nContactSlot[2], 3);
}

TEST(PrintLayoutData, OlderFileWithOneCountKey)
{
    using namespace cbct_print_layout_data_test;
    // A file as the single count key wrote it: slot 0 with three texts,
    // slot 5 with one, the count left at 1.
    corvane_test::TempFolder folder;
    std::string ini = folder.File("settings.ini");
    CBCT_PrintLayoutData r;
    r.SetDefault();
    r.WriteSettings(ini.c_str());
    const char* s = "PRINTER-INDEX";
    Put(ini, s, "HEADERDATA-DATAINDEX-0", "6");
    Put(ini, s, "HEADERDATA-SNAP0-0", "a");
    Put(ini, s, "HEADERDATA-SNAP0-1", "b");
    Put(ini, s, "HEADERDATA-SNAP0-2", "c");
    Put(ini, s, "HEADERDATA-SNAP5-0", "z");
    Put(ini, s, "HEADERDATA-SNAPSIZE", "1");
    // Deletes the six counts by slot that WriteSettings stored, which leaves the read only the
    // shared count.
    for (int slot = 0; slot < 6; ++slot) {
        CString key;
        key.Format("HEADERDATA-SNAPSIZE-%d", slot);
        Put(ini, s, key, nullptr);
    }
    CBCT_PrintLayoutData back;
    back.SetDefault();
    back.ReadSettings(ini.c_str());
    // The shared count of 1 applies to slot 0 as well, so "a" is read while "b" and "c" stay
    // behind in the file.
    ASSERT_EQ(back.m_aIndexSlotText[0].GetSize(), 1);
    EXPECT_EQ(back.m_aIndexSlotText[0][0], CString("a"));
    EXPECT_EQ(back.m_aIndexSlotText[2].GetSize(), 0) << "a missing text key is no text \"0\"";
    // Code 6 asks for index 2 of a slot that now holds one text, so callers of SlotText must be
    // ready for null.
    EXPECT_EQ(back.SlotText(1, 0), nullptr) << "code 6 selects a text the slot no longer has";
    EXPECT_EQ(back.m_aIndexSlotText[5][0], CString("z"));
}

TEST(PrintLayoutData, HugeTextCountIsBounded)
{
    using namespace cbct_print_layout_data_test;
    corvane_test::TempFolder folder;
    std::string ini = folder.File("settings.ini");
    CBCT_PrintLayoutData r;
    r.SetDefault();
    r.WriteSettings(ini.c_str());
    // No text keys back this count, so the read must end with no texts instead of adding an entry
    // for each number up to the count.
    Put(ini, "PRINTER-CONTACT", "HEADERDATA-SNAPSIZE-3", "2147483647");
    Put(ini, "PRINTER-CONTACT", "HEADERDATA-DATAINDEX-3", "-9");
    CBCT_PrintLayoutData back;
    back.SetDefault();
    back.ReadSettings(ini.c_str());
    EXPECT_EQ(back.m_aContactSlotText[3].GetSize(), 0);
    // A negative slot code comes back as 0.
    EXPECT_EQ(back.m_nContactSlot[3], 0);
}
