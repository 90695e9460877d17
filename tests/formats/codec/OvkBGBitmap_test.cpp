/*
 * Checks the value types that describe a bitmap: header, colour masks, palette and resolution.
 * Each test sets an object and compares the derived sizes, bytes or converted units with numbers
 * worked out by hand. The byte checks fix the little-endian layout of masks and palette entries.
 * Odd input has a defined answer as well: a bad palette index reads as 0, an unknown unit gives 0,
 * and results too large for an int saturate.
 */
#include "OvkBGBitmap.h"

#include <gtest/gtest.h>

TEST(OvkBGInfoHeader, SetAndSizes)
{
    OvkBGInfoHeader h;
    // The negative width is stored as 100. A row is 100 × 24 bits, already a multiple of 32, so
    // 300 bytes, and 50 rows make 15000.
    h.Set(-100, 50, 24);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.GetWidth(), 100);
    EXPECT_EQ(h.GetHeight(), 50);
    EXPECT_EQ(h.GetRowBytes(), 300);
    EXPECT_EQ(h.GetImageSize(), 15000);
    EXPECT_EQ(h.biSizeImage, 15000u);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    // 96 dots per inch is 3779.5 per metre, with the fraction dropped.
    EXPECT_EQ(h.biXPelsPerMeter, 3779);
    EXPECT_EQ(h.biPlanes, 1);
    h.Set(10, -3, 16);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_BITFIELDS));
    // Ten 16-bit pixels fill 20 bytes, and the size takes the absolute height: 20 × 3.
    EXPECT_EQ(h.biSizeImage, 60u);
    EXPECT_EQ(h.biHeight, -3) << "height unchanged";
    EXPECT_EQ(h.GetHeight(), 3);
    // 40 header bytes plus 256 entries of 4. At 32 bits, three 4-byte masks follow the header
    // instead.
    EXPECT_EQ(OvkBGInfoHeader::HeaderBytes(8, 256), 1064);
    EXPECT_EQ(OvkBGInfoHeader::HeaderBytes(32, 0), 52);
    EXPECT_EQ(OvkBGInfoHeader::RowBytes(3, 1), 4);
    // Sizes past 32 bits saturate instead of wrapping.
    EXPECT_EQ(OvkBGInfoHeader::ImageSize(0x10000, 0x10000, 32), 0x7FFFFFFF);
}

TEST(OvkBGColorMasks, DefaultsAndBytes)
{
    OvkBGColorMasks m;
    m.Set(32);
    EXPECT_EQ(m.red, 0xFF0000u);
    EXPECT_EQ(m.green, 0xFF00u);
    EXPECT_EQ(m.blue, 0xFFu);
    m.Set(24);
    EXPECT_EQ(m.red, 0xFF0000u);
    m.Set(16);
    EXPECT_EQ(m.red, 0xF800u);
    EXPECT_EQ(m.green, 0x07E0u);
    EXPECT_EQ(m.blue, 0x001Fu);
    unsigned char bytes[12];
    m.Write(bytes);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xF8);
    EXPECT_EQ(bytes[4], 0xE0);
    EXPECT_EQ(bytes[8], 0x1F);
    EXPECT_EQ(OvkBGColorMasks::Size(), 12);
}

TEST(OvkBGPalette, EntriesAndComponents)
{
    const unsigned char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    OvkBGPalette p;
    EXPECT_EQ(p.Count(), 0);
    // Ten bytes make two whole entries; the 9 and the 10 are dropped.
    p.SetBytes(ten, 10);
    EXPECT_EQ(p.Count(), 2) << "a remainder is ignored";
    EXPECT_EQ(p.Component(2, 0), 0) << "past the entries";
    EXPECT_EQ(p.Component(1, 2), 7);
    EXPECT_EQ(p.Component(1, 4), 0);
    EXPECT_EQ(p.ByteAt(5), 6);
    EXPECT_EQ(p.ByteSize(), 8);
    EXPECT_EQ(p.GetEntry(0), 0x04030201u);
    p.SetEntry(1, 0x00112233u);
    EXPECT_EQ(p.Component(1, 2), 0x11) << "red in bits 16 to 23";
    // Index 5 is past the two entries: the write is ignored and does not grow the palette.
    p.SetEntry(5, 1);
    EXPECT_EQ(p.GetEntry(5), 0u);
    unsigned char out[8];
    p.CopyOut(out);
    EXPECT_EQ(out[4], 0x33);
    p.SetBytes(ten, 0);
    EXPECT_EQ(p.Count(), 0);
    p.Resize(3);
    EXPECT_EQ(p.Count(), 3);
    EXPECT_EQ(p.GetEntry(2), 0u) << "cleared";
    const DWORD values[2] = {0xAABBCC, 0x010203};
    p.SetValues(values, 2);
    EXPECT_EQ(p.Component(0, 0), 0xCC);
    EXPECT_EQ(p.Component(1, 2), 0x01);
    OvkBGPaletteEntry e;
    e.Set(1, 2, 3);
    EXPECT_EQ(e.Value(), 0x030201u);
}

TEST(OvkBGResolution, UnitConversions)
{
    OvkBGResolution r;
    r.unit = OvkBGResolution::kPerInch;
    r.horizontal = 72;
    r.vertical = 300;
    // 72 / 0.0254 is 2834.6, truncated. The argument picks the wanted unit: 1 is per inch, 2 per
    // metre.
    EXPECT_EQ(r.Horizontal(2), 2834);
    EXPECT_EQ(r.Vertical(2), 11811);
    EXPECT_EQ(r.Horizontal(1), 72);
    EXPECT_EQ(r.Horizontal(3), 0);
    r.unit = OvkBGResolution::kPerMetre;
    r.horizontal = 2835;
    r.vertical = -2835;
    // 2835 × 0.0254 is 72.009.
    EXPECT_EQ(r.Horizontal(1), 72);
    EXPECT_EQ(r.Vertical(1), -72) << "truncated toward zero";
    EXPECT_EQ(r.Horizontal(2), 2835);
    r.unit = 0;
    EXPECT_EQ(r.Horizontal(1), 0);
    EXPECT_EQ(r.Vertical(2), 0);
    r.unit = OvkBGResolution::kPerInch;
    r.horizontal = 0x7FFFFFFF;
    EXPECT_EQ(r.Horizontal(2), 0x7FFFFFFF) << "saturated, not wrapped";
}
