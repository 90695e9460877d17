// The display's drawing passes: one buffer with its background bands, one
// buffer by tiles (1:1 in blocks of whole tiles, scaled in batches of
// converted tiles), stacks of layers composed patch by patch, and the walk
// that renders one layer into the off-screen bitmap.
//
// Image edges map to the display through the transform's 16.16 scale
// (OvkZZoomTransform::InverseMapRect: left and top v x s >> 16 + origin,
// right and bottom through their last pixel at scales up to 1), and display
// rectangles back through CoverRect. GdiFlush follows every copy to the
// target and precedes every rendering of a patch of a layer stack, so the
// bitmap is never written while GDI still reads it.
#include "OvkXTccbDisp.h"

#include "OvkFillDIBRect.h"
#include "OvkXTccbDispLocal.h"
#include "OvkZLookUpTable.h"
#include "OvkZMemVirtual.h"
#include "OvkZRectList.h"
#include "OvkZTccb.h"

using namespace ovkx_disp;

namespace {
namespace ovkx_tccb_disp_draw {

const int kScaleOne = 0x10000;

inline bool IsEmpty(const OvkZRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

inline int FloorDiv(int64_t v, int d)
{
    const int64_t q = v / d;
    return static_cast<int>(q * d > v ? q - 1 : q);
}

inline int Clamp32(int64_t v)
{
    return static_cast<int>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// The intersection; empty (all zero) when it has no area.
inline OvkZRect Intersect(const OvkZRect& a, const OvkZRect& b)
{
    OvkZRect r;
    if (!r.IntersectRect(a, b) || IsEmpty(r))
        return OvkZRect();
    return r;
}

// The range of tiles that hold the pixels of an image rectangle: from the
// floor quotients of its left and top to the tile of its last pixel.
struct TileRange {
    TileRange(const OvkZRect& image, int tw, int th)
        : firstColumn(FloorDiv(image.left, tw)), firstRow(FloorDiv(image.top, th)),
          lastColumn(FloorDiv(static_cast<int64_t>(image.right) - 1, tw)),
          lastRow(FloorDiv(static_cast<int64_t>(image.bottom) - 1, th))
    { }
    int firstColumn, firstRow, lastColumn, lastRow;
};

// The image rectangle of a tile, saturated at the 32-bit range.
OvkZRect TileImageRect(int column, int row, int tw, int th)
{
    const int64_t left = static_cast<int64_t>(column) * tw, top = static_cast<int64_t>(row) * th;
    return OvkZRect(Clamp32(left), Clamp32(top), Clamp32(left + tw), Clamp32(top + th));
}

// One tile mapped for reading while the object lives: the buffer's cell or
// its fill tile for an empty cell. pixels is null when it could not be had.
class TileLock {
public:
    TileLock(OvkZTccb* buffer, int column, int row)
        : m_vm(buffer->GetVirtualMemory()), m_block(buffer->GetTileOrFill(column, row))
    {
        if (m_vm != nullptr && m_block >= 0)
            pixels = m_vm->LockRead(m_block);
    }
    ~TileLock()
    {
        if (pixels != nullptr)
            (void)m_vm->UnlockRead(m_block);
    }
    TileLock(const TileLock&) = delete;
    TileLock& operator=(const TileLock&) = delete;

    // The alpha class the virtual memory keeps for the block, computed and
    // stored when it is not yet known: 2 all transparent, 3 all opaque, 1
    // mixed.
    int AlphaClass(int bytes)
    {
        int cls = m_vm->GetBlockClass(m_block);
        if (cls != 0)
            return cls;
        bool allClear = true, allOpaque = true;
        for (int i = 3; i < bytes && (allClear || allOpaque); i += 4) {
            allClear = allClear && pixels[i] == 0;
            allOpaque = allOpaque && pixels[i] == 255;
        }
        cls = allClear ? 2 : allOpaque ? 3 : 1;
        (void)m_vm->SetBlockClass(m_block, cls);
        return cls;
    }

    const uint8_t* pixels = nullptr;

private:
    OvkZMemVirtual* m_vm;
    int32_t m_block;
};

// Scoped selection of the display's palette into a target DC for a pass of
// an 8-bit screen; the previous palette goes back at the end.
class PaletteScope {
public:
    PaletteScope(CDC* target, CPalette* palette, bool active) : m_dc(target->GetSafeHdc())
    {
        if (active && palette != nullptr) {
            m_saved = ::SelectPalette(m_dc, static_cast<HPALETTE>(palette->GetSafeHandle()), FALSE);
            ::RealizePalette(m_dc);
            m_active = true;
        }
    }
    ~PaletteScope()
    {
        if (m_active && m_saved != nullptr)
            ::SelectPalette(m_dc, m_saved, FALSE);
    }
    HPALETTE Saved() const { return m_saved; }

private:
    HDC m_dc;
    HPALETTE m_saved = nullptr;
    bool m_active = false;
};

}  // namespace ovkx_tccb_disp_draw
}  // namespace

OvkZResult OvkXTccbDisp::DrawTccb(CDC* target, const OvkZRect& rect, OvkZTccb* buffer,
                                  const OvkZZoomTransform& transform)
{
    using namespace ovkx_tccb_disp_draw;
    if (!IsInitialised() || target == nullptr)
        return kOvkErrFailed;
    if (buffer == nullptr) {
        if (m_backgroundMode == 1)
            (void)FillBackground(target, rect);
        return kOvkOk;
    }
    if (m_backgroundMode == 0)
        return DrawTccbTiled(target, rect, buffer, transform);

    const OvkZRect picture = transform.InverseMapRect(buffer->GetRect());
    OvkZRect inner;
    const bool overlap = inner.IntersectRect(rect, picture);
    const OvkZResult result = DrawTccbTiled(target, overlap ? inner : OvkZRect(), buffer, transform);
    if (m_backgroundMode == 1) {
        const bool bothSolid = !IsEmpty(rect) && !IsEmpty(picture);
        if (bothSolid && rect.left < picture.right && picture.left < rect.right && rect.top < picture.bottom &&
            picture.top < rect.bottom) {
            const int top = rect.top > picture.top ? rect.top : picture.top;
            const int bottom = rect.bottom < picture.bottom ? rect.bottom : picture.bottom;
            if (picture.top > rect.top && picture.top < rect.bottom)
                (void)FillBackground(target, OvkZRect(rect.left, rect.top, rect.right, picture.top));
            if (picture.left > rect.left && picture.left < rect.right)
                (void)FillBackground(target, OvkZRect(rect.left, top, picture.left, bottom));
            if (picture.right > rect.left && picture.right < rect.right)
                (void)FillBackground(target, OvkZRect(picture.right, top, rect.right, bottom));
            if (picture.bottom > rect.top && picture.bottom < rect.bottom)
                (void)FillBackground(target, OvkZRect(rect.left, picture.bottom, rect.right, rect.bottom));
        } else {
            (void)FillBackground(target, rect);
        }
    }
    GdiFlush();
    return result;
}

OvkZResult OvkXTccbDisp::DrawTccbTiled(CDC* target, const OvkZRect& rect, OvkZTccb* buffer,
                                       const OvkZZoomTransform& transform)
{
    using namespace ovkx_tccb_disp_draw;
    if (IsEmpty(rect))
        return kOvkOk;
    if (!IsInitialised() || target == nullptr || buffer == nullptr)
        return kOvkErrFailed;
    if (buffer->GetPixelSize() != 4)
        return kOvkErrTccbPixelSize;
    // Beyond 16 a tile would map wider than the bitmap: the layer walk
    // clips tiles to the patch.
    if (transform.scale > 16.0)
        return DrawLayers(target, rect, &buffer, &transform, 1);
    const PaletteScope palette(target, m_palette, (m_format & kDepthMask) == 8);
    m_savedPalette = palette.Saved();
    const OvkZResult result = transform.fixedScale != kScaleOne ? DrawScaled(target, rect, buffer, transform)
                                                                : DrawUnscaled(target, rect, buffer, transform);
    m_savedPalette = nullptr;
    return result;
}

OvkZResult OvkXTccbDisp::DrawScaled(CDC* target, const OvkZRect& rect, OvkZTccb* buffer, const OvkZZoomTransform& t)
{
    using namespace ovkx_tccb_disp_draw;
    const int tw = buffer->GetTileWidth(), th = buffer->GetTileHeight();
    const TileRange range(t.CoverRect(rect), tw, th);
    const int rowBytes = m_targetView.GetRowBytes();
    const int64_t patchArea = static_cast<int64_t>(m_bufferWidth) * m_bufferHeight;
    OvkZResult result = kOvkOk;

    // The batch: tiles converted side by side into the bitmap, its origin
    // the display position of its first tile.
    bool batchEmpty = true;
    OvkZPoint origin;
    OvkZRect extent;
    auto flush = [&]() {
        if (batchEmpty)
            return;
        const OvkZRect part = Intersect(extent, rect);
        if (!IsEmpty(part))
            BlitBuffer(target, part, OvkZPoint(part.left - origin.x, part.top - origin.y));
        GdiFlush();
        batchEmpty = true;
    };

    for (int row = range.firstRow; row <= range.lastRow; ++row) {
        for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
            const OvkZRect d = t.InverseMapRect(TileImageRect(column, row, tw, th));
            if (IsEmpty(d))
                continue;
            if (!batchEmpty) {
                const int64_t w = static_cast<int64_t>(d.right > extent.right ? d.right : extent.right) - origin.x;
                const int64_t h = static_cast<int64_t>(d.bottom > extent.bottom ? d.bottom : extent.bottom) - origin.y;
                if (d.left < origin.x || d.top < origin.y || w > kMaxBuffer || h > kMaxBuffer || w * h > patchArea)
                    flush();
            }
            if (batchEmpty) {
                origin = d.TopLeft();
                extent = d;
                batchEmpty = false;
            } else {
                extent.right = d.right > extent.right ? d.right : extent.right;
                extent.bottom = d.bottom > extent.bottom ? d.bottom : extent.bottom;
            }
            const TileLock tile(buffer, column, row);
            if (tile.pixels == nullptr) {
                result = kOvkErrTccbLock;  // nothing is drawn for it
                continue;
            }
            result = kOvkOk;
            SetDitherOrigin(d.left, d.top);
            m_conv.scaledTile(tw, th, tile.pixels, d.Width(), d.Height(),
                              TargetPixel(d.left - origin.x, d.top - origin.y), rowBytes);
        }
    }
    flush();
    return result;
}

OvkZResult OvkXTccbDisp::DrawUnscaled(CDC* target, const OvkZRect& rect, OvkZTccb* buffer, const OvkZZoomTransform& t)
{
    using namespace ovkx_tccb_disp_draw;
    const int tw = buffer->GetTileWidth(), th = buffer->GetTileHeight();
    const OvkZRect image(Clamp32(static_cast<int64_t>(rect.left) - t.intOriginX),
                         Clamp32(static_cast<int64_t>(rect.top) - t.intOriginY),
                         Clamp32(static_cast<int64_t>(rect.right) - t.intOriginX),
                         Clamp32(static_cast<int64_t>(rect.bottom) - t.intOriginY));
    const TileRange range(image, tw, th);
    const int columns = range.lastColumn - range.firstColumn + 1, rows = range.lastRow - range.firstRow + 1;
    const int blockColumns = m_bufferWidth / tw < columns ? m_bufferWidth / tw : columns;
    const int blockRows = m_bufferHeight / th < rows ? m_bufferHeight / th : rows;
    if (blockColumns < 1 || blockRows < 1)
        return FillBackground(target, rect);

    // Full blocks row by row, each row ending in its narrower block; the
    // last row of blocks holds the remaining rows.
    OvkZResult result = kOvkOk;
    for (int by = range.firstRow; by <= range.lastRow; by += blockRows) {
        const int n = range.lastRow - by + 1 < blockRows ? range.lastRow - by + 1 : blockRows;
        for (int bx = range.firstColumn; bx <= range.lastColumn; bx += blockColumns) {
            const int m = range.lastColumn - bx + 1 < blockColumns ? range.lastColumn - bx + 1 : blockColumns;
            result = CopyTilesToBuffer(buffer, bx, by, m, n);
            const int64_t left = static_cast<int64_t>(bx) * tw + t.intOriginX;
            const int64_t top = static_cast<int64_t>(by) * th + t.intOriginY;
            const OvkZRect block(Clamp32(left), Clamp32(top), Clamp32(left + static_cast<int64_t>(m) * tw),
                                 Clamp32(top + static_cast<int64_t>(n) * th));
            const OvkZRect part = Intersect(block, rect);
            if (!IsEmpty(part))
                BlitBuffer(target, part, OvkZPoint(part.left - block.left, part.top - block.top));
            GdiFlush();
        }
    }
    return result;
}

OvkZResult OvkXTccbDisp::CopyTilesToBuffer(OvkZTccb* buffer, int firstColumn, int firstRow, int columns, int rows)
{
    using namespace ovkx_tccb_disp_draw;
    const int tw = buffer->GetTileWidth(), th = buffer->GetTileHeight();
    const int rowBytes = m_targetView.GetRowBytes();
    OvkZResult result = kOvkOk;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const TileLock tile(buffer, firstColumn + j, firstRow + i);
            if (tile.pixels == nullptr) {
                result = kOvkErrTccbLock;
                continue;
            }
            result = kOvkOk;
            m_conv.wholeTile(tw, th, tile.pixels, TargetPixel(j * tw, i * th), rowBytes);
        }
    }
    return result;
}

