#ifndef OVKZTIME_H
#define OVKZTIME_H
// Points in time as the C library's 32-bit time value: the clock, a file's
// modification time, and the 16-byte time record stored in a container block.
#include <stdint.h>

#include "OvkZError.h"

class OvkZFileFormat;

// Seconds since 1 January 1970 UTC; -1 means no valid time.
class OvkZTime {
public:
    OvkZTime() = default;
    explicit OvkZTime(int32_t value) : m_value(value) { }

    int32_t Get() const { return m_value; }
    void Set(int32_t value) { m_value = value; }

    // Stores the current time.
    void SetCurrent();
    // Local date and time (year in four digits, month 1-12, day 1-31, hour,
    // minute, second); -1 and no output touched when the value is -1 or the C
    // library cannot convert it, else 0. Safe from any thread.
    [[nodiscard]] OvkZResult GetLocalTime(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                                          int32_t* second) const;

protected:
    int32_t m_value = -1;
};

// The modification time of a file.
class OvkZFileTime : public OvkZTime {
public:
    OvkZFileTime() = default;
    explicit OvkZFileTime(int32_t value) : OvkZTime(value) { }

    // 0 and the file's time of last modification; -1 when the file cannot be
    // examined (value unchanged).
    [[nodiscard]] int GetFromFile(const char* path);
    // The 16-byte time record in the open block of a container: the
    // container's status; reading answers -10708 for a record of another
    // version (value unchanged).
    [[nodiscard]] OvkZResult WriteBlock(OvkZFileFormat* container) const;
    [[nodiscard]] OvkZResult ReadBlock(OvkZFileFormat* container);
};

// The stored time record: {version 1, time value, 0, 0}, 32-bit little-endian each.
enum { kOvkZTimeRecordSize = 16, kOvkZTimeRecordVersion = 1 };
void OvkZTimeRecordEncode(int32_t value, uint8_t record[kOvkZTimeRecordSize]);
// 0 and the value, or -10708 for a record of another version (value untouched).
[[nodiscard]] OvkZResult OvkZTimeRecordDecode(const uint8_t record[kOvkZTimeRecordSize], int32_t* value);

#endif
