// The options dialog and its pages, run modally under the virtual display
// and driven with messages; values read back from the option record, the
// registry and the settings file.
#include "CDlgAppOption.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "FullscreenFixtures.h"
#include "PictureColours.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>

using dialogs_test::ClickItem;
using dialogs_test::ItemEnabled;
using dialogs_test::ItemText;
using dialogs_test::Settle;

namespace {
namespace cdlg_app_option_test {

// SetUp and TearDown delete the whole tree of this name under HKEY_CURRENT_USER\SOFTWARE, so the
// name must never match a key that holds real settings.
const char kMaker[] = "CorvaneOptionTest";

// A known option record and a private registry key and settings folder.
class OptionsFixture : public ::testing::Test {
protected:
    // Puts the shared option record into a known state before a dialog is built. The record
    // belongs to the application object and outlives each test, so the tests' expected values rest
    // on the numbers set here: for instance m_nLoop starts at 1, so a saved 0 proves that the
    // dialog wrote it.
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        CBCT_ApplicationApp::SetFolderRootForTest(temp.Path().c_str(), kMaker);
        CBCT_OptionData& o = TestApp().GetOptionData();
        // Values other tests of the program rely on (the grids list files
        // by the kind mask) come back at the end.
        for (size_t i = 0; i < kKept; ++i)
            m_kept[i] = o.*kKeptFields[i];
        o.m_nSelectDir = 0;
        o.m_strStartupDir = "c:\\";
        // 1023 sets the ten lowest bits, which covers each kind the browse page lists, so all
        // seven rows start checked. It also sets bits 0x1, 0x2 and 0x8, which belong to no row; a
        // save drops them because the mask is made from the rows.
        o.m_nDisplayFileType = 1023;
        o.m_nExifRotate = 0;
        o.m_nRotateDirection = 1;
        o.m_nExtApp = 0;
        o.RemoveAllEditors();
        o.m_nPsVersion = 0;
        o.m_strOtherApp = "";
        o.m_nMarginColor = 0;
        o.m_nDispMargin = 0;
        o.m_nAutoRotate = 0;
        o.m_nAutoDirection = 0;
        o.m_nPlayInterval = 5;
        o.m_nLoop = 1;
        o.m_nSelectMonitor = 0;
        o.m_nMonitorNumber = 2;
        o.m_nClassType = 0;
        const COLORREF colours[7] = {RGB(255, 0, 0), RGB(255, 255, 0), RGB(0, 0, 255), RGB(255, 0, 255),
                                     RGB(0, 255, 0), RGB(0, 255, 255), RGB(0, 0, 0)};
        // Each of the three classes gets the same seven colours and no marks. Class c selects
        // colour c, so class 1 starts on yellow at index 1, and a later selection of index 0 can
        // be told from the starting state.
        for (int c = 0; c < 3; ++c) {
            o.m_ClassColors[c].RemoveAll();
            for (COLORREF colour : colours)
                o.m_ClassColors[c].Add(colour);
            o.m_ClassBitmaps[c].RemoveAll();
            o.m_nColorSelected[c] = c;
            o.m_nBmpSelected[c] = 0;
        }
        o.m_strClassText[0] = "R";
        o.m_strClassText[1] = "Y";
        o.m_strClassText[2] = "B";
        o.m_nUseColorSpace = 1;
        o.m_nMonitorProfile = 1;
        o.m_nPrinterProfile = 1;
        TestApp().m_bWinXP = 0;
        TestApp().helpTopics.clear();
        // Clears what an interrupted run may have left, so that a value found later was written by
        // this test. The result is ignored because a missing key is the normal case.
        RegDeleteTreeA(HKEY_CURRENT_USER, ("SOFTWARE\\" + std::string(kMaker)).c_str());
    }
    // Undoes the process-wide settings in case a test changed them: the kept fields, the registry
    // root, the monitor count, the choosers and the folder root. The fixture's members are
    // destroyed only after this returns, so the folder root is reset while the temporary folder
    // still exists.
    void TearDown() override
    {
        CBCT_OptionData& o = TestApp().GetOptionData();
        for (size_t i = 0; i < kKept; ++i)
            o.*kKeptFields[i] = m_kept[i];
        CDlgAppOptionResident::SetRegistryRootForTest(nullptr);
        CDlgAppOptionFullscreen::SetMonitorCountForTest(0);
        CDlgAppOptionClass::SetChoosersForTest(nullptr, nullptr);
        RegDeleteTreeA(HKEY_CURRENT_USER, ("SOFTWARE\\" + std::string(kMaker)).c_str());
        CBCT_ApplicationApp::SetFolderRootForTest(nullptr, nullptr);
    }

