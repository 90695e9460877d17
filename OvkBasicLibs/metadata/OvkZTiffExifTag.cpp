// One TIFF/Exif directory entry. The 12-byte entry is: tag number (2), field
// type (2), count (4), value or offset (4), each in the file's byte order.
// Values of at most four bytes sit left-justified in the entry; longer ones
// lie elsewhere at the offset, and the directory loads them later.
//
// The record holds its values little-endian (the host's order). The IPTC-NAA
// tag is the exception: its bytes are kept exactly as the file has them.
//
// Counts come from outside files: a count whose byte size does not fit in
// 31 bits is refused before anything is allocated, and a value without bytes
// is never serialised or converted.
#include "OvkZTiffExifIFD.h"

#include <limits>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "OvkZStorage.h"
#include "OvkZTime.h"

namespace {
namespace ovkz_tiff_exif_tag {

const int kTypeSizes[14] = {-1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
const uint32_t kIptcNaaTag = 33723;
const int kDumpMaxValues = 10;

inline bool IsLittleEndianHost()
{
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 1;
}

// Converts `units` values of `unitSize` bytes between file order and the
// host's little-endian order (the conversion is its own inverse).
void ConvertUnits(uint8_t* dst, const uint8_t* src, int64_t units, int unitSize, int order)
{
    const bool swap = order != 0;
    for (int64_t i = 0; i < units; ++i, dst += unitSize, src += unitSize) {
        if (!swap) {
            memcpy(dst, src, static_cast<size_t>(unitSize));
        } else {
            for (int k = 0; k < unitSize; ++k)
                dst[k] = src[unitSize - 1 - k];
        }
    }
}

// Converts the values of a type between file order and host order.
void ConvertValues(uint8_t* dst, const uint8_t* src, uint32_t type, uint32_t tag, uint32_t count, int order)
{
    const int size = OvkZTiffExifTag::GetTypeSize(type);
    const int64_t bytes = static_cast<int64_t>(count) * size;
    if (tag == kIptcNaaTag || size == 1) {
        memcpy(dst, src, static_cast<size_t>(bytes));
    } else if (type == OvkZTiffExifTypeDefine::kTypeDouble) {
        ConvertUnits(dst, src, count, 8, order);
    } else if (size == 2) {
        ConvertUnits(dst, src, count, 2, order);
    } else {
        // LONG, SLONG, FLOAT, IFD, and both halves of the rationals.
        ConvertUnits(dst, src, bytes / 4, 4, order);
    }
}

template <class T> T LoadHost(const uint8_t* p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// A real truncated toward zero when it fits in an int.
bool TruncateToInt(double v, int* out)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return false;  // also refuses NaN
    *out = static_cast<int>(v);
    return true;
}

// Numerator over denominator without dividing by zero: an infinite value of
// the numerator's sign, or not-a-number for 0/0.
double RealQuotient(double num, double den)
{
    if (den != 0.0)
        return num / den;
    if (num == 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    return num > 0.0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
}

template <class T> OvkZResult CopyOut(const uint8_t* values, int size, uint32_t count, OvkZTypedBuffer<T>* out)
{
    if (!out || !values || count == 0 ||
        static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T)) > static_cast<int64_t>(size))
        return -1;
    T* data = out->SetSize(static_cast<int>(count), 1);
    if (!data)
        return -1;
    memcpy(static_cast<void*>(data), values, static_cast<size_t>(count) * sizeof(T));
    return kOvkOk;
}

}  // namespace ovkz_tiff_exif_tag
}  // namespace

// ---------------------------------------------------------------------------
// Base helpers

uint16_t OvkZTiffExifBasicFunctions::GetU16(const uint8_t* p, int order)
{
    return OvkZByteOrder::GetUInt16(p, order != 0);
}

uint32_t OvkZTiffExifBasicFunctions::GetU32(const uint8_t* p, int order)
{
    return OvkZByteOrder::GetUInt32(p, order != 0);
}

void OvkZTiffExifBasicFunctions::PutU16(uint8_t* p, uint16_t v, int order)
{
    OvkZByteOrder::PutUInt16(p, v, order != 0);
}

