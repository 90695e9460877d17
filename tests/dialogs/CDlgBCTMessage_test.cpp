// The wait message: Cancel only records the request, the window stays until
// its owner destroys it, and the object deletes itself with its window.
#include "CDlgBCTMessage.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"

using namespace dialogs_test;

TEST(CDlgBCTMessage, CancelTwiceKeepsTheFlagAndTheWindow)
{
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    CDlgBCTMessage* dialog = new CDlgBCTMessage(nullptr);
    dialog->SetStartingCursor(1);
    dialog->InitDlg(nullptr, "Searching");
    ASSERT_TRUE(dialog->Create(IDD_BCT_MESSAGE, nullptr));
    HWND hwnd = dialog->GetSafeHwnd();
    dialog->ShowWindow(SW_SHOW);
    EXPECT_EQ(ItemText(hwnd, IDC_ST_BCT_MESSAGE), "Searching");
    EXPECT_EQ(ItemText(hwnd, IDCANCEL), "Cancel");
    char caption[64] = "";
    GetWindowTextA(hwnd, caption, sizeof caption);
    EXPECT_STREQ(caption, "TALVORN Studio");  // text 11000: a full edition
    EXPECT_EQ(dialog->IsCanceled(), 0);
    ClickItem(hwnd, IDCANCEL);
    EXPECT_EQ(dialog->IsCanceled(), 1);
    PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    ClickItem(hwnd, IDCANCEL);
    Settle();
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(dialog->IsCanceled(), 1);
    // The busy cursor answers WM_SETCURSOR over the dialog.
    EXPECT_EQ(SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_FALSE(Shot(hwnd, "wait_message").empty());
    dialog->DestroyWindow();  // deletes the object
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(CDlgBCTMessage, WithoutTheSwitchTheCursorIsTheSystems)
{
    CORVANE_REQUIRE_DISPLAY();
    CDlgBCTMessage* dialog = new CDlgBCTMessage(nullptr);
    dialog->InitDlg(nullptr, "x");
    ASSERT_TRUE(dialog->Create(IDD_BCT_MESSAGE, nullptr));
    HWND hwnd = dialog->GetSafeHwnd();
    // Default handling: the dialog's class cursor is set, nothing claims it.
    EXPECT_EQ(SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              FALSE);
    dialog->DestroyWindow();
}