    // Runs the dialog; the body drives it and must end it.
    INT_PTR Run(CDlgAppOptionSetting& dialog, const std::function<void(CDlgAppOptionSetting&, HWND)>& body)
    {
        // The body runs while the dialog is modal. An ASSERT that fails inside it returns from the
        // body alone, not from the test, and would leave the dialog open; the posted IDCANCEL then
        // ends the modal loop. When the body has already closed the window, IsWindow is false and
        // nothing is posted.
        return dialogs_test::RunModal(dialog, [&](HWND hwnd) {
            body(dialog, hwnd);
            if (::IsWindow(hwnd))
                PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
        });
    }

    // A page's own visible flag: the tab shows one page and hides the
    // others, whatever the state of the dialog around them.
    static bool Shown(const CDlgAppOptionPage& page)
    {
        // IsWindowVisible would also need every parent window to be visible, so the style bit is
        // read directly.
        return (GetWindowLongA(page.GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE) != 0;
    }

    // CheckDlgButton changes the state without telling the page, so the click has to follow for
    // the page to see a change. Only the named button is touched: for a radio button the caller
    // clears the one that was on, or two in the group could read as checked.
    static void Check(HWND page, int id, bool on)
    {
        CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
        ClickItem(page, id);
    }

    // Holds the settings folder as well as the mark pictures the tests write.
    corvane_test::TempFolder temp;

private:
    // Must equal the number of entries in the table below. With a larger count the rest of the
    // table would be null member pointers, which SetUp would then read through.
    static constexpr size_t kKept = 16;
    // Pointers to members let one loop save and another restore the fields. Only int members fit
    // here. Fields that SetUp sets but this table leaves out, such as m_nMonitorNumber and the
    // class texts, are not restored, so a test must take their start values from SetUp.
    static constexpr int CBCT_OptionData::*kKeptFields[kKept] = {
        &CBCT_OptionData::m_nSelectDir,      &CBCT_OptionData::m_nDisplayFileType,
        &CBCT_OptionData::m_nExifRotate,     &CBCT_OptionData::m_nRotateDirection,
        &CBCT_OptionData::m_nExtApp,         &CBCT_OptionData::m_nPsVersion,
        &CBCT_OptionData::m_nMarginColor,    &CBCT_OptionData::m_nDispMargin,
        &CBCT_OptionData::m_nAutoRotate,     &CBCT_OptionData::m_nPlayInterval,
        &CBCT_OptionData::m_nLoop,           &CBCT_OptionData::m_nSelectMonitor,
        &CBCT_OptionData::m_nClassType,      &CBCT_OptionData::m_nUseColorSpace,
        &CBCT_OptionData::m_nMonitorProfile, &CBCT_OptionData::m_nPrinterProfile};
    int m_kept[kKept] = {};
};

// Reads the value straight from the registry instead of through the page's own reader, so the
// tests check what was really stored. A missing key, a missing value or a type other than
// REG_DWORD gives found = false; the returned number means something only when found is true.
DWORD ReadOptionMode(bool* found)
{
    HKEY key = nullptr;
    *found = false;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, CDlgAppOptionResident::GetResidentKey(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    // size tells RegQueryValueExA how much room there is; longer data makes the call fail, which
    // also ends as not found.
    DWORD value = 0, size = sizeof(value), type = 0;
    *found = RegQueryValueExA(key, "OptionMode", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                 ERROR_SUCCESS &&
             type == REG_DWORD;
    RegCloseKey(key);
    return value;
}

}  // namespace cdlg_app_option_test
using cdlg_app_option_test::OptionsFixture;
}  // namespace

// Two dialogs in turn, each with its own save counter. The first shows that OK without a change
// does not save; the second shows that Apply saves once and that Cancel throws away only what was
// changed after it.
TEST_F(OptionsFixture, OkWithoutChangeSavesNothingAndApplyThenCancelKeepsValues)
{
    {
        CDlgAppOptionSetting dialog;
        Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
            EXPECT_FALSE(ItemEnabled(hwnd, IDC_BTN_OPTION_APPLY));
            ClickItem(hwnd, IDOK);
            EXPECT_EQ(d.GetSaveCount(), 0);
        });
        EXPECT_EQ(dialog.GetSaveCount(), 0);
        bool found = true;
        cdlg_app_option_test::ReadOptionMode(&found);
        EXPECT_FALSE(found) << "nothing saved, so no resident value written";
    }
    {
        CDlgAppOptionSetting dialog;
        Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
            HWND page = d.m_pageFullscreen.GetSafeHwnd();
            // The loop option starts at 1, so clearing it is a real change and must enable Apply.
            Check(page, IDC_CHK_OPT_LOOP, false);
            EXPECT_TRUE(ItemEnabled(hwnd, IDC_BTN_OPTION_APPLY));
            ClickItem(hwnd, IDC_BTN_OPTION_APPLY);
            EXPECT_FALSE(ItemEnabled(hwnd, IDC_BTN_OPTION_APPLY));
            Check(page, IDC_CHK_OPT_MARGIN, true);  // not applied: Cancel drops it
            ClickItem(hwnd, IDCANCEL);
        });
        // One save, from Apply. The margin was checked after it, so m_nDispMargin keeps the 0 from
        // SetUp while m_nLoop has gone from 1 to 0.
        EXPECT_EQ(dialog.GetSaveCount(), 1);
        EXPECT_EQ(TestApp().GetOptionData().m_nLoop, 0);
        EXPECT_EQ(TestApp().GetOptionData().m_nDispMargin, 0);
    }
}

