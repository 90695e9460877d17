/*
 * Shows a topmost picture dialog on its own thread, so it handles messages while the starting
 * thread works. Start records the time and creates the thread, ThreadMain runs the modal dialog,
 * and OnInitDialog publishes the window. Close only posts the remaining delay to that window, or
 * leaves a flag that OnInitDialog turns into a timer; the timer or a click then ends the dialog.
 * The shared state is guarded by one lock, which must stay free while the dialog runs.
 */
#include "CBCT_SplashDlg.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

#include <mmsystem.h>

#include <mutex>

namespace {
namespace cbct_splash_dlg {

const UINT_PTR kCloseTimer = 1;
// Posted so that the timer is set on the thread that owns the window, as SetTimer requires.
const UINT kArmClose = WM_APP + 58;  // wParam: the delay in milliseconds
const int kPictureControl = 2556;

// Guards the current splash, its window, its thread, the start time and the
// pending close. The splash thread takes it only to record and clear.
std::mutex g_splashLock;
CBCT_SplashDlg* g_current = nullptr;
HWND g_window = nullptr;
// Kept after the thread ends, until the next Start closes it; a set handle alone does not mean a
// running splash.
HANDLE g_thread = nullptr;
DWORD g_startTime = timeGetTime();
bool g_closePending = false;

// Called with the lock held, as it reads the start time. 500 ms after the start it gives 1500,
// after 2500 ms it gives 0; the unsigned subtraction also holds when timeGetTime wraps.
DWORD CloseDelay()
{
    DWORD elapsed = timeGetTime() - g_startTime;
    return elapsed < CBCT_SplashDlg::kMinimumShowMs ? CBCT_SplashDlg::kMinimumShowMs - elapsed : 0;
}

}  // namespace cbct_splash_dlg
}  // namespace

BEGIN_MESSAGE_MAP(CBCT_SplashDlg, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_MESSAGE(cbct_splash_dlg::kArmClose, OnArmClose)
END_MESSAGE_MAP()

CBCT_SplashDlg::CBCT_SplashDlg() : CDialog(IDD_BCT_SPLASH, nullptr) { }

BOOL CBCT_SplashDlg::Start()
{
    using namespace cbct_splash_dlg;
    std::lock_guard<std::mutex> guard(g_splashLock);
    if (g_thread != nullptr) {
        // A wait of zero only asks whether the thread has ended; if so, its handle is released and
        // a new splash may start.
        if (WaitForSingleObject(g_thread, 0) != WAIT_OBJECT_0)
            return TRUE;
        CloseHandle(g_thread);
        g_thread = nullptr;
    }
    g_startTime = timeGetTime();
    // A Close that came after the last splash ended may have left this set, and it would cut the
    // new splash short.
    g_closePending = false;
    // The caller's thread id travels inside the pointer value itself, so no storage has to outlive
    // this call.
    g_thread = CreateThread(nullptr, 0, ThreadMain,
                            reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(GetCurrentThreadId())), 0, nullptr);
    return g_thread != nullptr;
}

DWORD WINAPI CBCT_SplashDlg::ThreadMain(LPVOID callerThread)
{
    using namespace cbct_splash_dlg;
    DWORD caller = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(callerThread));
    // Shares the input state, such as focus and activation, between the two threads until the
    // matching detach below.
    AttachThreadInput(GetCurrentThreadId(), caller, TRUE);
    {
        CBCT_SplashDlg dialog;
        {
            std::lock_guard<std::mutex> guard(g_splashLock);
            g_current = &dialog;
        }
        // Runs without the lock, since OnInitDialog takes it and a std::mutex cannot be taken
        // twice by one thread.
        dialog.DoModal();
        // Declared after the dialog, so the lock is released before the dialog is destroyed.
        std::lock_guard<std::mutex> guard(g_splashLock);
        g_current = nullptr;
        g_window = nullptr;
        g_closePending = false;
    }
    AttachThreadInput(GetCurrentThreadId(), caller, FALSE);
    AfxDeleteTempObjects();
    return 0;
}

void CBCT_SplashDlg::Close()
{
    using namespace cbct_splash_dlg;
    std::lock_guard<std::mutex> guard(g_splashLock);
    if (g_thread == nullptr)
        return;
    // Posted, not sent: a send would wait for the splash thread, which may itself be waiting for
    // the lock held here.
    if (g_window != nullptr)
        ::PostMessageA(g_window, kArmClose, CloseDelay(), 0);
    else
        g_closePending = true;
}

