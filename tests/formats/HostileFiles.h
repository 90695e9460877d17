#ifndef CORVANE_TESTS_FORMATS_HOSTILEFILES_H
#define CORVANE_TESTS_FORMATS_HOSTILEFILES_H
// The smallest hostile picture files of their kinds, built in memory (none
// over a few kilobytes): each costs a crash, gigabytes or a picture of rows
// never decoded wherever a reader trusts what it says. Also the small TIFF
// writer and the libjpeg streams they are built with.
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "PsdTestSupport.h"
#include "codec/PngTestSupport.h"

namespace hostile_files {

// A grey Photoshop document of one layer whose header says 0 channels.
inline std::vector<uint8_t> PsdWithoutChannels()
{
    psd_test::PsdBuilder b;
    b.channels = 0;
    b.mode = 1;
    b.layers.push_back({0, 0, 2, 3, {{0, {1, 2, 3, 4, 5, 6}}}});
    return b.Bytes();
}

// A whole 1 x 1 grey PNG.
inline std::vector<uint8_t> SmallPng()
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    png = png_test::InsertChunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0}, "none");
    const uint8_t row[2] = {0, 0x80};  // filter byte, one sample
    uint8_t packed[64];
    uLongf packedSize = sizeof packed;
    compress(packed, &packedSize, row, sizeof row);
    png = png_test::InsertChunk(png, "IDAT", std::vector<uint8_t>(packed, packed + packedSize), "none");
    return png_test::InsertChunk(png, "IEND", {}, "none");
}

// The 1 x 1 PNG with an ancillary chunk of the type before its IDAT that
// declares length bytes (the rest of the file lies inside it).
inline std::vector<uint8_t> PngWithLongChunk(const char* type = "iTXt", uint32_t length = 0x7FFFFFFFu)
{
    std::vector<uint8_t> text(400, 'x');
    memcpy(text.data(), "Comment\0\0\0\0\0", 12);
    std::vector<uint8_t> png = png_test::InsertChunk(SmallPng(), type, text, "IDAT");
    png_test::PutBe32(png.data() + 33, length);
    return png;
}

// A run-length TRP ("A") declaring width x height pixels with groups of
// 255 pixels each and a closing group of count 0.
inline std::vector<uint8_t> TrpRuns(int width, int height, int groups)
{
    std::vector<uint8_t> f = {'A', 0, 0, 0, 0};
    f.push_back(static_cast<uint8_t>(width >> 8));
    f.push_back(static_cast<uint8_t>(width));
    f.push_back(static_cast<uint8_t>(height >> 8));
    f.push_back(static_cast<uint8_t>(height));
    for (int g = 0; g < groups; ++g)
        f.insert(f.end(), {255, 10, 20, static_cast<uint8_t>(g)});
    f.insert(f.end(), {0, 0, 0, 0});
    return f;
}

// 10,261 x 64,633 pixels in 17 bytes.
inline std::vector<uint8_t> TrpOfHugeRuns()
{
    return TrpRuns(10261, 64633, 1);
}

// ------------------------------------------------------------------ TIFF

struct TiffEntry {
    uint16_t tag;
    uint16_t type;  // 3 SHORT, 4 LONG
    std::vector<uint32_t> values;
};

// Where the data of Tiff lie in the file.
const uint32_t kTiffDataAt = 8;

// A little-endian TIFF: the header, the data at kTiffDataAt, one directory
// of the entries (in the order given: keep them ascending), the values that
// do not fit an entry after it.
inline std::vector<uint8_t> Tiff(const std::vector<uint8_t>& data, const std::vector<TiffEntry>& entries)
{
    std::vector<uint8_t> f = {'I', 'I', 42, 0, 0, 0, 0, 0};
    f.insert(f.end(), data.begin(), data.end());
    if (f.size() & 1)
        f.push_back(0);
    const size_t ifd = f.size();
    for (int i = 0; i < 4; ++i)
        f[4 + i] = static_cast<uint8_t>(ifd >> (8 * i));
    auto put = [&f](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f.resize(ifd + 2 + 12 * entries.size() + 4, 0);
    put(ifd, static_cast<uint32_t>(entries.size()), 2);
    for (size_t e = 0; e < entries.size(); ++e) {
        const TiffEntry& t = entries[e];
        const int size = t.type == 3 ? 2 : 4;
        const size_t at = ifd + 2 + 12 * e;
        put(at, t.tag, 2);
        put(at + 2, t.type, 2);
        put(at + 4, static_cast<uint32_t>(t.values.size()), 4);
        size_t to = at + 8;
        if (t.values.size() * size > 4) {
            to = f.size();
            put(at + 8, static_cast<uint32_t>(to), 4);
            f.resize(to + t.values.size() * size, 0);
        }
        for (size_t v = 0; v < t.values.size(); ++v)
            put(to + v * size, t.values[v], size);
    }
    return f;
}

// The indices of PaletteTiff's 4 x 2 picture, top row first.
const uint8_t kPaletteIndices[8] = {0, 1, 2, 3, 255, 128, 7, 64};

// A 4 x 2 picture of 8-bit palette indices (kPaletteIndices) with a colour
// map of 768 values: 256 red, 256 green, 256 blue.
inline std::vector<uint8_t> PaletteTiff(const std::vector<uint16_t>& map)
{
    const std::vector<uint8_t> pixels(kPaletteIndices, kPaletteIndices + 8);
    return Tiff(pixels, {{256, 3, {4}},
                         {257, 3, {2}},
                         {258, 3, {8}},
                         {259, 3, {1}},
                         {262, 3, {3}},
                         {273, 4, {kTiffDataAt}},
                         {277, 3, {1}},
                         {278, 3, {2}},
                         {279, 4, {8}},
                         {320, 3, std::vector<uint32_t>(map.begin(), map.end())}});
}

// ------------------------------------------------------------------ JPEG

// A picture of width x height RGB pixels that changes at every pixel.
inline std::vector<uint8_t> PatternRgb(int width, int height)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) * 5);
        }
    return rgb;
}

