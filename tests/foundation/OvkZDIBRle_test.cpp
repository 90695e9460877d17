// Run-length expansion: hand-made data, an RLE8 file written by
// ImageMagick, and damaged data.
#include "OvkZDIB.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DibTestSupport.h"
#include "TestSupport.h"

namespace {
namespace ovkzdib_rle_test {

// Chosen to differ from the 0xEE that fills the image area, so an untouched pixel and a guard byte
// cannot be mistaken for one another.
const unsigned char kGuard = 0xCD;
const size_t kGuardBytes = 64;

// A source block (header, palette, data) and a destination block with guard
// bytes behind it that the expansion must leave alone.
struct RleCase {
    // Laid out as one packed block: 40 bytes of header, the palette, then the run data. An 8-bit
    // case with palette 0 has 256 entries, so its data starts at 40 + 1024.
    std::vector<unsigned char> source;
    std::vector<unsigned char> destination;
    int width, height, bits;

    // A palette of 0 goes into the header as "not stated" and PaletteCount turns it into the full
    // count for the depth.
    RleCase(int w, int h, int b, const std::vector<unsigned char>& data, int palette = 0) : width(w), height(h), bits(b)
    {
        BITMAPINFOHEADER hd = {};
        hd.biSize = 40;
        hd.biWidth = w;
        hd.biHeight = h;
        hd.biPlanes = 1;
        hd.biBitCount = static_cast<WORD>(b);
        hd.biCompression = b == 8 ? BI_RLE8 : BI_RLE4;
        hd.biSizeImage = static_cast<DWORD>(data.size());
        hd.biClrUsed = static_cast<DWORD>(palette);
        // PaletteCount answers -1 for a count that does not suit the depth; the sizes below treat
        // that as no palette instead of going negative.
        const int entries = OvkZDIB::PaletteCount(b, palette);
        source.resize(40 + (entries > 0 ? entries : 0) * 4);
        memcpy(source.data(), &hd, 40);
        // The palette gets a running byte pattern, so a palette that was not copied shows up
        // against the 0xEE fill of the destination.
        for (size_t i = 40; i < source.size(); ++i)
            source[i] = static_cast<unsigned char>(i);
        source.insert(source.end(), data.begin(), data.end());
        const int image = OvkZDIB::ImageBytes(w, h < 0 ? -h : h, b);
        // Header, palette and image all start as 0xEE. Pixels that the data skips must still hold
        // that value after decoding, which the tests use to tell "skipped" from "written as 0".
        destination.assign(40 + (entries > 0 ? entries : 0) * 4 + (image > 0 ? image : 0), 0xEE);
        // The guard starts directly behind the last image byte, so an overrun of a single byte is
        // already noticed.
        destination.resize(destination.size() + kGuardBytes, kGuard);
    }

    // The null data pointer makes the decoder take the run data from behind the palette in the
    // source block; a length of -1 stands for biSizeImage, which the constructor set to the size
    // of the data.
    bool Decode(int length = -1) { return OvkZDIB::DecodeRLE(source.data(), destination.data(), nullptr, length); }

    bool GuardIntact() const
    {
        // Looks at the last 64 bytes of the block, so it catches writes that run on from the
        // image, not ones that land further away.
        for (size_t i = destination.size() - kGuardBytes; i < destination.size(); ++i)
            if (destination[i] != kGuard)
                return false;
        return true;
    }

