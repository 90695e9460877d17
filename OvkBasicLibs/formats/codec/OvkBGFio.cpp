// The codec library's file interfaces: Win32 file, memory block, mapped file,
// the mapping-or-plain file source and the adapters over the file layer's
// streams.
#include "OvkBGFio.h"

#include "OvkBGCodec.h"
#include "OvkBMDevice.h"

#include <windows.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_fio {

// Gives the codecs one contract for read, write, seek, size and tell over Win32 handles, memory
// blocks, mapped views and the file layer's streams. Read works in two ways: with a buffer it
// copies into it, and without one it returns a pointer through data. A mapped file is a memory
// block whose base is the view, so it shares the block's position and bounds logic. The
// mapping-or-plain source forwards each call to the object its Open created, a choice taken from
// the process-wide g_mapping. A count of 0 can mean failure as well as the end of the data.
unsigned char g_mapping = 1;

// The file layer's origin codes (2 start, 0 current, 1 end) for ours (0 start,
// 1 current, 2 end); other values pass unchanged.
int StreamOrigin(int origin)
{
    switch (origin) {
    case kOvkBGFioStart:
        return kOvkBMSeekStart;
    case kOvkBGFioCurrent:
        return kOvkBMSeekCurrent;
    case kOvkBGFioEnd:
        return kOvkBMSeekEnd;
    default:
        return origin;
    }
}

// A stream's size or position; the file layer answers -1 when it has none.
unsigned int StreamCount(int value)
{
    return value < 0 ? 0 : static_cast<unsigned int>(value);
}

}  // namespace ovkbg_fio
}  // namespace

void OvkBGFioSetMapping(unsigned char on)
{
    using namespace ovkbg_fio;
    g_mapping = on;
}

unsigned char OvkBGFioGetMapping()
{
    using namespace ovkbg_fio;
    return g_mapping;
}

// ---------------------------------------------------------------------------
// OvkBGFio

OvkBGFio::~OvkBGFio()
{
    // Closing here also completes a created file whose writes succeeded, so a caller that wants to
    // drop it must call Discard before the object is destroyed.
    if (IsOpen())
        Close();
    FreeBuffer();
}

void OvkBGFio::FreeBuffer()
{
    free(m_buffer);
    m_buffer = nullptr;
}

bool OvkBGFio::IsOpen() const
{
    return m_file != INVALID_HANDLE_VALUE;
}

int OvkBGFio::OpenRead(const char* path)
{
    if (!path || IsOpen())
        return -1;
    // Other processes may read, rename or delete the file while it is open here, but they cannot
    // open it for writing.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    m_file = file;
    return 0;
}

