// Pixel sources of the JPEG encoder: the DIB and image-buffer sources and the
// RGB-to-YCbCr tables. Both sources convert one block area of one component
// per call; the columns and rows past the picture's edge repeat the last
// pixel of the row and the last row, so that the transform sees no step.
#include "OvkBHJImageReader.h"

#include "OvkZMemVirtual.h"

#include <emmintrin.h>
#include <new>
#include <stdlib.h>
#include <string.h>
#include <typeinfo>

namespace {
namespace ovkbhj_image_reader {

// T.81 Tables K.1 (luminance) and K.2 (chrominance), natural order.
const uint16_t kLuminanceTable[64] = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99,
};
const uint16_t kChrominanceTable[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Converts the area: rows of `pixels` bytes apart, pixels `step` bytes apart,
// blue, green, red first; validColumns x validRows of the area lie inside
// the picture, the rest repeats the last value of a row and the last row.
// Each row may be read for `readable` bytes from its first pixel.
// The columns past validColumns repeat a row's last value, the rows past
// validRows the last row.
void RepeatEdges(int32_t validColumns, int32_t validRows, int32_t width, int32_t height, int32_t* out)
{
    if (validColumns < width)
        for (int32_t y = 0; y < validRows; ++y) {
            int32_t* o = out + static_cast<size_t>(y) * width;
            for (int32_t x = validColumns; x < width; ++x)
                o[x] = o[validColumns - 1];
        }
    for (int32_t y = validRows; y < height; ++y)
        memcpy(out + static_cast<size_t>(y) * width, out + static_cast<size_t>(y - 1) * width,
               sizeof(int32_t) * static_cast<size_t>(width));
}

void ConvertArea(const OvkBHJYccTables::Selector& s, const uint8_t* first, int64_t rowStride, int32_t step,
                 int32_t validColumns, int32_t validRows, int32_t width, int32_t height, int32_t* out, int64_t readable)
{
    if (validColumns <= 0 || validRows <= 0) {
        memset(out, 0, sizeof(int32_t) * static_cast<size_t>(width) * height);
        return;
    }
    OvkBHJYccTables::ConvertRows(s, first, rowStride, step, validColumns, validRows, out, width, readable);
    RepeatEdges(validColumns, validRows, width, height, out);
}

// ConvertArea of the three components into the planes of a coding area
// (at least one valid column and row).
void ConvertAreaPlanes(OvkBHJAreaPlanes* area, const uint8_t* first, int64_t rowStride, int32_t step,
                       int32_t validColumns, int32_t validRows, int64_t readable)
{
    int32_t* const planes[3] = {area->planes[0], area->planes[1], area->planes[2]};
    OvkBHJYccTables::ConvertRowsYcc(first, rowStride, step, validColumns, validRows, planes, area->width, readable);
    for (int32_t* plane : planes)
        RepeatEdges(validColumns, validRows, area->width, area->height, plane);
}

int32_t FloorDiv(int32_t a, int32_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace ovkbhj_image_reader
}  // namespace

// ---------------------------------------------------------------- tables

OvkBHJYccTables::OvkBHJYccTables()
{
    const float c[8] = {0.299f, 0.587f, 0.114f, -0.16874f, -0.33126f, 0.5f, -0.41869f, -0.08131f};
    for (int k = 0; k < 8; ++k) {
        m_scaled[k] = c[k] * 256.0f;
        for (int x = 0; x < 256; ++x)
            m_tables[k][x] = static_cast<int32_t>(static_cast<float>(x) * c[k] * 256.0f);
    }
}

void OvkBHJYccTables::ConvertRowPortable(const Selector& s, const uint8_t* p, int32_t step, int32_t count, int32_t* out)
{
    for (int32_t x = 0; x < count; ++x, p += step)
        out[x] = Convert(s, p[2], p[1], p[0]);
}

namespace {
namespace ovkbhj_image_reader {

// Groups of four pixels a row's SSE2 loop may load: a group reads 16 bytes,
// its own for 4-byte pixels, four more than its own for 3-byte ones.
template <int Step>
inline int32_t Sse2Groups(int32_t count, int64_t readable)
{
    int32_t groups = count / 4;
    if (Step == 3) {
        const int64_t most = readable >= 16 ? (readable - 16) / 12 + 1 : 0;
        groups = most < groups ? static_cast<int32_t>(most) : groups;
    }
    return groups;
}

// The blue, green and red channels of four pixels as single-precision values.
template <int Step>
inline __attribute__((always_inline)) void UnpackGroup(const uint8_t* p, __m128* r, __m128* g, __m128* b)
{
    const __m128i low = _mm_set1_epi32(0xFF);
    __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (Step == 3)
        words = _mm_unpacklo_epi64(_mm_unpacklo_epi32(words, _mm_srli_si128(words, 3)),
                                   _mm_unpacklo_epi32(_mm_srli_si128(words, 6), _mm_srli_si128(words, 9)));
    *b = _mm_cvtepi32_ps(_mm_and_si128(words, low));
    *g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, 8), low));
    *r = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, 16), low));
}

