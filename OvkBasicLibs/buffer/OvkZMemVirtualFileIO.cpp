/*
 * Stores fixed-position blocks in a page file, through a C stream in the base class and through a
 * Win32 handle in the other. Both take sizes and offsets as two 32-bit halves and remember the
 * path and length. Create or Open has to succeed before any transfer; Create makes an empty file,
 * then sets its length and deletes it again if that fails. The stream version holds a lock over
 * each seek and transfer, while the handle version passes the offset with the transfer. Copying
 * reads through the open object into a second one of the same kind.
 */
#include "OvkZMemVirtualFileIO.h"

#include "Win32Handles.h"

#include <atomic>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

OvkZMemVirtualFileIO::~OvkZMemVirtualFileIO()
{
    // Closes the stream but leaves the file on disk; deleting it is up to the owner, through
    // Remove.
    if (m_stream)
        fclose(m_stream);
}

bool OvkZMemVirtualFileIO::KeepPath(const char* path)
{
    // A length equal to kPathSize is refused as well, since the terminator needs a place.
    if (!path || strlen(path) >= kPathSize)
        return false;
    // The caller may pass m_path itself, and strcpy on overlapping buffers is undefined.
    if (path != m_path)
        strcpy(m_path, path);
    return true;
}

// SetLength compares against the kept size, so it has to follow each change of length. A size of
// 0x100000010 is kept as low 0x10 and high 1.
void OvkZMemVirtualFileIO::KeepSize(uint64_t size)
{
    m_sizeLow = static_cast<uint32_t>(size);
    m_sizeHigh = static_cast<uint32_t>(size >> 32);
}

