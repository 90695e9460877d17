// The shared base of the option pages: the owning dialog's apply button,
// the sizing of check boxes and radio buttons to their texts, labels.
#include "CDlgAppOption.h"

#include "CBCT_ApplicationApp.h"

// Gives the option pages their common tools. A page reports a user's change through OptionChanged,
// which reaches the owning dialog if one is set. FitToText combines DialogSquare and TextExtent to
// size buttons, so a page calls it after setting its texts.
BEGIN_MESSAGE_MAP(CDlgAppOptionPage, CDialog)
END_MESSAGE_MAP()

CDlgAppOptionPage::CDlgAppOptionPage(UINT templateId)
    : CDialog(templateId, nullptr), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

CDlgAppOptionPage::~CDlgAppOptionPage() = default;

void CDlgAppOptionPage::OptionChanged()
{
    if (m_pDlgSetting != nullptr)
        m_pDlgSetting->EnableAdhibitionBtn(TRUE);
}

SIZE CDlgAppOptionPage::DialogSquare() const
{
    // The size is in dialog units, which follow the dialog's font: base units of 8 by 16 pixels
    // turn 13 by 13 into 26 by 26.
    RECT square = {0, 0, 13, 13};
    ::MapDialogRect(m_hWnd, &square);
    return SIZE{square.right, square.bottom};
}

SIZE CDlgAppOptionPage::TextExtent(const CString& text) const
{
    SIZE extent = {0, 0};
    HDC dc = ::GetDC(m_hWnd);
    if (dc == nullptr)
        return extent;
    // Measured in the dialog's own font; a new device context starts with another one.
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
    ::GetTextExtentPoint32A(dc, text, text.GetLength(), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    return extent;
}

// A text of 100 by 16 with a 26-pixel square gives 126 by 26. Ids without a control are skipped.
void CDlgAppOptionPage::FitToText(const int* ids, int count)
{
    const SIZE square = DialogSquare();
    for (int i = 0; i < count; ++i) {
        HWND control = ::GetDlgItem(m_hWnd, ids[i]);
        if (control == nullptr)
            continue;
        char text[512] = "";
        ::GetWindowTextA(control, text, sizeof(text));
        const SIZE extent = TextExtent(text);
        ::SetWindowPos(control, nullptr, 0, 0, extent.cx + square.cx, extent.cy > square.cy ? extent.cy : square.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

CString CDlgAppOptionPage::Label(UINT number)
{
    CString label;
    // Text 35000 is the format and must take exactly one string.
    label.Format(CBCT_ApplicationApp::LoadStringData(35000),
                 static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(number)));
    return label;
}
