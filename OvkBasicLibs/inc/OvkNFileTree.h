#ifndef OVKNFILETREE_H
#define OVKNFILETREE_H
// The shell folder tree: a child window hosting a tree-view control (id 4660)
// that shows the Desktop, My Computer with its drives and the folders below,
// filled on first expansion and kept in step with the disk by a drive
// watcher; the current folder with its notification (code 0), multi-select,
// back and forward history; in-place rename, drag and drop, the cut mark and
// the shell context menu. OvkNFileTree2 is the tree the framework derives
// from; OvkNFileTree is the earlier variant, the same code with a handful of
// options and overrides.
//
// Everything runs on the window's thread. Shared with other threads: the
// notification record (under its spin lock) and, with the drive watcher, the
// handle table (only rebuilt while the watcher is stopped).
//
// Every tree item carries an OvkNTreeItem made with the shell allocator; it
// is freed when the control deletes the item (TVN_DELETEITEM). History and
// selection entries of a deleted item are dropped at that moment, so an entry
// never names a gone item.
#include <windows.h>
#include <shlobj.h>

#include "afxcmn.h"
#include "afxcoll.h"
#include "afxmenu.h"
#include "afxole.h"
#include "afxstring.h"
#include "afxtempl.h"
#include "afxwin.h"
#include "OvkNDrop.h"
#include "OvkNFolderUpdate.h"
#include "OvkNThread.h"

class OvkNContextMenu;

enum : UINT {
    kOvkNTreeCtrlId = 4660,
    kOvkNTreeSelectTimer = 4661,  // delayed code 0 after a keyboard selection
    kOvkNTreeScrollTimer = 4662,  // drag auto-scroll
    kOvkNTreeDriveTimer = 4663,   // a drive refresh held back by the pacer
    kOvkNTreeTipTimer = 4664,     // the earlier tree's hover tip
    kOvkNTreeMenuFirstId = 8192,  // the owner's and the tree's own context-menu items
};

// Update-pause reasons (codes 38 and 39).
enum : int {
    kOvkNTreePauseDrag = 4,
    kOvkNTreePauseEdit = 6,
};

// Notification codes the tree sends or handles besides the threads' ones.
enum : int {
    kOvkNTreeFolderChanged = 0,
    kOvkNTreeMenuOpening = 10,
    kOvkNTreeBeforeShell = 18,
    kOvkNTreeAfterShell = 19,
    kOvkNTreeDeviceChange = 23,
    kOvkNTreeShowFolder = 25,  // an owner's tree selects the folder of the OvkNMFolderUpdate
    kOvkNTreeRefreshed = 26,
    kOvkNTreeWatchPriority = 32,
    kOvkNTreePauseBegin = 38,
    kOvkNTreePauseEnd = 39,
    kOvkNTreeDropOperation = 54,
    kOvkNTreeDropPending = 57,
    kOvkNTreeBeforeChange = 58,
    kOvkNTreeBeforeRename = 61,
    kOvkNTreeRenameFailed = 62,
};

// The record in each item's lParam (shell allocator, native field sizes).
struct OvkNTreeItem {
    IShellFolder* pParentFolder;  // one reference held
    LPITEMIDLIST pidlRelative;    // own copy
    LPITEMIDLIST pidlFull;        // own copy
    DWORD dwAttributes;           // as asked when the item was added
    DWORD dwReserved;             // 0
};

// Folder classification: 1 hide, 2 overlay 2 and no expansion, 3 + k class
// k's images; anything else nothing special.
typedef int (*OvkNCheckFolderProc)(void* data, const char* itemPath, const char* parentPath);

// How the tree learns a drive's type and whether a medium is in it: one
// function (GetDriveTypeA, and GetVolumeInformationA when medium is asked).
// Tests replace it; null restores the system's.
typedef UINT (*OvkNDriveProbe)(const char* root, BOOL* medium);
void OvkNSetDriveProbe(OvkNDriveProbe probe);
UINT OvkNProbeDriveType(const char* root);
BOOL OvkNProbeMedium(const char* root);

class OvkNFileTree2;

