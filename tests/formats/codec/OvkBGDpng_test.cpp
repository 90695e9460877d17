// The codec library's PNG decoder: ImageMagick's files at every colour type
// and depth against ImageMagick's own pixels, the layouts each decodes to,
// failures, and a mutation corpus with chunk CRCs made right.
#include "OvkBGCodecPng.h"

#include "../HostileFiles.h"
#include "CodecTestSupport.h"
#include "PngTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stdio.h>

using bmp_test::Picture;

namespace {
namespace ovkbg_dpng_test {

struct Made {
    const char* name;
    // The file name is appended to this text, without a space when it ends in a colon, so that
    // "PNG24:" becomes "PNG24:rgb8.png".
    const char* command;  // makes the file from in.ppm (a swirled colour gradient) or by itself
    // Depths of 2 bits are widened to 4 and samples of 16 bits are cut to 8. Grey with a
    // transparent value or an alpha channel becomes 32 bits.
    int bits;             // what the decoder makes of it
    bool keepsAlpha;      // 32 bits with alpha; else only opaque pixels are compared
};

// The pixels of a decoded picture as 8-bit RGBA.
std::vector<uint8_t> RgbaOf(const Picture& p)
{
    const BITMAPINFOHEADER& h = p.Header();
    const int bits = h.biBitCount;
    // The colour table follows the 40-byte header directly, four bytes an entry in the order blue,
    // green, red, 0.
    const uint8_t* palette = p.info.data() + 40;
    std::vector<uint8_t> out;
    for (const auto& row : p.rows)
        for (int x = 0; x < h.biWidth; ++x) {
            // Alpha starts at 255, so indexed and 24-bit pictures come out opaque; only 32-bit
            // rows replace it.
            uint8_t rgba[4] = {0, 0, 0, 255};
            if (bits <= 8) {
                const int per = 8 / bits;
                // Pixels are packed from the high bits down. At 4 bits, x = 3 lies in byte 1 with
                // a shift of 8 - 4 - 4 = 0, the low half; at 1 bit, x = 5 lies in byte 0 with a
                // shift of 2. At 8 bits the shift is 0 and the mask 255.
                const int index = (row[static_cast<size_t>(x / per)] >> (8 - bits - (x % per) * bits)) &
                                  ((1 << bits) - 1);
                rgba[0] = palette[index * 4 + 2];
                rgba[1] = palette[index * 4 + 1];
                rgba[2] = palette[index * 4];
            } else {
                // The step is bits / 8, so 3 or 4 bytes a pixel, and the stored order is blue,
                // green, red. Row padding is never reached because x stops at the width.
                const uint8_t* px = row.data() + static_cast<size_t>(x) * (bits / 8);
                rgba[0] = px[2];
                rgba[1] = px[1];
                rgba[2] = px[0];
                if (bits == 32)
                    rgba[3] = px[3];
            }
            out.insert(out.end(), rgba, rgba + 4);
        }
    return out;
}

// Builds a new decoder for each call, so no state passes from one file to the next, and hands back
// DecodeAll's code with the picture in out.
int DecodeFile(const std::string& path, Picture* out)
{
    OvkBGDpng d(path.c_str());
    return codec_test::DecodeAll(d, out);
}

// The first letters of a name carry meaning: the pixel test demands transparent pixels of names
// starting with "pt" or "gt". The 2-bit and 4-bit palette files with transparency stay at 4 bits
// and lose it, while the 8-bit one becomes 32 bits with alpha.
const Made kMade[] = {
    {"g1.png", "convert in.ppm -monochrome -define png:bit-depth=1 -define png:color-type=0", 1, false},
    {"g2.png", "convert in.ppm -colorspace gray -define png:bit-depth=2 -define png:color-type=0", 4, false},
    {"g4.png", "convert in.ppm -colorspace gray -define png:bit-depth=4 -define png:color-type=0", 4, false},
    {"g8.png", "convert in.ppm -colorspace gray -define png:bit-depth=8 -define png:color-type=0", 8, false},
    {"g16.png", "convert in.ppm -colorspace gray -depth 16 -define png:bit-depth=16 -define png:color-type=0", 8,
     false},
    {"gt8.png",
     "convert grey.pgm -fill 'gray(50%)' -draw 'rectangle 3,3 9,8' -transparent 'gray(50%)' -define png:bit-depth=8 "
     "-define png:color-type=0",
     32, true},
    {"gt16.png",
     "convert grey.pgm -depth 16 -fill 'gray(50%)' -draw 'rectangle 3,3 9,8' -transparent 'gray(50%)' "
     "-define png:bit-depth=16 -define png:color-type=0",
     32, true},
    {"ga8.png",
     "convert in.ppm -colorspace gray -alpha set -channel A -fx i/w +channel -define png:bit-depth=8 "
     "-define png:color-type=4",
     32, true},
    {"ga16.png",
     "convert in.ppm -colorspace gray -alpha set -channel A -fx i/w +channel -define png:bit-depth=16 "
     "-define png:color-type=4",
     32, true},
    {"rgb8.png", "convert in.ppm PNG24:", 24, false},
    {"rgb16.png", "convert in.ppm -depth 16 PNG48:", 24, false},
    {"rgba8.png", "convert in.ppm -alpha set -channel A -fx i/w +channel PNG32:", 32, true},
    {"rgba16.png", "convert in.ppm -alpha set -channel A -fx i/w +channel PNG64:", 32, true},
    {"p1.png", "convert in.ppm +dither -colors 2 -define png:bit-depth=1 PNG8:", 1, false},
    {"p2.png", "convert in.ppm +dither -colors 4 -define png:bit-depth=2 PNG8:", 4, false},
    {"p4.png", "convert in.ppm +dither -colors 12 -define png:bit-depth=4 PNG8:", 4, false},
    {"p8.png", "convert in.ppm +dither -colors 100 PNG8:", 8, false},
    {"pt2.png",
     "convert in.ppm -fill red -draw 'rectangle 3,3 9,8' -transparent red +dither -colors 3 -define png:bit-depth=2 "
     "PNG8:",
     4, false},
    {"pt4.png",
     "convert in.ppm -fill red -draw 'rectangle 3,3 9,8' -transparent red +dither -colors 3 -define png:bit-depth=4 "
     "PNG8:",
     4, false},
    {"pt8.png", "convert in.ppm -fill red -draw 'rectangle 3,3 9,8' -transparent red +dither -colors 100 PNG8:", 32,
     true},
    {"il24.png", "convert in.ppm -interlace PNG PNG24:", 24, false},
    {"il8.png", "convert in.ppm +dither -colors 100 -interlace PNG PNG8:", 8, false},
};
// The ImageMagick files, made once for the whole test suite.
class ImageMagickPngs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Leaving s_folder null is the signal by which SetUp skips each test of the suite.
        if (!corvane_test::HostToolAvailable("convert"))
            return;
        s_folder = new corvane_test::TempFolder;
        // A width of 37 is no multiple of 2 or 8, so rows of 4-bit and 1-bit pixels end in a
        // partly used byte and rows of each depth below 32 bits need padding.
        std::string script = "convert -size 37x13 gradient:red-blue -swirl 90 in.ppm || exit 1; "
                             "convert -size 37x13 gradient:black-white grey.pgm || exit 1; ";
        // Each entry adds two commands, one that makes the file and one that dumps its pixels as
        // 16-bit RGBA. For rgb8.png these are "convert in.ppm PNG24:rgb8.png" and "convert
        // rgb8.png -depth 16 rgba:rgb8.png.rgba". Any failure ends the script with code 1.
        for (const Made& m : kMade)
            script += std::string(m.command) + (m.command[strlen(m.command) - 1] == ':' ? "" : " ") + m.name +
                      " || exit 1; " + "convert " + m.name + " -depth 16 rgba:" + m.name + ".rgba || exit 1; ";
        std::string output;
        // A failed script is only remembered here, with its output; SetUp then fails each test
        // with that text.
        if (corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(s_folder->Path()) + "' && " + script,
                                         &output) != 0) {
            s_failure = new std::string(output);
        }
    }
    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also holds when the tool was not installed
        // or the script went through.
        delete s_folder;
        s_folder = nullptr;
        delete s_failure;
        s_failure = nullptr;
    }
    void SetUp() override
    {
        // The folder is checked first because without it no script ran and s_failure says nothing.
        // In the assertion below, *s_failure is evaluated only when the comparison fails, which is
        // when the pointer is not null.
        if (!s_folder)
            GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_EQ(s_failure, nullptr) << *s_failure;
    }
    static std::string File(const std::string& name) { return s_folder->File(name); }

    static corvane_test::TempFolder* s_folder;
    static std::string* s_failure;
};

