// OvkZFile4html (a file through the C library's shared-mode streams) and the
// file stream OvkZStorageFile built on it.
#include "OvkZStorage.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <limits.h>
#include <new>
#include <share.h>
#include <stdio.h>

namespace {
namespace ovkz_storage_file {

// Length of a file named by a path; false when the file system gives none.
bool LengthByPath(const char* path, long long* length)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The question goes to the path and not to an open stream, so GetLength can use it while
    // m_file is null.
    if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    // A folder has attributes too; without this test its size fields would pass for a file's
    // length.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    *length = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // The two halves were joined in 64 bits: a high part of 1 and a low part of 5 give 4294967301.
    // Callers that answer in an int must check the range themselves.
    return true;
}

// The stream codes of the file half's failures.
OvkZResult MapFileCode(OvkZResult r)
{
    switch (r) {
    case kOvkOk:
        return kOvkOk;
    case kOvkErrFileShortWrite:
        return kOvkErrStreamShortWrite;
    case kOvkErrFileSeek:
        return kOvkErrStreamSeek;
    case kOvkErrFileShortRead:
        return kOvkErrStreamEnd;
    // Everything else loses its detail here: a file that is not open, a bad argument and a failed
    // length change all come out as kOvkErrFailed.
    default:
        return kOvkErrFailed;
    }
}

}  // namespace ovkz_storage_file
}  // namespace

// Returns a binary read stream that the caller must fclose, or null on any failure. With
// othersMayWrite false, the open fails while another handle has write access, and later writers
// are refused until the stream is closed.
FILE* OvkZOpenForReading(const char* path, bool othersMayWrite)
{
    if (!path || !*path)
        return nullptr;
    // The C library's share modes know no sharing of deletion: the handle
    // is opened here and handed to a C stream.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE | (othersMayWrite ? FILE_SHARE_WRITE : 0);
    HANDLE file = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    // On success the descriptor owns the handle, and later the stream owns the descriptor, so each
    // failure path releases only the outermost owner.
    const int fd = static_cast<int>(_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY));
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* stream = _fdopen(fd, "rb");
    if (!stream)
        _close(fd);  // closes the handle with it
    return stream;
}

// ---------------------------------------------------------------------------
// OvkZFile4html

OvkZFile4html::OvkZFile4html(const char* path) : m_path(path) { }

OvkZFile4html::~OvkZFile4html()
{
    if (m_file)
        fclose(m_file);
}

// Overwrites m_file without closing it, so callers must first make sure that it is null.
OvkZResult OvkZFile4html::OpenWith(const char* cmode, int share)
{
    const char* path = m_path;
    m_file = path && *path ? _fsopen(path, cmode, share) : nullptr;
    m_lastOp = kNone;
    return m_file ? static_cast<OvkZResult>(kOvkOk) : static_cast<OvkZResult>(kOvkErrFailed);
}

OvkZResult OvkZFile4html::Create(int mode)
{
    if (Exists())
        return kOvkErrFileExists;
    if (m_file)
        return kOvkErrFileAlreadyOpen;
    OvkZResult r;
    switch (mode) {
    case kOvkFileRead:
        // "rb" creates nothing, so reading mode on a missing path ends in kOvkErrNoStream.
        r = OpenWith("rb", _SH_DENYWR);
        break;
    case kOvkFileReadWrite:
        r = OpenWith("wb+", _SH_DENYRW);
        break;
    case kOvkFileWrite:
        r = OpenWith("wb", _SH_DENYRW);
        break;
    default:
        return kOvkErrBadArgument;
    }
    return r == kOvkOk ? static_cast<OvkZResult>(kOvkOk) : static_cast<OvkZResult>(kOvkErrNoStream);
}

OvkZResult OvkZFile4html::Open(int mode)
{
    if (!Exists())
        return kOvkErrFileNotFound;
    if (m_file)
        return kOvkErrFileAlreadyOpen;
    OvkZResult r;
    switch (mode) {
    case kOvkFileRead:
        // Reading avoids OpenWith so that others may still delete or rename the file while this
        // stream holds it.
        m_file = OvkZOpenForReading(m_path, false);
        m_lastOp = kNone;
        r = m_file ? static_cast<OvkZResult>(kOvkOk) : static_cast<OvkZResult>(kOvkErrFailed);
        break;
    case kOvkFileReadWrite:
        r = OpenWith("rb+", _SH_DENYRW);
        break;
    case kOvkFileWrite:
        // "wb" empties the existing file as it opens; kOvkFileReadWrite keeps the contents.
        r = OpenWith("wb", _SH_DENYRW);
        break;
    default:
        return kOvkErrBadArgument;
    }
    return r == kOvkOk ? static_cast<OvkZResult>(kOvkOk) : static_cast<OvkZResult>(kOvkErrFileOpen);
}

