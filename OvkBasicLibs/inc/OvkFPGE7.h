#ifndef OVKFPGE7_H
#define OVKFPGE7_H
// The hue-selective saturation and value filter: seven presets, each a set
// of saturation and value curves over a range of hue sectors of the
// equalizer (OvkZPGEqualizer), switched on and scaled by its own strength;
// a preset may instead name an equalizer configuration file. Rows of 32
// bits (bytes) and 48, 64 bits (16-bit samples taken through 8 bits); a
// fourth channel is never changed. One thread per filter object.
#include <stdint.h>

#include "OvkFPointFilter.h"
#include "OvkZPGEqualizer.h"

// Parameter block, layout version 0, stored raw.
struct OvkFPGE7Block {
    enum { kPresets = 7, kPathBytes = 256 };
    // Per preset: 0 off, 255 fully applied, more exaggerates.
    uint16_t strength[kPresets];
    // Per preset a zero-terminated path of a configuration file, or empty.
    char curveFile[kPresets][kPathBytes];
    uint8_t reserved[256];
};
static_assert(sizeof(OvkFPGE7Block) == 2062, "the block is 2,062 bytes");

class OvkFPGE7 : public OvkFPointFilter {
public:
    static const int32_t kBlockSize = 2062;
    static const int32_t kVersion = 0;

    // Every curve the identity; the curves are not reset afterwards, so a
    // second Setup merges into what the first left.
    OvkFPGE7() { }

    // Version 0, size 2062; makes sure of the shared tables. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    // Strengths 255, 0, 0, 255, 255, 255, 255, no files. 0; -1 for null.
    OvkZResult GetDefaultParameter(void* block) override;
    // Checks the format (35535), copies the block (null: the defaults), the
    // description and the pull, and merges each preset into the curves: from
    // its file when one is named and reads without fault, else from its
    // built-in rows. 0.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult End() override;  // no longer changes pixels; 0
    // 0 for 32, 48 and 64, else 35535.
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // count pixels of the set-up format through the curves; nothing when
    // inactive. 0.
    OvkZResult ApplyToRow(void* pixels, int32_t count);
    // count 32-bit pixels through the curves; a pixel whose mask pixel (4
    // bytes, may be null) starts with 0 is left. Nothing when inactive. 0.
    OvkZResult ApplyToBgra(uint8_t* pixels, int32_t count, const uint8_t* mask);
    // One 8-bit pixel (channels 0, 1, 2) through the curves: to hue,
    // saturation and value, each blended from its neighbouring curves, and
    // back.
    void MapPixel(uint8_t* c0, uint8_t* c1, uint8_t* c2) const;
    // Whether a block switches any preset on.
    static bool HasEffect(const void* block);
    // All 2,062 bytes zero: every preset off (not the defaults). 0; -1 for null.
    static OvkZResult ClearBlock(void* block);

    const OvkZPGEqualizer& GetEqualizer() const { return m_equalizer; }
    bool IsActive() const { return m_active != 0; }

protected:
    void ChangePixels(void* pixels, int32_t count) override;

private:
    // The preset's built-in rows at a strength.
    void ApplyBuiltInRows(int preset, uint16_t strength);

    OvkFPGE7Block m_params = {};
    OvkZPGEqualizer m_equalizer;
    uint8_t m_active = 0;
};

#endif
