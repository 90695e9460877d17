#ifndef CORVANE_AFXFILEDLG_H
#define CORVANE_AFXFILEDLG_H
// CFileDialog: the system's Explorer-style open and save dialog. The object
// stands for the dialog's child window (the hook's window, with an
// optional child template below the standard controls); its parent is the
// file dialog itself. OnInitDialog runs when the child is created.
#include "afxdialog.h"

#include <commdlg.h>

class CFileDialog : public CDialog {
public:
    // The filter is "text|pattern|text|pattern||"; flags are OFN_ flags
    // (OFN_EXPLORER and OFN_ENABLEHOOK are always added).
    CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);

    // Runs the system dialog; IDOK or IDCANCEL.
    INT_PTR DoModal() override;

    CString GetPathName() const;
    // Paths of a multiple selection (a caller may give m_ofn a name buffer
    // of its own, lpstrFile and nMaxFile, before DoModal).
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& position) const;

    OPENFILENAMEA m_ofn = {};
    BOOL m_bOpenFileDialog;

protected:
    static UINT_PTR CALLBACK HookProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam);

    CString m_strDefExt;
    CString m_strFilter;  // with NUL separators
    char m_szFileName[MAX_PATH * 4] = {};
};

#endif
