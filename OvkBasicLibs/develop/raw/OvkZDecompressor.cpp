/*
 * Decompresses Canon and Nikon raw streams into rows of 16-bit samples. For each decoder, Init
 * builds the codes and resets the state, DecodeRow is called once per row from the top down, and
 * End lets go of the storage. Rows cannot be skipped or repeated, because the bit position and the
 * predictors carry over from call to call. Once decoding has failed, the place in the stream is
 * lost and further rows are refused until the next Init.
 */
#include "OvkZDecompressor.h"

#include <string.h>

#include <new>

// Both decoders read the stream through one bit reader that keeps at least
// 25 unread bits; a symbol is matched against a canonical code (a lookup of
// the first ten bits, longer codes by their first code per length). Canon
// data come in blocks of 64 differences, eight rows at a time (the first
// difference of a block carries on from the block before, predictors restart
// at 512 at every row start); a Canon stream may put the two low bits of
// every sample before the compressed data. Nikon data are one difference per
// sample, the first two of a row predicted from the row two above.

namespace {
namespace ovkz_decompressor {

// clang-format off
const uint8_t kNikonTable[30] = {
    0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x04,
    0x03, 0x06, 0x02, 0x07, 0x01, 0x00, 0x08, 0x09, 0x0B, 0x0A, 0x0C, 0x00};
// Every table starts with sixteen counts, the number of codes of length 1 to 16, followed by the
// symbols in code order. Build takes only as many symbols as the counts add up to; entries after
// that are ignored.
const uint8_t kCanonFirst0[29] = {
    0x00, 0x01, 0x04, 0x02, 0x03, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x03,
    0x05, 0x06, 0x02, 0x07, 0x01, 0x08, 0x09, 0x00, 0x0A, 0x0B, 0xFF};
const uint8_t kCanonFirst1[29] = {
    0x00, 0x02, 0x02, 0x03, 0x01, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x02,
    0x04, 0x01, 0x05, 0x00, 0x06, 0x07, 0x09, 0x08, 0x0A, 0x0B, 0xFF};
const uint8_t kCanonFirst2[29] = {
    0x00, 0x00, 0x06, 0x03, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x05,
    0x07, 0x04, 0x08, 0x03, 0x09, 0x02, 0x00, 0x0A, 0x01, 0x0B, 0xFF};
// In the second tables a symbol packs two values: the high four bits say how many zero differences
// to pass over, the low four how many bits the next difference has. DecodeBlocks treats 0 and 0xFF
// specially.
const uint8_t kCanonSecond0[180] = {
    0x00, 0x02, 0x02, 0x02, 0x01, 0x04, 0x02, 0x01, 0x02, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00, 0x8B, 0x03, 0x04,
    0x02, 0x05, 0x01, 0x06, 0x07, 0x08, 0x12, 0x13, 0x11, 0x14, 0x09, 0x15, 0x22, 0x00, 0x21, 0x16, 0x0A, 0xF0,
    0x23, 0x17, 0x24, 0x31, 0x32, 0x18, 0x19, 0x33, 0x25, 0x41, 0x34, 0x42, 0x35, 0x51, 0x36, 0x37, 0x38, 0x29,
    0x79, 0x26, 0x1A, 0x39, 0x56, 0x57, 0x28, 0x27, 0x52, 0x55, 0x58, 0x43, 0x76, 0x59, 0x77, 0x54, 0x61, 0xF9,
    0x71, 0x78, 0x75, 0x96, 0x97, 0x49, 0xB7, 0x53, 0xD7, 0x74, 0xB6, 0x98, 0x47, 0x48, 0x95, 0x69, 0x99, 0x91,
    0xFA, 0xB8, 0x68, 0xB5, 0xB9, 0xD6, 0xF7, 0xD8, 0x67, 0x46, 0x45, 0x94, 0x89, 0xF8, 0x81, 0xD5, 0xF6, 0xB4,
    0x88, 0xB1, 0x2A, 0x44, 0x72, 0xD9, 0x87, 0x66, 0xD4, 0xF5, 0x3A, 0xA7, 0x73, 0xA9, 0xA8, 0x86, 0x62, 0xC7,
    0x65, 0xC8, 0xC9, 0xA1, 0xF4, 0xD1, 0xE9, 0x5A, 0x92, 0x85, 0xA6, 0xE7, 0x93, 0xE8, 0xC1, 0xC6, 0x7A, 0x64,
    0xE1, 0x4A, 0x6A, 0xE6, 0xB3, 0xF1, 0xD3, 0xA5, 0x8A, 0xB2, 0x9A, 0xBA, 0x84, 0xA4, 0x63, 0xE5, 0xC5, 0xF3,
    0xD2, 0xC4, 0x82, 0xAA, 0xDA, 0xE4, 0xF2, 0xCA, 0x83, 0xA3, 0xA2, 0xC3, 0xEA, 0xC2, 0xE2, 0xE3, 0xFF, 0xFF};
const uint8_t kCanonSecond1[180] = {
    0x00, 0x02, 0x02, 0x01, 0x04, 0x01, 0x04, 0x01, 0x03, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x8C, 0x02, 0x03,
    0x01, 0x04, 0x05, 0x12, 0x11, 0x06, 0x13, 0x07, 0x08, 0x14, 0x22, 0x09, 0x21, 0x00, 0x23, 0x15, 0x31, 0x32,
    0x0A, 0x16, 0xF0, 0x24, 0x33, 0x41, 0x42, 0x19, 0x17, 0x25, 0x18, 0x51, 0x34, 0x43, 0x52, 0x29, 0x35, 0x61,
    0x39, 0x71, 0x62, 0x36, 0x53, 0x26, 0x38, 0x1A, 0x37, 0x81, 0x27, 0x91, 0x79, 0x55, 0x45, 0x28, 0x72, 0x59,
    0xA1, 0xB1, 0x44, 0x69, 0x54, 0x58, 0xD1, 0xFA, 0x57, 0xE1, 0xF1, 0xB9, 0x49, 0x47, 0x63, 0x6A, 0xF9, 0x56,
    0x46, 0xA8, 0x2A, 0x4A, 0x78, 0x99, 0x3A, 0x75, 0x74, 0x86, 0x65, 0xC1, 0x76, 0xB6, 0x96, 0xD6, 0x89, 0x85,
    0xC9, 0xF5, 0x95, 0xB4, 0xC7, 0xF7, 0x8A, 0x97, 0xB8, 0x73, 0xB7, 0xD8, 0xD9, 0x87, 0xA7, 0x7A, 0x48, 0x82,
    0x84, 0xEA, 0xF4, 0xA6, 0xC5, 0x5A, 0x94, 0xA4, 0xC6, 0x92, 0xC3, 0x68, 0xB5, 0xC8, 0xE4, 0xE5, 0xE6, 0xE9,
    0xA2, 0xA3, 0xE3, 0xC2, 0x66, 0x67, 0x93, 0xAA, 0xD4, 0xD5, 0xE7, 0xF8, 0x88, 0x9A, 0xD7, 0x77, 0xC4, 0x64,
    0xE2, 0x98, 0xA5, 0xCA, 0xDA, 0xE8, 0xF3, 0xF6, 0xA9, 0xB2, 0xB3, 0xF2, 0xD2, 0x83, 0xBA, 0xD3, 0xFF, 0xFF};
const uint8_t kCanonSecond2[180] = {
    0x00, 0x00, 0x06, 0x02, 0x01, 0x03, 0x03, 0x02, 0x05, 0x01, 0x02, 0x02, 0x08, 0x0A, 0x00, 0x75, 0x04, 0x05,
    0x03, 0x06, 0x02, 0x07, 0x01, 0x08, 0x09, 0x12, 0x13, 0x14, 0x11, 0x15, 0x0A, 0x16, 0x17, 0xF0, 0x00, 0x22,
    0x21, 0x18, 0x23, 0x19, 0x24, 0x32, 0x31, 0x25, 0x33, 0x38, 0x37, 0x34, 0x35, 0x36, 0x39, 0x79, 0x57, 0x58,
    0x59, 0x28, 0x56, 0x78, 0x27, 0x41, 0x29, 0x77, 0x26, 0x42, 0x76, 0x99, 0x1A, 0x55, 0x98, 0x97, 0xF9, 0x48,
    0x54, 0x96, 0x89, 0x47, 0xB7, 0x49, 0xFA, 0x75, 0x68, 0xB6, 0x67, 0x69, 0xB9, 0xB8, 0xD8, 0x52, 0xD7, 0x88,
    0xB5, 0x74, 0x51, 0x46, 0xD9, 0xF8, 0x3A, 0xD6, 0x87, 0x45, 0x7A, 0x95, 0xD5, 0xF6, 0x86, 0xB4, 0xA9, 0x94,
    0x53, 0x2A, 0xA8, 0x43, 0xF5, 0xF7, 0xD4, 0x66, 0xA7, 0x5A, 0x44, 0x8A, 0xC9, 0xE8, 0xC8, 0xE7, 0x9A, 0x6A,
    0x73, 0x4A, 0x61, 0xC7, 0xF4, 0xC6, 0x65, 0xE9, 0x72, 0xE6, 0x71, 0x91, 0x93, 0xA6, 0xDA, 0x92, 0x85, 0x62,
    0xF3, 0xC5, 0xB2, 0xA4, 0x84, 0xBA, 0x64, 0xA5, 0xB3, 0xD2, 0x81, 0xE5, 0xD3, 0xAA, 0xC4, 0xCA, 0xF2, 0xB1,
    0xE4, 0xD1, 0x83, 0x63, 0xEA, 0xC3, 0xE2, 0x82, 0xF1, 0xA3, 0xC2, 0xA1, 0xC1, 0xE3, 0xA2, 0xE1, 0xFF, 0xFF};
// clang-format on

const uint8_t* const kCanonFirst[3] = {kCanonFirst0, kCanonFirst1, kCanonFirst2};
// First and second tables are a pair, so both arrays must be indexed with the same set number.
const uint8_t* const kCanonSecond[3] = {kCanonSecond0, kCanonSecond1, kCanonSecond2};

int SymbolTotal(const uint8_t* counts)
{
    int total = 0;
    for (int i = 0; i < 16; ++i)
        total += counts[i];
    return total;
}

}  // namespace ovkz_decompressor
}  // namespace

