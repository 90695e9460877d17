#ifndef CBCT_THUMBNAILWND_H
#define CBCT_THUMBNAILWND_H
// The framework's thumbnail grid: cells drawn from frame bitmaps with the
// picture, up to two text lines and marks above it (raw, rotate,
// collections, colour classes), laid out by thumbnail size and the display
// mode word of the application, and the folder's colour-class file.
//
// Roles: -1 unset, 0 the display pane's grid, 1 the view-mode strip, 2 and
// 3 collections A and B, 4 the capture frame's grid, 5 the card-import
// dialog's grid (no marks). Everything runs on the interface thread; item
// records are read and written under the base's list lock.
#include "OvkNThumbnailWnd2.h"
#include "afxcoll.h"

#include <functional>
#include <memory>
#include <vector>

class CBCT_ApplicationApp;
class CBCT_FileData;
class COleDateTime;
class CBCT_ThumbLoadThread;
class CBCT_ThumbPaintCache;
class OvkZTccb;

// Frame styles (GetThumbFrameVisibleType) and the extended picture rows.
enum : int { kBCTFrameA = 0, kBCTFrameB = 1, kBCTFrameC = 2, kBCTFrameD = 3, kBCTFrameE = 4, kBCTFrameF = 5 };

// Entries of the 33-entry geometry tables: wide 80-pixel A..C, then for
// 80, 120, 160, 200 and 240 pixels A..F.
const int kBCTGeometryEntries = 33;

class CBCT_ThumbnailWnd : public OvkNThumbnailWnd2 {
public:
    enum SCROLL_TYPE { LINE_BACK = 0, LINE_ON = 1, PAGE_BACK = 2, PAGE_ON = 3, TO_START = 4, TO_END = 5 };

    CBCT_ThumbnailWnd();
    ~CBCT_ThumbnailWnd() override;

    // Creates the child window (WS_CHILD | WS_VISIBLE | WS_VSCROLL, with
    // WS_HSCROLL for the view-mode strip) with the given control id.
    BOOL CreateGrid(CWnd* parent, UINT id, BOOL strip);
    // Initialise a created grid for role 0 / for the other roles.
    void InitBCTThumb();
    void InitNormalThumb();

    int IsReadOnly() const { return m_bReadOnly; }
    // Tests stand in for a folder that cannot be written.
    void SetReadOnlyForTest(int on) { m_bReadOnly = on; }
    BOOL IsScrollValid() const { return m_bVScroll; }
    int GetTopLeftIndex() const { return m_nTopIndex; }
    int IsLastPage() const { return m_nTopIndex == m_nLastPageTopLeft ? 1 : 0; }
    int GetLastPageTopLeft() const { return m_nLastPageTopLeft; }
    void SetThumbFeather(int role) { m_nThumbFeather = role; }
    int GetThumbFeather() const { return m_nThumbFeather; }
    int GetBCTThumbSize() const { return m_nBCTThumbSize; }
    int GetCurrentItem() const { return m_nCurrentItem; }
    void SetCurrentItemForTest(int index) { m_nCurrentItem = index; }
    int GetScrollPosition() const;
    int GetPageStep() const { return m_nPageSize; }
    int GetLineStep() const { return m_nLineStep; }

    // The list lock, exposed to framework code; callers pair them and do
    // not nest them. Worker notifications are ignored meanwhile.
    void BCTLock();
    void BCTUnlock();
    int IsBCTLocked() const { return m_bBCTLocked; }

    // The browse status and mode word every layout decision reads.
    int GetBrowseStatusForLayout(int collection) const;
    int GetModeWord() const;
    // (23, 0), (0, 18) or (0, 0): how far the view-mode strip's number band
    // moves the cell's content.
    CSize GetViewModeShift() const;
    static int GetThumbFrameVisibleType(int mode);

    CRect GetUpdate4SelChangeRect(int index) { return GetItemRect(index); }
    void UpdateCurrentItem();
    void ScrollThumbnail(int type);

