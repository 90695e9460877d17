// OvkZDIB: packed-block layout, attaching, rows and pixels. The run-length
// expansion is in OvkZDIBRle.cpp.
#include "OvkZDIB.h"

#include "OvkZDIBLayout.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkz_dib_local {

const DWORD kDefaultPelsPerMetre = 3780;  // 96 dpi

// Each round of m &= m - 1 clears the lowest set bit, so the loop runs once per set bit: 0x07E0
// takes 6 rounds, and 0 takes none.
int CountBits(DWORD m)
{
    int n = 0;
    for (; m; m &= m - 1)
        ++n;
    return n;
}

// The mask must not be 0, or the loop would never meet a set bit and never end; Attach tests for
// that before calling. 0xF800 gives 11.
int LowestBit(DWORD m)
{
    int n = 0;
    while (!(m & 1)) {
        m >>= 1;
        ++n;
    }
    return n;
}

}  // namespace ovkz_dib_local
}  // namespace

// ---------------------------------------------------------------------------
// Layout shared by NewPacked and Reformat

namespace ovkz_dib {

// Rows are padded to whole 32-bit units. Ten pixels at 24 bits are 240 bits: (240 + 31) / 32 = 8
// units, so 32 bytes, of which 30 carry pixels. The 64-bit width keeps the product from wrapping
// for large widths.
long long RowBytes64(long long width, int bitCount)
{
    return (width * bitCount + 31) / 32 * 4;
}

// Works out the sizes for a packed block: 40 header bytes, then masks, palette and pixels. For 101
// x 50 at 8 bits with a full palette, rows are 104 bytes, the image 5200 and the size 40 + 1024 +
// 5200 = 6264. The result is written only on success.
bool ComputeLayout(int width, int height, int bitCount, int parts, int paletteCount, Layout* out)
{
    const bool noMasks = (bitCount & OvkZDIB::kNoMasks) != 0;
    const int bits = bitCount & ~OvkZDIB::kNoMasks;
    // A negative count marks an unsupported depth. 16 bits cannot be combined with kNoMasks, which
    // matches Attach refusing 16-bit blocks that carry no masks.
    int entries = OvkZDIB::DefaultPaletteCount(bits);
    if (entries < 0 || (noMasks && bits == 16) || width < 0)
        return false;
    if (parts != OvkZDIB::kHeaderOnly) {
        if (paletteCount > entries)
            return false;
        // Zero or a negative count keeps the full default palette; Create passes -1 for this.
        if (paletteCount > 0)
            entries = paletteCount;
    }
    const int maskBytes = (!noMasks && (bits == 16 || bits == 32)) ? 12 : 0;
    const long long absHeight = height < 0 ? -static_cast<long long>(height) : height;
    const long long image = absHeight * RowBytes64(width, bits);
    if (image > INT_MAX)
        return false;
    // The masks count in every shape, header-only included, because FillHeader writes them
    // straight after the header whenever maskBytes is set.
    long long size = 40 + maskBytes;
    if (parts == OvkZDIB::kHeaderAndPalette || parts == OvkZDIB::kWholeBitmap)
        size += entries * 4;
    if (parts == OvkZDIB::kWholeBitmap)
        size += image;
    if (size > 0xFFFFFFF0LL)
        return false;
    out->width = width;
    out->height = height;
    out->bits = bits;
    out->maskBytes = maskBytes;
    out->paletteEntries = entries;
    out->imageBytes = static_cast<int>(image);
    out->size = static_cast<unsigned int>(size);
    return true;
}

// Writes the header and, where the layout has them, the three masks; palette and pixels are left
// alone. The block needs room for 40 + maskBytes bytes. biSizeImage gets the full image size even
// if the shape holds no pixels.
void FillHeader(BITMAPINFOHEADER* h, const Layout& l)
{
    using namespace ovkz_dib_local;
    h->biSize = 40;
    h->biWidth = l.width;
    h->biHeight = l.height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(l.bits);
    h->biCompression = l.maskBytes ? BI_BITFIELDS : BI_RGB;
    h->biSizeImage = static_cast<DWORD>(l.imageBytes);
    h->biXPelsPerMeter = kDefaultPelsPerMetre;
    h->biYPelsPerMeter = kDefaultPelsPerMetre;
    h->biClrUsed = static_cast<DWORD>(l.paletteEntries);
    h->biClrImportant = 0;
    if (l.maskBytes) {
        DWORD* masks = reinterpret_cast<DWORD*>(h + 1);
        // Red, green, blue order: 5-6-5 for 16 bits, 8-8-8 for 32 bits. Attach assigns the bits
        // left over to a fourth channel.
        if (l.bits == 16) {
            masks[0] = 0xF800;
            masks[1] = 0x07E0;
            masks[2] = 0x001F;
        } else {
            masks[0] = 0xFF0000;
            masks[1] = 0x00FF00;
            masks[2] = 0x0000FF;
        }
    }
}

}  // namespace ovkz_dib

