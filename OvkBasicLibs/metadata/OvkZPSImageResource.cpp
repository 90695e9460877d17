// Photoshop image resources. Each resource is "8BIM", a big-endian 16-bit ID,
// a name (a count byte N and N characters, the field padded to an even
// length), a big-endian 32-bit data size D, the data and one zero byte when D
// is odd. Resource 1028 holds an IPTC data-set stream.
//
// Sizes come from outside files: the name field and the data size are checked
// against the bytes given before anything is read or allocated.
#include "OvkZPSFile.h"

#include <memory>
#include <new>
#include <stdint.h>
#include <string.h>

#include "OvkZStorage.h"

namespace {
namespace ovkzps_image_resource {

const uint16_t kIptcResourceId = 1028;
const char kApp13Identifier[14] = "Photoshop 3.0";  // with its zero byte: 14 bytes

// The name's length as written: the count byte holds at most 255.
int WrittenNameLength(const OvkZString& name)
{
    const int n = name.GetLength();
    return n > 255 ? 255 : n;
}

// The size of the name field: the count byte and the characters, made even.
int NameFieldSize(int nameLength)
{
    return (nameLength + 2) & ~1;
}

}  // namespace ovkzps_image_resource
}  // namespace

// ---------------------------------------------------------------------------
// OvkZPSImageResourceElem

OvkZPSImageResourceElem::OvkZPSImageResourceElem(const OvkZPSImageResourceElem& other)
    : OvkZContainer(other), m_name(other.m_name), m_id(other.m_id)
{ }

OvkZPSImageResourceElem::~OvkZPSImageResourceElem() = default;

int OvkZPSImageResourceElem::GetSize() const
{
    const int64_t size = 10 + ovkzps_image_resource::NameFieldSize(ovkzps_image_resource::WrittenNameLength(m_name)) +
                         static_cast<int64_t>(m_length);
    const int64_t even = (size + 1) & ~static_cast<int64_t>(1);
    return even > INT32_MAX ? INT32_MAX : static_cast<int>(even);
}

int OvkZPSImageResourceElem::ReadFrom(const uint8_t* p, int available)
{
    if (!p || available < 7)
        return 0;
    const int n = p[6];
    if (available < n + 10 || memcmp(p, "8BIM", 4) != 0)
        return 0;
    const uint16_t id = OvkZByteOrder::GetUInt16(p + 4, true);
    // The name ends at its first zero character; the field's size follows
    // from the count byte, which is where the data size really starts.
    int nameLength = 0;
    while (nameLength < n && p[7 + nameLength] != 0)
        ++nameLength;
    const int s = ovkzps_image_resource::NameFieldSize(n);
    if (10 + s > available)
        return 0;
    const uint32_t d = OvkZByteOrder::GetUInt32(p + 6 + s, true);
    if (static_cast<int64_t>(10) + s + d > available)
        return 0;
    if (SetData(p + 10 + s, static_cast<int>(d)) != kOvkOk)
        return -1;
    OvkZString name;
    name.SetString(reinterpret_cast<const char*>(p + 7), nameLength);
    m_name = name;
    m_id = id;
    const int64_t consumed = (static_cast<int64_t>(s) + d + 11) & ~static_cast<int64_t>(1);
    // A pad byte missing at the very end still ends the block.
    return consumed > available ? available : static_cast<int>(consumed);
}

