// The codec library's PSD encoder: the document bytes at 24 and 32 bits,
// the merged image over white, ImageMagick reading what it writes, state
// rules, and short writes reported.
#include "OvkBGCodecPsd.h"

#include "CodecTestSupport.h"
#include "OvkBGFio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using bmp_test::MakePicture;
using bmp_test::Picture;

namespace {
namespace ovkbg_epsd_test {

// Reads a big-endian value. Each byte is widened before the shift, since a byte of 128 or more
// shifted by 24 would not fit in an int. The index is not checked, so the file size has to be
// asserted first.
uint32_t Be32(const std::vector<uint8_t>& v, size_t at)
{
    return static_cast<uint32_t>(v[at]) << 24 | static_cast<uint32_t>(v[at + 1]) << 16 |
           static_cast<uint32_t>(v[at + 2]) << 8 | v[at + 3];
}

unsigned Be16(const std::vector<uint8_t>& v, size_t at)
{
    return static_cast<unsigned>(v[at]) << 8 | v[at + 1];
}

// A 32-bit picture whose alpha runs through every value.
Picture AlphaPicture(int width, int height, uint32_t seed)
{
    Picture p = MakePicture(width, height, 32, seed);
    int k = 0;
    // 37 is odd, so the products modulo 256 do not repeat within 256 pixels: 0, 37, 74 and so on,
    // with the eighth pixel wrapping from 259 to 3. A 17 by 9 picture therefore gets 153 different
    // alphas.
    for (auto& row : p.rows)
        for (int x = 0; x < width; ++x)
            row[static_cast<size_t>(x) * 4 + 3] = static_cast<uint8_t>(k++ * 37);
    return p;
}

// A file interface in memory that takes at most limit bytes.
class ShortFile : public OvkBGFioBase {
public:
    explicit ShortFile(unsigned int limit) : m_limit(limit) { }
    unsigned int Read(void*, unsigned int, const void**) override { return 0; }
    unsigned int Write(const void* buffer, unsigned int count) override
    {
        // The comparison keeps the unsigned subtraction from wrapping. With a limit of 20 and 18
        // bytes held, a write of 4 stores 2 and returns 2, and that short count is the only sign
        // of failure the encoder gets.
        const unsigned int room = m_limit > bytes.size() ? m_limit - static_cast<unsigned int>(bytes.size()) : 0;
        const unsigned int n = count < room ? count : room;
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
        return n;
    }
    // Only a seek to the very start succeeds, and it moves nothing, because Write goes on
    // appending. Going back to patch a length already written would get -1.
    int Seek(int offset, int origin) override { return origin == kOvkBGFioStart && offset == 0 ? 0 : -1; }
    unsigned int GetSize() override { return static_cast<unsigned int>(bytes.size()); }
    // Writes only append, so the position is the same as the size.
    unsigned int Tell() override { return static_cast<unsigned int>(bytes.size()); }
    std::vector<uint8_t> bytes;

private:
    unsigned int m_limit;
};

}  // namespace ovkbg_epsd_test
}  // namespace

TEST(OvkBGEpsd, TwentyFourBitDocument)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("two.psd");
    OvkBGEpsd e(path.c_str());
    // Two pixels use 6 bytes and the row is padded to 8. The two zeros at the end must not reach
    // the planes.
    const std::vector<uint8_t> row = {1, 2, 3, 4, 5, 6, 0, 0};  // B, G, R of two pixels
    ASSERT_EQ(codec_test::EncodeRows(e, 2, 24, {row}), 0);
    std::vector<uint8_t> file;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &file));
    // The head takes 26 bytes: three channels, height 1, width 2, depth 8 and mode 3. Three empty
    // section lengths of 4 bytes and a 2-byte compression code of 0 bring it to 40. The pixels
    // then follow plane by plane: 3, 6 for red, 2, 5 for green, 1, 4 for blue.
    const std::vector<uint8_t> expected = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0,
                                           8,   0,   3,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 6, 2, 5, 1, 4};
    EXPECT_EQ(file, expected) << "40 + 6 bytes: head, empty sections, red, green and blue planes";
}

