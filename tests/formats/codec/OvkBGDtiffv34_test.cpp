// The codec library's TIFF decoder: files made by ImageMagick and libtiff's
// tools against ImageMagick's pixels, the grey and palette tables, what it
// refuses, and a mutation corpus.
#include "OvkBGCodecTiff.h"

#include "../HostileFiles.h"
#include "CodecTestSupport.h"
#include "OvkBGFio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <tiffio.h>

using bmp_test::Picture;

namespace {
namespace ovkbg_dtiffv34_test {

// A one-strip TIFF written with libtiff itself: samples of bits each, the
// photometric interpretation given, rows top row first as stored.
struct Raw {
    // The defaults describe a 4 × 3 picture of 8-bit grey, and each test changes only the fields
    // it is about.
    int width = 4;
    int height = 3;
    int samples = 1;
    int bits = 8;
    int photometric = PHOTOMETRIC_MINISBLACK;
    int planar = PLANARCONFIG_CONTIG;
    // Three runs of equal length, one after the other: all reds, then all greens, then all blues.
    // libtiff takes 2^bits values from each run, so an 8-bit picture needs 768 values in all.
    std::vector<uint16_t> map;  // red, green, blue colour map values for palette files
    // May be shorter than the picture, or empty; WriteRaw fills the rest with zeros.
    std::vector<uint8_t> pixels;
};

bool WriteRaw(const std::string& path, const Raw& r)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    // All of these have to be set before the first row is written, and the row size further down
    // is worked out from them. The sample depth must also come before the colour map, because
    // libtiff uses it to know how many map values to copy.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, r.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, r.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, r.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, r.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, r.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, r.planar);
    // As many rows in a strip as the picture has makes it a single strip for each plane.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, r.height);
    if (!r.map.empty()) {
        const size_t n = r.map.size() / 3;
        TIFFSetField(t, TIFFTAG_COLORMAP, r.map.data(), r.map.data() + n, r.map.data() + 2 * n);
    }
    const tmsize_t row = TIFFScanlineSize(t);
    std::vector<uint8_t> pixels = r.pixels;
    // With separate planes a scanline holds one sample per pixel, so the buffer needs a full set
    // of rows for each plane. A 4 × 3 RGB picture in one plane takes 12 × 3 = 36 bytes; given only
    // 12, its second and third rows become black.
    pixels.resize(static_cast<size_t>(row) * r.height * (r.planar == PLANARCONFIG_SEPARATE ? r.samples : 1));
    bool ok = true;
    // Interleaved pictures go through once with sample 0. Separate planes are written one after
    // another, each starting s * height rows into the buffer. After the first failed row ok stays
    // false and no more rows are written, but the file is still closed.
    for (int s = 0; s < (r.planar == PLANARCONFIG_SEPARATE ? r.samples : 1); ++s)
        for (int y = 0; y < r.height; ++y)
            ok = ok && TIFFWriteScanline(t, pixels.data() + (static_cast<size_t>(s) * r.height + y) * row,
                                         static_cast<uint32_t>(y), static_cast<uint16_t>(s)) == 1;
    TIFFClose(t);
    return ok;
}

std::vector<uint8_t> Palette(OvkBGDtiffv34& d)
{
    // The buffer is sized from the count, four bytes an entry. A count of zero or less gives an
    // empty vector, and GetPalette is not called.
    const int n = d.GetPaletteCount(0, -1);
    std::vector<uint8_t> p(static_cast<size_t>(n > 0 ? n : 0) * 4);
    if (n > 0)
        d.GetPalette(p.data(), 0, -1);
    return p;
}

int DecodePath(const std::string& path, Picture* out)
{
    OvkBGDtiffv34 d(path.c_str());
    return codec_test::DecodeAll(d, out);
}

// The first width × bytes bytes of each row.
std::vector<uint8_t> Tight(const Picture& p, size_t bytesPerRow)
{
    // Drops the padding at each row's end so that rows can be compared with ImageMagick's raw
    // files, which have none. Each row must hold at least bytesPerRow bytes.
    std::vector<uint8_t> out;
    for (const auto& row : p.rows)
        out.insert(out.end(), row.begin(), row.begin() + static_cast<long>(bytesPerRow));
    return out;
}

}  // namespace ovkbg_dtiffv34_test
}  // namespace

