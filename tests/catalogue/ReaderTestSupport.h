#ifndef CORVANE_READERTESTSUPPORT_H
#define CORVANE_READERTESTSUPPORT_H
// Helpers of the catalogue reader, filter and scrambled-picture tests:
// pictures made and judged by the Linux tools (ImageMagick, djpeg), packed
// DIBs and RGB rasters, scrambled containers, whole reads through OvkNIO.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OvkNIO.h"
#include "OvkZScrambleFile.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"
#include "TestSupport.h"

// Skips the test unless every named Linux program is installed.
#define REQUIRE_HOST_TOOLS(...)                                                                                        \
    do {                                                                                                               \
        for (const char* tool : {__VA_ARGS__})                                                                         \
            if (!corvane_test::HostToolAvailable(tool))                                                                \
                GTEST_SKIP() << tool << " is not installed";                                                           \
    } while (0)

namespace catalogue_test {

// A JPEG of w x h made by ImageMagick from an image source ("gradient:...",
// "xc:gray60", "-seed 7 plasma:fractal"); the exit status.
inline int HostMakeJpeg(const std::string& path, int w, int h, const std::string& source = "gradient:red-blue",
                        int quality = 92)
{
    return corvane_test::RunHostCommand("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " " + source +
                                        " -quality " + std::to_string(quality) +
                                        " 'jpg:" + corvane_test::UnixPath(path) + "'");
}

// An RGB raster: 3 bytes a pixel, red, green, blue, top row first.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Reads a binary PPM (P6, maximum 255).
inline bool ParsePpm(const std::vector<uint8_t>& file, Rgb* out)
{
    int w = 0, h = 0, max = 0, used = 0;
    std::string head(file.begin(), file.begin() + (file.size() < 64 ? file.size() : 64));
    if (sscanf(head.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255 || w < 1 || h < 1)
        return false;
    const size_t start = static_cast<size_t>(used) + 1, n = static_cast<size_t>(w) * h * 3;
    if (file.size() < start + n)
        return false;
    out->width = w;
    out->height = h;
    out->pixels.assign(file.begin() + static_cast<long>(start), file.begin() + static_cast<long>(start + n));
    return true;
}

// What djpeg decodes of a JPEG file.
inline bool HostDecodeJpeg(const std::string& path, Rgb* out)
{
    corvane_test::TempFolder tmp;
    const std::string ppm = tmp.File("d.ppm");
    if (corvane_test::RunHostCommand("djpeg -pnm -outfile '" + corvane_test::UnixPath(ppm) + "' '" +
                                     corvane_test::UnixPath(path) + "'") != 0)
        return false;
    std::vector<uint8_t> file;
    return corvane_test::ReadWholeFile(ppm, &file) && ParsePpm(file, out);
}

// A raster from rows of 3 or 4 bytes a pixel in blue, green, red order.
inline Rgb RgbOfRows(const uint8_t* rows, int width, int height, int bytesPerPixel, int bytesPerLine)
{
    Rgb r;
    r.width = width;
    r.height = height;
    r.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* s = rows + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * bytesPerPixel;
            uint8_t* d = &r.pixels[(static_cast<size_t>(y) * width + x) * 3];
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    return r;
}

// A raster of a packed 24-bit DIB (either row order).
inline Rgb RgbOfPackedDib(const std::vector<uint8_t>& dib)
{
    int32_t size = 0, w = 0, h = 0;
    uint16_t bits = 0;
    if (dib.size() < 40)
        return Rgb();
    memcpy(&size, &dib[0], 4);
    memcpy(&w, &dib[4], 4);
    memcpy(&h, &dib[8], 4);
    memcpy(&bits, &dib[14], 2);
    const int rows = h < 0 ? -h : h;
    const int stride = (w * 3 + 3) / 4 * 4;
    if (bits != 24 || w < 1 || dib.size() < static_cast<size_t>(size) + static_cast<size_t>(stride) * rows)
        return Rgb();
    std::vector<uint8_t> topDown(static_cast<size_t>(stride) * rows);
    for (int y = 0; y < rows; ++y)
        memcpy(&topDown[static_cast<size_t>(y) * stride],
               &dib[static_cast<size_t>(size) + static_cast<size_t>(h < 0 ? y : rows - 1 - y) * stride],
               static_cast<size_t>(stride));
    return RgbOfRows(topDown.data(), w, rows, 3, stride);
}

// A packed bottom-up 24-bit DIB of a 4-byte buffer's image rectangle.
inline std::vector<uint8_t> PackedDib(OvkZTccb* t)
{
    const OvkZRect rect = t->GetRect();
    const int w = rect.Width(), h = rect.Height(), stride = (w * 3 + 3) / 4 * 4;
    if (w < 1 || h < 1)
        return std::vector<uint8_t>();
    std::vector<uint8_t> dib(40 + static_cast<size_t>(stride) * h);
    const int32_t header[3] = {40, w, h};
    memcpy(&dib[0], header, 12);
    const uint16_t planesBits[2] = {1, 24};
    memcpy(&dib[12], planesBits, 4);
    OvkZTccbSequential* rows = t->CreateSequential(rect, false, 0, false, kOvkChannelAll, nullptr, nullptr);
    if (rows == nullptr)
        return std::vector<uint8_t>();
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = rows->ReadLine();
        uint8_t* d = &dib[40 + static_cast<size_t>(h - 1 - y) * stride];
        for (int x = 0; s != nullptr && x < w; ++x)
            memcpy(d + x * 3, s + x * 4, 3);
    }
    (void)t->DeleteSequential(rows);
    return dib;
}

// The largest difference of one sample (rasters of one size; 255 otherwise).
inline int MaxDifference(const Rgb& a, const Rgb& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return 255;
    int m = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        m = std::max(m, abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i])));
    return m;
}

