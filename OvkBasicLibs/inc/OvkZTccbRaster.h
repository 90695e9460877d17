#ifndef OVKZTCCBRASTER_H
#define OVKZTCCBRASTER_H
// Raster operations: static pixel moves between plain arrays and between
// image buffers.
#include <stdint.h>

#include "OvkZFixedScale.h"
#include "OvkZGeometry.h"

// Where an array rectangle copy goes after clipping: source start,
// destination start and size, all inside their arrays.
struct OvkZArrayCopy {
    int32_t srcX = 0, srcY = 0;
    int32_t dstX = 0, dstY = 0;
    int32_t width = 0, height = 0;
};

// A row-blend routine: blends rows of 4-byte source pixels into destination
// pixels by the source alpha, keeping the destination alpha byte. The skips
// are bytes after each row. Answers non-zero when it used the processor's
// vector (MMX) registers, which the caller then releases once
// (OvkZTccbRaster::EndVectorState) before floating-point code runs.
typedef uint8_t (*OvkZBlendRowsProc)(const uint8_t* src, int32_t width, int32_t srcSkip, uint8_t* dst,
                                     int32_t rows, int32_t dstSkip);

// Static operations only; no state.
class OvkZTccbRaster {
public:
    // ---- Row blends (alpha a, source colour s, destination colour d) ----
    // Table: the ceiling of (a s + (255 - a) d) / 255 through the shared
    // product and division tables. Answers 0.
    static uint8_t BlendRowsTable(const uint8_t* src, int32_t width, int32_t srcSkip, uint8_t* dst,
                                  int32_t rows, int32_t dstSkip);
    // Vector: two pixels per step with 16-bit weights 128 a and 32640 - 128 a,
    // (s w + d (32640 - w)) >> 15, the floor of the mix over 256. Answers 1.
    static uint8_t BlendRowsVector(const uint8_t* src, int32_t width, int32_t srcSkip, uint8_t* dst,
                                   int32_t rows, int32_t dstSkip);
    // Integer: a = 255 copies the colour, a = 0 leaves the pixel, otherwise
    // (s w + d (8388735 - w)) >> 23 with w = 32897 a. Answers 0.
    static uint8_t BlendRowsInteger(const uint8_t* src, int32_t width, int32_t srcSkip, uint8_t* dst,
                                    int32_t rows, int32_t dstSkip);
    // The routine for this processor: the vector one when allowed and the
    // feature word has MMX, else the integer one on an Intel family 6, else
    // the table one.
    static OvkZBlendRowsProc ChooseBlendRoutine(bool noVector);
    // The same choice for a given feature word.
    static OvkZBlendRowsProc ChooseBlendRoutine(bool noVector, uint32_t features);
    // Releases the vector registers after a routine answered non-zero.
    static void EndVectorState();

    // Blends a rectangle of 4-byte pixels of one array into another, clipped
    // as the array copies are. With a routine, one call for the whole
    // rectangle; without, the integer formula per pixel. Answers the
    // routine's byte (0 without one).
    static uint8_t BlendArrayRect(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect,
                                  void* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY,
                                  OvkZBlendRowsProc routine);

    // The clip of the array rectangle copies (and of the array blends):
    // false when nothing is to be moved.
    static bool ClipArrayRect(int32_t srcWidth, int32_t srcHeight, const OvkZRect& srcRect,
                              int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY,
                              OvkZArrayCopy* out);

    // Copies a rectangle of 4-byte (8-byte) elements between two arrays whose
    // rows are srcWidth and dstWidth elements long. The source rectangle is
    // clipped to the source array; the destination rectangle (dstX, dstY plus
    // its size) is clipped to the destination array, a negative dstX or dstY
    // being raised to 0 without moving the source start. The copy is the
    // smaller of the two sizes; nothing is copied when it is empty.
    static void CopyArrayRect32(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect,
                                void* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY);
    static void CopyArrayRect64(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect,
                                void* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY);
    // The same copy for elements of any size in bytes (the image buffer's
    // pixel sizes 1, 2, 4, 8 and 16); nothing for a size below 1.
    static void CopyArrayRectN(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect,
                               void* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY,
                               int32_t elementSize);

    // Whether every alpha byte (byte 3) of count 4-byte pixels, rowWidth
    // pixels by rowCount rows laid out contiguously, is 255 (IsAllOpaque) or
    // 0 (IsAllTransparent). Tiles are tested in groups of eight pixels; a
    // call without pixels answers true.
    static bool IsAllOpaque(int32_t rowWidth, int32_t rowCount, const void* pixels);
    static bool IsAllTransparent(int32_t rowWidth, int32_t rowCount, const void* pixels);
};

#endif
