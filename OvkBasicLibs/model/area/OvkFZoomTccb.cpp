// Drawing one 32-bit image buffer into another through a zoom transform.
#include "OvkFZoom.h"

#include "OvkZGeometry.h"
#include "OvkZTccbRaster.h"

OvkZResult OvkFZoom::ZoomTccb(OvkZTccb* source, OvkZTccb* target, const OvkZRect& targetRect,
                              const OvkZZoomTransform* transform, int copyKind, int quality,
                              const OvkZLookUpTableSet* table)
{
    if (targetRect.Width() <= 0 || targetRect.Height() <= 0)
        return kOvkOk;
    if (transform == nullptr || transform->fixedScale == 0x10000 || quality == 0 || quality == 1)
        return OvkZTccbRaster::BlendCopyRect(source, target, targetRect, transform, copyKind, false, table);
    // The resampling path (a zoom fed row by row from the source) is not
    // part of this build yet.
    return kOvkErrNotSupported;
}
