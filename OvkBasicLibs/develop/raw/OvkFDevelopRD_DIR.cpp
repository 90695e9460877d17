// Direction pass of the RD and bilinear demosaics: measures, at every pixel
// but the first and last of a row, how strong an edge runs through it and
// whether it runs horizontally, vertically or diagonally.
#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopDirection.h"
#include "OvkFDevelopStageSupport.h"
#include "OvkFDevelopVector.h"

#include <emmintrin.h>
#include <stddef.h>
#include <string.h>

#include <new>

namespace Direction = OvkFDevelopDirection;

namespace {
namespace ovkf_develop_rd_dir {

using OvkFDevelopVector::Pick;

// Samples below this fit the SSE2 form: every gap, containment and excess
// (at most 16383 in size), 2a - left - right and the difference of two such
// sizes (at most 32766) fit int16.
constexpr int32_t kShortLimit = 16383;

// The classification of eight pixels at once in 16-bit lanes, branch-free:
// every rule is worked out for every lane and the first that holds is
// chosen, as the portable form's chains of conditions choose.
struct Codes8 {
    __m128i s, d, g;
};

inline __m128i Gap8(__m128i p0, __m128i p1, __m128i q0, __m128i q1)
{
    return _mm_max_epi16(_mm_sub_epi16(_mm_min_epi16(p0, p1), _mm_max_epi16(q0, q1)),
                         _mm_sub_epi16(_mm_min_epi16(q0, q1), _mm_max_epi16(p0, p1)));
}

inline __m128i Inside8(__m128i pMin, __m128i pMax, __m128i q0, __m128i q1)
{
    return _mm_min_epi16(_mm_sub_epi16(pMin, _mm_min_epi16(q0, q1)), _mm_sub_epi16(_mm_max_epi16(q0, q1), pMax));
}

inline __m128i Hi8(__m128i v)
{
    return _mm_min_epi16(_mm_add_epi16(_mm_set1_epi16(128), v), _mm_set1_epi16(255));
}

inline __m128i Lo8(__m128i v)
{
    return _mm_max_epi16(_mm_sub_epi16(_mm_set1_epi16(128), v), _mm_set1_epi16(1));
}

// A chain of conditions: the first that holds sets its target.
struct Chain8 {
    __m128i d = _mm_set1_epi16(128), g = _mm_set1_epi16(128), done = _mm_setzero_si128();
    void D(__m128i condition, __m128i value) { Take(condition, value, &d); }
    void G(__m128i condition, __m128i value) { Take(condition, value, &g); }
    void Take(__m128i condition, __m128i value, __m128i* target)
    {
        const __m128i take = _mm_andnot_si128(done, condition);
        *target = Pick(take, value, *target);
        done = _mm_or_si128(done, condition);
    }
};

// A position's codes from its gap: where the gap is positive, its strength
// (at most top) and the directions of first where useFirst holds, of second
// elsewhere; where it is not, the diagonal strength and otherwise's
// directions.
inline Codes8 ByGap(__m128i gap, __m128i top, __m128i diagonalStrength, __m128i useFirst, const Chain8& first,
                    const Chain8& second, const Chain8& otherwise)
{
    const __m128i positive = _mm_cmpgt_epi16(gap, _mm_setzero_si128());
    Codes8 c;
    c.s = Pick(positive, _mm_min_epi16(gap, top), diagonalStrength);
    c.d = Pick(positive, Pick(useFirst, first.d, second.d), otherwise.d);
    c.g = Pick(positive, Pick(useFirst, first.g, second.g), otherwise.g);
    return c;
}

inline __m128i Abs8(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Eight pixels of one column parity (every other column), all at colour
// positions (kColour) or all at green ones: own[k] holds their own columns
// of the rows above, mid and below (k = 0, 1, 2), other[k] the columns to
// their left, other[k] + 1 those to their right (16-bit lines split by
// column parity).
template <bool kColour> Codes8 Classify8(const int16_t* const* own, const int16_t* const* other)
{
    auto at = [](const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i a = at(own[1]), up = at(own[0]), down = at(own[2]), left = at(other[1]), right = at(other[1] + 1);
    const __m128i ul = at(other[0]), ur = at(other[0] + 1), dl = at(other[2]), dr = at(other[2] + 1);
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
    auto positive = [zero](__m128i v) { return _mm_cmpgt_epi16(v, zero); };
    auto atLeast = [](__m128i v, int16_t k) { return _mm_cmpgt_epi16(v, _mm_set1_epi16(int16_t(k - 1))); };

    // The corners, shared by both positions.
    const __m128i colGap = Gap8(ul, dl, ur, dr), rowGap = Gap8(ul, ur, dl, dr);
    const __m128i mInN = Inside8(_mm_min_epi16(ul, dr), _mm_max_epi16(ul, dr), ur, dl);
    const __m128i nInM = Inside8(_mm_min_epi16(ur, dl), _mm_max_epi16(ur, dl), ul, dr);
    Chain8 byCorners;
    byCorners.D(positive(colGap), Hi8(colGap));
    byCorners.D(positive(rowGap), Lo8(rowGap));
    byCorners.G(positive(mInN), Hi8(mInN));
    byCorners.G(positive(nInM), Lo8(nInM));
    // |2a - left - right| - |2a - up - down| + 128, held in 1 .. 255 (the
    // sum saturates only far above 255).
    const __m128i twice = _mm_add_epi16(a, a);
    const __m128i tie = _mm_min_epi16(
        _mm_max_epi16(_mm_adds_epi16(_mm_sub_epi16(Abs8(_mm_sub_epi16(_mm_sub_epi16(twice, left), right)),
                                                   Abs8(_mm_sub_epi16(_mm_sub_epi16(twice, up), down))),
                                     _mm_set1_epi16(128)),
                      _mm_set1_epi16(1)),
        top);
    const __m128i colNotPositive = _mm_cmpgt_epi16(_mm_set1_epi16(1), colGap);
    const __m128i rowNotPositive = _mm_cmpgt_epi16(_mm_set1_epi16(1), rowGap);
    const __m128i bothNot = _mm_and_si128(colNotPositive, rowNotPositive);
    Chain8 byWide;
    byWide.D(atLeast(colGap, 64), Hi8(colGap));
    byWide.D(_mm_and_si128(colNotPositive, atLeast(rowGap, 64)), Lo8(rowGap));
    byWide.G(_mm_and_si128(bothNot, atLeast(mInN, 64)), Hi8(mInN));
    byWide.G(_mm_and_si128(_mm_and_si128(bothNot, _mm_cmpgt_epi16(_mm_set1_epi16(1), mInN)), atLeast(nInM, 64)),
             Lo8(nInM));
    byWide.D(_mm_cmpeq_epi16(zero, zero), tie);

    // The diagonal gap's strength where the greens (or the green centre)
    // decide nothing wider.
    const __m128i diagonalStrength = _mm_max_epi16(_mm_min_epi16(Gap8(ul, dr, ur, dl), top), zero);

    if (kColour) {
        // A colour position: the four greens around it.
        const __m128i m = Gap8(up, down, left, right);
        const __m128i columnInRow = Inside8(_mm_min_epi16(up, down), _mm_max_epi16(up, down), left, right);
        const __m128i rowInColumn = Inside8(_mm_min_epi16(left, right), _mm_max_epi16(left, right), up, down);
        const __m128i upRightGap = Gap8(up, right, down, left), upLeftGap = Gap8(up, left, down, right);
        Chain8 greens;
        greens.D(positive(columnInRow), Hi8(columnInRow));
        greens.D(positive(rowInColumn), Lo8(rowInColumn));
        greens.G(positive(upRightGap), Hi8(upRightGap));
        greens.G(positive(upLeftGap), Lo8(upLeftGap));
        return ByGap(m, top, diagonalStrength, _mm_cmpgt_epi16(_mm_set1_epi16(65), m), byCorners, byWide, greens);
    }

    // A green position: how far it lies outside its diagonals.
    const __m128i lowest = _mm_min_epi16(_mm_min_epi16(ul, ur), _mm_min_epi16(dl, dr));
    const __m128i highest = _mm_max_epi16(_mm_max_epi16(ul, ur), _mm_max_epi16(dl, dr));
    const __m128i e = _mm_max_epi16(_mm_sub_epi16(lowest, a), _mm_sub_epi16(a, highest));
    Chain8 inside;
    const __m128i v1 = Inside8(_mm_min_epi16(a, _mm_min_epi16(ul, dr)), _mm_max_epi16(a, _mm_max_epi16(ul, dr)), ur,
                               dl);
    const __m128i v2 = Inside8(_mm_min_epi16(a, _mm_min_epi16(ur, dl)), _mm_max_epi16(a, _mm_max_epi16(ur, dl)), ul,
                               dr);
    inside.G(positive(v1), Hi8(v1));
    inside.G(positive(v2), Lo8(v2));
    inside.D(positive(colGap), Hi8(colGap));
    inside.D(positive(rowGap), Lo8(rowGap));
    const __m128i wide = _mm_and_si128(atLeast(e, 65), colNotPositive);
    return ByGap(e, top, diagonalStrength, wide, byWide, byCorners, inside);
}

}  // namespace ovkf_develop_rd_dir
}  // namespace

OvkZResult OvkFDevelopRD_DIR::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        memset(block, 0, sizeof(OvkFDevelopRDDirParams));
    return kOvkOk;
}

OvkZResult OvkFDevelopRD_DIR::Setup(const OvkFImageDescription* description, OvkFImageDescription* out,
                                    OvkFPullFunc pull, void* block)
{
    const OvkZResult r = SetupWindow(description, out, pull, 5);
    if (r != kOvkOk)
        return r;
    m_flag = block != nullptr ? static_cast<const OvkFDevelopRDDirParams*>(block)->flag : 0;
    // Three rows of 16-bit lines split by column parity, entries 0 .. width
    // / 2 + 1 each (the SSE2 form's last block of a parity overlaps the one
    // before, so it reads no entry past the row's), a line a whole number of
    // vectors; without them the portable form runs.
    m_shortStride = (size_t(m_width) / 2 + 2 + 7) & ~size_t(7);
    m_short.reset(new (std::nothrow) int16_t[6 * m_shortStride]);
    m_shortRow = -1;
    return AllocateSamples(3);
}

bool OvkFDevelopRD_DIR::ShortLines(void* const* window, int32_t r)
{
    using namespace ovkf_develop_rd_dir;
    // After a step down by one row, window lines 1 .. 2 are the former lines
    // 2 .. 3 (the border rows stand in by their buffers, as the window gave
    // them), and only line 3 is new.
    const int32_t w = m_width;
    const int first = OvkFDevelopStageSupport::RollRowSlots(m_shortSlotOf, m_shortSource, window + 1, 3,
                                                            m_shortRow >= 0 && m_shortRow == r - 1);
    for (int k = first; k < 3; ++k) {
        const int32_t slot = m_shortSlotOf[k];
        const uint16_t* in = static_cast<const uint16_t*>(window[k + 1]);
        const int32_t row = r - 1 + k;
        // Column c at entry c / 2 + 1 of the slot's line of its parity, from
        // its channel (a row has two, by column parity); samples above
        // 32767 wrap, but their lines are not used.
        int16_t* even = m_short.get() + size_t(2 * slot) * m_shortStride + 1;
        int16_t* odd = even + m_shortStride;
        const int evenChannel = OvkFDevelopCfa::ChannelAt(row, 0), oddChannel = OvkFDevelopCfa::ChannelAt(row, 1);
        uint16_t largest = 0;
        int32_t c = 0;
        for (; c + 1 < w; c += 2) {
            const uint16_t a = in[3 * c + evenChannel], b = in[3 * c + 3 + oddChannel];
            even[c / 2] = static_cast<int16_t>(a);
            odd[c / 2] = static_cast<int16_t>(b);
            largest = a > largest ? a : largest;
            largest = b > largest ? b : largest;
        }
        if (c < w) {
            const uint16_t a = in[3 * c + evenChannel];
            even[c / 2] = static_cast<int16_t>(a);
            largest = a > largest ? a : largest;
        }
        m_shortLargest[slot] = largest;
        m_shortSource[slot] = window[k + 1];
    }
    m_shortRow = r;
    int32_t largest = 0;
    for (int k = 0; k < 3; ++k)
        largest = m_shortLargest[m_shortSlotOf[k]] > largest ? m_shortLargest[m_shortSlotOf[k]] : largest;
    return largest <= kShortLimit;
}

void OvkFDevelopRD_DIR::MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out)
{
    using namespace ovkf_develop_rd_dir;
    const uint16_t* in = static_cast<const uint16_t*>(window[2]);
    const int32_t w = m_width;
    const bool colourFirst = (r & 1) == 0;  // even rows start with red, a colour position
    // The SSE2 form where every sample of the three rows is below 2^14:
    // pixels 1 .. w - 2, eight of one column parity at a time (the last
    // eight of a parity again for the rest), the row ends as below.
    int32_t vectorEnd = 1;
    if (m_vector && m_short != nullptr && w >= 18 && ShortLines(window, r)) {
        // A pixel is its three samples (six bytes), then eight bytes: the
        // interpolated flag (0), S, D, G and the four marks (0).
        static_assert(offsetof(OvkFDevelopPixel, interpolated) == 6 && offsetof(OvkFDevelopPixel, edgeStrength) == 7 &&
                          offsetof(OvkFDevelopPixel, direction) == 8 && offsetof(OvkFDevelopPixel, diagonal) == 9 &&
                          offsetof(OvkFDevelopPixel, markHorizontal) == 10 && sizeof(OvkFDevelopPixel) == 14,
                      "three samples, the flag, the codes, the marks");
        for (int32_t parity = 0; parity < 2; ++parity) {
            // Pixel x = parity + 2 i is column entry i + 1 of its parity's
            // lines; its left neighbour entry i + parity of the other's.
            const int16_t* own[3];
            const int16_t* other[3];
            for (int k = 0; k < 3; ++k) {
                const int16_t* even = m_short.get() + size_t(2 * m_shortSlotOf[k]) * m_shortStride;
                const int16_t* odd = even + m_shortStride;
                own[k] = (parity == 0 ? even : odd) + 1;
                other[k] = (parity == 0 ? odd : even) + parity;
            }
            const bool colour = (parity == 0) == colourFirst;
            const int32_t firstIndex = parity == 0 ? 1 : 0, lastIndex = (w - 2 - parity) / 2;
            alignas(16) uint32_t tails[8];
            for (int32_t i = firstIndex; i <= lastIndex; i += 8) {
                if (i + 7 > lastIndex)
                    i = lastIndex - 7;
                const int16_t* ownAt[3] = {own[0] + i, own[1] + i, own[2] + i};
                const int16_t* otherAt[3] = {other[0] + i, other[1] + i, other[2] + i};
                const Codes8 c = colour ? Classify8<true>(ownAt, otherAt) : Classify8<false>(ownAt, otherAt);
                // Per lane S << 8 | D << 16 | G << 24 (each code 0 .. 255).
                const __m128i low = _mm_slli_epi16(c.s, 8), high = _mm_or_si128(c.d, _mm_slli_epi16(c.g, 8));
                _mm_store_si128(reinterpret_cast<__m128i*>(tails), _mm_unpacklo_epi16(low, high));
                _mm_store_si128(reinterpret_cast<__m128i*>(tails + 4), _mm_unpackhi_epi16(low, high));
                for (int l = 0; l < 8; ++l) {
                    // Eight bytes of samples (two of the next pixel's, read
                    // inside the row as x < w - 1), then the tail over the
                    // last two.
                    const int32_t x = parity + 2 * (i + l);
                    unsigned char* p = reinterpret_cast<unsigned char*>(out + x);
                    uint64_t samples;
                    memcpy(&samples, in + 3 * x, 8);
                    memcpy(p, &samples, 8);
                    const uint64_t tail = tails[l];
                    memcpy(p + 6, &tail, 8);
                }
            }
        }
        vectorEnd = w - 1;
    } else {
        // Rows r - 1, r, r + 1 are lines 1, 2, 3 of the window.
        for (int32_t k = 0; k < 3; ++k)
            LoadCfaSamples(k, window[k + 1], r - 1 + k);
    }
    const int32_t* above = Samples(0) + 2;
    const int32_t* mid = Samples(1) + 2;
    const int32_t* below = Samples(2) + 2;
    for (int32_t x = 0; x < w; ++x) {
        if (x == 1 && vectorEnd > 1)
            x = vectorEnd;
        OvkFDevelopPixel& p = out[x];
        p.channel0 = in[3 * x];
        p.channel1 = in[3 * x + 1];
        p.channel2 = in[3 * x + 2];
        p.interpolated = 0;
        p.markHorizontal = p.markVertical = p.markRising = p.markFalling = 0;
        Direction::Codes c;
        if (x > 0 && x < w - 1) {
            // Only the portable form's rows reach here.
            const Direction::Around n = {mid[x],       above[x],     below[x],     mid[x - 1],  mid[x + 1],
                                         above[x - 1], above[x + 1], below[x - 1], below[x + 1]};
            const bool colour = ((x & 1) == 0) == colourFirst;
            c = colour ? Direction::ColourPosition(n, Direction::SecondDifferenceTie)
                       : Direction::GreenPosition(n, Direction::SecondDifferenceTie, true);
        }
        p.edgeStrength = static_cast<uint8_t>(c.s);
        p.direction = static_cast<uint8_t>(c.d);
        p.diagonal = static_cast<uint8_t>(c.g);
    }
}
