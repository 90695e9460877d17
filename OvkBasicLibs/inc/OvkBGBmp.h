#ifndef OVKBGBMP_H
#define OVKBGBMP_H
// BMP reader (Windows and OS/2 bitmaps, uncompressed, bit fields, RLE8 and
// RLE4) and BMP writer (Windows bitmaps), the built-in members of the
// format registry for the extension "bmp". The reader hands over the file's
// own pixel layout without conversion; the writer stores rows bottom row
// first whatever order they arrive in.
#include "OvkBGIO.h"

class OvkZDIB;

// File layer code for a file that is not a usable bitmap.
enum { kOvkBGBmpNotUsable = -10202 };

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

    OvkZDIB* m_dib = nullptr;               // owned; describes the loaded image
    BITMAPINFOHEADER* m_packed = nullptr;   // owned: header, masks, palette (and RLE pixels)
    const unsigned char* m_rows = nullptr;  // first stored row (stream memory or m_packed)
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
