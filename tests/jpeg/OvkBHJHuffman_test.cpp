// Huffman tables and block decoding on bit streams written here with the
// standard tables of T.81 Annex K, and the placement of restart intervals.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>
#include <vector>
#include <string.h>

#include "JpegTestSupport.h"
#include "OvkBHJHuffman.h"

using namespace jpeg_test;

namespace {
namespace ovkbhj_huffman_test {

// T.81 Table K.3 (luminance DC) and K.5 (luminance AC).
OvkBHJHuffmanSpec DcDefinition()
{
    OvkBHJHuffmanSpec s;
    const int counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        s.counts[i] = counts[i];
    for (int i = 0; i < 12; ++i)
        s.symbols[i] = static_cast<uint8_t>(i);
    return s;
}

OvkBHJHuffmanSpec AcDefinition()
{
    static const uint8_t kSymbols[162] = {
        0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
        0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
        0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
        0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
        0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
        0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
        0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
        0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
        0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
    };
    OvkBHJHuffmanSpec s;
    const int counts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
    for (int i = 0; i < 16; ++i)
        s.counts[i] = counts[i];
    memcpy(s.symbols, kSymbols, sizeof kSymbols);
    return s;
}

// Canonical codes (T.81 Annex C): symbol -> {code, length}.
std::map<int, std::pair<uint32_t, int>> Codes(const OvkBHJHuffmanSpec& definition)
{
    std::map<int, std::pair<uint32_t, int>> codes;
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < definition.counts[length - 1]; ++i)
            codes[definition.symbols[k++]] = {code++, length};
        code <<= 1;
    }
    return codes;
}

// Writes symbols and values with the tables; Value writes v in s bits.
class Coder {
public:
    Coder(const OvkBHJHuffmanSpec& dc, const OvkBHJHuffmanSpec& ac) : m_dc(Codes(dc)), m_ac(Codes(ac)), m_bits(&bytes)
    { }
    void Dc(int symbol) { Put(m_dc.at(symbol)); }
    void Ac(int symbol) { Put(m_ac.at(symbol)); }
    void Value(int v, int s)
    {
        if (s > 0)
            m_bits.Put(static_cast<uint32_t>(v < 0 ? v + (1 << s) - 1 : v), s);
    }
    void Raw(uint32_t v, int bits) { m_bits.Put(v, bits); }
    // The finished bytes, then EOI.
    std::vector<uint8_t> Finish()
    {
        m_bits.Flush();
        bytes.push_back(0xFF);
        bytes.push_back(0xD9);
        return bytes;
    }

    std::vector<uint8_t> bytes;

private:
    void Put(const std::pair<uint32_t, int>& c) { m_bits.Put(c.first, c.second); }
    std::map<int, std::pair<uint32_t, int>> m_dc, m_ac;
    BitWriter m_bits;
};

// A bit reader over a copy of the bytes.
struct Bits {
    explicit Bits(const std::vector<uint8_t>& bytes)
    {
        uint8_t* block = new uint8_t[bytes.size()];
        memcpy(block, bytes.data(), bytes.size());
        source.reset(new OvkBHJReadSimpleBuffer(block, static_cast<int32_t>(bytes.size())));
        reader.reset(new OvkBHJReadBitBuffer(source.get()));
    }
    std::unique_ptr<OvkBHJReadSimpleBuffer> source;
    std::unique_ptr<OvkBHJReadBitBuffer> reader;
};

