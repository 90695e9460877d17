// The fast decoder's row routines: the samples of one MCU (scales 1/1, 1/2,
// 1/4) or the DC values of one MCU row (1/8) into target pixels.
//
// Output pixel (u, v) at scale f covers the f x f luminance samples from
// (f u, f v); at 1/4 only the upper two of its four rows are read. Y is the
// sum of the samples read shifted right by log2 of their count; chroma is
// the same average over the chroma samples under that footprint (at 1/4 the
// upper rows of it, all of it for H2V2). Colour comes from the process-wide
// tables (the table path) or, for H2V1 at 1/1 into both targets and at 1/2
// and 1/4 into a DIB, from the 16-bit saturating arithmetic (the vector
// path); the two differ by a few levels. Both have an SSE2 form that gives
// the bytes of the portable one.
#include "OvkBHJYCbCr422Decoder.h"

#include <emmintrin.h>
#include <string.h>

#include "OvkBHJColorKernels.h"
#include "OvkBHJImageWriter.h"
#include "OvkZDIB.h"
#include "OvkZTccbSequential.h"

namespace {
namespace ovkbhjy_cb_cr_rows {

using ovkbhj_color::Clamp255;
using ovkbhj_color::ClampSum;

// ---------------------------------------------------------------- portable conversions

template <int Bpp, int Rep>
void TableRow(const int16_t* y, const int16_t* cb, const int16_t* cr, int32_t n, uint8_t* out)
{
    const OvkBHJColorTables& t = OvkBHJColorTables::Get();
    for (int32_t c = 0; c * Rep < n; ++c) {
        // The chroma entries once per chroma sample.
        const int32_t cbi = cb[c] & 0xFFF;
        const int32_t cri = cr[c] & 0xFFF;
        const int32_t b = t.cbToB[cbi];
        const int32_t g = t.cbToG[cbi] + t.crToG[cri];
        const int32_t r = t.crToR[cri];
        for (int32_t i = 0; i < Rep && c * Rep + i < n; ++i) {
            const int32_t yv = t.y[y[c * Rep + i] & 0xFFF];
            uint8_t* o = out + (c * Rep + i) * Bpp;
            o[0] = ClampSum(yv + b);
            o[1] = ClampSum(yv + g);
            o[2] = ClampSum(yv + r);
            if (Bpp == 4)
                o[3] = 255;
        }
    }
}

template <int Bpp, int Rep>
void VectorRow(const int16_t* y, const int16_t* cb, const int16_t* cr, int32_t n, uint8_t* out)
{
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* o = out + i * Bpp;
        ovkbhj_color::VectorLevels(y[i], cb[i / Rep], cr[i / Rep], o, o + 1, o + 2);
        if (Bpp == 4)
            o[3] = 255;
    }
}

// ---------------------------------------------------------------- SSE2 conversions

// Eight chroma values for eight pixels: the first eight samples, or four
// samples each doubled.
template <int Rep> inline __m128i LoadChroma(const int16_t* c)
{
    if (Rep == 1)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
    return _mm_unpacklo_epi16(four, four);
}

// Stores eight pixels of blue, green and red bytes (low eight bytes of
// each) as BGRA or BGR.
template <int Bpp> inline void StorePixels(__m128i b, __m128i g, __m128i r, uint8_t* out)
{
    const __m128i bg = _mm_unpacklo_epi8(b, g);
    if (Bpp == 4) {
        const __m128i ra = _mm_unpacklo_epi8(r, _mm_set1_epi8(static_cast<char>(0xFF)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, ra));
        return;
    }
    const __m128i r0 = _mm_unpacklo_epi8(r, _mm_setzero_si128());
    ovkbhj_color::StoreBgr8(_mm_unpacklo_epi16(bg, r0), _mm_unpackhi_epi16(bg, r0), out);
}

template <int Bpp, int Rep>
void VectorRowSse2(const int16_t* y, const int16_t* cb, const int16_t* cr, int32_t n, uint8_t* out)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i y16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
        const __m128i cb16 = LoadChroma<Rep>(cb + i / Rep);
        const __m128i cr16 = LoadChroma<Rep>(cr + i / Rep);
        __m128i b, g, r;
        ovkbhj_color::VectorLevels8(y16, cb16, cr16, &b, &g, &r);
        StorePixels<Bpp>(b, g, r, out + i * Bpp);
    }
    if (i < n)
        VectorRow<Bpp, Rep>(y + i, cb + i / Rep, cr + i / Rep, n - i, out + i * Bpp);
}

