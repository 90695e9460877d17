#ifndef OVKBGCODECBMP_H
#define OVKBGCODECBMP_H
// The codec library's BMP decoder (format code 1 of the decoder registry)
// and encoder (format code 1 of the encoder registry), both on a file
// interface that the registry opens for them and keeps.
//
// The decoder reads Windows and OS/2 bitmaps (uncompressed at 1, 4, 8, 16,
// 24, 32 and 48 bits, bit fields, RLE8 and RLE4) as the file layer's BMP
// reader does and hands out the stored rows, padded to four bytes, top row
// first. The encoder writes Windows bitmaps at 1, 4, 8, 16, 24 and 32 bits
// (16 and 32 bits with bit fields), rows stored bottom row first.
#include "OvkBGBitmap.h"
#include "OvkBGBmp.h"
#include "OvkBGCodec.h"

class OvkBGFioBase;

class OvkBGDbmp : public OvkBGDecodeCommon {
public:
    explicit OvkBGDbmp(OvkBGFioBase* file);
    ~OvkBGDbmp() override = default;

    bool IsFormat() override;  // the file starts with "BM"
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    // Types 1 (masks), 5 (resolution per metre; 3780 for OS/2 files) and the
    // names ("bmp"; type 3 answers -1 for an index other than 0).
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    // 1002 for a null destination (before the state), 1004, 1005, 1013.
    int ReadLine(void* destination) override;
    int GetLine() override { return m_row; }
    int SetLine(int row) override;
    int GetPaletteCount(int image, int level) override;
    int GetPalette(void* destination, int image, int level) override;

protected:
    // -1 for every header problem, or the code of a failing seek.
    int ReadHeader() override;
    int Reset() override;

private:
    OvkBGFioBase* m_file;   // not owned
    OvkBGBmpImage m_image;  // packed DIB and rows; the rows may be the file interface's memory
};

class OvkBGEbmp : public OvkBGEncodeBase {
public:
    explicit OvkBGEbmp(OvkBGFioBase* file) : m_file(file) { }
    // Rows still held are written (see EndWrite).
    ~OvkBGEbmp() override;

    int Open(int mode) override;  // mode 1, else -1
    int Close() override;
    bool IsOpen() override { return m_open; }
    // Image 0, a width and height of at least 1, 1, 4, 8, 16, 24 or 32 bits
    // and rows that fit in a file; else -1.
    int SetImageInfo(int width, int height, int bitCount, int image) override;
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    int SetAttribute(int type, const void* data, int value, int image, int level) override;
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    // -1 when not writing or every row is written, or when a write falls
    // short. Rows are gathered in bands and written in place (the first row
    // given is the top of the picture and lands last in the file).
    int WriteLine(const void* row) override;
    int GetRowBytes() override { return m_info.GetRowBytes(); }
    int BeginWrite(int image) override;
    // Writes the rows still held; -1 when that falls short.
    int EndWrite() override;
    bool IsWriting() override { return m_writing; }
    int GetLine() override { return m_row; }
    int SetPalette(const void* bytes, int byteCount) override;
    int GetPaletteCount(int image, int level) override;
    int GetPalette(void* destination, int image, int level) override;

private:
    int FlushBand();

    OvkBGFioBase* m_file;  // not owned
    OvkBGInfoHeader m_info;
    OvkBGColorMasks m_masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    OvkBGPalette m_palette;
    unsigned int m_pixelOffset = 0;
    int m_row = 0;  // rows taken so far
    bool m_open = false;
    bool m_masksPresent = false;
    bool m_writing = false;
    unsigned char* m_band = nullptr;  // rows not yet written, file order; owned
    int m_bandRows = 0;               // rows the band holds
    int m_bandFirst = 0;              // picture row (from the top) of the band's first row taken
    int m_bandTaken = 0;              // rows in the band now
};

#endif
