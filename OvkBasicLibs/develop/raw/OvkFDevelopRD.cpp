// RD demosaic: every missing channel is the pixel's known value plus a colour
// difference estimated from sixteen sample differences of its 5 x 5
// neighbourhood, weighed by the smoothed direction code and, across strong
// edges, trimmed to the four middle differences.
#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopNeighbourhood.h"
#include "OvkFDevelopStageSupport.h"
#include "OvkFDevelopVector.h"

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <utility>

namespace Support = OvkFDevelopNeighbourhood;

namespace {
namespace ovkf_develop_rd {

// Sample rows of the stage: 0 .. 4 the samples of window lines 0 .. 4, then
// per-column summaries of the analysis bytes for pass 1.
enum {
    kSampleRows = 5,
    kDirSum = 5,  // direction over lines 1 .. 3: sum, minimum, maximum
    kDirMin,
    kDirMax,
    kDiagSum,  // diagonal the same
    kDiagMin,
    kDiagMax,
    kStrengthAll,  // edgeStrength over lines 0 .. 4: sum, count above 40, their sum
    kStrengthCount,
    kStrengthStrong,
    kSmoothDir,  // pass 1's results by column: direction, diagonal, edgeStrength
    kSmoothDiag,
    kSmoothStrength,
    kRowCount
};

// The comparators that bring the 7th to the 10th smallest of sixteen
// values to places 6 .. 9 (in some order), laid down while compiling so that
// the keys stay in registers. First the four layers of a hypercube (each
// place against the one whose index differs in bit 0, then 1, 2, 3), then
// seventeen comparators. They are what is left of a sorting network of
// sixteen (the cube, then 35 comparators) once comparators were taken out
// one at a time for as long as every input of zeros and ones still brought
// the 7th to the 10th to places 6 .. 9; by the zero-one principle (each
// threshold of an input is such an input) they then do so for every input.
// 86 minima and maxima are used, where the pruned odd-even merge sort
// before used 102.
struct SelectNetwork {
    uint8_t lo[64] = {}, hi[64] = {};
    int count = 0;
};

constexpr SelectNetwork MakeSelectNetwork()
{
    SelectNetwork net;
    for (int bit = 1; bit < 16; bit <<= 1)
        for (int i = 0; i < 16; ++i)
            if ((i & bit) == 0) {
                net.lo[net.count] = static_cast<uint8_t>(i);
                net.hi[net.count] = static_cast<uint8_t>(i | bit);
                ++net.count;
            }
    const uint8_t rest[17][2] = {{5, 10}, {3, 12}, {1, 2}, {4, 8},  {7, 13}, {2, 8}, {11, 14}, {3, 5}, {10, 12},
                                 {6, 9},  {7, 11}, {3, 8}, {7, 12}, {6, 8},  {7, 9}, {5, 6},   {9, 10}};
    for (const auto& c : rest) {
        net.lo[net.count] = c[0];
        net.hi[net.count] = c[1];
        ++net.count;
    }
    return net;
}

constexpr SelectNetwork kNetwork = MakeSelectNetwork();

template <class Key, class Exchange, size_t... c>
inline void RunNetwork(Key* keys, Exchange exchange, std::index_sequence<c...>)
{
    (exchange(keys[kNetwork.lo[c]], keys[kNetwork.hi[c]]), ...);
}

template <class Key> inline void SelectMiddle(Key* keys)
{
    auto exchange = [](Key& a, Key& b) {
        const Key x = a, y = b;
        a = x < y ? x : y;
        b = x < y ? y : x;
    };
    RunNetwork(keys, exchange, std::make_index_sequence<size_t(kNetwork.count)>());
}

// The blend of the middle four keys (the 7th to the 10th smallest) with
// mean (steps 6 to 8) over keys of type Key: int32 holds every key of
// unscaled differences, int64 those scaled by value ratios.
template <class Key> int32_t MiddleFour(const Key* middle, int32_t base, int32_t mean, int32_t d, int32_t s)
{
    Key weighted = 0, weights = 0;
    for (int k = 0; k < 4; ++k) {
        const Key weight = (middle[k] & 1) != 0 ? d : 256 - d;
        weighted += (middle[k] >> 1) * weight;
        weights += weight;
    }
    // A direction of 0 (never written by the passes) could leave no weight:
    // then the four count alike.
    Key mid = 0;
    if (weights != 0) {
        mid = weighted / weights;
    } else {
        for (int k = 0; k < 4; ++k)
            mid += middle[k] >> 1;
        mid /= 4;
    }
    if (s == 0)
        return static_cast<int32_t>(base + mid);
    return static_cast<int32_t>(base + ((255 - s) * mid + s * static_cast<Key>(mean)) / 255);
}

// Set 2 (vertical pairs) weighs d / 256, set 1 the rest.
inline int32_t WeightedMean(int32_t sum1, int32_t sum2, int32_t d)
{
    return ((256 - d) * sum1 + d * sum2) / 2048;
}

// The SSE2 form works on eight pixels of one column parity at once (one
// 16-bit lane each, so one colour code and one pair table), the whole
// estimate in registers. The sixteen differences, their spread, the
// selection network and the middle four's weights sit in 16-bit lanes,
// which hold them exactly while the samples of the five lines lie within
// 16383 of each other (they are stored less their smallest, so a
// difference lies within +-16383 and a tagged key within +-32767). Every
// product of a difference (or of a mean of them, which lies within the same
// bounds) with a weight of at most 256 is formed by _mm_madd_epi16 into
// 32-bit lanes, exactly; the two divisions by a variable or by 255 are
// single-float quotients of whole numbers (see Estimate8).
//
// The weights of the eight lanes, shared by both estimates of a block: the
// direction d and 256 - d, interleaved as the mean's multipliers, and 255 -
// s and s as the blend's; the lanes that take the plain mean whatever their
// spread (s = 255); d = 0 anywhere (then a lane may have no weight).
struct Weights8 {
    __m128i d, rest;
    __m128i meanLow, meanHigh;    // 256 - d, d pairs of lanes 0 .. 3 and 4 .. 7
    __m128i blendLow, blendHigh;  // 255 - s, s pairs
    __m128i plain;                // 16-bit mask: s = 255
    __m128i threshold;            // the threshold held in 0 .. 32767, all lanes
    bool anyZero;
};

// d and s: the eight lanes' codes (0 .. 255) in 16 bits.
Weights8 MakeWeights8(__m128i d, __m128i sv, int32_t threshold)
{
    Weights8 w;
    w.d = d;
    w.rest = _mm_sub_epi16(_mm_set1_epi16(256), w.d);
    w.meanLow = _mm_unpacklo_epi16(w.rest, w.d);
    w.meanHigh = _mm_unpackhi_epi16(w.rest, w.d);
    const __m128i other = _mm_sub_epi16(_mm_set1_epi16(255), sv);
    w.blendLow = _mm_unpacklo_epi16(other, sv);
    w.blendHigh = _mm_unpackhi_epi16(other, sv);
    w.plain = _mm_cmpeq_epi16(sv, _mm_set1_epi16(255));
    // A spread lies in 0 .. 32766: below a threshold past 32767 as below
    // 32767, below none of 0 or less.
    w.threshold = _mm_set1_epi16(int16_t(threshold < 0 ? 0 : threshold > 32767 ? 32767 : threshold));
    w.anyZero = _mm_movemask_epi8(_mm_cmpeq_epi16(w.d, _mm_setzero_si128())) != 0;
    return w;
}

// C's quotient of the 32-bit lanes by 2^shift (toward zero).
template <int kShift> inline __m128i Truncated(__m128i v)
{
    const __m128i bias = _mm_srli_epi32(_mm_srai_epi32(v, 31), 32 - kShift);
    return _mm_srai_epi32(_mm_add_epi32(v, bias), kShift);
}

using OvkFDevelopVector::Pick;

// The quotients of the 32-bit lanes p / q as single floats, truncated
// (C's wherever the callers' bounds hold).
inline __m128i FloatQuotient(__m128i p, __m128i q)
{
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(p), _mm_cvtepi32_ps(q)));
}

