#ifndef CORVANE_CDLGAPPFILEMSGS_H
#define CORVANE_CDLGAPPFILEMSGS_H
// Small questions and the single rename of the file dialogs: the same-file
// message (what to do when a target name is taken) and the rename of one
// file or folder of the browse grid. Both only report; the caller acts.
#include "afx.h"

class CBCT_ApplicationApp;

// Template 854. Choice 0 keep the existing file (skip), 1 overwrite, 2 a new
// numbered name; m_bApplyAll makes the choice hold for the rest of the run.
// The caller reads both fields after DoModal, whatever it answered: closing
// other than by OK leaves choice 0 and the box as it was (cleared).
class CDlgAppSameFileMsg : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppSameFileMsg(CWnd* parent = nullptr);
    ~CDlgAppSameFileMsg() override { }

    // The path named in the message; call before DoModal.
    void SetFilePath(CString path) { m_strFilePath = path; }
    // The modal run with the application's key-motion flag cleared.
    INT_PTR DoModal() override;

    int m_nChoice = -1;  // -1 until opened, then 0, 1 or 2
    int m_bApplyAll = 0;
    CString m_strFilePath;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void InitString();
    void InitPosition();

    CBCT_ApplicationApp* m_pApp;  // not owned; null without one
};

// Template 746. SetFilePath gives the item's full path; after IDOK
// GetNewFilePath answers the new full path (folder of the old path and the
// checked name). A file keeps its extension: a name without it, or with
// another one, gets the old extension appended.
class CDlgAppRename : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppRename(CWnd* parent = nullptr);
    ~CDlgAppRename() override;

    void SetFilePath(CString path) { m_strFilePath = path; }
    CString GetNewFilePath() const { return m_strNewFilePath; }
    INT_PTR DoModal() override;

    // The checked new full path for the typed text, or an empty text with
    // *message set to the text number to show (40012, 40008, 40037).
    // Pure apart from reading the file system.
    static CString CheckNewName(const CString& oldPath, const CString& typed, BOOL folder, UINT* message);
    // The selection end in the edit for a name: the position of its last
    // "." (the whole length without one), in characters when chars is set
    // (a double-byte character counts once), else in bytes.
    static int SelectionEnd(const CString& name, BOOL chars);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBtnHelp();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    afx_msg LRESULT OnInitialView(WPARAM, LPARAM);
    BOOL IsFolderSelection();

    CBCT_ApplicationApp* m_pApp;  // not owned
    CString m_strFilePath;
    CString m_strNewFilePath;
    HICON m_hIcon = nullptr;  // shared resource icon
};

#endif
