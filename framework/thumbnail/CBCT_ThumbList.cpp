// The grid's file list: which files are shown, adding and removing items,
// listing and refreshing the folder, and the worker's notifications.
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbItemData.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBCT_ThumbLoadThread.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNFileData.h"
#include "OvkNThread.h"
#include "OvkNThumbThread.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
namespace cbct_thumb_list {

// Shown-type bits by extension (the option "DisplayFileType").
const struct {
    const char* ext;
    int bit;
} kShownTypes[] = {{"jpeg", 4},  {"jpg", 4},   {"tiff", 16}, {"tif", 16}, {"bmp", 32},
                   {"png", 128}, {"psd", 256}, {"trf", 64},  {"tef", 512}};

BOOL IsDriveRoot(const CString& path)
{
    return path.GetLength() == 3 && path[1] == ':' && path[2] == '\\';
}

// Calls of UpdateImageFiles while one runs (interface thread only): the
// running one lists the folder once more at its end.
int g_listNesting = 0;

// The folder entry AddFiles is called for while a listing runs (null
// otherwise; interface thread only): AddFiles takes it and clears it.
const WIN32_FIND_DATAA* g_listedEntry = nullptr;

}  // namespace cbct_thumb_list
}  // namespace

void CBCT_ThumbnailWnd::NotifyParent(int code, LPARAM data)
{
    if (m_hWnd == nullptr)
        return;
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageA(parent, OvkNGetNotifyMessage(), static_cast<WPARAM>(code), data);
}

int CBCT_ThumbnailWnd::IsImageFile(CString path)
{
    return CBCT_Calc::CheckFileFormat(path) ? 1 : 0;
}

int CBCT_ThumbnailWnd::IsValidFile(CString path)
{
    const int shown = m_pApp != nullptr ? m_pApp->GetOptionData().m_nDisplayFileType : 0x3FF;
    return (CBCT_Calc::CheckFileType(path) & shown) ? 1 : 0;
}

int CBCT_ThumbnailWnd::IsValidFile(CString path, CString target, CBCT_FileData* data)
{
    if (path.CompareNoCase(target) != 0)
        return 0;  // a shortcut that points elsewhere
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return 1;
    if (data == nullptr)
        return IsValidFile(path);
    data->SetPath(path);
    (void)data->ReadExifData(0);
    return IsShownType(path);
}

int CBCT_ThumbnailWnd::IsShownType(const CString& path)
{
    using namespace cbct_thumb_list;
    CString ext = CBCT_Calc::GetEXT(path);
    ext.MakeLower();
    const BOOL rawOnly = m_nThumbFeather != 4 && m_pApp != nullptr && m_pApp->IsRawDisp();
    if (rawOnly)
        return ext == "trf" ? 1 : 0;
    const int shown = m_pApp != nullptr ? m_pApp->GetOptionData().m_nDisplayFileType : 0x3FF;
    for (const auto& t : kShownTypes) {
        if (ext == t.ext)
            return (shown & t.bit) ? 1 : 0;
    }
    return 0;
}

OvkNFileData* CBCT_ThumbnailWnd::AddFiles(CString name, CString target, CString path, DWORD attributes)
{
    using namespace cbct_thumb_list;
    (void)attributes;
    // While the folder is listed the entry found for the path comes along.
    const WIN32_FIND_DATAA* found = g_listedEntry;
    g_listedEntry = nullptr;
    return AddEntry(name, target, path, found);
}

