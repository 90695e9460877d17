#ifndef OVKZTCCBRASTER_H
#define OVKZTCCBRASTER_H
// Raster operations: static pixel moves between plain arrays and between
// image buffers.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZFixedScale.h"
#include "OvkZGeometry.h"
#include "OvkZObject.h"

class OvkZArea;
struct OvkZConvertParam64to32;
class OvkZLookUpTableSet;
class OvkZProgress;
class OvkZTccb;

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
typedef uint8_t (*OvkZBlendRowsProc)(const uint8_t* src, int32_t width, int32_t srcSkip, uint8_t* dst, int32_t rows,
                                     int32_t dstSkip);

// Kinds of combination of the operations between buffers.
enum OvkZCombineKind : int {
    kOvkCombineCopy = 0,          // destination := source, all four bytes
    kOvkCombineBlend = 1,         // colour mixed by the source alpha, destination alpha kept
    kOvkCombineOver = 2,          // source laid over the destination, both alphas counted
    kOvkCombineAlphaProduct = 3,  // destination alpha times source alpha / 255 (zoomed path only)
};

// Static operations only; no state.
class OvkZTccbRaster {
public:
    // ---- Row blends (alpha a, source colour s, destination colour d) ----
    // Table: the ceiling of (a s + (255 - a) d) / 255 through the shared
    // product and division tables. Answers 0.
    static uint8_t BlendRowsTable(const uint8_t* src, int32_t width, int32_t srcSkip, uint8_t* dst, int32_t rows,
                                  int32_t dstSkip);
    // Vector: two pixels per step with 16-bit weights 128 a and 32640 - 128 a,
    // (s w + d (32640 - w)) >> 15, the floor of the mix over 256. Answers 1.
    static uint8_t BlendRowsVector(const uint8_t* src, int32_t width, int32_t srcSkip, uint8_t* dst, int32_t rows,
                                   int32_t dstSkip);
    // Integer: a = 255 copies the colour, a = 0 leaves the pixel, otherwise
    // (s w + d (8388735 - w)) >> 23 with w = 32897 a. Answers 0.
    static uint8_t BlendRowsInteger(const uint8_t* src, int32_t width, int32_t srcSkip, uint8_t* dst, int32_t rows,
                                    int32_t dstSkip);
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
    static uint8_t BlendArrayRect(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect, void* dst,
                                  int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY,
                                  OvkZBlendRowsProc routine);

    // The clip of the array rectangle copies (and of the array blends):
    // false when nothing is to be moved.
    static bool ClipArrayRect(int32_t srcWidth, int32_t srcHeight, const OvkZRect& srcRect, int32_t dstWidth,
                              int32_t dstHeight, int32_t dstX, int32_t dstY, OvkZArrayCopy* out);

    // Copies a rectangle of 4-byte (8-byte) elements between two arrays whose
    // rows are srcWidth and dstWidth elements long. The source rectangle is
    // clipped to the source array; the destination rectangle (dstX, dstY plus
    // its size) is clipped to the destination array, a negative dstX or dstY
    // being raised to 0 without moving the source start. The copy is the
    // smaller of the two sizes; nothing is copied when it is empty.
    static void CopyArrayRect32(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect, void* dst,
                                int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY);
    static void CopyArrayRect64(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect, void* dst,
                                int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY);
    // The same copy for elements of any size in bytes (the image buffer's
    // pixel sizes 1, 2, 4, 8 and 16); nothing for a size below 1.
    static void CopyArrayRectN(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect, void* dst,
                               int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY, int32_t elementSize);

    // Whether every alpha byte (byte 3) of count 4-byte pixels, rowWidth
    // pixels by rowCount rows laid out contiguously, is 255 (IsAllOpaque) or
    // 0 (IsAllTransparent). Tiles are tested in groups of eight pixels; a
    // call without pixels answers true.
    static bool IsAllOpaque(int32_t rowWidth, int32_t rowCount, const void* pixels);
    static bool IsAllTransparent(int32_t rowWidth, int32_t rowCount, const void* pixels);

