// Native FlashPix reader and writer: a picture written through the writer
// and read back at its full size, at every level and at any output size,
// the thumbnail, refused headers, cancelled and unfinished writes.
#include "OvkBGFpx.h"

#include "OvkBGAttr.h"
#include "OvkBGCodecFpx.h"
#include "OvkBMPathName.h"

#include "BmpTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

namespace {
namespace ovkbg_fpx_reader_test {

using bmp_test::Picture;

// A smooth 24- or 32-bit picture (rows top row first).
Picture Smooth(int width, int height, int bits)
{
    Picture p = bmp_test::MakePicture(width, height, bits, 1);
    // The description is cut to the bare header, and the compression is set to BI_RGB to match,
    // because the masks of a 32-bit picture would be gone.
    p.info.resize(40);
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(p.info.data());
    h->biCompression = BI_RGB;
    const int step = bits / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* q = &p.rows[static_cast<size_t>(y)][static_cast<size_t>(x) * step];
            // Blue rises from 0 to 255 across the width and green down the height. Width and
            // height must both be at least 2, or the division is by zero.
            q[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            q[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            // Red is kept in 8 bits and wraps in wide pictures: at x = 3000, y = 5 it is 90 + 751
            // = 841, stored as 73.
            q[2] = static_cast<uint8_t>(90 + (x + y) / 4);
        }
    return p;
}

// With rows left at -1 the whole picture is written; a smaller count stops early but still calls
// EndWrite and Close. Close is called even when Open failed, and the first nonzero result is
// returned.
int Write(OvkBGIOW_FPX& w, const std::string& path, const Picture& p, int rows = -1)
{
    const OvkBMPathName name(path.c_str());
    int r = w.Open(&name, nullptr, 0);
    if (r == 0)
        r = w.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size()));
    if (r == 0)
        r = w.BeginWrite();
    const int count = rows < 0 ? p.Rows() : rows;
    for (int y = 0; r == 0 && y < count; ++y) {
        int written = 0;
        r = w.WriteLines(1, &written, p.rows[static_cast<size_t>(y)].data());
    }
    if (r == 0)
        r = w.EndWrite();
    const int closed = w.Close();
    return r != 0 ? r : closed;
}

// Every row of the reader at its output size.
std::vector<std::vector<uint8_t>> ReadAll(OvkBGIOR_FPX& reader)
{
    std::vector<std::vector<uint8_t>> rows;
    // Failure shows only as missing rows, so callers check the number of rows before they index
    // into them.
    if (reader.BeginDecode() != 0)
        return rows;
    // Height and row length are those of the output size in force, so the same helper serves every
    // size set with SetOutputSize.
    for (int y = 0; y < reader.GetHeight(); ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(reader.GetBytesPerLine()));
        int done = 0;
        if (!reader.ReadLines(1, &done, row.data()) || done != 1)
            break;
        rows.push_back(row);
    }
    // Decoding is ended even after a short read, so the reader can start again at another size.
    reader.EndDecode();
    return rows;
}

// The result is the largest difference in any colour channel. The rows read have 3 bytes per pixel
// while the source may have 4, hence the two steps; its fourth byte is not compared. The rows must
// be no more than the source has.
int Worst(const Picture& p, const std::vector<std::vector<uint8_t>>& rows, int width)
{
    int worst = 0;
    const int step = p.Bits() / 8;
    for (size_t y = 0; y < rows.size(); ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = abs(rows[y][static_cast<size_t>(x) * 3 + c] -
                                  p.rows[y][static_cast<size_t>(x) * step + c]);
                worst = d > worst ? d : worst;
            }
    return worst;
}

}  // namespace ovkbg_fpx_reader_test
}  // namespace

