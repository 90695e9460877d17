// The separable 11-tap low-pass: each input row is filtered along its
// length once, as the 11-line window takes it in; each output row is the
// filter across the window's rows. The weights sum to 4109 / 4096, so flat
// areas rise by about 0.3 % per pass.
//
// The SSE2 form keeps its window lines planar: a row of w pixels is three
// planes of w colour words, each less 32768 (top bit flipped, so that it
// fits int16 as the 16-bit multiply-add takes it), then the w fourth words
// as they are. Rows are split into planes as they come in (m_work holds the
// pulled row, then its colour planes) and joined again as they go out, so
// that neither filter works out the fourth words, which pass through.
#include "OvkFDevelopFinishStages.h"

#include <emmintrin.h>
#include <string.h>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

const int32_t OvkFDevelopOLNoiseCut::kWeights[6] = {3495, 564, -492, 348, -225, 112};

namespace {
namespace ovkf_develop_ol_noise_cut {

constexpr int32_t kHalf = OvkFDevelopOLNoiseCut::kTaps / 2;
const int16_t kBias = static_cast<int16_t>(0x8000);

inline __m128i Load(const uint16_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline void Store(uint16_t* at, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

// Eight filtered words from their 32-bit sums: the bias restored, the
// weights' 4096 divided out and packed with saturation (the clamp), less
// 32768 (biased).
inline __m128i PackFiltered(__m128i lo, __m128i hi, __m128i restore)
{
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, restore), 12),
                           _mm_srai_epi32(_mm_add_epi32(hi, restore), 12));
}

// The filter over eight words of eleven biased planar lines, taps[t] + i
// being the words of distance t - 5, in SSE2; answers them biased. 32768
// times the weights' sum (4109) is added back: every partial sum stays
// below 2^31 in size and the result is the same integer; the shift by 12
// floors where C truncates, which differs only below zero, where both clamp
// to 0. The clamp to 0 .. 65535 is the pack's saturation of the result less
// 32768 (that bias taken off the restoring term).
//
// With kPaired every word of the ten outer taps is at most 16383: the two
// words at each distance are added first (the biases of two words cancel in
// wrapping 16-bit lanes, and the sum, at most 32766, reads as itself), and
// the centre and the five sums taken in pairs by three multiply-adds a
// half. The centre alone keeps its bias, which the restoring term then
// takes back with w0 only.
struct Filter8 {
    __m128i w01, w23, w45, pairedRestore;  // kPaired
    __m128i weight[kHalf + 1], restore;    // else: (w0, 0) in weight[0], (wk, wk) in weight[k]

    Filter8()
    {
        const int32_t* w = OvkFDevelopOLNoiseCut::kWeights;
        auto pair = [](int32_t a, int32_t b) {
            return _mm_set1_epi32(int32_t((uint32_t(uint16_t(b)) << 16) | uint16_t(a)));
        };
        w01 = pair(w[0], w[1]);
        w23 = pair(w[2], w[3]);
        w45 = pair(w[4], w[5]);
        pairedRestore = _mm_set1_epi32(32768 * (w[0] - 4096));
        weight[0] = pair(w[0], 0);
        for (int k = 1; k <= kHalf; ++k)
            weight[k] = pair(w[k], w[k]);
        const int32_t sum = w[0] + 2 * (w[1] + w[2] + w[3] + w[4] + w[5]);
        restore = _mm_set1_epi32(32768 * (sum - 4096));
    }

    template <bool kPaired> inline __m128i operator()(const uint16_t* const* taps, int32_t i) const
    {
        if (kPaired) {
            auto sum = [&](int k) { return _mm_add_epi16(Load(taps[kHalf + k] + i), Load(taps[kHalf - k] + i)); };
            const __m128i c = Load(taps[kHalf] + i), s1 = sum(1), s2 = sum(2), s3 = sum(3), s4 = sum(4), s5 = sum(5);
            __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c, s1), w01),
                                       _mm_madd_epi16(_mm_unpacklo_epi16(s2, s3), w23));
            __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(c, s1), w01),
                                       _mm_madd_epi16(_mm_unpackhi_epi16(s2, s3), w23));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(s4, s5), w45));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(s4, s5), w45));
            return PackFiltered(lo, hi, pairedRestore);
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i c = Load(taps[kHalf] + i);
        __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(c, zero), weight[0]);
        __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(c, zero), weight[0]);
        for (int k = 1; k <= kHalf; ++k) {
            const __m128i a = Load(taps[kHalf + k] + i), b = Load(taps[kHalf - k] + i);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weight[k]));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weight[k]));
        }
        return PackFiltered(lo, hi, restore);
    }
};

