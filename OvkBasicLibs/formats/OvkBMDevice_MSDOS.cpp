// The file-system device "MS-DOS": read streams over mapped views or file
// handles, write streams over file handles, and the directory enumerator.
#include "OvkBMDevice.h"

#include "OvkBGFio.h"
#include "OvkBMDeviceLocal.h"
#include "OvkBMPathName.h"
#include "OvkZTempFile.h"
#include "Win32Handles.h"

#include <windows.h>
#include <new>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {
namespace ovkbm_device_msdos {

// The module's mapping switch, on at load.
unsigned char g_fileMapping = 1;

// Moves a file pointer; false on failure. Answers the new position.
bool MoveFilePointer(HANDLE file, long long offset, DWORD method, long long* at)
{
    LARGE_INTEGER to;
    to.QuadPart = offset;
    LARGE_INTEGER now;
    if (!SetFilePointerEx(file, to, &now, method))
        return false;
    if (at)
        *at = now.QuadPart;
    return true;
}

// Translates a stream origin into the Win32 move method. An unknown origin leaves method unset, so
// callers test the answer before they use it.
bool MethodOf(int origin, DWORD* method)
{
    switch (origin) {
    case kOvkBMSeekCurrent:
        *method = FILE_CURRENT;
        return true;
    case kOvkBMSeekEnd:
        *method = FILE_END;
        return true;
    case kOvkBMSeekStart:
        *method = FILE_BEGIN;
        return true;
    default:
        return false;
    }
}

// The file pointer of a handle; 0 when closed, on failure or past 2 GB.
int HandlePosition(HANDLE file)
{
    long long at = 0;
    if (file == INVALID_HANDLE_VALUE || !MoveFilePointer(file, 0, FILE_CURRENT, &at) || at > 0x7FFFFFFF)
        return 0;
    return static_cast<int>(at);
}

// The size of the file of an open handle; -1 on failure or past 2 GB.
int HandleSize(HANDLE file)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart > 0x7FFFFFFF)
        return -1;
    return static_cast<int>(size.QuadPart);
}

// Reads at the file pointer into destination, or into a scratch buffer
// grown to count. got 0 with a non-null answer never happens: the end of the
// file answers null with status -5.
const void* ReadHandle(HANDLE file, int count, int* got, void* destination, short* status, unsigned char** scratch,
                       size_t* scratchSize)
{
    if (got)
        *got = 0;
    if (file == INVALID_HANDLE_VALUE) {
        OvkBMSetStatus(status, kOvkBFailed);
        return nullptr;
    }
    // A count of 0 or less answers null without writing status, which keeps whatever the caller
    // had in it.
    if (count < 1)
        return nullptr;
    void* into = destination;
    if (!into) {
        // The scratch buffer is kept between calls and only grows: after a read of 4096 bytes a
        // read of 100 reuses it, and a read of 8192 replaces it. The bytes answered from it last
        // at most until the next read without a destination.
        if (!*scratch || *scratchSize < static_cast<size_t>(count)) {
            free(*scratch);
            *scratchSize = 0;
            *scratch = static_cast<unsigned char*>(malloc(static_cast<size_t>(count)));
            if (!*scratch) {
                OvkBMSetStatus(status, kOvkBFailed);
                return nullptr;
            }
            *scratchSize = static_cast<size_t>(count);
        }
        into = *scratch;
    }
    DWORD n = 0;
    if (!ReadFile(file, into, static_cast<DWORD>(count), &n, nullptr)) {
        OvkBMSetStatus(status, kOvkBFailed);
        return nullptr;
    }
    // count is at least 1 here, so a successful ReadFile with no bytes means the pointer stands at
    // or past the end.
    if (n == 0) {
        OvkBMSetStatus(status, kOvkBEndOfData);
        return nullptr;
    }
    // A short read counts as success: with 10 bytes left and a count of 64, got is 10 and the
    // status is kOvkBOk; the next call reports the end.
    if (got)
        *got = static_cast<int>(n);
    OvkBMSetStatus(status, kOvkBOk);
    return into;
}
}  // namespace ovkbm_device_msdos
}  // namespace

void OvkBGSetFileMapping(unsigned char on)
{
    using namespace ovkbm_device_msdos;
    g_fileMapping = on;
    OvkBGFioSetMapping(on);  // the codec library's file sources follow the file layer
}

unsigned char OvkBGGetFileMapping()
{
    using namespace ovkbm_device_msdos;
    return g_fileMapping;
}

// ---------------------------------------------------------------------------
// Device

OvkBResult OvkBMDevice_MSDOS::GetName(char* buffer)
{
    return OvkBMCopyName(buffer, "MS-DOS");
}