OvkNFileData* CBCT_ThumbnailWnd::AddEntry(const CString& name, const CString& target, const CString& path,
                                          const WIN32_FIND_DATAA* found)
{
    using namespace cbct_thumb_list;
    if (target.IsEmpty())
        return nullptr;
    BOOL folderItem = FALSE;
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    if (IsDriveRoot(target)) {
        folderItem = TRUE;
    } else {
        if (found != nullptr) {
            // A listing: the folder's entry already tells what the file
            // system would.
            info.dwFileAttributes = found->dwFileAttributes;
            info.ftLastWriteTime = found->ftLastWriteTime;
            info.nFileSizeLow = found->nFileSizeLow;
            info.nFileSizeHigh = found->nFileSizeHigh;
        } else if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info)) {
            return nullptr;
        }
        folderItem = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (m_bHideHidden && (info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            return nullptr;
    }
    if (folderItem && !m_bShowFolders)
        return nullptr;
    if (!folderItem && !IsImageFile(target))
        return nullptr;
    // A listed file is known to exist; its Exif values are read later (by
    // the worker with its thumbnail, or when a record is asked for), so
    // that a listing opens no file. Its record then keeps the values it is
    // made with (those of a new record for the path): only a file whose
    // values are read now fills a second record to copy from.
    const BOOL exifLater = found != nullptr && !folderItem;
    std::unique_ptr<CBCT_FileData> probe;
    if (exifLater) {
        if (path.CompareNoCase(target) != 0 || !IsShownType(path))
            return nullptr;
    } else {
        if (!folderItem) {
            probe.reset(new (std::nothrow) CBCT_FileData);
            if (probe == nullptr)
                return nullptr;
        }
        if (!IsValidFile(path, target, probe.get()))
            return nullptr;
    }
    OvkNFileData* record = AddFileItem(path, folderItem);
    if (record == nullptr)
        return nullptr;
    LockList();
    record->m_timeModified = RecordWriteSeconds(info.ftLastWriteTime);
    record->m_strName = IsDriveRoot(target) ? target : name;
    record->m_strPath = path;
    record->m_strPath.MakeLower();
    if (!folderItem) {
        record->m_nFileSize = static_cast<int>(info.nFileSizeLow);
        if (CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(record->m_pAttached)) {
            if (probe != nullptr) {
                const int classNo = data->m_nColorClass;
                data->CopyData(probe.get());
                data->m_nColorClass = classNo;
                data->m_nFileType = CBCT_Calc::CheckFileType(path);
            }
            data->m_strFileName = name;
            data->m_nCollection = m_pApp != nullptr ? m_pApp->CheckCollection(target) : 0;
            SetExifPending(data, exifLater);
        }
    } else {
        record->m_dwFlags |= 0x20 | (IsDriveRoot(target) ? 0x80 : 0);
        record->m_dwFlags &= ~0x10u;
    }
    if (!m_strSelectOnAdd.IsEmpty() && record->m_strName == m_strSelectOnAdd) {
        record->m_bSelected = 1;
        m_strSelectOnAdd.Empty();
    }
    UnlockList();
    return record;
}

void CBCT_ThumbnailWnd::AddFiles(CStringArray* paths, int checkDuplicates)
{
    if (paths == nullptr)
        return;
    LockWindow();
    for (INT_PTR i = 0; i < paths->GetSize(); ++i) {
        const CString path = paths->GetAt(i);
        BOOL present = FALSE;
        if (checkDuplicates) {
            LockList();
            for (OvkNFileData* record : m_arrFiles)
                if (record->m_strPath.CompareNoCase(path) == 0) {
                    present = TRUE;
                    break;
                }
            UnlockList();
        }
        if (present || !IsValidFile(path))
            continue;
        if (AddFiles(CBCT_Calc::GetFileNameExt(path), path, path, 0) != nullptr)
            MarkInBrowseGrids(path, TRUE);
    }
    UnlockWindow();
    QueueThumbnails();
    CheckSize();
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
    NotifyParent(kOvkNNotifyListChanged, 0);
}

void CBCT_ThumbnailWnd::MarkInBrowseGrids(const CString& path, BOOL on)
{
    // A collection grid keeps the marks of the display pane's grid and of
    // the application view's grid in step (each only while it holds files).
    const int bit = m_nThumbFeather == 2 ? 1 : m_nThumbFeather == 3 ? 2 : 0;
    if (bit == 0)
        return;
    for (int role : {0, 1}) {
        CBCT_ThumbnailWnd* grid = FindGrid(role);
        if (grid == nullptr || grid == this || grid->GetFileCount() == 0)
            continue;
        if (on)
            grid->SetCollection(path, bit);
        else
            grid->DeleteCollection(path, bit);
    }
}

void CBCT_ThumbnailWnd::DeleteFiles(CStringArray* paths, int updateMarks)
{
    // The worker lets go of every record before any is deleted.
    StopThumbnails();
    if (paths == nullptr) {
        m_nCurrentItem = -1;
        RemoveAllFiles();
    } else {
        for (INT_PTR i = 0; i < paths->GetSize(); ++i) {
            LockWindow();
            LockList();
            int found = -1;
            for (size_t k = 0; k < m_arrFiles.size(); ++k)
                if (m_arrFiles[k]->m_strPath.CompareNoCase(paths->GetAt(i)) == 0) {
                    found = static_cast<int>(k);
                    break;
                }
            OvkNFileData* removed = nullptr;
            if (found >= 0) {
                removed = m_arrFiles[found];
                m_arrFiles.erase(m_arrFiles.begin() + found);
                for (size_t k = found; k < m_arrFiles.size(); ++k)
                    m_arrFiles[k]->m_nIndex = static_cast<int>(k);
            }
            UnlockList();
            UnlockWindow();
            if (removed != nullptr) {
                DeleteOvkNFileData(removed);
                if (updateMarks)
                    MarkInBrowseGrids(paths->GetAt(i), FALSE);
            }
            if (found >= 0 && found == m_nCurrentItem)
                m_nCurrentItem = -1;
        }
        QueueThumbnails();
    }
    CheckSize();
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
    NotifyParent(kOvkNNotifyListChanged, 0);
}