    // ---- Between image buffers (4-byte pixels unless said otherwise) ----
    // Copies the source rectangle to the destination point tile by tile,
    // sharing nothing: each piece lies in one source and one destination
    // tile. Works for any pixel size that both buffers share (-10402 when
    // they differ). A rectangle overlapping itself in one buffer is copied
    // through a temporary copy. -10403 when a tile cannot be locked (the
    // pieces before it stay written); the destination's image rectangle
    // grows over the destination rectangle either way.
    [[nodiscard]] static OvkZResult CopyTiles(OvkZTccb* src, const OvkZRect& srcRect, OvkZTccb* dst,
                                              const OvkZPoint& dstPoint);
    // Kind 0 as CopyTiles, 2 as CompositeOver, 1 the tile walk with the
    // processor's blend routine (none vector with noVector set); -1 for any
    // other kind.
    [[nodiscard]] static OvkZResult CombineTiles(OvkZTccb* src, const OvkZRect& srcRect, OvkZTccb* dst,
                                                 const OvkZPoint& dstPoint, int kind, bool noVector);
    // The source laid over the destination row by row (Porter-Duff over).
    // 0, -10402 (pixels not 4 bytes), -10409 (an accessor or row missing),
    // or a row writer's error.
    [[nodiscard]] static OvkZResult CompositeOver(OvkZTccb* src, const OvkZRect& srcRect, OvkZTccb* dst,
                                                  const OvkZPoint& dstPoint);
    // Fills the destination rectangle from the source through the zoom
    // transform (destination = source x scale + origin; none or unit scale:
    // the tile walk), nearest pixel.
    [[nodiscard]] static OvkZResult ZoomCopyRect(OvkZTccb* src, OvkZTccb* dst, const OvkZRect& dstRect,
                                                 const OvkZZoomTransform* transform, int kind, bool noVector);
    // The public entry: ZoomCopyRect, or with a blend set (kinds 1 and 2)
    // every row composited over the destination through the set.
    [[nodiscard]] static OvkZResult BlendCopyRect(OvkZTccb* src, OvkZTccb* dst, const OvkZRect& dstRect,
                                                  const OvkZZoomTransform* transform, int kind, bool noVector,
                                                  const OvkZLookUpTableSet* blend);
    // The source rectangle whose nearest-pixel mapping covers dstRect: the
    // rectangle mapped back through the 16.16 inverse scale and the integer
    // origin, grown until its forward mapping covers dstRect.
    static OvkZRect CoverSourceRect(const OvkZZoomTransform& transform, const OvkZRect& dstRect);

    // ---- One buffer, row by row ----
    // Fills the byte array with the rectangle (the image rectangle for null)
    // as packed three-channel pixels in reversed channel order: 3 bytes per
    // 4-byte pixel, three 16-bit words per 8-byte pixel, alpha dropped. 0, -1
    // (no buffer, other pixel size, empty rectangle, no memory), -10409 (a
    // reader or a row missing; the array is released).
    [[nodiscard]] static OvkZResult CopyRectToRGB(OvkZTccb* buffer, OvkZTypedBuffer<uint8_t>* array,
                                                  const OvkZRect* rect);
    // Writes the packed array into (0, 0, width, height) with opaque alpha.
    // 0, -1 (no buffer or data, other pixel size, empty size, an array too
    // short), -10409, or the row writer's error.
    [[nodiscard]] static OvkZResult CopyRGBToRect(OvkZTccb* buffer, const OvkZTypedBuffer<uint8_t>* array,
                                                  int32_t width, int32_t height);
    // Mirrors the rectangle (the image rectangle for null) left to right, or
    // top to bottom, in place, whole pixels of any size. 0, -1, or the first
    // read or write error.
    [[nodiscard]] static OvkZResult MirrorHorizontal(OvkZTccb* buffer, const OvkZRect* rect);
    [[nodiscard]] static OvkZResult FlipVertical(OvkZTccb* buffer, const OvkZRect* rect);
    // Paints a colour (three bytes into bytes 0 to 2), an alpha or both into
    // the pixels inside (or outside) an area seen through a transform (area
    // = buffer x scale + origin; identity for null), within the rectangle.
    // 0, -10402, -10409, a negative answer of the area, or a writer's error;
    // a cancelled progress ends it between rows.
    [[nodiscard]] static OvkZResult FillArea(OvkZTccb* buffer, const OvkZArea* area, const OvkZZoomTransform* transform,
                                             const uint8_t* colour, const uint8_t* alpha, const OvkZRect* rect,
                                             bool inside, OvkZProgress* progress);

    // Converts a rectangle of 8-byte pixels into 4-byte pixels through the
    // description. With widened, the rectangle is first widened to whole
    // tiles of both buffers (their union) and given back. 0, -1 (pixel
    // sizes, empty rectangle, no description), -10409 (an accessor or a row
    // missing), or the row writer's error.
    [[nodiscard]] static OvkZResult ConvertRect64to32(OvkZTccb* dst, OvkZTccb* src, const OvkZRect& rect,
                                                      const OvkZConvertParam64to32* param, OvkZRect* widened);
};

#endif
