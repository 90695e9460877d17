// The common-controls tip of the Windows layer. It replaces the thread's
// tool tip so that a hint taller than the control proposes wraps into a
// window of its own size, placed beside the point the control last asked
// about and kept on the screen, and painted by the control itself.
#include "OvkYToolTip.h"

#include <memory>

#include "Win32Handles.h"

namespace {
namespace ovky_tool_tip_ctrl {

// Process-wide, on the user-interface thread only: the remembered
// position (left and top; empty at start, on hiding and on destruction)
// and whether a control of this class exists.
RECT g_tipPosition = {0, 0, 0, 0};
bool g_installed = false;

// Measuring and painting share these flags so that the painted lines match the measured box.
const UINT kTextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_EXTERNALLEADING | DT_NOPREFIX;

}  // namespace ovky_tool_tip_ctrl
}  // namespace

BEGIN_MESSAGE_MAP(OvkYToolTipCtrl, CToolTipCtrl)
ON_WM_WINDOWPOSCHANGING()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_MESSAGE(TTM_WINDOWFROMPOINT, OnWindowFromPoint)
END_MESSAGE_MAP()

bool OvkYToolTipCtrl::IsInstalled()
{
    using namespace ovky_tool_tip_ctrl;
    return g_installed;
}

RECT OvkYToolTipCtrl::GetTipPosition()
{
    using namespace ovky_tool_tip_ctrl;
    return g_tipPosition;
}

// Puts a new control into the thread's tool tip slot. It does nothing while one is installed or
// when neither the owner nor the main window has a window handle.
void OvkYToolTipCtrl::Install(CWnd* owner, UINT delay)
{
    using namespace ovky_tool_tip_ctrl;
    if (g_installed)
        return;
    CWnd* tipOwner = owner ? owner : AfxGetMainWnd();
    if (!tipOwner || !tipOwner->GetSafeHwnd())
        return;
    std::unique_ptr<OvkYToolTipCtrl> tip(new OvkYToolTipCtrl);
    // The slot owns its control: the one there goes first.
    AFX_MODULE_THREAD_STATE* state = AfxGetModuleThreadState();
    if (state->m_pToolTip) {
        state->m_pToolTip->DestroyWindow();
        delete state->m_pToolTip;
        state->m_pToolTip = nullptr;
    }
    // On failure the unique_ptr deletes the control and g_installed stays false, so a later mouse
    // message can try again.
    if (!tip->Create(tipOwner, TTS_ALWAYSTIP | TTS_NOPREFIX))
        return;
    tip->SetDelayTime(delay);
    // Ownership passes to the slot once the window exists.
    state->m_pToolTip = tip.release();
    g_installed = true;
}

// Decides from a mouse message whether a tip should be installed. Messages other than moves and
// button releases are ignored, as are those that arrive while a button is held down.
void OvkYToolTipCtrl::OnMouseMessage(const MSG* message, CWnd* owner, UINT delay)
{
    using namespace ovky_tool_tip_ctrl;
    if (!message || !owner || !owner->GetSafeHwnd())
        return;
    switch (message->message) {
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        break;
    default:
        return;
    }
    if (::GetKeyState(VK_LBUTTON) < 0 || ::GetKeyState(VK_RBUTTON) < 0 || ::GetKeyState(VK_MBUTTON) < 0)
        return;
    // From the message's window up to the owner; a window with tool tips
    // of its own, or the top without meeting the owner, ends it.
    for (HWND w = message->hwnd;; w = ::GetParent(w)) {
        if (!w)
            return;
        if (w == owner->GetSafeHwnd())
            break;
        // Finds only windows that already have a permanent CWnd; a plain window yields null and
        // the walk goes on to its parent.
        CWnd* wnd = CWnd::FromHandlePermanent(w);
        if (wnd && wnd->AreToolTipsEnabled())
            return;
    }
    CWnd* tipOwner = owner->GetTopLevelParent();
    if (!tipOwner)
        return;
    CToolTipCtrl* slot = AfxGetModuleThreadState()->m_pToolTip;
    bool elsewhere = false;
    if (slot && slot->GetSafeHwnd()) {
        HWND o = ::GetWindow(slot->GetSafeHwnd(), GW_OWNER);
        if (!o)
            o = ::GetParent(slot->GetSafeHwnd());
        elsewhere = o != tipOwner->GetSafeHwnd();
    }
    if (elsewhere || !g_installed)
        Install(tipOwner, delay);
}