// The portable filter of word i over the eleven rows taps[0 .. 10]
// (distances -5 .. 5), each word taken as word ^ kFlip and the result put
// out so too: 0 for interleaved lines (FilterWords), 0x8000 for the biased
// planar lines of the SSE2 form (taps as Filter8's).
template <uint16_t kFlip> inline uint16_t FilterWord(const uint16_t* const* taps, int32_t i)
{
    const int32_t* w = OvkFDevelopOLNoiseCut::kWeights;
    int64_t sum = int64_t(w[0]) * (taps[kHalf][i] ^ kFlip);
    for (int32_t k = 1; k <= kHalf; ++k)
        sum += int64_t(w[k]) * ((taps[kHalf + k][i] ^ kFlip) + (taps[kHalf - k][i] ^ kFlip));
    return static_cast<uint16_t>(OvkFDevelopMath::ClampU16(sum / 4096) ^ kFlip);
}

// Whether every word of a biased plane is at most 16383, that is at most
// -16385 biased.
bool PlaneSmall(const uint16_t* plane, int32_t count)
{
    __m128i high = _mm_set1_epi16(kBias);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        high = _mm_max_epi16(high, Load(plane + i));
    bool small = _mm_movemask_epi8(_mm_cmpgt_epi16(high, _mm_set1_epi16(-16385))) == 0;
    for (; i < count; ++i)
        small = small && static_cast<int16_t>(plane[i]) <= -16385;
    return small;
}

// Splits w interleaved pixels (four words each) into three biased colour
// planes at colour (w words apart) and the fourth words at fourth; answers
// whether every colour word is at most 16383.
bool SplitPlanes(const uint16_t* in, int32_t w, uint16_t* colour, uint16_t* fourth)
{
    const __m128i bias = _mm_set1_epi16(kBias);
    __m128i high = bias;
    uint16_t* planes[3] = {colour, colour + w, colour + 2 * size_t(w)};
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        const uint16_t* p = in + 4 * x;
        const __m128i p01 = Load(p), p23 = Load(p + 8), p45 = Load(p + 16), p67 = Load(p + 24);
        const __m128i t0 = _mm_unpacklo_epi16(p01, p23), t1 = _mm_unpackhi_epi16(p01, p23);
        const __m128i t2 = _mm_unpacklo_epi16(p45, p67), t3 = _mm_unpackhi_epi16(p45, p67);
        const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
        const __m128i r = _mm_xor_si128(_mm_unpacklo_epi64(u0, u2), bias);
        const __m128i g = _mm_xor_si128(_mm_unpackhi_epi64(u0, u2), bias);
        const __m128i b = _mm_xor_si128(_mm_unpacklo_epi64(u1, u3), bias);
        high = _mm_max_epi16(high, _mm_max_epi16(r, _mm_max_epi16(g, b)));
        Store(planes[0] + x, r);
        Store(planes[1] + x, g);
        Store(planes[2] + x, b);
        Store(fourth + x, _mm_unpackhi_epi64(u1, u3));
    }
    bool small = _mm_movemask_epi8(_mm_cmpgt_epi16(high, _mm_set1_epi16(-16385))) == 0;
    for (; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
            planes[c][x] = static_cast<uint16_t>(in[4 * x + c] ^ 0x8000);
            small = small && in[4 * x + c] <= 16383;
        }
        fourth[x] = in[4 * x + 3];
    }
    return small;
}

// Pixels from .. to - 1 of a planar line (as SplitPlanes leaves it), joined
// into out (four words a pixel) without the bias.
void JoinPixels(const uint16_t* line, int32_t w, int32_t from, int32_t to, uint16_t* out)
{
    for (int32_t x = from; x < to; ++x) {
        for (int c = 0; c < 3; ++c)
            out[4 * x + c] = static_cast<uint16_t>(line[size_t(c) * size_t(w) + size_t(x)] ^ 0x8000);
        out[4 * x + 3] = line[3 * size_t(w) + size_t(x)];
    }
}

