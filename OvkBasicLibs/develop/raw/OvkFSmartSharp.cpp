// Edge-adaptive sharpening and its pre-pass. The pre-pass runs one row
// ahead: the sharpening's 3-line window pulls pre-pass pixels (samples and
// details), which the pre-pass makes from a 5-line window of the input with
// one running 5 x 5 sum per channel.
#include "OvkFDevelopFinishStages.h"

#include <emmintrin.h>
#include <string.h>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"
#include "OvkFDevelopVector.h"

namespace {
namespace ovkf_smart_sharp {

// Fourth-channel mode: 64-bit rows whose channelMode names the fourth sample alone.
bool FourthOnly(const OvkFImageDescription& d)
{
    return d.bitsPerPixel == 64 && d.channelMode == 5;
}

}  // namespace ovkf_smart_sharp
}  // namespace

// ---- pre-pass ----

namespace {
namespace ovkf_smart_sharp {

// The pre-pass of 64-bit rows in SSE2, the four samples of a pixel at once
// (the fourth sample's detail too, which the sharpening reads only in the
// fourth-channel mode, where it reads no other). The column sums of the
// five lines (below 2^19) go to columns with two pixels of padding at each
// end repeating the end columns, so that each block sum adds five of them
// as the portable form's clamped columns do. The division by 24 of the
// other 24 samples' sum s (below 2^21) is the float quotient truncated:
// s and 24 are exact floats, and s / 24 lies at least 1 / 24 below the
// next whole number, far more than the quotient's rounding (below 2^-8),
// and is whole where it should be. The detail is v - s / 24 wrapped to 16
// bits, as the portable form's cast.
void Details4(const uint16_t* const* lines, int32_t w, int32_t* columns, OvkFSmartSharpPreprocess::Pixel* out)
{
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
    auto store = [](void* at, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(at), v); };
    int32_t* sums = columns + 8;  // pixel x's four sums at sums + 4 x
    int32_t x = 0;
    for (; x + 2 <= w; x += 2) {
        __m128i lo = zero, hi = zero;
        for (int i = 0; i < 5; ++i) {
            const __m128i v = load(lines[i] + 4 * x);
            lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(v, zero));
            hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(v, zero));
        }
        store(sums + 4 * x, lo);
        store(sums + 4 * x + 4, hi);
    }
    for (; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
            int32_t sum = 0;
            for (int i = 0; i < 5; ++i)
                sum += lines[i][4 * x + c];
            sums[4 * x + c] = sum;
        }
    for (int k = 1; k <= 2; ++k) {
        store(sums - 4 * k, load(sums));
        store(sums + 4 * (w - 1 + k), load(sums + 4 * (w - 1)));
    }
    const __m128 divisor = _mm_set1_ps(24.0f);
    auto detail = [&](int32_t at, __m128i v) {
        __m128i s = load(sums + 4 * at - 8);
        for (int k = -1; k <= 2; ++k)
            s = _mm_add_epi32(s, load(sums + 4 * (at + k)));
        const __m128 others = _mm_cvtepi32_ps(_mm_sub_epi32(s, v));
        // The quotient's low 16 bits, sign-extended for the pack.
        const __m128i q = _mm_cvttps_epi32(_mm_div_ps(others, divisor));
        return _mm_srai_epi32(_mm_slli_epi32(q, 16), 16);
    };
    const uint16_t* centre = lines[2];
    for (x = 0; x + 2 <= w; x += 2) {
        const __m128i v = load(centre + 4 * x);
        const __m128i q = _mm_packs_epi32(detail(x, _mm_unpacklo_epi16(v, zero)),
                                          detail(x + 1, _mm_unpackhi_epi16(v, zero)));
        const __m128i d = _mm_sub_epi16(v, q);
        store(out + x, _mm_unpacklo_epi64(v, d));
        store(out + x + 1, _mm_unpackhi_epi64(v, d));
    }
    if (x < w) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(centre + 4 * x));
        const __m128i q = _mm_packs_epi32(detail(x, _mm_unpacklo_epi16(v, zero)), zero);
        store(out + x, _mm_unpacklo_epi64(v, _mm_sub_epi16(v, q)));
    }
}

// The low 32 bits of the 64-bit halves of first and second, as four int32
// lanes.
inline __m128i GatherHalves(__m128i first, __m128i second)
{
    return _mm_unpacklo_epi64(_mm_shuffle_epi32(first, _MM_SHUFFLE(3, 1, 2, 0)),
                              _mm_shuffle_epi32(second, _MM_SHUFFLE(3, 1, 2, 0)));
}

// The fourth samples of four 64-bit pixels (two a vector) as int32 lanes:
// shifted down their 64-bit halves, then gathered.
inline __m128i FourthSamples4(__m128i pixels01, __m128i pixels23)
{
    return GatherHalves(_mm_srli_epi64(pixels01, 48), _mm_srli_epi64(pixels23, 48));
}

// The fourth words of a 64-bit line added to (or taken from) the sums of
// pixels 0 .. w - 1, four pixels a vector.
void AddFourthWords(const uint16_t* line, int32_t w, bool subtract, int32_t* sums)
{
    auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
    int32_t x = 0;
    for (; x + 4 <= w; x += 4) {
        const __m128i v = FourthSamples4(load(line + 4 * x), load(line + 4 * x + 8));
        const __m128i s = load(sums + x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x), subtract ? _mm_sub_epi32(s, v) : _mm_add_epi32(s, v));
    }
    for (; x < w; ++x)
        sums[x] += subtract ? -int32_t(line[4 * x + 3]) : int32_t(line[4 * x + 3]);
}