// Estimate with ratio mode 0 for eight pixels: table pairs (a[k] + at, b[k]
// + at) of the split lines, base per lane (32 bits, lanes 0 .. 3 in
// base[0]), the results in out[0] and out[1] the same way.
//
// Both divisions run in single floats, whose quotient of whole numbers p / q
// (|p| below 2^24, so exact as a float) truncates to C's as long as it
// stays below 2^14 in size and q is at most 1024: a whole quotient is
// exact, any other lies at least 1 / q >= 2^-10 from the whole numbers,
// while the float steps below 2^14 are at most 2^-10 apart, so its
// rounding (at most half a step) never reaches one. The middle four's
// weighted mean: weights of at most 1024 in total, the mean of differences
// within +-16383. The blend by 255 of two such values.
void Estimate8(const int16_t* const* a, const int16_t* const* b, size_t at, const Weights8& w, const __m128i* base,
               __m128i* out)
{
    __m128i keys[16], pairs[8];
    __m128i lo = _mm_set1_epi16(32767), hi = _mm_set1_epi16(-32768);
    const __m128i one = _mm_set1_epi16(1);
    for (int k = 0; k < 16; ++k) {
        const __m128i diff = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a[k] + at)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b[k] + at)));
        // Sums of two differences stay within +-32766 in 16 bits.
        pairs[k / 2] = (k & 1) == 0 ? diff : _mm_add_epi16(pairs[k / 2], diff);
        lo = _mm_min_epi16(lo, diff);
        hi = _mm_max_epi16(hi, diff);
        const __m128i twice = _mm_add_epi16(diff, diff);
        keys[k] = k < 8 ? twice : _mm_or_si128(twice, one);
    }
    // The weighted mean: (256 - d) x set 1 + d x set 2 pair by pair, / 2048.
    __m128i numLow = _mm_setzero_si128(), numHigh = _mm_setzero_si128();
    for (int j = 0; j < 4; ++j) {
        numLow = _mm_add_epi32(numLow, _mm_madd_epi16(_mm_unpacklo_epi16(pairs[j], pairs[4 + j]), w.meanLow));
        numHigh = _mm_add_epi32(numHigh, _mm_madd_epi16(_mm_unpackhi_epi16(pairs[j], pairs[4 + j]), w.meanHigh));
    }
    const __m128i meanLow = Truncated<11>(numLow), meanHigh = Truncated<11>(numHigh);
    // Where every lane takes the mean (a smooth neighbourhood, the common
    // case), the middle four are not needed.
    const __m128i plain = _mm_or_si128(w.plain, _mm_cmplt_epi16(_mm_sub_epi16(hi, lo), w.threshold));
    if (_mm_movemask_epi8(plain) == 0xFFFF) {
        out[0] = _mm_add_epi32(base[0], meanLow);
        out[1] = _mm_add_epi32(base[1], meanHigh);
        return;
    }

    auto exchange = [](__m128i& x, __m128i& y) {
        const __m128i low = _mm_min_epi16(x, y);
        y = _mm_max_epi16(x, y);
        x = low;
    };
    RunNetwork(keys, exchange, std::make_index_sequence<size_t(kNetwork.count)>());
    __m128i v[4], weight[4];
    for (int k = 0; k < 4; ++k) {
        v[k] = _mm_srai_epi16(keys[6 + k], 1);
        const __m128i vertical = _mm_cmpeq_epi16(_mm_and_si128(keys[6 + k], one), one);
        weight[k] = _mm_or_si128(_mm_and_si128(vertical, w.d), _mm_andnot_si128(vertical, w.rest));
    }
    const __m128i weights = _mm_add_epi16(_mm_add_epi16(weight[0], weight[1]), _mm_add_epi16(weight[2], weight[3]));
    const __m128i divisor = _mm_max_epi16(weights, one);
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightedLow = _mm_add_epi32(
        _mm_madd_epi16(_mm_unpacklo_epi16(v[0], v[1]), _mm_unpacklo_epi16(weight[0], weight[1])),
        _mm_madd_epi16(_mm_unpacklo_epi16(v[2], v[3]), _mm_unpacklo_epi16(weight[2], weight[3])));
    const __m128i weightedHigh = _mm_add_epi32(
        _mm_madd_epi16(_mm_unpackhi_epi16(v[0], v[1]), _mm_unpackhi_epi16(weight[0], weight[1])),
        _mm_madd_epi16(_mm_unpackhi_epi16(v[2], v[3]), _mm_unpackhi_epi16(weight[2], weight[3])));
    __m128i midLow = FloatQuotient(weightedLow, _mm_unpacklo_epi16(divisor, zero));
    __m128i midHigh = FloatQuotient(weightedHigh, _mm_unpackhi_epi16(divisor, zero));
    if (w.anyZero) {
        // No weight (d = 0 and four vertical keys): the four count alike.
        const __m128i ones = _mm_set1_epi16(1);
        const __m128i none = _mm_cmpeq_epi16(weights, zero);
        const __m128i sumLow = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v[0], v[1]), ones),
                                             _mm_madd_epi16(_mm_unpacklo_epi16(v[2], v[3]), ones));
        const __m128i sumHigh = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v[0], v[1]), ones),
                                              _mm_madd_epi16(_mm_unpackhi_epi16(v[2], v[3]), ones));
        midLow = Pick(_mm_unpacklo_epi16(none, none), Truncated<2>(sumLow), midLow);
        midHigh = Pick(_mm_unpackhi_epi16(none, none), Truncated<2>(sumHigh), midHigh);
    }
    // (255 - s) x mid + s x mean, / 255.
    const __m128i mid = _mm_packs_epi32(midLow, midHigh), mean = _mm_packs_epi32(meanLow, meanHigh);
    const __m128 full = _mm_set1_ps(255.0f);
    const __m128i blendLow = _mm_cvttps_epi32(
        _mm_div_ps(_mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpacklo_epi16(mid, mean), w.blendLow)), full));
    const __m128i blendHigh = _mm_cvttps_epi32(
        _mm_div_ps(_mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpackhi_epi16(mid, mean), w.blendHigh)), full));
    const __m128i resultLow = Pick(_mm_unpacklo_epi16(plain, plain), meanLow, blendLow);
    const __m128i resultHigh = Pick(_mm_unpackhi_epi16(plain, plain), meanHigh, blendHigh);
    out[0] = _mm_add_epi32(base[0], resultLow);
    out[1] = _mm_add_epi32(base[1], resultHigh);
}

