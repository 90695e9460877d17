#ifndef OVKBGCODECREGISTRY_H
#define OVKBGCODECREGISTRY_H
// The codec library's registries: objects that open a file with the right
// decoder (or create one with the right encoder) and then behave like it.
//
// Each registry numbers its codecs by a format code of its own (the two
// numberings are independent: 7 is the DIB decoder but the TIFF encoder) and
// keeps a process-wide table of (code, extension, flags) rows, built once by
// asking every codec for its extensions. The tables are built behind a lock
// the first time any thread needs them and only read afterwards, so any
// number of registry objects may open files on different threads at once.
// One registry object is used by one thread at a time.
#include "OvkBGCodec.h"

#include <memory>

class OvkBGFio;
class OvkBGFioBase;
class OvkBGFioMemMap;

// Decoder format codes.
enum OvkBGDecoderCode {
    kOvkBGDecBmp = 1,
    kOvkBGDecDib = 7,
    kOvkBGDecFif = 9,
    kOvkBGDecFpx = 10,
    kOvkBGDecGif = 12,
    kOvkBGDecHpi = 13,
    kOvkBGDecMag = 14,
    kOvkBGDecPcd = 15,
    kOvkBGDecPdd = 17,
    kOvkBGDecPng = 19,
    kOvkBGDecQ0 = 21,
    kOvkBGDecRgb = 22,
    kOvkBGDecTrp = 25,
    kOvkBGDecJpgIntel = 27,
    kOvkBGDecTiff = 31,
};

// Encoder format codes.
enum OvkBGEncoderCode {
    kOvkBGEncBmp = 1,
    kOvkBGEncGif = 3,
    kOvkBGEncJpgV6 = 5,
    kOvkBGEncTiff = 7,
    kOvkBGEncRgb = 9,
    kOvkBGEncQ0 = 10,
    kOvkBGEncPng = 11,
    kOvkBGEncPsd = 12,
    kOvkBGEncJpgJFXX = 13,
};

// One row of a registry table (one per extension; a codec with two
// extensions has two rows with the same code).
struct OvkBGCodecTableEntry {
    int code = 0;
    char extension[16] = {};
    unsigned char usesFio = 0;
    unsigned char needsFileImage = 0;
    unsigned char listed = 0;  // found by extension (always 1 for decoders)
};

// A read-only view of a built table; count is 0 when it cannot be built.
struct OvkBGCodecTableView {
    const OvkBGCodecTableEntry* entries = nullptr;
    int count = 0;
};
OvkBGCodecTableView OvkBGDecoderTable();
OvkBGCodecTableView OvkBGEncoderTable();

// Makes the decoder of a code on whichever source it reads (file interface,
// path, or the whole file in memory); null for an unknown code or without
// memory. The sources stay the caller's.
OvkBGDecodeBase* OvkBGMakeDecoder(int code, OvkBGFioBase* file, const char* path, const void* bytes, unsigned int size);
// Makes the encoder of a code on a file interface or a path.
OvkBGEncodeBase* OvkBGMakeEncoder(int code, OvkBGFioBase* file, const char* path);

class OvkBGDecodeNoExifDLL : public OvkBGCodecBase {
public:
    OvkBGDecodeNoExifDLL();
    OvkBGDecodeNoExifDLL(const OvkBGDecodeNoExifDLL&) = delete;
    OvkBGDecodeNoExifDLL& operator=(const OvkBGDecodeNoExifDLL&) = delete;
    // Closes an open decoder and frees it and its file.
    virtual ~OvkBGDecodeNoExifDLL();