void OvkZTiffExifBasicFunctions::PutU32(uint8_t* p, uint32_t v, int order)
{
    OvkZByteOrder::PutUInt32(p, v, order != 0);
}

bool OvkZStorageTools::IsInStream(OvkZStorage* storage, uint32_t headerPosition, uint32_t offset, uint64_t size)
{
    if (!storage)
        return false;
    const int64_t length = storage->GetLength();
    const uint64_t start = static_cast<uint64_t>(headerPosition) + offset;
    // Stream positions are signed 32-bit numbers.
    if (length <= 0 || start > INT32_MAX || size > static_cast<uint64_t>(length))
        return false;
    return start + size <= static_cast<uint64_t>(length);
}

// ---------------------------------------------------------------------------
// Life cycle and copy

OvkZTiffExifTag::OvkZTiffExifTag() = default;

OvkZTiffExifTag::OvkZTiffExifTag(const OvkZTiffExifTag& other)
    : OvkZTiffExifBasicFunctions(), OvkZTiffExifTypeDefine(), OvkZStorageTools(), m_tag(other.m_tag),
      m_type(other.m_type), m_count(other.m_count), m_valueOffset(other.m_valueOffset)
{
    const int n = other.m_size;
    if (other.m_data && n > 0) {
        uint8_t* data = AllocateValues(n);
        if (data)
            memcpy(data, other.m_data, static_cast<size_t>(n));
    }
}

OvkZTiffExifTag::~OvkZTiffExifTag()
{
    FreeValues();
}

OvkZResult OvkZTiffExifTag::Assign(const OvkZTiffExifTag& other)
{
    m_tag = other.m_tag;
    m_type = other.m_type;
    m_count = other.m_count;
    m_valueOffset = other.m_valueOffset;
    if (this == &other)
        return kOvkOk;
    const int n = other.m_size;
    if (!other.m_data || n <= 0) {
        FreeValues();
        return kOvkOk;
    }
    uint8_t* data = AllocateValues(n);
    if (!data)
        return kOvkFailed;
    memcpy(data, other.m_data, static_cast<size_t>(n));
    return kOvkOk;
}

void OvkZTiffExifTag::FreeValues()
{
    if (m_data != m_inline)
        free(m_data);
    m_data = nullptr;
    m_size = 0;
}

uint8_t* OvkZTiffExifTag::AllocateValues(int n)
{
    FreeValues();
    if (n <= 0)
        return nullptr;
    uint8_t* data = n <= kInlineBytes ? m_inline : static_cast<uint8_t*>(malloc(static_cast<size_t>(n)));
    if (data) {
        m_data = data;
        m_size = n;
    }
    return data;
}

// ---------------------------------------------------------------------------
// Directory form

int OvkZTiffExifTag::GetTypeSize(uint32_t type)
{
    using namespace ovkz_tiff_exif_tag;
    return type >= 1 && type <= 13 ? kTypeSizes[type] : -1;
}

int64_t OvkZTiffExifTag::GetValueByteSize() const
{
    const int size = GetTypeSize(m_type);
    if (size < 0)
        return -1;
    const int64_t bytes = static_cast<int64_t>(m_count) * size;
    return bytes > INT32_MAX - 1 ? -1 : bytes;
}

OvkZResult OvkZTiffExifTag::ReadEntry(const uint8_t* entry, uint32_t entryPosition, int order)
{
    if (!entry)
        return kOvkFailed;
    FreeValues();
    m_tag = GetU16(entry, order);
    m_type = GetU16(entry + 2, order);
    m_count = GetU32(entry + 4, order);
    m_valueOffset = GetU32(entry + 8, order);
    if (m_count == 0)
        return kOvkOk;
    const int64_t bytes = GetValueByteSize();
    if (bytes < 0)
        return kOvkFailed;  // no such type, or a size that cannot be held
    if (bytes > 4)
        return kOvkOk;
    const OvkZResult result = SetValuesFromRaw(entry + 8, order);
    m_valueOffset = entryPosition + 8;
    return result;
}

