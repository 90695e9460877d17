#ifndef CORVANE_CBCT_APPLICATIONAPP_H
#define CORVANE_CBCT_APPLICATIONAPP_H
// The framework's application class. The host derives its one application
// object from it and supplies the edition and the start gate; the framework
// reaches the object through AfxGetApp and asks it for texts by number, the
// three top-level frames, temporary names and free space. Only the members
// the framework base uses are here so far; start-up and shut-down come with
// the application core.
#include "CBCT_PrintLayoutData.h"

#include "afx.h"

#include <vector>

// A folder shortcut: the folder and the name the menus show.
struct CBCT_FolderShortcut {
    CString m_strPath;
    CString m_strName;
};

class CBCT_ApplicationApp : public CWinApp {
    DECLARE_DYNAMIC(CBCT_ApplicationApp)
public:
    CBCT_ApplicationApp();
    ~CBCT_ApplicationApp() override;

    // The application object, or null when the program has none or it is
    // not one of this class.
    static CBCT_ApplicationApp* GetApp();

    // The edition: 0 viewer, 1 full edition showing the registered user,
    // 2 full edition. Asked afresh by every edition-dependent decision.
    virtual int GetEditionType() = 0;
    // The start gate: nonzero lets start-up go on, 0 ends it.
    virtual int PreInitInstance() = 0;

    // The user-interface text of a number from the text library, read into a
    // 1,024-byte buffer that starts empty: a number without a text, or a
    // missing library, gives the empty text. No other effect; any thread.
    static CString LoadStringData(UINT number);

    // The three top-level frames (null when absent; not owned). The browse
    // frame reports itself through SetBrowseWnd, the edit and capture
    // modules theirs through SetEditWnd and SetCaptureWnd; a nonzero check
    // flag then closes the program when no frame is left (CheckWndState).
    CWnd* GetBrowseWnd() const { return m_pBrowseFrame; }
    CWnd* GetCaptureWnd() const { return m_pCaptureFrame; }
    CWnd* GetEditWnd() const { return m_pEditFrame; }
    CWnd* GetCaptureFrame() const { return m_pCaptureFrame; }
    CWnd* GetEditFrame() const { return m_pEditFrame; }
    void SetBrowseWnd(CWnd* frame, int check);
    void SetCaptureWnd(CWnd* frame, int check);
    void SetEditWnd(CWnd* frame, int check);
    // 1 when the frame pointer is set and its handle is a window.
    BOOL IsEnableBrowseWnd() const;
    BOOL IsEnableEditWnd() const;
    BOOL IsEnableCaptureWnd() const;
    // Posts WM_CLOSE to the main window when none of the three frames is a window.
    void CheckWndState();

    // A unique path in the program's temporary folder ("$$$" and hex digits)
    // with the extension of the given name; the file does not exist
    // afterwards. The empty text when no name can be made.
    CString m_fnGetTempName(CString name);
    // TRUE when the folder's disk has room for the source (a file, or a
    // folder's files counted together); otherwise shows text 40011 (sizes
    // unreadable) or 40033 (too little room) and answers FALSE.
    BOOL m_fnCheckFreeSpace(CString folder, CString source);
    // Adds the sizes of the folder's files and its sub-folders' files (hidden
    // and system files not counted) to *total; 1 on success, 0 on failure.
    // A folder that cannot be listed adds nothing and answers 1.
    int m_fnGetFilesSize(CString folder, __int64* total);

    // The edition's folder name ("TALVORN Studio 1" or "TALVORN Viewer 1").
    CString GetEditionFolderName();
    // The program's temporary folder (system temporary path and the edition's
    // folder, with a trailing backslash), created when missing; the empty
    // text when the system has no temporary path.
    CString GetTempFolderPath();

    // One of the application's folders, without a trailing backslash: kind 1
    // the user settings folder (the application data folder and the
    // edition's folder), kind 3 the user's picture folder with the edition's
    // folder. Nonzero on success; the folder is created when missing.
    virtual int GetCommonFolderPath(int kind, CString& path);

    // The key-motion flag: set while a key auto-repeat is in progress. Modal
    // dialogs clear it for their modal loop and restore it afterwards.
    int GetKeyMotion() const { return m_nKeyMotion; }
    void SetKeyMotion(int motion) { m_nKeyMotion = motion; }

    // Opens the help file at the topic; the help file lies outside the
    // library, so the base answers without opening anything.
    virtual void m_fnHelp(CWnd* owner, int topic);

    // The optional-name histories of the file-naming rules, one per name
    // slot, at most five texts each. Every rule dialog empties them when it
    // is constructed and reloads them from its own section when it opens;
    // the batch run and the raw save read kind-2 texts from them by index.
    CStringArray OptionalNameHistory[3];

    // The folder shortcuts, in menu order.
    std::vector<CBCT_FolderShortcut> m_ShortCuts;
    // The small folder icon with the shortcut overlay, made once and kept
    // with the application (not for callers to destroy).
    HICON GetShortCutIcon();

    // The batch dialog's remembered base and save folders (settings file,
    // section "BROWSE", keys "SavePath_BatBase" and "SavePath_BatSave").
    CString m_strSavePath_BatBase;
    CString m_strSavePath_BatSave;

    // Texts drawn over the splash and About pictures: the version text and
    // the registered user's two lines.
    CString m_strVersion;
    CString m_strUserName1;
    CString m_strUserName2;

    // Every print setting; start-up gives it its defaults and reads the
    // four print sections over them, shut-down writes them back.
    CBCT_PrintLayoutData m_PrintLayoutData;

protected:
    CWnd* m_pBrowseFrame = nullptr;   // not owned
    CWnd* m_pCaptureFrame = nullptr;  // not owned
    CWnd* m_pEditFrame = nullptr;     // not owned
    int m_nKeyMotion = 0;
    HICON m_hShortCutIcon = nullptr;
};

#endif
