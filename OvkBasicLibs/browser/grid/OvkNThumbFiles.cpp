// The grid's file list: admitting entries, listing a folder by directory
// scan or shell enumeration, the incremental update that merges the
// folder's present contents into the shown items, single additions and
// removals, the change notification and the sort comparison.
#include "OvkNThumbnailWnd2.h"

#include "OvkNCatalogueUtil.h"
#include "OvkNImageMgr.h"
#include "OvkNShellItem.h"
#include "OvkNThumbThread.h"
#include "OvkNWholeImage.h"
#include "OvkYBase.h"
#include "OvkYFile.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "Win32Handles.h"

#include <algorithm>
#include <new>
#include <cstring>
#include <shlobj.h>
#include <string>

namespace {
namespace ovkn_thumb_files {

// Updates running in this process (interface thread only): a second one
// asked for while one runs is repeated through code 7.
int g_updateNesting = 0;

// Plain byte order: unsigned bytes compared in order, a proper prefix first.
bool ByteLess(const CString& a, const CString& b)
{
    // strcmp compares as unsigned char, so bytes above 0x7F sort after ASCII whatever the sign of
    // plain char. The sorts and the lower_bound searches in MergeFolderContents have to share this
    // one order, or a search would miss entries that are present.
    return std::strcmp(a, b) < 0;
}

// True for exactly two characters with a colon second: "c:" passes, "c:\" with its three does not.
// The letter itself is not checked.
bool IsDriveName(const CString& name)
{
    return name.GetLength() == 2 && name[1] == ':';
}

// Whether GetDriveTypeA can name a drive for the path: only a drive ("c:")
// or a path ending in a separator is a root. Any other path answers
// DRIVE_NO_ROOT_DIR, so it is not asked: under Wine every question goes to
// the mount manager, some milliseconds per file of a large folder.
bool MayBeDriveRoot(const CString& path)
{
    const int n = path.GetLength();
    // The length test keeps an empty path from being indexed at -1.
    return IsDriveName(path) || (n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/'));
}

// A file's status as OvkYFile::GetStatus fills it, from the directory
// entry a folder scan gave for it.
void StatusOfEntry(const WIN32_FIND_DATAA& found, const CString& path, CFileStatus& status)
{
    lstrcpynA(status.m_szFullName, path, MAX_PATH);
    status.m_size = static_cast<LONG>(found.nFileSizeLow);
    // The status keeps its attributes in one byte. FILE_ATTRIBUTE_NORMAL says that nothing else is
    // set, so an ordinary file gets 0, and bits above 0x80 are cut off: 0x412 becomes 0x12, which
    // still holds the directory (0x10) and hidden (0x02) bits that the callers test.
    status.m_attribute = static_cast<BYTE>(found.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL);
    status.m_mtime = CTime(found.ftLastWriteTime);
    const auto zero = [](const FILETIME& t) { return t.dwLowDateTime == 0 && t.dwHighDateTime == 0; };
    // A file system that keeps no creation or access time leaves the field zero. The write time
    // stands in, so that no date is made from an empty value.
    status.m_ctime = zero(found.ftCreationTime) ? status.m_mtime : CTime(found.ftCreationTime);
    status.m_atime = zero(found.ftLastAccessTime) ? status.m_mtime : CTime(found.ftLastAccessTime);
}

}  // namespace ovkn_thumb_files
}  // namespace

// Compares the shell's type name for the path with that of a known ordinary folder, then the path
// with its own root, both without a trailing separator and ignoring case. A null path or a failed
// shell query also answers TRUE, so FALSE means that an ordinary folder below a root was
// positively recognised.
BOOL OvkNIsRootOrNonFolder(const char* path)
{
    // The shell's type name of an ordinary folder is that of the Windows
    // directory (read once).
    static CString folderType;
    static bool read = false;
    if (!read) {
        char windows[MAX_PATH] = "";
        ::GetWindowsDirectoryA(windows, MAX_PATH);
        SHFILEINFOA info = {};
        if (::SHGetFileInfoA(windows, 0, &info, sizeof(info), SHGFI_TYPENAME))
            folderType = info.szTypeName;
        // Set even when the query failed: folderType then stays empty and later calls answer TRUE
        // without asking again.
        read = true;
    }
    SHFILEINFOA info = {};
    if (path == nullptr || folderType.IsEmpty() || !::SHGetFileInfoA(path, 0, &info, sizeof(info), SHGFI_TYPENAME))
        return TRUE;
    if (folderType != info.szTypeName)
        return TRUE;
    const CString root = OvkNGetRoot(path).c_str();
    CString trimmed = OvkNTrimPathSeparator(path).c_str();
    return trimmed.CompareNoCase(OvkNTrimPathSeparator(root).c_str()) == 0;
}

// Internal kinds are accepted by their extension alone, before any reader is asked. For other
// files the readers decide, and a null readers pointer is allowed.
BOOL OvkNThumbnailWnd2::IsImageFile(const char* path, OvkBGIORAccess* readers)
{
    if (m_bInternalKinds && OvkNIsInternalImageFile(OvkNGetFileExt(path, false).c_str()))
        return TRUE;
    // Without readers of its own the grid asks the process's default ones.
    if (readers == nullptr)
        readers = OvkNGetDefaultReaderAccess();
    return OvkNIsSupportedImage(path, readers, nullptr) ? TRUE : FALSE;
}

CString OvkNThumbnailWnd2::GetFileKindText(OvkNFileData* record)
{
    return OvkNFileData::GetFileKindText(record, m_pReaderAccess, m_pProgress, FALSE, nullptr);
}

// Decides whether one entry belongs in the grid and appends its record if so; null means refused.
// The name is what is shown, listedPath is the entry itself, and path is what it stands for, which
// differs for a resolved shortcut. shellAttributes are the shell's SFGAO bits, or 0 from callers
// that have none. The callers hold the list lock, because m_arrFiles grows here.
OvkNFileData* OvkNThumbnailWnd2::AddFiles(CString name, CString path, CString listedPath, DWORD shellAttributes)
{
    const CString folder = FolderWithSlash();
    DWORD attributes = 0;
    bool known = false, drive = false;
    CFileStatus status;
    bool haveStatus = false;
    // 0x20000000 is SFGAO_FOLDER and 0x40000000 is SFGAO_FILESYSTEM. A folder with only the first
    // lies outside the file system, so it is taken as a directory without a status having to be
    // readable. A file system folder has both bits and goes on to the tests below.
    if ((shellAttributes & 0x60000000) == 0x20000000) {
        attributes = FILE_ATTRIBUTE_DIRECTORY;
        known = true;
    } else if (m_bFoldersOnly) {
        // Both bits are required here: a folder that is also in the file system. An entry passed
        // with 0, as the directory scans do, is refused in this mode.
        if ((shellAttributes & 0x60000000) != 0x60000000)
            return nullptr;
        attributes = FILE_ATTRIBUTE_DIRECTORY;
        known = true;
    } else if (ovkn_thumb_files::MayBeDriveRoot(listedPath) && ::GetDriveTypeA(listedPath) != DRIVE_NO_ROOT_DIR) {
        // A drive is taken as a directory without reading a status, here or further down, so
        // neither its time nor its size is filled in.
        attributes = FILE_ATTRIBUTE_DIRECTORY;
        drive = true;
        known = true;
    } else {
        if (!ListedStatus(listedPath, status))
            return nullptr;
        haveStatus = true;
        known = true;
        attributes = status.m_attribute;
    }
    if (m_bHideHidden && known && (attributes & FILE_ATTRIBUTE_HIDDEN))
        return nullptr;
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A directory gets in by itself only while folders are shown. Everything else is judged by
    // path, not listedPath, so a resolved shortcut is admitted or refused according to its target.
    if (!(directory && m_bShowFolders) && !IsImageFile(path, m_pReaderAccess))
        return nullptr;
    if (!AcceptFile(listedPath, path))
        return nullptr;
    OvkNFileData* record = CreateFileData();
    if (record == nullptr)
        return nullptr;
    record->m_strName = name;
    record->m_strFolder = folder;
    // Both paths are stored lower-cased because MergeFolderContents finds items by comparing them
    // byte for byte with lower-cased keys. The name keeps its case for display.
    record->m_strPath = OvkYBase::MakeLower(path);
    record->m_strShellPath = OvkYBase::MakeLower(listedPath);
    // Taken before the record is appended, so the count equals its coming position: with five
    // items present the new one gets index 5.
    record->m_nIndex = GetFileCount();
    m_arrFiles.push_back(record);
    // An admitted entry counts as an image unless shown otherwise below: directories are set to 0,
    // and so are internal kinds unless the earlier file rules apply.
    record->m_nIsImage = 1;
    if (directory) {
        record->m_nIsImage = 0;
        record->m_dwFlags |= kOvkNFlagContainer;
        if (drive)
            record->m_dwFlags |= kOvkNFlagDrive;
        // The earlier rules exclude only drives from the album test. The others exclude every root
        // and whatever the shell does not call an ordinary folder.
        if (m_bImageInfo && (m_bEarlierFileRules ? !drive : !OvkNIsRootOrNonFolder(path)) &&
            OvkNHasImageInfoFile(path, false))
            record->m_dwFlags |= kOvkNFlagAlbum;
        // A value of 0 means that the caller knew nothing, not that the folder lies outside the
        // file system, so it must not set this flag.
        if (shellAttributes != 0 && !(shellAttributes & 0x40000000))
            record->m_dwFlags |= kOvkNFlagNotFileSystem;
        SHFILEINFOA info = {};
        if (::SHGetFileInfoA(path, 0, &info, sizeof(info), SHGFI_ATTRIBUTES) && (info.dwAttributes & SFGAO_SHARE))
            record->m_dwFlags |= kOvkNFlagShared;
    }
    const bool shortcut = OvkNIsShortcutFile(name);
    // Still without a status are directories accepted by their shell bits alone. A failure is no
    // longer a reason to refuse; the time is then simply not filled in.
    if (!haveStatus && !drive)
        haveStatus = ListedStatus(listedPath, status);
    if (haveStatus) {
        record->m_timeModified = static_cast<LONG>(status.m_mtime.GetTime());
        // A shortcut's own size is not stored: the size shown for it is that of what path names,
        // read below.
        if (!shortcut && !directory)
            record->m_nFileSize = static_cast<int>(status.m_size);
    }
    if (shortcut) {
        CFileStatus target;
        // When the caller resolved the shortcut, path is its target, so kOvkNFlagLinkFound records
        // that the target could be reached. The time stored above remains that of the shortcut
        // itself.
        if (OvkYFile::GetStatus(path, target)) {
            record->m_nFileSize = static_cast<int>(target.m_size);
            record->m_dwFlags |= kOvkNFlagLinkFound;
        }
    }
    if (m_bImageInfo && !directory)
        (void)ApplyImageInfo(record);
    if (m_bInternalKinds && OvkNIsInternalImageFile(OvkNGetFileExt(path, false).c_str())) {
        if (!m_bEarlierFileRules)
            record->m_nIsImage = 0;
        record->m_dwFlags |= kOvkNFlagInternalKind;
    }
    m_nFileCount = GetFileCount();
    return record;
}

// Answers from the directory entry in m_pListingFind while a folder scan is adding it, and from
// the file system in all other cases. The entry is used only if listedPath ends in its name with
// something before it, so a path that does not belong to the entry cannot pick up its status.
bool OvkNThumbnailWnd2::ListedStatus(const CString& listedPath, CFileStatus& status) const
{
    const WIN32_FIND_DATAA* found = m_pListingFind;
    // The path ListFolder made: the folder with its separator, then the
    // entry's name (compared whole: a name's trail bytes may be 0x5C).
    const int n = found != nullptr ? lstrlenA(found->cFileName) : 0;
    if (found == nullptr || listedPath.GetLength() <= n || listedPath.Right(n) != found->cFileName)
        return OvkYFile::GetStatus(listedPath, status);
    ovkn_thumb_files::StatusOfEntry(*found, listedPath, status);
    return true;
}

// Drops the current items and lists the folder anew by directory scan. The counts describe the
// folder rather than the grid: with three pictures, two subfolders and one text file that no
// reader takes, entries is 6, folders is 2 even if they are not shown, and images is 3 (under the
// earlier rules images is the number of items instead).
void OvkNThumbnailWnd2::ListFolder()
{
    RemoveAllFiles();
    if (m_strFolder.IsEmpty())
        return;
    LockList();
    m_folderCount = OvkNFolderCount();
    m_folderCount.folder = m_strFolder;
    const CString folder = FolderWithSlash();
    WIN32_FIND_DATAA found;
    // The pattern matches every name, including those without a dot.
    HANDLE search = ::FindFirstFileA(folder + "*.*", &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0)
                continue;
            ++m_folderCount.entries;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                ++m_folderCount.folders;
                if (!m_bShowFolders)
                    continue;
            }
            const CString path = folder + found.cFileName;
            // The entry is a local that the next FindNextFileA overwrites, so the pointer is set
            // just for the length of the AddFiles call and cleared right after it.
            m_pListingFind = &found;
            OvkNFileData* record = AddFiles(found.cFileName, path, path, 0);
            m_pListingFind = nullptr;
            // Only a value of 1 counts, which leaves out folders and, unless the earlier rules
            // apply, internal kinds.
            if (record != nullptr && record->m_nIsImage == 1)
                ++m_folderCount.images;
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    if (!m_bEarlierFileRules)
        AfterListing();
    else
        m_folderCount.images = m_nFileCount;
    // Released before the thumbnails are requested, the sort runs and the parent is told, so the
    // parent's handler does not run under the list lock. The watch is started last, once the list
    // it guards is complete.
    UnlockList();
    RequestAllThumbnails(3, 0, FALSE);
    InvokeSortCommand(m_nSortKey, TRUE);
    SendToParent(kOvkNNotifyFolderCount, reinterpret_cast<LPARAM>(&m_folderCount));
    StartFolderWatch();
}

