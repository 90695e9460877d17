/*
 * Operates the naming dialog through its controls and checks the rule it fills in, the settings it
 * stores and the input it refuses. The body given to RunDialog works on the open window and ends
 * it with OK or Cancel; the rule, the settings file and the copied values are compared afterwards.
 * A rule has three items, and the control names count them differently from the rule's arrays,
 * which start at 0. Batch and raw saves keep their settings in separate sections of the same file.
 */
#include "CDlgEditNameConvertion.h"

#include "BatchDialogSupport.h"
#include "BatchRes.h"

#include <gtest/gtest.h>

using namespace batch_test;
using corvane_test::TempFolder;

namespace {
namespace cdlg_edit_name_convertion_test {

// Gives every test a settings folder of its own, so nothing saved by one test can show up in
// another. TearDown clears the application's path before the fixture's member, and with it the
// folder, is destroyed.
class NameConvertionDialog : public testing::Test {
protected:
    void SetUp() override { TestApp().settingsFolder = m_settings.Path().c_str(); }
    void TearDown() override { TestApp().settingsFolder.Empty(); }
    TempFolder m_settings;
};

}  // namespace cdlg_edit_name_convertion_test
using cdlg_edit_name_convertion_test::NameConvertionDialog;
}  // namespace

// Follows the chosen kinds from the controls into the rule, from there into the settings file, and
// back into a newly opened dialog.
TEST_F(NameConvertionDialog, WithoutSettingsFileKindsAreNoneWhateverThePreset)
{
    NameConvertionRule rule;
    CDlgEditNameConvertion dialog;
    dialog.SetRule(&rule);
    // Presets that differ from 0 are needed here: the lists must still start at entry 0.
    dialog.m_nPresetKind[0] = 3;
    dialog.m_nPresetKind[1] = 5;
    // CB_GETCURSEL answers -1 when nothing is selected, so -2 remains as the sign that the body
    // never ran.
    int kinds[3] = {-2, -2, -2};
    bool numberShown = true;
    INT_PTR result = RunDialog(dialog, [&](HWND hwnd) {
        kinds[0] = static_cast<int>(SendDlgItemMessageA(hwnd, IDC_CMB_SELECT_FIRST, CB_GETCURSEL, 0, 0));
        kinds[1] = static_cast<int>(SendDlgItemMessageA(hwnd, IDC_CMB_SELECT_SECOND, CB_GETCURSEL, 0, 0));
        kinds[2] = static_cast<int>(SendDlgItemMessageA(hwnd, IDC_CMB_SELECT_LAST, CB_GETCURSEL, 0, 0));
        numberShown = IsWindowVisible(GetDlgItem(hwnd, IDC_ED_STARTNUM2)) != 0;
        // A number item, a date item and a hyphen.
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 1);
        SelectKind(hwnd, IDC_CMB_SELECT_SECOND, 5);
        // The controls ending in 2 belong to the second item, so 7 and 3 arrive at index 1 of the
        // rule's arrays.
        Type(hwnd, IDC_ED_STARTNUM2, "7");
        Type(hwnd, IDC_ED_FIGURE2, "3");
        SelectKind(hwnd, IDC_CMB_SELECT_LAST, 4);
        SendDlgItemMessageA(hwnd, IDC_CMB_STRING_LAST, CB_SETCURSEL, 2, 0);
        Type(hwnd, IDC_ED_DIVISION1, "-");
        EXPECT_FALSE(Shot(hwnd, "name_convertion_dialog").empty());
        Command(hwnd, IDOK, BN_CLICKED);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(0, kinds[0]);
    EXPECT_EQ(0, kinds[1]);
    EXPECT_EQ(0, kinds[2]);
    EXPECT_FALSE(numberShown);
    EXPECT_EQ(1, rule.m_nEffectiveKind[0]);
    EXPECT_EQ(5, rule.m_nKind[1]);
    EXPECT_EQ(7, rule.m_nStartNumber[1]);
    EXPECT_EQ(3, rule.m_nFigures[1]);
    EXPECT_EQ(4, rule.m_nKind[2]);
    EXPECT_EQ(2, rule.m_nSelect[2]);
    EXPECT_STREQ("-", rule.m_strSeparator[0]);
    // Keys in the file count from 1: SelectItem_2 is the item at index 1, whose kind is 5.
    EXPECT_EQ("5", Ini(CBCT_NameRule::kSectionBatch, "SelectItem_2"));
    EXPECT_EQ("-", Ini(CBCT_NameRule::kSectionBatch, "Division1"));
    // The raw section has no such key, so saving a batch rule does not leak into the raw settings.
    EXPECT_EQ("<none>", Ini(CBCT_NameRule::kSectionRaw, "SelectItem_2"));

    // The raw save's mode keeps its own section, and the kinds come back
    // from the file on the next opening.
    CDlgEditNameConvertion raw;
    // Mode 0 reads the raw section. As nothing was stored there, the second kind comes up as 0,
    // while the dialog below, with its default mode, finds the stored 5.
    raw.SetDlgMode(0);
    int reopened = -1;
    RunDialog(raw, [&](HWND hwnd) {
        reopened = static_cast<int>(SendDlgItemMessageA(hwnd, IDC_CMB_SELECT_SECOND, CB_GETCURSEL, 0, 0));
        Command(hwnd, IDCANCEL, BN_CLICKED);
    });
    EXPECT_EQ(0, reopened);
    CDlgEditNameConvertion batch;
    RunDialog(batch, [&](HWND hwnd) {
        reopened = static_cast<int>(SendDlgItemMessageA(hwnd, IDC_CMB_SELECT_SECOND, CB_GETCURSEL, 0, 0));
        Command(hwnd, IDCANCEL, BN_CLICKED);
    });
    EXPECT_EQ(5, reopened);
}

// All corrections here happen while typing, so each field is read back straight after the change;
// the dialog is then cancelled.
TEST_F(NameConvertionDialog, SeparatorsHoldOneCharacterAndFiguresLowerTheStart)
{
    CDlgEditNameConvertion dialog;
    std::string afterSecond, afterEmpty, lowered, clamped;
    RunDialog(dialog, [&](HWND hwnd) {
        Type(hwnd, IDC_ED_DIVISION1, "_");
        // The second character is dropped and the first one stays, so "_x" becomes "_".
        Type(hwnd, IDC_ED_DIVISION1, "_x");
        afterSecond = Text(hwnd, IDC_ED_DIVISION1);
        Type(hwnd, IDC_ED_DIVISION2, "#");
        Type(hwnd, IDC_ED_DIVISION2, "");
        afterEmpty = Text(hwnd, IDC_ED_DIVISION2);
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 5);
        Type(hwnd, IDC_ED_STARTNUM, "150");
        // Two figures can show 99 at most, so the start number 150 is lowered to 99.
        Type(hwnd, IDC_ED_FIGURE, "2");
        lowered = Text(hwnd, IDC_ED_STARTNUM);
        // The number of figures is limited as well: 9 becomes 4.
        Type(hwnd, IDC_ED_FIGURE, "9");
        clamped = Text(hwnd, IDC_ED_FIGURE);
        Command(hwnd, IDCANCEL, BN_CLICKED);
    });
    EXPECT_EQ("_", afterSecond);
    EXPECT_EQ("", afterEmpty);
    EXPECT_EQ("99", lowered);
    EXPECT_EQ("4", clamped);
}