    // Stored pixel (x, y) with y counted from the bottom row (first in memory).
    int Pixel(int x, int y) const
    {
        // Assumes a full palette, so it fits cases built with the default palette argument of 0.
        const int entries = OvkZDIB::PaletteCount(bits, 0);
        const unsigned char* pixels = destination.data() + 40 + entries * 4;
        // Neither x nor y is checked. Tests use this to read padding bytes as well, such as x = 7
        // in a row that is 5 pixels wide.
        const unsigned char* row = pixels + static_cast<size_t>(y) * OvkZDIB::CalcRowBytes(width, bits);
        // At 4 bits the even x sits in the high nibble: for a byte 0x12, x = 0 gives 1 and x = 1
        // gives 2.
        return bits == 8 ? row[x] : ((x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4);
    }
};

}  // namespace ovkzdib_rle_test
}  // namespace

TEST(OvkZDIBRle, RunEndOfLineAndEndOfBitmap)
{
    using namespace ovkzdib_rle_test;
    // Three pixels of value 5, end of line, end of bitmap. Pixel 3 of row 0 and the whole of row 1
    // are never mentioned by the data.
    RleCase c(4, 2, 8, {0x03, 0x05, 0x00, 0x00, 0x00, 0x01});
    ASSERT_TRUE(c.Decode());
    EXPECT_EQ(c.Pixel(0, 0), 5);
    EXPECT_EQ(c.Pixel(2, 0), 5);
    EXPECT_EQ(c.Pixel(3, 0), 0xEE);  // skipped pixels keep what the block held
    EXPECT_EQ(c.Pixel(0, 1), 0xEE);
    EXPECT_TRUE(c.GuardIntact());
    const BITMAPINFOHEADER* d = reinterpret_cast<const BITMAPINFOHEADER*>(c.destination.data());
    // The decoder must rewrite the header as well as the pixels: the result is an uncompressed
    // bitmap, and its image size is 2 rows of 4 bytes, no longer the 6 bytes of run data.
    EXPECT_EQ(d->biCompression, (DWORD)BI_RGB);
    EXPECT_EQ(d->biSizeImage, 8u);
    EXPECT_EQ(memcmp(c.destination.data() + 40, c.source.data() + 40, 1024), 0);  // palette copied

    OvkZDIB dib;
    // Attach refuses a header marked BI_RLE8, so its success shows that the result can be used as
    // an ordinary bitmap.
    EXPECT_TRUE(dib.Attach(c.destination.data()));
}

TEST(OvkZDIBRle, FourBitAbsoluteRunsConsumeWholeWords)
{
    using namespace ovkzdib_rle_test;
    // Absolute runs of 3, 5 and 6 pixels take 2, 4 and 4 data bytes; the
    // encoded run behind them is read in step only if they do.
    RleCase c(16, 1, 4, {0x00, 0x03, 0x12, 0x30,              //
                         0x00, 0x05, 0x45, 0x67, 0x80, 0x00,  //
                         0x00, 0x06, 0x9A, 0xBC, 0xDE, 0x00,  //
                         0x02, 0xF1, 0x00, 0x01});
    ASSERT_TRUE(c.Decode());
    // The runs supply 1 to 3, 4 to 8 and 9 to 14. The encoded run 0x02 0xF1 then alternates the
    // two nibbles of its value, giving 15 and 1, and 3 + 5 + 6 + 2 fills the 16 pixels exactly.
    const int expect[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1};
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(c.Pixel(x, 0), expect[x]) << x;
    EXPECT_TRUE(c.GuardIntact());
}

TEST(OvkZDIBRle, EightBitAbsoluteRunsArePaddedToWords)
{
    using namespace ovkzdib_rle_test;
    // The absolute run of 3 is followed by one padding byte, the run of 4 by none. Were the
    // padding not skipped, the 0x00 behind the 9 would be taken for the start of an escape.
    RleCase c(8, 1, 8, {0x00, 0x03, 7, 8, 9, 0x00, 0x02, 0x44, 0x00, 0x04, 1, 2, 3, 4, 0x00, 0x01});
    ASSERT_TRUE(c.Decode());
    // The first two runs fill x 0 to 4, which leaves room for three of the last four values. The 4
    // is dropped, but it still has to be consumed for the closing 0x00 0x01 to be read in step.
    const int expect[8] = {7, 8, 9, 0x44, 0x44, 1, 2, 3};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(c.Pixel(x, 0), expect[x]) << x;  // the run of 4 is cut at the row end
    EXPECT_TRUE(c.GuardIntact());
}

TEST(OvkZDIBRle, DeltaAndRunsOutsideTheBitmapAreDropped)
{
    using namespace ovkzdib_rle_test;
    // 5 × 3 at 8 bits: rows of 8 bytes (3 padding bytes).
    RleCase c(5, 3, 8, {0x02, 0x01,              // row 0: x 0..1 = 1
                        0x00, 0x02, 0x01, 0x01,  // delta to (3, 1)
                        0x09, 0x02,              // row 1: x 3..7 = 2, cut at the row's bytes
                        0x00, 0x00,              // end of line: row 2
                        0x00, 0x02, 0xFF, 0x00,  // delta far right
                        0x05, 0x03,              // dropped
                        0x00, 0x00,              // end of line: row 3 = height: complete
                        0x07, 0x07});            // never read
    // Success is expected although there is no end-of-bitmap code: moving past the last row
    // finishes the picture, and the two bytes behind it do not matter.
    ASSERT_TRUE(c.Decode());
    EXPECT_EQ(c.Pixel(1, 0), 1);
    // The delta moves from (2, 0) to (3, 1), so x 2 is skipped both in the row it leaves and in
    // the row it enters.
    EXPECT_EQ(c.Pixel(2, 0), 0xEE);
    EXPECT_EQ(c.Pixel(2, 1), 0xEE);
    // Runs are limited by the row's 8 bytes, not by its 5 pixels, so the padding at x 5 to 7 is
    // written too. It belongs to the row, so no neighbour is harmed.
    for (int x = 3; x < 8; ++x)
        EXPECT_EQ(c.Pixel(x, 1), 2) << x;
    // The delta of 255 puts x far behind the row. The run that follows must vanish there and not
    // wrap into other memory.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(c.Pixel(x, 2), 0xEE) << x;
    EXPECT_TRUE(c.GuardIntact());

    // Row 5 of a bitmap with 2 rows: the run of 4 is dropped, and the data counts as complete
    // without an end code because the position is already past the last row.
    RleCase down(3, 2, 4, {0x00, 0x02, 0x00, 0x05, 0x04, 0x11});  // delta below the last row
    EXPECT_TRUE(down.Decode());
    EXPECT_TRUE(down.GuardIntact());
}

TEST(OvkZDIBRle, BadHeadersAndDataAreRefused)
{
    using namespace ovkzdib_rle_test;
    struct Case {
        const char* what;
        int w, h, bits;
        std::vector<unsigned char> data;
        int length;  // -1: the header's image size
        // Applied to the source header after RleCase has sized both blocks from w, h and bits. An
        // edited header therefore no longer matches the memory, and the decoder has to refuse it
        // before writing by its values.
        void (*edit)(BITMAPINFOHEADER*);
        bool ok;
    };
    auto none = [](BITMAPINFOHEADER*) {};
    // Two rows mark the border of what counts as complete: a one-row bitmap closed by an end of
    // line is accepted, while a two-row bitmap whose data stops after the first row is refused. A
    // length of 3 cuts the final escape in half, and a length of 0 means no data and must not fall
    // back to the header's size as -1 does.
    const Case kCases[] = {
        {"good", 4, 1, 8, {0x04, 0x01, 0x00, 0x01}, -1, none, true},
        {"last row ends without end of bitmap", 4, 1, 8, {0x04, 0x01, 0x00, 0x00}, -1, none, true},
        {"no data", 4, 1, 8, {}, -1, none, false},
        {"run without its value", 4, 1, 8, {0x04}, -1, none, false},
        {"run without end", 4, 2, 8, {0x04, 0x01}, -1, none, false},
        {"absolute run cut", 8, 1, 8, {0x00, 0x05, 1, 2}, -1, none, false},
        {"4-bit absolute run cut", 8, 1, 4, {0x00, 0x05, 0x12, 0x34}, -1, none, false},
        {"delta cut", 4, 2, 8, {0x00, 0x02, 0x01}, -1, none, false},
        {"length shorter than the data", 4, 1, 8, {0x04, 0x01, 0x00, 0x01}, 3, none, false},
        {"zero length", 4, 1, 8, {0x04, 0x01, 0x00, 0x01}, 0, none, false},
        {"top-down", 4, 1, 8, {0x00, 0x01}, -1, [](BITMAPINFOHEADER* h) { h->biHeight = -1; }, false},
        {"RLE8 with 4 bits", 4, 1, 8, {0x00, 0x01}, -1, [](BITMAPINFOHEADER* h) { h->biBitCount = 4; }, false},
        {"not RLE", 4, 1, 8, {0x00, 0x01}, -1, [](BITMAPINFOHEADER* h) { h->biCompression = BI_RGB; }, false},
        {"24 bits", 4, 1, 8, {0x00, 0x01}, -1, [](BITMAPINFOHEADER* h) { h->biBitCount = 24; }, false},
        {"palette too large", 4, 1, 8, {0x00, 0x01}, -1, [](BITMAPINFOHEADER* h) { h->biClrUsed = 257; }, false},
        {"header size 108", 4, 1, 8, {0x00, 0x01}, -1, [](BITMAPINFOHEADER* h) { h->biSize = 108; }, false},
        {"huge bitmap",
         4,
         1,
         8,
         {0x00, 0x01},
         -1,
         [](BITMAPINFOHEADER* h) {
             // Multiplying these two overflows a 32-bit size, so the check has to catch the
             // product and not just the single values.
             h->biWidth = 0x7FFFFFFF;
             h->biHeight = 0x7FFFFFFF;
         },
         false},
    };
    for (const Case& c : kCases) {
        RleCase r(c.w, c.h, c.bits, c.data);
        c.edit(reinterpret_cast<BITMAPINFOHEADER*>(r.source.data()));
        EXPECT_EQ(r.Decode(c.length), c.ok) << c.what;
        // Checked for refused data too, since a run may have been written before the damage behind
        // it was found.
        EXPECT_TRUE(r.GuardIntact()) << c.what;
    }
    std::vector<unsigned char> block(2048);
    // A missing source or destination is answered with false and must not be dereferenced.
    EXPECT_FALSE(OvkZDIB::DecodeRLE(nullptr, block.data()));
    EXPECT_FALSE(OvkZDIB::DecodeRLE(block.data(), nullptr));
}

// ---------------------------------------------------------------------------
// An RLE8 file written by ImageMagick against its uncompressed twin.

namespace {
namespace ovkzdib_rle_test {

struct BmpFile {
    // Holds the file as read, file header included; its size and content also serve as the base
    // for the damaged copies.
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> aligned;  // the bytes after the file header
    // This and data point into aligned, so they are good for as long as this object lives and its
    // vector is unchanged. A copy of the object would still point into the first one's buffer.
    const BITMAPINFOHEADER* header = nullptr;
    const uint8_t* data = nullptr;
    int dataLength = 0;

