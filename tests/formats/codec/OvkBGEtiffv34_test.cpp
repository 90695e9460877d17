// The codec library's TIFF encoder: the tags libtiff's tools see, pixels
// ImageMagick and the decoder read back, the widened colour map, colour
// kinds, the ICC profile, state rules, and an own file that is only put in
// place when complete.
#include "OvkBGCodecTiff.h"

#include "CodecTestSupport.h"
#include "OvkBGFio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using bmp_test::MakePicture;
using bmp_test::Picture;

namespace {
namespace ovkbg_etiffv34_test {

// Writes a picture through an encoder made on a path, with a colour kind
// and an ICC profile when given.
int EncodePath(const std::string& path, const Picture& p, int colourKind = 0,
               const std::vector<uint8_t>& icc = std::vector<uint8_t>())
{
    // Each step runs only while r is 0, so the first error code is kept. It is handed to
    // WriteRowsAndClose together with the rows.
    OvkBGEtiffv34 e(path.c_str());
    int r = e.Open(1);
    // SetBitmapInfo knows no 48-bit header; the size and palette directly.
    if (r == 0)
        r = e.SetImageInfo(p.Width(), p.Rows(), p.Bits(), 0);
    // What follows the 40-byte header is the palette, so a shortened one passes its real size: 80
    // bytes for 20 entries.
    if (r == 0 && p.Bits() == 8)
        r = e.SetPalette(p.info.data() + 40, static_cast<int>(p.info.size()) - 40);
    if (r == 0 && colourKind != 0)
        r = e.SetAttribute(kOvkBGTiffColourKind, &colourKind, 0, 0, -1);
    if (r == 0 && !icc.empty())
        r = e.SetIccProfile(static_cast<int>(icc.size()), icc.data());
    return codec_test::WriteRowsAndClose(e, r, p.rows);
}

// A 48-bit picture: three 16-bit samples per pixel.
Picture Deep(int width, int height)
{
    Picture p;
    // A negative height marks a top-down picture, matching the order in which the rows are added.
    p.info = bmp_test::Info(width, -height, 48, BI_RGB, 0);
    for (int y = 0; y < height; ++y) {
        // Rows are rounded up to four bytes: 7 pixels take 42 bytes and the row 44, with the last
        // two left at 0.
        std::vector<uint8_t> row(static_cast<size_t>((width * 48 + 31) / 32 * 4), 0);
        // Neighbouring bytes always differ, because they are 29 apart modulo 256. Swapped bytes
        // within a 16-bit sample would therefore show in the comparison.
        for (int i = 0; i < width * 6; ++i)
            row[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 29 + y * 3);
        p.rows.push_back(row);
    }
    return p;
}

}  // namespace ovkbg_etiffv34_test
}  // namespace

