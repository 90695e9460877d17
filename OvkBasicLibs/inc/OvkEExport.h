#ifndef OVKEEXPORT_H
#define OVKEEXPORT_H
// Entry points of the image-processing engine that the framework calls
// across the library boundary.
#include "OvkZList.h"
#include "OvkZTextStyle.h"

class OvkZBSStyledText;

// A new text object showing the lines in the style, its opacity alpha: a
// cache of 4-byte pixels in the engine's default section, size limits of
// 1,000 x 1,000 (also while tracking), visible, transparent, render mode 2,
// the Windows text runs. The first call switches the text renderer to its
// metafile cache and to sizes as given. Null without the image host or
// memory. The caller owns the object (or gives it to a layer).
OvkZBSStyledText* Tal_OvkE_CreateBSText(const OvkZStringList& lines, const OvkZTextStyle& style,
                                        const unsigned char& alpha);

#endif
