#ifndef OVKZGEOMETRY_H
#define OVKZGEOMETRY_H
// Plain value types of the imaging library: integer and double rectangles and
// points, the integer pair, rounding, and the zoom mapping record between
// image and display coordinates.

#include "OvkZError.h"

class OvkZFileFormat;

struct OvkZPoint {
    int x = 0;
    int y = 0;

    OvkZPoint() { }
    OvkZPoint(int px, int py) : x(px), y(py) { }
    bool operator==(const OvkZPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const OvkZPoint& o) const { return x != o.x || y != o.y; }
    OvkZPoint operator+(const OvkZPoint& o) const { return OvkZPoint(x + o.x, y + o.y); }
    OvkZPoint operator-(const OvkZPoint& o) const { return OvkZPoint(x - o.x, y - o.y); }
    OvkZPoint operator-() const { return OvkZPoint(-x, -y); }
};

struct OvkZPointW {
    double x = 0.0;
    double y = 0.0;

    OvkZPointW() { }
    OvkZPointW(double px, double py) : x(px), y(py) { }
    OvkZPointW operator-(const OvkZPointW& o) const { return OvkZPointW(x - o.x, y - o.y); }
    // Relative equality: distance below 1e-10 of this point's length, or the
    // very same point (defined with the point curves, OvkZCurvePoints.cpp).
    bool IsEqual(const OvkZPointW& q) const;
};

// Right and bottom are exclusive. Same layout as a Win32 RECT.
struct OvkZRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    OvkZRect() { }
    OvkZRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) { }

    void Set(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Width and height into out (first, second); answers out.
    struct OvkZIntPair* Size(struct OvkZIntPair* out) const;
    OvkZPoint TopLeft() const { return OvkZPoint(left, top); }
    // Integer division truncating toward zero.
    OvkZPoint CenterPoint() const { return OvkZPoint(left + (right - left) / 2, top + (bottom - top) / 2); }
    bool operator==(const OvkZRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const OvkZRect& o) const { return !(*this == o); }
    // No width or no height: right - left < 1 or bottom - top < 1 (in 64
    // bits, so that edges far apart do not wrap).
    bool IsEmpty() const
    {
        return static_cast<long long>(right) - left < 1 || static_cast<long long>(bottom) - top < 1;
    }
    // left <= x < right and top <= y < bottom.
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    // The rectangle moved by (x, y).
    OvkZRect Offset(const OvkZPoint& by) const;
    // Moves this rectangle by the point (OffsetNeg: by its negation) in
    // place and copies the result into out when it is given.
    void Offset(const OvkZPoint& by, OvkZRect* out)
    {
        *this = Offset(by);
        if (out != nullptr)
            *out = *this;
    }
    void OffsetNeg(const OvkZPoint& by, OvkZRect* out) { Offset(-by, out); }
    // This rectangle becomes its intersection with other (larger left and
    // top, smaller right and bottom) and is copied into out when given. No
    // width (right <= left) or a negative height gives all zero; a result of
    // zero height with a positive width is kept, as callers that clip a row
    // band to a picture rely on its left and right.
    void Intersect(const OvkZRect& other, OvkZRect* out = nullptr)
    {
        Set(left > other.left ? left : other.left, top > other.top ? top : other.top,
            right < other.right ? right : other.right, bottom < other.bottom ? bottom : other.bottom);
        if (right <= left || bottom < top)
            Set(0, 0, 0, 0);
        if (out != nullptr)
            *out = *this;
    }
    // The overlap of the two as a new rectangle, all zero when they share no
    // pixel; neither operand changes.
    OvkZRect operator&(const OvkZRect& other) const
    {
        OvkZRect r = *this;
        r.Intersect(other);
        return r.IsEmpty() ? OvkZRect() : r;
    }
    // Writes the pieces of a outside b into out[0..3]; answers their number, 0 to 4.
    static int SubtractPieces(OvkZRect out[4], const OvkZRect& a, const OvkZRect& b);
    // This rectangle becomes the intersection of a and b (larger left and top, smaller right and
    // bottom). A negative width or height gives all zero and false; an
    // intersection of zero width or height answers true.
    bool IntersectRect(const OvkZRect& a, const OvkZRect& b)
    {
        OvkZRect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                   a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
        if (r.right < r.left || r.bottom < r.top) {
            Set(0, 0, 0, 0);
            return false;
        }
        *this = r;
        return true;
    }
    // This rectangle becomes the smallest one holding this and other (each
    // edge by itself, an empty one included); all zero when the result's
    // right is not above its left or its bottom is above its top.
    OvkZRect Union(const OvkZRect& other)
    {
        *this = UnionCopy(other);
        return *this;
    }
    // The same into a new rectangle; this one is unchanged.
    OvkZRect UnionCopy(const OvkZRect& other) const
    {
        OvkZRect r(left < other.left ? left : other.left, top < other.top ? top : other.top,
                   right > other.right ? right : other.right, bottom > other.bottom ? bottom : other.bottom);
        if (r.right <= r.left || r.bottom < r.top)
            r.Set(0, 0, 0, 0);
        return r;
    }
};