OvkZResult OvkZFile4html::OpenOrCreate(int mode)
{
    // An existing file makes Create answer kOvkErrFileExists before anything is touched, and Open
    // then takes over. After any failed Create the caller sees Open's code, not Create's.
    OvkZResult r = Create(mode);
    if (r != kOvkOk)
        r = Open(mode);
    return r;
}

OvkZResult OvkZFile4html::Close()
{
    if (!m_file)
        return kOvkErrFileNotOpen;
    fclose(m_file);
    // Cleared so that the destructor does not close the stream a second time and a later Open is
    // accepted.
    m_file = nullptr;
    m_lastOp = kNone;
    return kOvkOk;
}

OvkZResult OvkZFile4html::Flush()
{
    if (!m_file)
        return kOvkErrFileNotOpen;
    fflush(m_file);
    return kOvkOk;
}

// C streams opened for update need a positioning call between a write and a following read, and
// the reverse. A seek by 0 from the current place meets that rule without moving. The first
// transfer after an open or a Seek needs none, which is what kNone records. m_file must not be
// null.
void OvkZFile4html::Turn(LastOp next)
{
    if (m_lastOp != kNone && m_lastOp != next)
        fseek(m_file, 0, SEEK_CUR);
    m_lastOp = next;
}

OvkZResult OvkZFile4html::Write(const void* data, int length, int* written)
{
    // Zeroed before the checks, so a refused call also reports that nothing moved.
    if (written)
        *written = 0;
    if (!m_file)
        return kOvkErrFileNotOpen;
    if (length < 0 || (length > 0 && !data))
        return kOvkErrBadArgument;
    Turn(kWriting);
    size_t n = length > 0 ? fwrite(data, 1, static_cast<size_t>(length), m_file) : 0;
    if (written)
        *written = static_cast<int>(n);
    return n < static_cast<size_t>(length) ? static_cast<OvkZResult>(kOvkErrFileShortWrite)
                                           : static_cast<OvkZResult>(kOvkOk);
}

OvkZResult OvkZFile4html::Read(void* data, int length, int* read)
{
    if (read)
        *read = 0;
    if (!m_file)
        return kOvkErrFileNotOpen;
    if (length < 0 || (length > 0 && !data))
        return kOvkErrBadArgument;
    Turn(kReading);
    size_t n = length > 0 ? fread(data, 1, static_cast<size_t>(length), m_file) : 0;
    if (read)
        *read = static_cast<int>(n);
    // The end of the file and a read error look alike here. With 30 bytes left and 100 asked for,
    // *read is 30 and the code is kOvkErrFileShortRead.
    return n < static_cast<size_t>(length) ? static_cast<OvkZResult>(kOvkErrFileShortRead)
                                           : static_cast<OvkZResult>(kOvkOk);
}

OvkZResult OvkZFile4html::Seek(int offset, int origin)
{
    if (!m_file)
        return kOvkErrFileNotOpen;
    int whence;
    switch (origin) {
    case kOvkFileSeekStart:
        whence = SEEK_SET;
        break;
    case kOvkFileSeekEnd:
        whence = SEEK_END;
        break;
    case kOvkFileSeekCurrent:
        whence = SEEK_CUR;
        break;
    default:
        return kOvkErrFileSeek;
    }
    if (_fseeki64(m_file, offset, whence) != 0)
        return kOvkErrFileSeek;
    m_lastOp = kNone;
    return kOvkOk;
}

OvkZResult OvkZFile4html::Tell(int* position)
{
    if (!m_file)
        return kOvkErrFileNotOpen;
    long long p = _ftelli64(m_file);
    // A position beyond INT_MAX is an error rather than a truncated number.
    if (p < 0 || p > INT_MAX)
        return kOvkErrFileSeek;
    if (position)
        *position = static_cast<int>(p);
    return kOvkOk;
}

OvkZResult OvkZFile4html::SetLength(int length)
{
    if (!m_file)
        return kOvkErrFileNotOpen;
    int current = 0;
    if (length < 0 || GetLength(&current) != kOvkOk)
        return kOvkErrFileSetLength;
    if (current == length)
        return kOvkOk;
    if (current > length)
        return kOvkErrFileSetLength;  // a file is never shortened
    const unsigned char zero = 0;
    // Growing writes only the last byte: from 10 to 100 bytes, it seeks to 99 and writes one zero.
    // Here length exceeds current, so length - 1 cannot be negative. The position is left at the
    // new end.
    if (Seek(length - 1, kOvkFileSeekStart) != kOvkOk || Write(&zero, 1, nullptr) != kOvkOk)
        return kOvkErrFileSetLength;
    return kOvkOk;
}

