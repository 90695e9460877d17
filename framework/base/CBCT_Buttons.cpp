// The plain, static and property-panel buttons.
#include "CBCT_Button.h"

#include "CBCT_Calc.h"

BEGIN_MESSAGE_MAP(CBCT_NormalButton, CButton)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CBCT_StaticButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CBCT_PropertyButton, CButton)
END_MESSAGE_MAP()

namespace {
namespace cbct_buttons {

// The brush lives for this call only, so repeated painting does not pile up GDI objects.
void Fill(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

}  // namespace cbct_buttons
}  // namespace

// ---------------------------------------------------------------------------

void CBCT_NormalButton::PreSubclassWindow()
{
    // With no bits to add or remove, only the stock font is applied and the button keeps its
    // system drawing.
    CBCT_PrepareButton(this, 0, 0);
    CButton::PreSubclassWindow();
}

// ---------------------------------------------------------------------------

void CBCT_StaticButton::PreSubclassWindow()
{
    // The button type is a number within BS_TYPEMASK, not a set of flags. The old type has to be
    // cleared, or its bits would mix with BS_OWNERDRAW into a different type.
    CBCT_PrepareButton(this, BS_OWNERDRAW, BS_BITMAP | BS_TYPEMASK);
    CButton::PreSubclassWindow();
}

void CBCT_StaticButton::SetBaseColor(COLORREF base, COLORREF check)
{
    m_crBase = base;
    m_crCheck = check;
    // Colours may be set before the control has a window; the first paint then picks them up.
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CBCT_StaticButton::SetCheckButton(BOOL check)
{
    m_bCheckButton = check;
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CBCT_StaticButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    using namespace cbct_buttons;
    HDC dc = item->hDC;
    // Paired with RestoreDC at the end, this undoes the text colour and background mode set below.
    const int saved = SaveDC(dc);
    RECT rect;
    ::GetClientRect(m_hWnd, &rect);
    const COLORREF none = static_cast<COLORREF>(-1);
    // A checked button without a check colour paints no background at all, whereas an unchecked
    // one without a base colour falls back to the device context's background colour.
    if (m_bCheckButton) {
        if (m_crCheck != none)
            Fill(dc, rect, m_crCheck);
    } else {
        Fill(dc, rect, m_crBase != none ? m_crBase : GetBkColor(dc));
    }
    char text[512] = "";
    ::GetWindowTextA(m_hWnd, text, sizeof text - 4);  // room for the ellipsis DT_MODIFYSTRING writes
    if (text[0] != '\0') {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, (item->itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0));
        DrawTextA(dc, text, -1, &rect, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    }
    RestoreDC(dc, saved);
}

void CBCT_StaticButton::OnClicked()
{
    CWnd* parent = GetParent();
    // The reflected click is used up here, so the parent gets this message in place of BN_CLICKED.
    // It carries id 0 and the parent's own handle, so it does not tell which button was clicked.
    // Being posted, it is handled after this handler has returned.
    if (parent != nullptr)
        parent->PostMessage(WM_COMMAND, 0, reinterpret_cast<LPARAM>(parent->GetSafeHwnd()));
}

// ---------------------------------------------------------------------------

void CBCT_PropertyButton::PreSubclassWindow()
{
    CBCT_PrepareButton(this, BS_OWNERDRAW, BS_TYPEMASK);
    CButton::PreSubclassWindow();
}

void CBCT_PropertyButton::SetCtrlColor(COLORREF back, COLORREF text)
{
    m_crBack = back;
    m_crText = text;
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CBCT_PropertyButton::SetDisabledColor(COLORREF color)
{
    // Nothing is invalidated here, so the colour shows from the next repaint on.
    m_crDisabled = color;
}

void CBCT_PropertyButton::SetBCTIcon(HICON icon, CSize size, int side)
{
    m_hItemIcon = icon;
    // This size also applies to the button's own icon, which DrawItem centres.
    m_cxIcon = size.cx;
    m_cyIcon = size.cy;
    m_nIconSide = side;
}

void CBCT_PropertyButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    using namespace cbct_buttons;
    HDC dc = item->hDC;
    CDC* cdc = CDC::FromHandle(dc);
    CRect rect;
    GetClientRect(&rect);
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const COLORREF none = static_cast<COLORREF>(-1);
    Fill(dc, rect, disabled && m_crDisabled != none ? m_crDisabled : m_crBack);
    if (m_bEnableRectangle) {
        // Leaves a margin around the frame: a 100 x 20 button gets one from (1, 1) to (98, 18).
        CRect frame(rect.left + 1, rect.top + 1, rect.right - 2, rect.bottom - 2);
        if (item->itemState & ODS_SELECTED) {
            Fill(dc, frame, RGB(64, 64, 64));
            CBCT_Calc::DrawRectButton(cdc, frame, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DLIGHT));
        } else {
            // Swapping the light and dark edges is what makes the frame look raised here and
            // sunken while pressed.
            CBCT_Calc::DrawRectButton(cdc, frame, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DSHADOW));
        }
    }
    // An icon set on the button itself replaces both the text and m_hItemIcon, as the function
    // returns after drawing it.
    HICON image = GetIcon();
    if (image != nullptr) {
        DrawIconEx(dc, rect.left + (rect.Width() - m_cxIcon) / 2, rect.top + (rect.Height() - m_cyIcon) / 2, image,
                   m_cxIcon, m_cyIcon, 0, nullptr, DI_NORMAL);
        return;
    }
    CString text;
    GetWindowText(text);
    if (text.IsEmpty())
        return;
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
    const int y = rect.Height() / 2 - size.cy / 2;
    int x = 10;
    if (m_nTextPos == 1)
        x = (rect.Width() - size.cx) / 2;
    else if (m_nTextPos == 2)
        x = rect.Width() - size.cx - 10;
    if (m_hItemIcon != nullptr) {
        int iconX = 0;
        if (m_nIconSide == 0) {
            // Only left-aligned text moves to make room. With a 12-pixel icon x goes from 10 to
            // 25, and the icon lands at 25 - 3 - 12 = 10, the normal margin. Centred text stays
            // put and the icon hangs to its left.
            if (m_nTextPos == 0)
                x += m_cxIcon + 3;
            iconX = x - 3 - m_cxIcon;
        } else {
            // Mirrors the left case: with a width of 100, text 40 wide and a 12-pixel icon, x goes
            // from 50 to 35. The icon then spans 78 to 90, which keeps the 10-pixel right margin.
            if (m_nTextPos == 2)
                x -= m_cxIcon + 3;
            iconX = x + size.cx + 3;
        }
        DrawIconEx(dc, iconX, (rect.Height() - m_cyIcon) / 2, m_hItemIcon, m_cxIcon, m_cyIcon, 0, nullptr, DI_NORMAL);
    }
    SetBkMode(dc, TRANSPARENT);
    // The text colour is the same for a disabled button; only the background tells the two states
    // apart.
    SetTextColor(dc, m_crText);
    TextOutA(dc, x, y, text, text.GetLength());
}
