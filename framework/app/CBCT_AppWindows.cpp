// The top-level windows, key routing, the modules loaded at run time, the
// camera firmware update, the monitor list and the light-box options shown
// on the mode bars of the views.
#include "CBCT_ApplicationApp.h"

#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CBCT_ShellIconWarmer.h"
#include "CBrowseFrame.h"
#include "CBrowsePanes.h"
#include "CBCT_View.h"
#include "CAppDisplay1View.h"
#include "CDlgVLBMode.h"
#include "CMainFrame.h"

namespace {
namespace cbct_app_windows {

const UINT kKeyDownToPoint = WM_USER + 124;  // 0x47C
const UINT kKeyUpToPoint = WM_USER + 158;    // 0x49E
const DWORD kBrowseFrameStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;

// The "OptionMode" value's key (under HKEY_CURRENT_USER).
CString ResidentKey(CBCT_ApplicationApp* app)
{
    CString key;
    app->GetCommonFolderPath(7, key);
    return key + "\\Resident";
}

void DrainMessages(HWND window)
{
    MSG msg;
    while (::PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoA(monitor, &info))
        return FALSE;
    reinterpret_cast<CArray<RECT, const RECT&>*>(data)->Add(info.rcMonitor);
    return TRUE;
}

BOOL RouteAltKeyToFrames(CBCT_ApplicationApp* app, MSG* msg)
{
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(app->GetAppView());
    if (view == nullptr || view->IsFullscreenVisible())
        return FALSE;
    for (HWND window = msg->hwnd != nullptr ? ::GetParent(msg->hwnd) : nullptr; window != nullptr;
         window = ::GetParent(window)) {
        CFrameWnd* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(window));
        if (frame != nullptr && ::IsWindowEnabled(window) && frame->PreTranslateMessage(msg))
            return TRUE;
    }
    return FALSE;
}

}  // namespace cbct_app_windows
}  // namespace