// Shows that OK saves every page and not just the one in front, and that help picks its topic by
// the selected tab, whether asked by the button or by WM_HELP.
TEST_F(OptionsFixture, ChangeOnHiddenTabIsSavedByOkAndHelpFollowsTheTab)
{
    CDlgAppOptionSetting dialog;
    Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
        d.SelectTab(2);
        EXPECT_TRUE(Shown(d.m_pageFullscreen));
        EXPECT_FALSE(Shown(d.m_pageResident));
        Check(d.m_pageFullscreen.GetSafeHwnd(), IDC_RD_WHITE, true);
        // Check leaves the other radio button alone, so black, the starting choice, is cleared by
        // hand.
        CheckDlgButton(d.m_pageFullscreen.GetSafeHwnd(), IDC_RD_BLACK, BST_UNCHECKED);
        d.SelectTab(3);
        EXPECT_FALSE(Shown(d.m_pageFullscreen));
        // Focus on another page's control: the tab decides.
        SetFocus(GetDlgItem(d.m_pageColor.GetSafeHwnd(), IDC_CHK_MONITOR));
        ClickItem(hwnd, IDC_BTN_HELP);
        // Apart from its size the record stays zero, so it names no control and the topic can come
        // only from the selected tab.
        HELPINFO info = {};
        info.cbSize = sizeof(info);
        d.SelectTab(4);
        SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        dialogs_test::Shot(hwnd, "options_tab4_color");
        // Ends on tab 3, so the full-screen page with the changed colour is hidden when OK is
        // pressed.
        for (int tab = 0; tab < 4; ++tab) {
            d.SelectTab(tab);
            dialogs_test::Shot(hwnd, "options_tab" + std::to_string(tab));
        }
        ClickItem(hwnd, IDOK);
    });
    EXPECT_EQ(dialog.GetSaveCount(), 1);
    EXPECT_EQ(TestApp().GetOptionData().m_nMarginColor, 2);
    // Stops the test here when a topic is missing, because the next lines index the list. The
    // button on tab 3 gives 5040 and WM_HELP on tab 4 gives 5060.
    ASSERT_EQ(TestApp().helpTopics.size(), 2u);
    EXPECT_EQ(TestApp().helpTopics[0], 5040);
    EXPECT_EQ(TestApp().helpTopics[1], 5060);
}

