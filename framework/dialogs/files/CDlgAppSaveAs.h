#ifndef CORVANE_CDLGAPPSAVEAS_H
#define CORVANE_CDLGAPPSAVEAS_H
// The save-and-convert dialog (template 172): copies of the pictures
// selected in the browse window saved into a folder chosen in its own tree,
// under their own names or a new name with a running number, as JPEG, TIFF
// (8 or 16 bits a channel) or BMP. OK converts every picture in turn on the
// interface thread and closes; a failed save stops the run and keeps the
// dialog open. No existing file is ever replaced: each copy takes the first
// free numbered name.
#include "CBCT_FileTree.h"

#include "afx.h"
#include "afxctrls.h"

class CBCT_ApplicationApp;

class CDlgAppSaveAs : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppSaveAs(CWnd* parent = nullptr);
    ~CDlgAppSaveAs() override;

    // The folder the tree shows first; call before DoModal.
    void SetSaveFolder(CString folder);
    // The opener's array; the dialog empties it and fills it with the
    // browse selection when it opens. Not owned.
    void SetPathArray(CStringArray* paths) { m_pPaths = paths; }
    INT_PTR DoModal() override;

    // Test seam: the selection the dialog takes in place of the browse
    // window's (null: the browse window's).
    static void SetSelectionForTest(const CStringArray* paths);

    // The extension and engine write format of a format entry (0-5).
    static const char* FormatExtension(int entry);
    static int WriteFormat(int entry);
    // The JPEG quality of a compression entry: 95, 91, otherwise 99.
    static int JpegQuality(int entry);
    // The first free path of folder (with a trailing backslash), base and
    // extension: "%s%s.%s", then "%s%s_%d.%s" for 1 to 9998; empty when
    // every one exists.
    static CString FreeTargetPath(const CString& folder, const CString& base, const CString& extension);

    CBCT_FileTree& GetTree() { return m_FileTree; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    afx_msg void OnBtnNew();
    afx_msg void OnBtnShortcut();
    afx_msg void OnBtnHelp();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    afx_msg void OnNameMode();
    afx_msg void OnFormatChange();
    afx_msg void OnDigitsChange();
    afx_msg LRESULT OnRDNotify(WPARAM code, LPARAM data);

    void FillPaths();
    void EnableNameControls();
    void ShowMessage(const CString& text);
    int DigitCount();
    // The tree's current folder, the last accepted one while the tree has none.
    CString CurrentFolder();
    // Converts every path; FALSE when a save failed (the run stopped there).
    BOOL ConvertAll(const CString& folder, int digits, int format, int quality, CStringArray* skipped);

    static int CheckFolder(void* owner, const char* root, const char* path);

    CBCT_FileTree m_FileTree;
    CSpinButtonCtrl m_spDigits;
    int m_nNameMode = 0;
    CBCT_ApplicationApp* m_pApp;       // not owned
    CStringArray* m_pPaths = nullptr;  // not owned; the opener's
    CStringArray m_OwnPaths;           // used when the opener gave none
    CString m_strShowFolder;
    CString m_strLastFolder;
    HMENU m_hShortcutMenu = nullptr;  // owned
    HICON m_hNewIcon = nullptr;       // shared resource icon
    BOOL m_bDigitsGuard = FALSE;      // set while the digit field is written back
};

#endif