// The table path computed: each table is k x s plus one of two constants by
// the sign of s (s the sample wrapped to 12 bits), p for s >= 0 and p + d
// below. With m = -1 for a negative s and 0 otherwise, an entry is the
// multiply-add of the pair (s, m) with (k, -d), plus p; the two chroma
// entries of green are two such multiply-adds of the pairs (cb, cr) and
// (m(cb), m(cr)). The constants are read from the tables themselves
// (entries 0 and 1, and entry 4095 for s = -1); k and d fit 16 bits for
// every table.
struct TableForm {
    int16_t k[5];
    int16_t negativeDelta[5];  // -d
    int32_t positive[5];       // p
};

enum { kFormY, kFormCbToB, kFormCbToG, kFormCrToG, kFormCrToR };

const TableForm& GetTableForm()
{
    static const TableForm form = []() {
        const OvkBHJColorTables& t = OvkBHJColorTables::Get();
        const int32_t* tables[5] = {t.y, t.cbToB, t.cbToG, t.crToG, t.crToR};
        TableForm f;
        for (int i = 0; i < 5; ++i) {
            const int32_t k = tables[i][1] - tables[i][0];
            f.k[i] = static_cast<int16_t>(k);
            f.positive[i] = tables[i][0];
            f.negativeDelta[i] = static_cast<int16_t>(tables[i][0] - (tables[i][4095] + k));
        }
        return f;
    }();
    return form;
}

// Two 16-bit constants a, b repeated as pairs for a multiply-add.
inline __m128i Pair(int16_t a, int16_t b)
{
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) |
                                               static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
}

// Samples wrapped to 12 bits and sign-extended (16-bit lanes).
inline __m128i Wrap12(__m128i s16)
{
    return _mm_srai_epi16(_mm_slli_epi16(s16, 4), 4);
}

// The luminance table is 16,384 s + 8,192 (1,022 + [s >= 0]). A level,
// floor((Y(s) + X) / 65,536) with X the sum of a pixel's chroma entries, is
// therefore floor((2 s + [s >= 0] + 1,022 + floor(X / 8,192)) / 8): the
// chroma part floor(X / 8,192) is taken once per chroma sample, and the rest
// is a 16-bit sum (at most about 12,400 either way) whose clamp to 0..255 is
// the table path's (below 0, and from 2^24 on in the whole sum).
inline __m128i ChromaPart(__m128i lo, __m128i hi)
{
    return _mm_packs_epi32(_mm_srai_epi32(lo, 13), _mm_srai_epi32(hi, 13));
}

