#ifndef CORVANE_CBCT_APPLICATIONAPP_H
#define CORVANE_CBCT_APPLICATIONAPP_H
// The framework's application class. The host derives its one application
// object from it and supplies the edition and the start gate; the framework
// reaches the object through AfxGetApp and asks it for texts by number, the
// three top-level frames, temporary names and free space. InitInstance
// starts the program (splash, settings, imaging library, browse window) and
// ExitInstance writes everything back; the topics live in their own files
// (CBCT_App*.cpp).
#include "CBCT_OptionData.h"
#include "CBCT_PrintLayoutData.h"

#include "CBCT_AppReads.h"

#include "afx.h"
#include "afxmt.h"
#include "afxtime.h"

#include <vector>

// A folder shortcut: the folder and the name the menus show.
struct CBCT_FolderShortcut {
    CString m_strPath;
    CString m_strName;
};

class CBCT_ApplicationApp;
class CBCT_OvkInterface;
class CDlgVLBMode;
class CTalFrame;
class OvkZTccb;

// The number of zoom steps; step 14 is 1:1.
const int kBCT_ZoomStepCount = 23;
const int kBCT_ZoomStepOne = 14;

// The entry points of the edit and capture modules: member functions of the
// application object without arguments (on x86-64 the object comes first).
typedef int (*BCT_CreateFrameWndProc)(CBCT_ApplicationApp* app);

class CBCT_ApplicationApp : public CWinApp {
    DECLARE_DYNAMIC(CBCT_ApplicationApp)
    DECLARE_MESSAGE_MAP()
public:
    CBCT_ApplicationApp();
    ~CBCT_ApplicationApp() override;

    // Start-up: TRUE when the program runs, FALSE when start-up ended (the
    // start-refused flag is then set unless this is a second instance).
    BOOL InitInstance() override;
    // Shut-down; writes settings, lists and recent files only after a start.
    int ExitInstance() override;
    // Key routing before translation (see CheckKeyDown, SendKey_CursorPos).
    BOOL PreTranslateMessage(MSG* msg) override;
    // Opens nothing.
    CDocument* OpenDocumentFile(const char* path) override;
    void AddToRecentFileList(const char* path) override;

    // The application object, or null when the program has none or it is
    // not one of this class.
    static CBCT_ApplicationApp* GetApp();

    // The edition: 0 viewer, 1 full edition showing the registered user,
    // 2 full edition. Asked afresh by every edition-dependent decision.
    virtual int GetEditionType() = 0;
    // The start gate: nonzero lets start-up go on, 0 ends it.
    virtual int PreInitInstance() = 0;

    // ---- single instance and command line
    // The single-instance check with the host's mutex name: 1 when start-up
    // may go on; 0 for a second instance (its request was broadcast) or when
    // the activation message cannot be registered.
    int BCT_PreInitInstance(const char* mutexName);
    // Fills the start mode and path from the command line; attributes gets
    // the path's file attributes (INVALID_FILE_ATTRIBUTES when missing).
    int DecodeCommandLine(CCommandLineInfo& info, DWORD& attributes);
    // The same over a given raw command line (the part after the program).
    int DecodeCommandLineText(const char* line, DWORD& attributes);
    // Opens the window of a start mode (the path is not used).
    void ActiveWindow(int mode, const char* path);
    // The registered number of the activation message (0 before the check).
    static UINT GetActivateMessage();
    int m_nStartMode = 0;
    CString m_strStartPath;
    int m_bSecondInstance = 0;
    int m_bStartRefused = 0;