OvkZResult OvkZTiffExifTag::SetValuesFromRaw(const uint8_t* raw, int order)
{
    if (!raw || m_data || m_count == 0)
        return kOvkFailed;
    const int64_t bytes = GetValueByteSize();
    if (bytes <= 0)
        return kOvkFailed;
    uint8_t* data = AllocateValues(static_cast<int>(bytes));
    if (!data)
        return kOvkFailed;
    ovkz_tiff_exif_tag::ConvertValues(data, raw, m_type, m_tag, m_count, order);
    return kOvkOk;
}

OvkZResult OvkZTiffExifTag::SerializeValues(uint8_t* out, uint32_t* paddedSize, int order) const
{
    const int64_t bytes = GetValueByteSize();
    if (bytes < 0)
        return kOvkFailed;
    const uint32_t padded = static_cast<uint32_t>(bytes + (bytes & 1));
    if (paddedSize)
        *paddedSize = padded;
    if (!out)
        return kOvkOk;
    // Values that were never loaded (or a count changed behind the bytes)
    // cannot be written.
    if (bytes > 0 && (!m_data || m_size < bytes))
        return kOvkFailed;
    if (bytes > 0)
        ovkz_tiff_exif_tag::ConvertValues(out, m_data, m_type, m_tag, m_count, order);
    if (bytes & 1)
        out[bytes] = 0;
    return kOvkOk;
}

bool OvkZTiffExifTag::IsOutOfLine(uint32_t* paddedSize) const
{
    uint32_t padded = 0;
    if (SerializeValues(nullptr, &padded, 0) != kOvkOk)
        padded = 0;
    if (paddedSize)
        *paddedSize = padded;
    return padded > 4;
}

