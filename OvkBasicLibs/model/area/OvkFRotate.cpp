// The rotation operation: set-up, loading the source, and the four kernels.
//
// Target pixel (x, y), with dx = x - c/2 and dy = y - c/2, reads the source at
//   sx = cx + dx cos(-theta) + dy sin(-theta),
//   sy = cy - dx sin(-theta) + dy cos(-theta).
// Below a side of 65,536 this runs in integers: the factors in 1/1,024,
// positions in 1/32,768 pixel (dx and dy in steps of 32); the integer part is
// the floor, the fraction the remainder in 1/1,024 (adaptive kernels) or
// 1/32,768 (bilinear). Larger sides use doubles with the same floor and
// fractions.
#include "OvkFRotate.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "OvkFAreaLocal.h"

using namespace ovk_zoom;

namespace {
namespace ovkf_rotate {

const double kRadiansPerDegree = 0.017453292519943295;
const int64_t kMaxSide = INT32_MAX / 16;

// Linear between a and b, or weighted by the alphas at both ends when they
// differ (16-bit weights divided by 4,096).
inline int32_t ColourValue(int32_t a, int32_t b, int32_t alphaA, int32_t alphaB, int32_t f, bool wide)
{
    if (alphaA == alphaB)
        return LinearValue(a, b, f);
    return AlphaWeightedValue(a, b, alphaA, alphaB, f, wide ? 4096 : 1);
}

// Six samples at fraction f: the spline where they have an edge (and the
// caller allows it), else linear.
inline int32_t SixValue(const int32_t* s, int32_t f, bool wide, bool allowSpline, OvkZRealZoom* spline)
{
    if (allowSpline && !OvkZRealZoom::IsSmooth(s, wide ? 512 : 32) && spline->SetSource(s))
        return SplineValue(*spline, f, wide);
    return LinearValue(s[2], s[3], f);
}

template <class T> inline T Store(int64_t v)
{
    const int64_t top = sizeof(T) == 1 ? 255 : 65535;
    return static_cast<T>(v < 0 ? 0 : v > top ? top : v);
}

}  // namespace ovkf_rotate
}  // namespace

OvkFRotate::OvkFRotate() { }

OvkFRotate::~OvkFRotate()
{
    FreeCache();
}

void OvkFRotate::FreeCache()
{
    if (m_cache != nullptr) {
        for (int32_t i = 0; i < m_cacheRows; ++i)
            free(m_cache[i]);
        free(m_cache);
    }
    BorrowRows(nullptr, 0);
    m_cache = nullptr;
    m_cacheRows = 0;
    m_loaded = false;
}

double OvkFRotate::AngleToRadians(double degrees)
{
    using namespace ovkf_rotate;
    double b = fmod(fabs(degrees), 360.0);
    while (b > 180.0)
        b -= 360.0;
    return b * (degrees > 0 ? 1.0 : -1.0) * kRadiansPerDegree;
}

int32_t OvkFRotate::DiagonalLength(int32_t width, int32_t height)
{
    const double d = ceil(sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height));
    return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

OvkZResult OvkFRotate::GetDefaultParameter(void* block)
{
    const OvkZResult r = OvkFAreaBase::GetDefaultParameter(block);
    if (r == kOvkOk)
        static_cast<OvkFAreaParamBlock*>(block)->mode |= 8;
    return r;
}

