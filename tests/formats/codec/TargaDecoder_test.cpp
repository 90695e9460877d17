// The Targa engine over files built in code: header rules, colour maps,
// run-length packets cut at row ends, row numbering and progress.
#include "OvkBGTarga.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <vector>

namespace {
namespace targa_decoder_test {

// One recorded WriteRow call. The tests feed a file through MemoryTarga, let Decode push finished
// rows into a Recorder, then inspect these records. The rows stay in the order of the calls, which
// is file order, so row has to be checked separately: a bottom-up file of three rows gives 2, 1,
// 0.
struct Row {
    int row;
    std::vector<uint8_t> pixels;  // four bytes per pixel
    bool rightToLeft;
};

// Gives the decoder its three callbacks (bytes, position, progress) from a vector, so no file on
// disk is needed. The same object can serve Decode and then GetInfo, with m_at carried over from
// one to the other.
class MemoryTarga : public TargaDecoder {
public:
    explicit MemoryTarga(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) { }
    // Past the end it hands out only what is left, finally 0. The decoder has to turn that short
    // count into kShortData.
    int Read(void* buffer, int count) override
    {
        const int left = static_cast<int>(m_bytes.size()) - m_at;
        const int n = count < left ? count : left;
        memcpy(buffer, m_bytes.data() + m_at, static_cast<size_t>(n));
        m_at += n;
        ++reads;
        return n;
    }
    // Origins follow fseek: 0 from the start, 1 from the current position, others from the end. A
    // target outside the file returns -1 and leaves the position as it was. Landing exactly on the
    // end is allowed, and the next Read then returns 0.
    int Seek(long position, int origin) override
    {
        const long base = origin == 0 ? 0 : origin == 1 ? m_at : static_cast<long>(m_bytes.size());
        if (base + position < 0 || base + position > static_cast<long>(m_bytes.size()))
            return -1;
        m_at = static_cast<int>(base + position);
        return 0;
    }
    bool Progress(int percent) override
    {
        percents.push_back(percent);
        // Asks for a stop as soon as percent reaches cancelAt. The default of 1000 lies above 100
        // percent, so a test that leaves it alone runs to the end.
        return percent < cancelAt;
    }
    std::vector<int> percents;
    int cancelAt = 1000;
    int reads = 0;

private:
    std::vector<uint8_t> m_bytes;
    int m_at = 0;
};

// Copies four bytes per pixel out of the decoder's row, so the records do not depend on that
// buffer staying alive or unchanged.
class Recorder : public TargaWriter {
public:
    void WriteRow(int row, const unsigned char* pixels, int count, bool rightToLeft) override
    {
        rows.push_back({row, std::vector<uint8_t>(pixels, pixels + 4 * count), rightToLeft});
    }
    std::vector<Row> rows;
};

// Builds the 18-byte header plus idLength filler bytes; the caller appends the colour map and then
// the pixels. The 16-bit fields are stored low byte first, so a width of 300 becomes 0x2C, 0x01.
// Bytes 8 to 11, the image origin, stay zero.
std::vector<uint8_t> Header(int type, int width, int height, int depth, int descriptor = 0, int mapType = 0,
                            int mapFirst = 0, int mapLength = 0, int mapBits = 0, int idLength = 0)
{
    std::vector<uint8_t> h(18, 0);
    h[0] = static_cast<uint8_t>(idLength);
    h[1] = static_cast<uint8_t>(mapType);
    h[2] = static_cast<uint8_t>(type);
    h[3] = static_cast<uint8_t>(mapFirst);
    h[4] = static_cast<uint8_t>(mapFirst >> 8);
    h[5] = static_cast<uint8_t>(mapLength);
    h[6] = static_cast<uint8_t>(mapLength >> 8);
    h[7] = static_cast<uint8_t>(mapBits);
    h[12] = static_cast<uint8_t>(width);
    h[13] = static_cast<uint8_t>(width >> 8);
    h[14] = static_cast<uint8_t>(height);
    h[15] = static_cast<uint8_t>(height >> 8);
    h[16] = static_cast<uint8_t>(depth);
    h[17] = static_cast<uint8_t>(descriptor);
    for (int i = 0; i < idLength; ++i)
        h.push_back(0xAB);
    return h;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace targa_decoder_test
}  // namespace

TEST(TargaDecoder, RowsAreNumberedFromTheTop)
{
    using namespace targa_decoder_test;
    {
        MemoryTarga t(Cat(Header(2, 1, 1, 24), {1, 2, 3}));
        Recorder sink;
        ASSERT_EQ(t.Decode(&sink), 0);
        ASSERT_EQ(sink.rows.size(), 1u);
        EXPECT_EQ(sink.rows[0].row, 0);
        EXPECT_EQ(std::vector<uint8_t>(sink.rows[0].pixels.begin(), sink.rows[0].pixels.begin() + 3),
                  (std::vector<uint8_t>{1, 2, 3}));
    }
    // Descriptor bit 0x20 means the first stored row is the top one, and 0x10 means right to left.
    // The five ID bytes must be skipped, or 0xAB would show up as a pixel.
    for (int descriptor : {0x00, 0x20, 0x10}) {
        MemoryTarga t(Cat(Header(3, 2, 3, 8, descriptor, 0, 0, 0, 0, 5), {10, 11, 20, 21, 30, 31}));
        Recorder sink;
        ASSERT_EQ(t.Decode(&sink), 0);
        ASSERT_EQ(sink.rows.size(), 3u);
        const bool top = descriptor & 0x20;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sink.rows[static_cast<size_t>(i)].row, top ? i : 2 - i);
            EXPECT_EQ(sink.rows[static_cast<size_t>(i)].rightToLeft, (descriptor & 0x10) != 0);
            // Index 4 is the blue byte of the second stored pixel. It holds the same value with
            // 0x10 set, so the decoder passes the direction on as a flag and does not reverse the
            // pixels itself.
            EXPECT_EQ(sink.rows[static_cast<size_t>(i)].pixels[4], 11 + 10 * i) << "grey copied to blue";
            EXPECT_EQ(sink.rows[static_cast<size_t>(i)].pixels[6], 11 + 10 * i) << "and red";
        }
    }
}

