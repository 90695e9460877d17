/*
 * Runs the rename dialog on temporary picture files and checks its preview, limits, paired lists
 * and OK button, then tests the function that renames files on disk. A fixture holds the source
 * paths and their records, which the dialog reaches through pointers. Each dialog test passes a
 * lambda that works the controls while the dialog is open, copies what it sees into locals and
 * closes the dialog with its last command; most checks follow afterwards.
 */
#include "CDlgAppNameRule.h"

#include "BatchDialogSupport.h"
#include "BatchRes.h"

#include <gtest/gtest.h>

using namespace batch_test;
using corvane_test::TempFolder;

namespace {
namespace cdlg_app_name_rule_test {

// The application's settings go to a folder that belongs to the test. TearDown clears the path
// before the fixture's folders are destroyed.
class RenameByRule : public testing::Test {
protected:
    void SetUp() override { TestApp().settingsFolder = m_settings.Path().c_str(); }
    void TearDown() override { TestApp().settingsFolder.Empty(); }

    // Files in the pictures folder (made empty), in order.
    void AddSources(std::initializer_list<const char*> names, bool create = true)
    {
        for (const char* name : names) {
            std::string path = m_pictures.File(name);
            // Each file's content is its own name.
            if (create)
                corvane_test::WriteWholeFile(path, name, strlen(name));
            // Paths and records run in parallel: entry i of both describes the same file. They are
            // added even when no file is made.
            m_sources.Add(path.c_str());
            CBCT_NameSource record;
            record.m_bHasRecord = TRUE;
            record.m_bHasShootDate = TRUE;
            record.m_shootDate = COleDateTime(2020, 1, 2, 3, 4, 5);
            m_records.push_back(record);
        }
    }
    // Reads the preview list from top to bottom, so the result has the order of the sources.
    std::vector<std::string> NewNames(HWND hwnd)
    {
        std::vector<std::string> names;
        for (int i = 0; i < ListCount(hwnd, IDC_LST_NEW, false); ++i)
            names.push_back(ListText(hwnd, IDC_LST_NEW, i, false));
        return names;
    }
    // The dialog gets pointers to the fixture's lists, so these have to be filled before it runs
    // and must outlive it.
    void Prepare(CDlgAppNameRule& dialog)
    {
        dialog.m_pSourcePaths = &m_sources;
        dialog.m_pFileRecords = &m_records;
    }

    TempFolder m_settings;
    TempFolder m_pictures;
    CStringArray m_sources;
    std::vector<CBCT_NameSource> m_records;
};

using Names = std::vector<std::string>;

}  // namespace cdlg_app_name_rule_test
using cdlg_app_name_rule_test::RenameByRule;
}  // namespace

