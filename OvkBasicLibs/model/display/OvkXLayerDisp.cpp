// Layer display: rendering results of a layer's drawing objects drawn
// through the display object, and objects moved by scrolling what the
// window already shows.
//
// The drawing objects take the view as an OvkZAreaScale (scale and
// origin); their rendering results are in window coordinates, each with up
// to 64 sources (a picture, its transform to the window, the object's
// opacity, whose table set makes the source a masked one).
#include "OvkXLayerDisp.h"

#include "OvkXTccbDisp.h"
#include "OvkZBSBase.h"
#include "OvkZLayer.h"
#include "OvkZLookUpTable.h"
#include "OvkZRectList.h"
#include "OvkZScratch.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "Win32Handles.h"

namespace {
namespace ovkx_layer_disp {

// Inverted rectangles, with right left of left or bottom above top, count as empty too.
inline bool IsEmpty(const OvkZRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Gives a default rectangle when a and b do not overlap, so callers need no separate test for the
// failed case.
inline OvkZRect Intersect(const OvkZRect& a, const OvkZRect& b)
{
    OvkZRect r;
    if (!r.IntersectRect(a, b) || IsEmpty(r))
        return OvkZRect();
    return r;
}

// Stands in for drawing when a rendering is refused. The cast relies on OvkZRect having the same
// layout as RECT.
void FillRects(CDC* dc, OvkZRectList& list, COLORREF colour)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        const OvkZRect r = list.GetAt(i);
        dc->FillSolidRect(reinterpret_cast<const RECT*>(&r), colour);
    }
}

}  // namespace ovkx_layer_disp
}  // namespace

// The display is borrowed: the destructor does not delete it, so it must outlive this object's
// drawing.
OvkXLayerDisp::OvkXLayerDisp(OvkXTccbDisp* display) : m_display(display) { }

// The work buffer and the overlays belong to this object and go with it.
OvkXLayerDisp::~OvkXLayerDisp()
{
    DeleteWorkBuffer();
    m_overlays.DeleteAll();
}

// Takes over the buffer and deletes the one held before. Passing the buffer already held keeps it
// and changes just its transform; without the test it would be deleted and then stored again.
void OvkXLayerDisp::SetWorkBuffer(OvkZTccb* buffer, const OvkZZoomTransform& transform)
{
    if (buffer != m_workBuffer)
        DeleteWorkBuffer();
    m_workBuffer = buffer;
    m_workTransform = transform;
}

void OvkXLayerDisp::DeleteWorkBuffer()
{
    // Deletion goes through the section the buffer belongs to, not through delete.
    if (m_workBuffer != nullptr && m_workBuffer->GetSection() != nullptr)
        (void)m_workBuffer->GetSection()->DeleteTccb(m_workBuffer);
    m_workBuffer = nullptr;
}

OvkZAreaScale OvkXLayerDisp::ViewScale() const
{
    OvkZAreaScale s;
    s.scale = m_view.scale;
    s.originX = m_view.originX;
    s.originY = m_view.originY;
    return s;
}

// The object's rectangle at the current view, thus in window coordinates. A null object gives a
// default rectangle.
OvkZRect OvkXLayerDisp::GetLayerRect(OvkZBSBase* object) const
{
    OvkZRect r;
    if (object != nullptr) {
        const OvkZAreaScale view = ViewScale();
        object->GetRect(&r, &view);
    }
    return r;
}

// ---------------------------------------------------------------- drawing

void OvkXLayerDisp::DrawOverlays(CDC* dc, const OvkZZoomTransform& transform, const OvkZRect& rect)
{
    // One list serves all overlays, which draw from index 0 upwards, so a later one lies over an
    // earlier one.
    OvkZRectList list(rect);
    for (int i = 0; i < m_overlays.GetCount(); ++i)
        static_cast<OvkXLayerOverlay*>(m_overlays.GetAt(i))->Draw(dc, transform, list);
}

