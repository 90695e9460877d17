#ifndef OVKBGIOR24_H
#define OVKBGIOR24_H
// The 24/32-bit row reader: a reader facade that delivers every picture,
// whatever its file format and pixel layout, as rows of 24-bit BGR or
// 32-bit BGRA pixels (palette, bit fields, 48 and 64 bits and inverted CMYK
// converted), with the file's transparent palette index as alpha 0.
// Typical use: SetOutputBits, open through the facade, ask the geometry and
// the bitmap information, then ReadLines one row at a time.
#include "OvkBGIORDerive.h"

class OvkZDIB;

// Flag of SetOutputBits: 32 bits without colour masks (a 40-byte header).
enum { kOvkBGNoMasks = 0x8000 };

class OvkBGIOR24 : public OvkBGIORDerive {
public:
    OvkBGIOR24();
    ~OvkBGIOR24() override;

    // Facade operations that see the converted rows.
    OvkBResult SetOutputSize(int width, int height) override;
    int GetBitmapInfoSize() override;  // 40, or 52 for 32 bits with masks; 0 on failure
    void* GetBitmapInfo() override;
    OvkBResult CopyBitmapInfo(void* destination) override;  // -7 for null
    int GetImageBytes() override;
    int GetBytesPerLine() override;
    OvkBResult BeginDecode() override;  // reads the transparent colour first
    void* ReadLines(int count, int* done, void* destination) override;

    // 24 or 32, optionally with kOvkBGNoMasks; -3 otherwise. Before the
    // first query.
    virtual OvkBResult SetOutputBits(int bits);
    virtual int GetOutputBits();

private:
    OvkBResult Prepare();
    void ConvertRow(const unsigned char* source, unsigned char* out);
    unsigned char* RowBuffer(int rows);

    OvkZDIB* m_pixels;                      // owned; reads single pixels of a source row
    unsigned char* m_sourceInfo = nullptr;  // owned copy of the reader's bitmap information
    int m_sourceInfoSize = 0;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;  // signed
    int m_sourceBits = 0;
    int m_transparent = 0;
    int m_transparentIndex = 0;
    int m_outputBits = 24;
    void* m_outputInfo = nullptr;     // owned packed header (OvkZDIB::NewPacked)
    unsigned char* m_rows = nullptr;  // owned rows for callers that pass no buffer
    int m_rowsCapacity = 0;
    int m_outputRowBytes = 0;
    unsigned char m_direct = 0;
    unsigned char m_prepared = 0;
};

#endif
