/*
 * Checks how new file names are put together, stored as settings and kept apart from names already
 * in a folder. The first tests feed fixed sources and rules to the static functions that turn
 * items and separators into text, and the settings test writes two INI sections and reads them
 * back. The folder tests work on real temporary folders, through a subclass that counts creates
 * and can slip a file in just before one. There, picking a name uses a listing plus added names,
 * while reserving also creates the file.
 */
#include "CBCT_NameRule.h"

#include "BatchTestApp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using corvane_test::TempFolder;

namespace {
namespace cbct_name_rule_test {

// The shoot date and the file date differ in every field, so the text of a result shows which of
// them was used: 20210304 or 20191112.
CBCT_NameSource Source(const char* path, bool record, bool shot)
{
    CBCT_NameSource source;
    source.m_strPath = path;
    source.m_bHasRecord = record ? TRUE : FALSE;
    source.m_bHasShootDate = shot ? TRUE : FALSE;
    source.m_shootDate = COleDateTime(2021, 3, 4, 5, 6, 7);
    source.m_fileDate = COleDateTime(2019, 11, 12, 13, 14, 15);
    return source;
}

}  // namespace cbct_name_rule_test
}  // namespace

// The sources differ in one respect each: no shoot date falls back to the file date, no record
// gives the fixed text YYMMDD, and a name without a dot gives an empty original name. For
// my.photo.jpg only the part after the last dot is cut.
TEST(NameRuleItems, KindsAsATable)
{
    using namespace cbct_name_rule_test;
    CStringArray history;
    history.Add("first");
    history.Add("second");
    const CBCT_NameSource shot = Source("C:\\pics\\my.photo.jpg", true, true);
    const CBCT_NameSource noShot = Source("C:\\pics\\IMG_1.JPG", true, false);
    const CBCT_NameSource noDot = Source("C:\\pics\\README", true, false);
    const CBCT_NameSource noRecord = Source("C:\\pics\\x.jpg", false, false);
    struct Case {
        int kind, selection, figures, start, index;
        const CBCT_NameSource* source;
        const char* expected;
    };
    // Selection is an index into the history for kind 2 and picks the date layout for kinds 3 and
    // 4; out of range gives empty text. Kind 5 is start plus index, padded with zeros to the
    // number of figures: 1 + 11 in two figures is 12. Figures is a minimum width, so 9998 + 2 in
    // four figures becomes 10000 and is not cut. Unknown kinds, here 6 and -1, give empty text.
    const Case cases[] = {
        {0, 0, 4, 0, 0, &shot, ""},
        {1, 0, 4, 0, 0, &shot, "my.photo"},
        {1, 0, 4, 0, 0, &noDot, ""},
        {2, 1, 4, 0, 0, &shot, "second"},
        {2, 2, 4, 0, 0, &shot, ""},
        {2, -1, 4, 0, 0, &shot, ""},
        {3, 0, 4, 0, 0, &shot, "20210304"},
        {3, 1, 4, 0, 0, &shot, "210304"},
        {3, 2, 4, 0, 0, &shot, "03042021"},
        {3, 3, 4, 0, 0, &shot, "030421"},
        {3, 4, 4, 0, 0, &shot, "04032021"},
        {3, 5, 4, 0, 0, &shot, "040321"},
        {3, 0, 4, 0, 0, &noShot, "20191112"},
        {4, 0, 4, 0, 0, &shot, "20210304_050607"},
        {4, 5, 4, 0, 0, &noShot, "121119_131415"},
        {3, -1, 4, 0, 0, &shot, ""},
        {3, 0, 4, 0, 0, &noRecord, "YYMMDD"},
        {5, 0, 4, 0, 0, &shot, "0000"},
        {5, 0, 2, 1, 11, &shot, "12"},
        {5, 0, 1, 5, 0, &shot, "5"},
        {5, 0, 4, 9998, 0, &shot, "9998"},
        {5, 0, 4, 9998, 1, &shot, "9999"},
        {5, 0, 4, 9998, 2, &shot, "10000"},
        {6, 0, 4, 0, 0, &shot, ""},
        {-1, 0, 4, 0, 0, &shot, ""},
    };
    for (const Case& c : cases) {
        CString text = CBCT_NameRule::ItemText(c.kind, c.selection, c.figures, c.start, c.index, *c.source, &history);
        EXPECT_STREQ(c.expected, text) << "kind " << c.kind << " selection " << c.selection << " index " << c.index;
    }
}