OvkZResult OvkZPSImageResourceElem::WriteTo(uint8_t* out, int capacity) const
{
    const int size = GetSize();
    if (!out || capacity < size || size == INT32_MAX)
        return kOvkFailed;
    const int nameLength = ovkzps_image_resource::WrittenNameLength(m_name);
    const int s = ovkzps_image_resource::NameFieldSize(nameLength);
    memcpy(out, "8BIM", 4);
    OvkZByteOrder::PutUInt16(out + 4, m_id, true);
    out[6] = static_cast<uint8_t>(nameLength);
    if (nameLength > 0)
        memcpy(out + 7, static_cast<const char*>(m_name), static_cast<size_t>(nameLength));
    if (1 + nameLength < s)
        out[7 + nameLength] = 0;
    OvkZByteOrder::PutUInt32(out + 6 + s, static_cast<uint32_t>(m_length), true);
    if (m_length > 0)
        memcpy(out + 10 + s, m_data, static_cast<size_t>(m_length));
    if (m_length & 1)
        out[10 + s + m_length] = 0;
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// OvkZPSImageResource

OvkZPSImageResource::~OvkZPSImageResource() = default;

// <windows.h> may have renamed FindResource (see the class header).
#pragma push_macro("FindResource")
#undef FindResource
OvkZPSImageResourceElem* OvkZPSImageResource::FindResource(uint16_t id) const
{
    for (int i = 0; i < m_count; ++i) {
        OvkZPSImageResourceElem* elem = GetResource(i);
        if (elem->GetId() == id)
            return elem;
    }
    return nullptr;
}
#pragma pop_macro("FindResource")

OvkZResult OvkZPSImageResource::ReadSection(OvkZStorage* storage, int length)
{
    if (!storage || length < 0)
        return kOvkFailed;
    if (length == 0)
        return kOvkOk;
    // Never allocate more than the stream can deliver.
    const int64_t left = static_cast<int64_t>(storage->GetLength()) - storage->Tell();
    if (storage->Tell() < 0 || left < length)
        return kOvkFailed;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
    if (!bytes)
        return kOvkFailed;
    if (storage->ReadExact(bytes.get(), length) != kOvkOk)
        return kOvkFailed;
    return Parse(bytes.get(), length);
}

OvkZResult OvkZPSImageResource::Parse(const uint8_t* bytes, int length)
{
    return ParseAll<OvkZPSImageResourceElem>(bytes, length);
}

OvkZIptcRecord* OvkZPSImageResource::GetIptc() const
{
    using namespace ovkzps_image_resource;
    const OvkZPSImageResourceElem* elem = FindResource(kIptcResourceId);
    if (!elem)
        return nullptr;
    OvkZIptcRecord* record = new (std::nothrow) OvkZIptcRecord();
    if (!record)
        return nullptr;
    // The record keeps whatever data sets could be parsed.
    (void)record->Parse(elem->GetData(), elem->GetLength());
    return record;
}

OvkZResult OvkZPSImageResource::SetIptc(const OvkZIptcRecord* record)
{
    using namespace ovkzps_image_resource;
    for (int i = 0; i < m_count; ++i) {
        if (GetResource(i)->GetId() == kIptcResourceId) {
            RemoveAt(i);
            break;
        }
    }
    if (!record)
        return kOvkOk;
    const int total = record->GetTotalSize();
    if (total < 0)
        return kOvkFailed;
    std::unique_ptr<OvkZPSImageResourceElem> elem(new (std::nothrow) OvkZPSImageResourceElem());
    if (!elem)
        return kOvkFailed;
    elem->SetId(kIptcResourceId);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(total) + 1]);
    OvkZResult result = bytes ? record->Write(bytes.get(), total) : kOvkFailed;
    if (result == kOvkOk)
        result = elem->SetData(bytes.get(), total);
    if (result != kOvkOk)
        return result;
    if (Add(elem.get()) < 0)
        return kOvkFailed;
    elem.release();  // the resource list owns its elements
    return kOvkOk;
}

OvkZResult OvkZPSImageResource::WriteApp13(OvkZTypedBuffer<uint8_t>* out) const
{
    using namespace ovkzps_image_resource;
    if (!out || m_count == 0)
        return kOvkFailed;
    int64_t sum = 0;
    for (int i = 0; i < m_count; ++i)
        sum += GetResource(i)->GetSize();
    if (sum <= 0 || sum > INT32_MAX - 14)
        return kOvkFailed;
    const int total = 14 + static_cast<int>(sum);
    uint8_t* data = out->SetSize(total, 1);
    if (!data)
        return kOvkFailed;
    memcpy(data, kApp13Identifier, 14);
    int offset = 14;
    for (int i = 0; i < m_count; ++i) {
        const OvkZPSImageResourceElem* elem = GetResource(i);
        const OvkZResult result = elem->WriteTo(data + offset, total - offset);
        if (result != kOvkOk) {
            out->Free();
            return result;
        }
        offset += elem->GetSize();
    }
    return kOvkOk;
}