// trunc(r c[0]) + trunc(g c[1]) + trunc(b c[2]) for four pixels, the
// portable form's arithmetic without its offset.
inline __attribute__((always_inline)) __m128i Component(const __m128 c[3], __m128 r, __m128 g, __m128 b)
{
    const __m128i sum = _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(r, c[0])), _mm_cvttps_epi32(_mm_mul_ps(g, c[1])));
    return _mm_add_epi32(sum, _mm_cvttps_epi32(_mm_mul_ps(b, c[2])));
}

// The SSE2 rows of pixels `Step` bytes apart (3 or 4): the constants are
// taken once for every row of a block area, the row loop and the pixel
// layout fixed at compile time (a call per row of eight pixels cost about as
// much as the row's arithmetic).
template <int Step>
inline void ConvertRowsSse2(const OvkBHJYccTables::Selector& s, const uint8_t* first, int64_t rowStride,
                            int32_t count, int32_t rows, int32_t* out, int32_t outStride, int64_t readable)
{
    const __m128 c[3] = {_mm_set1_ps(s.cr), _mm_set1_ps(s.cg), _mm_set1_ps(s.cb)};
    const __m128i offset = _mm_set1_epi32(s.offset);
    const int32_t groups = Sse2Groups<Step>(count, readable);
    for (int32_t y = 0; y < rows; ++y, first += rowStride, out += outStride) {
        const uint8_t* p = first;
        int32_t x = 0;
        for (int32_t g = 0; g < groups; ++g, x += 4, p += 4 * Step) {
            __m128 r, g8, b;
            UnpackGroup<Step>(p, &r, &g8, &b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_add_epi32(Component(c, r, g8, b), offset));
        }
        if (x < count)
            OvkBHJYccTables::ConvertRowPortable(s, p, Step, count - x, out + x);
    }
}

}  // namespace ovkbhj_image_reader
}  // namespace

void OvkBHJYccTables::ConvertRowsYccPortable(const uint8_t* first, int64_t rowStride, int32_t step, int32_t count,
                                             int32_t rows, int32_t* const planes[3], int32_t outStride)
{
    const OvkBHJYccTables& t = Get();
    const Selector s[3] = {t.Select(0), t.Select(1), t.Select(2)};
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* p = first + y * rowStride;
        const size_t at = static_cast<size_t>(y) * outStride;
        for (int32_t x = 0; x < count; ++x, p += step)
            for (int k = 0; k < 3; ++k)
                planes[k][at + x] = Convert(s[k], p[2], p[1], p[0]);
    }
}

namespace {
namespace ovkbhj_image_reader {

// The three components of a group of four pixels whose channels are given
// as single-precision values: trunc(r c_r) + trunc(g c_g) + trunc(b c_b) +
// offset per component, as ConvertRowsSse2 computes one (Component).
struct YccConstants {
    __m128 c[3][3];  // [component][red, green, blue]
    __m128i offset;  // Y's; the chroma components have none

