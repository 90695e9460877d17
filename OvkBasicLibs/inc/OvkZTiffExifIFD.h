#ifndef OVKZTIFFEXIFIFD_H
#define OVKZTIFFEXIFIFD_H
// TIFF/Exif directory entries (OvkZTiffExifTag) and directories
// (OvkZTiffExifIFD). A tag holds its values in host (little-endian) order;
// the file's byte order applies only when an entry is parsed from or written
// to its 12-byte directory form. A byte order of 0 is "II", anything else "MM".
// All file offsets are relative to the TIFF header.
#include <stddef.h>
#include <stdint.h>
#include <new>

#include "OvkZError.h"
#include "OvkZList.h"
#include "OvkZObject.h"
#include "OvkZString.h"

class OvkZStorage;

// One row of a tag-name table; a table ends with a row whose tag is 0.
struct OvkZTiffExifTagName {
    uint32_t tag;
    const char* name;
};

// Receives the metadata dumps' text, one piece per call, in order.
typedef void (*OvkZTiffExifOutputProc)(const char* text, void* context);

struct OvkZTiffExifRational {
    uint32_t numerator;
    uint32_t denominator;
};

struct OvkZTiffExifSRational {
    int32_t numerator;
    int32_t denominator;
};

// Byte-order conversions of TIFF numbers (order 0 little-endian, else big-endian).
class OvkZTiffExifBasicFunctions {
public:
    static uint16_t GetU16(const uint8_t* p, int order);
    static uint32_t GetU32(const uint8_t* p, int order);
    static void PutU16(uint8_t* p, uint16_t v, int order);
    static void PutU32(uint8_t* p, uint32_t v, int order);
};

// Field types and the tag numbers the metadata classes use.
class OvkZTiffExifTypeDefine {
public:
    enum FieldType : uint32_t {
        kTypeByte = 1,
        kTypeAscii = 2,
        kTypeShort = 3,
        kTypeLong = 4,
        kTypeRational = 5,
        kTypeSByte = 6,
        kTypeUndefined = 7,
        kTypeSShort = 8,
        kTypeSLong = 9,
        kTypeSRational = 10,
        kTypeFloat = 11,
        kTypeDouble = 12,
        kTypeIfd = 13,
    };
    enum TagNumber : uint16_t {
        kTagImageWidth = 256,
        kTagImageLength = 257,
        kTagBitsPerSample = 258,
        kTagCompression = 259,
        kTagPhotometric = 262,
        kTagMake = 271,
        kTagModel = 272,
        kTagStripOffsets = 273,
        kTagOrientation = 274,
        kTagSamplesPerPixel = 277,
        kTagRowsPerStrip = 278,
        kTagStripByteCounts = 279,
        kTagMinSampleValue = 280,
        kTagMaxSampleValue = 281,
        kTagSubIfds = 330,
        kTagJpegInterchangeFormat = 513,
        kTagJpegInterchangeFormatLength = 514,
        kTagReferenceBlackWhite = 532,
        kTagIptcNaa = 33723,
        kTagExifIfdPointer = 34665,
        kTagIccProfile = 34675,
        kTagGpsIfdPointer = 34853,
        kTagMakerNote = 37500,
        kTagInteropIfdPointer = 40965,
    };
};

// Stream helpers of the metadata classes (no data).
class OvkZStorageTools {
public:
    // Whether `size` bytes at header position + offset lie inside the stream.
    static bool IsInStream(OvkZStorage* storage, uint32_t headerPosition, uint32_t offset, uint64_t size);
};

// One directory entry: tag number, field type, count, value offset and the
// values in an owned byte buffer (count x element size bytes, or none).
class OvkZTiffExifTag : public OvkZTiffExifBasicFunctions, public OvkZTiffExifTypeDefine, public OvkZStorageTools {
public:
    OvkZTiffExifTag();
    // A copy with its own, owned copy of the values.
    OvkZTiffExifTag(const OvkZTiffExifTag& other);
    OvkZTiffExifTag& operator=(const OvkZTiffExifTag& other)
    {
        (void)Assign(other);
        return *this;
    }
    ~OvkZTiffExifTag();

    // Copies the numbers and the values (keeping this record's owned flag).
    virtual OvkZResult Assign(const OvkZTiffExifTag& other);

    // Element size of a field type; -1 outside 1..13.
    static int GetTypeSize(uint32_t type);
    // The standard tag-name table (88 rows and the closing row).
    static const OvkZTiffExifTagName* GetStandardTagNames();

