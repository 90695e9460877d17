// Diagnostic dumps of a TIFF/Exif container: the listing of its directories
// and tags (DumpContents, DumpToFile) and the byte map of the stream it was
// read from (DumpStructure), which shows the byte ranges the metadata
// references, where references overlap, and what nobody references.
//
// The byte map is built in two steps: CollectRegions puts every referenced
// range into a region map sorted by position, and DumpStructure walks the
// map with a running end. Positions and sizes come from the file; they are
// only printed and compared, never used to allocate, and the stream is read
// through one bounded buffer, so a hostile file cannot make the dump hold
// more than a few kilobytes or run longer than one pass over the stream.
#include "OvkZTiffExif.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string.h>

#include "OvkZMapAnalize.h"
#include "OvkZStorage.h"
#include "OvkZTempFile.h"

// ---------------------------------------------------------------------------
// Region map

OvkZResult OvkZMapAnalize::Add(uint32_t start, uint32_t length, const char* label)
{
    // A failed allocation leaves both the list and the index as they were. The caller sees only
    // kOvkFailed.
    OvkZMapAnalizeListElement* element = new (std::nothrow) OvkZMapAnalizeListElement();
    if (!element)
        return kOvkFailed;
    element->m_value.start = start;
    element->m_value.length = length;
    element->m_value.label = label;
    try {
        // The first region with a greater start is the one to insert before;
        // the index keeps equal starts in the order they were added.
        const auto after = m_index.upper_bound(start);
        // Inserting into the index does not invalidate `after`, so it still names the following
        // region when the list is linked below. With starts 0, 8 and 20, a second 8 goes before 20
        // in both containers, so index and list keep the same order.
        m_index.emplace_hint(after, start, element);
        if (after == m_index.end())
            m_list.AddTail(element);
        else
            m_list.InsertBefore(after->second, element);
    } catch (...) {
        // The element is not handed over yet when the index cannot grow, so it is deleted here.
        delete element;
        return kOvkFailed;
    }
    return kOvkOk;
}

// Removes one region at most: the earliest added of those that match. A negative length matches a
// region of any length at that start. kOvkFailed means that nothing matched and nothing changed.
OvkZResult OvkZMapAnalize::Remove(uint32_t start, int64_t length)
{
    const auto range = m_index.equal_range(start);
    for (auto it = range.first; it != range.second; ++it) {
        OvkZMapAnalizeListElement* element = it->second;
        if (length >= 0 && element->m_value.length != static_cast<uint64_t>(length))
            continue;
        // The element pointer was read before this call because erasing ends the iterator. The
        // element leaves the index and the list before it is deleted, so neither keeps a pointer
        // to freed memory.
        m_index.erase(it);
        m_list.Remove(element);
        delete element;
        return kOvkOk;
    }
    return kOvkFailed;
}

void OvkZMapAnalize::RemoveAll()
{
    // The index holds plain pointers to the list's elements, so it is emptied before they go.
    m_index.clear();
    m_list.DeleteAll();
}

// ---------------------------------------------------------------------------
// Listing

