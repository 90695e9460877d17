#ifndef OVKFDEVELOPDEMOSAIC_H
#define OVKFDEVELOPDEMOSAIC_H
// The demosaic step of the development pipeline: the develop pixel (the
// 112-bit row format), the colour filter array layout, and the stages that
// fill each pixel's missing channels. A direction pass reads CFA rows (48
// bits) and writes develop pixels with its analysis bytes; the demosaic stage
// that follows fills the channels. Nearest neighbour reads CFA rows itself.
//
// CFA: the colour code of a pixel is {3, 1, 2, 0}[(row & 1) * 2 + (column &
// 1)]: 3 red (channel 2) at even rows and even columns, 1 and 2 green
// (channel 1), 0 blue (channel 0) at odd rows and odd columns. Rows and
// columns count from the first row and pixel a stage receives, so rows must
// arrive in this phase, a red sample first.
#include <stdint.h>

#include <memory>

#include "OvkFBase.h"

// One pixel of the 112-bit rows: 14 bytes, packed, no padding.
struct OvkFDevelopPixel {
    uint16_t channel0;       // blue
    uint16_t channel1;       // green
    uint16_t channel2;       // red
    uint8_t interpolated;    // 1 when the SP0 direction pass filled the missing channels
    uint8_t edgeStrength;    // 0 .. 255, 0 when none was measured
    uint8_t direction;       // 1 .. 255, 128 neutral; above favours vertical neighbours
    uint8_t diagonal;        // 1 .. 255, 128 neutral
    uint8_t markHorizontal;  // marks of the noise-reduction stage; 0 from the demosaic stages
    uint8_t markVertical;
    uint8_t markRising;
    uint8_t markFalling;

    uint16_t& Channel(int c) { return c == 0 ? channel0 : c == 1 ? channel1 : channel2; }
    uint16_t Channel(int c) const { return c == 0 ? channel0 : c == 1 ? channel1 : channel2; }
};
static_assert(sizeof(OvkFDevelopPixel) == 14, "a develop pixel is 14 bytes");

namespace OvkFDevelopCfa {
// The colour code at (row, column): 0 blue, 1 and 2 green, 3 red.
inline int Code(int32_t row, int32_t column)
{
    static const int kCodes[4] = {3, 1, 2, 0};
    return kCodes[(row & 1) * 2 + (column & 1)];
}
// The channel that holds a code's sample: 0 blue, 1 green, 2 red.
inline int Channel(int code)
{
    return code == 0 ? 0 : code == 3 ? 2 : 1;
}
inline int ChannelAt(int32_t row, int32_t column)
{
    return Channel(Code(row, column));
}
// A column outside the row read as the nearest one of the same parity (c -
// 2 past the right, c + 2 before the left), held inside the row for rows
// narrower than that.
inline int32_t Column(int32_t c, int32_t width)
{
    if (c < 0)
        c += 2;
    else if (c >= width)
        c -= 2;
    return c < 0 ? 0 : c >= width ? width - 1 : c;
}
}  // namespace OvkFDevelopCfa

// What all demosaic stages share: no analysis pass, no serialised block
// (version 0, size 0: the pipeline hands the records over by pointer), one
// row format, a line window whose rows outside the picture are replaced by
// rows two apart (keeping the CFA parity), and the row counter.
class OvkFDevelopDemosaic : public OvkFBuffer {
public:
    // Version 0, size 0; makes sure of the shared tables. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    // 35534.
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;
    // Answers 0 and writes nothing (stages with a record override it).
    OvkZResult GetDefaultParameter(void* block) override;
    // The next output row: window, border substitution, then the stage's
    // row; a pull error is answered unchanged and the row count kept.
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult Abort() override { return kOvkOk; }
    // The stage's one format (InputBits); else 35535.
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    int32_t GetRowIndex() const { return m_rowIndex; }