OvkBMRead* OvkBMDevice_MSDOS::CreateRead()
{
    OvkBMRead* stream = new (std::nothrow) OvkBMRead_MSDOS;
    if (stream)
        stream->SetOwnerDevice(this);
    return stream;
}

OvkBMWrite* OvkBMDevice_MSDOS::CreateWrite()
{
    return new (std::nothrow) OvkBMWrite_MSDOS;
}

OvkBMDir* OvkBMDevice_MSDOS::CreateDir()
{
    return new (std::nothrow) OvkBMDir_MSDOS;
}

// ---------------------------------------------------------------------------
// Read stream

OvkBMRead_MSDOS::OvkBMRead_MSDOS() : m_file(INVALID_HANDLE_VALUE) { }

OvkBMRead_MSDOS::~OvkBMRead_MSDOS()
{
    Close();
}

OvkBResult OvkBMRead_MSDOS::Open(const OvkBMPathName* path, const void*, int)
{
    using namespace ovkbm_device_msdos;
    if (!path)
        return kOvkBFailed;
    if (IsOpen())
        Close();
    // Writers are shut out; a rename or delete of the file may go on under
    // the read (the thumbnail workers read while the user moves files).
    win32::Handle file(CreateFileA(path->GetPath(nullptr), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return kOvkBFailed;
    m_mapped = g_fileMapping != 0;
    m_position = 0;
    if (!m_mapped) {
        // In this mode the handle's own file pointer is the position and m_position stays 0. An
        // empty file opens here, whereas the mapped way refuses it.
        m_file = file.release();
        return kOvkBOk;
    }
    // The whole file is mapped; an empty file cannot be, and sizes are
    // 32-bit signed throughout the stream interface.
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > 0x7FFFFFFF)
        return kOvkBFailed;
    // Sizes of 0 map the file at its present length. That matches the size just read, because the
    // share mode keeps writers out while the file is open.
    win32::Handle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping)
        return kOvkBFailed;
    const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (!view)
        return kOvkBFailed;
    // The members are filled after the last step that can fail, so a failed Open leaves m_file
    // invalid and the stream closed.
    m_file = file.release();
    m_mapping = mapping.release();
    m_view = static_cast<const unsigned char*>(view);
    m_size = static_cast<int>(size.QuadPart);
    return kOvkBOk;
}

OvkBResult OvkBMRead_MSDOS::Close()
{
    if (m_file == INVALID_HANDLE_VALUE)
        return kOvkBFailed;
    OvkBResult result = kOvkBOk;
    // Let go in the reverse order of Open. Pointers that Read answered into the view end with it,
    // as do those into the scratch buffer freed below.
    if (m_view)
        UnmapViewOfFile(m_view);
    if (m_mapping)
        CloseHandle(m_mapping);
    m_view = nullptr;
    m_mapping = nullptr;
    if (!CloseHandle(m_file))
        result = kOvkBFailed;
    m_file = INVALID_HANDLE_VALUE;
    m_size = 0;
    m_position = 0;
    FreeScratch();
    return result;
}

bool OvkBMRead_MSDOS::IsPlainFile() const
{
    return m_file != INVALID_HANDLE_VALUE && !m_mapped;
}

bool OvkBMRead_MSDOS::Mapped() const
{
    using namespace ovkbm_device_msdos;
    // An open stream keeps the mode it was opened with; a closed one answers
    // as the module's switch says it would be opened.
    return m_file != INVALID_HANDLE_VALUE ? m_mapped : g_fileMapping != 0;
}

const void* OvkBMRead_MSDOS::Read(int count, int* got, void* destination, short* status)
{
    // A closed stream goes one way or the other by the module's switch; both refuse it, ReadHandle
    // for the invalid handle and OvkBMReadBlock for the null view.
    if (!Mapped())
        return ovkbm_device_msdos::ReadHandle(m_file, count, got, destination, status, &m_scratch, &m_scratchSize);
    return OvkBMReadBlock(m_view, m_size, &m_position, count, got, destination, status);
}

OvkBResult OvkBMRead_MSDOS::Seek(int offset, int origin)
{
    // The two modes treat the edges differently. In a file of 100 bytes a seek to 150 from the
    // start leaves a handle at 150, where Read reports the end, but a mapped stream at 100; a seek
    // to -10 fails on a handle and stops at 0 in a view.
    if (!Mapped()) {
        DWORD method;
        if (!ovkbm_device_msdos::MethodOf(origin, &method))
            return kOvkBBadArgument;
        if (m_file == INVALID_HANDLE_VALUE || !ovkbm_device_msdos::MoveFilePointer(m_file, offset, method, nullptr))
            return kOvkBFailed;
        return kOvkBOk;
    }
    if (!m_view)
        return kOvkBFailed;
    return OvkBMSeekInBlock(m_position, m_size, offset, origin, &m_position) ? kOvkBOk : kOvkBBadArgument;
}