HMODULE CBCT_ApplicationApp::LoadProgramModule(const char* name)
{
    CBCT_ApplicationApp* app = GetApp();
    CString folder;
    if (app == nullptr || !app->GetCommonFolderPath(5, folder))
        return nullptr;
    CString path = folder + "\\" + name;
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    // The module's own dependencies are looked up beside it first.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

CTalFrame* CBCT_ApplicationApp::TalFrameOf(CWnd* frame)
{
    return frame ? dynamic_cast<CTalFrame*>(frame) : nullptr;
}

int CBCT_ApplicationApp::CreateBrowseFrameWnd()
{
    using namespace cbct_app_windows;
    HCURSOR cursor = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    if (IsEnableBrowseWnd()) {
        HWND hwnd = m_pBrowseFrame->GetSafeHwnd();
        if (::IsIconic(hwnd))
            ::ShowWindow(hwnd, SW_RESTORE);
        ::SetForegroundWindow(hwnd);
        ::SetCursor(cursor);
        return 1;
    }
    m_nBrowseStatus = m_nLastBrowseStatus = m_bShortCutEnable ? 0x601 : 0x201;
    // The shell's icons the window asks for while it is made, looked up
    // meanwhile on a second thread (joined before this call returns).
    CBCT_ShellIconWarmer iconWarmer(
        m_hShortCutIcon == nullptr ? CBCT_ShellIconWarmer::ShortcutIconFolder(this) : CString(), ::GetLogicalDrives());
    iconWarmer.Start();
    int show = SW_SHOWMAXIMIZED;
    HKEY key = nullptr;
    CString keyName = CBrowseFrame::GetPositionKey();
    if (!keyName.IsEmpty() && RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD maximised = 0, size = sizeof(maximised), type = 0;
        if (RegQueryValueExA(key, "Max", nullptr, &type, reinterpret_cast<BYTE*>(&maximised), &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            maximised = 0;
        show = maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        RegCloseKey(key);
    }
    CBrowseFrame* frame = new CBrowseFrame;
    m_pBrowseFrame = frame;
    if (!frame->LoadFrame(IDR_BCT_MAINFRAME, kBrowseFrameStyle, nullptr, nullptr)) {
        // A frame whose window never came is deleted here; one that failed
        // later went through PostNcDestroy.
        if (m_pBrowseFrame == frame && frame->GetSafeHwnd() == nullptr)
            delete frame;
        m_pBrowseFrame = nullptr;
        ::SetCursor(cursor);
        return 0;
    }
    HICON icon = static_cast<HICON>(::LoadImageA(
        AfxGetResourceHandle(), MAKEINTRESOURCEA(GetEditionType() != 0 ? IDR_BCT_MAINFRAME : IDI_BCT_VIEWER),
        IMAGE_ICON, 24, 24, LR_DEFAULTCOLOR | LR_SHARED));
    if (icon)
        frame->SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    frame->ShowWindow(show);
    frame->UpdateWindow();
    // At its shown size the property pane records its width and the form
    // view lays itself out for the status.
    if (CAppPropertyView* property = frame->GetPropertyView())
        property->InitPosition();
    if (CBCT_View* form = frame->GetBCTView())
        form->ChangeStatus(m_nBrowseStatus);
    // The first folder the frame lists (it does so once it is up): the
    // start folder of the options when that switch is on, else the last
    // folder shown while it exists, else the standard folder.
    if (m_OptionData.m_nSelectDir && !m_OptionData.m_strStartupDir.IsEmpty() &&
        CBCT_Calc::IsDirectory(m_OptionData.m_strStartupDir))
        m_strLastDir = m_OptionData.m_strStartupDir;
    else if (m_strLastDir.IsEmpty() || !CBCT_Calc::IsDirectory(m_strLastDir))
        m_strLastDir = CBCT_Calc::GetStanderdFolder();
    ::SetCursor(cursor);
    return 1;
}

int CBCT_ApplicationApp::CreateEditFrameWnd()
{
    return m_pfnCreateEditFrameWnd ? m_pfnCreateEditFrameWnd(this) : 0;
}

int CBCT_ApplicationApp::CreateCaptureFrameWnd()
{
    if (m_bFWUpdate || m_pfnCreateCaptureFrameWnd == nullptr)
        return 0;
    return m_pfnCreateCaptureFrameWnd(this);
}

BOOL CBCT_ApplicationApp::IsModal(CWnd* window)
{
    HWND hwnd = window ? window->GetSafeHwnd() : ::GetActiveWindow();
    if (hwnd == nullptr)
        return FALSE;
    CWnd* permanent = CWnd::FromHandlePermanent(hwnd);
    return permanent && (permanent->m_nFlags & CWnd::WF_MODALLOOP);
}

BOOL CBCT_ApplicationApp::PreTranslateMessage(MSG* msg)
{
    const UINT m = msg->message;
    if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) {
        if (CheckKeyDown(msg))
            return TRUE;
    }
    if (SendKey_CursorPos(msg))
        return TRUE;
    // Alt keys go to the frames above the window they came to, from the
    // nearest outwards, unless the full screen is up (it has them itself).
    if ((m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) && m_nKeyMotion && cbct_app_windows::RouteAltKeyToFrames(this, msg))
        return TRUE;
    return CWinApp::PreTranslateMessage(msg);
}

int CBCT_ApplicationApp::CheckKeyDown(MSG* msg)
{
    if (IsModal(nullptr))
        return 0;
    CBrowseFrame* browse = IsEnableBrowseWnd() ? DYNAMIC_DOWNCAST(CBrowseFrame, m_pBrowseFrame) : nullptr;
    if (browse && browse->IsBatchDlgOpen())
        return 0;
    CWnd* frames[3] = {IsEnableEditWnd() ? m_pEditFrame : nullptr, IsEnableCaptureWnd() ? m_pCaptureFrame : nullptr,
                       IsEnableBrowseWnd() ? m_pBrowseFrame : nullptr};
    for (CWnd* frame : frames) {
        CTalFrame* tal = TalFrameOf(frame);
        if (tal == nullptr)
            continue;
        BOOL handled = TRUE;
        BOOL answer = tal->PrePreTranslateMessage(msg, &handled);
        if (handled)
            return answer;
    }
    return 0;
}

LRESULT CBCT_ApplicationApp::SendKey_CursorPos(MSG* msg)
{
    using namespace cbct_app_windows;
    UINT message;
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        message = kKeyDownToPoint;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        message = kKeyUpToPoint;
        break;
    default:
        return 0;
    }
    POINT point;
    if (!::GetCursorPos(&point))
        return 0;
    HWND target = ::WindowFromPoint(point);
    if (target == nullptr || ::GetWindowThreadProcessId(target, nullptr) != GetCurrentThreadId())
        return 0;
    ::ScreenToClient(target, &point);
    return ::SendMessageA(target, message, msg->wParam, MAKELPARAM(point.x, point.y));
}

int CBCT_ApplicationApp::LoadZinthLibraly()
{
    if (m_hZinth == nullptr)
        m_hZinth = LoadProgramModule("Zinth.dll");
    return m_hZinth != nullptr;
}

int CBCT_ApplicationApp::FreeZinthLibraly()
{
    if (m_hZinth) {
        FreeLibrary(m_hZinth);
        m_hZinth = nullptr;
    }
    return 1;
}

int CBCT_ApplicationApp::PreFirmwareUpdate(CWnd*)
{
    if (IsEnableCaptureWnd() &&
        CBCT_Calc::BCT_MessageBox(nullptr, LoadStringData(40096), MB_YESNO | MB_ICONQUESTION) == IDNO)
        return 0;
    if (!IsEnableBrowseWnd()) {
        if (!CreateBrowseFrameWnd() || !IsEnableBrowseWnd())
            return 0;
        cbct_app_windows::DrainMessages(m_pBrowseFrame->GetSafeHwnd());
    }
    if (m_pMainWnd == nullptr || !::IsWindow(m_pMainWnd->GetSafeHwnd()))
        return 0;
    m_bFWRequested = 1;
    m_pMainWnd->PostMessage(WM_BCT_FIRMWAREUPDATE, 0, 0);
    return 1;
}

int CBCT_ApplicationApp::OnFirmwareUpdateRequest(CWnd* owner)
{
    // Any process can post the message: only this process's own request
    // runs the update.
    if (!m_bFWRequested)
        return 0;
    m_bFWRequested = 0;
    return FirmwareUpdate(owner);
}

int CBCT_ApplicationApp::FirmwareUpdate(CWnd* owner)
{
    if (owner == nullptr || !::IsWindow(owner->GetSafeHwnd()))
        return 0;
    m_bFWUpdate = 1;
    // The camera settings' mode is 0 while the update runs and gets its old
    // value back afterwards (when the 0 could be written at all).
    const CString residentKey = cbct_app_windows::ResidentKey(this);
    DWORD optionMode = 0;
    if (CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, residentKey, "OptionMode", &optionMode))
        optionMode &= 0xFF;
    else
        optionMode = 0;
    const bool haveOptionMode = CBCT_Calc::SetRegValue(HKEY_CURRENT_USER, residentKey, "OptionMode", DWORD{0}) != 0;
    auto restoreOptionMode = [&]() {
        if (haveOptionMode)
            CBCT_Calc::SetRegValue(HKEY_CURRENT_USER, residentKey, "OptionMode", optionMode);
    };
    if (IsEnableCaptureWnd()) {
        m_pCaptureFrame->SendMessage(WM_CLOSE);
        if (IsEnableCaptureWnd()) {
            // The capture window stays: no update, and the camera settings
            // get their mode back.
            m_bFWUpdate = 0;
            restoreOptionMode();
            return 0;
        }
    }
    CWnd* disabled[2] = {IsEnableBrowseWnd() ? m_pBrowseFrame : nullptr, IsEnableEditWnd() ? m_pEditFrame : nullptr};
    for (CWnd* frame : disabled) {
        if (frame) {
            frame->EnableWindow(FALSE);
            Sleep(10);
            cbct_app_windows::DrainMessages(frame->GetSafeHwnd());
        }
    }
    FreeZinthLibraly();
    int answer = 0;
    if (HMODULE module = LoadProgramModule("FirmUpDunt.dll")) {
        typedef int (*FirmUpExeProc)(HWND, const char*);
        FirmUpExeProc run = reinterpret_cast<FirmUpExeProc>(
            reinterpret_cast<void*>(GetProcAddress(module, "FirmUpExe")));
        CString subkey;
        GetCommonFolderPath(7, subkey);
        if (run)
            answer = run(owner->GetSafeHwnd(), subkey);
        FreeLibrary(module);
    }
    LoadZinthLibraly();
    for (CWnd* frame : disabled) {
        if (frame && ::IsWindow(frame->GetSafeHwnd()))
            frame->EnableWindow(TRUE);
    }
    m_bFWUpdate = 0;
    restoreOptionMode();
    return answer;
}

