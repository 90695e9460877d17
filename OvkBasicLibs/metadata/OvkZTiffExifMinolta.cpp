// Minolta maker notes and MRW raw files.
//
// Maker note: a plain directory at the note's first byte with offsets from
// the TIFF header. Tag 0x0081 holds a JPEG screen nail (its first byte is not
// 0xFF as stored); tags 0x0088 and 0x0089 give its place in the file instead.
//
// MRW file: a 48-byte header in the byte order of the TIFF data that follows
// it, then that TIFF data.
//   0 0, "MRM"  4 RawImageOffset  8 marker  12 image-size offset  16 serial
//   24 RawImageHeight (16)  26 RawImageWidth (16)  28 valid height  30 valid
//   width  32 unknown  40 marker  44 unknown offset
#include "OvkZTiffExifMakerNote.h"

#include <new>
#include <string.h>

#include "OvkZMapAnalize.h"
#include "OvkZStorage.h"

namespace {
namespace ovkz_tiff_exif_minolta {

// Reads Minolta metadata from a stream that may or may not start with an MRW header. Read probes
// up to 48 bytes, keeps them in m_mrwHeader, sets m_mrw by the marker and then lets the base class
// parse the TIFF data or the ordinary file. The raw getters decode the kept header on demand with
// m_byteOrder, so they are of use only after a successful Read. The screen nail comes either from
// the maker note itself or, through ReadJpegScreenNail, from the place in the stream that two
// other tags give. CollectRegions puts the same header fields and images on a region map.
const OvkZTiffExifTagName kTagNames[] = {
    {0x0040, "RawImageBytes"},
    {0x0081, "JpegScreenNail"},
    {0x0088, "JpegScreenNailOffset"},
    {0x0089, "JpegScreenNailLength"},
    {0, nullptr},
};

const uint8_t kMrwMarker[4] = {0x00, 'M', 'R', 'M'};
const uint16_t kTagJpegScreenNail = 0x0081;
const uint16_t kTagJpegScreenNailOffset = 0x0088;
const uint16_t kTagJpegScreenNailLength = 0x0089;

}  // namespace ovkz_tiff_exif_minolta
}  // namespace

OvkZTiffExifMinolta::OvkZTiffExifMinolta()
{
    using namespace ovkz_tiff_exif_minolta;
    SetOwnTagNames(kTagNames);
}

// m_mrw and the header bytes belong together: the getters trust the bytes only while m_mrw is set,
// so both are copied.
OvkZTiffExifMinolta::OvkZTiffExifMinolta(const OvkZTiffExifMinolta& other)
    : OvkZTiffExifWithMakerNote(other), m_mrw(other.m_mrw)
{
    memcpy(m_mrwHeader, other.m_mrwHeader, sizeof m_mrwHeader);
}

const OvkZTiffExifTagName* OvkZTiffExifMinolta::GetTagNames()
{
    using namespace ovkz_tiff_exif_minolta;
    return kTagNames;
}

// The header is a fixed array, so nothing of this class's own can be copied only in part; hence
// the constant true.
OvkZTiffExif* OvkZTiffExifMinolta::Clone() const
{
    OvkZTiffExifMinolta* copy = new (std::nothrow) OvkZTiffExifMinolta(*this);
    return KeepCompleteCopy(copy, true);
}

// The header state is taken over even when copying the maker note fails; the caller learns of that
// failure from the result.
OvkZResult OvkZTiffExifMinolta::AssignFrom(const OvkZTiffExifMinolta& other)
{
    if (&other == this)
        return kOvkOk;
    const OvkZResult result = CopyMakerNoteFrom(other);
    m_mrw = other.m_mrw;
    memcpy(m_mrwHeader, other.m_mrwHeader, sizeof m_mrwHeader);
    return result;
}

int OvkZTiffExifMinolta::FindMakerNoteDirectory(const uint8_t*, int)
{
    return 0;  // every maker note is a plain directory
}