// The chroma parts of n chroma samples (n a multiple of 8): blue (Cb), green
// (Cb and Cr) and red (Cr), reused by every pixel that shares the sample.
void ChromaTerms(const int16_t* cb, const int16_t* cr, int32_t n, int16_t* tb, int16_t* tg, int16_t* tr)
{
    const TableForm& f = GetTableForm();
    const __m128i blue = Pair(f.k[kFormCbToB], f.negativeDelta[kFormCbToB]);
    const __m128i red = Pair(f.k[kFormCrToR], f.negativeDelta[kFormCrToR]);
    const __m128i green = Pair(f.k[kFormCbToG], f.k[kFormCrToG]);
    const __m128i greenSign = Pair(f.negativeDelta[kFormCbToG], f.negativeDelta[kFormCrToG]);
    const __m128i pb = _mm_set1_epi32(f.positive[kFormCbToB]);
    const __m128i pr = _mm_set1_epi32(f.positive[kFormCrToR]);
    const __m128i pg = _mm_set1_epi32(f.positive[kFormCbToG] + f.positive[kFormCrToG]);
    for (int32_t i = 0; i < n; i += 8) {
        const __m128i b16 = Wrap12(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i)));
        const __m128i r16 = Wrap12(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i)));
        const __m128i bm = _mm_srai_epi16(b16, 15);
        const __m128i rm = _mm_srai_epi16(r16, 15);
        const __m128i bLo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(b16, bm), blue), pb);
        const __m128i bHi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(b16, bm), blue), pb);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tb + i), ChromaPart(bLo, bHi));
        const __m128i rLo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r16, rm), red), pr);
        const __m128i rHi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r16, rm), red), pr);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tr + i), ChromaPart(rLo, rHi));
        const __m128i gLo = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(b16, r16), green),
                                                        _mm_madd_epi16(_mm_unpacklo_epi16(bm, rm), greenSign)),
                                          pg);
        const __m128i gHi = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(b16, r16), green),
                                                        _mm_madd_epi16(_mm_unpackhi_epi16(bm, rm), greenSign)),
                                          pg);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tg + i), ChromaPart(gLo, gHi));
    }
}

// Eight chroma parts for eight pixels: the next eight, or four each doubled.
template <int Rep> inline __m128i LoadTerms(const int16_t* t)
{
    if (Rep == 1)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t));
    return _mm_unpacklo_epi16(four, four);
}

// Eight pixels of eight luminance samples and the chroma parts that serve
// them (one per pixel).
template <int Bpp>
__attribute__((always_inline)) inline void TermsPixels(const int16_t* y, __m128i tb, __m128i tg, __m128i tr,
                                                       uint8_t* out)
{
    const __m128i s = Wrap12(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
    // 2 s + [s >= 0] + 1,022.
    const __m128i u = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(s, s), _mm_srai_epi16(s, 15)),
                                    _mm_set1_epi16(1022 + 1));
    const __m128i b = _mm_srai_epi16(_mm_add_epi16(u, tb), 3);
    const __m128i g = _mm_srai_epi16(_mm_add_epi16(u, tg), 3);
    const __m128i r = _mm_srai_epi16(_mm_add_epi16(u, tr), 3);
    StorePixels<Bpp>(_mm_packus_epi16(b, b), _mm_packus_epi16(g, g), _mm_packus_epi16(r, r), out);
}

// Pixels of n luminance samples (a multiple of 8) and chroma parts.
template <int Bpp, int Rep>
__attribute__((always_inline)) inline void TermsRow(const int16_t* y, const int16_t* tb, const int16_t* tg,
                                                    const int16_t* tr, int32_t n, uint8_t* out)
{
    for (int32_t i = 0; i < n; i += 8)
        TermsPixels<Bpp>(y + i, LoadTerms<Rep>(tb + i / Rep), LoadTerms<Rep>(tg + i / Rep),
                         LoadTerms<Rep>(tr + i / Rep), out + i * Bpp);
}

template <int Bpp, int Rep>
void TableRowSse2(const int16_t* y, const int16_t* cb, const int16_t* cr, int32_t n, uint8_t* out)
{
    // Pieces of 64 pixels: their chroma parts first, then the pixels.
    alignas(16) int16_t tb[64], tg[64], tr[64];
    int32_t i = 0;
    for (; i + 64 <= n; i += 64) {
        ChromaTerms(cb + i / Rep, cr + i / Rep, 64 / Rep, tb, tg, tr);
        TermsRow<Bpp, Rep>(y + i, tb, tg, tr, 64, out + i * Bpp);
    }
    // The rest in whole groups of eight pixels whose chroma samples are
    // whole groups of eight too (sixteen pixels when each sample serves
    // two): the rows of a 1/2 MCU are eight pixels, and a scalar tail
    // there would convert every pixel one by one.
    const int32_t whole = (n - i) & (Rep == 1 ? ~7 : ~15);
    if (whole > 0) {
        ChromaTerms(cb + i / Rep, cr + i / Rep, (whole / Rep + 7) & ~7, tb, tg, tr);
        TermsRow<Bpp, Rep>(y + i, tb, tg, tr, whole, out + i * Bpp);
        i += whole;
    }
    if (i < n)
        TableRow<Bpp, Rep>(y + i, cb + i / Rep, cr + i / Rep, n - i, out + i * Bpp);
}