    bool Load(const std::string& path)
    {
        // 54 bytes are the 14-byte file header plus the 40-byte information header, the least that
        // the code below reads.
        if (!corvane_test::ReadWholeFile(path, &bytes) || bytes.size() < 54)
            return false;
        BITMAPFILEHEADER fh;
        memcpy(&fh, bytes.data(), 14);
        // 0x4D42 is "BM" read as a little-endian word. An offset equal to the file size passes and
        // gives a data length of 0.
        if (fh.bfType != 0x4D42 || fh.bfOffBits < 54 || fh.bfOffBits > bytes.size())
            return false;
        // The information header sits at offset 14: it is copied to an
        // aligned block, with everything after it, before it is read as one.
        aligned.assign((bytes.size() - 14 + 3) / 4, 0);
        // The word count is rounded up: 41 bytes behind the file header need 11 words, and the 3
        // bytes left over stay 0.
        memcpy(aligned.data(), bytes.data() + 14, bytes.size() - 14);
        header = reinterpret_cast<const BITMAPINFOHEADER*>(aligned.data());
        // bfOffBits counts from the start of the file while aligned starts at offset 14, hence the
        // subtraction.
        data = reinterpret_cast<const uint8_t*>(aligned.data()) + fh.bfOffBits - 14;
        dataLength = static_cast<int>(bytes.size() - fh.bfOffBits);
        return true;
    }
};

// A 37 × 23 picture of 40 colours with long runs, short runs and noise.
OvkZDIB* MakePicture()
{
    // The caller owns the object. If Create fails it is returned all the same, and the caller
    // finds out through IsValid.
    OvkZDIB* d = new OvkZDIB;
    if (!d->Create(37, 23, 8))
        return d;
    // Red is i * 6 and stays below 256 for 40 entries, so no two colours are equal and a wrong
    // index always shows as a wrong colour. Entry 1 is red 6, green 250, blue 37.
    for (int i = 0; i < 40; ++i)
        d->SetPaletteEntry(i, ((i * 6) << 16) | ((255 - i * 5) << 8) | (i * 37 % 256));
    // A fixed seed makes the noise, and with it the compressed file, repeatable.
    unsigned seed = 7;
    for (int y = 0; y < 23; ++y) {
        unsigned char* row = d->GetRowPtr(y);
        for (int x = 0; x < 37; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Columns 0 to 11 hold one value per row, a run of 12. Columns 12 to 19 change with x
            // / 3, giving runs of 3, 3 and 2, and the rest is noise. All values stay below the 40
            // palette entries that were set.
            int v = x < 12 ? y % 40 : x < 20 ? (x / 3 + y) % 40 : static_cast<int>((seed >> 16) % 40);
            row[x] = static_cast<unsigned char>(v);
        }
    }
    return d;
}

}  // namespace ovkzdib_rle_test
}  // namespace

TEST(OvkZDIBRle, ImageMagickRle8DecodesToItsUncompressedTwin)
{
    using namespace ovkzdib_rle_test;
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick not installed";
    corvane_test::TempFolder tmp;
    std::unique_ptr<OvkZDIB> picture(MakePicture());
    ASSERT_TRUE(picture->IsValid());
    // The qualified name is needed because the using directive above also brings in the struct
    // BmpFile of this file.
    ASSERT_TRUE(corvane_test::WriteWholeFile(tmp.File("in.bmp"), dib_test::BmpFile(*picture)));
    const std::string in = corvane_test::UnixPath(tmp.File("in.bmp"));
    // BMP3 asks for the old 40-byte information header; DecodeRLE refuses longer ones. Both
    // outputs come from the same input and differ in compression alone.
    ASSERT_EQ(corvane_test::RunHostCommand("convert '" + in + "' -compress RLE BMP3:'" +
                                           corvane_test::UnixPath(tmp.File("rle.bmp")) + "'"),
              0);
    ASSERT_EQ(corvane_test::RunHostCommand("convert '" + in + "' -compress none BMP3:'" +
                                           corvane_test::UnixPath(tmp.File("twin.bmp")) + "'"),
              0);
    BmpFile rle, twin;
    ASSERT_TRUE(rle.Load(tmp.File("rle.bmp")));
    ASSERT_TRUE(twin.Load(tmp.File("twin.bmp")));
    // Confirms that the tool really compressed the one file and left the other plain; otherwise
    // the comparison below would not exercise the decoder.
    ASSERT_EQ(rle.header->biCompression, (DWORD)BI_RLE8);
    ASSERT_EQ(rle.header->biBitCount, 8);
    ASSERT_EQ(twin.header->biCompression, (DWORD)BI_RGB);

    unsigned size = 0;
    // PaletteCount turns a biClrUsed of 0 into 256, so the new block has room for the same palette
    // as the source. Part 2 asks for the pixel rows as well.
    BITMAPINFOHEADER* out = OvkZDIB::NewPacked(rle.header->biWidth, rle.header->biHeight, 8, 2,
                                               OvkZDIB::PaletteCount(8, static_cast<int>(rle.header->biClrUsed)),
                                               &size);
    ASSERT_NE(out, nullptr);
    // The data pointer is passed separately because in a file the position of the data is given by
    // bfOffBits, not by the end of the palette.
    ASSERT_TRUE(OvkZDIB::DecodeRLE(rle.header, out, rle.data, rle.dataLength));
    OvkZDIB decoded, reference;
    // Both objects merely describe memory held elsewhere: out, which is freed below, and the
    // buffer inside twin.
    ASSERT_TRUE(decoded.Attach(out, size));
    ASSERT_TRUE(reference.Attach(twin.header, static_cast<unsigned>(twin.bytes.size() - 14)));
    ASSERT_EQ(decoded.GetWidth(), 37);
    ASSERT_EQ(decoded.GetAbsHeight(), 23);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            // The mask drops the fourth byte of the palette entry, which is no part of the colour.
            ASSERT_EQ(decoded.GetPixelRGB(x, y) & 0xFFFFFF, reference.GetPixelRGB(x, y) & 0xFFFFFF) << x << "," << y;
            ASSERT_EQ(decoded.GetPixelRGB(x, y) & 0xFFFFFF, picture->GetPixelRGB(x, y) & 0xFFFFFF) << x << "," << y;
        }
    }
    // decoded still points into this block and must not be used from here on.
    OvkZDIB::FreePacked(out);

    // Damaged copies of the file: the expansion may fail, never write
    // outside the destination rows.
    auto corpus = corvane_test::MakeMutationCorpus(rle.bytes, 60, 200);
    int refused = 0;
    for (const auto& m : corpus) {
        // Damaged copies may be shortened; both headers have to be there before they are copied
        // out.
        if (m.size() < 54)
            continue;
        BITMAPFILEHEADER fh;
        memcpy(&fh, m.data(), 14);
        BITMAPINFOHEADER h;
        memcpy(&h, m.data() + 14, 40);
        // The limit of 4096 keeps the destination to about 16 MB and the image size positive. An
        // offset behind the end would make the iterator below invalid; one equal to the size just
        // gives no data.
        if (fh.bfOffBits > m.size() || h.biWidth < 1 || h.biWidth > 4096 || h.biHeight < 1 || h.biHeight > 4096)
            continue;
        // The source block as a reader that checked the header holds it: the
        // header and a full palette.
        std::vector<unsigned char> source(40 + 1024, 0);
        // Copies at most 1064 bytes. If the damaged file is shorter, the rest of the palette stays
        // 0.
        memcpy(source.data(), m.data() + 14, std::min<size_t>(m.size() - 14, source.size()));
        const int image = OvkZDIB::ImageBytes(h.biWidth, h.biHeight, 8);
        // Sized for 8 bits and 256 colours, which is also enough when damage turns the header into
        // a 4-bit one.
        std::vector<unsigned char> dest(40 + 1024 + image + kGuardBytes, 0);
        memset(dest.data() + dest.size() - kGuardBytes, kGuard, kGuardBytes);
        const int length = static_cast<int>(m.size() - fh.bfOffBits);
        // The run data gets a buffer of exactly the stated length, so nothing of the file lies
        // around it.
        std::vector<unsigned char> data(m.begin() + fh.bfOffBits, m.end());
        // Either answer is fine for a single copy; what counts is the guard check that follows.
        if (!OvkZDIB::DecodeRLE(source.data(), dest.data(), data.data(), length))
            ++refused;
        for (size_t i = dest.size() - kGuardBytes; i < dest.size(); ++i)
            ASSERT_EQ(dest[i], kGuard);
    }
    // At least one copy has to be refused, as proof that the damage reaches the decoder's checks.
    EXPECT_GT(refused, 0);
}