    // Directory form.
    [[nodiscard]] OvkZResult ReadEntry(const uint8_t* entry, uint32_t entryPosition, int order);
    [[nodiscard]] OvkZResult SetValuesFromRaw(const uint8_t* raw, int order);
    [[nodiscard]] OvkZResult WriteEntry(uint8_t* entry, uint32_t valueOffset, int order) const;
    [[nodiscard]] OvkZResult SerializeValues(uint8_t* out, uint32_t* paddedSize, int order) const;
    bool IsOutOfLine(uint32_t* paddedSize) const;
    // count x element size, or -1 for an invalid type or a size beyond 31 bits.
    int64_t GetValueByteSize() const;

    // Typed getters: all values into the caller's buffer.
    [[nodiscard]] OvkZResult GetBytes(OvkZTypedBuffer<uint8_t>* out) const;
    [[nodiscard]] OvkZResult GetUndefined(OvkZTypedBuffer<uint8_t>* out) const;
    [[nodiscard]] OvkZResult GetAscii(OvkZString* out) const;
    [[nodiscard]] OvkZResult GetShorts(OvkZTypedBuffer<uint16_t>* out) const;
    [[nodiscard]] OvkZResult GetSShorts(OvkZTypedBuffer<int16_t>* out) const;
    [[nodiscard]] OvkZResult GetLongs(OvkZTypedBuffer<uint32_t>* out) const;
    [[nodiscard]] OvkZResult GetRationals(OvkZTypedBuffer<OvkZTiffExifRational>* out) const;
    [[nodiscard]] OvkZResult GetSRationals(OvkZTypedBuffer<OvkZTiffExifSRational>* out) const;

    // The first value as an integer or a real.
    [[nodiscard]] OvkZResult GetInteger(int* out) const;
    [[nodiscard]] OvkZResult GetReal(double* out) const;

    // Setters: tag number, type, count and a copy of the values.
    [[nodiscard]] OvkZResult SetBytes(uint16_t tag, const uint8_t* bytes, int n);
    [[nodiscard]] OvkZResult SetShorts(uint16_t tag, const uint16_t* values, int n);
    [[nodiscard]] OvkZResult SetShort(uint16_t tag, uint16_t value);
    [[nodiscard]] OvkZResult SetShortArray(uint16_t tag, const OvkZTypedBuffer<uint16_t>& values);
    [[nodiscard]] OvkZResult SetLong(uint16_t tag, uint32_t value);
    [[nodiscard]] OvkZResult SetLongs(uint16_t tag, const uint32_t* values, int n);
    [[nodiscard]] OvkZResult SetLongArray(uint16_t tag, const OvkZTypedBuffer<uint32_t>& values);
    [[nodiscard]] OvkZResult SetRationalArray(uint16_t tag, const OvkZTypedBuffer<OvkZTiffExifRational>& values);
    [[nodiscard]] OvkZResult SetDateTimeNow(uint16_t tag);
    // Any type: n values in host order, n x element size bytes.
    [[nodiscard]] OvkZResult SetValues(uint16_t tag, uint32_t type, const void* values, int n);

    // One dump line; a null table means the standard table.
    OvkZResult Dump(OvkZString* out, const OvkZTiffExifTagName* table) const;

    uint16_t GetTag() const { return m_tag; }
    uint32_t GetType() const { return m_type; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetValueOffset() const { return m_valueOffset; }
    void SetValueOffset(uint32_t offset) { m_valueOffset = offset; }
    bool HasValues() const { return m_data != nullptr; }
    // The values in host order (count x element size bytes), or null.
    const uint8_t* GetValueData() const { return m_data; }
    int GetValueDataSize() const { return m_size; }

private:
    // Values of up to kInlineBytes bytes (a number, a rational, a date and
    // time of 20 bytes, a GPS position of three rationals, a maker's or a
    // model's name: most entries) are held in the record itself, longer ones
    // in a block it owns. A directory's records are made for every entry of
    // every file read, and every copy a getter hands out is one more, and an
    // allocation per value is dear where the heap is slow (under Wine).
    static const int kInlineBytes = 32;

    void FreeValues();
    // Room for n value bytes (the old values freed first); null for n of 0
    // or less or when memory is short.
    uint8_t* AllocateValues(int n);
    OvkZResult StoreValues(uint16_t tag, uint32_t type, const void* values, int n);

    uint16_t m_tag = 0;
    uint32_t m_type = 0;
    uint32_t m_count = 0;
    uint32_t m_valueOffset = 0;
    uint8_t* m_data = nullptr;  // m_inline or an owned block; null: no values
    int m_size = 0;
    uint8_t m_inline[kInlineBytes];
};

// A directory's element of its tag list. Every entry of every directory of
// every file read is one, and an allocation of the process heap per entry
// is dear where the heap is slow (under Wine, whose heap lock showed in a
// sixth of a metadata read's time): elements freed are kept for the next
// directory read, up to a bound (OvkZTiffExifIFD.cpp), any thread taking or
// leaving one.
class OvkZTiffExifTagElement : public OvkZListElementTemplate<OvkZTiffExifTag> {
public:
    OvkZTiffExifTagElement() = default;
    explicit OvkZTiffExifTagElement(const OvkZTiffExifTag& tag) : OvkZListElementTemplate<OvkZTiffExifTag>(tag) { }

    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, size_t size) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
};

