#ifndef CORVANE_CBCT_FILETREE_H
#define CORVANE_CBCT_FILETREE_H
// The framework's folder tree: the library's shell folder tree with the
// framework's rules (what the tree shows, the search-result root, the
// folder pane's context menu with cut, copy, paste, delete, rename and new
// folder, clipboard exchange with the shell, dragging a folder out and
// dropping files in). The folder pane and the dialogs with a folder tree
// host it. Interface thread only.
#include "OvkNFileTree.h"

class CBCT_ApplicationApp;

// Context-menu commands of the tree.
enum : UINT {
    kBCT_TreeCmdDelete = 50049,
    kBCT_TreeCmdCut = 50051,
    kBCT_TreeCmdCopy = 50052,
    kBCT_TreeCmdPaste = 50053,
    kBCT_TreeCmdRename = 50055,
    kBCT_TreeCmdNewFolder = 50056,
};

class CBCT_FileTree : public OvkNFileTree2 {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_FileTree();
    ~CBCT_FileTree() override;

    // Drags, drops and the context menu work only while enabled.
    void SetEnableDrag(BOOL enable) { m_bEnableDrag = enable; }
    BOOL IsEnableDrag() const { return m_bEnableDrag; }

    // Finds the folder's item (from the start item, or the roots for null),
    // selects it with a folder notification and repaints; 0 when no item.
    int SetDispFolder(CString folder, HTREEITEM start);
    // Finds the ancestor's item from the parent of the selected item, then
    // the folder's item below it, and selects it; 0 when either is missing.
    int SetDispFolder(CString folder, CString ancestor);
    void SelectMyComputer();
    // Removes the search-result root, resynchronises the desktop's children
    // and refreshes the computer item (with every expanded folder below).
    void UpdateTreeView();
    // Shows a folder just created or renamed below the parent item (null:
    // the drop-highlighted, else the selected item) and opens its name for
    // in-place editing; pumps messages while the tree catches up (at most
    // 101 lookups, a bounded number of messages between two). FALSE when the
    // folder never appeared.
    BOOL InPlaceFolderName(CString path, HTREEITEM parent = nullptr);
    // Finds the folder's parent item, refreshes it and selects the folder.
    void SelectCreateFolder(CString path);
    // The display name of the desktop item (0) or the computer item (1) as
    // the shell names them; empty for another number (2, the network root,
    // included: the tree has none).
    static CString GetDisplayName(int which);
    static CString GetMyComputerName() { return GetDisplayName(1); }
    // The text of the item of a path; empty when none.
    CString GetDisplayName(CString path);
    // The path of a root: 0 the desktop item, 1 the computer item; empty for
    // anything else.
    CString GetRootPath(int which);
    // 1 when the item (context item, else the selected) hangs below the
    // network root; the tree never has one, so 0.
    BOOL IsSelectedNetworkLink();
    // 1 when the drop-highlighted (else the selected) item can be deleted or
    // renamed: not a root, not a drive or share root.
    BOOL IsValidFolder();
    // 1 when the focus is on the tree, its control or its label editor.
    BOOL IsActiveTree();
    // TRUE while the in-place name editor of the tree is open.
    BOOL IsEditingName() const { return m_bEditing; }

    // ---- the search-result root
    void AddSearchResult();
    void DeleteSearchResult();
    HTREEITEM GetSearchResultItem() const { return m_hSearchResult; }

    // ---- folder commands; a null item means the drop-highlighted, else the
    // selected item, and without either nothing happens.
    void CopyClipboard(HTREEITEM item, BOOL cut);
    void PasteClipboard(HTREEITEM item = nullptr);
    void DeleteDirectory(HTREEITEM item = nullptr);
    void ChangeFolderName(HTREEITEM item = nullptr);
    void CreateNewFolder(HTREEITEM item = nullptr);

