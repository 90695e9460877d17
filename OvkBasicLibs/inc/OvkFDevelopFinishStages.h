#ifndef OVKFDEVELOPFINISHSTAGES_H
#define OVKFDEVELOPFINISHSTAGES_H
// The development stages after the demosaic step: the zigzag noise
// reduction on develop pixels, and on developed rows (64 bits: blue, green,
// red and a fourth sample; some also 48) the 11-tap low-pass, the colour
// noise cut, the chroma smoothing, the edge-adaptive sharpening with its
// pre-pass, and the luma blend (64 -> 80 bits) with its luma difference
// (80 -> 64). The noise cut and the sharpening also serve the engine as
// filters of their own.
#include <stdint.h>

#include "OvkFBase.h"
#include "OvkFDevelopDemosaic.h"
#include "OvkZObject.h"

// Settings of OvkFDevelopNR: 260 bytes, version 0.
struct OvkFDevelopNRParams {
    enum { kDiagonalsOff = 2147483647 };
    int32_t nrMode = 3;            // 1 colour-aware, 2 plain, 3 colour-aware then plain along rows; else rows only
    int32_t nrLineLevel = 15;      // threshold of the passes along rows and columns
    int32_t nrDiagonalLevel = 15;  // threshold of the diagonal passes; kDiagonalsOff switches them off
    int32_t reserved1 = 255;
    uint8_t reserved[244] = {};
};
static_assert(sizeof(OvkFDevelopNRParams) == 260, "the noise-reduction record is 260 bytes");

// Settings of OvkFNoiseCut: 272 bytes, version 0.
struct OvkFNoiseCutParams {
    int32_t strength = 128;        // low byte: blend of the main rule
    int32_t colourLevel = 30;      // closeness limit, 0 .. 255 scale
    int32_t farDivisor = 128;      // held in 1 .. 255
    int32_t isolatedStrength = 0;  // above 0 switches the isolated-pixel rule on
    int32_t isolatedLevel = 30;    // difference limit of that rule, 0 .. 255 scale
    uint8_t reserved[252] = {};
};
static_assert(sizeof(OvkFNoiseCutParams) == 272, "the noise-cut record is 272 bytes");

// Settings of OvkFSmartSharp: 36 bytes, version 0 (the block's sharpParams).
struct OvkFSmartSharpParams {
    int32_t sharpGain = 0;           // 1/256, medium details
    int32_t sharpSize = 3;           // not read here
    int32_t sharpLowLevel = 32;      // L
    int32_t sharpHighLevel = 112;    // U
    int32_t sharpSmallGain = 128;    // 1/256, flattening of small details
    int32_t sharpLargeGain = 64;     // 1/256, the part of a large detail above U
    int32_t sharpLimitMargin = 200;  // margin of the neighbour limit
    int32_t sharpDarkGain = -1;      // negative details; below 0 uses sharpGain
    int32_t sharpChannelMix = 0;     // 0 .. 256
};
static_assert(sizeof(OvkFSmartSharpParams) == 36, "the sharpening record is 36 bytes");

// Settings of OvkFDevelopDGC: 260 bytes.
struct OvkFDevelopDGCParams {
    int32_t dgcParam = 255;  // blend weight of the curve mean, 0 .. 255; 0 or below the plain luma
    uint8_t reserved[256] = {};
};
static_assert(sizeof(OvkFDevelopDGCParams) == 260, "the luma-blend record is 260 bytes");

// What the windowed stages of this family share: the protocol answers with
// no analysis pass, the common checks of Setup and a row counter.
class OvkFDevelopWindowStage : public OvkFBuffer {
public:
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;

protected:
    // The description's checks (the reserved flag only when checkFlag),
    // then keeps it and copies it into out. 0, 35530, 35535 or -1.
    OvkZResult Accept(const OvkFImageDescription* description, OvkFImageDescription* out, bool checkFlag);

    OvkFImageDescription m_input = {};
    int32_t m_rowIndex = 0;
};

