// Buffered reading across refills, segments and the bit reader: stuffed
// bytes, markers met inside entropy-coded data, restarts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string.h>

#include "JpegTestSupport.h"
#include "OvkBHJReadBuffer.h"

using namespace jpeg_test;

namespace {
namespace ovkbhj_read_buffer_test {

// A marker reader (8,192-byte buffer) over a storage reader of the bytes.
struct Source {
    explicit Source(const std::vector<uint8_t>& bytes) : stream(bytes, false)
    {
        EXPECT_TRUE(reader.Open(stream.Get()));
        buffer.reset(new OvkBHJReadBuffer(&reader, false));
    }
    JpegStream stream;
    OvkBHJpegReadStorage reader;
    std::unique_ptr<OvkBHJReadBuffer> buffer;
};

TEST(OvkBHJReadBuffer, WordAcrossTheRefillAndTheEnd)
{
    std::vector<uint8_t> bytes(8200);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    Source s(bytes);
    EXPECT_EQ(s.buffer->Read(nullptr, 8191), 8191);
    // One byte left in the buffer: the second comes from the refill.
    EXPECT_EQ(s.buffer->ReadWord(), (bytes[8191] << 8) | bytes[8192]);
    uint8_t rest[6];
    EXPECT_EQ(s.buffer->Read(rest, 6), 6);
    EXPECT_EQ(memcmp(rest, &bytes[8193], 6), 0);
    EXPECT_EQ(s.buffer->ReadByte(), bytes[8199]);
    EXPECT_EQ(ErrorOf([&] { (void)s.buffer->ReadByte(); }), kOvkBHProbEndOfData);
}

TEST(OvkBHJReadBuffer, MarkersPushedBackComeFirst)
{
    Source s({0x12, 0xFF, 0xC4, 0xFF, 0xD9});
    s.buffer->pendingMarker = 0xD3;
    EXPECT_EQ(s.buffer->NextMarker(), 0xD3);
    EXPECT_EQ(s.buffer->NextMarker(), 0xC4);
    EXPECT_EQ(s.buffer->NextMarker(), 0xD9);
}

TEST(OvkBHJSegment, LengthsAndBounds)
{
    Source s({0x00, 0x05, 1, 2, 3, 0x00, 0x02, 0x00, 0x01});
    OvkBHJSegment segment(s.buffer.get());
    EXPECT_EQ(segment.Length(), 3);
    EXPECT_EQ(segment.ReadWord(), 0x0102);
    EXPECT_EQ(ErrorOf([&] { (void)segment.ReadWord(); }), kOvkBHErrShortSegment);
    EXPECT_EQ(segment.ReadByte(), 3);
    EXPECT_EQ(ErrorOf([&] { (void)segment.ReadByte(); }), kOvkBHErrShortSegment);
    // A length of 2 or less: refused when loaded, passed over when skipped.
    EXPECT_EQ(ErrorOf([&] { OvkBHJSegment empty(s.buffer.get()); }), kOvkBHErrShortSegment);
    EXPECT_FALSE(OvkBHJSkipSegment(s.buffer.get()));
}

// Segments whose data fit the segment's own room and longer ones, across the
// reader's refill: the same bytes either way, and a segment cut short by
// the end of the stream refused whatever its length.
TEST(OvkBHJSegment, ShortAndLongSegmentsKeepTheirBytes)
{
    const int32_t kDataLengths[] = {1, 418, 1023, 1024, 1025, 9000, 65533};
    for (int32_t n : kDataLengths) {
        for (bool whole : {true, false}) {
            std::vector<uint8_t> bytes(3000, 0x77);  // moves the data across a refill
            bytes.push_back(static_cast<uint8_t>((n + 2) >> 8));
            bytes.push_back(static_cast<uint8_t>((n + 2) & 0xFF));
            const int32_t present = whole ? n : n - 1;
            for (int32_t i = 0; i < present; ++i)
                bytes.push_back(static_cast<uint8_t>(i * 13 + n));
            if (whole) {  // the stream goes on after a whole segment
                bytes.push_back(0xFF);
                bytes.push_back(0xD9);
            }
            Source s(bytes);
            EXPECT_EQ(s.buffer->Read(nullptr, 3000), 3000);
            if (!whole) {
                EXPECT_EQ(ErrorOf([&] { OvkBHJSegment cut(s.buffer.get()); }), kOvkBHProbEndOfData) << n;
                continue;
            }
            OvkBHJSegment segment(s.buffer.get());
            ASSERT_EQ(segment.Length(), n);
            bool same = true;
            for (int32_t i = 0; i < n; ++i)
                same = same && segment.Data()[i] == static_cast<uint8_t>(i * 13 + n);
            EXPECT_TRUE(same) << n;
            segment.Skip(n - 1);
            EXPECT_EQ(segment.ReadByte(), static_cast<uint8_t>((n - 1) * 13 + n)) << n;
            EXPECT_EQ(segment.Remaining(), 0);
        }
    }
}

TEST(OvkBHJReadBitBuffer, StuffedBytesAndMarkers)
{
    // 0xA5, a stuffed 0xFF, 0x3C, then a marker.
    Source s({0xA5, 0xFF, 0x00, 0x3C, 0xFF, 0xD9});
    OvkBHJReadBitBuffer bits(s.buffer.get());
    EXPECT_EQ(bits.GetBits(8), 0xA5u);
    EXPECT_EQ(bits.GetBits(8), 0xFFu);
    EXPECT_EQ(bits.GetBits(4), 0x3u);
    EXPECT_EQ(bits.GetBits(4), 0xCu);
    // Bits still needed at FF D9: the marker stops the data, and the marker
    // search finds it.
    EXPECT_EQ(ErrorOf([&] { (void)bits.GetBits(1); }), kOvkBHJEOI);
    EXPECT_EQ(bits.pendingMarker, kOvkBHJEOI);
    EXPECT_EQ(s.buffer->NextMarker(), kOvkBHJEOI);

    // Fill bytes before a restart marker are passed over.
    Source f({0x81, 0xFF, 0xFF, 0xD2, 0x42, 0x00});
    OvkBHJReadBitBuffer fill(f.buffer.get());
    EXPECT_EQ(fill.GetBits(8), 0x81u);
    EXPECT_EQ(ErrorOf([&] { (void)fill.GetBits(8); }), 0xD2);
    // The restart empties the reader; the marker stays for the marker search.
    fill.Restart();
    EXPECT_EQ(fill.count, 0);
    EXPECT_EQ(fill.pendingMarker, 0);
    EXPECT_EQ(f.buffer->NextMarker(), 0xD2);
    EXPECT_EQ(fill.GetBits(8), 0x42u);
}

TEST(OvkBHJReadBitBuffer, PhantomBitsPastAMarkerEnd)
{
    // Past a marker the window reads as zero bits, for a while.
    Source s({0x00, 0xFF, 0xD9});
    OvkBHJReadBitBuffer bits(s.buffer.get());
    bits.FillBits();
    EXPECT_EQ(bits.count, 8);
    int taken = 0;
    const int error = ErrorOf([&] {
        for (;;) {
            if (bits.count < 16)
                bits.FillBits();
            bits.window <<= 8;
            bits.count -= 8;
            taken += 8;
        }
    });
    EXPECT_EQ(error, kOvkBHJEOI);
    EXPECT_LE(taken, 8 - OvkBHJReadBitBuffer::kPhantomLimit + 16);
}

}  // namespace ovkbhj_read_buffer_test
}  // namespace
