// Coefficient sinks: where the blocks of each MCU live, and how they become
// sample planes for the image writer (per MCU, per MCU row, for the whole
// picture, or as a one-eighth picture from the DC coefficients).
#include "OvkBHJCoefWriter.h"

#include <emmintrin.h>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "OvkBHJError.h"
#include "OvkBHJIdctKernels.h"
#include "OvkBHJImageWriter.h"

namespace {
namespace ovkbhj_coef_writer {

// It does not return, so a caller releases whatever it holds as raw pointers first, as FlushRows
// does, and needs no code after the call.
[[noreturn]] void NoMemory()
{
    OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
}

// Coefficient memory of one sink at most (a picture of about 1.4 gigapixels
// at 4:2:0); a header that asks for more is refused.
const int64_t kMaxCoefficientBytes = int64_t(1) << 32;

// Blocks across and down of a component's plane in the frame.
int64_t BlocksAcross(const OvkBHJFrameInfo& f, int32_t c)
{
    // One factor is widened before the product, because Allocate multiplies the result further by
    // block rows and cell size. With 40 MCUs per row and h = 2 a plane is 80 blocks across.
    return static_cast<int64_t>(f.mcusPerRow) * f.h[c];
}
int64_t BlockRows(const OvkBHJFrameInfo& f, int32_t c)
{
    return static_cast<int64_t>(f.mcuRows) * f.v[c];
}
// The block rows of one MCU row.
int64_t McuRowBlockRows(const OvkBHJFrameInfo& f, int32_t c)
{
    // Passed to Allocate in place of BlockRows, this keeps a plane one MCU row high. With 80
    // blocks across, v = 2 and 30 MCU rows, that is 160 blocks instead of 4,800.
    return f.v[c];
}

}  // namespace ovkbhj_coef_writer
}  // namespace

// ---------------------------------------------------------------- planes

OvkBHJCoefPlanes::~OvkBHJCoefPlanes()
{
    // free accepts null, so components without a plane need no test. When Allocate throws inside a
    // sink's constructor, this destructor still runs for the member and releases the planes
    // obtained so far.
    for (int32_t c = 0; c < kOvkBHJMaxComponents; ++c)
        free(plane[c]);
}

// size is the number of int16_t values kept per block: 64 for full coefficient blocks, 1 for the
// DC value alone. blockRows decides how much of the picture's height is held. Call it once per
// object, since plane[c] is overwritten without freeing an earlier plane.
void OvkBHJCoefPlanes::Allocate(const OvkBHJFrameInfo& frame, int32_t size,
                                int64_t (*blockRows)(const OvkBHJFrameInfo&, int32_t))
{
    using namespace ovkbhj_coef_writer;
    cellSize = size;
    for (int32_t c = 0; c < frame.componentCount; ++c) {
        across[c] = BlocksAcross(frame, c);
        blocks[c] = across[c] * blockRows(frame, c);
        // The factor 2 turns int16_t values into bytes, and the limit is applied to each
        // component's plane. At 64 values a block takes 128 bytes, so 33,554,432 blocks are the
        // most that pass.
        if (blocks[c] <= 0 || blocks[c] * cellSize * 2 > kMaxCoefficientBytes)
            NoMemory();
        // Zero pages come from the system untouched, so a large picture
        // costs memory only where blocks are written.
        plane[c] = static_cast<int16_t*>(calloc(static_cast<size_t>(blocks[c] * cellSize), sizeof(int16_t)));
        if (plane[c] == nullptr)
            NoMemory();
    }
}

