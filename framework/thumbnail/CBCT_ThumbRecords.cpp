// The grid as keeper of its files' records: copies in and out, image-pane
// numbers, collection bits, the selection and arrow-key moves.
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbItemData.h"
#include "CBCT_ThumbLoadThread.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowsePanes.h"
#include "OvkNFileData.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include <functional>
#include <new>
#include <vector>

namespace {
namespace cbct_thumb_records {

// The item's framework record, made when missing (under the list lock).
CBCT_FileData* RecordOf(OvkNFileData* item, const CString& path)
{
    // A missing attachment and one of another type both give null here, so both lead to a new
    // record.
    CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached);
    if (data == nullptr) {
        data = new (std::nothrow) CBCT_FileData(path);
        if (data != nullptr) {
            data->m_strFileName = CBCT_Calc::GetFileNameExt(path);
            // The old attachment is deleted only once its successor exists; when memory runs out
            // the item keeps what it had and the caller gets null. The item owns the new record.
            delete item->m_pAttached;
            item->m_pAttached = data;
        }
    }
    return data;
}

}  // namespace cbct_thumb_records
}  // namespace

// Called with the list lock held. The six values are saved before CopyData and put back after it,
// so a path, class, slot, collection mark or file type that the read lacks does not wipe the
// grid's.
void CBCT_ThumbnailWnd::MergeExifValues(CBCT_FileData* into, const CBCT_FileData& read)
{
    // What the grid keeps of its own survives the file's values.
    const CString path = into->GetPath(), name = into->m_strFileName;
    const int classNo = into->m_nColorClass, slot = into->m_nLightBoxSlot, collection = into->m_nCollection;
    const int type = into->m_nFileType;
    into->CopyData(&read);
    into->SetPath(path);
    into->m_strFileName = name;
    into->m_nColorClass = classNo;
    into->m_nLightBoxSlot = slot;
    into->m_nCollection = collection;
    into->m_nFileType = type;
    // Cleared last, when the record is complete: from here on CompleteExif leaves it alone.
    SetExifPending(into, 0);
}

// Works in three steps: see under the lock whether values are pending, read them with no lock
// held, then merge them under the lock. The list may change during the read, so the last step
// trusts nothing found in the first.
void CBCT_ThumbnailWnd::CompleteExif(OvkNFileData* record)
{
    if (record == nullptr)
        return;
    LockList();
    // IndexOf looks the pointer up in the list before it is followed, as the item may have been
    // deleted since the caller got it.
    const CBCT_FileData* data = IndexOf(record) >= 0 ? dynamic_cast<CBCT_FileData*>(record->m_pAttached) : nullptr;
    const CString path = IsExifPending(data) ? data->GetPath() : CString();
    UnlockList();
    if (path.IsEmpty())
        return;
    // The worker's read when it made one, else the file's (no lock held).
    CBCT_FileData read(path);
    // Only one of the two sources is used: the file is read here only when there is no worker or
    // it has no values for this path.
    if (m_pLoadThread == nullptr || !m_pLoadThread->TakeExifValues(path, &read))
        (void)read.ReadExifData(0);
    LockList();
    // All is tested again: the item may have left the list, its record may have been replaced, or
    // another call may have completed it during the read.
    if (IndexOf(record) >= 0)
        if (CBCT_FileData* own = dynamic_cast<CBCT_FileData*>(record->m_pAttached))
            if (IsExifPending(own))
                MergeExifValues(own, read);
    UnlockList();
}

// Only the lookup is done under this lock. An index out of range gives null, which the call below
// ignores.
void CBCT_ThumbnailWnd::CompleteExif(int index)
{
    LockList();
    OvkNFileData* record = index >= 0 && index < GetFileCount() ? m_arrFiles[size_t(index)] : nullptr;
    UnlockList();
    CompleteExif(record);
}