TEST(OvkBGDtiffv34, ToolFilesGiveImageMagicksPixels)
{
    using namespace ovkbg_dtiffv34_test;
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("tiffcp"))
        GTEST_SKIP() << "ImageMagick or libtiff's tools are not installed";
    corvane_test::TempFolder folder;
    // The commands are joined by &&, so the first failure stops the script and its output shows
    // which tool complained. The 16-bit dumps are asked for in little-endian order to match the
    // rows the decoder delivers.
    const std::string script =
        "convert -size 37x13 gradient:red-blue -swirl 90 -depth 8 in.ppm && "
        "convert in.ppm -compress none rgb.tif && tiffcp -c packbits rgb.tif packbits.tif && "
        "tiffcp -c zip rgb.tif zip.tif && tiffcp -c lzw rgb.tif lzw.tif && "
        "tiffcp -p separate rgb.tif separate.tif && tiffcp -t rgb.tif tiled.tif && "
        "convert in.ppm -compress jpeg jpeg.tif && "
        "convert in.ppm -colorspace gray -compress none grey8.tif && "
        "convert in.ppm -monochrome -compress none bilevel.tif && "
        "convert in.ppm -colorspace gray -depth 16 -compress none grey16.tif && "
        "convert in.ppm -colorspace gray -depth 12 -compress none grey12.tif && "
        "convert in.ppm -depth 16 -compress none rgb48.tif && "
        "convert in.ppm -colorspace cmyk -compress none cmyk.tif && "
        "convert rgb.tif -depth 8 rgb:rgb.raw && convert grey16.tif -depth 16 -endian LSB gray:grey16.raw && "
        "convert rgb48.tif -depth 16 -endian LSB rgb:rgb48.raw && convert grey8.tif -depth 8 rgb:grey8.raw && "
        "convert bilevel.tif -depth 8 rgb:bilevel.raw";
    std::string output;
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script, &output),
              0)
        << output;
    // One set of pixels serves for three files, since tiffcp only repacks rgb.tif without loss.
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("rgb.raw"), &rgb));

    // RGB, uncompressed or not, as BGR rows.
    for (const char* name : {"rgb.tif", "packbits.tif", "zip.tif"}) {
        Picture back;
        ASSERT_EQ(DecodePath(folder.File(name), &back), 0) << name;
        EXPECT_EQ(back.Bits(), 24) << name;
        EXPECT_EQ(bmp_test::RgbOf(back.info, back.rows), rgb) << name;
    }
    // Grey and bilevel pictures through their grey tables.
    for (const char* name : {"grey8.tif", "bilevel.tif"}) {
        Picture back;
        ASSERT_EQ(DecodePath(folder.File(name), &back), 0) << name;
        // The name of the raw file comes from swapping the last three letters: grey8.tif is
        // compared with grey8.raw.
        std::vector<uint8_t> expected;
        ASSERT_TRUE(
            corvane_test::ReadWholeFile(folder.File(std::string(name).replace(strlen(name) - 3, 3, "raw")), &expected));
        EXPECT_EQ(bmp_test::RgbOf(back.info, back.rows), expected) << name;
    }
    // 16-bit grey and 48-bit RGB: rows as stored (libtiff's samples in the
    // machine's order, little-endian).
    struct Deep {
        const char* name;
        const char* raw;
        int bits, kind, paletteEntries;
    };
    // A 16-bit grey picture reports a grey table with an entry for each of its 65,536 values. The
    // 48-bit one has no table and HasPalette says so.
    for (const Deep& deep :
         {Deep{"grey16.tif", "grey16.raw", 16, 263, 65536}, Deep{"rgb48.tif", "rgb48.raw", 48, 265, 0}}) {
        OvkBGDtiffv34 d(folder.File(deep.name).c_str());
        ASSERT_EQ(d.Open(), 0) << deep.name;
        int bits = 0, kind = 0;
        ASSERT_EQ(d.GetImageInfo(nullptr, nullptr, nullptr, &bits, &kind, 0, -1), 0);
        EXPECT_EQ(bits, deep.bits) << deep.name;
        EXPECT_EQ(kind, deep.kind) << deep.name;
        EXPECT_EQ(d.GetPaletteCount(0, -1), deep.paletteEntries) << deep.name;
        EXPECT_EQ(d.HasPalette(0, -1), deep.paletteEntries > 0) << deep.name;
        d.Close();
        Picture back;
        // Opening a 48-bit file and asking for its size both succeed; only decoding it as a whole
        // picture is refused. Its rows can still be read one at a time, as the next block does.
        ASSERT_EQ(DecodePath(folder.File(deep.name), &back), deep.bits == 16 ? 0 : kOvkBGUnsupported) << deep.name;
        if (deep.bits == 16) {
            std::vector<uint8_t> expected;
            ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(deep.raw), &expected));
            // A row is 37 × 2 = 74 bytes of samples, and what follows them is left out of the
            // comparison.
            EXPECT_EQ(Tight(back, 37 * 2), expected) << deep.name;
        }
    }
    // 48-bit rows without a bitmap information of their own.
    {
        OvkBGDtiffv34 d(folder.File("rgb48.tif").c_str());
        ASSERT_EQ(d.Open(), 0);
        ASSERT_EQ(d.BeginRead(0, -1), 0);
        // 222 bytes of samples and 2 more, which rounds the row up to 224, a multiple of four.
        std::vector<uint8_t> row(37 * 6 + 2);
        std::vector<uint8_t> expected;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("rgb48.raw"), &expected));
        ASSERT_EQ(d.ReadLine(row.data()), 0);
        // The samples keep the file's red, green, blue order, unlike 24-bit rows, which are turned
        // to blue, green, red.
        EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 37 * 6),
                  std::vector<uint8_t>(expected.begin(), expected.begin() + 37 * 6));
    }
    // 12-bit grey: kind 264 and a grey table of 4,096 entries.
    {
        OvkBGDtiffv34 d(folder.File("grey12.tif").c_str());
        ASSERT_EQ(d.Open(), 0);
        int bits = 0, kind = 0, rowBytes = 0;
        ASSERT_EQ(d.GetImageInfo(nullptr, nullptr, &rowBytes, &bits, &kind, 0, -1), 0);
        EXPECT_EQ(bits, 12);
        EXPECT_EQ(kind, 264);
        // 37 samples of 12 bits are 444 bits, or 55.5 bytes. Rounded up that is 56, already a
        // multiple of four.
        EXPECT_EQ(rowBytes, 56);
        EXPECT_EQ(d.GetPaletteCount(0, -1), 4096);
        ASSERT_EQ(d.BeginRead(0, -1), 0);
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        for (int y = 0; y < 13; ++y)
            ASSERT_EQ(d.ReadLine(row.data()), 0) << y;
    }
    // JPEG inside TIFF decodes through libtiff; LZW, separate planes and
    // CMYK are refused; tiles give no scanlines.
    Picture back;
    // JPEG loses detail, so only success and the number of rows are checked, not the pixels.
    EXPECT_EQ(DecodePath(folder.File("jpeg.tif"), &back), 0);
    EXPECT_EQ(back.Rows(), 13);
    for (const char* name : {"lzw.tif", "separate.tif", "cmyk.tif"}) {
        OvkBGDtiffv34 d(folder.File(name).c_str());
        EXPECT_EQ(d.Open(), kOvkBGUnsupported) << name;
    }
    OvkBGDtiffv34 tiled(folder.File("tiled.tif").c_str());
    // Neither Open nor BeginRead objects to tiles. A caller of the plain decoder learns of them
    // only from the first ReadLine.
    ASSERT_EQ(tiled.Open(), 0);
    ASSERT_EQ(tiled.BeginRead(0, -1), 0);
    std::vector<uint8_t> row(37 * 3 + 3);
    EXPECT_EQ(tiled.ReadLine(row.data()), kOvkBGLibraryFailure);
}

