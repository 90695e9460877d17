#ifndef OVKFDEVELOPSTAGESUPPORT_H
#define OVKFDEVELOPSTAGESUPPORT_H
// What the development stages' protocol answers share (folder-internal):
// the record layout answer of GetParamInfo and the checks of Setup.
#include <stdint.h>

#include "OvkFBase.h"
#include "OvkZToneTables.h"

namespace OvkFDevelopStageSupport {

// Makes sure of the shared tables and answers version and size. 0.
inline OvkZResult ParamInfo(int32_t* info, int32_t version, int32_t size)
{
    OvkZToneTables::Init();
    if (info != nullptr) {
        info[0] = version;
        info[1] = size;
    }
    return kOvkOk;
}

// Setup's first checks: -1 without a description, 35530 for a set reserved
// flag (when checkFlag), the stage's own answer for the row format.
inline OvkZResult CheckInput(OvkFBase* stage, const OvkFImageDescription* description, bool checkFlag)
{
    if (description == nullptr)
        return kOvkFErrGeneral;
    if (checkFlag && description->reservedFlag != 0)
        return kOvkFErrReservedFlag;
    return stage->CheckBitsPerPixel(description->bitsPerPixel);
}

}  // namespace OvkFDevelopStageSupport

#endif
