// DMH coding of tiles and rows.
//
// Stages: a plane of bytes (stride 4 inside the groups) -> first byte and
// deltas -> run test -> prefix codes packed most significant bit first ->
// padded to a byte. The encoder writes straight into the caller's output and
// gives up as soon as the coded form would reach the raw size; the decoder
// reads the codes through an 11-bit look-up table (the code is complete and
// its longest code has 11 bits) and checks every read against the record's
// stored length.
#include "OvkZTccbCodec.h"

#include "OvkZError.h"

#include <limits.h>
#include <string.h>

namespace {
namespace ovkz_tccb_codec {

// The code, written as runs of symbols whose codes have one length and count
// up by one from the first code given.
struct CodeRange {
    int first;
    int last;
    const char* firstCode;
};

const CodeRange kCodeRanges[] = {
    {0, 0, "011"},
    {1, 1, "1001"},
    {2, 2, "0001"},
    {3, 3, "11111"},
    {4, 4, "11010"},
    {5, 5, "00111"},
    {6, 6, "111001"},
    {7, 8, "101101"},
    {9, 9, "010010"},
    {10, 10, "1110110"},
    {11, 12, "1100011"},
    {13, 13, "0101001"},
    {14, 14, "0000110"},
    {15, 16, "0000001"},
    {17, 17, "11001111"},
    {18, 18, "11000101"},
    {19, 19, "01010001"},
    {20, 20, "01010110"},
    {21, 21, "00110110"},
    {22, 22, "00001011"},
    {23, 26, "111000010"},
    {27, 30, "010110000"},
    {31, 31, "000010101"},
    {32, 35, "001100010"},
    {36, 36, "0011010111"},
    {37, 44, "0101110000"},
    {45, 168, "10000000100"},
    {169, 200, "10110000000"},
    {201, 208, "11000100000"},
    {209, 210, "0000101000"},
    {211, 218, "0101111000"},
    {219, 220, "1000000000"},
    {221, 225, "001100110"},
    {226, 229, "010110100"},
    {230, 231, "111000110"},
    {232, 233, "00000000"},
    {234, 234, "00110000"},
    {235, 235, "00110111"},
    {236, 236, "01010000"},
    {237, 237, "01010111"},
    {238, 238, "11001110"},
    {239, 239, "11100000"},
    {240, 241, "0000011"},
    {242, 242, "0000111"},
    {243, 243, "0101010"},
    {244, 245, "1100101"},
    {246, 246, "1110111"},
    {247, 247, "010011"},
    {248, 249, "101111"},
    {250, 250, "111010"},
    {251, 251, "01000"},
    {252, 252, "11011"},
    {253, 253, "11110"},
    {254, 254, "0010"},
    {255, 255, "1010"},
    {256, 256, "0011010110"},
};

const int kMaxLen = OvkZTccbCodec::kMaxCodeLength;
const int kTableSize = 1 << kMaxLen;

// Longest run of equal deltas that one escape codes: the delta, then 8 to
// 263 more (symbols 0 to 255 after the escape).
const int kRunMin = 9;
const int kRunMax = 264;

struct Tables {
    uint16_t code[OvkZTccbCodec::kSymbolCount];
    uint8_t length[OvkZTccbCodec::kSymbolCount];
    // Every 11-bit window starts with exactly one code.
    uint16_t symbolOf[kTableSize];
    uint8_t lengthOf[kTableSize];

    Tables()
    {
        memset(this, 0, sizeof(*this));
        int filled = 0;
        for (const CodeRange& r : kCodeRanges) {
            int len = static_cast<int>(strlen(r.firstCode));
            unsigned value = 0;
            for (int i = 0; i < len; ++i)
                value = (value << 1) | (r.firstCode[i] == '1' ? 1u : 0u);
            for (int s = r.first; s <= r.last; ++s, ++value) {
                code[s] = static_cast<uint16_t>(value);
                length[s] = static_cast<uint8_t>(len);
                int shift = kMaxLen - len;
                for (unsigned w = value << shift; w < ((value + 1) << shift); ++w) {
                    OVK_ASSERT(lengthOf[w] == 0);  // the code is prefix-free
                    symbolOf[w] = static_cast<uint16_t>(s);
                    lengthOf[w] = static_cast<uint8_t>(len);
                    ++filled;
                }
            }
        }
        OVK_ASSERT(filled == kTableSize);  // and complete
    }
};

const Tables& GetTables()
{
    static const Tables tables;
    return tables;
}

// Packs codes into the output from a byte position on; refuses to write at
// or beyond limit (the overflow flag then stays set).
class BitWriter {
public:
    BitWriter(uint8_t* out, int pos, int limit) : m_out(out), m_pos(pos), m_limit(limit) { }

