#ifndef OVKZBSDRAWING_H
#define OVKZBSDRAWING_H
// Folder-internal helpers of the drawing objects: rectangles carried through
// a zoom transform in whole pixels, the 128-pixel alignment of the drawing
// caches and the hand-over of cache buffers to their section.
#include "OvkZBSBase.h"
#include "OvkZGeometry.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

namespace ovk_bs {

// Drawing caches are filled in squares of this many pixels.
const int kCacheAlign = 128;

// A rectangle of object coordinates in target coordinates, whole pixels
// outward.
inline OvkZRect MapOut(const OvkZZoomTransform& t, const OvkZRect& r)
{
    return OvkZRect(OvkZFloorToLong(r.left * t.scale + t.originX), OvkZFloorToLong(r.top * t.scale + t.originY),
                    OvkZCeilToLong(r.right * t.scale + t.originX), OvkZCeilToLong(r.bottom * t.scale + t.originY));
}

// A rectangle of target coordinates back in object coordinates, outward.
inline OvkZRect MapBack(const OvkZZoomTransform& t, const OvkZRect& r)
{
    return OvkZRect(OvkZFloorToLong((r.left - t.originX) / t.scale), OvkZFloorToLong((r.top - t.originY) / t.scale),
                    OvkZCeilToLong((r.right - t.originX) / t.scale), OvkZCeilToLong((r.bottom - t.originY) / t.scale));
}

// v rounded down (up) to a multiple of kCacheAlign, toward minus (plus)
// infinity for negative values as well.
inline int AlignDown(int v)
{
    const int q = v / kCacheAlign;
    return (v % kCacheAlign < 0 ? q - 1 : q) * kCacheAlign;
}
inline int AlignUp(int v)
{
    return -AlignDown(-v);
}
inline OvkZRect AlignOutward(const OvkZRect& r)
{
    return OvkZRect(AlignDown(r.left), AlignDown(r.top), AlignUp(r.right), AlignUp(r.bottom));
}

// Two transforms draw the same cache when their integer offsets and 16.16
// scales agree.
inline bool SameCacheTransform(const OvkZZoomTransform& a, const OvkZZoomTransform& b)
{
    return a.intOriginX == b.intOriginX && a.intOriginY == b.intOriginY && a.fixedScale == b.fixedScale;
}

// A transform of this scale and origin with its derived fields; a scale
// that is not positive gives the identity.
inline OvkZZoomTransform MakeZoom(double scale, double originX, double originY)
{
    OvkZZoomTransform t;
    if (t.SetScaleW(scale, originX, originY) != kOvkOk)
        return OvkZZoomTransform();
    return t;
}

// The rectangle grown by a margin (left and top decreased, right and bottom
// increased); unchanged without one.
inline OvkZRect GrowByMargin(const OvkZRect& r, const OvkZRect* margin)
{
    if (margin == nullptr)
        return r;
    return OvkZRect(r.left - margin->left, r.top - margin->top, r.right + margin->right, r.bottom + margin->bottom);
}

// The parts of the area outside the shown rectangle (the band above, the
// parts left and right, the band below) rendered one by one through
// below(part), stopping at the first failing code. The answer is the code
// of the last of them, or last when there is none.
template <class Below>
OvkZResult RenderOutside(const OvkZRect& area, const OvkZRect& shown, OvkZResult last, Below below)
{
    const OvkZRect parts[4] = {
        OvkZRect(area.left, area.top, area.right, shown.top),
        OvkZRect(area.left, shown.top, shown.left, shown.bottom),
        OvkZRect(shown.right, shown.top, area.right, shown.bottom),
        OvkZRect(area.left, shown.bottom, area.right, area.bottom),
    };
    OvkZResult r = last;
    for (const OvkZRect& part : parts) {
        if (part.IsEmpty())
            continue;
        r = below(part);
        if (r != kOvkOk)
            return r;
    }
    return r;
}

// Hands the result elements of what lies below a transparent object (local)
// to the caller's list, each with one more entry that addEntry(element)
// fills (an element that already holds 64 entries keeps them). After a
// failing render (r) they are deleted instead.
template <class AddEntry> void MoveResults(OvkZList* local, OvkZList* results, OvkZResult r, AddEntry addEntry)
{
    while (OvkZListElement* e = local->RemoveHead()) {
        if (r != kOvkOk) {
            delete e;
            continue;
        }
        addEntry(static_cast<OvkZBSRenderingResultElement*>(e));
        results->AddTail(e);
    }
}

// Gives a cache buffer its owner's memory callback and a new serial number.
inline void RegisterCache(OvkZTccb* buffer, OvkZTccbCallback callback, void* owner)
{
    if (buffer == nullptr)
        return;
    buffer->SetCallback(callback, owner);
    buffer->Restamp();
}

// The memory callback is taken off a cache buffer before its owner lets go
// of it, so that the section never calls a deleted object.
inline void UnregisterCache(OvkZTccb* buffer)
{
    if (buffer != nullptr)
        buffer->SetCallback(nullptr, nullptr);
}

// Unregisters the buffer and hands it back to its section.
inline void DeleteCache(OvkZTccb* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterCache(buffer);
    OvkZTccbSection* section = buffer->GetSection();
    if (section != nullptr)
        static_cast<void>(section->DeleteTccb(buffer));
}

}  // namespace ovk_bs

#endif
