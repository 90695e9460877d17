// The readers that feed the decoder raw bytes: a file by path through the
// codec library's file source, or a byte stream through OvkZStorage::Read
// (or, when the whole rest of the stream lies in the stream's own memory,
// that memory read in place).
#include "OvkBHJPEGDecoder.h"

#include <new>

#include "OvkBGFio.h"
#include "OvkZStorage.h"

// ---------------------------------------------------------------- file

OvkBHJpegRead::~OvkBHJpegRead()
{
    (void)Close();
}

bool OvkBHJpegRead::Open(const char* path)
{
    if (m_file != nullptr || path == nullptr)
        return false;
    m_file = new (std::nothrow) OvkBGFioMemMap();
    if (m_file == nullptr)
        return false;
    if (m_file->Open(path) != 0)
        return false;
    m_path = path;
    return true;
}

bool OvkBHJpegRead::Close()
{
    if (m_file == nullptr)
        return false;
    (void)m_file->Close();
    delete m_file;
    m_file = nullptr;
    return true;
}

void OvkBHJpegRead::Rewind()
{
    if (m_file != nullptr)
        (void)m_file->Seek(0, kOvkBGFioStart);
}

int32_t OvkBHJpegRead::Read(void* destination, int32_t count)
{
    if (m_file == nullptr || count <= 0)
        return 0;
    return static_cast<int32_t>(m_file->Read(destination, static_cast<unsigned int>(count), nullptr));
}

bool OvkBHJpegRead::Progress(int32_t percent)
{
    m_percent = percent;
    return progressFunc != nullptr ? progressFunc(m_user, percent) : true;
}

// ---------------------------------------------------------------- stream

bool OvkBHJpegReadStorage::Open(OvkZStorage* storage)
{
    if (storage == nullptr || m_open)
        return false;
    m_storage = storage;
    m_start = storage->Tell();
    int available = 0;
    // Reading in place is chosen only when the direct memory holds the entire rest of the stream.
    // With a length of 10,000 and a start of 200, a direct run of 9,800 bytes is shared, while a
    // run of 4,096 is not, and the bytes then arrive through Read.
    const unsigned char* memory = storage->GetDirect(&available);
    if (memory != nullptr && available > 0 && available == storage->GetLength() - m_start)
        ShareMemory(memory, available);
    m_open = true;
    return true;
}

bool OvkBHJpegReadStorage::Close()
{
    if (!m_open)
        return false;
    m_open = false;
    return true;
}

void OvkBHJpegReadStorage::Rewind()
{
    if (m_storage != nullptr)
        (void)m_storage->SeekTo(m_start, kOvkSeekStart);
}

int32_t OvkBHJpegReadStorage::Read(void* destination, int32_t count)
{
    if (!m_open || m_storage == nullptr || count <= 0)
        return 0;
    int n = count;
    // The storage call writes the number of bytes delivered back into n. An error code that still
    // brought some bytes counts as a short read, so the tail of a cut stream reaches the decoder;
    // 0 means nothing more came.
    if (m_storage->Read(destination, &n) != kOvkOk && n <= 0)
        return 0;
    return n > 0 ? n : 0;
}

OvkBHJReadBuffer* OvkBHJpegReadStorage::Clone()
{
    if (m_storage == nullptr)
        return nullptr;
    // The copy starts at the storage's current position, not at m_start, and reading it moves the
    // storage on to its end. A rest that cannot be read whole gives no clone.
    const int length = m_storage->GetLength() - m_storage->Tell();
    if (length <= 0)
        return nullptr;
    uint8_t* block = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
    if (block == nullptr)
        return nullptr;
    int n = length;
    if (m_storage->Read(block, &n) != kOvkOk || n != length) {
        delete[] block;
        return nullptr;
    }
    OvkBHJReadBuffer* clone = nullptr;
    try {
        // Once the buffer object exists, the block is no longer freed here. When the allocation
        // gives null or the constructor throws an OvkBHError, clone stays null and the block is
        // deleted below.
        clone = new (std::nothrow) OvkBHJReadSimpleBuffer(block, length);
    } catch (const OvkBHError&) {
    }
    if (clone == nullptr)
        delete[] block;
    return clone;
}

bool OvkBHJpegReadStorage::Progress(int32_t percent)
{
    m_percent = percent;
    return m_func != nullptr ? m_func(m_user, percent) : true;
}
