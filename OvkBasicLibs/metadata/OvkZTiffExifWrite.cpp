// Writing a TIFF/Exif container back into a TIFF block, changing single
// values of a file it has read in place, and copying containers.
//
// The block, offsets relative to its first byte (the TIFF header):
//   0  "II" or "MM", the magic number, the offset of IFD0 (8, or 0 without
//      main directories)
//   8  IFD0 and its out-of-line values
//      Exif directory 0, interoperability directory 0 (only with an Exif
//      directory), GPS directory 0, each with its values
//      IFD1 and its values, then the thumbnail bytes when they are written
//      IFD2, IFD3, ... each with its values
// Sub-directories and Exif, interoperability and GPS directories after the
// first are not written.
//
// PlaceWriteEntries puts every entry whose value is an offset in place (with
// placeholder values) and removes the pointers to data the block does not
// hold; ComputeWriteLayout then sizes the block. PrepareForWrite and Write
// both go through these two, so the size PrepareForWrite answers is the size
// Write produces: the TIFF writer places its pixel strips by that number.
// Write then replaces the placeholders by the real offsets, which changes no
// size (a LONG of count 1 stays one), and writes.
#include "OvkZTiffExif.h"

#include <memory>
#include <new>
#include <string.h>
#include <vector>

#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"

