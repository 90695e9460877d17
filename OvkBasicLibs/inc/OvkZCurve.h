#ifndef OVKZCURVE_H
#define OVKZCURVE_H
// Point curves: sorted (x, y) points of doubles evaluated by linear
// interpolation, with builders (power curve, odds scaling, inverse, scaling,
// composition, thinning). The colour transform keeps its tone and channel
// curves in them; the raw development, the engine and the metadata colour
// code build curves with them.
#include "OvkZError.h"
#include "OvkZGeometry.h"

// A curve of points ascending in x (after any sorted set). Fewer than two
// points make the identity. Evaluation caches the segment last used, so one
// curve must not be evaluated by two threads at once.
class OvkZCurvePoints {
public:
    OvkZCurvePoints() = default;
    OvkZCurvePoints(const OvkZCurvePoints& other);
    OvkZCurvePoints& operator=(const OvkZCurvePoints& other);
    ~OvkZCurvePoints();

    // n = 0 empties the curve, n = 1 answers -1 (unchanged). With sort, the
    // points are put in x order when they are not. Points sharing the first
    // x take the smallest y of that group, points sharing the last x the
    // largest. -1 also when memory cannot be had (unchanged).
    [[nodiscard]] OvkZResult SetPoints(const OvkZPointW* points, int n, bool sort);
    // y at x; beyond the ends the end segments continue.
    double Interpolate(double x) const;

    // Builders: replace this curve's points from a source curve (which may be
    // this curve). A source of fewer than 2 points clears this curve and
    // answers 0; -1 when temporary memory cannot be had (unchanged).
    // (fx x, fy y); the order is reversed for fx <= 0 so x stays ascending.
    [[nodiscard]] OvkZResult SetScaled(const OvkZCurvePoints& source, double fx, double fy);
    // y becomes 1 / (k (1/y - 1) + 1): the odds y / (1 - y) divided by k.
    [[nodiscard]] OvkZResult SetOddsScaled(const OvkZCurvePoints& source, double k);
    // n points at x = i / (n - 1) through (0, 0), (a b, a b) and (b, b):
    // y = d (x/d)^p below the pivot d = a b, b - (b - d) ((b - x)/(b - d))^p
    // from it. -1 for n < 4.
    [[nodiscard]] OvkZResult SetPowerCurve(int n, double p, double a, double b);
    // (y, x), sorted.
    [[nodiscard]] OvkZResult SetInverse(const OvkZCurvePoints& source);
    // Drops points that lie within tol (vertically) of the line that replaces
    // them; curves of fewer than 5 points are kept.
    [[nodiscard]] OvkZResult Simplify(double tol);
    // result evaluates x -> this(other(x)); result may be this or other.
    OvkZResult Compose(const OvkZCurvePoints& other, OvkZCurvePoints* result) const;

    bool operator==(const OvkZCurvePoints& other) const;
    bool operator!=(const OvkZCurvePoints& other) const { return !(*this == other); }

    void RemoveAll();
    int GetCount() const { return m_count; }
    const OvkZPointW* GetPoints() const { return m_points; }
    bool IsIdentity() const { return m_count < 2; }

private:
    int m_count = 0;
    OvkZPointW* m_points = nullptr;  // owned, m_count points
    mutable int m_cursor = -1;       // segment of the last evaluation, -1 none
};

#endif
