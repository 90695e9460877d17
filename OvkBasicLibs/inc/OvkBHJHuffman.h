#ifndef OVKBHJHUFFMAN_H
#define OVKBHJHUFFMAN_H
// Huffman entropy decoding of the JPEG codec: the decoding table built from a
// DHT table, the per-component block decoder with its sequential, DC-only and
// progressive block routines, and the restart-interval bookkeeping that the
// scan loop and the lossless decoder share.
#include <stdint.h>

#include "OvkBHJHeaderInfo.h"
#include "OvkBHJReadBuffer.h"

// The decoding table of one DHT table: one lookup of the next maxLength bits
// gives the symbol, codeLength gives the bits it takes.
class OvkBHJHuffmanTable {
public:
    OvkBHJHuffmanTable() { }
    ~OvkBHJHuffmanTable() { delete[] lookup; }
    OvkBHJHuffmanTable(const OvkBHJHuffmanTable&) = delete;
    OvkBHJHuffmanTable& operator=(const OvkBHJHuffmanTable&) = delete;

    // Builds the table; false (and no lookup table) when the definition
    // lists more than 256 symbols or more codes than the code space holds.
    bool Build(const OvkBHJHuffmanSpec& definition);
    enum { kFastBits = 9 };

    // Whether a lookup table exists (a table never built, or whose build
    // failed, must not be used).
    bool IsBuilt() const { return lookup != nullptr; }

    // The symbol the window's top bits begin with, taking its bits. Fills the
    // window once when fewer than maxLength bits are held (the first level
    // below answers codes of up to 9 bits once 9 bits are held; they are the
    // same symbols and lengths); no marker check.
    int32_t DecodeSymbol(OvkBHJReadBitBuffer* bits) const;

    // The first level of the lookup for codes of up to 9 bits, indexed by the
    // window's top 9 bits: codeLength << 8 | symbol, or 0 where the code is
    // longer (the whole lookup then decides). It keeps the common codes in
    // one kilobyte; decoding gives the same symbols and lengths either way.
    uint16_t fast[1 << kFastBits] = {};

    int32_t codeLength[256] = {};  // per symbol value; only the table's symbols are written
    uint8_t* lookup = nullptr;     // owned; 2^maxLength entries
    int32_t maxLength = 1;
    // Entry s (1..15): 2^s - 1 when a code of symbol s and its s extra bits
    // fit one look-ahead of maxLength bits, else 0.
    int32_t extraMask[16] = {};
};

// The bit reader's window and count held in registers through a block:
// written back (Save) before any call that reads or changes the reader (the
// slow fill, EnsureBits, whose OvkBHError then leaves the reader as it was)
// and when the block is done.
class OvkBHJBitWindow {
public:
    explicit OvkBHJBitWindow(OvkBHJReadBitBuffer* bits) : m_bits(bits), w(bits->window), c(bits->count) { }
    void Save()
    {
        m_bits->window = w;
        m_bits->count = c;
    }
    // OvkBHJReadBitBuffer::FillBits on the copy.
    void Fill()
    {
        if (m_bits->pendingMarker == 0 && c >= 0 && c <= 16) {
            OvkBHJReadBuffer* source = m_bits->source;
            if (source->Available() >= 2) {
                const uint8_t* p = source->Position();
                if (p[0] != 0xFF && p[1] != 0xFF) {
                    w |= ((static_cast<uint32_t>(p[0]) << 8) | p[1]) << (16 - c);
                    c += 16;
                    source->Advance(2);
                    return;
                }
            }
        }
        Save();
        m_bits->FillBits();
        Load();
    }
    // OvkBHJHuffmanTable::DecodeSymbol on the copy.
    int32_t Symbol(const OvkBHJHuffmanTable* table)
    {
        if (c < OvkBHJHuffmanTable::kFastBits)
            Fill();
        const uint32_t entry = table->fast[w >> (32 - OvkBHJHuffmanTable::kFastBits)];
        int32_t symbol;
        int32_t length;
        if (entry != 0) {
            symbol = static_cast<int32_t>(entry & 0xFF);
            length = static_cast<int32_t>(entry >> 8);
        } else {
            const int32_t max = table->maxLength;
            if (c < max)
                Fill();
            symbol = table->lookup[w >> (32 - max)];
            length = table->codeLength[symbol];
        }
        w <<= length;
        c -= length;
        return symbol;
    }
    // OvkBHJReadBitBuffer::GetBits on the copy.
    uint32_t Bits(int32_t n)
    {
        if (c < n) {
            Save();
            m_bits->EnsureBits(n);
            Load();
        }
        const uint32_t v = w >> (32 - n);
        w <<= n;
        c -= n;
        return v;
    }

    OvkBHJReadBitBuffer* m_bits;  // not owned
    uint32_t w;
    int32_t c;

private:
    void Load()
    {
        w = m_bits->window;
        c = m_bits->count;
    }
};

inline int32_t OvkBHJHuffmanTable::DecodeSymbol(OvkBHJReadBitBuffer* bits) const
{
    OvkBHJBitWindow window(bits);
    const int32_t symbol = window.Symbol(this);
    window.Save();
    return symbol;
}

// Extend (T.81 F.12): v received in s bits (1 to 16); without a branch,
// since the sign of a coefficient is not predictable.
inline int32_t OvkBHJExtend(int32_t v, int32_t s)
{
    const int32_t below = (v - (1 << (s - 1))) >> 31;  // -1 when the top bit is clear
    return v - (below & ((1 << s) - 1));
}