namespace {
namespace ovkz_tiff_exif_dump {

// Size of the block that ByteReader asks of the stream at a time. The block is a member of the
// reader, and the functions below create their readers with new, which keeps these 4096 bytes off
// the stack.
const int kChunk = 4096;

// Sizes of the field types for the value regions; other types have none.
uint32_t RegionTypeSize(uint32_t type)
{
    // The 0 for an unlisted type makes the size computed in AddDirectoryRegions 0 as well, so such
    // a tag gets an entry region but no value region.
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 0;
    }
}

// Stops at the first tag that cannot be dumped. Lines already passed to the callback stay there,
// so a failed listing can be partly output.
OvkZResult OutputTags(const OvkZTiffExif& exif, const OvkZTiffExifIFD& ifd, const OvkZTiffExifTagName* table,
                      OvkZTiffExifOutputProc callback, void* context)
{
    OvkZString line;
    for (int i = 0; i < ifd.GetTagCount(); ++i) {
        const OvkZTiffExifTag* tag = ifd.GetTagPointer(i);
        if (!tag || tag->Dump(&line, table) != kOvkOk)
            return kOvkFailed;
        exif.Output(line, callback, context);
    }
    return kOvkOk;
}

// Accepts null, so the result of a tag search can be passed straight in. Values of both accepted
// types take 4 bytes, which AddDataRegions relies on when it steps through the data.
bool IsLongTyped(const OvkZTiffExifTag* tag)
{
    return tag &&
           (tag->GetType() == OvkZTiffExifTypeDefine::kTypeLong || tag->GetType() == OvkZTiffExifTypeDefine::kTypeIfd);
}

// One region per (offset, byte count) pair of two LONG entries.
OvkZResult AddDataRegions(OvkZMapAnalize* map, const OvkZTiffExifIFD& ifd, uint16_t offsets, uint16_t counts,
                          const char* format, const char* name, uint32_t base)
{
    const OvkZTiffExifTag* o = ifd.FindTagPointer(offsets);
    const OvkZTiffExifTag* c = ifd.FindTagPointer(counts);
    // A directory without one of the two entries, or with entries of another type, simply adds no
    // region. That is not an error, and the caller goes on with the next directory.
    if (!IsLongTyped(o) || !IsLongTyped(c) || !o->HasValues() || !c->HasValues())
        return kOvkOk;
    // Only complete pairs count: 16 bytes of offsets and 12 bytes of counts give min(16, 12) / 4 =
    // 3 regions, and the fourth offset is ignored.
    const int n = std::min(o->GetValueDataSize(), c->GetValueDataSize()) / 4;
    OvkZString label;
    for (int k = 0; k < n; ++k) {
        uint32_t offset = 0, count = 0;
        // The copy needs no alignment of the value data. No bytes are swapped here, so the data
        // must already be in the machine's byte order.
        memcpy(&offset, o->GetValueData() + 4 * k, 4);
        memcpy(&count, c->GetValueData() + 4 * k, 4);
        // The format must take a string and two integers, in this order. The name "IFD0 Image"
        // with the first of three strips becomes "IFD0 Image Strip=1/3".
        label.Format(format, name, k + 1, n);
        const OvkZResult result = map->Add(base + offset, count, label);
        if (result != kOvkOk)
            return result;
    }
    return kOvkOk;
}

// Reads the stream through one block, one byte at a time.
class ByteReader {
public:
    explicit ByteReader(OvkZStorage* storage) : m_storage(storage) { }
    // Positions the reader; false when the stream cannot go there. A
    // position inside the block held is served from it.
    bool Start(int64_t position)
    {
        // Stream position of the block's first byte. If 10 bytes of a full block read at 100 were
        // used, m_next is 110 and m_used is 10, which gives 100. Positions 100 to 4196 then need
        // no seek; at 4196 the block is used up and Next reads on from there. This holds only
        // while nobody else moves the storage.
        const int64_t blockStart = m_next - m_used;
        if (m_filled > 0 && position >= blockStart && position <= blockStart + m_filled) {
            m_used = static_cast<int>(position - blockStart);
            m_next = position;
            return true;
        }
        // Outside the block, the held bytes are dropped before the seek, so Next cannot serve them
        // for the new position. The range test comes before the cast to int, which could not hold
        // a larger position.
        m_next = position;
        m_filled = m_used = 0;
        return position >= 0 && position <= INT32_MAX &&
               m_storage->SeekTo(static_cast<int>(position), kOvkSeekStart) == kOvkOk;
    }
    // The next byte; false at the end of the stream or on a failed read.
    bool Next(uint8_t* byte)
    {
        if (m_used == m_filled) {
            int count = kChunk;
            // The count goes in as the room in the block and comes back as the bytes obtained. A
            // short read is no error: the block is just smaller, and the next refill continues
            // behind it.
            if (m_storage->Read(m_block, &count) != kOvkOk || count <= 0)
                return false;
            m_filled = count;
            m_used = 0;
        }
        *byte = m_block[m_used++];
        ++m_next;
        return true;
    }
    int64_t Position() const { return m_next; }  // of the byte Next answers next

private:
    OvkZStorage* m_storage;  // not owned
    uint8_t m_block[kChunk];
    int m_filled = 0;
    int m_used = 0;
    // Stream position that belongs to m_block[m_used]. Next advances both together and Start sets
    // both together; the block's start is derived from their difference, so one must not change
    // without the other.
    int64_t m_next = 0;
};

// The gap's first bytes in hexadecimal, then every embedded JPEG stream
// (0xFF 0xD8 up to the next 0xFF 0xD9) found in it.
void DumpGapBytes(const OvkZTiffExif& exif, OvkZStorage* storage, int64_t start, int64_t end,
                  OvkZTiffExifOutputProc callback, void* context)
{
    std::unique_ptr<ByteReader> reader(new (std::nothrow) ByteReader(storage));
    // The caller has printed the gap's range without a line end, so the line is closed even when
    // no byte can be read.
    if (!reader || !reader->Start(start)) {
        exif.Output("\n", callback, context);
        return;
    }
    OvkZString text;
    uint8_t byte = 0;
    // Prints at most 16 bytes, and fewer if the gap or the stream ends first. The bounds are
    // tested before Next, so no byte beyond the gap is consumed.
    for (int64_t p = start; p < end && p < start + 16 && reader->Next(&byte); ++p) {
        text.Format("%02x ", byte);
        exif.Output(text, callback, context);
    }
    exif.Output("\n", callback, context);

    // The search for JPEG streams needs the gap from its start again. The bytes just printed are
    // normally still in the reader's block, so this seldom costs a seek.
    if (!reader->Start(start))
        return;
    int64_t soi = -1;
    // -1 lies outside the range of a byte, so it can stand for "no previous byte" and never
    // matches 0xFF.
    int previous = -1;
    while (reader->Position() < end && reader->Next(&byte)) {
        // Position is already one past the byte just read: for a pair at 0x100 and 0x101 it is
        // 0x102, and the pair begins at 0x100.
        const int64_t pair = reader->Position() - 2;  // position of the previous byte
        if (previous == 0xFF && pair >= start) {
            if (soi < 0 && byte == 0xD8) {
                soi = pair;
                previous = -1;  // the pair's 0xD8 begins no pair of its own
                continue;
            }
            // While a start is open, further 0xFF 0xD8 pairs are ignored, so the first start is
            // matched with the first end after it. A start without an end prints nothing. Both
            // printed positions are those of the 0xFF, so the stream's last byte is one after the
            // EOI value.
            if (soi >= 0 && byte == 0xD9) {
                text.Format("\t\tSOI:0x%08x ", static_cast<unsigned>(soi));
                exif.Output(text, callback, context);
                text.Format("EOI:0x%08x\n", static_cast<unsigned>(pair));
                exif.Output(text, callback, context);
                // Closing the stream lets the scan find another one later in the same gap.
                soi = -1;
                previous = -1;
                continue;
            }
        }
        previous = byte;
    }
}

// The markers after the APP1 segment up to EOI; answers where the walk ended.
int64_t WalkMarkers(const OvkZTiffExif& exif, OvkZStorage* storage, int64_t x, int64_t length,
                    OvkZTiffExifOutputProc callback, void* context)
{
    OvkZString text;
    std::unique_ptr<ByteReader> reader(new (std::nothrow) ByteReader(storage));
    if (!reader)
        return x;
    for (;;) {
        uint8_t m[2];
        // Each round begins at x, which every `continue` path below moves forward, so the loop
        // ends at the latest when the stream does.
        if (!reader->Start(x) || !reader->Next(&m[0])) {
            text.Format("0x%08x -            : Unexpected EOF\n", static_cast<unsigned>(x));
            exif.Output(text, callback, context);
            return x;
        }
        if (m[0] != 0xFF) {
            // Entropy-coded data up to the next 0xFF.
            uint8_t byte = m[0];
            while (byte != 0xFF) {
                // Answering the stream's length counts the remaining data as consumed, so
                // DumpStructure reports no unreferenced rest.
                if (!reader->Next(&byte))
                    return length;  // the stream ended first
            }
            // The 0xFF has been consumed, so x steps back onto it. It is still in the reader's
            // block, and the next round's Start needs no seek.
            x = reader->Position() - 1;
            continue;
        }
        if (!reader->Next(&m[1])) {
            text.Format("0x%08x -            : Unexpected EOF\n", static_cast<unsigned>(x));
            exif.Output(text, callback, context);
            return x;
        }
        if (m[1] == 0xD9) {
            text.Format("0x%08x - 0x%08x : EOI\n", static_cast<unsigned>(x), static_cast<unsigned>(x + 1));
            exif.Output(text, callback, context);
            // The answer lies behind the two bytes of EOI; whatever follows is reported by
            // DumpStructure as unreferenced.
            return x + 2;
        }
        // In JPEG data 0xFF 0x00 stands for a data byte of 0xFF and is no marker. Neither of these
        // pairs is followed by a length field, so the walk passes over just the two bytes.
        if (m[1] == 0x00 || m[1] == 0xFF) {
            text.Format(m[1] == 0x00 ? "0x%08x - 0x%08x : Zero(0x00)\n" : "0x%08x - 0x%08x : FF(0xff)\n",
                        static_cast<unsigned>(x), static_cast<unsigned>(x + 1));
            exif.Output(text, callback, context);
            x += 2;
            continue;
        }
        uint8_t n[2];
        if (!reader->Next(&n[0]) || !reader->Next(&n[1])) {
            text.Format("0x%08x -            : Unexpected EOF\n", static_cast<unsigned>(x + 2));
            exif.Output(text, callback, context);
            return x;
        }
        // The big-endian length field counts its own two bytes but not the marker's, hence the +
        // 2. A field of 0x00 0x10 gives 18 bytes, and the next marker is expected at x + 18.
        const int bytes = ((n[0] << 8) | n[1]) + 2;
        text.Format("0x%08x - 0x%08x : JPEG Marker (0x%02x 0x%02x) Bytes=%d\n", static_cast<unsigned>(x),
                    static_cast<unsigned>(x + 3), m[0], m[1], bytes);
        exif.Output(text, callback, context);
        // A segment that would pass the end is not skipped. The answer stays at its marker, so
        // DumpStructure counts the whole cut segment as unreferenced. A segment that ends exactly
        // at the end is accepted, and the next round reports the missing EOI.
        if (x + bytes > length) {
            text.Format("0x%08x -            : JPEG Marker (0x%02x 0x%02x) Unexpected EOF\n", static_cast<unsigned>(x),
                        m[0], m[1]);
            exif.Output(text, callback, context);
            return x;
        }
        x += bytes;
    }
}

// The callback of DumpToFile: the text appended to a string. Nothing may
// escape the callback; running out of memory is noted instead.
struct TextSink {
    std::string text;
    // Stays set once an append has failed, even if later ones succeed. The callback returns
    // nothing, so DumpToFile must test this before it uses the text.
    bool failed = false;
};

void AppendText(const char* text, void* context)
{
    TextSink* sink = static_cast<TextSink*>(context);
    try {
        sink->text += text;
    } catch (...) {
        sink->failed = true;
    }
}

}  // namespace ovkz_tiff_exif_dump
}  // namespace

