// Packed-block layout, attaching, rows and pixels of OvkZDIB.
#include "OvkZDIB.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

namespace {
namespace ovkz_dib_test {

// Owns a block from NewPacked for the length of a scope. Instances must not be copied, since each
// destructor frees the block it points to. An OvkZDIB attached to the block borrows it and has to
// be done with it first.
struct Packed {
    BITMAPINFOHEADER* block = nullptr;
    unsigned int size = 0;
    // A palette of -1 asks for the default count of the depth; extra bytes are added behind the
    // block and counted in size.
    Packed(int w, int h, int bits, int parts = OvkZDIB::kWholeBitmap, int palette = -1, unsigned extra = 0)
    {
        block = OvkZDIB::NewPacked(w, h, bits, parts, palette, &size, extra);
    }
    // Also runs when NewPacked refused and block is null, which FreePacked answers with false.
    ~Packed() { OvkZDIB::FreePacked(block); }
};

}  // namespace ovkz_dib_test
}  // namespace

TEST(OvkZDIB, SizesAndPaletteCounts)
{
    // Rows are rounded up to 4 bytes: 33 pixels at 1 bit need 5 bytes and take 8, and 5 pixels at
    // 4 bits need 3 and take 4.
    EXPECT_EQ(OvkZDIB::CalcRowBytes(1, 24), 4);
    EXPECT_EQ(OvkZDIB::CalcRowBytes(3, 8), 4);
    EXPECT_EQ(OvkZDIB::CalcRowBytes(33, 1), 8);
    EXPECT_EQ(OvkZDIB::CalcRowBytes(5, 4), 4);
    // The sign of the height marks the row order and does not count for the size: 5 pixels at 24
    // bits are 15 bytes, padded to 16, times 7 rows.
    EXPECT_EQ(OvkZDIB::ImageBytes(5, -7, 24), 7 * 16);
    struct Case {
        // def is the count for the depth alone, used the colour count a header states, and count
        // what the two give together, with -1 for a combination that is refused.
        int bits, def, used, count;
    };
    // A stated count of 0 means the full palette, a smaller one is taken as it is, and one above
    // the maximum is refused, as is any palette at 24 bits. The flag 0x8000 on the depth leaves
    // the palette rules alone: 0x8008 counts like 8.
    const Case kCases[] = {{1, 2, 0, 2},  {4, 16, 3, 3},  {8, 256, 256, 256}, {8, 256, 257, -1},
                           {16, 0, 0, 0}, {24, 0, 1, -1}, {32, 0, 0, 0},      {48, 0, 0, 0},
                           {64, 0, 0, 0}, {2, -1, 0, -1}, {0x8020, 0, 0, 0},  {0x8008, 256, 0, 256}};
    for (const Case& c : kCases) {
        EXPECT_EQ(OvkZDIB::DefaultPaletteCount(c.bits), c.def) << c.bits;
        EXPECT_EQ(OvkZDIB::PaletteCount(c.bits, c.used), c.count) << c.bits << " " << c.used;
    }
    // Three DWORD masks of 4 bytes, for the two depths that use bit fields.
    EXPECT_EQ(OvkZDIB::MaskBytes(16), 12);
    EXPECT_EQ(OvkZDIB::MaskBytes(32), 12);
    EXPECT_EQ(OvkZDIB::MaskBytes(24), 0);
    // The argument is a number of entries, not a depth: 16 entries of 4 bytes.
    EXPECT_EQ(OvkZDIB::PaletteBytes(16), 64);
    EXPECT_FALSE(OvkZDIB::FreePacked(nullptr));
}

