// The zoom's copy, nearest-neighbour and enlarging kernels.
//
// Enlarging runs in two stages. The vertical stage interpolates every source
// column between window lines 0 and 1 (the six-tap kernels also look at lines
// -2 .. 3) for a whole batch of target rows at once: all target rows whose
// position falls between the same two source rows, stepping the lower row's
// weight by u = ry x 1,024. The batch's intermediate rows (one int32 per
// source sample) wait in the cache. The horizontal stage then interpolates
// each target row's intermediate row across at the target columns.
#include "OvkFZoom.h"

#include <math.h>
#include <string.h>

#include "OvkFAreaLocal.h"

using namespace ovk_zoom;

namespace {
namespace ovkf_zoom_enlarge {

// Samples of a row of either width.
inline int32_t SampleAt(const uint8_t* row, int64_t i, bool narrow)
{
    if (narrow)
        return row[i];
    uint16_t v;
    memcpy(&v, row + 2 * i, 2);
    return v;
}

inline void StoreSample(uint8_t* row, int64_t i, int32_t v, bool narrow)
{
    if (narrow) {
        row[i] = static_cast<uint8_t>(v);
    } else {
        const uint16_t w = static_cast<uint16_t>(v);
        memcpy(row + 2 * i, &w, 2);
    }
}

// count pixels of channels samples from one depth to the other; the target
// pixels past the source's repeat its last pixel.
void ConvertPixels(const uint8_t* source, bool sourceNarrow, int32_t sourceCount, uint8_t* target, bool targetNarrow,
                   int32_t targetCount, int32_t channels)
{
    const int32_t n = sourceCount < targetCount ? sourceCount : targetCount;
    for (int64_t i = 0; i < static_cast<int64_t>(targetCount) * channels; ++i) {
        const int64_t from = i < static_cast<int64_t>(n) * channels ? i : (n - 1) * channels + i % channels;
        int32_t v = SampleAt(source, from, sourceNarrow);
        if (sourceNarrow != targetNarrow)
            v = sourceNarrow ? Widen(v) : Narrow(v);
        StoreSample(target, i, v, targetNarrow);
    }
}

// Where the target columns fall in the source: column X (floor) and the
// fraction f in 1/1,024.
class ColumnStepper {
public:
    enum Kind { kFixed16, kFixed20, kDouble };

    ColumnStepper(Kind kind, double origin, double step) : m_kind(kind)
    {
        switch (kind) {
        case kFixed16:
            m_p = static_cast<int64_t>(origin * 65536.0);
            m_step = static_cast<int64_t>(step * 65536.0);
            break;
        case kFixed20:
            m_p = static_cast<int64_t>(origin * 1048576.0);
            m_step = static_cast<int64_t>(step * 1048576.0);
            break;
        case kDouble:
            m_q = origin * 1024.0;
            m_qStep = step * 1024.0;
            break;
        }
    }

    void Get(int64_t* x, int32_t* f) const
    {
        // Arithmetic shifts: positions left of the picture round down, so a
        // negative origin never turns into a large column.
        switch (m_kind) {
        case kFixed16:
            *x = m_p >> 16;
            *f = static_cast<int32_t>((m_p >> 6) & 1023);
            break;
        case kFixed20: {
            const int64_t q = m_p >> 10;
            *x = q >> 10;
            *f = static_cast<int32_t>(q & 1023);
            break;
        }
        case kDouble: {
            const int64_t q = static_cast<int64_t>(floor(m_q));
            *x = q >> 10;
            *f = static_cast<int32_t>(q & 1023);
            break;
        }
        }
    }