// Zigzag noise reduction on develop pixels (112 -> 112): along rows as rows
// come into the 5-line window, along columns and diagonals as they leave.
class OvkFDevelopNR : public OvkFDevelopWindowStage {
public:
    enum { kWindowLines = 5 };

    // Version 0, size 260; forgets the work rows. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult GetDefaultParameter(void* block) override;
    // 35530, 35535, the window's result, 55533 without memory for the work rows.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult End() override;
    OvkZResult Abort() override;
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // Z of four samples in a line (p1 the pixel's own): the smallest step of
    // an alternating pattern, 0 or below when they do not alternate.
    static int32_t Zigzag(int32_t p0, int32_t p1, int32_t p2, int32_t p3);
    // The pass along the row (colour-aware unless plain) at row y.
    static void RowPass(int32_t threshold, int32_t y, const OvkFDevelopPixel* in, OvkFDevelopPixel* out, int32_t width,
                        bool plain);
    // The pass along columns and diagonals over window rows R0 .. R4.
    static void ColumnPass(int32_t lineLevel, int32_t diagonalLevel, int32_t y, const OvkFDevelopPixel* const* rows,
                           OvkFDevelopPixel* out, int32_t width, bool plain);

    // The SSE2 form of the colour-aware column-and-diagonal pass with the
    // row passes in place (the default) or the portable forms; both give
    // the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

private:
    static OvkZResult PullStep(void* self, void* row);
    // The colour-aware column-and-diagonal pass in SSE2 (lineLevel and
    // diagonalLevel not negative, rows at least kVectorWidth wide): the
    // zigzags of eight pixels at a time from the window lines' sample planes
    // find the few pixels a rule may change, which alone take the portable
    // pixel work; the others pass unchanged. plainRowsAfter: then the plain
    // pass along the row over out, as mode 3 has it.
    void VectorColumnPass(void* const* window, int32_t y, OvkFDevelopPixel* out, bool plainRowsAfter);
    // Frees the planes and the work rows.
    void FreeWork();

    enum { kVectorWidth = 16, kPlanePad = 8 };

    bool m_vector = true;
    // Per window line, converted once per input row: its three channels
    // and its flags (see VectorColumnPass) as planes of words, slot
    // m_slotOf[i] for window line i, m_slotSource the buffer it came from.
    OvkZTypedBuffer<uint16_t> m_planes;
    int32_t m_slotOf[kWindowLines] = {};
    const void* m_slotSource[kWindowLines] = {};
    int32_t m_planesRow = -1;  // m_rowIndex after the last converted row
    // The centre row's positive green zigzags along the falling and the
    // rising diagonal, per column.
    OvkZTypedBuffer<uint16_t> m_greenZigzags;

    OvkFDevelopNRParams m_params;
    OvkFPullFunc m_upstream = nullptr;
    void* m_context = nullptr;
    int32_t m_pulledRows = 0;
    OvkZTypedBuffer<OvkFDevelopPixel> m_rowA;  // the row just pulled (portable form)
    OvkZTypedBuffer<OvkFDevelopPixel> m_rowB;  // mode 3's intermediate row (portable form)
};

// Separable 11-tap low-pass (64 -> 64): along each row as it enters the
// window, then across 11 rows; the fourth sample passes unchanged.
class OvkFDevelopOLNoiseCut : public OvkFDevelopWindowStage {
public:
    enum { kTaps = 11 };

    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult GetDefaultParameter(void* block) override
    {
        (void)block;
        return kOvkOk;
    }
    // 35535, 55533 without the work row, else the window's result.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult End() override;
    OvkZResult Abort() override { return End(); }
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // Weights by distance 0 .. 5, in 1/4096.
    static const int32_t kWeights[6];

    // The SSE2 form (the default) or the portable one; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

private:
    static OvkZResult PullStep(void* self, void* row);
    // The portable form: words begin .. end - 1 of out, the filter over the
    // eleven interleaved rows taps[0 .. 10] (distances -5 .. 5), the fourth
    // sample of each pixel copied from the middle row.
    void FilterWords(const uint16_t* const* taps, int32_t begin, int32_t end, uint16_t* out) const;

