// The encoder's coefficient store: for every block of a component, the
// samples of its picture area from the pixel source, reduced to 8 x 8 when
// the component is divided (the mean of each pair or square, or the sample
// at its top-left), the forward DCT and the quantiser. The whole picture is
// computed once and kept, 128 bytes per block, for the statistics and
// coding passes.
#include "OvkBHJCoefReader.h"

#include "OvkBHJError.h"
#include "OvkBHJImageReader.h"

#include <emmintrin.h>
#include <stdlib.h>
#include <string.h>

OvkBHJCoefReader::OvkBHJCoefReader(const OvkBHJCodingInfo* coding, OvkBHJImageReader* source, int32_t subsampling)
    : m_coding(coding), m_source(source), m_subsampling(subsampling)
{
    for (int32_t i = 0; i < coding->componentCount && i < kOvkBHJMaxComponents; ++i)
        m_fdct[i].SetTable(coding->quant[coding->components[i].quantTable & 3]);
    ShareAreas();
}

void OvkBHJCoefReader::ShareAreas()
{
    // Three components from an RGB source: the MCU's pixels are converted
    // once for all of its blocks. Every call also drops the source's planes,
    // so pixels changed between encodings are read again.
    const OvkBHJCodingInfo& c = *m_coding;
    const bool three = c.componentCount == 3 && c.maxH >= 1 && c.maxH <= 2 && c.maxV >= 1 && c.maxV <= 2;
    if (m_source != nullptr)
        m_source->SetCodingArea(three ? 8 * c.maxH : 0, three ? 8 * c.maxV : 0);
}

void OvkBHJCoefReader::SetScanGeometry(int32_t component, int32_t h, int32_t v, int32_t mcusPerRow)
{
    m_scanH[component] = h;
    m_scanV[component] = v;
    m_scanMcusPerRow[component] = mcusPerRow;
}

const int16_t* OvkBHJCoefReader::GetMcuBlock(int16_t* buffer, int32_t component, int32_t mcu, int32_t block)
{
    const int32_t h = m_scanH[component], v = m_scanV[component], perRow = m_scanMcusPerRow[component];
    const int32_t column = h * (mcu % perRow) + block % h;
    const int32_t row = block / h + (mcu / perRow) * v;
    return GetBlock(buffer, column, row, component);
}

const int16_t* OvkBHJCoefReader::GetBlock(int16_t* buffer, int32_t column, int32_t row, int32_t component,
                                          int32_t* result)
{
    const int32_t r = ComputeBlock(column, row, component, buffer);
    if (result)
        *result = r;
    return r == 0 ? buffer : nullptr;
}

void OvkBHJCoefReader::AveragePortable(const int32_t* area, int32_t dh, int32_t dv, int32_t out[64])
{
    const int32_t w = 8 * dh;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const int32_t* p = area + (y * dv) * w + x * dh;
            if (dh == 2 && dv == 2)
                out[y * 8 + x] = (p[0] + p[1] + p[w] + p[w + 1]) / 4;
            else if (dh == 2)
                out[y * 8 + x] = (p[0] + p[1]) / 2;
            else
                out[y * 8 + x] = (p[0] + p[w]) / 2;
        }
}

void OvkBHJCoefReader::AverageSse2(const int32_t* area, int32_t dh, int32_t dv, int32_t out[64])
{
    const int32_t w = 8 * dh;
    // Division truncating toward zero: a negative sum gets divisor - 1 added
    // before the arithmetic shift.
    const int32_t shift = dh == 2 && dv == 2 ? 2 : 1;
    const __m128i bias = _mm_set1_epi32((1 << shift) - 1);
    auto divide = [&](__m128i sum) {
        return _mm_srai_epi32(_mm_add_epi32(sum, _mm_and_si128(_mm_srai_epi32(sum, 31), bias)), shift);
    };
    for (int32_t y = 0; y < 8; ++y) {
        const int32_t* r0 = area + (y * dv) * w;
        const int32_t* r1 = dv == 2 ? r0 + w : nullptr;
        if (dh == 2) {
            for (int32_t half = 0; half < 2; ++half) {
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8 * half));
                __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8 * half + 4));
                if (r1 != nullptr) {
                    a = _mm_add_epi32(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8 * half)));
                    b = _mm_add_epi32(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8 * half + 4)));
                }
                const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
                const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
                const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * 8 + 4 * half), divide(_mm_add_epi32(even, odd)));
            }
        } else {
            for (int32_t half = 0; half < 2; ++half) {
                const __m128i sum = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 4 * half)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 4 * half)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * 8 + 4 * half), divide(sum));
            }
        }
    }
}

