#ifndef OVKFBSBITMAP_H
#define OVKFBSBITMAP_H
// The bitmap drawing object whose zoomed rectangles are resampled: an
// OvkZBSBitmap that hands a rectangle drawn at a scale other than 1:1 to
// the resampling zoom, so that quality codes 2 and 3 give smooth pictures.
// Everything else is OvkZBSBitmap's. Made by the catalogue's
// OvkXCreateBSBitmap (OvkXTccbFile.h). One thread at a time.
#include <stdint.h>

#include "OvkZBSBitmap.h"

class OvkZTccb;
class OvkZZoomTransform;

class OvkFBSBitmap : public OvkZBSBitmap {
public:
    // Over the buffer, which the object owns from now on (see OvkZBSBitmap).
    explicit OvkFBSBitmap(OvkZTccb* buffer) : OvkZBSBitmap(buffer) { }
    OvkFBSBitmap(const OvkFBSBitmap& other) : OvkZBSBitmap(other) { }
    ~OvkFBSBitmap() override;

    // A new OvkFBSBitmap sharing this one's elements, owned by the caller;
    // null when no memory can be had.
    OvkZBSBase* Clone() const override;

    // In place of OvkZBSBitmap's nearest-pixel copy (the drawing cache is
    // filled through it): draws rect of target (right and bottom exclusive)
    // from source placed by scale (null: 1:1) through OvkFZoom::ZoomTccb,
    // each target pixel written whole, no blending, at the zoom quality of
    // qualityCode. The zoom's code; 0 for an empty rectangle; -1 without
    // buffers or rect. Reads no state of the object.
    OvkZResult DrawZoomedRect(OvkZTccb* source, OvkZTccb* target, const OvkZRect* rect, const OvkZZoomTransform* scale,
                              int32_t qualityCode) override;

    // The zoom quality of a rendering quality code: 2 and 3 resample, every
    // other code draws by nearest pixel (1), as the rendering itself maps it.
    static int ZoomQuality(int32_t qualityCode)
    {
        return OvkZBSRenderingResultElement::QualityOfRenderMode(qualityCode);
    }
};

#endif
