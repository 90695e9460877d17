#ifndef OVKBHJCOEFREADER_H
#define OVKBHJCOEFREADER_H
// The JPEG encoder's coefficients: the quantisation request callers fill,
// the coding record the encoder keeps (header, tables, MCU geometry, scan
// script), the integer forward DCT with its rounding quantiser, and the
// store that computes every quantised block of the picture once.
#include <stdint.h>

#include "OvkBHJHeaderInfo.h"
#include "OvkBHJQuantTables.h"

class OvkBHJImageReader;

enum : int32_t {
    kOvkBHJMaxScans = 10,
    kOvkBHJMaxWorkers = 8,  // block-computing threads of one store
};

// One scan of the script: spectral selection, successive approximation and
// the component (-1: all components in frame order).
struct OvkBHJScanScript {
    int32_t Ss = 0;
    int32_t Se = 0;
    int32_t Ah = 0;
    int32_t Al = 0;
    int32_t component = -1;
};

// The encoder's coding record: the header the pixel source fills, then the
// tables, the frame geometry and the scan script. hUpsample and vUpsample
// of the components are divisors (1 or 2); h and v the JPEG factors.
struct OvkBHJCodingInfo : OvkBHJHeaderInfo {
    OvkBHJHuffmanSpec dcDefinitions[kOvkBHJMaxTables];
    OvkBHJHuffmanSpec acDefinitions[kOvkBHJMaxTables];
    int16_t quant[kOvkBHJMaxTables][64] = {};  // scaled tables as written, natural order
    int32_t restartInterval = 0;               // in MCUs, 0 = none
    int32_t scanCount = 0;
    int32_t blocksPerMcu = 0;
    int32_t maxH = 0;
    int32_t maxV = 0;
    int32_t componentBlocks[kOvkBHJMaxComponents] = {};  // H x V
    int32_t h[kOvkBHJMaxComponents] = {};
    int32_t v[kOvkBHJMaxComponents] = {};
    int32_t mcusPerRow = 0;
    int32_t mcuRows = 0;
    OvkBHJScanScript scans[kOvkBHJMaxScans];
    int32_t quantCount = 0;
    int32_t huffmanSets = 0;
};

// Forward DCT and quantiser of one component's table.
class OvkBHJFDCT {
public:
    OvkBHJFDCT();
    virtual ~OvkBHJFDCT() = default;
    // multiplier(u, v) = 1 / (2048 q(u, v) s(u) s(v)) in single precision,
    // the s being the AAN scale factors; table entries of 0 count as 1.
    void SetTable(const int16_t table[64]);
    // The integer AAN transform in place, rows then columns, each product
    // with a constant in 1/256 units truncated toward zero; outputs carry
    // 8 s(u) s(v). Uses SSE2 when the processor has it (same results).
    static void Forward(int32_t block[64]);
    static void ForwardPortable(int32_t block[64]);
    static void ForwardSse2(int32_t block[64]);
    // Per coefficient x times its multiplier in single precision, rounded
    // to the nearest integer (an exact half to the even one) and saturated
    // to 16 bits: the coefficient nearest x / (2048 q s(u) s(v)). The
    // portable and the vector (SSE2) form give the same values.
    void Quantize(const int32_t in[64], int16_t out[64]) const;
    void QuantizePortable(const int32_t in[64], int16_t out[64]) const;
    void QuantizeVector(const int32_t in[64], int16_t out[64]) const;
    // Forward, then Quantize of its outputs (block is left undefined); on
    // the vector path in one pass, the coefficients quantised from the
    // registers they were computed in (the same values).
    void ForwardQuantize(int32_t block[64], int16_t out[64]) const;
    bool UsesVectorPath() const { return m_vector; }
    void SetVectorPath(bool on) { m_vector = on; }
    const float* Multipliers() const { return m_multiplier; }

private:
    alignas(16) float m_multiplier[64] = {};
    bool m_vector = false;  // the processor's MMX bit
};

// Computes blocks from the pixel source: the samples of the block's area,
// reduced to 8 x 8 for a divided component, transformed and quantised.
class OvkBHJCoefReader {
public:
    // The reductions of a divided component.
    enum { kAverage = 1, kEverySecond = 2 };

    // coding and source are not owned.
    OvkBHJCoefReader(const OvkBHJCodingInfo* coding, OvkBHJImageReader* source, int32_t subsampling);
    virtual ~OvkBHJCoefReader() = default;
    OvkBHJCoefReader(const OvkBHJCoefReader&) = delete;
    OvkBHJCoefReader& operator=(const OvkBHJCoefReader&) = delete;