// The decoder the picture readers use (colour rows): every kind libtiff
// reads, as 24-bit rows against ImageMagick's pixels, LZW among them; a row
// read out of order comes from its own band.
TEST(OvkBGDtiffv34, ColourRowsGiveImageMagicksPixelsOfEveryKind)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("tiffcp"))
        GTEST_SKIP() << "ImageMagick or libtiff's tools are not installed";
    corvane_test::TempFolder folder;
    // The size leaves partial tiles at both edges. With tiles of 32, the width 37 is 32 + 5 and
    // the height 70 is 32 + 32 + 6; with tiles of 16 the remainders are again 5 and 6.
    const std::string script =
        "convert -size 37x70 gradient:red-blue -swirl 90 -depth 8 in.ppm && "
        "convert in.ppm -compress none rgb.tif && tiffcp -c lzw rgb.tif lzw.tif && "
        "tiffcp -p separate rgb.tif separate.tif && tiffcp -t -w 32 -l 32 rgb.tif tiled.tif && "
        "tiffcp -t -w 16 -l 16 rgb.tif tiled16.tif && tiffcp -c zip -t -w 16 -l 16 rgb.tif tiled16zip.tif && "
        "convert in.ppm -colors 16 -type Palette -depth 4 -compress none palette4.tif && "
        "convert in.ppm -colorspace gray -depth 16 -compress none grey16.tif && "
        "convert in.ppm -depth 16 -compress none rgb48.tif && "
        "convert in.ppm -colorspace cmyk -compress none cmyk.tif && "
        "convert in.ppm -alpha set -channel A -evaluate set 50% +channel -compress none rgba.tif";
    std::string output;
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script, &output),
              0)
        << output;
    struct Case {
        const char* name;
        int most;  // the largest difference of a sample allowed
    };
    // CMYK goes through two conversions that round apart a little; an alpha
    // of a half is undone from libtiff's premultiplied colour.
    const Case kCases[] = {{"rgb.tif", 0},      {"lzw.tif", 0},    {"separate.tif", 0},
                           {"tiled.tif", 0},    {"tiled16.tif", 0}, {"tiled16zip.tif", 0}, {"palette4.tif", 0}, {"grey16.tif", 1},
                           {"rgb48.tif", 1},    {"cmyk.tif", 3},   {"rgba.tif", 2}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The expected pixels are made anew for each file from that very file, so any loss in
        // writing it falls on both sides and only the decoding is compared.
        ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && convert '" +
                                               c.name + "' -depth 8 rgb:magick.raw"),
                  0);
        std::vector<uint8_t> expected;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("magick.raw"), &expected));
        // The second argument turns on colour rows. Without it this class refuses several of the
        // files in the list at opening.
        OvkBGDtiffv34 d(folder.File(c.name).c_str(), true);
        Picture back;
        ASSERT_EQ(codec_test::DecodeAll(d, &back), 0);
        EXPECT_EQ(back.Bits(), 24);
        const std::vector<uint8_t> got = bmp_test::RgbOf(back.info, back.rows);
        ASSERT_EQ(got.size(), expected.size());
        // Keeping only the largest difference gives one failure for each file instead of one for
        // each sample.
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(int(got[i]) - int(expected[i])));
        EXPECT_LE(worst, c.most);
    }
    // The plain decoder still refuses LZW; the colour-rows one reads a row
    // asked out of order.
    OvkBGDtiffv34 plain(folder.File("lzw.tif").c_str());
    EXPECT_EQ(plain.Open(), kOvkBGUnsupported);
    OvkBGDtiffv34 tiled(folder.File("tiled.tif").c_str(), true);
    ASSERT_EQ(tiled.Open(), 0);
    ASSERT_EQ(tiled.BeginRead(0, -1), 0);
    std::vector<uint8_t> row(37 * 3 + 3), again(37 * 3 + 3);
    // With tiles 32 rows high, row 50 lies in the band of rows 32 to 63 and row 3 in the band
    // before it. Reading 50, then 3, then 50 again forces a change of band both ways. Were the
    // band of row 3 still in use at the end, row 50 would come back as row 18 and the comparison
    // would fail.
    ASSERT_EQ(tiled.SetLine(50), 0);
    ASSERT_EQ(tiled.ReadLine(row.data()), 0);
    ASSERT_EQ(tiled.SetLine(3), 0);
    ASSERT_EQ(tiled.ReadLine(again.data()), 0);
    ASSERT_EQ(tiled.SetLine(50), 0);
    ASSERT_EQ(tiled.ReadLine(again.data()), 0);
    EXPECT_EQ(row, again);
    // Rows run from 0 to 69. SetLine accepts 70 all the same, and the error comes from the
    // ReadLine after it.
    ASSERT_EQ(tiled.SetLine(70), 0);
    EXPECT_EQ(tiled.ReadLine(row.data()), kOvkBGLibraryFailure) << "past the last row";
}

