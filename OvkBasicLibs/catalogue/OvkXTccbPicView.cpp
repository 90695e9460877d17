/*
 * Zooms, fits and drags objects of a layer inside the rectangle `view`, and redraws just the parts
 * that changed. ZoomTo and FitObject follow one path: find the object by its code, compute a new
 * placement, collect the visible area before and after the change, then pass that region through
 * OccludeAfter to DrawLayerRegion. DragObject instead runs its own loop until the button is
 * released, polling the cursor and moving by steps held inside `dragBounds`. With a null `dc` all
 * three still change placements but draw nothing. They need `layerDisplay`, whose current view is
 * the frame for the placements they set.
 */
#include "OvkXTccbPicView.h"

#include <algorithm>

#include "OvkXLayerDisp.h"
#include "OvkZBSBase.h"
#include "OvkZLayer.h"
#include "OvkZRectList.h"
#include "afxgdi.h"

namespace {
namespace ovkx_tccb_pic_view {

OvkZAreaScale ViewOf(const OvkXLayerDisp* display)
{
    OvkZAreaScale v;
    if (display != nullptr) {
        const OvkZZoomTransform& t = display->GetView();
        v.scale = t.scale;
        v.originX = t.originX;
        v.originY = t.originY;
    }
    return v;
}

// An empty rectangle adds nothing, so its coordinates cannot stretch the result. Two filled ones
// give their bounding box: 0..10 and 30..40 become 0..40, gap included.
OvkZRect Union(const OvkZRect& a, const OvkZRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return OvkZRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom));
}

// Adds an area to the region without the parts the region holds already.
void AddArea(OvkZRectList* region, const OvkZRect& area)
{
    if (area.IsEmpty())
        return;
    // Subtracting first keeps the pieces of the region from overlapping. If the region holds 0..6
    // of a strip, adding 0..10 appends just 6..10.
    OvkZRectList piece(area);
    piece.Subtract(*region);
    region->AddList(piece);
}

int PositionOf(OvkZLayer* layer, OvkZBSBase* object)
{
    for (int i = 0; i < layer->GetCount(); ++i)
        if (layer->GetObjectAt(i) == object)
            return i;
    return -1;
}

}  // namespace ovkx_tccb_pic_view
}  // namespace

// Sets the named object to `scale` while the point `fixed`, or the centre of `view` when null,
// stays where it is on screen. With `group`, objects sharing its owner tag are scaled by the same
// ratio about the same point, so their relative sizes and positions hold.
OvkZResult OvkXTccbPicView::ZoomTo(CDC* dc, OvkZLayer* layer, double scale, const OvkZPoint* fixed, int code,
                                   bool group)
{
    using namespace ovkx_tccb_pic_view;
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0.0))
        return kOvkErrBadArgument;  // nothing changes
    OvkZBSBase* named = layer != nullptr ? layer->GetObjectAt(code) : nullptr;
    if (named == nullptr || layerDisplay == nullptr)
        return kOvkErrLayerNoObject;
    const OvkZAreaScale v = ViewOf(layerDisplay);
    const double px = fixed != nullptr ? fixed->x : (view.left + view.right) / 2;
    const double py = fixed != nullptr ? fixed->y : (view.top + view.bottom) / 2;
    OvkZZoomTransform t;
    named->GetPlacement(&t, &v);
    // Saved before the loop because the loop changes the named object's own placement, and later
    // members still need the ratio to its old scale.
    const double s0 = t.scale;
    OvkZRectList region;
    OvkZBSBase* last = named;
    // Runs over the whole layer for a group. Otherwise it makes a single pass with i = -1, where
    // `named` is used and the index is not.
    for (int i = group ? 0 : -1; i < (group ? layer->GetCount() : 0); ++i) {
        OvkZBSBase* object = group ? layer->GetObjectAt(i) : named;
        if (object == nullptr || (group && object->GetOwnerTag() != named->GetOwnerTag()))
            continue;
        OvkZZoomTransform o;
        object->GetPlacement(&o, &v);
        const double ratio = scale / s0;
        OvkZZoomTransform n;
        // Moves the origin along its line to the fixed point. Going from 0.5 to 1.0 gives ratio 2;
        // with px 100 an origin at 40 goes to 100 - 60 * 2 = -20. A member whose new values are
        // refused keeps its old placement and the others go on.
        if (n.SetScaleW(o.scale * ratio, px - (px - o.originX) * ratio, py - (py - o.originY) * ratio) != kOvkOk)
            continue;
        // Must be read before SetPlacement, since the area the object leaves has to be repainted
        // too.
        const OvkZRect before = layerDisplay->GetLayerRect(object) & view;
        object->SetPlacement(n, &v);
        AddArea(&region, layerDisplay->GetLayerRect(object) & view);
        AddArea(&region, before);
        // Ends as the changed object furthest along in the layer; its position is the one given to
        // OccludeAfter for the whole group.
        last = object;
    }
    if (dc == nullptr)
        return kOvkOk;
    (void)layer->OccludeAfter(PositionOf(layer, last), &region, &v);
    return layerDisplay->DrawLayerRegion(dc, &region, layer);
}