OvkZResult OvkZFile4html::GetLength(int* length)
{
    long long n = 0;
    if (m_file) {
        // Pending writes count; flushing a stream that has been reading
        // would throw its buffer away, so only a writing stream is flushed.
        if (m_lastOp == kWriting)
            fflush(m_file);
        // An open file is measured through its descriptor, which does not see bytes still in the
        // stream's buffer; hence the flush above.
        n = _filelengthi64(_fileno(m_file));
        if (n < 0 || n > INT_MAX)
            return kOvkErrFileNoLength;
    } else if (!ovkz_storage_file::LengthByPath(m_path, &n) || n > INT_MAX) {
        return kOvkErrFileNoLengthByPath;
    }
    if (length)
        *length = static_cast<int>(n);
    return kOvkOk;
}

bool OvkZFile4html::Exists() const
{
    const char* path = m_path;
    // A folder counts as existing too; Open gets past this check for one and then fails at the
    // opening itself.
    return path && *path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

OvkZResult OvkZFile4html::Remove()
{
    const char* path = m_path;
    if (!path || !*path || remove(path) != 0)
        return kOvkErrFileRemove;
    return kOvkOk;
}

OvkZResult OvkZFile4html::Rename(const OvkZFile4html& target)
{
    const char* from = m_path;
    const char* to = target.m_path;
    // The C library on Windows refuses to rename onto an existing name. m_path keeps the old name
    // afterwards.
    if (!from || !to || !*from || !*to || rename(from, to) != 0)
        return kOvkErrFileRename;
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// OvkZStorageFile

OvkZStorageFile* OvkZStorageFile::OpenPath(const char* path)
{
    return new (std::nothrow) OvkZStorageFile(path);
}

void OvkZStorageFile::ReadBackCounter()
{
    int p = 0;
    // -1 marks an unknown position, as when no file is open or the position does not fit an int.
    m_counter = OvkZFile4html::Tell(&p) == kOvkOk ? p : -1;
}

OvkZResult OvkZStorageFile::StreamSeek(int offset, int origin)
{
    // Any origin other than end or current is taken as the start.
    int fileOrigin = origin == kOvkSeekEnd       ? kOvkFileSeekEnd
                     : origin == kOvkSeekCurrent ? kOvkFileSeekCurrent
                                                 : kOvkFileSeekStart;
    OvkZResult r = OvkZFile4html::Seek(offset, fileOrigin);
    if (r != kOvkOk) {
        ReadBackCounter();
        return ovkz_storage_file::MapFileCode(r);
    }
    // The counter follows by arithmetic where it can: at 40, a move of -10 from the current place
    // gives 30. A seek from the end, or an unknown counter, has to ask the file.
    if (fileOrigin == kOvkFileSeekStart)
        m_counter = offset;
    else if (fileOrigin == kOvkFileSeekCurrent && m_counter >= 0)
        m_counter += offset;
    else
        ReadBackCounter();
    return kOvkOk;
}

int OvkZStorageFile::GetLength() const
{
    // The file half's length query flushes the C stream, which changes no
    // state that a caller can see.
    int n = 0;
    // A failed query gives 0, the same answer as an empty file.
    return const_cast<OvkZStorageFile*>(this)->OvkZFile4html::GetLength(&n) == kOvkOk ? n : 0;
}

OvkZResult OvkZStorageFile::Write(const void* data, int* count)
{
    if (!count)
        return kOvkErrBadArgument;
    int moved = 0;
    // *count goes in as the bytes wanted and comes out as the bytes moved, on failure too.
    OvkZResult r = OvkZFile4html::Write(data, *count, &moved);
    *count = moved;
    if (r == kOvkOk) {
        m_counter += moved;
        return kOvkOk;
    }
    ReadBackCounter();
    return ovkz_storage_file::MapFileCode(r);
}

OvkZResult OvkZStorageFile::Read(void* data, int* count)
{
    if (!count)
        return kOvkErrBadArgument;
    int moved = 0;
    OvkZResult r = OvkZFile4html::Read(data, *count, &moved);
    *count = moved;
    // A short read still moved the position, so its bytes are counted: at 100, asking for 50 and
    // getting 20 leaves the counter at 120 and returns kOvkErrStreamEnd.
    if (r == kOvkOk || r == kOvkErrFileShortRead) {
        m_counter += moved;
        return ovkz_storage_file::MapFileCode(r);
    }
    ReadBackCounter();
    return ovkz_storage_file::MapFileCode(r);
}

OvkZResult OvkZStorageFile::StreamSetLength(int length)
{
    // Growing the file moves the file position; the stream's position stays
    // where it was.
    OvkZResult r = ovkz_storage_file::MapFileCode(OvkZFile4html::SetLength(length));
    // Runs even when the length change failed, since that may already have moved the file
    // position. With an unknown counter there is no place to return to.
    if (m_counter >= 0 && OvkZFile4html::Seek(m_counter, kOvkFileSeekStart) != kOvkOk)
        ReadBackCounter();
    return r;
}

OvkZResult OvkZStorageFile::GetPath(OvkZPathString* path) const
{
    // A null path is accepted and still answers kOvkOk.
    if (path)
        *path = OvkZFile4html::GetPath();
    return kOvkOk;
}
