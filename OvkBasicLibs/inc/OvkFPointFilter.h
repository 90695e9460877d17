#ifndef OVKFPOINTFILTER_H
#define OVKFPOINTFILTER_H
// Point filters: each output pixel depends only on the input pixel at the
// same place, so the runner hands them the buffer's tiles in place. They
// take rows of 24, 32 (bytes, channels 0 to 2 then alpha) and 48, 64 bits
// (16-bit samples, linear 0 .. 4087); a fourth channel is never changed.
// One thread per filter object.
#include <stdint.h>

#include "OvkFBase.h"

// What the point filters share: no analysis pass, the four row formats, a
// row as its pull delivers it changed in place, nothing to end or abort.
class OvkFPointFilter : public OvkFBase {
public:
    // 35534: no analysis pass.
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;
    // Pulls the next row into row and changes the described width in place;
    // the pull's failure is answered unchanged (the row is left as it is),
    // -1 when Setup gave no pull.
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult End() override { return kOvkOk; }
    OvkZResult Abort() override { return kOvkOk; }
    // 0 for 24, 32, 48 and 64, else 35535.
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;
    bool IsPointFilter() override { return true; }
    // count pixels of the set-up format through ChangePixels: 0; 35535
    // before a Setup; -1 for null pixels.
    OvkZResult ProcessRowInPlace(void* pixels, int32_t count) override;

protected:
    // The filter's own change of count pixels (1 or more) of the set-up format.
    virtual void ChangePixels(void* pixels, int32_t count) = 0;

    // GetParamInfo's body: makes sure of the shared tables; info (null or
    // two int32) takes the version and the block size. 0.
    static OvkZResult ParamInfo(int32_t* info, int32_t version, int32_t size);
    // Setup's common part: 35530 for a set reserved flag when
    // refuseReservedFlag, then the format check; on success keeps copies of
    // the description (also into out when given), the pull, and size bytes
    // of block in copy (the filter's GetDefaultParameter for a null block).
    // Nothing is kept after a refusal. -1 without a description.
    OvkZResult TakeSetup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                         bool refuseReservedFlag, const void* block, void* copy, int32_t size);
    // count pixels of 16-bit samples (step samples each) through an 8-bit
    // operation op(c0, c1, c2) on channels 0 to 2: a level v is taken as v >>
    // 4 below 4080, else 255, and a result c goes back as c x 16 + 7.
    template <class PixelOp> static void ThroughEightBits(uint16_t* samples, int32_t count, int step, PixelOp op)
    {
        for (int32_t i = 0; i < count; ++i, samples += step) {
            uint8_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = samples[k] < 4080 ? static_cast<uint8_t>(samples[k] >> 4) : 255;
            op(&c[0], &c[1], &c[2]);
            for (int k = 0; k < 3; ++k)
                samples[k] = static_cast<uint16_t>(c[k] * 16 + 7);
        }
    }

    OvkFImageDescription m_description = {};  // of the current run
    OvkFPullFunc m_pull = nullptr;
};

// Monochrome: channels 0, 1, 2 take one grey value. Block of 260 bytes,
// layout version 0: int32 mode (0 luminance (c0 + 6 c1 + 3 c2) / 10, rounded
// up in 8 bits and down in 16 bits; 1 the average, rounded down; 2 the
// largest channel; any other value leaves pixels unchanged), 256 reserved
// bytes. Defaults all zero.
class OvkFMono : public OvkFPointFilter {
public:
    static const int32_t kBlockSize = 260;
    struct Block {
        int32_t mode;
        uint8_t reserved[256];
    };
    static_assert(sizeof(Block) == kBlockSize, "the block is 260 bytes");

    // Version 0, size 260; makes sure of the shared tables. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult GetDefaultParameter(void* block) override;
    // 35530 for a set reserved flag, 35535 for a refused format (nothing
    // kept then); copies the block (null: the defaults). 0.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;

protected:
    void ChangePixels(void* pixels, int32_t count) override;

private:
    Block m_block = {};
};

