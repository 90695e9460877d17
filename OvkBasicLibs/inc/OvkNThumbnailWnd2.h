#ifndef OVKNTHUMBNAILWND2_H
#define OVKNTHUMBNAILWND2_H
// The browser's file windows: the file-window base (folder, update lock,
// window lock) and the thumbnail grid base, which keeps the item list, the
// selection and focus and the layout numbers (cell, gaps, margin, columns,
// rows, scroll offsets) and answers item rectangles, the visible range and
// hit tests. Derived grids draw the cells and compute the virtual area.
//
// Locks: the list lock (m_pListLock) guards every item record's fields and
// the item array's contents; the window lock (m_lockWindow) is held while
// the item array is rebuilt. Both are one-byte spin locks (exchange 1 in,
// sleep 1 ms while it was 1, store 0 to release); neither is held across a
// sent message.
#include "afxwin.h"

#include "OvkZObject.h"

#include <vector>

class OvkNFileData;
class OvkNThumbThread;

class OvkNFileWnd : public CWnd {
public:
    OvkNFileWnd() = default;
    ~OvkNFileWnd() override = default;

    // The shown folder (empty for search results and collections).
    const CString& GetFolderPath() const { return m_strFolder; }
    void SetFolderPath(const char* folder) { m_strFolder = folder; }

    void LockWindow() { OvkZSemaphore::LockByte(&m_lockWindow); }
    void UnlockWindow() { OvkZSemaphore::UnlockByte(&m_lockWindow); }

protected:
    CString m_strFolder;
    char m_lockWindow = 0;
    int m_nUpdateLock = 0;
};

class OvkNThumbnailWnd2 : public OvkNFileWnd {
public:
    explicit OvkNThumbnailWnd2(int margin = 10);
    ~OvkNThumbnailWnd2() override;

    // Items. The window owns its records; AppendFile takes one over and
    // gives it its index. RemoveAllFiles deletes every record (virtual
    // DeleteOvkNFileData) under the window lock; selection and focus become
    // -1.
    int GetFileCount() const { return static_cast<int>(m_arrFiles.size()); }
    OvkNFileData* GetFileData(int index) const;
    int AppendFile(OvkNFileData* record);
    void RemoveAllFiles();
    virtual void DeleteOvkNFileData(OvkNFileData* record);
    virtual OvkNFileData* NewFileData();

    void LockList() { OvkZSemaphore::LockByte(m_pListLock); }
    void UnlockList() { OvkZSemaphore::UnlockByte(m_pListLock); }
    char* GetListLock() { return m_pListLock; }

    // Layout numbers.
    CSize GetCellSize() const;
    void SetThumbSize(int width, int height) { m_nThumbWidth = width, m_nThumbHeight = height; }
    void SetNameSize(int width, int height) { m_nNameWidth = width, m_nNameHeight = height; }
    void SetGap(int x, int y) { m_nGapX = x, m_nGapY = y; }
    int GetMargin() const { return m_nMargin; }
    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }
    int GetThumbnailType() const { return m_nThumbnailType; }
    void SetMaxColumnsRows(int columns, int rows) { m_nMaxColumns = columns, m_nMaxRows = rows; }
    // Which directions the layout may scroll in (from WS_VSCROLL / WS_HSCROLL
    // at creation; tests and hosts may change it).
    void SetScrollLayout(BOOL vertical, BOOL horizontal) { m_bVScrollLayout = vertical, m_bHScrollLayout = horizontal; }
    BOOL IsVScrollShown() const { return m_bVScroll; }
    BOOL IsHScrollShown() const { return m_bHScroll; }
    int GetScrollPosX() const { return m_nScrollPosX; }
    int GetScrollPosY() const { return m_nScrollPosY; }
    COLORREF GetBackColor() const { return m_crBack; }
    void SetBackColor(COLORREF color) { m_crBack = color; }
    void SetThumbnailMode(int mode) { m_nThumbnailMode = mode; }
    int GetThumbnailMode() const { return m_nThumbnailMode; }

    // Cell rectangle of an item in client coordinates (row by row:
    // index = row x columns + column; in a sideways layout column by
    // column: index = column x rows + row).
    CRect GetItemRect(int index) const;
    // First and last visible item; -1, -1 and FALSE without items.
    BOOL GetVisibleRange(int* first, int* last) const;
    void UpdateVisibleRange() { GetVisibleRange(&m_nTopIndex, &m_nBottomIndex); }
    int GetTopIndex() const { return m_nTopIndex; }
    int GetBottomIndex() const { return m_nBottomIndex; }
    // Index of the first visible item whose cell (whole) or picture
    // rectangle (whole 0) holds the point; -1 when none.
    int HitTest(CPoint point, int whole) const;
    // The record's selection flag under the list lock; 0 out of range.
    int IsSelected(int index);
    void SetSelected(int index, int selected);
    // The record's display name; "Test-%d" of index + 1 beyond the count.
    CString GetItemName(int index);
    int GetFocusItem() const { return m_nFocus; }
    void SetFocusItem(int index) { m_nFocus = index; }
    // Lowers the queued requests of items outside the visible range (no
    // worker yet: nothing to lower).
    virtual void LowerInvisiblePriority() { }

    // Derived layouts.
    virtual CRect GetThumbnailRect(int index, int, int) const;
    virtual CSize CalcVirtualDisplayArea();
    virtual int Scroll(int pos);
    virtual void CheckSize();
    virtual void DrawFocusRect(CDC* dc) { (void)dc; }

protected:
    char m_lockFiles = 0;
    // The list lock in use: m_lockFiles, or the thumbnail worker's record
    // lock once a grid shares its records with a worker (one lock guards
    // the fields both of them write).
    char* m_pListLock = &m_lockFiles;
    std::vector<OvkNFileData*> m_arrFiles;  // owned
    OvkNThumbThread* m_pThumbThread = nullptr;

    int m_nMargin;
    int m_nThumbWidth = 200, m_nThumbHeight = 140;
    int m_nNameWidth = 190, m_nNameHeight = 16;
    int m_nGapX = 10, m_nGapY = 10;
    CSize m_sizeVirtual;
    int m_nColumns = 0, m_nRows = 0;
    int m_nScrollPosY = 0;
    int m_nScrollPosX = 0;
    BOOL m_bVScroll = 0;
    BOOL m_bHScroll = 0;
    BOOL m_bVScrollLayout = 1;
    BOOL m_bHScrollLayout = 0;
    int m_nMaxColumns = -1, m_nMaxRows = -1;
    int m_nLineStep = 0;
    int m_nPageSize = 0;
    double m_dScrollScale = 1.0;
    int m_nThumbnailType = -1;
    int m_nThumbnailMode = 1;
    COLORREF m_crBack = 0xFFFFFF;
    int m_nFocus = -1;
    int m_nTopIndex = -1, m_nBottomIndex = -1;
    CRect m_rcBand;
    BOOL m_bShowFolders = 0;
    BOOL m_bHideHidden = 1;
    BOOL m_bResolveLinks = 0;

private:
    // Whether the items run column by column (only sideways scrolling).
    BOOL IsSideways() const { return m_bHScroll && !m_bVScroll; }
};

#endif