OvkZResult OvkZTiffExifTag::WriteEntry(uint8_t* entry, uint32_t valueOffset, int order) const
{
    if (!entry || m_count == 0)
        return kOvkFailed;
    const int64_t bytes = GetValueByteSize();
    if (bytes < 0)
        return kOvkFailed;
    PutU16(entry, m_tag, order);
    PutU16(entry + 2, static_cast<uint16_t>(m_type), order);
    PutU32(entry + 4, m_count, order);
    if (bytes <= 4) {
        memset(entry + 8, 0, 4);
        return SerializeValues(entry + 8, nullptr, order);
    }
    PutU32(entry + 8, valueOffset, order);
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Typed getters

OvkZResult OvkZTiffExifTag::GetBytes(OvkZTypedBuffer<uint8_t>* out) const
{
    using namespace ovkz_tiff_exif_tag;
    return m_type == kTypeByte ? CopyOut(m_data, m_size, m_count, out) : kOvkFailed;
}

OvkZResult OvkZTiffExifTag::GetUndefined(OvkZTypedBuffer<uint8_t>* out) const
{
    using namespace ovkz_tiff_exif_tag;
    return m_type == kTypeUndefined ? CopyOut(m_data, m_size, m_count, out) : kOvkFailed;
}

OvkZResult OvkZTiffExifTag::GetAscii(OvkZString* out) const
{
    if (!out || m_type != kTypeAscii || !m_data)
        return kOvkFailed;
    const int n = m_size < static_cast<int64_t>(m_count) ? m_size : static_cast<int>(m_count);
    out->SetString(m_data, n);
    return kOvkOk;
}

OvkZResult OvkZTiffExifTag::GetShorts(OvkZTypedBuffer<uint16_t>* out) const
{
    using namespace ovkz_tiff_exif_tag;
    return m_type == kTypeShort ? CopyOut(m_data, m_size, m_count, out) : kOvkFailed;
}

OvkZResult OvkZTiffExifTag::GetSShorts(OvkZTypedBuffer<int16_t>* out) const
{
    using namespace ovkz_tiff_exif_tag;
    return m_type == kTypeSShort ? CopyOut(m_data, m_size, m_count, out) : kOvkFailed;
}

OvkZResult OvkZTiffExifTag::GetLongs(OvkZTypedBuffer<uint32_t>* out) const
{
    using namespace ovkz_tiff_exif_tag;
    return m_type == kTypeLong || m_type == kTypeIfd ? CopyOut(m_data, m_size, m_count, out) : kOvkFailed;
}

OvkZResult OvkZTiffExifTag::GetRationals(OvkZTypedBuffer<OvkZTiffExifRational>* out) const
{
    using namespace ovkz_tiff_exif_tag;
    return m_type == kTypeRational ? CopyOut(m_data, m_size, m_count, out) : kOvkFailed;
}

OvkZResult OvkZTiffExifTag::GetSRationals(OvkZTypedBuffer<OvkZTiffExifSRational>* out) const
{
    using namespace ovkz_tiff_exif_tag;
    return m_type == kTypeSRational ? CopyOut(m_data, m_size, m_count, out) : kOvkFailed;
}

// ---------------------------------------------------------------------------
// Conversions of the first value

OvkZResult OvkZTiffExifTag::GetInteger(int* out) const
{
    using namespace ovkz_tiff_exif_tag;
    const int size = GetTypeSize(m_type);
    const uint8_t* p = m_data;
    if (!out || !p || size < 0 || m_type == kTypeIfd || m_size < size)
        return kOvkFailed;
    switch (m_type) {
    case kTypeByte:
    case kTypeAscii:
    case kTypeUndefined:
        *out = p[0];
        return kOvkOk;
    case kTypeShort:
        *out = LoadHost<uint16_t>(p);
        return kOvkOk;
    case kTypeLong:
    case kTypeSLong:
        *out = LoadHost<int32_t>(p);
        return kOvkOk;
    case kTypeSByte:
        *out = static_cast<int8_t>(p[0]);
        return kOvkOk;
    case kTypeSShort:
        *out = LoadHost<int16_t>(p);
        return kOvkOk;
    case kTypeRational: {
        const uint32_t num = LoadHost<uint32_t>(p);
        const uint32_t den = LoadHost<uint32_t>(p + 4);
        if (den == 0)
            return kOvkFailed;  // no value rather than a division by zero
        *out = static_cast<int>(num / den);
        return kOvkOk;
    }
    case kTypeSRational: {
        const int32_t num = LoadHost<int32_t>(p);
        const int32_t den = LoadHost<int32_t>(p + 4);
        if (den == 0 || (num == INT32_MIN && den == -1))
            return kOvkFailed;
        *out = num / den;
        return kOvkOk;
    }
    case kTypeFloat:
        return TruncateToInt(LoadHost<float>(p), out) ? kOvkOk : kOvkFailed;
    case kTypeDouble:
        return TruncateToInt(LoadHost<double>(p), out) ? kOvkOk : kOvkFailed;
    default:
        return kOvkFailed;
    }
}

OvkZResult OvkZTiffExifTag::GetReal(double* out) const
{
    using namespace ovkz_tiff_exif_tag;
    const int size = GetTypeSize(m_type);
    const uint8_t* p = m_data;
    if (!out || !p || size < 0 || m_type == kTypeIfd || m_size < size)
        return kOvkFailed;
    switch (m_type) {
    case kTypeByte:
    case kTypeAscii:
    case kTypeUndefined:
        *out = p[0];
        return kOvkOk;
    case kTypeShort:
        *out = LoadHost<uint16_t>(p);
        return kOvkOk;
    case kTypeLong:
        *out = LoadHost<uint32_t>(p);
        return kOvkOk;  // LONG is unsigned
    case kTypeSLong:
        *out = LoadHost<int32_t>(p);
        return kOvkOk;
    case kTypeSByte:
        *out = static_cast<int8_t>(p[0]);
        return kOvkOk;
    case kTypeSShort:
        *out = LoadHost<int16_t>(p);
        return kOvkOk;
    case kTypeRational:
        *out = RealQuotient(LoadHost<uint32_t>(p), LoadHost<uint32_t>(p + 4));
        return kOvkOk;
    case kTypeSRational:
        *out = RealQuotient(LoadHost<int32_t>(p), LoadHost<int32_t>(p + 4));
        return kOvkOk;
    case kTypeFloat:
        *out = LoadHost<float>(p);
        return kOvkOk;
    case kTypeDouble:
        *out = LoadHost<double>(p);
        return kOvkOk;
    default:
        return kOvkFailed;
    }
}

// ---------------------------------------------------------------------------
// Setters

OvkZResult OvkZTiffExifTag::StoreValues(uint16_t tag, uint32_t type, const void* values, int n)
{
    const int size = GetTypeSize(type);
    if (n <= 0 || size < 0 || !values || static_cast<int64_t>(n) * size > INT32_MAX - 1)
        return kOvkFailed;
    FreeValues();
    m_tag = tag;
    m_type = type;
    m_count = static_cast<uint32_t>(n);
    uint8_t* data = AllocateValues(n * size);
    if (!data) {
        m_count = 0;
        return kOvkFailed;
    }
    memcpy(data, values, static_cast<size_t>(n) * size);
    return kOvkOk;
}

OvkZResult OvkZTiffExifTag::SetValues(uint16_t tag, uint32_t type, const void* values, int n)
{
    return StoreValues(tag, type, values, n);
}

OvkZResult OvkZTiffExifTag::SetBytes(uint16_t tag, const uint8_t* bytes, int n)
{
    return StoreValues(tag, kTypeByte, bytes, n);
}

OvkZResult OvkZTiffExifTag::SetShorts(uint16_t tag, const uint16_t* values, int n)
{
    return StoreValues(tag, kTypeShort, values, n);
}

OvkZResult OvkZTiffExifTag::SetShort(uint16_t tag, uint16_t value)
{
    return StoreValues(tag, kTypeShort, &value, 1);
}

OvkZResult OvkZTiffExifTag::SetShortArray(uint16_t tag, const OvkZTypedBuffer<uint16_t>& values)
{
    return StoreValues(tag, kTypeShort, values.GetData(), values.GetCount());
}

OvkZResult OvkZTiffExifTag::SetLong(uint16_t tag, uint32_t value)
{
    return StoreValues(tag, kTypeLong, &value, 1);
}

OvkZResult OvkZTiffExifTag::SetLongs(uint16_t tag, const uint32_t* values, int n)
{
    return StoreValues(tag, kTypeLong, values, n);
}

OvkZResult OvkZTiffExifTag::SetLongArray(uint16_t tag, const OvkZTypedBuffer<uint32_t>& values)
{
    return StoreValues(tag, kTypeLong, values.GetData(), values.GetCount());
}

OvkZResult OvkZTiffExifTag::SetRationalArray(uint16_t tag, const OvkZTypedBuffer<OvkZTiffExifRational>& values)
{
    return StoreValues(tag, kTypeRational, values.GetData(), values.GetCount());
}

OvkZResult OvkZTiffExifTag::SetDateTimeNow(uint16_t tag)
{
    OvkZTime now;
    now.SetCurrent();
    int32_t year, month, day, hour, minute, second;
    if (now.GetLocalTime(&year, &month, &day, &hour, &minute, &second) != kOvkOk)
        return kOvkFailed;
    char text[32];
    const int n = snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", static_cast<int>(year),
                           static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour),
                           static_cast<int>(minute), static_cast<int>(second));
    if (n != 19)
        return kOvkFailed;
    return StoreValues(tag, kTypeAscii, text, 20);
}

