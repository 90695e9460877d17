// The codec library's BMP encoder: round trips at every depth it writes,
// the file layout it writes, and ImageMagick reading its files.
#include "OvkBGCodecBmp.h"

#include "CodecTestSupport.h"
#include "OvkBGFio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using bmp_test::MakePicture;
using bmp_test::Picture;

namespace {
namespace ovkbg_ebmp_test {

// Encodes into a memory block of the exact file size and answers the file.
std::vector<uint8_t> EncodeToMemory(const Picture& p, int* result)
{
    const BITMAPINFOHEADER& h = p.Header();
    // Four bytes per palette entry times two to the power of the depth: 1 bit gives 8 bytes, 4
    // bits give 64 and 8 bits give 1024. Deeper pictures have no palette.
    const size_t palette = h.biBitCount <= 8 ? static_cast<size_t>(4) << h.biBitCount : 0;
    // Three colour masks of four bytes each follow the header at these two depths.
    const size_t masks = h.biBitCount == 16 || h.biBitCount == 32 ? 12 : 0;
    // 54 is the 14-byte file header plus the 40-byte info header. The picture needs at least one
    // row, since the first row's length stands for all of them. The 0xCD filler makes a byte the
    // encoder skipped differ from a written zero.
    std::vector<uint8_t> file(54 + masks + palette + p.rows.size() * p.rows[0].size(), 0xCD);
    OvkBGFioMem fio(file.data(), static_cast<unsigned int>(file.size()));
    OvkBGEbmp e(&fio);
    *result = codec_test::EncodeAll(e, p);
    return file;
}

// A failed decode is recorded but does not stop the test, so the caller still gets whatever
// picture was filled and its own comparisons run on that.
Picture DecodeMemory(const std::vector<uint8_t>& file)
{
    OvkBGFioMem fio(file.data(), static_cast<unsigned int>(file.size()));
    OvkBGDbmp d(&fio);
    Picture back;
    EXPECT_EQ(codec_test::DecodeAll(d, &back), 0);
    return back;
}

}  // namespace ovkbg_ebmp_test
}  // namespace

TEST(OvkBGEbmp, RoundTripsEveryDepth)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        // The widths make row padding matter: at 24 bits, 7 pixels take 21 bytes and are stored in
        // 24, and at 1 bit, 33 pixels take 5 bytes and are stored in 8.
        for (int width : {1, 7, 33}) {
            const Picture p = MakePicture(width, 5, bits, static_cast<uint32_t>(bits * 100 + width));
            // A start value that differs from the expected 0, so a result that was never set fails
            // the check below.
            int r = -99;
            const std::vector<uint8_t> file = ovkbg_ebmp_test::EncodeToMemory(p, &r);
            ASSERT_EQ(r, 0) << bits;
            const Picture back = ovkbg_ebmp_test::DecodeMemory(file);
            EXPECT_EQ(back.rows, p.rows) << bits << " bits, width " << width;
            // What follows the 40-byte header is masks or palette. With nothing there, extra is 0
            // and the comparison passes trivially.
            const size_t extra = p.info.size() - 40;
            EXPECT_EQ(memcmp(back.info.data() + 40, p.info.data() + 40, extra), 0) << "masks or palette";
            // The info header starts right behind the 14-byte file header.
            const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(file.data() + 14);
            EXPECT_GT(h->biHeight, 0) << "stored bottom row first";
            // The two axes have different values, so swapping them would show.
            EXPECT_EQ(h->biXPelsPerMeter, 2835) << "the resolution SetBitmapInfo passed on";
            EXPECT_EQ(h->biYPelsPerMeter, 3780);
        }
    }
}

