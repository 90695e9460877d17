#ifndef OVKBGCODECJPEG_H
#define OVKBGCODECJPEG_H
// The codec library's JPEG encoders over libjpeg:
// - OvkBGEjpgv6 (encoder format code 5): rows in, one baseline or
//   progressive JPEG out through the codec file interface, optionally in the
//   compact marker layout (no JFIF header, one DQT segment for tables 0 and
//   1, one DHT segment for all four Huffman tables);
// - OvkBGEjpgJFXX (encoder format code 13): an adapter over OvkB_EjpgJFXX,
//   which compresses the picture into memory while a thumbnail scaler
//   shrinks the same rows, and at Close writes the picture with a JFIF 1.02
//   header followed by a JFXX APP0 segment carrying the thumbnail as a JPEG.
//
// Rows are DIB rows, blue, green, red (a fourth ignored byte at 32 bits),
// each handed-over row becoming the next JPEG row. Neither encoder is found
// by extension; neither deletes the file interface it was given.
#include "OvkBGBitmap.h"
#include "OvkBGCodec.h"
#include "OvkBJpegGlue.h"
#include "OvkZStorage.h"

#include <memory>

class OvkBGFioBase;
class OvkB_Thumbnail;

// Attribute type of OvkBGEjpgv6: the compact marker layout (flag in the
// value argument).
enum { kOvkBGCodecCompactMarkers = 21 };

// The glue's byte stream over a codec file interface (not owned).
class OvkBGJpegFioStream : public OvkB_JpegFIO {
public:
    explicit OvkBGJpegFioStream(OvkBGFioBase* file) : m_file(file) { }
    int OpenRead() override { return 0; }
    int Close() override { return 0; }
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int OpenWrite() override { return 0; }

private:
    OvkBGFioBase* m_file;  // not owned
};

class OvkBGEjpgv6 : public OvkBGEncodeBase {
public:
    explicit OvkBGEjpgv6(OvkBGFioBase* file);  // not owned
    ~OvkBGEjpgv6() override;

    // Mode 1: creates the compression object over the file; else -1.
    int Open(int mode) override;
    int Close() override;
    bool IsOpen() override { return m_open; }
    // Image 0, a size of 1..65,500 and 24 or 32 bits; else -1.
    int SetImageInfo(int width, int height, int bitCount, int image) override;
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    // 5 the resolution (OvkBGResolution), 11 progressive and 21 the compact
    // layout (flags in value); other types are accepted and ignored.
    int SetAttribute(int type, const void* data, int value, int image, int level) override;
    // 2 the extension count, 3 and 4 "jpg"/"jpeg" and their filter texts,
    // 5 the resolution record; else -1.
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    int WriteLine(const void* row) override;  // 0 or -1
    int GetRowBytes() override { return m_rowBytes; }
    // 0, or -1 for a wrong state, a libjpeg error or a progressive picture
    // in the compact layout.
    int BeginWrite(int image) override;
    int EndWrite() override;  // 0, or -1 (rows missing, a write failed)
    bool IsWriting() override { return m_writing; }
    int GetLine() override { return m_rows; }
    int SetQuality(int quality) override;  // clamped to 1..100
    bool IsListedByExtension() override { return false; }

private:
    int Fail();  // destroys the compression object and ends writing; -1
    int WriteCompactTables();

    OvkBGFioBase* m_file;  // not owned
    OvkBGJpegFioStream m_stream;
    int m_width = 0;
    int m_height = 0;
    int m_bits = 24;
    int m_rows = 0;
    int m_rowBytes = 0;
    int m_quality = 80;
    bool m_open = false;
    OvkB_JpegCompressState* m_state = nullptr;  // owned: libjpeg object, error manager, link
    unsigned char* m_row = nullptr;             // owned: one RGB row
    bool m_progressive = false;
    OvkBGResolution m_resolution;
    bool m_writing = false;
    bool m_compact = false;
};

// The library storage over a codec file interface (not owned): writes go
// to the file; a write of nothing is a failure.
class OvkBGEjpgJFXXStorage : public OvkZStorage {
public:
    explicit OvkBGEjpgJFXXStorage(OvkBGFioBase* file) : m_file(file) { }
    OvkZResult Write(const void* data, int* count) override;
    OvkZResult Flush() override { return kOvkOk; }
    OvkZResult SetLength(int) override { return kOvkOk; }

private:
    OvkBGFioBase* m_file;  // not owned
};

// Results of OvkB_EjpgJFXX (beside 0 and -1).
enum OvkBEjpgJFXXResult {
    kOvkBJfxxBadImageInfo = -2,  // bits other than 24 or a compression value (values kept)
    kOvkBJfxxScalerFailed = -3,
    kOvkBJfxxThumbnailTooBig = -4,  // does not fit a JFXX segment even at the lowest quality
    kOvkBJfxxNoMemory = -5,
};

// The JFXX writer: closed, Open, SetImageInfo, BeginWrite, WriteLine per
// row, EndWrite, Close (the output is written only at Close).
class OvkB_EjpgJFXX {
public:
    explicit OvkB_EjpgJFXX(OvkZStorage* output);  // not owned
    virtual ~OvkB_EjpgJFXX();
    OvkB_EjpgJFXX(const OvkB_EjpgJFXX&) = delete;
    OvkB_EjpgJFXX& operator=(const OvkB_EjpgJFXX&) = delete;

