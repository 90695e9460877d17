#ifndef OVKFDEVELOP_H
#define OVKFDEVELOP_H
// The development pipeline: turns rows of camera sensor samples into
// developed colour rows through a chain of development stages, each a filter
// of the filter protocol, linked to its source by a pull step of the
// pipeline. The parameter block (OvkFDevelopParamBlock) decides which stages
// exist and what each is given.
//
// Rows between the stages (channels 0 blue, 1 green, 2 red; samples linear,
// 0 .. 4087, larger values possible between stages):
//   48 bits   three u16: the raw rows (the raw value in all three channels)
//             and every row up to the demosaic step;
//   112 bits  OvkFDevelopPixel (OvkFDevelopDemosaic.h): out of the direction
//             pass, the demosaic stage, the refinement passes and NR;
//   64 bits   four u16: from the narrowing after NR to the output;
//   80 bits   as 64 with a fifth sample: from OvkFDevelopDGC to OvkFDevelopAVGC.
// The colour filter array has red at even rows and even columns, blue at odd
// rows and odd columns, green elsewhere; every stage counts its own rows, so
// every stage must see every row of the picture from the first.
//
// Data flow at full size (absent stages are skipped): raw pull, TMC, defect
// stage, shading, level tables, rescale, pre-sharpening, pre-gamma tables,
// direction pass, demosaic, refinement passes, NR, narrowing to 64 bits, OL
// noise cut, noise cut, colour-matrix step, CC, final sharpening, back from
// luma and colour differences, DGC, AVGC, output. At a reduction n above 1
// each output pixel comes from the top-left 2 x 2 cell of an n x n raw block
// and only the defect stage, the level tables and the colour-matrix step
// take part.
#include <stdint.h>

#include "OvkFBase.h"
#include "OvkFDevelopParamBlock.h"
#include "OvkFGamma.h"
#include "OvkZConvertParam64to32.h"
#include "OvkZObject.h"

// The stages a pipeline can build.
enum class OvkFDevelopStage : int32_t {
    TMC,           // OvkFDevelopTMC: first raw stage (48 -> 48, raw size)
    Defect,        // OvkFDevelopDefect: sensor calibration (48 -> 48, raw size)
    DefectOVK,     // OvkFDevelopDefectOVK: listed defective pixels (48 -> 48, raw size)
    Shading,       // OvkFDevelopST (48 -> 48)
    Rescale,       // OvkFDevelopRS (48 -> 48)
    PreSharp,      // OvkFSharp before the demosaic step (48 -> 48)
    RDDirection,   // OvkFDevelopRD_DIR (48 -> 112)
    SP0Direction,  // OvkFDevelopSP0_DIR (48 -> 112)
    RD,            // OvkFDevelopRD (112 -> 112)
    NN,            // OvkFDevelopNN (48 -> 112)
    SP0,           // OvkFDevelopSP0 (112 -> 112)
    BL,            // OvkFDevelopBL (112 -> 112)
    Refine,        // OvkFDevelopRefine (112 -> 112)
    NR,            // OvkFDevelopNR (112 -> 112)
    OLNoiseCut,    // OvkFDevelopOLNoiseCut (64 -> 64)
    NoiseCut,      // OvkFNoiseCut (64 -> 64)
    CC,            // OvkFDevelopCC (64 -> 64)
    Sharp,         // final OvkFSharp, sharpening or smoothing (64 -> 64)
    SmartSharp,    // final OvkFSmartSharp (64 -> 64)
    DGC,           // OvkFDevelopDGC (64 -> 80)
    AVGC,          // OvkFDevelopAVGC (80 -> 64)
    Count
};

// What the pipeline hands the stage table to set up one stage.
struct OvkFDevelopStageRequest {
    OvkFDevelopStage kind;
    OvkFDevelopParamBlock* block;              // the pipeline's own copy; outlives the stage
    const OvkFImageDescription* description;   // the stage's input rows
    OvkFPullFunc pull;                         // the link the stage pulls from
    OvkFDevelopDefectParamBlock* calibration;  // Defect only; not owned
    const OvkFDevelopShotInfo* shotInfo;       // Defect only; null when none
    // A pipeline that develops one band of a taller area: the described
    // rows begin at the area's row bandFirst, the area is areaHeight rows
    // high (both 0 for a whole run). Rescale takes them (SetBand).
    int32_t bandFirst = 0;
    int32_t areaHeight = 0;
};