    // ---- status words of the browse window
    void SetBrowseStatus(int status);
    int GetBrowseStatus(int collection = 0);
    int GetLastBrowseStatus() const { return m_nLastBrowseStatus; }
    void SetModeStatus(int which, int bits, int add, int replace, int redraw);
    int GetModeStatus(int selector) const;
    void SetClassStatus(int status, int filter);
    void SetClassStatusNoUpdate(int filter);
    int GetClassStatus(int) const { return m_nClassStatus; }
    void SetBCTCurrentView(int pane);
    int GetBCTCurrentView() const { return m_nCurrentView; }
    // The window of a pane: the one that takes the focus (focusTarget), or
    // the one redrawn when the pane changes; null for none.
    CWnd* PaneWindow(int pane, bool focusTarget);
    // The property pane shows what the current pane names.
    void ShowCurrentPropertyData();
    BOOL IsEnableVBLSlideShow() const { return (m_nBrowseStatus & 4) && m_nCurrentView == 6; }
    // The light-box options (gear: panes zoom and scroll together; one: a
    // pick fills the panes from the current one; select: a selection in
    // the strip fills a pane). Each setter ticks or clears the option's
    // check box on every light-box mode bar (the form view's, the display
    // pane's, the application view's and the control view's), then stores
    // the state.
    void SetVLBGearCheck(int check);
    void SetVLBOneCheck(int check);
    void SetVLBSelectCheck(int check);
    // The light-box mode bars that have windows, in the order above; the
    // count filled in (at most 4).
    int GetVLBModeBars(CDlgVLBMode* bars[4]);
    int GetVLBGearCheck() const { return m_nVLBGearCheck; }
    int GetVLBOneCheck() const { return m_nVLBOneCheck; }
    int GetVLBSelectCheck() const { return m_nVLBSelectCheck; }
    void SetThumbSort(int type, int direction);
    void GetThumbSort(int& type, int& direction) const
    {
        type = m_nSortType;
        direction = m_nSortWay;
    }
    void ChangeRotateDirection(int direction);
    void ChangeBrowseMode(CString folder);
    void ChangeViewMode(CString folder, CString file);
    // The grid commands act on; null while the browse window has no panes.
    CWnd* GetDefaultThumbWnd();
    int IsSelectedFile(int index);
    // Pane getters: null without a browse frame or before its panes exist.
    CWnd* GetAppView();
    CWnd* GetAppMainWnd();
    CWnd* GetDisplay1View();
    CWnd* GetDisplay2View();
    CWnd* GetCtrlView();
    CWnd* GetCollectionView();
    CWnd* GetPropertyView();
    CWnd* GetColAView();
    CWnd* GetColBView();
    CWnd* GetBCTView();

    // ---- top-level windows, keys, modules
    int CreateBrowseFrameWnd();
    int CreateEditFrameWnd();
    int CreateCaptureFrameWnd();
    int CheckKeyDown(MSG* msg);
    LRESULT SendKey_CursorPos(MSG* msg);
    static BOOL IsModal(CWnd* window);
    int LoadZinthLibraly();
    int FreeZinthLibraly();
    HMODULE GetZinthModule() const { return m_hZinth; }
    // Asks for a firmware update: posts 0x4CF to the hidden frame and marks
    // the request as pending; 0x4CF runs the update only while one is.
    int PreFirmwareUpdate(CWnd* owner);
    // Runs the update with the firmware module (FirmUpExe); its answer, 0
    // when it did not run.
    int FirmwareUpdate(CWnd* owner);
    // Called by the hidden frame for 0x4CF: runs the update when this
    // process requested one, else does nothing and answers 0.
    int OnFirmwareUpdateRequest(CWnd* owner);
    int IsFWUpdate() const { return m_bFWUpdate; }
    void SetFWEnable(int on) { m_bFWUpdate = on; }
    void CalcMultiScreenRect();
    CArray<RECT, const RECT&> m_MonitorRects;
    // Loads a module of the program folder by full path (never through the
    // search path); null when missing.
    static HMODULE LoadProgramModule(const char* name);

