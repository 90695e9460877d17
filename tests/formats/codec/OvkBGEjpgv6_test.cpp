// The codec library's plain JPEG encoder: the compact marker layout judged
// by djpeg, progressive pictures, resolutions, 32-bit rows and attributes.
#include "OvkBGCodecJpeg.h"

#include "JpegGlueTestSupport.h"
#include "OvkBGFio.h"

#include <gtest/gtest.h>

using namespace jpeg_glue_test;

namespace {
namespace ovkbg_ejpgv6_test {

// The defaults describe a baseline picture in the ordinary marker layout, so Options() serves as
// the reference the variants are compared with.
struct Options {
    bool compact = false;
    bool progressive = false;
    OvkBGResolution resolution;
    int bits = 24;
    int quality = 80;
};

// Encodes the sample picture through OvkBGEjpgv6 into a block of memory;
// result receives the first failing step's answer.
std::vector<uint8_t> Encode(int width, int height, const Options& o, int* result = nullptr)
{
    // Four bytes per pixel plus 64 KiB of room, 74076 bytes for 61x35, so that running out of
    // space does not disturb the tests.
    std::vector<uint8_t> block(static_cast<size_t>(width) * height * 4 + 65536);
    OvkBGFioMem file(block.data(), static_cast<unsigned int>(block.size()));
    OvkBGEjpgv6 e(&file);
    int rowBytes = 0;
    const std::vector<uint8_t> rows = SampleRows(width, height, o.bits, &rowBytes);
    // Each step runs only while r is 0, so the first failure skips the rest and is what the caller
    // sees. All settings are made before BeginWrite.
    int r = e.Open(1);
    if (r == 0)
        r = e.SetImageInfo(width, height, o.bits, 0);
    if (r == 0)
        r = e.SetQuality(o.quality);
    // Switches travel in the integer argument with a null pointer; the resolution below goes
    // through the pointer instead.
    if (r == 0)
        r = e.SetAttribute(kOvkBGCodecCompactMarkers, nullptr, o.compact, 0, 0);
    if (r == 0)
        r = e.SetAttribute(kOvkBGCodecProgressive, nullptr, o.progressive, 0, 0);
    if (r == 0)
        r = e.SetAttribute(kOvkBGCodecResolution, &o.resolution, 0, 0, 0);
    if (r == 0)
        r = e.BeginWrite(0);
    for (int y = 0; r == 0 && y < height; ++y)
        r = e.WriteLine(&rows[static_cast<size_t>(y) * rowBytes]);
    if (r == 0)
        r = e.EndWrite();
    // Close runs in any case, and its answer is kept only if nothing failed earlier.
    const int closed = e.Close();
    if (r == 0)
        r = closed;
    if (result)
        *result = r;
    // A failure gives an empty vector, so callers check for that before they compare results.
    if (r != 0)
        return {};
    // The file position after closing is the length written; the unused rest of the block is cut
    // off.
    block.resize(file.Tell());
    return block;
}

}  // namespace ovkbg_ejpgv6_test
}  // namespace

