#ifndef OVKBHJHUFFMAN_H
#define OVKBHJHUFFMAN_H
// Huffman entropy decoding of the JPEG codec: the decoding table built from a
// DHT table, the per-component block decoder with its sequential, DC-only and
// progressive block routines, and the restart-interval bookkeeping that the
// scan loop and the lossless decoder share.
#include <stdint.h>
#include <string.h>

#include "OvkBHJHeaderInfo.h"
#include "OvkBHJReadBuffer.h"

// The decoding table of one DHT table: one lookup of the next maxLength bits
// gives the symbol, codeLength gives the bits it takes.
class OvkBHJHuffmanTable {
public:
    OvkBHJHuffmanTable() { }
    ~OvkBHJHuffmanTable() { delete[] m_owned; }
    OvkBHJHuffmanTable(const OvkBHJHuffmanTable&) = delete;
    OvkBHJHuffmanTable& operator=(const OvkBHJHuffmanTable&) = delete;

    // Builds the table; false (and no lookup table) when the definition
    // lists more than 256 symbols or more codes than the code space holds.
    // A definition whose counts and symbols are the same bytes as one built
    // before in the process takes that build's tables: the first levels are
    // copied and the whole lookup, which never changes once built, is shared
    // (no allocation). The result is the same as BuildAlone's.
    bool Build(const OvkBHJHuffmanSpec& definition);
    // Builds the table from the definition alone, into a lookup of its own.
    bool BuildAlone(const OvkBHJHuffmanSpec& definition);
    // Whether the whole lookup is one of the shared builds'.
    bool SharesLookup() const { return lookup != nullptr && lookup != m_owned; }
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
    const uint8_t* lookup = nullptr;  // 2^maxLength entries: m_owned, or a shared build's
    int32_t maxLength = 1;
    // Entry s (1..15): 2^s - 1 when a code of symbol s and its s extra bits
    // fit one look-ahead of maxLength bits, else 0.
    int32_t extraMask[16] = {};

    // The AC look-up over the next kAcBits bits, for the block decoders of
    // sequential scans: a code of up to kAcBits bits whose extra bits fit as
    // well gives the whole coefficient at once (kAcWhole: the value in the
    // top 16 bits, the run in bits 8..11, kAcValue when a value is stored,
    // the bits taken in bits 0..4), an end of block (kAcEnd) its code's
    // length; 0 sends the decoder the long way (DecodeSymbol and the extra
    // bits). Only read with kAcBits real bits in the window: it gives what
    // the long way gives from them.
    enum { kAcBits = 11 };
    enum : uint32_t { kAcValue = 1u << 12, kAcWhole = 1u << 13, kAcEnd = 1u << 14 };
    uint32_t acLookup[1 << kAcBits] = {};

private:
    void BuildAcLookup();
    // The first levels and lengths of a built table, with its lookup shared.
    void TakeFrom(const OvkBHJHuffmanTable& built);

    uint8_t* m_owned = nullptr;  // owned; the lookup of BuildAlone
};