    bool m_vector = true;
    bool m_planar = false;  // the SSE2 form's planar window lines (see the .cpp)

    OvkFPullFunc m_upstream = nullptr;
    void* m_context = nullptr;
    OvkZTypedBuffer<uint16_t> m_work;
    // Whether each window line had colour words at most 16383 where the
    // vector form reads them (its shorter filter), by row slot
    // (OvkFDevelopStageSupport::RollRowSlots): m_smallSlotOf[i] is window
    // line i's slot, m_smallSource the line buffer each slot was looked at
    // in; the line the last pull filled and whether it had.
    int32_t m_smallSlotOf[kTaps] = {};
    const void* m_smallSource[kTaps] = {};
    bool m_small[kTaps] = {};
    const void* m_pulledLine = nullptr;
    bool m_pulledSmall = false;
};

// Colour noise cut (48 or 64 bits): a 7 x 7 weighted mean of the pixels of
// close colour, minus a share of those of different colour, and a rule for
// isolated pixels; blended with the input by a strength.
class OvkFNoiseCut : public OvkFDevelopWindowStage {
public:
    enum { kWindow = 7 };

    // Version 0, size 272. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult GetDefaultParameter(void* block) override;
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult Abort() override { return End(); }
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // Whether a run would change anything: strength or isolatedStrength above 0.
    static bool IsActive(const OvkFNoiseCutParams& params);
    // The SSE2 forms (the default: 16-bit lanes for samples up to
    // kShortLimit, doubles above) or the portable one; all give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

    // What one pixel's window adds up to.
    struct Sums {
        int64_t nearSum[3], farSum[3], inner[3], weighted[3];
        int64_t wn, wf, we;
        int32_t j, n, emin;
    };

private:
    // The sums of eight neighbouring pixels, lane by lane (the 16-bit form).
    struct Sums8 {
        alignas(16) int32_t nearSum[3][8];
        alignas(16) uint32_t farSum[3][8];  // up to 2^32 - 1
        alignas(16) int32_t inner[3][8];
        alignas(16) int32_t weighted[3][8];
        alignas(16) int32_t wn[8];
        alignas(16) int32_t wf[8];
        alignas(16) int16_t we[8];
        alignas(16) int16_t j[8];
        alignas(16) int16_t n[8];
        alignas(16) int16_t emin[8];
        alignas(16) int16_t centre[3][8];  // the eight centre samples by channel
    };

    // The window sums of pixel x, portable form.
    void Accumulate(const uint16_t* const* lines, int32_t x, Sums* sums) const;
    // The sums of pixels x and x + 1 from the planar rows (SSE2).
    void Accumulate2(int32_t x, Sums* sums) const;
    // The sums of pixels x .. x + 7 from the 16-bit lines whose planes start
    // at lines[i] (SSE2; samples up to kShortLimit only).
    void Accumulate8(const int16_t* const* lines, int32_t x, Sums8* sums) const;
    // The eight output pixels from their sums (SSE2 divisions in doubles),
    // whole: those keeping their samples are copied from centre.
    void Finish8(const Sums8& sums, const uint16_t* centre, uint16_t* out) const;
    // Brings the 16-bit lines up to date with the window: only the line that
    // came in since the last converted row is converted, unless the window
    // moved otherwise. Fills lines with the planes of window lines 0 .. 6;
    // false when a line holds a sample above kShortLimit.
    bool UpdateShortLines(const uint16_t* const* window, const int16_t** lines);
    // Interleaves the 16-bit lines into the pair lines: lines 0 and 1, 2 and
    // 3, 4 and 5 word by word, and line 6 with itself one column on, so that
    // a vector holds two neighbours of each of four pixels; on rows of odd
    // m_rowIndex (m_singleFirst) lines 1 and 2, 3 and 4, 5 and 6, and line 0
    // alone. A pair line still held from an earlier row (its lines' slots
    // not converted since) is taken as it is. Points m_pairLine at them.
    void BuildPairLines(const int16_t* const* lines);
    // The output pixel from its sums.
    void Finish(const Sums& sums, const uint16_t* centre, uint16_t* out) const;