typedef void (*RowConvert)(const int16_t*, const int16_t*, const int16_t*, int32_t, uint8_t*);

RowConvert PickConvert(bool vector, bool sse2, int32_t rep, int32_t bpp)
{
    const int index = (vector ? 8 : 0) + (sse2 ? 4 : 0) + (rep == 2 ? 2 : 0) + (bpp == 4 ? 1 : 0);
    static const RowConvert table[16] = {
        TableRow<3, 1>,      TableRow<4, 1>,      TableRow<3, 2>,      TableRow<4, 2>,
        TableRowSse2<3, 1>,  TableRowSse2<4, 1>,  TableRowSse2<3, 2>,  TableRowSse2<4, 2>,
        VectorRow<3, 1>,     VectorRow<4, 1>,     VectorRow<3, 2>,     VectorRow<4, 2>,
        VectorRowSse2<3, 1>, VectorRowSse2<4, 1>, VectorRowSse2<3, 2>, VectorRowSse2<4, 2>,
    };
    return table[index];
}

// Grey levels.
inline uint8_t GreyReduced(int32_t average)
{
    return Clamp255((average >> 2) + 128);
}

template <int Bpp> void GreyRow(const int16_t* y, int32_t n, bool full, uint8_t* out)
{
    for (int32_t i = 0; i < n; ++i, out += Bpp) {
        out[0] = out[1] = out[2] = full ? OvkBHJYCbCr422Decoder::GreyFull(y[i]) : GreyReduced(y[i]);
        if (Bpp == 4)
            out[3] = 255;
    }
}

// ---------------------------------------------------------------- layouts

// Luminance blocks across and down an MCU.
template <int Layout> struct Blocks {
    enum {
        kH = Layout == kOvkBHJLayoutH2V1 || Layout == kOvkBHJLayoutH2V2 ? 2 : 1,
        kV = Layout == kOvkBHJLayoutH1V2 || Layout == kOvkBHJLayoutH2V2 ? 2 : 1,
        kLuma = kH * kV,
    };
};

constexpr int Log2(int n)
{
    return n <= 1 ? 0 : 1 + Log2(n / 2);
}

// Chroma rows averaged at a scale: at 1/4 the upper ones (H1V2: one).
template <int Layout, int Scale> constexpr int ChromaRows()
{
    return Scale == 1   ? 1
           : Scale == 2 ? (Scale / Blocks<Layout>::kV > 1 ? Scale / Blocks<Layout>::kV : 1)
                        : (Layout == kOvkBHJLayoutH1V2 ? 1 : 2);
}

template <int Layout, int Scale> constexpr int ChromaColumns()
{
    return Scale / Blocks<Layout>::kH > 1 ? Scale / Blocks<Layout>::kH : 1;
}

}  // namespace ovkbhjy_cb_cr_rows
}  // namespace

// ---------------------------------------------------------------- single pixels

void OvkBHJYCbCr422Decoder::TablePixel(int32_t y, int32_t cb, int32_t cr, uint8_t* bgr)
{
    const int16_t ys = static_cast<int16_t>(y), cbs = static_cast<int16_t>(cb), crs = static_cast<int16_t>(cr);
    ovkbhjy_cb_cr_rows::TableRow<3, 1>(&ys, &cbs, &crs, 1, bgr);
}

void OvkBHJYCbCr422Decoder::VectorPixel(int32_t y, int32_t cb, int32_t cr, uint8_t* bgr)
{
    const int16_t ys = static_cast<int16_t>(y), cbs = static_cast<int16_t>(cb), crs = static_cast<int16_t>(cr);
    ovkbhjy_cb_cr_rows::VectorRow<3, 1>(&ys, &cbs, &crs, 1, bgr);
}

