// The image manager: the ordered elements of a catalogue, the lookup by
// linked file with its hash index above 64 elements, and the manager record.
//
// Index: one entry per element whose primary body is a link body, keyed by
// the element's own copy of its native full path (owned here), valued by
// the element's list position. An insertion or removal before the end moves
// the positions behind it by one (a pass over the values, no hashing), so
// the index stays valid through the edits of a long list. An entry is removed by its
// own key (not the first entry of an equal path), so that two elements
// linked to one file never leave an entry pointing past the list.
#include "OvkFImage.h"

#include <stdint.h>
#include <string.h>

#include <map>
#include <memory>
#include <new>

#include "OvkFImageLocal.h"
#include "OvkZKeyTable.h"

using namespace ovk_image;

namespace {
namespace ovkf_image_manager {

OvkFImageElement* AsElement(OvkZListElement* e)
{
    return static_cast<OvkFImageElement*>(e);
}

// The native full path of the element's primary link body into path; false
// when the primary body is no link body.
bool PrimaryLinkPath(OvkFImageElement* element, OvkZString* path)
{
    OvkFImageBodyRequest primary;
    OvkFImageBody* body = element != nullptr ? element->FindBody(primary) : nullptr;
    if (body == nullptr || !body->IsLink())
        return false;
    OvkFImageLinkDescriptor link;
    if (body->GetLinkDescriptor(&link) != kOvkOk)
        return false;
    *path = link.HasTarget() ? link.GetPath(true) : "";
    return true;
}

// The query is a text, the entry's key the owned path. Names equal without
// regard to case have one length and bytes equal after ASCII upper-casing, so a
// mismatch there, looked for from the end where the paths of one folder
// differ, rejects a neighbour of the bucket before the full multi-byte
// comparison.
unsigned char AsciiUpper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool MatchesPath(const void* query, const void* key)
{
    const char* q = static_cast<const char*>(query);
    const OvkZString& k = *static_cast<const OvkZString*>(key);
    const size_t n = strlen(q);
    if (n != static_cast<size_t>(k.GetLength()))
        return false;
    const char* kb = k;
    for (size_t i = n; i-- > 0;)
        if (AsciiUpper(static_cast<unsigned char>(q[i])) != AsciiUpper(static_cast<unsigned char>(kb[i])))
            return false;
    return OvkIsSameFileName(q, kb);
}

bool IsSameKey(const void* query, const void* key)
{
    return query == key;
}

// The index's bucket hash: FNV-1a over the ASCII-upper-cased bytes. Names equal
// without regard to case hash alike (as with OvkZHashTable::HashName), but
// paths that differ only in a few digits spread over the buckets: the
// word-wise XOR folded a folder of numbered pictures into a few dozen
// buckets, and the lookups grew with the catalogue.
uint32_t IndexHash(const char* name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        hash ^= AsciiUpper(*p);
        hash *= 16777619u;
    }
    return hash ^ (hash >> 16);
}

}  // namespace ovkf_image_manager
}  // namespace

struct OvkFImageManager::Index {
    OvkZHashTable table;
    std::map<OvkFImageElement*, std::unique_ptr<OvkZString>> keys;
};

OvkFImageManager::~OvkFImageManager()
{
    while (OvkZListElement* e = m_elements.RemoveHead())
        delete ovkf_image_manager::AsElement(e);
    DropIndex();
}

OvkFImageElement* OvkFImageManager::CreateElement()
{
    return new (std::nothrow) OvkFImageElement;
}

int32_t OvkFImageManager::ToPosition(int32_t index) const
{
    return index == -1 ? m_elements.GetCount() - 1 : index;
}

OvkFImageElement* OvkFImageManager::GetElement(int32_t index)
{
    OvkFImageElement* element = ovkf_image_manager::AsElement(m_elements.GetAt(ToPosition(index)));
    if (element != nullptr)
        ElementMayChange(element);
    return element;
}