// Entries p[0], p[2], .., p[14] of an int32 array: the lanes of one column
// parity.
inline void EveryOther(const int32_t* p, __m128i* out)
{
    auto at = [p](int k) { return _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k))); };
    out[0] = _mm_castps_si128(_mm_shuffle_ps(at(0), at(4), _MM_SHUFFLE(2, 0, 2, 0)));
    out[1] = _mm_castps_si128(_mm_shuffle_ps(at(8), at(12), _MM_SHUFFLE(2, 0, 2, 0)));
}

// Support::Limit of eight 32-bit lanes (each far inside int32): less 32768
// the pack saturates them to int16, which the flip of the top bit turns
// into 0 .. 65535.
inline void Limit8(const __m128i* v, uint16_t* out)
{
    const __m128i shift = _mm_set1_epi32(32768);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(v[0], shift), _mm_sub_epi32(v[1], shift));
    _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(packed, _mm_set1_epi16(-32768)));
}

// Pass 1's codes of columns x .. x + 7 from the column summaries in 16 bits
// (each array indexed by column, with two entries beyond each end), in
// SSE2. Every sum lies below 2^13 and every product below 2^15. The
// divisions by 7 and 25 are high halves of products, (t x 9363) >> 16 and
// (t x 41944) >> 20, which give t / 7 for every t up to 1785 (seven bytes)
// and t / 25 for every t up to 19125 (three times 25 bytes). The mean of
// the strong ones is a single-float quotient of whole numbers below 2^16,
// which never reaches the next whole number (it lies at least 1 / n below
// it), so its truncation is C's. The direction and the strength go to dir
// and strength (one int32 a column), all three codes to words as the 32-bit
// word that follows a pixel's samples (its interpolated flag 0, S, D, G).
void SmoothCodes8(const int16_t* const* summary, int32_t x, int32_t* dir, int32_t* strength, uint32_t* words)
{
    auto at = [](const int16_t* a, int32_t c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c)); };
    auto trimmed = [&](const int16_t* sum, const int16_t* lo, const int16_t* hi) {
        const __m128i total = _mm_add_epi16(_mm_add_epi16(at(sum, x - 1), at(sum, x)), at(sum, x + 1));
        const __m128i least = _mm_min_epi16(_mm_min_epi16(at(lo, x - 1), at(lo, x)), at(lo, x + 1));
        const __m128i most = _mm_max_epi16(_mm_max_epi16(at(hi, x - 1), at(hi, x)), at(hi, x + 1));
        return _mm_mulhi_epu16(_mm_sub_epi16(_mm_sub_epi16(total, least), most), _mm_set1_epi16(9363));
    };
    auto byTwentyFive = [](__m128i t) { return _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(-23592)), 4); };
    auto store = [](int32_t* to, __m128i v) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(v, zero));
    };
    const __m128i neutral = _mm_set1_epi16(128);
    __m128i d = trimmed(summary[0], summary[1], summary[2]);
    __m128i g = trimmed(summary[3], summary[4], summary[5]);
    const __m128i dFar = _mm_sub_epi16(_mm_max_epi16(d, neutral), _mm_min_epi16(d, neutral));
    const __m128i gFar = _mm_sub_epi16(_mm_max_epi16(g, neutral), _mm_min_epi16(g, neutral));
    const __m128i diagonalWins = _mm_cmplt_epi16(dFar, gFar);
    d = Pick(diagonalWins, neutral, d);
    g = Pick(diagonalWins, g, neutral);
    store(dir + x, d);

    auto five = [&](const int16_t* a) {
        return _mm_add_epi16(
            _mm_add_epi16(_mm_add_epi16(at(a, x - 2), at(a, x - 1)), _mm_add_epi16(at(a, x), at(a, x + 1))),
            at(a, x + 2));
    };
    const __m128i all = five(summary[6]), n = five(summary[7]), strong = five(summary[8]);
    const __m128i mean = byTwentyFive(all);
    // n is 0 only where the plain mean is taken.
    const __m128i zero = _mm_setzero_si128();
    const __m128i divisor = _mm_max_epi16(n, _mm_set1_epi16(1));
    const __m128i strongMean = _mm_packs_epi32(
        FloatQuotient(_mm_unpacklo_epi16(strong, zero), _mm_unpacklo_epi16(divisor, zero)),
        FloatQuotient(_mm_unpackhi_epi16(strong, zero), _mm_unpackhi_epi16(divisor, zero)));
    // Taken where n is 6 .. 8 only, so that 9 - n > 0.
    const __m128i part = byTwentyFive(_mm_mullo_epi16(_mm_sub_epi16(_mm_set1_epi16(9), n), all));
    const __m128i rest = _mm_mullo_epi16(_mm_sub_epi16(n, _mm_set1_epi16(5)), strongMean);
    const __m128i blend = _mm_srli_epi16(_mm_add_epi16(part, rest), 2);
    __m128i s = Pick(_mm_cmplt_epi16(n, _mm_set1_epi16(6)), mean, blend);
    s = Pick(_mm_cmpgt_epi16(n, _mm_set1_epi16(8)), strongMean, s);
    store(strength + x, s);
    const __m128i low = _mm_slli_epi16(s, 8), high = _mm_or_si128(d, _mm_slli_epi16(g, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + x), _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + x + 4), _mm_unpackhi_epi16(low, high));
}

}  // namespace ovkf_develop_rd
}  // namespace

