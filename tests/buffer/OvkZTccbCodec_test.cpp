#include "OvkZTccbCodec.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdint.h>
#include <string.h>
#include <random>
#include <string>
#include <vector>

namespace {
namespace ovkz_tccb_codec_test {

typedef std::vector<uint8_t> Bytes;

std::string CodeString(int symbol)
{
    uint32_t bits = 0;
    int length = 0;
    EXPECT_TRUE(OvkZTccbCodec::GetCode(symbol, &bits, &length));
    std::string s;
    for (int i = length - 1; i >= 0; --i)
        s += ((bits >> i) & 1) ? '1' : '0';
    return s;
}

// Packs a string of '0' and '1' into bytes, most significant bit first,
// padding with zero bits.
Bytes PackBits(const std::string& bits)
{
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return out;
}

Bytes Encode(const Bytes& pixels, bool alpha)
{
    int n = static_cast<int>(pixels.size() / 4);
    Bytes out(4 * n + 1, 0xEE);
    int len = alpha ? OvkZTccbCodec::EncodeAlpha(pixels.data(), out.data(), n)
                    : OvkZTccbCodec::EncodeTile(pixels.data(), out.data(), n);
    EXPECT_GE(len, 1);
    EXPECT_LE(len, 4 * n + 1);
    out.resize(len > 0 ? len : 0);
    return out;
}

// A block whose last byte sits right before a page that may not be touched,
// so that a decoder reading or writing past its end faults.
class FencedBlock {
public:
    explicit FencedBlock(size_t size) : m_size(size)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        m_page = si.dwPageSize;
        m_pages = (size + m_page - 1) / m_page + 1;
        m_base = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, m_pages * m_page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(m_base + (m_pages - 1) * m_page, m_page, PAGE_NOACCESS, &old);
    }
    ~FencedBlock() { VirtualFree(m_base, 0, MEM_RELEASE); }
    uint8_t* Data() { return m_base + (m_pages - 1) * m_page - m_size; }

private:
    size_t m_size;
    size_t m_page = 4096;
    size_t m_pages = 0;
    uint8_t* m_base = nullptr;
};

Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

// Pictures of different character: plain, gradients, noise in one plane,
// stripes, repeated runs just below and above the run threshold.
std::vector<Bytes> SampleTiles()
{
    std::vector<Bytes> tiles;
    Bytes t(4096, 0);
    tiles.push_back(t);
    for (int i = 0; i < 1024; ++i) {
        t[4 * i] = static_cast<uint8_t>(i);
        t[4 * i + 1] = static_cast<uint8_t>(i * 3);
        t[4 * i + 2] = static_cast<uint8_t>(i / 32);
        t[4 * i + 3] = 255;
    }
    tiles.push_back(t);
    Bytes noise = RandomBytes(4096, 7);
    for (int i = 0; i < 1024; ++i) {
        t[4 * i] = noise[i] & 3;
        t[4 * i + 1] = static_cast<uint8_t>((i % 17) < 9 ? 10 : 200);
        t[4 * i + 2] = static_cast<uint8_t>((i / 9) * 7);
        t[4 * i + 3] = static_cast<uint8_t>(i < 600 ? 255 : 0);
    }
    tiles.push_back(t);
    tiles.push_back(RandomBytes(4096, 11));
    return tiles;
}

}  // namespace ovkz_tccb_codec_test
}  // namespace

TEST(OvkZTccbCodec, CodeIsCompleteAndPrefixFree)
{
    // Kraft sum exactly 1: counted in units of 2^-11.
    int sum = 0;
    for (int s = 0; s < OvkZTccbCodec::kSymbolCount; ++s) {
        uint32_t bits;
        int len;
        ASSERT_TRUE(OvkZTccbCodec::GetCode(s, &bits, &len));
        EXPECT_GE(len, 3) << s;
        EXPECT_LE(len, 11) << s;
        sum += 1 << (11 - len);
    }
    EXPECT_EQ(sum, 2048);
    for (int a = 0; a < OvkZTccbCodec::kSymbolCount; ++a) {
        std::string ca = ovkz_tccb_codec_test::CodeString(a);
        for (int b = 0; b < OvkZTccbCodec::kSymbolCount; ++b)
            if (a != b) {
                EXPECT_NE(ovkz_tccb_codec_test::CodeString(b).compare(0, ca.size(), ca), 0)
                    << a << " is a prefix of " << b;
            }
    }
    EXPECT_FALSE(OvkZTccbCodec::GetCode(257, nullptr, nullptr));
    EXPECT_FALSE(OvkZTccbCodec::GetCode(-1, nullptr, nullptr));
}

