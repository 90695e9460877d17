// The codec library's BMP decoder: its state rules, the edge cases of the
// BMP layout, ImageMagick's files and a mutation corpus.
#include "OvkBGCodecBmp.h"

#include "CodecTestSupport.h"
#include "OvkBGFio.h"
#include "OvkZDIB.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stdio.h>

using bmp_test::BmpFile;
using bmp_test::BmpFileOf;
using bmp_test::EncodeRle4;
using bmp_test::Info;
using bmp_test::MakePicture;
using bmp_test::Picture;
using bmp_test::Put32;
using bmp_test::RgbOf;

namespace {
namespace ovkbg_dbmp_test {

// A decoder over a file image in memory.
struct MemoryDecoder {
    explicit MemoryDecoder(const std::vector<uint8_t>& bytes)
        : file(bytes), fio(file.data(), static_cast<unsigned int>(file.size())), decoder(&fio)
    { }
    // Members are initialised in the order declared here, whatever the constructor's list says:
    // fio takes its pointer and size from the file copy, and decoder takes fio's address. Moving
    // file below fio would make fio read a vector that does not exist yet. A copied MemoryDecoder
    // would still point into the one it was copied from.
    std::vector<uint8_t> file;
    OvkBGFioMem fio;
    OvkBGDbmp decoder;
};

// Returns what DecodeAll reports: 0 for a full decode, -1 in the refused cases below. The decoder
// and its copy of the bytes last only for this call, so tests that query the decoder itself build
// a MemoryDecoder instead.
int Decode(const std::vector<uint8_t>& bytes, Picture* out)
{
    MemoryDecoder d(bytes);
    return codec_test::DecodeAll(d.decoder, out);
}

// Views the start of p.info as a header without copying it. The info must hold at least 40 bytes,
// and the reference is good only while p.info is neither resized nor destroyed.
const BITMAPINFOHEADER& HeaderOf(const Picture& p)
{
    return *reinterpret_cast<const BITMAPINFOHEADER*>(p.info.data());
}

}  // namespace ovkbg_dbmp_test
}  // namespace

