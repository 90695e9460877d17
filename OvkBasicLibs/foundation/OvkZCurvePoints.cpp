#include "OvkZCurve.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {
namespace ovkz_curve_points {

// Below this many points the sort is a plain exchange sort.
const int kQuickSortFrom = 16;

// x order for the quick sort; a NaN x sorts after every number so that the
// order stays a strict weak one whatever a file put into the points.
bool XBefore(const OvkZPointW& a, const OvkZPointW& b)
{
    if (isnan(a.x))
        return false;
    return isnan(b.x) || a.x < b.x;
}

void SortByX(OvkZPointW* p, int n)
{
    if (n < kQuickSortFrom) {
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (p[j].x < p[i].x)
                    std::swap(p[i], p[j]);
        return;
    }
    std::sort(p, p + n, XBefore);
}

std::unique_ptr<OvkZPointW[]> NewPoints(int n)
{
    return std::unique_ptr<OvkZPointW[]>(new (std::nothrow) OvkZPointW[n]);
}

// The builders over a source curve: point i of the result is map(points, n,
// i). The points are taken before the curve changes, so the source may be
// the curve itself; a source of fewer than 2 points empties the curve.
template <class Map> OvkZResult SetMapped(OvkZCurvePoints* curve, const OvkZCurvePoints& source, bool sort, Map map)
{
    const int n = source.GetCount();
    if (n < 2) {
        curve->RemoveAll();
        return kOvkOk;
    }
    std::unique_ptr<OvkZPointW[]> tmp = NewPoints(n);
    if (!tmp)
        return -1;
    const OvkZPointW* p = source.GetPoints();
    for (int i = 0; i < n; ++i)
        tmp[i] = map(p, n, i);
    return curve->SetPoints(tmp.get(), n, sort);
}

}  // namespace ovkz_curve_points
}  // namespace

bool OvkZPointW::IsEqual(const OvkZPointW& q) const
{
    // The tolerance is relative; at the origin it is zero, where only the
    // very same point counts as equal.
    double distance = hypot(x - q.x, y - q.y);
    return distance < 1e-10 * hypot(x, y) || (x == q.x && y == q.y);
}

OvkZCurvePoints::OvkZCurvePoints(const OvkZCurvePoints& other)
{
    *this = other;
}

OvkZCurvePoints& OvkZCurvePoints::operator=(const OvkZCurvePoints& other)
{
    if (this == &other)
        return *this;
    if (other.m_count < 2) {
        RemoveAll();
        return *this;
    }
    OvkZPointW* copy = new (std::nothrow) OvkZPointW[other.m_count];
    if (!copy)
        return *this;  // the allocator's failure: the curve stays as it was
    memcpy(copy, other.m_points, other.m_count * sizeof(OvkZPointW));
    delete[] m_points;
    m_points = copy;
    m_count = other.m_count;
    m_cursor = -1;
    return *this;
}

OvkZCurvePoints::~OvkZCurvePoints()
{
    delete[] m_points;
}

void OvkZCurvePoints::RemoveAll()
{
    delete[] m_points;
    m_points = nullptr;
    m_count = 0;
    m_cursor = -1;
}

OvkZResult OvkZCurvePoints::SetPoints(const OvkZPointW* points, int n, bool sort)
{
    if (n == 0) {
        RemoveAll();
        return kOvkOk;
    }
    if (n < 2 || !points)
        return kOvkFailed;
    OvkZPointW* target = m_points;
    if (n != m_count) {
        target = new (std::nothrow) OvkZPointW[n];
        if (!target)
            return kOvkFailed;
    }
    memmove(target, points, n * sizeof(OvkZPointW));  // points may be this curve's own
    if (target != m_points) {
        delete[] m_points;
        m_points = target;
        m_count = n;
    }
    OvkZPointW* p = m_points;

    if (sort) {
        bool ordered = true;
        for (int i = 1; i < n && ordered; ++i)
            ordered = !(p[i].x < p[i - 1].x);
        if (!ordered)
            ovkz_curve_points::SortByX(p, n);
    }

    // Flat ends: the points that share the first x take the smallest y of
    // that group, those that share the last x the largest.
    int lead = 1;
    double low = p[0].y;
    while (lead < n && p[lead].x <= p[0].x) {
        low = std::min(low, p[lead].y);
        ++lead;
    }
    for (int i = 1; i < lead; ++i)
        p[i].y = low;
    int trail = n - 2;
    double high = p[n - 1].y;
    while (trail >= 0 && p[trail].x >= p[n - 1].x) {
        high = std::max(high, p[trail].y);
        --trail;
    }
    for (int i = trail + 1; i < n - 1; ++i)
        p[i].y = high;

    m_cursor = -1;
    return kOvkOk;
}

