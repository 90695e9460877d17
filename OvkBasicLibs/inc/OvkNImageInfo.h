#ifndef OVKNIMAGEINFO_H
#define OVKNIMAGEINFO_H
// The flat record of one picture's settings that the album and the
// image-information file share, the helpers that reset and fill it, and the
// automatic correction of whole buffers. All of them work over the
// catalogue's two shared gamma tables (gamma 1.8, white 255), which are only
// read, so any thread may call them.
#include <stdint.h>

class OvkZTccb;

struct OvkNImageInfo {
    // Second colour block: cyan, magenta, yellow, brightness, contrast.
    int32_t colour[5];
    int32_t colourCenter;  // the colour constant both blocks share
    int32_t saturation;
    int32_t brightOffset;  // the second colour block's sixth value
    // First colour block (the measured correction): cyan, magenta, yellow,
    // contrast, brightness.
    int32_t autoColour[5];
    uint8_t autoEnabled;
    int32_t autoPresent;
    int32_t rotation;  // whole degrees
    int32_t effect;    // -1 none, 0 monochrome, 1 sepia, 2 metal
    int32_t sharpness;
    int32_t width;
    int32_t height;
    // Skin block: whitening, colour, smoothing; a size pair.
    int32_t skin[3];
    int32_t skinSize[2];
    uint8_t skinEnabled;
    // Brightness block: the seven strengths of the hue-selective filter.
    int16_t brightness[7];
    uint8_t brightnessEnabled;
    int32_t brightnessPresent;
    // Fields of other users.
    int32_t userValue[2];  // 0, 0
    int32_t userIndex[2];  // -1, -1
    double rawRotation;    // a copy of the element's rotation (left alone by a reset)
    int32_t noiseCut[4];   // 128, 30, 128, 0
    void* userData;        // null
    int32_t userFlag;      // 0
    int32_t userRange[2];  // -1, -1
    int32_t userState;     // 0
};

// Puts the record to its defaults (rawRotation stays). Nothing for null.
void OvkNResetImageInfo(OvkNImageInfo* info);
// The brightness block from the hue-selective filter's defaults, marked
// present. 1, or 0 for a null buffer or record.
int OvkNSetDefaultBrightness(OvkZTccb* buffer, OvkNImageInfo* info);
// Measures the buffer with the colour correction's analysis and keeps the
// result in the first colour block and the colour constant, marked present.
// 1, or 0 for a null buffer or record or when the analysis fails.
int OvkNMeasureColour(OvkZTccb* buffer, OvkNImageInfo* info);
// The two filters' parameter blocks from the record: the hue-selective
// filter's (an OvkFPGE7Block: its defaults with the record's seven
// strengths) and the colour filter's (an OvkFCMY3Block: its defaults with
// the second colour block, the first one added when it is present and
// enabled). 1, or 0 for a null record or block.
int OvkNGetBrightnessParameters(const OvkNImageInfo* info, void* block);
int OvkNGetColourParameters(const OvkNImageInfo* info, void* block);
// 0 when the two records are equal byte for byte over the whole record,
// else -1 or 1 by the first differing byte (as unsigned bytes); a null
// record comes before any record.
int OvkNCompareImageInfo(const OvkNImageInfo* a, const OvkNImageInfo* b);
// 1 when the record changes colour: the first colour block enabled, the
// second colour block or the colour constant off their defaults (0, 0, 0,
// 0, 256; 2043), or the first block's contrast or brightness not 0; else 0
// (also for null).
int OvkNHasColourChange(const OvkNImageInfo* info);

// The automatic colour and brightness correction over the whole of a 32-bit
// buffer, in place. colourBlock (an OvkFCMY3Block, or null) and
// computeColour: with computeColour the colour correction's analysis makes
// the block that is applied (and copies it into colourBlock when given);
// without it a given block is applied as it stands. The grid corrects its
// thumbnails with (null, 1). True when the correction answered 0; false for
// a null or empty buffer, pixels of another size, or a failing filter.
bool OvkNAutoCorrectImage(OvkZTccb* buffer, void* colourBlock, int computeColour);
// The same correction with the hue-selective filter as well: its block
// (an OvkFPGE7Block, or null) and computeHue (with it and no block, the
// filter's defaults).
bool OvkNAutoCorrectImageEx(OvkZTccb* buffer, void* colourBlock, int computeColour, void* hueBlock, int computeHue);

#endif
