// Chroma smoothing by the BT.601 (JFIF) luma and colour differences, in
// double precision as the conversions are defined. Rows of 48 bits, or of
// 64 bits as the pipeline hands them after its colour step (the fourth
// sample passes unchanged).
#include "OvkFDevelopFinishStages.h"

#include <emmintrin.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

namespace {
namespace ovkf_develop_cc {

struct Chroma {
    int32_t cb;
    int32_t cr;
};

inline Chroma ChromaOf(const uint16_t* p)
{
    const double b = p[0], g = p[1], r = p[2];
    return {static_cast<int32_t>(0.5 * b - 0.33126 * g - 0.16874 * r),
            static_cast<int32_t>(0.5 * r - 0.41869 * g - 0.08131 * b)};
}

inline int32_t LumaOf(const uint16_t* p)
{
    return static_cast<int32_t>(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]);
}

// ChromaOf and LumaOf of the pixels at p and p + step (SSE2), the same
// double operations in the same order: their Cb, Cr and luma go to cb[0
// .. 1], cb[plane ..] and cb[2 x plane ..]. Reads four words from p + step.
inline void ConvertPair(const uint16_t* p, int32_t step, int32_t* cb, size_t plane)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + step)));
    const __m128i first = _mm_unpacklo_epi16(words, zero), second = _mm_unpackhi_epi16(words, zero);
    const __m128i blueGreen = _mm_unpacklo_epi32(first, second);  // b0 b1 g0 g1
    const __m128d b = _mm_cvtepi32_pd(blueGreen), g = _mm_cvtepi32_pd(_mm_srli_si128(blueGreen, 8));
    const __m128d r = _mm_cvtepi32_pd(_mm_unpackhi_epi32(first, second));
    auto times = [](double k, __m128d v) { return _mm_mul_pd(_mm_set1_pd(k), v); };
    const __m128d vb = _mm_sub_pd(_mm_sub_pd(times(0.5, b), times(0.33126, g)), times(0.16874, r));
    const __m128d vr = _mm_sub_pd(_mm_sub_pd(times(0.5, r), times(0.41869, g)), times(0.08131, b));
    const __m128d vy = _mm_add_pd(_mm_add_pd(times(0.299, r), times(0.587, g)), times(0.114, b));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb), _mm_cvttpd_epi32(vb));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + plane), _mm_cvttpd_epi32(vr));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + 2 * plane), _mm_cvttpd_epi32(vy));
}

// The same for the four 64-bit pixels at p (SSE2): their Cb, Cr and luma
// go to cb[0 .. 3], cb[plane ..] and cb[2 x plane ..].
inline void ConvertQuad(const uint16_t* p, int32_t* cb, size_t plane)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));       // pixels 0, 1
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));  // pixels 2, 3
    const __m128i even = _mm_unpacklo_epi16(first, second);                           // b0 b2 g0 g2 r0 r2 ..
    const __m128i odd = _mm_unpackhi_epi16(first, second);                            // b1 b3 g1 g3 r1 r3 ..
    const __m128i blueGreen = _mm_unpacklo_epi16(even, odd);                          // b0 b1 b2 b3 g0 g1 g2 g3
    const __m128i red = _mm_unpackhi_epi16(even, odd);                                // r0 r1 r2 r3 ..
    const __m128i blue4 = _mm_unpacklo_epi16(blueGreen, zero), green4 = _mm_unpackhi_epi16(blueGreen, zero);
    const __m128i red4 = _mm_unpacklo_epi16(red, zero);
    auto times = [](double k, __m128d v) { return _mm_mul_pd(_mm_set1_pd(k), v); };
    __m128i halves[3][2];
    for (int h = 0; h < 2; ++h) {
        auto lanes = [h](__m128i v) { return _mm_cvtepi32_pd(h != 0 ? _mm_srli_si128(v, 8) : v); };
        const __m128d b = lanes(blue4), g = lanes(green4), r = lanes(red4);
        halves[0][h] = _mm_cvttpd_epi32(_mm_sub_pd(_mm_sub_pd(times(0.5, b), times(0.33126, g)), times(0.16874, r)));
        halves[1][h] = _mm_cvttpd_epi32(_mm_sub_pd(_mm_sub_pd(times(0.5, r), times(0.41869, g)), times(0.08131, b)));
        halves[2][h] = _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(times(0.299, r), times(0.587, g)), times(0.114, b)));
    }
    for (int k = 0; k < 3; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + size_t(k) * plane),
                         _mm_unpacklo_epi64(halves[k][0], halves[k][1]));
}