    // ---- background picture reads (CBCT_AppReads.cpp)
    // Starts a read of the file for the pane (0 to 5), replacing the pane's
    // running read (which stops at its next progress report). The result
    // goes to the window as WM_BCT_READIMAGEDONE. Interface thread.
    void SetThreadRead(CString path, CWnd* window, int pane);
    // Asks the pane's read to stop; other numbers are ignored.
    void StopThread(int pane);
    // TRUE when the thread has ended within the time (or the handle is
    // null); FALSE when it has not, or cannot be waited for. The handle is
    // duplicated, so the caller's may be closed meanwhile.
    static BOOL WaitThread(HANDLE thread, DWORD milliseconds);
    // 1 while slot 0 to 4 holds a read (the full-screen slot is not asked).
    int IsThreadRun();
    // Stops every read, including those replaced but not yet ended, and
    // waits for each at most limit ms; TRUE when all have ended.
    BOOL StopAllReads(DWORD limit);
    // The engine's progress callback: nonzero goes on, 0 aborts.
    static uint8_t CALLBACK_READ_PROGRESS(int32_t code, int32_t value, void* record, const OvkZString& text);
    static UINT __stdcall FileReadThread(void* record);
    // The path a pane shows, as the read threads compare it: the view
    // publishes every change of a pane's file (pane 5 only while the full
    // screen is visible; empty otherwise). Any thread.
    void PublishPanePath(int pane, const char* path);
    CString GetPublishedPanePath(int pane);
    // Resumes (PouseAllThumb) and pauses (StartAllThumb) the thumbnail
    // work of the browse window's visible grids.
    void PouseAllThumb();
    void StartAllThumb();
    // Test seam: the read a read thread runs (null: the engine's).
    static void SetReadEntryForTest(CBCT_ReadEntry entry);
    // How long the exit waits for each read (ms).
    DWORD m_nReadJoinLimit = 120000;
    // Set at exit when a read outlived the limit: the imaging library and
    // the engine then stay up for the process to end with.
    int m_bReadsLeft = 0;

    // ---- settings file
    void LoadINIFile();
    void WriteINIFile();
    // The settings file's path ("%s\%s" of folder kind 1 and text 38000).
    CString GetINIFilePath();

    // ---- the class-folder list (folders holding a colour-class file)
    // Adds a folder (one trailing backslash removed) unless listed, letter
    // case ignored.
    void AddClassFolder(CString folder);
    // The list file: read whole at start (a missing or unreadable file gives
    // an empty list; CR LF line ends and empty lines are taken in stride),
    // written whole at exit (no file for an empty list).
    void ReadClassFolderFile();
    void CreateClassFolderFile();
    CString GetClassFolderFilePath();
    // Removes the first entry equal to the folder (letter case ignored).
    void DelClassDataFile(CString folder);
    // Appends every listed folder to the array.
    void CopyClassFolderArray(CStringArray* folders);
    int GetClassFolderCount() const { return static_cast<int>(m_ClassFolders.GetSize()); }
    CString GetClassFolder(int index) const { return m_ClassFolders[index]; }
    // Deletes the class file of every listed writable folder and empties the
    // list; a file that cannot be removed (in use) is skipped.
    void DeleteAllClassDataFile();
    // Deletes the class files under a folder (or on every drive) with their
    // list entries; the dated form only those last written on or before the
    // date. A file that cannot be removed is skipped and keeps its entry.
    void DeleteClassDataFile(CString folder, int allDrives);
    void DeleteClassDataFile(CString folder, COleDateTime date, int allDrives);
    // Writes each record's class into the class file of the folder its path
    // now lies in, keeping that file's other lines.
    void SaveRandClassData(CPtrArray* records);

    // ---- file records that travel with the clipboard and with drags
    // Delete every clipboard (or move) record through its virtual destructor
    // and empty the array.
    void RemoveClipFileData();
    void RemoveMoveFileData();
    // The records of the files put on the clipboard (one per file, not per
    // folder) and of the files of an internal drag; owned CBCT_FileData.
    CPtrArray m_ClipFileData;
    CPtrArray m_MoveFileData;
    int m_bClipCut = 0;  // 1 after Cut, 0 after Copy

