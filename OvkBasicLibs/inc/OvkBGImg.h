#ifndef OVKBGIMG_H
#define OVKBGIMG_H
// The collage program's image files (".img"): an 8-byte size header (width
// and height, 32-bit little-endian) followed by the rows, top row first,
// three bytes per pixel and no padding. OvkBDecodeIMG reads them over a
// byte source of its user's; OvkBGIOR_IMG is the file layer's reader.
#include "OvkBGIO.h"

// Byte source of the collage decoder.
class OvkBDecodeIMGFIO {
public:
    virtual ~OvkBDecodeIMGFIO() = default;
    // Up to count bytes into buffer; the bytes read, or -1.
    virtual int Read(void* buffer, int count) = 0;
    // origin 0 from the start, 1 from the current position, 2 from the end; 0 or -1.
    virtual int Seek(int position, int origin) = 0;
    virtual int GetSize() = 0;  // bytes, or below 0 when unknown
};

// Reads a collage image row by row. The byte source stays the caller's.
class OvkBDecodeIMG {
public:
    explicit OvkBDecodeIMG(OvkBDecodeIMGFIO* source) : m_source(source) { }  // not owned

    // Seeks to 0 and reads width and height. -1 without a source; 0
    // otherwise, but a short read leaves the decoder closed.
    int Open();
    // Whether the source holds exactly width × height × 3 + 8 bytes for a
    // picture of at least one pixel (re-reads the header; false when closed).
    bool IsValid();
    // The next row, width × 3 bytes, into dst: 0, or -1 when closed, at the
    // end, for a null destination or on a short read.
    int ReadRow(void* dst);
    int Rewind();  // back to the first row: 0, or -1 when closed or the seek fails
    int CheckOpen() const { return m_open ? 0 : -1; }
    int Close();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetRowBytes() const { return m_rowBytes; }  // width × 3 padded to four bytes
    int GetCurrentRow() const { return m_row; }

private:
    bool ReadSize(int* width, int* height);

    OvkBDecodeIMGFIO* m_source;  // not owned
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    int m_row = 0;
    bool m_open = false;
};

// The reader's byte source over its read stream.
class OvkBGIOR_IMG_OvkBDecodeIMGFIO : public OvkBDecodeIMGFIO {
public:
    explicit OvkBGIOR_IMG_OvkBDecodeIMGFIO(OvkBMRead* stream) : m_stream(stream) { }  // not owned
    int Read(void* buffer, int count) override;
    int Seek(int position, int origin) override;
    int GetSize() override;

private:
    OvkBMRead* m_stream;
};

// Reader of collage images: one 24-bit picture, rows delivered top row first.
class OvkBGIOR_IMG : public OvkBGIOR {
public:
    OvkBGIOR_IMG() = default;
    ~OvkBGIOR_IMG() override;

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;
    OvkBResult SetOutputSize(int width, int height) override;  // only the file's own size; else -1
    OvkBResult GetImageDimensions(int* width, int* height, int selector) override;
    int GetBitmapInfoSize() override { return 40; }
    OvkBResult CopyBitmapInfo(void* destination) override;
    void* ReadLines(int count, int* done, void* destination) override;
    OvkBResult StartRead() override;
    int GetInfoTextCount() override { return 2; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;
    OvkBResult BeginDecode() override;
    OvkBResult EndDecode() override;
    int GetHeight() override { return m_height; }
    int GetWidth() override { return m_width; }
    int GetBytesPerLine() override { return m_rowBytes; }
    OvkBResult LoadImage(int index) override;  // index 0, -2 or -3
    OvkBResult UnloadImage() override;

private:
    void FreeDecoder();
    void FreeRowBuffer();

    OvkBGIOR_IMG_OvkBDecodeIMGFIO* m_source = nullptr;  // owned while an image is loaded
    OvkBDecodeIMG* m_decoder = nullptr;                 // owned while an image is loaded
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    unsigned char* m_rowBuffer = nullptr;  // owned: rows asked for without a destination
    size_t m_rowBufferSize = 0;
};

#endif