// Fills out component by component, and within one by block row, then column. TransformMcu
// consumes the pointers in this same order, so the two loops must stay in step. out needs room for
// geometry.BlocksPerMcu() entries; a component with zero blocks adds none.
void OvkBHJCoefPlanes::Point(const OvkBHJScanGeometry& geometry, int64_t row, int32_t column, int16_t** out) const
{
    int32_t k = 0;
    for (int32_t c = 0; c < geometry.componentCount; ++c) {
        const int32_t hs = geometry.blocksH[c];
        const int32_t vs = geometry.blocksV[c];
        for (int32_t by = 0; by < vs; ++by)
            for (int32_t bx = 0; bx < hs; ++bx) {
                // Example: row 0, column 3, hs = vs = 2 and across = 80 give, for by = 1 and bx =
                // 1, (0 * 2 + 1) * 80 + 3 * 2 + 1 = block 87.
                int64_t index = (row * vs + by) * across[c] + static_cast<int64_t>(column) * hs + bx;
                // A position past the plane is sent to its last block, so the pointer stays inside
                // the allocation, though several positions may then share that block. Only the
                // upper end is limited; row and column must not be negative.
                if (index >= blocks[c])
                    index = blocks[c] - 1;
                out[k++] = plane[c] + index * cellSize;
            }
    }
}

void OvkBHJCoefPlanes::Clear()
{
    for (int32_t c = 0; c < kOvkBHJMaxComponents; ++c)
        if (plane[c] != nullptr)
            memset(plane[c], 0, static_cast<size_t>(blocks[c] * cellSize) * sizeof(int16_t));
}

// ---------------------------------------------------------------- geometry

void OvkBHJScanGeometry::Set(const OvkBHJFrameInfo& frame, uint32_t componentMask)
{
    componentCount = frame.componentCount;
    maxH = frame.maxH;
    maxV = frame.maxV;
    int32_t named = 0;
    int32_t only = 0;
    // Entries beyond componentCount and components the scan does not name are zeroed too, because
    // BlocksPerMcu, Point and TransformMcu take a zero as "no blocks in this MCU". Mask bits at or
    // above componentCount have no effect, and a mask naming nothing leaves component 0 selected.
    for (int32_t c = 0; c < kOvkBHJMaxComponents; ++c) {
        blocksH[c] = 0;
        blocksV[c] = 0;
        if (c < componentCount && (componentMask & (1u << c)) != 0) {
            ++named;
            only = c;
        }
    }
    if (named > 1) {
        // An interleaved scan: the frame's MCU grid.
        for (int32_t c = 0; c < componentCount; ++c) {
            blocksH[c] = frame.h[c];
            blocksV[c] = frame.v[c];
        }
        mcusPerRow = frame.mcusPerRow;
        mcuRows = frame.mcuRows;
        mcuWidth = 8 * maxH;
        mcuHeight = 8 * maxV;
        return;
    }
    // One component: one block per MCU over its own block grid, never more
    // blocks than its plane in the frame holds.
    const OvkBHJComponentInfo& ci = frame.components[only];
    // An upsampling factor of 0 counts as 1, which also keeps the divisions below defined.
    // TransformMcu and FlushRows read the factors the same way, so grid and output sizes agree.
    const int32_t hf = ci.hUpsample > 0 ? ci.hUpsample : 1;
    const int32_t vf = ci.vUpsample > 0 ? ci.vUpsample : 1;
    blocksH[only] = 1;
    blocksV[only] = 1;
    // Rounded up to whole blocks of 8 * hf picture pixels. For width 100 and hf = 1 this gives 107
    // / 8 = 13 blocks, while 7 MCUs with h = 2 hold 14: the padding column is not part of a
    // single-component scan.
    const int64_t across = (static_cast<int64_t>(frame.width) + 8 * hf - 1) / (8 * hf);
    const int64_t down = (static_cast<int64_t>(frame.height) + 8 * vf - 1) / (8 * vf);
    const int64_t planeAcross = ovkbhj_coef_writer::BlocksAcross(frame, only);
    const int64_t planeDown = ovkbhj_coef_writer::BlockRows(frame, only);
    mcusPerRow = static_cast<int32_t>(across < planeAcross ? across : planeAcross);
    mcuRows = static_cast<int32_t>(down < planeDown ? down : planeDown);
    // The one block covers its upsampled area, so with hf = 2 an MCU of this scan is 16 pixels
    // wide. PutMcu multiplies by these sizes to place the MCU in the picture.
    mcuWidth = 8 * hf;
    mcuHeight = 8 * vf;
}