int OvkBGFio::Create(const char* path)
{
    if (!path || !path[0] || IsOpen())
        return -1;
    // The handle comes from m_replacement, so Close and Discard must end a created file through
    // that object and not with a plain CloseHandle. Read access is asked for too, so that written
    // data can be read back through the same handle.
    HANDLE file = m_replacement.Begin(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    m_file = file;
    // The flag outlives single writes, so a failure left over from an earlier file must be cleared
    // here or this one could not be completed.
    m_writeFailed = false;
    return 0;
}

int OvkBGFio::Close()
{
    if (!IsOpen())
        return -1;
    int result = 0;
    // A created file is completed only if no write failed, and the result tells whether that
    // worked. A file from OpenRead just has its handle closed. Either way the object ends up
    // closed and can be used again.
    if (m_replacement.IsActive())
        result = m_replacement.Finish(!m_writeFailed) ? 0 : -1;
    else
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    return result;
}

int OvkBGFio::Discard()
{
    if (!IsOpen())
        return -1;
    if (m_replacement.IsActive())
        m_replacement.Abandon();
    else
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    return 0;
}

unsigned int OvkBGFio::Read(void* buffer, unsigned int count, const void** data)
{
    if (!IsOpen() || (!buffer && !data))
        return 0;
    DWORD got = 0;
    if (buffer) {
        if (!ReadFile(m_file, buffer, count, &got, nullptr))
            return 0;
        return got;
    }
    // The pointer handed out by the previous call without a buffer dies here, so callers must
    // finish with it before they ask for the next one. Calls that pass their own buffer leave it
    // alone.
    FreeBuffer();
    // A count from a damaged header may claim far more than the file holds:
    // the buffer is never larger than what is left.
    unsigned int wanted = count;
    LARGE_INTEGER size, at, zero;
    zero.QuadPart = 0;
    if (GetFileSizeEx(m_file, &size) && SetFilePointerEx(m_file, zero, &at, FILE_CURRENT)) {
        const long long left = size.QuadPart > at.QuadPart ? size.QuadPart - at.QuadPart : 0;
        // With 1000 bytes in the file, the position at 200 and a count of 5000, wanted drops to
        // 800. If the size or position cannot be queried, the full count stands.
        if (left < wanted)
            wanted = static_cast<unsigned int>(left);
    }
    if (wanted == 0)
        return 0;
    m_buffer = static_cast<unsigned char*>(malloc(wanted));
    if (!m_buffer)
        return 0;
    if (!ReadFile(m_file, m_buffer, wanted, &got, nullptr) || got == 0) {
        FreeBuffer();
        return 0;
    }
    *data = m_buffer;
    return got;
}

unsigned int OvkBGFio::Write(const void* buffer, unsigned int count)
{
    if (!IsOpen() || !buffer)
        return 0;
    DWORD written = 0;
    const bool ok = WriteFile(m_file, buffer, count, &written, nullptr) != 0;
    // One short write marks the whole file as failed, and later successful writes do not undo
    // that. The bytes that did get out are still returned when the call itself succeeded.
    if (!ok || written != count)
        m_writeFailed = true;  // a full disk: a created file must not replace its target
    return ok ? written : 0;
}

int OvkBGFio::Seek(int offset, int origin)
{
    if (!IsOpen())
        return -1;
    // An origin that is neither start nor end counts as the current position, the same rule as in
    // the memory block.
    const DWORD method = origin == kOvkBGFioStart ? FILE_BEGIN : origin == kOvkBGFioEnd ? FILE_END : FILE_CURRENT;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return SetFilePointerEx(m_file, distance, nullptr, method) ? 0 : -1;
}

unsigned int OvkBGFio::GetSize()
{
    LARGE_INTEGER size;
    if (!IsOpen() || !GetFileSizeEx(m_file, &size))
        return 0;
    return static_cast<unsigned int>(size.QuadPart);
}

unsigned int OvkBGFio::Tell()
{
    LARGE_INTEGER zero, at;
    zero.QuadPart = 0;
    // A move by zero from the current position changes nothing and reports where the pointer is.
    if (!IsOpen() || !SetFilePointerEx(m_file, zero, &at, FILE_CURRENT))
        return 0;
    return static_cast<unsigned int>(at.QuadPart);
}

// ---------------------------------------------------------------------------
// OvkBGFioMem

OvkBGFioMem::OvkBGFioMem(const void* data, unsigned int size)
{
    SetBlock(data, size, false);
}

// The block is not copied, so the caller's memory must outlive its use here. The cast drops const
// for every block, and m_readOnly is what keeps Write away from constant data.
void OvkBGFioMem::SetBlock(const void* data, unsigned int size, bool writable)
{
    m_base = static_cast<unsigned char*>(const_cast<void*>(data));
    m_size = size;
    m_position = 0;
    m_readOnly = !writable;
}

unsigned int OvkBGFioMem::Read(void* buffer, unsigned int count, const void** data)
{
    if (!m_base || (!buffer && !data))
        return 0;
    const unsigned int left = m_size - m_position;  // the position never passes the size
    const unsigned int n = count < left ? count : left;
    // Without a buffer the caller gets a pointer straight into the block. It stays usable as long
    // as the block itself, which for a mapped file means until Close.
    if (buffer)
        memcpy(buffer, m_base + m_position, n);
    else
        *data = m_base + m_position;
    m_position += n;
    return n;
}

unsigned int OvkBGFioMem::Write(const void* buffer, unsigned int count)
{
    if (!m_base || !buffer || m_readOnly)
        return 0;
    const unsigned int left = m_size - m_position;
    // The block cannot grow: with 10 bytes left, a write of 16 stores 10 and returns 10, so
    // callers must compare the count.
    const unsigned int n = count < left ? count : left;
    memcpy(m_base + m_position, buffer, n);
    m_position += n;
    return n;
}

int OvkBGFioMem::Seek(int offset, int origin)
{
    long long target;
    if (origin == kOvkBGFioStart)
        target = offset;
    else if (origin == kOvkBGFioEnd)
        target = static_cast<long long>(m_size) + offset;
    else
        target = static_cast<long long>(m_position) + offset;
    // Taken as unsigned: a target before the start is past the end as well.
    if (static_cast<unsigned long long>(target) >= m_size) {
        // A target equal to the size lands here too. In a block of 100 bytes, offset 0 from the
        // end gives target 100: the position becomes 100, the result is -1, and reads return 0
        // until the next seek.
        m_position = m_size;
        return -1;
    }
    m_position = static_cast<unsigned int>(target);
    return 0;
}

// ---------------------------------------------------------------------------
// OvkBGFioMemMap1

OvkBGFioMemMap1::~OvkBGFioMemMap1()
{
    if (m_open)
        Close();
}

int OvkBGFioMemMap1::Open(const char* path)
{
    if (!path || m_open)
        return -1;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER size;
    // Sizes are 32-bit throughout the interface; an empty file has no view.
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > 0xFFFFFFFFLL) {
        CloseHandle(file);
        return -1;
    }
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        CloseHandle(file);
        return -1;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        CloseHandle(mapping);
        CloseHandle(file);
        return -1;
    }
    // Members are set only once file, mapping and view all exist, so a failed Open leaves the
    // object closed and Open can be tried again.
    m_file = file;
    m_mapping = mapping;
    SetBlock(view, static_cast<unsigned int>(size.QuadPart), false);  // a read-only view
    m_open = 1;
    m_mapped = 1;
    return 0;
}

