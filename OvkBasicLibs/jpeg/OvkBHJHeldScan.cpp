// The held coded data of an Exif-layout JPEG. The encoder writes such a
// stream as SOI, the APP segments (APP1 first), then the tables, frame and
// scan, which depend on the pixels and the settings only: coded with an
// empty set the stream is SOI + rest, and with a set SOI + segments + the
// same rest. Code keeps the rest; Write puts the head before it through the
// encoder's own storage end, so the bytes, the write pieces and the failure
// codes are the encoder's.
#include "OvkBHJHeldScan.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "OvkBHJPEGEncoder.h"
#include "OvkBHJpegTools.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"

namespace {
namespace ovkbhj_held_scan {

// An in-memory stream for the coder: written front to back (a failure takes
// bytes back by SetLength), doubling its room as it grows, never past the
// limit; a write it cannot take is answered with kOvkErrNoMemory.
class GrowingStore : public OvkZStorage {
public:
    GrowingStore(int64_t limit, int64_t first)
        : m_limit(limit < INT_MAX ? limit : INT_MAX), m_first(first < m_limit ? first : m_limit)
    { }
    ~GrowingStore() override { free(m_data); }

    OvkZResult Write(const void* data, int* count) override
    {
        const int n = count != nullptr ? *count : 0;
        if (count != nullptr)
            *count = 0;
        if (n < 0 || (n > 0 && data == nullptr))
            return kOvkErrBadArgument;
        const int64_t end = static_cast<int64_t>(m_position) + n;
        if (end > m_capacity && !Grow(end))
            return kOvkErrNoMemory;
        if (n > 0)
            memcpy(m_data + m_position, data, static_cast<size_t>(n));
        m_position = static_cast<int>(end);
        if (m_position > m_length)
            m_length = m_position;
        *count = n;
        return kOvkOk;
    }
    OvkZResult SetLength(int length) override
    {
        // Only ever shortened (the coder's take-back).
        if (length < 0 || length > m_length)
            return kOvkErrStreamSetLength;
        return OvkZStorage::SetLength(length);
    }
    unsigned char GetFlags() const override { return kOvkStreamWritable | kOvkStreamSeekable | kOvkStreamLengthKnown; }

    // Gives the bytes away (the store is empty after).
    uint8_t* Release()
    {
        uint8_t* data = m_data;
        m_data = nullptr;
        m_capacity = 0;
        m_length = m_position = 0;
        return data;
    }
    const uint8_t* Data() const { return m_data; }

private:
    bool Grow(int64_t needed)
    {
        if (needed > m_limit)
            return false;
        int64_t size = m_capacity > 0 ? m_capacity : m_first;
        while (size < needed)
            size *= 2;
        if (size > m_limit)
            size = m_limit;
        uint8_t* grown = static_cast<uint8_t*>(realloc(m_data, static_cast<size_t>(size)));
        if (grown == nullptr)
            return false;
        m_data = grown;
        m_capacity = size;
        return true;
    }

    uint8_t* m_data = nullptr;  // owned (malloc)
    int64_t m_capacity = 0;
    const int64_t m_limit;
    const int64_t m_first;
};

bool IsExifLayout(int32_t sampling)
{
    return sampling == kOvkBHJSamplingExif422 || sampling == kOvkBHJSamplingExif420 ||
           sampling == kOvkBHJSamplingExif444;
}

}  // namespace ovkbhj_held_scan
}  // namespace

int16_t OvkBHJHeldScan::Code(OvkZTccb* image, const OvkBHJQuantTables& request, int32_t sampling, int32_t scanMode,
                             int32_t restartRows, bool average, bool standardTables)
{
    Clear();
    if (image == nullptr)
        return -1;
    if (!ovkbhj_held_scan::IsExifLayout(sampling))
        return -2;
    const OvkZRect rect = image->GetRect();
    const int64_t pixels = static_cast<int64_t>(rect.Width()) * rect.Height();
    if (pixels <= 0)
        return -1;
    // Room for an eighth of a byte a pixel first (a photograph at a usual
    // quality needs a few times that, so a few doublings), never more than
    // the limit.
    const int64_t limit = pixels * kLimitPerPixel + 65536;
    int64_t first = pixels / 8;
    first = first < 65536 ? 65536 : first;
    ovkbhj_held_scan::GrowingStore store(limit, first);
    OvkZJpegAppSegments none;
    const int16_t coded = OvkBHJpegTools::EncodeTccbWithAppData(image, &store, request, sampling, &none, nullptr,
                                                                scanMode, restartRows, average, standardTables);
    if (coded != 0)
        return coded;
    const uint8_t* d = store.Data();
    const int32_t length = store.GetLength();
    if (d == nullptr || length < 6 || d[0] != 0xFF || d[1] != 0xD8)
        return -1;
    m_length = length;
    m_data = store.Release();
    m_image = image;
    m_request = request;
    m_sampling = sampling;
    m_scanMode = scanMode;
    m_restartRows = restartRows;
    m_average = average;
    m_standardTables = standardTables;
    return 0;
}

bool OvkBHJHeldScan::Matches(const OvkZTccb* image, const OvkBHJQuantTables& request, int32_t sampling,
                             int32_t scanMode, int32_t restartRows, bool average, bool standardTables) const
{
    return m_data != nullptr && image != nullptr && image == m_image && sampling == m_sampling &&
           scanMode == m_scanMode && restartRows == m_restartRows && average == m_average &&
           standardTables == m_standardTables && memcmp(&request, &m_request, sizeof request) == 0;
}

int16_t OvkBHJHeldScan::Write(OvkZStorage* storage, const OvkZJpegAppSegments* segments) const
{
    if (m_data == nullptr || storage == nullptr)
        return -1;
    OvkBHJpegWriteStorage output(nullptr);
    if (!output.Open(storage))
        return -1;
    const bool ok = output.WriteWithCodedRest(segments, m_data + 2, m_length - 2);
    (void)output.Close();
    // A failed writing never answers 0.
    return ok ? 0 : static_cast<int16_t>(output.errorCode != 0 ? output.errorCode : -1);
}

void OvkBHJHeldScan::Clear()
{
    free(m_data);
    m_data = nullptr;
    m_length = 0;
    m_image = nullptr;
}
