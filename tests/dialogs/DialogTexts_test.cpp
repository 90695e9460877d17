// Every dialog and page of framework/dialogs opened as the program opens it:
// each label that belongs has words from the text library (no placeholder
// "Text <number>"), each text fits its control at the dialog's font, and the
// full-screen window's context menu has words and distinct accelerators. A
// picture of each window goes to shots/texts_<name>.png.
#include "CBCT_FileData.h"
#include "CDlgAppCol.h"
#include "CDlgAppColSelect.h"
#include "CDlgAppComment.h"
#include "CDlgAppFileMsgs.h"
#include "CDlgAppFullscreen.h"
#include "CDlgAppOption.h"
#include "CDlgAppRotateMessage.h"
#include "CDlgAppSaveAs.h"
#include "CDlgAppSearch.h"
#include "CDlgBCTMessage.h"
#include "CDlgBCTProperty.h"
#include "CDlgCameraImport.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "FullscreenFixtures.h"
#include "TestSupport.h"
#include "WindowTextCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

using dialogs_test::ClickItem;
using dialogs_test::RunModal;
using dialogs_test::Settle;

namespace {
namespace dialog_texts_test {

// Runs a modal dialog: looks at it once it stands, then cancels it (message
// boxes it may show on the way are answered).
void LookModal(CDialog& dialog, int templateId, const std::string& name,
               const std::function<void(HWND)>& before = nullptr)
{
    RunModal(dialog, [&](HWND h) {
        if (before)
            before(h);
        corvane_test::TextWalk::Look(h, templateId, name);
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    });
}

// The application's edition for the life of the object; the pictures of
// the viewer's windows get "_viewer" after their names.
class EditionScope {
public:
    explicit EditionScope(int edition) : m_before(TestApp().edition) { TestApp().edition = edition; }
    ~EditionScope() { TestApp().edition = m_before; }
    std::string Suffix() const { return TestApp().edition == 0 ? "_viewer" : ""; }

private:
    int m_before;
};

// The next tab of a tab control as a click would choose it.
void ChooseTab(HWND parent, HWND tab, int index)
{
    SendMessageA(tab, TCM_SETCURSEL, index, 0);
    NMHDR n = {tab, static_cast<UINT_PTR>(GetDlgCtrlID(tab)), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageA(parent, WM_NOTIFY, n.idFrom, reinterpret_cast<LPARAM>(&n));
    Settle(50);
}

}  // namespace dialog_texts_test
}  // namespace

TEST(DialogTexts, CommentAndShootingDate)
{
    CORVANE_REQUIRE_DISPLAY();
    CBCT_FileData data;
    CDlgAppComment comment;
    comment.m_pFileData = &data;
    dialog_texts_test::LookModal(comment, IDD_APP_COMMENT, "comment");
    CDlgAppShootDate date;
    date.m_pFileData = &data;
    dialog_texts_test::LookModal(date, IDD_APP_SHOOTDATE, "shooting_date");
}

TEST(DialogTexts, PropertyWindowAndItsPages)
{
    CORVANE_REQUIRE_DISPLAY();
    CWnd pane;
    pane.CreateEx(0, "STATIC", "pane", WS_POPUP | WS_VISIBLE, 0, 0, 420, 700, nullptr, 0);
    CDlgBCTProperty* property = new CDlgBCTProperty(&pane);
    property->SetParentWnd(&pane);
    property->SetDialogMode(1);
    ASSERT_TRUE(property->Create(IDD_BCT_PROPERTY, &pane));
    property->MoveWindow(0, 0, 400, 660);
    corvane_test::TextWalk::Look(property->GetSafeHwnd(), IDD_BCT_PROPERTY, "property_window");
    corvane_test::TextWalk::Seen(IDD_BCT_GENERAL);  // the first tab's page, seen above
    dialog_texts_test::ChooseTab(property->GetSafeHwnd(), property->GetTab()->GetSafeHwnd(), 1);
    corvane_test::TextWalk::Look(property->GetSafeHwnd(), IDD_BCT_INFO, "property_window_exif");
    property->DestroyWindow();  // floating: deletes itself
    pane.DestroyWindow();
}

TEST(DialogTexts, QuestionsAndMessages)
{
    using namespace dialog_texts_test;
    CORVANE_REQUIRE_DISPLAY();
    CDlgAppRotateMessage rotate;
    LookModal(rotate, IDD_APP_ROTATE_MESSAGE, "rotate_question");
    CDlgAppSameFileMsg same;
    same.SetFilePath("C:\\Pictures\\DSC_0001.JPG");
    LookModal(same, IDD_APP_SAME_FILE_MSG, "same_file_message");
    corvane_test::TempFolder folder;
    const std::string file = folder.File("DSC_0001.JPG");
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, "x", 1));
    CDlgAppRename rename;
    rename.SetFilePath(file.c_str());
    LookModal(rename, IDD_APP_RENAME, "rename");
    // The wait message's caption names the edition.
    for (int edition : {2, 0}) {
        EditionScope scope(edition);
        CDlgBCTMessage* wait = new CDlgBCTMessage(nullptr);  // deletes itself
        wait->InitDlg(nullptr, CBCT_ApplicationApp::LoadStringData(10645));
        ASSERT_TRUE(wait->Create(IDD_BCT_MESSAGE, nullptr));
        corvane_test::TextWalk::Look(wait->GetSafeHwnd(), IDD_BCT_MESSAGE, "wait_message" + scope.Suffix());
        wait->DestroyWindow();
    }
}

