// Huffman coding of the JPEG encoder. Each coding routine is written once as
// a template over its output: the coder's output emits codes and bits, the
// counter's output only counts symbols, so a statistics pass sees exactly
// the symbols the coding pass will emit, run limits included.
#include "OvkBHJHuffmanEncoder.h"

#include "OvkBHJError.h"
#include "OvkBHJHuffman.h"

#include <emmintrin.h>
#include <string.h>

namespace {
namespace ovkbhj_huffman_encoder {

// T.81 Tables K.3 to K.6.
const uint8_t kDcLuminanceCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcChrominanceCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLuminanceCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
const uint8_t kAcLuminanceSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3,
    0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};
const uint8_t kAcChrominanceCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChrominanceSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1,
    0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,
    0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
    0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};

void SetDefinition(OvkBHJHuffmanSpec* definition, const uint8_t counts[16], const uint8_t* symbols)
{
    *definition = OvkBHJHuffmanSpec();
    int32_t n = 0;
    for (int i = 0; i < 16; ++i)
        n += definition->counts[i] = counts[i];
    memcpy(definition->symbols, symbols, static_cast<size_t>(n));
}

// Extra bits of a value of category n: v, or v - 1 when negative, low n bits.
inline uint32_t ExtraBits(int32_t v, int32_t n)
{
    return static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((1u << n) - 1u);
}

// The coder's output: codes from the table, bits to a copy of the writer
// (kept in registers over a block and stored back after it), correction
// bits kept in the coder's buffer.
struct Emit {
    OvkBHJBitWriter bits;
    const OvkBHJHuffmanCodes* codes;
    uint8_t* correction;

    void Symbol(int32_t entry, uint32_t extra, int32_t n)
    {
        const int32_t length = codes->length[entry];
        if (length == 0)
            throw OvkBHJXPROBLEM(kOvkBHProbBadData);
        bits.PutBits((static_cast<uint32_t>(codes->code[entry]) << n) | extra, length + n);
    }
    void Dc(int32_t symbol, uint32_t extra, int32_t n) { Symbol(symbol, extra, n); }
    void Ac(int32_t symbol, uint32_t extra, int32_t n) { Symbol(256 + symbol, extra, n); }
    void Bits(uint32_t value, int32_t n) { bits.PutBits(value, n); }
    void Correction(const uint8_t* kept, int32_t at, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            bits.PutBits(kept[at + i], 1);
    }
    void Keep(int32_t at, uint8_t bit) const { correction[at] = bit; }
};

// The counter's output: one count per symbol, nothing else.
struct Count {
    uint32_t* dc;
    uint32_t* ac;

    void Dc(int32_t symbol, uint32_t, int32_t) const { ++dc[symbol]; }
    void Ac(int32_t symbol, uint32_t, int32_t) const { ++ac[symbol]; }
    void Bits(uint32_t, int32_t) const { }
    void Correction(const uint8_t*, int32_t, int32_t) const { }
    void Keep(int32_t, uint8_t) const { }
};

// The pending end-of-band run: EOBn with n = bits of (run / 2), the low n
// bits of the run, then the buffered correction bits.
template <class Out> void EmitEobRun(Out& out, OvkBHJBlockState* s, const uint8_t* correction)
{
    if (s->eobRun > 0) {
        const int32_t n = OvkBHJCategory(s->eobRun >> 1);
        out.Ac(n << 4, static_cast<uint32_t>(s->eobRun) & ((1u << n) - 1u), n);
        out.Correction(correction, 0, s->correctionBits);
        s->eobRun = 0;
        s->correctionBits = 0;
    }
}

template <class Out> void CodeDc(Out& out, int32_t value, OvkBHJBlockState* s)
{
    const int32_t diff = static_cast<int16_t>(value - s->predictor);
    s->predictor = static_cast<int16_t>(value);
    const int32_t n = OvkBHJCategory(diff);
    out.Dc(n, n ? ExtraBits(diff, n) : 0, n);
}