// The items are gathered first, so the lock is not held while files are read. One that leaves the
// list in the meantime is skipped by the IndexOf test of the single call.
void CBCT_ThumbnailWnd::CompleteAllExif()
{
    std::vector<OvkNFileData*> pending;
    LockList();
    for (OvkNFileData* item : m_arrFiles)
        if (const CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached))
            if (IsExifPending(data))
                pending.push_back(item);
    UnlockList();
    for (OvkNFileData* item : pending)
        CompleteExif(item);
}

// Takes in each item with this path, not just the first. Those with nothing pending cost only a
// short look under the lock.
void CBCT_ThumbnailWnd::CompleteExif(const CString& path)
{
    std::vector<OvkNFileData*> items;
    LockList();
    for (OvkNFileData* item : m_arrFiles)
        if (item->m_strPath.CompareNoCase(path) == 0)
            items.push_back(item);
    UnlockList();
    for (OvkNFileData* item : items)
        CompleteExif(item);
}

// An index of -1 stands for the focused item. Returns 1 when out was filled, and 0 for no item, no
// record or a null out.
int CBCT_ThumbnailWnd::GetBCTFileData(CBCT_FileData* out, int index)
{
    if (index == -1)
        index = GetFocusItem();
    if (out == nullptr || index < 0)
        return 0;
    // Must come before LockList, since it may read a file, which is done with no lock held. The
    // record is then fetched anew by its index.
    CompleteExif(index);
    LockList();
    const CBCT_FileData* data = GetBCTFileDataLocked(index);
    if (data != nullptr)
        out->CopyData(data);
    UnlockList();
    return data != nullptr ? 1 : 0;
}

// The first item with the path decides: if it has no record the result is 0, even if a later item
// has the same path.
int CBCT_ThumbnailWnd::GetBCTFileData(CBCT_FileData* out, CString path)
{
    if (out == nullptr)
        return 0;
    CompleteExif(path);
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
    StoreRecord(path, data);
    if (repaint && m_hWnd != nullptr)
        Invalidate(FALSE);
}

// The two arrays run in parallel, so different lengths store nothing at all. A null record skips
// its path only, and the grid is repainted once, after the last.
void CBCT_ThumbnailWnd::SetBCTFileData(CStringArray* paths, CPtrArray* records)
{
    if (paths == nullptr || records == nullptr || paths->GetSize() != records->GetSize())
        return;
    for (INT_PTR i = 0; i < paths->GetSize(); ++i)
        if (CBCT_FileData* data = static_cast<CBCT_FileData*>(records->GetAt(i)))
            StoreRecord(paths->GetAt(i), data);
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

// Stores in two places: the records of the items with this path, and the colour class in
// m_arrClassData. The second happens even when no item has the path.
void CBCT_ThumbnailWnd::StoreRecord(const CString& path, CBCT_FileData* data)
{
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (item->m_strPath.CompareNoCase(path) == 0) {
            // The item gets the values copied into a record of its own, made if missing; data
            // stays the caller's.
            if (CBCT_FileData* own = cbct_thumb_records::RecordOf(item, path)) {
                own->CopyData(data);
                SetExifPending(own, 0);  // the given values hold
            }
        }
    }
    UnlockList();
    BOOL listed = FALSE;
    for (int i = 0; i < GetClassDataCount() && !listed; ++i) {
        CBCT_FileData* entry = GetClassDataAt(i);
        // Matched by file name and not by path, so entries of the same name share one class. The
        // loop ends at the first match, and only the class number is taken over.
        if (entry->m_strFileName.CompareNoCase(data->m_strFileName) == 0) {
            entry->m_nColorClass = data->m_nColorClass;
            listed = TRUE;
        }
    }
    if (!listed) {
        // The list receives a copy of its own, so the caller may free or change data afterwards.
        if (CBCT_FileData* copy = new (std::nothrow) CBCT_FileData(*data))
            m_arrClassData.Add(copy);
    }
}