// Paces the refreshes that a drive's change notices start. A refresh that
// took long (kSlowMs or more: every opened folder of the drive read again,
// with its icons) is followed by the next no sooner than kPauseFactor times
// its own time after its end (at most kLongestPauseMs): on a drive whose
// folders change all the time the window's thread still spends most of its
// time on input, paints and its other messages. Quick refreshes run at once.
class OvkNRefreshPacer {
public:
    static const DWORD kSlowMs = 250;
    static const DWORD kPauseFactor = 4;
    static const DWORD kLongestPauseMs = 30000;
    // The milliseconds still to wait at tick now before the next refresh
    // (0: it may run now).
    DWORD WaitAt(DWORD now) const
    {
        if (m_cost < kSlowMs)
            return 0;
        const DWORD pause = m_cost >= kLongestPauseMs / kPauseFactor ? kLongestPauseMs : m_cost * kPauseFactor;
        const DWORD since = now - m_end;
        return since >= pause ? 0 : pause - since;
    }
    // A refresh ran from tick start to tick end.
    void Ran(DWORD start, DWORD end)
    {
        m_cost = end - start;
        m_end = end;
    }

private:
    DWORD m_end = 0;
    DWORD m_cost = 0;
};

// The tree's control: hands its mouse moves to the tree window (which it
// covers) for the hover tips.
class OvkNTipTreeCtrl : public CTreeCtrl {
    DECLARE_MESSAGE_MAP()
public:
    OvkNFileTree2* tree = nullptr;  // not owned

protected:
    afx_msg void OnMouseMove(UINT flags, CPoint point);
};

// What the drive watcher reads of its owner.
class OvkNFileTreeBase : public CWnd, public OvkNWatchOwner {
public:
    int GetDriveWatchCount() override = 0;
    const HANDLE* GetDriveWatchHandles() override = 0;
};

class OvkNFileTree2 : public OvkNFileTreeBase {
    DECLARE_MESSAGE_MAP()
public:
    // With null the window makes its own control at creation (and deletes
    // it); otherwise the control is the caller's (not owned).
    explicit OvkNFileTree2(CTreeCtrl* tree = nullptr);
    ~OvkNFileTree2() override;

    int GetDriveWatchCount() override { return m_nWatchHandles; }
    const HANDLE* GetDriveWatchHandles() override { return m_phWatch; }

    // Creates the window (WS_CHILD | WS_CLIPCHILDREN, 0,0,100,100); the parent
    // becomes the owner of the folder notifications.
    BOOL Create(CWnd* parent, UINT id);

    // ---- virtual operations the framework overrides ----
    virtual BOOL SelectFolder(CString path, BOOL notify);
    virtual BOOL IsValidDropFile(CString file);
    virtual DROPEFFECT DragOver(int x, int y, BOOL highlight);
    virtual CString GetPathFromPoint(int x, int y, IShellFolder** folder, LPITEMIDLIST* item);
    virtual void DragEnter();
    virtual void DragLeave();
    virtual DWORD OnDropFiles(DWORD dropDefault, DWORD dropList, CPoint point, CStringArray* files,
                              COleDataObject* data, DWORD keyState);
    virtual void InvokeVerb(CString verb);
    virtual HTREEITEM RebuildTree(CString path);
    virtual HTREEITEM InsertDesktopRoot(IShellFolder* desktop, LPITEMIDLIST* myComputer);
    virtual BOOL SetFolderName(CString path, HTREEITEM item, BOOL skipUnchanged);
    virtual CString GetFullPath(HTREEITEM item);
    virtual int AddMenuItems(CMenu* menu, UINT firstId) { return 0; }
    virtual BOOL InvokeMenuItem(int index) { return TRUE; }
    virtual BOOL AddItem(HTREEITEM parent, IShellFolder* folder, LPITEMIDLIST* relative, LPCITEMIDLIST parentFull,
                         IMalloc* allocator, HTREEITEM* out);
    virtual BOOL IsListedItem(HTREEITEM parent, DWORD attributes) { return TRUE; }
    // The folder a shortcut stands for: "" in the base, so shortcuts are
    // never listed by it.
    virtual CString GetLinkTarget(HTREEITEM parent, IShellFolder* folder, LPCITEMIDLIST relative) { return ""; }
    virtual BOOL UpdateFolderInformation(HTREEITEM item);
    virtual void OnItemRenamed(HTREEITEM item, CString oldPath, CString newPath) { }
    virtual BOOL KeepMissingItem(HTREEITEM item) { return FALSE; }
    virtual BOOL IsShowHidden(HTREEITEM item) { return m_bShowHidden; }
    virtual HTREEITEM GetSpecifiedFolderItem(CString path, CPtrArray* expanded, HTREEITEM start);
    virtual BOOL FillChildren(TVITEMA* item);
    virtual void OnDriveChanged(int slot);
    virtual BOOL HasLinkedFolders(HTREEITEM item);
    virtual BOOL IsListFiles(HTREEITEM item) { return m_bListFiles; }
    virtual DROPEFFECT GetDropEffect(HTREEITEM item, DROPEFFECT effects);
    virtual BOOL UsePrivateDragFormats(NMTREEVIEWA* header, DROPEFFECT* effects, int unused) { return FALSE; }
    virtual DWORD _DropFiles(DWORD dropDefault, DWORD dropList, CPoint point, CStringArray* files, COleDataObject* data,
                             DWORD keyState);
    virtual void OnItemExpanded(NMHDR* header, LRESULT* result) { *result = 0; }
    virtual void OnBeginDrag(NMHDR* header, LRESULT* result);
    virtual void OnContextMenu(NMHDR* header, LRESULT* result);
    virtual void OnDoubleClick(NMHDR* header, LRESULT* result) { *result = 0; }
    virtual LRESULT OnRDNotify(WPARAM code, LPARAM data);

