// Zigzag noise reduction on develop pixels. A pixel whose four samples in a
// line alternate up and down by more than a threshold is smoothed along
// that line: in the plain form every channel by 1-2-1; in the colour-aware
// form, by the pixel's CFA colour, the channel its line neighbours measured
// by their mean and another by 1-2-1, each only when its own zigzag passes
// the threshold. The row pass runs as rows enter the 5-line window, the
// column and diagonal pass as they leave it. Marks keep a pixel from being
// smoothed twice.
#include "OvkFDevelopFinishStages.h"

#include <emmintrin.h>
#include <string.h>

#include <type_traits>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"
#include "OvkFDevelopVector.h"

namespace {
namespace ovkf_develop_nr {

typedef OvkFDevelopPixel Pixel;

// The channels a colour-aware pass replaces, by CFA code: the mean of the
// two line neighbours, and 1-2-1.
struct ColourRule {
    int mean;
    int smooth;
};

// Along rows.
constexpr ColourRule kRowRules[4] = {{1, 2}, {2, 0}, {0, 2}, {1, 0}};
// Along columns.
constexpr ColourRule kColumnRules[4] = {{1, 2}, {0, 2}, {2, 0}, {1, 0}};
// Along diagonals (red and blue pixels only).
constexpr ColourRule kDiagonalRules[4] = {{2, 1}, {0, 0}, {0, 0}, {0, 1}};

inline bool AnyMark(const Pixel& p)
{
    return (p.markHorizontal | p.markVertical | p.markRising | p.markFalling) != 0;
}

inline int32_t Smooth121(int32_t p0, int32_t p1, int32_t p2)
{
    return (p0 + 2 * p1 + p2) / 4;
}

// The helpers below run for nearly every pixel of every pass: they are
// inlined, read the channels by name and keep the zigzag's cases off the
// branch predictor (noise makes them a coin toss).

__attribute__((always_inline)) inline int32_t PositiveZigzag(int32_t p0, int32_t p1, int32_t p2, int32_t p3)
{
    const int32_t z = OvkFDevelopNR::Zigzag(p0, p1, p2, p3);
    return z & ~(z >> 31);
}

// S of a line: the sum over the channels of their positive zigzags.
__attribute__((always_inline)) inline int32_t ChannelSum(const Pixel* const line[4])
{
    const Pixel &a = *line[0], &b = *line[1], &c = *line[2], &d = *line[3];
    return PositiveZigzag(a.channel0, b.channel0, c.channel0, d.channel0) +
           PositiveZigzag(a.channel1, b.channel1, c.channel1, d.channel1) +
           PositiveZigzag(a.channel2, b.channel2, c.channel2, d.channel2);
}

// The plain result along a line: every channel 1-2-1 when S passes t.
__attribute__((always_inline)) inline bool PlainAlong(const Pixel* const line[4], int32_t t, Pixel* out)
{
    if (ChannelSum(line) <= t)
        return false;
    const Pixel &a = *line[0], &b = *line[1], &c = *line[2];
    out->channel0 = uint16_t(Smooth121(a.channel0, b.channel0, c.channel0));
    out->channel1 = uint16_t(Smooth121(a.channel1, b.channel1, c.channel1));
    out->channel2 = uint16_t(Smooth121(a.channel2, b.channel2, c.channel2));
    return true;
}

// The colour rule along a line; true when a channel was replaced.
__attribute__((always_inline)) inline bool ColourAlong(const Pixel* const line[4], int32_t t, const ColourRule& rule,
                                                       Pixel* out)
{
    // The four pixels' samples by channel, so that the rule's channels are
    // indices rather than branches.
    int32_t v[3][4];
    for (int k = 0; k < 4; ++k) {
        v[0][k] = line[k]->channel0;
        v[1][k] = line[k]->channel1;
        v[2][k] = line[k]->channel2;
    }
    uint16_t* const target[3] = {&out->channel0, &out->channel1, &out->channel2};
    bool replaced = false;
    const int32_t* m = v[rule.mean];
    if (OvkFDevelopNR::Zigzag(m[0], m[1], m[2], m[3]) > t) {
        *target[rule.mean] = uint16_t((m[0] + m[2]) / 2);
        replaced = true;
    }
    const int32_t* q = v[rule.smooth];
    if (OvkFDevelopNR::Zigzag(q[0], q[1], q[2], q[3]) > t) {
        *target[rule.smooth] = uint16_t(Smooth121(q[0], q[1], q[2]));
        replaced = true;
    }
    return replaced;
}

// Calls body(x, code) for x = from .. to - 1 of row y, code the pixel's
// CFA code as a std::integral_constant, so that the colour rules' channels
// are constants in each pixel's work. Along a row the codes alternate
// between a code and the one beside it (code ^ 2: red and its green, blue
// and its green): one switch per row picks the pair, then the pixels run
// two at a time.
template <class Body>
__attribute__((always_inline)) inline void ForEachByCode(int32_t y, int32_t from, int32_t to, Body&& body)
{
    auto run = [&](auto first, auto second) __attribute__((always_inline))
    {
        int32_t x = from;
        for (; x + 1 < to; x += 2) {
            body(x, first);
            body(x + 1, second);
        }
        if (x < to)
            body(x, first);
    };
    using std::integral_constant;
    switch (OvkFDevelopCfa::Code(y, from)) {
    case 0:
        run(integral_constant<int, 0>(), integral_constant<int, 2>());
        break;
    case 1:
        run(integral_constant<int, 1>(), integral_constant<int, 3>());
        break;
    case 2:
        run(integral_constant<int, 2>(), integral_constant<int, 0>());
        break;
    default:
        run(integral_constant<int, 3>(), integral_constant<int, 1>());
        break;
    }
}

// The colour rule followed by the blend toward the plain result by the
// pixel's edge strength.
__attribute__((always_inline)) inline bool ColourWithEdge(const Pixel* const line[4], int32_t t, const ColourRule& rule,
                                                          Pixel* out)
{
    if (!ColourAlong(line, t, rule, out))
        return false;
    const int32_t e = line[1]->edgeStrength;
    if (e == 0)
        return true;
    Pixel plain = *line[1];
    PlainAlong(line, t, &plain);
    const int32_t weight = 4 * e;
    if (weight >= 256) {
        out->channel0 = plain.channel0;
        out->channel1 = plain.channel1;
        out->channel2 = plain.channel2;
        return true;
    }
    out->channel0 = OvkFDevelopMath::BlendToward(out->channel0, plain.channel0, weight);
    out->channel1 = OvkFDevelopMath::BlendToward(out->channel1, plain.channel1, weight);
    out->channel2 = OvkFDevelopMath::BlendToward(out->channel2, plain.channel2, weight);
    return true;
}

inline int64_t Max64(int64_t a, int64_t b)
{
    return a > b ? a : b;
}

// Whether the row rules leave a pixel alone (interpolated, marked, or its
// direction 128 or above), from one 8-byte read of its flags: the
// interpolated flag, the direction's top bit and the four marks.
__attribute__((always_inline)) inline bool KeptFromRowRules(const Pixel* p)
{
    constexpr uint64_t kKeeps = 0xFFFFFFFF008000FFull;
    uint64_t flags;
    memcpy(&flags, reinterpret_cast<const uint8_t*>(p) + 6, 8);
    return (flags & kKeeps) != 0;
}

// The pass along the row in place, with the same results as RowPass from a
// copy: pixels change in rising column order and read columns x - 1 .. x +
// 2, of which only x - 1 may have changed, so its value from before is
// kept.
class RowInPlace {
public:
    // Pixel x of row, which the row rules do not leave alone: the plain
    // result when plain or at a strong edge, else rule's.
    __attribute__((always_inline)) void At(Pixel* row, int32_t x, int32_t threshold, bool plain, const ColourRule& rule)
    {
        const Pixel p = row[x];
        const Pixel* line[4] = {m_beforeAt == x - 1 ? &m_before : &row[x - 1], &p, &row[x + 1], &row[x + 2]};
        const bool changed = plain || p.edgeStrength >= 64 ? PlainAlong(line, threshold, &row[x])
                                                           : ColourAlong(line, threshold, rule, &row[x]);
        if (changed)
            row[x].markHorizontal = 1;
        m_before = p;
        m_beforeAt = x;
    }

private:
    Pixel m_before = {};
    int32_t m_beforeAt = -2;
};

}  // namespace ovkf_develop_nr
}  // namespace

