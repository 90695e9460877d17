// Window subclassing shared by several hooks: one procedure per hooked
// window, the hooks of a window chained newest first in a process map.
#include "CMenuBarEx.h"

// Lets several CSubWnd objects share one window by replacing its window procedure once and
// chaining the objects behind it. HookWindow puts a hook at the head of the window's chain or,
// given null, takes it out. HookWndProc looks up the newest hook in the map and starts the message
// there; WindowProc hands it down through m_pNext to the saved procedure. The hooks of a window
// hold the same saved procedure, and the last one to leave restores it.
IMPLEMENT_DYNAMIC(CSubWnd, CObject)

namespace {
namespace csub_wnd {

// Hooked window to its newest hook; interface thread only.
CMapPtrToPtr*& HookMap()
{
    static CMapPtrToPtr* map = nullptr;
    return map;
}

struct HookMapOwner {
    ~HookMapOwner()
    {
        // Clearing the pointer matters for a hook destroyed after the map: FirstHook then returns
        // null and HookWindow(nullptr) merely resets the hook's fields.
        delete HookMap();
        HookMap() = nullptr;
    }
} g_hookMapOwner;

CSubWnd* FirstHook(HWND hwnd)
{
    void* found = nullptr;
    if (HookMap() && HookMap()->Lookup(hwnd, found))
        return static_cast<CSubWnd*>(found);
    return nullptr;
}

}  // namespace csub_wnd
}  // namespace

CSubWnd::~CSubWnd()
{
    if (m_hWnd)
        HookWindow(nullptr);
}

BOOL CSubWnd::HookWindow(HWND hWnd)
{
    using namespace csub_wnd;
    if (hWnd) {
        // A hook serves one window at a time, so hooking again, even the same window, first leaves
        // the old chain.
        if (m_hWnd)
            HookWindow(nullptr);
        if (!HookMap())
            HookMap() = new CMapPtrToPtr(10);
        CSubWnd* previous = FirstHook(hWnd);
        m_hWnd = hWnd;
        m_pNext = previous;
        // The entry is in place before the procedure is swapped, so the first message through
        // HookWndProc finds this hook.
        HookMap()->SetAt(hWnd, this);
        if (previous) {
            m_pOldWndProc = previous->m_pOldWndProc;
        } else {
            m_pOldWndProc = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSubWnd::HookWndProc)));
        }
        return TRUE;
    }
    if (!m_hWnd)
        return TRUE;
    CSubWnd* first = FirstHook(m_hWnd);
    if (first == this) {
        if (m_pNext) {
            HookMap()->SetAt(m_hWnd, m_pNext);
        } else {
            HookMap()->RemoveKey(m_hWnd);
            if (::IsWindow(m_hWnd))
                ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pOldWndProc));
        }
    } else {
        for (CSubWnd* hook = first; hook; hook = hook->m_pNext)
            if (hook->m_pNext == this) {
                hook->m_pNext = m_pNext;
                break;
            }
    }
    m_hWnd = nullptr;
    m_pNext = nullptr;
    m_pOldWndProc = nullptr;
    return TRUE;
}

LRESULT CSubWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_pNext)
        return m_pNext->WindowProc(msg, wParam, lParam);
    if (m_pOldWndProc)
        return ::CallWindowProcA(m_pOldWndProc, m_hWnd, msg, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK CSubWnd::HookWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MSG& last = AfxGetThreadLastMessage();
    MSG saved = last;
    last.hwnd = hwnd;
    last.message = msg;
    last.wParam = wParam;
    last.lParam = lParam;
    LRESULT result = 0;
    CSubWnd* hook = csub_wnd::FirstHook(hwnd);
    if (!hook) {
        result = ::DefWindowProcA(hwnd, msg, wParam, lParam);
    } else if (msg == WM_NCDESTROY) {
        // Read before the loop, because unhooking clears it. Each pass removes the head and brings
        // the next hook up, until the key is gone.
        WNDPROC old = hook->m_pOldWndProc;
        while (CSubWnd* first = csub_wnd::FirstHook(hwnd))
            first->HookWindow(nullptr);
        result = old ? ::CallWindowProcA(old, hwnd, msg, wParam, lParam) : ::DefWindowProcA(hwnd, msg, wParam, lParam);
    } else {
        result = hook->WindowProc(msg, wParam, lParam);
    }
    last = saved;
    return result;
}
