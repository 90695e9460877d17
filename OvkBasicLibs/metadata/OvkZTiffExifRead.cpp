// Reading a TIFF/Exif container from a stream that holds a TIFF file or a JPEG
// file.
//
// Stages:
//   1. JPEG files: the marker walk up to the scan notes the first APP1 "Exif"
//      payload (its TIFF header becomes the header position), joins the
//      APP2 "ICC_PROFILE" chunks into the profile by their numbers and takes
//      the IPTC records of an APP13 "Photoshop 3.0" block. TIFF files: the header is at the start.
//   2. The 8-byte TIFF header: byte order, magic number, offset of IFD0.
//   3. The IFD chain, then the Exif, interoperability, sub- and GPS
//      directories that the chain's pointers name.
//   4. The IFD1 thumbnail (JPEG, or uncompressed RGB strips) when asked for.
//   5. TIFF files only: IPTC records and ICC profile from IFD0.
//   6. The largest sample value, the input level of the colour processing.
//
// Streams that are not in memory are read through a read-ahead filter
// (OvkZReadAheadOf): the Exif block of a JPEG is brought in with one read when
// its segment is found, and the directories and values are parsed from it.
//
// Every offset, count and length here comes from the file. Offsets are
// checked to lie inside the stream before the stream is moved there; the IFD
// chain refuses an offset it has visited (a loop) and stops after a bounded
// number of directories; all directories of one file share one set of read
// limits; JPEG segment lengths below 2 are refused, so the walk always moves
// forward; thumbnail sizes are checked against the stream before anything is
// allocated.
#include "OvkZTiffExif.h"

#include <algorithm>
#include <math.h>
#include <memory>
#include <new>
#include <string.h>
#include <vector>

#include "OvkZMetadataFile.h"
#include "OvkZPSFile.h"
#include "OvkZStorage.h"

namespace {
namespace ovkz_tiff_exif_read {

// The IFD chain ends quietly after this many directories; a file never needs
// more for its metadata.
const int kMaxChainLength = 1024;
// All directories of one file together (chain, Exif, interoperability,
// sub- and GPS directories).
const int kMaxDirectories = 4096;

OvkZResult MoveTo(OvkZStorage* storage, uint32_t headerPosition, uint32_t offset, uint64_t needed)
{
    if (!OvkZStorageTools::IsInStream(storage, headerPosition, offset, needed))
        return kOvkFailed;
    return storage->SeekTo(static_cast<int>(headerPosition + offset), kOvkSeekStart);
}

// The first value of a pointer tag of type LONG or IFD; false otherwise.
bool PointerValue(const OvkZTiffExifTag* tag, uint32_t* value)
{
    if (!tag ||
        (tag->GetType() != OvkZTiffExifTypeDefine::kTypeLong && tag->GetType() != OvkZTiffExifTypeDefine::kTypeIfd))
        return false;
    if (!tag->HasValues() || tag->GetValueDataSize() < 4)
        return false;
    memcpy(value, tag->GetValueData(), 4);
    return true;
}

// WalkJpegSegment's answer at a start of scan or an end of image.
// The chunks of an ICC profile split over APP2 segments: each carries its
// number (from 1) and the count of the set. The profile is their data in
// number order, taken only when every number up to the count came exactly
// once with the same count; a repeated number drops the set (and what it
// holds), so at most 255 chunks are kept.
class IccChunks {
public:
    // The payload after "ICC_PROFILE\0": number, count, data.
    void Add(const uint8_t* payload, int length)
    {
        if (m_broken || length < 2)
            return;
        const int number = payload[0];
        const int count = payload[1];
        if (number < 1 || number > count || (m_count != 0 && count != m_count) || m_seen[number]) {
            Drop();
            return;
        }
        m_count = count;
        m_seen[number] = true;
        m_chunks[number].assign(payload + 2, payload + length);
    }
    // The profile, or false when the set is broken or incomplete.
    bool Join(std::vector<uint8_t>* profile) const
    {
        if (m_broken || m_count == 0)
            return false;
        profile->clear();
        for (int i = 1; i <= m_count; ++i) {
            if (!m_seen[i])
                return false;
            profile->insert(profile->end(), m_chunks[i].begin(), m_chunks[i].end());
        }
        return !profile->empty();
    }

private:
    void Drop()
    {
        m_broken = true;
        for (std::vector<uint8_t>& chunk : m_chunks)
            std::vector<uint8_t>().swap(chunk);
    }

