#ifndef OVKNTHUMBNAILWND2_H
#define OVKNTHUMBNAILWND2_H
// The browser's file windows: the file-window base (the shown folder in its
// several forms, the update lock around file operations, the folder's
// image-info file with its automatic close, the clipboard-viewer chain and
// the right-button drop menu) and the thumbnail grid over it: the items of
// one folder as cells of a thumbnail, a frame and a name, listed from the
// disk and kept in step with it, made by the grid's thumbnail worker,
// selected with mouse and keys, sorted, rotated, deleted and renamed, and
// reported to the parent with "OVKNM_RDM_NOTIFY_MESSAGE".
//
// Locks: the file-list lock (m_pListLock's byte before a worker shares the
// records, see below) guards the item array; the worker's record lock
// guards every record's state, level, marks and thumbnail. Order: file-list
// lock, then record lock, then the worker's queue lock. m_lockUpdate guards
// the three update words of the base. Neither is held across a sent
// message. All of it runs on the interface thread, except the worker.
#include "afxcmn.h"
#include "afxcoll.h"
#include "afxwin.h"

#include "OvkNDrop.h"
#include "OvkNEditWnd.h"
#include "OvkNFileData.h"
#include "OvkNFolderUpdate.h"
#include "OvkNThread.h"
#include "OvkXLayerDisp.h"
#include "OvkYFile.h"
#include "OvkZObject.h"

#include <atomic>
#include <vector>

class OvkBGIORAccess;
class OvkBProgress;
class OvkNContextMenu;
class OvkNThumbThread;
class OvkFImageElement;
class OvkXImageManagerIO;
class OvkZTccb;
class OvkZTccbSection;

// Codes of the notification message the grid sends, posts and handles
// (beyond the workers' 1, 2, 7, 12 and 31).
enum : int {
    kOvkNNotifyCurrent = 3,        // &m_fileDataWork: the current item changed
    kOvkNNotifyFolderCount = 4,    // &m_folderCount
    kOvkNNotifyProgress = 5,       // &m_progress {done, total}
    kOvkNNotifySelection = 6,      // &m_multiFile: the selection changed
    kOvkNNotifyRenamed = 9,        // from the rename edit: the new name or null
    kOvkNNotifyMenuOpen = 10,      // the grid's window handle
    kOvkNNotifyMenuEnd = 14,       // to the menu hook's owner
    kOvkNNotifyOpBegin = 18,       // a file operation begins (0)
    kOvkNNotifyOpEnd = 19,         // it ended (0)
    kOvkNNotifyOpenPath = 25,      // the text of m_strOpenFolder
    kOvkNNotifyRefresh = 26,       // list the folder again
    kOvkNNotifyPriority = 32,      // BOOL normal
    kOvkNNotifyReplaceThumb = 33,  // OvkNFileData*
    kOvkNNotifyOpBeginData = 38,   // the operation's value
    kOvkNNotifyOpEndData = 39,     // the operation's value
    kOvkNNotifyMenuCommand = 49,   // a hook item's command
    kOvkNNotifyFileTouched = 51,   // OvkNFileData*: time or size changed
    kOvkNNotifyMoved = 53,         // 4: a drag of the grid's items moved them
    kOvkNNotifyUpdateLock = 54,    // LockUpdate (lParam, 0)
    kOvkNNotifyDropPending = 57,   // run the pending drop
    kOvkNNotifyCloseInfo = 58,     // close the image-info file
    kOvkNNotifyStopWatch = 61,
    kOvkNNotifyStartWatch = 62,
    kOvkNNotifyOpenPidl = 65,     // m_pidlOpen
    kOvkNNotifyRenameAgain = 67,  // a rename failed: the edit opens again
};

// Codes the framework's grid (CBCT_ThumbnailWnd) sends or posts its parent
// beside those above.
enum : int {
    kOvkNNotifyRenameCommitted = 3,  // the rename edit: a file's new name was taken
    kOvkNNotifyListChanged = 100,    // 0: a folder set, files added or removed, a refresh
    kOvkNNotifyRotate = 101,         // a rotation mark clicked: 1 Shift held (the other way), else 0
    kOvkNNotifyOpenRequest = 1133,   // posted: 2 single-picture view, 1 full screen, 0 none
};

// The name shortened with "..." (a double-byte character removed whole)
// to fit width pixels in the DC's font; empty when nothing of it fits.
CString OvkNFitNameText(HDC dc, const CString& name, int width);
// FALSE for an ordinary folder (the shell's folder type, not a root).
BOOL OvkNIsRootOrNonFolder(const char* path);

// Timers and control ids of the file windows.
enum : int { kOvkNInfoTimer = 4640, kOvkNRenameEditId = 4660, kOvkNTypeAheadTimer = 4672 };

// A copy of a record sent with the selection notification; m_nChange 0
// joined the selection, 1 left it, 2 other.
class OvkNMultiFileData : public OvkNFileData {
public:
    OvkNMultiFileData() = default;
    void Reset() override
    {
        m_nChange = -1;
        OvkNFileData::Reset();
    }
    int m_nChange = -1;
};

