#ifndef OVKZMAPANALIZE_H
#define OVKZMAPANALIZE_H
// The region map of the metadata byte dumps: labelled byte ranges of a stream
// kept in order of their first byte.
#include <stdint.h>

#include <map>

#include "OvkZError.h"
#include "OvkZList.h"
#include "OvkZString.h"

// One referenced byte range and the text printed for it.
struct OvkZMapAnalizeElement {
    uint32_t start = 0;   // stream position of the first byte
    uint32_t length = 0;  // byte count
    OvkZString label;     // most labels end in a line feed
};

typedef OvkZListElementTemplate<OvkZMapAnalizeElement> OvkZMapAnalizeListElement;

// An owning list of regions sorted by start; regions with equal starts keep
// the order in which they were added. An index by start finds the place of a
// new region without walking the list, so that a file with very many
// directory entries maps in n log n.
class OvkZMapAnalize {
public:
    OvkZMapAnalize() = default;
    OvkZMapAnalize(const OvkZMapAnalize&) = delete;
    OvkZMapAnalize& operator=(const OvkZMapAnalize&) = delete;
    ~OvkZMapAnalize() { RemoveAll(); }

    // Inserts the region after every region whose start is lower or equal.
    // 0, or -1 when memory runs out.
    [[nodiscard]] OvkZResult Add(uint32_t start, uint32_t length, const char* label);
    // Removes the first region with the start and, when length is not
    // negative, that length: 0, or -1 when there is none.
    [[nodiscard]] OvkZResult Remove(uint32_t start, int64_t length);
    void RemoveAll();

    int GetCount() const { return m_list.GetCount(); }
    // Walk: GetHead() .. End() through GetNext().
    const OvkZMapAnalizeListElement* GetHead() const
    {
        return static_cast<const OvkZMapAnalizeListElement*>(m_list.GetHead());
    }
    const OvkZListElement* End() const { return m_list.End(); }

private:
    // The list with one more way in: linking an element before a known one.
    class RegionList : public OvkZList {
    public:
        void InsertBefore(OvkZListElement* next, OvkZListElement* element)
        {
            next->GetPrev()->InsertAfter(element);
            ++m_count;
            ForgetPosition();
        }
    };

    RegionList m_list;                                            // owns its OvkZMapAnalizeListElement elements
    std::multimap<uint32_t, OvkZMapAnalizeListElement*> m_index;  // the same elements by start, in list order
};

#endif