TEST(OvkZTccbCodec, CodesOfTheTable)
{
    struct Case {
        int symbol;
        const char* code;
    };
    const Case kCases[] = {
        {0, "011"},           {1, "1001"},         {2, "0001"},          {6, "111001"},        {8, "101110"},
        {12, "1100100"},      {16, "0000010"},     {18, "11000101"},     {26, "111000101"},    {36, "0011010111"},
        {44, "0101110111"},   {45, "10000000100"}, {168, "10001111111"}, {169, "10110000000"}, {200, "10110011111"},
        {208, "11000100111"}, {210, "0000101001"}, {220, "1000000001"},  {221, "001100110"},   {225, "001101010"},
        {233, "00000001"},    {241, "0000100"},    {247, "010011"},      {249, "110000"},      {251, "01000"},
        {254, "0010"},        {255, "1010"},       {256, "0011010110"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ovkz_tccb_codec_test::CodeString(c.symbol), c.code) << c.symbol;
}

TEST(OvkZTccbCodec, ZeroTileCodesToFortyFiveBytes)
{
    using namespace ovkz_tccb_codec_test;
    Bytes zero(4096, 0);
    Bytes rec = Encode(zero, false);
    ASSERT_EQ(rec.size(), 45u);
    // Per plane: the first byte, three runs of 264 (delta 0, escape, 255),
    // a run of 230 (delta 0, escape, 221) and delta 0 alone: 76 bits.
    std::string run264 = CodeString(0) + CodeString(256) + CodeString(255);
    std::string bits = run264 + run264 + run264 + CodeString(0) + CodeString(256) + CodeString(221) + CodeString(0);
    ASSERT_EQ(bits.size(), 76u);
    Bytes plane = PackBits(bits);
    Bytes expected(1, 1);
    for (int k = 0; k < 4; ++k) {
        expected.push_back(0);
        expected.insert(expected.end(), plane.begin(), plane.end());
    }
    EXPECT_EQ(rec, expected);

    Bytes back(4096, 0x55);
    EXPECT_EQ(OvkZTccbCodec::DecodeTile(back.data(), rec.data(), 1024, 45), 45);
    EXPECT_EQ(back, zero);
}

TEST(OvkZTccbCodec, RandomTileFallsBackToRaw)
{
    using namespace ovkz_tccb_codec_test;
    Bytes tile = RandomBytes(4096, 1);
    Bytes rec = Encode(tile, false);
    ASSERT_EQ(rec.size(), 4097u);
    EXPECT_EQ(rec[0], 0);
    EXPECT_EQ(0, memcmp(rec.data() + 1, tile.data(), 4096));
    Bytes back(4096);
    EXPECT_EQ(OvkZTccbCodec::DecodeTile(back.data(), rec.data(), 1024, 4097), 4097);
    EXPECT_EQ(back, tile);
}

TEST(OvkZTccbCodec, PlaneOrderIsRedGreenBlueAlpha)
{
    using namespace ovkz_tccb_codec_test;
    // Distinct first bytes in each plane: the coded record lists them in the
    // order byte 2, 1, 0, 3.
    Bytes px(4 * 64);
    for (int i = 0; i < 64; ++i) {
        px[4 * i] = 0xB0;
        px[4 * i + 1] = 0x60;
        px[4 * i + 2] = 0x20;
        px[4 * i + 3] = 0xFF;
    }
    Bytes rec = Encode(px, false);
    ASSERT_EQ(rec[0], 1);
    // 63 deltas of 0: a run of 62 (3 + 10 + 11 bits for symbol 53) and one
    // delta alone: 27 bits, 4 bytes per plane after its first byte.
    ASSERT_EQ(rec.size(), 1u + 4 * 5);
    EXPECT_EQ(rec[1], 0x20);
    EXPECT_EQ(rec[6], 0x60);
    EXPECT_EQ(rec[11], 0xB0);
    EXPECT_EQ(rec[16], 0xFF);
}

TEST(OvkZTccbCodec, OnePixelRowsAndAlpha)
{
    using namespace ovkz_tccb_codec_test;
    Bytes px = {1, 2, 3, 4};
    Bytes rec = Encode(px, false);
    EXPECT_EQ(rec, (Bytes{0, 1, 2, 3, 4}));
    Bytes alpha = Encode(px, true);
    EXPECT_EQ(alpha, (Bytes{1, 4}));
    Bytes back = {9, 9, 9, 9};
    EXPECT_EQ(OvkZTccbCodec::DecodeAlpha(back.data(), alpha.data(), 1, 2), 2);
    EXPECT_EQ(back, (Bytes{9, 9, 9, 4}));
}

TEST(OvkZTccbCodec, RunsStartAtNineEqualDeltas)
{
    using namespace ovkz_tccb_codec_test;
    // Alpha records of n pixels of one alpha: n - 1 deltas of 0, the last one
    // always coded alone. n = 10: nine deltas one by one (27 bits); n = 11:
    // a run of nine (delta, escape, symbol 0) and the last delta (19 bits).
    struct Case {
        int n;
        std::string bits;
    };
    const Case kCases[] = {
        {10, std::string() + CodeString(0) + CodeString(0) + CodeString(0) + CodeString(0) + CodeString(0) +
                 CodeString(0) + CodeString(0) + CodeString(0) + CodeString(0)},
        {11, CodeString(0) + CodeString(256) + CodeString(0) + CodeString(0)},
        {266, CodeString(0) + CodeString(256) + CodeString(255) + CodeString(0)},
        {267, CodeString(0) + CodeString(256) + CodeString(255) + CodeString(0) + CodeString(0)},
    };
    for (const Case& c : kCases) {
        Bytes px(4 * c.n, 7);
        Bytes rec = Encode(px, true);
        Bytes expected = {1, 7};
        Bytes packed = PackBits(c.bits);
        expected.insert(expected.end(), packed.begin(), packed.end());
        EXPECT_EQ(rec, expected) << c.n;
        Bytes back(4 * c.n, 0);
        EXPECT_EQ(OvkZTccbCodec::DecodeAlpha(back.data(), rec.data(), c.n, static_cast<int>(rec.size())),
                  static_cast<int>(rec.size()));
        for (int i = 0; i < c.n; ++i)
            ASSERT_EQ(back[4 * i + 3], 7) << c.n << " pixel " << i;
    }
}

TEST(OvkZTccbCodec, RoundTripsOfAssortedRuns)
{
    using namespace ovkz_tccb_codec_test;
    std::vector<Bytes> inputs = SampleTiles();
    // Rows of odd lengths, with runs of each length around the escape's range.
    for (int n : {1, 2, 3, 9, 10, 11, 31, 265, 266, 267, 530, 1000}) {
        Bytes row(4 * n);
        for (int i = 0; i < n; ++i) {
            row[4 * i] = static_cast<uint8_t>(i % 300 < 280 ? 5 : i);
            row[4 * i + 1] = static_cast<uint8_t>(i * 2);
            row[4 * i + 2] = static_cast<uint8_t>((i / 13) & 1 ? 0 : i);
            row[4 * i + 3] = static_cast<uint8_t>(255 - (i % 9 == 0));
        }
        inputs.push_back(row);
    }
    for (size_t c = 0; c < inputs.size(); ++c) {
        const Bytes& in = inputs[c];
        int n = static_cast<int>(in.size() / 4);
        Bytes rec = Encode(in, false);
        if (rec[0] == 1)
            EXPECT_LT(static_cast<int>(rec.size()), 4 * n) << c;
        else
            EXPECT_EQ(static_cast<int>(rec.size()), 4 * n + 1) << c;
        Bytes back(in.size(), 0xAB);
        EXPECT_EQ(OvkZTccbCodec::DecodeTile(back.data(), rec.data(), n, static_cast<int>(rec.size())),
                  static_cast<int>(rec.size()))
            << c;
        EXPECT_EQ(back, in) << c;

        Bytes arec = Encode(in, true);
        Bytes aback(in.size(), 0x33);
        EXPECT_EQ(OvkZTccbCodec::DecodeAlpha(aback.data(), arec.data(), n, static_cast<int>(arec.size())),
                  static_cast<int>(arec.size()))
            << c;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(aback[4 * i + 3], in[4 * i + 3]) << c;
            ASSERT_EQ(aback[4 * i], 0x33) << c;  // colour untouched
        }
    }
}

