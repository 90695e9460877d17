// The PCX and DCX writer: pictures of 1, 4, 8 and 24 bits written, read
// back by our reader and by ImageMagick; the inverted 1-bit rule, coded
// runs in the file and DCX page order.
#include "OvkBGPcx.h"

#include "NativeReaderTestSupport.h"
#include "OvkBMDevice.h"
#include "OvkBMPathName.h"

#include <gtest/gtest.h>

using bmp_test::Picture;

namespace {
namespace ovkbg_pcx_writer_test {

// Writes the pictures as pages of one file (DCX when dcx is set).
int WritePages(const std::string& path, const std::vector<Picture>& pages, bool dcx)
{
    // Declared before the writer that keeps a pointer to it, so it is destroyed after the writer.
    OvkBMDevice_MSDOS device;
    OvkBGIOW_PCX w(dcx);
    w.SetDevice(&device);
    const OvkBMPathName name(path.c_str());
    // From here r holds the first error. Each later step runs only while r is 0, so a failure
    // skips straight to Close and is not overwritten.
    int r = w.Open(&name, nullptr, 0);
    if (r == 0)
        r = w.SetImageCount(static_cast<int>(pages.size()));
    for (size_t i = 0; r == 0 && i < pages.size(); ++i) {
        const Picture& p = pages[i];
        // The order within a page is fixed: BeginImage, SetBitmapInfo, the rows from the top,
        // EndImage.
        r = w.BeginImage(static_cast<int>(i));
        if (r == 0)
            r = w.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size()));
        for (int y = 0; r == 0 && y < p.Rows(); ++y) {
            int written = 0;
            r = w.WriteLines(1, &written, p.rows[static_cast<size_t>(y)].data());
            // A call that reports success but takes no row would leave a gap in the page, so it is
            // turned into an error of the test's own, -50.
            if (r == 0 && written != 1)
                r = -50;
        }
        if (r == 0)
            r = w.EndImage();
    }
    // Close runs after a failure too. Its own result is returned only if nothing failed earlier,
    // so the first cause is the one seen.
    const int closed = w.Close();
    return r != 0 ? r : closed;
}

}  // namespace ovkbg_pcx_writer_test
}  // namespace

// Twelve pictures, four depths by three widths, are written and read back with our own reader
// first. Those checks run without the outside tools; only the second judgement is skipped.
TEST(OvkBGIOW_PCX, WrittenPicturesReadBackHereAndInImageMagick)
{
    corvane_test::TempFolder folder;
    std::vector<std::string> names;
    std::vector<Picture> pictures;
    for (int bits : {1, 4, 8, 24}) {
        // Width 13 leaves bits or bytes over at the end of a row: 13 bits need 2 bytes, 13 pixels
        // of 4 bits need 7. Width 64 is one more than the longest run, 63.
        for (int width : {1, 13, 64}) {
            Picture p = bmp_test::MakePicture(width, 7, bits, 100u + bits * 3 + width);
            if (bits == 1) {  // black and white, as the reader's 1-bit palette is
                // The two palette entries follow the 40-byte header, at bytes 40 and 44. With
                // entry 0 black the bits are stored as they are.
                bmp_test::Put32(p.info, 40, 0);
                bmp_test::Put32(p.info, 44, 0xFFFFFF);
            }
            const std::string name = "w" + std::to_string(bits) + "-" + std::to_string(width) + ".pcx";
            ASSERT_EQ(ovkbg_pcx_writer_test::WritePages(folder.File(name), {p}, false), 0) << name;
            names.push_back(name);
            pictures.push_back(p);

            std::vector<uint8_t> file;
            ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(name), &file));
            Picture back;
            ASSERT_EQ(native_reader_test::ReadThroughFacade(file, native_reader_test::Maker<OvkBGIOR_PCX>(), &back), 0)
                << name;
            EXPECT_EQ(back.Bits(), bits) << name;
            EXPECT_EQ(bmp_test::RgbOf(back.info, back.rows), bmp_test::RgbOf(p.info, p.rows)) << name;
        }
    }
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("pcxtoppm"))
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    // 1-bit pages are judged by netpbm (ImageMagick shows them inverted).
    std::vector<std::string> oneBit(names.begin(), names.begin() + 3), others(names.begin() + 3, names.end());
    std::string output;
    ASSERT_EQ(native_reader_test::RunIn(folder,
                                        native_reader_test::JudgeScript(oneBit, "", "pcxtoppm") +
                                            native_reader_test::JudgeScript(others),
                                        &output),
              0)
        << output;
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(native_reader_test::JudgedRgb(folder, names[i]), bmp_test::RgbOf(pictures[i].info, pictures[i].rows))
            << names[i];
}