OvkZResult OvkFDevelopRD::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFDevelopRDParams*>(block) = OvkFDevelopRDParams();
    return kOvkOk;
}

OvkZResult OvkFDevelopRD::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                void* block)
{
    using namespace ovkf_develop_rd;
    OvkZResult r = SetupWindow(description, out, pull, 5);
    if (r != kOvkOk)
        return r;
    m_params = block != nullptr ? *static_cast<const OvkFDevelopRDParams*>(block) : OvkFDevelopRDParams();
    if ((r = AllocateSamples(kRowCount)) != kOvkOk)
        return r;
    const size_t stride = static_cast<size_t>(Samples(1) - Samples(0));
    Support::MakeAllOffsets(stride, m_offsets);
    // Without room for the split lines the portable form runs.
    m_splitStride = (static_cast<size_t>(m_width) + 4) / 2 + 8;
    m_split.reset(new (std::nothrow) int16_t[10 * m_splitStride]);
    m_codeStride = (static_cast<size_t>(m_width) + 15) & ~size_t(15);
    m_codes.reset(new (std::nothrow) uint8_t[15 * m_codeStride]);
    m_summaryStride = static_cast<size_t>(m_width) + 4;
    m_summaries.reset(new (std::nothrow) int16_t[9 * m_summaryStride]);
    m_codesRow = -1;
    m_splitRow = -1;
    return kOvkOk;
}