    // Replaces the lines of rows outside the picture (h rows, window around
    // row r, 3 or 5 lines) by rows two apart; the first rule that applies.
    static void SubstituteBorders(void** window, int32_t lines, int32_t r, int32_t h);

protected:
    // 48 for stages that read CFA rows, 112 for develop pixels.
    virtual int32_t InputBits() const = 0;
    // The output row of row r from the substituted window (line 0 topmost).
    virtual void MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out) = 0;

    // Setup's common part: 35530 for a set reserved flag, 35535 for another
    // format, then keeps the description and pull, copies the description
    // into out when given, restarts the row count and sets a window of
    // lines (SetLineWindow's result).
    OvkZResult SetupWindow(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                           int32_t lines);

    // The sample rows of the stages that read a neighbourhood: count rows of
    // width + 4 int32 samples, two reflected columns on each side (column c <
    // 0 read as c + 2, c >= width as c - 2). Taken once at Setup, so a row
    // never fails for memory; 0 or -1 when memory is short.
    OvkZResult AllocateSamples(int32_t count);
    // Sample row k: entry 2 + c holds column c, for c in -2 .. width + 1.
    int32_t* Samples(int32_t k) const { return m_samples.get() + static_cast<size_t>(k) * m_sampleStride; }
    // Fills sample row k from a CFA row (three u16 a pixel) or a row of
    // develop pixels of picture row `row`, each sample from its channel.
    void LoadCfaSamples(int32_t k, const void* line, int32_t row) const { LoadSamples(k, line, row, 3); }
    void LoadPixelSamples(int32_t k, const void* line, int32_t row) const { LoadSamples(k, line, row, 7); }

    int32_t m_rowIndex = 0;  // output rows delivered since Setup
    int32_t m_width = 0;
    int32_t m_height = 0;

private:
    void LoadSamples(int32_t k, const void* line, int32_t row, int32_t unitsPerPixel) const;

    std::unique_ptr<int32_t[]> m_samples;
    size_t m_sampleStride = 0;
};

// Nearest neighbour: each missing channel from the row above (row 1 for the
// first) or the pixel to the left (right in the first column). CFA rows in,
// 3-line window; analysis bytes neutral (direction and diagonal 128).
class OvkFDevelopNN : public OvkFDevelopDemosaic {
public:
    // The common checks, a 3-line window; block is not read.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;

protected:
    int32_t InputBits() const override { return 48; }
    void MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out) override;
};

// Bilinear: each missing channel the mean of the nearest samples of its
// colour (up and down, left and right, or the four diagonals; at the first
// and last column the existing side only). Develop pixels in (the direction
// pass's rows), 3-line window; the analysis bytes pass unchanged.
class OvkFDevelopBL : public OvkFDevelopDemosaic {
public:
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;

protected:
    int32_t InputBits() const override { return 112; }
    void MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out) override;
};

// The record of the RD direction pass: one byte that nothing reads. The
// defaults fill 257 zero bytes, so the record holds that many.
struct OvkFDevelopRDDirParams {
    uint8_t flag = 0;
    uint8_t reserved[256] = {};
};
static_assert(sizeof(OvkFDevelopRDDirParams) == 257, "the RD direction record is 257 bytes");

// Direction pass of the RD and bilinear demosaics: CFA rows in, develop
// pixels out with the channels as they came and the analysis bytes
// (edgeStrength, direction, diagonal) of every pixel but the first and last
// of a row, which stay neutral. 5-line window, of which rows r - 1 .. r + 1
// are read.
class OvkFDevelopRD_DIR : public OvkFDevelopDemosaic {
public:
    // 257 zero bytes into block (an OvkFDevelopRDDirParams).
    OvkZResult GetDefaultParameter(void* block) override;
    // The common checks and a 5-line window; keeps the record's byte (0 when
    // block is null).
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;

    // The SSE2 form (the default) or the portable one; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

protected:
    int32_t InputBits() const override { return 48; }
    void MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out) override;

