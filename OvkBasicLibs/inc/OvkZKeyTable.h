#ifndef OVKZKEYTABLE_H
#define OVKZKEYTABLE_H
// Small lookup tables: growable tables of pairs searched linearly (block
// sharing while buffers are stored, element numbers of layer documents) and
// the 1,024-bucket hash table of element names.
#include <stdint.h>

class OvkZMemAlloc;
class OvkZTccbElement;

struct OvkZKeyPair {
    int32_t key;
    int32_t value;
};

// Element of a layer document and its number. The element is a pointer and
// so native size.
struct OvkZElementPair {
    OvkZTccbElement* element;  // not owned
    int32_t number;
};

// Two growable tables in insertion order (keys need not be unique): pairs of
// 32-bit values, and the element save table. Both arrays are allocations of
// the table's own allocator. Not locked: the owner serialises access.
class OvkZKeyTable {
public:
    OvkZKeyTable();
    ~OvkZKeyTable();
    OvkZKeyTable(const OvkZKeyTable&) = delete;
    OvkZKeyTable& operator=(const OvkZKeyTable&) = delete;

    // 0, or -1 when the array cannot grow (table unchanged). Grows by 1,024 pairs.
    int Add(int32_t key, int32_t value);
    // 0 and the value of the first pair with the key, else -1.
    int Find(int32_t key, int32_t* value) const;
    // 0 and the key of the first pair with the value, else -1.
    int FindKey(int32_t value, int32_t* key) const;
    // Replaces the key of the first pair with key; 0, else -1.
    int ReplaceKey(int32_t key, int32_t newKey);

    int GetCount() const { return m_count; }
    const OvkZKeyPair* GetPairs() const { return m_pairs; }

protected:
    int m_count = 0;
    int m_capacity = 0;
    OvkZKeyPair* m_pairs = nullptr;
    int m_elementCount = 0;
    int m_elementCapacity = 0;
    OvkZElementPair* m_elements = nullptr;
    OvkZMemAlloc* m_alloc;  // owned
};

// The element save table's operations on the second table of OvkZKeyTable.
class OvkZTccbElementSaveTable : public OvkZKeyTable {
public:
    using OvkZKeyTable::Add;
    // 0, or -1 when the array cannot grow. Grows by 128 pairs.
    int Add(OvkZTccbElement* element, int32_t number);
    // 0 and the element of the first pair with the number, else -1.
    int FindElement(int32_t number, OvkZTccbElement** element) const;
    // Replaces the element of the first pair holding element; 0, else -1.
    int Replace(OvkZTccbElement* element, OvkZTccbElement* newElement);

    int GetElementCount() const { return m_elementCount; }
};

// A hash table of 1,024 buckets of {value, key} pairs. The key is as a rule
// a pointer to a name and is kept at native size. Arrays come from the C
// heap. Not locked: the owner serialises access.
class OvkZHashTable {
public:
    enum { kBuckets = 1024, kGrowStep = 8 };
    typedef bool (*Predicate)(const void* key, const void* pairKey);
    struct Pair {
        int32_t value;
        const void* key;  // not owned
    };

    OvkZHashTable() { Init(); }
    ~OvkZHashTable() { Free(); }
    OvkZHashTable(const OvkZHashTable&) = delete;
    OvkZHashTable& operator=(const OvkZHashTable&) = delete;

    // Clears all buckets (without freeing).
    void Init();
    // Frees every bucket's array and leaves the buckets empty.
    void Free();
    // Appends {value, key} to bucket hash mod 1,024; 0, or -1 when it cannot grow.
    int Add(const void* key, int32_t value, uint32_t hash);
    // Value of the first pair of the key's bucket that the predicate accepts, else -1.
    int32_t Find(const void* key, uint32_t hash, Predicate predicate) const;
    // Removes the first such pair; an emptied bucket frees its array. 0, or -1.
    int Remove(const void* key, uint32_t hash, Predicate predicate);
    // Adds delta to every value of at least from: values that are positions
    // in a list follow an insertion or a removal before their place.
    void ShiftValuesFrom(int32_t from, int32_t delta);

    // Case-insensitive hash of a name: the XOR of its upper-cased bytes read
    // as little-endian 32-bit words. Safe from any thread; names of up to
    // 4,095 characters allocate nothing.
    static uint32_t HashName(const char* name);
    // Whether two names are equal without regard to case.
    static bool EqualNoCase(const char* a, const char* b);

    int GetBucketCount(uint32_t hash) const { return m_buckets[hash & (kBuckets - 1)].count; }
    int GetBucketCapacity(uint32_t hash) const { return m_buckets[hash & (kBuckets - 1)].capacity; }

private:
    struct Bucket {
        int32_t count;
        int32_t capacity;
        Pair* pairs;
    };
    Bucket m_buckets[kBuckets];
};

#endif
