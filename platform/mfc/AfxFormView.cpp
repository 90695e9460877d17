// The form view: a child dialog from a template that scrolls its contents.
#include "afxdialog.h"

#include "afxmsg.h"

IMPLEMENT_DYNAMIC(CFormView, CDialog)

BEGIN_MESSAGE_MAP(CFormView, CDialog)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CFormView::CFormView(UINT templateId) : CDialog(templateId, nullptr) { }

CFormView::CFormView(const char* templateName) : CDialog(templateName, nullptr) { }

// Builds the dialog from its template, then turns it into a child window with the caller's style,
// id and rectangle. The class name, window name and create context are ignored. Without a parent
// it fails before a window exists.
BOOL CFormView::Create(const char*, const char*, DWORD style, const RECT& rect, CWnd* parent, UINT id, CCreateContext*)
{
    if (parent == nullptr || !CDialog::Create(m_lpszTemplateName, parent))
        return FALSE;
    // The template's own style gives way to the caller's child style.
    const DWORD keep = static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)) &
                       (DS_SETFONT | DS_CONTROL | WS_CLIPCHILDREN);
    ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>((style | WS_CHILD | keep) & ~(WS_POPUP | WS_CAPTION)));
    ::SetWindowLongPtrA(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(id));
    ::SetWindowPos(m_hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // Sent rather than posted, so OnInitialUpdate has filled the controls before the window is
    // shown below.
    SendMessage(WM_INITIALUPDATE);
    if (style & WS_VISIBLE)
        ::ShowWindow(m_hWnd, SW_SHOWNA);
    return TRUE;
}

BOOL CFormView::OnInitDialog()
{
    // The data exchange waits for the initial update.
    return FALSE;
}

LRESULT CFormView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

void CFormView::OnInitialUpdate()
{
    UpdateData(FALSE);
}

// Sizes count as pixels, since they are compared with the client rectangle; the first argument is
// ignored. Before the window exists the size is just stored, and a later OnSize applies it.
void CFormView::SetScrollSizes(int, SIZE total)
{
    m_totalSize = CSize(total.cx < 0 ? 0 : total.cx, total.cy < 0 ? 0 : total.cy);
    UpdateBars();
}

CPoint CFormView::GetScrollPosition() const
{
    return m_scrolled;
}

void CFormView::ScrollToPosition(POINT point)
{
    if (m_hWnd == nullptr)
        return;
    CRect c;
    GetClientRect(&c);
    // The furthest offset is content less client size: 500 wide in a client of 200 gives 300, so a
    // request for 350 stops at 300. Content that fits gives 0.
    const int maxX = m_totalSize.cx > c.Width() ? m_totalSize.cx - c.Width() : 0;
    const int maxY = m_totalSize.cy > c.Height() ? m_totalSize.cy - c.Height() : 0;
    const int x = point.x < 0 ? 0 : (point.x > maxX ? maxX : point.x);
    const int y = point.y < 0 ? 0 : (point.y > maxY ? maxY : point.y);
    // The children move by old offset less new: going from 0 to 40 shifts them by -40. m_scrolled
    // has to change with them, or the next shift would start from the wrong place.
    if (x != m_scrolled.x || y != m_scrolled.y) {
        ::ScrollWindowEx(m_hWnd, m_scrolled.x - x, m_scrolled.y - y, nullptr, nullptr, nullptr, nullptr,
                         SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
        m_scrolled = CPoint(x, y);
    }
    ::SetScrollPos(m_hWnd, SB_HORZ, x, TRUE);
    ::SetScrollPos(m_hWnd, SB_VERT, y, TRUE);
}

void CFormView::UpdateBars()
{
    // ShowScrollBar can change the client area and bring WM_SIZE back through OnSize into this
    // method; the flag stops that recursion.
    if (m_hWnd == nullptr || m_bInBars)
        return;
    m_bInBars = TRUE;
    // Twice: a bar that appears narrows the client area for the other.
    for (int pass = 0; pass < 2; ++pass) {
        CRect c;
        GetClientRect(&c);
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        // nMax is inclusive: a total of 500 gives 0 to 499, and with a page of 200 the last
        // position is 499 - 200 + 1 = 300, the limit ScrollToPosition uses.
        info.nMax = m_totalSize.cx > 0 ? m_totalSize.cx - 1 : 0;
        info.nPage = static_cast<UINT>(c.Width());
        ::ShowScrollBar(m_hWnd, SB_HORZ, m_totalSize.cx > c.Width());
        ::SetScrollInfo(m_hWnd, SB_HORZ, &info, TRUE);
        // Measured again because the horizontal bar may just have changed the height.
        GetClientRect(&c);
        info.nMax = m_totalSize.cy > 0 ? m_totalSize.cy - 1 : 0;
        info.nPage = static_cast<UINT>(c.Height());
        ::ShowScrollBar(m_hWnd, SB_VERT, m_totalSize.cy > c.Height());
        ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    }
    m_bInBars = FALSE;
    // A larger client lowers the limit: at offset 300 of 500, growing from 200 to 350 pulls the
    // contents back to 150.
    ScrollToPosition(m_scrolled);
}

void CFormView::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    UpdateBars();
}

void CFormView::ScrollBar(int bar, UINT code)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    if (!::GetScrollInfo(m_hWnd, bar, &info))
        return;
    int pos = info.nPos;
    switch (code) {
    case SB_LINEUP:
        pos -= 10;
        break;
    case SB_LINEDOWN:
        pos += 10;
        break;
    case SB_PAGEUP:
        pos -= static_cast<int>(info.nPage);
        break;
    case SB_PAGEDOWN:
        pos += static_cast<int>(info.nPage);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // Taken from GetScrollInfo because the position in the scroll message itself has just 16
        // bits.
        pos = info.nTrackPos;
        break;
    case SB_TOP:
        pos = 0;
        break;
    case SB_BOTTOM:
        // Past the last reachable position, but ScrollToPosition clamps it, as it does the line
        // and page steps.
        pos = info.nMax;
        break;
    default:
        return;
    }
    POINT p = {m_scrolled.x, m_scrolled.y};
    (bar == SB_HORZ ? p.x : p.y) = pos;
    ScrollToPosition(p);
}

void CFormView::OnHScroll(UINT code, UINT, CScrollBar*)
{
    ScrollBar(SB_HORZ, code);
}

void CFormView::OnVScroll(UINT code, UINT, CScrollBar*)
{
    ScrollBar(SB_VERT, code);
}