private:
    // Rows r - 1 .. r + 1 (window lines 1 .. 3) as 16-bit lines split by
    // column parity in their slots, each taken from its CFA row once while
    // it stays in the window; true when the three rows' samples are all
    // below 16384 (the SSE2 form can run).
    bool ShortLines(void* const* window, int32_t r);

    uint8_t m_flag = 0;
    bool m_vector = true;
    // Three slots of two 16-bit lines, m_shortStride apart (the SSE2 form,
    // for rows whose samples are all below 16384): column c of a row at
    // entry c / 2 + 1 of its slot's line c % 2; window line 1 + k in slot
    // m_shortSlotOf[k], taken from the line buffer m_shortSource[slot] for
    // row m_shortRow (-1: none since Setup), with its largest sample.
    std::unique_ptr<int16_t[]> m_short;
    size_t m_shortStride = 0;
    int32_t m_shortSlotOf[3] = {};
    const void* m_shortSource[3] = {};
    int32_t m_shortLargest[3] = {};
    int32_t m_shortRow = -1;
};

struct OvkFDevelopRDParams {
    int32_t threshold = 100;  // spread of the differences below which their weighted mean is taken
    uint8_t ratioMode = 0;    // nonzero: the middle-four differences scaled by value ratios
};
static_assert(sizeof(OvkFDevelopRDParams) == 8, "the RD record is 8 bytes");

// RD demosaic: smooths the analysis bytes of the direction pass, then fills
// each missing channel with the known value plus a colour difference taken
// from sixteen sample differences of the 5 x 5 neighbourhood (their weighted
// mean, or where they spread widely a blend with the mean of the middle
// four). Develop pixels in, 5-line window.
class OvkFDevelopRD : public OvkFDevelopDemosaic {
public:
    // threshold 100, ratioMode 0 into block (an OvkFDevelopRDParams).
    OvkZResult GetDefaultParameter(void* block) override;
    // The common checks, the record (defaults when null), a 5-line window and
    // the sample rows (-1 when they cannot be had).
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;

    // One estimate: base plus the colour difference of the sixteen pairs
    // (w[a[k]], w[b[k]]) of the 5 x 5 samples around w (a and b are offsets),
    // with direction d (1 .. 255) and edge strength s (0 .. 255). Not
    // limited.
    static int32_t Estimate(const int32_t* w, const int32_t* a, const int32_t* b, int32_t base, int32_t d, int32_t s,
                            const OvkFDevelopRDParams& params);
    // The SSE2 form (the default) or the portable one; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

protected:
    int32_t InputBits() const override { return 112; }
    void MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out) override;