TEST_F(RenameByRule, PreviewNumbersCollisionsAsATable)
{
    using namespace cdlg_app_name_rule_test;
    AddSources({"p1.jpg", "p2.jpg", "p3.tif"});
    // This file is on disk but is not one of the sources, so only a look into the folder can
    // reveal the collision.
    corvane_test::WriteWholeFile(m_pictures.File("taken.jpg"), "x", 1);
    CDlgAppNameRule dialog;
    Prepare(dialog);
    Names textOnly, originalOnly, takenOnDisk, dateNoRecord, ownName;
    RunDialog(dialog, [&](HWND hwnd) {
        // A text item alone: same name for all, numbered in the preview.
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 2);
        TypeInList(hwnd, IDC_CMB_STRING_FIRST, "name");
        textOnly = NewNames(hwnd);
        // Kinds 0 and 1 alone: no numbering.
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 1);
        Type(hwnd, IDC_ED_DIVISION1, "x");
        originalOnly = NewNames(hwnd);
        // Clears the separator, or the x would also end up in the names that follow.
        Type(hwnd, IDC_ED_DIVISION1, "");
        // taken.jpg on disk: taken_1, taken_2.
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 2);
        TypeInList(hwnd, IDC_CMB_STRING_FIRST, "taken");
        takenOnDisk = NewNames(hwnd);
        // A name equal to the file's own name is not a collision.
        TypeInList(hwnd, IDC_CMB_STRING_FIRST, "p1");
        ownName = NewNames(hwnd);
        Command(hwnd, IDCANCEL, BN_CLICKED);
    });
    // Collisions are judged on the full name with its extension, so name.tif stays without a
    // number next to name.jpg.
    EXPECT_EQ((Names{"name.jpg", "name_1.jpg", "name.tif"}), textOnly);
    EXPECT_EQ((Names{"p1x.jpg", "p2x.jpg", "p3x.tif"}), originalOnly);
    // The jpg files start at 1 because taken.jpg itself is on disk; no taken.tif exists, so the
    // third name stays plain.
    EXPECT_EQ((Names{"taken_1.jpg", "taken_2.jpg", "taken.tif"}), takenOnDisk);
    // The first file may keep p1.jpg as its own name. For the second file that name is taken, so
    // it becomes p1_1.jpg.
    EXPECT_EQ((Names{"p1.jpg", "p1_1.jpg", "p1.tif"}), ownName);
    // The history keeps the newest first.
    ASSERT_EQ(3, TestApp().OptionalNameHistory[0].GetSize());
    EXPECT_STREQ("p1", TestApp().OptionalNameHistory[0][0]);
    EXPECT_STREQ("name", TestApp().OptionalNameHistory[0][2]);
}

TEST_F(RenameByRule, DatesWithoutRecordAndNamesWithoutExtension)
{
    using namespace cdlg_app_name_rule_test;
    AddSources({"noext", "dated.jpg"});
    // Only the first file loses its record, so a single preview shows both outcomes: the fixed
    // text and the date 2020-01-02.
    m_records[0].m_bHasRecord = FALSE;
    CDlgAppNameRule dialog;
    Prepare(dialog);
    Names names;
    RunDialog(dialog, [&](HWND hwnd) {
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 3);
        names = NewNames(hwnd);
        Command(hwnd, IDCANCEL, BN_CLICKED);
    });
    // The dot stays even when the source has no extension.
    EXPECT_EQ((Names{"YYMMDD.", "20200102.jpg"}), names);
}

TEST_F(RenameByRule, NumberLimitsRaiseFiguresOrResetTheStart)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    for (int i = 0; i < 20; ++i) {
        std::string name = "f" + std::to_string(i) + ".jpg";
        AddSources({name.c_str()});
    }
    CDlgAppNameRule dialog;
    Prepare(dialog);
    std::vector<std::string> texts;
    std::string figures, start, first, last;
    RunDialog(dialog, [&](HWND hwnd) {
        // Has to exist before the first edit, because both limits below report through a message
        // box.
        MessageBoxAnswerer answer;
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 5);
        // Notes the values the dialog starts with: number 1 and four figures.
        start = Text(hwnd, IDC_ED_STARTNUM) + "/" + Text(hwnd, IDC_ED_FIGURE);
        // The numbers run from 1 to 20, so a single figure is raised to 2 and the names go from 01
        // to 20.
        Type(hwnd, IDC_ED_FIGURE, "1");  // 20 files need two figures
        figures = Text(hwnd, IDC_ED_FIGURE);
        first = ListText(hwnd, IDC_LST_NEW, 0, false);
        last = ListText(hwnd, IDC_LST_NEW, 19, false);
        // Back to four figures, so that the next edit meets only the limit on the start number.
        Type(hwnd, IDC_ED_FIGURE, "4");
        // The last file would get 9990 + 19 = 10009, so the start falls back to 1.
        Type(hwnd, IDC_ED_STARTNUM, "9990");  // 9990 + 19 > 9999
        start += " " + Text(hwnd, IDC_ED_STARTNUM);
        texts = answer.Texts();
        Command(hwnd, IDCANCEL, BN_CLICKED);
    });
    EXPECT_EQ("1/4 1", start);
    EXPECT_EQ("2", figures);
    EXPECT_EQ("01.jpg", first);
    EXPECT_EQ("20.jpg", last);
    // The first box comes from the figures and the last from the start number. More boxes in
    // between are allowed.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(std::string::npos, texts.front().find("40058"));
    EXPECT_NE(std::string::npos, texts.back().find("40059"));
}

