/*
 * Holds small lookup tables of two kinds. The key and element tables are unsorted arrays in order
 * of insertion, searched from the front and grown in fixed steps through a shared allocator
 * object. The hash table spreads pairs over buckets with their own heap arrays, and its callers
 * supply both the hash and the equality test. No table rejects duplicates, so the earliest
 * matching entry wins. Apart from Find in the hash table, which returns the value itself, searches
 * return 0 when found and -1 when not.
 */
#include "OvkZKeyTable.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "OvkZMemAlloc.h"

namespace {
namespace ovkz_key_table {

const int kPairGrowStep = 1024;
const int kElementGrowStep = 128;

// Grows a tracked array of the allocator by step elements; false leaves it as it was.
template <typename T> bool Grow(OvkZMemAlloc* alloc, T** array, int* capacity, int step)
{
    // Capacity counts elements, not bytes; it is raised only after the larger block has been
    // obtained.
    const size_t bytes = (static_cast<size_t>(*capacity) + step) * sizeof(T);
    void* grown = alloc->Realloc(*array, bytes);
    if (!grown)
        return false;
    *array = static_cast<T*>(grown);
    *capacity += step;
    return true;
}

}  // namespace ovkz_key_table
}  // namespace

OvkZKeyTable::OvkZKeyTable() : m_alloc(new OvkZMemAlloc) { }

OvkZKeyTable::~OvkZKeyTable()
{
    // Both arrays must go back before the allocator that tracks them is deleted. The objects that
    // the elements point to are not deleted here.
    m_alloc->Free(m_pairs);
    m_alloc->Free(m_elements);
    delete m_alloc;
}

int OvkZKeyTable::Add(int32_t key, int32_t value)
{
    using namespace ovkz_key_table;
    // Grows only when full: with 1024 pairs held, the next Add makes room for 2048.
    if (m_count == m_capacity && !Grow(m_alloc, &m_pairs, &m_capacity, kPairGrowStep))
        return -1;
    m_pairs[m_count].key = key;
    m_pairs[m_count].value = value;
    ++m_count;
    return 0;
}

int OvkZKeyTable::Find(int32_t key, int32_t* value) const
{
    // After Add(5, 10) and Add(5, 20), looking up 5 gives 10. A null value pointer just tests for
    // presence, and a miss leaves *value untouched.
    for (int i = 0; i < m_count; ++i) {
        if (m_pairs[i].key == key) {
            if (value)
                *value = m_pairs[i].value;
            return 0;
        }
    }
    return -1;
}

int OvkZKeyTable::FindKey(int32_t value, int32_t* key) const
{
    for (int i = 0; i < m_count; ++i) {
        if (m_pairs[i].value == value) {
            if (key)
                *key = m_pairs[i].key;
            return 0;
        }
    }
    return -1;
}

int OvkZKeyTable::ReplaceKey(int32_t key, int32_t newKey)
{
    // Only the first match is renamed and its value stays. newKey is not checked for prior use, so
    // an earlier pair with that key would hide this one.
    for (int i = 0; i < m_count; ++i) {
        if (m_pairs[i].key == key) {
            m_pairs[i].key = newKey;
            return 0;
        }
    }
    return -1;
}

int OvkZTccbElementSaveTable::Add(OvkZTccbElement* element, int32_t number)
{
    using namespace ovkz_key_table;
    if (m_elementCount == m_elementCapacity && !Grow(m_alloc, &m_elements, &m_elementCapacity, kElementGrowStep))
        return -1;
    m_elements[m_elementCount].element = element;
    m_elements[m_elementCount].number = number;
    ++m_elementCount;
    return 0;
}

int OvkZTccbElementSaveTable::FindElement(int32_t number, OvkZTccbElement** element) const
{
    for (int i = 0; i < m_elementCount; ++i) {
        if (m_elements[i].number == number) {
            if (element)
                *element = m_elements[i].element;
            return 0;
        }
    }
    return -1;
}

int OvkZTccbElementSaveTable::Replace(OvkZTccbElement* element, OvkZTccbElement* newElement)
{
    // Compares pointers, not contents; the new element takes over the old one's number and
    // position.
    for (int i = 0; i < m_elementCount; ++i) {
        if (m_elements[i].element == element) {
            m_elements[i].element = newElement;
            return 0;
        }
    }
    return -1;
}