TEST(OvkZDIB, NewPackedLayouts)
{
    using namespace ovkz_dib_test;
    struct Case {
        int w, h, bits, parts, palette;
        // Expected size without the 7 extra bytes that the loop asks for and adds to the
        // comparison.
        unsigned size;
        DWORD compression;
        WORD storedBits;
        DWORD used;
    };
    // Parts 0 gives the header alone, 1 adds masks or palette and 2 adds the rows. For 3 × 2 at 16
    // bits that is 40 + 12 + 2 rows of 8. The flagged depth 0x8020 is stored as plain 32 bits in
    // BI_RGB without masks, which saves their 12 bytes.
    const Case kCases[] = {
        {640, 480, 8, 2, -1, 40 + 1024 + 307200, BI_RGB, 8, 256},
        {640, 480, 8, 1, -1, 40 + 1024, BI_RGB, 8, 256},
        {640, 480, 8, 0, -1, 40, BI_RGB, 8, 256},
        {640, 480, 8, 0, 300, 40, BI_RGB, 8, 256},  // parts 0 ignores the request
        {10, 10, 8, 1, 20, 40 + 80, BI_RGB, 8, 20},
        {3, 2, 16, 2, -1, 40 + 12 + 16, BI_BITFIELDS, 16, 0},
        {3, 2, 32, 2, -1, 40 + 12 + 24, BI_BITFIELDS, 32, 0},
        {3, 2, 0x8020, 2, -1, 40 + 24, BI_RGB, 32, 0},
        {3, -2, 24, 2, -1, 40 + 24, BI_RGB, 24, 0},
        {1, 1, 1, 2, -1, 40 + 8 + 4, BI_RGB, 1, 2},
    };
    for (const Case& c : kCases) {
        Packed p(c.w, c.h, c.bits, c.parts, c.palette, 7);
        ASSERT_NE(p.block, nullptr) << c.bits;
        EXPECT_EQ(p.size, c.size + 7) << c.w << "x" << c.h << " " << c.bits << " parts " << c.parts;
        EXPECT_EQ(p.block->biSize, 40u);
        EXPECT_EQ(p.block->biWidth, c.w);
        EXPECT_EQ(p.block->biHeight, c.h);
        EXPECT_EQ(p.block->biPlanes, 1);
        EXPECT_EQ(p.block->biBitCount, c.storedBits);
        EXPECT_EQ(p.block->biCompression, c.compression);
        // The image size is that of the complete picture even when the block holds no rows, so the
        // header can describe pixels kept elsewhere.
        EXPECT_EQ(p.block->biSizeImage, static_cast<DWORD>(OvkZDIB::ImageBytes(c.w, c.h, c.bits)));
        // 3780 pixels per metre is 96 dots per inch, the default resolution.
        EXPECT_EQ(p.block->biXPelsPerMeter, 3780);
        EXPECT_EQ(p.block->biClrUsed, c.used);
        EXPECT_EQ(p.block->biClrImportant, 0u);
    }
    Packed p16(2, 2, 16);
    // The masks follow the header directly; block + 1 steps over its 40 bytes.
    const DWORD* m = reinterpret_cast<const DWORD*>(p16.block + 1);
    // Five bits of red, six of green, five of blue, from the top down.
    EXPECT_EQ(m[0], 0xF800u);
    EXPECT_EQ(m[1], 0x07E0u);
    EXPECT_EQ(m[2], 0x001Fu);
    Packed p32(2, 2, 32);
    m = reinterpret_cast<const DWORD*>(p32.block + 1);
    EXPECT_EQ(m[0], 0xFF0000u);
    EXPECT_EQ(m[2], 0xFFu);

    // Starts at 99 so that the reset to 0 on failure can be seen.
    unsigned size = 99;
    EXPECT_EQ(OvkZDIB::NewPacked(4, 4, 0x8010, 2, -1, &size), nullptr);  // 16 bits without masks
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(OvkZDIB::NewPacked(4, 4, 12, 2, -1), nullptr);
    // One more than the 16 entries a 4-bit bitmap can have. The next call asks for a palette at 24
    // bits, which has none.
    EXPECT_EQ(OvkZDIB::NewPacked(4, 4, 4, 1, 17), nullptr);
    EXPECT_EQ(OvkZDIB::NewPacked(4, 4, 24, 2, 1), nullptr);
    // Only the height may be negative; it then means top-down rows.
    EXPECT_EQ(OvkZDIB::NewPacked(-4, 4, 24, 2, -1), nullptr);
    EXPECT_EQ(OvkZDIB::NewPacked(100000, 100000, 32, 2, -1), nullptr);  // 40 GB
    // 2^30 pixels of 8 bytes make 2^33 bytes. It is refused even though parts 0 would allocate
    // just the header, because biSizeImage could not hold the result.
    EXPECT_EQ(OvkZDIB::NewPacked(1 << 30, 1, 64, 0, -1), nullptr);      // row bytes overflow
}

