// Huffman entropy decoding: decoding tables, the block routines of
// sequential, one-eighth and progressive scans (T.81 Annexes F and G), and
// the placement of restart intervals.
#include "OvkBHJHuffman.h"

#include <atomic>
#include <new>
#include <string.h>

const uint8_t kOvkBHJNaturalOrder[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
};

namespace {
namespace ovkbhj_huffman {

[[noreturn]] void BadData()
{
    OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbBadData));
}

inline int16_t Low16(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

inline int32_t ShiftLeft(int32_t v, int32_t n)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) << n);
}

// Tables built for the first definitions the process decodes, published
// for every later picture with the same definition (cameras write the same
// tables in every picture). A published build never changes and is never
// freed, so a table may point at its lookup on any thread without a lock;
// the places are bounded, and a definition that finds them all taken is
// built alone.
struct SharedBuild {
    OvkBHJHuffmanSpec definition;
    OvkBHJHuffmanTable table;
};
const int32_t kSharedBuilds = 16;
std::atomic<SharedBuild*> g_sharedBuilds[kSharedBuilds];

// The same counts and the same symbols (as many as the counts list); b's
// counts are those of a table that was built.
bool SameDefinition(const OvkBHJHuffmanSpec& a, const OvkBHJHuffmanSpec& b)
{
    int32_t total = 0;
    for (int32_t i = 0; i < 16; ++i) {
        if (a.counts[i] != b.counts[i])
            return false;
        total += b.counts[i];
    }
    return memcmp(a.symbols, b.symbols, static_cast<size_t>(total)) == 0;
}

}  // namespace ovkbhj_huffman
}  // namespace

// ---------------------------------------------------------------- table

bool OvkBHJHuffmanTable::Build(const OvkBHJHuffmanSpec& definition)
{
    using namespace ovkbhj_huffman;
    SharedBuild* made = nullptr;
    for (int32_t i = 0; i < kSharedBuilds; ++i) {
        SharedBuild* shared = g_sharedBuilds[i].load(std::memory_order_acquire);
        if (shared == nullptr) {
            if (made == nullptr) {
                made = new (std::nothrow) SharedBuild;
                if (made == nullptr)
                    break;
                made->definition = definition;
                if (!made->table.BuildAlone(definition))
                    break;  // a definition that cannot be built is not published
            }
            if (g_sharedBuilds[i].compare_exchange_strong(shared, made, std::memory_order_acq_rel,
                                                          std::memory_order_acquire)) {
                TakeFrom(made->table);
                return true;
            }
            // Another thread published here first: shared is its build.
        }
        if (SameDefinition(definition, shared->definition)) {
            delete made;
            TakeFrom(shared->table);
            return true;
        }
    }
    delete made;
    return BuildAlone(definition);
}

void OvkBHJHuffmanTable::TakeFrom(const OvkBHJHuffmanTable& built)
{
    delete[] m_owned;
    m_owned = nullptr;
    maxLength = built.maxLength;
    memcpy(codeLength, built.codeLength, sizeof codeLength);
    memcpy(extraMask, built.extraMask, sizeof extraMask);
    memcpy(fast, built.fast, sizeof fast);
    memcpy(acLookup, built.acLookup, sizeof acLookup);
    lookup = built.lookup;
}

