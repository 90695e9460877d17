#ifndef OVKBGCODECGIF_H
#define OVKBGCODECGIF_H
// The codec library's GIF decoder (format code 12 of the decoder registry)
// and its GIF encoder (format code 3 of the encoder registry), which writes
// nothing: GIF files are read only.
//
// The decoder reads the first image of a GIF87a or GIF89a file through a
// file interface that the registry opens for it and keeps. It delivers 8-bit
// palette indices, top row first (interlaced pictures in natural order),
// with the file's colour table (the image's own when it has one) as palette
// and the transparency of its graphic control extension as attributes 17
// and 18. Later images, comments and looping blocks are passed over.
#include "OvkBGBitmap.h"
#include "OvkBGCodec.h"

class OvkBGFioBase;

// GIF attribute types of GetAttribute.
enum OvkBGGifAttribute {
    kOvkBGGifTransparent = 17,       // 32-bit 0 or 1
    kOvkBGGifTransparentIndex = 18,  // 32-bit 0 to 255
};

class OvkBGDgif : public OvkBGDecodeCommon {
public:
    explicit OvkBGDgif(OvkBGFioBase* file);
    ~OvkBGDgif() override;

    bool IsFormat() override { return false; }  // the registry finds GIF files by extension
    // Width and height of the first image, 8 bits, pixel kind 0.
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    // Types 17 and 18 (1004 when not open) and the names ("gif").
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    // 1004, 1005, 1002 for a null destination, 1013 outside the rows, 1015
    // when the data completed no row at all.
    int ReadLine(void* destination) override;
    int GetLine() override { return m_open && m_reading ? m_row : 0; }
    int SetLine(int row) override;  // any index; 0

protected:
    // The header scan: 1011 for a cut head or no image descriptor, or for a
    // first image that is empty or larger than kOvkBGMaxImageBytes.
    int ReadHeader() override;
    int Reset() override;
    int ResetRead() override;  // frees the picture
    // BeginRead decodes the whole first image: 1015 for a file cut before
    // the image data or a buffer that cannot be had. Damaged image data ends
    // decoding early without an error: rows it never reaches read as index 0.
    int StartRows() override;

private:
    OvkBGFioBase* m_file;  // not owned
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    int m_transparent = 0;               // 0 or 1
    int m_transparentIndex = 0;          // 0 to 255
    unsigned char* m_picture = nullptr;  // owned; m_rowBytes × m_height once a row completed
};

// Writes no GIF: every operation answers -1 (IsOpen and IsWriting false), and
// because no name attribute answers the encoder registry lists no extension.
class OvkBGEgif : public OvkBGEncodeBase {
public:
    explicit OvkBGEgif(OvkBGFioBase* file) : m_file(file) { }

    int Open(int) override { return -1; }
    int Close() override { return -1; }
    bool IsOpen() override { return false; }
    int SetImageInfo(int, int, int, int) override { return -1; }
    int GetImageInfo(int*, int*, int*, int*, int*, int, int) override { return -1; }
    int SetAttribute(int, const void*, int, int, int) override { return -1; }
    int GetAttribute(int, void*, int, int, int) override { return -1; }
    int WriteLine(const void*) override { return -1; }
    int GetRowBytes() override { return -1; }
    int BeginWrite(int) override { return -1; }
    int EndWrite() override { return -1; }
    bool IsWriting() override { return false; }
    int GetLine() override { return -1; }

    // Open off, then ResetWrite; writing off.
    virtual void Reset() { ResetWrite(); }
    virtual void ResetWrite() { }

private:
    OvkBGFioBase* m_file;  // not owned; never written
};

#endif
