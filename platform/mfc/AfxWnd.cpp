/*
 * Binds CWnd objects to window handles and carries window messages to their handlers. An object
 * that receives its window's messages is recorded both in a process-wide map and in the window's
 * GWLP_USERDATA, while one that is merely attached is in the map alone; several methods compare
 * the two to tell these cases apart. Messages enter at AfxWndProc and pass through CallWndProc,
 * WindowProc and OnWndMsg to the message map or, unhandled, to the default procedure. During
 * creation the object waits in the thread state's windowInit until the new window claims it, and
 * WM_NCDESTROY finally breaks the link.
 */
#include "afxwin.h"

#include <stdio.h>

#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "afximpl.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {
namespace afx_wnd {

// Windows that have an object of their own, for FromHandle from any thread.
struct PermanentMap {
    SRWLOCK lock = SRWLOCK_INIT;  // guards windows
    // Wrappers made by FromHandle are not entered here; they stay in the state of the thread that
    // asked for them.
    std::unordered_map<HWND, CWnd*> windows;
};
PermanentMap& Permanent()
{
    static PermanentMap map;
    return map;
}

void MapWindow(HWND hwnd, CWnd* wnd)
{
    PermanentMap& m = Permanent();
    AcquireSRWLockExclusive(&m.lock);
    m.windows[hwnd] = wnd;
    ReleaseSRWLockExclusive(&m.lock);
}

// Erases the entry only while it still names this object, so a late call cannot remove another
// object's claim to the same handle.
void UnmapWindow(HWND hwnd, CWnd* wnd)
{
    PermanentMap& m = Permanent();
    AcquireSRWLockExclusive(&m.lock);
    auto it = m.windows.find(hwnd);
    if (it != m.windows.end() && it->second == wnd)
        m.windows.erase(it);
    ReleaseSRWLockExclusive(&m.lock);
}

// Only AttachCreated stores the object there, so one bound by Attach is not found this way.
CWnd* UserDataWindow(HWND hwnd)
{
    return reinterpret_cast<CWnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void ReportEscape(const char* what, UINT message)
{
    char text[160];
    _snprintf(text, sizeof(text) - 1, "%s in the handler of window message 0x%04X; the message was ended\n", what,
              message);
    // _snprintf writes no terminator when the text fills the space it was given, so the last byte
    // is set by hand.
    text[sizeof(text) - 1] = 0;
    OutputDebugStringA(text);
    fputs(text, stderr);
}

// Subclasses (or, for the layer's own classes, simply takes) the window that
// CreateEx is creating, before it receives its first message.
LRESULT CALLBACK CreateHook(int code, WPARAM wParam, LPARAM lParam)
{
    AfxThreadState& state = AfxGetThreadState();
    // Only an object still without a window is handed over. windowInit is then cleared, so further
    // windows created during this creation, such as children, do not take the same object.
    if (code == HCBT_CREATEWND && state.windowInit != nullptr && state.windowInit->m_hWnd == nullptr) {
        HWND hwnd = reinterpret_cast<HWND>(wParam);
        CWnd* wnd = state.windowInit;
        state.windowInit = nullptr;
        // A window whose procedure is already AfxWndProc has nothing to replace and only needs the
        // object recorded.
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)) == AfxWndProc) {
            wnd->AttachCreated(hwnd);
        } else {
            wnd->SubclassWindow(hwnd);
        }
    }
    return CallNextHookEx(state.createHook, code, wParam, lParam);
}

// Looks among the instance's classes first, then the system's. An unknown class gives null, which
// differs from AfxWndProc and so makes CreateEx choose the hook.
WNDPROC ClassProcedure(HINSTANCE instance, const char* className)
{
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    if (GetClassInfoExA(instance, className, &wc) || GetClassInfoExA(nullptr, className, &wc))
        return wc.lpfnWndProc;
    return nullptr;
}

// Deletes temporary wrappers without touching the handles they stand for.
void DeleteTemporaries(std::unordered_map<HWND, CWnd*>& windows, std::unordered_map<HDC, CDC*>& dcs,
                       std::unordered_map<HGDIOBJ, CGdiObject*>& objects)
{
    for (auto& entry : windows) {
        // With a null handle the destructor returns at its first test and leaves the window alone.
        entry.second->m_hWnd = nullptr;
        delete entry.second;
    }
    for (auto& entry : dcs) {
        entry.second->Detach();
        delete entry.second;
    }
    for (auto& entry : objects) {
        entry.second->Detach();
        delete entry.second;
    }
}

}  // namespace afx_wnd
}  // namespace