// Details4 for the fourth-channel mode, where only the fourth sample's
// detail is read: four pixels a vector, one int32 lane each.
// The other details are left 0. The column sums run from row to row: with
// running, columns holds the sums of lines[0 .. 3] (the last row's lines 1
// .. 4), and only lines[4] is added; on the way out lines[0] is taken off
// again for the next row.
void FourthDetails4(const uint16_t* const* lines, int32_t w, bool running, int32_t* columns,
                    OvkFSmartSharpPreprocess::Pixel* out)
{
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
    auto store = [](void* at, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(at), v); };
    int32_t* sums = columns + 2;  // pixel x's sum at sums + x
    int32_t x = 0;
    if (running) {
        AddFourthWords(lines[4], w, false, sums);
    } else {
        for (; x + 4 <= w; x += 4) {
            __m128i a = zero, b = zero;
            for (int i = 0; i < 5; ++i) {
                a = _mm_add_epi64(a, _mm_srli_epi64(load(lines[i] + 4 * x), 48));
                b = _mm_add_epi64(b, _mm_srli_epi64(load(lines[i] + 4 * x + 8), 48));
            }
            store(sums + x, GatherHalves(a, b));
        }
        for (; x < w; ++x) {
            int32_t sum = 0;
            for (int i = 0; i < 5; ++i)
                sum += lines[i][4 * x + 3];
            sums[x] = sum;
        }
    }
    sums[-2] = sums[-1] = sums[0];
    sums[w] = sums[w + 1] = sums[w - 1];
    const __m128 divisor = _mm_set1_ps(24.0f);
    const uint16_t* centre = lines[2];
    for (x = 0; x + 4 <= w; x += 4) {
        const __m128i v01 = load(centre + 4 * x), v23 = load(centre + 4 * x + 8);
        const __m128i v = FourthSamples4(v01, v23);
        __m128i s = load(sums + x - 2);
        for (int k = -1; k <= 2; ++k)
            s = _mm_add_epi32(s, load(sums + x + k));
        const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(s, v)), divisor));
        const __m128i d = _mm_sub_epi32(v, q);
        // Each detail's low 16 bits as the fourth word of its pixel's half.
        const __m128i d01 = _mm_slli_epi64(_mm_unpacklo_epi32(d, zero), 48);
        const __m128i d23 = _mm_slli_epi64(_mm_unpackhi_epi32(d, zero), 48);
        store(out + x, _mm_unpacklo_epi64(v01, d01));
        store(out + x + 1, _mm_unpackhi_epi64(v01, d01));
        store(out + x + 2, _mm_unpacklo_epi64(v23, d23));
        store(out + x + 3, _mm_unpackhi_epi64(v23, d23));
    }
    for (; x < w; ++x) {
        OvkFSmartSharpPreprocess::Pixel& o = out[x];
        for (int c = 0; c < 4; ++c) {
            o.sample[c] = centre[4 * x + c];
            o.detail[c] = 0;
        }
        const int32_t v = centre[4 * x + 3];
        const int32_t sum = sums[x - 2] + sums[x - 1] + sums[x] + sums[x + 1] + sums[x + 2];
        o.detail[3] = static_cast<int16_t>(v - (sum - v) / 24);
    }
    AddFourthWords(lines[0], w, true, sums);
}

// The fourth samples of a 64-bit line from x on, eight at a time, as int32
// for the sums, and as their 16-bit words (the low half sign-extended
// before the signed pack) for a plane.
inline void FourthWords8(const uint16_t* line, int32_t x, __m128i* low, __m128i* high, __m128i* words)
{
    auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
    const uint16_t* p = line + 4 * x;
    *low = FourthSamples4(load(p), load(p + 8));
    *high = FourthSamples4(load(p + 16), load(p + 24));
    *words = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(*low, 16), 16),
                             _mm_srai_epi32(_mm_slli_epi32(*high, 16), 16));
}

