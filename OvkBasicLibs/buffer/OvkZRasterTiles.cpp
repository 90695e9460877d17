// Raster operations between image buffers: the tile walk (copy and blend),
// the row-by-row composite over, and the zoomed copies through a transform.
//
// The tile walk splits the rectangle first at the source's tile rows, then
// each band at the destination's tile rows, and the same in x, so that every
// elementary piece lies in one source tile and one destination tile and moves
// from tile to tile without a row buffer.
#include "OvkZTccbRaster.h"

#include "OvkZMemVirtual.h"
#include "OvkZTccb.h"
#include "OvkZTccbLocal.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

#include <algorithm>
#include <limits.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkz_raster_tiles {

using OvkZTccbLocal::FloorDiv;
using OvkZTccbLocal::IsEmpty;
using OvkZTccbLocal::SequentialHolder;

// Rectangles that only touch count as meeting.
inline bool Meet(const OvkZRect& a, const OvkZRect& b)
{
    // The larger start is compared with the smaller end on each axis. With <=, a rectangle ending
    // at column 10 meets one starting at column 10, so WalkTiles also takes the temporary copy for
    // plain neighbours.
    return (a.left > b.left ? a.left : b.left) <= (a.right < b.right ? a.right : b.right) &&
           (a.top > b.top ? a.top : b.top) <= (a.bottom < b.bottom ? a.bottom : b.bottom);
}

// One walk between two buffers of the same pixel size; routine null copies.
class TileWalk {
public:
    // Both buffers are dereferenced here, so neither may be null. WalkTiles tests them first. A
    // null virtual memory is accepted here and reported later by Run.
    TileWalk(OvkZTccb* src, OvkZTccb* dst, OvkZBlendRowsProc routine)
        : m_src(src), m_dst(dst), m_routine(routine), m_srcVm(src->GetVirtualMemory()), m_dstVm(dst->GetVirtualMemory())
    { }

    OvkZResult Run(const OvkZRect& srcRect, const OvkZPoint& dstPoint);
    bool UsedVector() const { return m_usedVector; }

private:
    // The caller keeps srcTile locked during the call. The destination tile is looked up, locked
    // and unlocked inside, once per piece.
    OvkZResult Piece(const uint8_t* srcTile, int32_t srcCol, int32_t srcRow, int32_t sx, int32_t sy, int32_t dx,
                     int32_t dy, int32_t w, int32_t h);

    OvkZTccb* m_src;
    OvkZTccb* m_dst;
    OvkZBlendRowsProc m_routine;
    OvkZMemVirtual* m_srcVm;  // not owned
    OvkZMemVirtual* m_dstVm;  // not owned
    // Set when a row routine answers nonzero, as BlendRowsVector does. It lets WalkTiles end the
    // vector state once after the walk instead of after each piece.
    bool m_usedVector = false;
};

