// The collage image reader: geometry and rows through the reader facade,
// the size rule and a mutation corpus.
#include "OvkBGImg.h"

#include "NativeReaderTestSupport.h"
#include "OvkBGAttr.h"
#include "OvkBMDevice.h"

#include <gtest/gtest.h>

using native_reader_test::Picture;

namespace {
namespace ovkbg_img_reader_test {

// Builds a collage file in memory: width at byte 0, height at byte 4, then width * 3 bytes a row
// with no padding between rows. A 5 × 3 picture takes 8 + 45 = 53 bytes. The extra bytes are
// appended after the last row, so a caller can break the size rule without touching the header.
std::vector<uint8_t> ImgFile(int width, int height, int extra = 0)
{
    std::vector<uint8_t> f(8 + static_cast<size_t>(width) * height * 3 + static_cast<size_t>(extra));
    bmp_test::Put32(f, 0, static_cast<unsigned>(width));
    bmp_test::Put32(f, 4, static_cast<unsigned>(height));
    // Since 13 is odd, the pattern repeats only after 256 bytes, so a row shifted by a byte or
    // swapped with a neighbour does not compare equal.
    for (size_t i = 8; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(i * 13 + 1);
    return f;
}

}  // namespace ovkbg_img_reader_test
}  // namespace

TEST(OvkBGIOR_IMG, DeliversThePixelsUnchangedTopRowFirst)
{
    const std::vector<uint8_t> file = ovkbg_img_reader_test::ImgFile(5, 3);
    Picture p;
    ASSERT_EQ(native_reader_test::ReadThroughFacade(file, native_reader_test::Maker<OvkBGIOR_IMG>(), &p), 0);
    const BITMAPINFOHEADER& h = p.Header();
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, -3);
    EXPECT_EQ(h.biBitCount, 24);
    // The file's rows of 15 bytes are delivered padded to 16, and 3 * 16 = 48.
    EXPECT_EQ(h.biSizeImage, 48u);
    ASSERT_EQ(p.Rows(), 3);
    for (int y = 0; y < 3; ++y) {
        ASSERT_EQ(p.rows[static_cast<size_t>(y)].size(), 16u);
        // File rows are 15 bytes apart and start after the 8-byte header, so row 1 is file bytes
        // 23 to 37. The 16th delivered byte is padding and is left out of the comparison.
        EXPECT_TRUE(std::equal(file.begin() + 8 + y * 15, file.begin() + 8 + (y + 1) * 15,
                               p.rows[static_cast<size_t>(y)].begin()));
    }
}

TEST(OvkBGIOR_IMG, ReaderOperations)
{
    // The same steps run on a file of the exact size and on one a byte too long. Open accepts
    // both; the size is judged in LoadImage.
    for (int extra : {0, 1}) {
        const std::vector<uint8_t> file = ovkbg_img_reader_test::ImgFile(3, 2, extra);  // 26 bytes, then 27
        OvkBMRead_Mem stream;
        ASSERT_EQ(stream.Open(nullptr, file.data(), static_cast<int>(file.size())), 0);
        OvkBGIOR_IMG r;
        r.SetStream(&stream);
        ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0);
        EXPECT_EQ(r.LoadImage(1), kOvkBFailed);
        if (extra) {
            EXPECT_EQ(r.LoadImage(0), kOvkBFailed) << "27 bytes are refused";
            continue;
        }
        ASSERT_EQ(r.LoadImage(0), 0);
        int w = 0, h = 0;
        EXPECT_EQ(r.GetImageDimensions(&w, &h, 1), kOvkBFailed);
        // Selector -3 gives the picture's own size, while 1 is refused above because the file
        // holds a single size.
        ASSERT_EQ(r.GetImageDimensions(&w, &h, -3), 0);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(r.SetOutputSize(2, 2), kOvkBFailed);
        EXPECT_EQ(r.SetOutputSize(3, 2), 0);
        EXPECT_EQ(r.CopyBitmapInfo(nullptr), kOvkBFailed);
        // 3 pixels take 9 bytes, rounded up to a multiple of 4.
        EXPECT_EQ(r.GetBytesPerLine(), 12);
        // Without a destination the reader's own zero-filled buffer serves.
        ASSERT_EQ(r.StartRead(), 0);
        int done = 0;
        // Five rows are asked for but the picture has two, so the call succeeds and reports 2 in
        // done.
        const uint8_t* rows = static_cast<const uint8_t*>(r.ReadLines(5, &done, nullptr));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(done, 2);
        EXPECT_EQ(rows[9], 0) << "padding of the reader's buffer";
        EXPECT_TRUE(std::equal(file.begin() + 8, file.begin() + 17, rows));
        // The second row is the file's last 9 bytes, 17 to 25. It begins at 12 in the buffer
        // because of the padded row length.
        EXPECT_TRUE(std::equal(file.begin() + 17, file.end(), rows + 12));
        OvkBGAttrValue v;
        char text[64];
        ASSERT_EQ(r.GetInfoText(1, &v), 0);
        ASSERT_EQ(v.GetString(text, sizeof text), 0);
        EXPECT_STREQ(text, "LumraCollage2 image file[*.img]");
        EXPECT_EQ(r.GetInfoText(2, &v), kOvkBFailed);
        EXPECT_EQ(r.UnloadImage(), 0);
        // Reading depends on a loaded image, so StartRead must fail again after UnloadImage.
        EXPECT_EQ(r.StartRead(), kOvkBFailed);
    }
}

TEST(OvkBGIOR_IMG, MutatedFilesGiveErrorsNotCrashes)
{
    // The seed file is valid, 8 + 7 * 5 * 3 = 113 bytes. The result must be above zero, so a run
    // that yields 0 fails even when nothing crashes.
    const int read = native_reader_test::ReadMutations(ovkbg_img_reader_test::ImgFile(7, 5), 8,
                                                       native_reader_test::Maker<OvkBGIOR_IMG>(), 200, 1800);
    EXPECT_GT(read, 0);
}