// Adds newly made records to out, which the caller then owns. The result is 1 in every case, so it
// tells nothing of success; out gains fewer entries than paths when memory runs out.
int CBCT_ThumbnailWnd::GetBCTFileData(CPtrArray* out, CStringArray* paths)
{
    if (out == nullptr || paths == nullptr)
        return 1;
    for (INT_PTR i = 0; i < paths->GetSize(); ++i) {
        CBCT_FileData* data = new (std::nothrow) CBCT_FileData(paths->GetAt(i));
        if (data == nullptr)
            continue;
        // The single lookup fills the record from the grid, its pending values completed first.
        // Only when that gives 0 is the file itself read.
        if (!GetBCTFileData(data, paths->GetAt(i))) {
            // Not in this grid: the file itself tells.
            data->SetPath(paths->GetAt(i));
            data->m_strFileName = CBCT_Calc::GetFileNameExt(paths->GetAt(i));
            (void)data->ReadExifData(0);
            data->ReadNoExifData();
        }
        out->Add(data);
    }
    return 1;
}

// Returns a copy of the thumbnail that the caller has to delete, as DisplayPropertyData does
// through the copy's section. The item's own picture may change as soon as the lock is released.
OvkZTccb* CBCT_ThumbnailWnd::GetBCTFileDataAndTccb(CBCT_FileData* out, int index)
{
    if (index == -1)
        index = GetFocusItem();
    if (out == nullptr || index < 0)
        return nullptr;
    CompleteExif(index);
    OvkZTccb* copy = nullptr;
    LockList();
    // The range is tested here, under the lock, as the list may have become shorter while
    // CompleteExif read the file.
    if (index < GetFileCount()) {
        OvkNFileData* item = m_arrFiles[size_t(index)];
        // An item without a record leaves out untouched but still gives its thumbnail.
        if (const CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached))
            out->CopyData(data);
        copy = CBCT_Calc::CopyTccb(item->m_pThumbnail);
    }
    UnlockList();
    return copy;
}

// Only finds the index; the overload above does the rest and takes the lock for itself, after this
// one is released.
OvkZTccb* CBCT_ThumbnailWnd::GetBCTFileDataAndTccb(CBCT_FileData* out, CString path)
{
    if (out == nullptr)
        return nullptr;
    int index = -1;
    LockList();
    for (OvkNFileData* item : m_arrFiles)
        if (item->m_strPath.CompareNoCase(path) == 0) {
            index = item->m_nIndex;
            break;
        }
    UnlockList();
    return index < 0 ? nullptr : GetBCTFileDataAndTccb(out, index);
}

// The first function changes one record, the second repeats this call on a collection grid. Both
// hold references to the arguments, which is enough because ChangeExifValue runs them before it
// returns.
void CBCT_ThumbnailWnd::SetExifComment(CString path, CString comment)
{
    ChangeExifValue(
        path, [&](CBCT_FileData* data) { data->ChangeExifCommentData(comment); },
        [&](CBCT_ThumbnailWnd* grid) { grid->SetExifComment(path, comment); });
}

void CBCT_ThumbnailWnd::SetExifShootDate(CString path, COleDateTime* date)
{
    if (date == nullptr)
        return;
    ChangeExifValue(
        path, [&](CBCT_FileData* data) { data->ChangeExifShootDateData(date); },
        [&](CBCT_ThumbnailWnd* grid) { grid->SetExifShootDate(path, date); });
}

// The common path of the comment and date changes: alter each matching record under the lock,
// collect the collection bits of those records, then pass the change on to the grids these bits
// name.
void CBCT_ThumbnailWnd::ChangeExifValue(const CString& path, const std::function<void(CBCT_FileData*)>& change,
                                        const std::function<void(CBCT_ThumbnailWnd*)>& passOn)
{
    DWORD collections = 0;
    CompleteExif(path);  // the change applies to the file's values
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached);
        // The path compared is the record's own, not the item's, and folder items are left out.
        if (data == nullptr || item->m_nState == kOvkNStateIcon || data->GetPath().CompareNoCase(path) != 0)
            continue;
        change(data);
        collections |= data->m_nCollection;
    }
    // Released before passOn, which takes the other grid's list lock: this way the two locks are
    // not held together.
    UnlockList();
    // The collection grids keep records of their own; only a grid that is
    // no collection passes the change on (never back and forth).
    if (m_nThumbFeather == 2 || m_nThumbFeather == 3)
        return;
    for (int role = 2; role <= 3; ++role) {
        // Grid 2 belongs to bit 1 and grid 3 to bit 2. With collections = 2 only grid 3 is told,
        // with 3 both are, and with 0 neither.
        if (!(collections & (role == 2 ? 1 : 2)))
            continue;
        CBCT_ThumbnailWnd* grid = FindGrid(role);
        if (grid == nullptr || grid == this)
            continue;
        passOn(grid);
        if (::IsWindowVisible(grid->m_hWnd))
            grid->Invalidate(FALSE);
    }
}