TEST(OvkBGIOW_PCX, FileBytes)
{
    corvane_test::TempFolder folder;
    // 70 equal bytes of an 8-bit row are coded as runs of 63 and 7; the
    // page ends with the 769-byte palette trailer.
    Picture p = bmp_test::MakePicture(70, 1, 8, 5);
    // Sets the 70 pixels and leaves the padding of the row alone; padding must not appear in the
    // file.
    std::fill(p.rows[0].begin(), p.rows[0].begin() + 70, 9);
    ASSERT_EQ(ovkbg_pcx_writer_test::WritePages(folder.File("run.pcx"), {p}, false), 0);
    std::vector<uint8_t> file;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("run.pcx"), &file));
    // Header, two coded runs of 2 bytes each, and the palette trailer: 901 bytes.
    ASSERT_EQ(file.size(), 128u + 4 + 769);
    EXPECT_EQ(file[0], 10);
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[3], 8);
    EXPECT_EQ(file[66], 70) << "bytes per line not rounded up";
    EXPECT_EQ(file[68], 1);
    // 255 is 192 + 63 and 199 is 192 + 7, together the 70 pixels of value 9.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.begin() + 132), (std::vector<uint8_t>{255, 9, 199, 9}));
    EXPECT_EQ(file[132], 12);
    // The file's palette starts after the marker at 132 and holds red first, 3 bytes an entry: 133
    // + 27 = 160. The bitmap's entries have 4 bytes with red third: 40 + 36 + 2 = 78.
    EXPECT_EQ(file[133 + 3 * 9], p.info[40 + 4 * 9 + 2]) << "red of entry 9";

    // A 1-bit picture whose entry 0 is white is stored inverted.
    Picture w = bmp_test::MakePicture(8, 1, 1, 6);
    bmp_test::Put32(w.info, 40, 0xFFFFFF);
    bmp_test::Put32(w.info, 44, 0);
    // Inverted, 0x0F becomes 0xF0. That is above 191, so it cannot stand alone in the file and is
    // coded as a run of one, 193 and then 0xF0.
    w.rows[0][0] = 0x0F;
    ASSERT_EQ(ovkbg_pcx_writer_test::WritePages(folder.File("inv.pcx"), {w}, false), 0);
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("inv.pcx"), &file));
    // 128 + 2 bytes: a 1-bit page has no palette trailer.
    ASSERT_EQ(file.size(), 130u);
    EXPECT_EQ(file[128], 193);
    EXPECT_EQ(file[129], 0xF0);
}