TEST(OvkBGIOR_FPX, WrittenAndReadBackAtEverySize)
{
    using namespace ovkbg_fpx_reader_test;
    corvane_test::TempFolder folder;
    for (int bits : {24, 32}) {
        const Picture p = Smooth(150, 100, bits);
        const std::string path = folder.File("p" + std::to_string(bits) + ".fpx");
        OvkBGIOW_FPX w;
        OvkBGAttrValue quality;
        ASSERT_EQ(quality.SetLong(95, kOvkBGAttrJpegQuality), 0);
        // Quality is set before the file is opened and must hold through the whole write.
        ASSERT_EQ(w.SetAttribute(kOvkBGAttrJpegQuality, &quality), 0);
        EXPECT_EQ(w.GetQuality(), 95);
        ASSERT_EQ(Write(w, path, p), 0) << bits;

        OvkBGIOR_FPX reader;
        const OvkBMPathName name(path.c_str());
        ASSERT_EQ(reader.Open(&name, nullptr, 0), 0);
        EXPECT_EQ(reader.Open(&name, nullptr, 0), kOvkBAlreadyOpen);
        ASSERT_EQ(reader.LoadImage(0), 0);
        // 150 × 100, 75 × 50 and 37 × 25, the first to fit one tile.
        EXPECT_EQ(reader.GetSizeCount(), 3);
        int width = 0, height = 0;
        ASSERT_EQ(reader.GetImageDimensions(&width, &height, -2), 0);
        // Each level halves the one before and rounds down: 150, 75, 37.
        EXPECT_EQ(width, 37);
        EXPECT_EQ(height, 25);
        ASSERT_EQ(reader.GetImageDimensions(&width, &height, 1), 0);
        EXPECT_EQ(width, 75);
        EXPECT_EQ(height, 50);
        EXPECT_EQ(reader.GetImageDimensions(&width, &height, 3), kOvkBBadArgument);
        EXPECT_EQ(reader.GetImageDimensions(&width, &height, -4), kOvkBBadArgument);
        const std::vector<std::vector<uint8_t>> full = ReadAll(reader);
        ASSERT_EQ(full.size(), 100u);
        // Compression loses some detail, so each channel may differ by up to 24.
        EXPECT_LE(Worst(p, full, 150), 24) << bits;

        // The output may be larger than the stored picture, and the size can change between
        // decodes without loading the image again.
        ASSERT_EQ(reader.SetOutputSize(300, 200), 0);
        unsigned char header[40];
        ASSERT_EQ(reader.CopyBitmapInfo(header), 0);
        EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(header)->biWidth, 300);
        // The negative height marks the rows as top row first.
        EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(header)->biHeight, -200);
        const std::vector<std::vector<uint8_t>> large = ReadAll(reader);
        EXPECT_EQ(large.size(), 200u);
        ASSERT_EQ(reader.SetOutputSize(75, 50), 0);
        const std::vector<std::vector<uint8_t>> half = ReadAll(reader);
        ASSERT_EQ(half.size(), 50u);
        // Half-size pixel (10, 10) lies between full-size (20..21, 20..21).
        EXPECT_NEAR(half[10][30], p.rows[20][static_cast<size_t>(20) * (bits / 8)], 8);

        const int size = reader.GetThumbnailSize();
        // A row of 37 pixels takes 111 bytes, padded to 112, so the thumbnail has 40 + 112 * 25 =
        // 2840 bytes.
        ASSERT_EQ(size, 40 + (37 * 3 + 3) / 4 * 4 * 25);
        std::vector<uint8_t> thumb(static_cast<size_t>(size));
        ASSERT_EQ(reader.CopyThumbnail(thumb.data()), 0);
        EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(thumb.data())->biHeight, -25);
        EXPECT_EQ(reader.Close(), 0);
        EXPECT_EQ(reader.Close(), kOvkBNotOpen);
    }
}

TEST(OvkBGIOW_FPX, HeadersCancelsAndUnfinishedFiles)
{
    using namespace ovkbg_fpx_reader_test;
    corvane_test::TempFolder folder;
    OvkBGIOW_FPX w;
    char name[32];
    ASSERT_EQ(w.GetName(name), 0);
    EXPECT_STREQ(name, "OVKBGIOW_FPX");
    OvkBGAttrValue value;
    ASSERT_EQ(w.GetAttribute(kOvkBGAttrPixelFormats, &value), 0);
    uint32_t mask = 0;
    ASSERT_EQ(value.GetULong(&mask), 0);
    EXPECT_EQ(mask, 16u);
    ASSERT_EQ(value.SetShort(50, kOvkBGAttrJpegQuality), 0);
    EXPECT_EQ(w.SetAttribute(kOvkBGAttrJpegQuality, &value), -1);
    const OvkBMPathName path(folder.File("h.fpx").c_str());
    ASSERT_EQ(w.Open(&path, nullptr, 0), 0);
    EXPECT_EQ(w.Open(&path, nullptr, 0), kOvkBAlreadyOpen);
    const Picture deep = bmp_test::MakePicture(8, 4, 16, 2);
    // The 16-bit header is refused, but the writer stays open and takes a 32-bit one next.
    EXPECT_EQ(w.SetBitmapInfo(deep.info.data(), static_cast<int>(deep.info.size())), -1);
    const Picture p32 = Smooth(8, 4, 32);
    EXPECT_EQ(w.SetBitmapInfo(p32.info.data(), static_cast<int>(p32.info.size())), 0);
    EXPECT_EQ(w.GetBitmapInfoLength(), 40);
    // Closing with a header set but no writing begun is not an error.
    EXPECT_EQ(w.Close(), 0);

    // A 5000-pixel-wide picture closed after 10 of its 20 rows: the file is
    // completed with 10 black rows.
    const Picture wide = Smooth(5000, 20, 24);
    OvkBGIOW_FPX w2;
    const std::string widePath = folder.File("wide.fpx");
    // The unfinished write counts as a success here, unlike in the JPEG bridge writer, whose Close
    // fails when rows are missing.
    ASSERT_EQ(Write(w2, widePath, wide, 10), 0);
    OvkBGIOR_FPX reader;
    const OvkBMPathName wideName(widePath.c_str());
    ASSERT_EQ(reader.Open(&wideName, nullptr, 0), 0);
    ASSERT_EQ(reader.LoadImage(0), 0);
    const std::vector<std::vector<uint8_t>> rows = ReadAll(reader);
    ASSERT_EQ(rows.size(), 20u);
    // This is the red byte of column 3000 in a row that was given, where the source holds 73.
    EXPECT_NEAR(rows[5][3000 * 3 + 2], wide.rows[5][3000 * 3 + 2], 10);
    // Row 15 was never given and must be black; up to 6 is allowed for compression.
    EXPECT_LE(rows[15][3000 * 3 + 2], 6);
    EXPECT_EQ(reader.Close(), 0);

    // A file that cannot be written: Close reports it.
    OvkBGIOW_FPX w3;
    const Picture small = Smooth(8, 4, 24);
    // The folder in this path does not exist. The helper returns its first error, so the failure
    // may come from any step up to Close.
    EXPECT_EQ(Write(w3, folder.File("no such folder\\x.fpx"), small), -1);
}
