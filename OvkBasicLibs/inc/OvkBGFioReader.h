#ifndef OVKBGFIOREADER_H
#define OVKBGFIOREADER_H
// A forward reader with a buffer over a codec file
// interface, for decoders that take their files a few bytes at a time (GIF
// blocks, MAG streams, TRP groups). Every file call is dear, so a fill is
// one Seek and one Read of the whole buffer; bytes are then handed out from
// memory.

class OvkBGFioBase;

class OvkBGFioReader {
public:
    OvkBGFioReader() = default;
    ~OvkBGFioReader() { Release(); }
    OvkBGFioReader(const OvkBGFioReader&) = delete;
    OvkBGFioReader& operator=(const OvkBGFioReader&) = delete;

    // Reads file (not owned) from position 0 with fills of at most capacity
    // bytes. When the buffer cannot be had its size is halved (kept even)
    // until it can; below 4 bytes the reader takes one byte per fill. False
    // only for a null file.
    bool Attach(OvkBGFioBase* file, unsigned int capacity);
    // Frees the buffer and forgets the file.
    void Release();
    bool IsAttached() const { return m_file != nullptr; }

    // The next read starts at at; the buffer is kept when it holds at.
    void SetPosition(long long at);
    long long Position() const { return m_bufferStart + m_used; }
    void Skip(long long count) { SetPosition(Position() + count); }

    // False at the end of the file or when the file fails.
    bool ReadByte(unsigned char* out)
    {
        if (m_used < m_filled) {
            *out = m_buffer[m_used++];
            return true;
        }
        return ReadByteSlow(out);
    }
    // Copies up to count bytes; answers how many (fewer at the end of the
    // file or when the file fails).
    unsigned int Read(void* out, unsigned int count);
    // Bytes of each fill (1 in byte mode).
    unsigned int Capacity() const { return m_capacity; }

private:
    bool Fill();
    bool ReadByteSlow(unsigned char* out);

    OvkBGFioBase* m_file = nullptr;     // not owned
    unsigned char* m_buffer = nullptr;  // owned, or m_single in byte mode
    unsigned char m_single[1] = {};
    unsigned int m_capacity = 0;
    unsigned int m_filled = 0;    // bytes the buffer holds
    unsigned int m_used = 0;      // bytes of them handed out
    long long m_bufferStart = 0;  // file position of m_buffer[0]
};

#endif