bool OvkZMemVirtualFileIO::PathExists(const char* path)
{
    // A folder of that name counts as existing too.
    return path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool OvkZMemVirtualFileIO::FileSizeOf(const char* path, uint64_t* size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    *size = Join(data.nFileSizeLow, data.nFileSizeHigh);
    return true;
}

OvkZResult OvkZMemVirtualFileIO::Create(const char* path, uint32_t sizeLow, uint32_t sizeHigh)
{
    if (m_stream)
        return kOvkErrVmFileOpen;
    // This version creates files below 4 GB only: any nonzero high half is refused before the disk
    // is touched.
    if (sizeHigh != 0 || !path || strlen(path) >= kPathSize)
        return kOvkErrVmFileCreate;
    // Created exclusively in one step, so that two contexts can never share
    // a swap file that appeared between a test and the creation.
    const int fd = _sopen(path, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return errno == EEXIST ? kOvkErrVmFileExists : kOvkErrVmFileCreate;
    FILE* stream = _fdopen(fd, "r+b");
    if (!stream) {
        // The descriptor is still separate here; once _fdopen succeeds, fclose closes it along
        // with the stream.
        _close(fd);
        remove(path);
        return kOvkErrVmFileCreate;
    }
    // Unbuffered: a write that fails must fail in Write, not at a later flush
    // when the block already counts as saved.
    setvbuf(stream, nullptr, _IONBF, 0);
    m_stream = stream;
    m_lastWasWrite = false;
    KeepPath(path);
    KeepSize(0);
    const OvkZResult r = SetLength(sizeLow, sizeHigh);
    if (r != kOvkOk) {
        // Closed first, because Windows does not delete a file that the C runtime still holds
        // open.
        Close();
        remove(m_path);
    }
    return r;
}

OvkZResult OvkZMemVirtualFileIO::Open(const char* path, uint32_t sizeLow, uint32_t sizeHigh)
{
    if (m_stream)
        return kOvkErrVmFileOpen;
    if (!PathExists(path))
        return kOvkErrVmFileMissing;
    uint64_t size = 0;
    if (!FileSizeOf(path, &size) || strlen(path) >= kPathSize)
        return kOvkErrVmFileCreate;
    // The expected size is compared only when IsCurrentPosition rejects the pair; otherwise the
    // length found on disk is taken as it is.
    if (!IsCurrentPosition(sizeLow, sizeHigh) && size != Join(sizeLow, sizeHigh))
        return kOvkErrVmFileSize;
    FILE* stream = _fsopen(path, "rb+", _SH_DENYNO);
    if (!stream)
        return kOvkErrVmFileCreate;
    setvbuf(stream, nullptr, _IONBF, 0);
    m_stream = stream;
    m_lastWasWrite = false;
    KeepPath(path);
    KeepSize(size);
    return kOvkOk;
}

OvkZResult OvkZMemVirtualFileIO::Remove(const char* path)
{
    if (!path || remove(path) != 0)
        return kOvkErrVmFileDelete;
    return kOvkOk;
}

OvkZResult OvkZMemVirtualFileIO::Close()
{
    if (!m_stream)
        return kOvkErrVmFileNotOpenClose;
    const int r = fclose(m_stream);
    // Cleared even when fclose fails, as the stream may not be used after that call.
    m_stream = nullptr;
    return r == 0 ? kOvkOk : kOvkErrVmWrite;
}

OvkZResult OvkZMemVirtualFileIO::Read(void* buffer, uint32_t length, uint32_t offsetLow, uint32_t offsetHigh)
{
    // The seek and the transfer belong together: no other thread's between.
    OvkZSemaphoreLock guard(*this);
    if (!m_stream)
        return kOvkErrVmFileNotOpen;
    if (!IsCurrentPosition(offsetLow, offsetHigh)) {
        if (_fseeki64(m_stream, static_cast<int64_t>(Join(offsetLow, offsetHigh)), SEEK_SET) != 0)
            return kOvkErrVmSeek;
    } else if (m_lastWasWrite && fseek(m_stream, 0, SEEK_CUR) != 0) {
        return kOvkErrVmSeek;
    }
    m_lastWasWrite = false;
    // fread returns 0 for a zero length, which would look like a failure below. Such a call only
    // moves the position.
    if (length == 0)
        return kOvkOk;
    // Asking for one item of length bytes makes a short read an error rather than a partial
    // success.
    return fread(buffer, length, 1, m_stream) == 1 ? kOvkOk : kOvkErrVmRead;
}

OvkZResult OvkZMemVirtualFileIO::Write(const void* buffer, uint32_t length, uint32_t offsetLow, uint32_t offsetHigh)
{
    OvkZSemaphoreLock guard(*this);
    if (!m_stream)
        return kOvkErrVmFileNotOpen;
    if (!IsCurrentPosition(offsetLow, offsetHigh)) {
        if (_fseeki64(m_stream, static_cast<int64_t>(Join(offsetLow, offsetHigh)), SEEK_SET) != 0)
            return kOvkErrVmSeek;
    } else if (!m_lastWasWrite && fseek(m_stream, 0, SEEK_CUR) != 0) {
        return kOvkErrVmSeek;
    }
    m_lastWasWrite = true;
    if (length == 0)
        return kOvkOk;
    return fwrite(buffer, length, 1, m_stream) == 1 ? kOvkOk : kOvkErrVmWrite;
}

OvkZResult OvkZMemVirtualFileIO::Flush()
{
    if (!m_stream)
        return kOvkErrVmFileNotOpen;
    return fflush(m_stream) == 0 ? kOvkOk : kOvkErrVmWrite;
}

OvkZResult OvkZMemVirtualFileIO::SetLength(uint32_t sizeLow, uint32_t sizeHigh)
{
    OvkZSemaphoreLock guard(*this);
    if (!m_stream)
        return kOvkErrVmFileNotOpen;
    const uint64_t size = Join(sizeLow, sizeHigh);
    if (size == GetSize())
        return kOvkOk;
    // This version only grows a file; shrinking is refused.
    if (size < GetSize())
        return kOvkErrVmSetLength;
    static const char zero = 0;
    // Writing the last byte stretches the file: going from 4096 to 8192 writes one zero at 8191.
    // As size is above the old length here, no existing byte is overwritten and size - 1 cannot
    // wrap.
    if (_fseeki64(m_stream, static_cast<int64_t>(size - 1), SEEK_SET) != 0 || fwrite(&zero, 1, 1, m_stream) != 1)
        return kOvkErrVmSetLength;
    m_lastWasWrite = true;
    KeepSize(size);
    return kOvkOk;
}

namespace {
namespace ovkz_mem_virtual_file_io {

// Copies the open page file source into a new file made through target.
template <typename PageFile> OvkZResult CopyPageFile(OvkZMemVirtualFileIO& source, const char* path)
{
    if (!path)
        return kOvkErrVmFileCreate;
    // Create refuses an existing name, so an old file at path goes first, even if a later check
    // ends the copy.
    remove(path);
    const uint64_t size = source.GetSize();
    // Below 4 GB each offset fits in the low half, so the loop passes 0 as the high half.
    if (size >> 32)
        return kOvkErrVmFileCreate;
    char* buffer = static_cast<char*>(malloc(OvkZMemVirtualFileIO::kCopyPiece));
    if (!buffer)
        return kOvkErrNoMemory;
    PageFile target;
    OvkZResult r = target.Create(path, static_cast<uint32_t>(size), 0);
    if (r == kOvkOk) {
        for (uint64_t offset = 0; offset < size && r == kOvkOk;) {
            uint32_t piece = OvkZMemVirtualFileIO::kCopyPiece;
            // The last piece is cut to what remains, since reading past the end would fail as a
            // short read.
            if (size - offset < piece)
                piece = static_cast<uint32_t>(size - offset);
            r = source.Read(buffer, piece, static_cast<uint32_t>(offset), 0);
            if (r == kOvkOk)
                r = target.Write(buffer, piece, static_cast<uint32_t>(offset), 0);
            offset += piece;
        }
        // Closing can fail too, so its result counts, but an earlier error takes precedence.
        const OvkZResult closed = target.Close();
        if (r == kOvkOk)
            r = closed;
        // An incomplete copy is not left behind. When Create itself failed, it has already cleaned
        // up after itself.
        if (r != kOvkOk)
            remove(path);
    }
    free(buffer);
    return r;
}

}  // namespace ovkz_mem_virtual_file_io
}  // namespace

OvkZResult OvkZMemVirtualFileIO::CopyTo(const char* path)
{
    if (!IsOpen())
        return kOvkErrVmFileNotOpen;
    return ovkz_mem_virtual_file_io::CopyPageFile<OvkZMemVirtualFileIO>(*this, path);
}

OvkZResult OvkZMemVirtualFileIO::Reopen()
{
    char path[kPathSize];
    // Copied out first, so that Open does not work from the member it sets.
    strcpy(path, m_path);
    const OvkZResult closed = Close();
    const OvkZResult opened = Open(path, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // A failed opening outranks a failed close, since it leaves the object without a file.
    return opened != kOvkOk ? opened : closed;
}

// ---------------------------------------------------------------------------

void* const OvkYTccbFileIO::kInvalidHandle = INVALID_HANDLE_VALUE;

namespace {
namespace ovkz_mem_virtual_file_io {

// One hook for all objects of the handle version, null when unset. It is atomic because a test may
// set it while other threads grow files.
std::atomic<OvkYTccbFileIO::GrowthRefusal> g_growthRefusal{nullptr};

}  // namespace ovkz_mem_virtual_file_io
}  // namespace

void OvkYTccbFileIO::SetGrowthRefusalForTest(GrowthRefusal refusal)
{
    using namespace ovkz_mem_virtual_file_io;
    g_growthRefusal = refusal;
}

OvkYTccbFileIO::~OvkYTccbFileIO()
{
    if (m_handle != kInvalidHandle)
        CloseHandle(m_handle);
}

OvkZResult OvkYTccbFileIO::Create(const char* path, uint32_t sizeLow, uint32_t sizeHigh)
{
    if (m_handle != kInvalidHandle)
        return kOvkErrVmFileOpen;
    if (!path || strlen(path) >= kPathSize)
        return kOvkErrVmFileCreate;
    // Share mode 0 keeps every other handle off the file while it is open, and CREATE_NEW makes
    // the test for an existing name and the creation one step.
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) ? kOvkErrVmFileExists : kOvkErrVmFileCreate;
    }
    m_handle = h;
    KeepPath(path);
    KeepSize(0);
    const OvkZResult r = SetLength(sizeLow, sizeHigh);
    if (r != kOvkOk) {
        // The exclusive handle has to go before DeleteFileA can succeed.
        Close();
        DeleteFileA(m_path);
    }
    return r;
}

OvkZResult OvkYTccbFileIO::Open(const char* path, uint32_t sizeLow, uint32_t sizeHigh)
{
    if (m_handle != kInvalidHandle)
        return kOvkErrVmFileOpen;
    if (!PathExists(path))
        return kOvkErrVmFileMissing;
    if (strlen(path) >= kPathSize)
        return kOvkErrVmFileCreate;
    // The wrapper closes the handle on each early return; m_handle receives it only after the
    // checks, so a failed Open leaves the object closed.
    win32::Handle h(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr));
    if (!h)
        return kOvkErrVmFileCreate;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h.get(), &size))
        return kOvkErrVmFileCreate;
    if (!IsCurrentPosition(sizeLow, sizeHigh) && static_cast<uint64_t>(size.QuadPart) != Join(sizeLow, sizeHigh))
        return kOvkErrVmFileSize;
    m_handle = h.release();
    KeepPath(path);
    KeepSize(static_cast<uint64_t>(size.QuadPart));
    return kOvkOk;
}

