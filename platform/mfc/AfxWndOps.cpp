/*
 * Carries out CWnd's operations on an existing window: finding relatives, changing style, text and
 * position, and showing tool tips. Most pass m_hWnd straight to the system. Windows of one thread
 * share a single tip window holding at most one tool, and FilterToolTipMessage exchanges that tool
 * as the mouse moves. The handlers at the end ignore their parameters and call Default, which
 * repeats the thread's current message to the default procedure, so they count only where a
 * derived class has no handler of its own or calls the base.
 */
#include "afxwin.h"

#include "afximpl.h"

// ---------------------------------------------------------------------------
// Relatives

CWnd* CWnd::GetOwner() const
{
    // Without an explicit owner the parent takes that role.
    return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent();
}

namespace {
namespace afx_wnd_ops {

// The thread's tool tip and the one tool it holds.
struct ThreadToolTip {
    HWND tip = nullptr;
    HWND owner = nullptr;  // window whose OnToolHitTest gave the tool
    // -1 means that the tip holds no tool.
    INT_PTR hit = -1;
    // A copy of what was added, because removing a tool needs the same window and id again.
    TTTOOLINFOA tool = {};
};
thread_local ThreadToolTip t_toolTip;

void RemoveThreadTool()
{
    if (t_toolTip.tip != nullptr && t_toolTip.hit != -1)
        ::SendMessageA(t_toolTip.tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&t_toolTip.tool));
    t_toolTip.hit = -1;
    t_toolTip.owner = nullptr;
}

}  // namespace afx_wnd_ops
}  // namespace

BOOL CWnd::EnableToolTips(BOOL enable)
{
    using namespace afx_wnd_ops;
    const BOOL old = AreToolTipsEnabled();
    m_nFlags = enable ? (m_nFlags | WF_TOOLTIPS) : (m_nFlags & ~WF_TOOLTIPS);
    // Only this window's tool is withdrawn; the tip itself stays for the thread's other windows.
    if (!enable && t_toolTip.owner == m_hWnd)
        RemoveThreadTool();
    // The tip is created on first use, and again if its window has been destroyed in the meantime.
    if (enable && (t_toolTip.tip == nullptr || !::IsWindow(t_toolTip.tip))) {
        t_toolTip.tip = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                          ::GetModuleHandleA(nullptr), nullptr);
        // A new tip holds no tools, so what was remembered about the old one is dropped.
        t_toolTip.hit = -1;
        t_toolTip.owner = nullptr;
    }
    return old;
}

HWND CWnd::GetThreadToolTip()
{
    using namespace afx_wnd_ops;
    return t_toolTip.tip;
}

// Returns the id of the child under the point, or -1 for none; a child with id 0 counts as none.
INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFOA* info) const
{
    HWND child = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    // The system returns the window itself when the point is on no child.
    if (child == nullptr || child == m_hWnd)
        return -1;
    const int id = ::GetDlgCtrlID(child);
    if (id == 0)
        return -1;
    if (info != nullptr) {
        info->hwnd = m_hWnd;
        // With TTF_IDISHWND the tool is the child window itself, so no rectangle is needed. The
        // text callback makes the tip ask this window for the text when it is about to show.
        info->uId = reinterpret_cast<UINT_PTR>(child);
        info->uFlags = TTF_IDISHWND;
        info->lpszText = LPSTR_TEXTCALLBACKA;
    }
    return id;
}

