/*
 * Draws a rectangle of one drawing context into another through the shared zoom routine, and
 * clones itself without throwing, giving null when memory runs out.
 */
#include "OvkFBSBitmap.h"

#include <new>

#include "OvkFZoom.h"

OvkFBSBitmap::~OvkFBSBitmap() { }

OvkZBSBase* OvkFBSBitmap::Clone() const
{
    // A copy draws through the zoom just as its original.
    return new (std::nothrow) OvkFBSBitmap(*this);
}

OvkZResult OvkFBSBitmap::DrawZoomedRect(OvkZTccb* source, OvkZTccb* target, const OvkZRect* rect,
                                        const OvkZZoomTransform* scale, int32_t qualityCode)
{
    if (rect == nullptr)
        return kOvkFErrGeneral;
    // An empty or inverted rectangle succeeds before the contexts are looked at, so null contexts
    // pass here.
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return kOvkOk;
    if (source == nullptr || target == nullptr)
        return kOvkFErrGeneral;
    return OvkFZoom::ZoomTccb(source, target, *rect, scale, 0, ZoomQuality(qualityCode), nullptr);
}
