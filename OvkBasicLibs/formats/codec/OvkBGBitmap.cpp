// Bitmap header, masks, palette and resolution records of the codecs.
#include "OvkBGBitmap.h"

#include "OvkZByteOrder.h"
#include "OvkZDIB.h"

#include <limits.h>
#include <math.h>
#include <new>
#include <string.h>

// ---------------------------------------------------------------------------
// OvkBGInfoHeader

void OvkBGInfoHeader::Set(int width, int height, int bitCount)
{
    // A negative width is stored as its size. INT_MIN has no positive int counterpart, so it
    // becomes INT_MAX instead of overflowing in the negation.
    const int absWidth = width == INT_MIN ? INT_MAX : (width < 0 ? -width : width);
    biSize = 40;
    biWidth = absWidth;
    // The height keeps its sign because in a bitmap header it gives the row order: positive is
    // bottom row first, negative is top row first.
    biHeight = height;
    biPlanes = 1;
    biBitCount = static_cast<WORD>(bitCount);
    // BI_BITFIELDS means that three masks follow the 40 header bytes, so a buffer for 16 or 32
    // bits must be sized with HeaderBytes.
    biCompression = (bitCount == 16 || bitCount == 32) ? BI_BITFIELDS : BI_RGB;
    biSizeImage = static_cast<DWORD>(ImageSize(absWidth, height, bitCount));
    biXPelsPerMeter = 3779;  // 96 dots per inch
    biYPelsPerMeter = 3779;
    biClrUsed = 0;
    biClrImportant = 0;
}

int OvkBGInfoHeader::RowBytes(int width, int bitCount)
{
    return OvkZDIB::CalcRowBytes(width, bitCount);
}

int OvkBGInfoHeader::ImageSize(int width, int height, int bitCount)
{
    return OvkZDIB::ImageBytes(width, height, bitCount);
}

int OvkBGInfoHeader::HeaderBytes(int bitCount, int paletteEntries)
{
    return 40 + OvkZDIB::MaskBytes(bitCount) + 4 * paletteEntries;
}

// ---------------------------------------------------------------------------
// OvkBGColorMasks

void OvkBGColorMasks::Set(int bitCount)
{
    // 16 bits gets 5-6-5 masks; other depths get one byte per colour, with blue lowest.
    if (bitCount == 16) {
        red = 0xF800;
        green = 0x07E0;
        blue = 0x001F;
    } else {
        red = 0xFF0000;
        green = 0x00FF00;
        blue = 0x0000FF;
    }
}

// Writes 12 bytes, red first, then green and blue, as bit-field bitmaps expect after the header.
void OvkBGColorMasks::Write(void* destination) const
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    OvkZByteOrder::PutUInt32(out, red, false);
    OvkZByteOrder::PutUInt32(out + 4, green, false);
    OvkZByteOrder::PutUInt32(out + 8, blue, false);
}

// ---------------------------------------------------------------------------
// OvkBGPaletteEntry

void OvkBGPaletteEntry::Set(BYTE b, BYTE g, BYTE r, BYTE x)
{
    blue = b;
    green = g;
    red = r;
    reserved = x;
}

// Relies on an entry being exactly the four bytes blue, green, red, reserved in memory. Another
// field or a virtual method would break this copy, CopyTo and CopyOut.
void OvkBGPaletteEntry::CopyFrom(const void* bytes)
{
    memcpy(this, bytes, 4);
}

void OvkBGPaletteEntry::CopyTo(void* bytes) const
{
    memcpy(bytes, this, 4);
}

DWORD OvkBGPaletteEntry::Value() const
{
    // Blue 0x10, green 0x20, red 0x30 and reserved 0 give 0x00302010. The cast on reserved keeps
    // values from 128 up out of the sign bit of an int.
    return blue | (green << 8) | (red << 16) | (static_cast<DWORD>(reserved) << 24);
}

void OvkBGPaletteEntry::SetValue(DWORD value)
{
    Set(static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
        static_cast<BYTE>(value >> 24));
}

// ---------------------------------------------------------------------------
// OvkBGPalette

void OvkBGPalette::Free()
{
    delete[] m_entries;
    m_entries = nullptr;
    m_count = 0;
}

// The old entries are freed first, so bytes must not point into this palette. Null bytes give
// cleared entries; fewer than 4 bytes or a failed allocation leave the palette empty. A trailing
// part entry is dropped: 10 bytes make 2 entries.
void OvkBGPalette::SetBytes(const void* bytes, int byteCount)
{
    Free();
    if (byteCount < 4)
        return;
    const int count = byteCount / 4;
    m_entries = new (std::nothrow) OvkBGPaletteEntry[count];  // cleared by their initialisers
    if (!m_entries)
        return;
    // Set only once the array exists, so a count above 0 means that m_entries can be read.
    m_count = count;
    if (bytes) {
        const unsigned char* in = static_cast<const unsigned char*>(bytes);
        for (int i = 0; i < count; ++i)
            m_entries[i].CopyFrom(in + 4 * i);
    }
}

void OvkBGPalette::SetValues(const DWORD* values, int count)
{
    // The upper bound keeps count * 4 within an int.
    if (count < 1 || count > INT_MAX / 4) {
        Free();
        return;
    }
    SetBytes(nullptr, count * 4);
    // Loops to m_count, not count, because a failed allocation in SetBytes leaves m_count at 0.
    if (values)
        for (int i = 0; i < m_count; ++i)
            m_entries[i].SetValue(values[i]);
}

void OvkBGPalette::CopyOut(void* destination) const
{
    if (destination && m_count > 0)
        memcpy(destination, m_entries, static_cast<size_t>(m_count) * 4);
}

BYTE OvkBGPalette::Component(int index, int component) const
{
    if (index < 0 || index >= m_count || component < 0 || component > 3)
        return 0;
    const OvkBGPaletteEntry& e = m_entries[index];
    return component == 0 ? e.blue : component == 1 ? e.green : component == 2 ? e.red : e.reserved;
}

void OvkBGPalette::SetEntry(int index, DWORD value)
{
    if (index >= 0 && index < m_count)
        m_entries[index].SetValue(value);
}

DWORD OvkBGPalette::GetEntry(int index) const
{
    return index >= 0 && index < m_count ? m_entries[index].Value() : 0;
}

// ---------------------------------------------------------------------------
// OvkBGResolution

int OvkBGResolution::Convert(int value, int wantedUnit) const
{
    double v;
    if (unit == kPerInch && wantedUnit == kPerInch)
        return value;
    if (unit == kPerMetre && wantedUnit == kPerMetre)
        return value;
    if (unit == kPerInch && wantedUnit == kPerMetre)
        v = value * 39.37007874015748;
    else if (unit == kPerMetre && wantedUnit == kPerInch)
        v = value * 0.0254;
    else
        return 0;
    // The fraction is dropped: 96 per inch is 3779.5 per metre and becomes 3779, the value
    // OvkBGInfoHeader::Set writes.
    v = trunc(v);
    // The clamp comes before the cast, since casting a double outside the int range is undefined.
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}