    std::vector<uint8_t> m_chunks[256];
    bool m_seen[256] = {};
    int m_count = 0;
    bool m_broken = false;
};

const OvkZResult kWalkEnds = 1;

}  // namespace ovkz_tiff_exif_read
}  // namespace

// What the marker walk has found so far.
struct OvkZTiffExif::JpegWalk {
    uint32_t exifHeader = 0;
    ovkz_tiff_exif_read::IccChunks icc;
};

// Reads one directory at header position + offset and appends it to the
// family.
OvkZResult OvkZTiffExif::ReadPointedFamily(OvkZStorage* storage, OvkZTiffExifIfdFamily* family, uint32_t offset,
                                           OvkZTiffExifReadLimits* limits)
{
    using namespace ovkz_tiff_exif_read;
    const int total = m_main.GetCount() + m_exif.GetCount() + m_interop.GetCount() + m_sub.GetCount() +
                      m_gps.GetCount();
    if (total >= kMaxDirectories)
        return kOvkFailed;
    OvkZResult result = MoveTo(storage, m_tiffHeaderPosition, offset, 2);
    if (result != kOvkOk)
        return result;
    std::unique_ptr<OvkZTiffExifIFDElement> element(new (std::nothrow) OvkZTiffExifIFDElement());
    if (!element)
        return kOvkFailed;
    result = element->GetValue().Read(storage, m_byteOrder, m_tiffHeaderPosition, true, limits);
    if (result != kOvkOk)
        return result;
    family->Adopt(element.release());
    return kOvkOk;
}

OvkZResult OvkZTiffExif::Read(OvkZStorage* storage)
{
    if (!storage)
        return kOvkFailed;
    return OvkZReadAheadOf(storage, [this](OvkZStorage* s) { return ReadFromStream(s); });
}

OvkZResult OvkZTiffExif::ReadFromStream(OvkZStorage* storage)
{
    m_soiPosition = -1;
    m_app1Position = -1;
    m_app1Length = -1;
    const int32_t start = storage->Tell();
    if (start < 0)
        return kOvkFailed;
    uint8_t soi[2];
    OvkZResult result = storage->ReadExact(soi, 2);
    if (result != kOvkOk)
        return result;

    if (soi[0] == 0xFF && soi[1] == 0xD8) {
        bool exifFound = false;
        result = WalkJpegMarkers(storage, start, &exifFound);
        if (result != kOvkOk)
            return result;
        if (!exifFound) {
            SetColorInput();
            return kOvkOk;
        }
    } else {
        m_streamKind = 1;
        m_tiffHeaderPosition = static_cast<uint32_t>(start);
    }

    result = ReadTiffStructure(storage);
    if (result != kOvkOk)
        return result;
    result = ReadThumbnailBytes(storage);
    if (result != kOvkOk)
        return result;
    if (m_streamKind == 1) {
        result = ReadTiffIptcAndIcc();
        if (result != kOvkOk)
            return result;
    }
    SetColorInput();
    return kOvkOk;
}

OvkZResult OvkZTiffExif::ReadFile(const char* path)
{
    // Read is virtual: a subclass's reading runs, over the one read-ahead
    // filter that its own steps share.
    return OvkZReadThroughFile(path, [this](OvkZStorage* file) { return Read(file); });
}

