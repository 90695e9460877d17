// SSE2 forms of the reducing kernels' row passes. Integer arithmetic only, so
// every value equals that of the portable loops in OvkFZoomReduce.cpp; the
// tests run both on the same rows.
#include <emmintrin.h>
#include <string.h>

#include "OvkFAreaLocal.h"
#include "OvkZMemVirtual.h"
#include "OvkZTccb.h"

namespace ovk_zoom {

namespace {
namespace ovkf_zoom_sse2 {

// The unaligned load lets callers pass a row start plus any byte offset. It reads 16 bytes
// whatever the caller needs, which is why the vector loops run only while j + 16 stays within the
// row.
inline __m128i Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Writes four 32-bit values with no alignment demand on p, so a full 16-byte block of columns
// takes four calls at p, p + 4, p + 8 and p + 12.
inline void Store32(int32_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace ovkf_zoom_sse2
}  // namespace

// For each of the n byte columns, F receives the plain sum of the full rows and V the weighted sum
// 256 * F + w1 * p1 + w2 * p2, so a full row counts 256 and a partial row its own weight. Either
// partial row may be null and then adds nothing. F and V are overwritten and must each hold n
// entries.
void VerticalAreaSums8Sse2(const uint8_t* const* full, int nFull, const uint8_t* p1, int32_t w1, const uint8_t* p2,
                           int32_t w2, int32_t* F, int32_t* V, int32_t n)
{
    using namespace ovkf_zoom_sse2;
    const __m128i zero = _mm_setzero_si128();
    // (w1, w2) pairs for the multiply-add of interleaved partial samples.
    const __m128i weights = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(w2) << 16) | (w1 & 0xFFFF)));
    const uint8_t* q1 = p1 != nullptr ? p1 : nullptr;
    const uint8_t* q2 = p2 != nullptr ? p2 : nullptr;
    int32_t j = 0;
    // At most 256 full rows keep the 16-bit sums below 65,536; more rows go
    // through the portable loop.
    if (nFull <= 256) {
        // Sixteen columns at a time. The loop leaves j at the first column not done, where the
        // portable loop below goes on; with more than 256 full rows j is still 0 there and that
        // loop does the whole row.
        for (; j + 16 <= n; j += 16) {
            __m128i lo = zero, hi = zero;
            for (int r = 0; r < nFull; ++r) {
                const __m128i v = Load(full[r] + j);
                // Interleaving with zero widens the bytes to 16 bits without sign. The largest sum
                // is 256 x 255 = 65,280, which still fits an unsigned 16-bit lane.
                lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
                hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
            }
            // A missing partial row is replaced by zeros, so its weight drops out of the
            // multiply-add and no separate code path is needed.
            const __m128i a = q1 != nullptr ? Load(q1 + j) : zero;
            const __m128i b = q2 != nullptr ? Load(q2 + j) : zero;
            const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
            const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
            // The zero interleave widens again, to 32 bits, and keeps sums above 32,767 positive.
            // The four vectors stand in column order, f[k] covering columns j + 4k to j + 4k + 3.
            const __m128i f[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                  _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
            // Interleaving puts the p1 sample in the low half and the p2 sample in the high half
            // of each 32-bit lane, matching the order in weights, so one multiply-add gives w1 * a
            // + w2 * b. With w1 = 64, w2 = 128, a = 10 and b = 20 a lane becomes 640 + 2,560 =
            // 3,200. The multiply is signed 16-bit, so each weight has to fit in that range.
            const __m128i part[4] = {_mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), weights),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), weights),
                                     _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), weights),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), weights)};
            for (int k = 0; k < 4; ++k) {
                Store32(F + j + 4 * k, f[k]);
                // The shift by 8 is the factor 256 of a full row. A full sum of 300 and the
                // partial 3,200 give 76,800 + 3,200 = 80,000.
                Store32(V + j + 4 * k, _mm_add_epi32(_mm_slli_epi32(f[k], 8), part[k]));
            }
        }
    }
    // Finishes the up to 15 columns left by the blocks, or all of them when the row count ruled
    // the blocks out. The formula must stay the same as in the vector part, or results would
    // depend on the column.
    for (; j < n; ++j) {
        int32_t s = 0;
        for (int r = 0; r < nFull; ++r)
            s += full[r][j];
        F[j] = s;
        V[j] = 256 * s + (q1 != nullptr ? w1 * q1[j] : 0) + (q2 != nullptr ? w2 * q2[j] : 0);
    }
}

