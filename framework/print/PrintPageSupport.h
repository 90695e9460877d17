#ifndef CORVANE_PRINTPAGESUPPORT_H
#define CORVANE_PRINTPAGESUPPORT_H
// Helpers shared by the print dialog and its pages (folder-internal).
#include "afx.h"

namespace print_page {

// Sets a control's text to text `number` of the text library; labels are
// formatted with text 35000.
void SetText(HWND dialog, int id, UINT number, bool label = false);
// Check boxes and radio buttons as wide as their text (the dialog's font)
// plus a 13 x 13 dialog-unit square, and at least that high; with
// onlyNarrower the control is resized only when that makes it narrower.
void FitToText(HWND dialog, int id, bool onlyNarrower = false);
bool Checked(HWND dialog, int id);
void SetChecked(HWND dialog, int id, bool on);
void Enable(HWND dialog, int id, BOOL on);
// The number typed in a field (atoi of its text).
int FieldNumber(HWND dialog, int id);
// Rows and columns fields against their spins: both agree -> true; else
// the first spin that disagrees (rows first) is set to its own position
// again, which rewrites its field, and the answer is false.
bool GridAgrees(HWND dialog, int* rows, int* columns);
// Opens the font dialog for a page (see ChoosePrintFont).
BOOL ChooseFontFor(CWnd* owner, LOGFONTA* font, COLORREF* colour);

}  // namespace print_page

#endif
