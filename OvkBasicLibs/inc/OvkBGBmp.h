#ifndef OVKBGBMP_H
#define OVKBGBMP_H
// BMP reader (Windows and OS/2 bitmaps, uncompressed, bit fields, RLE8 and
// RLE4) and BMP writer (Windows bitmaps), the built-in members of the
// format registry for the extension "bmp". The reader hands over the file's
// own pixel layout without conversion; the writer stores rows bottom row
// first whatever order they arrive in.
#include "OvkBGIO.h"

class OvkBGFioBase;
class OvkZDIB;

// File layer code for a file that is not a usable bitmap.
enum { kOvkBGBmpNotUsable = -10202 };

// What the head of a BMP file (the 14-byte file header and the information
// header) says, checked against the file's size. One parse serves the BMP
// reader, the codec library's BMP decoder and the BMP size probe.
struct OvkBGBmpLayout {
    bool core = false;  // OS/2 core header (12 bytes)
    int width = 0;
    int height = 0;  // signed: negative for rows stored top row first
    int bitCount = 0;
    unsigned int compression = BI_RGB;
    int paletteCount = 0;       // entries stored in the file
    int paletteOffset = 0;      // where they start
    int paletteEntryBytes = 4;  // 3 in core-header files
    int pixelOffset = 0;
    int xPerMetre = 0;  // the information header's resolution (core files: 0)
    int yPerMetre = 0;
    int paddedRow = 0;  // row bytes padded to four bytes
    int storedRow = 0;  // row bytes as stored: padded, or without padding
    bool rle = false;

    // head holds the first headBytes bytes of a file of fileSize bytes (54
    // are read; 26 are enough for a core header). 0, -1 for a head too short
    // to tell, or kOvkBGBmpNotUsable for a file that is not a bitmap the
    // library reads (bad magic, unknown coding, bad palette, rows that
    // overflow 32 bits or do not fit in the file, run-length data claiming
    // far more pixels than the file can hold).
    OvkBResult Parse(const unsigned char* head, int headBytes, long long fileSize);
};

// A BMP picture loaded through a file interface: a packed DIB with header,
// masks and palette, and the rows, which stay in the file interface's
// memory when they are stored padded (mapped view, memory block, read
// buffer) and are otherwise expanded (run-length data) or copied padded into
// the packed DIB. What the file interface handed out must stay valid while
// the picture is used.
class OvkBGBmpImage {
public:
    OvkBGBmpImage() = default;
    ~OvkBGBmpImage() { Free(); }
    OvkBGBmpImage(const OvkBGBmpImage&) = delete;
    OvkBGBmpImage& operator=(const OvkBGBmpImage&) = delete;

    // 0, -1 (read failure, no memory, damaged run-length data),
    // kOvkBGBmpNotUsable, or the code of a failing seek. masksFor32: a plain
    // 32-bit picture is described with bit fields (8-8-8) instead of
    // without masks. A plain 16-bit picture always gets the 5-5-5 masks.
    // rowsInFile: padded rows stored plainly are left in the file (the DIB
    // then has no pixels; RowsOffset says where they start) once the file
    // is known to hold them all.
    int Load(OvkBGFioBase* file, bool masksFor32, bool rowsInFile = false);
    void Free();
    bool IsLoaded() const { return m_dib != nullptr; }
    bool RowsInFile() const { return m_rowsOffset >= 0; }
    long long RowsOffset() const { return m_rowsOffset; }
    OvkZDIB* Dib() const { return m_dib; }  // describes the picture; null when not loaded
    const OvkBGBmpLayout& Layout() const { return m_layout; }

private:
    int ReadPicture(OvkBGFioBase* file, bool masksFor32, bool rowsInFile);

    OvkZDIB* m_dib = nullptr;              // owned; attached to m_packed
    BITMAPINFOHEADER* m_packed = nullptr;  // owned: header, masks, palette (and owned pixels)
    OvkBGBmpLayout m_layout;
    long long m_rowsOffset = -1;  // where the rows start in the file when left there; -1 when in memory
};

class OvkBGIOR_BMP : public OvkBGIOR {
public:
    OvkBGIOR_BMP() = default;
    ~OvkBGIOR_BMP() override;

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;
    OvkBResult SetOutputSize(int width, int height) override;
    OvkBResult GetImageDimensions(int* width, int* height, int selector) override;
    int GetBitmapInfoSize() override;
    OvkBResult CopyBitmapInfo(void* destination) override;
    void* ReadLines(int count, int* done, void* destination) override;
    OvkBResult StartRead() override;
    int GetInfoTextCount() override { return 2; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;
    int GetRowOrder() override { return m_order; }
    int GetImageCount() override { return 1; }
    OvkBResult SetRowOrder(int order) override;  // 1 or 2, else -3
    int GetHeight() override;
    int GetWidth() override;
    int GetBytesPerLine() override;
    int GetImageBytes() override;
    OvkBResult LoadImage(int index) override;
    bool IsImageLoaded() override { return m_bmpLoaded; }
    OvkBResult UnloadImage() override;

private:
    OvkBResult Load();
    void FreeImage();

    OvkBGBmpImage m_image;  // the loaded picture
    bool m_bmpLoaded = false;
    unsigned char m_order = 1;  // 1 top row first, 2 bottom row first
};

class OvkBGIOW_BMP : public OvkBGIOW {
public:
    OvkBGIOW_BMP() = default;
    ~OvkBGIOW_BMP() override;

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;
    int GetInfoTextCount() override { return 3; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;
    OvkBResult WriteLines(int count, int* written, const void* rows) override;
    OvkBResult SetBitmapInfo(const void* info, int length) override;
    OvkBResult SetImageCount(int count) override;  // 1 only
    OvkBResult BeginImage(int index) override;
    OvkBResult SetImageBytes(int count) override;
    bool IsImageOpen(int* value) override;
    OvkBResult EndImage() override;
    OvkBResult SetAttribute(uint32_t key, const OvkBGAttrValue* value) override;
    int GetBitmapInfoLength() override { return m_infoLength; }
    OvkBResult CopyBitmapInfo(void* destination) override;
    int GetHeight() override;
    int GetWidth() override;
    int GetBytesPerLine() override;

private:
    bool m_imageOpen = false;
    int m_infoLength = 0;
    unsigned char* m_fileHeader = nullptr;  // 14 bytes, then the caller's header, palette and masks
    int m_rowBytes = 0;
    int m_height = 0;  // the caller's signed height
    int m_imageBytes = 0;
    bool m_headerWritten = false;
    int m_rowsWritten = 0;
};

#endif
