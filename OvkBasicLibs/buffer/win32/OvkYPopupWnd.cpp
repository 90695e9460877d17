// The pop-up base and the self-drawn hint window. While shown, the hint
// holds the mouse capture so that it sees the mouse leave its hot rectangle;
// the moves and clicks it receives are passed on to its owner.
#include "OvkYToolTip.h"

#include "OvkYBase.h"
#include "Win32Handles.h"

namespace {
namespace ovky_popup_wnd {

// "MS PGothic" in the Shift-JIS code page.
const char kFace[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
const int kShiftJisCharset = 128;

}  // namespace ovky_popup_wnd
}  // namespace

BEGIN_MESSAGE_MAP(OvkYPopupWnd, CWnd)
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

BOOL OvkYPopupWnd::Create(CWnd* owner, const RECT& rect, const char* title, DWORD style)
{
    m_owner = owner;
    return CreateEx(0, AfxRegisterWndClass(0), title, style, rect, owner, 0);
}

void OvkYPopupWnd::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    // A hint never keeps the activation: it goes back where it came from.
    if (state != WA_INACTIVE && other && other->GetSafeHwnd()) {
        ::SetActiveWindow(other->GetSafeHwnd());
        return;
    }
    CWnd::OnActivate(state, other, minimized);
}

void OvkYPopupWnd::ForwardToOwner(UINT message, UINT flags, POINT point)
{
    if (!m_owner || !m_owner->GetSafeHwnd())
        return;
    ::ClientToScreen(m_hWnd, &point);
    ::ScreenToClient(m_owner->GetSafeHwnd(), &point);
    ::SendMessageA(m_owner->GetSafeHwnd(), message, flags, MAKELPARAM(point.x, point.y));
}

BEGIN_MESSAGE_MAP(OvkYToolTipWnd, OvkYPopupWnd)
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

OvkYToolTipWnd::OvkYToolTipWnd()
    : m_face(ovky_popup_wnd::kFace), m_textColor(::GetSysColor(COLOR_INFOTEXT)),
      m_backColor(::GetSysColor(COLOR_INFOBK))
{ }

void OvkYToolTipWnd::ShowTip(const char* text, POINT point, const RECT& hot, UINT time, BOOL atPoint)
{
    if (!GetSafeHwnd() || !text || !*text || ::IsRectEmpty(&hot) || !::PtInRect(&hot, point))
        return;
    m_text = text;
    m_point = point;
    m_hot = hot;

    // One line per run of text between line feeds: 14 pixels each, 2 more in all;
    // the widest line plus 4.
    m_lines.RemoveAll();
    int width = 0;
    const win32::WindowDC dc(m_hWnd);
    for (int start = 0;;) {
        const int end = m_text.Find('\n', start);
        const CString line = end < 0 ? m_text.Mid(start) : m_text.Mid(start, end - start);
        m_lines.Add(line);
        const int w = OvkYBase::GetTextWidth(dc.get(), line, kFontHeight, m_face);
        width = w > width ? w : width;
        if (end < 0)
            break;
        start = end + 1;
    }
    width += 4;
    const int height = kLineHeight * static_cast<int>(m_lines.GetSize()) + 2;

    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN), screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    int x = point.x;
    int y = point.y + 22;
    if (point.y + 22 + (hot.bottom - hot.top) >= screenHeight)
        y = point.y - height - 2;
    if (atPoint)
        y = point.y;
    if (x + width > screenWidth)
        x = screenWidth - width;

    if (m_timerRunning)
        KillTimer(kTimer);
    m_timerRunning = SetTimer(kTimer, time) != 0;
    ::SetWindowPos(m_hWnd, HWND_TOP, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (!m_capturing) {
        m_previousCapture = ::SetCapture(m_hWnd);
        m_capturing = TRUE;
    }
}

void OvkYToolTipWnd::HideTip()
{
    // A hint hidden for any reason (its time, the pointer leaving the hot
    // rectangle, a click) takes its timer with it.
    if (m_timerRunning && GetSafeHwnd())
        KillTimer(kTimer);
    m_timerRunning = FALSE;
    m_text.Empty();
    ::SetRectEmpty(&m_hot);
    if (GetSafeHwnd())
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_capturing) {
        if (m_previousCapture && ::IsWindow(m_previousCapture))
            ::SetCapture(m_previousCapture);
        else
            ::ReleaseCapture();
        m_previousCapture = nullptr;
        m_capturing = FALSE;
    }
}

void OvkYToolTipWnd::OnTimer(UINT_PTR id)
{
    if (id != kTimer) {
        OvkYPopupWnd::OnTimer(id);
        return;
    }
    HideTip();
}

void OvkYToolTipWnd::OnMouseMove(UINT flags, CPoint point)
{
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    if (m_timerRunning && !::PtInRect(&m_hot, screen))
        HideTip();
    ForwardToOwner(WM_MOUSEMOVE, flags, point);
}

void OvkYToolTipWnd::OnLButtonDown(UINT flags, CPoint point)
{
    HideTip();
    ForwardToOwner(WM_LBUTTONDOWN, flags, point);
}

void OvkYToolTipWnd::OnRButtonDown(UINT flags, CPoint point)
{
    HideTip();
    ForwardToOwner(WM_RBUTTONDOWN, flags, point);
}

void OvkYToolTipWnd::OnPaint()
{
    using namespace ovky_popup_wnd;
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    CBrush brush;
    if (brush.CreateSolidBrush(m_backColor)) {
        CBrush* old = dc.SelectObject(&brush);
        dc.Rectangle(&r);
        dc.SelectObject(old);
    }
    ::InflateRect(&r, -2, -2);
    for (INT_PTR i = 0; i < m_lines.GetSize(); ++i)
        OvkYBase::DrawTextAt(dc.GetSafeHdc(), r.left, r.top + kLineHeight * static_cast<int>(i), m_lines[i],
                             m_textColor, kFontHeight, 400, TRANSPARENT, m_face, m_backColor, kShiftJisCharset);
}

void OvkYToolTipWnd::OnDestroy()
{
    OvkYPopupWnd::OnDestroy();
    HideTip();
}
