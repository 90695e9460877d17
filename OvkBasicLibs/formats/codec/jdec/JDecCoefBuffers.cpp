// Older JPEG decoder: the coefficient sinks that keep the blocks of the
// whole picture until the end of the stream. The full-size sink transforms
// and outputs every MCU at Finish; the one-eighth sink keeps one DC value
// per block and outputs one sample per block.
#include "JDecLocal.h"

#include "OvkBGCodec.h"

#include <stdlib.h>
#include <string.h>

namespace {
namespace j_dec_coef_buffers {

// Index of block (x, y) of MCU m of a layout in frame component j's plane.
long long BlockIndex(const JMcuLayout& layout, const JMcuLayout& frame, int j, int m, int x, int y)
{
    const long long column = m % layout.mcusPerRow;
    const long long row = m / layout.mcusPerRow;
    return (row * layout.v[j] + y) * (static_cast<long long>(frame.mcusPerRow) * frame.h[j]) + column * layout.h[j] + x;
}

}  // namespace j_dec_coef_buffers
}  // namespace

JCoefPlanes::~JCoefPlanes()
{
    for (int16_t* p : m_planes)
        free(p);
}

bool JCoefPlanes::Allocate(const JHeaderInfo& header, const JMcuLayout& frame)
{
    long long total = 0;
    for (int j = 0; j < header.components; ++j) {
        m_blocks[j] = static_cast<long long>(frame.mcusPerRow) * frame.mcuRows * frame.blocks[j];
        total += m_blocks[j] * m_values * static_cast<long long>(sizeof(int16_t));
    }
    if (total > kOvkBGMaxImageBytes)
        return false;
    for (int j = 0; j < header.components; ++j) {
        m_planes[j] = static_cast<int16_t*>(calloc(static_cast<size_t>(m_blocks[j]), m_values * sizeof(int16_t)));
        if (!m_planes[j])
            return false;
    }
    return true;
}

void JCoefPlanes::GetBlocks(const JHeaderInfo& header, const JMcuLayout& layout, const JMcuLayout& frame, int m,
                            int16_t** blocks)
{
    int b = 0;
    for (int j = 0; j < header.components; ++j)
        for (int y = 0; y < layout.v[j]; ++y)
            for (int x = 0; x < layout.h[j]; ++x) {
                const long long index = j_dec_coef_buffers::BlockIndex(layout, frame, j, m, x, y);
                // A scan layout that reaches past the plane (sampling factors
                // that do not divide Hmax) decodes into a spare block.
                blocks[b++] = index < m_blocks[j] ? m_planes[j] + index * m_values : m_spare;
            }
}

// ---------------------------------------------------------------------------
// Full size

JCoefWriteBuffer::JCoefWriteBuffer(const JHeaderInfo& header, const JMcuLayout& frame, JImageWriter* sink)
    : JCoefWriter(header, frame, sink)
{ }

void JCoefWriteBuffer::Finish()
{
    int16_t* blocks[kJMaxMcuBlocks];
    const int mcus = m_frame.mcusPerRow * m_frame.mcuRows;
    for (int m = 0; m < mcus; ++m) {
        GetBlocks(m_frame, m, blocks);
        JCoefWriter::PutMcu(m_frame, m, blocks);
    }
}

// ---------------------------------------------------------------------------
// One eighth

JCoefWriteShrinkBuffer::JCoefWriteShrinkBuffer(const JHeaderInfo& header, const JMcuLayout& frame, JImageWriter* sink)
    : JCoefWriterBase(header, frame, sink)
{ }

void JCoefWriteShrinkBuffer::SetQuant(int component, const uint16_t* quant)
{
    if (component >= 0 && component < 4)
        m_dcQuant[component] = quant[0];
}

void JCoefWriteShrinkBuffer::Finish()
{
    const int width = m_frame.mcusPerRow * m_frame.hMax;
    const int height = m_frame.mcuRows * m_frame.vMax;
    int* planes[4] = {};
    for (int j = 0; j < m_header.components; ++j) {
        planes[j] = static_cast<int*>(calloc(static_cast<size_t>(width) * static_cast<size_t>(height), sizeof(int)));
        if (!planes[j]) {
            for (int* p : planes)
                free(p);
            throw JXERR(kJErrNoMemory);
        }
        // Each block's DC value fills a cell of Hmax / h × Vmax / v samples.
        const int cellX = m_header.component[j].hScale;
        const int cellY = m_header.component[j].vScale;
        const int blocksPerRow = m_frame.mcusPerRow * m_frame.h[j];
        const int blockRows = m_frame.mcuRows * m_frame.v[j];
        for (int by = 0; by < blockRows; ++by)
            for (int bx = 0; bx < blocksPerRow; ++bx) {
                const int value = m_dcQuant[j] * m_dc.Plane(j)[static_cast<long long>(by) * blocksPerRow + bx] / 2;
                for (int cy = 0; cy < cellY; ++cy) {
                    int* row = planes[j] + static_cast<size_t>(by * cellY + cy) * width + bx * cellX;
                    for (int cx = 0; cx < cellX; ++cx)
                        row[cx] = value;
                }
            }
    }
    JPlanes p = {{planes[0], planes[1], planes[2], planes[3]}};
    try {
        m_sink->WriteRect(0, 0, width, height, p);
    } catch (...) {
        for (int* q : planes)
            free(q);
        throw;
    }
    for (int* q : planes)
        free(q);
}