// ---------------------------------------------------------------------------
// Canonical code

bool OvkZHuffmanCode::Build(const uint8_t* counts, const uint8_t* symbols, int symbolCount)
{
    // A lookup entry of 0 means that no code of up to kLookupBits bits matches. A real entry
    // cannot be 0, since its low byte holds a length of at least 1.
    memset(m_lookup, 0, sizeof m_lookup);
    memset(m_first, 0, sizeof m_first);
    memset(m_count, 0, sizeof m_count);
    memset(m_index, 0, sizeof m_index);
    const int total = ovkz_decompressor::SymbolTotal(counts);
    // This must come before the copy, which would otherwise read past the given symbols.
    if (total > symbolCount || total > 256)
        return false;
    memcpy(m_symbols, symbols, static_cast<size_t>(total));
    uint32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int n = counts[length - 1];
        // Codes of one length are consecutive numbers, so the first code, the count and the index
        // of the first symbol are enough for Decode to find any of them.
        m_first[length] = static_cast<int32_t>(code);
        m_count[length] = n;
        m_index[length] = index;
        if (code + static_cast<uint32_t>(n) > (1u << length))
            return false;  // more codes than the length holds
        if (length <= kLookupBits) {
            for (int k = 0; k < n; ++k) {
                const uint32_t c = code + static_cast<uint32_t>(k);
                const int shift = kLookupBits - length;
                const int32_t entry = (static_cast<int32_t>(symbols[index + k]) << 8) | length;
                // A short code owns every entry that begins with it. With ten lookup bits, the
                // 3-bit code 101 has a shift of 7 and fills entries 640 to 767.
                for (uint32_t fill = 0; fill < (1u << shift); ++fill)
                    m_lookup[(c << shift) | fill] = entry;
            }
        }
        // The next length goes on after the last code used, with a 0 bit appended: after the 2-bit
        // codes 00 and 01, the first 3-bit code is 100.
        code = (code + static_cast<uint32_t>(n)) << 1;
        index += n;
    }
    return true;
}

