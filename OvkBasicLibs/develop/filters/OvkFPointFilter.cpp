/*
 * Runs filters that change pixels without looking at neighbouring rows. TakeSetup checks and
 * stores the image description, pull function and parameter block; ProcessRow then pulls a row
 * into the caller's buffer and passes it to ProcessRowInPlace, which leaves the pixel work to
 * ChangePixels. ProcessRowInPlace can also be called directly and needs no pull function.
 */
#include "OvkFPointFilter.h"

#include <string.h>

OvkZResult OvkFPointFilter::PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void*, int32_t)
{
    return kOvkFErrNotSupported;
}

OvkZResult OvkFPointFilter::ProcessRow(void* context, void* row)
{
    if (m_pull == nullptr || row == nullptr)
        return kOvkFErrGeneral;
    // A row that did not arrive is not filtered: its failure goes to the caller.
    const OvkZResult r = m_pull(context, row);
    if (r != kOvkOk)
        return r;
    return ProcessRowInPlace(row, m_description.width);
}

OvkZResult OvkFPointFilter::ProcessRowInPlace(void* pixels, int32_t count)
{
    if (CheckBitsPerPixel(m_description.bitsPerPixel) != kOvkOk)
        return kOvkFErrBitsPerPixel;  // not set up
    // Tested before the pointer, so an empty run succeeds even with null pixels.
    if (count < 1)
        return kOvkOk;
    if (pixels == nullptr)
        return kOvkFErrGeneral;
    ChangePixels(pixels, count);
    return kOvkOk;
}

OvkZResult OvkFPointFilter::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    // Three or four channels of 8 or 16 bits: 48 is 3 x 16, 64 is 4 x 16.
    const bool taken = bitsPerPixel == 24 || bitsPerPixel == 32 || bitsPerPixel == 48 || bitsPerPixel == 64;
    return taken ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFPointFilter::ParamInfo(int32_t* info, int32_t version, int32_t size)
{
    return OvkFAnswerParamInfo(info, version, size);
}

OvkZResult OvkFPointFilter::TakeSetup(const OvkFImageDescription* description, OvkFImageDescription* out,
                                      OvkFPullFunc pull, bool refuseReservedFlag, const void* block, void* copy,
                                      int32_t size)
{
    if (description == nullptr)
        return kOvkFErrGeneral;
    if (refuseReservedFlag && description->reservedFlag != 0)
        return kOvkFErrReservedFlag;
    const OvkZResult r = CheckBitsPerPixel(description->bitsPerPixel);
    if (r != kOvkOk)
        return r;
    // Stored after the checks, so a refused description leaves the earlier setup in place.
    m_description = *description;
    if (out != nullptr)
        *out = *description;
    m_pull = pull;
    if (block != nullptr)
        memcpy(copy, block, static_cast<size_t>(size));
    else
        (void)GetDefaultParameter(copy);  // the class's own defaults
    return kOvkOk;
}
