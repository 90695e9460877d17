#ifndef OVKBGCODEC_H
#define OVKBGCODEC_H
// The codec library's interfaces: the decoder and encoder bases that every
// codec implements, their result numbers, attribute types and the image and
// level rule they share.
//
// A decoder is made on a file interface that the caller owns (OvkBGFioBase),
// on a path it opens itself, or on a memory block holding the whole file. It
// delivers rows top row first: Open, BeginRead, ReadLine per row, EndRead,
// Close. An encoder is made on a file interface or a path: Open(1),
// SetImageInfo or SetBitmapInfo, attributes and palette, BeginWrite,
// WriteLine per row (top row first), EndWrite, Close. A codec never deletes
// a file interface it was given. One thread at a time uses a codec object.
//
// The order of the virtual operations is the one the codec registries call
// through; keep it.
#include "OvkBGBitmap.h"

#include <windows.h>

// Results of every codec operation: 0 or one of these (some encoder
// operations answer -1 as well).
enum OvkBGCodecResult {
    kOvkBGOk = 0,
    kOvkBGException = 1001,    // an exception was caught inside; also every stub decoder's answer
    kOvkBGBadArgument = 1002,  // null pointer, image not 0, level out of range, wrong kind of source
    kOvkBGNoSource = 1003,     // no source, or an outside library it needs is missing
    kOvkBGNotOpen = 1004,
    kOvkBGNotReading = 1005,  // decoders; encoders: not writing rows
    kOvkBGNotWriting = 1006,
    kOvkBGAlreadyOpen = 1007,
    kOvkBGAlreadyReading = 1008,
    kOvkBGAlreadyWriting = 1009,
    kOvkBGCannotOpen = 1010,      // the file cannot be opened or created
    kOvkBGUnsupported = 1011,     // unsupported format, format code or data
    kOvkBGLibraryFailure = 1012,  // failure inside an outside library or stream
    kOvkBGPastLastRow = 1013,
    kOvkBGNoMemory = 1014,
    kOvkBGCannotRead = 1015,  // the file cannot be opened or read (registries, stream adapters)
};

// A short English text for a codec result (and for 0 and -1).
const char* OvkBGCodecResultText(int result);

// Attribute types of GetAttribute and SetAttribute (the data argument points
// to the value). Codecs add types of their own.
enum OvkBGCodecAttribute {
    kOvkBGCodecMasks = 1,           // three 32-bit masks: red, green, blue
    kOvkBGCodecExtensionCount = 2,  // 32-bit count of the extensions served
    kOvkBGCodecExtension = 3,       // text: extension number index, lower case, no dot
    kOvkBGCodecFilterText = 4,      // text: filter text of extension number index
    kOvkBGCodecResolution = 5,      // OvkBGResolution
    kOvkBGCodecProgressive = 11,    // one-byte flag in the value argument (JPEG encoders)
    kOvkBGCodecJpegCode = 14,       // encoder code for embedded JPEG data (value argument)
    kOvkBGCodecTiffCode = 16,       // encoder code for embedded TIFF data (value argument)
};

// Pixel kinds (the fifth value of GetImageInfo, stored as the compression of
// the bitmap header).
enum OvkBGPixelKind { kOvkBGPlainPixels = 0, kOvkBGBitFieldPixels = 3, kOvkBGGrey16Pixels = 263 };

// The largest pixel data of one picture that a codec accepts from a file:
// width × height × depth is computed in 64 bits and refused above this before
// any memory is taken. It is also the largest DIB the library describes.
const long long kOvkBGMaxImageBytes = 0x7FFFFFFF;

// Bytes of width × height pixels at bitCount bits with rows padded to four
// bytes, in 64 bits; -1 for a negative size or a bit count below 1.
long long OvkBGImageBytes64(long long width, long long height, int bitCount);

// Common base of the decoder and encoder bases and the registries.
class OvkBGCodecBase {
public:
    // Image 0 and a level of -3..0: the rule of every one-image codec.
    static bool ValidImageLevel(int image, int level) { return image == 0 && level >= -3 && level <= 0; }
};

class OvkBGDecodeBase : public OvkBGCodecBase {
public:
    OvkBGDecodeBase() = default;
    OvkBGDecodeBase(const OvkBGDecodeBase&) = delete;
    OvkBGDecodeBase& operator=(const OvkBGDecodeBase&) = delete;
    virtual ~OvkBGDecodeBase() = default;