// Rows are cut at source tiles, then at destination tiles, and columns in the same order. The
// first error ends the walk, and pieces already written stay in the destination.
OvkZResult TileWalk::Run(const OvkZRect& srcRect, const OvkZPoint& dstPoint)
{
    if (m_srcVm == nullptr || m_dstVm == nullptr)
        return kOvkErrTccbLock;
    const int32_t W = srcRect.right - srcRect.left;
    const int32_t H = srcRect.bottom - srcRect.top;
    const int32_t stw = m_src->GetTileWidth(), sth = m_src->GetTileHeight();
    const int32_t dtw = m_dst->GetTileWidth(), dth = m_dst->GetTileHeight();
    for (int32_t y = 0; y < H;) {
        const int32_t sy = srcRect.top + y;
        const int32_t srcRow = FloorDiv(sy, sth);
        // Rows left in this source tile, capped by the rows left in the rectangle. With tiles 128
        // high and sy = 100 the band is 28 rows. If dy is then 120 and the destination tiles have
        // the same height, the band splits into pieces of 8 and 20 rows.
        const int32_t band = std::min<int64_t>(static_cast<int64_t>(srcRow + 1) * sth - sy, H - y);
        for (int32_t yy = 0; yy < band;) {
            const int32_t dy = dstPoint.y + y + yy;
            const int32_t dstRow = FloorDiv(dy, dth);
            const int32_t h = std::min<int64_t>(static_cast<int64_t>(dstRow + 1) * dth - dy, band - yy);
            for (int32_t x = 0; x < W;) {
                const int32_t sx = srcRect.left + x;
                const int32_t srcCol = FloorDiv(sx, stw);
                const int32_t span = std::min<int64_t>(static_cast<int64_t>(srcCol + 1) * stw - sx, W - x);
                const int32_t srcBlock = m_src->GetTileOrFill(srcCol, srcRow);
                // One lock serves the pieces cut from this source tile along the span. The same
                // tile is locked again for the next destination slice of the band.
                const uint8_t* srcTile = m_srcVm->LockRead(srcBlock);
                if (srcTile == nullptr)
                    return kOvkErrTccbLock;
                for (int32_t xx = 0; xx < span;) {
                    const int32_t dx = dstPoint.x + x + xx;
                    const int32_t dstCol = FloorDiv(dx, dtw);
                    const int32_t w = std::min<int64_t>(static_cast<int64_t>(dstCol + 1) * dtw - dx, span - xx);
                    const OvkZResult r = Piece(srcTile, srcCol, srcRow, sx + xx, sy + yy, dx, dy, w, h);
                    // The source lock must be given back on this path too. The piece's error is
                    // the one reported, so the unlock result is dropped.
                    if (r != kOvkOk) {
                        (void)m_srcVm->UnlockRead(srcBlock);
                        return r;
                    }
                    xx += w;
                }
                const OvkZResult u = m_srcVm->UnlockRead(srcBlock);
                if (u != kOvkOk)
                    return u;
                x += span;
            }
            yy += h;
        }
        y += band;
    }
    return kOvkOk;
}

// One piece: (sx, sy) and (dx, dy) in buffer coordinates, w x h pixels.
OvkZResult TileWalk::Piece(const uint8_t* srcTile, int32_t srcCol, int32_t srcRow, int32_t sx, int32_t sy, int32_t dx,
                           int32_t dy, int32_t w, int32_t h)
{
    const int32_t stw = m_src->GetTileWidth(), sth = m_src->GetTileHeight();
    const int32_t dtw = m_dst->GetTileWidth(), dth = m_dst->GetTileHeight();
    const int32_t dstCol = FloorDiv(dx, dtw), dstRow = FloorDiv(dy, dth);
    int32_t block = m_dst->GetTile(dstCol, dstRow);
    // A negative number means that the destination has no tile here. The flag also settles
    // ownership: until SetTile is reached, a failure frees the block only if this call created it,
    // and a tile already in the buffer is left alone.
    const bool wasEmpty = block < 0;
    if (wasEmpty) {
        // A destination tile that did not exist starts as a copy of the fill tile.
        const int32_t dup = m_dstVm->DupBlock(m_dst->GetFillTile());
        if (dup < 0)
            return static_cast<OvkZResult>(dup);
        block = dup;
    }
    uint8_t* dstTile = m_dstVm->LockWrite(block, false);
    if (dstTile == nullptr) {
        if (wasEmpty)
            (void)m_dstVm->Free(block);
        return kOvkErrTccbLock;
    }

    // Offsets within the tile, which need a column and row rounded down. With tiles 128 wide, sx =
    // -10 belongs to column -1 and gives tx = 118. Plain integer division would give column 0 and
    // the offset -10, and the clip would then cut the piece.
    const int32_t tx = sx - srcCol * stw, ty = sy - srcRow * sth;
    const OvkZRect inTile(tx, ty, tx + w, ty + h);
    const int32_t px = dx - dstCol * dtw, py = dy - dstRow * dth;
    if (m_routine != nullptr) {
        // The tiles are passed as whole arrays, so the clip has nothing to trim from a piece that
        // fits both. A nonzero answer means that vector registers were used.
        if (OvkZTccbRaster::BlendArrayRect(srcTile, stw, sth, inTile, dstTile, dtw, dth, px, py, m_routine) != 0)
            m_usedVector = true;
    } else {
        OvkZTccbRaster::CopyArrayRectN(srcTile, stw, sth, inTile, dstTile, dtw, dth, px, py, m_dst->GetPixelSize());
    }

    // UnlockWrite receives the block number by address and may change it. The old number is kept
    // so that a replaced block can be entered with SetTile. An existing tile that keeps its number
    // needs no new entry.
    const int32_t before = block;
    OvkZResult r = m_dstVm->UnlockWrite(&block, dstTile, true);
    if (r != kOvkOk) {
        (void)m_dstVm->UnlockWrite(&block, dstTile, false);
        if (wasEmpty)
            (void)m_dstVm->Free(block);
        return r;
    }
    if (wasEmpty || block != before) {
        r = m_dst->SetTile(dstCol, dstRow, block);
        if (r != kOvkOk) {
            (void)m_dstVm->Free(block);
            return r;
        }
    }
    return kOvkOk;
}