// The colour-class page's folder tree is drawn where its placeholder was
// (the placeholder, painted after it, used to cover it with the page's face).
TEST_F(OptionsFixture, ClassPageShowsItsFolderTree)
{
    CDlgAppOptionSetting dialog;
    // Starts at zero so that the check after the dialog also fails when the body stops early.
    size_t colours = 0;
    std::string where;
    Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
        d.SelectTab(3);
        HWND page = d.m_pageClass.GetSafeHwnd();
        HWND tree = GetDlgItem(page, IDC_OPT_CLASS_TREE);
        ASSERT_NE(tree, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        // RDW_ALLCHILDREN takes in the page and its tree, and RDW_UPDATENOW paints them before the
        // call returns, so the capture does not depend on paint messages still waiting.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Settle(150);
        RECT r = {};
        GetWindowRect(tree, &r);
        // Converts both corners of the rectangle, hence 2 points, from screen to dialog client
        // coordinates, so that the colours are counted in the tree's area alone.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_GT(r.right - r.left, 100);
        const corvane_test::WindowPicture picture = corvane_test::CaptureWindow(hwnd);
        where = std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) + "," +
                std::to_string(r.bottom) + " of " + std::to_string(picture.width) + " x " +
                std::to_string(picture.height);
        colours = corvane_test::DistinctColours(picture, &r);
    });
    // The tree's face, its lines, the names and the folder icons.
    EXPECT_GT(colours, 4u) << "the tree at " << where;
}

// Types values into the interval field and checks that the edit and its spin control agree after
// each one. The range is 1 to 60: 75 becomes 60, 0 becomes 1, and 05 loses its leading zero.
TEST_F(OptionsFixture, IntervalEditIsRewrittenAndHeldAtItsRange)
{
    CDlgAppOptionFullscreen::SetMonitorCountForTest(1);
    CDlgAppOptionSetting dialog;
    Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
        HWND page = d.m_pageFullscreen.GetSafeHwnd();
        struct Case {
            const char* typed;
            const char* shown;
        };
        const Case cases[] = {{"05", "5"}, {"75", "60"}, {"7", "7"}, {"0", "1"}};
        for (const Case& c : cases) {
            // Setting the text raises the edit's change notification just as typing does; Settle
            // lets the page finish rewriting the field before it is read.
            SetDlgItemTextA(page, IDC_ED_OPT_INTERVAL, c.typed);
            Settle(30);
            EXPECT_EQ(ItemText(page, IDC_ED_OPT_INTERVAL), c.shown) << c.typed;
            EXPECT_EQ(SendDlgItemMessageA(page, IDC_SPN_OPT_INTERVAL, UDM_GETPOS32, 0, 0), atoi(c.shown)) << c.typed;
        }
        // One monitor: the choice is off and the monitor number runs 1 to 2.
        EXPECT_FALSE(ItemEnabled(page, IDC_CHK_OPT_SELECTMONITOR));
        EXPECT_FALSE(ItemEnabled(page, IDC_ED_OPT_MONITOR));
        // A disabled edit still takes text sent by message, which lets the test push 9 past the
        // end of the range. The saved number must come out as 2, the upper end.
        SetDlgItemTextA(page, IDC_ED_OPT_MONITOR, "9");
        SendDlgItemMessageA(page, IDC_SPN_OPT_MONITOR, UDM_SETPOS32, 0, 9);
        EXPECT_TRUE(ItemEnabled(hwnd, IDC_BTN_OPTION_APPLY));
        ClickItem(hwnd, IDOK);
    });
    // The last case typed was 0, which the page turned into 1, and that is the value OK saves.
    EXPECT_EQ(TestApp().GetOptionData().m_nPlayInterval, 1);
    EXPECT_EQ(TestApp().GetOptionData().m_nMonitorNumber, 2);
}

TEST_F(OptionsFixture, MonitorChoiceFollowsTheMonitorCount)
{
    CDlgAppOptionFullscreen::SetMonitorCountForTest(3);
    // Set before the dialog exists, since the page has to start from it; with three monitors 3 is
    // within range and must show unchanged in the spin control.
    TestApp().GetOptionData().m_nMonitorNumber = 3;
    CDlgAppOptionSetting dialog;
    Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
        HWND page = d.m_pageFullscreen.GetSafeHwnd();
        EXPECT_TRUE(ItemEnabled(page, IDC_CHK_OPT_SELECTMONITOR));
        EXPECT_FALSE(ItemEnabled(page, IDC_ED_OPT_MONITOR));
        Check(page, IDC_CHK_OPT_SELECTMONITOR, true);
        EXPECT_TRUE(ItemEnabled(page, IDC_ED_OPT_MONITOR));
        EXPECT_TRUE(ItemEnabled(page, IDC_ST_OPT_MONITOR));
        EXPECT_EQ(SendDlgItemMessageA(page, IDC_SPN_OPT_MONITOR, UDM_GETPOS32, 0, 0), 3);
        // Automatic rotation off: its direction is off too.
        EXPECT_FALSE(ItemEnabled(page, IDC_RD_ROTATE_R));
        Check(page, IDC_CHK_OPT_AUTOROTATE, true);
        EXPECT_TRUE(ItemEnabled(page, IDC_RD_ROTATE_L));
        ClickItem(hwnd, IDOK);
    });
    EXPECT_EQ(TestApp().GetOptionData().m_nSelectMonitor, 1);
    EXPECT_EQ(TestApp().GetOptionData().m_nAutoRotate, 1);
    EXPECT_EQ(TestApp().GetOptionData().m_nMonitorNumber, 3);
}