namespace {
namespace ovkz_tiff_exif_write {

typedef OvkZTiffExifTypeDefine T;

const uint16_t kTagTileOffsets = 324;
const uint16_t kTagTileByteCounts = 325;
const int kEntrySize = 12;

// Bytes of one uncompressed thumbnail row.
int64_t RgbRowBytes(int width)
{
    return (static_cast<int64_t>(width) * 24 + 7) / 8;
}

OvkZResult SetLongTag(OvkZTiffExifIFD* ifd, uint16_t number, uint32_t value)
{
    OvkZTiffExifTag tag;
    OvkZResult result = tag.SetLong(number, value);
    if (result == kOvkOk)
        result = ifd->SetTag(tag);
    return result;
}

// Removes every entry with the number (a file may hold duplicates).
void RemoveAll(OvkZTiffExifIFD* ifd, uint16_t number)
{
    while (ifd->RemoveTag(number) == kOvkOk) {
    }
}

// Entries that locate image data: a written directory whose data the block
// does not carry loses them, so that no reader takes other bytes for it.
void DropDataPointers(OvkZTiffExifIFD* ifd)
{
    static const uint16_t kPointers[] = {
        T::kTagStripOffsets, T::kTagStripByteCounts,       kTagTileOffsets,
        kTagTileByteCounts,  T::kTagJpegInterchangeFormat, T::kTagJpegInterchangeFormatLength};
    for (uint16_t number : kPointers)
        RemoveAll(ifd, number);
}

// The IPTC records as IFD0's IPTC-NAA entry: LONG units when the file had
// them so, else bytes. The stream as read (stream, when given) is written
// back byte for byte; the entry is never swapped as numbers.
OvkZResult SetIptcEntry(OvkZTiffExifIFD* ifd0, const OvkZIptcRecord& iptc, bool asLongs,
                        const OvkZTypedBuffer<uint8_t>* stream)
{
    OvkZTiffExifTag tag;
    OvkZResult result;
    const int kept = stream && stream->GetData() ? stream->GetCount() : 0;
    if (kept > 0 && (!asLongs || kept % 4 == 0)) {
        result = asLongs ? tag.SetValues(T::kTagIptcNaa, T::kTypeLong, stream->GetData(), kept / 4)
                         : tag.SetBytes(T::kTagIptcNaa, stream->GetData(), kept);
    } else if (asLongs) {
        OvkZTypedBuffer<uint32_t> longs;
        result = iptc.WriteLongs(&longs);
        // The entry is never swapped: the units hold the stream's bytes.
        if (result == kOvkOk)
            result = longs.GetCount() > 0
                         ? tag.SetValues(T::kTagIptcNaa, T::kTypeLong, longs.GetData(), longs.GetCount())
                         : kOvkFailed;
    } else {
        OvkZTypedBuffer<uint8_t> bytes;
        result = iptc.WriteBytes(&bytes);
        if (result == kOvkOk)
            result = bytes.GetCount() > 0 ? tag.SetBytes(T::kTagIptcNaa, bytes.GetData(), bytes.GetCount())
                                          : kOvkFailed;
    }
    if (result == kOvkOk)
        result = ifd0->SetTag(tag);
    return result;
}

OvkZResult SetIccEntry(OvkZTiffExifIFD* ifd0, const OvkZTypedBuffer<uint8_t>& profile)
{
    OvkZTiffExifTag tag;
    OvkZResult result = tag.SetValues(T::kTagIccProfile, T::kTypeUndefined, profile.GetData(), profile.GetCount());
    if (result == kOvkOk)
        result = ifd0->SetTag(tag);
    return result;
}

// The pointers of IFD0 (and Exif directory 0) to the directories that are
// written, as placeholders; pointers to directories that are not written go.
OvkZResult PlaceDirectoryPointers(OvkZTiffExifIfdFamily* main, OvkZTiffExifIfdFamily* exif, bool interop, bool gps)
{
    OvkZTiffExifIFD* ifd0 = main->At(0);
    if (exif->GetCount() > 0) {
        OvkZResult result = SetLongTag(ifd0, T::kTagExifIfdPointer, 0);
        if (result != kOvkOk)
            return result;
        OvkZTiffExifIFD* exif0 = exif->At(0);
        if (interop) {
            result = SetLongTag(exif0, T::kTagInteropIfdPointer, 0);
            if (result != kOvkOk)
                return result;
        } else {
            RemoveAll(exif0, T::kTagInteropIfdPointer);
        }
    } else {
        RemoveAll(ifd0, T::kTagExifIfdPointer);
    }
    // The GPS directory hangs off IFD0 whether or not there is an Exif
    // directory, so it is written whenever there is one.
    if (gps) {
        const OvkZResult result = SetLongTag(ifd0, T::kTagGpsIfdPointer, 0);
        if (result != kOvkOk)
            return result;
    } else {
        RemoveAll(ifd0, T::kTagGpsIfdPointer);
    }
    for (int i = 0; i < main->GetCount(); ++i) {
        OvkZTiffExifIFD* ifd = main->At(i);
        RemoveAll(ifd, T::kTagSubIfds);
        if (i > 0) {
            RemoveAll(ifd, T::kTagExifIfdPointer);
            RemoveAll(ifd, T::kTagGpsIfdPointer);
        }
    }
    return kOvkOk;
}

// The entries of IFD1 that locate the thumbnail written after it: the JPEG
// bytes, or uncompressed rows of one strip each (whatever strips the
// thumbnail was read from), with placeholder offsets.
OvkZResult SetThumbnailEntries(OvkZTiffExifIFD* ifd1, bool jpeg, uint32_t bytes, int width, int height)
{
    if (jpeg) {
        OvkZResult result = SetLongTag(ifd1, T::kTagJpegInterchangeFormat, 0);
        if (result == kOvkOk)
            result = SetLongTag(ifd1, T::kTagJpegInterchangeFormatLength, bytes);
        // A directory that also describes the JPEG bytes as its one strip
        // (a TIFF file's reduced-resolution image) keeps them in step.
        if (result == kOvkOk && ifd1->FindTagPointer(T::kTagStripOffsets)) {
            result = SetLongTag(ifd1, T::kTagStripOffsets, 0);
            if (result == kOvkOk)
                result = SetLongTag(ifd1, T::kTagStripByteCounts, bytes);
        }
        return result;
    }
    const uint32_t rowBytes = static_cast<uint32_t>(RgbRowBytes(width));
    std::vector<uint32_t> offsets, counts;
    if (!OvkZTryResize(&offsets, static_cast<size_t>(height), 0u) ||
        !OvkZTryResize(&counts, static_cast<size_t>(height), rowBytes))
        return kOvkFailed;
    OvkZTiffExifTag tag;
    OvkZResult result = tag.SetLongs(T::kTagStripOffsets, offsets.data(), height);
    if (result == kOvkOk)
        result = ifd1->SetTag(tag);
    if (result == kOvkOk)
        result = SetLongTag(ifd1, T::kTagRowsPerStrip, 1);
    if (result == kOvkOk)
        result = tag.SetLongs(T::kTagStripByteCounts, counts.data(), height);
    if (result == kOvkOk)
        result = ifd1->SetTag(tag);
    return result;
}

OvkZResult CopyFamily(OvkZTiffExifIfdFamily* target, const OvkZTiffExifIfdFamily& source)
{
    target->RemoveAll();
    for (int i = 0; i < source.GetCount(); ++i) {
        const OvkZResult result = target->Insert(*source.At(i), -1);
        if (result != kOvkOk)
            return result;
    }
    return kOvkOk;
}

OvkZResult CopyBuffer(OvkZTypedBuffer<uint8_t>* target, const OvkZTypedBuffer<uint8_t>& source)
{
    if (!source.GetData() || source.GetCount() <= 0) {
        target->Free();
        return kOvkOk;
    }
    uint8_t* data = target->SetSize(source.GetCount(), target->IsOwned());
    if (!data)
        return kOvkFailed;
    memcpy(data, source.GetData(), static_cast<size_t>(source.GetCount()));
    return kOvkOk;
}

}  // namespace ovkz_tiff_exif_write
}  // namespace