    virtual int Open();
    // Writes the output (Finalise) when the compressed picture is complete.
    virtual int Close();
    virtual bool IsOpen() { return m_open; }
    virtual int SetImageInfo(int width, int height, int bits, int compression);
    virtual int GetImageInfo(int* width, int* height, int* rowBytes, int* bits, int* compression);
    virtual int WriteLine(const void* row);
    virtual int GetRowBytes() { return m_rowBytes; }
    virtual int BeginWrite();
    virtual int EndWrite();
    virtual bool IsWriting() { return m_writing; }
    virtual int GetLine() { return m_rows; }
    virtual int SetQuality(int quality);
    // A box below 1 on either side: no thumbnail.
    virtual int SetThumbnailBox(int width, int height);
    virtual int SetThumbnailQuality(int quality);  // negative: the main quality
    virtual int SetThumbnailBackground(bool border, int red, int green, int blue);
    virtual int SetThumbnailFit(bool on);
    virtual int SetDensity(int x, int y, int unit);  // unit 1 dpi, 2 dots per metre

    // The sizes SizeThumbnail chose (valid after BeginWrite).
    int GetThumbnailWidth() const { return m_thumbWidth; }
    int GetThumbnailHeight() const { return m_thumbHeight; }
    int GetCanvasWidth() const { return m_canvasWidth; }
    int GetCanvasHeight() const { return m_canvasHeight; }
    // Thumbnail quality the last Close settled on (after lowering).
    int GetThumbnailQualityUsed() const { return m_qualityUsed; }

    // The thumbnail and canvas of a picture in a box (no enlargement): fit
    // or border shrink the whole picture into the box (fit makes the canvas
    // the thumbnail's size); otherwise the thumbnail covers the box and the
    // canvas, the box, crops it.
    static void SizeThumbnail(int boxWidth, int boxHeight, int width, int height, bool fit, bool border,
                              int* thumbWidth, int* thumbHeight, int* canvasWidth, int* canvasHeight);

    // The largest thumbnail JPEG a JFXX segment carries.
    static const int kMaxThumbnailBytes = 65525;

protected:
    // Encodes the thumbnail centred on the canvas (border colour outside)
    // into stream at quality; 0 or the failing step's result.
    virtual int EncodeThumbnail(OvkZStorage* stream, const unsigned char* pixels, int quality);

private:
    int Finalise();
    void FreeAll();

    OvkZStorage* m_output;  // not owned
    std::unique_ptr<OvkZStorageMemoryWrite> m_memory;
    std::unique_ptr<OvkB_JpegFIOZStorage> m_memoryStream;
    std::unique_ptr<OvkB_JpegCompress> m_compress;
    bool m_writing = false;
    bool m_open = false;
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    int m_compression = 0;
    int m_rows = 0;
    int m_rowBytes = 0;
    int m_quality = 75;
    std::unique_ptr<OvkB_Thumbnail> m_scaler;
    int m_boxWidth = 160;
    int m_boxHeight = 160;
    int m_canvasWidth = 160;
    int m_canvasHeight = 160;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    int m_thumbQuality = 75;
    bool m_border = false;
    unsigned char m_borderRed = 0;
    unsigned char m_borderGreen = 0;
    unsigned char m_borderBlue = 0;
    bool m_fit = true;
    int m_densityX = 0;
    int m_densityY = 0;
    int m_densityUnit = 0;
    int m_qualityUsed = 0;
    std::unique_ptr<unsigned char[]> m_packed;  // a 32-bit row packed to 24 bits for the scaler
};

class OvkBGEjpgJFXX : public OvkBGEncodeBase {
public:
    explicit OvkBGEjpgJFXX(OvkBGFioBase* file);  // not owned
    ~OvkBGEjpgJFXX() override;

    int Open(int mode) override;  // the mode is not looked at
    int Close() override;
    bool IsOpen() override;
    int SetImageInfo(int width, int height, int bitCount, int image) override;
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    int SetAttribute(int, const void*, int, int, int) override { return -1; }
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    int WriteLine(const void* row) override;
    int GetRowBytes() override;
    int BeginWrite(int image) override;
    int EndWrite() override;
    bool IsWriting() override;
    int GetLine() override;
    int SetQuality(int quality) override;
    bool IsListedByExtension() override { return false; }

    virtual int SetThumbnailBox(int width, int height);
    virtual int SetThumbnailQuality(int quality);
    virtual int SetThumbnailBackground(bool border, int red, int green, int blue);
    virtual int SetThumbnailFit(bool on);
    // kind 1 dots per inch, 2 dots per metre, anything else none.
    virtual int SetDensity(int x, int y, int kind);

private:
    OvkBGFioBase* m_file;  // not owned
    std::unique_ptr<OvkBGEjpgJFXXStorage> m_storage;
    std::unique_ptr<OvkB_EjpgJFXX> m_writer;
};

// The JPEG name attributes the encoders share: type 2 (2 extensions), 3
// and 4 ("jpg" or "jpeg" and their filter texts by index); -1 otherwise.
int OvkBGJpegNameAttribute(int type, void* data, int index);

#endif
