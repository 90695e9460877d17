#ifndef OVKFILLDIBRECT_H
#define OVKFILLDIBRECT_H
// Paints one colour into a rectangle of a device-independent bitmap, channel
// by channel under a mask (the display paints its background this way).
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZGeometry.h"

class OvkZDIB;

// colour: four bytes in the bitmap's byte order (blue, green, red, alpha).
// mask: byte k selects channel k when it is not zero (any value counts).
// rect: picture coordinates, rows counted from the top whichever way the
// bitmap stores them, right and bottom exclusive; clipped to the picture.
// Depths 17 to 47 are painted: 3-byte pixels at 24 bits, 4-byte pixels at
// every other of them (alpha only there). Answers 0 (also when there was
// nothing to do), -10001 without a bitmap, -10002 for another depth; nothing
// changes on a failure. Moves the bitmap object's row scan.
[[nodiscard]] OvkZResult OvkFillDIBRect(OvkZDIB* dib, const OvkZRect& rect, const uint8_t* colour, uint32_t mask);

#endif