// The tile walk with the in-place protection: a source rectangle that meets
// its own destination in one buffer is copied away first, so that pieces
// written early are not read again as source.
OvkZResult WalkTiles(OvkZTccb* src, const OvkZRect& srcRect, OvkZTccb* dst, const OvkZPoint& dstPoint,
                     OvkZBlendRowsProc routine)
{
    if (src == nullptr || dst == nullptr)
        return kOvkErrBadArgument;
    if (IsEmpty(srcRect))
        return kOvkOk;
    // The blend routines step 4 bytes per pixel and read alpha from byte 3, so they need 4-byte
    // pixels. A plain copy takes any pixel size that both buffers share.
    if (src->GetPixelSize() != dst->GetPixelSize() || (routine != nullptr && src->GetPixelSize() != 4))
        return kOvkErrTccbPixelSize;
    const OvkZRect dstRect(dstPoint.x, dstPoint.y, dstPoint.x + (srcRect.right - srcRect.left),
                           dstPoint.y + (srcRect.bottom - srcRect.top));
    // Moving rows 0 to 99 down by 10 in place would overwrite row 10 before it is read as source.
    // The copy is addressed with the same srcRect, and since it is a different buffer the nested
    // call goes one level deep.
    if (src == dst && Meet(srcRect, dstRect)) {
        OvkZTccbSection* section = src->GetSection();
        OvkZTccb* temp = section ? section->CopyTccbRect(srcRect, src, false, -1, 0, nullptr) : nullptr;
        if (temp == nullptr)
            return kOvkErrNoMemory;
        // The temporary buffer is deleted whether or not the walk succeeded, and the walk's result
        // is the one returned.
        const OvkZResult r = WalkTiles(temp, srcRect, dst, dstPoint, routine);
        (void)section->DeleteTccb(temp);
        return r;
    }

    TileWalk walk(src, dst, routine);
    const OvkZResult r = walk.Run(srcRect, dstPoint);
    // MMX registers share storage with the x87 floating-point unit, so floating-point code run
    // later could fail without this. It also runs after a walk that stopped half way.
    if (walk.UsedVector())
        OvkZTccbRaster::EndVectorState();
    // Pieces written before a failure are in the buffer: the image
    // rectangle covers them either way.
    dst->ExtendRect(dstRect);
    return r;
}

const OvkZZoomTransform& IdentityTransform()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid
    // for callers.
    static const OvkZZoomTransform identity;  // scale 1.0, origin 0
    return identity;
}