    // The quantised block (column, row) of a component: computed into
    // buffer here; the store answers its own copy. Null when the pixel
    // source failed (its code in *result when result is given).
    virtual const int16_t* GetBlock(int16_t* buffer, int32_t column, int32_t row, int32_t component,
                                    int32_t* result = nullptr);
    // The scan geometry GetMcuBlock uses: H, V and MCUs per row of the
    // scan's grid for a component.
    void SetScanGeometry(int32_t component, int32_t h, int32_t v, int32_t mcusPerRow);
    void GetScanGeometry(int32_t component, int32_t* h, int32_t* v, int32_t* mcusPerRow) const
    {
        *h = m_scanH[component];
        *v = m_scanV[component];
        *mcusPerRow = m_scanMcusPerRow[component];
    }
    // Block b of MCU m: column = H (m mod MCUs per row) + b mod H,
    // row = b / H + (m / MCUs per row) V.
    const int16_t* GetMcuBlock(int16_t* buffer, int32_t component, int32_t mcu, int32_t block);
    OvkBHJFDCT& Transform(int32_t component) { return m_fdct[component]; }
    // The mean reduction of a divided component's area (8 dh wide, 8 dv
    // high, dh and dv 1 or 2, not both 1) to 8 x 8: each pair or square
    // summed and divided truncating toward zero. The SSE2 form gives the
    // same values.
    static void AveragePortable(const int32_t* area, int32_t dh, int32_t dv, int32_t out[64]);
    static void AverageSse2(const int32_t* area, int32_t dh, int32_t dv, int32_t out[64]);

protected:
    // Tells the source the MCU's area when it can convert all three
    // components of one at once (and drops what it holds).
    void ShareAreas();
    // Computes one block into out; 0 or the source's code.
    int32_t ComputeBlock(int32_t column, int32_t row, int32_t component, int16_t* out)
    {
        return ComputeBlockFrom(m_source, column, row, component, out);
    }
    // The same from another source over the same pixels (a partner of the
    // store's): safe on several threads at once, each with its own source.
    int32_t ComputeBlockFrom(OvkBHJImageReader* source, int32_t column, int32_t row, int32_t component,
                             int16_t* out) const;
    // The coding area's shape told to a source (ShareAreas' call).
    void ShareAreasWith(OvkBHJImageReader* source) const;

    const OvkBHJCodingInfo* m_coding;  // not owned
    OvkBHJImageReader* m_source;       // not owned
    OvkBHJFDCT m_fdct[kOvkBHJMaxComponents];
    int32_t m_subsampling;
    int32_t m_scanH[kOvkBHJMaxComponents] = {};
    int32_t m_scanV[kOvkBHJMaxComponents] = {};
    int32_t m_scanMcusPerRow[kOvkBHJMaxComponents] = {};
};

// Every block of the picture, computed at Fill and kept until destruction;
// or, after Stream, each block computed when it is asked for (a single pass
// in block order needs no more, and the picture's blocks never take memory).
// Streaming with workers, threads of the store's own compute whole MCU rows
// ahead, each from its own partner of the source, into a ring of a few rows
// that the asking thread reads in MCU-row order: the same blocks, computed
// on other processors. The workers live from Stream to StopWorkers (or the
// store's destruction, or the next Stream or Fill).
class OvkBHJCoefReadBuffer : public OvkBHJCoefReader {
public:
    OvkBHJCoefReadBuffer(const OvkBHJCodingInfo* coding, OvkBHJImageReader* source, int32_t subsampling);
    ~OvkBHJCoefReadBuffer() override;
    // Allocates and computes every block of every component, row by row.
    // 0; kOvkBHErrNoMemory's negative (-4101) when a block array cannot be
    // had; or the pixel source's first failure. The store is unusable
    // (IsFilled false) after a failure.
    int32_t Fill();
    bool IsFilled() const { return m_filled; }
    // Computes blocks on demand from now on instead of keeping them: each
    // answered block lives until the next GetBlock. A failing source makes
    // GetBlock answer null and keeps its first code for SourceError.
    // With workers above 0, blocks are best asked for in MCU-row order (a
    // single interleaved scan, or the one component's; a walk that goes
    // back starts the workers again from there); when the source
    // has no partner or a thread cannot start, fewer workers or none run
    // (the blocks are the same).
    void Stream(int32_t workers = 0);
    // Stops and joins the workers and frees their sources and ring; the
    // store streams on the asking thread afterwards. Nothing when none run.
    void StopWorkers();
    // Workers running since the last Stream.
    int32_t Workers() const;
    bool IsStreaming() const { return m_streaming; }
    int32_t SourceError() const { return m_sourceError; }
    // The stored (or, streaming, the computed) block; buffer is not used.
    // Null outside the grid, before a successful Fill or Stream, or when the
    // source failed.
    const int16_t* GetBlock(int16_t* buffer, int32_t column, int32_t row, int32_t component,
                            int32_t* result = nullptr) override;
    int32_t Columns(int32_t component) const { return m_columns[component]; }
    int32_t Rows(int32_t component) const { return m_rows[component]; }

private:
    struct Pipeline;
    void SetGrid();
    // Workers from MCU row firstRow on; false when none could start.
    bool StartWorkers(int32_t workers, int32_t firstRow);
    const int16_t* PipelineBlock(int32_t column, int32_t row, int32_t component, int32_t* result);
    // All blocks of count MCU rows from firstRow on, row k's into out[k]
    // (per component, its block rows one after another), MCU column by MCU
    // column; results[k] 0 or the source's first code for row k (a row that
    // failed is left, the others go on).
    void ComputeMcuRows(OvkBHJImageReader* source, int32_t firstRow, int32_t count, int16_t* const* out,
                        int32_t* results) const;

    int32_t m_columns[kOvkBHJMaxComponents] = {};
    int32_t m_rows[kOvkBHJMaxComponents] = {};
    int16_t* m_blocks[kOvkBHJMaxComponents] = {};  // owned, 64 per block, row by row
    bool m_filled = false;
    bool m_streaming = false;
    int32_t m_sourceError = 0;
    alignas(16) int16_t m_streamed[64];  // the last block computed while streaming
    Pipeline* m_pipeline = nullptr;      // owned; the workers while they run
};

#endif
