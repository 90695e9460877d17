// The device and stream bases, the memory device and the memory and
// byte-stream read streams. The file-system device is in OvkBMDevice_MSDOS.cpp.
#include "OvkBMDevice.h"

#include "OvkBMDeviceLocal.h"
#include "OvkZStorage.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbm_device {

// A read stream that knows its device and reports through the device's
// error handler.
template <class Stream> OvkBMRead* NewRead(OvkBMDevice* device, OvkBError* handler)
{
    // A failed allocation gives null instead of an exception, and that null goes on to the caller
    // of CreateRead.
    OvkBMRead* stream = new (std::nothrow) Stream;
    if (stream) {
        stream->SetOwnerDevice(device);
        stream->SetErrorHandler(handler);
    }
    return stream;
}

}  // namespace ovkbm_device
}  // namespace

// ---------------------------------------------------------------------------
// Shared by the devices' streams

void OvkBMSetStatus(short* status, short value)
{
    if (status)
        *status = value;
}

// No buffer size is passed, so the caller must provide room for the whole name and its null.
OvkBResult OvkBMCopyName(char* buffer, const char* name)
{
    if (!buffer)
        return kOvkBBadArgument;
    strcpy(buffer, name);
    return kOvkBOk;
}

// Without a destination nothing is copied: the result points into the block and lasts only as long
// as the block does. With size 10, position 8 and count 5, two bytes are delivered and the
// position becomes 10; the next call reports kOvkBEndOfData. A count below 1 returns null and
// leaves status as it was.
const void* OvkBMReadBlock(const unsigned char* block, int size, int* position, int count, int* got, void* destination,
                           short* status)
{
    if (got)
        *got = 0;
    if (!block) {
        OvkBMSetStatus(status, kOvkBFailed);
        return nullptr;
    }
    if (*position >= size) {
        OvkBMSetStatus(status, kOvkBEndOfData);
        return nullptr;
    }
    if (count < 1)
        return nullptr;
    // The count is compared with what remains, not added to the position, because that sum could
    // overflow for a huge count.
    const int n = count < size - *position ? count : size - *position;
    const unsigned char* at = block + *position;
    *position += n;
    if (got)
        *got = n;
    OvkBMSetStatus(status, kOvkBOk);
    if (destination) {
        memcpy(destination, at, static_cast<size_t>(n));
        return destination;
    }
    return at;
}

// Targets outside the block are clamped, not refused. With size 100, 20 past position 90 gives
// 100, and 150 back from the end gives 0. Only an unknown origin fails, and then out is left
// alone.
bool OvkBMSeekInBlock(int position, int size, int offset, int origin, int* out)
{
    // The sum is made in 64 bits so that a large offset cannot overflow before it is clamped.
    long long to;
    switch (origin) {
    case kOvkBMSeekCurrent:
        to = static_cast<long long>(position) + offset;
        break;
    case kOvkBMSeekEnd:
        to = static_cast<long long>(size) + offset;
        break;
    case kOvkBMSeekStart:
        to = offset;
        break;
    default:
        return false;
    }
    if (to < 0)
        to = 0;
    if (to > size)
        to = size;
    *out = static_cast<int>(to);
    return true;
}

// ---------------------------------------------------------------------------
// Device base

OvkBMRead* OvkBMDevice::CreateRead()
{
    // The base stream refuses to open, so a device with readable data overrides this method, as
    // the memory device does.
    return ovkbm_device::NewRead<OvkBMRead>(this, m_errorHandler);
}

OvkBResult OvkBMDevice::DeleteRead(OvkBMRead* stream)
{
    if (!stream)
        return kOvkBBadArgument;
    delete stream;
    return kOvkBOk;
}

OvkBMWrite* OvkBMDevice::CreateWrite()
{
    return new (std::nothrow) OvkBMWrite;
}

OvkBResult OvkBMDevice::DeleteWrite(OvkBMWrite* stream)
{
    if (!stream)
        return kOvkBBadArgument;
    delete stream;
    return kOvkBOk;
}

OvkBMDir* OvkBMDevice::CreateDir()
{
    return new (std::nothrow) OvkBMDir;
}

OvkBResult OvkBMDevice::DeleteDir(OvkBMDir* dir)
{
    if (!dir)
        return kOvkBBadArgument;
    delete dir;
    return kOvkBOk;
}

// ---------------------------------------------------------------------------
// Stream bases

OvkBResult OvkBMRead::Open(const OvkBMPathName*, const void*, int)
{
    // The base stream stands for no data: opening and seeking fail, reads deliver nothing, and
    // position and size are 0. Derived streams replace the operations they support.
    return kOvkBFailed;
}

OvkBResult OvkBMRead::Close()
{
    return kOvkBFailed;
}

