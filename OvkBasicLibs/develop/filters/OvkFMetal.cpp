/*
 * Gives pixels a metallic look by turning a weighted sum of their channels into an index from 0 to
 * 255, then looking up a value and a saturation for it under one fixed hue. Setup stores the block
 * and a reciprocal of its divisor, which MetalIndex needs before ChangePixels can run. PreScan is
 * a separate pass that measures the image's mean index and writes an offset into the caller's
 * block, bringing that mean to the target. The offset takes effect once that block is passed to
 * Setup.
 */
#include "OvkFPointFilter.h"

#include <stdlib.h>
#include <string.h>

#include "OvkFNxN.h"
#include "OvkZObject.h"
#include "OvkZPGCurve.h"

// Both tables are indexed by the result of MetalIndex, so it must stay within 0 to 255.
const uint8_t OvkFMetal::kValueTable[256] = {
    53,  59,  65,  70,  76,  82,  88,  94,  100, 106, 112, 118, 124, 129, 135, 141, 147, 153, 159, 164, 170, 176,
    181, 187, 192, 198, 204, 209, 214, 219, 225, 230, 234, 240, 244, 248, 248, 253, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 251, 243, 236, 229, 222, 213, 204, 195, 185, 176, 167, 157, 147, 138, 129, 120, 110, 103, 94,  87,
    80,  73,  67,  62,  57,  53,  50,  48,  46,  46,  46,  47,  49,  52,  56,  60,  64,  69,  74,  79,  85,  91,
    97,  105, 111, 118, 126, 133, 140, 149, 156, 164, 172, 179, 187, 195, 202, 210, 217, 224, 231, 238, 243, 248,
    248, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 253, 250, 247, 240, 235, 231, 226, 220, 215, 209, 203, 198, 192, 185, 180, 173, 168, 161, 155,
    150, 144, 138, 131, 126, 120, 115, 109, 104, 99,  94,  89,  84,  78,  74,  70,  66,  62,  58,  55,  52,  50,
    47,  45,  44,  43,  42,  43,  44,  45,  48,  51,  54,  58,  62,  67,  73,  78,  85,  91,  98,  104, 112, 120,
    128, 137, 145, 153, 162, 170, 179, 188, 197, 206, 214, 222, 231, 238, 244, 250, 250, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

const uint8_t OvkFMetal::kSaturationTable[256] = {
    255, 253, 252, 250, 249, 248, 247, 246, 245, 244, 243, 242, 241, 240, 238, 237, 235, 234, 232, 230, 228, 226,
    224, 222, 219, 215, 212, 208, 204, 200, 193, 186, 177, 168, 158, 147, 134, 120, 108, 93,  79,  65,  51,  38,
    27,  16,  7,   2,   0,   2,   14,  49,  102, 138, 160, 175, 187, 195, 200, 205, 208, 212, 215, 218, 221, 223,
    225, 227, 229, 230, 233, 234, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 246, 247, 247, 248, 248,
    249, 249, 249, 250, 250, 250, 250, 250, 251, 251, 251, 251, 250, 250, 250, 250, 250, 249, 249, 248, 248, 247,
    246, 245, 245, 243, 243, 241, 240, 239, 237, 236, 234, 232, 230, 228, 226, 223, 220, 217, 213, 210, 205, 201,
    196, 188, 175, 154, 92,  23,  8,   3,   1,   2,   5,   9,   13,  19,  25,  31,  38,  44,  51,  58,  66,  74,
    81,  89,  96,  104, 111, 119, 126, 134, 141, 147, 155, 161, 168, 175, 180, 186, 191, 196, 200, 203, 208, 210,
    214, 218, 221, 224, 227, 230, 231, 234, 236, 238, 240, 242, 243, 245, 246, 247, 248, 249, 250, 251, 251, 252,
    252, 252, 252, 253, 253, 253, 252, 252, 252, 252, 251, 251, 250, 250, 249, 248, 247, 247, 246, 245, 244, 242,
    241, 240, 239, 237, 235, 233, 232, 230, 228, 225, 223, 221, 218, 215, 212, 208, 204, 200, 196, 189, 183, 176,
    168, 158, 146, 133, 118, 102, 84,  66,  48,  31,  15,  1,   0,   2,
};

namespace {
namespace ovkf_metal {

// Drops four bits and saturates: 4079 gives 254, and 4080 or more gives 255.
uint8_t EightBits(uint16_t v)
{
    return v < 4080 ? static_cast<uint8_t>(v >> 4) : 255;
}

}  // namespace ovkf_metal
}  // namespace

OvkZResult OvkFMetal::GetParamInfo(int32_t* info)
{
    return ParamInfo(info, 0, kBlockSize);
}

OvkZResult OvkFMetal::GetDefaultParameter(void* block)
{
    if (block == nullptr)
        return kOvkFErrGeneral;
    Block b;
    memset(&b, 0, sizeof b);
    b.hue = 35;
    b.weight0 = 1;
    b.weight1 = 6;
    b.weight2 = 3;
    b.divisor = 10;
    b.target = 160;
    memcpy(block, &b, sizeof b);
    return kOvkOk;
}

// The block and its reciprocal are replaced together, and a refused block leaves both as they
// were.
OvkZResult OvkFMetal::TakeBlock(const Block& block)
{
    // A divisor below 1 would divide by zero or turn the index around.
    if (block.divisor < 1)
        return kOvkFErrGeneral;
    m_block = block;
    // A divisor of 1 would need 2^31, one more than INT32_MAX. For 10 the reciprocal is rounded
    // down to 214748364, so a sum of 1000 comes out of MetalIndex as 99.
    m_reciprocal = block.divisor == 1 ? INT32_MAX : INT64_C(0x80000000) / block.divisor;
    return kOvkOk;
}

OvkZResult OvkFMetal::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                            void* block)
{
    Block b;
    if (block != nullptr)
        memcpy(&b, block, sizeof b);
    else
        (void)GetDefaultParameter(&b);
    // Only the divisor is judged here; a null description or a wrong depth falls through to
    // TakeSetup, which returns the error for it.
    if (description != nullptr && CheckBitsPerPixel(description->bitsPerPixel) == kOvkOk && b.divisor < 1) {
        m_description = {};  // no run with an earlier set-up either
        return kOvkFErrGeneral;
    }
    Block copy;
    const OvkZResult r = TakeSetup(description, out, pull, false, &b, &copy, kBlockSize);
    if (r != kOvkOk)
        return r;
    return TakeBlock(copy);
}

