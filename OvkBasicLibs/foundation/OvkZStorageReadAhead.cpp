// The read-ahead filter: one piece of the underlying stream held in memory.
// A read inside the piece is a copy; a read outside it reads a new piece
// starting at the read's position (at least the piece size, so that the
// fields that follow arrive with it); a read larger than a piece goes
// straight to the caller's buffer. And the file stream it reads headers
// through: a Win32 handle read at explicit offsets.
#include "OvkZStorageReadAhead.h"

#include "OvkZStorageHead.h"
#include "OvkZStorageLocal.h"

#include <windows.h>

#include <atomic>
#include <limits.h>
#include <new>
#include <string.h>

namespace {
namespace ovkz_storage_read_ahead {

const int kMaxHold = 16 << 20;

// Pieces of the default size that filters done with them left for the next
// filter: reading one picture makes a filter for each reader (the library's,
// the property pane's, the Exif list's), which would each take and free a
// 64 kB piece. Each slot is taken and filled with one atomic exchange, so
// any thread may make a filter; a piece that finds every slot full is freed.
std::atomic<unsigned char*> g_sparePieces[4];

unsigned char* TakeSparePiece()
{
    for (std::atomic<unsigned char*>& slot : g_sparePieces)
        if (unsigned char* piece = slot.exchange(nullptr))
            return piece;
    return nullptr;
}

// False when every slot holds one: the caller frees the piece.
bool LeaveSparePiece(unsigned char* piece)
{
    for (std::atomic<unsigned char*>& slot : g_sparePieces) {
        unsigned char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, piece))
            return true;
    }
    return false;
}

// Others may read, rename and delete the file meanwhile: a picture whose
// tags are being read (the grid's worker, a search) can still be moved,
// renamed or deleted by the user.
HANDLE OpenHeaderFile(const char* path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace ovkz_storage_read_ahead
}  // namespace

OvkZStorageReadAhead::OvkZStorageReadAhead(OvkZStorage* underlying, int piece)
    : m_underlying(underlying), m_pieceSize(piece > 0 ? piece : kDefaultPiece)
{
    if (m_underlying) {
        m_position = m_underlying->GetPosition();
        m_length = m_underlying->GetLength();
        if (m_position < 0)
            m_position = 0;
        if (m_length < 0)
            m_length = 0;
    }
}

OvkZStorageReadAhead::~OvkZStorageReadAhead()
{
    if (m_piece && m_pieceCapacity == kDefaultPiece && ovkz_storage_read_ahead::LeaveSparePiece(m_piece))
        return;
    delete[] m_piece;
}

OvkZResult OvkZStorageReadAhead::Seek(int offset, int origin)
{
    long long target = 0;
    if (!OvkZSeekTarget(offset, origin, m_position, m_length, -1, &target))
        return kOvkErrBadArgument;
    if (target < 0 || target > INT_MAX)
        return kOvkFailed;
    m_position = static_cast<int>(target);
    return kOvkOk;
}

OvkZResult OvkZStorageReadAhead::SetLength(int)
{
    return kOvkErrStreamSetLength;
}

OvkZResult OvkZStorageReadAhead::Write(const void*, int* count)
{
    if (count)
        *count = 0;
    return kOvkErrBadArgument;
}

bool OvkZStorageReadAhead::Fill(int position, int length)
{
    if (!m_underlying || length <= 0)
        return false;
    if (!m_piece && length <= kDefaultPiece) {
        m_piece = ovkz_storage_read_ahead::TakeSparePiece();
        m_pieceCapacity = m_piece ? kDefaultPiece : 0;
    }
    if (length > m_pieceCapacity) {
        unsigned char* bigger = new (std::nothrow) unsigned char[static_cast<size_t>(length)];
        if (!bigger)
            return false;
        delete[] m_piece;
        m_piece = bigger;
        m_pieceCapacity = length;
    }
    m_pieceLength = 0;
    if (m_underlying->Seek(position, kOvkSeekStart) != kOvkOk)
        return false;
    int got = length;
    ++m_underlyingReads;
    (void)m_underlying->Read(m_piece, &got);  // a short read keeps what arrived
    if (got <= 0)
        return false;
    m_pieceStart = position;
    m_pieceLength = got;
    return true;
}

