// The first raw stage: a weighted difference of each raw sample and one
// neighbour, or the green balance of mode 4 against the sums of the red and
// blue neighbours. Rows mirror at the picture's top and bottom.
#include "OvkFDevelopRawStages.h"

#include <emmintrin.h>
#include <string.h>

#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"
#include "OvkFDevelopVector.h"

namespace {
namespace ovkf_develop_tmc {

// The saturation limit of mode 4: 32 below the working white of 4087.
constexpr int32_t kGreenLimit = 4055;

inline uint16_t WeightedDifference(int32_t s, int32_t n, int32_t k)
{
    return OvkFDevelopMath::ClampU16((int64_t(256 + k) * s - int64_t(k) * n) / 256);
}

inline void PutGrey(uint16_t* out, int32_t x, uint16_t v)
{
    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
}

// The coefficients the SSE2 form takes: 256 + k and -k fit 16 bits, and
// (256 + k) s - k n lies inside the int32 range for all samples.
constexpr int32_t kVectorLow = -32767;
constexpr int32_t kVectorHigh = 32511;

// Word 0 of pixels 0 .. 7 at p.
inline __m128i GatherEight(const uint16_t* p)
{
    __m128i v = _mm_cvtsi32_si128(p[0]);
    v = _mm_insert_epi16(v, p[3], 1);
    v = _mm_insert_epi16(v, p[6], 2);
    v = _mm_insert_epi16(v, p[9], 3);
    v = _mm_insert_epi16(v, p[12], 4);
    v = _mm_insert_epi16(v, p[15], 5);
    v = _mm_insert_epi16(v, p[18], 6);
    return _mm_insert_epi16(v, p[21], 7);
}

// WeightedDifference(s[3 i], n[3 i], k) written grey to pixel i of out for
// i from 0, eight pixels at a time in SSE2; answers the pixels done. The
// samples enter the 16-bit multiply-add less 32768 and 256 x 32768 is added
// back, giving (256 + k) s - k n exactly (k inside kVectorLow ..
// kVectorHigh). An arithmetic shift takes the quotient by 256: it rounds a
// negative one down where C truncates it toward zero, but either is below 1
// and clamps to 0; the signed pack of the quotient less 32768 does the
// clamps.
int32_t WeightedDifferencesVector(const uint16_t* s, const uint16_t* n, uint16_t* out, int32_t count, int32_t k)
{
    const __m128i bias = _mm_set1_epi16(-32768), half = _mm_set1_epi32(32768);
    const __m128i weight = _mm_set1_epi32(int32_t((uint32_t(uint16_t(-k)) << 16) | uint16_t(256 + k)));
    const __m128i restore = _mm_set1_epi32(256 * 32768);
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i a = _mm_xor_si128(GatherEight(s + 3 * x), bias);
        const __m128i b = _mm_xor_si128(GatherEight(n + 3 * x), bias);
        __m128i q[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i pairs = h == 0 ? _mm_unpacklo_epi16(a, b) : _mm_unpackhi_epi16(a, b);
            const __m128i v = _mm_add_epi32(_mm_madd_epi16(pairs, weight), restore);
            q[h] = _mm_sub_epi32(_mm_srai_epi32(v, 8), half);
        }
        const __m128i v = _mm_xor_si128(_mm_packs_epi32(q[0], q[1]), bias);
        // Each of the eight values into the three samples of its pixel.
        __m128i spread[3];
        OvkFDevelopVector::SpreadEight(v, spread);
        __m128i* p = reinterpret_cast<__m128i*>(out + 3 * x);
        for (int i = 0; i < 3; ++i)
            _mm_storeu_si128(p + i, spread[i]);
    }
    return x;
}

}  // namespace ovkf_develop_tmc
}  // namespace

OvkZResult OvkFDevelopTMC::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 1, static_cast<int32_t>(sizeof(OvkFDevelopTMCParams)));
}

OvkZResult OvkFDevelopTMC::PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void*, int32_t)
{
    return kOvkFErrNotSupported;
}

void OvkFDevelopTMC::SetDefaults(OvkFDevelopTMCParams* params)
{
    *params = OvkFDevelopTMCParams();
}

