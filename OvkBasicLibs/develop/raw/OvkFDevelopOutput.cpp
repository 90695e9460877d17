// Output rows of the development pipeline: the developed row (highlights
// compressed, output curves, then the 8-bit gamma tables or the 16-bit
// curves) or, by the block's outputMode, a view of the raw rows or of a
// stage's data for inspection.
#include "OvkFDevelop.h"

#include <emmintrin.h>
#include <string.h>

#include "OvkFDevelopDemosaic.h"

namespace {
namespace ovkf_develop_output {

// The channel a CFA position keeps in the CFA view.
int KeptChannel(int32_t row, int32_t column)
{
    return OvkFDevelopCfa::ChannelAt(row, column);
}

}  // namespace ovkf_develop_output
}  // namespace

void OvkFDevelop::CompressHighlights(uint16_t* pixel)
{
    int32_t c[3];
    bool marked[3];
    int32_t sum = 0;
    int markedCount = 0;
    for (int i = 0; i < 3; ++i) {
        const int32_t v = pixel[i];
        marked[i] = v > 4087;
        c[i] = marked[i] ? (v - 4087) / 2 + 4087 : v;
        sum += marked[i] ? 4087 : v;
        markedCount += marked[i] ? 1 : 0;
    }
    if (markedCount == 0)
        return;
    if (markedCount == 3) {
        pixel[0] = pixel[1] = pixel[2] = 4087;
        return;
    }
    const int64_t s = int64_t(sum) - 8174;
    int m, x, y;  // the largest channel and the other two
    if (c[2] >= c[1] && c[2] >= c[0]) {
        m = 2, x = 0, y = 1;
    } else if (c[0] > c[1]) {
        m = 0, x = 1, y = 2;
    } else {
        m = 1, x = 0, y = 2;
    }
    const int64_t d = 2 * int64_t(c[m]) - c[x] - c[y];
    if (d <= 0) {
        // Only equal samples give no spread; they stay as replaced.
        for (int i = 0; i < 3; ++i)
            pixel[i] = uint16_t(c[i]);
        return;
    }
    const int64_t nx = ((c[m] - c[x]) * s + 4087 * int64_t(c[m] - c[y])) / d;
    const int64_t ny = ((c[m] - c[y]) * s + 4087 * int64_t(c[m] - c[x])) / d;
    pixel[x] = uint16_t(nx < 0 ? 0 : nx > 4087 ? 4087 : nx);
    pixel[y] = uint16_t(ny < 0 ? 0 : ny > 4087 ? 4087 : ny);
    pixel[m] = 4087;
}

namespace {
namespace ovkf_develop_output {

// One pixel of OvkFDevelop::ToEightBits.
inline void PixelToEightBits(uint16_t* p, bool clip, const OvkFGamma12to8& gamma, uint8_t* out)
{
    if (clip && (p[0] > 4087 || p[1] > 4087 || p[2] > 4087))
        OvkFDevelop::CompressHighlights(p);
    for (int c = 0; c < 3; ++c)
        out[c] = p[c] <= 4087 ? gamma.Lookup(c, p[c]) : 255;
    out[3] = 255;
}

}  // namespace ovkf_develop_output
}  // namespace