    void Next()
    {
        m_p += m_step;
        m_q += m_qStep;
    }

private:
    Kind m_kind;
    int64_t m_p = 0, m_step = 0;
    double m_q = 0.0, m_qStep = 0.0;
};

// The six column indices X - 2 .. X + 3 limited to the row.
inline void SixColumns(int64_t x, int32_t width, int32_t* columns)
{
    for (int t = 0; t < 6; ++t) {
        const int64_t c = x - 2 + t;
        columns[t] = c < 0 ? 0 : c >= width ? width - 1 : static_cast<int32_t>(c);
    }
}

// Calls body(i, f, columns) for each of count target columns: the fraction
// f and the six source columns X - 2 .. X + 3 limited to the row.
template <class Body> void WalkColumns(ColumnStepper stepper, int32_t count, int32_t width, Body body)
{
    int32_t columns[6];
    for (int32_t i = 0; i < count; ++i, stepper.Next()) {
        int64_t X;
        int32_t f;
        stepper.Get(&X, &f);
        SixColumns(X, width, columns);
        body(i, f, columns);
    }
}

// The output of the enlarging kernels: 8-bit values limited to 0 .. 255,
// 16-bit ones to 0 .. 65,535; 8 to 16 bits widens the limited value, 16 to 8
// bits narrows (values are never negative: splines below 1 give 0).
template <class Src, class Dst> inline Dst EnlargeOut(int32_t v)
{
    if (sizeof(Src) == 1)
        return static_cast<Dst>(sizeof(Dst) == 1 ? Clamp(v, 0, 255) : Widen(Clamp(v, 0, 255)));
    return static_cast<Dst>(sizeof(Dst) == 1 ? Narrow(v) : Clamp(v, 0, 65535));
}

}  // namespace ovkf_zoom_enlarge
}  // namespace

// ---------------------------------------------------------------- copy and nearest

bool OvkFZoom::RowCopy(uint8_t* row)
{
    if (m_rowsDone >= m_outputHeight)
        return false;
    const int64_t k = static_cast<int64_t>(m_yPos) - m_rowsRead;
    if (k > 0 && (k > INT32_MAX || SkipSourceRows(static_cast<int32_t>(k)) < k))
        return false;
    // Straight into the target row only when it has the source row's form;
    // a narrower target row must not take a longer source row.
    const bool straight = m_sourceBits == m_outputBits && m_width == m_outputWidth;
    uint8_t* into = straight ? row : m_work.GetData();
    if (ReadSourceRow(m_context, into) != kOvkOk)
        return false;
    ++m_rowsRead;
    if (!straight)
        ovkf_zoom_enlarge::ConvertPixels(into, m_sourceNarrow, m_width, row, m_outputNarrow, m_outputWidth,
                                         m_samplesPerPixel);
    Advance();
    return true;
}

bool OvkFZoom::RowNearest(uint8_t* row)
{
    if (m_rowsDone >= m_outputHeight)
        return false;
    int64_t k = static_cast<int64_t>(m_yPos) - m_rowsRead;
    // Above the picture the first row stands in; below it the last row
    // repeats (the scratch row keeps the last target row made).
    if (k < 0 && m_rowsRead == 0)
        k = 0;
    if (k >= 0 && m_rowsRead >= m_height)
        k = -1;
    if (k >= 1) {
        const int64_t left = static_cast<int64_t>(m_height) - 1 - m_rowsRead;
        const int64_t skip = k < left ? k : left;
        if (skip > 0 && SkipSourceRows(static_cast<int32_t>(skip)) < skip)
            return false;
    }
    uint8_t* scratch = m_work.GetData();
    if (k >= 0) {
        if (ReadSourceRow(m_context, m_rowBuffer) != kOvkOk)
            return false;
        ++m_rowsRead;
        const int32_t bpp = m_bytesPerPixel;
        double x = 0.0;
        for (int32_t i = 0; i < m_outputWidth; ++i, x += m_xStep) {
            int64_t column = static_cast<int64_t>(x);
            column = column >= m_width ? m_width - 1 : column;
            memcpy(scratch + static_cast<int64_t>(i) * bpp, m_rowBuffer + column * bpp, bpp);
        }
    }
    ovkf_zoom_enlarge::ConvertPixels(scratch, m_sourceNarrow, m_outputWidth, row, m_outputNarrow, m_outputWidth,
                                     m_samplesPerPixel);
    Advance();
    return true;
}

// ---------------------------------------------------------------- enlarging: vertical stage

