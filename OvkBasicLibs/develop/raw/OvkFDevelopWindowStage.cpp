// What the windowed stages after the demosaic step share.
#include "OvkFDevelopFinishStages.h"

#include "OvkFDevelopStageSupport.h"

OvkZResult OvkFDevelopWindowStage::PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void*, int32_t)
{
    return kOvkFErrNotSupported;
}

OvkZResult OvkFDevelopWindowStage::Accept(const OvkFImageDescription* description, OvkFImageDescription* out,
                                          bool checkFlag)
{
    const OvkZResult check = OvkFDevelopStageSupport::CheckInput(this, description, checkFlag);
    if (check != kOvkOk)
        return check;
    m_input = *description;
    if (out != nullptr)
        *out = *description;
    m_rowIndex = 0;
    // A picture without rows would still make the window pull its first.
    return description->height < 1 || description->width < 1 ? kOvkFErrGeneral : kOvkOk;
}
