// The PCX and DCX reader: files made by ImageMagick and netpbm, DCX page
// tables, reader operations and mutation corpora.
#include "OvkBGPcx.h"

#include "NativeReaderTestSupport.h"
#include "OvkBGAttr.h"
#include "OvkBMDevice.h"

#include <gtest/gtest.h>

using native_reader_test::Picture;

namespace {
namespace ovkbg_pcx_reader_test {

// Gives a factory for the reader in its DCX mode, which is chosen by the constructor's argument.
// With nothrow, a failed allocation yields null rather than an exception.
std::function<OvkBGIOR*()> DcxReader()
{
    return [] { return new (std::nothrow) OvkBGIOR_PCX(true); };
}

// An 8-bit page of width × height: each row a run of its row number.
std::vector<uint8_t> SmallPage(int width, int height, uint8_t base)
{
    // The header is 128 bytes, with fields left at zero unless set here. A 3 × 2 page comes to 128
    // + 2 * 2 = 132 bytes in all.
    std::vector<uint8_t> f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    // The header stores the last column and row, not the size, so width 3 is written as 2.
    bmp_test::Put16(f, 8, static_cast<unsigned>(width - 1));
    bmp_test::Put16(f, 10, static_cast<unsigned>(height - 1));
    f[65] = 1;
    bmp_test::Put16(f, 66, static_cast<unsigned>(width));
    for (int y = 0; y < height; ++y) {
        // A byte from 192 up is a run count plus 192: width 3 gives 195, followed by the value to
        // repeat. This form holds only for widths up to 63.
        f.push_back(static_cast<uint8_t>(192 + width));
        f.push_back(static_cast<uint8_t>(base + y));
    }
    return f;
}

// Joins pages into a DCX file: the magic number, a table of page offsets, then the pages one after
// another. Table entries past the last page stay zero.
std::vector<uint8_t> Dcx(const std::vector<std::vector<uint8_t>>& pages)
{
    std::vector<uint8_t> f(OvkBGDcxTable::kBytes, 0);
    bmp_test::Put32(f, 0, OvkBGDcxTable::kMagic);
    for (size_t i = 0; i < pages.size(); ++i) {
        // The offset is taken before the page is appended, when the file's size is exactly where
        // that page will start.
        bmp_test::Put32(f, 4 + 4 * i, static_cast<unsigned>(f.size()));
        f.insert(f.end(), pages[i].begin(), pages[i].end());
    }
    return f;
}

}  // namespace ovkbg_pcx_reader_test
}  // namespace

TEST(OvkBGIOR_PCX, ReadsFilesAsImageMagickDoes)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("ppmtopcx"))
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    corvane_test::TempFolder folder;
    // ImageMagick shows 1-bit pages inverted (bit 1 black); netpbm's reader,
    // like this one, shows bit 1 white and judges the 1-bit page.
    const std::vector<std::string> names = {"im-24.pcx", "im-8.pcx", "netpbm-4.pcx", "netpbm-1.pcx", "netpbm-8.pcx"};
    std::string script = native_reader_test::SampleSource(45, 17);
    script += "convert in.ppm im-24.pcx && convert in.ppm -type Palette im-8.pcx && "
              "pnmquant 16 in.ppm 2>/dev/null | ppmtopcx > netpbm-4.pcx 2>/dev/null && "
              "ppmtopgm in.ppm | pgmtopbm | ppmtopcx > netpbm-1.pcx 2>/dev/null && "
              "pnmquant 100 in.ppm 2>/dev/null | ppmtopcx -8bit > netpbm-8.pcx 2>/dev/null || exit 1; ";
    script += "convert in.ppm in.ppm -negate -flop in.ppm -resize 50% pages.dcx || exit 1; ";
    script += native_reader_test::JudgeScript({"im-24.pcx", "im-8.pcx", "netpbm-4.pcx", "netpbm-8.pcx"});
    script += native_reader_test::JudgeScript({"netpbm-1.pcx"}, "", "pcxtoppm");
    script += native_reader_test::JudgeScript({"pages.dcx[0]", "pages.dcx[1]", "pages.dcx[2]"});
    std::string output;
    ASSERT_EQ(native_reader_test::RunIn(folder, script, &output), 0) << output;
    // In the same order as names; the loop below pairs them by index.
    const int expectedBits[] = {24, 8, 4, 1, 8};
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(names[i]), &file));
        Picture p;
        ASSERT_EQ(native_reader_test::ReadThroughFacade(file, native_reader_test::Maker<OvkBGIOR_PCX>(), &p), 0)
            << names[i];
        EXPECT_EQ(p.Bits(), expectedBits[i]) << names[i];
        EXPECT_EQ(bmp_test::RgbOf(p.info, p.rows), native_reader_test::JudgedRgb(folder, names[i])) << names[i];
    }
    std::vector<uint8_t> dcx;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("pages.dcx"), &dcx));
    // The page number goes through the facade to the reader, and the bracketed number in the
    // judged name picks the same page in ImageMagick, both counted from 0.
    for (int page = 0; page < 3; ++page) {
        Picture p;
        ASSERT_EQ(native_reader_test::ReadThroughFacade(dcx, ovkbg_pcx_reader_test::DcxReader(), &p, page), 0) << page;
        EXPECT_EQ(bmp_test::RgbOf(p.info, p.rows),
                  native_reader_test::JudgedRgb(folder, "pages.dcx[" + std::to_string(page) + "]"))
            << page;
    }
}