// Masks in natural order (bit n for coefficient n = 8 row + column) moved
// to zigzag order (bit k for the k-th coefficient of the scan order), one
// table entry per byte of the natural mask. Built once, thread-safely.
class ZigzagMasks {
public:
    static const ZigzagMasks& Get()
    {
        static const ZigzagMasks masks;
        return masks;
    }
    uint64_t Move(uint64_t natural) const
    {
        uint64_t zigzag = 0;
        for (int32_t i = 0; i < 8; ++i)
            zigzag |= m_bits[i][(natural >> (8 * i)) & 0xFF];
        return zigzag;
    }

private:
    ZigzagMasks()
    {
        int32_t position[64];
        for (int32_t k = 0; k < 64; ++k)
            position[kOvkBHJNaturalOrder[k]] = k;
        for (int32_t i = 0; i < 8; ++i)
            for (int32_t byte = 0; byte < 256; ++byte) {
                uint64_t bits = 0;
                for (int32_t b = 0; b < 8; ++b)
                    if (byte & (1 << b))
                        bits |= uint64_t(1) << position[8 * i + b];
                m_bits[i][byte] = bits;
            }
    }
    uint64_t m_bits[8][256];
};

// Bit n set where lane n of the 64 16-bit values equals `value` lane-wise.
inline uint64_t EqualMask(const __m128i* values, __m128i value)
{
    uint64_t mask = 0;
    for (int32_t k = 0; k < 8; k += 2)
        mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(
                    _mm_packs_epi16(_mm_cmpeq_epi16(values[k], value), _mm_cmpeq_epi16(values[k + 1], value)))))
                << (8 * k);
    return mask;
}

// Zigzag-order mask of the block's non-zero coefficients.
inline uint64_t NonZero(const int16_t* block)
{
    __m128i v[8];
    for (int32_t k = 0; k < 8; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k));
    return ZigzagMasks::Get().Move(~EqualMask(v, _mm_setzero_si128()));
}

template <class Out> inline __attribute__((always_inline)) void CodeSequential(Out& out, const int16_t* block, OvkBHJBlockState* s)
{
    CodeDc(out, block[0], s);
    // Only the non-zero coefficients are visited; the zeros between two of
    // them are the run.
    uint64_t mask = NonZero(block) & ~uint64_t(1);
    int32_t last = 0;
    while (mask != 0) {
        const int32_t k = __builtin_ctzll(mask);
        mask &= mask - 1;
        int32_t run = k - last - 1;
        for (; run >= 16; run -= 16)
            out.Ac(0xF0, 0, 0);
        const int32_t v = block[kOvkBHJNaturalOrder[k]];
        const int32_t n = OvkBHJCategory(v);
        out.Ac((run << 4) + n, ExtraBits(v, n), n);
        last = k;
    }
    if (last < 63)
        out.Ac(0x00, 0, 0);
}

template <class Out>
void CodeAcFirst(Out& out, const int16_t* block, OvkBHJBlockState* s, const OvkBHJScanInfo& scan,
                 const uint8_t* correction)
{
    // Every non-zero coefficient of the band, in order; the zeros between
    // two of them add to the run. A coefficient that the point transform
    // takes to zero still ends the pending end-of-band run and the runs of
    // sixteen before it counts as a zero.
    const uint64_t band = (scan.Se >= 63 ? ~uint64_t(0) : (uint64_t(1) << (scan.Se + 1)) - 1) &
                          ~((uint64_t(1) << scan.Ss) - 1);
    uint64_t mask = NonZero(block) & band;
    int32_t run = 0, last = scan.Ss - 1;
    while (mask != 0) {
        const int32_t k = __builtin_ctzll(mask);
        mask &= mask - 1;
        run += k - last - 1;
        last = k;
        const int32_t v = block[kOvkBHJNaturalOrder[k]];
        EmitEobRun(out, s, correction);
        for (; run >= 16; run -= 16)
            out.Ac(0xF0, 0, 0);
        const int32_t magnitude = (v < 0 ? -v : v) >> scan.Al;
        if (magnitude == 0) {
            ++run;
            continue;
        }
        const int32_t n = OvkBHJCategory(magnitude);
        const uint32_t extra = static_cast<uint32_t>(v < 0 ? ~magnitude : magnitude) & ((1u << n) - 1u);
        out.Ac((run << 4) + n, extra, n);
        run = 0;
    }
    run += scan.Se - last;
    if (run > 0 && ++s->eobRun == kOvkBHJMaxEobRun)
        EmitEobRun(out, s, correction);
}

