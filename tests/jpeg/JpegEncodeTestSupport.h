#ifndef CORVANE_JPEGENCODETESTSUPPORT_H
#define CORVANE_JPEGENCODETESTSUPPORT_H
// Helpers shared by the JPEG encoder tests: DIBs of synthetic pictures,
// encoding a DIB into memory with any option, PSNR, and decoding many
// encoded files with djpeg in one host command.
#include <cmath>
#include <stdint.h>
#include <string>
#include <vector>
#include <windows.h>

#include <gtest/gtest.h>

#include "JpegTestSupport.h"
#include "OvkBHJImageReader.h"
#include "OvkBHJPEGEncoder.h"
#include "OvkZStorage.h"
#include "TestSupport.h"

namespace jpeg_test {

// A BI_RGB DIB: header and rows as Windows keeps them.
struct Dib {
    BITMAPINFOHEADER header = {};
    std::vector<uint8_t> bits;
};

// A DIB of RGB triples (top row first): 24 or 32 bits, bottom-up unless
// topDown.
inline Dib MakeDib(const std::vector<uint8_t>& rgb, int w, int h, int bitCount = 24, bool topDown = false)
{
    Dib d;
    d.header.biSize = sizeof(BITMAPINFOHEADER);
    d.header.biWidth = w;
    d.header.biHeight = topDown ? -h : h;
    d.header.biPlanes = 1;
    d.header.biBitCount = static_cast<WORD>(bitCount);
    d.header.biCompression = BI_RGB;
    d.header.biXPelsPerMeter = d.header.biYPelsPerMeter = 2835;
    const int step = bitCount / 8;
    const int stride = bitCount == 24 ? (w * 3 + 3) & ~3 : w * 4;
    d.bits.assign(static_cast<size_t>(stride) * h, 0x5A);
    for (int y = 0; y < h; ++y) {
        const int row = topDown ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &d.bits[static_cast<size_t>(row) * stride + x * step];
            const uint8_t* s = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = s[2];
            p[1] = s[1];
            p[2] = s[0];
        }
    }
    return d;
}

// The options of one encoding.
struct EncodeOptions {
    int quality = 90;
    int scanMode = kOvkBHJScanSequential;
    int restartRows = 0;
    int sampling = kOvkBHJSamplingSource;
    bool average = true;
    bool standardTables = true;
    const OvkZJpegAppSegments* segments = nullptr;
    const OvkBHJThumbnailBlock* thumbnail = nullptr;
    int workers = -1;  // the encoder's SetWorkers
};

struct Encoded {
    bool ok = false;
    int16_t errorCode = 0;
    int workers = 0;  // the threads the encoding had
    std::vector<uint8_t> jpeg;
};

// Encodes through a storage output end into memory.
inline Encoded EncodeSource(OvkBHJImageReader* source, const EncodeOptions& o)
{
    Encoded e;
    OvkZStorageMemoryWrite memory;
    OvkBHJpegWriteStorage writer(source);
    EXPECT_TRUE(writer.Open(&memory));
    writer.SetWorkers(o.workers);
    OvkBHJQuantTables q;
    EXPECT_TRUE(q.Init(o.quality));
    e.ok = writer.EncodeWithApp(q, o.scanMode, true, o.restartRows, o.sampling, o.segments, o.thumbnail, o.average,
                                o.standardTables);
    e.errorCode = writer.errorCode;
    e.workers = writer.LastWorkers();
    EXPECT_TRUE(writer.Close());
    e.jpeg.assign(memory.GetData(), memory.GetData() + memory.GetLength());
    return e;
}

inline Encoded EncodeRgb(const std::vector<uint8_t>& rgb, int w, int h, const EncodeOptions& o)
{
    const Dib d = MakeDib(rgb, w, h);
    OvkBHJDIBReader source(&d.header, d.bits.data());
    return EncodeSource(&source, o);
}

// PSNR of two RGB pictures of the same size (99 for identical ones).
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

// Decodes each file with djpeg in one host command; the pixels as RGB, or
// an empty picture where djpeg failed.
inline std::vector<Pnm> DjpegAll(const std::vector<std::vector<uint8_t>>& files)
{
    corvane_test::TempFolder folder;
    std::string script;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string n = "f" + std::to_string(i);
        EXPECT_TRUE(corvane_test::WriteWholeFile(folder.File(n + ".jpg"), files[i]));
        script += "djpeg -outfile " + n + ".ppm " + n + ".jpg 2> " + n + ".err; ";
    }
    std::string output;
    EXPECT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script, &output),
              0)
        << output;
    std::vector<Pnm> out(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string n = "f" + std::to_string(i);
        std::vector<uint8_t> err;
        // A warning of djpeg (a corrupt stream it went past) counts as a failure.
        if (corvane_test::ReadWholeFile(folder.File(n + ".err"), &err) && !err.empty()) {
            ADD_FAILURE() << "djpeg on file " << i << ": " << std::string(err.begin(), err.end());
            continue;
        }
        if (!ReadPnm(folder.File(n + ".ppm"), &out[i]))
            out[i] = Pnm();
    }
    return out;
}

}  // namespace jpeg_test

#endif