int OvkBGFioMemMap1::Close()
{
    if (!m_open)
        return -1;
    if (m_mapped) {
        // The view's address is held only in m_base, so it must be unmapped before SetBlock clears
        // that below. Pointers handed out by Read become invalid here.
        UnmapViewOfFile(m_base);
        CloseHandle(m_mapping);
    }
    CloseHandle(m_file);
    m_mapping = nullptr;
    m_file = INVALID_HANDLE_VALUE;
    m_open = m_mapped = 0;
    SetBlock(nullptr, 0, false);
    return 0;
}

// ---------------------------------------------------------------------------
// OvkBGFioMemMap

OvkBGFioMemMap::~OvkBGFioMemMap()
{
    delete m_mapped;
    delete m_plain;
}

int OvkBGFioMemMap::Open(const char* path)
{
    using namespace ovkbg_fio;
    // One source at a time: this check keeps at most one of the two pointers set, which the
    // forwarding methods rely on.
    if (m_plain || m_mapped)
        return -1;
    // The switch alone decides. A mapping that fails, for instance on an empty file, is reported
    // as a failure and not retried as a plain file. Changing the switch later does not affect a
    // source already open.
    if (g_mapping) {
        m_mapped = new (std::nothrow) OvkBGFioMemMap1;
        const int r = m_mapped ? m_mapped->Open(path) : -1;
        if (r != 0) {
            delete m_mapped;
            m_mapped = nullptr;
        }
        return r;
    }
    m_plain = new (std::nothrow) OvkBGFio;
    const int r = m_plain ? m_plain->OpenRead(path) : -1;
    if (r != 0) {
        delete m_plain;
        m_plain = nullptr;
    }
    return r;
}

int OvkBGFioMemMap::Close()
{
    if (m_mapped) {
        delete m_mapped;  // closes itself
        m_mapped = nullptr;
        return 0;
    }
    if (m_plain) {
        // The destructor closes the file and frees the buffer behind any pointer Read returned.
        delete m_plain;
        m_plain = nullptr;
        return 0;
    }
    return -1;
}