// Expects the next 16 stream bits with the earliest one on top, and a value below 65536, as it
// directly indexes the lookup. Returns the symbol and sets length to the bits the caller has to
// skip.
int OvkZHuffmanCode::Decode(uint32_t bits16, int* length) const
{
    const int32_t entry = m_lookup[bits16 >> (16 - kLookupBits)];
    if (entry != 0) {
        *length = entry & 0xFF;
        return entry >> 8;
    }
    // Lengths are tried from short to long; a prefix matches when it falls within the run of codes
    // of that length.
    for (int len = kLookupBits + 1; len <= 16; ++len) {
        const int32_t c = static_cast<int32_t>(bits16 >> (16 - len));
        const int32_t offset = c - m_first[len];
        if (offset >= 0 && offset < m_count[len]) {
            *length = len;
            return m_symbols[m_index[len] + offset];
        }
    }
    *length = 0;
    // A length of 0 goes with kUndefined: nothing was recognised, so there is nothing to skip and
    // the callers give up.
    return kUndefined;
}

// ---------------------------------------------------------------------------
// Bit reader

void OvkZRawBitReader::Reset(OvkZStorage* storage, bool stuffing)
{
    m_storage = storage;
    m_stuffing = stuffing;
    m_ended = false;
    m_buffer = 0;
    m_count = 0;
    m_padBits = 0;
    m_chunkLength = m_chunkUsed = 0;
    // Reading begins wherever the storage stands, and Fill takes the first chunk at once, so the
    // caller must seek before Reset.
    m_chunkStart = storage != nullptr ? storage->GetPosition() : 0;
    if (storage != nullptr)
        Fill();
}