// Goes by the focus, not by the selection marks, and gives null when there is none. The item stays
// the list's, so the pointer holds only while the list keeps it.
OvkNFileData* CBCT_ThumbnailWnd::GetSelectedNFileData()
{
    const int index = GetFocusItem();
    return index >= 0 && index < GetFileCount() ? m_arrFiles[size_t(index)] : nullptr;
}

// An expected value of -1 sets the pane in any case; another makes the change conditional. With
// pane 3 and expected 2, a record at 2 moves to 3 and one at 5 stays.
void CBCT_ThumbnailWnd::SetImageNum(CString path, int pane, int expected)
{
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (item->m_strPath.CompareNoCase(path) != 0)
            continue;
        if (CBCT_FileData* data = cbct_thumb_records::RecordOf(item, path)) {
            if (expected == -1 || data->m_nLightBoxSlot == expected) {
                data->m_nLightBoxSlot = pane;
                data->SetPath(path);
            }
        }
        break;
    }
    UnlockList();
}

// Marks one item a call, the first with this path whose bit is still clear. Items without a record
// are passed over, as none is made here, and the grid is repainted only after a real change.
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

// TRUE ends the search at the first item cleared.
void CBCT_ThumbnailWnd::DeleteCollection(CString path, int bit)
{
    ClearCollection([&](const CString& item) { return item.CompareNoCase(path) == 0; }, bit, TRUE);
}

void CBCT_ThumbnailWnd::AddCollection(CStringArray* paths, int bit)
{
    if (paths == nullptr)
        return;
    for (INT_PTR i = 0; i < paths->GetSize(); ++i)
        SetCollection(paths->GetAt(i), bit);
}

// One pass over the items serves the whole list of paths, and each item found in it is cleared,
// repeated paths included.
void CBCT_ThumbnailWnd::DeleteCollection(CStringArray* paths, int bit)
{
    if (paths == nullptr)
        return;
    ClearCollection(
        [&](const CString& item) {
            for (INT_PTR i = 0; i < paths->GetSize(); ++i)
                if (item.CompareNoCase(paths->GetAt(i)) == 0)
                    return true;
            return false;
        },
        bit, FALSE);
}

// The listed function is called with the list lock held, so it should stay short and must not wait
// for the worker.
void CBCT_ThumbnailWnd::ClearCollection(const std::function<bool(const CString&)>& listed, int bit, BOOL firstOnly)
{
    BOOL changed = FALSE;
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached);
        // The cheap bit test stands before listed, which may walk a long array of paths: only
        // items carrying the bit pay for that.
        if (data == nullptr || !(data->m_nCollection & bit) || !listed(item->m_strPath))
            continue;
        // Clears this bit only: a value of 3 with bit 1 becomes 2, so membership in the other
        // collection stays.
        data->m_nCollection &= ~static_cast<DWORD>(bit);
        changed = TRUE;
        if (firstOnly)
            break;
    }
    UnlockList();
    if (changed && m_hWnd != nullptr)
        Invalidate(FALSE);
}

// Clears the bit in every record of the grid, whatever its path. It does not repaint, unlike
// ClearCollection.
void CBCT_ThumbnailWnd::RemoveCollectionData(int bit)
{
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached))
            data->m_nCollection &= ~static_cast<DWORD>(bit);
    }
    UnlockList();
}