// kind: 0 linear, 1 linear or spline by the smoothness test, 2 the alpha
// rules (4 channels). Leaves the target row's intermediate row in
// m_nextCachedRow's predecessor; false when the window cannot be filled.
template <class Src> bool OvkFZoom::EnlargeVertical(int kind)
{
    const bool narrow = sizeof(Src) == 1;
    const int32_t threshold = narrow ? 32 : 512;
    const int32_t L = m_cacheRowLength;
    int32_t* cache = reinterpret_cast<int32_t*>(m_work.GetData());
    const double Y = floor(m_yPos);
    const int32_t w0 = static_cast<int32_t>((m_yPos - Y) * 1024.0);
    const int32_t u = static_cast<int32_t>(m_yStep1024);
    const int32_t n = (1023 - w0) / u + 1;
    int32_t* lower = m_lowerWeights.GetData();
    int32_t* upper = m_upperWeights.GetData();
    for (int32_t k = 0; k < n; ++k) {
        lower[k] = w0 + k * u;
        upper[k] = 1024 - lower[k];
    }
    const Src* lines[6];
    for (int t = 0; t < 6; ++t)
        lines[t] = reinterpret_cast<const Src*>(Line(t - 2));
    const bool linearOnly = kind == 0 || (kind == 2 && m_linearOnly);
    OvkZRealZoom& spline = GetSpline();
    int32_t s[6];

    if (kind == 2) {
        // Four channels: alpha first, then the colours by the alpha rules.
        for (int32_t x = 0; x < m_width; ++x) {
            const int32_t base = 4 * x;
            int32_t alpha[6];
            for (int t = 0; t < 6; ++t)
                alpha[t] = lines[t][base + 3];
            bool equal = true;
            for (int t = 1; t < 6; ++t)
                equal = equal && alpha[t] == alpha[0];
            const int32_t a1 = alpha[2], a2 = alpha[3];
            for (int32_t k = 0; k < n; ++k)
                cache[k * L + base + 3] = LinearValue(a1, a2, lower[k]);
            for (int c = 2; c >= 0; --c) {
                for (int t = 0; t < 6; ++t)
                    s[t] = lines[t][base + c];
                int32_t* out = cache + base + c;
                if (a1 != a2) {
                    for (int32_t k = 0; k < n; ++k)
                        out[k * L] = AlphaWeightedValue(s[2], s[3], a1, a2, lower[k], narrow ? 1 : 32);
                } else if (!linearOnly && equal && !OvkZRealZoom::IsSmooth(s, threshold) && spline.SetSource(s)) {
                    for (int32_t k = 0; k < n; ++k)
                        out[k * L] = SplineValue(spline, lower[k], !narrow);
                } else {
                    for (int32_t k = 0; k < n; ++k)
                        out[k * L] = LinearValue(s[2], s[3], lower[k]);
                }
            }
        }
    } else {
        for (int32_t j = 0; j < L; ++j) {
            int32_t* out = cache + j;
            const int32_t a = lines[2][j], b = lines[3][j];
            if (!linearOnly) {
                for (int t = 0; t < 6; ++t)
                    s[t] = lines[t][j];
                if (!OvkZRealZoom::IsSmooth(s, threshold) && spline.SetSource(s)) {
                    for (int32_t k = 0; k < n; ++k)
                        out[k * L] = SplineValue(spline, lower[k], !narrow);
                    continue;
                }
            }
            for (int32_t k = 0; k < n; ++k)
                out[k * L] = LinearValue(a, b, lower[k]);
        }
    }
    m_nextCachedRow = cache + L;
    m_cachedRowsLeft = n - 1;
    return true;
}

// ---------------------------------------------------------------- enlarging: horizontal stage

// kind as in EnlargeVertical; the output conversion by kernel.
template <class Src, class Dst> void OvkFZoom::EnlargeHorizontal(uint8_t* row, int kind, const int32_t* line)
{
    using namespace ovkf_zoom_enlarge;
    const bool narrow = sizeof(Src) == 1;
    const int32_t threshold = narrow ? 32 : 512;
    const int32_t channels = m_samplesPerPixel;
    const bool linearOnly = kind == 0;
    const ColumnStepper::Kind stepKind = m_kernel == kOvkZoomEnlargeDeep || m_xStep >= 0.025 ? ColumnStepper::kFixed16
                                                                                             : ColumnStepper::kDouble;
    OvkZRealZoom& spline = GetSpline();
    Dst* out = reinterpret_cast<Dst*>(row);
    int32_t s[6];
    WalkColumns(ColumnStepper(stepKind, m_xOrigin, m_xStep), m_outputWidth, m_width,
                [&](int32_t i, int32_t f, const int32_t* columns) {
                    for (int32_t c = 0; c < channels; ++c) {
                        int32_t v;
                        const int32_t a = line[columns[2] * channels + c], b = line[columns[3] * channels + c];
                        v = LinearValue(a, b, f);
                        if (!linearOnly) {
                            for (int t = 0; t < 6; ++t)
                                s[t] = line[columns[t] * channels + c];
                            if (!OvkZRealZoom::IsSmooth(s, threshold) && spline.SetSource(s))
                                v = SplineValue(spline, f, !narrow);
                        }
                        out[static_cast<int64_t>(i) * channels + c] = EnlargeOut<Src, Dst>(v);
                    }
                });
}

