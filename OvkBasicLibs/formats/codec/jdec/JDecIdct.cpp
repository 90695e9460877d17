// Older JPEG decoder: float dequantisation and the float AAN inverse DCT of
// one block, and the assembly of an MCU's blocks into per-component sample
// areas (replicated for subsampled components) handed to the pixel sink.
//
// The dequantisation factors carry one half instead of the usual final
// division by eight, so results come out at four times the sample scale,
// without the level shift and without clamping.
#include "JDecLocal.h"

#include <string.h>

namespace {
namespace j_dec_idct {

// AAN scale factors: s[0] = 1, s[k] = sqrt(2) cos(k pi / 16).
const float kScale[8] = {1.0f, 1.387039845f, 1.306562965f, 1.175875602f,
                         1.0f, 0.785694958f, 0.541196100f, 0.275899379f};

// One AAN pass over eight values at a stride, in place.
inline void Butterflies(float* d, int stride)
{
    const float d0 = d[0], d1 = d[stride], d2 = d[2 * stride], d3 = d[3 * stride];
    const float d4 = d[4 * stride], d5 = d[5 * stride], d6 = d[6 * stride], d7 = d[7 * stride];
    // Even part.
    const float tmp10 = d0 + d4;
    const float tmp11 = d0 - d4;
    const float tmp13 = d2 + d6;
    const float tmp12 = (d2 - d6) * 1.414213562f - tmp13;
    const float e0 = tmp10 + tmp13;
    const float e3 = tmp10 - tmp13;
    const float e1 = tmp11 + tmp12;
    const float e2 = tmp11 - tmp12;
    // Odd part.
    const float z13 = d5 + d3;
    const float z10 = d5 - d3;
    const float z11 = d1 + d7;
    const float z12 = d1 - d7;
    const float o7 = z11 + z13;
    const float z5 = (z10 + z12) * 1.847759065f;
    const float o6 = z5 - 2.613125930f * z10 - o7;
    const float o5 = (z11 - z13) * 1.414213562f - o6;
    const float o4 = 1.082392200f * z12 - z5 + o5;
    d[0] = e0 + o7;
    d[7 * stride] = e0 - o7;
    d[stride] = e1 + o6;
    d[6 * stride] = e1 - o6;
    d[2 * stride] = e2 + o5;
    d[5 * stride] = e2 - o5;
    d[4 * stride] = e3 + o4;
    d[3 * stride] = e3 - o4;
}

}  // namespace j_dec_idct
}  // namespace

void JIDCT::SetQuant(const uint16_t* quant)
{
    using namespace j_dec_idct;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            m_factor[r * 8 + c] = static_cast<float>(quant[r * 8 + c]) * kScale[c] * kScale[r] * 0.5f;
}

void JIDCT::Transform(const int16_t* coefficients, int* out) const
{
    float w[64];
    // Columns: dequantise; a column without AC terms is its DC term throughout.
    for (int c = 0; c < 8; ++c) {
        bool acZero = true;
        for (int r = 1; r < 8; ++r)
            if (coefficients[r * 8 + c] != 0) {
                acZero = false;
                break;
            }
        if (acZero) {
            const float dc = coefficients[c] * m_factor[c];
            for (int r = 0; r < 8; ++r)
                w[r * 8 + c] = dc;
            continue;
        }
        for (int r = 0; r < 8; ++r)
            w[r * 8 + c] = coefficients[r * 8 + c] * m_factor[r * 8 + c];
        j_dec_idct::Butterflies(w + c, 8);
    }
    // Rows.
    for (int r = 0; r < 8; ++r)
        j_dec_idct::Butterflies(w + r * 8, 1);
    for (int i = 0; i < 64; ++i)
        out[i] = static_cast<int>(w[i]);  // truncation towards zero
}

JCoefWriter::JCoefWriter(const JHeaderInfo& header, const JMcuLayout& frame, JImageWriter* sink)
    : JCoefWriterBase(header, frame, sink)
{
    memset(m_area, 0, sizeof m_area);
    memset(m_mcu, 0, sizeof m_mcu);
}

void JCoefWriter::SetQuant(int component, const uint16_t* quant)
{
    if (component >= 0 && component < 4)
        m_idct[component].SetQuant(quant);
}

void JCoefWriter::GetBlocks(const JMcuLayout& layout, int, int16_t** blocks)
{
    int b = 0;
    for (int j = 0; j < m_header.components; ++j)
        for (int k = 0; k < layout.blocks[j] && b < kJMaxMcuBlocks; ++k) {
            memset(m_mcu[b], 0, sizeof m_mcu[b]);
            blocks[b] = m_mcu[b];
            ++b;
        }
}

void JCoefWriter::Replicate(const int* results, int* destination, int sX, int sY, int pitch)
{
    if (sX == 1 && sY == 1) {
        for (int r = 0; r < 8; ++r)
            memcpy(destination + r * pitch, results + r * 8, 8 * sizeof(int));
        return;
    }
    for (int r = 0; r < 8; ++r)
        for (int y = 0; y < sY; ++y) {
            int* row = destination + (r * sY + y) * pitch;
            for (int c = 0; c < 8; ++c)
                for (int x = 0; x < sX; ++x)
                    row[c * sX + x] = results[r * 8 + c];
        }
}

void JCoefWriter::PutMcu(const JMcuLayout& layout, int m, int16_t** blocks)
{
    const int pitch = 8 * m_frame.hMax;
    int results[64];
    int b = 0;
    for (int c = 0; c < m_header.components; ++c) {
        const int sX = m_header.component[c].hScale;
        const int sY = m_header.component[c].vScale;
        for (int k = 0; k < layout.v[c]; ++k)
            for (int i = 0; i < layout.h[c]; ++i) {
                m_idct[c].Transform(blocks[b++], results);
                Replicate(results, m_area[c] + 8 * k * sY * pitch + 8 * i * sX, sX, sY, pitch);
            }
    }
    const int mcusPerRow = layout.mcusPerRow > 0 ? layout.mcusPerRow : 1;
    const JPlanes planes = {{m_area[0], m_area[1], m_area[2], m_area[3]}};
    m_sink->WriteRect(8 * m_frame.hMax * (m % mcusPerRow), 8 * m_frame.vMax * (m / mcusPerRow), 8 * m_frame.hMax,
                      8 * m_frame.vMax, planes);
}
