// The zoom's reducing kernels: area averages with partial weights (7, 9, 11,
// 13, 14, 15), whole-pixel box averages (8, 10, 12, 16) and the exact halving
// (19). Each target row is made from window lines 0 .. N - 1 (source rows
// floor(sourceY) + k).
//
// The int32 area averages weigh a pixel by its column weight cw when its row
// weight rw is 256, else by trunc(cw x rw / 256). Rows of weight 256 ("full")
// and inner columns (cw = 256) therefore separate: a vertical pass sums, per
// source sample, the full rows (F) and V = 256 F + the partial rows times
// their weights, which is the whole column's contribution for inner columns;
// only the two edge columns of each target column are weighed pixel by pixel.
// The sums are the same integers as pixel-by-pixel accumulation.
#include "OvkFZoom.h"

#include <math.h>
#include <string.h>

#include "OvkFAreaLocal.h"

using namespace ovk_zoom;

namespace {
namespace ovkf_zoom_reduce {

// The output conversions of the reducing kernels.
template <class Src, class Dst> inline Dst ReduceOut(int32_t q)
{
    if (sizeof(Src) == sizeof(Dst))
        return static_cast<Dst>(q);
    if (sizeof(Src) == 1)
        return static_cast<Dst>((q & 255) * 16 + 7);
    const int32_t v = (q & 65535) >> 4;
    return static_cast<Dst>(v > 255 ? 255 : v);
}

template <class Src>
void VerticalAreaSums(const Src* const* full, int nFull, const Src* p1, int32_t w1, const Src* p2, int32_t w2,
                      int32_t* F, int32_t* V, int32_t n)
{
    for (int32_t j = 0; j < n; ++j) {
        int32_t f = 0;
        for (int r = 0; r < nFull; ++r)
            f += full[r][j];
        F[j] = f;
        V[j] = 256 * f + (p1 != nullptr ? w1 * p1[j] : 0) + (p2 != nullptr ? w2 * p2[j] : 0);
    }
}

template <class Src> void VerticalBoxSums(const Src* const* rows, int nRows, int32_t* S, int32_t n)
{
    for (int32_t j = 0; j < n; ++j) {
        int32_t s = 0;
        for (int r = 0; r < nRows; ++r)
            s += rows[r][j];
        S[j] = s;
    }
}

// Room for n entries of one target row's rows: on the stack for the usual
// windows, else on the heap; null when memory runs out.
template <class T> class RowList {
public:
    T* Reserve(int32_t n)
    {
        if (n <= 64)
            return m_inline;
        return m_heap.SetSize(n, 1);
    }

private:
    T m_inline[64];
    OvkZTypedBuffer<T> m_heap;
};

struct WeightedRow {
    const uint8_t* line;
    int32_t weight;  // 1/256, or 1 in the box kernels
};

// The contribution of one edge column: weight cw over the full rows (their
// sum f) and the two partial rows.
inline int32_t EdgeSum(int32_t cw, int32_t f, int32_t e1, int32_t s1, int32_t e2, int32_t s2)
{
    return cw * f + e1 * s1 + e2 * s2;
}

}  // namespace ovkf_zoom_reduce
}  // namespace

// The rows of the partial-weight kernels: the first row (line first, weight
// top, or 256 when top is 0 and the next line stands in) and line last
// (weight bottom, 0 when none).
void OvkFZoom::RowWeights(int32_t* first, int32_t* top, int32_t* last, int32_t* bottom) const
{
    const double Y0 = floor(m_yPos);
    const double y1 = m_yPos + m_yStep;
    const double Y1 = floor(y1);
    *top = static_cast<int32_t>((1.0 - (m_yPos - Y0)) * 256.0 + 0.5);
    *bottom = static_cast<int32_t>((y1 - Y1) * 256.0 + 0.5);
    *last = static_cast<int32_t>(Y1 - Y0);
    *first = 0;
    if (*top == 0) {
        *first = 1;
        *top = 256;
    }
}

// The rows of the box kernels: first Y0 when top >= 128, else Y0 + 1; last Y1
// when bottom >= 128, else Y1 - 1 (as window lines).
void OvkFZoom::BoxRows(int32_t* first, int32_t* last) const
{
    int32_t f, top, l, bottom;
    RowWeights(&f, &top, &l, &bottom);
    const double Y0 = floor(m_yPos);
    const int32_t t = static_cast<int32_t>((1.0 - (m_yPos - Y0)) * 256.0 + 0.5);
    *first = t >= 128 ? 0 : 1;
    *last = bottom >= 128 ? l : l - 1;
    if (*last < *first)
        *last = *first;
}