uint8_t OvkBHJYCbCr422Decoder::GreyFull(int32_t s)
{
    using namespace ovkbhjy_cb_cr_rows;
    return Clamp255(s / 4 + 128);
}

uint8_t OvkBHJYCbCr422Decoder::GreyEighth(int32_t v)
{
    if (v < -512)
        return 0;
    if (v < 512)
        return static_cast<uint8_t>((v >> 2) + 128);
    return 255;
}

void OvkBHJYCbCr422Decoder::ConvertTable(const int16_t* y, const int16_t* cb, const int16_t* cr, int32_t n, int32_t rep,
                                         int32_t bpp, uint8_t* out, bool sse2)
{
    ovkbhjy_cb_cr_rows::PickConvert(false, sse2, rep, bpp)(y, cb, cr, n, out);
}

void OvkBHJYCbCr422Decoder::ConvertVector(const int16_t* y, const int16_t* cb, const int16_t* cr, int32_t n,
                                          int32_t rep, int32_t bpp, uint8_t* out, bool sse2)
{
    ovkbhjy_cb_cr_rows::PickConvert(true, sse2, rep, bpp)(y, cb, cr, n, out);
}

// ---------------------------------------------------------------- writing

template <bool Dib> bool OvkBHJYCbCr422Decoder::Locate(int32_t x, int32_t y, uint8_t** pixel)
{
    if (Dib) {
        *pixel = m_dib->GetBits() + static_cast<int64_t>(y) * m_stride + 3 * static_cast<int64_t>(x);
        return true;
    }
    // Positions are never negative: the division is the floor.
    const int32_t tx = x / m_tileWidth;
    const int32_t ty = y / m_tileHeight;
    if (!TakeTile(tx, ty))
        return false;
    // The MCU is written whole once it is located.
    m_rowPut[static_cast<size_t>(y / m_mcuHeight - ty * (m_tileHeight / m_mcuHeight)) * m_mcusPerRow + x / m_mcuWidth] =
        1;
    *pixel = m_rowLocks[tx].frame + ((y - ty * m_tileHeight) * m_tileWidth + (x - tx * m_tileWidth)) * 4;
    return true;
}

