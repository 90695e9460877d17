// Rendering drawing objects onto image buffers: the objects of a layer
// describe an area as a list of result elements (OvkZBSBase::Render), then
// each element's entries are drawn into the target, bottom entry first.
#include "OvkZBSBase.h"

#include "OvkFZoom.h"
#include "OvkZArea.h"
#include "OvkZLayer.h"
#include "OvkZLookUpTable.h"
#include "OvkZRectList.h"
#include "OvkZTccbRaster.h"

#include <stdint.h>

namespace {
namespace ovkzbs_render {

const int kCopyPlain = 0;  // the raster's plain copy
const int kCopyOver = 2;   // laid over the target through the object's tables

// The result list a render fills; deletes what is left in it.
class ResultList : public OvkZList {
public:
    ~ResultList() { DeleteAll(); }
};

}  // namespace ovkzbs_render
}  // namespace

OvkZResult OvkZBSRenderingResultElement::Compose(OvkZTccb* target, const OvkZBSRenderingResultElement* element,
                                                 bool blendFirst)
{
    using namespace ovkzbs_render;
    if (target == nullptr || element == nullptr)
        return kOvkErrBadArgument;
    const OvkZRect area = element->GetRect();
    bool first = true;
    bool seenEmpty = false;
    for (int i = 0; i < element->GetCount(); ++i) {
        OvkZTccb* picture = element->GetPicture(i);
        if (picture == nullptr) {
            if (blendFirst)
                seenEmpty = true;
            continue;
        }
        const int quality = QualityOfRenderMode(element->GetRenderMode(i));
        const OvkZZoomTransform& transform = element->GetTransform(i);
        OvkZBSOpacity* opacity = element->GetOpacity(i);
        OvkZResult r = kOvkOk;
        if (first && opacity == nullptr) {
            // An object that covers what is below: its pixels, made opaque.
            r = OvkFZoom::ZoomTccb(picture, target, area, &transform, kCopyPlain, quality, nullptr);
            if (r == kOvkOk) {
                const uint8_t alpha = 255;
                OvkZArea fill;
                fill.SetRect(OvkZRectW(area.left, area.top, area.right, area.bottom));
                r = OvkZTccbRaster::FillArea(target, &fill, nullptr, nullptr, &alpha, &area, true, nullptr);
            }
        } else if (first && !seenEmpty) {
            r = OvkFZoom::ZoomTccb(picture, target, area, &transform, kCopyPlain, quality, nullptr);
        } else if (opacity != nullptr) {
            r = OvkFZoom::ZoomTccb(picture, target, area, &transform, kCopyOver, quality, opacity->PeekSet());
        } else {
            r = OvkFZoom::ZoomTccb(picture, target, area, &transform, kCopyPlain, quality, nullptr);
        }
        first = false;
        if (r != kOvkOk)
            return r;
    }
    return kOvkOk;
}

OvkZResult OvkZLayer::RenderToTccb(OvkZTccb* target, const OvkZRect& area, OvkZLayer* layer, const OvkZAreaScale* view,
                                   bool blendFirst, uint8_t tracking)
{
    if (target == nullptr || layer == nullptr)
        return kOvkErrBadArgument;
    OvkZBSBase* top = static_cast<OvkZBSBase*>(layer->m_objects.GetTail());
    ovkzbs_render::ResultList results;
    OvkZResult r = kOvkOk;
    bool bracketed = false;
    if (top != nullptr) {
        r = top->BeginRender(tracking);
        // A render already running keeps its bracket: it is not ended here.
        bracketed = r == kOvkOk;
        if (r == kOvkOk)
            r = top->Render(&results, area, view, layer->m_renderLevel);
    } else if (!OvkZBSRenderingResultElement::Append(&results, area, OvkZZoomTransform(), nullptr, 0, 0, nullptr)) {
        r = kOvkErrNoMemory;
    }
    if (r == kOvkOk) {
        for (OvkZListElement* e = results.GetTail(); e != nullptr && r == kOvkOk;
             e = e == results.GetHead() ? nullptr : e->GetPrev()) {
            r = OvkZBSRenderingResultElement::Compose(target, static_cast<OvkZBSRenderingResultElement*>(e),
                                                      blendFirst);
        }
    }
    // The bracket closes whether rendering and composition worked or not;
    // the answer stays theirs.
    if (bracketed)
        static_cast<void>(top->EndRender());
    return r;
}

OvkZResult OvkZLayer::RenderRegions(OvkZList* results, OvkZRectList* rects, const OvkZAreaScale* view,
                                    int32_t renderMode)
{
    if (results == nullptr || rects == nullptr)
        return kOvkErrBadArgument;
    OvkZBSBase* top = static_cast<OvkZBSBase*>(m_objects.GetTail());
    for (int i = 0; i < rects->GetCount(); ++i) {
        const OvkZRect rect = rects->GetAt(i);
        OvkZResult r = kOvkOk;
        if (top != nullptr)
            r = top->Render(results, rect, view, renderMode);
        else if (!OvkZBSRenderingResultElement::Append(results, rect, OvkZZoomTransform(), nullptr, 0, 0, nullptr))
            r = kOvkErrNoMemory;
        if (r != kOvkOk)
            return r;
    }
    return kOvkOk;
}