int32_t OvkFDevelopRD::Estimate(const int32_t* w, const int32_t* a, const int32_t* b, int32_t base, int32_t d,
                                int32_t s, const OvkFDevelopRDParams& params)
{
    using namespace ovkf_develop_rd;
    int32_t diff[16];
    int32_t sum1 = 0, sum2 = 0;
    for (int k = 0; k < 8; ++k) {
        diff[k] = w[a[k]] - w[b[k]];
        sum1 += diff[k];
    }
    for (int k = 8; k < 16; ++k) {
        diff[k] = w[a[k]] - w[b[k]];
        sum2 += diff[k];
    }
    const int32_t mean = WeightedMean(sum1, sum2, d);
    if (s == 255)
        return base + mean;
    int32_t lo = diff[0], hi = diff[0];
    for (int k = 1; k < 16; ++k) {
        lo = std::min(lo, diff[k]);
        hi = std::max(hi, diff[k]);
    }
    if (hi - lo < params.threshold)
        return base + mean;

    // Tagged keys: a vertical difference sorts just above an equal
    // horizontal one, and the tag gives each key's weight back.
    if (params.ratioMode == 0) {
        int32_t keys[16];
        for (int k = 0; k < 16; ++k)
            keys[k] = 2 * diff[k] + (k >= 8 ? 1 : 0);
        SelectMiddle(keys);
        return MiddleFour(keys + 6, base, mean, d, s);
    }
    int64_t keys[16];
    const int64_t scale = base > 400 ? base : 400;
    for (int k = 0; k < 16; ++k) {
        const int32_t from = w[b[k]] > 400 ? w[b[k]] : 400;
        keys[k] = 2 * (diff[k] * scale / from) + (k >= 8 ? 1 : 0);
    }
    SelectMiddle(keys);
    return MiddleFour(keys + 6, base, mean, d, s);
}

void OvkFDevelopRD::EstimatePixel(int32_t r, int32_t x, OvkFDevelopPixel* p) const
{
    // Sample row k entry x + c is column x - 2 + c of window line k.
    const int32_t* around = Samples(0) + x;
    const Support::Plan& plan = Support::PlanFor(OvkFDevelopCfa::Code(r, x));
    const int32_t own = Samples(2)[x + 2];
    const int32_t d = p->direction, s = p->edgeStrength;
    const int32_t first = Estimate(around, m_offsets[plan.first][0], m_offsets[plan.first][1], own, d, s, m_params);
    const int32_t second = Estimate(around, m_offsets[plan.second][0], m_offsets[plan.second][1],
                                    plan.secondFromFirst ? first : own, d, s, m_params);
    p->Channel(plan.firstChannel) = Support::Limit(first);
    p->Channel(plan.secondChannel) = Support::Limit(second);
}

bool OvkFDevelopRD::SplitSamples(const OvkFDevelopPixel* const* lines, int32_t r)
{
    // Entry e of a sample row (column e - 2, the columns beyond the ends
    // reflected), less 32768, goes to entry e / 2 of split line e % 2 of the
    // row's slot, taken straight from the line's pixels: split line 0 holds
    // the even columns, all of one channel, line 1 the odd ones. The
    // differences are those of the samples. A row keeps its slot while it
    // stays in the window: after a step down by one row only the new line 4
    // is split.
    const int32_t w = m_width;
    const int first = OvkFDevelopStageSupport::RollRowSlots(m_splitSlotOf, m_splitSource, lines, 5,
                                                            m_splitRow >= 0 && m_splitRow == r - 1);
    for (int32_t k = first; k < 5; ++k) {
        const int32_t slot = m_splitSlotOf[k];
        const int32_t row = r - 2 + k;
        const uint16_t* in = &lines[k][0].channel0;
        int16_t* split[2] = {m_split.get() + size_t(2 * slot) * m_splitStride, nullptr};
        split[1] = split[0] + m_splitStride;
        const int even = OvkFDevelopCfa::ChannelAt(row, 0), odd = OvkFDevelopCfa::ChannelAt(row, 1);
        // Column c at entry c / 2 + 1 of its parity's line.
        int16_t* evenAt = split[0] + 1;
        int16_t* oddAt = split[1] + 1;
        uint16_t smallest = 65535, largest = 0;
        int32_t c = 0;
        for (; c + 1 < w; c += 2) {
            const uint16_t a = in[7 * c + even], b = in[7 * c + 7 + odd];
            evenAt[c / 2] = static_cast<int16_t>(a - 32768);
            oddAt[c / 2] = static_cast<int16_t>(b - 32768);
            smallest = std::min(smallest, std::min(a, b));
            largest = std::max(largest, std::max(a, b));
        }
        if (c < w) {
            const uint16_t a = in[7 * c + even];
            evenAt[c / 2] = static_cast<int16_t>(a - 32768);
            smallest = std::min(smallest, a);
            largest = std::max(largest, a);
        }
        // The reflected columns repeat samples of the row.
        for (int32_t column : {-2, -1, w, w + 1}) {
            const int32_t from = OvkFDevelopCfa::Column(column, w);
            const int32_t e = column + 2;
            split[e % 2][e / 2] = static_cast<int16_t>(in[7 * from + OvkFDevelopCfa::ChannelAt(row, from)] - 32768);
        }
        m_splitSmallest[slot] = smallest;
        m_splitLargest[slot] = largest;
        m_splitSource[slot] = lines[k];
    }
    m_splitRow = r;
    int32_t smallest = m_splitSmallest[m_splitSlotOf[0]], largest = m_splitLargest[m_splitSlotOf[0]];
    for (int32_t k = 1; k < 5; ++k) {
        smallest = std::min(smallest, m_splitSmallest[m_splitSlotOf[k]]);
        largest = std::max(largest, m_splitLargest[m_splitSlotOf[k]]);
    }
    return largest - smallest <= 16383;
}

