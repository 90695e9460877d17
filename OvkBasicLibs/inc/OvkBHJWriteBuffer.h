#ifndef OVKBHJWRITEBUFFER_H
#define OVKBHJWRITEBUFFER_H
// Byte sinks of the JPEG encoder: the sink interface, the 1,024-byte
// buffer that every byte of an encoding passes through on its way to the
// encoder's output class, and the 64 KB chunk in front of an output end.
#include <stdint.h>
#include <string.h>

class OvkBHJWriteBuffer {
public:
    virtual ~OvkBHJWriteBuffer() = default;
    // Hands buffered bytes on; nothing in the base.
    virtual void Flush() { }
    // Writes the low byte of value.
    virtual void PutByte(int value) = 0;
    // Writes count bytes; the base writes them one by one through PutByte.
    virtual void PutBytes(const uint8_t* data, int32_t count);
};

// A 1,024-byte buffer in front of a target sink (not owned): bytes collect
// here and go to the target's PutBytes in one call when the buffer is full
// or at Flush. A target may throw OvkBHError from PutBytes.
class OvkBHJWriteSimpleBuffer : public OvkBHJWriteBuffer {
public:
    enum { kSize = 1024 };

    explicit OvkBHJWriteSimpleBuffer(OvkBHJWriteBuffer* target = nullptr) : m_target(target) { }
    void SetTarget(OvkBHJWriteBuffer* target) { m_target = target; }  // not owned
    void Flush() override;
    void PutByte(int value) override { Put(static_cast<uint8_t>(value)); }
    void PutBytes(const uint8_t* data, int32_t count) override;
    // The inline form the bit writer uses.
    void Put(uint8_t value)
    {
        m_data[m_used++] = value;
        if (m_used == kSize)
            Flush();
    }
    // The eight bytes of word, most significant first, when they fit before
    // the buffer fills; false (nothing written) otherwise.
    bool PutEight(uint64_t word)
    {
        if (m_used + 8 >= kSize)
            return false;
        const uint64_t bigEndian = __builtin_bswap64(word);
        memcpy(m_data + m_used, &bigEndian, 8);
        m_used += 8;
        return true;
    }
    // Drops the buffered bytes (after a failure, so that the next encoding
    // starts empty).
    void Reset() { m_used = 0; }

private:
    OvkBHJWriteBuffer* m_target;  // not owned
    int32_t m_used = 0;
    uint8_t m_data[kSize];
};

// Bytes collected before they go to a target sink (not owned) in one call: a
// file write costs the same for 1 KB as for 64 KB. Flush empties the chunk
// before the target's PutBytes, so a target that throws leaves nothing to
// repeat.
class OvkBHJWriteChunk : public OvkBHJWriteBuffer {
public:
    enum { kSize = 65536 };
    explicit OvkBHJWriteChunk(OvkBHJWriteBuffer* target) : m_target(target) { }
    void PutByte(int value) override
    {
        m_data[m_used++] = static_cast<uint8_t>(value);
        if (m_used == kSize)
            Flush();
    }
    void PutBytes(const uint8_t* data, int32_t count) override
    {
        while (count > 0) {
            int32_t n = kSize - m_used;
            if (n > count)
                n = count;
            memcpy(m_data + m_used, data, static_cast<size_t>(n));
            m_used += n;
            data += n;
            count -= n;
            if (m_used == kSize)
                Flush();
        }
    }
    void Flush() override
    {
        if (m_used > 0) {
            const int32_t n = m_used;
            m_used = 0;
            m_target->PutBytes(m_data, n);
        }
    }

private:
    OvkBHJWriteBuffer* m_target;  // not owned
    int32_t m_used = 0;
    uint8_t m_data[kSize];
};

#endif
