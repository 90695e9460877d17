/*
 * Draws a row as label, divider strip and value, and lets the user drag the divider. Three
 * rectangles hold the layout, and PlaceAt keeps them in step with the stored offset. A drag starts
 * on a press inside the divider, changes only the cursor while the mouse moves, and takes effect
 * on release, when the parent is told the new offset. CreateControls must come first: without the
 * divider window, resizing, dragging and MoveDelimit place nothing.
 */
#include "CBCT_PropertyMoveButton.h"

BEGIN_MESSAGE_MAP(CBCT_PropertyMoveButton, CButton)
ON_WM_DRAWITEM_REFLECT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {
namespace cbct_property_move_button {

// The least width left of the divider, then the room kept at its right while m_nLimitRight is
// below 1.
const int kLeftBound = 30;
const int kDefaultRightRoom = 30;

}  // namespace cbct_property_move_button
}  // namespace

void CBCT_PropertyMoveButton::CreateControls()
{
    CRect client;
    GetClientRect(&client);
    if (client.Width() < 100)
        client.right = client.left + 100;
    // A client 200 wide gives the label 0 to 98, the divider 98 to 100 and the value 100 to 200.
    // m_nDelimitPos is not changed here; InitPosition later lays the row out from it.
    int middle = client.left + client.Width() / 2;
    m_rcLeft = CRect(client.left, client.top, middle - kDividerWidth, client.bottom);
    m_rcDelimit = CRect(middle - kDividerWidth, client.top, middle, client.bottom);
    m_rcRight = CRect(middle, client.top, client.right, client.bottom);
    // Created without WS_VISIBLE, so it never shows: DrawItem paints the strip, and the button
    // itself gets the mouse messages.
    if (!m_wndDelimit.GetSafeHwnd())
        m_wndDelimit.CreateEx(0, "STATIC", "", WS_CHILD, m_rcDelimit, this, 0xFFFF);
    ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | BS_OWNERDRAW);
}

int CBCT_PropertyMoveButton::ClampDivider(int x) const
{
    using namespace cbct_property_move_button;
    CRect client;
    GetClientRect(&client);
    int limit = m_nLimitRight < 1 ? kDefaultRightRoom : m_nLimitRight;
    // With a width of 200 and the default room the highest position is 200 - 30 - 2 = 168, so 190
    // becomes 168 and 10 becomes 30.
    int high = client.right - limit - kDividerWidth;
    int low = client.left + kLeftBound;
    if (x > high)
        x = high;
    else if (x < low)
        x = low;
    return x;
}

// Does not clamp by itself; callers pass a position that has been through ClampDivider.
void CBCT_PropertyMoveButton::PlaceAt(int x)
{
    CRect client;
    GetClientRect(&client);
    m_rcLeft = CRect(client.left, client.top, x, client.bottom);
    m_rcDelimit = CRect(x, client.top, x + kDividerWidth, client.bottom);
    m_rcRight = CRect(x + kDividerWidth, client.top, client.right, client.bottom);
    m_nDelimitPos = x - client.left;
}

void CBCT_PropertyMoveButton::InitPosition()
{
    CRect client;
    GetClientRect(&client);
    int x = client.left + m_nDelimitPos;
    m_rcLeft = CRect(client.left, client.top, x, client.bottom);
    m_rcDelimit = CRect(x, client.top, x + kDividerWidth, client.bottom);
    m_rcRight = CRect(x + kDividerWidth, client.top, client.right, client.bottom);
    if (m_wndDelimit.GetSafeHwnd()) {
        m_wndDelimit.MoveWindow(&m_rcDelimit);
        m_wndDelimit.UpdateWindow();
    }
    // Clamps the offset just used and stores the result. With the default room, an offset of 150
    // in a row shrunk to 100 becomes 68 and remains 68 when the row widens again.
    MoveDelimit(m_nDelimitPos);
    UpdateWindow();
}

void CBCT_PropertyMoveButton::MoveDelimit(int x)
{
    // Stored before the window check, so an offset given ahead of CreateControls is kept for the
    // next InitPosition.
    if (x > 0)
        m_nDelimitPos = x;
    if (!m_wndDelimit.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // Zero or a negative x is clamped from the left edge, which puts the divider at 30 in a row
    // wide enough, and PlaceAt stores that as the offset.
    PlaceAt(ClampDivider(client.left + (x > 0 ? x : 0)));
}

void CBCT_PropertyMoveButton::SetTextString(const char* text)
{
    // The text is an argument and not the format, so percent signs in it stay literal; null
    // becomes an empty text.
    m_strText.Format("%s", text ? text : "");
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// A zero bLeft sets the value at the right, any other number the label at the left.
void CBCT_PropertyMoveButton::SetTextStringEx(const char* text, int bLeft)
{
    if (bLeft == 0)
        m_strText.Format("%s", text ? text : "");
    else
        m_strTextEx.Format("%s", text ? text : "");
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CBCT_PropertyMoveButton::OnSize(UINT type, int cx, int cy)
{
    CButton::OnSize(type, cx, cy);
    // Size messages can arrive before CreateControls has run; there is nothing to place then.
    if (m_wndDelimit.GetSafeHwnd())
        InitPosition();
}

void CBCT_PropertyMoveButton::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_wndDelimit.GetSafeHwnd() && m_rcDelimit.PtInRect(point)) {
        m_ptDragStart = point;
        m_bDragging = TRUE;
        // Posts what the system sends for a mouse move over the client area, so that OnSetCursor
        // runs again with the new drag state. The base handler is skipped, and the button does not
        // treat this press as a click.
        PostMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return;
    }
    m_bDragging = FALSE;
    PostMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    CButton::OnLButtonDown(flags, point);
}

void CBCT_PropertyMoveButton::OnMouseMove(UINT flags, CPoint point)
{
    // Only the hover state follows the mouse; the divider keeps its place until the button is
    // released.
    m_bOverDelimit = m_wndDelimit.GetSafeHwnd() && m_rcDelimit.PtInRect(point);
    PostMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    if (flags & MK_LBUTTON)
        PostMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    CButton::OnMouseMove(flags, point);
}

BOOL CBCT_PropertyMoveButton::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_bDragging || m_bOverDelimit) {
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
        // TRUE ends the cursor handling, so the sizing cursor is not replaced by the default one.
        return TRUE;
    }
    return CButton::OnSetCursor(wnd, hitTest, message);
}