    CRect GetThumbnailRect(int index, int, int) const override;
    virtual CRect GetFilenameRect(int index);
    CRect GetDateRect(int index);
    CRect GetImageNumRect(int index);
    // Mark rectangles, relative to the cell: 0 rotate button, 1 raw mark,
    // 2 and 3 collections A and B, 4 to 6 the colour classes (counted from
    // the cell's right edge); empty when the mode word hides the mark.
    CRect GetBCTIconRect(int which) const;

    virtual void ChangeThumbnailType(int type, int redraw);
    void SetBCTThumbSize(int size, int redraw);
    void UpdateFrame() { SetBCTThumbSize(m_nBCTThumbSize, 1); }
    CSize CalcVirtualDisplayArea() override;
    int Scroll(int pos) override;
    void CheckSize() override;
    void CreateFrameTCCB(int size);
    void CreateIconTCCB(int noRotateOrCollection);

    // Bitmaps as loaded (null when missing).
    OvkZTccb* GetFrameTccb(BOOL selected) const { return selected ? m_pFrameTccbSel : m_pFrameTccb; }
    OvkZTccb* GetCellBackTccb() const { return m_pCellBackTccb; }
    OvkZTccb* GetRawTccb(BOOL selected) const { return selected ? m_pRawSelTccb : m_pRawTccb; }
    OvkZTccb* GetCollectionTccb(int which) const { return which == 0 ? m_pCollectionATccb : m_pCollectionBTccb; }

    // Drawing.
    virtual void DisplayKoma(int index, CRect update, CDC* dc, int flag);
    virtual void DisplayThumbnail(CDC* dc, int index, CRect update, int flag);
    virtual void DisplayFileName(CDC* dc, CString text, CRect line, DWORD textColor, DWORD backColor, int index);
    void DrawClassText(CDC* dc, CString text, CRect rect, DWORD textColor, DWORD backColor, int index);
    // The text shortened with "..." to fit width pixels as the dc measures
    // it; a double-byte character is never split.
    static CString FitText(CDC* dc, const CString& text, int width);
    // Draws a 32-bit buffer (with its alpha) at x, y, within the clip.
    static void DrawTccbAt(CDC* dc, OvkZTccb* tccb, int x, int y, const CRect& clip);
    // Paints the whole client area into a DC (what WM_PAINT shows).
    void PaintTo(CDC* dc, const CRect& paint);
    // The grid keeps its stamp bitmaps (premultiplied, each in a DIB section
    // selected into a memory DC) and its text fonts from paint to paint,
    // made again when their source changes and deleted with the window.
    // Off: each cell makes and deletes its own, as a reference for tests;
    // what is drawn is the same either way.
    void SetPaintCacheForTest(BOOL on);
    // The GDI objects kept for painting (bitmaps, their DCs, fonts).
    std::vector<HGDIOBJ> GetPaintObjectsForTest() const;

    // Colour classes of the shown folder.
    void ReadClassDataFile(CString folder);
    void CreateClassDataFile(CString folder);
    void CreateClassDataFileSearch();
    void SetClassData(CString path, int classNo);
    void DeleteClassData();
    int GetClassDataCount() const { return static_cast<int>(m_arrClassData.GetSize()); }
    CBCT_FileData* GetClassDataAt(int index) const;
    // The class a newly added file named name takes from the class list
    // (128 when it has none).
    int FindClassOf(const CString& name) const;
    static CString GetClassDataFilePath(CString folder);

