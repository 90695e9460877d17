// The class-folder list: the folders that hold a colour-class file, kept in
// a text file of the common application-data folder (one path per line,
// line feeds only); deleting class files, carrying classes of moved files
// into their new folders, and the collections' membership test.
#include "CBCT_ApplicationApp.h"

#include "CBCT_Calc.h"
#include "CBCT_ClassFile.h"
#include "CBCT_FileData.h"
#include "OvkZTempFile.h"

#include <string>
#include <vector>

namespace {
namespace cbct_app_class_folders {

// A list file beyond this size is no list this program wrote.
const LONGLONG kMaxListFileSize = 16 * 1024 * 1024;

}  // namespace cbct_app_class_folders
}  // namespace

CString CBCT_ApplicationApp::GetClassFolderFilePath()
{
    CString folder;
    if (!GetCommonFolderPath(4, folder))
        return CString();
    return folder + "\\" + LoadStringData(38003);
}

void CBCT_ApplicationApp::AddClassFolder(CString folder)
{
    if (CBCT_Calc::CheckBackSlash(folder))
        folder = folder.Left(folder.GetLength() - 1);
    for (INT_PTR i = 0; i < m_ClassFolders.GetSize(); ++i) {
        if (m_ClassFolders[i].CompareNoCase(folder) == 0)
            return;
    }
    m_ClassFolders.Add(folder);
}

void CBCT_ApplicationApp::ReadClassFolderFile()
{
    using namespace cbct_app_class_folders;
    m_ClassFolders.RemoveAll();
    const CString path = GetClassFolderFilePath();
    if (path.IsEmpty())
        return;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;  // missing or locked: an empty list serves
    LARGE_INTEGER size = {};
    std::string content;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxListFileSize) {
        content.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file, &content[0], static_cast<DWORD>(content.size()), &read, nullptr))
            read = 0;
        content.resize(read);
    }
    CloseHandle(file);
    // One path per line; a carriage return before the line feed is no part
    // of the path, and an empty line names no folder.
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.find('\0') == std::string::npos)
            m_ClassFolders.Add(CString(line.c_str()));
        start = end + 1;
    }
}

void CBCT_ApplicationApp::CreateClassFolderFile()
{
    const CString path = GetClassFolderFilePath();
    if (path.IsEmpty())
        return;
    std::string content;
    for (INT_PTR i = 0; i < m_ClassFolders.GetSize(); ++i) {
        CString folder = m_ClassFolders[i];
        if (CBCT_Calc::CheckBackSlash(folder))
            folder = folder.Left(folder.GetLength() - 1);
        content += static_cast<const char*>(folder);
        content += '\n';
    }
    if (content.empty()) {
        DeleteFileA(path);
        return;
    }
    // The whole list goes into a new file beside the old one, which it
    // replaces only when written: a full disk leaves the old list.
    OvkZReplacement replacement;
    HANDLE file = replacement.Begin(path, GENERIC_WRITE, 0);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                    written == content.size();
    replacement.Finish(ok);
}

void CBCT_ApplicationApp::DelClassDataFile(CString folder)
{
    for (INT_PTR i = 0; i < m_ClassFolders.GetSize(); ++i) {
        if (m_ClassFolders[i].CompareNoCase(folder) == 0) {
            m_ClassFolders.RemoveAt(i);
            return;
        }
    }
}

void CBCT_ApplicationApp::CopyClassFolderArray(CStringArray* folders)
{
    if (folders == nullptr)
        return;
    for (INT_PTR i = 0; i < m_ClassFolders.GetSize(); ++i)
        folders->Add(m_ClassFolders[i]);
}

void CBCT_ApplicationApp::DeleteAllClassDataFile()
{
    for (INT_PTR i = 0; i < m_ClassFolders.GetSize(); ++i) {
        const CString folder = CBCT_ClassFile::TrimFolder(m_ClassFolders[i]);
        if (!CBCT_ClassFile::IsFolder(folder) || !CBCT_Calc::IsWirteOKFolder(folder))
            continue;
        // A file in use stays where it is; the others still go.
        (void)CBCT_ClassFile::Replace(CBCT_ClassFile::GetPath(folder), std::string());
    }
    m_ClassFolders.RemoveAll();
}

namespace {
namespace cbct_app_class_folders {

// Removes the class files found under the places; with a date only those
// last written on or before it. A removed file's folder leaves the list.
void RemoveClassFiles(CBCT_ApplicationApp* app, const CStringArray& places, const COleDateTime* date)
{
    const CString name = CBCT_ApplicationApp::LoadStringData(38004);
    for (INT_PTR p = 0; p < places.GetSize(); ++p) {
        CStringArray found;
        CBCT_Calc::SearchFiles(places[p], &found, name, 1, 0, 1);
        for (INT_PTR i = 0; i < found.GetSize(); ++i) {
            const CString& path = found[i];
            if (CBCT_Calc::GetFileNameExt(path).CompareNoCase(name) != 0)
                continue;
            if (date != nullptr) {
                COleDateTime written;
                if (!CBCT_Calc::GetUpdateTime(path, written, nullptr) || written > *date)
                    continue;
            }
            if (CBCT_ClassFile::Replace(path, std::string()))
                app->DelClassDataFile(CBCT_ClassFile::TrimFolder(CBCT_Calc::GetFolderPath(path)));
        }
    }
}

void PlacesOf(CString folder, int allDrives, CStringArray* places)
{
    if (!allDrives) {
        places->Add(CBCT_ClassFile::TrimFolder(folder));
        return;
    }
    char drives[512] = "";
    const DWORD length = GetLogicalDriveStringsA(sizeof drives, drives);
    if (length == 0 || length >= sizeof drives)
        return;
    for (const char* d = drives; *d != '\0'; d += strlen(d) + 1)
        places->Add(d);
}

}  // namespace cbct_app_class_folders
}  // namespace

void CBCT_ApplicationApp::DeleteClassDataFile(CString folder, int allDrives)
{
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    CStringArray places;
    cbct_app_class_folders::PlacesOf(folder, allDrives, &places);
    cbct_app_class_folders::RemoveClassFiles(this, places, nullptr);
    SetCursor(previous);
}

void CBCT_ApplicationApp::DeleteClassDataFile(CString folder, COleDateTime date, int allDrives)
{
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    CStringArray places;
    cbct_app_class_folders::PlacesOf(folder, allDrives, &places);
    cbct_app_class_folders::RemoveClassFiles(this, places, &date);
    SetCursor(previous);
}

void CBCT_ApplicationApp::SaveRandClassData(CPtrArray* records)
{
    if (records == nullptr)
        return;
    for (INT_PTR i = 0; i < records->GetSize(); ++i) {
        const CBCT_FileData* record = static_cast<const CBCT_FileData*>(records->GetAt(i));
        if (record == nullptr || record->m_nColorClass == 128 || record->GetPath().IsEmpty())
            continue;
        const CString path = record->GetPath();
        (void)CBCT_ClassFile::MergeClass(CBCT_Calc::GetFolderPath(path), CBCT_Calc::GetFileNameExt(path),
                                         record->m_nColorClass);
    }
}

int CBCT_ApplicationApp::CheckCollection(CString path)
{
    int found = 0;
    for (INT_PTR i = 0; i < m_CollectionA.GetSize() && !(found & 1); ++i)
        if (m_CollectionA[i].CompareNoCase(path) == 0)
            found |= 1;
    for (INT_PTR i = 0; i < m_CollectionB.GetSize() && !(found & 2); ++i)
        if (m_CollectionB[i].CompareNoCase(path) == 0)
            found |= 2;
    return found;
}
