// Colour conversion of the image writers: the YCbCr-to-RGB lookup tables,
// the per-pixel and the vector ("MMX") arithmetic, and the per-pixel
// converter for grey and RGB pictures. Samples are at four units per level
// with the level shift removed (s stands for s / 4 + 128).
#include "OvkBHJImageWriter.h"

#include <atomic>
#include <emmintrin.h>

#include "OvkBHJColorKernels.h"
#include "OvkCpuFeatures.h"

namespace {
namespace ovkbhj_pixel_converter {

// Shared by all threads, hence atomic: one thread may turn the vector arithmetic off while others
// convert. It starts false, so a processor that has the feature uses the vector path until
// SetDisabled(true).
std::atomic<bool> g_vectorDisabled(false);

using ovkbhj_color::ClampSum;
using ovkbhj_color::Saturate16;

// One pixel of the vector arithmetic, portable form: the samples saturated
// to 16 bits as the vector unit packs them.
inline void VectorPixel(int32_t ys, int32_t cbs, int32_t crs, uint8_t* b, uint8_t* g, uint8_t* r)
{
    // Saturate16 does for one sample what _mm_packs_epi32 does for eight, so a sample of 40000
    // becomes 32767 in both forms and does not wrap to a negative value.
    ovkbhj_color::VectorLevels(Saturate16(ys), Saturate16(cbs), Saturate16(crs), b, g, r);
}

// Eight pixels of the vector arithmetic: blue, green and red bytes in the low
// eight bytes of each result.
inline void VectorEight(const int32_t* y, const int32_t* cb, const int32_t* cr, __m128i* b, __m128i* g, __m128i* r)
{
    // Each call reads eight 32-bit samples per plane, so the caller must have eight left. The pack
    // puts y[0..3] in the low half and y[4..7] in the high half, which keeps pixel order. The
    // loads are unaligned, so the sample rows need no alignment.
    const __m128i y16 = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 4)));
    const __m128i cb16 = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + 4)));
    const __m128i cr16 = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + 4)));
    ovkbhj_color::VectorLevels8(y16, cb16, cr16, b, g, r);
}

// Eight pixels at a time as B, G, R, 255; streamed past the caches (the
// destination 16-byte aligned) or stored as usual.
template <bool kStream>
void VectorBGRAEights(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i b, g, r;
        VectorEight(y + i, cb + i, cr + i, &b, &g, &r);
        // Interleaving bytes gives b0 g0 b1 g1 ... and r0 255 r1 255 ...; interleaving those as
        // 16-bit pairs then gives b0 g0 r0 255, with pixels 0 to 3 in the low result and 4 to 7 in
        // the high one.
        const __m128i bg = _mm_unpacklo_epi8(b, g);
        const __m128i ra = _mm_unpacklo_epi8(r, alpha);
        __m128i* to = reinterpret_cast<__m128i*>(out + 4 * i);
        if (kStream) {
            // This store faults on an address that is not a multiple of 16. Each round moves 32
            // bytes on, so a row that starts aligned stays aligned and one test before the loop is
            // enough.
            _mm_stream_si128(to, _mm_unpacklo_epi16(bg, ra));
            _mm_stream_si128(to + 1, _mm_unpackhi_epi16(bg, ra));
        } else {
            _mm_storeu_si128(to, _mm_unpacklo_epi16(bg, ra));
            _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(bg, ra));
        }
    }
    // The last n % 8 pixels go one at a time, since a full load would read past the row. With n =
    // 19 the loop writes 16 pixels and this call writes 3, starting at out + 64.
    if (i < n)
        OvkBHJConvert::VectorBGRAPortable(y + i, cb + i, cr + i, out + 4 * i, n - i);
}

void VectorBGRASse2(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    VectorBGRAEights<false>(y, cb, cr, out, n);
}

// VectorBGRASse2 with non-temporal stores where the destination is 16-byte
// aligned. A tile row of a picture is 4 bytes x 32 pixels: an MCU row of 16
// pixels at a multiple of 16 fills one whole cache line, which the processor
// then writes without reading it first.
void VectorBGRAStreamSse2(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    if ((reinterpret_cast<uintptr_t>(out) & 15) != 0)
        VectorBGRAEights<false>(y, cb, cr, out, n);
    else
        VectorBGRAEights<true>(y, cb, cr, out, n);
}

