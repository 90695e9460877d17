#ifndef OVKBGATTR_H
#define OVKBGATTR_H
// Typed attributes: the one value type through which readers and writers
// exchange format-specific settings and facts (a 32-bit key, a byte length
// and the bytes), its typed accessors, the packed time stamp and the keys.
#include "OvkZError.h"

#include <stdint.h>

// Attribute keys. Texts carry their terminating 0; numbers are little-endian
// with exactly their width.
enum OvkBGAttrKey : uint32_t {
    kOvkBGAttrExtension = 0x73000001,          // text: the extension handled, without dot
    kOvkBGAttrFilterText = 0x73000003,         // text: the filter text of file dialogs
    kOvkBGAttrPixelFormats = 0x73000004,       // 32-bit: bit per depth written (1,4,8,16,24,32)
    kOvkBGAttrJpegQuality = 0x73000005,        // 32-bit: JPEG quality
    kOvkBGAttrWriterFlag = 0x73000006,         // 8-bit: writer flag of the codec writers
    kOvkBGAttrPhotoCdOptions = 0x73000009,     // 32-bit: PhotoCD option bits
    kOvkBGAttrCodecBlock4 = 0x7300000a,        // 4 bytes for the codec writers
    kOvkBGAttrWriterBlock = 0x7300000b,        // 8-bit: writer flag set before Open
    kOvkBGAttrJpegQuery = 0x7300000c,          // JPEG reader query, no value
    kOvkBGAttrJpegSetting = 0x7300000d,        // 8-bit: JPEG reader setting
    kOvkBGAttrTransparent = 0x7300000e,        // 32-bit: transparent colour present
    kOvkBGAttrTransparentColour = 0x7300000f,  // 32-bit: transparent colour value
    kOvkBGAttrCodecInfo = 0x73000010,          // 60 bytes: codec information block
    kOvkBGAttrPhotoshopInfo = 0x73000011,      // 268 bytes: Photoshop information
    kOvkBGAttrJpegStrict = 0x73000013,         // 8-bit: strict mode of the JPEG reader
};

// One attribute. The value owns its bytes and copies are deep.
class OvkBGAttrValue {
public:
    OvkBGAttrValue() = default;
    OvkBGAttrValue(const OvkBGAttrValue& other);
    OvkBGAttrValue& operator=(const OvkBGAttrValue& other);
    ~OvkBGAttrValue();

    // -15001 for a negative length; length 0 frees the bytes. -10003 when
    // the bytes cannot be had (the value is then left empty).
    [[nodiscard]] OvkZResult Set(uint32_t key, int length, const void* source);
    uint32_t GetKey() const { return m_key; }
    int GetLength() const { return m_length; }
    const unsigned char* Bytes() const { return m_bytes; }  // null when empty
    // Copies length bytes; -15000 without bytes.
    [[nodiscard]] OvkZResult GetBytes(void* destination) const;

    // Typed setters take the value first and the key second; the typed
    // getters answer -15001 unless the length is exactly the type's width
    // (nothing is converted) and -15000 for a value without bytes.
    OvkZResult SetChar(char value, uint32_t key) { return Set(key, 1, &value); }
    OvkZResult SetUChar(unsigned char value, uint32_t key) { return Set(key, 1, &value); }
    OvkZResult SetShort(int16_t value, uint32_t key) { return Set(key, 2, &value); }
    OvkZResult SetUShort(uint16_t value, uint32_t key) { return Set(key, 2, &value); }
    OvkZResult SetLong(int32_t value, uint32_t key) { return Set(key, 4, &value); }
    OvkZResult SetULong(uint32_t value, uint32_t key) { return Set(key, 4, &value); }
    OvkZResult SetInt64(int64_t value, uint32_t key) { return Set(key, 8, &value); }
    OvkZResult SetUInt64(uint64_t value, uint32_t key) { return Set(key, 8, &value); }
    [[nodiscard]] OvkZResult GetChar(char* value) const { return GetTyped(value, 1); }
    [[nodiscard]] OvkZResult GetUChar(unsigned char* value) const { return GetTyped(value, 1); }
    [[nodiscard]] OvkZResult GetShort(int16_t* value) const { return GetTyped(value, 2); }
    [[nodiscard]] OvkZResult GetUShort(uint16_t* value) const { return GetTyped(value, 2); }
    [[nodiscard]] OvkZResult GetLong(int32_t* value) const { return GetTyped(value, 4); }
    [[nodiscard]] OvkZResult GetULong(uint32_t* value) const { return GetTyped(value, 4); }
    [[nodiscard]] OvkZResult GetInt64(int64_t* value) const { return GetTyped(value, 8); }
    [[nodiscard]] OvkZResult GetUInt64(uint64_t* value) const { return GetTyped(value, 8); }

    // The text with its terminating 0 (length = text length + 1).
    OvkZResult SetString(const char* text, uint32_t key);
    // GetBytes: the caller's buffer must hold GetLength bytes.
    [[nodiscard]] OvkZResult GetString(char* destination) const { return GetBytes(destination); }
    // The text bounded by a buffer size and always terminated; -15001 when
    // the stored text (up to its first 0) does not fit.
    [[nodiscard]] OvkZResult GetString(char* destination, int capacity) const;

    // Packed time stamp: month 0-11, day 0-30 (day of the month minus 1),
    // year 1-4096; any field out of range answers -15002 and stores nothing.
    [[nodiscard]] OvkZResult SetTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                                     uint32_t key);
    // Each pointer may be null; -15001 unless the length is 8.
    [[nodiscard]] OvkZResult GetTime(int* year, int* month, int* day, int* hour, int* minute, int* second,
                                     int* millisecond) const;

    OvkZResult Assign(const OvkBGAttrValue& other) { return Set(other.m_key, other.m_length, other.m_bytes); }

    // Serialised form: key (4 bytes), length (4 bytes), the bytes.
    int GetSerializedSize() const { return m_length + 8; }
    void Serialize(void* destination) const;
    // Reads one record from at most available bytes. Answers the bytes
    // consumed (length + 8), or -15001 when the record is shorter than its
    // 8-byte head, its length is negative or its bytes run past the
    // available ones; the value is then left empty with the record's key.
    int Deserialize(const void* source, int available);

private:
    OvkZResult GetTyped(void* value, int width) const;
    void Free();

    uint32_t m_key = 0;
    int m_length = 0;
    unsigned char* m_bytes = nullptr;  // exactly m_length bytes, null when 0
};

#endif
