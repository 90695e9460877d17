// The owner-draw side of the standard controls: the parent's drawing
// messages of an owner-drawn button or combo box, reflected back to the
// control's object, reach its virtual drawing members.
#include "afxctrls.h"

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_DRAWITEM || lParam == 0)
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    if (CWnd::OnChildNotify(message, wParam, lParam, result))
        return TRUE;  // the message map drew it
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result != nullptr)
        *result = TRUE;
    return TRUE;
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if ((message != WM_DRAWITEM && message != WM_MEASUREITEM && message != WM_COMPAREITEM &&
         message != WM_DELETEITEM) ||
        lParam == 0)
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    if (CWnd::OnChildNotify(message, wParam, lParam, result))
        return TRUE;
    LRESULT r = TRUE;
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        break;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        break;
    case WM_COMPAREITEM:
        r = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        break;
    default:
        DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        break;
    }
    if (result != nullptr)
        *result = r;
    return TRUE;
}
