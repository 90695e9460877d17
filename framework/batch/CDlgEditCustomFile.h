#ifndef CORVANE_CDLGEDITCUSTOMFILE_H
#define CORVANE_CDLGEDITCUSTOMFILE_H
// The program's open and save dialog: the system's Explorer-style file
// dialog with a tool-bar button (command 39321) that drops down the
// application's folder shortcuts, the file name's extension kept in step
// with the chosen file type, and, with the child template 806, a JPEG
// compression list and an open-in-the-application check box whose values
// the caller reads afterwards.
//
// The tool bar is found through a call-window hook of the thread; the
// hooks, the tool bar and the child window are process-wide, so only one
// such dialog may be open at a time.
#include "afx.h"
#include "afxctrls.h"
#include "afxfiledlg.h"

class CDlgEditCustomFile : public CFileDialog {
    DECLARE_MESSAGE_MAP()
public:
    // noTemplate 0 adds the child template 806.
    CDlgEditCustomFile(BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                       CWnd* parent = nullptr, int noTemplate = 0);
    ~CDlgEditCustomFile() override;

    // Runs the dialog, then removes both hooks and the shortcut menu.
    INT_PTR DoModal() override;

    int GetCheckAplication() const { return m_nOpenApplication; }
    int GetCombQuality() const { return m_nQuality; }
    // The extension of a file-type entry by its text (texts 15000, 15010:
    // ".jpg"; 15001, 15018, 15019: ".tif"; 15006 ".bmp"; 15021 ".trf";
    // 15022 ".tef"); empty for any other.
    CString GetFileExt(int typeEntry);

    // Removes the first buttons of the file dialog's tool bar (as many as
    // the separators among them, at most three) and adds the shortcut
    // button; once per dialog.
    static void HideToolbarBtns(HWND toolbar);
    static LRESULT CALLBACK Hooker(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CallWndProc(int code, WPARAM wParam, LPARAM lParam);

    static HWND m_hWndToolbar;  // the file dialog's tool bar once changed
    static HHOOK m_hProc;       // the CallWndProc hook

    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    afx_msg void OnChkSaveOpenApplication();
    afx_msg void OnShortCut();
    afx_msg void OnCmbSelChange() { }
    afx_msg LRESULT OnSetPopupPos(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFindToolbar(WPARAM wParam, LPARAM lParam);

private:
    void GoToShortcut(int index);
    void FollowFileType();

    HMENU m_hShortcutMenu = nullptr;
    int m_nPopupX = 0;
    int m_nPopupY = 0;
    int m_nNoTemplate;
    int m_nOpenApplication = 0;
    int m_nQuality = 0;
    CComboBox m_quality;
    CButton m_openApplication;
    HFONT m_hFont = nullptr;  // the file dialog's font; not owned

    static HHOOK s_hHooker;
    static HWND s_hChild;
    static HWND s_hLastToolbar;
    static int s_nOnce;  // 1 until the tool bar has been changed
};

#endif