// The rule's four cases (p1 below or not below p2, p3 below or not below
// p1, the lower or higher of p0 and p2) fold into minima and maxima: a
// valley at p1 gives min(p0, p2) - max(p1, p3), a peak min(p1, p3) -
// max(p0, p2). Noisy rows make the cases unpredictable, so no branches.
int32_t OvkFDevelopNR::Zigzag(int32_t p0, int32_t p1, int32_t p2, int32_t p3)
{
    const int32_t low02 = p0 < p2 ? p0 : p2, high02 = p0 < p2 ? p2 : p0;
    const int32_t low13 = p1 < p3 ? p1 : p3, high13 = p1 < p3 ? p3 : p1;
    const int32_t valley = low02 - high13, peak = low13 - high02;
    // The choice as a mask: a conditional here compiles to a jump.
    const int32_t rising = -static_cast<int32_t>(p1 < p2);
    return (valley & rising) | (peak & ~rising);
}

void OvkFDevelopNR::RowPass(int32_t threshold, int32_t y, const ovkf_develop_nr::Pixel* in, ovkf_develop_nr::Pixel* out,
                            int32_t width, bool plain)
{
    using namespace ovkf_develop_nr;
    memcpy(out, in, sizeof(Pixel) * size_t(width));
    // Narrower rows have no pixel with both line neighbours and one beyond.
    ForEachByCode(
        y, 1, width - 2, [&](int32_t x, auto code) __attribute__((always_inline)) {
            const Pixel& p = in[x];
            if (p.interpolated != 0 || AnyMark(p) || p.direction >= 128)
                return;
            const Pixel* line[4] = {&in[x - 1], &in[x], &in[x + 1], &in[x + 2]};
            if (plain || p.edgeStrength >= 64) {
                if (PlainAlong(line, threshold, &out[x]))
                    out[x].markHorizontal = 1;
            } else if (ColourAlong(line, threshold, kRowRules[decltype(code)::value], &out[x])) {
                out[x].markHorizontal = 1;
            }
        });
}

