// Entropy coding of the encoder: the bit writer's stuffing and padding,
// canonical codes, the sequential and progressive routines (checked by
// decoding them with the library's Huffman decoder), end-of-band runs and
// optimal tables, and the standard tables against cjpeg's.
#include <string.h>
#include <random>

#include <gtest/gtest.h>

#include "JpegEncodeTestSupport.h"
#include "OvkBHJHuffman.h"
#include "OvkBHJHuffmanEncoder.h"
#include "OvkBHJReadBuffer.h"

using namespace jpeg_test;

namespace {
namespace ovkbhj_huffman_encoder_test {

// A sink that keeps every byte.
class Bytes : public OvkBHJWriteBuffer {
public:
    void PutByte(int value) override { bytes.push_back(static_cast<uint8_t>(value)); }
    void PutBytes(const uint8_t* data, int32_t count) override { bytes.insert(bytes.end(), data, data + count); }
    std::vector<uint8_t> bytes;
};

// Bits of a byte string, most significant first, with stuffed zeros taken out.
std::string BitString(const std::vector<uint8_t>& bytes)
{
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (int b = 7; b >= 0; --b)
            s += ((bytes[i] >> b) & 1) ? '1' : '0';
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0)
            ++i;
    }
    return s;
}

std::string Code(const OvkBHJHuffmanCodes& c, int entry)
{
    std::string s;
    for (int b = c.length[entry] - 1; b >= 0; --b)
        s += ((c.code[entry] >> b) & 1) ? '1' : '0';
    return s;
}

OvkBHJHuffmanCodes Standard(int set)
{
    OvkBHJHuffmanSpec dc, ac;
    OvkBHJStandardTables(set, &dc, &ac);
    OvkBHJHuffmanCodes c;
    EXPECT_TRUE(c.Build(dc, ac));
    return c;
}

// Codes blocks with one routine into bytes.
std::vector<uint8_t> CodeBlocks(const std::vector<std::vector<int16_t>>& blocks, const OvkBHJScanInfo& scan,
                                const OvkBHJHuffmanCodes& codes)
{
    Bytes sink;
    OvkBHJWriteSimpleBuffer buffer(&sink);
    OvkBHJBitWriter bits(&buffer);
    OvkBHJHuffmanEncoder e;
    e.Begin(&bits, scan, &codes);
    for (const std::vector<int16_t>& b : blocks)
        e.EncodeBlock(b.data());
    e.FlushEobRun();
    bits.FlushBits();
    buffer.Flush();
    return sink.bytes;
}

// Decodes one scan's blocks with the library's progressive block decoder,
// refining the blocks in place.
bool DecodeProgressiveForTest(const std::vector<uint8_t>& bytes, int Ss, int Se, int Ah, int Al,
                              const OvkBHJHuffmanSpec& dcDefinition, const OvkBHJHuffmanSpec& acDefinition,
                              std::vector<std::vector<int16_t>>* blocks)
{
    OvkBHJHuffmanTable dc, ac;
    const bool dcBuilt = dc.Build(dcDefinition), acBuilt = ac.Build(acDefinition);
    if ((Ss == 0 && Ah == 0 && !dcBuilt) || (Se > 0 && !acBuilt))
        return false;
    std::vector<uint8_t> padded = bytes;
    padded.push_back(0xFF);
    padded.push_back(0xD9);
    uint8_t* block = new uint8_t[padded.size()];
    memcpy(block, padded.data(), padded.size());
    OvkBHJReadSimpleBuffer source(block, static_cast<int32_t>(padded.size()));
    OvkBHJReadBitBuffer bits(&source);
    OvkBHJScanInfo scan;
    scan.Ss = Ss;
    scan.Se = Se;
    scan.Ah = Ah;
    scan.Al = Al;
    scan.componentMask = 1;
    OvkBHJHuffmanDecoder decoder;
    decoder.Bind(&bits, &scan, &dc, &ac, false);
    return ErrorOf([&] {
               for (std::vector<int16_t>& b : *blocks)
                   decoder.DecodeBlock(b.data());
           }) == 0;
}

}  // namespace ovkbhj_huffman_encoder_test
}  // namespace

