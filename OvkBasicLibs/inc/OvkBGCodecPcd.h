#ifndef OVKBGCODECPCD_H
#define OVKBGCODECPCD_H
// Photo CD through the outside Photo CD access library PcdLib32.dll, loaded
// at run time: the binding to the library (PhotoCdLibrary, one object per
// open image) and the codec library's decoder (format code 15), which offers
// the image's resolutions as levels and delivers 24-bit rows.
//
// Two bindings of the same form exist: the decoder's and the native
// reader's (OvkBGIOR_PCD); each keeps its own set of entry points. Without
// the library every decoder answers 1003 at Open and false at IsFormat; the
// library is looked for again whenever a decoder or reader is made.
#include "OvkBGCodec.h"

#include <memory>

// The library's entry points as this program calls them. Block rectangles
// are four 16-bit values: top, left, bottom, right (bottom and right
// exclusive); rows are counted from the bottom of the picture, as in a DIB,
// and a block's rows come lowest row first, bytesPerRow apart.
extern "C" {
typedef int (*PcdProgressFn)(int done, int total, void* user);
typedef int (*PcdAbortFn)(void* user);  // 1 stops the library's work
typedef int (*PcdOpenFn)(const char* path, void** image);
typedef int (*PcdCloseFn)(void* image);
typedef int (*PcdGetRotationFn)(void* image, int* rotation);
typedef int (*PcdSetResolutionFn)(void* image, int resolution);
typedef int (*PcdSetTransformFn)(void* image, int transform);
typedef int (*PcdGetBytesPerRowFn)(void* image, int right, int* bytesPerRow);
typedef int (*PcdGetBlockFn)(void* image, const short* rectangle, void* destination, int bytesPerRow);
typedef int (*PcdSetProgressFn)(void* image, PcdProgressFn progress, void* user);
typedef int (*PcdSetAbortFn)(void* image, PcdAbortFn abort, void* user);
typedef int (*PcdReadImageInfoFn)(void* image, void* buffer);
typedef int (*PcdGetCountFn)(void* image, unsigned int* mask, unsigned short* count);
typedef int (*PcdUnusedFn)(void);
}

// The library's status for a fetch that was stopped by the abort callback.
enum { kPcdAborted = 3003 };
// Bytes of the image-information block.
enum { kPcdInfoBytes = 360 };

// One set of entry points, resolved from one loaded module.
struct PhotoCdEntries {
    PcdOpenFn open = nullptr;
    PcdCloseFn close = nullptr;
    PcdGetRotationFn getRotation = nullptr;
    PcdSetResolutionFn setResolution = nullptr;
    PcdSetTransformFn setTransform = nullptr;
    PcdGetBytesPerRowFn getBytesPerRow = nullptr;
    PcdGetBlockFn getBlock = nullptr;
    PcdUnusedFn loadImage = nullptr;
    PcdSetProgressFn setProgress = nullptr;
    PcdSetAbortFn setAbort = nullptr;
    PcdReadImageInfoFn readImageInfo = nullptr;
    PcdUnusedFn getSize = nullptr;
    PcdUnusedFn setFormat = nullptr;
    PcdGetCountFn getCount = nullptr;
    PcdUnusedFn readInfoFile = nullptr;  // the reader's binding only
};

// Which binding a PhotoCdLibrary uses.
enum PhotoCdBinding { kPhotoCdDecoderBinding = 0, kPhotoCdReaderBinding = 1 };

class PhotoCdLibrary {
public:
    explicit PhotoCdLibrary(PhotoCdBinding binding) : m_binding(binding) { }
    ~PhotoCdLibrary();
    PhotoCdLibrary(const PhotoCdLibrary&) = delete;
    PhotoCdLibrary& operator=(const PhotoCdLibrary&) = delete;

    // Loads PcdLib32.dll for a binding when it is not yet loaded: 0; -1
    // when the file is missing; 1012 when an entry point is missing (the
    // module is let go again).
    static int LoadModule(PhotoCdBinding binding);
    static bool IsLoaded(PhotoCdBinding binding);
    // Resolves every entry point of a binding's set from module; true only
    // when all were found (the set is left clear otherwise).
    static bool Resolve(PhotoCdBinding binding, void* module);

    bool Open(const char* path);  // true when no image was open and the library opened it
    bool Close();                 // true when an image was open
    bool SetResolution(int resolution);
    int GetRotation();
    bool SetTransform(int transform);
    bool ReadImageInfo(void* buffer);  // kPcdInfoBytes bytes
    bool GetCount(unsigned int* mask, unsigned short* count);
    // Rows top (inclusive) to bottom (exclusive) from left to right into
    // destination, bytesPerRow apart as the library says. Decoder binding:
    // -10001 on any failure or abort; reader binding: the rectangle put in
    // order first, -4 for a cancelled fetch, -1 for another failure; else 0.
    int GetBlock(int top, int left, int bottom, int right, void* destination);
    // Bytes per row the library uses for blocks right pixels wide; 0 when it fails.
    int GetBytesPerRow(int right);
    bool SetProgress(PcdProgressFn progress, void* user);
    bool SetAbort(PcdAbortFn abort, void* user);
    bool IsOpen() const { return m_image != nullptr; }

private:
    static int ForwardProgress(int done, int total, void* self);
    static int ForwardAbort(void* self);
    const PhotoCdEntries& Entries() const;

    PhotoCdBinding m_binding;
    void* m_image = nullptr;  // the library's image handle
    PcdProgressFn m_progress = nullptr;
    void* m_progressUser = nullptr;
    PcdAbortFn m_abort = nullptr;
    void* m_abortUser = nullptr;
    int m_abortAnswer = 0;  // the abort callback's last answer
};

class OvkBGDpcd : public OvkBGDecodeCommon {
public:
    // Loads the library when needed and copies the path (may be null).
    explicit OvkBGDpcd(const char* path);
    ~OvkBGDpcd() override;

    // 1003 without a path or library, 1010 when the library cannot open the
    // file, 1012 for the resolution list, 1001 for an exception inside.
    int Open() override;
    int Close() override;
    bool IsFormat() override;
    // Level: -1 the default, -2 the smallest, -3 the largest, 0..count-1.
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    int BeginRead(int image, int level) override;
    int ReadLine(void* destination) override;
    int GetLine() override { return m_open && m_reading ? m_row : 0; }
    int SetLine(int row) override;
    int GetLevelCount(int image) override;
    bool UsesFio() override { return false; }

    // Resolution codes 0 to 6: 96 × 64 doubling up to 6144 × 4096.
    enum { kResolutions = 7, kDefaultResolution = 3 };
    static int ResolutionWidth(int code) { return 96 << code; }
    static int ResolutionHeight(int code) { return 64 << code; }
    // The transform set for a rotation code: (rotation AND 3) XOR 1.
    static int TransformOf(int rotation) { return (rotation & 3) ^ 1; }

protected:
    int ReadHeader() override;
    int Reset() override;
    int ResetRead() override;

private:
    int LevelIndex(int level) const;  // -1 for a bad level

    std::unique_ptr<char[]> m_path;
    std::unique_ptr<PhotoCdLibrary> m_library;
    int m_levelCount = 0;
    int m_levelCode[kResolutions] = {};
    int m_levelWidth[kResolutions] = {};
    int m_levelHeight[kResolutions] = {};
    int m_defaultLevel = 0;
    int m_rotation = 0;
    std::unique_ptr<unsigned char[]> m_info;  // kPcdInfoBytes
    int m_outWidth = 0;
    int m_outHeight = 0;
};

#endif