    OvkFNoiseCutParams m_params;
    int32_t m_t1 = 1;  // closeness limit on the sum of three differences
    int32_t m_t3 = 1;  // difference limit of the isolated-pixel rule
    // A near weight sum above it shows seven close places (see Setup).
    int32_t m_manyClose = 0;
    bool m_vector = true;
    // The window's rows as doubles, one plane per line and channel, three
    // columns of clamped padding at each end (the vector form for windows
    // with samples above kShortLimit).
    OvkZTypedBuffer<double> m_planes;
    int32_t m_planeStride = 0;
    // The 16-bit form: seven line slots of three planes each (same padding),
    // converted once per input row. m_slotOf[i] is the slot of window line
    // i, m_slotSource its input buffer, m_slotMax its largest sample (or a
    // value above kShortLimit when one lies above it).
    enum { kShortLimit = 10810 };
    OvkZTypedBuffer<int16_t> m_short;
    int32_t m_shortStride = 0;
    int32_t m_slotOf[kWindow] = {};
    const void* m_slotSource[kWindow] = {};
    int32_t m_slotMax[kWindow] = {};
    int32_t m_shortRow = -1;                  // m_rowIndex of the last row converted
    uint64_t m_slotConversion[kWindow] = {};  // the conversion that filled each slot (counted from 1)
    uint64_t m_conversions = 0;
    // The pair lines: kPairSlots buffers of four planes (the three channels
    // and their sum) of twice the stride, each built from two line slots as
    // they stood after the given conversions (second slot -1: the first
    // with itself one column on), last used for the row numbered used. A
    // row takes four; as the window moves down, two of them come back two
    // rows later.
    enum { kPairSlots = 8 };
    struct PairKey {
        int32_t first = -1, second = -1;
        uint64_t firstConversion = 0, secondConversion = 0;
        uint64_t used = 0;
    };
    OvkZTypedBuffer<int16_t> m_pairs;
    PairKey m_pairKey[kPairSlots];
    uint64_t m_pairRows = 0;            // rows whose pair lines were built
    const int16_t* m_pairLine[4] = {};  // the current window's pair lines
    bool m_singleFirst = false;         // their line alone is line 0 (else line 6)
};

// Chroma smoothing (48 or 64 bits; the fourth sample passes unchanged): the
// centre's colour differences become the mean of its close neighbours' (or
// of the others when fewer than four are close), its luma stays.
class OvkFDevelopCC : public OvkFDevelopWindowStage {
public:
    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult GetDefaultParameter(void* block) override
    {
        (void)block;
        return kOvkOk;
    }
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult Abort() override { return kOvkOk; }
    // 0 for 48 and 64, else 35535.
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // The SSE2 form (the default) or the portable one; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

private:
    enum { kPlanes = 3 };  // Cb, Cr and luma per line

    // Output pixel x (portable form; mirrors the columns at the ends).
    // planes[i]: window row i's Cb plane, its Cr plane at + width, its
    // luma at + 2 x width.
    void SmoothPixel(const int32_t* const* planes, int32_t x, uint16_t* out) const;
    // The closeness masks of two window rows' colour differences (SSE2
    // form): plane k of masks (k x width on) holds at column c all ones when
    // upper's c and lower's c + k - 1 are close, for the columns the
    // four-pixel steps read (0 up to their end, inside the row).
    void ClosePairs(const int32_t* upper, const int32_t* lower, int32_t* masks) const;
    // Pixels 1 up to the end of the four-pixel steps (SSE2) into out, whole
    // pixels (the fourth samples from centreRow, the centre input line) for
    // rows of 64 bits, the first three samples for rows of 48. up: the
    // closeness masks of window rows 0 and 1, down: of rows 1 and 2;
    // quotients: room for the row's Cb and Cr means (2 x width), worked out
    // in a first pass and converted back in a second.
    void SmoothRow4(const int32_t* const* planes, const int32_t* up, const int32_t* down, const uint16_t* centreRow,
                    uint16_t* out, int32_t* quotients) const;