struct OvkZTiffExif::WriteLayout {
    bool exif = false;
    bool interop = false;
    bool gps = false;
    bool thumbnail = false;
    uint64_t s0 = 0, sE = 0, sI = 0, sG = 0;
    uint64_t total = 8;
};

// ---------------------------------------------------------------------------
// Placing the entries and sizing the block

bool OvkZTiffExif::WritesThumbnail() const
{
    const int bytes = m_thumbnail.GetData() ? m_thumbnail.GetCount() : 0;
    if (m_main.GetCount() < 2 || !m_readThumbnail || bytes <= 0)
        return false;
    if (m_thumbnailIsJpeg)
        return true;
    // Uncompressed rows are placed one per strip: the bytes must be the rows.
    return m_thumbnailWidth > 0 && m_thumbnailHeight > 0 &&
           ovkz_tiff_exif_write::RgbRowBytes(m_thumbnailWidth) * m_thumbnailHeight == static_cast<int64_t>(bytes);
}

OvkZResult OvkZTiffExif::PlaceWriteEntries(bool strict)
{
    using namespace ovkz_tiff_exif_write;
    OvkZTiffExifIFD* ifd0 = m_main.At(0);
    if (!ifd0)
        return kOvkOk;

    // A JPEG file carries its IPTC records in APP13 and its profile in APP2,
    // and reads them from there: they are not repeated in the APP1 block.
    if (m_streamKind != 0) {
        if (m_iptc && m_iptc->GetNumContainers() > 0) {
            const OvkZResult result = SetIptcEntry(ifd0, *m_iptc, m_iptcLong != 0, &m_iptcStream);
            if (result != kOvkOk && strict)
                return result;
        }
        if (m_iccProfile.GetData() && m_iccProfile.GetCount() > 0) {
            if (SetIccEntry(ifd0, m_iccProfile) != kOvkOk && strict)
                return kOvkFailed;
        } else {
            RemoveAll(ifd0, kTagIccProfile);
        }
    }

    OvkZResult result = PlaceDirectoryPointers(&m_main, &m_exif, m_interop.GetCount() > 0, m_gps.GetCount() > 0);
    if (result != kOvkOk)
        return result;

    const bool thumbnail = WritesThumbnail();
    for (int i = 1; i < m_main.GetCount(); ++i) {
        OvkZTiffExifIFD* ifd = m_main.At(i);
        if (i != 1 || !thumbnail) {
            DropDataPointers(ifd);
            continue;
        }
        result = SetThumbnailEntries(ifd, m_thumbnailIsJpeg != 0, static_cast<uint32_t>(m_thumbnail.GetCount()),
                                     m_thumbnailWidth, m_thumbnailHeight);
        if (result != kOvkOk)
            return result;
    }
    return kOvkOk;
}

bool OvkZTiffExif::ComputeWriteLayout(WriteLayout* layout) const
{
    *layout = WriteLayout();
    if (m_main.GetCount() == 0)
        return true;
    layout->exif = m_exif.GetCount() > 0;
    layout->interop = layout->exif && m_interop.GetCount() > 0;
    layout->gps = m_gps.GetCount() > 0;
    layout->thumbnail = WritesThumbnail();
    layout->s0 = m_main.At(0)->GetByteSize();
    if (layout->exif)
        layout->sE = m_exif.At(0)->GetByteSize();
    if (layout->interop)
        layout->sI = m_interop.At(0)->GetByteSize();
    if (layout->gps)
        layout->sG = m_gps.At(0)->GetByteSize();
    uint64_t total = 8 + layout->s0 + layout->sE + layout->sI + layout->sG;
    for (int i = 1; i < m_main.GetCount(); ++i)
        total += m_main.At(i)->GetByteSize();
    if (layout->thumbnail)
        total += static_cast<uint64_t>(m_thumbnail.GetCount());
    layout->total = total;
    // Offsets are 32-bit and stream positions signed 32-bit.
    return total <= (uint64_t)INT32_MAX;
}

