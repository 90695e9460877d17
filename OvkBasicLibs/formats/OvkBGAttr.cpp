/*
 * Keeps one attribute as a key plus a heap block of bytes with its length, and converts that block
 * to and from strings, packed times and flat records. SetString and Deserialize both store through
 * Set, which does the allocating, while the getters copy out and leave the value unchanged. An
 * empty value is a null block with length 0, the state the getters test for. Serialize and
 * Deserialize share one layout: 4 bytes of key, 4 of length, then the data.
 */
#include "OvkBGAttr.h"

#include <stdlib.h>
#include <string.h>

OvkBGAttrValue::OvkBGAttrValue(const OvkBGAttrValue& other)
{
    (void)Assign(other);
}

OvkBGAttrValue& OvkBGAttrValue::operator=(const OvkBGAttrValue& other)
{
    if (this != &other)
        (void)Assign(other);
    return *this;
}

OvkBGAttrValue::~OvkBGAttrValue()
{
    Free();
}

void OvkBGAttrValue::Free()
{
    // Pointer and length are cleared together because readers rely on both, and a repeated call
    // then frees null, which does nothing. The key is kept.
    free(m_bytes);
    m_bytes = nullptr;
    m_length = 0;
}

OvkZResult OvkBGAttrValue::Set(uint32_t key, int length, const void* source)
{
    if (length < 0)
        return kOvkErrAttrLength;
    // The key changes even if the allocation below fails; a negative length has already returned
    // with the old value intact.
    m_key = key;
    if (length == 0) {
        Free();
        return kOvkOk;
    }
    if (length != m_length || !m_bytes) {
        // A value may be set from its own bytes: keep them until copied.
        unsigned char* bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(length)));
        if (!bytes) {
            // A failed allocation drops the old bytes too, so the value ends up empty.
            Free();
            return kOvkErrNoMemory;
        }
        if (source)
            memcpy(bytes, source, static_cast<size_t>(length));
        else
            memset(bytes, 0, static_cast<size_t>(length));
        free(m_bytes);
        m_bytes = bytes;
        m_length = length;
        return kOvkOk;
    }
    // The block is reused at equal length, so source may overlap it, hence memmove. A null source
    // means zero fill.
    if (source)
        memmove(m_bytes, source, static_cast<size_t>(length));
    else
        memset(m_bytes, 0, static_cast<size_t>(length));
    return kOvkOk;
}

OvkZResult OvkBGAttrValue::GetBytes(void* destination) const
{
    if (!m_bytes || m_length <= 0)
        return kOvkErrAttrNoBytes;
    if (!destination)
        return kOvkErrBadArgument;
    memcpy(destination, m_bytes, static_cast<size_t>(m_length));
    return kOvkOk;
}

OvkZResult OvkBGAttrValue::GetTyped(void* value, int width) const
{
    if (!m_bytes || m_length <= 0)
        return kOvkErrAttrNoBytes;
    if (m_length != width)
        return kOvkErrAttrLength;
    if (!value)
        return kOvkErrBadArgument;
    memcpy(value, m_bytes, static_cast<size_t>(width));
    return kOvkOk;
}

OvkZResult OvkBGAttrValue::SetString(const char* text, uint32_t key)
{
    if (!text)
        text = "";
    const size_t n = strlen(text);
    // The limit leaves room for the terminating 0, which is stored too: 0x7FFFFFFE characters plus
    // one still fit an int.
    if (n >= 0x7FFFFFFF)
        return kOvkErrAttrLength;
    return Set(key, static_cast<int>(n) + 1, text);
}