template <class Out>
void CodeAcRefine(Out& out, const int16_t* block, OvkBHJBlockState* s, const OvkBHJScanInfo& scan,
                  const uint8_t* correction)
{
    // Magnitudes after the point transform (|-32768| is 32768 as an unsigned
    // lane) and zigzag-order masks of the non-zero ones and of those exactly
    // 1 in the band; only the non-zero ones are visited, the zeros between
    // them adding to the run.
    alignas(16) uint16_t magnitude[64];  // natural order
    const __m128i zero = _mm_setzero_si128();
    const __m128i shift = _mm_cvtsi32_si128(scan.Al);
    __m128i m[8];
    for (int32_t k = 0; k < 8; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k));
        m[k] = _mm_srl_epi16(_mm_max_epi16(v, _mm_sub_epi16(zero, v)), shift);
        _mm_store_si128(reinterpret_cast<__m128i*>(magnitude + 8 * k), m[k]);
    }
    const ZigzagMasks& masks = ZigzagMasks::Get();
    uint64_t nonZero = masks.Move(~EqualMask(m, zero));
    uint64_t ones = masks.Move(EqualMask(m, _mm_set1_epi16(1)));
    const uint64_t band = (scan.Se >= 63 ? ~uint64_t(0) : (uint64_t(1) << (scan.Se + 1)) - 1) &
                          ~((uint64_t(1) << scan.Ss) - 1);
    nonZero &= band;
    ones &= band;
    const int32_t lastOne = ones != 0 ? 63 - __builtin_clzll(ones) : 0;
    // This block's correction bits follow the run's in the buffer.
    int32_t first = s->correctionBits, mine = 0;
    int32_t run = 0, last = scan.Ss - 1;
    while (nonZero != 0) {
        const int32_t k = __builtin_ctzll(nonZero);
        nonZero &= nonZero - 1;
        run += k - last - 1;
        last = k;
        const int32_t m = magnitude[kOvkBHJNaturalOrder[k]];
        while (run > 15 && k <= lastOne) {
            EmitEobRun(out, s, correction);
            out.Ac(0xF0, 0, 0);
            run -= 16;
            out.Correction(correction, first, mine);
            first = 0;
            mine = 0;
        }
        if (m > 1) {
            if (first + mine < kOvkBHJCorrectionBuffer)
                out.Keep(first + mine, static_cast<uint8_t>(m & 1));
            ++mine;
            continue;
        }
        EmitEobRun(out, s, correction);
        out.Ac((run << 4) + 1, block[kOvkBHJNaturalOrder[k]] < 0 ? 0u : 1u, 1);
        out.Correction(correction, first, mine);
        first = 0;
        mine = 0;
        run = 0;
    }
    run += scan.Se - last;
    if (run > 0 || mine > 0) {
        ++s->eobRun;
        s->correctionBits = first + mine;
        if (s->eobRun == kOvkBHJMaxEobRun || s->correctionBits > kOvkBHJCorrectionLimit)
            EmitEobRun(out, s, correction);
    }
}

template <class Out>
void CodeBlock(Out& out, OvkBHJCodingRoutine routine, const int16_t* block, OvkBHJBlockState* s,
               const OvkBHJScanInfo& scan, const uint8_t* correction)
{
    switch (routine) {
    case kOvkBHJSequential:
        CodeSequential(out, block, s);
        break;
    case kOvkBHJDcFirst:
        CodeDc(out, block[0] >> scan.Al, s);
        break;
    case kOvkBHJDcRefine:
        out.Bits(static_cast<uint32_t>(block[0] >> scan.Al) & 1u, 1);
        break;
    case kOvkBHJAcFirst:
        CodeAcFirst(out, block, s, scan, correction);
        break;
    case kOvkBHJAcRefine:
        CodeAcRefine(out, block, s, scan, correction);
        break;
    }
}

}  // namespace ovkbhj_huffman_encoder
}  // namespace