corvane_test::TempFolder* ImageMagickPngs::s_folder = nullptr;
std::string* ImageMagickPngs::s_failure = nullptr;

}  // namespace ovkbg_dpng_test
using ovkbg_dpng_test::ImageMagickPngs;
}  // namespace

TEST_F(ImageMagickPngs, EveryColourTypeAndDepthGivesImageMagicksPixels)
{
    using namespace ovkbg_dpng_test;
    for (const Made& m : kMade) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(corvane_test::ReadWholeFile(File(m.name), &file));
        const std::vector<png_test::Chunk> chunks = png_test::Chunks(file);
        // The header is looked up only for the failure message: in IHDR byte 8 is the bit depth
        // and byte 9 the colour type.
        const png_test::Chunk* ihdr = png_test::Find(chunks, "IHDR");
        ASSERT_NE(ihdr, nullptr) << m.name;
        Picture back;
        ASSERT_EQ(DecodeFile(File(m.name), &back), 0) << m.name;
        EXPECT_EQ(back.Bits(), m.bits) << m.name << " depth " << int(ihdr->data[8]) << " type " << int(ihdr->data[9]);
        std::vector<uint8_t> expected16;
        ASSERT_TRUE(corvane_test::ReadWholeFile(File(std::string(m.name) + ".rgba"), &expected16));
        const std::vector<uint8_t> ours = RgbaOf(back);
        // ImageMagick's dump has 8 bytes a pixel and ours 4. For 37 × 13 = 481 pixels that is 3848
        // against 1924 bytes. The loop below indexes both by this relation, so a difference has to
        // stop the test here.
        ASSERT_EQ(expected16.size(), ours.size() * 2) << m.name;
        int mismatches = 0, transparent = 0;
        // i counts bytes of our pixels, so the matching pixel of the dump starts at 2 * i. The
        // second pixel has i = 4 and takes its high bytes from offsets 9, 11, 13 and 15.
        for (size_t i = 0; i < ours.size(); i += 4) {
            // 16-bit samples are their high bytes (little-endian output).
            const uint8_t e[4] = {expected16[2 * i + 1], expected16[2 * i + 3], expected16[2 * i + 5],
                                  expected16[2 * i + 7]};
            if (m.keepsAlpha) {
                transparent += e[3] == 0;
                // Alpha has to match exactly. Colour counts only where alpha is not 0, since a
                // fully transparent pixel may carry any colour without being seen.
                mismatches += ours[i + 3] != e[3] || (e[3] != 0 && memcmp(&ours[i], e, 3) != 0);
            } else if (e[3] == 255) {
                // Where the layout drops alpha, only pixels that ImageMagick calls opaque can be
                // compared. The others are counted, not matched.
                mismatches += memcmp(&ours[i], e, 3) != 0 || ours[i + 3] != 255;
            } else {
                ++transparent;
            }
        }
        EXPECT_EQ(mismatches, 0) << m.name;
        // Without this check a file whose transparent colour was never set would pass unnoticed,
        // because it would simply have no transparent pixels to compare.
        if (strncmp(m.name, "pt", 2) == 0 || strncmp(m.name, "gt", 2) == 0) {
            EXPECT_GT(transparent, 0) << m.name << " has transparent pixels";
        }
    }
}