    // Reads the header (through ReadHeader); 1007 when already open.
    virtual int Open() = 0;
    virtual int Close() = 0;  // 1004 when not open
    virtual bool IsOpen() = 0;
    // True when the source starts with the format's signature; decoders
    // that do not test answer false.
    virtual bool IsFormat() = 0;
    // Any output pointer may be null.
    virtual int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                             int level) = 0;
    virtual int SetAttribute(int type, const void* data, int value, int image, int level);  // -1
    virtual int GetAttribute(int type, void* data, int index, int image, int level) = 0;
    // Starts row reading at row 0: 1004, 1008, 1002.
    virtual int BeginRead(int image, int level) = 0;
    virtual int EndRead() = 0;  // 1004, 1005
    virtual bool IsReading() = 0;
    // Copies the next row (top row first, row bytes of GetImageInfo): 1002
    // for a null destination, 1004, 1005, 1013 past the last row.
    virtual int ReadLine(void* destination) = 0;
    virtual int GetLine() = 0;         // index of the next row
    virtual int SetLine(int row) = 0;  // 1004, 1005

protected:
    // For the decoder's own use: Open reads the header through ReadHeader;
    // Reset frees what Open built, clears the open state and calls
    // ResetRead; ResetRead clears the reading state and the row index.
    virtual int ReadHeader() = 0;
    virtual int Reset() = 0;
    virtual int ResetRead() = 0;

public:
    virtual int GetImageCount();  // 1 while open, else 1004
    // 1004 when not open; 1002 for an image outside GetImageCount; else 1.
    virtual int GetLevelCount(int image);
    // Bytes GetBitmapInfo writes: the header, masks for bit-field pixels and
    // the palette; 0 when not open or GetImageInfo fails.
    virtual int GetBitmapInfoSize(int image, int level);
    // A BITMAPINFOHEADER (height negative: rows top row first) with masks or
    // palette behind it, never longer than GetBitmapInfoSize.
    virtual int GetBitmapInfo(void* header, int image, int level);
    virtual int GetPaletteCount(int image, int level);  // 0
    // Copies GetPaletteCount entries of four bytes (blue, green, red, 0);
    // the base copies nothing: 1004, 1002 or 0.
    virtual int GetPalette(void* destination, int image, int level);
    virtual bool HasPalette(int image, int level);
    // True: the decoder reads through a file interface that the registry
    // opens for it.
    virtual bool UsesFio() { return true; }
    // True makes the registry hand over the whole file as a memory block.
    virtual bool NeedsFileImage() { return false; }
    virtual bool IsListedByExtension() { return true; }
    virtual int ReservedQuery(int, int, int, int) { return -1; }
};

class OvkBGEncodeBase : public OvkBGCodecBase {
public:
    OvkBGEncodeBase() = default;
    OvkBGEncodeBase(const OvkBGEncodeBase&) = delete;
    OvkBGEncodeBase& operator=(const OvkBGEncodeBase&) = delete;
    virtual ~OvkBGEncodeBase() = default;

    virtual int Open(int mode) = 0;  // mode must be 1
    virtual int Close() = 0;
    virtual bool IsOpen() = 0;
    virtual int SetImageInfo(int width, int height, int bitCount, int image) = 0;
    virtual int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                             int level) = 0;
    virtual int SetAttribute(int type, const void* data, int value, int image, int level) = 0;
    virtual int GetAttribute(int type, void* data, int index, int image, int level) = 0;
    // Writes the next row (top row first) of GetRowBytes bytes.
    virtual int WriteLine(const void* row) = 0;
    virtual int GetRowBytes() = 0;
    // Writes what precedes the rows and starts row writing.
    virtual int BeginWrite(int image) = 0;
    virtual int EndWrite() = 0;
    virtual bool IsWriting() = 0;
    virtual int GetLine() = 0;  // rows written so far
    // Takes size, bit count, palette or masks and resolution from a
    // BITMAPINFOHEADER and what follows it. size is the bytes readable at
    // header (0: unknown, the header's own layout is trusted); -1 for a null
    // header or a size below 40.
    virtual int SetBitmapInfo(const void* header, int size, int image);
    virtual int SetQuality(int) { return 0; }
    virtual int ReservedCount() { return 0; }
    virtual int GetImageCount() { return 1; }
    virtual int GetLevelCount(int image) { return image == 0 ? 1 : 0; }
    virtual int GetBitmapInfoSize(int image, int level);
    virtual int GetBitmapInfo(void* header, int image, int level);
    virtual int SetPalette(const void*, int) { return 0; }
    virtual int GetPaletteCount(int, int) { return 0; }
    virtual int GetPalette(void*, int, int) { return 0; }
    virtual bool HasPalette(int image, int level);
    virtual int ReservedSetting(int) { return -1; }
    // True: the registry creates the output file and hands over a file
    // interface.
    virtual bool UsesFio() { return true; }
    virtual bool NeedsFileImage() { return false; }
    // True: the encoder registry finds the encoder by the target's extension.
    virtual bool IsListedByExtension() { return true; }

