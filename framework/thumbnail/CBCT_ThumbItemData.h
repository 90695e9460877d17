#ifndef CBCT_THUMBITEMDATA_H
#define CBCT_THUMBITEMDATA_H
// The record a grid attaches to each item it makes: the framework's file
// record and whether the file's Exif values are still to be read (a
// listing reads none; they follow from the worker or on demand).
#include "CBCT_FileData.h"

class CBCT_ThumbItemData : public CBCT_FileData {
public:
    explicit CBCT_ThumbItemData(const char* path) : CBCT_FileData(path) { }

    // Nonzero while the Exif values are unread. Copies of the record (all
    // made as plain CBCT_FileData) never take it.
    int m_nExifPending = 0;
};

// The flag of a record: 0 for a record the grid did not make.
inline int IsExifPending(const CBCT_FileData* data)
{
    const CBCT_ThumbItemData* item = dynamic_cast<const CBCT_ThumbItemData*>(data);
    return item != nullptr ? item->m_nExifPending : 0;
}

inline void SetExifPending(CBCT_FileData* data, int pending)
{
    if (CBCT_ThumbItemData* item = dynamic_cast<CBCT_ThumbItemData*>(data))
        item->m_nExifPending = pending;
}

// A last-write time in whole seconds since 1970, as the records keep it
// (m_timeModified).
inline LONG RecordWriteSeconds(const FILETIME& time)
{
    ULARGE_INTEGER t;
    t.LowPart = time.dwLowDateTime;
    t.HighPart = time.dwHighDateTime;
    const ULONGLONG epoch = 116444736000000000ULL;
    return t.QuadPart <= epoch ? 0 : static_cast<LONG>((t.QuadPart - epoch) / 10000000ULL);
}

#endif