TEST_F(ImageMagickPngs, LayoutsOfTheEdgeCases)
{
    using namespace ovkbg_dpng_test;
    // 2-bit grey: a 4-bit picture with the ramp 0, 85, 170, 255.
    OvkBGDpng grey(File("g2.png").c_str());
    ASSERT_EQ(grey.Open(), 0);
    ASSERT_EQ(grey.GetPaletteCount(0, -1), 4);
    uint8_t ramp[16];
    // Four entries of four bytes fill the 16-byte buffer exactly, which is why the count is
    // asserted first. The ramp steps by 255 / 3 = 85.
    ASSERT_EQ(grey.GetPalette(ramp, 0, -1), 0);
    const uint8_t expected[16] = {0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0, 255, 255, 255, 0};
    EXPECT_EQ(memcmp(ramp, expected, 16), 0);
    int bits = 0, rowBytes = 0;
    ASSERT_EQ(grey.GetImageInfo(nullptr, nullptr, &rowBytes, &bits, nullptr, 0, -1), 0);
    EXPECT_EQ(bits, 4);
    // 37 pixels of 4 bits are 148 bits, or 19 whole bytes, rounded up to a multiple of four: 20.
    EXPECT_EQ(rowBytes, 20);
    grey.Close();

    // 2-bit palette: 4 bits with the file's palette.
    std::vector<uint8_t> file;
    ASSERT_TRUE(corvane_test::ReadWholeFile(File("p2.png"), &file));
    const std::vector<png_test::Chunk> chunks = png_test::Chunks(file);
    const png_test::Chunk* plte = png_test::Find(chunks, "PLTE");
    ASSERT_NE(plte, nullptr);
    OvkBGDpng palette(File("p2.png").c_str());
    ASSERT_EQ(palette.Open(), 0);
    // PLTE holds three bytes an entry, and the count follows the file instead of being filled up
    // to the 16 entries that 4 bits could address.
    ASSERT_EQ(palette.GetPaletteCount(0, -1), static_cast<int>(plte->data.size() / 3));
    uint8_t entries[64] = {};
    ASSERT_EQ(palette.GetPalette(entries, 0, -1), 0);
    // PLTE stores red, green, blue and the table blue, green, red. Red of entry 0 is therefore
    // byte 2 here and byte 0 there; blue of entry 1 is byte 4 here and byte 5 there.
    EXPECT_EQ(entries[2], plte->data[0]);
    EXPECT_EQ(entries[4], plte->data[5]);

    // Interlaced files decode to the same rows as plain ones.
    const char* const twins[][2] = {{"il24.png", "rgb8.png"}, {"il8.png", "p8.png"}};
    // The comparison goes through RGBA, so the two palette files may order their colours
    // differently and still match.
    for (const auto& twin : twins) {
        Picture interlaced, plain;
        ASSERT_EQ(DecodeFile(File(twin[0]), &interlaced), 0) << twin[0];
        ASSERT_EQ(DecodeFile(File(twin[1]), &plain), 0) << twin[1];
        EXPECT_EQ(RgbaOf(interlaced), RgbaOf(plain)) << twin[0];
    }

    // A 1-bit palette file with a tRNS chunk stays indexed and opaque.
    ASSERT_TRUE(corvane_test::ReadWholeFile(File("p1.png"), &file));
    corvane_test::TempFolder folder;
    const std::string path = folder.File("p1t.png");
    // The single byte 0 declares palette entry 0 fully transparent. Rows and bitmap information
    // have to equal those of the file without the chunk, unlike 8-bit palette files, which change
    // to 32 bits.
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, png_test::InsertChunk(file, "tRNS", {0}, "IDAT")));
    Picture back, before;
    ASSERT_EQ(DecodeFile(path, &back), 0);
    ASSERT_EQ(DecodeFile(File("p1.png"), &before), 0);
    EXPECT_EQ(back.Bits(), 1);
    EXPECT_EQ(back.rows, before.rows);
    EXPECT_EQ(back.info, before.info);
}

