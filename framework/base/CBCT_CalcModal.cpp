// The modal lock and the framework's message box.
//
// Lock order: m_ModalSection is the only lock here. Inside it the lock may
// send WM_ENABLE to frames of the calling thread (their handlers may take
// the section again: it is recursive) and post to frames of other threads;
// it never sends to, repositions or flashes another thread's window, since
// that thread may be waiting for the section.
#include "CBCT_Calc.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_CalcInternal.h"

CCriticalSection CBCT_Calc::m_ModalSection;
volatile LONG CBCT_Calc::m_lModalCount = 0;
CWnd* CBCT_Calc::m_pActiveModal = nullptr;
HHOOK CBCT_Calc::m_hModalLockHook = nullptr;

namespace {
namespace cbct_calc_modal {

// Owner chains and the Z order are walked with a bound, so a window list
// that changes under the walk cannot keep it going for ever.
const int kWalkLimit = 4096;

const int kFlashCount = 4;
const DWORD kFlashInterval = 75;

// The top-level ancestor: GetParent followed while the window is a child.
HWND TopLevelAncestor(HWND hwnd)
{
    for (int i = 0; hwnd && i < kWalkLimit && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD); ++i) {
        HWND parent = GetParent(hwnd);
        if (parent == nullptr)
            break;
        hwnd = parent;
    }
    return hwnd;
}

// Brings the front popup of the modal window forward and flashes it.
void RaiseAndFlash(HWND front)
{
    PostMessageA(front, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    SetWindowPos(front, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    typedef BOOL(WINAPI * FlashFn)(PFLASHWINFO);
    HMODULE user32 = LoadLibraryA("user32.dll");
    if (user32 == nullptr)
        return;
    if (FlashFn flash = reinterpret_cast<FlashFn>(GetProcAddress(user32, "FlashWindowEx"))) {
        FLASHWINFO info = {};
        info.cbSize = sizeof(info);
        info.hwnd = front;
        info.dwFlags = FLASHW_ALL;
        info.uCount = kFlashCount;
        info.dwTimeout = kFlashInterval;
        flash(&info);
    }
    FreeLibrary(user32);
}

}  // namespace cbct_calc_modal
}  // namespace

int CBCT_Calc::DoModal(CDialog* dialog)
{
    if (dialog == nullptr)
        return -1;
    CWnd* previous = DoModalLock(dialog);
    int result = static_cast<int>(dialog->DoModal());
    DoModalUnLock(previous);
    return result;
}

CWnd* CBCT_Calc::DoModalLock(CWnd* window)
{
    CSingleLock lock(&m_ModalSection, TRUE);
    LONG count = InterlockedIncrement(&m_lModalCount);
    EnableAllFrame(0);
    if (count > 0 && m_hModalLockHook == nullptr) {
        // The hook watches the main interface thread, whichever thread
        // opens the level. Without an application object, the caller's.
        CWinApp* app = AfxGetApp();
        DWORD thread = app ? app->m_nThreadID : GetCurrentThreadId();
        HINSTANCE module = app && app->m_hInstance ? app->m_hInstance : AfxGetInstanceHandle();
        m_hModalLockHook = SetWindowsHookExA(WH_CBT, &CBCT_Calc::DoModalCBTProc, module, thread);
    }
    CWnd* previous = m_pActiveModal;
    m_pActiveModal = window;
    return previous;
}

void CBCT_Calc::DoModalUnLock(CWnd* previous)
{
    CSingleLock lock(&m_ModalSection, TRUE);
    LONG count = InterlockedDecrement(&m_lModalCount);
    // An unlock without a matching lock leaves the lock open, not in debt:
    // the next lock must open a level again.
    if (count < 0)
        InterlockedExchange(&m_lModalCount, 0);
    if (count <= 0 && m_hModalLockHook != nullptr) {
        UnhookWindowsHookEx(m_hModalLockHook);
        m_hModalLockHook = nullptr;
    }
    EnableAllFrame(0);
    m_pActiveModal = previous;
}

bool CBCT_Calc::IsModalLocked()
{
    return m_lModalCount > 0;
}

int CBCT_Calc::EnableAllFrame(long)
{
    int enable = m_lModalCount <= 0 ? 1 : 0;
    if (CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp()) {
        SendPostMessage(app->GetBrowseWnd(), WM_ENABLE, enable, 0);
        SendPostMessage(app->GetCaptureFrame(), WM_ENABLE, enable, 0);
        SendPostMessage(app->GetEditFrame(), WM_ENABLE, enable, 0);
    }
    return enable;
}

bool CBCT_Calc::IsActiveNG(CWnd* window, int flash)
{
    using namespace cbct_calc_modal;
    HWND front = nullptr;
    {
        CSingleLock lock(&m_ModalSection, TRUE);
        HWND modal = m_pActiveModal ? m_pActiveModal->GetSafeHwnd() : nullptr;
        HWND top = TopLevelAncestor(modal);
        if (top == nullptr)
            return false;
        // A modal window that is no longer shown holds the activation no
        // longer: a closing dialog hides itself first, and the activation
        // then goes back to its owner while the level is still open.
        // Refused, it went nowhere and the keyboard reached no window until
        // the user clicked one.
        if (!IsWindowVisible(top))
            return false;
        HWND activating = window ? window->GetSafeHwnd() : nullptr;
        // The modal window itself and every window it owns may be activated.
        if (IsOwner(activating, top))
            return false;
        if (!flash)
            return true;
        // The front end of the chain of owned popups (a message box over a
        // dialog over the modal dialog).
        front = top;
        for (int i = 0; i < kWalkLimit; ++i) {
            HWND next = GetMyPopup(front);
            if (next == front)
                break;
            front = next;
        }
        if (activating == front)
            return false;
    }
    // Outside the section: the front popup may be a worker's message box,
    // and repositioning another thread's window waits for that thread,
    // which may itself be waiting for the section in DoModalUnLock.
    RaiseAndFlash(front);
    return true;
}

LRESULT CALLBACK CBCT_Calc::DoModalCBTProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        // Nothing may unwind into the system's hook dispatch.
        try {
            if (IsActiveNG(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), 1))
                return 1;  // refused
        } catch (CException* e) {
            e->Delete();
        } catch (...) {
        }
    }
    return CallNextHookEx(m_hModalLockHook, code, wParam, lParam);
}

