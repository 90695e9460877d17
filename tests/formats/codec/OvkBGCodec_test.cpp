// Default behaviour of the codec bases, through small codecs that answer
// what a test sets.
#include "OvkBGCodec.h"

#include "OvkBGBitmap.h"

#include <gtest/gtest.h>
#include <string.h>
#include <vector>

namespace {
namespace ovkbg_codec_test {

// Answers the base's virtual calls from its public fields, so a test changes depth, pixel kind or
// palette size between calls and watches what the base class derives from them.
class FakeDecoder : public OvkBGDecodeBase {
public:
    int width = 3, height = 2, bits = 24, kind = 0, palette = 0;
    // Only IsOpen reads this; Open and Close leave it alone, so a test closes the decoder by
    // clearing it.
    bool open = true;

    int Open() override { return 0; }
    int Close() override { return 0; }
    bool IsOpen() override { return open; }
    bool IsFormat() override { return false; }
    int GetImageInfo(int* w, int* h, int* rowBytes, int* b, int* k, int image, int level) override
    {
        if (!ValidImageLevel(image, level))
            return kOvkBGBadArgument;
        // Rows are padded to 32 bits: 3 pixels of 24 bits are 72 bits, which gives 12 bytes.
        OvkBGFillImageInfo(w, h, rowBytes, b, k, width, height, (width * bits + 31) / 32 * 4, bits, kind);
        return 0;
    }
    int GetAttribute(int type, void* data, int, int, int) override
    {
        if (type == kOvkBGCodecResolution) {
            OvkBGResolution* r = static_cast<OvkBGResolution*>(data);
            // The two axes differ so that a swap would show in the header, where they become 2834
            // and 3779 per metre.
            r->unit = OvkBGResolution::kPerInch;
            r->horizontal = 72;
            r->vertical = 96;
            return 0;
        }
        if (type == kOvkBGCodecMasks) {
            // These are 5-5-5 masks, unlike the 5-6-5 ones OvkBGColorMasks sets for 16 bits, so
            // finding 0x7C00 in the output proves that the decoder was asked.
            const DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
            memcpy(data, masks, 12);
            return 0;
        }
        return kOvkBGBadArgument;
    }
    int BeginRead(int, int) override { return 0; }
    int EndRead() override { return 0; }
    bool IsReading() override { return false; }
    int ReadLine(void*) override { return 0; }
    int GetLine() override { return 0; }
    int SetLine(int) override { return 0; }
    int GetPaletteCount(int, int) override { return palette; }
    int GetPalette(void* destination, int, int) override
    {
        // All of its entries, whatever the header holds: entry i is i + 1.
        unsigned char* out = static_cast<unsigned char*>(destination);
        // Writes 4 × palette bytes without regard to the depth, so the destination must have room
        // for all entries.
        for (int i = 0; i < palette; ++i) {
            memset(out + 4 * i, 0, 4);
            out[4 * i] = static_cast<unsigned char>(i + 1);
        }
        return 0;
    }

protected:
    int ReadHeader() override { return 0; }
    int Reset() override { return 0; }
    int ResetRead() override { return 0; }
};

// Records what the base's SetBitmapInfo passes on to SetImageInfo, SetAttribute and SetPalette,
// for the tests to inspect afterwards.
class FakeEncoder : public OvkBGEncodeBase {
public:
    int width = 0, height = 0, bits = 0;
    std::vector<unsigned char> palette;
    DWORD masks[3] = {};
    OvkBGResolution resolution;