    // The hover tip of an item: its label, and for a shortcut (overlay 3)
    // its target. Shown in the tree's own pop-up (m_bOwnToolTips).
    virtual void ShowItemTip(HTREEITEM item);
    // Mouse messages of the tree and its control go to the library's tool
    // tip first (delay 500 ms); then the default.
    BOOL PreTranslateMessage(MSG* msg) override;
    CString GetItemTipText(HTREEITEM item);
    void HideItemTip();

    // ---- model and enumeration ----
    void PruneToItem(HTREEITEM item, BOOL resetItem);
    BOOL SetTreeIcon(int index, HICON icon, HICON second);
    void SetShowHidden(BOOL show);
    BOOL HasFocus() const;
    void SetFocus();
    void SortChildren(HTREEITEM item);
    void ResetItem(HTREEITEM item);
    OvkNTreeItem* GetItemRecord(HTREEITEM item) const;
    // Enumerates a folder's children under the item; the count added, -1
    // when the enumeration cannot start.
    int EnumerateChildren(IShellFolder* folder, LPCITEMIDLIST full, HTREEITEM parent);
    // The folder of an item: bound from its parent folder (the root item:
    // its parent folder with a reference added). The caller releases it.
    IShellFolder* BindItemFolder(HTREEITEM item);
    BOOL IsItemSelectable(HTREEITEM item) const;

    // ---- watching and updates ----
    void RebuildDriveList();
    // A change notice of the slot outside a pause: refreshed now, or by
    // timer 4663 when the pacer holds it back (the notices of the slots
    // meanwhile give one refresh each).
    void RefreshDriveSlot(int slot);
    void RunDriveRefreshes(const CDWordArray& slots);
    // Whether the selected folder lies whole within the tree's window.
    BOOL SelectionInView() const;
    // Scrolls the selected folder into view, the tree then at its left edge.
    void BringSelectionIntoView();
    void StartDriveWatch(CString path);
    void StopDriveWatch(BOOL stopWait);
    int GetRemovableKind(CString path);
    int GetNetworkKind(CString path);
    void BeginUpdate(int reason);
    void EndUpdate(int reason);
    void DeferRefresh(BOOL release);
    BOOL UpdateItemChildren(HTREEITEM item, BOOL skipMyComputer);
    BOOL SyncChildren(HTREEITEM item, BOOL skipMyComputer);
    BOOL ValidateItem(HTREEITEM item);
    BOOL UpdateItemIcon(HTREEITEM item);

    // ---- selection and history ----
    BOOL SelectItem(HTREEITEM item, BOOL notify);
    BOOL SelectItemByIDList(LPCITEMIDLIST list, BOOL notify);
    BOOL GoBack();
    BOOL GoForward();
    BOOL StepHistory(int step);
    BOOL CanGoBack() const { return m_nHistoryPos > 0; }
    BOOL CanGoForward() const { return m_nHistoryPos >= 0 && m_nHistoryPos < m_arrHistory.GetSize() - 1; }
    HTREEITEM GetParentItem() const;
    BOOL CanSelectParent() const { return GetParentItem() != nullptr; }
    BOOL SelectParent();
    BOOL IsSubfolderSelected() const;
    BOOL IsDiskFolderSelected() const;
    BOOL IsMyComputerSelected() const;
    BOOL SelectChildByName(CString name);
    void AddHistory(HTREEITEM item);
    void PostFolderNotify(HTREEITEM item);

    // ---- rename, drag and drop, clipboard, context menu ----
    void MarkCut(BOOL mark, HTREEITEM item = nullptr);
    void RenameItem(HTREEITEM item);

    CTreeCtrl* GetTreeCtrl() const { return m_pTreeCtrl; }

