#ifndef OVKBHJYCBCR422DECODER_H
#define OVKBHJYCBCR422DECODER_H
// The fast decoder of one baseline scan: every MCU goes from entropy-coded
// bits to target pixels in one step (its own block decoders, a reduced
// inverse DCT, colour conversion and the row routine that writes the MCU),
// without coefficient planes or image writers in between. It takes grey
// frames and interleaved YCbCr frames of four sampling layouts (H2V1, H1V2,
// H2V2, H1V1), writes a 24-bit top-down DIB or a 32-bit image buffer, and
// gives the picture at 1/1, 1/2, 1/4 or 1/8 of its size.
//
// Calling order (OvkBHJPEGDecoder::DecodeToTarget): construct, Setup, Run;
// the object lives until the decoder replaces or deletes it. One calling
// thread. A full-size decode of a large picture into an image buffer, when
// no other such decode runs, splits over two threads (OvkBHJYCbCrPipeline.cpp):
// the caller decodes the bits of each MCU into a ring of coefficient blocks,
// the process's one helper thread transforms and writes them in the same
// order; the target gets the same pixels either way, and Run returns only
// once the helper is done with it.
#include <memory>
#include <stdint.h>

#include "OvkBHJCoefWriter.h"
#include "OvkBHJHeaderInfo.h"
#include "OvkBHJHuffman.h"
#include "OvkBHJReadBuffer.h"
#include "OvkZGeometry.h"
#include "OvkZTccb.h"

class OvkBHJPEGDecoder;
class OvkZDIB;
class OvkZTccbSequential;

// Sampling layouts the fast decoder takes.
enum OvkBHJFastLayout : int32_t {
    kOvkBHJLayoutNone = -1,
    kOvkBHJLayoutH2V1 = 0,
    kOvkBHJLayoutH1V2 = 1,
    kOvkBHJLayoutH2V2 = 2,
    kOvkBHJLayoutH1V1 = 3,
    kOvkBHJLayoutGrey = 10,
};

class OvkBHJYCbCr422Decoder {
public:
    // Dequantisation table (OvkBHJIDCT::scaledQuant), coefficients and
    // samples, all 64 values in natural order.
    typedef void (*IdctFunc)(const int32_t* quant, const int16_t* coef, int16_t* samples);

    OvkBHJYCbCr422Decoder();
    // Runs Finish and frees what the object owns.
    virtual ~OvkBHJYCbCr422Decoder();
    OvkBHJYCbCr422Decoder(const OvkBHJYCbCr422Decoder&) = delete;
    OvkBHJYCbCr422Decoder& operator=(const OvkBHJYCbCr422Decoder&) = delete;

    // Binds the object to one scan and one target: the marker reader
    // positioned at the entropy-coded data, the scan record and the frame
    // state (none owned, all must outlive Run), the decoder's four DC and four
    // AC tables, the span of coefficients kept (8, 6, 4, 2 or 0 for the DC
    // alone), the DIB (used when not null; reshaped to the padded output
    // size) or else the image buffer of 4-byte pixels, the scale (1, 2, 4 or
    // 8), the progress object (may be null) and whether three components
    // are YCbCr whatever the frame's colour kind. False when the layout,
    // the span, the scale, the scan's components or tables, or the target
    // cannot serve; nothing is decoded then.
    bool Setup(OvkBHJReadBuffer* source, const OvkBHJScanInfo* scan, OvkBHJFrameInfo* frame,
               const OvkBHJHuffmanTable* dcTables, const OvkBHJHuffmanTable* acTables, int32_t span, OvkZDIB* dib,
               OvkZTccb* tccb, int32_t scale, OvkBHJPEGDecoder* progress, bool forceYCbCr);
    // Decodes the whole scan into the target and hands the pending marker
    // back to the marker reader. True when every MCU decoded without error
    // and the progress object never asked to stop. A marker that ends the
    // data before the scan does is thrown (OvkBHJXMARKER).
    bool Run();
    // Releases the tile in hand, closes the row writer, extends the image
    // buffer's image rectangle and answers the written rectangle.
    OvkZRect Finish();