// The stage table: which stage classes this build holds and how each takes
// its settings from the block. A stage's class adds itself here (a case in
// Create and one in SetUp, OvkFDevelopStages.cpp); tests substitute their
// own table. What SetUp gives each kind, over the stage's own defaults
// (GetDefaultParameter into a local record) where a record is named:
//   TMC         the block's tmcParams as they stand
//   Defect      SetupWithShotInfo(description, null, pull, calibration, shotInfo)
//   DefectOVK   the block's defectList
//   Shading     the block's shadingParams as they stand
//   Rescale     OvkFDevelopRSParams: redScale, blueScale of the block
//   PreSharp    strength = preSharpStrength, sharpen 1, thinSharpen 0, fixedSize 3
//   RDDirection its byte = 0
//   SP0Direction flatThreshold = sp0FlatThreshold
//   RD          threshold = demosaicThreshold, ratioMode = rdRatioMode
//   SP0         threshold = demosaicThreshold, impulseLimit = sp0ImpulseLimit
//   NR          first field = nrLevel
//   NoiseCut    first five fields = noiseCutLevel, noiseCut2 .. noiseCut5
//   Sharp       s0 < 0: strength -s0, sharpen 0, thinSmooth 0, fixedSize 3;
//               s0 > 0: strength s0, fixedSize s1, sharpen 1, thinSharpen 0
//               (s = sharpParams)
//   SmartSharp  first nine fields = sharpParams
//   DGC         first field = dgcParam
//   NN, BL, Refine, OLNoiseCut, CC, AVGC: no record (null)
// Rescale is also given the request's band (OvkFDevelopRS::SetBand) when
// bandFirst or areaHeight is not 0; 35534 when the stage is not an
// OvkFDevelopRS then.
// Setup is always called with a null output description. A stage copies its
// record during Setup: the local record does not outlive the call.
class OvkFDevelopStages {
public:
    virtual ~OvkFDevelopStages() = default;

    // 0 with *stage a new stage of kind (the pipeline owns and deletes it);
    // 35534 when this build has no such stage; 55533 when memory is short.
    virtual OvkZResult Create(OvkFDevelopStage kind, OvkFBase** stage) const;
    // Gives a created stage (its GetParamInfo already called) its settings
    // and sets it up; answers the stage's result.
    virtual OvkZResult SetUp(OvkFBase* stage, const OvkFDevelopStageRequest& request) const;
    // The calibration scan (OvkFDevelopDefect::Scan) of a stage of kind
    // Defect; 35534 for a stage of another class.
    virtual OvkZResult Scan(OvkFBase* stage, const OvkFImageDescription* description, OvkFPullFunc pull, void* context,
                            OvkFDevelopDefectParamBlock* calibration, int32_t mode,
                            const OvkFDevelopShotInfo* shotInfo) const;

    // The library's table.
    static const OvkFDevelopStages& Library();
};

// The colour-matrix step and its way back (in the colour link and the
// after-sharpening link): 3 x 3 colour matrices chosen per pixel by hue
// sector, post-gamma tables, and luma and colour differences (BT.601) for a
// final sharpening that works on luma. Rows of 64-bit pixels, in place.
class OvkFDevelopColorStep {
public:
    // Takes the settings (count held in 0 .. 16; postGamma null when off)
    // and computes the fixed-point coefficients of the one-matrix path.
    // lumaChroma: rows leave as (Y, Cb, Cr, Y) with Cb, Cr signed; fillLuma:
    // the fourth sample takes a luma for OvkFDevelopAVGC.
    void Prepare(const OvkFDevelopParamBlock& block, const OvkFGamma12to12* postGamma, bool lumaChroma, bool fillLuma);
    void Apply(uint16_t* pixels, int32_t count) const;
    // (s0, Cb, Cr, Y) back to blue, green, red; the fourth sample becomes s0.
    // vector: the SSE2 form (four pixels at a time), else the portable one;
    // both give the same samples.
    static void ToBlueGreenRed(uint16_t* pixels, int32_t count, bool vector = true);
    // The SSE2 forms (the default) or the portable ones; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }
    // The luma and colour-difference matrix (rows blue, green, red; columns
    // Y, Cb, Cr), built once and shared.
    static const OvkZMatrix3& LumaChromaMatrix();

private:
    void ApplyFixed(uint16_t* pixels, int32_t count) const;
    void ApplyFloat(uint16_t* pixels, int32_t count) const;
    // No matrix, no post-gamma, luma and colour differences out: four
    // pixels at a time in SSE2, the same double operations as ApplyFloat.
    // Answers the pixels done (a multiple of four).
    int32_t ToLumaChroma4(uint16_t* pixels, int32_t count) const;

