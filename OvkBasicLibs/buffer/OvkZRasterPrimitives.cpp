#include "OvkZTccbRaster.h"

#include <algorithm>
#include <array>
#include <stddef.h>
#include <string.h>
#include <utility>

namespace {
namespace ovkz_raster_primitives {

typedef void (*RowsCopier)(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, int32_t height);

// Rows of a width known at compile time: the move is inlined as a few loads
// and stores, which matters for the narrow pieces at tile edges. memmove
// keeps a copy within one array defined.
template <size_t Bytes>
void CopyRowsFixed(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, int32_t height)
{
    for (int32_t y = 0; y < height; ++y, src += srcStride, dst += dstStride)
        memmove(dst, src, Bytes);
}

template <size_t... I> constexpr std::array<RowsCopier, sizeof...(I)> MakeNarrow32(std::index_sequence<I...>)
{
    return {{CopyRowsFixed<(I + 1) * 4>...}};
}

// Dedicated copies for widths 1 to 32 of 4-byte elements (index width - 1).
constexpr std::array<RowsCopier, 32> kNarrow32 = MakeNarrow32(std::make_index_sequence<32>());

void CopyRect(const void* src, int32_t srcWidth, int32_t srcHeight, const OvkZRect& srcRect, void* dst,
              int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY, size_t elementSize)
{
    OvkZArrayCopy c;
    if (!OvkZTccbRaster::ClipArrayRect(srcWidth, srcHeight, srcRect, dstWidth, dstHeight, dstX, dstY, &c))
        return;
    if (!src || !dst)
        return;
    const ptrdiff_t srcStride = static_cast<ptrdiff_t>(srcWidth) * elementSize;
    const ptrdiff_t dstStride = static_cast<ptrdiff_t>(dstWidth) * elementSize;
    const uint8_t* s = static_cast<const uint8_t*>(src) + c.srcY * srcStride + c.srcX * elementSize;
    uint8_t* d = static_cast<uint8_t*>(dst) + c.dstY * dstStride + c.dstX * elementSize;
    if (elementSize == 4 && c.width <= 32) {
        kNarrow32[c.width - 1](s, srcStride, d, dstStride, c.height);
        return;
    }
    const size_t rowBytes = static_cast<size_t>(c.width) * elementSize;
    for (int32_t y = 0; y < c.height; ++y, s += srcStride, d += dstStride)
        memmove(d, s, rowBytes);
}

}  // namespace ovkz_raster_primitives
}  // namespace

// The clip works in 64 bits so that a destination point near the end of the
// 32-bit range cannot wrap around into the array.
bool OvkZTccbRaster::ClipArrayRect(int32_t srcWidth, int32_t srcHeight, const OvkZRect& srcRect, int32_t dstWidth,
                                   int32_t dstHeight, int32_t dstX, int32_t dstY, OvkZArrayCopy* out)
{
    const int64_t sl = std::max<int64_t>(srcRect.left, 0);
    const int64_t st = std::max<int64_t>(srcRect.top, 0);
    const int64_t sr = std::min<int64_t>(srcRect.right, srcWidth);
    const int64_t sb = std::min<int64_t>(srcRect.bottom, srcHeight);
    const int64_t sw = sr - sl, sh = sb - st;
    if (sw < 0 || sh < 0)
        return false;

    // A negative destination point is raised to 0; the source start stays,
    // so the piece lands shortened at the array's edge.
    const int64_t dl = std::max<int64_t>(dstX, 0);
    const int64_t dt = std::max<int64_t>(dstY, 0);
    const int64_t dr = std::min<int64_t>(static_cast<int64_t>(dstX) + sw, dstWidth);
    const int64_t db = std::min<int64_t>(static_cast<int64_t>(dstY) + sh, dstHeight);
    const int64_t dw = dr - dl, dh = db - dt;
    if (dw < 0 || dh < 0)
        return false;

    const int64_t w = std::min(sw, dw), h = std::min(sh, dh);
    if (w == 0 || h == 0)
        return false;
    out->srcX = static_cast<int32_t>(sl);
    out->srcY = static_cast<int32_t>(st);
    out->dstX = static_cast<int32_t>(dl);
    out->dstY = static_cast<int32_t>(dt);
    out->width = static_cast<int32_t>(w);
    out->height = static_cast<int32_t>(h);
    return true;
}

void OvkZTccbRaster::CopyArrayRect32(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect, void* dst,
                                     int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY)
{
    using namespace ovkz_raster_primitives;
    CopyRect(src, srcWidth, srcHeight, srcRect, dst, dstWidth, dstHeight, dstX, dstY, 4);
}

void OvkZTccbRaster::CopyArrayRect64(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect, void* dst,
                                     int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY)
{
    using namespace ovkz_raster_primitives;
    CopyRect(src, srcWidth, srcHeight, srcRect, dst, dstWidth, dstHeight, dstX, dstY, 8);
}

void OvkZTccbRaster::CopyArrayRectN(const void* src, int32_t srcWidth, int32_t srcHeight, OvkZRect srcRect, void* dst,
                                    int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY,
                                    int32_t elementSize)
{
    using namespace ovkz_raster_primitives;
    if (elementSize < 1)
        return;
    CopyRect(src, srcWidth, srcHeight, srcRect, dst, dstWidth, dstHeight, dstX, dstY, static_cast<size_t>(elementSize));
}
