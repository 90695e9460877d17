// The in-memory image file and the format layer's stream adapters over it.
#include "OvkNImageFileIO.h"

#include <stdlib.h>
#include <string.h>

#include <limits>

namespace {
namespace ovkn_image_file_fio_mem {

// Grows a scratch buffer to at least count bytes; false without memory.
bool GrowScratch(uint8_t** buffer, int* size, int count)
{
    // A larger buffer is kept as it is, so the scratch only grows and repeated small reads cost no
    // allocation.
    if (count <= *size)
        return true;
    // The result goes to a separate pointer because a failed realloc leaves the old block alive;
    // *buffer and *size then still describe it.
    uint8_t* grown = static_cast<uint8_t*>(realloc(*buffer, static_cast<size_t>(count)));
    if (grown == nullptr)
        return false;
    *buffer = grown;
    *size = count;
    return true;
}

// The format layer's seek (origins current, end, start) on a stream; -3 for
// any other origin.
OvkBResult SeekStream(OvkZImageFileFIO* stream, int offset, int origin)
{
    // Indexed by the format layer's origin, so the order matters: current becomes 1, end becomes
    // 2, start becomes 0, the numbers the stream's Seek takes.
    static const int32_t kStreamOrigin[3] = {1, 2, 0};
    if (origin < kOvkBMSeekCurrent || origin > kOvkBMSeekStart)
        return kOvkBBadArgument;
    (void)stream->Seek(offset, kStreamOrigin[origin]);
    // The position the stream really reached is dropped; a caller that needs it asks Tell.
    return kOvkBOk;
}

// Reads count bytes of a stream into destination, or into the scratch
// buffer when there is none; got receives the count. Null when the scratch
// buffer cannot hold count bytes or count is negative.
void* ReadStream(OvkZImageFileFIO* stream, int count, int* got, void* destination, uint8_t** buffer, int* size,
                 OvkZResult* result)
{
    if (got != nullptr)
        *got = 0;
    *result = kOvkErrBadArgument;
    if (count < 0)
        return nullptr;
    if (destination == nullptr) {
        // A count of zero still asks for one byte, so the buffer is not null and a null return
        // keeps meaning failure.
        if (!GrowScratch(buffer, size, count > 0 ? count : 1))
            return nullptr;
        destination = *buffer;
    }
    int32_t n = 0;
    *result = stream->Read(destination, count, &n);
    // May be less than count at the end of the stream; the pointer comes back even then, so
    // callers must look at got and result.
    if (got != nullptr)
        *got = n;
    return destination;
}

}  // namespace ovkn_image_file_fio_mem
}  // namespace

// ---------------------------------------------------------------------------
// OvkNImageFileFIOMem

OvkNImageFileFIOMem::OvkNImageFileFIOMem(void* data, int32_t count)
    : m_data(static_cast<uint8_t*>(data)), m_capacity(data != nullptr && count > 0 ? count : 0), m_length(m_capacity)
{ }

OvkNImageFileFIOMem::~OvkNImageFileFIOMem()
{
    // A block passed to the constructor belongs to the caller; m_owned is set once Reserve has
    // swapped in a block of its own.
    if (m_owned)
        free(m_data);
}

// Makes room for need bytes without touching m_length or m_position. When it fails, the old block
// and all fields are unchanged.
bool OvkNImageFileFIOMem::Reserve(int64_t need)
{
    if (need <= m_capacity)
        return true;
    if (need > std::numeric_limits<int32_t>::max())
        return false;
    // The first allocation of an empty file takes the initial capacity when
    // one is set and it is enough; otherwise whole blocks that hold need.
    int64_t capacity = 0;
    // The initial capacity counts only while there is no block; later growth goes by whole blocks.
    // If kBlock were 100, a need of 250 would give (250 + 99) / 100 * 100 = 300.
    if (m_data == nullptr && m_initial >= 1 && m_initial >= need)
        capacity = m_initial;
    else
        capacity = (need + kBlock - 1) / kBlock * kBlock;
    // Rounding up can pass the 32-bit limit. The clamped value still holds need, which was checked
    // against the same limit above.
    if (capacity > std::numeric_limits<int32_t>::max())
        capacity = std::numeric_limits<int32_t>::max();
    // A fresh malloc, not realloc, because the current block may be the caller's.
    uint8_t* grown = static_cast<uint8_t*>(malloc(static_cast<size_t>(capacity)));
    if (grown == nullptr)
        return false;
    if (m_length > 0)
        memcpy(grown, m_data, static_cast<size_t>(m_length));
    // Bytes from m_length to the capacity must stay zero: Seek lengthens the file by moving
    // m_length alone and relies on it.
    memset(grown + m_length, 0, static_cast<size_t>(capacity - m_length));
    if (m_owned)
        free(m_data);
    m_data = grown;
    m_capacity = static_cast<int32_t>(capacity);
    m_owned = 1;
    return true;
}

