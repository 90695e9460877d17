/*
 * Checks the functions that read image files into pixel buffers, write buffers back out, and
 * report sizes. Most inputs are small BMPs whose pixels spell out their own coordinates, so an
 * output pixel tells which input pixel it came from; the JPEG tests first produce their input with
 * the writer that is also under test. The fixture holds the device, reading and writing accesses
 * that the calls share. A row reader is opened and given an image before rows are taken from it.
 * Buffers, whether created by a test or returned by a loader, are released by the test with
 * Delete.
 */
#include "OvkNWholeImage.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../formats/BmpTestSupport.h"
#include "CatalogueTestSupport.h"
#include "OvkBGIOAccessAll.h"
#include "OvkBGIORDerive.h"
#include "OvkNFilter.h"
#include "OvkNIO.h"
#include "OvkZTccb.h"

namespace {
namespace ovkn_whole_image_test {

using catalogue_test::ServicesFixture;

// A 24-bit BMP whose pixel (x, y) is blue x, green y, red 7; bottom-up
// unless topDown.
std::vector<uint8_t> MakeBmp(int w, int h, bool topDown)
{
    // BMP rows are padded to a multiple of four bytes, so the stride can exceed w * 3: a row of 5
    // pixels has 15 bytes of samples and occupies 16. The zero fill below covers the padding.
    const int stride = bmp_test::RowBytes(w, 24);
    std::vector<uint8_t> pixels(size_t(stride) * h, 0);
    for (int y = 0; y < h; ++y) {
        // Picture row 0 goes last in a bottom-up file: with h = 4, y = 0 is stored as row 3 and y
        // = 3 as row 0.
        const int row = topDown ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[size_t(row) * stride + size_t(x) * 3];
            // Coordinates are cut to a byte, so a picture over 256 pixels wide or high would
            // repeat its values and no longer identify its pixels. The largest sides used here are
            // 64 and 100.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
        }
    }
    // A negative height in the header is how a BMP declares that its top row comes first; it must
    // agree with the row order chosen above.
    return bmp_test::BmpFile(bmp_test::Info(w, topDown ? -h : h, 24, BI_RGB, 0), pixels);
}

// The accesses live as long as one test and are handed to the calls by address, so readers that
// use them have to be finished within the test body.
class WholeImageTest : public ServicesFixture {
protected:
    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;