// All ones when the colour differences at a and b (Cr at + plane) lie
// within the closeness limit of each other, as SmoothPixel tests them.
inline int32_t CloseMask(const int32_t* a, const int32_t* b, size_t plane)
{
    return -static_cast<int32_t>(abs(a[0] - b[0]) + abs(a[plane] - b[plane]) <= 169);
}

inline __m128i Absolute(__m128i v)
{
    const __m128i sign = _mm_srai_epi32(v, 31);
    return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}

// The same test for four pairs of lanes.
inline __m128i CloseMask4(const int32_t* a, const int32_t* b, size_t plane)
{
    const __m128i cbA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i crA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + plane));
    const __m128i cbB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i crB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + plane));
    const __m128i distance = _mm_add_epi32(Absolute(_mm_sub_epi32(cbA, cbB)), Absolute(_mm_sub_epi32(crA, crB)));
    return _mm_cmplt_epi32(distance, _mm_set1_epi32(170));
}

// The first column past the four-pixel steps of a row w wide (they start at
// column 1 and stop short of the last column).
inline int32_t VectorEnd(int32_t w)
{
    int32_t end = 1;
    while (end + 4 < w)
        end += 4;
    return end;
}

}  // namespace ovkf_develop_cc
}  // namespace

OvkZResult OvkFDevelopCC::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 0, 0);
}

OvkZResult OvkFDevelopCC::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 || bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopCC::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                void* /*block*/)
{
    const OvkZResult r = Accept(description, out, true);
    if (r != kOvkOk)
        return r;
    if (int64_t(description->width) * 3 * kPlanes > INT32_MAX ||
        m_chroma.SetSize(description->width * 3 * kPlanes, 1) == nullptr ||
        m_close.SetSize(description->width * 8, 1) == nullptr)
        return kOvkErrNoMemory;
    m_chromaRow = -1;
    m_closeRow = -1;
    return SetLineWindow(description, pull, 3);
}

void OvkFDevelopCC::SmoothPixel(const int32_t* const* planes, int32_t x, uint16_t* out) const
{
    const int32_t w = m_input.width;
    const size_t plane = size_t(w);
    auto mirror = [w](int32_t c) {
        if (c < 0)
            c = 1;
        else if (c >= w)
            c = w - 2;
        return c < 0 ? 0 : c >= w ? w - 1 : c;
    };
    const int32_t cb0 = planes[1][x], cr0 = planes[1][plane + x];
    // Eight differences of at most 65535 in size: int32 sums suffice.
    // Branch-free: the far sums are all eight less the close ones.
    int32_t closeCb = 0, closeCr = 0, allCb = 0, allCr = 0;
    int32_t n = 0;
    const int32_t columns[3] = {mirror(x - 1), x, mirror(x + 1)};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == 1 && j == 1)
                continue;
            const int32_t cb = planes[i][columns[j]], cr = planes[i][plane + columns[j]];
            const int32_t close = -static_cast<int32_t>(abs(cb - cb0) + abs(cr - cr0) <= 169);
            closeCb += cb & close;
            closeCr += cr & close;
            allCb += cb;
            allCr += cr;
            n -= close;
        }
    const int32_t farCb = allCb - closeCb, farCr = allCr - closeCr;
    const int32_t cb = n >= 4 ? closeCb / n : farCb / (8 - n);
    const int32_t cr = n >= 4 ? closeCr / n : farCr / (8 - n);
    const double luma = planes[1][2 * plane + x];
    uint16_t* p = out + (m_input.bitsPerPixel / 16) * x;
    p[2] = uint16_t(OvkFDevelopMath::RoundClamp(luma + 1.402 * double(cr), 0, 65535));
    p[1] = uint16_t(OvkFDevelopMath::RoundClamp(luma - 0.34414 * double(cb) - 0.71414 * double(cr), 0, 65535));
    p[0] = uint16_t(OvkFDevelopMath::RoundClamp(luma + 1.772 * double(cb), 0, 65535));
}

