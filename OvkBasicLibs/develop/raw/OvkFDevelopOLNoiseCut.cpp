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

// Eight filtered words from their 32-bit sums: the bias restored, the
// weights' 4096 divided out, packed with saturation (the clamp), and
// unbiased unless the output stays biased.
template <bool kBiasedOut> inline void StoreFiltered(__m128i lo, __m128i hi, __m128i restore, uint16_t* out)
{
    __m128i packed = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, restore), 12),
                                     _mm_srai_epi32(_mm_add_epi32(hi, restore), 12));
    if (!kBiasedOut)
        packed = _mm_xor_si128(packed, _mm_set1_epi16(static_cast<int16_t>(0x8000)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}

// The words from i on, eight at a time while they last, of the filter over
// taps[0 .. 10] in SSE2, from lines kept biased (each word less 32768, so
// that it fits int16 as the 16-bit multiply-add takes it): 32768 times the
// weights' sum (4109) is added back. Every partial sum stays below 2^31 in
// size and the result is the same integer; the shift by 12 floors where C
// truncates, which differs only below zero, where both clamp to 0. The
// clamp to 0 .. 65535 is the pack's saturation of the result less 32768
// (that bias taken off the restoring term). The fourth word of each pixel
// has weight 4096 at the centre and none elsewhere, so it comes out
// unchanged. The results are biased again when kBiasedOut. Answers the
// first word not done.
//
// With kPaired every colour word of the ten outer taps is at most 16383:
// the two words at each distance are added first (the biases of two words
// cancel in wrapping 16-bit lanes, and the sum, at most 32766, reads as
// itself), and the centre and the five sums taken in pairs by three
// multiply-adds a half. The centre alone keeps its bias, which the
// restoring term then takes back with w0 only.
template <bool kBiasedOut, bool kPaired>
int32_t FilterVectors(const uint16_t* const* taps, int32_t i, int32_t end, uint16_t* out)
{
    const int32_t* w = OvkFDevelopOLNoiseCut::kWeights;
    const __m128i zero = _mm_setzero_si128();
    // (w0, 0) in each pair; 4096 for the fourth word.
    const __m128i centreWeight = _mm_set_epi32(4096, w[0], w[0], w[0]);
    const int32_t sum = w[0] + 2 * (w[1] + w[2] + w[3] + w[4] + w[5]);
    const __m128i restore = _mm_set_epi32(0, 32768 * (sum - 4096), 32768 * (sum - 4096), 32768 * (sum - 4096));
    __m128i weight[kHalf + 1];
    for (int k = 1; k <= kHalf; ++k) {
        const int16_t v = static_cast<int16_t>(w[k]);
        weight[k] = _mm_set_epi16(0, 0, v, v, v, v, v, v);
    }
    const uint16_t* lines[OvkFDevelopOLNoiseCut::kTaps];
    for (int t = 0; t < OvkFDevelopOLNoiseCut::kTaps; ++t)
        lines[t] = taps[t];
    if (kPaired) {
        auto pair = [](int32_t a, int32_t b, int32_t fourth) {
            return _mm_set_epi16(0, static_cast<int16_t>(fourth), static_cast<int16_t>(b), static_cast<int16_t>(a),
                                 static_cast<int16_t>(b), static_cast<int16_t>(a), static_cast<int16_t>(b),
                                 static_cast<int16_t>(a));
        };
        const __m128i w01 = pair(w[0], w[1], 4096), w23 = pair(w[2], w[3], 0), w45 = pair(w[4], w[5], 0);
        const int32_t centreRestore = 32768 * (w[0] - 4096);
        const __m128i pairedRestore = _mm_set_epi32(0, centreRestore, centreRestore, centreRestore);
        for (; i + 8 <= end; i += 8) {
            auto load = [&](int t) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[t] + i)); };
            auto sum = [&](int k) { return _mm_add_epi16(load(kHalf + k), load(kHalf - k)); };
            const __m128i c = load(kHalf), s1 = sum(1), s2 = sum(2), s3 = sum(3), s4 = sum(4), s5 = sum(5);
            __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c, s1), w01),
                                       _mm_madd_epi16(_mm_unpacklo_epi16(s2, s3), w23));
            __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(c, s1), w01),
                                       _mm_madd_epi16(_mm_unpackhi_epi16(s2, s3), w23));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(s4, s5), w45));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(s4, s5), w45));
            StoreFiltered<kBiasedOut>(lo, hi, pairedRestore, out + i);
        }
        return i;
    }
    for (; i + 8 <= end; i += 8) {
        auto load = [&](int t) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[t] + i)); };
        const __m128i c = load(kHalf);
        __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(c, zero), centreWeight);
        __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(c, zero), centreWeight);
        for (int k = 1; k <= kHalf; ++k) {
            const __m128i a = load(kHalf + k), b = load(kHalf - k);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weight[k]));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weight[k]));
        }
        StoreFiltered<kBiasedOut>(lo, hi, restore, out + i);
    }
    return i;
}