namespace {
namespace ovkf_develop_nr {

// One pixel of the column-and-diagonal pass with its CFA code fixed while
// compiling, so that the colour rules' channels are constants. tf and tr
// are the row's adaptive thresholds, carried from pixel to pixel.
template <int kCode>
__attribute__((always_inline)) inline void ColumnPixel(int32_t lineLevel, int32_t diagonalLevel, bool diagonals,
                                                       const Pixel* const* rows, int32_t x, int32_t width, bool plain,
                                                       int64_t* tf, int64_t* tr, Pixel& o)
{
    const Pixel& p = rows[2][x];
    o = p;
    if (p.interpolated != 0)
        return;
    constexpr bool kGreen = kCode == 1 || kCode == 2;
    const int64_t t2 = diagonalLevel;
    const bool inner = x > 1 && x < width - 2;
    if (!plain && kGreen && inner && diagonals) {
        *tf = Max64(t2, *tf / 2);
        *tr = Max64(t2, *tr / 2);
    }
    if (!AnyMark(p) && p.direction > 128) {
        const Pixel* line[4] = {&rows[1][x], &rows[2][x], &rows[3][x], &rows[4][x]};
        constexpr ColourRule kRule = kColumnRules[kCode];
        const bool changed = plain ? PlainAlong(line, lineLevel, &o) : ColourWithEdge(line, lineLevel, kRule, &o);
        o.markVertical = changed ? 1 : 0;
        return;
    }
    if (!inner || !diagonals)
        return;
    const Pixel* falling[4] = {&rows[1][x - 1], &rows[2][x], &rows[3][x + 1], &rows[4][x + 2]};
    const Pixel* rising[4] = {&rows[1][x + 1], &rows[2][x], &rows[3][x - 1], &rows[4][x - 2]};
    if (!plain && kGreen) {
        const int64_t zf = OvkFDevelopNR::Zigzag(falling[0]->channel1, falling[1]->channel1, falling[2]->channel1,
                                                 falling[3]->channel1);
        const int64_t zr = OvkFDevelopNR::Zigzag(rising[0]->channel1, rising[1]->channel1, rising[2]->channel1,
                                                 rising[3]->channel1);
        *tf = zf < 1 ? Max64(t2, *tf / 2) : *tf + 4 * zf;
        *tr = zr < 1 ? Max64(t2, *tr / 2) : *tr + 4 * zr;
        return;
    }
    if (p.markRising != 0 || p.markFalling != 0 || p.diagonal == 128)
        return;
    const bool alongFalling = p.diagonal > 128;
    const Pixel* const* line = alongFalling ? falling : rising;
    bool changed;
    if (plain) {
        changed = PlainAlong(line, diagonalLevel, &o);
    } else {
        const int64_t t = alongFalling ? *tf : *tr;
        const int32_t threshold = t > INT32_MAX ? INT32_MAX : static_cast<int32_t>(t);
        constexpr ColourRule kRule = kDiagonalRules[kCode];
        changed = ColourWithEdge(line, threshold, kRule, &o);
    }
    if (alongFalling)
        o.markFalling = changed ? 1 : 0;
    else
        o.markRising = changed ? 1 : 0;
}

}  // namespace ovkf_develop_nr
}  // namespace

void OvkFDevelopNR::ColumnPass(int32_t lineLevel, int32_t diagonalLevel, int32_t y,
                               const ovkf_develop_nr::Pixel* const* rows, ovkf_develop_nr::Pixel* out, int32_t width,
                               bool plain)
{
    const bool diagonals = diagonalLevel != OvkFDevelopNRParams::kDiagonalsOff;
    int64_t tf = diagonalLevel, tr = diagonalLevel;  // adaptive thresholds of the falling and rising diagonals
    ovkf_develop_nr::ForEachByCode(
        y, 0, width, [&](int32_t x, auto code) __attribute__((always_inline)) {
            ovkf_develop_nr::ColumnPixel<decltype(code)::value>(lineLevel, diagonalLevel, diagonals, rows, x, width,
                                                                plain, &tf, &tr, out[x]);
        });
}

