// The PCX codec: the line coder's figures, lines whose runs cross their
// ends or whose codes run out, the DCX page table and page decoding.
#include "OvkBGPcx.h"

#include "OvkBMDevice.h"
#include "OvkZDIB.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <stdint.h>
#include <vector>

namespace {
namespace ovkbg_pcx_codec_test {

std::vector<uint8_t> EncodeLine(const std::vector<uint8_t>& line)
{
    std::vector<uint8_t> out(line.size() * 2 + 1);
    out.resize(static_cast<size_t>(OvkBGPcxCodec::EncodeLine(line.data(), out.data(), static_cast<int>(line.size()))));
    return out;
}

// A PCX page: header, coded data and whatever follows.
std::vector<uint8_t> Page(int width, int height, int bits, int planes, int bytesPerLine,
                          const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> f(128 + data.size(), 0);
    std::copy(data.begin(), data.end(), f.begin() + 128);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = static_cast<uint8_t>(bits);
    f[8] = static_cast<uint8_t>(width - 1);
    f[9] = static_cast<uint8_t>((width - 1) >> 8);
    f[10] = static_cast<uint8_t>(height - 1);
    f[11] = static_cast<uint8_t>((height - 1) >> 8);
    f[12] = 200;
    f[14] = 100;
    f[65] = static_cast<uint8_t>(planes);
    f[66] = static_cast<uint8_t>(bytesPerLine);
    f[67] = static_cast<uint8_t>(bytesPerLine >> 8);
    return f;
}

bool Decode(const std::vector<uint8_t>& page, OvkZDIB* dib)
{
    OvkBMRead_Mem stream;
    stream.Open(nullptr, page.data(), static_cast<int>(page.size()));
    OvkBGPcxCodec codec;
    codec.SetStream(&stream);
    return codec.ReadImage(dib, static_cast<int>(page.size()));
}

}  // namespace ovkbg_pcx_codec_test
}  // namespace

TEST(OvkBGPcxCodec, EncodeLineFigures)
{
    using namespace ovkbg_pcx_codec_test;
    EXPECT_EQ(EncodeLine({5, 5, 5}), (std::vector<uint8_t>{195, 5}));
    EXPECT_EQ(EncodeLine({200}), (std::vector<uint8_t>{193, 200}));
    EXPECT_EQ(EncodeLine({64}), (std::vector<uint8_t>{193, 64}));
    EXPECT_EQ(EncodeLine({63}), (std::vector<uint8_t>{63}));
    EXPECT_EQ(EncodeLine(std::vector<uint8_t>(70, 9)), (std::vector<uint8_t>{255, 9, 199, 9}));
    EXPECT_EQ(EncodeLine({1, 2, 2, 250}), (std::vector<uint8_t>{1, 194, 2, 193, 250}));
    std::vector<uint8_t> worst(50);
    for (size_t i = 0; i < worst.size(); ++i)
        worst[i] = static_cast<uint8_t>(200 + i % 2);
    EXPECT_EQ(EncodeLine(worst).size(), 100u) << "at most twice the length";
}

TEST(OvkBGPcxCodec, DecodeLineCarriesRunsAcrossLines)
{
    OvkBGPcxCodec c;
    c.SetPlanes(1);
    c.SetBytesPerLine(4);
    {
        // 196 7 fills a line of 4 and the next code is read ahead.
        const uint8_t codes[] = {196, 7, 3, 5, 5, 5};
        uint8_t line[4] = {};
        bool complete = false;
        EXPECT_EQ(c.DecodeLine(codes, sizeof codes, line, &complete), 3);
        EXPECT_TRUE(complete);
        EXPECT_EQ(std::vector<uint8_t>(line, line + 4), (std::vector<uint8_t>{7, 7, 7, 7}));
        EXPECT_EQ(c.DecodeLine(codes + 3, 3, line, &complete), 3);
        EXPECT_EQ(std::vector<uint8_t>(line, line + 4), (std::vector<uint8_t>{3, 5, 5, 5}));
    }
    {
        // A run of 6 into lines of 4: the last two bytes start the next line.
        c.ClearRunState();
        const uint8_t codes[] = {198, 1, 2, 3};
        uint8_t line[4] = {};
        bool complete = false;
        EXPECT_EQ(c.DecodeLine(codes, sizeof codes, line, &complete), 2);
        EXPECT_EQ(std::vector<uint8_t>(line, line + 4), (std::vector<uint8_t>{1, 1, 1, 1}));
        EXPECT_EQ(c.DecodeLine(codes + 2, 2, line, &complete), 2);
        EXPECT_TRUE(complete);
        EXPECT_EQ(std::vector<uint8_t>(line, line + 4), (std::vector<uint8_t>{1, 1, 2, 3}));
    }
    {
        // Codes that end early, or a run code without its byte.
        c.ClearRunState();
        const uint8_t codes[] = {1, 2, 200};
        uint8_t line[6] = {0, 0, 0, 0, 0xEE, 0xEE};
        bool complete = true;
        EXPECT_EQ(c.DecodeLine(codes, sizeof codes, line, &complete), 3);
        EXPECT_FALSE(complete);
        EXPECT_EQ(line[4], 0xEE) << "nothing written past the line";
    }
}