void CBCT_ThumbnailWnd::CheckImageFiles2()
{
    using namespace cbct_thumb_list;
    ++m_nUpdateRunning;
    StopThumbnails();
    RemoveAllFiles();
    if (m_pLoadThread != nullptr)
        m_pLoadThread->ClearExifValues();
    CString folder = GetFolderPath();
    m_folderCount = FolderCount();
    m_folderCount.folder = folder;
    if (folder.IsEmpty()) {
        --m_nUpdateRunning;
        return;
    }
    if (!CBCT_Calc::CheckBackSlash(folder))
        folder += "\\";
    // Names first, then the items: no file is opened while the window lock
    // is held longer than the array rebuild needs. Entries another grid
    // read a moment ago are taken as they are (SetFolderInfoFrom).
    const BOOL given = m_bListingGiven && m_listing.folder.CompareNoCase(folder) == 0;
    m_bListingGiven = FALSE;
    if (!given && !ReadFolderEntries(folder, &m_listing)) {
        --m_nUpdateRunning;
        return;
    }
    // The items are made from a copy: the kept listing may be replaced
    // before they all are.
    const std::vector<WIN32_FIND_DATAA> listed = m_listing.entries;
    std::vector<const WIN32_FIND_DATAA*> entries;
    entries.reserve(listed.size());
    for (const WIN32_FIND_DATAA& entry : listed) {
        ++m_folderCount.entries;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ++m_folderCount.folders;
            if (!m_bShowFolders)
                continue;
        }
        entries.push_back(&entry);
    }
    for (const WIN32_FIND_DATAA* found : entries) {
        const CString name = found->cFileName;
        // Shortcuts are never shown as pictures.
        if (CBCT_Calc::GetEXT(name).CompareNoCase("lnk") == 0)
            continue;
        const CString path = folder + name;
        g_listedEntry = found;
        OvkNFileData* added = AddFiles(name, path, path, 0);
        g_listedEntry = nullptr;
        if (added != nullptr) {
            LockList();
            const BOOL isFolder = (m_arrFiles.back()->m_dwFlags & 0x20) != 0;
            UnlockList();
            if (!isFolder)
                ++m_folderCount.images;
        }
    }
    --m_nUpdateRunning;
    // Listings come in the order of the application's sort key and
    // direction (the file system's own order is none).
    InvokeSortCommand(m_nSortCommand, TRUE);
    QueueThumbnails();
    NotifyParent(kOvkNNotifyFolderCount, reinterpret_cast<LPARAM>(&m_folderCount));
}

