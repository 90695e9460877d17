#ifndef OVKBHJQUANTTABLES_H
#define OVKBHJQUANTTABLES_H
// The JPEG encoder's quantisation request: tables from a quality (mode 1) or
// a decoded file's own tables (mode 2). A plain record copied as a whole;
// engine settings carry one as their output options.
#include <stdint.h>
#include <string.h>

struct OvkBHJHeaderInfo;

struct OvkBHJQuantTables {
    int32_t mode;               // 1 tables from the quality, 2 copied tables
    int32_t quality;            // 0 .. 100 in mode 1, -1 in mode 2
    int16_t tables[4][64];      // natural (row-major) order, mode 2
    int32_t tableCount;         // mode 2
    int32_t colourKind;         // the decoded file's colour kind, mode 2
    int32_t precision;          // the decoded file's sample precision, mode 2
    int32_t componentCount;     // mode 2
    int32_t componentTable[4];  // the table number of each component, mode 2

    void Clear() { memset(this, 0, sizeof(*this)); }
    // False, the record unchanged, for a quality outside 0 .. 100; else the
    // record is cleared and takes mode 1 and the quality.
    bool Init(int32_t q)
    {
        if (q < 0 || q > 100)
            return false;
        Clear();
        mode = 1;
        quality = q;
        return true;
    }
    // Mode 2 from the header of a decoded JPEG whose tables were read (the
    // record cleared first); false, the record unchanged, when it has no
    // components (or more than four) or a component uses a table number
    // above 3.
    bool CopyFrom(const OvkBHJHeaderInfo& header);
};

#endif
