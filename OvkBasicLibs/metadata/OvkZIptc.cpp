// IPTC IIM data sets. A data set is the marker 0x1C, the record number, the
// data-set number and a length: two big-endian bytes for up to 32767 bytes of
// data, or 0x8000 + n followed by the length in n big-endian bytes (the
// extended form, written only for data longer than 32767 bytes). Data sets
// follow one another without gaps.
//
// Lengths come from outside files: every header and every data length is
// checked against the bytes given before anything is read or allocated.
#include "OvkZIptc.h"

#include <memory>
#include <new>
#include <stdint.h>
#include <string.h>

namespace {
namespace ovkz_iptc {

const uint8_t kIptcMarker = 0x1C;
const int kStandardMaxLength = 32767;

// The number of bytes that the extended form needs for a length.
int ExtendedLengthBytes(uint32_t length)
{
    if (length < 0x10000u)
        return 2;
    if (length < 0x1000000u)
        return 3;
    return 4;
}

}  // namespace ovkz_iptc
}  // namespace

// ---------------------------------------------------------------------------
// OvkZContainer

OvkZContainer::OvkZContainer(const OvkZContainer& other)
{
    // A failed copy leaves an empty container; Clone reports it.
    if (other.m_data)
        (void)SetData(other.m_data, other.m_length);
}

OvkZContainer* OvkZContainer::Clone() const
{
    std::unique_ptr<OvkZContainer> copy(new (std::nothrow) OvkZContainer());
    if (!copy)
        return nullptr;
    if (m_data && copy->SetData(m_data, m_length) != kOvkOk)
        return nullptr;
    return copy.release();
}

OvkZContainer::~OvkZContainer()
{
    if (m_owned)
        delete[] m_data;
    m_data = nullptr;
    m_length = 0;
}

OvkZResult OvkZContainer::SetData(const void* bytes, int length)
{
    if (length < 0 || length == INT32_MAX || (!bytes && length > 0))
        return kOvkFailed;
    uint8_t* block = new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1];
    if (!block)
        return kOvkFailed;
    if (length > 0)
        memcpy(block, bytes, static_cast<size_t>(length));
    block[length] = 0;
    if (m_owned)
        delete[] m_data;
    m_data = block;
    m_length = length;
    m_owned = 1;
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// OvkZContainerHolder

OvkZContainerHolder::~OvkZContainerHolder()
{
    Clear();
}

int OvkZContainerHolder::Add(OvkZContainer* container)
{
    if (!container)
        return -1;
    if (m_count >= m_capacity) {
        if (m_count > INT32_MAX - 10)
            return -1;
        const int capacity = m_count + 10;
        OvkZContainer** items = new (std::nothrow) OvkZContainer*[static_cast<size_t>(capacity)];
        if (!items)
            return -1;
        if (m_count > 0)
            memcpy(items, m_items, sizeof(OvkZContainer*) * static_cast<size_t>(m_count));
        delete[] m_items;
        m_items = items;
        m_capacity = capacity;
    }
    m_items[m_count] = container;
    return m_count++;
}

void OvkZContainerHolder::RemoveAt(int index)
{
    if (index < 0 || index >= m_count)
        return;
    delete m_items[index];
    for (int i = index; i + 1 < m_count; ++i)
        m_items[i] = m_items[i + 1];
    --m_count;
}