TEST(OvkZDIB, AttachRefusesBlocksItCannotDescribe)
{
    using namespace ovkz_dib_test;
    struct Case {
        const char* what;
        int w, h, bits;
        // Changes the header after a well-formed block has been built, so each case differs from
        // an acceptable block in the edited field alone.
        void (*edit)(BITMAPINFOHEADER*);
        bool ok;
    };
    // The image size is judged by compression: with BI_RGB a 0 is accepted, with bit fields a size
    // that does not match the rows is refused. Sixteen bits need masks, so BI_RGB is refused
    // there, just as NewPacked refuses 0x8010. Fewer colours than the maximum are fine at 8 bits.
    const Case kCases[] = {
        {"24-bit", 5, 3, 24, [](BITMAPINFOHEADER*) {}, true},
        {"24-bit colours used 1", 5, 3, 24, [](BITMAPINFOHEADER* h) { h->biClrUsed = 1; }, false},
        {"RLE8", 5, 3, 8, [](BITMAPINFOHEADER* h) { h->biCompression = BI_RLE8; }, false},
        {"RLE4", 5, 3, 4, [](BITMAPINFOHEADER* h) { h->biCompression = BI_RLE4; }, false},
        {"16-bit BI_RGB", 5, 3, 16, [](BITMAPINFOHEADER* h) { h->biCompression = BI_RGB; }, false},
        {"bit-field image size wrong", 5, 3, 32, [](BITMAPINFOHEADER* h) { h->biSizeImage += 4; }, false},
        {"BI_RGB image size 0", 5, 3, 24, [](BITMAPINFOHEADER* h) { h->biSizeImage = 0; }, true},
        {"header size 124", 5, 3, 24, [](BITMAPINFOHEADER* h) { h->biSize = 124; }, false},
        {"bit count 7", 5, 3, 24, [](BITMAPINFOHEADER* h) { h->biBitCount = 7; }, false},
        {"width 0", 5, 3, 24, [](BITMAPINFOHEADER* h) { h->biWidth = 0; }, false},
        {"height 0", 5, 3, 24, [](BITMAPINFOHEADER* h) { h->biHeight = 0; }, false},
        {"huge width", 5, 3, 24, [](BITMAPINFOHEADER* h) { h->biWidth = 0x7FFFFFFF; }, false},
        {"huge height", 5, 3, 24, [](BITMAPINFOHEADER* h) { h->biHeight = -0x7FFFFFFF; }, false},
        {"JPEG compression", 5, 3, 24, [](BITMAPINFOHEADER* h) { h->biCompression = BI_JPEG; }, false},
        {"8-bit 16 colours", 5, 3, 8, [](BITMAPINFOHEADER* h) { h->biClrUsed = 16; }, true},
    };
    for (const Case& c : kCases) {
        Packed p(c.w, c.h, c.bits);
        ASSERT_NE(p.block, nullptr);
        c.edit(p.block);
        // A new object for each case, so that a refused Attach must leave it empty. It is declared
        // after p and therefore gone before the block is freed.
        OvkZDIB d;
        EXPECT_EQ(d.Attach(p.block), c.ok) << c.what;
        EXPECT_EQ(d.IsValid(), c.ok) << c.what;
    }
}

TEST(OvkZDIB, AttachWithABlockSizeRefusesRowsThatDoNotFit)
{
    using namespace ovkz_dib_test;
    Packed p(7, 5, 24);
    OvkZDIB d;
    // The block is 40 + 5 rows of 24 bytes = 160 bytes, so 159 is one too few for the last row.
    // The 39 below does not even cover the header.
    EXPECT_FALSE(d.Attach(p.block, p.size - 1));
    EXPECT_FALSE(d.Attach(p.block, 39));
    EXPECT_TRUE(d.Attach(p.block, p.size));
    // A refused block leaves the previous description in place.
    Packed other(3, 3, 8);
    // More than the 256 colours an 8-bit bitmap can have.
    other.block->biClrUsed = 300;
    EXPECT_FALSE(d.Attach(other.block));
    EXPECT_EQ(d.GetWidth(), 7);
    // The pointer as well as the width must still be the old one, so Attach has to finish its
    // checks before it changes any member.
    EXPECT_EQ(d.GetHeader(), p.block);
}