// Follows the calls a DCX reader needs: Open, GetImageCount, then LoadImage and UnloadImage in
// pairs. After that it damages the page table.
TEST(OvkBGIOR_PCX, DcxPagesAndTheirOffsets)
{
    using namespace ovkbg_pcx_reader_test;
    // The pages differ in width, height and first value, so each result below identifies the page
    // it came from.
    const std::vector<uint8_t> file = Dcx({SmallPage(3, 2, 10), SmallPage(2, 4, 20), SmallPage(5, 1, 30)});
    OvkBMRead_Mem stream;
    ASSERT_EQ(stream.Open(nullptr, file.data(), static_cast<int>(file.size())), 0);
    OvkBGIOR_PCX r(true);
    r.SetStream(&stream);
    ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0);
    EXPECT_EQ(r.LoadImage(0), kOvkBFailed) << "the page table is read by GetImageCount first";
    ASSERT_EQ(r.GetImageCount(), 3);
    EXPECT_EQ(r.LoadImage(3), kOvkBFailed);
    // A page ends where the next one starts. The last has no following offset, so the file's end
    // takes that place.
    ASSERT_EQ(r.LoadImage(2), 0) << "the last page runs to the end of the file";
    EXPECT_EQ(r.GetWidth(), 5);
    EXPECT_EQ(r.LoadImage(1), kOvkBFailed) << "already loaded";
    // One page is held at a time; the loaded page has to be released before page 1 can be read.
    ASSERT_EQ(r.UnloadImage(), 0);
    ASSERT_EQ(r.LoadImage(1), 0);
    int w = 0, h = 0;
    ASSERT_EQ(r.GetImageDimensions(&w, &h, -3), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(r.GetImageDimensions(&w, &h, 1), kOvkBFailed);
    uint8_t rows[16];
    int done = 0;
    ASSERT_EQ(r.StartRead(), 0);
    ASSERT_NE(r.ReadLines(4, &done, rows), nullptr);
    EXPECT_EQ(done, 4);
    // Rows of 2 pixels are padded to 4 bytes, so row 3 starts at byte 12. Its value is the page's
    // base plus the row, 20 + 3 = 23.
    EXPECT_EQ(rows[0], 20);
    EXPECT_EQ(rows[12], 23);
    char name[kOvkBNameMax];
    ASSERT_EQ(r.GetName(name), 0);
    EXPECT_STREQ(name, "OvkBGIOR_DCX");
    OvkBGAttrValue v;
    uint32_t formats = 0;
    ASSERT_EQ(r.GetInfoText(2, &v), 0);
    ASSERT_EQ(v.GetULong(&formats), 0);
    EXPECT_EQ(formats, 23u);
    EXPECT_EQ(r.Close(), 0);

    // Offsets that do not grow or lie outside the file make their pages unreadable.
    struct Case {
        const char* what;
        // Replaces the table's second offset, the start of page 1 and also the end of page 0.
        unsigned second;
        // The page then asked for. Page 0 can fail through its end, page 1 through its start.
        int page;
    };
    const Case kCases[] = {
        {"second offset before the first", 4100, 0},
        {"second offset inside the table", 100, 1},
        {"second offset beyond the file", 0x7FFFFFF0u, 0},
        {"second offset beyond the file, last page", 0x7FFFFFF0u, 1},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> bad = file;
        // The second offset lies at byte 8, after the 4-byte magic number and the first offset.
        bmp_test::Put32(bad, 8, c.second);
        Picture p;
        EXPECT_NE(native_reader_test::ReadThroughFacade(bad, DcxReader(), &p, c.page), 0) << c.what;
    }
    std::vector<uint8_t> noMagic = file;
    // One changed byte of the magic number is enough for the whole file to be refused.
    noMagic[0] ^= 0xFF;
    Picture p;
    EXPECT_NE(native_reader_test::ReadThroughFacade(noMagic, DcxReader(), &p), 0);
}

TEST(OvkBGIOR_PCX, MutatedFilesGiveErrorsNotCrashes)
{
    using namespace ovkbg_pcx_reader_test;
    std::vector<uint8_t> four(128, 0);
    // Four planes of 1 bit, 11 × 4 pixels: the last column is 10 and the last row 3. Eleven bits
    // need 2 bytes a plane, so the data is 4 rows * 4 planes * 2 = 32 bytes.
    four[0] = 10, four[1] = 5, four[2] = 1, four[3] = 1, four[8] = 10, four[10] = 3, four[65] = 4, four[66] = 2;
    // The remainder by 192 keeps the bytes below the run codes, so each one stands for itself.
    for (int i = 0; i < 4 * 4 * 2; ++i)
        four.push_back(static_cast<uint8_t>(i * 37 % 192));
    std::vector<uint8_t> eight = SmallPage(9, 5, 1);
    // The palette trailer: the marker 12, then 256 entries of 3 bytes, 769 bytes in all.
    eight.push_back(12);
    eight.insert(eight.end(), 768, 77);
    std::vector<uint8_t> rgb(128, 0);
    // Three planes of 8 bits, 7 × 3 pixels. In the coded rows below 199 is a run of 7, and 193,
    // 200 codes a single 200, since a lone byte from 192 up would be taken for a run count.
    rgb[0] = 10, rgb[1] = 5, rgb[2] = 1, rgb[3] = 8, rgb[8] = 6, rgb[10] = 2, rgb[65] = 3, rgb[66] = 7;
    for (int y = 0; y < 3; ++y)
        rgb.insert(rgb.end(), {199, 1, 1, 2, 3, 4, 5, 6, 7, 199, 250, 198, 9, 193, 200});
    int read = 0;
    for (const auto& f : {four, eight, rgb})
        read += native_reader_test::ReadMutations(f, 70, native_reader_test::Maker<OvkBGIOR_PCX>(), 100, 800);
    read += native_reader_test::ReadMutations(Dcx({SmallPage(3, 2, 10), four, rgb}), 16, DcxReader(), 100, 800, 1);
    EXPECT_GT(read, 0);
}
