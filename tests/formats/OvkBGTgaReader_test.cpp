// The Targa reader: files made by ImageMagick, the row orders, the
// documented edge cases and a mutation corpus.
#include "OvkBGTarga.h"

#include "NativeReaderTestSupport.h"
#include "OvkBGAttr.h"
#include "OvkBMDevice.h"

#include <gtest/gtest.h>

using native_reader_test::Picture;

namespace {
namespace ovkbg_tga_reader_test {

// Builds the 18-byte Targa header. Bytes not set stay 0, among them the length of the
// identification text, so the colour map or the pixels start right at byte 18. Types 1, 2 and 3
// are mapped, true colour and grey; adding 8 makes them run-length coded. Bit 0x20 of the
// descriptor means top row first.
std::vector<uint8_t> Header(int type, int width, int height, int depth, int descriptor = 0, int mapType = 0,
                            int mapLength = 0, int mapBits = 0)
{
    std::vector<uint8_t> h(18, 0);
    h[1] = static_cast<uint8_t>(mapType);
    h[2] = static_cast<uint8_t>(type);
    bmp_test::Put16(h, 5, static_cast<unsigned>(mapLength));
    h[7] = static_cast<uint8_t>(mapBits);
    bmp_test::Put16(h, 12, static_cast<unsigned>(width));
    bmp_test::Put16(h, 14, static_cast<unsigned>(height));
    h[16] = static_cast<uint8_t>(depth);
    h[17] = static_cast<uint8_t>(descriptor);
    return h;
}

int Read(const std::vector<uint8_t>& file, Picture* p)
{
    return native_reader_test::ReadThroughFacade(file, native_reader_test::Maker<OvkBGIOR_TGA>(), p);
}

}  // namespace ovkbg_tga_reader_test
}  // namespace

// ImageMagick writes its rows top row first while its header says bottom
// row first, and reads them back the same way; with -auto-orient it reads
// the header as written (as netpbm does), which is the reading judged here.
TEST(OvkBGIOR_TGA, ReadsFilesAsImageMagickDoes)
{
    using namespace ovkbg_tga_reader_test;
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("ppmtotga"))
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    corvane_test::TempFolder folder;
    // Each pair is a file name and the options for convert; the list covers both row orders, and
    // raw and run-length forms of the mapped, grey and true-colour types.
    std::vector<std::pair<std::string, std::string>> made = {
        {"true.tga", ""},
        {"rle.tga", "-compress RLE"},
        {"mapped.tga", "-type Palette"},
        {"mapped-rle.tga", "-type Palette -compress RLE"},
        {"top.tga", "-orient TopLeft"},
        {"top-rle.tga", "-orient TopLeft -compress RLE"},
        {"grey.tga", "-type Grayscale"},
        {"grey-rle.tga", "-type Grayscale -compress RLE"},
        {"alpha.tga", "-alpha set -channel A -evaluate set 50% +channel"},
    };
    std::string script = native_reader_test::SampleSource();
    for (const auto& m : made)
        script += "convert in.ppm " + m.second + " " + m.first + " || exit 1; ";
    // netpbm's writer: run-length true colour, raw, colour-mapped and grey.
    const std::vector<std::pair<std::string, std::string>> netpbm = {
        {"netpbm-rle.tga", "ppmtotga -rgb in.ppm"},
        {"netpbm-raw.tga", "ppmtotga -rgb -norle in.ppm"},
        {"netpbm-mapped.tga", "pnmquant 60 in.ppm | ppmtotga -cmap"},
        {"netpbm-grey.tga", "ppmtopgm in.ppm | ppmtotga -mono"},
    };
    // These pairs hold a whole command. They join the list after the loop above has used it,
    // because that loop would otherwise add a convert command writing to the same names. Joining
    // it brings them into the comparison below.
    for (const auto& m : netpbm) {
        script += m.second + " > " + m.first + " 2>/dev/null || exit 1; ";
        made.push_back({m.first, ""});
    }
    std::vector<std::string> names;
    for (const auto& m : made)
        names.push_back(m.first);
    script += native_reader_test::JudgeScript(names, "-auto-orient");
    std::string output;
    ASSERT_EQ(native_reader_test::RunIn(folder, script, &output), 0) << output;
    for (const auto& m : made) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(m.first), &file));
        Picture p;
        ASSERT_EQ(Read(file, &p), 0) << m.first;
        // Grey, mapped and alpha files are expected at 24 bits too, so the source type does not
        // show in the result.
        EXPECT_EQ(p.Bits(), 24) << m.first;
        EXPECT_EQ(bmp_test::RgbOf(p.info, p.rows), native_reader_test::JudgedRgb(folder, m.first)) << m.first;
    }
}