    // ---- the file list
    // Counts of the last listing: entries seen, folders, picture files.
    struct FolderCount {
        CString folder;
        int entries = 0, folders = 0, images = 0;
    };
    const FolderCount& GetFolderCount() const { return m_folderCount; }
    // 1 when the path names a picture this grid shows.
    virtual int IsImageFile(CString path);
    // 1 when the file's type bit is among the shown file types.
    virtual int IsValidFile(CString path);
    // The framework's acceptance test (shortcuts elsewhere, missing files,
    // raw-only display, shown types); with a record, fills it.
    virtual int IsValidFile(CString path, CString target, CBCT_FileData* data);
    // Its last steps: raw-only display and the shown types by extension.
    int IsShownType(const CString& path);
    // Reads the Exif values of an item listed without them (from the
    // worker's read when it made one) into its record; nothing for other
    // items. Every reader of a record's Exif values calls it first.
    void CompleteExif(OvkNFileData* record);
    void CompleteExif(int index);
    void CompleteExif(const CString& path);  // every item of the path
    void CompleteAllExif();
    // The file's values read into a grid record; what the grid keeps of its
    // own (path, name, class, light-box pane, collections, type) stays.
    static void MergeExifValues(CBCT_FileData* into, const CBCT_FileData& read);
    // Makes and appends one item; null when the entry is refused. Called by
    // the listings for each entry they find: the file is then taken as the
    // folder's entry describes it and its Exif values are read later
    // (CompleteExif).
    virtual OvkNFileData* AddFiles(CString name, CString target, CString path, DWORD attributes);
    // Adds files by full path (collection grids); with checkDuplicates
    // paths already shown are skipped. Sends code 100.
    void AddFiles(CStringArray* paths, int checkDuplicates);
    // Removes the items of the paths, or every item for null. Sends 100.
    void DeleteFiles(CStringArray* paths, int updateMarks);
    // Lists the shown folder anew (files, and folders when shown), posts
    // code 4 with the counts to the parent.
    virtual void CheckImageFiles2();
    virtual void UpdateImageFiles(int selectNew);
    // Refreshes: writes and re-reads the class file (browse grids), lists
    // the folder again and lays it out; keepScroll keeps the position.
    void UpdateFiles(int keepScroll);
    // Gives the grid a folder: the class list is cleared without writing,
    // browse grids read the folder's class file, the folder is listed.
    void SetFolderInfo(CString folder, int unused);
    // SetFolderInfo, with the folder's entries copied from the source grid
    // when it holds a current listing of the same folder (HasCurrentListing):
    // the folder is then not read again. The copy is this grid's own; what
    // the source does with its list afterwards does not reach it. Any other
    // case lists the folder as SetFolderInfo does.
    void SetFolderInfoFrom(CString folder, CBCT_ThumbnailWnd* source);
    // TRUE when the grid's last reading of the folder's entries still holds:
    // the same folder, no listing running, and the folder's last-write time
    // unchanged since it was read just before the entries. (A change within
    // the file system's time step of that read keeps the same time: the
    // grids' folder watchers report it.)
    BOOL HasCurrentListing(const CString& folder) const;
    // How many times this grid has read a folder's entries (enumerated it).
    int GetFolderReads() const { return m_nFolderReads; }
    void SetSelectOnAdd(const CString& name) { m_strSelectOnAdd = name; }
    // Handler of the library's notification message.
    LRESULT OnRDNotify(WPARAM code, LPARAM data);
    // Code 33: the item at the copy's index (of the same path) takes the
    // copy's thumbnail turned by its Exif orientation (a raw file's picture
    // read again); the sender keeps the copy.
    void ReplaceThumbnailFromCopy(OvkNFileData* copy);
    // In a collection grid: sets (on) or clears the collection's mark of the
    // path in the browse grids (roles 0 and 1) that hold files.
    void MarkInBrowseGrids(const CString& path, BOOL on);

