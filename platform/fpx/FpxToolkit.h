#ifndef FPXTOOLKIT_H
#define FPXTOOLKIT_H
// The least FlashPix toolkit the imaging library calls: images kept in OLE
// structured storage (ole32's compound files), every resolution level tiled
// 64 × 64, tiles stored plain or JPEG-compressed (libjpeg), read back by
// rectangle or rendered through a world and a window at any size.
//
// Storage layout of an image file:
//   "Image Contents"            stream: signature "FPXC", version 1, full
//                               width, height, resolution count, tile side,
//                               compression (0 plain, 1 JPEG), quality,
//                               component count (3)
//   "Resolution NNNN"           storage per level, 0000 the smallest level,
//                               count − 1 the full size; each level halves
//                               the next larger one (integer division), down
//                               to the first whose sides both fit one tile
//     "Subimage 0000 Header"    stream: width, height, tiles across, tiles
//                               down, then per tile (row by row) offset,
//                               length and compression
//     "Subimage 0000 Data"      stream: the tiles' bytes
//   "Thumbnail"                 stream: width, height (at most 96 each),
//                               then rows of red, green, blue
// All numbers are 32-bit little-endian. A tile holds the pixels of its
// part of the level (edge tiles are narrower or shorter) as interleaved
// red, green, blue: plain, or as one JPEG picture of that size.
//
// Every function answers 0 for success and a non-zero FpxStatus otherwise.
// The toolkit itself takes no lock: callers serialise calls (the imaging
// library does so through its toolkit wrapper).

extern "C" {

enum FpxStatus {
    kFpxOk = 0,
    kFpxFileNotFound = 1,
    kFpxNotAFlashPixFile = 2,
    kFpxInvalidArgument = 3,
    kFpxNoMemory = 4,
    kFpxFileWriteError = 5,
    kFpxFileReadError = 6,
    kFpxBadTile = 7,
    kFpxNotStarted = 8,
};

// Component colour codes.
enum { kFpxRed = 3, kFpxGreen = 4, kFpxBlue = 5, kFpxAlpha = 6 };

// Tile compression options of FpxCreateImage.
enum { kFpxCompressionNone = 0, kFpxCompressionJpeg = 3 };

struct FpxColourSpace {
    int components;  // 1 to 4
    int colours[4];  // colour codes
    int uncalibrated;
};

// Pixels in a caller's buffer: per component its first byte, the bytes from
// one column to the next and from one line to the next.
struct FpxImageDesc {
    int components;
    struct Component {
        unsigned char* base;
        int colour;
        int columnStride;
        int lineStride;
    } component[4];
};

struct FpxImage;
struct FpxWorld;
struct FpxWindow;

int FpxInitSystem(void);
int FpxInitSystemWithLimit(const unsigned long* bytes);
int FpxClearSystem(void);
int FpxSetUnit(int unit);
int FpxSetTileErrorMode(int mode);
int FpxIsFlashPixFile(const char* path);  // 0 when it is one

int FpxOpenImage(const char* path, const char* storagePath, unsigned int* width, unsigned int* height,
                 unsigned int* tileWidth, unsigned int* tileHeight, FpxColourSpace* colourSpace, FpxImage** image);
// Creates (or replaces) a file; the pixels are written line by line, top
// line first, and the file is complete at FpxCloseImage.
int FpxCreateImage(const char* path, unsigned int width, unsigned int height, unsigned int tileWidth,
                   unsigned int tileHeight, const FpxColourSpace* colourSpace, const unsigned char* background,
                   int compression, FpxImage** image);
// Closes an image; for a created one, writes every level and the thumbnail
// and commits the file (a failure leaves no file at the path).
int FpxCloseImage(FpxImage* image);
int FpxSetImageOption(FpxImage* image, int option);
int FpxGetResolutionCount(FpxImage* image, unsigned short* count);
// Levels of a picture of that size for a tile side.
int FpxCountLevels(unsigned int width, unsigned int height, unsigned int tile, unsigned int* count);
// The pixels x0..x1, y0..y1 (inclusive) of a resolution (count − 1 the full
// size) into a description.
int FpxReadRectangle(FpxImage* image, unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1,
                     unsigned int resolution, const FpxImageDesc* desc);
int FpxWriteLine(FpxImage* image, const FpxImageDesc* line);
int FpxSetQuality(FpxImage* image, int quality);  // 0..100
// The thumbnail: width and height out, then its pixels into desc when desc
// is not null.
int FpxGetThumbnail(FpxImage* image, unsigned int* width, unsigned int* height, const FpxImageDesc* desc);

int FpxCreateWorld(float width, float height, const FpxColourSpace* colourSpace, const unsigned char* background,
                   FpxWorld** world);
int FpxDeleteWorld(FpxWorld* world);
int FpxAddImage(FpxWorld* world, FpxImage* image, int* layer);
int FpxGetImageInWorld(FpxWorld* world, int layer, float placement[8]);
int FpxGetImageRect(FpxWorld* world, int layer, float* x0, float* y0, float* x1, float* y1);
int FpxCreateWindow(FpxWorld* world, float x0, float y0, float width, float height, unsigned int pixelWidth,
                    unsigned int pixelHeight, FpxWindow** window);
int FpxSetViewBackground(FpxWorld* world, const FpxColourSpace* colourSpace, const unsigned char* background);
// Renders the window into a description of pixelWidth × pixelHeight pixels.
int FpxReadWindow(FpxWindow* window, const FpxImageDesc* desc);
int FpxDeleteWindow(FpxWindow* window);
}

#endif