int32_t OvkFMetal::MetalIndex(int32_t c0, int32_t c1, int32_t c2, bool sixteenBits) const
{
    // Widening before the multiplication keeps large samples and weights from overflowing 32 bits.
    const int64_t sum = static_cast<int64_t>(c0) * m_block.weight0 + static_cast<int64_t>(c1) * m_block.weight1 +
                        static_cast<int64_t>(c2) * m_block.weight2;
    // The reciprocal division of the library's divider, in 128 bits so that
    // no weight can wrap it.
    int64_t x = static_cast<int64_t>((static_cast<__int128>(sum) * m_reciprocal) >> 31) + m_block.offset;
    // Results outside the range are folded back instead of cut, so tones run on without a flat
    // end: -20 becomes 20 and 300 becomes 210. The final clamp catches what one fold cannot bring
    // back, as 600 folds to -90 and ends at 0.
    if (!sixteenBits) {
        if (x < 0)
            x = -x;
        else if (x > 255)
            x = 510 - x;
        return x < 0 ? 0 : x > 255 ? 255 : static_cast<int32_t>(x);
    }
    // The same fold around 4087, the largest value that still shifts down to 255: 4100 becomes
    // 4074, which gives index 254.
    if (x < 0)
        x = -x;
    else if (x >= 4088)
        x = 8174 - x;
    x = x < 0 ? 0 : x > 4087 ? 4087 : x;
    return static_cast<int32_t>(x >> 4);
}

void OvkFMetal::EffectColour(int32_t index, bool raise, uint8_t* c) const
{
    int32_t v = kValueTable[index];
    // A hue outside 0 to 255 selects a neutral grey taken from the value table alone; raise has no
    // effect then.
    if (m_block.hue < 0 || m_block.hue > 255) {
        c[0] = c[1] = c[2] = static_cast<uint8_t>(v);
        return;
    }
    // Capped before the narrowing cast, since a sum such as 270 would otherwise wrap to 14.
    if (raise)
        v = v + 50 > 255 ? 255 : v + 50;
    OvkHsvToRgb(static_cast<uint8_t>(m_block.hue), kSaturationTable[index], static_cast<uint8_t>(v), &c[0], &c[1],
                &c[2]);
}

// Moves value by a/255 of its distance to target, rounding the step up. From 100 toward 200 with a
// = 128 the step is 13054 / 255 = 51, giving 151. For a from 0 to 255 it never passes the target,
// so the cast is lossless.
uint8_t OvkFMetal::BlendToward(uint8_t value, uint8_t target, int32_t a)
{
    const int32_t difference = target - value;
    const int32_t step = (a * abs(difference) + 254) / 255;
    return static_cast<uint8_t>(difference < 0 ? value - step : value + step);
}

