// The PICT reader: direct-colour pictures written by ImageMagick, indexed
// pictures from netpbm refused, version 1, region opcodes and a mutation
// corpus.
#include "OvkBGPict.h"

#include "NativeReaderTestSupport.h"
#include "OvkBGAttr.h"
#include "OvkBMDevice.h"
#include "PictTestSupport.h"

#include <gtest/gtest.h>

using native_reader_test::Picture;
using pict_test::PictBuilder;

namespace {
namespace ovkbg_pct_reader_test {

// Reads a whole file held in memory with a fresh PICT reader. The result is 0 on success, with the
// picture in p.
int Read(const std::vector<uint8_t>& file, Picture* p)
{
    return native_reader_test::ReadThroughFacade(file, native_reader_test::Maker<OvkBGIOR_PCT>(), p);
}

}  // namespace ovkbg_pct_reader_test
}  // namespace

// The expected pixels come from outside programs, so the test needs both tool sets and is skipped
// without them. Pictures with direct colour must match; the indexed one must be refused.
TEST(OvkBGIOR_PCT, ReadsDirectPicturesAsImageMagickDoes)
{
    using namespace ovkbg_pct_reader_test;
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("ppmtopict"))
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    corvane_test::TempFolder folder;
    // These three are judged by ImageMagick's own reading of the PICT file. Their rows also reach
    // lengths that one PackBits run cannot cover: 260 equal bytes need 128 + 128 + 4.
    const std::vector<std::string> names = {"a.pict", "wide.pict", "flat.pict"};
    std::string script = native_reader_test::SampleSource();
    // ImageMagick writes rows of fewer than 8 bytes packed with a byte count
    // (as the format's direct pixel maps always are) but reads them as
    // unpacked; the narrow picture is judged by its source instead.
    script += "convert in.ppm -resize 1x5! -depth 8 narrow.ppm && convert narrow.ppm narrow.pict && "
              "convert in.ppm a.pict && "
              "convert in.ppm -resize 300x4! wide.pict && convert -size 260x3 xc:orange flat.pict && "
              "pnmquant 100 in.ppm 2>/dev/null | ppmtopict > packed.pict 2>/dev/null || exit 1; ";
    script += native_reader_test::JudgeScript(names);
    script += native_reader_test::JudgeScript({"narrow.ppm"});
    std::string output;
    ASSERT_EQ(native_reader_test::RunIn(folder, script, &output), 0) << output;
    std::vector<uint8_t> narrow;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("narrow.pict"), &narrow));
    Picture n1;
    ASSERT_EQ(Read(narrow, &n1), 0);
    // The PICT file is compared with the picture it was made from, narrow.ppm, not with
    // ImageMagick's reading of narrow.pict. A row of one pixel has 3 bytes of colour, below the
    // limit of 8.
    EXPECT_EQ(bmp_test::RgbOf(n1.info, n1.rows), native_reader_test::JudgedRgb(folder, "narrow.ppm"));
    for (const std::string& n : names) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(n), &file));
        Picture p;
        ASSERT_EQ(Read(file, &p), 0) << n;
        EXPECT_EQ(p.Bits(), 24) << n;
        EXPECT_EQ(bmp_test::RgbOf(p.info, p.rows), native_reader_test::JudgedRgb(folder, n)) << n;
    }
    // A PackBits (0x98) picture from netpbm is refused at LoadImage.
    std::vector<uint8_t> packed;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("packed.pict"), &packed));
    OvkBMRead_Mem stream;
    ASSERT_EQ(stream.Open(nullptr, packed.data(), static_cast<int>(packed.size())), 0);
    OvkBGIOR_PCT r;
    r.SetStream(&stream);
    ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0);
    EXPECT_EQ(r.LoadImage(0), kOvkBFailed);
    // After the failed load there is no image to decode, so BeginDecode fails and ReadLines
    // returns null and does not touch the caller's flow with old rows.
    EXPECT_EQ(r.BeginDecode(), kOvkBFailed);
    int done = 0;
    uint8_t row[64];
    EXPECT_EQ(r.ReadLines(1, &done, row), nullptr);
}