TEST(OvkBHJHuffmanTable, BuildLimits)
{
    OvkBHJHuffmanTable t;
    OvkBHJHuffmanSpec definition;
    definition.counts[8] = 255;  // 255 codes of 9 bits and 2 of 10: 257 symbols
    definition.counts[9] = 2;
    EXPECT_FALSE(t.Build(definition));
    EXPECT_FALSE(t.IsBuilt());

    OvkBHJHuffmanSpec full;
    full.counts[0] = 3;  // three codes of one bit do not exist
    EXPECT_FALSE(t.Build(full));

    OvkBHJHuffmanSpec nine;
    nine.counts[1] = 1;
    nine.counts[8] = 3;
    EXPECT_TRUE(t.Build(nine));
    EXPECT_EQ(t.maxLength, 9);  // a lookup of 512 entries

    OvkBHJHuffmanSpec one;
    one.counts[0] = 2;
    one.symbols[0] = 7;
    one.symbols[1] = 9;
    EXPECT_TRUE(t.Build(one));
    EXPECT_EQ(t.maxLength, 1);
    EXPECT_EQ(t.lookup[0], 7);
    EXPECT_EQ(t.lookup[1], 9);

    EXPECT_FALSE(t.Build(OvkBHJHuffmanSpec()));  // no codes at all
}

TEST(OvkBHJHuffmanTable, FirstLevelAgreesWithTheWholeLookup)
{
    for (const OvkBHJHuffmanSpec& definition : {DcDefinition(), AcDefinition()}) {
        OvkBHJHuffmanTable t;
        ASSERT_TRUE(t.Build(definition));
        for (uint32_t window = 0; window < 65536; ++window) {
            const uint32_t entry = t.fast[window >> 7];
            if (entry == 0)
                continue;
            const int symbol = t.lookup[window >> (16 - t.maxLength)];
            ASSERT_EQ(static_cast<int>(entry & 0xFF), symbol) << window;
            ASSERT_EQ(static_cast<int>(entry >> 8), t.codeLength[symbol]) << window;
        }
        // The reserved all-ones code gives the last symbol, with the longest length.
        int total = 0;
        for (int count : definition.counts)
            total += count;
        EXPECT_EQ(t.lookup[(1 << t.maxLength) - 1], definition.symbols[total - 1]);
    }
    // The extra bits of DC size 2 fit one 9-bit look-ahead of the DC table.
    OvkBHJHuffmanTable dc;
    ASSERT_TRUE(dc.Build(DcDefinition()));
    EXPECT_EQ(dc.extraMask[2], 3);
    EXPECT_EQ(dc.extraMask[11], 0);
}

// Whether two built tables decode alike: the same lengths, first levels
// and whole lookup.
void ExpectSameTable(const OvkBHJHuffmanTable& a, const OvkBHJHuffmanTable& b)
{
    ASSERT_TRUE(a.IsBuilt());
    ASSERT_TRUE(b.IsBuilt());
    ASSERT_EQ(a.maxLength, b.maxLength);
    EXPECT_EQ(memcmp(a.codeLength, b.codeLength, sizeof a.codeLength), 0);
    EXPECT_EQ(memcmp(a.extraMask, b.extraMask, sizeof a.extraMask), 0);
    EXPECT_EQ(memcmp(a.fast, b.fast, sizeof a.fast), 0);
    EXPECT_EQ(memcmp(a.acLookup, b.acLookup, sizeof a.acLookup), 0);
    EXPECT_EQ(memcmp(a.lookup, b.lookup, static_cast<size_t>(1) << a.maxLength), 0);
}

// The luminance AC definition with two symbols of the same length swapped:
// the same lengths, other codes.
OvkBHJHuffmanSpec SwappedAcDefinition(int first)
{
    OvkBHJHuffmanSpec s = AcDefinition();
    std::swap(s.symbols[first], s.symbols[first + 1]);
    return s;
}