// Lists the folder through the shell's enumeration, which supplies the attributes and item
// identifiers that a directory scan lacks. Without a shell identity for the folder it falls back
// to ListFolder. Either way the list is built anew, not merged.
void OvkNThumbnailWnd2::CheckImageFiles2()
{
    if (m_folderUpdate.m_pParentFolder == nullptr || m_folderUpdate.m_pidlRelative == nullptr) {
        ListFolder();
        return;
    }
    RemoveAllFiles();
    m_folderCount = OvkNFolderCount();
    m_folderCount.folder = m_strFolder;
    IMalloc* allocator = nullptr;
    if (FAILED(::SHGetMalloc(&allocator)) || allocator == nullptr)
        return;
    IShellFolder* folder = nullptr;
    // If the folder itself cannot be bound, its parent is enumerated in its place. The added
    // reference lets the single Release at the end serve both cases.
    if (FAILED(m_folderUpdate.m_pParentFolder->BindToObject(m_folderUpdate.m_pidlRelative, nullptr, IID_IShellFolder,
                                                            reinterpret_cast<void**>(&folder))) ||
        folder == nullptr) {
        folder = m_folderUpdate.m_pParentFolder;
        folder->AddRef();
    }
    IEnumIDList* items = nullptr;
    const DWORD flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (m_bHideHidden ? 0 : SHCONTF_INCLUDEHIDDEN);
    if (FAILED(folder->EnumObjects(m_hWnd, flags, &items)) || items == nullptr) {
        folder->Release();
        allocator->Release();
        return;
    }
    const CString base = FolderWithSlash();
    LockList();
    LPITEMIDLIST item = nullptr;
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK && item != nullptr) {
        LPCITEMIDLIST one = item;
        // GetAttributesOf takes the bits of interest and hands back those the item has:
        // SFGAO_FOLDER, SFGAO_FILESYSTEM and SFGAO_LINK (0x00010000) are asked for. After a
        // failure 0 is passed on, and AddFiles judges the item by its path as it does in a
        // directory scan.
        ULONG attributes = 0x60010000;
        if (FAILED(folder->GetAttributesOf(1, &one, &attributes)))
            attributes = 0;
        ++m_folderCount.entries;
        const bool isFolder = (attributes & SFGAO_FOLDER) != 0;
        if (isFolder && !m_bShowFolders) {
            ++m_folderCount.folders;
            allocator->Free(item);
            continue;
        }
        char parsing[MAX_PATH] = "";
        if (!OvkNGetDisplayName(folder, item, SHGDN_FORPARSING, parsing)) {
            allocator->Free(item);
            break;
        }
        CString listed = parsing;
        CString name = OvkYFile::GetFileTitle(listed, false);
        // For a bare drive such as "c:" the name the shell shows inside the folder is used. If
        // that cannot be had, the drive name stays.
        if (ovkn_thumb_files::IsDriveName(name)) {
            char shown[MAX_PATH] = "";
            if (OvkNGetDisplayName(folder, item, SHGDN_INFOLDER, shown))
                name = shown;
        }
        CString path = listed;
        if ((attributes & SFGAO_LINK) && m_bResolveShortcuts) {
            // Emptied first, so a link that cannot be loaded reaches AddFiles with an empty path.
            // MergeFolderContents differs here: it keeps the listed path in that case.
            path.Empty();
            if (IShellLinkA* link = OvkNLoadShellLink(base + name)) {
                path = OvkNGetShellLinkPath(link, 2);
                link->Release();
            }
        }
        OvkNFileData* record = AddFiles(name, path, listed, attributes);
        // The identifier that Next returned belongs to this loop. An admitted record takes it
        // over, together with its own reference to the folder and a joined full identifier. For a
        // refused entry, or under the earlier rules, nothing keeps it and it is freed here.
        if (record != nullptr && !m_bEarlierFileRules) {
            folder->AddRef();
            record->m_pShellFolder = folder;
            record->m_pidlRelative = item;
            record->m_pidlFull = OvkNConcatPidls(m_folderUpdate.m_pidlFull, item, nullptr);
        } else {
            allocator->Free(item);
        }
        if (record != nullptr && record->m_nIsImage == 1)
            ++m_folderCount.images;
        if (isFolder)
            ++m_folderCount.folders;
        item = nullptr;
    }
    if (!m_bEarlierFileRules)
        AfterListing();
    else
        m_folderCount.images = m_nFileCount;
    UnlockList();
    RequestAllThumbnails(3, 0, FALSE);
    InvokeSortCommand(m_nSortKey, TRUE);
    SendToParent(kOvkNNotifyFolderCount, reinterpret_cast<LPARAM>(&m_folderCount));
    StartFolderWatch();
    items->Release();
    folder->Release();
    allocator->Release();
}