int OvkZRawBitReader::NextByte()
{
    if (m_chunkUsed == m_chunkLength) {
        if (m_ended || m_storage == nullptr)
            return -1;
        m_chunkStart += m_chunkLength;
        m_chunkUsed = 0;
        int got = static_cast<int>(sizeof m_chunk);
        const OvkZResult result = m_storage->Read(m_chunk, &got);
        // A failed read or an impossible length counts as no data, which below also marks the end
        // of the stream.
        if (result != kOvkOk || got < 0 || got > static_cast<int>(sizeof m_chunk))
            got = 0;
        m_chunkLength = got;
        if (got < static_cast<int>(sizeof m_chunk))
            m_ended = true;  // a short read ends the stream: nothing after it is data
        if (got == 0)
            return -1;
    }
    return m_chunk[m_chunkUsed++];
}

void OvkZRawBitReader::Fill()
{
    // Loading goes on only up to 24 held bits, so one more byte makes at most 32 and no unread bit
    // is pushed out of the 32-bit buffer.
    while (m_count < 25) {
        int byte = NextByte();
        if (byte < 0) {
            // Past the end, zero bytes keep the look-ahead going, because the last codes may be
            // shorter than the 16 bits Decode wants to see. They are counted so that real use of
            // them can be told apart.
            byte = 0;
            m_padBits += 8;
        } else if (byte == 0xFF && m_stuffing) {
            (void)NextByte();  // the stuffed byte (absent at the end is no matter)
        }
        m_buffer = (m_buffer << 8) | static_cast<uint32_t>(byte);
        m_count += 8;
    }
}

// ---------------------------------------------------------------------------
// Canon

void OvkZDecompressorCanon::GetTables(int set, const uint8_t** first, int* firstLength, const uint8_t** second,
                                      int* secondLength)
{
    using namespace ovkz_decompressor;
    // Out-of-range set numbers are brought to the nearest of 0 and 2. Each output pointer may be
    // null when the caller does not want that value.
    set = set < 0 ? 0 : set > 2 ? 2 : set;
    if (first != nullptr)
        *first = kCanonFirst[set];
    // The length of set 0 serves for all sets, since the tables of one kind have equal size.
    if (firstLength != nullptr)
        *firstLength = static_cast<int>(sizeof kCanonFirst0);
    if (second != nullptr)
        *second = kCanonSecond[set];
    if (secondLength != nullptr)
        *secondLength = static_cast<int>(sizeof kCanonSecond0);
}