TEST(TargaDecoder, RunPacketsAreCutAtRowEnds)
{
    using namespace targa_decoder_test;
    // A repeat of 128 at the start of a 100-pixel row; the next row starts
    // with the next packet header.
    std::vector<uint8_t> file = Header(11, 100, 2, 8);
    // The top bit marks a repeat and the low seven bits hold the count less one: 0xFF is 127 + 1 =
    // 128, 0xE3 is 99 + 1 = 100. The first row uses 100 of the 128, and the other 28 must not
    // spill into the second.
    file.insert(file.end(), {0xFF, 7, 0xE3, 9});  // 128 × 7, then 100 × 9
    MemoryTarga t(file);
    Recorder sink;
    ASSERT_EQ(t.Decode(&sink), 0);
    ASSERT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(sink.rows[0].row, 1);
    EXPECT_EQ(sink.rows[0].pixels[99 * 4], 7);
    EXPECT_EQ(sink.rows[1].pixels[0], 9);
    EXPECT_EQ(sink.rows[1].pixels[99 * 4], 9);

    // A literal packet of 5 starting 2 pixels before the end: 2 kept, 3 dropped.
    std::vector<uint8_t> lit = Header(10, 4, 2, 24, 0x20);
    // 0x81 repeats one pixel twice, 0x04 announces five literal pixels, 0x83 repeats four times.
    // The three dropped literals still take nine bytes of the file. Unless those are read past,
    // the first 4 would be taken for a packet header and the second row would come out wrong.
    lit.insert(lit.end(), {0x81, 1, 1, 1, 0x04, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 0x83, 8, 8, 8});
    MemoryTarga t2(lit);
    Recorder sink2;
    ASSERT_EQ(t2.Decode(&sink2), 0);
    ASSERT_EQ(sink2.rows.size(), 2u);
    EXPECT_EQ(sink2.rows[0].pixels, (std::vector<uint8_t>{1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0}));
    EXPECT_EQ(sink2.rows[1].pixels[0], 8);
    EXPECT_EQ(sink2.rows[1].pixels[12], 8);
}