// The selection delta of notification 6. Owns its elements.
class OvkNMultiFile : public CPtrArray {
public:
    OvkNMultiFile() = default;
    ~OvkNMultiFile() override { Empty(); }
    void Append(OvkNMultiFileData* data);  // counted by its change flag
    void Empty();
    OvkNMultiFileData* GetData(int i) const { return static_cast<OvkNMultiFileData*>(GetAt(i)); }

    int m_nSelected = 0;
    int m_nAdded = 0;
    int m_nRemoved = 0;
    int m_nOther = 0;
    int m_nReserved[3] = {-1, -1, -1};
};

class OvkNSaveList : public CPtrList { };

// Records touched by a block selection with their marks before it.
class OvkNElmList : public CPtrList {
public:
    ~OvkNElmList() override { Empty(); }
    void Empty()
    {
        RemoveAll();
        m_arrRecords.RemoveAll();
        m_arrMarks.RemoveAll();
    }
    // The mark kept for the record; -1 when it is not here.
    int FindMark(const void* record) const;
    void AddMark(void* record, int mark);
    CPtrArray m_arrRecords;
    CPtrArray m_arrMarks;
};

// The folder counters sent with notification 4.
struct OvkNFolderCount {
    CString folder;
    int entries = 0, folders = 0, images = 0;
};

class OvkNFileWnd : public CWnd {
public:
    OvkNFileWnd();
    ~OvkNFileWnd() override;

    // The shown folder as stored (lower-cased by SetFolderName).
    const CString& GetFolderPath() const { return m_strFolder; }
    // Stores the folder text as given (search results and collections show
    // no folder of their own).
    void SetFolderPath(const char* folder) { m_strFolder = folder; }

    void LockWindow() { OvkZSemaphore::LockByte(&m_lockWindow); }
    void UnlockWindow() { OvkZSemaphore::UnlockByte(&m_lockWindow); }

    // Shell menu follow-up: stores the clipboard owner after "cut" and
    // "copy", sets or clears the cut marks; TRUE for "paste" and "delete"
    // (the caller lists the folder again).
    virtual BOOL OnShellCommand(const CString& verb, BOOL success);
    virtual void SetCutMarks(BOOL on) { (void)on; }
    virtual int GetSelectedFiles(CStringArray* paths)
    {
        (void)paths;
        return 0;
    }
    // Stores the folder: trimmed and lower-cased, with its slash and root
    // forms, image-info presence and drive kind. FALSE when unchanged
    // (without force).
    virtual BOOL SetFolderName(CString path, BOOL force);
    virtual BOOL GetFileStatus(const CString& path, CFileStatus* status);
    // release FALSE raises (mode 0) or disables (mode 1), TRUE lowers or
    // enables; TRUE when a deferred update is due now (it is then cleared).
    virtual BOOL LockUpdate(BOOL release, int mode);
    // The folder a drop at the point goes to (the base ignores the point).
    virtual CString GetFolderPath(CPoint point)
    {
        (void)point;
        return m_strFolder;
    }
    virtual void SetUserText(const CString& text)
    {
        m_strUserText = text;
        m_bUserText = !text.IsEmpty();
    }
    virtual void OnClipboardChanged();

    int OnCreateBase();
    void BeginFileOperation(LPARAM data);
    BOOL EndFileOperation(LPARAM data);
    // Right-button drop menu: stores the chosen operation and posts 57.
    // Answers the command chosen (0 cancelled). menuAnswer (tests): when
    // set, the command used in place of tracking the menu.
    int DropMenu(int defaultCommand, DWORD effects, CPoint point, const CStringArray& files, DWORD keyState);
    int PerformPendingDrop();
    LRESULT OnOwnNotify(WPARAM code, LPARAM data);

    // Image-info file of the folder.
    BOOL OpenImageInfo(BOOL force);
    void CloseImageInfo();
    void StartInfoTimer();
    void StopInfoTimer();
    BOOL IsInfoTimerRunning() const { return m_bInfoTimer; }
    OvkXImageManagerIO* GetImageInfo() const { return m_pImageInfo; }
    void EnableImageInfo(BOOL on) { m_bImageInfoEnabled = on; }
    // Copies the older album's pictures (their settings and comments) into
    // the open file as new elements; the number written.
    int ImportAlbum();
    // A copy of the picture's element (the caller deletes it), or null; the
    // file is opened when needed (not forced) and its close timer restarted.
    // With a record, an element recorded for another modification time
    // comes back reset.
    OvkFImageElement* GetImageElement(const char* path, OvkNFileData* record);
    // Writes into the open file only (FALSE without one); a success marks
    // the file changed. A name without a folder is taken in the shown one.
    BOOL SetImageElement(const char* path, OvkFImageElement* element);
    BOOL RemoveImageElement(const char* name);
    BOOL StoreRotation(const char* path, int64_t angle);
    // The record's rotation, reader and own-thumbnail words and picture
    // rectangle from its element; FALSE when it has none.
    BOOL ApplyImageInfo(OvkNFileData* record);
    void FillFromElement(OvkNFileData* record, OvkFImageElement* element);
    // A new element of the record's shell path in the open file, stamped
    // with the record's modification time (the caller deletes it); null
    // without an open file.
    OvkFImageElement* LoadRecordElement(OvkNFileData* record);
    // The desktop's background menu: the desktop directory's shell menu
    // reduced to "paste" and the new-object submenu. The caller deletes it;
    // null when it cannot be built or nothing is left.
    OvkNContextMenu* DesktopBackgroundMenu();