// One decoder goes through its whole life here: closed, open, reading, closed and open again. Each
// expected code depends on the state the calls before it left, so a step cannot be moved or added
// without checking those after it.
TEST(OvkBGDbmp, StateRulesAndAttributes)
{
    using namespace ovkbg_dbmp_test;
    const Picture p = MakePicture(5, 3, 8, 11u);
    MemoryDecoder d(BmpFileOf(p, false));
    OvkBGDbmp& b = d.decoder;
    char text[64] = {};
    int count = 0;
    // The extension and filter text are known before opening.
    EXPECT_EQ(b.GetAttribute(kOvkBGCodecExtensionCount, &count, 0, 0, -1), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(b.GetAttribute(kOvkBGCodecExtension, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "bmp");
    // An index past the last extension gives -1, whereas the same index for the filter text gives
    // kOvkBGBadArgument. The two results differ and are both pinned here.
    EXPECT_EQ(b.GetAttribute(kOvkBGCodecExtension, text, 1, 0, -1), -1);
    EXPECT_EQ(b.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "Windows,OS/2 Bitmap[*.bmp]");
    EXPECT_EQ(b.GetAttribute(kOvkBGCodecFilterText, text, 1, 0, -1), kOvkBGBadArgument);
    EXPECT_EQ(b.GetAttribute(kOvkBGCodecExtension, nullptr, 0, 0, -1), kOvkBGBadArgument);
    EXPECT_EQ(b.GetAttribute(77, text, 0, 0, -1), kOvkBGBadArgument);

    // IsFormat works on a closed decoder and leaves it closed, as the refused Close after it
    // shows.
    EXPECT_TRUE(b.IsFormat());
    EXPECT_EQ(b.Close(), kOvkBGNotOpen);
    EXPECT_EQ(b.GetImageCount(), kOvkBGNotOpen);
    EXPECT_EQ(b.BeginRead(0, -1), kOvkBGNotOpen);
    uint8_t row[64];
    EXPECT_EQ(b.ReadLine(nullptr), kOvkBGBadArgument) << "tested before the state";
    EXPECT_EQ(b.ReadLine(row), kOvkBGNotOpen);
    ASSERT_EQ(b.Open(), 0);
    EXPECT_EQ(b.Open(), kOvkBGAlreadyOpen);
    EXPECT_EQ(b.GetImageCount(), 1);
    EXPECT_EQ(b.GetLevelCount(0), 1);
    EXPECT_EQ(b.GetLevelCount(1), kOvkBGBadArgument);
    EXPECT_EQ(b.GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 1, -1), kOvkBGBadArgument);
    // Level -4 is refused while -3 and -1 are accepted, so some negative levels are valid requests
    // and a plain test for below zero would break callers.
    EXPECT_EQ(b.GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 0, -4), kOvkBGBadArgument);
    EXPECT_EQ(b.GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 0, -3), 0);
    EXPECT_EQ(b.GetPaletteCount(0, -1), 256);
    EXPECT_TRUE(b.HasPalette(0, -1));
    // 40 header bytes plus 256 palette entries of 4 bytes: 40 + 1024 = 1064.
    EXPECT_EQ(b.GetBitmapInfoSize(0, -1), 1064);
    // An open decoder without BeginRead has its own code, distinct from the not-open one expected
    // above.
    EXPECT_EQ(b.ReadLine(row), kOvkBGNotReading);
    EXPECT_EQ(b.EndRead(), kOvkBGNotReading);
    EXPECT_EQ(b.SetLine(1), kOvkBGNotReading);
    EXPECT_EQ(b.BeginRead(1, -1), kOvkBGBadArgument);
    ASSERT_EQ(b.BeginRead(0, -1), 0);
    EXPECT_EQ(b.BeginRead(0, -1), kOvkBGAlreadyReading);
    // Row 2 is the last of three. Reading it moves the index to 3, which equals the height, so the
    // next ReadLine has nothing to deliver.
    ASSERT_EQ(b.SetLine(2), 0);
    ASSERT_EQ(b.ReadLine(row), 0);
    // Five 8-bit pixels take 5 bytes and are padded to a multiple of 4, so 8 bytes are compared,
    // padding included.
    EXPECT_EQ(memcmp(row, p.rows[2].data(), 8), 0);
    // Past the last row: 1013, and the row index stays.
    EXPECT_EQ(b.ReadLine(row), kOvkBGPastLastRow);
    EXPECT_EQ(b.GetLine(), 3);
    EXPECT_EQ(b.EndRead(), 0);
    EXPECT_EQ(b.Close(), 0);
    EXPECT_FALSE(b.IsOpen());
    // It opens again.
    ASSERT_EQ(b.Open(), 0);
    EXPECT_EQ(b.Close(), 0);
}

TEST(OvkBGDbmp, DecodesEveryDepthTopRowFirst)
{
    using namespace ovkbg_dbmp_test;
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        for (bool topDown : {false, true}) {
            // A width of 13 leaves the last byte partly used at 1 and 4 bits and needs padding at
            // other depths: at 24 bits, 39 bytes become 40. The seed changes with the depth, so
            // each depth gets its own picture.
            const Picture p = MakePicture(13, 5, bits, 40u + bits);
            Picture back;
            ASSERT_EQ(Decode(BmpFileOf(p, topDown), &back), 0) << bits;
            // The storage order in the file must not show in the result: both orders are compared
            // with the same rows.
            EXPECT_EQ(back.rows, p.rows) << bits << (topDown ? " top-down" : "");
            const BITMAPINFOHEADER& h = HeaderOf(back);
            EXPECT_EQ(h.biHeight, -5) << "rows top row first";
            EXPECT_EQ(h.biBitCount, bits);
            EXPECT_EQ(h.biXPelsPerMeter, 2835) << "the file's resolution";
            EXPECT_EQ(h.biYPelsPerMeter, 3780);
            if (bits <= 8) {
                // The palette follows the 40-byte header and takes 4 << bits bytes: 8 at 1 bit, 64
                // at 4 bits and 1024 at 8 bits.
                EXPECT_EQ(memcmp(back.info.data() + 40, p.info.data() + 40, static_cast<size_t>(4 << bits)), 0);
            } else if (bits != 24) {
                // At 16 and 32 bits three 4-byte masks stand where a palette would; 24 bits has
                // neither, so it is left out.
                EXPECT_EQ(memcmp(back.info.data() + 40, p.info.data() + 40, 12), 0) << "masks";
            }
        }
    }
}