// The fourth-channel pre-pass into a compact row (see
// OvkFSmartSharpPreprocess::UseCompactRows) with a detail plane of stride
// words. The fourth samples of each window line are kept as a plane of a
// ring of five (ring, w rounded up to eight words apart; slotOf[i] is window
// line i's), made as the line comes in, so that the column sums (sums,
// pixel x's at sums + x with two columns of room at each end) run on from
// row to row from those planes alone: with running the window stepped down
// by one line since the last row, whose first line's plane was taken off
// the sums and whose slot lines[4] takes. The details are the fourth
// samples less the other 24 samples' sum / 24 (as Details4), wrapped to 16
// bits; the row's first eight bytes take the address of lines[2], whose
// samples are the row's.
void CompactDetails(const uint16_t* const* lines, int32_t w, bool running, int32_t* sums, int16_t* ring,
                    int32_t* slotOf, int32_t stride, void* row)
{
    auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
    auto store = [](void* at, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(at), v); };
    const size_t ringStride = size_t((w + 7) & ~7);
    auto planeOf = [&](int i) { return ring + size_t(slotOf[i]) * ringStride; };
    const int first = running ? 4 : 0;
    if (!running) {
        for (int i = 0; i < 5; ++i)
            slotOf[i] = i;
        memset(sums, 0, size_t(w) * sizeof(int32_t));
    }
    for (int i = first; i < 5; ++i) {
        int16_t* plane = planeOf(i);
        int32_t x = 0;
        for (; x + 8 <= w; x += 8) {
            __m128i low, high, words;
            FourthWords8(lines[i], x, &low, &high, &words);
            store(plane + x, words);
            store(sums + x, _mm_add_epi32(load(sums + x), low));
            store(sums + x + 4, _mm_add_epi32(load(sums + x + 4), high));
        }
        for (; x < w; ++x) {
            plane[x] = static_cast<int16_t>(lines[i][4 * x + 3]);
            sums[x] += lines[i][4 * x + 3];
        }
    }
    sums[-2] = sums[-1] = sums[0];
    sums[w] = sums[w + 1] = sums[w - 1];
    const __m128i zero = _mm_setzero_si128();
    const __m128 divisor = _mm_set1_ps(24.0f);
    const uint16_t* centre = reinterpret_cast<const uint16_t*>(planeOf(2));
    int16_t* details = reinterpret_cast<int16_t*>(static_cast<uint16_t*>(row) + 4 * size_t(w));
    int32_t x = 0;
    for (; x + 4 <= w; x += 4) {
        const __m128i v = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(centre + x)), zero);
        __m128i s = load(sums + x - 2);
        for (int k = -1; k <= 2; ++k)
            s = _mm_add_epi32(s, load(sums + x + k));
        const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(s, v)), divisor));
        const __m128i d = _mm_srai_epi32(_mm_slli_epi32(_mm_sub_epi32(v, q), 16), 16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(details + 1 + x), _mm_packs_epi32(d, d));
    }
    for (; x < w; ++x) {
        const int32_t v = centre[x];
        const int32_t sum = sums[x - 2] + sums[x - 1] + sums[x] + sums[x + 1] + sums[x + 2];
        details[1 + x] = static_cast<int16_t>(v - (sum - v) / 24);
    }
    details[0] = details[1];
    details[w + 1] = details[w];
    for (int32_t k = w + 2; k < stride; ++k)
        details[k] = 0;
    memcpy(row, &lines[2], sizeof lines[2]);
    // The first line's plane off the sums, its slot to the next row's last line.
    const uint16_t* leaving = reinterpret_cast<const uint16_t*>(planeOf(0));
    x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m128i words = load(leaving + x);
        store(sums + x, _mm_sub_epi32(load(sums + x), _mm_unpacklo_epi16(words, zero)));
        store(sums + x + 4, _mm_sub_epi32(load(sums + x + 4), _mm_unpackhi_epi16(words, zero)));
    }
    for (; x < w; ++x)
        sums[x] -= leaving[x];
    const int32_t freed = slotOf[0];
    for (int i = 0; i < 4; ++i)
        slotOf[i] = slotOf[i + 1];
    slotOf[4] = freed;
}

}  // namespace ovkf_smart_sharp
}  // namespace

OvkZResult OvkFSmartSharpPreprocess::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 0, static_cast<int32_t>(sizeof(OvkFSmartSharpParams)));
}

OvkZResult OvkFSmartSharpPreprocess::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 || bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFSmartSharpPreprocess::GetMargins(OvkZRect* out, const OvkFImageDescription*, const void*)
{
    if (out != nullptr)
        out->Set(-2, -2, 3, 3);
    return kOvkOk;
}

OvkZResult OvkFSmartSharpPreprocess::Setup(const OvkFImageDescription* description, OvkFImageDescription* out,
                                           OvkFPullFunc pull, void* /*block*/)
{
    const OvkZResult r = Accept(description, out, false);
    if (r != kOvkOk)
        return r;
    // The vector form's column sums: four a pixel, two pixels of padding
    // at each end.
    if (int64_t(description->width) * 4 + 16 > INT32_MAX ||
        m_columns.SetSize(description->width * 4 + 16, 1) == nullptr)
        return kOvkErrNoMemory;
    // The compact rows' ring of five fourth-sample planes.
    if (ovkf_smart_sharp::FourthOnly(*description) &&
        (int64_t(description->width) * 5 + 40 > INT32_MAX ||
         m_fourths.SetSize(((description->width + 7) & ~7) * 5, 1) == nullptr))
        return kOvkErrNoMemory;
    m_running = false;
    return SetLineWindow(description, pull, 5);
}

OvkZResult OvkFSmartSharpPreprocess::ProcessRow(void* context, void* row)
{
    using namespace ovkf_smart_sharp;
    void* window[5];
    const OvkZResult r = NextLine(context, window);
    if (r != kOvkOk)
        return r;
    ++m_rowIndex;
    // The fourth-channel column sums run on only from a row worked out
    // here to the next, when the window stepped down by one line.
    const bool running = m_running;
    m_running = false;
    if (row == nullptr)
        return kOvkOk;
    const int32_t w = m_input.width;
    const int32_t step = m_input.bitsPerPixel / 16;
    const bool fourthOnly = FourthOnly(m_input);
    Pixel* out = static_cast<Pixel*>(row);
    const uint16_t* centre = static_cast<const uint16_t*>(window[2]);
    if (m_vector && step == 4) {
        const uint16_t* lines[5];
        for (int i = 0; i < 5; ++i)
            lines[i] = static_cast<const uint16_t*>(window[i]);
        if (fourthOnly) {
            bool stepped = running;
            for (int i = 0; i < 4; ++i)
                stepped = stepped && m_runningLines[i] == lines[i];
            if (m_compactStride > 0)
                CompactDetails(lines, w, stepped, m_columns.GetData() + 2, m_fourths.GetData(), m_fourthSlot,
                               m_compactStride, row);
            else
                FourthDetails4(lines, w, stepped, m_columns.GetData(), out);
            for (int i = 0; i < 4; ++i)
                m_runningLines[i] = lines[i + 1];
            m_running = true;
        } else {
            Details4(lines, w, m_columns.GetData(), out);
        }
        return kOvkOk;
    }
    for (int32_t x = 0; x < w; ++x) {
        const uint16_t* p = centre + step * x;
        out[x].sample[0] = p[0];
        out[x].sample[1] = p[1];
        out[x].sample[2] = p[2];
        out[x].sample[3] = step == 4 ? p[3] : 4087;
    }
    int32_t* columns = m_columns.GetData();
    const int first = fourthOnly ? 3 : 0, last = fourthOnly ? 3 : 2;
    for (int c = first; c <= last; ++c) {
        for (int32_t x = 0; x < w; ++x) {
            int32_t sum = 0;
            for (int i = 0; i < 5; ++i)
                sum += static_cast<const uint16_t*>(window[i])[step * x + c];
            columns[x] = sum;
        }
        // 25 samples sum below 2^21: int32 holds the sums.
        const int32_t right = w - 1;
        int32_t sum = 3 * columns[0] + columns[1 < right ? 1 : right] + columns[2 < right ? 2 : right];
        const bool constant = c == 3 && step == 3;
        for (int32_t x = 0; x < w; ++x) {
            if (x > 0) {
                sum += columns[x + 2 < right ? x + 2 : right];
                sum -= columns[x - 3 > 0 ? x - 3 : 0];
            }
            const int32_t v = constant ? 4087 : centre[step * x + c];
            out[x].detail[c] = static_cast<int16_t>(v - (sum - v) / 24);
        }
    }
    return kOvkOk;
}