// ---------------------------------------------------------------------------
// Creation of a window for an object

AfxCreateScope::AfxCreateScope(CWnd* wnd, bool subclassByHook) : m_wnd(wnd)
{
    AfxThreadState& state = AfxGetThreadState();
    // Creations nest, for example when a WM_CREATE handler creates a child. The outer object and
    // hook are kept here and put back by End.
    m_outerInit = state.windowInit;
    m_outerHook = state.createHook;
    state.windowInit = wnd;
    if (subclassByHook) {
        // Limited to the current thread, so windows other threads create meanwhile do not reach
        // CreateHook.
        m_hook = SetWindowsHookExA(WH_CBT, afx_wnd::CreateHook, nullptr, GetCurrentThreadId());
        state.createHook = m_hook;
    }
}

// Ends the hand-over and tells whether the window ever reached the object. Only the first call
// unhooks and restores; later calls repeat the stored answer.
bool AfxCreateScope::End()
{
    if (m_ended)
        return m_taken;
    m_ended = true;
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
    AfxThreadState& state = AfxGetThreadState();
    // CreateHook and AfxWndProc clear windowInit when they take the object, so finding it still
    // there means no window claimed it.
    m_taken = state.windowInit != m_wnd;
    state.windowInit = m_outerInit;
    state.createHook = m_outerHook;
    return m_taken;
}

// ---------------------------------------------------------------------------
// Thread state and temporary objects

AfxThreadState& AfxGetThreadState()
{
    // One state per thread, so the temporary maps need no lock; its destructor frees the remaining
    // wrappers when the thread ends.
    thread_local AfxThreadState state;
    return state;
}

AfxThreadState::~AfxThreadState()
{
    afx_wnd::DeleteTemporaries(tempWindows, tempDCs, tempObjects);
}

void AfxDeleteTempObjects()
{
    AfxThreadState& state = AfxGetThreadState();
    // tempLock counts the CallWndProc calls now running on this thread, nested ones included.
    if (state.tempLock > 0)
        return;  // a window procedure may still hold them
    // The maps are emptied before any wrapper is deleted, so a destructor that comes back to the
    // thread state does not meet entries that are being freed.
    auto windows = std::move(state.tempWindows);
    auto dcs = std::move(state.tempDCs);
    auto objects = std::move(state.tempObjects);
    state.tempWindows.clear();
    state.tempDCs.clear();
    state.tempObjects.clear();
    afx_wnd::DeleteTemporaries(windows, dcs, objects);
}

CWnd* AfxMsg::Wnd(HWND h)
{
    return CWnd::FromHandle(h);
}
CDC* AfxMsg::DC(HDC h)
{
    return CDC::FromHandle(h);
}

// ---------------------------------------------------------------------------
// Window classes and the window procedure

const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    static std::mutex lock;              // guards names
    static std::set<std::string> names;  // registered names; nodes never move
    HINSTANCE instance = AfxGetInstanceHandle();
    char name[128];
    // The name is built from every argument, so equal requests give equal names and share one
    // registered class.
    _snprintf(name, sizeof(name) - 1, "CorvaneWnd:%p:%x:%p:%p:%p", static_cast<void*>(instance), classStyle,
              static_cast<void*>(cursor), static_cast<void*>(background), static_cast<void*>(icon));
    name[sizeof(name) - 1] = 0;
    std::lock_guard<std::mutex> guard(lock);
    // Entries are never erased, so the returned pointer stays valid after the lock is released.
    auto it = names.find(name);
    if (it != names.end())
        return it->c_str();
    WNDCLASSA wc = {};
    wc.style = classStyle;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    // The name is stored only after success; when this throws, the guard releases the lock and a
    // later call tries again.
    if (!AfxRegisterClass(&wc))
        AfxThrowResourceException();
    return names.insert(name).first->c_str();
}