TEST(OvkBGEbmp, WritesTheLayoutAndItsDefaults)
{
    // A 1-bit picture without a palette: two zero entries, 3779 per metre.
    std::vector<uint8_t> file(54 + 8 + 4 * 3, 0xCD);
    OvkBGFioMem fio(file.data(), static_cast<unsigned int>(file.size()));
    OvkBGEbmp e(&fio);
    EXPECT_EQ(e.Open(2), -1);
    ASSERT_EQ(e.Open(1), 0);
    EXPECT_EQ(e.SetImageInfo(5, 3, 2, 0), -1) << "no 2-bit bitmaps";
    EXPECT_EQ(e.SetImageInfo(5, 3, 1, 1), -1) << "image 1";
    EXPECT_EQ(e.SetImageInfo(0, 3, 1, 0), -1);
    // A negative height is accepted here, yet the stored header below must say 3: the sign gives
    // the row order of the description, not of the file.
    ASSERT_EQ(e.SetImageInfo(5, -3, 1, 0), 0);
    // Five 1-bit pixels fit in one byte, and rows are padded to a multiple of four.
    EXPECT_EQ(e.GetRowBytes(), 4);
    EXPECT_EQ(e.GetPaletteCount(0, -1), 2);
    EXPECT_EQ(e.GetLevelCount(0), 1);
    EXPECT_EQ(e.GetLevelCount(1), 0);
    // The 40-byte header plus two palette entries of four bytes.
    EXPECT_EQ(e.GetBitmapInfoSize(0, -1), 48);
    // 0xA8 is 10101000 in binary: the five pixels are 1, 0, 1, 0, 1 from the highest bit down, and
    // the last three bits are unused.
    const uint8_t row[4] = {0xA8, 0, 0, 0};
    EXPECT_EQ(e.WriteLine(row), -1) << "not writing yet";
    ASSERT_EQ(e.BeginWrite(0), 0);
    for (int y = 0; y < 3; ++y)
        ASSERT_EQ(e.WriteLine(row), 0);
    EXPECT_EQ(e.WriteLine(row), -1) << "every row is written";
    EXPECT_EQ(e.GetLine(), 3);
    ASSERT_EQ(e.EndWrite(), 0);
    ASSERT_EQ(e.Close(), 0);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // The size field has four bytes, lowest first. The total of 74 fits in the first, so one byte
    // is enough to check; the same goes for the offset of 62.
    EXPECT_EQ(file[2], 54 + 8 + 12);  // file size
    EXPECT_EQ(file[10], 62);          // pixel offset
    const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(file.data() + 14);
    EXPECT_EQ(h->biHeight, 3);
    EXPECT_EQ(h->biXPelsPerMeter, 3779);
    // In a BMP header 0 means the full palette for the depth, here two entries.
    EXPECT_EQ(h->biClrUsed, 0u);
    EXPECT_EQ(h->biSizeImage, 12u);
    for (int i = 54; i < 62; ++i)
        EXPECT_EQ(file[static_cast<size_t>(i)], 0) << "zero palette";
    EXPECT_EQ(file[62], 0xA8);

    // A resolution set per inch is stored per metre.
    OvkBGFioMem fio2(file.data(), static_cast<unsigned int>(file.size()));
    // The second encoder writes over the same vector, which is not resized, so h still points at
    // the info header and shows the new values once BeginWrite has run.
    OvkBGEbmp e2(&fio2);
    ASSERT_EQ(e2.Open(1), 0);
    ASSERT_EQ(e2.SetImageInfo(5, 3, 1, 0), 0);
    OvkBGResolution res;
    res.unit = OvkBGResolution::kPerInch;
    res.horizontal = 72;
    res.vertical = 300;
    ASSERT_EQ(e2.SetAttribute(kOvkBGCodecResolution, &res, 0, 0, -1), 0);
    ASSERT_EQ(e2.BeginWrite(0), 0);
    // 72 / 0.0254 is 2834.6 and is cut to 2834, not rounded; 300 / 0.0254 is 11811.02.
    EXPECT_EQ(h->biXPelsPerMeter, 2834);
    EXPECT_EQ(h->biYPelsPerMeter, 11811);
}

TEST(OvkBGEbmp, SetBitmapInfoSizesAndShortPalettes)
{
    Picture p = MakePicture(4, 2, 8, 3u);
    std::vector<uint8_t> block(4096);
    OvkBGFioMem fio(block.data(), static_cast<unsigned int>(block.size()));
    OvkBGEbmp e(&fio);
    ASSERT_EQ(e.Open(1), 0);
    EXPECT_EQ(e.SetBitmapInfo(nullptr, 0, 0), -1);
    // One byte less than the 40-byte header is refused.
    EXPECT_EQ(e.SetBitmapInfo(p.info.data(), 39, 0), -1);
    EXPECT_EQ(e.SetBitmapInfo(p.info.data(), 0, 0), 0) << "size 0 trusts the header";
    EXPECT_EQ(e.GetPaletteCount(0, -1), 256);
    // A header naming 16 colours in a buffer of 16: no byte past it is read,
    // and the file declares the 16.
    std::vector<uint8_t> info(p.info.begin(), p.info.begin() + 40 + 64);
    reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biClrUsed = 16;
    // Describing the picture again before BeginWrite replaces the earlier description: the palette
    // count drops from 256 to 16.
    ASSERT_EQ(e.SetBitmapInfo(info.data(), static_cast<int>(info.size()), 0), 0);
    EXPECT_EQ(e.GetPaletteCount(0, -1), 16);
    ASSERT_EQ(e.BeginWrite(0), 0);
    EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(block.data() + 14)->biClrUsed, 16u);
    EXPECT_EQ(block[10], 54 + 64);
    for (const auto& row : p.rows)
        ASSERT_EQ(e.WriteLine(row.data()), 0);
    ASSERT_EQ(e.EndWrite(), 0);
    // Cuts the block to the real file, 118 bytes of headers and palette plus two rows of four
    // bytes, so the decoder sees no trailing space.
    block.resize(54 + 64 + 8);
    const Picture back = ovkbg_ebmp_test::DecodeMemory(block);
    EXPECT_EQ(back.rows, p.rows);
    EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(back.info.data())->biClrUsed, 16u);
}