void CBCT_ThumbnailWnd::UpdateImageFiles(int selectNew)
{
    using namespace cbct_thumb_list;
    (void)selectNew;
    if (GetFileCount() == 0) {
        // Nothing to keep: the whole listing.
        CheckImageFiles2();
        return;
    }
    if (++g_listNesting > 1)
        return;
    CString folder = GetFolderPath();
    const DWORD folderAttributes = folder.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(folder);
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A folder that went leaves the list as it is.
        g_listNesting = 0;
        return;
    }
    if (!CBCT_Calc::CheckBackSlash(folder))
        folder += "\\";
    HCURSOR oldCursor = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    CBCT_ThumbLoadThread* worker = m_pLoadThread;
    BOOL changed = FALSE;
    std::vector<OvkNFileData*> gone;
    std::vector<CString> listed;  // lower-cased paths of the items kept
    // The folder is read once: its entries tell which items went or were
    // touched (found by a binary search over their lower-cased paths) and
    // which files are new. Only an item from elsewhere is looked up alone.
    m_bListingGiven = FALSE;
    if (!ReadFolderEntries(folder, &m_listing)) {
        // Nothing read: every item is looked up alone below.
        m_listing = FolderListing();
        m_listing.folder = folder;
    }
    const std::vector<WIN32_FIND_DATAA> entries = m_listing.entries;
    std::vector<std::pair<CString, size_t>> byPath;
    byPath.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        CString key = folder + entries[i].cFileName;
        key.MakeLower();
        byPath.emplace_back(key, i);
    }
    const auto pathLess = [](const std::pair<CString, size_t>& a, const std::pair<CString, size_t>& b) {
        return strcmp(a.first, b.first) < 0;
    };
    std::sort(byPath.begin(), byPath.end(), pathLess);
    const auto entryOf = [&](const CString& lowerPath) -> const WIN32_FIND_DATAA* {
        const std::pair<CString, size_t> key(lowerPath, 0);
        auto at = std::lower_bound(byPath.begin(), byPath.end(), key, pathLess);
        return at != byPath.end() && at->first == lowerPath ? &entries[at->second] : nullptr;
    };
    LockWindow();
    // Items whose file went are withdrawn; a touched file is made again.
    const std::vector<OvkNFileData*> items(m_arrFiles);
    for (OvkNFileData* record : items) {
        LockList();
        const DWORD flags = record->m_dwFlags;
        const CString path = record->m_strPath;
        const LONG time = record->m_timeModified;
        UnlockList();
        if (flags & 0x800) {
            listed.push_back(path);
            continue;
        }
        const BOOL folderItem = (flags & 0x20) != 0;
        WIN32_FILE_ATTRIBUTE_DATA info = {};
        BOOL present = !(folderItem && !m_bShowFolders);
        if (present) {
            CString key = path;
            key.MakeLower();
            if (const WIN32_FIND_DATAA* found = entryOf(key)) {
                info.dwFileAttributes = found->dwFileAttributes;
                info.ftLastWriteTime = found->ftLastWriteTime;
                info.nFileSizeLow = found->nFileSizeLow;
                info.nFileSizeHigh = found->nFileSizeHigh;
            } else {
                present = GetFileAttributesExA(path, GetFileExInfoStandard, &info);
            }
        }
        if (present && m_bHideHidden && (info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            present = FALSE;
        if (!present) {
            changed = TRUE;
            LockList();
            const int state = record->m_nState;
            if (state == kOvkNStateQueued && worker != nullptr)
                (void)worker->Withdraw(record, TRUE, FALSE);
            else if (state == kOvkNStateMaking || state == kOvkNStateRemakeAsked || state == kOvkNStateMakingPaused)
                record->m_nState = kOvkNStateWithdrawAsked;
            // The worker still holds it: its report removes the item.
            const BOOL held = record->m_nState == kOvkNStateWithdrawAsked;
            if (held)
                record->m_bSelected = 0;
            UnlockList();
            if (!held)
                gone.push_back(record);
            continue;
        }
        listed.push_back(path);
        const LONG now = RecordWriteSeconds(info.ftLastWriteTime);
        if (!folderItem && now != time) {
            LockList();
            record->m_timeModified = now;
            record->m_nFileSize = static_cast<int>(info.nFileSizeLow);
            UnlockList();
            PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyFileTouched, reinterpret_cast<LPARAM>(record));
        }
    }
    // Selected items that went leave the selection first, and the parent
    // hears of it while the records are still in the list.
    BOOL selectionLost = FALSE;
    for (OvkNFileData* record : gone)
        if (POSITION pos = m_listSel.Find(record)) {
            m_listSel.RemoveAt(pos);
            selectionLost = TRUE;
        }
    if (selectionLost)
        (void)NotifySelectionChange(-1);
    for (OvkNFileData* record : gone)
        RemoveFile(record);
    if (m_nCurrentItem >= GetFileCount())
        m_nCurrentItem = -1;
    // New entries of the folder, matched against the kept items by a
    // binary search over their sorted paths.
    std::sort(listed.begin(), listed.end(), [](const CString& a, const CString& b) { return strcmp(a, b) < 0; });
    m_folderCount = FolderCount();
    m_folderCount.folder = GetFolderPath();
    for (const WIN32_FIND_DATAA& entry : entries) {
        if (m_bHideHidden && (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            continue;
        ++m_folderCount.entries;
        const BOOL isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder) {
            ++m_folderCount.folders;
            if (!m_bShowFolders)
                continue;
        }
        CString key = folder + entry.cFileName;
        key.MakeLower();
        if (std::binary_search(listed.begin(), listed.end(), key,
                               [](const CString& a, const CString& b) { return strcmp(a, b) < 0; })) {
            if (!isFolder)
                ++m_folderCount.images;
            continue;
        }
        // Shortcuts are never shown as pictures.
        if (CBCT_Calc::GetEXT(entry.cFileName).CompareNoCase("lnk") == 0)
            continue;
        g_listedEntry = &entry;
        OvkNFileData* added = AddFiles(entry.cFileName, folder + entry.cFileName, folder + entry.cFileName, 0);
        g_listedEntry = nullptr;
        if (added != nullptr) {
            changed = TRUE;
            if (!isFolder)
                ++m_folderCount.images;
        }
    }
    UnlockWindow();
    if (changed) {
        const int position = m_nScrollBarPos;
        QueueThumbnails();
        m_sizeVirtual = CalcVirtualDisplayArea();
        if (position > 0)
            Scroll(position);
        UpdateVisibleRange();
        if (m_hWnd != nullptr)
            Invalidate(FALSE);
        NotifyParent(kOvkNNotifyFolderCount, reinterpret_cast<LPARAM>(&m_folderCount));
    }
    if (g_listNesting > 1 && m_hWnd != nullptr)
        PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyChanged, 0);
    g_listNesting = 0;
    ::SetCursor(oldCursor);
}