OvkZResult OvkZTiffExif::WalkJpegMarkers(OvkZStorage* storage, int start, bool* exifFound)
{
    using namespace ovkz_tiff_exif_read;
    m_streamKind = 0;
    m_soiPosition = start;
    JpegWalk walk;
    for (;;) {
        bool malformed = false;
        const OvkZResult result = WalkJpegSegment(storage, &walk, exifFound, &malformed);
        if (result == kWalkEnds)
            break;
        if (result != kOvkOk) {
            // Tolerant reading: a stream that ends before its start of scan
            // keeps the segments read before the end; a malformed marker
            // sequence is no early end and fails in both modes.
            if (m_readTolerant && !malformed)
                break;
            return result;
        }
    }
    if (*exifFound)
        m_tiffHeaderPosition = walk.exifHeader;
    std::vector<uint8_t> profile;
    if (walk.icc.Join(&profile) && SetIccProfileBytes(profile.data(), static_cast<int>(profile.size())) != kOvkOk)
        return kOvkFailed;
    return kOvkOk;
}

OvkZResult OvkZTiffExif::WalkJpegSegment(OvkZStorage* storage, JpegWalk* walk, bool* exifFound, bool* malformed)
{
    using namespace ovkz_tiff_exif_read;
    uint8_t m[4];
    OvkZResult result = storage->ReadExact(m, 4);
    if (result != kOvkOk)
        return result;
    *malformed = true;
    if (m[0] != 0xFF)
        return kOvkFailed;
    if (m[1] == 0xDA || m[1] == 0xD9)
        return kWalkEnds;
    if (m[1] == 0x00 || m[1] == 0xFF)
        return kOvkFailed;
    const int length = (m[2] << 8) | m[3];
    // The length counts its own two bytes; less cannot be a segment, and
    // the walk would not move forward.
    if (length < 2)
        return kOvkFailed;
    const int32_t p = storage->Tell();
    // The segment's end must be a stream position (signed 32 bits).
    if (p < 0 || static_cast<int64_t>(p) + length - 2 > INT32_MAX)
        return kOvkFailed;
    *malformed = false;
    if (m[1] == 0xE1) {
        m_app1Position = p - 4;
        m_app1Length = length + 2;
        if (length >= 2 + 6) {
            uint8_t id[6];
            result = storage->ReadExact(id, 6);
            if (result != kOvkOk)
                return result;
            if (memcmp(id, "Exif\0", 5) == 0 && !*exifFound) {
                *exifFound = true;
                walk->exifHeader = static_cast<uint32_t>(p) + 6;
                // The whole Exif block is wanted next: one read brings it in
                // when the stream reads ahead.
                OvkZStorageReadAhead::HoldIfReadAhead(storage, p + 6, length - 8);
            }
        }
    } else if (m[1] == 0xE2) {
        if (length >= 2 + 14) {
            uint8_t id[14];
            result = storage->ReadExact(id, 14);
            if (result != kOvkOk)
                return result;
            if (memcmp(id, "ICC_PROFILE\0", 12) == 0) {
                // The number and count are read with the id; the data
                // follows them.
                std::vector<uint8_t> chunk(static_cast<size_t>(length) - 14);
                chunk[0] = id[12];
                chunk[1] = id[13];
                result = storage->ReadExact(chunk.data() + 2, length - 16);
                if (result != kOvkOk)
                    return result;
                walk->icc.Add(chunk.data(), static_cast<int>(chunk.size()));
            }
        }
    } else if (m[1] == 0xED) {
        const int dataLength = length - 2;
        OvkZTypedBuffer<uint8_t> data(dataLength + 1, 1);
        if (!data.GetData())
            return kOvkFailed;
        if (dataLength > 0) {
            result = storage->ReadExact(data.GetData(), dataLength);
            if (result != kOvkOk)
                return result;
        }
        if (dataLength >= 14 && memcmp(data.GetData(), "Photoshop 3.0\0", 14) == 0) {
            OvkZPSImageResource resources;
            if (resources.Parse(data.GetData() + 14, dataLength - 14) == kOvkOk) {
                // The records parsed here are the container's: no copy.
                std::unique_ptr<OvkZIptcRecord> records(resources.GetIptc());
                if (records)
                    AdoptIptc(std::move(records));
            }
        }
    }
    return storage->SeekTo(p + length - 2, kOvkSeekStart);
}