    CString m_strCurrentPath;
    CTreeCtrl* m_pTreeCtrl;  // owned when m_bOwnTreeCtrl
    BOOL m_bOwnTreeCtrl;
    CString m_strCurrentRoot;
    CWnd* m_pNotifyWnd = nullptr;  // not owned
    BOOL m_bCreated = FALSE;
    BOOL m_bMultiSelect = FALSE;
    CPtrList m_listSelected{10};
    CString m_strRootPath;
    BOOL m_bIgnoreSelChange = FALSE;
    CArray<CPoint, CPoint> m_arrIconMap;
    BOOL m_bInSelChange = FALSE;
    CImageList m_imageList;
    HTREEITEM m_hMyComputer = nullptr;
    HTREEITEM m_hRoot = nullptr;
    CString m_strInitialPath;
    CPtrArray m_arrHistory;
    int m_nHistoryPos = -1;
    HICON m_hIconClassMark = nullptr;  // not owned (the caller's icons)
    HICON m_hIconShared = nullptr;
    HICON m_hIconLink = nullptr;
    HICON* m_phClassIcons = nullptr;  // owned arrays of m_nClassIcons entries
    HICON* m_phClassIconsSel = nullptr;
    int m_nClassIcons = 0;
    int* m_pnClassImages = nullptr;
    int* m_pnClassImagesSel = nullptr;
    BOOL m_bSelectTimer = FALSE;
    BOOL m_bDelayNotify = FALSE;
    OvkNMFolderUpdate m_folderUpdate;
    volatile LONG m_lockFolderUpdate = 0;  // guards m_folderUpdate
    OvkNDropFilename m_dropTarget;
    BOOL m_bScrollTimer = FALSE;
    HTREEITEM m_hScrollTarget = nullptr;
    CStringArray m_arrDriveRoots;
    HANDLE* m_phWatch = nullptr;  // owned table; handles closed by StopDriveWatch
    OvkNDriveWatchThread m_threadDriveWatch;
    CString m_strEditPath;
    HTREEITEM m_hCutItem = nullptr;
    BOOL m_bClipboardViewer = FALSE;
    HWND m_hWndNextViewer = nullptr;
    OvkNCheckFolderProc m_pfnCheckFolder = nullptr;
    void* m_pCheckFolderData = nullptr;  // not owned
    BOOL m_bListFiles = FALSE;
    CPtrArray m_arrDriveItems;
    int* m_pnDriveTypes = nullptr;  // owned
    IShellFolder* m_pDesktopFolder = nullptr;
    IMalloc* m_pMalloc = nullptr;
    LPITEMIDLIST m_pidlMyComputer = nullptr;
    LPITEMIDLIST m_pidlRecycleBin = nullptr;
    BOOL m_bTreeReady = FALSE;
    BOOL m_bAdjustWatchPriority = TRUE;
    BOOL m_bEditing = FALSE;
    BOOL m_bOwnToolTips = FALSE;
    HTREEITEM m_hTipItem = nullptr;  // item whose tip is shown
    int m_ptTip[2] = {0, 0};
    HTREEITEM m_hTipCandidate = nullptr;  // waits for timer 4664
    BOOL m_bTipTimer = FALSE;
    int m_nTipDelay = 500;  // 500, or 100 moving on from a shown tip
    BOOL m_bTipsEnabled = TRUE;
    CString m_strTip;
    CWnd* m_pTipWnd = nullptr;  // owned: the pop-up hint window
    CString m_strDesktopDir;
    CString m_strDesktopPath;
    BOOL m_bShowHidden = FALSE;
    int m_nIconSize = 16;
    BOOL m_bOfferUpdateCopy = FALSE;
    int m_nUpdateLock = 0;
    int* m_pnPendingDrives = nullptr;  // owned while m_nUpdateLock > 0
    int m_nPendingDrives = 0;
    volatile LONG m_lockDefer = 0;  // guards the three members above
    OvkNRefreshPacer m_drivePacer;
    CDWordArray m_arrDueDrives;  // slots waiting for timer 4663
    BOOL m_bDriveTimer = FALSE;
    BOOL m_bVirtualDrop = FALSE;
    BOOL m_bDropPending = FALSE;
    DWORD m_dwDropEffect = 0;
    CStringArray m_arrDropFiles;
    CString m_strDropTarget;
    int m_nWatchHandles = 0;
    BOOL m_bFullContextMenu = TRUE;
    HTREEITEM m_hDropHilite = nullptr;

protected:
    // Differences of the earlier tree, set by its constructor.
    BOOL m_bLowerAllPaths = FALSE;        // every path and name lower-cased
    BOOL m_bHideClassFolder = TRUE;       // "$ovkfldr.fld" left out with a callback
    BOOL m_bUpperDriveLabels = FALSE;     // "(X:)" and "Label (X:)" drive labels
    BOOL m_bScrollSelectedToTop = FALSE;  // SelectItem scrolls the item to the top
    BOOL m_bRebuildFromPath = FALSE;      // refresh rebuilds the item's lists from its path
    BOOL m_bTipForLinks = TRUE;           // a shortcut gets a tip even when its label fits
    mutable BOOL m_bPeekImages = FALSE;   // TVN_GETDISPINFO leaves unasked icons unasked