// ---------------------------------------------------------------- tables

void OvkBHJStandardTables(int32_t set, OvkBHJHuffmanSpec* dc, OvkBHJHuffmanSpec* ac)
{
    using namespace ovkbhj_huffman_encoder;
    if (set == 0) {
        SetDefinition(dc, kDcLuminanceCounts, kDcSymbols);
        SetDefinition(ac, kAcLuminanceCounts, kAcLuminanceSymbols);
    } else {
        SetDefinition(dc, kDcChrominanceCounts, kDcSymbols);
        SetDefinition(ac, kAcChrominanceCounts, kAcChrominanceSymbols);
    }
}

bool OvkBHJHuffmanCodes::Build(const OvkBHJHuffmanSpec& dc, const OvkBHJHuffmanSpec& ac)
{
    OvkBHJHuffmanCodes built;
    const OvkBHJHuffmanSpec* definitions[2] = {&dc, &ac};
    for (int t = 0; t < 2; ++t) {
        int32_t total = 0;
        for (int l = 0; l < 16; ++l) {
            if (definitions[t]->counts[l] < 0)
                return false;
            total += definitions[t]->counts[l];
        }
        if (total > 256)
            return false;
        uint32_t code = 0;
        int32_t at = 0;
        for (int l = 1; l <= 16; ++l) {
            for (int32_t i = 0; i < definitions[t]->counts[l - 1]; ++i, ++at, ++code) {
                if (code >= (1u << l))
                    return false;  // more codes than the length allows
                const int32_t entry = t * 256 + definitions[t]->symbols[at];
                built.code[entry] = static_cast<uint16_t>(code);
                built.length[entry] = l;
            }
            code <<= 1;
        }
    }
    *this = built;
    return true;
}

// ---------------------------------------------------------------- bits

void OvkBHJBitWriter::EmitBytes(OvkBHJWriteSimpleBuffer* sink, uint64_t word, int32_t count)
{
    while (count >= 8) {
        count -= 8;
        const uint8_t byte = static_cast<uint8_t>(word >> count);
        sink->Put(byte);
        if (byte == 0xFF)
            sink->Put(0x00);
    }
}

void OvkBHJBitWriter::FlushBits()
{
    const int32_t whole = m_count & ~7;
    EmitBytes(m_sink, m_accumulator, m_count);
    const int32_t left = m_count - whole;
    if (left > 0) {
        const int32_t pad = 8 - left;
        EmitBytes(m_sink, (m_accumulator << pad) | ((1u << pad) - 1u), 8);
    }
    m_accumulator = 0;
    m_count = 0;
}

// ---------------------------------------------------------------- coder

OvkBHJCodingRoutine OvkBHJChooseRoutine(const OvkBHJScanInfo& scan)
{
    if (scan.Ss == 0 && scan.Se == 63)
        return kOvkBHJSequential;
    if (scan.Ss == 0)
        return scan.Ah == 0 ? kOvkBHJDcFirst : kOvkBHJDcRefine;
    return scan.Ah == 0 ? kOvkBHJAcFirst : kOvkBHJAcRefine;
}

void OvkBHJHuffmanEncoder::Begin(OvkBHJBitWriter* writer, const OvkBHJScanInfo& scan, const OvkBHJHuffmanCodes* codes)
{
    m_writer = writer;
    m_codes = codes;
    m_scan = scan;
    m_routine = OvkBHJChooseRoutine(scan);
    m_state.Reset();
}