// ---------------------------------------------------------------- int32 area averages

template <class Src, class Dst> bool OvkFZoom::AreaAverage(uint8_t* row)
{
    if (!FillWindow() || !AreaAverageRows<Src, Dst>(row, m_vector, false))
        return false;
    Advance();
    return true;
}

// One target row of the area average from the filled window. emptyIsZero:
// a target pixel of no weight is written 0 in every depth (the alpha
// kernels' rule) rather than the depth's conversion of 0.
template <class Src, class Dst> bool OvkFZoom::AreaAverageRows(uint8_t* row, bool vector, bool emptyIsZero)
{
    using namespace ovkf_zoom_reduce;
    int32_t first, top, last, bottom;
    RowWeights(&first, &top, &last, &bottom);
    const int32_t channels = m_samplesPerPixel;
    const int32_t n = m_width * channels;

    // Sort the rows into full (weight 256) and at most two partial ones.
    RowList<const Src*> list;
    const Src** fullRows = list.Reserve(last + 1);
    if (fullRows == nullptr)
        return false;
    int nFull = 0;
    const Src* p1 = nullptr;
    const Src* p2 = nullptr;
    int32_t w1 = 0, w2 = 0;
    const Src* firstRow = reinterpret_cast<const Src*>(Line(first));
    if (top == 256)
        fullRows[nFull++] = firstRow;
    else
        p1 = firstRow, w1 = top;
    for (int32_t k = first + 1; k < last; ++k)
        fullRows[nFull++] = reinterpret_cast<const Src*>(Line(k));
    if (bottom > 0 && last >= first) {
        const Src* lastRow = reinterpret_cast<const Src*>(Line(last));
        if (bottom == 256)
            fullRows[nFull++] = lastRow;
        else
            p2 = lastRow, w2 = bottom;
    }

    int32_t* F = m_columnSums.GetData();
    int32_t* V = m_rowSums.GetData();
    if (sizeof(Src) == 1 && vector)
        VerticalAreaSums8Sse2(reinterpret_cast<const uint8_t* const*>(fullRows), nFull,
                              reinterpret_cast<const uint8_t*>(p1), w1, reinterpret_cast<const uint8_t*>(p2), w2, F, V,
                              n);
    else
        VerticalAreaSums<Src>(fullRows, nFull, p1, w1, p2, w2, F, V, n);

    // Null partial rows read as zeros through a zero weight.
    const Src* q1 = p1 != nullptr ? p1 : firstRow;
    const Src* q2 = p2 != nullptr ? p2 : firstRow;
    const int32_t innerWeight = 256 * nFull + w1 + w2;
    const Span* spans = reinterpret_cast<const Span*>(m_spans.GetData());
    Dst* out = reinterpret_cast<Dst*>(row);
    for (int32_t i = 0; i < m_outputWidth; ++i) {
        const Span s = spans[i];
        const int32_t fw = s.firstWeight, lw = s.lastWeight;
        const int32_t e1 = PixelWeight(fw, w1), e2 = PixelWeight(fw, w2);
        const int32_t l1 = PixelWeight(lw, w1), l2 = PixelWeight(lw, w2);
        const int32_t weight = fw * nFull + e1 + e2 + (s.end - s.first - 1) * innerWeight +
                               (lw > 0 ? lw * nFull + l1 + l2 : 0);
        const double reciprocal = weight > 0 ? 1.0 / weight : 0.0;
        const int32_t a = s.first * channels, b = s.end * channels;
        for (int32_t c = 0; c < channels; ++c) {
            int32_t sum = EdgeSum(fw, F[a + c], e1, q1[a + c], e2, q2[a + c]);
            for (int32_t j = a + channels + c; j < b; j += channels)
                sum += V[j];
            if (lw > 0)
                sum += EdgeSum(lw, F[b + c], l1, q1[b + c], l2, q2[b + c]);
            int32_t q = 0;
            if (weight > 0)
                q = vector ? DivideByReciprocal(sum, reciprocal) : sum / weight;
            out[static_cast<int64_t>(i) * channels + c] = weight > 0 || !emptyIsZero ? ReduceOut<Src, Dst>(q)
                                                                                     : static_cast<Dst>(0);
        }
    }
    return true;
}

