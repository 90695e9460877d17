// Buffered forward reading over a codec file interface.
#include "OvkBGFioReader.h"

#include "OvkBGFio.h"

#include <stdlib.h>
#include <string.h>

// Keeps a window of the file in m_buffer: m_bufferStart is its file offset, m_filled its valid
// bytes and m_used those already consumed. Attach must come first; reads then drain the window,
// and Fill seeks and reloads it. SetPosition never touches the file, so a bad position only shows
// at the next read.
bool OvkBGFioReader::Attach(OvkBGFioBase* file, unsigned int capacity)
{
    Release();
    if (!file)
        return false;
    m_file = file;
    unsigned int size = capacity;
    while (size >= 4) {
        m_buffer = static_cast<unsigned char*>(malloc(size));
        if (m_buffer)
            break;
        // Halves the request and keeps it even: 10 becomes 4, then 2 ends the loop and the
        // one-byte m_single serves instead.
        size = (size / 2) & ~1u;
    }
    if (!m_buffer) {
        m_buffer = m_single;
        size = 1;
    }
    m_capacity = size;
    return true;
}

void OvkBGFioReader::Release()
{
    if (m_buffer != m_single)
        free(m_buffer);
    m_buffer = nullptr;
    m_file = nullptr;
    m_capacity = 0;
    m_filled = 0;
    m_used = 0;
    m_bufferStart = 0;
}

void OvkBGFioReader::SetPosition(long long at)
{
    // The window's end counts as inside, since the next read then refills from exactly there.
    if (at >= m_bufferStart && at <= m_bufferStart + m_filled) {
        m_used = static_cast<unsigned int>(at - m_bufferStart);
        return;
    }
    m_bufferStart = at;
    m_filled = 0;
    m_used = 0;
}

bool OvkBGFioReader::Fill()
{
    const long long at = Position();
    m_bufferStart = at;
    m_filled = 0;
    m_used = 0;
    // The interface seeks to 32-bit positions only.
    if (!m_file || at < 0 || at > 0x7FFFFFFF || m_file->Seek(static_cast<int>(at), kOvkBGFioStart) != 0)
        return false;
    m_filled = m_file->Read(m_buffer, m_capacity, nullptr);
    if (m_filled > m_capacity)
        m_filled = 0;  // an interface that claims more than it was asked for
    return m_filled > 0;
}

bool OvkBGFioReader::ReadByteSlow(unsigned char* out)
{
    if (!Fill())
        return false;
    *out = m_buffer[m_used++];
    return true;
}

unsigned int OvkBGFioReader::Read(void* out, unsigned int count)
{
    unsigned char* to = static_cast<unsigned char*>(out);
    unsigned int done = 0;
    while (done < count) {
        // A failed refill ends the loop, so the caller gets a short count.
        if (m_used == m_filled && !Fill())
            break;
        unsigned int n = m_filled - m_used;
        if (n > count - done)
            n = count - done;
        memcpy(to + done, m_buffer + m_used, n);
        m_used += n;
        done += n;
    }
    return done;
}