// Brings the grid in line with the folder's present contents. With shell enumeration everything is
// listed again and selectNew has no effect. Otherwise the folder's existence is checked first and
// MergeFolderContents does the work; if the folder is gone the shown items are left as they are.
void OvkNThumbnailWnd2::UpdateImageFiles(int selectNew)
{
    using namespace ovkn_thumb_files;
    if (m_bShellEnum) {
        CheckImageFiles2();
        return;
    }
    // A call made during a running update only leaves the count raised, which is how the running
    // one learns of it. Each later way out must bring the count back to 0, otherwise no further
    // update would ever start.
    if (++g_updateNesting > 1)
        return;
    // The folder must still be there.
    if (m_folderUpdate.m_pParentFolder == nullptr) {
        // Without a shell identity the folder itself is asked.
        const DWORD a = ::GetFileAttributesA(m_strFolderRoot);
        // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it needs a
        // test of its own.
        if (m_strFolder.IsEmpty() || a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
            g_updateNesting = 0;
            return;
        }
    } else {
        IShellFolder* folder = nullptr;
        if (m_folderUpdate.m_pidlRelative == nullptr ||
            FAILED(m_folderUpdate.m_pParentFolder->BindToObject(m_folderUpdate.m_pidlRelative, nullptr,
                                                                IID_IShellFolder, reinterpret_cast<void**>(&folder))) ||
            folder == nullptr) {
            g_updateNesting = 0;
            return;
        }
        // Binding can succeed from an identifier whose folder no longer exists. Asking for
        // SFGAO_VALIDATE with no items makes the folder check itself.
        ULONG validate = SFGAO_VALIDATE;
        const HRESULT hr = folder->GetAttributesOf(0, nullptr, &validate);
        folder->Release();
        if (FAILED(hr)) {
            g_updateNesting = 0;
            return;
        }
    }
    MergeFolderContents(selectNew, &g_updateNesting);
}