TEST(OvkBGDtiffv34, GreyAndPaletteTables)
{
    using namespace ovkbg_dtiffv34_test;
    corvane_test::TempFolder folder;
    const std::string path = folder.File("t.tif");
    struct Case {
        const char* what;
        int bits, photometric;
        // Twelve bytes: entries 0 and 1 are checked against the first eight, the last entry of the
        // table against the final four.
        std::vector<uint8_t> expected;  // the first entries, B, G, R, 0 each, and the last
        int entries;
    };
    // A grey entry is the high part of its value, so at 16 bits entry 1 is still 0 and only entry
    // 65535 is compared with 255. When white is zero the ramp runs backwards: 255, 254 and so on
    // down to 0. With 1 bit, entry 1 is also the last.
    const std::vector<Case> cases = {
        {"8-bit white is zero", 8, PHOTOMETRIC_MINISWHITE, {255, 255, 255, 0, 254, 254, 254, 0, 0, 0, 0, 0}, 256},
        {"8-bit black is zero", 8, PHOTOMETRIC_MINISBLACK, {0, 0, 0, 0, 1, 1, 1, 0, 255, 255, 255, 0}, 256},
        {"1-bit black is zero", 1, PHOTOMETRIC_MINISBLACK, {0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 0}, 2},
        {"1-bit white is zero", 1, PHOTOMETRIC_MINISWHITE, {255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2},
        {"16-bit black is zero", 16, PHOTOMETRIC_MINISBLACK, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0}, 65536},
    };
    for (const Case& c : cases) {
        Raw r;
        r.bits = c.bits;
        r.photometric = c.photometric;
        // The same path is written on each pass. The decoder of the pass before has gone out of
        // scope by then and no longer holds the file.
        ASSERT_TRUE(WriteRaw(path, r)) << c.what;
        OvkBGDtiffv34 d(path.c_str());
        ASSERT_EQ(d.Open(), 0) << c.what;
        const std::vector<uint8_t> p = Palette(d);
        ASSERT_EQ(p.size(), static_cast<size_t>(c.entries) * 4) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 8),
                  std::vector<uint8_t>(c.expected.begin(), c.expected.begin() + 8))
            << c.what;
        EXPECT_EQ(std::vector<uint8_t>(p.end() - 4, p.end()),
                  std::vector<uint8_t>(c.expected.begin() + 8, c.expected.end()))
            << c.what;
    }
    // Colour maps run from 0 to 65535: the high byte of each value is the
    // colour, unless every value of the map is below 256 (a map of 8-bit
    // values, taken as they are). Entry 200 of red i, green 255 - i, blue i / 2.
    struct MapCase {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        uint16_t (*value)(int v);
        std::vector<uint8_t> entry200;  // B, G, R, 0
    };
    // In the last case 255 turns into 256, and that single value makes the whole map count as
    // 16-bit. Entry 200 then gives the high byte of 200, of 55 and of 100, each 0, so the colour
    // is black. The case before it differs only in that value and keeps 100, 55, 200.
    const MapCase kMaps[] = {
        {"v x 257 (this codec's own files)", [](int v) { return uint16_t(v * 257); }, {100, 55, 200, 0}},
        {"v x 256", [](int v) { return uint16_t(v * 256); }, {100, 55, 200, 0}},
        {"v x 256 + a low byte of its own",
         [](int v) { return uint16_t(v * 256 + (v * 37 + 11) % 256); },
         {100, 55, 200, 0}},
        {"8-bit values", [](int v) { return uint16_t(v); }, {100, 55, 200, 0}},
        {"8-bit values and one of 256", [](int v) { return uint16_t(v == 255 ? 256 : v); }, {0, 0, 0, 0}},
    };
    for (const MapCase& c : kMaps) {
        SCOPED_TRACE(c.what);
        Raw r;
        r.photometric = PHOTOMETRIC_PALETTE;
        // No pixels are given, so the picture is all zeros; the test looks at the table alone.
        r.map.assign(3 * 256, 0);
        for (int i = 0; i < 256; ++i) {
            r.map[static_cast<size_t>(i)] = c.value(i);
            r.map[static_cast<size_t>(256 + i)] = c.value(255 - i);
            r.map[static_cast<size_t>(512 + i)] = c.value(i / 2);
        }
        ASSERT_TRUE(WriteRaw(path, r));
        OvkBGDtiffv34 d(path.c_str());
        ASSERT_EQ(d.Open(), 0);
        const std::vector<uint8_t> p = Palette(d);
        ASSERT_EQ(p.size(), 1024u);
        // Entry 200 starts at byte 200 × 4 = 800.
        EXPECT_EQ(std::vector<uint8_t>(p.begin() + 800, p.begin() + 804), c.entry200);
    }
}