OvkZResult OvkXTccbDisp::DrawLayers(CDC* target, const OvkZRect& rect, OvkZTccb* const* buffers,
                                    const OvkZZoomTransform* transforms, int count)
{
    return ComposeLayers(target, rect, buffers, transforms, nullptr, count);
}

OvkZResult OvkXTccbDisp::DrawLayersWithTables(CDC* target, const OvkZRect& rect, OvkZTccb* const* buffers,
                                              const OvkZZoomTransform* transforms, OvkZLookUpTableSet* const* tables,
                                              int count)
{
    // Direct mode ignores the tables.
    return ComposeLayers(target, rect, buffers, transforms, IsWorkMode() ? tables : nullptr, count);
}

OvkZResult OvkXTccbDisp::ComposeLayers(CDC* target, const OvkZRect& rect, OvkZTccb* const* buffers,
                                       const OvkZZoomTransform* transforms, OvkZLookUpTableSet* const* tables,
                                       int count)
{
    using namespace ovkx_tccb_disp_draw;
    if (count < 1 || IsEmpty(rect))
        return kOvkOk;
    if (!IsInitialised() || target == nullptr || buffers == nullptr || transforms == nullptr)
        return kOvkErrFailed;
    for (int i = 0; i < count; ++i)
        if (buffers[i] != nullptr && buffers[i]->GetPixelSize() != 4)
            return kOvkErrTccbPixelSize;
    if (m_bufferWidth < 1 || m_bufferHeight < 1)
        return FillBackground(target, rect);

    OvkZRectList pending(rect);
    while (pending.GetCount() > 0) {
        const OvkZRect r = pending.GetAt(0);
        if (IsEmpty(r)) {
            (void)pending.RemoveHead();
            continue;
        }
        GdiFlush();
        OvkZRect d, b;
        OvkZResult result = RenderLayerToBuffer(r, buffers[0], transforms[0], false, &d, &b);
        for (int i = 1; result == kOvkOk && i < count; ++i) {
            OvkZRect di, bi;
            if (tables != nullptr && tables[i] != nullptr) {
                (void)SelectBlendMode(tables[i]);
                result = RenderBlendLayerToBuffer(d, buffers[i], transforms[i], tables[i], &di, &bi);
            } else {
                result = RenderLayerToBuffer(d, buffers[i], transforms[i], true, &di, &bi);
            }
            d = Intersect(d, di);
            b = Intersect(b, bi);
        }
        if (result != kOvkOk)
            return result;
        const OvkZRect copied = Intersect(r, d);
        if (IsEmpty(copied)) {
            // No progress on this patch: it is dropped rather than tried
            // for ever.
            (void)pending.RemoveHead();
            continue;
        }
        BlitBuffer(target, copied, OvkZPoint(copied.left + b.left - d.left, copied.top + b.top - d.top));
        pending.SubtractRect(copied);
    }
    GdiFlush();
    return kOvkOk;
}