template <bool Dib, int Layout, int Scale> void OvkBHJYCbCr422Decoder::PutMcu(int32_t k, int32_t j)
{
    using namespace ovkbhjy_cb_cr_rows;
    enum {
        kBH = Blocks<Layout>::kH,
        kBV = Blocks<Layout>::kV,
        kW = 8 * kBH / Scale,
        kH = 8 * kBV / Scale,
        kBpp = Dib ? 3 : 4,
        kLumaRows = Scale < 2 ? Scale : 2,
        kLumaShift = Log2(Scale * kLumaRows),
        kCw = ChromaColumns<Layout, Scale>(),
        kCh = ChromaRows<Layout, Scale>(),
        kChromaShift = Log2(kCw * kCh),
    };
    const bool grey = Layout == kOvkBHJLayoutGrey;
    const int32_t x = k * kW;
    const int32_t y = j * kH;
    uint8_t* p;
    if (!Locate<Dib>(x, y, &p))
        return;
    // The vector conversion serves H2V1 at full size, and at 1/2 and 1/4
    // into a DIB.
    const bool vector = m_vectorRows && Layout == kOvkBHJLayoutH2V1 && (Scale == 1 || Dib);
    const bool sse2 = m_vector;
    const int32_t rep = Scale == 1 ? kBH : 1;
    const RowConvert convert = grey ? nullptr : PickConvert(vector, sse2, rep, kBpp);
    const int16_t* cbBlock = m_samples[kBH * kBV];
    const int16_t* crBlock = m_samples[kBH * kBV + 1];
    alignas(16) int16_t ys[16];
    alignas(16) int16_t cbs[16];
    alignas(16) int16_t crs[16];
    // At full size on the vector unit the table path takes the chroma parts
    // of the whole chroma block once; rows that share a chroma row reuse them.
    alignas(16) int16_t tb[64], tg[64], tr[64];
    const bool terms = Scale == 1 && !grey && !vector && sse2;
    if (terms) {
        ChromaTerms(cbBlock, crBlock, 64, tb, tg, tr);
        // By chroma row: its eight chroma parts of each kind are loaded once
        // (and, where a sample serves two pixels, spread over the two
        // luminance blocks) for the kBV luminance rows that share them.
        for (int32_t cy = 0; cy < 8; ++cy) {
            __m128i tbv[2], tgv[2], trv[2];
            const __m128i tb8 = _mm_load_si128(reinterpret_cast<const __m128i*>(tb + cy * 8));
            const __m128i tg8 = _mm_load_si128(reinterpret_cast<const __m128i*>(tg + cy * 8));
            const __m128i tr8 = _mm_load_si128(reinterpret_cast<const __m128i*>(tr + cy * 8));
            if (kBH == 2) {
                tbv[0] = _mm_unpacklo_epi16(tb8, tb8);
                tbv[1] = _mm_unpackhi_epi16(tb8, tb8);
                tgv[0] = _mm_unpacklo_epi16(tg8, tg8);
                tgv[1] = _mm_unpackhi_epi16(tg8, tg8);
                trv[0] = _mm_unpacklo_epi16(tr8, tr8);
                trv[1] = _mm_unpackhi_epi16(tr8, tr8);
            } else {
                tbv[0] = tb8;
                tgv[0] = tg8;
                trv[0] = tr8;
            }
#pragma GCC unroll 2
            for (int32_t dv = 0; dv < kBV; ++dv) {
                const int32_t r = cy * kBV + dv;
                uint8_t* row = p + static_cast<int64_t>(r) * m_stride;
#pragma GCC unroll 2
                for (int32_t b = 0; b < kBH; ++b)
                    TermsPixels<kBpp>(m_samples[(r / 8) * kBH + b] + (r % 8) * 8, tbv[b], tgv[b], trv[b],
                                      row + 8 * kBpp * b);
            }
        }
        AddWrittenRect(x, y);
        return;
    }
    for (int32_t r = 0; r < kH; ++r, p += m_stride) {
        const int16_t* cbRow;
        const int16_t* crRow;
        if (Scale == 1) {
            // Luminance row r across the blocks of its block row; chroma row
            // r / kBV, each sample serving kBH pixels.
            const int32_t blockRow = r / 8;
            for (int32_t b = 0; b < kBH; ++b)
                memcpy(ys + 8 * b, m_samples[blockRow * kBH + b] + (r % 8) * 8, 8 * sizeof(int16_t));
            cbRow = cbBlock + (r / kBV) * 8;
            crRow = crBlock + (r / kBV) * 8;
        } else {
            // At 1/2 on the vector unit the luminance squares are summed in
            // pairs (a multiply-add by ones gives 32-bit sums of neighbours)
            // over the two rows of one block: the same sums and shift.
            int32_t lumaDone = 0;
            if (Scale == 2 && kLumaRows == 2 && sse2) {
                const int32_t blockRow = (2 * r) / 8;
                const int32_t inRow = (2 * r) % 8;
                const __m128i ones = _mm_set1_epi16(1);
                for (int32_t b = 0; b < kBH; ++b) {
                    const int16_t* s0 = m_samples[blockRow * kBH + b] + inRow * 8;
                    const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0));
                    const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 8));
                    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(top, ones), _mm_madd_epi16(bottom, ones));
                    const __m128i level = _mm_srai_epi32(sum, kLumaShift);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(ys + 4 * b), _mm_packs_epi32(level, level));
                }
                lumaDone = kW;
            }
            for (int32_t u = 0; u < kW; ++u) {
                if (u >= lumaDone) {
                    int32_t sum = 0;
                    for (int32_t dy = 0; dy < kLumaRows; ++dy) {
                        const int32_t ly = Scale * r + dy;
                        for (int32_t dx = 0; dx < Scale; ++dx) {
                            const int32_t lx = Scale * u + dx;
                            sum += m_samples[(ly / 8) * kBH + lx / 8][(ly % 8) * 8 + lx % 8];
                        }
                    }
                    ys[u] = static_cast<int16_t>(sum >> kLumaShift);
                }
                if (grey)
                    continue;
                int32_t cbSum = 0;
                int32_t crSum = 0;
                const int32_t cx = Scale * u / kBH;
                const int32_t cy = Scale * r / kBV;
                for (int32_t dy = 0; dy < kCh; ++dy)
                    for (int32_t dx = 0; dx < kCw; ++dx) {
                        cbSum += cbBlock[(cy + dy) * 8 + cx + dx];
                        crSum += crBlock[(cy + dy) * 8 + cx + dx];
                    }
                cbs[u] = static_cast<int16_t>(cbSum >> kChromaShift);
                crs[u] = static_cast<int16_t>(crSum >> kChromaShift);
            }
            cbRow = cbs;
            crRow = crs;
        }
        if (grey)
            GreyRow<kBpp>(Scale == 1 ? m_samples[0] + r * 8 : ys, kW, Scale == 1, p);
        else
            convert(ys, cbRow, crRow, kW, p);
    }
    AddWrittenRect(x, y);
}

