// Byte sources of the JPEG decoder: buffered reading, the marker search,
// loaded segments and the bit reader of entropy-coded data.
#include "OvkBHJReadBuffer.h"

#include <new>
#include <string.h>

#include "OvkBHJHeaderInfo.h"

void OvkBHThrow(const OvkBHError& e)
{
    throw OvkBHError(e.code, e.kind);
}

// ---------------------------------------------------------------- buffer

OvkBHJReadBuffer::OvkBHJReadBuffer(OvkBHJReadBuffer* source, bool share) : m_source(source)
{
    if (share && source != nullptr && source->m_shared) {
        m_start = source->m_start;
        m_pos = source->m_pos;
        m_end = source->m_end;
        m_size = source->m_size;
        m_shared = true;
        return;
    }
    m_size = source != nullptr ? kBufferSize : 1;
    m_start = new (std::nothrow) uint8_t[m_size];
    if (m_start == nullptr)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
    m_pos = m_start;
    m_end = m_start;
}

OvkBHJReadBuffer::~OvkBHJReadBuffer()
{
    if (!m_shared)
        delete[] m_start;
}

void OvkBHJReadBuffer::ShareMemory(const uint8_t* data, int32_t length)
{
    if (!m_shared)
        delete[] m_start;
    // The memory stays the caller's: a shared buffer is never written or freed.
    m_start = const_cast<uint8_t*>(data);
    m_pos = m_start;
    m_end = m_start + length;
    m_size = length;
    m_shared = true;
}

void OvkBHJReadBuffer::Refill()
{
    if (m_shared || m_source == nullptr)
        OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbEndOfData));
    const int32_t n = m_source->Read(m_start, m_size);
    if (n <= 0)
        OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbEndOfData));
    m_pos = m_start;
    m_end = m_start + (n < m_size ? n : m_size);
}

int32_t OvkBHJReadBuffer::ReadByte()
{
    if (m_pos >= m_end)
        Refill();
    return *m_pos++;
}

int32_t OvkBHJReadBuffer::ReadWord()
{
    if (m_end - m_pos >= 2) {
        const int32_t v = (m_pos[0] << 8) | m_pos[1];
        m_pos += 2;
        return v;
    }
    const int32_t high = ReadByte();
    return (high << 8) | ReadByte();
}

int32_t OvkBHJReadBuffer::Read(void* destination, int32_t count)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    int32_t left = count;
    while (left > 0) {
        if (m_pos >= m_end)
            Refill();
        const int32_t held = static_cast<int32_t>(m_end - m_pos);
        const int32_t n = held < left ? held : left;
        if (out != nullptr) {
            memcpy(out, m_pos, static_cast<size_t>(n));
            out += n;
        }
        m_pos += n;
        left -= n;
        if (m_pos >= m_end)
            Refill();
    }
    return count;
}

OvkBHJReadBuffer* OvkBHJReadBuffer::Clone()
{
    try {
        return new (std::nothrow) OvkBHJReadBuffer(this, false);
    } catch (const OvkBHError&) {
        return nullptr;
    }
}

int32_t OvkBHJReadBuffer::NextMarker(int32_t limit)
{
    if (pendingMarker != 0) {
        const int32_t m = pendingMarker;
        pendingMarker = 0;
        return m;
    }
    int32_t passed = 0;
    for (;;) {
        int32_t b = GetByte();
        while (b != 0xFF) {
            if (++passed > limit && limit >= 0)
                OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbNoMarker));
            b = GetByte();
        }
        do
            b = GetByte();
        while (b == 0xFF);
        if (b != 0)
            return b;
        // FF 00 is a stuffed zero, not a marker: the search goes on.
        passed += 2;
    }
}

// ---------------------------------------------------------------- simple buffer

OvkBHJReadSimpleBuffer::OvkBHJReadSimpleBuffer(uint8_t* block, int32_t length)
    : OvkBHJReadBuffer(nullptr, false), m_block(block)
{
    ShareMemory(block, length);
}

OvkBHJReadSimpleBuffer::~OvkBHJReadSimpleBuffer()
{
    delete[] m_block;
}

int32_t OvkBHJReadSimpleBuffer::ReadByte()
{
    if (m_pos >= m_end)
        OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbEndOfData));
    return *m_pos++;
}

int32_t OvkBHJReadSimpleBuffer::ReadWord()
{
    if (m_end - m_pos < 2)
        OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbEndOfData));
    const int32_t v = (m_pos[0] << 8) | m_pos[1];
    m_pos += 2;
    return v;
}