    // A caller's file interface (not owned) with a non-zero code whose
    // decoder reads file interfaces: 1002 (null, code 0, a decoder that
    // does not read one), 1007, 1011 (unknown code), -1, or the decoder's
    // Open.
    virtual int OpenFio(OvkBGFioBase* file, int code);
    // A path with a code, or code 0 to choose by extension and then by
    // content: 1002, 1007, 1011 (nothing found), 1015 (the file cannot be
    // read), -1 (no table), 1001, or the decoder's Open.
    virtual int Open(const char* path, int code);
    virtual int Close();  // the decoder's Close, 1004 without one
    virtual bool IsOpen();
    virtual bool IsFormat();
    virtual int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                             int level);
    virtual int GetAttribute(int type, void* data, int index, int image, int level);
    virtual int BeginRead(int image, int level);
    virtual int EndRead();
    virtual bool IsReading();
    virtual int ReadLine(void* destination);
    virtual int GetLine();
    virtual int GetImageCount();
    virtual int GetLevelCount(int image);
    virtual int GetBitmapInfoSize(int image, int level);
    virtual int GetBitmapInfo(void* header, int image, int level);
    virtual int GetPaletteCount(int image, int level);
    virtual int GetPalette(void* destination, int image, int level);
    virtual bool HasPalette(int image, int level);
    virtual int SetLine(int row);

    // The code of the decoder last opened (0 when none).
    int GetCode() const { return m_code; }
    OvkBGDecodeBase* GetDecoder() { return m_decoder.get(); }  // not owned by the caller

private:
    void Drop();

    std::unique_ptr<OvkBGDecodeBase> m_decoder;
    std::unique_ptr<OvkBGFioMemMap> m_file;  // the file opened for the decoder
    int m_code = 0;
};

class OvkBGEncodeNoExifDLL : public OvkBGCodecBase {
public:
    OvkBGEncodeNoExifDLL();
    OvkBGEncodeNoExifDLL(const OvkBGEncodeNoExifDLL&) = delete;
    OvkBGEncodeNoExifDLL& operator=(const OvkBGEncodeNoExifDLL&) = delete;
    // Frees the encoder; a created file that was never closed is discarded,
    // so nothing half-written takes a target's place.
    virtual ~OvkBGEncodeNoExifDLL();

    // A caller's file interface (not owned): -1, 1007, 1011, or the
    // encoder's Open(mode).
    virtual int OpenFio(OvkBGFioBase* file, int mode, int code);
    // A path with a code, or code 0 for the listed encoder of its extension:
    // 1002, -1, 1007, 1011, or the encoder's Open(mode).
    virtual int Open(const char* path, int mode, int code);
    // The encoder's Close (-1 without one); a created file is then closed,
    // which puts it in its target's place.
    virtual int Close();
    virtual int SetImageInfo(int width, int height, int bitCount, int image);
    virtual int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                             int level);
    // Types 14 (JPEG sub-encoder: 5 or 13) and 16 (TIFF sub-encoder: 7) are
    // kept here (1002 for other values); other types go to the encoder.
    virtual int SetAttribute(int type, const void* data, int value, int image, int level);
    virtual int GetAttribute(int type, void* data, int index, int image, int level);
    virtual int WriteLine(const void* row);
    // count rows, GetRowBytes apart; -1 past the height or the first row's
    // failure; written receives count.
    virtual int WriteLines(int count, int* written, const void* rows);
    virtual int GetRowBytes();
    virtual int BeginWrite(int image);
    virtual int EndWrite();
    virtual bool IsOpen();
    virtual int GetLine();
    virtual int SetBitmapInfo(const void* header, int size, int image);
    virtual int SetQuality(int quality);
    virtual int SetProgressive(int flag);  // attribute 11 with the flag's low byte

    int GetCode() const { return m_code; }
    OvkBGEncodeBase* GetEncoder() { return m_encoder.get(); }

private:
    int StartEncoder(int mode);
    void Drop();

    std::unique_ptr<OvkBGEncodeBase> m_encoder;
    std::unique_ptr<OvkBGFio> m_created;  // the file created for the encoder
    OvkBGFioBase* m_file = nullptr;       // not owned: m_created or the caller's
    int m_code = 0;
    int m_jpegCode = kOvkBGEncJpgV6;
    int m_tiffCode = kOvkBGEncTiff;
};

#endif