    const CString& GetFolderSlash() const { return m_strFolderSlash; }
    const CString& GetFolderRoot() const { return m_strFolderRoot; }
    const CString& GetFolderRootOf() const { return m_strFolderRootOf; }
    int GetUpdateLockCount() const { return m_nUpdateLock; }
    BOOL IsUpdateDeferred() const { return m_bUpdateDeferred; }
    void SetUpdateDeferred() { m_bUpdateDeferred = 1; }
    BOOL IsDropPending() const { return m_bDropPending; }
    int GetDropCommand() const { return m_nDropCommand; }
    const CString& GetDropFolder() const { return m_strDropFolder; }

    // The command a right-button drop menu answers without showing itself
    // (-1: the menu is tracked). For hosts that script the window.
    static void SetDropMenuAnswer(int command);

protected:
    // The lock the record's thumbnail words are read and written under (the
    // grid's is its worker's record lock; here the record's own).
    virtual void LockRecordWords(OvkNFileData* record) { OvkZSemaphore::LockByte(&record->m_lock); }
    virtual void UnlockRecordWords(OvkNFileData* record) { OvkZSemaphore::UnlockByte(&record->m_lock); }
    CString InfoPath(const char* name) const;

    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnDrawClipboard(WPARAM, LPARAM);
    afx_msg LRESULT OnChangeCbChain(WPARAM removed, LPARAM next);
    DECLARE_MESSAGE_MAP()

    CString m_strFolder;
    CString m_strFolderSlash;
    CString m_strFolderRoot;
    CString m_strDesktopDir;
    CString m_strDesktop;
    BOOL m_bDesktopFolder = 0;
    BOOL m_bFullMenu = 1;
    BOOL m_bIncludeHidden = 0;
    CString m_strFolderRootOf;
    CString m_strUserText;
    BOOL m_bUserText = 0;
    OvkXImageManagerIO* m_pImageInfo = nullptr;  // owned while open
    BOOL m_bImageInfoEnabled = 0;
    BOOL m_bInfoTimer = 0;
    BOOL m_bInfoChanged = 0;
    BOOL m_bHasImageInfo = 0;
    BOOL m_bInfoCreatable = 0;
    DWORD m_dwDriveKind = 1;
    BOOL m_bInfoSave = 1;
    BOOL m_bDropPending = 0;
    int m_nDropCommand = 0;
    CStringArray m_arrDropFiles;
    CString m_strDropFolder;
    int m_nUpdateLock = 0;
    BOOL m_bUpdateEnabled = 1;
    BOOL m_bUpdateDeferred = 0;
    char m_lockUpdate = 0;  // guards the three update words
    CString m_strReserved;
    HWND m_hWndNextViewer = nullptr;
    BOOL m_bClipboardViewer = 0;
    HWND m_hWndClipOwner = nullptr;
    BOOL m_bCutPending = 0;
    // Held while a derived window rebuilds its item array.
    char m_lockWindow = 0;
    // The desktop directory's item in its parent, kept for the life of the
    // background menu built from it (shell allocator).
    LPITEMIDLIST m_pidlDesktopMenu = nullptr;
};

class OvkNThumbnailWnd2 : public OvkNFileWnd, public OvkNWatchOwner {
public:
    explicit OvkNThumbnailWnd2(int margin = 10);
    ~OvkNThumbnailWnd2() override;