// Maps destination rows and columns back to source pixels (nearest pixel),
// reading the source rows in order, and writes every destination row.
OvkZResult MapRows(OvkZTccb* src, OvkZTccb* dst, const OvkZRect& dstRect, const OvkZZoomTransform& t, int optimise,
                   int32_t mode, const OvkZLookUpTableSet* blend)
{
    const OvkZRect srcRect = OvkZTccbRaster::CoverSourceRect(t, dstRect);
    // The inner block destroys reader and writer before dst->ExtendRect runs. The image rectangle
    // is extended after a failure as well, since some rows may have been written by then.
    OvkZResult status = kOvkOk;
    {
        SequentialHolder reader(
            src, IsEmpty(srcRect) ? nullptr
                                  : src->CreateSequential(srcRect, false, 0, false, kOvkChannelAll, nullptr, nullptr));
        SequentialHolder writer(dst, dst->CreateSequential(dstRect, true, optimise, false, mode, nullptr, blend));
        const int32_t width = dstRect.right - dstRect.left;
        uint32_t* row = static_cast<uint32_t*>(malloc(static_cast<size_t>(width) * 4));
        // An empty source rectangle leaves the reader null and therefore ends here as an accessor
        // error. Past this test srcW and srcH are at least 1, which the clamps below depend on.
        if (!reader || !writer || row == nullptr) {
            status = !reader || !writer ? kOvkErrTccbAccessor : kOvkErrNoMemory;
        } else {
            const int32_t srcW = srcRect.right - srcRect.left;
            const int32_t srcH = srcRect.bottom - srcRect.top;
            // The source column of every destination column, computed once.
            int32_t* columns = static_cast<int32_t*>(malloc(static_cast<size_t>(width) * 4));
            if (columns == nullptr)
                status = kOvkErrNoMemory;
            for (int32_t x = 0; columns != nullptr && x < width; ++x) {
                // Fixed point with 16 fraction bits, and the shift rounds down. With fixedInvScale
                // 0x8000 and origin 0, destination column 5 gives 2.5 and so source column 2,
                // while column -3 gives -1.5 and so -2.
                int64_t sx = (((static_cast<int64_t>(dstRect.left) + x - t.intOriginX) * t.fixedInvScale) >> 16) -
                             srcRect.left;
                // Columns mapped outside the source repeat its edge pixel, which keeps the copy
                // below inside the row.
                columns[x] = static_cast<int32_t>(sx < 0 ? 0 : sx >= srcW ? srcW - 1 : sx);
            }
            const uint8_t* srcRow = nullptr;
            int32_t delivered = -1;  // the last source row read, relative to the source top
            for (int32_t y = dstRect.top; status == kOvkOk && y < dstRect.bottom; ++y) {
                int64_t sy = (((static_cast<int64_t>(y) - t.intOriginY) * t.fixedInvScale) >> 16) - srcRect.top;
                sy = sy < 0 ? 0 : sy >= srcH ? srcH - 1 : sy;
                // The reader moves forward, so this needs source rows that never go back as y
                // grows. When enlarging, several destination rows share one sy and srcRow is
                // reused without a read. When reducing with fixedInvScale 0x20000, y = 0 and y = 1
                // map to rows 0 and 2, and row 1 is read and passed over.
                while (delivered < sy) {
                    srcRow = reader->ReadLine();
                    if (srcRow == nullptr)
                        break;
                    ++delivered;
                }
                // The first pass has to read, because delivered starts at -1 and sy is at least 0.
                // A null row here therefore means that a read failed.
                if (srcRow == nullptr) {
                    status = kOvkErrTccbAccessor;
                    break;
                }
                for (int32_t x = 0; x < width; ++x)
                    memcpy(&row[x], srcRow + static_cast<size_t>(columns[x]) * 4, 4);
                status = writer->WriteLine(row);
            }
            free(columns);
        }
        free(row);
    }
    dst->ExtendRect(dstRect);
    return status;
}

}  // namespace ovkz_raster_tiles
}  // namespace

OvkZRect OvkZTccbRaster::CoverSourceRect(const OvkZZoomTransform& t, const OvkZRect& dstRect)
{
    // The corners are mapped in 64 bits and then clamped to int, so a far destination point cannot
    // wrap around. The shift rounds the right and bottom edges down as well: edge 10 with
    // fixedInvScale 0x5555 gives 3. The result is therefore just the starting rectangle for
    // GrowToCover.
    auto back = [&t](int64_t v, int origin) { return ((v - origin) * t.fixedInvScale) >> 16; };
    auto clamp = [](int64_t v) { return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); };
    const OvkZRect start(clamp(back(dstRect.left, t.intOriginX)), clamp(back(dstRect.top, t.intOriginY)),
                         clamp(back(dstRect.right, t.intOriginX)), clamp(back(dstRect.bottom, t.intOriginY)));
    return t.GrowToCover(start, dstRect, false);
}