// Works in two passes over one scan of the folder. The first takes each shown item, drops it if it
// is gone and refreshes it if it changed; the second takes each scanned entry and adds those
// without an item. Surviving items keep their order and new ones go to the end, as nothing is
// sorted here. The parent hears of the results after the list lock is released. nesting is the
// caller's counter, which is reset at the end.
void OvkNThumbnailWnd2::MergeFolderContents(int selectNew, int* nesting)
{
    using namespace ovkn_thumb_files;
    HCURSOR oldCursor = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    // Remembered before any item goes, so the view can return to the same place once the new
    // extent is known.
    const int scrollY = m_nScrollPosY;
    bool changed = false;
    std::vector<OvkNFileData*> added;
    std::vector<OvkNMultiFileData*> deselected;
    LockList();
    const CString folder = FolderWithSlash();
    // The folder is read once: a listed item's status is its entry of this
    // scan (one file system call per item costs milliseconds under Wine),
    // and the entries no item takes are added below.
    std::vector<WIN32_FIND_DATAA> entries;
    {
        WIN32_FIND_DATAA found;
        win32::FindHandle search(::FindFirstFileA(folder + "*.*", &found));
        if (search) {
            do {
                if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
                    entries.push_back(found);
            } while (::FindNextFileA(search.get(), &found));
        }
    }
    // The entries by their paths as the items keep them (lower-cased).
    std::vector<std::pair<CString, size_t>> byPath;
    byPath.reserve(entries.size());
    for (size_t k = 0; k < entries.size(); ++k)
        byPath.emplace_back(OvkYBase::MakeLower(folder + entries[k].cFileName), k);
    // Only this index is sorted. The entries themselves stay in scan order, which is the order in
    // which the second pass adds new items.
    std::sort(byPath.begin(), byPath.end(),
              [](const std::pair<CString, size_t>& a, const std::pair<CString, size_t>& b) {
                  return ByteLess(a.first, b.first);
              });
    // An item that the scan does not contain is not gone yet: AddFile may have added a path from
    // another folder. For those the file system is asked directly.
    auto statusOf = [&](const CString& path, CFileStatus& status) {
        auto it = std::lower_bound(
            byPath.begin(), byPath.end(), path,
            [](const std::pair<CString, size_t>& e, const CString& k) { return ByteLess(e.first, k); });
        if (it != byPath.end() && it->first == path) {
            StatusOfEntry(entries[it->second], path, status);
            return true;
        }
        return OvkYFile::GetStatus(path, status) != FALSE;
    };
    std::vector<OvkNFileData*> kept;
    kept.reserve(m_arrFiles.size());
    for (OvkNFileData* record : m_arrFiles) {
        // Items with this flag stay whether or not their file exists, and are not refreshed
        // either.
        if ((record->m_dwFlags & kOvkNFlagKeepOnUpdate) && !m_bEarlierFileRules) {
            kept.push_back(record);
            continue;
        }
        CFileStatus status;
        bool present = false;
        const bool container = (record->m_dwFlags & kOvkNFlagContainer) != 0;
        // When folders are not to be shown, a container is treated as absent and leaves through
        // the removal branch below. That is how turning folders off in SetShowFolders clears them
        // from the grid.
        if (!(container && !m_bShowFolders))
            present = statusOf(record->m_strShellPath, status);
        if (!present || (m_bHideHidden && (status.m_attribute & FILE_ATTRIBUTE_HIDDEN))) {
            BeforeRemoveGone(record);
            changed = true;
            // The state is read and changed under the record lock because the thumbnail worker
            // uses it too. A queued record that can be withdrawn is free to be deleted. One the
            // worker is busy with is only marked kOvkNStateWithdrawAsked and must outlive this
            // pass, or the worker would go on with a deleted record.
            LockRecord();
            bool stays = false;
            if (record->m_nState == kOvkNStateQueued && m_pThumbThread != nullptr) {
                stays = !m_pThumbThread->Withdraw(record, TRUE, FALSE);
            } else if (record->m_nState == kOvkNStateMaking || record->m_nState == kOvkNStateRemakeAsked ||
                       record->m_nState == kOvkNStateMakingPaused) {
                record->m_nState = kOvkNStateWithdrawAsked;
                stays = true;
            }
            if (stays)
                record->m_bSelected = 0;
            UnlockRecord();
            if (POSITION pos = m_listSel.Find(record)) {
                // Reported as removed from the selection: a copy is made
                // now, while the record still exists.
                m_listSel.RemoveAt(pos);
                if (POSITION was = m_listPrevSel.Find(record))
                    m_listPrevSel.RemoveAt(was);
                OvkNMultiFileData* copy = new (std::nothrow) OvkNMultiFileData;
                if (copy != nullptr) {
                    LockRecord();
                    copy->CopyFrom(record, TRUE);
                    UnlockRecord();
                    copy->m_nChange = 1;
                    deselected.push_back(copy);
                }
            }
            if (POSITION pos = m_listCut.Find(record))
                m_listCut.RemoveAt(pos);
            if (stays) {
                // The worker still holds it: its report removes it.
                kept.push_back(record);
            } else {
                // A record can be in the previous selection without being in the present one, so
                // this is checked again here. No list may hold the pointer once the record is
                // deleted.
                if (POSITION pos = m_listPrevSel.Find(record))
                    m_listPrevSel.RemoveAt(pos);
                DeleteOvkNFileData(record);
            }
            continue;
        }
        kept.push_back(record);
        const LONG time = static_cast<LONG>(status.m_mtime.GetTime());
        // Any difference counts, so a file replaced by an older copy is noticed as well. For a
        // shortcut only the time is taken over; its size belongs to the target and is compared
        // separately below.
        if (time != record->m_timeModified) {
            LockRecord();
            record->m_timeModified = time;
            const bool shortcut = OvkNIsShortcutFile(record->m_strName);
            if (!shortcut)
                record->m_nFileSize = static_cast<int>(status.m_size);
            UnlockRecord();
            // Posted rather than sent, so it is handled after this function has finished with the
            // list and released its lock.
            if (!shortcut)
                PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyFileTouched, reinterpret_cast<LPARAM>(record));
        }
        // A target can change while the shortcut file keeps its time, so its size is compared on
        // every update. Only a change of size is noticed this way, and a target that cannot be
        // read leaves the record as it is.
        if (OvkNIsShortcutFile(record->m_strName) && !(record->m_dwFlags & kOvkNFlagLinkKeep)) {
            CFileStatus target;
            if (OvkYFile::GetStatus(record->m_strPath, target)) {
                OvkZSemaphore::LockByte(&record->m_lock);
                const bool differs = static_cast<int>(target.m_size) != record->m_nFileSize;
                if (differs)
                    record->m_nFileSize = static_cast<int>(target.m_size);
                OvkZSemaphore::UnlockByte(&record->m_lock);
                if (differs)
                    PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyFileTouched, reinterpret_cast<LPARAM>(record));
            }
        }
        if (status.m_attribute & FILE_ATTRIBUTE_DIRECTORY) {
            // The album and shared marks are worked out afresh, since either can come or go while
            // the folder stays. The other flags are carried over, and the record is written only
            // if the result differs.
            DWORD flags = record->m_dwFlags & ~(kOvkNFlagAlbum | kOvkNFlagShared);
            const bool candidate = m_bEarlierFileRules ? !(record->m_dwFlags & kOvkNFlagDrive)
                                                       : !OvkNIsRootOrNonFolder(record->m_strShellPath);
            if (m_bImageInfo && candidate && OvkNHasImageInfoFile(record->m_strPath, false))
                flags |= kOvkNFlagAlbum;
            SHFILEINFOA info = {};
            if (::SHGetFileInfoA(record->m_strShellPath, 0, &info, sizeof(info), SHGFI_ATTRIBUTES) &&
                (info.dwAttributes & SFGAO_SHARE))
                flags |= kOvkNFlagShared;
            if (flags != record->m_dwFlags) {
                LockRecord();
                record->m_dwFlags = flags;
                UnlockRecord();
            }
        }
    }
    m_arrFiles = kept;
    // Positions close up over removed items: if the second of three goes, the third gets index 1
    // instead of 2.
    LockRecord();
    for (size_t i = 0; i < m_arrFiles.size(); ++i)
        m_arrFiles[i]->m_nIndex = static_cast<int>(i);
    UnlockRecord();
    m_nFileCount = GetFileCount();
    if (m_nFocus >= m_nFileCount)
        m_nFocus = -1;
    if (m_nAnchor >= m_nFileCount)
        m_nAnchor = -1;
    // A sorted view for searching, while m_arrFiles keeps the order shown. It holds the items left
    // by the first pass; records added below are not in it, because AddFiles appends to m_arrFiles
    // alone.
    std::vector<OvkNFileData*> sorted(m_arrFiles);
    std::sort(sorted.begin(), sorted.end(), [](const OvkNFileData* a, const OvkNFileData* b) {
        return ByteLess(a->m_strShellPath, b->m_strShellPath);
    });
    std::vector<bool> taken(sorted.size(), false);
    m_folderCount = OvkNFolderCount();
    m_folderCount.folder = m_strFolder;
    for (const WIN32_FIND_DATAA& found : entries) {
        if (m_bHideHidden && (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            continue;
        ++m_folderCount.entries;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ++m_folderCount.folders;
            if (!m_bShowFolders)
                continue;
        }
        const CString listed = folder + found.cFileName;
        const CString key = OvkYBase::MakeLower(listed);
        auto it = std::lower_bound(sorted.begin(), sorted.end(), key, [](const OvkNFileData* r, const CString& k) {
            return ByteLess(r->m_strShellPath, k);
        });
        // An entry that already has an item is only counted, as the first pass has refreshed the
        // item.
        if (it != sorted.end() && (*it)->m_strShellPath == key && !taken[size_t(it - sorted.begin())]) {
            taken[size_t(it - sorted.begin())] = true;
            if ((*it)->m_nIsImage == 1)
                ++m_folderCount.images;
            continue;
        }
        CString path = listed;
        // Only path becomes the target. The listed path stays that of the shortcut, because the
        // next update looks the item up by it. If the link cannot be loaded or names nothing, the
        // shortcut stands for itself.
        if (m_bResolveShortcuts && OvkNIsShortcutFile(found.cFileName)) {
            if (IShellLinkA* link = OvkNLoadShellLink(listed)) {
                const CString target = OvkNGetShellLinkPath(link, 2);
                link->Release();
                if (!target.IsEmpty())
                    path = target;
            }
        }
        m_pListingFind = &found;
        OvkNFileData* record = AddFiles(found.cFileName, path, listed, 0);
        m_pListingFind = nullptr;
        if (record != nullptr) {
            changed = true;
            added.push_back(record);
            if (record->m_nIsImage == 1)
                ++m_folderCount.images;
        }
    }
    if (m_bEarlierFileRules)
        m_folderCount.images = m_nFileCount;
    UnlockList();
    if (!deselected.empty()) {
        // The parent gets copies because the records may be deleted by now. m_multiFile is a
        // member with other uses, so it is emptied before, to report only this update's removals,
        // and again afterwards. m_nSelected is the number still selected.
        m_multiFile.Empty();
        for (OvkNMultiFileData* copy : deselected)
            m_multiFile.Append(copy);
        m_multiFile.m_nSelected = static_cast<int>(m_listSel.GetCount());
        SendToParent(kOvkNNotifySelection, reinterpret_cast<LPARAM>(&m_multiFile));
        m_multiFile.Empty();
    }
    if (changed) {
        RequestAllThumbnails(3, 0, FALSE);
        m_sizeVirtual = CalcVirtualDisplayArea();
        if (m_hWnd != nullptr) {
            Invalidate();
            if (m_bVScroll) {
                CRect client;
                GetClientRect(&client);
                int position = scrollY;
                // Keeps the old position within the new extent. With a client height of 400 and an
                // old position of 700, content 1000 high gives 600, and content 300 high gives
                // -100, which is raised to 0 below.
                if (m_sizeVirtual.cy < client.Height() + position)
                    position = m_sizeVirtual.cy - client.Height();
                if (position < 0)
                    position = 0;
                Scroll(int(position * m_dScrollScale));
            }
        }
        UpdateVisibleRange();
        SendToParent(kOvkNNotifyFolderCount, reinterpret_cast<LPARAM>(&m_folderCount));
    }
    // Selects the awaited item, gives it the focus and opens its name for editing. Only items
    // added by this update are searched, so an older one of the same name is not touched. The
    // awaited name is dropped after this one search, found or not, but it is kept for a later
    // update if nothing was added now.
    if (changed && selectNew && !m_bEarlierFileRules && !added.empty() && !m_strSelectAfterUpdate.IsEmpty()) {
        const CString wanted = OvkYFile::GetFileTitle(m_strSelectAfterUpdate, false);
        for (OvkNFileData* record : added) {
            // Compared without case: the wanted name may come lower-cased.
            if (OvkZMbcs::CompareNoCase(record->m_strName, wanted) != 0)
                continue;
            const int i = IndexOf(record);
            if (i < 0)
                break;
            SelectItem(i, TRUE);
            m_nFocus = i;
            m_nPressIndex = i;
            EnsureFocusVisible(TRUE, TRUE);
            BeginRename();
            break;
        }
        m_strSelectAfterUpdate.Empty();
    }
    // The count is above 1 when further updates were asked for meanwhile. One posted notice stands
    // for them all: a count of 4 still leads to one repeat. It is handled after the count is back
    // at 0, so the repeated update can start.
    if (*nesting > 1 && m_hWnd != nullptr)
        PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyChanged, 0);
    *nesting = 0;
    ::SetCursor(oldCursor);
}

