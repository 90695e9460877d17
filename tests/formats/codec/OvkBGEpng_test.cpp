// The codec library's PNG encoder: round trips through the decoder and
// ImageMagick, the chunks it writes (IHDR, PLTE, sBIT, pHYs, unfiltered
// rows) and its state rules and failures.
#include "OvkBGCodecPng.h"

#include "CodecTestSupport.h"
#include "PngTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

using bmp_test::MakePicture;
using bmp_test::Picture;
using png_test::Chunk;

namespace {
namespace ovkbg_epng_test {

// The encoder is destroyed when this returns, before a test opens the file.
int Encode(const std::string& path, const Picture& p)
{
    OvkBGEpng e(path.c_str());
    return codec_test::EncodeAll(e, p);
}

// An unreadable file gives an empty list, just like a file without chunks, so the tests check the
// pointer Find returns before reading through it.
std::vector<Chunk> ChunksOf(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes))
        return {};
    return png_test::Chunks(bytes);
}

// The filter byte of every row of a non-interlaced PNG.
std::vector<uint8_t> FilterBytes(const std::vector<Chunk>& chunks, size_t rowBytes, size_t rows)
{
    std::vector<uint8_t> compressed;
    // The IDAT chunks carry one zlib stream cut at arbitrary points, so their data is joined in
    // file order before it is inflated.
    for (const Chunk& c : chunks)
        if (c.type == "IDAT")
            compressed.insert(compressed.end(), c.data.begin(), c.data.end());
    // Each row has one filter byte in front of its pixels. Three rows of 6 bytes inflate to 7 × 3
    // = 21 bytes, with the filter bytes at 0, 7 and 14.
    std::vector<uint8_t> raw((rowBytes + 1) * rows);
    // uncompress takes the buffer's capacity in size and puts the count it produced there. Too
    // much data fails the call, too little fails the size comparison, and the empty result then
    // differs from the list a test expects.
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
        size != raw.size())
        return {};
    std::vector<uint8_t> filters;
    for (size_t y = 0; y < rows; ++y)
        filters.push_back(raw[y * (rowBytes + 1)]);
    return filters;
}

}  // namespace ovkbg_epng_test
}  // namespace

TEST(OvkBGEpng, RoundTripsThroughTheDecoder)
{
    using namespace ovkbg_epng_test;
    corvane_test::TempFolder folder;
    for (int bits : {8, 24})
        for (int width : {1, 5, 33}) {
            const Picture p = MakePicture(width, 7, bits, 100u + bits + width);
            const std::string path = folder.File("rt.png");
            ASSERT_EQ(Encode(path, p), 0) << bits << " " << width;
            OvkBGDpng d(path.c_str());
            Picture back;
            ASSERT_EQ(codec_test::DecodeAll(d, &back), 0);
            EXPECT_EQ(back.Bits(), bits);
            ASSERT_EQ(back.rows.size(), p.rows.size());
            for (size_t y = 0; y < p.rows.size(); ++y) {
                // Only pixel bytes are compared, since a row may end in padding: 33 pixels of 24
                // bits use 99 bytes, while a row aligned to four bytes takes 100.
                const size_t used = static_cast<size_t>(width) * bits / 8;
                EXPECT_EQ(std::vector<uint8_t>(back.rows[y].begin(), back.rows[y].begin() + used),
                          std::vector<uint8_t>(p.rows[y].begin(), p.rows[y].begin() + used))
                    << bits << " " << width << " row " << y;
            }
            if (bits == 8) {
                // The palette follows the 40-byte header as 256 entries of four bytes, hence 1024
                // bytes, the fourth byte of each entry included.
                EXPECT_EQ(memcmp(back.info.data() + 40, p.info.data() + 40, 1024), 0) << "palette";
            }
        }
}

