// The menu bar's items: the buttons of the menu's top-level entries and, in
// MDI frames, the maximised child's icon and caption buttons.
#include "CMenuBarEx.h"

#include "BaseRes.h"

// Measures, places and paints the menu bar's items and opens their popups or answers their clicks.
// A button takes its text, access key and submenu from one menu position when it is built, and
// layout, painting and tracking later work from those stored values. The bits in m_fsState steer
// the drawing: hidden items are skipped, while hot, pressed and horizontal choose the look. The
// child's icon and caption buttons follow UpdateVisibility, and the caption buttons carry
// m_nPressed and m_bDownInside from mouse down through move to up. Rectangles are in the bar's
// client coordinates, so layout must come before painting and hit tests.
int CMenuBarItem::LayoutGeneral(int x, int y, BOOL bHorz, BOOL swapWhenVertical)
{
    if (bHorz)
        m_fsState |= MISTATE_HORZ;
    else
        m_fsState &= static_cast<BYTE>(~MISTATE_HORZ);
    // A hidden item takes no room: returning x unchanged lets the next item start at the same
    // place, and the empty rectangle can't be hit.
    if (m_fsState & MISTATE_HIDDEN) {
        m_rcItem.SetRectEmpty();
        return x;
    }
    // m_sizeHorz is kept in horizontal terms. An item of 40 by 20 on a vertical bar becomes 20
    // wide and 40 high if it swaps, and the returned right edge is then x + 20.
    if (bHorz || !swapWhenVertical)
        m_rcItem = CRect(x, y, x + m_sizeHorz.cx, y + m_sizeHorz.cy);
    else
        m_rcItem = CRect(x, y, x + m_sizeHorz.cy, y + m_sizeHorz.cx);
    return m_rcItem.right;
}

// ---------------------------------------------------------------- button

namespace {
namespace cmenu_bar_items {

int TextExtent(HDC dc, const char* text, int length)
{
    // DT_CALCRECT only measures and draws nothing. Without DT_NOPREFIX an & marks an underline and
    // adds no width, so "&File" measures as "File". The result depends on the font selected in dc.
    RECT r = {0, 0, 0, 0};
    ::DrawTextA(dc, text, length, &r, DT_SINGLELINE | DT_CALCRECT);
    return r.right - r.left;
}

}  // namespace cmenu_bar_items
}  // namespace

CMenuBarButton::CMenuBarButton(HMENU menu, int position, const char* caption)
{
    using namespace cmenu_bar_items;
    m_fsStyle = MISTYLE_TRACKABLE | MISTYLE_WRAPPABLE;
    // Texts and captions are taken whole, however long.
    CString text;
    // The first call, with no buffer, gives the length without the terminator; hence the + 1 for
    // the buffer and the second call.
    int length = ::GetMenuStringA(menu, static_cast<UINT>(position), nullptr, 0, MF_BYPOSITION);
    if (length > 0) {
        char* buffer = text.GetBuffer(length + 1);
        int got = ::GetMenuStringA(menu, static_cast<UINT>(position), buffer, length + 1, MF_BYPOSITION);
        // The length is passed on explicitly, so a failed second call leaves an empty text.
        text.ReleaseBuffer(got > 0 ? got : 0);
    }
    // A given caption replaces the text in the menu itself too, so that menu and button agree.
    if (caption) {
        MENUITEMINFOA set = {};
        set.cbSize = sizeof(set);
        set.fMask = MIIM_STRING;
        set.dwTypeData = const_cast<char*>(caption);
        ::SetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &set);
        m_strBtn = caption;
    } else {
        m_strBtn = text;
    }
    m_hSubMenu = ::GetSubMenu(menu, position);
    // An entry that opens a submenu has no command of its own; -1 marks that, and TrackPopup tests
    // m_hSubMenu before it uses the id.
    m_nID = m_hSubMenu ? static_cast<UINT>(-1) : ::GetMenuItemID(menu, position);

    HDC dc = ::GetDC(nullptr);
    // The font has to be selected before any TextExtent call, as the width and both underline ends
    // are measured with it.
    HGDIOBJ old = ::SelectObject(dc, CMenuBarEx::HorzFont());
    // The 10 leaves 5 pixels at each end of the text; the same 5 returns in the underline ends
    // below and in the vertical drawing.
    m_sizeHorz.cx = TextExtent(dc, m_strBtn, m_strBtn.GetLength()) + 10;
    m_sizeHorz.cy = CMenuBarEx::FontHeight() + 2 * CMenuBarEx::TextMargin();

    // The access key is the character after the first &: "E&xit" gives 'x'. Without an & the first
    // character serves, and an & at the very end gives no key.
    int amp = m_strBtn.Find('&');
    if (amp < 0) {
        m_cAccessKey = m_strBtn.IsEmpty() ? 0 : m_strBtn[0];
    } else if (amp == m_strBtn.GetLength() - 1) {
        m_cAccessKey = 0;
    } else {
        m_cAccessKey = m_strBtn[amp + 1];
        // For "E&xit" the underline runs from the width of "E" plus 5 to the width of "Ex" plus 5.
        // upTo is built without the & for that.
        int from = amp == 0 ? 5 : TextExtent(dc, m_strBtn, amp) + 5;
        CString upTo = m_strBtn.Left(amp) + m_strBtn.Mid(amp + 1, 1);
        int to = TextExtent(dc, upTo, upTo.GetLength()) + 5;
        // These points serve the vertical bar, where the distance along the text is the y
        // coordinate and x stays at the margin.
        m_ptLineFrom = CPoint(CMenuBarEx::TextMargin(), from);
        m_ptLineTo = CPoint(CMenuBarEx::TextMargin(), to);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
}