    // Returns blue in the low byte, then green, then red, so the BMP's pixel (2, 3) reads as
    // 0x070302 once the top byte is masked off. A failed GetPixel is recorded but does not stop
    // the test, since ASSERT macros cannot be used in a function that returns a value.
    uint32_t At(OvkZTccb* b, int x, int y)
    {
        uint32_t v = 0;
        EXPECT_EQ(b->GetPixel(x, y, &v), kOvkOk);
        return v;
    }
    // The 5 x 100 picture read into 50 rows (green holds the input row):
    // input rows 0, 3, 5, 7 and every second row after, the last row 99.
    void ExpectHalvedRows(OvkZTccb* half)
    {
        EXPECT_EQ(half->GetRect(), OvkZRect(0, 0, 5, 50));
        // These are i * 99 / 49 rounded up, which pins both ends: output row 1 gives 2.02 and so
        // 3, row 2 gives 4.04 and so 5, and row 49 gives exactly 99. A plain 2 * i would start the
        // same but end at 98.
        const int want[] = {0, 3, 5, 7, 9, 11};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ((At(half, 2, i) >> 8) & 0xFF, uint32_t(want[i])) << i;
        EXPECT_EQ((At(half, 2, 49) >> 8) & 0xFF, 99u);
    }
    // Writing the same name again replaces the earlier picture. Callers often take c_str() of the
    // returned temporary, which is valid only until the end of that statement; keep the string in
    // a variable when the path is needed longer.
    std::string Bmp(const char* name, int w, int h, bool topDown = false)
    {
        const std::string path = folder.File(name);
        EXPECT_TRUE(corvane_test::WriteWholeFile(path, MakeBmp(w, h, topDown)));
        return path;
    }
};

TEST_F(WholeImageTest, FileSizesKeepTheBmpHeightSign)
{
    const OvkNSize up = OvkNGetImageFileSize(Bmp("up.bmp", 6, 4).c_str(), &readers, &devices);
    EXPECT_EQ(up.width, 6);
    EXPECT_EQ(up.height, 4);
    const OvkNSize down = OvkNGetImageFileSize(Bmp("down.bmp", 6, 4, true).c_str(), &readers, &devices);
    // The sign carries the row order to the caller, so code that wants the number of rows has to
    // take the absolute value.
    EXPECT_EQ(down.height, -4);
    // Failure shows only as a width of 0, both for an empty path and for a file that does not
    // exist.
    EXPECT_EQ(OvkNGetImageFileSize("", &readers, &devices).width, 0);
    EXPECT_EQ(OvkNGetImageFileSize(folder.File("missing.png").c_str(), &readers, &devices).width, 0);
}

TEST_F(WholeImageTest, RowsCopyOneToOneOrResample)
{
    OvkBGIORDerive reader;
    ASSERT_EQ(reader.Open(Bmp("tall.bmp", 5, 100).c_str(), &devices, &readers, nullptr), kOvkBOk);
    ASSERT_EQ(reader.LoadImage(0), kOvkBOk);
    (void)reader.SetRowOrder(1);
    // The rectangle keeps the width of 5 and halves the height, so only the rows are resampled and
    // the columns must come through untouched.
    OvkZTccb* half = OvkNReadRowsToTccb(&reader, OvkZRect(0, 0, 5, 50), false, 0);
    ASSERT_NE(half, nullptr);
    ExpectHalvedRows(half);
    EXPECT_EQ(At(half, 3, 10) & 0xFF, 3u);  // columns kept 1:1
    Delete(half);
    (void)reader.Close();

    OvkBGIORDerive same;
    ASSERT_EQ(same.Open(Bmp("small.bmp", 9, 6).c_str(), &devices, &readers, nullptr), kOvkBOk);
    ASSERT_EQ(same.LoadImage(0), kOvkBOk);
    OvkZTccb* copy = OvkNReadRowsToTccb(&same, OvkZRect(0, 0, 9, 6), false, 0);
    ASSERT_NE(copy, nullptr);
    // The expected value packs as in At: pixel (8, 5) is 0x070508. The mask drops the fourth byte,
    // which a 24-bit file does not supply.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(At(copy, x, y) & 0xFFFFFF, uint32_t(x | y << 8 | 7 << 16));
    Delete(copy);
    (void)same.Close();
}

TEST_F(WholeImageTest, OnePixelWideOrHighPicturesResampleWithoutDividingByZero)
{
    struct Case {
        int w, h, ow, oh;
    };
    // A side of one pixel makes "size - 1" zero, the risky divisor when positions are spread from
    // first to last pixel. The cases put it in the width, in the height and in both, each time
    // with an output side larger than one; red is 7 throughout the input, so an output pixel left
    // at zero is noticed.
    const Case cases[] = {{1, 40, 3, 20}, {40, 1, 20, 3}, {1, 1, 4, 4}};
    for (const Case& c : cases) {
        OvkBGIORDerive reader;
        ASSERT_EQ(reader.Open(Bmp("line.bmp", c.w, c.h).c_str(), &devices, &readers, nullptr), kOvkBOk);
        ASSERT_EQ(reader.LoadImage(0), kOvkBOk);
        OvkZTccb* b = OvkNReadRowsToTccb(&reader, OvkZRect(0, 0, c.ow, c.oh), false, 0);
        ASSERT_NE(b, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, c.ow, c.oh));
        // Every output pixel carries a pixel of the input (red 7).
        for (int y = 0; y < c.oh; ++y)
            for (int x = 0; x < c.ow; ++x)
                EXPECT_EQ((At(b, x, y) >> 16) & 0xFF, 7u) << c.w << "x" << c.h << " at " << x << "," << y;
        Delete(b);
        (void)reader.Close();
    }
}