BOOL AfxRegisterClass(WNDCLASSA* wndClass)
{
    WNDCLASSA existing;
    // A class already registered under this name counts as success; its style and procedure are
    // not compared.
    if (GetClassInfoA(wndClass->hInstance, wndClass->lpszClassName, &existing))
        return TRUE;
    // Another thread may register the name between the lookup and this call, so that particular
    // error also counts as success.
    return RegisterClassA(wndClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = afx_wnd::UserDataWindow(hwnd);
    if (wnd == nullptr) {
        // The first message of a window CreateEx is creating hands it its object.
        AfxThreadState& state = AfxGetThreadState();
        // Without a waiting object the message has no receiver in this layer and gets the system's
        // default treatment.
        if (state.windowInit == nullptr || state.windowInit->m_hWnd != nullptr)
            return DefWindowProcA(hwnd, message, wParam, lParam);
        wnd = state.windowInit;
        // Cleared before the object runs any handler, so windows created by that handler cannot
        // claim it; End also reads this as proof that the object was taken.
        state.windowInit = nullptr;
        wnd->AttachCreated(hwnd);
    }
    return CWnd::CallWndProc(wnd, hwnd, message, wParam, lParam);
}

LRESULT CWnd::CallWndProc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    AfxThreadState& state = AfxGetThreadState();
    // A handler may send further messages that come through here. Saving and restoring keeps
    // Default and the reflection methods of the outer handler working on the outer message.
    MSG saved = state.lastMessage;
    state.lastMessage.hwnd = hwnd;
    state.lastMessage.message = message;
    state.lastMessage.wParam = wParam;
    state.lastMessage.lParam = lParam;
    // Holds back AfxDeleteTempObjects on this thread while a handler may be using temporary
    // wrappers.
    ++state.tempLock;
    LRESULT result = 0;
    // Nothing may unwind into the system's code: an exception ends the
    // message (creation fails).
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        afx_wnd::ReportEscape("A class-layer exception", message);
        e->Delete();
        // -1 from WM_CREATE makes the system destroy the window and CreateWindowExA return null;
        // for other messages the result is 0.
        result = message == WM_CREATE ? -1 : 0;
    } catch (...) {
        afx_wnd::ReportEscape("An exception", message);
        result = message == WM_CREATE ? -1 : 0;
    }
    --state.tempLock;
    state.lastMessage = saved;
    // Comes last, after the thread state is restored, because the object may be gone afterwards;
    // only the local result is used from here on. It runs even when the handler threw.
    if (message == WM_NCDESTROY)
        wnd->FinishDestroy();
    return result;
}

// ---------------------------------------------------------------------------
// CWnd: attaching and creating

CWnd::CWnd() = default;

// Temporary wrappers, empty objects and objects the map does not name for this handle leave the
// window alone. A window that sends its messages here is destroyed; one that was only attached is
// just released. The derived parts of the object are already gone, so overrides in derived classes
// no longer see these last messages.
CWnd::~CWnd()
{
    if (m_hWnd == nullptr || m_bTemporary || FromHandlePermanent(m_hWnd) != this)
        return;
    if (afx_wnd::UserDataWindow(m_hWnd) == this) {
        // Still alive: destroy it while this object can take its last messages.
        ::DestroyWindow(m_hWnd);
        if (m_hWnd != nullptr)
            UnsubclassWindow();  // another thread's window: just let go
    } else {
        Detach();
    }
}

// Returns null for a window without an object of its own. The lock covers only the lookup and does
// not keep the object alive afterwards.
CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    if (hwnd == nullptr)
        return nullptr;
    afx_wnd::PermanentMap& m = afx_wnd::Permanent();
    AcquireSRWLockShared(&m.lock);
    auto it = m.windows.find(hwnd);
    CWnd* wnd = it == m.windows.end() ? nullptr : it->second;
    ReleaseSRWLockShared(&m.lock);
    return wnd;
}

// Gives a non-null result for every non-null handle, making a temporary wrapper if need be. Such a
// wrapper belongs to the thread state and dies in AfxDeleteTempObjects, so callers must neither
// keep nor delete it.
CWnd* CWnd::FromHandle(HWND hwnd)
{
    if (hwnd == nullptr)
        return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hwnd))
        return wnd;
    AfxThreadState& state = AfxGetThreadState();
    auto it = state.tempWindows.find(hwnd);
    if (it != state.tempWindows.end())
        return it->second;
    CWnd* temp = new CWnd;
    temp->m_hWnd = hwnd;
    // Marks the wrapper so that its destructor does not destroy the window.
    temp->m_bTemporary = TRUE;
    state.tempWindows[hwnd] = temp;
    return temp;
}

// Makes the full link: handle, user data and map. It checks nothing, so callers must first make
// sure that the object has no window yet.
void CWnd::AttachCreated(HWND hwnd)
{
    m_hWnd = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    afx_wnd::MapWindow(hwnd, this);
}

// Links through the map only; the window keeps its procedure and its messages do not come to this
// object. Refuses when either side is already bound, which keeps one object per handle.
BOOL CWnd::Attach(HWND hwnd)
{
    if (hwnd == nullptr || m_hWnd != nullptr || FromHandlePermanent(hwnd) != nullptr)
        return FALSE;
    m_hWnd = hwnd;
    afx_wnd::MapWindow(hwnd, this);
    return TRUE;
}

