// The class-folder list: the folders that hold a colour-class file, kept in
// a text file of the common application-data folder (one path per line,
// line feeds only).
#include "CBCT_ApplicationApp.h"

#include "CBCT_Calc.h"
#include "OvkZTempFile.h"

#include <string>
#include <vector>

namespace {

// A list file beyond this size is no list this program wrote.
const LONGLONG kMaxListFileSize = 16 * 1024 * 1024;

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
