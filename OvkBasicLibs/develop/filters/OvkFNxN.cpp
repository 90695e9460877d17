#include "OvkFNxN.h"

#include <emmintrin.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "OvkFNxNSlide.h"

namespace {
namespace ovkf_nx_n {

const int32_t kStride = OvkFNxNBlock::kMaxSize;
const int32_t kDiffStride = OvkFNxNBlock::kMaxSize + 1;

uint16_t Clamp16(int64_t v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// m x s, held at the 64-bit ends instead of wrapping.
int64_t Multiply(int64_t m, int64_t s)
{
    int64_t product;
    if (!__builtin_mul_overflow(m, s, &product))
        return product;
    return (m < 0) != (s < 0) ? INT64_MIN : INT64_MAX;
}

// Channels 0, 1, 2 of 48- or 64-bit pixels.
template <int Bytes> struct ColourPx {
    static const int kBytes = Bytes;
    static const int kCount = 3;
    static void Get(const uint8_t* p, int64_t* v)
    {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(p);
        v[0] = s[0];
        v[1] = s[1];
        v[2] = s[2];
    }
};

// 64-bit pixels weighted by their alpha: w x c0, w x c1, w x c2, w, alpha
// with w = alpha / 64.
struct WeightedPx {
    static const int kBytes = 8;
    static const int kCount = 5;
    static void Get(const uint8_t* p, int64_t* v)
    {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(p);
        const int64_t w = s[3] / 64;
        v[0] = w * s[0];
        v[1] = w * s[1];
        v[2] = w * s[2];
        v[3] = w;
        v[4] = s[3];
    }
};

// The alpha channel of 64-bit pixels alone.
struct AlphaPx {
    static const int kBytes = 8;
    static const int kCount = 1;
    static void Get(const uint8_t* p, int64_t* v) { v[0] = reinterpret_cast<const uint16_t*>(p)[3]; }
};

// A 3 x 3 kernel over 48-bit pixels summed directly, columns outside the
// row repeating the end ones: the same integers the sliding sums reach,
// without walking the twelve-entry difference list for every pixel.
template <class Emit>
void Direct3x3(const int32_t* kernel, uint8_t* const* lines, int32_t width, int32_t from, int32_t to, Emit& emit)
{
    int64_t k[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            k[3 * i + j] = kernel[i * kStride + j];
    const uint16_t* rows[3] = {reinterpret_cast<const uint16_t*>(lines[0]), reinterpret_cast<const uint16_t*>(lines[1]),
                               reinterpret_cast<const uint16_t*>(lines[2])};
    for (int32_t x = from; x < to; ++x) {
        const int32_t columns[3] = {x > 0 ? x - 1 : 0, x, x + 1 < width ? x + 1 : width - 1};
        int64_t sums[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const uint16_t* p = rows[i] + 3 * columns[j];
                const int64_t w = k[3 * i + j];
                sums[0] += w * p[0];
                sums[1] += w * p[1];
                sums[2] += w * p[2];
            }
        emit(x, sums);
    }
}

// How Direct3x3Vector takes the quotients of its sums (see there).
enum class Quotients { Float, Whole, Double };

// The quotients of four int32 sums v, less 32768 so that the signed pack
// does the clamps to 0 .. 65535.
struct QuotientTerms {
    __m128 divisorF;
    __m128 reciprocal;  // Group3x3's: the least float at or above 1 / |divisor|, with the divisor's sign
    __m128d divisorD, offset;
    __m128i magic, shift;
};

template <Quotients kHow> inline __m128i Quotients4(__m128i v, const QuotientTerms& k)
{
    const __m128i offset32 = _mm_set1_epi32(32768);
    if (kHow == Quotients::Float)
        return _mm_sub_epi32(_mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(v), k.divisorF)), offset32);
    if (kHow == Quotients::Whole) {
        // A sum below 0 has a quotient at most 0, which clamps to 0 as the
        // quotient of 0 does: such sums are taken as 0, the rest are sizes
        // below 2^31 and their quotients less 32768 do not wrap.
        const __m128i a = _mm_andnot_si128(_mm_srai_epi32(v, 31), v);
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(a, k.magic), k.shift);
        const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), k.magic), k.shift);
        return _mm_sub_epi32(_mm_or_si128(even, _mm_slli_epi64(odd, 32)), offset32);
    }
    const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(65535.0);
    __m128i q[2];
    const __m128i halves[2] = {v, _mm_srli_si128(v, 8)};
    for (int h = 0; h < 2; ++h) {
        const __m128d quotient = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(halves[h]), k.divisorD)));
        q[h] = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(_mm_add_pd(quotient, k.offset), zero), top));
    }
    return _mm_sub_epi32(_mm_unpacklo_epi64(q[0], q[1]), offset32);
}

