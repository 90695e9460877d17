/*
 * Turns control points into an integer lookup table, and holds the parametric spline that is
 * sampled for it. Changes to single points leave the table alone until Build runs, which fills the
 * flat ends and a two-point line itself and hands three or more points to the spline. There, Setup
 * measures chord lengths and has Solve compute coefficients for x and y separately. NextPoint then
 * steps the parameter from 0 to 1 and calls Evaluate for each coordinate.
 */
#include "CBCT_ToneCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

CBCT_ToneCurve::~CBCT_ToneCurve()
{
    RemovePoints();
}

void CBCT_ToneCurve::SetSize(int n)
{
    // The old table must be freed before m_table is overwritten below.
    RemovePoints();
    if (n <= 0) {
        m_size = 0;
        return;
    }
    m_size = n;
    m_table = new int[n];
    for (int i = 0; i < n; ++i)
        m_table[i] = i;
    AddPoint(0, 0);
    AddPoint(n - 1, n - 1);
}

void CBCT_ToneCurve::RemovePoints()
{
    for (INT_PTR i = 0; i < m_points.GetSize(); ++i)
        delete static_cast<CBCT_TonePoint*>(m_points[i]);
    m_points.RemoveAll();
    delete[] m_table;
    m_table = nullptr;
}

void CBCT_ToneCurve::Copy(const CBCT_ToneCurve* source)
{
    // Copying a curve onto itself would free the very points and table about to be read.
    if (!source || source == this)
        return;
    RemovePoints();
    m_size = source->m_size;
    if (source->m_table && m_size > 0) {
        m_table = new int[m_size];
        for (int i = 0; i < m_size; ++i)
            m_table[i] = source->m_table[i];
    }
    for (int i = 0; i < source->GetPointCount(); ++i)
        AddPoint(source->GetPoint(i)->x, source->GetPoint(i)->y);
}

void CBCT_ToneCurve::AddPoint(int x, int y)
{
    CBCT_TonePoint* p = new CBCT_TonePoint;
    p->x = x;
    p->y = y;
    m_points.Add(p);
}

void CBCT_ToneCurve::SetPoint(int i, int x, int y)
{
    if (i < 0 || i >= GetPointCount())
        return;
    CBCT_TonePoint* p = static_cast<CBCT_TonePoint*>(m_points[i]);
    p->x = x;
    p->y = y;
}

const CBCT_TonePoint* CBCT_ToneCurve::GetPoint(int i) const
{
    if (i < 0 || i >= GetPointCount())
        return nullptr;
    return static_cast<const CBCT_TonePoint*>(m_points[i]);
}

void CBCT_ToneCurve::Build()
{
    const int n = m_size;
    if (!m_table || n <= 0 || GetPointCount() < 2)
        return;
    // A file may give points in any order or outside the table; the list
    // keeps them as given (it is written back so), the table works on a
    // sorted, clamped copy.
    std::vector<CBCT_TonePoint> pts;
    for (int i = 0; i < GetPointCount(); ++i) {
        CBCT_TonePoint p = *GetPoint(i);
        p.x = std::min(std::max(p.x, 0), n - 1);
        p.y = std::min(std::max(p.y, 0), n - 1);
        pts.push_back(p);
    }
    // Stability decides ties: of points sharing the largest x, the one latest in the list becomes
    // last and sets the entries from there on.
    std::stable_sort(pts.begin(), pts.end(),
                     [](const CBCT_TonePoint& a, const CBCT_TonePoint& b) { return a.x < b.x; });
    const int m = static_cast<int>(pts.size());
    const CBCT_TonePoint first = pts[0];
    const CBCT_TonePoint last = pts[m - 1];
    for (int j = 0; j < n; ++j) {
        if (j < first.x) {
            m_table[j] = first.y;
        } else if (j >= last.x) {
            m_table[j] = last.y;
        } else if (m == 2) {
            // j lies in [first.x, last.x), so the run is never zero here.
            double v = static_cast<double>(last.y - first.y) / (last.x - first.x) * (j - first.x) + 0.5 + first.y;
            // Adding 0.5 before truncating rounds to nearest, as v is never negative here. With n
            // = 256 and points (0, 255) and (255, 0), j = 100 gives -100 + 0.5 + 255 = 155.5,
            // stored as 155.
            int iv = static_cast<int>(v);
            m_table[j] = std::min(iv, n - 1);
        }
    }
    if (m == 2)
        return;

    std::vector<double> xs(m), ys(m);
    const double range = (n > 1) ? (n - 1) : 1;
    for (int i = 0; i < m; ++i) {
        xs[i] = pts[i].x;
        // y becomes a percentage while x stays in table entries, so chord lengths and the step of
        // 0.5 mix both scales. With n = 201, y = 50 becomes 25.
        ys[i] = pts[i].y / range * 100.0;
    }
    CBCT_ToneSpline spline;
    if (spline.Setup(m, xs.data(), ys.data(), 0.5, 0) == 0)
        return;
    double sx = 0.0, sy = 0.0;
    while (spline.NextPoint(&sx, &sy)) {
        double y = sy * 0.01;
        if (sx >= 0.0 && sx < n - 1) {
            y = std::min(std::max(y, 0.0), 1.0);
            // Samples at 12.0 and 12.5 both write entry 12, and the later one stands.
            m_table[static_cast<int>(sx)] = static_cast<int>(y * (n - 1));
        }
    }
    // The curve passes through its end points; a later sample of the same
    // entry that lies just beside them does not move them.
    m_table[first.x] = first.y;
    m_table[last.x] = last.y;
}