    // ---- the base's operations with the framework's rules
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    BOOL IsValidDropFile(CString file) override;
    void DragEnter() override;
    BOOL SetFolderName(CString path, HTREEITEM item, BOOL skipUnchanged) override;
    CString GetFullPath(HTREEITEM item) override;
    BOOL AddItem(HTREEITEM parent, IShellFolder* folder, LPITEMIDLIST* relative, LPCITEMIDLIST parentFull,
                 IMalloc* allocator, HTREEITEM* out) override;
    BOOL UpdateFolderInformation(HTREEITEM item) override;
    // Comparisons ignore case. The computer's text and the desktop
    // directory give their roots; a path not in the tree gives the selected
    // item (so does a network path: the tree has no network root).
    HTREEITEM GetSpecifiedFolderItem(CString path, CPtrArray* expanded, HTREEITEM start) override;
    DWORD _DropFiles(DWORD dropDefault, DWORD dropList, CPoint point, CStringArray* files, COleDataObject* data,
                     DWORD keyState) override;
    void OnBeginDrag(NMHDR* header, LRESULT* result) override;
    void OnContextMenu(NMHDR* header, LRESULT* result) override;
    LRESULT OnRDNotify(WPARAM code, LPARAM data) override;

    // The drop's work once the effect is known (a right-button drop's menu
    // answered): effect 0 (cancelled) does nothing. Tests call it directly.
    DWORD DropFilesWithEffect(DWORD effect, const CString& target, CStringArray* files, DWORD keyState);
    // The right-button drop menu's answer: 1 copy, 2 move, 0 cancel.
    virtual int TrackDropMenu(CPoint point);
    // The folder under a client point of the tree control; empty for none.
    CString GetDropTargetPath(CPoint point);

    // Longest folder path plus name the rename accepts (one less than this).
    static const int kMaxNameLength = 247;
    // Numbered new-folder names tried at most.
    static const int kMaxNewFolderNumber = 9999;

    // The context menu of an item as the tree builds it (the caller destroys
    // it); null for an item without shell data.
    HMENU BuildContextMenu(HTREEITEM item);

    // Posted to itself to open the name edit again after a refused name.
    static const UINT kRestartEditMessage = WM_USER + 0x3F1;

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnRestartEdit(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnSize(UINT type, int cx, int cy);
    void OnTreeClick(NMHDR* header, LRESULT* result);
    void OnTreeEndLabelEdit(NMHDR* header, LRESULT* result);

    // A free name in the folder for a copy of the path's file or folder:
    // text 10380 before its name, then text 10381 with 2, 3 ...; empty when
    // every number up to kMaxNewFolderNumber is taken.
    static CString CopyName(const CString& folder, const CString& path);
    // Copies or moves a file or folder to an explicit new path, never over
    // an existing one; true when done.
    bool TransferPath(const CString& source, const CString& dest, bool copy);

    // The item a command acts on: the given one, else the drop-highlighted,
    // else the selected item.
    HTREEITEM CommandItem(HTREEITEM item) const;
    BOOL IsTopLevel(HTREEITEM item) const;
    void NotifyOwner(WPARAM code, LPARAM data);
    void MakeFolderPaneCurrent();

public:
    HTREEITEM m_hSearchResult = nullptr;
    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
    int m_nSearchImage = -1;
    HTREEITEM m_hContextItem = nullptr;
    HTREEITEM m_hNetworkRoot = nullptr;  // never set: the tree has no network root
    BOOL m_bEnableDrag = FALSE;
    HMENU m_hContextMenu = nullptr;  // owned
    COleDataSource m_DragSource;

private:
    CString m_strRestartPath;  // the folder whose name edit opens again
    HTREEITEM m_hRestartParent = nullptr;
};

// Whether a path is a drive root ("C:\") or a share root ("\\server\share").
BOOL BCT_IsDriveRoot(const CString& path);
BOOL BCT_IsShareRoot(const CString& path);

#endif