// For three components with 2x2, 1x1 and 1x1 blocks the sum is 4 + 1 + 1 = 6. Arrays of block
// pointers must hold at least this many entries.
int32_t OvkBHJScanGeometry::BlocksPerMcu() const
{
    int32_t n = 0;
    for (int32_t c = 0; c < componentCount; ++c)
        n += blocksH[c] * blocksV[c];
    return n;
}

// ---------------------------------------------------------------- transforming sink

OvkBHJCoefWriter::OvkBHJCoefWriter(const OvkBHJFrameInfo* frame, OvkBHJImageWriter* writer)
    : OvkBHJCoefWriterBase(frame, writer)
{
    // One allocation is cut into equal planes, one per possible component, so the destructor has a
    // single pointer to delete. The nothrow form lets a failure be reported through NoMemory
    // instead of std::bad_alloc.
    m_planeMemory = new (std::nothrow) int32_t[kOvkBHJMaxComponents * kPlaneSamples];
    if (m_planeMemory == nullptr)
        ovkbhj_coef_writer::NoMemory();
    memset(m_planeMemory, 0, sizeof(int32_t) * kOvkBHJMaxComponents * kPlaneSamples);
    for (int32_t c = 0; c < kOvkBHJMaxComponents; ++c)
        m_planes[c] = m_planeMemory + c * kPlaneSamples;
}

OvkBHJCoefWriter::~OvkBHJCoefWriter()
{
    delete[] m_planeMemory;
}

void OvkBHJCoefWriter::SetQuantTable(int32_t component, const uint16_t quant[64])
{
    // Tables are kept per component, not per table number, and an index out of range is ignored.
    if (component >= 0 && component < kOvkBHJMaxComponents)
        m_idct[component].SetQuantTable(quant);
}

void OvkBHJCoefWriter::GetMcuBlocks(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    (void)mcu;
    // This sink has no coefficient store of its own: it clears the blocks the caller supplied and
    // leaves the pointers as they are. The buffering sinks instead replace the pointers with
    // places in their planes.
    const int32_t n = geometry.BlocksPerMcu();
    for (int32_t i = 0; i < n; ++i)
        memset(blocks[i], 0, 64 * sizeof(int16_t));
}

void OvkBHJCoefWriter::Upsample(const int32_t* samples, int32_t* out, int32_t hf, int32_t vf, int32_t stride)
{
    // The vector form covers doubling across with one or two rows down; other factors go to the
    // portable form. samples is a dense 8x8 block, while stride counts int32_t values between rows
    // of out.
    if (hf == 2 && OvkBHJVectorPath::Available() && (vf == 1 || vf == 2)) {
        UpsampleVector(samples, out, vf, stride);
        return;
    }
    UpsamplePortable(samples, out, hf, vf, stride);
}

void OvkBHJCoefWriter::UpsampleVector(const int32_t* samples, int32_t* out, int32_t vf, int32_t stride)
{
    // Each sample twice across: four samples make eight.
    for (int32_t r = 0; r < 8; ++r) {
        // These loads need samples on a 16-byte boundary, which TransformMcu's aligned buffer
        // provides; offsets of 8 * r and 8 * r + 4 values keep it. The stores below are unaligned,
        // as out carries no such guarantee.
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(samples + 8 * r));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(samples + 8 * r + 4));
        for (int32_t dy = 0; dy < vf; ++dy) {
            __m128i* row = reinterpret_cast<__m128i*>(out + (r * vf + dy) * stride);
            // For a = {1, 2, 3, 4} the low half gives 1, 1, 2, 2 and the high half 3, 3, 4, 4, so
            // the four stores fill 16 columns in order.
            _mm_storeu_si128(row, _mm_unpacklo_epi32(a, a));
            _mm_storeu_si128(row + 1, _mm_unpackhi_epi32(a, a));
            _mm_storeu_si128(row + 2, _mm_unpacklo_epi32(b, b));
            _mm_storeu_si128(row + 3, _mm_unpackhi_epi32(b, b));
        }
    }
}