// ---------------------------------------------------------------------------
// Class operations

int OvkZDIB::CalcRowBytes(int width, int bitCount)
{
    long long r = ovkz_dib::RowBytes64(width, bitCount & ~kNoMasks);
    // Results outside the int range are clamped, not wrapped: 300,000,000 pixels at 64 bits would
    // need 2,400,000,000 bytes and give INT_MAX.
    return r > INT_MAX ? INT_MAX : (r < INT_MIN ? INT_MIN : static_cast<int>(r));
}

int OvkZDIB::ImageBytes(int width, int height, int bitCount)
{
    long long absHeight = height < 0 ? -static_cast<long long>(height) : height;
    long long r = absHeight * ovkz_dib::RowBytes64(width, bitCount & ~kNoMasks);
    return r > INT_MAX ? INT_MAX : (r < INT_MIN ? INT_MIN : static_cast<int>(r));
}

bool OvkZDIB::IsRLE(const void* header)
{
    if (!header)
        return false;
    DWORD c = static_cast<const BITMAPINFOHEADER*>(header)->biCompression;
    return c == BI_RLE8 || c == BI_RLE4;
}

// Entries of a full palette, 0 for depths that have none and -1 for unsupported depths.
// ComputeLayout and Attach use the -1 as their depth check.
int OvkZDIB::DefaultPaletteCount(int bitCount)
{
    switch (bitCount & ~kNoMasks) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    case 16:
    case 24:
    case 32:
    case 48:
    case 64:
        return 0;
    default:
        return -1;
    }
}

// A coloursUsed of 0 means the full palette, as in biClrUsed. At 8 bits, 16 gives 16 while 300
// gives -1; at 24 bits the default is 0, so anything but 0 gives -1.
int OvkZDIB::PaletteCount(int bitCount, int coloursUsed)
{
    int def = DefaultPaletteCount(bitCount);
    if (def < 0)
        return -1;
    if (coloursUsed == 0)
        return def;
    if (coloursUsed >= 1 && coloursUsed <= def)
        return coloursUsed;
    return -1;
}

// Unlike its neighbours this does not strip kNoMasks, so a flagged 32 no longer compares equal to
// 32 and gives 0.
int OvkZDIB::MaskBytes(int bitCount)
{
    return (bitCount == 16 || bitCount == 32) ? 12 : 0;
}

// Allocates and fills in a block that the caller owns and releases with FreePacked. extraBytes
// adds room behind the layout; it is counted in totalSize but not recorded in the header. On
// failure the result is null and totalSize is 0.
BITMAPINFOHEADER* OvkZDIB::NewPacked(int width, int height, int bitCount, int parts, int paletteCount,
                                     unsigned int* totalSize, unsigned int extraBytes)
{
    if (totalSize)
        *totalSize = 0;
    ovkz_dib::Layout l;
    if (!ComputeLayout(width, height, bitCount, parts, paletteCount, &l))
        return nullptr;
    unsigned long long size = static_cast<unsigned long long>(l.size) + extraBytes;
    if (size > 0xFFFFFFFFULL)
        return nullptr;
    // Zeroed, so that no stale heap bytes reach a file or the screen.
    BITMAPINFOHEADER* h = static_cast<BITMAPINFOHEADER*>(calloc(1, static_cast<size_t>(size)));
    if (!h)
        return nullptr;
    ovkz_dib::FillHeader(h, l);
    if (totalSize)
        *totalSize = static_cast<unsigned int>(size);
    return h;
}

bool OvkZDIB::FreePacked(void* block)
{
    if (!block)
        return false;
    free(block);
    return true;
}

// ---------------------------------------------------------------------------
// The object

OvkZDIB::~OvkZDIB()
{
    free(m_owned);
}

