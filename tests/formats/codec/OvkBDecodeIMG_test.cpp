// The collage image decoder over a byte source held in memory.
#include "OvkBGImg.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <vector>

namespace {
namespace ovkb_decode_img_test {

// Open, CheckOpen, ReadRow and Rewind reach the bytes only through this class. Every successful
// Seek keeps m_at between 0 and the size, so the remainder computed in Read is never negative.
class MemorySource : public OvkBDecodeIMGFIO {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) { }
    int Read(void* buffer, int count) override
    {
        // A request past the end is cut to what is left, so the decoder sees a short count, or 0
        // at the end, instead of an error.
        const int n = count < static_cast<int>(m_bytes.size()) - m_at ? count : static_cast<int>(m_bytes.size()) - m_at;
        memcpy(buffer, m_bytes.data() + m_at, static_cast<size_t>(n));
        m_at += n;
        return n;
    }
    int Seek(int position, int origin) override
    {
        const int base = origin == 0 ? 0 : origin == 1 ? m_at : static_cast<int>(m_bytes.size());
        // The end itself is a legal position, from which the next Read gives 0. A refused seek
        // leaves m_at where it was.
        if (base + position < 0 || base + position > static_cast<int>(m_bytes.size()))
            return -1;
        m_at = base + position;
        return 0;
    }
    int GetSize() override { return static_cast<int>(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
    int m_at = 0;
};

// Builds an 8-byte header, width then height with the low byte first, followed by pixelBytes bytes
// that need not match that size.
std::vector<uint8_t> ImgFile(uint32_t width, uint32_t height, size_t pixelBytes)
{
    std::vector<uint8_t> f(8 + pixelBytes);
    for (int k = 0; k < 4; ++k) {
        f[static_cast<size_t>(k)] = static_cast<uint8_t>(width >> (8 * k));
        f[static_cast<size_t>(4 + k)] = static_cast<uint8_t>(height >> (8 * k));
    }
    // Each byte follows from its offset, so rows can be told apart: the one at offset 8 starts
    // with 56, the one at 14 with 98.
    for (size_t i = 8; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(i * 7);
    return f;
}

}  // namespace ovkb_decode_img_test
}  // namespace

TEST(OvkBDecodeIMG, SizeCheckIsExact)
{
    using namespace ovkb_decode_img_test;
    struct Case {
        uint32_t width, height;
        size_t pixelBytes;
        bool valid;
    };
    // A valid file has exactly 8 + 3 × width × height bytes, so 3 x 2 needs 26. The 0 x 5 file
    // meets that sum with its 8 bytes and is still refused for having no pixels.
    const Case kCases[] = {
        {2, 2, 12, true},   // 20 bytes
        {2, 2, 13, false},  // 21 bytes
        {2, 2, 11, false},
        {3, 2, 18, true},
        {0, 5, 0, false},                       // no pixels
        {0xFFFFFFFFu, 0xFFFFFFFFu, 12, false},  // -1 × -1
        {0x80000000u, 2, 12, false},
        {0x55555556u, 3, 2, false},  // 3 × w × h + 8 wraps in 32 bits to 14
        {0x7FFFFFFFu, 0x7FFFFFFFu, 5, false},
    };
    for (const Case& c : kCases) {
        MemorySource source(ImgFile(c.width, c.height, c.pixelBytes));
        OvkBDecodeIMG d(&source);
        // A wrong size does not make Open fail; only IsValid tells the cases apart.
        ASSERT_EQ(d.Open(), 0);
        EXPECT_EQ(d.CheckOpen(), 0);
        EXPECT_EQ(d.IsValid(), c.valid) << c.width << " x " << c.height << " + " << c.pixelBytes;
    }
}

TEST(OvkBDecodeIMG, ShortFileStaysClosed)
{
    using namespace ovkb_decode_img_test;
    MemorySource source(std::vector<uint8_t>(6, 1));
    OvkBDecodeIMG d(&source);
    // Six bytes cannot fill the 8-byte header. Open still answers 0, so callers must ask CheckOpen
    // to learn of it.
    EXPECT_EQ(d.Open(), 0);
    EXPECT_EQ(d.CheckOpen(), -1);
    EXPECT_FALSE(d.IsValid());
    uint8_t row[8];
    EXPECT_EQ(d.ReadRow(row), -1);
    EXPECT_EQ(d.Rewind(), -1);
    OvkBDecodeIMG none(nullptr);
    EXPECT_EQ(none.Open(), -1);
}

TEST(OvkBDecodeIMG, RowsAndRewind)
{
    using namespace ovkb_decode_img_test;
    const std::vector<uint8_t> file = ImgFile(2, 2, 12);
    MemorySource source(file);
    OvkBDecodeIMG d(&source);
    ASSERT_EQ(d.Open(), 0);
    ASSERT_TRUE(d.IsValid());
    // Two pixels take 6 bytes, rounded up to a multiple of four.
    EXPECT_EQ(d.GetRowBytes(), 8);
    ASSERT_EQ(d.Rewind(), 0);
    // ReadRow must deliver the unpadded 6 bytes, not GetRowBytes, or it would overrun this buffer.
    uint8_t row[6];
    ASSERT_EQ(d.ReadRow(row), 0);
    EXPECT_EQ(0, memcmp(row, file.data() + 8, 6));
    ASSERT_EQ(d.ReadRow(row), 0);
    EXPECT_EQ(0, memcmp(row, file.data() + 14, 6));
    EXPECT_EQ(d.ReadRow(row), -1) << "a third row of a 2-row file";
    EXPECT_EQ(d.ReadRow(nullptr), -1);
    // Rewind also recovers from the failed reads above.
    ASSERT_EQ(d.Rewind(), 0);
    ASSERT_EQ(d.ReadRow(row), 0);
    EXPECT_EQ(0, memcmp(row, file.data() + 8, 6));
    EXPECT_EQ(d.Close(), 0);
    EXPECT_EQ(d.ReadRow(row), -1);
}
