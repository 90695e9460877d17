// OvkZZoomTransform: its record inside a container block, fitting a source
// rectangle into a display rectangle, and rectangle mapping through the
// 16.16 scale.
#include "OvkZGeometry.h"

#include "OvkZByteOrder.h"
#include "OvkZFileFormat.h"

#include <limits.h>
#include <stdint.h>

namespace {
namespace ovkz_zoom_transform_io {

// Record header: 32-bit version, 32-bit record length (header included);
// then scale and origin as IEEE doubles, all little-endian.
const int kRecordHeader = 8;
// 8 header bytes plus three doubles make 32.
const int kRecordLength = kRecordHeader + 3 * 8;

// Shared by FitRect and FillRect. The smaller ratio shows the whole source, the larger one (cover)
// leaves no display area empty, as long as the limits do not change it. For a 200x100 source in a
// 100x100 display the ratios are 0.5 and 1: fitting takes 0.5 and leaves 25 above and below,
// covering takes 1 and cuts 50 off each side.
OvkZResult Place(OvkZZoomTransform* t, const OvkZRect& source, const OvkZRect& display, double minScale,
                 double maxScale, bool cover)
{
    const double sw = source.Width(), sh = source.Height();
    const double dw = display.Width(), dh = display.Height();
    // Empty or inverted rectangles must go before the divisions below.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return kOvkErrBadArgument;
    double rx = dw / sw, ry = dh / sh;
    double scale = cover ? (rx > ry ? rx : ry) : (rx < ry ? rx : ry);
    // The maximum is applied last, so it wins if the two limits cross.
    if (scale < minScale)
        scale = minScale;
    if (scale > maxScale)
        scale = maxScale;
    // Centres with the limited scale, then subtracts the scaled source corner, because a point
    // maps as v * scale + origin.
    double ox = display.left + (dw - sw * scale) / 2 - source.left * scale;
    double oy = display.top + (dh - sh * scale) / 2 - source.top * scale;
    return t->SetScaleW(scale, ox, oy);
}

}  // namespace ovkz_zoom_transform_io
}  // namespace

OvkZResult OvkZZoomTransform::WriteTo(OvkZFileFormat* container) const
{
    using namespace ovkz_zoom_transform_io;
    if (!container)
        return kOvkErrBadArgument;
    int start = 0;
    // The record may begin anywhere in the container, so both seeks below are relative to this
    // position.
    OvkZResult r = container->Tell(&start);
    if (r != kOvkOk)
        return r;
    unsigned char header[kRecordHeader];
    OvkZByteOrder::PutUInt32(header, 0, false);
    // Provisional length covering just the header; the full 32 goes in once the values are
    // written.
    OvkZByteOrder::PutUInt32(header + 4, kRecordHeader, false);
    r = container->WriteData(header, kRecordHeader);
    if (r != kOvkOk)
        return r;
    unsigned char values[24];
    OvkZByteOrder::PutDouble(values, scale, false);
    OvkZByteOrder::PutDouble(values + 8, originX, false);
    OvkZByteOrder::PutDouble(values + 16, originY, false);
    r = container->WriteData(values, sizeof values);
    if (r != kOvkOk)
        return r;
    // Patch the record length now that the record is complete.
    OvkZByteOrder::PutUInt32(header + 4, kRecordLength, false);
    r = container->Seek(start);
    if (r == kOvkOk)
        r = container->WriteData(header, kRecordHeader);
    // Returns to the end of the record, since rewriting the header left the position 8 bytes in
    // and the next write would overwrite the values.
    if (r == kOvkOk)
        r = container->Seek(start + kRecordLength);
    return r;
}

OvkZResult OvkZZoomTransform::ReadFrom(OvkZFileFormat* container)
{
    using namespace ovkz_zoom_transform_io;
    if (!container)
        return kOvkErrBadArgument;
    int start = 0;
    OvkZResult r = container->Tell(&start);
    if (r != kOvkOk)
        return r;
    unsigned char header[kRecordHeader];
    r = container->ReadData(header, kRecordHeader);
    if (r != kOvkOk)
        return r;
    const int version = static_cast<int>(OvkZByteOrder::GetUInt32(header, false));
    // A stored length of 2^31 or more turns negative here and is rejected by the first test below.
    const int length = static_cast<int>(OvkZByteOrder::GetUInt32(header + 4, false));
    // A length that does not cover the record would leave the reader inside it.
    if (length < kRecordHeader || (version == 0 && length < kRecordLength) ||
        static_cast<long long>(start) + length > INT_MAX)
        return kOvkErrContainerBadBlock;
    // Other versions are skipped by their length and leave this transform as it was.
    if (version == 0) {
        unsigned char values[24];
        r = container->ReadData(values, sizeof values);
        if (r != kOvkOk)
            return r;
        r = SetScaleW(OvkZByteOrder::GetDouble(values, false), OvkZByteOrder::GetDouble(values + 8, false),
                      OvkZByteOrder::GetDouble(values + 16, false));
        if (r != kOvkOk)
            return r;
    }
    // Seeking by the stored length also passes over extra bytes: a version 0 record of 40 bytes
    // has its last 8 ignored.
    return container->Seek(start + length);
}

OvkZResult OvkZZoomTransform::FitRect(const OvkZRect& source, const OvkZRect& display, double minScale, double maxScale)
{
    using namespace ovkz_zoom_transform_io;
    return Place(this, source, display, minScale, maxScale, false);
}