// Adds a single path without reading the folder again. A shortcut is shown for its target if that
// can be found, otherwise for itself. The record goes to the end of the list and stays owned by
// the grid; null means that AddFiles refused the path.
OvkNFileData* OvkNThumbnailWnd2::AddFile(CString path)
{
    CString target = path;
    if (m_bResolveShortcuts && OvkNIsShortcutFile(path))
        target = OvkNGetLinkTarget(path);
    if (target.IsEmpty())
        target = path;
    LockList();
    OvkNFileData* record = AddFiles(OvkYFile::GetFileTitle(path, false), target, path, 0);
    if (record != nullptr) {
        ++m_folderCount.entries;
        // Under the earlier rules images is the number of all items. Otherwise an entry counts as
        // a folder or as an image, and an internal kind counts as neither.
        if (m_bEarlierFileRules)
            m_folderCount.images = m_nFileCount;
        else if (record->m_dwFlags & kOvkNFlagContainer)
            ++m_folderCount.folders;
        else if (record->m_nIsImage == 1)
            ++m_folderCount.images;
    }
    UnlockList();
    if (record == nullptr)
        return nullptr;
    RequestThumbnail(record, 3, 0, FALSE);
    CheckSize();
    SendToParent(kOvkNNotifyFolderCount, reinterpret_cast<LPARAM>(&m_folderCount));
    return record;
}