namespace {
namespace ovkf_zoom_sse2 {

// The 16-bit sums of 16 bytes down count rows (at most 257: 257 x 255 <
// 65,536), the low and high eight in lo and hi; row i's bytes are at
// rowAt(i). With kOpaque every block loaded is also ANDed into *all (its
// alpha bytes, 3, 7, 11 and 15 when the blocks start on pixels, stay 255
// only if all were).
template <bool kOpaque, class RowAt>
inline __attribute__((always_inline)) void ColumnSums16(RowAt rowAt, int count, __m128i* lo, __m128i* hi,
                                                        __m128i* all)
{
    // The sums start from zero on each call and overwrite *lo and *hi, while *all is carried on
    // from the caller. A count of zero therefore yields zero sums and leaves *all as it was.
    const __m128i zero = _mm_setzero_si128();
    __m128i l = zero, h = zero;
    for (int i = 0; i < count; ++i) {
        const __m128i v = Load(rowAt(i));
        if (kOpaque)
            *all = _mm_and_si128(*all, v);
        l = _mm_add_epi16(l, _mm_unpacklo_epi8(v, zero));
        h = _mm_add_epi16(h, _mm_unpackhi_epi8(v, zero));
    }
    *lo = l;
    *hi = h;
}

// The sixteen 16-bit sums widened and added to four vectors of 32-bit sums.
inline __attribute__((always_inline)) void AddWidened(__m128i lo, __m128i hi, __m128i total[4])
{
    // total[k] collects bytes 4k to 4k + 3 of the block, so storing the four vectors one after
    // another puts the sums back in column order.
    const __m128i zero = _mm_setzero_si128();
    total[0] = _mm_add_epi32(total[0], _mm_unpacklo_epi16(lo, zero));
    total[1] = _mm_add_epi32(total[1], _mm_unpackhi_epi16(lo, zero));
    total[2] = _mm_add_epi32(total[2], _mm_unpacklo_epi16(hi, zero));
    total[3] = _mm_add_epi32(total[3], _mm_unpackhi_epi16(hi, zero));
}

// The column sums of nRows rows of n bytes; with kOpaque, also whether every
// alpha byte (the fourth of each pixel) is 255.
template <bool kOpaque> bool BoxSums8(const uint8_t* const* rows, int nRows, int32_t* S, int32_t n)
{
    const __m128i zero = _mm_setzero_si128();
    // AND of every 16-byte block loaded (the blocks start on pixels).
    __m128i all = _mm_set1_epi8(-1);
    int32_t j = 0;
    for (; j + 16 <= n; j += 16) {
        __m128i total[4] = {zero, zero, zero, zero};
        // Splits the rows so that no 16-bit lane overflows before it is widened: 600 rows are
        // taken as 257, 257 and 86.
        for (int r0 = 0; r0 < nRows; r0 += 257) {
            const int count = nRows - r0 < 257 ? nRows - r0 : 257;
            __m128i lo, hi;
            ColumnSums16<kOpaque>([&](int i) { return rows[r0 + i] + j; }, count, &lo, &hi, &all);
            AddWidened(lo, hi, total);
        }
        for (int k = 0; k < 4; ++k)
            Store32(S + j + 4 * k, total[k]);
    }
    bool opaque = true;
    if (kOpaque) {
        // The compare sets a byte to all ones where the AND is still 255, and movemask turns byte
        // i into bit i. The alpha bytes 3, 7, 11 and 15 are the bits of 0x8888; colour bytes may
        // have any value. If no block was loaded, all is still ones and the tail alone decides.
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1)));
        opaque = (mask & 0x8888) == 0x8888;
    }
    for (; j < n; ++j) {
        int32_t s = 0;
        for (int r = 0; r < nRows; ++r) {
            s += rows[r][j];
            // j enters this loop as a multiple of 16, so (j & 3) == 3 still marks the fourth byte
            // of a pixel.
            if (kOpaque && (j & 3) == 3 && rows[r][j] != 255)
                opaque = false;
        }
        S[j] = s;
    }
    return opaque;
}

}  // namespace ovkf_zoom_sse2
}  // namespace

void VerticalBoxSums8Sse2(const uint8_t* const* rows, int nRows, int32_t* S, int32_t n)
{
    (void)ovkf_zoom_sse2::BoxSums8<false>(rows, nRows, S, n);
}

bool VerticalBoxSumsOpaque8Sse2(const uint8_t* const* rows, int nRows, int32_t* S, int32_t n)
{
    return ovkf_zoom_sse2::BoxSums8<true>(rows, nRows, S, n);
}