TEST(NameRuleItems, StemJoinsItemsAndSeparators)
{
    using namespace cbct_name_rule_test;
    NameConvertionRule rule;
    // Each slot of the rule arrays describes one item: slot 0 is the original name, slot 1 a
    // number from 7 in three figures, slot 2 a date.
    rule.m_nEffectiveKind[0] = 1;
    rule.m_nEffectiveKind[1] = 5;
    rule.m_nEffectiveKind[2] = 3;
    rule.m_nFigures[1] = 3;
    rule.m_nStartNumber[1] = 7;
    rule.m_nSelect[2] = 0;
    // The folder b.c has a dot of its own, which must not be mistaken for the start of the
    // extension.
    CBCT_NameSource source = Source("C:\\a\\b.c\\pic.tif", true, true);
    // Index 1 gives 7 + 1 = 008. The first separator goes between slots 0 and 1, the second
    // between slots 1 and 2.
    EXPECT_STREQ("pic-008_20210304", CBCT_NameRule::BuildStem(rule, 1, source, nullptr, "-", "_"));
    EXPECT_STREQ("pic00720210304", CBCT_NameRule::BuildStem(rule, 0, source, nullptr, "", ""));
}

TEST(NameRuleSeparators, TokensAsATable)
{
    using namespace cbct_name_rule_test;
    NameConvertionRule rule;
    // The two slots have different figures and starts, so the number token shows which slot a
    // separator takes its numbers from.
    rule.m_nFigures[0] = 3;
    rule.m_nStartNumber[0] = 5;
    rule.m_nFigures[1] = 2;
    rule.m_nStartNumber[1] = 1;
    const CBCT_NameSource source = Source("C:\\pics\\sunset.jpg", true, true);
    struct Case {
        const char* separator;
        int sepNo;
        bool withSource;
        const char* expected;
    };
    // Tokens match in either letter case. For file index 2, the number token gives 5 + 2 = 007
    // with separator 0 and 1 + 2 = 03 with separator 1. Characters that Windows forbids in file
    // names come out empty, other text stays as it is. Without a source, the name token gives
    // ORIGINAL and a date layout gives nothing.
    const Case cases[] = {
        {"-", 0, true, "-"},
        {"", 0, true, ""},
        {"<FILENAME_NONE>", 0, true, ""},
        {"<filename_none>", 1, true, ""},
        {"<ORIGINAL_FILENAME>", 0, true, "sunset"},
        {"<Original_FileName>", 0, false, "ORIGINAL"},
        {"<NUMBER_DIGIT>", 0, true, "007"},
        {"<NUMBER_DIGIT>", 1, true, "03"},
        {"\\", 0, true, ""},
        {":", 1, true, ""},
        {"?", 0, true, ""},
        // Date layout names never reach the writer as "<PHOTO_DATE>".
        {"YYMMDD", 0, true, "210304"},
        {"ddmmyyyy", 0, true, "04032021"},
        {"YYYYMMDD_HHMMSS", 1, true, "20210304_050607"},
        {"YYMMDD", 0, false, ""},
        {"#", 0, true, "#"},
    };
    for (const Case& c : cases) {
        CString text = CBCT_NameRule::ResolveSeparator(c.separator, 2, c.sepNo, rule, c.withSource ? &source : nullptr);
        EXPECT_STREQ(c.expected, text) << c.separator;
    }
    // The whole string has to be a layout name: one extra character, as in YYMMDDx, and it comes
    // back unchanged.
    EXPECT_STREQ("<PHOTO_DATE>", CBCT_NameRule::CheckDataString("YYMMDD"));
    EXPECT_STREQ("<PHOTO_TIME>", CBCT_NameRule::CheckDataString("mmddyy_hhmmss"));
    EXPECT_STREQ("YYMMDDx", CBCT_NameRule::CheckDataString("YYMMDDx"));
    EXPECT_STREQ("040321_050607", CBCT_NameRule::ConvertDateString(1, "DDMMYY_HHMMSS", &source));
}