TEST_F(WholeImageTest, AWrittenJpegIsReadByDjpegAndNothingIsLeftOnFailure)
{
    OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(b, 5, OvkZRect(0, 0, 33, 17)), kOvkOk);
    const std::string jpg = folder.File("out.jpg");
    EXPECT_EQ(OvkNWriteTccbToFile(jpg.c_str(), b, &writers, &devices, 90, 0), 0);
    ASSERT_TRUE(corvane_test::PathExists(jpg));
    if (corvane_test::HostToolAvailable("djpeg")) {
        // The first command prints the two magic bytes without a line break, the second the size
        // line of the PNM header, so the output looks like "P633 17". That is why the size is
        // searched for and not compared with the whole text.
        std::string out;
        ASSERT_EQ(corvane_test::RunHostCommand("djpeg -pnm '" + corvane_test::UnixPath(jpg) + "' | head -c 2; djpeg '" +
                                                   corvane_test::UnixPath(jpg) + "' | head -2 | tail -1",
                                               &out),
                  0);
        EXPECT_NE(out.find("33 17"), std::string::npos) << out;
    }
    // No writer for the extension: -1 and no file, the temporary one included.
    const std::string odd = folder.File("out.zzz");
    EXPECT_EQ(OvkNWriteTccbToFile(odd.c_str(), b, &writers, &devices, 90, 0), -1);
    EXPECT_FALSE(corvane_test::PathExists(odd));
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(folder.File("*.tmp*").c_str(), &data);
    // FindFirstFileA returns this value when nothing matches. The file name is streamed only if
    // the check fails, which is also the only case in which data has been filled.
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << data.cFileName;
    if (h != INVALID_HANDLE_VALUE)
        FindClose(h);
    // An empty buffer writes nothing.
    OvkZTccb* empty = fx.section->CreateTccb(4, nullptr, 0);
    // The buffer is freshly created and has no picture, so the refusal comes from its content and
    // not from the extension, which has a writer.
    EXPECT_EQ(OvkNWriteTccbToFile(folder.File("e.jpg").c_str(), empty, &writers, &devices, 90, 0), -1);
    Delete(empty);
    Delete(b);
}

TEST_F(WholeImageTest, LoadingFitsAndDecodingFromMemory)
{
    // The mode is passed by address and may come back changed, so it is set again before each load
    // that depends on it.
    int mode = 1;
    OvkZTccb* b = OvkNLoadImageToTccb(Bmp("big.bmp", 64, 32).c_str(), 16, 16, &mode, &readers, &devices, 0);
    ASSERT_NE(b, nullptr);
    // The picture is fitted with its proportions kept: 64 x 32 into 16 x 16 scales by 16 / 64,
    // giving 16 x 8.
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 16, 8));
    Delete(b);
    // Mode 2 reads through the zoom filter: the same size, red kept.
    mode = 2;
    b = OvkNLoadImageToTccb(Bmp("big.bmp", 64, 32).c_str(), 16, 16, &mode, &readers, &devices, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 16, 8));
    EXPECT_NEAR(int((At(b, 5, 5) >> 16) & 0xFF), 7, 1);
    Delete(b);
    // A picture smaller than the box is read at its own size (mode 3).
    mode = 1;
    b = OvkNLoadImageToTccb(Bmp("tiny.bmp", 4, 2).c_str(), 16, 16, &mode, &readers, &devices, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 4, 2));
    Delete(b);

    OvkZTccb* src = fx.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(src, 9, OvkZRect(0, 0, 24, 16)), kOvkOk);
    const std::string jpg = folder.File("m.jpg");
    ASSERT_EQ(OvkNWriteTccbToFile(jpg.c_str(), src, &writers, &devices, 90, 0), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(jpg, &bytes));
    OvkZTccb* d = OvkNDecodeJpegToTccb(bytes.data(), static_cast<int32_t>(bytes.size()), false);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetRect(), OvkZRect(0, 0, 24, 16));
    Delete(d);
    // Only the first third of the JPEG is kept, so the data ends early while the pointer and
    // length passed still agree.
    bytes.resize(bytes.size() / 3);
    d = OvkNDecodeJpegToTccb(bytes.data(), static_cast<int32_t>(bytes.size()), false);
    Delete(d);  // a cut file gives null or a partial picture, never a crash
    EXPECT_EQ(OvkNDecodeJpegToTccb(nullptr, 0, false), nullptr);
    Delete(src);
}

