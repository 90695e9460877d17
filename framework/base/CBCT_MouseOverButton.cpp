// The flat icon button that lights up under the mouse and repeats a stepped
// value while it is held down.
#include "CBCT_Button.h"

#include "CBCT_Calc.h"

BEGIN_MESSAGE_MAP(CBCT_MouseOverButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_BCT_KEYDOWN, OnBCT_KEYDOWN)
ON_MESSAGE(WM_BCT_KEYUP, OnBCT_KEYUP)
END_MESSAGE_MAP()

CBCT_MouseOverButton::CBCT_MouseOverButton(int value, int decrement, int step, int minimum, int maximum)
    : m_nMax(maximum), m_nMin(minimum), m_nStep(step), m_bDecrement(decrement), m_nValue(value)
{ }

void CBCT_MouseOverButton::PreSubclassWindow()
{
    // The normal icon is kept by the control (BM_SETIMAGE), which takes an
    // icon only from a button of the icon style, whatever the template says.
    CBCT_PrepareButton(this, BS_OWNERDRAW | BS_ICON, BS_BITMAP | BS_TYPEMASK);
    CButton::PreSubclassWindow();
}

void CBCT_MouseOverButton::SetParameters(HWND target, int value, int decrement, int step, int minimum, int maximum)
{
    m_hWndTarget = target;
    m_nValue = value;
    m_bDecrement = decrement;
    m_nStep = step;
    m_nMin = minimum;
    m_nMax = maximum;
}

HICON CBCT_MouseOverButton::SetIcon(HICON icon, CSize size)
{
    m_cxIcon = size.cx;
    m_cyIcon = size.cy;
    return CButton::SetIcon(icon);
}

void CBCT_MouseOverButton::SetCheck(BOOL check)
{
    m_bCheck = check;
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

DWORD CBCT_MouseOverButton::RepeatDelay(int step)
{
    if (step <= 5)
        return 300;
    if (step <= 10)
        return 60;
    if (step <= 20)
        return 40;
    return 20;
}

void CBCT_MouseOverButton::OnMouseMove(UINT /*flags*/, CPoint /*point*/)
{
    if (!m_bNotMouseOver && !m_bHot) {
        m_bHot = TRUE;
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        TrackMouseEvent(&track);
        Invalidate(FALSE);
    }
    Default();
}

void CBCT_MouseOverButton::OnMouseLeave()
{
    m_bHot = FALSE;
    Invalidate(FALSE);
}

LRESULT CBCT_MouseOverButton::OnBCT_KEYDOWN(WPARAM wParam, LPARAM /*lParam*/)
{
    if (wParam != VK_SHIFT)
        return 0;
    Invalidate(FALSE);
    return 1;
}

LRESULT CBCT_MouseOverButton::OnBCT_KEYUP(WPARAM wParam, LPARAM lParam)
{
    return OnBCT_KEYDOWN(wParam, lParam);
}

// Auto-repeat: after the button's own press handling, one step per wait
// until the release is in the queue. The repeat also ends when the button
// no longer holds the mouse capture: a release that went elsewhere (another
// window took the capture) never reaches this queue.
void CBCT_MouseOverButton::OnLButtonDown(UINT /*flags*/, CPoint /*point*/)
{
    Default();
    if (m_hWndTarget == nullptr)
        return;
    const HWND self = m_hWnd;
    const int id = GetDlgCtrlID();
    for (int step = 1;; ++step) {
        Sleep(RepeatDelay(step));
        int value = m_bDecrement ? m_nValue - m_nStep : m_nValue + m_nStep;
        if (value < m_nMin)
            value = m_nMin;
        if (value > m_nMax)
            value = m_nMax;
        m_nValue = value;
        ::SendMessageA(m_hWndTarget, WM_BCT_STEPVALUE, static_cast<WPARAM>(id), static_cast<LPARAM>(value));
        if (!::IsWindow(self))
            return;
        MSG message;
        if (PeekMessageA(&message, self, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE))
            break;
        if (::GetCapture() != self)
            break;
    }
    SendMessage(WM_LBUTTONUP);
}

void CBCT_MouseOverButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    CDC* dc = CDC::FromHandle(item->hDC);
    CRect rect;
    GetClientRect(&rect);
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const bool down = pressed || m_bCheck;
    if (down && !m_bNotMouseOver) {
        FillRect(item->hDC, &rect, GetSysColorBrush(COLOR_3DLIGHT));
        CRect ring(rect.left, rect.top, rect.right - 1, rect.bottom - 1);
        CBCT_Calc::DrawRectButton(dc, ring, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
        ring.DeflateRect(1, 1);
        CBCT_Calc::DrawRectButton(dc, ring, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DLIGHT));
    } else {
        FillRect(item->hDC, &rect, GetSysColorBrush(COLOR_3DFACE));
    }
    HICON icon = nullptr;
    if (pressed || m_bHot || m_bCheck) {
        if (GetAsyncKeyState(VK_SHIFT) & 0x8000)
            icon = m_hThirdIcon != nullptr ? m_hThirdIcon : m_hHotIcon;
        else
            icon = m_hHotIcon;
    }
    if (disabled) {
        if (m_hHotDisabledIcon != nullptr && m_bCheck)
            icon = m_hHotDisabledIcon;
        else if (m_hDisabledIcon != nullptr)
            icon = m_hDisabledIcon;
    }
    if (icon == nullptr)
        icon = GetIcon();
    if (icon == nullptr)
        return;
    const int shift = down ? 1 : 0;
    DrawIconEx(item->hDC, rect.left + (rect.Width() - m_cxIcon) / 2 + shift,
               rect.top + (rect.Height() - m_cyIcon) / 2 + shift, icon, m_cxIcon, m_cyIcon, 0, nullptr, DI_NORMAL);
}