// Scales and centres one object so that its whole source rectangle fits in `view`. If `view` or
// the source is empty, the placement stays as it is and the region remains empty.
OvkZResult OvkXTccbPicView::FitObject(CDC* dc, OvkZLayer* layer, int code)
{
    using namespace ovkx_tccb_pic_view;
    OvkZBSBase* object = layer != nullptr ? layer->GetObjectAt(code) : nullptr;
    if (object == nullptr || layerDisplay == nullptr)
        return kOvkErrLayerNoObject;
    const OvkZAreaScale v = ViewOf(layerDisplay);
    OvkZRect picture;
    // Rectangle and placement are both read with a null view, so they share one frame and
    // UnmapRect can undo the placement.
    object->GetRect(&picture, nullptr);
    OvkZZoomTransform own;
    object->GetPlacement(&own, nullptr);
    // The picture rectangle in the object's own coordinates.
    const OvkZRect source = object->GetSourceRect().IsEmpty() ? own.UnmapRect(picture) : object->GetSourceRect();
    OvkZRectList region;
    if (!view.IsEmpty() && !source.IsEmpty()) {
        // The smaller ratio lets both sides fit. A 1600x400 source at 0,0 in an 800x600 view at
        // 0,0 gets min(0.5, 1.5) = 0.5 and origin 0,200, so it covers 0..800 by 200..400. The cap
        // of 16 keeps tiny pictures from filling the view.
        double s = std::min(double(view.Width()) / source.Width(), double(view.Height()) / source.Height());
        s = std::min(std::max(s, 0.0), 16.0);
        const double cx = (view.left + view.right) / 2.0, cy = (view.top + view.bottom) / 2.0;
        const double ox = cx - s * (source.left + source.right) / 2.0;
        const double oy = cy - s * (source.top + source.bottom) / 2.0;
        OvkZZoomTransform n;
        if (n.SetScaleW(s, ox, oy) == kOvkOk) {
            const OvkZRect before = layerDisplay->GetLayerRect(object) & view;
            object->SetPlacement(n, &v);  // window pixels, taken relative to the display's view
            AddArea(&region, layerDisplay->GetLayerRect(object) & view);
            AddArea(&region, before);
        }
    }
    if (dc == nullptr)
        return kOvkOk;
    (void)layer->OccludeAfter(PositionOf(layer, object), &region, &v);
    return layerDisplay->DrawLayerRegion(dc, &region, layer);
}