// A DC (or lossless) difference read through the window: the size code and,
// when they fit one look-ahead, its extra bits together. Size 16 is 32768
// without extra bits in lossless scans; larger sizes exist only in damaged
// tables (OvkBHJXPROBLEM 8192).
inline int32_t OvkBHJDcDifference(OvkBHJBitWindow& bits, const OvkBHJHuffmanTable* dc, bool lossless)
{
    const int32_t max = dc->maxLength;
    if (bits.c < max)
        bits.Fill();
    const uint32_t peek = bits.w >> (32 - max);
    const int32_t s = dc->lookup[peek];
    const int32_t length = dc->codeLength[s];
    if (s == 0 || (lossless && s == 16)) {
        bits.w <<= length;
        bits.c -= length;
        return s == 0 ? 0 : 32768;
    }
    if (s > 15) {
        bits.Save();
        OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbBadData));
    }
    int32_t raw;
    if (dc->extraMask[s] != 0) {
        raw = static_cast<int32_t>(peek >> (max - length - s)) & dc->extraMask[s];
        bits.w <<= length + s;
        bits.c -= length + s;
    } else {
        bits.w <<= length;
        bits.c -= length;
        raw = static_cast<int32_t>(bits.Bits(s));
    }
    return OvkBHJExtend(raw, s);
}

// The difference coded by a DC size symbol and its extra bits (a sequential
// DC coefficient, or a lossless sample, where size 16 means 32768). Throws
// OvkBHJXPROBLEM 8192 for a size the scan cannot have.
int32_t OvkBHJDecodeDifference(OvkBHJReadBitBuffer* bits, const OvkBHJHuffmanTable* table, bool lossless);

// The zig-zag position table with 16 further entries of 63, so that a run
// in damaged progressive data lands on coefficient 63.
extern const uint8_t kOvkBHJNaturalOrder[80];

// The block decoder of one frame component for one scan. Blocks are 64
// coefficients in natural order, or one DC cell in one-eighth decoding.
class OvkBHJHuffmanDecoder {
public:
    OvkBHJHuffmanDecoder() { }
    virtual ~OvkBHJHuffmanDecoder() { }

    // Attaches the bit reader, scan record and tables (none owned), clears
    // the predictor and the end-of-band run and chooses the block routine.
    void Bind(OvkBHJReadBitBuffer* bits, const OvkBHJScanInfo* scan, const OvkBHJHuffmanTable* dc,
              const OvkBHJHuffmanTable* ac, bool dcOnly);
    // Decodes the component's next block of the scan. Throws OvkBHError.
    void DecodeBlock(int16_t* block) { (this->*m_routine)(block); }
    // Clears the running state (at a restart marker).
    void ResetState()
    {
        dcPredictor = 0;
        eobRun = 0;
    }

    void DecodeSequential(int16_t* block);
    void DecodeDcOnly(int16_t* block);
    void DecodeDcFirst(int16_t* block);
    void DecodeDcRefine(int16_t* block);
    void DecodeAcFirst(int16_t* block);
    void DecodeAcRefine(int16_t* block);

    int16_t dcPredictor = 0;
    int32_t eobRun = 0;

private:
    typedef void (OvkBHJHuffmanDecoder::*Routine)(int16_t*);
    // The correction bits of the nonzero coefficients of a refinement pass.
    void Refine(int16_t* block, int32_t& k, int32_t end, int32_t p1, int32_t m1);

    OvkBHJReadBitBuffer* m_bits = nullptr;     // not owned
    const OvkBHJScanInfo* m_scan = nullptr;    // not owned
    const OvkBHJHuffmanTable* m_dc = nullptr;  // not owned
    const OvkBHJHuffmanTable* m_ac = nullptr;  // not owned
    Routine m_routine = &OvkBHJHuffmanDecoder::DecodeSequential;
};

// Restart bookkeeping of one scan over units (MCUs, or sample positions of a
// lossless scan): with interval I, interval k covers units k I to (k+1) I - 1
// and ends with RST(k mod 8). A marker is placed on the interval it ends: the
// one of the current group of eight intervals with its number, or of the
// next group when it is one or two numbers past the group's end.
class OvkBHJRestartState {
public:
    // A new scan of total units with the interval (0 = none).
    void Start(int32_t interval, int32_t total);
    // Whether a restart marker must follow unit j.
    bool IsDue(int32_t j) const { return interval > 0 && j == nextRestart && j + 1 != total; }
    // A restart marker read at the boundary after unit j: answers the unit
    // after which decoding goes on (the expected marker keeps the place; a
    // marker with another number moves to the end of the interval it ends).
    int32_t AtBoundary(int32_t j, int32_t marker);
    // A restart marker met inside unit j before the interval's data ended:
    // near either end of the interval the place moves to the end of the
    // interval the marker ends; in its middle it stays at j.
    int32_t InsideUnit(int32_t j, int32_t marker);

    int32_t interval = 0;
    int32_t total = 0;
    int32_t nextRestart = -1;   // unit after which the next marker is due
    int32_t intervalIndex = 0;  // the interval being decoded
    int32_t passed = 0;         // restart markers passed

private:
    int32_t MoveTo(int32_t marker);
};

#endif