OvkZResult OvkXTccbDisp::RenderLayerToBuffer(const OvkZRect& display, OvkZTccb* buffer,
                                             const OvkZZoomTransform& transform, bool blend, OvkZRect* covered,
                                             OvkZRect* used)
{
    return WalkLayer(display, buffer, transform, blend, false, covered, used);
}

OvkZResult OvkXTccbDisp::RenderBlendLayerToBuffer(const OvkZRect& display, OvkZTccb* buffer,
                                                  const OvkZZoomTransform& transform, const OvkZLookUpTableSet* table,
                                                  OvkZRect* covered, OvkZRect* used)
{
    // True alpha compositing is the plain blending walk.
    const bool plain = table == nullptr || table->GetMode() == kOvkLutCompositeA;
    return WalkLayer(display, buffer, transform, true, !plain, covered, used);
}

OvkZResult OvkXTccbDisp::WalkLayer(const OvkZRect& display, OvkZTccb* buffer, const OvkZZoomTransform& t, bool blend,
                                   bool throughBlendEntry, OvkZRect* covered, OvkZRect* used)
{
    using namespace ovkx_tccb_disp_draw;
    OvkZRect coveredOut, usedOut;
    if (covered == nullptr)
        covered = &coveredOut;
    if (used == nullptr)
        used = &usedOut;
    *covered = OvkZRect();
    *used = OvkZRect();
    if (!IsInitialised())
        return kOvkErrFailed;
    if (buffer != nullptr && buffer->GetPixelSize() != 4)
        return kOvkErrTccbPixelSize;

    const OvkZRect cut(display.left, display.top,
                       display.left + (display.Width() < m_bufferWidth ? display.Width() : m_bufferWidth),
                       display.top + (display.Height() < m_bufferHeight ? display.Height() : m_bufferHeight));
    const OvkZRect bitmap(0, 0, cut.Width() > 0 ? cut.Width() : 0, cut.Height() > 0 ? cut.Height() : 0);
    if (buffer == nullptr) {
        if (IsWorkMode()) {
            const uint8_t colour[4] = {GetBValue(m_backgroundColor), GetGValue(m_backgroundColor),
                                       GetRValue(m_backgroundColor), 0};
            (void)OvkFillDIBRect(&m_targetView, bitmap, colour, 0xFFFFFFFF);
        } else {
            m_memoryDC.FillSolidRect(reinterpret_cast<const RECT*>(&bitmap), m_backgroundColor);
        }
        *covered = cut;
        *used = bitmap;
        return kOvkOk;
    }

    const int tw = buffer->GetTileWidth(), th = buffer->GetTileHeight();
    const int rowBytes = m_targetView.GetRowBytes();
    TileRange range(t.CoverRect(cut), tw, th);
    // A tile scaled down may start on the display pixel where the tile
    // before it ends, one past the tiles that cover the patch: that pixel is
    // the later tile's here as everywhere else, so the walk takes that tile
    // in too (what a pixel shows must not depend on where a patch ends).
    const int extendLimit = 4;
    for (int i = 0; i < extendLimit &&
                    t.InverseMapRect(TileImageRect(range.lastColumn + 1, range.firstRow, tw, th)).left < cut.right;
         ++i)
        ++range.lastColumn;
    for (int i = 0; i < extendLimit &&
                    t.InverseMapRect(TileImageRect(range.firstColumn, range.lastRow + 1, tw, th)).top < cut.bottom;
         ++i)
        ++range.lastRow;
    OvkZResult result = kOvkOk;
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
        for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
            const OvkZRect d = t.InverseMapRect(TileImageRect(column, row, tw, th));
            const int dw = d.Width(), dh = d.Height();
            if (dw <= 0 || dh <= 0)
                continue;
            const OvkZPoint at(d.left - cut.left, d.top - cut.top);
            // Scaled down, a tile's last column (row) may fall on the display
            // pixel where the next tile's first does: that pixel is left to
            // the next tile, so that each is written once (a blended layer
            // would be blended twice there).
            OvkZRect own(at.x, at.y, at.x + dw, at.y + dh);
            const OvkZRect next = t.InverseMapRect(TileImageRect(column + 1, row + 1, tw, th));
            if (column < range.lastColumn && next.left > d.left && next.left < d.right)
                own.right = next.left - cut.left;
            if (row < range.lastRow && next.top > d.top && next.top < d.bottom)
                own.bottom = next.top - cut.top;
            const OvkZRect visible = Intersect(own, bitmap);
            if (IsEmpty(visible))
                continue;
            const int left = visible.left - at.x, top = visible.top - at.y;
            const int width = visible.Width(), height = visible.Height();
            TileLock tile(buffer, column, row);
            if (tile.pixels == nullptr) {
                result = kOvkErrTccbLock;  // ends this row of tiles
                break;
            }
            result = kOvkOk;
            SetDitherOrigin(d.left, d.top);
            uint8_t* dst = TargetPixel(visible.left, visible.top);
            const bool clipped = left != 0 || top != 0 || width != dw || height != dh;
            if (throughBlendEntry) {
                m_conv.currentBlend(left, top, width, height, tw, th, tile.pixels, dw, dh, dst, rowBytes);
                continue;
            }
            if (blend) {
                const int cls = tile.AlphaClass(tw * th * 4);
                if (cls == 2)
                    continue;  // all transparent
                if (cls != 3) {
                    m_conv.blended(left, top, width, height, tw, th, tile.pixels, dw, dh, dst, rowBytes);
                    continue;
                }
            }
            if (clipped)
                m_conv.scaledClipped(left, top, width, height, tw, th, tile.pixels, dw, dh, dst, rowBytes);
            else if (dw == tw && dh == th)
                m_conv.wholeTile(tw, th, tile.pixels, dst, rowBytes);
            else
                m_conv.scaledTile(tw, th, tile.pixels, dw, dh, dst, rowBytes);
        }
    }
    if (result == kOvkOk) {
        *covered = cut;
        *used = bitmap;
    }
    return result;
}