    int32_t GetLayout() const { return m_layout; }
    int32_t GetOutputWidth() const { return m_outWidth; }
    int32_t GetOutputHeight() const { return m_outHeight; }
    int32_t GetSpan() const { return m_span; }
    int32_t GetScale() const { return m_scale; }
    // Whether the progress object stopped the last Run.
    bool WasCancelled() const { return m_cancelled; }
    // Whether the last Run handed transforms and writes to the helper thread.
    bool WasPipelined() const { return m_pipelined; }

    // The pictures whose decode is split (process-wide): at least minPixels
    // output pixels (0: any; -1: none), with a ring of ringBytes (0: the
    // default, 512 KB; rounded up to a power of two, never less than four of
    // the longest MCU records). For
    // tests; any thread, between decodes.
    static void SetPipelineLimits(int64_t minPixels, int32_t ringBytes);
    // A function asked before each split (null: none; process-wide): a
    // Run splits only when it answers true. The engine's start sets one that
    // answers false while the start's preparation of blocks runs on the other
    // cores (measured: a split open then took longer, not less).
    static void SetSplitGate(bool (*mayStart)());
    // Runs split so far in the process.
    static int64_t GetPipelinedRuns();
    static const int64_t kPipelineMinPixels = 2000000;
    // Starts the helper thread and makes its ring ready in the background
    // (the library's start), so that the first split decode pays for
    // neither; nothing when it runs or cannot start.
    static void StartHelper();
    // Ends the helper thread (waiting for it) and frees its ring: the
    // library's shutdown. A later decode starts it again when it needs it.
    static void StopHelper();
    // The ring and hand-over of a split Run (folder-internal:
    // OvkBHJYCbCrPipe.h).
    struct Pipe;
    // Chooses the table conversion (false) or, where a row routine has one,
    // the vector conversion (true, the default on processors with the vector
    // unit). Call after Setup.
    void UseVectorPath(bool on);

    // The reduced inverse DCTs: the top-left n x n coefficients to 64
    // samples. Each uses SSE2 when the vector path is available; the
    // portable forms give the same samples.
    static void Idct8(const int32_t* quant, const int16_t* coef, int16_t* samples);
    static void Idct6(const int32_t* quant, const int16_t* coef, int16_t* samples);
    static void Idct4(const int32_t* quant, const int16_t* coef, int16_t* samples);
    static void Idct2(const int32_t* quant, const int16_t* coef, int16_t* samples);
    static void Idct8Portable(const int32_t* quant, const int16_t* coef, int16_t* samples);
    static void Idct6Portable(const int32_t* quant, const int16_t* coef, int16_t* samples);
    static void Idct4Portable(const int32_t* quant, const int16_t* coef, int16_t* samples);
    static void Idct2Portable(const int32_t* quant, const int16_t* coef, int16_t* samples);
    // The transform of a span (8, 6, 4 or 2) with a dequantisation table
    // whose entries all fit 16 bits, given as 16-bit values (the decoder
    // takes it when its tables allow): the samples of the forms above.
    static void IdctNarrow(int32_t span, const int16_t* quant, const int16_t* coef, int16_t* samples);

    // One pixel of each conversion (bytes blue, green, red), for checks.
    static void TablePixel(int32_t y, int32_t cb, int32_t cr, uint8_t* bgr);
    static void VectorPixel(int32_t y, int32_t cb, int32_t cr, uint8_t* bgr);
    static uint8_t GreyFull(int32_t s);
    static uint8_t GreyEighth(int32_t v);
    // n pixels of a conversion into Bpp-byte pixels (alpha 255 with 4), with
    // one chroma sample for every rep pixels (1 or 2); sse2 picks the vector
    // unit's form, which gives the same bytes as the portable one.
    static void ConvertTable(const int16_t* y, const int16_t* cb, const int16_t* cr, int32_t n, int32_t rep,
                             int32_t bpp, uint8_t* out, bool sse2);
    static void ConvertVector(const int16_t* y, const int16_t* cb, const int16_t* cr, int32_t n, int32_t rep,
                              int32_t bpp, uint8_t* out, bool sse2);