void CWnd::FilterToolTipMessage(MSG* msg)
{
    using namespace afx_wnd_ops;
    const UINT m = msg->message;
    if (m != WM_MOUSEMOVE && m != WM_LBUTTONDOWN && m != WM_LBUTTONUP && m != WM_RBUTTONDOWN && m != WM_RBUTTONUP &&
        m != WM_MBUTTONDOWN && m != WM_MBUTTONUP)
        return;
    // Messages for child windows count too, since the mouse is usually over a control.
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))
        return;
    if (t_toolTip.tip == nullptr || !::IsWindow(t_toolTip.tip))
        return;
    // The coordinates belong to the window that got the message, so they are converted to this
    // window's before the hit test.
    POINT p = {static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))};
    ::MapWindowPoints(msg->hwnd, m_hWnd, &p, 1);
    TTTOOLINFOA info = {};
    info.cbSize = sizeof(info);
    const INT_PTR hit = OnToolHitTest(CPoint(p.x, p.y), &info);
    // The owner is compared as well because two windows may return the same hit number for
    // different tools.
    if (hit != t_toolTip.hit || t_toolTip.owner != m_hWnd) {
        RemoveThreadTool();
        if (hit != -1) {
            if (info.hwnd == nullptr)
                info.hwnd = m_hWnd;
            // A tool that is not a window and has no rectangle is taken to cover the whole client
            // area.
            if (::IsRectEmpty(&info.rect) && !(info.uFlags & TTF_IDISHWND))
                ::GetClientRect(m_hWnd, &info.rect);
            ::SendMessageA(t_toolTip.tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
            t_toolTip.tool = info;
            t_toolTip.hit = hit;
            t_toolTip.owner = m_hWnd;
        }
    }
    if (hit != -1) {
        // Relayed after the exchange above, so the tip already knows the tool the mouse is over.
        MSG relay = *msg;
        ::SendMessageA(t_toolTip.tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
    }
}

CWnd* CWnd::GetTopLevelParent() const
{
    HWND hwnd = m_hWnd;
    // The style decides, not GetParent alone: for an owned popup GetParent returns the owner, and
    // the climb would leave the popup.
    while (hwnd && (::GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD)) {
        HWND parent = ::GetParent(hwnd);
        if (parent == nullptr)
            break;
        hwnd = parent;
    }
    return FromHandle(hwnd);
}

// Chooses an owner for a dialog or popup: the given window, else the main window, else the
// thread's active window if there is no main window object. The result may be null.
CWnd* CWnd::GetSafeOwner(CWnd* parent, HWND* topLevel)
{
    HWND hwnd = parent ? parent->m_hWnd : nullptr;
    if (hwnd == nullptr) {
        CWnd* main = AfxGetMainWnd();
        hwnd = main ? main->m_hWnd : ::GetActiveWindow();
    }
    // A child cannot own a popup: climb to its top-level window.
    while (hwnd && (::GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD))
        hwnd = ::GetParent(hwnd);
    if (topLevel)
        *topLevel = hwnd;
    return FromHandle(hwnd);
}

namespace {
namespace afx_wnd_ops {

// Searches depth first in z-order: a child's whole subtree comes before its next sibling, so a
// deeper match can win over a shallower one. With onlyPermanent a match without an object is
// passed over, but its children are still searched.
HWND FindDescendant(HWND parent, int id, BOOL onlyPermanent)
{
    for (HWND child = ::GetTopWindow(parent); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == id && (!onlyPermanent || CWnd::FromHandlePermanent(child)))
            return child;
        if (HWND found = FindDescendant(child, id, onlyPermanent))
            return found;
    }
    return nullptr;
}

}  // namespace afx_wnd_ops
}  // namespace

CWnd* CWnd::GetDescendantWindow(int id, BOOL onlyPermanent) const
{
    HWND found = afx_wnd_ops::FindDescendant(m_hWnd, id, onlyPermanent);
    // With onlyPermanent no temporary wrapper is made; when nothing is found the result is null
    // either way.
    return onlyPermanent ? FromHandlePermanent(found) : FromHandle(found);
}

namespace {
namespace afx_wnd_ops {

void SendToDescendants(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyPermanent)
{
    for (HWND child = ::GetTopWindow(parent); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!onlyPermanent) {
            ::SendMessageA(child, message, wParam, lParam);
        } else if (CWnd* wnd = CWnd::FromHandlePermanent(child)) {
            wnd->SendMessage(message, wParam, lParam);
        }
        // Goes below children that have no object too, so permanent objects deeper down still get
        // the message.
        if (deep)
            SendToDescendants(child, message, wParam, lParam, deep, onlyPermanent);
    }
}

}  // namespace afx_wnd_ops
}  // namespace

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyPermanent)
{
    afx_wnd_ops::SendToDescendants(m_hWnd, message, wParam, lParam, deep, onlyPermanent);
}

// ---------------------------------------------------------------------------
// Style, text and geometry