// Direct3x3Vector's loop over kTaps taps (the kernel's non-zero ones; tap t
// reads its samples at taps[t] + j), taken in pairs by the multiply-add,
// a lone last tap paired with nothing.
template <int kTaps, Quotients kHow>
int32_t Taps3x3(const uint16_t* const* taps, const __m128i* weight, __m128i restore, const QuotientTerms& k,
                int32_t end, uint16_t* out)
{
    const __m128i bias = _mm_set1_epi16(-32768);
    const uint16_t* at[kTaps];
    for (int t = 0; t < kTaps; ++t)
        at[t] = taps[t];
    int32_t j = 3;
    for (; j + 8 <= end; j += 8) {
        __m128i v[kTaps + 1];
        for (int t = 0; t < kTaps; ++t)
            v[t] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at[t] + j)), bias);
        v[kTaps] = _mm_setzero_si128();
        __m128i lo = restore, hi = restore;
        for (int p = 0; 2 * p < kTaps; ++p) {
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(v[2 * p], v[2 * p + 1]), weight[p]));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(v[2 * p], v[2 * p + 1]), weight[p]));
        }
        const __m128i packed = _mm_packs_epi32(Quotients4<kHow>(lo, k), Quotients4<kHow>(hi, k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_xor_si128(packed, bias));
    }
    return j;
}

template <Quotients kHow>
int32_t Taps3x3Of(int count, const uint16_t* const* taps, const __m128i* weight, __m128i restore,
                  const QuotientTerms& k, int32_t end, uint16_t* out)
{
    switch (count) {
    case 1:
        return Taps3x3<1, kHow>(taps, weight, restore, k, end, out);
    case 2:
        return Taps3x3<2, kHow>(taps, weight, restore, k, end, out);
    case 3:
        return Taps3x3<3, kHow>(taps, weight, restore, k, end, out);
    case 4:
        return Taps3x3<4, kHow>(taps, weight, restore, k, end, out);
    case 5:
        return Taps3x3<5, kHow>(taps, weight, restore, k, end, out);
    case 6:
        return Taps3x3<6, kHow>(taps, weight, restore, k, end, out);
    case 7:
        return Taps3x3<7, kHow>(taps, weight, restore, k, end, out);
    case 8:
        return Taps3x3<8, kHow>(taps, weight, restore, k, end, out);
    default:
        return Taps3x3<9, kHow>(taps, weight, restore, k, end, out);
    }
}