    void PutByte(uint8_t value)  // only between planes, on a byte boundary
    {
        Emit(value);
    }
    void PutBits(unsigned bits, int count)
    {
        m_acc = (m_acc << count) | bits;
        m_bits += count;
        while (m_bits >= 8) {
            m_bits -= 8;
            Emit(static_cast<uint8_t>(m_acc >> m_bits));
        }
    }
    void Align()
    {
        if (m_bits > 0) {
            Emit(static_cast<uint8_t>(m_acc << (8 - m_bits)));
            m_bits = 0;
        }
    }
    bool Overflowed() const { return m_overflow; }
    int Position() const { return m_pos; }

private:
    void Emit(uint8_t value)
    {
        if (m_pos >= m_limit) {
            m_overflow = true;
            return;
        }
        m_out[m_pos++] = value;
    }

    uint8_t* m_out;
    int m_pos;
    int m_limit;
    uint64_t m_acc = 0;  // only the low m_bits bits are pending
    int m_bits = 0;
    bool m_overflow = false;
};

// Codes one plane: bytes p[0], p[4], ... p[4(n-1)].
void EncodePlane(BitWriter& w, const uint8_t* p, int n)
{
    const Tables& t = GetTables();
    w.PutByte(p[0]);
    auto delta = [p](int i) { return static_cast<uint8_t>(p[4 * i] - p[4 * (i - 1)]); };
    int i = 1;
    while (i <= n - 1 && !w.Overflowed()) {
        uint8_t d = delta(i);
        int run = 0;
        if (i <= n - 2 && delta(i + 1) == d) {
            // Equal deltas from i + 2 on, at most 262, none at or after n - 1.
            int m = 0;
            for (int j = i + 2; j <= n - 2 && m < kRunMax - 2 && delta(j) == d; ++j)
                ++m;
            if (m + 2 >= kRunMin)
                run = m + 2;
        }
        w.PutBits(t.code[d], t.length[d]);
        if (run > 0) {
            w.PutBits(t.code[OvkZTccbCodec::kEscape], t.length[OvkZTccbCodec::kEscape]);
            w.PutBits(t.code[run - kRunMin], t.length[run - kRunMin]);
            i += run;
        } else {
            ++i;
        }
    }
    w.Align();
}

// Reads codes from a record of length bytes, bit by bit from a byte position.
class BitReader {
public:
    BitReader(const uint8_t* in, int length, int pos) : m_in(in), m_length(length), m_bitPos(int64_t(pos) * 8) { }

    // The next byte on a byte boundary; false past the end.
    bool GetByte(uint8_t* value)
    {
        int64_t byte = m_bitPos >> 3;
        if (byte >= m_length)
            return false;
        *value = m_in[byte];
        m_bitPos += 8;
        return true;
    }
    // The next symbol; false when its code would run past the end.
    bool GetSymbol(const Tables& t, int* symbol)
    {
        int64_t byte = m_bitPos >> 3;
        int shift = static_cast<int>(m_bitPos & 7);
        uint32_t window;
        if (byte + 3 <= m_length) {
            // Away from the record's end (almost every symbol): one check.
            const uint8_t* q = m_in + byte;
            window = (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2];
        } else {
            window = 0;
            for (int k = 0; k < 3; ++k) {
                window <<= 8;
                if (byte + k < m_length)
                    window |= m_in[byte + k];
            }
        }
        unsigned w = (window >> (24 - shift - kMaxLen)) & (kTableSize - 1);
        int len = t.lengthOf[w];
        if (m_bitPos + len > int64_t(m_length) * 8)
            return false;
        m_bitPos += len;
        *symbol = t.symbolOf[w];
        return true;
    }
    void Align() { m_bitPos = (m_bitPos + 7) & ~int64_t(7); }
    int Position() const { return static_cast<int>(m_bitPos >> 3); }

private:
    const uint8_t* m_in;
    int m_length;
    int64_t m_bitPos;
};

// Decodes one plane into bytes p[0], p[4], ...; the current delta carries
// over from plane to plane. False for a damaged plane (after writing no more
// than n bytes).
bool DecodePlane(BitReader& r, uint8_t* p, int n, int* current)
{
    const Tables& t = GetTables();
    uint8_t v;
    if (!r.GetByte(&v))
        return false;
    p[0] = v;
    int done = 1;
    while (done < n) {
        int s;
        if (!r.GetSymbol(t, &s))
            return false;
        int count = 1;
        if (s < OvkZTccbCodec::kEscape) {
            *current = s;
        } else {
            int x;
            if (!r.GetSymbol(t, &x))
                return false;
            count = x + 8;
        }
        bool cut = count > n - done;
        if (cut)
            count = n - done;
        for (int k = 0; k < count; ++k) {
            v = static_cast<uint8_t>(v + *current);
            p[4 * done++] = v;
        }
        if (cut)
            return false;
    }
    r.Align();
    return true;
}

// The planes of a tile record, in coding order.
const int kPlaneOrder[4] = {2, 1, 0, 3};

bool CountFits(int n)
{
    return n >= 1 && n <= (INT_MAX - 1) / 4;
}

}  // namespace ovkz_tccb_codec
}  // namespace

