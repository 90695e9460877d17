// The CRW (CIFF) reader. Every multi-byte number is in the byte order that
// the file's first two bytes name.
//
// File: "II" or "MM" (2), header length H (4), "HEAPCCDR" (8), the rest of
// the header, then the root heap from H to the end of the file.
// Heap of length L at S: its last four bytes hold the directory's offset D
// from S; at S + D the entry count n (2) and n entries of 10 bytes: code (2),
// size (4), offset from S (4). An entry whose code has (code & 0xFF00) 0x2800
// or 0x3000 is a heap itself; one with code 0x4000 or more keeps its value in
// the entry's own eight bytes; any other value lies at S + offset.
//
// Everything here comes from the file. A heap must lie in the stream and its
// directory inside the heap; a sub-heap must lie inside its parent and be
// smaller than it, so that nesting always ends (a heap that contains itself
// is refused); values must lie in the stream before anything is allocated
// for them; and all heaps of one file share bounds on nesting, entries and
// loaded bytes (OvkZCiffReadLimits).
#include "OvkZCiff.h"

#include <algorithm>
#include <new>
#include <string.h>
#include <vector>

#include "OvkZMetadataFile.h"
#include "OvkZStorage.h"

namespace {
namespace ovkz_crw {

const int kEntrySize = 10;

const OvkZTiffExifTagName kCiffTagNames[] = {
    {0x2005, "RawData"},
    {0x2007, "ScreennailJPEG"},
    {0x2008, "ThumbnailJPEG"},
    {0x080A, "MakeModel"},
    {0x102A, "WBIndex"},
    {0x102C, "WB(G2)"},
    {0x0032, "WB(D30)"},
    {0x10A9, "WB(D60)"},
    {0x1031, "RawWidthHeight"},
    {0x1835, "DecorderTable"},
    {0, nullptr},
};

OvkZCiffTagElement* NewEntryElement(const OvkZCiffTag& entry)
{
    OvkZCiffTagElement* element = new (std::nothrow) OvkZCiffTagElement();
    if (element && element->GetValue().Assign(entry) != kOvkOk) {
        delete element;
        return nullptr;
    }
    return element;
}

}  // namespace ovkz_crw
}  // namespace

// ---------------------------------------------------------------------------
// Entry

OvkZCiffTag::~OvkZCiffTag()
{
    delete sub;
}

bool OvkZCiffTag::IsHeapCode(uint16_t code)
{
    return (code & 0xFF00) == 0x2800 || (code & 0xFF00) == 0x3000;
}

OvkZResult OvkZCiffTag::Assign(const OvkZCiffTag& other)
{
    if (this == &other)
        return kOvkOk;
    code = other.code;
    size = other.size;
    offset = other.offset;
    OvkZResult result = kOvkOk;
    if (other.data.GetData() && other.data.GetCount() > 0) {
        uint8_t* bytes = data.SetSize(other.data.GetCount(), 1);
        if (bytes)
            memcpy(bytes, other.data.GetData(), static_cast<size_t>(other.data.GetCount()));
        else
            result = kOvkFailed;
    } else {
        data.Free();
    }
    delete sub;
    sub = nullptr;
    if (other.sub) {
        sub = new (std::nothrow) OvkZCiffIFD();
        if (!sub || sub->Assign(*other.sub) != other.sub->GetCount())
            result = kOvkFailed;
    }
    return result;
}

bool OvkZCiffTag::GetHeapLocation(uint32_t* outOffset, uint32_t* outSize) const
{
    const bool inHeap = !data.GetData() && code < 0x4000 && size > 0;
    if (inHeap || (!data.GetData() && code < 0x4000)) {
        if (outOffset)
            *outOffset = inHeap ? offset : 0;
        if (outSize)
            *outSize = inHeap ? size : 0;
    }
    return inHeap;
}

OvkZCiffIFD* OvkZCiffTag::NewSubDirectory()
{
    delete sub;
    sub = new (std::nothrow) OvkZCiffIFD();
    return sub;
}