void CBCT_PropertyMoveButton::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_bDragging) {
        // Moving by the distance dragged keeps the grabbed point under the mouse: a divider at 115
        // pressed at 116 and released at 140 goes to 139, if the limits allow it.
        PlaceAt(ClampDivider(m_rcDelimit.left + (point.x - m_ptDragStart.x)));
        // The parent is told synchronously and gets the offset after clamping. IsDragging still
        // answers TRUE during this call.
        CWnd* parent = GetParent();
        if (parent)
            parent->SendMessage(WM_BCT_DELIMIT_MOVED, static_cast<WPARAM>(m_nDelimitPos),
                                static_cast<LPARAM>(GetDlgCtrlID()));
        // Being posted, this is handled after m_bDragging is cleared below, so the cursor then
        // depends on the hover state alone.
        PostMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        Invalidate();
    }
    m_bDragging = FALSE;
    CButton::OnLButtonUp(flags, point);
}

void CBCT_PropertyMoveButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    HDC dc = item->hDC;
    CRect client;
    GetClientRect(&client);
    // A back colour of -1 means none was set, and the device context's own is used.
    COLORREF back = m_crBack == static_cast<COLORREF>(-1) ? ::GetBkColor(dc) : m_crBack;
    HBRUSH brush = ::CreateSolidBrush(back);
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    // Without a control font the context keeps its current one, and the null oldFont skips the
    // restore at the end.
    HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
    COLORREF oldColour = ::SetTextColor(dc, m_crText);
    int oldMode = ::SetBkMode(dc, TRANSPARENT);

    // DT_MODIFYSTRING writes the shortened text back, ellipsis and all, so
    // the buffers get room for the four extra characters.
    auto drawShortened = [dc](CString& shown, const CString& source, CRect area) {
        int length = source.GetLength();
        char* buffer = shown.GetBuffer(length + 5);
        memcpy(buffer, static_cast<const char*>(source), static_cast<size_t>(length) + 1);
        // The area is a copy, so the inset does not change the stored rectangle.
        area.DeflateRect(kTextInset, 0);
        ::DrawTextA(dc, buffer, -1, &area,
                    DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING | DT_NOPREFIX);
        // Ends the text in the last slot, index 14 of 15 for ten characters, so that ReleaseBuffer
        // finds a terminator inside the buffer.
        buffer[length + 4] = 0;
        shown.ReleaseBuffer();
    };
    // Shortening works on separate copies: the full texts stay available to the getters, and a
    // wider row shows more of them again.
    drawShortened(m_strShownTextEx, m_strTextEx, m_rcLeft);
    drawShortened(m_strShownText, m_strText, m_rcRight);
    ::FillRect(dc, &m_rcDelimit, ::GetSysColorBrush(COLOR_3DFACE));

    if (item->itemState & ODS_DISABLED) {
        // Engraved copies: the shown text (at most 255 characters), cut
        // after its last period when the ellipsis shortened it.
        auto engraved = [dc](const CString& shown, const CString& source, const CRect& area) {
            CString text = shown.Left(255);
            if (text != source) {
                // The ellipsis supplies the last period, so "Resol..." stays whole and anything
                // behind the dots is dropped.
                int period = text.ReverseFind('.');
                if (period >= 0)
                    text = text.Left(period + 1);
            }
            SIZE extent = {0, 0};
            ::GetTextExtentPoint32A(dc, text, text.GetLength(), &extent);
            // DrawState takes a top left point, so the centring is done by hand: an area 20 high
            // and text 14 high start 3 pixels down.
            int y = area.top + (area.Height() - extent.cy) / 2;
            ::DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(static_cast<const char*>(text)),
                         static_cast<WPARAM>(text.GetLength()), area.left + kTextInset, y, 0, 0,
                         DST_TEXT | DSS_DISABLED);
        };
        engraved(m_strShownTextEx, m_strTextEx, m_rcLeft);
        engraved(m_strShownText, m_strText, m_rcRight);
    }
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldColour);
    if (oldFont)
        ::SelectObject(dc, oldFont);
}
