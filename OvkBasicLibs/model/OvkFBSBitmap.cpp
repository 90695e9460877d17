/*
 * Clones a bitmap object, and renders a source buffer into a cache by handing it to the zoom code
 * with the quality that belongs to the render mode.
 */
#include "OvkZBSBitmap.h"

#include "OvkFZoom.h"

#include <new>

OvkZBSBase* OvkFBSBitmap::Clone() const
{
    return new (std::nothrow) OvkFBSBitmap(*this);
}

OvkZResult OvkFBSBitmap::RenderIntoCache(OvkZTccb* source, OvkZTccb* cache, const OvkZRect& rect,
                                         const OvkZZoomTransform& transform, int32_t renderMode)
{
    if (source == nullptr)
        return kOvkErrBadArgument;
    return OvkFZoom::ZoomTccb(source, cache, rect, &transform, 0,
                              OvkZBSRenderingResultElement::QualityOfRenderMode(renderMode), nullptr);
}