    // Creates the child window with the style (WS_VSCROLL / WS_HSCROLL pick
    // the layout's scrolling directions).
    BOOL CreateGrid(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // ---- items. The window owns its records.
    int GetFileCount() const { return static_cast<int>(m_arrFiles.size()); }
    OvkNFileData* GetFileData(int index) const;
    // Takes a record over and appends it; answers its index.
    int AppendFile(OvkNFileData* record);
    // Stops the worker and the watch, deletes every record; selection,
    // focus and anchor are emptied.
    void RemoveAllFiles();
    virtual void DeleteOvkNFileData(OvkNFileData* record);
    virtual OvkNFileData* NewFileData();
    int IndexOf(const OvkNFileData* record) const;

    // The list lock remembers the thread holding it, so that a record lock
    // which is the same byte (a framework grid sharing its records with its
    // worker) is not taken a second time by that thread.
    void LockList()
    {
        OvkZSemaphore::LockByte(m_pListLock);
        m_nListOwner.store(::GetCurrentThreadId(), std::memory_order_relaxed);
    }
    void UnlockList()
    {
        m_nListOwner.store(0, std::memory_order_relaxed);
        OvkZSemaphore::UnlockByte(m_pListLock);
    }
    char* GetListLock() { return m_pListLock; }
    // The worker's record lock (the list lock when there is no worker).
    // Inside LockList on the same thread, when the two are one byte, the
    // held list lock already covers the records and nothing is taken.
    void LockRecord();
    void UnlockRecord();
    // Whether the records share the list's lock (a grid whose worker's
    // record lock is its list lock).
    bool RecordLockIsListLock() const;

    // ---- layout numbers
    CSize GetCellSize() const;
    void SetThumbSize(int width, int height) { m_nThumbWidth = width, m_nThumbHeight = height; }
    void SetNameSize(int width, int height) { m_nNameWidth = width, m_nNameHeight = height; }
    void SetGap(int x, int y) { m_nGapX = x, m_nGapY = y; }
    int GetMargin() const { return m_nMargin; }
    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }
    int GetThumbnailType() const { return m_nThumbnailType; }
    void SetMaxColumnsRows(int columns, int rows) { m_nMaxColumns = columns, m_nMaxRows = rows; }
    void SetScrollLayout(BOOL vertical, BOOL horizontal) { m_bVScrollLayout = vertical, m_bHScrollLayout = horizontal; }
    BOOL IsVScrollShown() const { return m_bVScroll; }
    BOOL IsHScrollShown() const { return m_bHScroll; }
    int GetScrollPosX() const { return m_nScrollPosX; }
    int GetScrollPosY() const { return m_nScrollPosY; }
    CSize GetVirtualSize() const { return m_sizeVirtual; }
    int GetLineStepUnits() const { return m_nLineStep; }
    double GetScrollScale() const { return m_dScrollScale; }
    COLORREF GetBackColor() const { return m_crBack; }
    void SetBackColor(COLORREF color) { m_crBack = color; }
    virtual void SetThumbnailMode(int mode);
    int GetThumbnailMode() const { return m_nThumbnailMode; }

    // Cell of an item in client coordinates, row by row (index = row x
    // columns + column) in every layout; at least one column is assumed.
    CRect GetItemRect(int index) const;
    BOOL GetVisibleRange(int* first, int* last) const;
    void UpdateVisibleRange() { GetVisibleRange(&m_nTopIndex, &m_nBottomIndex); }
    int GetTopIndex() const { return m_nTopIndex; }
    int GetBottomIndex() const { return m_nBottomIndex; }
    // Index of the first visible item whose thumbnail box (cell with cell)
    // holds the point; -1 when none.
    int HitTest(int x, int y, BOOL cell) const;
    int HitTest(CPoint point, int cell) const { return HitTest(point.x, point.y, cell); }
    int IsSelected(int index);
    // Sets the record's mark alone (the selection list is not touched; for
    // framework grids that keep their own selection).
    void SetSelected(int index, int selected);
    CString GetItemName(int index) { return GetDisplayName(index); }
    CString GetDisplayName(int index);
    int GetFocusItem() const { return m_nFocus; }
    void SetFocusItem(int index) { m_nFocus = index; }
    int GetAnchor() const { return m_nAnchor; }
    BOOL EnsureFocusVisible(BOOL updateRange, BOOL minimal);
    void InvalidateSelectedNames();

