/*
 * Wraps Win32 file handles, file status records and directory searches, and turns system error
 * codes into exceptions. Most CFile operations make one system call and, if it fails, pass
 * GetLastError and the file name to ThrowOsError, which picks a cause and throws; Open instead
 * returns FALSE and fills in the caller's exception object. A CFile keeps a handle, a flag saying
 * whether its destructor closes it, and the full path used for names and messages. CFileFind reads
 * one entry ahead, so FindFile must be followed by FindNextFile before an entry can be queried.
 */
#include "afxfile.h"

#include <fcntl.h>
#include <io.h>
#include <string.h>

IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {
namespace afx_file {

// Joins the two halves into one 64-bit number, so that a time that was never set can be found by
// comparing with 0.
ULONGLONG FileTimeTicks(const FILETIME& ft)
{
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The full path of a name; the name itself when the system cannot expand it.
CString FullPath(const char* name)
{
    CString result;
    // The first call returns the size needed with the closing NUL, the second the length without
    // it. For "C:\a" these are 5 and 4, so got < n means success. If the path has grown in
    // between, got is not below n, the result is left empty and the plain name is used.
    DWORD n = GetFullPathNameA(name, 0, nullptr, nullptr);
    if (n == 0)
        return CString(name);
    char* part = nullptr;
    DWORD got = GetFullPathNameA(name, n, result.GetBuffer(static_cast<int>(n)), &part);
    result.ReleaseBuffer(got < n ? static_cast<int>(got) : 0);
    if (result.IsEmpty())
        result = name;
    return result;
}

// A status record from either kind of file information (an open handle's or a
// name's): both carry the same times, low size word and attributes.
template <class Info> void FillStatus(CFileStatus& status, const Info& info, const char* fullName)
{
    status.m_ctime = CTime(info.ftCreationTime);
    status.m_mtime = CTime(info.ftLastWriteTime);
    status.m_atime = CTime(info.ftLastAccessTime);
    status.m_size = static_cast<LONG>(info.nFileSizeLow);
    // FILE_ATTRIBUTE_NORMAL means "no other attribute", so it is dropped and a plain file reads as
    // 0. SetStatus turns that 0 back into FILE_ATTRIBUTE_NORMAL. Only the low eight attribute bits
    // fit the record.
    status.m_attribute = static_cast<BYTE>(info.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL);
    lstrcpynA(status.m_szFullName, fullName, MAX_PATH);
}

// The part of a path after its last separator (a trail byte is never one).
int NameStart(const CString& path)
{
    // A search that finds nothing gives -1, so a bare name yields 0 and is kept whole. In
    // "C:\dir/a.txt" the three finds are 2, 6 and 1; the largest plus one is 7, where "a.txt"
    // starts.
    int slash = path.ReverseFind('\\');
    int other = path.ReverseFind('/');
    int colon = path.ReverseFind(':');
    int at = slash > other ? slash : other;
    at = at > colon ? at : colon;
    return at + 1;
}

// Cuts at the last dot only: "a.tar.gz" becomes "a.tar". A dot in first place does not count, so
// ".profile" stays as it is.
CString TitleOf(const CString& name)
{
    int dot = name.ReverseFind('.');
    return dot > 0 ? name.Left(dot) : name;
}

}  // namespace afx_file
}  // namespace

// ---------------------------------------------------------------------------
// CFileException

CFileException::CFileException(int cause, LONG osError, const char* fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName)
{ }

// Folds many system codes into the few causes a caller can test. The exact code is not lost, since
// ThrowOsError stores it beside the cause.
int CFileException::OsErrorToException(LONG osError)
{
    switch (osError) {
    case NO_ERROR:
        return none;
    case ERROR_FILE_NOT_FOUND:
        return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
        return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    // Moving a file onto a name already in use, as Rename may try, ends up here and is reported as
    // denied access.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_NETWORK_ACCESS_DENIED:
        return accessDenied;
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_ACCESS:
        return invalidFile;
    case ERROR_CURRENT_DIRECTORY:
        return removeCurrentDir;
    case ERROR_CANNOT_MAKE:
        return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
        return badSeek;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_IO_DEVICE:
        return hardIO;
    case ERROR_SHARING_VIOLATION:
    case ERROR_SHARING_BUFFER_EXCEEDED:
        return sharingViolation;
    case ERROR_LOCK_VIOLATION:
    case ERROR_LOCK_FAILED:
    case ERROR_DRIVE_LOCKED:
        return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF:
        return endOfFile;
    default:
        return genericException;
    }
}

// Does not return. The error code has to be read by the caller straight after the failed call,
// before another system call can replace it.
void CFileException::ThrowOsError(LONG osError, const char* fileName)
{
    AfxThrowFileException(OsErrorToException(osError), osError, fileName);
}

BOOL CFileException::GetErrorMessage(char* text, UINT maxChars, UINT* helpContext) const
{
    // Indexed by m_cause, so the entries must stay in the order of the cause values, with
    // endOfFile last. A cause outside that range gets the generic text.
    static const char* const kCauses[] = {"no error",
                                          "an unspecified error occurred",
                                          "the file could not be found",
                                          "the path is not valid",
                                          "too many files are open",
                                          "access was denied",
                                          "the file handle is not valid",
                                          "the current folder cannot be removed",
                                          "the folder is full",
                                          "the file pointer could not be moved",
                                          "a hardware I/O error occurred",
                                          "a sharing violation occurred",
                                          "a locking violation occurred",
                                          "the disk is full",
                                          "the end of the file was reached"};
    const char* cause = (m_cause >= 0 && m_cause <= endOfFile) ? kCauses[m_cause] : kCauses[genericException];
    CString message;
    if (m_strFileName.IsEmpty())
        message.Format("File error: %s.", cause);
    else
        message.Format("File error on \"%s\": %s.", m_strFileName.GetString(), cause);
    return CopyErrorMessage(message, text, maxChars, helpContext);
}

// The exception is created on the heap and thrown as a pointer, so handlers must catch a pointer
// and are responsible for deleting it.
void AfxThrowFileException(int cause, LONG osError, const char* fileName)
{
    throw new CFileException(cause, osError, fileName);
}

// ---------------------------------------------------------------------------
// CFile

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) { }