OvkZResult OvkBGAttrValue::GetString(char* destination, int capacity) const
{
    if (!destination || capacity < 1)
        return kOvkErrBadArgument;
    // From here on, a failing call leaves an empty string in the destination.
    destination[0] = 0;
    if (!m_bytes || m_length <= 0)
        return kOvkErrAttrNoBytes;
    // The stored bytes need not end with a 0 (a plug-in may set them raw).
    const void* zero = memchr(m_bytes, 0, static_cast<size_t>(m_length));
    const int textLength = zero ? static_cast<int>(static_cast<const unsigned char*>(zero) - m_bytes) : m_length;
    // One byte is needed for the terminator: "bmp" fits a capacity of 4 but not 3.
    if (textLength >= capacity)
        return kOvkErrAttrLength;
    memcpy(destination, m_bytes, static_cast<size_t>(textLength));
    destination[textLength] = 0;
    return kOvkOk;
}

OvkZResult OvkBGAttrValue::SetTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                                   uint32_t key)
{
    // Month and day count from 0, and the day limit is the same for every month.
    if (year < 1 || year > 4096 || month < 0 || month > 11 || day < 0 || day > 30 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
        return kOvkErrAttrTime;
    // Each factor is a power of two, so every field gets its own bits: year 1, month 0, day 1 at
    // midnight gives 1 << 27. Later times give larger numbers.
    uint64_t v = static_cast<uint64_t>(year - 1);
    v = v * 16 + static_cast<uint64_t>(month);
    v = v * 32 + static_cast<uint64_t>(day);
    v = v * 32 + static_cast<uint64_t>(hour);
    v = v * 64 + static_cast<uint64_t>(minute);
    v = v * 64 + static_cast<uint64_t>(second);
    v = v * 1024 + static_cast<uint64_t>(millisecond);
    return SetUInt64(v, key);
}

OvkZResult OvkBGAttrValue::GetTime(int* year, int* month, int* day, int* hour, int* minute, int* second,
                                   int* millisecond) const
{
    if (m_length != 8)
        return m_bytes ? kOvkErrAttrLength : kOvkErrAttrNoBytes;
    uint64_t v = 0;
    memcpy(&v, m_bytes, 8);
    // Milliseconds to day take 10+6+6+5+5 = 32 bits, so no field straddles the halves.
    const uint32_t low = static_cast<uint32_t>(v);
    const uint32_t high = static_cast<uint32_t>(v >> 32);
    if (millisecond)
        *millisecond = static_cast<int>(low & 0x3FF);
    if (second)
        *second = static_cast<int>((low >> 10) & 0x3F);
    if (minute)
        *minute = static_cast<int>((low >> 16) & 0x3F);
    if (hour)
        *hour = static_cast<int>((low >> 22) & 0x1F);
    if (day)
        *day = static_cast<int>((low >> 27) & 0x1F);
    if (month)
        *month = static_cast<int>(high & 0x0F);
    if (year)
        *year = static_cast<int>((high >> 4) & 0xFFF) + 1;
    return kOvkOk;
}

void OvkBGAttrValue::Serialize(void* destination) const
{
    if (!destination)
        return;
    unsigned char* out = static_cast<unsigned char*>(destination);
    // The caller provides 8 + m_length bytes; numbers go out in the machine's own byte order.
    memcpy(out, &m_key, 4);
    memcpy(out + 4, &m_length, 4);
    if (m_length > 0)
        memcpy(out + 8, m_bytes, static_cast<size_t>(m_length));
}

int OvkBGAttrValue::Deserialize(const void* source, int available)
{
    if (!source || available < 8) {
        Free();
        return kOvkErrAttrLength;
    }
    const unsigned char* in = static_cast<const unsigned char*>(source);
    uint32_t key = 0;
    int32_t length = 0;
    memcpy(&key, in, 4);
    memcpy(&length, in + 4, 4);
    m_key = key;
    // A stored length must fit the record: never read past the source.
    if (length < 0 || length > available - 8) {
        Free();
        return kOvkErrAttrLength;
    }
    if (Set(key, length, in + 8) != kOvkOk)
        return kOvkErrNoMemory;
    // The count includes the 8 leading bytes, so an empty value returns 8.
    return length + 8;
}