void OvkFDevelop::ToEightBits(uint16_t* pixels, int32_t count, bool clip, const OvkFGamma12to8& gamma, uint8_t* out,
                              bool vector)
{
    int32_t x = 0;
    if (vector) {
        // Four pixels at a time: a group with no sample of channels 0 .. 2
        // above 4087 (unsigned, compared in the signed range, in SSE2) has
        // nothing to compress and reads its tables straight; any other goes
        // pixel by pixel.
        const __m128i bias = _mm_set1_epi16(-32768), limit = _mm_set1_epi16(4087 - 32768);
        const __m128i colour = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
        const uint8_t* const table[3] = {gamma.GetTable(0), gamma.GetTable(1), gamma.GetTable(2)};
        for (; x + 4 <= count; x += 4) {
            uint16_t* p = pixels + 4 * x;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
            const __m128i over = _mm_or_si128(_mm_cmpgt_epi16(_mm_xor_si128(a, bias), limit),
                                              _mm_cmpgt_epi16(_mm_xor_si128(b, bias), limit));
            if (_mm_movemask_epi8(_mm_and_si128(over, colour)) != 0) {
                for (int k = 0; k < 4; ++k)
                    ovkf_develop_output::PixelToEightBits(p + 4 * k, clip, gamma, out + 4 * (x + k));
                continue;
            }
            // The indices read straight from the row (a load each, no word
            // extracts); a pixel's bytes as one 32-bit word.
            uint32_t words[4];
            for (int k = 0; k < 4; ++k)
                words[k] = uint32_t(table[0][p[4 * k]]) | uint32_t(table[1][p[4 * k + 1]]) << 8 |
                           uint32_t(table[2][p[4 * k + 2]]) << 16 | 0xFF000000u;
            memcpy(out + 4 * x, words, sizeof words);
        }
    }
    for (; x < count; ++x)
        ovkf_develop_output::PixelToEightBits(pixels + 4 * x, clip, gamma, out + 4 * x);
}

// Mode 0's row in m_workRow: pulled from the output link, highlights
// compressed, the output curves applied.
OvkZResult OvkFDevelop::PullDeveloped()
{
    uint16_t* p = reinterpret_cast<uint16_t*>(m_workRow.GetData());
    const OvkZResult r = LinkOutput(this, p);
    if (r != kOvkOk)
        return r;
    const int32_t width = m_description.width;
    const bool clip = m_block.highlightSoftClip != 0, curves = m_block.outCurvesOn != 0;
    for (int32_t x = 0; x < width; ++x, p += 4) {
        // Only a sample above the working white changes the pixel.
        if (clip && (p[0] > 4087 || p[1] > 4087 || p[2] > 4087))
            CompressHighlights(p);
        if (curves)
            for (int c = 0; c < 3; ++c)
                p[c] = m_block.outCurves[c][p[c] > 4087 ? 4087 : p[c]];
    }
    return kOvkOk;
}

OvkZResult OvkFDevelop::OutputView8(uint8_t* out)
{
    const int32_t width = m_description.width;
    switch (m_block.outputMode) {
    case 0: {
        // Without output curves the highlights and the tables take one pass
        // over the pulled row; with them the row comes compressed and curved.
        const bool curves = m_block.outCurvesOn != 0;
        uint16_t* p = reinterpret_cast<uint16_t*>(m_workRow.GetData());
        const OvkZResult r = curves ? PullDeveloped() : LinkOutput(this, p);
        if (r != kOvkOk)
            return r;
        ToEightBits(p, width, !curves && m_block.highlightSoftClip != 0, m_gamma8, out, m_vector);
        return kOvkOk;
    }
    case 1: {
        // The raw rows are as wide as the developed ones only at full size.
        if (m_block.reduction != 1)
            return kOvkFErrGeneral;
        uint16_t* raw = reinterpret_cast<uint16_t*>(m_workRow.GetData());
        const OvkZResult r = LinkRaw(this, raw);
        // Without a white level the view scales the working range.
        const int32_t white = m_block.whiteB > 0 ? m_block.whiteB : 4087;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            const int keep = ovkf_develop_output::KeptChannel(m_outputRow, x);
            for (int c = 0; c < 3; ++c) {
                const int64_t v = int64_t(raw[3 * x + c]) * 255 / white;
                out[c] = c == keep ? uint8_t(v > 255 ? 255 : v) : 0;
            }
            out[3] = 255;
        }
        return r;  // the view is written even when the pull failed
    }
    case 2: {
        OvkFDevelopPixel* pixels = reinterpret_cast<OvkFDevelopPixel*>(m_pixelRow.GetData());
        if (m_demosaicStage == nullptr)
            return kOvkFErrGeneral;
        const OvkZResult r = m_demosaicStage->ProcessRow(this, pixels);
        if (r != kOvkOk)
            return r;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            out[0] = pixels[x].direction;
            out[1] = pixels[x].edgeStrength;
            out[2] = pixels[x].diagonal;
            out[3] = 255;
        }
        return kOvkOk;
    }
    case 3: {
        if (m_nrStage == nullptr)
            return kOvkFErrGeneral;
        OvkFDevelopPixel* pixels = reinterpret_cast<OvkFDevelopPixel*>(m_pixelRow.GetData());
        const OvkZResult r = m_nrStage->ProcessRow(this, pixels);
        if (r != kOvkOk)
            return r;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            const OvkFDevelopPixel& p = pixels[x];
            out[0] = p.markVertical ? 255 : 0;
            out[1] = p.markFalling ? 64 : p.markRising ? 128 : 0;
            out[2] = p.markHorizontal ? 255 : 0;
            out[3] = 255;
        }
        return kOvkOk;
    }
    case 5: {
        if (m_block.dgcOn == 0)
            return kOvkFErrGeneral;
        const uint16_t* p = reinterpret_cast<const uint16_t*>(m_workRow.GetData());
        const OvkZResult r = LinkOutput(this, m_workRow.GetData());
        if (r != kOvkOk)
            return r;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            const uint16_t f = p[4 * x + 3];
            const uint8_t grey = f > 4087 ? 255 : m_gamma8.Lookup(0, f);
            out[0] = out[1] = out[2] = grey;
            out[3] = 255;
        }
        return kOvkOk;
    }
    case 6: {
        uint16_t* p = reinterpret_cast<uint16_t*>(m_rgbRow.GetData());
        const OvkZResult r = LinkReduced(this, p);
        if (r != kOvkOk)
            return r;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            for (int c = 0; c < 3; ++c) {
                const int v = p[3 * x + c] / 16;
                out[c] = uint8_t(v > 255 ? 255 : v);
            }
            out[3] = 255;
        }
        return kOvkOk;
    }
    default:
        return kOvkFErrGeneral;
    }
}

