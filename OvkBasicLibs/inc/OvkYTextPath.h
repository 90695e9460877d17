#ifndef OVKYTEXTPATH_H
#define OVKYTEXTPATH_H
// A line of text drawn into a device context as a filled and outlined path,
// optionally turned about the centre of its box, and the two bounding-box
// helpers it uses. Drawing text as a path keeps it clean when it is scaled,
// turned or recorded into an enhanced metafile.
#include <windows.h>

#include "OvkZGeometry.h"

// Draws text at (0, 0) of the target as a path turned by angleDegrees about
// the centre of its box, stroked with pen and filled with brush. boxText, when
// given, sizes the box and the text is centred in it. fitRect (in and out) is
// resized about its own centre by the ratio of the turned box to the box;
// ascent receives the box height less the font's descent. Font, pen and brush
// stay the caller's. Always answers true.
bool OvkYDrawTextAsPath(HDC target, const char* text, HFONT font, HPEN pen, HBRUSH brush, const char* boxText,
                        double angleDegrees, OvkZRect* fitRect, int* ascent);

// The bounding box of the rectangle's four corners turned about its centre.
OvkZRect OvkYRotatedBoundRect(int left, int top, int right, int bottom, double angleDegrees);

// The smallest rectangle holding all points; its right and bottom are the
// largest x and y themselves. All zero for no points.
OvkZRect OvkYBoundRectOfPoints(int count, const POINT* points);

#endif
