// The 24/32-bit row reader over BMP pictures of every depth and over
// readers that mark transparency or deliver inverted CMYK.
#include "OvkBGIOR24.h"

#include "BmpTestSupport.h"
#include "OvkBGAttr.h"
#include "OvkBGBmp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using bmp_test::Picture;

namespace {
namespace ovkb_gior24_test {

// Expected blue, green, red of pixel x in a row of the picture.
void Expected(const Picture& p, int row, int x, uint8_t bgr[3])
{
    // The expected value is worked out from the picture's raw row bytes and colour table, without
    // calling the reader, so a mistake in the reader cannot hide in both sides of the comparison.
    const int bits = p.Bits();
    const std::vector<uint8_t>& r = p.rows[static_cast<size_t>(row)];
    // The colour table follows the 40-byte header. Pictures of 16 and 32 bits have 12 bytes of
    // masks there, but only the branch for 8 bits or less reads through this pointer.
    const uint8_t* palette = p.info.data() + 40 + ((bits == 16 || bits == 32) ? 12 : 0);
    if (bits <= 8) {
        const int per = 8 / bits;
        // Pixels are packed from the high bits down. With 4 bits and x = 5, per is 2, the byte is
        // 2 and the shift is 8 - 4 - 4 = 0, the low half. With 1 bit and x = 10, the byte is 1 and
        // the shift is 8 - 1 - 2 = 5.
        const int index = (r[static_cast<size_t>(x / per)] >> (8 - bits - (x % per) * bits)) & ((1 << bits) - 1);
        // Table entries are four bytes apart, blue first; the fourth byte is not part of the
        // colour.
        memcpy(bgr, palette + index * 4, 3);
    } else if (bits == 16) {
        // The low byte comes first. The 5-6-5 fields are only shifted up, with no copying of high
        // bits into the low ones, so a full red of 31 gives 248 and a full green of 63 gives 252.
        // The reader has to round the same way for the exact comparison to hold.
        const unsigned v = r[static_cast<size_t>(x) * 2] | (r[static_cast<size_t>(x) * 2 + 1] << 8);
        bgr[2] = static_cast<uint8_t>(((v >> 11) & 31) << 3);
        bgr[1] = static_cast<uint8_t>(((v >> 5) & 63) << 2);
        bgr[0] = static_cast<uint8_t>((v & 31) << 3);
    } else {
        memcpy(bgr, r.data() + static_cast<size_t>(x) * (bits / 8), 3);
    }
}

// A BMP reader that names transparent palette index 2, as the GIF reader does.
class TransparentBmp : public OvkBGIOR_BMP {
public:
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override
    {
        // Both answers are needed together: this key says that there is a transparent colour, the
        // next one says which index it is. A failing SetLong becomes -2.
        if (key == kOvkBGAttrTransparent)
            return value->SetLong(1, key) == 0 ? 0 : -2;
        if (key == kOvkBGAttrTransparentColour)
            return value->SetLong(2, key) == 0 ? 0 : -2;
        return OvkBGIOR_BMP::GetAttribute(key, value);
    }
};

// One 2-pixel row of 32-bit inverted CMYK (compression 4).
class CmykReader : public OvkBGIOR {
public:
    int GetVersion() override { return 769; }
    OvkBResult GetName(char* b) override
    {
        b[0] = 0;
        return 0;
    }
    OvkBResult SetOutputSize(int, int) override { return 0; }
    OvkBResult GetImageDimensions(int* w, int* h, int) override
    {
        *w = 2;
        *h = 1;
        return 0;
    }
    int GetBitmapInfoSize() override { return 40; }
    OvkBResult CopyBitmapInfo(void* d) override
    {
        BITMAPINFOHEADER h = {};
        h.biSize = 40;
        h.biWidth = 2;
        h.biHeight = -1;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = 4;
        memcpy(d, &h, 40);
        return 0;
    }
    void* ReadLines(int count, int* done, void* destination) override
    {
        // The row counter is the only state: StartRead sets it to 0, the first read to 1, and from
        // then on a read answers null with a count of -1.
        if (GetCurrentRow() >= 1) {
            *done = -1;
            return nullptr;
        }
        SetCurrentRow(1);
        *done = count;
        if (destination) {
            // Eight bytes go out whatever count is, so a destination must have room for the whole
            // row.
            memcpy(destination, m_row, 8);
            return destination;
        }
        // Without a destination the caller gets the reader's own constant row and must not write
        // to it; the cast is there only because the interface returns void*.
        return const_cast<uint8_t*>(m_row);
    }
    OvkBResult StartRead() override
    {
        SetCurrentRow(0);
        return 0;
    }
    int GetInfoTextCount() override { return 0; }
    OvkBResult GetInfoText(int, OvkBGAttrValue*) override { return -1; }
    OvkBResult GetAttribute(uint32_t, OvkBGAttrValue*) override { return -1; }

private:
    const uint8_t m_row[8] = {0, 255, 255, 255, 255, 255, 255, 200};  // C M Y K, twice
};

}  // namespace ovkb_gior24_test
}  // namespace

