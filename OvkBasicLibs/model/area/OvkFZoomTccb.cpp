// Drawing one 32-bit image buffer into another through a zoom transform.
#include "OvkFZoom.h"

#include <memory>
#include <new>

#include "OvkZGeometry.h"
#include "OvkZTccb.h"
#include "OvkZTccbRaster.h"
#include "OvkZTccbSequential.h"

namespace {

// The source rows of a resampling, pulled one at a time.
struct RowSource {
    OvkZTccbSequential* rows;  // not owned
    int32_t left;
};

OvkZResult PullRow(void* context, void* row)
{
    RowSource* s = static_cast<RowSource*>(context);
    if (s->left <= 0)
        return kOvkFailed;
    --s->left;
    return s->rows->ReadLineInto(row);
}

// Owns a sequential accessor until its buffer deletes it.
struct SequentialOwner {
    OvkZTccb* buffer;
    OvkZTccbSequential* sequential;
    ~SequentialOwner()
    {
        if (sequential != nullptr)
            (void)buffer->DeleteSequential(sequential);
    }
};

// The source area that maps onto the target rectangle, resampled to the
// rectangle's size through the zoom's row kernels (area averaging when
// reducing) and written row by row.
OvkZResult Resample(OvkZTccb* source, OvkZTccb* target, const OvkZRect& targetRect, const OvkZZoomTransform& t)
{
    if (source == nullptr || target == nullptr || source->GetPixelSize() != 4 || target->GetPixelSize() != 4)
        return 55134;
    const OvkZRect area = t.UnmapRect(targetRect) & source->GetRect();
    if (area.IsEmpty())
        return kOvkOk;
    SequentialOwner in{source, source->CreateSequential(area, false, 0, false, 17, nullptr, nullptr)};
    SequentialOwner out{target, target->CreateSequential(targetRect, true, 1, false, 17, nullptr, nullptr)};
    if (in.sequential == nullptr || out.sequential == nullptr)
        return 55127;
    RowSource rows{in.sequential, area.Height()};
    OvkFImageDescription d;
    d.Init();
    d.left = area.left;
    d.top = area.top;
    d.width = d.imageWidth = area.Width();
    d.height = d.imageHeight = area.Height();
    d.bitsPerPixel = 32;
    d.channelMode = 4;
    std::unique_ptr<OvkFZoom> zoom(new (std::nothrow) OvkFZoom);
    if (!zoom)
        return 55127;
    OvkFAreaParamBlock b;
    (void)zoom->GetDefaultParameter(&b);
    b.outputWidth = targetRect.Width();
    b.outputHeight = targetRect.Height();
    b.mode = kOvkZoomModeAdaptive;
    b.context = &rows;
    if (zoom->Setup(&d, nullptr, PullRow, &b) != kOvkOk)
        return 55127;
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(targetRect.Width()) * 4]);
    if (!row)
        return 55127;
    OvkZResult r = kOvkOk;
    for (int32_t y = 0; y < targetRect.Height() && r == kOvkOk; ++y) {
        r = zoom->ProcessRow(&rows, row.get());
        if (r == kOvkOk)
            r = out.sequential->WriteLine(row.get());
    }
    (void)zoom->End();
    return r;
}

}  // namespace

OvkZResult OvkFZoom::ZoomTccb(OvkZTccb* source, OvkZTccb* target, const OvkZRect& targetRect,
                              const OvkZZoomTransform* transform, int copyKind, int quality,
                              const OvkZLookUpTableSet* table)
{
    if (targetRect.Width() <= 0 || targetRect.Height() <= 0)
        return kOvkOk;
    if (transform == nullptr || transform->fixedScale == 0x10000 || quality == 0 || quality == 1)
        return OvkZTccbRaster::BlendCopyRect(source, target, targetRect, transform, copyKind, false, table);
    // Resampling writes plain copies; blends over a resampled source are not
    // part of this build.
    if (copyKind != 0 || table != nullptr)
        return kOvkErrNotSupported;
    return Resample(source, target, targetRect, *transform);
}