    // ---- the thumbnail worker
    CBCT_ThumbLoadThread* GetThumbThread() const;
    // Queues every picture item without a thumbnail (visible cells first)
    // and wakes the worker.
    void QueueThumbnails();
    // Ends the worker's run and empties its queue: afterwards the worker
    // holds no record of this grid.
    void StopThumbnails();
    // Has the thumbnails of the files made again, their Exif values read
    // again with them (a turn may have rewritten the orientation). swaps
    // (may be null) holds one flag per path: nonzero when the picture's
    // sides were exchanged.
    void UpdateThumbnails(CStringArray* paths, const int* swaps = nullptr);
    // After the files were turned on disk (CBCT_Calc::RotateFile): their
    // thumbnails made again here and in the other grids that list them
    // (UpdateThumbnails, the selection kept), and every picture on show of
    // them read again (the image panes in view and light-box status, the
    // full screen whenever it shows one). swaps as for UpdateThumbnails.
    void RefreshTurnedFiles(CStringArray* paths, const int* swaps);
    // Takes over the source grid's finished thumbnails and read Exif values
    // for the items of the same files (same last-write time), so that a
    // list moved between grids makes and reads nothing again; thumbnails
    // only when made for a box this grid shows them in. The rest is queued.
    // Answers the thumbnails taken.
    int TakeThumbnailsFrom(CBCT_ThumbnailWnd* source);
    // Raises the queued requests of the visible items above the others.
    void LowerInvisiblePriority() override;
    int GetFinishedThumbnails() const { return m_nFinishedThumbs; }

    // What the property dialog takes of a finished thumbnail: a tile-sharing
    // copy of the thumbnail (the receiver deletes it) and a copy of the
    // record, handed over with no lock held. grid is the sending grid.
    typedef void (*PropertyHandOver)(CBCT_ThumbnailWnd* grid, OvkZTccb* thumbnail, const CBCT_FileData& record,
                                     void* user);
    static void SetPropertyHandOver(PropertyHandOver handOver, void* user);

