// SSE2 forms of the display's 32-bit copy and blend.
//
// The blend's weight is w = a x 32,897 and 8,388,735 = 255 x 32,897, so
// (s x w + d x (8,388,735 - w)) >> 23 is (32,897 x X) >> 23 with
// X = s x a + d x (255 - a) <= 65,025: X fits an unsigned 16-bit lane, and
// the high half of X x 32,897 shifted right by 7 is that value exactly.
// a = 255 gives s and a = 0 gives d through the same formula, so only the
// fourth byte needs the special cases (0 for a = 255, else kept).
#include "OvkXTccbDispSimd.h"

#include <emmintrin.h>
#include <string.h>

namespace ovkx_disp {

void FillSse2(OvkXDispConverters* c)
{
    c->wholeTile = WholeTile32Sse2;
    c->blended = Blend32Sse2;
}

int WholeTile32Sse2(int tw, int th, const uint8_t* tile, uint8_t* dst, int rowBytes)
{
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (int j = 0; j < th; ++j) {
        const uint8_t* s = tile + static_cast<size_t>(j) * tw * 4;
        uint8_t* d = dst + static_cast<ptrdiff_t>(j) * rowBytes;
        int i = 0;
        for (; i + 4 <= tw; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), _mm_and_si128(v, colour));
        }
        for (; i < tw; ++i) {
            memcpy(d + i * 4, s + i * 4, 3);
            d[i * 4 + 3] = 0;
        }
    }
    return 0;
}

namespace {
namespace ovkx_tccb_disp_sse2 {

// Blends n contiguous source pixels over n destination pixels, two per step.
void BlendRun(const uint8_t* s, uint8_t* d, int n)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i unit = _mm_set1_epi16(static_cast<short>(32897));
    // The fourth lane of each pixel (the alpha channel, widened).
    const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128i s16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i * 4)), zero);
        const __m128i d16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i * 4)), zero);
        __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(full, a)));
        __m128i r = _mm_srli_epi16(_mm_mulhi_epu16(x, unit), 7);
        // Fourth byte: 0 where a is 255, else the destination's.
        const __m128i keep = _mm_andnot_si128(_mm_cmpeq_epi16(a, full), d16);
        r = _mm_or_si128(_mm_andnot_si128(alphaLane, r), _mm_and_si128(alphaLane, keep));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i * 4), _mm_packus_epi16(r, zero));
    }
    for (; i < n; ++i) {
        const uint32_t a = s[i * 4 + 3];
        if (a == 255) {
            memcpy(d + i * 4, s + i * 4, 3);
            d[i * 4 + 3] = 0;
        } else if (a != 0) {
            for (int k = 0; k < 3; ++k) {
                const uint32_t x = s[i * 4 + k] * a + d[i * 4 + k] * (255 - a);
                d[i * 4 + k] = static_cast<uint8_t>((x * 32897u) >> 23);
            }
        }
    }
}

}  // namespace ovkx_tccb_disp_sse2
}  // namespace

int Blend32Sse2(int left, int top, int width, int height, int tw, int th, const uint8_t* tile, int sw, int sh,
                uint8_t* dst, int rowBytes)
{
    if (width <= 0 || height <= 0 || tw <= 0 || th <= 0 || sw <= 0 || sh <= 0)
        return 0;
    // The 16.16 steps of the portable sampler (the y step for both when a
    // square tile is scaled to a square).
    const uint32_t ystep = (static_cast<uint32_t>(th) << 16) / static_cast<uint32_t>(sh);
    const uint32_t xstep = tw == th && sw == sh ? ystep : (static_cast<uint32_t>(tw) << 16) / static_cast<uint32_t>(sw);
    const bool contiguous = xstep == 0x10000u && left >= 0 && left + width <= tw;
    const int kChunk = 512;
    alignas(16) uint8_t row[kChunk * 4];
    for (int j = 0; j < height; ++j) {
        int sy = static_cast<int>((static_cast<uint32_t>(top + j) * ystep) >> 16);
        sy = sy < th ? sy : th - 1;
        const uint8_t* s = tile + static_cast<size_t>(sy) * tw * 4;
        uint8_t* d = dst + static_cast<ptrdiff_t>(j) * rowBytes;
        if (contiguous) {
            ovkx_tccb_disp_sse2::BlendRun(s + left * 4, d, width);
            continue;
        }
        // Sampled pixels are gathered into a run first.
        for (int first = 0; first < width; first += kChunk) {
            const int n = width - first < kChunk ? width - first : kChunk;
            for (int i = 0; i < n; ++i) {
                int sx = static_cast<int>((static_cast<uint32_t>(left + first + i) * xstep) >> 16);
                sx = sx < tw ? sx : tw - 1;
                memcpy(row + i * 4, s + sx * 4, 4);
            }
            ovkx_tccb_disp_sse2::BlendRun(row, d + first * 4, n);
        }
    }
    return 0;
}

}  // namespace ovkx_disp