// Checks how rows become bits, with a new dialog for each case. Row 0 gives 0x4 and row 5 gives
// 0x40, so the second case saves 0x44, or 68; the five other rows together give 0x3B0, or 944;
// with no row checked the mask is 0.
TEST_F(OptionsFixture, BrowseRowsMakeTheFileTypeMask)
{
    struct Case {
        std::vector<int> rows;
        int mask;
    };
    const Case cases[] = {{{}, 0}, {{0, 5}, 0x4 | 0x40}, {{1, 2, 3, 4, 6}, 0x10 | 0x20 | 0x80 | 0x100 | 0x200}};
    for (const Case& c : cases) {
        // The save of the case before has changed the mask, so it is set back to have all seven
        // rows checked again.
        TestApp().GetOptionData().m_nDisplayFileType = 1023;
        CDlgAppOptionSetting dialog;
        Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
            CBCT_CheckListBox& list = d.m_pageBrowse.GetFileKindList();
            ASSERT_EQ(list.GetCount(), 7);
            for (int row = 0; row < 7; ++row) {
                EXPECT_EQ(list.GetCheck(row), 1) << "all kinds listed at first";
                list.SetCheck(row, 0);
            }
            for (int row : c.rows)
                list.SetCheck(row, 1);
            // The last-folder choice keeps the folder button off.
            EXPECT_FALSE(ItemEnabled(d.m_pageBrowse.GetSafeHwnd(), IDC_BTN_OPT_STARTUP));
            // SetUp left the direction at 1, so the saved 0 shows that this choice was taken.
            Check(d.m_pageBrowse.GetSafeHwnd(), IDC_RD_DIRECTION_RIGHT, true);
            CheckDlgButton(d.m_pageBrowse.GetSafeHwnd(), IDC_RD_DIRECTION_LEFT, BST_UNCHECKED);
            ClickItem(hwnd, IDOK);
        });
        EXPECT_EQ(TestApp().GetOptionData().m_nDisplayFileType, c.mask);
        EXPECT_EQ(TestApp().GetOptionData().m_nRotateDirection, 0);
    }
}