// Deletes the record at once and does not ask the worker for it. The caller must first make sure
// that the worker no longer holds it and must take the list lock, as RemoveFileRecord does. An
// unknown record is ignored.
void OvkNThumbnailWnd2::RemoveFile(OvkNFileData* record)
{
    const int index = IndexOf(record);
    if (index < 0)
        return;
    if (POSITION pos = m_listSel.Find(record))
        m_listSel.RemoveAt(pos);
    if (POSITION pos = m_listPrevSel.Find(record))
        m_listPrevSel.RemoveAt(pos);
    if (POSITION pos = m_listCut.Find(record))
        m_listCut.RemoveAt(pos);
    m_arrFiles.erase(m_arrFiles.begin() + index);
    // Has to come before the deletion, while the pointer still names a living record.
    if (m_pThumbThread != nullptr)
        m_pThumbThread->DropReports(record);
    DeleteOvkNFileData(record);
    m_nFileCount = GetFileCount();
    LockRecord();
    for (int i = index; i < m_nFileCount; ++i)
        m_arrFiles[size_t(i)]->m_nIndex = i;
    UnlockRecord();
    // The focus follows its item: with the focus at 5, removing item 3 moves it to 4, and removing
    // item 5 itself leaves none (-1).
    if (m_nFocus == index)
        m_nFocus = -1;
    else if (m_nFocus > index)
        --m_nFocus;
    if (m_nAnchor >= m_nFileCount)
        m_nAnchor = -1;
    // The top and bottom indexes still describe the view before the removal, because
    // UpdateVisibleRange runs last. They tell whether the removed item was on screen.
    if (m_hWnd != nullptr && index >= m_nTopIndex && index <= m_nBottomIndex)
        Invalidate();
    m_sizeVirtual = CalcVirtualDisplayArea();
    UpdateVisibleRange();
}