    // The item's images as stored: I_IMAGECALLBACK while never drawn.
    void PeekItemImages(HTREEITEM item, int* image, int* selected) const;

    // Rebuilds a drive or network item's lists from its path (the earlier
    // tree's refresh); TRUE when the lists were renewed.
    BOOL RebuildItemFromPath(HTREEITEM item);
    BOOL RenewItem(HTREEITEM item);
    BOOL UpdateChildrenOf(HTREEITEM item, BOOL skipMyComputer, int underMyComputer, ULONG known);
    BOOL UpdateIconOf(HTREEITEM item, ULONG known);
    // Label for a removable drive item without medium, or a CD with one.
    virtual CString DriveLabel(const CString& drive, BOOL medium, const char* root);
    // The right-drop menu's entries are built here.
    virtual void BuildDropMenu(CMenu* menu, DWORD dropList);

    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);

public:
    afx_msg void OnMouseMove(UINT flags, CPoint point);

protected:
    afx_msg LRESULT OnRDNotifyMessage(WPARAM code, LPARAM data);
    afx_msg LRESULT OnDrawClipboardMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnChangeCbChainMessage(WPARAM wParam, LPARAM lParam);
    void OnSelChanged(NMHDR* header, LRESULT* result);
    void OnItemExpanding(NMHDR* header, LRESULT* result);
    void OnItemExpandedMsg(NMHDR* header, LRESULT* result);
    void OnDeleteItem(NMHDR* header, LRESULT* result);
    void OnBeginDragMsg(NMHDR* header, LRESULT* result);
    void OnBeginLabelEdit(NMHDR* header, LRESULT* result);
    void OnEndLabelEdit(NMHDR* header, LRESULT* result);
    void OnRClickMsg(NMHDR* header, LRESULT* result);
    LRESULT OnRDNotifyDrop();
    void OnDblClkMsg(NMHDR* header, LRESULT* result);
    void OnGetDispInfo(NMHDR* header, LRESULT* result);

    // Images of a shell icon number (negative: with the class mark drawn over).
    int MapIcon(int shellIcon);
    void SetItemShellImages(HTREEITEM item, LPCITEMIDLIST full, TVITEMA* tv);
    HTREEITEM InsertSpecialFolder(int csidl, HTREEITEM parent);
    void BuildRoots();
    BOOL FindRootFolder(IShellFolder* folder, LPCITEMIDLIST full, const CString& wanted, int depth);
    HTREEITEM InsertFolderItem(HTREEITEM parent, IShellFolder* folder, LPCITEMIDLIST relative, LPCITEMIDLIST full,
                               DWORD attributes);
    void FreeItemRecord(OvkNTreeItem* record);
    void SetItemChildCount(HTREEITEM item, int count);
    void ForgetItem(HTREEITEM item);
    void UpdateMultiStatus();
    void ApplyVerbCut(const CString& verb, BOOL succeeded, HTREEITEM item);
    void RefreshUnwatched(HTREEITEM target, BOOL parent);
    BOOL CheckFolderClass(const CString& itemPath, const CString& parentPath, int* overlay, int* image, int* selected);
    static void SpinLock(volatile LONG* lock);
    static void SpinUnlock(volatile LONG* lock) { InterlockedExchange(lock, 0); }
};

// The earlier tree: the same code with its differences switched on. Its
// control is a member; it always shows its own hover tips (timer 4664).
class OvkNFileTree : public OvkNFileTree2 {
public:
    OvkNFileTree();
    ~OvkNFileTree() override;

    // Whether the selected item's full path is a drive or network path.
    BOOL IsFileSystemSelected();

protected:
    CString DriveLabel(const CString& drive, BOOL medium, const char* root) override;

private:
    OvkNTipTreeCtrl m_treeCtrl;
};

#endif