bool OvkBGFioMemMap::IsOpen() const
{
    return m_mapped ? m_mapped->IsOpen() : m_plain ? m_plain->IsOpen() : false;
}

unsigned int OvkBGFioMemMap::Read(void* buffer, unsigned int count, const void** data)
{
    return m_mapped ? m_mapped->Read(buffer, count, data) : m_plain ? m_plain->Read(buffer, count, data) : 0;
}

unsigned int OvkBGFioMemMap::Write(const void* buffer, unsigned int count)
{
    return m_mapped ? m_mapped->Write(buffer, count) : m_plain ? m_plain->Write(buffer, count) : 0;
}

int OvkBGFioMemMap::Seek(int offset, int origin)
{
    return m_mapped ? m_mapped->Seek(offset, origin) : m_plain ? m_plain->Seek(offset, origin) : 0;
}

unsigned int OvkBGFioMemMap::GetSize()
{
    return m_mapped ? m_mapped->GetSize() : m_plain ? m_plain->GetSize() : 0;
}

unsigned int OvkBGFioMemMap::Tell()
{
    return m_mapped ? m_mapped->Tell() : m_plain ? m_plain->Tell() : 0;
}

// ---------------------------------------------------------------------------
// Adapters over the file layer's streams

unsigned int OvkBReadBGFio::Read(void* buffer, unsigned int count, const void** data)
{
    // The stream takes its count as a signed int, so a larger one is refused before the cast could
    // turn it negative.
    if (!m_stream || (!buffer && !data) || count > 0x7FFFFFFFu)
        return 0;
    int got = 0;
    short status = 0;
    const void* at = m_stream->Read(static_cast<int>(count), &got, buffer, &status);
    if (!at || got <= 0)
        return 0;
    // The stream was given no buffer, so the address it returned is where the data lie.
    if (!buffer)
        *data = at;
    return static_cast<unsigned int>(got);
}

int OvkBReadBGFio::Seek(int offset, int origin)
{
    if (!m_stream)
        return kOvkBGCannotRead;
    return m_stream->Seek(offset, ovkbg_fio::StreamOrigin(origin)) != 0 ? kOvkBGCannotRead : 0;
}

unsigned int OvkBReadBGFio::GetSize()
{
    return m_stream ? ovkbg_fio::StreamCount(m_stream->GetSize()) : 0;
}

unsigned int OvkBReadBGFio::Tell()
{
    return m_stream ? ovkbg_fio::StreamCount(m_stream->Tell()) : 0;
}

unsigned int OvkBWriteBGFio::Read(void* buffer, unsigned int count, const void** data)
{
    if (!m_stream || (!buffer && !data) || count > 0x7FFFFFFFu)
        return 0;
    int got = 0;
    const void* at = m_stream->Read(static_cast<int>(count), &got, buffer);
    if (!at || got <= 0)
        return 0;
    if (!buffer)
        *data = at;
    return static_cast<unsigned int>(got);
}

unsigned int OvkBWriteBGFio::Write(const void* buffer, unsigned int count)
{
    if (!m_stream || !buffer || count > 0x7FFFFFFFu)
        return 0;
    int written = 0;
    // An error from the stream yields 0 even if it had stored part of the data.
    if (m_stream->Write(static_cast<int>(count), &written, buffer) != 0 || written < 0)
        return 0;
    return static_cast<unsigned int>(written);
}

int OvkBWriteBGFio::Seek(int offset, int origin)
{
    if (!m_stream)
        return kOvkBGCannotRead;
    return m_stream->Seek(offset, ovkbg_fio::StreamOrigin(origin)) != 0 ? kOvkBGCannotRead : 0;
}

unsigned int OvkBWriteBGFio::GetSize()
{
    return m_stream ? ovkbg_fio::StreamCount(m_stream->GetSize()) : 0;
}

unsigned int OvkBWriteBGFio::Tell()
{
    return m_stream ? ovkbg_fio::StreamCount(m_stream->Tell()) : 0;
}