OvkZResult OvkZZoomTransform::FillRect(const OvkZRect& source, const OvkZRect& display, double minScale,
                                       double maxScale)
{
    using namespace ovkz_zoom_transform_io;
    return Place(this, source, display, minScale, maxScale, true);
}

// Despite its name, this multiplies by the scale and adds the origin, the opposite direction to
// UnmapRect.
OvkZRect OvkZZoomTransform::InverseMapRect(const OvkZRect& rect) const
{
    // The 64-bit parameter keeps the product from overflowing int before the shift.
    auto mapX = [this](long long v) { return static_cast<int>(intOriginX + ((v * fixedScale) >> 16)); };
    auto mapY = [this](long long v) { return static_cast<int>(intOriginY + ((v * fixedScale) >> 16)); };
    OvkZRect out;
    out.left = mapX(rect.left);
    out.top = mapY(rect.top);
    // When shrinking, the exclusive edge goes through its last pixel. At scale 0.5 the span 0 to 1
    // maps to 0 to 1, while mapping the edge directly would give 0 to 0.
    if (scale <= 1.0) {
        out.right = mapX(static_cast<long long>(rect.right) - 1) + 1;
        out.bottom = mapY(static_cast<long long>(rect.bottom) - 1) + 1;
    } else {
        out.right = mapX(rect.right);
        out.bottom = mapY(rect.bottom);
    }
    return out;
}

OvkZRect OvkZZoomTransform::UnmapRect(const OvkZRect& rect) const
{
    // |v - origin| < 2^32 and the inverse scale < 2^31: the product fits.
    auto backX = [this](int64_t v) { return OvkZFloorShift16((v - intOriginX) * fixedInvScale); };
    auto backY = [this](int64_t v) { return OvkZFloorShift16((v - intOriginY) * fixedInvScale); };
    // Dividing by a small scale can push a coordinate beyond int, so results saturate at its
    // limits.
    auto clamp = [](int64_t v) { return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); };
    OvkZRect out;
    out.left = clamp(backX(rect.left));
    out.top = clamp(backY(rect.top));
    // An inverse scale up to 1 means enlargement, where several display pixels share one source
    // pixel. At scale 2 the display span 0 to 1 gives (0 >> 1) + 1 = 1 as its right edge, not an
    // empty span.
    if (fixedInvScale <= 0x10000) {
        out.right = clamp(backX(static_cast<int64_t>(rect.right) - 1) + 1);
        out.bottom = clamp(backY(static_cast<int64_t>(rect.bottom) - 1) + 1);
    } else {
        out.right = clamp(backX(rect.right));
        out.bottom = clamp(backY(rect.bottom));
    }
    return out;
}

OvkZZoomTransform OvkZZoomTransform::Compose(double s, double ox, double oy) const
{
    OvkZZoomTransform t;
    const double product = scale * s;
    if (!(product > 0.0))  // also for NaN
        return t;
    t.scale = product;
    t.originX = originX * s + ox;
    t.originY = originY * s + oy;
    // The mapping methods work from the fixed-point scales and integer origins, so these must be
    // refreshed after the doubles are set directly.
    t.UpdateFixedScale();
    t.UpdateIntOffsets();
    return t;
}

OvkZRect OvkZZoomTransform::CoverRect(const OvkZRect& display) const
{
    // Unmapping uses a rounded inverse and can fall short by a pixel, so the result is checked
    // against the forward scale and widened.
    return GrowToCover(UnmapRect(display), display, true);
}

// Edges only move outward, one pixel per round and independently of each other, until the mapped
// candidate reaches every side of display.
OvkZRect OvkZZoomTransform::GrowToCover(const OvkZRect& candidate, const OvkZRect& display, bool edgeRule) const
{
    const int64_t s = fixedScale;
    auto head = [s](int64_t v, int origin) { return ((v * s) >> 16) + origin; };
    // Right and bottom edges are exclusive: at scales up to 1 they map
    // through their last pixel, so that a pixel never maps to nothing.
    auto tail = [s, edgeRule](int64_t v, int origin) {
        // With the edge rule at scale 0.5, origin 0 and a display edge of 3, r = 4 maps to (3 >>
        // 1) + 1 = 2 and grows to 5, which maps to 3. Without the rule r would have to reach 6.
        return edgeRule && s <= 0x10000 ? (((v - 1) * s) >> 16) + 1 + origin : ((v * s) >> 16) + origin;
    };
    int64_t l = candidate.left, t = candidate.top, r = candidate.right, b = candidate.bottom;
    // A handful of rounds settles any sane scale; the bound keeps a
    // degenerate transform from looping.
    for (int round = 0; round < 64; ++round) {
        bool grown = false;
        if (head(l, intOriginX) > display.left) {
            --l;
            grown = true;
        }
        if (tail(r, intOriginX) < display.right) {
            ++r;
            grown = true;
        }
        if (head(t, intOriginY) > display.top) {
            --t;
            grown = true;
        }
        if (tail(b, intOriginY) < display.bottom) {
            ++b;
            grown = true;
        }
        // If the rounds run out first, the rectangle is returned as far as it got and may not
        // cover display.
        if (!grown)
            break;
    }
    // The edges are 64-bit because growing can step past the int range; they are limited only
    // here.
    auto clamp = [](int64_t v) { return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); };
    return OvkZRect(clamp(l), clamp(t), clamp(r), clamp(b));
}
