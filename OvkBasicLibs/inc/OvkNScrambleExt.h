#ifndef OVKNSCRAMBLEEXT_H
#define OVKNSCRAMBLEEXT_H
// The browser's test for the names of scrambled pictures: a picture's own
// name followed by ".$ovks1".
#include "OvkZString.h"

// When the path's extension is "$ovks1" (any case) answers the path without
// it (and its dot) and kind 1; otherwise the path unchanged and kind 0.
// kind may be null.
OvkZString OvkNStripScrambleExt(const char* path, int* kind);

#endif