int OvkZTiffExif::PrepareForWrite()
{
    if (m_main.GetCount() == 0)
        return 8;
    (void)PlaceWriteEntries(false);
    WriteLayout layout;
    if (!ComputeWriteLayout(&layout))
        return -1;
    return static_cast<int>(layout.total);
}

// ---------------------------------------------------------------------------
// Writing

OvkZResult OvkZTiffExif::Write(OvkZStorage* storage)
{
    using namespace ovkz_tiff_exif_write;
    if (!storage)
        return kOvkFailed;
    const int32_t start = storage->Tell();
    if (start < 0)
        return kOvkFailed;
    m_tiffHeaderPosition = static_cast<uint32_t>(start);
    // The directories take any non-zero order as big-endian; so does the mark.
    const int order = m_byteOrder;
    uint8_t header[8];
    header[0] = header[1] = order ? 'M' : 'I';
    PutU16(header + 2, m_magic, order);
    PutU32(header + 4, m_main.GetCount() > 0 ? 8 : 0, order);
    if (m_main.GetCount() == 0)
        return storage->WriteExact(header, 8);

    OvkZResult result = PlaceWriteEntries(true);
    if (result != kOvkOk)
        return result;
    WriteLayout layout;
    if (!ComputeWriteLayout(&layout))
        return kOvkFailed;
    // A JPEG's block travels in one APP1 segment after "Exif\0\0".
    if (m_streamKind == 0 && layout.total > static_cast<uint64_t>(kOvkJpegExifMaxData))
        return kOvkErrBadArgument;

    // The real offsets (the sizes stay as counted).
    OvkZTiffExifIFD* ifd0 = m_main.At(0);
    OvkZTiffExifIFD* exif0 = layout.exif ? m_exif.At(0) : nullptr;
    OvkZTiffExifIFD* interop0 = layout.interop ? m_interop.At(0) : nullptr;
    OvkZTiffExifIFD* gps0 = layout.gps ? m_gps.At(0) : nullptr;
    const uint64_t x = 8 + layout.s0;
    if (exif0)
        result = SetLongTag(ifd0, kTagExifIfdPointer, static_cast<uint32_t>(x));
    if (result == kOvkOk && interop0)
        result = SetLongTag(exif0, kTagInteropIfdPointer, static_cast<uint32_t>(x + layout.sE));
    if (result == kOvkOk && gps0)
        result = SetLongTag(ifd0, kTagGpsIfdPointer, static_cast<uint32_t>(x + layout.sE + layout.sI));
    if (result != kOvkOk)
        return result;
    const uint64_t afterIfd0 = x + layout.sE + layout.sI + layout.sG;
    OvkZTiffExifIFD* ifd1 = m_main.At(1);
    if (layout.thumbnail) {
        const uint64_t y = afterIfd0 + ifd1->GetByteSize();
        if (m_thumbnailIsJpeg) {
            result = SetLongTag(ifd1, kTagJpegInterchangeFormat, static_cast<uint32_t>(y));
            if (result == kOvkOk && ifd1->FindTagPointer(kTagStripOffsets))
                result = SetLongTag(ifd1, kTagStripOffsets, static_cast<uint32_t>(y));
        } else {
            const int h = m_thumbnailHeight;
            const uint64_t rowBytes = static_cast<uint64_t>(RgbRowBytes(m_thumbnailWidth));
            std::vector<uint32_t> offsets;
            if (!OvkZTryResize(&offsets, static_cast<size_t>(h)))
                return kOvkFailed;
            for (int k = 0; k < h; ++k)
                offsets[static_cast<size_t>(k)] = static_cast<uint32_t>(y + static_cast<uint64_t>(k) * rowBytes);
            OvkZTiffExifTag tag;
            result = tag.SetLongs(kTagStripOffsets, offsets.data(), h);
            if (result == kOvkOk)
                result = ifd1->SetTag(tag);
        }
        if (result != kOvkOk)
            return result;
    }

    const uint32_t hp = m_tiffHeaderPosition;
    const int count = m_main.GetCount();
    result = storage->WriteExact(header, 8);
    if (result == kOvkOk)
        result = ifd0->Write(storage, order, hp, count == 1, static_cast<uint32_t>(layout.sE + layout.sI + layout.sG));
    if (result == kOvkOk && exif0)
        result = exif0->Write(storage, order, hp, true, 0);
    if (result == kOvkOk && interop0)
        result = interop0->Write(storage, order, hp, true, 0);
    if (result == kOvkOk && gps0)
        result = gps0->Write(storage, order, hp, true, 0);
    if (result == kOvkOk && ifd1) {
        const uint32_t gap = layout.thumbnail ? static_cast<uint32_t>(m_thumbnail.GetCount()) : 0;
        result = ifd1->Write(storage, order, hp, count == 2, gap);
        if (result == kOvkOk && gap)
            result = storage->WriteExact(m_thumbnail.GetData(), static_cast<int>(gap));
    }
    for (int i = 2; i < count && result == kOvkOk; ++i)
        result = m_main.At(i)->Write(storage, order, hp, i == count - 1, 0);
    if (result != kOvkOk)
        return result;
    OVK_ASSERT(static_cast<uint64_t>(storage->Tell() - start) == layout.total);
    return kOvkOk;
}

