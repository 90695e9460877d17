#ifndef OVKBHJCOEFWRITER_H
#define OVKBHJCOEFWRITER_H
// Coefficient sinks of the JPEG decoder and the inverse DCT. The scan loop
// asks a sink where the blocks of each MCU go, the block decoders fill them,
// and the sink transforms them into sample planes for an image writer:
// at once per MCU (OvkBHJCoefWriter), per MCU row (OvkBHJCoefWriteLineBuffer),
// for the whole picture at the end (OvkBHJCoefWriteBuffer, progressive
// frames) or as a one-eighth picture from the DC coefficients alone
// (OvkBHJCoefWriteShrinkBuffer).
//
// Samples are signed 32-bit values at four units per 8-bit level with the
// level shift removed: a sample s stands for s / 4 + 128. Neither the level
// shift nor any clamping happens here.
#include <stdint.h>

#include "OvkBHJHeaderInfo.h"

class OvkBHJImageWriter;

// Dequantisation and the integer inverse DCT of one component.
class OvkBHJIDCT {
public:
    OvkBHJIDCT() { }
    virtual ~OvkBHJIDCT() { }

    // The prescaled table: entry (r, c) = trunc(q(r, c) x s_c x s_r x 128)
    // with the AAN factors s_0 = 1, s_k = cos(k pi / 16) sqrt 2 at
    // single-precision accuracy.
    void SetQuantTable(const uint16_t quant[64]);
    // Dequantises and transforms one block of 64 coefficients (natural
    // order) into 8 rows of 8 samples, stride samples apart. Uses the vector
    // form when the processor has it; both give the same samples.
    void Transform(const int16_t* coef, int32_t* out, int32_t stride) const;
    void TransformPortable(const int16_t* coef, int32_t* out, int32_t stride) const;
    void TransformVector(const int16_t* coef, int32_t* out, int32_t stride) const;

    // Kept at 32 bits: a quantiser above 133 times the largest AAN factors
    // does not fit 16 bits.
    int32_t scaledQuant[64] = {};
    // Whether every entry fits 16 bits (the vector form's fast multiply),
    // and the entries as 16 bits when they do.
    bool quantFits16 = true;
    alignas(16) int16_t scaledQuant16[64] = {};
};

// The MCU layout of one scan. For a scan of all frame components the frame's
// grid; for a one-component scan one block per MCU on that component's own
// block grid. Components outside the scan have 0 x 0 blocks.
struct OvkBHJScanGeometry {
    int32_t componentCount = 0;                  // frame components
    int32_t blocksH[kOvkBHJMaxComponents] = {};  // blocks per MCU across, per component
    int32_t blocksV[kOvkBHJMaxComponents] = {};
    int32_t mcusPerRow = 0;
    int32_t mcuRows = 0;
    int32_t maxH = 0;  // of the frame
    int32_t maxV = 0;
    int32_t mcuWidth = 0;  // pixels an MCU covers
    int32_t mcuHeight = 0;

    // The geometry of a scan of the frame with the component mask.
    void Set(const OvkBHJFrameInfo& frame, uint32_t componentMask);
    // Blocks of one MCU, all components.
    int32_t BlocksPerMcu() const;
    int32_t TotalMcus() const { return mcusPerRow * mcuRows; }
};

// The zero-filled coefficient planes of a sink, one per frame component, in
// blocks of cellSize values (64 coefficients, or one DC cell), laid out as
// block rows of (MCUs per row x H) blocks. Owns the planes.
class OvkBHJCoefPlanes {
public:
    OvkBHJCoefPlanes() { }
    ~OvkBHJCoefPlanes();
    OvkBHJCoefPlanes(const OvkBHJCoefPlanes&) = delete;
    OvkBHJCoefPlanes& operator=(const OvkBHJCoefPlanes&) = delete;