TEST(TargaDecoder, ColourMaps)
{
    using namespace targa_decoder_test;
    // First entry 10, length 4, 24-bit entries: a map of 256 entries.
    std::vector<uint8_t> file = Header(1, 5, 1, 8, 0, 1, 10, 4, 24);
    file.insert(file.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // The stored entries serve indexes 10 to 13. Index 10 gives the first and 13 the last, while 9
    // and 255 fall on entries the file never filled and come out black.
    file.insert(file.end(), {10, 13, 9, 255, 11});
    MemoryTarga t(file);
    Recorder sink;
    ASSERT_EQ(t.Decode(&sink), 0);
    const std::vector<uint8_t>& p = sink.rows.at(0).pixels;
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 4, p.begin() + 7), (std::vector<uint8_t>{10, 11, 12}));
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 8, p.begin() + 11), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 12, p.begin() + 15), (std::vector<uint8_t>{0, 0, 0}));

    // 16-bit indexes: 300 lies beyond a map of 256 entries and takes entry 0.
    std::vector<uint8_t> wide = Header(1, 2, 1, 16, 0, 1, 0, 256, 16);
    for (int i = 0; i < 256; ++i) {
        // Entry 0 has a colour of its own, so the fallback for an index out of range can be told
        // from black and from the other entries.
        const unsigned e = i == 0 ? 0x7C00u : 0x001Fu;  // entry 0 red, the others blue
        wide.push_back(static_cast<uint8_t>(e));
        wide.push_back(static_cast<uint8_t>(e >> 8));
    }
    // Indexes 300 (0x012C) and 5, low byte first.
    wide.insert(wide.end(), {0x2C, 0x01, 0x05, 0x00});
    MemoryTarga t2(wide);
    Recorder sink2;
    ASSERT_EQ(t2.Decode(&sink2), 0);
    const std::vector<uint8_t>& q = sink2.rows.at(0).pixels;
    EXPECT_EQ(std::vector<uint8_t>(q.begin(), q.begin() + 3), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(q.begin() + 4, q.begin() + 7), (std::vector<uint8_t>{255, 0, 0}));
}

TEST(TargaDecoder, FiveBitValuesWidenRoundedDown)
{
    using namespace targa_decoder_test;
    // 16-bit true colour: red 1, green 5, blue 30 (and the top bit set, ignored).
    const unsigned v = 0x8000u | 1u << 10 | 5u << 5 | 30u;
    MemoryTarga t(Cat(Header(2, 1, 1, 16), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}));
    Recorder sink;
    ASSERT_EQ(t.Decode(&sink), 0);
    // Each value is v × 255 / 31 rounded down: 30 gives 246 (from 246.8), 5 gives 41, 1 gives 8.
    // Copying the high bits into the low ones would give 247 for 30, so blue tells the two methods
    // apart. The fourth byte stays 0 although the top bit is set.
    EXPECT_EQ(sink.rows.at(0).pixels, (std::vector<uint8_t>{246, 41, 8, 0}));
}