TEST(OvkBGEjpgv6, CompactLayoutHasOneTableSegmentEachAndDecodes)
{
    using namespace ovkbg_ejpgv6_test;
    Options compact;
    compact.compact = true;
    const std::vector<uint8_t> packed = Encode(61, 35, compact);
    const std::vector<uint8_t> plain = Encode(61, 35, Options());
    ASSERT_FALSE(packed.empty());
    const std::vector<Segment> s = Segments(packed);
    ASSERT_GE(s.size(), 4u);
    // The compact layout leaves out the JFIF header, so the file starts with its tables.
    EXPECT_EQ(CountMarker(s, 0xE0), 0);
    EXPECT_EQ(CountMarker(s, 0xDB), 1);
    EXPECT_EQ(CountMarker(s, 0xC4), 1);
    EXPECT_EQ(s[0].marker, 0xDB);
    // Two length bytes plus two tables of 65 bytes, each an id byte and 64 values, make 132. The
    // second id is therefore at payload offset 65.
    EXPECT_EQ(s[0].payload.size() + 2, 132u);
    EXPECT_EQ(s[0].payload[0], 0x00);
    EXPECT_EQ(s[0].payload[65], 0x01);
    ASSERT_EQ(s[1].marker, 0xC4);
    // DC 0, AC 0, DC 1, AC 1; length 70 plus the symbol counts (12 + 162 each).
    EXPECT_EQ(s[1].payload.size() + 2, 70u + 12 + 162 + 12 + 162);
    EXPECT_EQ(s[1].payload[0], 0x00);
    // Each Huffman table has an id byte, 16 counts and its symbols. The first takes 17 + 12 = 29
    // bytes, so the second starts at 29 and the third at 29 + 17 + 162 = 208. The high half of the
    // id is 1 for AC tables.
    EXPECT_EQ(s[1].payload[17 + 12], 0x10);
    EXPECT_EQ(s[1].payload[2 * 17 + 12 + 162], 0x01);
    EXPECT_EQ(s[2].marker, 0xC0);
    // The plain layout has the JFIF header, two DQT and four DHT segments.
    const std::vector<Segment> p = Segments(plain);
    EXPECT_EQ(CountMarker(p, 0xE0), 1);
    EXPECT_EQ(CountMarker(p, 0xDB), 2);
    EXPECT_EQ(CountMarker(p, 0xC4), 4);

    // Both decode, to the same picture, through the glue and through djpeg.
    const GlueDecode a = Decompress(packed);
    const GlueDecode b = Decompress(plain);
    ASSERT_EQ(a.rowsRead, 35);
    // Packing the tables differently must not change their content, so the decoded rows are
    // identical.
    EXPECT_TRUE(a.rows == b.rows);
    if (!corvane_test::HostToolAvailable("djpeg"))
        GTEST_SKIP() << "djpeg is not installed";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("packed.jpg"), packed));
    const Rgb judged = DjpegRgb(folder, "packed.jpg");
    EXPECT_EQ(judged.width, 61);
    EXPECT_TRUE(judged.pixels == ToRgb(a).pixels);
}

TEST(OvkBGEjpgv6, ProgressiveAndTheCompactLayoutDoNotMix)
{
    using namespace ovkbg_ejpgv6_test;
    Options progressive;
    progressive.progressive = true;
    const std::vector<uint8_t> f = Encode(40, 30, progressive);
    ASSERT_FALSE(f.empty());
    // 0xC2 marks a progressive frame, where the baseline file above has 0xC0.
    EXPECT_EQ(CountMarker(Segments(f), 0xC2), 1);
    EXPECT_EQ(Decompress(f).rowsRead, 30);

    progressive.compact = true;
    // Starts as 0, so the -1 below must come from the encoder.
    int r = 0;
    EXPECT_TRUE(Encode(40, 30, progressive, &r).empty());
    EXPECT_EQ(r, -1);
}

TEST(OvkBGEjpgv6, ResolutionsBecomeDotsPerInch)
{
    using namespace ovkbg_ejpgv6_test;
    struct Case {
        int unit, h, v;
        int jfifUnit, x, y;
    };
    const Case kCases[] = {
        {1, 300, 200, 1, 300, 200},
        {2, 2835, 11811, 1, 72, 300},  // dots per metre, rounded to the nearest dot per inch
        {2, 3937, 100, 1, 100, 3},
        {0, 500, 500, 0, 1, 1},  // libjpeg's default stays
    };
    // 2835 * 0.0254 is 72.01, 11811 * 0.0254 is 299.9994 and 100 * 0.0254 is 2.54. Cutting instead
    // of rounding would give 299 and 2, so these cases tell the two apart.
    for (const Case& c : kCases) {
        Options o;
        o.resolution.unit = c.unit;
        o.resolution.horizontal = c.h;
        o.resolution.vertical = c.v;
        const std::vector<uint8_t> f = Encode(8, 8, o);
        ASSERT_GT(f.size(), 20u);
        // The unit sits behind the start marker (2 bytes), the segment marker and length (4), the
        // identifier (5) and the version (2), which makes offset 13. The densities follow, two
        // bytes each, high byte first.
        EXPECT_EQ(f[13], c.jfifUnit) << c.h;
        EXPECT_EQ(f[14] << 8 | f[15], c.x) << c.h;
        EXPECT_EQ(f[16] << 8 | f[17], c.y) << c.v;
    }
}