private:
    // Both estimates of pixel x of row r (pass 2 of MakeRow, portable form).
    void EstimatePixel(int32_t r, int32_t x, OvkFDevelopPixel* p) const;
    // Sample rows 0 .. 4 (of window lines `lines`, row r), less 32768, as
    // 16-bit lines split by column parity for the SSE2 form (window line k
    // in lines 2 m_splitSlotOf[k] and the next); false (not to be used) when
    // the samples spread over more than 16383.
    bool SplitSamples(const OvkFDevelopPixel* const* lines, int32_t r);

    OvkFDevelopRDParams m_params;
    int32_t m_offsets[4][2][16] = {};  // the tables T1 .. T4 over the sample rows: a, b
    bool m_vector = true;
    // Pass 1's column summaries (sum, minimum, maximum of the direction and
    // diagonal over lines 1 .. 3; sum, count above 40 and their sum of the
    // edge strength over lines 0 .. 4) of columns 0 .. width - 1, in 16
    // bits, in SSE2 from each line's analysis bytes, taken out of its
    // pixels once while it stays in the window. false (nothing written)
    // without their room.
    bool SummariseCodes(const OvkFDevelopPixel* const* lines, int32_t r, int16_t* const* summary);

    std::unique_ptr<int16_t[]> m_split;  // 5 slots x 2 parities, m_splitStride apart; null: portable form only
    size_t m_splitStride = 0;
    // Window line k's split lines are slot m_splitSlotOf[k]'s, taken from
    // the line buffer m_splitSource[slot] for row m_splitRow (-1: none
    // since Setup); a slot's smallest and largest sample.
    int32_t m_splitSlotOf[5] = {};
    const void* m_splitSource[5] = {};
    int32_t m_splitSmallest[5] = {};
    int32_t m_splitLargest[5] = {};
    int32_t m_splitRow = -1;
    // The analysis bytes of window line i in slot m_slotOf[i] (direction,
    // diagonal, edgeStrength planes, m_codeStride apart, three a slot);
    // m_slotSource the line buffer a slot came from, m_codesRow the row they
    // were last taken for (-1: none since Setup). null: the portable pass.
    std::unique_ptr<uint8_t[]> m_codes;
    size_t m_codeStride = 0;
    int32_t m_slotOf[5] = {};
    const void* m_slotSource[5] = {};
    int32_t m_codesRow = -1;
    // The nine 16-bit summaries of the SSE2 pass 1, m_summaryStride apart
    // (columns -2 .. width + 1); null: the portable pass.
    std::unique_ptr<int16_t[]> m_summaries;
    size_t m_summaryStride = 0;
};

struct OvkFDevelopSP0DirParams {
    int32_t flatThreshold = 150;  // base tolerance of the flat-area tests (0 .. 4087 scale)
};

// Direction pass of the SP0 demosaic: as the RD direction pass, and beside
// it fills the pixels of flat neighbourhoods (within a tolerance growing
// with the level) and the two pixels at each row end by plain means, marking
// them interpolated. CFA rows in, 5-line window.
class OvkFDevelopSP0_DIR : public OvkFDevelopDemosaic {
public:
    // flatThreshold 150 into block (an OvkFDevelopSP0DirParams).
    OvkZResult GetDefaultParameter(void* block) override;
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;

protected:
    int32_t InputBits() const override { return 48; }
    void MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out) override;

private:
    int32_t m_flatThreshold = 150;
};

struct OvkFDevelopSP0Params {
    int32_t threshold = 200;   // base tolerance of the robust estimates
    int32_t impulseLimit = 0;  // closeness limit of the sample smoothing; 0 or less: no smoothing
};

// SP0 demosaic: optional smoothing of isolated sample outliers and of flat
// areas, then for every pixel the direction pass left incomplete a robust
// horizontal and a robust vertical colour-difference estimate (Cascade),
// blended by the direction code. Develop pixels in, 5-line window.
class OvkFDevelopSP0 : public OvkFDevelopDemosaic {
public:
    // threshold 200, impulseLimit 0 into block (an OvkFDevelopSP0Params).
    OvkZResult GetDefaultParameter(void* block) override;
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;

    // The robust difference of eight pairs (w[a[k]], w[b[k]]) of the 5 x 5
    // samples around w (a and b are offsets), around base, with tolerance t
    // and edge strength s.
    static int32_t Cascade(const int32_t* w, const int32_t* a, const int32_t* b, int32_t base, int32_t t, int32_t s);

protected:
    int32_t InputBits() const override { return 112; }
    void MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out) override;

private:
    OvkFDevelopSP0Params m_params;
    int32_t m_offsets[4][2][16] = {};  // the tables T1 .. T4 over the sample rows: a, b
};

// Refinement pass: recomputes the two interpolated channels of every pixel
// from the colour differences of the nearest neighbours where that colour is
// a real sample. Develop pixels in and out, 3-line window, no record.
class OvkFDevelopRefine : public OvkFDevelopDemosaic {
public:
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;

protected:
    int32_t InputBits() const override { return 112; }
    void MakeRow(void* const* window, int32_t r, OvkFDevelopPixel* out) override;
};

#endif