// The stream may stand at any position p on entry. For an MRW file it stands just behind the
// header when the base class takes over, so that class meets the TIFF data first.
OvkZResult OvkZTiffExifMinolta::Read(OvkZStorage* storage)
{
    using namespace ovkz_tiff_exif_minolta;
    if (!storage)
        return kOvkFailed;
    const int32_t p = storage->Tell();
    const int64_t length = storage->GetLength();
    if (p < 0)
        return kOvkFailed;
    // A file shorter than the MRW header is refused only when it begins as
    // an MRW file does; a short JPEG or TIFF file is read as one.
    const int64_t available = length > p ? length - p : 0;
    // A 20-byte file gives n = 20 and the rest of the buffer stays zero; an empty one gives n = 0
    // and skips the read.
    const int n = available < kMrwHeaderSize ? static_cast<int>(available) : kMrwHeaderSize;
    uint8_t header[kMrwHeaderSize] = {};
    OvkZResult result = n > 0 ? storage->ReadExact(header, n) : static_cast<OvkZResult>(kOvkOk);
    if (result != kOvkOk)
        return result;
    const bool mrw = n >= 4 && memcmp(header, kMrwMarker, 4) == 0;
    if (mrw && n < kMrwHeaderSize)
        return kOvkFailed;
    // The bytes are kept for other files too, where they are simply the first bytes of the file,
    // so m_mrw has to be tested before they are decoded.
    memcpy(m_mrwHeader, header, sizeof m_mrwHeader);
    m_mrw = mrw ? 1 : 0;
    // Without an MRW header the probed bytes belong to the file proper, so the stream goes back to
    // p.
    if (!mrw) {
        result = storage->SeekTo(p, kOvkSeekStart);
        if (result != kOvkOk)
            return result;
    }
    return OvkZTiffExifWithMakerNote::Read(storage);
}

// Gives -1 when the file had no MRW header, as do the two getters below.
int OvkZTiffExifMinolta::GetRawWidth() const
{
    return m_mrw ? OvkZTiffExifBasicFunctions::GetU16(m_mrwHeader + 26, m_byteOrder) : -1;
}

int OvkZTiffExifMinolta::GetRawHeight() const
{
    return m_mrw ? OvkZTiffExifBasicFunctions::GetU16(m_mrwHeader + 24, m_byteOrder) : -1;
}

int OvkZTiffExifMinolta::GetRawImageOffset() const
{
    return m_mrw ? static_cast<int>(OvkZTiffExifBasicFunctions::GetU32(m_mrwHeader + 4, m_byteOrder)) : -1;
}

// Takes the image from the maker note alone. The first byte is set to 0xFF, which every JPEG
// stream starts with; the count test makes sure there is a first byte.
OvkZResult OvkZTiffExifMinolta::GetJpegScreenNail(OvkZTypedBuffer<uint8_t>* out) const
{
    using namespace ovkz_tiff_exif_minolta;
    const OvkZTiffExifTag* tag = m_makerNote.FindTagPointer(kTagJpegScreenNail);
    if (!tag || !out || tag->GetUndefined(out) != kOvkOk || out->GetCount() <= 0)
        return kOvkFailed;
    (*out)[0] = 0xFF;
    return kOvkOk;
}

// The tag counts from the TIFF header, so its position is added: a value of 1000 with the header
// at 48 gives 1048. The sum is made unsigned to avoid signed overflow; callers here accept only a
// result above 0.
int OvkZTiffExifMinolta::GetJpegScreenNailOffset() const
{
    using namespace ovkz_tiff_exif_minolta;
    int value = 0;
    if (GetMakerNoteInteger(&value, 0, kTagJpegScreenNailOffset) != kOvkOk)
        return -1;
    return static_cast<int>(static_cast<uint32_t>(value) + m_tiffHeaderPosition);
}

int OvkZTiffExifMinolta::GetJpegScreenNailLength() const
{
    using namespace ovkz_tiff_exif_minolta;
    return MakerNoteIntegerOr(kTagJpegScreenNailLength, -1);
}

// Tries the bytes in the note first and turns to the stream only if there are none. When no usable
// place is found, the failure of that first attempt is returned.
OvkZResult OvkZTiffExifMinolta::ReadJpegScreenNail(OvkZTypedBuffer<uint8_t>* out, OvkZStorage* storage) const
{
    const OvkZResult stored = GetJpegScreenNail(out);
    if (stored == kOvkOk)
        return kOvkOk;
    const int offset = GetJpegScreenNailOffset();
    const int length = GetJpegScreenNailLength();
    // The place named by the tags must lie in the stream before anything is
    // allocated for it.
    if (!out || !storage || offset <= 0 || length <= 0 ||
        !IsInStream(storage, 0, static_cast<uint32_t>(offset), static_cast<uint64_t>(length)))
        return stored;
    uint8_t* bytes = out->SetSize(length, out->IsOwned());
    if (!bytes)
        return stored;
    OvkZResult result = storage->SeekTo(offset, kOvkSeekStart);
    if (result == kOvkOk)
        result = storage->ReadExact(bytes, length);
    // A partly read image is dropped, so the caller does not find half-filled bytes in the buffer.
    if (result != kOvkOk) {
        out->Free();
        return result;
    }
    bytes[0] = 0xFF;
    return kOvkOk;
}