    int32_t m_count = 0;
    OvkZMatrix3 m_matrix[OvkFDevelopParamBlock::kMaxMatrices];
    OvkZMatrix3 m_selector[OvkFDevelopParamBlock::kMaxMatrices];
    const OvkFGamma12to12* m_postGamma = nullptr;  // not owned
    bool m_lumaChroma = false;
    bool m_fillLuma = false;
    bool m_fixed = false;  // one matrix, no post-gamma
    bool m_vector = true;
    int32_t m_k[3][3] = {};  // fixed-point coefficients, 13 fractional bits
};

// The pipeline. Calling order: construct (on the heap: the object is large);
// GetParamInfo(null); BuildPipeline; ProcessRow or ProcessRow16 once per
// output row, top to bottom (one of the two for a whole run); End; then
// destroy or build again. One thread at a time.
//
// Bands (SetThreadCount above 1): the developed rows (outputMode 0, full
// size, no calibration block) are split into horizontal bands, each
// developed on a thread of its own by a pipeline of its own whose rows begin
// some rows above the band (kBandOverlap and more; those rows, developed
// without the rows above them, are dropped); every stage's output row depends on a bounded
// window of input rows, so each band's rows are the bytes a single run
// gives. The raw pull is called on the caller's thread only, inside the
// row calls: each pulls at least one raw row, and more while its own row is
// not developed yet, and returns once that row is there. A call waits for
// little more than its own row (the first for the rows above the first
// band's first row), so the caller can report progress and stop between
// rows as with one thread.
class OvkFDevelop : public OvkFBase {
public:
    enum { kMaxRefinePasses = 5, kLevelTableSize = 65536 };
    // Rows developed above a band and dropped: more than the stages' windows
    // reach together, plus half the plain final sharpening's kernel beyond
    // 3 x 3. Bands are at least kMinBandRows rows high; at most kMaxThreads
    // threads.
    enum { kBandOverlap = 32, kMinBandRows = 64, kMaxThreads = 64 };

    OvkFDevelop();
    ~OvkFDevelop() override;
    OvkFDevelop(const OvkFDevelop&) = delete;
    OvkFDevelop& operator=(const OvkFDevelop&) = delete;

    // Version 1 and the block's size (sizeof(OvkFDevelopParamBlock)); makes
    // sure of the shared tone tables and forgets the calibration block.
    OvkZResult GetParamInfo(int32_t* info) override;
    // Measures the red and blue scale factors of the lateral colour
    // correction through a temporary OvkFDevelopRS and writes them into
    // block (an OvkFDevelopParamBlock, required: -1 when null). Answers the
    // stage's result; 35534 when this build has no rescaling stage, 55533
    // without memory.
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;
    // block: a constructed OvkFDevelopParamBlock; takes the defaults. 0.
    OvkZResult GetDefaultParameter(void* block) override;
    // BuildPipeline(description, out, pull, block, null, null).
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    // The next row at 8 bits per channel (blue, green, red, 255) as the
    // block's outputMode asks; outputRow advances only on success.
    OvkZResult ProcessRow(void* context, void* row) override;
    // Ends, aborts and deletes every stage and frees the tables and rows; 0.
    OvkZResult End() override;
    OvkZResult Abort() override { return End(); }
    // 0 for 48, else 35535.
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // Builds the chain. description: the developed rows (48 bits per
    // pixel); out: null or a copy of it; pull: the raw rows (48 bits, width
    // and height times the reduction), called with the context of each
    // ProcessRow; block: null for the defaults, else copied; calibration:
    // the sensor calibration block (not owned, must outlive the run) or
    // null; shotInfo: null or copied. Answers 0; 35530, 35535 for the
    // description; -1 for a size or reduction the rows cannot hold; 55533
    // without memory; 35534 when a stage the block asks for is not in this
    // build; or the first stage's error (nothing stays built then).
    virtual OvkZResult BuildPipeline(const OvkFImageDescription* description, OvkFImageDescription* out,
                                     OvkFPullFunc pull, const OvkFDevelopParamBlock* block,
                                     OvkFDevelopDefectParamBlock* calibration, const OvkFDevelopShotInfo* shotInfo);
    // The calibration scan of a temporary OvkFDevelopDefect over the pulled
    // rows into calibration; the pipeline is not touched. The scan's result,
    // 35534 without such a stage, 55533 without memory.
    virtual OvkZResult ScanDefects(const OvkFImageDescription* description, OvkFPullFunc pull, void* context,
                                   OvkFDevelopDefectParamBlock* calibration, int32_t mode,
                                   const OvkFDevelopShotInfo* shotInfo);
    // The next row at 16 bits per channel (blue, green, red, 65535);
    // outputMode 0 and 1 only (others -1). outputRow advances on every call.
    virtual OvkZResult ProcessRow16(void* context, void* row);

