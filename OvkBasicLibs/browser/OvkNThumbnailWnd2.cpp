// The thumbnail grid base: item list, selection flags and the layout
// numbers with item rectangles, the visible range and hit tests.
#include "OvkNThumbnailWnd2.h"

#include <new>

#include "OvkNFileData.h"

OvkNThumbnailWnd2::OvkNThumbnailWnd2(int margin) : m_nMargin(margin) { }

OvkNThumbnailWnd2::~OvkNThumbnailWnd2()
{
    RemoveAllFiles();
}

OvkNFileData* OvkNThumbnailWnd2::GetFileData(int index) const
{
    if (index < 0 || index >= GetFileCount())
        return nullptr;
    return m_arrFiles[index];
}

// The record's index is its position in the list, so it is set under the list lock before the
// push. From here the grid owns the record: RemoveAllFiles deletes it.
int OvkNThumbnailWnd2::AppendFile(OvkNFileData* record)
{
    if (record == nullptr)
        return -1;
    LockList();
    record->m_nIndex = GetFileCount();
    m_arrFiles.push_back(record);
    UnlockList();
    return record->m_nIndex;
}

void OvkNThumbnailWnd2::RemoveAllFiles()
{
    LockWindow();
    LockList();
    // The list is emptied by a swap under its lock and the records are deleted after the lock is
    // given back, so a reader that takes the list lock meanwhile finds no items rather than a
    // half-deleted list.
    std::vector<OvkNFileData*> old;
    old.swap(m_arrFiles);
    UnlockList();
    for (OvkNFileData* record : old)
        DeleteOvkNFileData(record);
    m_nFocus = -1;
    m_nTopIndex = m_nBottomIndex = -1;
    UnlockWindow();
}

void OvkNThumbnailWnd2::DeleteOvkNFileData(OvkNFileData* record)
{
    delete record;
}

OvkNFileData* OvkNThumbnailWnd2::NewFileData()
{
    OvkNFileData* record = new (std::nothrow) OvkNFileData;
    if (record != nullptr)
        record->Reset();
    return record;
}

CSize OvkNThumbnailWnd2::GetCellSize() const
{
    const int width = m_nThumbWidth > m_nNameWidth ? m_nThumbWidth : m_nNameWidth;
    // A name height of 0 also drops the margin between picture and name: height 80, name 16 and
    // margin 4 give 100, without a name 80.
    const int height = m_nThumbHeight + (m_nNameHeight > 0 ? m_nNameHeight + m_nMargin : 0);
    return CSize(width, height);
}

// Sideways grids fill a column downwards before the next one, others fill a row first: with 3
// columns index 7 lands in column 1, row 2. The scroll position is subtracted, so the result is in
// client coordinates.
CRect OvkNThumbnailWnd2::GetItemRect(int index) const
{
    const CSize cell = GetCellSize();
    int column = 0, row = 0;
    if (IsSideways()) {
        const int rows = m_nRows > 0 ? m_nRows : 1;
        column = index / rows;
        row = index % rows;
    } else {
        const int columns = m_nColumns > 0 ? m_nColumns : 1;
        column = index % columns;
        row = index / columns;
    }
    const int left = column * (m_nGapX + cell.cx) + m_nMargin - m_nScrollPosX;
    const int top = m_nMargin + row * (m_nGapY + cell.cy) - m_nScrollPosY;
    return CRect(left, top, left + cell.cx, top + cell.cy);
}