// ---------------------------------------------------------------- box averages

template <class Src, class Dst> bool OvkFZoom::BoxAverage(uint8_t* row)
{
    if (!FillWindow() || !BoxAverageRows<Src, Dst>(row, m_vector))
        return false;
    Advance();
    return true;
}

// One target row of the box average from the filled window.
template <class Src, class Dst> bool OvkFZoom::BoxAverageRows(uint8_t* row, bool vector)
{
    int32_t first, last;
    BoxRows(&first, &last);
    const int32_t channels = m_samplesPerPixel;
    const int32_t n = m_width * channels;
    const int32_t nRows = last - first + 1;
    ovkf_zoom_reduce::RowList<const Src*> list;
    const Src** rows = list.Reserve(nRows);
    if (rows == nullptr)
        return false;
    for (int32_t k = 0; k < nRows; ++k)
        rows[k] = reinterpret_cast<const Src*>(Line(first + k));
    int32_t* S = m_rowSums.GetData();
    if (sizeof(Src) == 1 && vector)
        VerticalBoxSums8Sse2(reinterpret_cast<const uint8_t* const*>(rows), nRows, S, n);
    else
        ovkf_zoom_reduce::VerticalBoxSums<Src>(rows, nRows, S, n);
    BoxAverageColumns<Src, Dst>(row, nRows, vector);
    return true;
}

// The target row of the box average from the vertical sums of nRows rows
// (m_rowSums).
template <class Src, class Dst> void OvkFZoom::BoxAverageColumns(uint8_t* row, int32_t nRows, bool vector)
{
    const int32_t channels = m_samplesPerPixel;
    const int32_t* S = m_rowSums.GetData();
    const Span* spans = reinterpret_cast<const Span*>(m_spans.GetData());
    Dst* out = reinterpret_cast<Dst*>(row);
    for (int32_t i = 0; i < m_outputWidth; ++i) {
        const Span s = spans[i];
        const int64_t count = static_cast<int64_t>(s.end - s.first) * nRows;
        const double reciprocal = 1.0 / static_cast<double>(count);
        const int32_t a = s.first * channels, b = s.end * channels;
        for (int32_t c = 0; c < channels; ++c) {
            int64_t sum = 0;
            for (int32_t j = a + c; j < b; j += channels)
                sum += S[j];
            const int32_t q = vector && count < (1 << 29) ? DivideByReciprocal(sum, reciprocal)
                                                          : static_cast<int32_t>(sum / count);
            out[static_cast<int64_t>(i) * channels + c] = ovkf_zoom_reduce::ReduceOut<Src, Dst>(q);
        }
    }
}

// ---------------------------------------------------------------- alpha-weighted averages

// 8-bit 4-channel pixels, alpha last: colour weighs by weight x alpha.
//
// Where every row of the window that weighs is opaque (alpha 255 across the
// row), weight x alpha is 255 x weight throughout: the colour is
// trunc(255 S / 255 W) = trunc(S / W) and the alpha 255 W / W = 255, which
// are the plain area and box averages of the four samples (a pixel of no
// weight gives 0 in both). Photographs are opaque, so their thumbnails take
// the plain kernels' row sums (vector form where the processor has it).
template <class Dst> bool OvkFZoom::AlphaAverage(uint8_t* row, bool box)
{
    using namespace ovkf_zoom_reduce;
    if (box && m_hasMmx)
        return BoxAlphaAverage<Dst>(row);
    if (!FillWindow())
        return false;
    int32_t first, top, last, bottom;
    if (box) {
        BoxRows(&first, &last);
        top = bottom = 1;
    } else {
        RowWeights(&first, &top, &last, &bottom);
    }
    bool opaque = true;
    for (int32_t k = first; opaque && k <= last; ++k)
        if (k < last || bottom > 0)
            opaque = RowOpaque4(Line(k), m_width);
    if (opaque) {
        const bool made = box ? BoxAverageRows<uint8_t, Dst>(row, m_hasMmx != 0)
                              : AreaAverageRows<uint8_t, Dst>(row, m_hasMmx != 0, true);
        if (!made)
            return false;
        Advance();
        return true;
    }
    // The rows with their weights: the first, the inner ones, the last (when
    // it weighs anything; the first row again when it is also row Y1).
    RowList<WeightedRow> list;
    WeightedRow* rows = list.Reserve(last - first + 2);
    if (rows == nullptr)
        return false;
    int32_t n = 0;
    for (int32_t k = first; k <= last; ++k) {
        const int32_t weight = k == first ? top : k == last ? bottom : box ? 1 : 256;
        if (weight > 0)
            rows[n++] = {Line(k), weight};
    }
    if (!box && last == first && bottom > 0)
        rows[n++] = {Line(last), bottom};
    const Span* spans = reinterpret_cast<const Span*>(m_spans.GetData());
    Dst* out = reinterpret_cast<Dst*>(row);
    for (int32_t i = 0; i < m_outputWidth; ++i)
        AlphaPixel(rows, n, &spans[i], box, 0, out + static_cast<int64_t>(i) * 4);
    Advance();
    return true;
}