void OvkBHJHuffmanEncoder::EncodeBlock(const int16_t block[64])
{
    using namespace ovkbhj_huffman_encoder;
    Emit out{*m_writer, m_codes, m_correction};
    if (m_routine == kOvkBHJSequential)
        CodeSequential(out, block, &m_state);
    else
        CodeBlock(out, m_routine, block, &m_state, m_scan, m_correction);
    *m_writer = out.bits;
}

void OvkBHJHuffmanEncoder::FlushEobRun()
{
    using namespace ovkbhj_huffman_encoder;
    Emit out{*m_writer, m_codes, m_correction};
    EmitEobRun(out, &m_state, m_correction);
    *m_writer = out.bits;
}

void OvkBHJHuffmanEncoder::Restart()
{
    FlushEobRun();
    m_state.Reset();
}

// ---------------------------------------------------------------- counter

void OvkBHJHuffmanCollector::Begin(const OvkBHJScanInfo& scan)
{
    m_scan = scan;
    m_routine = OvkBHJChooseRoutine(scan);
    memset(dcCounts, 0, sizeof(dcCounts));
    memset(acCounts, 0, sizeof(acCounts));
}

void OvkBHJHuffmanCollector::CountBlock(const int16_t block[64], OvkBHJBlockState* state)
{
    using namespace ovkbhj_huffman_encoder;
    Count out{dcCounts, acCounts};
    CodeBlock(out, m_routine, block, state, m_scan, nullptr);
}

void OvkBHJHuffmanCollector::CountEobRun(OvkBHJBlockState* state)
{
    using namespace ovkbhj_huffman_encoder;
    Count out{dcCounts, acCounts};
    EmitEobRun(out, state, nullptr);
    state->Reset();
}

bool OvkBHJHuffmanCollector::MakeTables(OvkBHJHuffmanSpec* dc, OvkBHJHuffmanSpec* ac)
{
    const bool a = MakeOptimalTable(dcCounts, dc);
    const bool b = MakeOptimalTable(acCounts, ac);
    return a && b;
}

bool OvkBHJHuffmanCollector::MakeOptimalTable(uint32_t counts[257], OvkBHJHuffmanSpec* table)
{
    // Sums of counts are kept in 64 bits: a picture's symbols can pass 2^32.
    uint64_t freq[257];
    int32_t size[257];
    int32_t next[257];
    for (int i = 0; i < 256; ++i)
        freq[i] = counts[i];
    freq[256] = 1;  // the reserved index keeps every real code off all ones
    for (int i = 0; i < 257; ++i) {
        size[i] = 0;
        next[i] = -1;
    }
    for (;;) {
        // c1: the smallest non-zero count, c2 the next; the higher index wins ties.
        int32_t c1 = -1, c2 = -1;
        uint64_t v = UINT64_MAX;
        for (int i = 0; i < 257; ++i)
            if (freq[i] != 0 && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        v = UINT64_MAX;
        for (int i = 0; i < 257; ++i)
            if (freq[i] != 0 && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        if (c2 < 0)
            break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        for (++size[c1]; next[c1] >= 0; ++size[c1])
            c1 = next[c1];
        next[c1] = c2;
        for (++size[c2]; next[c2] >= 0; ++size[c2])
            c2 = next[c2];
    }
    int32_t bits[33] = {};
    for (int i = 0; i < 257; ++i)
        if (size[i] != 0) {
            if (size[i] > 32)
                return false;
            ++bits[size[i]];
        }
    // Limit the lengths to 16 (K.3): move pairs of long codes up.
    for (int i = 32; i > 16; --i)
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    // Take away the reserved index's code, from the longest size.
    int longest = 16;
    while (longest > 0 && bits[longest] == 0)
        --longest;
    if (longest > 0)
        --bits[longest];
    OvkBHJHuffmanSpec out;
    for (int l = 1; l <= 16; ++l)
        out.counts[l - 1] = bits[l];
    int32_t at = 0;
    for (int l = 1; l <= 32; ++l)
        for (int i = 0; i < 256; ++i)
            if (size[i] == l)
                out.symbols[at++] = static_cast<uint8_t>(i);
    *table = out;
    return true;
}