bool OvkFDevelopRD::SummariseCodes(const OvkFDevelopPixel* const* lines, int32_t r, int16_t* const* summary)
{
    if (m_codes == nullptr || m_summaries == nullptr)
        return false;
    const int32_t w = m_width;
    const size_t stride = m_codeStride;
    // After a step down by one row, window lines 0 .. 3 are the former lines
    // 1 .. 4 (the border rows stand in by their buffers, as the window gave
    // them), and only line 4 is new.
    const int first = OvkFDevelopStageSupport::RollRowSlots(m_slotOf, m_slotSource, lines, 5,
                                                            m_codesRow >= 0 && m_codesRow == r - 1);
    for (int i = first; i < 5; ++i) {
        uint8_t* dir = m_codes.get() + size_t(3 * m_slotOf[i]) * stride;
        uint8_t* diag = dir + stride;
        uint8_t* strength = diag + stride;
        const OvkFDevelopPixel* line = lines[i];
        for (int32_t x = 0; x < w; ++x) {
            dir[x] = line[x].direction;
            diag[x] = line[x].diagonal;
            strength[x] = line[x].edgeStrength;
        }
        m_slotSource[m_slotOf[i]] = line;
    }
    m_codesRow = r;
    const uint8_t* plane[5][3];
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            plane[i][k] = m_codes.get() + size_t(3 * m_slotOf[i] + k) * stride;

    // Sixteen columns at once: bytes for the minima and maxima, 16-bit lanes
    // for the sums (at most 5 x 255).
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1), above = _mm_set1_epi8(41);
    auto load = [](const uint8_t* p, int32_t x) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)); };
    auto store16 = [](int16_t* to, __m128i lo, __m128i hi) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), hi);
    };
    auto store8 = [&](int16_t* to, __m128i bytes) {
        store16(to, _mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero));
    };
    int32_t x = 0;
    for (; x + 15 < w; x += 16) {
        for (int k = 0; k < 2; ++k) {
            const __m128i a = load(plane[1][k], x), b = load(plane[2][k], x), c = load(plane[3][k], x);
            const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                             _mm_unpacklo_epi8(c, zero));
            const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                                             _mm_unpackhi_epi8(c, zero));
            store16(summary[3 * k] + x, lo, hi);
            store8(summary[3 * k + 1] + x, _mm_min_epu8(_mm_min_epu8(a, b), c));
            store8(summary[3 * k + 2] + x, _mm_max_epu8(_mm_max_epu8(a, b), c));
        }
        __m128i all[2] = {zero, zero}, strong[2] = {zero, zero}, count = zero;
        for (int i = 0; i < 5; ++i) {
            const __m128i v = load(plane[i][2], x);
            const __m128i big = _mm_cmpeq_epi8(_mm_max_epu8(v, above), v);  // v > 40
            const __m128i kept = _mm_and_si128(big, v);
            all[0] = _mm_add_epi16(all[0], _mm_unpacklo_epi8(v, zero));
            all[1] = _mm_add_epi16(all[1], _mm_unpackhi_epi8(v, zero));
            strong[0] = _mm_add_epi16(strong[0], _mm_unpacklo_epi8(kept, zero));
            strong[1] = _mm_add_epi16(strong[1], _mm_unpackhi_epi8(kept, zero));
            count = _mm_add_epi8(count, _mm_and_si128(big, one));
        }
        store16(summary[6] + x, all[0], all[1]);
        store8(summary[7] + x, count);
        store16(summary[8] + x, strong[0], strong[1]);
    }
    for (; x < w; ++x) {
        for (int k = 0; k < 2; ++k) {
            const int32_t a = plane[1][k][x], b = plane[2][k][x], c = plane[3][k][x];
            summary[3 * k][x] = int16_t(a + b + c);
            summary[3 * k + 1][x] = int16_t(std::min(a, std::min(b, c)));
            summary[3 * k + 2][x] = int16_t(std::max(a, std::max(b, c)));
        }
        int32_t sum = 0, n = 0, st = 0;
        for (int i = 0; i < 5; ++i) {
            const int32_t v = plane[i][2][x];
            const int32_t big = v > 40 ? 1 : 0;
            sum += v;
            n += big;
            st += big * v;
        }
        summary[6][x] = int16_t(sum);
        summary[7][x] = int16_t(n);
        summary[8][x] = int16_t(st);
    }
    return true;
}