// Blocks until the drag ends. `x` and `y` are the starting cursor position, in client coordinates
// of `window`, or in screen coordinates when there is no window. An empty `view` returns kOvkOk at
// once and leaves `moved` unwritten.
OvkZResult OvkXTccbPicView::DragObject(CDC* dc, int x, int y, OvkZLayer* layer, int buttonMode, uint8_t* moved,
                                       int code, bool group)
{
    using namespace ovkx_tccb_pic_view;
    if (view.IsEmpty())
        return kOvkOk;
    OvkZBSBase* object = layer != nullptr ? layer->GetObjectAt(code) : nullptr;
    if (object == nullptr || layerDisplay == nullptr)
        return kOvkErrLayerNoObject;
    // Position and tag are taken once for the whole drag, so the layer's order and the object's
    // tag must not change while the loop runs, including from the moved callback.
    const int position = PositionOf(layer, object);
    const int32_t tag = object->GetOwnerTag();
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const int first = swapped ? VK_RBUTTON : VK_LBUTTON, second = swapped ? VK_LBUTTON : VK_RBUTTON;
    const OvkZAreaScale v = ViewOf(layerDisplay);
    OvkZZoomTransform before;
    object->GetPlacement(&before, nullptr);
    POINT last = {x, y};
    POINT point = last;
    if (window != nullptr)
        SetCapture(window);
    MSG msg;
    // A waiting double click ends the drag, or keeps it from starting. It is only peeked at, so it
    // stays queued for the normal message handling.
    if (!PeekMessageA(&msg, window, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_NOREMOVE)) {
        while (!PeekMessageA(&msg, window, WM_RBUTTONDBLCLK, WM_RBUTTONDBLCLK, PM_NOREMOVE)) {
            // The position is polled below, so queued mouse moves are dropped rather than replayed
            // after the drag. Key messages in the queue are discarded with them.
            while (PeekMessageA(&msg, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE) ||
                   PeekMessageA(&msg, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
            }
            const bool firstDown = (keys.GetKeyState(first) & 0x8000) != 0;
            const bool secondDown = (keys.GetKeyState(second) & 0x8000) != 0;
            const bool goesOn = buttonMode == 0 ? firstDown : buttonMode == 1 ? secondDown : firstDown || secondDown;
            // Once the button is up, `point` keeps its last polled value, so the final pass
            // finishes any remaining step and does not follow the cursor further.
            if (goesOn && GetCursorPos(&point) && window != nullptr)
                ScreenToClient(window, &point);
            OvkZRect moving;
            if (group) {
                for (int i = 0; i < layer->GetCount(); ++i) {
                    OvkZBSBase* member = layer->GetObjectAt(i);
                    if (member != nullptr && member->GetOwnerTag() == tag)
                        moving = Union(moving, layerDisplay->GetLayerRect(member));
                }
            } else {
                moving = layerDisplay->GetLayerRect(object);
            }
            int dx = point.x - last.x, dy = point.y - last.y;
            // Limits the step so that the moved rectangle stays within the bounds. The left and
            // top tests come last and therefore win when the rectangle is larger than the bounds.
            // One that starts outside is pulled in even if the mouse has not moved.
            if (moving.right + dx > dragBounds.right)
                dx = dragBounds.right - moving.right;
            if (moving.left + dx < dragBounds.left)
                dx = dragBounds.left - moving.left;
            if (moving.bottom + dy > dragBounds.bottom)
                dy = dragBounds.bottom - moving.bottom;
            if (moving.top + dy < dragBounds.top)
                dy = dragBounds.top - moving.top;
            if (dx != 0 || dy != 0) {
                if (dc != nullptr) {
                    if (group)
                        (void)layerDisplay->MoveGroup(dc, layer, dx, dy, view, tag, nullptr);
                    else
                        (void)layerDisplay->MoveObject(dc, layer, dx, dy, view, nullptr, position);
                } else {
                    for (int i = 0; i < layer->GetCount(); ++i) {
                        OvkZBSBase* member = layer->GetObjectAt(i);
                        if (member == nullptr || (group ? member->GetOwnerTag() != tag : member != object))
                            continue;
                        OvkZZoomTransform t;
                        member->GetPlacement(&t, &v);
                        if (t.SetScaleW(t.scale, t.originX + dx, t.originY + dy) == kOvkOk)
                            member->SetPlacement(t, &v);
                    }
                }
                // Advances by the step really taken, not to the cursor. With 30 pixels of room and
                // a cursor move of 50, 20 remain; the object stays at the edge until the cursor
                // has come back past those 20.
                last.x += dx;
                last.y += dy;
                if (movedCallback != nullptr)
                    movedCallback(movedData, layer);
            } else if (!goesOn) {
                break;
            } else {
                // Pauses only when nothing moved, so an idle drag does not keep the processor
                // busy.
                Sleep(10);
            }
            if (PeekMessageA(&msg, window, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_NOREMOVE))
                break;
        }
    }
    if (window != nullptr)
        ReleaseCapture();
    // Compares start and end placement of the named object, so one dragged away and back to its
    // start counts as not moved.
    if (moved != nullptr) {
        OvkZZoomTransform after;
        object->GetPlacement(&after, nullptr);
        *moved = after.intOriginX != before.intOriginX || after.intOriginY != before.intOriginY ||
                         after.fixedScale != before.fixedScale
                     ? 1
                     : 0;
    }
    return kOvkOk;
}
