#ifndef OVKXTCCBDISPSIMD_H
#define OVKXTCCBDISPSIMD_H
// Inside the display only: the SSE2 forms of the 32-bit whole-tile copy and
// the 32-bit alpha blend. They give the bytes of the portable forms in
// OvkXTccbDispConvert.cpp; the tests run both over the same tiles.
#include <stdint.h>

#include "OvkXTccbDisp.h"

namespace ovkx_disp {

// Replaces the 32-bit whole-tile and blending entries by the SSE2 forms.
void FillSse2(OvkXDispConverters* conv);

int WholeTile32Sse2(int tileWidth, int tileHeight, const uint8_t* tile, uint8_t* dst, int rowBytes);
int Blend32Sse2(int left, int top, int width, int height, int tileWidth, int tileHeight, const uint8_t* tile,
                int scaledWidth, int scaledHeight, uint8_t* dst, int rowBytes);

}  // namespace ovkx_disp

#endif
