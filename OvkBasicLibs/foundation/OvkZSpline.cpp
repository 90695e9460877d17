#include "OvkZSpline.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <new>

namespace {
namespace ovkz_spline {

const int kArrays = 9;

// More samples than this cannot be counted in the answer of SetUp.
const double kMaxSamples = 2147483646.0;

}  // namespace ovkz_spline
}  // namespace

OvkZSpline::OvkZSpline()
{
    // Splines run in threads started by libraries that may leave the
    // floating-point unit in another state.
    _fpreset();
}

OvkZSpline::~OvkZSpline()
{
    FreeArrays();
}

void OvkZSpline::FreeArrays()
{
    using namespace ovkz_spline;
    double** arrays[kArrays] = {&m_h, &m_slope, &m_spare1, &m_t, &m_mx, &m_my, &m_x, &m_y, &m_spare2};
    for (double** a : arrays) {
        delete[] * a;
        *a = nullptr;
    }
    m_n = 0;
    m_used = 0;
    m_mode = 0;
}

bool OvkZSpline::Allocate(int n)
{
    using namespace ovkz_spline;
    if (n < 3)
        return false;
    if (n == m_n)
        return true;
    FreeArrays();
    double** arrays[kArrays] = {&m_h, &m_slope, &m_spare1, &m_t, &m_mx, &m_my, &m_x, &m_y, &m_spare2};
    for (double** a : arrays) {
        *a = new (std::nothrow) double[static_cast<size_t>(n) + 1];
        if (!*a) {
            FreeArrays();
            return false;
        }
        memset(*a, 0, (static_cast<size_t>(n) + 1) * sizeof(double));
    }
    m_n = n;
    return true;
}

// Natural spline for values v over parameters t: m_0 = m_{n-1} = 0 and, for
// the inner points, h_{i-1} m_{i-1} + 2 (h_{i-1} + h_i) m_i + h_i m_{i+1}
// = s_i - s_{i-1}, solved by forward elimination and back substitution.
// h, slope and diag are scratch of n entries; m receives the coefficients.
void OvkZSpline::Solve(int n, const double* t, const double* v, double* h, double* slope, double* diag, double* m)
{
    for (int i = 0; i + 1 < n; ++i) {
        h[i] = t[i + 1] - t[i];
        slope[i] = (v[i + 1] - v[i]) / h[i];
    }
    m[0] = m[n - 1] = 0.0;
    for (int i = 1; i < n - 1; ++i) {
        diag[i] = 2.0 * (h[i - 1] + h[i]);
        m[i] = slope[i] - slope[i - 1];
    }
    for (int i = 2; i < n - 1; ++i) {
        double f = h[i - 1] / diag[i - 1];
        diag[i] -= f * h[i - 1];
        m[i] -= f * m[i - 1];
    }
    if (n >= 3)
        m[n - 2] /= diag[n - 2];
    for (int i = n - 3; i >= 1; --i)
        m[i] = (m[i] - h[i] * m[i + 1]) / diag[i];
}

double OvkZSpline::EvaluateOne(int n, const double* t, const double* v, const double* m, double at, double* derivative)
{
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (at <= t[mid])
            hi = mid;
        else
            lo = mid + 1;
    }
    int i = lo > 0 ? lo - 1 : 0;
    double c = at - t[i];
    double e = t[i + 1] - t[i];
    double linear = (v[i + 1] - v[i]) / e - e * (2.0 * m[i] + m[i + 1]);
    if (derivative)
        *derivative = linear + c * (6.0 * m[i] + 3.0 * c * (m[i + 1] - m[i]) / e);
    return v[i] + c * (linear + c * (3.0 * m[i] + c * (m[i + 1] - m[i]) / e));
}

int OvkZSpline::SetUp(int n, const double* xs, const double* ys, double step, int sampleCount)
{
    using namespace ovkz_spline;
    if ((step == 0.0 && sampleCount <= 2) || step < 0.0 || sampleCount < 0 || !(step == step))
        return 0;
    if (!xs || !ys || !Allocate(n))
        return 0;
    // From here on the arrays change: a failure leaves the spline not set up.
    m_mode = 0;
    m_step = step;
    m_samples = sampleCount;
    memcpy(m_x, xs, n * sizeof(double));
    memcpy(m_y, ys, n * sizeof(double));

    // Chord-length parameter. A point that repeats its predecessor adds a
    // segment of zero length, which the spline cannot divide by: it is
    // merged into the predecessor.
    int moving = 0;
    int used = 1;
    m_t[0] = 0.0;
    for (int i = 1; i < n; ++i) {
        double dx = m_x[i] - m_x[used - 1], dy = m_y[i] - m_y[used - 1];
        if (dx == 0.0 && dy == 0.0)
            continue;
        ++moving;
        m_x[used] = m_x[i];
        m_y[used] = m_y[i];
        m_t[used] = m_t[used - 1] + sqrt(dx * dx + dy * dy);
        ++used;
    }
    if (moving < 2)
        return 0;
    double length = m_t[used - 1];
    if (!(length > 0.0) || !isfinite(length))
        return 0;
    for (int i = 1; i < used; ++i)
        m_t[i] /= length;
    m_t[used - 1] = 1.0;
    m_used = used;
    m_length = length;

    Solve(used, m_t, m_x, m_h, m_slope, m_spare1, m_mx);
    Solve(used, m_t, m_y, m_h, m_slope, m_spare1, m_my);

    double d = step != 0.0 ? step / length : 1.0 / (sampleCount - 1);
    if (!(d > 0.0) || 1.0 / d > kMaxSamples)
        return 0;
    m_increment = d;
    m_current = -d;
    m_samples = static_cast<int>(ceil(1.0 / d)) + 1;
    m_mode = 1;
    return m_samples;
}

bool OvkZSpline::Next(double* x, double* y, double* dx, double* dy)
{
    if (m_mode == 0 || m_current >= 1.0)
        return false;
    double t = m_current + m_increment;
    if (t > 1.0)
        t = 1.0;
    Evaluate(t, x, y, dx, dy);
    m_current = t;
    return true;
}

void OvkZSpline::Evaluate(double t, double* x, double* y, double* dx, double* dy) const
{
    if (m_mode == 0) {
        *x = *y = 0.0;
        if (dx)
            *dx = 0.0;
        if (dy)
            *dy = 0.0;
        return;
    }
    *x = EvaluateOne(m_used, m_t, m_x, m_mx, t, dx);
    *y = EvaluateOne(m_used, m_t, m_y, m_my, t, dy);
}

int OvkZSpline2::SetUp(int n, const double* xs, const double* ys, double step, int sampleCount)
{
    if (n != 2) {
        m_twoPoint = false;
        m_pending = false;
        return OvkZSpline::SetUp(n, xs, ys, step, sampleCount);
    }
    if (!xs || !ys)
        return 0;
    m_startX = xs[0];
    m_startY = ys[0];
    m_endX = xs[1];
    m_endY = ys[1];
    m_twoPoint = true;
    // Armed: the straight piece yields its end point once.
    m_pending = true;
    double ddx = m_endX - m_startX, ddy = m_endY - m_startY;
    m_length = sqrt(ddx * ddx + ddy * ddy);
    return 2;
}

bool OvkZSpline2::Next(double* x, double* y, double* dx, double* dy)
{
    if (!m_twoPoint)
        return OvkZSpline::Next(x, y, dx, dy);
    if (!m_pending)
        return false;
    m_pending = false;
    *x = m_endX;
    *y = m_endY;
    if (dx)
        *dx = m_endX - m_startX;
    if (dy)
        *dy = m_endY - m_startY;
    return true;
}