TEST(OvkBGDtiffv34, PaletteColoursAsLibtiffAndImageMagickSeeThem)
{
    if (!corvane_test::HostToolAvailable("tiff2rgba") || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "libtiff's tools or ImageMagick are missing";
    corvane_test::TempFolder folder;
    // Maps whose values are not v x 257, as most writers' are not, and one
    // of 8-bit values.
    std::vector<uint16_t> shifted(768), mixed(768), eight(768);
    // In mixed the low byte is unrelated to the high one, which is where the two libraries part.
    // Value 1 is 97 × 256 + 254 = 25086: the high byte is 97, while 25086 / 257 = 97.6 rounds to
    // 98. The values in eight all stay below 256.
    for (int i = 0; i < 768; ++i) {
        shifted[static_cast<size_t>(i)] = static_cast<uint16_t>((i * 5 % 256) << 8);
        mixed[static_cast<size_t>(i)] = static_cast<uint16_t>((i * 97 % 256) << 8 | (255 - i % 256));
        eight[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 53 % 256);
    }
    const std::vector<std::pair<std::string, std::vector<uint16_t>>> files = {
        {"shifted.tif", shifted}, {"mixed.tif", mixed}, {"eight.tif", eight}};
    std::string script = "cd '" + corvane_test::UnixPath(folder.Path()) + "'";
    for (const auto& f : files) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(f.first), hostile_files::PaletteTiff(f.second)));
        // Each file is turned into raw RGB twice: by way of tiff2rgba, whose RGBA result loses its
        // alpha before the dump, and by ImageMagick directly. For shifted.tif the results are
        // shifted.tif.libtiff and shifted.tif.magick.
        script += " && tiff2rgba -c none " + f.first + " " + f.first + ".rgba.tif && convert " + f.first +
                  ".rgba.tif -alpha off -depth 8 rgb:" + f.first + ".libtiff && convert " + f.first +
                  " -depth 8 rgb:" + f.first + ".magick";
    }
    std::string output;
    ASSERT_EQ(corvane_test::RunHostCommand(script, &output), 0) << output;
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        Picture p;
        ASSERT_EQ(ovkbg_dtiffv34_test::DecodePath(folder.File(f.first), &p), 0);
        const std::vector<uint8_t> ours = bmp_test::RgbOf(p.info, p.rows);
        std::vector<uint8_t> libtiff, magick;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(f.first + ".libtiff"), &libtiff));
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(f.first + ".magick"), &magick));
        // libtiff takes the high byte; ImageMagick rounds value / 257.
        EXPECT_EQ(ours, libtiff);
        // The loop reads both vectors by one index, so unequal sizes have to stop the test first.
        ASSERT_EQ(ours.size(), magick.size());
        for (size_t i = 0; i < ours.size(); ++i)
            EXPECT_LE(std::abs(int(ours[i]) - int(magick[i])), 1) << i;
    }
}