void OvkZHashTable::Init()
{
    // Releases nothing, so a table that holds pairs must go through Free first. It has to run
    // before the first Add on raw storage, since Add reads count and capacity.
    memset(m_buckets, 0, sizeof m_buckets);
}

void OvkZHashTable::Free()
{
    // Leaves each bucket empty and ready for reuse. The keys themselves are not freed.
    for (Bucket& b : m_buckets) {
        free(b.pairs);
        b.pairs = nullptr;
        b.count = 0;
        b.capacity = 0;
    }
}

int OvkZHashTable::Add(const void* key, int32_t value, uint32_t hash)
{
    // The mask picks a valid bucket evenly only when kBuckets is a power of two.
    Bucket& b = m_buckets[hash & (kBuckets - 1)];
    if (b.count == b.capacity) {
        void* grown = realloc(b.pairs, (static_cast<size_t>(b.capacity) + kGrowStep) * sizeof(Pair));
        if (!grown)
            return -1;
        b.pairs = static_cast<Pair*>(grown);
        b.capacity += kGrowStep;
    }
    b.pairs[b.count].value = value;
    // Only the pointer is kept, so the key must outlive its entry.
    b.pairs[b.count].key = key;
    ++b.count;
    return 0;
}

int32_t OvkZHashTable::Find(const void* key, uint32_t hash, Predicate predicate) const
{
    // The hash must be the one given to Add, or the wrong bucket is searched. A miss returns -1,
    // which a stored value of -1 would look like.
    const Bucket& b = m_buckets[hash & (kBuckets - 1)];
    for (int i = 0; i < b.count; ++i) {
        if (predicate(key, b.pairs[i].key))
            return b.pairs[i].value;
    }
    return -1;
}

int OvkZHashTable::Remove(const void* key, uint32_t hash, Predicate predicate)
{
    Bucket& b = m_buckets[hash & (kBuckets - 1)];
    for (int i = 0; i < b.count; ++i) {
        if (!predicate(key, b.pairs[i].key))
            continue;
        // Closing the gap keeps insertion order, so an older duplicate still comes first. Removing
        // index 1 of 5 moves three pairs.
        memmove(&b.pairs[i], &b.pairs[i + 1], (b.count - i - 1) * sizeof(Pair));
        if (--b.count == 0) {
            free(b.pairs);
            // A null pointer with zero capacity makes the next Add start a new array through
            // realloc.
            b.pairs = nullptr;
            b.capacity = 0;
        }
        return 0;
    }
    return -1;
}

void OvkZHashTable::ShiftValuesFrom(int32_t from, int32_t delta)
{
    // Suits values that are positions in a list: with from 3 and delta 1, 2 stays and 3 becomes 4.
    // Pairs keep their buckets, as these depend on the hash alone.
    for (Bucket& b : m_buckets)
        for (int i = 0; i < b.count; ++i)
            if (b.pairs[i].value >= from)
                b.pairs[i].value += delta;
}

uint32_t OvkZHashTable::HashName(const char* name)
{
    // The upper-cased bytes are folded as they are read, so the hash needs
    // no copy of the name and no shared buffer.
    uint32_t hash = 0;
    // Four bytes are packed low byte first and XORed into the hash: "abcd" gives 0x44434241, and
    // "abcde" then gives 0x44434204. Equal groups of four cancel out, so "abcdabcd" hashes to 0.
    uint32_t word = 0;
    int shift = 0;
    // Read as unsigned char because toupper must not be given negative values.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        word |= static_cast<uint32_t>(toupper(*p) & 0xFF) << shift;
        shift += 8;
        if (shift == 32) {
            hash ^= word;
            word = 0;
            shift = 0;
        }
    }
    // Adds the last one to three bytes; word is 0 when the length is a multiple of four.
    return hash ^ word;
}

bool OvkZHashTable::EqualNoCase(const char* a, const char* b)
{
    // Ignores case as HashName does, so names that differ only in the case of plain letters share
    // a bucket and compare equal.
    return _stricmp(a, b) == 0;
}
