/*
 * Holds a moment as 32-bit seconds, taken from the clock or from a file's modification time, and
 * splits it into local calendar fields. WriteBlock and ReadBlock move the value through a
 * container as a fixed-size record, leaving the byte layout to the encode and decode functions at
 * the end. Those two must change together.
 */
#include "OvkZTime.h"

#include <sys/stat.h>
#include <time.h>

#include "OvkZByteOrder.h"
#include "OvkZFileFormat.h"
#include "OvkZObject.h"

namespace {
namespace ovkz_time {

// localtime answers in one buffer shared by the C library.
OvkZSemaphore& LocalTimeLock()
{
    static OvkZSemaphore lock;
    return lock;
}

}  // namespace ovkz_time
}  // namespace

void OvkZTime::SetCurrent()
{
    m_value = static_cast<int32_t>(time(nullptr));
}

OvkZResult OvkZTime::GetLocalTime(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                                  int32_t* second) const
{
    // -1 means no time; time() also returns it on failure, so a failed SetCurrent ends here.
    if (m_value == -1)
        return kOvkFailed;
    const time_t t = m_value;
    // The guard must outlive the copying below, because local points into the shared buffer.
    OvkZSemaphoreLock guard(ovkz_time::LocalTimeLock());
    const struct tm* local = localtime(&t);
    if (!local)
        return kOvkFailed;
    // Null pointers skip their field. The C library counts years from 1900 and months from 0, so
    // 124 and 0 become 2024 and 1.
    if (year)
        *year = local->tm_year + 1900;
    if (month)
        *month = local->tm_mon + 1;
    if (day)
        *day = local->tm_mday;
    if (hour)
        *hour = local->tm_hour;
    if (minute)
        *minute = local->tm_min;
    if (second)
        *second = local->tm_sec;
    return 0;
}

int OvkZFileTime::GetFromFile(const char* path)
{
    struct _stat64 st;
    // On failure the previous m_value stays.
    if (!path || _stat64(path, &st) != 0)
        return -1;
    m_value = static_cast<int32_t>(st.st_mtime);
    return 0;
}

OvkZResult OvkZFileTime::WriteBlock(OvkZFileFormat* container) const
{
    if (!container)
        return kOvkErrBadArgument;
    uint8_t record[kOvkZTimeRecordSize];
    OvkZTimeRecordEncode(m_value, record);
    return container->WriteData(record, kOvkZTimeRecordSize);
}

OvkZResult OvkZFileTime::ReadBlock(OvkZFileFormat* container)
{
    if (!container)
        return kOvkErrBadArgument;
    uint8_t record[kOvkZTimeRecordSize];
    const OvkZResult r = container->ReadData(record, kOvkZTimeRecordSize);
    if (r != kOvkOk)
        return r;
    return OvkZTimeRecordDecode(record, &m_value);
}

void OvkZTimeRecordEncode(int32_t value, uint8_t record[kOvkZTimeRecordSize])
{
    // Four little-endian 32-bit words fill 16 bytes: version, seconds and two zeros, which
    // decoding does not look at.
    OvkZByteOrder::PutUInt32(record, kOvkZTimeRecordVersion, false);
    OvkZByteOrder::PutUInt32(record + 4, static_cast<uint32_t>(value), false);
    OvkZByteOrder::PutUInt32(record + 8, 0, false);
    OvkZByteOrder::PutUInt32(record + 12, 0, false);
}

OvkZResult OvkZTimeRecordDecode(const uint8_t record[kOvkZTimeRecordSize], int32_t* value)
{
    // A foreign version returns before *value is touched.
    if (OvkZByteOrder::GetUInt32(record, false) != kOvkZTimeRecordVersion)
        return kOvkErrContainerVersion;
    *value = static_cast<int32_t>(OvkZByteOrder::GetUInt32(record + 4, false));
    return 0;
}
