#ifndef OVKBGBITMAP_H
#define OVKBGBITMAP_H
// The bitmap records that the codecs exchange: the 40-byte header, the three
// colour masks of bit-field pixels, palette entries and palettes, and the
// resolution record with its unit conversion. Header, masks and entries have
// the in-memory layout of BITMAPINFOHEADER, three DWORDs and RGBQUAD, so
// encoders write them to files as they are.
#include <windows.h>

struct OvkBGInfoHeader : BITMAPINFOHEADER {
    OvkBGInfoHeader() : BITMAPINFOHEADER() { }

    // Size 40, |width|, height unchanged, planes 1, compression 3 for 16 and
    // 32 bits (else 0), image size |height| × row bytes, 3779 pixels per
    // metre (96 dpi) both ways, no colours used or important.
    void Set(int width, int height, int bitCount);
    int GetWidth() const { return biWidth; }
    int GetHeight() const { return biHeight < 0 ? -biHeight : biHeight; }  // absolute
    int GetRowBytes() const { return RowBytes(biWidth, biBitCount); }
    int GetImageSize() const { return ImageSize(biWidth, biHeight, biBitCount); }

    // (width × bits + 31) / 32 × 4 and |height| times that, the OvkZDIB rules.
    static int RowBytes(int width, int bitCount);
    static int ImageSize(int width, int height, int bitCount);
    // 40, plus 12 for the masks of 16 and 32 bits, plus 4 per palette entry.
    static int HeaderBytes(int bitCount, int paletteEntries);
};
static_assert(sizeof(OvkBGInfoHeader) == 40, "the header is written to files as it is");

struct OvkBGColorMasks {
    DWORD red = 0;
    DWORD green = 0;
    DWORD blue = 0;

    // 5-6-5 for 16 bits, 8-8-8 for any other count.
    void Set(int bitCount);
    // Twelve bytes, little-endian, red first.
    void Write(void* destination) const;
    static int Size() { return 12; }
};
static_assert(sizeof(OvkBGColorMasks) == 12, "the masks are written to files as they are");

struct OvkBGPaletteEntry {
    BYTE blue = 0;
    BYTE green = 0;
    BYTE red = 0;
    BYTE reserved = 0;

    void Clear() { blue = green = red = reserved = 0; }
    void Set(BYTE b, BYTE g, BYTE r, BYTE x = 0);
    void CopyFrom(const void* bytes);  // four bytes in RGBQUAD order
    void CopyTo(void* bytes) const;
    // Red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
    DWORD Value() const;
    void SetValue(DWORD value);
    static int Size() { return 4; }
};
static_assert(sizeof(OvkBGPaletteEntry) == 4, "an entry is an RGBQUAD");

// An owned array of palette entries.
class OvkBGPalette {
public:
    OvkBGPalette() = default;
    ~OvkBGPalette() { Free(); }
    OvkBGPalette(const OvkBGPalette&) = delete;
    OvkBGPalette& operator=(const OvkBGPalette&) = delete;

    // byteCount / 4 entries (a remainder is ignored) copied from bytes, or
    // cleared when bytes is null; a count below 1 leaves the palette empty,
    // and so does a failure.
    void SetBytes(const void* bytes, int byteCount);
    // count entries from 32-bit values (null: cleared entries).
    void SetValues(const DWORD* values, int count);
    void Resize(int count) { SetBytes(nullptr, count * 4); }
    // Every entry as consecutive four-byte groups.
    void CopyOut(void* destination) const;
    // Component 0..3 (blue, green, red, reserved) of an entry; 0 outside.
    BYTE Component(int index, int component) const;
    // Component n mod 4 of entry n / 4.
    BYTE ByteAt(int n) const { return n < 0 ? 0 : Component(n / 4, n % 4); }
    void SetEntry(int index, DWORD value);  // ignored outside
    DWORD GetEntry(int index) const;        // 0 outside
    int ByteSize() const { return m_count * 4; }
    int Count() const { return m_count; }
    const OvkBGPaletteEntry* Entries() const { return m_entries; }

private:
    void Free();

    OvkBGPaletteEntry* m_entries = nullptr;  // owned
    int m_count = 0;
};

// A resolution: unit 1 per inch, 2 per metre.
struct OvkBGResolution {
    enum { kPerInch = 1, kPerMetre = 2 };

    int unit = 0;
    int horizontal = 0;
    int vertical = 0;

    // The stored value in the wanted unit (truncated toward zero); 0 for an
    // unknown stored or wanted unit.
    int Horizontal(int wantedUnit) const { return Convert(horizontal, wantedUnit); }
    int Vertical(int wantedUnit) const { return Convert(vertical, wantedUnit); }

private:
    int Convert(int value, int wantedUnit) const;
};
static_assert(sizeof(OvkBGResolution) == 12, "three 32-bit values");

#endif