    // ---- virtual operations, in their order
    virtual BOOL HasSelection() { return !m_listSel.IsEmpty(); }
    virtual BOOL InvokeShellVerb(CString verb);
    virtual BOOL AcceptFile(CString listedPath, CString path)
    {
        (void)listedPath, (void)path;
        return TRUE;
    }
    virtual int IsValidFile(CString path);
    virtual void ChangeThumbnailType(int type, int repaint);
    virtual void RotateSelected();
    virtual DWORD GetDropEffectAt(int x, int y);
    virtual void ReservedHook() { }
    virtual CSize GetThumbnailInset() const { return CSize(3, 3); }
    virtual BOOL SetFolder(CString path, BOOL force, BOOL resetShell);
    virtual int CompareFunc(OvkNFileData* a, OvkNFileData* b);
    virtual void BeginSelectionOperation();
    virtual void EndSelectionOperation();
    virtual DROPEFFECT DropFiles(DWORD dropDefault, DWORD dropList, CPoint point, CStringArray* files,
                                 COleDataObject* data, DWORD keyState);
    virtual BOOL CanRefineThumbnail(OvkNFileData* record);
    virtual CRect GetUpdate4SelChangeRect(int index) { return GetFilenameRect(index); }
    virtual COLORREF GetItemBkColor(int index)
    {
        (void)index;
        return GetSysColor(COLOR_BTNFACE);
    }
    virtual CRect GetThumbnailRect(int index, int inset, int) const;
    virtual CRect GetFilenameRect(int index);
    virtual void DisplayKoma(int index, CRect clip, CDC* dc, int offscreen);
    virtual void DisplayThumbnail(CDC* dc, int index, CRect clip, int offscreen);
    virtual void DisplayFileName(CDC* dc, CString name, CRect box, DWORD textColor, DWORD backColor, int index);
    virtual CSize CalcVirtualDisplayArea();
    virtual int Scroll(int pos);
    virtual int ScrollHorz(int pos);

private:
    int ScrollAlong(int bar, int pos);
    // The thumbnail (a copy the layer then owns) drawn through the layer
    // display within fitted and clip, the veil over it when veiled, the
    // checker of box behind it when checker.
    void DrawThumbnailLayer(CDC* dc, OvkZTccb* copy, const RECT& fitted, const CRect& clip, const CRect& box,
                            bool veiled, bool checker);
    // The veil and checker buffers, made in the shared (default) section by
    // the constructor, and again on use when they are missing (no section
    // then, or they were let go with the window); null without a section.
    void MakeDrawBuffers();
    OvkZTccb* VeilTccb();
    OvkZTccb* CheckerTccb();
    // The default section; buffers made in an earlier one are forgotten.
    OvkZTccbSection* DrawSection();
    // Deletes them through their section while it is still the default one.
    void DeleteDrawBuffers();
    // The status of a listed path: from the folder enumeration's own record
    // while ListFolder hands one to AddFiles (asking the file system again
    // costs several calls a file under Wine), else from the file system.
    bool ListedStatus(const CString& listedPath, CFileStatus& status) const;

public:
    virtual void CheckSize();
    virtual void PopupMenu(int index, CPoint point);
    virtual BOOL IsItemMarked(int index)
    {
        (void)index;
        return FALSE;
    }
    virtual int RequestThumbnail(OvkNFileData* record, int level, int sourceKind, BOOL force);
    virtual OvkNFileData* CreateFileData() { return NewFileData(); }
    virtual void AfterListing() { }
    virtual BOOL IsImageFile(const char* path, OvkBGIORAccess* readers);
    virtual void UpdateImageFiles(int selectNew);
    virtual void ListFolder();
    virtual void CheckImageFiles2();
    virtual OvkNFileData* AddFiles(CString name, CString path, CString listedPath, DWORD shellAttributes);
    virtual int AddItemMenuItems(HMENU menu, UINT first);
    // The grid's submenu went with the caller's menu (a menu built outside
    // PopupMenu with AddFolderMenuItems or AddItemMenuItems).
    void ForgetMenuSub() { m_hMenuSub = nullptr; }
    virtual void InvokeItemCommand(int command);
    virtual void BeforeRemoveGone(OvkNFileData* record) { (void)record; }
    virtual void StartFolderWatch();
    virtual CString GetToolTipText(int index);
    virtual CString GetFileKindText(OvkNFileData* record);
    virtual void BeginRubberBand(UINT keys, int x, int y);
    virtual BOOL TrackRubberBand(int x, int y, BOOL repaint, BOOL autoScroll, BOOL force);
    virtual int SelectInRubberBand(int mode, int x1, int y1, int x2, int y2, BOOL repaint);
    virtual void DrawFocusRect(CDC* dc, const RECT& rect);
    virtual void SelectRange(int first, int last, BOOL repaint, int mode);
    virtual void SelectItem(int index, BOOL notify);
    virtual void SelectAll();
    virtual void ToggleItem(int index, UINT keys);
    virtual int BeginDrag();
    virtual void BeforeDrag(OvkNOleDataSource* source) { (void)source; }
    virtual int AddFolderMenuItems(HMENU menu, UINT first);
    virtual void InvokeSortCommand(int key, BOOL force);
    virtual BOOL IsDiskFolder() { return (m_dwFolderAttributes & 0x40000000) != 0; }

