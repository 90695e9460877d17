#ifndef OVKBGTARGA_H
#define OVKBGTARGA_H
// Targa (TGA) pictures: the decode engine TargaDecoder with its pixel sinks,
// and the file layer's reader OvkBGIOR_TGA, which decodes the whole picture
// into a bottom-up 24-bit DIB and then hands its rows out in either order.
//
// Read: image types 1, 2, 3 (colour-mapped, true colour, grey) and their
// run-length forms 9, 10, 11; colour maps of 15/16, 24 and 32-bit entries
// for 8- and 16-bit indexes; true colour of 16, 24 and 32 bits; grey of 8
// bits; both vertical origins and right-to-left rows.
#include "OvkBGIO.h"

#include <stdint.h>

// Receives the decoded rows: width pixels of four bytes (blue, green, red,
// and a fourth byte), row numbered from the top of the picture.
class TargaWriter {
public:
    virtual void WriteRow(int row, const unsigned char* pixels, int count, bool rightToLeft);
    virtual ~TargaWriter() = default;
};

// Stores the rows into a bottom-up 24-bit DIB of the caller's (header and
// pixels not owned): row n goes to DIB row height - n - 1, right-to-left
// rows reversed; rows outside the DIB are ignored.
class TargaDIBWriter : public TargaWriter {
public:
    TargaDIBWriter(const BITMAPINFOHEADER* header, unsigned char* bits);
    void WriteRow(int row, const unsigned char* pixels, int count, bool rightToLeft) override;

private:
    unsigned char* m_bits;  // not owned
    int m_width;
    int m_height;
    int m_rowBytes;
};

// Decodes a Targa file read through the subclass's Read and Seek. Public
// operations answer 0 or an error number; nothing is thrown out of them.
class TargaDecoder {
public:
    enum Error {
        kBadHeader = 1,
        kUnsupported = 2,  // a colour map or pixel layout the engine does not read
        kNoMemory = 3,
        kCancelled = 4,
        kShortData = 5,  // the file ends before the picture does
    };
    // Error thrown inside the engine (and by a subclass's Read or Seek).
    struct XERR {
        int code;
    };
    struct Info {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        // The fewest bytes a file with this header can have: header,
        // identifier, colour map and the smallest possible pixel data.
        long long leastFileBytes = 0;
    };

    TargaDecoder() = default;
    TargaDecoder(const TargaDecoder&) = delete;
    TargaDecoder& operator=(const TargaDecoder&) = delete;
    virtual ~TargaDecoder();

    // count bytes into buffer; answers the bytes read (fewer at the end).
    virtual int Read(void* buffer, int count) = 0;
    // origin 0 start, 1 current, 2 end; 0, or non-zero when the seek failed.
    virtual int Seek(long position, int origin) = 0;
    // Told the percentage done; false cancels the decode (error 4).
    virtual bool Progress(int percent);

    // Reads and checks the header; info (may be null) receives its values.
    int GetInfo(Info* info);
    // Decodes every row into the sink, in file order.
    int Decode(TargaWriter* sink);

private:
    void ReadHeader();
    void LoadColourMap();
    void DecodeRows(TargaWriter* sink);
    void FetchRow(unsigned char* raw);
    void ConvertRow(const unsigned char* raw, unsigned char* out) const;
    // Buffered input after the last Seek.
    int NextByte();
    void ReadExact(void* buffer, int count);
    void FreeBuffers();

    unsigned char m_header[18] = {};
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    int m_rle = 0;
    int m_baseType = 0;
    int m_depth = 0;
    uint32_t* m_map = nullptr;  // owned; blue, green, red, fourth byte per entry
    int m_mapCount = 0;
    int m_lastPercent = -1;
    unsigned int m_accumulator = 0;    // 16.16 fixed point
    unsigned char* m_input = nullptr;  // owned read-ahead buffer
    int m_inputFill = 0;
    int m_inputPos = 0;
};

// The reader's engine: reads from the reader's stream and never cancels.
class TDec : public TargaDecoder {
public:
    explicit TDec(OvkBMRead* stream) : m_stream(stream) { }  // not owned
    int Read(void* buffer, int count) override;
    int Seek(long position, int origin) override;
    bool Progress(int percent) override;

private:
    OvkBMRead* m_stream;
};

// Targa reader: one picture, delivered as 24-bit rows.
class OvkBGIOR_TGA : public OvkBGIOR {
public:
    OvkBGIOR_TGA() = default;
    ~OvkBGIOR_TGA() override;

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;
    // Reads the header; the file's own size is the only one offered.
    OvkBResult GetImageDimensions(int* width, int* height, int selector) override;
    // Decodes the picture when the size is the file's own (-3 otherwise).
    OvkBResult SetOutputSize(int width, int height) override;
    int GetBitmapInfoSize() override { return 40; }
    OvkBResult CopyBitmapInfo(void* destination) override;
    void* ReadLines(int count, int* done, void* destination) override;
    OvkBResult StartRead() override;
    int GetInfoTextCount() override { return 2; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;

private:
    int ReadInfo(TargaDecoder::Info* info);
    void FreePicture();

    BITMAPINFOHEADER m_info = {};          // the decoded picture's, bottom-up; biWidth 0 when none
    unsigned char* m_pixels = nullptr;     // owned, bottom row first
    unsigned char* m_rowBuffer = nullptr;  // owned: rows asked for without a destination
    size_t m_rowBufferSize = 0;
};

#endif
