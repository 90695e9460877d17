#ifndef OVKBGPNGLOCAL_H
#define OVKBGPNGLOCAL_H
// Folder-internal: the error and warning handlers the PNG decoder and
// encoder give libpng.

#include <png.h>

// An error jumps back to the setjmp of the call that drives libpng.
inline void OvkBGPngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Warnings are not shown.
inline void OvkBGPngWarn(png_structp, png_const_charp) { }

#endif
