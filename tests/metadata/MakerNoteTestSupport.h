#ifndef CORVANE_MAKERNOTETESTSUPPORT_H
#define CORVANE_MAKERNOTETESTSUPPORT_H
// Files with maker notes built in code: a TIFF block with IFD0 (Make, the
// Exif pointer, any further entries) and an Exif directory whose MakerNote
// value is a header and a directory with offsets from the base the maker
// uses; the same block in a JPEG's APP1 segment.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MetadataTestSupport.h"
#include "OvkZTiffExifMakerNote.h"

namespace maker_note_test {

using metadata_test::Entry;
using metadata_test::TiffBytes;
typedef std::vector<uint8_t> Bytes;

// Where the note's directory offsets count from.
enum class Base { kTiffHeader, kNoteStart, kNotePlus10 };

struct NotePlan {
    bool big = false;  // the container's byte order
    std::string make;  // IFD0 Make ("" for none)
    Bytes header;      // bytes before the directory
    Base base = Base::kTiffHeader;
    bool noteBig = false;          // the directory's own byte order
    std::vector<Entry> entries;    // in the directory's byte order (TiffBytes of noteBig)
    std::vector<Entry> ifd0Extra;  // further IFD0 entries (container's byte order)
    Bytes trailer;                 // bytes after the directory inside the note
    uint32_t next = 0;             // the directory's next-directory field
};

struct Built {
    Bytes tiff;               // the TIFF block
    uint32_t noteOffset = 0;  // MakerNote value's offset from the TIFF header
    uint32_t noteLength = 0;
    uint32_t directoryOffset = 0;  // the note directory's offset from the TIFF header
};

inline Bytes Text(const char* bytes, size_t n)
{
    return Bytes(bytes, bytes + n);
}

// The directory with its values following it, offsets counting from a base
// that lies `position` bytes before the directory.
inline Bytes DirectoryAt(bool big, uint32_t position, const std::vector<Entry>& entries, uint32_t next = 0)
{
    TiffBytes t(big);
    t.Bytes().assign(position, 0);
    t.Ifd(entries, next);
    return Bytes(t.Bytes().begin() + position, t.Bytes().end());
}

inline Built BuildTiff(const NotePlan& plan)
{
    TiffBytes c(plan.big);
    const Bytes make(plan.make.begin(), plan.make.end());
    std::vector<Entry> ifd0;
    if (!plan.make.empty())
        ifd0.push_back(c.Ascii(271, plan.make));
    for (const Entry& e : plan.ifd0Extra)
        ifd0.push_back(e);
    ifd0.push_back(c.Long(34665, {0}));  // patched below
    std::sort(ifd0.begin(), ifd0.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    std::map<uint16_t, uint32_t> fields;
    c.Header(8);
    c.Ifd(ifd0, 0, &fields);
    c.Align();
    const uint32_t exif = c.Size();
    c.Put32At(fields[34665], exif);

    // The Exif directory has one entry, the MakerNote, whose value follows it.
    const uint32_t note = exif + 2 + 12 + 4;
    const uint32_t directory = note + static_cast<uint32_t>(plan.header.size());
    uint32_t position = directory;  // from the TIFF header
    if (plan.base == Base::kNoteStart)
        position = directory - note;
    else if (plan.base == Base::kNotePlus10)
        position = directory - note - 10;
    Bytes value = plan.header;
    const Bytes dir = DirectoryAt(plan.noteBig, position, plan.entries, plan.next);
    value.insert(value.end(), dir.begin(), dir.end());
    value.insert(value.end(), plan.trailer.begin(), plan.trailer.end());
    c.Add16(1);
    c.Add16(37500);
    c.Add16(7);
    c.Add32(static_cast<uint32_t>(value.size()));
    c.Add32(note);
    c.Add32(0);
    c.AddBytes(value);
    Built built;
    built.tiff = c.Bytes();
    built.noteOffset = note;
    built.noteLength = static_cast<uint32_t>(value.size());
    built.directoryOffset = directory;
    return built;
}

inline Bytes JpegOf(const Bytes& tiff)
{
    return metadata_test::JpegWith({{0xE1, metadata_test::Prefixed("Exif\0\0", 6, tiff)}});
}

// The TIFF block the container writes.
inline Bytes Written(OvkZTiffExif* exif)
{
    OvkZTypedBuffer<uint8_t> out;
    if (exif->WriteToMemory(&out) != kOvkOk || !out.GetData())
        return {};
    return Bytes(out.GetData(), out.GetData() + out.GetCount());
}

// Everything the maker note holds: number, type, count and values of every
// tag in order.
struct TagValue {
    uint16_t tag;
    uint32_t type;
    uint32_t count;
    Bytes values;
    bool operator==(const TagValue& o) const
    {
        return tag == o.tag && type == o.type && count == o.count && values == o.values;
    }
};

inline std::vector<TagValue> NoteTags(const OvkZTiffExifWithMakerNote& exif)
{
    std::vector<TagValue> tags;
    for (int i = 0; i < exif.GetMakerNoteTagCount(); ++i) {
        OvkZTiffExifTag tag;
        if (exif.GetMakerNoteTagAt(&tag, i) != kOvkOk)
            break;
        const uint8_t* v = tag.GetValueData();
        tags.push_back(
            {tag.GetTag(), tag.GetType(), tag.GetCount(), v ? Bytes(v, v + tag.GetValueDataSize()) : Bytes()});
    }
    return tags;
}

struct MakerCase {
    std::string name;
    std::function<OvkZTiffExifWithMakerNote*()> make;
    NotePlan plan;
};

// A note of each maker in each byte order and form, with tags of every kind
// of value.

// Tags of every kind of value: in the entry and out of it, one to eight
// bytes per value, odd byte counts.
inline std::vector<Entry> NoteEntries(bool big)
{
    TiffBytes t(big);
    return {
        t.Bytes(0x0001, 7, {'0', '2', '1', '0'}),
        t.Short(0x0005, {640, 480}),
        t.Long(0x0006, {123456}),
        t.Rational(0x000C, {3, 2, 5, 4}),
        t.Ascii(0x0010, "NOTE-TEXT"),
        t.Make(0x0020, 8, 9, t.Shorts({0xFF00, 1, 2, 3, 256, 5, 6, 7, 0x8000})),
        t.Bytes(0x0030, 1, {1, 2, 3, 4, 5}),
        t.Long(0x0040, {7, 8, 9}),
    };
}

inline Bytes NikonHeader(bool big)
{
    Bytes h = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
    TiffBytes t(big);
    t.Header(8);
    h.insert(h.end(), t.Bytes().begin(), t.Bytes().end());
    return h;
}

inline std::vector<MakerCase> Cases()
{
    std::vector<MakerCase> cases;
    for (bool big : {false, true}) {
        const std::string order = big ? "MM" : "II";
        auto add = [&](const std::string& name, std::function<OvkZTiffExifWithMakerNote*()> make,
                       const std::string& camera, Bytes header, Base base, bool noteBig) {
            MakerCase c;
            c.name = name + " " + order;
            c.make = make;
            c.plan.big = big;
            c.plan.make = camera;
            c.plan.header = header;
            c.plan.base = base;
            c.plan.noteBig = noteBig;
            c.plan.entries = NoteEntries(noteBig);
            cases.push_back(c);
        };
        // exiftool finds the directory of a note it does not know by looking
        // for something that parses as one: a version of 0 keeps it from
        // taking the version byte for an entry count.
        add(
            "Talvorn", [] { return new OvkZTiffExifTalvorn(); }, "TALVORN", {'T', 'A', 'L', 'V', 'O', 0, 0, 0},
            Base::kTiffHeader, big);
        add(
            "Mamiya", [] { return new OvkZTiffExifMamiya(); }, "Mamiya", {'T', 'A', 'L', 'V', 'O', 0, 1, 0},
            Base::kTiffHeader, big);
        add(
            "Pentax", [] { return new OvkZTiffExifPentax(); }, "PENTAX",
            {'A', 'O', 'C', 0, static_cast<uint8_t>(order[0]), static_cast<uint8_t>(order[1])}, Base::kTiffHeader, big);
        add(
            "Canon", [] { return new OvkZTiffExifCanon(); }, "Canon", {}, Base::kTiffHeader, big);
        add(
            "Minolta", [] { return new OvkZTiffExifMinolta(); }, "Minolta", {}, Base::kTiffHeader, big);
        add(
            "Fuji", [] { return new OvkZTiffExifFuji(); }, "FUJIFILM",
            {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 12, 0, 0, 0}, Base::kNoteStart, false);
        add(
            "Nikon plain", [] { return new OvkZTiffExifNikon(); }, "NIKON", {}, Base::kTiffHeader, big);
        add(
            "Nikon header", [] { return new OvkZTiffExifNikon(); }, "NIKON", NikonHeader(big), Base::kNotePlus10, big);
    }
    return cases;
}

// ---------------------------------------------------------------------------
// CIFF (CRW) files built in code

struct CiffEntry {
    uint16_t code = 0;
    Bytes value;                      // the value bytes (a heap's are built from children)
    std::vector<CiffEntry> children;  // for a heap entry
    bool heap = false;
    bool raw = false;  // size and offset given as they stand
    uint32_t size = 0;
    uint32_t offset = 0;
};

inline CiffEntry Value(uint16_t code, const Bytes& value)
{
    CiffEntry e;
    e.code = code;
    e.value = value;
    return e;
}

inline CiffEntry Heap(uint16_t code, const std::vector<CiffEntry>& children)
{
    CiffEntry e;
    e.code = code;
    e.children = children;
    e.heap = true;
    return e;
}

inline CiffEntry RawEntry(uint16_t code, uint32_t size, uint32_t offset)
{
    CiffEntry e;
    e.code = code;
    e.raw = true;
    e.size = size;
    e.offset = offset;
    return e;
}

// A heap: the values (sub-heaps built the same way) from its start, then
// the entry count, the 10-byte entries and the directory's offset.
inline Bytes CiffHeap(bool big, const std::vector<CiffEntry>& entries)
{
    Bytes heap;
    std::vector<std::pair<uint32_t, uint32_t>> places;  // offset, size
    for (const CiffEntry& e : entries) {
        if (e.raw) {
            places.push_back({e.offset, e.size});
            continue;
        }
        const Bytes value = e.heap ? CiffHeap(big, e.children) : e.value;
        places.push_back({static_cast<uint32_t>(heap.size()), static_cast<uint32_t>(value.size())});
        heap.insert(heap.end(), value.begin(), value.end());
    }
    const uint32_t directory = static_cast<uint32_t>(heap.size());
    uint8_t b[4];
    OvkZByteOrder::PutUInt16(b, static_cast<uint16_t>(entries.size()), big);
    heap.insert(heap.end(), b, b + 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        OvkZByteOrder::PutUInt16(b, entries[i].code, big);
        heap.insert(heap.end(), b, b + 2);
        OvkZByteOrder::PutUInt32(b, places[i].second, big);
        heap.insert(heap.end(), b, b + 4);
        OvkZByteOrder::PutUInt32(b, places[i].first, big);
        heap.insert(heap.end(), b, b + 4);
    }
    OvkZByteOrder::PutUInt32(b, directory, big);
    heap.insert(heap.end(), b, b + 4);
    return heap;
}

// "II"/"MM", header length 26, "HEAPCCDR", twelve more header bytes, the root heap.
inline Bytes CiffFile(bool big, const std::vector<CiffEntry>& entries)
{
    Bytes file(26, 0x11);
    file[0] = file[1] = static_cast<uint8_t>(big ? 'M' : 'I');
    OvkZByteOrder::PutUInt32(&file[2], 26, big);
    memcpy(&file[6], "HEAPCCDR", 8);
    const Bytes root = CiffHeap(big, entries);
    file.insert(file.end(), root.begin(), root.end());
    return file;
}

// A CRW file as a camera makes it: make and model, the raw size in a
// sub-heap, a decoder table, thumbnail, screen nail and raw data.
inline Bytes SampleCrw(bool big)
{
    Bytes makeModel = {'C', 'a', 'n', 'o', 'n', 0, 'C', 'a', 'n', 'o', 'n', ' ', 'E', 'O', 'S', ' ', 'D', '3', '0', 0};
    Bytes size(12, 0);
    OvkZByteOrder::PutUInt16(&size[2], 2160, big);
    OvkZByteOrder::PutUInt16(&size[4], 1440, big);
    return CiffFile(big, {Value(0x2005, Bytes(64, 0x5A)), Value(0x2007, {0xFF, 0xD8, 0xFF, 0xD9}),
                          Value(0x2008, {0xFF, 0xD8, 1, 0xFF, 0xD9}),
                          Heap(0x300A, {Value(0x080A, makeModel),
                                        Heap(0x300B, {Value(0x1031, size), Value(0x1835, Bytes(16, 7))})}),
                          RawEntry(0x5029, 0x12345678, 0x9ABCDEF0)});
}

}  // namespace maker_note_test

#endif