// Drops the map entry and the handle but leaves the window's procedure and user data as they are;
// UnsubclassWindow resets those.
HWND CWnd::Detach()
{
    HWND hwnd = m_hWnd;
    if (hwnd)
        afx_wnd::UnmapWindow(hwnd, this);
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    if (hwnd == nullptr || m_hWnd != nullptr || FromHandlePermanent(hwnd) != nullptr)
        return FALSE;
    // The object goes in first, so the first message through AfxWndProc finds it.
    AttachCreated(hwnd);
    WNDPROC old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // A null return means the procedure was not replaced, as for a window of another process, so
    // both halves of the link are undone.
    if (old == nullptr) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        Detach();
        return FALSE;
    }
    // AfxWndProc must not be kept as the earlier procedure: DefWindowProc would call it, it would
    // find this object again, and the message would circle without end.
    m_pfnSuper = old == AfxWndProc ? nullptr : old;
    // Called once the window is fully linked, so an override may use m_hWnd. AttachCreated alone
    // does not make this call.
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    HWND item = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    HWND hwnd = m_hWnd;
    if (hwnd == nullptr)
        return nullptr;
    // When no earlier procedure is known, AfxWndProc stays in place; with the user data cleared it
    // passes messages to DefWindowProcA.
    if (m_pfnSuper)
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    if (afx_wnd::UserDataWindow(hwnd) == this)
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    Detach();
    return hwnd;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs)
{
    // Adding 1 to the colour index is the system's way of giving a colour as a class brush; it
    // keeps index 0 distinct from no brush.
    if (cs.lpszClass == nullptr)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, LPVOID param)
{
    // No PostNcDestroy here, unlike the later failures: the object still has a living window.
    if (m_hWnd != nullptr)
        return FALSE;
    // All arguments travel through this structure so that PreCreateWindow can change them; the
    // code below reads only cs.
    CREATESTRUCTA cs = {};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = style;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = menuOrId;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs)) {
        // An object that deletes itself in PostNcDestroy is freed on this path too, so callers
        // must not assume it survives a FALSE.
        PostNcDestroy();
        return FALSE;
    }

    // Windows of another class (system controls) are subclassed by a hook
    // at creation; the layer's own classes take the object in AfxWndProc.
    AfxCreateScope scope(this, afx_wnd::ClassProcedure(cs.hInstance, cs.lpszClass) != AfxWndProc);
    HWND hwnd = CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Creation that failed before the window reached this object ends here;
    // one that failed later went through WM_NCDESTROY already.
    if (!scope.End())
        PostNcDestroy();
    // Reads only the local handle, since after a failed creation PostNcDestroy may already have
    // deleted this object.
    return hwnd != nullptr;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param)
{
    // Turns edges into sizes: left 10 and right 110 give a width of 100. The id goes in the menu
    // argument, which is where the system expects a child window's id.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent->GetSafeHwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                    param);
}

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context)
{
    // WS_CHILD is added whatever the caller passes, and the context arrives as the creation
    // parameter.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::DestroyWindow()
{
    HWND hwnd = m_hWnd;
    if (hwnd == nullptr)
        return FALSE;
    // Read before the call because the object may delete itself during it. When this is true, the
    // test below stops before touching m_hWnd.
    bool receives = afx_wnd::UserDataWindow(hwnd) == this;
    BOOL ok = ::DestroyWindow(hwnd);
    // A window only attached sends its last messages elsewhere: let it go here.
    if (ok && !receives && m_hWnd == hwnd)
        Detach();
    return ok;
}

// Runs once the WM_NCDESTROY handler has returned. The links go first, so PostNcDestroy already
// sees an object without a window.
void CWnd::FinishDestroy()
{
    HWND hwnd = m_hWnd;
    if (hwnd) {
        if (afx_wnd::UserDataWindow(hwnd) == this)
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        afx_wnd::UnmapWindow(hwnd, this);
    }
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
    PostNcDestroy();  // may delete this
}

// ---------------------------------------------------------------------------
// CWnd: message handling

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // FALSE means that no handler took the message, and the default procedure then supplies the
    // result.
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Messages that controls send to their parent are first offered to the control's own object. If
// that declines, they continue to this window's message map like any other message.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    LRESULT r = 0;
    switch (message) {
    case WM_COMMAND:
        if (OnCommand(wParam, lParam)) {
            *result = 0;
            return TRUE;
        }
        break;
    case WM_NOTIFY:
        if (OnNotify(wParam, lParam, &r)) {
            *result = r;
            return TRUE;
        }
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // For the colour messages lParam is the control's handle.
        if (ReflectLastMsg(reinterpret_cast<HWND>(lParam), &r)) {
            *result = r;
            return TRUE;
        }
        break;
    case WM_DRAWITEM:
        // Menus draw through the window itself; every control (whatever its
        // id, 0 included) draws through its own object.
        if (lParam && reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->CtlType != ODT_MENU &&
            ReflectLastMsg(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem, &r)) {
            *result = r;
            return TRUE;
        }
        break;
    case WM_MEASUREITEM:
        // This message carries only the control's id, so the window has to be looked up; id 0
        // stands for a menu and is not reflected.
        if (wParam != 0 && ReflectLastMsg(::GetDlgItem(m_hWnd, static_cast<int>(wParam)), &r)) {
            *result = r;
            return TRUE;
        }
        break;
    // ReflectChildNotify has no case for this message or WM_DELETEITEM, so unless the control's
    // class overrides OnChildNotify they go on to this window's map.
    case WM_COMPAREITEM:
        if (lParam && ReflectLastMsg(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)->hwndItem, &r)) {
            *result = r;
            return TRUE;
        }
        break;
    case WM_DELETEITEM:
        if (lParam && ReflectLastMsg(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)->hwndItem, &r)) {
            *result = r;
            return TRUE;
        }
        break;
    default:
        break;
    }
    return DispatchMapMessage(AfxEntryMessage, message, wParam, lParam, result);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // For a subclassed control this is the procedure it had before, which gives it its normal
    // behaviour.
    if (m_pfnSuper)
        return CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Repeats the message as it arrived, so a handler that changes its own parameter values does not