int32_t OvkBHJReadSimpleBuffer::Read(void* destination, int32_t count)
{
    if (count < 0 || m_end - m_pos < count)
        OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbEndOfData));
    if (destination != nullptr)
        memcpy(destination, m_pos, static_cast<size_t>(count));
    m_pos += count;
    return count;
}

// ---------------------------------------------------------------- segments

OvkBHJSegment::OvkBHJSegment(OvkBHJReadBuffer* source)
{
    const int32_t high = source->ReadByte();
    const int32_t length = (high << 8) | source->ReadByte();
    if (length <= 2)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrShortSegment));
    m_data = length - 2 <= kInlineBytes ? m_inline : new (std::nothrow) uint8_t[length - 2];
    if (m_data == nullptr)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
    try {
        source->Read(m_data, length - 2);
    } catch (...) {
        if (m_data != m_inline)
            delete[] m_data;
        m_data = nullptr;
        throw;
    }
    m_cursor = m_data;
    m_end = m_data + (length - 2);
}

OvkBHJSegment::~OvkBHJSegment()
{
    if (m_data != m_inline)
        delete[] m_data;
}

int32_t OvkBHJSegment::ReadByte()
{
    if (m_cursor >= m_end)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrShortSegment));
    return *m_cursor++;
}

int32_t OvkBHJSegment::ReadWord()
{
    if (m_end - m_cursor < 2)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrShortSegment));
    const int32_t v = (m_cursor[0] << 8) | m_cursor[1];
    m_cursor += 2;
    return v;
}

void OvkBHJSegment::ReadBytes(void* destination, int32_t count)
{
    if (count < 0 || m_end - m_cursor < count)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrShortSegment));
    memcpy(destination, m_cursor, static_cast<size_t>(count));
    m_cursor += count;
}

void OvkBHJSegment::Skip(int32_t count)
{
    if (count < 0 || m_end - m_cursor < count)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrShortSegment));
    m_cursor += count;
}

bool OvkBHJSkipSegment(OvkBHJReadBuffer* source)
{
    const int32_t high = source->ReadByte();
    const int32_t length = (high << 8) | source->ReadByte();
    if (length <= 2)
        return false;
    source->Read(nullptr, length - 2);
    return true;
}

// ---------------------------------------------------------------- bit reader

int32_t OvkBHJReadBitBuffer::NextDataByte()
{
    const int32_t b = source->GetByte();
    if (b != 0xFF)
        return b;
    int32_t m = source->GetByte();
    // Fill bytes may stand before a marker.
    while (m == 0xFF)
        m = source->GetByte();
    if (m == 0)
        return 0xFF;
    pendingMarker = m;
    source->pendingMarker = m;
    return -1;
}

void OvkBHJReadBitBuffer::AddByte(uint32_t byte)
{
    // Bits a negative count took before they were there are the new byte's
    // top bits: they fall off the window's top.
    const int32_t shift = 24 - count;
    if (shift < 32 && shift >= 0)
        window |= byte << shift;
    count += 8;
}

void OvkBHJReadBitBuffer::FillBitsSlow()
{
    if (pendingMarker != 0) {
        // Past a marker the window reads as zero bits. Valid data never takes
        // bits that are not there; damaged data may take a few, but not
        // without end (tables whose all-zero codes need no value bits would
        // otherwise decode every remaining block from nothing).
        if (count < kPhantomLimit)
            OvkBHThrow(OvkBHJXMARKER(pendingMarker));
        return;
    }
    if (count > 24)
        return;
    const int32_t bytes = count > 16 ? 1 : 2;
    for (int32_t i = 0; i < bytes; ++i) {
        const int32_t b = NextDataByte();
        if (b < 0)
            return;
        AddByte(static_cast<uint32_t>(b));
    }
}

void OvkBHJReadBitBuffer::EnsureBits(int32_t n)
{
    // Every marker stops the data: restart, table and scan markers as well as
    // an end of image that cuts a scan short.
    if (pendingMarker != 0) {
        const int32_t m = pendingMarker;
        if (!dropsStrayMarkers || m == kOvkBHJDHT || OvkBHJIsRestartMarker(m) || m == kOvkBHJSOS || m == kOvkBHJDQT ||
            m == kOvkBHJDHP)
            OvkBHThrow(OvkBHJXMARKER(m));
        // A stray marker (an end of image inside the data) is passed over.
        pendingMarker = 0;
        source->pendingMarker = 0;
        ++strayMarkersDropped;
    }
    while (count < n && pendingMarker == 0)
        FillBitsSlow();
    if (count < n)
        OvkBHThrow(OvkBHJXMARKER(pendingMarker));
}

void OvkBHJReadBitBuffer::Restart()
{
    window = 0;
    count = 0;
    pendingMarker = 0;
}
