#ifndef OVKFDEVELOPDIRECTION_H
#define OVKFDEVELOPDIRECTION_H
// The classification of the direction passes (folder-internal): from the
// nine samples around a pixel, an edge strength S and either a horizontal/
// vertical code D or a diagonal code G (128 neutral; at most one of them
// leaves 128). Shared by the RD and the SP0 direction passes, which differ
// only in their tie-breaks and in one branch of the green rule.
#include <stdint.h>
#include <stdlib.h>

namespace OvkFDevelopDirection {

// The samples around the pixel: a its own; up, down, left, right; the
// diagonals UL, UR, DL, DR.
struct Around {
    int32_t a, up, down, left, right, ul, ur, dl, dr;
};

struct Codes {
    int32_t s = 0, d = 128, g = 128;
};

inline int32_t Min(int32_t a, int32_t b)
{
    return a < b ? a : b;
}
inline int32_t Max(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

// Positive exactly when the ranges of {p0, p1} and {q0, q1} are disjoint:
// the distance between them.
inline int32_t Gap(int32_t p0, int32_t p1, int32_t q0, int32_t q1)
{
    return Max(Min(p0, p1) - Max(q0, q1), Min(q0, q1) - Max(p0, p1));
}
// Positive exactly when the range of P lies strictly within Q's: the
// smaller margin.
inline int32_t Inside(int32_t pMin, int32_t pMax, int32_t q0, int32_t q1)
{
    return Min(pMin - Min(q0, q1), Max(q0, q1) - pMax);
}
inline int32_t Inside(int32_t p0, int32_t p1, int32_t q0, int32_t q1, bool /*pair*/)
{
    return Inside(Min(p0, p1), Max(p0, p1), q0, q1);
}
inline int32_t Hi(int32_t v)
{
    return Min(128 + v, 255);
}
inline int32_t Lo(int32_t v)
{
    return Max(128 - v, 1);
}

// Column gap, row gap and the two diagonal containments of the corners.
struct Corners {
    int32_t colGap, rowGap, mInN, nInM;
    explicit Corners(const Around& n)
        : colGap(Gap(n.ul, n.dl, n.ur, n.dr)), rowGap(Gap(n.ul, n.ur, n.dl, n.dr)),
          mInN(Inside(n.ul, n.dr, n.ur, n.dl, true)), nInM(Inside(n.ur, n.dl, n.ul, n.dr, true))
    { }
};

// |2a - left - right| - |2a - up - down| + 128, held in 1 .. 255.
inline int32_t SecondDifferenceTie(const Around& n)
{
    const int32_t t = abs(2 * n.a - n.left - n.right) - abs(2 * n.a - n.up - n.down) + 128;
    return t < 1 ? 1 : t > 255 ? 255 : t;
}
// |(UL + DL) - (UR + DR)| - |(UL + UR) - (DL + DR)| + 128, held in 65 .. 191.
inline int32_t DiagonalTie(const Around& n)
{
    const int32_t t = abs((n.ul + n.dl) - (n.ur + n.dr)) - abs((n.ul + n.ur) - (n.dl + n.dr)) + 128;
    return t < 65 ? 65 : t > 191 ? 191 : t;
}

// A moderate edge: the first gap or containment of the corners decides.
inline void ByCorners(const Corners& k, Codes* c)
{
    if (k.colGap > 0)
        c->d = Hi(k.colGap);
    else if (k.rowGap > 0)
        c->d = Lo(k.rowGap);
    else if (k.mInN > 0)
        c->g = Hi(k.mInN);
    else if (k.nInM > 0)
        c->g = Lo(k.nInM);
}

// A strong edge: only a wide gap or containment (64 or more) of the corners
// decides; otherwise the tie-break gives D.
inline void ByWideCorners(const Corners& k, Codes* c, int32_t tie)
{
    if (k.colGap >= 64)
        c->d = Hi(k.colGap);
    else if (k.colGap <= 0 && k.rowGap >= 64)
        c->d = Lo(k.rowGap);
    else if (k.colGap <= 0 && k.rowGap <= 0 && k.mInN >= 64)
        c->g = Hi(k.mInN);
    else if (k.colGap <= 0 && k.rowGap <= 0 && k.mInN <= 0 && k.nInM >= 64)
        c->g = Lo(k.nInM);
    else
        c->d = tie;
}

// A pixel of code 0 or 3: the four greens around it decide first.
template <class Tie> inline Codes ColourPosition(const Around& n, Tie tie)
{
    Codes c;
    const int32_t m = Gap(n.up, n.down, n.left, n.right);
    if (m <= 0) {
        const int32_t diagonalGap = Gap(n.ul, n.dr, n.ur, n.dl);
        if (diagonalGap > 0)
            c.s = Min(diagonalGap, 255);
        int32_t v;
        if ((v = Inside(n.up, n.down, n.left, n.right, true)) > 0)
            c.d = Hi(v);
        else if ((v = Inside(n.left, n.right, n.up, n.down, true)) > 0)
            c.d = Lo(v);
        else if ((v = Gap(n.up, n.right, n.down, n.left)) > 0)
            c.g = Hi(v);
        else if ((v = Gap(n.up, n.left, n.down, n.right)) > 0)
            c.g = Lo(v);
        return c;
    }
    const Corners k(n);
    if (m <= 64) {
        c.s = m;
        ByCorners(k, &c);
    } else {
        c.s = Min(m, 255);
        ByWideCorners(k, &c, tie(n));
    }
    return c;
}

// How far the centre green lies outside the range of the four diagonal
// greens (0 or less when inside).
inline int32_t GreenExcess(const Around& n)
{
    const int32_t lo = Min(Min(n.ul, n.ur), Min(n.dl, n.dr));
    const int32_t hi = Max(Max(n.ul, n.ur), Max(n.dl, n.dr));
    return Max(lo - n.a, n.a - hi);
}

// The green rule for a centre inside its diagonals (E <= 0).
inline Codes GreenInside(const Around& n)
{
    Codes c;
    const int32_t diagonalGap = Gap(n.ul, n.dr, n.ur, n.dl);
    if (diagonalGap > 0)
        c.s = Min(diagonalGap, 255);
    int32_t v;
    if ((v = Inside(Min(n.a, Min(n.ul, n.dr)), Max(n.a, Max(n.ul, n.dr)), n.ur, n.dl)) > 0) {
        c.g = Hi(v);
    } else if ((v = Inside(Min(n.a, Min(n.ur, n.dl)), Max(n.a, Max(n.ur, n.dl)), n.ul, n.dr)) > 0) {
        c.g = Lo(v);
    } else {
        const Corners k(n);
        if (k.colGap > 0)
            c.d = Hi(k.colGap);
        else if (k.rowGap > 0)
            c.d = Lo(k.rowGap);
    }
    return c;
}

// A pixel of code 1 or 2. Outside its diagonals by 65 or more only a wide
// gap decides, else the tie-break; with columnGapDecides (the RD pass) a
// column gap of any width decides there too.
template <class Tie> inline Codes GreenPosition(const Around& n, Tie tie, bool columnGapDecides)
{
    const int32_t e = GreenExcess(n);
    if (e <= 0)
        return GreenInside(n);
    Codes c;
    c.s = Min(e, 255);
    const Corners k(n);
    if (e >= 65 && !(columnGapDecides && k.colGap > 0))
        ByWideCorners(k, &c, tie(n));
    else
        ByCorners(k, &c);
    return c;
}

}  // namespace OvkFDevelopDirection

#endif