OvkZResult OvkYTccbFileIO::Close()
{
    if (m_handle == kInvalidHandle)
        return kOvkErrVmFileNotOpenClose;
    CloseHandle(m_handle);
    m_handle = kInvalidHandle;
    return kOvkOk;
}

OvkZResult OvkYTccbFileIO::Read(void* buffer, uint32_t length, uint32_t offsetLow, uint32_t offsetHigh)
{
    if (m_handle == kInvalidHandle)
        return kOvkErrVmFileNotOpen;
    // A positioned transfer on a synchronous handle: no separate seek, so no
    // thread can move the position in between.
    OVERLAPPED at = {};
    at.Offset = offsetLow;
    at.OffsetHigh = offsetHigh;
    DWORD done = 0;
    // With a null OVERLAPPED the transfer starts at the handle's own file pointer.
    const BOOL ok = ReadFile(m_handle, buffer, length, &done, IsCurrentPosition(offsetLow, offsetHigh) ? nullptr : &at);
    // ReadFile can succeed with fewer bytes near the end of the file, so the count is checked as
    // well.
    return ok && done == length ? kOvkOk : kOvkErrVmRead;
}

OvkZResult OvkYTccbFileIO::Write(const void* buffer, uint32_t length, uint32_t offsetLow, uint32_t offsetHigh)
{
    if (m_handle == kInvalidHandle)
        return kOvkErrVmFileNotOpen;
    OVERLAPPED at = {};
    at.Offset = offsetLow;
    at.OffsetHigh = offsetHigh;
    DWORD done = 0;
    const BOOL ok = WriteFile(m_handle, buffer, length, &done,
                              IsCurrentPosition(offsetLow, offsetHigh) ? nullptr : &at);
    return ok && done == length ? kOvkOk : kOvkErrVmWrite;
}