double OvkZCurvePoints::Interpolate(double x) const
{
    int n = m_count;
    if (n < 2)
        return x;
    const OvkZPointW* p = m_points;
    int lo = 0, hi = n - 2;
    int c = m_cursor >= 0 && m_cursor <= hi ? m_cursor : (n - 1) / 2;
    for (;;) {
        if (p[c].x > x) {
            if (lo >= c)
                break;
            hi = c - 1;
            if (x >= p[c - 1].x) {
                c = c - 1;
                break;
            }
            c = (lo + c - 1) / 2;
        } else if (c < hi && x >= p[c + 1].x) {
            lo = c;
            c = (hi + c + 1) / 2;
        } else {
            break;
        }
    }
    m_cursor = c;
    double x0 = p[c].x, y0 = p[c].y, x1 = p[c + 1].x, y1 = p[c + 1].y;
    if (x1 != x0)
        return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    return y0;
}

OvkZResult OvkZCurvePoints::SetScaled(const OvkZCurvePoints& source, double fx, double fy)
{
    return ovkz_curve_points::SetMapped(this, source, false, [fx, fy](const OvkZPointW* p, int n, int i) {
        const OvkZPointW& q = p[fx <= 0 ? n - 1 - i : i];
        return OvkZPointW(fx * q.x, fy * q.y);
    });
}

OvkZResult OvkZCurvePoints::SetOddsScaled(const OvkZCurvePoints& source, double k)
{
    return ovkz_curve_points::SetMapped(this, source, false, [k](const OvkZPointW* p, int, int i) {
        return OvkZPointW(p[i].x, 1.0 / (k * (1.0 / p[i].y - 1.0) + 1.0));
    });
}

OvkZResult OvkZCurvePoints::SetPowerCurve(int n, double p, double a, double b)
{
    if (n < 4)
        return kOvkFailed;
    std::unique_ptr<OvkZPointW[]> tmp = ovkz_curve_points::NewPoints(n);
    if (!tmp)
        return kOvkFailed;
    double d = a * b;
    for (int i = 0; i < n; ++i) {
        double x = static_cast<double>(i) / (n - 1);
        double y;
        if (x < d)
            y = d * pow(x / d, p);
        else if (b - d != 0.0)
            y = b - (b - d) * pow((b - x) / (b - d), p);
        else
            y = b;  // the pivot at the top: the upper piece has no width
        tmp[i] = OvkZPointW(x, y);
    }
    return SetPoints(tmp.get(), n, false);
}

OvkZResult OvkZCurvePoints::SetInverse(const OvkZCurvePoints& source)
{
    return ovkz_curve_points::SetMapped(this, source, true,
                                        [](const OvkZPointW* p, int, int i) { return OvkZPointW(p[i].y, p[i].x); });
}

OvkZResult OvkZCurvePoints::Simplify(double tol)
{
    int n = m_count;
    if (n < 5 || !(tol > 0.0))
        return kOvkOk;
    std::unique_ptr<OvkZPointW[]> kept = ovkz_curve_points::NewPoints(n);
    if (!kept)
        return kOvkFailed;
    const OvkZPointW* p = m_points;
    int count = 0;
    kept[count++] = p[0];
    kept[count++] = p[1];
    int j = 2;
    const int end = n - 2;
    while (j < end) {
        // Run a line from the last kept point to ever later candidates until
        // a point in between strays by tol or more; keep the point before.
        const OvkZPointW a = kept[count - 1];
        int k = end;
        for (int candidate = j + 1; candidate < end && k == end; ++candidate) {
            const OvkZPointW& target = p[candidate];
            for (int l = j; l < candidate; ++l) {
                double line = target.x == a.x ? a.y : a.y + (target.y - a.y) * (p[l].x - a.x) / (target.x - a.x);
                if (fabs(p[l].y - line) >= tol) {
                    k = candidate;
                    break;
                }
            }
        }
        kept[count++] = p[k - 1];
        j = k;
    }
    for (int i = j; i < n; ++i)
        kept[count++] = p[i];
    if (count < n)
        return SetPoints(kept.get(), count, false);
    return kOvkOk;
}

OvkZResult OvkZCurvePoints::Compose(const OvkZCurvePoints& other, OvkZCurvePoints* result) const
{
    int n = m_count, m = other.m_count;
    if (n < 2 || m < 2) {
        const OvkZCurvePoints& copy = n < 2 ? other : *this;
        if (copy.m_count < 2)
            result->RemoveAll();
        else
            *result = copy;
        return kOvkOk;
    }
    OvkZCurvePoints inverse;
    OvkZResult status = inverse.SetInverse(other);
    if (status != kOvkOk)
        return status;
    std::unique_ptr<OvkZPointW[]> tmp = ovkz_curve_points::NewPoints(n + m);
    if (!tmp)
        return kOvkFailed;
    for (int i = 0; i < m; ++i)
        tmp[i] = OvkZPointW(other.m_points[i].x, Interpolate(other.m_points[i].y));
    for (int i = 0; i < n; ++i)
        tmp[m + i] = OvkZPointW(inverse.Interpolate(m_points[i].x), m_points[i].y);
    OvkZCurvePoints composed;
    status = composed.SetPoints(tmp.get(), n + m, true);
    if (status != kOvkOk)
        return status;
    *result = composed;
    return kOvkOk;
}

bool OvkZCurvePoints::operator==(const OvkZCurvePoints& other) const
{
    if (m_count != other.m_count)
        return false;
    for (int i = 0; i < m_count; ++i)
        if (!m_points[i].IsEqual(other.m_points[i]))
            return false;
    return true;
}