// Sums count window rows column by column straight from the buffer's tiles. Row numbers are
// relative to rect.top and clamped to the rectangle, so first may be negative or the window may
// run past the end. S must hold four sums per pixel of the rectangle's width. On false S may be
// partly filled and *opaque has not been written.
bool TileBoxSumsOpaque8Sse2(OvkZTccb* buffer, const OvkZRect& rect, int32_t first, int32_t count, int32_t* S,
                            bool* opaque)
{
    using namespace ovkf_zoom_sse2;
    OvkZMemVirtual* vm = buffer != nullptr ? buffer->GetVirtualMemory() : nullptr;
    const int32_t W = rect.Width(), H = rect.Height();
    if (vm == nullptr || buffer->GetPixelSize() != 4 || W <= 0 || H <= 0 || count <= 0)
        return false;
    const int32_t tw = buffer->GetTileWidth(), th = buffer->GetTileHeight();
    if (tw <= 0 || th <= 0)
        return false;
    const size_t tileRow = static_cast<size_t>(tw) * 4;
    // The tiles add into S group after group, so it has to start at zero.
    memset(S, 0, sizeof(int32_t) * static_cast<size_t>(W) * 4);
    __m128i all = _mm_set1_epi8(-1);  // AND of the loaded blocks (pixel-aligned)
    bool tailsOpaque = true;
    // Division rounding down, so coordinates left of or above zero find their tile: -1 with tiles
    // of 256 gives -1, where plain division would give 0.
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const int32_t c0 = static_cast<int32_t>(floorDiv(rect.left, tw));
    // The right edge is exclusive, hence the minus one. With tiles 256 wide, a rectangle from 100
    // to 512 covers columns 0 and 1, not 2.
    const int32_t c1 = static_cast<int32_t>(floorDiv(static_cast<int64_t>(rect.right) - 1, tw));
    // The rows in groups of one tile row, at most 257 a group (16-bit sums
    // of bytes); a clamped row repeats as often as the window holds it.
    int32_t offsets[257];
    int64_t r = first;
    const int64_t end = static_cast<int64_t>(first) + count;
    while (r < end) {
        auto rowOf = [&](int64_t k) { return rect.top + (k < 0 ? 0 : k >= H ? H - 1 : k); };
        const int64_t t = floorDiv(rowOf(r), th);
        int32_t k = 0;
        // A group ends at a tile border or when offsets is full. With tiles 256 high, rect.top =
        // 250 and ten rows from first = 0, the groups are rows 250 to 255 in tile row 0 and rows
        // 256 to 259 in tile row 1, the latter with offsets 0 to 3.
        while (r < end && k < 257 && floorDiv(rowOf(r), th) == t) {
            offsets[k++] = static_cast<int32_t>(rowOf(r) - t * th);
            ++r;
        }
        for (int32_t c = c0; c <= c1; ++c) {
            const int64_t left = static_cast<int64_t>(c) * tw;
            // The part of the rectangle lying in this tile column; the first and last columns are
            // usually cut.
            const int64_t x0 = left > rect.left ? left : rect.left;
            const int64_t x1 = left + tw < rect.right ? left + tw : rect.right;
            const int32_t block = buffer->GetTileOrFill(c, static_cast<int32_t>(t));
            // Each tile is locked just for its own sums and unlocked before the next one is asked
            // for. A null lock leaves nothing to unlock.
            const uint8_t* tile = vm->LockRead(block);
            if (tile == nullptr)
                return false;
            const uint8_t* from = tile + (x0 - left) * 4;
            int32_t* out = S + (x0 - rect.left) * 4;
            const int32_t bytes = static_cast<int32_t>(x1 - x0) * 4;
            int32_t j = 0;
            for (; j + 16 <= bytes; j += 16) {
                __m128i lo, hi;
                ColumnSums16<true>([&](int i) { return from + offsets[i] * tileRow + j; }, k, &lo, &hi, &all);
                __m128i sums[4];
                // The sums already in S are loaded first, since an earlier group may have added to
                // the same columns.
                for (int q = 0; q < 4; ++q)
                    sums[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + j + 4 * q));
                AddWidened(lo, hi, sums);
                for (int q = 0; q < 4; ++q)
                    Store32(out + j + 4 * q, sums[q]);
            }
            // The tail belongs to one tile's span, not to the whole row, so up to three pixels are
            // handled here at each tile's right end.
            for (; j < bytes; ++j) {
                int32_t sum = 0;
                for (int32_t i = 0; i < k; ++i) {
                    const uint8_t v = from[offsets[i] * tileRow + j];
                    sum += v;
                    if ((j & 3) == 3 && v != 255)
                        tailsOpaque = false;
                }
                out[j] += sum;
            }
            if (vm->UnlockRead(block) != kOvkOk)
                return false;
        }
    }
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1)));
    *opaque = tailsOpaque && (mask & 0x8888) == 0x8888;
    return true;
}