    // ---- class icons: six 16 x 16 buffers, 0..2 the item's own class (2, 4,
    // 8), 3..5 the other places; owned, null when not built.
    void SetClassIcon(int icon, CString bitmapPath);
    void SetClassIcon(int icon, COLORREF colour);
    void SetClassIcon(int icon, OvkZTccb* buffer);  // takes ownership
    OvkZTccb* GetClassIcon(int icon) const { return icon >= 0 && icon < 6 ? m_pClassIcon[icon] : nullptr; }
    // Builds the six icons by the option "ClassType": 0 colours, 1 bitmaps,
    // any other value none.
    void ChangeClassIcon();
    void DeleteClassIcons();
    // 1 in collection A, 2 in collection B, 3 in both, else 0.
    int CheckCollection(CString path);
    CStringArray& GetCollection(int which) { return which == 0 ? m_CollectionA : m_CollectionB; }

    CBCT_OptionData& GetOptionData() { return m_OptionData; }
    int GetClassPallet() const { return m_bClassPallet; }
    // The raw-only display ("RAW_DISP", "Enable").
    int IsRawDisp() const { return m_bRawDisp; }
    void SetRawDisp(int on) { m_bRawDisp = on; }

    // ---- folders, registry and files
    // The registered user's name (edition 1) from the "user" value.
    void InitUserName();
    // The start-up directory: "path" of the edition's Setup key when it
    // exists, else the current directory.
    void LoadRegistry();
    CString GetStartUpCurrentDirectory() const { return m_strStartUpDir; }
    // The folder the browse window shows first (empty: the standard
    // pictures folder).
    CString GetFirstFolder() const { return m_strFirstFolder; }
    void SetFirstFolder(const char* folder) { m_strFirstFolder = folder; }
    // Deletes stale thumbnail-cache files (last access more than 7 days).
    void DeleteThumbCache();
    // Test seam: folder kinds 0-4, 6 and 8 under root and the registry's
    // maker key replaced by makerKey (null or empty restores the system's).
    static void SetFolderRootForTest(const char* root, const char* makerKey);
    // The registry's maker key ("TALVORN" unless a test changed it).
    static CString GetMakerKey();
    // Test seam for the current time of DeleteThumbCache (null: the clock).
    static void SetNowForTest(const FILETIME* now);
    CBCT_OvkInterface* GetOvkInterface() { return m_pOvkInterface; }
    // Splash (the library's one).
    void CloseSplash();
    // The About dialog, modal (command 57664 and the browse frame's version
    // command).
    void OnAppAbout();
    void DisplayVersionDlg();
    CString GetApplicationPath() { return m_OptionData.GetApplicationPath(); }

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
    virtual BOOL m_fnCheckFreeSpace(CString folder, CString source);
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

    // One of the application's folders (kinds 0 to 8: installation,
    // application data, pictures, pictures and edition, common data,
    // program, temporary with a trailing backslash, the edition's registry
    // sub-key, local data). 1 and the path, or 0.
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

    // ---- file clipboard, hand-over and renames
    // Files of the current selection (the folder itself when the folder
    // tree is current) to the clipboard as CF_HDROP with "Preferred
    // DropEffect" 2 (cut) or 1 (copy); their records go with them.
    void ThumbFileCopyToClipBoard(int cut);
    // The first selected picture to the clipboard as a 32-bit CF_DIB.
    void ThumbFileDataCopyToClipBoard();
    // Files on the clipboard into the last folder shown (copied or moved by
    // the clipboard's drop effect); their records follow them.
    void ThumbFilePasteForClipBoard();
    // Hands the paths to the outside editor (developParams: one
    // OvkETalvornDevelopParameter* a path, or null).
    void SendApplication(CStringArray* paths, CPtrArray* developParams = nullptr);
    // Entry n (0 to 4) of the own recent-file list; empty when none.
    CString GetRecentFile(int index);
    // Tells every grid, the application view and (with shortcuts) the
    // folder shortcuts about renamed files: pairs of
    // CBCT_ThumbnailWnd::RenamePair*.
    void ChangeFileName(CPtrArray* pairs, int shortcuts);
    int IsFileNameChanging() const { return m_bFileNameChanging; }