// Without a callback the text is dropped, but the dumps still run through and return their result.
void OvkZTiffExif::Output(const char* text, OvkZTiffExifOutputProc callback, void* context) const
{
    if (callback)
        callback(text, context);
}

OvkZResult OvkZTiffExif::DumpContents(OvkZTiffExifOutputProc callback, void* context) const
{
    OvkZString text;
    text.Format("ObjectType = %s\n", GetKindName());
    Output(text, callback, context);
    Output(m_byteOrder ? "Indean = Big\n" : "Indean = Little\n", callback, context);
    Output(m_streamKind == 1 ? "JPEGorTIFF = TIFF\n" : "JPEGorTIFF = JPEG\n", callback, context);
    text.Format("MagicNumber = %04x\n", static_cast<unsigned>(m_magic));
    Output(text, callback, context);
    text.Format("TIFF Header Offset = %08x\n", static_cast<unsigned>(m_tiffHeaderPosition));
    Output(text, callback, context);

    // `count` takes the number of directories, `each` takes the index from 0 and the tag count. A
    // new row must keep these arguments, since the loop below formats all rows alike.
    struct Family {
        const OvkZTiffExifIfdFamily* family;
        const char* count;
        const char* each;
    };
    const Family families[] = {
        {&m_main, "IFD Count = %d\n", "%dth IFD (Tag Count = %d)\n"},
        {&m_exif, "ExifIFD Count = %d\n", "%dth Exif IFD (Tag Count = %d)\n"},
        {&m_interop, "InteroperabilityIFD Count = %d\n", "%dth Interoperability IFD (Tag Count = %d)\n"},
        {&m_sub, "SubIFD Count = %d\n", "%dth Sub IFD (Tag Count = %d)\n"},
    };
    for (const Family& f : families) {
        text.Format(f.count, f.family->GetCount());
        Output(text, callback, context);
        for (int i = 0; i < f.family->GetCount(); ++i) {
            const OvkZTiffExifIFD* ifd = f.family->At(i);
            text.Format(f.each, i, ifd->GetTagCount());
            Output(text, callback, context);
            const OvkZResult result = ovkz_tiff_exif_dump::OutputTags(*this, *ifd, m_tagNameTable, callback, context);
            if (result != kOvkOk)
                return result;
        }
    }

    // Without image data, m_readThumbnail tells whether the reading was asked to look for an image
    // at all; if not, the message leaves open that the file has one.
    if (!m_thumbnail.GetData()) {
        Output(m_readThumbnail ? "IFD1 Image is not exist\n" : "IFD1 Image is not exist (may be not read)\n", callback,
               context);
    } else if (m_thumbnailIsJpeg) {
        text.Format("IFD1 Image is JPEG (%d Bytes[Encoded Bytes])\n", m_thumbnail.GetCount());
        Output(text, callback, context);
    } else {
        text.Format("IFD1 Image is UNCOMPRESSED (%d Bytes[%d x %d pixels])\n", m_thumbnail.GetCount(),
                    static_cast<int>(m_thumbnailWidth), static_cast<int>(m_thumbnailHeight));
        Output(text, callback, context);
    }
    Output(m_iptc && m_iptc->GetNumContainers() > 0 ? "IPTC info is exist\n" : "IPTC info is not exist\n", callback,
           context);
    return kOvkOk;
}

