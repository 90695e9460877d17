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

    int32_t m_rowIndex = 0;  // output rows delivered since Setup
    int32_t m_width = 0;
    int32_t m_height = 0;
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

#endif