OvkZResult OvkFRotate::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                             void* block)
{
    using namespace ovkf_rotate;
    if (block == nullptr || description == nullptr)
        return kOvkFErrGeneral;
    const OvkFAreaParamBlock* request = static_cast<const OvkFAreaParamBlock*>(block);
    // A failed set-up leaves nothing to turn: no rows, no side.
    FreeCache();
    m_side = 0;
    // The base measures the source as it is; the side follows below.
    m_request = *request;
    m_request.outputWidth = -1;
    m_request.scale = 1.0;
    m_request.xStep = m_request.yStep = -1.0;
    const OvkZResult r = OvkFAreaBase::Setup(description, nullptr, pull, &m_request);
    if (r != kOvkOk)
        return r;

    m_angle = request->angle;
    m_theta = AngleToRadians(m_angle);
    const int64_t side = request->outputWidth == -1 ? DiagonalLength(m_width, m_height) : request->outputWidth;
    m_cx = m_width / 2.0 + request->centerOffsetX;
    m_cy = m_height / 2.0 + request->centerOffsetY;
    if (side < 1 || side > kMaxSide || !(fabs(m_cx) < 1.0e9) || !(fabs(m_cy) < 1.0e9) || !(fabs(m_angle) < 1.0e15))
        return kOvkFErrGeneral;
    m_side = static_cast<int32_t>(side);
    m_outputWidth = m_outputHeight = m_side;
    m_outputDescription = out;
    FillOutputDescription(out);

    m_mode = request->mode;
    switch (m_mode) {
    case 0:
        m_bilinear = false;
        m_alphaAware = false;
        break;
    case 2:
        m_bilinear = false;
        m_alphaAware = true;
        break;
    case 8:
        m_bilinear = true;
        m_alphaAware = false;
        break;
    case 10:
        m_bilinear = true;
        m_alphaAware = true;
        break;
    default:
        break;  // the previous choice stays
    }

    m_sin = sin(-m_theta);
    m_cos = cos(-m_theta);
    m_sin1024 = static_cast<int32_t>(m_sin * 1024.0);
    m_cos1024 = static_cast<int32_t>(m_cos * 1024.0);
    m_half = m_side / 2.0;
    m_cx32768 = static_cast<int64_t>(m_cx * 32768.0);
    m_cy32768 = static_cast<int64_t>(m_cy * 32768.0);
    m_half32 = static_cast<int64_t>(m_half * 32.0);
    m_fixed = m_side < 65536;
    const int shift = m_bilinear ? 15 : 10;
    m_boundX = static_cast<int64_t>(m_width) << shift;
    m_boundY = static_cast<int64_t>(m_height) << shift;
    for (int c = 0; c < 4; ++c)
        m_background[c] = m_sourceNarrow ? m_fill[c] : m_fill16[c];
    FreeCache();
    return kOvkOk;
}

bool OvkFRotate::LoadSource()
{
    if (m_loaded)
        return true;
    FreeCache();
    if (m_pull == nullptr || m_height < 1)
        return false;
    m_cache = static_cast<uint8_t**>(calloc(static_cast<size_t>(m_height), sizeof(uint8_t*)));
    if (m_cache == nullptr)
        return false;
    m_cacheRows = m_height;
    for (int32_t y = 0; y < m_height; ++y) {
        m_cache[y] = static_cast<uint8_t*>(malloc(static_cast<size_t>(m_stride)));
        if (m_cache[y] == nullptr) {
            FreeCache();
            return false;
        }
    }
    BorrowRows(m_cache, m_cacheRows);
    for (int32_t y = 0; y < m_height; ++y)
        if (m_pull(m_context, m_cache[y]) != kOvkOk) {
            FreeCache();
            return false;
        }
    m_loaded = true;
    return true;
}

OvkZResult OvkFRotate::ProcessRow(void* context, void* row)
{
    OvkFAreaBase::ProcessRow(context, row);
    if (m_side < 1)
        return kOvkFErrGeneral;  // not set up
    if (!LoadSource())
        return kOvkFErrSourceLoad;
    if (row == nullptr || m_rowsDone >= m_side)
        return kOvkFErrGeneral;
    if (m_sourceNarrow)
        MakeRow(static_cast<uint8_t*>(row));
    else
        MakeRow(static_cast<uint16_t*>(row));
    ++m_rowsDone;
    return kOvkOk;
}

OvkZResult OvkFRotate::End()
{
    return OvkFAreaBase::End();
}