void CBCT_ThumbnailWnd::UpdateFiles(int keepScroll)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    const BOOL browse = ((status & 1) && m_nThumbFeather == 0) ||
                        (!(status & 1) && (status & 6) && m_nThumbFeather == 1);
    if (browse && !GetFolderPath().IsEmpty()) {
        CreateClassDataFile(GetFolderPath());
        ReadClassDataFile(GetFolderPath());
    }
    const int position = m_nScrollBarPos;
    // The whole listing again: the shown types or the class filter may
    // have changed what is listed.
    CheckImageFiles2();
    CheckSize();
    if (keepScroll && position > 0)
        Scroll(position);
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
    NotifyParent(kOvkNNotifyListChanged, 0);
}

BOOL CBCT_ThumbnailWnd::ReadFolderEntries(const CString& folder, FolderListing* out)
{
    // The folder's time is read before its entries: a change while they
    // are read leaves a later time, and the listing is not current.
    FolderListing read;
    read.folder = folder;
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    if (GetFileAttributesExA(folder, GetFileExInfoStandard, &info))
        read.folderTime = info.ftLastWriteTime;
    // The entries' short names are not used: the basic level leaves them
    // out, and the entries come in larger batches.
    WIN32_FIND_DATAA entry;
    const CString pattern = folder + "*";
    HANDLE find = FindFirstFileExA(pattern, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
        find = FindFirstFileA(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return FALSE;
    ++m_nFolderReads;
    do {
        if (strcmp(entry.cFileName, ".") == 0 || strcmp(entry.cFileName, "..") == 0)
            continue;
        read.entries.push_back(entry);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    *out = std::move(read);
    return TRUE;
}

BOOL CBCT_ThumbnailWnd::HasCurrentListing(const CString& folder) const
{
    CString wanted = folder;
    if (wanted.IsEmpty())
        return FALSE;
    if (!CBCT_Calc::CheckBackSlash(wanted))
        wanted += "\\";
    if (m_nUpdateRunning || m_listing.folder.IsEmpty() || m_listing.folder.CompareNoCase(wanted) != 0 ||
        CString(GetFolderPath()).IsEmpty())
        return FALSE;
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const ULONGLONG kept = ticks(m_listing.folderTime);
    if (kept == 0)
        return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    return GetFileAttributesExA(wanted, GetFileExInfoStandard, &info) && ticks(info.ftLastWriteTime) == kept;
}

void CBCT_ThumbnailWnd::SetFolderInfoFrom(CString folder, CBCT_ThumbnailWnd* source)
{
    if (source != nullptr && source != this && source->HasCurrentListing(folder)) {
        // A copy: the source may list another folder, or this one again,
        // while this grid still works through its entries.
        m_listing = source->m_listing;
        m_bListingGiven = TRUE;
    }
    SetFolderInfo(folder, 0);
    m_bListingGiven = FALSE;
}

void CBCT_ThumbnailWnd::SetFolderInfo(CString folder, int unused)
{
    (void)unused;
    ClearClassList();
    SetFolderPath(folder);
    if (m_nThumbFeather == 0 || m_nThumbFeather == 1)
        ReadClassDataFile(folder);
    m_nCurrentItem = -1;
    CheckImageFiles2();
    CheckSize();
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
    NotifyParent(kOvkNNotifyListChanged, 0);
}

LRESULT CBCT_ThumbnailWnd::OnRDNotify(WPARAM code, LPARAM data)
{
    if (m_bBCTLocked)
        return 0;
    switch (code) {
    case kOvkNNotifyThumbDone:
    case kOvkNNotifyThumbFailed:
        OnThumbnailNotify(code, data);
        return 0;
    case kOvkNNotifyThumbBatch:
        OnThumbnailBatch();
        return 0;
    case kOvkNNotifyReplaceThumb:
        ReplaceThumbnailFromCopy(reinterpret_cast<OvkNFileData*>(data));
        return 0;
    case kOvkNNotifyRefresh:
        UpdateFiles(1);
        return 0;
    case kOvkNNotifyChanged:
        // The folder changed: listed now, or once the base's update lock
        // is released.
        return OvkNThumbnailWnd2::OnRDNotify(code, data);
    case kOvkNNotifyFileTouched: {
        // The record may have gone since the post: only a listed one counts.
        OvkNFileData* record = reinterpret_cast<OvkNFileData*>(data);
        if (IndexOf(record) >= 0) {
            CStringArray paths;
            LockList();
            paths.Add(record->m_strPath);
            UnlockList();
            UpdateThumbnails(&paths);
        }
        return 0;
    }
    case kOvkNNotifyQueueEnded:
    case kOvkNNotifyThumbPercent:
        NotifyParent(static_cast<int>(code), data);
        return 0;
    case kOvkNNotifyRenamed:
        // The in-place editor committed (data: the new name, or null when
        // cancelled); the grid renames the file itself.
        (void)EndFileOperation(4);
        if (data != 0)
            (void)UpdateFileName(m_nPressIndex, CString(reinterpret_cast<const char*>(data)));
        return 0;
    case kOvkNNotifyRenameAgain:
        BeginRename();
        return 0;
    default:
        NotifyParent(static_cast<int>(code), data);
        return 0;
    }
}

void CBCT_ThumbnailWnd::ReplaceThumbnailFromCopy(OvkNFileData* copy)
{
    if (copy == nullptr || m_pApp == nullptr)
        return;
    // Item 0 is an item like any other.
    const int index = copy->m_nIndex;
    if (index < 0 || index >= GetFileCount())
        return;
    LockList();
    OvkNFileData* item = m_arrFiles[size_t(index)];
    const CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(item->m_pAttached);
    const BOOL same = item->m_strPath.CompareNoCase(copy->m_strPath) == 0;
    const int orientation = data != nullptr ? data->m_nOrientation : 0;
    const BOOL raw = data != nullptr && (data->m_nFileType & 64) != 0;
    const CString path = data != nullptr ? data->GetPath() : CString();
    UnlockList();
    if (!same || data == nullptr)
        return;
    const int angle = orientation == 3 ? 180 : orientation == 6 ? 90 : orientation == 8 ? 270 : 0;
    // A raw file's picture is read again, reduced; otherwise the copy's.
    OvkZTccb* fresh = raw ? CBCT_Calc::ReadRawImage(path, 1, 1, 0, nullptr, nullptr) : nullptr;
    OvkZTccb* source = fresh != nullptr ? fresh : copy->m_pThumbnail;
    OvkZTccbSection* section = source != nullptr ? source->GetSection() : nullptr;
    OvkZTccb* made = nullptr;
    if (section != nullptr) {
        const unsigned char white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        made = section->CreateTccb(4, white, 4);
        if (made != nullptr && !OvkNRotateTccb(angle, source, made, nullptr, nullptr)) {
            (void)section->DeleteTccb(made);
            made = nullptr;
        }
    }
    if (fresh != nullptr && fresh->GetSection() != nullptr)
        (void)fresh->GetSection()->DeleteTccb(fresh);
    if (made == nullptr)
        return;
    OvkZTccb* old = nullptr;
    LockList();
    if (index < GetFileCount() && m_arrFiles[size_t(index)] == item) {
        old = item->m_pThumbnail;
        item->m_pThumbnail = made;
        const OvkZRect r = made->GetRect();
        item->m_rcThumbnail = RECT{0, 0, r.Width(), r.Height()};
        item->m_nQuality = copy->m_nQuality;
        made = nullptr;
    }
    UnlockList();
    if (made != nullptr)
        (void)made->GetSection()->DeleteTccb(made);
    if (old != nullptr && old->GetSection() != nullptr)
        (void)old->GetSection()->DeleteTccb(old);
    if (m_hWnd != nullptr)
        InvalidateRect(GetItemRect(index), FALSE);
}