    int Open(int) override { return 0; }
    int Close() override { return 0; }
    bool IsOpen() override { return true; }
    int SetImageInfo(int w, int h, int b, int image) override
    {
        // Refusing other images lets a test see whether SetBitmapInfo hands this result back to
        // its caller.
        if (image != 0)
            return kOvkBGBadArgument;
        width = w;
        height = h;
        bits = b;
        return 0;
    }
    int GetImageInfo(int* w, int* h, int* rowBytes, int* b, int* k, int, int) override
    {
        OvkBGFillImageInfo(w, h, rowBytes, b, k, width, height, (width * bits + 31) / 32 * 4, bits, 0);
        return 0;
    }
    int SetAttribute(int type, const void* data, int, int, int) override
    {
        if (type == kOvkBGCodecMasks)
            memcpy(masks, data, 12);
        if (type == kOvkBGCodecResolution)
            resolution = *static_cast<const OvkBGResolution*>(data);
        return 0;
    }
    // With every attribute refused, the base has no resolution to put into the bitmap information
    // it builds.
    int GetAttribute(int, void*, int, int, int) override { return kOvkBGBadArgument; }
    int WriteLine(const void*) override { return 0; }
    int GetRowBytes() override { return 0; }
    int BeginWrite(int) override { return 0; }
    int EndWrite() override { return 0; }
    bool IsWriting() override { return false; }
    int GetLine() override { return 0; }
    int SetPalette(const void* bytes, int count) override
    {
        const unsigned char* b = static_cast<const unsigned char*>(bytes);
        // The count is in bytes, four to an entry, which is why GetPaletteCount divides by 4.
        palette.assign(b, b + count);
        return 0;
    }
    int GetPaletteCount(int, int) override { return static_cast<int>(palette.size() / 4); }
};

// The vector must hold at least the 40 bytes of the header.
const BITMAPINFOHEADER* InfoHeader(const std::vector<unsigned char>& v)
{
    return reinterpret_cast<const BITMAPINFOHEADER*>(v.data());
}

}  // namespace ovkbg_codec_test
}  // namespace

TEST(OvkBGDecodeBase, CountsAndSizes)
{
    ovkbg_codec_test::FakeDecoder d;
    EXPECT_EQ(d.GetImageCount(), 1);
    EXPECT_EQ(d.GetLevelCount(0), 1);
    // The base knows one image, so index 1 is already out of range.
    EXPECT_EQ(d.GetLevelCount(1), kOvkBGBadArgument);
    EXPECT_EQ(d.GetLevelCount(-1), kOvkBGBadArgument);
    EXPECT_EQ(d.SetAttribute(1, nullptr, 0, 0, -1), -1);
    EXPECT_EQ(d.ReservedQuery(0, 0, 0, 0), -1);
    EXPECT_TRUE(d.UsesFio());
    EXPECT_FALSE(d.NeedsFileImage());
    EXPECT_TRUE(d.IsListedByExtension());
    EXPECT_EQ(d.GetBitmapInfoSize(0, -1), 40);
    d.bits = 8;
    d.palette = 256;
    // 40 + 256 × 4.
    EXPECT_EQ(d.GetBitmapInfoSize(0, -1), 1064);
    EXPECT_TRUE(d.HasPalette(0, -1));
    EXPECT_FALSE(d.HasPalette(1, -1));
    d.bits = 32;
    d.palette = 0;
    // In a decoder the pixel kind, not the depth, adds the 12 bytes of masks: the same 32 bits
    // without it give 40 again below.
    d.kind = kOvkBGBitFieldPixels;
    EXPECT_EQ(d.GetBitmapInfoSize(0, -1), 52);
    d.kind = 0;
    EXPECT_EQ(d.GetBitmapInfoSize(0, -1), 40);
    // An unsupported depth gives size 0, not an error code, so callers must test for 0 before
    // allocating.
    d.bits = 12;
    EXPECT_EQ(d.GetBitmapInfoSize(0, -1), 0);
    d.open = false;
    // A supported depth is restored so that the 0 below can only come from the closed decoder.
    d.bits = 24;
    EXPECT_EQ(d.GetBitmapInfoSize(0, -1), 0);
    EXPECT_EQ(d.GetImageCount(), kOvkBGNotOpen);
    EXPECT_EQ(d.GetLevelCount(0), kOvkBGNotOpen);
    unsigned char info[64];
    EXPECT_EQ(d.GetBitmapInfo(info, 0, -1), kOvkBGNotOpen);
    EXPECT_EQ(d.GetPalette(info, 0, -1), 0) << "the fake copies its own";
}

