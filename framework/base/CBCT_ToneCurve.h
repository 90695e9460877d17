#ifndef CBCT_TONECURVE_H
#define CBCT_TONECURVE_H
// Tone curves: a lookup table of n output levels built from a short list of
// control points, straight for two points and a parametric cubic spline
// through more; the spline solver is CBCT_ToneSpline.
#include "afx.h"

struct CBCT_TonePoint {
    int x = 0;
    int y = 0;
};

class CBCT_ToneCurve {
public:
    CBCT_ToneCurve() { }
    CBCT_ToneCurve(const CBCT_ToneCurve&) = delete;
    CBCT_ToneCurve& operator=(const CBCT_ToneCurve&) = delete;
    virtual ~CBCT_ToneCurve();

    // Drops the points, then an identity table of n entries and the two
    // points (0, 0) and (n-1, n-1). n <= 0 leaves an empty curve.
    void SetSize(int n);
    // Deletes every control point and frees the table (the size stays).
    void RemovePoints();
    // Size, table and points copied from source (nothing when it is this).
    void Copy(const CBCT_ToneCurve* source);
    // Recomputes the table from the points. Works on a copy of the points
    // ordered by x with coordinates clamped to 0 .. n-1, so the list keeps the
    // order it was given in; fewer than two points leave the table unchanged.
    void Build();

    // Appends a point (owned by the curve).
    void AddPoint(int x, int y);
    // Replaces point i (nothing outside the list).
    void SetPoint(int i, int x, int y);
    int GetPointCount() const { return static_cast<int>(m_points.GetSize()); }
    // Point i, or null outside the list.
    const CBCT_TonePoint* GetPoint(int i) const;
    int GetSize() const { return m_size; }
    // Entry i of the table; 0 outside it or before sizing.
    int GetValue(int i) const { return (m_table && i >= 0 && i < m_size) ? m_table[i] : 0; }
    const int* GetTable() const { return m_table; }  // null until sized

private:
    CPtrArray m_points;  // CBCT_TonePoint*, owned
    int m_size = 0;
    int* m_table = nullptr;  // m_size entries, owned
};

// Natural cubic splines of x and y over the normalised chord length of the
// points, sampled at a fixed step.
class CBCT_ToneSpline {
public:
    CBCT_ToneSpline() { }
    CBCT_ToneSpline(const CBCT_ToneSpline&) = delete;
    CBCT_ToneSpline& operator=(const CBCT_ToneSpline&) = delete;
    virtual ~CBCT_ToneSpline() { FreeBuffers(); }

    // m points; step in chord units (count is used only when step is 0).
    // Answers the number of samples, 0 when no spline can be built (step
    // below 0, fewer than two segments of non-zero length, zero length).
    int Setup(int m, const double* x, const double* y, double step, int count);
    // The next sample; false when the curve is finished.
    bool NextPoint(double* x, double* y);
    // The spline value at t over the m points of t, values v and the
    // coefficients s (second derivative / 6).
    double Evaluate(double t, const double* tArray, const double* v, const double* s) const;
    void FreeBuffers();

private:
    static void Solve(int m, const double* t, const double* v, double* s);

    int m_count = -1;
    double* m_t = nullptr;
    double* m_sx = nullptr;
    double* m_sy = nullptr;
    double* m_x = nullptr;
    double* m_y = nullptr;
    double m_step = 0.0;
    double m_length = 0.0;
    double m_dt = 0.0;
    double m_current = 0.0;
    int m_samples = 0;
};

#endif
