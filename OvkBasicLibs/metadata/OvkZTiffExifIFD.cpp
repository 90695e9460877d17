// One TIFF image file directory: a 16-bit entry count, the 12-byte entries,
// a 32-bit offset of the next directory, and (when this class writes it) the
// out-of-line values right after that field, each padded to an even length.
//
// Reading fetches the entry table in one read, keeps the entries sorted by tag
// number (equal numbers in file order) and then loads the values that live
// elsewhere in the file through one scratch buffer.
//
// Offsets and counts come from outside files. Every out-of-line value is
// checked to lie inside the stream before anything is allocated for it, and
// the bytes loaded for one file are bounded (OvkZTiffExifReadLimits), so that
// many entries pointing at the same large block cannot exhaust memory. In
// tolerant mode an entry that fails such a check is dropped; in strict mode
// it ends the reading with -1.
#include "OvkZTiffExifIFD.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string.h>
#include <thread>
#include <vector>

#include "OvkZStorage.h"

namespace {
namespace ovkz_tiff_exif_ifd {

const int kScratchSize = 4096;
const int kEntrySize = 12;
// Entries whose table is parsed on the stack.
const int kLocalEntries = 128;

// Out-of-line value bytes that one file may make the readers load: four times
// the stream (values of a sound file do not overlap) and a margin.
int64_t DefaultValueBudget(OvkZStorage* storage)
{
    const int64_t length = storage->GetLength();
    return (length > 0 ? length * 4 : 0) + (1 << 20);
}

// Tag elements freed, kept for the next directory read: a chain of blocks
// through their first bytes, up to kKeptElements of them (a few files'
// entries; a hostile file's 65,535-entry table goes back to the heap).
// The lock guards the chain and its count and is held only for a link or an
// unlink. Address sanitizer builds take every element from the heap, so
// that a use after free is still seen.
#if defined(__SANITIZE_ADDRESS__)
const bool kRecycleElements = false;
#else
const bool kRecycleElements = true;
#endif
const int kKeptElements = 4096;

struct FreeElement {
    FreeElement* next;
};

class ElementRecycler {
public:
    void* Take()
    {
        Lock();
        FreeElement* e = m_head;
        if (e) {
            m_head = e->next;
            --m_count;
        }
        Unlock();
        return e;
    }
    // False when enough are kept: the caller frees the block.
    bool Leave(void* block)
    {
        Lock();
        const bool kept = m_count < kKeptElements;
        if (kept) {
            FreeElement* e = static_cast<FreeElement*>(block);
            e->next = m_head;
            m_head = e;
            ++m_count;
        }
        Unlock();
        return kept;
    }

private:
    void Lock()
    {
        for (int spins = 0; m_lock.test_and_set(std::memory_order_acquire); ++spins)
            if (spins > 64)
                std::this_thread::yield();
    }
    void Unlock() { m_lock.clear(std::memory_order_release); }

    std::atomic_flag m_lock = ATOMIC_FLAG_INIT;  // guards m_head and m_count
    FreeElement* m_head = nullptr;
    int m_count = 0;
};

// Made at the first element and never destroyed: elements of statics may
// go after it would.
ElementRecycler& Recycler()
{
    static ElementRecycler* const recycler = new ElementRecycler;
    return *recycler;
}

OvkZTiffExifTagElement* NewTagElement(const OvkZTiffExifTag& tag)
{
    std::unique_ptr<OvkZTiffExifTagElement> element(new (std::nothrow) OvkZTiffExifTagElement(tag));
    if (element && element->GetValue().GetValueDataSize() != tag.GetValueDataSize())
        return nullptr;  // the copy of the values could not be allocated
    return element.release();
}

// A growable scratch block: 4,096 bytes on the stack at first, a block of
// the exact size when a value is larger.
class Scratch {
public:
    ~Scratch()
    {
        if (m_data != m_local)
            delete[] m_data;
    }
    uint8_t* Get(int64_t size)
    {
        if (size <= m_size)
            return m_data;
        if (m_data != m_local)
            delete[] m_data;
        m_size = 0;
        m_data = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
        if (m_data)
            m_size = size;
        return m_data;
    }

private:
    uint8_t m_local[kScratchSize];
    uint8_t* m_data = m_local;
    int64_t m_size = kScratchSize;
};

}  // namespace ovkz_tiff_exif_ifd
}  // namespace

