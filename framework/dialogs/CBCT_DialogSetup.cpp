/*
 * Works on dialogs from outside through window handles and keeps no state between calls. A dialog
 * hands its DoModal to the wrapper here, sizes its controls and checks the start choice while it
 * is set up, and reads the choice back before it closes. A choice is an index into the caller's id
 * array, so the order of that array gives each choice its number.
 */
#include "CBCT_DialogSetup.h"

#include "CBCT_ApplicationApp.h"

#include <commctrl.h>

#include <cstring>
#include <string>

INT_PTR CBCT_DialogSetup::DoModal(CDialog* dialog, CBCT_ApplicationApp* app)
{
    const int motion = app != nullptr ? app->GetKeyMotion() : 0;
    if (app != nullptr)
        app->SetKeyMotion(0);
    // The qualified name skips the dialog's own DoModal override, which calls this function and
    // would recurse without end.
    const INT_PTR result = dialog->CDialog::DoModal();
    if (app != nullptr)
        app->SetKeyMotion(motion);
    return result;
}

void CBCT_DialogSetup::SetChoice(HWND dialog, const int* ids, int count, int choice)
{
    for (int i = 0; i < count; ++i)
        ::SendDlgItemMessageA(dialog, ids[i], BM_SETCHECK, i == choice ? BST_CHECKED : BST_UNCHECKED, 0);
}

int CBCT_DialogSetup::GetChoice(HWND dialog, const int* ids, int count, int current)
{
    for (int i = 0; i < count; ++i) {
        if (::IsDlgButtonChecked(dialog, ids[i]) == BST_CHECKED)
            current = i;
    }
    return current;
}

SIZE CBCT_DialogSetup::FitToText(HWND dialog, int id, Fit fit, int keepFrom)
{
    SIZE extent = {0, 0};
    HWND item = ::GetDlgItem(dialog, id);
    if (item == nullptr)
        return extent;
    // 13 dialog units become pixels by the dialog's font: with base units of 8 by 16 both values
    // are 26, so a text 100 pixels wide gets a control 126 wide.
    RECT units = {13, 13, 0, 0};
    ::MapDialogRect(dialog, &units);
    HDC dc = ::GetDC(dialog);
    if (dc == nullptr)
        return extent;
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(dialog, WM_GETFONT, 0, 0)));
    char text[512] = "";
    ::GetWindowTextA(item, text, sizeof text);
    ::GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &extent);
    RECT r;
    ::GetWindowRect(item, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    int width = extent.cx + units.left;
    int height = units.top;
    if (fit != kUnitHeight && extent.cy > height)
        height = extent.cy;
    if (fit == kWrap && width > r.right - r.left) {
        // The box allowance comes off before wrapping: a control 300 wide with units.left 26 wraps
        // at 274 and stays 300 wide.
        RECT calc = {0, 0, r.right - r.left - units.left, 0};
        ::DrawTextA(dc, text, -1, &calc, DT_CALCRECT | DT_WORDBREAK);
        width = r.right - r.left;
        if (calc.bottom > height)
            height = calc.bottom;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(dialog, dc);
    if (keepFrom <= 0 || extent.cx < keepFrom)
        ::MoveWindow(item, r.left, r.top, width, height, FALSE);
    return extent;
}

void CBCT_DialogSetup::SetPickerFormat(HWND picker, bool time)
{
    if (picker == nullptr)
        return;
    char format[96] = "";
    if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, time ? LOCALE_STIMEFORMAT : LOCALE_SSHORTDATE, format, sizeof format) <=
        0)
        return;
    std::string padded;
    bool quoted = false;
    for (size_t i = 0; format[i] != 0; ++i) {
        const char c = format[i];
        if (c == '\'')
            quoted = !quoted;
        // A letter is doubled when neither neighbour is the same: "h:mm" becomes "hh:mm", while
        // "mm" and the year are left alone.
        const bool number = !quoted && (c == 'd' || c == 'M' || c == 'h' || c == 'H' || c == 'm' || c == 's');
        const bool alone = number && (i == 0 || format[i - 1] != c) && format[i + 1] != c;
        padded += c;
        if (alone)
            padded += c;
    }
    ::SendMessageA(picker, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(padded.c_str()));
}