OvkZResult OvkNImageFileFIOMem::Read(void* destination, int32_t count, int32_t* got)
{
    int32_t n = 0;
    if (m_data != nullptr && destination != nullptr && count > 0 && m_position < m_length) {
        // A read over the end is cut short. With length 10, position 7 and count 5, n is 3 and the
        // position becomes 10.
        n = m_length - m_position < count ? m_length - m_position : count;
        memcpy(destination, m_data + m_position, static_cast<size_t>(n));
        m_position += n;
    }
    if (got != nullptr)
        *got = n;
    // The end of the file is no error here; the caller sees it from got being smaller than count.
    return kOvkOk;
}

OvkZResult OvkNImageFileFIOMem::Write(const void* source, int32_t count)
{
    if (count < 0 || (count > 0 && source == nullptr))
        return kOvkErrBadArgument;
    if (count == 0)
        return kOvkOk;
    // Added in 64 bits so that a position near the 32-bit limit cannot overflow before Reserve
    // refuses it.
    const int64_t end = static_cast<int64_t>(m_position) + count;
    if (!Reserve(end))
        return kOvkErrNoMemory;
    // While the data fits the capacity, this writes straight into the current block, even when
    // that is the caller's.
    memcpy(m_data + m_position, source, static_cast<size_t>(count));
    m_position = static_cast<int32_t>(end);
    // Overwriting in the middle keeps the length: 4 bytes at position 2 of a 10-byte file leave it
    // at 10, while at position 8 they make it 12.
    if (m_position > m_length)
        m_length = m_position;
    return kOvkOk;
}

int32_t OvkNImageFileFIOMem::Seek(int32_t offset, int32_t origin)
{
    int64_t base = 0;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = m_position;
        break;
    case 2:
        base = m_length;
        break;
    // An unknown origin answers 0 and leaves the position alone.
    default:
        return 0;
    }
    // With length 100, offset -30 from origin 2 gives 70; a target below zero is clamped to the
    // start.
    int64_t target = base + offset;
    if (target < 0)
        target = 0;
    if (target > m_length) {
        // A lengthened file reads as zeros up to the new position, and only
        // over bytes that exist.
        if (!Reserve(target))
            return m_position;
        m_length = static_cast<int32_t>(target);
    }
    m_position = static_cast<int32_t>(target);
    return m_position;
}

void OvkNImageFileFIOMem::Trim()
{
    // The caller's block can't be resized here, and a full block has nothing to give back.
    if (!m_owned || m_capacity == m_length)
        return;
    // Handled apart because realloc to zero bytes has no portable result. A null m_data also lets
    // Reserve use the initial capacity again.
    if (m_length == 0) {
        free(m_data);
        m_data = nullptr;
        m_capacity = 0;
        m_owned = 0;
        return;
    }
    uint8_t* trimmed = static_cast<uint8_t*>(realloc(m_data, static_cast<size_t>(m_length)));
    // If shrinking fails, the larger block is still valid and stays in use.
    if (trimmed != nullptr) {
        m_data = trimmed;
        m_capacity = m_length;
    }
}

// ---------------------------------------------------------------------------
// OvkNImageFileIOCam3FIORead

OvkNImageFileIOCam3FIORead::~OvkNImageFileIOCam3FIORead()
{
    // Only the scratch buffer is freed; m_stream is borrowed and outlives the adapter.
    free(m_buffer);
}

OvkBResult OvkNImageFileIOCam3FIORead::Open(const OvkBMPathName*, const void*, int)
{
    // The stream was given at construction, so the path is ignored and the position is not reset.
    return kOvkBOk;
}