TEST(OvkBHJHuffmanTable, SameDefinitionTakesTheBuiltTableAnotherIsBuiltAfresh)
{
    const OvkBHJHuffmanSpec definitions[] = {AcDefinition(), SwappedAcDefinition(0), DcDefinition(),
                                             SwappedAcDefinition(40)};
    for (const OvkBHJHuffmanSpec& definition : definitions) {
        OvkBHJHuffmanTable alone;
        ASSERT_TRUE(alone.BuildAlone(definition));
        EXPECT_FALSE(alone.SharesLookup());
        OvkBHJHuffmanTable first, second;
        ASSERT_TRUE(first.Build(definition));
        ASSERT_TRUE(second.Build(definition));
        ExpectSameTable(first, alone);
        ExpectSameTable(second, alone);
        if (first.SharesLookup()) {
            EXPECT_EQ(second.lookup, first.lookup);  // one build, no second lookup
        }
    }
    // One table rebuilt with each definition in turn, as a decoder's is by
    // the pictures it reads one after another: each time as built alone.
    OvkBHJHuffmanTable reused;
    for (int round = 0; round < 2; ++round) {
        for (const OvkBHJHuffmanSpec& definition : definitions) {
            OvkBHJHuffmanTable alone;
            ASSERT_TRUE(alone.BuildAlone(definition));
            ASSERT_TRUE(reused.Build(definition));
            ExpectSameTable(reused, alone);
        }
    }
    // Same counts, symbols differing only past the counted ones: the same table.
    OvkBHJHuffmanSpec tail = DcDefinition();
    tail.symbols[200] = 9;
    OvkBHJHuffmanTable dc, dcTail;
    ASSERT_TRUE(dc.Build(DcDefinition()));
    ASSERT_TRUE(dcTail.Build(tail));
    ExpectSameTable(dcTail, dc);
    // A definition that cannot be built still fails, and leaves no lookup.
    OvkBHJHuffmanSpec full;
    full.counts[0] = 3;
    EXPECT_FALSE(reused.Build(full));
    EXPECT_FALSE(reused.IsBuilt());
}

TEST(OvkBHJHuffmanTable, ThreadsBuildingAtOnceGetTheirOwnDefinitions)
{
    // Each thread builds its own definitions (some shared with the others)
    // over and over while the others publish theirs.
    const int kThreads = 6;
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            const OvkBHJHuffmanSpec mine[] = {SwappedAcDefinition(60 + 2 * t), AcDefinition(), DcDefinition(),
                                              SwappedAcDefinition(100 + t)};
            OvkBHJHuffmanTable alone[4];
            for (int i = 0; i < 4; ++i)
                if (!alone[i].BuildAlone(mine[i]))
                    ++wrong[t];
            OvkBHJHuffmanTable table;
            for (int round = 0; round < 50; ++round) {
                const int i = round % 4;
                if (!table.Build(mine[i]) || table.maxLength != alone[i].maxLength ||
                    memcmp(table.lookup, alone[i].lookup, static_cast<size_t>(1) << table.maxLength) != 0 ||
                    memcmp(table.acLookup, alone[i].acLookup, sizeof table.acLookup) != 0 ||
                    memcmp(table.fast, alone[i].fast, sizeof table.fast) != 0 ||
                    memcmp(table.codeLength, alone[i].codeLength, sizeof table.codeLength) != 0)
                    ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

class Blocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dc.Build(DcDefinition()));
        ASSERT_TRUE(m_ac.Build(AcDefinition()));
    }
    // Decodes one block of the scan from the bytes; the error code, 0 none.
    int Decode(const std::vector<uint8_t>& bytes, const OvkBHJScanInfo& scan, int16_t* block, int blocks = 1,
               bool dcOnly = false)
    {
        m_bits.reset(new Bits(bytes));
        m_decoder.Bind(m_bits->reader.get(), &scan, &m_dc, &m_ac, dcOnly);
        return ErrorOf([&] {
            for (int i = 0; i < blocks; ++i)
                m_decoder.DecodeBlock(block + 64 * i);
        });
    }

    OvkBHJHuffmanTable m_dc, m_ac;
    OvkBHJHuffmanDecoder m_decoder;
    std::unique_ptr<Bits> m_bits;
};

