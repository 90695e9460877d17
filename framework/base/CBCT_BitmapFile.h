#ifndef CORVANE_CBCT_BITMAPFILE_H
#define CORVANE_CBCT_BITMAPFILE_H
// Windows bitmap files read whole into memory for the framework's controls
// that draw them (the bitmap static, the combo box's bitmap entries, the
// class button's picture face).
#include <stddef.h>

#include <windows.h>

// Reads the whole file into a new malloc block (*data, *size; the caller
// frees it). 1 when read; -1 when the file cannot be opened; 0 when it is
// empty, larger than INT_MAX or cannot be read (nothing allocated).
int CBCT_ReadWholeFile(const char* path, BYTE** data, size_t* size);

// Whether a file image is a bitmap StretchDIBits can draw without reading
// outside it: "BM", headers, colour table or masks and every pixel row
// (from bfOffBits on) inside the file, a positive width, a non-zero height
// and an uncompressed depth (RLE and embedded JPEG or PNG are refused).
bool CBCT_IsDrawableBitmap(const BYTE* data, size_t size);

// The parts of a drawable file image (one CBCT_IsDrawableBitmap accepted):
// its file header, its info header (also as the BITMAPINFO with the colour
// table that follows it) and its first pixel row.
struct CBCT_BitmapParts {
    BITMAPFILEHEADER* file;
    BITMAPINFOHEADER* info;
    BITMAPINFO* bitmapInfo;
    BYTE* bits;
};
CBCT_BitmapParts CBCT_PartsOfBitmap(BYTE* data);

// The length of one stored row of the bitmap (rows padded to four bytes).
size_t CBCT_BitmapStride(const BITMAPINFOHEADER* info);

#endif
