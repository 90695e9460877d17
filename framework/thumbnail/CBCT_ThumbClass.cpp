// The grid's colour classes: the class list of the shown folder, read from
// and written to the folder's class file, and the class of each item.
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_ClassFile.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbItemData.h"
#include "CBCT_ThumbnailWnd.h"
#include "OvkNFileData.h"

#include <new>
#include <string>
#include <vector>

namespace {
namespace cbct_thumb_class {

// A folder of that name does not count as a file.
BOOL FileExists(const CString& path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace cbct_thumb_class
}  // namespace

CString CBCT_ThumbnailWnd::GetClassDataFilePath(CString folder)
{
    return CBCT_ClassFile::GetPath(folder);
}

// Null for an index out of range. The entry still belongs to the list and is gone after
// ClearClassList.
CBCT_FileData* CBCT_ThumbnailWnd::GetClassDataAt(int index) const
{
    if (index < 0 || index >= GetClassDataCount())
        return nullptr;
    return static_cast<CBCT_FileData*>(m_arrClassData[index]);
}

// The array holds plain pointers and owns the entries, so each is deleted before the array is
// emptied.
void CBCT_ThumbnailWnd::ClearClassList()
{
    for (INT_PTR i = 0; i < m_arrClassData.GetSize(); ++i)
        delete static_cast<CBCT_FileData*>(m_arrClassData[i]);
    m_arrClassData.RemoveAll();
}

// 128 is the answer for a name without an entry, and CreateClassDataFile writes no line for that
// value. The first entry that matches wins, case ignored.
int CBCT_ThumbnailWnd::FindClassOf(const CString& name) const
{
    for (int i = 0; i < GetClassDataCount(); ++i) {
        const CBCT_FileData* entry = GetClassDataAt(i);
        if (entry->m_strFileName.CompareNoCase(name) == 0)
            return entry->m_nColorClass;
    }
    return 128;
}

// The old list goes first, so a path that is no folder, or a folder without a readable class file,
// ends with an empty list instead of the previous folder's classes.
void CBCT_ThumbnailWnd::ReadClassDataFile(CString folder)
{
    ClearClassList();
    folder = CBCT_ClassFile::TrimFolder(folder);
    if (!CBCT_ClassFile::IsFolder(folder))
        return;
    // Settled before the class file is read, so it also holds for a folder that has no such file
    // yet. CreateClassDataFile writes nothing while it is set.
    m_bReadOnly = CBCT_Calc::IsWirteOKFolder(folder) ? 0 : 1;
    std::vector<CBCT_ClassLine> entries;
    if (!CBCT_ClassFile::Read(CBCT_ClassFile::GetPath(folder), &entries))
        return;
    for (const CBCT_ClassLine& line : entries) {
        CBCT_FileData* entry = new (std::nothrow) CBCT_FileData;
        if (entry == nullptr)
            break;
        entry->m_strFileName = line.name;
        entry->m_nColorClass = line.classNo;
        m_arrClassData.Add(entry);
    }
}

// Writes the class list of the given folder, or of the shown one when the argument is empty. With
// no folder at all the list belongs to a search result, and each entry goes to its own folder's
// file.
void CBCT_ThumbnailWnd::CreateClassDataFile(CString folder)
{
    using namespace cbct_thumb_class;
    if (folder.IsEmpty())
        folder = GetFolderPath();
    if (folder.IsEmpty()) {
        CreateClassDataFileSearch();
        return;
    }
    if (m_bReadOnly)
        return;
    folder = CBCT_ClassFile::TrimFolder(folder);
    if (!CBCT_ClassFile::IsFolder(folder) || !CBCT_Calc::IsWirteOKFolder(folder))
        return;
    const CString path = CBCT_ClassFile::GetPath(folder);
    std::string old;
    std::vector<std::string> lines;
    const bool existed = CBCT_ClassFile::ReadLines(path, &lines);
    // Rebuilt with one line feed per line, the form the new content takes, so that the two texts
    // can be compared whole.
    for (const std::string& line : lines)
        old += line + "\n";
    std::string content;
    for (int i = 0; i < GetClassDataCount(); ++i) {
        const CBCT_FileData* entry = GetClassDataAt(i);
        CString file;
        file.Format("%s\\%s", static_cast<const char*>(folder), static_cast<const char*>(entry->m_strFileName));
        // Left out are entries without a usable name, files no longer in the folder and class 128.
        // With a.jpg at 4 and b.jpg at 128 the content is the single line "a.jpg 4".
        if (entry->m_strFileName.IsEmpty() || entry->m_strFileName == "---" || !FileExists(file) ||
            entry->m_nColorClass == 128)
            continue;
        CString line;
        line.Format("%s %d\n", static_cast<const char*>(entry->m_strFileName), entry->m_nColorClass);
        content += static_cast<const char*>(line);
    }
    // Nothing is written when the text has not changed, differences in case aside, nor when there
    // was no file and there is nothing to store.
    if (CString(old.c_str()).CompareNoCase(content.c_str()) == 0 && (existed || content.empty()))
        return;
    // The new content replaces the file in one step; a failed write keeps
    // the old file and its list entry.
    if (!CBCT_ClassFile::Replace(path, content))
        return;
    if (m_pApp != nullptr) {
        // The application's list of class folders follows the file: a folder whose last class has
        // gone is taken off it.
        if (content.empty())
            m_pApp->DelClassDataFile(folder);
        else
            m_pApp->AddClassFolder(folder);
    }
}

// Every entry is merged into the class file of its own folder, so entries need a full path here;
// those without one are passed over.
void CBCT_ThumbnailWnd::CreateClassDataFileSearch()
{
    for (int i = 0; i < GetClassDataCount(); ++i) {
        const CBCT_FileData* entry = GetClassDataAt(i);
        const CString path = entry->GetPath();
        if (path.IsEmpty())
            continue;
        (void)CBCT_ClassFile::MergeClass(CBCT_Calc::GetFolderPath(path), CBCT_Calc::GetFileNameExt(path),
                                         entry->m_nColorClass);
    }
}

// Changes the item in the grid and then the class list, in memory only; CreateClassDataFile does
// the writing. A path not in the grid changes nothing.
void CBCT_ThumbnailWnd::SetClassData(CString path, int classNo)
{
    int index = -1;
    // Filled while the list is locked, so the class list can be updated after the unlock without
    // touching the grid's record again.
    CBCT_FileData copy;
    LockList();
    for (int i = 0; i < GetFileCount(); ++i) {
        OvkNFileData* record = m_arrFiles[i];
        if (record->m_strPath.CompareNoCase(path) != 0)
            continue;
        CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(record->m_pAttached);
        if (data == nullptr) {
            data = new (std::nothrow) CBCT_FileData(path);
            if (data != nullptr) {
                data->m_strFileName = CBCT_Calc::GetFileNameExt(path);
                // The old attachment, null or of another type, is deleted only once its
                // replacement exists; if memory runs out the record keeps what it had.
                delete record->m_pAttached;
                record->m_pAttached = data;
            }
        }
        if (data != nullptr) {
            data->m_nColorClass = classNo;
            copy.CopyData(data);
            index = i;
        }
        break;
    }
    UnlockList();
    if (index < 0)
        return;
    const CString name = CBCT_Calc::GetFileNameExt(path);
    for (int i = 0; i < GetClassDataCount(); ++i) {
        CBCT_FileData* entry = GetClassDataAt(i);
        if (entry->m_strFileName.CompareNoCase(name) == 0) {
            entry->m_nColorClass = classNo;
            return;
        }
    }
    // No entry has this name yet, so the list gets its own copy; the item's data stays with the
    // grid record.
    CBCT_FileData* entry = new (std::nothrow) CBCT_FileData(copy);
    if (entry != nullptr) {
        if (entry->m_strFileName.IsEmpty() || entry->m_strFileName == "---")
            entry->m_strFileName = name;
        m_arrClassData.Add(entry);
    }
}

// Resets the items as well as the list, since each item holds its own copy of the class. The class
// file on disk is not touched.
void CBCT_ThumbnailWnd::DeleteClassData()
{
    LockList();
    for (OvkNFileData* record : m_arrFiles) {
        if (CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(record->m_pAttached))
            data->m_nColorClass = 128;
    }
    UnlockList();
    ClearClassList();
}

// Takes no lock itself. The pointer belongs to the grid's record, so the caller has to hold the
// list lock for as long as it uses it. Null also when the attached data is of another type.
CBCT_FileData* CBCT_ThumbnailWnd::GetBCTFileDataLocked(int index) const
{
    const OvkNFileData* record = GetFileData(index);
    return record != nullptr ? dynamic_cast<CBCT_FileData*>(record->m_pAttached) : nullptr;
}

// Null does not always mean lack of memory: a file hidden by the class filter gives it too. The
// class comes from the class list by name, so that list must be read before items are added.
OvkNFileData* CBCT_ThumbnailWnd::AddFileItem(const CString& path, BOOL folderItem)
{
    const CString name = CBCT_Calc::GetFileNameExt(path);
    CBCT_FileData* data = new (std::nothrow) CBCT_ThumbItemData(path);
    if (data == nullptr)
        return nullptr;
    data->m_strFileName = name;
    data->m_nFileType = CBCT_Calc::CheckFileType(path);
    data->m_nColorClass = FindClassOf(name);
    if (!folderItem && m_pApp != nullptr && m_pApp->GetClassPallet() && m_nThumbFeather != 2 && m_nThumbFeather != 3 &&
        m_nThumbFeather != 4 && m_nThumbFeather != 5 && !GetFolderPath().IsEmpty()) {
        const int filter = m_pApp->GetClassStatus(GetBrowseStatusForLayout(0));
        // Bit 0 of the filter lets every file through; otherwise the class must share a bit with
        // it. With filter 6, class 4 stays (4 & 6 is 4) and class 8 is dropped (8 & 6 is 0).
        if (!(filter & 1) && !(data->m_nColorClass & filter)) {
            delete data;
            return nullptr;
        }
    }
    OvkNFileData* record = NewFileData();
    if (record == nullptr) {
        // Not attached to a record yet, so it has to be freed here.
        delete data;
        return nullptr;
    }
    record->m_strName = name;
    record->m_strPath = path;
    // The base grid matches selections and drops by the listed path, kept
    // lower-cased as its own listing keeps it.
    record->m_strShellPath = path;
    record->m_strShellPath.MakeLower();
    record->m_strFolder = CBCT_Calc::GetFolderPath(path);
    if (!CBCT_Calc::CheckBackSlash(record->m_strFolder))
        record->m_strFolder += "\\";
    record->m_nState = folderItem ? 11 : 0;
    if (folderItem)
        record->m_dwFlags |= 0x10;
    // From here on the record owns the data; SetClassData deletes it through the record when it
    // puts in another.
    record->m_pAttached = data;
    // Comes last, so that the record enters the list with its paths, state and class complete.
    AppendFile(record);
    return record;
}
