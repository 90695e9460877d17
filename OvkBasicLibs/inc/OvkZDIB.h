#ifndef OVKZDIB_H
#define OVKZDIB_H
// A device-independent bitmap in the Windows packed layout (40-byte header,
// masks for BI_BITFIELDS, colour table, pixels, spare bytes), and the class
// operations on packed blocks that the format layer uses. The object either
// owns a block it allocated (freed with it) or describes a caller's block.
#include <windows.h>

class OvkZDIB {
public:
    // Bit 15 of a bit count passed in: a plain 32-bit bitmap without masks.
    static const int kNoMasks = 0x8000;
    // What NewPacked lays out: the header, plus the colour table, plus the pixels.
    enum Parts { kHeaderOnly = 0, kHeaderAndPalette = 1, kWholeBitmap = 2 };

    OvkZDIB() = default;
    virtual ~OvkZDIB();
    OvkZDIB(const OvkZDIB&) = delete;
    OvkZDIB& operator=(const OvkZDIB&) = delete;

    // A new owned bitmap (header, masks, default palette, pixels and the
    // current spare bytes). The previous owned block is freed first; on
    // failure the object holds no bitmap.
    virtual bool Create(int width, int height, int bitCount);
    // Row y counted from the top of the picture; null outside.
    virtual unsigned char* GetRowPtr(int y) const;

    // Describes a packed block that stays the caller's. RLE blocks, header
    // sizes other than 40, invalid palettes and 16-bit bitmaps without masks
    // are refused. With blockSize given, a bitmap whose rows do not fit in it
    // is refused too. A refused block leaves the object as it was.
    bool Attach(const void* block, unsigned int blockSize = 0);
    bool IsValid() const { return m_header != nullptr; }
    bool FreeOwned();
    // Rewrites the owned block in place for a new shape when it fits.
    bool Reformat(int width, int height, int bitCount, int parts, int paletteCount, unsigned int extraBytes);

    bool SetPaletteEntry(int index, unsigned int rgbquad);
    bool GetPaletteEntry(int index, unsigned int* rgbquad) const;
    unsigned int GetBitMask(int index) const;
    bool SetBitMask(int index, unsigned int value);
    int SetRowBytes(int stride);
    int GetRowBytes() const { return m_header ? m_rowBytes : 0; }
    void SetBits(void* bits);
    unsigned char* GetBits() const { return m_bits; }
    int GetHeaderSize(int flags) const;
    bool GetInfo(int* width, int* height, int* bitCount) const;
    int GetWidth() const { return m_header ? m_header->biWidth : 0; }
    int GetHeight() const { return m_header ? m_header->biHeight : 0; }
    int GetAbsHeight() const;
    int GetBitCount() const { return m_header ? m_header->biBitCount : 0; }
    bool SetResolution(unsigned int dpiX, unsigned int dpiY);
    bool GetResolution(unsigned int* dpiX, unsigned int* dpiY) const;
    bool SetRow(int y, const void* source);
    bool GetRow(int y, void* destination) const;
    // The pixel as stored (1 to 8 bytes by bit count); false outside the bitmap.
    bool GetPixelRaw(int x, int y, void* out) const;
    // The pixel as 0xAARRGGBB; false outside the bitmap or for a bit count
    // it cannot read. The value form answers 0 then.
    bool GetPixelRGB(int x, int y, unsigned int* out) const;
    unsigned int GetPixelRGB(int x, int y) const;
    bool BeginRowScan(int fromRow, int toRow);

    BITMAPINFOHEADER* GetHeader() const { return m_header; }
    BITMAPINFO* GetInfoBlock() const { return m_info; }
    RGBQUAD* GetPalette() const { return m_palette; }
    int GetPaletteCount() const { return m_header ? m_paletteCount : 0; }
    int GetImageBytes() const { return m_imageBytes; }
    unsigned int GetTotalBytes() const { return m_totalBytes; }
    unsigned int GetSpareBytes() const { return m_spareBytes; }
    void SetSpareBytes(unsigned int bytes) { m_spareBytes = bytes; }
    bool OwnsBlock() const { return m_owned != nullptr; }
    // Border record (left, top, right, bottom), zero until set: the columns
    // and rows of the block that are not picture, such as the padding of rows
    // decoded in whole blocks. Only stored; nothing here reads it.
    void SetBorder(int left, int top, int right, int bottom)
    {
        m_border[0] = left;
        m_border[1] = top;
        m_border[2] = right;
        m_border[3] = bottom;
    }
    void GetBorder(int* left, int* top, int* right, int* bottom) const
    {
        *left = m_border[0];
        *top = m_border[1];
        *right = m_border[2];
        *bottom = m_border[3];
    }

    // Class operations on packed blocks.
    static int CalcRowBytes(int width, int bitCount);
    static int ImageBytes(int width, int height, int bitCount);
    static bool IsRLE(const void* header);
    static int DefaultPaletteCount(int bitCount);
    static int PaletteCount(int bitCount, int coloursUsed);
    static int MaskBytes(int bitCount);
    static int PaletteBytes(int count) { return count * 4; }
    // A new block (free it with FreePacked), null for an unsupported bit
    // count, a palette count above the default, a size that does not fit in
    // 32 bits, or no memory. The colour table and pixels start zeroed.
    static BITMAPINFOHEADER* NewPacked(int width, int height, int bitCount, int parts, int paletteCount,
                                       unsigned int* totalSize = nullptr, unsigned int extraBytes = 0);
    // Expands an RLE8 or RLE4 bitmap into the uncompressed destination
    // block, which must hold a header, the palette and the pixels of the
    // source's shape. The compressed data are dataLength bytes at data (null:
    // right behind the source's colour table; a negative length: the
    // source's image size). False for a header it cannot expand and for data
    // that end before an end-of-bitmap code or the end of the last row; no
    // byte outside the data or the destination rows is touched.
    static bool DecodeRLE(const void* source, void* destination, const void* data = nullptr, int dataLength = -1);
    static bool FreePacked(void* block);

private:
    void Clear();

    void* m_owned = nullptr;               // owned packed block, or null
    BITMAPINFOHEADER* m_header = nullptr;  // attached header; null: no bitmap
    BITMAPINFO* m_info = nullptr;          // the same seen as BITMAPINFO
    unsigned char* m_bits = nullptr;
    RGBQUAD* m_palette = nullptr;
    DWORD* m_masks = nullptr;  // red, green, blue masks in the block, or null
    int m_rowBytes = 0;
    int m_imageBytes = 0;
    unsigned int m_totalBytes = 0;
    int m_maskBytes = 0;
    int m_paletteCount = 0;
    int m_channelBits[4] = {};   // set bits of red, green, blue, alpha masks
    int m_channelShift[4] = {};  // lowest set bit of each

public:
    // Row scan state set by BeginRowScan; users advance it themselves.
    int m_scanRow = 0;
    int m_scanEnd = 0;
    unsigned char* m_scanPtr = nullptr;
    int m_scanStep = 0;

private:
    unsigned int m_spareBytes = 0;  // bytes of the owned block behind the bitmap
    int m_border[4] = {};           // left, top, right, bottom
};

#endif
