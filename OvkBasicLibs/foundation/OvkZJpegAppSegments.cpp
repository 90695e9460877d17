/*
 * Holds the payloads of JPEG APP segments, one entry per segment number, and writes them out with
 * marker and length. Only APP2 can have several parts: an ICC profile too long for one segment
 * continues in m_iccMore, and Part presents both stores as one indexed sequence. The setters clear
 * their segment before checking the input, so rejected data leaves it empty.
 */
#include "OvkZJpegAppSegments.h"

#include "OvkZStorage.h"

#include <string.h>

namespace {
namespace ovkz_jpeg_app_segments {

const unsigned char kExifPrefix[kOvkJpegExifPrefixSize] = {'E', 'x', 'i', 'f', 0, 0};
const char kIccName[] = "ICC_PROFILE";  // twelve bytes with its terminator

bool ValidIndex(int n)
{
    return n >= 0 && n < OvkZJpegAppSegments::kCount;
}

// Sizes the entry to prefix + data and fills it; false (entry empty) when the
// memory is not there.
bool Fill(OvkZTypedBuffer<uint8_t>* entry, const void* prefix, int prefixSize, const void* data, int length)
{
    uint8_t* p = entry->SetSize(prefixSize + length, 1);
    if (p == nullptr)
        return false;
    if (prefixSize > 0)
        memcpy(p, prefix, static_cast<size_t>(prefixSize));
    memcpy(p + prefixSize, data, static_cast<size_t>(length));
    return true;
}

}  // namespace ovkz_jpeg_app_segments
}  // namespace

// Index 0 is the main entry; for APP2, index 1 is m_iccMore[0] and so on. An empty main entry
// gives null whatever the index.
const OvkZTypedBuffer<uint8_t>* OvkZJpegAppSegments::Part(int n, int index) const
{
    if (!ovkz_jpeg_app_segments::ValidIndex(n) || index < 0 || m_entries[n].GetCount() <= 0)
        return nullptr;
    if (index == 0)
        return &m_entries[n];
    if (n != 2 || index > m_iccMore.GetCount())
        return nullptr;
    return &m_iccMore[index - 1];
}

OvkZResult OvkZJpegAppSegments::GetSegment(int n, OvkZTypedBuffer<uint8_t>* out) const
{
    return GetSegmentPart(n, 0, out);
}

int OvkZJpegAppSegments::GetSegmentCount(int n) const
{
    if (!ovkz_jpeg_app_segments::ValidIndex(n) || m_entries[n].GetCount() <= 0)
        return 0;
    return n == 2 ? 1 + m_iccMore.GetCount() : 1;
}

OvkZResult OvkZJpegAppSegments::GetSegmentPart(int n, int index, OvkZTypedBuffer<uint8_t>* out) const
{
    if (!ovkz_jpeg_app_segments::ValidIndex(n) || out == nullptr)
        return kOvkFailed;
    // 1 means that nothing is stored under this number, as distinct from kOvkFailed for a bad
    // argument or a part index out of range.
    if (m_entries[n].GetCount() <= 0)
        return 1;
    const OvkZTypedBuffer<uint8_t>* part = Part(n, index);
    if (part == nullptr)
        return kOvkFailed;
    // The caller passed the stored buffer itself; resizing it would disturb the very data to be
    // copied.
    if (out == part)
        return kOvkOk;
    const int count = part->GetCount();
    uint8_t* p = out->SetSize(count, out->IsOwned());
    if (p == nullptr)
        return kOvkFailed;
    memcpy(p, part->GetData(), static_cast<size_t>(count));
    return kOvkOk;
}

// Gives the entry itself even when it is empty, and for APP2 only the first part.
const OvkZTypedBuffer<uint8_t>* OvkZJpegAppSegments::GetEntry(int n) const
{
    return ovkz_jpeg_app_segments::ValidIndex(n) ? &m_entries[n] : nullptr;
}

void OvkZJpegAppSegments::ClearSegment(int n)
{
    if (!ovkz_jpeg_app_segments::ValidIndex(n))
        return;
    m_entries[n].SetSize(0, 1);
    // Later chunks must go with the first, or a new APP2 payload would be counted and written
    // together with the old profile's remainder.
    if (n == 2)
        m_iccMore.SetSize(0, 1);
}

void OvkZJpegAppSegments::Clear()
{
    for (int n = 0; n < kCount; ++n)
        ClearSegment(n);
}

OvkZResult OvkZJpegAppSegments::SetSegmentData(int n, const void* data, int length)
{
    using namespace ovkz_jpeg_app_segments;
    if (!ValidIndex(n))
        return kOvkFailed;
    // Cleared before the checks, so null data or a length of 0 is the way to remove a segment.
    ClearSegment(n);
    if (data == nullptr || length <= 0)
        return kOvkOk;
    if (length > kOvkJpegSegmentMaxPayload)
        return kOvkErrBadArgument;
    return Fill(&m_entries[n], nullptr, 0, data, length) ? kOvkOk : -1;
}

// Takes the data without its "Exif" prefix, which is added here; the length limit therefore
// applies to the data alone.
OvkZResult OvkZJpegAppSegments::SetExifData(const void* data, int length)
{
    using namespace ovkz_jpeg_app_segments;
    ClearSegment(1);
    if (data == nullptr || length <= 0)
        return kOvkOk;
    // An APP1 longer than one segment would make the file unreadable.
    if (length > kOvkJpegExifMaxData)
        return kOvkErrBadArgument;
    return Fill(&m_entries[1], kExifPrefix, kOvkJpegExifPrefixSize, data, length) ? kOvkOk : -1;
}

