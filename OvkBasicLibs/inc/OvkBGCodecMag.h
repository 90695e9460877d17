#ifndef OVKBGCODECMAG_H
#define OVKBGCODECMAG_H
// The codec library's MAG decoder (format code 14 of the decoder registry):
// pictures of 16 or 256 colours (signature "MAKI02  ") read through a file
// interface that the registry opens for it and keeps, one row per call,
// decoding as it goes.
//
// A MAG file keeps three streams behind its header and palette: flag A (one
// bit per flag position of a line), flag B (flag bytes XORed into the flag
// line carried from the line above) and 16-bit pixel words. Each flag
// nibble either takes the next pixel word or copies the word at one of
// fifteen positions to the left or up to 16 lines above, kept in a ring of
// 16 decoded lines.
#include "OvkBGCodec.h"
#include "OvkBGFioReader.h"

class OvkBGFioBase;

class OvkBGDmag : public OvkBGDecodeCommon {
public:
    explicit OvkBGDmag(OvkBGFioBase* file);
    ~OvkBGDmag() override;

    int Close() override;  // 1004; releases the line buffers
    bool IsFormat() override { return false; }
    // Width, height, 4 or 8 bits; pixel kind 1 for 256 colours, -1 for 16.
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    // 1004, 1005, 1002 for a null destination, 1013 at or past the height.
    // A failed read answers 1015 and damaged data (a reference left of the
    // line's first word) 1011; either ends reading and releases the buffers.
    int ReadLine(void* destination) override;
    int GetLine() override { return m_open && m_reading ? m_row : 0; }
    // 1004, 1005; the current row answers 0 at once; another row from 0 to
    // the height restarts and decodes the lines before it (failures as
    // ReadLine's); 1002 below 0, 1013 past the height.
    int SetLine(int row) override;
    // The header's palette mode: 16 or 256 entries (0 when not open; -1 for
    // a bad image or level).
    int GetPaletteCount(int image, int level) override;
    // Each G, R, B of the file as B, G, R, 0: 1004, -1 for a bad image or
    // level or a null destination.
    int GetPalette(void* destination, int image, int level) override;
    // As the base builds it, but a 16-colour picture is described as plain
    // 4-bit pixels (its pixel kind is no bitmap compression).
    int GetBitmapInfo(void* header, int image, int level) override;

    virtual int ReservedLong(int) { return 0; }
    // H: 13 + the bytes of free text from offset 12 before the first 0x1A;
    // -1 when the file ends before one.
    virtual int GetHeaderOffset();
    // Back to line 0: the streams at their starts, flag line and ring
    // zeroed, the first flag-A byte read (1015 when it cannot be).
    virtual int Restart();

protected:
    // 1015 for a short signature, header or palette or free text without
    // 0x1A; 1011 for another signature, an empty picture, one larger than
    // kOvkBGMaxImageBytes or streams whose offsets go backwards.
    int ReadHeader() override;
    int Reset() override;
    int ResetRead() override;
    // BeginRead takes the stream buffers and line buffers (1014 when they
    // cannot be had) and starts at line 0 (1015 when the first flag byte
    // cannot be read).
    int StartRows() override;

private:
    int DecodeLine(unsigned char* row);
    int Fail(int result);  // releases the buffers, ends reading
    void ReleaseBuffers();

    OvkBGFioBase* m_file;  // not owned
    int m_headerOffset = 0;
    unsigned char m_machine = 0;
    unsigned char m_machineFlags = 0;
    unsigned char m_screenMode = 0;
    int m_x0 = 0;
    int m_x1 = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;                         // 4 or 8
    int m_colours = 0;                      // 16 or 256
    int m_flagBytes = 0;                    // flag positions per line
    unsigned char m_fileColours[768] = {};  // the palette as the file holds it: G, R, B
    long long m_streamStart[3] = {};        // flag A, flag B, pixels
    long long m_streamSize[3] = {};
    OvkBGFioReader m_streams[3];
    unsigned char* m_flagLine = nullptr;  // owned; m_flagBytes
    unsigned short* m_ring = nullptr;     // owned; 16 lines of 2 × m_flagBytes words
    unsigned char m_mask = 128;
    unsigned char m_flagA = 0;
    bool m_needFlagA = false;  // the next flag-A byte is read before its first bit
};

#endif