    bool m_vector = true;
    // The colour differences and luma of the three window lines, converted
    // once per input row: slot m_slotOf[i] holds window line i,
    // m_slotSource the line buffer it came from.
    OvkZTypedBuffer<int32_t> m_chroma;
    int32_t m_slotOf[3] = {};
    const void* m_slotSource[3] = {};
    int32_t m_chromaRow = -1;  // m_rowIndex after the last converted row
    // Two sets of three closeness planes (see ClosePairs): the current row's
    // pairs above in set m_closeUp, below in the other. m_closeRow: the row
    // whose pairs below are kept as the next row's pairs above, or -1.
    // After them, SmoothRow4's room for the means.
    OvkZTypedBuffer<int32_t> m_close;
    int32_t m_closeUp = 0;
    int32_t m_closeRow = -1;
};

// The pre-pass of the sharpening: each pixel with the detail of its samples
// (the difference from the mean of the 24 others of its 5 x 5 block).
class OvkFSmartSharpPreprocess : public OvkFDevelopWindowStage {
public:
    // A pre-pass pixel: the four samples (4087 as the fourth of 48-bit
    // rows), then the details of samples 1 .. 4.
    struct Pixel {
        uint16_t sample[4];
        int16_t detail[4];
    };

    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult GetDefaultParameter(void* block) override
    {
        (void)block;
        return kOvkOk;
    }
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    // row: width Pixels.
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult Abort() override { return End(); }
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;
    OvkZResult GetMargins(OvkZRect* out, const OvkFImageDescription* description, const void* block) override;

    // The SSE2 form for 64-bit rows (the default) or the portable one; both
    // give the same pixels where the sharpening reads them.
    void UseVectorPath(bool on) { m_vector = on; }
    // Rows of the compact fourth-channel form (stride > 0; 0: Pixel rows),
    // written by the SSE2 form of 64-bit rows in the fourth-channel mode:
    // in the first eight bytes the address of the row's samples as they
    // came (four words a pixel: the input line of this stage's window, kept
    // there until this stage has worked out three more rows), then from
    // word 4 w the fourth samples' details as a plane of stride (at most 4
    // w) words, column k + 1 pixel k's, the end columns repeated and 0
    // after.
    void UseCompactRows(int32_t stride) { m_compactStride = stride; }

private:
    bool m_vector = true;
    int32_t m_compactStride = 0;
    // The compact rows' fourth samples of the window lines: a ring of five
    // planes, m_fourthSlot[i] window line i's.
    OvkZTypedBuffer<int16_t> m_fourths;
    int32_t m_fourthSlot[5] = {};
    OvkZTypedBuffer<int32_t> m_columns;  // one column sum of five rows per pixel (four and padding in the vector form)
    // The vector form's fourth-channel sums after a row: those of its
    // window's lines 1 .. 4, which m_runningLines names (m_running).
    const void* m_runningLines[4] = {};
    bool m_running = false;
};

// Edge-adaptive sharpening (48 or 64 bits): small details flattened, medium
// and large ones raised by their gains, a detail standing out from all its
// neighbours first limited to theirs. channelMode 5 with 64-bit rows
// sharpens the fourth sample alone. Record: OvkFSmartSharpParams.
class OvkFSmartSharp : public OvkFDevelopWindowStage {
public:
    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult GetDefaultParameter(void* block) override;
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult End() override;
    OvkZResult Abort() override;
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;
    OvkZResult GetMargins(OvkZRect* out, const OvkFImageDescription* description, const void* block) override;

    // The amount for a detail d whose eight neighbours' details are given.
    static int32_t Amount(const OvkFSmartSharpParams& p, int32_t d, const int32_t* neighbours);

