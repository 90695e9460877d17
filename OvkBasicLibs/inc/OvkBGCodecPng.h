#ifndef OVKBGCODECPNG_H
#define OVKBGCODECPNG_H
// The codec library's PNG decoder (format code 19 of the decoder registry)
// and encoder (format code 11 of the encoder registry), both through libpng.
// They work on a path (UsesFio is false): the registry hands it over at
// construction and they open and create the file themselves.
//
// The decoder delivers palette and grey pictures as 1-, 4- or 8-bit indices
// (2-bit samples widened to 4 bits, 16-bit samples cut to their high byte)
// with the PLTE colours or a grey ramp as palette, and RGB pictures as
// 24-bit BGR. Alpha, a grey tRNS colour and an 8-bit palette's tRNS table
// make 32-bit BGRA; 1-, 2- and 4-bit pictures stay indexed and drop their
// transparency. The encoder writes 8-bit palette pictures (a 256-entry PLTE)
// and 24-bit RGB pictures, rows unfiltered, with sBIT (24 bits) and pHYs.
#include "OvkBGBitmap.h"
#include "OvkBGCodec.h"
#include "OvkZDIB.h"

class OvkBGFio;

class OvkBGDpng : public OvkBGDecodeCommon {
public:
    explicit OvkBGDpng(const char* path);
    ~OvkBGDpng() override;

    bool IsFormat() override { return false; }  // the registry finds PNG files by extension
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    // 1004, 1005, 1002 for a null destination, 1013 outside the rows.
    int ReadLine(void* destination) override;
    int GetLine() override { return m_open && m_reading ? m_row : 0; }
    int SetLine(int row) override;  // any index; 0
    bool UsesFio() override { return false; }

protected:
    // 1015 when the file cannot be opened, -1 for a short or wrong
    // signature, 1011 for an error inside libpng or a picture that is empty
    // or larger than kOvkBGMaxImageBytes. The file is closed again.
    int ReadHeader() override;
    int Reset() override;
    // BeginRead decodes the whole picture into the DIB: 1015 when the file
    // cannot be opened or read, 1012 when it is not PNG, 1011 for an error
    // inside libpng, 1014 when memory cannot be had.
    int StartRows() override;

private:
    char* m_path = nullptr;  // owned
    int m_width = 0;
    int m_height = 0;
    int m_bitCount = 0;
    int m_indexBits = 0;  // the bit count before widening for alpha
    OvkZDIB m_dib;        // the decoded picture, rows top row first
};

class OvkBGEpng : public OvkBGEncodeBase {
public:
    explicit OvkBGEpng(const char* path);
    // Ends a write (writing the file) and closes.
    ~OvkBGEpng() override;

    int Open(int mode) override;  // 1007; 1002 for a mode other than 1
    // Ends a write first (this writes the file: a failure is answered as
    // 1012); 1004 when not open.
    int Close() override;
    bool IsOpen() override { return m_open; }
    // Stores the values; 1002 for an image other than 0, a depth other than
    // 8 or 24, or a size that is empty or larger than kOvkBGMaxImageBytes
    // (the values stay stored).
    int SetImageInfo(int width, int height, int bitCount, int image) override;
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    int SetAttribute(int, const void*, int, int, int) override { return kOvkBGOk; }  // every attribute ignored
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    // 1004, 1005, 1002 for a null row, 1013 when every row is written.
    int WriteLine(const void* row) override;
    int GetRowBytes() override { return m_rowBytes; }
    // 1004, 1009, 1002 for an image other than 0 or a size that is empty
    // or larger than kOvkBGMaxImageBytes, 1014 when the rows cannot be held.
    int BeginWrite(int image) override;
    // 1004, 1006; writes the file. 1012 when it cannot be written (the rows
    // are kept; a file that was there stays as it was).
    int EndWrite() override;
    bool IsWriting() override { return m_writing; }
    int GetLine() override { return m_row; }
    int SetPalette(const void* bytes, int byteCount) override;
    int GetPaletteCount(int image, int level) override;
    int GetPalette(void* destination, int image, int level) override;
    bool UsesFio() override { return false; }

    // Open off, no size, then ResetWrite.
    virtual void Reset();
    // Frees the rows; row 0; writing off.
    virtual void ResetWrite();

private:
    int WriteFile();

    char* m_path = nullptr;  // owned; null for none
    bool m_open = false;
    bool m_writing = false;
    int m_width = 0;
    int m_height = 0;
    int m_bitCount = 0;
    int m_rowBytes = 0;
    int m_row = 0;
    unsigned char* m_rows = nullptr;  // owned; m_height × m_rowBytes
    OvkBGPalette m_palette;
};

#endif