// ---- sharpening ----

OvkZResult OvkFSmartSharp::GetParamInfo(int32_t* info)
{
    (void)OvkFDevelopStageSupport::ParamInfo(info, 0, static_cast<int32_t>(sizeof(OvkFSmartSharpParams)));
    return m_pre.GetParamInfo(nullptr);
}

OvkZResult OvkFSmartSharp::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFSmartSharpParams*>(block) = OvkFSmartSharpParams();
    return kOvkOk;
}

OvkZResult OvkFSmartSharp::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 || bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFSmartSharp::GetMargins(OvkZRect* out, const OvkFImageDescription*, const void*)
{
    if (out != nullptr)
        out->Set(-1, -1, 2, 2);
    return kOvkOk;
}

OvkZResult OvkFSmartSharp::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                 void* block)
{
    OvkZResult r = Accept(description, out, false);
    if (r != kOvkOk)
        return r;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        m_params = OvkFSmartSharpParams();
    m_fourthOnly = ovkf_smart_sharp::FourthOnly(*description);
    if ((r = m_pre.Setup(description, nullptr, pull, nullptr)) != kOvkOk)
        return r;
    // The vector form's planes: without room for them the portable form runs.
    m_planeStride = ((description->width + 7) & ~7) + 8;
    // Sizes checked by the larger buffer, the details (three row slots of four planes).
    if (int64_t(m_planeStride) * 3 * 4 > INT32_MAX || m_details.SetSize(m_planeStride * 3 * 4, 1) == nullptr ||
        m_amounts.SetSize(m_planeStride * 4, 1) == nullptr) {
        m_details.Free();
        m_amounts.Free();
    }
    m_detailRow = -1;
    // The fourth-channel mode of 64-bit rows has the pre-pass write its
    // compact rows, whose detail planes the sharpening reads in place.
    m_compact = m_vector && m_fourthOnly && description->width >= 8 && m_amounts.GetData() != nullptr &&
                VectorSettings();
    m_pre.UseCompactRows(m_compact ? m_planeStride : 0);
    OvkFImageDescription prepass = *description;
    prepass.bitsPerPixel = 128;
    return SetLineWindow(&prepass, PullStep, 3);
}

OvkZResult OvkFSmartSharp::PullStep(void* self, void* row)
{
    OvkFSmartSharp* s = static_cast<OvkFSmartSharp*>(self);
    return s->m_pre.ProcessRow(s->m_context, row);
}

// Amount's rule, inlined into the row loop (it runs three times a pixel).
__attribute__((always_inline)) inline int32_t OvkFSmartSharp::AmountOf(const OvkFSmartSharpParams& p, int32_t d,
                                                                       const int32_t* neighbours)
{
    const int32_t low = p.sharpLowLevel, high = p.sharpHighLevel, margin = p.sharpLimitMargin;
    int32_t limited = d, v;
    if (d < -low || d > low) {
        if (d < 0) {
            // The second-smallest neighbour: a detail below it stands out.
            int32_t m1 = INT32_MAX, m2 = INT32_MAX;
            for (int i = 0; i < 8; ++i) {
                const int32_t n = neighbours[i];
                if (n < m1) {
                    m2 = m1;
                    m1 = n;
                } else if (n < m2) {
                    m2 = n;
                }
            }
            if (d < m2) {
                if (m2 - d < margin)
                    limited = m2;
                else {
                    limited = m2 + (m2 - d - margin);
                    if (limited > -d)
                        limited = -d;
                }
            }
            v = -limited;
        } else {
            int32_t m1 = INT32_MIN, m2 = INT32_MIN;
            for (int i = 0; i < 8; ++i) {
                const int32_t n = neighbours[i];
                if (n > m1) {
                    m2 = m1;
                    m1 = n;
                } else if (n > m2) {
                    m2 = n;
                }
            }
            if (d > m2) {
                if (d - m2 < margin)
                    limited = m2;
                else {
                    limited = m2 - (d - m2 - margin);
                    if (limited < -d)
                        limited = -d;
                }
            }
            v = limited;
        }
    } else {
        v = d < 0 ? -d : d;
    }
    if (v <= 0)
        return limited;
    const bool dark = limited < 0 && p.sharpDarkGain >= 0;
    const int32_t gain = dark ? p.sharpDarkGain : p.sharpGain;
    const int32_t base = static_cast<int32_t>(int64_t(high - low) * gain / 256);
    const int32_t sign = limited < 0 ? -1 : 1;
    if (v > high) {
        const int64_t t = base + int64_t(v - high) * p.sharpLargeGain / 256;
        return t < 1 ? 0 : static_cast<int32_t>(sign * t);
    }
    if (v > low)
        return static_cast<int32_t>(sign * (int64_t(v - low) * gain / 256));
    const int64_t t = sign * (int64_t(v - low) * p.sharpSmallGain / 256);
    return static_cast<int32_t>(t < -v ? -v : t > v ? v : t);
}

