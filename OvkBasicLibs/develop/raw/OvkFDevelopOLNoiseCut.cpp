// The separable 11-tap low-pass: each input row is filtered along its
// length once, as the 11-line window takes it in; each output row is the
// filter across the window's rows. The weights sum to 4109 / 4096, so flat
// areas rise by about 0.3 % per pass.
#include "OvkFDevelopFinishStages.h"

#include <emmintrin.h>
#include <string.h>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

const int32_t OvkFDevelopOLNoiseCut::kWeights[6] = {3495, 564, -492, 348, -225, 112};

namespace {

constexpr int32_t kHalf = OvkFDevelopOLNoiseCut::kTaps / 2;

}  // namespace

// Eight words at a time in SSE2: the samples enter the 16-bit multiply-add
// shifted down by 32768 (so that they fit int16), and 32768 times the
// weights' sum (4109) is added back. Every partial sum stays below 2^31 in
// size and the result is the same integer; the shift by 12 floors where C
// truncates, which differs only below zero, where both clamp to 0.
void OvkFDevelopOLNoiseCut::FilterWords(const uint16_t* const* taps, int32_t begin, int32_t end, uint16_t* out) const
{
    int32_t i = begin;
    if (m_vector) {
        const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000)), zero = _mm_setzero_si128();
        const __m128i centreWeight = _mm_set1_epi32(kWeights[0]);  // (w0, 0) in each pair
        const __m128i restore = _mm_set1_epi32(
            32768 * (kWeights[0] + 2 * (kWeights[1] + kWeights[2] + kWeights[3] + kWeights[4] + kWeights[5])));
        const __m128i top = _mm_set1_epi32(65535);
        const __m128i fourth = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
        __m128i weight[kHalf + 1];
        for (int k = 1; k <= kHalf; ++k)
            weight[k] = _mm_set1_epi16(static_cast<int16_t>(kWeights[k]));
        for (; i + 8 <= end; i += 8) {
            auto load = [&](int t) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[t] + i)); };
            const __m128i centre = load(kHalf);
            const __m128i c = _mm_xor_si128(centre, bias);
            __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(c, zero), centreWeight);
            __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(c, zero), centreWeight);
            for (int k = 1; k <= kHalf; ++k) {
                const __m128i a = _mm_xor_si128(load(kHalf + k), bias), b = _mm_xor_si128(load(kHalf - k), bias);
                lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weight[k]));
                hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weight[k]));
            }
            __m128i v[2] = {_mm_srai_epi32(_mm_add_epi32(lo, restore), 12),
                            _mm_srai_epi32(_mm_add_epi32(hi, restore), 12)};
            for (__m128i& x : v) {
                x = _mm_and_si128(x, _mm_cmpgt_epi32(x, _mm_set1_epi32(-1)));  // below 0: 0
                x = _mm_or_si128(x, _mm_cmpgt_epi32(x, top));                  // above 65535: all ones
                x = _mm_sub_epi32(_mm_and_si128(x, top), _mm_set1_epi32(32768));
            }
            const __m128i packed = _mm_xor_si128(_mm_packs_epi32(v[0], v[1]), bias);
            const __m128i result = _mm_or_si128(_mm_andnot_si128(fourth, packed), _mm_and_si128(fourth, centre));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
        }
    }
    for (; i < end; ++i) {
        if (i % 4 == 3) {
            out[i] = taps[kHalf][i];
            continue;
        }
        int64_t sum = int64_t(kWeights[0]) * taps[kHalf][i];
        for (int32_t k = 1; k <= kHalf; ++k)
            sum += int64_t(kWeights[k]) * (taps[kHalf + k][i] + taps[kHalf - k][i]);
        out[i] = OvkFDevelopMath::ClampU16(sum / 4096);
    }
}

OvkZResult OvkFDevelopOLNoiseCut::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 0, 0);
}

OvkZResult OvkFDevelopOLNoiseCut::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopOLNoiseCut::Setup(const OvkFImageDescription* description, OvkFImageDescription* out,
                                        OvkFPullFunc pull, void* /*block*/)
{
    const OvkZResult r = Accept(description, out, false);
    if (r != kOvkOk)
        return r;
    if (int64_t(description->width) * 4 > INT32_MAX || m_work.SetSize(description->width * 4, 1) == nullptr)
        return kOvkErrNoMemory;
    m_upstream = pull;
    return SetLineWindow(description, PullStep, kTaps);
}

OvkZResult OvkFDevelopOLNoiseCut::PullStep(void* self, void* row)
{
    OvkFDevelopOLNoiseCut* s = static_cast<OvkFDevelopOLNoiseCut*>(self);
    uint16_t* in = s->m_work.GetData();
    if (in == nullptr || s->m_upstream == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = s->m_upstream(s->m_context, in);
    if (r != kOvkOk)
        return r;
    const int32_t w = s->m_input.width;
    uint16_t* out = static_cast<uint16_t*>(row);
    memcpy(out, in, size_t(w) * 8);
    if (w <= 2 * kHalf)
        return kOvkOk;
    const uint16_t* taps[kTaps];
    for (int t = 0; t < kTaps; ++t)
        taps[t] = in + 4 * (t - kHalf);
    s->FilterWords(taps, 4 * kHalf, 4 * (w - kHalf), out);
    return kOvkOk;
}

OvkZResult OvkFDevelopOLNoiseCut::ProcessRow(void* context, void* row)
{
    m_context = context;
    void* window[kTaps];
    const OvkZResult r = NextLine(this, window);
    if (r != kOvkOk)
        return r;
    ++m_rowIndex;
    if (row == nullptr)
        return kOvkOk;
    const int32_t w = m_input.width;
    uint16_t* out = static_cast<uint16_t*>(row);
    const uint16_t* centre = static_cast<const uint16_t*>(window[kHalf]);
    memcpy(out, centre, size_t(w) * 8);
    if (w <= 2 * kHalf)
        return kOvkOk;
    const uint16_t* lines[kTaps];
    for (int i = 0; i < kTaps; ++i)
        lines[i] = static_cast<const uint16_t*>(window[i]);
    FilterWords(lines, 4 * kHalf, 4 * (w - kHalf), out);
    return kOvkOk;
}

OvkZResult OvkFDevelopOLNoiseCut::End()
{
    m_work.Free();
    return OvkFBuffer::End();
}