OvkZResult OvkZTiffExif::ReadTiffStructure(OvkZStorage* storage)
{
    using namespace ovkz_tiff_exif_read;
    OvkZResult result = MoveTo(storage, m_tiffHeaderPosition, 0, 8);
    if (result != kOvkOk)
        return result;
    uint8_t header[8];
    result = storage->ReadExact(header, 8);
    if (result != kOvkOk)
        return result;
    if (header[0] == 'I' && header[1] == 'I')
        m_byteOrder = 0;
    else if (header[0] == 'M' && header[1] == 'M')
        m_byteOrder = 1;
    else
        return kOvkFailed;
    m_magic = GetU16(header + 2, m_byteOrder);
    uint32_t offset = GetU32(header + 4, m_byteOrder);

    OvkZTiffExifReadLimits limits;
    RemoveAllIfds();
    // The chain: a visited offset (a loop) or too long a chain ends it quietly,
    // as a next-directory field that cannot be read does. A file's chain is
    // two or three directories long: the offsets seen are searched in a list.
    uint32_t visited[kMaxChainLength];
    int seen = 0;
    while (offset != 0) {
        if (m_main.GetCount() >= kMaxChainLength || std::find(visited, visited + seen, offset) != visited + seen)
            break;
        visited[seen++] = offset;
        result = ReadPointedFamily(storage, &m_main, offset, &limits);
        // Tolerant: a directory after IFD0 that cannot be read ends the chain.
        if (result != kOvkOk && m_readTolerant && m_main.GetCount() > 0)
            break;
        if (result != kOvkOk)
            return result;
        uint8_t next[4];
        if (storage->ReadExact(next, 4) != kOvkOk)
            break;
        offset = GetU32(next, m_byteOrder);
    }

    RemoveAllExifIfds();
    for (int d = 0; d < m_main.GetCount(); ++d) {
        uint32_t pointer = 0;
        if (!PointerValue(m_main.At(d)->FindTagPointer(kTagExifIfdPointer), &pointer))
            continue;
        result = ReadPointedFamily(storage, &m_exif, pointer, &limits);
        if (result != kOvkOk)
            return result;
    }

    RemoveAllInteropIfds();
    for (int d = 0; d < m_exif.GetCount(); ++d) {
        const OvkZTiffExifTag* tag = m_exif.At(d)->FindTagPointer(kTagInteropIfdPointer);
        uint32_t pointer = 0;
        if (!PointerValue(tag, &pointer))
            continue;
        // With two or more values the directory is taken where the values lie.
        if (tag->GetCount() >= 2)
            pointer = tag->GetValueOffset();
        result = ReadPointedFamily(storage, &m_interop, pointer, &limits);
        if (result != kOvkOk && !m_readTolerant)
            return result;
    }

    RemoveAllSubIfds();
    for (int d = 0; d < m_main.GetCount(); ++d) {
        const OvkZTiffExifTag* tag = m_main.At(d)->FindTagPointer(kTagSubIfds);
        uint32_t first = 0;
        if (!PointerValue(tag, &first))
            continue;
        const uint8_t* values = tag->GetValueData();
        const int n = tag->GetValueDataSize() / 4;
        for (int i = 0; i < n; ++i) {
            uint32_t pointer = 0;
            memcpy(&pointer, values + 4 * i, 4);
            result = ReadPointedFamily(storage, &m_sub, pointer, &limits);
            if (result != kOvkOk && !m_readTolerant)
                return result;
        }
    }

    RemoveAllGpsIfds();
    for (int d = 0; d < m_main.GetCount(); ++d) {
        // Any numeric type converts; a pointer of type IFD is followed as the
        // Exif pointer is.
        const OvkZTiffExifIFD* ifd = m_main.At(d);
        uint32_t pointer = 0;
        int value = 0;
        if (ifd->GetTagInteger(&value, kTagGpsIfdPointer) == kOvkOk)
            pointer = static_cast<uint32_t>(value);
        else if (!PointerValue(ifd->FindTagPointer(kTagGpsIfdPointer), &pointer))
            continue;
        result = ReadPointedFamily(storage, &m_gps, pointer, &limits);
        if (result != kOvkOk && !m_readTolerant)
            return result;
    }
    return kOvkOk;
}

