// The stored form of a blend set inside a container block: the mode as a
// 32-bit little-endian value, then for channels 0, 1, 2 a 256-byte first
// table followed by a 256-byte opacity table (1,540 bytes in all).
#include "OvkZLookUpTable.h"

#include "OvkZByteOrder.h"
#include "OvkZFileFormat.h"

OvkZResult OvkZLookUpTableSet::ReadFrom(OvkZFileFormat* file)
{
    if (!file)
        return kOvkErrBadArgument;
    // Everything is read before the set changes: a short or failed read
    // answers its code and leaves the set as it was.
    unsigned char mode[4];
    unsigned char tables[3][2][256];
    OvkZResult status = file->ReadData(mode, sizeof mode);
    for (int c = 0; c < 3 && status == kOvkOk; ++c)
        for (int k = 0; k < 2 && status == kOvkOk; ++k)
            status = file->ReadData(tables[c][k], sizeof tables[c][k]);
    if (status != kOvkOk)
        return status;
    uint32_t value = OvkZByteOrder::GetUInt32(mode, false);
    if (!SetTables(value, tables[0][0], tables[1][0], tables[2][0], tables[0][1], tables[1][1], tables[2][1]))
        return kOvkFailed;
    return kOvkOk;
}