// affect it. It goes past the message map, so a handler can call it without being entered again.
LRESULT CWnd::Default()
{
    const MSG& m = AfxGetThreadState().lastMessage;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

const MSG* CWnd::GetCurrentMessage()
{
    // Points into the thread state, which the next message overwrites; copy it to keep it longer.
    return &AfxGetThreadState().lastMessage;
}

BOOL CWnd::PreTranslateMessage(MSG* msg)
{
    if (msg != nullptr && (m_nFlags & WF_TOOLTIPS) != 0)
        FilterToolTipMessage(msg);
    // The tool tip only watches, so the message always continues to normal dispatch.
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    int code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control == nullptr) {
        // Both sources get the same code: wParam 0x00010064 with a null lParam is accelerator 100
        // with code 1, and is routed as command 100 with CN_COMMAND.
        code = CN_COMMAND;  // a menu (0) or an accelerator (1)
    } else {
        if (ReflectLastMsg(control))
            return TRUE;  // the control handled its own notification
    }
    // Here code is CN_COMMAND or, for a control that declined, its own notification code.
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr)
        return FALSE;
    // The sending control's object goes first; this window's notify entries are tried only if it
    // declines.
    if (header->hwndFrom && ReflectLastMsg(header->hwndFrom, result))
        return TRUE;
    return DispatchMapMessage(AfxEntryNotify, WM_NOTIFY, wParam, lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Collected locally, so the caller's result changes only when a handler took the message.
    LRESULT r = 0;
    BOOL handled = FALSE;
    switch (message) {
    case WM_COMMAND:
        handled = DispatchMapMessage(AfxEntryReflectCommand, message, wParam, lParam, &r);
        break;
    case WM_NOTIFY:
        handled = DispatchMapMessage(AfxEntryReflectNotify, message, wParam, lParam, &r);
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // A null brush leaves the colours to the parent.
        handled = DispatchMapMessage(AfxEntryReflectCtlColor, message, wParam, lParam, &r) && r != 0;
        break;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        handled = DispatchMapMessage(AfxEntryReflectMessage, message, wParam, lParam, &r);
        break;
    default:
        break;
    }
    if (handled && result)
        *result = r;
    return handled;
}

// Reads the message from the thread state, so it is meaningful only while the parent is still
// handling that message.
BOOL CWnd::SendChildNotifyLastMsg(LRESULT* result)
{
    const MSG& m = AfxGetThreadState().lastMessage;
    return OnChildNotify(m.message, m.wParam, m.lParam, result);
}

BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result)
{
    // Only a permanent object can have handlers of its own. A null child, as from a failed
    // GetDlgItem, simply gives FALSE.
    CWnd* wnd = FromHandlePermanent(child);
    return wnd ? wnd->SendChildNotifyLastMsg(result) : FALSE;
}
