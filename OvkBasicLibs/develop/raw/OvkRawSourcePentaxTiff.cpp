/*
 * Delivers the rows of a one-channel Pentax TIFF of 12 or 16 bits through a line decoder that
 * opens the file by its path. Open gives up the storage's own file handle, checks the pixel
 * format, reads the maker note through a separate file object and only then starts the decoder.
 * Rows come strictly in order, and the call after the last one ends the decoding. A derived source
 * takes the same rows and scales them by 16.
 */
#include "OvkRawSourceCamera.h"

#include "OvkBGCodecTiff.h"
#include "OvkBGFio.h"
#include "OvkBHExifIfd.h"
#include "OvkZPathString.h"

#include <string.h>

#include <new>

// A Pentax raw picture stored as a plain one-channel TIFF, read through the
// codec library's TIFF decoder by the file's path; its maker note must be a
// "PENTAX" note of version 1.

namespace {
namespace ovkr_aw_source_pentax_tiff {

const uint16_t kMakerNoteTag = 37500;
const uint16_t kTypeByte = 1;
const uint16_t kTypeUndefined = 7;
// A maker note is a small part of a raw file; a larger count is not one.
const uint32_t kMaxNoteBytes = 16u << 20;

}  // namespace ovkr_aw_source_pentax_tiff
}  // namespace

// ---------------------------------------------------------------------------
// Maker data

uint16_t OvkRawPentaxMakerData::ReadUInt16(const uint8_t* bytes, uint16_t byteOrder)
{
    if (byteOrder == kOvkBHExifLittle)
        return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    if (byteOrder == kOvkBHExifBig)
        return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    // An unknown byte order gives 0, which makes the version test in Parse fail.
    return 0;
}

OvkZResult OvkRawPentaxMakerData::Parse(const uint8_t* note, int length, uint16_t byteOrder)
{
    using namespace ovkr_aw_source_pentax_tiff;
    // Eight bytes are the least that hold the six letters and the two-byte version, so the length
    // is tested before either is read.
    if (note == nullptr || length < 8 || memcmp(note, "PENTAX", 6) != 0 || ReadUInt16(note + 6, byteOrder) != 1)
        return kOvkFailed;
    OvkBHExifIfd ifd;
    // The directory starts after those eight bytes, while the value offsets used below count from
    // the start of the note.
    if (!ifd.Parse(note + 8, static_cast<uint32_t>(length - 8), byteOrder))
        return kOvkFailed;
    for (int32_t i = 0; i < ifd.entryCount; ++i) {
        const OvkBHExifIfdEntry* entry = ifd.GetEntry(i);
        if (entry == nullptr || entry->type != kTypeByte)
            continue;
        // The two tags share one array: tag 1 fills bytes 0 to 8 and tag 2 bytes 9 to 24. Larger
        // counts are cut to these sizes, smaller ones are passed over, and neither tag has to be
        // present.
        uint32_t wanted = 0, to = 0;
        if (entry->tag == 1 && entry->count >= 9) {
            wanted = 9;
        } else if (entry->tag == 2 && entry->count >= 16) {
            wanted = 16;
            to = 9;
        } else {
            continue;
        }
        // The values lie at an offset from the note's start, which must hold them.
        if (entry->value > static_cast<uint32_t>(length) || wanted > static_cast<uint32_t>(length) - entry->value)
            return kOvkFailed;
        memcpy(bytes + to, note + entry->value, wanted);
    }
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Source

OvkRawSourcePentaxTiff::OvkRawSourcePentaxTiff() = default;

OvkRawSourcePentaxTiff::~OvkRawSourcePentaxTiff()
{
    m_decoder.reset();
}

OvkZResult OvkRawSourcePentaxTiff::ReadMakerData(const char* path)
{
    using namespace ovkr_aw_source_pentax_tiff;
    OvkZResult answer = kOvkFailed;
    // Drop the data of an earlier file first, so that a failure below leaves none. If several
    // entries match, the last one parsed decides both the kept data and the answer.
    m_makerData.reset();
    OvkBGFio file;
    if (path == nullptr || file.OpenRead(path) != 0)
        return answer;
    OvkBHExifIfdReader reader;
    if (reader.Read(&file)) {
        const uint32_t size = file.GetSize();
        for (int32_t i = 0; i < reader.exifIfd.entryCount; ++i) {
            const OvkBHExifIfdEntry* entry = reader.exifIfd.GetEntry(i);
            if (entry == nullptr || entry->tag != kMakerNoteTag || entry->type != kTypeUndefined || entry->count == 0 ||
                entry->value == 0)
                continue;
            // The count comes from the file: it must fit the file (and a
            // sane note) before count + 4 bytes are taken.
            if (entry->count > kMaxNoteBytes || entry->value > size || entry->count > size - entry->value)
                continue;
            // The buffer is zeroed, so four zero bytes follow the note. It is freed at the end of
            // each turn, which is fine because Parse copies out the bytes it keeps.
            std::unique_ptr<uint8_t[]> note(new (std::nothrow) uint8_t[entry->count + 4]());
            if (note == nullptr || file.Seek(static_cast<int>(entry->value), 0) != 0 ||
                file.Read(note.get(), entry->count, nullptr) != entry->count)
                continue;
            m_makerData.reset(new (std::nothrow) OvkRawPentaxMakerData);
            if (m_makerData == nullptr)
                break;
            answer = m_makerData->Parse(note.get(), static_cast<int>(entry->count),
                                        static_cast<uint16_t>(reader.byteOrder));
            if (answer != kOvkOk)
                m_makerData.reset();
        }
    }
    (void)file.Close();
    return answer;
}

OvkZResult OvkRawSourcePentaxTiff::Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop,
                                        int* left, int* top)
{
    // Only the whole picture can be delivered, so a crop is refused before any output is written.
    if (crop != nullptr)
        return kOvkFailed;
    if (left != nullptr)
        *left = 0;
    if (top != nullptr)
        *top = 0;
    if (storage == nullptr)
        return kOvkRawNoStorage;
    // Only a file storage has a path and a file of its own to give up.
    if (storage->GetKind() != kOvkStorageFile)
        return kOvkFailed;
    OvkZPathString path;
    OvkZResult result = storage->GetPath(&path);
    if (result != kOvkOk)
        return result;
    const char* text = path;
    if (text == nullptr || text[0] == 0)
        return kOvkFailed;
    // An open source is not reopened; Close must come first. The test stands before the storage's
    // file is closed and before the decoder is replaced, so the picture being read is not
    // disturbed.
    if (m_open != 0)
        return kOvkFailed;
    (void)static_cast<OvkZStorageFile*>(storage)->File().Close();

    m_decoder.reset(new (std::nothrow) OvkBGDtiffv34(text));
    // From here on a failure leaves m_open at 0, so ReadRow, GetSize and Close all refuse until a
    // later Open succeeds.
    m_reading = 0;
    int rowBytes = 0, bits = 0, kind = 0;
    if (m_decoder == nullptr || m_decoder->Open() != 0 ||
        m_decoder->GetImageInfo(&m_width, &m_height, &rowBytes, &bits, &kind, 0, -1) != 0 || m_width < 1 ||
        m_height < 1 || rowBytes < 1)
        return kOvkFailed;
    m_packed.reset();
    if (kind == kOvkBGGrey16Pixels && bits == 16 && rowBytes >= m_width * 2) {
        m_bits = 16;
        // The decoder writes its full line straight into m_row, so the buffer follows rowBytes,
        // which may exceed two bytes a pixel. It is rounded up to whole samples: 7 bytes take 4.
        m_row.reset(new (std::nothrow) uint16_t[(static_cast<size_t>(rowBytes) + 1) / 2]);
        if (m_row == nullptr)
            return kOvkFailed;
    } else if (kind == kOvkBGTiffGrey12 && bits == 12) {
        m_bits = 12;
        m_row.reset(new (std::nothrow) uint16_t[static_cast<size_t>(m_width)]);
        // Here the line goes to a buffer of its own, because packed samples must be spread out
        // before they fit m_row.
        m_packed.reset(new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes)]);
        if (m_row == nullptr || m_packed == nullptr)
            return kOvkFailed;
    } else {
        return kOvkFailed;
    }
    // A picture without a valid maker note is refused even if its pixels could be read.
    if (ReadMakerData(text) != kOvkOk || m_decoder->BeginRead(0, -1) != 0)
        return kOvkFailed;
    m_reading = 1;
    m_rowCounter = 0;
    // Set last, once everything ReadRow uses is ready; GetSize below fails while it is 0.
    m_open = 1;
    return GetSize(width, height);
}