OvkZResult OvkZTiffExif::WriteToMemory(OvkZTypedBuffer<uint8_t>* out)
{
    if (!out)
        return kOvkFailed;
    OvkZStorageMemoryWrite memory;
    memory.SetInitialSize(65536);
    OvkZResult result = Write(&memory);  // virtual: a subclass's block
    if (result != kOvkOk)
        return result;
    const int length = memory.GetLength();
    if (length <= 0)
        return kOvkFailed;
    uint8_t* data = out->SetSize(length, 1);
    if (!data)
        return kOvkFailed;
    result = memory.SeekTo(0, kOvkSeekStart);
    if (result == kOvkOk)
        result = memory.ReadExact(data, length);
    if (result != kOvkOk)
        out->Free();
    return result;
}

// ---------------------------------------------------------------------------
// In-place updates

namespace {
namespace ovkz_tiff_exif_write {

typedef OvkZTiffExifBasicFunctions ExifBytes;

// Reads count bytes at the TIFF header position + offset; false when they
// lie outside the stream or cannot be read.
bool ReadAt(OvkZStorage* storage, uint32_t hp, uint32_t offset, uint8_t* out, uint64_t count)
{
    if (!OvkZStorageTools::IsInStream(storage, hp, offset, count))
        return false;
    if (storage->SeekTo(static_cast<int>(hp + offset), kOvkSeekStart) != kOvkOk)
        return false;
    return storage->ReadExact(out, static_cast<int>(count)) == kOvkOk;
}

// The stream still starts the TIFF block with the container's byte order.
bool HeaderMarkMatches(OvkZStorage* storage, uint32_t hp, int order)
{
    uint8_t mark[2];
    if (!OvkZStorageTools::IsInStream(storage, hp, 0, 8))  // the whole 8-byte header
        return false;
    if (!ReadAt(storage, hp, 0, mark, 2))
        return false;
    if (mark[0] != mark[1])
        return false;
    return mark[0] == (order ? 'M' : 'I');
}

// The directory at dirOffset still lists the entry: same number, type and
// count, its values at valueOffset (in the entry itself for four bytes or
// fewer).
bool EntryStillListed(OvkZStorage* storage, uint32_t hp, uint32_t dirOffset, const OvkZTiffExifTag& found,
                      int64_t valueBytes, int order)
{
    uint8_t countBytes[2];
    if (!ReadAt(storage, hp, dirOffset, countBytes, 2))
        return false;
    const int entries = ExifBytes::GetU16(countBytes, order);
    if (entries == 0)
        return false;
    std::vector<uint8_t> table;
    if (!OvkZTryResize(&table, static_cast<size_t>(entries) * kEntrySize))
        return false;
    // The table follows the count at once: no seek.
    if (!OvkZStorageTools::IsInStream(storage, hp, dirOffset + 2, table.size()))
        return false;
    if (storage->ReadExact(table.data(), static_cast<int>(table.size())) != kOvkOk)
        return false;
    const bool inLine = valueBytes <= 4;
    const uint32_t valueOffset = found.GetValueOffset();
    for (int i = 0; i < entries; ++i) {
        const uint8_t* e = &table[static_cast<size_t>(i) * kEntrySize];
        const uint32_t entryValue = inLine ? dirOffset + 2 + static_cast<uint32_t>(i) * kEntrySize + 8
                                           : ExifBytes::GetU32(e + 8, order);
        if (ExifBytes::GetU16(e, order) == found.GetTag() && ExifBytes::GetU16(e + 2, order) == found.GetType() &&
            ExifBytes::GetU32(e + 4, order) == found.GetCount() && entryValue == valueOffset)
            return true;
    }
    return false;
}

}  // namespace ovkz_tiff_exif_write
}  // namespace

