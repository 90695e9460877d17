#ifndef OVKZSPLINE_H
#define OVKZSPLINE_H
// Natural cubic splines through 2-D points, parameterised by chord length
// (t runs from 0 to 1) and sampled at even steps along the curve.

// A natural cubic spline: set up with the points and either a spacing of
// samples along the curve or a sample count, then sampled with Next.
class OvkZSpline {
public:
    OvkZSpline();
    OvkZSpline(const OvkZSpline&) = delete;
    OvkZSpline& operator=(const OvkZSpline&) = delete;
    virtual ~OvkZSpline();

    // Arrays for n points: false for n < 3 or when memory cannot be had.
    bool Allocate(int n);
    // Answers the number of samples, or 0 on failure (then not set up).
    int SetUp(int n, const double* xs, const double* ys, double step, int sampleCount);
    // The next sample; false when exhausted or not set up.
    bool Next(double* x, double* y, double* dx = nullptr, double* dy = nullptr);
    // x(t), y(t) and optionally their derivatives; zeros when not set up.
    void Evaluate(double t, double* x, double* y, double* dx = nullptr, double* dy = nullptr) const;
    void FreeArrays();

    int GetPointCount() const { return m_n; }
    double GetLength() const { return m_length; }
    double GetIncrement() const { return m_increment; }
    int GetSampleCount() const { return m_samples; }
    bool IsSetUp() const { return m_mode == 1; }

protected:
    double m_length = 0.0;  // total chord length L

private:
    static void Solve(int n, const double* t, const double* v, double* h, double* slope, double* diag, double* m);
    static double EvaluateOne(int n, const double* t, const double* v, const double* m, double at, double* derivative);

    int m_n = 0;                 // allocated points, 0 = not allocated
    int m_used = 0;              // points after merging repeated ones
    double* m_h = nullptr;       // segment lengths in t
    double* m_slope = nullptr;   // segment slopes
    double* m_spare1 = nullptr;  // scratch of the solver
    double* m_t = nullptr;       // parameter of each point, 0..1
    double* m_mx = nullptr;      // second derivatives / 6 of x(t)
    double* m_my = nullptr;      // second derivatives / 6 of y(t)
    double* m_x = nullptr;
    double* m_y = nullptr;
    double* m_spare2 = nullptr;
    double m_step = 0.0;       // requested spacing along the curve, 0 = use the count
    double m_increment = 0.0;  // parameter step d between samples
    double m_current = 0.0;    // parameter of the last sample
    int m_samples = 0;
    int m_mode = 0;  // 0 not set up, 1 ready
};

// A spline that also takes two points: a straight piece that yields the end
// point once (with the difference vector as its derivative).
class OvkZSpline2 : public OvkZSpline {
public:
    int SetUp(int n, const double* xs, const double* ys, double step, int sampleCount);
    bool Next(double* x, double* y, double* dx = nullptr, double* dy = nullptr);

private:
    bool m_twoPoint = false;
    double m_startX = 0.0, m_startY = 0.0;
    double m_endX = 0.0, m_endY = 0.0;
    bool m_pending = false;
};

#endif