OvkZResult OvkRawSourcePentaxTiff::Close()
{
    if (m_open == 0)
        return kOvkFailed;
    // The maker data is not dropped here; it stays until the next ReadMakerData or the end of the
    // object.
    m_decoder.reset();
    m_row.reset();
    m_packed.reset();
    m_open = 0;
    m_reading = 0;
    return kOvkOk;
}

const uint16_t* OvkRawSourcePentaxTiff::ReadRow()
{
    if (m_open == 0 || m_decoder == nullptr || m_reading == 0)
        return nullptr;
    // Reading ends on the call after the last row. Later calls stop at the m_reading test, while
    // m_open stays set so that GetSize and Close still work.
    if (m_rowCounter >= m_height) {
        (void)m_decoder->EndRead();
        (void)m_decoder->Close();
        m_reading = 0;
        return nullptr;
    }
    uint16_t* row = m_row.get();
    if (m_bits == 12) {
        // A failed read is an error, not the row before it again.
        if (m_decoder->ReadLine(m_packed.get()) != 0)
            return nullptr;
        const uint8_t* in = m_packed.get();
        for (int x = 0, k = 0; x < m_width; x += 2, k += 3) {
            // Three bytes hold two samples, high bits first: 0xAB 0xCD 0xEF give 0xAB * 16 + 0xC =
            // 0xABC, then 0xD * 256 + 0xEF = 0xDEF.
            row[x] = static_cast<uint16_t>(in[k] * 16 + in[k + 1] / 16);
            if (x + 1 < m_width)  // an odd width has no place for the last pair's second
                row[x + 1] = static_cast<uint16_t>((in[k + 1] % 16) * 256 + in[k + 2]);
        }
    } else if (m_decoder->ReadLine(row) != 0) {
        return nullptr;
    }
    // Not reached after a failed line, so the count covers only rows that were delivered.
    ++m_rowCounter;
    return row;
}

OvkZResult OvkRawSourcePentaxTiff::GetSize(int* width, int* height)
{
    if (m_open == 0)
        return kOvkFailed;
    // Either pointer may be null when the caller wants just one of the two.
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
    return kOvkOk;
}

const uint16_t* OvkRawSourcePentax40::ReadRow()
{
    // The cast is allowed because the row lies in the source's own writable m_row. Each call fills
    // it anew, so no row is scaled twice.
    uint16_t* row = const_cast<uint16_t*>(OvkRawSourcePentaxTiff::ReadRow());
    if (row == nullptr)
        return nullptr;
    int width = 0;
    (void)GetSize(&width, nullptr);
    for (int x = 0; x < width; ++x)
        row[x] = static_cast<uint16_t>(row[x] * 16);
    return row;
}
