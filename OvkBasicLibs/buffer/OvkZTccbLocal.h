#ifndef OVKZTCCBLOCAL_H
#define OVKZTCCBLOCAL_H
// Small helpers shared by the buffer's sources (not a public header): tile
// index arithmetic, rectangle tests and the scoped row accessor.
#include "OvkZGeometry.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

#include <stdint.h>

namespace OvkZTccbLocal {

// a / b rounded toward minus infinity: the tile of a pixel coordinate that
// may be negative.
inline int32_t FloorDiv(int32_t a, int32_t b)
{
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// No width or no height (an inverted rectangle too).
inline bool IsEmpty(const OvkZRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Larger left and top, smaller right and bottom; empty rectangles come out
// inverted, not zeroed (test with IsEmpty).
inline OvkZRect Intersect(const OvkZRect& a, const OvkZRect& b)
{
    return OvkZRect(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                    a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
}

// The scoped row accessor of the public header.
using SequentialHolder = OvkZTccbSequentialHolder;

}  // namespace OvkZTccbLocal

#endif