TEST(OvkZTccbCodec, DamagedRecordsStayInsideTheirBounds)
{
    using namespace ovkz_tccb_codec_test;
    // Every record of the samples, cut at every length and with flipped
    // bytes, decodes into a fenced destination from a fenced record: no read
    // past the stored length, no write past the n groups, and a damaged record
    // never answers its stored length as consumed unless it decodes whole.
    std::vector<Bytes> inputs = SampleTiles();
    std::mt19937 rng(99);
    for (const Bytes& in : inputs) {
        for (bool alpha : {false, true}) {
            Bytes rec = Encode(in, alpha);
            std::vector<Bytes> damaged;
            for (size_t cut = 1; cut < rec.size(); cut += (rec.size() > 200 ? 37 : 1))
                damaged.push_back(Bytes(rec.begin(), rec.begin() + cut));
            for (int f = 0; f < 200; ++f) {
                Bytes b = rec;
                b[rng() % b.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
                damaged.push_back(b);
            }
            for (const Bytes& d : damaged) {
                FencedBlock src(d.size());
                memcpy(src.Data(), d.data(), d.size());
                FencedBlock dst(4096);
                int len = static_cast<int>(d.size());
                int used = alpha ? OvkZTccbCodec::DecodeAlpha(dst.Data(), src.Data(), 1024, len)
                                 : OvkZTccbCodec::DecodeTile(dst.Data(), src.Data(), 1024, len);
                EXPECT_LE(used, len);
                if (d.size() < rec.size() && rec[0] == 0) {
                    EXPECT_EQ(used, -1);
                }
            }
        }
    }
}

TEST(OvkZTccbCodec, HostileRecords)
{
    using namespace ovkz_tccb_codec_test;
    uint8_t px[16] = {};
    // A run longer than the plane is cut at the n-th group and reported.
    std::string bits = CodeString(1) + CodeString(256) + CodeString(255);
    Bytes rec = {1, 10};
    Bytes packed = PackBits(bits);
    rec.insert(rec.end(), packed.begin(), packed.end());
    FencedBlock dst(16);
    memset(dst.Data(), 0, 16);
    EXPECT_EQ(OvkZTccbCodec::DecodeAlpha(dst.Data(), rec.data(), 4, static_cast<int>(rec.size())), -1);
    EXPECT_EQ(dst.Data()[15], 13);
    // Unknown flags, empty records, bad counts.
    Bytes flag2 = {2, 0, 0, 0, 0};
    EXPECT_EQ(OvkZTccbCodec::DecodeTile(px, flag2.data(), 1, 5), -1);
    EXPECT_EQ(OvkZTccbCodec::DecodeTile(px, flag2.data(), 1, 0), -1);
    EXPECT_EQ(OvkZTccbCodec::DecodeTile(px, flag2.data(), 0, 5), -1);
    EXPECT_EQ(OvkZTccbCodec::EncodeTile(px, px, 0), 0);
    // A raw record shorter than its groups is refused.
    Bytes raw = {0, 1, 2, 3};
    EXPECT_EQ(OvkZTccbCodec::DecodeTile(px, raw.data(), 1, 4), -1);
    Bytes rawAlpha = {0, 1, 2};
    EXPECT_EQ(OvkZTccbCodec::DecodeAlpha(px, rawAlpha.data(), 3, 3), -1);
}
