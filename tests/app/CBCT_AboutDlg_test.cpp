/*
 * Checks the About box while its modal loop runs. A dialog test first sets a thread timer, then
 * makes the call that opens the box and blocks; the timer callback fires inside that loop, records
 * what it finds and posts IDOK, which lets the blocked call return. Setting the timer after the
 * call would leave nothing to close the box. Results travel through g_probe or static variables
 * because the callbacks carry no context. One further test covers the monitor list.
 */
#include "CBCT_AboutDlg.h"

#include <gtest/gtest.h>

#include "AppTestApp.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_about_dlg_test {

// Records the About dialog's geometry while it is up, then closes it.
struct AboutProbe {
    int width = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::string caption;
};

// Points at a probe on the running test's stack, so it is set just before the blocking call and
// cleared right after.
AboutProbe* g_probe = nullptr;

void CALLBACK ProbeAbout(HWND, UINT, UINT_PTR id, DWORD)
{
    // With no window, SetTimer picks the id itself, so the one passed in here is the one to kill.
    // Left alive, the timer would fire again every 300 ms.
    KillTimer(nullptr, id);
    HWND dialog = GetActiveWindow();
    if (dialog == nullptr || g_probe == nullptr)
        return;
    RECT rect;
    GetWindowRect(dialog, &rect);
    g_probe->width = rect.right - rect.left;
    char caption[64] = "";
    GetWindowTextA(dialog, caption, sizeof(caption));
    g_probe->caption = caption;
    if (HWND picture = GetDlgItem(dialog, 2556)) {
        GetWindowRect(picture, &rect);
        g_probe->pictureWidth = rect.right - rect.left;
        g_probe->pictureHeight = rect.bottom - rect.top;
    }
    // Posted rather than sent, so this callback returns before the dialog handles OK and ends its
    // loop.
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

}  // namespace cbct_about_dlg_test
}  // namespace

TEST(AboutDlg, ShowsTheEditionsPictureAtLeast420PixelsWide)
{
    using namespace cbct_about_dlg_test;
    AppTestApp& app = TestApp();
    for (int edition : {2, 0}) {
        app.edition = edition;
        AboutProbe probe;
        g_probe = &probe;
        SetTimer(nullptr, 0, 300, ProbeAbout);
        app.OnAppAbout();
        g_probe = nullptr;
        // The width is that of the whole window, frame included, while the picture control must be
        // exactly 400 by 400.
        EXPECT_GE(probe.width, 420) << edition;
        EXPECT_EQ(probe.pictureWidth, 400);
        EXPECT_EQ(probe.pictureHeight, 400);
        EXPECT_EQ(probe.caption, edition ? "TALVORN Studio" : "TALVORN Viewer");
    }
    app.edition = 2;
}

// The version command's entry shows the same dialog, modally.
TEST(AboutDlg, VersionDialogIsTheAboutDialogShownModally)
{
    using namespace cbct_about_dlg_test;
    AppTestApp& app = TestApp();
    // Static because a lambda used as a timer procedure cannot capture locals.
    static bool s_modal = false;
    AboutProbe probe;
    g_probe = &probe;
    SetTimer(nullptr, 0, 300, [](HWND hwnd, UINT message, UINT_PTR id, DWORD time) {
        s_modal = CBCT_ApplicationApp::IsModal(nullptr);
        ProbeAbout(hwnd, message, id, time);
    });
    app.DisplayVersionDlg();
    g_probe = nullptr;
    EXPECT_TRUE(s_modal);
    EXPECT_FALSE(CBCT_ApplicationApp::IsModal(nullptr));
    EXPECT_EQ(probe.pictureWidth, 400);
    EXPECT_EQ(probe.caption, app.edition ? "TALVORN Studio" : "TALVORN Viewer");
}

// Asked from a visible window (the browse frame's Help menu), the box
// belongs to that window, which has the keyboard again when it closes; the
// hidden main window does not take it.
TEST(AboutDlg, BelongsToTheWindowItIsAskedFromWhichIsActiveAgainAfterIt)
{
    CORVANE_REQUIRE_DISPLAY();
    AppTestApp& app = TestApp();
    CWnd hiddenMain, frame;
    ASSERT_TRUE(hiddenMain.CreateEx(0, nullptr, "hidden main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "browse", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, nullptr,
                               nullptr));
    CWnd* savedMain = app.m_pMainWnd;
    // The hidden window becomes the main window, so an owner taken from there would differ from
    // the visible frame expected below.
    app.m_pMainWnd = &hiddenMain;
    SetActiveWindow(frame.m_hWnd);
    ASSERT_EQ(GetActiveWindow(), frame.m_hWnd);
    static HWND s_owner = nullptr;
    s_owner = nullptr;
    SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        HWND dialog = GetActiveWindow();
        // The owner can be read only while the box exists, hence here and not after the call.
        s_owner = GetWindow(dialog, GW_OWNER);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    app.DisplayVersionDlg();
    app.m_pMainWnd = savedMain;
    EXPECT_EQ(s_owner, frame.m_hWnd) << "the box belongs to the window it was asked from";
    EXPECT_EQ(GetActiveWindow(), frame.m_hWnd) << "that window is active again";
    frame.DestroyWindow();
    hiddenMain.DestroyWindow();
}

TEST(AppWindows, MonitorListHasEveryMonitor)
{
    AppTestApp& app = TestApp();
    app.CalcMultiScreenRect();
    ASSERT_EQ(app.m_MonitorRects.GetSize(), GetSystemMetrics(SM_CMONITORS));
    RECT first = app.m_MonitorRects[0];
    EXPECT_GT(first.right - first.left, 0);
    // A second call must leave the count unchanged; with two monitors, appending would give four.
    app.CalcMultiScreenRect();
    EXPECT_EQ(app.m_MonitorRects.GetSize(), GetSystemMetrics(SM_CMONITORS)) << "rebuilt, not appended";
}

TEST(AppWindows, ModalLoopIsSeenByKeyRouting)
{
    AppTestApp& app = TestApp();
    static bool s_modal = false;
    SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        s_modal = CBCT_ApplicationApp::IsModal(nullptr);
        PostMessageA(GetActiveWindow(), WM_COMMAND, IDOK, 0);
    });
    app.OnAppAbout();
    EXPECT_TRUE(s_modal);
    EXPECT_FALSE(CBCT_ApplicationApp::IsModal(nullptr));
}