TEST(OvkBGEpng, ChunksAsWritten)
{
    using namespace ovkbg_epng_test;
    corvane_test::TempFolder folder;
    // 8 bits with a 16-entry palette: a PLTE of 256 entries, the last 240
    // black; no sBIT.
    Picture p = MakePicture(6, 3, 8, 7u);
    // This leaves 40 + 64 = 104 bytes. biClrUsed has to match, because 0 in an 8-bit header means
    // 256 entries, more than the shortened buffer holds.
    p.info.resize(40 + 16 * 4);
    reinterpret_cast<BITMAPINFOHEADER*>(p.info.data())->biClrUsed = 16;
    const std::string eight = folder.File("eight.png");
    ASSERT_EQ(Encode(eight, p), 0);
    std::vector<Chunk> chunks = ChunksOf(eight);
    const Chunk* ihdr = png_test::Find(chunks, "IHDR");
    ASSERT_NE(ihdr, nullptr);
    EXPECT_EQ(png_test::Be32(ihdr->data.data()), 6u);
    EXPECT_EQ(png_test::Be32(ihdr->data.data() + 4), 3u);
    EXPECT_EQ(ihdr->data[8], 8) << "bit depth";
    EXPECT_EQ(ihdr->data[9], 3) << "palette";
    EXPECT_EQ(ihdr->data[12], 0) << "not interlaced";
    const Chunk* plte = png_test::Find(chunks, "PLTE");
    ASSERT_NE(plte, nullptr);
    ASSERT_EQ(plte->data.size(), 768u);
    // The header stores an entry as blue, green, red, and PLTE stores it as red, green, blue.
    // Entry 0 starts at byte 40, so its red is at 42; entry 15 starts at byte 100 with its blue,
    // which becomes PLTE byte 47.
    EXPECT_EQ(plte->data[0], p.info[42]) << "red of entry 0";
    EXPECT_EQ(plte->data[15 * 3 + 2], p.info[40 + 15 * 4]) << "blue of entry 15";
    EXPECT_EQ(std::vector<uint8_t>(plte->data.begin() + 48, plte->data.end()), std::vector<uint8_t>(720, 0));
    EXPECT_EQ(png_test::Find(chunks, "sBIT"), nullptr);
    EXPECT_EQ(FilterBytes(chunks, 6, 3), std::vector<uint8_t>(3, 0));

    // 24 bits: RGB, sBIT 8, 8, 8, pHYs of 0 pixels per metre, unfiltered rows.
    const std::string rgb = folder.File("rgb.png");
    ASSERT_EQ(Encode(rgb, MakePicture(11, 9, 24, 8u)), 0);
    // Replacing the list invalidates the pointers found in the old one, so ihdr is looked up again
    // and plte must not be used from here on.
    chunks = ChunksOf(rgb);
    ihdr = png_test::Find(chunks, "IHDR");
    ASSERT_NE(ihdr, nullptr);
    EXPECT_EQ(ihdr->data[9], 2) << "RGB";
    const Chunk* sbit = png_test::Find(chunks, "sBIT");
    ASSERT_NE(sbit, nullptr);
    EXPECT_EQ(sbit->data, std::vector<uint8_t>({8, 8, 8}));
    const Chunk* phys = png_test::Find(chunks, "pHYs");
    ASSERT_NE(phys, nullptr);
    EXPECT_EQ(phys->data, std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 0, 0, 1})) << "0, 0, unit 1 (metre)";
    EXPECT_EQ(FilterBytes(chunks, 33, 9), std::vector<uint8_t>(9, 0));
}

TEST(OvkBGEpng, ImageMagickReadsWhatItWrites)
{
    using namespace ovkbg_epng_test;
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    const Picture rgb = MakePicture(23, 11, 24, 31u);
    const Picture indexed = MakePicture(19, 6, 8, 32u);
    ASSERT_EQ(Encode(folder.File("rgb.png"), rgb), 0);
    ASSERT_EQ(Encode(folder.File("indexed.png"), indexed), 0);
    EXPECT_TRUE(codec_test::ImageMagickSeesRgb(folder, {{"rgb.png", &rgb}, {"indexed.png", &indexed}}));
}