OvkZResult OvkZTccbRaster::CopyTiles(OvkZTccb* src, const OvkZRect& srcRect, OvkZTccb* dst, const OvkZPoint& dstPoint)
{
    using namespace ovkz_raster_tiles;
    return WalkTiles(src, srcRect, dst, dstPoint, nullptr);
}

OvkZResult OvkZTccbRaster::CombineTiles(OvkZTccb* src, const OvkZRect& srcRect, OvkZTccb* dst,
                                        const OvkZPoint& dstPoint, int kind, bool noVector)
{
    using namespace ovkz_raster_tiles;
    // The alpha product has no case here and ends in the default as a failure; ZoomCopyRect sends
    // that kind to MapRows instead. The noVector flag matters for the blend alone.
    switch (kind) {
    case kOvkCombineCopy:
        return CopyTiles(src, srcRect, dst, dstPoint);
    case kOvkCombineOver:
        return CompositeOver(src, srcRect, dst, dstPoint);
    case kOvkCombineBlend:
        return WalkTiles(src, srcRect, dst, dstPoint, ChooseBlendRoutine(noVector));
    default:
        return kOvkFailed;
    }
}

OvkZResult OvkZTccbRaster::CompositeOver(OvkZTccb* src, const OvkZRect& srcRect, OvkZTccb* dst,
                                         const OvkZPoint& dstPoint)
{
    using namespace ovkz_raster_tiles;
    // An empty rectangle succeeds here even with null buffers, whereas WalkTiles tests the
    // pointers first.
    if (IsEmpty(srcRect))
        return kOvkOk;
    if (src == nullptr || dst == nullptr)
        return kOvkErrBadArgument;
    if (src->GetPixelSize() != 4 || dst->GetPixelSize() != 4)
        return kOvkErrTccbPixelSize;
    const int32_t width = srcRect.right - srcRect.left;
    const OvkZRect dstRect(dstPoint.x, dstPoint.y, dstPoint.x + width, dstPoint.y + (srcRect.bottom - srcRect.top));
    OvkZResult status = kOvkOk;
    {
        SequentialHolder srcReader(src,
                                   src->CreateSequential(srcRect, false, 0, false, kOvkChannelAll, nullptr, nullptr));
        SequentialHolder dstReader(dst,
                                   dst->CreateSequential(dstRect, false, 0, false, kOvkChannelAll, nullptr, nullptr));
        // The destination is open twice over the same rows. Each row is composited in the memory
        // that dstReader returned and then passed to the writer, so no separate row buffer is
        // needed.
        SequentialHolder writer(dst, dst->CreateSequential(dstRect, true, 0, false, kOvkChannelAll, nullptr, nullptr));
        if (!srcReader || !dstReader || !writer)
            status = kOvkErrTccbAccessor;
        OvkZFixedScale divider;
        for (int32_t y = dstRect.top; status == kOvkOk && y < dstRect.bottom; ++y) {
            uint8_t* d = dstReader->ReadLine();
            const uint8_t* s = d ? srcReader->ReadLine() : nullptr;
            if (s == nullptr) {
                status = kOvkErrTccbAccessor;
                break;
            }
            divider.SetDenominator(0);
            divider.SetDenominator(1);
            for (int32_t x = 0; x < width; ++x, s += 4, d += 4) {
                const int32_t sa = s[3], da = d[3];
                if (sa == 0)
                    continue;
                // An opaque source hides the destination, and a fully transparent destination adds
                // no colour. Either way the source pixel is taken whole, alpha included.
                if (sa == 255 || da == 0) {
                    memcpy(d, s, 4);
                } else if (da == 255) {
                    // Over an opaque destination the result stays opaque, so the alpha byte is
                    // left alone and the divisor is a plain 255. Source 200 over 100 with sa = 128
                    // gives 38300 / 255, stored as 150.
                    for (int k = 0; k < 3; ++k)
                        d[k] = static_cast<uint8_t>((s[k] * sa + d[k] * (255 - sa)) / 255);
                } else {
                    // The result alpha times 255. Both alphas are 1 to 254 here, so n runs from
                    // 509 to 65024: it is never zero, and the colour sums fit in 32 bits. With sa
                    // = da = 128, n is 48896 and the stored alpha 191; source 200 over 100 gives
                    // 8153600 / 48896, about 166.75 before DivideToByte.
                    const int32_t n = (255 - sa) * da + sa * 255;
                    divider.SetDenominator(n);
                    for (int k = 0; k < 3; ++k)
                        d[k] = divider.DivideToByte(s[k] * sa * 255 + d[k] * da * (255 - sa));
                    d[3] = static_cast<uint8_t>(n / 255);
                }
            }
            // The pixel loop has moved d past the end of the row, skipped pixels included, so it
            // is stepped back to the row's start.
            status = writer->WriteLine(d - static_cast<size_t>(width) * 4);
        }
    }
    dst->ExtendRect(dstRect);
    return status;
}

