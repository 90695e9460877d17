#ifndef OVKXTCCBDISPLOCAL_H
#define OVKXTCCBDISPLOCAL_H
// Inside the display only: the library-wide tables and state that the
// converters and blend modes read, and the builders of the converter sets.
#include <stdint.h>

#include "OvkXTccbDisp.h"

class OvkZLookUpTableSet;

namespace ovkx_disp {

// The widest row an error-diffusing converter handles: the work view's
// 512 pixels, with room for the screen bitmap's widest rows.
const int kMaxRow = 2048;

struct Tables {
    uint8_t cube[256][4];  // blue, green, red, 0
    uint8_t bt[256];       // blue level
    uint8_t gt[256];       // green level x 30
    uint8_t rt[256];       // red level x 5
    alignas(16) uint8_t pattern2[16];
    uint8_t pattern4[128];
    uint8_t product[64][64];  // (a x v) >> 4
    int16_t errorRow[(kMaxRow + 1) * 4];
};
extern Tables g_tables;
extern int g_ditherX;
extern int g_ditherY;

// The blend state of the current layer (OvkXTccbDisp::SelectBlendMode).
struct BlendState {
    uint32_t kind = 0;
    const uint8_t* channel[3] = {};    // 256 x 256 bytes: [d x 256 + v]
    const uint32_t* weight = nullptr;  // 256 weights by alpha, full weight 8,388,735
    int mode = 1;                      // 1 to 5, or 0 for the general operation
};
extern BlendState g_blend;
// The library-wide table the general operation combines pixels through.
OvkZLookUpTableSet& GeneralTable();

// The five converter entries of a format in either mode, for a set.
void FillConverters(OvkXDispConverters* conv, uint32_t format, bool work, OvkXDispSet set);
// The five blend-mode entries of a set, and the current entry for the
// state's mode.
void FillBlendModes(OvkXDispConverters* conv, OvkXDispSet set);
// The final-row entry an uninitialised display holds: converts nothing, 1.
int ConvertNothing(int width, int height, const uint8_t* src, uint8_t* dst, int srcRowBytes, int dstRowBytes);

}  // namespace ovkx_disp

#endif