    // Every field to its default; defectList is left as it is.
    static void SetDefaultParamBlock(OvkFDevelopParamBlock* block);
    // Every field copied, curves as point lists (not re-sorted, fewer than
    // two points empty), the defect list with its row index. 0; 55533 when a
    // copy cannot be had (target then partly copied).
    static OvkZResult CopyParamBlock(OvkFDevelopParamBlock* target, const OvkFDevelopParamBlock* source);
    // The three level tables (kLevelTableSize entries each, channel 0 blue)
    // from the block's curves or point lists. 0; 55533 without memory for a
    // working curve.
    static OvkZResult BuildLevelTables(const OvkFDevelopParamBlock& block, uint16_t* const tables[3]);
    // Compresses samples above 4087 of one pixel (channels 0 .. 2) so the
    // largest ends at 4087 and the others keep their order.
    static void CompressHighlights(uint16_t* pixel);
    // Output mode 0 at 8 bits: count 64-bit pixels (already curved when
    // there are output curves), their highlights compressed first when clip
    // (in place), each sample
    // of channels 0 .. 2 through its gamma table (255 above 4087), into out
    // as blue, green, red, 255. vector: the SSE2 form (four pixels at a
    // time), else the portable one; both give the same bytes.
    static void ToEightBits(uint16_t* pixels, int32_t count, bool clip, const OvkFGamma12to8& gamma, uint8_t* out,
                            bool vector = true);

    // The threads later builds develop bands on (held in 1 .. kMaxThreads;
    // 1, the default: every row on the caller's thread). Bands are used
    // when the build's block asks for developed rows (outputMode 0) at full
    // size without a calibration block and the picture has room for two
    // bands or more; else the rows are developed as with 1. The rows are
    // the same either way.
    void SetThreadCount(int32_t threads)
    {
        m_threadCount = threads < 1 ? 1 : threads > kMaxThreads ? kMaxThreads : threads;
    }
    // The bands of the current build (0 when it develops on the caller's
    // thread).
    int32_t GetBandCount() const;
    // The stage table used by later builds (null: the library's); not owned.
    void SetStages(const OvkFDevelopStages* stages)
    {
        m_stages = stages != nullptr ? stages : &OvkFDevelopStages::Library();
    }
    // The copy of the block of the current build.
    const OvkFDevelopParamBlock& GetBlock() const { return m_block; }
    // The level table of channel c after a build (null before).
    const uint16_t* GetLevelTable(int c) const { return m_levelTables[c].GetData(); }
    int32_t GetRefineCount() const { return m_refineCount; }
    int32_t GetOutputRow() const { return m_outputRow; }
    bool IsLumaChroma() const { return m_lumaChroma != 0; }
    // The SSE2 forms of the links and the output (the default) or the
    // portable ones; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

private:
    // A new stage of kind from the table with its GetParamInfo called: 0
    // (the caller owns *stage, also after a failing GetParamInfo), the
    // table's refusal, or 55533.
    OvkZResult NewStage(OvkFDevelopStage kind, OvkFBase** stage) const;
    // Creates, gives settings to and sets up one stage into *slot.
    OvkZResult AddStage(OvkFDevelopStage kind, const OvkFImageDescription& input, OvkFPullFunc link, OvkFBase** slot);
    OvkZResult BuildStages();
    static void DropStage(OvkFBase** stage);

    // The links, one pull step each (context: the pipeline), in data-flow order.
    static OvkZResult LinkRaw(void* self, void* row);
    static OvkZResult LinkAfterTMC(void* self, void* row);
    static OvkZResult LinkReduced(void* self, void* row);
    static OvkZResult LinkLevelled(void* self, void* row);
    static OvkZResult LinkRescaled(void* self, void* row);
    static OvkZResult LinkCFA(void* self, void* row);
    static OvkZResult LinkInterpolation(void* self, void* row);
    template <int32_t pass> static OvkZResult LinkRefine(void* self, void* row);  // input of pass (0 first)
    static OvkZResult LinkNR(void* self, void* row);
    static OvkZResult LinkNarrowed(void* self, void* row);
    static OvkZResult LinkAfterOLNoiseCut(void* self, void* row);
    static OvkZResult LinkColor(void* self, void* row);
    static OvkZResult LinkAfterCC(void* self, void* row);
    static OvkZResult LinkAfterSharp(void* self, void* row);
    static OvkZResult LinkAfterDGC(void* self, void* row);
    static OvkZResult LinkOutput(void* self, void* row);
    OvkZResult PullRefineInput(int32_t pass, void* row);
    OvkZResult Reduce(void* row);