// Enters six texts into a history that holds five, so the oldest is dropped, and then repeats one
// in capitals. List, application history and settings file must all agree.
TEST_F(NameConvertionDialog, HistoryKeepsFiveTextsOldestFirst)
{
    NameConvertionRule rule;
    CDlgEditNameConvertion dialog;
    dialog.SetRule(&rule);
    int count = 0;
    std::string first, caseOnly;
    RunDialog(dialog, [&](HWND hwnd) {
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 2);
        const char* texts[] = {"one", "two", "three", "four", "five", "six"};
        for (const char* text : texts)
            TypeInList(hwnd, IDC_CMB_STRING_FIRST, text);
        // The match ignores case, so the existing entry is selected and the list stays at five.
        TypeInList(hwnd, IDC_CMB_STRING_FIRST, "FOUR");  // equal but for case: nothing added
        count = ListCount(hwnd, IDC_CMB_STRING_FIRST, true);
        first = ListText(hwnd, IDC_CMB_STRING_FIRST, 0, true);
        caseOnly = std::to_string(rule.m_nSelect[0]);
        Command(hwnd, IDOK, BN_CLICKED);
    });
    EXPECT_EQ(5, count);
    EXPECT_EQ("two", first);
    // After "one" is dropped the list reads two, three, four, five, six; counted from 0, "four" is
    // entry 2.
    EXPECT_EQ("2", caseOnly);  // "four" is entry 2 after "one" went
    EXPECT_EQ(5, TestApp().OptionalNameHistory[0].GetSize());
    EXPECT_EQ("two", Ini(CBCT_NameRule::kSectionBatch, "OptionalName_0_0"));
    EXPECT_EQ("six", Ini(CBCT_NameRule::kSectionBatch, "OptionalName_0_4"));
    // Five entries use the numbers 0 to 4, so a key numbered 5 must not exist.
    EXPECT_EQ("<none>", Ini(CBCT_NameRule::kSectionBatch, "OptionalName_0_5"));
}