OvkZResult OvkZTiffExif::ReadThumbnailBytes(OvkZStorage* storage)
{
    using namespace ovkz_tiff_exif_read;
    if (!m_readThumbnail || m_main.GetCount() < 2)
        return kOvkOk;
    const OvkZTiffExifIFD* ifd1 = m_main.At(1);
    const int compression = ifd1->GetCompression();
    const int64_t streamLength = storage->GetLength();

    if (compression == 6) {
        int offset = 0, length = 0;
        if (ifd1->GetTagInteger(&offset, kTagJpegInterchangeFormat) != kOvkOk ||
            ifd1->GetTagInteger(&length, kTagJpegInterchangeFormatLength) != kOvkOk || offset <= 0 || length <= 0)
            return kOvkOk;
        // Bytes outside the stream are a failed read, found before anything
        // is allocated for them.
        if (!IsInStream(storage, m_tiffHeaderPosition, static_cast<uint32_t>(offset), static_cast<uint64_t>(length))) {
            m_thumbnail.Free();
            return kOvkFailed;
        }
        // Read straight into the thumbnail's own buffer.
        uint8_t* data = m_thumbnail.SetSize(length, m_thumbnail.IsOwned());
        if (!data)
            return kOvkOk;
        OvkZResult result = storage->SeekTo(static_cast<int>(m_tiffHeaderPosition + static_cast<uint32_t>(offset)),
                                            kOvkSeekStart);
        if (result == kOvkOk)
            result = storage->ReadExact(data, length);
        if (result != kOvkOk) {
            m_thumbnail.Free();
            return result;
        }
        m_thumbnailIsJpeg = 1;
        return kOvkOk;
    }

    if (compression != 1)
        return kOvkOk;
    const int w = ifd1->GetImageWidth();
    const int h = ifd1->GetImageLength();
    const int r = ifd1->GetRowsPerStrip();
    OvkZTypedBuffer<uint32_t> strips;
    if (w <= 0 || h <= 0 || r <= 0 || ifd1->GetBitsPerSample() != 8 || ifd1->GetSamplesPerPixel() != 3 ||
        ifd1->GetStripOffsets(&strips) != kOvkOk)
        return kOvkOk;
    const int64_t rowBytes = (static_cast<int64_t>(w) * 24 + 7) / 8;
    const int64_t total = rowBytes * h;
    // Pixels that the stream cannot hold, or fewer strip offsets than the rows
    // need, make no thumbnail.
    const int64_t stripsNeeded = (static_cast<int64_t>(h) + r - 1) / r;
    if (total > streamLength || total > INT32_MAX || strips.GetCount() < stripsNeeded)
        return kOvkOk;
    OvkZTypedBuffer<uint8_t> bytes(static_cast<int>(total), 1);
    if (!bytes.GetData())
        return kOvkOk;
    for (int i = 0; i < h; ++i) {
        const uint64_t offset = static_cast<uint64_t>(strips[i / r]) +
                                static_cast<uint64_t>(i % r) * static_cast<uint64_t>(w) * 3;
        OvkZResult result = offset > UINT32_MAX ? kOvkFailed
                                                : MoveTo(storage, m_tiffHeaderPosition, static_cast<uint32_t>(offset),
                                                         static_cast<uint64_t>(w) * 3);
        if (result == kOvkOk)
            result = storage->ReadExact(bytes.GetData() + static_cast<int64_t>(i) * w * 3, w * 3);
        if (result != kOvkOk) {
            m_thumbnail.Free();
            return result;
        }
    }
    if (CopyToThumbnail(bytes) != kOvkOk)
        return kOvkOk;
    m_thumbnailWidth = w;
    m_thumbnailHeight = h;
    m_thumbnailIsJpeg = 0;
    return kOvkOk;
}

