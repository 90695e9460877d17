/*
 * Resets an image description to zero bytes, then sets 24 bits per pixel.
 */
#include "OvkFBase.h"

#include <string.h>

void OvkFImageDescription::Init()
{
    memset(this, 0, sizeof *this);
    bitsPerPixel = 24;
}
