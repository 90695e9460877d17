// Record helpers of the image model (OvkFImageLocal.h).
#include "OvkFImageLocal.h"

#include <limits.h>

#include "OvkFImageLink.h"
#include "OvkZPathString.h"
#include "OvkZTime.h"

namespace ovk_image {

// Notes where the record starts, since offsets inside it count from there, and the file's length,
// which PartFits needs. The null test here also covers ReadRecordHeader.
OvkZResult BeginRecord(OvkZFileFormat* container, RecordStart* record)
{
    if (container == nullptr)
        return kOvkErrBadArgument;
    OvkZResult r = container->Tell(&record->start);
    if (r == kOvkOk)
        r = container->GetFileLength(&record->fileLength);
    return r;
}

OvkZResult ReadRecordHeader(OvkZFileFormat* container, RecordStart* record, uint8_t* header, int size, int32_t version)
{
    OvkZResult r = BeginRecord(container, record);
    if (r == kOvkOk)
        r = container->ReadData(header, size);
    // A version of 0 or less skips the check. Otherwise the header must hold at least the four
    // bytes that are compared.
    if (r == kOvkOk && version > 0 && Get32(header) != version)
        r = kOvkErrContainerVersion;
    return r;
}

OvkZResult BeginWrite(OvkZFileFormat* container, int* start)
{
    return container != nullptr ? container->Tell(start) : static_cast<OvkZResult>(kOvkErrBadArgument);
}

// Needs the start that BeginWrite delivered. On success the position is back at the end, so
// writing can go on there; after an error it may be left elsewhere.
OvkZResult RewriteHeader(OvkZFileFormat* container, int start, const uint8_t* header, int size)
{
    int end = 0;
    OvkZResult r = container->Tell(&end);
    if (r == kOvkOk)
        r = container->Seek(start);
    if (r == kOvkOk)
        r = container->WriteData(header, size);
    if (r == kOvkOk)
        r = container->Seek(end);
    return r;
}

OvkZResult ReadTimeRecord(OvkZFileFormat* container, int64_t position, int32_t* time)
{
    uint8_t t[kOvkZTimeRecordSize];
    OvkZResult r = SeekTo(container, position);
    if (r == kOvkOk)
        r = container->ReadData(t, kOvkZTimeRecordSize);
    if (r == kOvkOk)
        r = OvkZTimeRecordDecode(t, time);
    return r;
}

// The sum is formed in 64 bits, so large stored values cannot wrap round and seem to fit. With
// start 100, offset 12 and size 20, a file of 132 bytes is just long enough.
bool PartFits(const RecordStart& record, int64_t offset, int64_t size, int64_t minimumOffset)
{
    return offset >= minimumOffset && size >= 0 && int64_t(record.start) + offset + size <= record.fileLength;
}

OvkZResult SeekTo(OvkZFileFormat* container, int64_t position)
{
    // The container takes int positions, so a larger one is refused before the cast could change
    // it.
    if (position < 0 || position > INT_MAX)
        return kOvkErrContainerBadBlock;
    return container->Seek(static_cast<int>(position));
}

OvkZString ContainerFolder(OvkZFileFormat* container)
{
    return container != nullptr ? OvkFolderOfPath(container->GetFileName()) : OvkZString();
}

OvkZResult ContainerStorage::Seek(int offset, int origin)
{
    int64_t target = offset;
    if (origin == kOvkSeekCurrent)
        target += GetPosition();
    else if (origin == kOvkSeekEnd)
        target = int64_t(GetLength()) - offset;
    else if (origin != kOvkSeekStart)
        return kOvkErrStreamSeek;
    if (target < 0 || target > INT_MAX || m_container->Seek(static_cast<int>(target)) != kOvkOk)
        return kOvkErrStreamSeek;
    return kOvkOk;
}

int ContainerStorage::GetPosition() const
{
    int position = -1;
    return m_container->Tell(&position) == kOvkOk ? position : -1;
}

int ContainerStorage::GetLength() const
{
    int length = 0;
    return m_container->GetFileLength(&length) == kOvkOk ? length : 0;
}

OvkZResult ContainerStorage::Write(const void* data, int* count)
{
    if (count == nullptr || *count < 0)
        return kOvkErrBadArgument;
    // Writing may lengthen the file, so the remembered length is dropped and the next Read asks
    // again.
    m_readLength = -1;
    const OvkZResult r = m_container->WriteData(data, *count);
    if (r != kOvkOk)
        *count = 0;
    return r;
}

OvkZResult ContainerStorage::Read(void* data, int* count)
{
    if (count == nullptr || *count < 0)
        return kOvkErrBadArgument;
    // The container reads whole counts only: a read past the end delivers
    // what is left. The file's length is asked once while reading.
    const int position = GetPosition();
    if (m_readLength < 0)
        m_readLength = GetLength();
    const int length = m_readLength;
    int n = *count;
    // At position 90 of 100, a request for 20 is cut to 10; at or past the end it becomes 0. When
    // the position is unknown (-1), the count goes to the container unchanged.
    if (position >= 0 && int64_t(position) + n > length)
        n = length > position ? length - position : 0;
    const OvkZResult r = m_container->ReadData(data, n);
    *count = r == kOvkOk ? n : 0;
    return r;
}

OvkZResult ContainerStorage::GetPath(OvkZPathString* path) const
{
    const char* name = m_container->GetFileName();
    if (path == nullptr || name == nullptr || name[0] == 0)
        return kOvkFailed;
    *path = OvkZPathString(name);
    return kOvkOk;
}

}  // namespace ovk_image
