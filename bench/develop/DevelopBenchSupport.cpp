// What the development benchmarks share: the DNG their mosaic goes to dcraw in.
#include "DevelopBenchSupport.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <vector>

#include <tiffio.h>

#include "BenchSupport.h"

namespace bench {

using bench::Fail;

// Reads the benchmarks' options, times one whole run of OvkFDevelop over rows supplied by a
// callback, and saves a mosaic as a DNG through libtiff. The three functions share no state, so
// sizes and buffers travel as arguments. Errors go to Fail instead of coming back as a status. An
// argument other than --ours or --size is refused, and so is --size as the last word with no value
// after it.
DevelopOptions ParseDevelopOptions(int argc, char** argv)
{
    DevelopOptions o;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--ours") == 0) {
            o.oursOnly = true;
        } else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            int w = 0, h = 0;
            // The increment consumes the value too, so the loop resumes after it. 1200x800 passes,
            // 1201x800 fails on its odd width, and the defaults are replaced only after both
            // numbers pass.
            if (sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 8 || h < 8 || (w & 1) != 0 || (h & 1) != 0)
                Fail("--size wants WxH, both even and at least 8");
            o.width = w;
            o.height = h;
        } else {
            Fail("options: [--ours] [--size WxH]");
        }
    }
    return o;
}

double TimeDevelopment(const OvkFDevelopParamBlock& block, int32_t width, int32_t height, OvkFPullFunc pull,
                       void* context, const OvkFDevelopStages* stages, uint64_t* digest)
{
    std::unique_ptr<OvkFDevelop> develop(new OvkFDevelop);
    if (stages != nullptr)
        develop->SetStages(stages);
    OvkFImageDescription d;
    d.Init();
    d.bitsPerPixel = 48;
    d.width = d.imageWidth = width;
    d.height = d.imageHeight = height;
    // Room for the widest output pixel (64 bits).
    std::vector<uint8_t> row(size_t(width) * 8);
    const double start = Now();
    if (develop->GetParamInfo(nullptr) != kOvkOk ||
        develop->BuildPipeline(&d, nullptr, pull, &block, nullptr, nullptr) != kOvkOk)
        Fail("the development's set-up");
    // The 8-bit output rows are 4 bytes a pixel: 8-byte words hashed, the
    // hash's time left out.
    double hashing = 0.0;
    uint64_t h = 14695981039346656037ull;
    for (int32_t y = 0; y < height; ++y) {
        if (develop->ProcessRow(context, row.data()) != kOvkOk)
            Fail("the development's rows");
        if (digest != nullptr) {
            const double from = Now();
            // Half the row buffer is hashed: it has room for 8 bytes a pixel, while these rows
            // fill 4.
            const size_t bytes = size_t(width) * 4;
            for (size_t i = 0; i + 8 <= bytes; i += 8) {
                uint64_t word;
                memcpy(&word, row.data() + i, 8);
                h = (h ^ word) * 1099511628211ull;
            }
            // An odd width leaves 4 bytes over: at width 5 a row has 20 bytes, the word loop takes
            // 16 and this one takes bytes 16 to 19.
            for (size_t i = bytes & ~size_t(7); i < bytes; ++i)
                h = (h ^ row[i]) * 1099511628211ull;
            hashing += Now() - from;
        }
    }
    // Set-up and all rows lie inside the span, End outside it. Without a digest, hashing stays 0
    // and nothing is subtracted.
    const double seconds = Now() - start - hashing;
    if (digest != nullptr)
        *digest = h;
    develop->End();
    return seconds;
}

void WriteDng(const uint16_t* samples, int32_t width, int32_t height, const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        Fail("opening the DNG");
    static const uint8_t kVersion[4] = {1, 4, 0, 0};
    static const uint16_t kRepeat[2] = {2, 2};
    // CFA codes 0, 1 and 2 are red, green and blue, so the 2 x 2 cell reads red, green, then
    // green, blue.
    static const uint8_t kPattern[4] = {0, 1, 1, 2};
    uint32_t white = 4095;
    bool ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64) && TIFFSetField(tif, TIFFTAG_MAKE, "Bench") &&
              TIFFSetField(tif, TIFFTAG_MODEL, "Mosaic") && TIFFSetField(tif, TIFFTAG_DNGVERSION, kVersion) &&
              TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Bench Mosaic") &&
              TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, kRepeat) &&
              TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, kPattern) && TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
    // A tag refused above leaves ok false, so no row is written; a failed row ends the loop.
    for (int32_t y = 0; ok && y < height; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uint16_t*>(samples + static_cast<size_t>(y) * width), y, 0) == 1;
    // Closed before ok is tested, so the handle is released on failure too.
    TIFFClose(tif);
    if (!ok)
        Fail("writing the DNG");
}

}  // namespace bench