int32_t OvkFSmartSharp::Amount(const OvkFSmartSharpParams& p, int32_t d, const int32_t* neighbours)
{
    return AmountOf(p, d, neighbours);
}

// Details are int16, so d, its neighbours and every difference of two of
// them lie within 2^16; with the margin in 0 .. 65535 the limited detail
// and v stay within 2^17, and with the levels in 0 .. 32767 and the gains'
// sizes at most 8192 every product below stays within 2^30 and every sum
// within 2^31.
bool OvkFSmartSharp::VectorSettings() const
{
    const OvkFSmartSharpParams& p = m_params;
    auto within = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    return within(p.sharpLowLevel, 0, 32767) && within(p.sharpHighLevel, 0, 32767) &&
           within(p.sharpLimitMargin, 0, 65535) && within(p.sharpGain, -8192, 8192) &&
           within(p.sharpSmallGain, -8192, 8192) && within(p.sharpLargeGain, -8192, 8192) && p.sharpDarkGain <= 8192;
}

namespace {
namespace ovkf_smart_sharp {

using OvkFDevelopVector::Pick;

// The low 32 bits of four products (the same for signed and unsigned).
inline __m128i MultiplyLow32(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// v / 256 truncated toward zero.
inline __m128i DivideBy256(__m128i v)
{
    return _mm_srai_epi32(_mm_add_epi32(v, _mm_and_si128(_mm_srai_epi32(v, 31), _mm_set1_epi32(255))), 8);
}

// The int16 lanes low (0 .. 3) or high (4 .. 7) of v as int32.
inline __m128i WidenLow(__m128i v)
{
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

inline __m128i WidenHigh(__m128i v)
{
    return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
}

// The amount's rule in 32-bit lanes (the settings checked by VectorSettings).
struct AmountRule {
    __m128i low, negativeLow, high, margin, gain, darkGain, base, darkBase, smallGain, largeGain;
    bool dark;  // sharpDarkGain >= 0
};

// The amounts of four details d whose neighbours' second-smallest is m2 and
// second-largest M2: AmountOf's steps with every case worked out and chosen
// lane by lane.
__attribute__((always_inline)) inline __m128i Amount4(const AmountRule& k, __m128i d, __m128i m2, __m128i M2)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i negative = _mm_cmpgt_epi32(zero, d);
    const __m128i large = _mm_or_si128(_mm_cmpgt_epi32(d, k.low), _mm_cmpgt_epi32(k.negativeLow, d));
    const __m128i minusD = _mm_sub_epi32(zero, d);
    // A negative detail below the second-smallest neighbour.
    const __m128i gapBelow = _mm_sub_epi32(m2, d);
    __m128i beyondBelow = _mm_sub_epi32(_mm_add_epi32(m2, gapBelow), k.margin);
    beyondBelow = Pick(_mm_cmpgt_epi32(beyondBelow, minusD), minusD, beyondBelow);
    const __m128i limitedBelow = Pick(_mm_cmpgt_epi32(m2, d),
                                      Pick(_mm_cmpgt_epi32(k.margin, gapBelow), m2, beyondBelow), d);
    // A positive detail above the second-largest neighbour.
    const __m128i gapAbove = _mm_sub_epi32(d, M2);
    __m128i beyondAbove = _mm_add_epi32(_mm_sub_epi32(M2, gapAbove), k.margin);
    beyondAbove = Pick(_mm_cmpgt_epi32(minusD, beyondAbove), minusD, beyondAbove);
    const __m128i limitedAbove = Pick(_mm_cmpgt_epi32(d, M2),
                                      Pick(_mm_cmpgt_epi32(k.margin, gapAbove), M2, beyondAbove), d);
    // Small details keep d, so v is -limited for negative d, else limited.
    const __m128i limited = Pick(large, Pick(negative, limitedBelow, limitedAbove), d);
    const __m128i v = Pick(negative, _mm_sub_epi32(zero, limited), limited);
    const __m128i minusV = _mm_sub_epi32(zero, v);
    const __m128i darkLanes = _mm_cmpgt_epi32(zero, limited);
    const __m128i dark = k.dark ? darkLanes : zero;
    const __m128i gain = Pick(dark, k.darkGain, k.gain), base = Pick(dark, k.darkBase, k.base);
    // One product a lane: (v - U) x the large gain above U, else (v - L) x
    // the gain (medium details) or the small gain.
    const __m128i isAbove = _mm_cmpgt_epi32(v, k.high), isMedium = _mm_cmpgt_epi32(v, k.low);
    const __m128i factor = Pick(isAbove, k.largeGain, Pick(isMedium, gain, k.smallGain));
    const __m128i part = DivideBy256(MultiplyLow32(_mm_sub_epi32(v, Pick(isAbove, k.high, k.low)), factor));
    __m128i above = _mm_add_epi32(base, part);
    above = _mm_and_si128(_mm_cmpgt_epi32(above, zero), above);
    __m128i small = Pick(_mm_cmpgt_epi32(part, v), v, part);
    small = Pick(_mm_cmpgt_epi32(minusV, small), minusV, small);
    const __m128i size = Pick(isAbove, above, Pick(isMedium, part, small));
    const __m128i amount = Pick(darkLanes, _mm_sub_epi32(zero, size), size);
    return Pick(_mm_cmpgt_epi32(v, zero), amount, limited);
}

// The amounts of eight details d that are all small (each |d| at most the
// lower of L and U, so that d is not limited and v = |d| is neither medium
// nor large), in 16-bit lanes: sign(d) x ((v - L) x the small gain / 256)
// held inside -v .. v. v - L lies in -32767 .. 0 and the product within
// 2^28, so it is formed in 32 bits and divided there; the signed pack's
// saturation at +-32767 changes nothing that the hold inside -v .. v
// (|v| <= 32767) would not. Widened to int32 at amounts.
__attribute__((always_inline)) inline void SmallAmounts8(__m128i d, __m128i low, __m128i smallGain, int32_t* amounts)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i negative = _mm_srai_epi16(d, 15);
    const __m128i v = _mm_max_epi16(d, _mm_sub_epi16(zero, d));
    const __m128i a = _mm_sub_epi16(v, low);
    const __m128i lo = _mm_mullo_epi16(a, smallGain), hi = _mm_mulhi_epi16(a, smallGain);
    const __m128i part = _mm_packs_epi32(DivideBy256(_mm_unpacklo_epi16(lo, hi)),
                                         DivideBy256(_mm_unpackhi_epi16(lo, hi)));
    const __m128i small = _mm_min_epi16(_mm_max_epi16(part, _mm_sub_epi16(zero, v)), v);
    const __m128i amount = _mm_sub_epi16(_mm_xor_si128(small, negative), negative);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(amounts), WidenLow(amount));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(amounts + 4), WidenHigh(amount));
}