    // The block decoders, public for the tests: block filled as far as the
    // span needs, the component's DC prediction updated. Throw OvkBHError.
    void DecodeBlock8(int16_t* block, int32_t component);
    void DecodeBlock6(int16_t* block, int32_t component);
    void DecodeBlock4(int16_t* block, int32_t component);
    void DecodeBlock2(int16_t* block, int32_t component);
    void DecodeBlockDc(int16_t* block, int32_t component);

private:
    typedef void (OvkBHJYCbCr422Decoder::*RowRoutine)(int32_t k, int32_t j);
    typedef void (OvkBHJYCbCr422Decoder::*BlockDecoder)(int16_t* block, int32_t component);
    typedef bool (OvkBHJYCbCr422Decoder::*McuLoop)();
    // A transform of a span over a 32-bit or a 16-bit table.
    typedef void (*TransformKernel)(const void* quant, const int16_t* coef, int16_t* samples);
    static TransformKernel ChooseTransform(int32_t span, bool narrow, bool vector);

    // Setup's steps.
    int32_t ChooseLayout(const OvkBHJFrameInfo& frame, bool forceYCbCr) const;
    bool BindComponents(const OvkBHJScanInfo& scan, const OvkBHJFrameInfo& frame, const OvkBHJHuffmanTable* dcTables,
                        const OvkBHJHuffmanTable* acTables);
    bool SetupDib(OvkZDIB* dib);
    bool SetupTccb(OvkZTccb* tccb);
    bool AllocateEighthRows(bool pixelRows);
    bool Fail();

    // The MCU loops: one body over the blocks of each layout.
    bool DecodeMcusGrey();
    bool DecodeMcusTwoLuma();
    bool DecodeMcusFourLuma();
    bool DecodeMcusOneLuma();
    template <int Blocks> bool DecodeMcus();
    // The split decode (OvkBHJYCbCrPipeline.cpp): the helper's loop over
    // the published MCUs (transform and row routine), and the check that a
    // Run may split.
    bool MayPipeline() const;
    template <int Blocks> void PipeWork(Pipe* pipe);
    template <int Blocks> static void PipeJob(void* decoder, Pipe* pipe);
    // The restart marker due after MCU n (any other marker is thrown);
    // answers the realigned n.
    int32_t AtRestartBoundary(int32_t n);
    void ResetPredictions();
    void ResetBits();

    template <int Span> void DecodeBlockSpan(int16_t* block, int32_t component);
    // The block's coefficients (the DC first, then the kept AC ones in
    // zigzag order) handed to out.Put(natural position, value), nothing for
    // the zero ones: into a cleared block, or as the split decode's list.
    template <int Span, class Out> void DecodeCoefficients(Out& out, int32_t component);
    struct DenseCoefficients {
        int16_t* block;  // not owned
        void Put(int32_t at, int16_t value) { block[at] = value; }
    };
    struct SparseCoefficients {
        int16_t* entries;  // not owned: pairs of position and value
        int32_t count = 0;
        void Put(int32_t at, int16_t value)
        {
            entries[2 * count] = static_cast<int16_t>(at);
            entries[2 * count + 1] = value;
            ++count;
        }
    };