OvkZResult OvkZTiffExif::AddDirectoryRegions(OvkZMapAnalize* map, const OvkZTiffExifIFD& ifd, const char* name,
                                             uint32_t base, const OvkZTiffExifTagName* table)
{
    if (!map)
        return kOvkFailed;
    // Offsets in the file count from the TIFF header, and `base` turns them into stream positions.
    // With base 12, offset 8 and three tags, the tag count lies at 20, the entries at 22, 34 and
    // 46, and the next-directory pointer at 58.
    const uint32_t at = base + ifd.GetOffset();
    const int n = ifd.GetTagCount();
    OvkZString label, line;
    label.Format("%s EntryNum(TagCount=%d)\n", name, n);
    OvkZResult result = map->Add(at, 2, label);
    for (int i = 0; i < n && result == kOvkOk; ++i) {
        const OvkZTiffExifTag* tag = ifd.GetTagPointer(i);
        if (!tag || tag->Dump(&line, table) != kOvkOk)
            return kOvkFailed;
        label.Format("%s ", name);
        label += line;
        result = map->Add(at + 2 + 12 * static_cast<uint32_t>(i), 12, label);
    }
    if (result == kOvkOk)
        result = map->Add(at + 2 + 12 * static_cast<uint32_t>(n), 4, "NextIFDPointer\n");
    for (int i = 0; i < n && result == kOvkOk; ++i) {
        // Needs no null test: the first loop has already visited every tag and returned on a null
        // one.
        const OvkZTiffExifTag* tag = ifd.GetTagPointer(i);
        // The product is formed in 64 bits. A count of 0x20000000 with 8-byte values gives
        // 0x100000000, which in 32 bits would become 0 and look like a value stored in its entry.
        const uint64_t size = static_cast<uint64_t>(ovkz_tiff_exif_dump::RegionTypeSize(tag->GetType())) *
                              tag->GetCount();
        // Values of up to 4 bytes are stored in the entry itself, which has its region already.
        // Two 2-byte values stay there; three need 6 bytes and get a region at the value offset.
        if (size <= 4)
            continue;
        if (tag->Dump(&line, table) != kOvkOk)
            return kOvkFailed;
        label.Format("%s Value ", name);
        label += line;
        // Add takes a 32-bit length, so a larger size is capped rather than cut to its low bits.
        result = map->Add(base + tag->GetValueOffset(), size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size),
                          label);
    }
    return result;
}