// Covers three rules of the class page: a mark must be an 11 by 11 picture in pure black and
// white, a class keeps at most twenty marks, and a class text that is too long is put back to the
// last good one.
TEST_F(OptionsFixture, ClassMarksAreCheckedAndTheListKeepsTwenty)
{
    if (!fullscreen_test::CanWriteBmp())
        GTEST_SKIP() << "ImageMagick is missing: no marks to choose";
    EngineHost engine;  // the picture reader
    // A save rebuilds the application's class icons in the engine's memory:
    // they go before the engine does.
    struct IconsBeforeEngine {
        // Runs however the test is left, a failed ASSERT included. Locals are destroyed in reverse
        // order, so icons must stay declared after engine.
        ~IconsBeforeEngine()
        {
            // Each slot is taken by reference, so the null set below lands in the application's
            // own array and no freed icon stays reachable from there.
            for (OvkZTccb*& icon : TestApp().m_pClassIcon) {
                if (icon != nullptr)
                    CBCT_Calc::DeleteTccb(icon);
                icon = nullptr;
            }
        }
    } icons;
    const std::string good = temp.File("good.bmp");
    const std::string big = temp.File("big.bmp");
    const std::string grey = temp.File("grey.bmp");
    const std::string notPicture = temp.File("text.bmp");
    // Each bad file breaks one rule: big is 12 by 12, grey has the right size but one pixel of
    // 128, and the last holds 13 bytes of plain text under a .bmp name.
    ASSERT_TRUE(fullscreen_test::WriteBmp(good, 11, 11, {255, 255, 255}, 3, 4, {0, 0, 0}));
    ASSERT_TRUE(fullscreen_test::WriteBmp(big, 12, 12, {0, 0, 0}));
    ASSERT_TRUE(fullscreen_test::WriteBmp(grey, 11, 11, {0, 0, 0}, 5, 5, {128, 128, 128}));
    ASSERT_TRUE(corvane_test::WriteWholeFile(notPicture, "not a picture", 13));
    EXPECT_TRUE(CDlgAppOptionClass::IsValidMarkFile(good.c_str()));
    EXPECT_FALSE(CDlgAppOptionClass::IsValidMarkFile(big.c_str()));
    EXPECT_FALSE(CDlgAppOptionClass::IsValidMarkFile(grey.c_str()));
    EXPECT_FALSE(CDlgAppOptionClass::IsValidMarkFile(notPicture.c_str()));

    // Twenty marks in the red list.
    CBCT_OptionData& o = TestApp().GetOptionData();
    // The white pixel moves along the top row; i % 11 keeps it inside the 11 columns, so mark 11
    // starts again at column 0.
    for (int i = 0; i < 20; ++i) {
        const std::string mark = temp.File("m" + std::to_string(i) + ".bmp");
        ASSERT_TRUE(fullscreen_test::WriteBmp(mark, 11, 11, {0, 0, 0}, i % 11, 0, {255, 255, 255}));
        o.m_ClassBitmaps[0].Add(mark.c_str());
    }
    // Static so that the chooser below can read it without a capture; a lambda that captures could
    // not be passed as a plain function pointer.
    static std::string chosen;
    CDlgAppOptionClass::SetChoosersForTest(
        [](CWnd*, CString* path) {
            *path = chosen.c_str();
            return TRUE;
        },
        [](CWnd*, COLORREF, COLORREF*) { return FALSE; });
    const std::string refused = static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(40028));
    // Made once the options dialog is up, so that it answers only the
    // boxes the page opens, not the options dialog itself.
    std::unique_ptr<corvane_test::DialogAnswerer> answerer;
    CDlgAppOptionSetting dialog;
    Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
        answerer = std::make_unique<corvane_test::DialogAnswerer>(IDOK);
        CDlgAppOptionClass& page = d.m_pageClass;
        d.SelectTab(3);
        CBCT_ComboBox& marks = page.GetMarkCombo(0);
        // Twenty marks at indexes 0 to 19, and one further entry after them at index 20.
        ASSERT_EQ(marks.GetCount(), 21);
        for (const std::string& bad : {big, grey, notPicture}) {
            chosen = bad;
            // Moves off the first entry, so that index 0 after the refusal shows the page went
            // back there by itself.
            marks.SelectBCTItem(3);
            page.SelectBMPDlg(0);
            EXPECT_EQ(marks.GetCurSel(), 0) << bad;
            EXPECT_EQ(marks.GetCount(), 21) << bad;
        }
        chosen = good;
        // The list is full, so the new mark takes the place of the last one: m0 to m18 stay at 0
        // to 18, m19 goes, and the new file is selected at 19.
        page.SelectBMPDlg(0);
        EXPECT_EQ(marks.GetCount(), 21) << "the 20th mark made room";
        EXPECT_EQ(marks.GetCurSel(), 19);
        // Cancelling the colour chooser selects the first colour.
        CBCT_ComboBox& colours = page.GetColorCombo(1);
        // SetCurSel sends no notification, so CBN_SELCHANGE is sent by hand. The last entry opens
        // the colour chooser, which here answers FALSE as if cancelled; no colour is added, so the
        // list still has seven at the end.
        colours.SetCurSel(colours.GetCount() - 1);
        SendMessageA(page.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_CMB_OPT_COLOR_Y, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(colours.GetSafeHwnd()));
        EXPECT_EQ(colours.GetCurSel(), 0);
        // Class texts: one character is taken, two single-byte ones are not.
        SetDlgItemTextA(page.GetSafeHwnd(), IDC_ED_OPT_TEXT_R, "Q");
        EXPECT_EQ(ItemText(page.GetSafeHwnd(), IDC_ED_OPT_TEXT_R), "Q");
        SetDlgItemTextA(page.GetSafeHwnd(), IDC_ED_OPT_TEXT_R, "ab");
        EXPECT_EQ(ItemText(page.GetSafeHwnd(), IDC_ED_OPT_TEXT_R), "Q");
        ClickItem(hwnd, IDOK);
    });
    // Stays null when the dialog's body never ran, and the texts are read through it next.
    ASSERT_TRUE(answerer);
    // Counts only boxes with the refusal text, so another message would not disturb the result.
    // Three bad files must give exactly three.
    int refusals = 0;
    for (const std::string& text : answerer->Texts())
        if (text == refused)
            ++refusals;
    EXPECT_EQ(refusals, 3);
    ASSERT_EQ(o.m_ClassBitmaps[0].GetSize(), 20);
    EXPECT_EQ(std::string(o.m_ClassBitmaps[0][19]), good);
    EXPECT_EQ(std::string(o.m_ClassBitmaps[0][18]), temp.File("m18.bmp"));
    EXPECT_EQ(o.m_nBmpSelected[0], 19);
    EXPECT_EQ(o.m_nColorSelected[1], 0);
    EXPECT_EQ(std::string(o.m_strClassText[0]), "Q");
    EXPECT_EQ(o.m_ClassColors[1].GetSize(), 7);
}