OvkZResult OvkZCiffTag::DumpText(OvkZString* out, const OvkZTiffExifTagName* table, int depth) const
{
    using namespace ovkz_crw;
    if (!out)
        return kOvkFailed;
    OvkZString text, item;
    for (int i = 0; i < depth; ++i)
        text += '\t';
    item.Format("(0x%04x)[0x%08x] ", static_cast<unsigned>(code), static_cast<unsigned>(offset));
    text += item;
    if (IsHeap()) {
        text += "SUB-IFD\n";
        for (int i = 0; sub && i < sub->GetCount(); ++i) {
            const OvkZResult result = sub->GetAt(i)->DumpText(&item, table, depth + 1);
            if (result != kOvkOk)
                return result;
            text += item;
        }
        *out = text;
        return kOvkOk;
    }
    if (!table)
        table = kCiffTagNames;
    const char* name = "UNKNOWN";
    for (const OvkZTiffExifTagName* row = table; row->tag != 0; ++row) {
        if (row->tag == code) {
            name = row->name;
            break;
        }
    }
    item.Format("%s:Value[%d] = ", name, static_cast<int>(size));
    text += item;
    if (!data.GetData()) {
        text += "No Data\n";
    } else {
        const int shown = static_cast<int>(
            std::min<uint64_t>(std::min<uint64_t>(size, static_cast<uint64_t>(data.GetCount())), 10));
        for (int i = 0; i < shown; ++i) {
            const unsigned b = data[i];
            if (b >= 32 && b <= 126)
                item.Format(" 0x%02x('%c')", b, static_cast<char>(b));
            else
                item.Format(" 0x%02x(%03u)", b, b);
            text += item;
        }
        text += "\n";
    }
    *out = text;
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Directory

int OvkZCiffIFD::Assign(const OvkZCiffIFD& other)
{
    if (this == &other)
        return m_count;
    RemoveAll();
    for (const OvkZListElement* e = other.m_entries.GetHead(); e && e != other.m_entries.End(); e = e->GetNext()) {
        OvkZCiffTagElement* copy = ovkz_crw::NewEntryElement(static_cast<const OvkZCiffTagElement*>(e)->GetValue());
        if (!copy)
            break;
        m_entries.AddTail(copy);
        ++m_count;
    }
    m_heapStart = other.m_heapStart;
    return m_count;
}

void OvkZCiffIFD::RemoveAll()
{
    m_entries.DeleteAll();
    m_count = 0;
}

const OvkZCiffTag* OvkZCiffIFD::GetAt(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    OvkZListElement* e = m_entries.GetAt(index);
    return e ? &static_cast<OvkZCiffTagElement*>(e)->GetValue() : nullptr;
}

OvkZResult OvkZCiffIFD::Insert(const OvkZCiffTag& entry, int position)
{
    if (m_count >= 0xFFFF)
        return kOvkFailed;
    if (position == -1) {
        position = m_count;
    } else if (position == -2) {
        position = 0;
        for (const OvkZListElement* e = m_entries.GetHead(); e && e != m_entries.End(); e = e->GetNext()) {
            if (static_cast<const OvkZCiffTagElement*>(e)->GetValue().code > entry.code)
                break;
            ++position;
        }
    } else if (position < 0 || position > m_count) {
        return kOvkFailed;
    }
    OvkZCiffTagElement* element = ovkz_crw::NewEntryElement(entry);
    if (!element)
        return kOvkFailed;
    const OvkZResult result = m_entries.InsertAt(element, position);
    if (result != kOvkOk) {
        delete element;
        return kOvkFailed;
    }
    ++m_count;
    return kOvkOk;
}

OvkZResult OvkZCiffIFD::FindTag(OvkZCiffTag* out, uint16_t code, int* index) const
{
    int i = 0;
    for (const OvkZListElement* e = m_entries.GetHead(); e && e != m_entries.End(); e = e->GetNext(), ++i) {
        const OvkZCiffTag& entry = static_cast<const OvkZCiffTagElement*>(e)->GetValue();
        if (entry.code != code)
            continue;
        if (index)
            *index = i;
        return out ? out->Assign(entry) : static_cast<OvkZResult>(kOvkOk);
    }
    return kOvkFailed;
}

const OvkZCiffTag* OvkZCiffIFD::FindTagDeepPointer(uint16_t code) const
{
    for (const OvkZListElement* e = m_entries.GetHead(); e && e != m_entries.End(); e = e->GetNext()) {
        const OvkZCiffTag& entry = static_cast<const OvkZCiffTagElement*>(e)->GetValue();
        if (entry.code == code)
            return &entry;
    }
    for (const OvkZListElement* e = m_entries.GetHead(); e && e != m_entries.End(); e = e->GetNext()) {
        const OvkZCiffTag& entry = static_cast<const OvkZCiffTagElement*>(e)->GetValue();
        const OvkZCiffTag* found = entry.sub ? entry.sub->FindTagDeepPointer(code) : nullptr;
        if (found)
            return found;
    }
    return nullptr;
}

OvkZResult OvkZCiffIFD::FindTagDeep(OvkZCiffTag* out, uint16_t code) const
{
    const OvkZCiffTag* found = FindTagDeepPointer(code);
    if (!found)
        return kOvkFailed;
    return out ? out->Assign(*found) : static_cast<OvkZResult>(kOvkOk);
}

OvkZResult OvkZCiffIFD::Read(OvkZStorage* storage, int order, int32_t start, int32_t length, OvkZCiffReadLimits* limits)
{
    using namespace ovkz_crw;
    if (!storage)
        return kOvkFailed;
    OvkZCiffReadLimits local;
    if (!limits)
        limits = &local;
    const int64_t streamLength = storage->GetLength();
    if (limits->valueBytesLeft < 0)
        limits->valueBytesLeft = (streamLength > 0 ? streamLength * 4 : 0) + (1 << 20);
    RemoveAll();
    m_heapStart = start;

    // The heap must hold its directory offset and lie in the stream.
    if (start < 0 || length < 4 + 2 || static_cast<int64_t>(start) + length > streamLength)
        return kOvkFailed;
    uint8_t field[4];
    OvkZResult result = storage->SeekTo(start + length - 4, kOvkSeekStart);
    if (result == kOvkOk)
        result = storage->ReadExact(field, 4);
    if (result != kOvkOk)
        return result;
    const uint32_t directory = OvkZTiffExifBasicFunctions::GetU32(field, order);
    if (static_cast<uint64_t>(directory) + 2 > static_cast<uint64_t>(length) - 4)
        return kOvkFailed;
    result = storage->SeekTo(start + static_cast<int32_t>(directory), kOvkSeekStart);
    if (result == kOvkOk)
        result = storage->ReadExact(field, 2);
    if (result != kOvkOk)
        return result;
    const int n = OvkZTiffExifBasicFunctions::GetU16(field, order);
    if (n == 0)
        return kOvkOk;
    // The entries lie inside the heap, before its directory offset.
    if (static_cast<uint64_t>(directory) + 2 + static_cast<uint64_t>(kEntrySize) * n >
            static_cast<uint64_t>(length) - 4 ||
        n > limits->entriesLeft)
        return kOvkFailed;
    limits->entriesLeft -= n;

    std::vector<uint8_t> table;
    std::vector<OvkZCiffTagElement*> parsed;
    try {
        table.resize(static_cast<size_t>(n) * kEntrySize);
        parsed.reserve(static_cast<size_t>(n));
    } catch (...) {
        return kOvkFailed;
    }
    result = storage->ReadExact(table.data(), static_cast<int>(table.size()));
    if (result != kOvkOk)
        return result;
    for (int i = 0; i < n; ++i) {
        OvkZCiffTagElement* element = new (std::nothrow) OvkZCiffTagElement();
        if (!element) {
            result = kOvkFailed;
            break;
        }
        const uint8_t* p = &table[static_cast<size_t>(i) * kEntrySize];
        OvkZCiffTag& entry = element->GetValue();
        entry.code = OvkZTiffExifBasicFunctions::GetU16(p, order);
        entry.size = OvkZTiffExifBasicFunctions::GetU32(p + 2, order);
        entry.offset = OvkZTiffExifBasicFunctions::GetU32(p + 6, order);
        parsed.push_back(element);
    }
    // Ascending code order, equal codes in file order: the order of inserting
    // each entry after those of lower or equal code, without its n^2 cost.
    std::stable_sort(parsed.begin(), parsed.end(), [](const OvkZCiffTagElement* a, const OvkZCiffTagElement* b) {
        return a->GetValue().code < b->GetValue().code;
    });
    for (OvkZCiffTagElement* element : parsed)
        m_entries.AddTail(element);
    m_count = static_cast<uint16_t>(parsed.size());
    if (result != kOvkOk)
        return result;

    for (OvkZListElement* e = m_entries.GetHead(); e && e != m_entries.End(); e = e->GetNext()) {
        OvkZCiffTag& entry = static_cast<OvkZCiffTagElement*>(e)->GetValue();
        const uint64_t end = static_cast<uint64_t>(entry.offset) + entry.size;
        if (entry.IsHeap()) {
            // Strictly inside this heap, so that nesting always ends.
            if (end > static_cast<uint64_t>(length) || entry.size >= static_cast<uint32_t>(length) ||
                limits->depthLeft <= 0)
                return kOvkFailed;
            OvkZCiffIFD* sub = entry.NewSubDirectory();
            if (!sub)
                return kOvkFailed;
            --limits->depthLeft;
            result = sub->Read(storage, order, start + static_cast<int32_t>(entry.offset),
                               static_cast<int32_t>(entry.size), limits);
            ++limits->depthLeft;
            if (result != kOvkOk)
                return result;
            continue;
        }
        if (entry.code >= 0x4000 || entry.size == 0)
            continue;
        if (static_cast<uint64_t>(start) + end > static_cast<uint64_t>(streamLength) ||
            static_cast<int64_t>(entry.size) > limits->valueBytesLeft)
            return kOvkFailed;
        uint8_t* bytes = entry.data.SetSize(static_cast<int>(entry.size), 1);
        if (!bytes)
            return kOvkFailed;
        result = storage->SeekTo(start + static_cast<int32_t>(entry.offset), kOvkSeekStart);
        if (result == kOvkOk)
            result = storage->ReadExact(bytes, static_cast<int>(entry.size));
        if (result != kOvkOk) {
            entry.data.Free();
            return result;
        }
        limits->valueBytesLeft -= entry.size;
    }
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// CRW file

const OvkZTiffExifTagName* OvkZCRW::GetTagNames()
{
    using namespace ovkz_crw;
    return kCiffTagNames;
}

void OvkZCRW::Output(const char* text, OvkZTiffExifOutputProc callback, void* context) const
{
    if (callback)
        callback(text, context);
}

int OvkZCRW::AssignFrom(const OvkZCRW& other)
{
    m_byteOrder = other.m_byteOrder;
    return m_root.Assign(other.m_root);
}

OvkZCRW* OvkZCRW::Clone() const
{
    OvkZCRW* copy = new (std::nothrow) OvkZCRW();
    if (copy && copy->AssignFrom(*this) != m_root.GetCount()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

OvkZResult OvkZCRW::Read(OvkZStorage* storage)
{
    if (!storage)
        return kOvkFailed;
    const int64_t total = storage->GetLength();
    uint8_t header[14];
    OvkZResult result = storage->SeekTo(0, kOvkSeekStart);
    if (result == kOvkOk)
        result = storage->ReadExact(header, 14);
    if (result != kOvkOk)
        return result;
    if (header[0] != header[1] || (header[0] != 'I' && header[0] != 'M') || memcmp(header + 6, "HEAPCCDR", 8) != 0)
        return kOvkFailed;
    m_byteOrder = header[0] == 'M' ? 1 : 0;
    const uint32_t h = OvkZTiffExifBasicFunctions::GetU32(header + 2, m_byteOrder);
    // The root heap runs from the end of the header to the end of the file.
    if (h < 14 || static_cast<int64_t>(h) >= total || total > INT32_MAX)
        return kOvkFailed;
    return m_root.Read(storage, m_byteOrder, static_cast<int32_t>(h), static_cast<int32_t>(total - h));
}

OvkZResult OvkZCRW::ReadFile(const char* path)
{
    bool opened = false;
    const OvkZResult result = OvkZReadThroughFile(path, [this, &opened](OvkZStorage* file) {
        opened = true;
        return Read(file);
    });
    return opened ? result : kOvkFailed;
}

OvkZResult OvkZCRW::GetTagAt(OvkZCiffTag* out, int index) const
{
    const OvkZCiffTag* entry = m_root.GetAt(index);
    if (!entry || !out)
        return kOvkFailed;
    return out->Assign(*entry);
}

OvkZResult OvkZCRW::DumpContents(OvkZTiffExifOutputProc callback, void* context) const
{
    Output(m_byteOrder == 1 ? "Indean = Big\n" : "Indean = Little\n", callback, context);
    OvkZString text;
    text.Format("IFD (Tag Count = %d)\n", m_root.GetCount());
    Output(text, callback, context);
    for (int i = 0; i < m_root.GetCount(); ++i) {
        if (m_root.GetAt(i)->DumpText(&text, nullptr, 0) == kOvkOk)
            Output(text, callback, context);
    }
    return kOvkOk;
}

int OvkZCRW::RootEntryPosition(uint16_t code) const
{
    int index = -1;
    if (m_root.FindTag(nullptr, code, &index) != kOvkOk)
        return -1;
    return static_cast<int>(static_cast<uint32_t>(m_root.GetHeapStart()) + m_root.GetAt(index)->offset);
}

int OvkZCRW::GetScreennailOffset() const
{
    return RootEntryPosition(0x2007);
}

int OvkZCRW::GetThumbnailOffset() const
{
    return RootEntryPosition(0x2008);
}

int OvkZCRW::GetRawDataOffset() const
{
    return RootEntryPosition(0x2005);
}

const OvkZCiffTag* OvkZCRW::FindInTree(uint16_t code) const
{
    int index = -1;
    if (m_root.FindTag(nullptr, code, &index) == kOvkOk)
        return m_root.GetAt(index);
    for (int i = 0; i < m_root.GetCount(); ++i) {
        const OvkZCiffTag* entry = m_root.GetAt(i);
        const OvkZCiffTag* found = entry->sub ? entry->sub->FindTagDeepPointer(code) : nullptr;
        if (found)
            return found;
    }
    return nullptr;
}

int OvkZCRW::GetRawWidth() const
{
    const OvkZCiffTag* entry = FindInTree(0x1031);
    if (!entry || !entry->data.GetData() || entry->data.GetCount() <= 5)
        return -1;
    return OvkZTiffExifBasicFunctions::GetU16(entry->data.GetData() + 2, m_byteOrder);
}

int OvkZCRW::GetRawHeight() const
{
    const OvkZCiffTag* entry = FindInTree(0x1031);
    if (!entry || !entry->data.GetData() || entry->data.GetCount() <= 5)
        return -1;
    return OvkZTiffExifBasicFunctions::GetU16(entry->data.GetData() + 4, m_byteOrder);
}

OvkZResult OvkZCRW::GetDecoderTable(OvkZTypedBuffer<uint8_t>* out) const
{
    const OvkZCiffTag* entry = FindInTree(0x1835);
    if (!out || !entry || !entry->data.GetData() || entry->data.GetCount() <= 0)
        return kOvkFailed;
    uint8_t* bytes = out->SetSize(entry->data.GetCount(), out->IsOwned());
    if (!bytes)
        return kOvkFailed;
    memcpy(bytes, entry->data.GetData(), static_cast<size_t>(entry->data.GetCount()));
    return kOvkOk;
}

OvkZString OvkZCRW::MakeModelText(bool model) const
{
    OvkZString text;
    const OvkZCiffTag* entry = FindInTree(0x080A);
    if (!entry || !entry->data.GetData() || entry->data.GetCount() <= 0)
        return text;
    // The value's last byte counts as a zero byte, so both texts end in it.
    std::vector<char> copy(entry->data.GetData(), entry->data.GetData() + entry->data.GetCount());
    copy.back() = 0;
    const size_t makeLength = strlen(copy.data());
    if (!model)
        text = copy.data();
    else if (makeLength + 1 < copy.size())
        text = copy.data() + makeLength + 1;
    return text;
}

OvkZString OvkZCRW::GetMake() const
{
    return MakeModelText(false);
}

OvkZString OvkZCRW::GetModel() const
{
    return MakeModelText(true);
}