BOOL CBCT_SplashDlg::IsRunning()
{
    using namespace cbct_splash_dlg;
    std::lock_guard<std::mutex> guard(g_splashLock);
    return g_thread != nullptr && WaitForSingleObject(g_thread, 0) != WAIT_OBJECT_0;
}

HWND CBCT_SplashDlg::GetWindow()
{
    using namespace cbct_splash_dlg;
    std::lock_guard<std::mutex> guard(g_splashLock);
    return g_window;
}

BOOL CBCT_SplashDlg::WaitForEnd(DWORD limitMs)
{
    using namespace cbct_splash_dlg;
    HANDLE thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_splashLock);
        if (g_thread == nullptr)
            return TRUE;
        // The wait uses its own handle, so a Start that closes g_thread meanwhile does not disturb
        // it. It also runs outside the lock, which the splash thread needs in order to finish.
        DuplicateHandle(GetCurrentProcess(), g_thread, GetCurrentProcess(), &thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
    }
    DWORD r = WaitForSingleObject(thread, limitMs);
    CloseHandle(thread);
    return r == WAIT_OBJECT_0;
}

CString CBCT_SplashDlg::GetPicturePath()
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    CString folder = app ? app->GetStartUpCurrentDirectory() : CString();
    if (!folder.IsEmpty() && !CBCT_Calc::CheckBackSlash(folder))
        folder += "\\";
    CString path;
    // Without an application object the folder is empty and the path becomes the relative
    // bmp\Splash_s.bmp.
    path.Format("%sbmp\\%s", static_cast<const char*>(folder),
                app && app->GetEditionType() == 0 ? "Splash_v.bmp" : "Splash_s.bmp");
    return path;
}

BOOL CBCT_SplashDlg::OnInitDialog()
{
    using namespace cbct_splash_dlg;
    CDialog::OnInitDialog();
    // A tool window gets no taskbar button.
    ModifyStyleEx(0, WS_EX_TOOLWINDOW);
    RECT desktop;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    // Centres the square: on a 1920 by 1080 desktop x is 760 and y is 340.
    const int x = desktop.left + (desktop.right - desktop.left - kSize) / 2;
    const int y = desktop.top + (desktop.bottom - desktop.top - kSize) / 2;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, kSize, kSize, SWP_SHOWWINDOW);
    if (m_picture.SubclassDlgItem(kPictureControl, this)) {
        ::MoveWindow(m_picture.GetSafeHwnd(), 0, 0, kSize, kSize, TRUE);
        m_picture.LoadBitmapFile(GetPicturePath());  // a missing picture leaves the control blank
        m_picture.SendMessage(WM_PAINT);
    }
    ShowWindow(SW_SHOW);
    // Publishing the window and testing the flag under one lock leaves no gap: a Close either
    // finds the window or has its flag seen here.
    std::lock_guard<std::mutex> guard(g_splashLock);
    g_window = m_hWnd;
    if (g_closePending) {
        g_closePending = false;
        ::SetTimer(m_hWnd, kCloseTimer, CloseDelay(), nullptr);
    }
    return TRUE;
}

// Draws nothing, as the picture control covers the dialog; validating stops further WM_PAINT
// messages for the same area.
void CBCT_SplashDlg::OnPaint()
{
    ::ValidateRect(m_hWnd, nullptr);
}

void CBCT_SplashDlg::OnLButtonDown(UINT, CPoint)
{
    EndDialog(IDOK);
}

void CBCT_SplashDlg::OnTimer(UINT_PTR id)
{
    using namespace cbct_splash_dlg;
    if (id == kCloseTimer) {
        ::KillTimer(m_hWnd, kCloseTimer);
        EndDialog(IDOK);
    }
}

// A repeated Close replaces the timer of the same id. The delay is counted from the start time
// each time, so the end does not move back.
LRESULT CBCT_SplashDlg::OnArmClose(WPARAM delay, LPARAM)
{
    using namespace cbct_splash_dlg;
    ::SetTimer(m_hWnd, kCloseTimer, static_cast<UINT>(delay), nullptr);
    return 0;
}