    // The application view's image panes, as AddVLBImage uses them.
    class ImagePanes {
    public:
        virtual ~ImagePanes() = default;
        virtual int GetCurrentImage() = 0;
        virtual BOOL IsPinned(int pane) = 0;
        virtual void DisplayImage(int pane, CString path, CBCT_FileData* data) = 0;
    };
    static void SetImagePanes(ImagePanes* panes);  // not owned; null: none
    // Shows the selected files (not folders) in the free image panes from
    // the current one on, at most the light box's four (two in its two-pane
    // layout).
    void AddVLBImage();
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    // ---- records, collections, selection and keys
    // Copies an item's record (-1: the current item); 0 when there is none.
    int GetBCTFileData(CBCT_FileData* out, int index);
    int GetBCTFileData(CBCT_FileData* out, CString path);
    // Copies the record into every item of the path (made when missing) and
    // records its class in the class list; repaints when asked.
    void SetBCTFileData(CString path, CBCT_FileData* data, int repaint);
    // Pairs of paths and records (CBCT_FileData*, not owned) stored as above,
    // one repaint; nothing unless both counts are equal.
    void SetBCTFileData(CStringArray* paths, CPtrArray* records);
    // Appends one new CBCT_FileData (the caller owns them) per path: the
    // grid's copy, or one read from the file for a path it does not hold.
    // Always 1.
    int GetBCTFileData(CPtrArray* out, CStringArray* paths);
    // The record and a copy of the item's thumbnail (the caller deletes it
    // through its section); null for a bad index, an unknown path or a null
    // target.
    OvkZTccb* GetBCTFileDataAndTccb(CBCT_FileData* out, int index);
    OvkZTccb* GetBCTFileDataAndTccb(CBCT_FileData* out, CString path);
    // A comment or shooting date changed elsewhere (the file is not written
    // here): every record of the path takes it, and outside the collection
    // grids a file in collection A or B passes it to that collection's grid.
    void SetExifComment(CString path, CString comment);
    void SetExifShootDate(CString path, COleDateTime* date);
    // The base's current item's library record (null for none), the base's
    // current item, the grid's own current item, the mouse's drag state.
    OvkNFileData* GetSelectedNFileData();
    int GetSelectedIndex() const { return GetFocusItem(); }
    int SelectNext() const { return m_nCurrentItem; }
    int GetDragStatus() const { return m_nMouseState; }
    // Sets the image-pane number of the first item of the path unless
    // expected is not -1 and differs from the pane it has.
    void SetImageNum(CString path, int pane, int expected);
    // Collection bits (1 A, 2 B) of the first item of the path that lacks
    // (has) it; items without a record are skipped.
    void SetCollection(CString path, int bit);
    void AddCollection(CString path, int bit) { SetCollection(path, bit); }
    void DeleteCollection(CString path, int bit);
    void AddCollection(CStringArray* paths, int bit);
    // Takes the bit off every item of the paths; one repaint when any changed.
    void DeleteCollection(CStringArray* paths, int bit);
    void RemoveCollectionData(int bit);
    // Appends the selected items' paths that still exist; answers how many.
    // When a selected file has gone the grid lists its folder again and
    // selects the others (not while a rebuild holds the window lock).
    virtual int GetSelectedFiles(CStringArray* paths);
    // The same without folder items; nothing while the window lock is held.
    int GetSelectedFilesOnly(CStringArray* paths);
    // The record paths of every item that is no folder item; nothing while
    // the window lock is held.
    int GetAllFilesOnly(CStringArray* paths);
    void SelectAllItems() { SelectAll(); }
    // 0 with nothing selected; else 1 when any is nonzero, or when a selected
    // path exists and is no folder.
    int IsSelectedFile(int any);
    // Shows the first selected picture (not a folder) in the property pane,
    // or clears the pane when there is none; nothing while the window lock
    // is held.
    void DisplayPropertyData();
    // Whether folders are listed as items; a change lists the folder again.
    void EnableUseFolder(BYTE use);
    // Holds the worker (raised to finish its row quickly) and lets it go
    // again at its own priority; StartCurrentJobs then refreshes the list.
    void PouseCurrentJobs();
    void StartCurrentJobs();
    // Scrolls the base's current item into view (only when hidden, or to
    // the top edge); answers Scroll's result, 1 when it was visible.
    int DisplayCurrentItem(int recompute, int onlyIfHidden);
    // Vertical (1) or horizontal (0) scrolling, the virtual area again.
    void ChangeScrollBar(int vertical);
    int GetSelectItemCount();
    // Makes the index the current item and selects it alone.
    void SelectIndex(int index, int select);
    // Moves the current item by an arrow key (VK_LEFT, VK_UP, VK_RIGHT,
    // VK_DOWN) within its row and column, never wrapping; TRUE when the key
    // was one of them (consumed).
    BOOL MoveByArrow(UINT key);
    // Scrolls so that the item's line is in view.
    void ScrollThumbWnd(int index);
    BOOL PreTranslateMessage(MSG* msg) override;
    // A tip only for a folder item's name while the name line is hidden
    // (mode bit 0x2 clear); -1 elsewhere.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* info) const override;
    // Shift (VK_SHIFT) going down or up under the cursor (the application
    // sends these to the window under it): a WM_MOUSEMOVE with MK_SHIFT and
    // the given point is posted so that the hover marks follow.
    virtual LRESULT OnBCT_KEYDOWN(WPARAM key, LPARAM point);
    virtual LRESULT OnBCT_KEYUP(WPARAM key, LPARAM point);

    // One record of the path stored into the items and the class list.
    void StoreRecord(const CString& path, CBCT_FileData* data);
    // Applies a metadata change to the records of the path and passes it to
    // the collection grids of the collections those files are in.
    void ChangeExifValue(const CString& path, const std::function<void(CBCT_FileData*)>& change,
                         const std::function<void(CBCT_ThumbnailWnd*)>& passOn);
    // Where an item's row (vertical) or column lies against the scrolled
    // view, in pixels; FALSE without scroll bar, window or a valid index.
    struct ItemLine {
        int offset = 0, line = 0, current = 0, span = 0;
    };
    BOOL GetItemLine(int index, ItemLine* out);
    // Takes the collection bit off the items whose path is listed (only the
    // first such item with firstOnly); repaints when any changed.
    void ClearCollection(const std::function<bool(const CString&)>& listed, int bit, BOOL firstOnly);
    // The selected paths that exist (folder items only with folders).
    int CollectSelected(CStringArray* paths, BOOL folders);