TEST(OvkZDIB, AttachDerivesOffsetsAndChannels)
{
    using namespace ovkz_dib_test;
    Packed p(3, 2, 16);
    OvkZDIB d;
    ASSERT_TRUE(d.Attach(p.block));
    // Three pixels of 2 bytes are 6, padded to 8; two rows make 16.
    EXPECT_EQ(d.GetRowBytes(), 8);
    EXPECT_EQ(d.GetImageBytes(), 16);
    EXPECT_EQ(d.GetTotalBytes(), 40u + 12 + 16);
    // With bit fields the pixels start behind the three masks, at 40 + 12.
    EXPECT_EQ(d.GetBits(), reinterpret_cast<unsigned char*>(p.block) + 52);
    // The argument adds parts to the header: 0 is the header alone, 1 includes the palette, 2 the
    // masks and 3 both.
    EXPECT_EQ(d.GetHeaderSize(0), 40);
    EXPECT_EQ(d.GetHeaderSize(2), 52);
    EXPECT_EQ(d.GetBitMask(1), 0x07E0u);
    // There are three masks, 0 to 2; an index behind them reads as 0.
    EXPECT_EQ(d.GetBitMask(3), 0u);
    EXPECT_FALSE(d.OwnsBlock());

    Packed q(3, 2, 4, OvkZDIB::kWholeBitmap, 5);
    // Attaching again replaces the description taken from p. The 5 stated entries take 20 bytes,
    // so the pixels start at 60 and not behind a full palette of 16.
    ASSERT_TRUE(d.Attach(q.block));
    EXPECT_EQ(d.GetPaletteCount(), 5);
    EXPECT_EQ(d.GetHeaderSize(1), 60);
    EXPECT_EQ(d.GetHeaderSize(3), 60);
    // Without bit fields there are no masks in the block: reading gives 0, and writing is refused,
    // as it would land in the palette.
    EXPECT_EQ(d.GetBitMask(0), 0u);
    EXPECT_FALSE(d.SetBitMask(0, 1));
    EXPECT_EQ(d.GetBits(), reinterpret_cast<unsigned char*>(q.block) + 60);
}

TEST(OvkZDIB, EmptyObjectAnswersNothing)
{
    OvkZDIB d;
    unsigned v = 0;
    EXPECT_FALSE(d.IsValid());
    EXPECT_EQ(d.GetBitCount(), 0);
    EXPECT_EQ(d.GetWidth(), 0);
    EXPECT_EQ(d.GetAbsHeight(), 0);
    // An error is -1 here, while the plain getters above answer 0.
    EXPECT_EQ(d.GetHeaderSize(0), -1);
    EXPECT_EQ(d.GetRowPtr(0), nullptr);
    // Null output pointers must not matter, since there is nothing to report.
    EXPECT_FALSE(d.GetInfo(nullptr, nullptr, nullptr));
    EXPECT_FALSE(d.GetPixelRGB(0, 0, &v));
    EXPECT_FALSE(d.BeginRowScan(0, 0));
    EXPECT_FALSE(d.FreeOwned());
    EXPECT_FALSE(d.SetResolution(72, 72));
    // A row size of 0 is the sign of refusal.
    EXPECT_EQ(d.SetRowBytes(4), 0);
    EXPECT_FALSE(d.Attach(nullptr));
}