// A baseline JPEG of rgb encoded by libjpeg: luminance sampled hSample x 1
// (chrominance 1 x 1), a restart marker every restartMcus MCUs (0: none).
inline std::vector<uint8_t> LibjpegStream(const std::vector<uint8_t>& rgb, int width, int height, int hSample = 2,
                                          unsigned restartMcus = 0)
{
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_CreateCompress(&c, JPEG_LIB_VERSION, sizeof c);  // the macro's own cast is old-style
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.comp_info[0].h_samp_factor = hSample;
    c.comp_info[0].v_samp_factor = 1;
    c.restart_interval = restartMcus;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(c.next_scanline) * width * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> jpeg(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return jpeg;
}

struct LibjpegFailure {
    jpeg_error_mgr manager;
    jmp_buf back;
};

// A JPEG stream decoded by libjpeg into RGB bytes, top row first; false
// when libjpeg refuses it. Its warnings (a missing end of image among
// them) are not shown.
inline bool LibjpegDecode(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* rgb)
{
    LibjpegFailure errors;
    jpeg_decompress_struct d;
    d.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<LibjpegFailure*>(c->err)->back, 1); };
    errors.manager.output_message = [](j_common_ptr) {};
    jpeg_CreateDecompress(&d, JPEG_LIB_VERSION, sizeof d);
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    rgb->assign(static_cast<size_t>(d.output_width) * d.output_height * 3, 0);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rgb->data() + static_cast<size_t>(d.output_scanline) * d.output_width * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_destroy_decompress(&d);
    return true;
}

// A baseline JPEG of 48 x 40 pixels without its last two bytes (the end of
// image): every byte of the picture's data is there.
inline std::vector<uint8_t> JpegCutByTwo()
{
    std::vector<uint8_t> jpeg = LibjpegStream(PatternRgb(48, 40), 48, 40);
    jpeg.resize(jpeg.size() - 2);
    return jpeg;
}

// The picture of an old-style JPEG TIFF of several strips.
const int kOjpegWidth = 32;
const int kOjpegHeight = 24;
const int kOjpegRowsPerStrip = 8;

// The JPEG stream of OjpegTiff: a restart marker after every strip's MCUs,
// or none with oneStrip.
inline std::vector<uint8_t> OjpegStream(bool oneStrip)
{
    const int mcusPerStrip = kOjpegWidth / 16 * (kOjpegRowsPerStrip / 8);
    return LibjpegStream(PatternRgb(kOjpegWidth, kOjpegHeight), kOjpegWidth, kOjpegHeight, 2,
                         oneStrip ? 0 : mcusPerStrip);
}

// An old-style JPEG TIFF (compression 6) of kOjpegWidth x kOjpegHeight YCbCr
// pixels sampled 2 x 1, in strips of kOjpegRowsPerStrip rows each coded on
// its own (as the restart intervals of one libjpeg stream, markers taken
// out), after the JPEG header the directory's interchange format points at
// (start of image, tables, frame and scan header, and no restart interval).
// The strips follow one another right after that header. With oneStrip the
// same stream is kept whole, restart markers included, as one strip.
inline std::vector<uint8_t> OjpegTiff(bool oneStrip = false)
{
    const std::vector<uint8_t> jpeg = OjpegStream(oneStrip);
    // The header up to the end of the scan header, without the DRI segment.
    std::vector<uint8_t> header = {0xFF, 0xD8};
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const int marker = jpeg[at + 1];
        const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker != 0xDD && marker != 0xE0)  // no restart interval, no JFIF segment
            header.insert(header.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
        at += 2 + length;
        if (marker == 0xDA)
            break;
    }
    // The entropy-coded data up to the end of image, cut at restart markers.
    std::vector<std::vector<uint8_t>> pieces(1);
    for (size_t i = at; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7 && !oneStrip) {
            pieces.emplace_back();
            ++i;
        } else if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xD9) {
            break;
        } else {
            pieces.back().push_back(jpeg[i]);
        }
    }
    std::vector<uint8_t> data = header;
    std::vector<uint32_t> offsets, counts;
    for (const std::vector<uint8_t>& p : pieces) {
        offsets.push_back(kTiffDataAt + static_cast<uint32_t>(data.size()));
        counts.push_back(static_cast<uint32_t>(p.size()));
        data.insert(data.end(), p.begin(), p.end());
    }
    data.insert(data.end(), {0xFF, 0xD9});
    const uint32_t rowsPerStrip = oneStrip ? kOjpegHeight : kOjpegRowsPerStrip;
    return Tiff(data, {{256, 3, {kOjpegWidth}},
                       {257, 3, {kOjpegHeight}},
                       {258, 3, {8, 8, 8}},
                       {259, 3, {6}},
                       {262, 3, {6}},
                       {273, 4, offsets},
                       {277, 3, {3}},
                       {278, 3, {rowsPerStrip}},
                       {279, 4, counts},
                       {284, 3, {1}},
                       {512, 3, {1}},
                       {513, 4, {kTiffDataAt}},
                       {514, 4, {static_cast<uint32_t>(header.size())}},
                       {530, 3, {2, 1}}});
}

}  // namespace hostile_files

#endif
