#ifndef OVKZBSMEMORYCALLBACK_H
#define OVKZBSMEMORYCALLBACK_H
// The memory callbacks that drawing objects attach to the image buffers they
// keep as display caches. When real memory runs short the buffer section
// calls them, oldest buffer first; they give the cached pictures back and
// answer 0 to end the scan as soon as something was freed, 1 to let it go on.
//
// The bitmap and styled-text objects bind these to their own classes in the
// form of a buffer's memory callback (OvkZTccbCallback, 0 = stop):
//   bool OvkZBSBitmap::MemoryCallback(void* data, OvkZTccb* buffer)
//   { return OvkZBSBitmapMemoryCallback(static_cast<OvkZBSBitmap*>(data), buffer) != 0; }
// Callbacks run with no lock of the section held and may delete buffers of
// the section themselves.
#include <stdint.h>

class OvkZTccb;

// Bitmap objects: Bitmap provides GetCacheTccb() (its display cache buffer or
// null), ReleaseCache() (0 when it deleted the cache, 1 when there was none or
// it is drawing) and InvalidateFiltered(element, rectangle list) (0 when it
// deleted that element's filtered buffer).
template <class Bitmap> int16_t OvkZBSBitmapMemoryCallback(Bitmap* bitmap, OvkZTccb* buffer)
{
    if (bitmap == nullptr || buffer == nullptr || buffer != bitmap->GetCacheTccb())
        return 1;
    int16_t released = static_cast<int16_t>(bitmap->ReleaseCache());
    // Both filtered buffers are dropped whatever the cache answered.
    int16_t first = static_cast<int16_t>(bitmap->InvalidateFiltered(0, nullptr));
    int16_t second = static_cast<int16_t>(bitmap->InvalidateFiltered(1, nullptr));
    return (first != 0 && second != 0) ? released : 0;
}

// Styled-text objects: Text provides GetPictureTccb() and ReleaseCache() (0
// when the picture buffer was replaced by an empty one).
template <class Text> int16_t OvkZBSStyledTextMemoryCallback(Text* text, OvkZTccb* buffer)
{
    if (text == nullptr || buffer == nullptr || buffer != text->GetPictureTccb())
        return 1;
    return static_cast<int16_t>(text->ReleaseCache());
}

#endif