void VectorBGRSse2(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i b, g, r;
        VectorEight(y + i, cb + i, cr + i, &b, &g, &r);
        const __m128i bg = _mm_unpacklo_epi8(b, g);
        // The fourth byte of each pixel is zero here, not alpha: it only pads the pixels to four
        // bytes for StoreBgr8, and the output advances 24 bytes for every eight pixels.
        const __m128i r0 = _mm_unpacklo_epi8(r, _mm_setzero_si128());
        ovkbhj_color::StoreBgr8(_mm_unpacklo_epi16(bg, r0), _mm_unpackhi_epi16(bg, r0), out + 3 * i);
    }
    OvkBHJConvert::VectorBGRPortable(y + i, cb + i, cr + i, out + 3 * i, n - i);
}

// Fills the tables in place and returns static storage, so the pointer stays good for the life of
// the program. It has no guard of its own against two threads filling at once;
// OvkBHJColorTables::Get supplies that.
OvkBHJColorTables* BuildColorTables()
{
    static OvkBHJColorTables tables;
    struct Entry {
        int32_t* table;
        int32_t k;
    };
    // The factors are the usual YCbCr weights times 65536, divided by 4 for the four units per
    // level: 1.402 / 4 * 65536 is about 22970. The luminance entry must stay first, because the
    // loop below picks its offsets by i == 0.
    const Entry entries[5] = {
        {tables.y, 16384}, {tables.cbToG, -5637}, {tables.crToG, -11699}, {tables.crToR, 22970}, {tables.cbToB, 29032},
    };
    for (int i = 0; i < 5; ++i) {
        const int32_t k = entries[i].k;
        // Chroma entries are moved half a step away from zero: for cbToB, sample 1 gives 43548 and
        // sample -1 gives -43548. Luminance entries carry the level shift as well, so sample 0
        // gives 8380416, which is 127.875 at 16 fraction bits.
        const int32_t a = i == 0 ? 1023 * 16384 / 2 : k / 2;
        const int32_t b = i == 0 ? -3074 * 16384 / 2 : -4097 * k / 2;
        for (int32_t n = 0; n < 2048; ++n) {
            entries[i].table[n] = a + n * k;
            // The upper half holds the negative samples: index 2048 + n stands for sample n -
            // 2048, so sample -1 is found at 4095. This matches the 0xFFF mask in TablePixels.
            entries[i].table[2048 + n] = b + n * k;
        }
    }
    return &tables;
}

}  // namespace ovkbhj_pixel_converter
}  // namespace

// ---------------------------------------------------------------- tables

const OvkBHJColorTables& OvkBHJColorTables::Get()
{
    // Built once under the run-time's initialisation guard: a second thread
    // waits until the first has filled every entry.
    static const OvkBHJColorTables* const tables = ovkbhj_pixel_converter::BuildColorTables();
    return *tables;
}

// ---------------------------------------------------------------- vector switch

bool OvkBHJVectorPath::Available()
{
    using namespace ovkbhj_pixel_converter;
    // The processor is asked once, but the switch is read at each call, so SetDisabled affects the
    // conversions that ask after it.
    static const bool hasVector = (OvkCpuFeatures::Get() & kOvkCpuHasMmx) != 0;
    // Relaxed order is enough because the flag announces no other data; a thread that sees the
    // change late just converts a little longer the earlier way.
    return hasVector && !g_vectorDisabled.load(std::memory_order_relaxed);
}

void OvkBHJVectorPath::SetDisabled(bool disabled)
{
    using namespace ovkbhj_pixel_converter;
    g_vectorDisabled.store(disabled);
}

// ---------------------------------------------------------------- row conversions

namespace {
namespace ovkbhj_pixel_converter {

uint8_t Level64(int64_t v)
{
    // The clamp must come before the narrowing: a cast alone would turn 256 into 0 and -1 into
    // 255.
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// n pixels through the tables, Bpp bytes each (alpha 255 in the fourth).
template <int Bpp> void TablePixels(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    const OvkBHJColorTables& t = OvkBHJColorTables::Get();
    for (int32_t i = 0; i < n; ++i, out += Bpp) {
        // The mask takes the low 12 bits, so a negative sample lands in the upper half of the
        // table and no sample value can index outside it. Only -2048 to 2047 have entries of their
        // own; 2048 reads the entry of -2048.
        const int32_t yv = t.y[y[i] & 0xFFF];
        const int32_t cbi = cb[i] & 0xFFF;
        const int32_t cri = cr[i] & 0xFFF;
        // The sums stay in fixed point until ClampSum makes the byte, so the fractions of
        // luminance and chroma add up before they are dropped. Blue needs only Cb, red only Cr,
        // green both.
        out[0] = ClampSum(yv + t.cbToB[cbi]);
        out[1] = ClampSum(yv + t.cbToG[cbi] + t.crToG[cri]);
        out[2] = ClampSum(yv + t.crToR[cri]);
        if (Bpp == 4)
            out[3] = 255;
    }
}

// n pixels of the vector arithmetic's portable form, Bpp bytes each.
template <int Bpp> void VectorPixels(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i, out += Bpp) {
        VectorPixel(y[i], cb[i], cr[i], out, out + 1, out + 2);
        if (Bpp == 4)
            out[3] = 255;
    }
}

}  // namespace ovkbhj_pixel_converter
}  // namespace