TEST(OvkBGDpng, StateRulesAndFailures)
{
    corvane_test::TempFolder folder;
    // A file that is no PNG, one cut in its signature, and one whose image
    // data is damaged after a good header.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("text.png"), std::vector<uint8_t>(64, 'x')));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("short.png"), std::vector<uint8_t>{0x89, 'P', 'N'}));
    OvkBGDpng missing(folder.File("none.png").c_str());
    // A file that cannot be read gives kOvkBGCannotRead, and so does a null path below. Bytes that
    // were read but hold no PNG signature give -1, also when the file ends inside the signature.
    EXPECT_EQ(missing.Open(), kOvkBGCannotRead);
    OvkBGDpng text(folder.File("text.png").c_str());
    EXPECT_EQ(text.Open(), -1);
    OvkBGDpng cut(folder.File("short.png").c_str());
    EXPECT_EQ(cut.Open(), -1);
    OvkBGDpng none(nullptr);
    EXPECT_EQ(none.Open(), kOvkBGCannotRead);

    // A good 24-bit file written by the encoder.
    const std::string good = folder.File("good.png");
    {
        // The encoder lives in its own block, so it is closed and gone before the decoder touches
        // the file.
        OvkBGEpng e(good.c_str());
        ASSERT_EQ(e.Open(1), 0);
        ASSERT_EQ(e.SetImageInfo(3, 2, 24, 0), 0);
        ASSERT_EQ(e.BeginWrite(0), 0);
        // Three pixels take 9 bytes and the row is padded to 12; the last three bytes are zero
        // because the initialiser leaves them out.
        const uint8_t row[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        ASSERT_EQ(e.WriteLine(row), 0);
        ASSERT_EQ(e.WriteLine(row), 0);
        ASSERT_EQ(e.Close(), 0);
    }
    OvkBGDpng d(good.c_str());
    EXPECT_FALSE(d.UsesFio());
    // The answer is false although this is a good PNG, so it cannot serve to recognise the format.
    EXPECT_FALSE(d.IsFormat());
    char text64[64];
    ASSERT_EQ(d.GetAttribute(kOvkBGCodecFilterText, text64, 0, 0, -1), 0);
    EXPECT_STREQ(text64, "Portable Network Graphics[*.png]");
    uint8_t row[12];
    EXPECT_EQ(d.BeginRead(0, -1), kOvkBGNotOpen);
    ASSERT_EQ(d.Open(), 0);
    EXPECT_EQ(d.Open(), kOvkBGAlreadyOpen);
    EXPECT_EQ(d.ReadLine(row), kOvkBGNotReading);
    // The refused level starts no read: the next BeginRead succeeds instead of reporting that one
    // is running.
    EXPECT_EQ(d.BeginRead(0, -4), kOvkBGBadArgument);
    ASSERT_EQ(d.BeginRead(0, -1), 0);
    ASSERT_EQ(d.ReadLine(row), 0);
    // Rows come back in the order the encoder took them, blue first, so the bytes 1, 2, 3 survive
    // the round trip unchanged.
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[2], 3);
    ASSERT_EQ(d.ReadLine(row), 0);
    EXPECT_EQ(d.ReadLine(row), kOvkBGPastLastRow) << "no row past the last";
    // SetLine answers 0 even for a negative row; it is the following ReadLine that refuses.
    EXPECT_EQ(d.SetLine(-5), 0);
    EXPECT_EQ(d.ReadLine(row), kOvkBGPastLastRow);
    EXPECT_EQ(d.EndRead(), 0);

    // The file's image data damaged after it was opened: 1011, reading off.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(good, &bytes));
    const std::vector<png_test::Chunk> chunks = png_test::Chunks(bytes);
    const png_test::Chunk* idat = png_test::Find(chunks, "IDAT");
    ASSERT_NE(idat, nullptr);
    // A chunk starts with four bytes of length and four of type, so its data begins 8 bytes after
    // idat->at. Only the data is overwritten, and the chunk keeps its length.
    for (size_t i = 0; i < idat->data.size(); ++i)
        bytes[idat->at + 8 + i] = 0xFF;
    // With the checksums right again, the failure below comes from the compressed data itself and
    // not from a CRC mismatch.
    png_test::FixCrcs(bytes);
    ASSERT_TRUE(corvane_test::WriteWholeFile(good, bytes));
    // The decoder has stayed open since before the damage, yet BeginRead sees it, so each read
    // goes back to the file on disk. A failed BeginRead leaves reading off but the decoder open,
    // and that is why Close at the end still answers 0.
    EXPECT_EQ(d.BeginRead(0, -1), kOvkBGUnsupported);
    EXPECT_FALSE(d.IsReading());
    EXPECT_EQ(d.ReadLine(row), kOvkBGNotReading);
    // Not a PNG any more: 1012; gone: 1015.
    ASSERT_TRUE(corvane_test::WriteWholeFile(good, std::vector<uint8_t>(40, 'x')));
    // The same kind of content gives -1 from Open but kOvkBGLibraryFailure from BeginRead, so the
    // code depends on the call that meets it.
    EXPECT_EQ(d.BeginRead(0, -1), kOvkBGLibraryFailure);
    ASSERT_TRUE(DeleteFileA(good.c_str()));
    EXPECT_EQ(d.BeginRead(0, -1), kOvkBGCannotRead);
    EXPECT_EQ(d.Close(), 0);
}