void OvkBHJCoefWriter::UpsamplePortable(const int32_t* samples, int32_t* out, int32_t hf, int32_t vf, int32_t stride)
{
    // The two branches for hf = 2 give the same samples as the general loop at the end. Here
    // sample 3 of row 1 lands in columns 6 and 7 of rows 2 and 3.
    if (hf == 2 && vf == 2) {
        for (int32_t r = 0; r < 8; ++r) {
            int32_t* a = out + 2 * r * stride;
            int32_t* b = a + stride;
            const int32_t* s = samples + 8 * r;
            for (int32_t c = 0; c < 8; ++c) {
                a[2 * c] = a[2 * c + 1] = s[c];
                b[2 * c] = b[2 * c + 1] = s[c];
            }
        }
        return;
    }
    if (hf == 2 && vf == 1) {
        for (int32_t r = 0; r < 8; ++r) {
            int32_t* a = out + r * stride;
            const int32_t* s = samples + 8 * r;
            for (int32_t c = 0; c < 8; ++c)
                a[2 * c] = a[2 * c + 1] = s[c];
        }
        return;
    }
    // Any other pair of factors: sample c fills columns c * hf to c * hf + hf - 1 in vf successive
    // rows, by plain repetition without smoothing.
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t dy = 0; dy < vf; ++dy) {
            int32_t* a = out + (r * vf + dy) * stride;
            const int32_t* s = samples + 8 * r;
            for (int32_t c = 0; c < 8; ++c)
                for (int32_t dx = 0; dx < hf; ++dx)
                    a[c * hf + dx] = s[c];
        }
}