// Resets the view of the current block but leaves m_owned alone, so callers must free or keep that
// block themselves.
void OvkZDIB::Clear()
{
    m_header = nullptr;
    m_info = nullptr;
    m_bits = nullptr;
    m_palette = nullptr;
    m_masks = nullptr;
    m_rowBytes = 0;
    m_imageBytes = 0;
    m_totalBytes = 0;
    m_maskBytes = 0;
    m_paletteCount = 0;
    for (int i = 0; i < 4; ++i)
        m_channelBits[i] = m_channelShift[i] = 0;
}

// Makes the object a view of an existing packed block, without copying it or taking ownership: the
// block must outlive the view, and the setters write into it. A blockSize of 0 means the length is
// unknown and skips the size checks.
bool OvkZDIB::Attach(const void* block, unsigned int blockSize)
{
    if (!block)
        return false;
    BITMAPINFOHEADER* h = static_cast<BITMAPINFOHEADER*>(const_cast<void*>(block));
    if (blockSize != 0 && blockSize < 40)
        return false;
    // Run-length data has no fixed row size, so row addressing could not work on it. The header
    // must be exactly 40 bytes because masks and palette are located right behind it.
    if (h->biCompression == BI_RLE8 || h->biCompression == BI_RLE4 || h->biSize != 40)
        return false;
    // INT_MIN is refused because GetAbsHeight negates the height as an int, and its positive
    // counterpart does not fit.
    if (h->biWidth < 1 || h->biHeight == 0 || h->biHeight == INT_MIN)
        return false;
    const int bits = h->biBitCount;
    if (DefaultPaletteCount(bits) < 0)
        return false;
    const long long rowBytes = ovkz_dib::RowBytes64(h->biWidth, bits);
    const long long absHeight = h->biHeight < 0 ? -static_cast<long long>(h->biHeight) : h->biHeight;
    const long long image = rowBytes * absHeight;
    if (image > INT_MAX)
        return false;
    // An uncompressed header may leave biSizeImage at 0 or any other value; with masks it has to
    // match the computed size exactly.
    if (h->biCompression != BI_RGB && h->biSizeImage != static_cast<DWORD>(image))
        return false;
    if (h->biClrUsed > INT_MAX)
        return false;
    const int palette = PaletteCount(bits, static_cast<int>(h->biClrUsed));
    if (palette < 0)
        return false;
    const int maskBytes = h->biCompression == BI_BITFIELDS ? 12 : 0;
    if (bits == 16 && !maskBytes)
        return false;
    if (h->biCompression != BI_RGB && h->biCompression != BI_BITFIELDS)
        return false;
    const long long total = 40 + maskBytes + palette * 4LL + image;
    if (total > 0xFFFFFFFFLL || (blockSize != 0 && total > blockSize))
        return false;

    int channelBits[4] = {}, channelShift[4] = {};
    DWORD* masks = nullptr;
    if (maskBytes) {
        masks = reinterpret_cast<DWORD*>(h + 1);
        // Bits that no colour mask claims become the alpha channel. For 8-8-8 in 32 bits that is
        // 0xFF000000, with 8 bits and shift 24; for 5-6-5 nothing is left once the upper half is
        // cut off, so count and shift stay 0.
        DWORD alpha = ~(masks[0] | masks[1] | masks[2]);
        if (bits == 16)
            alpha &= 0xFFFF;
        const DWORD all[4] = {masks[0], masks[1], masks[2], alpha};
        for (int i = 0; i < 4; ++i) {
            channelBits[i] = ovkz_dib_local::CountBits(all[i]);
            if (all[i])
                channelShift[i] = ovkz_dib_local::LowestBit(all[i]);
        }
    }

    // Members change only from here on, after the last check, so a refused block leaves the
    // previous view intact. m_owned is not touched either: an owned block stays allocated while
    // the object views another one.
    m_header = h;
    m_info = reinterpret_cast<BITMAPINFO*>(h);
    m_masks = masks;
    m_maskBytes = maskBytes;
    m_paletteCount = palette;
    // With no palette entries this points at the first pixel, so palette access has to be bounded
    // by m_paletteCount, not by a null test.
    m_palette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<unsigned char*>(h) + 40 + maskBytes);
    m_bits = reinterpret_cast<unsigned char*>(m_palette) + palette * 4;
    m_rowBytes = static_cast<int>(rowBytes);
    m_imageBytes = static_cast<int>(image);
    m_totalBytes = static_cast<unsigned int>(total);
    for (int i = 0; i < 4; ++i) {
        m_channelBits[i] = channelBits[i];
        m_channelShift[i] = channelShift[i];
    }
    return true;
}

