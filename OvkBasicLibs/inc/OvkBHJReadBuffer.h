#ifndef OVKBHJREADBUFFER_H
#define OVKBHJREADBUFFER_H
// Byte sources of the JPEG decoder: the buffered source OvkBHJReadBuffer (the
// decoder derives from it and is the bottom of every chain), the source over
// one memory block, loaded marker segments and the bit reader of the
// entropy-coded data. Every fault is an OvkBHError (OvkBHJError.h).
#include <stdint.h>

#include "OvkBHJError.h"

// A buffered byte source reading from another source (not owned), or, for a
// decoder, supplying raw bytes through its own Read. A shared buffer belongs
// to someone else and is never refilled.
class OvkBHJReadBuffer {
public:
    enum { kBufferSize = 8192, kMarkerSearchLimit = 1024, kNoSearchLimit = -1 };

    // With share set and a shared source (one that reads straight from
    // memory), reads the source's memory in place with a position of its
    // own; otherwise an empty buffer of 8,192 bytes (1 byte without a source).
    // Throws OvkBHJXERR 4101 when the memory is refused.
    OvkBHJReadBuffer(OvkBHJReadBuffer* source, bool share);
    virtual ~OvkBHJReadBuffer();
    OvkBHJReadBuffer(const OvkBHJReadBuffer&) = delete;
    OvkBHJReadBuffer& operator=(const OvkBHJReadBuffer&) = delete;

    // The next byte; OvkBHJXPROBLEM 8197 at the end of the data.
    virtual int32_t ReadByte();
    // The next two bytes, big-endian; 8197 at the end.
    virtual int32_t ReadWord();
    // Copies count bytes (skips them for a null destination), refilling as
    // needed; answers count. A buffer a copy empties is refilled at once, so
    // reading the very last bytes of a source raises end of data.
    virtual int32_t Read(void* destination, int32_t count);
    // A new source positioned where this one is (owned by the caller).
    virtual OvkBHJReadBuffer* Clone();

    // The next marker code: a pushed-back one first; else bytes up to a 0xFF
    // are passed over (more than limit throw OvkBHJXPROBLEM 8199; a negative
    // limit passes over any number, as after entropy-coded data), fill bytes
    // are skipped and a stuffed zero is not a marker.
    int32_t NextMarker(int32_t limit = kMarkerSearchLimit);

    // A byte without the virtual call when the buffer holds one.
    int32_t GetByte()
    {
        if (m_pos < m_end)
            return *m_pos++;
        return ReadByte();
    }
    // Bytes held in the buffer from the position on.
    int32_t Available() const { return static_cast<int32_t>(m_end - m_pos); }
    const uint8_t* Position() const { return m_pos; }
    void Advance(int32_t n) { m_pos += n; }
    bool IsShared() const { return m_shared; }

    int32_t pendingMarker = 0;  // a marker code pushed back, 0 none

protected:
    // Fills the buffer from the source; 8197 when shared or when the source
    // delivers nothing.
    void Refill();
    // Makes the buffer a block held elsewhere (shared, never refilled or freed).
    void ShareMemory(const uint8_t* data, int32_t length);

    uint8_t* m_end = nullptr;
    uint8_t* m_pos = nullptr;
    uint8_t* m_start = nullptr;  // owned unless shared
    OvkBHJReadBuffer* m_source;  // not owned; null for a decoder
    int32_t m_size = 0;
    bool m_shared = false;
};

// A source over one owned memory block holding a whole stream.
class OvkBHJReadSimpleBuffer : public OvkBHJReadBuffer {
public:
    // Takes the block (from new[]); it is freed with the object.
    OvkBHJReadSimpleBuffer(uint8_t* block, int32_t length);
    ~OvkBHJReadSimpleBuffer() override;

    int32_t ReadByte() override;
    int32_t ReadWord() override;
    int32_t Read(void* destination, int32_t count) override;

private:
    uint8_t* m_block;  // owned
};