// ---------------------------------------------------------------------------
// Tag elements

void* OvkZTiffExifTagElement::operator new(size_t size)
{
    void* p = operator new(size, std::nothrow);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* OvkZTiffExifTagElement::operator new(size_t size, const std::nothrow_t&) noexcept
{
    using namespace ovkz_tiff_exif_ifd;
    if (kRecycleElements && size == sizeof(OvkZTiffExifTagElement))
        if (void* p = Recycler().Take())
            return p;
    return ::operator new(size, std::nothrow);
}

void OvkZTiffExifTagElement::operator delete(void* p, size_t size) noexcept
{
    using namespace ovkz_tiff_exif_ifd;
    if (!p || (kRecycleElements && size == sizeof(OvkZTiffExifTagElement) && Recycler().Leave(p)))
        return;
    ::operator delete(p);
}

// Only when a constructor throws, which the tag's do not: to the heap, where
// every block came from.
void OvkZTiffExifTagElement::operator delete(void* p, const std::nothrow_t&) noexcept
{
    ::operator delete(p);
}

// ---------------------------------------------------------------------------
// Life cycle

OvkZTiffExifIFD::OvkZTiffExifIFD() = default;

OvkZTiffExifIFD::OvkZTiffExifIFD(const OvkZTiffExifIFD& other)
{
    (void)Assign(other);
}

OvkZTiffExifIFD::~OvkZTiffExifIFD()
{
    RemoveAllTags();
}

int OvkZTiffExifIFD::Assign(const OvkZTiffExifIFD& other)
{
    if (this == &other)
        return m_tagCount;
    RemoveAllTags();
    for (const OvkZListElement* e = other.m_tags.GetHead(); e && e != other.m_tags.End(); e = e->GetNext()) {
        OvkZTiffExifTagElement* copy = ovkz_tiff_exif_ifd::NewTagElement(
            static_cast<const OvkZTiffExifTagElement*>(e)->GetValue());
        if (!copy)
            break;
        m_tags.AddTail(copy);
        ++m_tagCount;
    }
    m_offset = other.m_offset;
    return m_tagCount;
}

void OvkZTiffExifIFD::RemoveAllTags()
{
    m_tags.DeleteAll();
    m_tagCount = 0;
}

// ---------------------------------------------------------------------------
// Reading

OvkZResult OvkZTiffExifIFD::Read(OvkZStorage* storage, int order, uint32_t headerPosition, bool tolerant,
                                 OvkZTiffExifReadLimits* limits)
{
    using namespace ovkz_tiff_exif_ifd;
    if (!storage)
        return kOvkFailed;
    OvkZTiffExifReadLimits local;
    if (!limits)
        limits = &local;
    if (limits->valueBytesLeft < 0)
        limits->valueBytesLeft = DefaultValueBudget(storage);

    const int32_t position = storage->Tell();
    if (position < 0)
        return kOvkFailed;
    m_offset = static_cast<uint32_t>(position) - headerPosition;

    uint8_t countBytes[2];
    OvkZResult result = storage->ReadExact(countBytes, 2);
    if (result != kOvkOk)
        return result;
    const int count = OvkZTiffExifBasicFunctions::GetU16(countBytes, order);
    if (count == 0)
        return kOvkOk;
    if (count > limits->entriesLeft)
        return kOvkFailed;
    limits->entriesLeft -= count;

    // A camera's directories hold a few dozen entries: their table and the
    // parsed entries sit on the stack, a larger table on the heap.
    uint8_t localTable[kLocalEntries * kEntrySize];
    OvkZTiffExifTagElement* localParsed[kLocalEntries];
    std::vector<uint8_t> heapTable;
    std::vector<OvkZTiffExifTagElement*> heapParsed;
    uint8_t* table = localTable;
    OvkZTiffExifTagElement** parsed = localParsed;
    if (count > kLocalEntries) {
        if (!OvkZTryResize(&heapTable, static_cast<size_t>(count) * kEntrySize) ||
            !OvkZTryResize(&heapParsed, static_cast<size_t>(count)))
            return kOvkFailed;
        table = heapTable.data();
        parsed = heapParsed.data();
    }
    const uint32_t tablePosition = static_cast<uint32_t>(position) + 2 - headerPosition;
    result = storage->ReadExact(table, count * kEntrySize);
    if (result != kOvkOk)
        return result;

    RemoveAllTags();

    // Parse every entry, then put them in order with a stable sort: the same
    // order as inserting each after the tags of lower or equal number, without
    // the quadratic cost of that insertion on a hostile 65,535-entry table.
    int n = 0;
    OvkZResult failure = kOvkOk;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<OvkZTiffExifTagElement> element(new (std::nothrow) OvkZTiffExifTagElement());
        if (!element) {
            failure = -1;
            break;
        }
        const OvkZResult r = element->GetValue().ReadEntry(&table[static_cast<size_t>(i) * kEntrySize],
                                                           tablePosition + kEntrySize * i, order);
        if (r != kOvkOk) {
            if (tolerant)
                continue;
            failure = r;
            break;
        }
        parsed[n++] = element.release();  // linked into the tag list below
    }
    const auto before = [](const OvkZTiffExifTagElement* a, const OvkZTiffExifTagElement* b) {
        return a->GetValue().GetTag() < b->GetValue().GetTag();
    };
    if (n <= kLocalEntries) {
        // Insertion: stable, no work for the sorted tables cameras write,
        // and no temporary buffer.
        for (int i = 1; i < n; ++i) {
            OvkZTiffExifTagElement* e = parsed[i];
            int j = i;
            for (; j > 0 && before(e, parsed[j - 1]); --j)
                parsed[j] = parsed[j - 1];
            parsed[j] = e;
        }
    } else {
        std::stable_sort(parsed, parsed + n, before);
    }
    for (int i = 0; i < n; ++i)
        m_tags.AddTail(parsed[i]);
    m_tagCount = static_cast<uint16_t>(n);
    if (failure != kOvkOk)
        return failure;

    return LoadValues(storage, headerPosition, order, tolerant, limits);
}

