#ifndef OVKBHEXIFIFD_H
#define OVKBHEXIFIFD_H
// A small reader of the TIFF directory structure (TIFF 6.0 header and IFDs,
// as Exif uses them) over the codec library's byte interface: the header,
// IFD0, IFD1 and the Exif IFD, every entry kept raw (tag, type, count, value
// or offset). It interprets no tag but the Exif IFD pointer, and never reads
// outside the stream or the memory block it is given.
#include <stdint.h>

class OvkBGFioBase;

// Byte orders: "II" little-endian, "MM" big-endian; any other value reads
// every number as 0.
enum : int32_t {
    kOvkBHExifLittle = 0x4949,
    kOvkBHExifBig = 0x4D4D,
};

// Numbers in a byte order.
uint16_t OvkBHExifGet16(const uint8_t* p, int32_t order);
uint32_t OvkBHExifGet32(const uint8_t* p, int32_t order);

// One directory entry as stored; value is the entry's last four bytes read
// as one 32-bit number in the file's order, whatever the type.
struct OvkBHExifIfdEntry {
    int32_t byteOrder = kOvkBHExifLittle;
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
};

// One directory: its entries (owned) and the offset of the next one.
class OvkBHExifIfd {
public:
    OvkBHExifIfd() { }
    ~OvkBHExifIfd() { Clear(); }
    OvkBHExifIfd(const OvkBHExifIfd&) = delete;
    OvkBHExifIfd& operator=(const OvkBHExifIfd&) = delete;

    // Builds the entries from a directory in memory: data points at its
    // 2-byte entry count and length bytes follow there. False (and no
    // entries, count 0) when the entries and the next offset do not fit the
    // length or the entries cannot be allocated.
    bool Parse(const uint8_t* data, uint32_t length, int32_t order);
    // The directory at offset of the stream: its count, entries and next
    // offset, all checked against the stream's size before they are read.
    bool Read(OvkBGFioBase* stream, uint32_t offset, int32_t order);
    // Entry i, or null outside 0 to count - 1.
    const OvkBHExifIfdEntry* GetEntry(int32_t i) const;
    // No entries, order "II", next offset 0.
    void Clear();

    int32_t byteOrder = kOvkBHExifLittle;
    int32_t entryCount = 0;
    OvkBHExifIfdEntry* entries = nullptr;  // owned
    uint32_t nextOffset = 0;
};

class OvkBHExifIfdReader {
public:
    enum : uint16_t { kExifPointerTag = 0x8769 };

    // Reads the header, IFD0, IFD1 (when IFD0 names a next directory) and
    // the Exif IFD (the last IFD0 entry 0x8769 of type LONG with a nonzero
    // value). False on a failed seek or read, or a directory outside the
    // stream; what was read until then stays.
    bool Read(OvkBGFioBase* stream);

    int32_t byteOrder = kOvkBHExifLittle;
    uint16_t orderMark = kOvkBHExifLittle;
    uint16_t magic = 42;
    uint32_t ifd0Offset = 8;
    OvkBHExifIfd ifd0;
    OvkBHExifIfd exifIfd;
    OvkBHExifIfd ifd1;
};

#endif