// Turns one MCU's coefficients into full-resolution samples in m_planes, which the callers then
// hand to the image writer. The blocks are only read, so clearing them for reuse is left to the
// caller.
void OvkBHJCoefWriter::TransformMcu(const OvkBHJScanGeometry& geometry, int16_t** blocks)
{
    // Plane rows are packed at the width of the current MCU, so a 16x16 MCU occupies the first 256
    // values. The writer is given the same width to step by.
    const int32_t stride = geometry.mcuWidth;
    int32_t k = 0;
    alignas(16) int32_t samples[64];
    // The transform's form, chosen once an MCU (OvkBHJIDCT::Transform).
    const bool vector = OvkBHJVectorPath::Available();
    for (int32_t c = 0; c < kOvkBHJMaxComponents; ++c) {
        int32_t* plane = m_planes[c];
        const int32_t bh = c < geometry.componentCount ? geometry.blocksH[c] : 0;
        const int32_t bv = c < geometry.componentCount ? geometry.blocksV[c] : 0;
        if (bh == 0 || bv == 0) {
            // Not in this MCU: a neutral plane, so that writers of any colour
            // kind read defined samples (cleared once while nothing writes it).
            if (!m_planeClear[c])
                memset(plane, 0, sizeof(int32_t) * kPlaneSamples);
            m_planeClear[c] = true;
            continue;
        }
        // Reset whenever the plane is about to be written, so that a later MCU without this
        // component clears the leftover samples again.
        m_planeClear[c] = false;
        const OvkBHJComponentInfo& ci = m_frame->components[c];
        const int32_t hf = ci.hUpsample > 0 ? ci.hUpsample : 1;
        const int32_t vf = ci.vUpsample > 0 ? ci.vUpsample : 1;
        const OvkBHJIDCT& idct = m_idct[c];
        for (int32_t by = 0; by < bv; ++by)
            for (int32_t bx = 0; bx < bh; ++bx) {
                const int16_t* block = blocks[k++];
                // The block's top left sample. With hf = vf = 1 and stride 16, the block at by =
                // 1, bx = 1 starts at 8 * 16 + 8 = 136.
                int32_t* at = plane + 8 * vf * by * stride + 8 * hf * bx;
                if (vector && hf == 1 && vf == 1) {
                    // The transform inlined here (no call a block) and its
                    // rows stored where they lie.
                    ovkbhj_idct::TransformBlock(block, idct.scaledQuant, idct.scaledQuant16, idct.quantFits16,
                                                ovkbhj_idct::StoreRowsAt{at, stride});
                    continue;
                }
                if (vector && hf == 2 && (vf == 1 || vf == 2)) {
                    // Each row placed twice across and vf times down as it
                    // leaves the transform: UpsampleVector's samples.
                    ovkbhj_idct::TransformBlock(block, idct.scaledQuant, idct.scaledQuant16, idct.quantFits16,
                                                [at, stride, vf](int r, __m128i a, __m128i b) {
                                                    const __m128i a0 = _mm_unpacklo_epi32(a, a);
                                                    const __m128i a1 = _mm_unpackhi_epi32(a, a);
                                                    const __m128i b0 = _mm_unpacklo_epi32(b, b);
                                                    const __m128i b1 = _mm_unpackhi_epi32(b, b);
                                                    for (int32_t dy = 0; dy < vf; ++dy) {
                                                        __m128i* row =
                                                            reinterpret_cast<__m128i*>(at + (r * vf + dy) * stride);
                                                        _mm_storeu_si128(row, a0);
                                                        _mm_storeu_si128(row + 1, a1);
                                                        _mm_storeu_si128(row + 2, b0);
                                                        _mm_storeu_si128(row + 3, b1);
                                                    }
                                                });
                    continue;
                }
                // Without upsampling the transform writes straight into the plane; otherwise it
                // fills the 8x8 buffer and Upsample spreads it. With the vector path on, only
                // factors the two branches above do not take get here, such as hf = 1 with vf = 2.
                int32_t* out = hf == 1 && vf == 1 ? at : samples;
                const int32_t outStride = hf == 1 && vf == 1 ? stride : 8;
                if (vector)
                    idct.TransformVector(block, out, outStride);
                else
                    idct.TransformPortable(block, out, outStride);
                if (out == samples)
                    Upsample(samples, at, hf, vf, stride);
            }
    }
}

void OvkBHJCoefWriter::PutMcu(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    // Keeps the remainder and the division below from dividing by zero.
    if (geometry.mcusPerRow <= 0)
        return;
    TransformMcu(geometry, blocks);
    // MCU numbers run row by row. With 40 per row and 16x16 pixels, MCU 85 is column 5 of row 2,
    // at x = 80, y = 32.
    const int32_t x = geometry.mcuWidth * (mcu % geometry.mcusPerRow);
    const int32_t y = geometry.mcuHeight * (mcu / geometry.mcusPerRow);
    m_writer->PutRows(x, y, geometry.mcuWidth, geometry.mcuHeight, m_planes);
}

// ---------------------------------------------------------------- whole picture

OvkBHJCoefWriteBuffer::OvkBHJCoefWriteBuffer(const OvkBHJFrameInfo* frame, OvkBHJImageWriter* writer)
    : OvkBHJCoefWriter(frame, writer)
{
    // The mask has one bit for each component, for example 7 for three. Output uses this frame
    // geometry whatever grid the individual scans had; a one-component frame takes the
    // single-component branch of Set.
    m_frameGeometry.Set(*frame, (1u << frame->componentCount) - 1);
    m_coefs.Allocate(*frame, 64, ovkbhj_coef_writer::BlockRows);
}

OvkBHJCoefWriteBuffer::~OvkBHJCoefWriteBuffer() { }