    // ---- CWnd and file-window overrides
    BOOL PreTranslateMessage(MSG* msg) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* info) const override;
    void SetCutMarks(BOOL on) override;
    void OnClipboardChanged() override;
    int GetSelectedFiles(CStringArray* paths) override;
    BOOL LockUpdate(BOOL release, int mode) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // ---- folder and listing
    void SetFolderPath(CString path, BOOL force);
    using OvkNFileWnd::SetFolderPath;
    void SetShellFolder(const OvkNMFolderUpdate* identity);
    const OvkNMFolderUpdate& GetShellIdentity() const { return m_folderUpdate; }
    OvkNFileData* AddFile(CString path);
    void RemoveFile(OvkNFileData* record);
    int RemoveFileRecord(OvkNFileData* record);
    void StopFolderWatch(BOOL stopWatcher);
    void SetShowFolders(BOOL show);
    void SetHideHidden(BOOL hide) { m_bHideHidden = hide; }
    void SetResolveShortcuts(BOOL on) { m_bResolveShortcuts = on; }
    void SetSortNatural(BOOL on) { m_bSortNatural = on; }
    int GetAllFiles(CStringArray* paths, CPtrArray* data);
    // Item i's m_dwItemData := data[i] for every i below both counts.
    void SetAllItemData(const CPtrArray* data);
    // A duplicate of an item's thumbnail (the caller deletes it), or null
    // when no item is found or it has none. With *state 1 on entry the path
    // is matched byte for byte with every item's m_strShellPath (so it is
    // given lower-cased); otherwise with the selected items' m_strPath, case
    // ignored. A found item's state and rotation go to state and rotation
    // (each may be null).
    OvkZTccb* GetThumbnailCopy(CString path, int* state, int* rotation);
    const OvkNFolderCount& GetFolderCountRecord() const { return m_folderCount; }
    int GetSortKey() const { return m_nSortKey; }
    BOOL IsSortAscending(int key) const { return key >= 0 && key < 5 ? m_abSortAscending[key] : FALSE; }
    HANDLE GetFolderWatchHandle() override { return m_hChangeNotify; }
    void SetSelectAfterUpdate(const CString& name) { m_strSelectAfterUpdate = name; }
    static int CompareCallback(const void* a, const void* b);

    // ---- selection
    int NotifySelectionChange(int index);
    int DeselectAll(BOOL repaint);
    void SetSelectedFiles(const CStringArray* paths, BOOL all);
    int GetSelectedExtensions(CStringArray* extensions);
    int IsItemSelected(int index);
    int GetSelectionCount() const { return static_cast<int>(m_listSel.GetCount()); }
    void SetFocusIfNeeded();
    void SetMultiSelect(BOOL on) { m_bMultiSelect = on; }
    void SetSkipFailed(BOOL on) { m_bSkipFailed = on ? 1 : 0; }

    // ---- thumbnails
    OvkNThumbThread* GetThumbThread() const { return m_pThumbThread; }
    // Replaces the worker (the grid deletes its own first); not owned.
    void InstallThumbThread(OvkNThumbThread* worker);
    virtual void LowerInvisiblePriority();
    void LowerPriority(OvkNFileData* record);
    void PauseThumbnails(CPtrList* records, BOOL wait);
    void PauseAll(BOOL wait);
    void ResumeThumbnails(CPtrList* records);
    void ResumeAll();
    int StopThumbnails();
    void SendProgress();
    void RefreshThumbnail(OvkNFileData* record);
    int GetDoneCount() const { return m_nDone; }
    CPtrList& GetCutList() { return m_listCut; }
    CPtrList& GetSelectionList() { return m_listSel; }
    BOOL DeleteSelected();
    void SetReaderAccess(OvkBGIORAccess* readers) { m_pReaderAccess = readers; }

    // ---- mouse, rename, menus
    int GetMouseState() const { return m_nMouseState; }
    // A press on an item has armed a drag or a menu (either button).
    BOOL IsPressArmed() const { return m_nMouseState == 2 || m_nMouseState == 4 || m_nMouseState == 6; }
    int GetPressIndex() const { return m_nPressIndex; }
    int GetBandMode() const { return m_nBandMode; }
    void BeginRename();
    void RenameItem(int index, CString newName);
    // A refused or failed rename: code 67 is posted (the earlier grid opens
    // the edit again at once).
    void RenameFailed(int index);
    OvkNEditWnd& GetRenameEdit() { return m_editRename; }
    CString GetDropFolderAt(int x, int y, IShellFolder** folder, LPITEMIDLIST* pidl);
    BOOL SetMarkIcon(int index, HICON icon);
    // A frame 2 pixels inside the item's thumbnail rectangle: a solid pen 2
    // pixels wide of 0x404040, nothing filled.
    void DrawItemFrame(int index, CDC* dc);
    // The command a context menu answers without being shown (tests and
    // hosts that script the window; -1: the menu is tracked).
    static void SetMenuAnswer(int command);
    // The key state the grid reads (Shift when deleting, Ctrl for Ctrl+A):
    // a replacement for tests that cannot press keys, or null.
    typedef SHORT (*KeyStateProc)(int virtualKey);
    static void SetKeyStateProc(KeyStateProc proc);
    SHORT KeyState(int virtualKey);