OvkZResult OvkFDevelopTMC::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        SetDefaults(static_cast<OvkFDevelopTMCParams*>(block));
    return kOvkOk;
}

OvkZResult OvkFDevelopTMC::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopTMC::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                 void* block)
{
    const OvkZResult check = OvkFDevelopStageSupport::CheckInput(this, description, true);
    if (check != kOvkOk)
        return check;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        SetDefaults(&m_params);
    if (out != nullptr)
        *out = *description;
    OvkFImageDescription window = *description;
    window.bitsPerPixel = 48;
    m_width = description->width;
    m_height = description->height;
    m_rowIndex = 0;
    if (m_height < 1)
        return kOvkFErrGeneral;
    return SetLineWindow(&window, pull, 3);
}

OvkZResult OvkFDevelopTMC::ProcessRow(void* context, void* row)
{
    using namespace ovkf_develop_tmc;
    void* window[3];
    const OvkZResult r = NextLine(context, window);
    if (r != kOvkOk)
        return r;
    const int32_t y = m_rowIndex++;
    const uint16_t* a = static_cast<const uint16_t*>(y == 0 ? window[2] : window[0]);
    const uint16_t* c = static_cast<const uint16_t*>(window[1]);
    const uint16_t* b = static_cast<const uint16_t*>(y == m_height - 1 ? window[0] : window[2]);
    if (y == 0 && y == m_height - 1)
        a = b = c;  // one row: the window's copies of itself
    const int32_t mode = m_params.tmcMode;
    if (mode < 0 || mode > 4)
        return kOvkFErrGeneral;
    if (row == nullptr)
        return kOvkOk;
    uint16_t* out = static_cast<uint16_t*>(row);
    const int32_t w = m_width;
    const int32_t k = m_params.tmcCoefficient;
    const bool vector = m_vector && k >= kVectorLow && k <= kVectorHigh;
    switch (mode) {
    case 0:
    case 1: {
        const uint16_t* n = mode == 0 ? a : b;
        for (int32_t x = vector ? WeightedDifferencesVector(c, n, out, w, k) : 0; x < w; ++x)
            PutGrey(out, x, WeightedDifference(c[3 * x], n[3 * x], k));
        break;
    }
    case 2:
        if (w > 0)
            memcpy(out, c, 6);
        for (int32_t x = vector && w > 1 ? 1 + WeightedDifferencesVector(c + 3, c, out + 3, w - 1, k) : 1; x < w; ++x)
            PutGrey(out, x, WeightedDifference(c[3 * x], c[3 * (x - 1)], k));
        break;
    case 3:
        for (int32_t x = vector && w > 1 ? WeightedDifferencesVector(c, c + 3, out, w - 1, k) : 0; x + 1 < w; ++x)
            PutGrey(out, x, WeightedDifference(c[3 * x], c[3 * (x + 1)], k));
        if (w > 0)
            memcpy(out + 3 * (w - 1), c + 3 * (w - 1), 6);
        break;
    default: {
        if (w < 1)
            break;
        PutGrey(out, 0, c[0]);
        PutGrey(out, w - 1, c[3 * (w - 1)]);
        const int64_t red = m_params.tmcRedCoefficient, blue = m_params.tmcBlueCoefficient;
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int code = OvkFDevelopCfa::Code(y, x);
            const int32_t s = c[3 * x];
            if (code == 0 || code == 3) {
                PutGrey(out, x, uint16_t(s));
                continue;
            }
            const int32_t h = c[3 * (x - 1)] + c[3 * (x + 1)];
            const int32_t v = a[3 * x] + b[3 * x];
            const int32_t upLeft = a[3 * (x - 1)];
            if (s > kGreenLimit || upLeft > kGreenLimit || h > 2 * kGreenLimit || v > 2 * kGreenLimit) {
                PutGrey(out, x, uint16_t((upLeft + s) / 2));
                continue;
            }
            // Code 1 sits between red neighbours along its row, code 2
            // between blue ones.
            const int64_t shift = code == 1 ? (h * red - v * blue) / 16384 : (h * blue - v * red) / 16384;
            PutGrey(out, x, OvkFDevelopMath::ClampU16(s + shift));
        }
        break;
    }
    }
    return kOvkOk;
}