TEST(OvkBGIOR24, OutputBits)
{
    OvkBGIOR24 r;
    EXPECT_EQ(r.GetOutputBits(), 24);
    // A refused depth leaves the earlier setting in place, which the check for 24 after the two
    // failures proves.
    EXPECT_EQ(r.SetOutputBits(16), kOvkBBadArgument);
    EXPECT_EQ(r.SetOutputBits(8), kOvkBBadArgument);
    EXPECT_EQ(r.GetOutputBits(), 24);
    // The low byte 0x20 is 32 bits; the bit above it stays part of the setting and comes back from
    // GetOutputBits.
    EXPECT_EQ(r.SetOutputBits(0x8020), 0);
    EXPECT_EQ(r.GetOutputBits(), 0x8020);
    // A null destination is reported even though nothing is open, so that check comes before the
    // one for an open reader.
    EXPECT_EQ(r.CopyBitmapInfo(nullptr), kOvkBNullDestination);
    char info[64];
    EXPECT_EQ(r.CopyBitmapInfo(info), kOvkBFailed) << "nothing open";
    EXPECT_EQ(r.GetBitmapInfoSize(), 0);
}

TEST(OvkBGIOR24, ConvertsEveryDepth)
{
    OvkBGIORAccess readers;
    struct Out {
        int bits;
        int infoSize;
    };
    // Plain 32 bits describes itself with 40 + 12 = 52 bytes, a header and three colour masks.
    // With 0x8020 the pixels are the same but the header stays at 40 bytes and BI_RGB.
    const Out kOuts[] = {{24, 40}, {32, 52}, {0x8020, 40}};
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        const Picture p = bmp_test::MakePicture(13, 5, bits, 70u + bits);
        const std::vector<uint8_t> file = bmp_test::BmpFileOf(p, bits == 8);
        for (const Out& o : kOuts) {
            OvkBGIOR24 r;
            ASSERT_EQ(r.SetOutputBits(o.bits), 0);
            ASSERT_EQ(r.OpenMemory(file.data(), static_cast<int>(file.size()), 0, &readers), 0);
            // Only the low byte is the depth: 0x8020 & 0xFF is 32.
            const int plain = o.bits & 0xFF;
            EXPECT_EQ(r.GetWidth(), 13);
            EXPECT_EQ(r.GetHeight(), 5);
            ASSERT_EQ(r.GetBitmapInfoSize(), o.infoSize) << bits << " to " << o.bits;
            std::vector<uint8_t> info(static_cast<size_t>(o.infoSize));
            ASSERT_EQ(r.CopyBitmapInfo(info.data()), 0);
            const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
            EXPECT_EQ(h->biBitCount, plain);
            // The height is negative at every output depth, meaning that the top row comes first.
            EXPECT_EQ(h->biHeight, -5);
            EXPECT_EQ(h->biXPelsPerMeter, 2835) << "the source's resolution";
            EXPECT_EQ(h->biCompression, static_cast<DWORD>(o.infoSize == 52 ? BI_BITFIELDS : BI_RGB));
            const int rowBytes = r.GetBytesPerLine();
            // Rows are padded to four bytes. At 24 bits, 13 * 24 + 31 = 343, 343 / 32 = 10 and 10
            // * 4 = 40 bytes for 39 bytes of pixels; at 32 bits the row is exactly 52.
            EXPECT_EQ(rowBytes, (13 * plain + 31) / 32 * 4);
            EXPECT_EQ(r.GetImageBytes(), rowBytes * 5);
            for (int y = 0; y < 5; ++y) {
                // The fill value makes bytes that the reader leaves unwritten show up in the
                // comparisons below.
                std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0xCD);
                int done = 0;
                ASSERT_NE(r.ReadLines(1, &done, row.data()), nullptr) << bits << " row " << y;
                ASSERT_EQ(done, 1);
                // When source and output depth agree the whole row is compared, padding and fourth
                // bytes included. A 32-bit source takes this path for both 32 and 0x8020.
                if (bits == plain) {
                    EXPECT_EQ(row, p.rows[static_cast<size_t>(y)]) << "passed through untouched";
                    continue;
                }
                for (int x = 0; x < 13; ++x) {
                    uint8_t bgr[3];
                    ovkb_gior24_test::Expected(p, y, x, bgr);
                    const uint8_t* q = row.data() + x * (plain / 8);
                    EXPECT_EQ(memcmp(q, bgr, 3), 0) << bits << " to " << o.bits << " at " << x << "," << y;
                    if (plain == 32) {
                        EXPECT_EQ(q[3], 255) << "opaque";
                    }
                }
            }
            // The start value 7 is neither of the expected answers, so the call must have stored
            // the count itself.
            int done = 7;
            uint8_t spare[256];
            // The end of the picture looks different on the two paths: passing through gives the
            // source's null and -1, converting gives the caller's buffer and a count of 0. A
            // caller therefore has to look at the count, not only at the pointer.
            EXPECT_EQ(r.ReadLines(1, &done, spare), bits == plain ? nullptr : spare);
            EXPECT_EQ(done, bits == plain ? -1 : 0) << "past the last row";
        }
    }
}

