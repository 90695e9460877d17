// The grid as keeper of its files' records: copies in and out, image-pane
// numbers, collection bits, the selection and arrow-key moves.
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbnailWnd.h"
#include "OvkNFileData.h"

#include <new>

namespace {

// The item's framework record, made when missing (under the list lock).
CBCT_FileData* RecordOf(OvkNFileData* item, const CString& path)
{
    CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached);
    if (data == nullptr) {
        data = new (std::nothrow) CBCT_FileData(path);
        if (data != nullptr) {
            data->m_strFileName = CBCT_Calc::GetFileNameExt(path);
            delete item->m_pAttached;
            item->m_pAttached = data;
        }
    }
    return data;
}

}  // namespace

int CBCT_ThumbnailWnd::GetBCTFileData(CBCT_FileData* out, int index)
{
    if (index == -1)
        index = GetFocusItem();
    if (out == nullptr || index < 0)
        return 0;
    LockList();
    const CBCT_FileData* data = GetBCTFileDataLocked(index);
    if (data != nullptr)
        out->CopyData(data);
    UnlockList();
    return data != nullptr ? 1 : 0;
}

int CBCT_ThumbnailWnd::GetBCTFileData(CBCT_FileData* out, CString path)
{
    if (out == nullptr)
        return 0;
    int found = 0;
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (item->m_strPath.CompareNoCase(path) != 0)
            continue;
        if (const CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached)) {
            out->CopyData(data);
            found = 1;
        }
        break;
    }
    UnlockList();
    return found;
}

void CBCT_ThumbnailWnd::SetBCTFileData(CString path, CBCT_FileData* data, int repaint)
{
    if (data == nullptr)
        return;
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (item->m_strPath.CompareNoCase(path) == 0) {
            if (CBCT_FileData* own = RecordOf(item, path))
                own->CopyData(data);
        }
    }
    UnlockList();
    BOOL listed = FALSE;
    for (int i = 0; i < GetClassDataCount() && !listed; ++i) {
        CBCT_FileData* entry = GetClassDataAt(i);
        if (entry->m_strFileName.CompareNoCase(data->m_strFileName) == 0) {
            entry->m_nColorClass = data->m_nColorClass;
            listed = TRUE;
        }
    }
    if (!listed) {
        if (CBCT_FileData* copy = new (std::nothrow) CBCT_FileData(*data))
            m_arrClassData.Add(copy);
    }
    if (repaint && m_hWnd != nullptr)
        Invalidate(FALSE);
}

void CBCT_ThumbnailWnd::SetImageNum(CString path, int pane, int expected)
{
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (item->m_strPath.CompareNoCase(path) != 0)
            continue;
        if (CBCT_FileData* data = RecordOf(item, path)) {
            if (expected == -1 || data->m_nLightBoxSlot == expected) {
                data->m_nLightBoxSlot = pane;
                data->SetPath(path);
            }
        }
        break;
    }
    UnlockList();
}

void CBCT_ThumbnailWnd::SetCollection(CString path, int bit)
{
    BOOL changed = FALSE;
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached);
        if (data != nullptr && item->m_strPath.CompareNoCase(path) == 0 && !(data->m_nCollection & bit)) {
            data->m_nCollection |= bit;
            changed = TRUE;
            break;
        }
    }
    UnlockList();
    if (changed && m_hWnd != nullptr)
        Invalidate(FALSE);
}

void CBCT_ThumbnailWnd::DeleteCollection(CString path, int bit)
{
    BOOL changed = FALSE;
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached);
        if (data != nullptr && item->m_strPath.CompareNoCase(path) == 0 && (data->m_nCollection & bit)) {
            data->m_nCollection &= ~static_cast<DWORD>(bit);
            changed = TRUE;
            break;
        }
    }
    UnlockList();
    if (changed && m_hWnd != nullptr)
        Invalidate(FALSE);
}

void CBCT_ThumbnailWnd::RemoveCollectionData(int bit)
{
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached))
            data->m_nCollection &= ~static_cast<DWORD>(bit);
    }
    UnlockList();
}