template <class Src, class Dst> void OvkFZoom::EnlargeAlphaHorizontal(uint8_t* row, const int32_t* line)
{
    using namespace ovkf_zoom_enlarge;
    const bool narrow = sizeof(Src) == 1;
    const int32_t threshold = narrow ? 32 : 512;
    OvkZRealZoom& spline = GetSpline();
    Dst* out = reinterpret_cast<Dst*>(row);
    int32_t s[6];
    WalkColumns(ColumnStepper(ColumnStepper::kFixed20, m_xOrigin, m_xStep), m_outputWidth, m_width,
                [&](int32_t i, int32_t f, const int32_t* columns) {
                    int32_t alpha[6];
                    for (int t = 0; t < 6; ++t)
                        alpha[t] = line[columns[t] * 4 + 3];
                    bool equal = true;
                    for (int t = 1; t < 6; ++t)
                        equal = equal && alpha[t] == alpha[0];
                    const int32_t a1 = alpha[2], a2 = alpha[3];
                    int32_t v[4];
                    for (int c = 3; c >= 0; --c) {
                        const int32_t a = line[columns[2] * 4 + c], b = line[columns[3] * 4 + c];
                        if (f == 0) {
                            v[c] = a;
                        } else if (c == 3) {
                            v[c] = LinearValue(a, b, f);
                        } else if (a1 != a2) {
                            v[c] = AlphaWeightedValue(a, b, a1, a2, f, narrow ? 1 : 32);
                        } else {
                            v[c] = LinearValue(a, b, f);
                            if (!m_linearOnly && equal) {
                                for (int t = 0; t < 6; ++t)
                                    s[t] = line[columns[t] * 4 + c];
                                if (!OvkZRealZoom::IsSmooth(s, threshold) && spline.SetSource(s))
                                    v[c] = SplineValue(spline, f, !narrow);
                            }
                        }
                    }
                    for (int c = 0; c < 4; ++c)
                        out[static_cast<int64_t>(i) * 4 + c] = EnlargeOut<Src, Dst>(v[c]);
                });
}

template <class Src, class Dst> void OvkFZoom::Across(uint8_t* row, int kind, const int32_t* line)
{
    if (kind == 2)
        EnlargeAlphaHorizontal<Src, Dst>(row, line);
    else
        EnlargeHorizontal<Src, Dst>(row, kind, line);
}

// One target row of an enlarging kernel (kind as in EnlargeVertical).
bool OvkFZoom::EnlargeRow(uint8_t* row, int kind)
{
    if (!FillWindow())
        return false;
    const int32_t* line;
    if (m_cachedRowsLeft > 0) {
        line = m_nextCachedRow;
        m_nextCachedRow += m_cacheRowLength;
        --m_cachedRowsLeft;
    } else {
        if (m_sourceNarrow)
            EnlargeVertical<uint8_t>(kind);
        else
            EnlargeVertical<uint16_t>(kind);
        line = reinterpret_cast<const int32_t*>(m_work.GetData());
    }
    if (m_sourceNarrow)
        m_outputNarrow ? Across<uint8_t, uint8_t>(row, kind, line) : Across<uint8_t, uint16_t>(row, kind, line);
    else
        m_outputNarrow ? Across<uint16_t, uint8_t>(row, kind, line) : Across<uint16_t, uint16_t>(row, kind, line);
    Advance();
    return true;
}

bool OvkFZoom::RowEnlargeLinear(uint8_t* row)
{
    return EnlargeRow(row, 0);
}

bool OvkFZoom::RowEnlargeAdaptive(uint8_t* row)
{
    return EnlargeRow(row, 1);
}

bool OvkFZoom::RowEnlargeDeep(uint8_t* row)
{
    return EnlargeRow(row, m_linearOnly ? 0 : 1);
}

bool OvkFZoom::RowEnlargeAlpha(uint8_t* row)
{
    return EnlargeRow(row, 2);
}