// After the display composed a patch in its memory DC: the overlays are
// drawn over it there (the view moved by the offset between the patch on
// the target and in the memory DC), then the patch is copied.
uint32_t OvkXLayerDisp::CopyHook(void* context, CDC* target, const OvkZRect& rect, const OvkZPoint& point, CDC* memory)
{
    // The pointer DrawResults registered together with the hook.
    OvkXLayerDisp* self = static_cast<OvkXLayerDisp*>(context);
    // A patch meant for x = 100 on the target but composed at x = 0 gives dx = -100, so a view
    // origin of 130 becomes 30 and the overlays land on the same picture pixels.
    const int dx = point.x - rect.left, dy = point.y - rect.top;
    OvkZZoomTransform shifted;
    (void)shifted.SetScaleW(self->m_view.scale, self->m_view.originX + dx, self->m_view.originY + dy);
    // Drawn before the copy, so picture and overlays reach the window in one step and the overlays
    // do not flicker.
    self->DrawOverlays(memory, shifted, OvkZRect(point.x, point.y, point.x + rect.Width(), point.y + rect.Height()));
    ::BitBlt(target->GetSafeHdc(), rect.left, rect.top, rect.Width(), rect.Height(), memory->GetSafeHdc(), point.x,
             point.y, SRCCOPY);
    // GDI may batch calls; the flush makes sure the copy is carried out before the hook returns.
    GdiFlush();
    return 0;
}

// Counterpart of CopyHook for areas of plain colour. There is no memory DC here, so the overlays
// go straight onto the target with the view unshifted.
uint32_t OvkXLayerDisp::FillHook(void* context, CDC* target, const OvkZRect& rect, COLORREF* colour)
{
    OvkXLayerDisp* self = static_cast<OvkXLayerDisp*>(context);
    target->FillSolidRect(reinterpret_cast<const RECT*>(&rect), *colour);
    self->DrawOverlays(target, self->m_view, rect);
    GdiFlush();
    return 0;
}

OvkZResult OvkXLayerDisp::DrawOneResult(CDC* dc, OvkZBSRenderingResultElement* e, bool* stop)
{
    const OvkZRect rect = e->GetRect();
    *stop = false;
    // An element with one source goes directly to the display, and this is the one path that sets
    // *stop, which makes DrawResults give up the remaining elements.
    if (e->GetCount() == 1) {
        OvkZTccb* buffer = e->GetPicture(0);
        OvkZZoomTransform transform = e->GetTransform(0);
        // A source without a picture is taken from the work buffer, which brings its own
        // transform, since the element's belongs to the absent picture.
        if (buffer == nullptr && m_workBuffer != nullptr) {
            buffer = m_workBuffer;
            transform = m_workTransform;
        }
        const OvkZResult r = m_display->DrawLayers(dc, rect, &buffer, &transform, 1);
        *stop = r != kOvkOk;
        return r;
    }
    // Compacted lists: n counts the sources that have something to draw and can fall behind i, so
    // the three arrays must be filled at the same index.
    OvkZTccb* buffers[OvkZBSRenderingResultElement::kMaxEntries];
    OvkZZoomTransform transforms[OvkZBSRenderingResultElement::kMaxEntries];
    OvkZLookUpTableSet* tables[OvkZBSRenderingResultElement::kMaxEntries];
    int n = 0;
    bool masked = false;
    for (int i = 0; i < e->GetCount() && i < OvkZBSRenderingResultElement::kMaxEntries; ++i) {
        OvkZTccb* buffer = e->GetPicture(i);
        OvkZZoomTransform transform = e->GetTransform(i);
        OvkZBSOpacity* opacity = e->GetOpacity(i);
        OvkZLookUpTableSet* table = opacity != nullptr ? opacity->PeekSet() : nullptr;
        if (buffer == nullptr) {
            // The work buffer fills in here just while m_workFlag is nonzero; otherwise the source
            // is dropped.
            if (m_workFlag == 0 || m_workBuffer == nullptr)
                continue;
            buffer = m_workBuffer;
            transform = m_workTransform;
        }
        buffers[n] = buffer;
        transforms[n] = transform;
        tables[n] = table;
        // A single table is enough to send all the sources through the masked call; those without
        // one have a null entry in tables.
        masked = masked || table != nullptr;
        ++n;
    }
    if (n >= 2)
        return masked ? m_display->DrawLayersWithTables(dc, rect, buffers, transforms, tables, n)
                      : m_display->DrawLayers(dc, rect, buffers, transforms, n);
    if (n == 1)
        return m_display->DrawTccb(dc, rect, buffers[0], transforms[0]);
    // No source with a picture: the background.
    return m_display->DrawTccb(dc, rect, nullptr, OvkZZoomTransform());
}