TEST(OvkBGIOR_PCT, ReaderOperations)
{
    // One 0x9A image of 3 × 2 in a frame of 50 × 40: the image's size.
    PictBuilder p(0, 0, 40, 50);
    // Each row is given by component: for width 3, three reds, three greens, three blues. The
    // first pixel is therefore red 1, green 4, blue 7.
    pict_test::DirectImage(p, 3, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}});
    p.End();
    const std::vector<uint8_t> file = p.Bytes();
    OvkBMRead_Mem stream;
    ASSERT_EQ(stream.Open(nullptr, file.data(), static_cast<int>(file.size())), 0);
    OvkBGIOR_PCT r;
    // Index 2 is refused; index 1 is accepted and decides the name checked below, which shows the
    // pct extension.
    EXPECT_EQ(r.SetExtensionIndex(2), kOvkBFailed);
    ASSERT_EQ(r.SetExtensionIndex(1), 0);
    char name[kOvkBNameMax];
    EXPECT_EQ(r.GetName(nullptr), kOvkBNullDestination);
    ASSERT_EQ(r.GetName(name), 0);
    EXPECT_STREQ(name, "PICT Images [*.pct]");
    EXPECT_EQ(r.UnloadImage(), kOvkBNotOpen);
    r.SetStream(&stream);
    ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0);
    EXPECT_EQ(r.LoadImage(1), kOvkBBadArgument);
    ASSERT_EQ(r.LoadImage(0), 0);
    int w = 0, h = 0;
    EXPECT_EQ(r.GetImageDimensions(&w, &h, 1), kOvkBBadArgument);
    ASSERT_EQ(r.GetImageDimensions(&w, &h, 0), 0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // The frame's 50 × 40 is not an output size. The image's own 3 × 2 counts once the picture has
    // an image.
    EXPECT_EQ(r.SetOutputSize(50, 40), kOvkBBadArgument);
    EXPECT_EQ(r.GetBitmapInfoSize(), 40);
    EXPECT_EQ(r.CopyBitmapInfo(nullptr), kOvkBNullDestination);
    const BITMAPINFOHEADER* info = static_cast<const BITMAPINFOHEADER*>(r.GetBitmapInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->biHeight, -2);
    EXPECT_EQ(info->biBitCount, 24);
    ASSERT_EQ(r.BeginDecode(), 0);
    ASSERT_EQ(r.StartRead(), 0);
    // Two rows of 3 * 3 = 9 bytes, each padded to 12, fill the 24 bytes exactly.
    uint8_t rows[24] = {};
    int done = 0;
    // When a destination is given, the same pointer comes back. Five rows are asked for and the
    // two that exist are delivered.
    ASSERT_EQ(r.ReadLines(5, &done, rows), rows);
    EXPECT_EQ(done, 2);
    // Output pixels are in the order blue, green, red, so the first byte is the first blue, 7. The
    // second row starts at byte 12 with its first blue, 16.
    EXPECT_EQ(rows[0], 7);
    EXPECT_EQ(rows[12], 16);
    EXPECT_EQ(r.ReadLines(1, &done, rows), nullptr);
    // StartRead goes back to the top row. The next read proves it: byte 2 is 1, the red of the
    // first pixel of row 0.
    ASSERT_EQ(r.StartRead(), 0);
    const uint8_t* own = static_cast<const uint8_t*>(r.ReadLines(1, &done, nullptr));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own[2], 1);
    OvkBGAttrValue v;
    EXPECT_EQ(r.GetInfoText(2, &v), kOvkBFailed);
    ASSERT_EQ(r.GetInfoText(0, &v), 0);
    char text[16];
    ASSERT_EQ(v.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "pct");
    EXPECT_EQ(r.EndDecode(), 0);
    EXPECT_EQ(r.UnloadImage(), 0);
}

TEST(OvkBGIOR_PCT, VersionOneAndRegionImages)
{
    using namespace ovkbg_pct_reader_test;
    // Version 1: loaded at the frame's size, never decoded.
    PictBuilder v1(0, 0, 6, 9, 1);
    // 0xFF is the end opcode, one byte long in version 1. The picture thus has a frame and no
    // image, and the size 9 × 6 can come only from the frame.
    v1.B(0xFF);
    OvkBMRead_Mem stream;
    ASSERT_EQ(stream.Open(nullptr, v1.Bytes().data(), static_cast<int>(v1.Bytes().size())), 0);
    OvkBGIOR_PCT r;
    r.SetStream(&stream);
    ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0);
    ASSERT_EQ(r.LoadImage(0), 0);
    EXPECT_EQ(r.GetWidth(), 9);
    EXPECT_EQ(r.GetHeight(), 6);
    // Loading gives a size but no pixels, so decoding is where such a picture is refused.
    EXPECT_EQ(r.BeginDecode(), kOvkBFailed);

    // A picture ending at a region image delivers the images before it.
    PictBuilder p(0, 0, 1, 2);
    pict_test::DirectImage(p, 2, {{200, 100, 50, 25, 5, 1}});
    // Opcode 0x0091 with no data after it: the reader must stop here and keep the image already
    // found.
    p.W(0x0091);
    Picture out;
    ASSERT_EQ(Read(p.Bytes(), &out), 0);
    // Two pixels in blue, green, red order take 6 bytes, followed by two zero bytes that pad the
    // row to 8.
    EXPECT_EQ(out.rows.at(0), (std::vector<uint8_t>{5, 50, 200, 1, 25, 100, 0, 0}));
    // One whose first image is a region image is refused.
    PictBuilder q(0, 0, 1, 2);
    q.W(0x0099);
    EXPECT_NE(Read(q.Bytes(), &out), 0);
    // A frame far larger than the file could fill is refused before memory is taken.
    PictBuilder big(0, 0, 30000, 30000, 1);
    // 30000 × 30000 pixels at 3 bytes each would be 2,700,000,000 bytes, more than a signed 32-bit
    // size can hold. The file itself has only a header and a frame.
    EXPECT_NE(Read(big.Bytes(), &out), 0);
}

