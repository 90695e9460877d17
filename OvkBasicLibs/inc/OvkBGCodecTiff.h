#ifndef OVKBGCODECTIFF_H
#define OVKBGCODECTIFF_H
// The codec library's TIFF decoder (format code 31 of the decoder registry)
// and encoder (format code 7 of the encoder registry), through libtiff with
// client procedures over a codec file interface.
//
// The decoder reads strip-organised TIFF files of 1, 3 or 4 samples of 1, 8,
// 12 or 16 bits, uncompressed or in any scheme libtiff decodes except LZW
// and 32908, one scanline per ReadLine: 24-bit RGB as BGR, YCbCr and the
// other depths as stored. Grey pictures get a grey ramp, palette pictures
// their colour map as palette. The encoder writes uncompressed chunky files
// of 8 (palette), 24 or 48 bits with an optional ICC profile. No resolution
// is read or written.
#include "OvkBGBitmap.h"
#include "OvkBGCodec.h"

#include <stdint.h>

class OvkBGFio;
class OvkBGFioBase;
class OvkBGFioMemMap;
struct OvkBGTiffClient;
struct tiff;
struct _TIFFRGBAImage;

// Pixel kinds of the decoder's GetImageInfo beside 0 and 263 (16-bit grey).
enum OvkBGTiffPixelKind {
    kOvkBGTiffYCbCr = 257,   // YCbCr rows as stored
    kOvkBGTiffGrey12 = 264,  // one 12-bit sample
    kOvkBGTiffRgb48 = 265,   // three 16-bit samples
};

// The encoder's attribute: the colour kind (first 32-bit word of the value):
// 0 plain RGB, 257 YCbCr, 265 48-bit RGB.
enum { kOvkBGTiffColourKind = 22 };

// A decoder made with colourRows (the codec registry's, through which the
// picture readers and the general loader read) takes every picture that
// libtiff's RGBA reader reads: one whose samples are not handed on as
// stored (tiles, 16 bits a sample, palettes of 2 or 4 bits, CMYK, an alpha
// or other extra sample, planes stored apart, other photometric
// interpretations) comes through that reader as 24-bit rows (blue, green,
// red; a colour under an alpha sample as stored, not premultiplied), and LZW
// strips are decoded too. Without it the decoder delivers the rows as stored
// only, and refuses the rest as said at ReadHeader.
class OvkBGDtiffv34 : public OvkBGDecodeCommon {
public:
    // On a path (may be null), read through a file of its own.
    explicit OvkBGDtiffv34(const char* path, bool colourRows = false);
    // On a caller's file interface.
    explicit OvkBGDtiffv34(OvkBGFioBase* file);
    ~OvkBGDtiffv34() override;

    // True when the file starts with a TIFF byte-order mark ("II" or "MM").
    bool IsFormat() override;
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    // 1004, 1005, 1002 for a null destination; 1011 for a depth it does not
    // convert (3, 4, 32, 36 and 64 bits); 1012 when libtiff cannot read the
    // row (past the last row among them).
    int ReadLine(void* destination) override;
    int GetLine() override { return m_open && m_reading ? m_row : 0; }
    int SetLine(int row) override;                       // any index; 0
    int GetPaletteCount(int image, int level) override;  // 1002 for a bad image or level
    bool IsListedByExtension() override { return false; }

protected:
    // Opens the file and libtiff and reads the directory: 1010 without a
    // file or when it cannot be opened, 1012 when libtiff refuses it or a
    // field is missing, 1011 for LZW (without colourRows) or 32908
    // compression, planes stored apart, other depths, sample counts or
    // photometric interpretations (with colourRows: for what libtiff's RGBA
    // reader does not read either), and pictures that are empty or larger
    // than kOvkBGMaxImageBytes.
    int ReadHeader() override;
    int Reset() override;  // closes libtiff and the own file
    int ResetRead() override;
    // BeginRead takes the scanline buffer (1014 when it cannot be had).
    int StartRows() override;

private:
    int ReadDirectory();
    // The rows of the band holding row m_row through libtiff's RGBA reader.
    int ReadColourBand();
    void EndColourRows();

