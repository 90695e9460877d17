// Photoshop files (version 1). All numbers are big-endian:
//   26-byte header: "8BPS", version 1, 6 reserved bytes, channels, height,
//     width, bits per channel, colour mode;
//   colour-mode data, image resources, layer and mask information: each a
//     32-bit length and that many bytes;
//   compression (16 bits: 0 raw, 1 PackBits) and the merged image, channel
//     plane after channel plane. Raw rows are width bytes; packed data start
//     with a table of channels x height 16-bit byte counts, followed by the
//     packed rows in the same order.
// Read builds a table of every row's position and byte count; ReadRow reads
// and unpacks one row on demand.
//
// Lengths, counts and sizes come from outside files: section lengths are
// checked against the stream before they are skipped or read, the image size
// is held to the format's limits, and every row is checked against the
// stream before a byte of it is read.
#include "OvkZPSFile.h"

#include <memory>
#include <new>
#include <stdint.h>
#include <string.h>

#include "OvkZStorage.h"
#include "OvkZStorage.h"

namespace {
namespace ovkzps_file {

// Limits of the version-1 format: 1..56 channels, 1..30,000 rows and columns.
const int kMaxChannels = 56;
const uint32_t kMaxSide = 30000;

// Bytes between the stream position and its end (negative when unknown).
int64_t BytesLeft(OvkZStorage* storage)
{
    const int32_t pos = storage->Tell();
    if (pos < 0)
        return -1;
    return static_cast<int64_t>(storage->GetLength()) - pos;
}

OvkZResult ReadBE32(OvkZStorage* storage, uint32_t* value)
{
    uint8_t b[4];
    if (storage->ReadExact(b, 4) != kOvkOk)
        return kOvkFailed;
    *value = OvkZByteOrder::GetUInt32(b, true);
    return kOvkOk;
}

// Reads a section length and skips that many bytes; -1 for a negative
// length or one that reaches past the end of the stream.
OvkZResult SkipSection(OvkZStorage* storage)
{
    uint32_t raw = 0;
    if (ReadBE32(storage, &raw) != kOvkOk)
        return kOvkFailed;
    const int32_t length = static_cast<int32_t>(raw);
    if (length < 0)
        return kOvkFailed;
    if (length == 0)
        return kOvkOk;
    if (BytesLeft(storage) < length)
        return kOvkFailed;
    return storage->SeekTo(length, 3) == kOvkOk ? kOvkOk : kOvkFailed;
}

// The 26-byte header of a version-1 file; false when it is not one.
bool ParseHeader(const uint8_t* h, OvkZPSFileHeader* out)
{
    if (memcmp(h, "8BPS", 4) != 0 || OvkZByteOrder::GetUInt16(h + 4, true) != 1)
        return false;
    memcpy(out->signature, h, 4);
    out->version = OvkZByteOrder::GetUInt16(h + 4, true);
    memcpy(out->reserved, h + 6, 6);
    out->channels = OvkZByteOrder::GetUInt16(h + 12, true);
    out->height = OvkZByteOrder::GetUInt32(h + 14, true);
    out->width = OvkZByteOrder::GetUInt32(h + 18, true);
    out->depth = OvkZByteOrder::GetUInt16(h + 22, true);
    out->colorMode = OvkZByteOrder::GetUInt16(h + 24, true);
    return true;
}

// Raw rows: channel after channel, width bytes per row from start.
void PlaceRawRows(OvkZPSChannelRows* planes, int channels, uint32_t height, uint32_t width, int64_t start)
{
    for (int i = 0; i < channels; ++i) {
        for (uint32_t j = 0; j < height; ++j) {
            const int64_t pos = start + (static_cast<int64_t>(i) * height + j) * width;
            OvkZPSRowEntry& e = planes[i].rows[j];
            e.position = pos > INT32_MAX ? 0 : static_cast<int32_t>(pos);
            e.byteCount = pos > INT32_MAX ? -1 : static_cast<int32_t>(width);
        }
    }
}

// PackBits rows: the byte-count table at start, read in one go as far as
// the stream holds it; a count the stream cannot deliver is recorded as -1
// and makes only its own row unreadable. False when the table's memory is
// short.
bool PlacePackedRows(OvkZStorage* storage, OvkZPSChannelRows* planes, int channels, uint32_t height, int64_t start)
{
    const size_t rowTotal = static_cast<size_t>(channels) * height;
    std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[rowTotal * 2]);
    if (!table)
        return false;
    int got = static_cast<int>(rowTotal * 2);
    if (storage->Read(table.get(), &got) != kOvkOk && got < 0)
        got = 0;
    if (got < 0)
        got = 0;
    int64_t q = start + static_cast<int64_t>(rowTotal) * 2;
    size_t k = 0;
    for (int i = 0; i < channels; ++i) {
        for (uint32_t j = 0; j < height; ++j, ++k) {
            OvkZPSRowEntry& e = planes[i].rows[j];
            if (static_cast<int64_t>(k * 2 + 2) > got) {
                e.position = 0;
                e.byteCount = -1;
                continue;
            }
            const int16_t n = static_cast<int16_t>(OvkZByteOrder::GetUInt16(table.get() + k * 2, true));
            const bool inRange = q >= 0 && q <= INT32_MAX;
            e.position = inRange ? static_cast<int32_t>(q) : 0;
            e.byteCount = inRange ? n : -1;
            q += n;
        }
    }
    return true;
}

}  // namespace ovkzps_file
}  // namespace

OvkZPSFile::OvkZPSFile()
{
    m_header = new OvkZPSFileHeader();
    m_colorModeData = new OvkZPSColorModeData();
    m_resources = new OvkZPSImageResource();
    m_layerMask = new OvkZPSLayerMaskInformation();
}