// One target pixel of the alpha rules from the weighted rows, the source
// columns of its span (column j at 4 (j - base) bytes into each row).
template <class Dst>
void OvkFZoom::AlphaPixel(const void* weightedRows, int32_t n, const void* span, bool box, int32_t base, Dst* out)
{
    const ovkf_zoom_reduce::WeightedRow* rows = static_cast<const ovkf_zoom_reduce::WeightedRow*>(weightedRows);
    const Span s = *static_cast<const Span*>(span);
    const int32_t end = box || s.lastWeight == 0 ? s.end - 1 : s.end;
    int64_t weightSum = 0, alphaSum = 0, colour[3] = {0, 0, 0};
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t j = s.first; j <= end; ++j) {
            int32_t w = 1;
            if (!box) {
                const int32_t cw = j == s.first ? s.firstWeight : j == s.end ? s.lastWeight : 256;
                w = PixelWeight(cw, rows[r].weight);
            }
            const uint8_t* p = rows[r].line + 4 * (static_cast<int64_t>(j) - base);
            const int64_t wa = static_cast<int64_t>(w) * p[3];
            weightSum += w;
            alphaSum += wa;
            for (int c = 0; c < 3; ++c)
                colour[c] += wa * p[c];
        }
    }
    int32_t v[4] = {0, 0, 0, 0};
    if (alphaSum != 0) {
        for (int c = 0; c < 3; ++c)
            v[c] = static_cast<int32_t>(colour[c] / alphaSum);
        v[3] = static_cast<int32_t>(alphaSum / weightSum);
    }
    for (int c = 0; c < 4; ++c) {
        if (sizeof(Dst) == 2)
            out[c] = static_cast<Dst>(alphaSum != 0 ? (v[c] & 255) * 16 + 7 : 0);
        else
            out[c] = static_cast<Dst>(v[c]);
    }
}

// The box kernel with the alpha test in the vector form. The column sums of
// the window's rows (from the source straight, or from the window) give
// every target pixel whose pixels are all opaque (its alpha sum is 255 per
// pixel), which is the plain box average of its four samples; the other
// pixels take the alpha rules from their own source pixels.
template <class Dst> bool OvkFZoom::BoxAlphaAverage(uint8_t* row)
{
    using namespace ovkf_zoom_reduce;
    int32_t boxFirst, boxLast;
    BoxRows(&boxFirst, &boxLast);
    const int32_t nRows = boxLast - boxFirst + 1;
    const double top = floor(m_yPos) + boxFirst;
    int32_t* S = m_rowSums.GetData();
    bool opaque = false;
    const bool direct = m_rowSumsFunc != nullptr && m_rowPixelsFunc != nullptr && top > -1.0e9 && top < 1.0e9 &&
                        m_rowSumsFunc(m_rowSumsContext, static_cast<int32_t>(top), nRows, S, &opaque);
    RowList<const uint8_t*> lines;
    const uint8_t** rows = nullptr;
    if (!direct) {
        if (!FillWindow())
            return false;
        rows = lines.Reserve(nRows);
        if (rows == nullptr)
            return false;
        for (int32_t k = 0; k < nRows; ++k)
            rows[k] = Line(boxFirst + k);
        opaque = VerticalBoxSumsOpaque8Sse2(rows, nRows, S, m_width * 4);
    }
    BoxAverageColumns<uint8_t, Dst>(row, nRows, true);
    if (!opaque) {
        RowList<WeightedRow> list;
        WeightedRow* weighted = list.Reserve(nRows);
        if (weighted == nullptr)
            return false;
        const Span* spans = reinterpret_cast<const Span*>(m_spans.GetData());
        Dst* out = reinterpret_cast<Dst*>(row);
        for (int32_t i = 0; i < m_outputWidth; ++i) {
            const Span s = spans[i];
            int64_t alpha = 0;
            for (int32_t j = s.first; j < s.end; ++j)
                alpha += S[4 * j + 3];
            if (alpha == int64_t(255) * nRows * (s.end - s.first))
                continue;
            int32_t base = 0;
            if (direct) {
                // The pixels of this span only, row after row.
                const int32_t w = s.end - s.first;
                uint8_t* pixels = m_spanPixels.SetSize(4 * w * nRows, 1);
                if (pixels == nullptr ||
                    !m_rowPixelsFunc(m_rowSumsContext, static_cast<int32_t>(top), nRows, s.first, s.end, pixels))
                    return false;
                for (int32_t k = 0; k < nRows; ++k)
                    weighted[k] = {pixels + static_cast<size_t>(k) * 4 * w, 1};
                base = s.first;
            } else {
                for (int32_t k = 0; k < nRows; ++k)
                    weighted[k] = {rows[k], 1};
            }
            AlphaPixel(weighted, nRows, &spans[i], true, base, out + static_cast<int64_t>(i) * 4);
        }
    }
    Advance();
    return true;
}

