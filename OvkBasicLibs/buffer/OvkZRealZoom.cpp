// The real-position sampler. One call: read the neighbourhood (6 x 6 or
// 2 x 2 pixels), interpolate each column down to the row position (alpha
// first, since it decides how the colour is weighted), then interpolate the
// column results across to the column position.
#include "OvkZRealZoom.h"

#include <math.h>
#include <new>
#include <stdlib.h>

#include "OvkZTccb.h"

namespace {
namespace ovkz_real_zoom {

// 32-bit signed arithmetic as the coefficients are defined: products wrap
// as they would in a 32-bit register (no undefined overflow on extreme
// 16-bit samples), divisions truncate toward zero.
inline int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

struct PathTraits8 {
    static const int32_t kSmooth = 32;
    static const int32_t kMax = 255;
    static const bool kWide = false;
};
struct PathTraits16 {
    static const int32_t kSmooth = 512;
    static const int32_t kMax = 4095;
    static const bool kWide = true;
};

inline int64_t Linear(int64_t l, int64_t r, int32_t f)
{
    return l == r ? l : (l * (1024 - f) + r * f) / 1024;
}

// Colour between two samples whose alphas differ: each side weighs by its
// alpha, so a transparent side lends no colour.
inline int64_t AlphaWeighted(int64_t l, int64_t r, int64_t aL, int64_t aR, int32_t f)
{
    const int64_t wl = aL * (1024 - f);
    const int64_t wr = aR * f;
    if (l == r)
        return l;
    if (wl == 0)
        return r;
    if (wr == 0)
        return l;
    return (wl * l + wr * r) / (wl + wr);
}

// The interpolation of one channel's n samples (6 or 2) at f. For the alpha
// channel (which comes first) it sets the uniform flag and the two alpha
// samples at the interval's ends that the colour channels then use.
template <typename Traits>
int64_t InterpolateChannel(const int32_t* s, int n, bool alpha, bool* uniform, int64_t* aL, int64_t* aR, int32_t f,
                           OvkZRealZoom* spline)
{
    const int i0 = n == 6 ? 2 : 0;
    const int64_t l = s[i0], r = s[i0 + 1];
    if (alpha) {
        bool equal = true;
        for (int k = 1; k < n; ++k)
            equal = equal && s[k] == s[0];
        *uniform = equal;
        *aL = l;
        *aR = r;
    }
    if (!alpha && !*uniform)
        return AlphaWeighted(l, r, *aL, *aR, f);
    if (n != 6 || OvkZRealZoom::IsSmooth(s, Traits::kSmooth))
        return Linear(l, r, f);
    if (!spline->SetSource(s))
        return Linear(l, r, f);  // no memory for the spline's arrays: the straight line
    const int32_t v = Traits::kWide ? spline->Evaluate64(f) : spline->Evaluate(f);
    return v < 1 ? 0 : v;
}

template <typename Traits, typename T> void SampleBlock(const T* block, int size, int32_t fx, int32_t fy, T out[4])
{
    const int n = size == 6 ? 6 : 2;
    OvkZRealZoom spline;  // working storage of this call
    int64_t column[6][4];
    int32_t samples[6];

    // Down the columns, alpha first.
    for (int c = 0; c < n; ++c) {
        bool uniform = false;
        int64_t aL = 0, aR = 0;
        for (int ch = 3; ch >= 0; --ch) {
            for (int r = 0; r < n; ++r)
                samples[r] = block[(r * n + c) * 4 + ch];
            column[c][ch] = InterpolateChannel<Traits>(samples, n, ch == 3, &uniform, &aL, &aR, fy, &spline);
        }
    }
    // Across the row of column results.
    bool uniform = false;
    int64_t aL = 0, aR = 0;
    for (int ch = 3; ch >= 0; --ch) {
        for (int c = 0; c < n; ++c) {
            const int64_t v = column[c][ch];
            samples[c] = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
        }
        int64_t v = InterpolateChannel<Traits>(samples, n, ch == 3, &uniform, &aL, &aR, fx, &spline);
        if (v > Traits::kMax)
            v = Traits::kMax;
        if (v < 0)
            v = 0;
        out[ch] = static_cast<T>(v);
    }
}

// Integer position and fraction in 1/1,024 (the position rounded toward
// minus infinity).
void SplitPosition(double v, int32_t* whole, int32_t* fraction)
{
    const double f = floor(v);
    *whole = static_cast<int32_t>(f);
    const int32_t q = static_cast<int32_t>((v - f) * 1024.0);
    *fraction = q < 0 ? 0 : q > 1023 ? 1023 : q;
}

template <typename Traits, typename T> int ZoomBuffer(double x, double y, void* out, OvkZTccb* buffer, int mode)
{
    // Positions far outside the 32-bit pixel range have no neighbourhood.
    if (buffer == nullptr || out == nullptr || !(fabs(x) < 2.0e9) || !(fabs(y) < 2.0e9))
        return 1;
    int32_t X, Y, fx, fy;
    SplitPosition(y, &Y, &fy);
    SplitPosition(x, &X, &fx);
    const int size = mode == 1 ? 6 : 2;
    const int32_t back = mode == 1 ? 2 : 0;
    // Pixels outside the image rectangle come from the fill tile.
    T block[6 * 6 * 4];
    const OvkZRect area(X - back, Y - back, X - back + size, Y - back + size);
    if (buffer->ReadRect(area, OvkZRect(0, 0, size, size), block, OvkZArraySize(size, size)) != kOvkOk)
        return 1;
    SampleBlock<Traits, T>(block, size, fx, fy, static_cast<T*>(out));
    return 0;
}

}  // namespace ovkz_real_zoom
}  // namespace