TEST(OvkBGEjpgv6, ThirtyTwoBitRowsAreReadFourBytesApart)
{
    using namespace ovkbg_ejpgv6_test;
    Options o32;
    o32.bits = 32;
    const std::vector<uint8_t> a = Encode(29, 19, Options());
    const std::vector<uint8_t> b = Encode(29, 19, o32);
    // Encode returns an empty vector on failure, and two failures would otherwise compare as
    // equal.
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
}

TEST(OvkBGEjpgv6, StatesAndAttributes)
{
    std::vector<uint8_t> block(4096);
    OvkBGFioMem file(block.data(), static_cast<unsigned int>(block.size()));
    OvkBGEjpgv6 e(&file);
    EXPECT_FALSE(e.IsListedByExtension());
    EXPECT_EQ(e.Open(0), -1);
    EXPECT_EQ(e.BeginWrite(0), -1);
    ASSERT_EQ(e.Open(1), 0);
    EXPECT_EQ(e.SetImageInfo(10, 10, 16, 0), -1);
    EXPECT_EQ(e.SetImageInfo(10, 10, 24, 1), -1);
    EXPECT_EQ(e.SetImageInfo(10, 10, 24, 0), 0);
    int w = 0, h = 0, rowBytes = 0, bits = 0, kind = -1;
    EXPECT_EQ(e.GetImageInfo(&w, &h, &rowBytes, &bits, &kind, 0, 0), 0);
    // 30 bytes of pixels, padded to 32.
    EXPECT_EQ(rowBytes, 32);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(e.WriteLine(block.data()), -1);  // not writing
    EXPECT_EQ(e.EndWrite(), -1);
    int count = 0;
    EXPECT_EQ(e.GetAttribute(kOvkBGCodecExtensionCount, &count, 0, 0, 0), 0);
    EXPECT_EQ(count, 2);
    char text[64] = {};
    // The third argument picks one of the two extensions, counted from 0.
    EXPECT_EQ(e.GetAttribute(kOvkBGCodecExtension, text, 1, 0, 0), 0);
    EXPECT_STREQ(text, "jpeg");
    EXPECT_EQ(e.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, 0), 0);
    EXPECT_STREQ(text, "JPEG [*.jpg]");
    EXPECT_EQ(e.GetAttribute(kOvkBGCodecFilterText, text, 2, 0, 0), -1);
    EXPECT_EQ(e.GetAttribute(99, text, 0, 0, 0), -1);
    EXPECT_EQ(e.GetAttribute(kOvkBGCodecExtension, nullptr, 0, 0, 0), -1);
    // An unknown attribute is accepted when set, although asking for an unknown one fails.
    EXPECT_EQ(e.SetAttribute(77, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(e.SetAttribute(kOvkBGCodecResolution, nullptr, 0, 0, 0), -1);
    // Rows missing at the end: libjpeg's error comes back as -1.
    ASSERT_EQ(e.BeginWrite(0), 0);
    EXPECT_EQ(e.BeginWrite(0), -1);
    EXPECT_EQ(e.EndWrite(), -1);
    // The failed EndWrite does not keep the encoder from closing normally.
    EXPECT_EQ(e.Close(), 0);
    // A file interface that takes nothing: the first block fails.
    std::vector<uint8_t> tiny(10);
    OvkBGFioMem small(tiny.data(), static_cast<unsigned int>(tiny.size()));
    OvkBGEjpgv6 s(&small);
    ASSERT_EQ(s.Open(1), 0);
    ASSERT_EQ(s.SetImageInfo(300, 300, 24, 0), 0);
    // The test does not fix which call reports the full block: it may be the start, a row or the
    // end, so r carries the first failure through all three.
    int r = s.BeginWrite(0);
    int rows = 0;
    const std::vector<uint8_t> picture = SampleRows(300, 300, 24, &rows);
    for (int y = 0; r == 0 && y < 300; ++y)
        r = s.WriteLine(&picture[static_cast<size_t>(y) * rows]);
    if (r == 0)
        r = s.EndWrite();
    EXPECT_EQ(r, -1);
}