HWND CBCT_Calc::GetMyPopup(HWND window)
{
    using namespace cbct_calc_modal;
    if (window == nullptr)
        return nullptr;
    HWND top = TopLevelAncestor(window);
    HWND candidate = GetTopWindow(nullptr);
    for (int i = 0; candidate && i < kWalkLimit; ++i, candidate = GetWindow(candidate, GW_HWNDNEXT)) {
        HWND owner = GetWindow(candidate, GW_OWNER);
        if (owner != nullptr && (owner == window || owner == top) &&
            (GetWindowLongPtrA(candidate, GWL_STYLE) & WS_VISIBLE))
            return candidate;
    }
    return window;
}

bool CBCT_Calc::IsOwner(HWND window, HWND owner)
{
    using namespace cbct_calc_modal;
    if (window == nullptr || owner == nullptr)
        return false;
    if (window == owner)
        return true;
    HWND ownerTop = TopLevelAncestor(owner);
    HWND link = GetWindow(window, GW_OWNER);
    for (int i = 0; link && i < kWalkLimit; ++i, link = GetWindow(link, GW_OWNER)) {
        if (link == owner || link == ownerTop)
            return true;
    }
    return false;
}

LRESULT CBCT_Calc::SendPostMessage(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = window ? window->GetSafeHwnd() : nullptr;
    if (hwnd == nullptr)
        return 0;
    if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
        return SendMessageA(hwnd, message, wParam, lParam);
    PostMessageA(hwnd, message, wParam, lParam);
    return 0;
}

int CBCT_Calc::BCT_MessageBox(CWnd* owner, LPCSTR text, UINT type)
{
    HWND ownerHandle = owner ? owner->GetSafeHwnd() : GetActiveWindow();
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    bool viewer = app && app->GetEditionType() == 0;
    CString caption = CBCT_ApplicationApp::LoadStringData(viewer ? 11001 : 11000);

    CBCT_CalcInternal::ModalLockScope lock(owner ? owner : CWnd::FromHandle(ownerHandle));
    return MessageBoxA(ownerHandle, text ? text : "", caption, type);
}

namespace CBCT_CalcInternal {

ModalLockScope::ModalLockScope(CWnd* window)
{
    HWND handle = window ? window->GetSafeHwnd() : nullptr;
    if (handle && CWnd::FromHandlePermanent(handle) != window) {
        m_holder.m_hWnd = handle;
        window = &m_holder;
    }
    m_previous = CBCT_Calc::DoModalLock(window);
}

ModalLockScope::~ModalLockScope()
{
    CBCT_Calc::DoModalUnLock(m_previous);
    m_holder.m_hWnd = nullptr;
}

}  // namespace CBCT_CalcInternal