// The resident mode is written to the registry by Apply itself, so a later Cancel does not take it
// back.
TEST_F(OptionsFixture, ResidentModeGoesToTheRegistryAtApplyAndStaysAfterCancel)
{
    TestApp().m_bWinXP = 1;
    CDlgAppOptionSetting dialog;
    Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
        HWND page = d.m_pageResident.GetSafeHwnd();
        EXPECT_FALSE(ItemEnabled(page, IDC_RD_OPT_RESIDENT2)) << "version 5.1 has no third choice";
        EXPECT_EQ(SendDlgItemMessageA(page, IDC_CMB_OPT_EDITOR, CB_GETCOUNT, 0, 0), 0);
        EXPECT_FALSE(ItemEnabled(page, IDC_ED_OPT_OTHERAPP));
        CheckDlgButton(page, IDC_RD_OPT_RESIDENT0, BST_UNCHECKED);
        Check(page, IDC_RD_OPT_RESIDENT1, true);
        ClickItem(hwnd, IDC_BTN_OPTION_APPLY);
        bool found = false;
        // Read while the dialog is still open, to show that Apply and not the closing of the
        // dialog wrote it.
        EXPECT_EQ(cdlg_app_option_test::ReadOptionMode(&found), 1u);
        EXPECT_TRUE(found);
        ClickItem(hwnd, IDCANCEL);
    });
    bool found = false;
    EXPECT_EQ(cdlg_app_option_test::ReadOptionMode(&found), 1u);
    EXPECT_TRUE(found);
    // SetUp set 0, and the combo box has no entries; -1 is also what a combo box reports when
    // nothing is selected.
    EXPECT_EQ(TestApp().GetOptionData().m_nPsVersion, -1) << "no editors: nothing selected";
    EXPECT_EQ(CDlgAppOptionResident::ReadResidentMode(), 1);
}

TEST_F(OptionsFixture, UnwritableResidentValueIsReportedWithTheSystemText)
{
    // This number is not the handle of an open key, so registry calls under it fail.
    CDlgAppOptionResident::SetRegistryRootForTest(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1230)));
    // Fetches the error code first, so that the message expected from the dialog can be built from
    // the same failure.
    const LONG code = CDlgAppOptionResident::WriteResidentMode(1);
    EXPECT_NE(code, ERROR_SUCCESS);
    std::unique_ptr<corvane_test::DialogAnswerer> answerer;
    CDlgAppOptionSetting dialog;
    Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
        answerer = std::make_unique<corvane_test::DialogAnswerer>(IDOK);
        // A change on a different page, which enables Apply and later shows that the failed
        // registry write did not stop the other pages from saving.
        Check(d.m_pageColor.GetSafeHwnd(), IDC_CHK_PRINTER, false);
        ClickItem(hwnd, IDC_BTN_OPTION_APPLY);
        ClickItem(hwnd, IDCANCEL);
    });
    char expected[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code), 0,
                   expected, sizeof(expected), nullptr);
    std::string wanted = expected;
    // System messages end in a line break, which is trimmed so that the search does not depend on
    // how the box ends its text.
    while (!wanted.empty() && (wanted.back() == '\n' || wanted.back() == '\r' || wanted.back() == ' '))
        wanted.pop_back();
    ASSERT_TRUE(answerer);
    bool shown = false;
    // An empty string is found in any text, so without the first condition a failed FormatMessageA
    // would let the test pass.
    for (const std::string& text : answerer->Texts())
        shown = shown || (!wanted.empty() && text.find(wanted) != std::string::npos);
    EXPECT_TRUE(shown) << "expected the text of error " << code;
    EXPECT_EQ(TestApp().GetOptionData().m_nPrinterProfile, 0) << "the other pages still saved";
}