const void* OvkBMRead::Read(int, int* got, void*, short*)
{
    if (got)
        *got = 0;
    return nullptr;
}

OvkBResult OvkBMRead::Seek(int, int)
{
    return kOvkBFailed;
}

OvkBResult OvkBMRead::SeekTo(int)
{
    return kOvkBFailed;
}

int OvkBMRead::Tell()
{
    return 0;
}

int OvkBMRead::GetSize()
{
    return 0;
}

int OvkBMRead::IsOpen()
{
    return 0;
}

// Repeats Read until count bytes have arrived or a call delivers nothing. The result is kOvkBOk
// even when data is short, so callers must look at got: asking for 54 bytes of a 30-byte memory
// stream gives 30. A null destination reads nothing and gives 0.
OvkBResult OvkBMRead::ReadAll(int count, int* got, void* destination)
{
    int total = 0;
    if (destination && count > 0) {
        unsigned char* out = static_cast<unsigned char*>(destination);
        while (total < count) {
            int n = 0;
            if (!Read(count - total, &n, out + total, nullptr) || n <= 0)
                break;
            total += n;
        }
    }
    if (got)
        *got = total;
    return kOvkBOk;
}

OvkBMRead::~OvkBMRead()
{
    FreeScratch();
}

// Lends a buffer that the stream owns. It is reused while it is big enough, so a pointer from an
// earlier call shares its memory, and it becomes invalid once a larger request or FreeScratch
// releases the block.
unsigned char* OvkBMRead::Scratch(size_t size)
{
    // A request for zero bytes still allocates one, so a null result can only mean that memory ran
    // out.
    if (size == 0)
        size = 1;
    if (m_scratch && m_scratchSize >= size)
        return m_scratch;
    // The old contents are not carried over. Freeing first also resets the size to 0, which stays
    // correct if the allocation fails.
    FreeScratch();
    m_scratch = static_cast<unsigned char*>(malloc(size));
    if (m_scratch)
        m_scratchSize = size;
    return m_scratch;
}

void OvkBMRead::FreeScratch()
{
    free(m_scratch);
    m_scratch = nullptr;
    m_scratchSize = 0;
}

// The write base refuses in the same way as the read base, and clears the byte counts so that a
// caller never uses a stale one.
OvkBResult OvkBMWrite::Create(const OvkBMPathName*, const void*, int)
{
    return kOvkBFailed;
}

OvkBResult OvkBMWrite::OpenExisting(const OvkBMPathName*, const void*, int)
{
    return kOvkBFailed;
}

OvkBResult OvkBMWrite::Close()
{
    return kOvkBFailed;
}

const void* OvkBMWrite::Read(int, int* got, void*)
{
    if (got)
        *got = 0;
    return nullptr;
}

OvkBResult OvkBMWrite::Write(int, int* written, const void*)
{
    if (written)
        *written = 0;
    return kOvkBFailed;
}

OvkBResult OvkBMWrite::Seek(int, int)
{
    return kOvkBFailed;
}

OvkBResult OvkBMWrite::SeekTo(int)
{
    return kOvkBFailed;
}

int OvkBMWrite::Tell()
{
    return 0;
}

int OvkBMWrite::GetSize()
{
    return 0;
}

int OvkBMWrite::IsOpen()
{
    return 0;
}

OvkBResult OvkBMDir::Open(const OvkBMPathName*, int, int)
{
    return kOvkBFailed;
}

OvkBResult OvkBMDir::Close()
{
    return kOvkBFailed;
}

// A count of 0, with Next failing, makes a listing through the base end at once.
int OvkBMDir::GetCount()
{
    return 0;
}

OvkBResult OvkBMDir::Next(OvkBMPathName*)
{
    return kOvkBFailed;
}

OvkBResult OvkBMDir::Seek(int, int)
{
    return kOvkBFailed;
}

// ---------------------------------------------------------------------------
// Memory device

OvkBMDevice_Mem::~OvkBMDevice_Mem()
{
    delete m_held;
}

OvkBResult OvkBMDevice_Mem::GetName(char* buffer)
{
    return OvkBMCopyName(buffer, "Mem");
}

OvkBMRead* OvkBMDevice_Mem::CreateRead()
{
    return ovkbm_device::NewRead<OvkBMRead_Mem>(this, m_errorHandler);
}

// Null is accepted here and reported as success, whereas the base device calls it a bad argument.
OvkBResult OvkBMDevice_Mem::DeleteRead(OvkBMRead* stream)
{
    delete stream;
    return kOvkBOk;
}

// The device takes ownership of the stream and deletes it on replacement or in its destructor, so
// a held stream must not also go to DeleteRead. Setting the same stream again must not delete it,
// or m_held would dangle; null just releases the current one.
void OvkBMDevice_Mem::SetHeldStream(OvkBMRead* stream)
{
    if (stream != m_held)
        delete m_held;
    m_held = stream;
}