// Folder items are included here, and the image information is closed first; GetSelectedFilesOnly
// does neither.
int CBCT_ThumbnailWnd::GetSelectedFiles(CStringArray* paths)
{
    CloseImageInfo();
    return CollectSelected(paths, TRUE);
}

int CBCT_ThumbnailWnd::GetSelectedFilesOnly(CStringArray* paths)
{
    if (m_lockWindow != 0)
        return 0;
    return CollectSelected(paths, FALSE);
}

// Appends to paths, keeping what the caller already had there, and returns only the number added.
// It works in two stages: the paths are copied under the lock, then each is tested on disk.
int CBCT_ThumbnailWnd::CollectSelected(CStringArray* paths, BOOL folders)
{
    if (paths == nullptr)
        return 0;
    CStringArray selected;
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (!item->m_bSelected || (!folders && item->m_nState == kOvkNStateIcon))
            continue;
        const CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached);
        // The record's path is preferred; the item's own stands in when there is no record or its
        // path is empty.
        selected.Add(data != nullptr && !data->GetPath().IsEmpty() ? data->GetPath() : item->m_strPath);
    }
    UnlockList();
    int added = 0;
    BOOL missing = FALSE;
    // Existence is checked outside the lock: the worker never waits on it.
    for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
        if (GetFileAttributesA(selected[i]) == INVALID_FILE_ATTRIBUTES) {
            missing = TRUE;
            continue;
        }
        paths->Add(selected[i]);
        ++added;
    }
    // A file went meanwhile: the folder is listed again once and the files
    // still there are selected again. Not while a rebuild holds the window.
    if (missing && m_lockWindow == 0 && m_hWnd != nullptr) {
        CStringArray again;
        // The entries just added are the last ones: with 2 in the array before and 3 added,
        // indexes 2 to 4 are copied. Paths are kept rather than items because UpdateFiles may
        // replace the items.
        for (INT_PTR i = paths->GetSize() - added; i < paths->GetSize(); ++i)
            again.Add(paths->GetAt(i));
        UpdateFiles(1);
        LockList();
        for (OvkNFileData* item : m_arrFiles)
            for (INT_PTR i = 0; i < again.GetSize(); ++i)
                if (item->m_strPath.CompareNoCase(again[i]) == 0)
                    item->m_bSelected = 1;
        UnlockList();
        if (m_hWnd != nullptr)
            Invalidate(FALSE);
    }
    return added;
}

// Takes each item that is no folder, selected or not, and unlike CollectSelected does not ask the
// disk whether the file is still there.
int CBCT_ThumbnailWnd::GetAllFilesOnly(CStringArray* paths)
{
    if (paths == nullptr || m_lockWindow != 0)
        return 0;
    int added = 0;
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (item->m_nState == kOvkNStateIcon)
            continue;
        const CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached);
        paths->Add(data != nullptr && !data->GetPath().IsEmpty() ? data->GetPath() : item->m_strPath);
        ++added;
    }
    UnlockList();
    return added;
}

// With any set, one marked item is enough, be it a folder or a file already gone. Otherwise at
// least one marked path must exist on disk and be no directory.
int CBCT_ThumbnailWnd::IsSelectedFile(int any)
{
    CStringArray selected;
    LockList();
    for (OvkNFileData* item : m_arrFiles)
        if (item->m_bSelected)
            selected.Add(item->m_strPath);
    UnlockList();
    if (selected.GetSize() == 0)
        return 0;
    if (any)
        return 1;
    // The paths were copied, so the disk is asked after the lock is released, and the loop ends at
    // the first real file.
    for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
        const DWORD attributes = GetFileAttributesA(selected[i]);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return 1;
    }
    return 0;
}