OvkZResult OvkZStorageReadAhead::Read(void* data, int* count)
{
    if (!count)
        return kOvkErrBadArgument;
    if (*count < 0 || (*count > 0 && !data)) {
        *count = 0;
        return kOvkErrBadArgument;
    }
    if (*count == 0)
        return kOvkOk;
    if (m_position >= m_length) {
        *count = 0;
        return kOvkErrStreamEnd;
    }
    const int wanted = *count < m_length - m_position ? *count : m_length - m_position;
    const bool inPiece = m_position >= m_pieceStart && static_cast<long long>(m_position) + wanted <=
                                                           static_cast<long long>(m_pieceStart) + m_pieceLength;
    if (!inPiece) {
        if (wanted > m_pieceSize) {
            // Too large to be worth keeping: straight into the caller's buffer.
            if (!m_underlying || m_underlying->Seek(m_position, kOvkSeekStart) != kOvkOk) {
                *count = 0;
                return kOvkFailed;
            }
            int got = wanted;
            ++m_underlyingReads;
            const OvkZResult r = m_underlying->Read(data, &got);
            *count = got > 0 ? got : 0;
            m_position += *count;
            return *count > 0 ? static_cast<OvkZResult>(kOvkOk) : r;
        }
        const int left = m_length - m_position;
        if (!Fill(m_position, left < m_pieceSize ? left : m_pieceSize)) {
            *count = 0;
            return kOvkErrStreamEnd;
        }
    }
    const int available = m_pieceStart + m_pieceLength - m_position;
    const int n = wanted < available ? wanted : available;
    memcpy(data, m_piece + (m_position - m_pieceStart), static_cast<size_t>(n));
    m_position += n;
    *count = n;
    return kOvkOk;
}

bool OvkZStorageReadAhead::Hold(int position, int length)
{
    using namespace ovkz_storage_read_ahead;
    if (position < 0 || length <= 0 || position >= m_length)
        return false;
    if (length > m_length - position)
        length = m_length - position;
    if (position >= m_pieceStart &&
        static_cast<long long>(position) + length <= static_cast<long long>(m_pieceStart) + m_pieceLength)
        return true;
    if (length > kMaxHold)
        return false;
    const int left = m_length - position;
    int size = length > m_pieceSize ? length : m_pieceSize;
    if (size > left)
        size = left;
    return Fill(position, size) && m_pieceLength >= length;
}

void OvkZStorageReadAhead::HoldIfReadAhead(OvkZStorage* storage, int position, int length)
{
    if (storage && storage->GetKind() == kOvkStorageReadAhead)
        (void)static_cast<OvkZStorageReadAhead*>(storage)->Hold(position, length);
}

OvkZResult OvkZStorageReadAhead::SyncUnderlying()
{
    if (!m_underlying)
        return kOvkErrNoStream;
    return m_underlying->Seek(m_position, kOvkSeekStart);
}

// ---------------------------------------------------------------------------
// OvkZStorageReadFile

OvkZStorageReadFile::~OvkZStorageReadFile()
{
    Close();
}