    // Output rows (mode 0 and the inspection views).
    OvkZResult PullDeveloped();
    OvkZResult OutputView8(uint8_t* out);

    // Bands (OvkFDevelopBands.cpp). BuildBands makes the band pipelines
    // after a build (nothing when bands do not apply): 0, or the first
    // band's build error, 55533 without memory. StartBands, at the first
    // output row (wide: 16 bits per channel), starts the threads; false
    // when it found no memory or threads for the bands and dropped them (the
    // caller's chain then develops the rows). PullBandRaw pulls and
    // publishes the next raw row from the caller's pull with context; false
    // when none is left or the pull failed. BandRow delivers output row y
    // once its band has developed it, pulling raw rows meanwhile.
    // StopBands stops and joins the threads and frees the bands.
    struct Bands;
    OvkZResult BuildBands(const OvkFImageDescription& description);
    bool StartBands(bool wide);
    bool PullBandRaw(void* context);
    OvkZResult BandRow(void* context, void* row, bool wide, int32_t y);
    void StopBands();

    OvkFDevelopParamBlock m_block;
    OvkFImageDescription m_description = {};     // the developed rows, 48 bits
    OvkFImageDescription m_rawDescription = {};  // the raw rows: the size times the reduction
    OvkFPullFunc m_rawPull = nullptr;
    // Stages; null when absent. Owned.
    OvkFBase* m_tmcStage = nullptr;
    OvkFBase* m_defectStage = nullptr;  // Defect or DefectOVK
    OvkFBase* m_shadingStage = nullptr;
    OvkFBase* m_rescaleStage = nullptr;
    OvkFBase* m_preSharpStage = nullptr;
    OvkFBase* m_directionStage = nullptr;
    OvkFBase* m_demosaicStage = nullptr;
    int32_t m_refineCount = 0;
    OvkFBase* m_refineStages[kMaxRefinePasses] = {};
    OvkFBase* m_nrStage = nullptr;
    OvkFGamma12to8 m_gamma8;
    OvkZCurveTable m_curve16[3];
    uint16_t m_out16[3][OvkFGamma12to8::kSize] = {};  // m_curve16 rounded, per sample 0 .. 4087
    OvkZTypedBuffer<uint16_t> m_levelTables[3];
    OvkFBase* m_ccStage = nullptr;
    OvkFBase* m_finalSharpStage = nullptr;
    OvkFBase* m_olNoiseCutStage = nullptr;
    OvkFBase* m_noiseCutStage = nullptr;
    OvkFBase* m_dgcStage = nullptr;
    OvkFBase* m_avgcStage = nullptr;
    void* m_pullContext = nullptr;  // the caller's, handed to m_rawPull
    // Row buffers: one 64-bit row, one 112-bit row, one 48-bit row, one raw row.
    OvkZTypedBuffer<uint8_t> m_workRow;
    OvkZTypedBuffer<uint8_t> m_pixelRow;
    OvkZTypedBuffer<uint8_t> m_rgbRow;
    OvkZTypedBuffer<uint8_t> m_rawRow;
    int32_t m_outputRow = 0;
    uint8_t m_preGammaOn = 0;
    OvkFGamma12to12 m_preGammaTables;
    uint8_t m_postGammaOn = 0;
    OvkFGamma12to12 m_postGammaTables;
    OvkFDevelopDefectParamBlock* m_calibration = nullptr;  // not owned
    OvkFDevelopShotInfo m_shotInfo = {};
    bool m_haveShotInfo = false;
    uint8_t m_lumaChroma = 0;
    bool m_vector = true;
    OvkFDevelopColorStep m_color;
    const OvkFDevelopStages* m_stages;  // not owned
    int32_t m_threadCount = 1;
    int32_t m_bandFirst = 0;   // a band pipeline's: the area's row of its first row
    int32_t m_areaHeight = 0;  // a band pipeline's: the area's height (0 for a whole run)
    Bands* m_bands = nullptr;  // owned; null without bands
};

#endif
