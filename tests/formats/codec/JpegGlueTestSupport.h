#ifndef CORVANE_TESTS_FORMATS_CODEC_JPEGGLUETESTSUPPORT_H
#define CORVANE_TESTS_FORMATS_CODEC_JPEGGLUETESTSUPPORT_H
// Helpers of the libjpeg glue's and the JPEG encoders' tests: a glue stream
// over bytes in memory, sample pictures, whole compressions and
// decompressions through the glue, JPEG files made by cjpeg and judged by
// djpeg, and a walk over a JPEG file's segments.
#include "OvkBJpegGlue.h"
#include "TestSupport.h"
#include "jdec/JDecTestSupport.h"

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

namespace jpeg_glue_test {

using jdec_test::Rgb;

// A glue stream reading from and appending to a byte vector. A write limit
// makes writes beyond it fall short.
class MemoryStream : public OvkB_JpegFIO {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) { }
    int OpenRead() override
    {
        ++opens;
        return 0;
    }
    int Close() override
    {
        ++closes;
        return 0;
    }
    int Read(void* buffer, int count) override
    {
        const int left = static_cast<int>(data.size()) - at;
        const int n = count < left ? count : left;
        if (n <= 0)
            return 0;
        memcpy(buffer, data.data() + at, static_cast<size_t>(n));
        at += n;
        return n;
    }
    int Write(const void* buffer, int count) override
    {
        int n = count;
        if (writeLimit >= 0 && static_cast<long long>(data.size()) + n > writeLimit)
            n = writeLimit - static_cast<int>(data.size());
        if (n < 0)
            n = 0;
        data.insert(data.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
        return n;
    }
    int OpenWrite() override { return 0; }

    std::vector<uint8_t> data;
    int at = 0;
    int writeLimit = -1;
    int opens = 0;
    int closes = 0;
};

// A smooth picture with some detail, as DIB rows of bits (24 or 32) per
// pixel in blue, green, red order (the fourth byte of 32-bit rows is
// filled with noise that an encoder must ignore).
inline std::vector<uint8_t> SampleRows(int width, int height, int bits, int* rowBytes)
{
    const int step = bits / 8;
    *rowBytes = bits == 24 ? (3 * width + 3) & ~3 : 4 * width;
    std::vector<uint8_t> rows(static_cast<size_t>(*rowBytes) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rows[static_cast<size_t>(y) * *rowBytes + static_cast<size_t>(step) * x];
            p[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
            if (step == 4)
                p[3] = static_cast<uint8_t>(x * 31 + y * 17);
        }
    return rows;
}

// Compresses rows through the glue; empty on failure.
inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& rows, int width, int height, int bits, int quality,
                                     int densityX = 0, int densityY = 0, int unit = 0)
{
    MemoryStream out;
    OvkB_JpegCompress c(&out);
    if (c.Open() != 0 || c.SetSize(width, height, bits) != 0)
        return {};
    c.SetQuality(quality);
    c.SetDensity(densityX, densityY, unit);
    if (c.Start() != 0)
        return {};
    for (int y = 0; y < height; ++y)
        if (c.WriteRow(&rows[static_cast<size_t>(y) * c.GetRowBytes()]) != 0)
            return {};
    if (c.Finish() != 0 || c.Close() != 0)
        return {};
    return out.data;
}

// A whole decompression through the glue.
struct GlueDecode {
    int open = -1;
    std::vector<uint8_t> info;
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    int components = 0;
    std::vector<uint8_t> rows;  // as delivered, row bytes apart
    int rowsRead = 0;
    long warnings = 0;
};

inline GlueDecode Decompress(const std::vector<uint8_t>& bytes, bool strict = false)
{
    GlueDecode d;
    MemoryStream in(bytes);
    OvkB_JpegDecompress j(&in);
    j.SetStrict(strict);
    d.open = j.Open();
    if (d.open != 0)
        return d;
    d.info.resize(static_cast<size_t>(j.GetBitmapInfoSize()));
    j.CopyBitmapInfo(d.info.data());
    d.width = j.GetWidth();
    d.height = j.GetHeight();
    d.rowBytes = j.GetRowBytes();
    d.components = j.GetComponents();
    if (j.StartRows() != 0)
        return d;
    d.rows.assign(static_cast<size_t>(d.rowBytes) * d.height, 0xEE);
    while (d.rowsRead < d.height && j.ReadRow(&d.rows[static_cast<size_t>(d.rowsRead) * d.rowBytes]))
        ++d.rowsRead;
    d.warnings = j.GetWarnings();
    j.FinishRows();
    j.Close();
    return d;
}

// Delivered rows (blue, green, red, or grey) as top-down RGB.
inline Rgb ToRgb(const GlueDecode& d)
{
    Rgb out;
    out.width = d.width;
    out.height = d.height;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const uint8_t* p = &d.rows[static_cast<size_t>(y) * d.rowBytes + static_cast<size_t>(d.components) * x];
            if (d.components == 3) {
                out.pixels.push_back(p[2]);
                out.pixels.push_back(p[1]);
                out.pixels.push_back(p[0]);
            } else {
                out.pixels.insert(out.pixels.end(), 3, p[0]);
            }
        }
    return out;
}

// Runs a shell script in the folder; 0 on success.
inline int RunIn(const corvane_test::TempFolder& folder, const std::string& script, std::string* output = nullptr)
{
    return corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script, output);
}

inline std::vector<uint8_t> ReadFile(const corvane_test::TempFolder& folder, const std::string& name)
{
    std::vector<uint8_t> bytes;
    corvane_test::ReadWholeFile(folder.File(name), &bytes);
    return bytes;
}

// What djpeg (options before the file) makes of a file of the folder, as
// RGB; grey pictures come back with three equal channels.
inline Rgb DjpegRgb(const corvane_test::TempFolder& folder, const std::string& name, const std::string& options = "")
{
    if (RunIn(folder, "djpeg " + options + " -pnm '" + name + "' > '" + name + ".pnm'") != 0)
        return {};
    return jdec_test::ParsePnm(ReadFile(folder, name + ".pnm"));
}

// One segment of a JPEG file: marker and the bytes of its payload.
struct Segment {
    int marker = 0;
    size_t offset = 0;  // of the marker's 0xFF
    std::vector<uint8_t> payload;
};

// The segments from SOI up to and including the first SOS.
inline std::vector<Segment> Segments(const std::vector<uint8_t>& f)
{
    std::vector<Segment> out;
    size_t at = 2;
    while (at + 4 <= f.size() && f[at] == 0xFF) {
        Segment s;
        s.marker = f[at + 1];
        s.offset = at;
        const size_t length = static_cast<size_t>(f[at + 2]) << 8 | f[at + 3];
        if (length < 2 || at + 2 + length > f.size())
            break;
        s.payload.assign(f.begin() + static_cast<long>(at + 4), f.begin() + static_cast<long>(at + 2 + length));
        out.push_back(s);
        at += 2 + length;
        if (s.marker == 0xDA)
            break;
    }
    return out;
}

inline int CountMarker(const std::vector<Segment>& segments, int marker)
{
    int n = 0;
    for (const Segment& s : segments)
        n += s.marker == marker;
    return n;
}

}  // namespace jpeg_glue_test

#endif
