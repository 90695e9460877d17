#ifndef OVKNSCRAMBLE_H
#define OVKNSCRAMBLE_H
// Scrambled pictures (a picture file packed into the scramble container,
// named with the extension "$ovks1" after its own): the reader kind of the
// packed picture.
#include <stdint.h>

// The reader facade's kind for the extension of a packed picture (without
// its dot, any case): "jpg", "jpeg", "jpe", "jfif" 1 (JPEG); "bmp" 0; "tif"
// 18; anything else, "tiff" and null included, -2 (not readable).
int32_t OvkNGetScrambledImageKind(const char* extension);

#endif