TEST(OvkBGDbmp, LayoutEdgeCases)
{
    using namespace ovkbg_dbmp_test;
    // A 24-bit 3 × 2 picture: image size 24, negative height, 40 bytes.
    {
        Picture back;
        ASSERT_EQ(Decode(BmpFileOf(MakePicture(3, 2, 24, 1u), false), &back), 0);
        EXPECT_EQ(back.info.size(), 40u);
        // Three pixels take 9 bytes, padded to 12; two rows make 24.
        EXPECT_EQ(HeaderOf(back).biSizeImage, 24u);
        EXPECT_EQ(HeaderOf(back).biHeight, -2);
    }
    // A plain 32-bit file: bit-field pixels with the 8-8-8 masks, 52 bytes.
    {
        std::vector<uint8_t> px(2 * 2 * 4, 0x33);
        MemoryDecoder d(BmpFile(Info(2, 2, 32, BI_RGB, 0), px));
        ASSERT_EQ(d.decoder.Open(), 0);
        int kind = -1;
        ASSERT_EQ(d.decoder.GetImageInfo(nullptr, nullptr, nullptr, nullptr, &kind, 0, -1), 0);
        EXPECT_EQ(kind, kOvkBGBitFieldPixels);
        // The 40-byte header plus three 4-byte masks.
        EXPECT_EQ(d.decoder.GetBitmapInfoSize(0, -1), 52);
        DWORD masks[3] = {};
        ASSERT_EQ(d.decoder.GetAttribute(kOvkBGCodecMasks, masks, 0, 0, -1), 0);
        EXPECT_EQ(masks[0], 0xFF0000u);
        EXPECT_EQ(masks[2], 0xFFu);
    }
    // A plain 16-bit file is 5-5-5.
    {
        // Two 16-bit pixels fill 4 bytes exactly, so a row needs no padding and two rows give the
        // 8 bytes expected below.
        std::vector<uint8_t> px(2 * 4, 0x55);
        MemoryDecoder d(BmpFile(Info(2, 2, 16, BI_RGB, 0), px));
        ASSERT_EQ(d.decoder.Open(), 0);
        DWORD masks[3] = {};
        ASSERT_EQ(d.decoder.GetAttribute(kOvkBGCodecMasks, masks, 0, 0, -1), 0);
        EXPECT_EQ(masks[0], 0x7C00u);
        EXPECT_EQ(masks[1], 0x03E0u);
        // Its image size is rows × row bytes, as a DIB of it must say.
        std::vector<uint8_t> info(static_cast<size_t>(d.decoder.GetBitmapInfoSize(0, -1)));
        ASSERT_EQ(d.decoder.GetBitmapInfo(info.data(), 0, -1), 0);
        EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biSizeImage, 8u);
    }
    // Tight rows: one row short of the padded size but exactly the tight size.
    {
        // A row of three pixels is 9 bytes tight and 12 padded, so these 18 bytes match two tight
        // rows, where padded ones would need 24.
        std::vector<uint8_t> px(3 * 3 * 2);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = static_cast<uint8_t>(i + 1);
        Picture back;
        ASSERT_EQ(Decode(BmpFile(Info(3, 2, 24, BI_RGB, 0), px), &back), 0);
        ASSERT_EQ(back.rows.size(), 2u);
        // The bytes count up from 1, so the second stored row starts at index 9 with the value 10.
        // Reading with the padded stride would give 13 instead.
        EXPECT_EQ(back.rows[0][0], 10) << "the top row is stored last";
        EXPECT_EQ(back.rows[0][9], 0) << "delivered padded";
        px.pop_back();
        EXPECT_EQ(Decode(BmpFile(Info(3, 2, 24, BI_RGB, 0), px), &back), -1) << "shorter than both";
    }
    // Extra bytes after the pixels are accepted.
    {
        std::vector<uint8_t> px(3 * 4 * 2 + 100, 7);
        Picture back;
        EXPECT_EQ(Decode(BmpFile(Info(3, 2, 24, BI_RGB, 0), px), &back), 0);
    }
    // An OS/2 core-header file at 8 bits: 256 three-byte palette entries.
    {
        // The 12-byte header holds its own size, then width 2, height 1, one plane and 8 bits,
        // each as a 16-bit little-endian value.
        std::vector<uint8_t> info = {12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 8, 0};
        // Entries are blue, green, red. Entry 200 is 200, 255 - 200 = 55 and 200 / 2 = 100, and
        // must come back widened to four bytes with a zero last.
        for (int i = 0; i < 256; ++i) {
            info.push_back(static_cast<uint8_t>(i));
            info.push_back(static_cast<uint8_t>(255 - i));
            info.push_back(static_cast<uint8_t>(i / 2));
        }
        MemoryDecoder d(BmpFile(info, {7, 200, 0, 0}));
        ASSERT_EQ(d.decoder.Open(), 0);
        EXPECT_EQ(d.decoder.GetPaletteCount(0, -1), 256);
        std::vector<uint8_t> palette(1024);
        ASSERT_EQ(d.decoder.GetPalette(palette.data(), 0, -1), 0);
        EXPECT_EQ(palette[200 * 4 + 0], 200);
        EXPECT_EQ(palette[200 * 4 + 1], 55);
        EXPECT_EQ(palette[200 * 4 + 2], 100);
        EXPECT_EQ(palette[200 * 4 + 3], 0);
        OvkBGResolution res;
        ASSERT_EQ(d.decoder.GetAttribute(kOvkBGCodecResolution, &res, 0, 0, -1), 0);
        EXPECT_EQ(res.unit, 2);
        EXPECT_EQ(res.horizontal, 3780) << "OS/2 files carry no resolution";
    }
    // Colours used of 0xFFFFFF counts as 0; a 24-bit file with any colours
    // used is read; 16 and 32 bits with a palette are refused.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int expected;
    };
    // 256 bytes are more than any of the 2 × 2 pictures needs (the 64-bit one takes 32), so their
    // refusals come from the header and not from missing pixels.
    const std::vector<uint8_t> px(256, 0x22);
    // The accepted RLE case runs 9 pixels into a row of 4, then ends the line and the bitmap. The
    // refused one covers only 6 of 64 pixels and has no end mark. The palette case declares 256
    // colours but supplies 16 palette bytes and 4 pixel bytes.
    std::vector<Case> cases = {
        {"colours used 0xFFFFFF", BmpFile(Info(2, 2, 8, BI_RGB, 0xFFFFFF, 1024), px), 0},
        {"24 bits with colours used", BmpFile(Info(2, 2, 24, BI_RGB, 5), px), 0},
        {"16 bits with a palette", BmpFile(Info(2, 2, 16, BI_RGB, 2, 8), px), -1},
        {"32 bits with a palette", BmpFile(Info(2, 2, 32, BI_RGB, 2, 8), px), -1},
        {"64 bits", BmpFile(Info(2, 2, 64, BI_RGB, 0), px), -1},
        {"bad magic",
         [&] {
             // Changes one signature byte in an otherwise readable file, so nothing else can cause
             // the refusal.
             auto f = BmpFile(Info(2, 2, 24, BI_RGB, 0), px);
             f[1] = 'N';
             return f;
         }(),
         -1},
        {"absurd size", BmpFile(Info(0x7FFFFFFF, 0x7FFFFFFF, 24, BI_RGB, 0), px), -1},
        {"palette past the end", BmpFile(Info(2, 2, 8, BI_RGB, 256, 16), {1, 2, 3, 4}), -1},
        {"RLE run past the row, cut at its end", BmpFile(Info(4, 2, 8, BI_RLE8, 2, 8), {9, 1, 0, 0, 0, 1}), 0},
        {"RLE data without an end", BmpFile(Info(8, 8, 8, BI_RLE8, 1, 4), {3, 1, 3, 1}), -1},
        {"zero bytes", {}, -1},
    };
    for (const Case& c : cases) {
        Picture back;
        EXPECT_EQ(Decode(c.file, &back), c.expected) << c.what;
    }
    // 48 bits open, rows and all; no bitmap information describes them (1011).
    MemoryDecoder d48(BmpFile(Info(2, 2, 48, BI_RGB, 0), px));
    ASSERT_EQ(d48.decoder.Open(), 0);
    uint8_t info48[64];
    EXPECT_EQ(d48.decoder.GetBitmapInfo(info48, 0, -1), kOvkBGUnsupported);
    // The refused GetBitmapInfo must leave the decoder usable. A 48-bit row here is 2 × 6 = 12
    // bytes, which fits row48.
    ASSERT_EQ(d48.decoder.BeginRead(0, -1), 0);
    uint8_t row48[16];
    EXPECT_EQ(d48.decoder.ReadLine(row48), 0);
}