TEST(OvkBGEtiffv34, TagsAsLibtiffsToolsSeeThem)
{
    if (!corvane_test::HostToolAvailable("tiffinfo") || !corvane_test::HostToolAvailable("tiffdump"))
        GTEST_SKIP() << "libtiff's tools are not installed";
    corvane_test::TempFolder folder;
    // The bytes are just their own indexes, not a real profile. The test looks only for its
    // presence and its size of 132.
    std::vector<uint8_t> icc(132);
    for (size_t i = 0; i < icc.size(); ++i)
        icc[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(ovkbg_etiffv34_test::EncodePath(folder.File("rgb.tif"), MakePicture(23, 11, 24, 71u), 0, icc), 0);
    Picture indexed = MakePicture(9, 4, 8, 72u);
    indexed.info.resize(40 + 4 * 20);
    reinterpret_cast<BITMAPINFOHEADER*>(indexed.info.data())->biClrUsed = 20;
    ASSERT_EQ(ovkbg_etiffv34_test::EncodePath(folder.File("indexed.tif"), indexed), 0);
    std::string info, dump;
    const std::string cd = "cd '" + corvane_test::UnixPath(folder.Path()) + "' && ";
    ASSERT_EQ(corvane_test::RunHostCommand(cd + "tiffinfo rgb.tif indexed.tif", &info), 0) << info;
    ASSERT_EQ(corvane_test::RunHostCommand(cd + "tiffdump rgb.tif indexed.tif", &dump), 0) << dump;
    // Both files are searched as one text, so the sizes and sample counts are what tell the two
    // apart.
    for (const char* expected :
         {"Image Width: 23 Image Length: 11", "Bits/Sample: 8", "Compression Scheme: None",
          "Photometric Interpretation: RGB color", "ImageDescription: OvkBG", "Software: OvkBG",
          "Orientation: row 0 top, col 0 lhs", "Samples/Pixel: 3", "Planar Configuration: single image plane",
          "ICC Profile: <present>, 132 bytes", "Image Width: 9 Image Length: 4", "Samples/Pixel: 1",
          "Photometric Interpretation: palette color"})
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
    EXPECT_NE(dump.find("RowsPerStrip (278)"), std::string::npos) << dump;
    // The colour map spans 0..65535: entry values × 257, black past the
    // palette's 20 entries.
    const size_t map = dump.find("Colormap (320) SHORT (3) 768<");
    ASSERT_NE(map, std::string::npos) << dump;
    // Multiplying by 257 repeats the byte in both halves of the 16-bit value: 1 becomes 0x0101 and
    // 255 becomes 65535. The reds of entries 0 and 1 are at bytes 42 and 46 of the header.
    const unsigned red0 = indexed.info[42] * 257u;
    const unsigned red1 = indexed.info[46] * 257u;
    // The searched text is 29 characters long, so the values start at map + 29. Two reds side by
    // side show that the map holds its reds together instead of going entry by entry.
    EXPECT_EQ(dump.compare(map + 29, std::to_string(red0).size() + 1 + std::to_string(red1).size(),
                           std::to_string(red0) + " " + std::to_string(red1)),
              0)
        << dump.substr(map, 80);
}

TEST(OvkBGEtiffv34, PixelsReadBackByImageMagickAndTheDecoder)
{
    using namespace ovkbg_etiffv34_test;
    corvane_test::TempFolder folder;
    const Picture rgb = MakePicture(29, 13, 24, 81u);
    const Picture indexed = MakePicture(17, 6, 8, 82u);
    ASSERT_EQ(EncodePath(folder.File("rgb.tif"), rgb), 0);
    ASSERT_EQ(EncodePath(folder.File("indexed.tif"), indexed), 0);

    // The decoder gives back the rows and (through the high bytes of the
    // widened map) the palette.
    for (const auto& pair : {std::make_pair("rgb.tif", &rgb), std::make_pair("indexed.tif", &indexed)}) {
        OvkBGDtiffv34 d(folder.File(pair.first).c_str());
        Picture back;
        ASSERT_EQ(codec_test::DecodeAll(d, &back), 0) << pair.first;
        // Both sides are turned into RGB first, so the comparison is about colours and not about
        // header or palette layout.
        EXPECT_EQ(bmp_test::RgbOf(back.info, back.rows), bmp_test::RgbOf(pair.second->info, pair.second->rows))
            << pair.first;
    }
    // 48-bit RGB rows go to the file as they are.
    const Picture deep = Deep(7, 3);
    ASSERT_EQ(EncodePath(folder.File("deep.tif"), deep, kOvkBGTiffRgb48), 0);
    OvkBGDtiffv34 d(folder.File("deep.tif").c_str());
    ASSERT_EQ(d.Open(), 0);
    ASSERT_EQ(d.BeginRead(0, -1), 0);
    // 7 pixels of 6 bytes make 42, rounded up to 44. Only the first 42 are compared below.
    std::vector<uint8_t> row(44);
    for (int y = 0; y < 3; ++y) {
        ASSERT_EQ(d.ReadLine(row.data()), 0);
        EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 42),
                  std::vector<uint8_t>(deep.rows[static_cast<size_t>(y)].begin(),
                                       deep.rows[static_cast<size_t>(y)].begin() + 42));
    }

    // This check comes after the decoder's part, so those comparisons run even where ImageMagick
    // is not installed.
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    EXPECT_TRUE(codec_test::ImageMagickSeesRgb(folder, {{"rgb.tif", &rgb}, {"indexed.tif", &indexed}}));
}

