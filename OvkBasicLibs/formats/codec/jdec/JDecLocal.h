#ifndef JDECLOCAL_H
#define JDECLOCAL_H
// Stages of the older JPEG decoder shared inside this folder: marker
// segments, the Huffman lookup, the bit reader and block decoder, the
// coefficient sinks and the inverse DCT.
#include "OvkBGJDecoder.h"

#include <stdint.h>

// Natural (row-major) position of zig-zag index k (ITU T.81 Figure A.6).
extern const unsigned char kJZigZag[64];

// The natural position of zig-zag index k; positions past 63 (runs in
// damaged data) are taken as 63.
inline int JNatural(int k)
{
    return kJZigZag[k < 0 ? 0 : k > 63 ? 63 : k];
}

// A marker segment's payload in memory; every field read is checked
// against its end (JXERR 2).
class JSegment {
public:
    // Reads the length L and L - 2 payload bytes; L - 2 <= 0 throws JXERR 2.
    explicit JSegment(JReadBuffer* reader);
    ~JSegment();
    JSegment(const JSegment&) = delete;
    JSegment& operator=(const JSegment&) = delete;

    int Byte();
    int Word();  // big-endian
    void Bytes(void* destination, int count);
    int Left() const { return m_size - m_pos; }
    int Size() const { return m_size; }

private:
    unsigned char* m_data = nullptr;  // owned
    int m_size = 0;
    int m_pos = 0;
};

// Lookup of one Huffman table: the symbol whose code the next 16 bits begin
// with, and the code length of each symbol value. Entries from end on start
// no code and read as symbol 0; a table never defined has end 0. Only the
// entries below end are written, so a decode touches no more of the 64 KB
// table than its codes cover (fresh pages are dear under Wine).
struct JHuffmanLookup {
    int end;
    int lengths[256];
    unsigned char symbols[256];
    unsigned char table[65536];

    void Clear();  // no codes: end 0 and every length 0
    int Symbol(uint32_t next16) const { return static_cast<int>(next16) < end ? table[next16] : 0; }
};

// Builds the lookup of a DHT table: false when it holds more than 256
// symbols or its codes do not fit in 16 bits (the lookup is then unusable).
bool BuildHuffmanLookup(JHuffmanLookup* lookup, const JHuffmanSpec& definition);

struct JScanHeader {
    int ss = 0;
    int se = 0;
    int ah = 0;
    int al = 0;
    int mask = 0;   // bit i: frame component i is in the scan
    int count = 0;  // components in the scan
};

// Bit reader over the byte reader: a 32-bit window, most significant bit
// next, whose count of valid bits goes negative when bits are owed.
class JReadBitBuffer {
public:
    explicit JReadBitBuffer(JReadBuffer* reader) : m_reader(reader) { }

    void Fill();
    // Makes n value bits valid or throws JXMARKER (see JDecScan.cpp).
    void Need(int n);
    void Reset();
    int DecodeSymbol(const JHuffmanLookup* lookup);
    int Receive(int s);  // s value bits, 0 <= s <= 16, after Need(s)
    int ReceiveExtend(int s);

private:
    JReadBuffer* m_reader;  // not owned
    uint32_t m_window = 0;
    int m_count = 0;
    int m_marker = 0;
};

// Decodes the blocks of one frame component in one scan.
class JHuffmanDecoder {
public:
    typedef void (JHuffmanDecoder::*Routine)(int16_t* block);

    void Setup(JReadBitBuffer* bits, const JScanHeader* scan, const JHuffmanLookup* dc, const JHuffmanLookup* ac,
               bool reduced);
    void Decode(int16_t* block) { (this->*m_routine)(block); }
    void ResetPrediction()
    {
        m_prediction = 0;
        m_eobRun = 0;
    }

    void DecodeSequential(int16_t* block);
    void DecodeSequentialDC(int16_t* block);
    void DecodeDCFirst(int16_t* block);
    void DecodeDCRefine(int16_t* block);
    void DecodeACFirst(int16_t* block);
    void DecodeACRefine(int16_t* block);

private:
    // A sequential block; with kStoreAc false only the DC value is stored.
    template <bool kStoreAc> void DecodeSequentialBlock(int16_t* block);

    JReadBitBuffer* m_bits = nullptr;  // not owned
    const JScanHeader* m_scan = nullptr;
    const JHuffmanLookup* m_ac = nullptr;
    const JHuffmanLookup* m_dc = nullptr;
    int16_t m_prediction = 0;
    int m_eobRun = 0;
    Routine m_routine = &JHuffmanDecoder::DecodeSequential;
};