TEST(OvkBGIOR_PCT, MutatedFilesGiveErrorsNotCrashes)
{
    using namespace ovkbg_pct_reader_test;
    // The seed picture mixes opcodes that carry plain data with three kinds of image, so that
    // mutations reach the skipping of opcodes as well as the different pixel decoders.
    PictBuilder p(0, 0, 5, 7);
    // Opcode 0x0003 is followed by one data word. 0x00A1 carries a kind, 5, and a length, 4, which
    // the four bytes after it fill exactly. A mutated length makes the reader skip to the wrong
    // place.
    p.W(0x0003).W(1).W(0x00A1).W(5).W(4).L(0x01020304);
    std::vector<std::vector<uint8_t>> planes;
    for (int y = 0; y < 5; ++y) {
        std::vector<uint8_t> row;
        // 21 values are three components of 7 pixels each. Sums above 255 wrap, as 40 + 220 = 260
        // becomes 4.
        for (int i = 0; i < 21; ++i)
            row.push_back(static_cast<uint8_t>(y * 40 + i * 11));
        planes.push_back(row);
    }
    pict_test::DirectImage(p, 7, planes);
    // Seven pixels of 4 bits need 28 bits, so a row takes 4 bytes and the 8 data bytes below fill
    // two rows. The pixel values stay within 0 to 2, the three colours given.
    p.W(0x0090).PixMap(4, 7, 2, 0, 4, 1, 4).ColourTable({{0, 0, 0}, {65535, 0, 0}, {0, 65535, 0}});
    p.SourceAndMode(7, 2).Bytes({0x01, 0x20, 0x11, 0x00, 0x22, 0x10, 0x01, 0x00}).Align();
    p.W(0x009A).L(0xFF).PixMap(8, 4, 1, 3, 16, 3, 5).SourceAndMode(4, 1);
    p.B(5).B(1).W(0x7FFF).W(0x1234).B(0x00).Align();
    p.End();
    Picture check;
    // The unchanged picture must read first. Otherwise the mutations would start from a file that
    // is already refused and exercise little.
    ASSERT_EQ(Read(p.Bytes(), &check), 0);
    const int read = native_reader_test::ReadMutations(p.Bytes(), 0, native_reader_test::Maker<OvkBGIOR_PCT>(), 150,
                                                       1500);
    EXPECT_GT(read, 0);
    // Hostile values in the picture's own fields: frame, opcodes, pixel map headers.
    std::vector<std::vector<uint8_t>> hostile;
    std::vector<uint8_t> good = p.Bytes();
    // The picture starts after the 512-byte file header. Steps of 2 let the four bytes cover one
    // long field or two neighbouring words; offsets 512 to 698 give at most 94 positions, each
    // with five values.
    for (size_t at = 512; at + 4 <= good.size() && at < 700; at += 2)
        for (uint32_t v : {0u, 0xFFFFFFFFu, 0x7FFF7FFFu, 0x80008000u, 0x3FFF3FFFu}) {
            // A fresh copy for each value, so just one place differs from the good picture at a
            // time.
            std::vector<uint8_t> copy = good;
            // Written high byte first, as PICT numbers are stored: 0x7FFF7FFF becomes 7F FF 7F FF,
            // the largest positive value for each of two signed words.
            for (int k = 0; k < 4; ++k)
                copy[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (24 - 8 * k));
            Picture out;
            // The result is not checked, since a changed field may still leave a readable picture.
            // What counts is that the call returns.
            Read(copy, &out);
        }
}