bool OvkBHJHuffmanTable::BuildAlone(const OvkBHJHuffmanSpec& definition)
{
    delete[] m_owned;
    m_owned = nullptr;
    lookup = nullptr;
    maxLength = 1;
    memset(codeLength, 0, sizeof codeLength);
    memset(extraMask, 0, sizeof extraMask);
    memset(fast, 0, sizeof fast);

    int32_t taken = 0;
    uint32_t space = 0;  // code space used, in units of 2^-16
    for (int32_t length = 1; length <= 16; ++length) {
        const int32_t n = definition.counts[length - 1];
        if (n < 0)
            return false;
        for (int32_t i = 0; i < n; ++i) {
            if (taken == 256)
                return false;
            codeLength[definition.symbols[taken++]] = length;
            if (length > maxLength)
                maxLength = length;
            space += 1u << (16 - length);
        }
    }
    // More codes than the code space holds would fill past the lookup table.
    if (taken == 0 || space > 65536u)
        return false;
    for (int32_t s = 1; s < 16; ++s)
        if (s < maxLength && codeLength[s] <= maxLength - s)
            extraMask[s] = (1 << s) - 1;

    const int32_t size = 1 << maxLength;
    uint8_t* built = new (std::nothrow) uint8_t[size];
    if (built == nullptr)
        return false;
    int32_t position = 0;
    int32_t index = 0;
    for (int32_t length = 1; length <= maxLength; ++length) {
        const int32_t span = 1 << (maxLength - length);
        for (int32_t i = 0; i < definition.counts[length - 1]; ++i) {
            const uint8_t symbol = definition.symbols[index++];
            memset(built + position, symbol, static_cast<size_t>(span));
            position += span;
        }
    }
    // The entries of the reserved all-ones codes: the last symbol, which has
    // the longest code, so that damaged data always take maxLength bits.
    if (position < size)
        memset(built + position, definition.symbols[taken - 1], static_cast<size_t>(size - position));
    m_owned = built;
    lookup = built;

    position = 0;
    index = 0;
    for (int32_t length = 1; length <= kFastBits && length <= maxLength; ++length) {
        const int32_t span = 1 << (kFastBits - length);
        for (int32_t i = 0; i < definition.counts[length - 1]; ++i) {
            const uint8_t symbol = definition.symbols[index++];
            const uint16_t entry = static_cast<uint16_t>(codeLength[symbol] << 8 | symbol);
            for (int32_t k = 0; k < span; ++k)
                fast[position + k] = entry;
            position += span;
        }
    }
    BuildAcLookup();
    return true;
}

void OvkBHJHuffmanTable::BuildAcLookup()
{
    const int32_t max = maxLength;
    for (uint32_t i = 0; i < (1u << kAcBits); ++i) {
        acLookup[i] = 0;
        // The symbol whose code the bits begin with, when that code has at
        // most kAcBits bits (the table's patterns that are no code take
        // their symbol's length, as the table's decoding does).
        const uint32_t at = max >= kAcBits ? i << (max - kAcBits) : i >> (kAcBits - max);
        const int32_t rs = lookup[at];
        const int32_t length = codeLength[rs];
        const int32_t size = rs & 15;
        if (length > kAcBits)
            continue;
        if (rs == 0) {
            acLookup[i] = kAcEnd | static_cast<uint32_t>(length);
        } else if (length + size <= kAcBits) {
            int32_t value = 0;
            if (size != 0)
                value = OvkBHJExtend(static_cast<int32_t>((i >> (kAcBits - length - size)) & ((1u << size) - 1)), size);
            acLookup[i] = static_cast<uint32_t>(value) << 16 | kAcWhole | static_cast<uint32_t>(rs >> 4) << 8 |
                          (size != 0 ? kAcValue : 0u) | static_cast<uint32_t>(length + size);
        }
    }
}

// ---------------------------------------------------------------- block decoder

void OvkBHJHuffmanDecoder::Bind(OvkBHJReadBitBuffer* bits, const OvkBHJScanInfo* scan, const OvkBHJHuffmanTable* dc,
                                const OvkBHJHuffmanTable* ac, bool dcOnly)
{
    m_bits = bits;
    m_scan = scan;
    m_dc = dc;
    m_ac = ac;
    dcPredictor = 0;
    eobRun = 0;
    if (scan->Ss != 0)
        m_routine = scan->Ah == 0 ? &OvkBHJHuffmanDecoder::DecodeAcFirst : &OvkBHJHuffmanDecoder::DecodeAcRefine;
    else if (scan->Se == 63)
        m_routine = dcOnly ? &OvkBHJHuffmanDecoder::DecodeDcOnly : &OvkBHJHuffmanDecoder::DecodeSequential;
    else
        m_routine = scan->Ah == 0 ? &OvkBHJHuffmanDecoder::DecodeDcFirst : &OvkBHJHuffmanDecoder::DecodeDcRefine;
}

int32_t OvkBHJDecodeDifference(OvkBHJReadBitBuffer* reader, const OvkBHJHuffmanTable* table, bool lossless)
{
    OvkBHJBitWindow bits(reader);
    const int32_t diff = OvkBHJDcDifference(bits, table, lossless);
    bits.Save();
    return diff;
}