OvkZResult OvkZJpegAppSegments::SetIccProfileData(const OvkZTypedBuffer<uint8_t>* profile)
{
    using namespace ovkz_jpeg_app_segments;
    ClearSegment(2);
    if (profile == nullptr || profile->GetData() == nullptr || profile->GetCount() <= 0)
        return kOvkOk;
    const int length = profile->GetCount();
    // Division rounded up: exactly two chunks' worth of data gives 2, one byte more gives 3. The
    // sum is 64-bit because a length near INT_MAX would overflow.
    const int chunks = static_cast<int>((static_cast<long long>(length) + kOvkJpegIccChunkMaxData - 1) /
                                        kOvkJpegIccChunkMaxData);
    // The chunk number and count are single bytes.
    if (chunks > kOvkJpegIccMaxChunks)
        return kOvkErrBadArgument;
    // The first chunk lives in m_entries[2], so only the others need room here.
    if (chunks > 1 && m_iccMore.SetSize(chunks - 1, 1) == nullptr)
        return kOvkFailed;

    unsigned char prefix[kOvkJpegIccPrefixSize];
    // The name with its terminator fills bytes 0 to 11, byte 12 is the chunk number counted from
    // 1, and byte 13 is the number of chunks.
    memcpy(prefix, kIccName, sizeof kIccName);
    prefix[13] = static_cast<unsigned char>(chunks);
    const uint8_t* src = profile->GetData();
    for (int i = 0; i < chunks; ++i) {
        const int offset = i * kOvkJpegIccChunkMaxData;
        // Full chunks except the last, which takes the remainder.
        const int size = length - offset < kOvkJpegIccChunkMaxData ? length - offset : kOvkJpegIccChunkMaxData;
        prefix[12] = static_cast<unsigned char>(i + 1);
        OvkZTypedBuffer<uint8_t>* target = i == 0 ? &m_entries[2] : &m_iccMore[i - 1];
        if (!Fill(target, prefix, kOvkJpegIccPrefixSize, src + offset, size)) {
            // Drops the chunks already filled, since an incomplete profile could not be put
            // together again.
            ClearSegment(2);
            return kOvkFailed;
        }
    }
    return kOvkOk;
}

// Works in two passes: the first checks each part's prefix and adds up the sizes, the second
// copies. A foreign payload is thus found before out is touched. Parts are joined in stored order,
// without consulting their chunk numbers.
OvkZResult OvkZJpegAppSegments::GetIccProfileData(OvkZTypedBuffer<uint8_t>* out) const
{
    using namespace ovkz_jpeg_app_segments;
    if (out == nullptr)
        return kOvkFailed;
    const int segments = GetSegmentCount(2);
    if (segments == 0)
        return 1;
    long long total = 0;
    for (int i = 0; i < segments; ++i) {
        const OvkZTypedBuffer<uint8_t>* part = Part(2, i);
        // Entry 2 may hold a payload set by SetSegmentData that is no profile.
        if (part->GetCount() < kOvkJpegIccPrefixSize || memcmp(part->GetData(), kIccName, sizeof kIccName) != 0)
            return 1;
        total += part->GetCount() - kOvkJpegIccPrefixSize;
    }
    uint8_t* p = out->SetSize(static_cast<int>(total), out->IsOwned());
    // A total of 0 means the parts held nothing beyond their prefixes, which counts as having no
    // profile.
    if (p == nullptr)
        return total == 0 ? 1 : -1;
    for (int i = 0; i < segments; ++i) {
        const OvkZTypedBuffer<uint8_t>* part = Part(2, i);
        const int size = part->GetCount() - kOvkJpegIccPrefixSize;
        memcpy(p, part->GetData() + kOvkJpegIccPrefixSize, static_cast<size_t>(size));
        p += size;
    }
    return kOvkOk;
}

OvkZResult OvkZJpegAppSegments::WriteSegments(OvkZStorage* out) const
{
    if (out == nullptr)
        return kOvkErrNoStream;
    // Segments go out in ascending number; an empty one has a count of 0 and is skipped.
    for (int n = 0; n < kCount; ++n) {
        const int segments = GetSegmentCount(n);
        for (int i = 0; i < segments; ++i) {
            const OvkZTypedBuffer<uint8_t>* part = Part(n, i);
            // The length field counts its own two bytes but not the marker: a 100-byte payload
            // gives 102, written as 00 66 after the marker.
            const int length = part->GetCount() + 2;
            OVK_ASSERT(length <= 65535);
            const unsigned char head[4] = {0xFF, static_cast<unsigned char>(0xE0 + n),
                                           static_cast<unsigned char>(length >> 8),
                                           static_cast<unsigned char>(length & 0xFF)};
            OvkZResult r = out->WriteExact(head, 4);
            if (r == kOvkOk)
                r = out->WriteExact(part->GetData(), part->GetCount());
            // Stops at the first failed write; segments written before it stay in the stream.
            if (r != kOvkOk)
                return r;
        }
    }
    return kOvkOk;
}
