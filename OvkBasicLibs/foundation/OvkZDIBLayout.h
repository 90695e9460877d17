#ifndef OVKZDIBLAYOUT_H
#define OVKZDIBLAYOUT_H
// Folder-internal: the layout of a packed block, shared by NewPacked,
// Reformat and the run-length expansion.
#include <windows.h>

namespace ovkz_dib {

struct Layout {
    int width = 0;
    int height = 0;
    int bits = 0;  // without the no-masks flag
    int maskBytes = 0;
    int paletteEntries = 0;
    int imageBytes = 0;
    unsigned int size = 0;  // header, masks, palette and pixels as the parts ask, no extra bytes
};

// (width × bits + 31) / 32 × 4 without overflow.
long long RowBytes64(long long width, int bitCount);
// False for an unsupported bit count, a palette count above the default, a
// negative width or sizes that do not fit in 32 bits.
bool ComputeLayout(int width, int height, int bitCount, int parts, int paletteCount, Layout* out);
// The header (and the default masks behind it) as NewPacked fills them.
void FillHeader(BITMAPINFOHEADER* header, const Layout& layout);

}  // namespace ovkz_dib

#endif