TEST_F(RenameByRule, PairedListsSelectAndScrollTogether)
{
    // Forty rows are meant to be more than the lists can show at once, since a list that fits does
    // not scroll.
    for (int i = 0; i < 40; ++i) {
        std::string name = "row" + std::to_string(i) + ".jpg";
        AddSources({name.c_str()});
    }
    CDlgAppNameRule dialog;
    Prepare(dialog);
    int selected = -1, topCurrent = -1, topNew = -1;
    RunDialog(dialog, [&](HWND hwnd) {
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 1);
        HWND current = GetDlgItem(hwnd, IDC_LST_CURRENT);
        RECT row = {};
        // Asks the list for the place of row 3, so that the click does not depend on the font or
        // row height.
        SendMessageA(current, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&row));
        LPARAM at = MAKELPARAM(row.left + 5, row.top + 2);
        // Uses mouse messages because LB_SETCURSEL does not notify the parent, and the dialog
        // would have no cause to update the other list.
        SendMessageA(current, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(current, WM_LBUTTONUP, 0, at);
        selected = static_cast<int>(SendDlgItemMessageA(hwnd, IDC_LST_NEW, LB_GETCURSEL, 0, 0));
        // The click went to the current names, the scroll goes to the new ones, so the lists are
        // linked from either side.
        SendMessageA(GetDlgItem(hwnd, IDC_LST_NEW), WM_VSCROLL, SB_LINEDOWN, 0);
        topCurrent = static_cast<int>(SendMessageA(current, LB_GETTOPINDEX, 0, 0));
        topNew = static_cast<int>(SendDlgItemMessageA(hwnd, IDC_LST_NEW, LB_GETTOPINDEX, 0, 0));
        EXPECT_FALSE(Shot(hwnd, "name_rule_dialog").empty());
        Command(hwnd, IDCANCEL, BN_CLICKED);
    });
    EXPECT_EQ(3, selected);
    EXPECT_EQ(1, topCurrent);
    EXPECT_EQ(1, topNew);
}

TEST_F(RenameByRule, OkChecksEveryNameAndTheFolder)
{
    AddSources({"a.jpg", "b.jpg"});
    m_records[1].m_bHasRecord = FALSE;  // its date item shows the layout name
    CDlgAppNameRule dialog;
    Prepare(dialog);
    std::vector<std::string> texts;
    bool open = false;
    // OK is pressed twice: the first press is refused with a message and leaves the dialog open,
    // the second is accepted and ends it.
    INT_PTR result = RunDialog(dialog, [&](HWND hwnd) {
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 4);
        SendDlgItemMessageA(hwnd, IDC_CMB_STRING_FIRST, CB_SETCURSEL, 4, 0);  // "Date/time"
        // CB_SETCURSEL sends no notification, so the dialog is told about the change by hand.
        Command(hwnd, IDC_CMB_STRING_FIRST, CBN_SELCHANGE);
        {
            MessageBoxAnswerer answer;
            Command(hwnd, IDOK, BN_CLICKED);
            texts = answer.Texts();
        }
        open = IsWindow(hwnd) != 0;
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 1);
        // The second separator is used although the items around it are empty, which gives a-.jpg.
        Type(hwnd, IDC_ED_DIVISION2, "-");
        Command(hwnd, IDOK, BN_CLICKED);
    });
    ASSERT_EQ(1u, texts.size()) << testing::PrintToString(texts);
    // The layout name "Date/time" (text 16012) makes the name: its slash is
    // what is refused, so the English texts stay.
    EXPECT_EQ(std::string(CBCT_ApplicationApp::LoadStringData(40012)), texts[0]);
    EXPECT_TRUE(open);
    EXPECT_EQ(IDOK, result);
    CStringArray names;
    dialog.GetNewNameList(names);
    ASSERT_EQ(2, names.GetSize());
    EXPECT_STREQ("a-.jpg", names[0]);
    // The accepted OK has saved the rule in the rename section. These keys count from one:
    // SelectItem_1 is the first kind, Division2 the second separator.
    EXPECT_EQ("1", Ini(CBCT_NameRule::kSectionRename, "SelectItem_1"));
    EXPECT_EQ("-", Ini(CBCT_NameRule::kSectionRename, "Division2"));

    // Files in a drive root: OK stays disabled.
    CStringArray rootFiles;
    rootFiles.Add("Z:\\picture.jpg");
    CDlgAppNameRule root;
    root.m_pSourcePaths = &rootFiles;
    // Starts as the opposite of what is expected, so the result must come from the button.
    bool okEnabled = true;
    RunDialog(root, [&](HWND hwnd) {
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 1);
        // Gives the valid new name picture_.jpg, so the name itself is no reason for the disabled
        // button.
        Type(hwnd, IDC_ED_DIVISION1, "_");
        okEnabled = IsWindowEnabled(GetDlgItem(hwnd, IDOK)) != 0;
        Command(hwnd, IDCANCEL, BN_CLICKED);
    });
    EXPECT_FALSE(okEnabled);
}