// Both ends are inclusive; an empty list gives -1 and -1 and returns FALSE.
BOOL OvkNThumbnailWnd2::GetVisibleRange(int* first, int* last) const
{
    const int count = GetFileCount();
    int a = -1, b = -1;
    BOOL any = FALSE;
    if (count > 0) {
        any = TRUE;
        CRect client;
        if (m_hWnd != nullptr)
            GetClientRect(&client);
        const CSize cell = GetCellSize();
        if (m_bVScroll) {
            const int pitch = m_nGapY + cell.cy;
            const int columns = m_nColumns > 0 ? m_nColumns : 1;
            int row = m_nScrollPosY / pitch;
            // The view may start in the gap below a row. With pitch 110, cell 100, margin 4 and
            // scroll 215, row 1 ends at -1, so row 2 is the first.
            if (m_nMargin + row * pitch + cell.cy - m_nScrollPosY <= 0)
                ++row;
            a = row * columns;
            // The division rounds up so that a partly shown last row counts: height 300, scroll
            // 215, pitch 110 and 3 columns give 5 rows, hence index 14.
            b = ((client.bottom + pitch + m_nScrollPosY - client.top - 1) / pitch) * columns - 1;
        } else if (m_bHScroll) {
            const int pitch = m_nGapX + cell.cx;
            const int rows = m_nRows > 0 ? m_nRows : 1;
            int column = m_nScrollPosX / pitch;
            if (m_nMargin + column * pitch + cell.cx - m_nScrollPosX <= 0)
                ++column;
            a = column * rows;
            b = ((client.right + pitch + m_nScrollPosX - client.left - 1) / pitch) * rows - 1;
        } else {
            a = 0;
            b = count - 1;
        }
        if (b > count - 1)
            b = count - 1;
        // Tested after the end is clamped to the list: a scroll position past the last row then
        // yields the last item, not an inverted range.
        if (a > b)
            a = b;
    }
    if (first != nullptr)
        *first = a;
    if (last != nullptr)
        *last = b;
    return any;
}

// Searches just the stored visible range, which must be current. A nonzero whole tests the full
// cell, zero the thumbnail part without the name.
int OvkNThumbnailWnd2::HitTest(CPoint point, int whole) const
{
    if (GetFileCount() == 0 || m_nTopIndex < 0)
        return -1;
    for (int i = m_nTopIndex; i <= m_nBottomIndex && i < GetFileCount(); ++i) {
        const CRect r = whole ? GetItemRect(i) : GetThumbnailRect(i, 0, 0);
        if (r.PtInRect(point))
            return i;
    }
    return -1;
}

int OvkNThumbnailWnd2::IsSelected(int index)
{
    LockList();
    const OvkNFileData* record = GetFileData(index);
    const int selected = record != nullptr ? record->m_bSelected : 0;
    UnlockList();
    return selected;
}

void OvkNThumbnailWnd2::SetSelected(int index, int selected)
{
    LockList();
    if (OvkNFileData* record = GetFileData(index))
        record->m_bSelected = selected ? 1 : 0;
    UnlockList();
}

CString OvkNThumbnailWnd2::GetItemName(int index)
{
    CString name;
    LockList();
    const OvkNFileData* record = GetFileData(index);
    if (record != nullptr)
        name = record->m_strName;
    UnlockList();
    // After the unlock the pointer is only compared with null, never followed.
    if (record == nullptr)
        name.Format("Test-%d", index + 1);
    return name;
}

CRect OvkNThumbnailWnd2::GetThumbnailRect(int index, int, int) const
{
    CRect r = GetItemRect(index);
    r.bottom = r.top + m_nThumbHeight;
    return r;
}

CSize OvkNThumbnailWnd2::CalcVirtualDisplayArea()
{
    // A derived grid lays its cells out; the base keeps one column.
    m_nColumns = m_nRows = 1;
    m_nScrollPosX = m_nScrollPosY = 0;
    m_sizeVirtual = GetCellSize();
    return m_sizeVirtual;
}

int OvkNThumbnailWnd2::Scroll(int pos)
{
    (void)pos;
    return 0;
}

void OvkNThumbnailWnd2::CheckSize()
{
    // The layout comes first because the visible range is computed from its column and row counts
    // and scroll position.
    m_sizeVirtual = CalcVirtualDisplayArea();
    UpdateVisibleRange();
}