int OvkZTccbCodec::EncodeTile(const void* pixels, void* output, int n)
{
    using namespace ovkz_tccb_codec;
    if (!CountFits(n))
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(pixels);
    uint8_t* out = static_cast<uint8_t*>(output);
    // The coded form must stay below 4n bytes including the flag.
    BitWriter w(out, 1, 4 * n - 1);
    for (int k = 0; k < 4 && !w.Overflowed(); ++k)
        EncodePlane(w, in + kPlaneOrder[k], n);
    if (!w.Overflowed()) {
        out[0] = 1;
        return w.Position();
    }
    out[0] = 0;
    memcpy(out + 1, in, static_cast<size_t>(4) * n);
    return 4 * n + 1;
}

int OvkZTccbCodec::DecodeTile(void* destination, const void* record, int n, int length)
{
    using namespace ovkz_tccb_codec;
    if (!CountFits(n) || length < 1)
        return -1;
    const uint8_t* in = static_cast<const uint8_t*>(record);
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (in[0] == 0) {
        if (length < 4 * n + 1)
            return -1;
        memcpy(out, in + 1, static_cast<size_t>(4) * n);
        return 4 * n + 1;
    }
    if (in[0] != 1)
        return -1;
    BitReader r(in, length, 1);
    int current = 0;
    for (int k = 0; k < 4; ++k)
        if (!DecodePlane(r, out + kPlaneOrder[k], n, &current))
            return -1;
    return r.Position();
}

int OvkZTccbCodec::EncodeAlpha(const void* pixels, void* output, int n)
{
    using namespace ovkz_tccb_codec;
    if (!CountFits(n))
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(pixels);
    uint8_t* out = static_cast<uint8_t*>(output);
    BitWriter w(out, 1, 4 * n - 1);
    EncodePlane(w, in + 3, n);
    if (!w.Overflowed()) {
        out[0] = 1;
        return w.Position();
    }
    out[0] = 0;
    for (int i = 0; i < n; ++i)
        out[1 + i] = in[4 * i + 3];
    return n + 1;
}

int OvkZTccbCodec::DecodeAlpha(void* destinationPixels, const void* record, int n, int length)
{
    using namespace ovkz_tccb_codec;
    if (!CountFits(n) || length < 1)
        return -1;
    const uint8_t* in = static_cast<const uint8_t*>(record);
    uint8_t* out = static_cast<uint8_t*>(destinationPixels);
    if (in[0] == 0) {
        if (length < n + 1)
            return -1;
        for (int i = 0; i < n; ++i)
            out[4 * i + 3] = in[1 + i];
        return n + 1;
    }
    if (in[0] != 1)
        return -1;
    BitReader r(in, length, 1);
    int current = 0;
    if (!DecodePlane(r, out + 3, n, &current))
        return -1;
    return r.Position();
}

bool OvkZTccbCodec::GetCode(int symbol, uint32_t* bits, int* length)
{
    using namespace ovkz_tccb_codec;
    if (symbol < 0 || symbol >= kSymbolCount)
        return false;
    const Tables& t = GetTables();
    if (bits != nullptr)
        *bits = t.code[symbol];
    if (length != nullptr)
        *length = t.length[symbol];
    return true;
}