// The 64-bit rows of pixels 0 .. 4n - 1 (n the whole blocks of four in
// width): samples 1 .. 3 plus the amounts of their planes (amounts, then
// + stride, + 2 stride) held inside 0 .. 65535, the fourth sample as it
// is; with fourthOnly the fourth sample plus the amounts of the plane at
// + 3 stride, the others as they are. Answers the first pixel not done.
int32_t AddAmounts4(const OvkFSmartSharpPreprocess::Pixel* centre, const int32_t* amounts, int32_t stride,
                    int32_t width, bool fourthOnly, uint16_t* out)
{
    const __m128i zero = _mm_setzero_si128(), offset = _mm_set1_epi32(32768);
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        // The amounts by pixel: (a0, a1, a2, 0) for each of the four, or (0,
        // 0, 0, a3).
        __m128i byPixel[4];
        if (fourthOnly) {
            const __m128i a3 = load(amounts + 3 * stride + x);
            const __m128i u0 = _mm_unpacklo_epi32(zero, a3), u1 = _mm_unpackhi_epi32(zero, a3);
            byPixel[0] = _mm_unpacklo_epi64(zero, u0);
            byPixel[1] = _mm_unpackhi_epi64(zero, u0);
            byPixel[2] = _mm_unpacklo_epi64(zero, u1);
            byPixel[3] = _mm_unpackhi_epi64(zero, u1);
        } else {
            const __m128i a0 = load(amounts + x), a1 = load(amounts + stride + x);
            const __m128i a2 = load(amounts + 2 * stride + x);
            const __m128i u0 = _mm_unpacklo_epi32(a0, a1), u1 = _mm_unpacklo_epi32(a2, zero);
            const __m128i u2 = _mm_unpackhi_epi32(a0, a1), u3 = _mm_unpackhi_epi32(a2, zero);
            byPixel[0] = _mm_unpacklo_epi64(u0, u1);
            byPixel[1] = _mm_unpackhi_epi64(u0, u1);
            byPixel[2] = _mm_unpacklo_epi64(u2, u3);
            byPixel[3] = _mm_unpackhi_epi64(u2, u3);
        }
        // Sums less 32768, which the signed pack holds inside its range.
        __m128i sums[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i samples = _mm_unpacklo_epi16(load(centre + x + k), zero);
            sums[k] = _mm_sub_epi32(_mm_add_epi32(samples, byPixel[k]), offset);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                         _mm_xor_si128(_mm_packs_epi32(sums[0], sums[1]), bias));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 8),
                         _mm_xor_si128(_mm_packs_epi32(sums[2], sums[3]), bias));
    }
    return x;
}

// The compact rows' pixels (samples, four words a pixel) with the amounts
// added to their fourth samples, held inside 0 .. 65535, into out.
void AddFourthAmounts(const uint16_t* samples, const int32_t* amounts, int32_t width, uint16_t* out)
{
    const __m128i zero = _mm_setzero_si128(), offset = _mm_set1_epi32(32768);
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i s01 = load(samples + 4 * x), s23 = load(samples + 4 * x + 8);
        const __m128i fourth = FourthSamples4(s01, s23);
        // Sums less 32768, which the signed pack holds inside its range.
        const __m128i sums = _mm_sub_epi32(_mm_add_epi32(fourth, load(amounts + x)), offset);
        const __m128i held = _mm_unpacklo_epi16(_mm_xor_si128(_mm_packs_epi32(sums, sums), bias), zero);
        // Back as the fourth word of each pixel's half.
        const __m128i f01 = _mm_slli_epi64(_mm_unpacklo_epi32(held, zero), 48);
        const __m128i f23 = _mm_slli_epi64(_mm_unpackhi_epi32(held, zero), 48);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_or_si128(_mm_and_si128(s01, colour), f01));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 8), _mm_or_si128(_mm_and_si128(s23, colour), f23));
    }
    for (; x < width; ++x) {
        memcpy(out + 4 * x, samples + 4 * x, 6);
        out[4 * x + 3] = OvkFDevelopMath::ClampU16(int64_t(samples[4 * x + 3]) + amounts[x]);
    }
}

}  // namespace ovkf_smart_sharp
}  // namespace