// The value offset and the directory offset come from the file read earlier;
// before writing into the stream, the stream must still show that directory
// entry at that place (same number, type and count, the values where the
// container found them) and the value the container holds. A different
// file, or one changed since it was read, is refused with nothing written.
// Every refusal answers kOvkFailed; each check stands on its own below.
OvkZResult OvkZTiffExif::UpdateFamilyTag(OvkZStorage* storage, OvkZTiffExifIfdFamily* family,
                                         const OvkZTiffExifTag& tag, int d)
{
    using namespace ovkz_tiff_exif_write;
    OvkZTiffExifIFD* ifd = family->At(d);
    if (!storage)
        return kOvkFailed;
    if (!ifd)
        return kOvkFailed;  // no such directory
    int index = 0;
    OvkZResult result = ifd->FindTag(nullptr, tag.GetTag(), &index);
    if (result != kOvkOk)
        return result;
    const OvkZTiffExifTag* found = ifd->GetTagPointer(index);
    if (!found)
        return kOvkFailed;
    if (found->GetValueOffset() == 0)
        return kOvkFailed;  // a tag the container made: it has no place in a file
    if (found->GetType() != tag.GetType())
        return kOvkFailed;
    if (found->GetCount() != tag.GetCount())
        return kOvkFailed;
    const int64_t valueBytes = tag.GetValueByteSize();
    if (valueBytes < 1)
        return kOvkFailed;
    uint32_t padded = 0;
    if (tag.SerializeValues(nullptr, &padded, m_byteOrder) != kOvkOk)
        return kOvkFailed;
    if (padded < 1)
        return kOvkFailed;
    std::vector<uint8_t> newBytes, oldBytes, fileBytes;
    if (!OvkZTryResize(&newBytes, padded) || !OvkZTryResize(&oldBytes, padded) ||
        !OvkZTryResize(&fileBytes, static_cast<size_t>(valueBytes)))
        return kOvkFailed;
    if (tag.SerializeValues(newBytes.data(), nullptr, m_byteOrder) != kOvkOk)
        return kOvkFailed;
    if (found->SerializeValues(oldBytes.data(), nullptr, m_byteOrder) != kOvkOk)
        return kOvkFailed;

    const uint32_t hp = m_tiffHeaderPosition;
    const uint32_t valueOffset = found->GetValueOffset();
    if (!HeaderMarkMatches(storage, hp, m_byteOrder))
        return kOvkFailed;
    if (!EntryStillListed(storage, hp, ifd->GetOffset(), *found, valueBytes, m_byteOrder))
        return kOvkFailed;
    // The value the container holds. Only the value bytes are compared and
    // written: a pad byte after an odd-length value is not ours.
    if (!ReadAt(storage, hp, valueOffset, fileBytes.data(), static_cast<uint64_t>(valueBytes)))
        return kOvkFailed;
    if (memcmp(fileBytes.data(), oldBytes.data(), static_cast<size_t>(valueBytes)) != 0)
        return kOvkFailed;

    result = storage->SeekTo(static_cast<int>(hp + valueOffset), kOvkSeekStart);
    if (result == kOvkOk)
        result = storage->WriteExact(newBytes.data(), static_cast<int>(valueBytes));
    if (result == kOvkOk)
        result = storage->Flush();
    if (result != kOvkOk)
        return result;
    // The held tag keeps its place in the file, so that it can be updated again.
    OvkZTiffExifTag replacement(tag);
    replacement.SetValueOffset(valueOffset);
    return ifd->SetTagAt(replacement, index);
}

