// Vectors, matrices, the gamma rule with its straight segment near black,
// and the three-channel curve sets of the colour transform.
#include "OvkZColorTransform.h"

#include <math.h>

#include <memory>
#include <new>

namespace {
namespace ovkz_matrix3 {

// All zeros from the start (static storage is zero-filled before any code runs).
const OvkZMatrix3 g_zero;

// The triple product of three rows, a · (b × c), written out. Swapping two rows changes the sign,
// so callers must keep the row order.
double Det3(const OvkZVector3& a, const OvkZVector3& b, const OvkZVector3& c)
{
    return a.x * b.y * c.z + a.y * b.z * c.x + a.z * b.x * c.y - a.z * b.y * c.x - a.x * b.z * c.y - a.y * b.x * c.z;
}

}  // namespace ovkz_matrix3
}  // namespace

// ---------------------------------------------------------------------------
// OvkZVector3, OvkZMatrix3

OvkZVector3 OvkZVector3::operator/=(double f)
{
    x /= f;
    y /= f;
    z /= f;
    return *this;
}

double OvkZVector3::Length() const
{
    return sqrt(x * x + y * y + z * z);
}

bool OvkZVector3::IsNear(const OvkZVector3& other) const
{
    // The tolerance is relative to this vector's length, so the test is not symmetric. The
    // comparison is strict: a zero vector is near nothing, not even itself.
    return (*this - other).Length() < 1e-10 * Length();
}

OvkZMatrix3 OvkZMatrix3::FromRows(const OvkZVector3& r0, const OvkZVector3& r1, const OvkZVector3& r2)
{
    OvkZMatrix3 m;
    m.row[0] = r0;
    m.row[1] = r1;
    m.row[2] = r2;
    return m;
}

const OvkZMatrix3& OvkZMatrix3::Identity()
{
    // Built on first use, so that the static initialisers of other files
    // can use it too.
    static const OvkZMatrix3 identity = FromRows(OvkZVector3(1, 0, 0), OvkZVector3(0, 1, 0), OvkZVector3(0, 0, 1));
    return identity;
}

const OvkZMatrix3& OvkZMatrix3::Zero()
{
    using namespace ovkz_matrix3;
    return g_zero;
}

double OvkZMatrix3::Determinant() const
{
    return ovkz_matrix3::Det3(row[0], row[1], row[2]);
}

// Treats c as a row vector on the left of the matrix, so row i is the image of unit vector i: (1,
// 0, 0) gives row[0].
OvkZVector3 OvkZMatrix3::MultiplyVector(const OvkZVector3& c) const
{
    OvkZVector3 out;
    for (int i = 0; i < 3; ++i)
        out[i] = c.x * row[0][i] + c.y * row[1][i] + c.z * row[2][i];
    return out;
}

void OvkZMatrix3::TransformPoint(OvkZPointW* out, const OvkZPointW& p) const
{
    // The third component 1 adds row[2] as a shift, and the resulting z is dropped without a
    // division. Rows (2, 0, 0), (0, 2, 0), (5, 1, 1) take the point (3, 4) to (11, 9).
    const OvkZVector3 v = MultiplyVector(OvkZVector3(p.x, p.y, 1.0));
    out->x = v.x;
    out->y = v.y;
}

OvkZMatrix3 OvkZMatrix3::operator*(double f) const
{
    return FromRows(row[0] * f, row[1] * f, row[2] * f);
}

OvkZMatrix3 OvkZMatrix3::operator*(const OvkZMatrix3& b) const
{
    // Sends the rows of b through this matrix. Applied to a vector, a * b therefore acts as b
    // first and then a; swapping the operands changes the result.
    return FromRows(MultiplyVector(b.row[0]), MultiplyVector(b.row[1]), MultiplyVector(b.row[2]));
}

OvkZMatrix3& OvkZMatrix3::operator*=(const OvkZMatrix3& b)
{
    *this = *this * b;
    return *this;
}

OvkZResult OvkZMatrix3::Invert(OvkZMatrix3* out) const
{
    double d = Determinant();
    // Just an exact zero is refused, and out is then left untouched. A nearly singular matrix
    // passes and gives very large entries.
    if (d == 0.0)
        return kOvkErrSingularMatrix;
    // Entry [i][j] of the inverse is the determinant of this matrix with row
    // j replaced by unit vector i, over d.
    const OvkZMatrix3& unit = Identity();
    // Built apart from the result, so that out may point to this matrix while its rows are still
    // being read.
    OvkZMatrix3 inv;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            OvkZVector3 r[3] = {row[0], row[1], row[2]};
            r[j] = unit.row[i];
            // For a diagonal of 2, 4, 5 the determinant is 40; with row 0 replaced by (1, 0, 0) it
            // is 20, so entry [0][0] is 20 / 40 = 0.5.
            inv.row[i][j] = ovkz_matrix3::Det3(r[0], r[1], r[2]) / d;
        }
    *out = inv;
    return kOvkOk;
}