void OvkBHJHuffmanDecoder::DecodeSequential(int16_t* block)
{
    using namespace ovkbhj_huffman;
    // The paced window: it reads ahead 8 bytes at a time but fills where
    // the 32-bit window fills (16 bits at a time where the reader fills),
    // so a stream that ends inside a block gives out at the same coefficient.
    OvkBHJBitWindowPaced bits(m_bits);
    dcPredictor = Low16(dcPredictor + OvkBHJDcDifference(bits, m_dc, false));
    block[0] = dcPredictor;

    const OvkBHJHuffmanTable* ac = m_ac;
    const uint32_t* whole = ac->acLookup;
    const int32_t wholeBits = OvkBHJHuffmanTable::kAcBits;
    for (int32_t k = 1; k < 64; ++k) {
        // Filled where the long way fills: at the end of the data the same
        // coefficients are decoded before it runs out.
        if (bits.c < OvkBHJHuffmanTable::kFastBits)
            bits.Fill();
        // Past a marker the window has fewer bits than a whole look-up
        // takes: those go the long way, which checks for the marker.
        // A run past the block's end goes the long way too, which fails there
        // with the code's bits taken and its extra bits not.
        const uint32_t e = bits.c >= wholeBits ? whole[bits.Peek(wholeBits)] : 0;
        const int32_t at = k + static_cast<int32_t>((e >> 8) & 15);
        if ((e & OvkBHJHuffmanTable::kAcWhole) != 0 && at <= 63) {
            bits.Skip(static_cast<int32_t>(e & 31));
            k = at;
            if ((e & OvkBHJHuffmanTable::kAcValue) != 0)
                block[kOvkBHJNaturalOrder[k]] = static_cast<int16_t>(e >> 16);
            continue;
        }
        if ((e & OvkBHJHuffmanTable::kAcEnd) != 0) {
            bits.Skip(static_cast<int32_t>(e & 31));
            break;
        }
        const int32_t rs = bits.Symbol(ac);
        if (rs == 0)
            break;
        const int32_t s = rs & 15;
        k += rs >> 4;
        if (k > 63) {
            bits.Save();
            BadData();
        }
        if (s != 0)
            block[kOvkBHJNaturalOrder[k]] = Low16(OvkBHJExtend(static_cast<int32_t>(bits.Bits(s)), s));
    }
    bits.Save();
}

void OvkBHJHuffmanDecoder::DecodeDcOnly(int16_t* block)
{
    OvkBHJReadBitBuffer* bits = m_bits;
    const int32_t s = m_dc->DecodeSymbol(bits);
    if (s > 15)
        ovkbhj_huffman::BadData();
    if (s != 0)
        dcPredictor = ovkbhj_huffman::Low16(dcPredictor + OvkBHJExtend(static_cast<int32_t>(bits->GetBits(s)), s));
    block[0] = dcPredictor;

    // The AC coefficients are passed over without a marker check.
    const OvkBHJHuffmanTable* ac = m_ac;
    for (int32_t k = 1; k < 64; ++k) {
        const int32_t rs = ac->DecodeSymbol(bits);
        if (rs == 0)
            break;
        const int32_t n = rs & 15;
        k += rs >> 4;
        if (n != 0) {
            if (bits->count < n)
                bits->FillBits();
            bits->window <<= n;
            bits->count -= n;
        }
    }
}

void OvkBHJHuffmanDecoder::DecodeDcFirst(int16_t* block)
{
    using namespace ovkbhj_huffman;
    const int32_t s = m_dc->DecodeSymbol(m_bits);
    if (s > 15)
        BadData();
    if (s != 0)
        dcPredictor = Low16(dcPredictor + OvkBHJExtend(static_cast<int32_t>(m_bits->GetBits(s)), s));
    block[0] = Low16(ShiftLeft(dcPredictor, m_scan->Al));
}

void OvkBHJHuffmanDecoder::DecodeDcRefine(int16_t* block)
{
    if (m_bits->GetBits(1) != 0)
        block[0] = ovkbhj_huffman::Low16(block[0] | (1 << m_scan->Al));
}

void OvkBHJHuffmanDecoder::DecodeAcFirst(int16_t* block)
{
    using namespace ovkbhj_huffman;
    if (eobRun > 0) {
        --eobRun;
        return;
    }
    OvkBHJReadBitBuffer* bits = m_bits;
    const OvkBHJHuffmanTable* ac = m_ac;
    const int32_t se = m_scan->Se;
    const int32_t al = m_scan->Al;
    for (int32_t k = m_scan->Ss; k <= se; ++k) {
        const int32_t rs = ac->DecodeSymbol(bits);
        const int32_t r = rs >> 4;
        const int32_t s = rs & 15;
        if (s != 0) {
            k += r;
            // k stays below 80: Se is at most 63 and a run at most 15.
            block[kOvkBHJNaturalOrder[k]] = Low16(
                ShiftLeft(OvkBHJExtend(static_cast<int32_t>(bits->GetBits(s)), s), al));
        } else if (r < 15) {
            eobRun = r > 0 ? (1 << r) - 1 + static_cast<int32_t>(bits->GetBits(r)) : 0;
            return;
        } else {
            k += 15;
        }
    }
    eobRun = 0;
}

