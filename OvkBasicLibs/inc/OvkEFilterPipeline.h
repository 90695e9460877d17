#ifndef OVKEFILTERPIPELINE_H
#define OVKEFILTERPIPELINE_H
// The maker's filter pipeline: the edit settings of one filter parameter set
// applied to an engine image through a chain of engine servers (resize and
// rotation, the 12-bit working range, one folded colour matrix, noise cut,
// colour balance, sharpening, HSV, lens corrections, output tone and
// trimming), rendered once into a new engine image.
#include <stdint.h>

class OvkEImageServer;
class OvkEImageServerTccb;
class OvkEImageSettings;
class OvkETalvornFilterParameter;

// A new engine image (reference count 0, owned by the caller) or null on any
// failure; the source is never changed. trimUnresized: the trimming
// rectangle is given in the coordinates of the unresized picture.
OvkEImageServerTccb* OvkEFilterPipeline(OvkEImageServer* source, const OvkETalvornFilterParameter& parameters,
                                        uint8_t trimUnresized);

// The zoom factor of a resize to longSide for a picture of width x height:
// by the height when it is the longer side, else by the width. A long side
// below 1 or a zero side means no resize (1.0).
double OvkEResizeFactor(int32_t width, int32_t height, int32_t longSide);

// The shading-model byte of the maker's settings (kind 1): 1 when their
// shading curve is the lens-geometry model, 0 when it is the maker note's
// measured fall-off. The pipeline asks it through this query; the default
// query answers the value the maker's settings are built with (1) for kind
// 1 and 0 otherwise. Set at start-up (null restores the default).
typedef uint8_t (*OvkEShadingModelQuery)(const OvkEImageSettings* settings);
void OvkESetShadingModelQuery(OvkEShadingModelQuery query);
uint8_t OvkEGetShadingModel(const OvkEImageSettings* settings);

#endif