void OvkBHJConvert::TableBGR(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    ovkbhj_pixel_converter::TablePixels<3>(y, cb, cr, out, n);
}

void OvkBHJConvert::TableBGRA(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    ovkbhj_pixel_converter::TablePixels<4>(y, cb, cr, out, n);
}

// Serves both as the fallback without the vector unit and as the tail of VectorBGRSse2. The two
// forms must therefore agree, or the last pixels of a row would differ in colour from the rest.
void OvkBHJConvert::VectorBGRPortable(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    ovkbhj_pixel_converter::VectorPixels<3>(y, cb, cr, out, n);
}

void OvkBHJConvert::VectorBGRAPortable(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    ovkbhj_pixel_converter::VectorPixels<4>(y, cb, cr, out, n);
}

void OvkBHJConvert::ArithmeticBGRA(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    using namespace ovkbhj_pixel_converter;
    // 64-bit products: samples of damaged data may take any 32-bit value.
    auto term = [](int32_t s, int64_t k) { return static_cast<int64_t>(s) * k / 65536; };
    for (int32_t i = 0; i < n; ++i, out += 4) {
        // Both divisions drop the fraction towards zero, each term by itself. For y = 100, cb =
        // 40, cr = 0 the base is 153, blue is 153 + 17 = 170, green is 153 - 3 = 150 and red is
        // 153.
        const int64_t base = y[i] / 4 + 128;
        out[0] = Level64(base + term(cb[i], 29032));
        out[1] = Level64(base - term(cb[i], 5638) - term(cr[i], 11700));
        out[2] = Level64(base + term(cr[i], 22970));
        out[3] = 255;
    }
}

void OvkBHJConvert::VectorBGR(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    if (OvkBHJVectorPath::Available())
        ovkbhj_pixel_converter::VectorBGRSse2(y, cb, cr, out, n);
    else
        VectorBGRPortable(y, cb, cr, out, n);
}

void OvkBHJConvert::VectorBGRRows(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t inStride,
                                  uint8_t* out, int32_t outStride, int32_t n, int32_t h)
{
    // Asked once for all rows, so a SetDisabled call from another thread cannot change the
    // arithmetic halfway down the block.
    const bool vector = OvkBHJVectorPath::Available();
    for (int32_t r = 0; r < h; ++r) {
        // inStride counts samples, while outStride counts bytes. The offset is 64-bit because the
        // product can pass the 32-bit range: row 50000 at a stride of 50000 starts at 2500000000.
        const int64_t at = int64_t(r) * inStride;
        if (vector)
            ovkbhj_pixel_converter::VectorBGRSse2(y + at, cb + at, cr + at, out + int64_t(r) * outStride, n);
        else
            VectorBGRPortable(y + at, cb + at, cr + at, out + int64_t(r) * outStride, n);
    }
}

void OvkBHJConvert::VectorBGRA(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    if (OvkBHJVectorPath::Available())
        ovkbhj_pixel_converter::VectorBGRASse2(y, cb, cr, out, n);
    else
        VectorBGRAPortable(y, cb, cr, out, n);
}

// The streamed stores are weakly ordered and nothing here fences them. Call EndStreaming after the
// last row and before another thread is told that the pixels are ready.
void OvkBHJConvert::VectorBGRAStreaming(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* out, int32_t n)
{
    if (OvkBHJVectorPath::Available())
        ovkbhj_pixel_converter::VectorBGRAStreamSse2(y, cb, cr, out, n);
    else
        VectorBGRAPortable(y, cb, cr, out, n);
}