    // AddFiles with the folder's entry when a listing found it (null: the
    // file system is asked and the Exif values read at once).
    OvkNFileData* AddEntry(const CString& name, const CString& target, const CString& path,
                           const WIN32_FIND_DATAA* found);
    // Adds one item for a file of the shown folder (or of any folder for
    // search results) with its framework record; null when it was not
    // taken. Items are appended in order.
    OvkNFileData* AddFileItem(const CString& path, BOOL folderItem);
    // The framework record attached to an item (null when none); read it
    // under the list lock.
    CBCT_FileData* GetBCTFileDataLocked(int index) const;

    // ---- mouse, class buttons, context menu and drag and drop
    // Gives every selected item (folders aside) the class 2, 4, 8 or 128.
    void ChangeClassData(int classNo);
    // The live grid of a role (the first made), or null. Grids find the
    // other grids that may show a file through it.
    static CBCT_ThumbnailWnd* FindGrid(int role);
    // Builds the context menu for the grid's state without showing it
    // (null for roles without a menu); the grid keeps the menu until the
    // next build or its destruction.
    HMENU BuildContextMenu();
    HMENU GetContextMenu() const { return m_hPopupMenu; }
    // Submenus 1 (size) to 4 (rotation) of the last built menu.
    HMENU GetContextSubMenu(int which) const;
    // The base's menu hook: the grid builds its own menu.
    void PopupMenu(int index, CPoint point) override;
    // The command a right-button drop menu answers without being shown (0
    // closed without a choice; -1: the menu is tracked). For tests.
    static void SetDropChoiceForTest(int command);
    // What a drop on the grid does (see DropFiles below), callable with
    // built data; answers 0. buttons MK_RBUTTON for a right-button drop.
    DROPEFFECT DropFiles(DWORD effect, DWORD keyState, CPoint point, CStringArray* files, COleDataObject* data,
                         DWORD buttons) override;
    static DROPEFFECT DropFiles(CWnd* window, DWORD effect, DWORD keyState, CPoint point, CStringArray* files,
                                COleDataObject* data, DWORD buttons);
    // The drop-target feedback: a dotted grey XOR rectangle (twice erases).
    void DrawFocusRect(CDC* dc, const RECT& rect) override;
    // The drag of the selection: 1 when one ran, 0 when nothing to drag.
    int BeginDrag() override;