TEST_F(Blocks, SequentialBlock)
{
    Coder c(DcDefinition(), AcDefinition());
    c.Dc(3);
    c.Value(-5, 3);  // DC difference -5
    c.Ac(0x02);
    c.Value(3, 2);  // position 1: 3
    c.Ac(0xF0);     // sixteen zeros: positions 2..17
    c.Ac(0x11);
    c.Value(-1, 1);  // one zero (18), then position 19: -1
    c.Ac(0x00);      // end of block
    const OvkBHJScanInfo scan = {0, 63, 0, 0, 1};
    int16_t block[64] = {};
    ASSERT_EQ(Decode(c.Finish(), scan, block), 0);
    EXPECT_EQ(block[0], -5);
    EXPECT_EQ(block[kOvkBHJNaturalOrder[1]], 3);
    EXPECT_EQ(block[kOvkBHJNaturalOrder[19]], -1);
    int nonzero = 0;
    for (int16_t v : block)
        nonzero += v != 0;
    EXPECT_EQ(nonzero, 3);
}

TEST_F(Blocks, RunPastTheLastCoefficientIsBadData)
{
    Coder c(DcDefinition(), AcDefinition());
    c.Dc(0);
    for (int i = 0; i < 3; ++i)
        c.Ac(0xF0);  // 48 zeros: to position 48
    c.Ac(0xF1);      // fifteen more and a value: position 64
    c.Value(1, 1);
    const OvkBHJScanInfo scan = {0, 63, 0, 0, 1};
    int16_t block[64] = {};
    EXPECT_EQ(Decode(c.Finish(), scan, block), kOvkBHProbBadData);
}

TEST_F(Blocks, DcOnlyPassesOverTheAcCoefficients)
{
    Coder c(DcDefinition(), AcDefinition());
    c.Dc(4);
    c.Value(9, 4);
    c.Ac(0x05);
    c.Value(-20, 5);
    c.Ac(0x00);
    c.Dc(2);
    c.Value(-2, 2);
    c.Ac(0x00);
    const OvkBHJScanInfo scan = {0, 63, 0, 0, 1};
    int16_t cells[128] = {};
    ASSERT_EQ(Decode(c.Finish(), scan, cells, 2, true), 0);
    EXPECT_EQ(cells[0], 9);
    EXPECT_EQ(cells[64], 7);  // the predictor carries on
}

TEST_F(Blocks, ProgressiveEndOfBandRunAndRefinements)
{
    // An AC first scan of positions 1..5, Al 1: one block with a value at 2,
    // then an end-of-band run EOB2 with extra bits 1: 2^2 - 1 + 1 = 4 blocks.
    OvkBHJHuffmanSpec bands;
    bands.counts[1] = 4;
    const uint8_t kBands[4] = {0x11, 0x20, 0x00, 0x01};
    memcpy(bands.symbols, kBands, 4);
    ASSERT_TRUE(m_ac.Build(bands));
    Coder c(DcDefinition(), bands);
    c.Ac(0x11);
    c.Value(1, 1);  // position 1 zero, position 2 = 1 << Al
    c.Ac(0x20);     // EOB run of 2^2 - 1 + 2 bits
    c.Raw(1, 2);
    const OvkBHJScanInfo acFirst = {1, 5, 0, 1, 1};
    int16_t blocks[5 * 64] = {};
    for (int i = 1; i < 5; ++i)
        blocks[64 * i + kOvkBHJNaturalOrder[3]] = 77;  // what earlier scans gave them
    ASSERT_EQ(Decode(c.Finish(), acFirst, blocks, 5), 0);
    EXPECT_EQ(m_decoder.eobRun, 0);
    EXPECT_EQ(blocks[kOvkBHJNaturalOrder[2]], 2);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(blocks[64 * i + kOvkBHJNaturalOrder[3]], 77) << i;

    // A DC refinement with Al 0 ORs bit 0 into coefficient 0.
    Coder r(DcDefinition(), AcDefinition());
    r.Raw(1, 1);
    r.Raw(0, 1);
    const OvkBHJScanInfo dcRefine = {0, 0, 1, 0, 1};
    int16_t two[128] = {};
    two[0] = 4;
    two[64] = 4;
    ASSERT_EQ(Decode(r.Finish(), dcRefine, two, 2), 0);
    EXPECT_EQ(two[0], 5);
    EXPECT_EQ(two[64], 4);
}