void OvkBHJCoefWriteBuffer::GetMcuBlocks(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    // The pointers lead into m_coefs and nothing is cleared, so a later scan finds what earlier
    // scans stored, which a progressive picture depends on. The scan's mcusPerRow must not be
    // zero.
    m_coefs.Point(geometry, mcu / geometry.mcusPerRow, mcu % geometry.mcusPerRow, blocks);
}

// Nothing to do per MCU: the coefficients were decoded directly into m_coefs, and samples are
// produced only in EmitMcus.
void OvkBHJCoefWriteBuffer::PutMcu(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    (void)geometry;
    (void)mcu;
    (void)blocks;
}

void OvkBHJCoefWriteBuffer::Flush(const char* key)
{
    // An end of -1 stands for the last MCU of the frame.
    EmitMcus(key, 0, -1);
}

// Emits MCUs first up to but not including end, with both bounds brought into the frame's range;
// an empty range writes nothing.
bool OvkBHJCoefWriteBuffer::EmitMcus(const char* key, int32_t first, int32_t end)
{
    const int32_t total = m_frameGeometry.TotalMcus();
    if (end < 0 || end > total)
        end = total;
    if (first < 0)
        first = 0;
    OvkBHXferTable table;
    // Without a key, or when Build reports failure, each MCU is drawn at its own position with its
    // blocks unchanged.
    const bool turned = key != nullptr && table.Build(key, total);
    int16_t* blocks[kOvkBHJMaxBlocksPerMcu];
    const int32_t perMcu = m_frameGeometry.BlocksPerMcu();
    for (int32_t a = first; a < end; ++a) {
        GetMcuBlocks(m_frameGeometry, a, blocks);
        int32_t at = a;
        // NextInverse is drawn once per block, in the order Point lists them, so adding, skipping
        // or reordering a call would shift the values for the blocks that follow. The coefficients
        // are read at a, and Entry(a) gives the position where the MCU is drawn.
        if (turned) {
            for (int32_t i = 0; i < perMcu; ++i)
                OvkBHXferTable::RotateBlock(blocks[i], table.NextInverse());
            at = table.Entry(a);
        }
        // The qualified name is needed: this class's own PutMcu is empty, and a plain call would
        // draw nothing.
        OvkBHJCoefWriter::PutMcu(m_frameGeometry, at, blocks);
    }
    return true;
}

// ---------------------------------------------------------------- MCU row

OvkBHJCoefWriteLineBuffer::OvkBHJCoefWriteLineBuffer(const OvkBHJFrameInfo* frame, OvkBHJImageWriter* writer)
    : OvkBHJCoefWriter(frame, writer)
{
    m_frameGeometry.Set(*frame, (1u << frame->componentCount) - 1);
    // The geometry describes the whole frame, but storage covers one MCU row, so the same blocks
    // serve each row in turn.
    m_rows.Allocate(*frame, 64, ovkbhj_coef_writer::McuRowBlockRows);
}

OvkBHJCoefWriteLineBuffer::~OvkBHJCoefWriteLineBuffer() { }

void OvkBHJCoefWriteLineBuffer::GetMcuBlocks(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    // A scan on another grid than the frame's never reaches past the row.
    m_rows.Point(geometry, 0, mcu % geometry.mcusPerRow, blocks);
}