    YccConstants()
    {
        const OvkBHJYccTables& t = OvkBHJYccTables::Get();
        for (int k = 0; k < 3; ++k) {
            const OvkBHJYccTables::Selector s = t.Select(k);
            c[k][0] = _mm_set1_ps(s.cr);
            c[k][1] = _mm_set1_ps(s.cg);
            c[k][2] = _mm_set1_ps(s.cb);
        }
        offset = _mm_set1_epi32(t.Select(0).offset);
    }
};

template <int Step>
void ConvertRowsYccSse2(const uint8_t* first, int64_t rowStride, int32_t count, int32_t rows,
                        int32_t* const planes[3], int32_t outStride, int64_t readable)
{
    const YccConstants k;
    const int32_t groups = Sse2Groups<Step>(count, readable);
    for (int32_t y = 0; y < rows; ++y, first += rowStride) {
        const size_t at = static_cast<size_t>(y) * outStride;
        int32_t* const py = planes[0] + at;
        int32_t* const pb = planes[1] + at;
        int32_t* const pr = planes[2] + at;
        const uint8_t* p = first;
        int32_t x = 0;
        for (int32_t g = 0; g < groups; ++g, x += 4, p += 4 * Step) {
            __m128 r, g8, b;
            UnpackGroup<Step>(p, &r, &g8, &b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(py + x), _mm_add_epi32(Component(k.c[0], r, g8, b), k.offset));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pb + x), Component(k.c[1], r, g8, b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pr + x), Component(k.c[2], r, g8, b));
        }
        if (x < count) {
            int32_t* const tail[3] = {py + x, pb + x, pr + x};
            OvkBHJYccTables::ConvertRowsYccPortable(p, 0, Step, count - x, 1, tail, 0);
        }
    }
}

}  // namespace ovkbhj_image_reader
}  // namespace

void OvkBHJYccTables::ConvertRowsYcc(const uint8_t* first, int64_t rowStride, int32_t step, int32_t count,
                                     int32_t rows, int32_t* const planes[3], int32_t outStride, int64_t readable)
{
    if (step == 3)
        ovkbhj_image_reader::ConvertRowsYccSse2<3>(first, rowStride, count, rows, planes, outStride, readable);
    else if (step == 4)
        ovkbhj_image_reader::ConvertRowsYccSse2<4>(first, rowStride, count, rows, planes, outStride, readable);
    else
        ConvertRowsYccPortable(first, rowStride, step, count, rows, planes, outStride);
}

void OvkBHJYccTables::ConvertRowSse2(const Selector& s, const uint8_t* p, int32_t step, int32_t count, int32_t* out,
                                     int64_t readable)
{
    if (step == 3)
        ovkbhj_image_reader::ConvertRowsSse2<3>(s, p, 0, count, 1, out, 0, readable);
    else
        ovkbhj_image_reader::ConvertRowsSse2<4>(s, p, 0, count, 1, out, 0, readable);
}

void OvkBHJYccTables::ConvertRows(const Selector& s, const uint8_t* first, int64_t rowStride, int32_t step,
                                  int32_t count, int32_t rows, int32_t* out, int32_t outStride, int64_t readable)
{
    if (step == 3) {
        ovkbhj_image_reader::ConvertRowsSse2<3>(s, first, rowStride, count, rows, out, outStride, readable);
    } else if (step == 4) {
        ovkbhj_image_reader::ConvertRowsSse2<4>(s, first, rowStride, count, rows, out, outStride, readable);
    } else {
        for (int32_t y = 0; y < rows; ++y)
            ConvertRowPortable(s, first + y * rowStride, step, count, out + static_cast<size_t>(y) * outStride);
    }
}

const OvkBHJYccTables& OvkBHJYccTables::Get()
{
    // A function-local static is built exactly once, the first caller's
    // thread building it while any other waits.
    static const OvkBHJYccTables tables;
    return tables;
}