// Direct3x3Vector's loop for a kernel of the centre (weight kc, maybe 0)
// and kGroup taps of one weight kg, over lines whose samples are all at
// most 16383, with float quotients: the group's samples are added in 16-bit
// lanes first (at most 4 x 16383, which the lanes hold unsigned), and that
// sum less 32768 (its top bit flipped, so that it fits int16) is taken with
// the centre, which fits int16 as it is, by one multiply-add a half;
// 32768 kg is added back. weight holds (kc, kg) in each pair.
//
// The quotient of a sum v by the divisor d is v times r, the least float at
// or above 1 / |d| (with d's sign), truncated. With the coefficients'
// sizes summing to at most 256, |v| <= 16383 x 256 <= 2^22, and the product
// is C's quotient: r lies within 2^-23 / |d| of 1 / |d| above it, so v r
// (exact in float) is at least |v / d| in size and each whole number at or
// below it stays so after rounding; above, |v / d| lies at least 1 / |d|
// below the next whole number, while v r and its rounding (2^-24) add less
// than |v / d| 2^-22 <= 1 / |d|.
template <int kGroup>
int32_t Group3x3(const uint16_t* centre, const uint16_t* const* group, __m128i weight, __m128i restore,
                 const QuotientTerms& k, int32_t end, uint16_t* out)
{
    const __m128i bias = _mm_set1_epi16(-32768);
    auto load = [](const uint16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const uint16_t* at[kGroup];
    for (int t = 0; t < kGroup; ++t)
        at[t] = group[t];
    int32_t j = 3;
    for (; j + 8 <= end; j += 8) {
        __m128i g = load(at[0] + j);
        for (int t = 1; t < kGroup; ++t)
            g = _mm_add_epi16(g, load(at[t] + j));
        g = _mm_xor_si128(g, bias);
        const __m128i c = load(centre + j);
        const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c, g), weight), restore);
        const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(c, g), weight), restore);
        const __m128i offset32 = _mm_set1_epi32(32768);
        const __m128i qlo = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(lo), k.reciprocal));
        const __m128i qhi = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(hi), k.reciprocal));
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(qlo, offset32), _mm_sub_epi32(qhi, offset32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_xor_si128(packed, bias));
    }
    return j;
}