    // The SSE2 form (the default; it takes settings whose products fit in
    // 32 bits, others run the portable form) or the portable one; both give
    // the same rows. The pre-pass follows.
    void UseVectorPath(bool on)
    {
        m_vector = on;
        m_pre.UseVectorPath(on);
    }

private:
    static OvkZResult PullStep(void* self, void* row);
    static int32_t AmountOf(const OvkFSmartSharpParams& p, int32_t d, const int32_t* neighbours);
    // Whether the settings keep every step of the amount inside int32.
    bool VectorSettings() const;
    // Brings the detail planes up to date with the window rows: only the row
    // that came in since the last row is split into planes, unless the
    // window moved otherwise.
    void UpdateDetailPlanes(const OvkFSmartSharpPreprocess::Pixel* const* rows);
    // The amounts of a channel for the whole row (SSE2) into amounts[0 ..
    // width - 1], from its detail planes of the three window rows.
    void VectorAmounts(const int16_t* above, const int16_t* centre, const int16_t* below, int32_t* amounts);

    OvkFSmartSharpParams m_params;
    OvkFSmartSharpPreprocess m_pre;
    void* m_context = nullptr;
    bool m_fourthOnly = false;
    bool m_vector = true;
    bool m_compact = false;  // the pre-pass writes compact rows (UseCompactRows)
    // The vector form's work: three row slots of four detail planes (one
    // clamped column at each end, padded to whole vectors) and one amount
    // plane per sharpened channel. m_detailSlotOf[i] is the slot of window
    // row i, m_detailSource its row buffer.
    OvkZTypedBuffer<int16_t> m_details;
    OvkZTypedBuffer<int32_t> m_amounts;
    int32_t m_planeStride = 0;
    int32_t m_detailSlotOf[3] = {};
    const void* m_detailSource[3] = {};
    int32_t m_detailRow = -1;  // m_rowIndex of the last row split
};

// The luma blend (64 -> 80 bits): each pixel's luma, blended toward a
// square-root-curve mean of its 3 x 3 block, appended as a fifth sample.
class OvkFDevelopDGC : public OvkFDevelopWindowStage {
public:
    enum { kCurveSize = 4088 };

    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult GetDefaultParameter(void* block) override;
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult Abort() override { return kOvkOk; }
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // The shared square-root curve (entry i = floor(sqrt(i / 4087) x 4087 +
    // 0.5)), built once on first use, safe from any thread.
    static const uint16_t* Curve();

    // The SSE2 forms of the rows' luma and of the blend (the default) or
    // the portable ones; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

private:
    OvkFDevelopDGCParams m_params;
    bool m_vector = true;
    // The luma and curve(luma) of the three window lines, worked out once
    // per input row: slot m_slotOf[i] holds window line i (its luma plane,
    // then its curved plane at + width), m_slotSource the line buffer it
    // came from.
    OvkZTypedBuffer<int32_t> m_curved;
    OvkZTypedBuffer<int32_t> m_columns;  // per column the curved sum of the three lines
    int32_t m_slotOf[3] = {};
    const void* m_slotSource[3] = {};
    int32_t m_curvedRow = -1;  // m_rowIndex after the last converted row
};

// The luma difference (80 -> 64 bits): the colour samples move by the 5 x 5
// mean of (fourth sample - fifth); the fifth becomes the fourth.
class OvkFDevelopAVGC : public OvkFDevelopWindowStage {
public:
    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult GetDefaultParameter(void* block) override
    {
        (void)block;
        return kOvkOk;
    }
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult Abort() override { return kOvkOk; }
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // The SSE2 form of the output pixels (the default) or the portable one;
    // both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

private:
    bool m_vector = true;
    // Per column the sum of (fourth - fifth) over the five rows, two more
    // at each end.
    OvkZTypedBuffer<int32_t> m_columns;
    // Each window line's (fourth - fifth), worked out once per input row:
    // slot m_slotOf[i] holds window line i, m_slotSource the line buffer it
    // came from.
    OvkZTypedBuffer<int32_t> m_differences;
    int32_t m_slotOf[5] = {};
    const void* m_slotSource[5] = {};
    int32_t m_differencesRow = -1;  // m_rowIndex after the last worked-out row
};

#endif