TEST(OvkZDIB, RowsOfBottomUpAndTopDownBitmaps)
{
    for (int h : {10, -10}) {
        OvkZDIB d;
        ASSERT_TRUE(d.Create(3, h, 8));
        EXPECT_TRUE(d.OwnsBlock());
        unsigned char* bits = d.GetBits();
        // Row 0 is the top of the picture in both orders. In a bottom-up bitmap it is the last row
        // in memory, 9 rows of 4 bytes behind the start.
        EXPECT_EQ(d.GetRowPtr(0), h > 0 ? bits + 9 * 4 : bits);
        EXPECT_EQ(d.GetRowPtr(9), h > 0 ? bits : bits + 9 * 4);
        EXPECT_EQ(d.GetRowPtr(10), nullptr);
        EXPECT_EQ(d.GetRowPtr(-1), nullptr);
        // Four bytes for 3 pixels: SetRow and GetRow move whole rows with their padding, so
        // buffers must hold GetRowBytes bytes, not just the width.
        const unsigned char row[4] = {1, 2, 3, 4};
        EXPECT_TRUE(d.SetRow(2, row));
        EXPECT_FALSE(d.SetRow(10, row));
        EXPECT_FALSE(d.SetRow(2, nullptr));
        unsigned char back[4] = {};
        EXPECT_TRUE(d.GetRow(2, back));
        EXPECT_EQ(memcmp(back, row, 4), 0);

        // The scan runs from the first argument towards the second. The step is in memory bytes,
        // so its sign depends on both the direction and the row order; comparing with GetRowPtr
        // covers all four combinations.
        ASSERT_TRUE(d.BeginRowScan(2, 5));
        EXPECT_EQ(d.m_scanPtr, d.GetRowPtr(2));
        EXPECT_EQ(d.m_scanPtr + d.m_scanStep, d.GetRowPtr(3));
        ASSERT_TRUE(d.BeginRowScan(5, 0));
        EXPECT_EQ(d.m_scanPtr + d.m_scanStep, d.GetRowPtr(4));
        // The start must be an existing row, 0 to 9, while the end may be one past the last, here
        // 10.
        EXPECT_TRUE(d.BeginRowScan(9, 10));
        EXPECT_FALSE(d.BeginRowScan(10, 10));
        EXPECT_FALSE(d.BeginRowScan(0, 11));
        EXPECT_FALSE(d.BeginRowScan(-1, 3));
        // The refused scans before this left the state of the last accepted one, which began at
        // row 9.
        EXPECT_EQ(d.m_scanRow, 9);
    }
}

TEST(OvkZDIB, PixelsAsStoredAndAsColour)
{
    using namespace ovkz_dib_test;
    OvkZDIB d16;
    ASSERT_TRUE(d16.Create(2, 1, 16));
    d16.GetRowPtr(0)[0] = 0xFF;
    d16.GetRowPtr(0)[1] = 0xFF;
    // Channels are shifted up without filling the low bits: 31 << 3 is 0xF8 and 63 << 2 is 0xFC,
    // so white does not become 0xFFFFFF.
    EXPECT_EQ(d16.GetPixelRGB(0, 0), 0x00F8FCF8u);
    unsigned char raw[8] = {};
    EXPECT_TRUE(d16.GetPixelRaw(0, 0, raw));
    EXPECT_EQ(raw[0] | (raw[1] << 8), 0xFFFF);

    OvkZDIB d32;
    ASSERT_TRUE(d32.Create(1, 1, 32));
    const DWORD px = 0x11223344;
    memcpy(d32.GetRowPtr(0), &px, 4);
    // At 32 bits the top byte is passed through, which is why colour comparisons elsewhere mask it
    // off.
    EXPECT_EQ(d32.GetPixelRGB(0, 0), 0x11223344u);

    OvkZDIB d48;
    ASSERT_TRUE(d48.Create(1, 1, 48));
    // Samples are stored blue, green, red and lose 4 bits: 16 gives 1 and 4095 gives 255. 4096
    // would give 256 and is held at 255.
    const unsigned short samples[3] = {4096, 4095, 16};
    memcpy(d48.GetRowPtr(0), samples, 6);
    EXPECT_EQ(d48.GetPixelRGB(0, 0), 0x0001FFFFu);
    OvkZDIB d64;
    ASSERT_TRUE(d64.Create(1, 1, 64));
    // The fourth sample goes into the top byte by the same rule: 2048 / 16 is 128, or 0x80. The
    // 65535 for red is held at 255.
    const unsigned short s4[4] = {0, 32, 65535, 2048};
    memcpy(d64.GetRowPtr(0), s4, 8);
    EXPECT_EQ(d64.GetPixelRGB(0, 0), 0x80FF0200u);

    OvkZDIB d4;
    ASSERT_TRUE(d4.Create(3, 1, 4));
    ASSERT_TRUE(d4.SetPaletteEntry(15, 0x00102030));
    ASSERT_TRUE(d4.SetPaletteEntry(2, 0xAA405060));
    EXPECT_FALSE(d4.SetPaletteEntry(16, 0));
    unsigned v = 0;
    EXPECT_FALSE(d4.GetPaletteEntry(16, &v));
    // Two pixels per byte with the left one in the high nibble: 0x2F is index 2, then 15, and the
    // third pixel takes the high nibble of 0xF0.
    d4.GetRowPtr(0)[0] = 0x2F;
    d4.GetRowPtr(0)[1] = 0xF0;
    EXPECT_EQ(d4.GetPixelRGB(0, 0), 0xAA405060u);
    EXPECT_EQ(d4.GetPixelRGB(1, 0), 0x00102030u);
    EXPECT_EQ(d4.GetPixelRGB(2, 0), 0x00102030u);
    // There is storage for x = 3 in the padded row, but the width of 3 decides. This form reports
    // failure through its return value, as a colour could be any number.
    EXPECT_FALSE(d4.GetPixelRGB(3, 0, &v));  // beyond the width
    EXPECT_FALSE(d4.GetPixelRaw(-1, 0, raw));

    OvkZDIB d1;
    ASSERT_TRUE(d1.Create(9, 1, 1));
    ASSERT_TRUE(d1.SetPaletteEntry(1, 0xFFFFFF));
    // Bits are read from the top down, so pixel 8 is the highest bit of the second byte and pixel
    // 7 the lowest of the first.
    d1.GetRowPtr(0)[1] = 0x80;
    EXPECT_EQ(d1.GetPixelRGB(8, 0), 0xFFFFFFu);
    EXPECT_EQ(d1.GetPixelRGB(7, 0), 0u);

    // An index beyond a short palette reads as 0.
    Packed p(2, 1, 8, OvkZDIB::kWholeBitmap, 2);
    OvkZDIB d8;
    ASSERT_TRUE(d8.Attach(p.block));
    // The palette has entries 0 and 1. Index 2 is still a successful read, in contrast to a
    // position outside the bitmap.
    d8.GetRowPtr(0)[0] = 2;
    EXPECT_TRUE(d8.GetPixelRGB(0, 0, &v));
    EXPECT_EQ(v, 0u);
}

