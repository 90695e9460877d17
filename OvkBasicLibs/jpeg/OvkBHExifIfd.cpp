// The TIFF directory reader: header, IFD0, IFD1 and the Exif IFD with raw
// entries. Every offset and entry count comes from the file and is checked
// against the stream's size (or the caller's block) before anything is read
// or allocated.
#include "OvkBHExifIfd.h"

#include <new>

#include "OvkBGFio.h"

// The order is the mark from the header, and a value matching neither constant yields 0 rather
// than an error. Bytes 01 02 give 0x0201 little and 0x0102 big.
uint16_t OvkBHExifGet16(const uint8_t* p, int32_t order)
{
    if (order == kOvkBHExifLittle)
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    if (order == kOvkBHExifBig)
        return static_cast<uint16_t>((p[0] << 8) | p[1]);
    return 0;
}

uint32_t OvkBHExifGet32(const uint8_t* p, int32_t order)
{
    // Each byte is widened to unsigned before its shift, because p[3] << 24 as a signed int would
    // overflow from 0x80 up.
    if (order == kOvkBHExifLittle)
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    if (order == kOvkBHExifBig)
        return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
               (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
    return 0;
}

// ---------------------------------------------------------------- directory

void OvkBHExifIfd::Clear()
{
    delete[] entries;
    // Reset so that a second Clear does not free the same array again.
    entries = nullptr;
    entryCount = 0;
    byteOrder = kOvkBHExifLittle;
    nextOffset = 0;
}

const OvkBHExifIfdEntry* OvkBHExifIfd::GetEntry(int32_t i) const
{
    return i >= 0 && i < entryCount && entries != nullptr ? &entries[i] : nullptr;
}

bool OvkBHExifIfd::Parse(const uint8_t* data, uint32_t length, int32_t order)
{
    // Dropping the old entries first means a failed parse leaves an empty directory, not stale
    // data.
    Clear();
    byteOrder = order;
    if (data == nullptr || length < 2)
        return false;
    const uint32_t count = OvkBHExifGet16(data, order);
    // The count, the entries and the next offset must lie in the block.
    if (2 + 12 * static_cast<uint64_t>(count) + 4 > length)
        return false;
    if (count > 0) {
        entries = new (std::nothrow) OvkBHExifIfdEntry[count];
        if (entries == nullptr)
            return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 2 + 12 * i;
        OvkBHExifIfdEntry& entry = entries[i];
        entry.byteOrder = order;
        entry.tag = OvkBHExifGet16(e, order);
        entry.type = OvkBHExifGet16(e + 2, order);
        entry.count = OvkBHExifGet32(e + 4, order);
        // Kept as a raw 32-bit read whatever the type: big-endian bytes 00 05 00 00 give
        // 0x00050000, so a 16-bit value there sits in the upper half.
        entry.value = OvkBHExifGet32(e + 8, order);
    }
    // Set only once the array is filled, so GetEntry and loops over entryCount see nothing after a
    // failed allocation.
    entryCount = static_cast<int32_t>(count);
    nextOffset = OvkBHExifGet32(data + 2 + 12 * count, order);
    return true;
}

bool OvkBHExifIfd::Read(OvkBGFioBase* stream, uint32_t offset, int32_t order)
{
    const uint32_t size = stream->GetSize();
    const void* data = nullptr;
    // The sum is 64-bit because an offset such as 0xFFFFFFFF would wrap in 32 bits and pass the
    // test.
    if (static_cast<uint64_t>(offset) + 2 > size || stream->Seek(static_cast<int>(offset), kOvkBGFioStart) != 0 ||
        stream->Read(nullptr, 2, &data) != 2) {
        Clear();
        return false;
    }
    const uint32_t count = OvkBHExifGet16(static_cast<const uint8_t*>(data), order);
    // The 6 is the 2-byte count plus the 4-byte next offset, so two entries need 30 bytes.
    const uint64_t bytes = 12 * static_cast<uint64_t>(count) + 6;
    // The first read moved past the count, so this seeks back to hand Parse the directory whole,
    // count included.
    if (offset + bytes > size || stream->Seek(static_cast<int>(offset), kOvkBGFioStart) != 0 ||
        stream->Read(nullptr, static_cast<unsigned int>(bytes), &data) != bytes) {
        Clear();
        return false;
    }
    return Parse(static_cast<const uint8_t*>(data), static_cast<uint32_t>(bytes), order);
}

// ---------------------------------------------------------------- reader

bool OvkBHExifIfdReader::Read(OvkBGFioBase* stream)
{
    if (stream == nullptr)
        return false;
    const void* data = nullptr;
    if (stream->Seek(0, kOvkBGFioStart) != 0 || stream->Read(nullptr, 8, &data) != 8)
        return false;
    const uint8_t* header = static_cast<const uint8_t*>(data);
    // "II" and "MM" read the same in both orders.
    orderMark = static_cast<uint16_t>(header[0] | (header[1] << 8));
    byteOrder = orderMark;
    magic = OvkBHExifGet16(header + 2, byteOrder);
    ifd0Offset = OvkBHExifGet32(header + 4, byteOrder);

    if (!ifd0.Read(stream, ifd0Offset, byteOrder))
        return false;
    // A next offset of 0 means there is no IFD1, which is not a failure.
    if (ifd0.nextOffset != 0 && !ifd1.Read(stream, ifd0.nextOffset, byteOrder))
        return false;
    // Stays true when IFD0 has no usable Exif pointer.
    bool result = true;
    for (int32_t i = 0; i < ifd0.entryCount; ++i) {
        const OvkBHExifIfdEntry& e = ifd0.entries[i];
        // The loop runs on after a match, so with several pointers the last one decides both
        // exifIfd and the result.
        if (e.tag == kExifPointerTag && e.type == 4 && e.value != 0)
            result = exifIfd.Read(stream, e.value, byteOrder);
    }
    return result;
}