int CBCT_ThumbnailWnd::GetSelectedFiles(CStringArray* paths)
{
    if (paths == nullptr)
        return 0;
    CStringArray selected;
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (!item->m_bSelected)
            continue;
        const CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached);
        selected.Add(data != nullptr && !data->GetPath().IsEmpty() ? data->GetPath() : item->m_strPath);
    }
    UnlockList();
    int added = 0;
    // Existence is checked outside the lock: the worker never waits on it.
    for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
        if (GetFileAttributesA(selected[i]) == INVALID_FILE_ATTRIBUTES)
            continue;
        paths->Add(selected[i]);
        ++added;
    }
    return added;
}

int CBCT_ThumbnailWnd::GetSelectItemCount()
{
    int count = 0;
    LockList();
    for (OvkNFileData* item : m_arrFiles)
        count += item->m_bSelected ? 1 : 0;
    UnlockList();
    return count;
}

void CBCT_ThumbnailWnd::SelectIndex(int index, int select)
{
    if (index < 0 || index >= GetFileCount())
        return;
    SetFocusItem(index);
    LockList();
    for (OvkNFileData* item : m_arrFiles)
        item->m_bSelected = 0;
    m_arrFiles[index]->m_bSelected = select ? 1 : 0;
    UnlockList();
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

BOOL CBCT_ThumbnailWnd::MoveByArrow(UINT key)
{
    if (key != VK_LEFT && key != VK_UP && key != VK_RIGHT && key != VK_DOWN)
        return FALSE;
    const int current = GetFocusItem();
    if (current < 0) {
        SelectIndex(0, 1);
        return TRUE;
    }
    const int unlimited = 99999;
    const BOOL sideways = m_bHScroll && !m_bVScroll;
    const int columns = sideways ? unlimited : (m_nColumns > 0 ? m_nColumns : 1);
    const int rows = sideways ? (m_nRows > 0 ? m_nRows : 1) : unlimited;
    const int x = sideways ? current / rows : current % columns;
    const int y = sideways ? current % rows : current / columns;
    int nx = x, ny = y;
    if (key == VK_LEFT)
        --nx;
    else if (key == VK_RIGHT)
        ++nx;
    else if (key == VK_UP)
        --ny;
    else
        ++ny;
    // Kept inside the grid: no wrapping to the next or previous row.
    if (nx < 0 || nx > columns - 1 || ny < 0 || ny > rows - 1)
        return TRUE;
    const int index = sideways ? ny + rows * nx : nx + columns * ny;
    if (index < 0 || index >= GetFileCount())
        return TRUE;
    SelectIndex(index, 1);
    ScrollThumbWnd(index);
    return TRUE;
}

void CBCT_ThumbnailWnd::ScrollThumbWnd(int index)
{
    if ((!m_bVScroll && !m_bHScroll) || index < 0 || m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const CSize cell = GetCellSize();
    const BOOL vertical = m_bVScroll;
    const int line = vertical ? cell.cy + m_nGapY : cell.cx + m_nGapX;
    const int lane = vertical ? index / (m_nColumns > 0 ? m_nColumns : 1) : index / (m_nRows > 0 ? m_nRows : 1);
    const int offset = lane * line;
    const int current = vertical ? m_nScrollPosY : m_nScrollPosX;
    const int span = vertical ? client.Height() : client.Width();
    if (offset >= current && offset + line <= current + span)
        return;
    int bottom = offset + line - span;
    if (bottom < 0)
        bottom = 0;
    const int target = (abs(offset - current) <= abs(bottom - current)) ? offset
                                                                        : bottom + (offset > current ? line : 0);
    Scroll(static_cast<int>(target * m_dScrollScale));
    UpdateVisibleRange();
    Invalidate(FALSE);
}

BOOL CBCT_ThumbnailWnd::PreTranslateMessage(MSG* msg)
{
    if (msg != nullptr && msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd &&
        MoveByArrow(static_cast<UINT>(msg->wParam)))
        return TRUE;
    return OvkNThumbnailWnd2::PreTranslateMessage(msg);
}
