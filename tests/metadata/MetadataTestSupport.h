#ifndef CORVANE_METADATATESTSUPPORT_H
#define CORVANE_METADATATESTSUPPORT_H
// Helpers of the metadata tests: TIFF and JPEG streams built in code, and the
// fixtures that ImageMagick, exiftool and tiffcp make once per test run.
#include <stdint.h>
#include <map>
#include <string>
#include <vector>

#include "OvkZStorage.h"
#include "OvkZTiffExif.h"
#include "TestSupport.h"

namespace metadata_test {

// ---------------------------------------------------------------------------
// TIFF bytes built in code

struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> value;  // file-order bytes; empty with a raw field
    bool raw = false;            // value-or-offset field given as rawField
    uint32_t rawField = 0;
};

class TiffBytes {
public:
    explicit TiffBytes(bool bigEndian) : m_big(bigEndian) { }

    bool BigEndian() const { return m_big; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }

    void Put16At(size_t pos, uint16_t v)
    {
        uint8_t b[2];
        OvkZByteOrder::PutUInt16(b, v, m_big);
        m_bytes[pos] = b[0];
        m_bytes[pos + 1] = b[1];
    }
    void Put32At(size_t pos, uint32_t v)
    {
        uint8_t b[4];
        OvkZByteOrder::PutUInt32(b, v, m_big);
        for (int i = 0; i < 4; ++i)
            m_bytes[pos + i] = b[i];
    }
    void Add16(uint16_t v)
    {
        m_bytes.resize(m_bytes.size() + 2);
        Put16At(m_bytes.size() - 2, v);
    }
    void Add32(uint32_t v)
    {
        m_bytes.resize(m_bytes.size() + 4);
        Put32At(m_bytes.size() - 4, v);
    }
    void AddBytes(const std::vector<uint8_t>& b) { m_bytes.insert(m_bytes.end(), b.begin(), b.end()); }
    void Align()
    {
        if (m_bytes.size() & 1)
            m_bytes.push_back(0);
    }

    // "II"/"MM", the magic number and the IFD0 offset.
    void Header(uint32_t ifd0, uint16_t magic = 42)
    {
        m_bytes.push_back(m_big ? 'M' : 'I');
        m_bytes.push_back(m_big ? 'M' : 'I');
        Add16(magic);
        Add32(ifd0);
    }

    // Value bytes in file order.
    std::vector<uint8_t> Shorts(const std::vector<uint16_t>& v) const
    {
        std::vector<uint8_t> b(v.size() * 2);
        for (size_t i = 0; i < v.size(); ++i)
            OvkZByteOrder::PutUInt16(&b[2 * i], v[i], m_big);
        return b;
    }
    std::vector<uint8_t> Longs(const std::vector<uint32_t>& v) const
    {
        std::vector<uint8_t> b(v.size() * 4);
        for (size_t i = 0; i < v.size(); ++i)
            OvkZByteOrder::PutUInt32(&b[4 * i], v[i], m_big);
        return b;
    }

    // An entry of any type from its file-order bytes.
    Entry Make(uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint8_t>& value) const
    {
        Entry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.value = value;
        return e;
    }
    Entry Short(uint16_t tag, const std::vector<uint16_t>& v) const
    {
        return Make(tag, 3, static_cast<uint32_t>(v.size()), Shorts(v));
    }
    Entry Long(uint16_t tag, const std::vector<uint32_t>& v) const
    {
        return Make(tag, 4, static_cast<uint32_t>(v.size()), Longs(v));
    }
    Entry Rational(uint16_t tag, const std::vector<uint32_t>& numDen) const
    {
        return Make(tag, 5, static_cast<uint32_t>(numDen.size()) / 2, Longs(numDen));
    }
    Entry Ascii(uint16_t tag, const std::string& text) const
    {
        std::vector<uint8_t> b(text.begin(), text.end());
        b.push_back(0);
        return Make(tag, 2, static_cast<uint32_t>(b.size()), b);
    }
    Entry Bytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& b) const
    {
        return Make(tag, type, static_cast<uint32_t>(b.size()), b);
    }
    static Entry Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t field)
    {
        Entry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.raw = true;
        e.rawField = field;
        return e;
    }

    // Writes a directory at the end (entries in the order given, values
    // after the next-directory field). Answers the directory's offset; the
    // offsets of the entries' value fields are stored in *fields by tag, the
    // next-directory field's offset in *nextField.
    uint32_t Ifd(const std::vector<Entry>& entries, uint32_t next = 0, std::map<uint16_t, uint32_t>* fields = nullptr,
                 uint32_t* nextField = nullptr)
    {
        Align();
        const uint32_t start = Size();
        Add16(static_cast<uint16_t>(entries.size()));
        std::vector<size_t> outOfLine;
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            Add16(e.tag);
            Add16(e.type);
            Add32(e.count);
            const size_t field = m_bytes.size();
            if (fields)
                (*fields)[e.tag] = static_cast<uint32_t>(field);
            if (e.raw) {
                Add32(e.rawField);
            } else if (e.value.size() <= 4) {
                for (size_t k = 0; k < 4; ++k)
                    m_bytes.push_back(k < e.value.size() ? e.value[k] : 0);
            } else {
                Add32(0);
                outOfLine.push_back(i);
            }
        }
        if (nextField)
            *nextField = Size();
        Add32(next);
        for (size_t i : outOfLine) {
            Align();
            const size_t field = start + 2 + 12 * i + 8;
            Put32At(field, Size());
            AddBytes(entries[i].value);
        }
        return start;
    }

private:
    bool m_big;
    std::vector<uint8_t> m_bytes;
};

// A JPEG stream: SOI, the given segments (marker, payload), SOS, EOI.
inline std::vector<uint8_t> JpegWith(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& segments,
                                     bool withScan = true)
{
    std::vector<uint8_t> j = {0xFF, 0xD8};
    for (const auto& s : segments) {
        const size_t length = s.second.size() + 2;
        j.push_back(0xFF);
        j.push_back(s.first);
        j.push_back(static_cast<uint8_t>(length >> 8));
        j.push_back(static_cast<uint8_t>(length));
        j.insert(j.end(), s.second.begin(), s.second.end());
    }
    if (withScan) {
        const uint8_t sos[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34, 0xFF, 0xD9};
        j.insert(j.end(), sos, sos + sizeof sos);
    }
    return j;
}

inline std::vector<uint8_t> Prefixed(const char* id, size_t idLength, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> b(id, id + idLength);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Reads a container from bytes through a memory stream.
inline OvkZResult ReadFromBytes(OvkZTiffExif* exif, const std::vector<uint8_t>& bytes)
{
    OvkZStorageMemBrowse stream(bytes.data(), static_cast<int>(bytes.size()));
    return exif->Read(&stream);
}

// ---------------------------------------------------------------------------
// Fixtures made by ImageMagick, exiftool and tiffcp (once per test run)

struct Fixtures {
    bool ok = false;
    std::string error;
    std::string folder;                  // the folder's path (Windows path under Wine)
    std::vector<std::string> exifFiles;  // JPEG and TIFF files with metadata
    std::vector<std::string> psdFiles;
};

const Fixtures& GetFixtures();

// The path of a file in the fixture folder, and its bytes.
std::string FixturePath(const std::string& name);
std::vector<uint8_t> FixtureBytes(const std::string& name);

// A small valid ICC profile (header, empty tag table and some bytes).
std::vector<uint8_t> MakeIccProfile();

}  // namespace metadata_test

#endif