// One read of n bits through a window, as the block decoders read: a fill
// below 16 bits, then a look and a skip, or (every third read, and when the
// window holds too few) the reader's own GetBits path.
template <typename Window> uint32_t ReadOne(Window& w, int k, int32_t n)
{
    if (w.c < 16)
        w.Fill();
    if (k % 3 == 0 || w.c < n)
        return w.Bits(n);
    const uint32_t v = w.Peek(n);
    w.Skip(n);
    return v;
}

// Entropy-coded data of count random bytes, about one in every nth an 0xFF
// (stuffed as FF 00), so that 0xFF falls at every distance from another.
std::vector<uint8_t> StuffedData(int count, uint32_t seed, uint32_t nth)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const uint8_t b = (seed >> 24) % nth == 0 ? 0xFF : static_cast<uint8_t>(seed >> 16);
        bytes.push_back(b);
        if (b == 0xFF)
            bytes.push_back(0x00);
    }
    return bytes;
}

// Nine reads of 1 to 16 bits (lengths drawn from seed) through the window,
// which then gives the reader back what it did not use.
template <typename Window, typename Value> void ReadNine(Window& w, uint32_t* seed, std::vector<Value>* out)
{
    for (int k = 0; k < 9; ++k) {
        *seed = *seed * 1664525u + 1013904223u;
        const int32_t n = 1 + static_cast<int32_t>((*seed >> 20) % 16);
        out->push_back(ReadOne(w, k, n));
    }
    w.Save();
}

// Reads through windows of Word bits (alternating with 32-bit windows when
// mixed), nine reads a window: the values up to the marker that ends the
// data, where a read throws.
template <typename Word> std::vector<uint32_t> ReadThrough(const std::vector<uint8_t>& bytes, bool mixed)
{
    Bits bits(bytes);
    std::vector<uint32_t> values;
    uint32_t seed = 77;
    try {
        for (int block = 0;; ++block) {
            const bool wide = !mixed || block % 2 == 0;
            OvkBHJBitWindowOf<Word> w64(bits.reader.get());
            OvkBHJBitWindow w32(bits.reader.get());
            if (wide)
                ReadNine(w64, &seed, &values);
            else
                ReadNine(w32, &seed, &values);
        }
    } catch (const OvkBHError& e) {
        EXPECT_EQ(e.kind, kOvkBHKindMarker);
        EXPECT_EQ(e.code, 0xD9);
    }
    return values;
}

TEST(OvkBHJBitWindow, WideWindowReadsWhatTheNarrowOneReads)
{
    // Data bytes with many 0xFF (stuffed as FF 00) at every distance from
    // each other, then the end of the image.
    std::vector<uint8_t> bytes = StuffedData(6000, 5, 9);
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    const std::vector<uint32_t> narrow = ReadThrough<uint32_t>(bytes, false);
    ASSERT_GT(narrow.size(), 4000u);
    EXPECT_EQ(ReadThrough<uint64_t>(bytes, false), narrow);
    // A wide window hands back what it read ahead: narrow windows after it
    // go on with the same bits.
    EXPECT_EQ(ReadThrough<uint64_t>(bytes, true), narrow);
}