struct OvkZRectW {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    OvkZRectW() { }
    OvkZRectW(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) { }
};

struct OvkZIntPair {
    int first = 0;
    int second = 0;

    OvkZIntPair() { }
    OvkZIntPair(int a, int b) : first(a), second(b) { }
};

namespace OvkZMath {
// floor(x + 0.5) as a 32-bit integer; below the range and NaN give
// INT_MIN (0x80000000), above the range INT_MAX.
int Round(double x);
}  // namespace OvkZMath

// v / 65,536 rounded toward minus infinity: the arithmetic shift of a
// 64-bit product, written out so that it does not lean on how the compiler
// shifts negative values.
inline long long OvkZFloorShift16(long long v)
{
    const long long q = v / 65536;
    return (v % 65536 < 0) ? q - 1 : q;
}

// Outward rounding of a coordinate of doubles: floor(x + 1e-10) and
// ceil(x - 1e-10), saturating at the 32-bit limits (NaN gives INT_MIN).
int OvkZFloorToLong(double x);
int OvkZCeilToLong(double x);

// The zoom mapping between image and display: display = image × scale +
// origin. The integer origin and the 16.16 scale and inverse scale are
// derived from the doubles and kept in step by SetScale / SetScaleW.
class OvkZZoomTransform {
public:
    OvkZZoomTransform() { }

    // kOvkErrBadArgument, nothing changed, when scale is not above 0 or NaN.
    [[nodiscard]] OvkZResult SetScale(double scale, int originX, int originY);
    [[nodiscard]] OvkZResult SetScale(double scale, const OvkZPoint& origin)
    {
        return SetScale(scale, origin.x, origin.y);
    }
    [[nodiscard]] OvkZResult SetScaleW(double scale, double originX, double originY);
    [[nodiscard]] OvkZResult SetScaleW(double scale, const OvkZPointW& origin)
    {
        return SetScaleW(scale, origin.x, origin.y);
    }

    void UpdateFixedScale();
    void UpdateIntOffsets();

    // Display point to image point through the 16.16 inverse scale.
    OvkZPoint UnmapPoint(const OvkZPoint& display) const;
    // Image rectangle of doubles to display coordinates.
    void TransformRect(const OvkZRectW& in, OvkZRectW* out) const;

    // Stored form inside an open container block (OvkZZoomTransformIO.cpp):
    // an 8-byte record header (version 0, record length 32) and the scale and
    // origin as three doubles.
    [[nodiscard]] OvkZResult WriteTo(OvkZFileFormat* container) const;
    [[nodiscard]] OvkZResult ReadFrom(OvkZFileFormat* container);
    // Fits the source into the display rectangle, centred: the smaller
    // (FitRect) or larger (FillRect) of the two ratios, clamped to the bounds.
    // kOvkErrBadArgument, nothing changed, for an empty rectangle.
    [[nodiscard]] OvkZResult FitRect(const OvkZRect& source, const OvkZRect& display, double minScale, double maxScale);
    [[nodiscard]] OvkZResult FillRect(const OvkZRect& source, const OvkZRect& display, double minScale,
                                      double maxScale);
    // origin + coordinate × scale >> 16 through the 16.16 scale; at a scale of
    // at most 1.0 the right and bottom edges map as (edge - 1) and then + 1.
    OvkZRect InverseMapRect(const OvkZRect& rect) const;
    // Display rectangle to image: (v - origin) × inverse >> 16, with the
    // same edge rule as InverseMapRect for the 16.16 inverse scale. The
    // products are taken in 64 bits (a 32-bit product overflows at small
    // scales) and the quotient rounds toward minus infinity.
    OvkZRect UnmapRect(const OvkZRect& rect) const;
    // This transform followed by a further scale and offset: scale × s and
    // origin × s + (ox, oy), the derived fields refreshed. A product that is
    // not positive gives the identity.
    OvkZZoomTransform Compose(double s, double ox, double oy) const;
    // The image rectangle whose forward mapping (InverseMapRect) covers the
    // display rectangle: UnmapRect, widened one image pixel at a time on
    // every side that still falls short.
    OvkZRect CoverRect(const OvkZRect& display) const;
    // The growth step of CoverRect from a candidate image rectangle, with
    // the edge rule for right and bottom or with plain v × scale >> 16 for
    // every edge. Edges saturate at the 32-bit range.
    OvkZRect GrowToCover(const OvkZRect& candidate, const OvkZRect& display, bool edgeRule) const;

    double scale = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    int intOriginX = 0;         // originX rounded
    int intOriginY = 0;         // originY rounded
    int fixedScale = 65536;     // scale × 65,536, rounded
    int fixedInvScale = 65536;  // 65,536 / scale, rounded
};

#endif
