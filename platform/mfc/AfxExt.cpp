/*
 * Draws a list box with a check mark per item, and a window split into panes by draggable bars.
 * The check list is owner-drawn: its window procedure watches strings come and go and keeps a
 * parallel vector of states in step, which drawing and clicking reach through GetCheck and
 * SetCheck. The splitter divides its client area in one direction only; m_ideal holds the pane
 * sizes, and layout, painting and hit testing all work out positions from it. A drag begins on
 * button down, and the new size is stored and laid out on button up.
 */
#include "afxext.h"

#include <vector>

IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CCheckListBox, CWnd)
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

// ---------------------------------------------------------------- check list

namespace {
namespace afx_ext {

// The check state per item, kept beside the window (the item data stays the
// caller's). Keyed by the window: a list box object is tied to one window.
struct CheckStates {
    HWND hwnd;
    std::vector<int> checks;
};
std::vector<CheckStates>& AllCheckStates()
{
    static std::vector<CheckStates> all;  // interface thread only
    return all;
}
// Adds an empty entry for a window seen for the first time, so even a lookup from GetCheck can
// grow the outer vector. Growth may move the entries, so a returned reference must not be kept
// while another window's entry may be added or erased.
std::vector<int>& ChecksOf(HWND hwnd)
{
    for (CheckStates& s : AllCheckStates())
        if (s.hwnd == hwnd)
            return s.checks;
    AllCheckStates().push_back({hwnd, {}});
    return AllCheckStates().back().checks;
}
void ForgetChecks(HWND hwnd)
{
    std::vector<CheckStates>& all = AllCheckStates();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].hwnd == hwnd) {
            all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

}  // namespace afx_ext
}  // namespace

BEGIN_MESSAGE_MAP(CCheckListBox, CListBox)
ON_WM_DRAWITEM_REFLECT()
ON_WM_MEASUREITEM_REFLECT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL CCheckListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // LBS_HASSTRINGS keeps the text in the control although the items are owner-drawn; without it
    // GetText in DrawItem would get item data instead of a string.
    style |= LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_CHILD;
    return CWnd::CreateEx(0, "LISTBOX", nullptr, style, rect, parent, id);
}

void CCheckListBox::PreSubclassWindow()
{
    CListBox::PreSubclassWindow();
}

// A square of at most 13 pixels, one in from the left edge and centred vertically. An item from y
// 32 to 48 is 16 high, so the box runs from 32 + 3 / 2 = 33 to 46. Drawing and clicking share it,
// so the mark and its hot area match.
CRect CCheckListBox::CheckBoxRect(const RECT& item)
{
    int size = item.bottom - item.top;
    if (size > 13)
        size = 13;
    int top = item.top + ((item.bottom - item.top) - size) / 2;
    return CRect(item.left + 1, top, item.left + 1 + size, top + size);
}

void CCheckListBox::SetCheck(int index, int check)
{
    std::vector<int>& checks = afx_ext::ChecksOf(m_hWnd);
    if (index < 0 || index >= GetCount())
        return;
    // The vector may be shorter than the list; items past its end count as unchecked until one of
    // them is set.
    if (static_cast<int>(checks.size()) < GetCount())
        checks.resize(static_cast<size_t>(GetCount()), 0);
    checks[static_cast<size_t>(index)] = check;
    RECT r;
    if (SendMessage(LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) != LB_ERR)
        InvalidateRect(&r, FALSE);
}

int CCheckListBox::GetCheck(int index) const
{
    const std::vector<int>& checks = afx_ext::ChecksOf(m_hWnd);
    if (index < 0 || index >= static_cast<int>(checks.size()))
        return 0;
    return checks[static_cast<size_t>(index)];
}