// Reads through paced and 32-bit windows (every block paced, or paced and
// 32-bit by turns) as ReadThrough does, and notes after each block and at
// the throw what the reader holds: its window, count and position, so that
// the paced window is seen to leave the reader as the 32-bit one does.
std::vector<uint64_t> PacedTrace(const std::vector<uint8_t>& bytes, bool paced, bool mixed)
{
    Bits bits(bytes);
    std::vector<uint64_t> trace;
    const uint8_t* const start = bits.source->Position();
    const auto note = [&]() {
        const OvkBHJReadBitBuffer& r = *bits.reader;
        trace.push_back(static_cast<uint64_t>(r.window) << 32 | static_cast<uint32_t>(r.count));
        trace.push_back(static_cast<uint64_t>(bits.source->Position() - start) << 16 |
                        static_cast<uint32_t>(r.pendingMarker));
    };
    uint32_t seed = 91;
    try {
        for (int block = 0;; ++block) {
            const bool wide = paced && (!mixed || block % 2 == 0);
            OvkBHJBitWindowPaced ahead(bits.reader.get());
            OvkBHJBitWindow narrow(bits.reader.get());
            if (wide)
                ReadNine(ahead, &seed, &trace);
            else
                ReadNine(narrow, &seed, &trace);
            note();
        }
    } catch (const OvkBHError& e) {
        trace.push_back(static_cast<uint64_t>(e.kind) << 32 | static_cast<uint32_t>(e.code));
        note();
    }
    return trace;
}

TEST(OvkBHJBitWindow, PacedWindowLeavesTheReaderAsTheNarrowOne)
{
    // Data bytes with 0xFF (stuffed as FF 00) at every distance from each
    // other, ended by an end of image, or cut with no marker (the data run
    // out inside a read) at lengths around an 8-byte read.
    const std::vector<uint8_t> bytes = StuffedData(3000, 13, 7);
    std::vector<std::vector<uint8_t>> streams;
    std::vector<uint8_t> ended = bytes;
    ended.push_back(0xFF);
    ended.push_back(0xD9);
    streams.push_back(ended);
    for (size_t cut = 1200; cut < 1217; ++cut)
        streams.push_back(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut)));
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint64_t> narrow = PacedTrace(streams[i], false, false);
        ASSERT_GT(narrow.size(), 500u);
        EXPECT_EQ(PacedTrace(streams[i], true, false), narrow);
        EXPECT_EQ(PacedTrace(streams[i], true, true), narrow);
    }
}

TEST(OvkBHJRestartState, Placement)
{
    OvkBHJRestartState r;
    r.Start(8, 100);
    EXPECT_FALSE(r.IsDue(6));
    EXPECT_TRUE(r.IsDue(7));
    // The expected marker keeps the place.
    EXPECT_EQ(r.AtBoundary(7, 0xD0), 7);
    EXPECT_EQ(r.nextRestart, 15);
    EXPECT_EQ(r.AtBoundary(15, 0xD1), 15);
    // RST3 where RST2 was due: interval 2's data were passed over while the
    // marker was looked for; decoding goes on with interval 4.
    EXPECT_EQ(r.AtBoundary(23, 0xD3), 31);
    EXPECT_EQ(r.nextRestart, 39);
    EXPECT_EQ(r.intervalIndex, 4);

    // RST3 arriving where RST5 was expected, two MCUs before the boundary:
    // the place moves to the end of interval 3 (3 I + I - 1).
    OvkBHJRestartState m;
    m.Start(8, 100);
    for (int k = 0; k < 5; ++k)
        (void)m.AtBoundary(8 * k + 7, 0xD0 + k);
    EXPECT_EQ(m.intervalIndex, 5);
    EXPECT_EQ(m.InsideUnit(46, 0xD3), 31);
    // The same marker in the middle of an interval keeps the place.
    OvkBHJRestartState n;
    n.Start(8, 100);
    EXPECT_EQ(n.InsideUnit(3, 0xD3), 3);
    // The last interval of a scan is not followed by a marker.
    OvkBHJRestartState last;
    last.Start(10, 20);
    EXPECT_TRUE(last.IsDue(9));
    (void)last.AtBoundary(9, 0xD0);
    EXPECT_FALSE(last.IsDue(19));
}

}  // namespace ovkbhj_huffman_test
}  // namespace