// Provokes three refusals in a row and then presses Enter in the text list. The dialog must
// survive all of them and still accept a valid text at the end.
TEST_F(NameConvertionDialog, RefusalsKeepTheDialogOpen)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    NameConvertionRule rule;
    CDlgEditNameConvertion dialog;
    dialog.SetRule(&rule);
    std::vector<std::string> texts;
    bool openAfterEnter = false;
    bool openAfterRefusal = false;
    RunDialog(dialog, [&](HWND hwnd) {
        {
            MessageBoxAnswerer answer;
            Command(hwnd, IDOK, BN_CLICKED);  // empty rule
            SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 2);
            TypeInList(hwnd, IDC_CMB_STRING_FIRST, "a:b");  // refused and emptied
            // The text is set directly this time, so the forbidden character is still in the field
            // when OK checks it.
            SetDlgItemTextA(hwnd, IDC_CMB_STRING_FIRST, "c|d");
            Command(hwnd, IDOK, BN_CLICKED);  // forbidden character on OK
            texts = answer.Texts();
        }
        openAfterRefusal = IsWindow(hwnd) != 0;
        // Enter in the text list neither closes the dialog nor clicks OK.
        SetDlgItemTextA(hwnd, IDC_CMB_STRING_FIRST, "fine");
        // The structure's size has to be filled in before GetComboBoxInfo accepts it. The item
        // window is the edit field inside the combo box, where the key has to arrive.
        COMBOBOXINFO info = {sizeof(info)};
        GetComboBoxInfo(GetDlgItem(hwnd, IDC_CMB_STRING_FIRST), &info);
        SetFocus(info.hwndItem);
        // A posted key passes through the dialog's message loop, where keys can be filtered before
        // dispatch. Sending it straight to the field would bypass that.
        PostMessageA(info.hwndItem, WM_KEYDOWN, VK_RETURN, 0);
        // The wait lets the key be handled first. The handle is captured by value because the body
        // has returned by the time this runs; OK then ends the dialog.
        corvane_test::RunLater(100, [&, hwnd] {
            openAfterEnter = IsWindow(hwnd) != 0;
            Command(hwnd, IDOK, BN_CLICKED);
        });
    });
    // In order: the empty rule, the colon while typing, and the bar on OK. The last two share one
    // message number.
    ASSERT_EQ(3u, texts.size()) << testing::PrintToString(texts);
    EXPECT_NE(std::string::npos, texts[0].find("40012"));
    EXPECT_NE(std::string::npos, texts[1].find("40007"));
    EXPECT_NE(std::string::npos, texts[2].find("40007"));
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(2, rule.m_nEffectiveKind[0]);
}

// Checks the key filter twice: directly with hand-made messages, where 1 means the key is
// swallowed and 0 that it passes, and then with a character posted to a real date list.
TEST_F(NameConvertionDialog, DateListsTakeOnlyNavigationKeys)
{
    MSG letter = {};
    letter.message = WM_KEYDOWN;
    letter.wParam = 'A';
    MSG arrow = letter;
    arrow.wParam = VK_DOWN;
    EXPECT_EQ(1, CDlgEditNameConvertion::CheckKey(&letter));
    EXPECT_EQ(0, CDlgEditNameConvertion::CheckKey(&arrow));
    CDlgEditNameConvertion dialog;
    std::string before, after;
    RunDialog(dialog, [&](HWND hwnd) {
        SelectKind(hwnd, IDC_CMB_SELECT_FIRST, 3);
        COMBOBOXINFO info = {sizeof(info)};
        GetComboBoxInfo(GetDlgItem(hwnd, IDC_CMB_STRING_FIRST), &info);
        before = Text(hwnd, IDC_CMB_STRING_FIRST);
        SetFocus(info.hwndItem);
        // The character is posted so that it takes the same way through the message loop as real
        // typing.
        PostMessageA(info.hwndItem, WM_CHAR, 'x', 0);
        corvane_test::RunLater(80, [&, hwnd] {
            after = Text(hwnd, IDC_CMB_STRING_FIRST);
            Command(hwnd, IDCANCEL, BN_CLICKED);
        });
    });
    // Had the field been empty from the start, equal texts before and after would prove little.
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after);
}
