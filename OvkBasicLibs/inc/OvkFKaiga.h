#ifndef OVKFKAIGA_H
#define OVKFKAIGA_H
// The painting filter: every pixel looks along up to four narrow bands of a
// square window around it (the two diagonals, the horizontal and the
// vertical), takes each band's most colourful pixel, keeps the band whose
// pick lies closest to the band's mean colour and is painted with that pick,
// its saturation and value strengthened. 48-bit rows through a line window.
// One thread per filter object.
#include <stdint.h>

#include "OvkFBase.h"

// Parameter block, layout version 0, 272 bytes.
struct OvkFKaigaBlock {
    int32_t windowSize;     // made odd and clamped to 3 .. 63
    int32_t bandHalfWidth;  // 0 .. windowSize / 2
    int32_t directions;     // bits 0 diagonal, 1 anti-diagonal, 2 horizontal, 3 vertical; 0 means bit 0
    int32_t preferred;      // band favoured by 500, -1 .. 3 (-1 none)
    uint8_t reserved[256];
};
static_assert(sizeof(OvkFKaigaBlock) == 272, "the painting block is 272 bytes");

class OvkFKaiga : public OvkFBuffer {
public:
    static const int32_t kBlockSize = 272;

    // What one band gives: the mean colour of its cells and its pick.
    struct BandResult {
        int32_t mean[3];
        uint16_t pick[3];
    };

    // Version 0, size 272; makes sure of the shared tables. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;
    // windowSize 21, bandHalfWidth 1, directions 15, preferred 1. 0; -1 for null.
    OvkZResult GetDefaultParameter(void* block) override;
    // 35535 for rows other than 48 bits; copies the block (null: the
    // defaults), derives the window and opens it. 0 or the window's code.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult Abort() override { return End(); }
    // 0 for 48, else 35535.
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;
    // With a = the block's windowSize (21 without one) clamped to 3 .. 63
    // but not made odd: -(a/2), -(a/2), a - a/2, a - a/2.
    OvkZResult GetMargins(OvkZRect* out, const OvkFImageDescription* description, const void* block) override;

    // The mean and the pick of band 0 .. 3 for output pixel x over the
    // window's lines. A band none of whose cells has any chroma picks the
    // window's centre pixel.
    void ScanBand(int32_t x, uint16_t* const* window, int32_t band, BandResult* out) const;
    // The band output pixel x takes (0 .. 3) and its painted colour.
    int32_t ChooseBand(int32_t x, uint16_t* const* window, uint16_t* colour) const;

    int32_t GetWindow() const { return m_n; }
    int32_t GetHalfWidth() const { return m_r; }
    int32_t GetMask() const { return m_mask; }
    int32_t GetPreferred() const { return m_preferred; }

private:
    OvkFKaigaBlock m_params = {};
    OvkFImageDescription m_input = {};
    int32_t m_n = 21;
    int32_t m_r = 1;
    int32_t m_mask = 15;
    int32_t m_preferred = 1;
};

#endif