void OvkFImageManager::DropIndex()
{
    delete m_index;
    m_index = nullptr;
}

void OvkFImageManager::IndexAdd(OvkFImageElement* element, int32_t position)
{
    OvkZString path;
    if (m_index == nullptr || !ovkf_image_manager::PrimaryLinkPath(element, &path))
        return;
    std::unique_ptr<OvkZString> key(new (std::nothrow) OvkZString(path));
    if (key == nullptr || m_index->table.Add(key.get(), position, ovkf_image_manager::IndexHash(*key)) != 0) {
        // An entry that cannot be made would hide the element: no index.
        DropIndex();
        return;
    }
    m_index->keys[element] = std::move(key);
}

void OvkFImageManager::IndexRemove(OvkFImageElement* element)
{
    if (m_index == nullptr)
        return;
    auto it = m_index->keys.find(element);
    if (it == m_index->keys.end())
        return;
    (void)m_index->table.Remove(it->second.get(), ovkf_image_manager::IndexHash(*it->second),
                                ovkf_image_manager::IsSameKey);
    m_index->keys.erase(it);
}

void OvkFImageManager::BuildIndex()
{
    DropIndex();
    m_index = new (std::nothrow) Index;
    if (m_index == nullptr)
        return;
    int32_t position = 0;
    for (OvkZListElement* e = m_elements.GetHead(); e != nullptr && e != m_elements.End() && m_index != nullptr;
         e = e->GetNext(), ++position)
        IndexAdd(ovkf_image_manager::AsElement(e), position);
}

int32_t OvkFImageManager::FindByLink(const OvkFImageLinkDescriptor* link)
{
    using namespace ovkf_image_manager;
    if (link == nullptr)
        return -1;
    const char* query = link->HasTarget() ? link->GetPath(true) : "";
    if (m_elements.GetCount() <= kIndexThreshold) {
        DropIndex();
        int32_t position = 0;
        for (OvkZListElement* e = m_elements.GetHead(); e != nullptr && e != m_elements.End();
             e = e->GetNext(), ++position) {
            OvkZString path;
            if (PrimaryLinkPath(AsElement(e), &path) && OvkIsSameFileName(path, query))
                return position;
        }
        return -1;
    }
    if (m_index == nullptr)
        BuildIndex();
    if (m_index == nullptr)
        return -1;
    return m_index->table.Find(query, IndexHash(query), MatchesPath);
}

OvkZResult OvkFImageManager::InsertAt(OvkFImageElement* element, int32_t index)
{
    if (element == nullptr)
        return kOvkErrBadArgument;
    const int32_t count = m_elements.GetCount();
    const int32_t position = index == -1 ? count : index;
    const OvkZResult r = m_elements.InsertAt(element, position);
    if (r != kOvkOk)
        return r;
    if (m_index != nullptr && position != count)
        m_index->table.ShiftValuesFrom(position, 1);
    IndexAdd(element, position);
    return kOvkOk;
}

OvkZResult OvkFImageManager::ReplaceAt(OvkFImageElement* element, int32_t index)
{
    if (element == nullptr)
        return kOvkErrBadArgument;
    const int32_t position = ToPosition(index);
    OvkFImageElement* old = ovkf_image_manager::AsElement(m_elements.GetAt(position));
    if (old == nullptr)
        return kOvkFailed;
    const OvkZResult r = m_elements.InsertAt(element, position + 1);
    if (r != kOvkOk)
        return r;
    ElementMayChange(old);
    IndexRemove(old);
    m_elements.Remove(old);
    delete old;
    IndexAdd(element, position);
    return kOvkOk;
}

