// The grid's renames (one file through the in-place editor, batches from
// the rename dialogs, names changed elsewhere), its sort order and the
// quarter turns of thumbnails.
#include "CBCT_ThumbnailWnd.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "OvkNCatalogueUtil.h"
#include "OvkZString.h"
#include "OvkYTccb.h"
#include "OvkZTccbSection.h"

#include <shellapi.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {
namespace cbct_thumb_rename {

int ClassOf(const CBCT_FileData* data)
{
    return data->m_nColorClass == 2 || data->m_nColorClass == 4 || data->m_nColorClass == 8 ? data->m_nColorClass : 128;
}

// What the order of an item depends on, taken from its records once (under
// the list lock) rather than in every comparison of a sort.
struct SortKey {
    OvkNFileData* record = nullptr;  // not owned
    const char* name = "";           // the record's name, valid while the sort runs
    bool folder = false;
    bool hasData = false;  // a framework record is attached
    bool undated = false;  // its shooting date is "---"
    COleDateTime shootDate;
    int classNo = 128;
    int fileType = 0;
};

// How the keys are compared: the application's key (1 for the capture
// frame's grid), its direction and the name comparison of the grid.
struct SortRule {
    int key = 0;
    int direction = 1;
    bool natural = false;
};

SortKey MakeSortKey(OvkNFileData* record, int key)
{
    SortKey k;
    k.record = record;
    k.name = record->m_strName;
    k.folder = (record->m_dwFlags & 0x20) != 0;
    if (const CBCT_FileData* data = dynamic_cast<const CBCT_FileData*>(record->m_pAttached)) {
        k.hasData = true;
        if (key == 1) {
            k.undated = data->GetExifInfo(23) == "---";
            k.shootDate = data->m_ShootDate;
        }
        k.classNo = ClassOf(data);
        k.fileType = data->m_nFileType;
    }
    return k;
}

// The order of two items (negative: a first): folders first in both
// directions, then by the key with the name deciding ties, in the direction.
int CompareKeys(const SortKey& a, const SortKey& b, const SortRule& rule)
{
    if (a.folder != b.folder)
        return a.folder ? -1 : 1;
    const int n = rule.natural ? OvkZMbcs::CompareForSort(a.name, b.name) : OvkZMbcs::CompareNoCase(a.name, b.name);
    int result = 0;
    if (a.hasData != b.hasData) {
        result = a.hasData ? -1 : 1;
    } else if (!a.hasData) {
        result = n;  // by name, in the chosen direction like the rest
    } else if (rule.key == 1) {
        if (a.undated != b.undated)
            result = a.undated ? 1 : -1;
        else if (a.undated)
            result = n;
        else
            result = a.shootDate < b.shootDate ? -1 : (b.shootDate < a.shootDate ? 1 : 0);
    } else if (rule.key == 2) {
        result = a.classNo - b.classNo;
    } else if (rule.key == 3) {
        const int ta = a.fileType, tb = b.fileType;
        if ((ta == 0) != (tb == 0))
            result = ta == 0 ? 1 : -1;
        else
            result = ta == 0 ? n : ta - tb;
    }
    if (result == 0)
        result = n;
    return rule.direction == 0 ? -result : result;
}

// The rule the running qsort compares by (interface thread only).
SortRule g_sortRule;

int SortCallback(const void* a, const void* b)
{
    return CompareKeys(*static_cast<const SortKey*>(a), *static_cast<const SortKey*>(b), g_sortRule);
}

CString WithSlash(CString folder)
{
    if (!folder.IsEmpty() && !CBCT_Calc::CheckBackSlash(folder))
        folder += "\\";
    return folder;
}

bool PathExists(const CString& path)
{
    return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// One FO_RENAME of the shell, inside the modal lock; true when it renamed.
bool ShellRename(HWND owner, const CString& from, const CString& to)
{
    // The shell's lists end in two zero bytes.
    std::vector<char> source(from.GetLength() + 2, '\0'), target(to.GetLength() + 2, '\0');
    memcpy(source.data(), static_cast<const char*>(from), from.GetLength());
    memcpy(target.data(), static_cast<const char*>(to), to.GetLength());
    SHFILEOPSTRUCTA op = {};
    op.hwnd = owner;
    op.wFunc = FO_RENAME;
    op.pFrom = source.data();
    op.pTo = target.data();
    op.fFlags = FOF_ALLOWUNDO;
    CWnd* previous = CBCT_Calc::DoModalLock(CWnd::FromHandle(owner));
    const int result = ::SHFileOperationA(&op);
    CBCT_Calc::DoModalUnLock(previous);
    return result == 0 && !op.fAnyOperationsAborted;
}

}  // namespace cbct_thumb_rename
}  // namespace

