// The colour-class file: reading, parsing, the whole-file replacement and
// the merge of one file's class that search results and moved files use.
#include "CBCT_ClassFile.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "OvkZTempFile.h"

#include <stdlib.h>

namespace {
namespace cbct_class_file {

// A class file beyond this size is none this program wrote.
const LONGLONG kMaxClassFileSize = 4 * 1024 * 1024;
// A line longer than a path and a class number is junk.
const size_t kMaxLineLength = MAX_PATH + 32;

}  // namespace cbct_class_file
}  // namespace

CString CBCT_ClassFile::TrimFolder(CString folder)
{
    if (CBCT_Calc::CheckBackSlash(folder))
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

CString CBCT_ClassFile::GetPath(CString folder)
{
    CString path;
    path.Format("%s\\%s", static_cast<const char*>(TrimFolder(folder)),
                static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(38004)));
    return path;
}

BOOL CBCT_ClassFile::IsFolder(const CString& folder)
{
    if (folder.IsEmpty())
        return FALSE;
    const DWORD attributes = GetFileAttributesA(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file is read in one piece and then cut at each line feed. Read and MergeClass both build on
// this, so they see the same lines with the same junk left out.
bool CBCT_ClassFile::ReadLines(const CString& path, std::vector<std::string>* lines)
{
    using namespace cbct_class_file;
    lines->clear();
    // Sharing for write as well as read lets the file be opened while another handle that shares
    // reading is writing to it.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    std::string content;
    bool ok = GetFileSizeEx(file, &size) != 0;
    // A size of zero must not get past this test, since content[0] needs at least one byte. An
    // empty file leaves ok true and returns success with no lines.
    if (ok && size.QuadPart > 0 && size.QuadPart <= kMaxClassFileSize) {
        content.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(file, &content[0], static_cast<DWORD>(content.size()), &read, nullptr) != 0;
        // The file may have shrunk since its size was asked, so the buffer is cut to the bytes
        // that arrived. After a failed read it is emptied and the loop below adds nothing.
        content.resize(ok ? read : 0);
    }
    CloseHandle(file);
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() <= kMaxLineLength && line.find('\0') == std::string::npos)
            lines->push_back(line);
        // For "a.jpg 1\r\nb.jpg 2" the first line feed is at 8, so the next line starts at 9. The
        // second search finds none, end becomes 16 and start 17, which ends the loop. A final line
        // feed therefore adds no empty line.
        start = end + 1;
    }
    return ok;
}

CBCT_ClassLine CBCT_ClassFile::ParseLine(const std::string& line)
{
    CBCT_ClassLine entry;
    // File names can hold blanks, so the split is at the last one: "my photo.jpg 3" splits at
    // index 12 into "my photo.jpg" and class 3. Text that is not a number gives class 0, as atoi
    // does.
    const size_t blank = line.rfind(' ');
    if (blank == std::string::npos) {
        entry.classNo = atoi(CBCT_Calc::GetSpaceString(line.c_str()));
        return entry;
    }
    entry.name = line.substr(0, blank).c_str();
    entry.classNo = atoi(CBCT_Calc::GetSpaceString(line.substr(blank + 1).c_str()));
    return entry;
}

bool CBCT_ClassFile::Read(const CString& path, std::vector<CBCT_ClassLine>* entries)
{
    entries->clear();
    std::vector<std::string> lines;
    if (!ReadLines(path, &lines))
        return false;
    for (const std::string& line : lines)
        entries->push_back(ParseLine(line));
    return true;
}

bool CBCT_ClassFile::Replace(const CString& path, const std::string& content)
{
    const DWORD attributes = GetFileAttributesA(path);
    // DeleteFileA refuses a read-only file, so the attribute has to go before the empty-content
    // branch.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (content.empty()) {
        // A file in use stays; the caller keeps its list entry.
        return attributes == INVALID_FILE_ATTRIBUTES || DeleteFileA(path) != 0;
    }
    OvkZReplacement replacement;
    HANDLE file = replacement.Begin(path, GENERIC_WRITE, 0);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // WriteFile can succeed with fewer bytes than asked, so the count is compared too. Finish runs
    // after a failed write as well and learns from ok whether the new file may take the old one's
    // place.
    const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                    written == content.size();
    return replacement.Finish(ok);
}

bool CBCT_ClassFile::MergeClass(const CString& folderIn, const CString& name, int classNo)
{
    const CString folder = TrimFolder(folderIn);
    if (!IsFolder(folder) || !CBCT_Calc::IsWirteOKFolder(folder))
        return false;
    const CString path = GetPath(folder);
    CString own;
    own.Format("%s %d", static_cast<const char*>(name), classNo);
    std::string content;
    std::vector<std::string> lines;
    // In a folder without a class file the read fails, and the new file starts as this one line.
    if (!ReadLines(path, &lines)) {
        content = static_cast<const char*>(own);
    } else {
        bool matched = false;
        for (const std::string& line : lines) {
            // The line keeps its place and takes the caller's spelling of the name. With "a.jpg 1"
            // and "B.JPG 2" in the file, merging b.jpg with class 4 writes "a.jpg 1" and "b.jpg
            // 4". If the name occurs twice, both lines are replaced.
            if (ParseLine(line).name.CompareNoCase(name) == 0) {
                content += static_cast<const char*>(own);
                matched = true;
            } else {
                content += line;
            }
            // The line feed is put back even after a last line that had none, so that an appended
            // entry starts on a line of its own.
            content += '\n';
        }
        if (!matched)
            content += static_cast<const char*>(own);
    }
    if (!Replace(path, content))
        return false;
    // The folder is listed only after the file is in place. Without an application object the
    // merge still counts as done.
    if (CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp())
        app->AddClassFolder(folder);
    return true;
}