void CBCT_ApplicationApp::CalcMultiScreenRect()
{
    m_MonitorRects.RemoveAll();
    EnumDisplayMonitors(nullptr, nullptr, cbct_app_windows::AddMonitor, reinterpret_cast<LPARAM>(&m_MonitorRects));
}

// ---------------------------------------------------------------------------
// Light-box options

int CBCT_ApplicationApp::GetVLBModeBars(CDlgVLBMode* bars[4])
{
    int count = 0;
    auto add = [&](CDlgVLBMode* bar) {
        if (bar != nullptr && bar->GetSafeHwnd() != nullptr)
            bars[count++] = bar;
    };
    if (CBCT_View* form = dynamic_cast<CBCT_View*>(GetBCTView()))
        add(&form->m_dlgVLBMode);
    if (CAppDisplay1View* display = dynamic_cast<CAppDisplay1View*>(GetDisplay1View()))
        add(display->GetVLBModeBar());
    if (CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView()))
        add(view->GetVLBModeBar());
    if (CAppCtrlView* control = dynamic_cast<CAppCtrlView*>(GetCtrlView()))
        add(&control->GetModeBar());
    return count;
}

namespace {
namespace cbct_app_windows {

// The option's check box on each bar shows the state; BM_SETCHECK sends
// no click, so no bar hands the state back.
void ShowVLBCheck(CBCT_ApplicationApp* app, CBCT_NormalButton CDlgVLBMode::*box, int check)
{
    CDlgVLBMode* bars[4] = {};
    const int count = app->GetVLBModeBars(bars);
    for (int i = 0; i < count; ++i)
        if (HWND button = (bars[i]->*box).GetSafeHwnd())
            ::SendMessageA(button, BM_SETCHECK, check != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace cbct_app_windows
}  // namespace

void CBCT_ApplicationApp::SetVLBGearCheck(int check)
{
    cbct_app_windows::ShowVLBCheck(this, &CDlgVLBMode::m_ChkGear, check);
    m_nVLBGearCheck = check;
}

void CBCT_ApplicationApp::SetVLBOneCheck(int check)
{
    cbct_app_windows::ShowVLBCheck(this, &CDlgVLBMode::m_ChkOne, check);
    m_nVLBOneCheck = check;
}

void CBCT_ApplicationApp::SetVLBSelectCheck(int check)
{
    cbct_app_windows::ShowVLBCheck(this, &CDlgVLBMode::m_ChkSelect, check);
    m_nVLBSelectCheck = check;
}