TEST(OvkBGEpng, StateRulesAndFailures)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("s.png");
    // This one object is opened three times below, so each part relies on the Close before it.
    OvkBGEpng e(path.c_str());
    EXPECT_FALSE(e.UsesFio());
    char text[64];
    ASSERT_EQ(e.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "PNG [*.png]");
    EXPECT_EQ(e.GetAttribute(kOvkBGCodecResolution, text, 0, 0, -1), kOvkBGBadArgument);
    EXPECT_EQ(e.Close(), kOvkBGNotOpen);
    EXPECT_EQ(e.Open(2), kOvkBGBadArgument);
    ASSERT_EQ(e.Open(1), 0);
    EXPECT_EQ(e.Open(1), kOvkBGAlreadyOpen);
    // 32 bits are refused; the values stay stored.
    EXPECT_EQ(e.SetImageInfo(4, 2, 32, 0), kOvkBGBadArgument);
    int bits = 0;
    ASSERT_EQ(e.GetImageInfo(nullptr, nullptr, nullptr, &bits, nullptr, 0, -1), 0);
    EXPECT_EQ(bits, 32);
    // Apart from the last argument this is the same call as the accepted one that follows, so the
    // 1 is what gets refused.
    EXPECT_EQ(e.SetImageInfo(4, 2, 24, 1), kOvkBGBadArgument);
    ASSERT_EQ(e.SetImageInfo(4, 2, 24, 0), 0);
    EXPECT_EQ(e.GetRowBytes(), 12);
    uint8_t row[12] = {};
    EXPECT_EQ(e.WriteLine(row), kOvkBGNotReading);
    EXPECT_EQ(e.EndWrite(), kOvkBGNotWriting);
    EXPECT_EQ(e.BeginWrite(1), kOvkBGBadArgument);
    ASSERT_EQ(e.BeginWrite(0), 0);
    EXPECT_EQ(e.BeginWrite(0), kOvkBGAlreadyWriting);
    // A refused null row does not count as a row: two more are still accepted before the height of
    // 2 is reached.
    EXPECT_EQ(e.WriteLine(nullptr), kOvkBGBadArgument);
    ASSERT_EQ(e.WriteLine(row), 0);
    ASSERT_EQ(e.WriteLine(row), 0);
    EXPECT_EQ(e.WriteLine(row), kOvkBGPastLastRow);
    EXPECT_EQ(e.GetLine(), 2);
    // Closing while writing writes the file.
    EXPECT_FALSE(corvane_test::PathExists(path));
    ASSERT_EQ(e.Close(), 0);
    EXPECT_TRUE(corvane_test::PathExists(path));

    // A failed write leaves the file that was there.
    const std::vector<uint8_t> before = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, before));
    ASSERT_EQ(e.Open(1), 0);
    EXPECT_EQ(e.SetImageInfo(4, 2, 16, 0), kOvkBGBadArgument);
    ASSERT_EQ(e.BeginWrite(0), 0) << "a refused depth still takes rows";
    ASSERT_EQ(e.WriteLine(row), 0);
    EXPECT_EQ(e.EndWrite(), kOvkBGLibraryFailure);
    // EndWrite has already reported the failure, so Close returns 0 and the encoder can be opened
    // again.
    EXPECT_EQ(e.Close(), 0);
    std::vector<uint8_t> after;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &after));
    EXPECT_EQ(after, before);
    // No size, no path, or a folder that is not there.
    ASSERT_EQ(e.Open(1), 0);
    // The previous session stored 4 by 2 at 16 bits, yet BeginWrite finds no size: the stored
    // values do not carry over into a new session.
    EXPECT_EQ(e.BeginWrite(0), kOvkBGBadArgument) << "no image information";
    // One such row alone needs 2147483647 × 3 bytes, about 6.4 billion, which does not fit in 32
    // bits. The size check must not wrap, or BeginWrite would accept the picture.
    EXPECT_EQ(e.SetImageInfo(0x7FFFFFFF, 0x7FFFFFFF, 24, 0), kOvkBGBadArgument) << "stored all the same";
    EXPECT_EQ(e.BeginWrite(0), kOvkBGBadArgument) << "too large to hold";
    e.Close();
    OvkBGEpng nowhere(folder.File("missing\\x.png").c_str());
    // Open and BeginWrite succeed although the folder does not exist. The bad path shows only in
    // EndWrite, so a caller has to check that result.
    ASSERT_EQ(nowhere.Open(1), 0);
    ASSERT_EQ(nowhere.SetImageInfo(1, 1, 8, 0), 0);
    ASSERT_EQ(nowhere.BeginWrite(0), 0);
    ASSERT_EQ(nowhere.WriteLine(row), 0);
    EXPECT_EQ(nowhere.EndWrite(), kOvkBGLibraryFailure);
    OvkBGEpng noPath("");
    ASSERT_EQ(noPath.Open(1), 0);
    ASSERT_EQ(noPath.SetImageInfo(1, 1, 8, 0), 0);
    ASSERT_EQ(noPath.BeginWrite(0), 0);
    EXPECT_EQ(noPath.EndWrite(), kOvkBGLibraryFailure);
}