bool OvkFZoom::RowAreaAverageAlpha(uint8_t* row)
{
    return m_outputNarrow ? AlphaAverage<uint8_t>(row, false) : AlphaAverage<uint16_t>(row, false);
}

bool OvkFZoom::RowBoxAverageAlpha(uint8_t* row)
{
    return m_outputNarrow ? AlphaAverage<uint8_t>(row, true) : AlphaAverage<uint16_t>(row, true);
}

// ---------------------------------------------------------------- double-precision area averages

template <class Src, class Dst> bool OvkFZoom::AreaAverageExact(uint8_t* row)
{
    if (!FillWindow())
        return false;
    const double Y0 = floor(m_yPos);
    const double y1 = m_yPos + m_yStep;
    const double Y1 = floor(y1);
    const double top = 1.0 - (m_yPos - Y0), bottom = y1 - Y1;
    const int32_t last = static_cast<int32_t>(Y1 - Y0);
    const int32_t channels = m_samplesPerPixel;
    const int32_t W = m_width;
    const Span* spans = reinterpret_cast<const Span*>(m_spans.GetData());
    const double* cw = m_columnWeightsExact.GetData();
    double* acc = m_accumulatorExact.GetData();
    const int32_t stride = channels + 1;
    memset(acc, 0, sizeof(double) * static_cast<size_t>(stride) * m_outputWidth);
    for (int32_t k = 0; k <= last; ++k) {
        const double rw = k == 0 ? top : k == last ? bottom : 1.0;
        if (k == last && k != 0 && !(bottom > 0.0))
            break;
        const Src* line = reinterpret_cast<const Src*>(Line(k));
        for (int32_t i = 0; i < m_outputWidth; ++i) {
            const Span s = spans[i];
            double* a = acc + static_cast<int64_t>(i) * stride;
            const double lastWeight = s.end < W ? 1.0 - cw[s.end] : 0.0;
            const int32_t end = lastWeight > 0.0 ? s.end : s.end - 1;
            for (int32_t j = s.first; j <= end; ++j) {
                const double c = j == s.first ? cw[j] : j == s.end ? lastWeight : 1.0;
                const double w = rw * c;
                const Src* p = line + static_cast<int64_t>(j) * channels;
                for (int32_t ch = 0; ch < channels; ++ch)
                    a[ch] += w * p[ch];
                a[channels] += w;
            }
        }
    }
    Dst* out = reinterpret_cast<Dst*>(row);
    for (int32_t i = 0; i < m_outputWidth; ++i) {
        const double* a = acc + static_cast<int64_t>(i) * stride;
        for (int32_t ch = 0; ch < channels; ++ch) {
            const double v = a[channels] > 0.0 ? a[ch] / a[channels] : 0.0;
            const int32_t q = v > 0.0 ? static_cast<int32_t>(v < 2.0e9 ? v : 2.0e9) : 0;
            out[static_cast<int64_t>(i) * channels + ch] = ovkf_zoom_reduce::ReduceOut<Src, Dst>(q);
        }
    }
    Advance();
    return true;
}

