/*
 * Writes chosen colour bytes into a clipped rectangle of a bitmap with more than 16 and fewer than
 * 48 bits per pixel, leaving the other bytes of each pixel as they were.
 */
#include "OvkFillDIBRect.h"

#include "OvkZDIB.h"

OvkZResult OvkFillDIBRect(OvkZDIB* dib, const OvkZRect& rect, const uint8_t* colour, uint32_t mask)
{
    if (mask == 0)
        return kOvkOk;
    if (dib == nullptr || !dib->IsValid())
        return kOvkErrFailed;
    const int bits = dib->GetBitCount();
    if (bits <= 16 || bits >= 48)
        return kOvkErrBadArgument;
    // Alpha alone on a picture without alpha does nothing.
    if (mask == 0xFF000000u && bits != 32)
        return kOvkOk;
    if (colour == nullptr)
        return kOvkErrBadArgument;

    OvkZRect r;
    r.IntersectRect(rect, OvkZRect(0, 0, dib->GetWidth(), dib->GetAbsHeight()));
    if (r.bottom <= r.top || r.right <= r.left)
        return kOvkOk;
    if (!dib->BeginRowScan(r.top, r.bottom))
        return kOvkOk;

    const int pixelBytes = bits == 24 ? 3 : 4;
    bool select[4];
    // Mask byte k, counted from the lowest, switches colour byte k on when any of its bits is set:
    // 0x00FF0000 writes p[2] alone. With 3 bytes per pixel the top mask byte is ignored.
    for (int k = 0; k < 4; ++k)
        select[k] = ((mask >> (8 * k)) & 0xFF) != 0 && k < pixelBytes;
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* row = dib->m_scanPtr;
        dib->m_scanPtr += dib->m_scanStep;
        for (int x = r.left; x < r.right; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * pixelBytes;
            for (int k = 0; k < pixelBytes; ++k)
                if (select[k])
                    p[k] = colour[k];
        }
    }
    return kOvkOk;
}