// The list box acts first, then a successful change is repeated on the state vector. Working on
// messages also catches strings added by a plain SendMessage.
LRESULT CCheckListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    using namespace afx_ext;
    // Handle values can be reused, so an entry left behind would hand its states to a later
    // window.
    if (message == WM_NCDESTROY)
        ForgetChecks(m_hWnd);  // the states go with the window
    LRESULT result = CListBox::WindowProc(message, wParam, lParam);
    switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
        // The result is the position the list box chose, which in a sorted list need not be the
        // end; errors are negative. With one stored state and a string placed at 3, the vector is
        // padded to 3 and gets a 0 at index 3. Later states move up with their items.
        if (result >= 0) {
            std::vector<int>& checks = ChecksOf(m_hWnd);
            size_t at = static_cast<size_t>(result);
            if (checks.size() < at)
                checks.resize(at, 0);
            checks.insert(checks.begin() + static_cast<std::ptrdiff_t>(at), 0);
        }
        break;
    case LB_DELETESTRING:
        if (result >= 0) {
            std::vector<int>& checks = ChecksOf(m_hWnd);
            if (wParam < checks.size())
                checks.erase(checks.begin() + static_cast<std::ptrdiff_t>(wParam));
        }
        break;
    case LB_RESETCONTENT:
        ChecksOf(m_hWnd).clear();
        break;
    default:
        break;
    }
    return result;
}

void CCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT item)
{
    item->itemHeight = 16;
}

void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT item)
{
    // The ID is -1 when the list is empty and there is no item to draw.
    if (item->itemID == static_cast<UINT>(-1))
        return;
    HDC dc = item->hDC;
    CRect r(item->rcItem);
    BOOL selected = (item->itemState & ODS_SELECTED) != 0;
    ::FillRect(dc, &r, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    CRect box = CheckBoxRect(r);
    int check = GetCheck(static_cast<int>(item->itemID));
    // 1 draws a tick and 2 the third state; other values leave the box empty.
    UINT state = DFCS_BUTTONCHECK | (check == 1 ? DFCS_CHECKED : 0) |
                 (check == 2 ? DFCS_BUTTON3STATE | DFCS_CHECKED : 0);
    ::DrawFrameControl(dc, &box, DFC_BUTTON, state);
    CString text;
    GetText(static_cast<int>(item->itemID), text);
    CRect textRect(box.right + 3, r.top, r.right, r.bottom);
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ::DrawTextA(dc, text, text.GetLength(), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    ::SetTextColor(dc, oldColour);
    ::SetBkMode(dc, oldMode);
    if (item->itemState & ODS_FOCUS)
        ::DrawFocusRect(dc, &r);
}

void CCheckListBox::OnLButtonDown(UINT flags, CPoint point)
{
    LRESULT hit = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    int index = LOWORD(hit);
    // The low word is the nearest item, so a click below the last one still names it; the
    // rectangle test that follows rules it out.
    if (HIWORD(hit) == 0 && index < GetCount()) {
        RECT r;
        if (SendMessage(LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) != LB_ERR &&
            CheckBoxRect(r).PtInRect(point)) {
            int check = GetCheck(index);
            // Two states cycle 0, 1, 0 and three cycle 0, 1, 2, 0.
            int states = (m_nStyle == BS_AUTO3STATE || m_nStyle == BS_3STATE) ? 3 : 2;
            SetCheck(index, (check + 1) % states);
            ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE),
                           reinterpret_cast<LPARAM>(m_hWnd));
        }
    }
    // The list box still gets the click and can select the item, after the parent has heard of the
    // new check state.
    CListBox::OnLButtonDown(flags, point);
}

// ---------------------------------------------------------------- splitter

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_CANCELMODE()
END_MESSAGE_MAP()

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id)
{
    // One of the two counts must be 1. The limit of 16 matches the index range the info methods
    // accept for m_ideal and m_min.
    if (rows < 1 || cols < 1 || (rows != 1 && cols != 1) || rows > 16 || cols > 16)
        return FALSE;
    m_nRows = rows;
    m_nCols = cols;
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                          reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    return CWnd::CreateEx(0, cls, nullptr, style | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), parent, id);
}

// Only stores the sizes; panes move at the next RecalcLayout. A call for the direction not in use
// is ignored, since rows and columns share the same arrays.
void CSplitterWnd::SetColumnInfo(int col, int ideal, int min)
{
    if (col >= 0 && col < 16 && Horizontal()) {
        m_ideal[col] = ideal;
        m_min[col] = min;
    }
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int min)
{
    if (row >= 0 && row < 16 && !Horizontal()) {
        m_ideal[row] = ideal;
        m_min[row] = min;
    }
}

void CSplitterWnd::GetColumnInfo(int col, int& ideal, int& min) const
{
    ideal = (col >= 0 && col < 16) ? m_ideal[col] : 0;
    min = (col >= 0 && col < 16) ? m_min[col] : 0;
}

