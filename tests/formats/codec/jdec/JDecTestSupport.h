#ifndef CORVANE_TESTS_FORMATS_CODEC_JDEC_JDECTESTSUPPORT_H
#define CORVANE_TESTS_FORMATS_CODEC_JDEC_JDECTESTSUPPORT_H
// Helpers of the older JPEG decoder's tests: a decoder over bytes in
// memory, whole decodes into RGB, netpbm pictures as djpeg writes them, and
// the comparison of two pictures within a tolerance.
#include "OvkBGJDecoder.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace jdec_test {

class MemoryJpeg : public JPEGDecoder {
public:
    explicit MemoryJpeg(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) { }
    int Read(void* destination, int count) override
    {
        const int left = static_cast<int>(m_bytes.size()) - m_at;
        const int n = count < left ? count : left;
        memcpy(destination, m_bytes.data() + m_at, static_cast<size_t>(n));
        m_at += n;
        return n;
    }
    bool Progress(int percent) override
    {
        percents.push_back(percent);
        return percent < cancelAt;
    }
    void Rewind() { m_at = 0; }

    std::vector<int> percents;
    int cancelAt = 1000;

private:
    std::vector<uint8_t> m_bytes;
    int m_at = 0;
};

// An 8-bit RGB picture, top row first.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// What a whole decode gave.
struct Decoded {
    bool headerRead = false;
    int headerError = -1;  // JXERR code of ReadHeader
    int decodeError = -1;  // JXERR code of Decode
    bool result = false;
    JHeaderInfo header = {};
    Rgb rgb;
};

// ReadHeader, a DIB of the picture's size (reduced: one eighth, rounded
// up), then Decode on the same bytes from their start.
inline Decoded DecodeJpeg(const std::vector<uint8_t>& bytes, bool reduced, int maxPixels = 4096 * 4096)
{
    Decoded d;
    MemoryJpeg j(bytes);
    try {
        j.ReadHeader(d.header);
        d.headerRead = true;
    } catch (const JXERR& e) {
        d.headerError = e.Code();
        return d;
    }
    const int w = reduced ? (d.header.width + 7) / 8 : d.header.width;
    const int h = reduced ? (d.header.height + 7) / 8 : d.header.height;
    if (w < 1 || h < 1 || static_cast<long long>(w) * h > maxPixels)
        return d;
    BITMAPINFOHEADER info = {};
    info.biSize = 40;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    const size_t rowBytes = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<uint8_t> bits(rowBytes * static_cast<size_t>(h), 0xEE);
    j.Rewind();
    try {
        JDIBWriter writer(d.header, info, bits.data());
        d.result = j.Decode(&writer, reduced);
    } catch (const JXERR& e) {
        d.decodeError = e.Code();
    }
    d.rgb.width = w;
    d.rgb.height = h;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bits.data() + static_cast<size_t>(h - 1 - y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            d.rgb.pixels.push_back(row[3 * x + 2]);
            d.rgb.pixels.push_back(row[3 * x + 1]);
            d.rgb.pixels.push_back(row[3 * x]);
        }
    }
    return d;
}

// A binary PPM or PGM (as djpeg writes them) as RGB; empty when unreadable.
inline Rgb ParsePnm(const std::vector<uint8_t>& f)
{
    Rgb out;
    if (f.size() < 2 || f[0] != 'P' || (f[1] != '5' && f[1] != '6'))
        return out;
    const bool grey = f[1] == '5';
    size_t at = 2;
    int values[3] = {};
    for (int& v : values) {
        while (at < f.size() && (f[at] == ' ' || f[at] == '\n' || f[at] == '\r' || f[at] == '\t'))
            ++at;
        while (at < f.size() && f[at] >= '0' && f[at] <= '9')
            v = v * 10 + (f[at++] - '0');
    }
    ++at;  // the one white-space character before the pixels
    const size_t count = static_cast<size_t>(values[0]) * values[1] * (grey ? 1 : 3);
    if (values[2] != 255 || f.size() < at + count)
        return out;
    out.width = values[0];
    out.height = values[1];
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < (grey ? 3 : 1); ++k)
            out.pixels.push_back(f[at + i]);
    return out;
}

// The luminance (0.299 R + 0.587 G + 0.114 B, rounded) of every pixel, as grey.
inline Rgb Luminance(const Rgb& in)
{
    Rgb out = in;
    for (size_t i = 0; i + 2 < out.pixels.size(); i += 3) {
        const int y = (299 * in.pixels[i] + 587 * in.pixels[i + 1] + 114 * in.pixels[i + 2] + 500) / 1000;
        out.pixels[i] = out.pixels[i + 1] = out.pixels[i + 2] = static_cast<uint8_t>(y);
    }
    return out;
}

// The largest difference of a channel and the mean difference.
struct Difference {
    int largest = 1000;
    double mean = 1000;
};

inline Difference Compare(const Rgb& a, const Rgb& b)
{
    Difference d;
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return d;
    d.largest = 0;
    long long sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const int diff = abs(a.pixels[i] - b.pixels[i]);
        sum += diff;
        if (diff > d.largest)
            d.largest = diff;
    }
    d.mean = static_cast<double>(sum) / static_cast<double>(a.pixels.size());
    return d;
}

}  // namespace jdec_test

#endif