TEST_F(WholeImageTest, DimensionsStoredSizesDibsAndSeparators)
{
    int32_t w = 0, h = 0;
    EXPECT_EQ(OvkNGetImageDimensions(Bmp("d.bmp", 13, 7).c_str(), &w, &h, &readers, &devices), 1);
    EXPECT_EQ(w, 13);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(OvkNGetImageDimensions(folder.File("none.bmp").c_str(), &w, &h, &readers, &devices), 0);
    int32_t count = 0;
    // The caller owns the returned array and releases it with delete[]. The last entry is expected
    // to be the picture's full size.
    OvkNSize* sizes = OvkNGetStoredSizes(Bmp("s.bmp", 9, 4).c_str(), &count, &readers, &devices);
    ASSERT_NE(sizes, nullptr);
    EXPECT_GE(count, 1);
    EXPECT_EQ(sizes[count - 1].width, 9);
    delete[] sizes;

    OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(b, 2, OvkZRect(0, 0, 8, 4)), kOvkOk);
    // The block holds the header followed directly by the rows, and is released with free, unlike
    // the array of sizes above.
    uint8_t* dib = static_cast<uint8_t*>(OvkNTccbToDib(b, 4, 2, true));
    ASSERT_NE(dib, nullptr);
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    EXPECT_EQ(header->biWidth, 4);
    EXPECT_EQ(header->biHeight, -2);  // top row first
    EXPECT_EQ(header->biBitCount, 24);
    // Pixel (1, 1) of the DIB samples pixel (2, 2) of the buffer; rows of 12 bytes.
    const uint32_t want = At(b, 2, 2);
    // Offset 55 is the 40-byte header, one row of 4 * 3 = 12 bytes and one pixel of 3. Comparing
    // the first three bytes of want works because x86 stores the low byte, blue, first, as a DIB
    // does.
    EXPECT_EQ(memcmp(dib + 40 + 12 + 3, &want, 3), 0);
    free(dib);
    Delete(b);

    EXPECT_TRUE(OvkNEndsWithSeparator("C:\\"));
    EXPECT_TRUE(OvkNEndsWithSeparator("a/"));
    // A separator standing alone does not count: something has to come before it.
    EXPECT_FALSE(OvkNEndsWithSeparator("\\"));
    EXPECT_FALSE(OvkNEndsWithSeparator("C:\\a"));
}

TEST_F(WholeImageTest, DamagedJpegsNeverCrashTheLoader)
{
    OvkZTccb* src = fx.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(src, 3, OvkZRect(0, 0, 40, 30)), kOvkOk);
    const std::string jpg = folder.File("main.jpg");
    ASSERT_EQ(OvkNWriteTccbToFile(jpg.c_str(), src, &writers, &devices, 90, 0), 0);
    std::vector<uint8_t> main;
    ASSERT_TRUE(corvane_test::ReadWholeFile(jpg, &main));
    // The damaged versions all derive from the intact bytes in main, so overwriting the file on
    // each round does not pile up damage. Either outcome is accepted, null or a buffer, but a
    // buffer may not be wider than the 40 pixels of the intact picture.
    for (const auto& file : corvane_test::MakeMutationCorpus(main, 8, 8, 47)) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(jpg, file));
        int mode = 0;
        OvkZTccb* b = OvkNLoadImageToTccb(jpg.c_str(), 20, 20, &mode, &readers, &devices, 0);
        if (b != nullptr) {
            EXPECT_LE(b->GetRect().Width(), 40);
            Delete(b);
        }
    }
    Delete(src);
}