// Takes one item off the grid, returning 0 for null or an unknown record and 1 otherwise. A result
// of 1 does not mean that the record is deleted: one that the worker is busy with is only marked
// and unselected, as in MergeFolderContents, and remains in the list for now.
int OvkNThumbnailWnd2::RemoveFileRecord(OvkNFileData* record)
{
    if (record == nullptr || IndexOf(record) < 0)
        return 0;
    LockRecord();
    bool stays = false;
    if (record->m_nState == kOvkNStateQueued && m_pThumbThread != nullptr)
        stays = !m_pThumbThread->Withdraw(record, TRUE, FALSE);
    else if (record->m_nState == kOvkNStateMaking || record->m_nState == kOvkNStateRemakeAsked ||
             record->m_nState == kOvkNStateMakingPaused)
        record->m_nState = kOvkNStateWithdrawAsked, stays = true;
    if (stays)
        record->m_bSelected = 0;
    // Read now because RemoveFile deletes the record before the image count is corrected.
    const int wasImage = record->m_nIsImage;
    UnlockRecord();
    if (POSITION pos = m_listSel.Find(record)) {
        m_listSel.RemoveAt(pos);
        NotifySelectionChange(-1);
    }
    if (!stays) {
        LockList();
        RemoveFile(record);
        UnlockList();
        CheckSize();
        if (wasImage == 1 && !m_bEarlierFileRules)
            --m_folderCount.images;
    }
    --m_folderCount.entries;
    if (m_bEarlierFileRules)
        m_folderCount.images = m_nFileCount;
    SendToParent(kOvkNNotifyFolderCount, reinterpret_cast<LPARAM>(&m_folderCount));
    return 1;
}

void OvkNThumbnailWnd2::StopFolderWatch(BOOL stopWatcher)
{
    // The watcher is ended before its handle is closed, since closing a handle that a thread is
    // still waiting on has undefined results.
    if (stopWatcher)
        m_threadFolderWatch.StopRun(INFINITE);
    if (m_hChangeNotify != nullptr) {
        ::FindCloseChangeNotification(m_hChangeNotify);
        // Cleared so that a second call does not close the same handle twice.
        m_hChangeNotify = nullptr;
    }
}

void OvkNThumbnailWnd2::StartFolderWatch()
{
    StopFolderWatch(TRUE);
    CString path = m_strFolder;
    // A bare "c:" means the current directory of that drive, so the separator is needed to watch
    // its root.
    if (ovkn_thumb_files::IsDriveName(path))
        path += "\\";
    if (path.IsEmpty())
        return;
    // FALSE limits the watch to the folder itself, without its subfolders. A failed call gives
    // INVALID_HANDLE_VALUE, which is turned into null because the other code tests for null; the
    // grid then works without a watch.
    HANDLE handle = ::FindFirstChangeNotificationA(path, FALSE, m_dwNotifyFilter);
    m_hChangeNotify = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    if (m_hChangeNotify != nullptr)
        m_threadFolderWatch.StartRun();
}

void OvkNThumbnailWnd2::SetShowFolders(BOOL show)
{
    const BOOL old = m_bShowFolders;
    m_bShowFolders = show ? 1 : 0;
    // The bits are those of FindFirstChangeNotification: file names (1), folder names (2),
    // attributes (4) and sizes (8). Without folders the 2 is left out, giving 13. The value is
    // used when StartFolderWatch next opens a handle.
    m_dwNotifyFilter = show ? 15 : 13;
    // The member was set to exactly 0 or 1 above, so passing some other non-zero value while
    // folders are already shown does not cause an update.
    if (old != m_bShowFolders)
        UpdateImageFiles(FALSE);
}

// Appends to the arrays without clearing them and returns the whole size of paths: two paths
// already there and five items give 7. The paths are the lower-cased listed ones, and data, if
// given, receives one value for each item in the same order.
int OvkNThumbnailWnd2::GetAllFiles(CStringArray* paths, CPtrArray* data)
{
    if (paths == nullptr)
        return 0;
    for (OvkNFileData* record : m_arrFiles) {
        paths->Add(record->m_strShellPath);
        if (data != nullptr)
            data->Add(reinterpret_cast<void*>(static_cast<DWORD_PTR>(record->m_dwItemData)));
    }
    CloseImageInfo();
    return static_cast<int>(paths->GetSize());
}

