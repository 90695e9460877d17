// Painting a colour, an alpha or both into the pixels inside or outside an
// area. A plain rectangular area inside is a fill mode of the row writer
// (no row data at all); a shaped area, and anything outside, reads every row,
// paints the runs and writes it back with compare set, so that tiles the
// paint does not change stay shared and clean.
#include "OvkZTccbRaster.h"

#include "OvkZArea.h"
#include "OvkZProgress.h"
#include "OvkZTccb.h"
#include "OvkZTccbLocal.h"
#include "OvkZTccbSequential.h"

#include <limits.h>
#include <math.h>
#include <string.h>

namespace {
namespace ovkz_raster_fill {

using OvkZTccbLocal::Intersect;
using OvkZTccbLocal::IsEmpty;
using OvkZTccbLocal::SequentialHolder;

const int kMaxSpans = 1024;

inline int32_t Saturate(double v)
{
    if (!(v == v))
        return 0;
    return v <= INT_MIN ? INT_MIN : v >= INT_MAX ? INT_MAX : static_cast<int32_t>(v);
}

struct Paint {
    const uint8_t* colour;  // three bytes or null
    const uint8_t* alpha;   // one byte or null

    void Run(uint8_t* row, int32_t from, int32_t to) const
    {
        for (int32_t x = from; x < to; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * 4;
            if (colour != nullptr)
                memcpy(p, colour, 3);
            if (alpha != nullptr)
                p[3] = *alpha;
        }
    }
};

// True when the progress asks to stop before row y.
bool Cancelled(OvkZProgress* progress, int32_t y, const OvkZRect& work)
{
    if (progress == nullptr)
        return false;
    progress->OnProgress(static_cast<int32_t>((static_cast<int64_t>(y) - work.top) * 100 / (work.bottom - work.top)));
    return progress->IsCancelled();
}

// Area coordinates of a buffer position: position * scale + origin.
struct AreaMapping {
    double scale;
    double ox;
    double oy;
};

// A plain rectangle inside: the writer fills every row by itself, no row
// data is read.
OvkZResult FillRectangle(OvkZTccb* buffer, const OvkZRect& work, const uint8_t* colour, const uint8_t* alpha,
                         OvkZProgress* progress)
{
    const int32_t mode = colour && alpha ? kOvkChannelSetAll : colour ? kOvkChannelSetColour : kOvkChannelSetAlpha;
    uint8_t fill[4] = {0, 0, 0, 0};
    if (colour != nullptr)
        memcpy(fill, colour, 3);
    if (alpha != nullptr)
        fill[3] = *alpha;
    uint32_t constant;
    memcpy(&constant, fill, 4);
    SequentialHolder writer(buffer, buffer->CreateSequential(work, true, 1, true, mode, &constant, nullptr));
    if (!writer)
        return kOvkErrTccbAccessor;
    for (int32_t y = work.top; y < work.bottom; ++y) {
        if (Cancelled(progress, y, work))
            return kOvkOk;
        const OvkZResult r = writer->WriteLine(nullptr);
        if (r != kOvkOk)
            return r;
    }
    return kOvkOk;
}

// One row of a shaped area: the runs between its spans inside, or the gaps
// around them outside. spans has room for kMaxSpans values. Answers the
// area's span count; a negative one is its failure, and nothing is painted.
int PaintShapedRow(const OvkZArea* area, const AreaMapping& m, const OvkZRect& work, int32_t y, bool inside,
                   const Paint& paint, double* spans, uint8_t* row)
{
    const int32_t width = work.right - work.left;
    const int n = area->GetRowSpans(y * m.scale + m.oy, spans, kMaxSpans);
    if (n < 0)
        return n;
    auto column = [&](double x) {
        int64_t c = static_cast<int64_t>(Saturate(floor((x - m.ox) / m.scale + 0.5))) - work.left;
        return static_cast<int32_t>(c < 0 ? 0 : c > width ? width : c);
    };
    const int pairs = (n > kMaxSpans ? kMaxSpans : n) / 2;
    if (inside) {
        for (int i = 0; i < pairs; ++i)
            paint.Run(row, column(spans[2 * i]), column(spans[2 * i + 1]));
    } else if (n < 2) {
        paint.Run(row, 0, width);
    } else {
        paint.Run(row, 0, column(spans[0]));
        for (int i = 0; i + 1 < pairs; ++i)
            paint.Run(row, column(spans[2 * i + 1]), column(spans[2 * i + 2]));
        paint.Run(row, column(spans[2 * pairs - 1]), width);
    }
    return n;
}

// One row outside a rectangular area: the whole row above and below its
// bounds, else the strips left and right of them.
void PaintOutsideBounds(const OvkZRect& bounds, const OvkZRect& work, int32_t y, const Paint& paint, uint8_t* row)
{
    const int32_t width = work.right - work.left;
    if (y < bounds.top || y >= bounds.bottom) {
        paint.Run(row, 0, width);
        return;
    }
    const int64_t leftEnd = static_cast<int64_t>(bounds.left) - work.left;
    paint.Run(row, 0, static_cast<int32_t>(leftEnd < 0 ? 0 : leftEnd > width ? width : leftEnd));
    int64_t from = static_cast<int64_t>(bounds.right) - work.left;
    from = from < 0 ? 0 : from;
    const int64_t count = static_cast<int64_t>(work.right) - bounds.right;
    const int64_t to = from + (count > 0 ? count : 0);
    if (from < width)
        paint.Run(row, static_cast<int32_t>(from), static_cast<int32_t>(to > width ? width : to));
}

}  // namespace ovkz_raster_fill
}  // namespace