    // Planes of blockRows(c) block rows each (all or none; OvkBHJXERR 4101
    // when memory is refused or a plane would exceed the sink limit).
    void Allocate(const OvkBHJFrameInfo& frame, int32_t cellSize,
                  int64_t (*blockRows)(const OvkBHJFrameInfo&, int32_t));
    // One pointer per block of the MCU at (row, column) of the geometry's
    // grid, component by component; indexes past a plane stay on its last
    // block.
    void Point(const OvkBHJScanGeometry& geometry, int64_t row, int32_t column, int16_t** blocks) const;
    // Zeroes every plane.
    void Clear();

    int16_t* plane[kOvkBHJMaxComponents] = {};
    int64_t blocks[kOvkBHJMaxComponents] = {};  // blocks of each plane
    int64_t across[kOvkBHJMaxComponents] = {};  // blocks of a block row
    int32_t cellSize = 64;
};

// The sink interface. The frame record and the image writer are borrowed.
class OvkBHJCoefWriterBase {
public:
    OvkBHJCoefWriterBase(const OvkBHJFrameInfo* frame, OvkBHJImageWriter* writer) : m_frame(frame), m_writer(writer) { }
    virtual ~OvkBHJCoefWriterBase() { }
    OvkBHJCoefWriterBase(const OvkBHJCoefWriterBase&) = delete;
    OvkBHJCoefWriterBase& operator=(const OvkBHJCoefWriterBase&) = delete;

    // The quantisation table (natural order) of a component for this scan.
    virtual void SetQuantTable(int32_t component, const uint16_t quant[64]) = 0;
    // One pointer per block of MCU j of the scan, component by component,
    // block rows top to bottom, blocks left to right.
    virtual void GetMcuBlocks(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks) = 0;
    // MCU j as far as it was decoded (a marker met inside it).
    virtual void PutMcu(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks) = 0;
    // The end of the picture (or of an MCU row); a key text turns scrambled
    // blocks back (whole-picture sink).
    virtual void Flush(const char* key) { (void)key; }
    // Writes MCUs first to end - 1 of the frame (end -1: all); false when the
    // sink keeps no coefficients.
    virtual bool EmitMcus(const char* key, int32_t first, int32_t end)
    {
        (void)key;
        (void)first;
        (void)end;
        return false;
    }
    // Whether a finished MCU row waits for Flush.
    virtual bool RowReady() { return false; }
    // Whether the decoder must stop after each MCU row (rows pulled one by one).
    virtual bool SuspendsPerRow() { return false; }

    OvkBHJImageWriter* GetWriter() const { return m_writer; }

protected:
    const OvkBHJFrameInfo* m_frame;  // not owned
    OvkBHJImageWriter* m_writer;     // not owned
};

// The transforming sink: each MCU is transformed at once into four sample
// planes of 640 samples and handed to the writer's PutRows. Blocks live in
// the caller's MCU block area.
class OvkBHJCoefWriter : public OvkBHJCoefWriterBase {
public:
    enum { kPlaneSamples = kOvkBHJMaxMcuSamples };

    // Throws OvkBHJXERR 4101 when the planes cannot be had.
    OvkBHJCoefWriter(const OvkBHJFrameInfo* frame, OvkBHJImageWriter* writer);
    ~OvkBHJCoefWriter() override;