// Float dequantisation and inverse DCT of one block; results at four times
// the sample scale around 0.
class JIDCT {
public:
    virtual ~JIDCT() = default;
    void SetQuant(const uint16_t* quant);
    void Transform(const int16_t* coefficients, int* out) const;

private:
    float m_factor[64] = {};
};

// The most blocks one MCU holds: four components of at most 10 blocks.
enum { kJMaxMcuBlocks = 40, kJSampleArea = 640 };

// Coefficient sinks: keep (or pass on) the blocks the scans decode.
class JCoefWriterBase {
public:
    JCoefWriterBase(const JHeaderInfo& header, const JMcuLayout& frame, JImageWriter* sink)
        : m_header(header), m_frame(frame), m_sink(sink)
    { }
    virtual ~JCoefWriterBase() = default;
    virtual void SetQuant(int component, const uint16_t* quant) = 0;
    // Pointers to the blocks of MCU m of a layout, frame component order.
    virtual void GetBlocks(const JMcuLayout& layout, int m, int16_t** blocks) = 0;
    virtual void PutMcu(const JMcuLayout& layout, int m, int16_t** blocks) = 0;
    virtual void Finish() { }

protected:
    const JHeaderInfo& m_header;  // the decoder's
    const JMcuLayout& m_frame;    // the decoder's
    JImageWriter* m_sink;         // not owned
};

// Transforms and outputs whole MCUs; its own GetBlocks clears one MCU.
class JCoefWriter : public JCoefWriterBase {
public:
    JCoefWriter(const JHeaderInfo& header, const JMcuLayout& frame, JImageWriter* sink);
    void SetQuant(int component, const uint16_t* quant) override;
    void GetBlocks(const JMcuLayout& layout, int m, int16_t** blocks) override;
    void PutMcu(const JMcuLayout& layout, int m, int16_t** blocks) override;
    // Copies 64 results into an sX × sY cell each of an area of pitch ints.
    static void Replicate(const int* results, int* destination, int sX, int sY, int pitch);

protected:
    JIDCT m_idct[4];
    int m_area[4][kJSampleArea];
    int16_t m_mcu[kJMaxMcuBlocks][64];
};

// The coefficient planes of the frame's components, valuesPerBlock values
// per block (64, or one DC value), zero-filled.
class JCoefPlanes {
public:
    explicit JCoefPlanes(int valuesPerBlock) : m_values(valuesPerBlock) { }
    ~JCoefPlanes();
    JCoefPlanes(const JCoefPlanes&) = delete;
    JCoefPlanes& operator=(const JCoefPlanes&) = delete;
    // False when the planes cannot be had (or would exceed the largest picture).
    bool Allocate(const JHeaderInfo& header, const JMcuLayout& frame);
    // Pointers to the blocks of MCU m of a layout, frame component order.
    void GetBlocks(const JHeaderInfo& header, const JMcuLayout& layout, const JMcuLayout& frame, int m,
                   int16_t** blocks);
    const int16_t* Plane(int component) const { return m_planes[component]; }

private:
    int m_values;
    int16_t* m_planes[4] = {};  // owned
    long long m_blocks[4] = {};
    int16_t m_spare[64] = {};  // blocks a damaged layout addresses outside the planes
};

// Keeps every block of the frame until Finish outputs the whole picture.
class JCoefWriteBuffer : public JCoefWriter {
public:
    JCoefWriteBuffer(const JHeaderInfo& header, const JMcuLayout& frame, JImageWriter* sink);
    bool Allocate() { return m_coefficients.Allocate(m_header, m_frame); }
    void GetBlocks(const JMcuLayout& layout, int m, int16_t** blocks) override
    {
        m_coefficients.GetBlocks(m_header, layout, m_frame, m, blocks);
    }
    void PutMcu(const JMcuLayout&, int, int16_t**) override { }
    void Finish() override;

private:
    JCoefPlanes m_coefficients{64};
};

// Keeps one DC value per block; Finish outputs the one-eighth picture.
class JCoefWriteShrinkBuffer : public JCoefWriterBase {
public:
    JCoefWriteShrinkBuffer(const JHeaderInfo& header, const JMcuLayout& frame, JImageWriter* sink);
    bool Allocate() { return m_dc.Allocate(m_header, m_frame); }
    void SetQuant(int component, const uint16_t* quant) override;
    void GetBlocks(const JMcuLayout& layout, int m, int16_t** blocks) override
    {
        m_dc.GetBlocks(m_header, layout, m_frame, m, blocks);
    }
    void PutMcu(const JMcuLayout&, int, int16_t**) override { }
    void Finish() override;

private:
    int m_dcQuant[4] = {};
    JCoefPlanes m_dc{1};
};

#endif
