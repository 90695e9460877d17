// Byte sinks of the JPEG encoder.
#include "OvkBHJWriteBuffer.h"

#include <string.h>

void OvkBHJWriteBuffer::PutBytes(const uint8_t* data, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        PutByte(data[i]);
}

void OvkBHJWriteSimpleBuffer::Flush()
{
    if (m_used == 0)
        return;
    const int32_t used = m_used;
    // Emptied first: a target that throws leaves no bytes to repeat.
    m_used = 0;
    m_target->PutBytes(m_data, used);
}

void OvkBHJWriteSimpleBuffer::PutBytes(const uint8_t* data, int32_t count)
{
    while (count > 0) {
        int32_t n = kSize - m_used;
        n = n < count ? n : count;
        memcpy(m_data + m_used, data, static_cast<size_t>(n));
        m_used += n;
        data += n;
        count -= n;
        if (m_used == kSize)
            Flush();
    }
}