TEST_F(WholeImageTest, EmbeddedThumbnailsFirstAndAnAbsurdOneRefused)
{
    if (!corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    OvkZTccb* src = fx.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(src, 3, OvkZRect(0, 0, 64, 48)), kOvkOk);
    OvkZTccb* small = fx.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(small, 4, OvkZRect(0, 0, 8, 6)), kOvkOk);
    const std::string jpg = folder.File("main.jpg"), thumb = folder.File("thumb.jpg");
    ASSERT_EQ(OvkNWriteTccbToFile(jpg.c_str(), src, &writers, &devices, 90, 0), 0);
    ASSERT_EQ(OvkNWriteTccbToFile(thumb.c_str(), small, &writers, &devices, 90, 0), 0);
    // The "<=" form makes exiftool take the tag's value from the contents of the named file, and
    // -overwrite_original keeps it from leaving a backup copy in the folder.
    ASSERT_EQ(corvane_test::RunHostCommand("exiftool -q -overwrite_original '-ThumbnailImage<=" +
                                           corvane_test::UnixPath(thumb) + "' '" + corvane_test::UnixPath(jpg) + "'"),
              0);
    int mode = 0;
    OvkZTccb* b = OvkNLoadImageToTccb(jpg.c_str(), 16, 16, &mode, &readers, &devices, 0);
    ASSERT_NE(b, nullptr);
    // With mode 0 the embedded thumbnail is taken at its own size; fitting the main picture would
    // have given 16 x 12, so the size shows which one was used.
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 8, 6));  // the embedded one
    Delete(b);
    // The thumbnail's frame header (the first SOF0: the Exif block comes
    // before the picture's own) now claims 65535 x 65535.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(jpg, &bytes));
    int seen = 0;
    for (size_t i = 0; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0 && ++seen == 1) {
            // After the two marker bytes come a two-byte length and one precision byte, so height
            // and width fill offsets 5 to 8. The loop's limit of i + 9 keeps all four inside the
            // file.
            memset(&bytes[i + 5], 0xFF, 4);
            break;
        }
    ASSERT_EQ(seen, 1);
    ASSERT_TRUE(corvane_test::WriteWholeFile(jpg, bytes));
    mode = 0;
    b = OvkNLoadImageToTccb(jpg.c_str(), 16, 16, &mode, &readers, &devices, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 16, 12));  // the picture itself, fitted
    // The mode went in as 0 and comes back as 1, reporting that the load fell back from the
    // thumbnail to the picture.
    EXPECT_EQ(mode, 1);
    Delete(b);
    Delete(small);
    Delete(src);
}

}  // namespace ovkn_whole_image_test
}  // namespace

namespace {
namespace ovkn_whole_image_test {

// A progress that records each band's end and cancels from a position on.
class BandProgress : public OvkBProgress {
public:
    // Far above any row position used here, so a progress left at its default never cancels.
    int cancelAt = 1 << 30;
    int first = -1, last = -1;
    std::vector<int> steps;
    OvkBResult SetRange(int a, int b) override
    {
        first = a;
        last = b;
        return kOvkBOk;
    }
    OvkBResult Step(int position) override
    {
        steps.push_back(position);
        return kOvkBOk;
    }
    // Nothing is cancelled before the first step. With cancelAt = 3 and steps 1, 2, 3, the answer
    // turns true after the third and stays so while positions grow.
    bool IsCancelled() override { return !steps.empty() && steps.back() >= cancelAt; }
};

}  // namespace ovkn_whole_image_test
using ovkn_whole_image_test::WholeImageTest;
}  // namespace