void OvkFDevelopCC::ClosePairs(const int32_t* upper, const int32_t* lower, int32_t* masks) const
{
    using namespace ovkf_develop_cc;
    const int32_t w = m_input.width;
    const size_t plane = size_t(w);
    const int32_t end = VectorEnd(w);
    for (int k = 0; k < 3; ++k) {
        int32_t* out = masks + size_t(k) * plane;
        for (int32_t c = 1; c < end; c += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), CloseMask4(upper + c, lower + c + k - 1, plane));
        // Columns 0 and end, as far as the lower row reaches.
        const int32_t edges[2] = {0, end};
        for (int32_t c : edges)
            if (c + k - 1 >= 0 && c + k - 1 < w)
                out[c] = CloseMask(upper + c, lower + c + k - 1, plane);
    }
}

// Pixels 1 .. VectorEnd(width) - 1, four at a time (columns x - 1 .. x + 4
// inside the row) in 32-bit lanes, in two loops over the row (the means,
// then the back conversion: two short chains of work overlap better than
// one long one). The closeness test and the sums are the
// scalar form's in integers; the quotients are worked out in floats and
// truncated (see below), and the back conversion takes the scalar form's
// double operations in the same order. The rounding truncates v + 0.5 and
// clamps the whole number after it (by a saturating pack of the values
// less 32768): below zero the truncation of v + 0.5 is 0 or negative and
// the clamp makes it 0, at or above zero it is the floor, and 65535 is
// whole, so the results are those of floor(v + 0.5) held in 0 .. 65535.
// Pixels of 64 bits go out as two 16-byte stores with the centre pixels'
// fourth samples; of 48 bits, word by word.
void OvkFDevelopCC::SmoothRow4(const int32_t* const* planes, const int32_t* up, const int32_t* down,
                               const uint16_t* centreRow, uint16_t* out, int32_t* quotients) const
{
    using namespace ovkf_develop_cc;
    const size_t w = size_t(m_input.width);
    const int32_t end = VectorEnd(m_input.width);
    const bool wide = m_input.bitsPerPixel == 64;
    const __m128i limit = _mm_set1_epi32(170), eight = _mm_set1_epi32(8), three = _mm_set1_epi32(3);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d kRcr = _mm_set1_pd(1.402), kGcb = _mm_set1_pd(0.34414), kGcr = _mm_set1_pd(0.71414);
    const __m128d kBcb = _mm_set1_pd(1.772);
    const __m128i bias = _mm_set1_epi32(32768), flip = _mm_set1_epi16(-32768);
    const __m128i fourth = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    // The quotients of all four lanes in single floats, by one reciprocal
    // of the count (1 .. 8) for both: a sum (below 2^19 in size, exact in
    // a float, as is the sum nudged half a step away from zero) times it
    // lies at least 1 / (2 count) inside the whole numbers of the true
    // quotient, while the reciprocal's and the product's roundings (2^-24
    // of the quotient each, below 2^19 / count) stay below 1 / (16 count),
    // so its truncation is C's.
    const __m128 halfStep = _mm_set1_ps(0.5f), signBit = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f);
    for (int32_t x = 1; x < end; x += 4) {
        const int32_t* centre = planes[1] + x;
        const __m128i cb0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre));
        const __m128i cr0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + w));
        __m128i closeCb = _mm_setzero_si128(), closeCr = closeCb, allCb = closeCb, allCr = closeCb, n = closeCb;
        for (int i = 0; i < 3; ++i)
            for (int j = -1; j <= 1; ++j) {
                if (i == 1 && j == 0)
                    continue;
                const int32_t* at = planes[i] + x + j;
                const __m128i cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                const __m128i cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + w));
                __m128i close;
                if (i == 0)  // the upper pixel's mask toward this row's x
                    close = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + size_t(1 - j) * w + x + j));
                else if (i == 2)
                    close = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + size_t(j + 1) * w + x));
                else
                    close = _mm_cmplt_epi32(
                        _mm_add_epi32(Absolute(_mm_sub_epi32(cb, cb0)), Absolute(_mm_sub_epi32(cr, cr0))), limit);
                closeCb = _mm_add_epi32(closeCb, _mm_and_si128(close, cb));
                closeCr = _mm_add_epi32(closeCr, _mm_and_si128(close, cr));
                allCb = _mm_add_epi32(allCb, cb);
                allCr = _mm_add_epi32(allCr, cr);
                n = _mm_sub_epi32(n, close);
            }
        // Four or more close: their mean; else the mean of the others.
        const __m128i useClose = _mm_cmpgt_epi32(n, three);
        auto pick = [useClose](__m128i a, __m128i b) {
            return _mm_or_si128(_mm_and_si128(useClose, a), _mm_andnot_si128(useClose, b));
        };
        const __m128i numCb = pick(closeCb, _mm_sub_epi32(allCb, closeCb));
        const __m128i numCr = pick(closeCr, _mm_sub_epi32(allCr, closeCr));
        const __m128i count = pick(n, _mm_sub_epi32(eight, n));
        const __m128 reciprocal = _mm_div_ps(one, _mm_cvtepi32_ps(count));
        auto quotient = [&](__m128i sum) {
            const __m128 v = _mm_cvtepi32_ps(sum);
            const __m128 nudged = _mm_add_ps(v, _mm_or_ps(halfStep, _mm_and_ps(v, signBit)));
            return _mm_cvttps_epi32(_mm_mul_ps(nudged, reciprocal));
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(quotients + x), quotient(numCb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(quotients + w + x), quotient(numCr));
    }
    for (int32_t x = 1; x < end; x += 4) {
        const __m128i cbAll = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quotients + x));
        const __m128i crAll = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quotients + w + x));
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[1] + x + 2 * w));
        __m128i rgb[2][3];  // per half: blue, green, red (unclamped)
        for (int h = 0; h < 2; ++h) {
            auto lanes = [h](__m128i v) { return _mm_cvtepi32_pd(h != 0 ? _mm_srli_si128(v, 8) : v); };
            const __m128d cb = lanes(cbAll);
            const __m128d cr = lanes(crAll);
            const __m128d y = lanes(luma);
            auto round = [half](__m128d v) { return _mm_cvttpd_epi32(_mm_add_pd(v, half)); };
            rgb[h][2] = round(_mm_add_pd(y, _mm_mul_pd(kRcr, cr)));
            rgb[h][1] = round(_mm_sub_pd(_mm_sub_pd(y, _mm_mul_pd(kGcb, cb)), _mm_mul_pd(kGcr, cr)));
            rgb[h][0] = round(_mm_add_pd(y, _mm_mul_pd(kBcb, cb)));
        }
        // Four lanes a channel, clamped into words: blue and green in one
        // register, red in another.
        auto words = [&](int c) { return _mm_sub_epi32(_mm_unpacklo_epi64(rgb[0][c], rgb[1][c]), bias); };
        const __m128i blueGreen = _mm_xor_si128(_mm_packs_epi32(words(0), words(1)), flip);
        const __m128i red = _mm_xor_si128(_mm_packs_epi32(words(2), words(2)), flip);
        uint16_t* o = out + (wide ? 4 : 3) * size_t(x);
        if (wide) {
            const __m128i pairs = _mm_unpacklo_epi16(blueGreen, _mm_srli_si128(blueGreen, 8));  // b0 g0 b1 g1 ..
            const __m128i reds = _mm_unpacklo_epi16(red, _mm_setzero_si128());                  // r0 0 r1 0 ..
            const __m128i* in = reinterpret_cast<const __m128i*>(centreRow + 4 * size_t(x));
            __m128i* to = reinterpret_cast<__m128i*>(o);
            _mm_storeu_si128(to,
                             _mm_or_si128(_mm_unpacklo_epi32(pairs, reds), _mm_and_si128(_mm_loadu_si128(in), fourth)));
            _mm_storeu_si128(
                to + 1, _mm_or_si128(_mm_unpackhi_epi32(pairs, reds), _mm_and_si128(_mm_loadu_si128(in + 1), fourth)));
        } else {
            alignas(16) uint16_t v[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(v), blueGreen);
            _mm_store_si128(reinterpret_cast<__m128i*>(v + 8), red);
            for (int k = 0; k < 4; ++k) {
                o[3 * k] = v[k];
                o[3 * k + 1] = v[4 + k];
                o[3 * k + 2] = v[8 + k];
            }
        }
    }
}