void OvkFMetal::ChangePixels(void* pixels, int32_t count)
{
    const int32_t bits = m_description.bitsPerPixel;
    uint8_t effect[3];
    if (bits == 48 || bits == 64) {
        // Three or four samples per pixel; a fourth one is stepped over and keeps its value.
        const int step = bits / 16;
        uint16_t* p = static_cast<uint16_t*>(pixels);
        for (int32_t i = 0; i < count; ++i, p += step) {
            EffectColour(MetalIndex(p[0], p[1], p[2], true), false, effect);
            // Maps 0 to 7 and 255 to 4087, the same top value that MetalIndex folds around.
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint16_t>(effect[k] * 16 + 7);
        }
        return;
    }
    uint8_t* p = static_cast<uint8_t*>(pixels);
    if (bits == 24) {
        for (int32_t i = 0; i < count; ++i, p += 3) {
            EffectColour(MetalIndex(p[0], p[1], p[2], false), true, effect);
            memcpy(p, effect, 3);
        }
        return;
    }
    const uint8_t mode = m_description.channelMode;
    for (int32_t i = 0; i < count; ++i, p += 4) {
        const int32_t a = p[3];
        int32_t index = MetalIndex(p[0], p[1], p[2], false);
        if (mode == 1 || mode == 2) {
            // Modes 1 and 2 blend by the fourth byte or by its complement. Weight 0 leaves the
            // pixel alone, and the fourth byte itself is not written.
            const int32_t weight = mode == 1 ? a : 255 - a;
            if (weight == 0)
                continue;
            EffectColour(index, false, effect);
            for (int k = 0; k < 3; ++k)
                p[k] = weight == 255 ? effect[k] : BlendToward(p[k], effect[k], weight);
        } else {
            // In other modes the fourth byte scales the index rather than blending: index 200 with
            // a = 128 becomes 100, and the colour is fully replaced.
            index = index * a / 255;
            EffectColour(index, false, effect);
            memcpy(p, effect, 3);
        }
    }
}

// Reads the whole image through pull, one row per call from the first, and changes nothing but the
// filter's stored block and the offset in the caller's block.
OvkZResult OvkFMetal::PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                              int32_t)
{
    if (description == nullptr || block == nullptr || pull == nullptr)
        return kOvkFErrGeneral;
    OvkZResult r = CheckBitsPerPixel(description->bitsPerPixel);
    if (r != kOvkOk)
        return r;
    Block b;
    memcpy(&b, block, sizeof b);
    // The mean has to be measured without an offset, or an earlier result in the block would be
    // counted in again.
    b.offset = 0;
    if ((r = TakeBlock(b)) != kOvkOk)
        return r;
    static_cast<Block*>(block)->offset = 0;

    // One row at the pull's own depth: it writes whole pixels of that size.
    const int32_t bytes = description->bitsPerPixel / 8;
    // Computed in 64 bits, so a large width is refused below instead of overflowing the int that
    // SetSize takes.
    const int64_t rowBytes = static_cast<int64_t>(description->width) * bytes;
    if (description->width < 1 || rowBytes > INT32_MAX)
        return kOvkFErrGeneral;
    OvkZTypedBuffer<uint8_t> row;
    if (row.SetSize(static_cast<int>(rowBytes), 1) == nullptr)
        return kOvkErrNoMemory;
    const uint8_t* tone = OvkSkinWeightTable::Tone();
    int64_t m = 0;
    for (int32_t y = 0; y < description->height; ++y) {
        if ((r = pull(context, row.GetData())) != kOvkOk)
            return r;
        int64_t g = 0, e = 0;
        for (int32_t x = 0; x < description->width; ++x) {
            uint8_t c[3];
            // Wide samples are reduced to 8 bits first, so the HSV lookup and MetalIndex work on
            // one scale for every depth.
            if (bytes >= 6) {
                const uint16_t* p = reinterpret_cast<const uint16_t*>(row.GetData()) +
                                    static_cast<size_t>(x) * (bytes / 2);
                for (int k = 0; k < 3; ++k)
                    c[k] = ovkf_metal::EightBits(p[k]);
            } else {
                memcpy(c, row.GetData() + static_cast<size_t>(x) * bytes, 3);
            }
            uint8_t h, s, v;
            OvkRgbToHsv(c[0], c[1], c[2], &h, &s, &v);
            // The weight comes from the pixel's hue, saturation and value, so pixels with a larger
            // table entry pull the row's mean harder and those with 0 drop out.
            const int64_t w = tone[OvkSkinWeightTable::Index(h, s, v)];
            g += MetalIndex(c[0], c[1], c[2], false) * w;
            e += w;
        }
        // Guards the division for a row without any weight; such a row adds nothing to m but still
        // counts in the height.
        if (e > 0)
            m += g / e;
    }
    // With a target of 160 and a mean of 120 the offset becomes 40. An image without rows keeps
    // the offset of 0 set earlier.
    if (description->height > 0)
        static_cast<Block*>(block)->offset = static_cast<int32_t>(b.target - m / description->height);
    return kOvkOk;
}
