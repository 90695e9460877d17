// The pass-through filter and the three memory streams.
#include "OvkZStorage.h"

#include "OvkZStorageLocal.h"

#include <limits.h>
#include <new>
#include <string.h>

namespace {
namespace ovkz_storage_memory {

// A count pointer and a data pointer that a transfer can use: a null count,
// a negative count or a null pointer with bytes to move is refused.
bool CheckTransfer(const void* data, int* count)
{
    // This test comes first because each other refusal writes through count.
    if (!count)
        return false;
    // A zero count with a null pointer passes, so an empty transfer is not an error here. A
    // refused transfer reports zero bytes moved.
    if (*count < 0 || (*count > 0 && !data)) {
        *count = 0;
        return false;
    }
    return true;
}

}  // namespace ovkz_storage_memory
}  // namespace

// ---------------------------------------------------------------------------
// OvkZStorageFilter

OvkZResult OvkZStorageFilter::Seek(int offset, int origin)
{
    if (!m_underlying)
        return kOvkErrNoStream;
    // The underlying stream decides whether the move is possible. The filter's own position is
    // brought up to date only after a success.
    OvkZResult r = m_underlying->Seek(offset, origin);
    if (r == kOvkOk)
        SyncPosition();
    return r;
}

int OvkZStorageFilter::GetPosition() const
{
    // Without a stream the error code itself comes back as the position, so a caller has to tell
    // the two apart.
    return m_underlying ? m_filterPosition : static_cast<int>(kOvkErrNoStream);
}

OvkZResult OvkZStorageFilter::SetLength(int length)
{
    if (!m_underlying)
        return kOvkErrNoStream;
    // A change of length can move the underlying position too, hence the sync after a success.
    OvkZResult r = m_underlying->SetLength(length);
    if (r == kOvkOk)
        SyncPosition();
    return r;
}

int OvkZStorageFilter::GetLength() const
{
    // Unlike GetPosition, a missing stream gives length 0 here, not an error code.
    return m_underlying ? m_underlying->GetLength() : 0;
}

OvkZResult OvkZStorageFilter::Write(const void* data, int* count)
{
    // The count is cleared so that a caller who looks only at it sees that nothing was written.
    if (!m_underlying) {
        if (count)
            *count = 0;
        return kOvkErrNoStream;
    }
    OvkZResult r = m_underlying->Write(data, count);
    // The position advances by what the underlying stream left in count, not by what was asked, so
    // a short write keeps the two in step. After a failure it stays, whatever count holds.
    if (r == kOvkOk && count)
        m_filterPosition += *count;
    return r;
}

OvkZResult OvkZStorageFilter::Read(void* data, int* count)
{
    if (!m_underlying) {
        if (count)
            *count = 0;
        return kOvkErrNoStream;
    }
    OvkZResult r = m_underlying->Read(data, count);
    // As in Write, only a successful transfer moves the filter's position, and by the count that
    // came back.
    if (r == kOvkOk && count)
        m_filterPosition += *count;
    return r;
}

OvkZResult OvkZStorageFilter::Flush()
{
    return m_underlying ? m_underlying->Flush() : static_cast<OvkZResult>(kOvkErrNoStream);
}

unsigned char OvkZStorageFilter::GetFlags() const
{
    return m_underlying ? m_underlying->GetFlags() : 0;
}

// ---------------------------------------------------------------------------
// OvkZStorageMemBrowse

void OvkZStorageMemBrowse::SetData(const void* data, int length)
{
    // The bytes are not copied: the caller's memory must outlive its use here. The const is cast
    // away because OvkZStorageMemory writes through the same pointer.
    m_data = static_cast<unsigned char*>(const_cast<void*>(data));
    m_length = (data && length > 0) ? length : 0;
    // The position is kept across a change of data and only pulled back to the new end: at 50 with
    // 20 new bytes it becomes 20.
    if (m_position > m_length)
        m_position = m_length;
}

OvkZResult OvkZStorageMemBrowse::SetLength(int)
{
    return kOvkErrStreamSetLength;
}