OvkZResult OvkYTccbFileIO::Flush()
{
    if (m_handle == kInvalidHandle)
        return kOvkErrVmFileNotOpen;
    FlushFileBuffers(m_handle);
    return kOvkOk;
}

// Expects the caller to hold the object's lock. Unlike the stream version it can also shorten the
// file.
OvkZResult OvkYTccbFileIO::SetLengthLocked(uint64_t size)
{
    using namespace ovkz_mem_virtual_file_io;
    if (m_handle == kInvalidHandle)
        return kOvkErrVmFileNotOpen;
    if (size == GetSize())
        return kOvkOk;
    // Set by handle, not by moving the file pointer and cutting there: block
    // transfers run on other threads meanwhile, and each positioned transfer
    // on a synchronous handle moves the pointer, so a seek followed by
    // SetEndOfFile could cut the file at a block's end and lose the blocks
    // behind it.
    const GrowthRefusal refusal = g_growthRefusal.load();
    // Asked only about growth, and given the path so that a test can pick out one file.
    if (refusal != nullptr && size > GetSize() && refusal(m_path))
        return kOvkErrVmSetLength;
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(m_handle, FileEndOfFileInfo, &end, sizeof end))
        return kOvkErrVmSetLength;
    // Recorded only after success. A refused growth leaves the old size standing, and AllocLocked
    // then keeps its old block count.
    KeepSize(size);
    return kOvkOk;
}

OvkZResult OvkYTccbFileIO::SetLength(uint32_t sizeLow, uint32_t sizeHigh)
{
    OvkZSemaphoreLock guard(*this);
    return SetLengthLocked(Join(sizeLow, sizeHigh));
}

OvkZResult OvkYTccbFileIO::CopyTo(const char* path)
{
    if (m_handle == kInvalidHandle)
        return kOvkErrVmFileNotOpen;
    return ovkz_mem_virtual_file_io::CopyPageFile<OvkYTccbFileIO>(*this, path);
}

OvkZResult OvkYTccbFileIO::Reopen()
{
    // Held over both steps, so a SetLength on another thread waits for the new handle and size.
    // Close and Open do not take this lock themselves.
    OvkZSemaphoreLock guard(*this);
    char path[kPathSize];
    strcpy(path, m_path);
    const OvkZResult closed = Close();
    const OvkZResult opened = Open(path, 0xFFFFFFFFu, 0xFFFFFFFFu);
    return opened != kOvkOk ? opened : closed;
}
