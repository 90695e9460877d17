#ifndef OVKBHJHUFFMANENCODER_H
#define OVKBHJHUFFMANENCODER_H
// Entropy coding of the JPEG encoder: the code table of one table set, the
// bit writer with byte stuffing and padding, the block coder of sequential
// and progressive scans (T.81 Annexes F and G), the symbol counter that
// follows it step for step, optimal tables from counts (Annex K.2 with the
// K.3 length limit) and the standard tables of Annex K.
#include <stdint.h>

#include "OvkBHJHeaderInfo.h"
#include "OvkBHJWriteBuffer.h"

// The standard tables: set 0 luminance (K.3 DC, K.5 AC), set 1 chrominance
// (K.4 DC, K.6 AC).
void OvkBHJStandardTables(int32_t set, OvkBHJHuffmanSpec* dc, OvkBHJHuffmanSpec* ac);

// Magnitude category of a value: the bits of |v| (16 for -32768).
inline int32_t OvkBHJCategory(int32_t v)
{
    uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v);
    return a == 0 ? 0 : 32 - __builtin_clz(a);
}

// The code table of one table set: entries 0-255 DC symbols, 256-511 AC
// symbols (256 + symbol); length 0 for a symbol no table defines.
class OvkBHJHuffmanCodes {
public:
    // Canonical codes (T.81 Annex C) of both tables; false when either lists
    // more than 256 symbols or its codes overflow their lengths.
    bool Build(const OvkBHJHuffmanSpec& dc, const OvkBHJHuffmanSpec& ac);
    uint16_t code[512] = {};
    int32_t length[512] = {};
};

// Bits to bytes, most significant first: a 0x00 follows every 0xFF byte,
// and FlushBits pads the last byte with one bits. The pending bits sit in
// the low bits of a 64-bit accumulator and leave it eight bytes at a time;
// the writer is a plain value (a sink pointer and two numbers), so a coder
// can work on a copy held in registers and store it back afterwards.
class OvkBHJBitWriter {
public:
    explicit OvkBHJBitWriter(OvkBHJWriteSimpleBuffer* sink = nullptr) : m_sink(sink) { }
    void SetSink(OvkBHJWriteSimpleBuffer* sink) { m_sink = sink; }  // not owned
    // length 0..32; value carries no bits above its length.
    void PutBits(uint32_t value, int32_t length)
    {
        const int32_t total = m_count + length;
        if (total < 64) {
            m_accumulator = (m_accumulator << length) | value;
            m_count = total;
            return;
        }
        // The accumulator fills up (m_count is 32 to 63 here): its 64 bits
        // go out, the rest of the value starts the next eight bytes.
        const int32_t fits = 64 - m_count;
        const int32_t rest = length - fits;
        EmitEight(m_sink, (m_accumulator << fits) | (value >> rest));
        m_accumulator = value;
        m_count = rest;
    }
    void FlushBits();

private:
    // The eight bytes of word, most significant first, each 0xFF followed by
    // a 0x00: stored at once when none is 0xFF and they fit before the sink
    // fills, else byte by byte (the sink then flushes exactly when full).
    static void EmitEight(OvkBHJWriteSimpleBuffer* sink, uint64_t word)
    {
        const uint64_t inverse = ~word;
        if (((inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull) == 0 && sink->PutEight(word))
            return;
        EmitBytes(sink, word, 64);
    }
    // The top `count` bits of the low `count` bits of word (a multiple of 8)
    // byte by byte, with stuffing.
    static void EmitBytes(OvkBHJWriteSimpleBuffer* sink, uint64_t word, int32_t count);

    OvkBHJWriteSimpleBuffer* m_sink;  // not owned
    uint64_t m_accumulator = 0;       // pending bits in the low m_count bits
    int32_t m_count = 0;              // 0..63
};

// The routine a scan needs (the decoder's scan record; its component mask
// is not read here).
enum OvkBHJCodingRoutine : int32_t {
    kOvkBHJSequential = 0,
    kOvkBHJDcFirst = 1,
    kOvkBHJDcRefine = 2,
    kOvkBHJAcFirst = 3,
    kOvkBHJAcRefine = 4,
};
OvkBHJCodingRoutine OvkBHJChooseRoutine(const OvkBHJScanInfo& scan);

// Correction bits a refinement run may buffer before it is emitted.
enum : int32_t {
    kOvkBHJCorrectionBuffer = 1000,
    kOvkBHJCorrectionLimit = kOvkBHJCorrectionBuffer - 64 + 1,
    kOvkBHJMaxEobRun = 0x7FFF,
};

// The state a coder or counter carries from block to block of one component.
struct OvkBHJBlockState {
    int16_t predictor = 0;
    int32_t eobRun = 0;
    int32_t correctionBits = 0;
    void Reset() { predictor = 0, eobRun = 0, correctionBits = 0; }
};

// The block coder of one component.
class OvkBHJHuffmanEncoder {
public:
    OvkBHJHuffmanEncoder() = default;
    virtual ~OvkBHJHuffmanEncoder() = default;
    OvkBHJHuffmanEncoder(const OvkBHJHuffmanEncoder&) = delete;
    OvkBHJHuffmanEncoder& operator=(const OvkBHJHuffmanEncoder&) = delete;

    // Binds the writer and the code table (neither owned), chooses the
    // routine and resets the predictor and the run.
    void Begin(OvkBHJBitWriter* writer, const OvkBHJScanInfo& scan, const OvkBHJHuffmanCodes* codes);
    // Codes one block (64 coefficients, natural order). Throws OvkBHJXPROBLEM
    // 8192 when a symbol has no code in the table (it would come out as no
    // bits and corrupt the stream).
    void EncodeBlock(const int16_t block[64]);
    // Emits the pending end-of-band run with its correction bits.
    void FlushEobRun();
    // FlushEobRun and a predictor of 0: what a restart boundary needs.
    void Restart();

private:
    OvkBHJCodingRoutine m_routine = kOvkBHJSequential;
    OvkBHJBitWriter* m_writer = nullptr;          // not owned
    const OvkBHJHuffmanCodes* m_codes = nullptr;  // not owned
    OvkBHJBlockState m_state;
    OvkBHJScanInfo m_scan;
    uint8_t m_correction[kOvkBHJCorrectionBuffer] = {};
};

// Symbol counts of one table set over a statistics pass.
class OvkBHJHuffmanCollector {
public:
    OvkBHJHuffmanCollector() = default;
    virtual ~OvkBHJHuffmanCollector() = default;

    // Chooses the routine and clears the counts.
    void Begin(const OvkBHJScanInfo& scan);
    // Counts the symbols the coder would emit for the block.
    void CountBlock(const int16_t block[64], OvkBHJBlockState* state);
    // Counts a pending end-of-band run and resets the state.
    void CountEobRun(OvkBHJBlockState* state);
    // Optimal DC and AC tables from the counts.
    bool MakeTables(OvkBHJHuffmanSpec* dc, OvkBHJHuffmanSpec* ac);
    // T.81 K.2 with the K.3 limit of 16 bits, ties toward the higher index;
    // counts[256] is reserved (taken as 1). False, table unchanged, when a
    // code would need more than 32 bits.
    static bool MakeOptimalTable(uint32_t counts[257], OvkBHJHuffmanSpec* table);

    uint32_t dcCounts[257] = {};
    uint32_t acCounts[257] = {};

private:
    OvkBHJCodingRoutine m_routine = kOvkBHJSequential;
    OvkBHJScanInfo m_scan;
};

#endif