OvkBResult OvkNImageFileIOCam3FIORead::Close()
{
    // Pointers that Read returned into the scratch buffer end here. The fields are reset so that a
    // later Read or the destructor finds a consistent empty buffer.
    free(m_buffer);
    m_buffer = nullptr;
    m_bufferSize = 0;
    return kOvkBOk;
}

const void* OvkNImageFileIOCam3FIORead::Read(int count, int* got, void* destination, short* status)
{
    OvkZResult r = kOvkOk;
    const void* p = ovkn_image_file_fio_mem::ReadStream(m_stream, count, got, destination, &m_buffer, &m_bufferSize,
                                                        &r);
    // Status is -1 for success and 0 for failure. A short read still counts as success, so got has
    // to be checked too.
    if (status != nullptr)
        *status = p != nullptr && r == kOvkOk ? -1 : 0;
    return p;
}

OvkBResult OvkNImageFileIOCam3FIORead::Seek(int offset, int origin)
{
    return ovkn_image_file_fio_mem::SeekStream(m_stream, offset, origin);
}

OvkBResult OvkNImageFileIOCam3FIORead::SeekTo(int position)
{
    (void)m_stream->Seek(position, 0);
    return kOvkBOk;
}

int OvkNImageFileIOCam3FIORead::Tell()
{
    return m_stream->GetPosition();
}

int OvkNImageFileIOCam3FIORead::GetSize()
{
    return m_stream->GetSize();
}

// ---------------------------------------------------------------------------
// OvkNImageFileIOCam3FIOWrite

OvkNImageFileIOCam3FIOWrite::~OvkNImageFileIOCam3FIOWrite()
{
    free(m_buffer);
}

OvkBResult OvkNImageFileIOCam3FIOWrite::Create(const OvkBMPathName*, const void*, int)
{
    // Neither truncates nor rewinds: writing goes on from the stream's current position.
    return kOvkBOk;
}

OvkBResult OvkNImageFileIOCam3FIOWrite::OpenExisting(const OvkBMPathName* path, const void* block, int size)
{
    return Create(path, block, size);
}

OvkBResult OvkNImageFileIOCam3FIOWrite::Close()
{
    // Unlike the reading adapter, this keeps the scratch buffer, so a ReadAll result survives
    // Close.
    return kOvkBOk;
}

const void* OvkNImageFileIOCam3FIOWrite::Read(int count, int* got, void* destination)
{
    OvkZResult r = kOvkOk;
    // The stream's result is not passed on; callers have only the pointer and got to judge by.
    return ovkn_image_file_fio_mem::ReadStream(m_stream, count, got, destination, &m_buffer, &m_bufferSize, &r);
}

OvkBResult OvkNImageFileIOCam3FIOWrite::Write(int count, int* written, const void* source)
{
    // A failed write reports zero bytes, and a good one reports the full count.
    if (m_stream->Write(source, count) != kOvkOk) {
        if (written != nullptr)
            *written = 0;
        return kOvkBFailed;
    }
    if (written != nullptr)
        *written = count;
    return kOvkBOk;
}

OvkBResult OvkNImageFileIOCam3FIOWrite::Seek(int offset, int origin)
{
    return ovkn_image_file_fio_mem::SeekStream(m_stream, offset, origin);
}

OvkBResult OvkNImageFileIOCam3FIOWrite::SeekTo(int position)
{
    (void)m_stream->Seek(position, 0);
    return kOvkBOk;
}

int OvkNImageFileIOCam3FIOWrite::Tell()
{
    return m_stream->GetPosition();
}

int OvkNImageFileIOCam3FIOWrite::GetSize()
{
    return m_stream->GetSize();
}

const void* OvkNImageFileIOCam3FIOWrite::ReadAll(int32_t* size)
{
    const int32_t length = m_stream->GetSize();
    *size = 0;
    (void)m_stream->Seek(0, 0);
    // An empty stream still gets a one-byte buffer, so it returns a non-null pointer with size 0,
    // distinct from failure.
    if (length < 0 || !ovkn_image_file_fio_mem::GrowScratch(&m_buffer, &m_bufferSize, length > 0 ? length : 1))
        return nullptr;
    int32_t got = 0;
    // A short read fails the whole call, with *size still 0. On success the stream is left at its
    // end.
    if (m_stream->Read(m_buffer, length, &got) != kOvkOk || got != length)
        return nullptr;
    *size = length;
    // The adapter owns this memory; the next Read without a destination overwrites it or moves it.
    return m_buffer;
}