inline double MeanDifference(const Rgb& a, const Rgb& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.empty())
        return 255.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
    return sum / static_cast<double>(a.pixels.size());
}

// Packs a file into the scramble container with the key text.
inline OvkZResult PackScrambled(const std::string& plain, const std::string& packed, const char* key)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(plain, &bytes))
        return -1;
    OvkZStorageMemBrowse in(bytes.data(), static_cast<int>(bytes.size()));
    OvkZStorageMemoryWrite out;
    const OvkZScrambleFile scramble(key);
    const OvkZResult r = scramble.Convert(&in, &out, OvkZScrambleFile::kScramble);
    if (r != kOvkOk)
        return r;
    return corvane_test::WriteWholeFile(packed, out.GetData(), static_cast<size_t>(out.GetLength())) ? kOvkOk : -1;
}

// A JPEG of w x h packed with the key at packed (its plain file beside it),
// and a corpus of damaged copies of the container: cuts, flipped bytes and
// hostile values in its header fields. Empty when the picture cannot be made.
inline std::vector<std::vector<uint8_t>> ScrambledCorpus(const std::string& plain, const std::string& packed, int w,
                                                         int h, const char* key)
{
    std::vector<uint8_t> bytes;
    if (HostMakeJpeg(plain, w, h) != 0 || PackScrambled(plain, packed, key) != kOvkOk ||
        !corvane_test::ReadWholeFile(packed, &bytes))
        return std::vector<std::vector<uint8_t>>();
    auto corpus = corvane_test::MakeMutationCorpus(bytes, 24, 80);
    const auto hostile = corvane_test::MakeHostileHeaderCorpus(bytes, 64, 96);
    corpus.insert(corpus.end(), hostile.begin(), hostile.end());
    return corpus;
}

// Every row of a picture read at its default size through OvkNIO with a key
// text (24-bit rows as delivered); empty when the read fails.
inline std::vector<uint8_t> ReadAllRows(const std::string& path, const char* key, OvkBGIORAccess* readers,
                                        OvkBMDeviceAccess* devices)
{
    OvkNIO io;
    io.SetKeyText(key);
    std::vector<uint8_t> all;
    if (!io.OpenFileForSize(path.c_str(), 24, 0, readers, devices, -1, -1, kOvkNSizeSmallestAbove))
        return all;
    const int stride = io.GetBytesPerLine(), h = io.GetHeight();
    if (stride > 0 && h > 0 && static_cast<int64_t>(stride) * h < (1 << 26)) {
        all.resize(static_cast<size_t>(stride) * h);
        int done = 0;
        if (io.ReadLines(h, &done, all.data()) == nullptr || done != h)
            all.clear();
    }
    (void)io.Close();
    return all;
}

}  // namespace catalogue_test

#endif