// Paints background, edge and text in that order, and puts back each DC setting it changes, since
// the caller's dc is shared with whatever is painted next.
void CMenuBarButton::Update(CDC* dc)
{
    if (m_fsState & MISTATE_HIDDEN)
        return;
    HDC hdc = dc->GetSafeHdc();
    CRect r = m_rcItem;
    ::FillRect(hdc, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    CPoint offset(0, 0);
    if (m_fsState & MISTATE_HOT) {
        ::DrawEdge(hdc, &r, BDR_RAISEDINNER, BF_RECT);
    } else if (m_fsState & MISTATE_PRESSED) {
        ::DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT);
        // The text, and the underline on a vertical bar, move one pixel right and down with the
        // sunken edge, which makes the button look pushed.
        offset = CPoint(1, 1);
    }
    int oldMode = ::SetBkMode(hdc, TRANSPARENT);
    COLORREF oldColour;
    if (m_fsState & MISTATE_HORZ) {
        // The inner fill stops 2 pixels short of the border, so the edge drawn above stays
        // visible.
        CRect inner = r;
        inner.DeflateRect(2, 2);
        ::FillRect(hdc, &inner, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        oldColour = ::SetTextColor(hdc, RGB(255, 255, 255));
        HGDIOBJ oldFont = ::SelectObject(hdc, CMenuBarEx::HorzFont());
        CRect text = r;
        text.OffsetRect(offset);
        ::DrawTextA(hdc, m_strBtn, m_strBtn.GetLength(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::SelectObject(hdc, oldFont);
    } else {
        COLORREF colour = ::GetSysColor((m_fsState & MISTATE_INACTIVE) ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
        oldColour = ::SetTextColor(hdc, colour);
        // On a vertical bar the & is taken out and DT_NOPREFIX set; the underline is drawn as a
        // separate line further down.
        CString plain = m_strBtn;
        plain.Remove('&');
        // GM_ADVANCED lets the font's orientation differ from its escapement. The old mode is
        // restored after the font is deselected.
        int oldGraphics = ::SetGraphicsMode(hdc, GM_ADVANCED);
        HGDIOBJ oldFont = ::SelectObject(hdc, CMenuBarEx::VertFont());
        // The rectangle starts near the item's right edge and extends to the right beyond it, so
        // DT_NOCLIP is needed for the text to appear inside the item.
        CRect text(r.right - CMenuBarEx::TextMargin(), r.top + 5, r.right - CMenuBarEx::TextMargin() + m_sizeHorz.cx,
                   r.top + 5 + m_sizeHorz.cy);
        text.OffsetRect(offset);
        ::DrawTextA(hdc, plain, plain.GetLength(), &text, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
        ::SelectObject(hdc, oldFont);
        ::SetGraphicsMode(hdc, oldGraphics);
        // Equal ends mean there is no access key to underline.
        if (m_ptLineFrom != m_ptLineTo) {
            HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
            // The pen must be selected out again before DeleteObject, which fails on an object
            // still selected in a DC.
            HGDIOBJ oldPen = ::SelectObject(hdc, pen);
            CPoint from = m_ptLineFrom + r.TopLeft() + offset;
            CPoint to = m_ptLineTo + r.TopLeft() + offset;
            ::MoveToEx(hdc, from.x, from.y, nullptr);
            ::LineTo(hdc, to.x, to.y);
            ::SelectObject(hdc, oldPen);
            ::DeleteObject(pen);
        }
    }
    ::SetTextColor(hdc, oldColour);
    ::SetBkMode(hdc, oldMode);
}

namespace {
namespace cmenu_bar_items {

// Where an item's popup opens: right of the item on a bar docked left or
// right, else under it, kept from covering the bar.
void PopupPlace(CWnd* bar, const CRect& item, CPoint& at, TPMPARAMS& params, BOOL& useParams)
{
    CRect r = item;
    bar->ClientToScreen(&r);
    // The cast requires that bar really is a CControlBar; nothing checks it at run time.
    DWORD align = static_cast<CControlBar*>(bar)->m_dwStyle & CBRS_ALIGN_ANY;
    params = {};
    params.cbSize = sizeof(params);
    if (align == CBRS_ALIGN_LEFT || align == CBRS_ALIGN_RIGHT) {
        at = CPoint(r.right + 1, r.top - 1);
        useParams = FALSE;
    } else {
        // The excluded area spans the desktop's width from its top down to just below the item.
        // With the item's bottom at 40 it ends at 41, so a popup that lacks room below must go
        // elsewhere than over the bar.
        at = CPoint(r.left - 1, r.bottom);
        ::GetWindowRect(::GetDesktopWindow(), &params.rcExclude);
        params.rcExclude.bottom = r.bottom + 1;
        useParams = TRUE;
    }
}

}  // namespace cmenu_bar_items
}  // namespace

void CMenuBarButton::TrackPopup(CWnd* bar, CWnd* wndSentCmd)
{
    CMenuBarEx* menuBar = static_cast<CMenuBarEx*>(bar);
    if (m_hSubMenu) {
        CPoint at;
        TPMPARAMS params;
        BOOL useParams = FALSE;
        cmenu_bar_items::PopupPlace(bar, m_rcItem, at, params, useParams);
        // Remembered beyond the popup's life, because OleMenuDescriptor asks for it when the
        // chosen command arrives.
        CMenuBarEx::s_bTrackingWindowMenu = m_hSubMenu == menuBar->m_hWindowMenu;
        ::TrackPopupMenuEx(m_hSubMenu, 0, at.x, at.y, wndSentCmd->GetSafeHwnd(), useParams ? &params : nullptr);
    } else {
        // An entry without a submenu runs its command at once; SendMessage returns after the
        // command has been handled.
        wndSentCmd->SendMessage(WM_COMMAND, m_nID, reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
    }
}

// ---------------------------------------------------------------- child icon

CMenuBarChildIcon::CMenuBarChildIcon(CMenuBarEx* bar) : m_pBar(bar)
{
    m_fsStyle = MISTYLE_TRACKABLE;
    m_sizeHorz = CSize(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON));
    // A shared system icon, drawn while m_hIcon is missing. Shared icons must not be destroyed, so
    // the destructor leaves it alone.
    m_hDocIcon = ::LoadIcon(nullptr, IDI_WINLOGO);
}

CMenuBarChildIcon::~CMenuBarChildIcon()
{
    // m_hIcon comes from LoadImage without LR_SHARED, so this object owns it.
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
}

// ModifyState takes the bits to remove first and those to add second. The layout is not redone
// here; CheckActiveChildWndMaximized refreshes the bar afterwards.
void CMenuBarChildIcon::UpdateVisibility(BOOL maximized)
{
    if (maximized)
        ModifyState(MISTATE_HIDDEN, 0);
    else
        ModifyState(0, MISTATE_HIDDEN);
    // Loaded once and kept (loading it at every change leaked a handle).
    if (!m_hIcon)
        m_hIcon = static_cast<HICON>(::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_BCT_CHILD_DOC),
                                                  IMAGE_ICON, 24, 24, LR_DEFAULTCOLOR));
}

void CMenuBarChildIcon::Update(CDC* dc)
{
    if (m_fsState & MISTATE_HIDDEN)
        return;
    HICON icon = m_hIcon ? m_hIcon : m_hDocIcon;
    ::DrawIconEx(dc->GetSafeHdc(), m_rcItem.left, m_rcItem.top, icon, m_rcItem.Width(), m_rcItem.Height(), 0, nullptr,
                 DI_NORMAL);
}

int CMenuBarChildIcon::Layout(int x, int y, BOOL bHorz)
{
    return LayoutGeneral(x, y, bHorz, FALSE);  // the small icon in either orientation
}

void CMenuBarChildIcon::TrackPopup(CWnd* bar, CWnd* wndSentCmd)
{
    BOOL maximized = FALSE;
    // The child is asked for at each click, since the active one may have changed or gone since
    // the last.
    HWND child = m_pBar->GetActiveChildWnd(maximized);
    if (!child)
        return;
    // FALSE asks for the child's own system menu, which belongs to that window and is not
    // destroyed here.
    HMENU menu = ::GetSystemMenu(child, FALSE);
    if (!menu)
        return;
    CPoint at;
    TPMPARAMS params;
    BOOL useParams = FALSE;
    cmenu_bar_items::PopupPlace(bar, m_rcItem, at, params, useParams);
    CMenuBarEx::s_bTrackingWindowMenu = FALSE;
    ::TrackPopupMenuEx(menu, 0, at.x, at.y, wndSentCmd->GetSafeHwnd(), useParams ? &params : nullptr);
}

// ---------------------------------------------------------------- child buttons

CMenuBarChildButtons::CMenuBarChildButtons(CMenuBarEx* bar) : m_pBar(bar)
{
    CSize button = ButtonSize();
    // Room for three buttons, the 2 pixel gap beside the close button and one pixel more.
    m_sizeHorz = CSize(3 * button.cx + 3, button.cy + 2);
}

CSize CMenuBarChildButtons::ButtonSize()
{
    NONCLIENTMETRICSA metrics = {};
    // SystemParametersInfo checks cbSize and fails if it is not set.
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    // With a menu height of 20 and a border of 1 a button is 18 wide and 16 high.
    return CSize(metrics.iMenuHeight - 2 * metrics.iBorderWidth, metrics.iMenuHeight - 4 * metrics.iBorderWidth);
}

void CMenuBarChildButtons::UpdateVisibility(BOOL maximized)
{
    if (maximized)
        ModifyState(MISTATE_HIDDEN, 0);
    else
        ModifyState(0, MISTATE_HIDDEN);
}

// Places the buttons from the far end of the bar: close last, then a gap of 2, then restore and
// minimize side by side. With length 200 and buttons 18 wide, close covers 182 to 200, restore 162
// to 180 and minimize 144 to 162. A vertical bar stacks them upwards from the bottom in the same
// way.
void CMenuBarChildButtons::PlaceAndDraw(CDC* dc, int length, int height, BOOL bHorz)
{
    CSize b = ButtonSize();
    if (bHorz) {
        m_arrCaption[0] = CRect(length - b.cx, height - b.cy, length, height);
        m_arrCaption[1] = m_arrCaption[0];
        m_arrCaption[1].OffsetRect(-(b.cx + 2), 0);
        m_arrCaption[2] = m_arrCaption[1];
        m_arrCaption[2].OffsetRect(-b.cx, 0);
    } else {
        m_arrCaption[0] = CRect(0, height - b.cy, b.cx, height);
        m_arrCaption[1] = m_arrCaption[0];
        m_arrCaption[1].OffsetRect(0, -(b.cy + 2));
        m_arrCaption[2] = m_arrCaption[1];
        m_arrCaption[2].OffsetRect(0, -b.cy);
    }
    // The first and last rectangles are the outermost, so their union covers the middle one too.
    m_rcItem.UnionRect(&m_arrCaption[0], &m_arrCaption[2]);
    // The rectangles are set even when hidden; the mouse methods test the hidden bit themselves
    // before using them.
    if (m_fsState & MISTATE_HIDDEN)
        return;
    for (int i = 0; i < 3; ++i)
        DrawButton(dc, i, i == m_nPressed && m_bDownInside);
}

void CMenuBarChildButtons::DrawButton(CDC* dc, int index, BOOL pushed)
{
    // Index 0 is close, 1 restore and 2 minimize, in step with m_arrCaption and with kCommands in
    // OnButtonUp. A change of order must be made in all three.
    static const UINT kKinds[3] = {DFCS_CAPTIONCLOSE, DFCS_CAPTIONRESTORE, DFCS_CAPTIONMIN};
    CRect r = m_arrCaption[index];
    ::DrawFrameControl(dc->GetSafeHdc(), &r, DFC_CAPTION, kKinds[index] | (pushed ? DFCS_PUSHED : 0));
}

// TRUE tells the bar that the click is used up, so it does not go on to look for a menu item
// there.
BOOL CMenuBarChildButtons::OnButtonDown(UINT, CPoint point)
{
    if (m_fsState & MISTATE_HIDDEN)
        return FALSE;
    for (int i = 0; i < 3; ++i) {
        if (!m_arrCaption[i].PtInRect(point))
            continue;
        m_nPressed = i;
        m_bDownInside = TRUE;
        CClientDC dc(m_pBar);
        DrawButton(&dc, i, TRUE);
        // With the capture the bar still gets the moves and the release when the mouse has left
        // it.
        m_pBar->SetCapture();
        return TRUE;
    }
    return FALSE;
}

BOOL CMenuBarChildButtons::OnMouseMove(CPoint point)
{
    // m_nPressed below 0 means no button is held.
    if ((m_fsState & MISTATE_HIDDEN) || m_nPressed < 0)
        return FALSE;
    BOOL inside = m_arrCaption[m_nPressed].PtInRect(point);
    // Redraws only when the mouse crosses the button's edge: it pops up outside and sinks again on
    // return.
    if (inside != m_bDownInside) {
        m_bDownInside = inside;
        CClientDC dc(m_pBar);
        DrawButton(&dc, m_nPressed, inside);
    }
    return TRUE;
}

// Ends the press begun in OnButtonDown. The command goes out only if the release is over the same
// button, so dragging off it cancels.
BOOL CMenuBarChildButtons::OnButtonUp(UINT, CPoint point)
{
    if ((m_fsState & MISTATE_HIDDEN) || m_nPressed < 0)
        return FALSE;
    if (::GetCapture() == m_pBar->GetSafeHwnd())
        ::ReleaseCapture();
    // The index is copied and the member reset first, so the press is over before anything is
    // drawn or sent.
    int pressed = m_nPressed;
    m_nPressed = -1;
    if (m_arrCaption[pressed].PtInRect(point)) {
        m_bDownInside = FALSE;
        CClientDC dc(m_pBar);
        DrawButton(&dc, pressed, FALSE);
        static const UINT kCommands[3] = {SC_CLOSE, SC_RESTORE, SC_MINIMIZE};
        BOOL maximized = FALSE;
        HWND child = m_pBar->GetActiveChildWnd(maximized);
        // Posted, not sent, so the child closes, restores or minimizes after this handler has
        // returned.
        if (child)
            ::PostMessageA(child, WM_SYSCOMMAND, kCommands[pressed], 0);
    }
    m_bDownInside = FALSE;
    return TRUE;
}