// Sepia: every pixel keeps its value less 10 (0 at 10 and below) and takes a
// fixed hue and a saturation from saturationLow (grey) to saturationHigh
// (fully saturated) by its own saturation. Block of 268 bytes, layout
// version 0: int32 hue (its low byte on the 0 .. 255 circle), saturationLow,
// saturationHigh, 256 reserved bytes. Defaults 23, 64, 255: a strong brown
// that keeps colourful parts colourful.
class OvkFSepia : public OvkFPointFilter {
public:
    static const int32_t kBlockSize = 268;
    struct Block {
        int32_t hue;
        int32_t saturationLow;
        int32_t saturationHigh;
        uint8_t reserved[256];
    };
    static_assert(sizeof(Block) == kBlockSize, "the block is 268 bytes");

    // Version 0, size 268; makes sure of the shared tables. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    // All zero, then the class's three defaults. 0.
    OvkZResult GetDefaultParameter(void* block) override;
    // 35535 for a refused format; copies the block (null: this class's
    // defaults) and builds the saturation and value tables. 0.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;

    // One pixel in 8 bits (blue, green, red) through the set-up tables.
    void TonePixel(uint8_t* blue, uint8_t* green, uint8_t* red) const;

protected:
    // 16-bit samples go through 8 bits: v >> 4 below 4080, else 255, and
    // back as c x 16 + 7.
    void ChangePixels(void* pixels, int32_t count) override;

private:
    Block m_block = {};
    uint8_t m_saturationTable[256] = {};  // by the pixel's saturation
    uint8_t m_valueTable[256] = {};       // by the pixel's value
};

// The same filter with defaults 20, 80, 90: a nearly uniform sepia.
class OvkFSepia2 : public OvkFSepia {
public:
    OvkZResult GetDefaultParameter(void* block) override;
};

// Metallic look: each pixel's weighted brightness, folded back at both ends
// of its range, indexes a value curve and a saturation curve; the pixel
// becomes a grey of that value (hue outside 0 .. 255) or a colour of the
// block's hue. 32-bit rows blend by their alpha as channelMode says. Block
// of 260 bytes, layout version 0.
class OvkFMetal : public OvkFPointFilter {
public:
    static const int32_t kBlockSize = 260;
    struct Block {
        int32_t hue;      // 0 .. 255 the colour mode's hue; any other value: grey
        int32_t weight0;  // weights of channels 0, 1, 2 in the index
        int32_t weight1;
        int32_t weight2;
        int32_t divisor;  // of the weighted sum; 1 or more
        int32_t offset;   // added to the index; written by PreScan
        int32_t target;   // index at which PreScan places skin tones
        uint8_t reserved[232];
    };
    static_assert(sizeof(Block) == kBlockSize, "the block is 260 bytes");

    static const uint8_t kValueTable[256];
    static const uint8_t kSaturationTable[256];

    // Version 0, size 260; makes sure of the shared tables. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    // hue 35, weights 1, 6, 3, divisor 10, offset 0, target 160. 0; -1 for null.
    OvkZResult GetDefaultParameter(void* block) override;
    // 35535 for a refused format; -1 for a divisor below 1 (nothing kept
    // then); copies the block (null: the defaults). 0.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    // Chooses block's offset so that skin tones land on its target: reads
    // every row through pull at the described depth. 0; 35535; -1 for no
    // block or a divisor below 1; 55533 when its row cannot be had; the
    // pull's failure. The block (offset 0) becomes the filter's parameters.
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;

    // The curve index of a pixel: 8-bit channels fold at 0 and 255, 16-bit
    // ones at 0 and 4087 and are taken >> 4.
    int32_t MetalIndex(int32_t c0, int32_t c1, int32_t c2, bool sixteenBits) const;
    // The 8-bit effect colour of an index (raise: V + 50 for 24-bit rows).
    void EffectColour(int32_t index, bool raise, uint8_t* c) const;
    // value moved toward target by ceil(a x |target - value| / 255).
    static uint8_t BlendToward(uint8_t value, uint8_t target, int32_t a);

protected:
    void ChangePixels(void* pixels, int32_t count) override;

private:
    OvkZResult TakeBlock(const Block& block);

    Block m_block = {};
    int64_t m_reciprocal = 0;  // 2^31 / divisor, rounded down (2^31 - 1 for 1)
};

#endif