TEST(OvkBGDbmp, BitmapInfoNeverPromisesMorePaletteThanItHolds)
{
    using namespace ovkbg_dbmp_test;
    // An 8-bit file with a 16-colour palette.
    std::vector<uint8_t> info = Info(4, 2, 8, BI_RGB, 16, 64);
    // Gives entry i the blue value i + 1, so the last of the 16 entries can be recognised by its
    // 16 in the output.
    for (int i = 0; i < 16; ++i)
        info[40 + i * 4] = static_cast<uint8_t>(i + 1);
    MemoryDecoder d(BmpFile(info, std::vector<uint8_t>(8, 3)));
    ASSERT_EQ(d.decoder.Open(), 0);
    const int size = d.decoder.GetBitmapInfoSize(0, -1);
    // The size follows the 16 stored colours; a full 8-bit palette would make it 1064.
    EXPECT_EQ(size, 40 + 64);
    // The 16 extra bytes are a guard: a write beyond the reported size would change the 0xEE that
    // follows it.
    std::vector<uint8_t> out(static_cast<size_t>(size) + 16, 0xEE);
    ASSERT_EQ(d.decoder.GetBitmapInfo(out.data(), 0, -1), 0);
    const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(out.data());
    EXPECT_EQ(h->biClrUsed, 16u);
    EXPECT_EQ(out[40 + 15 * 4], 16);
    EXPECT_EQ(out[static_cast<size_t>(size)], 0xEE) << "nothing written past the size";
    // What it describes, with its rows behind it, is a DIB the library takes.
    out.resize(static_cast<size_t>(size) + 8);
    // The buffer now ends 8 bytes past the information, just enough for two 4-byte rows; the
    // leftover guard bytes serve as pixels.
    OvkZDIB dib;
    EXPECT_TRUE(dib.Attach(out.data(), static_cast<unsigned int>(out.size())));
    EXPECT_EQ(dib.GetPaletteCount(), 16);
}

