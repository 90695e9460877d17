#ifndef CORVANE_BROWSEPANELTEXT_H
#define CORVANE_BROWSEPANELTEXT_H
// Shared by the browse window's panels (folder-internal): the default GUI
// font on a window, and a control's text width in its own font, which the
// panels' layouts size their buttons by.
#include "afx.h"

namespace browse_panel {

inline void SetGuiFont(CWnd* wnd)
{
    if (wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
        ::SendMessageA(wnd->GetSafeHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)),
                       TRUE);
}

inline int TextWidth(CWnd* control)
{
    CString text;
    control->GetWindowText(text);
    HWND hwnd = control->GetSafeHwnd();
    HDC dc = ::GetDC(hwnd);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(hwnd, WM_GETFONT, 0, 0)));
    SIZE size = {0, 0};
    ::GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd, dc);
    return size.cx;
}

}  // namespace browse_panel

#endif