TEST(OvkBGEpsd, ThirtyTwoBitDocumentWithLayerAndMergedImage)
{
    using namespace ovkbg_epsd_test;
    const int w = 3, h = 2;
    // Pixel 0: B, G, R = 0, 0, 255 with alpha 0; the rest opaque grey but one
    // half transparent.
    std::vector<std::vector<uint8_t>> rows = {{0, 0, 255, 0, 10, 20, 30, 255, 100, 100, 100, 128},
                                              {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}};
    // The limit of one megabyte is far above the 220 bytes this document needs, so no write is cut
    // short.
    ShortFile out(1 << 20);
    OvkBGEpsd e(&out);
    ASSERT_EQ(codec_test::EncodeRows(e, w, 32, rows), 0);
    const std::vector<uint8_t>& f = out.bytes;
    // Each layer channel is a 2-byte compression code and one byte per pixel, here 8 bytes. The
    // whole file is then 164 + 32 + 24 = 220 bytes.
    const uint32_t n = w * h + 2;
    ASSERT_EQ(f.size(), 164 + 4 * n + 4u * w * h);
    EXPECT_EQ(Be16(f, 12), 4u) << "channels";
    EXPECT_EQ(Be32(f, 14), 2u);
    EXPECT_EQ(Be32(f, 18), 3u);
    // The outer length is 8 more than the inner one: it also covers the inner length field itself
    // and the empty 4-byte field after the channels. With n = 8 they are 156 and 148, so the
    // section runs from byte 38 to 194.
    EXPECT_EQ(Be32(f, 34), 4 * n + 124);
    EXPECT_EQ(Be32(f, 38), 4 * n + 116);
    EXPECT_EQ(Be16(f, 42), 0xFFFFu) << "layer count -1";
    EXPECT_EQ(Be32(f, 52), 2u) << "bottom";
    EXPECT_EQ(Be32(f, 56), 3u) << "right";
    EXPECT_EQ(Be16(f, 60), 4u);
    // The channel entries start here, 6 bytes each: a 2-byte id and a 4-byte length that includes
    // the compression code. The fourth entry, blue, is therefore at 62 + 18 = 80.
    EXPECT_EQ(Be16(f, 62), 0xFFFFu) << "transparency first";
    EXPECT_EQ(Be32(f, 64), n);
    EXPECT_EQ(Be16(f, 80), 2u) << "blue last";
    EXPECT_EQ(std::string(f.begin() + 86, f.begin() + 94), "8BIMnorm");
    EXPECT_EQ(f[94], 255) << "opacity";
    // The 56 bytes run from 102 to 158: a 4-byte field, the length at 106, its 40 bytes of ranges,
    // and the name with its length byte, 8 bytes. Another name length would move every offset
    // after it.
    EXPECT_EQ(Be32(f, 98), 56u);
    EXPECT_EQ(Be32(f, 106), 40u);
    EXPECT_EQ(Be32(f, 146), 0x0000FFFFu);
    EXPECT_EQ(f[150], 7);
    EXPECT_EQ(std::string(f.begin() + 151, f.begin() + 158), "LAYER-1");
    // The layer's channels: alpha, red, green, blue as given.
    auto channel = [&](int i) {
        const size_t at = 158 + static_cast<size_t>(i) * n;
        // EXPECT is needed here, because ASSERT returns without a value and does not compile in a
        // function that returns a vector.
        EXPECT_EQ(Be16(f, at), 0u) << "uncompressed";
        return std::vector<uint8_t>(f.begin() + static_cast<long>(at + 2), f.begin() + static_cast<long>(at + n));
    };
    EXPECT_EQ(channel(0), std::vector<uint8_t>({0, 255, 128, 255, 255, 255}));
    EXPECT_EQ(channel(1), std::vector<uint8_t>({255, 30, 100, 3, 6, 9})) << "red with alpha 0 stays red";
    EXPECT_EQ(channel(3), std::vector<uint8_t>({0, 10, 100, 1, 4, 7}));
    EXPECT_EQ(Be32(f, 158 + 4 * n), 0u);
    EXPECT_EQ(Be16(f, 162 + 4 * n), 0u);
    // The merged image: colours over white, opaque.
    const size_t merged = 164 + 4 * n;
    auto plane = [&](int i) {
        // Unlike the layer's channels, the merged planes share one compression code, at 162 + 4n,
        // so they follow each other at steps of w × h.
        const size_t at = merged + static_cast<size_t>(i) * w * h;
        return std::vector<uint8_t>(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + w * h));
    };
    // ((100 - 255) × 128 + 65025) / 255 = 177 (rounded down).
    EXPECT_EQ(plane(0), std::vector<uint8_t>({255, 30, 177, 3, 6, 9})) << "transparent red is white";
    // Blue is what proves the blending for pixel 0: it is 0 in the layer and 255 here, while red
    // is 255 in both.
    EXPECT_EQ(plane(2), std::vector<uint8_t>({255, 10, 177, 1, 4, 7}));
    EXPECT_EQ(plane(3), std::vector<uint8_t>(6, 255));
}