TEST(OvkBGDtiffv34, StateRulesAndRefusals)
{
    using namespace ovkbg_dtiffv34_test;
    corvane_test::TempFolder folder;
    const std::string path = folder.File("s.tif");
    Raw r;
    r.samples = 3;
    r.photometric = PHOTOMETRIC_RGB;
    // Only the first of the three rows is given; WriteRaw fills the other two with zeros.
    r.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(WriteRaw(path, r));
    OvkBGDtiffv34 d(path.c_str());
    EXPECT_TRUE(d.IsFormat());
    EXPECT_FALSE(d.IsListedByExtension());
    EXPECT_TRUE(d.UsesFio());
    char text[64];
    ASSERT_EQ(d.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "Tag Image File Format[*.tif]");
    // An attribute that this decoder does not offer answers kOvkBGBadArgument and not an empty
    // result.
    EXPECT_EQ(d.GetAttribute(kOvkBGCodecResolution, text, 0, 0, -1), kOvkBGBadArgument);
    uint8_t row[16];
    // Before Open the answer is kOvkBGNotOpen; once open but before BeginRead it is
    // kOvkBGNotReading.
    EXPECT_EQ(d.ReadLine(row), kOvkBGNotOpen);
    ASSERT_EQ(d.Open(), 0);
    EXPECT_EQ(d.Open(), kOvkBGAlreadyOpen);
    EXPECT_EQ(d.GetPaletteCount(1, -1), kOvkBGBadArgument);
    EXPECT_FALSE(d.HasPalette(0, -1));
    EXPECT_EQ(d.ReadLine(row), kOvkBGNotReading);
    ASSERT_EQ(d.BeginRead(0, -1), 0);
    EXPECT_EQ(d.BeginRead(0, -1), kOvkBGAlreadyReading);
    // The refused null pointer does not use up a row: the next call still delivers the first one.
    EXPECT_EQ(d.ReadLine(nullptr), kOvkBGBadArgument);
    ASSERT_EQ(d.ReadLine(row), 0);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 6), std::vector<uint8_t>({3, 2, 1, 6, 5, 4})) << "BGR";
    // Jumps over row 1. Reading row 2, the last, moves the position past the end, and there this
    // decoder answers kOvkBGLibraryFailure where the PNG decoder has kOvkBGPastLastRow.
    EXPECT_EQ(d.SetLine(2), 0);
    EXPECT_EQ(d.GetLine(), 2);
    ASSERT_EQ(d.ReadLine(row), 0);
    EXPECT_EQ(d.ReadLine(row), kOvkBGLibraryFailure) << "past the last row";
    EXPECT_EQ(d.EndRead(), 0);
    EXPECT_EQ(d.Close(), 0);
    EXPECT_EQ(d.Close(), kOvkBGNotOpen);

    // A byte-order mark alone passes IsFormat; libtiff refuses the rest.
    const std::string fake = folder.File("fake.tif");
    // "II" marks little-endian order, but the two bytes after it should hold the number 42.
    // IsFormat accepts the file on less than Open needs, so a true answer does not promise that
    // Open will succeed.
    ASSERT_TRUE(corvane_test::WriteWholeFile(fake, std::vector<uint8_t>{'I', 'I', 'x', 'x', 1, 2, 3, 4, 5, 6}));
    OvkBGDtiffv34 notTiff(fake.c_str());
    EXPECT_TRUE(notTiff.IsFormat());
    EXPECT_EQ(notTiff.Open(), kOvkBGLibraryFailure);
    EXPECT_FALSE(notTiff.IsOpen());
    OvkBGDtiffv34 missing(folder.File("none.tif").c_str());
    EXPECT_FALSE(missing.IsFormat());
    EXPECT_EQ(missing.Open(), kOvkBGCannotOpen);
    // The constructor is overloaded for a path and for a file object, so a bare nullptr would be
    // ambiguous; the casts pick one each.
    OvkBGDtiffv34 noPath(static_cast<const char*>(nullptr));
    EXPECT_EQ(noPath.Open(), kOvkBGCannotOpen);
    OvkBGDtiffv34 noFile(static_cast<OvkBGFioBase*>(nullptr));
    EXPECT_EQ(noFile.Open(), kOvkBGCannotOpen);

    // Depths it reports but does not convert answer 1011 for their rows;
    // other sample sizes and counts are refused at opening.
    struct Case {
        const char* what;
        // The codes expected from Open and from ReadLine. Where open is not 0 the loop moves on
        // before reading, so read is not used.
        int samples, bits, photometric, open, read;
    };
    const Case cases[] = {
        {"four 8-bit samples (32 bits)", 4, 8, PHOTOMETRIC_RGB, 0, kOvkBGUnsupported},
        {"three 1-bit samples (3 bits)", 3, 1, PHOTOMETRIC_RGB, 0, kOvkBGUnsupported},
        {"4-bit samples", 1, 4, PHOTOMETRIC_MINISBLACK, kOvkBGUnsupported, 0},
        {"two samples", 2, 8, PHOTOMETRIC_MINISBLACK, kOvkBGUnsupported, 0},
        {"CMYK", 4, 8, PHOTOMETRIC_SEPARATED, kOvkBGUnsupported, 0},
    };
    for (const Case& c : cases) {
        Raw raw;
        raw.samples = c.samples;
        raw.bits = c.bits;
        raw.photometric = c.photometric;
        ASSERT_TRUE(WriteRaw(path, raw)) << c.what;
        OvkBGDtiffv34 x(path.c_str());
        ASSERT_EQ(x.Open(), c.open) << c.what;
        if (c.open != 0)
            continue;
        ASSERT_EQ(x.BeginRead(0, -1), 0) << c.what;
        // Filled with 0xEE so that any write shows. A refused row must leave both the buffer and
        // the line position as they were.
        std::vector<uint8_t> buffer(64, 0xEE);
        EXPECT_EQ(x.ReadLine(buffer.data()), c.read) << c.what;
        EXPECT_EQ(buffer[0], 0xEE) << c.what << ": nothing written";
        EXPECT_EQ(x.GetLine(), 0) << c.what << ": the row is not counted";
    }
}