TEST(OvkBGIOW_PCX, WriterRules)
{
    corvane_test::TempFolder folder;
    OvkBMDevice_MSDOS device;
    {
        OvkBGIOW_PCX w(true);
        w.SetDevice(&device);
        const OvkBMPathName name(folder.File("order.dcx").c_str());
        ASSERT_EQ(w.Open(&name, nullptr, 0), 0);
        // A count that is too large is refused without spoiling the writer; the next call still
        // sets 3.
        EXPECT_EQ(w.SetImageCount(1025), kOvkBFailed);
        ASSERT_EQ(w.SetImageCount(3), 0);
        ASSERT_EQ(w.BeginImage(0), 0);
        EXPECT_EQ(w.BeginImage(1), kOvkBFailed) << "an image is open";
        int n = 0;
        EXPECT_TRUE(w.IsImageOpen(&n));
        // The number handed back is the count of pages set, 3, not the index of the open page,
        // which is 0.
        EXPECT_EQ(n, 3);
        ASSERT_EQ(w.EndImage(), 0);
        EXPECT_EQ(w.BeginImage(2), kOvkBFailed) << "pages come in order";
        // With three pages the indexes are 0 to 2, so 3 is refused for its range, not just for its
        // order.
        EXPECT_EQ(w.BeginImage(3), kOvkBFailed);
        ASSERT_EQ(w.BeginImage(1), 0);
        int written = 0;
        const uint8_t row[4] = {};
        EXPECT_EQ(w.WriteLines(1, &written, row), kOvkBFailed) << "no bitmap information";
        // On failure the row count is -1, which a caller can tell from a successful call that
        // wrote nothing.
        EXPECT_EQ(written, -1);
        EXPECT_EQ(w.SetImageBytes(0), kOvkBFailed);
        EXPECT_EQ(w.GetBitmapInfoLength(), 0);
        w.Close();
    }
    {
        OvkBGIOW_PCX w(false);
        w.SetDevice(&device);
        const OvkBMPathName name(folder.File("one.pcx").c_str());
        ASSERT_EQ(w.Open(&name, nullptr, 0), 0);
        // The refused count does not block the writer: BeginImage(0) works next with no count set.
        EXPECT_EQ(w.SetImageCount(2), kOvkBFailed) << "PCX holds one picture";
        ASSERT_EQ(w.BeginImage(0), 0);
        Picture p = bmp_test::MakePicture(3, 2, 24, 1);
        std::vector<uint8_t> bottomUp = p.info;
        // Byte 8 of the header is the height. Positive 2 means bottom row first, which cannot be
        // written to a file that is filled from the top.
        bmp_test::Put32(bottomUp, 8, 2);
        EXPECT_EQ(w.SetBitmapInfo(bottomUp.data(), 40), kOvkBFailed) << "rows must come top row first";
        Picture q = bmp_test::MakePicture(3, 2, 8, 1);
        // The length passed leaves 100 bytes after the header, room for 25 palette entries of 4
        // bytes, too few for an 8-bit picture.
        EXPECT_EQ(w.SetBitmapInfo(q.info.data(), 40 + 100), kOvkBFailed) << "palette cut short";
        Picture b16 = bmp_test::MakePicture(3, 2, 16, 1);
        // The depth is not judged here: 16 bits pass as bitmap information and fail at the first
        // WriteLines. The page stays open, so new information can then be set.
        ASSERT_EQ(w.SetBitmapInfo(b16.info.data(), static_cast<int>(b16.info.size())), 0);
        int written = 0;
        EXPECT_EQ(w.WriteLines(1, &written, b16.rows[0].data()), kOvkBFailed) << "16 bits are not written";
        ASSERT_EQ(w.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size())), 0);
        EXPECT_EQ(w.GetHeight(), 2);
        EXPECT_EQ(w.GetBytesPerLine(), 12);
        // Three rows of 12 bytes (9 of pixels, padded) are handed over for a picture of two. The
        // last is there so that asking for 3 rows does not read past the buffer.
        std::vector<uint8_t> both(p.rows[0]);
        both.insert(both.end(), p.rows[1].begin(), p.rows[1].end());
        both.insert(both.end(), 12, 0);
        ASSERT_EQ(w.WriteLines(3, &written, both.data()), 0);
        EXPECT_EQ(written, 2) << "only the rows still missing";
        ASSERT_EQ(w.EndImage(), 0);
        ASSERT_EQ(w.Close(), 0);
    }
}

TEST(OvkBGIOW_PCX, DcxPagesReadBack)
{
    corvane_test::TempFolder folder;
    // The pages differ in size and depth, so each needs its own header and a page read from the
    // wrong offset cannot match.
    const std::vector<Picture> pages = {bmp_test::MakePicture(5, 3, 24, 1), bmp_test::MakePicture(9, 4, 8, 2),
                                        bmp_test::MakePicture(17, 2, 4, 3)};
    ASSERT_EQ(ovkbg_pcx_writer_test::WritePages(folder.File("three.dcx"), pages, true), 0);
    std::vector<uint8_t> file;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("three.dcx"), &file));
    for (int i = 0; i < 3; ++i) {
        Picture back;
        ASSERT_EQ(native_reader_test::ReadThroughFacade(
                      file, [] { return new (std::nothrow) OvkBGIOR_PCX(true); }, &back, i),
                  0)
            << i;
        EXPECT_EQ(bmp_test::RgbOf(back.info, back.rows),
                  bmp_test::RgbOf(pages[static_cast<size_t>(i)].info, pages[static_cast<size_t>(i)].rows))
            << i;
    }
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    std::string output;
    // Index 2 is the third page, 17 pixels of 4 bits. ImageMagick finds it through the page table,
    // which checks the offsets independently of our reader.
    ASSERT_EQ(native_reader_test::RunIn(folder, native_reader_test::JudgeScript({"three.dcx[2]"}), &output), 0)
        << output;
    EXPECT_EQ(native_reader_test::JudgedRgb(folder, "three.dcx[2]"), bmp_test::RgbOf(pages[2].info, pages[2].rows));
}
