#ifndef OVKZIPTC_H
#define OVKZIPTC_H
// Owned byte blocks and ordered holders of them, and the IPTC IIM data-set
// records built on them. Photoshop image resources (OvkZPSFile.h) reuse the
// block and the holder.
#include <new>
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZObject.h"

// One owned block of bytes with its length. The block always carries one zero
// byte after the data, so text data can be used as a C string.
class OvkZContainer {
public:
    OvkZContainer() = default;
    OvkZContainer(const OvkZContainer& other);
    OvkZContainer& operator=(const OvkZContainer&) = delete;

    // A new plain container holding a copy of the data bytes only.
    virtual OvkZContainer* Clone() const;
    virtual ~OvkZContainer();
    // The number of data bytes; subclasses answer their serialised size.
    virtual int GetSize() const { return m_length; }

    // Replaces the data by a copy of length bytes; -1 for a negative length,
    // a null pointer with a positive length or exhausted memory (the old data
    // stay then).
    [[nodiscard]] OvkZResult SetData(const void* bytes, int length);
    const uint8_t* GetData() const { return m_data; }
    int GetLength() const { return m_length; }

protected:
    int m_length = 0;
    uint8_t* m_data = nullptr;  // length + 1 bytes, the last one 0
    uint8_t m_owned = 0;
};

// An ordered array of containers; the holder owns them and deletes them.
class OvkZContainerHolder {
public:
    OvkZContainerHolder() = default;
    OvkZContainerHolder(const OvkZContainerHolder&) = delete;
    OvkZContainerHolder& operator=(const OvkZContainerHolder&) = delete;
    virtual ~OvkZContainerHolder();

    // Appends the container and answers its index. On -1 (memory exhausted
    // or a null container) the holder did not take it and the caller keeps it.
    int Add(OvkZContainer* container);
    // Deletes the container at the index; an index out of range does nothing.
    void RemoveAt(int index);
    void Clear();
    int GetNumContainers() const { return m_count; }
    OvkZContainer* GetContainer(int index) const;

protected:
    // Replaces the containers by the Elem blocks read one after another from
    // the bytes (Elem::ReadFrom): 0 when all bytes were consumed or at least
    // one block was read; -1 for bad arguments, exhausted memory or no block.
    template <class Elem> OvkZResult ParseAll(const uint8_t* bytes, int length);

    int m_count = 0;
    OvkZContainer** m_items = nullptr;
    int m_capacity = 0;
};

template <class Elem> OvkZResult OvkZContainerHolder::ParseAll(const uint8_t* bytes, int length)
{
    Clear();
    if (length < 0 || (!bytes && length > 0))
        return -1;
    int offset = 0;
    while (offset < length) {
        Elem* elem = new (std::nothrow) Elem();
        if (!elem)
            return -1;
        const int used = elem->ReadFrom(bytes + offset, length - offset);
        if (used <= 0) {
            delete elem;
            if (used < 0)
                return -1;  // memory ran out: a failure, not a short block
            return m_count > 0 ? kOvkOk : -1;
        }
        if (Add(elem) < 0) {
            delete elem;
            return -1;
        }
        offset += used;
    }
    return kOvkOk;
}

// One IPTC data set: its record and data-set numbers and its data.
class OvkZIptcElem : public OvkZContainer {
public:
    OvkZIptcElem() = default;
    OvkZIptcElem(const OvkZIptcElem& other);
    ~OvkZIptcElem() override;

    // The serialised size: 5 header bytes, the extended length bytes when
    // the data are longer than 32767 bytes, and the data.
    int GetSize() const override;

    // Parses one data set from the available bytes. Answers the bytes
    // consumed, 0 when they do not start with a complete data set (wrong
    // marker, a header or length reaching past the bytes, an extended length
    // of more than four bytes), -1 when memory runs out.
    int ReadFrom(const uint8_t* bytes, int available);
    // Serialises the data set; -1 when a capacity other than 0 is smaller
    // than GetSize, else the bytes written.
    int WriteTo(uint8_t* out, int capacity) const;

    uint8_t GetRecord() const { return m_record; }
    uint8_t GetDataSet() const { return m_dataSet; }
    void SetNumbers(uint8_t record, uint8_t dataSet)
    {
        m_record = record;
        m_dataSet = dataSet;
    }

private:
    uint8_t m_record = 0;
    uint8_t m_dataSet = 0;
};

// The IPTC data sets of one picture, in stream order.
class OvkZIptcRecord : public OvkZContainerHolder {
public:
    OvkZIptcRecord() = default;
    ~OvkZIptcRecord() override;
    // A new record with copies of all data sets; null when memory fails.
    virtual OvkZIptcRecord* Clone() const;

    OvkZIptcElem* GetElem(int index) const { return static_cast<OvkZIptcElem*>(GetContainer(index)); }
    // The first data set with the numbers, or null.
    OvkZIptcElem* FindIptcElem(uint8_t record, uint8_t dataSet) const;

    // Replaces the data sets by those parsed from the bytes: 0 when all bytes
    // were consumed or at least one data set was found, else -1.
    [[nodiscard]] OvkZResult Parse(const uint8_t* bytes, int length);
    [[nodiscard]] OvkZResult ParseBytes(const OvkZTypedBuffer<uint8_t>& bytes);
    // The bytes of 32-bit units in memory order (an IPTC-NAA entry of LONG type).
    [[nodiscard]] OvkZResult ParseLongs(const OvkZTypedBuffer<uint32_t>& longs);

    // The sum of the serialised sizes; -1 when it does not fit in 31 bits.
    int GetTotalSize() const;
    // Serialises every data set in order; capacity 0 means the block is
    // known to hold GetTotalSize bytes.
    [[nodiscard]] OvkZResult Write(uint8_t* out, int capacity) const;
    [[nodiscard]] OvkZResult WriteBytes(OvkZTypedBuffer<uint8_t>* out) const;
    [[nodiscard]] OvkZResult WriteLongs(OvkZTypedBuffer<uint32_t>* out) const;
};

#endif