TEST(OvkBGDtiffv34, HugeSizesAreRefused)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("huge.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 100000);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 100000);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // One row to a strip lets the file be made with a single row written, though its header claims
    // 100,000.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    // A row is 100,000 × 3 = 300,000 bytes, and the whole picture would take 30,000,000,000.
    std::vector<uint8_t> row(300000);
    ASSERT_EQ(TIFFWriteScanline(t, row.data(), 0, 0), 1);
    TIFFClose(t);
    OvkBGDtiffv34 d(path.c_str());
    // The refusal comes at Open, from the sizes in the header, before any row is asked for.
    EXPECT_EQ(d.Open(), kOvkBGUnsupported);
}

TEST(OvkBGDtiffv34, MutationCorpusGivesResultsNotCrashes)
{
    using namespace ovkbg_dtiffv34_test;
    corvane_test::TempFolder folder;
    std::vector<std::vector<uint8_t>> good;
    Raw rgb;
    rgb.width = 7;
    rgb.height = 5;
    rgb.samples = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    for (int i = 0; i < 7 * 5 * 3; ++i)
        rgb.pixels.push_back(static_cast<uint8_t>(i * 11));
    Raw palette;
    palette.width = 9;
    palette.height = 4;
    palette.photometric = PHOTOMETRIC_PALETTE;
    // 0x1234 is above 255, so the map counts as 16-bit and its high byte 0x12 becomes the colour.
    palette.map.assign(768, 0x1234);
    for (int i = 0; i < 36; ++i)
        palette.pixels.push_back(static_cast<uint8_t>(i * 5));
    Raw grey16;
    grey16.width = 5;
    grey16.height = 3;
    grey16.bits = 16;
    // 5 × 3 samples of two bytes make exactly 30, so WriteRaw has nothing to fill in.
    grey16.pixels.assign(30, 0x77);
    for (const Raw& r : {rgb, palette, grey16}) {
        const std::string path = folder.File("src.tif");
        ASSERT_TRUE(WriteRaw(path, r));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(corvane_test::ReadWholeFile(path, &bytes));
        // Kept as bytes in memory, since src.tif is written over by the next picture.
        good.push_back(bytes);
    }
    int cases = 0, opened = 0;
    for (const auto& file : good)
        for (const auto& bad : codec_test::HostileCorpus(file, 60, 700, file.size())) {
            ++cases;
            // The decoder reads from memory here, so no file is written for each case. fio only
            // gets a pointer to the bytes of bad, and the decoder a pointer to fio; declaring them
            // in this order makes the decoder go first and fio after it.
            OvkBGFioMem fio(static_cast<const void*>(bad.data()), static_cast<unsigned int>(bad.size()));
            OvkBGDtiffv34 d(&fio);
            // Exercise's result adds to the count of files that opened. The other files are
            // expected too: damaged input may be refused, but it must not crash or hang the test.
            opened += codec_test::Exercise(d);
        }
    printf("TIFF decoder mutation corpus: %d cases, %d opened\n", cases, opened);
    // Both bounds keep the test from passing on an empty corpus, or on one where the decoder
    // turned everything away at Open.
    EXPECT_GT(cases, 3000);
    EXPECT_GT(opened, 0);
}
