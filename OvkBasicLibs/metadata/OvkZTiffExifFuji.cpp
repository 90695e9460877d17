// Fuji maker notes and RAF raw files.
//
// Maker note: "FUJIFILM", the little-endian offset of the directory from the
// note's first byte (12 when written), then the directory, always
// little-endian, with offsets from the note's first byte.
//
// RAF file: a 108-byte header (numbers big-endian) whose JpegImageOffset at
// byte 84 names the embedded JPEG; the metadata is that JPEG's Exif data.
//   0 "FUJIFILMCCD-RAW"  16 version  22 camera serial  28 camera name
//   60 unknown number    84 JpegImageOffset  88 five unknown numbers
#include "OvkZTiffExifMakerNote.h"

#include <new>
#include <string.h>

#include "OvkZMapAnalize.h"
#include "OvkZStorage.h"

namespace {
namespace ovkz_tiff_exif_fuji {

const OvkZTiffExifTagName kTagNames[] = {
    {0x0001, "Version"},
    {0, nullptr},
};

const char kRafMarker[] = "FUJIFILMCCD-RAW";
const int kRafMarkerLength = 15;
const int kJpegOffsetField = 84;

}  // namespace ovkz_tiff_exif_fuji
}  // namespace

OvkZTiffExifFuji::OvkZTiffExifFuji()
{
    using namespace ovkz_tiff_exif_fuji;
    SetOwnTagNames(kTagNames);
}

OvkZTiffExifFuji::OvkZTiffExifFuji(const OvkZTiffExifFuji& other)
    : OvkZTiffExifWithMakerNote(other), m_raf(other.m_raf), m_directoryOffset(other.m_directoryOffset)
{
    memcpy(m_rafHeader, other.m_rafHeader, sizeof m_rafHeader);
}

const OvkZTiffExifTagName* OvkZTiffExifFuji::GetTagNames()
{
    using namespace ovkz_tiff_exif_fuji;
    return kTagNames;
}

OvkZTiffExif* OvkZTiffExifFuji::Clone() const
{
    OvkZTiffExifFuji* copy = new (std::nothrow) OvkZTiffExifFuji(*this);
    return KeepCompleteCopy(copy, true);
}

OvkZResult OvkZTiffExifFuji::AssignFrom(const OvkZTiffExifFuji& other)
{
    if (&other == this)
        return kOvkOk;
    const OvkZResult result = CopyMakerNoteFrom(other);
    m_raf = other.m_raf;
    memcpy(m_rafHeader, other.m_rafHeader, sizeof m_rafHeader);
    m_directoryOffset = other.m_directoryOffset;
    return result;
}

int OvkZTiffExifFuji::FindMakerNoteDirectory(const uint8_t* bytes, int length)
{
    if (!bytes || length < 12 || memcmp(bytes, "FUJIFILM", 8) != 0)
        return -1;
    const uint32_t offset = OvkZTiffExifBasicFunctions::GetU32(bytes + 8, 0);
    // An offset that cannot be a position in the note is not a Fuji note.
    if (offset >= static_cast<uint32_t>(kStopSearch))
        return -1;
    m_directoryOffset = static_cast<int32_t>(offset);
    return m_directoryOffset;
}

OvkZResult OvkZTiffExifFuji::WriteMakerNoteHeader(uint8_t* buffer) const
{
    if (!buffer)
        return kOvkFailed;
    memcpy(buffer, "FUJIFILM", 8);
    OvkZTiffExifBasicFunctions::PutU32(buffer + 8, 12, 0);
    return kOvkOk;
}

int OvkZTiffExifFuji::GetMakerNoteBase(int headerPosition, int valueOffset) const
{
    return static_cast<int>(static_cast<uint32_t>(headerPosition) + static_cast<uint32_t>(valueOffset));
}

int OvkZTiffExifFuji::GetJpegImageOffset() const
{
    using namespace ovkz_tiff_exif_fuji;
    return m_raf ? static_cast<int>(OvkZTiffExifBasicFunctions::GetU32(m_rafHeader + kJpegOffsetField, 1)) : -1;
}

OvkZResult OvkZTiffExifFuji::Read(OvkZStorage* storage)
{
    using namespace ovkz_tiff_exif_fuji;
    if (!storage)
        return kOvkFailed;
    const int32_t p = storage->Tell();
    const int64_t length = storage->GetLength();
    if (p < 0)
        return kOvkFailed;
    // A file shorter than the RAF header is refused only when it begins as a
    // RAF file does; a short JPEG or TIFF file is read as one.
    const int64_t available = length > p ? length - p : 0;
    const int n = available < kRafHeaderSize ? static_cast<int>(available) : kRafHeaderSize;
    uint8_t header[kRafHeaderSize] = {};
    OvkZResult result = n > 0 ? storage->ReadExact(header, n) : static_cast<OvkZResult>(kOvkOk);
    if (result != kOvkOk)
        return result;
    const bool raf = n >= kRafMarkerLength && memcmp(header, kRafMarker, kRafMarkerLength) == 0;
    if (raf && n < kRafHeaderSize)
        return kOvkFailed;

    int64_t q = p;
    if (raf) {
        q = OvkZTiffExifBasicFunctions::GetU32(header + kJpegOffsetField, 1);
        // The embedded JPEG must lie in the file.
        if (q >= length || q > INT32_MAX)
            return kOvkFailed;
    }
    memcpy(m_rafHeader, header, sizeof m_rafHeader);
    m_raf = raf ? 1 : 0;
    result = storage->SeekTo(static_cast<int>(q), kOvkSeekStart);
    if (result != kOvkOk)
        return result;
    return OvkZTiffExifWithMakerNote::Read(storage);
}

OvkZResult OvkZTiffExifFuji::CollectRegions(OvkZMapAnalize* map) const
{
    using namespace ovkz_tiff_exif_fuji;
    if (!map)
        return kOvkFailed;
    if (m_raf) {
        OvkZString label;
        struct Text {
            uint32_t start, length;
            const char* format;
        };
        static const Text kTexts[] = {
            {0, 15, "RAFHEADER Marker : %.15s\n"},      {16, 4, "RAFHEADER Version : %.4s\n"},
            {22, 6, "RAFHEADER CameraSerial : %.6s\n"}, {28, 12, "RAFHEADER CameraName : %.12s\n"},
            {60, 4, "RAFHEADER UnknownNo : %.4s\n"},
        };
        for (const Text& t : kTexts) {
            label.Format(t.format, reinterpret_cast<const char*>(m_rafHeader) + t.start);
            if (map->Add(t.start, t.length, label) != kOvkOk)
                return kOvkFailed;
        }
        label.Format("RAFHEADER JpegImageOffset : 0x%08x\n",
                     static_cast<unsigned>(OvkZTiffExifBasicFunctions::GetU32(m_rafHeader + kJpegOffsetField, 1)));
        if (map->Add(kJpegOffsetField, 4, label) != kOvkOk)
            return kOvkFailed;
        for (int i = 0; i < 5; ++i) {
            label.Format("RAFHEADER UnknownLong[%d] : 0x%08x\n", i,
                         static_cast<unsigned>(OvkZTiffExifBasicFunctions::GetU32(m_rafHeader + 88 + 4 * i, 1)));
            if (map->Add(88 + 4 * static_cast<uint32_t>(i), 4, label) != kOvkOk)
                return kOvkFailed;
        }
    }
    return OvkZTiffExifWithMakerNote::CollectRegions(map);
}