// Shows the first selected item that is no folder. Does nothing while the window is locked or when
// the property dialog has no window yet.
void CBCT_ThumbnailWnd::DisplayPropertyData()
{
    if (m_lockWindow != 0 || m_pApp == nullptr)
        return;
    CAppPropertyView* view = dynamic_cast<CAppPropertyView*>(m_pApp->GetPropertyView());
    CDlgBCTProperty* dialog = view != nullptr ? view->GetDialog() : nullptr;
    if (dialog == nullptr || dialog->GetSafeHwnd() == nullptr)
        return;
    // The record and a copy of the thumbnail are taken under the list lock
    // and handed over after it: the dialog reads the file.
    CBCT_FileData record;
    OvkZTccb* picture = nullptr;
    BOOL found = FALSE;
    LockList();
    OvkNFileData* first = nullptr;
    for (OvkNFileData* item : m_arrFiles)
        if (item->m_bSelected && item->m_nState != kOvkNStateIcon) {
            first = item;
            break;
        }
    UnlockList();
    // The list is walked twice because of this call: it may read the file, so it needs the lock
    // released, and after it the item is looked for again instead of being trusted. A null first
    // is ignored.
    CompleteExif(first);
    LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (!item->m_bSelected || item->m_nState == kOvkNStateIcon)
            continue;
        if (const CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached))
            record.CopyData(data);
        else
            record.SetPath(item->m_strPath);
        picture = CBCT_Calc::CopyTccb(item->m_pThumbnail);
        found = TRUE;
        break;
    }
    UnlockList();
    // No file is selected: the dialog is reset, so it does not go on showing the previous one.
    if (!found) {
        dialog->InitPropertyData(1);
        return;
    }
    dialog->SetMainHistPropertyData(picture, &record, 1);
    // The copy is this method's to delete, through the section that holds it. It goes right after
    // the call, so the dialog may use the pointer only during SetMainHistPropertyData.
    if (picture != nullptr && picture->GetSection() != nullptr)
        (void)picture->GetSection()->DeleteTccb(picture);
}

void CBCT_ThumbnailWnd::EnableUseFolder(BYTE use)
{
    // Read before SetShowFolders changes it: the parent is told only when the value really became
    // another.
    const BOOL old = m_bShowFolders;
    // The base lists the folder again when the value changed.
    SetShowFolders(use ? TRUE : FALSE);
    if (old != m_bShowFolders)
        NotifyParent(kOvkNNotifyRefresh, 0);
}

// Pauses are not counted. A second call finds the worker interrupted and returns, so one
// StartCurrentJobs ends any number of them.
void CBCT_ThumbnailWnd::PouseCurrentJobs()
{
    CBCT_ThumbLoadThread* worker = m_pLoadThread;
    if (worker == nullptr || worker->IsInterrupted())
        return;
    // Held at its next row; raised so that it gets there at once.
    worker->Wake(TRUE);
    if (HANDLE thread = worker->GetThreadHandle())
        ::SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    ::Sleep(0);
}

// Undoes the pause: the worker is let go and its thread gets back the priority the worker itself
// reports, in place of the raised one.
void CBCT_ThumbnailWnd::StartCurrentJobs()
{
    CBCT_ThumbLoadThread* worker = m_pLoadThread;
    if (worker != nullptr && worker->IsInterrupted()) {
        worker->Wake(FALSE);
        if (HANDLE thread = worker->GetThreadHandle())
            ::SetThreadPriority(thread, worker->GetPriority());
        ::Sleep(0);
    }
    // Runs also when there is no worker or it was not paused, so each call brings the list up to
    // date.
    UpdateFiles(1);
}

// Counts the marks of folder items too, so the number can be higher than that of
// GetSelectedFilesOnly.
int CBCT_ThumbnailWnd::GetSelectItemCount()
{
    int count = 0;
    LockList();
    for (OvkNFileData* item : m_arrFiles)
        count += item->m_bSelected ? 1 : 0;
    UnlockList();
    return count;
}