// The old block is freed first, so a failure leaves the object empty instead of restoring the
// former bitmap. A width or height of 0 passes NewPacked but is refused by Attach, and the new
// block is freed again.
bool OvkZDIB::Create(int width, int height, int bitCount)
{
    free(m_owned);
    m_owned = nullptr;
    Clear();
    unsigned int size = 0;
    BITMAPINFOHEADER* block = NewPacked(width, height, bitCount, kWholeBitmap, -1, &size, m_spareBytes);
    if (!block)
        return false;
    if (!Attach(block, size)) {
        free(block);
        return false;
    }
    m_owned = block;
    return true;
}

bool OvkZDIB::FreeOwned()
{
    if (!m_owned)
        return false;
    // The view is cleared only if it shows the owned block; a view of a caller's block stays
    // valid.
    if (static_cast<void*>(m_header) == m_owned)
        Clear();
    free(m_owned);
    m_owned = nullptr;
    return true;
}

// Gives the owned block a new shape in place, without allocating. Only header and masks are
// rewritten; existing palette and pixel bytes are not converted to the new format.
bool OvkZDIB::Reformat(int width, int height, int bitCount, int parts, int paletteCount, unsigned int extraBytes)
{
    if (!m_header || m_totalBytes == 0 || !m_owned)
        return false;
    const unsigned long long capacity = static_cast<unsigned long long>(m_totalBytes) + m_spareBytes;
    ovkz_dib::Layout l;
    if (!ovkz_dib::ComputeLayout(width, height, bitCount, parts, paletteCount, &l))
        return false;
    // This has to come before FillHeader: a shape that does not fit is refused while the old
    // header is still whole.
    if (capacity < static_cast<unsigned long long>(l.size) + extraBytes)
        return false;
    BITMAPINFOHEADER* h = static_cast<BITMAPINFOHEADER*>(m_owned);
    ovkz_dib::FillHeader(h, l);
    // No block size is passed, since Attach computes the total with palette and pixels, which a
    // header-only shape may not have room for. If it fails, the view is cleared but m_owned
    // remains for the destructor to free.
    if (!Attach(h)) {
        Clear();
        return false;
    }
    // A header-only or header-and-palette shape has no pixels in the block:
    // the caller points the bits at its own (SetBits).
    if (m_totalBytes > capacity)
        m_bits = nullptr;
    m_spareBytes = static_cast<unsigned int>(capacity - l.size);
    return true;
}

// The four bytes are copied unchanged in RGBQUAD order, so on Windows the value reads 0x00RRGGBB
// with blue in the lowest byte.
bool OvkZDIB::SetPaletteEntry(int index, unsigned int rgbquad)
{
    if (!m_header || !m_palette || index < 0 || index >= m_paletteCount)
        return false;
    memcpy(&m_palette[index], &rgbquad, 4);
    return true;
}

bool OvkZDIB::GetPaletteEntry(int index, unsigned int* rgbquad) const
{
    if (!m_header || !m_palette || !rgbquad || index < 0 || index >= m_paletteCount)
        return false;
    memcpy(rgbquad, &m_palette[index], 4);
    return true;
}

// Indexes 0 to 2 are red, green and blue. The result is 0 if the block has no masks; alpha is
// derived, not stored, so index 3 gives 0 too.
unsigned int OvkZDIB::GetBitMask(int index) const
{
    if (!m_header || !m_masks || index < 0 || index > 2)
        return 0;
    return m_masks[index];
}

bool OvkZDIB::SetBitMask(int index, unsigned int value)
{
    if (!m_header || !m_masks || index < 0 || index > 2)
        return false;
    m_masks[index] = value;
    return true;
}

// Changes only the bookkeeping, including biSizeImage in the block itself: no pixel moves and
// nothing is reallocated, so the stride has to fit the memory behind the bits. A return of 0 means
// refused.
int OvkZDIB::SetRowBytes(int stride)
{
    if (!m_header || stride == 0)
        return 0;
    long long image = static_cast<long long>(stride) * GetAbsHeight();
    if (image > INT_MAX || image < INT_MIN)
        return 0;
    m_rowBytes = stride;
    m_imageBytes = static_cast<int>(image);
    m_header->biSizeImage = static_cast<DWORD>(m_imageBytes);
    m_totalBytes = static_cast<unsigned int>(40 + m_maskBytes + m_paletteCount * 4 +
                                             static_cast<long long>(m_imageBytes));
    return stride;
}