OvkBHJYccTables::Selector OvkBHJYccTables::Select(int32_t component) const
{
    switch (component) {
    case 1:
        return {m_tables[3], m_tables[4], m_tables[5], 0, m_scaled[3], m_scaled[4], m_scaled[5]};
    case 2:
        return {m_tables[5], m_tables[6], m_tables[7], 0, m_scaled[5], m_scaled[6], m_scaled[7]};
    default:
        return {m_tables[0], m_tables[1], m_tables[2], -32768, m_scaled[0], m_scaled[1], m_scaled[2]};
    }
}

// ---------------------------------------------------------------- area planes

void OvkBHJAreaPlanes::SetShape(int32_t w, int32_t h)
{
    const bool usable = w >= 1 && w <= kMaxSide && h >= 1 && h <= kMaxSide;
    width = usable ? w : 0;
    height = usable ? h : 0;
    x = y = -1;
}

bool OvkBHJAreaPlanes::AreaOf(int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t component,
                              int32_t pictureWidth, int32_t pictureHeight, int32_t* ax, int32_t* ay) const
{
    // A block whose corner lies outside the picture is all 0, which the
    // planes do not hold.
    if (width == 0 || component < 0 || component > 2 || bx < 0 || by < 0 || bx >= pictureWidth ||
        by >= pictureHeight || bw < 1 || bh < 1)
        return false;
    // The coding areas are 8 or 16 pixels each way: a mask instead of a
    // division where the side is a power of two.
    *ax = (width & (width - 1)) == 0 ? bx & -width : bx - bx % width;
    *ay = (height & (height - 1)) == 0 ? by & -height : by - by % height;
    return bw <= *ax + width - bx && bh <= *ay + height - by;
}

void OvkBHJAreaPlanes::CopyBlock(int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t component,
                                 int32_t* out) const
{
    const int32_t* from = planes[component] + (by - y) * width + (bx - x);
    // Rows of 8 or 16 samples (every block of an 8- or 16-pixel coding
    // area) are moved in registers; a call per row cost more than the row.
    if (bw == 8 || bw == 16) {
        for (int32_t row = 0; row < bh; ++row, from += width, out += bw)
            for (int32_t k = 0; k < bw; k += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
        return;
    }
    for (int32_t row = 0; row < bh; ++row, from += width, out += bw)
        memcpy(out, from, sizeof(int32_t) * static_cast<size_t>(bw));
}

// ---------------------------------------------------------------- interface

void OvkBHJImageReader::FillDefaultHeader(OvkBHJHeaderInfo* header, int32_t width, int32_t height)
{
    using namespace ovkbhj_image_reader;
    *header = OvkBHJHeaderInfo();
    header->precision = 8;
    header->width = width;
    header->height = height;
    header->componentCount = 3;
    for (int32_t i = 0; i < 3; ++i) {
        OvkBHJComponentInfo& c = header->components[i];
        c.id = i + 1;
        c.dcTable = c.acTable = c.quantTable = i == 0 ? 0 : 1;
        c.hUpsample = c.vUpsample = i == 0 ? 1 : 2;
    }
    memcpy(header->quantTables[0], kLuminanceTable, sizeof(kLuminanceTable));
    memcpy(header->quantTables[1], kChrominanceTable, sizeof(kChrominanceTable));
    header->colourKind = kOvkBHJColourYCbCr;
}

// ---------------------------------------------------------------- DIB

OvkBHJDIBReader::OvkBHJDIBReader(const BITMAPINFOHEADER* header, const void* bits)
    : m_header(header), m_bits(static_cast<const uint8_t*>(bits))
{
    if (header == nullptr || bits == nullptr)
        throw OvkBHJXERR(kOvkBHErrNullArgument);
    if (header->biCompression != BI_RGB || (header->biBitCount != 24 && header->biBitCount != 32))
        throw OvkBHJXERR(kOvkBHErrUnsupported);
    // Sizes that cannot be addressed (negative width, INT_MIN height) are
    // refused like an unsupported DIB.
    if (header->biWidth < 0 || header->biHeight == INT32_MIN || header->biWidth > 0xFFFFF)
        throw OvkBHJXERR(kOvkBHErrUnsupported);
    m_width = header->biWidth;
    m_height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    m_bitCount = header->biBitCount;
    const int64_t rowBytes = m_bitCount == 24 ? (static_cast<int64_t>(m_width) * 3 + 3) & ~int64_t(3)
                                              : static_cast<int64_t>(m_width) * 4;
    if (header->biHeight > 0 && m_height > 0) {
        // Bottom-up: the top row is the last in memory.
        m_top = m_bits + rowBytes * (m_height - 1);
        m_stride = -rowBytes;
    } else {
        m_top = m_bits;
        m_stride = rowBytes;
    }
}

void OvkBHJDIBReader::SetCodingArea(int32_t width, int32_t height)
{
    m_area.SetShape(width, height);
}

int32_t OvkBHJDIBReader::GetBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out)
{
    const int32_t step = m_bitCount / 8;
    int32_t ax, ay;
    if (m_area.AreaOf(x, y, width, height, component, m_width, m_height, &ax, &ay)) {
        if (ax != m_area.x || ay != m_area.y) {
            const int32_t columns = m_area.width < m_width - ax ? m_area.width : m_width - ax;
            const int32_t rows = m_area.height < m_height - ay ? m_area.height : m_height - ay;
            ovkbhj_image_reader::ConvertAreaPlanes(&m_area, m_top + ay * m_stride + static_cast<int64_t>(ax) * step,
                                                   m_stride, step, columns, rows,
                                                   static_cast<int64_t>(m_width - ax) * step);
            m_area.x = ax;
            m_area.y = ay;
        }
        m_area.CopyBlock(x, y, width, height, component, out);
        return 0;
    }
    const OvkBHJYccTables::Selector s = OvkBHJYccTables::Get().Select(component);
    const int32_t columns = width < m_width - x ? width : m_width - x;
    const int32_t rows = height < m_height - y ? height : m_height - y;
    const uint8_t* first = columns > 0 && rows > 0 ? m_top + y * m_stride + static_cast<int64_t>(x) * step : nullptr;
    ovkbhj_image_reader::ConvertArea(s, first, m_stride, step, columns, rows, width, height, out,
                                     static_cast<int64_t>(m_width - x) * step);
    return 0;
}