void OvkBHJYCbCr422Decoder::PutEighthRow(int32_t y, const int16_t* ys, const int16_t* cbs, const int16_t* crs,
                                         int32_t n, int32_t rep)
{
    if (y >= m_outHeight)
        return;
    uint8_t* out;
    const int32_t bpp = m_toDib ? 3 : 4;
    if (m_toDib) {
        out = m_dib->GetRowPtr(y);
        if (out == nullptr)
            return;
    } else {
        // Rows go to the row writer in order; a row that no MCU row gave
        // (none is skipped, but guard the order) is not written.
        if (y != m_rowsWritten)
            return;
        out = reinterpret_cast<uint8_t*>(m_pixelRows[0].get());
    }
    if (m_layout == kOvkBHJLayoutGrey) {
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* o = out + i * bpp;
            o[0] = o[1] = o[2] = GreyEighth(ys[i]);
        }
    } else {
        ovkbhjy_cb_cr_rows::PickConvert(false, m_vector, rep, bpp)(ys, cbs, crs, n, out);
    }
    if (!m_toDib) {
        // The fourth bytes: 255 from the table rows, and the fill of the row
        // buffer past them.
        if (m_sequential->WriteLine(out) != kOvkOk)
            return;
    }
    m_rowsWritten = y + 1;
    m_written = OvkZRect(0, 0, m_outWidth, y + 1);
}