    // ---- rename, sort and quarter turns
    // One rename: the old full path and the new file name with extension
    // (after ChangeFileName: the new full path, or the old path when the
    // file kept its name).
    struct RenamePair {
        CString m_strOld;
        CString m_strNew;
    };
    // 1 when the text may name a file in a folder: not empty, not "." or
    // "..", no path separator, colon or other character a file name may
    // not hold. Checked before any path is built from a new name.
    static int IsAcceptableFileName(const CString& name);
    // Sorts with the application's key and direction (key 5 lists the
    // folder again); the key becomes the grid's current sort command.
    void InvokeSortCommand(int key, BOOL force) override;
    void UpdateSort();
    int GetSortCommand() const { return m_nSortCommand; }
    // The order of two items (negative: a first), under the list lock.
    int CompareFunc(OvkNFileData* a, OvkNFileData* b) override;
    // Renames the item's file to the new name on disk: 0 when nothing was
    // attempted (bad index, same name, refused name), else 1.
    int UpdateFileName(int index, CString newName);
    // Batch rename on disk of the pairs (RenamePair*, not owned).
    void ChangeFileName(CPtrArray* pairs);
    // Follows renames made elsewhere; with freePairs the pairs are deleted
    // and the array emptied.
    void ChangeDispFileName(CPtrArray* pairs, int freePairs);
    // Turns the thumbnails of one item (-1: the selection) by 90 degrees
    // (direction nonzero) or 270.
    void Rotate90(int index, int direction);
    OvkNMultiFile& GetSelectionChangeList() { return m_multiFile; }

protected:
    void OnPaint();
    // The paint objects go with the window; then the base's own end.
    void OnDestroy();
    // A bar just shown leaves the frame to draw: posted by the layout, the
    // frame (the scroll bar, tens of milliseconds under Wine) is drawn in a
    // turn of its own before the client's first paint, not within it.
    static const UINT kDrawFrameMessage = WM_USER + 0x3F2;
    LRESULT OnDrawFrame(WPARAM, LPARAM);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnSize(UINT type, int cx, int cy);
    void OnScrollCode(UINT code, int bar);
    void OnSetFocus(CWnd* oldWnd);
    afx_msg virtual void OnLButtonDown(UINT flags, CPoint point);
    afx_msg virtual void OnLButtonUp(UINT flags, CPoint point);
    afx_msg virtual void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg virtual void OnRButtonDown(UINT flags, CPoint point);
    afx_msg virtual void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    // Waits, dispatching messages, while a folder listing of this grid is
    // running (at most 6,001 waits of 10 ms); TRUE when one ran and ended,
    // FALSE at once when none runs.
    BOOL WaitUpdateThread();
    // Codes 1 and 2 of the worker.
    void OnThumbnailNotify(WPARAM code, LPARAM data);
    // Code 81 of the worker: its reports of codes 1 and 2 gathered, handled
    // in their order, the cells painted and the progress sent once.
    void OnThumbnailBatch();
    // One report of code 1 or 2 without its paint and progress: true when
    // it counts as finished; cell set when the record's visible cell was
    // invalidated.
    bool ApplyThumbnailNotify(WPARAM code, OvkNFileData* record, bool* cell);
    // Paints the cells of arrived thumbnails now, or after the posted
    // messages that wait (at most kArrivalPaintWait ms later).
    void PaintArrivals();
    // Notification 5 to the parent: finished thumbnails and the total.
    void SendThumbProgress();
    // Drops the worker's gathered reports of the record before it goes.
    void DeleteOvkNFileData(OvkNFileData* record) override;
    // Sends "OVKNM_RDM_NOTIFY_MESSAGE" to the parent (never under a lock).
    void NotifyParent(int code, LPARAM data);

    DECLARE_MESSAGE_MAP()

private:
    // Index into the 33-entry tables for the size index and a style A..F
    // (A..C for the wide variant); -1 for size index 5.
    int TableIndex(int style, BOOL wide) const;
    BOOL IsWideMode(int mode) const { return m_nBCTThumbSize == 0 && (mode & 0x38) == 0x38; }
    CPoint CellOrigin(int index) const;
    // PaintTo without the ground: the cells meeting the update rectangle.
    void PaintCells(CDC* dc, const CRect& paint);
    // Stamps a 32-bit buffer as DrawTccbAt does, through the paint cache.
    void Stamp(CDC* dc, OvkZTccb* tccb, int x, int y, const CRect& clip);
    // A font of face for one text line: the cache's, or (cache off) a new one
    // left in *made for the caller to delete.
    HFONT PaintFont(const LOGFONTA& face, HFONT* made);
    // The width of text in the measuring face as FitText measures it.
    int MeasureText(HDC dc, const char* text);
    CBCT_ThumbPaintCache& PaintCache();
    // The initialisation's set-up of the rename edit (centred) and of the
    // order of names (by the weight table).
    void InitRenameAndSort();
    // Tool tips switched off and on again.
    void ResetToolTips();
    void ReleaseTccb(OvkZTccb*& tccb);
    void ClearClassList();
    // Shows or hides the bars as m_bVScroll and m_bHScroll say; TRUE when
    // either changed (the frame is then drawn anew at the next paint).
    BOOL ApplyScrollbarVisibility();
    // The grids that may show a file of this grid besides itself (see the
    // class buttons): for a collection grid the browse grid or the strip,
    // then the other collection; for any other grid collections B and A.
    std::vector<CBCT_ThumbnailWnd*> OtherGrids();
    // Sets one item's class from its class button (unselected item).
    void SetItemClassFromButton(int index, int classNo);
    // A folder item opened: the application view's folder tree shows it.
    void ShowFolderInTree(int index);
    // The place (4, 5, 6) of the class buttons under the point, 0 when none.
    int ClassPlaceAt(int index, CPoint point, CRect* place);
    // The rotate button's rectangle of the item in client coordinates.
    CRect RotateButtonRect(int index);
    void DestroyContextMenus();
    // Keeps the process's list of live grids (interface thread).
    static void TrackGrid(CBCT_ThumbnailWnd* grid, bool live);
    void PostParent(int code, LPARAM data);