TEST(OvkBGDbmp, ReadsFilesAsImageMagickDoes)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    // Has to be written before ImageMagickSamples is given its name below. It adds a top-down file
    // built by this test to those ImageMagick makes.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("topdown.bmp"), BmpFileOf(MakePicture(19, 7, 24, 5u), true)));
    const std::vector<bmp_test::MadeFile> made = {
        {"bmp3-24.bmp", "BMP3:"},
        {"bmp3-8.bmp", "-colors 180 -type Palette BMP3:"},
        {"bmp3-4.bmp", "-colors 11 -type Palette BMP3:"},
        {"bmp3-1.bmp", "-monochrome BMP3:"},
        {"os2-24.bmp", "BMP2:"},
        {"os2-8.bmp", "-colors 60 -type Palette BMP2:"},
        {"rle8.bmp", "-colors 90 -type Palette -compress RLE BMP3:"},
        {"v5-32.bmp", "-alpha set -type TrueColorAlpha BMP:"},
    };
    std::string output;
    const std::vector<std::string> files = bmp_test::ImageMagickSamples(folder, made, {"topdown.bmp"}, &output);
    ASSERT_FALSE(files.empty()) << output;
    for (const std::string& f : files) {
        // Reads through a memory-mapped file, unlike the other tests here, which use OvkBGFioMem.
        // It is declared before the decoder that holds its address, so it is destroyed after it.
        OvkBGFioMemMap fio;
        ASSERT_EQ(fio.Open(folder.File(f).c_str()), 0) << f;
        OvkBGDbmp d(&fio);
        Picture back;
        ASSERT_EQ(codec_test::DecodeAll(d, &back), 0) << f;
        std::vector<uint8_t> expected;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(f + ".rgb"), &expected));
        // Rows are turned into plain RGB first, so palette, mask and RLE files can all be compared
        // byte for byte with ImageMagick's own output.
        EXPECT_EQ(RgbOf(back.info, back.rows), expected) << f;
    }
}

