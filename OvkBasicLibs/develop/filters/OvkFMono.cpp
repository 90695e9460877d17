/*
 * Turns pixels grey in place with one of three colour model routines, chosen by the block's mode
 * and by sample size. Setup fills m_block, which ChangePixels reads for each run.
 */
#include "OvkFPointFilter.h"

#include <string.h>

#include "OvkZColorModel.h"

OvkZResult OvkFMono::GetParamInfo(int32_t* info)
{
    return ParamInfo(info, 0, kBlockSize);
}

OvkZResult OvkFMono::GetDefaultParameter(void* block)
{
    if (block == nullptr)
        return kOvkFErrGeneral;
    // All zeros means mode 0, the weighted grey; the caller's buffer must hold kBlockSize bytes.
    memset(block, 0, kBlockSize);
    return kOvkOk;
}

OvkZResult OvkFMono::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                           void* block)
{
    return TakeSetup(description, out, pull, true, block, &m_block, kBlockSize);
}

void OvkFMono::ChangePixels(void* pixels, int32_t count)
{
    // The grey routines of the colour model, one per mode and sample size.
    typedef OvkZResult (*Grey8)(unsigned char*, int, int);
    typedef OvkZResult (*Grey16)(unsigned short*, int, int);
    // The order is the mode number, so both tables must list the routines alike.
    static const Grey8 kGrey8[3] = {OvkGrayWeighted8, OvkGrayAverage8, OvkGrayMaximum8};
    static const Grey16 kGrey16[3] = {OvkGrayWeighted16, OvkGrayAverage16, OvkGrayMaximum16};
    const int32_t mode = m_block.mode;
    // This check also keeps the table index in range.
    if (mode < 0 || mode > 2)
        return;  // other modes leave pixels unchanged
    const int32_t bits = m_description.bitsPerPixel;
    if (bits == 24 || bits == 32)
        (void)kGrey8[mode](static_cast<unsigned char*>(pixels), count, bits / 8);
    else
        (void)kGrey16[mode](static_cast<unsigned short*>(pixels), count, bits / 8);
}