void OvkBHJConvert::VectorBGRAStreamingRows(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t inStride,
                                            uint8_t* out, int32_t outStride, int32_t n, int32_t h)
{
    const bool vector = OvkBHJVectorPath::Available();
    for (int32_t r = 0; r < h; ++r) {
        const int64_t at = int64_t(r) * inStride;
        uint8_t* to = out + int64_t(r) * outStride;
        // Alignment is tested anew for each row, so with an outStride that is not a multiple of 16
        // some rows are streamed and others stored as usual, with the same bytes.
        if (vector)
            ovkbhj_pixel_converter::VectorBGRAStreamSse2(y + at, cb + at, cr + at, to, n);
        else
            VectorBGRAPortable(y + at, cb + at, cr + at, to, n);
    }
}

void OvkBHJConvert::EndStreaming()
{
    // Makes the streamed pixels visible before any store that follows, such as a flag or an unlock
    // that hands them to another thread. One call covers all rows streamed earlier on this thread;
    // it does nothing for those of other threads.
    _mm_sfence();
}

// ---------------------------------------------------------------- converter

void OvkBHJPixelConverter::BuildTables()
{
    (void)OvkBHJColorTables::Get();
}

// Settles an unknown colour kind from the components and writes the answer back into the header,
// so later readers of the header see it too. A kind that is already known is kept.
void OvkBHJPixelConverter::Init(OvkBHJHeaderInfo* header)
{
    if (header->colourKind == kOvkBHJColourOther) {
        if (header->componentCount == 1)
            header->colourKind = kOvkBHJColourGrey;
        else if (header->componentCount == 3 && header->components[0].id == 'R' && header->components[1].id == 'G' &&
                 header->components[2].id == 'B')
            header->colourKind = kOvkBHJColourRGB;
        else if (header->componentCount == 3)
            header->colourKind = kOvkBHJColourYCbCr;
    }
    // Whatever is neither YCbCr nor RGB is shown as grey from its first component. A picture of
    // four components with an unknown kind keeps that kind in the header but is converted this
    // way.
    kind = header->colourKind == kOvkBHJColourYCbCr || header->colourKind == kOvkBHJColourRGB ? header->colourKind
                                                                                              : kOvkBHJColourGrey;
    if (kind == kOvkBHJColourYCbCr)
        BuildTables();
}

// Converts one pixel into the blue, green and red members and moves the caller's row pointers on
// by one sample. Init must have set the kind first.
void OvkBHJPixelConverter::Convert(const int32_t** rows)
{
    if (kind == kOvkBHJColourYCbCr) {
        uint8_t bgr[3];
        // Uses the row routine with a count of 1, so a pixel comes out the same here as in
        // ConvertRow.
        OvkBHJConvert::TableBGR(rows[0], rows[1], rows[2], bgr, 1);
        blue = bgr[0];
        green = bgr[1];
        red = bgr[2];
        ++rows[0];
        ++rows[1];
        ++rows[2];
    } else if (kind == kOvkBHJColourRGB) {
        // Grey and RGB samples are at the sinks' scale as well.
        red = OvkBHJConvert::Level(*rows[0]++);
        green = OvkBHJConvert::Level(*rows[1]++);
        blue = OvkBHJConvert::Level(*rows[2]++);
    } else {
        // Only the first row is read and advanced, so a grey picture needs no second or third row
        // pointer.
        red = green = blue = OvkBHJConvert::Level(*rows[0]++);
    }
}

// Unlike Convert, this indexes the rows and leaves the caller's pointers where they are. With four
// bytes per pixel only YCbCr writes the fourth byte, as 255; the RGB and grey loops step over it,
// so it keeps what the caller put there.
void OvkBHJPixelConverter::ConvertRow(const int32_t* const* rows, uint8_t* out, int32_t n, int32_t bytesPerPixel) const
{
    if (kind == kOvkBHJColourYCbCr) {
        if (bytesPerPixel == 4)
            OvkBHJConvert::TableBGRA(rows[0], rows[1], rows[2], out, n);
        else
            OvkBHJConvert::TableBGR(rows[0], rows[1], rows[2], out, n);
        return;
    }
    if (kind == kOvkBHJColourRGB) {
        for (int32_t i = 0; i < n; ++i, out += bytesPerPixel) {
            // The planes come as red, green, blue and the output is blue first, hence the reversed
            // row numbers.
            out[0] = OvkBHJConvert::Level(rows[2][i]);
            out[1] = OvkBHJConvert::Level(rows[1][i]);
            out[2] = OvkBHJConvert::Level(rows[0][i]);
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i, out += bytesPerPixel)
        out[0] = out[1] = out[2] = OvkBHJConvert::Level(rows[0][i]);
}