// Takes over a handle without owning it: the destructor leaves it open, although an explicit Close
// or Abort does close it.
CFile::CFile(HANDLE file) : m_hFile(file), m_bCloseOnDelete(FALSE) { }

// Open reports into a local object, whose values are then copied into a heap exception, because
// the local one dies with the constructor. No handle is held at that point.
CFile::CFile(const char* fileName, UINT openFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE)
{
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

// Uses Abort because Close can throw, which a destructor must not do.
CFile::~CFile()
{
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        Abort();
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error)
{
    using namespace afx_file;
    // Opening again drops the handle held so far, even one that the destructor would have left
    // alone, and ignores any error from closing it.
    if (m_hFile != hFileNull)
        Abort();
    if (error) {
        error->m_cause = CFileException::none;
        // -1 stands until a system error code is known, so it remains when the flags are rejected
        // before any file is opened.
        error->m_lOsError = -1;
        error->m_strFileName = fileName;
    }
    if (fileName == nullptr || *fileName == 0) {
        if (error) {
            error->m_cause = CFileException::badPath;
            error->m_lOsError = ERROR_INVALID_NAME;
        }
        return FALSE;
    }
    // The full path is recorded now, so later messages and GetFilePath do not depend on the
    // current folder at that time.
    m_strFileName = FullPath(fileName);

    DWORD access = 0, share = 0, disposition = 0;
    if (!CreateFileArgs(openFlags, &access, &share, &disposition)) {
        if (error)
            error->m_cause = CFileException::genericException;
        return FALSE;
    }
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (openFlags & osNoBuffer)
        flags |= FILE_FLAG_NO_BUFFERING;
    if (openFlags & osWriteThrough)
        flags |= FILE_FLAG_WRITE_THROUGH;
    if (openFlags & osRandomAccess)
        flags |= FILE_FLAG_RANDOM_ACCESS;
    if (openFlags & osSequentialScan)
        flags |= FILE_FLAG_SEQUENTIAL_SCAN;
    // Child processes can inherit the handle unless modeNoInherit is given.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, (openFlags & modeNoInherit) ? FALSE : TRUE};

    HANDLE h = CreateFileA(fileName, access, share, &sa, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Read before anything else, since emptying the string or filling in the error object
        // might change the thread's last error.
        LONG osError = static_cast<LONG>(GetLastError());
        if (error) {
            error->m_lOsError = osError;
            error->m_cause = CFileException::OsErrorToException(osError);
        }
        m_strFileName.Empty();
        return FALSE;
    }
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

// Translates the open flags into CreateFile arguments. Access and sharing are each a small number
// inside the flags, not separate bits, so they are masked out and compared whole; an access value
// of 3 matches no mode and is refused.
BOOL CFile::CreateFileArgs(UINT openFlags, DWORD* access, DWORD* share, DWORD* creation)
{
    switch (openFlags & 3) {
    case modeRead:
        *access = GENERIC_READ;
        break;
    case modeWrite:
        *access = GENERIC_WRITE;
        break;
    case modeReadWrite:
        *access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        return FALSE;
    }
    switch (openFlags & 0x70) {
    case shareDenyWrite:
        *share = FILE_SHARE_READ;
        break;
    case shareDenyRead:
        *share = FILE_SHARE_WRITE;
        break;
    case shareDenyNone:
        *share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
    default:
        *share = 0;
        break;  // compatibility and exclusive
    }
    *creation = OPEN_EXISTING;
    // modeNoTruncate matters only together with modeCreate: the pair opens an existing file with
    // its contents or creates a new one, while modeCreate alone empties an existing file.
    if (openFlags & modeCreate)
        *creation = (openFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    return TRUE;
}

// The members are reset before a failure is thrown, so the object counts as closed either way and
// a second Close does nothing. The name is copied first because the message still needs it.
void CFile::Close()
{
    BOOL failed = FALSE;
    LONG osError = 0;
    if (m_hFile != hFileNull) {
        failed = !CloseHandle(m_hFile);
        if (failed)
            osError = static_cast<LONG>(GetLastError());
    }
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    CString name = m_strFileName;
    m_strFileName.Empty();
    if (failed)
        CFileException::ThrowOsError(osError, name);
}

// Closes like Close, but ignores errors and never throws, which suits the destructor and
// reopening.
void CFile::Abort()
{
    if (m_hFile != hFileNull)
        CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

// Returns a new object that the caller must delete and that closes its own handle. Both handles
// refer to the same open file, so they share one file position: a Seek or Read through one moves
// the other.
CFile* CFile::Duplicate() const
{
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), m_hFile, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    CFile* file = new CFile(copy);
    file->m_bCloseOnDelete = TRUE;
    file->m_strFileName = m_strFileName;
    return file;
}

// Reaching the end of the file is not an error: the result is then smaller than count, or 0. A
// count of 0 returns before the buffer is checked, so a null buffer is accepted in that case.
UINT CFile::Read(void* buffer, UINT count)
{
    if (count == 0)
        return 0;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    DWORD got = 0;
    if (!ReadFile(m_hFile, buffer, count, &got, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return got;
}

void CFile::Write(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    DWORD written = 0;
    if (!WriteFile(m_hFile, buffer, count, &written, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    // A write that succeeds but stores fewer bytes than asked for is reported as a full disk, so a
    // normal return means everything was written.
    if (written != count)
        AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

// Does nothing when no file is open, unlike Read and Write, which would throw.
void CFile::Flush()
{
    if (m_hFile == hFileNull)
        return;
    if (!FlushFileBuffers(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    DWORD method = from == begin ? FILE_BEGIN : from == current ? FILE_CURRENT : FILE_END;
    // An unknown origin was mapped to FILE_END above, so it must be rejected before the system
    // call uses it.
    if (from > end)
        AfxThrowFileException(CFileException::badSeek, ERROR_INVALID_PARAMETER, m_strFileName);
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    // Going beyond the end is allowed and does not change the file's length by itself; going
    // before the start fails and is thrown as badSeek.
    if (!SetFilePointerEx(m_hFile, distance, &position, method))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

// Moving by 0 from the current position changes nothing and returns the position.
ULONGLONG CFile::GetPosition() const
{
    LARGE_INTEGER zero, position;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(m_hFile, zero, &position, FILE_CURRENT))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetLength() const
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(size.QuadPart);
}

// SetEndOfFile cuts or extends the file at the current position, so the pointer is moved there
// first. It stays at the new end; a caller who needs the old position must save it and seek back.
void CFile::SetLength(ULONGLONG newLength)
{
    Seek(static_cast<LONGLONG>(newLength), begin);
    if (!SetEndOfFile(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

// The system takes each 64-bit value as two halves: position 0x100000005 is passed as low 5 and
// high 1. The same position and count must be given to UnlockRange, since part of a locked range
// cannot be released.
void CFile::LockRange(ULONGLONG position, ULONGLONG count)
{
    if (!LockFile(m_hFile, static_cast<DWORD>(position), static_cast<DWORD>(position >> 32), static_cast<DWORD>(count),
                  static_cast<DWORD>(count >> 32)))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::UnlockRange(ULONGLONG position, ULONGLONG count)
{
    if (!UnlockFile(m_hFile, static_cast<DWORD>(position), static_cast<DWORD>(position >> 32),
                    static_cast<DWORD>(count), static_cast<DWORD>(count >> 32)))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

CString CFile::GetFileName() const
{
    return m_strFileName.Mid(afx_file::NameStart(m_strFileName));
}
CString CFile::GetFileTitle() const
{
    return afx_file::TitleOf(GetFileName());
}
CString CFile::GetFilePath() const
{
    return m_strFileName;
}
// Changes only the recorded name, which the name getters and error messages use; nothing on disk
// is renamed.
void CFile::SetFilePath(const char* newName)
{
    m_strFileName = newName;
}

BOOL CFile::GetStatus(CFileStatus& status) const
{
    // The record is cleared first, so a failed call leaves no old values in it.
    status = CFileStatus();
    BY_HANDLE_FILE_INFORMATION info;
    if (m_hFile == hFileNull || !GetFileInformationByHandle(m_hFile, &info))
        return FALSE;
    afx_file::FillStatus(status, info, m_strFileName);
    return TRUE;
}

BOOL CFile::GetStatus(const char* fileName, CFileStatus& status)
{
    using namespace afx_file;
    status = CFileStatus();
    if (fileName == nullptr || *fileName == 0)
        return FALSE;
    // A full path that does not fit the record would be a different file.
    CString full = FullPath(fileName);
    if (full.GetLength() >= MAX_PATH)
        return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Looks the file up by name without opening it.
    if (!GetFileAttributesExA(fileName, GetFileExInfoStandard, &data))
        return FALSE;
    FillStatus(status, data, full);
    return TRUE;
}

// Writes the times first and the attributes last, because wanted attributes that include read-only
// would block the times. A time of 0 in the record means "leave as it is".
void CFile::SetStatus(const char* fileName, const CFileStatus& status)
{
    DWORD current = GetFileAttributesA(fileName);
    if (current == INVALID_FILE_ATTRIBUTES)
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
    DWORD wanted = status.m_attribute ? status.m_attribute : FILE_ATTRIBUTE_NORMAL;

    FILETIME created, written, accessed;
    // The FILETIME is filled in only if the flag becomes true; SetFileTime gets a null pointer for
    // the others and keeps those times.
    bool setCreated = status.m_ctime.GetTime() != 0 && status.m_ctime.GetAsFileTime(created);
    bool setWritten = status.m_mtime.GetTime() != 0 && status.m_mtime.GetAsFileTime(written);
    bool setAccessed = status.m_atime.GetTime() != 0 && status.m_atime.GetAsFileTime(accessed);
    if (setCreated || setWritten || setAccessed) {
        // Times cannot be written on a read-only file: lift the flag first;
        // the wanted attributes are set afterwards in any case.
        if (current & FILE_ATTRIBUTE_READONLY)
            if (!SetFileAttributesA(fileName, current & ~FILE_ATTRIBUTE_READONLY))
                CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
        // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder, so folders can have their times
        // set too.
        HANDLE h = CreateFileA(fileName, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        LONG osError = h == INVALID_HANDLE_VALUE ? static_cast<LONG>(GetLastError()) : 0;
        if (h != INVALID_HANDLE_VALUE) {
            if (!SetFileTime(h, setCreated ? &created : nullptr, setAccessed ? &accessed : nullptr,
                             setWritten ? &written : nullptr))
                osError = static_cast<LONG>(GetLastError());
            CloseHandle(h);
        }
        if (osError != 0) {
            SetFileAttributesA(fileName, current);  // put the read-only flag back
            CFileException::ThrowOsError(osError, fileName);
        }
        // Keeps current in line with the disk. If a file had read-only and archive (0x21) and 0x21
        // is wanted, current is now 0x20, the comparison below sees a difference and the read-only
        // flag is set again. Without this step it would stay lifted.
        current &= ~FILE_ATTRIBUTE_READONLY;
    }
    // Only the low byte is compared, since the record holds no more; an equal value saves a system
    // call.
    if ((current & 0xFF & ~FILE_ATTRIBUTE_NORMAL) != (wanted & ~FILE_ATTRIBUTE_NORMAL) || status.m_attribute == 0)
        if (!SetFileAttributesA(fileName, wanted))
            CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
}

// Fails if the new name already exists. The exception names the old file.
void CFile::Rename(const char* oldName, const char* newName)
{
    if (!MoveFileA(oldName, newName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), oldName);
}

void CFile::Remove(const char* fileName)
{
    if (!DeleteFileA(fileName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
}

// ---------------------------------------------------------------------------
// CFileFind

IMPLEMENT_DYNAMIC(CFileFind, CObject)

CFileFind::CFileFind() = default;

CFileFind::~CFileFind()
{
    Close();
}

// Safe to repeat: without a search handle it only clears the state. FindFile calls it, so one
// object can run several searches in turn.
void CFileFind::Close()
{
    if (m_hFind != INVALID_HANDLE_VALUE)
        FindClose(m_hFind);
    m_hFind = INVALID_HANDLE_VALUE;
    m_bHaveFound = m_bHaveNext = FALSE;
    m_strRoot.Empty();
}

BOOL CFileFind::FindFile(const char* pattern, DWORD)
{
    using namespace afx_file;
    Close();
    CString search = (pattern && *pattern) ? CString(pattern) : CString("*.*");
    CString full = FullPath(search);
    // Keeps the folder with its separator: "C:\logs\*.txt" gives "C:\logs\". GetFilePath puts the
    // entry names behind it.
    m_strRoot = full.Left(NameStart(full));
    m_hFind = FindFirstFileA(search, &m_next);
    if (m_hFind == INVALID_HANDLE_VALUE) {
        // Emptying the string might change the last error, so it is put back for the caller to
        // read.
        DWORD err = GetLastError();
        m_strRoot.Empty();
        SetLastError(err);
        return FALSE;
    }
    m_bHaveNext = TRUE;
    return TRUE;
}

// Makes the entry read ahead the current one and fetches the next. With files a and b, the first
// call selects a and returns TRUE, the second selects b and returns FALSE. The last entry is thus
// valid although the result is FALSE, and a loop must handle it before stopping.
BOOL CFileFind::FindNextFile()
{
    if (!m_bHaveNext)
        return FALSE;
    m_found = m_next;
    m_bHaveFound = TRUE;
    m_bHaveNext = ::FindNextFileA(m_hFind, &m_next);
    return m_bHaveNext;
}

ULONGLONG CFileFind::GetLength() const
{
    return m_bHaveFound ? ((static_cast<ULONGLONG>(m_found.nFileSizeHigh) << 32) | m_found.nFileSizeLow) : 0;
}

CString CFileFind::GetFileName() const
{
    return m_bHaveFound ? CString(m_found.cFileName) : CString();
}

CString CFileFind::GetFilePath() const
{
    if (!m_bHaveFound)
        return CString();
    CString path = m_strRoot;
    // NameStart equals the length just when the path ends in a separator, so none is doubled.
    if (!path.IsEmpty() && afx_file::NameStart(path) != path.GetLength())
        path += '\\';
    return path + m_found.cFileName;
}

CString CFileFind::GetFileTitle() const
{
    return afx_file::TitleOf(GetFileName());
}

CString CFileFind::GetFileURL() const
{
    CString path = GetFilePath();
    return path.IsEmpty() ? path : CString("file://") + path;
}

CString CFileFind::GetRoot() const
{
    return m_strRoot;
}

// Copies the raw time even if it is 0; the CTime overload returns FALSE for that value.
BOOL CFileFind::GetLastWriteTime(FILETIME* out) const
{
    if (!m_bHaveFound || out == nullptr)
        return FALSE;
    *out = m_found.ftLastWriteTime;
    return TRUE;
}

BOOL CFileFind::GetLastAccessTime(FILETIME* out) const
{
    if (!m_bHaveFound || out == nullptr)
        return FALSE;
    *out = m_found.ftLastAccessTime;
    return TRUE;
}

BOOL CFileFind::GetCreationTime(FILETIME* out) const
{
    if (!m_bHaveFound || out == nullptr)
        return FALSE;
    *out = m_found.ftCreationTime;
    return TRUE;
}

// A time of 0 means the file system did not record one, so out is left untouched.
BOOL CFileFind::GetLastWriteTime(CTime& out) const
{
    if (!m_bHaveFound || afx_file::FileTimeTicks(m_found.ftLastWriteTime) == 0)
        return FALSE;
    out = CTime(m_found.ftLastWriteTime);
    return TRUE;
}

BOOL CFileFind::GetLastAccessTime(CTime& out) const
{
    if (!m_bHaveFound || afx_file::FileTimeTicks(m_found.ftLastAccessTime) == 0)
        return FALSE;
    out = CTime(m_found.ftLastAccessTime);
    return TRUE;
}

BOOL CFileFind::GetCreationTime(CTime& out) const
{
    if (!m_bHaveFound || afx_file::FileTimeTicks(m_found.ftCreationTime) == 0)
        return FALSE;
    out = CTime(m_found.ftCreationTime);
    return TRUE;
}

// One matching bit is enough; a mask of several attributes does not require them all.
BOOL CFileFind::MatchesMask(DWORD mask) const
{
    return m_bHaveFound && (m_found.dwFileAttributes & mask) != 0;
}

// Only the folder entries "." and ".." match, so a recursive search can skip them and not loop; a
// name such as "..a" fails at the third character.
BOOL CFileFind::IsDots() const
{
    if (!m_bHaveFound || !IsDirectory())
        return FALSE;
    const char* n = m_found.cFileName;
    return (n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0);
}

DWORD CFileFind::GetAttributes() const
{
    return m_bHaveFound ? m_found.dwFileAttributes : 0;
}