// For an MRW file the order is header fields, the base class's regions, raw image, screen nail.
// Other files get the base class's regions alone.
OvkZResult OvkZTiffExifMinolta::CollectRegions(OvkZMapAnalize* map) const
{
    if (!map)
        return kOvkFailed;
    const uint8_t* h = m_mrwHeader;
    if (m_mrw) {
        OvkZString label;
        OvkZResult added = kOvkOk;
        // Keeps the first failure and skips later additions, so one test after the last field is
        // enough. The lengths add up to 48, leaving no gap in the header.
        auto add = [&](uint32_t start, uint32_t length) {
            if (added == kOvkOk)
                added = map->Add(start, length, label);
        };
        label.Format("MRWHEADER Marker : %02x %02x %02x %02x\n", h[0], h[1], h[2], h[3]);
        add(0, 4);
        label.Format("MRWHEADER RawImageOffset : %02x %02x %02x %02x (%d)\n", h[4], h[5], h[6], h[7],
                     GetRawImageOffset());
        add(4, 4);
        label.Format("MRWHEADER Marker2 : %02x %02x %02x %02x\n", h[8], h[9], h[10], h[11]);
        add(8, 4);
        label.Format("MRWHEADER ImageSizeOffset : %02x %02x %02x %02x\n", h[12], h[13], h[14], h[15]);
        add(12, 4);
        // The precision of 8 stops the output at the end of the field, which need not hold a
        // terminating zero.
        label.Format("MRWHEADER SerialNo : %.8s\n", reinterpret_cast<const char*>(h) + 16);
        add(16, 8);
        label.Format("MRWHEADER RawImageHeight : %02x %02x (%d)\n", h[24], h[25], GetRawHeight());
        add(24, 2);
        label.Format("MRWHEADER RawImageWidth : %02x %02x (%d)\n", h[26], h[27], GetRawWidth());
        add(26, 2);
        label.Format("MRWHEADER RawValidHeight : %02x %02x\n", h[28], h[29]);
        add(28, 2);
        label.Format("MRWHEADER RawValidWidth : %02x %02x\n", h[30], h[31]);
        add(30, 2);
        label = "MRWHEADER Unknown\n";
        add(32, 8);
        label.Format("MRWHEADER Marker3 : %02x %02x %02x %02x\n", h[40], h[41], h[42], h[43]);
        add(40, 4);
        label.Format("MRWHEADER UnknownOffset : %02x %02x %02x %02x\n", h[44], h[45], h[46], h[47]);
        add(44, 4);
        if (added != kOvkOk)
            return added;
    }
    const OvkZResult result = OvkZTiffExifWithMakerNote::CollectRegions(map);
    if (result != kOvkOk || !m_mrw)
        return result;
    OvkZString label;
    // Two bytes per pixel: 3000 rows of 4000 give 24,000,000. The factors are widened first
    // because 65535 * 65535 * 2 does not fit in 32 bits.
    const uint64_t bytes = static_cast<uint64_t>(GetRawHeight()) * static_cast<uint64_t>(GetRawWidth()) * 2;
    label.Format("Raw Image (Bytes = %d)\n", static_cast<int>(bytes));
    if (map->Add(static_cast<uint32_t>(GetRawImageOffset()), static_cast<uint32_t>(bytes), label) != kOvkOk)
        return kOvkFailed;
    const int offset = GetJpegScreenNailOffset();
    const int length = GetJpegScreenNailLength();
    // Missing tags lead to -1 here, so a file without this image simply gets no region for it.
    if (offset > 0 && length > 0) {
        label.Format("Jpeg Screennail Image (Bytes = %d)\n", length);
        if (map->Add(static_cast<uint32_t>(offset), static_cast<uint32_t>(length), label) != kOvkOk)
            return kOvkFailed;
    }
    return result;
}
