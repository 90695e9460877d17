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

// Static operations only; no state.
class OvkZTccbRaster {
public:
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
};

#endif