TEST(OvkBGDbmp, MutationCorpusGivesResultsNotCrashes)
{
    using namespace ovkbg_dbmp_test;
    std::vector<std::vector<uint8_t>> good;
    // Only the 8-bit file is stored top-down, so the corpus damages both row orders.
    for (int bits : {1, 4, 8, 16, 24, 32})
        good.push_back(BmpFileOf(MakePicture(11, 6, bits, 70u + bits), bits == 8));
    good.push_back(BmpFile(Info(9, 2, 4, BI_RLE4, 16, 64),
                           EncodeRle4({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}})));
    // The data uses each kind of RLE8 code: a run of 3, three literal pixels with a pad byte, an
    // end of line, a move 2 right and 1 row on, a run of 2, and the end marks. The run's index 9
    // lies past the 4-entry palette.
    good.push_back(
        BmpFile(Info(6, 3, 8, BI_RLE8, 4, 16), {3, 2, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 9, 0, 0, 0, 1}));
    // A 3 × 2 core-header file at 1 bit with two 3-byte palette entries. 0xA0 holds the pixels 1,
    // 0, 1 and 0x40 holds 0, 1, 0, each row padded to 4 bytes.
    good.push_back(
        BmpFile({12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 1, 0, 10, 20, 30, 40, 50, 60}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}));
    int cases = 0, opened = 0;
    for (const auto& file : good) {
        std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(file, 60, 250);
        for (auto& hostile : codec_test::HostileHeaderValues(file, 54))
            corpus.push_back(std::move(hostile));
        for (const auto& bad : corpus) {
            ++cases;
            // Each damaged file gets a fresh decoder, so no state carries over from the case
            // before.
            MemoryDecoder d(bad);
            if (codec_test::Exercise(d.decoder))
                ++opened;
        }
    }
    printf("BMP decoder mutation corpus: %d cases, %d opened\n", cases, opened);
    // Nine good files must average more than 444 cases each, which catches a corpus that has
    // shrunk unnoticed.
    EXPECT_GT(cases, 4000);
    // Some cases must open and some must be refused; otherwise the corpus would reach only the
    // header checks or only the row decoding.
    EXPECT_GT(opened, 0);
    EXPECT_LT(opened, cases);
}
