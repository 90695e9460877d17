#ifndef CORVANE_TESTS_FORMATS_CODEC_JDEC_MINIJPEGTESTSUPPORT_H
#define CORVANE_TESTS_FORMATS_CODEC_JDEC_MINIJPEGTESTSUPPORT_H
// Small grey baseline JPEG streams written bit by bit for the older JPEG
// decoder's tests: flat 8 × 8 blocks (DC only) with a chosen level each,
// quantiser 1, an optional restart interval, and the segments around them
// open to change.
#include <stdint.h>
#include <string>
#include <vector>

namespace jdec_test {

class BitWriter {
public:
    void Put(unsigned value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = static_cast<uint8_t>(m_byte << 1 | ((value >> i) & 1));
            if (++m_count == 8)
                Flush();
        }
    }
    // Pads the last byte with 1 bits.
    void Align()
    {
        while (m_count != 0)
            Put(1, 1);
    }
    std::vector<uint8_t> bytes;

private:
    void Flush()
    {
        bytes.push_back(m_byte);
        if (m_byte == 0xFF)
            bytes.push_back(0);
        m_byte = 0;
        m_count = 0;
    }
    uint8_t m_byte = 0;
    int m_count = 0;
};

inline void Segment(std::vector<uint8_t>& out, int marker, const std::vector<uint8_t>& payload)
{
    out.push_back(0xFF);
    out.push_back(static_cast<uint8_t>(marker));
    const size_t length = payload.size() + 2;
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), payload.begin(), payload.end());
}

// The DC table: categories 0 to 11, each a 4-bit code equal to the
// category. The AC table: end of block as the 1-bit code 0.
inline std::vector<uint8_t> MiniHuffmanTables()
{
    std::vector<uint8_t> p = {0x00, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int c = 0; c < 12; ++c)
        p.push_back(static_cast<uint8_t>(c));
    p.insert(p.end(), {0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    return p;
}

struct MiniParts {
    std::vector<uint8_t> head;    // SOI up to and including the frame
    std::vector<uint8_t> tables;  // DHT and DRI
    std::vector<uint8_t> scan;    // SOS and the entropy-coded data
    std::vector<uint8_t> Whole() const
    {
        std::vector<uint8_t> f = head;
        f.insert(f.end(), tables.begin(), tables.end());
        f.insert(f.end(), scan.begin(), scan.end());
        f.push_back(0xFF);
        f.push_back(0xD9);
        return f;
    }
};

// width × height of flat blocks, levels in raster order of blocks.
inline MiniParts MiniJpegParts(int width, int height, const std::vector<int>& levels, int restartInterval = 0)
{
    MiniParts parts;
    parts.head = {0xFF, 0xD8};
    std::vector<uint8_t> dqt(65, 1);
    dqt[0] = 0;
    Segment(parts.head, 0xDB, dqt);
    Segment(parts.head, 0xC0,
            {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
             static_cast<uint8_t>(width), 1, 1, 0x11, 0});
    Segment(parts.tables, 0xC4, MiniHuffmanTables());
    if (restartInterval)
        Segment(parts.tables, 0xDD,
                {static_cast<uint8_t>(restartInterval >> 8), static_cast<uint8_t>(restartInterval)});
    Segment(parts.scan, 0xDA, {1, 1, 0x00, 0, 63, 0});
    BitWriter bits;
    int prediction = 0;
    int restarts = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (restartInterval && i > 0 && i % static_cast<size_t>(restartInterval) == 0) {
            bits.Align();
            bits.bytes.push_back(0xFF);
            bits.bytes.push_back(static_cast<uint8_t>(0xD0 + restarts++ % 8));
            prediction = 0;
        }
        const int dc = 8 * (levels[i] - 128);
        const int diff = dc - prediction;
        prediction = dc;
        int category = 0;
        for (int a = diff < 0 ? -diff : diff; a; a >>= 1)
            ++category;
        bits.Put(static_cast<unsigned>(category), 4);
        if (category)
            bits.Put(static_cast<unsigned>(diff >= 0 ? diff : diff + (1 << category) - 1), category);
        bits.Put(0, 1);  // end of block
    }
    bits.Align();
    parts.scan.insert(parts.scan.end(), bits.bytes.begin(), bits.bytes.end());
    return parts;
}

inline std::vector<uint8_t> MiniJpeg(int width, int height, const std::vector<int>& levels, int restartInterval = 0)
{
    return MiniJpegParts(width, height, levels, restartInterval).Whole();
}

}  // namespace jdec_test

#endif