TEST(OvkBGIOR_TGA, BottomUpRunLengthAndTopDownGiveTheSameRows)
{
    using namespace ovkbg_tga_reader_test;
    // 3 × 2 true colour, rows top row first: (1 2 3)(4 5 6)(7 8 9) / (10..)(..)
    std::vector<uint8_t> top = Header(2, 3, 2, 24, 0x20);
    for (int i = 1; i <= 18; ++i)
        top.push_back(static_cast<uint8_t>(i));
    // The same picture with its lower row stored first. Packet byte 0x02 has its top bit clear and
    // so announces 2 + 1 = 3 literal pixels, one full row.
    std::vector<uint8_t> bottomRle = Header(10, 3, 2, 24, 0x00);
    bottomRle.insert(bottomRle.end(), {0x02, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Picture a, b;
    ASSERT_EQ(Read(top, &a), 0);
    ASSERT_EQ(Read(bottomRle, &b), 0);
    EXPECT_EQ(a.rows, b.rows);
    ASSERT_EQ(a.Rows(), 2);
    // Three pixels take 9 bytes and the row is padded with zeros to 12, the next multiple of 4.
    EXPECT_EQ(a.rows[0], (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
    EXPECT_EQ(a.Header().biXPelsPerMeter, 1000);
}

TEST(OvkBGIOR_TGA, AlphaIsDroppedAndSmallMapsAreBlackBeyond)
{
    using namespace ovkbg_tga_reader_test;
    // Descriptor 0x28 is top row first plus 8 alpha bits. Alphas of 128 and 0 must leave the
    // colours as they are, neither scaled nor cleared.
    std::vector<uint8_t> alpha = Header(2, 2, 1, 32, 0x28);
    alpha.insert(alpha.end(), {1, 2, 3, 128, 4, 5, 6, 0});
    Picture p;
    ASSERT_EQ(Read(alpha, &p), 0);
    EXPECT_EQ(p.rows.at(0), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));

    std::vector<uint8_t> mapped = Header(1, 3, 1, 8, 0, 1, 16, 24);
    for (int i = 0; i < 16; ++i)
        mapped.insert(mapped.end(), {static_cast<uint8_t>(i), 100, 200});
    // The map has 16 entries: 15 is the last valid index, 16 the first beyond it and 255 the
    // largest possible. Both outside values must come out black, not as a neighbour's colour.
    mapped.insert(mapped.end(), {15, 16, 255});
    ASSERT_EQ(Read(mapped, &p), 0);
    EXPECT_EQ(p.rows.at(0), (std::vector<uint8_t>{15, 100, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // There are bytes enough for the one map entry and the one pixel, so the refusal comes from
    // the combination and not from a short file.
    std::vector<uint8_t> withMap = Header(2, 1, 1, 24, 0, 1, 1, 24);
    withMap.insert(withMap.end(), {1, 2, 3, 4, 5, 6});
    EXPECT_NE(Read(withMap, &p), 0) << "true colour carrying a colour map";
    std::vector<uint8_t> noMap = Header(1, 1, 1, 8);
    noMap.push_back(0);
    EXPECT_NE(Read(noMap, &p), 0) << "colour-mapped without a map";
    std::vector<uint8_t> depth15 = Header(2, 1, 1, 15);
    depth15.insert(depth15.end(), {0, 0});
    EXPECT_NE(Read(depth15, &p), 0) << "a depth that would leave the row unfilled";
}

TEST(OvkBGIOR_TGA, ReaderOperationsAndRowOrders)
{
    using namespace ovkbg_tga_reader_test;
    // A grey picture of 2 × 3 whose rows start with 1, 3 and 5, which makes each row easy to
    // recognise below.
    std::vector<uint8_t> file = Header(3, 2, 3, 8, 0x20);
    file.insert(file.end(), {1, 2, 3, 4, 5, 6});
    OvkBMRead_Mem stream;
    ASSERT_EQ(stream.Open(nullptr, file.data(), static_cast<int>(file.size())), 0);
    OvkBGIOR_TGA r;
    r.SetStream(&stream);
    ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0);
    BITMAPINFOHEADER h = {};
    // Opening does not decode. The header and rows are refused here and become available after
    // SetOutputSize accepts the picture's own size, 2 × 3.
    EXPECT_EQ(r.CopyBitmapInfo(&h), kOvkBFailed) << "nothing decoded yet";
    int done = 0;
    EXPECT_EQ(r.ReadLines(1, &done, nullptr), nullptr);
    int w = 0, ht = 0;
    EXPECT_EQ(r.GetImageDimensions(&w, &ht, 1), kOvkBBadArgument);
    EXPECT_EQ(w, 0);
    // Index 1 was refused and left w alone, while -1 is accepted and answers for the opened
    // picture.
    ASSERT_EQ(r.GetImageDimensions(&w, &ht, -1), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(ht, 3);
    EXPECT_EQ(r.SetOutputSize(1, 1), kOvkBBadArgument);
    ASSERT_EQ(r.SetOutputSize(2, 3), 0);
    ASSERT_EQ(r.CopyBitmapInfo(&h), 0);
    EXPECT_EQ(h.biHeight, -3);
    // Two pixels of 3 bytes make 6, padded to 8; the three rows therefore fill the 24-byte buffer
    // exactly.
    EXPECT_EQ(r.GetBytesPerLine(), 8);
    EXPECT_EQ(r.GetHeight(), 3);
    uint8_t rows[24];
    ASSERT_EQ(r.StartRead(), 0);
    // Asking for more rows than there are is no error: done tells how many arrived. The next call,
    // at the end, gives null.
    ASSERT_EQ(r.ReadLines(5, &done, rows), rows);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(rows[8], 3);
    EXPECT_EQ(rows[16], 5);
    EXPECT_EQ(r.ReadLines(1, &done, rows), nullptr);
    // Order 2 turns the rows bottom first, and the header's height becomes positive to match. The
    // rows had been read to the end, so StartRead is needed before they can be read again.
    ASSERT_EQ(r.SetRowOrder(2), 0);
    ASSERT_EQ(r.CopyBitmapInfo(&h), 0);
    EXPECT_EQ(h.biHeight, 3);
    ASSERT_EQ(r.StartRead(), 0);
    const uint8_t* own = static_cast<const uint8_t*>(r.ReadLines(3, &done, nullptr));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own[0], 5);
    EXPECT_EQ(own[16], 1);
    OvkBGAttrValue v;
    char text[32];
    ASSERT_EQ(r.GetAttribute(kOvkBGAttrFilterText, &v), 0);
    ASSERT_EQ(v.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "Targa[*.tga]");
}

TEST(OvkBGIOR_TGA, HugeHeadersAreRefusedBeforeMemoryIsTaken)
{
    using namespace ovkbg_tga_reader_test;
    for (int type : {2, 10}) {
        // 65535 * 65535 * 4 is about 17 thousand million bytes and overflows 32 bits, while 64
        // bytes of data follow. For type 10, 0x7F is a packet of 128 literal pixels, which the
        // file cannot supply either.
        std::vector<uint8_t> file = Header(type, 65535, 65535, 32);
        file.insert(file.end(), 64, 0x7F);
        Picture p;
        EXPECT_NE(Read(file, &p), 0) << type;
    }
}

TEST(OvkBGIOR_TGA, MutatedFilesGiveErrorsNotCrashes)
{
    using namespace ovkbg_tga_reader_test;
    std::vector<std::vector<uint8_t>> good;
    // Packet 0x83 repeats one pixel 3 + 1 = 4 times and 0x04 brings 5 literal pixels, which makes
    // the 9 of a row.
    std::vector<uint8_t> rle = Header(10, 9, 5, 24, 0x20);
    for (int y = 0; y < 5; ++y)
        rle.insert(rle.end(), {0x83, 1, 2, 3, 0x04, 9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6, 5, 5, 5});
    good.push_back(rle);
    // A run-length mapped picture with four 16-bit map entries: blue, green, red and white at 5
    // bits per colour. Packet 0x81 gives two pixels of index 3 and 0x03 four literal indexes, six
    // in all.
    std::vector<uint8_t> mapped = Header(9, 6, 4, 8, 0, 1, 4, 16);
    mapped.insert(mapped.end(), {0x1F, 0, 0xE0, 3, 0, 0x7C, 0xFF, 0x7F});
    for (int y = 0; y < 4; ++y)
        mapped.insert(mapped.end(), {0x81, 3, 0x03, 0, 1, 2, 3});
    good.push_back(mapped);
    // Indexes of 16 bits, low byte first, into a map of two 32-bit entries. They run 0, 1, 2, so
    // the undamaged file already has one index beyond the map.
    std::vector<uint8_t> wide = Header(1, 5, 3, 16, 0, 1, 2, 32);
    wide.insert(wide.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    for (int i = 0; i < 15; ++i)
        wide.insert(wide.end(), {static_cast<uint8_t>(i % 3), 0});
    good.push_back(wide);
    int read = 0;
    for (const auto& file : good)
        read += native_reader_test::ReadMutations(file, 18, native_reader_test::Maker<OvkBGIOR_TGA>(), 100, 1000);
    // The sum must be above 0, or the damaged copies would have tested little more than refusal.
    EXPECT_GT(read, 0);
}