TEST(RenameToFreeNames, RenamesAsATableWithoutLosingFiles)
{
    TempFolder folder;
    auto make = [&](const char* name, const char* content) {
        corvane_test::WriteWholeFile(folder.File(name), content, strlen(content));
    };
    make("same.jpg", "same");
    make("Case.JPG", "case");
    make("late.jpg", "late");
    make("held.jpg", "held");
    make("last.jpg", "last");
    CStringArray sources;
    CStringArray newNames;
    auto add = [&](const char* from, const char* to) {
        sources.Add(folder.File(from).c_str());
        newNames.Add(to);
    };
    // Five cases in order: an unchanged name, a change of case only, a target that is taken, a
    // source that cannot be renamed, and one more to show that the batch goes on after a failure.
    add("same.jpg", "same.jpg");
    add("Case.JPG", "case.jpg");
    add("late.jpg", "target.jpg");
    add("held.jpg", "other.jpg");
    add("last.jpg", "final.jpg");
    // target.jpg appears after the preview; held.jpg is open without sharing.
    make("target.jpg", "someone else's");
    // Share mode 0 refuses all other access while the handle is open, so renaming held.jpg fails.
    HANDLE held = CreateFileA(folder.File("held.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::vector<CBCT_RenameResult> results = CBCT_RenameToFreeNames(sources, newNames);
    // Closed before the contents are compared, because held.jpg could not be opened for reading
    // until then.
    CloseHandle(held);
    ASSERT_EQ(5u, results.size());
    struct Expect {
        const char* newName;
        bool ok;
        const char* content;
    };
    // A failed rename reports the old name. So each result names the file that now holds the
    // content, and the loop can read it back either way.
    const Expect expected[] = {
        {"same.jpg", true, "same"},  {"case.jpg", true, "case"},  {"target_1.jpg", true, "late"},
        {"held.jpg", false, "held"}, {"final.jpg", true, "last"},
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(expected[i].newName, results[i].m_strNewName) << i;
        // Compares only success or failure; the exact error code is left open.
        EXPECT_EQ(expected[i].ok, results[i].m_dwError == ERROR_SUCCESS) << i;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(expected[i].newName), &bytes)) << i;
        EXPECT_EQ(expected[i].content, std::string(bytes.begin(), bytes.end())) << i;
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("target.jpg"), &bytes));
    EXPECT_EQ("someone else's", std::string(bytes.begin(), bytes.end()));
    // The case-only change really changed the name on disk.
    WIN32_FIND_DATAA data;
    // Opening the file would work with either spelling. FindFirstFile returns the name as the
    // folder stores it, which shows the change of case.
    HANDLE find = FindFirstFileA(folder.File("case.jpg").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    FindClose(find);
    EXPECT_STREQ("case.jpg", data.cFileName);
}