// The object never frees this pointer; the caller keeps the memory alive. The next successful
// Attach points the bits back into its block.
void OvkZDIB::SetBits(void* bits)
{
    if (m_header)
        m_bits = static_cast<unsigned char*>(bits);
}

// Flag 1 adds the palette and flag 2 the masks. A full 8-bit palette with flag 1 gives 40 + 1024 =
// 1064; a 32-bit block with masks and flag 2 gives 52.
int OvkZDIB::GetHeaderSize(int flags) const
{
    if (!m_header)
        return -1;
    int size = static_cast<int>(m_header->biSize);
    if (flags & 1)
        size += m_paletteCount * 4;
    if ((flags & 2) && m_header->biCompression == BI_BITFIELDS)
        size += 12;
    return size;
}

bool OvkZDIB::GetInfo(int* width, int* height, int* bitCount) const
{
    if (!m_header)
        return false;
    if (width)
        *width = m_header->biWidth;
    if (height)
        *height = m_header->biHeight;
    if (bitCount)
        *bitCount = m_header->biBitCount;
    return true;
}

int OvkZDIB::GetAbsHeight() const
{
    if (!m_header)
        return 0;
    return m_header->biHeight < 0 ? -m_header->biHeight : m_header->biHeight;
}

bool OvkZDIB::SetResolution(unsigned int dpiX, unsigned int dpiY)
{
    if (!m_header)
        return false;
    // There are 10000 / 254 inches in a metre. The division truncates, so 96 dpi is stored as
    // 3779; GetResolution adds 5000 to round to nearest and gets 96 back.
    m_header->biXPelsPerMeter = static_cast<LONG>(static_cast<unsigned long long>(dpiX) * 10000 / 254);
    m_header->biYPelsPerMeter = static_cast<LONG>(static_cast<unsigned long long>(dpiY) * 10000 / 254);
    return true;
}

bool OvkZDIB::GetResolution(unsigned int* dpiX, unsigned int* dpiY) const
{
    if (!m_header)
        return false;
    if (dpiX)
        *dpiX = static_cast<unsigned int>(
            (static_cast<unsigned long long>(static_cast<DWORD>(m_header->biXPelsPerMeter)) * 254 + 5000) / 10000);
    if (dpiY)
        *dpiY = static_cast<unsigned int>(
            (static_cast<unsigned long long>(static_cast<DWORD>(m_header->biYPelsPerMeter)) * 254 + 5000) / 10000);
    return true;
}

// Row 0 is the top of the picture in both orientations. A positive height stores the bottom row
// first, so with 50 rows y = 0 is stored row 49; a negative height stores rows from the top down.
unsigned char* OvkZDIB::GetRowPtr(int y) const
{
    if (!m_header || !m_bits || y < 0 || y >= GetAbsHeight())
        return nullptr;
    long long row = m_header->biHeight < 0 ? y : static_cast<long long>(m_header->biHeight) - 1 - y;
    return m_bits + row * m_rowBytes;
}

// Copies the whole stride, padding included, so the source must hold m_rowBytes bytes: 32, not 30,
// for ten 24-bit pixels. GetRow needs the same room at its destination.
bool OvkZDIB::SetRow(int y, const void* source)
{
    unsigned char* row = GetRowPtr(y);
    if (!row || !source || m_rowBytes <= 0)
        return false;
    memcpy(row, source, m_rowBytes);
    return true;
}

bool OvkZDIB::GetRow(int y, void* destination) const
{
    const unsigned char* row = GetRowPtr(y);
    if (!row || !destination || m_rowBytes <= 0)
        return false;
    memcpy(destination, row, m_rowBytes);
    return true;
}