void OvkBHJHuffmanDecoder::Refine(int16_t* block, int32_t& k, int32_t end, int32_t p1, int32_t m1)
{
    for (; k <= end; ++k) {
        int16_t* coef = &block[kOvkBHJNaturalOrder[k]];
        if (*coef != 0 && m_bits->GetBits(1) != 0 && (*coef & p1) == 0)
            *coef = ovkbhj_huffman::Low16(*coef + (*coef >= 0 ? p1 : m1));
    }
}

void OvkBHJHuffmanDecoder::DecodeAcRefine(int16_t* block)
{
    OvkBHJReadBitBuffer* bits = m_bits;
    const OvkBHJHuffmanTable* ac = m_ac;
    const int32_t se = m_scan->Se;
    const int32_t p1 = 1 << m_scan->Al;
    const int32_t m1 = -p1;
    int32_t k = m_scan->Ss;
    if (eobRun == 0) {
        for (; k <= se; ++k) {
            const int32_t rs = ac->DecodeSymbol(bits);
            int32_t r = rs >> 4;
            const int32_t s = rs & 15;
            int32_t value = 0;
            if (s != 0) {
                value = bits->GetBits(1) != 0 ? p1 : m1;
            } else if (r != 15) {
                eobRun = 1 << r;
                if (r > 0)
                    eobRun += static_cast<int32_t>(bits->GetBits(r));
                break;
            }
            // Correction bits of the nonzero coefficients up to the r-th zero
            // one, where the new value goes.
            do {
                int16_t* coef = &block[kOvkBHJNaturalOrder[k]];
                if (*coef != 0) {
                    if (bits->GetBits(1) != 0 && (*coef & p1) == 0)
                        *coef = ovkbhj_huffman::Low16(*coef + (*coef >= 0 ? p1 : m1));
                } else if (--r < 0) {
                    break;
                }
                ++k;
            } while (k <= se);
            if (s != 0)
                block[kOvkBHJNaturalOrder[k]] = ovkbhj_huffman::Low16(value);
        }
    }
    if (eobRun > 0) {
        Refine(block, k, se, p1, m1);
        --eobRun;
    }
}

// ---------------------------------------------------------------- restarts

void OvkBHJRestartState::Start(int32_t restartInterval, int32_t units)
{
    interval = restartInterval > 0 ? restartInterval : 0;
    total = units;
    nextRestart = interval > 0 ? interval - 1 : -1;
    intervalIndex = 0;
    passed = 0;
}

int32_t OvkBHJRestartState::MoveTo(int32_t marker)
{
    const int32_t g = marker - 0xD0;
    const int32_t expected = intervalIndex & 7;
    int32_t ended = intervalIndex - expected + g;
    // One or two numbers past the end of the group: the next group's.
    if (g - expected + 8 <= 2)
        ended += 8;
    const int64_t last = (static_cast<int64_t>(ended) + 1) * interval - 1;
    // The unit after which decoding goes on; past the scan's end the loop stops.
    const int32_t j = last > total ? total : static_cast<int32_t>(last);
    intervalIndex = ended + 1;
    return j;
}

int32_t OvkBHJRestartState::AtBoundary(int32_t j, int32_t marker)
{
    ++passed;
    if (marker - 0xD0 == (intervalIndex & 7)) {
        ++intervalIndex;
    } else {
        // A marker with another number ends another interval: markers were
        // lost (the search passed over the data of the intervals they ended)
        // or repeated. The next interval is the one after it.
        j = MoveTo(marker);
    }
    nextRestart = j + interval;
    return j;
}

int32_t OvkBHJRestartState::InsideUnit(int32_t j, int32_t marker)
{
    const int32_t d = nextRestart - j;
    // (A marker inside the interval's last unit ends the interval, also for
    // intervals too short to have a middle.)
    if (d > 0 && d >= interval / 4 && d <= 3 * interval / 4)
        return j;  // in the middle of the interval: a stray marker, the place stays
    ++passed;
    j = MoveTo(marker);
    nextRestart = j + interval;
    return j;
}