OvkZResult OvkZTiffExif::UpdateTag(OvkZStorage* storage, const OvkZTiffExifTag& tag, int d)
{
    return UpdateFamilyTag(storage, &m_main, tag, d);
}

OvkZResult OvkZTiffExif::UpdateExifTag(OvkZStorage* storage, const OvkZTiffExifTag& tag, int d)
{
    return UpdateFamilyTag(storage, &m_exif, tag, d);
}

OvkZResult OvkZTiffExif::UpdateOrientation(OvkZStorage* storage, int value, uint8_t compose)
{
    if (m_main.FindTag(nullptr, 0, kTagOrientation, nullptr) != kOvkOk)
        return kOvkFailed;
    int orientation = value;
    if (compose) {
        int stored = 0;
        const OvkZResult result = m_main.GetTagInteger(&stored, 0, kTagOrientation);
        if (result != kOvkOk)
            return result;
        orientation = ComposeOrientation(stored, value);
    }
    // Only the eight Exif orientations go into a file.
    if (!IsValidOrientation(orientation))
        return kOvkFailed;
    OvkZTiffExifTag tag;
    if (tag.SetShort(kTagOrientation, static_cast<uint16_t>(orientation)) != kOvkOk)
        return kOvkFailed;
    return UpdateTag(storage, tag, 0);
}

// ---------------------------------------------------------------------------
// Copying

OvkZTiffExif::OvkZTiffExif(const OvkZTiffExif& other)
    : OvkZObjContents(), OvkZTiffExifBasicFunctions(), OvkZTiffExifTypeDefine(), OvkZStorageTools()
{
    (void)OvkZTiffExif::CopyFrom(&other);
}

OvkZResult OvkZTiffExif::CopyFrom(const OvkZTiffExif* other)
{
    using namespace ovkz_tiff_exif_write;
    if (!other)
        return kOvkFailed;
    if (other == this)
        return kOvkOk;
    OvkZResult result = kOvkOk;
    m_readThumbnail = other->m_readThumbnail;
    m_readTolerant = other->m_readTolerant;
    m_thumbnailIsJpeg = other->m_thumbnailIsJpeg;
    m_thumbnailWidth = other->m_thumbnailWidth;
    m_thumbnailHeight = other->m_thumbnailHeight;
    if (CopyBuffer(&m_thumbnail, other->m_thumbnail) != kOvkOk)
        result = kOvkFailed;
    m_byteOrder = other->m_byteOrder;
    m_streamKind = other->m_streamKind;
    m_magic = other->m_magic;
    m_soiPosition = other->m_soiPosition;
    m_app1Position = other->m_app1Position;
    m_app1Length = other->m_app1Length;
    const OvkZTiffExifIfdFamily* sources[] = {&other->m_main, &other->m_exif, &other->m_interop, &other->m_sub,
                                              &other->m_gps};
    OvkZTiffExifIfdFamily* targets[] = {&m_main, &m_exif, &m_interop, &m_sub, &m_gps};
    for (int f = 0; f < 5; ++f)
        if (CopyFamily(targets[f], *sources[f]) != kOvkOk)
            result = kOvkFailed;
    m_tiffHeaderPosition = other->m_tiffHeaderPosition;
    delete m_iptc;
    m_iptc = other->m_iptc ? other->m_iptc->Clone() : nullptr;
    if (other->m_iptc && !m_iptc)
        result = kOvkFailed;
    m_iptcLong = other->m_iptcLong;
    if (CopyBuffer(&m_iptcStream, other->m_iptcStream) != kOvkOk)
        result = kOvkFailed;
    m_tagNameTable = other->m_tagNameTable;
    m_colorTransform = other->m_colorTransform;
    if (CopyBuffer(&m_iccProfile, other->m_iccProfile) != kOvkOk)
        result = kOvkFailed;
    return result;
}

OvkZTiffExif* OvkZTiffExif::Clone() const
{
    std::unique_ptr<OvkZTiffExif> copy(new (std::nothrow) OvkZTiffExif());
    if (!copy)
        return nullptr;
    if (copy->OvkZTiffExif::CopyFrom(this) != kOvkOk)
        return nullptr;
    return copy.release();
}

OvkZResult OvkZTiffExif::SetColorTransform(const OvkZColorTransform* record)
{
    if (record)
        m_colorTransform = *record;
    else
        m_colorTransform.Reset();
    m_colorTransform.FreeTables();
    return kOvkOk;
}
