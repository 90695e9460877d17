#ifndef OVKBGCODECSIMPLE_H
#define OVKBGCODECSIMPLE_H
// Small decoders of the codec library: the HPI decoder (format code 13) and
// the three stub decoders that only make their extensions known to the
// decoder registry (".dib" 7, ".fif" 9, ".pdd" 17) and open nothing.
#include "OvkBGCodec.h"

class OvkBGFioBase;

// HPI: uncompressed RGB or RGBX pixels, rows top row first without
// alignment, behind a 32-byte header (flags, width, height; flag 0x1000 puts
// 12,000 further bytes before the pixels, 0x0080 makes pixels four bytes).
// Files with any other feature flag are refused. Rows are delivered as BGR
// or BGRX, padded to four bytes.
class OvkBGDhpi : public OvkBGDecodeCommon {
public:
    explicit OvkBGDhpi(OvkBGFioBase* file);

    bool IsFormat() override { return false; }  // HPI has no signature
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    // 1013 past the last row; -1 for a short read (the row index stays).
    int ReadLine(void* destination) override;
    int GetLine() override { return m_open && m_reading ? m_row : 0; }
    int SetLine(int row) override;

    // Flags whose files are refused.
    static const unsigned short kRefusedFlags = 0x8000 | 0x4000 | 0x2000 | 0x0800 | 0x0400 | 0x0200 | 0x0040 | 0x0010;
    static const unsigned short kLongPreamble = 0x1000;  // pixels start 12,000 bytes later
    static const unsigned short kFourBytes = 0x0080;     // four bytes per pixel

protected:
    int ReadHeader() override;
    int Reset() override;
    int StartRows() override;  // seeks to the first row

private:
    OvkBGFioBase* m_file;  // not owned
    int m_width = 0;
    int m_height = 0;
    int m_pixelBytes = 3;  // 3 or 4
    int m_rowBytes = 0;    // of the delivered rows
    int m_dataOffset = 32;
};

// A decoder that lists an extension and a filter text and opens nothing:
// Open answers 1001 (ReadHeader's answer); it is never open, so every other
// operation answers as a closed decoder does.
class OvkBGDstub : public OvkBGDecodeCommon {
public:
    OvkBGDstub(OvkBGFioBase* file, const char* extension, const char* filterText)
        : OvkBGDecodeCommon(extension, filterText), m_file(file)
    { }

    bool IsFormat() override { return false; }
    int GetImageInfo(int*, int*, int*, int*, int*, int, int) override { return kOvkBGNotOpen; }
    int ReadLine(void*) override { return kOvkBGNotOpen; }
    int GetLine() override { return 0; }
    int SetLine(int) override { return 0; }

protected:
    int ReadHeader() override { return kOvkBGException; }
    int Reset() override { return ResetRead(); }

private:
    OvkBGFioBase* m_file;  // not owned; never read
};

class OvkBGDdib : public OvkBGDstub {
public:
    explicit OvkBGDdib(OvkBGFioBase* file) : OvkBGDstub(file, "dib", "Device Independent Bitmap[*.dib]") { }
};

class OvkBGDfif : public OvkBGDstub {
public:
    explicit OvkBGDfif(OvkBGFioBase* file) : OvkBGDstub(file, "fif", "Device Independent Bitmap[*.fif]") { }
};

class OvkBGDpdd : public OvkBGDstub {
public:
    explicit OvkBGDpdd(OvkBGFioBase* file) : OvkBGDstub(file, "pdd", "Device Independent Bitmap[*.pdd]") { }
};

#endif