TEST(NameRuleSeparators, OneCharacter)
{
    // Empty text counts as one character too, so a caller cannot take TRUE to mean that there is
    // something to read.
    EXPECT_TRUE(CBCT_NameRule::IsOneCharacter(""));
    EXPECT_TRUE(CBCT_NameRule::IsOneCharacter("-"));
    EXPECT_FALSE(CBCT_NameRule::IsOneCharacter("ab"));
    // A lead byte with its trail byte is one character in a double-byte code
    // page; in a single-byte one it is two.
    const char twoBytes[] = {static_cast<char>(0x82), static_cast<char>(0xA0), 0};
    // The expected value is computed from the active code page, so the test holds on both kinds of
    // system.
    EXPECT_EQ(IsDBCSLeadByte(0x82) != 0, CBCT_NameRule::IsOneCharacter(twoBytes));
}

TEST(NameRuleSettings, BothSectionsRoundTrip)
{
    TempFolder folder;
    CString file = (folder.Path() + "\\settings.ini").c_str();
    int kinds[3];
    CString separators[2];
    CStringArray histories[3];
    // The file does not exist yet. The kinds have no initial values here, so adding them up relies
    // on a failed load still setting them to zero.
    EXPECT_FALSE(CBCT_NameRule::LoadSection(file, CBCT_NameRule::kSectionBatch, kinds, separators, histories));
    EXPECT_EQ(0, kinds[0] + kinds[1] + kinds[2]);

    const char* sections[] = {CBCT_NameRule::kSectionBatch, CBCT_NameRule::kSectionRename};
    // Both sections are written before either is read, so a save that disturbed the other section
    // would show. The first kind and the second separator differ between them.
    for (int s = 0; s < 2; ++s) {
        int outKinds[3] = {1 + s, 5, 2};
        CString outSeparators[2] = {"-", s == 0 ? "" : "_"};
        CStringArray outHistories[3];
        // Five entries are the most that a load returns, so this fills the history to its limit.
        for (int i = 0; i < 5; ++i) {
            CString text;
            text.Format("text%d_%d", s, i);
            outHistories[2].Add(text);
        }
        outHistories[0].Add("only");
        ASSERT_TRUE(CBCT_NameRule::SaveSection(file, sections[s], outKinds, outSeparators, outHistories));
    }
    for (int s = 0; s < 2; ++s) {
        // The same arrays take both loads. The sizes checked below hold in the second round only
        // if loading empties the histories first; otherwise slot 2 would have ten entries.
        ASSERT_TRUE(CBCT_NameRule::LoadSection(file, sections[s], kinds, separators, histories));
        EXPECT_EQ(1 + s, kinds[0]);
        EXPECT_EQ(5, kinds[1]);
        EXPECT_EQ(2, kinds[2]);
        EXPECT_STREQ("-", separators[0]);
        EXPECT_STREQ(s == 0 ? "" : "_", separators[1]);
        ASSERT_EQ(1, histories[0].GetSize());
        EXPECT_EQ(0, histories[1].GetSize());
        ASSERT_EQ(5, histories[2].GetSize());
        CString last;
        last.Format("text%d_4", s);
        EXPECT_STREQ(last, histories[2][4]);
    }
    // A hand-edited file with a sixth entry and a gap: reading stops at five
    // and at the first empty key.
    WritePrivateProfileStringA(CBCT_NameRule::kSectionBatch, "OptionalName_2_5", "sixth", file);
    // Slots and entries count from zero in these keys: 2_5 is the sixth entry of slot 2. Slot 0
    // was saved with a single entry, so 0_2 leaves 0_1 missing.
    WritePrivateProfileStringA(CBCT_NameRule::kSectionBatch, "OptionalName_0_2", "after a gap", file);
    ASSERT_TRUE(CBCT_NameRule::LoadSection(file, CBCT_NameRule::kSectionBatch, kinds, separators, histories));
    EXPECT_EQ(5, histories[2].GetSize());
    EXPECT_EQ(1, histories[0].GetSize());
    // A shorter history written later leaves no older entries behind.
    CStringArray shorter[3];
    // The file holds six keys for slot 2 by now. Reading back one entry means that the save
    // cleared at least the key after it.
    shorter[2].Add("one");
    int k[3] = {0, 0, 0};
    CString sep[2];
    ASSERT_TRUE(CBCT_NameRule::SaveSection(file, CBCT_NameRule::kSectionBatch, k, sep, shorter));
    ASSERT_TRUE(CBCT_NameRule::LoadSection(file, CBCT_NameRule::kSectionBatch, kinds, separators, histories));
    EXPECT_EQ(1, histories[2].GetSize());
}