OvkZResult OvkZTiffExif::CollectRegions(OvkZMapAnalize* map) const
{
    if (!map)
        return kOvkFailed;
    const uint32_t p = m_tiffHeaderPosition;
    OvkZString label;
    OvkZResult result = map->Add(p, 2,
                                 m_byteOrder ? "TIFF Header : Indean = Big\n" : "TIFF Header : Indean = Little\n");
    // From here on each step runs only while `result` is kOvkOk, so the first failure ends the
    // collecting and is what the caller receives. Regions added before it remain in the map.
    label.Format("TIFF Header : MagicNo = 0x%04x\n", static_cast<unsigned>(m_magic));
    if (result == kOvkOk)
        result = map->Add(p + 2, 2, label);
    if (result == kOvkOk)
        result = map->Add(p + 4, 4, "TIFF Header : 0th IFD Offset\n");

    struct Family {
        const OvkZTiffExifIfdFamily* family;
        const char* name;
    };
    const Family families[] = {
        {&m_main, "IFD%d"}, {&m_exif, "Exif-IFD%d"}, {&m_interop, "Interoperability-IFD%d"}, {&m_sub, "Sub-IFD%d"}};
    for (const Family& f : families) {
        for (int i = 0; i < f.family->GetCount() && result == kOvkOk; ++i) {
            label.Format(f.name, i);
            result = AddDirectoryRegions(map, *f.family->At(i), label, p, m_tagNameTable);
        }
    }

    // Image data is looked for in the main and sub directories only. The name made here becomes
    // the first part of the region's label.
    const Family images[] = {{&m_main, "IFD%d Image"}, {&m_sub, "Sub-IFD%d Image"}};
    for (const Family& f : images) {
        for (int i = 0; i < f.family->GetCount() && result == kOvkOk; ++i) {
            label.Format(f.name, i);
            const OvkZTiffExifIFD& ifd = *f.family->At(i);
            result = ovkz_tiff_exif_dump::AddDataRegions(map, ifd, kTagStripOffsets, kTagStripByteCounts,
                                                         "%s Strip=%d/%d\n", label, p);
            if (result == kOvkOk)
                result = ovkz_tiff_exif_dump::AddDataRegions(map, ifd, kTagJpegInterchangeFormat,
                                                             kTagJpegInterchangeFormatLength, "%s Jpeg No=%d/%d\n",
                                                             label, p);
        }
    }
    return result;
}