TEST(OvkBGDecodeBase, BitmapInfoByDepth)
{
    using namespace ovkbg_codec_test;
    FakeDecoder d;
    // Larger than the biggest information block here, 1064 bytes, and filled with a marker that
    // reveals any byte written past the reported size.
    std::vector<unsigned char> info(2000, 0xEE);
    EXPECT_EQ(d.GetBitmapInfo(nullptr, 0, -1), kOvkBGBadArgument);
    EXPECT_EQ(d.GetBitmapInfo(info.data(), 2, -1), kOvkBGBadArgument);
    ASSERT_EQ(d.GetBitmapInfo(info.data(), 0, -1), 0);
    EXPECT_EQ(InfoHeader(info)->biSizeImage, 24u) << "24 bits, 3 x 2";
    // The height is negative because the rows run from the top down.
    EXPECT_EQ(InfoHeader(info)->biHeight, -2);
    EXPECT_EQ(InfoHeader(info)->biXPelsPerMeter, 2834) << "72 per inch";
    EXPECT_EQ(InfoHeader(info)->biYPelsPerMeter, 3779) << "96 per inch";

    // 16 bits with bit fields: the masks follow, the rows are 2 bytes a pixel.
    d.bits = 16;
    d.kind = kOvkBGBitFieldPixels;
    ASSERT_EQ(d.GetBitmapInfo(info.data(), 0, -1), 0);
    EXPECT_EQ(InfoHeader(info)->biCompression, static_cast<DWORD>(BI_BITFIELDS));
    // Three 16-bit pixels take 6 bytes, padded to 8.
    EXPECT_EQ(InfoHeader(info)->biSizeImage, 16u) << "row bytes 8 times 2 rows";
    DWORD masks[3];
    memcpy(masks, info.data() + 40, 12);
    EXPECT_EQ(masks[0], 0x7C00u);

    // A 16-colour palette at 4 and 8 bits declares 16 and carries 16.
    for (int bits : {4, 8}) {
        d.bits = bits;
        d.kind = 0;
        // At 8 bits the default would be 256 entries; the decoder's own count of 16 wins.
        d.palette = 16;
        const int size = d.GetBitmapInfoSize(0, -1);
        EXPECT_EQ(size, 40 + 64);
        std::fill(info.begin(), info.end(), 0xEE);
        ASSERT_EQ(d.GetBitmapInfo(info.data(), 0, -1), 0);
        EXPECT_EQ(InfoHeader(info)->biClrUsed, 16u) << bits;
        // Entry 15, the last, carries 16 in its first byte.
        EXPECT_EQ(info[40 + 15 * 4], 16);
        EXPECT_EQ(info[static_cast<size_t>(size)], 0xEE) << "nothing past the size";
    }
    // No palette at 8 bits: room for the default 256, zeroed.
    d.bits = 8;
    d.palette = 0;
    EXPECT_EQ(d.GetBitmapInfoSize(0, -1), 1064);
    std::fill(info.begin(), info.end(), 0xEE);
    ASSERT_EQ(d.GetBitmapInfo(info.data(), 0, -1), 0);
    EXPECT_EQ(InfoHeader(info)->biClrUsed, 256u);
    EXPECT_EQ(info[1063], 0);
    EXPECT_EQ(info[1064], 0xEE);
    // More entries than the depth holds: the header carries the default.
    d.bits = 1;
    // GetPalette will write five entries, 20 bytes, while the block has room for two: 40 + 2 × 4 =
    // 48. The base must therefore keep the surplus out of the caller's buffer, which the marker at
    // 48 confirms.
    d.palette = 5;
    EXPECT_EQ(d.GetBitmapInfoSize(0, -1), 48);
    std::fill(info.begin(), info.end(), 0xEE);
    ASSERT_EQ(d.GetBitmapInfo(info.data(), 0, -1), 0);
    EXPECT_EQ(InfoHeader(info)->biClrUsed, 2u);
    EXPECT_EQ(info[44], 2);
    EXPECT_EQ(info[48], 0xEE);
    d.bits = 12;
    EXPECT_EQ(d.GetBitmapInfo(info.data(), 0, -1), kOvkBGUnsupported);
}