OvkZResult OvkZTiffExif::CopyToThumbnail(const OvkZTypedBuffer<uint8_t>& bytes)
{
    uint8_t* data = m_thumbnail.SetSize(bytes.GetCount(), m_thumbnail.IsOwned());
    if (!data)
        return kOvkFailed;
    memcpy(data, bytes.GetData(), static_cast<size_t>(bytes.GetCount()));
    return kOvkOk;
}

OvkZResult OvkZTiffExif::ReadTiffIptcAndIcc()
{
    const OvkZTiffExifIFD* ifd0 = m_main.At(0);
    const OvkZTiffExifTag* iptc = ifd0 ? ifd0->FindTagPointer(kTagIptcNaa) : nullptr;
    OvkZResult result = kOvkOk;
    if (!iptc || !iptc->HasValues()) {
        result = SetIptc(nullptr);
    } else {
        // The values are the file's bytes whatever the type (the entry is
        // never swapped). LONG marks records to be written back as LONG; BYTE
        // and UNDEFINED entries carry the same stream as bytes. An entry of
        // another type holds no records that can be used.
        const uint32_t type = iptc->GetType();
        if (type == kTypeLong || type == kTypeByte || type == kTypeUndefined) {
            m_iptcLong = type == kTypeLong ? 1 : 0;
            std::unique_ptr<OvkZIptcRecord> records(new (std::nothrow) OvkZIptcRecord());
            if (records) {
                (void)records->Parse(iptc->GetValueData(), iptc->GetValueDataSize());
                AdoptIptc(std::move(records));
            } else {
                (void)SetIptc(nullptr);
                result = kOvkFailed;
            }
            // The stream is kept as it came, so that a write gives back the
            // very bytes (padding and all), never a re-serialised copy.
            // Without memory for it the records are written re-serialised.
            const int size = iptc->GetValueDataSize();
            uint8_t* kept = result == kOvkOk && size > 0 ? m_iptcStream.SetSize(size, 1) : nullptr;
            if (kept)
                memcpy(kept, iptc->GetValueData(), static_cast<size_t>(size));
        } else {
            result = SetIptc(nullptr);
        }
    }
    const OvkZTiffExifTag* icc = ifd0 ? ifd0->FindTagPointer(kTagIccProfile) : nullptr;
    if (icc) {
        if (icc->GetType() == kTypeUndefined && icc->HasValues())
            result = SetIccProfileBytes(icc->GetValueData(), icc->GetValueDataSize());
        else
            result = SetIccProfile(nullptr);
    }
    return result;
}

void OvkZTiffExif::SetColorInput()
{
    double m = 255.0;
    const OvkZTiffExifIFD* ifd0 = m_streamKind == 1 ? m_main.At(0) : nullptr;
    if (ifd0) {
        // A value of 0 cannot be a maximum (the colour processing divides by
        // it), so the next rule is taken.
        OvkZTypedBuffer<uint16_t> maxSample;
        OvkZTypedBuffer<uint32_t> blackWhite;
        const int bits = ifd0->GetBitsPerSample();
        if (ifd0->GetMaxSampleValue(&maxSample) == kOvkOk && maxSample[0] > 0) {
            m = maxSample[0];
        } else if (ifd0->GetReferenceBlackWhite(&blackWhite) == kOvkOk && blackWhite.GetCount() >= 2 &&
                   blackWhite[1] > 0) {
            m = blackWhite[1];
        } else if (bits > 0 && bits <= 32) {
            m = ldexp(1.0, bits) - 1.0;  // no shift: 32 bits give 4294967295
        }
    }
    m_colorTransform.SetInput(2.2, m, nullptr, 100.0, 1.0, 1.0, 1.0);
}
