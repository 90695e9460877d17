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
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "WindowTextCheck.h"

#include <gtest/gtest.h>

#include <commctrl.h>

namespace {

void Report(const std::vector<std::string>& problems)
{
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
}

}  // namespace

TEST(AppTexts, AboutAndSplash)
{
    CORVANE_REQUIRE_DISPLAY();
    AppTestApp& app = TestApp();
    corvane_test::RunLater(200, [] {
        HWND about = GetActiveWindow();
        corvane_test::TextWalk::Look(about, IDD_BCT_ABOUT, "about");
        PostMessageA(about, WM_COMMAND, IDOK, 0);
    });
    app.OnAppAbout();
    ASSERT_TRUE(CBCT_SplashDlg::Start());
    ASSERT_TRUE(corvane_test::PumpUntil([] { return CBCT_SplashDlg::GetWindow() != nullptr; }, 5000));
    corvane_test::TextWalk::Look(CBCT_SplashDlg::GetWindow(), IDD_BCT_SPLASH, "splash");
    CBCT_SplashDlg::Close();
    corvane_test::PumpUntil([] { return !CBCT_SplashDlg::IsRunning(); }, 6000);
}

TEST(AppTexts, ApplicationViewItsPaneMenuAndItsShortcutMenu)
{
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