OvkZPSFile::~OvkZPSFile()
{
    FreeRowTable();
    delete m_layerMask;
    delete m_resources;
    delete m_colorModeData;
    delete m_header;
}

void OvkZPSFile::FreeRowTable()
{
    delete[] m_planes;  // each channel frees its rows
    m_planes = nullptr;
    m_planeCount = 0;
}

OvkZResult OvkZPSFile::Read(OvkZStorage* storage)
{
    using namespace ovkzps_file;
    if (!storage)
        return kOvkFailed;
    FreeRowTable();

    // The header, the colour-mode data, the image resources, the layer and
    // mask information, then the image data's compression.
    uint8_t h[26];
    int count = 26;
    const OvkZResult readResult = storage->Read(h, &count);
    if (readResult != kOvkOk && count == 0)
        return readResult;
    if (count < 26 || !ParseHeader(h, m_header))
        return kOvkFailed;
    OvkZResult result = SkipSection(storage);  // colour-mode data
    if (result != kOvkOk)
        return result;
    uint32_t resourceLength = 0;
    if (ReadBE32(storage, &resourceLength) != kOvkOk)
        return kOvkFailed;
    result = m_resources->ReadSection(storage, static_cast<int32_t>(resourceLength));
    if (result != kOvkOk)
        return result;
    result = SkipSection(storage);  // layer and mask information
    if (result != kOvkOk)
        return result;
    uint8_t c[2];
    if (storage->ReadExact(c, 2) != kOvkOk)
        return kOvkFailed;
    m_compression = OvkZByteOrder::GetUInt16(c, true);
    if (m_compression > 1)
        return kOvkFailed;

    const int channels = m_header->channels;
    const uint32_t height = m_header->height;
    const uint32_t width = m_header->width;
    if (channels == 0 || height < 1)
        return kOvkFailed;
    // Beyond the format's limits a row table could not be held; and the rows
    // hold one byte per sample, so only 8-bit channels can be read row by row.
    if (channels > kMaxChannels || height > kMaxSide || width < 1 || width > kMaxSide)
        return kOvkFailed;
    if (m_header->depth != 8)
        return kOvkErrNotSupported;

    // The row table: where each row of each channel lies.
    const int64_t start = storage->Tell();
    if (start < 0)
        return kOvkFailed;
    m_planes = new (std::nothrow) OvkZPSChannelRows[static_cast<size_t>(channels)];
    if (!m_planes)
        return kOvkFailed;
    m_planeCount = channels;
    for (int i = 0; i < channels; ++i) {
        if (!m_planes[i].Allocate(static_cast<int>(height))) {
            FreeRowTable();
            return kOvkFailed;
        }
    }
    if (m_compression == 0) {
        PlaceRawRows(m_planes, channels, height, width, start);
        return kOvkOk;
    }
    if (!PlacePackedRows(storage, m_planes, channels, height, start)) {
        FreeRowTable();
        return kOvkFailed;
    }
    return kOvkOk;
}

OvkZResult OvkZPSFile::ReadRow(OvkZStorage* storage, int plane, int row, uint8_t** out)
{
    if (!out)
        return kOvkFailed;
    *out = nullptr;
    if (!storage || m_compression > 1)
        return kOvkFailed;
    if (plane < 0 || plane >= m_planeCount || row < 0 || row >= m_planes[plane].rowCount)
        return kOvkFailed;
    const RowEntry& e = m_planes[plane].rows[row];
    // A row whose count was not read, or whose bytes lie outside the
    // stream, is refused before anything is allocated or read.
    if (e.byteCount < 0 || e.position < 0)
        return kOvkFailed;
    if (static_cast<int64_t>(e.position) + e.byteCount > storage->GetLength())
        return kOvkFailed;

    // The row handed out is the caller's (delete[]).
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(e.byteCount) + 1]);
    if (!bytes)
        return kOvkFailed;
    OvkZResult result = kOvkOk;
    if (e.byteCount > 0) {
        result = storage->SeekTo(e.position, 1);
        if (result == kOvkOk)
            result = storage->ReadExact(bytes.get(), e.byteCount);
        if (result != kOvkOk)
            return result;
    }
    if (m_compression == 0) {
        *out = bytes.release();
        return kOvkOk;
    }
    const int width = GetWidth();
    std::unique_ptr<uint8_t[]> rowBytes(new (std::nothrow) uint8_t[static_cast<size_t>(width)]);
    if (!rowBytes)
        return kOvkFailed;
    memset(rowBytes.get(), 0, static_cast<size_t>(width));
    UnpackBits(bytes.get(), e.byteCount, rowBytes.get(), width);
    *out = rowBytes.release();
    return kOvkOk;
}

void OvkZPSFile::UnpackBits(const uint8_t* packed, int n, uint8_t* row, int w)
{
    int in = 0;
    int outPos = 0;
    while (n - in >= 2) {
        const int h = static_cast<int8_t>(packed[in]);
        if (h >= 0) {
            int copy = h + 1;
            if (copy > w - outPos)
                copy = w - outPos;
            if (copy > n - in - 1)
                copy = n - in - 1;
            if (copy > 0)
                memcpy(row + outPos, packed + in + 1, static_cast<size_t>(copy));
            if (copy < 0)
                copy = 0;
            outPos += copy;
            in += 1 + copy;
        } else if (h != -128) {
            int repeat = 1 - h;
            if (repeat > w - outPos)
                repeat = w - outPos;
            if (repeat > 0)
                memset(row + outPos, packed[in + 1], static_cast<size_t>(repeat));
            if (repeat < 0)
                repeat = 0;
            outPos += repeat;
            in += 2;
        } else {
            in += 1;
        }
    }
}