TEST(OvkBGDpng, HugeSizesAreRefusedBeforeMemoryIsTaken)
{
    corvane_test::TempFolder folder;
    // A header claiming 100,000 × 100,000 RGBA pixels.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    // The bytes 0, 1, 0x86, 0xA0 are 0x000186A0 = 100,000, big-endian as PNG stores numbers. Depth
    // 8 and colour type 6 make 400,000 bytes a row and 40,000,000,000 in all, more than 32 bits
    // can count.
    png = png_test::InsertChunk(png, "IHDR", {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 6, 0, 0, 0}, "IEND");
    png = png_test::InsertChunk(png, "IEND", {}, "none");
    const std::string path = folder.File("huge.png");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, png));
    OvkBGDpng d(path.c_str());
    // The file has no image data at all, so the refusal rests on the header alone.
    EXPECT_EQ(d.Open(), kOvkBGUnsupported);
}

TEST(OvkBGDpng, ChunksLongerThanTheFileCostNothing)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("long.png");
    // Ancillary chunks that libpng would buffer whole, declaring lengths near
    // 2^31 in a file of some 500 bytes: refused at once, their length never
    // taken from memory.
    for (const char* type : {"iTXt", "tEXt", "zTXt", "eXIf", "sPLT", "iCCP", "prVt"})
        for (uint32_t length : {0x7FFFFFFFu, 0x7FFFFFF0u, 0x40000000u}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(length));
            ASSERT_TRUE(corvane_test::WriteWholeFile(path, hostile_files::PngWithLongChunk(type, length)));
            // Both watches start before the decoder is built, so its construction is measured
            // along with the reading.
            const corvane_test::MemoryPeakWatch memory;
            const corvane_test::ThreadTimeWatch spent;
            OvkBGDpng d(path.c_str());
            EXPECT_FALSE(codec_test::Exercise(d));
            EXPECT_LT(spent.Seconds(), 1.0);
            // The shortest declared length is 0x40000000, one gibibyte. Buffering even a single
            // chunk at its declared length would pass the limit of 64 MiB many times over.
            EXPECT_LT(memory.Growth(), size_t(64) << 20);
        }
    // Chunks of the lengths they say are passed over, the picture read.
    std::vector<uint8_t> png = hostile_files::SmallPng();
    // The 300 bytes are no valid content for some of these types, gAMA for one, which has four
    // bytes. The picture must still be read.
    for (const char* type : {"tEXt", "iTXt", "zTXt", "gAMA", "prVt"})
        png = png_test::InsertChunk(png, type, std::vector<uint8_t>(300, 'k'), "IDAT");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, png));
    Picture p;
    ASSERT_EQ(ovkbg_dpng_test::DecodeFile(path, &p), 0);
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(ovkbg_dpng_test::RgbaOf(p), (std::vector<uint8_t>{0x80, 0x80, 0x80, 255}));
}