// Indexes the tables without a check, so set must be 0, 1 or 2; Init makes sure of that.
bool OvkZDecompressorCanon::BuildTree(int set)
{
    using namespace ovkz_decompressor;
    const uint8_t* first = kCanonFirst[set];
    const uint8_t* second = kCanonSecond[set];
    return m_firstCode.Build(first, first + 16, static_cast<int>(sizeof kCanonFirst0) - 16) &&
           m_secondCode.Build(second, second + 16, static_cast<int>(sizeof kCanonSecond0) - 16);
}

OvkZResult OvkZDecompressorCanon::Init(OvkZStorage* storage, const uint32_t* info, uint32_t length)
{
    if (storage == nullptr || info == nullptr || length < kInfoBytes)
        return kOvkFailed;
    m_storage = storage;
    // The storage position at this moment is the base for both the compressed data and the low
    // bits, so the caller must have placed it before Init.
    m_initPosition = storage->GetPosition();
    const int set = info[0] > 2 ? 2 : static_cast<int>(info[0]);
    if (!BuildTree(set)) {
        m_storage = nullptr;
        return kOvkFailed;
    }
    // The sum is made in 64 bits because info[2] can be any 32-bit value; a start beyond the int
    // range is held at INT32_MAX.
    const int64_t start = static_cast<int64_t>(m_initPosition) + info[2];
    m_streamStart = start > INT32_MAX ? INT32_MAX : static_cast<int32_t>(start);
    m_predictor[0] = m_predictor[1] = 512;
    m_sampleCounter = 0;
    m_blockCarry = 0;
    m_rowCounter = 0;
    m_lowBits = 0;
    m_failed = 0;
    m_width = 0;
    // Having no row buffer is what tells DecodeRow that its first-call set-up is still to be done.
    m_rows.reset();
    return kOvkOk;
}

// Decodes blocks of 64 differences and adds them up into samples at destination, which must have
// room for 64 x blocks values. Returns false on an unknown code or when the stream runs out; the
// state is then half advanced and cannot be used further.
bool OvkZDecompressorCanon::DecodeBlocks(uint16_t* destination, int blocks, int width)
{
    int differences[64];
    uint16_t* out = destination;
    for (int block = 0; block < blocks; ++block) {
        memset(differences, 0, sizeof differences);
        // The first symbol of a block is read with the first code, all later ones with the second.
        const OvkZHuffmanCode* code = &m_firstCode;
        for (int i = 0; i < 64; ++i) {
            int length = 0;
            const int symbol = code->Decode(m_bits.Peek16(), &length);
            if (symbol == OvkZHuffmanCode::kUndefined)
                return false;
            m_bits.Skip(length);
            code = &m_secondCode;
            // After the first position, symbol 0 ends the block and the remaining differences stay
            // 0. At position 0 it merely means a first difference of 0.
            if (symbol == 0 && i > 0)
                break;
            // This symbol stands for a single zero difference and has no further bits.
            if (symbol == 0xFF)
                continue;
            // Symbol 0x23 at i = 5 passes over two zeros and puts a 3-bit difference at position
            // 7.
            i += symbol >> 4;
            const int n = symbol & 15;
            if (n > 0) {
                const int sign = static_cast<int>(m_bits.Get(1));
                const int rest = static_cast<int>(m_bits.Get(n - 1));
                // A leading 1 bit means positive, a leading 0 negative. With n = 3, the bits 101
                // give 4 + 1 = 5 and 010 give 2 - 8 + 1 = -5.
                const int difference = sign ? (1 << (n - 1)) + rest : rest - (1 << n) + 1;
                // The zero run can carry i past 63; the bits have been consumed by then, but
                // nothing may be stored outside the array.
                if (i < 64)
                    differences[i] = difference;
            }
        }
        // Padding zeros can decode as valid symbols, so the block counts only if it used no bits
        // beyond the stream.
        if (m_bits.Overrun())
            return false;
        // The first difference is relative to that of the previous block, and this chain runs on
        // across row starts, unlike the predictors.
        differences[0] += m_blockCarry;
        m_blockCarry = differences[0];
        for (int k = 0; k < 64; ++k) {
            if (m_sampleCounter % width == 0)
                m_predictor[0] = m_predictor[1] = 512;
            ++m_sampleCounter;
            if (m_sampleCounter == width * 8)
                m_sampleCounter = 0;  // keeps the count small; rows start at multiples of width
            // Even and odd positions have separate predictors, as neighbouring samples in a row
            // belong to different filter colours.
            int& predictor = m_predictor[k & 1];
            predictor += differences[k];
            *out++ = static_cast<uint16_t>(predictor);
        }
    }
    return true;
}