// A 3 x 3 kernel of multiplier 1 over 48-bit rows, eight samples at a time
// in SSE2 from sample 3 (pixel 1) on, while the right neighbours stay inside
// the row; answers the samples done (from 0). Only the non-zero taps are
// read. The samples enter the 16-bit multiply-add shifted down by 32768,
// and 32768 times the kernel's sum is added back: with coefficients whose
// sizes sum to at most 32767, every partial sum and the result lie below
// 2^31 in size and the sum is the portable form's integer.
//
// Its quotient by the divisor: without an offset and with sizes summing to
// at most 256 (so that every sum v lies below 2^24 in size and is an exact
// float, as is the divisor d, 1 <= |d| <= 2^24), the float quotient
// truncated. Where v / d is whole it is exact; elsewhere it lies at least
// 1 / |d| from each whole number, while the quotient's rounding is at most
// 2^-24 |v / d| < 1 / |d|, so the truncation is C's. A positive divisor
// without an offset otherwise divides in whole numbers (the divider's
// multiply and shift, as Divide). Else the quotient is taken in doubles (a
// double quotient of whole numbers below 2^53 is never rounded across a
// whole number), and the offset and the clamps follow, exact, in doubles.
// In the first two the signed pack does the clamps.
//
// small: every sample of the three lines is at most 16383. A kernel of the
// centre and up to four other taps of one weight then takes the float
// quotients through Group3x3.
int32_t Direct3x3Vector(const int32_t* kernel, uint8_t* const* lines, int32_t width, const OvkFNxNDivider& divider,
                        int32_t offset, bool small, uint16_t* out)
{
    const int32_t divisor = divider.GetDivisor();
    const uint16_t* rows[3] = {reinterpret_cast<const uint16_t*>(lines[0]), reinterpret_cast<const uint16_t*>(lines[1]),
                               reinterpret_cast<const uint16_t*>(lines[2])};
    // The non-zero taps, tap (i, j) being line i, column x + j - 1.
    const uint16_t* taps[10];
    int32_t k[10] = {};
    int count = 0;
    int32_t sum = 0;
    int64_t sizes = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int32_t c = kernel[i * kStride + j];
            if (c == 0)
                continue;
            taps[count] = rows[i] + 3 * (j - 1);
            k[count++] = c;
            sum += c;
            sizes += llabs(int64_t(c));
        }
    if (count == 0) {
        // Every sum is 0: the centre tap with weight 0 stands for them.
        taps[count] = rows[1];
        k[count++] = 0;
    }
    __m128i weight[5];
    for (int p = 0; 2 * p < count; ++p)
        weight[p] = _mm_set1_epi32(int32_t((uint32_t(uint16_t(k[2 * p + 1])) << 16) | uint16_t(k[2 * p])));
    const __m128i restore = _mm_set1_epi32(32768 * sum);
    QuotientTerms terms;
    terms.divisorF = _mm_set1_ps(static_cast<float>(divisor));
    const double size = divisor < 0 ? -double(divisor) : double(divisor);
    float reciprocal = 1.0f / static_cast<float>(size);
    if (double(reciprocal) * size < 1.0)  // exact: 24 by 25 bits
        reciprocal = nextafterf(reciprocal, 2.0f);
    terms.reciprocal = _mm_set1_ps(divisor < 0 ? -reciprocal : reciprocal);
    terms.divisorD = _mm_set1_pd(divisor);
    terms.offset = _mm_set1_pd(offset);
    terms.magic = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(divider.GetMagic())));
    terms.shift = _mm_cvtsi32_si128(divider.GetShift());
    const int32_t end = 3 * (width - 1);  // the first sample of the last pixel
    const bool floats = offset == 0 && sizes <= 256 && divisor >= -(1 << 24) && divisor <= (1 << 24);
    if (floats && small) {
        // The centre's weight and the others', if they are one weight and at most four.
        const uint16_t* group[4] = {};
        int32_t centreWeight = 0, groupWeight = 0;
        int groupCount = 0;
        bool alike = true;
        for (int t = 0; t < count; ++t) {
            if (taps[t] == rows[1]) {
                centreWeight = k[t];
                continue;
            }
            if (groupCount == 4 || (groupCount > 0 && k[t] != groupWeight)) {
                alike = false;
                break;
            }
            groupWeight = k[t];
            group[groupCount++] = taps[t];
        }
        if (alike && groupCount > 0) {
            const __m128i pairWeight = _mm_set1_epi32(
                int32_t((uint32_t(uint16_t(groupWeight)) << 16) | uint16_t(centreWeight)));
            const __m128i groupRestore = _mm_set1_epi32(32768 * groupWeight);
            switch (groupCount) {
            case 1:
                return Group3x3<1>(rows[1], group, pairWeight, groupRestore, terms, end, out);
            case 2:
                return Group3x3<2>(rows[1], group, pairWeight, groupRestore, terms, end, out);
            case 3:
                return Group3x3<3>(rows[1], group, pairWeight, groupRestore, terms, end, out);
            default:
                return Group3x3<4>(rows[1], group, pairWeight, groupRestore, terms, end, out);
            }
        }
    }
    if (floats)
        return Taps3x3Of<Quotients::Float>(count, taps, weight, restore, terms, end, out);
    if (offset == 0 && divisor > 0)
        return Taps3x3Of<Quotients::Whole>(count, taps, weight, restore, terms, end, out);
    return Taps3x3Of<Quotients::Double>(count, taps, weight, restore, terms, end, out);
}

// Whether every one of count samples is at most 16383.
bool SamplesSmall(const uint16_t* samples, int32_t count)
{
    const __m128i bias = _mm_set1_epi16(-32768);
    __m128i high = bias;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        high = _mm_max_epi16(high, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)), bias));
    bool small = _mm_movemask_epi8(_mm_cmpgt_epi16(high, _mm_set1_epi16(16383 - 32768))) == 0;
    for (; i < count; ++i)
        small = small && samples[i] <= 16383;
    return small;
}

}  // namespace ovkf_nx_n
}  // namespace