namespace {
namespace ovkbhj_image_reader {

// A second source of the same type over the same pixels, for another
// thread; none for a derived source (it may answer other blocks than the
// pixels give) or when the copy cannot be made.
template <class Source, class... Args>
OvkBHJImageReader* PartnerOf(const Source& source, Args... args)
{
    if (typeid(source) != typeid(Source))
        return nullptr;
    try {
        return new Source(args...);
    } catch (const OvkBHError&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace ovkbhj_image_reader
}  // namespace

OvkBHJImageReader* OvkBHJDIBReader::NewPartner() const
{
    return ovkbhj_image_reader::PartnerOf(*this, m_header, m_bits);
}

bool OvkBHJDIBReader::GetHeader(OvkBHJHeaderInfo* header)
{
    if (header == nullptr)
        return false;
    FillDefaultHeader(header, m_width, m_height);
    // Pixels per metre to dots per inch: x 0.0254 in 16.16 fixed point.
    header->xDensity = static_cast<int32_t>((static_cast<int64_t>(m_header->biXPelsPerMeter) * 1665 + 32768) / 65536);
    header->yDensity = static_cast<int32_t>((static_cast<int64_t>(m_header->biYPelsPerMeter) * 1665 + 32768) / 65536);
    return true;
}

// ---------------------------------------------------------------- image buffer

OvkBHJTccbReader::OvkBHJTccbReader(OvkZTccb* buffer) : m_buffer(buffer)
{
    if (buffer == nullptr)
        throw OvkBHJXERR(kOvkBHErrNullArgument);
    m_pixelBytes = buffer->GetPixelSize();
    m_tileWidth = buffer->GetTileWidth();
    m_tileHeight = buffer->GetTileHeight();
    if (m_pixelBytes < 4 || m_tileWidth <= 0 || m_tileHeight <= 0)
        throw OvkBHJXERR(kOvkBHErrUnsupported);
    m_rect = buffer->GetRect();
    m_tileRowBytes = m_tileWidth * m_pixelBytes;
    m_copyMode = m_rect.left % m_tileWidth != 0 || m_rect.top % m_tileHeight != 0;
    if (m_copyMode) {
        // ReadRect copies 4- and 8-byte pixels only.
        if (m_pixelBytes != 4 && m_pixelBytes != 8)
            throw OvkBHJXERR(kOvkBHErrUnsupported);
        m_scratch = static_cast<uint8_t*>(malloc(OvkZTccb::kTileBytes));
        if (m_scratch == nullptr)
            throw OvkBHJXERR(kOvkBHErrNoMemory);
    }
}

OvkBHJTccbReader::~OvkBHJTccbReader()
{
    if (m_heldIndex >= 0)
        (void)Finish();
    free(m_scratch);
}

OvkBHJImageReader* OvkBHJTccbReader::NewPartner() const
{
    return ovkbhj_image_reader::PartnerOf(*this, m_buffer);
}

bool OvkBHJTccbReader::GetHeader(OvkBHJHeaderInfo* header)
{
    if (header == nullptr)
        return false;
    FillDefaultHeader(header, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    header->xDensity = header->yDensity = 72;
    return true;
}

int32_t OvkBHJTccbReader::Finish()
{
    m_heldColumn = m_heldRow = -1;
    m_held = nullptr;
    if (m_copyMode)
        return 0;
    if (m_heldIndex < 0)
        return kOvkBHJTileNotHeld;
    OvkZMemVirtual* vm = m_buffer->GetVirtualMemory();
    const int32_t index = m_heldIndex;
    m_heldIndex = -1;
    return vm ? vm->UnlockRead(index) : kOvkBHJTileNotHeld;
}

int32_t OvkBHJTccbReader::TakeTile(int32_t column, int32_t row)
{
    if (column == m_heldColumn && row == m_heldRow && m_held != nullptr)
        return 0;
    if (m_copyMode) {
        m_held = nullptr;
        // The tile-sized area of the rectangle at (column, row) in tile units
        // counted from the rectangle's corner, clipped to the rectangle.
        const int32_t x0 = column * m_tileWidth, y0 = row * m_tileHeight;
        const int32_t w = m_tileWidth < m_rect.right - m_rect.left - x0 ? m_tileWidth : m_rect.right - m_rect.left - x0;
        const int32_t h = m_tileHeight < m_rect.bottom - m_rect.top - y0 ? m_tileHeight
                                                                         : m_rect.bottom - m_rect.top - y0;
        if (w <= 0 || h <= 0)
            return kOvkBHJTileLockFailed;
        const OvkZRect area(m_rect.left + x0, m_rect.top + y0, m_rect.left + x0 + w, m_rect.top + y0 + h);
        if (m_buffer->ReadRect(area, OvkZRect(0, 0, w, h), m_scratch, OvkZArraySize(m_tileWidth, m_tileHeight)) !=
            kOvkOk)
            return kOvkBHJTileLockFailed;
        m_held = m_scratch;
    } else {
        if (m_heldIndex >= 0)
            (void)Finish();
        OvkZMemVirtual* vm = m_buffer->GetVirtualMemory();
        const int32_t index = m_buffer->GetTileOrFill(column, row);
        const uint8_t* frame = vm && index >= 0 ? vm->LockRead(index) : nullptr;
        if (frame == nullptr)
            return kOvkBHJTileLockFailed;
        m_heldIndex = index;
        m_held = frame;
    }
    m_heldColumn = column;
    m_heldRow = row;
    return 0;
}

int32_t OvkBHJTccbReader::AreaRowsTogether() const
{
    // SetCodingArea kept the shape only for areas that divide the tiles.
    if (m_copyMode || m_area.height <= 0)
        return 1;
    const int32_t rows = m_tileHeight / m_area.height;
    return rows < 1 ? 1 : (rows > kMaxAreaRowsTogether ? kMaxAreaRowsTogether : rows);
}

void OvkBHJTccbReader::SetCodingArea(int32_t width, int32_t height)
{
    const bool fits = width >= 1 && height >= 1 && m_tileWidth % width == 0 && m_tileHeight % height == 0;
    m_area.SetShape(fits ? width : 0, fits ? height : 0);
}

int32_t OvkBHJTccbReader::Locate(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t** first,
                                 int32_t* columns, int32_t* rows, int64_t* readable)
{
    using namespace ovkbhj_image_reader;
    *columns = width < m_rect.right - m_rect.left - x ? width : m_rect.right - m_rect.left - x;
    *rows = height < m_rect.bottom - m_rect.top - y ? height : m_rect.bottom - m_rect.top - y;
    int32_t column, row, offsetX, offsetY;
    if (m_copyMode) {
        column = x / m_tileWidth;
        row = y / m_tileHeight;
        offsetX = x - column * m_tileWidth;
        offsetY = y - row * m_tileHeight;
    } else {
        column = FloorDiv(x + m_rect.left, m_tileWidth);
        row = FloorDiv(y + m_rect.top, m_tileHeight);
        offsetX = x + m_rect.left - column * m_tileWidth;
        offsetY = y + m_rect.top - row * m_tileHeight;
    }
    const int32_t result = TakeTile(column, row);
    if (result != 0)
        return result;
    // An area that would cross the tile is cut at the tile's edge (callers
    // ask for areas that never do).
    if (*columns > m_tileWidth - offsetX)
        *columns = m_tileWidth - offsetX;
    if (*rows > m_tileHeight - offsetY)
        *rows = m_tileHeight - offsetY;
    *first = m_held + static_cast<size_t>(offsetY) * m_tileRowBytes + offsetX * m_pixelBytes;
    *readable = static_cast<int64_t>(m_tileWidth - offsetX) * m_pixelBytes;
    return 0;
}

int32_t OvkBHJTccbReader::GetBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out)
{
    using namespace ovkbhj_image_reader;
    const int32_t pictureWidth = m_rect.right - m_rect.left, pictureHeight = m_rect.bottom - m_rect.top;
    int32_t ax, ay;
    if (m_area.AreaOf(x, y, width, height, component, pictureWidth, pictureHeight, &ax, &ay)) {
        if (ax != m_area.x || ay != m_area.y) {
            const uint8_t* first = nullptr;
            int32_t columns = 0, rows = 0;
            int64_t readable = 0;
            const int32_t result = Locate(ax, ay, m_area.width, m_area.height, &first, &columns, &rows, &readable);
            if (result != 0) {
                memset(out, 0, sizeof(int32_t) * static_cast<size_t>(width) * height);
                return result;
            }
            // The area's rows lie a tile row apart: ask for all of them (to
            // the tile row's end, which the next areas read) before the
            // conversion waits on the first.
            for (int32_t row = 0; row < rows; ++row)
                for (int64_t at = 0; at < readable; at += 64)
                    _mm_prefetch(reinterpret_cast<const char*>(first + row * static_cast<int64_t>(m_tileRowBytes) + at),
                                 _MM_HINT_T0);
            ConvertAreaPlanes(&m_area, first, m_tileRowBytes, m_pixelBytes, columns, rows, readable);
            m_area.x = ax;
            m_area.y = ay;
        }
        m_area.CopyBlock(x, y, width, height, component, out);
        return 0;
    }
    const OvkBHJYccTables::Selector s = OvkBHJYccTables::Get().Select(component);
    if (x < 0 || y < 0 || x >= pictureWidth || y >= pictureHeight || width <= 0 || height <= 0) {
        ConvertArea(s, nullptr, 0, 0, 0, 0, width, height, out, 0);
        return 0;
    }
    const uint8_t* first = nullptr;
    int32_t columns = 0, rows = 0;
    int64_t readable = 0;
    const int32_t result = Locate(x, y, width, height, &first, &columns, &rows, &readable);
    if (result != 0) {
        ConvertArea(s, nullptr, 0, 0, 0, 0, width, height, out, 0);
        return result;
    }
    ConvertArea(s, first, m_tileRowBytes, m_pixelBytes, columns, rows, width, height, out, readable);
    return 0;
}