TEST(OvkBGDpng, MutationCorpusGivesResultsNotCrashes)
{
    corvane_test::TempFolder folder;
    // Small files of the kinds the decoder treats apart, written by libpng
    // through the encoder and changed by hand.
    struct Source {
        int bits;
        int width, height;
    };
    std::vector<std::vector<uint8_t>> good;
    // The order matters further down, where good[0] is taken as the 8-bit palette file and good[1]
    // as the 24-bit one.
    for (const Source& s : {Source{8, 9, 5}, Source{24, 7, 6}}) {
        const std::string path = folder.File("src.png");
        OvkBGEpng e(path.c_str());
        ASSERT_EQ(e.Open(1), 0);
        ASSERT_EQ(e.SetImageInfo(s.width, s.height, s.bits, 0), 0);
        std::vector<uint8_t> palette(1024);
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = static_cast<uint8_t>(i * 7);
        e.SetPalette(palette.data(), 1024);
        ASSERT_EQ(e.BeginWrite(0), 0);
        // The row size is asked for after the size and depth are set, and it includes the padding,
        // so the loop fills that as well.
        std::vector<uint8_t> row(static_cast<size_t>(e.GetRowBytes()));
        for (int y = 0; y < s.height; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<uint8_t>(i * 13 + y);
            ASSERT_EQ(e.WriteLine(row.data()), 0);
        }
        ASSERT_EQ(e.Close(), 0);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(corvane_test::ReadWholeFile(path, &bytes));
        good.push_back(bytes);
    }
    // An 8-bit palette file with tRNS, and the same header as 16-bit grey
    // with alpha, 2-bit grey and interlaced RGB.
    good.push_back(png_test::InsertChunk(good[0], "tRNS", {0, 128, 255, 7}, "IDAT"));
    // The values only select a case: 0x04 gives 16-bit grey with alpha, 0x20 gives 2-bit grey,
    // 0x10 gives interlaced 8-bit RGB. The image data stays that of the 24-bit file, 6 rows of 22
    // bytes or 132 in all. The first header needs 6 × 29 = 174 bytes and the second only 18, so
    // the decoder meets both too little and too much data.
    for (uint8_t depthType : {0x04, 0x20, 0x10}) {
        std::vector<uint8_t> copy = good[1];
        const std::vector<png_test::Chunk> chunks = png_test::Chunks(copy);
        const png_test::Chunk* ihdr = png_test::Find(chunks, "IHDR");
        // IHDR data starts 8 bytes into the chunk; within it byte 8 is the depth, byte 9 the
        // colour type and byte 12 the interlace method.
        copy[ihdr->at + 8 + 8] = depthType == 0x04 ? 16 : depthType == 0x20 ? 2 : 8;
        copy[ihdr->at + 8 + 9] = depthType == 0x04 ? 4 : depthType == 0x20 ? 0 : 2;
        copy[ihdr->at + 8 + 12] = depthType == 0x10 ? 1 : 0;
        png_test::FixCrcs(copy);
        good.push_back(copy);
    }
    // Text and private chunks (whose lengths the corpus makes near 2^31).
    std::vector<uint8_t> texts = good[1];
    for (const char* type : {"tEXt", "iTXt", "zTXt", "prVt"})
        texts = png_test::InsertChunk(texts, type, {'k', 0, 0, 0, 0, 'v'}, "IDAT");
    good.push_back(texts);
    const std::string path = folder.File("case.png");
    int cases = 0, opened = 0;
    for (const auto& file : good) {
        std::vector<std::vector<uint8_t>> corpus = codec_test::HostileCorpus(file, 30, 250, 33 + 8);
        for (auto& copy : png_test::LongChunkCopies(file))
            corpus.push_back(std::move(copy));
        for (auto& bad : corpus) {
            // Without right checksums most of the damage would be caught as a CRC error and never
            // reach the code that interprets the chunks.
            png_test::FixCrcs(bad);
            ASSERT_TRUE(corvane_test::WriteWholeFile(path, bad));
            ++cases;
            OvkBGDpng d(path.c_str());
            opened += codec_test::Exercise(d);
        }
    }
    printf("PNG decoder mutation corpus: %d cases, %d opened\n", cases, opened);
    // The lower bounds guard the test itself: an empty corpus, or one in which no file opens,
    // would otherwise pass without trying the decoder.
    EXPECT_GT(cases, 2000);
    EXPECT_GT(opened, 0);
}