void OvkFSmartSharp::UpdateDetailPlanes(const OvkFSmartSharpPreprocess::Pixel* const* rows)
{
    const int32_t w = m_input.width;
    const size_t stride = size_t(m_planeStride);
    const int first = OvkFDevelopStageSupport::RollRowSlots(m_detailSlotOf, m_detailSource, rows, 3,
                                                            m_detailRow >= 0 && m_detailRow == m_rowIndex - 1);
    auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
    for (int i = first; i < 3; ++i) {
        const int32_t slot = m_detailSlotOf[i];
        const OvkFSmartSharpPreprocess::Pixel* row = rows[i];
        // Plane column k holds pixel k - 1's detail, the ends clamped; the
        // padding after the row is 0 (its lanes are worked out and dropped).
        int16_t* planes = m_details.GetData() + size_t(4 * slot) * stride;
        int32_t x = 0;
        for (; x + 8 <= w; x += 8) {
            // The details of pixels x .. x + 7, then by channel.
            const __m128i d01 = _mm_unpackhi_epi64(load(row + x), load(row + x + 1));
            const __m128i d23 = _mm_unpackhi_epi64(load(row + x + 2), load(row + x + 3));
            const __m128i d45 = _mm_unpackhi_epi64(load(row + x + 4), load(row + x + 5));
            const __m128i d67 = _mm_unpackhi_epi64(load(row + x + 6), load(row + x + 7));
            const __m128i t0 = _mm_unpacklo_epi16(d01, d23), t1 = _mm_unpackhi_epi16(d01, d23);
            const __m128i t2 = _mm_unpacklo_epi16(d45, d67), t3 = _mm_unpackhi_epi16(d45, d67);
            const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
            const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
            const __m128i channels[4] = {_mm_unpacklo_epi64(u0, u2), _mm_unpackhi_epi64(u0, u2),
                                         _mm_unpacklo_epi64(u1, u3), _mm_unpackhi_epi64(u1, u3)};
            for (int c = 0; c < 4; ++c)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(planes + size_t(c) * stride + x + 1), channels[c]);
        }
        for (int c = 0; c < 4; ++c) {
            int16_t* plane = planes + size_t(c) * stride;
            for (int32_t k = x; k < w; ++k)
                plane[k + 1] = row[k].detail[c];
            plane[0] = row[0].detail[c];
            plane[w + 1] = row[w - 1].detail[c];
            for (size_t k = size_t(w) + 2; k < stride; ++k)
                plane[k] = 0;
        }
        m_detailSource[slot] = row;
    }
    m_detailRow = m_rowIndex;
}

void OvkFSmartSharp::VectorAmounts(const int16_t* above, const int16_t* centre, const int16_t* below, int32_t* amounts)
{
    using namespace ovkf_smart_sharp;
    const int32_t w = m_input.width;
    const OvkFSmartSharpParams& p = m_params;
    AmountRule k;
    k.low = _mm_set1_epi32(p.sharpLowLevel);
    k.negativeLow = _mm_set1_epi32(-p.sharpLowLevel);
    k.high = _mm_set1_epi32(p.sharpHighLevel);
    k.margin = _mm_set1_epi32(p.sharpLimitMargin);
    k.gain = _mm_set1_epi32(p.sharpGain);
    k.dark = p.sharpDarkGain >= 0;
    k.darkGain = _mm_set1_epi32(k.dark ? p.sharpDarkGain : 0);
    const int32_t spread = p.sharpHighLevel - p.sharpLowLevel;
    k.base = _mm_set1_epi32(static_cast<int32_t>(int64_t(spread) * p.sharpGain / 256));
    k.darkBase = _mm_set1_epi32(k.dark ? static_cast<int32_t>(int64_t(spread) * p.sharpDarkGain / 256) : 0);
    k.smallGain = _mm_set1_epi32(p.sharpSmallGain);
    k.largeGain = _mm_set1_epi32(p.sharpLargeGain);
    // Blocks of small details (most of a smooth picture) take the short
    // form: their amounts need neither the neighbours nor the limits.
    const int16_t smallLimit = static_cast<int16_t>(p.sharpLowLevel < p.sharpHighLevel ? p.sharpLowLevel
                                                                                       : p.sharpHighLevel);
    const __m128i smallAbove = _mm_set1_epi16(smallLimit),
                  smallBelow = _mm_set1_epi16(static_cast<int16_t>(-smallLimit));
    const __m128i low16 = _mm_set1_epi16(static_cast<int16_t>(p.sharpLowLevel));
    const __m128i smallGain16 = _mm_set1_epi16(static_cast<int16_t>(p.sharpSmallGain));
    auto load = [](const int16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    for (int32_t x = 0; x < w; x += 8) {
        const __m128i d = load(centre + x + 1);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi16(d, smallAbove), _mm_cmpgt_epi16(smallBelow, d))) == 0) {
            SmallAmounts8(d, low16, smallGain16, amounts + x);
            continue;
        }
        // Columns x - 1, x and x + 1 of the three rows, the centre left out.
        const __m128i n[8] = {load(above + x),      load(above + x + 1), load(above + x + 2), load(centre + x),
                              load(centre + x + 2), load(below + x),     load(below + x + 1), load(below + x + 2)};
        __m128i m1 = _mm_min_epi16(n[0], n[1]), m2 = _mm_max_epi16(n[0], n[1]);
        __m128i M1 = m2, M2 = m1;
        for (int i = 2; i < 8; ++i) {
            m2 = _mm_min_epi16(m2, _mm_max_epi16(m1, n[i]));
            m1 = _mm_min_epi16(m1, n[i]);
            M2 = _mm_max_epi16(M2, _mm_min_epi16(M1, n[i]));
            M1 = _mm_max_epi16(M1, n[i]);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(amounts + x), Amount4(k, WidenLow(d), WidenLow(m2), WidenLow(M2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(amounts + x + 4),
                         Amount4(k, WidenHigh(d), WidenHigh(m2), WidenHigh(M2)));
    }
}

