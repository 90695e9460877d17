#ifndef CORVANE_CDLGCAMERAIMPORT_H
#define CORVANE_CDLGCAMERAIMPORT_H
// The camera and memory-card import (template 164): the source is a camera
// found by the camera-detection module or a drive whose root holds a DCIM
// folder; a plain folder tree shows the source's folders and its pictures
// fill a thumbnail grid; a shell folder tree picks the target. The import button copies the selected pictures one by one on the
// interface thread (optionally into one folder per shooting day, deleting
// each source after its copy), asking through the same-file message when a
// name is taken, with a modeless progress window that offers Cancel.
//
// No picture is lost: a copy that fails stops the run with the system's
// message naming the file; an overwrite goes through a complete copy beside
// the old file, which is replaced only then; a source is deleted only after
// its copy is complete.
#include "CBCT_FileTree.h"
#include "CBCT_FolderTree.h"
#include "CBCT_ProgressDlg.h"
#include "CBCT_ThumbnailWnd.h"

#include "afx.h"

class CBCT_ApplicationApp;

class CDlgCameraImport : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgCameraImport(CWnd* parent = nullptr);
    ~CDlgCameraImport() override;

    void SetAutoStart(int on) { m_bAutoStart = on; }
    INT_PTR DoModal() override;

    // Builds the camera list (kind 0) and the drive list (kind 1) when not
    // built yet, by the source kind.
    void ScanSources();
    // Lists the source of the kind (0 camera, 1 memory card) in the grid.
    void ShowSource(int kind);
    void ShowAutoStartSource();
    void UpdateSelectionInfo();
    void UpdateFreeSpace();
    void UpdateImportButton();
    // The copy run of the selected thumbnails into the target folder.
    void StartImport();

    // Test seams: the copy of one file (null: CopyFileA) and the step that
    // puts a complete copy in place of an existing file (null:
    // MoveFileExA with MOVEFILE_REPLACE_EXISTING). Each answers FALSE with
    // the error in GetLastError as the system does.
    typedef BOOL (*CopyProc)(const char* source, const char* target, BOOL failIfExists);
    typedef BOOL (*ReplaceProc)(const char* complete, const char* target);
    static void SetFileProcsForTest(CopyProc copy, ReplaceProc replace);

    CBCT_ThumbnailWnd& GetGrid() { return m_ThumbWnd; }
    CBCT_FileTree& GetTree() { return m_FileTree; }
    CBCT_FolderTree& GetMediaTree() { return m_MediaTree; }
    CBCT_DriveCombo& GetDriveCombo() { return m_DriveCombo; }
    CBCT_ProgressDlg* GetProgress() const { return m_pProgress; }
    const CString& GetSourceFolder() const { return m_strSourceFolder; }
    const CStringArray& GetCameraFolders() const { return m_CameraFolders; }
    // How many times the grid was filled (a test reads it to see that
    // choosing the same folder again does not reload).
    int GetListingCount() const { return m_nListings; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnRadioSource();
    afx_msg void OnCameraChange();
    afx_msg void OnDriveChange();
    afx_msg void OnMediaSelChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnBtnAll();
    afx_msg void OnBtnClose();
    afx_msg void OnBtnImport();
    afx_msg void OnBtnRescan();
    afx_msg void OnBtnShortcut();
    afx_msg void OnBtnNew();
    afx_msg void OnBtnHelp();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    afx_msg LRESULT OnRDNotify(WPARAM code, LPARAM data);
    afx_msg LRESULT OnProgressEnd(WPARAM folderButton, LPARAM);

    // Fills the grid with the folder's pictures; fillTree also shows the
    // folder's subtree in the media tree (emptied for no folder).
    void ListFolder(const CString& folder, BOOL subFolders, BOOL fillTree);
    void SelectAllThumbnails();
    BOOL AllSelected();
    void InitPosition();
    void ShowMessage(const CString& text);
    // Dispatches what is pending for the progress window and its controls.
    void PumpProgress();
    void RememberTarget();
    static int CheckFolder(void* owner, const char* root, const char* path);

    CBCT_FolderTree m_MediaTree;   // control 1282, subclassed
    CBCT_DriveCombo m_DriveCombo;  // control 1280, subclassed
    int m_nSourceKind = -1;        // 0 camera, 1 memory card; 2 during a full rescan
    CBCT_ThumbnailWnd m_ThumbWnd;
    CBCT_FileTree m_FileTree;
    CBCT_ApplicationApp* m_pApp;  // not owned
    CStringArray m_CameraFolders;
    CString m_strSourceFolder;
    HMENU m_hShortcutMenu = nullptr;  // owned
    int m_bAutoStart = 0;
    int m_bCamerasScanned = 0;
    int m_bDrivesScanned = 0;
    // The progress window of the current or last run; it deletes itself
    // with its window.
    CBCT_ProgressDlg* m_pProgress = nullptr;  // not owned
    CString m_strAcceptedTarget;
    RECT m_rcInitial = {0, 0, 0, 0};
    int m_nLastWidth = 0;
    int m_nLastHeight = 0;

    int m_nListings = 0;
    HICON m_hIcons[4] = {};  // shared resource icons (LR_SHARED)
};

#endif