TEST(TargaDecoder, RefusedHeaders)
{
    using namespace targa_decoder_test;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int error;
    };
    // Apart from type 0, the headers refused as bad or unsupported come with all their map and
    // pixel bytes, so the error expected cannot be mistaken for one about missing data.
    const std::vector<Case> cases = {
        {"zero width", Cat(Header(2, 0, 1, 24), {1, 2, 3}), TargaDecoder::kBadHeader},
        {"type with bit 2", Cat(Header(4, 1, 1, 24), {1, 2, 3}), TargaDecoder::kBadHeader},
        {"type 16", Cat(Header(16, 1, 1, 24), {1, 2, 3}), TargaDecoder::kBadHeader},
        {"no image data (type 0)", Header(0, 1, 1, 24), TargaDecoder::kUnsupported},
        {"true colour with a map", Cat(Header(2, 1, 1, 24, 0, 1, 0, 1, 24), {1, 2, 3, 1, 2, 3}),
         TargaDecoder::kUnsupported},
        {"colour-mapped without a map", Cat(Header(1, 1, 1, 8), {0}), TargaDecoder::kUnsupported},
        {"map of 8-bit entries", Cat(Header(1, 1, 1, 8, 0, 1, 0, 1, 8), {1, 0}), TargaDecoder::kUnsupported},
        {"colour-mapped, 24-bit indexes", Cat(Header(1, 1, 1, 24, 0, 1, 0, 1, 24), {1, 2, 3, 0, 0, 0}),
         TargaDecoder::kUnsupported},
        {"true colour of 15 bits", Cat(Header(2, 1, 1, 15), {1, 2}), TargaDecoder::kUnsupported},
        {"true colour of 8 bits", Cat(Header(2, 1, 1, 8), {1}), TargaDecoder::kUnsupported},
        {"grey of 16 bits", Cat(Header(3, 1, 1, 16), {1, 2}), TargaDecoder::kUnsupported},
        {"short header", std::vector<uint8_t>(10, 2), TargaDecoder::kShortData},
        {"short pixels", Cat(Header(2, 4, 4, 24), {1, 2, 3}), TargaDecoder::kShortData},
        {"short packets", Cat(Header(10, 4, 4, 24), {0xFF, 1, 2}), TargaDecoder::kShortData},
    };
    for (const Case& c : cases) {
        MemoryTarga t(c.file);
        Recorder sink;
        EXPECT_EQ(t.Decode(&sink), c.error) << c.what;
        // Rows are ruled out only when the header itself fails. Data that runs out later may leave
        // rows already delivered, so those cases are not checked for it.
        const bool headerOnly = c.error != TargaDecoder::kShortData || c.file.size() < 18;
        if (headerOnly) {
            EXPECT_TRUE(sink.rows.empty()) << c.what;
        }
        TargaDecoder::Info info;
        // GetInfo judges the header alone: 18 bytes promising 48 bytes of pixels still succeed
        // when just 3 follow. It runs after Decode on the same object, so its answer must not
        // depend on where Decode stopped reading.
        EXPECT_EQ(t.GetInfo(&info), c.file.size() < 18                    ? TargaDecoder::kShortData
                                    : c.error == TargaDecoder::kShortData ? 0
                                                                          : c.error)
            << c.what;
    }
}

TEST(TargaDecoder, ProgressAndCancel)
{
    using namespace targa_decoder_test;
    std::vector<uint8_t> file = Header(3, 1, 4, 8);
    file.insert(file.end(), {1, 2, 3, 4});
    MemoryTarga t(file);
    Recorder sink;
    ASSERT_EQ(t.Decode(&sink), 0);
    // One call per row of four, each counting the row in hand as done.
    EXPECT_EQ(t.percents, (std::vector<int>{25, 50, 75, 100}));

    MemoryTarga c(file);
    c.cancelAt = 50;
    Recorder partial;
    EXPECT_EQ(c.Decode(&partial), TargaDecoder::kCancelled);
    // The second call, at 50, is refused and just one row has arrived, so Progress is asked before
    // its row is written.
    EXPECT_EQ(partial.rows.size(), 1u) << "rows handed over before the cancel stay";

    TargaDecoder::Info info;
    ASSERT_EQ(t.GetInfo(&info), 0);
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(info.height, 4);
    // 18 header bytes plus 4 rows of one grey byte.
    EXPECT_EQ(info.leastFileBytes, 22);
}

// Two 24-bit pixels take 6 bytes, padded to a line of 8. Row 0 therefore lands at offset 8 and row
// 1 at offset 0 with its pixels swapped. The fourth byte of each source pixel is dropped, and the
// 0xEE fill shows that the padding is left untouched.
TEST(TargaDIBWriter, PlacesRowsBottomUpAndReverses)
{
    BITMAPINFOHEADER h = {};
    h.biWidth = 2;
    h.biHeight = 2;
    std::vector<uint8_t> bits(16, 0xEE);
    TargaDIBWriter w(&h, bits.data());
    const uint8_t px[] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    w.WriteRow(0, px, 3, false);  // count clipped to the width
    w.WriteRow(1, px, 2, true);
    w.WriteRow(2, px, 2, false);  // beyond the height: ignored
    w.WriteRow(-1, px, 2, false);
    EXPECT_EQ(bits, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3, 0xEE, 0xEE, 1, 2, 3, 4, 5, 6, 0xEE, 0xEE}));
}