// Assigns the values by position, in the order GetAllFiles hands them out, so the list must not
// have been sorted or changed in between. The shorter side sets the limit: four values for ten
// items change the first four.
void OvkNThumbnailWnd2::SetAllItemData(const CPtrArray* data)
{
    if (data == nullptr)
        return;
    LockList();
    LockRecord();
    const size_t n = std::min(m_arrFiles.size(), static_cast<size_t>(data->GetSize()));
    for (size_t i = 0; i < n; ++i)
        m_arrFiles[i]->m_dwItemData = static_cast<DWORD>(
            reinterpret_cast<DWORD_PTR>(data->GetAt(static_cast<INT_PTR>(i))));
    UnlockRecord();
    UnlockList();
}

// The state argument works both ways. A 1 on entry looks through all items for this exact shell
// path, which must be lower-cased because the stored ones are; any other value, or null, looks
// only through the selection by path, ignoring case. On return it holds the record's state, or is
// unchanged if nothing was found. The picture is a duplicate for the caller, or null if there is
// none.
OvkZTccb* OvkNThumbnailWnd2::GetThumbnailCopy(CString path, int* state, int* rotation)
{
    const bool byShellPath = state != nullptr && *state == 1;
    OvkZTccb* copy = nullptr;
    LockList();
    OvkNFileData* found = nullptr;
    if (byShellPath) {
        for (OvkNFileData* record : m_arrFiles)
            if (strcmp(record->m_strShellPath, path) == 0) {
                found = record;
                break;
            }
    } else {
        for (POSITION pos = m_listSel.GetHeadPosition(); pos != nullptr && found == nullptr;) {
            OvkNFileData* record = static_cast<OvkNFileData*>(m_listSel.GetNext(pos));
            if (OvkZMbcs::CompareNoCase(record->m_strPath, path) == 0)
                found = record;
        }
    }
    if (found != nullptr) {
        // State, rotation and picture are read under one lock, so they belong together and the
        // thumbnail cannot be exchanged while it is copied.
        LockRecord();
        if (state != nullptr)
            *state = found->m_nState;
        if (rotation != nullptr)
            *rotation = found->m_nRotation;
        if (found->m_pThumbnail != nullptr && found->m_pThumbnail->GetSection() != nullptr)
            copy = found->m_pThumbnail->GetSection()->DuplicateTccb(found->m_pThumbnail);
        UnlockRecord();
    }
    UnlockList();
    return copy;
}

// Orders two records for the sort, negative meaning that a comes first. Containers precede
// everything else, then the chosen key decides, then the name. Null records compare as equal.
int OvkNThumbnailWnd2::CompareFunc(OvkNFileData* a, OvkNFileData* b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    const int key = m_nSortKey;
    // Picture sizes and kind texts are read without the record lock (they
    // may open the file); the answers are stored under it.
    if (key == 1) {
        // The rectangle (0, 0, -1, -1) means that the size is not known yet, so an image is read
        // for its size once and not at every comparison. If it stays unknown, the area below comes
        // to (-1) * (-1) = 1, which sorts it among the smallest.
        for (OvkNFileData* r : {a, b}) {
            if (r->m_rcImage.left == 0 && r->m_rcImage.top == 0 && r->m_rcImage.right == -1 &&
                r->m_rcImage.bottom == -1 && r->m_nIsImage == 1)
                (void)OvkNFileData::GetFileImageSize(r, m_pReaderAccess, m_pProgress, TRUE, nullptr);
        }
    } else if (key == 3) {
        for (OvkNFileData* r : {a, b}) {
            if (r->m_strTypeText.IsEmpty()) {
                const CString text = GetFileKindText(r);
                LockRecord();
                r->m_strTypeText = text;
                UnlockRecord();
            }
        }
    }
    LockRecord();
    const int fa = static_cast<int>(a->m_dwFlags & kOvkNFlagContainer);
    const int fb = static_cast<int>(b->m_dwFlags & kOvkNFlagContainer);
    if (fa != fb) {
        UnlockRecord();
        // Returned before the direction is applied, so containers come first in descending order
        // too: if only b is one, the result is positive and b goes ahead.
        return fb - fa;
    }
    const int g = m_bSortNatural ? OvkZMbcs::CompareForSort(a->m_strName, b->m_strName)
                                 : OvkZMbcs::CompareNoCase(a->m_strName, b->m_strName);
    int c = 0;
    switch (key) {
    case 1: {
        // 64-bit areas: a panorama's pixel count passes 2^31.
        const int64_t areaA = int64_t(a->m_rcImage.bottom - a->m_rcImage.top) *
                              (a->m_rcImage.right - a->m_rcImage.left);
        const int64_t areaB = int64_t(b->m_rcImage.bottom - b->m_rcImage.top) *
                              (b->m_rcImage.right - b->m_rcImage.left);
        c = areaA < areaB ? -1 : areaA > areaB ? 1 : 0;
        break;
    }
    case 2:
        c = a->m_nFileSize < b->m_nFileSize ? -1 : a->m_nFileSize > b->m_nFileSize ? 1 : 0;
        break;
    case 3:
        c = OvkZMbcs::CompareNoCase(a->m_strTypeText, b->m_strTypeText);
        break;
    case 4:
        c = a->m_timeModified == b->m_timeModified ? 0 : a->m_timeModified < b->m_timeModified ? -1 : 1;
        break;
    // Key 0 and unknown keys leave c at 0, so the name comparison decides alone.
    default:
        c = 0;
        break;
    }
    // Each of the five keys has its own direction. The range test protects the array, and a key
    // outside it sorts ascending.
    const BOOL ascending = key >= 0 && key < 5 ? m_abSortAscending[key] : TRUE;
    UnlockRecord();
    // The name breaks ties and is reversed together with the key: in descending order of size,
    // files of equal size run from z to a.
    const int r = c != 0 ? c : g;
    return ascending ? r : -r;
}
