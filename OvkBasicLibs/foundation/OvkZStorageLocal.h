#ifndef OVKZSTORAGELOCAL_H
#define OVKZSTORAGELOCAL_H
// Folder-internal helper of the byte streams: the target of a seek.
#include "OvkZStorage.h"

// The position a seek aims at: offset from the start, from the current
// position, or from the end (endDirection -1 counts back from the end, as
// the base stream does; +1 forward, as the memory-write stream does). False
// for an unknown origin; the target is not clamped.
inline bool OvkZSeekTarget(int offset, int origin, long long position, long long length, int endDirection,
                           long long* target)
{
    switch (origin) {
    case kOvkSeekStart:
        *target = offset;
        return true;
    case kOvkSeekEnd:
        *target = length + static_cast<long long>(endDirection) * offset;
        return true;
    case kOvkSeekCurrent:
        *target = position + offset;
        return true;
    default:
        return false;
    }
}

#endif