void OvkBHJCoefWriteLineBuffer::WriteColumn(int32_t column)
{
    int16_t* blocks[kOvkBHJMaxBlocksPerMcu];
    // Row 0 is passed because the planes hold just the current MCU row; the picture row comes from
    // m_firstMcu further down.
    m_rows.Point(m_frameGeometry, 0, column, blocks);
    TransformMcu(m_frameGeometry, blocks);
    // The blocks are cleared for the next row while they are in the cache
    // (every block of the row belongs to exactly one MCU column).
    // (Eight stores a block, written out: a call of memset per block cost
    // more, and so did the string store the compiler made of a loop.)
    const int32_t perMcu = m_frameGeometry.BlocksPerMcu();
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = 0; i < perMcu; ++i) {
        // The clearing must come after TransformMcu, which reads these blocks; the samples are
        // already in m_planes by now. GetMcuBlocks does not clear, so coefficients left here would
        // show up in the next row.
        __m128i* block = reinterpret_cast<__m128i*>(blocks[i]);
        _mm_storeu_si128(block, zero);
        _mm_storeu_si128(block + 1, zero);
        _mm_storeu_si128(block + 2, zero);
        _mm_storeu_si128(block + 3, zero);
        _mm_storeu_si128(block + 4, zero);
        _mm_storeu_si128(block + 5, zero);
        _mm_storeu_si128(block + 6, zero);
        _mm_storeu_si128(block + 7, zero);
    }
    // m_firstMcu is the number of the current row's first MCU. In the third row of a 40-wide grid,
    // column 3 is MCU 83, which gives x = 48, y = 32 for 16x16 MCUs.
    const int32_t mcu = m_firstMcu + column;
    const int32_t x = m_frameGeometry.mcuWidth * (mcu % m_frameGeometry.mcusPerRow);
    const int32_t y = m_frameGeometry.mcuHeight * (mcu / m_frameGeometry.mcusPerRow);
    m_writer->PutBlock(x, y, m_frameGeometry.mcuWidth, m_frameGeometry.mcuHeight, m_planes);
}

void OvkBHJCoefWriteLineBuffer::PutMcu(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    // The broken MCU's coefficients stay in the row and reach the writer with
    // it: a writer that keeps one row of pixels (the DIB writer) must not be
    // handed a lone MCU as if it were the row.
    (void)geometry;
    (void)mcu;
    (void)blocks;
}

void OvkBHJCoefWriteLineBuffer::Flush(const char* key)
{
    (void)key;
    // Columns go out from left to right, and m_firstMcu moves on only afterwards because
    // WriteColumn computes its position from it. Each call therefore stands for exactly one MCU
    // row.
    for (int32_t column = 0; column < m_frameGeometry.mcusPerRow; ++column)
        WriteColumn(column);
    m_firstMcu += m_frameGeometry.mcusPerRow;
}

// Passes over a row without output. The position still advances so later rows keep their place,
// and the planes are cleared here because WriteColumn, which normally does it, does not run.
void OvkBHJCoefWriteLineBuffer::SkipRow()
{
    m_firstMcu += m_frameGeometry.mcusPerRow;
    m_rows.Clear();
}

bool OvkBHJCoefWriteLineBuffer::SuspendsPerRow()
{
    return m_writer->SuspendsPerRow();
}

// ---------------------------------------------------------------- one eighth

OvkBHJCoefWriteShrinkBuffer::OvkBHJCoefWriteShrinkBuffer(const OvkBHJFrameInfo* frame, OvkBHJImageWriter* writer)
    : OvkBHJCoefWriterBase(frame, writer)
{
    // One value per block is enough, as each block becomes a single sample and no inverse
    // transform is run.
    m_cells.Allocate(*frame, 1, ovkbhj_coef_writer::BlockRows);
}

OvkBHJCoefWriteShrinkBuffer::~OvkBHJCoefWriteShrinkBuffer() { }

void OvkBHJCoefWriteShrinkBuffer::SetQuantTable(int32_t component, const uint16_t quant[64])
{
    // Only entry 0, the DC step, is kept, since FlushRows uses no other coefficient.
    if (component >= 0 && component < kOvkBHJMaxComponents)
        m_dcQuant[component] = quant[0];
}

void OvkBHJCoefWriteShrinkBuffer::GetMcuBlocks(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    // Neighbouring blocks are one int16_t apart here, so a caller may write only index 0 of each
    // block; index 1 would already be another block's cell.
    m_cells.Point(geometry, mcu / geometry.mcusPerRow, mcu % geometry.mcusPerRow, blocks);
}

void OvkBHJCoefWriteShrinkBuffer::PutMcu(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    (void)geometry;
    (void)mcu;
    (void)blocks;
}

