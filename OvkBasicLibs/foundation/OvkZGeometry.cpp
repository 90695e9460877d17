/*
 * Converts doubles to saturated integers and maps between source and display coordinates by a
 * scale and an origin. Setting the scale also refreshes the fixed-point scales and integer
 * origins; UnmapPoint works from those, TransformRect from the doubles.
 */
#include "OvkZGeometry.h"

#include <math.h>
#include <stdint.h>

namespace {
namespace ovkz_geometry {

// A whole number of doubles as a 32-bit integer, saturating; NaN gives INT_MIN.
int Saturate(double r)
{
    // Tested before the cast, which is undefined for values outside int.
    if (r != r || r < -2147483648.0)
        return INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(r);
}

}  // namespace ovkz_geometry
}  // namespace

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int OvkZMath::Round(double x)
{
    return ovkz_geometry::Saturate(floor(x + 0.5));
}

// The tolerance absorbs rounding noise: 2.99999999999 gives 3, not 2.
int OvkZFloorToLong(double x)
{
    return ovkz_geometry::Saturate(floor(x + 1e-10));
}

int OvkZCeilToLong(double x)
{
    return ovkz_geometry::Saturate(ceil(x - 1e-10));
}

OvkZIntPair* OvkZRect::Size(OvkZIntPair* out) const
{
    out->first = right - left;
    out->second = bottom - top;
    return out;
}

OvkZResult OvkZZoomTransform::SetScale(double newScale, int newOriginX, int newOriginY)
{
    return SetScaleW(newScale, newOriginX, newOriginY);
}

OvkZResult OvkZZoomTransform::SetScaleW(double newScale, double newOriginX, double newOriginY)
{
    if (!(newScale > 0.0))  // also false for NaN
        return kOvkErrBadArgument;
    scale = newScale;
    originX = newOriginX;
    originY = newOriginY;
    UpdateFixedScale();
    UpdateIntOffsets();
    return kOvkOk;
}

// 16.16 fixed point: scale 2.0 gives 131072 and its inverse 32768.
void OvkZZoomTransform::UpdateFixedScale()
{
    fixedScale = OvkZMath::Round(scale * 65536.0);
    fixedInvScale = OvkZMath::Round(65536.0 / scale);
}

void OvkZZoomTransform::UpdateIntOffsets()
{
    intOriginX = OvkZMath::Round(originX);
    intOriginY = OvkZMath::Round(originY);
}

// With scale 2 and origin 10, display 15 gives 5 * 32768 >> 16 = 2, and display 9 gives -1.
OvkZPoint OvkZZoomTransform::UnmapPoint(const OvkZPoint& display) const
{
    // 64-bit products, rounded toward minus infinity for negative values.
    int64_t x = (static_cast<int64_t>(display.x) - intOriginX) * fixedInvScale;
    int64_t y = (static_cast<int64_t>(display.y) - intOriginY) * fixedInvScale;
    return OvkZPoint(static_cast<int>(OvkZFloorShift16(x)), static_cast<int>(OvkZFloorShift16(y)));
}

void OvkZZoomTransform::TransformRect(const OvkZRectW& in, OvkZRectW* out) const
{
    if (out == nullptr)
        return;
    // Built in a local first, so out may be the input rectangle.
    OvkZRectW r(in.left * scale + originX, in.top * scale + originY, in.right * scale + originX,
                in.bottom * scale + originY);
    *out = r;
}
