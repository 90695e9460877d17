// The older JPEG decoder's scans: Huffman lookups, the bit reader, block
// routines and restart markers.
#include "../../../../OvkBasicLibs/formats/codec/jdec/JDecLocal.h"

#include "JDecTestSupport.h"
#include "MiniJpegTestSupport.h"

#include <gtest/gtest.h>

using jdec_test::Decoded;
using jdec_test::DecodeJpeg;

namespace {
namespace j_dec_scan_test {

JHuffmanSpec Definition(const std::vector<int>& counts, const std::vector<int>& symbols)
{
    JHuffmanSpec s = {};
    for (size_t i = 0; i < counts.size(); ++i)
        s.counts[i] = counts[i];
    for (size_t i = 0; i < symbols.size(); ++i)
        s.symbols[i] = static_cast<unsigned char>(symbols[i]);
    return s;
}

// A bit reader over bytes, with its byte reader and source.
struct Bits {
    explicit Bits(std::vector<uint8_t> bytes) : source(std::move(bytes)), reader(&source), bits(&reader) { }
    jdec_test::MemoryJpeg source;
    JReadBuffer reader;
    JReadBitBuffer bits;
};

int LevelAt(const Decoded& d, int bx, int by)
{
    return d.rgb.pixels.at((static_cast<size_t>(by * 8) * d.rgb.width + static_cast<size_t>(bx * 8)) * 3);
}

}  // namespace j_dec_scan_test
}  // namespace

TEST(BuildHuffmanLookup, CanonicalCodesAndRefusals)
{
    using namespace j_dec_scan_test;
    JHuffmanLookup* l = new JHuffmanLookup();
    // Lengths 1, 2, 3, 3: codes 0, 10, 110, 111.
    ASSERT_TRUE(BuildHuffmanLookup(l, Definition({1, 1, 2}, {7, 9, 4, 5})));
    EXPECT_EQ(l->table[0x0000], 7);
    EXPECT_EQ(l->table[0x7FFF], 7);
    EXPECT_EQ(l->table[0x8000], 9);
    EXPECT_EQ(l->table[0xC000], 4);
    EXPECT_EQ(l->table[0xFFFF], 5);
    EXPECT_EQ(l->lengths[9], 2);
    EXPECT_EQ(l->lengths[5], 3);
    // More than 256 symbols, and codes beyond 16 bits, are refused.
    EXPECT_FALSE(BuildHuffmanLookup(l, Definition({0, 0, 0, 0, 0, 0, 0, 200, 100}, {})));
    EXPECT_FALSE(BuildHuffmanLookup(l, Definition({3}, {1, 2, 3})));
    delete l;
}

TEST(JReadBitBuffer, StuffedBytesMarkersAndOwedBits)
{
    using namespace j_dec_scan_test;
    JHuffmanLookup* l = new JHuffmanLookup();
    ASSERT_TRUE(BuildHuffmanLookup(l, Definition({0, 0, 0, 0, 0, 0, 0, 1}, {42})));  // one 8-bit code 00000000
    // FF 00 is a data byte 0xFF; FF D9 a marker recorded and made pending.
    Bits b({0xFF, 0x00, 0xA5, 0xFF, 0xD9});
    b.bits.Need(16);
    EXPECT_EQ(b.bits.Receive(8), 0xFF);
    EXPECT_EQ(b.bits.Receive(8), 0xA5);
    EXPECT_EQ(b.reader.Pending(), 0xD9);
    // Past the marker the window reads zeros: a symbol of 8 zero bits.
    EXPECT_EQ(b.bits.DecodeSymbol(l), 42);
    // A value needed past an end-of-image marker goes on reading beyond it;
    // past a restart marker it stops the scan.
    Bits c({0x12, 0xFF, 0xD3, 0x34});
    EXPECT_EQ(c.bits.Receive(8), 0x12);
    try {
        c.bits.Receive(4);
        ADD_FAILURE() << "a restart marker stops the bits";
    } catch (const JXMARKER& m) {
        EXPECT_EQ(m.Code(), 0xD3);
    }
    EXPECT_EQ(c.bits.ReceiveExtend(0), 0);
    Bits e({0x0F, 0xF0, 0, 0, 0});  // the reader fills past the bits it needs
    EXPECT_EQ(e.bits.ReceiveExtend(4), -15) << "0000 is -15";
    EXPECT_EQ(e.bits.ReceiveExtend(4), 15);
    delete l;
}