void OvkFNxNDivider::Set(int32_t d)
{
    if (d == 0)
        d = 1;
    m_divisor = d;
    m_negative = d < 0;
    m_magnitude = d < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(d)) : static_cast<uint64_t>(d);
    // With l = ceil(log2 d) and magic = ceil(2^(31 + l) / d), (a x magic) >>
    // (31 + l) is exactly a / d for every a below 2^31. As d is 1 or at
    // least 2^(l - 1) + 1, the magic is below 2^32 (the SSE2 form's 32-bit
    // multiply takes it whole) and the product below 2^63.
    int l = 0;
    while ((UINT64_C(1) << l) < m_magnitude)
        ++l;
    m_shift = 31 + l;
    m_magic = ((UINT64_C(1) << m_shift) + m_magnitude - 1) / m_magnitude;
}

OvkFNxN::OvkFNxN()
{
    FillDefaults(&m_block);
    m_divider.Set(1);
}

OvkZResult OvkFNxN::GetParamInfo(int32_t* info)
{
    return OvkFAnswerParamInfo(info, 0, kBlockSize);
}

double OvkFNxN::LongerSide(const OvkFImageDescription* d)
{
    if (d == nullptr)
        return 0.0;
    int32_t side = d->imageWidth > d->imageHeight ? d->imageWidth : d->imageHeight;
    if (side <= 0)
        side = d->width > d->height ? d->width : d->height;
    return side > 0 ? side : 0.0;
}

int32_t OvkFNxN::DiscSize(int32_t amount, int32_t maxSize, bool half, const OvkFImageDescription* description,
                          double* radius)
{
    double r = amount * LongerSide(description) / 16384.0;
    if (r < 1.0)
        r = 1.0;
    if (radius != nullptr)
        *radius = r;
    int32_t m = 0;
    (void)ClampedSize(3, maxSize, &m);
    const double l = half ? trunc(r / 2.0 + 1.0) : trunc(2.0 * r + 1.0);
    const int32_t n = l < 3.0 ? 3 : l < m ? static_cast<int32_t>(l) : m;
    return n | 1;
}

OvkZResult OvkFNxN::SquareMargins(OvkZRect* out, int32_t n)
{
    if (out != nullptr)
        out->Set(-(n / 2), -(n / 2), n - n / 2, n - n / 2);
    return kOvkOk;
}

OvkZResult OvkFNxN::PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void*, int32_t)
{
    return kOvkFErrNotSupported;
}

OvkZResult OvkFNxN::GetDefaultParameter(void* block)
{
    if (block == nullptr)
        return kOvkFErrGeneral;
    FillDefaults(static_cast<OvkFNxNBlock*>(block));
    return kOvkOk;
}

void OvkFNxN::FillDefaults(OvkFNxNBlock* b)
{
    using namespace ovkf_nx_n;
    memset(b, 0, sizeof *b);
    b->size = 3;
    b->kernel[1 * kStride + 1] = 1;
    b->divisor = 1;
    b->maxSize = 21;
    b->multiplier = 1;
}

int32_t OvkFNxN::ClampedSize(int32_t size, int32_t maxSize, int32_t* clampedMax)
{
    const int32_t m = maxSize < 3 ? 3 : maxSize > OvkFNxNBlock::kMaxSize ? OvkFNxNBlock::kMaxSize : maxSize;
    if (clampedMax != nullptr)
        *clampedMax = m;
    return size < 3 ? 3 : size < m ? size : m;
}

OvkZResult OvkFNxN::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 || bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFNxN::GetMargins(OvkZRect* out, const OvkFImageDescription*, const void* block)
{
    int32_t n = 3;
    if (block != nullptr) {
        const OvkFNxNBlock* b = static_cast<const OvkFNxNBlock*>(block);
        n = ClampedSize(b->size, b->maxSize, nullptr);
    }
    return SquareMargins(out, n);
}

