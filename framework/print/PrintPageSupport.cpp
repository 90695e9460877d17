/*
 * Gives the print dialog and its pages common operations on controls, addressed by dialog handle
 * and control id, so no page object is needed. Texts come from the application's text library, and
 * controls can then be sized to them, which means a text must be set before its control is fitted.
 * The rows and columns check compares typed numbers with the spins' positions and puts back a
 * refused one. The font chooser converts between the stored height in tenths of a point and the
 * dialog's screen height.
 */
#include "PrintPageSupport.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CDlgPrintPages.h"
#include "PrintRes.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdlib>

namespace print_page {

void SetText(HWND dialog, int id, UINT number, bool label)
{
    CString text = CBCT_ApplicationApp::LoadStringData(number);
    if (label) {
        // Format would read an argument that was never passed if the text held a second
        // placeholder, so exactly one percent sign is accepted.
        CString format = CBCT_ApplicationApp::LoadStringData(35000);
        CString formatted;
        // The format comes from the text library: only a single string
        // placeholder is used, anything else shows the text as it is.
        if (format.Find("%s") >= 0 && format.Find('%') == format.Find("%s") &&
            format.Find('%', format.Find("%s") + 2) < 0)
            formatted.Format(format, static_cast<const char*>(text));
        else
            formatted = text;
        text = formatted;
    }
    ::SetDlgItemTextA(dialog, id, text);
}

void FitToText(HWND dialog, int id, bool onlyNarrower)
{
    HWND item = ::GetDlgItem(dialog, id);
    if (item == nullptr)
        return;
    RECT square = {0, 0, 13, 13};
    ::MapDialogRect(dialog, &square);
    HDC dc = ::GetDC(dialog);
    if (dc == nullptr)
        return;
    // A fresh device context holds the system font; without the dialog's own font the measured
    // width would not match the drawn text.
    HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(dialog, WM_GETFONT, 0, 0)));
    char text[512] = "";
    ::GetWindowTextA(item, text, sizeof text);
    RECT box = {0, 0, 0, 0};
    ::DrawTextA(dc, text, -1, &box, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc, previous);
    ::ReleaseDC(dialog, dc);
    // GetWindowRect answers in screen coordinates, while MoveWindow expects those of the parent's
    // client area.
    RECT r;
    ::GetWindowRect(item, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    // The square leaves room for the button mark: a text 80 pixels wide and a square of 20 give a
    // width of 100.
    const int width = box.right - box.left + square.right;
    const int height = std::max<int>(box.bottom - box.top, square.bottom);
    if (onlyNarrower && width >= r.right - r.left)
        return;
    ::MoveWindow(item, r.left, r.top, width, height, FALSE);
}

// The third, indeterminate state counts as not checked.
bool Checked(HWND dialog, int id)
{
    return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void SetChecked(HWND dialog, int id, bool on)
{
    ::CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void Enable(HWND dialog, int id, BOOL on)
{
    HWND item = ::GetDlgItem(dialog, id);
    if (item)
        ::EnableWindow(item, on);
}

// An empty or non-numeric field gives 0.
int FieldNumber(HWND dialog, int id)
{
    char text[64] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return atoi(text);
}

bool GridAgrees(HWND dialog, int* rows, int* columns)
{
    ::SendDlgItemMessageA(dialog, IDC_ED_PRINT_ROWS, EM_LIMITTEXT, 2, 0);
    ::SendDlgItemMessageA(dialog, IDC_ED_PRINT_COLUMNS, EM_LIMITTEXT, 2, 0);
    const int r = FieldNumber(dialog, IDC_ED_PRINT_ROWS);
    const int c = FieldNumber(dialog, IDC_ED_PRINT_COLUMNS);
    // A buddy-integer spin reads its field when asked: a number in its
    // range is taken, anything else leaves the position as it stood.
    BOOL rowError = FALSE, columnError = FALSE;
    const int rowPos = static_cast<int>(
        ::SendDlgItemMessageA(dialog, IDC_SPN_PRINT_ROWS, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&rowError)));
    const int columnPos = static_cast<int>(
        ::SendDlgItemMessageA(dialog, IDC_SPN_PRINT_COLUMNS, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&columnError)));
    // The outputs are written only on agreement; on false the caller's values stay as they were.
    if (r == rowPos && c == columnPos) {
        *rows = r;
        *columns = c;
        return true;
    }
    // One field is corrected per call. If 50 is typed where the spin allows 20 and stands at 3,
    // the field returns to 3; a wrong columns field waits for the next call.
    if (r != rowPos)
        ::SendDlgItemMessageA(dialog, IDC_SPN_PRINT_ROWS, UDM_SETPOS32, 0, rowPos);
    else
        ::SendDlgItemMessageA(dialog, IDC_SPN_PRINT_COLUMNS, UDM_SETPOS32, 0, columnPos);
    return false;
}

BOOL ChooseFontFor(CWnd* owner, LOGFONTA* font, COLORREF* colour)
{
    return ChoosePrintFont(owner, font, colour);
}

}  // namespace print_page

BOOL ChoosePrintFont(CWnd* owner, LOGFONTA* font, COLORREF* colour)
{
    // The stored height is in tenths of a point: made into a font for the
    // screen and read back, it becomes the dialog's starting LOGFONT.
    LOGFONTA start = *font;
    CFont created;
    // If no font can be created, the dialog starts from the plain copy of the stored font.
    if (created.CreatePointFontIndirect(font, nullptr))
        ::GetObjectA(created.GetSafeHandle(), sizeof start, &start);
    CHOOSEFONTA choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
    choose.lpLogFont = &start;
    choose.Flags = CF_SCREENFONTS | CF_TTONLY | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
    choose.rgbColors = *colour;
    // The lock's result must go back to the unlock call, on cancel as well, so both stand before
    // the result is tested.
    CWnd* previous = CBCT_Calc::DoModalLock(owner);
    const BOOL ok = ::ChooseFontA(&choose);
    CBCT_Calc::DoModalUnLock(previous);
    if (!ok)
        return FALSE;
    *font = start;
    // The dialog leaves a screen height in lfHeight, so it is replaced by tenths of a point: 12
    // points is stored as 120, the form CreatePointFontIndirect expects next time.
    font->lfHeight = choose.iPointSize;
    *colour = choose.rgbColors;
    return TRUE;
}