// One loaded marker segment: its data bytes, read with bounds checks (every
// read past the data throws OvkBHJXERR 4098).
class OvkBHJSegment {
public:
    // Reads the length word and length - 2 data bytes; 4098 for a length of
    // 2 or less, 8197 when the stream ends early.
    explicit OvkBHJSegment(OvkBHJReadBuffer* source);
    ~OvkBHJSegment();
    OvkBHJSegment(const OvkBHJSegment&) = delete;
    OvkBHJSegment& operator=(const OvkBHJSegment&) = delete;

    int32_t ReadByte();
    int32_t ReadWord();
    void ReadBytes(void* destination, int32_t count);
    void Skip(int32_t count);
    int32_t Remaining() const { return static_cast<int32_t>(m_end - m_cursor); }
    int32_t Length() const { return static_cast<int32_t>(m_end - m_data); }
    const uint8_t* Data() const { return m_data; }
    const uint8_t* Cursor() const { return m_cursor; }

private:
    // The data of a segment up to this size (every table, frame and scan
    // header of a common picture) are held here, with no heap block: a
    // decoder reads a dozen such segments for each picture, and decoders on
    // several threads would otherwise wait for one another at the heap.
    enum { kInlineBytes = 1024 };

    uint8_t* m_data = nullptr;  // owned when not m_inline
    uint8_t* m_end = nullptr;
    uint8_t* m_cursor = nullptr;
    uint8_t m_inline[kInlineBytes];
};

// Reads a segment's length word and skips its data; false for a length of 2
// or less (nothing skipped).
bool OvkBHJSkipSegment(OvkBHJReadBuffer* source);

// The bit reader of entropy-coded data over the marker reader (not owned).
// The window is left-aligned: its top bit is the next bit. The count may go
// below 0 when block decoders take bits that were not there (they read as
// zeros). A marker met in the data is noted here and as the source's
// pendingMarker.
class OvkBHJReadBitBuffer {
public:
    // Bits that may be taken past a marker before the marker stops the data.
    enum { kPhantomLimit = -512 };

    explicit OvkBHJReadBitBuffer(OvkBHJReadBuffer* source) : source(source) { }
    virtual ~OvkBHJReadBitBuffer() { }

    // Adds 16 bits when 16 or fewer are held, else 8; nothing once a marker
    // is pending. Stuffed FF 00 gives the byte FF.
    void FillBits()
    {
        if (pendingMarker == 0 && count <= 16 && source->Available() >= 2) {
            const uint8_t* p = source->Position();
            if (p[0] != 0xFF && p[1] != 0xFF && count >= 0) {
                window |= ((static_cast<uint32_t>(p[0]) << 8) | p[1]) << (16 - count);
                count += 16;
                source->Advance(2);
                return;
            }
        }
        FillBitsSlow();
    }
    // At least n bits, or: OvkBHJXMARKER with the pending marker; with
    // dropsStrayMarkers only a pending DHT, RST, SOS, DQT or DHP marker stops
    // the data (any other one is dropped and reading goes on after it);
    // OvkBHJXMARKER with the pending marker (0 none) when bits still lack.
    void EnsureBits(int32_t n);
    // The next n bits (1 to 16) as an unsigned value.
    uint32_t GetBits(int32_t n)
    {
        if (count < n)
            EnsureBits(n);
        const uint32_t v = window >> (32 - n);
        window <<= n;
        count -= n;
        return v;
    }
    // Empties the reader at a restart boundary.
    void Restart();

    OvkBHJReadBuffer* source;  // not owned
    uint32_t window = 0;
    int32_t count = 0;
    int32_t pendingMarker = 0;
    bool dropsStrayMarkers = false;
    int32_t strayMarkersDropped = 0;

private:
    void FillBitsSlow();
    // The next data byte (unstuffed), or -1 when a marker was met (noted).
    int32_t NextDataByte();
    void AddByte(uint32_t byte);
};

#endif