bool OvkZMatrix3::IsIdentity() const
{
    const OvkZMatrix3& unit = Identity();
    for (int i = 0; i < 3; ++i)
        if (!row[i].IsNear(unit.row[i]))
            return false;
    return true;
}

double OvkGammaWithSlope(double t, double exponent, double slope)
{
    double p = pow(t, exponent);
    double l = t * slope;
    // A power above 1 runs flat near zero, so the line takes over there: with exponent 2 and slope
    // 0.1, t = 0.05 gives 0.005 instead of 0.0025, while t = 0.5 gives 0.25. Otherwise the power
    // is the steep one and the line caps it. If pow yields NaN, both comparisons fail and the line
    // is returned.
    if (exponent > 1.0)
        return p > l ? p : l;
    return p < l ? p : l;
}

// ---------------------------------------------------------------------------
// OvkZRgbCurves

void OvkZRgbCurves::Apply(const OvkZVector3& in, OvkZVector3* out) const
{
    // The curves work on values divided by a full level for the channel, and channel 1 is the
    // reference without a factor. With overall 1, maxLevel 255, scale 100 and factor0 2, channel 0
    // divides by 510, so an input of 255 is looked up at 0.5.
    double s = overall * maxLevel * scale / 100.0;
    const double k[3] = {s * factor0, s, s * factor2};
    OvkZVector3 result;
    for (int c = 0; c < 3; ++c)
        result[c] = curve[c].IsIdentity() ? in[c] : curve[c].Interpolate(in[c] / k[c]) * k[c];
    *out = result;
}

// SetLevels must come first, because the points are divided by the same levels that Apply uses.
// Channels are stored one after another, so a failure in a later one leaves the earlier ones
// changed.
OvkZResult OvkZRgbCurves::SetFromPoints(const OvkZPointW* points0, int count0, const OvkZPointW* points1, int count1,
                                        const OvkZPointW* points2, int count2)
{
    const OvkZPointW* points[3] = {points0, points1, points2};
    const int counts[3] = {count0, count1, count2};
    const double base = (100.0 / scale) / overall;
    const double k[3] = {base / factor0, base, base / factor2};
    for (int c = 0; c < 3; ++c) {
        int n = counts[c];
        if (n <= 0 || !points[c])
            return kOvkFailed;
        std::unique_ptr<OvkZPointW[]> tmp(new (std::nothrow) OvkZPointW[n]);
        if (!tmp)
            return kOvkFailed;
        // Among points with equal x the first one wins.
        int brightest = 0;
        for (int i = 1; i < n; ++i)
            if (points[c][i].x > points[c][brightest].x)
                brightest = i;
        double xm = points[c][brightest].x, ym = points[c][brightest].y;
        // The brightest point goes onto the diagonal.
        for (int i = 0; i < n; ++i) {
            double x = points[c][i].x / maxLevel * k[c];
            // With the brightest point at (200, 100), a y of 40 becomes 40 / 100 * 200 = 80 and
            // the brightest y becomes 200, equal to its x, before the common scaling.
            double y = points[c][i].y / ym * xm / maxLevel * k[c];
            // A brightest point at 0, or a zero level or scale, has no
            // diagonal to go to: refused rather than stored as infinities.
            if (!isfinite(x) || !isfinite(y))
                return kOvkFailed;
            tmp[i] = OvkZPointW(x, y);
        }
        OvkZResult status = curve[c].SetPoints(tmp.get(), n, true);
        if (status != kOvkOk)
            return status;
    }
    return kOvkOk;
}

OvkZResult OvkZRgbCurves::Compose(const OvkZRgbCurves& other, OvkZRgbCurves* result) const
{
    OvkZRgbCurves composed;
    OvkZResult status = kOvkOk;
    for (int c = 0; c < 3 && status == kOvkOk; ++c)
        status = curve[c].Compose(other.curve[c], &composed.curve[c]);
    if (status != kOvkOk)
        return status;
    // The levels come from this set, not from other. The call takes factor2 before factor0.
    composed.SetLevels(maxLevel, scale, factor2, factor0, overall);
    *result = composed;
    return kOvkOk;
}

void OvkZRgbCurves::RemoveAll()
{
    // The levels stay as they are.
    for (OvkZCurvePoints& c : curve)
        c.RemoveAll();
}

void OvkZRgbCurves::SetLevels(double max, double scalePercent, double f2, double f0, double all)
{
    maxLevel = max;
    scale = scalePercent;
    factor2 = f2;
    factor0 = f0;
    overall = all;
}

bool OvkZRgbCurves::HasCurves() const
{
    // A channel with a single point does not count as having a curve.
    return curve[0].GetCount() > 1 || curve[1].GetCount() > 1 || curve[2].GetCount() > 1;
}