// The filter along a biased colour plane of w words into out: the five
// words at each end kept, the rest filtered (kPaired: every word of the
// plane at most 16383). Answers whether every word put out eight at a time
// is at most 16383: the filter across the rows reads those alone eight at
// a time (words 5 .. 5 + 8 n - 1 of each plane).
template <bool kPaired> bool FilterAlong(const Filter8& filter, const uint16_t* plane, int32_t w, uint16_t* out)
{
    memcpy(out, plane, size_t(kHalf) * 2);
    memcpy(out + w - kHalf, plane + w - kHalf, size_t(kHalf) * 2);
    const uint16_t* taps[OvkFDevelopOLNoiseCut::kTaps];
    for (int t = 0; t < OvkFDevelopOLNoiseCut::kTaps; ++t)
        taps[t] = plane + t - kHalf;
    __m128i high = _mm_set1_epi16(kBias);
    int32_t i = kHalf;
    for (; i + 8 <= w - kHalf; i += 8) {
        const __m128i v = filter.operator()<kPaired>(taps, i);
        high = _mm_max_epi16(high, v);
        Store(out + i, v);
    }
    for (; i < w - kHalf; ++i)
        out[i] = FilterWord<0x8000>(taps, i);
    return _mm_movemask_epi8(_mm_cmpgt_epi16(high, _mm_set1_epi16(-16385))) == 0;
}

// Pixels from .. to - 1 of the output row from the eleven planar lines
// (rows at distance -5 .. 5), eight at a time while they last in SSE2;
// answers the first pixel not done. The fourth words come from the centre
// line. The pixels go in runs of up to kRun, each plane's run filtered
// into a short buffer and the three joined from there: eleven lines of one
// plane read at a time rather than thirty-three.
template <bool kPaired>
int32_t FilterAcross(const Filter8& filter, const uint16_t* const* lines, int32_t w, int32_t from, int32_t to,
                     uint16_t* out)
{
    constexpr int32_t kRun = 256;
    alignas(16) uint16_t filtered[3][kRun];
    const __m128i bias = _mm_set1_epi16(kBias);
    const uint16_t* taps[3][OvkFDevelopOLNoiseCut::kTaps];
    for (int c = 0; c < 3; ++c)
        for (int t = 0; t < OvkFDevelopOLNoiseCut::kTaps; ++t)
            taps[c][t] = lines[t] + size_t(c) * size_t(w);
    const uint16_t* fourth = lines[kHalf] + 3 * size_t(w);
    int32_t x = from;
    while (x + 8 <= to) {
        const int32_t count = (to - x) / 8 * 8 < kRun ? (to - x) / 8 * 8 : kRun;
        for (int c = 0; c < 3; ++c) {
            const uint16_t* const* t = taps[c];
            for (int32_t i = 0; i < count; i += 8)
                Store(filtered[c] + i, _mm_xor_si128(filter.operator()<kPaired>(t, x + i), bias));
        }
        for (int32_t i = 0; i < count; i += 8) {
            const __m128i r = Load(filtered[0] + i), g = Load(filtered[1] + i), b = Load(filtered[2] + i);
            const __m128i a = Load(fourth + x + i);
            const __m128i rg0 = _mm_unpacklo_epi16(r, g), rg1 = _mm_unpackhi_epi16(r, g);
            const __m128i ba0 = _mm_unpacklo_epi16(b, a), ba1 = _mm_unpackhi_epi16(b, a);
            uint16_t* o = out + 4 * (x + i);
            Store(o, _mm_unpacklo_epi32(rg0, ba0));
            Store(o + 8, _mm_unpackhi_epi32(rg0, ba0));
            Store(o + 16, _mm_unpacklo_epi32(rg1, ba1));
            Store(o + 24, _mm_unpackhi_epi32(rg1, ba1));
        }
        x += count;
    }
    return x;
}

}  // namespace ovkf_develop_ol_noise_cut
}  // namespace

// The portable form, on interleaved lines.
void OvkFDevelopOLNoiseCut::FilterWords(const uint16_t* const* taps, int32_t begin, int32_t end, uint16_t* out) const
{
    using namespace ovkf_develop_ol_noise_cut;
    for (int32_t i = begin; i < end; ++i)
        out[i] = i % 4 == 3 ? taps[kHalf][i] : FilterWord<0>(taps, i);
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
    // The pulled row, then (SSE2 form) its three colour planes.
    const int64_t words = int64_t(description->width) * (m_vector ? 7 : 4);
    if (words > INT32_MAX || m_work.SetSize(static_cast<int32_t>(words), 1) == nullptr)
        return kOvkErrNoMemory;
    m_upstream = pull;
    m_planar = m_vector;
    for (int i = 0; i < kTaps; ++i) {
        m_smallSource[i] = nullptr;
        m_small[i] = false;
    }
    m_pulledLine = nullptr;
    m_pulledSmall = false;
    return SetLineWindow(description, PullStep, kTaps);
}

