// OvkYFile: opening with CreateFileA, file status, full paths and the path
// helpers of the Windows layer.
#include "OvkYFile.h"

#include <stdarg.h>
#include <string.h>

#include "OvkYPathParts.h"
#include "OvkZString.h"

namespace {
namespace ovky_file {

bool HasWildcards(const char* path)
{
    // Neither character can be the second byte of a double-byte character, so a plain byte search
    // is enough.
    return strpbrk(path, "*?") != nullptr;
}

// The root of a full path as the volume functions want it: "C:\" or
// "\\server\share\"; empty when the path has neither.
CString VolumeRoot(const char* full)
{
    // In "\\srv\data\a.txt" the server name ends 3 characters after the leading backslashes, so
    // share starts at 6 and ends 4 further on. The first 10 characters, "\\srv\data", are the root
    // before its backslash is added. With nothing after the share name the whole path is taken.
    if (full[0] == '\\' && full[1] == '\\') {
        int server = OvkZMbcs::FindChar(full + 2, '\\');
        if (server < 0)
            return CString();
        const char* share = full + 2 + server + 1;
        int shareEnd = OvkZMbcs::FindChar(share, '\\');
        int len = shareEnd < 0 ? static_cast<int>(strlen(full)) : static_cast<int>(share - full) + shareEnd;
        CString root(full, len);
        root += '\\';
        return root;
    }
    if (full[0] && full[1] == ':') {
        CString root(full, 2);
        root += '\\';
        return root;
    }
    return CString();
}

// "C:" or "\\server\share" (without a backslash): names that FindFirstFileA
// cannot find but that are folders when the volume is there.
bool IsExistingRoot(const CString& path)
{
    if (path.IsEmpty() || OvkYFile::GetRootPath(path, false).Compare(path) != 0)
        return false;
    // The backslash matters for a drive: "C:" alone means the current folder of that drive, not
    // its root.
    DWORD attrs = GetFileAttributesA(path + "\\");
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsZero(const FILETIME& t)
{
    return t.dwLowDateTime == 0 && t.dwHighDateTime == 0;
}

}  // namespace ovky_file
}  // namespace

OvkYFile::~OvkYFile()
{
    // CFile closes the handle when it owns it.
}

BOOL OvkYFile::Open(const char* fileName, UINT openFlags, CFileException* error)
{
    // A second Open on an open file would lose its handle: give it back first.
    if (m_hFile != INVALID_HANDLE_VALUE && m_bCloseOnDelete)
        Abort();
    // The object is put into the closed state before any check, so each failure below leaves it
    // without a handle to close.
    m_bCloseOnDelete = FALSE;
    m_hFile = INVALID_HANDLE_VALUE;
    m_strFileName.Empty();

    auto fail = [&](DWORD osError) -> BOOL {
        if (error) {
            error->m_lOsError = static_cast<LONG>(osError);
            error->m_cause = CFileException::OsErrorToException(static_cast<LONG>(osError));
            error->m_strFileName = fileName;
        }
        return FALSE;
    };
    if (!fileName || !*fileName)
        return fail(ERROR_INVALID_NAME);

    char full[MAX_PATH];
    // The result can be ignored because full holds a string either way. It only supplies the
    // stored name; CreateFileA below gets the caller's own path.
    GetFullPath(full, fileName);
    m_strFileName = full;

    DWORD access = 0, share = 0, creation = 0;
    if (!CreateFileArgs(openFlags, &access, &share, &creation))
        return fail(ERROR_INVALID_PARAMETER);
    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = nullptr;
    // Child processes can inherit the handle unless the caller passes modeNoInherit.
    sa.bInheritHandle = (openFlags & modeNoInherit) ? FALSE : TRUE;

    HANDLE h = CreateFileA(fileName, access, share, &sa, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    // GetLastError is evaluated before fail runs, so nothing done in there can change the code.
    if (h == INVALID_HANDLE_VALUE)
        return fail(GetLastError());
    m_hFile = h;
    // Ownership is taken only now that the handle is valid; from here on the base class closes it.
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

bool OvkYFile::GetStatus(const char* path, CFileStatus& status)
{
    using namespace ovky_file;
    if (!path || HasWildcards(path) || !GetFullPath(status.m_szFullName, path)) {
        status.m_szFullName[0] = '\0';
        return false;
    }
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(path, &fd);
    // The full name filled in above stays in status although the call fails.
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    status.m_size = static_cast<LONG>(fd.nFileSizeLow);
    // An ordinary file thus reports 0. The folder bit survives the cast to a byte, and
    // CreateDirectories relies on it.
    status.m_attribute = static_cast<BYTE>(fd.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL);
    status.m_mtime = CTime(fd.ftLastWriteTime);
    // A file system that does not keep a creation or access time reports it as zero; the last
    // write time stands in for it.
    status.m_ctime = IsZero(fd.ftCreationTime) ? status.m_mtime : CTime(fd.ftCreationTime);
    status.m_atime = IsZero(fd.ftLastAccessTime) ? status.m_mtime : CTime(fd.ftLastAccessTime);
    return true;
}

// Writes the absolute form of path to out, which must have room for MAX_PATH characters. True also
// requires that the volume answered. False does not mean that out is empty: it can hold the
// resolved path of a volume that is not there, or a cut copy of the input.
bool OvkYFile::GetFullPath(char* out, const char* path)
{
    if (!out)
        return false;
    out[0] = '\0';
    if (!path)
        return false;
    char* filePart = nullptr;
    DWORD n = GetFullPathNameA(path, MAX_PATH, out, &filePart);
    // A count of MAX_PATH or more is the size that would have been needed; out then holds no
    // usable path, so the input is copied instead.
    if (n == 0 || n >= MAX_PATH) {
        lstrcpynA(out, path, MAX_PATH);
        return false;
    }
    CString root = ovky_file::VolumeRoot(out);
    DWORD fsFlags = 0;
    if (root.IsEmpty() || !GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, &fsFlags, nullptr, 0))
        return false;
    // A wildcard name would take the spelling of whatever file it matched.
    if (!(fsFlags & FS_UNICODE_STORED_ON_DISK) && !ovky_file::HasWildcards(out)) {
        WIN32_FIND_DATAA fd;
        HANDLE find = FindFirstFileA(out, &fd);
        if (find != INVALID_HANDLE_VALUE) {
            FindClose(find);
            // Only the last component takes the spelling found on disk; the folders before it keep
            // the one they were given.
            char* name = OvkZPath::FindFileName(out);
            size_t room = MAX_PATH - static_cast<size_t>(name - out);
            // The comparison is strict because room must also hold the terminator. A longer name
            // leaves the path as it is.
            if (*name && strlen(fd.cFileName) < room)
                memcpy(name, fd.cFileName, strlen(fd.cFileName) + 1);
        }
    }
    return true;
}

const char* OvkYFile::GetFileNamePart(const char* path)
{
    return OvkZPath::FindFileName(path);
}

// The extensions may be given with or without their dot and are compared without regard to case.
// The list has no count, so it must end with a null const char pointer. Only the part from the
// last dot counts: "a.tar.gz" matches "gz" but not "tar.gz".
int OvkYFile::IsExtensionOf(const char* path, const char* extension, ...)
{
    if (!path)
        return 0;
    const char* dot = strrchr(path, '.');
    if (!dot)
        return 0;
    OvkZString withDot(dot);
    OvkZString withoutDot(dot + 1);
    int found = 0;
    va_list args;
    va_start(args, extension);
    for (const char* e = extension; e && !found; e = va_arg(args, const char*)) {
        const OvkZString& own = e[0] == '.' ? withDot : withoutDot;
        if (own.CompareNoCase(e) == 0)
            found = 1;
    }
    va_end(args);
    return found;
}

CString OvkYFile::GetFileTitle(const char* path, bool withoutExt)
{
    return CString(OvkZPath::GetFileName(OvkZString(path), withoutExt));
}

CString OvkYFile::GetFileExt(const char* path, bool withDot)
{
    return CString(OvkZPath::GetFileExt(OvkZString(path), withDot));
}

CString OvkYFile::GetFolderPath(const char* path, bool keepBackslash)
{
    OvkYPathSpec parts(path);
    CString folder(parts.JoinComponents(-1));
    return keepBackslash ? folder : RemoveTrailingBackslash(folder);
}

CString OvkYFile::GetRootPath(const char* path, bool withBackslash)
{
    // Two characters must be there before path[1] may be compared below.
    if (!path || strlen(path) < 2)
        return CString();
    CString root;
    if (path[0] == '\\' && path[1] == '\\') {
        int server = OvkZMbcs::FindChar(path + 2, '\\');
        if (server >= 0) {
            const char* share = path + 2 + server + 1;
            int shareEnd = OvkZMbcs::FindChar(share, '\\');
            if (shareEnd >= 0)
                root = CString(path, static_cast<int>(share - path) + shareEnd);
        }
    } else if (path[1] == ':') {
        root = CString(path, 2);
    }
    if (withBackslash)
        root += '\\';
    return root;
}

CString OvkYFile::RemoveTrailingBackslash(const char* path)
{
    return CString(OvkZPath::RemoveTrailingSeparator(OvkZString(path)));
}

// Makes the folder and whichever parents are missing, from the top down, by calling itself on the
// parent first. For "C:\a\b" with only the drive present, "C:" is accepted as an existing root,
// then "C:\a" is made, then "C:\a\b". Folders already made stay when a later step fails.
bool OvkYFile::CreateDirectories(const char* path)
{
    if (!path || !*path)
        return false;
    CString folder = RemoveTrailingBackslash(path);
    CFileStatus status;
    // An entry that exists settles the matter: a folder is success, a file of that name is
    // failure.
    if (GetStatus(folder, status))
        return (status.m_attribute & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (ovky_file::IsExistingRoot(folder))
        return true;
    CString parent = GetFolderPath(folder, false);
    // The parent must be a shorter, different path (this also ends the
    // recursion at a root); an empty parent is the current folder.
    if (parent.GetLength() >= folder.GetLength() || OvkZMbcs::CompareNoCase(parent, folder) == 0)
        return false;
    // CreateDirectoryA makes only the last level, so the parent has to exist before it is called.
    if (!parent.IsEmpty() && !CreateDirectories(parent))
        return false;
    if (CreateDirectoryA(folder, nullptr))
        return true;
    // Someone else may have made it meanwhile.
    DWORD attrs = GetFileAttributesA(folder);
    // A file of that name does not count, only a folder.
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}