OvkZResult OvkZTccbRaster::FillArea(OvkZTccb* buffer, const OvkZArea* area, const OvkZZoomTransform* transform,
                                    const uint8_t* colour, const uint8_t* alpha, const OvkZRect* rect, bool inside,
                                    OvkZProgress* progress)
{
    using namespace ovkz_raster_fill;
    if (buffer == nullptr || area == nullptr)
        return kOvkErrBadArgument;
    const AreaMapping m = {transform ? transform->scale : 1.0, transform ? transform->originX : 0.0,
                           transform ? transform->originY : 0.0};
    if (!(m.scale > 0.0))
        return kOvkErrBadArgument;

    // The area's bounds in buffer coordinates, whole pixels outward.
    OvkZRectW aw;
    area->GetRect(&aw);
    const OvkZRect bounds(
        Saturate(floor((aw.left - m.ox) / m.scale + 1e-10)), Saturate(floor((aw.top - m.oy) / m.scale + 1e-10)),
        Saturate(ceil((aw.right - m.ox) / m.scale - 1e-10)), Saturate(ceil((aw.bottom - m.oy) / m.scale - 1e-10)));
    OvkZRect work;
    if (inside)
        work = rect ? Intersect(bounds, *rect) : bounds;
    else
        work = rect ? *rect : buffer->GetRect();
    if (IsEmpty(work))
        return kOvkOk;
    if (buffer->GetPixelSize() != 4)
        return kOvkErrTccbPixelSize;
    if (colour == nullptr && alpha == nullptr)
        return kOvkOk;  // nothing to paint
    if (inside && !area->IsShaped())
        return FillRectangle(buffer, work, colour, alpha, progress);

    // Every row is read, painted and written back.
    SequentialHolder reader(buffer, buffer->CreateSequential(work, false, 0, false, kOvkChannelAll, nullptr, nullptr));
    SequentialHolder writer(buffer, buffer->CreateSequential(work, true, 1, true, kOvkChannelAll, nullptr, nullptr));
    if (!reader || !writer)
        return kOvkErrTccbAccessor;
    const Paint paint = {colour, alpha};
    const bool shaped = area->IsShaped();
    double spans[kMaxSpans];
    for (int32_t y = work.top; y < work.bottom; ++y) {
        if (Cancelled(progress, y, work))
            return kOvkOk;
        uint8_t* row = reader->ReadLine();
        if (row == nullptr)
            return kOvkErrTccbAccessor;
        if (shaped) {
            const int n = PaintShapedRow(area, m, work, y, inside, paint, spans, row);
            if (n < 0)
                return static_cast<OvkZResult>(n);
        } else {
            PaintOutsideBounds(bounds, work, y, paint, row);
        }
        const OvkZResult r = writer->WriteLine(row);
        if (r != kOvkOk)
            return r;
    }
    return kOvkOk;
}
