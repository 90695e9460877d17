#include "OvkFNxN.h"

#include <math.h>
#include <string.h>

#include "OvkFNxNSlide.h"

namespace {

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
template <class Emit> void Direct3x3(const int32_t* kernel, uint8_t* const* lines, int32_t width, Emit& emit)
{
    int64_t k[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            k[3 * i + j] = kernel[i * kStride + j];
    const uint16_t* rows[3] = {reinterpret_cast<const uint16_t*>(lines[0]), reinterpret_cast<const uint16_t*>(lines[1]),
                               reinterpret_cast<const uint16_t*>(lines[2])};
    for (int32_t x = 0; x < width; ++x) {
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

}  // namespace

void OvkFNxNDivider::Set(int32_t d)
{
    if (d == 0)
        d = 1;
    m_divisor = d;
    m_negative = d < 0;
    m_magnitude = d < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(d)) : static_cast<uint64_t>(d);
    // With l = ceil(log2 d) and magic = ceil(2^(31 + l) / d), (a x magic) >>
    // (31 + l) is exactly a / d for every a below 2^31 (the magic fits in 33
    // bits, the product in 63).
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
    return SetLineWindow(description, pull, m_block.size);
}

void OvkFNxN::PrepareKernel()
{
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
}

OvkFNxN::Path OvkFNxN::ChoosePath(bool splitAllowed) const
{
    if (splitAllowed && m_splitOn)
        return Path::Split;
    return m_sparseOn ? Path::Sparse : Path::Whole;
}

OvkZResult OvkFNxN::ProcessRow(void* context, void* row)
{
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
        if (m_block.size == 3)
            Direct3x3(m_block.kernel, window, width, emit);
        else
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