OvkZResult OvkFDevelopCC::ProcessRow(void* context, void* row)
{
    using namespace ovkf_develop_cc;
    void* window[3];
    const OvkZResult r = NextLine(context, window);
    if (r != kOvkOk)
        return r;
    const int32_t y = m_rowIndex++;
    const int32_t h = m_input.height, w = m_input.width;
    // Window lines standing in for rows 0 .. 2 of the block (the row
    // beyond an edge mirrors the row inside it).
    int lineOf[3] = {y == 0 ? 2 : 0, 1, y == h - 1 ? 0 : 2};
    if (y == 0 && y == h - 1)
        lineOf[0] = lineOf[2] = 1;
    if (row == nullptr)
        return kOvkOk;
    const uint16_t* rows[3];
    for (int i = 0; i < 3; ++i)
        rows[i] = static_cast<const uint16_t*>(window[lineOf[i]]);
    const int32_t step = m_input.bitsPerPixel / 16;
    uint16_t* out = static_cast<uint16_t*>(row);
    // The fourth samples pass unchanged; the four-pixel steps of 64-bit
    // rows write whole pixels, so only the others are copied for them.
    const int32_t vectorEnd = m_vector ? VectorEnd(w) : 1;
    if (step == 4 && vectorEnd > 1) {
        memcpy(out, rows[1], 8);
        memcpy(out + 4 * size_t(vectorEnd), rows[1] + 4 * size_t(vectorEnd), size_t(w - vectorEnd) * 8);
    } else {
        memcpy(out, rows[1], size_t(w) * size_t(step) * 2);
    }
    int32_t* chroma = m_chroma.GetData();
    if (chroma == nullptr)
        return kOvkFErrGeneral;
    // After a step down by one row, window lines 0 and 1 are the former
    // lines 1 and 2, and the former line 0's buffer holds the new row.
    const int first = OvkFDevelopStageSupport::RollRowSlots(m_slotOf, m_slotSource, window, 3,
                                                            m_chromaRow >= 0 && m_chromaRow == m_rowIndex - 1);
    const size_t plane = size_t(w);
    for (int i = first; i < 3; ++i) {
        const uint16_t* in = static_cast<const uint16_t*>(window[i]);
        int32_t* slot = chroma + kPlanes * plane * size_t(m_slotOf[i]);
        int32_t x = 0;
        if (m_vector && step == 4)
            for (; x + 4 <= w; x += 4)
                ConvertQuad(in + 4 * x, slot + x, plane);
        if (m_vector)
            for (; x + 2 < w; x += 2)
                ConvertPair(in + step * x, step, slot + x, plane);
        for (; x < w; ++x) {
            const Chroma c = ChromaOf(in + step * x);
            slot[x] = c.cb;
            slot[plane + x] = c.cr;
            slot[2 * plane + x] = LumaOf(in + step * x);
        }
        m_slotSource[m_slotOf[i]] = in;
    }
    m_chromaRow = m_rowIndex;
    // Per window row: its Cb plane, its Cr plane at + w, its luma at + 2w.
    const int32_t* planes[3];
    for (int i = 0; i < 3; ++i)
        planes[i] = chroma + kPlanes * plane * size_t(m_slotOf[lineOf[i]]);
    int32_t x = 0;
    if (vectorEnd > 1) {
        // Columns 1 .. w - 2 need no mirroring: four at a time.
        SmoothPixel(planes, 0, out);
        // The closeness of the centre row to the rows above and below, a
        // pass each; the pair below is the next row's pair above, kept
        // when the next row follows (it is its real row above).
        int32_t* masks = m_close.GetData();
        if (masks == nullptr)
            return kOvkFErrGeneral;
        int32_t* sets[2] = {masks, masks + 3 * plane};
        int32_t* up = sets[m_closeUp];
        int32_t* down = sets[1 - m_closeUp];
        if (!(m_closeRow >= 0 && m_closeRow == y - 1))
            ClosePairs(planes[0], planes[1], up);
        ClosePairs(planes[1], planes[2], down);
        if (y < h - 1) {
            m_closeUp = 1 - m_closeUp;
            m_closeRow = y;
        } else {
            m_closeRow = -1;
        }
        SmoothRow4(planes, up, down, rows[1], out, masks + 6 * plane);
        x = vectorEnd;
    }
    for (; x < w; ++x)
        SmoothPixel(planes, x, out);
    return kOvkOk;
}
