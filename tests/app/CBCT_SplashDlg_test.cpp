/*
 * Runs the splash window on its own thread and times how long it lasts when Close comes early,
 * when it comes after two seconds, and when a click ends it. The state behind the static calls is
 * shared, so each test waits for the thread to end before the next one calls Start.
 */
#include "CBCT_SplashDlg.h"

#include <gtest/gtest.h>

#include "AppTestApp.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_splash_dlg_test {

bool WaitForWindow(DWORD limitMs)
{
    return corvane_test::PumpUntil([] { return CBCT_SplashDlg::GetWindow() != nullptr; }, limitMs);
}

// Milliseconds from now until the splash thread has ended.
DWORD TimeToEnd()
{
    const DWORD start = GetTickCount();
    // The result is dropped: a thread still running at the limit yields about 6000, which fails
    // the callers' upper bounds.
    corvane_test::PumpUntil([] { return !CBCT_SplashDlg::IsRunning(); }, 6000);
    return GetTickCount() - start;
}

}  // namespace cbct_splash_dlg_test
}  // namespace

TEST(SplashDlg, QuickStartKeepsItForTwoSeconds)
{
    const DWORD start = GetTickCount();
    ASSERT_TRUE(CBCT_SplashDlg::Start());
    ASSERT_TRUE(cbct_splash_dlg_test::WaitForWindow(3000));
    EXPECT_TRUE(CBCT_SplashDlg::Start()) << "a second start while one runs does nothing";
    CBCT_SplashDlg::Close();
    cbct_splash_dlg_test::TimeToEnd();
    // Counted from before Start, so it includes the wait for the window; 1900 leaves room for
    // GetTickCount's coarse steps.
    const DWORD shown = GetTickCount() - start;
    EXPECT_GE(shown, 1900u);
    EXPECT_LT(shown, 3500u);
    EXPECT_EQ(CBCT_SplashDlg::GetWindow(), nullptr);
}

TEST(SplashDlg, SlowStartClosesItAtOnce)
{
    ASSERT_TRUE(CBCT_SplashDlg::Start());
    ASSERT_TRUE(cbct_splash_dlg_test::WaitForWindow(3000));
    // The condition is never true, so this pumps for the full 2100 ms, past the two-second
    // minimum.
    corvane_test::PumpUntil([] { return false; }, 2100);
    HWND splash = CBCT_SplashDlg::GetWindow();
    ASSERT_NE(splash, nullptr);
    RECT rect;
    GetWindowRect(splash, &rect);
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 400);
    EXPECT_TRUE(GetWindowLongA(splash, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(GetWindowLongA(splash, GWL_EXSTYLE) & WS_EX_TOPMOST);
    CBCT_SplashDlg::Close();
    EXPECT_LT(cbct_splash_dlg_test::TimeToEnd(), 1000u);
}

TEST(SplashDlg, ClickClosesItAtOnce)
{
    ASSERT_TRUE(CBCT_SplashDlg::Start());
    ASSERT_TRUE(cbct_splash_dlg_test::WaitForWindow(3000));
    // No Close here: the click alone must end the splash, well inside its two seconds.
    PostMessageA(CBCT_SplashDlg::GetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_LT(cbct_splash_dlg_test::TimeToEnd(), 1000u);
}

TEST(SplashDlg, CloseBeforeTheWindowExistsStillClosesIt)
{
    const DWORD start = GetTickCount();
    ASSERT_TRUE(CBCT_SplashDlg::Start());
    CBCT_SplashDlg::Close();  // most likely before the thread made its window
    EXPECT_TRUE(CBCT_SplashDlg::WaitForEnd(5000));
    const DWORD shown = GetTickCount() - start;
    EXPECT_GE(shown, 1900u);
    EXPECT_LT(shown, 4000u);
}