OvkZResult OvkFSmartSharp::ProcessRow(void* context, void* row)
{
    m_context = context;
    void* window[3];
    const OvkZResult r = NextLine(this, window);
    if (r != kOvkOk)
        return r;
    ++m_rowIndex;
    if (row == nullptr)
        return kOvkOk;
    const int32_t w = m_input.width;
    const int32_t step = m_input.bitsPerPixel / 16;
    typedef OvkFSmartSharpPreprocess::Pixel Pixel;
    const Pixel* rows[3] = {static_cast<const Pixel*>(window[0]), static_cast<const Pixel*>(window[1]),
                            static_cast<const Pixel*>(window[2])};
    const int32_t mix = m_params.sharpChannelMix < 0     ? 0
                        : m_params.sharpChannelMix > 256 ? 256
                                                         : m_params.sharpChannelMix;
    const int first = m_fourthOnly ? 3 : 0, last = m_fourthOnly ? 3 : 2;
    if (m_compact) {
        // The compact rows: the address of the samples, then the fourth
        // details' plane.
        const int16_t* planes[3];
        for (int i = 0; i < 3; ++i)
            planes[i] = reinterpret_cast<const int16_t*>(static_cast<const uint16_t*>(window[i]) + 4 * size_t(w));
        int32_t* amounts = m_amounts.GetData() + 3 * size_t(m_planeStride);
        VectorAmounts(planes[0], planes[1], planes[2], amounts);
        const uint16_t* samples = nullptr;
        memcpy(&samples, window[1], sizeof samples);
        ovkf_smart_sharp::AddFourthAmounts(samples, amounts, w, static_cast<uint16_t*>(row));
        return kOvkOk;
    }
    int32_t* amounts = nullptr;
    if (m_vector && w > 0 && m_details.GetData() != nullptr && m_amounts.GetData() != nullptr && VectorSettings()) {
        amounts = m_amounts.GetData();
        UpdateDetailPlanes(rows);
        const size_t stride = size_t(m_planeStride);
        for (int c = first; c <= last; ++c) {
            const int16_t* planes = m_details.GetData() + size_t(c) * stride;
            VectorAmounts(planes + size_t(4 * m_detailSlotOf[0]) * stride,
                          planes + size_t(4 * m_detailSlotOf[1]) * stride,
                          planes + size_t(4 * m_detailSlotOf[2]) * stride, amounts + size_t(c) * stride);
        }
    }
    uint16_t* out = static_cast<uint16_t*>(row);
    int32_t x = 0;
    if (amounts != nullptr && step == 4 && (m_fourthOnly || mix == 0))
        x = ovkf_smart_sharp::AddAmounts4(rows[1], amounts, m_planeStride, w, m_fourthOnly, out);
    for (; x < w; ++x) {
        const int32_t left = x > 0 ? x - 1 : 0, right = x + 1 < w ? x + 1 : w - 1;
        const Pixel& centre = rows[1][x];
        int32_t amount[4] = {0, 0, 0, 0};
        for (int c = first; c <= last; ++c) {
            if (amounts != nullptr) {
                amount[c] = amounts[size_t(c) * size_t(m_planeStride) + size_t(x)];
                continue;
            }
            const int32_t d = centre.detail[c];
            int32_t neighbours[8] = {};
            if (d < -m_params.sharpLowLevel || d > m_params.sharpLowLevel) {
                const int32_t columns[3] = {left, x, right};
                int k = 0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        if (i != 1 || j != 1)
                            neighbours[k++] = rows[i][columns[j]].detail[c];
            }
            amount[c] = AmountOf(m_params, d, neighbours);
        }
        if (mix > 0 && !m_fourthOnly) {
            const int64_t total = int64_t(amount[0]) + amount[1] + amount[2];
            for (int c = 0; c < 3; ++c)
                amount[c] = static_cast<int32_t>((int64_t(amount[c]) * (768 - 3 * mix) + mix * total) / 768);
        }
        uint16_t* o = out + step * x;
        for (int c = 0; c < step; ++c)
            o[c] = c >= first && c <= last ? OvkFDevelopMath::ClampU16(int64_t(centre.sample[c]) + amount[c])
                                           : centre.sample[c];
    }
    return kOvkOk;
}

OvkZResult OvkFSmartSharp::End()
{
    m_details.Free();
    m_amounts.Free();
    (void)m_pre.End();
    return OvkFBuffer::End();
}

OvkZResult OvkFSmartSharp::Abort()
{
    (void)m_pre.Abort();
    (void)m_pre.End();
    return OvkFBuffer::End();
}