TEST_F(WholeImageTest, CatalogueReaderRowsCopyResampleAndZoom)
{
    const std::string tall = Bmp("tall.bmp", 5, 100);
    OvkNIO io;
    ASSERT_TRUE(io.OpenFileForSize(tall.c_str(), 24, 0, &readers, &devices, -1, -1, 2));
    OvkZTccb* half = OvkNReadRowsToTccb(static_cast<OvkNGIOR*>(&io), OvkZRect(0, 0, 5, 50), false, 0);
    ASSERT_NE(half, nullptr);
    ExpectHalvedRows(half);
    Delete(half);
    (void)io.Close();

    // The zoom filter's path: the rectangle's size, every pixel from the
    // picture (red 7), the gradients kept in order; the zoom flag of the
    // row reader takes the same path.
    const std::string wide = Bmp("wide.bmp", 40, 30);
    OvkZTccb* zoomed[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        OvkNIO src;
        ASSERT_TRUE(src.OpenFileForSize(wide.c_str(), 24, 0, &readers, &devices, -1, -1, 2));
        // Each pass opens its own reader, so the second result cannot depend on where the first
        // one stopped reading.
        zoomed[pass] = pass == 0 ? OvkNZoomRowsToTccb(&src, OvkZRect(0, 0, 20, 15), 0)
                                 : OvkNReadRowsToTccb(static_cast<OvkNGIOR*>(&src), OvkZRect(0, 0, 20, 15), true, 0);
        ASSERT_NE(zoomed[pass], nullptr) << pass;
        (void)src.Close();
    }
    OvkZTccb* z = zoomed[0];
    EXPECT_EQ(z->GetRect(), OvkZRect(0, 0, 20, 15));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            const uint32_t p = At(z, x, y);
            EXPECT_NEAR(int((p >> 16) & 0xFF), 7, 1) << x << "," << y;
            // Halving 40 columns to 20 makes output column x cover input columns 2x and 2x + 1,
            // whose mean is 2x + 0.5; the tolerance of 2 leaves room for the filter's weights and
            // rounding.
            EXPECT_NEAR(int(p & 0xFF), 2 * x, 2) << x << "," << y;
            EXPECT_NEAR(int((p >> 8) & 0xFF), 2 * y, 2) << x << "," << y;
            EXPECT_EQ(p & 0xFFFFFF, At(zoomed[1], x, y) & 0xFFFFFF);
        }
    Delete(zoomed[0]);
    Delete(zoomed[1]);

    // Neither reads from a reader without a picture.
    OvkNIO none;
    EXPECT_EQ(OvkNZoomRowsToTccb(&none, OvkZRect(0, 0, 4, 4), 0), nullptr);
    EXPECT_EQ(OvkNReadRowsToTccb(static_cast<OvkNGIOR*>(&none), OvkZRect(0, 0, 4, 4), false, 0), nullptr);
    EXPECT_EQ(OvkNZoomRowsToTccb(nullptr, OvkZRect(0, 0, 4, 4), 0), nullptr);
}

TEST_F(WholeImageTest, ResolutionChoiceOverTheCatalogueReader)
{
    OvkNGIOR reader;
    ASSERT_EQ(reader.Open(Bmp("r.bmp", 12, 8).c_str(), &devices, &readers, nullptr), kOvkBOk);
    ASSERT_EQ(reader.SelectImage(0), kOvkBOk);
    struct Case {
        int w, h, rule, ew, eh;
    };
    // A negative side gives -1 x -1. Of the rest, only rule 1 with two positive sides returns the
    // size asked for; a zero width, or rules 2, 4 and 9, give the file's own 12 x 8.
    const Case cases[] = {
        {-1, 5, 1, -1, -1}, {5, -1, 2, -1, -1}, {6, 4, 1, 6, 4},  {0, 4, 1, 12, 8},
        {6, 4, 2, 12, 8},   {6, 4, 4, 12, 8},   {6, 4, 9, 12, 8},
    };
    for (const Case& c : cases) {
        const OvkNSize s = OvkNChooseResolution(&reader, c.w, c.h, c.rule);
        EXPECT_EQ(s.width, c.ew) << c.w << "x" << c.h << " rule " << c.rule;
        EXPECT_EQ(s.height, c.eh) << c.w << "x" << c.h << " rule " << c.rule;
    }
    EXPECT_EQ(OvkNChooseResolution(static_cast<OvkNGIOR*>(nullptr), 6, 4, 1).width, -1);
    (void)reader.Close();
}