protected:
    // GetImageInfo's rule of encoders that keep their geometry: 1002 for an
    // image other than 0 or a level outside -3..0, else the geometry given.
    static int AnswerImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                               int level, int w, int h, int r, int b, int k);
    // The name attributes of an encoder serving one extension; 1002 for any
    // other type.
    static int AnswerNameAttribute(int type, void* data, int index, const char* extension, const char* filterText);
    // The state rules of encoders that keep open and writing flags: 0 or
    // BeginWrite's 1004, 1009, 1002 (an image other than 0); WriteLine's
    // 1004, 1005, 1013 (row at or past the height), 1002 (a null row);
    // EndWrite's 1004, 1006.
    static int BeginWriteState(bool open, bool writing, int image);
    static int WriteLineState(bool open, bool writing, int row, int height, const void* data);
    static int EndWriteState(bool open, bool writing);
};

// Copies text into a codec's text attribute destination; 1002 for null.
int OvkBGCopyAttributeText(void* destination, const char* text);

// Answers the name attributes of a codec serving one extension: type 2 (the
// count, 1), 3 (the extension) and 4 (the filter text), index 0 only; 1002
// for a null destination or another index; kOvkBGNotAName for other types.
enum { kOvkBGNotAName = -2 };
int OvkBGNameAttribute(int type, void* data, int index, const char* extension, const char* filterText);

// The level a decoder's level argument names among count levels of the
// given widths: -1 the current level, -2 the first of the smallest width,
// -3 the first of the largest, 0..count-1 that level; -1 for any other
// value or when there are no levels.
int OvkBGPickLevel(int level, const int* widths, int count, int current);

// Writes a picture's geometry into GetImageInfo's outputs (any may be null).
void OvkBGFillImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int w, int h, int r,
                        int b, int k);

// The state every one-picture decoder of the library keeps (open, reading,
// next row) and the operations that follow from it alone. A decoder
// supplies ReadHeader, Reset (which clears m_open and calls ResetRead),
// GetImageInfo, ReadLine, GetLine and SetLine, and StartRows when reading
// must position its source.
class OvkBGDecodeCommon : public OvkBGDecodeBase {
public:
    // 1007 when open; else Reset and ReadHeader, and Reset again when that
    // fails (its answer is passed on).
    int Open() override;
    int Close() override;  // 1004 when not open; else Reset
    bool IsOpen() override { return m_open; }
    // 1004, 1008, 1002; then ResetRead and StartRows (a failure is
    // answered after ResetRead again) and reading from row 0.
    int BeginRead(int image, int level) override;
    int EndRead() override;  // 1004, 1005; reading off
    bool IsReading() override { return m_reading; }
    // The name attributes (types 2, 3 and 4); 1002 for a null destination, an
    // image other than 0, a level outside -3..0 or any other type.
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    // The palette table (empty unless the decoder fills it): its entry count;
    // its entries, four bytes each (1004 when not open, 1002 for an image
    // other than 0, a level outside -3..0 or a null destination).
    int GetPaletteCount(int image, int level) override;
    int GetPalette(void* destination, int image, int level) override;

protected:
    OvkBGDecodeCommon(const char* extension, const char* filterText) : m_extension(extension), m_filterText(filterText)
    { }
    int ResetRead() override;
    // Called by BeginRead after its checks and ResetRead: whatever reading
    // needs (positioning the source, decoding the picture).
    virtual int StartRows() { return kOvkBGOk; }
    // 0 while open and reading, else 1004 or 1005.
    int ReadingState() const;
    // ReadLine's rule before a row is read: ReadingState, then 1002 for a
    // null destination, then 1013 when the next row lies outside 0..height-1.
    int RowReadState(const void* destination, int height) const;
    // GetImageInfo's rule (1004 when not open, 1002 for a bad image or
    // level), then the geometry given.
    int AnswerImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level,
                        int w, int h, int r, int b, int k) const;

    OvkBGPalette m_palette;    // what GetPaletteCount and GetPalette answer
    const char* m_extension;   // not owned: a literal
    const char* m_filterText;  // not owned: a literal
    bool m_open = false;
    bool m_reading = false;
    int m_row = 0;  // the next row
};

#endif