void CBCT_ToneSpline::FreeBuffers()
{
    delete[] m_t;
    delete[] m_sx;
    delete[] m_sy;
    delete[] m_x;
    delete[] m_y;
    m_t = m_sx = m_sy = m_x = m_y = nullptr;
    // A count of -1 makes NextPoint answer false until a later Setup succeeds.
    m_count = -1;
    m_samples = 0;
}

void CBCT_ToneSpline::Solve(int m, const double* t, const double* v, double* s)
{
    // Natural spline: s[0] = s[m-1] = 0; the inner equations
    // h[i-1] s[i-1] + 2 (h[i-1] + h[i]) s[i] + h[i] s[i+1] = d[i] - d[i-1]
    // with d the slopes, solved for s = second derivative / 6.
    for (int i = 0; i < m; ++i)
        s[i] = 0.0;
    if (m < 3)
        return;
    // For t = 0, 0.5, 1 and v = 0, 1, 0 the slopes are 2 and -2, so diag[1] = 2, rhs[1] = -4 and
    // s[1] = -2.
    std::vector<double> diag(m, 0.0), rhs(m, 0.0);
    for (int i = 1; i < m - 1; ++i) {
        double h0 = t[i] - t[i - 1];
        double h1 = t[i + 1] - t[i];
        double d0 = h0 > 0 ? (v[i] - v[i - 1]) / h0 : 0.0;
        double d1 = h1 > 0 ? (v[i + 1] - v[i]) / h1 : 0.0;
        diag[i] = 2.0 * (h0 + h1);
        rhs[i] = d1 - d0;
    }
    // Forward elimination.
    for (int i = 2; i < m - 1; ++i) {
        double h = t[i] - t[i - 1];
        if (diag[i - 1] == 0.0)
            continue;
        double f = h / diag[i - 1];
        diag[i] -= f * h;
        rhs[i] -= f * rhs[i - 1];
    }
    // Back substitution.
    for (int i = m - 2; i >= 1; --i) {
        double h = t[i + 1] - t[i];
        double r = rhs[i] - h * s[i + 1];
        s[i] = diag[i] != 0.0 ? r / diag[i] : 0.0;
    }
}

int CBCT_ToneSpline::Setup(int m, const double* x, const double* y, double step, int count)
{
    if (step < 0.0 || m < 2 || !x || !y)
        return 0;
    if (step == 0.0 && count < 2)
        return 0;
    // Arguments refused above leave an earlier spline usable; from here on it is gone, even if
    // this call answers 0.
    FreeBuffers();
    m_t = new double[m + 1];
    m_sx = new double[m + 1];
    m_sy = new double[m + 1];
    m_x = new double[m + 1];
    m_y = new double[m + 1];
    for (int i = 0; i < m; ++i) {
        m_x[i] = x[i];
        m_y[i] = y[i];
    }
    m_t[0] = 0.0;
    int segments = 0;
    for (int i = 1; i < m; ++i) {
        double dx = m_x[i] - m_x[i - 1];
        double dy = m_y[i] - m_y[i - 1];
        m_t[i] = m_t[i - 1] + std::sqrt(dx * dx + dy * dy);
        if (dx != 0.0 || dy != 0.0)
            ++segments;
    }
    const double length = m_t[m - 1];
    if (segments < 2 || length == 0.0) {
        FreeBuffers();
        return 0;
    }
    for (int i = 1; i < m; ++i)
        m_t[i] /= length;
    m_count = m;
    Solve(m, m_t, m_x, m_sx);
    Solve(m, m_t, m_y, m_sy);
    m_step = step;
    m_length = length;
    // A length of 128 and a step of 0.5 give m_dt = 1/256 and 257 samples; step 0 with a count of
    // 5 gives 0.25 and 5 samples.
    m_dt = (step != 0.0) ? step / length : 1.0 / (count - 1);
    // Starting one step before 0 puts the first NextPoint exactly on the first point.
    m_current = -m_dt;
    m_samples = static_cast<int>(std::ceil(1.0 / m_dt)) + 1;
    return m_samples;
}

bool CBCT_ToneSpline::NextPoint(double* x, double* y)
{
    if (m_count < 2 || m_current >= 1.0)
        return false;
    double t = m_current + m_dt;
    if (t < 0.0)
        return false;
    // The last step is shortened to land on the end point; m_current is then 1.0 and the next call
    // answers false.
    if (t > 1.0)
        t = 1.0;
    *x = Evaluate(t, m_t, m_x, m_sx);
    *y = Evaluate(t, m_t, m_y, m_sy);
    m_current = t;
    return true;
}

double CBCT_ToneSpline::Evaluate(double t, const double* tArray, const double* v, const double* s) const
{
    int lo = 0, hi = m_count - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (tArray[mid] < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search finds the first knot not below t, so the segment starts one knot earlier; t = 0
    // has none before it and uses segment 0.
    int i = lo > 0 ? lo - 1 : 0;
    if (i > m_count - 2)
        i = m_count - 2;
    double h = tArray[i + 1] - tArray[i];
    double u = t - tArray[i];
    if (h == 0.0)
        return v[i];
    // With knots 0, 0.5, 1, values 0, 1, 0 and s = 0, -2, 0, t = 0.25 gives 0.25 * (3 - 0.25) =
    // 0.6875.
    return v[i] +
           u * ((v[i + 1] - v[i]) / h - h * (2.0 * s[i] + s[i + 1]) + u * (u * (s[i + 1] - s[i]) / h + 3.0 * s[i]));
}
