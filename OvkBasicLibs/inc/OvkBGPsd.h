#ifndef OVKBGPSD_H
#define OVKBGPSD_H
// Photoshop documents ("psd") and PhotoDeluxe documents ("pdd", the same
// layout) of 8 bits per channel in greyscale, indexed, RGB and CMYK modes:
// the file layer's reader OvkBGIOR_PSD. Image 0 is the merged picture and
// images 1 to n the layers, each on its own bounds with its transparency
// (optionally blended over a background colour); the document's JPEG
// thumbnail is decoded with the older JPEG decoder.
#include "OvkBGIO.h"
#include "OvkBGJDecoder.h"

#include <stdint.h>
#include <vector>

class OvkZDIB;

// Photoshop's stored CMYK (255 meaning no ink) as red, green, blue: each
// colour + k - 255, or 0 where that sum is below 255.
void OvkBGCmykToRgb(int c, int m, int y, int k, int* red, int* green, int* blue);

// The older JPEG decoder over a memory block that stays the caller's.
class OvkBGIOR_PSD_JPEGDecoderOnMemory : public JPEGDecoder {
public:
    OvkBGIOR_PSD_JPEGDecoderOnMemory(const unsigned char* block, int size) : m_block(block), m_size(size) { }
    ~OvkBGIOR_PSD_JPEGDecoderOnMemory() override = default;
    int Read(void* destination, int count) override;
    bool Progress(int) override { return true; }

private:
    const unsigned char* m_block;  // not owned
    int m_size;
    int m_position = 0;
};

class OvkBGIOR_PSD : public OvkBGIOR {
public:
    OvkBGIOR_PSD() = default;
    ~OvkBGIOR_PSD() override;

    // 0 "psd", 1 "pdd"; -1 for any other index.
    OvkBResult SetExtensionIndex(int index);

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;
    // Reads the whole structure of the document; -1 for any failure.
    OvkBResult Open(const OvkBMPathName* path, const void* block, int size) override;
    int GetImageCount() override { return static_cast<int>(m_records.size()); }
    OvkBResult LoadImage(int index) override;
    // The interface's answer, with the current image index in *index.
    bool IsImageLoaded(int* index);
    OvkBResult UnloadImage() override;
    OvkBResult GetImageDimensions(int* width, int* height, int selector) override;
    OvkBResult SetOutputSize(int width, int height) override;
    OvkBResult GetImagePosition(int* x, int* y) override;
    int GetBitmapInfoSize() override;
    OvkBResult CopyBitmapInfo(void* destination) override;
    int GetHeight() override { return m_height; }
    int GetWidth() override { return m_width; }
    int GetBytesPerLine() override { return m_bytesPerLine; }
    OvkBResult StartRead() override;
    void* ReadLines(int count, int* done, void* destination) override;
    // Blue, green, red and an unused byte; null switches blending off.
    OvkBResult SetBlendColour(const unsigned char* colour) override;
    int GetThumbnailSize() override;
    OvkBResult CopyThumbnail(void* destination) override;
    int GetInfoTextCount() override { return 3; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;

private:
    struct Channel {
        int id = 0;
        int compression = 0;
        long long start = 0;   // the channel's data (after its compression field)
        long long length = 0;  // the bytes of that data
    };
    struct Record {
        int left = 0;
        int top = 0;
        long long width = 0;
        long long height = 0;
        std::vector<Channel> channels;
        unsigned char blend[12] = {};
        char name[256] = {};
    };
    struct RowSpan {
        long long offset;
        int length;
    };
    // Where each row of one channel lies in the file.
    struct RowTable {
        int id = 0;
        bool packed = false;
        std::vector<RowSpan> rows;
    };

    struct Cursor;  // buffered reading of the stream (OvkBGPsdReader.cpp)

    void ParseDocument();
    void ReadResources(Cursor& in);
    void ReadLayers(Cursor& in, long long end);
    void ReadMerged(Cursor& in);
    void BuildRowTables(const Record& r, int width, int height);
    bool UsesChannel(int id) const;
    void DecodeRow(int row, unsigned char* out);
    void FreeImage();
    void FreeThumbnail();
    bool DecodeThumbnail();

    long long m_fileSize = 0;
    long long m_signature = 0;  // offset of "8BPS"
    int m_channels = 0;
    int m_rows = 0;
    int m_columns = 0;
    int m_depth = 0;
    int m_mode = 0;
    std::vector<Record> m_records;
    int m_current = 0;
    std::vector<RowTable> m_rowTables;  // per channel the current image uses
    std::vector<uint32_t> m_palette;    // indexed mode: 256 entries
    int m_dpiX = 96;
    int m_dpiY = 96;
    long long m_thumbnailPosition = 0;       // 0: none
    std::vector<unsigned char> m_thumbnail;  // packed 24-bit DIB once decoded
    bool m_thumbnailTried = false;
    OvkZDIB* m_dib = nullptr;  // owned: the current image
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerLine = 0;
    int m_headerSize = 0;
    bool m_noBounds = false;
    bool m_blending = false;
    bool m_blendSet = false;
    unsigned char m_background[3] = {};  // blue, green, red
    int m_extension = 0;
    std::vector<unsigned char> m_rowBuffer;  // rows asked for without a destination
    std::vector<unsigned char> m_scratch;    // packed rows, planes of one row
};

#endif