void OvkZContainerHolder::Clear()
{
    for (int i = 0; i < m_count; ++i)
        delete m_items[i];
    delete[] m_items;
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

OvkZContainer* OvkZContainerHolder::GetContainer(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_items[index];
}

// ---------------------------------------------------------------------------
// OvkZIptcElem

OvkZIptcElem::OvkZIptcElem(const OvkZIptcElem& other)
    : OvkZContainer(other), m_record(other.m_record), m_dataSet(other.m_dataSet)
{ }

OvkZIptcElem::~OvkZIptcElem() = default;

int OvkZIptcElem::GetSize() const
{
    using namespace ovkz_iptc;
    if (m_length <= kStandardMaxLength)
        return 5 + m_length;
    const int n = ExtendedLengthBytes(static_cast<uint32_t>(m_length));
    // m_length < INT32_MAX (SetData refuses more), so only the sum can overflow.
    if (m_length > INT32_MAX - 5 - n)
        return INT32_MAX;
    return 5 + n + m_length;
}

int OvkZIptcElem::ReadFrom(const uint8_t* p, int available)
{
    using namespace ovkz_iptc;
    if (!p || available < 5 || p[0] != kIptcMarker)
        return 0;
    const uint8_t record = p[1];
    const uint8_t dataSet = p[2];
    const uint32_t k = (static_cast<uint32_t>(p[3]) << 8) | p[4];
    uint32_t length = k;
    int header = 5;
    if (k & 0x8000u) {
        // Extended form: n length bytes follow. More than four cannot be a
        // length that fits in 32 bits; none at all is not a length.
        const uint32_t n = k & 0x7FFFu;
        if (n < 1 || n > 4 || static_cast<int>(n) > available - 5)
            return 0;
        length = 0;
        for (uint32_t i = 0; i < n; ++i)
            length = (length << 8) | p[5 + i];
        header = 5 + static_cast<int>(n);
    }
    if (length > static_cast<uint32_t>(available - header))
        return 0;
    if (SetData(p + header, static_cast<int>(length)) != kOvkOk)
        return -1;
    m_record = record;
    m_dataSet = dataSet;
    return header + static_cast<int>(length);
}

int OvkZIptcElem::WriteTo(uint8_t* out, int capacity) const
{
    using namespace ovkz_iptc;
    const int size = GetSize();
    if (!out || (capacity != 0 && capacity < size))
        return -1;
    out[0] = kIptcMarker;
    out[1] = m_record;
    out[2] = m_dataSet;
    int pos = 3;
    const uint32_t length = static_cast<uint32_t>(m_length);
    if (m_length <= kStandardMaxLength) {
        out[pos++] = static_cast<uint8_t>(length >> 8);
        out[pos++] = static_cast<uint8_t>(length);
    } else {
        const int n = ExtendedLengthBytes(length);
        out[pos++] = static_cast<uint8_t>(0x80 | (n >> 8));
        out[pos++] = static_cast<uint8_t>(n & 0xFF);
        for (int i = n - 1; i >= 0; --i)
            out[pos++] = static_cast<uint8_t>(length >> (8 * i));
    }
    if (m_length > 0)
        memcpy(out + pos, m_data, static_cast<size_t>(m_length));
    return size;
}

// ---------------------------------------------------------------------------
// OvkZIptcRecord

OvkZIptcRecord::~OvkZIptcRecord() = default;

OvkZIptcRecord* OvkZIptcRecord::Clone() const
{
    std::unique_ptr<OvkZIptcRecord> copy(new (std::nothrow) OvkZIptcRecord());
    if (!copy)
        return nullptr;
    for (int i = 0; i < m_count; ++i) {
        const OvkZIptcElem* source = GetElem(i);
        std::unique_ptr<OvkZIptcElem> elem(new (std::nothrow) OvkZIptcElem(*source));
        if (!elem || elem->GetLength() != source->GetLength() || copy->Add(elem.get()) < 0)
            return nullptr;
        elem.release();  // the record owns its elements
    }
    return copy.release();
}

OvkZIptcElem* OvkZIptcRecord::FindIptcElem(uint8_t record, uint8_t dataSet) const
{
    for (int i = 0; i < m_count; ++i) {
        OvkZIptcElem* elem = GetElem(i);
        if (elem->GetRecord() == record && elem->GetDataSet() == dataSet)
            return elem;
    }
    return nullptr;
}

OvkZResult OvkZIptcRecord::Parse(const uint8_t* bytes, int length)
{
    return ParseAll<OvkZIptcElem>(bytes, length);
}

OvkZResult OvkZIptcRecord::ParseBytes(const OvkZTypedBuffer<uint8_t>& bytes)
{
    return Parse(bytes.GetData(), bytes.GetCount());
}

OvkZResult OvkZIptcRecord::ParseLongs(const OvkZTypedBuffer<uint32_t>& longs)
{
    const int count = longs.GetCount();
    if (count > INT32_MAX / 4)
        return kOvkFailed;
    return Parse(reinterpret_cast<const uint8_t*>(longs.GetData()), count * 4);
}

int OvkZIptcRecord::GetTotalSize() const
{
    int64_t total = 0;
    for (int i = 0; i < m_count; ++i) {
        total += GetElem(i)->GetSize();
        if (total > INT32_MAX)
            return -1;
    }
    return static_cast<int>(total);
}

OvkZResult OvkZIptcRecord::Write(uint8_t* out, int capacity) const
{
    const int total = GetTotalSize();
    if (total < 0)
        return kOvkFailed;
    int written = 0;
    for (int i = 0; i < m_count; ++i) {
        int left = 0;
        if (capacity != 0) {
            left = capacity - written;
            // Nothing left: 0 would mean "not measured", so the element fails.
            if (left <= 0)
                break;
        }
        const int n = GetElem(i)->WriteTo(out + written, left);
        if (n < 0)
            break;
        written += n;
    }
    return written == total ? kOvkOk : -1;
}

OvkZResult OvkZIptcRecord::WriteBytes(OvkZTypedBuffer<uint8_t>* out) const
{
    if (!out)
        return kOvkFailed;
    const int total = GetTotalSize();
    if (total < 0)
        return kOvkFailed;
    if (total == 0) {
        out->Free();
        return kOvkOk;
    }
    uint8_t* data = out->SetSize(total, 1);
    if (!data)
        return kOvkFailed;
    return Write(data, total);
}

OvkZResult OvkZIptcRecord::WriteLongs(OvkZTypedBuffer<uint32_t>* out) const
{
    if (!out)
        return kOvkFailed;
    const int total = GetTotalSize();
    if (total < 0 || total > INT32_MAX - 3)
        return kOvkFailed;
    const int units = (total + 3) / 4;
    if (units == 0) {
        out->Free();
        return kOvkOk;
    }
    uint32_t* data = out->SetSize(units, 1);
    if (!data)
        return kOvkFailed;
    data[units - 1] = 0;  // the pad bytes of the last unit are not left undefined
    return Write(reinterpret_cast<uint8_t*>(data), units * 4);
}