// Follows values from four pages through the option record into the settings file. They are read
// back with the Windows profile functions, so the program's own reader cannot hide a wrong section
// or key name.
TEST_F(OptionsFixture, OptionsWrittenAtExitReadBackFromTheSettingsFile)
{
    CDlgAppOptionFullscreen::SetMonitorCountForTest(2);
    CDlgAppOptionSetting dialog;
    Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
        SetDlgItemTextA(d.m_pageFullscreen.GetSafeHwnd(), IDC_ED_OPT_INTERVAL, "12");
        Check(d.m_pageColor.GetSafeHwnd(), IDC_CHK_COLOR_SPACE, false);
        d.m_pageBrowse.GetFileKindList().SetCheck(0, 0);
        SetDlgItemTextA(d.m_pageClass.GetSafeHwnd(), IDC_ED_OPT_TEXT_B, "Z");
        ClickItem(hwnd, IDOK);
    });
    TestApp().WriteINIFile();
    const std::string ini = static_cast<const char*>(TestApp().GetINIFilePath());
    ASSERT_TRUE(corvane_test::PathExists(ini)) << ini;
    // The default of -1 is none of the expected values, so a missing entry cannot pass for a
    // stored 0.
    EXPECT_EQ(GetPrivateProfileIntA("OPTION_FULLSCREEN", "PlayInterval", -1, ini.c_str()), 12);
    EXPECT_EQ(GetPrivateProfileIntA("OPTION_COLOR", "UseColorSpace", -1, ini.c_str()), 0);
    // 1023 & 0x3F4 keeps the bits that have a row, and taking away 0x4 for the cleared row 0
    // leaves 0x3F0, or 1008.
    EXPECT_EQ(GetPrivateProfileIntA("OPTION_BROWSE", "DisplayFileType", -1, ini.c_str()), 1023 & ~0x4 & 0x3F4);
    char text[64] = "";
    GetPrivateProfileStringA("OPTION_CLASS", "TextB", "", text, sizeof(text), ini.c_str());
    EXPECT_STREQ(text, "Z");
}

// The browse page shows its file-kind list where the placeholder stood:
// each row's check box and text are drawn in the list's place.
TEST_F(OptionsFixture, BrowsePageShowsTheFileKindRows)
{
    CDlgAppOptionSetting dialog;
    Run(dialog, [&](CDlgAppOptionSetting& d, HWND hwnd) {
        d.SelectTab(1);
        CBCT_CheckListBox& list = d.m_pageBrowse.GetFileKindList();
        ASSERT_EQ(list.GetCount(), 7);
        ShowWindow(hwnd, SW_SHOW);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Settle(150);
        // The page as it shows, list and all, read from the page's window.
        const HWND page = d.m_pageBrowse.GetSafeHwnd();
        const corvane_test::WindowPicture picture = corvane_test::CaptureWindow(page);
        CRect rows;
        // The list's rectangle comes in screen coordinates. Its two corners are converted to the
        // page's client area because the row rectangles are added to them to find pixels in the
        // page's picture.
        list.GetWindowRect(&rows);
        ::ScreenToClient(page, reinterpret_cast<POINT*>(&rows.left));
        ::ScreenToClient(page, reinterpret_cast<POINT*>(&rows.right));
        for (int row = 0; row < 7; ++row) {
            RECT item = {};
            ASSERT_NE(list.SendMessage(LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&item)), LB_ERR);
            // The row's text half: dark ink on the list's ground.
            int ink = 0;
            // Skips the 18 pixels at the left of the row, where the check box is, so that its
            // frame and tick do not count as text.
            for (int y = rows.top + item.top; y < rows.top + item.bottom; ++y)
                for (int x = rows.left + item.left + 18; x < rows.left + item.right && x < picture.width; ++x) {
                    const unsigned p = picture.At(x, y);
                    // Adds one for each dark pixel: the three colour bytes must sum to less than
                    // 288, an average below 96. Black gives 0 and counts; a mid grey of 128 gives
                    // 384 and does not.
                    ink += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 96 ? 1 : 0;
                }
            // Asks for more than ten dark pixels, so that a few stray ones do not pass for a row's
            // text.
            EXPECT_GT(ink, 10) << "row " << row << " shows no text";
        }
        dialogs_test::Shot(hwnd, "options_browse_file_kinds");
    });
}