OvkZResult OvkFImageManager::RemoveAt(int32_t index)
{
    const int32_t position = ToPosition(index);
    OvkFImageElement* element = ovkf_image_manager::AsElement(m_elements.GetAt(position));
    if (element == nullptr)
        return kOvkFailed;
    ElementMayChange(element);
    IndexRemove(element);
    if (m_index != nullptr)
        m_index->table.ShiftValuesFrom(position + 1, -1);
    m_elements.Remove(element);
    delete element;
    return kOvkOk;
}

void OvkFImageManager::RemoveWithoutOwnData()
{
    using namespace ovkf_image_manager;
    bool removed = false;
    for (OvkZListElement* e = m_elements.GetHead(); e != nullptr && e != m_elements.End();) {
        OvkZListElement* next = e->GetNext();
        if (!AsElement(e)->HasOwnData()) {
            ElementMayChange(AsElement(e));
            IndexRemove(AsElement(e));
            m_elements.Remove(e);
            delete AsElement(e);
            removed = true;
        }
        e = next;
    }
    // Positions behind each removal moved: the index is built again when needed.
    if (removed)
        DropIndex();
}

OvkZResult OvkFImageManager::ReadFrom(OvkZFileFormat* container, OvkZProgress* progress)
{
    RecordStart record;
    uint8_t h[kHeaderSize];
    OvkZResult r = ReadRecordHeader(container, &record, h, kHeaderSize, kVersion);
    if (r != kOvkOk)
        return r;
    const int32_t count = Get32(h + 4);
    const int32_t first = Get32(h + 8);
    if (first == 0)
        return kOvkOk;
    // Every element record holds at least its header.
    if (count < 0 || !PartFits(record, first, int64_t(count) * OvkFImageElement::kHeaderSize, kHeaderSize))
        return kOvkErrContainerBadBlock;
    r = SeekTo(container, int64_t(record.start) + first);
    if (r != kOvkOk)
        return r;
    for (int32_t i = 0; i < count; ++i) {
        OvkFImageElement* element = CreateElement();
        if (element == nullptr)
            return kOvkFailed;
        r = element->ReadFrom(container, progress, nullptr);
        if (r != kOvkOk && r != 1) {
            delete element;
            return r;
        }
        const int32_t position = m_elements.GetCount();
        m_elements.AddTail(element);
        IndexAdd(element, position);
        if (r == 1)
            return r;
    }
    return kOvkOk;
}

OvkZResult OvkFImageManager::WriteTo(OvkZFileFormat* container, OvkZProgress* progress, bool ownDataOnly)
{
    int start = 0;
    OvkZResult r = BeginWrite(container, &start);
    if (r != kOvkOk)
        return r;
    uint8_t h[kHeaderSize] = {};
    Put32(h, kVersion);
    Put32(h + 4, m_elements.GetCount());
    r = container->WriteData(h, kHeaderSize);
    int first = 0;
    if (r == kOvkOk && !m_elements.IsEmpty())
        r = container->Tell(&first);
    int32_t written = 0;
    bool cancelled = false;
    const OvkFImageWriteArgs args;
    for (OvkZListElement* e = m_elements.GetHead(); r == kOvkOk && e != nullptr && e != m_elements.End();
         e = e->GetNext()) {
        if (ownDataOnly && !ovkf_image_manager::AsElement(e)->HasOwnData())
            continue;
        r = WriteElement(container, progress, args, ovkf_image_manager::AsElement(e));
        if (r == 1) {
            cancelled = true;
            r = kOvkOk;
        }
        ++written;
    }
    if (r != kOvkOk)
        return r;
    if (written > 0) {
        Put32(h + 4, written);
        Put32(h + 8, first - start);
    }
    r = RewriteHeader(container, start, h, kHeaderSize);
    if (r != kOvkOk)
        return r;
    return cancelled ? 1 : kOvkOk;
}

OvkZResult OvkFImageManager::WriteElement(OvkZFileFormat* container, OvkZProgress* progress,
                                          const OvkFImageWriteArgs& args, OvkFImageElement* element)
{
    return element->WriteTo(container, progress, args);
}