int CBCT_ThumbnailWnd::IsAcceptableFileName(const CString& name)
{
    if (name.IsEmpty() || name == "." || name == "..")
        return 0;
    if (name.FindOneOf("\\/:") >= 0)
        return 0;
    return CBCT_Calc::NoUseString(name, 0);
}

// ---- sorting

void CBCT_ThumbnailWnd::InvokeSortCommand(int key, BOOL force)
{
    using namespace cbct_thumb_rename;
    if (key == 5) {
        UpdateFiles(1);
        return;
    }
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    if (key != m_nSortCommand || force)
        m_nSortCommand = key;
    // The shooting date is an Exif value: files listed without theirs are
    // read now.
    int sortKey = 0, direction = 1;
    if (m_pApp != nullptr)
        m_pApp->GetThumbSort(sortKey, direction);
    if (sortKey == 1 || m_nThumbFeather == 4)
        CompleteAllExif();
    // The items are compared as CompareFunc compares them, by keys taken
    // once an item under the list lock; the window lock keeps the item array
    // (and the names the keys point to) still while it is rebuilt.
    SortRule rule;
    rule.key = m_nThumbFeather == 4 ? 1 : sortKey;
    rule.direction = direction;
    rule.natural = m_bSortNatural != FALSE;
    LockWindow();
    std::vector<SortKey> keys;
    keys.reserve(m_arrFiles.size());
    LockList();
    for (OvkNFileData* record : m_arrFiles)
        keys.push_back(MakeSortKey(record, rule.key));
    UnlockList();
    const SortRule previous = g_sortRule;
    g_sortRule = rule;
    if (keys.size() > 1)
        std::qsort(keys.data(), keys.size(), sizeof(SortKey), &SortCallback);
    g_sortRule = previous;
    std::vector<OvkNFileData*> order;
    order.reserve(keys.size());
    for (const SortKey& k : keys)
        order.push_back(k.record);
    LockList();
    m_arrFiles.swap(order);
    for (size_t i = 0; i < m_arrFiles.size(); ++i)
        m_arrFiles[i]->m_nIndex = static_cast<int>(i);
    UnlockList();
    UnlockWindow();
    m_nFocus = -1;
    m_nAnchor = -1;
    m_nCurrentItem = -1;
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
    ::SetCursor(old);
}