// One target row: position each pixel, then the kernel.
template <class T> void OvkFRotate::MakeRow(T* row)
{
    const int32_t channels = m_samplesPerPixel;
    const int64_t y = m_rowsDone;
    if (m_fixed) {
        const int64_t dy = y * 32 - m_half32;
        int64_t sx = m_cx32768 - m_half32 * m_cos1024 + dy * m_sin1024;
        int64_t sy = m_cy32768 + m_half32 * m_sin1024 + dy * m_cos1024;
        const int64_t stepX = 32 * static_cast<int64_t>(m_cos1024), stepY = -32 * static_cast<int64_t>(m_sin1024);
        for (int32_t x = 0; x < m_side; ++x, sx += stepX, sy += stepY) {
            if (m_bilinear && !(m_alphaAware && channels == 4))
                MakePixel(sx >> 15, sy >> 15, static_cast<int32_t>(sx & 32767), static_cast<int32_t>(sy & 32767),
                          row + static_cast<int64_t>(x) * channels);
            else
                MakePixel(sx >> 15, sy >> 15, static_cast<int32_t>((sx >> 5) & 1023),
                          static_cast<int32_t>((sy >> 5) & 1023), row + static_cast<int64_t>(x) * channels);
        }
    } else {
        const double dy = y - m_half;
        for (int32_t x = 0; x < m_side; ++x) {
            const double dx = x - m_half;
            const double sx = m_cx + dx * m_cos + dy * m_sin;
            const double sy = m_cy - dx * m_sin + dy * m_cos;
            const double X = floor(sx), Y = floor(sy);
            const double scale = m_bilinear && !(m_alphaAware && channels == 4) ? 32768.0 : 1024.0;
            MakePixel(static_cast<int64_t>(X), static_cast<int64_t>(Y), static_cast<int32_t>((sx - X) * scale),
                      static_cast<int32_t>((sy - Y) * scale), row + static_cast<int64_t>(x) * channels);
        }
    }
}

