#ifndef OVKBGCODECRAWPAIR_H
#define OVKBGCODECRAWPAIR_H
// Codecs of 24-bit pictures kept as two files side by side: a pixel file of
// RGB rows without header or padding, first row first, and a short text
// file with the size. The Q0 codec (decoder format code 21) pairs ".q0"
// with a ".fal" description; the raw RGB codec (decoder format code 22)
// pairs ".rgb" with an ".ipr" header. The catalogue's preview server keeps
// previews in both forms.
//
// The decoders and encoders open and create their own files (UsesFio is
// false). Rows cross the interface as BGR, padded to four bytes. A decoder
// refuses a size that is negative or whose pixels exceed
// kOvkBGMaxImageBytes, answers 1013 for a row past the last and 1011 for a
// row the pixel file does not hold whole. An encoder closed before its
// last row (or after a failed write) leaves no files: targets that existed
// stay as they were.
#include "OvkBGCodec.h"

class OvkBGFio;
class OvkBGFioBase;
class OvkBGFioMemMap;

// What distinguishes the two formats.
struct OvkBGRawPairFormat {
    const char* pixelExtension;   // ".q0", ".rgb"
    const char* headerExtension;  // ".fal", ".ipr"
    int extensionLength;          // characters after the dot that a path must have: 2 or 3
    const char* extension;        // "q0", "rgb"
    const char* decoderFilter;
    const char* encoderFilter;
    // Reads width and height from the header text; 0, or the code to answer.
    int (*parseHeader)(const char* text, int* width, int* height);
    // Writes the header text for width × height into out (at least 128
    // bytes); answers its length.
    int (*formatHeader)(char* out, int width, int height);
};

extern const OvkBGRawPairFormat kOvkBGQ0Format;
extern const OvkBGRawPairFormat kOvkBGRgbFormat;

// The pixel and header paths of a path whose extension has the format's
// length (the dot at index 2 or later): new strings (free with free), or
// false with both null for any other path.
bool OvkBGRawPairPaths(const OvkBGRawPairFormat& format, const char* path, char** pixelPath, char** headerPath);

class OvkBGDRawPair : public OvkBGDecodeCommon {
public:
    ~OvkBGDRawPair() override;

    int Close() override;                       // 1004 when not open; else Release
    bool IsFormat() override { return false; }  // never recognised by content
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    int ReadLine(void* destination) override;
    int GetLine() override { return m_open && m_reading ? m_row : 0; }
    // Any row at or after 0 is taken (ReadLine answers 1013 past the last).
    int SetLine(int row) override;
    bool UsesFio() override { return false; }

    // Ends a running read, closes and deletes the files it opened and
    // clears the state; the destructor and Close call it.
    virtual void Release();

protected:
    // On a path (the paths derived or both given) or on two open file
    // interfaces that stay the caller's.
    OvkBGDRawPair(const OvkBGRawPairFormat& format, const char* path, const char* headerPath);
    OvkBGDRawPair(const OvkBGRawPairFormat& format, OvkBGFioBase* pixels, OvkBGFioBase* header);

    // Opens the files it owns, then reads the header file.
    int ReadHeader() override;
    int Reset() override;
    int StartRows() override;  // the pixel file from its start

    // Q0: Close forgets the paths too, so a closed decoder opens no more
    // (Open answers 1001).
    bool m_forgetPathsOnClose = false;

private:
    int OpenOwn(OvkBGFioMemMap** own, OvkBGFioBase** used, const char* path);

    const OvkBGRawPairFormat& m_format;
    char* m_pixelPath = nullptr;            // owned
    char* m_headerPath = nullptr;           // owned
    OvkBGFioBase* m_pixels = nullptr;       // in use: given or m_ownPixels
    OvkBGFioBase* m_header = nullptr;       // in use: given or m_ownHeader
    OvkBGFioMemMap* m_ownPixels = nullptr;  // owned
    OvkBGFioMemMap* m_ownHeader = nullptr;  // owned
    bool m_given = false;                   // made on two file interfaces
    int m_width = 0;
    int m_height = 0;
};

class OvkBGERawPair : public OvkBGEncodeBase {
public:
    ~OvkBGERawPair() override;

    int Open(int mode) override;
    int Close() override;
    bool IsOpen() override { return m_open; }
    // Image 0 and 24 bits, a width and height of at least 1 and pixels
    // within kOvkBGMaxImageBytes; else 1002.
    int SetImageInfo(int width, int height, int bitCount, int image) override;
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    int SetAttribute(int type, const void* data, int value, int image, int level) override;
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    int WriteLine(const void* row) override;
    int GetRowBytes() override { return m_rowBytes; }
    // Writes the header file whole and starts the rows.
    int BeginWrite(int image) override;
    int EndWrite() override;
    bool IsWriting() override { return m_writing; }
    int GetLine() override { return m_row; }
    bool UsesFio() override { return false; }

    // Clears the open state and the size and frees the buffers.
    virtual void Reset();
    // Clears the writing state and the row and frees the row buffer.
    virtual void FreeBuffers();

protected:
    // With both paths they are taken as given, with one both are derived.
    OvkBGERawPair(const OvkBGRawPairFormat& format, const char* path, const char* headerPath);

private:
    void DropFiles(bool keep);

    const OvkBGRawPairFormat& m_format;
    char* m_pixelPath = nullptr;   // owned
    char* m_headerPath = nullptr;  // owned
    OvkBGFio* m_pixels = nullptr;  // owned, created at Open
    OvkBGFio* m_header = nullptr;  // owned, created at Open
    bool m_open = false;
    bool m_writing = false;
    bool m_begun = false;   // the header file was written
    bool m_failed = false;  // a write fell short: the files are not kept
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    int m_row = 0;
    unsigned char* m_rowBuffer = nullptr;  // owned; width × 3 bytes
};

class OvkBGDq0 : public OvkBGDRawPair {
public:
    explicit OvkBGDq0(const char* path) : OvkBGDRawPair(kOvkBGQ0Format, path, nullptr) { m_forgetPathsOnClose = true; }
    OvkBGDq0(OvkBGFioBase* pixels, OvkBGFioBase* description) : OvkBGDRawPair(kOvkBGQ0Format, pixels, description)
    {
        m_forgetPathsOnClose = true;
    }
};

class OvkBGEq0 : public OvkBGERawPair {
public:
    explicit OvkBGEq0(const char* path, const char* descriptionPath = nullptr)
        : OvkBGERawPair(kOvkBGQ0Format, path, descriptionPath)
    { }
};

class OvkBGDrgb : public OvkBGDRawPair {
public:
    explicit OvkBGDrgb(const char* path, const char* headerPath = nullptr)
        : OvkBGDRawPair(kOvkBGRgbFormat, path, headerPath)
    { }
    OvkBGDrgb(OvkBGFioBase* pixels, OvkBGFioBase* header) : OvkBGDRawPair(kOvkBGRgbFormat, pixels, header) { }
};

class OvkBGErgb : public OvkBGERawPair {
public:
    explicit OvkBGErgb(const char* path, const char* headerPath = nullptr)
        : OvkBGERawPair(kOvkBGRgbFormat, path, headerPath)
    { }
};

#endif