// ---------------------------------------------------------------- the kernels by depth

// The area, box and double-precision averages in the depths of the source
// and the target (each kernel index stands for its depths and channels).
template <class Src, class Dst> bool OvkFZoom::Average(uint8_t* row, int kind)
{
    switch (kind) {
    case 0:
        return AreaAverage<Src, Dst>(row);
    case 1:
        return BoxAverage<Src, Dst>(row);
    default:
        return AreaAverageExact<Src, Dst>(row);
    }
}

bool OvkFZoom::AverageByDepth(uint8_t* row, int kind)
{
    if (m_sourceNarrow)
        return m_outputNarrow ? Average<uint8_t, uint8_t>(row, kind) : Average<uint8_t, uint16_t>(row, kind);
    return m_outputNarrow ? Average<uint16_t, uint8_t>(row, kind) : Average<uint16_t, uint16_t>(row, kind);
}

// Kernels 7, 11 and 15 share this body, as 8, 12 and 16 and as 13 and 14
// do: the same arithmetic in the set-up's depths and channel count.
bool OvkFZoom::RowAreaAverage(uint8_t* row)
{
    return AverageByDepth(row, 0);
}

bool OvkFZoom::RowBoxAverage(uint8_t* row)
{
    return AverageByDepth(row, 1);
}

bool OvkFZoom::RowAreaAverageExact(uint8_t* row)
{
    return AverageByDepth(row, 2);
}

// ---------------------------------------------------------------- exact halving

// Target row i from window lines 0 and 1, target column j from source
// columns 2j and 2j + 1. The packed-average form (8-bit targets on
// processors with the SSE integer instructions) averages with rounding twice;
// the other form truncates the mean of the four samples.
bool OvkFZoom::RowHalve(uint8_t* row)
{
    if (!FillWindow())
        return false;
    const int32_t channels = m_samplesPerPixel;
    const uint8_t* a = Line(0);
    const uint8_t* b = Line(1);
    const int32_t W = m_width, Wt = m_outputWidth;
    // Columns past the source (explicit steps) repeat its last pixel.
    const int32_t whole = 2 * Wt <= W ? Wt : W / 2;
    if (m_vector) {
        uint8_t* mean = reinterpret_cast<uint8_t*>(m_columnSums.GetData());
        AverageRowsSse2(a, b, mean, 2 * whole * channels);
        if (channels == 4) {
            AveragePixelPairs4Sse2(mean, row, whole);
        } else {
            for (int32_t j = 0; j < whole; ++j)
                for (int32_t c = 0; c < channels; ++c)
                    row[j * channels + c] = static_cast<uint8_t>(
                        (mean[2 * j * channels + c] + mean[(2 * j + 1) * channels + c] + 1) >> 1);
        }
        for (int32_t j = whole; j < Wt; ++j)
            for (int32_t c = 0; c < channels; ++c) {
                const int32_t x0 = 2 * j < W ? 2 * j : W - 1, x1 = 2 * j + 1 < W ? 2 * j + 1 : W - 1;
                const int32_t m0 = (a[x0 * channels + c] + b[x0 * channels + c] + 1) >> 1;
                const int32_t m1 = (a[x1 * channels + c] + b[x1 * channels + c] + 1) >> 1;
                row[j * channels + c] = static_cast<uint8_t>((m0 + m1 + 1) >> 1);
            }
    } else {
        uint16_t* wide = reinterpret_cast<uint16_t*>(row);
        for (int32_t j = 0; j < Wt; ++j)
            for (int32_t c = 0; c < channels; ++c) {
                const int32_t x0 = 2 * j < W ? 2 * j : W - 1, x1 = 2 * j + 1 < W ? 2 * j + 1 : W - 1;
                const int32_t s = a[x0 * channels + c] + a[x1 * channels + c] + b[x0 * channels + c] +
                                  b[x1 * channels + c];
                if (m_outputNarrow)
                    row[j * channels + c] = static_cast<uint8_t>(s >> 2);
                else
                    wide[j * channels + c] = static_cast<uint16_t>((s >> 2) * 16 + 7);
            }
    }
    Advance();
    return true;
}