    // Row routines (OvkBHJYCbCrRows.cpp): one body for every layout, scale
    // and target, chosen once by Setup.
    static RowRoutine ChooseRowRoutine(bool dib, int32_t layout, int32_t scale);
    template <bool Dib, int Layout, int Scale> void PutMcu(int32_t k, int32_t j);
    template <bool Dib, int Layout> void PutEighth(int32_t k, int32_t j);
    // The MCU's top-left pixel in the target and the row stride; false when
    // the tile cannot be had.
    template <bool Dib> bool Locate(int32_t x, int32_t y, uint8_t** pixel);
    // Holds the tile row of the tile at (column, row) locked for writing
    // (the tile row in hand is let go first); false when that tile cannot
    // be had.
    bool TakeTile(int32_t column, int32_t row);
    // Lets go of the tile row in hand: a tile no MCU reached is left as it
    // was, and the MCUs of an uncleared tile that were never written (a
    // data error, a cut-short file) are cleared first.
    void ReleaseRow();
    void AddWrittenRect(int32_t x, int32_t y);
    // One output row of 1/8 pixels into row y of the target.
    void PutEighthRow(int32_t y, const int16_t* ys, const int16_t* cbs, const int16_t* crs, int32_t n, int32_t rep);

    // Bits and tables.
    std::unique_ptr<OvkBHJReadBitBuffer> m_bits;
    OvkBHJReadBuffer* m_source = nullptr;    // not owned
    const OvkBHJScanInfo* m_scan = nullptr;  // not owned
    OvkBHJFrameInfo* m_frame = nullptr;      // not owned
    OvkBHJPEGDecoder* m_progress = nullptr;  // not owned
    const OvkBHJHuffmanTable* m_dc[3] = {};  // not owned
    const OvkBHJHuffmanTable* m_ac[3] = {};  // not owned
    int32_t m_prediction[3] = {};
    OvkBHJRestartState m_restart;
    OvkBHJIDCT m_idct[3];  // the prescaled dequantisation table of each component
    int16_t m_dcQuant[3] = {};
    alignas(16) int16_t m_quant16[3][64] = {};  // the tables as 16-bit values where they fit
    TransformKernel m_kernel[3] = {};           // per component: the span's transform over its table
    const void* m_kernelQuant[3] = {};

    // The blocks of one MCU.
    alignas(16) int16_t m_coef[6][64] = {};
    alignas(16) int16_t m_samples[6][64] = {};
    int32_t m_blockComponent[6] = {};

    bool m_vector = false;
    bool m_vectorRows = false;  // the row routines' vector conversion in use
    bool m_cancelled = false;
    bool m_pipelined = false;

    // Geometry.
    int32_t m_layout = kOvkBHJLayoutNone;
    int32_t m_span = -1;
    int32_t m_scale = -1;
    int32_t m_outWidth = -1;
    int32_t m_outHeight = -1;
    int32_t m_mcuWidth = -1;
    int32_t m_mcuHeight = -1;
    int32_t m_mcusPerRow = 0;
    int32_t m_mcuRows = 0;

    // Target.
    bool m_toDib = false;
    int32_t m_stride = 0;  // bytes from one target row to the next
    OvkZRect m_written;
    OvkZDIB* m_dib = nullptr;    // not owned
    OvkZTccb* m_tccb = nullptr;  // not owned
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    // The tile row in hand (-1: none): each tile of the MCU grid's width
    // locked for writing at once (a frame null where it could not be had),
    // whether it came uncleared, and per MCU of the row whether it was
    // written (m_mcusPerRow for each of the tile's MCU rows).
    int32_t m_lockedRow = -1;
    int32_t m_rowTiles = 0;
    std::unique_ptr<OvkZTccbTileWrite[]> m_rowLocks;
    std::unique_ptr<uint8_t[]> m_rowUncleared;
    std::unique_ptr<uint8_t[]> m_rowPut;
    OvkZTccbSequential* m_sequential = nullptr;  // owned by the buffer until DeleteSequential
    int32_t m_rowsWritten = 0;                   // 1/8 rows written so far

    // 1/8: one row of DC values per block of the MCU, two rows of pixels.
    std::unique_ptr<int16_t[]> m_dcRows[6];
    std::unique_ptr<uint32_t[]> m_pixelRows[2];

    // Operation slots.
    RowRoutine m_rowRoutine = nullptr;
    BlockDecoder m_blockDecoder = nullptr;
    IdctFunc m_transform = nullptr;
    McuLoop m_mcuLoop = nullptr;
    int32_t m_blocksPerMcu = 0;
};

#endif