namespace {
namespace ovkf_develop_nr {

// The flags of a centre-row pixel in its flags plane: what the pass above
// would do with it apart from its samples, and its edge strength.
enum : uint16_t {
    kInterpolated = 1,  // left alone
    kAlongColumn = 2,   // no marks and leaning vertical: the column rule
    kDiagonal = 4,      // otherwise, with no diagonal mark and a diagonal lean: a diagonal rule
    kFalling = 8,       // the lean is toward the falling diagonal
    kAlongRow = 16,     // not left alone, no marks and leaning horizontal: the row rules
    kEdgeShift = 8,     // the high byte holds the edge strength
};

// Without jumps: the leans are a coin toss on noise.
inline uint16_t FlagsOf(const Pixel& p)
{
    uint32_t marks;  // the four marks, rising and falling in the high half
    memcpy(&marks, &p.markHorizontal, 4);
    const unsigned column = unsigned(marks == 0) & unsigned(p.direction > 128);
    const unsigned diagonal = (column ^ 1u) & unsigned((marks >> 16) == 0) & unsigned(p.diagonal != 128);
    const unsigned row = unsigned(p.interpolated == 0) & unsigned(marks == 0) & unsigned(p.direction < 128);
    return uint16_t(unsigned(p.interpolated != 0) * kInterpolated | column * kAlongColumn | diagonal * kDiagonal |
                    unsigned(p.diagonal > 128) * kFalling | row * kAlongRow | unsigned(p.edgeStrength) << kEdgeShift);
}

// The planes of pixels x .. x + 7 of in (SSE2), as the scalar conversion
// in VectorColumnPass gives them; reads 16 bytes from each pixel (two of
// the next), so x + 8 must lie inside the row. The pixels' words are
// transposed: words 0 .. 2 are the channels, word 3 the interpolated flag
// and edge strength, 4 the leans, 5 and 6 the marks.
inline void ConvertPlanes8(const Pixel* in, int32_t x, uint16_t* const* planes)
{
    __m128i w[8];
    for (int i = 0; i < 8; ++i)
        w[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + i));
    __m128i a[8], b[8];
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = _mm_unpacklo_epi16(w[2 * i], w[2 * i + 1]);
        a[2 * i + 1] = _mm_unpackhi_epi16(w[2 * i], w[2 * i + 1]);
    }
    // a[2i]: words 0 .. 3 of pixels 2i, 2i + 1 interleaved; a[2i + 1]: 4 .. 7.
    for (int i = 0; i < 2; ++i)
        for (int h = 0; h < 2; ++h) {
            b[4 * i + 2 * h] = _mm_unpacklo_epi32(a[4 * i + h], a[4 * i + 2 + h]);
            b[4 * i + 2 * h + 1] = _mm_unpackhi_epi32(a[4 * i + h], a[4 * i + 2 + h]);
        }
    // b[4i + 2h + j]: words 4h + 2j, 4h + 2j + 1 of pixels 4i .. 4i + 3.
    const __m128i c0 = _mm_unpacklo_epi64(b[0], b[4]), c1 = _mm_unpackhi_epi64(b[0], b[4]);
    const __m128i c2 = _mm_unpacklo_epi64(b[1], b[5]), word3 = _mm_unpackhi_epi64(b[1], b[5]);
    const __m128i word4 = _mm_unpacklo_epi64(b[2], b[6]), word5 = _mm_unpackhi_epi64(b[2], b[6]);
    const __m128i word6 = _mm_unpacklo_epi64(b[3], b[7]);
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF), neutral = _mm_set1_epi16(128);
    const __m128i interpolated = _mm_cmpeq_epi16(_mm_and_si128(word3, low), zero);  // all ones when not
    const __m128i direction = _mm_and_si128(word4, low), lean = _mm_srli_epi16(word4, 8);
    const __m128i column = _mm_and_si128(_mm_cmpeq_epi16(_mm_or_si128(word5, word6), zero),
                                         _mm_cmpgt_epi16(direction, neutral));
    const __m128i diagonal = _mm_andnot_si128(
        column, _mm_andnot_si128(_mm_cmpeq_epi16(lean, neutral), _mm_cmpeq_epi16(word6, zero)));
    const __m128i falling = _mm_cmpgt_epi16(lean, neutral);
    const __m128i row = _mm_and_si128(_mm_and_si128(interpolated, _mm_cmpeq_epi16(_mm_or_si128(word5, word6), zero)),
                                      _mm_cmplt_epi16(direction, neutral));
    __m128i flags = _mm_or_si128(_mm_or_si128(_mm_andnot_si128(interpolated, _mm_set1_epi16(kInterpolated)),
                                              _mm_and_si128(column, _mm_set1_epi16(kAlongColumn))),
                                 _mm_or_si128(_mm_and_si128(diagonal, _mm_set1_epi16(kDiagonal)),
                                              _mm_and_si128(falling, _mm_set1_epi16(kFalling))));
    flags = _mm_or_si128(flags, _mm_and_si128(row, _mm_set1_epi16(kAlongRow)));
    flags = _mm_or_si128(flags, _mm_andnot_si128(low, word3));  // the edge strength
    const __m128i out[4] = {c0, c1, c2, flags};
    for (int k = 0; k < 4; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[k] + x), out[k]);
}

// The zigzag of four lines of eight samples each where it is positive, else
// 0 (unsigned words). A valley at p1 (p1 below p2) leaves the peak measure
// at most p1 - p2 < 0, and a peak leaves the valley measure at most p2 - p1
// <= 0, so the rule's choice between them is the larger of their positive
// parts, of which one is 0: their OR. Against a threshold t >= 0 the zigzag
// passes exactly where this passes. Minima and maxima of unsigned words by
// the saturating difference (SSE2 has them for signed words only).
inline __m128i PositiveZigzag8(__m128i p0, __m128i p1, __m128i p2, __m128i p3)
{
    const __m128i d02 = _mm_subs_epu16(p0, p2), d13 = _mm_subs_epu16(p1, p3);
    const __m128i low02 = _mm_sub_epi16(p0, d02), high02 = _mm_add_epi16(p2, d02);
    const __m128i low13 = _mm_sub_epi16(p1, d13), high13 = _mm_add_epi16(p3, d13);
    return _mm_or_si128(_mm_subs_epu16(low02, high13), _mm_subs_epu16(low13, high02));
}

// All ones in the lanes where z passes t (unsigned words) and mask is set.
inline __m128i Passes(__m128i z, __m128i t, __m128i mask)
{
    return _mm_andnot_si128(_mm_cmpeq_epi16(_mm_subs_epu16(z, t), _mm_setzero_si128()), mask);
}