OvkZResult OvkZStorageMemBrowse::Read(void* data, int* count)
{
    if (!ovkz_storage_memory::CheckTransfer(data, count))
        return kOvkErrBadArgument;
    // The end is tested before the size of the request, so even a read of zero bytes fails here.
    if (m_position >= m_length) {
        *count = 0;
        return kOvkErrStreamEnd;
    }
    int left = m_length - m_position;
    // A request that runs past the end is shortened and still succeeds: with length 10 and
    // position 8, a read of 5 returns 2 bytes.
    if (*count > left)
        *count = left;
    memcpy(data, m_data + m_position, *count);
    m_position += *count;
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// OvkZStorageMemory

OvkZStorageMemory::~OvkZStorageMemory()
{
    // Only a block that SetLength allocated is owned; memory given through SetData belongs to the
    // caller.
    if (m_owned)
        delete[] m_data;
}

void OvkZStorageMemory::SetData(const void* data, int length)
{
    // The old block is freed unless the caller passes that very pointer, which would otherwise
    // point at freed memory. Either way the stream owns nothing afterwards.
    if (m_owned && static_cast<const unsigned char*>(data) != m_data)
        delete[] m_data;
    m_owned = false;
    OvkZStorageMemBrowse::SetData(data, length);
}

OvkZResult OvkZStorageMemory::Write(const void* data, int* count)
{
    if (!ovkz_storage_memory::CheckTransfer(data, count))
        return kOvkErrBadArgument;
    // Writing never grows this stream; only SetLength or SetData gives it more room.
    if (m_position >= m_length) {
        *count = 0;
        return kOvkErrStreamEnd;
    }
    int left = m_length - m_position;
    if (*count > left)
        *count = left;
    // The source may overlap the stream's own bytes, which memcpy would not allow.
    memmove(m_data + m_position, data, *count);
    m_position += *count;
    return kOvkOk;
}

// Replaces the data with an owned, zero-filled block that keeps as many old bytes as fit. If the
// allocation fails, data, length and position stay as they were. Once it succeeds, later writes no
// longer reach a buffer given through SetData.
OvkZResult OvkZStorageMemory::SetLength(int length)
{
    if (length < 0)
        return kOvkErrStreamSetLength;
    unsigned char* block = nullptr;
    if (length > 0) {
        block = new (std::nothrow) unsigned char[length];
        if (!block)
            return kOvkErrStreamSetLength;
        memset(block, 0, length);
        int keep = length < m_length ? length : m_length;
        if (keep > 0)
            memcpy(block, m_data, keep);
    }
    if (m_owned)
        delete[] m_data;
    m_data = block;
    // Length 0 leaves a null pointer and nothing to own.
    m_owned = block != nullptr;
    m_length = length;
    if (m_position > m_length)
        m_position = m_length;
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// OvkZStorageMemoryWrite

OvkZStorageMemoryWrite::~OvkZStorageMemoryWrite()
{
    delete[] m_buffer;
}

// Makes the capacity hold `needed` bytes: the first allocation is the
// initial size when that suffices, growth is by whole 153,600-byte steps.
// New bytes are zero, so that no byte the stream exposes is uninitialised.
OvkZResult OvkZStorageMemoryWrite::Reserve(long long needed)
{
    if (needed <= m_capacity)
        return kOvkOk;
    if (needed > INT_MAX)
        return kOvkErrNoMemory;
    long long size;
    // The initial size counts only while there is no buffer. Otherwise the size is rounded up to
    // whole steps: 200,000 needed bytes give 307,200.
    if (!m_buffer && m_initialSize >= 1 && needed <= m_initialSize)
        size = m_initialSize;
    else
        size = (needed + kStep - 1) / kStep * kStep;
    // Rounding can pass INT_MAX when the need itself does not, from 2,147,481,601 bytes on; then
    // the exact size is taken.
    if (size > INT_MAX)
        size = needed;
    unsigned char* grown = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
    if (!grown)
        return kOvkErrNoMemory;
    // The whole old capacity is copied, not just the length, so the zeros behind the end survive
    // the move.
    if (m_buffer)
        memcpy(grown, m_buffer, m_capacity);
    memset(grown + m_capacity, 0, static_cast<size_t>(size - m_capacity));
    delete[] m_buffer;
    m_buffer = grown;
    m_capacity = static_cast<int>(size);
    return kOvkOk;
}

OvkZResult OvkZStorageMemoryWrite::Seek(int offset, int origin)
{
    long long target = 0;
    // An unknown origin leaves the position alone and still reports success. From the end, a
    // positive offset goes forward: length 100 and offset 20 aim at 120.
    if (!OvkZSeekTarget(offset, origin, m_pos, m_len, 1, &target))
        return kOvkOk;
    if (target < 0)
        return kOvkErrStreamSeek;  // the position stays, as for a file
    // Seeking past the end lengthens the stream at once, without waiting for a write. If memory
    // fails, length and position are unchanged.
    if (target > m_len) {
        OvkZResult r = Reserve(target);
        if (r != kOvkOk)
            return r;
        // Bytes between the old end and the target read as zero.
        memset(m_buffer + m_len, 0, static_cast<size_t>(target - m_len));
        m_len = static_cast<int>(target);
    }
    m_pos = static_cast<int>(target);
    return kOvkOk;
}

// The position is not touched, so after a cut it can lie beyond the end; a write there makes the
// gap part of the stream, and it reads as zero.
OvkZResult OvkZStorageMemoryWrite::SetLength(int length)
{
    if (length < 0)
        return kOvkErrStreamSetLength;
    if (length > m_len) {
        // Always leaves spare room, unlike Reserve: a length of exactly 153,600 takes two steps,
        // 307,200 bytes.
        long long size = (static_cast<long long>(length) / kStep + 1) * kStep;
        if (size > INT_MAX)
            return kOvkErrStreamSetLength;
        unsigned char* grown = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
        if (!grown)
            return kOvkErrStreamSetLength;
        memset(grown, 0, static_cast<size_t>(size));
        if (m_buffer && m_len > 0)
            memcpy(grown, m_buffer, m_len);
        delete[] m_buffer;
        m_buffer = grown;
        m_capacity = static_cast<int>(size);
    } else if (m_buffer && length < m_len) {
        // Bytes cut off read as zero if the stream grows over them again.
        memset(m_buffer + length, 0, m_len - length);
    }
    m_len = length;
    return kOvkOk;
}

OvkZResult OvkZStorageMemoryWrite::Write(const void* data, int* count)
{
    if (!ovkz_storage_memory::CheckTransfer(data, count))
        return kOvkErrBadArgument;
    int n = *count;
    if (n == 0)
        return kOvkOk;
    // The sum is made in 64 bits, so a position near INT_MAX cannot overflow before Reserve
    // refuses it.
    OvkZResult r = Reserve(static_cast<long long>(m_pos) + n);
    if (r != kOvkOk) {
        *count = 0;
        return r;
    }
    memmove(m_buffer + m_pos, data, n);
    m_pos += n;
    // Overwriting inside the stream leaves the length alone; only a write past the end extends it.
    if (m_pos > m_len)
        m_len = m_pos;
    return kOvkOk;
}

OvkZResult OvkZStorageMemoryWrite::Read(void* data, int* count)
{
    if (!ovkz_storage_memory::CheckTransfer(data, count))
        return kOvkErrBadArgument;
    // A stream that has no buffer yet answers with success and zero bytes, while one read to its
    // end gives kOvkErrStreamNoData.
    if (!m_buffer) {
        *count = 0;
        return kOvkOk;
    }
    if (m_pos >= m_len) {
        *count = 0;
        return kOvkErrStreamNoData;
    }
    int left = m_len - m_pos;
    if (*count > left)
        *count = left;
    memcpy(data, m_buffer + m_pos, *count);
    m_pos += *count;
    return kOvkOk;
}

// Gives access to the bytes at the position without copying or advancing. The pointer stays the
// stream's and goes stale once the buffer is replaced, as by a growing write or Compact.
unsigned char* OvkZStorageMemoryWrite::GetDirect(int* available)
{
    if (available)
        *available = (m_buffer && m_pos < m_len) ? m_len - m_pos : 0;
    return m_buffer ? m_buffer + m_pos : nullptr;
}

OvkZResult OvkZStorageMemoryWrite::Compact()
{
    if (!m_buffer || m_capacity == m_len)
        return kOvkOk;
    // An empty stream returns to having no buffer, so the next Reserve may use the initial size
    // again.
    if (m_len == 0) {
        delete[] m_buffer;
        m_buffer = nullptr;
        m_capacity = 0;
        return kOvkOk;
    }
    unsigned char* exact = new (std::nothrow) unsigned char[m_len];
    // Failure leaves the larger buffer in place, with the contents intact.
    if (!exact)
        return kOvkErrNoMemory;
    memcpy(exact, m_buffer, m_len);
    delete[] m_buffer;
    m_buffer = exact;
    m_capacity = m_len;
    return kOvkOk;
}