TEST(OvkBGIOR24, RowsWithoutABufferOfTheCaller)
{
    OvkBGIORAccess readers;
    const Picture p = bmp_test::MakePicture(6, 4, 4, 9);
    const std::vector<uint8_t> file = bmp_test::BmpFileOf(p, false);
    OvkBGIOR24 r;
    ASSERT_EQ(r.OpenMemory(file.data(), static_cast<int>(file.size()), 0, &readers), 0);
    int done = 0;
    // With a null destination the rows lie one after another in memory that the test neither
    // supplies nor frees.
    const uint8_t* rows = static_cast<const uint8_t*>(r.ReadLines(3, &done, nullptr));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(done, 3);
    uint8_t bgr[3];
    ovkb_gior24_test::Expected(p, 2, 5, bgr);
    // Row 2, pixel 5: a row of 6 * 3 = 18 bytes is padded to 20, so the pixel starts at 2 * 20 + 5
    // * 3 = 55.
    EXPECT_EQ(memcmp(rows + 2 * r.GetBytesPerLine() + 15, bgr, 3), 0);
}

TEST(OvkBGIOR24, TransparentIndexBecomesAlphaZero)
{
    Picture p = bmp_test::MakePicture(16, 3, 4, 31);
    // The high half of byte 3 is pixel 6 and the low half pixel 7, which gets index 5. Setting it
    // by hand guarantees at least one transparent pixel.
    p.rows[1][3] = 0x25;  // index 2 at (6, 1)
    const std::vector<uint8_t> file = bmp_test::BmpFileOf(p, false);
    for (int bits : {32, 24}) {
        // The stream and the reader are declared before r and so outlive it.
        OvkBMRead_Mem stream;
        ASSERT_EQ(stream.Open(nullptr, file.data(), static_cast<int>(file.size())), 0);
        ovkb_gior24_test::TransparentBmp reader;
        reader.SetStream(&stream);
        OvkBGIOR24 r;
        ASSERT_EQ(r.SetOutputBits(bits), 0);
        r.SetReader(&reader);
        ASSERT_EQ(r.OpenReader(nullptr, nullptr, 0), 0);
        int transparent = 0;
        for (int y = 0; y < 3; ++y) {
            std::vector<uint8_t> row(static_cast<size_t>(r.GetBytesPerLine()));
            int done = 0;
            ASSERT_NE(r.ReadLines(1, &done, row.data()), nullptr);
            // At 24 bits there is no alpha byte to look at, so the loop body is skipped and only
            // the reading itself is tested.
            for (int x = 0; bits == 32 && x < 16; ++x) {
                // Even pixels sit in the high half of the byte, odd ones in the low half.
                const int index = (p.rows[static_cast<size_t>(y)][static_cast<size_t>(x / 2)] >> (x % 2 ? 0 : 4)) & 15;
                EXPECT_EQ(row[static_cast<size_t>(x) * 4 + 3], index == 2 ? 0 : 255) << x << "," << y;
                transparent += index == 2;
            }
        }
        if (bits == 32) {
            EXPECT_GT(transparent, 0) << "the fixture holds the transparent index";
        }
        // Close comes first, while the reader is still attached. Detaching it then keeps the
        // destructor of r away from an object on the stack.
        r.Close();
        r.SetReader(nullptr);
    }
}

TEST(OvkBGIOR24, InvertedCmyk)
{
    for (int bits : {24, 32}) {
        ovkb_gior24_test::CmykReader reader;
        OvkBMRead_Mem stream;
        // The block only gives the stream something to open; CmykReader takes its row from m_row
        // and never reads the stream.
        const char block[4] = {};
        stream.Open(nullptr, block, 4);
        reader.SetStream(&stream);
        OvkBGIOR24 r;
        ASSERT_EQ(r.SetOutputBits(bits), 0);
        r.SetReader(&reader);
        ASSERT_EQ(r.OpenReader(nullptr, nullptr, 0), 0);
        // Eight bytes fit both depths: 2 * 3 = 6 padded to 8, and 2 * 4 = 8.
        std::vector<uint8_t> row(8, 0xCD);
        int done = 0;
        ASSERT_NE(r.ReadLines(1, &done, row.data()), nullptr);
        const int step = bits / 8;
        // C 0, M 255, Y 255, K 255: no cyan ink, full magenta and yellow.
        EXPECT_EQ(row[0], 255);
        // Blue comes from Y, green from M and red from C. Here K is 255, so each colour keeps its
        // own value: 255 + 255 - 255 = 255, and 0 + 255 - 255 = 0 for red.
        EXPECT_EQ(row[1], 255);
        EXPECT_EQ(row[2], 0);
        // C 255, M 255, Y 255, K 200: F(x, k) = max(0, x + k - 255).
        EXPECT_EQ(row[static_cast<size_t>(step)], 200);
        // Blue and red of the second pixel are both 255 + 200 - 255 = 200, so K darkens each
        // channel by the same rule.
        EXPECT_EQ(row[static_cast<size_t>(step) + 2], 200);
        if (bits == 32) {
            EXPECT_EQ(row[3], 255);
        }
        r.Close();
        r.SetReader(nullptr);
    }
}