// floor((a + c) / 2) of unsigned words, without overflow.
inline __m128i HalfSum8(__m128i a, __m128i c)
{
    return _mm_add_epi16(_mm_and_si128(a, c), _mm_srli_epi16(_mm_xor_si128(a, c), 1));
}

// The column rule (ColourWithEdge along the column) for eight pixels whose
// flags send them to it, from the samples l1 .. l3 of window lines 1 .. 3
// by channel and the positive zigzags z of lines 1 .. 4: the mean of lines 1
// and 3 where meanLanes holds, 1-2-1 where smoothLanes holds, each only
// where its zigzag passes t; then the blend toward the plain result (every
// channel 1-2-1 where the zigzags' sum passes t) by four times the edge
// strength, which 0 leaves out and 64 or more makes the plain result
// itself (BlendToward's strength held at 255, which gives the new value).
// (a + 2 b + c) / 4 truncated is (floor((a + c) / 2) + b) / 2 truncated.
// t lies below 65535: the sum, saturated at 65535, passes it exactly where
// the whole sum does.
inline void ColumnRule8(const __m128i* l1, const __m128i* l2, const __m128i* l3, const __m128i* z,
                        const __m128i* meanLanes, const __m128i* smoothLanes, __m128i t, __m128i edge,
                        __m128i* result)
{
    using OvkFDevelopVector::Pick;
    const __m128i sum = _mm_adds_epu16(_mm_adds_epu16(z[0], z[1]), z[2]);
    const __m128i plainPasses = Passes(sum, t, _mm_set1_epi16(-1));
    const __m128i strength = _mm_min_epi16(_mm_slli_epi16(edge, 2), _mm_set1_epi16(255));
    for (int k = 0; k < 3; ++k) {
        const __m128i half = HalfSum8(l1[k], l3[k]);
        const __m128i smooth = HalfSum8(half, l2[k]);
        const __m128i passes = Passes(z[k], t, _mm_set1_epi16(-1));
        const __m128i colour = Pick(_mm_and_si128(passes, meanLanes[k]), half,
                                    Pick(_mm_and_si128(passes, smoothLanes[k]), smooth, l2[k]));
        const __m128i plain = Pick(plainPasses, smooth, l2[k]);
        result[k] = OvkFDevelopVector::BlendToward8<false>(colour, plain, strength);
    }
}

// Calls ColumnPixel with pixel x's CFA code fixed.
inline void ColumnPixelByCode(int32_t lineLevel, int32_t diagonalLevel, bool diagonals, const Pixel* const* rows,
                              int32_t y, int32_t x, int32_t width, int64_t* tf, int64_t* tr, Pixel& o)
{
    switch (OvkFDevelopCfa::Code(y, x)) {
    case 0:
        ColumnPixel<0>(lineLevel, diagonalLevel, diagonals, rows, x, width, false, tf, tr, o);
        break;
    case 1:
        ColumnPixel<1>(lineLevel, diagonalLevel, diagonals, rows, x, width, false, tf, tr, o);
        break;
    case 2:
        ColumnPixel<2>(lineLevel, diagonalLevel, diagonals, rows, x, width, false, tf, tr, o);
        break;
    default:
        ColumnPixel<3>(lineLevel, diagonalLevel, diagonals, rows, x, width, false, tf, tr, o);
        break;
    }
}

}  // namespace ovkf_develop_nr
}  // namespace