// ---------------------------------------------------------------------------
// Dump

namespace {
namespace ovkz_tiff_exif_tag {

typedef OvkZTiffExifTypeDefine TypeDefine;

const char* TagNameOf(const OvkZTiffExifTagName* table, uint16_t tag)
{
    for (const OvkZTiffExifTagName* row = table; row->tag != 0; ++row) {
        if (static_cast<uint16_t>(row->tag) == tag)
            return row->name;
    }
    return "UNKNOWN";
}

// The "TYPE[count] = " head of a dump line; null for a type outside the
// table.
const char* DumpHeadOf(uint32_t type)
{
    switch (type) {
    case TypeDefine::kTypeByte:
        return "BYTE[%d] = ";
    case TypeDefine::kTypeAscii:
        return "ASCII[%d] = ";
    case TypeDefine::kTypeShort:
        return "SHORT[%d] = ";
    case TypeDefine::kTypeLong:
        return "LONG[%d] = ";
    case TypeDefine::kTypeRational:
        return "RATIONAL[%d] =";
    case TypeDefine::kTypeSByte:
        return "SBYTE[%d] = ";
    case TypeDefine::kTypeUndefined:
        return "UNDEFINED[%d] = ";
    case TypeDefine::kTypeSShort:
        return "SSHORT[%d] = ";
    case TypeDefine::kTypeSLong:
        return "SLONG[%d] = ";
    case TypeDefine::kTypeSRational:
        return "SRATIONAL[%d] =";
    case TypeDefine::kTypeIfd:
        return "IFD[%d] = ";
    default:
        return nullptr;
    }
}

// One value of a dump line (in the host's byte order); empty for types
// the dump does not list one by one.
void FormatDumpValue(OvkZString* item, uint32_t type, const uint8_t* v)
{
    switch (type) {
    case TypeDefine::kTypeByte:
        item->Format(" 0x%02x(%3u)", v[0], v[0]);
        break;
    case TypeDefine::kTypeShort: {
        const unsigned s = LoadHost<uint16_t>(v);
        item->Format(" 0x%04x(%5u)", s, s);
        break;
    }
    case TypeDefine::kTypeLong:
    case TypeDefine::kTypeIfd: {
        const unsigned l = LoadHost<uint32_t>(v);
        item->Format(" 0x%08x(%10u)", l, l);
        break;
    }
    case TypeDefine::kTypeRational: {
        const uint32_t num = LoadHost<uint32_t>(v);
        const uint32_t den = LoadHost<uint32_t>(v + 4);
        item->Format(" %u/%u(%10.4f)", static_cast<unsigned>(num), static_cast<unsigned>(den),
                     den ? static_cast<double>(num) / den : 0.0);
        break;
    }
    case TypeDefine::kTypeSByte: {
        const int s = static_cast<int8_t>(v[0]);
        item->Format(" 0x%02x(%4d)", static_cast<unsigned>(s), s);
        break;
    }
    case TypeDefine::kTypeUndefined:
        item->Format(" 0x%02x'%c'", v[0], (v[0] >= 32 && v[0] <= 126) ? v[0] : 0xA5);
        break;
    case TypeDefine::kTypeSShort: {
        const int s = LoadHost<int16_t>(v);
        item->Format(" 0x%04x(%6d)", static_cast<unsigned>(s), s);
        break;
    }
    case TypeDefine::kTypeSLong: {
        const int s = LoadHost<int32_t>(v);
        item->Format(" 0x%08x(%11d)", static_cast<unsigned>(s), s);
        break;
    }
    case TypeDefine::kTypeSRational: {
        const int32_t num = LoadHost<int32_t>(v);
        const int32_t den = LoadHost<int32_t>(v + 4);
        item->Format(" %d/%d(%10.4f)", num, den, den ? static_cast<double>(num) / den : 0.0);
        break;
    }
    default:
        item->Empty();
        break;
    }
}

}  // namespace ovkz_tiff_exif_tag
}  // namespace