// The block is borrowed, not copied, and must outlive the reading. Opening reports success even
// for a null block or a size of zero or less; a later Read then gives kOvkBFailed for the null
// block and kOvkBEndOfData for the empty one.
OvkBResult OvkBMRead_Mem::Open(const OvkBMPathName*, const void* block, int size)
{
    m_block = static_cast<const unsigned char*>(block);
    m_size = m_block && size > 0 ? size : 0;
    m_position = 0;
    return kOvkBOk;
}

OvkBResult OvkBMRead_Mem::Close()
{
    m_block = nullptr;
    m_size = 0;
    m_position = 0;
    return kOvkBOk;
}

const void* OvkBMRead_Mem::Read(int count, int* got, void* destination, short* status)
{
    return OvkBMReadBlock(m_block, m_size, &m_position, count, got, destination, status);
}

OvkBResult OvkBMRead_Mem::Seek(int offset, int origin)
{
    if (!m_block)
        return kOvkBFailed;
    // The clamp keeps m_position between 0 and m_size, which OvkBMReadBlock relies on when it
    // computes the bytes that remain.
    return OvkBMSeekInBlock(m_position, m_size, offset, origin, &m_position) ? kOvkBOk : kOvkBBadArgument;
}

// ---------------------------------------------------------------------------
// Byte-stream read stream

OvkBMRead_ZStorage::~OvkBMRead_ZStorage()
{
    // Only the lending buffer belongs to this stream; the attached storage is left to its owner.
    free(m_buffer);
}

// Attaching takes the place of opening, and the storage must outlive its use here. m_storageSize
// is a snapshot from this moment, while Read asks the storage for its current length.
OvkBResult OvkBMRead_ZStorage::Attach(OvkZStorage* storage)
{
    if (!storage)
        return kOvkBFailed;
    m_storage = storage;
    m_storageSize = storage->GetLength();
    return kOvkBOk;
}

// Releases the lending buffer, which ends the life of pointers that Read returned from it. The
// storage stays attached and its position is unchanged.
OvkBResult OvkBMRead_ZStorage::Close()
{
    free(m_buffer);
    m_buffer = nullptr;
    m_bufferSize = 0;
    return kOvkBOk;
}

// With a destination the bytes go straight there. Without one they go to m_buffer, and the
// returned pointer is good only until the next Read or Close, since a later call overwrites or
// frees that buffer.
const void* OvkBMRead_ZStorage::Read(int count, int* got, void* destination, short* status)
{
    if (got)
        *got = 0;
    if (!m_storage) {
        OvkBMSetStatus(status, kOvkBFailed);
        return nullptr;
    }
    if (m_storage->GetPosition() >= m_storage->GetLength()) {
        OvkBMSetStatus(status, kOvkBEndOfData);
        return nullptr;
    }
    if (count < 1)
        return nullptr;
    void* into = destination;
    // A caller that brings its own memory does not need the lending buffer, so it is released
    // here, and pointers lent earlier become invalid.
    if (destination) {
        free(m_buffer);
        m_buffer = nullptr;
        m_bufferSize = 0;
    } else if (!m_buffer || m_bufferSize < count) {
        free(m_buffer);
        m_bufferSize = 0;
        m_buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(count)));
        if (!m_buffer) {
            OvkBMSetStatus(status, kOvkBFailed);
            return nullptr;
        }
        m_bufferSize = count;
    }
    if (!into)
        into = m_buffer;
    // n carries the wanted count into the storage and the delivered count back out, so got can be
    // less than count.
    int n = count;
    if (m_storage->Read(into, &n) != 0) {
        OvkBMSetStatus(status, kOvkBFailed);
        return nullptr;
    }
    if (got)
        *got = n;
    OvkBMSetStatus(status, kOvkBOk);
    return into;
}

OvkBResult OvkBMRead_ZStorage::Seek(int offset, int origin)
{
    if (!m_storage)
        return kOvkBFailed;
    int storageOrigin;
    // The storage has its own origin constants, so the stream's are translated. An unknown origin
    // is refused before the storage is touched.
    switch (origin) {
    case kOvkBMSeekCurrent:
        storageOrigin = kOvkSeekCurrent;
        break;
    case kOvkBMSeekEnd:
        storageOrigin = kOvkSeekEnd;
        break;
    case kOvkBMSeekStart:
        storageOrigin = kOvkSeekStart;
        break;
    default:
        return kOvkBBadArgument;
    }
    return m_storage->Seek(offset, storageOrigin) == 0 ? kOvkBOk : kOvkBFailed;
}

int OvkBMRead_ZStorage::Tell()
{
    // Without a storage this gives -1, which cannot be mistaken for a position at the start.
    return m_storage ? m_storage->GetPosition() : -1;
}