// A pixel passes unchanged unless a rule's zigzag passes its threshold:
// along the column the line level; along a diagonal the row's adaptive
// threshold, which never falls below the diagonal level, so a zigzag at or
// below the diagonal level changes nothing either. The vector steps mark
// the pixels past those tests (inner columns 2 .. width - 3; the two at
// each end take the portable work, which never touches the adaptive
// thresholds there). Those thresholds change only at green pixels, by the
// green zigzags kept per column: they are brought up to each marked pixel
// before its portable work, which then runs with them exactly as in
// ColumnPass.
void OvkFDevelopNR::VectorColumnPass(void* const* window, int32_t y, ovkf_develop_nr::Pixel* out, bool plainRowsAfter)
{
    using namespace ovkf_develop_nr;
    const int32_t width = m_input.width;
    const int32_t lineLevel = m_params.nrLineLevel, diagonalLevel = m_params.nrDiagonalLevel;
    const bool diagonals = diagonalLevel != OvkFDevelopNRParams::kDiagonalsOff;
    const Pixel* rows[kWindowLines];
    for (int i = 0; i < kWindowLines; ++i)
        rows[i] = static_cast<const Pixel*>(window[i]);
    const size_t stride = size_t(width) + 2 * kPlanePad;
    uint16_t* planes = m_planes.GetData();
    // Each input row's planes once: after a step down by one row only the
    // last window line is new.
    const int first = OvkFDevelopStageSupport::RollRowSlots(m_slotOf, m_slotSource, window, kWindowLines,
                                                            m_planesRow >= 0 && m_planesRow == m_rowIndex - 1);
    for (int i = first; i < kWindowLines; ++i) {
        uint16_t* c0 = planes + stride * 4 * size_t(m_slotOf[i]) + kPlanePad;
        uint16_t *c1 = c0 + stride, *c2 = c1 + stride, *flags = c2 + stride;
        const Pixel* in = rows[i];
        int32_t x = 0;
        uint16_t* const targets[4] = {c0, c1, c2, flags};
        for (; x + 8 < width; x += 8)
            ConvertPlanes8(in, x, targets);
        for (; x < width; ++x) {
            c0[x] = in[x].channel0;
            c1[x] = in[x].channel1;
            c2[x] = in[x].channel2;
            flags[x] = FlagsOf(in[x]);
        }
        m_slotSource[m_slotOf[i]] = window[i];
    }
    m_planesRow = m_rowIndex;
    const uint16_t* line[kWindowLines][4];
    for (int i = 0; i < kWindowLines; ++i)
        for (int k = 0; k < 4; ++k)
            line[i][k] = planes + stride * (4 * size_t(m_slotOf[i]) + size_t(k)) + kPlanePad;

    memcpy(out, rows[2], sizeof(Pixel) * size_t(width));
    int64_t tf = diagonalLevel, tr = diagonalLevel;
    // The end columns (not inner: the adaptive thresholds stay).
    const int32_t ends[4] = {0, 1, width - 2, width - 1};
    for (int32_t x : ends)
        ColumnPixelByCode(lineLevel, diagonalLevel, diagonals, rows, y, x, width, &tf, &tr, out[x]);

    // Lane masks of the rules' channels: columns 2 + 8 n are even, so lane
    // i has the code of column i & 1.
    const int codes[2] = {OvkFDevelopCfa::Code(y, 0), OvkFDevelopCfa::Code(y, 1)};
    uint16_t columnMask[3][8], diagonalMask[3][8], meanMask[3][8], smoothMask[3][8];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 8; ++i) {
            const int code = codes[i & 1];
            meanMask[k][i] = kColumnRules[code].mean == k ? 0xFFFF : 0;
            smoothMask[k][i] = kColumnRules[code].smooth == k ? 0xFFFF : 0;
            columnMask[k][i] = meanMask[k][i] | smoothMask[k][i];
            const bool redBlue = code == 0 || code == 3;
            diagonalMask[k][i] = diagonals && redBlue &&
                                         (kDiagonalRules[code].mean == k || kDiagonalRules[code].smooth == k)
                                     ? 0xFFFF
                                     : 0;
        }
    auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i columnLanes[3], diagonalLanes[3], meanLanes[3], smoothLanes[3];
    for (int k = 0; k < 3; ++k) {
        columnLanes[k] = load(columnMask[k]);
        diagonalLanes[k] = load(diagonalMask[k]);
        meanLanes[k] = load(meanMask[k]);
        smoothLanes[k] = load(smoothMask[k]);
    }
    // The column rule's results are worked out eight at a time (see
    // ColumnRule8) below a line level of 65535.
    const bool columnVector = lineLevel < 65535;
    // The diagonal rules read green and one other channel.
    const int other = (codes[0] == 0 || codes[1] == 0) ? 2 : 0;
    const __m128i t1 = _mm_set1_epi16(int16_t(uint16_t(lineLevel > 65535 ? 65535 : lineLevel)));
    const __m128i t2 = _mm_set1_epi16(int16_t(uint16_t(diagonalLevel > 65535 ? 65535 : diagonalLevel)));
    const __m128i interpolatedBit = _mm_set1_epi16(kInterpolated), columnBit = _mm_set1_epi16(kAlongColumn);
    const __m128i diagonalBit = _mm_set1_epi16(kDiagonal), fallingBit = _mm_set1_epi16(kFalling);
    const __m128i laneIndex = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
    uint16_t* greenFalling = m_greenZigzags.GetData();
    uint16_t* greenRising = greenFalling + stride;
    const uint16_t* centreFlags = line[2][3];

    // The adaptive thresholds brought up to column `to` (from `next`): at
    // each inner green pixel not left alone, halved (not below the diagonal
    // level); then, off the column rule, halved again when the green zigzag
    // is not positive, else raised by four times it. They are never
    // negative here, so halving is a shift. Only the diagonal rules of red
    // and blue pixels read them: the other marked pixels work on copies.
    const int greenParity = (codes[0] == 1 || codes[0] == 2) ? 0 : 1;
    int32_t next = 2;
    auto advance = [&](int32_t to) {
        const int64_t t = diagonalLevel;
        for (int32_t g = next + ((next ^ greenParity) & 1); g < to; g += 2) {
            // Each threshold's four outcomes from the one before, picked by
            // masks: the flags and zigzags are a coin toss on noise (a
            // conditional here compiles to a jump), and the masks do not
            // wait for the threshold. Halved twice with the diagonal level
            // as floor each time is max(t, v >> 2).
            const uint16_t f = centreFlags[g];
            const int64_t active = -int64_t((f & kInterpolated) == 0);
            const int64_t diagonal = active & -int64_t((f & kAlongColumn) == 0);
            const int64_t halved = active & ~diagonal, kept = ~active;
            const int64_t zf = greenFalling[g], zr = greenRising[g];
            const int64_t fRises = diagonal & -int64_t(zf != 0), fFalls = diagonal & ~fRises;
            const int64_t rRises = diagonal & -int64_t(zr != 0), rFalls = diagonal & ~rRises;
            const int64_t fHalf = Max64(t, tf >> 1), rHalf = Max64(t, tr >> 1);
            tf = (tf & kept) | (fHalf & halved) | (Max64(t, tf >> 2) & fFalls) | ((fHalf + 4 * zf) & fRises);
            tr = (tr & kept) | (rHalf & halved) | (Max64(t, tr >> 2) & rFalls) | ((rHalf + 4 * zr) & rRises);
        }
        next = to;
    };
    for (int32_t x = 2; x < width - 2; x += 8) {
        __m128i columnPass = _mm_setzero_si128();
        __m128i l1[3], l2[3], l3[3], z[3];
        for (int k = 0; k < 3; ++k) {
            l1[k] = load(line[1][k] + x);
            l2[k] = load(line[2][k] + x);
            l3[k] = load(line[3][k] + x);
            z[k] = PositiveZigzag8(l1[k], l2[k], l3[k], load(line[4][k] + x));
            columnPass = _mm_or_si128(columnPass, Passes(z[k], t1, columnLanes[k]));
        }
        // The diagonals' zigzags (the green ones kept for the adaptive
        // thresholds) only when the diagonal rules run: their lanes pass
        // nothing otherwise.
        __m128i fallingPass = _mm_setzero_si128(), risingPass = fallingPass;
        const int diagonalChannels[2] = {1, other};
        for (int n = 0; diagonals && n < 2; ++n) {
            const int k = diagonalChannels[n];
            const __m128i falling = PositiveZigzag8(load(line[1][k] + x - 1), load(line[2][k] + x),
                                                    load(line[3][k] + x + 1), load(line[4][k] + x + 2));
            const __m128i rising = PositiveZigzag8(load(line[1][k] + x + 1), load(line[2][k] + x),
                                                   load(line[3][k] + x - 1), load(line[4][k] + x - 2));
            if (k == 1) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(greenFalling + x), falling);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(greenRising + x), rising);
            }
            fallingPass = _mm_or_si128(fallingPass, Passes(falling, t2, diagonalLanes[k]));
            risingPass = _mm_or_si128(risingPass, Passes(rising, t2, diagonalLanes[k]));
        }
        const __m128i f = load(centreFlags + x);
        auto has = [f](__m128i bit) { return _mm_cmpeq_epi16(_mm_and_si128(f, bit), bit); };
        const __m128i falling = has(fallingBit);
        const __m128i diagonalPass = _mm_or_si128(_mm_and_si128(falling, fallingPass),
                                                  _mm_andnot_si128(falling, risingPass));
        __m128i marked = _mm_or_si128(_mm_and_si128(has(columnBit), columnPass),
                                      _mm_and_si128(has(diagonalBit), diagonalPass));
        marked = _mm_andnot_si128(has(interpolatedBit), marked);
        // Only the inner columns (below width - 2).
        const int32_t lanes = width - 2 - x < 8 ? width - 2 - x : 8;
        marked = _mm_and_si128(marked, _mm_cmplt_epi16(laneIndex, _mm_set1_epi16(int16_t(lanes))));
        // One bit a lane.
        int bits = _mm_movemask_epi8(_mm_packs_epi16(marked, _mm_setzero_si128()));
        const int alongColumn =
            columnVector ? bits & _mm_movemask_epi8(_mm_packs_epi16(has(columnBit), _mm_setzero_si128())) : 0;
        if (alongColumn != 0) {
            // Every such pixel passes a zigzag of its rule: it changes and
            // takes the column mark.
            alignas(16) uint16_t result[3][8];
            __m128i r[3];
            const __m128i edge = _mm_srli_epi16(f, kEdgeShift);
            ColumnRule8(l1, l2, l3, z, meanLanes, smoothLanes, t1, edge, r);
            for (int k = 0; k < 3; ++k)
                _mm_store_si128(reinterpret_cast<__m128i*>(result[k]), r[k]);
            for (int done = alongColumn; done != 0; done &= done - 1) {
                const int lane = __builtin_ctz(unsigned(done));
                Pixel& o = out[x + lane];
                o.channel0 = result[0][lane];
                o.channel1 = result[1][lane];
                o.channel2 = result[2][lane];
                o.markVertical = 1;
            }
            bits &= ~alongColumn;
        }
        for (; bits != 0; bits &= bits - 1) {
            const int32_t at = x + __builtin_ctz(unsigned(bits));
            if (diagonals && (centreFlags[at] & kDiagonal) != 0 && ((at ^ greenParity) & 1) != 0) {
                advance(at);
                ColumnPixelByCode(lineLevel, diagonalLevel, diagonals, rows, y, at, width, &tf, &tr, out[at]);
            } else {
                int64_t f = tf, r = tr;
                ColumnPixelByCode(lineLevel, diagonalLevel, diagonals, rows, y, at, width, &f, &r, out[at]);
            }
        }
    }
    if (!plainRowsAfter)
        return;
    // The plain pass along the row over the column pass's results in
    // place: only pixels flagged for the row rules may change (the column
    // pass adds marks but takes none away).
    RowInPlace rowPass;
    const __m128i rowBit = _mm_set1_epi16(kAlongRow);
    for (int32_t x = 0; x < width - 2; x += 8) {
        const __m128i f = load(centreFlags + x);
        int bits = _mm_movemask_epi8(
            _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(f, rowBit), rowBit), _mm_setzero_si128()));
        for (; bits != 0; bits &= bits - 1) {
            const int32_t at = x + __builtin_ctz(unsigned(bits));
            if (at >= 1 && at < width - 2 && !KeptFromRowRules(out + at))
                rowPass.At(out, at, lineLevel, true, kRowRules[0]);
        }
    }
}