// Draws the elements of results and leaves the list to the caller. An empty list is a success even
// without a display or a DC.
OvkZResult OvkXLayerDisp::DrawResults(CDC* dc, OvkZList* results)
{
    if (results == nullptr || results->GetCount() == 0)
        return kOvkOk;
    if (m_display == nullptr || dc == nullptr)
        return kOvkErrFailed;
    // Without overlays no hooks are set, and the display does its own copies and fills.
    const bool hooks = m_overlays.GetCount() > 0;
    if (hooks) {
        m_display->SetBlitHook(CopyHook, this);
        m_display->SetFillHook(FillHook, this);
    }
    OvkZResult last = kOvkOk;
    // Runs from the last element to the first.
    for (int i = results->GetCount() - 1; i >= 0; --i) {
        bool stop = false;
        last = DrawOneResult(dc, static_cast<OvkZBSRenderingResultElement*>(results->GetAt(i)), &stop);
        if (stop)
            break;
    }
    GdiFlush();
    // The hooks hold a pointer to this object and must not stay in the display after the call. A
    // stop above leaves just the loop, so this is reached in that case too.
    if (hooks) {
        m_display->SetBlitHook(nullptr, nullptr);
        m_display->SetFillHook(nullptr, nullptr);
    }
    return last;
}

OvkZResult OvkXLayerDisp::DrawLayerRect(CDC* dc, const OvkZRect& rect, OvkZLayer* layer)
{
    OvkZRectList list(rect);
    return DrawLayerRegion(dc, &list, layer);
}

OvkZResult OvkXLayerDisp::DrawLayerRect(CDC* dc, const RECT& rect, OvkZLayer* layer)
{
    return DrawLayerRect(dc, OvkZRect(rect.left, rect.top, rect.right, rect.bottom), layer);
}

// Lets the topmost object render each rectangle of the list into results, then draws them. For a
// layer without objects an element with no picture is added for each rectangle, which
// DrawOneResult turns into the work buffer or the background.
OvkZResult OvkXLayerDisp::DrawLayerRegion(CDC* dc, OvkZRectList* list, OvkZLayer* layer)
{
    if (dc == nullptr || list == nullptr || layer == nullptr)
        return kOvkErrBadArgument;
    const int count = layer->GetCount();
    OvkZBSBase* top = count > 0 ? layer->GetObjectAt(count - 1) : nullptr;
    // A refused begin: a rendering of this layer is under way already.
    if (top != nullptr && top->BeginRender(1) != kOvkOk) {
        // The area is filled with the DC's background colour and reported as drawn, so a nested
        // paint neither fails nor starts a second rendering.
        ovkx_layer_disp::FillRects(dc, *list, dc->GetBkColor());
        return kOvkOk;
    }
    const OvkZAreaScale view = ViewScale();
    OvkZList results;
    OvkZResult r = kOvkOk;
    // The first failure ends the loop, and nothing is drawn from a partial set of results.
    for (int i = 0; r == kOvkOk && i < list->GetCount(); ++i) {
        const OvkZRect rect = list->GetAt(i);
        if (top != nullptr)
            r = top->Render(&results, rect, &view, layer->GetRenderLevel());
        else if (!OvkZBSRenderingResultElement::Append(&results, rect, OvkZZoomTransform(), nullptr, 1, 0, nullptr))
            r = kOvkErrNoMemory;
    }
    if (r == kOvkOk)
        r = DrawResults(dc, &results);
    // Matches the BeginRender above on success and failure alike; a return added between the two
    // would leave the layer refusing later renderings.
    if (top != nullptr)
        (void)top->EndRender();
    results.DeleteAll();
    return r;
}

// ---------------------------------------------------------------- moving