OvkZResult OvkFDevelopOLNoiseCut::PullStep(void* self, void* row)
{
    using namespace ovkf_develop_ol_noise_cut;
    OvkFDevelopOLNoiseCut* s = static_cast<OvkFDevelopOLNoiseCut*>(self);
    uint16_t* in = s->m_work.GetData();
    if (in == nullptr || s->m_upstream == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = s->m_upstream(s->m_context, in);
    if (r != kOvkOk)
        return r;
    const int32_t w = s->m_input.width;
    uint16_t* out = static_cast<uint16_t*>(row);
    if (s->m_planar) {
        // The colour planes of the row, filtered into the line's; the
        // fourth words go straight to it.
        uint16_t* planes = in + 4 * size_t(w);
        const bool small = SplitPlanes(in, w, planes, out + 3 * size_t(w));
        bool outSmall = true;
        if (w <= 2 * kHalf) {
            memcpy(out, planes, size_t(w) * 6);
            outSmall = small;
        } else {
            const Filter8 filter;
            for (int c = 0; c < 3; ++c) {
                const uint16_t* plane = planes + size_t(c) * size_t(w);
                uint16_t* line = out + size_t(c) * size_t(w);
                const bool cSmall = small ? FilterAlong<true>(filter, plane, w, line)
                                          : FilterAlong<false>(filter, plane, w, line);
                outSmall = outSmall && cSmall;
            }
        }
        s->m_pulledLine = row;
        s->m_pulledSmall = outSmall;
        return kOvkOk;
    }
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
    s->FilterWords(taps, 4 * kHalf, 4 * (w - kHalf), out);
    return kOvkOk;
}

OvkZResult OvkFDevelopOLNoiseCut::ProcessRow(void* context, void* row)
{
    using namespace ovkf_develop_ol_noise_cut;
    m_context = context;
    void* window[kTaps];
    const OvkZResult r = NextLine(this, window);
    if (r != kOvkOk)
        return r;
    ++m_rowIndex;
    const int32_t w = m_input.width;
    if (m_planar) {
        // Which window lines have small colour words: every row steps the
        // window down by one line, and where its buffers show it did, only
        // the new last line is new (the others are the same buffers,
        // unchanged); a line as the last pull left it was looked at there.
        const int first = OvkFDevelopStageSupport::RollRowSlots(m_smallSlotOf, m_smallSource, window, kTaps, true);
        for (int i = first; i < kTaps; ++i) {
            const int32_t slot = m_smallSlotOf[i];
            m_small[slot] = window[i] == m_pulledLine ? m_pulledSmall
                                                      : PlaneSmall(static_cast<const uint16_t*>(window[i]), 3 * w);
            m_smallSource[slot] = window[i];
        }
    }
    if (row == nullptr)
        return kOvkOk;
    uint16_t* out = static_cast<uint16_t*>(row);
    if (m_planar) {
        const uint16_t* lines[kTaps];
        for (int i = 0; i < kTaps; ++i)
            lines[i] = static_cast<const uint16_t*>(window[i]);
        const uint16_t* centre = lines[kHalf];
        // The ends keep the centre line's samples; the filter writes the rest.
        if (w <= 2 * kHalf) {
            JoinPixels(centre, w, 0, w, out);
            return kOvkOk;
        }
        JoinPixels(centre, w, 0, kHalf, out);
        JoinPixels(centre, w, w - kHalf, w, out);
        bool small = true;
        for (int i = 0; i < kTaps; ++i)
            small = small && (i == kHalf || m_small[m_smallSlotOf[i]]);
        const Filter8 filter;
        int32_t x = small ? FilterAcross<true>(filter, lines, w, kHalf, w - kHalf, out)
                          : FilterAcross<false>(filter, lines, w, kHalf, w - kHalf, out);
        for (; x < w - kHalf; ++x) {
            for (int c = 0; c < 3; ++c) {
                const uint16_t* taps[kTaps];
                for (int t = 0; t < kTaps; ++t)
                    taps[t] = lines[t] + size_t(c) * size_t(w);
                out[4 * x + c] = static_cast<uint16_t>(FilterWord<0x8000>(taps, x) ^ 0x8000);
            }
            out[4 * x + 3] = centre[3 * size_t(w) + size_t(x)];
        }
        return kOvkOk;
    }
    const uint16_t* centre = static_cast<const uint16_t*>(window[kHalf]);
    if (w <= 2 * kHalf) {
        memcpy(out, centre, size_t(w) * 8);
        return kOvkOk;
    }
    // The ends keep the centre line's samples; the filter writes the rest.
    memcpy(out, centre, size_t(kHalf) * 8);
    memcpy(out + 4 * (w - kHalf), centre + 4 * (w - kHalf), size_t(kHalf) * 8);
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