OvkZRealZoom::~OvkZRealZoom()
{
    FreeTables();
}

bool OvkZRealZoom::SetSource(const int32_t* points)
{
    if (!m_allocated) {
        m_differences = static_cast<int32_t*>(malloc(6 * sizeof(int32_t)));
        m_elimination = static_cast<int32_t*>(malloc(6 * sizeof(int32_t)));
        if (m_differences == nullptr || m_elimination == nullptr) {
            FreeTables();
            return false;
        }
        m_allocated = 1;
    }
    m_points = points;
    UpdateCoefficients();
    return true;
}

void OvkZRealZoom::UpdateCoefficients()
{
    using namespace ovkz_real_zoom;
    if (!m_allocated || m_points == nullptr)
        return;
    const int32_t* p = m_points;
    int32_t* D = m_differences;
    int32_t* E = m_elimination;
    for (int k = 1; k <= 5; ++k)
        D[k] = Wrap((int64_t(p[k]) - p[k - 1]) * 128);
    E[1] = Wrap(int64_t(D[2]) - D[1]);
    int32_t A = Wrap(int64_t(D[3]) - E[1] / 4 - D[2]);
    E[2] = A;
    int32_t G = Wrap(int64_t(D[4]) - Wrap(int64_t(A) * 17) / 64 - D[3]);
    E[3] = G;
    const int32_t e = Wrap(Wrap(int64_t(D[5]) - Wrap(int64_t(G) * 17) / 64 - D[4]) * int64_t(64)) / 239;
    E[4] = e;
    G = Wrap((int64_t(G) - e) * 64) / 239;
    A = Wrap((int64_t(A) - G) * 4) / 15;
    E[5] = A;
    m_c3 = Wrap(int64_t(G) - A);
    m_c2 = Wrap(int64_t(A) * 384);
    m_c1 = Wrap((int64_t(D[3]) - 2 * int64_t(A) - G) * 128);
}

int32_t OvkZRealZoom::Evaluate(int32_t fraction) const
{
    using namespace ovkz_real_zoom;
    const int32_t t = fraction / 8;
    const int32_t inner = Wrap(int64_t(t) * Wrap(m_c2 + int64_t(Wrap(int64_t(m_c3) * t)))) / 128;
    const int32_t outer = Wrap(int64_t(t) * Wrap(int64_t(m_c1) + inner)) / 2097152;
    return Wrap(int64_t(m_points ? m_points[2] : 0) + outer);
}

int32_t OvkZRealZoom::Evaluate64(int32_t fraction) const
{
    const int64_t t = fraction / 8;
    const int64_t inner = (t * (m_c2 + m_c3 * t)) / 128;
    const int64_t outer = (t * (m_c1 + inner)) / 2097152;
    return ovkz_real_zoom::Wrap((m_points ? m_points[2] : 0) + outer);
}

bool OvkZRealZoom::IsSmooth(const int32_t* s, int32_t threshold)
{
    const int32_t d[9] = {s[0] - s[1], s[1] - s[2], s[2] - s[3], s[3] - s[4], s[4] - s[5],
                          s[0] - s[2], s[1] - s[3], s[2] - s[4], s[3] - s[5]};
    for (int32_t v : d)
        if (v < -threshold || v > threshold)
            return false;
    return true;
}

void OvkZRealZoom::FreeTables()
{
    free(m_differences);
    free(m_elimination);
    m_differences = nullptr;
    m_elimination = nullptr;
    m_points = nullptr;
    m_allocated = 0;
}

void OvkZRealZoom::SampleBlock32(const uint8_t* block, int size, int32_t fx, int32_t fy, uint8_t out[4])
{
    ovkz_real_zoom::SampleBlock<ovkz_real_zoom::PathTraits8, uint8_t>(block, size, fx, fy, out);
}

void OvkZRealZoom::SampleBlock64(const uint16_t* block, int size, int32_t fx, int32_t fy, uint16_t out[4])
{
    ovkz_real_zoom::SampleBlock<ovkz_real_zoom::PathTraits16, uint16_t>(block, size, fx, fy, out);
}

int OvkZRealZoom::ZoomTccb(double x, double y, void* out, OvkZTccb* buffer, int mode)
{
    if (buffer != nullptr && buffer->GetPixelSize() == 8)
        return ZoomTccb16(x, y, out, buffer, mode);
    return ovkz_real_zoom::ZoomBuffer<ovkz_real_zoom::PathTraits8, uint8_t>(x, y, out, buffer, mode);
}

int OvkZRealZoom::ZoomTccb16(double x, double y, void* out, OvkZTccb* buffer, int mode)
{
    if (buffer != nullptr && buffer->GetPixelSize() != 8)
        return 1;  // the block would be read as 8-byte pixels
    return ovkz_real_zoom::ZoomBuffer<ovkz_real_zoom::PathTraits16, uint16_t>(x, y, out, buffer, mode);
}

OvkZAreaBase::~OvkZAreaBase()
{
    m_spline.FreeTables();
}
