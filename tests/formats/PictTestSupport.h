#ifndef CORVANE_TESTS_FORMATS_PICTTESTSUPPORT_H
#define CORVANE_TESTS_FORMATS_PICTTESTSUPPORT_H
// PICT pictures built byte by byte for the PICT engine's and reader's tests.
#include <stdint.h>
#include <vector>

namespace pict_test {

class PictBuilder {
public:
    // The preamble, size, frame and version (2: with the version-2 header opcode).
    PictBuilder(int top, int left, int bottom, int right, int version = 2) : m_bytes(512, 0)
    {
        W(0);
        Rect(top, left, bottom, right);
        if (version == 2) {
            B(0), B(0x11), B(2), B(0xFF);
            W(0x0C00);
            m_bytes.insert(m_bytes.end(), 24, 0);
        } else {
            B(0), B(0x11), B(version);
        }
    }
    PictBuilder& B(int v)
    {
        m_bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    PictBuilder& W(int v) { return B(v >> 8).B(v); }
    PictBuilder& L(long v) { return W(static_cast<int>(v >> 16)).W(static_cast<int>(v & 0xFFFF)); }
    PictBuilder& Rect(int top, int left, int bottom, int right) { return W(top).W(left).W(bottom).W(right); }
    PictBuilder& Bytes(const std::vector<uint8_t>& v)
    {
        m_bytes.insert(m_bytes.end(), v.begin(), v.end());
        return *this;
    }
    // The 46-byte pixel map header.
    PictBuilder& PixMap(int rowBytes, int width, int height, int packType, int pixelSize, int cmpCount, int cmpSize)
    {
        W(rowBytes | 0x8000).Rect(0, 0, height, width).W(0).W(packType).L(0).L(72L << 16).L(72L << 16);
        return W(pixelSize > 8 ? 16 : 0).W(pixelSize).W(cmpCount).W(cmpSize).L(0).L(0).L(0);
    }
    // A colour table of 16-bit red, green, blue entries.
    PictBuilder& ColourTable(const std::vector<std::vector<int>>& entries)
    {
        L(0).W(0).W(static_cast<int>(entries.size()) - 1);
        for (size_t i = 0; i < entries.size(); ++i)
            W(static_cast<int>(i)).W(entries[i][0]).W(entries[i][1]).W(entries[i][2]);
        return *this;
    }
    PictBuilder& SourceAndMode(int width, int height)
    {
        return Rect(0, 0, height, width).Rect(0, 0, height, width).W(0);
    }
    PictBuilder& Align()
    {
        if (m_bytes.size() % 2)
            B(0);
        return *this;
    }
    PictBuilder& End() { return Align().W(0x00FF); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// A 0x9A image of 32-bit pixels packed as red, green and blue planes; rows
// of width × 3 bytes (red plane, green plane, blue plane) as literal runs.
inline void DirectImage(PictBuilder& p, int width, const std::vector<std::vector<uint8_t>>& planeRows)
{
    const int height = static_cast<int>(planeRows.size());
    p.W(0x009A).L(0xFF).PixMap(width * 4, width, height, 4, 32, 3, 8).SourceAndMode(width, height);
    for (const auto& row : planeRows) {
        std::vector<uint8_t> packed;
        for (size_t at = 0; at < row.size(); at += 128) {
            const size_t n = row.size() - at < 128 ? row.size() - at : 128;
            packed.push_back(static_cast<uint8_t>(n - 1));
            packed.insert(packed.end(), row.begin() + static_cast<long>(at), row.begin() + static_cast<long>(at + n));
        }
        if (width * 4 < 251)
            p.B(static_cast<int>(packed.size()));
        else
            p.W(static_cast<int>(packed.size()));
        p.Bytes(packed);
    }
    p.Align();
}

}  // namespace pict_test

#endif