namespace {
namespace afx_wnd_ops {

BOOL ModifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags)
{
    DWORD style = static_cast<DWORD>(::GetWindowLongPtrA(hwnd, index));
    // Removal comes first, so a bit in both masks ends up set: style 5, remove 4, add 6 gives 1,
    // then 7.
    DWORD wanted = (style & ~remove) | add;
    // FALSE means that nothing had to change, and then no repositioning takes place either.
    if (style == wanted)
        return FALSE;
    ::SetWindowLongPtrA(hwnd, index, static_cast<LONG_PTR>(wanted));
    // Extra flags such as SWP_FRAMECHANGED make the system apply the new style to the frame; size,
    // position and z-order stay untouched.
    if (flags)
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

}  // namespace afx_wnd_ops
}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    return afx_wnd_ops::ModifyLong(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags)
{
    return afx_wnd_ops::ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

void CWnd::GetWindowText(CString& text) const
{
    int n = ::GetWindowTextLengthA(m_hWnd);
    int got = ::GetWindowTextA(m_hWnd, text.GetBuffer(n + 1), n + 1);
    // The announced length may be larger than the real one, so the string is cut to the number of
    // characters actually copied.
    text.ReleaseBuffer(got >= 0 ? got : 0);
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    HWND item = ::GetDlgItem(m_hWnd, id);
    if (item == nullptr) {
        // A missing control thus looks the same as one with empty text.
        text.Empty();
        return 0;
    }
    FromHandle(item)->GetWindowText(text);
    return text.GetLength();
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type)
{
    if (caption == nullptr) {
        char path[MAX_PATH] = "";
        ::GetModuleFileNameA(nullptr, path, MAX_PATH);
        CString title(path);
        // Keeps the file name: in C:\Apps\Edit.exe the last backslash is at 7, so the title starts
        // at 8. With no backslash, -1 + 1 keeps the whole text.
        title = title.Mid(title.ReverseFind('\\') + 1);
        return ::MessageBoxA(m_hWnd, text ? text : "", title, type);
    }
    return ::MessageBoxA(m_hWnd, text ? text : "", caption, type);
}

// Both corners are mapped in one call, which lets the system swap left and right for a mirrored
// window and keep the rectangle ordered.
void CWnd::ClientToScreen(RECT* r) const
{
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(r), 2);
}