int32_t OvkBHJCoefReader::ComputeBlock(int32_t column, int32_t row, int32_t component, int16_t* out)
{
    const OvkBHJComponentInfo& c = m_coding->components[component];
    const int32_t dh = c.hUpsample, dv = c.vUpsample;  // 1 or 2, checked by the encoder
    const int32_t w = 8 * dh, h = 8 * dv;
    alignas(16) int32_t area[256];
    alignas(16) int32_t reduced[64];
    const int32_t result = m_source->GetBlock(column * w, row * h, w, h, component, area);
    if (result != 0)
        return result;
    // An undivided component's area is its block.
    int32_t* samples = area;
    if (dh != 1 || dv != 1) {
        samples = reduced;
        if (m_subsampling == kAverage) {
            AverageSse2(area, dh, dv, samples);
        } else {
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    samples[y * 8 + x] = area[(y * dv) * w + x * dh];
        }
    }
    OvkBHJFDCT::Forward(samples);
    m_fdct[component].Quantize(samples, out);
    return 0;
}

// ---------------------------------------------------------------- store

OvkBHJCoefReadBuffer::OvkBHJCoefReadBuffer(const OvkBHJCodingInfo* coding, OvkBHJImageReader* source,
                                           int32_t subsampling)
    : OvkBHJCoefReader(coding, source, subsampling)
{ }

OvkBHJCoefReadBuffer::~OvkBHJCoefReadBuffer()
{
    for (int16_t* blocks : m_blocks)
        free(blocks);
}

void OvkBHJCoefReadBuffer::SetGrid()
{
    for (int32_t i = 0; i < m_coding->componentCount; ++i) {
        m_columns[i] = m_coding->h[i] * m_coding->mcusPerRow;
        m_rows[i] = m_coding->v[i] * m_coding->mcuRows;
    }
}

void OvkBHJCoefReadBuffer::Stream()
{
    m_filled = false;
    for (int16_t*& blocks : m_blocks) {
        free(blocks);
        blocks = nullptr;
    }
    SetGrid();
    ShareAreas();
    m_sourceError = 0;
    m_streaming = true;
}

int32_t OvkBHJCoefReadBuffer::Fill()
{
    m_filled = false;
    m_streaming = false;
    SetGrid();
    ShareAreas();
    const OvkBHJCodingInfo& c = *m_coding;
    for (int32_t i = 0; i < c.componentCount; ++i) {
        const size_t count = static_cast<size_t>(m_columns[i]) * static_cast<size_t>(m_rows[i]);
        free(m_blocks[i]);
        m_blocks[i] = static_cast<int16_t*>(malloc(count * 64 * sizeof(int16_t)));
        if (m_blocks[i] == nullptr)
            return -kOvkBHErrNoMemory;
    }
    // MCU by MCU, every component's blocks of one MCU together (the grid is
    // H MCUs per row by V MCU rows of each component's blocks), so that the
    // source converts each MCU's pixels once.
    for (int32_t mcuRow = 0; mcuRow < c.mcuRows; ++mcuRow)
        for (int32_t mcu = 0; mcu < c.mcusPerRow; ++mcu)
            for (int32_t i = 0; i < c.componentCount; ++i)
                for (int32_t by = 0; by < c.v[i]; ++by)
                    for (int32_t bx = 0; bx < c.h[i]; ++bx) {
                        const int32_t column = mcu * c.h[i] + bx, row = mcuRow * c.v[i] + by;
                        int16_t* out = m_blocks[i] + (static_cast<size_t>(row) * m_columns[i] + column) * 64;
                        const int32_t result = ComputeBlock(column, row, i, out);
                        if (result != 0)
                            return result;
                    }
    m_filled = true;
    return 0;
}

const int16_t* OvkBHJCoefReadBuffer::GetBlock(int16_t*, int32_t column, int32_t row, int32_t component, int32_t* result)
{
    if (result)
        *result = 0;
    if ((!m_filled && !m_streaming) || component < 0 || component >= m_coding->componentCount || column < 0 ||
        row < 0 || column >= m_columns[component] || row >= m_rows[component])
        return nullptr;
    if (m_streaming) {
        const int32_t r = m_sourceError != 0 ? m_sourceError : ComputeBlock(column, row, component, m_streamed);
        if (r != 0) {
            m_sourceError = r;
            if (result)
                *result = r;
            return nullptr;
        }
        return m_streamed;
    }
    return m_blocks[component] + (static_cast<size_t>(row) * m_columns[component] + column) * 64;
}
