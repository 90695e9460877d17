#ifndef OVKBGPICT_H
#define OVKBGPICT_H
// Macintosh PICT pictures: the decode engine CMacPictDecoder (abstract over
// input, output image and progress), its concrete form PictRead over a read
// stream and an OvkZDIB, and the file layer's reader OvkBGIOR_PCT.
//
// The engine reads pictures as stored on disk (a 512-byte preamble, size,
// frame, opcodes; big-endian), steps over every drawing opcode and draws the
// pixel maps of BitsRect (0x90), PackBitsRect (0x98) and DirectBitsRect
// (0x9A) from the output's top-left corner. Only version-2 pictures are
// played.
#include "OvkBGIO.h"

#include <stdint.h>

class OvkZDIB;

class CMacPictDecoder {
public:
    // Results of GetFrame and Decode.
    enum Result {
        kOk = 0,
        kNoRect = 1,
        kBadOpcode = 2,  // an opcode outside the table
        kBadPixels = 3,  // a pixel map wider than its rows or a colour index beyond its table
        kNotVersion2 = 4,
        kNoMemory = 5,
        kReadError = 6,  // short data, an unreadable header, or (frame search) a region image
    };
    struct Rect {
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;
    };

    CMacPictDecoder() = default;
    CMacPictDecoder(const CMacPictDecoder&) = delete;
    CMacPictDecoder& operator=(const CMacPictDecoder&) = delete;
    virtual ~CMacPictDecoder() = default;

    // The picture's size: a version-2 picture's first pixel map bounds (its
    // frame when it has none), a version-1 picture's frame.
    int GetFrame(Rect* rect);
    // Plays the whole picture into the output.
    int Decode();

    bool IsIndexed() const { return m_indexed; }
    int GetResolution() const { return m_dpi; }

protected:
    // Told the rows done of an image's total before each row.
    virtual void Progress(int total, int done) = 0;
    virtual int ReadByte();
    virtual int ReadWord();
    virtual long ReadLong();
    virtual void SetResolution() = 0;
    // count pixels of 16-bit red, green, blue into an output row from a column.
    virtual void WriteRGBRow(const uint16_t* pixels, int firstColumn, int row, int count) = 0;
    // count palette indexes into an output row from a column.
    virtual void WriteIndexRow(const unsigned char* indexes, int firstColumn, int row, int count) = 0;
    virtual void SetPaletteEntry(int index, int red, int green, int blue) = 0;
    virtual void Rewind() = 0;  // to the start of the data; clears the indexed-output flag
    // count bytes into buffer (null skips them); sets the end flag when fewer came.
    virtual void Read(int count, void* buffer) = 0;
    virtual void AlignWord() = 0;
    virtual void Finish() = 0;

    bool m_end = false;      // a read returned fewer bytes than asked
    bool m_indexed = false;  // the output takes palette indexes

private:
    struct PixMap;
    struct ColourTable;

    // Rewinds, skips the preamble and reads size and frame; false when the
    // stream cannot be rewound.
    bool ReadStart();
    void ReadRect(Rect* r);
    int ReadOpcode();
    // Steps over an opcode's data; false for an opcode outside the table.
    bool SkipOpcode(int op);
    void ReadPixMap(PixMap* pm, bool direct);
    int ReadColourTable(ColourTable* table);
    // One packed row (a byte count and PackBits data) into row, rowLength
    // bytes kept; with shortRowsUnpacked, rows of fewer than 8 bytes are
    // stored unpacked instead (indexed maps).
    void ReadPackedRow(const PixMap& pm, unsigned char* row, int rowLength, unsigned char* scratch, int unit,
                       bool shortRowsUnpacked);
    int DrawIndexed(bool packed);
    int DrawDirect();

    bool m_wordOpcodes = false;
    int m_imagesDrawn = 0;  // pixel opcodes drawn in this pass
    Rect m_frame;
    int m_dpi = 72;
};

// The engine over a read stream (not owned) into an owned DIB.
class PictRead : public CMacPictDecoder {
public:
    PictRead() = default;
    ~PictRead() override;

    void SetStream(OvkBMRead* stream) { m_stream = stream; }             // not owned
    void SetProgress(OvkBProgress* progress) { m_progress = progress; }  // not owned
    // A new output of the width and signed height (negative: top row first),
    // 8 bits with a palette when the indexed-output flag is set, else 24.
    // Null without memory or for a size beyond what a DIB holds.
    OvkZDIB* CreateOutput(int width, int height);
    OvkZDIB* GetOutput() const { return m_dib; }
    void FreeOutput();

protected:
    void Progress(int total, int done) override;
    void SetResolution() override;
    void WriteRGBRow(const uint16_t* pixels, int firstColumn, int row, int count) override;
    void WriteIndexRow(const unsigned char* indexes, int firstColumn, int row, int count) override;
    void SetPaletteEntry(int index, int red, int green, int blue) override;
    void Rewind() override;
    void Read(int count, void* buffer) override;
    void AlignWord() override;
    void Finish() override { }

private:
    // The output row when the output has bits per pixel, with the pixels
    // [*from, *to) of a run of count from firstColumn inside its width.
    unsigned char* ClippedRow(int bits, int row, int firstColumn, int count, int* from, int* to) const;

    OvkBMRead* m_stream = nullptr;       // not owned
    OvkBProgress* m_progress = nullptr;  // not owned
    long long m_bytesRead = 0;
    OvkZDIB* m_dib = nullptr;  // owned
};

// PICT reader: 24-bit rows of version-2 pictures; pictures whose first
// image is indexed (0x98) are refused.
class OvkBGIOR_PCT : public OvkBGIOR {
public:
    OvkBGIOR_PCT() = default;
    ~OvkBGIOR_PCT() override = default;

    // 0 "pic", 1 "pct"; -1 for any other index.
    OvkBResult SetExtensionIndex(int index);

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;  // the filter text; -7 for null
    OvkBResult SetOutputSize(int width, int height) override;
    OvkBResult GetImageDimensions(int* width, int* height, int selector) override;
    int GetBitmapInfoSize() override { return 40; }
    void* GetBitmapInfo() override;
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
    int GetBytesPerLine() override;
    OvkBResult LoadImage(int index) override;
    OvkBResult UnloadImage() override;

private:
    PictRead m_engine;
    int m_width = 0;
    int m_height = 0;
    int m_extension = 0;
    BITMAPINFOHEADER m_infoCopy = {};  // what GetBitmapInfo answers
};

#endif
