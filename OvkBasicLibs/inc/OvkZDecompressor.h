#ifndef OVKZDECOMPRESSOR_H
#define OVKZDECOMPRESSOR_H
// Decoders of the Huffman-coded sensor data of two raw layouts, read straight
// from a stream: the Canon CRW blocks of 64 differences and the Nikon
// row-predicted differences. Both are reference-counted (a raw source holds
// one through an OvkZObjRef) and driven Init, DecodeRow per row, End.
#include "OvkZError.h"
#include "OvkZObject.h"
#include "OvkZStorage.h"

#include <stdint.h>

#include <memory>

// A canonical Huffman code built from 16 code-length counts and the symbols
// in code order (shorter codes first; bit 0 takes the first branch). Codes
// the counts leave unused decode as undefined.
class OvkZHuffmanCode {
public:
    enum { kLookupBits = 10, kUndefined = -1 };

    // Builds from counts[16] and up to symbolCount symbols; false when the
    // counts ask for more symbols than given or overfill the code space.
    bool Build(const uint8_t* counts, const uint8_t* symbols, int symbolCount);
    // The symbol of the code at the top of the 16 bits given (first bit in
    // bit 15) and its length in *length; kUndefined for an unused code.
    int Decode(uint32_t bits16, int* length) const;

private:
    // Codes up to kLookupBits long: symbol << 8 | length, 0 for none.
    int32_t m_lookup[1 << kLookupBits] = {};
    // Longer codes: for each length the first code, how many and where their
    // symbols start.
    int32_t m_first[17] = {};
    int32_t m_count[17] = {};
    int32_t m_index[17] = {};
    uint8_t m_symbols[256] = {};
};

// The bit reader of both decoders: at least 25 unread bits after every step,
// bytes taken in chunks from the stream. Bytes past the end of the stream (or
// after a read error) read as zero and are counted, so that a code that uses
// them can be told from one that was only fetched ahead.
class OvkZRawBitReader {
public:
    // Starts afresh at the stream's position; stuffing drops the byte that
    // follows every 0xFF.
    void Reset(OvkZStorage* storage, bool stuffing);
    // Drops buffered bytes (after the owner moved the stream).
    void Restart() { Reset(m_storage, m_stuffing); }
    uint32_t Peek16() const { return (m_buffer << (32 - m_count)) >> 16; }
    void Skip(int n)
    {
        m_count -= n;
        if (m_count < 25)
            Fill();
    }
    uint32_t Get(int n)
    {
        if (n == 0)
            return 0;
        const uint32_t v = (m_buffer >> (m_count - n)) & ((1u << n) - 1);
        Skip(n);
        return v;
    }
    // True once a taken bit was not in the stream.
    bool Overrun() const { return m_count < m_padBits; }
    // True when the stream failed or ended before a chunk was complete.
    bool Ended() const { return m_ended; }
    // The stream's position of the chunk's next unread byte.
    int ChunkPosition() const { return m_chunkStart + m_chunkUsed; }

private:
    void Fill();
    int NextByte();

    OvkZStorage* m_storage = nullptr;  // not owned
    bool m_stuffing = false;
    bool m_ended = false;
    uint32_t m_buffer = 0;
    int m_count = 0;
    int m_padBits = 0;  // zero bits appended after the stream ended
    uint8_t m_chunk[4096] = {};
    int m_chunkLength = 0;
    int m_chunkUsed = 0;
    int m_chunkStart = 0;
};

class OvkZDecompressorCanon : public OvkZObjContents {
public:
    // The raw information block: table set, an unused entry, the stream's
    // offset from the position at Init.
    enum { kInfoEntries = 3, kInfoBytes = 12, kLowBitsProbe = 16384 };

    OvkZDecompressorCanon() = default;
    ~OvkZDecompressorCanon() override = default;

    // Keeps storage (not owned) and its position; builds the two codes of
    // the table set (min(entry 0, 2)). -1 for a null storage, a null block
    // or a block shorter than 12 bytes.
    virtual OvkZResult Init(OvkZStorage* storage, const uint32_t* info, uint32_t length);
    // The next width samples into destination. -1 without Init, for a width
    // or height below 1, a width other than the first call's, a read error,
    // a code past the end of the stream or an undefined code.
    virtual OvkZResult DecodeRow(uint16_t* destination, int width, int height);
    // Frees the eight-row buffer and forgets the stream; 0.
    virtual OvkZResult End();

    // Whether the stream carries the two low bits of every sample (known
    // after the first DecodeRow).
    bool HasLowBits() const { return m_lowBits != 0; }
    // The Huffman tables of one set (0..2): the first and the second code.
    static void GetTables(int set, const uint8_t** first, int* firstLength, const uint8_t** second, int* secondLength);

private:
    bool BuildTree(int set);
    bool DecodeBlocks(uint16_t* destination, int blocks, int width);
    bool ReadLowBits(int width);

    OvkZStorage* m_storage = nullptr;  // not owned
    int32_t m_initPosition = 0;
    int32_t m_streamStart = 0;
    uint8_t m_lowBits = 0;
    OvkZHuffmanCode m_firstCode, m_secondCode;
    int32_t m_blockCarry = 0;
    int32_t m_sampleCounter = 0;
    int32_t m_predictor[2] = {512, 512};
    OvkZRawBitReader m_bits;
    std::unique_ptr<uint16_t[]> m_rows;  // eight rows of m_width samples
    int32_t m_width = 0;
    int32_t m_rowCounter = 0;
    uint8_t m_failed = 0;
};

class OvkZDecompressorNikon : public OvkZObjContents {
public:
    OvkZDecompressorNikon() = default;
    ~OvkZDecompressorNikon() override = default;

    // The stream must stand at the first byte of the compressed data (not
    // owned). -1 for a null storage.
    virtual int Init(OvkZStorage* storage);
    // count samples of the next row. -1 without Init, for a read error, a
    // code past the end of the stream or an undefined code.
    virtual int DecodeRow(uint16_t* destination, int count);
    // Forgets the stream; 0.
    virtual OvkZResult End();

    // The Nikon table: 16 counts, then the symbols.
    static const uint8_t* GetTable(int* length);

private:
    bool BuildTree();

    OvkZStorage* m_storage = nullptr;  // not owned
    OvkZHuffmanCode m_code;
    OvkZRawBitReader m_bits;
    int32_t m_vertical[2][2] = {};
    int32_t m_horizontal[2] = {};
    int32_t m_rowCounter = 0;
    uint8_t m_ready = 0;
};

#endif