TEST(OvkBGDcxTable, PageCountAndOffsets)
{
    OvkBGDcxTable t;
    t.SetMagic();
    EXPECT_TRUE(t.SetOffset(0, 4100));
    EXPECT_TRUE(t.SetOffset(1, 5000));
    EXPECT_TRUE(t.SetOffset(3, 7000));
    EXPECT_FALSE(t.SetOffset(1024, 1));
    EXPECT_FALSE(t.SetOffset(-1, 1));
    std::vector<uint8_t> bytes(OvkBGDcxTable::kBytes);
    t.Save(bytes.data());
    EXPECT_EQ(bytes[0], 0xB1);
    EXPECT_EQ(bytes[3], 0x3A);
    OvkBGDcxTable u;
    ASSERT_TRUE(u.Load(bytes.data()));
    EXPECT_EQ(u.GetPageCount(), 2) << "the third offset is 0";
    EXPECT_EQ(u.GetOffset(1), 5000u);
    EXPECT_EQ(u.GetOffset(3), 7000u);
    EXPECT_EQ(u.GetOffset(1024), 0u);
    bytes[0] ^= 1;
    EXPECT_FALSE(u.Load(bytes.data()));
}

TEST(OvkBGPcxCodec, PageLayoutsAndPalettes)
{
    using namespace ovkbg_pcx_codec_test;
    OvkZDIB dib;
    // Four planes of one bit: pixel bits from planes 0..3.
    {
        // Planes 0x80, 0x40, 0x00, 0xC0: pixel 0 is 1 | 8 = 9, pixel 1 is 2 | 8 = 10.
        std::vector<uint8_t> page = Page(2, 1, 1, 4, 1, {0x80, 0x40, 0x00, 193, 0xC0});
        page[16 + 9 * 3] = 11;  // palette entry 9: red 11
        ASSERT_TRUE(Decode(page, &dib));
        EXPECT_EQ(dib.GetBitCount(), 4);
        EXPECT_EQ(dib.GetRowPtr(0)[0], 0x9A);
        unsigned int q = 0;
        ASSERT_TRUE(dib.GetPaletteEntry(9, &q));
        EXPECT_EQ(q, 11u << 16);
        unsigned int dpiX = 0, dpiY = 0;
        dib.GetResolution(&dpiX, &dpiY);
        EXPECT_EQ(dpiX, 200u);
        EXPECT_EQ(dpiY, 100u);
    }
    // One plane of four bits is refused; so are 2 planes of 8 bits.
    EXPECT_FALSE(Decode(Page(2, 1, 4, 1, 1, {0x12}), &dib));
    EXPECT_FALSE(dib.IsValid());
    EXPECT_FALSE(Decode(Page(2, 1, 8, 2, 2, {1, 2, 3, 4}), &dib));
    // Planes too short for the width, a version above 5, a zero or negative size.
    EXPECT_FALSE(Decode(Page(9, 1, 8, 1, 8, std::vector<uint8_t>(9, 1)), &dib));
    std::vector<uint8_t> v6 = Page(1, 1, 8, 1, 1, {1});
    v6[1] = 6;
    EXPECT_FALSE(Decode(v6, &dib));
    std::vector<uint8_t> flipped = Page(1, 1, 8, 1, 1, {1});
    flipped[4] = 5;  // xmin above xmax
    EXPECT_FALSE(Decode(flipped, &dib));
    // Data that end before the last line.
    EXPECT_FALSE(Decode(Page(4, 3, 8, 1, 4, {196, 1, 196, 2, 195}), &dib));
    // Data that ask for more rows than the file could hold.
    EXPECT_FALSE(Decode(Page(60000, 60000, 8, 1, 60000, {255, 1}), &dib));

    // 8 bits: the trailer's palette when the byte 769 bytes before the end is 12.
    std::vector<uint8_t> data = {5, 6, 7, 8};
    std::vector<uint8_t> trailer(769, 0);
    trailer[0] = 12;
    trailer[1 + 3 * 7] = 40;  // entry 7: red 40, green 50, blue 60
    trailer[2 + 3 * 7] = 50;
    trailer[3 + 3 * 7] = 60;
    data.insert(data.end(), trailer.begin(), trailer.end());
    ASSERT_TRUE(Decode(Page(2, 2, 8, 1, 2, data), &dib));
    unsigned int q = 0;
    ASSERT_TRUE(dib.GetPaletteEntry(7, &q));
    EXPECT_EQ(q, 60u | 50u << 8 | 40u << 16);
    EXPECT_EQ(dib.GetRowPtr(1)[1], 8);
    // Without the 12 the palette stays unset.
    data[4] = 11;
    ASSERT_TRUE(Decode(Page(2, 2, 8, 1, 2, data), &dib));
    ASSERT_TRUE(dib.GetPaletteEntry(7, &q));
    EXPECT_EQ(q, 0u);
    // A page too short to hold a trailer never takes one, whatever its bytes.
    std::vector<uint8_t> shortPage = Page(2, 2, 8, 1, 2, {12, 6, 7, 8, 12, 1, 2, 3});
    ASSERT_TRUE(Decode(shortPage, &dib));
    ASSERT_TRUE(dib.GetPaletteEntry(0, &q));
    EXPECT_EQ(q, 0u);

    // 24 bits: red, green and blue planes become blue, green, red pixels.
    ASSERT_TRUE(Decode(Page(2, 1, 8, 3, 2, {1, 2, 3, 4, 5, 6}), &dib));
    EXPECT_EQ(std::vector<uint8_t>(dib.GetRowPtr(0), dib.GetRowPtr(0) + 6), (std::vector<uint8_t>{5, 3, 1, 6, 4, 2}));
    // 1 bit: black and white.
    ASSERT_TRUE(Decode(Page(10, 1, 1, 1, 2, {0xA5, 0x40}), &dib));
    EXPECT_EQ(dib.GetRowPtr(0)[0], 0xA5);
    ASSERT_TRUE(dib.GetPaletteEntry(1, &q));
    EXPECT_EQ(q, 0xFFFFFFu);
}