    void SetQuantTable(int32_t component, const uint16_t quant[64]) override;
    // Zeroes the blocks of the caller's array (it already points at them).
    void GetMcuBlocks(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    void PutMcu(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    // Replicates an 8 x 8 block of samples hf times across and vf down into
    // the plane at out, stride samples per row.
    // Uses the vector form for 2 x 1 and 2 x 2 when the processor has it;
    // both forms write the same samples. The vector form reads samples
    // 16-byte aligned.
    virtual void Upsample(const int32_t* samples, int32_t* out, int32_t hf, int32_t vf, int32_t stride);
    static void UpsamplePortable(const int32_t* samples, int32_t* out, int32_t hf, int32_t vf, int32_t stride);
    static void UpsampleVector(const int32_t* samples, int32_t* out, int32_t vf, int32_t stride);

protected:
    // Transforms the blocks of one MCU of the geometry into the planes
    // (planes of components outside it are zeroed).
    void TransformMcu(const OvkBHJScanGeometry& geometry, int16_t** blocks);

    OvkBHJIDCT m_idct[kOvkBHJMaxComponents];
    int32_t* m_planes[kOvkBHJMaxComponents] = {};  // owned, one allocation
    int32_t* m_planeMemory = nullptr;
    bool m_planeClear[kOvkBHJMaxComponents] = {};  // plane all zero since TransformMcu cleared it
};

// The whole-picture sink of progressive frames: one zero-filled coefficient
// plane per component, transformed when flushed or asked for MCUs.
class OvkBHJCoefWriteBuffer : public OvkBHJCoefWriter {
public:
    // Throws OvkBHJXERR 4101 when the planes cannot be had.
    OvkBHJCoefWriteBuffer(const OvkBHJFrameInfo* frame, OvkBHJImageWriter* writer);
    ~OvkBHJCoefWriteBuffer() override;

    void GetMcuBlocks(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    void PutMcu(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    void Flush(const char* key) override;
    bool EmitMcus(const char* key, int32_t first, int32_t end) override;

    // The frame's MCU grid (all components) and the blocks of MCU j of it,
    // for a caller that works on the kept coefficients (the transcoder).
    const OvkBHJScanGeometry& FrameGeometry() const { return m_frameGeometry; }
    void GetFrameMcu(int32_t mcu, int16_t** blocks) { GetMcuBlocks(m_frameGeometry, mcu, blocks); }

private:
    OvkBHJScanGeometry m_frameGeometry;
    OvkBHJCoefPlanes m_coefs;
};

// The MCU-row sink of sequential frames: one MCU row of coefficients,
// transformed and handed to the writer's PutBlock per MCU when flushed.
class OvkBHJCoefWriteLineBuffer : public OvkBHJCoefWriter {
public:
    // Throws OvkBHJXERR 4101 when the planes cannot be had.
    OvkBHJCoefWriteLineBuffer(const OvkBHJFrameInfo* frame, OvkBHJImageWriter* writer);
    ~OvkBHJCoefWriteLineBuffer() override;

    void GetMcuBlocks(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    void PutMcu(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    // Transforms the buffered row, clearing it for the next one.
    void Flush(const char* key) override;
    bool RowReady() override { return true; }
    bool SuspendsPerRow() override;
    // Passes over the buffered row without writing it (a row that no data
    // reached), clearing it for the next one.
    void SkipRow();

    int32_t GetFirstMcu() const { return m_firstMcu; }

private:
    // Transforms MCU column c of the buffered row and hands it to PutBlock.
    void WriteColumn(int32_t column);

    OvkBHJScanGeometry m_frameGeometry;
    OvkBHJCoefPlanes m_rows;  // one MCU row
    int32_t m_firstMcu = 0;
};

// The one-eighth sink: one DC cell per block; the flush builds the reduced
// picture ((MCUs per row x maxH) x (MCU rows x maxV) samples) and hands it to
// the writer's PutRows once.
class OvkBHJCoefWriteShrinkBuffer : public OvkBHJCoefWriterBase {
public:
    // Throws OvkBHJXERR 4101 when the cells cannot be had.
    OvkBHJCoefWriteShrinkBuffer(const OvkBHJFrameInfo* frame, OvkBHJImageWriter* writer);
    ~OvkBHJCoefWriteShrinkBuffer() override;

    void SetQuantTable(int32_t component, const uint16_t quant[64]) override;
    void GetMcuBlocks(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    void PutMcu(const OvkBHJScanGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    // Throws OvkBHJXERR 4101 when the picture's planes cannot be had.
    void Flush(const char* key) override;
    // The picture of the first MCU rows only (rows that data reached).
    void FlushRows(int32_t mcuRows);

private:
    int32_t m_dcQuant[kOvkBHJMaxComponents] = {};
    OvkBHJCoefPlanes m_cells;
};

#endif