namespace {
namespace cbct_name_rule_test {

// Runs an action before a chosen create, the way another program might
// write a file between the listing and the save.
class SeamFolderNames : public CBCT_FolderNames {
public:
    using CBCT_FolderNames::CBCT_FolderNames;
    std::function<void(const CString&)> beforeCreate;
    int creates = 0;

protected:
    // Counts before calling the base, so attempts that fail because the file exists are included.
    HANDLE CreateNew(const CString& path) override
    {
        ++creates;
        if (beforeCreate)
            beforeCreate(path);
        return CBCT_FolderNames::CreateNew(path);
    }
};

}  // namespace cbct_name_rule_test
}  // namespace

TEST(FolderNames, PicksAndReservesWithoutReplacing)
{
    TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.jpg"), "old", 3));
    cbct_name_rule_test::SeamFolderNames names(folder.Path().c_str());
    // Names compare without regard to case, as Windows does for files.
    EXPECT_TRUE(names.IsTaken("A.JPG"));
    EXPECT_STREQ("a_1.jpg", names.PickFree("a.jpg"));
    EXPECT_STREQ("b.jpg", names.PickFree("b.jpg"));
    // Add marks a name as taken without any file on disk. A name that has no extension keeps a
    // bare dot after its number.
    names.Add("noext");
    EXPECT_STREQ("noext_1.", names.PickFree("noext"));

    // a_1.jpg appears after the listing: it is kept and a_2.jpg is made.
    names.beforeCreate = [&](const CString& path) {
        if (path.Right(7) == "a_1.jpg")
            corvane_test::WriteWholeFile(folder.File("a_1.jpg"), "new", 3);
    };
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    // The listing offers a_1.jpg, the hook writes that file, the create then fails and a_2.jpg is
    // tried next. That makes two creates.
    CString path = names.Reserve("a.jpg", &file, &error);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // Reserve hands over an open handle, which the caller has to close.
    CloseHandle(file);
    EXPECT_EQ(folder.File("a_2.jpg"), std::string(path));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("a_1.jpg"), &bytes));
    EXPECT_EQ("new", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("a.jpg"), &bytes));
    EXPECT_EQ("old", std::string(bytes.begin(), bytes.end()));
    // A lost race is settled by moving on to the next number, not by listing the folder again.
    EXPECT_EQ(1, names.Listings());
    EXPECT_EQ(2, names.creates);
}

TEST(FolderNames, EveryNumberTakenReservesNothing)
{
    TempFolder folder;
    std::string unix = corvane_test::UnixPath(folder.Path());
    // Makes 9999 empty files: a.jpg and the numbers 1 to 9998, which is where the numbering ends.
    // The shell does it in one command.
    ASSERT_EQ(0, corvane_test::RunHostCommand("cd '" + unix + "' && touch a.jpg $(seq -f 'a_%g.jpg' 1 9998)"));
    cbct_name_rule_test::SeamFolderNames names(folder.Path().c_str());
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    EXPECT_TRUE(names.Reserve("a.jpg", &file, &error).IsEmpty());
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), error);
    // Chosen from the listing: no create was even tried.
    EXPECT_EQ(0, names.creates);
    std::vector<uint8_t> bytes;
    // The file with the last number is still empty, so it was not written over.
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("a_9998.jpg"), &bytes));
    EXPECT_TRUE(bytes.empty());
}

// Numbers 1 to 500 exist on disk, so the thousand picks run from a_501.jpg to a_1500.jpg.
TEST(FolderNames, ManyCollidingSourcesNeedOneListing)
{
    TempFolder folder;
    std::string unix = corvane_test::UnixPath(folder.Path());
    ASSERT_EQ(0, corvane_test::RunHostCommand("cd '" + unix + "' && touch a.jpg $(seq -f 'a_%g.jpg' 1 500)"));
    cbct_name_rule_test::SeamFolderNames names(folder.Path().c_str());
    for (int i = 0; i < 1000; ++i) {
        CString free = names.PickFree("a.jpg");
        ASSERT_FALSE(free.IsEmpty());
        // PickFree does not remember what it returned. Without this Add, each round would get
        // a_501.jpg again.
        names.Add(free);
        if (i == 999) {
            EXPECT_STREQ("a_1500.jpg", free);
        }
    }
    EXPECT_EQ(1, names.Listings());
    EXPECT_EQ(0, names.creates);
}