// Works out size and place from its arguments alone, without touching the window. It returns
// false, with pos and tipPosition unchanged, when the text is no taller than the height the
// control proposed.
bool OvkYToolTipCtrl::ArrangeTip(WINDOWPOS* pos, const RECT& measured, SIZE grow, SIZE screen, POINT hotSpot,
                                 POINT lastPoint, RECT* tipPosition)
{
    // The margin is added on both sides: text 200 by 48 with grow 2 by 2 gives a window of 204 by
    // 52.
    const int width = measured.right - measured.left + 2 * grow.cx;
    const int height = measured.bottom - measured.top + 2 * grow.cy;
    if (measured.bottom - measured.top <= pos->cy)
        return false;
    int top;
    // A tip above the point keeps its bottom edge and grows upwards: y 100, height 20 and a new
    // height of 52 give top 68, so the bottom stays at 120. Otherwise it keeps its top if it fits
    // on the screen, or moves above the point by its height and the cursor's hot spot.
    if (pos->y < lastPoint.y)
        top = pos->y + pos->cy - height;
    else if (pos->y + height <= screen.cy)
        top = pos->y;
    else
        top = lastPoint.y - height - hotSpot.y;
    int left;
    // A tip proposed left of the point starts at the point if there is room, or else ends one
    // pixel before the screen edge: width 204 on a 1920 screen gives left 1715.
    if (pos->x >= lastPoint.x)
        left = pos->x;
    else if (lastPoint.x + width < screen.cx)
        left = lastPoint.x;
    else
        left = screen.cx - width - 1;
    tipPosition->left = left;
    tipPosition->top = top;
    tipPosition->right = left + width;
    tipPosition->bottom = top + height;
    pos->cx = width;
    pos->cy = height;
    // With these flags set the new size would be ignored or not redrawn.
    pos->flags &= ~(SWP_NOSIZE | SWP_NOREDRAW);
    return true;
}

// Sizing and moving arrive as separate requests. A sizing request computes the tip's rectangle and
// stores it in g_tipPosition, a later move takes its place from there, and hiding empties it so
// that the next hint is measured afresh.
void OvkYToolTipCtrl::OnWindowPosChanging(WINDOWPOS* pos)
{
    using namespace ovky_tool_tip_ctrl;
    if (pos->flags & SWP_HIDEWINDOW)
        ::SetRectEmpty(&g_tipPosition);
    if ((pos->flags & SWP_NOSIZE) && !(pos->flags & SWP_NOMOVE)) {
        // A move: the remembered place, shown without activation.
        if (g_tipPosition.left != 0 || g_tipPosition.top != 0) {
            pos->x = g_tipPosition.left;
            pos->y = g_tipPosition.top;
            pos->flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE;
        }
    } else if (!(pos->flags & SWP_NOSIZE)) {
        m_ownPaint = FALSE;
        // The rectangle is already known for this showing, so its size is used again without
        // measuring.
        if (!::IsRectEmpty(&g_tipPosition)) {
            pos->cx = g_tipPosition.right - g_tipPosition.left;
            pos->cy = g_tipPosition.bottom - g_tipPosition.top;
            pos->flags &= ~(SWP_NOSIZE | SWP_NOREDRAW);
            m_ownPaint = TRUE;
        } else {
            CString text;
            GetWindowText(text);
            if (!text.IsEmpty()) {
                win32::WindowDC dc(m_hWnd);
                if (!dc) {
                    ::SetRectEmpty(&g_tipPosition);
                } else {
                    // The rectangle is so large that in practice the text breaks at its own line
                    // breaks and not at the width.
                    RECT measured = {0, 0, 32767, 32767};
                    {
                        // The inner block puts the old font back before the context is released.
                        const win32::SelectedObject font(dc.get(), reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
                        ::DrawTextA(dc.get(), text, -1, &measured, DT_CALCRECT | kTextFormat);
                    }
                    dc.reset();
                    OvkYIconInfo cursor(::GetCursor());
                    const POINT hot = {static_cast<LONG>(cursor.GetInfo().xHotspot),
                                       static_cast<LONG>(cursor.GetInfo().yHotspot)};
                    const SIZE grow = {::GetSystemMetrics(SM_CYBORDER) + 1, ::GetSystemMetrics(SM_CXBORDER) + 1};
                    const SIZE screen = {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
                    if (ArrangeTip(pos, measured, grow, screen, hot, m_lastPoint, &g_tipPosition))
                        m_ownPaint = TRUE;
                }
            }
        }
    }
    // The message's parameter points to the same WINDOWPOS, so the control carries on with the
    // changed values.
    Default();
}

void OvkYToolTipCtrl::OnPaint()
{
    using namespace ovky_tool_tip_ctrl;
    // The control's own painting has to run before a CPaintDC exists, because BeginPaint would
    // validate the area and leave it nothing to paint.
    if (!m_ownPaint) {
        Default();
        return;
    }
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, ::GetSysColor(COLOR_INFOBK));
    CString text;
    GetWindowText(text);
    if (text.IsEmpty())
        return;
    // The saved state brings back the original font and colours before the paint context ends.
    const int saved = dc.SaveDC();
    ::SelectObject(dc.GetSafeHdc(), reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    dc.SetTextColor(::GetSysColor(COLOR_INFOTEXT));
    dc.SetBkColor(::GetSysColor(COLOR_INFOBK));
    ::InflateRect(&r, -1, -1);
    ::DrawTextA(dc.GetSafeHdc(), text, -1, &r, kTextFormat);
    dc.RestoreDC(saved);
}

// Clearing g_installed lets the next suitable mouse message install a new control.
void OvkYToolTipCtrl::OnDestroy()
{
    using namespace ovky_tool_tip_ctrl;
    ::SetRectEmpty(&g_tipPosition);
    g_installed = false;
    CToolTipCtrl::OnDestroy();
}

LRESULT OvkYToolTipCtrl::OnWindowFromPoint(WPARAM, LPARAM lParam)
{
    // The point is recorded while the tip is hidden, so it stays at the place that brought the tip
    // up and later queries do not shift the layout.
    if (!IsWindowVisible() && lParam)
        m_lastPoint = *reinterpret_cast<const POINT*>(lParam);
    return Default();
}