namespace {
namespace ovkf_develop_nr {

// RowPass over a row in place (the same results as from a copy).
void RowPassInPlace(int32_t threshold, int32_t y, Pixel* row, int32_t width, bool plain)
{
    RowInPlace pass;
    ForEachByCode(
        y, 1, width - 2, [&](int32_t x, auto code) __attribute__((always_inline)) {
            if (!KeptFromRowRules(row + x))
                pass.At(row, x, threshold, plain, kRowRules[decltype(code)::value]);
        });
}

}  // namespace ovkf_develop_nr
}  // namespace

OvkZResult OvkFDevelopNR::GetParamInfo(int32_t* info)
{
    FreeWork();
    return OvkFDevelopStageSupport::ParamInfo(info, 0, static_cast<int32_t>(sizeof(OvkFDevelopNRParams)));
}

OvkZResult OvkFDevelopNR::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFDevelopNRParams*>(block) = OvkFDevelopNRParams();
    return kOvkOk;
}

OvkZResult OvkFDevelopNR::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 112 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopNR::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                void* block)
{
    OvkZResult r = Accept(description, out, true);
    if (r != kOvkOk)
        return r;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        m_params = OvkFDevelopNRParams();
    m_upstream = pull;
    r = SetLineWindow(description, PullStep, kWindowLines);
    if (r == kOvkOk &&
        (m_rowA.SetSize(description->width, 1) == nullptr || m_rowB.SetSize(description->width, 1) == nullptr))
        r = kOvkErrNoMemory;
    // The planes of the SSE2 form (see VectorColumnPass), padded at both
    // ends for the eight-column steps.
    const int64_t stride = int64_t(description->width) + 2 * kPlanePad;
    if (r == kOvkOk &&
        (stride * 4 * kWindowLines > INT32_MAX || m_planes.SetSize(int32_t(stride * 4 * kWindowLines), 1) == nullptr ||
         m_greenZigzags.SetSize(int32_t(stride * 2), 1) == nullptr))
        r = kOvkErrNoMemory;
    m_planesRow = -1;
    m_pulledRows = 0;
    return r;
}

