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

// The row slots of a stage that keeps a worked-out form of each input row
// while the row stays in its window of `lines` lines: slotOf[i] is the slot
// of window line i, source[s] the line buffer slot s was last worked out
// from. When the window stepped down by one row (steppedOne, and its lines
// 0 .. lines - 2 are the former lines 1 .. lines - 1), the slots move up and
// the former line 0's slot takes the new last line: answers lines - 1, the
// only line to work out. Otherwise every slot is taken afresh: answers 0.
template <class Line>
inline int RollRowSlots(int32_t* slotOf, const void* const* source, const Line* window, int lines, bool steppedOne)
{
    bool moved = steppedOne;
    for (int i = 0; moved && i + 1 < lines; ++i)
        moved = window[i] == source[slotOf[i + 1]];
    if (moved) {
        const int32_t recycled = slotOf[0];
        for (int i = 0; i + 1 < lines; ++i)
            slotOf[i] = slotOf[i + 1];
        slotOf[lines - 1] = recycled;
        return lines - 1;
    }
    for (int i = 0; i < lines; ++i)
        slotOf[i] = i;
    return 0;
}

}  // namespace OvkFDevelopStageSupport

#endif