TEST(OvkBGEtiffv34, StateRulesAndColourKinds)
{
    corvane_test::TempFolder folder;
    // The file is declared before the encoder that keeps a pointer to it, so it is destroyed after
    // the encoder.
    OvkBGFio file;
    ASSERT_EQ(file.Create(folder.File("given.tif").c_str()), 0);
    OvkBGEtiffv34 e(&file);
    EXPECT_FALSE(e.IsListedByExtension());
    char text[64];
    ASSERT_EQ(e.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "TIFF [*.tif]");
    EXPECT_EQ(e.Close(), kOvkBGNotOpen);
    EXPECT_EQ(e.Open(3), kOvkBGBadArgument);
    ASSERT_EQ(e.Open(1), 0);
    EXPECT_EQ(e.Open(1), kOvkBGAlreadyOpen);
    EXPECT_EQ(e.BeginWrite(0), kOvkBGBadArgument) << "no image information";
    for (int bits : {1, 4, 16, 32})
        EXPECT_EQ(e.SetImageInfo(4, 4, bits, 0), kOvkBGBadArgument) << bits;
    EXPECT_EQ(e.SetImageInfo(4, 4, 24, 1), kOvkBGBadArgument);
    const OvkBGResolution res = {1, 300, 300};
    EXPECT_EQ(e.SetAttribute(kOvkBGCodecResolution, &res, 0, 0, -1), kOvkBGBadArgument) << "no resolution written";
    // 48 bits with the plain colour kind are refused when writing starts.
    ASSERT_EQ(e.SetImageInfo(4, 2, 48, 0), 0);
    EXPECT_EQ(e.GetRowBytes(), 24);
    EXPECT_EQ(e.BeginWrite(0), kOvkBGLibraryFailure);
    ASSERT_EQ(e.SetImageInfo(4, 2, 24, 0), 0);
    const int unknownKind = 5;
    // An unknown kind is stored without complaint and refused only by BeginWrite. It has to be set
    // back to 0 below, or the next BeginWrite would fail too.
    ASSERT_EQ(e.SetAttribute(kOvkBGTiffColourKind, &unknownKind, 0, 0, -1), 0);
    EXPECT_EQ(e.BeginWrite(0), kOvkBGLibraryFailure);
    const int plain = 0;
    ASSERT_EQ(e.SetAttribute(kOvkBGTiffColourKind, &plain, 0, 0, -1), 0);
    uint8_t row[12] = {};
    EXPECT_EQ(e.WriteLine(row), kOvkBGNotReading);
    EXPECT_EQ(e.EndWrite(), kOvkBGNotWriting);
    ASSERT_EQ(e.BeginWrite(0), 0);
    EXPECT_EQ(e.BeginWrite(0), kOvkBGAlreadyWriting);
    const uint8_t icc[4] = {1, 2, 3, 4};
    // The profile has to be given before BeginWrite; once writing has started it is refused.
    EXPECT_EQ(e.SetIccProfile(4, icc), kOvkBGAlreadyWriting);
    EXPECT_EQ(e.WriteLine(nullptr), kOvkBGBadArgument);
    ASSERT_EQ(e.WriteLine(row), 0);
    ASSERT_EQ(e.WriteLine(row), 0);
    EXPECT_EQ(e.WriteLine(row), kOvkBGPastLastRow);
    EXPECT_EQ(e.GetLine(), 2);
    ASSERT_EQ(e.EndWrite(), 0);
    ASSERT_EQ(e.Close(), 0);
    EXPECT_TRUE(file.IsOpen()) << "the caller's file stays open";
    // The caller closes the file itself, and does so before the decoder opens the same path.
    ASSERT_EQ(file.Close(), 0);
    OvkBGDtiffv34 d(folder.File("given.tif").c_str());
    ASSERT_EQ(d.Open(), 0);
    int w = 0, h = 0;
    ASSERT_EQ(d.GetImageInfo(&w, &h, nullptr, nullptr, nullptr, 0, -1), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
}

TEST(OvkBGEtiffv34, AnOwnFileTakesItsPlaceOnlyWhenComplete)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("own.tif");
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, before));
    const Picture p = MakePicture(5, 4, 24, 91u);
    {
        // Two rows of four, then closed: the old file stays.
        OvkBGEtiffv34 e(path.c_str());
        ASSERT_EQ(e.Open(1), 0);
        ASSERT_EQ(e.SetImageInfo(5, 4, 24, 0), 0);
        ASSERT_EQ(e.BeginWrite(0), 0);
        ASSERT_EQ(e.WriteLine(p.rows[0].data()), 0);
        ASSERT_EQ(e.WriteLine(p.rows[1].data()), 0);
        // Close returns 0 even though two rows are missing, so its result does not tell a caller
        // whether the target was replaced.
        EXPECT_EQ(e.Close(), 0);
    }
    std::vector<uint8_t> after;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &after));
    EXPECT_EQ(after, before);
    {
        // Opened and dropped without a word: the old file stays too.
        OvkBGEtiffv34 e(path.c_str());
        // There is no Close here: the destructor ends the session and must leave the target alone
        // as well.
        ASSERT_EQ(e.Open(1), 0);
    }
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &after));
    EXPECT_EQ(after, before);
    // Every row: the new file takes its place at Close, and the encoder
    // opens again for another.
    OvkBGEtiffv34 e(path.c_str());
    // The first round replaces the old file and the second replaces the first round's. The decoder
    // is local to the round, so it is gone before the next Open.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(e.Open(1), 0);
        ASSERT_EQ(e.SetImageInfo(5, 4, 24, 0), 0);
        ASSERT_EQ(e.BeginWrite(0), 0);
        for (const auto& row : p.rows)
            ASSERT_EQ(e.WriteLine(row.data()), 0);
        ASSERT_EQ(e.EndWrite(), 0);
        ASSERT_EQ(e.Close(), 0);
        OvkBGDtiffv34 d(path.c_str());
        Picture back;
        ASSERT_EQ(codec_test::DecodeAll(d, &back), 0) << round;
        EXPECT_EQ(bmp_test::RgbOf(back.info, back.rows), bmp_test::RgbOf(p.info, p.rows)) << round;
    }
    OvkBGEtiffv34 nowhere(folder.File("missing\\x.tif").c_str());
    // Here the bad folder is reported by Open already, before any row is taken.
    EXPECT_EQ(nowhere.Open(1), kOvkBGCannotOpen);
    OvkBGEtiffv34 noPath("");
    EXPECT_EQ(noPath.Open(1), kOvkBGCannotOpen);
}