OvkZRect OvkXLayerDisp::MoveArea(OvkZBSBase* object, double dx, double dy, const OvkZRect& clip) const
{
    using namespace ovkx_layer_disp;
    // The clip moved back by the shift is where the pixels that enter it come from. For a clip
    // from 0 to 100 and dx = 30 that is -30 to 70, and the union runs from -30 to 100; an object
    // from 20 to 200 then gives 20 to 100. The casts drop fractions towards zero.
    const OvkZRect from = clip.Offset(OvkZPoint(-static_cast<int>(dx), -static_cast<int>(dy)));
    return Intersect(GetLayerRect(object), clip.UnionCopy(from));
}

void OvkXLayerDisp::ReadBack(CDC* dc, OvkZBSBase* object, const OvkZRect& clip)
{
    using namespace ovkx_layer_disp;
    const OvkZRect a = Intersect(GetLayerRect(object), clip);
    if (!IsEmpty(a)) {
        // The colour is not used. GDI has to carry out batched drawing before it can return a
        // pixel, so the call waits for what was just drawn.
        const OvkZPoint c = a.CenterPoint();
        (void)::GetPixel(dc->GetSafeHdc(), c.x, c.y);
    }
}

// Moves the object and, where possible, the window's pixels with it. It repaints nothing itself:
// the areas still to be drawn are added to update, and the caller passes them to DrawLayerRegion.
OvkZResult OvkXLayerDisp::ScrollObject(CDC* dc, OvkZLayer* layer, double dx, double dy, const OvkZRect& clip,
                                       const OvkZRect* area, OvkZRectList* update, int position)
{
    if (dc == nullptr || layer == nullptr || update == nullptr)
        return kOvkErrBadArgument;
    const int index = layer->GetCount() > 0 ? layer->ResolveIndex(position) : -1;
    OvkZBSBase* object = index >= 0 ? layer->GetObjectAt(index) : nullptr;
    if (object == nullptr)
        return kOvkErrLayerNoObject;
    const OvkZAreaScale view = ViewScale();
    OvkZZoomTransform placement;
    // The old placement is read at the start, and the hit tests below still see the object there;
    // the new one is set at the very end.
    object->GetPlacement(&placement, &view);
    const OvkZRect moving = area != nullptr ? *area : MoveArea(object, dx, dy, clip);
    // Pixels can move by whole steps alone, so 2.7 scrolls by 2, while the placement set below
    // takes the full 2.7.
    const OvkZPoint by(static_cast<int>(dx), static_cast<int>(dy));
    const bool transparent = object->IsTransparent();

    OvkZRectList region;
    // The simple case: an opaque object on top with no overlays. Nothing lies over it and nothing
    // shows through, so its pixels can be moved without further tests.
    bool scroll = position >= 0 && position == layer->GetCount() - 1 && !transparent && m_overlays.IsEmpty();
    if (!scroll) {
        // Where the object lands, and what it leaves uncovered.
        region.AddTail(moving.Offset(by));
        // For an area from 0 to 100 moved by 30, landed is 30 to 130 and left keeps 0 to 30, the
        // strip the object no longer covers.
        OvkZRectList left(moving), landed(moving.Offset(by));
        left.Subtract(landed);
        region.AddList(left);
        scroll = true;
        // An overlay touching the region rules the scroll out, because its drawing would be
        // carried along with the pixels.
        for (int i = 0; scroll && i < m_overlays.GetCount(); ++i)
            scroll = !static_cast<OvkXLayerOverlay*>(m_overlays.GetAt(i))->Touches(region, m_view);
        if (scroll) {
            // The objects consume the list they test: they get a copy.
            OvkZRectList probe;
            for (int i = 0; i < region.GetCount(); ++i)
                probe.AddTail(region.GetAt(i));
            // Under an opaque object nothing shows, so just the objects above it matter. A
            // transparent one shows others through it, so any other object in the region, or a
            // work buffer, prevents the scroll.
            if (!transparent)
                scroll = !layer->IsHitAbove(&probe, 0, index, &view);
            else
                scroll = m_workBuffer == nullptr && !layer->IsHitByOther(&probe, 0, index, &view);
        }
        // Without a scroll the region built above is what will be repainted, after ClipAbove has
        // worked on it for the objects over this one.
        if (!scroll)
            (void)layer->ClipAbove(&region, index, &view);
    }
    if (scroll) {
        // The window's pixels move; what the move exposes is repainted.
        region.RemoveAll();
        // ScrollDC stores the exposed area in a region that must already exist, so an empty one is
        // made for it; the wrapper deletes it.
        win32::GdiObject<HRGN> exposed(::CreateRectRgn(0, 0, 0, 0));
        const RECT scrollRect = {moving.left, moving.top, moving.right, moving.bottom};
        const RECT clipRect = {clip.left, clip.top, clip.right, clip.bottom};
        if (exposed && ::ScrollDC(dc->GetSafeHdc(), by.x, by.y, &scrollRect, &clipRect, exposed.get(), nullptr)) {
            // Called without a buffer, GetRegionData returns the size needed; the second call
            // fills a buffer of that size and must report the same count.
            const DWORD bytes = ::GetRegionData(exposed.get(), 0, nullptr);
            OvkZScratchBuffer data(bytes);
            RGNDATA* rgn = static_cast<RGNDATA*>(data.get());
            if (bytes > 0 && rgn != nullptr && ::GetRegionData(exposed.get(), bytes, rgn) == bytes) {
                // The rectangles lie one after another behind the header, nCount of them.
                const RECT* rects = reinterpret_cast<const RECT*>(rgn->Buffer);
                for (DWORD i = 0; i < rgn->rdh.nCount; ++i)
                    region.Include(OvkZRect(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom));
            }
        } else {
            // The scroll did not happen: both places are repainted.
            region.AddTail(moving);
            region.Include(moving.Offset(by));
        }
    }
    // Adds to what update already holds, so MoveGroup can gather the areas of several objects.
    for (int i = 0; i < region.GetCount(); ++i)
        update->Include(region.GetAt(i));

    OvkZZoomTransform moved;
    if (moved.SetScaleW(placement.scale, placement.originX + dx, placement.originY + dy) == kOvkOk)
        object->SetPlacement(moved, &view);
    return kOvkOk;
}

