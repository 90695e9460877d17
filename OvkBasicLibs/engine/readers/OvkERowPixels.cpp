// Rows of 3-byte pixels made 4-byte ones, shared by the readers whose
// sources give 3 bytes a pixel (the JPEG reader's 24-bit rows, the TIFF
// reader's RGB strips): the portable form and the SSE2 form, which a test
// holds equal byte for byte.
#include "OvkESourceReader.h"

#include <emmintrin.h>

namespace {
namespace ovke_row_pixels {

template <bool swap> void ThreeToFourPortable(const uint8_t* in, uint8_t* out, int64_t n, uint8_t fourth)
{
    for (int64_t i = 0; i < n; ++i, in += 3, out += 4) {
        out[0] = in[swap ? 2 : 0];
        out[1] = in[1];
        out[2] = in[swap ? 0 : 2];
        out[3] = fourth;
    }
}

// Four pixels a step from one 16-byte load (of which 12 bytes are theirs):
// pixel k moved to 32-bit lane k by shifting the register k bytes up, the
// lane's top byte (the next pixel's first) replaced by the fourth, and with
// swap the first and third bytes exchanged inside each lane. The load reads
// 4 bytes past the step's pixels, so the last pixels go one by one.
template <bool swap> void ThreeToFourVector(const uint8_t* in, uint8_t* out, int64_t n, uint8_t fourth)
{
    const __m128i lane0 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i lane1 = _mm_set_epi32(0, 0, -1, 0);
    const __m128i lane2 = _mm_set_epi32(0, -1, 0, 0);
    const __m128i lane3 = _mm_set_epi32(-1, 0, 0, 0);
    const __m128i low = _mm_set1_epi32(0x000000FF);
    const __m128i middle = _mm_set1_epi32(0x0000FF00);
    const __m128i high = _mm_set1_epi32(0x00FF0000);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(fourth) << 24));
    int64_t i = 0;
    for (; i + 6 <= n; i += 4, in += 12, out += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i lanes = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(v, lane0), _mm_and_si128(_mm_slli_si128(v, 1), lane1)),
            _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), lane2), _mm_and_si128(_mm_slli_si128(v, 3), lane3)));
        __m128i pixels;
        if (swap)
            pixels = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(_mm_slli_epi32(lanes, 16), high), _mm_and_si128(lanes, middle)),
                _mm_or_si128(_mm_and_si128(_mm_srli_epi32(lanes, 16), low), alpha));
        else
            pixels = _mm_or_si128(_mm_and_si128(lanes, colour), alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
    }
    ThreeToFourPortable<swap>(in, out, n - i, fourth);
}

}  // namespace ovke_row_pixels
}  // namespace

void OvkEThreeToFourBytes(const uint8_t* in, uint8_t* out, int64_t n, bool swap, uint8_t fourth)
{
    if (swap)
        ovke_row_pixels::ThreeToFourVector<true>(in, out, n, fourth);
    else
        ovke_row_pixels::ThreeToFourVector<false>(in, out, n, fourth);
}

void OvkEThreeToFourBytesPortable(const uint8_t* in, uint8_t* out, int64_t n, bool swap, uint8_t fourth)
{
    if (swap)
        ovke_row_pixels::ThreeToFourPortable<true>(in, out, n, fourth);
    else
        ovke_row_pixels::ThreeToFourPortable<false>(in, out, n, fourth);
}