TEST(DialogTexts, CollectionsAndBars)
{
    CORVANE_REQUIRE_DISPLAY();
    DialogsTestApp& app = TestApp();
    app.GetCollection(0).RemoveAll();
    app.GetCollection(1).RemoveAll();
    HWND host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 760, 420, nullptr, nullptr, nullptr,
                                nullptr);
    {
        CDlgAppColA a;
        CDlgAppColB b;
        ASSERT_TRUE(a.Create(IDD_APP_COL_A, CWnd::FromHandle(host)));
        ASSERT_TRUE(b.Create(IDD_APP_COL_B, CWnd::FromHandle(host)));
        a.SetWindowPos(nullptr, 0, 0, 250, 400, SWP_NOZORDER);
        b.SetWindowPos(nullptr, 255, 0, 250, 400, SWP_NOZORDER);
        corvane_test::TextWalk::Look(a.GetSafeHwnd(), IDD_APP_COL_A, "collection_a");
        corvane_test::TextWalk::Look(b.GetSafeHwnd(), IDD_APP_COL_B, "collection_b");
        b.DestroyWindow();
        a.DestroyWindow();
    }
    {
        CDlgAppColAdd add;
        ASSERT_TRUE(add.Create(IDD_APP_COL_ADD, CWnd::FromHandle(host)));
        corvane_test::TextWalk::Look(add.GetSafeHwnd(), IDD_APP_COL_ADD, "collection_add_bar");
        add.DestroyWindow();
        CDlgAppColor filter;
        ASSERT_TRUE(filter.Create(IDD_APP_COLOR, CWnd::FromHandle(host)));
        corvane_test::TextWalk::Look(filter.GetSafeHwnd(), IDD_APP_COLOR, "class_filter_bar");
        filter.DestroyWindow();
    }
    DestroyWindow(host);
}

TEST(DialogTexts, FolderChooserSearchSaveAsAndImport)
{
    using namespace dialog_texts_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TempFolder folder;
    TestApp().m_strLastDir = folder.Path().c_str();
    CDlgAppColSelect chooser;
    chooser.SetDlgMode(3);
    chooser.SetSelectedFolder(folder.Path().c_str());
    LookModal(chooser, IDD_APP_COL_SELECT, "folder_chooser");
    CDlgAppSearch search;
    LookModal(search, IDD_APP_SEARCH, "search");
    CStringArray pictures;
    pictures.Add(folder.File("a.jpg").c_str());
    CDlgAppSaveAs::SetSelectionForTest(&pictures);
    CDlgAppSaveAs saveAs;
    saveAs.SetSaveFolder(folder.Path().c_str());
    LookModal(saveAs, IDD_APP_SAVEAS, "save_as");
    CDlgAppSaveAs::SetSelectionForTest(nullptr);
    CDlgCameraImport import;
    LookModal(import, IDD_CAMERA_IMPORT, "camera_import");
}

TEST(DialogTexts, OptionsAndEveryPage)
{
    using namespace dialog_texts_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TempFolder root;
    CBCT_ApplicationApp::SetFolderRootForTest(root.Path().c_str(), "CorvaneTextsTest");
    // The options as the program starts with them (the class texts of the
    // text library among them), in both editions.
    TestApp().GetOptionData().SetDefault();
    const int pages[5] = {IDD_APP_OPTION_RESIDENT, IDD_APP_OPTION_BROWSE, IDD_APP_OPTION_FULLSCREEN,
                          IDD_APP_OPTION_CLASS, IDD_APP_OPTION_COLOR};
    for (int edition : {2, 0}) {
        EditionScope scope(edition);
        CDlgAppOptionSetting options;
        LookModal(options, IDD_APP_OPTION_SETTING, "options_general" + scope.Suffix(), [&](HWND h) {
            corvane_test::TextWalk::Seen(pages[0]);
            HWND tab = GetDlgItem(h, IDC_TAB_OPTION);
            for (int i = 1; i < 5; ++i) {
                ChooseTab(h, tab, i);
                corvane_test::TextWalk::Look(h, pages[i], "options_tab" + std::to_string(i) + scope.Suffix());
            }
            ChooseTab(h, tab, 0);
        });
    }
    CBCT_ApplicationApp::SetFolderRootForTest(nullptr, nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\CorvaneTextsTest");
}

TEST(DialogTexts, FullScreenWindowPaletteAndMenu)
{
    CORVANE_REQUIRE_DISPLAY();
    CDlgAppFullscreen* window = new CDlgAppFullscreen();  // deletes itself
    ASSERT_TRUE(window->Create(IDD_APP_FULLSCREEN, nullptr));
    window->MoveWindow(0, 0, 800, 600);
    Settle(50);
    corvane_test::TextWalk::Look(window->GetSafeHwnd(), IDD_APP_FULLSCREEN, "fullscreen");
    ASSERT_NE(window->GetPallet(), nullptr);
    corvane_test::TextWalk::Look(window->GetPallet()->GetSafeHwnd(), IDD_APP_FULLSCREEN_PALLET, "fullscreen_palette");
    window->BuildContextMenu();
    for (const std::string& p : corvane_test::MenuTextProblems(window->GetContextMenu(), "full-screen menu"))
        ADD_FAILURE() << p;
    window->DestroyWindow();
    Settle(50);
}

// (The e-mail dialog closes at once without a mail program; its walk runs in
// the child process that has one, MailDlgChild.TextsHaveWordsAndFit in
// CDlgAppMail_test.cpp.)
TEST(DialogTexts, ZEveryTemplateOfThisProgramWasOpened)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextWalk::ExpectEveryTemplateOf("dialogs");
}