void OvkFDevelopRD::MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out)
{
    using namespace ovkf_develop_rd;
    const OvkFDevelopPixel* lines[5];
    for (int32_t k = 0; k < 5; ++k)
        lines[k] = static_cast<const OvkFDevelopPixel*>(window[k]);
    const int32_t w = m_width;

    // Pass 1: the analysis bytes smoothed over the neighbourhood, columns
    // held inside the row. Each column is summarised once (entry 2 + c),
    // the two columns beyond each end repeating the end column.
    int32_t* dirSum = Samples(kDirSum) + 2;
    int32_t* dirMin = Samples(kDirMin) + 2;
    int32_t* dirMax = Samples(kDirMax) + 2;
    int32_t* diagSum = Samples(kDiagSum) + 2;
    int32_t* diagMin = Samples(kDiagMin) + 2;
    int32_t* diagMax = Samples(kDiagMax) + 2;
    int32_t* all = Samples(kStrengthAll) + 2;
    int32_t* count = Samples(kStrengthCount) + 2;
    int32_t* strong = Samples(kStrengthStrong) + 2;
    int32_t* smoothDir = Samples(kSmoothDir);
    int32_t* smoothDiag = Samples(kSmoothDiag);
    int32_t* smoothStrength = Samples(kSmoothStrength);
    // The SSE2 form over 16-bit summaries, eight columns at a time (the
    // last eight again for the rest), for rows of eight or more.
    int16_t* summaries16[9];
    for (int k = 0; k < 9; ++k)
        summaries16[k] = m_summaries != nullptr ? m_summaries.get() + size_t(k) * m_summaryStride + 2 : nullptr;
    // The SSE2 pass gives the three codes of each column as one word (in
    // sample row kSmoothDiag, unused then).
    uint32_t* words = nullptr;
    if (m_vector && w >= 8 && SummariseCodes(lines, r, summaries16)) {
        words = reinterpret_cast<uint32_t*>(smoothDiag);
        for (int16_t* summary : summaries16)
            for (int32_t c = 1; c <= 2; ++c) {
                summary[-c] = summary[0];
                summary[w - 1 + c] = summary[w - 1];
            }
        for (int32_t x = 0; x < w; x += 8)
            SmoothCodes8(summaries16, std::min(x, w - 8), smoothDir, smoothStrength, words);
    } else {
        // Line by line, each read front to back, then the ends repeated.
        for (int32_t x = 0; x < w; ++x) {
            const int32_t d = lines[1][x].direction, g = lines[1][x].diagonal;
            dirSum[x] = dirMin[x] = dirMax[x] = d;
            diagSum[x] = diagMin[x] = diagMax[x] = g;
        }
        for (int32_t k = 2; k <= 3; ++k) {
            const OvkFDevelopPixel* line = lines[k];
            for (int32_t x = 0; x < w; ++x) {
                const int32_t d = line[x].direction, g = line[x].diagonal;
                dirSum[x] += d;
                dirMin[x] = std::min(dirMin[x], d);
                dirMax[x] = std::max(dirMax[x], d);
                diagSum[x] += g;
                diagMin[x] = std::min(diagMin[x], g);
                diagMax[x] = std::max(diagMax[x], g);
            }
        }
        for (int32_t* summary : {dirSum, dirMin, dirMax, diagSum, diagMin, diagMax})
            for (int32_t c = 1; c <= 2; ++c) {
                summary[-c] = summary[0];
                summary[w - 1 + c] = summary[w - 1];
            }
        Support::SummariseStrength(lines, w, all, count, strong);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t dir = (dirSum[x - 1] + dirSum[x] + dirSum[x + 1] -
                                 std::min(dirMin[x - 1], std::min(dirMin[x], dirMin[x + 1])) -
                                 std::max(dirMax[x - 1], std::max(dirMax[x], dirMax[x + 1]))) /
                                7;
            const int32_t diag = (diagSum[x - 1] + diagSum[x] + diagSum[x + 1] -
                                  std::min(diagMin[x - 1], std::min(diagMin[x], diagMin[x + 1])) -
                                  std::max(diagMax[x - 1], std::max(diagMax[x], diagMax[x + 1]))) /
                                 7;
            OvkFDevelopPixel p = {};
            Support::SetCodes(dir, diag, &p);
            smoothDir[x] = p.direction;
            smoothDiag[x] = p.diagonal;
            smoothStrength[x] = Support::StrengthAt(all, count, strong, x);
        }
    }
    // Each output pixel is the one of line 2 with the three codes in bytes
    // 7 .. 9, after its interpolated flag.
    static_assert(offsetof(OvkFDevelopPixel, interpolated) == 6 && offsetof(OvkFDevelopPixel, edgeStrength) == 7 &&
                      offsetof(OvkFDevelopPixel, direction) == 8 && offsetof(OvkFDevelopPixel, diagonal) == 9 &&
                      sizeof(OvkFDevelopPixel) == 14,
                  "the codes follow the interpolated flag");
    if (words != nullptr) {
        // Two 8-byte moves a pixel: its first eight bytes, then the last
        // eight with the codes put in (a copy of the whole row first, the
        // codes stored after, took longer).
        const unsigned char* from = reinterpret_cast<const unsigned char*>(lines[2]);
        unsigned char* to = reinterpret_cast<unsigned char*>(out);
        for (int32_t x = 0; x < w; ++x) {
            uint64_t head, tail;
            memcpy(&head, from + 14 * size_t(x), 8);
            memcpy(&tail, from + 14 * size_t(x) + 6, 8);
            tail = (tail & 0xFFFFFFFF000000FFull) | words[x];
            memcpy(to + 14 * size_t(x), &head, 8);
            memcpy(to + 14 * size_t(x) + 6, &tail, 8);
        }
    } else {
        // The row copied whole, then the three codes: a copy pixel by pixel
        // is split by the compiler into one strided loop per field. One
        // 32-bit store each (a loop of byte stores the compiler vectorises
        // goes through the stack).
        memcpy(out, lines[2], sizeof(OvkFDevelopPixel) * size_t(w));
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t word = uint32_t(out[x].interpolated) | uint32_t(smoothStrength[x]) << 8 |
                                  uint32_t(smoothDir[x]) << 16 | uint32_t(smoothDiag[x]) << 24;
            memcpy(&out[x].interpolated, &word, 4);
        }
    }

    // Pass 2: the estimates from the 5 x 5 samples. The SSE2 form, for rows
    // of sixteen or more whose window's samples lie within 16383 of each
    // other, reads them from the split lines alone; the portable form from
    // the sample rows.
    if (!(m_vector && m_split != nullptr && m_params.ratioMode == 0 && w >= 16 && SplitSamples(lines, r))) {
        for (int32_t k = 0; k < 5; ++k)
            LoadPixelSamples(k, lines[k], r - 2 + k);
        for (int32_t x = 0; x < w; ++x)
            EstimatePixel(r, x, &out[x]);
        return;
    }
    // Blocks of eight pixels of one parity, x = parity + 2 (m + i) for i =
    // 0 .. 7: m = 0, 8, 16, .., the last block ending at the parity's last
    // pixel (overlapping the one before where the row is not a whole number
    // of blocks).
    for (int32_t parity = 0; parity < 2; ++parity) {
        const Support::Plan& plan = Support::PlanFor(OvkFDevelopCfa::Code(r, parity));
        // Table entry (line, column c) of pixel x = parity + 2 (m + i):
        // sample entry x + c, at split entry (parity + c) / 2 + m + i of
        // line parity (parity + c) % 2.
        const int16_t* pointers[2][2][16];
        const int tables[2] = {plan.first, plan.second};
        static const Support::Table* const kTables[4] = {&Support::kT1, &Support::kT2, &Support::kT3, &Support::kT4};
        for (int t = 0; t < 2; ++t)
            for (int side = 0; side < 2; ++side)
                for (int k = 0; k < 16; ++k) {
                    const int at = side == 0 ? kTables[tables[t]]->a[k] : kTables[tables[t]]->b[k];
                    const int line = at / 5, c = parity + at % 5;
                    pointers[t][side][k] = m_split.get() + size_t(2 * m_splitSlotOf[line] + c % 2) * m_splitStride +
                                           c / 2;
                }
        // The own samples: sample entry x + 2 of line 2, split entry m + i +
        // 1 of line parity; less 32768 in 16 bits, so the flip of the top
        // bit gives them back.
        const int16_t* own16 = m_split.get() + size_t(2 * m_splitSlotOf[2] + parity) * m_splitStride + 1;
        const int32_t threshold = m_params.threshold;
        // The codes from pass 1's arrays (entries 0 .. width - 1); the
        // results to the channels of the pixels, 7 words apart.
        uint16_t* const firstWord = &out[parity].channel0 + plan.firstChannel;
        uint16_t* const secondWord = &out[parity].channel0 + plan.secondChannel;
        static_assert(sizeof(OvkFDevelopPixel) == 7 * sizeof(uint16_t), "a develop pixel is seven words");
        const int32_t last = (w - 1 - parity) / 2 - 7;
        for (int32_t m = 0; m < last + 8; m += 8) {
            if (m > last)
                m = last;
            const int32_t x0 = parity + 2 * m;
            __m128i own[2], d[2], s[2], one[2], two[2];
            const __m128i ownWords = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(own16 + m)),
                                                   _mm_set1_epi16(-32768));
            own[0] = _mm_unpacklo_epi16(ownWords, _mm_setzero_si128());
            own[1] = _mm_unpackhi_epi16(ownWords, _mm_setzero_si128());
            EveryOther(smoothDir + x0, d);
            EveryOther(smoothStrength + x0, s);
            const Weights8 weights = MakeWeights8(_mm_packs_epi32(d[0], d[1]), _mm_packs_epi32(s[0], s[1]), threshold);
            Estimate8(pointers[0][0], pointers[0][1], size_t(m), weights, own, one);
            Estimate8(pointers[1][0], pointers[1][1], size_t(m), weights, plan.secondFromFirst ? one : own, two);
            alignas(16) uint16_t first[8], second[8];
            Limit8(one, first);
            Limit8(two, second);
            for (int i = 0; i < 8; ++i) {
                firstWord[7 * (2 * m + 2 * i)] = first[i];
                secondWord[7 * (2 * m + 2 * i)] = second[i];
            }
        }
    }
}