// The bit reader's window and count held in registers through a block:
// written back (Save) before any call that reads or changes the reader (the
// slow fill, EnsureBits, whose OvkBHError then leaves the reader as it was)
// and when the block is done. Word is the window: 32 bits, filled 16 bits at
// a time as the reader fills, or 64 bits, filled with the whole bytes that
// fit from one 8-byte read when none of them is 0xFF. Bits a 64-bit window
// holds past the reader's 32 are whole bytes of that read, which Save hands
// back to the buffer; so the reader always sees the bits it would have.
//
// Paced (64 bits only): the window reads ahead as the wide one does, but c
// counts the bits the 32-bit window would hold at the same place, and every
// fill, look and slow call happens where that window's would. Save hands
// back every byte read beyond those bits, so the reader is left exactly as
// the 32-bit window leaves it (its window, count and position), also when
// the data end or a marker comes; only the 16-bit fills are taken from the
// bytes read ahead.
//
// Its members are always inlined: a call that took the window's address
// would keep its bits in memory through the whole block.
#define OVKBHJ_WINDOW_INLINE __attribute__((always_inline)) inline
template <typename Word, bool kPaced = false> class OvkBHJBitWindowOf {
public:
    enum { kBits = 8 * sizeof(Word) };
    static_assert(!kPaced || sizeof(Word) == 8, "a paced window reads ahead in 64 bits");

    explicit OvkBHJBitWindowOf(OvkBHJReadBitBuffer* bits) : m_bits(bits) { Load(); }
    OVKBHJ_WINDOW_INLINE void Save()
    {
        if constexpr (kPaced) {
            if (held > c) {
                // Only whole bytes lie between (both counts moved by the
                // same bits and grew by whole bytes); c is at least 0 here.
                m_bits->source->Advance(-((held - c) >> 3));
                held = c;
                w &= c > 0 ? ~(~Word(0) >> c) : Word(0);
            }
        } else if (kBits > 32 && c > 32) {
            const int32_t back = (c - 25) >> 3;  // whole bytes past 32 bits
            m_bits->source->Advance(-back);
            c -= 8 * back;
            w &= ~(~Word(0) >> c);
        }
        m_bits->window = static_cast<uint32_t>(w >> (kBits - 32));
        m_bits->count = c;
    }
    // OvkBHJReadBitBuffer::FillBits on the copy, or the wide fill.
    OVKBHJ_WINDOW_INLINE void Fill()
    {
        if constexpr (kPaced) {
            // The 32-bit window's 16-bit fill, from the bytes read ahead.
            if (Ahead16()) {
                c += 16;
                return;
            }
            FillLong();
            return;
        }
        if (m_bits->pendingMarker == 0 && c >= 0) {
            OvkBHJReadBuffer* source = m_bits->source;
            if (kBits > 32 && c <= kBits - 8 && source->Available() >= 8) {
                const uint8_t* p = source->Position();
                uint64_t x;
                memcpy(&x, p, 8);
                x = __builtin_bswap64(x);
                const int32_t n = (kBits - c) >> 3;
                const uint64_t taken = ~uint64_t(0) << (64 - 8 * n);
                // Bytes of 0xFF among those taken (a byte before one may be
                // flagged as well, which only sends the fill the long way).
                const uint64_t inverse = ~x;
                const uint64_t ff = (inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull;
                if ((ff & taken) == 0) {
                    w |= static_cast<Word>((x & taken) >> c);
                    c += 8 * n;
                    source->Advance(n);
                    return;
                }
            } else if (kBits == 32 && c <= 16 && source->Available() >= 2) {
                const uint8_t* p = source->Position();
                if (p[0] != 0xFF && p[1] != 0xFF) {
                    w |= static_cast<Word>((static_cast<uint32_t>(p[0]) << 8) | p[1]) << (16 - c);
                    c += 16;
                    source->Advance(2);
                    return;
                }
            }
        }
        FillLong();
    }
    // The next n bits (at most 16) without taking them.
    uint32_t Peek(int32_t n) const { return static_cast<uint32_t>(w >> (kBits - n)); }
    void Skip(int32_t n)
    {
        w <<= n;
        c -= n;
        if constexpr (kPaced)
            held -= n;
    }
    // OvkBHJHuffmanTable::DecodeSymbol on the copy.
    OVKBHJ_WINDOW_INLINE int32_t Symbol(const OvkBHJHuffmanTable* table)
    {
        if (c < OvkBHJHuffmanTable::kFastBits)
            Fill();
        const uint32_t entry = table->fast[Peek(OvkBHJHuffmanTable::kFastBits)];
        int32_t symbol;
        int32_t length;
        if (entry != 0) {
            symbol = static_cast<int32_t>(entry & 0xFF);
            length = static_cast<int32_t>(entry >> 8);
        } else {
            const int32_t max = table->maxLength;
            if (c < max)
                Fill();
            symbol = table->lookup[Peek(max)];
            length = table->codeLength[symbol];
        }
        Skip(length);
        return symbol;
    }
    // OvkBHJReadBitBuffer::GetBits on the copy.
    OVKBHJ_WINDOW_INLINE uint32_t Bits(int32_t n)
    {
        if (c < n) {
            // EnsureBits with no marker pending adds two plain bytes a round.
            bool ahead = false;
            if constexpr (kPaced)
                ahead = Ahead16();
            if (ahead) {
                c += 16;
            } else {
                Save();
                m_bits->EnsureBits(n);
                Load();
            }
        }
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }

    OvkBHJReadBitBuffer* m_bits;  // not owned
    Word w;
    int32_t c;
    int32_t held = 0;  // paced: the bits w holds (at least c)

private:
    void Load()
    {
        w = static_cast<Word>(m_bits->window) << (kBits - 32);
        c = m_bits->count;
        held = c;
    }
    // Paced: whether the 32-bit window's next 16-bit fill (no marker
    // pending, 0 to 16 bits held, two bytes that are not 0xFF) would
    // succeed, with those two bytes then among the bytes read ahead. The
    // bytes read ahead are never 0xFF.
    OVKBHJ_WINDOW_INLINE bool Ahead16()
    {
        if (m_bits->pendingMarker != 0 || c < 0 || c > 16)
            return false;
        if (held - c < 16) {
            OvkBHJReadBuffer* source = m_bits->source;
            if (held > kBits - 8 || source->Available() < 8)
                return false;
            uint64_t x;
            memcpy(&x, source->Position(), 8);
            x = __builtin_bswap64(x);
            const int32_t n = (kBits - held) >> 3;
            const uint64_t taken = ~uint64_t(0) << (64 - 8 * n);
            const uint64_t inverse = ~x;
            const uint64_t ff = (inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull;
            if ((ff & taken) != 0)
                return false;
            w |= static_cast<Word>((x & taken) >> held);
            held += 8 * n;
            source->Advance(n);
            if (held - c < 16)
                return false;
        }
        return true;
    }
    // The reader's own fill, near a 0xFF byte, a marker or the buffer's end.
    OVKBHJ_WINDOW_INLINE void FillLong()
    {
        Save();
        m_bits->FillBits();
        Load();
    }
};

typedef OvkBHJBitWindowOf<uint32_t> OvkBHJBitWindow;
typedef OvkBHJBitWindowOf<uint64_t, true> OvkBHJBitWindowPaced;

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
template <typename Window>
OVKBHJ_WINDOW_INLINE int32_t OvkBHJDcDifference(Window& bits, const OvkBHJHuffmanTable* dc, bool lossless)
{
    const int32_t max = dc->maxLength;
    if (bits.c < max)
        bits.Fill();
    const uint32_t peek = bits.Peek(max);
    const int32_t s = dc->lookup[peek];
    const int32_t length = dc->codeLength[s];
    if (s == 0 || (lossless && s == 16)) {
        bits.Skip(length);
        return s == 0 ? 0 : 32768;
    }
    if (s > 15) {
        bits.Save();
        OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbBadData));
    }
    int32_t raw;
    if (dc->extraMask[s] != 0) {
        raw = static_cast<int32_t>(peek >> (max - length - s)) & dc->extraMask[s];
        bits.Skip(length + s);
    } else {
        bits.Skip(length);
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