    int m_bReadOnly = 0;
    int m_bBCTLocked = 0;
    OvkZTccb* m_pFrameTccb = nullptr;     // owned
    OvkZTccb* m_pFrameTccbSel = nullptr;  // owned
    int m_nCurrentItem = -1;
    int m_nLastPageTopLeft = -1;
    CBCT_ApplicationApp* m_pApp;  // not owned
    int m_bNormalThumb = 1;
    int m_nThumbFeather = -1;
    int m_nBCTThumbSize = 5;
    HMENU m_hPopupMenu = nullptr;
    HMENU m_hSubMenu1 = nullptr, m_hSubMenu2 = nullptr, m_hSubMenu3 = nullptr, m_hSubMenu4 = nullptr;
    OvkZTccb* m_pRawTccb = nullptr;  // owned, as every buffer below
    OvkZTccb* m_pRawSelTccb = nullptr;
    OvkZTccb* m_pRotateRTccb = nullptr;
    OvkZTccb* m_pRotateRSelTccb = nullptr;
    OvkZTccb* m_pRotateLTccb = nullptr;
    OvkZTccb* m_pRotateLSelTccb = nullptr;
    OvkZTccb* m_pCollectionATccb = nullptr;
    OvkZTccb* m_pCollectionBTccb = nullptr;
    OvkZTccb* m_pCellBackTccb = nullptr;
    CSize m_sizeCell[kBCTGeometryEntries];
    CRect m_rectThumb[kBCTGeometryEntries];
    CString m_strFrameFile[kBCTGeometryEntries];
    CString m_strFrameFileSel[kBCTGeometryEntries];
    CRect m_rectFileName[kBCTGeometryEntries];
    CRect m_rectDate[kBCTGeometryEntries];
    CPtrArray m_arrClassData;  // of CBCT_FileData*, owned
    CRect m_rectHover;
    CString m_strSelectOnAdd;
    FolderCount m_folderCount;
    // Scroll-bar position in use (0 .. 30000) of the bar in use.
    int m_nScrollBarPos = 0;
    CBCT_ThumbLoadThread* m_pLoadThread = nullptr;  // owned; also the base's m_pThumbThread
    int m_nFinishedThumbs = 0;
    int m_nUpdateRunning = 0;  // a folder listing is running
    // The folder's entries as this grid last read them ("." and ".." left
    // out), with the folder's last-write time read just before them.
    struct FolderListing {
        CString folder;  // with its trailing backslash
        FILETIME folderTime = {};
        std::vector<WIN32_FIND_DATAA> entries;
    };
    // Reads the folder's entries into out; FALSE when it cannot be read.
    BOOL ReadFolderEntries(const CString& folder, FolderListing* out);
    FolderListing m_listing;
    // Set by SetFolderInfoFrom: the next listing takes m_listing as given.
    BOOL m_bListingGiven = FALSE;
    int m_nFolderReads = 0;
    int m_nSortCommand = 0;                               // the key of the last sort
    std::unique_ptr<CBCT_ThumbPaintCache> m_pPaintCache;  // made at the first paint
    BOOL m_bPaintCache = TRUE;
    // When the oldest arrived thumbnail's cell still unpainted was
    // invalidated (GetTickCount, never 0), or 0: cells of a run of arrivals
    // wait for one paint while other posted messages wait, up to
    // kArrivalPaintWait ms.
    DWORD m_dwArrivalWait = 0;
    static const DWORD kArrivalPaintWait = 50;
    // The longest a batch of the worker's reports is handled at once.
    static const DWORD kBatchMilliseconds = 20;
};

#endif