OvkZResult OvkZTccbRaster::ZoomCopyRect(OvkZTccb* src, OvkZTccb* dst, const OvkZRect& dstRect,
                                        const OvkZZoomTransform* transform, int kind, bool noVector)
{
    using namespace ovkz_raster_tiles;
    if (IsEmpty(dstRect))
        return kOvkOk;
    if (src == nullptr || dst == nullptr)
        return kOvkErrBadArgument;
    // Unscaled copies go to the tile walk or CompositeOver. The alpha product stays out because
    // CombineTiles does not handle it.
    if (kind != kOvkCombineAlphaProduct) {
        if (transform == nullptr)
            return CombineTiles(src, dstRect, dst, dstRect.TopLeft(), kind, noVector);
        // 0x10000 is scale 1.0, which leaves a pure shift. With intOriginX = 10, destination
        // column 30 reads source column 20, as the mapping in MapRows would.
        if (transform->fixedScale == 0x10000) {
            const OvkZPoint origin(transform->intOriginX, transform->intOriginY);
            return CombineTiles(src, dstRect.Offset(-origin), dst, dstRect.TopLeft(), kind, noVector);
        }
    }
    // Tested after the unscaled paths because MapRows moves 4 bytes per pixel, while an unscaled
    // plain copy also works with other sizes.
    if (src->GetPixelSize() != 4 || dst->GetPixelSize() != 4)
        return kOvkErrTccbPixelSize;
    // Kind 1 at a scale other than 1 copies whole pixels (a mode that is no
    // channel mode acts as the whole-pixel copy).
    const int32_t mode = kind == kOvkCombineBlend          ? 2
                         : kind == kOvkCombineOver         ? kOvkChannelBlend
                         : kind == kOvkCombineAlphaProduct ? kOvkChannelAlphaProduct
                                                           : kOvkChannelAll;
    // Kind 3 without a transform maps through the identity.
    return MapRows(src, dst, dstRect, transform ? *transform : IdentityTransform(), 0, mode, nullptr);
}

OvkZResult OvkZTccbRaster::BlendCopyRect(OvkZTccb* src, OvkZTccb* dst, const OvkZRect& dstRect,
                                         const OvkZZoomTransform* transform, int kind, bool noVector,
                                         const OvkZLookUpTableSet* blend)
{
    using namespace ovkz_raster_tiles;
    if (IsEmpty(dstRect))
        return kOvkOk;
    // Copy and alpha product ignore the tables, and without tables there is nothing special to do,
    // so these cases take the ordinary route.
    if (kind == kOvkCombineCopy || kind == kOvkCombineAlphaProduct || blend == nullptr)
        return ZoomCopyRect(src, dst, dstRect, transform, kind, noVector);
    if (src == nullptr || dst == nullptr)
        return kOvkErrBadArgument;
    if (src->GetPixelSize() != 4 || dst->GetPixelSize() != 4)
        return kOvkErrTccbPixelSize;
    // The tables are applied by the row writer, so even an unscaled call goes through MapRows and
    // not the tile walk. The remaining kinds are treated alike from here on, and noVector has no
    // effect.
    return MapRows(src, dst, dstRect, transform ? *transform : IdentityTransform(), 1, kOvkChannelComposite, blend);
}
