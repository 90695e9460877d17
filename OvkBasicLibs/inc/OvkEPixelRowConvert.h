#ifndef OVKEPIXELROWCONVERT_H
#define OVKEPIXELROWCONVERT_H
// Row routines of the engine: one row converted between the pixel layouts 32
// (four bytes), 48 (three 16-bit values) and 64 (four 16-bit values) while
// every channel is rescaled from the source's channel levels to the
// destination's, and a colour-transform record run over a 48- or 64-bit row
// in place. Channels are in the pixel's order (blue, green, red, fourth).
//
// Rescaling rules shared by the members: when the levels of the channels a
// member converts are equal on both sides, a value is only clamped to the
// level (the 48-to-32 member takes the low byte instead); otherwise out =
// min(D, D x v / L) with an integer quotient, unless a member says it uses
// the cached reciprocal or a lookup table. A source level of 0 gives 0 for 0
// and the destination level for any other value. A fourth channel the source
// lacks becomes the destination's channel-3 level; one the destination lacks
// is dropped. Source and destination rows must not overlap.
#include <stdint.h>

#include "OvkEImageServer.h"
#include "OvkZError.h"

class OvkZColorTransform;

class OvkEPixelRowConvert {
public:
    // 12-bit to 8-bit table, 4,088 entries: floor(i x 255 / 4087).
    static const uint8_t* GetDownTable();
    // 8-bit to 12-bit table, 256 entries: floor(i x 4087 / 255).
    static const uint16_t* GetUpTable();

    // Levels 4087 to 255 on channels 0-2 read the down table (a value above
    // 4087 reads its last entry); other unequal levels use the reciprocal,
    // unclamped, stored as a byte.
    static void Convert48To32(const uint16_t* src, uint8_t* dst, int32_t count, const OvkELevels& srcLevels,
                              const OvkELevels& dstLevels);
    static void Convert64To32(const uint16_t* src, uint8_t* dst, int32_t count, const OvkELevels& srcLevels,
                              const OvkELevels& dstLevels);
    static void Convert48To64(const uint16_t* src, uint16_t* dst, int32_t count, const OvkELevels& srcLevels,
                              const OvkELevels& dstLevels);
    // Levels 255 to 4087 on channels 0-2 read the up table; other unequal
    // levels use the reciprocal, then the clamp.
    static void Convert32To48(const uint8_t* src, uint16_t* dst, int32_t count, const OvkELevels& srcLevels,
                              const OvkELevels& dstLevels);
    // As the plain integer rule, the three results stored in reverse order.
    static void Convert32To48Reversed(const uint8_t* src, uint16_t* dst, int32_t count, const OvkELevels& srcLevels,
                                      const OvkELevels& dstLevels);
    // The same rule as one 256-entry table a channel, made once for a run of
    // rows with the same levels.
    struct ReversedTable {
        uint16_t c[3][256];
        void Set(const OvkELevels& srcLevels, const OvkELevels& dstLevels);
    };
    static void Convert32To48Reversed(const uint8_t* src, uint16_t* dst, int32_t count, const ReversedTable& table);
    static void Convert32To64(const uint8_t* src, uint16_t* dst, int32_t count, const OvkELevels& srcLevels,
                              const OvkELevels& dstLevels);
    static void Convert64To48(const uint16_t* src, uint16_t* dst, int32_t count, const OvkELevels& srcLevels,
                              const OvkELevels& dstLevels);
    static void Convert64To64(const uint16_t* src, uint16_t* dst, int32_t count, const OvkELevels& srcLevels,
                              const OvkELevels& dstLevels);

    // Converts count pixels of srcFormat (32, 48 or 64) into dstFormat (32,
    // 48 or 64) with the member above that serves the pair; -1 for a pair
    // no member serves (32 to 32, 48 to 48) or another format.
    [[nodiscard]] static OvkZResult Convert(const void* src, int32_t srcFormat, void* dst, int32_t dstFormat,
                                            int32_t count, const OvkELevels& srcLevels, const OvkELevels& dstLevels);
};

// Runs a colour-transform record over a row of 16-bit values in place,
// 3 (step 3) or 4 (step 4, the fourth value left alone) values a pixel. The
// record's tables are built first; -1 when they cannot be (the row is left).
// Forward: input table, then with matrixOn the record's colour matrix (x
// 1,024, quotient toward zero, negative to 0, above the table's end to its
// last index), then with outputTablesOn the first curve set's tables.
[[nodiscard]] OvkZResult OvkEApplyTransformRow(OvkZColorTransform* record, uint16_t* row, int32_t count, int32_t step,
                                               bool matrixOn, bool outputTablesOn);
// Tone-output: with matrixOn the record's output matrix (negative to 0), then
// each channel through its output table, white h being the tables' last
// index; with highlight on, values above h are brought down by the knee
// rule (see the .cpp) instead of being cut.
[[nodiscard]] OvkZResult OvkEApplyToneOutputRow(OvkZColorTransform* record, uint16_t* row, int32_t count, int32_t step,
                                                bool matrixOn, bool highlight);
// The knee of one pixel of three values against white h, before the tables:
// no value above h keeps them, all three above give h, otherwise the two
// lower are recomputed so that the sum and the hue hold and the highest
// becomes h. Answered in place; every result lies in 0 .. h.
void OvkEHighlightKnee(int32_t v[3], int32_t h);

#endif