OvkZResult OvkFNxN::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                          void* block)
{
    if (description == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = CheckBitsPerPixel(description->bitsPerPixel);
    if (r != kOvkOk)
        return r;
    if (block != nullptr)
        memcpy(&m_block, block, sizeof m_block);
    else
        FillDefaults(&m_block);
    m_input = *description;
    if (out != nullptr)
        *out = *description;
    m_block.size = ClampedSize(m_block.size, m_block.maxSize, &m_block.maxSize);
    PrepareKernel();
    for (int i = 0; i < 3; ++i)
        m_smallLine[i] = nullptr;
    return SetLineWindow(description, pull, m_block.size);
}

void OvkFNxN::PrepareKernel()
{
    using namespace ovkf_nx_n;
    const int32_t n = m_block.size;
    m_kernelSum = 0;
    m_wholeCount = 0;
    for (int32_t y = 0; y < n; ++y) {
        const int32_t* k = m_block.kernel + y * kStride;
        int32_t* d = m_difference + y * kDiffStride;
        d[0] = -k[0];
        for (int32_t t = 1; t < n; ++t)
            d[t] = k[t - 1] - k[t];
        d[n] = k[n - 1];
        for (int32_t t = 0; t < n; ++t)
            m_kernelSum += k[t];
        for (int32_t t = 0; t <= n; ++t)
            m_whole[m_wholeCount++] = {t, y, d[t]};
    }

    // The lists skip the zero entries; above 252 entries a list is not kept.
    m_sparseOn = false;
    m_splitOn = false;
    m_sparseCount = m_plusCount = m_minusCount = m_otherCount = 0;
    if (n >= 5) {
        int32_t nonZero = 0;
        for (int32_t e = 0; e < m_wholeCount; ++e)
            nonZero += m_whole[e].value != 0 ? 1 : 0;
        if (nonZero <= kListCapacity) {
            for (int32_t e = 0; e < m_wholeCount; ++e)
                if (m_whole[e].value != 0)
                    m_sparse[m_sparseCount++] = m_whole[e];
            m_sparseOn = true;
            // Every list holds at most the sparse list's 252 entries.
            for (int32_t e = 0; e < m_sparseCount; ++e) {
                const OvkFNxNEntry& s = m_sparse[e];
                if (s.value == 1)
                    m_plus[m_plusCount++] = s;
                else if (s.value == -1)
                    m_minus[m_minusCount++] = s;
                else
                    m_other[m_otherCount++] = s;
            }
            m_splitOn = true;
        }
    }
    m_divider.Set(m_block.divisor);

    int64_t sizes = 0;
    if (n == 3)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t t = 0; t < 3; ++t)
                sizes += llabs(int64_t(m_block.kernel[y * kStride + t]));
    m_vectorKernel = n == 3 && m_block.multiplier == 1 && sizes <= 32767;
}

OvkFNxN::Path OvkFNxN::ChoosePath(bool splitAllowed) const
{
    if (splitAllowed && m_splitOn)
        return Path::Split;
    return m_sparseOn ? Path::Sparse : Path::Whole;
}