OvkZResult OvkZStorageReadFile::Open(const char* path)
{
    if (m_open)
        return kOvkErrFileOpen;
    if (!path || !*path)
        return kOvkErrFileNotFound;
    m_keep = false;
    m_generation = 0;
    m_state = OvkZStorageFileState();
    // The reader before this one may have read the same file: then its head
    // answers without an open (the pane's values and the Exif list after the
    // library's read of a picture).
    const bool named = OvkZStorageHead::FullPath(path, m_fullPath);
    if (named && OvkZStorageHead::Find(m_fullPath, &m_state, &m_generation)) {
        m_open = true;
        m_keep = true;
        m_position = 0;
        m_length = m_state.size <= INT_MAX ? static_cast<int>(m_state.size) : 0;
        return kOvkOk;
    }
    HANDLE file = ovkz_storage_read_ahead::OpenHeaderFile(path);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kOvkErrFileNotFound : kOvkErrFileOpen;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return kOvkErrFileOpen;
    }
    // The state is asked of the handle before anything is read: a write
    // after it moves the change time, so a later reader asking by path sees
    // another state than the one kept with these bytes, never the same; a
    // write before it is in both. Under Wine the length query has fetched
    // the handle's file, so this is one fstat in the process (about 4 us),
    // where asking by path resolved the path again (about 15 us).
    OvkZStorageFileState opened;
    if (named && size.QuadPart <= INT_MAX && OvkZStorageHead::StateOf(file, size.QuadPart, &opened)) {
        m_state = opened;
        m_keep = OvkZStorageHead::MayKeep(m_state);
    }
    m_file = file;
    m_open = true;
    m_position = 0;
    m_length = size.QuadPart >= 0 && size.QuadPart <= INT_MAX ? static_cast<int>(size.QuadPart) : 0;
    return kOvkOk;
}

bool OvkZStorageReadFile::OpenHandle()
{
    if (m_file)
        return true;
    HANDLE file = ovkz_storage_read_ahead::OpenHeaderFile(m_fullPath);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The bytes kept and the bytes read now must be of one and the same file.
    LARGE_INTEGER size;
    OvkZStorageFileState now;
    if (!GetFileSizeEx(file, &size) || !OvkZStorageHead::StateOf(file, size.QuadPart, &now) || !(now == m_state)) {
        CloseHandle(file);
        return false;
    }
    m_file = file;
    return true;
}

void OvkZStorageReadFile::Close()
{
    if (m_file)
        CloseHandle(static_cast<HANDLE>(m_file));
    m_file = nullptr;
    m_open = false;
    m_keep = false;
    m_generation = 0;
    m_position = 0;
    m_length = 0;
}

OvkZResult OvkZStorageReadFile::SetLength(int)
{
    return kOvkErrStreamSetLength;
}

OvkZResult OvkZStorageReadFile::Write(const void*, int* count)
{
    if (count)
        *count = 0;
    return kOvkErrBadArgument;
}

OvkZResult OvkZStorageReadFile::Read(void* data, int* count)
{
    if (!count)
        return kOvkErrBadArgument;
    if (*count < 0 || (*count > 0 && !data) || !m_open) {
        *count = 0;
        return m_open ? kOvkErrBadArgument : kOvkErrNoStream;
    }
    if (*count == 0)
        return kOvkOk;
    const int wanted = *count < m_length - m_position ? *count : m_length - m_position;
    *count = 0;
    if (wanted <= 0)
        return kOvkErrStreamEnd;
    if (m_generation != 0 && OvkZStorageHead::Copy(m_generation, m_position, wanted, data)) {
        *count = wanted;
        m_position += wanted;
        return kOvkOk;
    }
    if (!OpenHandle())
        return kOvkErrFileOpen;
    // A seek and a read without an OVERLAPPED: Wine reports a read at an
    // explicit offset to its server (for a completion port the handle does
    // not have), a trip dearer than the read itself; the seek stays in the
    // process.
    LARGE_INTEGER to;
    to.QuadPart = m_position;
    DWORD got = 0;
    if (!SetFilePointerEx(static_cast<HANDLE>(m_file), to, nullptr, FILE_BEGIN) ||
        !ReadFile(static_cast<HANDLE>(m_file), data, static_cast<DWORD>(wanted), &got, nullptr) || got == 0)
        return kOvkErrStreamEnd;
    if (m_keep)
        OvkZStorageHead::Keep(m_fullPath, m_state, m_position, data, static_cast<int>(got), &m_generation);
    *count = static_cast<int>(got);
    m_position += *count;
    return kOvkOk;
}