// Scrolls, repaints what the scroll left over, then reads a pixel back so the move is finished on
// return.
OvkZResult OvkXLayerDisp::MoveObject(CDC* dc, OvkZLayer* layer, double dx, double dy, const OvkZRect& clip,
                                     const OvkZRect* area, int position)
{
    OvkZRectList update;
    OvkZResult r = ScrollObject(dc, layer, dx, dy, clip, area, &update, position);
    if (r != kOvkOk)
        return r;
    r = DrawLayerRegion(dc, &update, layer);
    // The object is looked up again, since ScrollObject keeps its pointer to itself.
    const int index = layer->GetCount() > 0 ? layer->ResolveIndex(position) : -1;
    OvkZBSBase* object = index >= 0 ? layer->GetObjectAt(index) : nullptr;
    if (object == nullptr)
        return kOvkErrLayerNoObject;
    ReadBack(dc, object, clip);
    return r;
}

// Moves the objects whose owner tag equals group, one after another in index order, with a single
// repaint at the end for all of them. If none matches, update stays empty and nothing is read
// back.
OvkZResult OvkXLayerDisp::MoveGroup(CDC* dc, OvkZLayer* layer, double dx, double dy, const OvkZRect& clip,
                                    int32_t group, const OvkZRect* area)
{
    if (dc == nullptr || layer == nullptr)
        return kOvkErrBadArgument;
    OvkZRectList update;
    OvkZBSBase* last = nullptr;
    for (int i = 0; i < layer->GetCount(); ++i) {
        OvkZBSBase* object = layer->GetObjectAt(i);
        if (object == nullptr || object->GetOwnerTag() != group)
            continue;
        // The loop index is passed as the position, so the test for the topmost object works for
        // group members too.
        const OvkZResult r = ScrollObject(dc, layer, dx, dy, clip, area, &update, i);
        if (r != kOvkOk)
            return r;
        last = object;
    }
    const OvkZResult r = DrawLayerRegion(dc, &update, layer);
    if (last != nullptr)
        ReadBack(dc, last, clip);
    return r;
}