    char* m_path = nullptr;               // owned
    OvkBGFioMemMap* m_ownFile = nullptr;  // owned; made with a path
    OvkBGFioBase* m_file = nullptr;       // in use: m_ownFile or the caller's
    OvkBGTiffClient* m_client = nullptr;  // owned; libtiff's handle on m_file
    tiff* m_tiff = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;   // per pixel
    int m_kind = -1;  // pixel kind
    int m_samples = 0;
    int m_bitsPerSample = 0;
    int m_photometric = 0;
    unsigned char* m_scanline = nullptr;  // libtiff's allocator
    bool m_colourRowsAsked = false;       // 16-bit samples as 24-bit rows too
    bool m_colourRows = false;            // rows through libtiff's RGBA reader
    _TIFFRGBAImage* m_rgba = nullptr;     // owned while reading colour rows
    uint32_t* m_band = nullptr;           // its rows, top first (libtiff's allocator)
    int m_bandRows = 0;                   // rows a band holds
    int m_bandTop = -1;                   // first row in m_band; -1 none
    int m_bandCount = 0;                  // rows read into m_band
};

class OvkBGEtiffv34 : public OvkBGEncodeBase {
public:
    // On a path (may be null or empty), written through a file of its own.
    explicit OvkBGEtiffv34(const char* path);
    // On a caller's file interface (the encoder registry's choice).
    explicit OvkBGEtiffv34(OvkBGFioBase* file);
    // Ends a write and closes.
    ~OvkBGEtiffv34() override;

    // 1007; 1002 for a mode other than 1; 1010 without a file or when the
    // own file cannot be created; 1012 when libtiff refuses.
    int Open(int mode) override;
    // 1004 when not open; libtiff writes the directory (1012 when libtiff
    // or the file failed). An own file takes its target's place only when
    // every row was written and nothing failed; else it is dropped and the
    // target stays as it was.
    int Close() override;
    bool IsOpen() override { return m_open; }
    // Stores the values; 1002 for an image other than 0, a depth other than
    // 8, 24 or 48, or a size that is empty or larger than kOvkBGMaxImageBytes.
    int SetImageInfo(int width, int height, int bitCount, int image) override;
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    // Only type 22 (the colour kind); every other type answers 1002.
    int SetAttribute(int type, const void* data, int value, int image, int level) override;
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    // 1004, 1005, 1002 for a null row, 1013 when every row is written, 1012
    // when libtiff cannot write it.
    int WriteLine(const void* row) override;
    int GetRowBytes() override { return m_rowBytes; }
    // 1004, 1009, 1002 for an image other than 0 or no image information;
    // 1012 when a field cannot be set or the colour kind does not suit the
    // depth; 1014 when the scanline buffer cannot be had.
    int BeginWrite(int image) override;
    int EndWrite() override;  // 1004, 1006; the file is completed by Close
    bool IsWriting() override { return m_writing; }
    int GetLine() override { return m_row; }
    int SetPalette(const void* bytes, int byteCount) override;
    int GetPaletteCount(int image, int level) override;
    int GetPalette(void* destination, int image, int level) override;
    bool IsListedByExtension() override { return false; }

    // Closes a held libtiff handle, clears the size and frees the buffers.
    virtual void Reset();
    // Frees the colour map and the scanline buffer.
    virtual void FreeBuffers();

    // The ICC profile written with the next image: 1009 while writing, 1014
    // when it cannot be copied; a null or empty profile writes none.
    int SetIccProfile(int length, const void* bytes);

private:
    int CloseTiff();  // 0, or 1012 when libtiff or the file failed

    char* m_path = nullptr;               // owned
    OvkBGFio* m_ownFile = nullptr;        // owned; made with a path
    OvkBGFioBase* m_file = nullptr;       // in use: m_ownFile or the caller's
    OvkBGTiffClient* m_client = nullptr;  // owned
    tiff* m_tiff = nullptr;
    bool m_open = false;
    bool m_writing = false;
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    int m_rowBytes = 0;
    int m_row = 0;
    int m_colourKind = 0;
    unsigned char* m_icc = nullptr;  // owned
    int m_iccLength = 0;
    unsigned short* m_map = nullptr;      // owned; red, green and blue colour map, 256 each
    unsigned char* m_scanline = nullptr;  // libtiff's allocator
    OvkBGPalette m_palette;
};

#endif
