#ifndef OVKEFIX_H
#define OVKEFIX_H
// Fixing drawing objects into pictures: the objects of a layer drawn over an
// engine image into a new engine image (8-bit pictures through the layer
// drawing, 16-bit pictures blended here channel by channel so that they
// keep their depth), and a text with an optional drop shadow fixed the same
// way. The source image and the caller's layer are never changed.
#include <stdint.h>

#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "OvkZPixel.h"
#include "OvkZTextStyle.h"

class OvkEImageServerTccb;
class OvkZLayer;

// A new engine image (owned by the caller) of image with the layer's objects
// fixed into it; null for a null image or layer, a picture that is neither
// 4 nor 8 bytes a pixel, or any failure. keepOffsets: the picture lies at its
// own coordinates instead of at the origin (8-bit pictures).
OvkEImageServerTccb* OvkEFixLayer(OvkEImageServerTccb* image, const OvkZLayer* layer, uint8_t keepOffsets);

// The lines drawn in the style at position (a tenth of a text built at ten
// times the size), over a shadow in shadowColour shadowOffset away when
// shadowOn is set; textFlag goes to the text object's creation. A new
// engine image or null.
OvkEImageServerTccb* OvkEFixText(OvkEImageServerTccb* image, const OvkZPoint& position, const OvkZStringList& lines,
                                 const OvkZTextStyle& style, uint8_t textFlag, uint8_t shadowOn,
                                 const OvkZPixel24& shadowColour, const OvkZPoint& shadowOffset, uint8_t keepOffsets);

// The 16-bit blend of one pixel: the drawn 8-bit colour and alpha moved
// over the source's four 16-bit values by the white levels; the fourth
// value is kept.
void OvkEBlendPixel16(const uint8_t drawn[4], const uint16_t source[4], const uint16_t white[3], uint16_t out[4]);

#endif