TEST(OvkBHJHuffmanEncoder, BitWriterStuffsAndPads)
{
    using namespace ovkbhj_huffman_encoder_test;
    struct Case {
        std::vector<std::pair<uint32_t, int>> puts;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {{{0xFF, 8}}, {0xFF, 0x00}},
        {{{0x5, 3}}, {0xBF}},         // 101 then five one-bits
        {{{0x7F, 7}}, {0xFF, 0x00}},  // padding makes an FF: stuffed too
        {{{0x1, 1}, {0xFFFF, 16}, {0, 2}}, {0xFF, 0x00, 0xFF, 0x00, 0x9F}},
        {{{0x12345678, 32}, {0xFF, 8}}, {0x12, 0x34, 0x56, 0x78, 0xFF, 0x00}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Bytes sink;
        OvkBHJWriteSimpleBuffer buffer(&sink);
        OvkBHJBitWriter bits(&buffer);
        for (const auto& p : c.puts)
            bits.PutBits(p.first, p.second);
        bits.FlushBits();
        buffer.Flush();
        EXPECT_EQ(sink.bytes, c.expected);
    }
}

// The writer against the plainest form of it: bit by bit into a byte, each
// byte put on its own (0x00 after 0xFF), one-bits padding the last. Random
// lengths 0 to 32 with values rich in one-bits (so that many bytes need a
// stuffed zero) over streams that fill the write buffer many times: the
// same bytes, handed on in the same pieces.
TEST(OvkBHJHuffmanEncoder, BitWriterEqualsBitByBitWriting)
{
    class Pieces : public OvkBHJWriteBuffer {
    public:
        void PutByte(int value) override { PutBytes(reinterpret_cast<const uint8_t*>(&value), 1); }
        void PutBytes(const uint8_t* data, int32_t count) override
        {
            bytes.insert(bytes.end(), data, data + count);
            sizes.push_back(count);
        }
        std::vector<uint8_t> bytes;
        std::vector<int32_t> sizes;
    };
    std::mt19937 rng(44);
    for (int round = 0; round < 40; ++round) {
        const int puts = 1 + static_cast<int>(rng() % 5000);
        const uint32_t ones = round % 3 == 0 ? 0xFFFFFFFFu : (round % 3 == 1 ? 0x0u : 0xFF00FF00u);
        Pieces fast, plain;
        OvkBHJWriteSimpleBuffer fastBuffer(&fast), plainBuffer(&plain);
        OvkBHJBitWriter bits(&fastBuffer);
        uint32_t byte = 0;
        int32_t filled = 0;
        auto plainBit = [&](uint32_t bit) {
            byte = (byte << 1) | bit;
            if (++filled == 8) {
                plainBuffer.Put(static_cast<uint8_t>(byte));
                if (byte == 0xFF)
                    plainBuffer.Put(0x00);
                byte = 0;
                filled = 0;
            }
        };
        for (int i = 0; i < puts; ++i) {
            const int32_t length = static_cast<int32_t>(rng() % 33);
            uint32_t value = rng() | (rng() % 4 == 0 ? 0u : ones);
            value = length == 32 ? value : value & ((1u << length) - 1u);
            bits.PutBits(value, length);
            for (int32_t b = length - 1; b >= 0; --b)
                plainBit((value >> b) & 1u);
        }
        bits.FlushBits();
        while (filled != 0)
            plainBit(1);
        fastBuffer.Flush();
        plainBuffer.Flush();
        ASSERT_EQ(fast.bytes, plain.bytes) << round;
        EXPECT_EQ(fast.sizes, plain.sizes) << round;
    }
}

TEST(OvkBHJHuffmanEncoder, CanonicalCodesAndRefusals)
{
    using namespace ovkbhj_huffman_encoder_test;
    const OvkBHJHuffmanCodes c = Standard(0);
    EXPECT_EQ(Code(c, 0), "00");  // DC category 0
    EXPECT_EQ(Code(c, 11), "111111110");
    EXPECT_EQ(Code(c, 256 + 0x00), "1010");  // EOB
    EXPECT_EQ(Code(c, 256 + 0xF0), "11111111001");
    EXPECT_EQ(c.length[256 + 0x10], 0);  // EOB1: no code in the standard table
    OvkBHJHuffmanSpec dc, ac;
    dc.counts[0] = 3;  // three codes of one bit cannot be
    EXPECT_FALSE(OvkBHJHuffmanCodes().Build(dc, ac));
    dc.counts[0] = 0;
    dc.counts[15] = 257;
    EXPECT_FALSE(OvkBHJHuffmanCodes().Build(dc, ac));
}

TEST(OvkBHJHuffmanEncoder, SequentialBlocks)
{
    using namespace ovkbhj_huffman_encoder_test;
    const OvkBHJHuffmanCodes c = Standard(0);
    OvkBHJScanInfo scan;
    scan.Se = 63;
    // An all-zero block: DC category 0, then EOB.
    std::vector<int16_t> zero(64, 0);
    EXPECT_EQ(BitString(CodeBlocks({zero}, scan, c)).substr(0, 6), "001010");
    // Seventeen zeros before a coefficient of 1: ZRL, then run 1 size 1 (0x11), then EOB.
    std::vector<int16_t> b(64, 0);
    b[kOvkBHJNaturalOrder[18]] = 1;
    const std::string expected = "00" + Code(c, 256 + 0xF0) + Code(c, 256 + 0x11) + "1" + Code(c, 256);
    EXPECT_EQ(BitString(CodeBlocks({b}, scan, c)).substr(0, expected.size()), expected);
    // 63 trailing zeros after DC give only EOB, no ZRL; a negative DC's extra bits.
    std::vector<int16_t> dc(64, 0);
    dc[0] = -3;  // category 2, extra bits of -4: 00
    const std::string dcBits = Code(c, 2) + "00" + Code(c, 256);
    EXPECT_EQ(BitString(CodeBlocks({dc}, scan, c)).substr(0, dcBits.size()), dcBits);
}

TEST(OvkBHJHuffmanEncoder, RoutinesDecodeBackWithTheLibraryDecoder)
{
    // Random blocks coded through a full progressive script with optimal
    // tables, decoded by the library's progressive block decoder, give the
    // coefficients back.
    std::mt19937 rng(11);
    std::vector<std::vector<int16_t>> blocks(300, std::vector<int16_t>(64, 0));
    for (size_t i = 0; i < blocks.size(); ++i)
        for (int k = 0; k < 64; ++k) {
            const int spread = k < 6 ? 200 : (k < 20 ? 20 : 3);
            const int v = static_cast<int>(rng() % (2 * spread + 1)) - spread;
            blocks[i][k] = static_cast<int16_t>(i % 7 == 0 && k > 0 ? 0 : v / (k < 20 ? 1 : 2));
        }
    const OvkBHJScanInfo script[] = {{0, 0, 0, 1},  {1, 5, 0, 2}, {6, 63, 0, 2},
                                     {1, 63, 2, 1}, {0, 0, 1, 0}, {1, 63, 1, 0}};
    std::vector<std::vector<int16_t>> decoded(blocks.size(), std::vector<int16_t>(64, 0));
    for (const OvkBHJScanInfo& scan : script) {
        OvkBHJHuffmanCollector counter;
        counter.Begin(scan);
        OvkBHJBlockState state;
        for (const std::vector<int16_t>& b : blocks)
            counter.CountBlock(b.data(), &state);
        counter.CountEobRun(&state);
        OvkBHJHuffmanSpec dc, ac;
        ASSERT_TRUE(counter.MakeTables(&dc, &ac));
        OvkBHJHuffmanCodes codes;
        ASSERT_TRUE(codes.Build(dc, ac));
        const std::vector<uint8_t> bytes = ovkbhj_huffman_encoder_test::CodeBlocks(blocks, scan, codes);
        ASSERT_TRUE(ovkbhj_huffman_encoder_test::DecodeProgressiveForTest(bytes, scan.Ss, scan.Se, scan.Ah, scan.Al, dc,
                                                                          ac, &decoded));
    }
    EXPECT_EQ(decoded, blocks);
}

TEST(OvkBHJHuffmanEncoder, EndOfBandRunsStopAtTheLimit)
{
    using namespace ovkbhj_huffman_encoder_test;
    // 32,767 empty bands of an AC first scan go out as one EOB14 with 14
    // bits before the next band is coded; the counter counts the same.
    OvkBHJHuffmanSpec dc, ac;
    ac.counts[3] = 16;  // sixteen 4-bit codes: EOB0..EOB14 and size 1
    for (int i = 0; i < 15; ++i)
        ac.symbols[i] = static_cast<uint8_t>(i << 4);
    ac.symbols[15] = 0x01;
    OvkBHJHuffmanCodes codes;
    ASSERT_TRUE(codes.Build(dc, ac));
    const OvkBHJScanInfo scan{1, 63, 0, 0};
    std::vector<std::vector<int16_t>> blocks(32768, std::vector<int16_t>(64, 0));
    blocks.back()[kOvkBHJNaturalOrder[1]] = 1;
    const std::string bits = BitString(CodeBlocks(blocks, scan, codes));
    const std::string expected = Code(codes, 256 + 0xE0) + "11111111111111" + Code(codes, 256 + 0x01) + "1" +
                                 Code(codes, 256 + 0x00);
    EXPECT_EQ(bits.substr(0, expected.size()), expected);
    OvkBHJHuffmanCollector counter;
    counter.Begin(scan);
    OvkBHJBlockState state;
    for (const std::vector<int16_t>& b : blocks)
        counter.CountBlock(b.data(), &state);
    counter.CountEobRun(&state);
    EXPECT_EQ(counter.acCounts[0xE0], 1u);
    EXPECT_EQ(counter.acCounts[0x01], 1u);
    EXPECT_EQ(counter.acCounts[0x00], 1u);  // the final band of 62 zeros
}

TEST(OvkBHJHuffmanEncoder, OptimalTables)
{
    // Known counts: the classic example of five symbols.
    uint32_t counts[257] = {};
    counts[0] = 10, counts[1] = 6, counts[2] = 2, counts[3] = 1, counts[4] = 1;
    OvkBHJHuffmanSpec t;
    ASSERT_TRUE(OvkBHJHuffmanCollector::MakeOptimalTable(counts, &t));
    // Sizes: 0 -> 1, 1 -> 2, 2 -> 3, 3 -> 4, 4 -> 5 (the reserved index beside it).
    const int expectedCounts[16] = {1, 1, 1, 1, 1};
    const uint8_t expectedSymbols[] = {0, 1, 2, 3, 4};
    EXPECT_EQ(0, memcmp(t.counts, expectedCounts, sizeof(expectedCounts)));
    EXPECT_EQ(0, memcmp(t.symbols, expectedSymbols, sizeof(expectedSymbols)));
    // One symbol alone gets one 1-bit code.
    uint32_t one[257] = {};
    one[0x42] = 1000;
    ASSERT_TRUE(OvkBHJHuffmanCollector::MakeOptimalTable(one, &t));
    EXPECT_EQ(t.counts[0], 1);
    EXPECT_EQ(t.symbols[0], 0x42);
    for (int l = 1; l < 16; ++l)
        EXPECT_EQ(t.counts[l], 0);
    // Equal counts: the higher index is taken first (9 before 5), so 5 ends
    // one bit shorter than 9; the list goes by code size, then value.
    uint32_t tie[257] = {};
    tie[5] = 2, tie[9] = 2, tie[7] = 4;
    ASSERT_TRUE(OvkBHJHuffmanCollector::MakeOptimalTable(tie, &t));
    EXPECT_EQ(t.counts[0], 1);
    EXPECT_EQ(t.counts[1], 1);
    EXPECT_EQ(t.counts[2], 1);
    EXPECT_EQ(t.symbols[0], 7);
    EXPECT_EQ(t.symbols[1], 5);
    EXPECT_EQ(t.symbols[2], 9);
    // Fibonacci counts give codes up to 30 bits long, which are limited to
    // 16 and stay a prefix code with the all-ones code unused.
    uint32_t skew[257] = {};
    skew[0] = skew[1] = 1;
    for (int i = 2; i < 30; ++i)
        skew[i] = skew[i - 1] + skew[i - 2];
    ASSERT_TRUE(OvkBHJHuffmanCollector::MakeOptimalTable(skew, &t));
    int total = 0;
    double kraft = 0;
    for (int l = 0; l < 16; ++l) {
        total += t.counts[l];
        kraft += t.counts[l] / static_cast<double>(1 << (l + 1));
    }
    EXPECT_EQ(total, 30);
    EXPECT_EQ(t.counts[14], 3);  // the longest codes end at 16 bits
    EXPECT_EQ(t.counts[15], 1);
    EXPECT_LT(kraft, 1.0);
    // Counts near 2^32 do not overflow the sums.
    uint32_t big[257] = {};
    for (int i = 0; i < 8; ++i)
        big[i] = 0xF0000000u;
    ASSERT_TRUE(OvkBHJHuffmanCollector::MakeOptimalTable(big, &t));
    EXPECT_EQ(t.counts[2], 7);
    EXPECT_EQ(t.counts[3], 1);
    OvkBHJHuffmanCodes codes;
    EXPECT_TRUE(codes.Build(t, t));
}

TEST(OvkBHJHuffmanEncoder, StandardTablesAreCjpegs)
{
    // cjpeg without -optimize writes the Annex K tables; ours must be equal.
    corvane_test::TempFolder folder;
    ASSERT_TRUE(WritePnm(folder.File("p.ppm"), 16, 16, 3, MakePicture(16, 16, 3)));
    std::string out;
    ASSERT_EQ(corvane_test::RunHostCommand(
                  "cd '" + corvane_test::UnixPath(folder.Path()) + "' && cjpeg -outfile p.jpg p.ppm", &out),
              0)
        << out;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("p.jpg"), &jpeg));
    int found = 0;
    for (size_t at = FindMarker(jpeg, 0xC4); at != std::string::npos; at = FindMarker(jpeg, 0xC4, at + 2)) {
        const size_t end = at + 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
        for (size_t p = at + 4; p < end;) {
            const int klass = jpeg[p] >> 4, set = jpeg[p] & 15;
            OvkBHJHuffmanSpec dc, ac;
            OvkBHJStandardTables(set, &dc, &ac);
            const OvkBHJHuffmanSpec& ours = klass == 0 ? dc : ac;
            int n = 0;
            for (int l = 0; l < 16; ++l) {
                EXPECT_EQ(ours.counts[l], jpeg[p + 1 + l]) << klass << set << " " << l;
                n += jpeg[p + 1 + l];
            }
            EXPECT_EQ(0, memcmp(ours.symbols, &jpeg[p + 17], n)) << klass << set;
            p += 17 + n;
            ++found;
        }
    }
    EXPECT_EQ(found, 4);
}