void CWnd::ScreenToClient(RECT* r) const
{
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(r), 2);
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags)
{
    // A null window means the top of the z-order, unless flags contains SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    RECT self;
    ::GetWindowRect(m_hWnd, &self);
    int w = self.right - self.left, h = self.bottom - self.top;
    DWORD style = GetStyle();
    RECT area, center;
    if (style & WS_CHILD) {
        // Within the parent's client area, in its coordinates.
        HWND parent = ::GetParent(m_hWnd);
        ::GetClientRect(parent, &area);
        // area limits the final position, while center is what the window is centred on; they
        // differ when another owner is given.
        center = area;
        if (alternateOwner) {
            ::GetWindowRect(alternateOwner->m_hWnd, &center);
            ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&center), 2);
        }
    } else {
        HWND owner = alternateOwner ? alternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
        // Uses the owner's monitor, so the window appears on the same screen; the work area leaves
        // out the taskbar.
        HMONITOR monitor = ::MonitorFromWindow(owner ? owner : m_hWnd, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info = {};
        info.cbSize = sizeof(info);
        ::GetMonitorInfoA(monitor, &info);
        area = info.rcWork;
        center = area;
        // A hidden or minimized owner has no useful position, so the work area is used instead.
        if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
            ::GetWindowRect(owner, &center);
    }
    // For a centre from 100 to 500 and a width of 200 this gives (600 - 200) / 2 = 200.
    int x = (center.left + center.right - w) / 2;
    int y = (center.top + center.bottom - h) / 2;
    // Keep the window inside the available area.
    if (x + w > area.right)
        x = area.right - w;
    // Tested after the right edge so that the left one wins: a width of 1000 in an area from 0 to
    // 800 gives -200, then 0, keeping the caption's start visible.
    if (x < area.left)
        x = area.left;
    if (y + h > area.bottom)
        y = area.bottom - h;
    if (y < area.top)
        y = area.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::ReleaseDC(CDC* dc)
{
    if (dc == nullptr)
        return 0;
    return ::ReleaseDC(m_hWnd, dc->m_hDC);
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const
{
    info->cbSize = sizeof(*info);
    // Only the fields named in mask are filled in; the caller's own cbSize and fMask are
    // overwritten.
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, bar, info);
}

// ---------------------------------------------------------------------------
// Default handlers: the message goes on to the default procedure.

int CWnd::OnCreate(LPCREATESTRUCTA)
{
    // A result of -1 makes the creation fail.
    return static_cast<int>(Default());
}
void CWnd::OnDestroy()
{
    Default();
}
void CWnd::OnNcDestroy()
{
    // The object is unlinked by CallWndProc afterwards, so that does not depend on an override
    // calling this.
    Default();
}
void CWnd::OnClose()
{
    // The system's default destroys the window; an override that does not call this keeps it open.
    Default();
}
void CWnd::OnPaint()
{
    // An override that paints with BeginPaint should not call this as well, since the update
    // region is then already validated.
    Default();
}
void CWnd::OnNcPaint()
{
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnSize(UINT, int, int)
{
    Default();
}
void CWnd::OnSizing(UINT, LPRECT)
{
    Default();
}
void CWnd::OnMove(int, int)
{
    Default();
}
void CWnd::OnTimer(UINT_PTR)
{
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint)
{
    // The system's default turns this message into WM_CONTEXTMENU, so an override that leaves it
    // out gets no context menu message from the click.
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnNcLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnNcLButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnNcMouseMove(UINT, CPoint)
{
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT)
{
    // The system's default handles keys such as Alt+F4 here.
    Default();
}
void CWnd::OnSysKeyUp(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSysChar(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSetFocus(CWnd*)
{
    Default();
}
void CWnd::OnKillFocus(CWnd*)
{
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*)
{
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*)
{
    Default();
}
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT)
{
    // The default may set the colours of the device context, so an override should call this first
    // and set its own afterwards.
    return reinterpret_cast<HBRUSH>(Default());
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*)
{
    Default();
}
void CWnd::OnWindowPosChanging(WINDOWPOS*)
{
    Default();
}
void CWnd::OnWindowPosChanged(WINDOWPOS*)
{
    // The system's default sends WM_SIZE and WM_MOVE from here; without this call OnSize and
    // OnMove are not reached by that route.
    Default();
}
BOOL CWnd::OnHelpInfo(HELPINFO*)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnShowWindow(BOOL, UINT)
{
    Default();
}
void CWnd::OnActivate(UINT, CWnd*, BOOL)
{
    Default();
}
void CWnd::OnActivateApp(BOOL, DWORD)
{
    Default();
}
LRESULT CWnd::OnNcHitTest(CPoint)
{
    return Default();
}
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    Default();
}
void CWnd::OnCaptureChanged(CWnd*)
{
    Default();
}
void CWnd::OnContextMenu(CWnd*, CPoint)
{
    Default();
}
void CWnd::OnDropFiles(HDROP)
{
    Default();
}
void CWnd::OnSysCommand(UINT, LPARAM)
{
    // Moving, sizing, minimizing and closing from the system menu happen in the default, so
    // commands an override does not handle must reach it.
    Default();
}
UINT CWnd::OnGetDlgCode()
{
    // For a subclassed control the earlier procedure answers, so its keyboard needs in a dialog
    // are kept.
    return static_cast<UINT>(Default());
}
int CWnd::OnMouseActivate(CWnd*, UINT, UINT)
{
    return static_cast<int>(Default());
}
void CWnd::OnEnable(BOOL)
{
    Default();
}
void CWnd::OnSettingChange(UINT, const char*)
{
    Default();
}
void CWnd::OnSysColorChange()
{
    Default();
}
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT)
{
    Default();
}
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT)
{
    Default();
}
void CWnd::OnMenuSelect(UINT, UINT, HMENU)
{
    Default();
}
void CWnd::OnCancelMode()
{
    // The system's default releases the mouse capture and ends menu and scroll bar tracking.
    Default();
}
void CWnd::OnMouseLeave()
{
    Default();
}
void CWnd::OnEnterSizeMove()
{
    Default();
}
void CWnd::OnExitSizeMove()
{
    Default();
}
BOOL CWnd::OnQueryNewPalette()
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnPaletteChanged(CWnd*)
{
    Default();
}
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*)
{
    return static_cast<BOOL>(Default());
}
BOOL CWnd::OnDeviceChange(UINT, DWORD_PTR)
{
    return static_cast<BOOL>(Default());
}