// An index outside the list changes nothing, which also covers index 0 in an empty grid, as
// MoveByArrow may pass it.
void CBCT_ThumbnailWnd::SelectIndex(int index, int select)
{
    if (index < 0 || index >= GetFileCount())
        return;
    SetFocusItem(index);
    m_nAnchor = m_nCurrentItem = index;
    // The base's selection keeps its list and the items' marks in step (a
    // later click replaces this selection instead of adding to it) and, with
    // the flag, tells the parent (code 6): the picture shown for the
    // selection follows it.
    SelectItem(index, select ? TRUE : FALSE);
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

// TRUE means that the key is used up, even when the focus cannot move; FALSE is returned only for
// keys other than the four arrows.
BOOL CBCT_ThumbnailWnd::MoveByArrow(UINT key)
{
    if (key != VK_LEFT && key != VK_UP && key != VK_RIGHT && key != VK_DOWN)
        return FALSE;
    const int current = GetFocusItem();
    // Nothing has the focus yet: any arrow starts at the first item.
    if (current < 0) {
        SelectIndex(0, 1);
        return TRUE;
    }
    const int unlimited = 99999;
    // When only the horizontal bar is on, items run down each column, then on to the next;
    // otherwise they run along the rows. The direction that scrolls has no fixed number of lanes
    // and gets the large limit.
    const BOOL sideways = m_bHScroll && !m_bVScroll;
    const int columns = sideways ? unlimited : (m_nColumns > 0 ? m_nColumns : 1);
    const int rows = sideways ? (m_nRows > 0 ? m_nRows : 1) : unlimited;
    // With 4 columns, item 6 lies at x = 2, y = 1. Sideways with 3 rows, item 7 lies at x = 2, y =
    // 1.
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
    // The reverse of the split above. Down from item 6 in 4 columns gives 2 + 4 * 2 = 10; right
    // from item 7 in 3 rows gives 1 + 3 * 3 = 10.
    const int index = sideways ? ny + rows * nx : nx + columns * ny;
    // The last row or column may be partly filled: with 10 items in 4 columns, down from item 7
    // would give 11, so the focus stays.
    if (index < 0 || index >= GetFileCount())
        return TRUE;
    SelectIndex(index, 1);
    ScrollThumbWnd(index);
    return TRUE;
}

// Gives the place of the item's row or column along the scrolling direction, in unscaled pixels.
// On FALSE out is left as it was. If both bars are on, the vertical one counts.
BOOL CBCT_ThumbnailWnd::GetItemLine(int index, ItemLine* out)
{
    if ((!m_bVScroll && !m_bHScroll) || index < 0 || m_hWnd == nullptr)
        return FALSE;
    CRect client;
    GetClientRect(&client);
    const CSize cell = GetCellSize();
    const BOOL vertical = m_bVScroll;
    out->line = vertical ? cell.cy + m_nGapY : cell.cx + m_nGapX;
    // With 4 columns, cells 100 high and a gap of 10, item 9 is in row 2 and its offset is 220. A
    // column or row count of 0 is taken as 1, which avoids a division by zero.
    const int lane = vertical ? index / (m_nColumns > 0 ? m_nColumns : 1) : index / (m_nRows > 0 ? m_nRows : 1);
    out->offset = lane * out->line;
    out->current = vertical ? m_nScrollPosY : m_nScrollPosX;
    out->span = vertical ? client.Height() : client.Width();
    return TRUE;
}

void CBCT_ThumbnailWnd::ScrollThumbWnd(int index)
{
    ItemLine place;
    if (!GetItemLine(index, &place))
        return;
    const int offset = place.offset, line = place.line, current = place.current, span = place.span;
    // The whole line, gap included, is already in view, so the grid does not move.
    if (offset >= current && offset + line <= current + span)
        return;
    // The scroll position at which the line just ends at the far edge of the view, never below 0.
    int bottom = offset + line - span;
    if (bottom < 0)
        bottom = 0;
    const int target = (abs(offset - current) <= abs(bottom - current)) ? offset
                                                                        : bottom + (offset > current ? line : 0);
    // The positions so far are in pixels; m_dScrollScale turns them into the units Scroll takes.
    Scroll(static_cast<int>(target * m_dScrollScale));
    UpdateVisibleRange();
    Invalidate(FALSE);
}

// With onlyIfHidden the result is 1 when the item is in full view already or the bar has moved.
// Without it the item's line is put at the start of the view even if visible, and the result is
// that of Scroll.
int CBCT_ThumbnailWnd::DisplayCurrentItem(int recompute, int onlyIfHidden)
{
    const int index = GetFocusItem();
    ItemLine place;
    // A focus of -1 passes the first test and is turned down by GetItemLine, which refuses
    // negative indexes.
    if (index >= GetFileCount() || !GetItemLine(index, &place))
        return 0;
    int result = 0;
    if (onlyIfHidden) {
        if (place.offset >= place.current && place.offset + place.line <= place.current + place.span)
            return 1;
        // ScrollThumbWnd returns nothing, so the bar's position before and after tells whether it
        // scrolled.
        const int before = m_nScrollBarPos;
        ScrollThumbWnd(index);
        result = m_nScrollBarPos != before ? 1 : 0;
    } else {
        result = Scroll(static_cast<int>(place.offset * m_dScrollScale));
        if (result && m_hWnd != nullptr)
            Invalidate(FALSE);
    }
    if (recompute && result)
        UpdateVisibleRange();
    return result;
}

void CBCT_ThumbnailWnd::ChangeScrollBar(int vertical)
{
    // Exactly one of the two directions is switched on. The display area is calculated after this,
    // so that it follows the new layout.
    SetScrollLayout(vertical ? TRUE : FALSE, vertical ? FALSE : TRUE);
    (void)CalcVirtualDisplayArea();
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

INT_PTR CBCT_ThumbnailWnd::OnToolHitTest(CPoint point, TOOLINFOA* info) const
{
    const INT_PTR hit = OvkNThumbnailWnd2::OnToolHitTest(point, info);
    // Tips name folder items only, and only while no name line shows it.
    if (hit <= 0 || (GetModeWord() & 0x2) || info == nullptr || info->hwnd != m_hWnd)
        return -1;
    // Hits count from 1, items from 0.
    const int index = static_cast<int>(hit - 1);
    CBCT_ThumbnailWnd* self = const_cast<CBCT_ThumbnailWnd*>(this);
    // Static because info keeps only a pointer, which is used after this method has returned. The
    // next folder hit overwrites the text; lstrcpynA cuts a name at 259 characters and always ends
    // it with a zero.
    static char s_tip[260];
    BOOL folder = FALSE;
    // The name is copied under the lock, so the tip does not depend on the item staying in the
    // list.
    self->LockList();
    if (index < GetFileCount()) {
        const OvkNFileData* item = m_arrFiles[size_t(index)];
        folder = item->m_nState == kOvkNStateIcon && !item->m_strName.IsEmpty();
        if (folder)
            lstrcpynA(s_tip, item->m_strName, sizeof s_tip);
    }
    self->UnlockList();
    if (!folder)
        return -1;
    info->lpszText = s_tip;
    return 1;
}

LRESULT CBCT_ThumbnailWnd::OnBCT_KEYDOWN(WPARAM key, LPARAM point)
{
    // Shift pressed or let go over the grid: the hover marks follow it.
    if (key == VK_SHIFT && m_hWnd != nullptr)
        PostMessage(WM_MOUSEMOVE, MK_SHIFT, point);
    return 0;
}

LRESULT CBCT_ThumbnailWnd::OnBCT_KEYUP(WPARAM key, LPARAM point)
{
    return OnBCT_KEYDOWN(key, point);
}

BOOL CBCT_ThumbnailWnd::PreTranslateMessage(MSG* msg)
{
    // Arrows are taken before the message is dispatched, and only those meant for this window
    // itself, not for a child of it. Other keys and messages go on to the base class.
    if (msg != nullptr && msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd &&
        MoveByArrow(static_cast<UINT>(msg->wParam)))
        return TRUE;
    return OvkNThumbnailWnd2::PreTranslateMessage(msg);
}