// Limits shared by every directory read from one file, so that a hostile
// file cannot make the readers hold more than a bounded amount of memory.
struct OvkZTiffExifReadLimits {
    int64_t entriesLeft = 1 << 18;  // directory entries, all directories together
    int64_t valueBytesLeft = -1;    // out-of-line value bytes; -1 = derive from the stream
};

// One image file directory: tags sorted by tag number (equal numbers in
// file order) and the directory's own offset. The directory owns its tags.
class OvkZTiffExifIFD {
public:
    OvkZTiffExifIFD();
    OvkZTiffExifIFD(const OvkZTiffExifIFD& other);
    OvkZTiffExifIFD& operator=(const OvkZTiffExifIFD& other)
    {
        (void)Assign(other);
        return *this;
    }
    ~OvkZTiffExifIFD();
    // Deep copy; answers the number of tags copied.
    int Assign(const OvkZTiffExifIFD& other);

    // Reads one directory at the stream position; leaves the stream at the
    // next-directory field. Tolerant: entries that cannot be used are
    // skipped. With limits, the values are counted against them.
    [[nodiscard]] OvkZResult Read(OvkZStorage* storage, int order, uint32_t headerPosition, bool tolerant,
                                  OvkZTiffExifReadLimits* limits = nullptr);
    [[nodiscard]] OvkZResult Write(OvkZStorage* storage, int order, uint32_t headerPosition, bool last, uint32_t gap);
    [[nodiscard]] OvkZResult WriteToMemory(OvkZTypedBuffer<uint8_t>* out, int order, uint32_t headerPosition, bool last,
                                           uint32_t gap);
    // Bytes that Write produces.
    uint32_t GetByteSize() const;

    int GetTagCount() const { return m_tagCount; }
    [[nodiscard]] OvkZResult GetTagAt(OvkZTiffExifTag* out, int index) const;
    [[nodiscard]] OvkZResult FindTag(OvkZTiffExifTag* out, uint16_t tag, int* index) const;
    [[nodiscard]] OvkZResult SetTagAt(const OvkZTiffExifTag& tag, int index);
    // Position -2 sorted, -1 at the end, 0..count at that index.
    [[nodiscard]] OvkZResult InsertTag(const OvkZTiffExifTag& tag, int position);
    [[nodiscard]] OvkZResult RemoveTagAt(int index);
    // 0 when removed, 1 when no tag has the number.
    [[nodiscard]] OvkZResult RemoveTag(uint16_t tag);
    [[nodiscard]] OvkZResult SetTag(const OvkZTiffExifTag& tag);
    void RemoveAllTags();

    // The stored tag itself (no copy), or null.
    const OvkZTiffExifTag* GetTagPointer(int index) const;
    const OvkZTiffExifTag* FindTagPointer(uint16_t tag) const;

    [[nodiscard]] OvkZResult GetTagInteger(int* out, uint16_t tag) const;
    int GetImageWidth() const;
    int GetImageLength() const;
    int GetBitsPerSample() const;
    int GetCompression() const;
    int GetPhotometricInterpretation() const;
    int GetSamplesPerPixel() const;
    int GetRowsPerStrip() const;
    int GetJpegInterchangeFormat() const;
    [[nodiscard]] OvkZResult GetStripOffsets(OvkZTypedBuffer<uint32_t>* out) const;
    [[nodiscard]] OvkZResult GetMinSampleValue(OvkZTypedBuffer<uint16_t>* out) const;
    [[nodiscard]] OvkZResult GetMaxSampleValue(OvkZTypedBuffer<uint16_t>* out) const;
    [[nodiscard]] OvkZResult GetReferenceBlackWhite(OvkZTypedBuffer<uint32_t>* out) const;

    uint32_t GetOffset() const { return m_offset; }
    void SetOffset(uint32_t offset) { m_offset = offset; }

private:
    OvkZTiffExifTag* TagAt(int index) const;
    OvkZTiffExifTag* FindStored(uint16_t tag, int* index) const;
    OvkZResult InsertNew(const OvkZTiffExifTag& tag, int position);
    OvkZResult LoadValues(OvkZStorage* storage, uint32_t headerPosition, int order, bool tolerant,
                          OvkZTiffExifReadLimits* limits);

    uint16_t m_tagCount = 0;
    mutable OvkZList m_tags;  // of OvkZTiffExifTagElement; lookups move its remembered position
    uint32_t m_offset = 0;
};

typedef OvkZListElementTemplate<OvkZTiffExifIFD> OvkZTiffExifIFDElement;

#endif