int OvkBMRead_MSDOS::Tell()
{
    return Mapped() ? m_position : ovkbm_device_msdos::HandlePosition(m_file);
}

int OvkBMRead_MSDOS::GetSize()
{
    if (Mapped())
        return m_view ? m_size : -1;
    return m_file == INVALID_HANDLE_VALUE ? 0 : ovkbm_device_msdos::HandleSize(m_file);
}

int OvkBMRead_MSDOS::IsOpen()
{
    return Mapped() ? (m_view ? 1 : 0) : (m_file != INVALID_HANDLE_VALUE ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Write stream

OvkBMWrite_MSDOS::OvkBMWrite_MSDOS() : m_file(INVALID_HANDLE_VALUE) { }

OvkBMWrite_MSDOS::~OvkBMWrite_MSDOS()
{
    // A stream dropped without Close leaves the target as it was.
    Abandon();
    // Abandon has cleared a handle that came from Create, so what is still open here came from
    // OpenExisting and is closed directly.
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    free(m_scratch);
}

void OvkBMWrite_MSDOS::Abandon()
{
    if (!m_replacement.IsActive())
        return;
    m_replacement.Abandon();
    m_file = INVALID_HANDLE_VALUE;
}

OvkBResult OvkBMWrite_MSDOS::Create(const OvkBMPathName* path, const void*, int)
{
    if (!path)
        return kOvkBFailed;
    // Closing finishes the earlier stream, so a file begun with Create is put in place (unless a
    // write failed) before the new one starts.
    if (IsOpen())
        Close();
    const char* target = path->GetPath(nullptr);
    if (!target[0])
        return kOvkBFailed;
    // The new file is written beside the target; Close puts it in place.
    HANDLE file = m_replacement.Begin(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    if (file == INVALID_HANDLE_VALUE)
        return kOvkBFailed;
    // m_file is a second reference to a handle that m_replacement manages, which is why Close and
    // Abandon clear it without calling CloseHandle.
    m_file = file;
    m_failed = false;
    return kOvkBOk;
}

OvkBResult OvkBMWrite_MSDOS::OpenExisting(const OvkBMPathName* path, const void*, int)
{
    if (!path)
        return kOvkBFailed;
    if (IsOpen())
        Close();
    // Opens in place: nothing is truncated, writing starts at offset 0 over the old bytes, and
    // each Write changes the file itself rather than a replacement.
    HANDLE file = CreateFileA(path->GetPath(nullptr), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kOvkBFailed;
    m_file = file;
    m_failed = false;
    return kOvkBOk;
}

OvkBResult OvkBMWrite_MSDOS::Close()
{
    if (m_file == INVALID_HANDLE_VALUE)
        return kOvkBFailed;
    if (!m_replacement.IsActive()) {
        const BOOL closed = CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
        return closed ? kOvkBOk : kOvkBFailed;
    }
    m_file = INVALID_HANDLE_VALUE;
    // After a failed or short write Finish gets false, and the target keeps its old content.
    return m_replacement.Finish(!m_failed) ? kOvkBOk : kOvkBFailed;
}

const void* OvkBMWrite_MSDOS::Read(int count, int* got, void* destination)
{
    // A read into the caller's memory drops the scratch buffer, so a pointer answered by an
    // earlier read without a destination is no longer valid after it.
    if (destination) {
        free(m_scratch);
        m_scratch = nullptr;
        m_scratchSize = 0;
    }
    // No status goes out here: the end of the file and a failure both show as null with got 0.
    // Reads and writes share one file pointer, so a Write after a Read goes on where the Read
    // stopped.
    return ovkbm_device_msdos::ReadHandle(m_file, count, got, destination, nullptr, &m_scratch, &m_scratchSize);
}

OvkBResult OvkBMWrite_MSDOS::Write(int count, int* written, const void* source)
{
    if (written)
        *written = 0;
    if (m_file == INVALID_HANDLE_VALUE || !source || count < 0)
        return kOvkBFailed;
    DWORD n = 0;
    const BOOL ok = WriteFile(m_file, source, static_cast<DWORD>(count), &n, nullptr);
    if (written)
        *written = static_cast<int>(n);
    // If WriteFile succeeds but takes fewer bytes, the answer is still kOvkBOk; the caller sees
    // the shortfall in written, and Close sees it in m_failed.
    if (!ok || n != static_cast<DWORD>(count)) {
        m_failed = true;  // a full disk: the target must not be replaced
        return ok ? kOvkBOk : kOvkBFailed;
    }
    return kOvkBOk;
}

OvkBResult OvkBMWrite_MSDOS::Seek(int offset, int origin)
{
    DWORD method;
    if (!ovkbm_device_msdos::MethodOf(origin, &method))
        return kOvkBBadArgument;
    long long at = 0;
    if (m_file == INVALID_HANDLE_VALUE || !ovkbm_device_msdos::MoveFilePointer(m_file, offset, method, &at))
        return kOvkBFailed;
    if (origin == kOvkBMSeekStart && at != offset)
        return kOvkBFailed;
    return kOvkBOk;
}

OvkBResult OvkBMWrite_MSDOS::SeekTo(int position)
{
    return Seek(position, kOvkBMSeekStart);
}

int OvkBMWrite_MSDOS::Tell()
{
    return ovkbm_device_msdos::HandlePosition(m_file);
}

int OvkBMWrite_MSDOS::GetSize()
{
    return m_file == INVALID_HANDLE_VALUE ? -1 : ovkbm_device_msdos::HandleSize(m_file);
}

int OvkBMWrite_MSDOS::IsOpen()
{
    return m_file != INVALID_HANDLE_VALUE ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Directory enumerator

struct OvkBMDir_MSDOS::Listing {
    std::vector<OvkBMPathName> entries;  // in the order the system lists them
    size_t cursor = 0;
    bool open = false;
};

OvkBMDir_MSDOS::OvkBMDir_MSDOS() : m_listing(new (std::nothrow) Listing) { }

OvkBMDir_MSDOS::~OvkBMDir_MSDOS()
{
    if (m_listing && m_listing->open)
        Close();
    delete m_listing;
}

OvkBResult OvkBMDir_MSDOS::Open(const OvkBMPathName* path, int, int)
{
    if (!m_listing || !path || m_listing->open)
        return kOvkBFailed;
    try {
        OvkBMPathName pattern(*path);
        // The file name part is replaced, so the path has to end with a separator to name a
        // directory: "C:\pics\" searches "C:\pics\*.*", while "C:\pics" takes pics for a file name
        // and searches "C:\*.*".
        pattern.SetFileName("*.*");
        WIN32_FIND_DATAA found;
        // Closed also when an insertion throws.
        win32::FindHandle search(FindFirstFileA(pattern.GetPath(nullptr), &found));
        if (!search)
            return kOvkBFailed;
        m_listing->entries.clear();
        // FindFirstFileA has already filled found, hence the test at the end. The whole directory
        // is read now, so later changes on disk do not show in Next or GetCount. Subdirectories
        // and the "." and ".." entries are kept too.
        do {
            OvkBMPathName entry(*path);
            entry.SetFileName(found.cFileName);
            m_listing->entries.push_back(entry);
        } while (FindNextFileA(search.get(), &found));
    } catch (const std::bad_alloc&) {
        m_listing->entries.clear();
        return kOvkBFailed;
    }
    if (m_listing->entries.empty())
        return kOvkBFailed;
    m_listing->cursor = 0;
    m_listing->open = true;
    return kOvkBOk;
}

OvkBResult OvkBMDir_MSDOS::Close()
{
    if (!m_listing)
        return kOvkBFailed;
    m_listing->entries.clear();
    m_listing->cursor = 0;
    m_listing->open = false;
    return kOvkBOk;
}

int OvkBMDir_MSDOS::GetCount()
{
    return m_listing && m_listing->open ? static_cast<int>(m_listing->entries.size()) : 0;
}

OvkBResult OvkBMDir_MSDOS::Next(OvkBMPathName* path)
{
    // The end of the listing and a closed enumerator give the same answer; GetCount tells them
    // apart.
    if (!m_listing || !m_listing->open || m_listing->cursor >= m_listing->entries.size())
        return kOvkBFailed;
    if (path)
        *path = m_listing->entries[m_listing->cursor];
    ++m_listing->cursor;
    return kOvkBOk;
}

OvkBResult OvkBMDir_MSDOS::Seek(int index, int origin)
{
    if (origin != kOvkBMSeekStart)
        return kOvkBBadArgument;
    // Valid indexes run from 0 to the count less 1: with 5 entries 4 is accepted and 5 is not. A
    // closed enumerator has no entries, so it refuses every index without a test of open.
    if (!m_listing || index < 0 || static_cast<size_t>(index) >= m_listing->entries.size())
        return kOvkBFailed;
    m_listing->cursor = static_cast<size_t>(index);
    return kOvkBOk;
}