TEST(OvkBGEbmp, RowsBeyondOneBandLandInPlace)
{
    // 1,500 rows of 3,000 bytes: more than one band of rows.
    const int width = 1000, height = 1500;
    Picture p;
    p.info.assign(40, 0);
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(p.info.data());
    h->biSize = 40;
    h->biWidth = width;
    // Negative height means the rows come top first, so p.rows[0] is the top of the picture.
    h->biHeight = -height;
    h->biPlanes = 1;
    h->biBitCount = 24;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row(3000);
        // Without the last term the pattern would repeat every 256 rows. With it, row 256 starts
        // with 1 where row 0 starts with 0, so rows displaced by 256 are noticed.
        for (int x = 0; x < 3000; ++x)
            row[static_cast<size_t>(x)] = static_cast<uint8_t>(x * 3 + y * 7 + (y >> 8));
        p.rows.push_back(row);
    }
    int r = -99;
    const std::vector<uint8_t> file = ovkbg_ebmp_test::EncodeToMemory(p, &r);
    ASSERT_EQ(r, 0);
    // At 24 bits the pixels follow the headers directly. Row 1499 starts with 2 (10498 modulo 256)
    // and row 0 with 0, so the wrong row order would fail.
    EXPECT_EQ(file[54], p.rows[height - 1][0]) << "the bottom row first";
    EXPECT_EQ(ovkbg_ebmp_test::DecodeMemory(file).rows, p.rows);
}

TEST(OvkBGEbmp, AFullDiskLeavesTheTargetAsItWas)
{
    // A memory block too small for the rows: the band write falls short.
    const Picture p = MakePicture(50, 40, 24, 9u);
    // Each row takes 152 bytes (150 padded), so 40 rows need 6080 bytes where only 2000 are left.
    std::vector<uint8_t> block(54 + 2000, 0);
    OvkBGFioMem fio(block.data(), static_cast<unsigned int>(block.size()));
    OvkBGEbmp e(&fio);
    EXPECT_EQ(codec_test::EncodeAll(e, p), -1);

    // Through a created file the old target survives.
    corvane_test::TempFolder folder;
    const std::string path = folder.File("keep.bmp");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, std::vector<uint8_t>{'o', 'l', 'd'}));
    {
        OvkBGFio file;
        ASSERT_EQ(file.Create(path.c_str()), 0);
        OvkBGEbmp e2(&file);
        ASSERT_EQ(e2.Open(1), 0);
        ASSERT_EQ(e2.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size()), 0), 0);
        ASSERT_EQ(e2.BeginWrite(0), 0);
        // One row of 40 is handed over, so the picture is unfinished when the encoder is closed.
        ASSERT_EQ(e2.WriteLine(p.rows[0].data()), 0);
        // The caller gives up: the file it created is dropped.
        e2.Close();
        EXPECT_EQ(file.Discard(), 0);
    }
    std::vector<uint8_t> kept;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &kept));
    EXPECT_EQ(kept.size(), 3u);
}

TEST(OvkBGEbmp, ImageMagickReadsWhatItWrites)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    std::vector<std::pair<std::string, Picture>> written;
    for (int bits : {1, 4, 8, 24, 32}) {
        const Picture p = MakePicture(23, 9, bits, 500u + bits);
        const std::string name = "e" + std::to_string(bits) + ".bmp";
        OvkBGFio file;
        ASSERT_EQ(file.Create(folder.File(name).c_str()), 0);
        OvkBGEbmp e(&file);
        ASSERT_EQ(codec_test::EncodeAll(e, p), 0) << bits;
        ASSERT_EQ(file.Close(), 0);
        written.emplace_back(name, p);
    }
    // These pointers refer to pictures inside written, so they are taken only after it has stopped
    // growing; a later emplace_back could move the pictures and leave them dangling.
    std::vector<std::pair<std::string, const Picture*>> files;
    for (const auto& w : written)
        files.emplace_back(w.first, &w.second);
    EXPECT_TRUE(codec_test::ImageMagickSeesRgb(folder, files));
}