TEST(JHuffmanDecoder, AcFirstEndOfBandRunsAndRunsPast63)
{
    using namespace j_dec_scan_test;
    JHuffmanLookup* dc = new JHuffmanLookup();
    JHuffmanLookup* ac = new JHuffmanLookup();
    ASSERT_TRUE(BuildHuffmanLookup(dc, Definition({1}, {0})));
    // AC codes: 0x20 as "0", 0x01 as "10", 0xF1 as "11".
    ASSERT_TRUE(BuildHuffmanLookup(ac, Definition({1, 2}, {0x20, 0x01, 0xF1})));
    {
        // 0x20 then the bits 01: an end-of-band run of 2^2 + 1 = 5 blocks;
        // the sixth block reads 0x01 and one value bit 1.
        Bits b({0x37, 0, 0, 0, 0});  // 0 01 10 1 and padding
        JScanHeader scan;
        scan.ss = 1;
        scan.se = 1;
        scan.al = 2;
        JHuffmanDecoder d;
        d.Setup(&b.bits, &scan, dc, ac, false);
        int16_t blocks[6][64] = {};
        for (auto& block : blocks)
            d.Decode(block);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(blocks[i][1], 0) << i;
        EXPECT_EQ(blocks[5][1], 4) << "1 shifted left by Al";
    }
    {
        // Sequential: 0xF1 moves 16 positions and sets one value each time;
        // the fourth lands past 63 and is taken as position 63.
        Bits b({0x7F, 0xFF, 0x00, 0, 0, 0});  // DC 0, then 11 1 four times (FF 00 is a data byte FF)
        JScanHeader scan;
        scan.se = 63;
        JHuffmanDecoder d;
        d.Setup(&b.bits, &scan, dc, ac, false);
        int16_t block[64] = {};
        d.Decode(block);
        EXPECT_EQ(block[kJZigZag[16]], 1);
        EXPECT_EQ(block[kJZigZag[32]], 1);
        EXPECT_EQ(block[kJZigZag[48]], 1);
        EXPECT_EQ(block[63], 1);
    }
    delete dc;
    delete ac;
}

TEST(JPEGDecoder, RestartMarkers)
{
    using namespace j_dec_scan_test;
    std::vector<int> levels;
    for (int i = 0; i < 20; ++i)
        levels.push_back(30 + i * 10);
    // Interval 1: a marker after every MCU but the last.
    Decoded d = DecodeJpeg(jdec_test::MiniJpeg(40, 32, levels, 1), false);
    ASSERT_TRUE(d.result);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(LevelAt(d, i % 5, i / 5), levels[static_cast<size_t>(i)]) << i;

    // Interval 4: the marker after the third interval renumbered from RST2 to
    // RST3. The bookkeeping advances without zeroing the predictions, so the
    // fourth interval decodes on the third's prediction; the next marker
    // (RST3, as expected again) puts it right.
    std::vector<uint8_t> f = jdec_test::MiniJpeg(40, 32, levels, 4);
    std::vector<size_t> markers;
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7)
            markers.push_back(i);
    ASSERT_EQ(markers.size(), 4u);
    ASSERT_EQ(f[markers[2] + 1], 0xD2);
    f[markers[2] + 1] = 0xD3;
    d = DecodeJpeg(f, false);
    ASSERT_TRUE(d.result);
    for (int i = 0; i < 20; ++i) {
        const int expected = i >= 12 && i < 16 ? levels[static_cast<size_t>(i)] + levels[11] - 128
                                               : levels[static_cast<size_t>(i)];
        EXPECT_EQ(LevelAt(d, i % 5, i / 5), expected > 255 ? 255 : expected) << i;
    }

    // A marker missing (the second one dropped): the intervals before it
    // stand and the rest decodes as far as its markers allow.
    std::vector<uint8_t> g = jdec_test::MiniJpeg(40, 32, levels, 4);
    markers.clear();
    for (size_t i = 0; i + 1 < g.size(); ++i)
        if (g[i] == 0xFF && g[i + 1] >= 0xD0 && g[i + 1] <= 0xD7)
            markers.push_back(i);
    g.erase(g.begin() + static_cast<long>(markers[1]), g.begin() + static_cast<long>(markers[1]) + 2);
    d = DecodeJpeg(g, false);
    EXPECT_EQ(d.decodeError, -1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(LevelAt(d, i % 5, i / 5), levels[static_cast<size_t>(i)]) << i;
}