// Copies pixels x0 to x1 - 1, counted from rect.left, of count rows into out, packed without
// padding, so out needs (x1 - x0) * 4 * count bytes. Rows outside the rectangle repeat its first
// or last row, as in the sums above. On false out may be partly written.
bool TilePixels(OvkZTccb* buffer, const OvkZRect& rect, int32_t first, int32_t count, int32_t x0, int32_t x1,
                uint8_t* out)
{
    OvkZMemVirtual* vm = buffer != nullptr ? buffer->GetVirtualMemory() : nullptr;
    const int32_t W = rect.Width(), H = rect.Height();
    if (vm == nullptr || buffer->GetPixelSize() != 4 || W <= 0 || H <= 0 || count <= 0 || x0 < 0 || x1 > W || x0 >= x1)
        return false;
    const int32_t tw = buffer->GetTileWidth(), th = buffer->GetTileHeight();
    if (tw <= 0 || th <= 0)
        return false;
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const size_t rowBytes = static_cast<size_t>(x1 - x0) * 4;
    const int64_t left = static_cast<int64_t>(rect.left) + x0, right = static_cast<int64_t>(rect.left) + x1;
    for (int32_t k = 0; k < count; ++k) {
        const int64_t r = static_cast<int64_t>(first) + k;
        const int64_t y = rect.top + (r < 0 ? 0 : r >= H ? H - 1 : r);
        const int64_t t = floorDiv(y, th);
        uint8_t* to = out + rowBytes * k;
        // Walks the tiles that the span crosses; a and b bound the piece inside tile column c.
        for (int64_t c = floorDiv(left, tw); c * tw < right; ++c) {
            const int64_t a = c * tw > left ? c * tw : left;
            const int64_t b = (c + 1) * tw < right ? (c + 1) * tw : right;
            const int32_t block = buffer->GetTileOrFill(static_cast<int32_t>(c), static_cast<int32_t>(t));
            const uint8_t* tile = vm->LockRead(block);
            if (tile == nullptr)
                return false;
            // Row within the tile times the tile width, plus the column within it, gives the pixel
            // index. With 256 x 256 tiles, y = 300 and a = 520 fall in row 44 and column 8 of
            // their tile, so the copy starts at byte (44 * 256 + 8) * 4 = 45,088.
            memcpy(to + (a - left) * 4, tile + ((y - t * th) * tw + (a - c * tw)) * 4, static_cast<size_t>(b - a) * 4);
            if (vm->UnlockRead(block) != kOvkOk)
                return false;
        }
    }
    return true;
}

// Averages two rows of n bytes with halves rounded up: 3 and 4 give 4. The vector average rounds
// the same way as the (a + b + 1) >> 1 of the tail.
void AverageRowsSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t n)
{
    using namespace ovkf_zoom_sse2;
    int32_t j = 0;
    for (; j + 16 <= n; j += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_avg_epu8(Load(a + j), Load(b + j)));
    for (; j < n; ++j)
        out[j] = static_cast<uint8_t>((a[j] + b[j] + 1) >> 1);
}

// Halves a row of four-byte pixels by averaging neighbours, channel by channel with halves rounded
// up. It reads 8 bytes of in and writes 4 bytes of out for each target pixel.
void AveragePixelPairs4Sse2(const uint8_t* in, uint8_t* out, int32_t targetPixels)
{
    using namespace ovkf_zoom_sse2;
    int32_t j = 0;
    for (; j + 4 <= targetPixels; j += 4) {
        // Eight source pixels: the even ones against the odd ones.
        const __m128 x = _mm_castsi128_ps(Load(in + 8 * j));
        const __m128 y = _mm_castsi128_ps(Load(in + 8 * j + 16));
        // The float shuffle is used because it picks 32-bit lanes from two registers at once; the
        // casts leave the bits alone. Lanes 0 and 2 of x and y are pixels 0, 2, 4 and 6, and the
        // next line takes 1, 3, 5 and 7.
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j), _mm_avg_epu8(even, odd));
    }
    for (; j < targetPixels; ++j)
        for (int c = 0; c < 4; ++c)
            out[4 * j + c] = static_cast<uint8_t>((in[8 * j + c] + in[8 * j + 4 + c] + 1) >> 1);
}

// True if the fourth byte of each pixel is 255; a row of no pixels counts as opaque.
bool RowOpaque4(const uint8_t* row, int32_t pixels)
{
    using namespace ovkf_zoom_sse2;
    // AND of every 16-byte block; the alpha bytes stay 255 only if all were.
    __m128i all = _mm_set1_epi8(-1);
    int32_t j = 0;
    for (; j + 4 <= pixels; j += 4)
        all = _mm_and_si128(all, Load(row + 4 * j));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1)));
    if ((mask & 0x8888) != 0x8888)
        return false;
    for (; j < pixels; ++j)
        if (row[4 * j + 3] != 255)
            return false;
    return true;
}

}  // namespace ovk_zoom