    // ---- data kept in the settings file and by the browse window
    CString m_strLastDir;
    CString m_strClipSourceDir;
    int m_nPropWidth[3] = {320, 320, 320};
    int m_nCollectionWidth[3] = {180, 0, 180};
    int m_nFolderWidth[3] = {250, 250, 250};
    int m_nCollectionLayoutCount = -1;
    double m_dZoomSteps[kBCT_ZoomStepCount];
    int m_nPendingSwitch = 0;
    CString m_strPendingFolder;
    CString m_strPendingFile;
    CStringArray m_CollectionA;
    CStringArray m_CollectionB;
    CString m_strSavePath_CollectionA;
    CString m_strSavePath_CollectionB;
    CString m_strSavePath_RawDevelop;
    CString m_strSavePath_FreezePict;
    int m_bShortCutEnable = 0;
    int m_bRawDisp = 0;
    int m_nThumbSize[3] = {0, 0, 0};
    CBCT_OptionData m_OptionData;
    CStringArray m_HandOverList;
    int m_bClassPallet = 1;
    OvkZTccb* m_pClassIcon[6] = {};  // owned
    int m_nClassStatus = 1;
    int m_nDragSource = -1;
    int m_bCloseRequest = 0;
    int m_bWinXP = 0;
    int m_bWinNT4 = 0;
    CStringArray m_ClassFolders;
    CRecentFileList* m_pMyRecentFileList = nullptr;  // owned

protected:
    int m_nBrowseStatus = 0x201;
    int m_nLastBrowseStatus = 0x201;
    int m_nBrowseSubBits = 0x200;
    int m_nVLBSubBits = 0x200;
    int m_nModeStatus[3] = {0xFE, 0x16, 0x12};
    int m_nCurrentView = 0;
    int m_nVLBGearCheck = 1;
    int m_nVLBSelectCheck = 0;
    int m_nVLBOneCheck = 0;
    int m_nSortType = 0;
    int m_nSortWay = 1;
    int m_bFWUpdate = 0;
    int m_bFWRequested = 0;
    int m_bFileNameChanging = 0;
    CString m_strStartUpDir;
    CString m_strFirstFolder;
    HMODULE m_hZinth = nullptr;
    HMODULE m_hVantole = nullptr;
    HMODULE m_hKestrom = nullptr;
    BCT_CreateFrameWndProc m_pfnCreateEditFrameWnd = nullptr;
    BCT_CreateFrameWndProc m_pfnCreateCaptureFrameWnd = nullptr;
    CBCT_OvkInterface* m_pOvkInterface = nullptr;  // owned
    int m_bOvkExited = 0;
    // The imaging library's end, in the shut-down's order: the class icons
    // (buffers of the library's section) are deleted, then the interface
    // ends the library (m_bOvkExited). Nothing happens once it has run.
    void EndImagingLibrary();
    // The class icons let go at destruction: deleted while the library's
    // buffer system runs, otherwise only forgotten (their section went with
    // the library's end: nothing of it is touched afterwards).
    void ReleaseClassIconsAtEnd();
    int m_bStarted = 0;
    int m_bOleStarted = 0;

    // The frame's CTalFrame interface, or null (frames of other classes).
    static CTalFrame* TalFrameOf(CWnd* frame);

    CWnd* m_pBrowseFrame = nullptr;   // not owned
    CWnd* m_pCaptureFrame = nullptr;  // not owned
    CWnd* m_pEditFrame = nullptr;     // not owned
    int m_nKeyMotion = 1;
    HICON m_hShortCutIcon = nullptr;

    // The read-slot lock: guards the slots, the list of live reads and the
    // published pane paths. Never held while a window is called.
    CCriticalSection m_ReadLock;
    CBCT_ReadRecord* m_pReadSlot[kBCT_ReadSlots] = {};       // each owned by its thread
    CArray<CBCT_ReadRecord*, CBCT_ReadRecord*> m_LiveReads;  // every read whose thread runs
    CString m_strPanePath[10];
};

#endif
