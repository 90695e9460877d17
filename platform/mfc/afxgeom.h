/*
 * Wraps the Win32 geometry structs in value types whose operators return new objects and whose
 * compound forms change the object in place. Nearly every change to a CRect goes through SetRect,
 * with the new edges computed from the old ones first. No step keeps a CRect normalized: left may
 * exceed right until NormalizeRect is called, and IsRectEmpty and PtInRect treat such a rectangle
 * as having no inside. Operators whose result type is defined further down are declared in their
 * class and defined once that type is complete.
 */
#ifndef CORVANE_AFXGEOM_H
#define CORVANE_AFXGEOM_H
// CPoint, CSize and CRect: the Win32 POINT, SIZE and RECT with arithmetic.
// They add no data, so a RECT* and a CRect* may stand for each other.
#include "afxcore.h"

// A member function may be declared with an incomplete return type, so these two lines are enough
// until the inline bodies further down.
class CPoint;
class CRect;

class CSize : public SIZE {
public:
    CSize() { cx = cy = 0; }
    CSize(int x, int y)
    {
        cx = x;
        cy = y;
    }
    CSize(SIZE s)
    {
        cx = s.cx;
        cy = s.cy;
    }
    // Explicit, so a POINT does not silently become a size where an overload takes either.
    explicit CSize(POINT p)
    {
        cx = p.x;
        cy = p.y;
    }
    // Each half goes through short to keep its sign: 0xFFFE0003 gives cx = 3 and cy = -2.
    explicit CSize(DWORD packed)
    {
        cx = (short)LOWORD(packed);
        cy = (short)HIWORD(packed);
    }

    bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(SIZE s) const { return !(*this == s); }
    void operator+=(SIZE s)
    {
        cx += s.cx;
        cy += s.cy;
    }
    void operator-=(SIZE s)
    {
        cx -= s.cx;
        cy -= s.cy;
    }
    void SetSize(int x, int y)
    {
        cx = x;
        cy = y;
    }
    CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
    CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
    inline CPoint operator+(POINT p) const;
    inline CPoint operator-(POINT p) const;
};

class CPoint : public POINT {
public:
    CPoint() { x = y = 0; }
    CPoint(int px, int py)
    {
        x = px;
        y = py;
    }
    CPoint(POINT p)
    {
        x = p.x;
        y = p.y;
    }
    explicit CPoint(SIZE s)
    {
        x = s.cx;
        y = s.cy;
    }
    // From a message's packed coordinates (signed 16-bit halves).
    explicit CPoint(LPARAM packed)
    {
        x = (short)LOWORD(packed);
        y = (short)HIWORD(packed);
    }

    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
    void Offset(POINT p) { Offset(p.x, p.y); }
    void Offset(SIZE s) { Offset(s.cx, s.cy); }
    void SetPoint(int px, int py)
    {
        x = px;
        y = py;
    }

    bool operator==(POINT p) const { return x == p.x && y == p.y; }
    bool operator!=(POINT p) const { return !(*this == p); }
    void operator+=(SIZE s)
    {
        x += s.cx;
        y += s.cy;
    }
    void operator-=(SIZE s)
    {
        x -= s.cx;
        y -= s.cy;
    }
    void operator+=(POINT p)
    {
        x += p.x;
        y += p.y;
    }
    void operator-=(POINT p)
    {
        x -= p.x;
        y -= p.y;
    }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
    // Two points differ by a size, while a point moved by a SIZE stays a point: (10, 8) - (4, 3)
    // is the CSize (6, 5).
    CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
    inline CRect operator+(const RECT& r) const;
    inline CRect operator-(const RECT& r) const;
};

inline CPoint CSize::operator+(POINT p) const
{
    return CPoint(cx + p.x, cy + p.y);
}
inline CPoint CSize::operator-(POINT p) const
{
    return CPoint(cx - p.x, cy - p.y);
}

class CRect : public RECT {
public:
    CRect() { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) { SetRect(l, t, r, b); }
    CRect(const RECT& r) { CopyRect(&r); }
    CRect(const RECT* r) { CopyRect(r); }
    CRect(POINT p, SIZE s) { SetRect(p.x, p.y, p.x + s.cx, p.y + s.cy); }
    // The second point is the right and bottom edge itself, not an extent: (5, 5) with POINT (10,
    // 10) is 5 wide, with SIZE (10, 10) it is 10 wide.
    CRect(POINT topLeft, POINT bottomRight) { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }

    // Negative while the edges are inverted.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // Views left and top in place as a CPoint, relying on RECT holding left, top, right, bottom as
    // consecutive LONGs. Writing through the reference moves this corner only and so changes the
    // size.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
    CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
    // Integer division truncates toward zero: edges 1 and 4 give 2, edges -4 and -1 give -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }

    // Weaker than IsRectNull: (5, 5, 5, 9) is empty but not null.
    BOOL IsRectEmpty() const { return left >= right || top >= bottom; }
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Right and bottom are exclusive: in (0, 0, 10, 10) the point (9, 9) is inside and (10, 9) is
    // not.
    BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    BOOL EqualRect(const RECT* r) const
    {
        return left == r->left && top == r->top && right == r->right && bottom == r->bottom;
    }