void OvkBHJCoefWriteShrinkBuffer::Flush(const char* key)
{
    (void)key;
    FlushRows(m_frame->mcuRows);
}

// Writes the top mcuRows MCU rows in a single PutRows call that starts at the picture's top, so a
// later call with a larger count draws the earlier rows again.
void OvkBHJCoefWriteShrinkBuffer::FlushRows(int32_t mcuRows)
{
    using namespace ovkbhj_coef_writer;
    const OvkBHJFrameInfo& f = *m_frame;
    if (mcuRows > f.mcuRows)
        mcuRows = f.mcuRows;
    // One sample per block at the finest sampling: 40 MCUs with maxH = 2 give 80 samples for 640
    // pixels.
    const int64_t width = static_cast<int64_t>(f.mcusPerRow) * f.maxH;
    const int64_t height = static_cast<int64_t>(mcuRows) * f.maxV;
    // No row reached (a first scan refused as a whole): nothing to write.
    if (width <= 0 || height <= 0)
        return;
    // Limits a plane to 2^30 samples, or 4 GiB of int32_t. With both sides at least 1, it also
    // means width and height fit the int32_t casts in the PutRows call.
    if (width * height > (int64_t(1) << 30))
        NoMemory();
    const size_t samples = static_cast<size_t>(width * height);
    // Planes for three components at least, so that a writer of any colour
    // kind reads defined samples; missing components stay 0.
    const int32_t planes = f.componentCount > 3 ? f.componentCount : 3;
    int32_t* plane[kOvkBHJMaxComponents] = {};
    for (int32_t c = 0; c < planes; ++c) {
        plane[c] = new (std::nothrow) int32_t[samples];
        if (plane[c] == nullptr) {
            // The planes are raw arrays, so those already allocated are deleted before NoMemory
            // throws.
            for (int32_t i = 0; i < c; ++i)
                delete[] plane[i];
            NoMemory();
        }
        memset(plane[c], 0, samples * sizeof(int32_t));
    }
    for (int32_t c = 0; c < f.componentCount; ++c) {
        const OvkBHJComponentInfo& ci = f.components[c];
        const int32_t hf = ci.hUpsample > 0 ? ci.hUpsample : 1;
        const int32_t vf = ci.vUpsample > 0 ? ci.vUpsample : 1;
        const int64_t across = BlocksAcross(f, c);
        const int64_t down = static_cast<int64_t>(mcuRows) * f.v[c];
        const int64_t q = m_dcQuant[c];
        for (int64_t cy = 0; cy < down; ++cy)
            for (int64_t cx = 0; cx < across; ++cx) {
                // A DC value alone yields q * DC / 8 per sample; dividing by 2 instead leaves the
                // result four times larger, the scale the colour conversion removes with y >> 2.
                // For q = 16 and DC = 10 the sample is 80, which becomes 20 + 128 = 148.
                const int32_t s = static_cast<int32_t>(q * m_cells.plane[c][cy * across + cx] / 2);
                for (int32_t dy = 0; dy < vf; ++dy) {
                    const int64_t y = cy * vf + dy;
                    // Repeated samples that would fall below the plane or right of it are dropped.
                    // With hf = 2, cell 3 fills columns 6 and 7.
                    if (y >= height)
                        break;
                    int32_t* row = plane[c] + y * width;
                    for (int32_t dx = 0; dx < hf; ++dx) {
                        const int64_t x = cx * hf + dx;
                        if (x < width)
                            row[x] = s;
                    }
                }
            }
    }
    // If the writer throws, the planes are deleted before the exception travels on. They are also
    // deleted right after a normal return, so the writer must not keep the pointers.
    try {
        m_writer->PutRows(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), plane);
    } catch (...) {
        for (int32_t c = 0; c < planes; ++c)
            delete[] plane[c];
        throw;
    }
    for (int32_t c = 0; c < planes; ++c)
        delete[] plane[c];
}