// Works without a storage too: the regions and the gaps between them are still listed, but without
// the gaps' bytes, the rest after the last region, the marker walk and the closing EOF line.
OvkZResult OvkZTiffExif::DumpStructure(OvkZTiffExifOutputProc callback, void* context, OvkZStorage* storage) const
{
    OvkZMapAnalize map;
    const OvkZResult collected = CollectRegions(&map);
    if (collected != kOvkOk)
        return collected;
    const bool jpeg = m_streamKind == 0 && m_soiPosition >= 0 && m_app1Position >= 0;
    if (jpeg) {
        // The first region covers everything from SOI to the APP1 marker. The second covers the
        // marker (2 bytes), its length (2) and the Exif identifier (6), 10 bytes in all.
        if (map.Add(static_cast<uint32_t>(m_soiPosition), static_cast<uint32_t>(m_app1Position - m_soiPosition),
                    "SOI \x81\x60 APP1\n") != kOvkOk ||  // SOI to APP1
            map.Add(static_cast<uint32_t>(m_app1Position), 10, "APP1 Marker + Exif\\0\\0\n") != kOvkOk)
            return kOvkFailed;
    }

    const int64_t storageLength = storage ? storage->GetLength() : 0;
    // In a JPEG stream the region walk ends with the APP1 segment, and WalkMarkers takes over at
    // this position. Otherwise the regions are measured against the whole stream.
    const int64_t dataEnd = jpeg ? static_cast<int64_t>(m_app1Position) + m_app1Length : storageLength;
    OvkZString text;
    // First position that no region so far has covered. Starting at 0 makes bytes before the first
    // region a gap as well. It is 64 bits wide, since a region may end beyond 32 bits.
    int64_t end = 0;
    const OvkZMapAnalizeListElement* e = map.GetHead();
    for (;;) {
        // After the last region one more round runs with dataEnd as its start, so the code for
        // gaps between regions also reports the gap at the end.
        const bool closing = !e || e == map.End();
        if (closing && !storage)
            break;
        const int64_t start = closing ? dataEnd : e->m_value.start;
        if (start > end) {
            text.Format("0x%08x - 0x%08x : UnReferenced Data (Bytes=%d) ", static_cast<unsigned>(end),
                        static_cast<unsigned>(start - 1), static_cast<int>(start - end));
            Output(text, callback, context);
            if (storage)
                ovkz_tiff_exif_dump::DumpGapBytes(*this, storage, end, start, callback, context);
            else
                Output("\n", callback, context);
        }
        if (closing)
            break;
        const OvkZMapAnalizeElement& region = e->m_value;
        const int64_t last = static_cast<int64_t>(region.start) + region.length - 1;
        // Only a region that starts before `end` overlaps; one that starts exactly there is
        // adjacent. After regions 0 to 7 and 20 to 23, `end` is 24 and 8 to 19 was reported as a
        // gap; a region at 22 then prints as overlapping.
        text.Format(start < end ? "OVERWRAP 0x%08x - 0x%08x : " : "0x%08x - 0x%08x : ",
                    static_cast<unsigned>(region.start), static_cast<unsigned>(last));
        Output(text + region.label, callback, context);
        // A region inside a longer one must not pull `end` back: after 100 to 199, a region 120 to
        // 129 leaves it at 200. Otherwise bytes already covered would be reported as unreferenced.
        end = std::max(end, last + 1);
        // The list's end is its sentinel, not an element: it is never cast.
        const OvkZListElement* next = e->GetNext();
        e = next == map.End() ? nullptr : static_cast<const OvkZMapAnalizeListElement*>(next);
    }

    if (jpeg && storage) {
        const int64_t stop = ovkz_tiff_exif_dump::WalkMarkers(*this, storage, dataEnd, storageLength, callback,
                                                              context);
        // The walk stopped before the end of the stream, either behind EOI or at a place it could
        // not pass.
        if (stop < storageLength) {
            text.Format("0x%08x - 0x%08x : UnReferenced Data (Bytes=%d) ", static_cast<unsigned>(stop),
                        static_cast<unsigned>(storageLength - 1), static_cast<int>(storageLength - stop));
            Output(text, callback, context);
        }
    }
    if (storage)
        Output("EOF\n", callback, context);
    return collected;
}

OvkZResult OvkZTiffExif::DumpToFile(const char* path) const
{
    using namespace ovkz_tiff_exif_dump;
    if (!path || !*path)
        return kOvkFailed;
    // The listing is gathered first and written in one piece into a new file
    // beside the target, which takes the target's place only when complete.
    TextSink sink;
    const OvkZResult result = DumpContents(AppendText, &sink);
    if (result != kOvkOk)
        return result;
    const std::string& text = sink.text;
    // WriteFile takes its byte count as a DWORD, so longer text is refused before any file is
    // created.
    if (sink.failed || text.size() > (size_t)MAXDWORD)
        return kOvkFailed;
    OvkZReplacement replacement;
    HANDLE file = replacement.Begin(path, GENERIC_WRITE, 0);
    if (file == INVALID_HANDLE_VALUE)
        return kOvkErrNoStream;
    DWORD written = 0;
    // A write that succeeds but stores fewer bytes than asked counts as failed, and Finish is told
    // so.
    const bool ok = text.empty() || (WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                                     written == static_cast<DWORD>(text.size()));
    return replacement.Finish(ok) ? static_cast<OvkZResult>(kOvkOk) : static_cast<OvkZResult>(kOvkErrFailed);
}