void CBCT_ThumbnailWnd::UpdateSort()
{
    InvokeSortCommand(m_nSortCommand, TRUE);
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

int CBCT_ThumbnailWnd::CompareFunc(OvkNFileData* a, OvkNFileData* b)
{
    using namespace cbct_thumb_rename;
    if (a == nullptr || b == nullptr)
        return 0;
    SortRule rule;
    if (m_pApp != nullptr)
        m_pApp->GetThumbSort(rule.key, rule.direction);
    if (m_nThumbFeather == 4)
        rule.key = 1;
    rule.natural = m_bSortNatural != FALSE;
    LockList();
    const int result = CompareKeys(MakeSortKey(a, rule.key), MakeSortKey(b, rule.key), rule);
    UnlockList();
    return result;
}

// ---- renames

int CBCT_ThumbnailWnd::UpdateFileName(int index, CString newName)
{
    using namespace cbct_thumb_rename;
    if (index < 0 || index >= GetFileCount())
        return 0;
    LockList();
    OvkNFileData* record = m_arrFiles[index];
    const CString displayName = record->m_strName;
    const CBCT_FileData* data = dynamic_cast<const CBCT_FileData*>(record->m_pAttached);
    const CString recordPath = data != nullptr ? data->GetPath() : record->m_strPath;
    UnlockList();
    if (newName == displayName)
        return 0;
    // A separator, a colon, "." or ".." would make the new path name some
    // other file or folder: refuse before any path is built and let the
    // user try again.
    if (!IsAcceptableFileName(newName)) {
        if (m_editRename.m_hWnd != nullptr) {
            m_nPressIndex = index;
            BeginRename();
        }
        return 0;
    }
    CString folder = recordPath.IsEmpty() ? CString(GetFolderPath()) : CBCT_Calc::GetFolderPath(recordPath);
    folder = WithSlash(folder);
    const CString oldPath = folder + displayName, newPath = folder + newName;
    const CString oldExt = CBCT_Calc::GetEXT(displayName), newExt = CBCT_Calc::GetEXT(newName);
    const bool sameExt = oldExt.CompareNoCase(newExt) == 0;
    const bool shownType = IsValidFile(newPath) != 0;
    const bool locked = sameExt || shownType;
    if (locked)
        (void)LockUpdate(FALSE, 0);

    // Another file of the new name would be replaced or refused by the
    // shell; only a change of letter case may name the file itself.
    const bool clash = PathExists(newPath) && newPath.CompareNoCase(oldPath) != 0;
    // The worker's reads share the file's renaming, but a thumbnail being
    // made reads the file by its name more than once: as a rotation does,
    // the item's thumbnail waits until its record bears the new name.
    CPtrList paused;
    paused.AddTail(record);
    if (!clash)
        PauseThumbnails(&paused, TRUE);
    const bool renamed = !clash && ShellRename(m_hWnd, oldPath, newPath);

    m_multiFile.Empty();
    if (OvkNMultiFileData* before = new (std::nothrow) OvkNMultiFileData) {
        LockList();
        before->CopyFrom(record, FALSE);
        UnlockList();
        before->m_nChange = 1;
        m_multiFile.Append(before);
    }
    int answer = 1;
    bool committed = false;
    if (!renamed) {
        if (m_editRename.m_hWnd != nullptr) {
            m_nPressIndex = index;
            BeginRename();
        }
    } else if (PathExists(oldPath) && newName == displayName) {
        answer = 0;
    } else {
        if (!PathExists(oldPath) && GetImageInfo() != nullptr)
            CloseImageInfo();  // the entry of the old name goes with the file
        if (!sameExt && shownType) {
            CString lowerPath = newPath;
            lowerPath.MakeLower();
            CFileStatus status;
            COleDateTime time;
            (void)CBCT_Calc::GetUpdateTime(newPath, time, &status);
            LockList();
            const int keptIndex = record->m_nIndex;
            CBCT_FileData* own = dynamic_cast<CBCT_FileData*>(record->m_pAttached);
            if (own != nullptr) {
                own->SetPath(newPath);
                own->m_strFileName = newName;
                own->m_nFileType = CBCT_Calc::CheckFileType(newPath);
            }
            record->m_nIndex = keptIndex;
            record->m_strName = newName;
            record->m_bSelected = 1;
            record->m_strPath = lowerPath;
            record->m_strShellPath = lowerPath;
            record->m_nFileSize = static_cast<int>(status.m_size);
            UnlockList();
            RequestThumbnail(record, 3, 0, TRUE);
            if (m_hWnd != nullptr)
                InvalidateRect(GetItemRect(index), FALSE);
            committed = true;
        } else if (sameExt) {
            LockList();
            record->m_strName = newName;
            if (CBCT_FileData* own = dynamic_cast<CBCT_FileData*>(record->m_pAttached)) {
                own->SetPath(newPath);
                own->m_strFileName = newName;
            }
            if (newExt.CompareNoCase("lnk") != 0)
                record->m_strPath = newPath;
            UnlockList();
            if (m_hWnd != nullptr)
                InvalidateRect(GetFilenameRect(index), FALSE);
            committed = true;
        }
    }
    if (!clash)
        ResumeThumbnails(&paused);
    if (locked)
        (void)LockUpdate(TRUE, 0);
    if (committed) {
        m_editRename.CancelIfOpen();
        NotifyParent(kOvkNNotifyRenameCommitted, reinterpret_cast<LPARAM>(&m_editRename));
        if (OvkNMultiFileData* after = new (std::nothrow) OvkNMultiFileData) {
            LockList();
            after->CopyFrom(record, FALSE);
            UnlockList();
            after->m_nChange = 0;
            m_multiFile.Append(after);
        }
        m_multiFile.m_nSelected = GetSelectItemCount();
        NotifyParent(kOvkNNotifySelection, reinterpret_cast<LPARAM>(&m_multiFile));
    }
    return answer;
}

void CBCT_ThumbnailWnd::ChangeFileName(CPtrArray* pairs)
{
    using namespace cbct_thumb_rename;
    if (pairs == nullptr)
        return;
    CString propertyPath;
    for (int item = 0; item < GetFileCount(); ++item) {
        LockList();
        const OvkNFileData* record = m_arrFiles[item];
        const CBCT_FileData* data = dynamic_cast<const CBCT_FileData*>(record->m_pAttached);
        const CString itemPath = data != nullptr ? data->GetPath() : record->m_strPath;
        UnlockList();
        for (INT_PTR p = 0; p < pairs->GetSize(); ++p) {
            RenamePair* pair = static_cast<RenamePair*>(pairs->GetAt(p));
            if (pair == nullptr || pair->m_strOld.CompareNoCase(itemPath) != 0)
                continue;
            const CString oldPath = pair->m_strOld;
            const CString folder = WithSlash(CBCT_Calc::GetFolderPath(oldPath));
            const DWORD attributes = ::GetFileAttributesA(CBCT_Calc::GetFolderPath(oldPath));
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                pair->m_strNew = oldPath;
                continue;
            }
            if (::GetDriveTypeA(oldPath.Left(3)) == DRIVE_CDROM)
                continue;
            if (!IsAcceptableFileName(pair->m_strNew)) {
                pair->m_strNew = oldPath;  // refused before any path is built
                continue;
            }
            CString name = pair->m_strNew;
            if (PathExists(folder + name) && (folder + name).CompareNoCase(oldPath) != 0) {
                const CString title = CBCT_Calc::GetFilePathResolveExt(pair->m_strNew).IsEmpty()
                                          ? pair->m_strNew
                                          : CBCT_Calc::GetFilePathResolveExt(pair->m_strNew);
                const CString ext = CBCT_Calc::GetEXT(pair->m_strNew);
                for (int counter = 1;; ++counter) {
                    if (ext.IsEmpty())
                        name.Format("%s_%d", static_cast<const char*>(title), counter);
                    else
                        name.Format("%s_%d.%s", static_cast<const char*>(title), counter,
                                    static_cast<const char*>(ext));
                    if (!PathExists(folder + name) || counter >= 100000)
                        break;
                }
            }
            if (UpdateFileName(item, name) != 0 && PathExists(folder + name)) {
                pair->m_strNew = folder + name;
                if (m_pApp != nullptr) {
                    for (int which = 0; which < 2; ++which) {
                        CStringArray& list = m_pApp->GetCollection(which);
                        for (INT_PTR k = 0; k < list.GetSize(); ++k)
                            if (list[k].CompareNoCase(oldPath) == 0)
                                list[k] = pair->m_strNew;
                    }
                }
            } else {
                pair->m_strNew = oldPath;
            }
        }
    }
    (void)propertyPath;
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

namespace {
namespace cbct_thumb_rename {

// A pair's new full path and file name. After a batch rename on disk the
// pair holds the full new path rather than the name alone; both forms are
// taken (joining the old folder to a full path would make a path that
// names nothing).
void NewPathOf(const CBCT_ThumbnailWnd::RenamePair& pair, CString* path, CString* name)
{
    if (pair.m_strNew.Find('\\') >= 0) {
        *path = pair.m_strNew;
        *name = CBCT_Calc::GetFileNameExt(pair.m_strNew);
    } else {
        *path = WithSlash(CBCT_Calc::GetFolderPath(pair.m_strOld)) + pair.m_strNew;
        *name = pair.m_strNew;
    }
}

}  // namespace cbct_thumb_rename
}  // namespace

void CBCT_ThumbnailWnd::ChangeDispFileName(CPtrArray* pairs, int freePairs)
{
    if (pairs == nullptr)
        return;
    for (int i = 0; i < GetClassDataCount(); ++i) {
        CBCT_FileData* entry = GetClassDataAt(i);
        for (INT_PTR p = 0; p < pairs->GetSize(); ++p) {
            const RenamePair* pair = static_cast<const RenamePair*>(pairs->GetAt(p));
            if (pair != nullptr && entry->GetPath().CompareNoCase(pair->m_strOld) == 0) {
                CString newPath, newName;
                cbct_thumb_rename::NewPathOf(*pair, &newPath, &newName);
                entry->SetPath(newPath);
                entry->m_strFileName = newName;
                break;
            }
        }
    }
    CStringArray listed;
    (void)GetAllFiles(&listed, nullptr);
    for (INT_PTR p = 0; p < pairs->GetSize();) {
        RenamePair* pair = static_cast<RenamePair*>(pairs->GetAt(p));
        bool matched = false;
        if (pair != nullptr) {
            CString newPath, newName;
            cbct_thumb_rename::NewPathOf(*pair, &newPath, &newName);
            LockList();
            for (OvkNFileData* record : m_arrFiles) {
                if (record->m_strPath.CompareNoCase(pair->m_strOld) != 0)
                    continue;
                record->m_strPath = newPath;
                record->m_strShellPath = newPath;
                record->m_strName = newName;
                if (CBCT_FileData* own = dynamic_cast<CBCT_FileData*>(record->m_pAttached)) {
                    own->SetPath(newPath);
                    own->m_strFileName = newName;
                }
                matched = true;
            }
            UnlockList();
        }
        if (matched && freePairs) {
            delete pair;
            pairs->RemoveAt(p);
            continue;
        }
        ++p;
    }
    if (freePairs) {
        for (INT_PTR p = 0; p < pairs->GetSize(); ++p)
            delete static_cast<RenamePair*>(pairs->GetAt(p));
        pairs->RemoveAll();
    }
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

// ---- quarter turns

void CBCT_ThumbnailWnd::Rotate90(int index, int direction)
{
    // The selection is the records' marks (the mouse and the framework's
    // own selection both set them).
    std::vector<OvkNFileData*> items, selected;
    LockList();
    for (OvkNFileData* record : m_arrFiles)
        if (record->m_bSelected)
            selected.push_back(record);
    UnlockList();
    if (index == -1) {
        items = selected;
        if (items.empty())
            return;
    } else if (index >= 0 && index < GetFileCount()) {
        items.push_back(m_arrFiles[index]);
    } else {
        return;
    }
    const int angle = direction ? 90 : 270;
    BeginFileOperation(0);
    CPtrList paused;
    for (OvkNFileData* record : items)
        paused.AddTail(record);
    PauseThumbnails(&paused, TRUE);
    LockWindow();
    for (OvkNFileData* record : items) {
        LockList();
        record->m_nRotation += angle;
        if (record->m_nRotation > 359)
            record->m_nRotation -= 360;
        OvkZTccb* thumbnail = record->m_pThumbnail;
        UnlockList();
        if (thumbnail == nullptr)
            continue;
        OvkZTccb* turned = CBCT_Calc::CreateWhiteTccb(4);
        if (turned == nullptr)
            continue;
        if (!OvkNRotateTccb(angle, thumbnail, turned, nullptr, nullptr)) {
            CBCT_Calc::DeleteTccb(turned);
            continue;
        }
        bool placed = false;
        LockList();
        // A worker that replaced the thumbnail meanwhile keeps its picture.
        if (record->m_pThumbnail == thumbnail) {
            record->m_pThumbnail = turned;
            placed = true;
        }
        UnlockList();
        CBCT_Calc::DeleteTccb(placed ? thumbnail : turned);
        const int at = IndexOf(record);
        if (placed && at >= 0 && m_hWnd != nullptr)
            InvalidateRect(GetItemRect(at), FALSE);
    }
    m_multiFile.Empty();
    m_multiFile.m_nSelected = 0;
    for (OvkNFileData* record : selected) {
        if (OvkNMultiFileData* copy = new (std::nothrow) OvkNMultiFileData) {
            LockList();
            copy->CopyFrom(record, FALSE);
            UnlockList();
            copy->m_nChange = 2;
            m_multiFile.Append(copy);
        }
    }
    UnlockWindow();
    NotifyParent(kOvkNNotifySelection, reinterpret_cast<LPARAM>(&m_multiFile));
    ResumeThumbnails(&paused);
    (void)EndFileOperation(0);
}