TEST(OvkBGEpsd, ImageMagickReadsWhatItWrites)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    const Picture rgb = MakePicture(29, 13, 24, 61u);
    const Picture rgba = ovkbg_epsd_test::AlphaPicture(17, 9, 62u);
    {
        // The block destroys both encoders before ImageMagick opens their files.
        OvkBGEpsd e(folder.File("rgb.psd").c_str());
        ASSERT_EQ(codec_test::EncodeAll(e, rgb), 0);
        OvkBGEpsd e32(folder.File("rgba.psd").c_str());
        ASSERT_EQ(codec_test::EncodeRows(e32, 17, 32, rgba.rows), 0);
    }
    std::string output;
    // Index 0 is the merged image and index 1 the layer. The commands are chained with &&, so a
    // failure in any of them makes the result nonzero.
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) +
                                               "' && convert rgb.psd -depth 8 rgb:rgb.raw && "
                                               "convert 'rgba.psd[0]' -depth 8 rgba:merged.raw && "
                                               "convert 'rgba.psd[1]' -depth 8 rgba:layer.raw",
                                           &output),
              0)
        << output;
    std::vector<uint8_t> seen;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("rgb.raw"), &seen));
    EXPECT_EQ(seen, bmp_test::RgbOf(rgb.info, rgb.rows));
    std::vector<uint8_t> layer, merged, expectedLayer, expectedMerged;
    for (const auto& row : rgba.rows)
        for (int x = 0; x < 17; ++x) {
            const uint8_t* p = row.data() + x * 4;
            const uint8_t rgbOrder[3] = {p[2], p[1], p[0]};
            for (uint8_t c : rgbOrder) {
                expectedLayer.push_back(c);
                // 65025 is 255 × 255, so the sum is never below 0 and the division rounds down.
                // Alpha 0 gives 255 for any colour, and alpha 255 gives the colour itself.
                expectedMerged.push_back(static_cast<uint8_t>(((c - 255) * p[3] + 65025) / 255));
            }
            expectedLayer.push_back(p[3]);
            expectedMerged.push_back(255);
        }
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("merged.raw"), &merged));
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("layer.raw"), &layer));
    EXPECT_EQ(merged, expectedMerged);
    EXPECT_EQ(layer, expectedLayer);
}