TEST(OvkZDIB, ResolutionInDotsPerInch)
{
    OvkZDIB d;
    ASSERT_TRUE(d.Create(1, 1, 24));
    unsigned x = 0, y = 0;
    ASSERT_TRUE(d.GetResolution(&x, &y));
    EXPECT_EQ(x, 96u);
    ASSERT_TRUE(d.SetResolution(72, 300));
    // Stored as whole pixels per metre, cut and not rounded: 72 / 0.0254 is 2834.6 and becomes
    // 2834.
    EXPECT_EQ(d.GetHeader()->biXPelsPerMeter, 2834);
    EXPECT_EQ(d.GetHeader()->biYPelsPerMeter, 11811);
    // Reading has to round to undo that cut: 2834 × 0.0254 is 71.98, which must come back as 72.
    ASSERT_TRUE(d.GetResolution(&x, &y));
    EXPECT_EQ(x, 72u);
    EXPECT_EQ(y, 300u);
}

TEST(OvkZDIB, SetBitsAndRowBytesDescribeOutsidePixels)
{
    using namespace ovkz_dib_test;
    // The block ends behind the palette. Attach without a size cannot notice that the rows are
    // missing, so the pixels have to be supplied before they are used.
    Packed p(4, 3, 8, OvkZDIB::kHeaderAndPalette);
    OvkZDIB d;
    ASSERT_TRUE(d.Attach(p.block));
    std::vector<unsigned char> pixels(3 * 16);
    // Has to follow Attach, which sets the pixel pointer to the place behind the palette. The
    // vector stays the test's own and must outlive its use through d.
    d.SetBits(pixels.data());
    EXPECT_EQ(d.SetRowBytes(0), 0);
    // Wider than the 4 bytes the width needs, as for pixels that have their own row spacing.
    EXPECT_EQ(d.SetRowBytes(16), 16);
    EXPECT_EQ(d.GetImageBytes(), 48);
    // The new size is also written to the attached header, so the block's owner sees it change.
    EXPECT_EQ(p.block->biSizeImage, 48u);
    // The bitmap is bottom-up, so the top row of three lies 2 × 16 bytes in.
    EXPECT_EQ(d.GetRowPtr(0), pixels.data() + 32);
}