// One target pixel from source position (X, Y) + fractions.
template <class T> void OvkFRotate::MakePixel(int64_t X, int64_t Y, int32_t fx, int32_t fy, T* out)
{
    using namespace ovkf_rotate;
    const int32_t channels = m_samplesPerPixel;
    const bool wide = sizeof(T) == 2;
    const bool bilinearPlain = m_bilinear && !(m_alphaAware && channels == 4);
    const bool outside = bilinearPlain ? (X + 1 < 0 || Y + 1 < 0 || X > m_width || Y > m_height)
                                       : (X + 1 < 0 || Y + 1 < 0 || X >= m_width || Y >= m_height);
    if (outside) {
        for (int32_t c = 0; c < channels; ++c)
            out[c] = static_cast<T>(m_background[c]);
        return;
    }
    auto sample = [&](int64_t x, int64_t y, int32_t c) -> int32_t {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return m_background[c];
        return reinterpret_cast<const T*>(m_cache[y])[x * channels + c];
    };

    if (bilinearPlain) {
        const int64_t gx = 32768 - fx, gy = 32768 - fy;
        const int64_t w00 = gx * gy / 32768, w10 = fx * gy / 32768, w01 = gx * fy / 32768,
                      w11 = int64_t(fx) * fy / 32768;
        for (int32_t c = 0; c < channels; ++c) {
            const int64_t v = w00 * sample(X, Y, c) + w10 * sample(X + 1, Y, c) + w01 * sample(X, Y + 1, c) +
                              w11 * sample(X + 1, Y + 1, c);
            out[c] = Store<T>(v >> 15);
        }
        return;
    }
    if (m_bilinear) {
        // Alpha-aware bilinear: each column down, then across; alpha first.
        const int32_t aTL = sample(X, Y, 3), aBL = sample(X, Y + 1, 3);
        const int32_t aTR = sample(X + 1, Y, 3), aBR = sample(X + 1, Y + 1, 3);
        const int32_t left = (aTL * (1024 - fy) + aBL * fy) / 1024, right = (aTR * (1024 - fy) + aBR * fy) / 1024;
        out[3] = Store<T>((left * (1024 - fx) + right * fx) / 1024);
        for (int32_t c = 2; c >= 0; --c) {
            const int32_t l = ColourValue(sample(X, Y, c), sample(X, Y + 1, c), aTL, aBL, fy, wide);
            const int32_t r = ColourValue(sample(X + 1, Y, c), sample(X + 1, Y + 1, c), aTR, aBR, fy, wide);
            out[c] = Store<T>(ColourValue(l, r, left, right, fx, wide));
        }
        return;
    }

    // Adaptive: a 6 x 6 neighbourhood, the six columns down at fy, then across at fx.
    OvkZRealZoom& spline = GetSpline();
    int32_t s[6], v[6];
    if (!(m_alphaAware && channels == 4)) {
        for (int32_t c = 0; c < channels; ++c) {
            for (int k = 0; k < 6; ++k) {
                for (int t = 0; t < 6; ++t)
                    s[t] = sample(X - 2 + k, Y - 2 + t, c);
                v[k] = SixValue(s, fy, wide, true, &spline);
            }
            out[c] = Store<T>(SixValue(v, fx, wide, true, &spline));
        }
        return;
    }
    // Alpha-aware adaptive: alpha first, recording each column's two middle
    // alphas and whether its six alphas are equal. A colour takes the spline
    // only where the alphas it spans are all equal: down a column, that
    // column's six; across, the six results of the columns. (Deciding every
    // column by the rightmost column's alphas let the colour of transparent
    // pixels run into visible ones.)
    int32_t alphaA[6], alphaB[6], alphaV[6];
    bool equal[6];
    for (int k = 0; k < 6; ++k) {
        for (int t = 0; t < 6; ++t)
            s[t] = sample(X - 2 + k, Y - 2 + t, 3);
        alphaA[k] = s[2];
        alphaB[k] = s[3];
        equal[k] = true;
        for (int t = 1; t < 6; ++t)
            equal[k] = equal[k] && s[t] == s[0];
        alphaV[k] = SixValue(s, fy, wide, true, &spline);
    }
    bool across = true;
    for (int k = 1; k < 6; ++k)
        across = across && alphaV[k] == alphaV[0];
    out[3] = Store<T>(SixValue(alphaV, fx, wide, true, &spline));
    for (int32_t c = 2; c >= 0; --c) {
        for (int k = 0; k < 6; ++k) {
            for (int t = 0; t < 6; ++t)
                s[t] = sample(X - 2 + k, Y - 2 + t, c);
            if (equal[k] && !OvkZRealZoom::IsSmooth(s, wide ? 512 : 32) && spline.SetSource(s))
                v[k] = SplineValue(spline, fy, wide);
            else
                v[k] = ColourValue(s[2], s[3], alphaA[k], alphaB[k], fy, wide);
        }
        if (across && !OvkZRealZoom::IsSmooth(v, wide ? 512 : 32) && spline.SetSource(v))
            out[c] = Store<T>(SplineValue(spline, fx, wide));
        else
            out[c] = Store<T>(ColourValue(v[2], v[3], alphaV[2], alphaV[3], fx, wide));
    }
}

const void* OvkFRotate::GetPixelAt(int32_t x, int32_t y)
{
    if (m_side < 1 || !LoadSource())
        return nullptr;
    // Positions in 1/32,768 whatever the mode; the outside rule and the
    // weights of the bilinear kernel.
    const int64_t dx = static_cast<int64_t>(x) * 32 - m_half32, dy = static_cast<int64_t>(y) * 32 - m_half32;
    const int64_t sx = m_cx32768 + dx * m_cos1024 + dy * m_sin1024;
    const int64_t sy = m_cy32768 - dx * m_sin1024 + dy * m_cos1024;
    const int64_t X = sx >> 15, Y = sy >> 15;
    if (X + 1 < 0 || Y + 1 < 0 || X > m_width || Y > m_height)
        return nullptr;
    const bool bilinear = m_bilinear, alpha = m_alphaAware;
    m_bilinear = true;
    m_alphaAware = false;
    if (m_sourceNarrow)
        MakePixel(X, Y, static_cast<int32_t>(sx & 32767), static_cast<int32_t>(sy & 32767),
                  reinterpret_cast<uint8_t*>(m_pixel));
    else
        MakePixel(X, Y, static_cast<int32_t>(sx & 32767), static_cast<int32_t>(sy & 32767), m_pixel);
    m_bilinear = bilinear;
    m_alphaAware = alpha;
    return m_pixel;
}