OvkZResult OvkZTiffExifIFD::LoadValues(OvkZStorage* storage, uint32_t headerPosition, int order, bool tolerant,
                                       OvkZTiffExifReadLimits* limits)
{
    using namespace ovkz_tiff_exif_ifd;
    const int32_t back = storage->Tell();
    if (back < 0)
        return kOvkFailed;
    Scratch scratch;
    if (!scratch.Get(kScratchSize))
        return kOvkFailed;

    OvkZResult result = kOvkOk;
    OvkZListElement* e = m_tags.GetHead();
    while (e && e != m_tags.End()) {
        OvkZListElement* next = e->GetNext();
        OvkZTiffExifTag& tag = static_cast<OvkZTiffExifTagElement*>(e)->GetValue();
        if (tag.HasValues() || tag.GetCount() == 0) {
            e = next;
            continue;
        }
        const int64_t bytes = tag.GetValueByteSize();
        OvkZResult r = kOvkOk;
        if (bytes <= 0 || bytes > limits->valueBytesLeft ||
            !OvkZStorageTools::IsInStream(storage, headerPosition, tag.GetValueOffset(),
                                          static_cast<uint64_t>(bytes))) {
            r = kOvkFailed;  // outside the stream, or more than one file may load
        } else {
            uint8_t* buffer = scratch.Get(bytes);
            if (!buffer)
                r = kOvkFailed;
            if (r == kOvkOk)
                r = storage->SeekTo(static_cast<int>(headerPosition + tag.GetValueOffset()), kOvkSeekStart);
            if (r == kOvkOk)
                r = storage->ReadExact(buffer, static_cast<int>(bytes));
            if (r == kOvkOk)
                r = tag.SetValuesFromRaw(buffer, order);
            if (r == kOvkOk)
                limits->valueBytesLeft -= bytes;
        }
        if (r != kOvkOk) {
            if (!tolerant) {
                result = r;
                break;
            }
            // Tolerant: the entry whose values cannot be had is dropped.
            m_tags.Remove(e);
            delete e;
            --m_tagCount;
        }
        e = next;
    }
    const OvkZResult seek = storage->SeekTo(back, kOvkSeekStart);
    return result != kOvkOk ? result : seek;
}

// ---------------------------------------------------------------------------
// Writing