TEST(OvkBGEpsd, StateRules)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("s.psd");
    OvkBGEpsd e(path.c_str());
    EXPECT_FALSE(e.UsesFio());
    char text[64];
    ASSERT_EQ(e.GetAttribute(kOvkBGCodecExtension, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "psd");
    ASSERT_EQ(e.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "PSD [*.psd]");
    EXPECT_EQ(e.Close(), kOvkBGNotOpen);
    EXPECT_EQ(e.Open(0), kOvkBGBadArgument);
    ASSERT_EQ(e.Open(1), 0);
    EXPECT_EQ(e.Open(1), kOvkBGAlreadyOpen);
    EXPECT_EQ(e.BeginWrite(0), kOvkBGBadArgument) << "no planes yet";
    EXPECT_EQ(e.SetImageInfo(4, 4, 16, 0), kOvkBGBadArgument);
    EXPECT_EQ(e.SetImageInfo(4, 4, 24, 1), kOvkBGBadArgument);
    // 0x10000 × 0x10000 is 2^32 pixels, which wraps to 0 in 32 bits, so the limit has to be
    // checked in wider arithmetic.
    EXPECT_EQ(e.SetImageInfo(0x10000, 0x10000, 32, 0), kOvkBGBadArgument) << "planes past the limit";
    ASSERT_EQ(e.SetImageInfo(2, 2, 24, 0), 0);
    EXPECT_EQ(e.GetRowBytes(), 8);
    uint8_t row[8] = {};
    EXPECT_EQ(e.WriteLine(row), kOvkBGNotReading);
    EXPECT_EQ(e.EndWrite(), kOvkBGNotWriting);
    ASSERT_EQ(e.BeginWrite(0), 0);
    EXPECT_EQ(e.BeginWrite(0), kOvkBGAlreadyWriting);
    EXPECT_EQ(e.SetImageInfo(3, 3, 24, 0), kOvkBGAlreadyWriting);
    ASSERT_EQ(e.WriteLine(row), 0);
    ASSERT_EQ(e.WriteLine(row), 0);
    EXPECT_EQ(e.WriteLine(row), kOvkBGPastLastRow) << "more rows than the height";
    EXPECT_EQ(e.GetLine(), 2);
    ASSERT_EQ(e.Close(), 0) << "closing while writing writes the document";
    std::vector<uint8_t> file;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &file));
    EXPECT_EQ(file.size(), 40u + 12);

    // A document never written leaves the target as it was.
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, before));
    ASSERT_EQ(e.Open(1), 0);
    ASSERT_EQ(e.SetImageInfo(2, 2, 24, 0), 0);
    // BeginWrite was never called, so Close has no document to write; Open must not have emptied
    // the target either.
    ASSERT_EQ(e.Close(), 0);
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &file));
    EXPECT_EQ(file, before);
    OvkBGEpsd nowhere(folder.File("missing\\x.psd").c_str());
    EXPECT_EQ(nowhere.Open(1), -1);
}

TEST(OvkBGEpsd, ShortWritesAreReported)
{
    using namespace ovkbg_epsd_test;
    const Picture p = AlphaPicture(6, 5, 63u);
    // The full document is 164 + 4 × 32 + 4 × 30 = 412 bytes. The limits stop it at the first
    // byte, in the head, just before the channel data, in the merged image, and 12 bytes before
    // the end.
    for (unsigned int limit : {0u, 20u, 158u, 300u, 400u}) {
        ShortFile out(limit);
        OvkBGEpsd e(&out);
        ASSERT_EQ(e.Open(1), 0);
        ASSERT_EQ(e.SetImageInfo(6, 5, 32, 0), 0);
        ASSERT_EQ(e.BeginWrite(0), 0);
        // Rows are accepted even at a limit of 0. The failure appears only in EndWrite, and Close
        // does not repeat it.
        for (const auto& row : p.rows)
            ASSERT_EQ(e.WriteLine(row.data()), 0);
        EXPECT_EQ(e.EndWrite(), kOvkBGLibraryFailure) << limit;
        EXPECT_EQ(e.Close(), 0) << limit;
    }
}