TEST(OvkBGEncodeBase, SetBitmapInfo)
{
    using namespace ovkbg_codec_test;
    FakeEncoder e;
    EXPECT_EQ(e.GetLevelCount(0), 1);
    // An encoder answers 0 for an image it does not have, where the decoder base answers
    // kOvkBGBadArgument.
    EXPECT_EQ(e.GetLevelCount(1), 0);
    EXPECT_EQ(e.GetImageCount(), 1);
    EXPECT_EQ(e.SetQuality(80), 0);
    EXPECT_EQ(e.ReservedSetting(0), -1);
    std::vector<unsigned char> info(40 + 1024, 0);
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    h->biSize = 40;
    h->biWidth = 5;
    h->biHeight = -4;
    h->biBitCount = 8;
    h->biXPelsPerMeter = 1000;
    h->biYPelsPerMeter = 2000;
    // Marks the last of 256 entries; it comes back at palette byte 4 × 255 = 1020 if the whole
    // palette was passed on.
    info[40 + 4 * 255] = 9;
    EXPECT_EQ(e.SetBitmapInfo(nullptr, 0, 0), -1);
    // One byte less than the header is refused.
    EXPECT_EQ(e.SetBitmapInfo(info.data(), 39, 0), -1);
    EXPECT_EQ(e.SetBitmapInfo(info.data(), 40 + 1024, 1), kOvkBGBadArgument) << "SetImageInfo's answer";
    // Size 0 means that no size is given: the full 256 entries are read, so the buffer must really
    // hold them.
    ASSERT_EQ(e.SetBitmapInfo(info.data(), 0, 0), 0);
    EXPECT_EQ(e.height, 4) << "absolute height";
    EXPECT_EQ(e.palette.size(), 1024u);
    EXPECT_EQ(e.palette[1020], 9);
    // 2 is the per-metre unit, so the header's values pass through unconverted.
    EXPECT_EQ(e.resolution.unit, 2);
    EXPECT_EQ(e.resolution.vertical, 2000);
    // A given size bounds the palette read.
    ASSERT_EQ(e.SetBitmapInfo(info.data(), 40 + 40, 0), 0);
    // 80 bytes less the header leave 40, which is ten entries.
    EXPECT_EQ(e.palette.size(), 40u);
    // 32 bits without bit fields carry no masks: the 8-8-8 ones are taken.
    h->biBitCount = 32;
    ASSERT_EQ(e.SetBitmapInfo(info.data(), 40, 0), 0);
    EXPECT_EQ(e.masks[0], 0xFF0000u);
    h->biBitCount = 16;
    h->biCompression = BI_BITFIELDS;
    const DWORD masks565[3] = {0xF800, 0x07E0, 0x001F};
    memcpy(info.data() + 40, masks565, 12);
    ASSERT_EQ(e.SetBitmapInfo(info.data(), 52, 0), 0);
    EXPECT_EQ(e.masks[1], 0x07E0u);
    h->biCompression = BI_RGB;
    // The 5-6-5 masks still lie behind the header, but without BI_BITFIELDS they are not read.
    ASSERT_EQ(e.SetBitmapInfo(info.data(), 52, 0), 0);
    EXPECT_EQ(e.masks[1], 0x03E0u) << "plain 16 bits are 5-5-5";
    h->biBitCount = 2;
    EXPECT_EQ(e.SetBitmapInfo(info.data(), 52, 0), -1);

    // The encoder's bitmap information: 52 bytes and masks at 16 and 32 bits.
    e.SetImageInfo(3, 2, 32, 0);
    // Entries left from the 8-bit calls would still be counted by GetPaletteCount.
    e.palette.clear();
    // The fake reports pixel kind 0, so here, unlike in the decoder, the depth alone brings the
    // masks.
    EXPECT_EQ(e.GetBitmapInfoSize(0, -1), 52);
    std::vector<unsigned char> out(64, 0xEE);
    ASSERT_EQ(e.GetBitmapInfo(out.data(), 0, -1), 0);
    EXPECT_EQ(InfoHeader(out)->biCompression, static_cast<DWORD>(BI_BITFIELDS));
    // Zero although e.resolution holds 1000, since GetAttribute refuses to report it.
    EXPECT_EQ(InfoHeader(out)->biXPelsPerMeter, 0);
    EXPECT_EQ(out[52], 0xEE);
}

TEST(OvkBGCodecResultText, NamesEveryResult)
{
    // 2000 stands for an unknown result; each code in the range must have a text other than that
    // fallback.
    for (int r = 1001; r <= 1015; ++r)
        EXPECT_STRNE(OvkBGCodecResultText(r), OvkBGCodecResultText(2000)) << r;
    EXPECT_STREQ(OvkBGCodecResultText(0), "success");
    // 65536 pixels of 4 bytes times 65536 rows is 2 to the 34th, more than 32 bits can hold. A
    // negative width answers -1 instead of a size.
    EXPECT_EQ(OvkBGImageBytes64(0x10000, 0x10000, 32), 0x400000000LL);
    EXPECT_EQ(OvkBGImageBytes64(-1, 2, 24), -1);
}