void CSplitterWnd::GetRowInfo(int row, int& ideal, int& min) const
{
    GetColumnInfo(row, ideal, min);
}

// Adds up the panes before the bar and the gaps between them. With sizes 100 and 80 and a gap of
// 7, bar 0 starts at 100 and bar 1 at 100 + 7 + 80 = 187.
CRect CSplitterWnd::BarRect(int bar) const
{
    CRect client;
    GetClientRect(&client);
    int pos = 0;
    int gap = Horizontal() ? m_cxSplitter : m_cySplitter;
    for (int i = 0; i <= bar; ++i)
        pos += m_ideal[i] + (i < bar ? gap : 0);
    if (Horizontal())
        return CRect(pos, 0, pos + gap, client.bottom);
    return CRect(0, pos, client.right, pos + gap);
}

void CSplitterWnd::RecalcLayout()
{
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    int count = Horizontal() ? m_nCols : m_nRows;
    int gap = Horizontal() ? m_cxSplitter : m_cySplitter;
    int length = Horizontal() ? client.Width() : client.Height();
    int pos = 0;
    for (int i = 0; i < count; ++i) {
        // The last pane takes what is left, whatever its ideal size: in a width of 400, after a
        // pane of 100 and a gap of 7, it gets 293. In a small window the remainder can be negative
        // and is cut to 0.
        int size = (i == count - 1) ? length - pos : m_ideal[i];
        if (size < 0)
            size = 0;
        HWND pane = ::GetDlgItem(m_hWnd, Horizontal() ? IdFromRowCol(0, i) : IdFromRowCol(i, 0));
        if (pane) {
            if (Horizontal())
                ::MoveWindow(pane, pos, 0, size, client.Height(), TRUE);
            else
                ::MoveWindow(pane, 0, pos, client.Width(), size, TRUE);
        }
        pos += size + gap;
    }
    Invalidate();
}

int CSplitterWnd::HitTestBar(CPoint point) const
{
    int count = Horizontal() ? m_nCols : m_nRows;
    for (int bar = 0; bar + 1 < count; ++bar)
        if (BarRect(bar).PtInRect(point))
            return bar;
    return -1;
}

void CSplitterWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void CSplitterWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    int count = Horizontal() ? m_nCols : m_nRows;
    for (int bar = 0; bar + 1 < count; ++bar) {
        CRect r = BarRect(bar);
        ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_3DFACE));
        ::DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CSplitterWnd::OnLButtonDown(UINT flags, CPoint point)
{
    int bar = HitTestBar(point);
    if (bar < 0) {
        CWnd::OnLButtonDown(flags, point);
        return;
    }
    // A value of 0 or more marks a drag in progress. Capture makes the button release arrive here
    // even when the pointer has left the window.
    m_nTrackBar = bar;
    m_nTrackStart = Horizontal() ? point.x : point.y;
    m_nTrackOrigin = m_ideal[bar];
    SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT flags, CPoint point)
{
    CWnd::OnMouseMove(flags, point);
}

void CSplitterWnd::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_nTrackBar < 0) {
        CWnd::OnLButtonUp(flags, point);
        return;
    }
    int bar = m_nTrackBar;
    m_nTrackBar = -1;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    // The size comes from the whole distance moved: a pane of 100 gripped at 103 and released at
    // 133 becomes 130, then is raised to its minimum if need be.
    int moved = (Horizontal() ? point.x : point.y) - m_nTrackStart;
    int size = m_nTrackOrigin + moved;
    if (size < m_min[bar])
        size = m_min[bar];
    if (size < 0)
        size = 0;
    m_ideal[bar] = size;
    RecalcLayout();
}

BOOL CSplitterWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (hitTest == HTCLIENT) {
        POINT p;
        ::GetCursorPos(&p);
        ::ScreenToClient(m_hWnd, &p);
        if (m_nTrackBar >= 0 || HitTestBar(p) >= 0) {
            ::SetCursor(::LoadCursor(nullptr, Horizontal() ? IDC_SIZEWE : IDC_SIZENS));
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}

// Ends a drag without touching m_ideal, so the bar stays where it was.
void CSplitterWnd::OnCancelMode()
{
    if (m_nTrackBar >= 0) {
        m_nTrackBar = -1;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
    }
    CWnd::OnCancelMode();
}