OvkZResult OvkFDevelop::ProcessRow(void* context, void* row)
{
    m_pullContext = context;
    if (row == nullptr || m_workRow.GetData() == nullptr)
        return kOvkFErrGeneral;  // no row to write, or nothing built
    const OvkZResult r = m_bands != nullptr && StartBands(false) ? BandRow(context, row, false, m_outputRow)
                                                                 : OutputView8(static_cast<uint8_t*>(row));
    if (r == kOvkOk)
        ++m_outputRow;
    return r;
}

OvkZResult OvkFDevelop::ProcessRow16(void* context, void* row)
{
    m_pullContext = context;
    if (row == nullptr || m_workRow.GetData() == nullptr)
        return kOvkFErrGeneral;
    if (m_bands != nullptr && StartBands(true)) {
        const int32_t y = m_outputRow++;  // counts every call
        return BandRow(context, row, true, y);
    }
    const int32_t y = m_outputRow++;  // counts every call
    const int32_t width = m_description.width;
    uint16_t* out = static_cast<uint16_t*>(row);
    const uint16_t* p = reinterpret_cast<const uint16_t*>(m_workRow.GetData());
    switch (m_block.outputMode) {
    case 0: {
        const OvkZResult r = PullDeveloped();
        if (r != kOvkOk)
            return r;
        for (int32_t x = 0; x < width; ++x, p += 4, out += 4) {
            for (int c = 0; c < 3; ++c)
                out[c] = p[c] <= 4087 ? m_out16[c][p[c]] : 65535;
            out[3] = 65535;
        }
        return kOvkOk;
    }
    case 1: {
        if (m_block.reduction != 1)
            return kOvkFErrGeneral;
        const OvkZResult r = LinkRaw(this, m_workRow.GetData());
        if (r != kOvkOk)
            return r;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            const int keep = ovkf_develop_output::KeptChannel(y, x);
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = p[3 * x + c];
                out[c] = c != keep ? 0 : v <= 4087 ? uint16_t(v * 65535 / 4087) : 65535;
            }
            out[3] = 65535;
        }
        return kOvkOk;
    }
    default:
        return kOvkFErrGeneral;
    }
}