uint32_t OvkZTiffExifIFD::GetByteSize() const
{
    using namespace ovkz_tiff_exif_ifd;
    uint64_t size = 2 + static_cast<uint64_t>(kEntrySize) * m_tagCount + 4;
    for (const OvkZListElement* e = m_tags.GetHead(); e && e != m_tags.End(); e = e->GetNext()) {
        uint32_t padded = 0;
        if (static_cast<const OvkZTiffExifTagElement*>(e)->GetValue().IsOutOfLine(&padded))
            size += padded;
    }
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

OvkZResult OvkZTiffExifIFD::Write(OvkZStorage* storage, int order, uint32_t headerPosition, bool last, uint32_t gap)
{
    using namespace ovkz_tiff_exif_ifd;
    if (!storage || m_tagCount == 0)
        return kOvkFailed;
    const int n = m_tagCount;
    uint8_t countBytes[2];
    OvkZTiffExifBasicFunctions::PutU16(countBytes, static_cast<uint16_t>(n), order);
    OvkZResult result = storage->WriteExact(countBytes, 2);
    if (result != kOvkOk)
        return result;

    std::vector<uint8_t> table;
    if (!OvkZTryResize(&table, static_cast<size_t>(n) * kEntrySize + 4))
        return kOvkFailed;
    const int32_t p = storage->Tell();
    if (p < 0)
        return kOvkFailed;
    const uint32_t tableOffset = static_cast<uint32_t>(p) - headerPosition;
    uint64_t v = static_cast<uint64_t>(tableOffset) + static_cast<uint64_t>(kEntrySize) * n + 4;

    int i = 0;
    for (OvkZListElement* e = m_tags.GetHead(); e && e != m_tags.End(); e = e->GetNext(), ++i) {
        OvkZTiffExifTag& tag = static_cast<OvkZTiffExifTagElement*>(e)->GetValue();
        if (v > UINT32_MAX)
            return kOvkFailed;
        result = tag.WriteEntry(&table[static_cast<size_t>(i) * kEntrySize], static_cast<uint32_t>(v), order);
        if (result != kOvkOk)
            return result;
        uint32_t padded = 0;
        if (tag.IsOutOfLine(&padded)) {
            tag.SetValueOffset(static_cast<uint32_t>(v));
            v += padded;
        } else {
            tag.SetValueOffset(tableOffset + kEntrySize * i + 8);
        }
    }
    if (v > UINT32_MAX)
        return kOvkFailed;
    const uint32_t next = last ? 0 : static_cast<uint32_t>(v) + gap;
    OvkZTiffExifBasicFunctions::PutU32(&table[static_cast<size_t>(n) * kEntrySize], next, order);
    result = storage->WriteExact(table.data(), n * kEntrySize + 4);
    if (result != kOvkOk)
        return result;

    Scratch scratch;
    if (!scratch.Get(kScratchSize))
        return kOvkFailed;
    for (OvkZListElement* e = m_tags.GetHead(); e && e != m_tags.End(); e = e->GetNext()) {
        const OvkZTiffExifTag& tag = static_cast<OvkZTiffExifTagElement*>(e)->GetValue();
        uint32_t padded = 0;
        if (!tag.IsOutOfLine(&padded))
            continue;
        uint8_t* buffer = scratch.Get(padded);
        if (!buffer)
            return kOvkFailed;
        result = tag.SerializeValues(buffer, nullptr, order);
        if (result == kOvkOk)
            result = storage->WriteExact(buffer, static_cast<int>(padded));
        if (result != kOvkOk)
            return result;
    }
    return kOvkOk;
}

OvkZResult OvkZTiffExifIFD::WriteToMemory(OvkZTypedBuffer<uint8_t>* out, int order, uint32_t headerPosition, bool last,
                                          uint32_t gap)
{
    if (!out)
        return kOvkFailed;
    OvkZStorageMemoryWrite memory;
    memory.SetInitialSize(65536);
    OvkZResult result = Write(&memory, order, headerPosition, last, gap);
    if (result != kOvkOk)
        return result;
    const int length = memory.GetLength();
    if (length <= 0)
        return kOvkFailed;
    uint8_t* data = out->SetSize(length, 1);
    if (!data)
        return kOvkFailed;
    if (memory.SeekTo(0, kOvkSeekStart) != kOvkOk || memory.ReadExact(data, length) != kOvkOk) {
        out->Free();
        return kOvkFailed;
    }
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Tag operations

OvkZTiffExifTag* OvkZTiffExifIFD::TagAt(int index) const
{
    if (index < 0 || index >= m_tagCount)
        return nullptr;
    OvkZListElement* e = m_tags.GetAt(index);
    return e ? &static_cast<OvkZTiffExifTagElement*>(e)->GetValue() : nullptr;
}

OvkZTiffExifTag* OvkZTiffExifIFD::FindStored(uint16_t number, int* index) const
{
    int i = 0;
    for (OvkZListElement* e = m_tags.GetHead(); e && e != m_tags.End(); e = e->GetNext(), ++i) {
        OvkZTiffExifTag& tag = static_cast<OvkZTiffExifTagElement*>(e)->GetValue();
        if (tag.GetTag() == number) {
            if (index)
                *index = i;
            return &tag;
        }
    }
    return nullptr;
}

const OvkZTiffExifTag* OvkZTiffExifIFD::GetTagPointer(int index) const
{
    return TagAt(index);
}

const OvkZTiffExifTag* OvkZTiffExifIFD::FindTagPointer(uint16_t number) const
{
    return FindStored(number, nullptr);
}

OvkZResult OvkZTiffExifIFD::GetTagAt(OvkZTiffExifTag* out, int index) const
{
    const OvkZTiffExifTag* tag = TagAt(index);
    if (!tag || !out)
        return kOvkFailed;
    return out->Assign(*tag);
}

OvkZResult OvkZTiffExifIFD::FindTag(OvkZTiffExifTag* out, uint16_t number, int* index) const
{
    int found = -1;
    const OvkZTiffExifTag* tag = FindStored(number, &found);
    if (!tag)
        return kOvkFailed;
    if (index)
        *index = found;
    return out ? out->Assign(*tag) : static_cast<OvkZResult>(kOvkOk);
}

OvkZResult OvkZTiffExifIFD::SetTagAt(const OvkZTiffExifTag& tag, int index)
{
    OvkZTiffExifTag* stored = TagAt(index);
    if (!stored)
        return kOvkFailed;
    return stored->Assign(tag);
}

OvkZResult OvkZTiffExifIFD::InsertNew(const OvkZTiffExifTag& tag, int position)
{
    // The count is a 16-bit field of the directory.
    if (m_tagCount >= 0xFFFF)
        return kOvkFailed;
    std::unique_ptr<OvkZTiffExifTagElement> element(ovkz_tiff_exif_ifd::NewTagElement(tag));
    if (!element)
        return kOvkFailed;
    const OvkZResult result = m_tags.InsertAt(element.get(), position);
    if (result != kOvkOk)
        return result;
    element.release();  // the tag list owns its entries
    ++m_tagCount;
    return kOvkOk;
}

OvkZResult OvkZTiffExifIFD::InsertTag(const OvkZTiffExifTag& tag, int position)
{
    if (position == -1)
        return InsertNew(tag, m_tagCount);
    if (position == -2) {
        int p = 0;
        for (const OvkZListElement* e = m_tags.GetHead(); e && e != m_tags.End(); e = e->GetNext(), ++p) {
            if (static_cast<const OvkZTiffExifTagElement*>(e)->GetValue().GetTag() > tag.GetTag())
                break;
        }
        return InsertNew(tag, p);
    }
    if (position < 0 || position > m_tagCount)
        return kOvkFailed;
    return InsertNew(tag, position);
}

OvkZResult OvkZTiffExifIFD::RemoveTagAt(int index)
{
    if (index < 0 || index >= m_tagCount)
        return kOvkFailed;
    OvkZListElement* e = m_tags.RemoveAt(index);
    if (!e)
        return kOvkFailed;
    delete e;
    --m_tagCount;
    return kOvkOk;
}

OvkZResult OvkZTiffExifIFD::RemoveTag(uint16_t number)
{
    int index = -1;
    if (!FindStored(number, &index))
        return 1;
    return RemoveTagAt(index);
}

OvkZResult OvkZTiffExifIFD::SetTag(const OvkZTiffExifTag& tag)
{
    OvkZTiffExifTag* stored = FindStored(tag.GetTag(), nullptr);
    if (stored)
        return stored->Assign(tag);
    return InsertTag(tag, -2);
}

// ---------------------------------------------------------------------------
// Value getters

OvkZResult OvkZTiffExifIFD::GetTagInteger(int* out, uint16_t number) const
{
    const OvkZTiffExifTag* tag = FindStored(number, nullptr);
    if (!tag || !out)
        return kOvkFailed;
    return tag->GetInteger(out);
}

namespace {
namespace ovkz_tiff_exif_ifd {

int IntegerOr(const OvkZTiffExifIFD& ifd, uint16_t number, int missing)
{
    int value = 0;
    return ifd.GetTagInteger(&value, number) == kOvkOk ? value : missing;
}

const int kMissingInt = static_cast<int>(0x80000000u);

}  // namespace ovkz_tiff_exif_ifd
}  // namespace

int OvkZTiffExifIFD::GetImageWidth() const
{
    using namespace ovkz_tiff_exif_ifd;
    return IntegerOr(*this, OvkZTiffExifTypeDefine::kTagImageWidth, kMissingInt);
}
int OvkZTiffExifIFD::GetImageLength() const
{
    using namespace ovkz_tiff_exif_ifd;
    return IntegerOr(*this, OvkZTiffExifTypeDefine::kTagImageLength, kMissingInt);
}
int OvkZTiffExifIFD::GetBitsPerSample() const
{
    using namespace ovkz_tiff_exif_ifd;
    return IntegerOr(*this, OvkZTiffExifTypeDefine::kTagBitsPerSample, kMissingInt);
}
int OvkZTiffExifIFD::GetCompression() const
{
    return ovkz_tiff_exif_ifd::IntegerOr(*this, OvkZTiffExifTypeDefine::kTagCompression, -1);
}
int OvkZTiffExifIFD::GetPhotometricInterpretation() const
{
    return ovkz_tiff_exif_ifd::IntegerOr(*this, OvkZTiffExifTypeDefine::kTagPhotometric, -1);
}
int OvkZTiffExifIFD::GetSamplesPerPixel() const
{
    using namespace ovkz_tiff_exif_ifd;
    return IntegerOr(*this, OvkZTiffExifTypeDefine::kTagSamplesPerPixel, kMissingInt);
}
int OvkZTiffExifIFD::GetRowsPerStrip() const
{
    using namespace ovkz_tiff_exif_ifd;
    return IntegerOr(*this, OvkZTiffExifTypeDefine::kTagRowsPerStrip, kMissingInt);
}
int OvkZTiffExifIFD::GetJpegInterchangeFormat() const
{
    using namespace ovkz_tiff_exif_ifd;
    return IntegerOr(*this, OvkZTiffExifTypeDefine::kTagJpegInterchangeFormat, kMissingInt);
}

OvkZResult OvkZTiffExifIFD::GetStripOffsets(OvkZTypedBuffer<uint32_t>* out) const
{
    const OvkZTiffExifTag* tag = FindStored(OvkZTiffExifTypeDefine::kTagStripOffsets, nullptr);
    return tag ? tag->GetLongs(out) : kOvkFailed;
}

OvkZResult OvkZTiffExifIFD::GetMinSampleValue(OvkZTypedBuffer<uint16_t>* out) const
{
    const OvkZTiffExifTag* tag = FindStored(OvkZTiffExifTypeDefine::kTagMinSampleValue, nullptr);
    return tag ? tag->GetShorts(out) : kOvkFailed;
}

OvkZResult OvkZTiffExifIFD::GetMaxSampleValue(OvkZTypedBuffer<uint16_t>* out) const
{
    const OvkZTiffExifTag* tag = FindStored(OvkZTiffExifTypeDefine::kTagMaxSampleValue, nullptr);
    return tag ? tag->GetShorts(out) : kOvkFailed;
}

OvkZResult OvkZTiffExifIFD::GetReferenceBlackWhite(OvkZTypedBuffer<uint32_t>* out) const
{
    const OvkZTiffExifTag* tag = FindStored(OvkZTiffExifTypeDefine::kTagReferenceBlackWhite, nullptr);
    return tag ? tag->GetLongs(out) : kOvkFailed;
}