template <bool Dib, int Layout> void OvkBHJYCbCr422Decoder::PutEighth(int32_t k, int32_t j)
{
    const int32_t blocks = m_blocksPerMcu;
    if (k >= 0) {
        // v = DC x the component's DC quantiser / 2, a 16-bit sample.
        for (int32_t b = 0; b < blocks; ++b) {
            const int32_t c = m_blockComponent[b];
            m_dcRows[b][k] = static_cast<int16_t>((static_cast<int32_t>(m_coef[b][0]) * m_dcQuant[c]) >> 1);
        }
        if (k != m_mcusPerRow - 1)
            return;
    }
    const int32_t columns = m_mcusPerRow;
    const int16_t* cb = blocks > 1 ? m_dcRows[blocks - 2].get() : nullptr;
    const int16_t* cr = blocks > 1 ? m_dcRows[blocks - 1].get() : nullptr;
    switch (Layout) {
    case kOvkBHJLayoutH2V1:
    case kOvkBHJLayoutH2V2: {
        // Pairs of luminance DCs side by side: rows 2j (Y0, Y1) and, for
        // H2V2, 2j + 1 (Y2, Y3); the last pair may fill one padded pixel.
        // Built in pieces of 64 MCUs so that the row on the stack stays small.
        alignas(16) int16_t pairs[2 * 64];
        const int32_t bpp = Dib ? 3 : 4;
        const ovkbhjy_cb_cr_rows::RowConvert convert = ovkbhjy_cb_cr_rows::PickConvert(false, m_vector, 2, bpp);
        const int32_t rowsOut = Layout == kOvkBHJLayoutH2V2 ? 2 : 1;
        for (int32_t ro = 0; ro < rowsOut; ++ro) {
            const int32_t y = Layout == kOvkBHJLayoutH2V2 ? 2 * j + ro : j;
            if (y >= m_outHeight || (!Dib && y != m_rowsWritten))
                continue;
            // DIB rows are written in place; image-buffer rows are built in
            // the pixel row buffer and handed to the row writer.
            uint8_t* out = Dib ? m_dib->GetRowPtr(y) : reinterpret_cast<uint8_t*>(m_pixelRows[0].get());
            if (out == nullptr)
                continue;
            const int16_t* y0 = m_dcRows[2 * ro].get();
            const int16_t* y1 = m_dcRows[2 * ro + 1].get();
            for (int32_t c0 = 0; c0 < columns; c0 += 64) {
                const int32_t count = columns - c0 < 64 ? columns - c0 : 64;
                for (int32_t i = 0; i < count; ++i) {
                    pairs[2 * i] = y0[c0 + i];
                    pairs[2 * i + 1] = y1[c0 + i];
                }
                convert(pairs, cb + c0, cr + c0, 2 * count, out + 2 * c0 * bpp);
            }
            if (!Dib && m_sequential->WriteLine(out) != kOvkOk)
                continue;
            m_rowsWritten = y + 1;
            m_written = OvkZRect(0, 0, m_outWidth, y + 1);
        }
        break;
    }
    case kOvkBHJLayoutH1V2:
        PutEighthRow(2 * j, m_dcRows[0].get(), cb, cr, columns, 1);
        PutEighthRow(2 * j + 1, m_dcRows[1].get(), cb, cr, columns, 1);
        break;
    default:
        PutEighthRow(j, m_dcRows[0].get(), cb, cr, columns, 1);
        break;
    }
}

// ---------------------------------------------------------------- the family

OvkBHJYCbCr422Decoder::RowRoutine OvkBHJYCbCr422Decoder::ChooseRowRoutine(bool dib, int32_t layout, int32_t scale)
{
#define OVKBHJ_ROWS(L)                                                                                                 \
    {                                                                                                                  \
        {&OvkBHJYCbCr422Decoder::PutMcu<false, L, 1>, &OvkBHJYCbCr422Decoder::PutMcu<false, L, 2>,                     \
         &OvkBHJYCbCr422Decoder::PutMcu<false, L, 4>, &OvkBHJYCbCr422Decoder::PutEighth<false, L>},                    \
        {                                                                                                              \
            &OvkBHJYCbCr422Decoder::PutMcu<true, L, 1>, &OvkBHJYCbCr422Decoder::PutMcu<true, L, 2>,                    \
                &OvkBHJYCbCr422Decoder::PutMcu<true, L, 4>, &OvkBHJYCbCr422Decoder::PutEighth<true, L>                 \
        }                                                                                                              \
    }
    static const RowRoutine routines[5][2][4] = {
        OVKBHJ_ROWS(kOvkBHJLayoutH2V1), OVKBHJ_ROWS(kOvkBHJLayoutH1V2), OVKBHJ_ROWS(kOvkBHJLayoutH2V2),
        OVKBHJ_ROWS(kOvkBHJLayoutH1V1), OVKBHJ_ROWS(kOvkBHJLayoutGrey),
    };
#undef OVKBHJ_ROWS
    const int32_t l = layout == kOvkBHJLayoutGrey ? 4 : layout;
    const int32_t s = scale == 1 ? 0 : scale == 2 ? 1 : scale == 4 ? 2 : scale == 8 ? 3 : -1;
    if (l < 0 || l > 4 || s < 0)
        return nullptr;
    return routines[l][dib ? 1 : 0][s];
}