OvkZResult OvkZTiffExifTag::Dump(OvkZString* out, const OvkZTiffExifTagName* table) const
{
    using namespace ovkz_tiff_exif_tag;
    if (!out)
        return kOvkFailed;
    if (!table)
        table = GetStandardTagNames();
    OvkZString text;
    text.Format("(%5u)[0x%08x] ", static_cast<unsigned>(m_tag), static_cast<unsigned>(m_valueOffset));
    text += TagNameOf(table, m_tag);
    text += ":";

    const uint8_t* p = m_data;
    const int size = GetTypeSize(m_type);
    // Only as many values as the bytes really hold are listed.
    int64_t held = 0;
    if (p && size > 0)
        held = m_size / size;
    if (held > static_cast<int64_t>(m_count))
        held = m_count;
    const int shown = held > kDumpMaxValues ? kDumpMaxValues : static_cast<int>(held);

    const char* head = DumpHeadOf(m_type);
    if (!head) {
        text += "UNKNOWN\n";
        *out = text;
        return kOvkOk;
    }
    OvkZString item;
    item.Format(head, static_cast<int>(m_count));
    text += item;
    if (!p) {
        text += "No Data\n";
    } else if (m_type == kTypeAscii) {
        OvkZString value;
        value.SetString(p, static_cast<int>(held));
        text += "\"";
        text += value;
        text += "\"\n";
    } else {
        for (int i = 0; i < shown; ++i) {
            FormatDumpValue(&item, m_type, p + static_cast<size_t>(i) * size);
            text += item;
        }
        text += "\n";
    }
    *out = text;
    return kOvkOk;
}