// Gives the stored value without palette or mask conversion. Up to 8 bits, out receives one byte
// holding the index; above that it needs bitCount / 8 bytes, up to 8.
bool OvkZDIB::GetPixelRaw(int x, int y, void* out) const
{
    const unsigned char* row = GetRowPtr(y);
    if (!row || !out || x < 0 || x >= m_header->biWidth)
        return false;
    unsigned char* o = static_cast<unsigned char*>(out);
    switch (m_header->biBitCount) {
    // The leftmost pixel sits in the highest bit: x = 10 reads byte 1, shifted right by 5. At 4
    // bits, even x likewise takes the high half of the byte.
    case 1:
        *o = (row[x / 8] >> (7 - x % 8)) & 1;
        return true;
    case 4:
        *o = (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
        return true;
    case 8:
        *o = row[x];
        return true;
    case 16:
        memcpy(o, row + 2LL * x, 2);
        return true;
    case 24:
        memcpy(o, row + 3LL * x, 3);
        return true;
    case 32:
        memcpy(o, row + 4LL * x, 4);
        return true;
    case 48:
        memcpy(o, row + 6LL * x, 6);
        return true;
    case 64:
        memcpy(o, row + 8LL * x, 8);
        return true;
    default:
        return false;
    }
}

// Converts a pixel of any supported depth to one value with blue in the low byte, then green, red
// and the fourth channel on top.
bool OvkZDIB::GetPixelRGB(int x, int y, unsigned int* out) const
{
    const unsigned char* row = GetRowPtr(y);
    if (!row || !out || x < 0 || x >= m_header->biWidth)
        return false;
    const int bits = m_header->biBitCount;
    if (bits == 1 || bits == 4 || bits == 8) {
        int index = bits == 1   ? (row[x / 8] >> (7 - x % 8)) & 1
                    : bits == 4 ? ((x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4)
                                : row[x];
        unsigned int value = 0;
        // An index beyond a shortened palette gives 0, and the call still succeeds.
        if (m_palette && index < m_paletteCount)
            memcpy(&value, &m_palette[index], 4);
        *out = value;
        return true;
    }
    if (bits == 16 || (bits == 32 && m_header->biCompression != BI_RGB)) {
        DWORD pixel = 0;
        memcpy(&pixel, row + static_cast<long long>(x) * (bits / 8), bits / 8);
        DWORD m[4] = {0, 0, 0, 0};
        if (m_masks) {
            m[0] = m_masks[0];
            m[1] = m_masks[1];
            m[2] = m_masks[2];
            m[3] = ~(m[0] | m[1] | m[2]);
            if (bits == 16)
                m[3] &= 0xFFFF;
        }
        unsigned int channel[4];
        for (int i = 0; i < 4; ++i) {
            // The channel is moved down to bit 0 and then scaled to 8 bits by shifting. A full
            // 5-bit red, 0xF800, becomes 31 and then 31 << 3 = 248, so narrow channels do not
            // reach 255.
            unsigned int v = (pixel & m[i]) >> m_channelShift[i];
            int b = m_channelBits[i];
            // Masks wider than 8 bits keep their top 8 bits.
            v = b <= 8 ? v << (8 - b) : v >> (b - 8);
            channel[i] = v & 0xFF;
        }
        *out = (channel[3] << 24) | (channel[0] << 16) | (channel[1] << 8) | channel[2];
        return true;
    }
    switch (bits) {
    case 24:
        *out = row[3LL * x] | (row[3LL * x + 1] << 8) | (row[3LL * x + 2] << 16);
        return true;
    case 32:
        memcpy(out, row + 4LL * x, 4);
        return true;
    case 48:
    case 64: {
        const int samples = bits / 16;
        unsigned int value = 0;
        for (int i = 0; i < samples; ++i) {
            unsigned int s = row[static_cast<long long>(x) * bits / 8 + 2 * i] |
                             (row[static_cast<long long>(x) * bits / 8 + 2 * i + 1] << 8);
            // Samples below 4096 are divided by 16 and larger ones saturate: 2048 gives 128, 4095
            // gives 255, and so does everything above. The first sample lands in the lowest byte.
            value |= (s < 4096 ? s / 16 : 255) << (8 * i);
        }
        *out = value;
        return true;
    }
    default:
        return false;
    }
}

// Failure also returns 0, which looks the same as a black pixel; use the other overload where the
// difference matters.
unsigned int OvkZDIB::GetPixelRGB(int x, int y) const
{
    unsigned int value = 0;
    return GetPixelRGB(x, y, &value) ? value : 0;
}

// Prepares a scan by storing a start pointer and a signed step. fromRow must be an existing row,
// while toRow may equal the height.
bool OvkZDIB::BeginRowScan(int fromRow, int toRow)
{
    const int h = GetAbsHeight();
    if (!m_header || fromRow < 0 || fromRow >= h || toRow < 0 || toRow > h)
        return false;
    m_scanRow = fromRow;
    m_scanEnd = toRow;
    m_scanPtr = GetRowPtr(fromRow);
    // The next row down the picture lies at a higher address only for top-down bitmaps, so
    // bottom-up ones step by the negated stride. A scan that runs upwards flips the sign once
    // more.
    int step = m_header->biHeight < 0 ? m_rowBytes : -m_rowBytes;
    if (fromRow > toRow)
        step = -step;
    m_scanStep = step;
    return true;
}