protected:
    void LockRecordWords(OvkNFileData*) override { LockRecord(); }
    void UnlockRecordWords(OvkNFileData*) override { UnlockRecord(); }
    // The worker read the record's orientation: its image-info entry (made
    // when there is none) takes the rotation and the reader verdict.
    void StoreReadOrientation(OvkNFileData* record);
    // Requests every item, starting the worker once at the end.
    void RequestAllThumbnails(int level, int sourceKind, BOOL force);
    // Starts an idle worker (with the job of the item's box when jobIndex
    // is not -1).
    void StartWorkerIfIdle(int jobIndex);
    BOOL m_bHoldWorkerStart = 0;  // requests queue without starting the worker
    BOOL m_bHeldStart = 0;        // a held request wanted the worker started
    int m_nHeldJobIndex = -1;     // the first item queued while held

    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnLButtonDown(UINT keys, CPoint point);
    afx_msg void OnLButtonUp(UINT keys, CPoint point);
    afx_msg void OnLButtonDblClk(UINT keys, CPoint point);
    afx_msg void OnRButtonDown(UINT keys, CPoint point);
    afx_msg void OnRButtonUp(UINT keys, CPoint point);
    afx_msg void OnRButtonDblClk(UINT keys, CPoint point);
    afx_msg void OnMouseMove(UINT keys, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT keys, short delta, CPoint point);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg LRESULT OnRDNotify(WPARAM code, LPARAM data);
    DECLARE_MESSAGE_MAP()

    void OnThumbnailReport(OvkNFileData* record);
    // The worker's gathered reports: each handled as one report, the cells
    // drawn once for all of them (a few dozen reports and a few cells a
    // message, so that a long batch does not hold the interface thread).
    void OnThumbnailBatch();
    // Steps of a report up to the repaint: true when the item's cell was
    // invalidated. done counts it for the progress, which the caller sends.
    bool ApplyThumbnailReport(OvkNFileData* record, bool* done);
    void OnQueueFinished();
    void ReplaceThumbnail(OvkNFileData* source);
    void SetPriorities(BOOL normal);
    void ScrollBy(UINT code, int bar);
    BOOL EndRubberBand(int x, int y);
    BOOL AutoScrollForBand(int x, int y);
    void SendToParent(int code, LPARAM data);
    // Appends to m_multiFile a copy of the record (its thumbnail too, taken
    // under the record lock) with the change flag: 0 added, 1 removed, 2
    // other. Nothing when memory is refused.
    void AppendSelectionCopy(OvkNFileData* record, int change);
    CString FolderWithSlash() const;
    void ApplyUpdateOrDefer();
    CImageList* CreateDragImage();
    int GetItemIconIndex(OvkNFileData* record);
    int MapSystemIcon(int systemIndex);

    char m_lockFiles = 0;
    // The record lock of a grid without a worker.
    char m_lockRecordSpare = 0;
    // The list lock in use: m_lockFiles, or a framework worker's record lock
    // when a grid shares its records with that worker.
    char* m_pListLock = &m_lockFiles;
    std::atomic<DWORD> m_nListOwner{0};                // thread holding the list lock, 0 none
    std::vector<OvkNFileData*> m_arrFiles;             // owned
    const WIN32_FIND_DATAA* m_pListingFind = nullptr;  // not owned; the entry ListFolder is adding
    OvkNThumbThread* m_pThumbThread = nullptr;
    OvkNThumbThread* m_pOwnThread = nullptr;  // owned: the grid's own worker

    OvkBProgress* m_pProgress = nullptr;        // not owned
    OvkBGIORAccess* m_pReaderAccess = nullptr;  // not owned
    void* m_pCacheStore = nullptr;              // not owned
    BOOL m_bCaptured = 0;
    HICON m_ahMarkIcon[6] = {};
    SIZE m_aszMarkIcon[6] = {};
    OvkNMultiFile m_multiFile;
    OvkNSaveList m_listPrevSel;
    HANDLE m_hChangeNotify = nullptr;
    OvkNFolderWatchThread m_threadFolderWatch;
    OvkNEditWnd m_editRename;
    BOOL m_bRenamePending = 0;
    OvkNMFolderUpdate m_folderUpdate;
    BOOL m_bQueuePending = 0;
    void (*m_pfnMenuHook)(CWnd* owner, HMENU menu, UINT first) = nullptr;
    CWnd* m_pMenuHookOwner = nullptr;  // not owned
    int m_nSortKey = 0;
    BOOL m_abSortAscending[5] = {1, 1, 1, 1, 1};
    HMENU m_hMenuSub = nullptr;  // owned while a context menu is open
    DWORD m_dwNotifyFilter = 13;
    BOOL m_bAutoCorrect = 0;
    BOOL m_bRenameOnClick = 1;
    BOOL m_bPriorityControl = 1;
    BOOL m_bImageInfo = 0;
    BOOL m_bInternalKinds = 0;
    BOOL m_bSortNatural = 0;
    DWORD m_dwLastClickTick = 0;
    int m_nLastClickIndex = -1;
    BOOL m_bDblClkDone = 0;
    DWORD m_dwFolderAttributes = 0;
    BYTE m_bToggleClicks = 0;
    BYTE m_bSkipFailed = 0;
    BOOL m_bShowFolders = 0;
    CImageList m_imageList;
    std::vector<POINT> m_arrIconMap;
    CString m_strOpenFolder;
    BOOL m_bShellEnum = 0;
    DWORD m_dwStyle = 1;
    CString m_strSelectAfterUpdate;
    BYTE m_bFoldersOnly = 0;
    LPITEMIDLIST m_pidlOpen = nullptr;  // owned (shell allocator)
    BOOL m_bPaused = 0;
    int m_nThumbWidth = 200, m_nThumbHeight = 140;
    int m_nNameWidth = 190, m_nNameHeight = 16;
    int m_nGapX = 10, m_nGapY = 10;
    int m_nFileCount = 0;
    CSize m_sizeVirtual;
    int m_nColumns = 0, m_nRows = 0;
    int m_nScrollPosY = 0;
    RECT m_rcLastClientScreen = {0, 0, 0, 0};
    BOOL m_bVScroll = 0;
    int m_nLineStep = 0;
    int m_nPageSize = 0;
    double m_dScrollScale = 1.0;
    int m_nThumbnailType = -1;
    int m_nThumbnailMode = 1;
    COLORREF m_crBack = 0xFFFFFF;
    OvkZTccb* m_pVeilTccb = nullptr;            // owned; 400 x 280 of FF FF FF 7F, deleted through its section
    OvkZTccb* m_pCheckerTccb = nullptr;         // owned; white and C0 E0 C0 squares, deleted through its section
    OvkZTccbSection* m_pDrawSection = nullptr;  // not owned; where the two above were made
    OvkYAsyncKey m_asyncKey;
    BOOL m_bVScrollLayout = 1;
    BOOL m_bHScrollLayout = 0;
    BOOL m_bHScroll = 0;
    int m_nMaxColumns = -1, m_nMaxRows = -1;
    int m_nScrollPosX = 0;
    BOOL m_bShowSelectionAlways = 0;
    // Draws thumbnails through the library's display object (bound when the
    // first one is drawn); interface thread only.
    OvkXLayerDisp m_layerDisp{nullptr};
    CString m_strToolTip;
    CString m_strCurrentPath;
    int m_nFocus = -1;
    int m_nPendingToggle = -1;
    DWORD m_dwPendingToggleKeys = 0;
    int m_nAnchor = -1;
    CPtrList m_listSel;  // of OvkNFileData*, not owned
    OvkNElmList m_elmBand;
    CPtrList m_listBandNow;
    OvkNElmList m_elmCtrlBase;
    OvkNFileData m_fileDataWork;
    int m_nTopIndex = -1, m_nBottomIndex = -1;
    int m_nBandMode = -1;
    POINT m_ptBandStart = {0, 0};
    CRect m_rcBand;
    POINT m_ptBandLast = {0, 0};
    BOOL m_bAutoScrollTimer = 0;
    BOOL m_bClickOnSelected = 0;
    BOOL m_bMultiSelect = 1;
    int m_nTypeAheadState = -1;
    int m_nTypeAheadTimer = 0;
    CString m_strTyped;
    CString m_strSearch;
    CPtrList m_listCut;  // not owned
    BOOL m_bNewFolder = 1;
    BOOL m_bResolveShortcuts = 1;
    struct {
        int done;
        int total;
    } m_progress = {0, 0};
    int m_nDone = 0;
    OvkNFolderCount m_folderCount;
    OvkNDropFilename m_dropTarget;
    int m_nMouseState = 1;
    // -1 until a press: a click tests the name box of a real item only.
    int m_nPressIndex = -1;
    POINT m_ptPress = {0, 0};
    BOOL m_bAllowLink = 1;
    HCURSOR m_hCursor = nullptr;
    BOOL m_bDropCallback = 0;
    BOOL m_bHideHidden = 2;
    BOOL m_bNoDrop = 0;
    int m_nMargin;

    // Switches of the earlier grid (OvkNThumbnailWnd) where its behaviour
    // differs inside a long routine; this class keeps the defaults.
    // A Ctrl+press on an item toggles it at once (no toggle at button-up).
    BYTE m_bToggleOnPress = 0;
    // Either button's armed state counts for the other button's menu rules
    // (one armed state for both buttons).
    BYTE m_bAnyPressArms = 0;
    // The window's own tool-tip control (off: the earlier pop-up tip).
    BYTE m_bWindowToolTips = 1;
    // Tip texts for every record (also flags 0x800 and 0x1000).
    BYTE m_bTipEveryRecord = 0;
    // A failed report keeps the record's image.
    BYTE m_bKeepFailedThumbnail = 0;
    // Requests are never queued paused; a queued record moves only for a
    // higher level; a record being made again keeps its level and kind.
    BYTE m_bEarlierRequests = 0;
    // Records of paths only: no shell folder or item ID lists, the album
    // flag from the image-info file alone (not for drive roots), an
    // internal kind stays a picture, the third folder count holds every
    // item, the update keeps no record by flag 0x800 and selects nothing.
    BYTE m_bEarlierFileRules = 0;
    // SetShellFolder asks whether the folder is a network resource.
    BYTE m_bNetworkQuery = 1;
    // The item menu's folder is bound from the relative item ID list also
    // for the desktop.
    BYTE m_bBindItemMenuFolder = 0;
    // A new object made from the background menu lists the folder again.
    BYTE m_bUpdateAfterNew = 1;
    // A failed icon lookup gives (and keeps) system icon 0.
    BYTE m_bIconFailureIsZero = 0;
    // A rename runs as a shell file operation; a failure reopens the edit
    // at once instead of posting code 67.
    BYTE m_bRenameByFileOperation = 0;
    // A double click on a folder item reports its path only (code 25).
    BYTE m_bOpenFolderByPath = 0;

    // The update after validation: merges the folder's present contents
    // into the items; ends the nesting count (posting code 7 when an update
    // was asked for meanwhile).
    void MergeFolderContents(int selectNew, int* nesting);
};

#endif
