#ifndef OVKBGFPX_H
#define OVKBGFPX_H
// The native FlashPix reader and writer, over the codec library's toolkit
// wrapper and writer adapter (OvkBGCodecFpx.h). The reader offers the
// file's resolution levels, delivers the full size row by row or any output
// size resampled by the toolkit, as 24-bit rows, and hands out the file's
// thumbnail; the writer creates a tiled, JPEG-compressed file from 24- or
// 32-bit rows at a chosen quality.
#include "OvkBGIO.h"

#include <memory>

struct FpxImage;
struct FpxWorld;
class OvkBGIOW_FPXDepend;

class OvkBGIOR_FPX : public OvkBGIOR {
public:
    OvkBGIOR_FPX();
    ~OvkBGIOR_FPX() override;

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;  // "OvkBGIOR_FPX"
    // -8 when open; -1 for anything the toolkit refuses.
    OvkBResult Open(const OvkBMPathName* path, const void* block, int size) override;
    OvkBResult Close() override;  // -6 when not open
    OvkBResult LoadImage(int index) override;
    OvkBResult UnloadImage() override { return kOvkBOk; }
    int GetSizeCount() override { return m_levelCount; }
    // -3 and -1 the full size, -2 the smallest level, 0.. a level.
    OvkBResult GetImageDimensions(int* width, int* height, int selector) override;
    OvkBResult SetOutputSize(int width, int height) override;  // any size
    int GetBitmapInfoSize() override { return 40; }
    OvkBResult CopyBitmapInfo(void* destination) override;
    // An output size other than the full size is rendered here whole.
    OvkBResult BeginDecode() override;
    OvkBResult EndDecode() override;
    OvkBResult StartRead() override;
    void* ReadLines(int count, int* done, void* destination) override;
    int GetHeight() override { return m_outHeight; }
    int GetWidth() override { return m_outWidth; }
    int GetBytesPerLine() override { return (m_outWidth * 3 + 3) & ~3; }
    int GetThumbnailSize() override;
    OvkBResult CopyThumbnail(void* destination) override;
    int GetInfoTextCount() override { return 2; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;

private:
    void FreeAll();
    bool LoadThumbnail();

    FpxImage* m_image = nullptr;  // toolkit handle
    FpxWorld* m_world = nullptr;  // the viewing context
    int m_width = 0;
    int m_height = 0;
    int m_levelCount = 0;
    std::unique_ptr<int[]> m_levelWidth;
    std::unique_ptr<int[]> m_levelHeight;
    unsigned int m_resolutions = 1;
    int m_outWidth = 0;
    int m_outHeight = 0;
    int m_row = 0;
    std::unique_ptr<unsigned char[]> m_resampled;  // output width × height × 4
    std::unique_ptr<unsigned char[]> m_line;       // one 32-bit row
    std::unique_ptr<unsigned char[]> m_rows;       // rows asked for without a destination
    size_t m_rowsBytes = 0;
    std::unique_ptr<unsigned char[]> m_thumbnail;  // packed DIB
    int m_thumbnailSize = 0;
};

class OvkBGIOW_FPX : public OvkBGIOW {
public:
    OvkBGIOW_FPX();
    ~OvkBGIOW_FPX() override;

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;  // "OVKBGIOW_FPX"
    int GetInfoTextCount() override { return 2; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;
    OvkBResult SetAttribute(uint32_t key, const OvkBGAttrValue* value) override;  // quality only
    OvkBResult Open(const OvkBMPathName* path, const void* block, int size) override;
    // 24 or 32 bits, rows top row first; -1 otherwise, -2 without memory.
    OvkBResult SetBitmapInfo(const void* info, int length) override;
    int GetBitmapInfoLength() override { return m_infoLength; }
    OvkBResult CopyBitmapInfo(void* destination) override;
    OvkBResult BeginWrite() override;
    // -4 when the progress object asks to stop.
    OvkBResult WriteLines(int count, int* written, const void* rows) override;
    OvkBResult EndWrite() override { return kOvkBOk; }
    // Closes the file (completed with black rows when wider than 4,096);
    // -1 when the file could not be closed.
    OvkBResult Close() override;
    int GetHeight() override { return m_height; }
    int GetWidth() override { return m_width; }
    int GetBytesPerLine() override;

    int GetQuality() const { return m_quality; }

private:
    std::unique_ptr<OvkBGIOW_FPXDepend> m_file;
    short m_quality = 75;
    std::unique_ptr<unsigned char[]> m_info;
    int m_infoLength = 0;
    int m_bits = 0;
    int m_width = 0;
    int m_height = 0;
    int m_rowsWritten = 0;
};

#endif
