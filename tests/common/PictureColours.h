#ifndef CORVANE_PICTURECOLOURS_H
#define CORVANE_PICTURECOLOURS_H
// How many distinct colours a window picture holds: a control that drew an
// icon or a glyph shows more than its face and edge colours.
#include "WindowTestSupport.h"

#include <algorithm>
#include <vector>

namespace corvane_test {

// Distinct colours of the picture, or of a rectangle of it (clipped).
inline size_t DistinctColours(const WindowPicture& picture, const RECT* within = nullptr)
{
    RECT r = {0, 0, picture.width, picture.height};
    if (within != nullptr) {
        r.left = std::max<LONG>(within->left, 0);
        r.top = std::max<LONG>(within->top, 0);
        r.right = std::min<LONG>(within->right, picture.width);
        r.bottom = std::min<LONG>(within->bottom, picture.height);
    }
    std::vector<unsigned> seen;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (std::find(seen.begin(), seen.end(), picture.At(x, y)) == seen.end())
                seen.push_back(picture.At(x, y));
    return seen.size();
}

// The same for a control as it draws itself now.
inline size_t DrawnColours(HWND control)
{
    ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    return DistinctColours(CaptureWindow(control));
}

}  // namespace corvane_test

#endif