TEST(OvkZDIB, CreateAndReformatReuseTheOwnedBlock)
{
    using namespace ovkz_dib_test;
    OvkZDIB d;
    // Set before Create so that the allocation includes it: 40 + 10 rows of 32 + 100 spare gives
    // the 460 bytes used below.
    d.SetSpareBytes(100);
    ASSERT_TRUE(d.Create(10, 10, 24));
    EXPECT_EQ(d.GetTotalBytes(), 40u + 320);
    EXPECT_EQ(d.GetSpareBytes(), 100u);
    BITMAPINFOHEADER* block = d.GetHeader();
    // 460 bytes of capacity: 14 × 10 at 24 bits needs 40 + 440.
    EXPECT_FALSE(d.Reformat(14, 10, 24, 2, -1, 0));
    // This layout itself fits, with 40 + 360 = 400 bytes, but that leaves 60 spare bytes and 61
    // are asked for.
    EXPECT_FALSE(d.Reformat(12, 10, 24, 2, -1, 61));
    EXPECT_EQ(d.GetWidth(), 10);
    // A smaller picture in another depth and row order may take over the block. The header is
    // rewritten in place, so pointers to it stay good, but the pixels now start behind the masks.
    ASSERT_TRUE(d.Reformat(5, -8, 32, 2, -1, 0));
    EXPECT_EQ(d.GetHeader(), block);
    EXPECT_EQ(d.GetHeader()->biCompression, (DWORD)BI_BITFIELDS);
    EXPECT_EQ(d.GetTotalBytes(), 40u + 12 + 160);
    // The capacity stays 460; what the new layout of 212 bytes does not use becomes spare.
    EXPECT_EQ(d.GetSpareBytes(), 460u - 212);
    EXPECT_EQ(d.GetPixelRGB(4, 7), d.GetPixelRGB(4, 7));
    ASSERT_TRUE(d.FreeOwned());
    EXPECT_FALSE(d.IsValid());
    // Reformat never allocates: once the block is gone, even the smallest bitmap is refused.
    EXPECT_FALSE(d.Reformat(1, 1, 8, 2, -1, 0));

    Packed p(2, 2, 24);
    OvkZDIB borrowed;
    ASSERT_TRUE(borrowed.Attach(p.block));
    // Borrowed memory is not rewritten, even when the new layout would be smaller.
    EXPECT_FALSE(borrowed.Reformat(1, 1, 24, 2, -1, 0));  // not owned
    EXPECT_FALSE(borrowed.Create(3, 3, 13));
    // Unlike a refused Attach, a failed Create leaves the object empty. The borrowed block itself
    // is still freed by p.
    EXPECT_FALSE(borrowed.IsValid());
}

// ---------------------------------------------------------------------------
// Packed bitmaps saved behind a 14-byte file header, judged by ImageMagick.

#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>

#include "DibTestSupport.h"
#include "TestSupport.h"

using dib_test::BmpFile;