TEST_F(WholeImageTest, FilesReadIntoBuffersInBandsAndThroughFilters)
{
    struct Case {
        int w, h;
        bool topDown;
    };
    // The two 9 x 6 files differ only in stored row order and must yield the same picture. The
    // height of 41 is there for bands of more than one row with a shorter one at the end.
    const Case cases[] = {{9, 6, false}, {9, 6, true}, {3, 41, false}};
    for (const Case& c : cases) {
        const std::string path = Bmp("band.bmp", c.w, c.h, c.topDown);
        for (int way = 0; way < 2; ++way) {
            OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
            ASSERT_NE(b, nullptr);
            ovkn_whole_image_test::BandProgress progress;
            const bool ok = way == 0
                                ? OvkNReadFileIntoTccb(path.c_str(), b, &readers, 0, &devices, -1, -1, 1, 0, &progress)
                                : OvkNReadThroughFilters(path.c_str(), b, -1, -1, 0, &readers, &devices);
            ASSERT_TRUE(ok) << c.w << "x" << c.h << " way " << way;
            EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, c.w, c.h));
            // The chain carries samples through its tone tables: within a
            // step of the file's values there.
            const int reach = way == 0 ? 0 : 2;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const uint32_t p = At(b, x, y);
                    const int want[3] = {x, y, 7};
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(int((p >> (8 * k)) & 0xFF), want[k], reach)
                            << c.w << "x" << c.h << " way " << way << " at " << x << "," << y << " channel " << k;
                }
            if (way == 0) {
                // Bands of a twentieth of the height, the last one the rest.
                EXPECT_EQ(progress.first, 0);
                EXPECT_EQ(progress.last, c.h);
                ASSERT_FALSE(progress.steps.empty());
                EXPECT_EQ(progress.steps.back(), c.h);
                // For 41 rows the band is 41 / 20 = 2, giving (41 + 1) / 2 = 21 steps, the last
                // covering one row. For 6 rows the division gives 0, so the band is raised to 1
                // and there are 6 steps.
                const int band = c.h / 20 > 1 ? c.h / 20 : 1;
                EXPECT_EQ(int(progress.steps.size()), (c.h + band - 1) / band);
            }
            Delete(b);
        }
    }

    // A read at a size through the chain; a cancelled read, a missing file
    // and a buffer of the wrong pixel size are failures.
    const std::string path = Bmp("big.bmp", 40, 30);
    OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
    EXPECT_TRUE(OvkNReadThroughFilters(path.c_str(), b, 20, 15, 0, &readers, &devices));
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 20, 15));
    Delete(b);
    b = fx.section->CreateTccb(4, nullptr, 0);
    ovkn_whole_image_test::BandProgress cancel;
    // The picture's 30 rows give bands of 30 / 20 = 1 row, so the cancel takes effect after three
    // rows, well before the end, and the read must report failure although part of the picture was
    // read.
    cancel.cancelAt = 3;
    EXPECT_FALSE(OvkNReadFileIntoTccb(path.c_str(), b, &readers, 0, &devices, -1, -1, 1, 0, &cancel));
    EXPECT_FALSE(
        OvkNReadFileIntoTccb(folder.File("none.bmp").c_str(), b, &readers, 0, &devices, -1, -1, 1, 0, nullptr));
    EXPECT_FALSE(OvkNReadThroughFilters(folder.File("none.bmp").c_str(), b, -1, -1, 0, &readers, &devices));
    EXPECT_FALSE(OvkNReadFileIntoTccb(path.c_str(), nullptr, &readers, 0, &devices, -1, -1, 1, 0, nullptr));
    Delete(b);
    OvkZTccb* wrong = fx.section->CreateTccb(1, nullptr, 0);
    EXPECT_FALSE(OvkNReadFileIntoTccb(path.c_str(), wrong, &readers, 0, &devices, -1, -1, 1, 0, nullptr));
    EXPECT_FALSE(OvkNReadThroughFilters(path.c_str(), wrong, -1, -1, 0, &readers, &devices));
    Delete(wrong);
}