OvkZResult OvkFNxN::ProcessRow(void* context, void* row)
{
    using namespace ovkf_nx_n;
    if (row == nullptr)
        return kOvkFErrGeneral;
    uint8_t* window[kMaxWindowLines];
    const OvkZResult r = NextLine(context, reinterpret_cast<void**>(window));
    if (r != kOvkOk)
        return r;
    const int32_t width = m_input.width;
    const int32_t centre = m_block.size / 2;
    const int64_t m = m_block.multiplier;
    const int64_t o = m_block.offset;
    uint16_t* out = static_cast<uint16_t*>(row);
    const uint16_t* middle = reinterpret_cast<const uint16_t*>(window[centre]);

    if (m_input.bitsPerPixel == 48) {
        auto emit = [&](int32_t x, const int64_t* s) {
            for (int i = 0; i < 3; ++i)
                out[x * 3 + i] = Clamp16(m_divider.Divide(Multiply(m, s[i])) + o);
        };
        if (m_block.size == 3) {
            // The vector form's samples (pixels 1 .. end / 3 - 1 whole, and
            // maybe part of the next), then pixel 0 and the rest from the
            // first pixel not done whole (done again alike where begun).
            int32_t from = 0;
            if (m_vector && m_vectorKernel && width >= 3) {
                // Which lines hold samples at most 16383: when the window
                // moved down by one line since the last row, only its new
                // last line is looked at (the others are the same buffers,
                // unchanged).
                const bool moved = m_smallLine[1] == window[0] && m_smallLine[2] == window[1];
                for (int i = 0; i < 3; ++i) {
                    if (moved && i < 2)
                        m_small[i] = m_small[i + 1];
                    else
                        m_small[i] = SamplesSmall(reinterpret_cast<const uint16_t*>(window[i]), 3 * width);
                    m_smallLine[i] = window[i];
                }
                const bool small = m_small[0] && m_small[1] && m_small[2];
                from = Direct3x3Vector(m_block.kernel, window, width, m_divider, m_block.offset, small, out) / 3;
                Direct3x3(m_block.kernel, window, width, 0, 1, emit);
            }
            Direct3x3(m_block.kernel, window, width, from, width, emit);
        } else
            Slide<ColourPx<6>>(window, width, true, emit);
        return kOvkOk;
    }

    const uint8_t mode = m_input.channelMode;
    if (mode == 5) {
        auto emit = [&](int32_t x, const int64_t* s) {
            const uint16_t* c = middle + x * 4;
            uint16_t* p = out + x * 4;
            memcpy(p, c, 8);
            const uint16_t a = Clamp16(m_divider.Divide(Multiply(m, s[0])));
            const uint8_t op = m_block.alphaOp;
            if (op == 0 || (op == 1 && a < c[3]) || (op == 2 && a > c[3]))
                p[3] = a;
        };
        Slide<AlphaPx>(window, width, false, emit);
        return kOvkOk;
    }
    if (mode == 3 || mode == 4) {
        const int64_t divisor = m_divider.GetDivisor();
        auto emit = [&](int32_t x, const int64_t* s) {
            const uint16_t* c = middle + x * 4;
            uint16_t* p = out + x * 4;
            memcpy(p, c, 8);
            const int64_t w = s[3];
            if (divisor < 513) {
                // Without a multiplier no weight can be formed: the pixel stays.
                int64_t v = 0;
                if (m != 0)
                    v = m_kernelSum != 0 ? Multiply(w, divisor) / m / m_kernelSum : divisor * 4087 / m / 64;
                if (v == 0)
                    return;
                for (int i = 0; i < 3; ++i)
                    p[i] = Clamp16(s[i] / v + o);
            } else {
                long double v = 0;
                if (m != 0)
                    v = m_kernelSum != 0 ? static_cast<long double>(w) * divisor / m / m_kernelSum
                                         : static_cast<long double>(divisor) * 4087 / m / 64;
                if (v == 0)
                    return;
                for (int i = 0; i < 3; ++i) {
                    const long double q = static_cast<long double>(s[i]) / v;
                    p[i] = q >= 65536.0L ? 65535 : q <= -65536.0L ? 0 : Clamp16(o + static_cast<int64_t>(q));
                }
            }
            if (mode == 4)
                p[3] = Clamp16(m_divider.Divide(Multiply(m, s[4])));
        };
        Slide<WeightedPx>(window, width, false, emit);
        return kOvkOk;
    }
    auto emit = [&](int32_t x, const int64_t* s) {
        for (int i = 0; i < 3; ++i)
            out[x * 4 + i] = Clamp16(m_divider.Divide(Multiply(m, s[i])) + o);
        out[x * 4 + 3] = middle[x * 4 + 3];
    };
    Slide<ColourPx<8>>(window, width, false, emit);
    return kOvkOk;
}