bool OvkZDecompressorCanon::ReadLowBits(int width)
{
    // The bit reader takes its next chunk from wherever the storage stands, so the position must
    // be put back after reading the low bits, on failure too.
    const int back = m_storage->GetPosition();
    // One byte holds the low bits of four samples: with a width of 1024, those for row 8 start 8 x
    // 1024 / 4 = 2048 bytes after the base.
    const int64_t position = static_cast<int64_t>(m_initPosition) + static_cast<int64_t>(m_rowCounter) * width / 4;
    const int bytes = 2 * width;
    if (position > INT32_MAX)
        return false;
    std::unique_ptr<uint8_t[]> low(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    if (low == nullptr || m_storage->Seek(static_cast<int>(position), kOvkSeekStart) != kOvkOk ||
        m_storage->ReadExact(low.get(), bytes) != kOvkOk) {
        (void)m_storage->Seek(back, kOvkSeekStart);
        return false;
    }
    uint16_t* sample = m_rows.get();
    for (int i = 0; i < bytes; ++i) {
        // The lowest pair in a byte belongs to the earliest sample: 0xE4 gives 0, 1, 2 and 3 in
        // turn.
        for (int shift = 0; shift < 8; shift += 2) {
            *sample = static_cast<uint16_t>((*sample << 2) | ((low[static_cast<size_t>(i)] >> shift) & 3));
            ++sample;
        }
    }
    return m_storage->Seek(back, kOvkSeekStart) == kOvkOk;
}

OvkZResult OvkZDecompressorCanon::DecodeRow(uint16_t* destination, int width, int height)
{
    if (m_storage == nullptr || destination == nullptr || width < 1 || height < 1 || m_failed != 0)
        return kOvkFailed;
    // The first call after Init allocates the eight-row buffer, finds out whether low bits are
    // present and starts the bit reader. It also settles the width, and later calls with another
    // width are refused.
    if (m_rows == nullptr) {
        // Eight rows of samples must fit the int counters and a 2 GB stream.
        if (width > (INT32_MAX / 16) || static_cast<int64_t>(width) * height / 4 > INT32_MAX)
            return kOvkFailed;
        m_rows.reset(new (std::nothrow) uint16_t[static_cast<size_t>(width) * 8]());
        if (m_rows == nullptr)
            return kOvkFailed;
        m_width = width;
        m_rowCounter = 0;
        // Low bits are present when the probe holds 0xFF followed by a
        // non-zero byte (in the compressed data every 0xFF is stuffed with 0).
        const int back = m_storage->GetPosition();
        std::unique_ptr<uint8_t[]> probe(new (std::nothrow) uint8_t[kLowBitsProbe]);
        if (probe == nullptr) {
            m_rows.reset();
            return kOvkFailed;
        }
        int got = kLowBitsProbe;
        if (m_storage->Read(probe.get(), &got) != kOvkOk || got < 0)
            got = 0;
        m_lowBits = 0;
        for (int i = 0; i + 1 < got; ++i) {
            if (probe[static_cast<size_t>(i)] == 0xFF && probe[static_cast<size_t>(i) + 1] != 0) {
                m_lowBits = 1;
                break;
            }
        }
        (void)m_storage->Seek(back, kOvkSeekStart);
        int64_t start = m_streamStart;
        // Low bits for the whole picture, a quarter byte per sample, come first and push the
        // compressed data back by that amount.
        if (m_lowBits != 0)
            start += static_cast<int64_t>(width) * height / 4;
        if (start > INT32_MAX || m_storage->Seek(static_cast<int>(start), kOvkSeekStart) != kOvkOk) {
            m_failed = 1;
            return kOvkFailed;
        }
        // Must follow the seek, as Reset reads straight away; true makes the reader drop the byte
        // stuffed after each 0xFF.
        m_bits.Reset(m_storage, true);
    } else if (width != m_width) {
        return kOvkFailed;
    }
    if (m_rowCounter % 8 == 0) {
        // For a width of 1024 this decodes 128 blocks, the 8192 samples of eight rows. ReadLowBits
        // has to come second, because it shifts the decoded samples up to make room for its two
        // bits.
        if (!DecodeBlocks(m_rows.get(), width / 8, width) || (m_lowBits != 0 && !ReadLowBits(width))) {
            m_failed = 1;
            return kOvkFailed;
        }
    }
    const uint16_t* row = m_rows.get() + static_cast<size_t>(m_rowCounter % 8) * static_cast<size_t>(width);
    if (m_lowBits != 0) {
        memcpy(destination, row, static_cast<size_t>(width) * 2);
    } else {
        // Without low bits the samples are moved up by two as well, so both kinds of stream come
        // out on the same scale.
        for (int i = 0; i < width; ++i)
            destination[i] = static_cast<uint16_t>(row[i] << 2);
    }
    ++m_rowCounter;
    return kOvkOk;
}

OvkZResult OvkZDecompressorCanon::End()
{
    // Only the pointer is dropped; the storage itself is not closed here.
    m_rows.reset();
    m_storage = nullptr;
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Nikon

const uint8_t* OvkZDecompressorNikon::GetTable(int* length)
{
    using namespace ovkz_decompressor;
    if (length != nullptr)
        *length = static_cast<int>(sizeof kNikonTable);
    return kNikonTable;
}

bool OvkZDecompressorNikon::BuildTree()
{
    using namespace ovkz_decompressor;
    return m_code.Build(kNikonTable, kNikonTable + 16, static_cast<int>(sizeof kNikonTable) - 16);
}

// Returns 0 on success and -1 on failure. The storage must already stand at the first compressed
// byte, because the bit reader fills itself here.
int OvkZDecompressorNikon::Init(OvkZStorage* storage)
{
    // Cleared first, so that DecodeRow refuses to work after a failed Init.
    m_ready = 0;
    if (storage == nullptr || !BuildTree())
        return -1;
    m_storage = storage;
    m_rowCounter = 0;
    memset(m_vertical, 0, sizeof m_vertical);
    m_horizontal[0] = m_horizontal[1] = 0;
    m_bits.Reset(storage, false);
    m_ready = 1;
    return 0;
}

int OvkZDecompressorNikon::DecodeRow(uint16_t* destination, int count)
{
    if (m_ready == 0 || m_storage == nullptr || destination == nullptr || count < 0)
        return -1;
    // Even and odd rows keep separate start values, which is how a row comes to be predicted from
    // the one two above it.
    int32_t* vertical = m_vertical[m_rowCounter & 1];
    for (int i = 0; i < count; ++i) {
        int length = 0;
        const int n = m_code.Decode(m_bits.Peek16(), &length);
        if (n == OvkZHuffmanCode::kUndefined) {
            m_ready = 0;
            return -1;
        }
        m_bits.Skip(length);
        int difference = 0;
        if (n > 0) {
            const int v = static_cast<int>(m_bits.Get(n));
            // The top one of the n bits gives the sign. With n = 4, 1011 stays 11 and 0100 becomes
            // 4 - 16 + 1 = -11.
            difference = (v & (1 << (n - 1))) ? v : v - (1 << n) + 1;
        }
        if (i < 2) {
            vertical[i] += difference;
            // The two row starts also seed the horizontal predictors, one for even and one for odd
            // columns, so nothing carries over from the end of the previous row.
            m_horizontal[i] = vertical[i];
        } else {
            m_horizontal[i & 1] += difference;
        }
        const int32_t h = m_horizontal[i & 1];
        // Negative values are cut to 0 only in the output; the predictor keeps its true value, as
        // later differences build on it. A value of 1000 is stored as 4000.
        destination[i] = static_cast<uint16_t>((h < 0 ? 0 : h) << 2);
    }
    // The check comes after the whole row, so destination may already hold meaningless samples
    // when -1 is returned.
    if (m_bits.Overrun()) {
        m_ready = 0;  // the row used bits the stream does not hold
        return -1;
    }
    ++m_rowCounter;
    return 0;
}

OvkZResult OvkZDecompressorNikon::End()
{
    m_storage = nullptr;
    m_ready = 0;
    return kOvkOk;
}