// Whether every colour word (the first three of each pixel) of the biased
// line of count words (whole pixels) is at most 16383, that is at most
// -16385 biased; the fourth words count as -32768.
bool ColourWordsSmall(const uint16_t* line, int32_t count)
{
    const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i fourth = _mm_andnot_si128(colour, _mm_set1_epi16(static_cast<int16_t>(0x8000)));
    __m128i high = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        high = _mm_max_epi16(high, _mm_or_si128(_mm_and_si128(v, colour), fourth));
    }
    bool small = _mm_movemask_epi8(_mm_cmpgt_epi16(high, _mm_set1_epi16(-16385))) == 0;
    for (; i < count; ++i)
        if (i % 4 != 3 && static_cast<int16_t>(line[i]) > -16385)
            small = false;
    return small;
}

// Copies count words, each with its top bit flipped (the bias on or off).
void FlipTopBits(const uint16_t* in, int32_t count, uint16_t* out)
{
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), bias));
    for (; i < count; ++i)
        out[i] = static_cast<uint16_t>(in[i] ^ 0x8000);
}

}  // namespace

// The vector form's lines are biased (see FilterVectors): the rows it puts
// out of the window are not when outBias is 0.
void OvkFDevelopOLNoiseCut::FilterWords(const uint16_t* const* taps, int32_t begin, int32_t end, uint16_t* out,
                                        uint16_t outBias, bool small) const
{
    int32_t i = begin;
    uint16_t inBias = 0;
    if (m_biased) {
        inBias = 0x8000;
        if (small)
            i = outBias != 0 ? FilterVectors<true, true>(taps, i, end, out)
                             : FilterVectors<false, true>(taps, i, end, out);
        else
            i = outBias != 0 ? FilterVectors<true, false>(taps, i, end, out)
                             : FilterVectors<false, false>(taps, i, end, out);
    }
    for (; i < end; ++i) {
        if (i % 4 == 3) {
            out[i] = static_cast<uint16_t>(taps[kHalf][i] ^ inBias ^ outBias);
            continue;
        }
        int64_t sum = int64_t(kWeights[0]) * (taps[kHalf][i] ^ inBias);
        for (int32_t k = 1; k <= kHalf; ++k)
            sum += int64_t(kWeights[k]) * ((taps[kHalf + k][i] ^ inBias) + (taps[kHalf - k][i] ^ inBias));
        out[i] = static_cast<uint16_t>(OvkFDevelopMath::ClampU16(sum / 4096) ^ outBias);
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
    m_biased = m_vector;
    for (int i = 0; i < kTaps; ++i) {
        m_smallLine[i] = nullptr;
        m_small[i] = false;
    }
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
    if (s->m_biased)
        FlipTopBits(in, 4 * w, in);
    if (w <= 2 * kHalf) {
        memcpy(out, in, size_t(w) * 8);
        return kOvkOk;
    }
    // The ends keep their samples; the filter writes the rest.
    memcpy(out, in, size_t(kHalf) * 8);
    memcpy(out + 4 * (w - kHalf), in + 4 * (w - kHalf), size_t(kHalf) * 8);
    const uint16_t* taps[kTaps];
    for (int t = 0; t < kTaps; ++t)
        taps[t] = in + 4 * (t - kHalf);
    s->FilterWords(taps, 4 * kHalf, 4 * (w - kHalf), out, s->m_biased ? 0x8000 : 0,
                   s->m_biased && ColourWordsSmall(in, 4 * w));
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
    // Which window lines have small colour words: when the window moved
    // down by one line since the last row, only its new last line is
    // looked at (the others are the same buffers, unchanged).
    const int32_t w = m_input.width;
    if (m_biased) {
        bool moved = true;
        for (int i = 0; i + 1 < kTaps; ++i)
            moved = moved && m_smallLine[i + 1] == window[i];
        for (int i = 0; i < kTaps; ++i) {
            if (moved && i + 1 < kTaps)
                m_small[i] = m_small[i + 1];
            else
                m_small[i] = ColourWordsSmall(static_cast<const uint16_t*>(window[i]), 4 * w);
            m_smallLine[i] = window[i];
        }
    }
    if (row == nullptr)
        return kOvkOk;
    uint16_t* out = static_cast<uint16_t*>(row);
    const uint16_t* centre = static_cast<const uint16_t*>(window[kHalf]);
    // The ends keep the centre line's samples (without the bias); the
    // filter writes the rest.
    auto copy = [&](int32_t from, int32_t count) {
        if (m_biased)
            FlipTopBits(centre + from, count, out + from);
        else
            memcpy(out + from, centre + from, size_t(count) * 2);
    };
    if (w <= 2 * kHalf) {
        copy(0, 4 * w);
        return kOvkOk;
    }
    copy(0, 4 * kHalf);
    copy(4 * (w - kHalf), 4 * kHalf);
    const uint16_t* lines[kTaps];
    for (int i = 0; i < kTaps; ++i)
        lines[i] = static_cast<const uint16_t*>(window[i]);
    bool small = m_biased;
    for (int i = 0; i < kTaps; ++i)
        small = small && (i == kHalf || m_small[i]);
    FilterWords(lines, 4 * kHalf, 4 * (w - kHalf), out, 0, small);
    return kOvkOk;
}

OvkZResult OvkFDevelopOLNoiseCut::End()
{
    m_work.Free();
    return OvkFBuffer::End();
}
