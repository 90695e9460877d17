// The application core's windows opened as the program opens them: the
// About dialog, the splash window and the application view in its statuses,
// with the context menus of its picture panes and of its shortcut list. Each
// label that belongs has words from the text library (no placeholder "Text
// <number>"), each text fits its control, and no two items of a menu share
// an accelerator. Pictures go to shots/texts_*.png.
#include "../base/EngineHost.h"
#include "AppRes.h"
#include "AppTestApp.h"
#include "AppTestPictures.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_LinkListCtrl.h"
#include "CBCT_SplashDlg.h"
#include "PictureColours.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "WindowTextCheck.h"

#include <gtest/gtest.h>

#include <commctrl.h>

namespace {
namespace app_texts_test {

void Report(const std::vector<std::string>& problems)
{
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
}

}  // namespace app_texts_test
}  // namespace

// The colours the picture control of a window shows (a blank one shows
// one or two).
size_t PictureColours(HWND window)
{
    HWND picture = GetDlgItem(window, IDC_BCT_ABOUT_PICTURE);
    return picture != nullptr ? corvane_test::DistinctColours(corvane_test::CaptureWindow(picture)) : 0;
}

TEST(AppTexts, AboutAndSplashOfEachEdition)
{
    CORVANE_REQUIRE_DISPLAY();
    AppTestApp& app = TestApp();
    // The program folder with its pictures, as the installation lays it
    // out (made by the generator the running program uses).
    corvane_test::TempFolder program;
    std::string output;
    const std::string command = "bash '" + corvane_test::UnixPath(corvane_test::SourceFolder()) +
                                "/scripts/make-splash.sh' '" + corvane_test::UnixPath(program.Path()) + "'";
    ASSERT_EQ(corvane_test::RunHostCommand(command, &output), 0) << command << "\n" << output;
    CString key;
    ASSERT_EQ(app.GetCommonFolderPath(7, key), 1);
    HKEY setup = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key + "\\Setup", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &setup, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(setup, "path", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.Path().c_str()),
                   static_cast<DWORD>(program.Path().size() + 1));
    app.LoadRegistry();
    const int before = app.edition;
    for (int edition : {2, 0}) {
        SCOPED_TRACE(::testing::Message() << "edition " << edition);
        app.edition = edition;
        const std::string suffix = edition == 0 ? "_viewer" : "";
        size_t aboutColours = 0;
        corvane_test::RunLater(200, [&] {
            HWND about = GetActiveWindow();
            corvane_test::TextWalk::Look(about, IDD_BCT_ABOUT, "about" + suffix);
            aboutColours = PictureColours(about);
            // The picture stands whole above the OK button, inside the dialog.
            RECT client = {}, picture = {}, ok = {}, both = {};
            GetClientRect(about, &client);
            GetWindowRect(GetDlgItem(about, IDC_BCT_ABOUT_PICTURE), &picture);
            GetWindowRect(GetDlgItem(about, IDOK), &ok);
            MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&picture), 2);
            MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&ok), 2);
            EXPECT_FALSE(IntersectRect(&both, &picture, &ok)) << "the About picture runs under the OK button";
            EXPECT_GE(picture.top, 0);
            EXPECT_LE(ok.bottom, client.bottom);
            EXPECT_EQ(picture.bottom - picture.top, 400);
            PostMessageA(about, WM_COMMAND, IDOK, 0);
        });
        app.OnAppAbout();
        EXPECT_GT(aboutColours, 16u) << "the About box shows its picture";
        ASSERT_TRUE(CBCT_SplashDlg::Start());
        ASSERT_TRUE(corvane_test::PumpUntil([] { return CBCT_SplashDlg::GetWindow() != nullptr; }, 5000));
        HWND splash = CBCT_SplashDlg::GetWindow();
        corvane_test::TextWalk::Look(splash, IDD_BCT_SPLASH, "splash" + suffix);
        EXPECT_GT(PictureColours(splash), 16u) << "the splash window shows its picture";
        CBCT_SplashDlg::Close();
        corvane_test::PumpUntil([] { return !CBCT_SplashDlg::IsRunning(); }, 6000);
    }
    app.edition = before;
    RegDeleteValueA(setup, "path");
    RegCloseKey(setup);
    app.LoadRegistry();
}

TEST(AppTexts, ApplicationViewItsPaneMenuAndItsShortcutMenu)
{
    using namespace app_texts_test;
    CORVANE_REQUIRE_DISPLAY();
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    AppTestApp& app = TestApp();
    app.ResetSettingsForTest();
    app.m_ShortCuts.clear();
    corvane_test::TempFolder folder;
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, 700,
                                820, nullptr, nullptr));
    auto* view = new CBCT_ApplicationView;
    ASSERT_TRUE(view->CreateView(&parent, CRect(0, 0, 600, 800), IDD_BCT_APPVIEW));
    corvane_test::PumpUntil([] { return false; }, 100);
    for (int status : {0x401, 0x404}) {
        app.SetStatusForTest(status, status);
        view->ChangeStatus(status);
        corvane_test::TextWalk::Look(view->GetSafeHwnd(), IDD_BCT_APPVIEW,
                                     "application_view_" + std::to_string(status));
    }
    // A picture pane's menu.
    const std::string picture = folder.File("a.bmp");
    app_test::WriteBmp(picture, 40, 30, 200, 100, 50);
    view->DisplayImage(0, picture.c_str(), nullptr);
    bool opened = false;
    Report(corvane_test::ContextMenuProblems([&] { view->SendMessage(0x498, 0, MAKELPARAM(5, 5)); },
                                             "picture pane menu", &opened));
    EXPECT_TRUE(opened);
    // The shortcut list's menu.
    app.SetStatusForTest(0x401, 0x401);
    view->ChangeStatus(0x401);
    const std::string target = folder.File("target");
    ::CreateDirectoryA(target.c_str(), nullptr);
    view->AddShortcut(target.c_str());
    CBCT_LinkListCtrl& list = view->GetShortcutList();
    ASSERT_GT(list.GetItemCount(), 0);
    ListView_SetItemState(list.GetSafeHwnd(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetSelectionMark(list.GetSafeHwnd(), 0);
    opened = false;
    Report(corvane_test::ContextMenuProblems([&] { list.OnRClick(); }, "shortcut menu", &opened));
    EXPECT_TRUE(opened);
    view->DestroyWindow();
    delete view;
    parent.DestroyWindow();
    app.SetStatusForTest(0x201, 0x201);
    app.m_ShortCuts.clear();
}

TEST(AppTexts, ZEveryTemplateOfThisProgramWasOpened)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextWalk::ExpectEveryTemplateOf("app");
}
