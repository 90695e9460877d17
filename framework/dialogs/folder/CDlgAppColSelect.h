#ifndef CORVANE_CDLGAPPCOLSELECT_H
#define CORVANE_CDLGAPPCOLSELECT_H
// The folder chooser (template 1025): a modal dialog over a shell folder
// tree in which the user picks a target or source folder, makes a new
// folder in place, jumps to a folder shortcut and, with mode bit 1, chooses
// between copying and moving. The owner sets the mode word and the preset
// folder, runs it through CBCT_Calc::DoModal and reads the folder and the
// choice back after IDOK.
//
// Mode bits: 1 copy/move choice (radios, frame, Help and F1), 2 refuse
// CD-ROM drives, 4 the computer item may be chosen, 8 refuse drives of
// cameras (the camera-detection module TalCamDetect.dll).
#include "CBCT_Button.h"
#include "CBCT_FileTree.h"
#include "CBCT_SmallCtrls.h"

#include "afx.h"

class CBCT_ApplicationApp;

class CDlgAppColSelect : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppColSelect(CWnd* parent = nullptr);
    ~CDlgAppColSelect() override;

    void SetDlgMode(int mode) { m_nDlgMode = mode; }
    int GetDlgMode() const { return m_nDlgMode; }
    void SetSelectedFolder(CString folder) { m_strSelectedFolder = folder; }
    // The chosen folder (meaningful after IDOK); the computer item's name
    // when that was chosen with bit 4.
    CString GetSelectedFolder() const { return m_strSelectedFolder; }
    // 0 copy, 1 move; -1 before the first opening.
    int GetRdState() const { return m_nRdState; }

    // The tree's folder-classification callback: no folder gets a mark.
    static int CheckFolder(void* owner, const char* root, const char* path);
    int CheckFolder(CString root, CString path);

    // Whether OK may be pressed for a selected folder (steps after the
    // camera and access checks): the network root, missing folders, CD-ROM
    // drives with bit 2 and network servers are refused; the computer item
    // is taken with bit 4.
    BOOL IsFolderAcceptable(CString path);
    // Whether the drive of the path (its first three characters) is a CD-ROM
    // drive, through the library's drive probe.
    static BOOL IsCDRomDrive(const CString& path);
    // Whether the drive of the path belongs to a camera mounted as a drive;
    // FALSE when the camera module is missing or does not start.
    static BOOL IsCameraDrive(const CString& path);

    CBCT_FileTree& GetTree() { return m_FileTree; }

    // The new-folder rule shared by the dialogs with a folder tree: makes
    // "<parent>\<text 16004>", or while that name is taken "... (2)",
    // "... (3)" and so on. TRUE with the made path; FALSE with the system's
    // error in GetLastError when a creation fails for another reason.
    static BOOL CreateNumberedFolder(CString parent, CString* made);
    // The system's message text for an error number (the number when the
    // system has none).
    static CString SystemErrorText(DWORD error);

    // Test seam: the function that makes a folder (null: CreateDirectoryA);
    // it answers FALSE with the error in GetLastError as the system does.
    typedef BOOL (*CreateFolderProc)(const char* path);
    static void SetCreateFolderForTest(CreateFolderProc proc);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    afx_msg void OnBtnNew();
    afx_msg void OnBtnShortcut();
    afx_msg void OnBtnHelp();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    afx_msg LRESULT OnRDNotify(WPARAM code, LPARAM data);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitString();
    void InitPosition();
    // Puts the tree back on the folder selected before, without a new
    // notification.
    void ReturnToPrevious();
    void ShowMessage(UINT text);

    CWnd m_stTreePlace;
    CBCT_NormalButton m_btnHelp;
    CBCT_Static m_stMessage;
    CBCT_NormalButton m_btnOK;
    CBCT_NormalButton m_btnCancel;
    CBCT_NormalButton m_rdMove;
    CBCT_NormalButton m_rdCopy;
    CBCT_NormalButton m_grpChoice;
    CBCT_MouseOverButton m_btnShortcut;
    CBCT_MouseOverButton m_btnNew;
    int m_nRdState = -1;
    CString m_strSelectedFolder;
    CBCT_FileTree m_FileTree;
    int m_nDlgMode = 0;
    HMENU m_hShortcutMenu = nullptr;  // owned
    CBCT_ApplicationApp* m_pApp;      // not owned
    HICON m_hNewIcon = nullptr;       // shared resource icon
};

#endif