    // The arguments are values, so callers may pass expressions over the current fields; none is
    // overwritten before all four are computed.
    void SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRect(POINT topLeft, POINT bottomRight) { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    // Dereferences r at once, so it must not be null; the pointer constructor inherits this rule.
    void CopyRect(const RECT* r) { SetRect(r->left, r->top, r->right, r->bottom); }

    // Both sides move, so the width grows by twice dx: (10, 10, 20, 20) by (2, 3) becomes (8, 7,
    // 22, 23).
    void InflateRect(int dx, int dy) { SetRect(left - dx, top - dy, right + dx, bottom + dy); }
    void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
    // Reads r as four separate margins, not as a position.
    void InflateRect(const RECT* r) { SetRect(left - r->left, top - r->top, right + r->right, bottom + r->bottom); }
    void InflateRect(int l, int t, int r, int b) { SetRect(left - l, top - t, right + r, bottom + b); }
    // Can invert a small rectangle: (0, 0, 10, 10) by (6, 6) becomes (6, 6, 4, 4).
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
    void DeflateRect(const RECT* r) { SetRect(left + r->left, top + r->top, right - r->right, bottom - r->bottom); }
    void DeflateRect(int l, int t, int r, int b) { SetRect(left + l, top + t, right - r, bottom - b); }
    void OffsetRect(int dx, int dy) { SetRect(left + dx, top + dy, right + dx, bottom + dy); }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    void MoveToY(int y)
    {
        // Set before top, because Height() still needs the old top: 10..30 moved to 50 gives
        // bottom 70, then top 50.
        bottom = Height() + y;
        top = y;
    }
    void MoveToX(int x)
    {
        right = Width() + x;
        left = x;
    }
    void MoveToXY(int x, int y)
    {
        MoveToX(x);
        MoveToY(y);
    }
    void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
    // Each axis is swapped on its own: (30, 5, 10, 25) becomes (10, 5, 30, 25).
    void NormalizeRect()
    {
        if (left > right) {
            LONG t = left;
            left = right;
            right = t;
        }
        if (top > bottom) {
            LONG t = top;
            top = bottom;
            bottom = t;
        }
    }
    // The Win32 rules: an empty result is all zeros.
    BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
    BOOL UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b); }
    // The result is a single rectangle, so b is cut away only where it spans a completely in one
    // direction; otherwise a is returned whole.
    BOOL SubtractRect(const RECT* a, const RECT* b) { return ::SubtractRect(this, a, b); }

    CRect& operator=(const RECT& r)
    {
        CopyRect(&r);
        return *this;
    }
    bool operator==(const RECT& r) const { return EqualRect(&r) != 0; }
    bool operator!=(const RECT& r) const { return !EqualRect(&r); }
    void operator+=(POINT p) { OffsetRect(p); }
    void operator+=(SIZE s) { OffsetRect(s); }
    // A RECT pointer grows the edges, whereas a point or size moves the rectangle.
    void operator+=(const RECT* r) { InflateRect(r); }
    void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
    void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
    void operator-=(const RECT* r) { DeflateRect(r); }
    void operator&=(const RECT& r)
    {
        // The copy keeps the left operand apart from the destination of the Win32 call.
        CRect a(*this);
        IntersectRect(&a, &r);
    }
    void operator|=(const RECT& r)
    {
        CRect a(*this);
        UnionRect(&a, &r);
    }
    CRect operator+(POINT p) const
    {
        CRect r(*this);
        r.OffsetRect(p);
        return r;
    }
    CRect operator-(POINT p) const
    {
        CRect r(*this);
        r.OffsetRect(-p.x, -p.y);
        return r;
    }
    CRect operator+(SIZE s) const
    {
        CRect r(*this);
        r.OffsetRect(s);
        return r;
    }
    CRect operator-(SIZE s) const
    {
        CRect r(*this);
        r.OffsetRect(-s.cx, -s.cy);
        return r;
    }
    CRect operator+(const RECT* o) const
    {
        CRect r(*this);
        r.InflateRect(o);
        return r;
    }
    CRect operator-(const RECT* o) const
    {
        CRect r(*this);
        r.DeflateRect(o);
        return r;
    }
    CRect operator&(const RECT& o) const
    {
        CRect r;
        r.IntersectRect(this, &o);
        return r;
    }
    CRect operator|(const RECT& o) const
    {
        CRect r;
        r.UnionRect(this, &o);
        return r;
    }
    // Edges are rounded to nearest one by one, so the width may differ from the scaled width: left
    // 1 and right 4 times 1/2 become 1 and 2, a width of 1, though 3 scales to 2. A zero divisor
    // makes each edge -1.
    CRect MulDiv(int multiplier, int divisor) const
    {
        return CRect(::MulDiv(left, multiplier, divisor), ::MulDiv(top, multiplier, divisor),
                     ::MulDiv(right, multiplier, divisor), ::MulDiv(bottom, multiplier, divisor));
    }
};

inline CRect CPoint::operator+(const RECT& r) const
{
    CRect c(r);
    c.OffsetRect(x, y);
    return c;
}
// Moves r by the negated point: (2, 3) - (10, 10, 20, 20) is (8, 7, 18, 17).
inline CRect CPoint::operator-(const RECT& r) const
{
    CRect c(r);
    c.OffsetRect(-x, -y);
    return c;
}

#endif
