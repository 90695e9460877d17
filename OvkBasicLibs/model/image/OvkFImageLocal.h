#ifndef OVKFIMAGELOCAL_H
#define OVKFIMAGELOCAL_H
// Folder-internal helpers of the image model's records: the checks every
// reader makes of offsets and lengths, the folder of a container file, and
// a byte stream over an open container for the image elements' records.
#include <stdint.h>

#include "OvkZByteOrder.h"
#include "OvkZError.h"
#include "OvkZFileFormat.h"
#include "OvkZStorage.h"
#include "OvkZString.h"

namespace ovk_image {

inline int32_t Get32(const uint8_t* p)
{
    return static_cast<int32_t>(OvkZByteOrder::GetUInt32(p, false));
}

inline void Put32(uint8_t* p, int32_t value)
{
    OvkZByteOrder::PutUInt32(p, static_cast<uint32_t>(value), false);
}

// The container's position and the length of its file, read once before a
// record is parsed.
struct RecordStart {
    int start = 0;
    int fileLength = 0;
};
[[nodiscard]] OvkZResult BeginRecord(OvkZFileFormat* container, RecordStart* record);

// Whether a part of size bytes at start + offset lies after the record's
// header (minimum offset) and inside the file.
bool PartFits(const RecordStart& record, int64_t offset, int64_t size, int64_t minimumOffset);

// BeginRecord, then the record's header of size bytes; with a version above
// 0, -10708 when the header's first word is another.
[[nodiscard]] OvkZResult ReadRecordHeader(OvkZFileFormat* container, RecordStart* record, uint8_t* header, int size,
                                          int32_t version);

// The position a record is written at; -10002 without a container.
[[nodiscard]] OvkZResult BeginWrite(OvkZFileFormat* container, int* start);

// Goes back to the record's start, writes its header again (now with the
// offsets filled in) and returns to where the record ends.
[[nodiscard]] OvkZResult RewriteHeader(OvkZFileFormat* container, int start, const uint8_t* header, int size);

// The 16-byte time record at a position: its time, or the container's code
// (-10708 for a record of another version).
[[nodiscard]] OvkZResult ReadTimeRecord(OvkZFileFormat* container, int64_t position, int32_t* time);

// Goes to start + offset (checked to fit a 32-bit position).
[[nodiscard]] OvkZResult SeekTo(OvkZFileFormat* container, int64_t position);

// The folder of the container's file (up to and including its last
// separator); empty when it has none.
OvkZString ContainerFolder(OvkZFileFormat* container);

// A byte stream over an open container (not owned): reads and writes go to
// the container's current position; writing needs an open block. Its path
// is the container's file name.
class ContainerStorage : public OvkZStorage {
public:
    explicit ContainerStorage(OvkZFileFormat* container) : m_container(container) { }
    OvkZResult Seek(int offset, int origin) override;
    int GetPosition() const override;
    int GetLength() const override;
    OvkZResult Write(const void* data, int* count) override;
    OvkZResult Read(void* data, int* count) override;
    OvkZResult GetPath(OvkZPathString* path) const override;

private:
    OvkZFileFormat* m_container;  // not owned
    int m_readLength = -1;        // the file's length while reading; -1 unknown
};

}  // namespace ovk_image

#endif