OvkZResult OvkFDevelopNR::PullStep(void* self, void* row)
{
    using namespace ovkf_develop_nr;
    OvkFDevelopNR* s = static_cast<OvkFDevelopNR*>(self);
    if (s->m_vector && s->m_upstream != nullptr) {
        // Straight into the window line, then the row pass in place.
        const OvkZResult r = s->m_upstream(s->m_context, row);
        if (r != kOvkOk)
            return r;
        RowPassInPlace(s->m_params.nrLineLevel, s->m_pulledRows++, static_cast<Pixel*>(row), s->m_input.width,
                       s->m_params.nrMode == 2);
        return kOvkOk;
    }
    Pixel* a = s->m_rowA.GetData();
    if (a == nullptr || s->m_upstream == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = s->m_upstream(s->m_context, a);
    if (r != kOvkOk)
        return r;
    RowPass(s->m_params.nrLineLevel, s->m_pulledRows++, a, static_cast<Pixel*>(row), s->m_input.width,
            s->m_params.nrMode == 2);
    return kOvkOk;
}

OvkZResult OvkFDevelopNR::ProcessRow(void* context, void* row)
{
    using namespace ovkf_develop_nr;
    m_context = context;
    void* window[kWindowLines];
    const OvkZResult r = NextLine(this, window);
    if (r != kOvkOk)
        return r;
    const int32_t y = m_rowIndex++;
    if (row == nullptr)
        return kOvkOk;
    const Pixel* rows[kWindowLines];
    for (int i = 0; i < kWindowLines; ++i)
        rows[i] = static_cast<const Pixel*>(window[i]);
    Pixel* out = static_cast<Pixel*>(row);
    const int32_t w = m_input.width;
    const int32_t t1 = m_params.nrLineLevel, t2 = m_params.nrDiagonalLevel;
    const bool vector = m_vector && t1 >= 0 && t2 >= 0 && w >= kVectorWidth && m_planes.GetData() != nullptr &&
                        m_greenZigzags.GetData() != nullptr;
    switch (m_params.nrMode) {
    case 1:
        if (vector)
            VectorColumnPass(window, y, out, false);
        else
            ColumnPass(t1, t2, y, rows, out, w, false);
        break;
    case 2:
        ColumnPass(t1, t2, y, rows, out, w, true);
        break;
    case 3:
        if (vector) {
            VectorColumnPass(window, y, out, true);
        } else {
            ColumnPass(t1, t2, y, rows, m_rowB.GetData(), w, false);
            RowPass(t1, y, m_rowB.GetData(), out, w, true);
        }
        break;
    default:
        memcpy(out, rows[2], sizeof(Pixel) * size_t(w));
        break;
    }
    return kOvkOk;
}

OvkZResult OvkFDevelopNR::End()
{
    FreeWork();
    return OvkFBuffer::End();
}

OvkZResult OvkFDevelopNR::Abort()
{
    FreeWork();
    return kOvkOk;
}

void OvkFDevelopNR::FreeWork()
{
    m_planes.Free();
    m_greenZigzags.Free();
    m_rowA.Free();
    m_rowB.Free();
}