namespace {
namespace ovkz_dib_test {

// Pixels of an image file as 0xRRGGBB, read by ImageMagick's txt: output.
bool ReadWithImageMagick(const std::string& path, int* width, int* height, std::vector<unsigned>* pixels)
{
    // Runs two commands: identify supplies the size, then convert lists the pixels one per line.
    // False means a command failed or its output made no sense.
    std::string out;
    const std::string unix = corvane_test::UnixPath(path);
    if (corvane_test::RunHostCommand("identify -format '%w %h' '" + unix + "'", &out) != 0)
        return false;
    if (sscanf(out.c_str(), "%d %d", width, height) != 2)
        return false;
    // Depth 8 makes each channel two hex digits, so a colour reads as #RRGGBB whatever the depth
    // of the file.
    if (corvane_test::RunHostCommand("convert '" + unix + "' -depth 8 txt:-", &out) != 0)
        return false;
    // Stored row by row from the top, at y * width + x. A pixel that the listing lacks keeps
    // 0xFFFFFFFF.
    pixels->assign(static_cast<size_t>(*width) * *height, 0xFFFFFFFFu);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        int x = 0, y = 0;
        // A pixel line looks like "3,1: (…) #RRGGBB …"; the heading starts with # itself and is
        // skipped. Taking six digits after the # leaves out an alpha pair if there is one.
        size_t hash = line.find('#');
        if (line.empty() || line[0] == '#' || hash == std::string::npos || sscanf(line.c_str(), "%d,%d:", &x, &y) != 2)
            continue;
        // A position outside the size that identify gave would index past the vector, so the two
        // commands must agree.
        if (x < 0 || y < 0 || x >= *width || y >= *height)
            return false;
        (*pixels)[static_cast<size_t>(y) * *width + x] = static_cast<unsigned>(
            strtoul(line.substr(hash + 1, 6).c_str(), nullptr, 16));
    }
    return true;
}

// Fills a bitmap with a pattern that touches every byte of every row.
void FillPattern(OvkZDIB* d)
{
    for (int y = 0; y < d->GetAbsHeight(); ++y) {
        unsigned char* row = d->GetRowPtr(y);
        // Runs over the row bytes, not the width, so the padding is filled too and a reader that
        // mistakes it for pixels is caught. Neighbouring rows differ by 37, which exposes swapped
        // rows; byte 2 of row 1 is 37 + 22 + 4 = 63.
        for (int i = 0; i < d->GetRowBytes(); ++i)
            row[i] = static_cast<unsigned char>(y * 37 + i * 11 + (i * i) % 7);
    }
    for (int i = 0; i < d->GetPaletteCount(); ++i)
        d->SetPaletteEntry(i, static_cast<unsigned>(i * 0x0103070B) & 0x00FFFFFF);
}

}  // namespace ovkz_dib_test
}  // namespace

TEST(OvkZDIB, ImageMagickReadsTheSavedBitmapWithTheSamePixels)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick not installed";
    corvane_test::TempFolder tmp;
    struct Case {
        int w, h, bits;
        // The bits of the colour that both sides must agree on.
        unsigned rgbMask;
    };
    // The sizes are mostly odd so that rows need padding, and 5 × -4 covers top-down rows. Depth
    // 32 appears both with masks and, as 0x8020, without.
    const Case kCases[] = {
        {13, 7, 24, 0xFFFFFF}, {5, -4, 24, 0xFFFFFF}, {9, 3, 8, 0xFFFFFF},      {7, 5, 4, 0xFFFFFF},
        {17, 2, 1, 0xFFFFFF},  {1, 1, 24, 0xFFFFFF},  {6, 3, 0x8020, 0xFFFFFF}, {6, 3, 32, 0xFFFFFF},
        {11, 3, 16, 0xF8FCF8},  // 5-6-5: ImageMagick widens the low bits
    };
    for (const Case& c : kCases) {
        OvkZDIB d;
        ASSERT_TRUE(d.Create(c.w, c.h, c.bits));
        ovkz_dib_test::FillPattern(&d);
        // The same file is overwritten for each case.
        const std::string path = tmp.File("dib.bmp");
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, BmpFile(d)));
        int w = 0, h = 0;
        std::vector<unsigned> pixels;
        ASSERT_TRUE(ovkz_dib_test::ReadWithImageMagick(path, &w, &h, &pixels)) << c.bits;
        ASSERT_EQ(w, c.w);
        // The height is stored as negative in a top-down bitmap, while the reader reports a plain
        // count of rows.
        ASSERT_EQ(h, d.GetAbsHeight());
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The pattern also fills the fourth byte of 32-bit pixels, which is not compared.
                unsigned ours = d.GetPixelRGB(x, y) & 0xFFFFFF;
                unsigned theirs = pixels[static_cast<size_t>(y) * w + x];
                // The counter stands behind &&, so it grows on mismatches alone. The first three
                // are reported in detail and the total is checked after the loops, which keeps a
                // broken layout from flooding the output.
                if ((ours & c.rgbMask) != (theirs & c.rgbMask) && wrong++ < 3)
                    ADD_FAILURE() << c.w << "x" << c.h << "x" << c.bits << " at " << x << "," << y << ": " << std::hex
                                  << ours << " vs " << theirs;
            }
        }
        EXPECT_EQ(wrong, 0) << c.bits;
    }
}
